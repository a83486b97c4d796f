// Text drawn into bitmaps with the window toolkit's fonts: glyphs against the authored glyph grids
// at their pens, control and high bytes as ".", fonts outside the table or without whole cells,
// clipping, proportional pens and the bound operation.
#include <gtest/gtest.h>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaptext.h"
#include "common/vk_testenv.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxglyphs.h"

namespace {

class DrawTextTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    bitmap = vk_bitmap_create("text", 40, 16, 32);
    clear();
  }
  void TearDown() override {
    vk_bitmap_free(bitmap);
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  void clear() { vk_bitmap_drawbox(bitmap, 0, 0, 40, 16, 255, 1, 2, 3, 0, 255, 255, 255, 255); }
  // Draws with the flat copy, which writes the sheet's palette colours as they are.
  void draw(const char *text, int x, int y, int font) { vk_bitmap_drawtext(bitmap, x, y, text, font, 0, 255, 255, 255, 255); }
  // The pixel as (alpha, red, green, blue) packed in one word.
  int at(int x, int y) {
    int a, r, g, b;
    vk_bitmap_getpixel(bitmap, x, y, &a, &r, &g, &b);
    return a << 24 | r << 16 | g << 8 | b;
  }
  static bool opaque(int c, int x, int y) {
    const int g = c - 32;
    return vk_winboxglyphs_medium[(g / 16) * 12 + y][(g % 16) * 8 + x] == '#';
  }
  // The cell columns [from, to) of glyph c drawn at (x0, y0), cut to the bitmap.
  void expectglyph(int c, int x0, int y0, int from = 0, int to = 8) {
    for (int y = 0; y < 12; y++)
      for (int x = from; x < to; x++) {
        if (x0 + x < 0 || x0 + x >= 40 || y0 + y < 0 || y0 + y >= 16) continue;
        ASSERT_EQ(at(x0 + x, y0 + y), opaque(c, x, y) ? int(0xffffffff) : 0) << "code " << c << " at " << x << ", " << y;
      }
  }
  bool untouched() {
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 40; x++)
        if (at(x, y) != (255 << 24 | 1 << 16 | 2 << 8 | 3)) return false;
    return true;
  }
  vk_tbitmap *bitmap = nullptr;
};

TEST_F(DrawTextTest, GlyphsAtTheirPens) {
  draw("A.B", 0, 0, vk_winboxfont_medium0);
  expectglyph('A', 0, 0);
  expectglyph('.', 8, 0);
  expectglyph('B', 16, 0);
  clear();
  draw("\t\n\xe9", 0, 2, vk_winboxfont_medium0);
  for (int k = 0; k < 3; k++) expectglyph('.', 8 * k, 2);
  clear();
  draw("W", -3, 7, vk_winboxfont_medium0);
  expectglyph('W', -3, 7);
  EXPECT_EQ(at(8 - 3, 7), 255 << 24 | 1 << 16 | 2 << 8 | 3) << "the glyph's cell ends at x = 5";
  clear();
  const int wi = vk_winbox_getfontcellsize(vk_winboxfont_proportional0, 'i');
  draw("im", 1, 0, vk_winboxfont_proportional0);
  expectglyph('i', 1, 0, 0, wi);
  expectglyph('m', 1 + wi, 0);
  EXPECT_LT(wi, vk_winbox_getfontcellsize(vk_winboxfont_proportional0, 'm'));
}

TEST_F(DrawTextTest, NothingDrawn) {
  draw("abc", 0, 0, -1);
  draw("abc", 0, 0, vk_winbox_getnbfont());
  draw("", 0, 0, 1);
  vk_bitmap_drawtext(nullptr, 0, 0, "abc", 1, 0, 255, 255, 255, 255);
  // Fonts whose cells cannot be laid out: cells of 0, or wider than the sheet.
  const int zero = vk_winbox_insertfont(vk_bitmap_create("zero", 16, 16, 8), 0, 12, 0);
  const int wide = vk_winbox_insertfont(vk_bitmap_create("wide", 16, 16, 8), 32, 12, 0);
  draw("abc", 0, 0, zero);
  draw("abc", 0, 0, wide);
  EXPECT_TRUE(untouched());
  // Far pens never wrap around.
  draw(std::string(500, 'm').c_str(), 2147483000, 0, 1);
  EXPECT_TRUE(untouched());
}

}  // namespace
