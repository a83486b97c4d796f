// Seeded fuzz of the filters and colour operations: random small pictures of every depth, raw,
// packed or packed and damaged, through random operations; the sanitizers watch every access and
// each bitmap must stay consistent.
#include <random>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "core/vk_mem.h"

namespace {

vk_tbitmap *rawbitmap(std::mt19937 &rng) {
  static const int depths[] = {8, 12, 15, 16, 24, 32};
  vk_tbitmap *b = vk_bitmap_create("fuzz", 1 + rng() % 7, 1 + rng() % 6, depths[rng() % 6]);
  for (int i = 0; i < b->size; i++) b->picture[i] = static_cast<uint8_t>(rng());
  if (b->bitpixel == 8)
    for (int i = 0; i < vk_bitmap_palettesize; i++) b->ptrpalette[i] = static_cast<uint8_t>(rng());
  vk_bitmap_updatepalette(b);
  return b;
}

// A raw picture, or a copy of one of the packed ones (packing is slow), damaged half the time.
vk_tbitmap *randombitmap(std::mt19937 &rng, const std::vector<vk_tbitmap *> &packed) {
  if (rng() % 4 != 0) return rawbitmap(rng);
  vk_tbitmap *b = vk_bitmap_copy(packed[rng() % packed.size()]);
  if (b->size > 0 && rng() % 2 == 0) b->picture[rng() % b->size] ^= static_cast<uint8_t>(1 + rng() % 255);
  return b;
}

class BitmapFilterFuzzTest : public BitmapTest {};

TEST_F(BitmapFilterFuzzTest, RandomPicturesThroughRandomOperations) {
  std::mt19937 rng(38);
  const int rounds = vk_test_fuzzrounds(100000);
  // Damaged pictures print their refusal: the lines are captured while the loop runs.
  ::testing::internal::CaptureStdout();
  std::vector<vk_tbitmap *> packed;
  for (int i = 0; i < 48; i++) {
    packed.push_back(rawbitmap(rng));
    vk_bitmap_crunch(packed.back(), 1 + i % 6);
  }
  for (int round = 0; round < rounds; round++) {
    vk_tbitmap *b = randombitmap(rng, packed);
    vk_tbitmap *other = rng() % 4 ? randombitmap(rng, packed) : nullptr;
    const int crunched = b->crunch;
    switch (rng() % 16) {
      case 0: vk_bitmap_deblockfilter(b, other, static_cast<int>(rng() % 3000) - 10); break;
      case 1: vk_bitmap_adjustgamma(b); break;
      case 2: vk_bitmap_smooth(b); break;
      case 3: vk_bitmap_smoothmore(b); break;
      case 4: vk_bitmap_heighttoembossbumpmap1(b); break;
      case 5: vk_bitmap_heighttoembossbumpmap2(b); break;
      case 6: vk_bitmap_normaltoheightmap(b); break;
      case 7: vk_bitmap_heighttonormalmap(b); break;
      case 8: vk_bitmap_convertto8(b); break;
      case 9: vk_bitmap_limitcolor(b, static_cast<int>(rng() % 300) - 20); break;
      case 10: vk_bitmap_fastconvert8(b); break;
      case 11: vk_bitmap_dither(b, other); break;
      case 12: vk_bitmap_ditherwithalpha(b, other); break;
      case 13: vk_bitmap_converttoyuv(b); break;
      case 14: vk_bitmap_convertfromyuv(b); break;
      default: vk_bitmap_dither(b, b); break;
    }
    ASSERT_GE(vk_mem_getsize(b->picture), b->size) << round;
    if (b->crunch == 0) {
      ASSERT_EQ(b->size, vk_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel)) << round;
      int a, r, g, bl;
      for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++) vk_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
    } else {
      ASSERT_EQ(b->crunch, crunched) << round << ": a picture that cannot be unpacked is left alone";
    }
    vk_bitmap_free(b);
    vk_bitmap_free(other);
  }
  for (vk_tbitmap *b : packed) vk_bitmap_free(b);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
