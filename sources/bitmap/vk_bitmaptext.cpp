// Bitmap module: text drawn into bitmaps with the window toolkit's fonts.
#include "bitmap/vk_bitmaptext.h"

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_consolsink.h"
#include "script/vk_pimscript.h"

void vk_bitmap_drawtext(vk_tbitmap *bitmap, int posx, int posy, const char *text, int font, int drawtype,
                        int drawalpha, int drawred, int drawgreen, int drawblue) {
  const vk_twinboxfont *f = vk_consolsink_getfont(font);
  if (bitmap == nullptr || f == nullptr || text == nullptr || f->sizex < 1 || f->sizey < 1) return;
  const int cols = vk_bitmap_getsizex(f->bitmap) / f->sizex;
  if (cols < 1) return;
  // The pen is 64 bits wide so that adding the advances of a long text cannot wrap.
  int64_t x = posx;
  for (const char *p = text; *p; p++) {
    // Reading the byte as signed makes 128..255 negative, so one test sends them to "." together
    // with the control codes, and c ends in 32..127.
    int c = static_cast<signed char>(*p);
    if (c <= 31) c = '.';
    // Glyphs lie row by row from the space on: with 16 cells to a row, "A" (65) gives g = 33,
    // which is column 1 of row 2.
    const int g = c - 32;
    // A pen outside the int range skips the blit, since the cast would change it, but it still
    // advances.
    if (x >= INT32_MIN && x <= INT32_MAX)
      vk_bitmap_drawbitmapblock(bitmap, static_cast<int>(x), posy, f->sizex * (g % cols), f->sizey * (g / cols),
                                f->sizex, f->sizey, f->bitmap, drawtype, drawalpha, drawred, drawgreen, drawblue);
    x += f->widths[c];
  }
}

namespace {

using namespace vk_pimscript;

int drawtext() {
  vk_tbitmap *b = vk_bitmap_isbitmap(P(0)) ? static_cast<vk_tbitmap *>(P(0)) : nullptr;
  VK_PIMSCRIPT_NULL(b, 0);
  vk_bitmap_drawtext(b, I(1), I(2), S(3), I(4), I(5), I(6), I(7), I(8), I(9));
  return 0;
}

}  // namespace

const vk_tpimbinding vk_bitmaptext_bindings[] = {
    vk_pim_bindint("vk_bitmap_drawtext", drawtext),
};
const int vk_bitmaptext_nbbinding = sizeof vk_bitmaptext_bindings / sizeof vk_bitmaptext_bindings[0];
