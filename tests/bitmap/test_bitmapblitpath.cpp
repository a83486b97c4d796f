// The alpha blit of 32-bit pictures onto 16-bit ones on both of its vector loops (128-bit lanes,
// and 256-bit ones where the processor has them): every alpha 0..255, block widths around the
// loops' steps and odd starts in both pictures, each pixel against the rule worked per pixel on
// the raw words. Pixels outside the block keep their words.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapblitpath.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "screen/vk_screenblend.h"

namespace {

class BitmapBlitPathTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    saved = vk_bitmapblitpath_wide();
  }
  void TearDown() override {
    vk_bitmapblitpath_setwide(saved);
    VkEngineTest::TearDown();
  }
  bool saved = false;
};

uint16_t word(const vk_tbitmap *b, int x, int y) {
  const uint8_t *p = b->picture.get() + (y * b->sizex + x) * 2;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One source pixel (bytes alpha, red, green, blue) over one 5-6-5 word, channel by channel.
uint16_t blended(const uint8_t *s, uint16_t d, int factor) {
  int k = (s[0] * factor) >> 8;
  if (k >= 193) k++;
  if (k == 0) return d;
  const int dc[3] = {(d >> 8) & 0xF8, (d >> 3) & 0xFC, (d << 3) & 0xF8};
  int c[3];
  for (int i = 0; i < 3; i++) c[i] = dc[i] + (((s[1 + i] - dc[i]) * k) >> 8);
  return static_cast<uint16_t>(((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) | (c[2] >> 3));
}

TEST_F(BitmapBlitPathTest, BothVectorLoopsEqualTheRulePerPixel) {
  const int sw = 300, sh = 2, dw = 310, dh = 4;
  std::mt19937 random(28);
  vk_tbitmap *src = vk_bitmap_create("source", sw, sh, 32), *dst = vk_bitmap_create("destination", dw, dh, 16);
  // Alpha runs through 0..255 along each row (shifted on the second), colours are random.
  for (int y = 0; y < sh; y++)
    for (int x = 0; x < sw; x++) {
      uint8_t *p = src->picture.get() + (y * sw + x) * 4;
      p[0] = static_cast<uint8_t>(x + 131 * y);
      for (int i = 1; i < 4; i++) p[i] = static_cast<uint8_t>(random());
    }
  std::vector<uint8_t> before(static_cast<size_t>(dst->size));
  for (uint8_t &b : before) b = static_cast<uint8_t>(random());

  struct block {
    int width, dx, sx;
  };
  const block blocks[] = {{1, 0, 0},   {7, 3, 1},   {8, 1, 0},    {9, 0, 5},    {15, 2, 2},  {16, 0, 0},
                          {17, 5, 3},  {31, 1, 7},  {33, 6, 0},   {64, 0, 1},   {259, 1, 0}, {259, 0, 41},
                          {290, 7, 9}, {300, 0, 0}, {303, 0, -3}, {310, -2, 0}};
  std::vector<bool> paths = {false};
  if (vk_bitmapblitpath_widesupported()) paths.push_back(true);
  for (bool wide : paths) {
    vk_bitmapblitpath_setwide(wide);
    ASSERT_EQ(vk_bitmapblitpath_wide(), wide);
    for (int fa : {255, 200, 193, 128, 1}) {
      const int factor = fa <= 192 ? fa : fa >= 254 ? 255 : fa + 1;
      for (const block &b : blocks) {
        memcpy(dst->picture.get(), before.data(), before.size());
        vk_bitmap_drawbitmapblock(dst, b.dx, 1, b.sx, 0, b.width, sh, src, vk_bitmap_drawflatalpha, fa, 255, 255, 255);
        for (int y = 0; y < dh; y++)
          for (int x = 0; x < dw; x++) {
            const uint16_t old = static_cast<uint16_t>(before[(y * dw + x) * 2] | before[(y * dw + x) * 2 + 1] << 8);
            // The block as clipped to both pictures: destination column x reads source column
            // x - dx + sx.
            const int sx = x - b.dx + b.sx, sy = y - 1;
            const bool inside = y >= 1 && sy < sh && x >= b.dx && x < b.dx + b.width && sx >= 0 && sx < sw &&
                                sx >= b.sx && sx < b.sx + b.width;
            const uint16_t expected = inside ? blended(src->picture.get() + (sy * sw + sx) * 4, old, factor) : old;
            ASSERT_EQ(word(dst, x, y), expected) << (wide ? "256" : "128") << "-bit loop, factor " << fa << ", block "
                                                 << b.width << " at " << b.dx << " from " << b.sx << ", pixel (" << x
                                                 << ", " << y << ")";
          }
      }
    }
  }
  vk_bitmap_free(src);
  vk_bitmap_free(dst);
}

}  // namespace
