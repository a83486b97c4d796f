// The dithers' row loop against their pixel-call loop: noisy pictures of every pair of depths
// (8-bit ones with a palette of mixed colours and alphas), sizes down to one pixel and odd
// widths, both dithers. The pixels and palettes of the two loops must be equal byte for byte.
#include <cstdint>
#include <vector>

#include "bitmap/test_bitmapfilter.h"
#include "bitmap/vk_bitmapditherpath.h"

namespace {

class BitmapDitherPathTest : public BitmapTest {
 protected:
  void TearDown() override {
    vk_bitmapditherpath_setrows(true);
    BitmapTest::TearDown();
  }
};

// A reproducible noise value 0..255 of a pixel and a channel.
int noise(int x, int y, int k) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(k) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h & 0xFF);
}

// A picture at the depth: gradients with noise over them and alpha in bands; at 8 bits first a
// palette of mixed colours (with alphas under, around and above the halves).
vk_tbitmap *picture(int sx, int sy, int depth, int seed) {
  vk_tbitmap *b = vk_bitmap_create("picture", sx, sy, depth);
  if (depth == 8) {
    for (int i = 0; i < 256; i++)
      vk_bitmap_setpalette(b, i, (i * 37 + seed) & 0xFF, noise(i, seed, 1), noise(i, seed, 2), noise(i, seed, 3));
    vk_bitmap_updatepalette(b);
  }
  for (int y = 0; y < sy; y++)
    for (int x = 0; x < sx; x++)
      vk_bitmap_setpixel(b, x, y, (x * 255 / sx + noise(x, y, seed) / 4) & 0xFF, x * 7 + noise(x, y, seed + 1) % 40,
                         y * 5 + noise(x, y, seed + 2) % 60, noise(x, y, seed + 3));
  return b;
}

struct result {
  std::vector<uint8_t> pixels, palette;
};

result dithered(bool rows, bool alpha, int sx, int sy, int depth, int origindepth) {
  vk_bitmapditherpath_setrows(rows);
  vk_tbitmap *origin = picture(sx, sy, origindepth, 11);
  vk_tbitmap *b = picture(sx, sy, depth, 5);
  if (alpha)
    vk_bitmap_ditherwithalpha(b, origin);
  else
    vk_bitmap_dither(b, origin);
  result r{vk_test_picture(b), depth == 8 ? vk_test_palette(b) : std::vector<uint8_t>()};
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
  return r;
}

TEST_F(BitmapDitherPathTest, RowLoopEqualsThePixelCalls) {
  static const int depths[] = {8, 12, 15, 16, 24, 32};
  static const int sizes[][2] = {{1, 1}, {1, 6}, {5, 1}, {7, 5}, {33, 9}, {37, 21}};
  for (int depth : depths)
    for (int origindepth : depths)
      for (const auto &s : sizes)
        for (bool alpha : {false, true}) {
          SCOPED_TRACE(testing::Message() << origindepth << " into " << depth << ", " << s[0] << " x " << s[1]
                                          << (alpha ? " with alpha" : ""));
          const result reference = dithered(false, alpha, s[0], s[1], depth, origindepth);
          const result rows = dithered(true, alpha, s[0], s[1], depth, origindepth);
          ASSERT_EQ(rows.pixels, reference.pixels);
          ASSERT_EQ(rows.palette, reference.palette);
        }
}

// The row loop applies to raw pictures of one size only: a smaller origin (whose edge pixels the
// pixel calls repeat) still goes through the pixel calls, with the same result either way.
TEST_F(BitmapDitherPathTest, OtherSizesTakeThePixelCalls) {
  vk_tbitmap *origin = picture(3, 2, 32, 1);
  vk_tbitmap *b = vk_bitmap_create("into", 5, 4, 16);
  EXPECT_FALSE(vk_bitmapditherpath_diffuse(b, origin, 1));
  vk_tbitmap *same = vk_bitmap_create("into", 3, 2, 16);
  EXPECT_TRUE(vk_bitmapditherpath_diffuse(same, origin, 1));
  vk_bitmapditherpath_setrows(false);
  EXPECT_FALSE(vk_bitmapditherpath_diffuse(same, origin, 1));
  vk_bitmap_free(same);
  vk_bitmap_free(b);
  vk_bitmap_free(origin);
}

}  // namespace
