// The palette-block decoders: known answers of hand-encoded payloads in the three formats, the
// smoothing pass's threshold rule per format, short payloads and a fuzz loop under the sanitizers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blockcodec/blocktestb.h"

namespace {

using blocktest::lcg;
using blocktest::picture;
using blocktestb::packed;
using blocktestb::palettedecoders;
using blocktestb::run;

// Checks the palette-block decoders by comparing whole pictures with expected pixels. Payloads are
// assembled as lists of ints, narrowed to bytes and wrapped by the shared packing helper, then
// decoded over an output picture with a previous picture as the second source. A table drives the
// known answers, each entry pairing a payload with a function that gives the expected colour at a
// position. A separate test calls two decoders directly to check that a refused call moves neither
// the cursor nor a pixel, and a last loop feeds all three formats mangled random payloads.
class BlockPalette : public blocktestb::suite {};

// A palette record of the colours c0..c3 whose eight rows all take the index bytes a and b.
std::vector<int> record(int c0, int c1, int c2, int c3, int a, int b) {
  // Colours go high byte first, so 0x1234 becomes 0x12, 0x34. A c0 of 0 would start the record
  // with 0x00 0x00, which the decoder takes as a two-byte copy record, so c0 must not be 0.
  std::vector<int> r = {c0 >> 8, c0 & 255, c1 >> 8, c1 & 255, c2 >> 8, c2 & 255, c3 >> 8, c3 & 255};
  // Two index bytes make one row of eight pixels at two bits each; with the 8 colour bytes a
  // record is 24 bytes long.
  for (int i = 0; i < 8; i++) r.insert(r.end(), {a, b});
  return r;
}

// Joins records in block order; callers put the threshold byte last as a part of its own, such as
// {255}.
std::vector<int> concat(std::vector<std::vector<int>> parts) {
  std::vector<int> s;
  for (const auto &p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

struct palettecase {
  const char *name;
  int format, w, h;
  std::vector<int> payload;
  int prevflat, outflat;                    // -1: random pictures
  std::function<int(int x, int y)> expect;  // -1: as the output held it, -2: not stated
  int marked = -1;                          // an output pixel (x + w y) set to 0 before the decode
};

// The 4 x 2 and 3 x 3 pictures hold no whole 8 x 8 block, so their payload is the threshold byte
// alone and only the smoothing pass can change a pixel.
const std::vector<palettecase> &cases() {
  static const std::vector<palettecase> c = {
      {"copy record 0x00 0x00", 0, 8, 8, {0, 0, 0}, 0x1234, 0x5678, [](int, int) { return 0x1234; }},
      {"a record starting 0x00 0x01 is a palette", 1, 8, 8, concat({record(0x0001, 0x1111, 0x2222, 0x3333, 0, 0), {0}}),
       0x1234, 0x5678, [](int, int) { return 0x0001; }},
      {"index byte 0xE4 gives c3, c2, c1, c0", 2, 8, 8,
       concat({record(0x1000, 0x2000, 0x3000, 0x4000, 0xE4, 0x1B), {0}}), -1, -1,
       [](int x, int) {
         // The top two bits of an index byte belong to the leftmost pixel: 0xE4 is 11 10 01 00,
         // giving c3 to c0, and 0x1B is 00 01 10 11, giving c0 to c3.
         const int order[8] = {0x4000, 0x3000, 0x2000, 0x1000, 0x1000, 0x2000, 0x3000, 0x4000};
         return order[x];
       }},
      {"12 x 10: one block, margins untouched", 0, 12, 10, concat({record(0xF800, 0, 0, 0, 0, 0), {0}}), -1, -1,
       [](int x, int y) { return x < 8 && y < 8 ? 0xF800 : -1; }},
      {"12 x 10: the smoothing pass reaches the margin", 0, 12, 10, concat({record(0x8410, 0, 0, 0, 0, 0), {255}}),
       0x8410, 0x8410, [](int, int) { return 0x8410; }, 11 + 12 * 9},
      {"flat RGB565 keeps its value", 0, 16, 8,
       concat({record(0x8410, 0, 0, 0, 0, 0), record(0x8410, 0, 0, 0, 0, 0), {255}}), -1, -1,
       [](int, int) { return 0x8410; }},
      {"flat ARGB1555 keeps its value", 1, 16, 8,
       concat({record(0xC210, 0, 0, 0, 0, 0), record(0xC210, 0, 0, 0, 0, 0), {255}}), -1, -1,
       [](int, int) { return 0xC210; }},
      {"flat ARGB4444 keeps its value", 2, 16, 8,
       concat({record(0x9888, 0, 0, 0, 0, 0), record(0x9888, 0, 0, 0, 0, 0), {255}}), -1, -1,
       [](int, int) { return 0x9888; }},
      // A 4 x 2 picture of 0x0001 with a zero at (1, 0): the difference at (0, 0) is 1 (blue 8 of
      // RGB565 and ARGB1555 averages 7) or 2 (ARGB4444: blue 16 averages 14).
      {"RGB565, d = t = 1: replaced",
       0,
       4,
       2,
       {1},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 0 && y == 0 ? 0x0000 : -2; },
       1},
      {"RGB565, threshold 0: no pass",
       0,
       4,
       2,
       {0},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 1 && y == 0 ? 0x0000 : 0x0001; },
       1},
      {"ARGB1555, d = t = 1: kept",
       1,
       4,
       2,
       {1},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 0 && y == 0 ? 0x0001 : -2; },
       1},
      {"ARGB1555, d = 1 below t = 2: replaced",
       1,
       4,
       2,
       {2},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 0 && y == 0 ? 0x0000 : -2; },
       1},
      {"ARGB4444, d = t = 2: kept",
       2,
       4,
       2,
       {2},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 0 && y == 0 ? 0x0001 : -2; },
       1},
      {"ARGB4444, d = 2 below t = 3: replaced",
       2,
       4,
       2,
       {3},
       0x0001,
       0x0001,
       [](int x, int y) { return x == 0 && y == 0 ? 0x0000 : -2; },
       1},
      // Alpha nibble 9 reads 159: among eight 0x9000 neighbours a 0x8000 pixel averages 155 (nibble 9).
      {"ARGB4444 alpha 8 among 9s",
       2,
       3,
       3,
       {255},
       0x9000,
       0x9000,
       [](int x, int y) { return x == 1 && y == 1 ? 0x9000 : -2; },
       4},
      {"short payload: the rest keeps the output, no pass", 0, 16, 8,
       concat({record(0x1234, 0, 0, 0, 0, 0), {0x43, 0x21, 0x00}}), -1, 0x5555,
       [](int x, int) { return x < 8 ? 0x1234 : 0x5555; }},
  };
  return c;
}

TEST_F(BlockPalette, PayloadsGiveTheirPixels) {
  for (const palettecase &k : cases()) {
    SCOPED_TRACE(k.name);
    picture prev = blocktestb::randompicture(k.w, k.h, 5), out = blocktestb::randompicture(k.w, k.h, 6);
    if (k.prevflat >= 0) prev = picture(k.w, k.h, static_cast<uint16_t>(k.prevflat));
    if (k.outflat >= 0) out = picture(k.w, k.h, static_cast<uint16_t>(k.outflat));
    // The 3 x 3 ARGB4444 case needs a centre pixel that differs from its 0x9000 neighbours in
    // alpha only, hence 0x8000 instead of 0.
    if (k.marked >= 0) out.pixels[static_cast<size_t>(k.marked)] = k.format == 2 && k.w == 3 ? 0x8000 : 0;
    // 11 + 12 * 9 is the last pixel of the 12 x 10 picture, outside its single block. One blue
    // step above 0x8410, it returns to 0x8410 only if the pass covers the margin too.
    if (k.marked == 11 + 12 * 9) out.pixels[static_cast<size_t>(k.marked)] = 0x8411;
    // Taken after the flat fills and the mark, because an expectation of -1 compares with the
    // output as the decoder received it.
    picture before = out;
    std::vector<uint8_t> payload(k.payload.begin(), k.payload.end());
    std::vector<uint8_t> bytes = packed(payload);
    // The whole input counts as consumed even for the short payload, so that case differs only in
    // its pixels.
    EXPECT_EQ(run(palettedecoders[k.format], bytes, prev, out), static_cast<long>(bytes.size()));
    blocktestb::expectpixels(out, before, prev, k.expect);
  }
}

TEST_F(BlockPalette, CountZeroAndRefusedLengthsLeaveThePicture) {
  std::vector<uint8_t> bytes = packed({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  picture prev(8, 8, 0x1111), out(8, 8, 0x2222);
  const uint8_t *cursor = bytes.data();
  uint16_t *o = out.pixels.data();
  // The last argument is 0 here and 128 in the call below, the byte size of 8 x 8 pixels of 16
  // bits.
  EXPECT_EQ(
      vk_crunch_decodepaletteblocksrgb565(&cursor, static_cast<int>(bytes.size()), prev.pixels.data(), &o, 8, 8, 0), 0);
  EXPECT_EQ(cursor, bytes.data());
  bytes[3] = 0x7F;  // n far beyond 4 x 8 x 8 + 65,536
  // The first call left the cursor at the start, so this one reads the altered header from the
  // same bytes.
  std::string printed = vk_test_capture([&] {
    EXPECT_EQ(vk_crunch_decodepaletteblocksargb4444(&cursor, static_cast<int>(bytes.size()), prev.pixels.data(), &o, 8,
                                                    8, 128),
              0);
  });
  EXPECT_EQ(printed, "vk_crunch_decodepaletteblocksargb4444() error: unpacked length larger than its buffer!\n");
  EXPECT_EQ(cursor, bytes.data());
  // One comparison covers both calls, since a pixel written by either would still show here.
  EXPECT_EQ(out.pixels, picture(8, 8, 0x2222).pixels);
}

TEST_F(BlockPalette, FuzzStaysInsideItsBuffers) {
  // The three formats draw from one generator in turn, so changing the round count or adding a
  // draw shifts the inputs that follow.
  lcg r(40203);
  int rounds = vk_test_fuzzrounds(100000);
  // Refusals print their console lines: one capture around the whole loop.
  vk_test_capture([&] {
    for (int format = 0; format < 3; format++)
      for (int round = 0; round < rounds; round++) {
        // About one round in 32 has sides up to 100, the others up to 24; sides of 0 and sides
        // that are no multiple of 8 occur in both.
        bool large = r.below(32) == 0;
        int w = large ? r.below(101) : r.below(25), h = large ? r.below(101) : r.below(25);
        std::vector<uint8_t> payload;
        // One record per whole block, sometimes with one to spare: 20 x 17 has 2 * 2 blocks and
        // gets 4 or 5 records.
        for (int b = (w / 8) * (h / 8) + r.below(2); b > 0; b--) {
          if (r.below(3) == 0) {
            payload.insert(payload.end(), {0, 0});
            continue;
          }
          for (int i = 0; i < 24; i++) payload.push_back(static_cast<uint8_t>(r.next()));
        }
        // Half of the thresholds are 0, which skips the smoothing pass, so rounds with and without
        // it both occur.
        payload.push_back(static_cast<uint8_t>(r.below(2) ? r.next() : 0));
        // A failed assertion returns from the lambda only, which still ends the loops of all
        // formats at the first bad round.
        ASSERT_TRUE(blocktestb::fuzzrun(palettedecoders[format], blocktestb::mangled(r, payload), w, h)) << round;
      }
  });
}

}  // namespace
