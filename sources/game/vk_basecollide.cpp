// The level's collision tests: a vertical cylinder swept from a start to an end, and a sphere at an
// end, against the event boxes, the world with the level's collision callbacks, and the actors'
// cylinders or posed skins, in that order. Each hit corrects the end; the normal outputs keep the
// normal of the last hit and the 3D engine's collision record tells what was hit.
#include <cmath>

#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_actorintern.h"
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
bool outofreach(const Test &t, const vk_tactor *a) {
  const float reach = t.radius + a->colcylinderradius;
  // One axis: the move from s to e, the actor's axis from lo to hi. The horizontal axes first:
  // they part most actors.
  auto apart = [reach](float s, float e, float lo, float hi) {
    float from = s < e ? s : e, to = s < e ? e : s;
    float scale = std::fabs(from) + std::fabs(to) + std::fabs(lo) + std::fabs(hi) + reach;
    float margin = reach + 1e-4f * scale + 1e-3f;
    return lo > to + margin || hi < from - margin;
  };
  if (apart(t.start.x, t.end.x, a->pos[0], a->pos[0]) || apart(t.start.z, t.end.z, a->pos[2], a->pos[2])) return true;
  const float size = std::fabs(a->colcylindersize);
  return apart(t.start.y, t.end.y, a->pos[1] - size, a->pos[1] + size);
}

void actors(Test &t, const vk_tactorhooks &h) {
  int n = h.getnbactor(t.base);
  for (int i = 0; i < n; i++) {
    vk_tactor *a = h.getindexedactor(t.base, i);
    if (a == nullptr || outofreach(t, a) || (a->colcylinderid & t.id) == 0 || a->model.get() == nullptr) continue;
    int m = h.getmodelflag(a->model);
    V3 top, bottom;
    axis(a, &top, &bottom);
    if ((m & vk_actor_modeldynamiccolcylinder) && (t.flag & vk_base_coltypedynamiccylinder)) {
      if (t.sphere)
        sphereactor(t, i, a, top, bottom);
      else
        cylinderactor(t, i, a, top, bottom);
      continue;
    }
    vk_tskin *skin = h.getmodelskin(a->model);
    int meshflag = t.sphere ? vk_base_coltypedynamiccylinder : vk_base_coltypedynamicmesh;
    if (!(m & vk_actor_modeldynamiccollision) || !(t.flag & meshflag) || skin == nullptr) continue;
    float reach = t.radius + a->colcylinderradius;
    V3 p, q;
    float d = t.sphere ? vk_math_getdistpointsegment(t.end.x, t.end.y, t.end.z, top.x, top.y, top.z, bottom.x,
                                                     bottom.y, bottom.z)
                       : closestsegments(t.start, t.end, top, bottom, &p, &q);
    if (d < reach) posedskin(t, i, a, skin, h);
  }
}

int run(Test &t, float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  const vk_tactorhooks &h = *vk_actor_gethooks();
  if (t.base) {
    eventboxes(t, h);
    if (t.flag & vk_base_coltypestatic) world(t, h);
    actors(t, h);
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

int vk_base_testcol3dcylinder(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                              int flag) {
  if (!endx || !endy || !endz || !normx || !normy || !normz) return 0;
  Test t = {base, id, {startx, starty, startz}, radius, {*endx, *endy, *endz}, {0, 0, 0}, flag, false, 0};
  return run(t, endx, endy, endz, normx, normy, normz);
}

int vk_base_testcol3dsphere(vk_tbase *base, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz,
                            int flag) {
  if (!endx || !endy || !endz || !normx || !normy || !normz) return 0;
  Test t = {base, id, {startx, starty, startz}, radius, {*endx, *endy, *endz}, {0, 0, 0}, flag, true, 0};
  return run(t, endx, endy, endz, normx, normy, normz);
}
