// The block decoders' constant tables: the dither matrices, the two circle tables against their
// formulas, and every stated property of the two vector sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "blockcodec/vk_crunch_blocks.h"

namespace {

// A pair brings the equality and ordering that EXPECT_EQ and std::set need.
typedef std::pair<int, int> vec;

vec entry(int t, int k) { return {vk_crunch_vectortable[t][k].dx, vk_crunch_vectortable[t][k].dy}; }
double length(vec v) { return std::sqrt(static_cast<double>(v.first * v.first + v.second * v.second)); }
// Only the half plane before the current pixel in scan order; the distance of 8 is tested
// separately for tables 1 to 6.
bool backward(vec v) { return v.second < 0 || (v.second == 0 && v.first < 0); }

TEST(BlockTables, DitherMatrices) {
  // Two 4 x 4 matrices, row after row: the first 16 offsets are for 5-bit channels, the other 16
  // for the 6-bit one.
  const int expected[32] = {0, 4, 2, 6, 6, 2, 4, 0, 3, 7, 1, 5, 5, 1, 7, 3,
                            0, 2, 1, 2, 2, 1, 2, 0, 1, 2, 0, 2, 2, 0, 2, 1};
  for (int i = 0; i < 32; i++) EXPECT_EQ(vk_crunch_dithertable[i], expected[i]) << i;
  // Each offset stays below one step of its channel: 8 on the 5-bit scale, 4 on the 6-bit one.
  for (int i = 0; i < 16; i++) {
    EXPECT_LT(vk_crunch_dithertable[i], 8);
    EXPECT_LT(vk_crunch_dithertable[16 + i], 4);
  }
}

TEST(BlockTables, CircleTablesFollowTheirFormulas) {
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 8; k++)
    for (int j = 0; j < 32; j++) {
      double r = 54.5 * std::pow(1.25, k), a = 2 * pi * j / 32;
      // The cast cuts toward zero, so negative components move inward: the last entry, k = 7 and j
      // = 31, is about (254.9, -50.7) and becomes (254, -50).
      EXPECT_EQ(entry(7, 32 * k + j), vec(static_cast<int>(r * std::cos(a)), static_cast<int>(r * std::sin(a))))
          << k << " " << j;
    }
  for (int k = 0; k < 16; k++)
    for (int j = 0; j < 16; j++) {
      // A half circle from pi, sixteen points to a ring, so dy is never positive; the radius grows
      // by an eighth from ring to ring.
      double r = 105.53 * std::pow(1.125, k), a = pi + pi * j / 16;
      EXPECT_EQ(entry(0, 16 * k + j), vec(static_cast<int>(r * std::cos(a)), static_cast<int>(r * std::sin(a))))
          << k << " " << j;
    }
}

// What is known of one table: its opening entries, its entry 255, and the shortest and longest
// length in it.
struct telling {
  int table;
  std::vector<vec> first;
  vec last;
  double shortest, longest;
};

// Built on the first call and kept, so the reference stays valid for the callers.
const std::vector<telling> &tellingentries() {
  static const std::vector<telling> t = {
      {13,
       {{0, 0},  {1, 0},  {0, 1},  {-1, 0}, {0, -1}, {1, 1},   {-1, 1},  {-1, -1}, {1, -1}, {2, 0},
        {0, 2},  {-2, 0}, {0, -2}, {2, 1},  {1, 2},  {-1, 2},  {-2, 1},  {-2, -1}, {-1, -2}, {1, -2},
        {2, -1}, {3, 0},  {2, 2},  {0, 3},  {-2, 2}, {-3, 0},  {-2, -2}, {0, -3},  {2, -2}, {3, 1}},
       {-10, 0},
       0.0,
       10.0},
      {12, {{-10, -1}, {-1, -10}, {0, -10}, {1, -10}, {10, -1}}, {12, -12}, 9.8, 17.0},
      {11, {{14, -9}, {17, 0}, {0, 17}, {-17, 0}, {0, -17}}, {9, 22}, 16.6, 24.0},
      {10, {{0, 24}, {-9, 22}, {-22, 9}, {-24, 0}}, {-17, -25}, 23.8, 30.4},
      {9, {{-5, -30}, {5, -30}, {17, -25}, {25, -17}}, {21, 31}, 30.2, 37.7},
      {8, {{7, 37}, {-7, 37}, {-21, 31}, {-31, 21}}, {24, 37}, 37.4, 44.4},
      {7, {{54, 0}, {53, 10}, {50, 20}, {45, 30}, {38, 38}}, {254, -50}, 53.7, 259.6},
      {6,
       {{-8, 0}, {-8, -1}, {-1, -8}, {0, -8}, {1, -8}, {-8, -3}, {-3, -8}, {3, -8}, {-9, 0}, {-9, -1}, {-1, -9},
        {0, -9}},
       {-4, -24},
       8.0,
       24.3},
      {5, {{4, -24}, {-25, 0}, {-23, -9}, {-9, -23}}, {-15, -36}, 24.3, 39.0},
      {4, {{15, -36}, {36, -15}, {-32, -22}, {-28, -28}}, {44, -29}, 38.8, 53.0},
      {3, {{-52, -10}, {-49, -20}, {-20, -49}, {-10, -52}}, {-13, -65}, 52.9, 66.5},
      {2, {{13, -65}, {65, -13}, {-67, 0}, {0, -67}}, {79, -15}, 66.3, 80.4},
      {1, {{-57, -57}, {57, -57}, {-67, -45}, {-45, -67}}, {87, -36}, 80.6, 94.2},
      {0, {{-105, 0}, {-103, -20}, {-97, -40}, {-87, -58}, {-74, -74}}, {605, -120}, 104.6, 617.1},
  };
  return t;
}

TEST(BlockTables, TellingEntriesAndLengthRanges) {
  for (const telling &t : tellingentries()) {
    SCOPED_TRACE(t.table);
    for (size_t k = 0; k < t.first.size(); k++) EXPECT_EQ(entry(t.table, static_cast<int>(k)), t.first[k]) << k;
    EXPECT_EQ(entry(t.table, 255), t.last);
    // Start values beyond any entry on either side, so that the first vector replaces the shortest
    // and no length falls below the longest.
    double shortest = 1e9, longest = 0;
    for (int k = 0; k < 256; k++) {
      shortest = std::min(shortest, length(entry(t.table, k)));
      longest = std::max(longest, length(entry(t.table, k)));
    }
    // The stated ranges are lengths to one decimal (the shortest of table 3, 52.95, is given as
    // 52.9): the extremes lie within 0.06 of them.
    EXPECT_NEAR(shortest, t.shortest, 0.06);
    // The margin allows for the rounded figures: table 13 reaches (10, 1), whose length 10.05 is
    // stated as 10.0.
    EXPECT_NEAR(longest, t.longest, 0.06);
  }
}

TEST(BlockTables, EveryVectorWithinFiveOfTheOriginIsInTheFirstTable) {
  std::set<vec> first;
  // A set, because only presence counts here, not the position: (3, 4) with 25 must be there, (4,
  // 4) with 32 is not asked for.
  for (int k = 0; k < 256; k++) first.insert(entry(13, k));
  for (int dy = -5; dy <= 5; dy++)
    for (int dx = -5; dx <= 5; dx++)
      if (dx * dx + dy * dy <= 25) {
        EXPECT_TRUE(first.count({dx, dy})) << dx << "," << dy;
      }
}

TEST(BlockTables, SequencesAreDistinctAndKeepTheirDirections) {
  // A set drops repeats, so six tables of 256 reach 1536 only if no vector occurs twice. The two
  // sequences have separate sets, as they may share vectors.
  std::set<vec> all, back;
  for (int t = 8; t <= 13; t++)
    for (int k = 0; k < 256; k++) all.insert(entry(t, k));
  EXPECT_EQ(all.size(), 1536u);
  for (int t = 1; t <= 6; t++)
    for (int k = 0; k < 256; k++) {
      vec v = entry(t, k);
      back.insert(v);
      EXPECT_TRUE(backward(v)) << t << ":" << k;
      EXPECT_TRUE(std::abs(v.first) >= 8 || std::abs(v.second) >= 8) << t << ":" << k;
      // Back into what is decoded: rows above the block row, or within it left of the block.
      EXPECT_TRUE(v.second <= -8 || (v.second <= 0 && v.first <= -8)) << t << ":" << k;
    }
  EXPECT_EQ(back.size(), 1536u);
  // Table 0 is not counted for repeats, only checked for its direction.
  for (int k = 0; k < 256; k++) EXPECT_TRUE(backward(entry(0, k))) << k;
}

// Rings grow outward: within a table no entry is more than a ring width shorter than an
// entry before it.
TEST(BlockTables, SequencesGrowOutward) {
  // The first tables of the two sequences, 8 to 13 and 1 to 6; the circle tables 7 and 0 are left
  // out.
  for (int first : {8, 1})
    for (int t = first; t < first + 6; t++) {
      double longest = 0;
      for (int k = 0; k < 256; k++) {
        double l = length(entry(t, k));
        // Entries are ordered by angle within a ring, so lengths may dip a little: after a longest
        // of 12.0, 10.5 passes and 10.3 fails.
        EXPECT_GT(l, longest - 1.6) << t << ":" << k;
        // Compares with the longest so far, not the entry before, so that many small steps inward
        // cannot add up unnoticed.
        longest = std::max(longest, l);
      }
    }
}

}  // namespace
