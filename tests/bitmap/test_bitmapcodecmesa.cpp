// ETC1 and S3TC decoding against Mesa's decoders: random blocks decoded by the engine and by
// Mesa (under the virtual display), compared pixel by pixel. ETC1 equals Mesa byte for byte; the
// S3TC kinds keep their documented differences (no bit replication of the endpoints, DXT3 alpha
// times 16, DXT1's fourth colour opaque, integer interpolation), checked as exact relations.
#include <cstdlib>
#include <random>

#include "bitmap/test_bitmapcodec.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_testmesa.h"
#include "common/vk_testnomesa.h"

namespace {

// 64 x 63 blocks: 4,032 random blocks in one picture.
enum { kBlocksX = 64, kBlocksY = 63, kWidth = kBlocksX * 4, kHeight = kBlocksY * 4 };

class BitmapCodecMesaTest : public BitmapCodecSuite {
 protected:
  void SetUp() override {
    BitmapCodecSuite::SetUp();
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for the reference decoder";
    ASSERT_TRUE(reference().open()) << reference().error();
  }
  // One context for the process: the GL driver stays loaded to the end (its own allocations
  // then belong to a known library).
  static VkTestMesa &reference() {
    static VkTestMesa *mesa = new VkTestMesa;
    return *mesa;
  }
  VkTestMesa &mesa = reference();
  std::mt19937 random{37};
};

// An ETC1 block as published: a differential block keeps every channel's sum in 0..31.
void etc1block(std::mt19937 &random, uint8_t *b) {
  for (int i = 0; i < 8; i++) b[i] = static_cast<uint8_t>(random());
  if (b[3] & 2) {
    for (int c = 0; c < 3; c++) {
      int base = b[c] >> 3, lo = base < 4 ? -base : -4, hi = base > 28 ? 31 - base : 3;
      int offset = lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
      b[c] = static_cast<uint8_t>((base << 3) | (offset & 7));
    }
  }
}

// The pixels of a kWidth x kHeight ETC1 picture that the engine decodes otherwise than Mesa.
int etc1differing(VkTestMesa &mesa, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> reference = mesa.decode(GL_COMPRESSED_RGB8_ETC2, kWidth, kHeight, data.data(), static_cast<int>(data.size()));
  EXPECT_FALSE(reference.empty()) << "GL refused the ETC2 picture";
  if (reference.empty()) return -1;
  VkTestBitmap b(kWidth, kHeight, 32);
  VkLowBytes low(data);
  vk_bitmap_convertfromvktc(b, low.data(), vk_bitmaptc_etc1);
  int differing = 0;
  for (int i = 0; i < kWidth * kHeight; i++) {
    const uint8_t *e = b.pixels() + 4 * i, *m = &reference[4 * i];
    if (e[0] != m[3] || e[1] != m[0] || e[2] != m[1] || e[3] != m[2]) differing++;
  }
  return differing;
}

TEST_F(BitmapCodecMesaTest, Etc1EqualsMesaByteForByte) {
  std::vector<uint8_t> data(kBlocksX * kBlocksY * 8);
  for (size_t i = 0; i < data.size(); i += 8) etc1block(random, &data[i]);
  EXPECT_EQ(etc1differing(mesa, data), 0);
}

// A picture of the engine's encoder is a valid ETC1 picture: Mesa decodes it as the engine does.
TEST_F(BitmapCodecMesaTest, EngineEncodedEtc1DecodesInMesaAsInTheEngine) {
  VkTestBitmap picture(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      vk_bitmap_setpixel(picture, x, y, 255, (x * 3 + y) & 255, (y * 5) & 255, static_cast<int>(random() % 256));
  std::vector<uint8_t> data(static_cast<size_t>(vk_bitmap_getetcsize(picture, vk_bitmaptc_etc1)));
  ASSERT_EQ(vk_bitmap_converttoetc(picture, data.data(), vk_bitmaptc_etc1), static_cast<int>(data.size()));
  EXPECT_EQ(etc1differing(mesa, data), 0);
}

// The colour endpoints, ordered c0 <= c1 in an eighth of the blocks (three-colour DXT1 blocks).
void s3tccolour(std::mt19937 &random, uint8_t *p, int n) {
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(random());
  int c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
  bool lower = random() % 8 == 0;
  if ((lower && c0 > c1) || (!lower && c0 < c1)) {
    std::swap(p[0], p[2]);
    std::swap(p[1], p[3]);
  }
  (void)n;
}

// Checks each pixel of one kind against Mesa: the index of a pixel decides the relation.
void compares3tc(VkTestMesa &mesa, std::mt19937 &random, int kind) {
  int step = kind == vk_bitmaptc_s3t1 ? 8 : 16;
  std::vector<uint8_t> data(kBlocksX * kBlocksY * step);
  for (size_t i = 0; i < data.size(); i += step) {
    for (int k = 0; k < step - 8; k++) data[i + k] = static_cast<uint8_t>(random());
    s3tccolour(random, &data[i + step - 8], step);
  }
  const GLenum formats[] = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                            GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
  std::vector<uint8_t> reference = mesa.decode(formats[kind], kWidth, kHeight, data.data(), static_cast<int>(data.size()));
  ASSERT_FALSE(reference.empty()) << "GL refused the S3TC picture";
  VkTestBitmap b(kWidth, kHeight, 8);
  VkLowBytes low(data);
  vk_bitmap_convertfromvktc(b, low.data(), kind);
  int bpp = kind == vk_bitmaptc_s3t1 ? 3 : 4;
  ASSERT_EQ(b.b->bitpixel, bpp * 8);
  int failures = 0;
  for (int y = 0; y < kHeight && failures < 10; y++) {
    for (int x = 0; x < kWidth && failures < 10; x++) {
      const uint8_t *block = &data[((y / 4) * kBlocksX + x / 4) * step];
      const uint8_t *colour = block + step - 8;
      int c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
      int index = (colour[4 + (y & 3)] >> (2 * (x & 3))) & 3;
      bool three = kind == vk_bitmaptc_s3t1 && c0 <= c1;
      const uint8_t *m = &reference[4 * (y * kWidth + x)];
      const uint8_t *e = b.pixels() + bpp * (y * kWidth + x);
      int er = e[bpp - 3], eg = e[bpp - 2], eb = e[bpp - 1], ea = bpp == 4 ? e[0] : 255;
      bool ok = true;
      if (three && index == 3) {
        ok = er == 0 && eg == 0 && eb == 0 && m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0;
      } else if (index < 2) {
        ok = er == (m[0] & 0xF8) && eg == (m[1] & 0xFC) && eb == (m[2] & 0xF8);
      } else {
        int dr = m[0] - er, dg = m[1] - eg, db = m[2] - eb;
        ok = dr >= -1 && dr <= 7 && dg >= -1 && dg <= 3 && db >= -1 && db <= 7;
      }
      int i = (y & 3) * 4 + (x & 3);
      if (kind == vk_bitmaptc_s3t1) {
        ok = ok && (three && index == 3 ? true : m[3] == 255);
      } else if (kind == vk_bitmaptc_s3t3) {
        ok = ok && ea == m[3] / 17 * 16;
      } else {
        uint64_t bits = 0;
        for (int k = 0; k < 6; k++) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
        int ai = static_cast<int>((bits >> (3 * i)) & 7);
        bool exact = ai < 2 || (block[0] <= block[1] && ai >= 6);
        int da = m[3] - ea;
        ok = ok && (exact ? da == 0 : da >= -2 && da <= 1);
      }
      if (!ok) {
        failures++;
        ADD_FAILURE() << "kind " << kind << " pixel (" << x << ", " << y << ") index " << index << ": engine " << er
                      << "," << eg << "," << eb << "," << ea << " mesa " << int(m[0]) << "," << int(m[1]) << ","
                      << int(m[2]) << "," << int(m[3]);
      }
    }
  }
}

TEST_F(BitmapCodecMesaTest, Dxt1KeepsItsRelationsToMesa) { compares3tc(mesa, random, vk_bitmaptc_s3t1); }
TEST_F(BitmapCodecMesaTest, Dxt3KeepsItsRelationsToMesa) { compares3tc(mesa, random, vk_bitmaptc_s3t3); }
TEST_F(BitmapCodecMesaTest, Dxt5KeepsItsRelationsToMesa) { compares3tc(mesa, random, vk_bitmaptc_s3t5); }

}  // namespace
