// Seeded decoder fuzz of every texture-compression kind under the sanitizers: pictures of random
// sizes and depths, decoded from data of the kind's size through convertfromvktc, and from
// mutated and truncated data of exactly the given length through the bounded decoder that packed
// pictures go through. Nothing may be read or written outside a buffer.
#include <random>

#include "bitmap/test_bitmapcodec.h"

namespace {

using BitmapCodecFuzzTest = BitmapCodecSuite;

const int depths[] = {8, 12, 15, 16, 24, 32};

// A whole stream of a DCT or wavelet kind whose counts stay in range (what the trusted entry
// point may be given), random coefficients.
std::vector<uint8_t> stream(std::mt19937 &random, vk_tbitmap *b, int kind) {
  std::vector<uint8_t> s;
  if (kind <= vk_bitmaptc_dct2) {
    int blocks = ((b->sizex + 15) >> 4) * ((b->sizey + 15) >> 4) * (kind == vk_bitmaptc_dct1 ? 6 : 10);
    for (int i = 0; i < blocks; i++) {
      int n = static_cast<int>(random() % 65);
      s.push_back(static_cast<uint8_t>(n));
      for (int k = 0; k < n; k++) s.push_back(static_cast<uint8_t>(random()));
    }
  } else {
    int k = vk_bitmap_getwavelettileshift(b->sizex, b->sizey), n = 1 << (k - 1);
    int tiles = ((b->sizex + (1 << k) - 1) >> k) * ((b->sizey + (1 << k) - 1) >> k);
    int blocks = tiles * (kind == vk_bitmaptc_wavelet1 ? 6 : 10);
    for (int i = 0; i < blocks; i++) {
      int c = static_cast<int>(random() % (n * n + 1));
      s.push_back(static_cast<uint8_t>(c));
      if (n >= 16) s.push_back(static_cast<uint8_t>(c >> 8));
      for (int j = 0; j < c; j++) s.push_back(static_cast<uint8_t>(random()));
    }
  }
  return s;
}

TEST_F(BitmapCodecFuzzTest, DecodersStayInsideTheirBuffers) {
  std::mt19937 random(3737);
  int rounds = vk_test_fuzzrounds(100000);
  int decoded = 0;
  std::string out = vk_test_capture([&] {
    for (int round = 0; round < rounds; round++) {
      int kind = round % vk_bitmaptc_nbformat;
      // Small pictures mostly; now and then one wide enough for two-byte wavelet counts.
      bool large = round % 97 == 0;
      int sx = 1 + static_cast<int>(random() % (large ? 80 : 24)), sy = 1 + static_cast<int>(random() % (large ? 80 : 24));
      VkTestBitmap b(sx, sy, depths[random() % 6]);
      std::vector<uint8_t> data;
      if (kind >= vk_bitmaptc_dct1 && kind <= vk_bitmaptc_wavelet2) {
        data = stream(random, b, kind);
      } else {
        data.resize(static_cast<size_t>(vk_bitmap_getvktcsize(b, kind)));
        for (size_t i = 0; i < data.size(); i += 4) {
          uint32_t v = static_cast<uint32_t>(random());
          for (size_t k = i; k < i + 4 && k < data.size(); k++, v >>= 8) data[k] = static_cast<uint8_t>(v);
        }
      }
      if (round % 2 == 0) {
        VkLowBytes whole(data);
        vk_bitmap_convertfromvktc(b, whole.data(), kind);
        ASSERT_EQ(b.b->size, vk_bitmap_calculatepixelsize(sx, sy, b.b->bitpixel));
        continue;
      }
      // Mutations (any byte, counts out of range included), then a truncation or the whole.
      int mutations = 1 + static_cast<int>(random() % 8);
      for (int m = 0; m < mutations && !data.empty(); m++) data[random() % data.size()] = static_cast<uint8_t>(random());
      size_t length = random() % 3 == 0 ? random() % (data.size() + 1) : data.size();
      VkLowBytes cut(data.data(), length);
      decoded += vk_bitmap_decodevktcdata(b, cut.data(), static_cast<int>(length), random() % 50 == 0 ? 14 : kind);
      ASSERT_EQ(b.b->size, vk_bitmap_calculatepixelsize(sx, sy, b.b->bitpixel));
    }
  });
  EXPECT_GT(decoded, rounds / 4);
  EXPECT_NE(out.find("vk_bitmap_convertfromvktc() error:"), std::string::npos);
}

}  // namespace
