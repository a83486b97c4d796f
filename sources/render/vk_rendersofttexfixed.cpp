// Textured span kernels of the fixed-point path: texture coordinates, colours and depth stepped
// linearly across each span, no texel offset and no dither; every visible pixel takes the
// triangle's depth.
#include "render/vk_rendersofttexkernel.h"

VK_RENDERSOFTTEX_FIXED(VK_RENDERSOFTTEX_DEFINE)
