// Test support of the 3D object tests: a cell in engine memory (scripts and records reach it by
// 32-bit references) built point by point and face by face, freed with its arrays.
#pragma once

#include <initializer_list>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "eng3d/vk_eng3d.h"

struct vk_testobj3d {
  vk_tscn3d *scene = nullptr;
  vk_tobj3d *obj = nullptr;

  vk_testobj3d() {
    scene = static_cast<vk_tscn3d *>(vk_mem_clearalloc(sizeof(vk_tscn3d), VK_HERE));
    obj = static_cast<vk_tobj3d *>(vk_mem_clearalloc(sizeof(vk_tobj3d), VK_HERE));
    obj->parent = -1;
    scene->nbobj3d = 1;
    scene->obj3d = obj;
  }
  ~vk_testobj3d() {
    vk_obj3d_freearrays(obj);
    vk_mem_dealloc(obj, VK_HERE);
    vk_mem_dealloc(scene, VK_HERE);
  }
  vk_testobj3d(const vk_testobj3d &) = delete;
  vk_testobj3d &operator=(const vk_testobj3d &) = delete;

  void point(float x, float y, float z) {
    vk_ref<void> p = obj->pointsrc3d.get();
    *static_cast<vk_tvector3 *>(vk_array_insertcellend(&obj->nbpoint, &p, sizeof(vk_tvector3), VK_HERE)) = {x, y, z};
    obj->pointsrc3d = static_cast<vk_tvector3 *>(p.get());
  }
  // A face over the given points (a fan), with the defaults of an inserted face.
  int face(std::initializer_list<int> points) {
    int first = obj->nbpointface;
    for (int index : points) {
      vk_ref<void> p = obj->pointface.get();
      auto *pf = static_cast<vk_tobj3dpointface *>(
          vk_array_insertcellend(&obj->nbpointface, &p, sizeof(vk_tobj3dpointface), VK_HERE));
      obj->pointface = static_cast<vk_tobj3dpointface *>(p.get());
      pf->pointindex = index;
    }
    vk_ref<void> p = obj->face.get();
    auto *f = static_cast<vk_tobj3dface *>(vk_array_insertcellend(&obj->nbface, &p, sizeof(vk_tobj3dface), VK_HERE));
    obj->face = static_cast<vk_tobj3dface *>(p.get());
    f->nbpoint = static_cast<uint16_t>(points.size());
    f->nbchannel = 1;
    f->effectchannel = 3;
    f->smoothinggroup = 1;
    for (int c = 0; c < 4; c++) {
      f->render[c] = 2;
      for (int k = 0; k < 4; k++) f->color[c][k] = 255;
    }
    f->firstpointface = first;
    return obj->nbface - 1;
  }
  // One zero normal per point (the object had none), then bound again.
  void normals() {
    vk_ref<void> p = obj->normalsrc.get();
    vk_array_insertblock(&obj->nbnormal, &p, sizeof(vk_tvector3), obj->nbnormal, obj->nbpoint - obj->nbnormal, VK_HERE);
    obj->normalsrc = static_cast<vk_tvector3 *>(p.get());
    vk_obj3d_makepointer(obj, scene);
  }
  // The unit cube around the origin, faces wound outward: points 0-7 are (x, y, z) with bit 0 of
  // the index giving x, bit 1 y, bit 2 z (0 for -0.5, 1 for +0.5).
  void cube(float half = 0.5f) {
    for (int i = 0; i < 8; i++) point(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
    face({0, 2, 3, 1});  // z-
    face({4, 5, 7, 6});  // z+
    face({0, 1, 5, 4});  // y-
    face({2, 6, 7, 3});  // y+
    face({0, 4, 6, 2});  // x-
    face({1, 3, 7, 5});  // x+
  }
};
