// Drawing into bitmaps: the worked cases of the blit, shape and pixel rules, the geometry of
// blocks, lines, outlines and bevels, mirrors and shifts against their closed forms on every depth,
// pixel access and statistics, and random calls that must stay inside every picture.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"
#include "screen/vk_screenblend.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"

namespace {

struct colour {
  int a, r, g, b;
  bool operator==(const colour &o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &s, const colour &c) {
  return s << "(" << c.a << ", " << c.r << ", " << c.g << ", " << c.b << ")";
}

colour pixel(vk_tbitmap *b, int x, int y) {
  colour c;
  vk_bitmap_getpixel(b, x, y, &c.a, &c.r, &c.g, &c.b);
  return c;
}

class BitmapDrawTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
  }
  // The shift's scratch buffers go back to the heap before the leak check.
  void TearDown() override {
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
  // A bitmap of one colour.
  static vk_tbitmap *filled(int depth, int sizex, int sizey, colour c) {
    vk_tbitmap *b = vk_bitmap_create("draw", sizex, sizey, depth);
    for (int y = 0; y < sizey; y++)
      for (int x = 0; x < sizex; x++) vk_bitmap_setpixel(b, x, y, c.a, c.r, c.g, c.b);
    return b;
  }
  // A bitmap of random bytes (and, at 8 bits, a random palette).
  static vk_tbitmap *noise(int depth, int sizex, int sizey, std::mt19937 &random) {
    vk_tbitmap *b = vk_bitmap_create("noise", sizex, sizey, depth);
    for (int i = 0; i < b->size; i++) b->picture.get()[i] = static_cast<uint8_t>(random());
    if (depth == 8) {
      for (int i = 0; i < vk_bitmap_palettesize; i++) b->ptrpalette.get()[i] = static_cast<uint8_t>(random());
      vk_bitmap_updatepalette(b);
    }
    return b;
  }
};

// The blit rule: one source pixel over one destination pixel.
TEST_F(BitmapDrawTest, BlitsFollowTheirWorkedCases) {
  struct row {
    const char *name;
    int sdepth, ddepth;
    colour source, under;
    int type, fa, fr, fg, fb;
    colour expected;
  } rows[] = {
      {"gour, red factor 128", 32, 32, {255, 255, 0, 0}, {0, 0, 0, 0}, 1, 255, 128, 255, 255, {254, 127, 0, 0}},
      {"gour, red factor 200", 32, 32, {255, 255, 0, 0}, {0, 0, 0, 0}, 1, 255, 200, 255, 255, {254, 200, 0, 0}},
      {"gour, neutral factors copy", 32, 32, {100, 255, 9, 3}, {0, 0, 0, 0}, 1, 100, 255, 254, 255, {100, 255, 9, 3}},
      {"gouradd, colour factors 0", 32, 32, {255, 255, 255, 255}, {7, 8, 9, 10}, 3, 255, 0, 0, 0, {7, 8, 9, 10}},
      {"flatalpha white over black", 32, 32, {255, 255, 255, 255}, {0, 0, 0, 0}, 10, 255, 255, 255, 255, {255, 254, 254, 254}},
      {"flatalpha alpha 0 untouched", 32, 32, {0, 255, 255, 255}, {5, 6, 7, 8}, 10, 255, 255, 255, 255, {5, 6, 7, 8}},
      {"flatbinary nibble 8 drawn", 12, 32, {128, 240, 0, 0}, {0, 0, 0, 0}, 8, 255, 255, 255, 255, {255, 240, 0, 0}},
      {"flatbinary nibble 7 skipped", 12, 32, {112, 240, 0, 0}, {1, 2, 3, 4}, 8, 255, 255, 255, 255, {1, 2, 3, 4}},
      {"12-bit nibble 9 reads 0x9F", 12, 32, {0x90, 16, 32, 48}, {0, 0, 0, 0}, 0, 255, 255, 255, 255, {0x9F, 16, 32, 48}},
      {"12-bit nibble 15 reads 0xFF", 12, 32, {0xF0, 0, 0, 0}, {0, 0, 0, 0}, 0, 255, 255, 255, 255, {0xFF, 0, 0, 0}},
      {"flatmul by 128 keeps", 32, 32, {128, 128, 128, 128}, {200, 100, 50, 25}, 6, 255, 255, 255, 255, {200, 100, 50, 25}},
      {"gourmul in one step", 32, 32, {255, 255, 255, 255}, {255, 255, 255, 255}, 7, 128, 128, 255, 64, {254, 254, 255, 127}},
      {"unknown type copies", 32, 32, {1, 2, 3, 4}, {9, 9, 9, 9}, 12, 255, 255, 255, 255, {1, 2, 3, 4}},
      {"negative type copies", 32, 32, {1, 2, 3, 4}, {9, 9, 9, 9}, -1, 255, 255, 255, 255, {1, 2, 3, 4}},
      {"flatsub floors", 24, 16, {255, 16, 0, 255}, {255, 248, 252, 248}, 4, 255, 255, 255, 255, {255, 232, 252, 0}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    vk_tbitmap *s = filled(r.sdepth, 1, 1, r.source), *d = filled(r.ddepth, 1, 1, r.under);
    vk_bitmap_drawbitmap(d, 0, 0, s, r.type, r.fa, r.fr, r.fg, r.fb);
    EXPECT_EQ(pixel(d, 0, 0), r.expected);
    vk_bitmap_free(s);
    vk_bitmap_free(d);
  }
  // An 8-bit destination whose palette holds one colour twice: the lower index is written.
  vk_tbitmap *d = vk_bitmap_create("pal", 1, 1, 8), *s = filled(32, 1, 1, {255, 10, 20, 30});
  for (int i = 0; i < 256; i++) vk_bitmap_setpalette(d, i, 0, 0, 0, 0);
  vk_bitmap_setpalette(d, 9, 255, 10, 20, 30);
  vk_bitmap_setpalette(d, 4, 255, 10, 20, 30);
  vk_bitmap_drawbitmap(d, 0, 0, s, 0, 255, 255, 255, 255);
  EXPECT_EQ(vk_bitmap_getrawpixel(d, 0, 0), 4);
  vk_bitmap_free(d);
  vk_bitmap_free(s);
}

// The alpha blit of 32-bit pictures onto 16-bit ones runs eight pixels at a time: every pixel of
// random rows (odd widths, every drawalpha) equals the rule worked per pixel.
TEST_F(BitmapDrawTest, AlphaBlitsOfWidePicturesEqualTheRulePerPixel) {
  std::mt19937 random(8);
  for (int fa : {0, 1, 100, 192, 193, 254, 255, 300}) {
    const int w = 21, h = 3;
    vk_tbitmap *s = noise(32, w, h, random), *d = noise(16, w, h, random), *before = vk_bitmap_copy(d);
    vk_bitmap_drawbitmap(d, 0, 0, s, 10, fa, 255, 255, 255);
    const int f = fa < 0 ? 0 : fa <= 192 ? fa : fa >= 254 ? 255 : fa + 1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        colour sc = pixel(s, x, y), dc = pixel(before, x, y);
        int k = (sc.a * f) >> 8;
        if (k >= 193) k++;
        colour expected = dc;
        if (k != 0)
          expected = {255, ((sc.r - dc.r) * k >> 8) + dc.r, ((sc.g - dc.g) * k >> 8) + dc.g, ((sc.b - dc.b) * k >> 8) + dc.b};
        expected.r &= 0xF8;
        expected.g &= 0xFC;
        expected.b &= 0xF8;
        ASSERT_EQ(pixel(d, x, y), expected) << "fa " << fa << " at (" << x << ", " << y << ")";
      }
    vk_bitmap_free(s);
    vk_bitmap_free(d);
    vk_bitmap_free(before);
  }
}

// The shape rule (box) and the blended pixel write.
TEST_F(BitmapDrawTest, ShapesAndDrawnPixelsFollowTheirWorkedCases) {
  struct row {
    const char *name;
    int depth;
    colour under, c;
    int type, fa, fr, fg, fb;
    colour expected;
  } rows[] = {
      {"colour limited", 32, {0, 0, 0, 0}, {300, -5, 128, 255}, 0, 255, 255, 255, 255, {255, 0, 128, 255}},
      {"gour, red factor 128", 32, {0, 0, 0, 0}, {255, 255, 0, 0}, 1, 255, 128, 255, 255, {255, 127, 0, 0}},
      {"gour, red factor 200", 32, {0, 0, 0, 0}, {255, 255, 0, 0}, 1, 255, 200, 255, 255, {255, 200, 0, 0}},
      {"gouradd alpha", 32, {200, 0, 0, 0}, {255, 0, 0, 0}, 3, 255, 100, 255, 255, {255, 0, 0, 0}},
      {"gouradd keeps the 15-bit alpha bit", 15, {255, 0, 0, 0}, {255, 8, 0, 0}, 3, 255, 100, 255, 255, {255, 0, 0, 0}},
      {"flatsub on a 15-bit blue of 31", 15, {255, 0, 0, 248}, {0, 16, 16, 16}, 4, 255, 255, 255, 255, {255, 0, 0, 232}},
      {"flatbinary alpha 127", 32, {1, 2, 3, 4}, {127, 9, 9, 9}, 8, 255, 255, 255, 255, {1, 2, 3, 4}},
      {"flatbinary alpha 128", 32, {1, 2, 3, 4}, {128, 9, 9, 9}, 8, 255, 255, 255, 255, {255, 9, 9, 9}},
      {"flatalpha fa 0 rewrites", 32, {1, 2, 3, 4}, {255, 9, 9, 9}, 10, 0, 255, 255, 255, {1, 2, 3, 4}},
      {"flatalpha k 256 gives the colour", 32, {0, 0, 0, 0}, {255, 200, 100, 50}, 10, 255, 255, 255, 255, {255, 200, 100, 50}},
      {"gouralpha fa 0 nothing", 32, {1, 2, 3, 4}, {255, 9, 9, 9}, 11, 0, 100, 255, 255, {1, 2, 3, 4}},
      {"unknown type nothing", 32, {1, 2, 3, 4}, {255, 9, 9, 9}, 12, 255, 255, 255, 255, {1, 2, 3, 4}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    vk_tbitmap *d = filled(r.depth, 2, 2, r.under);
    vk_bitmap_drawbox(d, 0, 0, 1, 1, r.c.a, r.c.r, r.c.g, r.c.b, r.type, r.fa, r.fr, r.fg, r.fb);
    EXPECT_EQ(pixel(d, 0, 0), r.expected);
    EXPECT_EQ(pixel(d, 1, 1), pixel(d, 1, 0)) << "one pixel only";
    vk_bitmap_free(d);
  }
  // drawpixel: the binary alpha (10 + 201), o = 256, and the global channel flag.
  vk_tbitmap *d = filled(32, 1, 1, {10, 1, 2, 3});
  vk_bitmap_drawpixel(d, 0, 0, 127, 50, 60, 70, 8, 200, 255, 255, 255);
  EXPECT_EQ(pixel(d, 0, 0), (colour{10, 1, 2, 3}));
  vk_bitmap_drawpixel(d, 0, 0, 128, 50, 60, 70, 8, 200, 255, 255, 255);
  EXPECT_EQ(pixel(d, 0, 0), (colour{211, 50, 60, 70}));
  vk_bitmap_drawpixel(d, 0, 0, 255, 9, 8, 7, 10, 255, 255, 255, 255);
  EXPECT_EQ(pixel(d, 0, 0), (colour{255, 9, 8, 7}));
  vk_bitmap_setglobalflag(vk_globalbitmap_flagdrawalpha);
  vk_bitmap_setpixel(d, 0, 0, 0, 1, 2, 3);
  vk_bitmap_drawpixel(d, 0, 0, 99, 50, 60, 70, 0, 255, 255, 255, 255);
  EXPECT_EQ(pixel(d, 0, 0), (colour{99, 1, 2, 3})) << "only the alpha changes";
  vk_bitmap_setglobalflag(15);
  vk_bitmap_drawpixel(d, 0, 0, 1, 2, 3, 4, 99, 255, 255, 255, 255);
  EXPECT_EQ(pixel(d, 0, 0), (colour{1, 2, 3, 4})) << "a type outside the table draws flat";
  vk_bitmap_free(d);
}

// Geometry: block clipping, line and outline visits, the bevel's corners, negative box sizes.
TEST_F(BitmapDrawTest, BlocksLinesOutlinesAndBoxesCoverTheirPixels) {
  // Block clipping on one row: each destination column shows its source column's red.
  vk_tbitmap *src = vk_bitmap_create("src", 6, 1, 32);
  for (int x = 0; x < 6; x++) vk_bitmap_setpixel(src, x, 0, 255, x + 1, 0, 0);
  struct block {
    int startx, blockstartx, blocksizex;
    std::vector<int> reds;
  } blocks[] = {
      {-3, 0, 6, {4, 5, 6, 0, 0, 0, 0, 0}},
      {0, -3, 6, {0, 0, 0, 1, 2, 3, 0, 0}},
      {5, 0, 6, {0, 0, 0, 0, 0, 1, 2, 3}},
      {0, 4, 6, {5, 6, 0, 0, 0, 0, 0, 0}},
      {0, 6, 6, {0, 0, 0, 0, 0, 0, 0, 0}},
      {INT_MAX, INT_MIN, INT_MAX, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const block &k : blocks) {
    vk_tbitmap *d = vk_bitmap_create("dst", 8, 1, 32);
    vk_bitmap_drawbitmapblock(d, k.startx, 0, k.blockstartx, 0, k.blocksizex, 1, src, 0, 255, 255, 255, 255);
    std::vector<int> reds;
    for (int x = 0; x < 8; x++) reds.push_back(pixel(d, x, 0).r);
    EXPECT_EQ(reds, k.reds) << "startx " << k.startx << " blockstartx " << k.blockstartx;
    vk_bitmap_free(d);
  }
  vk_bitmap_free(src);
  // Visits counted in flatadd: (0, 0)-(10, 0) visits column 0 twice, 1..9 once, 10 never.
  vk_tbitmap *d = vk_bitmap_create("line", 12, 4, 32);
  vk_bitmap_drawline(d, 0, 0, 10, 0, 0, 1, 0, 0, 2, 255, 255, 255, 255);
  std::vector<int> visits;
  for (int x = 0; x < 12; x++) visits.push_back(pixel(d, x, 0).r);
  EXPECT_EQ(visits, (std::vector<int>{2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  vk_bitmap_free(d);
  // A line that runs along the last row (falling from it to the row below the bitmap) or along
  // the last column is drawn all along it, either way round, not cut down to a point.
  struct edge {
    int x1, y1, x2, y2;
    bool row;
  } edges[] = {{-5, 3, 20, 4, true}, {20, 4, -5, 3, true}, {3, 3, 100, 4, true}, {11, -5, 12, 20, false}, {12, 20, 11, -5, false}};
  for (const edge &e : edges) {
    d = vk_bitmap_create("edge", 12, 4, 32);
    vk_bitmap_drawline(d, e.x1, e.y1, e.x2, e.y2, 0, 1, 0, 0, 2, 255, 255, 255, 255);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 12; x++) {
        bool on = e.row ? y == 3 && x >= std::max(e.x1 < e.x2 ? e.x1 : e.x2, 0) : x == 11;
        EXPECT_EQ(pixel(d, x, y).r > 0, on) << e.x1 << "," << e.y1 << " to " << e.x2 << "," << e.y2 << " at " << x << "," << y;
      }
    vk_bitmap_free(d);
  }
  // The outline (0, 0, 3, 2): (0, 0) four times, (3, 0) twice, the others once.
  d = vk_bitmap_create("square", 5, 4, 32);
  vk_bitmap_drawsquare(d, 0, 0, 3, 2, 0, 1, 0, 0, 2, 255, 255, 255, 255);
  const int counts[3][4] = {{4, 1, 1, 2}, {1, 0, 0, 1}, {1, 1, 1, 1}};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(pixel(d, x, y).r, counts[y][x]) << "(" << x << ", " << y << ")";
  // The raised bevel: top-left in theme colour 1, the two corners in theme colour 2.
  vk_bitmap_drawsquare(d, 0, 0, 3, 2, 0, 0, 0, 0, -2, 0, 0, 0, 0);
  const vk_twinboxcolor *c1 = vk_winbox_getthemecolor(1), *c2 = vk_winbox_getthemecolor(2), *c3 = vk_winbox_getthemecolor(3);
  EXPECT_EQ(pixel(d, 1, 0), (colour{c1->alpha, c1->red, c1->green, c1->blue}));
  EXPECT_EQ(pixel(d, 3, 1), (colour{c3->alpha, c3->red, c3->green, c3->blue}));
  EXPECT_EQ(pixel(d, 3, 0), (colour{c2->alpha, c2->red, c2->green, c2->blue}));
  EXPECT_EQ(pixel(d, 0, 2), (colour{c2->alpha, c2->red, c2->green, c2->blue}));
  vk_bitmap_free(d);
  // A negative width fills toward the left; getpixel clamps to the nearest edge pixel.
  d = vk_bitmap_create("box", 12, 13, 32);
  vk_bitmap_drawbox(d, 10, 10, -4, 2, 255, 9, 9, 9, 0, 255, 255, 255, 255);
  for (int x = 0; x < 12; x++) EXPECT_EQ(pixel(d, x, 10).r, x >= 6 && x <= 9 ? 9 : 0) << x;
  EXPECT_EQ(pixel(d, 7, 12).r, 0);
  vk_bitmap_setpixel(d, 0, 12, 255, 77, 0, 0);
  EXPECT_EQ(pixel(d, -5, 12 + 3).r, 77);
  vk_bitmap_setpixel(d, -1, 0, 255, 1, 1, 1);
  vk_bitmap_setpixel(d, 12, 0, 255, 1, 1, 1);
  EXPECT_EQ(pixel(d, 0, 0).r, 0);
  // A brush line of one point stamps once, centred.
  vk_tbitmap *brush = filled(32, 3, 3, {255, 1, 0, 0});
  vk_bitmap_drawbitmapline(d, 5, 5, 5, 5, brush, 2, 255, 255, 255, 255);
  EXPECT_EQ(pixel(d, 4, 4).r, 1);
  EXPECT_EQ(pixel(d, 6, 6).r, 1);
  EXPECT_EQ(pixel(d, 7, 6).r, 0);
  vk_bitmap_free(brush);
  vk_bitmap_free(d);
}

// Mirrors and shifts on random pictures of every depth equal their closed forms: column c of a
// vflip is column W - 1 - c, row r of an hflip row H - 1 - r, and column c of a shift by (x, y)
// column (c - x) mod W of row (r - y) mod H. Shifting by (W, H) changes nothing.
TEST_F(BitmapDrawTest, MirrorsAndShiftsMoveRawPixels) {
  std::mt19937 random(31);
  for (int depth : {12, 15, 16, 24, 32, 8}) {
    SCOPED_TRACE(depth);
    const int w = 7, h = 5;
    vk_tbitmap *b = noise(depth, w, h, random);
    if (depth == 8) {
      // Distinct entries, so that nearest-entry writes give back every index.
      for (int i = 0; i < 256; i++) vk_bitmap_setpalette(b, i, i, 255 - i, i / 2, 7);
    }
    vk_tbitmap *original = vk_bitmap_copy(b);
    auto at = [](vk_tbitmap *m, int x, int y) { return vk_bitmap_getrawpixel(m, x, y); };
    vk_bitmap_vflip(b);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(at(b, x, y), at(original, w - 1 - x, y));
    vk_bitmap_vflip(b);
    vk_bitmap_hflip(b);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(at(b, x, y), at(original, x, h - 1 - y));
    vk_bitmap_hflip(b);
    for (auto s : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 2}, {3, -2}, {w + 1, -h - 1}, {-100, 77}}) {
      vk_bitmap_shift(b, s.first, s.second);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          int sx = ((x - s.first) % w + w) % w, sy = ((y - s.second) % h + h) % h;
          ASSERT_EQ(at(b, x, y), at(original, sx, sy)) << "shift " << s.first << ", " << s.second;
        }
      vk_bitmap_shift(b, -s.first, -s.second);
    }
    vk_bitmap_shift(b, w, h);
    EXPECT_EQ(0, memcmp(b->picture.get(), original->picture.get(), static_cast<size_t>(b->size)));
    vk_bitmap_free(original);
    vk_bitmap_free(b);
  }
}

// Pixel reads of each depth, raw reads and writes, and the statistics.
TEST_F(BitmapDrawTest, PixelsAndStatisticsReadAsTheirTablesSay) {
  vk_tbitmap *b12 = vk_bitmap_create("p", 2, 1, 12), *b15 = vk_bitmap_create("p", 1, 1, 15),
             *b24 = vk_bitmap_create("p", 1, 1, 24);
  vk_bitmap_setrawpixel(b12, 0, 0, 0x9ABC);
  vk_bitmap_setrawpixel(b12, 1, 0, 0x8ABC);
  EXPECT_EQ(pixel(b12, 0, 0), (colour{0x9F, 0xA0, 0xB0, 0xC0}));
  EXPECT_EQ(pixel(b12, 1, 0).a, 0x80);
  vk_bitmap_setrawpixel(b15, 0, 0, 0x7FFF);
  EXPECT_EQ(pixel(b15, 0, 0), (colour{0, 0xF8, 0xF8, 0xF8}));
  vk_bitmap_setrawpixel(b24, 0, 0, 0x030201);
  EXPECT_EQ(static_cast<uint32_t>(vk_bitmap_getrawpixel(b24, 0, 0)), 0xFF030201u);
  EXPECT_EQ(vk_bitmap_getrawpixel(b24, 1, 0), 0);
  vk_bitmap_free(b12);
  vk_bitmap_free(b15);
  vk_bitmap_free(b24);
  // One colour: one colour counted, its average; opaque pictures are binary from 256 pixels on.
  vk_tbitmap *small = filled(32, 15, 15, {255, 10, 20, 30}), *large = filled(32, 16, 16, {255, 10, 20, 30});
  EXPECT_EQ(vk_bitmap_getnbcolor(small), 1);
  EXPECT_EQ(vk_bitmap_isalphabinary(small), 0);
  EXPECT_EQ(vk_bitmap_isalphabinary(large), 1);
  vk_bitmap_setpixel(large, 0, 0, 255, 11, 20, 30);
  EXPECT_EQ(vk_bitmap_getnbcolor(large), 2);
  colour avg;
  vk_bitmap_getaveragecolor(large, &avg.a, &avg.r, &avg.g, &avg.b);
  EXPECT_EQ(avg, (colour{255, 10, 20, 30}));
  vk_bitmap_getaveragecolor(nullptr, &avg.a, &avg.r, &avg.g, &avg.b);
  EXPECT_EQ(avg, (colour{0, 0, 0, 0}));
  vk_bitmap_free(small);
  vk_bitmap_free(large);
  // A crunched bitmap is drawn into after its uncrunch.
  vk_tbitmap *c = filled(16, 8, 8, {255, 248, 0, 0});
  vk_bitmap_crunch(c, vk_crunch_typelzss);
  vk_bitmap_drawbox(c, 0, 0, 1, 1, 255, 0, 0, 248, 0, 255, 255, 255, 255);
  EXPECT_EQ(c->crunch, 0);
  EXPECT_EQ(pixel(c, 0, 0).b, 248);
  EXPECT_EQ(pixel(c, 1, 0).r, 248);
  vk_bitmap_free(c);
}

// Scaled and turned blits: the zoom's columns, its cut at a negative start, halving; turns by a
// quarter and a half about the pivots; a square whose rectangle starts right of the bitmap.
TEST_F(BitmapDrawTest, ZoomsAndTurnsSampleTheirSourcePixels) {
  vk_tbitmap *src = vk_bitmap_create("ramp", 16, 16, 32);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) vk_bitmap_setpixel(src, x, y, 255, x + 1, y + 1, 0);
  struct zoom {
    int startx, sizex, blockstartx, blocksizex;
    std::vector<int> reds;
  } zooms[] = {
      {0, 4, 0, 2, {1, 1, 2, 2, 0, 0, 0, 0}},
      {-2, 8, 10, 4, {12, 12, 13, 13, 14, 14, 0, 0}},
      {0, 2, 0, 4, {1, 3, 0, 0, 0, 0, 0, 0}},
      {0, 8, -2, 4, {0, 0, 0, 0, 1, 1, 2, 2}},     // samples left of the source are skipped
      {0, 8, 14, 4, {15, 15, 16, 16, 0, 0, 0, 0}},  // and right of it
      {0, 0, 0, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const zoom &z : zooms) {
    vk_tbitmap *d = vk_bitmap_create("dst", 8, 2, 32);
    vk_bitmap_drawbitmapzoom(d, z.startx, 0, z.sizex, 2, z.blockstartx, 0, z.blocksizex, 1, src, 0, 255, 255, 255, 255);
    std::vector<int> reds;
    for (int x = 0; x < 8; x++) reds.push_back(pixel(d, x, 0).r);
    EXPECT_EQ(reds, z.reds) << "startx " << z.startx << " sizex " << z.sizex << " block " << z.blockstartx;
    vk_bitmap_free(d);
  }
  // Turns of an 8 x 8 block drawn 8 x 8 at (4, 4): pivots (8, 8) and (4, 4).
  vk_tbitmap *d = vk_bitmap_create("turn", 16, 16, 32);
  vk_bitmap_drawbitmaprotozoom(d, 4, 4, 8, 8, 0, 0, 8, 8, 2048, src, 0, 255, 255, 255, 255);
  for (int k = -3; k <= 3; k++) {
    EXPECT_EQ(pixel(d, 8 + k, 8), (colour{255, 5, 5 + k, 0})) << "(cx + d, cy) shows (scx, scy + d)";
  }
  vk_bitmap_free(d);
  d = vk_bitmap_create("turn", 16, 16, 32);
  vk_bitmap_drawbitmaprotozoom(d, 4, 4, 8, 8, 0, 0, 8, 8, 4096, src, 0, 255, 255, 255, 255);
  EXPECT_EQ(pixel(d, 8 + 2, 8 + 1), (colour{255, 5 - 2, 5 - 1, 0}));
  EXPECT_EQ(pixel(d, 0, 0), (colour{0, 0, 0, 0})) << "outside the turned block: kept";
  vk_bitmap_free(d);
  // A rectangle starting right of a 10-pixel-wide bitmap still reaches its last column.
  d = vk_bitmap_create("edge", 10, 16, 32);
  vk_bitmap_drawbitmaprotozoom(d, 10, 4, 6, 6, 0, 0, 16, 16, 1024, src, 0, 255, 255, 255, 255);
  int drawn = 0;
  for (int y = 0; y < 16; y++) drawn += pixel(d, 9, y).a != 0;
  EXPECT_GT(drawn, 0);
  vk_bitmap_free(d);
  vk_bitmap_free(src);
}

// Resizes and quarter turns: means and linear steps, separable means of whole factors, nearest
// pixels, crops and pads, and turns of raw pixels (four restore the picture).
TEST_F(BitmapDrawTest, ResizesAndQuarterTurnsReshapeThePicture) {
  vk_tbitmap *b = vk_bitmap_create("row", 4, 1, 32);
  const int reds[] = {255, 0, 10, 20};
  for (int x = 0; x < 4; x++) vk_bitmap_setpixel(b, x, 0, 255, reds[x], 0, 0);
  vk_bitmap_changesize(b, 2, 1);
  EXPECT_EQ(pixel(b, 0, 0).r, 127);
  EXPECT_EQ(pixel(b, 1, 0).r, 15);
  vk_bitmap_free(b);
  b = vk_bitmap_create("row", 2, 1, 32);
  vk_bitmap_setpixel(b, 1, 0, 255, 200, 0, 0);
  vk_bitmap_changesize(b, 4, 1);
  std::vector<int> doubled;
  for (int x = 0; x < 4; x++) doubled.push_back(pixel(b, x, 0).r);
  EXPECT_EQ(doubled, (std::vector<int>{0, 100, 200, 200}));
  vk_bitmap_free(b);
  // 16 x 16 to 4 x 4 and 8 x 2: floored means of the rows, then of the columns.
  std::mt19937 random(77);
  for (auto size : {std::pair<int, int>{4, 4}, {8, 2}}) {
    vk_tbitmap *m = noise(32, 16, 16, random), *original = vk_bitmap_copy(m);
    vk_bitmap_changesize(m, size.first, size.second);
    const int fx = 16 / size.first, fy = 16 / size.second;
    for (int y = 0; y < size.second; y++)
      for (int x = 0; x < size.first; x++) {
        int across[16];
        for (int yy = 0; yy < fy; yy++) {
          int sum = 0;
          for (int xx = 0; xx < fx; xx++) sum += pixel(original, x * fx + xx, y * fy + yy).g;
          across[yy] = sum / fx;
        }
        int sum = 0;
        for (int yy = 0; yy < fy; yy++) sum += across[yy];
        ASSERT_EQ(pixel(m, x, y).g, sum / fy) << x << ", " << y;
      }
    vk_bitmap_free(m);
    vk_bitmap_free(original);
  }
  // Nearest pixels, and crop or pad.
  b = vk_bitmap_create("fast", 4, 4, 16);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) vk_bitmap_setrawpixel(b, x, y, y * 16 + x + 1);
  vk_tbitmap *c = vk_bitmap_copy(b);
  vk_bitmap_fastchangesize(c, 2, 1);
  EXPECT_EQ(vk_bitmap_getrawpixel(c, 0, 0), 1);
  EXPECT_EQ(vk_bitmap_getrawpixel(c, 1, 0), 3);
  vk_bitmap_free(c);
  vk_bitmap_setsize(b, 2, 6);
  EXPECT_EQ(b->sizex, 2);
  EXPECT_EQ(b->sizey, 6);
  EXPECT_EQ(vk_bitmap_getrawpixel(b, 1, 3), 3 * 16 + 2);
  EXPECT_EQ(vk_bitmap_getrawpixel(b, 1, 5), 0);
  vk_bitmap_setsize(b, 0, 6);
  EXPECT_EQ(b->sizex, 2) << "a size below 1 changes nothing";
  vk_bitmap_free(b);
  // Turns: a 3 x 2 picture turned right has the old left column, read upwards, as its top row.
  for (int depth : {8, 12, 15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    vk_tbitmap *t = noise(depth, 3, 2, random), *original = vk_bitmap_copy(t);
    vk_bitmap_rotateright(t);
    ASSERT_EQ(t->sizex, 2);
    ASSERT_EQ(t->sizey, 3);
    EXPECT_EQ(vk_bitmap_getrawpixel(t, 0, 0), vk_bitmap_getrawpixel(original, 0, 1));
    EXPECT_EQ(vk_bitmap_getrawpixel(t, 1, 0), vk_bitmap_getrawpixel(original, 0, 0));
    vk_bitmap_rotateleft(t);
    EXPECT_EQ(0, memcmp(t->picture.get(), original->picture.get(), static_cast<size_t>(t->size)));
    for (int k = 0; k < 4; k++) vk_bitmap_rotateright(t);
    EXPECT_EQ(t->sizex, 3);
    EXPECT_EQ(0, memcmp(t->picture.get(), original->picture.get(), static_cast<size_t>(t->size)));
    vk_bitmap_free(t);
    vk_bitmap_free(original);
  }
}

// Random calls of every operation, with ints from the whole range and bitmaps of every depth
// (the destination as its own source included): nothing is read or written outside a picture.
TEST_F(BitmapDrawTest, RandomCallsStayInsideEveryPicture) {
  std::mt19937 random(5150);
  auto any = [&] {
    switch (random() % 4) {
      case 0: return static_cast<int>(random());
      case 1: return static_cast<int>(random() % 40) - 15;
      case 2: return static_cast<int>(random() % 300) - 20;
      default: {
        const int edges[] = {INT_MIN, INT_MAX, 0, 1, -1, 254, 255, 256, 192, 193};
        return edges[random() % 10];
      }
    }
  };
  const int depths[] = {8, 12, 15, 16, 24, 32};
  const int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    vk_tbitmap *d = noise(depths[random() % 6], 1 + static_cast<int>(random() % 9), 1 + static_cast<int>(random() % 9), random);
    vk_tbitmap *s = random() % 5 == 0 ? d : noise(depths[random() % 6], 1 + static_cast<int>(random() % 9), 1 + static_cast<int>(random() % 9), random);
    // The pictures in buffers exactly as long, so the sanitizer sees any access past them.
    VkLowBytes dp(d->picture.get(), static_cast<size_t>(d->size)), sp(s->picture.get(), static_cast<size_t>(s->size));
    uint8_t *dkept = d->picture.get(), *skept = s->picture.get();
    d->picture = dp.data();
    if (s != d) s->picture = sp.data();
    int p[14];
    for (int &v : p) v = any();
    const int type = static_cast<int>(random() % 16) - 2;
    int a, r, g, b;
    switch (random() % 15) {
      case 0: vk_bitmap_drawbitmapblock(d, p[0], p[1], p[2], p[3], p[4], p[5], s, type, p[6], p[7], p[8], p[9]); break;
      case 1: vk_bitmap_drawbitmap(d, p[0], p[1], s, type, p[2], p[3], p[4], p[5]); break;
      case 2: vk_bitmap_drawbitmapline(d, p[0] % 64, p[1] % 64, p[2] % 64, p[3] % 64, s, type, p[4], p[5], p[6], p[7]); break;
      case 3: vk_bitmap_drawbox(d, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], type, p[8], p[9], p[10], p[11]); break;
      case 4: vk_bitmap_drawline(d, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], type, p[8], p[9], p[10], p[11]); break;
      case 5: vk_bitmap_drawsquare(d, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], type, p[8], p[9], p[10], p[11]); break;
      case 6: vk_bitmap_drawpixel(d, p[0], p[1], p[2], p[3], p[4], p[5], type, p[6], p[7], p[8], p[9]); break;
      case 7:
        vk_bitmap_setrawpixel(d, p[0], p[1], p[2]);
        vk_bitmap_getrawpixel(d, p[3], p[4]);
        vk_bitmap_getpixel(d, p[5], p[6], &a, &r, &g, &b);
        break;
      case 8:
        if (s != d && s->sizex == d->sizex && s->sizey == d->sizey) vk_bitmap_fastvflip(d, s);
        vk_bitmap_fasthflip(d, s == d ? d : s);
        break;
      case 9:
        if (s != d) vk_bitmap_fastshift(d, s, p[0], p[1]);
        break;
      case 10:
        vk_bitmap_setpixel(d, p[0], p[1], p[2], p[3], p[4], p[5]);
        vk_bitmap_getaveragecolor(d, &a, &r, &g, &b);
        break;
      case 11:
        vk_bitmap_getnbcolor(d);
        vk_bitmap_isalphabinary(d);
        break;
      case 12:
        vk_bitmap_drawbitmapzoom(d, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], s, type, p[8], p[9], p[10], p[11]);
        break;
      case 13:
        vk_bitmap_drawbitmaprotozoom(d, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], s, type, p[9], p[10], p[11],
                                     p[12]);
        break;
      default:
        // The picture moves to new blocks: the caller's buffer is put back first.
        d->picture = dkept;
        dkept = nullptr;
        switch (random() % 5) {
          case 0: vk_bitmap_changesize(d, p[0] % 12, p[1] % 12); break;
          case 1: vk_bitmap_fastchangesize(d, p[0] % 12, p[1] % 12); break;
          case 2: vk_bitmap_setsize(d, p[0] % 12, p[1] % 12); break;
          case 3: vk_bitmap_rotateright(d); break;
          default: vk_bitmap_rotateleft(d); break;
        }
        break;
    }
    if (dkept) d->picture = dkept;
    if (s != d) {
      s->picture = skept;
      vk_bitmap_free(s);
    }
    vk_bitmap_free(d);
  }
}

}  // namespace

namespace {

// A program draws a box, a line, a blit, a zoom and a turn into bitmaps and reads pixels back with
// getpixel: the values are those of the same native calls.
class BitmapDrawScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
  }
};

TEST_F(BitmapDrawScriptTest, AProgramDrawsIntoBitmapsAndReadsPixelsBack) {
  vk_tpim *c = vk_test_pimbuild(R"(
class drawing
import all
var d void 0
var s void 0
var a int -1
var r int -1
var g int -1
var b int -1
var raw int -1
main:
  callcfunction vk_bitmap_create, "d", 16, 16, 32
  mov d, $a0
  callcfunction vk_bitmap_create, "s", 4, 4, 16
  mov s, $a0
  callcfunction vk_bitmap_drawbox, s, 0, 0, 4, 4, 255, 200, 100, 50, 0, 255, 255, 255, 255
  callcfunction vk_bitmap_drawline, s, 0, 0, 3, 3, 255, 0, 0, 255, 0, 255, 255, 255, 255
  callcfunction vk_bitmap_drawbitmap, d, 1, 1, s, 0, 255, 255, 255, 255
  callcfunction vk_bitmap_drawbitmapzoom, d, 8, 0, 8, 8, 0, 0, 4, 4, s, 2, 255, 255, 255, 255
  callcfunction vk_bitmap_drawbitmaprotozoom, d, 0, 8, 8, 8, 0, 0, 4, 4, 2048, s, 10, 200, 255, 255, 255
  callcfunction vk_bitmap_getpixel, d, 12, 3, a, r, g, b
  callcfunction vk_bitmap_getrawpixel, d, 3, 12
  mov raw, $d0
  callcfunction vk_bitmap_free, s
  callcfunction vk_bitmap_free, d
  end 0
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  // The same calls natively.
  vk_tbitmap *d = vk_bitmap_create("d", 16, 16, 32), *s = vk_bitmap_create("s", 4, 4, 16);
  vk_bitmap_drawbox(s, 0, 0, 4, 4, 255, 200, 100, 50, 0, 255, 255, 255, 255);
  vk_bitmap_drawline(s, 0, 0, 3, 3, 255, 0, 0, 255, 0, 255, 255, 255, 255);
  vk_bitmap_drawbitmap(d, 1, 1, s, 0, 255, 255, 255, 255);
  vk_bitmap_drawbitmapzoom(d, 8, 0, 8, 8, 0, 0, 4, 4, s, 2, 255, 255, 255, 255);
  vk_bitmap_drawbitmaprotozoom(d, 0, 8, 8, 8, 0, 0, 4, 4, 2048, s, 10, 200, 255, 255, 255);
  colour expected = pixel(d, 12, 3);
  EXPECT_EQ((colour{ivar("a"), ivar("r"), ivar("g"), ivar("b")}), expected);
  EXPECT_EQ(expected, (colour{255, 200, 100, 48})) << "the zoomed box over black, 16-bit colours";
  EXPECT_EQ(ivar("raw"), vk_bitmap_getrawpixel(d, 3, 12));
  EXPECT_NE(ivar("raw"), 0) << "the turn drew there";
  vk_bitmap_free(s);
  vk_bitmap_free(d);
  vk_pim_free(c);
}

}  // namespace
