// Geometry shared by the actors' and the level's collision tests.
#pragma once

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

}  // namespace vk_actorintern
