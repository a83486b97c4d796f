// Colour reduction and conversion: the quantising conversion to 8 bits, limitcolor, the YUV bins
// of fastconvert8, the two dithers and the YUV conversions in place.
#include <algorithm>
#include <set>

#include "bitmap/test_bitmapfilter.h"

namespace {

using channels = vk_testchannels;

class BitmapColorTest : public BitmapTest {};

TEST_F(BitmapColorTest, ConvertTo8KeepsAFewColoursExactly) {
  // Sixteen colours in a 5 x 4 picture: each one gets a palette entry of its own.
  auto colour = [](int x, int y) {
    const int i = (x + y * 5) % 16;
    return channels{255 - i, i * 16, 255 - i * 8, (i * 77) & 255};
  };
  vk_tbitmap *b = vk_test_painted(5, 4, 32, colour);
  vk_bitmap_convertto8(b);
  ASSERT_EQ(b->bitpixel, 8);
  EXPECT_EQ(b->size, 20);
  EXPECT_EQ(b->crunch, 0);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(vk_test_pixel(b, x, y), colour(x, y)) << x << "," << y;
  // Already 8 bits: nothing changes.
  const std::vector<uint8_t> picture = vk_test_picture(b), pal = vk_test_palette(b);
  vk_bitmap_convertto8(b);
  EXPECT_EQ(vk_test_picture(b), picture);
  EXPECT_EQ(vk_test_palette(b), pal);
  vk_bitmap_free(b);
  vk_bitmap_convertto8(nullptr);
}

TEST_F(BitmapColorTest, LimitColor) {
  auto gradient = [](int x, int y) { return channels{255, x * 40, y * 60, 128}; };
  struct limitcase {
    int asked;
    int bitpixel;  // the depth after
    int period;    // entries that repeat through the palette; 0: the palette is not looked at
  } cases[] = {{300, 24, 0}, {1, 8, 2}, {2, 8, 2}, {3, 8, 3}, {255, 8, 255}, {256, 8, 0}};
  for (const limitcase &c : cases) {
    SCOPED_TRACE(c.asked);
    vk_tbitmap *b = vk_test_painted(6, 4, 24, gradient);
    const std::vector<uint8_t> before = vk_test_picture(b);
    vk_bitmap_limitcolor(b, c.asked);
    EXPECT_EQ(b->bitpixel, c.bitpixel);
    if (c.bitpixel == 24) {
      EXPECT_EQ(vk_test_picture(b), before);
    }
    if (c.period != 0) {
      for (int i = c.period; i < 256; i++) ASSERT_EQ(vk_test_entry(b, i), vk_test_entry(b, i - c.period)) << i;
      std::set<channels> distinct;
      for (int i = 0; i < c.period; i++) distinct.insert(vk_test_entry(b, i));
      // 24 colours: a larger palette holds each of them and repeats the first.
      EXPECT_EQ(distinct.size(), static_cast<size_t>(std::min(c.period, 24)));
      for (int j = 0; j < b->size; j++) EXPECT_LT(b->picture[j], c.period);
    }
    vk_bitmap_free(b);
  }
  // An 8-bit picture is quantised again from its colours.
  vk_tbitmap *b = vk_test_painted(6, 4, 24, gradient);
  vk_bitmap_limitcolor(b, 256);
  vk_bitmap_limitcolor(b, 4);
  EXPECT_EQ(b->bitpixel, 8);
  for (int j = 0; j < b->size; j++) EXPECT_LT(b->picture[j], 4);
  vk_bitmap_free(b);
}

TEST_F(BitmapColorTest, YuvInPlace) {
  struct yuvcase {
    channels rgb;
    channels yuv;  // U, Y, V in red, green, blue
  } cases[] = {{{255, 255, 255, 255}, {255, 128, 235, 128}}, {{40, 0, 0, 0}, {40, 128, 16, 128}}};
  for (const yuvcase &c : cases) {
    for (int depth : {24, 32}) {
      SCOPED_TRACE(depth);
      vk_tbitmap *b = vk_test_painted(2, 2, depth, [&](int, int) { return c.rgb; });
      vk_bitmap_converttoyuv(b);
      EXPECT_EQ(b->bitpixel, 32);
      channels yuv = c.yuv;
      if (depth == 24) yuv[0] = 255;
      EXPECT_EQ(vk_test_pixel(b, 1, 1), yuv);
      vk_bitmap_convertfromyuv(b);
      EXPECT_EQ(vk_test_pixel(b, 1, 1), (channels{yuv[0], c.rgb[1], c.rgb[2], c.rgb[3]}));
      vk_bitmap_free(b);
    }
  }
  // Every row of a non-square picture: 4 x 8 converts all 8 rows.
  auto colour = [](int x, int y) { return channels{y * 30, x * 60, y * 33, (x * y * 9) & 255}; };
  vk_tbitmap *b = vk_test_painted(4, 8, 32, colour);
  vk_bitmap_converttoyuv(b);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 4; x++) {
      const channels c = colour(x, y);
      int yy, u, v;
      vk_bitmap_pixelconvertrgbtoyuv(c[1], c[2], c[3], &yy, &u, &v);
      ASSERT_EQ(vk_test_pixel(b, x, y), (channels{c[0], u, yy, v})) << x << "," << y;
    }
  vk_bitmap_convertfromyuv(b);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 4; x++) {
      const channels c = colour(x, y);
      int yy, u, v, r, g, bl;
      vk_bitmap_pixelconvertrgbtoyuv(c[1], c[2], c[3], &yy, &u, &v);
      vk_bitmap_pixelconvertyuvtorgb(yy, u, v, &r, &g, &bl);
      ASSERT_EQ(vk_test_pixel(b, x, y), (channels{c[0], r, g, bl})) << x << "," << y;
    }
  vk_bitmap_free(b);
}

TEST_F(BitmapColorTest, FastConvert8Bins) {
  // Greys of Y 16 (black), 17 (grey 1) and 20 (grey 5).
  struct bincase {
    const char *name;
    int grey;      // the right half's grey; the left half is black
    int nbindex;   // distinct indices after
  } cases[] = {{"one colour", 0, 1}, {"Y 16 and 17 share", 1, 1}, {"Y 16 and 20 do not", 5, 2}};
  for (const bincase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_tbitmap *b = vk_test_painted(6, 3, 24, [&](int x, int) { return x < 3 ? channels{255, 0, 0, 0} : channels{255, c.grey, c.grey, c.grey}; });
    vk_bitmap_fastconvert8(b);
    ASSERT_EQ(b->bitpixel, 8);
    EXPECT_EQ(b->size, 18);
    std::set<int> used(b->picture.get(), b->picture.get() + b->size);
    EXPECT_EQ(used.size(), static_cast<size_t>(c.nbindex));
    EXPECT_EQ(*used.begin(), 0);
    // An unused bin: means 0 give alpha 0, red 0, green 135, blue 0.
    EXPECT_EQ(vk_test_entry(b, 255), (channels{0, 0, 135, 0}));
    vk_bitmap_free(b);
  }
  // One colour: every pixel index 0, whose entry is the colour through Y, U and V.
  vk_tbitmap *b = vk_test_painted(5, 5, 32, [](int, int) { return channels{200, 10, 100, 220}; });
  vk_bitmap_fastconvert8(b);
  for (int j = 0; j < b->size; j++) EXPECT_EQ(b->picture[j], 0);
  int y, u, v, r, g, bl;
  vk_bitmap_pixelconvertrgbtoyuv(10, 100, 220, &y, &u, &v);
  vk_bitmap_pixelconvertyuvtorgb(y, u, v, &r, &g, &bl);
  EXPECT_EQ(vk_test_entry(b, 0), (channels{200, r, g, bl}));
  vk_bitmap_free(b);
}

TEST_F(BitmapColorTest, FastConvert8OfManyColoursStaysClose) {
  // 4096 colours: the bins fill, then merge; all are used, and every pixel maps to a near entry.
  auto colour = [](int x, int y) { return channels{255, x * 4, y * 4, 128 + ((x - y) & 63)}; };
  vk_tbitmap *b = vk_test_painted(64, 64, 32, colour);
  vk_tbitmap *origin = vk_bitmap_copy(b);
  vk_bitmap_fastconvert8(b);
  ASSERT_EQ(b->bitpixel, 8);
  int64_t error = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const channels p = vk_test_pixel(b, x, y), o = vk_test_pixel(origin, x, y);
      for (int k = 0; k < 4; k++) error += abs(p[k] - o[k]);
    }
  std::set<int> used(b->picture.get(), b->picture.get() + b->size);
  EXPECT_EQ(used.size(), 256u);
  EXPECT_LT(error / (64 * 64), 48);
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
}

TEST_F(BitmapColorTest, DitherIntoTheOriginsOwnDepthCopiesIt) {
  for (int depth : {12, 15, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    vk_tbitmap *origin = vk_test_painted(7, 5, depth, [](int x, int y) { return channels{x * 36, y * 50, x * y * 7, 255 - x}; });
    vk_tbitmap *b = vk_bitmap_create("into", 7, 5, depth);
    vk_bitmap_ditherwithalpha(b, origin);
    EXPECT_EQ(vk_test_picture(b), vk_test_picture(origin));
    vk_bitmap_free(b);
    b = vk_bitmap_create("into", 7, 5, depth);
    vk_bitmap_dither(b, origin);
    EXPECT_EQ(vk_test_picture(b), vk_test_picture(origin));
    vk_bitmap_free(b);
    vk_bitmap_free(origin);
  }
}

TEST_F(BitmapColorTest, DitherAlphaInto15Bits) {
  vk_tbitmap *origin = vk_test_painted(8, 8, 32, [](int, int) { return channels{100, 0, 0, 0}; });
  // dither leaves alpha undithered: every alpha 100 becomes 0.
  vk_tbitmap *b = vk_bitmap_create("into", 8, 8, 15);
  vk_bitmap_dither(b, origin);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(vk_test_pixel(b, x, y)[0], 0);
  vk_bitmap_free(b);
  // ditherwithalpha: a pattern of 0 and 255 whose mean is near 100.
  b = vk_bitmap_create("into", 8, 8, 15);
  vk_bitmap_ditherwithalpha(b, origin);
  int opaque = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const int a = vk_test_pixel(b, x, y)[0];
      ASSERT_TRUE(a == 0 || a == 255) << a;
      opaque += a == 255;
    }
  EXPECT_GE(opaque, 20);
  EXPECT_LE(opaque, 30);
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
}

TEST_F(BitmapColorTest, EdgeErrorsAreDropped) {
  // One column of alpha 100 into 15 bits: only the pixel below receives 5/16 of each error.
  // 100 -> 0 (e 100); 131 -> 255 (e -124); 100 - 38 = 62 -> 0 (e 62); 119 -> 0.
  struct dropcase {
    int sx, sy;
    std::vector<int> alphas;  // raster order
  } cases[] = {
      {1, 4, {0, 255, 0, 0}},
      // One row: each pixel passes 7/16 to the next; the last one's error is lost.
      // 100 -> 0; 143 -> 255 (e -112); 100 - 49 = 51 -> 0; 122 -> 0.
      {4, 1, {0, 255, 0, 0}},
  };
  vk_tbitmap *origin = nullptr;
  for (const dropcase &c : cases) {
    origin = vk_test_painted(c.sx, c.sy, 32, [](int, int) { return channels{100, 0, 0, 0}; });
    vk_tbitmap *b = vk_bitmap_create("into", c.sx, c.sy, 15);
    vk_bitmap_ditherwithalpha(b, origin);
    std::vector<int> alphas;
    for (int y = 0; y < c.sy; y++)
      for (int x = 0; x < c.sx; x++) alphas.push_back(vk_test_pixel(b, x, y)[0]);
    EXPECT_EQ(alphas, c.alphas);
    vk_bitmap_free(b);
    vk_bitmap_free(origin);
  }
  // A 2 x 2 picture: the error of (1, 0) goes below it and not to the start of the next row.
  // (0,0) 100 -> 0: (1,0) 143, (0,1) 131, (1,1) 106. (1,0) 143 -> 255 (e -112): (0,1) 131 - 21 = 110,
  // (1,1) 106 - 35 = 71. (0,1) 110 -> 0 (e 110): (1,1) 71 + 48 = 119 -> 0.
  origin = vk_test_painted(2, 2, 32, [](int, int) { return channels{100, 0, 0, 0}; });
  vk_tbitmap *b = vk_bitmap_create("into", 2, 2, 15);
  vk_bitmap_ditherwithalpha(b, origin);
  EXPECT_EQ(vk_test_pixel(b, 0, 0)[0], 0);
  EXPECT_EQ(vk_test_pixel(b, 1, 0)[0], 255);
  EXPECT_EQ(vk_test_pixel(b, 0, 1)[0], 0);
  EXPECT_EQ(vk_test_pixel(b, 1, 1)[0], 0);
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
}

TEST_F(BitmapColorTest, DitherIntoAPaletteAndFromASmallerOrigin) {
  // A grey of 100 into a black-and-white palette: a pattern of both, near 100 / 255 white.
  vk_tbitmap *b = vk_bitmap_create("into", 8, 8, 8);
  for (int i = 0; i < 256; i++) vk_bitmap_setpalette(b, i, 255, i & 1 ? 255 : 0, i & 1 ? 255 : 0, i & 1 ? 255 : 0);
  vk_tbitmap *origin = vk_test_painted(8, 8, 24, [](int, int) { return channels{255, 100, 100, 100}; });
  vk_bitmap_dither(b, origin);
  int white = 0;
  for (int j = 0; j < 64; j++) {
    ASSERT_LT(b->picture[j], 2);
    white += b->picture[j];
  }
  EXPECT_GE(white, 20);
  EXPECT_LE(white, 30);
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
  // An origin smaller than the bitmap repeats its edge pixels.
  origin = vk_test_painted(2, 1, 32, [](int x, int) { return channels{255, x ? 200 : 10, 0, 0}; });
  b = vk_bitmap_create("into", 4, 3, 32);
  vk_bitmap_dither(b, origin);
  EXPECT_EQ(vk_test_pixel(b, 3, 2), (channels{255, 200, 0, 0}));
  EXPECT_EQ(vk_test_pixel(b, 0, 2), (channels{255, 10, 0, 0}));
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
  vk_bitmap_dither(nullptr, nullptr);
}

}  // namespace
