// Gouraud texture-mapped span kernels of the floating-point path: the texel modulated by the
// interpolated vertex colour (modes 19 to 23, five texel formats).
#include "render/vk_rendersofttexkernel.h"

VK_RENDERSOFTTEX_FLOATGOUR(VK_RENDERSOFTTEX_DEFINE)
