// A scene drawn as a world sector: the camera update, the cull of the objects through the
// sector's octree and the world's portal and occluder tests, the transform of the objects that
// passed (one job per object on the worker pool, inline on one core), then the sector form of
// the emission, driver geometry and the light reset.
#include "core/vk_thread.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dsector.h"

namespace {

int visible(void *, int, float, float, float, float, float, float, float) { return 2; }
vk_toctree *nooctree(void *, int) { return nullptr; }

const vk_tscn3dsectortests kdefaults = {visible, visible, visible, nooctree};
vk_tscn3dsectortests g_tests = kdefaults;

// What the jobs read (static storage: the jobs receive only 32-bit words).
const vk_tobj3droad *g_road = nullptr;

struct cull {
  vk_tscn3d *scene;
  void *world;
  int sector;
};

bool drivergeom(uint32_t f) { return (f & vk_obj3d_flagstaticgeom) && !(f & vk_obj3d_flagdynamiclightset); }

// The cull step of one cell: its matrices, its sphere against the view, then the portal and the
// occluders of the sector.
void cullcell(const cull &c, vk_tobj3d *obj) {
  vk_scn3dintern::updatecellalone(c.scene, obj);
  if (vk_obj3d_projectsphere(g_road, obj) != 0) return;
  const float x = obj->pos.x + obj->spherepos.x, y = obj->pos.y + obj->spherepos.y, z = obj->pos.z + obj->spherepos.z;
  const float r = obj->sphere;
  const vk_tvector3 &s = obj->size;
  if (g_tests.portal(c.world, c.sector, x, y, z, r, s.x, s.y, s.z) == 0) return;
  if (g_tests.occluder(c.world, c.sector, x, y, z, r, s.x, s.y, s.z) == 0) return;
  obj->flag |= vk_obj3d_flagvisible;
  if (!(obj->flag & vk_obj3d_flaghidden) && drivergeom(obj->flag)) obj->flag |= vk_obj3d_flagdisplay;
}

// The octree's callback: a node (no element) against the world's combined test, or an object.
int cullcallback(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sphere, void *element,
                 void *user) {
  const cull &c = *static_cast<const cull *>(user);
  if (element) {
    auto *obj = static_cast<vk_tobj3d *>(element);
    // Elements are this scene's cells (the world's loader checks them).
    if (obj >= c.scene->obj3d.get() && obj < c.scene->obj3d.get() + c.scene->nbobj3d) cullcell(c, obj);
    return 0;
  }
  int v = g_tests.combined(c.world, c.sector, posx, posy, posz, sphere, sizex, sizey, sizez);
  return v == 0 ? -1 : v == 2 ? 1 : 0;
}

// The transform of a culled cell: the display step without the sphere test and the flag changes.
void transformjob(int slot) {
  auto *obj = static_cast<vk_tobj3d *>(vk_thread_getvoidparameter(slot, 1));
  vk_obj3d_frameroadsteps(g_road, obj);
}

bool totransform(const vk_tobj3d &obj) {
  return (obj.flag & vk_obj3d_flagvisible) && !(obj.flag & vk_obj3d_flaghidden) && !drivergeom(obj.flag);
}

}  // namespace

namespace vk_scn3dintern {
const vk_tscn3dsectortests &sectortests() { return g_tests; }
}  // namespace vk_scn3dintern

void vk_scn3d_setsectortests(const vk_tscn3dsectortests *tests) {
  if (tests == nullptr) {
    g_tests = kdefaults;
    return;
  }
  if (tests->portal) g_tests.portal = tests->portal;
  if (tests->occluder) g_tests.occluder = tests->occluder;
  if (tests->combined) g_tests.combined = tests->combined;
  if (tests->octree) g_tests.octree = tests->octree;
}

void vk_scn3d_displaysector(vk_tscn3d *scene, float x, float y, float z, float radius, void *world, int sector) {
  if (scene == nullptr || !(vk_eng3d_state.flag & vk_eng3d_flagdisplay)) return;
  vk_scn3d_updatematrix(scene, 0, 0.0f, vk_scn3d_updatematrixcamera);
  // The entry portal on screen (kept for the emission's callers; the tests project it again).
  (void)x, (void)y, (void)z, (void)radius;
  g_road = vk_scn3dintern::road(scene);
  vk_tobj3d *cells = scene->obj3d.get();
  const int n = cells ? scene->nbobj3d : 0;
  for (int i = 0; i < n; i++) cells[i].flag &= ~(vk_obj3d_flagvisible | vk_obj3d_flagdisplay);

  cull c{scene, world, sector};
  vk_toctree *octree = g_tests.octree(world, sector);
  if (octree) {
    vk_eng3d_octree().test(octree, cullcallback, &c);
  } else {
    for (int i = n - 1; i >= 0; i--) cullcell(c, cells + i);
  }

  const int nbcore = vk_scn3dintern::getnbcore();
  if (nbcore < 2) {
    for (int i = n - 1; i >= 0; i--) {
      if (!totransform(cells[i])) continue;
      vk_obj3d_frameroadsteps(g_road, cells + i);
      vk_scn3dintern::emitobjectsector(scene, cells + i, world, sector);
    }
  } else {
    for (int i = n - 1; i >= 0; i--) {
      if (!totransform(cells[i])) continue;
      int slot = vk_thread_getwaiting();
      vk_thread_release(slot);
      vk_thread_setvoidparameter(slot, 0, scene);
      vk_thread_setvoidparameter(slot, 1, cells + i);
      vk_thread_create(slot, transformjob);
    }
    vk_thread_releaseall();
    for (int i = n - 1; i >= 0; i--) vk_scn3dintern::emitobjectsector(scene, cells + i, world, sector);
  }
  if (scene->staticgeomhandle) vk_driver_render3ddrawstaticgeom(static_cast<vk_tgeom *>(scene->staticgeomhandle.get()));
  if (scene->dynamicgeomhandle)
    vk_driver_render3ddrawdynamicgeom(static_cast<vk_tgeom *>(scene->dynamicgeomhandle.get()));
  scene->previouscount = scene->count;
  vk_scn3dintern::lightreset(scene);
}
