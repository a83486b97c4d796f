// Scalar pixel-format rules: the edge cases, and every rule equal to its cpu twin on all 16-bit
// values and a grid of component triples (including values outside 0..255 and negative ones).
#include "bitmap/test_bitmap_support.h"

namespace {

// Holds the outputs of one conversion so that a single EXPECT_EQ can compare them together. The
// members are in the order of the output pointers: r, g, b or y, u, v.
struct three {
  int a, b, c;
  bool operator==(const three &o) const { return a == o.a && b == o.b && c == o.c; }
};
// As three, with alpha first, the order in which the 32-bit conversions give their outputs.
struct four {
  int a, b, c, d;
  bool operator==(const four &o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
// The conversion is a template argument, which turns a function with output pointers into an
// expression. Outputs start at -1, so one that is never written shows up in the comparison.
template <void (*op)(int, int *, int *, int *)>
three unpack3(int c) {
  three t{-1, -1, -1};
  op(c, &t.a, &t.b, &t.c);
  return t;
}
template <void (*op)(int, int *, int *, int *, int *)>
four unpack4(int c) {
  four t{-1, -1, -1, -1};
  op(c, &t.a, &t.b, &t.c, &t.d);
  return t;
}
// Serves both directions, RGB to YUV and back, since both take three values and give three.
template <void (*op)(int, int, int, int *, int *, int *)>
three yuv(int x, int y, int z) {
  three t{-1, -1, -1};
  op(x, y, z, &t.a, &t.b, &t.c);
  return t;
}
// In the same namespace as the structs, so that googletest finds them by argument-dependent lookup
// and prints numbers instead of raw bytes.
std::ostream &operator<<(std::ostream &s, const three &t) { return s << t.a << "," << t.b << "," << t.c; }
std::ostream &operator<<(std::ostream &s, const four &t) { return s << t.a << "," << t.b << "," << t.c << "," << t.d; }

TEST(BitmapPixelTest, EdgeCases) {
  // The top bit of a 15-bit pixel is its alpha, set for colours that come without one: black is
  // 0x8000, not 0.
  EXPECT_EQ(vk_bitmap_pixelconvert24to15(0, 0, 0), 0x8000);
  // Blue isn't limited: 300 >> 3 is 37, or 0x25, whose bit 5 falls on green. Green already has
  // that bit set, and or-ing gives 0xFFE0 | 0x25 = 0xFFE5.
  EXPECT_EQ(vk_bitmap_pixelconvert24to16(255, 255, 300), 0xFFE5);
  // Green grows from 5 to 6 bits with a 0 below: 31 becomes 62, so white turns into 0xFFDF and not
  // 0xFFFF.
  EXPECT_EQ(vk_bitmap_pixelconvert15to16(0x7FFF), 0xFFDF);
  EXPECT_EQ(vk_bitmap_pixelconvert15to16(0x8000), 0);
  EXPECT_EQ(vk_bitmap_pixelconvert16to15(0), 0x8000);
  // Alpha 8 of 15 widens to 0x80 but alpha 9 to 0x9F, so the low half is filled differently on the
  // two sides of this step.
  EXPECT_EQ(unpack4<vk_bitmap_pixelconvert12to32>(0x8FFF).a, 0x80);
  EXPECT_EQ(unpack4<vk_bitmap_pixelconvert12to32>(0x9FFF).a, 0x9F);
  EXPECT_EQ(vk_bitmap_pixelconvert24to8(255, 255, 255), 0xFF);
  // 8 bits hold 3 of red, 3 of green and 2 of blue, so white comes back as 0xE0, 0xE0, 0xC0.
  EXPECT_EQ(unpack3<vk_bitmap_pixelconvert8to24>(0xFF), (three{224, 224, 192}));
  EXPECT_EQ((yuv<vk_bitmap_pixelconvertrgbtoyuv>(255, 255, 255)), (three{235, 128, 128}));
  EXPECT_EQ((yuv<vk_bitmap_pixelconvertrgbtoyuv>(0, 0, 0)), (three{16, 128, 128}));
  EXPECT_EQ((yuv<vk_bitmap_pixelconvertrgbtoyuv>(255, 0, 0)), (three{82, 90, 240}));
  EXPECT_EQ((yuv<vk_bitmap_pixelconvertyuvtorgb>(235, 128, 128)), (three{255, 255, 255}));
  EXPECT_EQ((yuv<vk_bitmap_pixelconvertyuvtorgb>(16, 128, 128)), (three{0, 0, 0}));
  EXPECT_EQ(unpack3<vk_bitmap_pixelconvertyuv16to24>(vk_bitmap_pixelconvertyuv24to16(0x12, 0x34, 0x56)),
            (three{0x10, 0x30, 0x50}));
  // Here Y keeps 4 bits and U and V keep 2 each.
  EXPECT_EQ(unpack3<vk_bitmap_pixelconvertyuv8to24>(vk_bitmap_pixelconvertyuv24to8(0xFF, 0xFF, 0xFF)),
            (three{0xF0, 0xC0, 0xC0}));
  EXPECT_EQ(unpack4<vk_bitmap_pixelconvert15to32>(0x8000), (four{255, 0, 0, 0}));
  EXPECT_EQ(vk_bitmap_pixelconvert32to12(0xFF, 0xFF, 0xFF, 0xFF), 0xFFFF);
  // Alpha 0x7F has its top bit clear, so the pixel's alpha bit stays 0 while the colours are full.
  EXPECT_EQ(vk_bitmap_pixelconvert32to15(0x7F, 0xFF, 0xFF, 0xFF), 0x7FFF);
  // No mask on the blue value: a negative one spills as a logical shift of the 32-bit value.
  EXPECT_EQ(vk_bitmap_pixelconvert24to16(0, 0, -8), 0x1FFFFFFF);
  // Out of range on purpose: the two must agree on the spilled bit as well, 300 >> 3 = 0x25.
  EXPECT_EQ(vk_bitmap_color16(0, 0, 300), vk_bitmap_pixelconvert24to16(0, 0, 300));
}

// ASSERT stops at the first difference, as a wrong rule would otherwise fail thousands of times.
TEST(BitmapPixelTest, EveryCpuFormEqualsItsTwin) {
  for (int c = 0; c < 65536; c++) {
    ASSERT_EQ(unpack3<vk_bitmap_pixelconvert16to24cpu>(c), unpack3<vk_bitmap_pixelconvert16to24>(c)) << c;
    ASSERT_EQ(unpack3<vk_bitmap_pixelconvert15to24cpu>(c), unpack3<vk_bitmap_pixelconvert15to24>(c)) << c;
    ASSERT_EQ(unpack4<vk_bitmap_pixelconvert12to32cpu>(c), unpack4<vk_bitmap_pixelconvert12to32>(c)) << c;
    ASSERT_EQ(unpack4<vk_bitmap_pixelconvert15to32cpu>(c), unpack4<vk_bitmap_pixelconvert15to32>(c)) << c;
    ASSERT_EQ(unpack3<vk_bitmap_pixelconvertyuv16to24cpu>(c), unpack3<vk_bitmap_pixelconvertyuv16to24>(c)) << c;
  }
  // Values on both sides of the places where shifts and masks change the result (7 and 8, 63 and
  // 64, 127 and 128, 255 and 256), plus negative and very large ones. The 17 values give 4,913
  // triples, each tried with four alphas.
  const int grid[] = {-300, -1, 0, 1, 7, 8, 63, 64, 127, 128, 200, 248, 255, 256, 300, 1023, 70000};
  for (int x : grid)
    for (int y : grid)
      for (int z : grid) {
        ASSERT_EQ(vk_bitmap_pixelconvert24to16cpu(x, y, z), vk_bitmap_pixelconvert24to16(x, y, z));
        ASSERT_EQ(vk_bitmap_pixelconvert24to15cpu(x, y, z), vk_bitmap_pixelconvert24to15(x, y, z));
        ASSERT_EQ(vk_bitmap_pixelconvertyuv24to16cpu(x, y, z), vk_bitmap_pixelconvertyuv24to16(x, y, z));
        for (int w : {0, 128, 255, 300}) {
          ASSERT_EQ(vk_bitmap_pixelconvert32to12cpu(w, x, y, z), vk_bitmap_pixelconvert32to12(w, x, y, z));
          ASSERT_EQ(vk_bitmap_pixelconvert32to15cpu(w, x, y, z), vk_bitmap_pixelconvert32to15(w, x, y, z));
        }
      }
}

// Packing then unpacking keeps the bits each format holds.
TEST(BitmapPixelTest, RoundTripsKeepTheFormatsBits) {
  // The odd steps run through changing low bits, which steps of 8 would leave at 0. They give 52 x
  // 86 x 37 = 165,464 colours.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 7) {
        // Green 207 (0xCF) comes back as 204 from 6 bits here, and as 200 from the 5 bits of the
        // format below.
        ASSERT_EQ(unpack3<vk_bitmap_pixelconvert16to24>(vk_bitmap_pixelconvert24to16(r, g, b)),
                  (three{r & 0xF8, g & 0xFC, b & 0xF8}));
        ASSERT_EQ(unpack3<vk_bitmap_pixelconvert15to24>(vk_bitmap_pixelconvert24to15(r, g, b)),
                  (three{r & 0xF8, g & 0xF8, b & 0xF8}));
        three y = yuv<vk_bitmap_pixelconvertrgbtoyuv>(r, g, b);
        three back = yuv<vk_bitmap_pixelconvertyuvtorgb>(y.a, y.b, y.c);
        // YUV works with rounded values, so the way back isn't exact. The limit of 9 is for the
        // three differences added up, not for each one.
        ASSERT_LE(std::abs(back.a - r) + std::abs(back.b - g) + std::abs(back.c - b), 9) << r << " " << g << " " << b;
      }
}

}  // namespace
