// The block decoders' vector tables are kept as constants: built again here from the rules they
// were made by (told where they are kept, vk_blocktables.cpp), every entry must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "blockcodec/vk_crunch_blocks.h"

namespace {

typedef vk_tcrunchvector vec;

// The head fills a table's first slots and the tail its last; buildsequence works out what lies
// between. Head and tail are taken as given, without the range test: (10, 0) ends table 13
// although its squared length 100 is above 96.
struct tableplan {
  int table;
  // Both ends of lo..hi belong to the range. Candidates up to dense are taken without gaps, the
  // longer ones only sampled; 0 means sampling throughout.
  int lo, hi, dense;  // squared lengths
  std::vector<vec> head, tail;
};

// All directions, tables 13..8: rings around (0, 0).
const tableplan planall[] = {
    {13, 0, 96, 25,
     {{0, 0},  {1, 0},  {0, 1},  {-1, 0}, {0, -1}, {1, 1},   {-1, 1},  {-1, -1}, {1, -1}, {2, 0},
      {0, 2},  {-2, 0}, {0, -2}, {2, 1},  {1, 2},  {-1, 2},  {-2, 1},  {-2, -1}, {-1, -2}, {1, -2},
      {2, -1}, {3, 0},  {2, 2},  {0, 3},  {-2, 2}, {-3, 0},  {-2, -2}, {0, -3},  {2, -2}, {3, 1}},
     {{10, 0}, {10, 1}, {1, 10}, {0, 10}, {-1, 10}, {-10, 1}, {-10, 0}}},
    {12, 97, 290, 0, {{-10, -1}, {-1, -10}, {0, -10}, {1, -10}, {10, -1}}, {{12, -12}}},
    {11, 274, 578, 0, {{14, -9}, {17, 0}, {0, 17}, {-17, 0}, {0, -17}}, {{24, 0}, {22, 9}, {9, 22}}},
    {10, 565, 927, 0, {{0, 24}, {-9, 22}, {-22, 9}, {-24, 0}}, {{-17, -25}}},
    {9, 910, 1425, 0, {{-5, -30}, {5, -30}, {17, -25}, {25, -17}}, {{21, 31}}},
    {8, 1396, 1975, 0, {{7, 37}, {-7, 37}, {-21, 31}, {-31, 21}}, {{24, 37}}},
};

// Backward only, tables 6..1.
const tableplan planback[] = {
    {6, 64, 592, 0,
     {{-8, 0}, {-8, -1}, {-1, -8}, {0, -8}, {1, -8}, {-8, -3}, {-3, -8}, {3, -8}, {-9, 0}, {-9, -1},
      {-1, -9}, {0, -9}},
     {{-4, -24}}},
    {5, 589, 1524, 0, {{4, -24}, {-25, 0}, {-23, -9}, {-9, -23}}, {{-15, -36}}},
    {4, 1502, 2814, 0, {{15, -36}, {36, -15}, {-32, -22}, {-28, -28}}, {{44, -29}}},
    {3, 2794, 4428, 0, {{-52, -10}, {-49, -20}, {-20, -49}, {-10, -52}}, {{-13, -65}}},
    {2, 4390, 6472, 0, {{13, -65}, {65, -13}, {-67, 0}, {0, -67}}, {{79, -15}}},
    {1, 6489, 8883, 0, {{-57, -57}, {57, -57}, {-67, -45}, {-45, -67}}, {{87, -36}}},
};

int len2(vec v) { return v.dx * v.dx + v.dy * v.dy; }

// Accepts rows at least 8 up, or anything not below that is at least 8 to the left: (20, -8) and
// (-8, 0) pass, (-7, -7) and (8, 0) do not.
bool backward(vec v) { return v.dy <= -8 || (v.dy <= 0 && v.dx <= -8); }

// Angle from the sequence's starting axis, 0 .. 2 pi.
double angle(vec v, bool back) {
  const double pi = 3.14159265358979323846;
  double a = std::atan2(static_cast<double>(v.dy), static_cast<double>(v.dx));
  // Turns the start to the left-pointing axis: (-1, 0) goes from pi to 0, and (0, -1) from -pi/2
  // to -3 pi/2, which the loop below wraps to pi/2.
  if (back) a -= pi;
  while (a < 0) a += 2 * pi;
  return a;
}

bool same(vec a, vec b) { return a.dx == b.dx && a.dy == b.dy; }

bool listed(const std::vector<vec> &list, vec v) {
  for (vec w : list)
    if (same(v, w)) return true;
  return false;
}

// Fills the plan's tables in the order listed, which matters: each table may only use vectors that
// the earlier ones left over.
void buildsequence(vec (*tables)[vk_crunch_nbvector], const tableplan *plan, int nbtable, bool back) {
  std::vector<vec> pinned, used;
  // Heads and tails of all tables are set aside before any is filled. Otherwise table 12, whose
  // range reaches 290, could take (17, 0) with its 289, which table 11 needs in its head.
  for (int i = 0; i < nbtable; i++) {
    pinned.insert(pinned.end(), plan[i].head.begin(), plan[i].head.end());
    pinned.insert(pinned.end(), plan[i].tail.begin(), plan[i].tail.end());
  }
  // Different vectors of equal length differ in angle, so no ties remain and the sort gives one
  // order on every library.
  auto bylength = [back](vec a, vec b) {
    if (len2(a) != len2(b)) return len2(a) < len2(b);
    return angle(a, back) < angle(b, back);
  };
  for (int i = 0; i < nbtable; i++) {
    const tableplan &p = plan[i];
    // The extra 1 makes up for the cut of the root: 290 gives 17 + 1 = 18, so no vector in range
    // falls outside the square.
    int reach = static_cast<int>(std::sqrt(static_cast<double>(p.hi))) + 1;
    std::vector<vec> candidates;
    for (int dy = -reach; dy <= reach; dy++)
      for (int dx = -reach; dx <= reach; dx++) {
        vec v{dx, dy};
        if (len2(v) < p.lo || len2(v) > p.hi || (back && !backward(v))) continue;
        if (listed(pinned, v) || listed(used, v)) continue;
        candidates.push_back(v);
      }
    std::sort(candidates.begin(), candidates.end(), bylength);
    int want = vk_crunch_nbvector - static_cast<int>(p.head.size() + p.tail.size());
    std::vector<vec> chosen;
    size_t first = 0;
    // Relies on the candidates being sorted by length, since it stops at the first one above
    // dense.
    while (first < candidates.size() && len2(candidates[first]) <= p.dense && static_cast<int>(chosen.size()) < want)
      chosen.push_back(candidates[first++]);
    int rest = want - static_cast<int>(chosen.size());
    int n = static_cast<int>(candidates.size() - first);
    for (int k = 0; k < rest && n > 0; k++) {
      // Spreads the picks evenly from the first candidate to the last: 4 picks out of 10 take 0,
      // 3, 6 and 9. A single pick is handled apart because rest - 1 would divide by zero, and no
      // index repeats while n is at least rest.
      int pick = rest == 1 ? 0 : static_cast<int>(static_cast<int64_t>(k) * (n - 1) / (rest - 1));
      chosen.push_back(candidates[first + static_cast<size_t>(pick)]);
    }
    // Orders by rings one unit wide, then by angle, unlike bylength: (4, 0), (3, 3), (0, 4) here,
    // but (4, 0), (0, 4), (3, 3) there. Two vectors in the same direction are at least 1 apart in
    // length, so they never share a ring and tie.
    std::sort(chosen.begin(), chosen.end(), [back](vec a, vec b) {
      int ra = static_cast<int>(std::sqrt(static_cast<double>(len2(a))));
      int rb = static_cast<int>(std::sqrt(static_cast<double>(len2(b))));
      if (ra != rb) return ra < rb;
      return angle(a, back) < angle(b, back);
    });
    vec *out = tables[p.table];
    int at = 0;
    for (vec v : p.head) out[at++] = v;
    for (vec v : chosen)
      if (at < vk_crunch_nbvector - static_cast<int>(p.tail.size())) out[at++] = v;
    // Lands on the last slots only if the chosen vectors filled the whole middle, so a range must
    // hold enough candidates.
    for (vec v : p.tail) out[at++] = v;
    used.insert(used.end(), out, out + vk_crunch_nbvector);
  }
}

void buildcircle(vec *table, int rings, int points, double radius, double growth, double start, double step) {
  for (int k = 0; k < rings; k++) {
    double r = radius * std::pow(growth, k);
    for (int j = 0; j < points; j++) {
      double a = start + step * j;
      // Truncates toward zero, not to the nearest: radius 54.5 at 11.25 degrees is (53.45, 10.63)
      // and gives (53, 10). This also turns the tiny error of sin(pi) into a clean 0.
      table[k * points + j] = {static_cast<int32_t>(std::trunc(r * std::cos(a))),
                               static_cast<int32_t>(std::trunc(r * std::sin(a)))};
    }
  }
}

struct vectortables {
  vec t[vk_crunch_nbvectortable][vk_crunch_nbvector];
  vectortables() {
    const double pi = 3.14159265358979323846;
    buildcircle(t[7], 8, 32, 54.5, 1.25, 0.0, 2 * pi / 32);
    // Covers the upper half circle only: 16 steps of pi / 16 from the left axis, ending one step
    // short of the right one.
    buildcircle(t[0], 16, 16, 105.53, 1.125, pi, pi / 16);
    // Each call begins with an empty used list, so a vector may stand in both sequences but not
    // twice in one.
    buildsequence(t, planall, 6, false);
    buildsequence(t, planback, 6, true);
  }
};

TEST(BlockTables, TheKeptTablesAreTheOnesTheRulesMake) {
  static const vectortables built;
  for (int t = 0; t < vk_crunch_nbvectortable; t++)
    for (int k = 0; k < vk_crunch_nbvector; k++) {
      EXPECT_EQ(vk_crunch_vectortable[t][k].dx, built.t[t][k].dx) << t << " " << k;
      EXPECT_EQ(vk_crunch_vectortable[t][k].dy, built.t[t][k].dy) << t << " " << k;
    }
}

}  // namespace
