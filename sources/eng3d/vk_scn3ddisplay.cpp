// Scene transform, blend and display: the matrix update on the caller, then the per-object steps
// split over the worker pool (the transforms and blends in equal runs from the last cell down,
// the first and the remainder kept by the caller; the display's cells handed out a few at a
// time), then the face emission (its faces' cells filled over the pool when they are known
// ahead), driver geometry and the light reset on the caller.
#include <atomic>
#include <cstring>
#include <vector>

#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_thread.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

enum step { kdisplay, ktransform2d, kblend2d, ktransform3d, kblend3d };

// What the steps read of the scene, gathered before any job is posted (static storage: the jobs
// receive only 32-bit words).
vk_tobj3droad g_road;
int g_nbcore = 0;

// A display over the pool: the jobs also run the face tests of the cells whose emission takes
// their faces in order on the unclipped road (those tests read nothing but the cell), so that
// the caller's emission only submits. Per cell whether its faces were tested, how many were kept,
// and where its kept faces start in the array of room for every cell's faces; and whether its
// emission can be filled ahead (below).
std::vector<vk_scn3dintern::keptface> g_kept;
std::vector<uint8_t> g_tested, g_fills;
std::vector<int> g_firstface, g_nbkept;

void planfacetests(const vk_tscn3d *scene) {
  const int n = scene->nbobj3d;
  g_firstface.resize(static_cast<size_t>(n) + 1);
  g_nbkept.resize(static_cast<size_t>(n));
  g_tested.assign(static_cast<size_t>(n), 0);
  g_fills.assign(static_cast<size_t>(n), 0);
  int total = 0;
  for (int i = 0; i < n; i++) {
    g_firstface[static_cast<size_t>(i)] = total;
    const int faces = scene->obj3d[i].nbface;
    total += faces > 0 ? faces : 0;
  }
  g_firstface[static_cast<size_t>(n)] = total;
  if (g_kept.size() < static_cast<size_t>(total)) g_kept.resize(static_cast<size_t>(total));
}

void testfacesahead(const vk_tscn3d *scene, vk_tobj3d *obj) {
  const size_t index = static_cast<size_t>(obj - scene->obj3d.get());
  if (!vk_scn3dintern::emitsdirectly(scene, obj)) {
    g_fills[index] = vk_scn3dintern::emitsnocell(obj);
    return;
  }
  vk_scn3dintern::keptface *kept = g_kept.data() + g_firstface[index];
  g_nbkept[index] = vk_scn3dintern::testfaces(obj, kept);
  g_tested[index] = 1;
  g_fills[index] = vk_scn3dintern::fillsalone(obj, kept, g_nbkept[index]);
}

// When every cell's emission either takes nothing from the pools or gives its kept faces to the
// triangle road and the depth-sorted queue (and the pools hold them all), the cells each face
// takes are known before the emission: the jobs fill them, and the caller only queues the faces.
// Per cell the number of faces kept by the cells emitted before it (the higher ones), and the
// pools' stacks as the emission starts.
std::vector<int> g_before;
const vk_ref<void> *g_facetop, *g_pointtop;

void fillahead(vk_tscn3d *scene, vk_tobj3d *obj) {
  const size_t index = static_cast<size_t>(obj - scene->obj3d.get());
  if (!g_tested[index]) return;
  const int before = g_before[index];
  vk_scn3dintern::filltested(obj, g_kept.data() + g_firstface[index], g_nbkept[index], g_facetop - before,
                             g_pointtop - 3 * before);
}

// Whether the cells of the faces can be filled ahead: when they can, g_before, g_facetop and
// g_pointtop are set and the number of faces is in *nbface.
bool planfill(const vk_tscn3d *scene, int *nbface) {
  const vk_teng3dstate &e = vk_eng3d_state;
  const vk_tmemarray *faces = e.faceglobal, *points = e.pointglobal;
  if (faces == nullptr || points == nullptr || e.depthbucket.get() == nullptr) return false;
  const int n = scene->nbobj3d;
  g_before.resize(static_cast<size_t>(n));
  int64_t total = 0;
  for (int i = n - 1; i >= 0; i--) {
    if (!g_fills[static_cast<size_t>(i)]) return false;
    g_before[static_cast<size_t>(i)] = static_cast<int>(total);
    if (g_tested[static_cast<size_t>(i)]) total += g_nbkept[static_cast<size_t>(i)];
  }
  // The pools' checks of the last face pass (then every earlier face's do).
  if (total > 0 && (faces->top - (total - 1) < 1 || points->top - 3 * (total - 1) <= 3 + 5)) return false;
  *nbface = static_cast<int>(total);
  g_facetop = faces->stack.get() + faces->top;
  g_pointtop = points->stack.get() + points->top;
  return true;
}

// The emission after the jobs filled the faces' cells: the pools' stacks as the faces' cells
// taken, then the faces queued in the order the emission gives them, the cells that take nothing
// from the pools emitted between them.
void queuefilled(vk_tscn3d *scene, int nbface) {
  vk_teng3dstate &e = vk_eng3d_state;
  e.faceglobal->top -= nbface;
  e.pointglobal->top -= 3 * nbface;
  enum { ahead = 8 };
  int taken = 0;
  for (int i = scene->nbobj3d - 1; i >= 0; i--) {
    const size_t index = static_cast<size_t>(i);
    if (!g_tested[index]) {
      vk_scn3dintern::emitobject(scene, scene->obj3d.get() + i);
      continue;
    }
    const vk_scn3dintern::keptface *kept = g_kept.data() + g_firstface[index];
    for (int j = 0; j < g_nbkept[index]; j++, taken++) {
      if (taken + ahead < nbface) __builtin_prefetch(g_facetop[-1 - (taken + ahead)].get(), 1);
      vk_eng3d_insertface(static_cast<vk_teng3dface *>(g_facetop[-1 - taken].get()), kept[j].depth);
    }
  }
}

void emitahead(vk_tscn3d *scene, int index) {
  vk_tobj3d *obj = scene->obj3d.get() + index;
  const size_t i = static_cast<size_t>(index);
  if (g_tested[i])
    vk_scn3dintern::emittested(obj, g_kept.data() + g_firstface[i], g_nbkept[i]);
  else
    vk_scn3dintern::emitobject(scene, obj);
}

void makeroad(vk_tscn3d *scene) {
  g_road = {};
  g_road.count = scene->count;
  g_road.previouscount = scene->previouscount;
  g_road.morphspeed = scene->morphspeed;
  g_road.camerapos = scene->camerapos;
  g_road.envlightcolor[0] = scene->envlightcolor.x;
  g_road.envlightcolor[1] = scene->envlightcolor.y;
  g_road.envlightcolor[2] = scene->envlightcolor.z;
  g_road.nbmaterial3d = scene->nbmaterial3d;
  g_road.material3d = scene->material3d;
}

void visibility(vk_tobj3d *obj) {
  obj->flag &= ~vk_obj3d_flagdisplay;
  if (vk_obj3d_projectsphere(&g_road, obj) == 0)
    obj->flag |= vk_obj3d_flagvisible;
  else
    obj->flag &= ~vk_obj3d_flagvisible;
}

template <int kind>
void runstep(vk_tobj3d *obj, float factor, int mode) {
  if (kind == kdisplay) {
    obj->flag &= ~vk_obj3d_flagdisplay;
    int r = vk_obj3d_frameroad(&g_road, obj);
    uint32_t f = obj->flag;
    if (r == 0 && !(f & vk_obj3d_flaghidden) && (f & vk_obj3d_flagstaticgeom) && !(f & vk_obj3d_flagdynamiclightset))
      obj->flag |= vk_obj3d_flagvisible | vk_obj3d_flagdisplay;
  } else if (kind == ktransform2d) {
    visibility(obj);
    vk_obj3d_updatemorph(&g_road, obj);
    vk_obj3d_transformpoints(obj);
    vk_obj3d_transformnormals(obj);
  } else if (kind == kblend2d) {
    visibility(obj);
    vk_obj3d_updatemorph(&g_road, obj);
    if (mode == vk_scn3d_updatematrixblendquatern) {
      vk_obj3d_transformpoints(obj);
      vk_obj3d_transformnormals(obj);
    } else if (mode == vk_scn3d_updatematrixblendmorph) {
      vk_obj3d_transformpointsscaled(obj, factor);
      vk_obj3d_transformnormalsscaled(obj, factor);
    }
  } else if (kind == ktransform3d) {
    vk_obj3d_updatemorph(&g_road, obj);
    vk_obj3d_transformpoints3d(obj);
  } else {
    vk_obj3d_updatemorph(&g_road, obj);
    if (mode == vk_scn3d_updatematrixblendquatern)
      vk_obj3d_transformpoints3d(obj);
    else if (mode == vk_scn3d_updatematrixblendmorph)
      vk_obj3d_transformpoints3dscaled(obj, factor);
  }
}

// A job: pointer 0 the scene, pointer 1 its first (highest) cell, int 2 the number of cells;
// the blends also int 3 the old count, float 4 the factor, int 5 the mode.
template <int kind>
void job(int slot) {
  auto *first = static_cast<vk_tobj3d *>(vk_thread_getvoidparameter(slot, 1));
  int n = vk_thread_getintparameter(slot, 2);
  float factor = vk_thread_getfloatparameter(slot, 4);
  int mode = vk_thread_getintparameter(slot, 5);
  for (int i = 0; i < n; i++) runstep<kind>(first - i, factor, mode);
}

// The display's two steps over the pool hand its cells out a few at a time, from the last one
// down, to the caller and to every worker posted: a worker that wakes late takes fewer (none when
// the others took them all) rather than holding up a share of its own. Each cell's step reads and
// writes only that cell (and the arrays' entries of that cell), so the steps may run in any order.
std::atomic<int> g_nextcell{-1};
enum { kcellsataturn = 2 };

void displaycell(vk_tscn3d *scene, vk_tobj3d *obj) {
  runstep<kdisplay>(obj, 0.0f, 0);
  testfacesahead(scene, obj);
}

template <void (*step)(vk_tscn3d *, vk_tobj3d *)>
void takecells(vk_tscn3d *scene) {
  vk_tobj3d *cells = scene->obj3d.get();
  for (;;) {
    const int top = g_nextcell.fetch_sub(kcellsataturn, std::memory_order_relaxed);
    if (top < 0) return;
    const int low = top >= kcellsataturn - 1 ? top - (kcellsataturn - 1) : 0;
    for (int i = top; i >= low; i--) step(scene, cells + i);
  }
}

// A job of takecells: pointer 0 the scene.
template <void (*step)(vk_tscn3d *, vk_tobj3d *)>
void takingjob(int slot) {
  takecells<step>(static_cast<vk_tscn3d *>(vk_thread_getvoidparameter(slot, 0)));
}

// The step on every cell of the scene, handed out over the caller and n - 1 idle workers (fewer
// when fewer are idle). Returns when all have ended.
template <void (*step)(vk_tscn3d *, vk_tobj3d *)>
void overcells(vk_tscn3d *scene, int n) {
  g_nextcell.store(scene->nbobj3d - 1, std::memory_order_relaxed);
  for (int k = 1; k < n; k++) {
    const int slot = vk_thread_getwaiting();
    if (slot == 0) break;
    vk_thread_setvoidparameter(slot, 0, scene);
    vk_thread_create(slot, takingjob<step>);
  }
  takecells<step>(scene);
  vk_thread_releaseall();
}

void post(int slot, vk_tthreadjob run, vk_tscn3d *scene, int first, int count, int oldcount, float factor, int mode) {
  vk_thread_setvoidparameter(slot, 0, scene);
  vk_thread_setvoidparameter(slot, 1, scene->obj3d.get() + first);
  vk_thread_setintparameter(slot, 2, count);
  vk_thread_setintparameter(slot, 3, oldcount);
  vk_thread_setfloatparameter(slot, 4, factor);
  vk_thread_setintparameter(slot, 5, mode);
  vk_thread_create(slot, run);
}

// A job over the runs: runs 1 to posted - 1 go to idle workers (to the caller at once when none
// is idle); the first (the highest cells) and a remainder stay on the caller, which runs them
// while the workers run theirs. Returns when all have ended.
void overruns(vk_tthreadjob run, vk_tscn3d *scene, int runs, int posted, const int *first, const int *count, int oldcount,
              float factor, int mode) {
  for (int k = 1; k < posted; k++) {
    int slot = vk_thread_getwaiting();
    vk_thread_release(slot);
    post(slot, run, scene, first[k], count[k], oldcount, factor, mode);
  }
  for (int k = 0; k < runs; k++)
    if (k == 0 || k >= posted) post(0, run, scene, first[k], count[k], oldcount, factor, mode);
  vk_thread_releaseall();
}

int nbcore() {
  int pool = vk_thread_getnbcore();
  if (pool <= 0) return 1;  // no pool installed: everything on the caller
  return g_nbcore > 0 ? g_nbcore : pool;
}

// The step on every cell: on the caller from the last cell down (each display step followed by
// its emission), or over the caller and the pool: the display's cells handed out a few at a
// time, then its emission on the caller (its faces' cells filled over the pool when they can
// be); the other steps in equal runs with the remainder on the caller. Returns whether the pool
// ran them.
template <int kind>
bool split(vk_tscn3d *scene, int oldcount, float factor, int mode) {
  int total = scene->nbobj3d, n = nbcore();
  if (total <= 0 || scene->obj3d.get() == nullptr) return false;
  if (n < 2) {
    for (int i = total - 1; i >= 0; i--) {
      runstep<kind>(scene->obj3d.get() + i, factor, mode);
      if (kind == kdisplay) vk_scn3dintern::emitobject(scene, scene->obj3d.get() + i);
    }
    return false;
  }
  if (n > vk_thread_nbparameter) n = vk_thread_nbparameter;
  if (kind == kdisplay) {
    planfacetests(scene);
    overcells<displaycell>(scene, n);
    int nbface;
    if (planfill(scene, &nbface)) {
      overcells<fillahead>(scene, n);
      queuefilled(scene, nbface);
    } else {
      for (int i = total - 1; i >= 0; i--) emitahead(scene, i);
    }
    return true;
  }
  int first[vk_thread_nbparameter + 1], count[vk_thread_nbparameter + 1];
  int runs = vk_scn3dintern::plan(total, n, first, count);
  int posted = total / n > 0 ? n : 0;
  overruns(job<kind>, scene, runs, posted, first, count, oldcount, factor, mode);
  return true;
}

bool displaying() { return (vk_eng3d_state.flag & vk_eng3d_flagdisplay) != 0; }

}  // namespace

namespace vk_scn3dintern {

void setnbcore(int count) { g_nbcore = count; }
const vk_tobj3droad *road(vk_tscn3d *scene) {
  makeroad(scene);
  return &g_road;
}
int getnbcore() { return nbcore(); }

int plan(int total, int nbcore, int *first, int *count) {
  if (nbcore > vk_thread_nbparameter) nbcore = vk_thread_nbparameter;
  int per = nbcore > 0 ? total / nbcore : 0, next = total - 1, runs = 0;
  for (int k = 0; per > 0 && k < nbcore; k++, next -= per) {
    first[runs] = next;
    count[runs++] = per;
  }
  if (next >= 0) {
    first[runs] = next;
    count[runs++] = next + 1;
  }
  return runs;
}

// Timed with the lights, as the end of a frame's lighting.
void lightreset(vk_tscn3d *scene) {
  vk_profile_beginelementtime(vk_profileelementid_light);
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &obj = scene->obj3d[i];
    bool lit = obj.flag & vk_obj3d_flagdynamiclightset;
    obj.flag &= ~(vk_obj3d_flagresetdynamiclightset | vk_obj3d_flagdynamicuvset);
    if (!lit) continue;
    for (int k = 0; obj.pointface && k < obj.nbpointface; k++)
      memcpy(obj.pointface[k].colordst, obj.pointface[k].colorsrc, 4);
    obj.flag = (obj.flag & ~vk_obj3d_flagdynamiclightset) | vk_obj3d_flagresetdynamiclightset;
  }
  vk_profile_endelementtime(vk_profileelementid_light);
}

}  // namespace vk_scn3dintern

using namespace vk_scn3dintern;

void vk_scn3d_display(vk_tscn3d *scene) {
  if (scene == nullptr || !displaying()) return;
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixcamera);
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixblendnone);
  makeroad(scene);
  split<kdisplay>(scene, 0, 0.0f, 0);
  if (scene->staticgeomhandle) vk_driver_render3ddrawstaticgeom(static_cast<vk_tgeom *>(scene->staticgeomhandle.get()));
  if (scene->dynamicgeomhandle)
    vk_driver_render3ddrawdynamicgeom(static_cast<vk_tgeom *>(scene->dynamicgeomhandle.get()));
  scene->previouscount = scene->count;
  lightreset(scene);
}

void vk_scn3d_displaytransform(vk_tscn3d *scene) {
  if (scene == nullptr || !displaying()) return;
  makeroad(scene);
  for (int i = scene->nbobj3d - 1; i >= 0; i--) {
    vk_tobj3d *obj = scene->obj3d.get() + i;
    uint32_t f = obj->flag;
    if (f & vk_obj3d_flaghidden) continue;
    if (f & vk_obj3d_flagenvlight) vk_obj3d_updateenvlight(&g_road, obj);
    if (f & vk_obj3d_flagenvmap) vk_obj3d_updateenvmap(&g_road, obj);
    if (f & vk_obj3d_flagrefmap) vk_obj3d_updaterefmap(&g_road, obj);
    if (f & vk_obj3d_flagabsmap) vk_obj3d_updateabsmap(&g_road, obj);
    if (f & vk_obj3d_flaganimatedmaterial) vk_obj3d_updateanimatedmaterial(&g_road, obj);
    emitdirect(obj);
  }
  if ((vk_eng3d_state.flag & vk_eng3d_flaghardwaredynamicgeom) && scene->dynamicgeomhandle)
    vk_driver_render3ddrawdynamicgeom(static_cast<vk_tgeom *>(scene->dynamicgeomhandle.get()));
  scene->previouscount = scene->count;
  lightreset(scene);
}

void vk_scn3d_transform2d(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixcamera);
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixblendnone);
  makeroad(scene);
  split<ktransform2d>(scene, 0, 0.0f, 0);
}

void vk_scn3d_blend2d(vk_tscn3d *scene, int oldcount, float factor, int mode) {
  if (scene == nullptr) return;
  vk_scn3d_updatematrix(scene, oldcount, factor, vk_scn3d_updatematrixcamerablend);
  vk_scn3d_updatematrix(scene, oldcount, factor, mode);
  makeroad(scene);
  split<kblend2d>(scene, oldcount, factor, mode);
}

void vk_scn3d_transform3d(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixblendnone);
  makeroad(scene);
  split<ktransform3d>(scene, 0, 0.0f, 0);
}

void vk_scn3d_blend3d(vk_tscn3d *scene, int oldcount, float factor, int mode) {
  if (scene == nullptr) return;
  vk_scn3d_updatematrix(scene, oldcount, factor, mode);
  makeroad(scene);
  split<kblend3d>(scene, oldcount, factor, mode);
}
