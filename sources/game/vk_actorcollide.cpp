// The actors' collision: the horizontal move with its ground probe, the plain sweep, the push
// apart of two actors, the actor and event-box tests, the sight test, and the collision state.
#include <cmath>
#include <cstdlib>

#include "game/vk_actorintern.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"

namespace vk_actorintern {

// Resolves an actor's move against the level, parts overlapping actors and answers contact and
// sight questions. Both move tests sweep from colpos, the place the last test left, to pos, the
// wished place, and write the corrected place to both, except that vk_actor_testcol2d puts the
// ground height in colpos y and leaves pos y alone. While they run, the actor's colcylinderid is 0
// so that the level's tests do not find the actor itself. The tests against another actor or an
// event box use the path from previouspos to pos instead, and the segment helpers serve such
// capsule tests.
float closestsegments(V3 p0, V3 p1, V3 q0, V3 q1, V3 *p, V3 *q) {
  const V3 d1 = sub(p1, p0), d2 = sub(q1, q0), r = sub(p0, q0);
  // These are the squared lengths of the two segments; 0 means the segment is a single point and
  // must not be divided by.
  const float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
  float s = 0.0f, t = 0.0f;
  if (a <= 0.0f && e <= 0.0f) {
    s = t = 0.0f;
  } else if (a <= 0.0f) {
    t = clamp01(f / e);
  } else {
    const float c = dot(d1, r);
    if (e <= 0.0f) {
      s = clamp01(-c / a);
    } else {
      const float b = dot(d1, d2), denom = a * e - b * b;
      // Parallel segments make denom 0; any s would then do as a start, so 0 is taken and t is
      // worked out from it.
      s = denom > 0.0f ? clamp01((b * f - c * e) / denom) : 0.0f;
      // Take (0,0,0)-(4,0,0) against (6,-1,0)-(6,3,0): s comes out as 1.5 and is clamped to 1, t
      // is 4/16 = 0.25, and the points (4,0,0) and (6,0,0) lie 2 apart.
      t = (b * s + f) / e;
      // When t leaves its segment it is pinned to an end, and s must be solved again for that end,
      // or the pair would no longer be the closest.
      if (t < 0.0f) {
        t = 0.0f;
        s = clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = clamp01((b - c) / a);
      }
    }
  }
  *p = add(p0, scale(d1, s));
  *q = add(q0, scale(d2, t));
  V3 v = sub(*p, *q);
  return std::sqrt(dot(v, v));
}

// As y points down, the top has the smaller y. At pos y 10 with size 4 the axis runs from 6 to 10,
// or from 6 to 14 when mirrored. An actor without a model counts as unmirrored.
void axis(const vk_tactor *actor, V3 *top, V3 *bottom) {
  const vk_tactorhooks &h = *vk_actor_gethooks();
  bool mirrored = actor->model.get() && (h.getmodelflag(actor->model) & vk_actor_modelmirrorcolcylinder);
  float x = actor->pos[0], y = actor->pos[1], z = actor->pos[2], size = actor->colcylindersize;
  *top = {x, y - size, z};
  *bottom = {x, mirrored ? y + size : y, z};
}

}  // namespace vk_actorintern

using namespace vk_actorintern;

namespace {

bool mirrored(const vk_tactor *actor) {
  return actor->model.get() &&
         (vk_actor_gethooks()->getmodelflag(actor->model) & vk_actor_modelmirrorcolcylinder) != 0;
}

float mass(const vk_tactor *actor) {
  return actor->model.get() ? vk_actor_gethooks()->getmodelmass(actor->model) : 0.0f;
}

// Reads and clears the flag in one go, so that a forced collision is reported by one test and not
// by the next.
int takeforced(vk_tactor *actor) {
  int forced = (actor->flags & vk_actor_flagforcecollision) ? 1 : 0;
  actor->flags &= ~uint32_t(vk_actor_flagforcecollision);
  return forced;
}

void setlast(vk_tactor *actor, bool hit) {
  if (hit)
    actor->flags |= vk_actor_flaglastcollision;
  else
    actor->flags &= ~uint32_t(vk_actor_flaglastcollision);
}

// One cylinder sweep of the horizontal stage: on a hit the end is pushed out a further radius
// along the normal and put back at the sweep's height.
int sweep(vk_tbase *base, int id, float c, float fromx, float fromy, float fromz, float *j, float *k, float *n,
          float height) {
  float nx, ny, nz;
  int r = vk_base_testcol3dcylinder(base, id, fromx, fromy, fromz, c, j, k, n, &nx, &ny, &nz, vk_base_coltypeall);
  // The normal's y is ignored and the height restored, so a slope cannot raise or lower the actor
  // in this stage. With radius 2 and normal (1,0,0), an end at x 5 moves to x 7.
  if (r) {
    *j += c * nx;
    *n += c * nz;
    *k = height;
  }
  return r;
}

// Start and end are the same point, so this checks for overlap where the sweep ended and pushes
// the point out in place.
int sphere(vk_tbase *base, int id, float radius, float *j, float *k, float *n) {
  float nx, ny, nz;
  return vk_base_testcol3dsphere(base, id, *j, *k, *n, radius, j, k, n, &nx, &ny, &nz, vk_base_coltypeall);
}

}  // namespace

int vk_actor_testcol2d(vk_tactor *actor, int id, float height, float c, float d) {
  if (actor == nullptr) return 0;
  int hit = takeforced(actor);
  // The old colpos is the start of the sweeps and must be saved before the next line overwrites
  // it.
  float old[3] = {actor->colpos[0], actor->colpos[1], actor->colpos[2]};
  for (int i = 0; i < 3; i++) actor->colpos[i] = actor->pos[i];
  // The forced flag is already used up here, and colpos is left equal to pos. The return must stay
  // above the line that clears the id, which would otherwise not be restored.
  if (actor->flags & vk_actor_flagnocollision3d) return 0;
  const vk_tactorhooks &h = *vk_actor_gethooks();
  vk_tbase *base = h.getinstalledbase();
  int savedid = actor->colcylinderid;
  actor->colcylinderid = 0;
  const float *pos = actor->pos;
  float j = pos[0], k = pos[1] + height, n = pos[2];
  // An actor that has not moved since its last test skips the horizontal stage but still gets its
  // ground probed, as the floor may have changed.
  bool still = old[0] == pos[0] && old[1] == pos[1] && old[2] == pos[2];
  if (!(actor->flags & vk_actor_flagnocollision2d) && !still) {
    if (d <= 0.0f) {
      hit |= sweep(base, id, c, old[0], old[1] + height, old[2], &j, &k, &n, pos[1] + height);
      hit |= sphere(base, id, actor->colcylinderradius, &j, &k, &n);
    } else {
      float size = actor->colcylindersize;
      // The head gets its own pass when its sphere would sit clearly above the lower one. With d 2
      // and height -3, a size of 10 gives 8 > 5 and runs it, while a size of 6 gives 4 > 5 and
      // does not.
      if (size - d > d - height) {
        // This centres the sphere so that its top meets the cylinder's top: pos y 100, size 10 and
        // d 2 give 92, and the sphere reaches up to 90.
        k = pos[1] - size + d;
        hit |= sweep(base, id, c, old[0], old[1] - size + d / 2, old[2], &j, &k, &n, k);
        hit |= sphere(base, id, d, &j, &k, &n);
      }
      // The height is set afresh for the lower pass, while j and n keep the corrections of the
      // upper one.
      k = pos[1] + height;
      hit |= sweep(base, id, c, old[0], old[1] + height, old[2], &j, &k, &n, k);
      hit |= sphere(base, id, d, &j, &k, &n);
    }
    vk_tworld3d *world = base ? h.getworld3d(base) : nullptr;
    vk_tfastcol3d *mesh = world ? h.getfastcol3d(world) : nullptr;
    if (mesh) {
      int hint = actor->fastcolhint;
      hit |= h.fastcol3dtest(mesh, &hint, old[0], old[1] + height, old[2], &j, &k, &n);
      actor->fastcolhint = hint;
    }
  }
  actor->colpos[0] = j;
  actor->colpos[2] = n;
  // The ground: down from the given height, else from far above down to below the feet.
  const float far = 8388607.0f;
  // The probe stands at the corrected x and z, so the ground found is the one under the place
  // where the actor ends up. Adding far goes down, since y points down.
  float top = pos[1] + height, gx = j, gy = top + far, gz = n, nx, ny, nz;
  int ground = vk_base_testcol3dcylinder(base, id, j, top, n, c, &gx, &gy, &gz, &nx, &ny, &nz, vk_base_coltypeall);
  if (!ground) {
    // The first probe's end is set anew for the second. With pos y 100 and height -3, that one
    // ends at 103, a little below the feet.
    gx = j, gy = pos[1] - height, gz = n;
    ground = vk_base_testcol3dcylinder(base, id, j, top - far, n, c, &gx, &gy, &gz, &nx, &ny, &nz, vk_base_coltypeall);
  }
  if (ground) {
    actor->colnorm[0] = nx, actor->colnorm[1] = ny, actor->colnorm[2] = nz;
    // The swept shape stops one radius above the surface, so the radius is added back: a stop at
    // 96 with radius 4 means ground at 100.
    actor->colpos[1] = gy + c;
  } else {
    actor->colnorm[0] = 0.0f, actor->colnorm[1] = -1.0f, actor->colnorm[2] = 0.0f;
    actor->colpos[1] = 0.0f;
  }
  // The y of pos is left for the caller, who finds the ground height in colpos.
  actor->pos[0] = actor->colpos[0];
  actor->pos[2] = actor->colpos[2];
  setlast(actor, hit != 0);
  actor->colcylinderid = savedid;
  return hit;
}

int vk_actor_testcol3d(vk_tactor *actor, int id, float radius) { return testcol3d(actor, id, radius, nullptr); }

// Unlike the horizontal test, this reads neither of the flags that switch collision off. The
// sweep's end is pos itself, so the correction lands there directly.
int vk_actorintern::testcol3d(vk_tactor *actor, int id, float radius, const actorreach *near) {
  if (actor == nullptr) return 0;
  int forced = takeforced(actor);
  int savedid = actor->colcylinderid;
  actor->colcylinderid = 0;
  float nx, ny, nz;
  int hit = basecylinder(vk_actor_gethooks()->getinstalledbase(), id, actor->colpos[0], actor->colpos[1],
                         actor->colpos[2], radius, &actor->pos[0], &actor->pos[1], &actor->pos[2], &nx, &ny, &nz,
                         vk_base_coltypeall, near);
  // Without a hit col3dnorm keeps the normal of the last one.
  if (hit) actor->col3dnorm[0] = nx, actor->col3dnorm[1] = ny, actor->col3dnorm[2] = nz;
  for (int i = 0; i < 3; i++) actor->colpos[i] = actor->pos[i];
  setlast(actor, forced || hit);
  actor->colcylinderid = savedid;
  return forced | hit;
}

int vk_actor_recalecol2dactor(vk_tactor *a, vk_tactor *b) {
  // The flag on the first actor cancels the push, while on the second it merely keeps that one in
  // place, as the shares below show.
  if (a == nullptr || b == nullptr || a == b || (a->flags & vk_actor_flagnocollisionactor) ||
      (a->colcylinderid & b->colcylinderid) == 0)
    return 0;
  float dy = b->pos[1] - a->pos[1];
  float both = a->colcylindersize + b->colcylindersize;
  // For unmirrored cylinders the lower actor's size decides. With a at y 100 and b at y 103, a
  // size of 4 for b reaches up to a, and a size of 2 does not.
  if (dy > 0.0f ? dy > (mirrored(b) ? both : b->colcylindersize) : -dy > (mirrored(a) ? both : a->colcylindersize))
    return 0;
  float dx = b->pos[0] - a->pos[0], dz = b->pos[2] - a->pos[2];
  float dist = std::sqrt(dx * dx + dz * dz);
  // Two actors on one vertical line are parted along +x, as the sphere test parts them.
  float ux = 1.0f, uz = 0.0f;
  if (dist > 0.0f) ux = dx / dist, uz = dz / dist;
  float pen = a->colcylinderradius + b->colcylinderradius - dist;
  if (pen <= 0.0f) return 0;
  // In each case the shares add up to 1, so the pair moves apart by the whole overlap. A model of
  // mass 0 stays put when the other has mass; two equal masses, zero included, split it evenly.
  float ma = mass(a), mb = mass(b), sa, sb;  // shares of the penetration each one moves
  if (b->flags & vk_actor_flagnocollisionactor)
    sa = 1.0f, sb = 0.0f;
  else if (ma == mb)
    sa = sb = 0.5f;
  else if (ma == 0.0f)
    sa = 0.0f, sb = 1.0f;
  else if (mb == 0.0f)
    sa = 1.0f, sb = 0.0f;
  else
    sa = ma / (ma + mb), sb = mb / (ma + mb);
  // Radii 2 and 3 at distance 4 overlap by 1; with equal masses each actor moves 0.5 and they end
  // 5 apart, just touching. Heights are not changed.
  a->pos[0] -= ux * pen * sa;
  a->pos[2] -= uz * pen * sa;
  b->pos[0] += ux * pen * sb;
  b->pos[2] += uz * pen * sb;
  return 1;
}

int vk_actor_testcol2dactor(vk_tactor *a, vk_tactor *b) {
  if (a == nullptr || b == nullptr || a == b || (a->flags & vk_actor_flagnocollisionactor) ||
      (a->colcylinderid & b->colcylinderid) == 0)
    return 0;
  V3 top, bottom, p, q;
  axis(b, &top, &bottom);
  // Testing the whole step catches an actor that passes through another between two frames. A step
  // from x -5 to x 5 that passes 1 beside the axis hits when the radii add up to 2, though both
  // ends are far off.
  float d = closestsegments({a->previouspos[0], a->previouspos[1], a->previouspos[2]},
                            {a->pos[0], a->pos[1], a->pos[2]}, top, bottom, &p, &q);
  return d < a->colcylinderradius + b->colcylinderradius ? 1 : 0;
}

int vk_actor_testeventbox(vk_tactor *actor, vk_teventbox *eventbox, float radius) {
  if (actor == nullptr || eventbox == nullptr) return 0;
  return vk_eventbox_test(eventbox, actor->previouspos[0], actor->previouspos[1], actor->previouspos[2],
                          actor->pos[0], actor->pos[1], actor->pos[2], radius);
}

int vk_actor_checkactorvisible(vk_tactor *a, vk_tactor *b, float distancemin, float distancemax, int anglemax,
                               float headheight, float targetheadheight, float collisionradius, int collisionid,
                               int flag) {
  if (a == nullptr || b == nullptr || a == b) return 0;
  float dx = a->pos[0] - b->pos[0], dy = 4.0f * (a->pos[1] - b->pos[1]), dz = a->pos[2] - b->pos[2];
  float sum = dx * dx + dy * dy + dz * dz;
  // Closer than the minimum counts as seen whatever the flag asks, even behind the back or through
  // a wall.
  if (distancemin * distancemin > sum) return 1;
  if (sum > distancemax * distancemax) return 0;
  if (flag & vk_actor_checkactorvisible_cone) {
    int direction = vk_math_getargument(b->pos[0] - a->pos[0], b->pos[2] - a->pos[2]) + 2048;
    int facing = a->ang[1];
    // Angles must be on the same turn before they are subtracted: 8190 and 10 are 12 units apart,
    // but plain subtraction gives 8180.
    vk_math_prepinterpolang(&direction, &facing);
    bool inside = std::abs(direction - facing) < anglemax;
    // The cone alone settles the answer when no ray is asked for, and a target outside it costs no
    // ray. anglemax counts to each side, so 1024 covers a quarter of a turn in total.
    if (!(flag & vk_actor_checkactorvisible_ray) || !inside) return inside ? 1 : 0;
  }
  // With neither flag set, a target between the two distances is not seen.
  if (!(flag & vk_actor_checkactorvisible_ray)) return 0;
  float ex = b->pos[0], ey = b->pos[1] + targetheadheight, ez = b->pos[2], nx, ny, nz;
  // Other actors do not block the view, since the static type leaves them out. The corrected end
  // goes to locals and is dropped.
  int hit = vk_base_testcol3dcylinder(vk_actor_gethooks()->getinstalledbase(), collisionid, a->pos[0],
                                      a->pos[1] + headheight, a->pos[2], collisionradius, &ex, &ey, &ez, &nx, &ny,
                                      &nz, vk_base_coltypestatic);
  return hit ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// State

namespace {

void setbit(vk_tactor *actor, uint32_t bit, bool on) {
  if (actor == nullptr) return;
  if (on)
    actor->flags |= bit;
  else
    actor->flags &= ~bit;
}
// A null actor gives 0, so the queries report its collision as off.
int isclear(vk_tactor *actor, uint32_t bit) { return actor && !(actor->flags & bit) ? 1 : 0; }

void get3(const float *v, float *x, float *y, float *z) {
  if (x) *x = v[0];
  if (y) *y = v[1];
  if (z) *z = v[2];
}
void set3(float *v, float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }

}  // namespace

// The flag stays set until the next move test takes it.
void vk_actor_forcecollision(vk_tactor *actor) { setbit(actor, vk_actor_flagforcecollision, true); }
// The stored bits mean "no collision", so enabling clears one and a zero flag word has collision
// on.
void vk_actor_enablecollision2d(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollision2d, false); }
void vk_actor_disablecollision2d(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollision2d, true); }
int vk_actor_iscollision2d(vk_tactor *actor) { return isclear(actor, vk_actor_flagnocollision2d); }
void vk_actor_enablecollision3d(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollision3d, false); }
void vk_actor_disablecollision3d(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollision3d, true); }
int vk_actor_iscollision3d(vk_tactor *actor) { return isclear(actor, vk_actor_flagnocollision3d); }
void vk_actor_enablecollisionactor(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollisionactor, false); }
void vk_actor_disablecollisionactor(vk_tactor *actor) { setbit(actor, vk_actor_flagnocollisionactor, true); }
int vk_actor_iscollisionactor(vk_tactor *actor) { return isclear(actor, vk_actor_flagnocollisionactor); }
int vk_actor_getlastcollision(vk_tactor *actor) {
  return actor && (actor->flags & vk_actor_flaglastcollision) ? 1 : 0;
}
void vk_actor_getcolpos(vk_tactor *actor, float *x, float *y, float *z) {
  if (actor) get3(actor->colpos, x, y, z);
}
// Moves the start of the next sweep. Set equal to pos, it makes vk_actor_testcol2d skip its
// horizontal stage.
void vk_actor_setcolpos(vk_tactor *actor, float x, float y, float z) {
  if (actor) set3(actor->colpos, x, y, z);
}
void vk_actor_getcolnorm(vk_tactor *actor, float *x, float *y, float *z) {
  if (actor) get3(actor->colnorm, x, y, z);
}
void vk_actor_setcolnorm(vk_tactor *actor, float x, float y, float z) {
  if (actor) set3(actor->colnorm, x, y, z);
}
void vk_actor_getcol3dnorm(vk_tactor *actor, float *x, float *y, float *z) {
  if (actor) get3(actor->col3dnorm, x, y, z);
}
void vk_actor_getcolcylinder(vk_tactor *actor, float *size, float *radius) {
  if (actor == nullptr) return;
  if (size) *size = actor->colcylindersize;
  if (radius) *radius = actor->colcylinderradius;
}
void vk_actor_setcolcylinder(vk_tactor *actor, float size, float radius) {
  if (actor == nullptr) return;
  actor->colcylindersize = size;
  actor->colcylinderradius = radius;
}
int vk_actor_getcolcylinderid(vk_tactor *actor) { return actor ? actor->colcylinderid : 0; }
// The id is a bit mask: two actors meet in the pair tests when they share a bit, as 6 and 2 do but
// 4 and 2 do not.
void vk_actor_setcolcylinderid(vk_tactor *actor, int id) {
  if (actor) actor->colcylinderid = id;
}
