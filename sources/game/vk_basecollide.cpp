// The level's collision tests: a vertical cylinder swept from a start to an end, and a sphere at an
// end, against the event boxes, the world with the level's collision callbacks, and the actors'
// cylinders or posed skins, in that order. Each hit corrects the end; the normal outputs keep the
// normal of the last hit and the 3D engine's collision record tells what was hit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_actorintern.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "math/vk_math.h"
#include "script/vk_plugin.h"

using namespace vk_actorintern;

namespace {

struct Test {
  vk_tbase *base;
  int id;
  V3 start;
  float radius;
  V3 end;
  V3 norm;
  int flag;
  bool sphere;
  int result;

  void hit(int r, V3 n) {
    result |= r;
    norm = n;
  }
};

void eventboxes(Test &t, const vk_tactorhooks &h) {
  int n = h.getnbeventbox(t.base);
  for (int i = 0; i < n; i++) {
    vk_teventbox *box = h.getindexedeventbox(t.base, i);
    if (box == nullptr) continue;
    V3 e = t.end, nn = {0, 0, 0};
    int r = t.sphere ? vk_eventbox_testcol3dsphere(box, t.id, t.start.x, t.start.y, t.start.z, t.radius, &e.x, &e.y,
                                                   &e.z, &nn.x, &nn.y, &nn.z)
                     : vk_eventbox_testcol3dcylinder(box, t.id, t.start.x, t.start.y, t.start.z, t.radius, &e.x,
                                                     &e.y, &e.z, &nn.x, &nn.y, &nn.z);
    // The cylinder sweep may move the end even without a face crossed (its closing sphere step).
    if (!t.sphere) t.end = e;
    if (r == 0) continue;
    t.end = e;
    if (t.sphere) t.start = e;
    t.hit(r, nn);
    vk_eng3d_col3dinfo.eventbox = i;
  }
}

void world(Test &t, const vk_tactorhooks &h) {
  vk_tworld3d *w = h.getworld3d(t.base);
  if (w) {
    V3 nn = {0, 0, 0};
    int r = t.sphere ? h.worldtestcol3dsphere(w, t.id, t.start.x, t.start.y, t.start.z, t.radius, &t.end.x, &t.end.y,
                                              &t.end.z, &nn.x, &nn.y, &nn.z)
                     : h.worldtestcol3dcylinder(w, t.id, t.start.x, t.start.y, t.start.z, t.radius, &t.end.x,
                                                &t.end.y, &t.end.z, &nn.x, &nn.y, &nn.z);
    if (r) {
      t.hit(r, nn);
      if (t.sphere) t.start = t.end;
    }
  }
  // The level's callback: the level, the id, start, radius and end in slots 0 to 8; it hands back
  // the corrected end in slots 6 to 8 and its normal in slots 9 to 11.
  vk_tplugincallback *cb = h.getcallback(t.base, t.sphere ? 1 : 0);
  if (cb == nullptr) return;
  vk_plugin_callbacksetvoidparameter(0, t.base);
  vk_plugin_callbacksetintparameter(1, t.id);
  const float in[12] = {t.start.x, t.start.y, t.start.z, t.radius, t.end.x, t.end.y, t.end.z,
                        t.norm.x,  t.norm.y,  t.norm.z};
  for (int i = 0; i < 10; i++) vk_plugin_callbacksetfloatparameter(2 + i, in[i]);
  int r = vk_plugin_callbackrunintfunction(cb);
  if (r == 0) return;
  t.end = {vk_plugin_callbackgetfloatparameter(6), vk_plugin_callbackgetfloatparameter(7),
           vk_plugin_callbackgetfloatparameter(8)};
  t.hit(r, {vk_plugin_callbackgetfloatparameter(9), vk_plugin_callbackgetfloatparameter(10),
            vk_plugin_callbackgetfloatparameter(11)});
}

void record(int type, int actor, const vk_tactor *a, V3 pos, V3 n) {
  vk_eng3d_col3dinfo.type = type;
  vk_eng3d_col3dinfo.actor = actor;
  vk_eng3d_col3dinfo.sector = a->currentsector;
  vk_eng3d_col3dinfo.posx = pos.x;
  vk_eng3d_col3dinfo.posy = pos.y;
  vk_eng3d_col3dinfo.posz = pos.z;
  vk_eng3d_col3dinfo.normx = n.x;
  vk_eng3d_col3dinfo.normy = n.y;
  vk_eng3d_col3dinfo.normz = n.z;
}

// Pushes the end out of the cylinder of axis point P: along n, by the two radii.
void pushout(Test &t, int index, const vk_tactor *a, V3 p, V3 n) {
  t.end = add(p, scale(n, t.radius + a->colcylinderradius));
  t.hit(1, n);
  record(vk_eng3dcol3dinfo_typeactor, index, a, t.end, n);
}

V3 unit(V3 v, float len) { return scale(v, 1.0f / len); }

// The point of the vertical axis nearest to q, exact.
V3 onaxis(V3 q, V3 top, V3 bottom) { return {top.x, q.y < top.y ? top.y : q.y > bottom.y ? bottom.y : q.y, top.z}; }

void cylinderactor(Test &t, int index, const vk_tactor *a, V3 top, V3 bottom) {
  V3 e, p;
  closestsegments(t.start, t.end, top, bottom, &e, &p);
  // The axis point taken again from the mover's point: a move at a height the axis spans is then
  // pushed out horizontally, however the nearest pair was rounded.
  p = onaxis(e, top, bottom);
  V3 v = sub(e, p);
  float d = std::sqrt(dot(v, v));
  float reach = t.radius + a->colcylinderradius;
  if (!(d < reach)) return;
  V3 n;
  if (d > 0.0f) {
    n = unit(v, d);
  } else {
    // The move passes through the axis: out horizontally toward the start, else along +x.
    V3 back = {t.start.x - p.x, 0.0f, t.start.z - p.z};
    float len = std::sqrt(dot(back, back));
    n = len > 0.0f ? unit(back, len) : V3{1.0f, 0.0f, 0.0f};
  }
  pushout(t, index, a, p, n);
}

void sphereactor(Test &t, int index, const vk_tactor *a, V3 top, V3 bottom) {
  // Exact, so that an end on the axis is seen as one (and pushed along +x).
  V3 p = onaxis(t.end, top, bottom);
  V3 v = sub(t.end, p);
  float d = std::sqrt(dot(v, v));
  if (!(d < t.radius + a->colcylinderradius)) return;
  pushout(t, index, a, p, d > 0.0f ? unit(v, d) : V3{1.0f, 0.0f, 0.0f});
}

// The actor's skin posed where it stands, its objects of another collision id hidden meanwhile.
void posedskin(Test &t, int index, vk_tactor *a, vk_tskin *skin, const vk_tactorhooks &h) {
  int level = 2;
  vk_tscn3d *scene = nullptr;
  for (; level >= 0 && scene == nullptr; level--) scene = h.skingetscn3d(skin, level);
  level++;
  if (scene == nullptr) return;
  int n = vk_scn3d_getnbobj3d(scene);
  for (int i = n - 1; i >= 0; i--) {
    vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
    if (o == nullptr) continue;
    if (vk_obj3d_ishidden(o))
      vk_obj3d_resetmarker(o);
    else
      vk_obj3d_setmarker(o);
    if (t.id & vk_obj3d_getcollisionid(o))
      vk_obj3d_unhide(o);
    else
      vk_obj3d_hide(o);
  }
  h.skinprocess(skin, t.base, level, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, 0);
  int object = -1, face = -1;
  V3 nn = {0, 0, 0};
  int r = t.sphere ? vk_scn3d_testcol3dspheredst(scene, t.id, t.start.x, t.start.y, t.start.z, t.radius, &t.end.x,
                                                 &t.end.y, &t.end.z, &object, &face, &nn.x, &nn.y, &nn.z)
                   : vk_scn3d_testcol3dcylinderdst(scene, t.id, t.start.x, t.start.y, t.start.z, t.radius, &t.end.x,
                                                   &t.end.y, &t.end.z, &object, &face, &nn.x, &nn.y, &nn.z);
  if (r) {
    vk_eng3d_col3dinfo.type = vk_eng3dcol3dinfo_typemodel;
    vk_eng3d_col3dinfo.actor = index;
    vk_eng3d_col3dinfo.sector = a->currentsector;
    t.hit(r, nn);
    if (t.sphere) t.start = t.end;
  }
  for (int i = n - 1; i >= 0; i--) {
    vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
    if (o == nullptr) continue;
    if (vk_obj3d_ismarker(o))
      vk_obj3d_unhide(o);
    else
      vk_obj3d_hide(o);
  }
}

// Whether the actor's axis lies clearly beyond reach of the move on some axis, however it is
// mirrored: every test below measures a distance at least that far (the margin covers rounding),
// so none could touch it. Not a number in the actor gives false; in the move, no test touches.
__attribute__((always_inline)) inline bool outofreach(const Test &t, const float *pos, float radius,
                                                      float cylindersize) {
  const float reach = t.radius + radius;
  // One axis: the move from s to e, the actor's axis from lo to hi. The horizontal axes first:
  // they part most actors.
  auto apart = [reach](float s, float e, float lo, float hi) {
    float from = s < e ? s : e, to = s < e ? e : s;
    float scale = std::fabs(from) + std::fabs(to) + std::fabs(lo) + std::fabs(hi) + reach;
    float margin = reach + 1e-4f * scale + 1e-3f;
    return lo > to + margin || hi < from - margin;
  };
  if (apart(t.start.x, t.end.x, pos[0], pos[0]) || apart(t.start.z, t.end.z, pos[2], pos[2])) return true;
  const float size = std::fabs(cylindersize);
  return apart(t.start.y, t.end.y, pos[1] - size, pos[1] + size);
}

// outofreach on x and z with the largest radius and distance from 0 of a reading of the actors:
// each margin is at least the one outofreach works out for any of them (the same sums of larger
// terms), so an actor it parts, outofreach parts too.
struct loosereach {
  float lo[3], hi[3], margin[3];
  loosereach(const Test &t, const actorreach &near) {
    const float reach = t.radius + near.radius;
    const float s[3] = {t.start.x, t.start.y, t.start.z}, e[3] = {t.end.x, t.end.y, t.end.z};
    for (int k : {0, 2}) {
      lo[k] = s[k] < e[k] ? s[k] : e[k];
      hi[k] = s[k] < e[k] ? e[k] : s[k];
      float scale = std::fabs(lo[k]) + std::fabs(hi[k]) + near.far[k] + near.far[k] + reach;
      margin[k] = (reach + 1e-4f * scale + 1e-3f) * 1.0001f;
    }
  }
  bool apart(float x, float z) const {
    return x > hi[0] + margin[0] || x < lo[0] - margin[0] || z > hi[2] + margin[2] || z < lo[2] - margin[2];
  }
};

// One actor within reach: its cylinder, or its posed skin.
void actor(Test &t, const vk_tactorhooks &h, int i, vk_tactor *a) {
  if ((a->colcylinderid & t.id) == 0 || a->model.get() == nullptr) return;
  const int m = h.getmodelflag(a->model);
  const bool cylinder = (m & vk_actor_modeldynamiccolcylinder) && (t.flag & vk_base_coltypedynamiccylinder);
  const int meshflag = t.sphere ? vk_base_coltypedynamiccylinder : vk_base_coltypedynamicmesh;
  // An actor neither solid as a cylinder nor as a posed skin for this test is passed through.
  if (!cylinder && (!(m & vk_actor_modeldynamiccollision) || !(t.flag & meshflag))) return;
  V3 top, bottom;
  axis(a, &top, &bottom);
  if (cylinder) {
    if (t.sphere)
      sphereactor(t, i, a, top, bottom);
    else
      cylinderactor(t, i, a, top, bottom);
    return;
  }
  vk_tskin *skin = h.getmodelskin(a->model);
  if (skin == nullptr) return;
  float reach = t.radius + a->colcylinderradius;
  V3 p, q;
  float d = t.sphere ? vk_math_getdistpointsegment(t.end.x, t.end.y, t.end.z, top.x, top.y, top.z, bottom.x,
                                                   bottom.y, bottom.z)
                     : closestsegments(t.start, t.end, top, bottom, &p, &q);
  if (d < reach) posedskin(t, i, a, skin, h);
}

// Whether a reading of the actors is this level's list as the hooks reach it now: nothing the
// test ran since (a level callback is a script) can have moved an actor.
bool usable(const Test &t, const vk_tactorhooks &h, const actorreach *near) {
  return near && t.base && near->base == t.base && near->nbactor == t.base->nbactor &&
         h.getnbactor == vk_base_getnbactor && h.getindexedactor == vk_base_getindexedactor &&
         h.getcallback(t.base, t.sphere ? 1 : 0) == nullptr;
}

void actors(Test &t, const vk_tactorhooks &h, const actorreach *near, const uint64_t *places = nullptr) {
  if (usable(t, h, near)) {
    // The reading's places equal the records': the same actors are out of reach. Once a hit
    // moved the end, the loose test no longer holds: the rest of the list is read one by one.
    size_t rest = near->list.size();
    // One place tried, in the list's order.
    auto tryat = [&](size_t at) {
      const reachof &r = near->list[at];
      if (outofreach(t, r.pos, r.radius, r.size)) return;
      const V3 end = t.end;
      actor(t, h, r.index, t.base->actor.get()[r.index].get());
      if (end.x != t.end.x || end.y != t.end.y || end.z != t.end.z) rest = at + 1;
    };
    if (places && !near->nan && near->list.size() <= 64) {
      // The caller's places, every one the move may reach among them.
      for (uint64_t bits = *places; bits != 0 && rest == near->list.size(); bits &= bits - 1)
        tryat(static_cast<size_t>(__builtin_ctzll(bits)));
    } else {
      const loosereach loose(t, *near);
      const int n = near->nan ? near->select([](float, float) { return true; })
                              : near->selectaround(loose.lo, loose.hi, loose.margin,
                                                   [&loose](float x, float z) { return !loose.apart(x, z); });
      for (int k = 0; k < n && rest == near->list.size(); k++)
        tryat(static_cast<size_t>(near->chosen[static_cast<size_t>(k)]));
    }
    for (; rest < near->list.size(); rest++) {
      const reachof &r = near->list[rest];
      if (!outofreach(t, r.pos, r.radius, r.size)) actor(t, h, r.index, t.base->actor.get()[r.index].get());
    }
    return;
  }
  int n = h.getnbactor(t.base);
  for (int i = 0; i < n; i++) {
    vk_tactor *a = h.getindexedactor(t.base, i);
    if (a == nullptr || outofreach(t, a->pos, a->colcylinderradius, a->colcylindersize)) continue;
    actor(t, h, i, a);
  }
}

int run(Test &t, float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
        const actorreach *near = nullptr) {
  const vk_tactorhooks &h = *vk_actor_gethooks();
  if (t.base) {
    eventboxes(t, h);
    if (t.flag & vk_base_coltypestatic) world(t, h);
    actors(t, h, near);
  }
  *endx = t.end.x;
  *endy = t.end.y;
  *endz = t.end.z;
  *normx = t.norm.x;
  *normy = t.norm.y;
  *normz = t.norm.z;
  return t.result;
}

}  // namespace

void vk_actorintern::actorreach::read(vk_tbase *b) {
  // A list read again as it was keeps the reading whole (what it holds follows from its places).
  if (b && b->actor && unchanged(b)) {
    base = b;
    nbactor = b->nbactor;
    return;
  }
  // The grid of the last reading stays when the places are the same.
  previous.swap(list);
  list.clear();
  xs.clear();
  zs.clear();
  base = b;
  nbactor = b ? b->nbactor : 0;
  radius = far[0] = far[1] = far[2] = 0;
  nan = false;
  for (int i = 0; b && b->actor && i < b->nbactor; i++) {
    const vk_tactor *a = b->actor.get()[i].get();
    if (a == nullptr) continue;
    list.push_back({{a->pos[0], a->pos[1], a->pos[2]}, a->colcylindersize, a->colcylinderradius, i});
    xs.push_back(a->pos[0]);
    zs.push_back(a->pos[2]);
    const float r = a->colcylinderradius, x = std::fabs(a->pos[0]), z = std::fabs(a->pos[2]);
    nan = nan || r != r || x != x || z != z;
    radius = r > radius ? r : radius;
    far[0] = x > far[0] ? x : far[0];
    far[2] = z > far[2] ? z : far[2];
  }
  chosen.resize(list.size());
  if (list.size() != previous.size() || (!list.empty() && std::memcmp(list.data(), previous.data(),
                                                                       list.size() * sizeof list[0]) != 0))
    grid();
}

static_assert(sizeof(vk_actorintern::reachof) == 24, "a place is compared as its six words: no padding");

namespace {
// The word of a record's bytes from `at` (two neighbouring floats make one of 64 bits): compared
// by their bits, -0 differs from 0 and a NaN equals itself.
template <class W>
inline W bitsat(const void *at) {
  W w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
}  // namespace

static_assert(offsetof(vk_tactor, colcylinderradius) == offsetof(vk_tactor, colcylindersize) + 4 &&
                  offsetof(vk_actorintern::reachof, radius) == offsetof(vk_actorintern::reachof, size) + 4,
              "a cylinder's size and radius are compared as one pair");

bool vk_actorintern::actorreach::unchanged(const vk_tbase *b) const {
  // Each record against its place, by words, with one branch an actor.
  const int nb = b->nbactor;
  const vk_ref<vk_tactor> *refs = b->actor.get();
  const reachof *held = list.data(), *const end = held + list.size();
  for (int i = 0; i < nb; i++) {
    const vk_tactor *a = refs[i].get();
    if (a == nullptr) continue;
    if (held == end) return false;
    const char *record = reinterpret_cast<const char *>(a), *place = reinterpret_cast<const char *>(held);
    const uint64_t xy = bitsat<uint64_t>(record + offsetof(vk_tactor, pos)) ^
                        bitsat<uint64_t>(place + offsetof(reachof, pos));
    const uint64_t cylinder = bitsat<uint64_t>(record + offsetof(vk_tactor, colcylindersize)) ^
                              bitsat<uint64_t>(place + offsetof(reachof, size));
    const uint32_t z = bitsat<uint32_t>(record + offsetof(vk_tactor, pos) + 8) ^
                       bitsat<uint32_t>(place + offsetof(reachof, pos) + 8);
    if ((xy | cylinder | z | static_cast<uint32_t>(held->index ^ i)) != 0) return false;
    held++;
  }
  return held == end;
}

void vk_actorintern::actorreach::grid() {
  columns = rows = 0;
  first.clear();
  members.clear();
  outside.clear();
  cellbits.clear();
  outsidebits = 0;
  float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  bool any = false;
  for (size_t i = 0; i < xs.size(); i++) {
    if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) {
      outside.push_back(static_cast<int32_t>(i));
      continue;
    }
    x0 = any ? std::min(x0, xs[i]) : xs[i], x1 = any ? std::max(x1, xs[i]) : xs[i];
    z0 = any ? std::min(z0, zs[i]) : zs[i], z1 = any ? std::max(z1, zs[i]) : zs[i];
    any = true;
  }
  // About two places a cell; too wide a spread for a float's cells gives no grid.
  const int n = static_cast<int>(xs.size() - outside.size());
  if (!any || n < 8 || !std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) return;
  const int side = std::min(64, std::max(1, static_cast<int>(std::sqrt(static_cast<float>(n) / 2.0f))));
  columns = rows = side;
  left = x0, top = z0;
  across = x1 > x0 ? static_cast<float>(side) / (x1 - x0) : 0.0f;
  down = z1 > z0 ? static_cast<float>(side) / (z1 - z0) : 0.0f;
  first.assign(static_cast<size_t>(columns * rows) + 1, 0);
  cellof.assign(xs.size(), -1);
  for (size_t i = 0; i < xs.size(); i++) {
    if (!std::isfinite(xs[i]) || !std::isfinite(zs[i])) continue;
    cellof[i] = row(zs[i]) * columns + column(xs[i]);
    first[static_cast<size_t>(cellof[i]) + 1]++;
  }
  for (size_t c = 1; c < first.size(); c++) first[c] += first[c - 1];
  members.assign(static_cast<size_t>(n), 0);
  // Each place after those of its cell before it: the cells' starts count up as they fill.
  for (size_t i = 0; i < xs.size(); i++)
    if (cellof[i] >= 0) members[static_cast<size_t>(first[static_cast<size_t>(cellof[i])]++)] = static_cast<int32_t>(i);
  for (size_t c = first.size() - 1; c > 0; c--) first[c] = first[c - 1];
  first[0] = 0;
  if (xs.size() > 64) return;
  cellbits.assign(static_cast<size_t>(columns * rows), 0);
  for (size_t i = 0; i < xs.size(); i++) {
    const uint64_t bit = uint64_t{1} << i;
    if (cellof[i] >= 0)
      cellbits[static_cast<size_t>(cellof[i])] |= bit;
    else
      outsidebits |= bit;
  }
}

int vk_actorintern::basecylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                                 float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                                 int flag, const actorreach *near) {
  if (!endx || !endy || !endz || !normx || !normy || !normz) return 0;
  Test t = {base, id, {startx, starty, startz}, radius, {*endx, *endy, *endz}, {0, 0, 0}, flag, false, 0};
  return run(t, endx, endy, endz, normx, normy, normz, near);
}

int vk_actorintern::actorscylinder(vk_tbase *base, int id, const float start[3], float radius, float end[3],
                                   float norm[3], int flag, const actorreach &near, const uint64_t *places) {
  Test t = {base, id, {start[0], start[1], start[2]}, radius, {end[0], end[1], end[2]}, {0, 0, 0}, flag, false, 0};
  if (base) actors(t, *vk_actor_gethooks(), &near, places);
  end[0] = t.end.x, end[1] = t.end.y, end[2] = t.end.z;
  norm[0] = t.norm.x, norm[1] = t.norm.y, norm[2] = t.norm.z;
  return t.result;
}

int vk_base_testcol3dcylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                              int flag) {
  return basecylinder(base, id, startx, starty, startz, radius, endx, endy, endz, normx, normy, normz, flag, nullptr);
}

int vk_base_testcol3dsphere(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                            int flag) {
  if (!endx || !endy || !endz || !normx || !normy || !normz) return 0;
  Test t = {base, id, {startx, starty, startz}, radius, {*endx, *endy, *endz}, {0, 0, 0}, flag, true, 0};
  return run(t, endx, endy, endz, normx, normy, normz);
}
