// Alpha-test and alpha-blend span kernels of the floating-point path (modes 17, 18, 24 and 25 for
// the four texel formats with alpha): the alpha texel read without the texel offset.
#include "render/vk_rendersofttexkernel.h"

VK_RENDERSOFTTEX_FLOATALPHA(VK_RENDERSOFTTEX_DEFINE)
