// Scene install: the lighting state reset, the cells marked for the display road, the driver's
// static and dynamic geometry, the material upload and the chains of texture-animated materials
// (a material whose bitmap is N, followed by those named N0, N1, ...). What an earlier install
// uploaded is released first, so installing twice leaks no driver handle.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

constexpr int kanimationtexture = 4;

const char *bitmapname(vk_tmaterial3d *m) { return m->bitmap ? vk_bitmap_getname(m->bitmap.get()) : nullptr; }

// Whether any channel of any face uses a material of a texture animation.
bool animatedmaterial(vk_tscn3d *scene, const vk_tobj3d &o) {
  for (int f = 0; o.face && f < o.nbface; f++) {
    const vk_tobj3dface &face = o.face[f];
    int channels = face.nbchannel > int{vk_obj3d_nbchannel} ? int{vk_obj3d_nbchannel} : int{face.nbchannel};
    for (int c = 0; c < channels; c++) {
      int m = face.material[c];
      if (m < 0 || m >= scene->nbmaterial3d) continue;
      const vk_tmaterial3d &mat = scene->material3d[m];
      if (mat.animationtype == kanimationtexture && mat.animationnext != -1) return true;
    }
  }
  return false;
}

void markcells(vk_tscn3d *scene) {
  constexpr uint32_t kmarks =
      vk_obj3d_flaganimatedmaterial | vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom | vk_obj3d_flagfastgeom;
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &o = scene->obj3d[i];
    o.scn3d = scene;
    o.flag &= ~kmarks;
    if (animatedmaterial(scene, o)) o.flag |= vk_obj3d_flaganimatedmaterial;
    vk_scn3dintern::dropcolcache(&o.octree);  // the collision copy holds the skip flags
    for (int n = 0; o.octree.node && n < o.octree.nbnode; n++) o.octree.node[n].flag &= ~vk_octreenode_flagskip;
  }
}

void clearmark(vk_tscn3d *scene, uint32_t mark) {
  for (int i = 0; i < scene->nbobj3d; i++) scene->obj3d[i].flag &= ~mark;
}

// The handles of an earlier install: geometry unloaded, textures unloaded when any is uploaded.
void releaseheld(vk_tscn3d *scene) {
  if (scene->staticgeomhandle) {
    vk_driver_render3dunloadstaticgeom(static_cast<vk_tgeom *>(scene->staticgeomhandle.get()));
    scene->staticgeomhandle = nullptr;
  }
  if (scene->dynamicgeomhandle) {
    vk_driver_render3dunloaddynamicgeom(static_cast<vk_tgeom *>(scene->dynamicgeomhandle.get()));
    scene->dynamicgeomhandle = nullptr;
  }
  bool uploaded = false;
  for (int i = 0; i < scene->nbmaterial3d && scene->material3d; i++) uploaded |= scene->material3d[i].handle3d.get() != nullptr;
  if (uploaded) vk_material3d_render3dunloadmaterial(scene->nbmaterial3d, scene->material3d.get());
}

void chains(vk_tscn3d *scene) {
  int n = scene->nbmaterial3d;
  vk_tmaterial3d *m = scene->material3d.get();
  if (m == nullptr) return;
  for (int i = 0; i < n; i++) {
    m[i].handle3dindex = i;
    m[i].animationnext = -1;
  }
  char name[600];
  for (int i = 0; i < n; i++) {
    if (m[i].animationnext != -1 || m[i].animationtype != kanimationtexture) continue;
    const char *base = bitmapname(m + i);
    if (base == nullptr) continue;
    int prev = i;
    // A chain has at most one frame per material; a longer walk would revisit one.
    for (int j = 0; j < n; j++) {
      vk_str_copy(name, base);
      vk_str_appenddec(name, j);
      int k = 0;
      for (; k < n; k++) {
        const char *other = bitmapname(m + k);
        if (other && vk_str_cmpcase(other, name) == 0) break;
      }
      if (k == n) break;
      m[prev].animationnext = k;
      prev = k;
    }
    if (prev != i) m[prev].animationnext = i;
  }
}

}  // namespace

void vk_scn3d_install(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  releaseheld(scene);
  scene->envlightcolor = {255.0f, 255.0f, 255.0f};
  for (int i = 0; i < scene->nbobj3d; i++) scene->obj3d[i].flag |= vk_obj3d_flagdynamiclightset;
  vk_scn3dintern::lightreset(scene);
  markcells(scene);
  vk_scn3d_checkgeom(scene);
  if (scene->geom) vk_geom_clearpointer(scene->geom.get());
  uint32_t engine = vk_eng3d_state.flag;
  if ((engine & vk_eng3d_flaghardwarestaticgeom) && !(scene->flag & vk_scn3d_flagnoloadstaticgeom)) {
    vk_sys_launchprogressbar("Uploading static geom...");
    scene->staticgeomhandle = vk_driver_render3dloadstaticgeom(scene);
  }
  if (!scene->staticgeomhandle) clearmark(scene, vk_obj3d_flagstaticgeom);
  if ((engine & vk_eng3d_flaghardwaredynamicgeom) && !(scene->flag & vk_scn3d_flagnoloaddynamicgeom)) {
    vk_sys_launchprogressbar("Uploading dynamic geom...");
    scene->dynamicgeomhandle = vk_driver_render3dloaddynamicgeom(scene);
  }
  if (!scene->dynamicgeomhandle) clearmark(scene, vk_obj3d_flagdynamicgeom);
  if (!(scene->flag & vk_scn3d_flagnoloadmat))
    vk_material3d_render3dloadmaterial(scene->nbmaterial3d, scene->material3d.get());
  chains(scene);
}
