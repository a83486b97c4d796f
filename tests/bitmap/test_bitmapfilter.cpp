// Filters: the blurs, the deblocking filter, the gamma step and the height, bump and normal maps,
// as tables of small pictures with hand-computed results.
#include "bitmap/test_bitmapfilter.h"

namespace {

using channels = vk_testchannels;

class BitmapFilterTest : public BitmapTest {};

// A lone red 255 on black: the blur's value at each offset from it (others 0).
struct blurcase {
  const char *name;
  void (*filter)(vk_tbitmap *);
  int centre;
  int ring1;      // the eight neighbours
  int ring2star;  // the eight pixels two steps away along rows, columns and diagonals
  int ring2rest;  // the other eight pixels of the 5 x 5 square
};

TEST_F(BitmapFilterTest, BlursOfALonePixelAndOfOneColour) {
  const blurcase cases[] = {
      {"smooth", vk_bitmap_smooth, 127, 16, 0, 0},
      {"smoothmore", vk_bitmap_smoothmore, 28, 14, 14, 0},
  };
  for (const blurcase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tbitmap *b = vk_test_painted(9, 9, 32, [](int x, int y) { return channels{255, x == 4 && y == 4 ? 255 : 0, 0, 0}; });
    c.filter(b);
    for (int y = 0; y < 9; y++)
      for (int x = 0; x < 9; x++) {
        const int dx = abs(x - 4), dy = abs(y - 4), ring = dx > dy ? dx : dy;
        const bool star = dx == 0 || dy == 0 || dx == dy;
        const int expected = ring == 0 ? c.centre : ring == 1 ? c.ring1 : ring == 2 ? (star ? c.ring2star : c.ring2rest) : 0;
        EXPECT_EQ(vk_test_pixel(b, x, y), (channels{255, expected, 0, 0})) << x << "," << y;
      }
    vk_bitmap_free(b);
    // One colour, edges included, stays as it is (at 16 bits too).
    vk_tbitmap *flat = vk_test_painted(5, 3, 16, [](int, int) { return channels{255, 200, 100, 48}; });
    const std::vector<uint8_t> before = vk_test_picture(flat);
    c.filter(flat);
    EXPECT_EQ(vk_test_picture(flat), before);
    vk_bitmap_free(flat);
  }
}

TEST_F(BitmapFilterTest, AdjustGammaMapsTheColourChannelsAndKeepsAlpha) {
  const int in[] = {0, 16, 128, 240, 255}, out[] = {0, 2, 128, 254, 255};
  vk_tbitmap *b = vk_test_painted(5, 1, 32, [&](int x, int) { return channels{77, in[x], in[x], in[x]}; });
  vk_bitmap_adjustgamma(b);
  for (int x = 0; x < 5; x++) EXPECT_EQ(vk_test_pixel(b, x, 0), (channels{77, out[x], out[x], out[x]})) << in[x];
  vk_bitmap_free(b);
}

TEST_F(BitmapFilterTest, DeblockFilter) {
  auto noise = [](int x, int y) { return channels{255, (x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y * 13) & 255}; };
  // Factor 0 changes nothing, with or without a smooth bitmap.
  vk_tbitmap *b = vk_test_painted(6, 5, 32, noise), *smooth = vk_test_painted(6, 5, 32, [](int, int) { return channels{0, 9, 9, 9}; });
  const std::vector<uint8_t> before = vk_test_picture(b);
  vk_bitmap_deblockfilter(b, nullptr, 0);
  vk_bitmap_deblockfilter(b, smooth, 0);
  EXPECT_EQ(vk_test_picture(b), before);
  // A large factor copies the smooth bitmap.
  vk_bitmap_deblockfilter(b, smooth, 1 << 20);
  EXPECT_EQ(vk_test_picture(b), vk_test_picture(smooth));
  vk_bitmap_free(b);
  vk_bitmap_free(smooth);

  // Without one, the mean reads the pixels already filtered: pixel (1, 0) sees the new (0, 0).
  // (0, 0): red (5 * 0 + 2 * 160 + 80 + 0) >> 3 = 50, alpha (7 * 255 + 2 * 127) >> 3 = 254,
  // d = 51, 2601 >> 4 = 162 < 163. (1, 0): red (5 * 160 + 2 * 50 + 80 + 25) >> 3 = 125.
  vk_tbitmap *row = vk_test_painted(2, 1, 32, [](int x, int) { return channels{255, x ? 160 : 0, 0, 0}; });
  vk_bitmap_deblockfilter(row, nullptr, 163);
  EXPECT_EQ(vk_test_pixel(row, 0, 0), (channels{254, 50, 0, 0}));
  EXPECT_EQ(vk_test_pixel(row, 1, 0), (channels{254, 125, 0, 0}));
  // One less and (0, 0) stays; so does (1, 0), whose mean then reads the old (0, 0): red 110,
  // d = 51.
  vk_tbitmap *kept = vk_test_painted(2, 1, 32, [](int x, int) { return channels{255, x ? 160 : 0, 0, 0}; });
  vk_bitmap_deblockfilter(kept, nullptr, 162);
  EXPECT_EQ(vk_test_pixel(kept, 0, 0), (channels{255, 0, 0, 0}));
  EXPECT_EQ(vk_test_pixel(kept, 1, 0), (channels{255, 160, 0, 0}));
  vk_bitmap_free(row);
  vk_bitmap_free(kept);
}

// A map conversion of a picture of one colour at a depth: the colour every pixel reads after it.
struct mapcase {
  const char *name;
  void (*filter)(vk_tbitmap *);
  int bitpixel;
  channels in;
  channels out;
};

TEST_F(BitmapFilterTest, MapsOfOneColour) {
  const mapcase cases[] = {
      {"bump2 white", vk_bitmap_heighttoembossbumpmap2, 24, {255, 255, 255, 255}, {255, 127, 127, 127}},
      {"bump1 white", vk_bitmap_heighttoembossbumpmap1, 24, {255, 255, 255, 255}, {255, 0, 0, 0}},
      {"bump2 mixed", vk_bitmap_heighttoembossbumpmap2, 32, {9, 30, 60, 91}, {255, 30, 30, 30}},
      {"bump1 at 16 bits", vk_bitmap_heighttoembossbumpmap1, 16, {255, 0, 0, 0}, {255, 120, 124, 120}},
      {"height of blue 192", vk_bitmap_normaltoheightmap, 32, {255, 0, 0, 192}, {255, 0, 0, 0}},
      {"height of blue 200", vk_bitmap_normaltoheightmap, 24, {255, 0, 0, 200}, {255, 32, 32, 32}},
      {"height of blue 255", vk_bitmap_normaltoheightmap, 32, {255, 0, 0, 255}, {255, 252, 252, 252}},
      {"normal of flat", vk_bitmap_heighttonormalmap, 32, {255, 80, 10, 200}, {255, 127, 127, 255}},
      {"normal of flat at 15 bits", vk_bitmap_heighttonormalmap, 15, {255, 80, 10, 200}, {255, 120, 120, 248}},
  };
  for (const mapcase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tbitmap *b = vk_test_painted(4, 3, c.bitpixel, [&](int, int) { return c.in; });
    c.filter(b);
    EXPECT_EQ(b->bitpixel, c.bitpixel);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 4; x++) EXPECT_EQ(vk_test_pixel(b, x, y), c.out) << x << "," << y;
    vk_bitmap_free(b);
  }
}

TEST_F(BitmapFilterTest, NormalToHeightOfAnEightBitPictureGivesTheGreyRamp) {
  vk_tbitmap *b = vk_bitmap_create("map", 3, 1, 8);
  vk_bitmap_setpalette(b, 7, 255, 1, 2, 200);
  vk_bitmap_setpalette(b, 8, 255, 1, 2, 255);
  vk_bitmap_setrawpixel(b, 0, 0, 7);
  vk_bitmap_setrawpixel(b, 1, 0, 8);
  vk_bitmap_normaltoheightmap(b);
  EXPECT_EQ(b->bitpixel, 8);
  for (int i = 0; i < 256; i++) {
    int a, r, g, bl;
    vk_bitmap_getpalette(b, i, &a, &r, &g, &bl);
    ASSERT_EQ((channels{a, r, g, bl}), (channels{255, i, i, i})) << i;
  }
  EXPECT_EQ(vk_bitmap_getrawpixel(b, 0, 0), 32);
  EXPECT_EQ(vk_bitmap_getrawpixel(b, 1, 0), 252);
  EXPECT_EQ(vk_bitmap_getrawpixel(b, 2, 0), 0);  // entry 0 of the default ramp: blue 0
  vk_bitmap_free(b);
}

TEST_F(BitmapFilterTest, SteepNormalsAreLimitedNotWrapped) {
  // Heights 0 and 441: dx = 441 and the slope 310 are beyond a channel.
  vk_tbitmap *b = vk_test_painted(2, 2, 24, [](int x, int) { return x ? channels{255, 255, 255, 255} : channels{255, 0, 0, 0}; });
  vk_bitmap_heighttonormalmap(b);
  EXPECT_EQ(vk_test_pixel(b, 0, 0), (channels{255, 255, 127, 0}));
  EXPECT_EQ(vk_test_pixel(b, 1, 0), (channels{255, 127, 127, 255}));
  vk_bitmap_free(b);
  // Falling the other way and downwards: dx = dy = -441.
  vk_tbitmap *c = vk_test_painted(2, 2, 24, [](int x, int y) { return x || y ? channels{255, 0, 0, 0} : channels{255, 255, 255, 255}; });
  vk_bitmap_heighttonormalmap(c);
  EXPECT_EQ(vk_test_pixel(c, 0, 0), (channels{255, 0, 0, 0}));
  vk_bitmap_free(c);
}

TEST_F(BitmapFilterTest, NullBitmapsAndCrunchedPictures) {
  for (auto f : {vk_bitmap_smooth, vk_bitmap_smoothmore, vk_bitmap_adjustgamma, vk_bitmap_heighttoembossbumpmap1,
                 vk_bitmap_heighttoembossbumpmap2, vk_bitmap_normaltoheightmap, vk_bitmap_heighttonormalmap})
    f(nullptr);
  vk_bitmap_deblockfilter(nullptr, nullptr, 5);
  // A packed picture is filtered as its raw pixels.
  vk_tbitmap *b = vk_test_painted(8, 4, 32, [](int x, int) { return channels{255, x * 30, 0, 0}; });
  vk_tbitmap *raw = vk_bitmap_copy(b);
  vk_bitmap_crunch(b, 1);
  ASSERT_NE(b->crunch, 0);
  vk_bitmap_smooth(b);
  vk_bitmap_smooth(raw);
  EXPECT_EQ(b->crunch, 0);
  EXPECT_EQ(vk_test_picture(b), vk_test_picture(raw));
  vk_bitmap_free(b);
  vk_bitmap_free(raw);
}

}  // namespace
