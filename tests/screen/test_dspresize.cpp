// Box and bilinear resizes against the independent reference of fixtures/resize.txt (made by
// gen_screenfixtures.py with exact fractions) over a table of sizes, and the edge cases worked by
// hand.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmem.h"
#include "core/vk_scratchbuffer.h"

namespace {

// Runs the 16 named zooms over a text table of cases and checks a list of small resizes worked by
// hand. Each table line gives a zoom's name, sizes, a seed and the expected checksum, with the
// full bytes where the line has them. The seed is grown into a source picture, the name picks an
// adapter that hides the operation's own signature, and the output is compared as text. The
// fixture purges the scratch buffers after each test, so the block counts in the edge cases don't
// depend on an earlier test.
class DspResizeTest : public VkEngineTest {
 protected:
  // Checks that no scratch buffer is still locked, then purges before the base teardown, because a
  // two-pass zoom leaves its buffer allocated after it returns.
  void TearDown() override {
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
};

// The reference's pictures: xorshift32 from the seed, one step per pixel, bits 8..23.
std::vector<uint16_t> picture(uint32_t x, int count) {
  std::vector<uint16_t> p(static_cast<size_t>(count));
  for (auto &v : p) {
    // The shifts and their order must match the generator, or every checksum differs. Seed 1
    // becomes 0x2001, stays so, then 0x42021, so the first pixel is 0x0420. A seed of 0 would give
    // only zeros.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<uint16_t>(x >> 8);
  }
  return p;
}

// Maps each RGB565 value to red in bits 19..23, green in 10..15 and blue in 3..7, with the low
// bits of each channel left 0: 0xFFFF becomes 0xF8FCF8.
std::vector<uint32_t> table32() {
  std::vector<uint32_t> t(65536);
  for (uint32_t v = 0; v < 65536; v++) t[v] = ((v >> 11) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3);
  return t;
}

std::string hex(const std::vector<uint8_t> &b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

TEST_F(DspResizeTest, EveryZoomMatchesTheReference) {
  const std::vector<uint32_t> table = table32();
  using zoom = std::function<size_t(const uint16_t *, int, int, int, int, uint8_t *)>;
  // The adapters share one convention: a null target draws nothing and only returns the byte
  // count, so the caller can size its buffer first.
  auto box = [](void (*op)(const void *, int, int, void *, int, int), int out) -> zoom {
    return [=](const uint16_t *s, int sx, int sy, int dx, int dy, uint8_t *d) {
      if (d) op(s, sx, sy, d, dx, dy);
      return static_cast<size_t>(dx) * dy * out;
    };
  };
  auto tabled = [&](void (*op)(const void *, const void *, int, int, void *, int, int), int out, bool t) -> zoom {
    // The returned lambda copies this pointer, not the table, so the table has to outlive the map
    // of zooms.
    const void *screentable = t ? table.data() : nullptr;
    return [=](const uint16_t *s, int sx, int sy, int dx, int dy, uint8_t *d) {
      if (d) op(screentable, s, sx, sy, d, dx, dy);
      return static_cast<size_t>(dx) * dy * out;
    };
  };
  // A single pass changes one side and keeps the other, so the unused target size is ignored. For
  // 4x3 to 2x5 the row pass writes 2 * 3 * 2 = 12 bytes and the column pass 4 * 5 * 2 = 40.
  auto pass = [](void (*op)(const void *, int, int, void *, int), bool rows) -> zoom {
    return [=](const uint16_t *s, int sx, int sy, int dx, int dy, uint8_t *d) {
      if (d) op(s, sx, sy, d, rows ? dx : dy);
      return static_cast<size_t>(rows ? dx * sy : sx * dy) * 2;
    };
  };
  const std::map<std::string, zoom> zooms = {
      {"boxzoom16", box(vk_dsp_boxzoom16, 2)},
      {"boxzoominvert16", box(vk_dsp_boxzoominvert16, 2)},
      {"boxzoom16to15", box(vk_dsp_boxzoom16to15, 2)},
      {"boxzoominvert16to15", box(vk_dsp_boxzoominvert16to15, 2)},
      {"boxzoom16to24", tabled(vk_dsp_boxzoom16to24, 3, false)},
      {"boxzoominvert16to24", tabled(vk_dsp_boxzoominvert16to24, 3, false)},
      {"boxzoom16to32", tabled(vk_dsp_boxzoom16to32, 4, false)},
      {"boxzoominvert16to32", tabled(vk_dsp_boxzoominvert16to32, 4, false)},
      {"boxzoom16to24table", tabled(vk_dsp_boxzoom16to24, 3, true)},
      {"boxzoom16to32table", tabled(vk_dsp_boxzoom16to32, 4, true)},
      {"bilinearzoomx16", pass(vk_dsp_bilinearzoomx16, true)},
      {"bilinearzoomy16", pass(vk_dsp_bilinearzoomy16, false)},
      {"bilinearzoom16", box(vk_dsp_bilinearzoom16, 2)},
      {"bilinearzoomx12", pass(vk_dsp_bilinearzoomx12, true)},
      {"bilinearzoomy12", pass(vk_dsp_bilinearzoomy12, false)},
      {"bilinearzoom12", box(vk_dsp_bilinearzoom12, 2)},
  };
  std::ifstream in(vk_test_sourcedir() + "/screen/fixtures/resize.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, crc, data;
    int sx, sy, dx, dy;
    uint32_t seed;
    // The last word is optional: without it data stays empty and the checksum alone decides.
    words >> name >> sx >> sy >> dx >> dy >> seed >> crc >> data;
    auto z = zooms.find(name);
    ASSERT_NE(z, zooms.end()) << line;
    std::vector<uint16_t> source = picture(seed, sx * sy);
    size_t size = z->second(source.data(), sx, sy, dx, dy, nullptr);
    // One guard byte follows the picture to catch a write just past its end; it is removed before
    // the comparison.
    std::vector<uint8_t> target(size + 1, 0xEE);
    z->second(source.data(), sx, sy, dx, dy, target.data());
    EXPECT_EQ(target.back(), 0xEE) << "written past the picture: " << name;
    target.pop_back();
    char ours[9];
    // Starting at -1 and inverting the result is the usual CRC-32 convention. The zero padding
    // matters because the checksums are compared as text.
    snprintf(ours, sizeof ours, "%08x", ~static_cast<uint32_t>(vk_dsp_getcrc(-1, target.data(), static_cast<int>(size))));
    std::string where = name + " " + std::to_string(sx) + "x" + std::to_string(sy) + " to " + std::to_string(dx) +
                        "x" + std::to_string(dy);
    if (!data.empty()) {
      EXPECT_EQ(hex(target), data) << where;
    }
    EXPECT_EQ(ours, crc) << where;
    cases++;
  }
  // Guards against a shortened table, which would otherwise pass with fewer cases.
  EXPECT_EQ(cases, 12 * 16);
}

TEST_F(DspResizeTest, EdgeCases) {
  // 4x4 to 2x2 takes (0, 0), (2, 0), (0, 2), (2, 2); 2x1 to 5x1 takes columns 0, 0, 0, 1, 1.
  uint16_t square[16], half[4], wide[5];
  for (int i = 0; i < 16; i++) square[i] = static_cast<uint16_t>(i);
  vk_dsp_boxzoom16(square, 4, 4, half, 2, 2);
  EXPECT_EQ(std::vector<uint16_t>(half, half + 4), std::vector<uint16_t>({0, 2, 8, 10}));
  // Column x reads x * 2 / 5 rounded down. Only the first two entries of square serve as the
  // source here.
  vk_dsp_boxzoom16(square, 2, 1, wide, 5, 1);
  EXPECT_EQ(std::vector<uint16_t>(wide, wide + 5), std::vector<uint16_t>({0, 0, 0, 1, 1}));
  uint16_t p = 0x1234, q;
  vk_dsp_boxzoominvert16(&p, 1, 1, &q, 1, 1);
  EXPECT_EQ(q, 0x3412);
  p = 0xFFFF;
  vk_dsp_boxzoominvert16to15(&p, 1, 1, &q, 1, 1);
  EXPECT_EQ(q, 0xFFFF);
  p = 0;
  vk_dsp_boxzoominvert16to15(&p, 1, 1, &q, 1, 1);
  // The 15-bit value of black is 0x8000, its top bit set, and the byte swap makes it 0x0080. White
  // reads the same in either byte order, so this case is the one that shows the swap.
  EXPECT_EQ(q, 0x0080);
  // 4 to 2 averages 0-1 and 2-3: red 248 and 0 give 124, rebuilt as 0x7800.
  uint16_t row[4] = {0xF800, 0x0000, 0x0000, 0x0000}, two[2];
  vk_dsp_bilinearzoomx16(row, 4, 1, two, 2);
  EXPECT_EQ(two[0], 0x7800);
  EXPECT_EQ(two[1], 0x0000);
  // 2 to 4: pixel 0, the midpoint, pixel 1, pixel 1 again.
  uint16_t pair[2] = {0xF800, 0x0000}, four[4];
  vk_dsp_bilinearzoomx16(pair, 2, 1, four, 4);
  EXPECT_EQ(std::vector<uint16_t>(four, four + 4), std::vector<uint16_t>({0xF800, 0x7800, 0x0000, 0x0000}));
  // 2 to 4 rows of a picture 3 wide: row 1 starts at index 3.
  uint16_t rows[6] = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF}, tall[12];
  vk_dsp_bilinearzoomy16(rows, 3, 2, tall, 4);
  for (int x = 0; x < 3; x++) {
    EXPECT_EQ(tall[x], 0);
    // Half of 248, 252 and 248 is 124, 126 and 124, which pack as 15, 31 and 15.
    EXPECT_EQ(tall[3 + x], 0x7BEF);
    EXPECT_EQ(tall[6 + x], 0xFFFF);
    EXPECT_EQ(tall[9 + x], 0xFFFF);
  }
  // A 12-bit alpha nibble of 9 enters as 0x9F (9 and 10 average to 0xA7), one of 8 as 0x80 (8
  // and 9 average to 0x8F).
  uint16_t alphas[2] = {0x9000, 0xA000}, mean;
  vk_dsp_bilinearzoomx12(alphas, 2, 1, &mean, 1);
  // Averaging 0x90 and 0xA0 would give 0x98 and a nibble of 9, so this result depends on the
  // filled low bits.
  EXPECT_EQ(mean, 0xA000);
  alphas[0] = 0x8000;
  alphas[1] = 0x9000;
  vk_dsp_bilinearzoomy12(alphas, 1, 2, &mean, 1);
  // If 8 also entered filled, as 0x8F, the mean would be 0x97 and the nibble 9.
  EXPECT_EQ(mean, 0x8000);
  // Equal sizes copy; one side changed takes one pass and no scratch buffer.
  uint16_t copy[16] = {};
  vk_dsp_bilinearzoom16(square, 4, 4, copy, 4, 4);
  EXPECT_EQ(std::vector<uint16_t>(copy, copy + 16), std::vector<uint16_t>(square, square + 16));
  // The count is taken before the 2x2 call, whose scratch buffer is still counted after it
  // returns.
  const int blocks = vk_lowmem_getnbusedblock();
  vk_dsp_bilinearzoom16(square, 4, 4, copy, 4, 2);
  vk_dsp_bilinearzoom16(square, 4, 4, copy, 2, 4);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks) << "no scratch buffer taken";
  vk_dsp_bilinearzoom16(square, 4, 4, copy, 2, 2);
  EXPECT_GT(vk_lowmem_getnbusedblock(), blocks) << "both passes go through a scratch buffer";
  // Sizes outside 1..32767 do nothing.
  uint16_t untouched[4] = {1, 2, 3, 4};
  // Each row has exactly one side out of range, so every side is tested by itself.
  const int sizes[][4] = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, -1}, {32768, 1, 1, 1}, {1, 1, 1, 32768}};
  for (const auto &s : sizes) {
    vk_dsp_boxzoom16(square, s[0], s[1], untouched, s[2], s[3]);
    vk_dsp_boxzoom16to32(nullptr, square, s[0], s[1], untouched, s[2], s[3]);
    vk_dsp_bilinearzoom16(square, s[0], s[1], untouched, s[2], s[3]);
    // The single passes, where one of their own sizes is out of range.
    if (!vk_dsp_zoomsizesok(s[0], s[1], s[2], 1)) vk_dsp_bilinearzoomx12(square, s[0], s[1], untouched, s[2]);
    if (!vk_dsp_zoomsizesok(s[0], s[1], 1, s[3])) vk_dsp_bilinearzoomy12(square, s[0], s[1], untouched, s[3]);
  }
  EXPECT_EQ(std::vector<uint16_t>(untouched, untouched + 4), std::vector<uint16_t>({1, 2, 3, 4}));
  // The upper limit is inclusive; only the size check runs, with no picture that large.
  EXPECT_EQ(vk_dsp_zoomsizesok(32767, 1, 1, 32767), 1);
}

}  // namespace
