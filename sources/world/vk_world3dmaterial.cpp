// The world's material list: one record per bitmap name for the sector scenes and the scenes of
// the skins placed in the world. Inserts and updates copy the shared values into the scene
// materials that use a record's bitmap; the install uploads the list and hands its handles out.
#include "bitmap/vk_bitmap.h"
#include "core/vk_array.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3d.h"
#include "world/vk_world3d.h"
#include "world/vk_worldarray.h"

namespace {

bool samename(vk_tbitmap *a, const char *name) {
  return a && name && vk_str_cmpcase(vk_bitmap_getname(a), name) == 0;
}

// The index of the first record whose bitmap has that name, -1 when none.
int findname(vk_tworld3d *world, const char *name) {
  for (int k = 0; world->material3d && k < world->nbmaterial3d; k++)
    if (samename(world->material3d[k].bitmap, name)) return k;
  return -1;
}

// The index of the first record holding that very bitmap object, -1 when none.
int findbitmap(vk_tworld3d *world, const vk_tbitmap *bitmap) {
  for (int k = 0; bitmap && world->material3d && k < world->nbmaterial3d; k++)
    if (world->material3d[k].bitmap.get() == bitmap) return k;
  return -1;
}

void sharedvalues(vk_tmaterial3d *to, const vk_tmaterial3d &from) {
  to->animationtype = from.animationtype;
  to->flags = from.flags;
  to->animationspeed = from.animationspeed;
  to->animationsizex = from.animationsizex;
  to->animationsizey = from.animationsizey;
  to->animationnext = from.animationnext;
}

// Each scene of the skin-scene list.
template <class F>
void eachskin(vk_tworld3d *world, F visit) {
  for (int k = 0; world->skinscn3d && k < vk_xarray_getnbcell(world->skinscn3d); k++) {
    vk_tscn3d *scene = *static_cast<vk_ref<vk_tscn3d> *>(vk_xarray_getcell(world->skinscn3d, k, 0));
    if (scene) visit(scene);
  }
}

// The shared values of record W go to every sector scene material using its bitmap and to the
// first such material of each skin scene.
void spread(vk_tworld3d *world, const vk_tmaterial3d &w) {
  for (int i = 0; world->sector && i < world->nbsector; i++) {
    vk_tscn3d *scene = world->sector[i].scn3d;
    for (int k = 0; scene && scene->material3d && k < scene->nbmaterial3d; k++)
      if (scene->material3d[k].bitmap == w.bitmap) sharedvalues(scene->material3d.get() + k, w);
  }
  eachskin(world, [&](vk_tscn3d *scene) {
    for (int k = 0; scene->material3d && k < scene->nbmaterial3d; k++) {
      if (scene->material3d[k].bitmap != w.bitmap) continue;
      sharedvalues(scene->material3d.get() + k, w);
      break;
    }
  });
}

// The handles of the record that holds each scene material's bitmap.
void handout(vk_tworld3d *world, vk_tscn3d *scene) {
  for (int k = 0; scene && scene->material3d && k < scene->nbmaterial3d; k++) {
    vk_tmaterial3d &m = scene->material3d[k];
    const int j = findbitmap(world, m.bitmap);
    if (j < 0) continue;
    m.handle3dindex = world->material3d[j].handle3dindex;
    m.handle3d = world->material3d[j].handle3d;
  }
}

int later(void *cell, void *other, void *) {
  auto *a = static_cast<vk_tmaterial3d *>(cell), *b = static_cast<vk_tmaterial3d *>(other);
  const char *na = a->bitmap ? vk_bitmap_getname(a->bitmap) : "";
  const char *nb = b->bitmap ? vk_bitmap_getname(b->bitmap) : "";
  return vk_str_cmpcase(na, nb) > 0 ? 1 : 0;
}

}  // namespace

namespace vk_world3dmaterial {

// The records are about to move: their owners' links are released first.
void releaseparents(vk_tworld3d *world) {
  for (int k = 0; world->material3d && k < world->nbmaterial3d; k++) {
    vk_tmaterial3d &m = world->material3d[k];
    if (m.parentclass && m.deleteparentclass) m.deleteparentclass(m.parentclass);
    m.parentclass = nullptr;
  }
}

}  // namespace vk_world3dmaterial

void vk_world3d_updatescn3d(vk_tworld3d *world, vk_tscn3d *scene) {
  if (world == nullptr || scene == nullptr) return;
  for (int k = 0; scene->material3d && k < scene->nbmaterial3d; k++)
    vk_world3d_updatematerial3d(world, scene->material3d.get() + k);
}

int vk_world3d_insertmaterial3d(vk_tworld3d *world, vk_tmaterial3d *material) {
  if (world == nullptr || material == nullptr || material->bitmap == nullptr) return 0;
  const int j = findname(world, vk_bitmap_getname(material->bitmap));
  if (j >= 0) {
    vk_tmaterial3d &w = world->material3d[j];
    if (material->bitmap != w.bitmap) {
      vk_material3d_merge(&w, material);
      vk_bitmap_free(material->bitmap);
      material->bitmap = w.bitmap;
    } else {
      material->bitmap = nullptr;
      vk_material3d_merge(&w, material);
      material->bitmap = w.bitmap;
    }
    spread(world, w);
    return j;
  }
  vk_world3dmaterial::releaseparents(world);
  vk_tmaterial3d *w = vk_worldarray::insert(&world->nbmaterial3d, &world->material3d, world->nbmaterial3d);
  vk_material3d_arrayclaim(world->nbmaterial3d, world->material3d);
  vk_material3d_merge(w, material);
  vk_bitmap_free(material->bitmap);
  material->bitmap = w->bitmap;
  return world->nbmaterial3d - 1;
}

void vk_world3d_updatematerial3d(vk_tworld3d *world, vk_tmaterial3d *material) {
  if (world == nullptr || material == nullptr || material->bitmap == nullptr || world->nbmaterial3d == 0) return;
  const int j = findname(world, vk_bitmap_getname(material->bitmap));
  if (j < 0) return;
  vk_tmaterial3d &w = world->material3d[j];
  if (material->bitmap == w.bitmap) {
    // The world's own bitmap: the values only.
    material->bitmap = nullptr;
    vk_material3d_merge(&w, material);
    material->bitmap = w.bitmap;
  } else {
    vk_material3d_merge(&w, material);
  }
  spread(world, w);
}

void vk_world3d_deletematerial3d(vk_tworld3d *world, vk_tmaterial3d *material) {
  if (world == nullptr || material == nullptr || material->bitmap == nullptr) return;
  material->bitmap = nullptr;  // the world's
  vk_material3d_free(material);
}

vk_tmaterial3d *vk_world3d_getnamedmaterial3d(vk_tworld3d *world, const char *name) {
  const int j = world && name ? findname(world, name) : -1;
  return j >= 0 ? world->material3d + j : nullptr;
}
int vk_world3d_getnamedmaterial3dindex(vk_tworld3d *world, const char *name) {
  return world && name ? findname(world, name) : -1;
}
int vk_world3d_getmaterial3dindex(vk_tworld3d *world, vk_tmaterial3d *material) {
  for (int k = 0; world && material && world->material3d && k < world->nbmaterial3d; k++)
    if (world->material3d + k == material) return k;
  return -1;
}

void vk_world3d_sortmaterial3d(vk_tworld3d *world) {
  if (world == nullptr || (world->flag & vk_world3d_flagnomaterialsort) || world->nbmaterial3d < 2) return;
  vk_tmaterial3d spare;
  vk_array_sort(world->nbmaterial3d, world->material3d, sizeof(vk_tmaterial3d), later, &spare, nullptr);
}
void vk_world3d_enablematerialsort(vk_tworld3d *world, int flag) {
  if (world == nullptr) return;
  if (flag) world->flag &= ~vk_world3d_flagnomaterialsort;
  else world->flag |= vk_world3d_flagnomaterialsort;
}
int vk_world3d_ismaterialsortenabled(vk_tworld3d *world) {
  return world && !(world->flag & vk_world3d_flagnomaterialsort) ? 1 : 0;
}

void vk_world3d_installmaterial3d(vk_tworld3d *world) {
  if (world == nullptr) return;
  vk_world3d_sortmaterial3d(world);
  vk_material3d_render3dloadmaterial(world->nbmaterial3d, world->material3d);
  for (int i = 0; world->sector && i < world->nbsector; i++) handout(world, world->sector[i].scn3d);
  eachskin(world, [&](vk_tscn3d *scene) { handout(world, scene); });
  world->flag |= vk_world3d_flagmaterialinstalled;
}

void vk_world3d_uninstallmaterial3d(vk_tworld3d *world) {
  if (world == nullptr) return;
  world->flag &= ~vk_world3d_flagmaterialinstalled;
  vk_material3d_render3dunloadmaterial(world->nbmaterial3d, world->material3d);
}
