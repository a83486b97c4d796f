// Geometry shared by the actors' and the level's collision tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/vk_actor.h"
#include "math/vk_math.h"

namespace vk_actorintern {

struct V3 {
  float x, y, z;
};

inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 scale(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// (x, y, z) turned by the actor's angles, from its frame to the level's.
inline void turn(const vk_tactor *actor, float *vectorx, float *vectory, float *vectorz) {
  const float sx = vk_math_getfsin(actor->ang[0]), cx = vk_math_getfcos(actor->ang[0]);
  const float sy = vk_math_getfsin(actor->ang[1]), cy = vk_math_getfcos(actor->ang[1]);
  const float sz = vk_math_getfsin(actor->ang[2]), cz = vk_math_getfcos(actor->ang[2]);
  const float x = *vectorx, y = *vectory, z = *vectorz;
  *vectorx = -(cy * cz * x - (sz * cx + cz * sy * sx) * y + (sz * sx - cz * sy * cx) * z);
  *vectory = -(-cy * sz * x - (cz * cx - sz * sy * sx) * y + (sz * sy * cx + cz * sx) * z);
  *vectorz = -(sy * x + cy * sx * y + cy * cx * z);
}

// The nearest points of the segments p0 p1 and q0 q1 (p on the first, q on the second), clamped to
// both segments, with degenerate (point) segments allowed; parallel segments give one of their
// pairs at the least distance. Returns the distance.
float closestsegments(V3 p0, V3 p1, V3 q0, V3 q1, V3 *p, V3 *q);

// The actor's collision axis: from its position up by its cylinder size, or, when its model
// mirrors the cylinder, from size above to size below its position.
void axis(const vk_tactor *actor, V3 *top, V3 *bottom);

// A level's actor as a list of them was read: its place in the level's list, position, cylinder
// size and radius (in the actor record's order, so that the two are compared as one pair).
struct reachof {
  float pos[3], size, radius;
  int index;
};

// x0..x1 widened past the rounding of tests that keep a place only within it (a relative margin
// far above a float's).
inline void widen(float *x0, float *x1) {
  const float m = 1e-4f * (std::fabs(*x0) + std::fabs(*x1)) + 1e-3f;
  *x0 -= m;
  *x1 += m;
}

// The level's actors as read at one time, for the tests of many moves while none of them moves
// and the list does not change: the actors in the list's order (the empty cells left out), the
// largest radius and distance from 0 on x and z among them, and whether any of those is not a
// number. Whoever keeps one reads it again after anything that may move an actor (a script).
struct actorreach {
  const vk_tbase *base = nullptr;
  int nbactor = 0;
  std::vector<reachof> list;
  std::vector<float> xs, zs;  // the actors' x and z again, side by side
  float radius = 0, far[3] = {0, 0, 0};
  bool nan = false;
  void read(vk_tbase *b);
  // The places in the list of the actors whose x and z `keep` holds for, in order, into `chosen`;
  // their count.
  template <class Keep>
  int select(Keep keep) const {
    int n = 0;
    for (size_t i = 0; i < xs.size(); i++) {
      chosen[static_cast<size_t>(n)] = static_cast<int32_t>(i);
      n += keep(xs[i], zs[i]) ? 1 : 0;
    }
    return n;
  }
  // The same when `keep` holds only inside x0..x1 and z0..z1 (both widened past rounding by the
  // caller): only the actors of the grid's cells over that rectangle are tried, and those whose x
  // or z is not a finite number.
  template <class Keep>
  int select(float x0, float x1, float z0, float z1, Keep keep) const {
    int c0, c1, r0, r1;
    if (!(x0 <= x1) || !(z0 <= z1) || columns == 0) return select(keep);
    c0 = column(x0), c1 = column(x1), r0 = row(z0), r1 = row(z1);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 9) return select(keep);
    // The places marked (each is in one cell or outside), then read in the list's order: no sort
    // whose branches the places decide. Up to 64 places, the marks stay in a register and each
    // cell's are one word.
    const size_t words = (xs.size() + 63) / 64;
    uint64_t one = outsidebits;
    if (words > 1) {
      tried.assign(words, 0);
      for (int32_t i : outside) tried[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
    }
    uint64_t *marks = words > 1 ? tried.data() : &one;
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) {
        const size_t cell = static_cast<size_t>(r * columns + c);
        if (words <= 1) {
          one |= cellbits[cell];
        } else {
          for (int32_t k = first[cell]; k < first[cell + 1]; k++) {
            const int32_t i = members[static_cast<size_t>(k)];
            marks[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
          }
        }
      }
    int n = 0;
    for (size_t w = 0; w < words; w++)
      for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
        const int32_t i = static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
        chosen[static_cast<size_t>(n)] = i;
        n += keep(xs[static_cast<size_t>(i)], zs[static_cast<size_t>(i)]) ? 1 : 0;
      }
    return n;
  }
  // The same over the rectangle lo..hi grown by `grow` on x and z (the places `keep` may hold),
  // widened past rounding.
  template <class Keep>
  int selectaround(const float lo[3], const float hi[3], const float grow[3], Keep keep) const {
    float x0 = lo[0] - grow[0], x1 = hi[0] + grow[0], z0 = lo[2] - grow[2], z1 = hi[2] + grow[2];
    widen(&x0, &x1);
    widen(&z0, &z1);
    return select(x0, x1, z0, z1, keep);
  }
  mutable std::vector<int32_t> chosen;

  // The grid: columns x rows cells over the finite places' x and z; cell c holds
  // members[first[c]] up to members[first[c + 1]] in the list's order; outside: the places whose
  // x or z is not finite. A place's cell is where column() and row() put it: both grow with their
  // argument and stay inside the grid, so the cells over a rectangle hold every place in it.
  int columns = 0, rows = 0;
  float left = 0, top = 0, across = 0, down = 0;  // the first cell's corner, cells per unit
  std::vector<int32_t> first, members, outside, cellof;
  // Up to 64 places: each cell's members and the outside ones as a bit per place.
  std::vector<uint64_t> cellbits;
  uint64_t outsidebits = 0;
  std::vector<reachof> previous;  // the reading before, whose grid this may still be
  mutable std::vector<uint64_t> tried;  // a bit per place: those of the cells tried
  int column(float x) const { return clampcell((x - left) * across, columns); }
  int row(float z) const { return clampcell((z - top) * down, rows); }
  static int clampcell(float v, int n) { return !(v > 0.0f) ? 0 : v >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(v); }
  void grid();
  // Whether reading the level's list would give the places held.
  bool unchanged(const vk_tbase *b) const;
};

// vk_base_testcol3dcylinder, with the actors read from `near` when it is a reading of this
// level's list and the hooks reach the level's own list (null: read through the hooks).
int basecylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius, float *endx,
                 float *endy, float *endz, float *normx, float *normy, float *normz, int flag,
                 const actorreach *near);
// basecylinder's test of the actors alone (a level without event boxes, a flag without the world),
// the actors read from `near` as basecylinder reads them. `places` (null: none), for a reading of
// up to 64 places none of which is not a number: the places to try (bit i for the reading's i-th),
// among which every one the move may reach; the others are passed over.
int actorscylinder(vk_tbase *base, int id, const float start[3], float radius, float end[3], float norm[3], int flag,
                   const actorreach &near, const uint64_t *places = nullptr);
// vk_actor_testcol3d, its actors read from `near` as basecylinder reads them.
int testcol3d(vk_tactor *actor, int id, float radius, const actorreach *near);

}  // namespace vk_actorintern
