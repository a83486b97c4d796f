// Geometry shared by the actors' and the level's collision tests.
#pragma once

#include <vector>

#include "game/vk_actor.h"

namespace vk_actorintern {

struct V3 {
  float x, y, z;
};

inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 scale(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The nearest points of the segments p0 p1 and q0 q1 (p on the first, q on the second), clamped to
// both segments, with degenerate (point) segments allowed; parallel segments give one of their
// pairs at the least distance. Returns the distance.
float closestsegments(V3 p0, V3 p1, V3 q0, V3 q1, V3 *p, V3 *q);

// The actor's collision axis: from its position up by its cylinder size, or, when its model
// mirrors the cylinder, from size above to size below its position.
void axis(const vk_tactor *actor, V3 *top, V3 *bottom);

// A level's actor as a list of them was read: its place in the level's list, position, cylinder
// radius and size.
struct reachof {
  float pos[3], radius, size;
  int index;
};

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
  mutable std::vector<int32_t> chosen;
};

// vk_base_testcol3dcylinder, with the actors read from `near` when it is a reading of this
// level's list and the hooks reach the level's own list (null: read through the hooks).
int basecylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius, float *endx,
                 float *endy, float *endz, float *normx, float *normy, float *normz, int flag,
                 const actorreach *near);
// vk_actor_testcol3d, its actors read from `near` as basecylinder reads them.
int testcol3d(vk_tactor *actor, int id, float radius, const actorreach *near);

}  // namespace vk_actorintern
