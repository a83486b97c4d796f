// Texture-mapped span kernels of the floating-point path (modes 12 to 16, five texel formats), the
// frame every textured kernel reads, and the table through which the vertex hook reaches them.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "render/vk_rendersofttexkernel.h"

// Instantiates the floating-point kernels of modes 12 to 16, builds the frame of the current
// triangle and lays out the kernel table by path, mode and format. A kernel taken from the table
// first has its frame filled from vk_render_soft and draws nothing when that returns 0. The frame
// borrows the renderer's buffers, so it holds only while they stay in place.
VK_RENDERSOFTTEX_FLOATMAP(VK_RENDERSOFTTEX_DEFINE)

int vk_render_softtexframe(vk_trendertexframe *frame) {
  const vk_trendersoft &s = vk_render_soft;
  vk_tmaterial3d *material = s.material;
  vk_trendertexture *texture = material ? static_cast<vk_trendertexture *>(material->handle3d) : nullptr;
  if (texture == nullptr || texture->nblevel < 1) return 0;
  // The check above leaves at least one level, so the clamp always lands on a real one: with 4
  // levels, -1 gives 0 and 7 gives 3.
  int level = s.level < 0 ? 0 : s.level >= texture->nblevel ? texture->nblevel - 1 : s.level;
  const vk_trendertexturelevel &l = texture->firstlevel.get()[level];
  vk_tbitmap *bitmap = l.bitmap;
  if (bitmap == nullptr || bitmap->picture.get() == nullptr) return 0;
  frame->ymin = s.ymin;
  frame->ymax = s.ymax;
  frame->scanline = s.scanline;
  memcpy(frame->first, s.first, sizeof frame->first);
  frame->level = {l.ushift, l.umask, l.vshift, l.vmask, l.offsets, bitmap->picture, bitmap->ptrpalette};
  frame->draw = s.buffer;
  frame->drawpitch = s.pitch;
  frame->zbuffer = s.zbuffer;
  // Must equal the row stride of the run splitters, which address the z-buffer through
  // vk_render_soft and not through this frame.
  frame->zpitch = s.screenx;
  // The splitters refill this list from entry 0 on each call, so a row's runs must be drawn before
  // the next row is split.
  frame->runs = s.run;
  frame->zwrite = vk_render_softspanzwrite;
  frame->ztest = vk_render_softspanztest;
  frame->zlinear = vk_render_softspanzwritelinear;
  return 1;
}

// The mode is remapped at compile time: cell (0, 17, 4) holds the kernel of mode 12.
#define VK_RENDERSOFTTEX_CELL(P, M, F) &vk_render_softtexkernel<P, vk_render_softtexkernelmode(P, M, F), F>
#define VK_RENDERSOFTTEX_ROW(P, M)                                                                   \
  {                                                                                                  \
    VK_RENDERSOFTTEX_CELL(P, M, 0), VK_RENDERSOFTTEX_CELL(P, M, 1), nullptr, nullptr,               \
        VK_RENDERSOFTTEX_CELL(P, M, 4), VK_RENDERSOFTTEX_CELL(P, M, 5), VK_RENDERSOFTTEX_CELL(P, M, 6) \
  }
// Mode M sits at index M - 12, so the rows must stay in ascending order.
#define VK_RENDERSOFTTEX_PATH(P)                                                                             \
  {                                                                                                          \
    VK_RENDERSOFTTEX_ROW(P, 12), VK_RENDERSOFTTEX_ROW(P, 13), VK_RENDERSOFTTEX_ROW(P, 14),                   \
        VK_RENDERSOFTTEX_ROW(P, 15), VK_RENDERSOFTTEX_ROW(P, 16), VK_RENDERSOFTTEX_ROW(P, 17),               \
        VK_RENDERSOFTTEX_ROW(P, 18), VK_RENDERSOFTTEX_ROW(P, 19), VK_RENDERSOFTTEX_ROW(P, 20),               \
        VK_RENDERSOFTTEX_ROW(P, 21), VK_RENDERSOFTTEX_ROW(P, 22), VK_RENDERSOFTTEX_ROW(P, 23),               \
        VK_RENDERSOFTTEX_ROW(P, 24), VK_RENDERSOFTTEX_ROW(P, 25)                                             \
  }

// Formats 2 and 3 (block-compressed) have no kernel: nothing is drawn.
const vk_trenderspan vk_render_softtexturedkernels[vk_render_softnbpath][vk_render_softnbtextured]
                                                  [vk_render_softnbformat] = {VK_RENDERSOFTTEX_PATH(0),
                                                                              VK_RENDERSOFTTEX_PATH(1)};
