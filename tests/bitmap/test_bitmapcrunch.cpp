// Crunch states: lossless packing and the uncrunch step, the states whose decoders this build has
// not got, the depth converters against the rules pixel by pixel, and the alpha tests.
#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_mem.h"
#include "file/vk_crunch.h"

namespace {

using CrunchTest = BitmapTest;

// The copy through memcpy avoids an unaligned or aliased read of the byte buffer. The two bytes
// are taken in the host's order, so on a little-endian host the low byte comes first, as every16()
// writes it. The caller keeps i inside the picture.
int pixel16(const vk_tbitmap *b, int i) {
  uint16_t c;
  memcpy(&c, b->picture + i * 2, 2);
  return c;
}

// Every 16-bit value once, as a 256 x 256 picture.
std::vector<uint8_t> every16() {
  // Pixel i holds the value i, so a loop over the pixels can use its index as the source colour.
  // Low bytes go first: pixel 0x1234 is stored as 0x34, 0x12.
  std::vector<uint8_t> raw(65536 * 2);
  for (int c = 0; c < 65536; c++) {
    raw[c * 2] = static_cast<uint8_t>(c);
    raw[c * 2 + 1] = static_cast<uint8_t>(c >> 8);
  }
  return raw;
}

TEST_F(CrunchTest, PackingWithEachMethodAndBack) {
  std::vector<uint8_t> raw = mtrdtool::pattern(64, 64, 16);
  for (int method = 1; method <= 6; method++) {
    vk_tbitmap *b = vk_test_bitmap(64, 64, 16, raw);
    vk_bitmap_crunch(b, method);
    EXPECT_EQ(b->crunch, method);
    EXPECT_GT(b->size, 0);
    // The bound leaves room for a method that makes the data longer: 81920 bytes for a raw picture
    // of 64 * 64 * 2 = 8192.
    EXPECT_LE(b->size, 2 * 8192 + 65536);
    EXPECT_EQ(vk_bitmap_getsize(b), b->size) << "the size held is the packed length";
    std::vector<uint8_t> packed = vk_test_picture(b);
    vk_bitmap_crunch(b, method);
    EXPECT_EQ(vk_test_picture(b), packed) << "a second call with the same method does nothing";
    // Method 6 wraps to 1 and the others step up by one, so the second method differs from the
    // first and stays within 1 to 6.
    int other = method == 6 ? 1 : method + 1;
    vk_bitmap_crunch(b, other);
    EXPECT_EQ(b->crunch, other) << "another method goes through raw pixels";
    vk_bitmap_crunch(b, 0);
    EXPECT_EQ(b->crunch, 0);
    EXPECT_EQ(b->size, 8192);
    // The picture has by now been packed by two methods and unpacked, so equality with the source
    // covers the switch between methods as well as the plain round trip.
    EXPECT_EQ(vk_test_picture(b), raw) << "method " << method;
    vk_bitmap_free(b);
  }
}

TEST_F(CrunchTest, MethodsOutsideZeroToSixAndStatesOutsideTheTableDoNothing) {
  vk_tbitmap *b = vk_test_bitmap(8, 8, 8, mtrdtool::pattern(8, 8, 8));
  std::vector<uint8_t> raw = vk_test_picture(b);
  vk_bitmap_crunch(b, 7);
  vk_bitmap_crunch(b, -1);
  EXPECT_EQ(b->crunch, 0);
  EXPECT_EQ(vk_test_picture(b), raw);
  // Only the state is changed here and the bytes stay raw, which is why setting it back to 0
  // further down is enough to make the bitmap consistent again before it is freed.
  b->crunch = 20;
  EXPECT_EQ(vk_bitmap_uncrunch(b), 0);
  vk_bitmap_convert(b, 16);
  EXPECT_EQ(b->crunch, 20);
  EXPECT_EQ(b->bitpixel, 8) << "a picture that is not raw is not converted";
  b->crunch = 0;
  vk_bitmap_free(b);
}

// A raw picture replaced by other bytes held in a state.
void hold(vk_tbitmap *b, int state, const std::vector<uint8_t> &bytes) {
  // The bitmap gets a heap copy because the vector still belongs to the caller. Its size becomes
  // the length of the held bytes, while width, height and depth go on describing the unpacked
  // picture; the refusal tests depend on that gap.
  vk_bitmapprivate_setpicture(b, static_cast<uint8_t *>(vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE)),
                              static_cast<int>(bytes.size()));
  b->crunch = state;
}

TEST_F(CrunchTest, PackedPicturesThatDoNotMatchTheirSizeAreRefusedAndKept) {
  // A method-3 literal run of 5 bytes, for a picture of 8 bytes: the data ends early.
  vk_tbitmap *b = vk_bitmap_create("short", 2, 2, 16);
  hold(b, 3, {0x04, 1, 2, 3, 4, 5});
  // The return value is checked inside the lambda, so one call gives both the result and the
  // printed line.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_bitmap_uncrunch(b), 0); });
  EXPECT_EQ(out, "vk_bitmap_uncrunch() error: damaged packed picture!\n");
  EXPECT_EQ(b->crunch, 3);
  // Six bytes are the control byte and its five literals: the refused data is still held at its
  // packed length.
  EXPECT_EQ(b->size, 6);
  // A picture no stream of one byte can unpack to.
  vk_tbitmap *c = vk_bitmap_create("big", 256, 256, 32);
  // The dimensions call for 256 * 256 * 4 = 262144 bytes. The line expected here is the one about
  // size, not the one about damage that the short run above gives.
  hold(c, 1, {0x00});
  out = vk_test_capture([&] { vk_bitmap_crunch(c, 0); });
  EXPECT_EQ(out, "vk_bitmap_uncrunch() error: packed picture does not match its size!\n");
  EXPECT_EQ(c->crunch, 1);
  vk_bitmap_free(b);
  vk_bitmap_free(c);
}

// The states whose codecs are not part of this build refuse with a line and keep the picture.
TEST_F(CrunchTest, StatesWithoutTheirDecoderAreRefusedWithALine) {
  struct {
    int state;
    int bitpixel;
    const char *line;
  } cases[] = {
      {8, 16, "vk_bitmap_uncrunch() error: no decoder for crunch state 8!\n"},
      {11, 15, "vk_bitmap_uncrunch() error: no decoder for crunch state 11!\n"},
      {19, 12, "vk_bitmap_uncrunch() error: no decoder for crunch state 19!\n"},
  };
  for (const auto &k : cases) {
    // Where the build reports support for a state, the "no decoder" line is not to be expected, so
    // the case is skipped.
    if (vk_bitmapprivate_hasblocks(k.state)) continue;
    vk_tbitmap *b = vk_bitmap_create("video", 9, 9, k.bitpixel);
    hold(b, k.state, {1, 2, 3, 4});
    std::string out = vk_test_capture([&] { vk_bitmap_crunch(b, 0); });
    EXPECT_EQ(out, k.line);
    EXPECT_EQ(b->crunch, k.state);
    EXPECT_EQ(b->size, 4);
    vk_bitmap_free(b);
  }
  // State 7: the kind and the length are checked before anything is unpacked.
  vk_tbitmap *b = vk_bitmap_create("tc", 16, 8, 16);
  std::vector<uint8_t> held;
  mtrdtool::putint(held, vk_bitmaptc_vktc1);
  // Two blocks need 48 bytes, so a stated length of 47 misses by one.
  mtrdtool::putint(held, 47);  // the kind takes 2 blocks of 24 bytes
  held.push_back(0);
  hold(b, 7, held);
  std::string out = vk_test_capture([&] { vk_bitmap_crunch(b, 0); });
  EXPECT_EQ(out, "vk_bitmap_uncrunch() error: texture-compressed picture does not match its size!\n");
  EXPECT_EQ(b->crunch, 7);
  vk_bitmap_free(b);
}

// The converters give, for every 16-bit pixel, what the rules of the target give.
TEST_F(CrunchTest, DepthConvertersFollowTheRulesForEverySixteenBitPixel) {
  using rule = int (*)(int c, int *out);  // the target pixel's bytes, or its 16-bit value; the count
  // Each rule is a lambda without captures, so it converts to a plain function pointer. Sources of
  // 16 bits have no alpha, hence the constant 255 or 0xF000 in their rules, while 12 to 15 keeps
  // just the top bit of the alpha nibble.
  struct {
    int from;
    int to;
    // For example, 12 to 16 takes 0x9ABC to 0xA598: red A becomes 0xA000, green B 0x0580, blue C
    // 0x0018, and the alpha nibble 9 is dropped.
    rule expected;
  } cases[] = {
      {12, 32, [](int c, int *o) { vk_bitmap_pixelconvert12to32(c, &o[0], &o[1], &o[2], &o[3]); return 4; }},
      {15, 32, [](int c, int *o) { vk_bitmap_pixelconvert15to32(c, &o[0], &o[1], &o[2], &o[3]); return 4; }},
      {16, 32, [](int c, int *o) { o[0] = 255; vk_bitmap_pixelconvert16to24(c, &o[1], &o[2], &o[3]); return 4; }},
      {12, 24, [](int c, int *o) { int a; vk_bitmap_pixelconvert12to32(c, &a, &o[0], &o[1], &o[2]); return 3; }},
      {15, 24, [](int c, int *o) { vk_bitmap_pixelconvert15to24(c, &o[0], &o[1], &o[2]); return 3; }},
      {16, 24, [](int c, int *o) { vk_bitmap_pixelconvert16to24(c, &o[0], &o[1], &o[2]); return 3; }},
      {12, 16, [](int c, int *o) { o[0] = (((c >> 4) & 0xF0) << 8) | ((c & 0xF0) << 3) | ((c << 1) & 0x1E); return 1; }},
      {15, 16, [](int c, int *o) { o[0] = vk_bitmap_pixelconvert15to16(c); return 1; }},
      {12, 15, [](int c, int *o) { o[0] = (c & 0x8000) | (((c >> 4) & 0xF0) << 7) | ((c & 0xF0) << 2) | ((c << 1) & 0x1E); return 1; }},
      {16, 15, [](int c, int *o) { o[0] = vk_bitmap_pixelconvert16to15(c); return 1; }},
      {15, 12, [](int c, int *o) { o[0] = ((c & 0x8000) ? 0xF000 : 0) | (((c >> 7) & 0xF0) << 4) | ((c >> 2) & 0xF0) | ((c >> 1) & 0xF); return 1; }},
      {16, 12, [](int c, int *o) { o[0] = 0xF000 | (((c >> 8) & 0xF0) << 4) | ((c >> 3) & 0xF0) | ((c >> 1) & 0xF); return 1; }},
  };
  for (const auto &k : cases) {
    vk_tbitmap *b = vk_test_bitmap(256, 256, k.from, every16());
    vk_bitmap_crunch(b, 1);  // converters uncrunch first
    vk_bitmap_convert(b, k.to);
    // These checks must be fatal: the loop below indexes the picture by the target's pixel size,
    // and a wrong depth or length could take it past the end.
    ASSERT_EQ(b->bitpixel, k.to);
    ASSERT_EQ(b->crunch, 0);
    ASSERT_EQ(b->size, vk_bitmap_calculatepixelsize(256, 256, k.to));
    int bytes = vk_bitmap_getbytepixel(k.to);
    for (int c = 0; c < 65536; c++) {
      // Targets of two bytes fill one int and the others fill three or four. The remaining ints
      // are uninitialised, so the comparison covers just the n that the rule reports.
      int want[4], got[4];
      int n = k.expected(c, want);
      if (bytes == 2) got[0] = pixel16(b, c);
      else
        for (int j = 0; j < bytes; j++) got[j] = b->picture[c * bytes + j];
      if (memcmp(want, got, sizeof(int) * n) != 0) {
        ADD_FAILURE() << k.from << " to " << k.to << ": pixel " << c << " differs from the rule";
        // One wrong rule would otherwise report up to 65536 pixels. The failure is not fatal, so
        // the bitmap is still freed and the next pair of depths still runs.
        break;
      }
    }
    vk_bitmap_free(b);
  }
}

// The pixel of the target depth the rules give for a colour {alpha, red, green, blue} read from
// a picture of the source depth: a 16-bit value, or the pixel's bytes.
std::vector<int> ruled(int from, int to, int a, int r, int g, int b) {
  // A 24-bit source has no alpha, so the value passed in is ignored for it: it counts as 255 at 32
  // and 12 bits, and 15 bits has a converter of its own.
  switch (to) {
    case 16:
      return {vk_bitmap_color16(r, g, b)};
    case 15:
      return {from == 24 ? vk_bitmap_pixelconvert24to15(r, g, b) : vk_bitmap_pixelconvert32to15(a, r, g, b)};
    case 12:
      return {vk_bitmap_pixelconvert32to12(from == 24 ? 255 : a, r, g, b)};
    case 32:
      return {from == 24 ? 255 : a, r, g, b};
    default:
      return {r, g, b};
  }
}

std::vector<int> held(const vk_tbitmap *b, int i) {
  // The result has the same shape as that of ruled(), so the two compare directly: one value at
  // 12, 15 and 16 bits, three bytes at 24, four at 32.
  int bytes = vk_bitmap_getbytepixel(b->bitpixel);
  if (bytes == 2) return {pixel16(b, i)};
  return std::vector<int>(b->picture + i * bytes, b->picture + (i + 1) * bytes);
}

TEST_F(CrunchTest, DepthConvertersFromByteDepths) {
  // 24 and 32 bits to every other depth, and 8 bits through the palette and its cache.
  std::vector<uint8_t> rgb, argb;
  // The steps 15, 17 and 51 all divide 255, so both ends of each channel are reached: 18 * 16 * 6
  // = 1728 colours.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        // The alpha varies with the colour, wrapping at 256: white gets 765 & 0xFF = 253.
        int a = (r + g + b) & 0xFF;
        rgb.insert(rgb.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
        argb.insert(argb.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
      }
  int n = static_cast<int>(rgb.size() / 3);
  for (int to : {16, 15, 12, 32, 24}) {
    for (int from : {24, 32}) {
      if (from == to) continue;
      vk_tbitmap *b = vk_test_bitmap(n, 1, from, from == 24 ? rgb : argb);
      vk_bitmap_convert(b, to);
      ASSERT_EQ(b->bitpixel, to);
      for (int i = 0; i < n; i++)
        ASSERT_EQ(held(b, i), ruled(from, to, argb[i * 4], rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2])) << from << " to " << to;
      vk_bitmap_free(b);
    }
  }
  std::vector<uint8_t> indices(256);
  // Reversed indices keep a pixel's position apart from its palette entry: pixel 252 shows entry
  // 3, the one given an alpha of 0x90 below.
  for (int i = 0; i < 256; i++) indices[i] = static_cast<uint8_t>(255 - i);
  for (int to : {16, 15, 12, 32, 24}) {
    vk_tbitmap *b = vk_test_bitmap(16, 16, 8, indices);
    vk_bitmap_setpalette(b, 3, 0x90, 1, 2, 3);
    // The palette is copied before the conversion, since afterwards the bitmap is no longer an
    // 8-bit one. Entries are four bytes with alpha first, so they are judged as 32-bit colours.
    std::vector<uint8_t> palette = vk_test_palette(b);
    vk_bitmap_convert(b, to);
    ASSERT_EQ(b->bitpixel, to);
    for (int i = 0; i < 256; i++) {
      const uint8_t *e = &palette[indices[i] * 4];
      ASSERT_EQ(held(b, i), ruled(32, to, e[0], e[1], e[2], e[3])) << "8 to " << to;
    }
    vk_bitmap_free(b);
  }
}

TEST_F(CrunchTest, ConverterEdgeCasesAndUntouchedBitmaps) {
  // In 15 to 16, the five green bits of 0x7FFF become six with a zero at the bottom, 62 instead of
  // 63, which gives 0xFFDF. In 12 to 32, alpha nibble 9 gives 0x9F but 8 gives 0x80.
  struct {
    int from, to, pixel;
    std::vector<int> want;
  } cases[] = {
      {12, 32, 0x9ABC, {0x9F, 0xA0, 0xB0, 0xC0}},
      {12, 32, 0x8ABC, {0x80, 0xA0, 0xB0, 0xC0}},
      {15, 16, 0x7FFF, {0xFF, 0xDF}},
      {16, 12, 0xFFFF, {0xFF, 0xFF}},
      {16, 12, 0x0000, {0xF0, 0x00}},
  };
  for (const auto &k : cases) {
    vk_tbitmap *b = vk_test_bitmap(1, 1, k.from, {static_cast<uint8_t>(k.pixel), static_cast<uint8_t>(k.pixel >> 8)});
    vk_bitmap_convert(b, k.to);
    std::vector<int> got(b->picture.get(), b->picture.get() + b->size);
    if (k.to != 32) std::swap(got[0], got[1]);  // compare 16-bit values high byte first
    EXPECT_EQ(got, k.want) << k.from << " to " << k.to << " of " << k.pixel;
    vk_bitmap_free(b);
  }
  // At the target depth, or asked for a depth no converter makes: not even uncrunched.
  vk_tbitmap *b = vk_test_bitmap(8, 8, 16, mtrdtool::pattern(8, 8, 16));
  // Packing first makes an unwanted uncrunch visible, as the state would drop from 3 to 0.
  vk_bitmap_crunch(b, 3);
  vk_bitmap_convert(b, 16);
  vk_bitmap_convert(b, 20);
  EXPECT_EQ(b->crunch, 3);
  vk_bitmap_free(b);
}

TEST_F(CrunchTest, AlphaInUse) {
  auto alpha32 = [](std::vector<uint8_t> alphas) {
    std::vector<uint8_t> raw;
    for (uint8_t a : alphas) raw.insert(raw.end(), {a, 1, 2, 3});
    return raw;
  };
  // A picture counts as using alpha when its values differ or lie between the ends; all 255 or all
  // 0 gives 0. The fast answer follows the depth, so it is 1 at 12, 15 and 32 bits even for opaque
  // pictures.
  struct {
    int bitpixel;
    std::vector<uint8_t> raw;
    int present, fast;
  } cases[] = {
      {32, alpha32({255, 255, 255}), 0, 1},
      {32, alpha32({255, 0, 255}), 1, 1},
      {32, alpha32({255, 128, 255}), 1, 1},
      {32, alpha32({0, 0, 0}), 0, 1},
      {12, {0xFF, 0xFF, 0xFF, 0x0F}, 1, 1},
      {12, {0xFF, 0xFF, 0xFF, 0x7F}, 1, 1},
      {12, {0xFF, 0xF0, 0xFF, 0xF0}, 0, 1},
      {15, {0x00, 0x80, 0x00, 0x00}, 1, 1},
      {15, {0x00, 0x80, 0x00, 0x80}, 0, 1},
      {16, {0x00, 0x00, 0xFF, 0xFF}, 0, 0},
      {24, {0, 0, 0, 255, 255, 255}, 0, 0},
  };
  for (const auto &k : cases) {
    int n = static_cast<int>(k.raw.size()) / vk_bitmap_getbytepixel(k.bitpixel);
    vk_tbitmap *b = vk_test_bitmap(n, 1, k.bitpixel, k.raw);
    vk_bitmap_crunch(b, 1);
    EXPECT_EQ(vk_bitmap_isalphapresentfast(b), k.fast) << k.bitpixel;
    // This check stands between the two calls so that it speaks for the fast test alone, whatever
    // the full test does to the state.
    EXPECT_EQ(b->crunch, 1) << "the fast test never uncrunches";
    EXPECT_EQ(vk_bitmap_isalphapresent(b), k.present) << k.bitpixel << " bits, case " << &k - cases;
    vk_bitmap_free(b);
  }
  // 8 bits: the palette's alpha bytes, not the picture.
  vk_tbitmap *b = vk_bitmap_create("pal", 2, 2, 8);
  EXPECT_EQ(vk_bitmap_isalphapresent(b), 0) << "the default palette is transparent throughout";
  vk_bitmap_setpalette(b, 200, 255, 0, 0, 0);
  EXPECT_EQ(vk_bitmap_isalphapresent(b), 1);
  EXPECT_EQ(vk_bitmap_isalphapresentfast(b), 1);
  // State 7 answers from the depth alone.
  b->crunch = 7;
  EXPECT_EQ(vk_bitmap_isalphapresent(b), 0);
  b->bitpixel = 32;
  EXPECT_EQ(vk_bitmap_isalphapresentfast(b), 1);
  // Depth and state were changed without touching the data, so both go back to what the buffers
  // really hold before the free.
  b->bitpixel = 8;
  b->crunch = 0;
  vk_bitmap_free(b);
}

}  // namespace
