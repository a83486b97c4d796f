// Independent checks of the ARGB4444 opcode-block decoder: the copy orientations against numpy,
// quad copies against four quarter copies at their offsets, the packed form and its limits, and a
// fuzz loop under the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/blocktestb.h"
#include "math/vk_math.h"

namespace {

using blocktest::lcg;
using blocktest::picture;
using blocktestb::packed;
using blocktestb::randompicture;

// A 40 x 40 picture has 5 x 5 blocks; the block at (24, 24) is record 18 of its stream.
const int side = 40, target = 18;

// Decodes opcode 0 blocks around one record at the target block; gives the decoded picture.
picture withrecord(const std::vector<uint8_t> &record, const picture &prev, const picture &start) {
  // Records follow the blocks row by row, so record 18 = 3 * 5 + 3 is block column 3, row 3. The
  // 24 opcode 0 records around it have no operands, which makes every other byte of the stream a
  // plain 0.
  std::vector<uint8_t> stream;
  for (int b = 0; b < 25; b++) {
    if (b == target)
      stream.insert(stream.end(), record.begin(), record.end());
    else
      stream.push_back(0);
  }
  stream.push_back(0);
  picture out = start;
  const uint8_t *cursor = stream.data();
  uint16_t *o = out.pixels.data();
  vk_crunch_decodeblocksargb4444(&cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, side, side,
                                 2 * side * side);
  // The cursor ends exactly after the threshold only if the decoder took as many operand bytes as
  // the record holds; one too many or too few shifts all later records.
  EXPECT_EQ(cursor, stream.data() + stream.size());
  return out;
}

// Returns the 64 pixels of the target block row by row, the order in which they are also written
// to the file for the script.
std::vector<uint16_t> targetblock(const picture &p) {
  std::vector<uint16_t> block;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) block.push_back(p.at(24 + c, 24 + r));
  return block;
}

TEST(Block4444Checks, OrientationsEqualNumpyFlipsOfTheStraightCopy) {
  picture prev = randompicture(side, side, 11), start = randompicture(side, side, 12);
  std::string file = vk_test_binarydir() + "/blockorient4444.bin";
  FILE *f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  int records = 0;
  // Plain copies of tables T0..T6 (the separate previous frame), then tinted ones with the neutral
  // tint of pixels whose alpha nibble is 8 or less.
  picture low = prev;
  // The neutral tint raises alpha nibbles 9 to 14 by one. Clearing the top bit leaves alpha at 0
  // to 7, so a tinted copy must equal a plain one and the same script can judge both.
  for (uint16_t &v : low.pixels) v &= 0x7FFF;
  for (int tinted = 0; tinted < 2; tinted++)
    for (int table = 0; table < 7; table++)
      for (int k : {0, 1, 37, 128, 255}) {
        for (int v = 0; v < 8; v++) {
          // Each orientation v spans 14 opcodes, seven tables of the previous frame and then seven
          // of the current one. For v = 7 and table 6 the plain opcode is 0x11 + 98 + 6 = 0x79 and
          // the tinted one 0xE9.
          std::vector<uint8_t> record = {static_cast<uint8_t>((tinted ? 0x81 : 0x11) + 14 * v + table),
                                         static_cast<uint8_t>(k)};
          if (tinted) record.insert(record.end(), {0x88, 0x88});
          std::vector<uint16_t> b = targetblock(withrecord(record, tinted ? low : prev, start));
          fwrite(b.data(), 2, b.size(), f);
        }
        // One record of the file is all eight orientations of one offset, 8 * 64 pixels or 1024
        // bytes. The loops make 2 * 7 * 5 = 70 of them.
        records++;
      }
  // Closing flushes the buffered blocks; the script opens the file by name and must find all of
  // them.
  fclose(f);
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/blockorient.py " + file + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char line[256];
  while (fgets(line, sizeof line, p) != nullptr) output += line;
  EXPECT_EQ(pclose(p), 0) << output;
  // The count in the reply proves that the script saw every record. Its error output is merged in
  // by the command, so a failure there shows up in this comparison too.
  EXPECT_EQ(output, "ok " + std::to_string(records) + "\n");
  std::remove(file.c_str());
}

// Each quadrant is the 4 x 4 square at (x, y): x = (24 + qx + dx) mod (W - 7), y = (24 + qy + dy)
// mod (H - 7) in the previous frame (T0..T6) or mod 24 in the picture itself (T7..T13).
TEST(Block4444Checks, QuadCopiesAreFourQuarterCopiesAtTheirOffsets) {
  picture prev = randompicture(side, side, 21), start = randompicture(side, side, 22);
  lcg r(23);
  for (int table = 0; table < 14; table++)
    for (int round = 0; round < 6; round++) {
      uint8_t k[4];
      for (uint8_t &v : k) v = static_cast<uint8_t>(r.next());
      picture out = withrecord({static_cast<uint8_t>(0xf1 + table), k[0], k[1], k[2], k[3]}, prev, start);
      // The frame as it stood before the block: blocks before it copied from prev.
      picture before = start;
      // Blocks 0 to 17 are the three full rows above and three blocks to the left. Blocks behind
      // the target still hold the start picture when it is decoded, and a copy from the current
      // frame can read them.
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
          if (y < 24 || (y < 32 && x < 24)) before.at(x, y) = prev.at(x, y);
      picture expect = before;
      for (int q = 0; q < 4; q++) {
        // The opcodes run through the vector tables backwards: 0xf1 uses table 13 and 0xfe table
        // 0.
        vk_tcrunchvector v = vk_crunch_vectortable[13 - table][k[q]];
        int qx = 4 * (q & 1), qy = 4 * (q >> 1);
        // The modulus 33 keeps x in 0 to 32, so even a full 8-pixel block read from there would
        // end within the 40 columns.
        int x = vk_math_iabsmodulo(24 + qx + v.dx, side - 7);
        int y = table < 7 ? vk_math_iabsmodulo(24 + qy + v.dy, side - 7) : vk_math_iabsmodulo(24 + qy + v.dy, 24);
        // Tables 7 to 13 read the picture being built, not a snapshot. With y up to 23 a quadrant
        // reaches row 26, so it can read pixels that an earlier quadrant, or its own earlier
        // pixels, just wrote; the order of the loops is part of the answer.
        const picture &from = table < 7 ? prev : expect;
        for (int rr = 0; rr < 4; rr++)
          for (int c = 0; c < 4; c++) expect.at(24 + qx + c, 24 + qy + rr) = from.at(x + c, y + rr);
      }
      ASSERT_EQ(targetblock(out), targetblock(expect)) << "table " << table << " round " << round;
    }
}

// ---- packed form

class Block4444Packed : public blocktestb::suite {};

// The records take 3, 9, 2 and 6 bytes and the threshold one, 21 in all. The refusal cases below
// use that number as the true length.
std::vector<uint8_t> samplestream() {
  // 16 x 16: a flat block, a gradient, a copy and a transform-coded block, then a threshold.
  return {1, 0xF8, 0x00, 9, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0x11, 3, 255, 0, 0x81, 64, 0, 0, 0};
}

TEST_F(Block4444Packed, UnpacksAndDecodesLikeTheStreamItself) {
  std::vector<uint8_t> stream = samplestream(), pack = packed(stream);
  // Both outputs start from the same value, so the final comparison depends only on what the two
  // decoders write.
  picture prev = randompicture(16, 16, 7), direct(16, 16, 0x1234), unpacked(16, 16, 0x1234);
  const uint8_t *cursor = stream.data();
  uint16_t *o = direct.pixels.data();
  vk_crunch_decodeblocksargb4444(&cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, 16, 16, 512);
  const uint8_t *pcursor = pack.data();
  o = unpacked.pixels.data();
  EXPECT_EQ(
      vk_crunch_unpackblocksargb4444(&pcursor, static_cast<int>(pack.size()), prev.pixels.data(), &o, 16, 16, 512),
      512);
  EXPECT_EQ(pcursor, pack.data() + pack.size());
  EXPECT_EQ(o, unpacked.pixels.data() + 256);
  EXPECT_EQ(unpacked.pixels, direct.pixels);
}

TEST_F(Block4444Packed, LyingLengthsAndShortDataAreRefused) {
  std::vector<uint8_t> pack = packed(samplestream());
  struct refusal {
    uint32_t n;
    int available;  // -1: the whole packed form
    const char *line;
  };
  // The first two lengths are too large for a picture of 256 pixels, the second also negative as a
  // signed int. 200 passes that check but the data unpacks to 21 bytes. The last two state the
  // true length and cut the data, to four bytes behind the length and to less than the length
  // field itself.
  const refusal cases[] = {
      {4 * 256 + 65536 + 1, -1, "vk_crunch_unpackblocksargb4444() error: unpacked length larger than its buffer!\n"},
      {0x80000000u, -1, "vk_crunch_unpackblocksargb4444() error: unpacked length larger than its buffer!\n"},
      {200, -1, "vk_crunch_unpackblocksargb4444() error: corrupt packed data!\n"},
      {21, 8, "vk_crunch_unpackblocksargb4444() error: corrupt packed data!\n"},
      {21, 3, "vk_crunch_unpackblocksargb4444() error: packed picture too short!\n"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<uint8_t> bytes = pack;
    for (int i = 0; i < 4; i++) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c.n >> (8 * i));
    int available = c.available < 0 ? static_cast<int>(bytes.size()) : c.available;
    bytes.resize(static_cast<size_t>(available));
    picture prev(16, 16, 0x1111), out(16, 16, 0x2222);
    const uint8_t *cursor = bytes.data();
    uint16_t *o = out.pixels.data();
    std::string printed = vk_test_capture(
        [&] { EXPECT_EQ(vk_crunch_unpackblocksargb4444(&cursor, available, prev.pixels.data(), &o, 16, 16, 512), 0); });
    EXPECT_EQ(printed, c.line);
    // A refused picture returns 0 and leaves both the cursor and the output pixels as they were.
    EXPECT_EQ(cursor, bytes.data());
    EXPECT_EQ(out.pixels, picture(16, 16, 0x2222).pixels);
  }
}

// ---- fuzz: random, mutated and truncated streams and packed forms in exactly sized buffers

int operandbytes(int m) {
  // Operand bytes by opcode: the table serves 0 to 16, then come plain copies with an index,
  // tinted copies with an index and two colour bytes, and quad copies with four indices. Opcode
  // 255 has no fixed length and must not be asked for here.
  static const uint8_t low[17] = {0, 2, 2, 5, 6, 6, 8, 8, 8, 8, 8, 8, 12, 16, 16, 20, 24};
  return m <= 16 ? low[m] : m <= 0x80 ? 1 : m <= 0xf0 ? 3 : 4;
}

std::vector<uint8_t> randomstream(lcg &r, int blocks) {
  std::vector<uint8_t> s;
  for (int b = 0; b < blocks; b++) {
    int m = r.below(256);
    s.push_back(static_cast<uint8_t>(m));
    int n = m == 255 ? 4 + r.below(80) : operandbytes(m);
    // About one byte in eight is forced to 255, to reach the largest counts and indices more often
    // than chance would.
    for (int i = 0; i < n; i++) s.push_back(static_cast<uint8_t>(r.below(8) == 0 ? 255 : r.next()));
  }
  s.push_back(static_cast<uint8_t>(r.below(3) == 0 ? r.next() : 0));
  // Up to three bytes are changed by a nonzero value. A changed opcode shifts where all later
  // records begin.
  for (int i = r.below(4); i > 0 && !s.empty(); i--)
    s[static_cast<size_t>(r.below(static_cast<int>(s.size())))] ^= static_cast<uint8_t>(1 + r.below(255));
  if (r.below(3) == 0) s.resize(static_cast<size_t>(r.below(static_cast<int>(s.size()) + 1)));
  return s;
}

TEST_F(Block4444Packed, FuzzStaysInsideItsBuffers) {
  vk_bitmap_initwavelet(3, 0);
  uint8_t *wavelet = vk_bitmap_getwaveletbuffer();
  lcg r(40404);
  int rounds = vk_test_fuzzrounds(100000);
  // Refusals print their console lines: one capture around the whole loop.
  vk_test_capture([&] {
    for (int round = 0; round < rounds; round++) {
      bool large = r.below(32) == 0;
      int w = large ? r.below(101) : r.below(25), h = large ? r.below(101) : r.below(25);
      // One block more than the picture needs may follow, so that the stream does not always end
      // with the picture.
      std::vector<uint8_t> stream = randomstream(r, (w / 8) * (h / 8) + r.below(2));
      bool pack = r.below(8) == 0;
      if (pack) {
        std::vector<uint8_t> p = packed(stream, r.below(2) == 0 ? vk_crunch_typestore : vk_crunch_typerle);
        if (r.below(4) == 0) {
          uint32_t n = r.next();
          // The packed form always has its four length bytes, even for an empty stream, so these
          // writes stay inside it; the cut comes only afterwards.
          for (int i = 0; i < 4; i++) p[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
        }
        if (r.below(4) == 0) p.resize(static_cast<size_t>(r.below(static_cast<int>(p.size()) + 1)));
        stream = p;
      }
      if (stream.empty()) continue;
      // A cut vector keeps its old capacity. The fresh copy is allocated for the bytes left, which
      // lets the sanitizers notice a read past the end.
      std::vector<uint8_t> data(stream);
      // Empty pictures get one element, because data() of an empty vector may be null.
      std::vector<uint16_t> prev(static_cast<size_t>(w * h) + (w * h == 0 ? 1 : 0), 0x1357);
      std::vector<uint16_t> out(static_cast<size_t>(w * h) + (w * h == 0 ? 1 : 0), 0x2468);
      const uint8_t *base = data.data(), *cursor = base;
      uint16_t *o = out.data();
      int length = static_cast<int>(data.size());
      if (pack)
        vk_crunch_unpackblocksargb4444(&cursor, length, prev.data(), &o, w, h, 2 * w * h);
      else
        vk_crunch_decodeblocksargb4444(&cursor, length, prev.data(), &o, w, h, 2 * w * h);
      // A failed ASSERT leaves only the lambda, so the wavelet reset after the loop still runs.
      ASSERT_GE(cursor, base) << round;
      ASSERT_LE(cursor, base + length) << round;
    }
  });
  EXPECT_EQ(vk_bitmap_getwaveletbuffer(), wavelet);
  vk_bitmap_resetwavelet();
}

}  // namespace
