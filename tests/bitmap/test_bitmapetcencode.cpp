// The ETC1 encoder: its edge cases as one table, and pictures encoded and decoded again by the
// engine's own decoder, every block within an error bound of the original.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/test_bitmapcodec.h"
#include "bitmap/vk_bitmapdraw.h"

namespace {

using BitmapEtcEncodeTest = BitmapCodecSuite;
using Bitmap = VkTestBitmap;

// The callback must set all three entries of c, which starts uninitialised. Alpha is fixed at 255,
// so a case that needs other alpha values sets its pixels itself.
void fill(vk_tbitmap *b, const std::function<void(int x, int y, int *rgb)> &colour) {
  for (int y = 0; y < b->sizey; y++)
    for (int x = 0; x < b->sizex; x++) {
      int c[3];
      colour(x, y, c);
      vk_bitmap_setpixel(b, x, y, 255, c[0], c[1], c[2]);
    }
}

void grey(vk_tbitmap *b, int v) {
  fill(b, [v](int, int, int *c) { c[0] = c[1] = c[2] = v; });
}

// The name serves as the failure trace and run holds the whole case, with its own bitmaps and
// buffers, so cases share no state and can be reordered.
struct edgecase {
  const char *name;
  std::function<void()> run;
};

TEST_F(BitmapEtcEncodeTest, EdgeCases) {
  const edgecase cases[] = {
      {"uniform grey 128: flip set, differential, zero offsets, bases 0x80",
       [] {
         Bitmap b(8, 8, 24);
         grey(b, 128);
         // An 8x8 picture has four blocks of 8 bytes. The 0xEE filler makes a skipped block fail
         // below, as 0xEE is not 0x80 and its low two bits are 2, not 3.
         std::vector<uint8_t> out(32, 0xEE);
         EXPECT_EQ(vk_bitmap_converttoetc(b, out.data(), 12), 32);
         for (int k = 0; k < 4; k++) {
           const uint8_t *block = &out[8 * k];
           // In differential mode the top five bits hold the base and the low three the signed
           // offset to the second half. Grey 128 gives 128 >> 3 = 16, stored as 16 << 3 = 0x80
           // with offset 0.
           EXPECT_EQ(block[0], 0x80);
           EXPECT_EQ(block[1], 0x80);
           EXPECT_EQ(block[2], 0x80);
           EXPECT_EQ(block[3] & 3, 3) << "flip and diff bits";
         }
       }},
      {"uniform grey 255 and 0: both differential (a tie chooses it)",
       [] {
         for (int v : {255, 0}) {
           Bitmap b(4, 4, 32);
           grey(b, v);
           std::vector<uint8_t> out(8);
           EXPECT_EQ(vk_bitmap_converttoetc(b, out.data(), 12), 8);
           // Both 255 and 0 can be held exactly by 4-bit and 5-bit bases alike, so neither mode
           // has a smaller error; bit 1 shows that the differential one was taken.
           EXPECT_EQ(out[3] & 2, 2) << "grey " << v;
           EXPECT_EQ(out[0] & 7, 0);
         }
       }},
      {"kind 13 is twice kind 12 and the encoder returns that size; a 5x5 picture has 2x2 blocks",
       [] {
         // Five pixels round up to two blocks each way: four blocks, 32 bytes at 8 per block and
         // 64 at 16. The buffer is sized for the larger kind.
         Bitmap b(5, 5, 32);
         grey(b, 90);
         std::vector<uint8_t> out(64);
         EXPECT_EQ(vk_bitmap_converttoetc(b, out.data(), 12), 32);
         EXPECT_EQ(vk_bitmap_converttoetc(b, out.data(), 13), 64);
         EXPECT_EQ(vk_bitmap_getetcsize(b, 13), 2 * vk_bitmap_getetcsize(b, 12));
       }},
      {"other modes and a null bitmap write nothing and give 0",
       [] {
         Bitmap b(4, 4, 32);
         std::vector<uint8_t> out(16, 0xEE);
         EXPECT_EQ(vk_bitmap_converttoetc(b, out.data(), 11), 0);
         EXPECT_EQ(vk_bitmap_converttoetc(nullptr, out.data(), 12), 0);
         EXPECT_EQ(vk_bitmap_converttoetc(nullptr, out.data(), 13), 0);
         EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
       }},
      {"a block of two halves splits them: left red, right blue gives flip 0 and exact colours",
       [] {
         Bitmap b(4, 4, 24);
         fill(b, [](int x, int, int *c) {
           c[0] = x < 2 ? 255 : 0;
           c[1] = 0;
           c[2] = x < 2 ? 0 : 255;
         });
         std::vector<uint8_t> out(8);
         vk_bitmap_converttoetc(b, out.data(), 12);
         // Flip 0 divides the block into two 2x4 halves side by side, which matches the colour
         // edge at x = 2. Pixels (0,0) and (3,3) below then sample one half each.
         EXPECT_EQ(out[3] & 1, 0) << "left and right halves";
         Bitmap d(4, 4, 24);
         vk_bitmap_convertfrometc(d, out.data(), 12);
         int a, r, g, bl;
         vk_bitmap_getpixel(d, 0, 0, &a, &r, &g, &bl);
         // ETC1 adds one brightness step to all three channels of a pixel, so a pure colour may
         // come back slightly off; the checks allow 25 levels.
         EXPECT_GE(r, 230);
         EXPECT_LE(bl, 25);
         vk_bitmap_getpixel(d, 3, 3, &a, &r, &g, &bl);
         EXPECT_LE(r, 25);
         EXPECT_GE(bl, 230);
       }},
      {"kind 13 keeps the alpha channel through the grey picture",
       [] {
         Bitmap b(8, 4, 32);
         // The alpha step at x = 4 falls on the block border, so each block has one alpha value,
         // and columns 0 and 7 test one block each.
         for (int y = 0; y < 4; y++)
           for (int x = 0; x < 8; x++) vk_bitmap_setpixel(b, x, y, x < 4 ? 40 : 220, 100, 150, 200);
         std::vector<uint8_t> out(32);
         // A failed ASSERT returns from this lambda only, so the decode is skipped but the table's
         // remaining cases still run.
         ASSERT_EQ(vk_bitmap_converttoetc(b, out.data(), 13), 32);
         Bitmap d(8, 4, 32);
         vk_bitmap_convertfrometc(d, out.data(), 13);
         for (int x : {0, 7}) {
           int a, r, g, bl;
           vk_bitmap_getpixel(d, x, 2, &a, &r, &g, &bl);
           EXPECT_NEAR(a, x < 4 ? 40 : 220, 12);
           EXPECT_NEAR(g, 150, 12);
         }
       }},
  };
  for (const edgecase &c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// The largest root mean square error of a 4 x 4 block (over red, green, blue) between a picture
// and its ETC1 round trip through the engine's decoder.
double worstblock(vk_tbitmap *picture) {
  std::vector<uint8_t> data(static_cast<size_t>(vk_bitmap_getetcsize(picture, 12)));
  // EXPECT is needed here because ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(vk_bitmap_converttoetc(picture, data.data(), 12), static_cast<int>(data.size()));
  Bitmap decoded(picture->sizex, picture->sizey, 24);
  vk_bitmap_convertfrometc(decoded, data.data(), 12);
  double worst = 0;
  for (int v = 0; v < (picture->sizey + 3) / 4; v++)
    for (int u = 0; u < (picture->sizex + 3) / 4; u++) {
      double sum = 0;
      int n = 0;
      // Blocks at the right and bottom edges are clipped to the picture, and n counts the pixels
      // really compared. At 30 x 22 the corner block covers x 28 to 29 and y 20 to 21, so n is 4.
      for (int y = 4 * v; y < 4 * v + 4 && y < picture->sizey; y++)
        for (int x = 4 * u; x < 4 * u + 4 && x < picture->sizex; x++, n++) {
          int o[4], d[4];
          vk_bitmap_getpixel(picture, x, y, &o[0], &o[1], &o[2], &o[3]);
          vk_bitmap_getpixel(decoded, x, y, &d[0], &d[1], &d[2], &d[3]);
          // Index 0 is alpha and is left out.
          for (int c = 1; c < 4; c++) sum += (o[c] - d[c]) * (o[c] - d[c]);
        }
      // Each pixel gives three samples, hence 3n. If every channel were off by 8, the result would
      // be 8.
      worst = std::max(worst, std::sqrt(sum / (3.0 * n)));
    }
  return worst;
}

// Fixture pictures: smooth gradients, a soft photo-like field, hard edges and a 16-bit picture of
// a size that is not a multiple of 4.
TEST_F(BitmapEtcEncodeTest, RoundTripKeepsEveryBlockWithinItsBound) {
  struct picture {
    const char *name;
    int sx, sy, depth;
    std::function<void(int, int, int *)> colour;
    double bound;
  };
  const picture pictures[] = {
      {"gradient", 64, 64, 24,
       [](int x, int y, int *c) {
         c[0] = x * 4;
         c[1] = y * 4;
         c[2] = 255 - (x + y) * 2;
       },
       8},
      {"soft field", 48, 40, 32,
       [](int x, int y, int *c) {
         c[0] = static_cast<int>(128 + 100 * std::sin(x * 0.21) * std::cos(y * 0.13));
         c[1] = static_cast<int>(128 + 90 * std::sin((x + y) * 0.17));
         c[2] = static_cast<int>(128 + 110 * std::cos(x * 0.09 - y * 0.23));
       },
       20},
      {"hard edges", 32, 32, 24,
       [](int x, int y, int *c) {
         // Cells of 3 by 5 pixels do not line up with the 4x4 blocks. In the first block columns 0
         // to 2 have one colour and column 3 the other, so neither way of halving separates them,
         // and the bound is much looser.
         bool on = ((x / 3) + (y / 5)) & 1;
         c[0] = on ? 230 : 20;
         c[1] = on ? 200 : 60;
         c[2] = on ? 40 : 180;
       },
       80},
      {"16 bits, 30 x 22", 30, 22, 16,
       [](int x, int y, int *c) {
         c[0] = (x * 8) & 255;
         c[1] = 255 - y * 10;
         c[2] = 128;
       },
       12},
  };
  for (const picture &p : pictures) {
    Bitmap b(p.sx, p.sy, p.depth);
    fill(b, p.colour);
    // The comparison reads the original back from the bitmap, so colour precision lost when
    // storing at 16 bits does not count as encoder error.
    double worst = worstblock(b);
    EXPECT_LE(worst, p.bound) << p.name;
  }
}

}  // namespace
