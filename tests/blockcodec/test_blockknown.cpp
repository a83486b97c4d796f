// Known answers of the block decoders: one table of hand-encoded streams with their picture size,
// previous and initial pictures, the pixels they must give and how far they move the cursor.
// Every opcode 0..255 appears in the table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "blockcodec/vk_crunch_blocks.h"
#include "blockcodec/blocktest.h"

namespace {

using blocktest::picture;

// The pictures the cases start from: the previous frame P holds (y << 8) | x, the output O
// 0x8000 | (y << 8) | x, unless a case asks for flat pictures.
uint16_t patp(int x, int y) { return static_cast<uint16_t>((y << 8) | x); }
// The top bit keeps the two patterns apart, since no picture in the table reaches row 128. Pixel
// (8, 3) is 0x0308 in P and 0x8308 in O, so a pixel copied from the wrong picture, row or column
// shows up as a different value.
uint16_t pato(int x, int y) { return static_cast<uint16_t>(0x8000 | (y << 8) | x); }

// What a case expects of pixel (x, y), given the previous frame and the output as it was before
// the decode; -1 for "as the output held it".
typedef std::function<int(int x, int y)> expectation;

// One row of the table, filled by aggregate initialisation, so the order of the members matters.
// Only ranges has a default and may be left out; a new member belongs behind it or needs a value
// in every row.
struct knowncase {
  const char *name;
  int format;  // 0 RGB565, 1 ARGB1555
  int w, h;
  std::vector<int> stream;  // one byte follows the stream in memory and must stay unread
  int prevflat, outflat;    // -1: the patterns above
  // Bytes the cursor must move, with the threshold byte counted: six opcode 1 records of 3 bytes
  // and one threshold make 19.
  int advance;
  // Besides -1 it may return -2, which leaves the pixel unchecked. Colours are 0..0xFFFF, so
  // neither marker can collide with one.
  expectation expect;
  // Opcodes the stream covers; the first byte when empty.
  std::vector<int> ranges = {};
};

// The capture is by value, so the expectation stays valid after the call that built it; the table
// keeps it for the whole run.
expectation flat(uint16_t v) {
  return [v](int, int) { return v; };
}
// Needs eight colours, one per column of the first block, as c is indexed without a check. Outside
// that block the answer is -1, so the pixels there must be unchanged.
expectation columns(std::vector<uint16_t> c) {
  return [c](int x, int y) { return x < 8 && y < 8 ? c[x] : -1; };
}
// The counterpart for rows: y picks the colour and x only decides whether the pixel is in the
// first block.
expectation rowcolours(std::vector<uint16_t> c) {
  return [c](int x, int y) { return x < 8 && y < 8 ? c[y] : -1; };
}
// Quadrants of the first block: top-left, top-right, bottom-left, bottom-right.
expectation quadrants(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  // There is no test for the block's edge, so this suits 8 x 8 pictures only; in a wider one, the
  // pixels from x = 8 on would be expected to hold b or d.
  return [=](int x, int y) { return y < 4 ? (x < 4 ? a : b) : (x < 4 ? c : d); };
}

// Streams of copies: the same operands after every opcode of a range.
std::vector<int> each(int first, int last, std::vector<int> operands) {
  // Gives one record per opcode, hence one block per opcode. A range of seven fills a 56 x 8
  // picture, and with the threshold the stream is 7 * 2 + 1 = 15 bytes for plain copies, 7 * 4 + 1
  // = 29 for tinted ones and 7 * 5 + 1 = 36 for quadrants.
  std::vector<int> s;
  for (int m = first; m <= last; m++) {
    s.push_back(m);
    s.insert(s.end(), operands.begin(), operands.end());
  }
  // The closing threshold byte is 0, so no smoothing alters the copied pixels before they are
  // compared.
  s.push_back(0);
  return s;
}

// The table is a function-local static: it is built at the first call and both tests then walk the
// same constant object.
const std::vector<knowncase> &cases() {
  static const std::vector<knowncase> c = {
      // ---- frame
      {"opcode 1 in 24 x 16", 0, 24, 16, {1, 0xF8, 0, 1, 0xF8, 0, 1, 0xF8, 0, 1, 0xF8, 0, 1, 0xF8, 0, 1, 0xF8, 0, 0},
       -1, -1, 19, flat(0xF800)},
      {"W = 12 keeps columns 8..11", 0, 12, 8, {1, 0x12, 0x34, 0}, -1, -1, 4,
       [](int x, int) -> int { return x < 8 ? 0x1234 : -1; }},
      {"W < 8: no block, threshold read", 0, 7, 8, {0}, -1, -1, 1, [](int, int) -> int { return -1; }},
      {"H < 8 post-filter on a flat picture", 0, 20, 5, {9}, 0x8410, 0x8410, 1, flat(0x8410)},
      // ---- opcode 0
      {"opcode 0 copies P", 0, 8, 8, {0, 0}, -1, -1, 2, [](int x, int y) -> int { return patp(x, y); }},
      // ---- opcode 2 in the first block row, the first block column and the first block
      {"opcode 2, first block row", 0, 16, 8, {1, 0, 0, 2, 0xFF, 0xFF, 0}, -1, -1, 7,
       [](int x, int y) -> int {
         // The opcode 1 record in front paints block 0 black, which gives the second block a known
         // left neighbour.
         if (x < 8) return 0;
         if (x == 8 && y == 0) return 0x0000;       // TL: left of the block's top-left pixel
         // There is no row above to take this corner from, hence the mean, rounded down per
         // channel: 31 / 2 = 15 and 63 / 2 = 31 give 0x7BEF.
         if (x == 15 && y == 0) return 0x7BEF;      // TR: mean of TL and BR
         if (x == 8 && y == 7) return 0x0000;       // BL
         if (x == 15 && y == 7) return 0xFFFF;      // BR
         // Row 4 weighs TR by 3 and BR by 5, in eighths: red and blue (3 * 15 + 5 * 31) / 8 = 25,
         // green (3 * 31 + 5 * 63) / 8 = 51, packed as 0xCE79.
         if (x == 15 && y == 4) return 0xCE79;      // mix(3, TR, BR)
         // Only corners and one edge pixel are worked out by hand; the interpolated rest is left
         // unchecked.
         return -2;
       }},
      {"opcode 2, first block column", 0, 8, 16, {1, 0xFF, 0xFF, 2, 0, 0, 0}, -1, -1, 7,
       [](int x, int y) -> int {
         // Block 0 is white here, so its bottom row supplies both upper corners of the block
         // below.
         if (y < 8) return 0xFFFF;
         if (y == 8) return x == 0 || x == 7 ? 0xFFFF : -2;  // TL, TR: the row above
         // In the first column it is the bottom-left corner that has no neighbour, so the mean
         // moves there from the top-right.
         if (y == 15 && x == 0) return 0x7BEF;                // BL: mean of TL and BR
         if (y == 15 && x == 7) return 0x0000;
         return -2;
       }},
      {"opcode 2, first block: the row above reads 0", 0, 8, 8, {2, 0xFF, 0xFF, 0}, -1, -1, 4,
       [](int x, int y) -> int {
         // The first block follows the rule of the first column, not that of the first row: TR is
         // 0 from the absent row above, not a mean, while BL is the mean of 0 and 0xFFFF.
         if (y == 0) return x == 0 || x == 7 ? 0 : -2;
         if (y == 7) return x == 0 ? 0x7BEF : x == 7 ? 0xFFFF : -2;
         return -2;
       }},
      // ---- fills, palettes, gradients and ramps
      {"opcode 1 ARGB1555", 1, 8, 8, {1, 0x7F, 0xFF, 0}, -1, -1, 4, flat(0x7FFF)},
      {"opcode 3 RGB565 two-colour palette", 0, 8, 8, {3, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0}, -1, -1, 7,
       quadrants(0xF800, 0xA00A, 0x5014, 0x001F)},
      {"opcode 3 ARGB1555 palette alpha", 1, 8, 8, {3, 0xFC, 0x00, 0x00, 0x1F, 0x1B, 0}, -1, -1, 7,
       quadrants(0xFC00, 0xD00A, 0x2814, 0x001F)},
      {"opcode 4 cells 4 x 2", 0, 8, 8, {4, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xE4, 0}, -1, -1, 8,
       [](int x, int y) -> int {
         // The two middle colours lie at thirds between the stream's two, rounded down per
         // channel: red runs 31, 20, 10, 0 and blue 0, 10, 20, 31.
         const uint16_t pal[4] = {0xF800, 0xA00A, 0x5014, 0x001F};
         // Indices are two bits each, highest bits first: 0x1B is 00 01 10 11, so 0, 1, 2, 3, and
         // 0xE4 is the reverse.
         const int idx[8] = {0, 1, 2, 3, 3, 2, 1, 0};  // 0x1B, 0xE4
         // Two cells per row of cells: pixel (5, 3) is in cell 1 * 2 + 1 = 3, whose index 3 gives
         // 0x001F.
         return pal[idx[(y / 2) * 2 + x / 4]];
       }},
      {"opcode 5 cells 2 x 4", 0, 8, 8, {5, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xE4, 0}, -1, -1, 8,
       [](int x, int y) -> int {
         const uint16_t pal[4] = {0xF800, 0xA00A, 0x5014, 0x001F};
         const int idx[8] = {0, 1, 2, 3, 3, 2, 1, 0};
         // Four cells per row of cells: pixel (2, 5) is in cell 1 * 4 + 1 = 5, whose index 2 gives
         // 0x5014.
         return pal[idx[(y / 4) * 4 + x / 2]];
       }},
      {"opcode 6 sampled rows, two colours", 0, 8, 8, {6, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0}, -1,
       -1, 10, rowcolours({0x0000, 0x0000, 0x7BEF, 0xFFFF, 0x7BEF, 0x0000, 0x7BEF, 0xFFFF})},
      {"opcode 7 cells 4 x 1", 0, 8, 8, {7, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xE4, 0x00, 0xFF, 0}, -1, -1, 10,
       [](int x, int y) -> int {
         const uint16_t pal[4] = {0xF800, 0xA00A, 0x5014, 0x001F};
         const int idx[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3};
         // One index byte covers two pixel rows here, so 0x00 fills rows 4 and 5 with the first
         // colour and 0xFF rows 6 and 7 with the last.
         return pal[idx[y * 2 + x / 4]];
       }},
      {"opcode 8 cells 1 x 4", 0, 8, 8, {8, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0xE4, 0x00, 0xFF, 0}, -1, -1, 10,
       [](int x, int y) -> int {
         const uint16_t pal[4] = {0xF800, 0xA00A, 0x5014, 0x001F};
         const int idx[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3};
         // Each index covers a column strip four pixels high, and two bytes make one band. In the
         // lower band 0x00 sets columns 0..3 and 0xFF columns 4..7.
         return pal[idx[(y / 4) * 8 + x]];
       }},
      {"opcode 9 gradient RGB565", 0, 8, 8, {9, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0}, -1, -1, 10,
       columns({0x0000, 0x1903, 0x39E7, 0x5AEB, 0x9CF3, 0xBDF7, 0xDEFB, 0xFFFF})},
      {"opcode 9 gradient ARGB1555", 1, 8, 8, {9, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0}, -1, -1, 10,
       columns({0x0000, 0x0C63, 0x1CE7, 0x2D6B, 0xCE73, 0xDEF7, 0xEF7B, 0xFFFF})},
      {"opcode 10 vertical ramp", 0, 8, 8, {10, 0, 0, 0x84, 0x10, 0xFF, 0xFF, 0, 0, 0}, -1, -1, 10,
       rowcolours({0x0000, 0x4208, 0x8410, 0xAD55, 0xD69A, 0xFFFF, 0x7BEF, 0x0000})},
      {"opcode 11 horizontal ramp", 0, 8, 8, {11, 0, 0, 0x84, 0x10, 0xFF, 0xFF, 0, 0, 0}, -1, -1, 10,
       columns({0x0000, 0x4208, 0x8410, 0xAD55, 0xD69A, 0xFFFF, 0x7BEF, 0x0000})},
      {"opcode 12 ARGB1555 mask", 1, 8, 8, {12, 0x80, 0x00, 0x7F, 0xFF, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0},
       -1, -1, 14, [](int x, int y) -> int { return x == y ? 0x7FFF : 0x8000; }},
      {"opcode 13 sampled columns, four colours", 0, 8, 8,
       {13, 0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF, 0x1B, 0, 0, 0, 0, 0, 0, 0xFF, 0}, -1, -1, 18,
       [](int x, int y) -> int {
         // The four indices of 0x1B land on columns 1, 3, 5 and 7. Column 0 repeats column 1, and
         // the other even columns are the means of their neighbours: 0xF800 and 0x07E0 give
         // 0x7BE0.
         const int row0[8] = {0xF800, 0xF800, 0x7BE0, 0x07E0, 0x03EF, 0x001F, 0x7BFF, 0xFFFF};
         // One index byte per row: the six zero bytes make rows 1..6 the first colour, the last
         // byte 0xFF makes row 7 white.
         return y == 0 ? row0[x] : y == 7 ? 0xFFFF : 0xF800;
       }},
      {"opcode 14 sampled rows, four colours", 0, 8, 8,
       {14, 0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0xFF, 0xFF, 0x1B, 0x1B, 0x1B, 0x1B, 0, 0, 0xFF, 0xFF, 0}, -1, -1, 18,
       [](int x, int y) -> int {
         const int pal[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
         // Row 4 lies between sampled rows 3 and 5, so it holds the means of the four palette
         // colours with 0xF800; for 0x001F that is 0x780F.
         const int row4[4] = {0xF800, 0x7BE0, 0x780F, 0xFBEF};
         // Rows 1 and 3 are sampled with the same indices, so the copied row 0 and the averaged
         // row 2 look just like them.
         if (y <= 3) return pal[x & 3];
         if (y == 4) return row4[x & 3];
         // Row 5 is sampled as 0xF800 and row 7 as 0xFFFF; row 6 is their mean, with green 31 and
         // blue 15.
         return y == 5 ? 0xF800 : y == 6 ? 0xFBEF : 0xFFFF;
       }},
      {"opcode 15 one index per pixel", 0, 8, 8,
       {15, 0xF8, 0x00, 0x00, 0x1F, 0x1B, 0x1B, 0xE4, 0xE4, 0x1B, 0x1B, 0xE4, 0xE4, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
        0},
       -1, -1, 22,
       [](int x, int y) -> int {
         const uint16_t pal[4] = {0xF800, 0xA00A, 0x5014, 0x001F};
         if (y == 4 || y == 5) return pal[0];
         if (y >= 6) return pal[3];
         int i = x & 3;
         // Two index bytes make a row. Even rows use 0x1B twice and odd rows 0xE4 twice, which
         // reverses the order within each group of four pixels.
         return pal[y & 1 ? 3 - i : i];
       }},
      {"opcode 16 four colours per pixel", 1, 8, 8,
       {16, 0x80, 0x00, 0x7F, 0xFF, 0xFC, 0x00, 0x03, 0xE0, 0x1B, 0x1B, 0xE4, 0xE4, 0x1B, 0x1B, 0xE4, 0xE4, 0x1B, 0x1B,
        0xE4, 0xE4, 0x1B, 0x1B, 0xE4, 0xE4, 0},
       -1, -1, 26,
       [](int x, int y) -> int {
         // All four colours stand in the stream, high byte first, so nothing is interpolated as it
         // is for opcode 15.
         const uint16_t pal[4] = {0x8000, 0x7FFF, 0xFC00, 0x03E0};
         int i = x & 3;
         return pal[y & 1 ? 3 - i : i];
       }},
      // ---- untinted displaced copies: from a flat P (tables 13..7) or a flat O (tables 6..0), one
      // block per opcode
      {"identity from P", 0, 56, 8, each(17, 23, {7}), 0x1234, 0x5678, 15, flat(0x1234), {17, 23}},
      {"identity from O", 0, 56, 8, each(24, 30, {200}), 0x1234, 0x5678, 15, flat(0x5678), {24, 30}},
      {"vertical flip from P", 1, 56, 8, each(31, 37, {1}), 0x1234, 0x5678, 15, flat(0x1234), {31, 37}},
      {"vertical flip from O", 1, 56, 8, each(38, 44, {255}), 0x1234, 0x5678, 15, flat(0x5678), {38, 44}},
      {"mirror from P", 0, 56, 8, each(45, 51, {3}), 0x1234, 0x5678, 15, flat(0x1234), {45, 51}},
      {"mirror from O", 0, 56, 8, each(52, 58, {3}), 0x1234, 0x5678, 15, flat(0x5678), {52, 58}},
      {"half turn from P", 0, 56, 8, each(59, 65, {9}), 0x1234, 0x5678, 15, flat(0x1234), {59, 65}},
      {"half turn from O", 0, 56, 8, each(66, 72, {9}), 0x1234, 0x5678, 15, flat(0x5678), {66, 72}},
      {"quarter turn clockwise from P", 1, 56, 8, each(73, 79, {17}), 0x1234, 0x5678, 15, flat(0x1234), {73, 79}},
      {"quarter turn clockwise from O", 1, 56, 8, each(80, 86, {17}), 0x1234, 0x5678, 15, flat(0x5678), {80, 86}},
      {"quarter turn anticlockwise from P", 0, 56, 8, each(87, 93, {99}), 0x1234, 0x5678, 15, flat(0x1234),
       {87, 93}},
      {"quarter turn anticlockwise from O", 0, 56, 8, each(94, 100, {99}), 0x1234, 0x5678, 15, flat(0x5678),
       {94, 100}},
      {"anti-diagonal from P", 1, 56, 8, each(101, 107, {64}), 0x1234, 0x5678, 15, flat(0x1234), {101, 107}},
      {"anti-diagonal from O", 1, 56, 8, each(108, 114, {64}), 0x1234, 0x5678, 15, flat(0x5678), {108, 114}},
      {"transpose from P", 0, 56, 8, each(115, 121, {128}), 0x1234, 0x5678, 15, flat(0x1234), {115, 121}},
      {"transpose from O", 0, 56, 8, each(122, 128, {128}), 0x1234, 0x5678, 15, flat(0x5678), {122, 128}},
      // ---- tinted copies: from P with the worked tint values, from O with tints that a second
      // application leaves alone (copies from O in the first block row may read their own block)
      {"tinted identity from P", 0, 56, 8, each(129, 135, {5, 0x42, 0x08}), 0xF800, 0x5678, 29, flat(0x7800),
       {129, 135}},
      {"tinted identity from O", 0, 56, 8, each(136, 142, {5, 0xFF, 0xFF}), 0x1234, 0x8410, 29, flat(0xFFFF),
       {136, 142}},
      {"tinted vertical flip from P", 0, 56, 8, each(143, 149, {5, 0x08, 0x41}), 0xFFFF, 0x5678, 29, flat(0x0861),
       {143, 149}},
      {"tinted vertical flip from O", 1, 56, 8, each(150, 156, {5, 0xFF, 0xFF}), 0x1234, 0xC210, 29, flat(0xFFFF),
       {150, 156}},
      {"tinted mirror from P", 1, 56, 8, each(157, 163, {5, 0x7F, 0xFF}), 0xC210, 0x5678, 29, flat(0x7FFF),
       {157, 163}},
      {"tinted mirror from O, tint 0", 1, 56, 8, each(164, 170, {5, 0, 0}), 0x1234, 0xFFFF, 29, flat(0x0000),
       {164, 170}},
      {"tinted half turn from P", 1, 56, 8, each(171, 177, {5, 0xFF, 0xFF}), 0x4210, 0x5678, 29, flat(0x7FFF),
       {171, 177}},
      {"tinted half turn from O", 0, 56, 8, each(178, 184, {5, 0x84, 0x10}), 0x1234, 0x5678, 29, flat(0x5678),
       {178, 184}},
      {"tinted quarter turn from P", 1, 56, 8, each(185, 191, {5, 0x80, 0x00}), 0xFFFF, 0x5678, 29, flat(0x8000),
       {185, 191}},
      {"tinted quarter turn from O", 1, 56, 8, each(192, 198, {5, 0xC2, 0x10}), 0x1234, 0x5678, 29, flat(0x5678),
       {192, 198}},
      {"tinted anticlockwise from P", 0, 56, 8, each(199, 205, {5, 0xF8, 0x00}), 0x8410, 0x5678, 29, flat(0xF800),
       {199, 205}},
      {"tinted anticlockwise from O", 0, 56, 8, each(206, 212, {5, 0, 0}), 0x1234, 0x5678, 29, flat(0x0000),
       {206, 212}},
      {"tinted anti-diagonal from P", 1, 56, 8, each(213, 219, {5, 0xFC, 0x00}), 0xC210, 0x5678, 29, flat(0xFC00),
       {213, 219}},
      {"tinted anti-diagonal from O", 1, 56, 8, each(220, 226, {5, 0x7C, 0x00}), 0x1234, 0xC210, 29, flat(0x7C00),
       {220, 226}},
      {"tinted transpose from P", 0, 56, 8, each(227, 233, {5, 0xFF, 0xFF}), 0x8410, 0x5678, 29, flat(0xFFFF),
       {227, 233}},
      {"tinted transpose from O", 0, 56, 8, each(234, 240, {5, 0x84, 0x10}), 0x1234, 0x0841, 29, flat(0x0841),
       {234, 240}},
      // ---- quadrant copies
      {"quadrants from P", 0, 56, 8, each(241, 247, {1, 2, 3, 4}), 0x1234, 0x5678, 36, flat(0x1234), {241, 247}},
      {"quadrants from O", 1, 56, 8, each(248, 254, {9, 8, 7, 6}), 0x1234, 0x5678, 36, flat(0x5678), {248, 254}},
      // ---- worked examples of the copies
      {"opcode 52 mirror reading back its own row", 0, 24, 16, {0, 52, 2, 0, 0, 0, 0, 0}, -1, -1, 8,
       [](int x, int y) -> int {
         if (x < 8 || x >= 16 || y >= 8) return static_cast<int>(patp(x, y));
         // Old pixels of columns 14..11, then the new ones of columns 10..8, then column 7.
         const int from[8] = {14, 13, 12, 11, 12, 13, 14, -1};
         // Column x reads column 22 - x. Column 12 reads column 10, which by then holds old column
         // 12, and column 15 reads column 7, marked -1, which the block before has already filled
         // from P.
         return static_cast<int>(from[x - 8] < 0 ? patp(7, y) : pato(from[x - 8], y));
       }},
      {"opcode 52 with dy = 0 below the first block row", 0, 24, 24,
       {0, 0, 0, 0, 52, 0, 0, 0, 0, 0, 0}, -1, -1, 11,
       [](int x, int y) -> int { return x >= 8 && x < 16 && y >= 8 && y < 16 ? patp(7 - (x - 8), y - 8) : patp(x, y); }},
      {"opcode 150 reading back tinted rows", 0, 16, 8, {0, 150, 2, 0x84, 0x10, 0}, -1, -1, 6,
       [](int x, int y) -> int {
         if (x < 8) return static_cast<int>(patp(x, y));
         int c = x - 8;
         // Rows 0..3: the area's rows 7..4 as they stood; rows 4..7: the area's rows 3..0, read
         // after the block's rows 0..3 were written.
         int row = 7 - y;
         // Column 7 belongs to block 0, finished before this block starts, so this edge shows P in
         // both halves.
         if (c == 0) return static_cast<int>(patp(7, row));
         if (y < 4) return static_cast<int>(pato(7 + c, row));
         // Output row y, column c = output row 7 - y, column c - 1.
         int src = c - 1;
         // The second flip undoes the first, so the row is y again. Pixel (10, 6) reads (9, 1),
         // which was written from old (8, 6), so it must be 0x8608.
         return static_cast<int>(src == 0 ? patp(7, 7 - row) : pato(7 + src, 7 - row));
       }},
      {"opcode 227 transpose", 0, 8, 8, {227, 0, 0x84, 0x10, 0}, -1, -1, 5,
       [](int x, int y) -> int { return patp(y, x); }},
      {"opcode 199 quarter turn anticlockwise", 0, 8, 8, {199, 0, 0x84, 0x10, 0}, -1, -1, 5,
       [](int x, int y) -> int { return patp(7 - y, x); }},
      {"opcode 213 anti-diagonal", 1, 8, 8, {213, 0, 0xC2, 0x10, 0}, -1, -1, 5,
       [](int x, int y) -> int { return patp(7 - y, 7 - x); }},
      {"opcode 241 wrapping quadrants", 0, 32, 32,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 241, 0, 0, 0, 0, 0}, -1, -1, 21,
       [](int x, int y) -> int {
         if (x < 24 || y < 24) return static_cast<int>(patp(x, y));
         int c = (x - 24) & 3, r = (y - 24) & 3;
         // The left and right quadrants read from columns 24 and 3, the upper and lower ones from
         // rows 24 and 3. Pixel (29, 30) thus reads P at (4, 5), 0x0504.
         int sx = x < 28 ? 24 : 3, sy = y < 28 ? 24 : 3;
         return static_cast<int>(patp(sx + c, sy + r));
       }},
      {"opcode 248 quadrants from the output", 1, 32, 32,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 248, 0, 0, 0, 0, 0}, -1, -1, 21,
       [](int x, int y) -> int {
         if (x < 24 || y < 24) return static_cast<int>(patp(x, y));
         int c = (x - 24) & 3, r = (y - 24) & 3;
         // Together the four sources are the block at (16, 0), each quadrant keeping its place:
         // pixel (29, 30) reads (21, 6).
         int sx = x < 28 ? 16 : 20, sy = y < 28 ? 0 : 4;
         // The source is the output, yet P's pattern is expected, because opcode 0 had already
         // written that block from P.
         return static_cast<int>(patp(sx + c, sy + r));
       }},
      // ---- YUV blocks
      {"YUV empty planes RGB565", 0, 8, 8, {255, 0, 0, 0, 0}, -1, -1, 5, flat(0x8410)},
      {"YUV empty planes ARGB1555", 1, 8, 8, {255, 0, 0, 0, 0, 0}, -1, -1, 6, flat(0xC210)},
      {"YUV luma 16", 0, 8, 8, {255, 1, 16, 0, 0, 0}, -1, -1, 6, flat(0x0000)},
      {"YUV luma 235", 0, 8, 8, {255, 1, 235, 0, 0, 0}, -1, -1, 6, flat(0xFFFF)},
      {"YUV DCT plane without coefficients", 0, 8, 8, {255, 128, 0, 0, 0}, -1, -1, 5, flat(0x0000)},
      {"YUV DCT DC 64 RGB565", 0, 8, 8, {255, 129, 64, 0, 0, 0}, -1, -1, 6, flat(0x8410)},
      {"YUV DCT DC 64 ARGB1555", 1, 8, 8, {255, 129, 64, 129, 64, 0, 0, 0}, -1, -1, 8, flat(0xC210)},
      {"YUV transparent alpha plane", 1, 8, 8, {255, 1, 127, 0, 0, 0, 0}, -1, -1, 7, flat(0x4210)},
      // ---- post-filter
      {"post-filter keeps a flat RGB565 picture", 0, 16, 16, {1, 0x84, 0x10, 1, 0x84, 0x10, 1, 0x84, 0x10, 1, 0x84, 0x10, 255},
       -1, -1, 13, flat(0x8410)},
      {"post-filter keeps a flat ARGB1555 picture", 1, 16, 8, {1, 0xC2, 0x10, 1, 0xC2, 0x10, 255}, -1, -1, 7,
       flat(0xC210)},
      {"post-filter T = 1 RGB565 replaces diff 1", 0, 4, 2, {1}, 0x0001, -1, 1,
       [](int x, int y) -> int { return x == 0 && y == 0 ? 0x0000 : -2; }},
      {"post-filter T = 1 ARGB1555 keeps diff 1", 1, 4, 2, {1}, 0x0001, -1, 1,
       [](int x, int y) -> int { return x == 0 && y == 0 ? 0x0001 : -2; }},
      {"post-filter makes a transparent pixel among opaque ones opaque", 1, 3, 3, {255}, 0x8000, -1, 1,
       flat(0x8000)},
  };
  return c;
}

// The initial output of the post-filter cases with a "previous" colour: that colour everywhere,
// and 0 at (1, 0) for the diff-1 cases and at (1, 1) for the transparent pixel.
void filterpicture(const knowncase &k, picture &out) {
  // The filter works on the output, so the case's "previous" colour is painted there.
  for (int i = 0; i < k.w * k.h; i++) out.pixels[i] = static_cast<uint16_t>(k.prevflat);
  // The picture size alone selects the odd pixel, so a further filter case of 4 x 2 or 3 x 3 would
  // get it as well. Against 0x0001 this pixel differs by one step of blue.
  if (k.w == 4 && k.h == 2) out.pixels[1] = 0x0000;
  if (k.w == 3 && k.h == 3) out.pixels[4] = 0x0000;
}

// Coverage is taken from what the table declares, its ranges or first bytes, not from watching the
// decoder.
TEST(BlockKnown, EveryOpcodeIsInTheTable) {
  std::set<int> seen;
  for (const knowncase &k : cases()) {
    if (k.ranges.empty() && !k.stream.empty()) seen.insert(k.stream[0]);
    // Ranges are pairs of first and last opcode, both included: {17, 23} adds seven. Writing the
    // bound as i + 1 < size also keeps an empty list from wrapping around in unsigned arithmetic.
    for (size_t i = 0; i + 1 < k.ranges.size(); i += 2)
      for (int m = k.ranges[i]; m <= k.ranges[i + 1]; m++) seen.insert(m);
  }
  for (int m = 0; m < 256; m++) EXPECT_TRUE(seen.count(m)) << "opcode " << m << " has no known answer";
}

// Runs each case on fresh pictures and checks the return value, both moved pointers and then the
// pixels. None of the checks is fatal, so one failing case does not hide the later ones.
TEST(BlockKnown, StreamsGiveTheirPixelsAndAdvance) {
  for (const knowncase &k : cases()) {
    SCOPED_TRACE(k.name);
    // Picks the cases whose single byte is a threshold: no whole block fits, P has a flat colour
    // and the output has none of its own. A case that gives outflat keeps that colour instead.
    bool filtercase = k.outflat == -1 && k.prevflat >= 0 && k.stream.size() == 1 && (k.w < 8 || k.h < 8);
    picture prev(k.w, k.h), out(k.w, k.h);
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) {
        prev.at(x, y) = k.prevflat >= 0 ? static_cast<uint16_t>(k.prevflat) : patp(x, y);
        out.at(x, y) = k.outflat >= 0 ? static_cast<uint16_t>(k.outflat) : pato(x, y);
      }
    if (filtercase) filterpicture(k, out);
    // Taken after filterpicture(), so that -1 refers to the picture the decoder really started
    // from.
    picture before = out;
    std::vector<uint8_t> bytes(k.stream.begin(), k.stream.end());
    // The length passed below includes this byte, so the decoder is told it may read it; only
    // stopping after the threshold keeps the cursor off it.
    bytes.push_back(0xEE);  // one byte past the picture's stream
    const uint8_t *cursor = bytes.data();
    uint16_t *o = out.pixels.data();
    int result = blocktest::decode(k.format, &cursor, static_cast<int>(bytes.size()), prev.pixels.data(), &o,
                                   k.w, k.h, 2 * k.w * k.h);
    // The result is the picture's size in bytes, even where no block fits: 112 for 7 x 8.
    EXPECT_EQ(result, 2 * k.w * k.h);
    // Catches a wrong operand length even when the pixels happen to agree.
    EXPECT_EQ(cursor - bytes.data(), k.advance);
    // The output pointer moves in pixels, not bytes, and ends one past the picture.
    EXPECT_EQ(o, out.pixels.data() + k.w * k.h);
    int wrong = 0;
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) {
        int e = k.expect(x, y);
        // Must come before the comparison, where -2 would count as a wrong colour.
        if (e == -2) continue;  // not stated
        if (e == -1) e = before.at(x, y);
        // Reports at most four pixels per case, so that one misplaced block does not flood the
        // log; the case has failed by then anyway.
        if (out.at(x, y) != e && wrong++ < 4)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") = " << std::hex << out.at(x, y) << ", expected " << e;
      }
  }
}

}  // namespace
