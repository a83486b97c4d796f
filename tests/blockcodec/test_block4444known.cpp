// Known answers of the ARGB4444 opcode-block decoder: one table of hand-encoded streams with their
// picture size, starting pictures, the pixels they must give and how far they move the cursor.
// Every opcode 0x00..0xff appears in the table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "blockcodec/blocktestb.h"

namespace {

using blocktest::picture;

// The starting pictures, unless a case asks for flat ones: the previous frame holds (y << 8) | x,
// the output 0x8000 | (y << 8) | x.
uint16_t patp(int x, int y) { return static_cast<uint16_t>((y << 8) | x); }
// With fewer than 128 rows the top bit is set here and clear in patp, so a pixel left alone can be
// told from one copied from the same place: (3, 2) is 0x8203 here and 0x0203 there.
uint16_t pato(int x, int y) { return static_cast<uint16_t>(0x8000 | (y << 8) | x); }

// The expected pixel at (x, y): -1 for "as the output held it", -2 for "not stated".
typedef std::function<int(int x, int y)> expectation;

// One row of the table: a stream, the pictures it starts from and what it must give. Besides flat
// values of 0 and up and -1, prevflat may be allnibbles and outflat may be -4, which means 0x8888
// with one differing pixel in the margin. These markers are separate from the negative results of
// expect. opcodes holds pairs of first and last, both included.
struct knowncase {
  const char *name;
  int w, h;
  std::vector<int> stream;  // a guard byte follows it in memory and must stay unread
  int prevflat, outflat;    // -1: the patterns above
  int advance;
  expectation expect;
  std::vector<int> opcodes = {};  // first and last opcode covered; the first byte when empty
};

// The value is captured by copy because the returned function outlives this call. As a uint16_t it
// becomes an int of 0 or more and cannot be taken for one of the negative markers.
expectation flat(uint16_t v) {
  return [v](int, int) { return v; };
}
// The first block from a table of 8 x 8 values, the rest as held.
expectation block(std::function<int(int c, int r)> f) {
  return [f](int x, int y) { return x < 8 && y < 8 ? f(x, y) : -1; };
}
// v needs eight entries, one per pixel row; columns() asks the same for the pixel columns.
expectation rows(std::vector<int> v) {
  return block([v](int, int r) { return v[r]; });
}
expectation columns(std::vector<int> v) {
  return block([v](int c, int) { return v[c]; });
}
// Cells of cw x ch pixels of the palette {0x0000, 0x0555, 0x0AAA, 0x0FFF} with the given indices.
expectation cells(int cw, int ch, std::vector<int> index) {
  // Cells are numbered row by row with 8 / cw in a row. For 4 x 2 cells, pixel (5, 3) lies in cell
  // 1 * 2 + 1 = 3 and takes the fourth index. The 8-cell layouts use only the first half of i0123.
  return block([=](int c, int r) {
    static const int pal[4] = {0x0000, 0x0555, 0x0AAA, 0x0FFF};
    return pal[index[(r / ch) * (8 / cw) + c / cw]];
  });
}

// One block per opcode of a range, each with the same operands, then the threshold 0.
std::vector<int> each(int first, int last, std::vector<int> operands) {
  // The stream takes (last - first + 1) * (1 + operands) + 1 bytes, which is where the advances of
  // the copy cases come from: seven opcodes with one operand give 15, with three 29 and with four
  // 36.
  std::vector<int> s;
  for (int m = first; m <= last; m++) {
    s.push_back(m);
    s.insert(s.end(), operands.begin(), operands.end());
  }
  s.push_back(0);
  return s;
}

// The rows of the half-step examples: indices 0, 1, 2, 3 and 3, 2, 1, 0 of the palette above.
const std::vector<int> up = {0x0000, 0x0000, 0x0222, 0x0555, 0x0777, 0x0AAA, 0x0CCC, 0x0FFF};
// The first value stands twice, then each even column holds the truncated mean of its neighbours,
// nibble by nibble: F and A give C, A and 5 give 7, 5 and 0 give 2.
const std::vector<int> down = {0x0FFF, 0x0FFF, 0x0CCC, 0x0AAA, 0x0777, 0x0555, 0x0222, 0x0000};
// Full rows have an index for each pixel: 1B E4 reads 0 1 2 3 3 2 1 0, and fulldown is E4 1B.
const std::vector<int> fullup = {0x0000, 0x0555, 0x0AAA, 0x0FFF, 0x0FFF, 0x0AAA, 0x0555, 0x0000};
const std::vector<int> fulldown = {0x0FFF, 0x0AAA, 0x0555, 0x0000, 0x0000, 0x0555, 0x0AAA, 0x0FFF};
// Indices are two bits each, highest bits first: 0x1B is 00 01 10 11, thus 0, 1, 2, 3.
const std::vector<int> i0123 = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3};  // index bytes 1B E4 00 FF

// Every nibble in every component: pixel n * 0x1111 with n = (x + 8 y) & 15.
const int allnibbles = -3;
// Rows 0 and 1 hold the nibbles 0 to 15 between them, and the pattern repeats every two rows, so
// one block shows each nibble four times.
int nibbleof(int x, int y) { return (x + 8 * y) & 15; }
// The tint of nibble n by the colour word 0xkkkk, per the worked examples.
int tinted(int k, int n, bool alpha) {
  // Alpha differs from the colours in two of the four words. Under 0x8 an alpha of 9 to 14 gains
  // one while a colour keeps its value; under 0x1 an alpha of 15 gives 2 where a colour gives 1.
  // For 0xf the nibbles 1 to 7 become 1, 3, 5 up to 13.
  if (k == 0x8) return alpha && n >= 9 && n <= 14 ? n + 1 : n;
  if (k == 0xf) return n == 0 ? 0 : n >= 8 ? 15 : 2 * n - 1;
  if (k == 0x0) return 0;
  return alpha ? (n == 15 ? 2 : n >= 8) : (n >= 8);  // 0x1111
}
expectation tintall(int k) {
  return block([k](int c, int r) {
    int n = nibbleof(c, r);
    // The factor 0x111 puts the colour nibble into red, green and blue. Pixel (2, 1) has nibble
    // 10, so tint 0x8888 expects alpha 11 over colour 10, 0xBAAA.
    return tinted(k, n, true) << 12 | tinted(k, n, false) * 0x111;
  });
}

// Column 0 of 0x09 with BL red 15: the red nibbles the corner weights give.
int gradient09(int c, int r) {
  // The weights skip 4, so the first and last pixel get the pure corner values 0 / 8 and 8 / 8.
  static const int w[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  // Red 15 counts as 240 here, and the mix is cut back to its high nibble before it is used again.
  // Row 3: (3 * 240 + 7) >> 3 = 90 = 0x5A, cut to 0x50, so red is 5.
  int left = (w[r] * 240 + 7) >> 3 & 0xF0;  // mix of TL (0) and BL (240)
  // The right corners are 0, so only the left share remains. At c = 4, r = 7 it is (3 * 240 + 7)
  // >> 3 = 90, whose high nibble gives 0x0500.
  return (((8 - w[c]) * left + 7) >> 3 >> 4) << 8;
}

const std::vector<knowncase> &cases() {
  // The table is built once, on the first call, and both tests that walk it share it by reference.
  static const std::vector<knowncase> c = [] {
    std::vector<knowncase> t = {
        // ---- frame
        {"12 x 10: one block, margins untouched",
         12,
         10,
         {1, 0x12, 0x34, 0},
         -1,
         -1,
         4,
         [](int x, int y) -> int { return x < 8 && y < 8 ? 0x1234 : -1; }},
        {"12 x 10: the smoothing pass reaches the margin", 12, 10, {0, 255}, 0x8888, -4, 2, flat(0x8888)},
        {"12 x 10: threshold 0 keeps the margin",
         12,
         10,
         {0, 0},
         0x8888,
         -4,
         2,
         [](int x, int y) -> int { return x == 11 && y == 9 ? 0x8889 : 0x8888; }},
        {"W below 8: only the threshold is read", 7, 9, {0}, -1, -1, 1, [](int, int) -> int { return -1; }},
        // ---- copies, fills, palettes
        {"0x00 copies the previous frame", 8, 8, {0, 0}, -1, -1, 2, [](int x, int y) -> int { return patp(x, y); }},
        {"0x01 flat", 8, 8, {1, 0xAB, 0xCD, 0}, -1, -1, 4, flat(0xABCD)},
        {"0x03 palette of 0x0000 and 0x9000, index 0x1B",
         8,
         8,
         {3, 0x00, 0x00, 0x90, 0x00, 0x1B, 0},
         -1,
         -1,
         7,
         [](int x, int y) -> int { return y < 4 ? (x < 4 ? 0x0000 : 0x3000) : (x < 4 ? 0x6000 : 0x9000); }},
        {"0x04 cells 4 x 2", 8, 8, {4, 0, 0, 0x0F, 0xFF, 0x1B, 0xE4, 0}, -1, -1, 8, cells(4, 2, i0123)},
        {"0x05 cells 2 x 4", 8, 8, {5, 0, 0, 0x0F, 0xFF, 0x1B, 0xE4, 0}, -1, -1, 8, cells(2, 4, i0123)},
        {"0x07 cells 4 x 1", 8, 8, {7, 0, 0, 0x0F, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0}, -1, -1, 10, cells(4, 1, i0123)},
        {"0x08 cells 1 x 4", 8, 8, {8, 0, 0, 0x0F, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0}, -1, -1, 10, cells(1, 4, i0123)},
        {"0x0f one index per pixel",
         8,
         8,
         {15,   0,    0,    0x0F, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0x1B, 0xE4,
          0x00, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0},
         -1,
         -1,
         22,
         block([](int c, int r) {
           // A row takes eight indices, so the four index bytes cover two rows and the mask 15
           // repeats them down the block. The two colours in the stream are the palette ends;
           // 0x0555 and 0x0AAA lie at its thirds.
           return std::vector<int>{0, 0x555, 0xAAA, 0xFFF}[i0123[(r * 8 + c) & 15]];
         })},
        {"0x10 four colours per pixel",
         8,
         8,
         {16,   0,    0,    0x05, 0x55, 0x0A, 0xAA, 0x0F, 0xFF, 0x1B, 0xE4, 0x00, 0xFF,
          0x1B, 0xE4, 0x00, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0x1B, 0xE4, 0x00, 0xFF, 0},
         -1,
         -1,
         26,
         block([](int c, int r) {
           // The same picture as for 0x0f, but here the stream spells out all four colours.
           return std::vector<int>{0, 0x555, 0xAAA, 0xFFF}[i0123[(r * 8 + c) & 15]];
         })},
        {"0x0c row byte 0x81",
         8,
         8,
         {12, 0x12, 0x34, 0xAB, 0xCD, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0},
         -1,
         -1,
         14,
         block([](int c, int) { return c == 0 || c == 7 ? 0xABCD : 0x1234; })},
        // ---- half steps and means
        {"0x06 half-step rows of two colours",
         8,
         8,
         {6, 0, 0, 0x0F, 0xFF, 0x1B, 0xE4, 0x1B, 0xE4, 0},
         -1,
         -1,
         10,
         block([](int c, int r) { return r == 0 || r == 1 || r == 5 ? up[c]
                                         : r == 3 || r == 7         ? down[c]
                                                                    : 0x0777; })},
        {"0x0d half-step rows of four colours",
         8,
         8,
         {13, 0, 0, 0x05, 0x55, 0x0A, 0xAA, 0x0F, 0xFF, 0x1B, 0xE4, 0x1B, 0xE4, 0x1B, 0xE4, 0x1B, 0xE4, 0},
         -1,
         -1,
         18,
         block([](int c, int r) { return r & 1 ? down[c] : up[c]; })},
        {"0x0e full rows of four colours",
         8,
         8,
         {14, 0, 0, 0x05, 0x55, 0x0A, 0xAA, 0x0F, 0xFF, 0x1B, 0xE4, 0xE4, 0x1B, 0x1B, 0xE4, 0xE4, 0x1B, 0},
         -1,
         -1,
         18,
         block([](int c, int r) {
           // The stream codes rows 1, 3, 5 and 7, and row 0 repeats row 1. Rows 2, 4 and 6 are
           // means of the rows around them; the two index rows add up to 15 in each nibble, and
           // half of that truncates to 7 everywhere.
           return r == 0 || r == 1 || r == 5 ? fullup[c] : r == 3 || r == 7 ? fulldown[c] : 0x0777;
         })},
        // ---- gradients
        {"0x09 red column 0, 1, 3, 5, 9, 11, 13, 15",
         8,
         8,
         {9, 0, 0, 0, 0, 0x0F, 0x00, 0, 0, 0},
         -1,
         -1,
         10,
         block(gradient09)},
        {"0x09 four equal corners",
         8,
         8,
         {9, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0},
         -1,
         -1,
         10,
         flat(0x1234)},
        {"0x0a rows",
         8,
         8,
         {10, 0, 0, 0x0A, 0xAA, 0x0F, 0xFF, 0, 0, 0},
         -1,
         -1,
         10,
         rows({0x0000, 0x0555, 0x0AAA, 0x0BBB, 0x0DDD, 0x0FFF, 0x0777, 0x0000})},
        {"0x0b columns",
         8,
         8,
         {11, 0, 0, 0x0A, 0xAA, 0x0F, 0xFF, 0, 0, 0},
         -1,
         -1,
         10,
         columns({0x0000, 0x0555, 0x0AAA, 0x0BBB, 0x0DDD, 0x0FFF, 0x0777, 0x0000})},
        {"0x02 in the first block: the row above reads 0",
         8,
         8,
         {2, 0x0F, 0xFF, 0},
         -1,
         -1,
         4,
         block([](int c, int r) -> int {
           // The first block lies in both block row 0 and block column 0, and the column case
           // wins: the top right corner is 0 from the row above, and the bottom left is the mean
           // of 0 and the coded 0x0FFF, 0x0777. In block row 0 further right it is the top right
           // corner that gets the mean.
           if (r == 0) return c == 0 || c == 7 ? 0 : -2;
           if (r == 7) return c == 0 ? 0x0777 : c == 7 ? 0x0FFF : -2;
           return -2;
         })},
        {"0x02 in block row 0",
         16,
         8,
         {1, 0x0F, 0xFF, 2, 0, 0, 0},
         -1,
         -1,
         7,
         [](int x, int y) -> int {
           if (x < 8) return 0x0FFF;
           if (y == 0) return x == 8 ? 0x0FFF : x == 15 ? 0x0777 : -2;
           // Down the right edge from 0x0777 to 0: row 3 weighs them 5 to 3, (5 * 0x70 + 7) >> 3 =
           // 70 = 0x46, which leaves the nibble 4.
           if (x == 15 && y == 3) return 0x0444;
           if (y == 7) return x == 8 ? 0x0FFF : x == 15 ? 0x0000 : -2;
           return -2;
         },
         {2, 2}},
        {"0x02 in block column 0",
         8,
         16,
         {1, 0x0F, 0xFF, 2, 0, 0, 0},
         -1,
         -1,
         7,
         [](int x, int y) -> int {
           if (y < 8) return 0x0FFF;
           if (y == 8) return x == 0 || x == 7 ? 0x0FFF : -2;
           // Here the bottom left corner has no left neighbour and is the mean of 0x0FFF above and
           // the coded 0.
           if (y == 15) return x == 0 ? 0x0777 : x == 7 ? 0x0000 : -2;
           return -2;
         },
         {2, 2}},
        {"0x02 inside the picture",
         16,
         16,
         {1, 0x0F, 0xFF, 1, 0, 0, 1, 0x0A, 0xAA, 2, 0x05, 0x55, 0},
         -1,
         -1,
         13,
         [](int x, int y) -> int {
           // The three earlier blocks have different colours, so each corner names its source: top
           // left from the diagonal block, top right from the one above, bottom left from the one
           // to the left, and bottom right from the record.
           if (x < 8 || y < 8) return -2;
           if (y == 8) return x == 8 ? 0x0FFF : x == 15 ? 0x0000 : -2;
           if (y == 15) return x == 8 ? 0x0AAA : x == 15 ? 0x0555 : -2;
           return -2;
         },
         {2, 2}},
        // ---- worked cases of the vector copies
        {"0x18 in block column 0 reads W - 15",
         24,
         16,
         {0, 0, 0, 0x18, 0, 0, 0, 0},
         -1,
         -1,
         8,
         [](int x, int y) -> int { return x < 8 && y >= 8 ? patp(9 + x, y - 8) : patp(x, y); },
         {0x18, 0x18}},
        {"0x18 with dy = 0 from block row 1 reads row 0",
         32,
         16,
         {0, 0, 0, 0, 0, 0x18, 0, 0, 0, 0},
         -1,
         -1,
         10,
         [](int x, int y) -> int { return x >= 8 && x < 16 && y >= 8 ? patp(x - 8, y - 8) : patp(x, y); },
         {0x18, 0x18}},
        {"0x18 overlapping its own block reads what it wrote",
         16,
         8,
         {0, 0x18, 2, 0},
         -1,
         -1,
         4,
         [](int x, int y) -> int { return patp(x < 8 ? x : 7, y); },
         {0x18, 0x18}},
        {"0x11 index 0 copies like 0x00",
         8,
         8,
         {0x11, 0, 0},
         -1,
         -1,
         3,
         [](int x, int y) -> int { return patp(x, y); }},
        // ---- tints of every nibble (0x81, table T0, index 0: the co-located block)
        {"tint 0x8888", 8, 8, {0x81, 0, 0x88, 0x88, 0}, allnibbles, -1, 5, tintall(0x8)},
        {"tint 0xffff", 8, 8, {0x81, 0, 0xFF, 0xFF, 0}, allnibbles, -1, 5, tintall(0xf)},
        {"tint 0x0000", 8, 8, {0x81, 0, 0x00, 0x00, 0}, allnibbles, -1, 5, tintall(0x0)},
        {"tint 0x1111", 8, 8, {0x81, 0, 0x11, 0x11, 0}, allnibbles, -1, 5, tintall(0x1)},
        // ---- transform-coded blocks
        {"0xff 00 00 00 00", 8, 8, {255, 0, 0, 0, 0, 0}, -1, -1, 6, flat(0x8888)},
        {"0xff 80 80 00 00", 8, 8, {255, 0x80, 0x80, 0, 0, 0}, -1, -1, 6, flat(0x0000)},
        {"0xff DC 64: alpha 128, luma 128", 8, 8, {255, 0x81, 64, 0x81, 64, 0, 0, 0}, -1, -1, 8, flat(0x8888)},
        {"0xff white", 8, 8, {255, 1, 255, 1, 235, 0, 0, 0}, -1, -1, 8, flat(0xFFFF)},
        {"0xff black", 8, 8, {255, 1, 255, 1, 16, 0, 0, 0}, -1, -1, 8, flat(0xF000)},
        // ---- smoothing
        {"flat 0x8888, t = 1",
         16,
         16,
         {1, 0x88, 0x88, 1, 0x88, 0x88, 1, 0x88, 0x88, 1, 0x88, 0x88, 1},
         -1,
         -1,
         13,
         flat(0x8888)},
        {"flat 0xF888, t = 1", 16, 8, {1, 0xF8, 0x88, 1, 0xF8, 0x88, 1}, -1, -1, 7, flat(0xF888)},
        {"flat 0xF888, t = 2", 16, 8, {1, 0xF8, 0x88, 1, 0xF8, 0x88, 2}, -1, -1, 7, flat(0xF888)},
    };
    // Oversized plane counts are read past: 72 DCT coefficients (64 kept) and 20 chroma bytes (16 kept);
    // a wavelet header of 100 (64 kept).
    std::vector<int> big = {255, 128 + 72};
    big.insert(big.end(), 72, 0);
    big.insert(big.end(), {0, 20});
    big.insert(big.end(), 20, 128);
    big.insert(big.end(), {0, 0});
    // The alpha plane of zero coefficients gives nibble 0. The advance counts every stated byte, 2
    // + 72 + 2 + 20 + 2 = 98, also those beyond what a plane keeps; stopping at 64 would read the
    // rest as the next plane.
    t.push_back({"0xff counts beyond the planes", 8, 8, big, -1, -1, 98, flat(0x0888)});
    std::vector<int> wide = {255, 100, 255};
    wide.insert(wide.end(), 99, 128);
    wide.insert(wide.end(), {0, 0, 0, 0});
    // Again all stated bytes count: 3 + 99 + 4 = 106.
    t.push_back({"0xff wavelet header 100", 8, 8, wide, -1, -1, 106, flat(0xF888)});
    // Every vector copy: from flat pictures, one block per opcode; from the current frame the tints
    // are ones a second application leaves alone, since block row 0 may read its own block.
    const int prevtint[8][3] = {{0xFFFF, 0x1111, 0x2111}, {0x1234, 0xFFFF, 0x1357}, {0x1234, 0x0000, 0x0000},
                                {0x9ABC, 0x8888, 0xAABC}, {0x8F00, 0x1111, 0x1100}, {0x5678, 0x8888, 0x5678},
                                {0xFFFF, 0xFFFF, 0xFFFF}, {0x2222, 0xFFFF, 0x3333}};
    // Pairs of starting output and tint. The expected pixel is the start value itself, or 0 where
    // the tint is 0x0000, and both stay the same however many times the tint is applied.
    const int curtint[8][2] = {{0x8888, 0x8888}, {0x1234, 0x0000}, {0xFFFF, 0xFFFF}, {0x0123, 0x8888},
                               {0x8888, 0x8888}, {0x4567, 0x0000}, {0xFFFF, 0xFFFF}, {0x0123, 0x8888}};
    // The eight rounds leave no gap: plain opcodes run from 0x11 to 0x80 and tinted ones from 0x81
    // to 0xf0. In each run of 14 the first seven read the previous frame and the last seven the
    // current one.
    for (int v = 0; v < 8; v++) {
      int plain = 0x11 + 14 * v, tint = 0x81 + 14 * v;
      t.push_back({"plain copies from the previous frame",
                   56,
                   8,
                   each(plain, plain + 6, {7 * v + 1}),
                   0x1234,
                   0x5678,
                   15,
                   flat(0x1234),
                   {plain, plain + 6}});
      // On flat pictures the index cannot change the result, so it merely varies. The two frames
      // differ, which makes a copy from the wrong one visible.
      t.push_back({"plain copies from the current frame",
                   56,
                   8,
                   each(plain + 7, plain + 13, {9 * v}),
                   0x1234,
                   0x5678,
                   15,
                   flat(0x5678),
                   {plain + 7, plain + 13}});
      // prevtint holds source, tint and result: 0x9ABC under 0x8888 gives 0xAABC, because only
      // alpha 9 moves up. The tint goes into the stream high byte first.
      int pt = prevtint[v][1], ct = curtint[v][1];
      t.push_back({"tinted copies from the previous frame",
                   56,
                   8,
                   each(tint, tint + 6, {v, pt >> 8, pt & 255}),
                   prevtint[v][0],
                   0x5678,
                   29,
                   flat(static_cast<uint16_t>(prevtint[v][2])),
                   {tint, tint + 6}});
      t.push_back({"tinted copies from the current frame",
                   56,
                   8,
                   each(tint + 7, tint + 13, {v, ct >> 8, ct & 255}),
                   0x1234,
                   curtint[v][0],
                   29,
                   flat(static_cast<uint16_t>(ct == 0 ? 0 : curtint[v][0])),
                   {tint + 7, tint + 13}});
    }
    t.push_back({"quad copies from the previous frame",
                 56,
                 8,
                 each(0xf1, 0xf7, {1, 2, 3, 4}),
                 0x1234,
                 0x5678,
                 36,
                 flat(0x1234),
                 {0xf1, 0xf7}});
    t.push_back({"quad copies from the current frame",
                 56,
                 8,
                 each(0xf8, 0xfe, {9, 8, 7, 6}),
                 0x1234,
                 0x5678,
                 36,
                 flat(0x5678),
                 {0xf8, 0xfe}});
    return t;
  }();
  return c;
}

TEST(Block4444Known, EveryOpcodeIsInTheTable) {
  std::set<int> seen;
  for (const knowncase &k : cases()) {
    // Without a range only the first byte counts as covered. A case that tests a later record,
    // such as 0x02 behind a flat block, must therefore name its opcode in the range.
    if (k.opcodes.empty() && !k.stream.empty()) seen.insert(k.stream[0]);
    for (size_t i = 0; i + 1 < k.opcodes.size(); i += 2)
      for (int m = k.opcodes[i]; m <= k.opcodes[i + 1]; m++) seen.insert(m);
  }
  for (int m = 0; m < 256; m++) EXPECT_TRUE(seen.count(m)) << "opcode " << m << " has no known answer";
}

TEST(Block4444Known, StreamsGiveTheirPixelsAndAdvance) {
  for (const knowncase &k : cases()) {
    SCOPED_TRACE(k.name);
    picture prev(k.w, k.h), out(k.w, k.h);
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) {
        // allnibbles is negative as well, so it has to be tested before the fall back to the
        // pattern.
        prev.at(x, y) = k.prevflat == allnibbles ? static_cast<uint16_t>(nibbleof(x, y) * 0x1111)
                        : k.prevflat >= 0        ? static_cast<uint16_t>(k.prevflat)
                                                 : patp(x, y);
        out.at(x, y) = k.outflat >= 0 ? static_cast<uint16_t>(k.outflat) : k.outflat == -4 ? 0x8888 : pato(x, y);
      }
    // Needs a picture of at least 12 x 10. In that size the pixel lies outside the single 8 x 8
    // block, so only the smoothing pass can change it.
    if (k.outflat == -4) out.at(11, 9) = 0x8889;  // one margin pixel off the flat colour
    // Taken after the margin pixel is set, since expectpixels looks up -1 here.
    picture before = out;
    std::vector<uint8_t> bytes(k.stream.begin(), k.stream.end());
    bytes.push_back(0xEE);
    const uint8_t *cursor = bytes.data();
    uint16_t *o = out.pixels.data();
    // The length passed leaves out the guard byte, and the return value is the size of the picture
    // in bytes.
    EXPECT_EQ(vk_crunch_decodeblocksargb4444(&cursor, static_cast<int>(bytes.size()) - 1, prev.pixels.data(), &o, k.w,
                                             k.h, 2 * k.w * k.h),
              2 * k.w * k.h);
    EXPECT_EQ(cursor - bytes.data(), k.advance);
    EXPECT_EQ(o, out.pixels.data() + k.w * k.h);
    blocktestb::expectpixels(out, before, prev, k.expect);
  }
}

TEST(Block4444Known, CountZeroReadsAndWritesNothing) {
  // A valid stream for one flat block, so an untouched output can only come from the size of 0.
  static const uint8_t stream[] = {1, 0x12, 0x34, 0};
  picture prev(8, 8, 0x1111), out(8, 8, 0x2222);
  const uint8_t *cursor = stream;
  uint16_t *o = out.pixels.data();
  EXPECT_EQ(vk_crunch_decodeblocksargb4444(&cursor, 4, prev.pixels.data(), &o, 8, 8, 0), 0);
  EXPECT_EQ(cursor, stream);
  EXPECT_EQ(o, out.pixels.data());
  EXPECT_EQ(out.pixels, picture(8, 8, 0x2222).pixels);
}

}  // namespace
