// A scene drawn as one sector of a world: its objects culled through the world's sector octree
// and tested, per octree node and per object, against the portal the sector was entered by and
// the sector's occluders. The world module lies above the scene module: it registers the tests.
#pragma once

#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3d.h"

// A world's visibility test of a sphere (centre, radius) and a box of the same centre (half
// sizes) seen from the world's camera in one of its sectors: 0 hidden, 1 partly visible, 2
// visible.
typedef int (*vk_tscn3dsectortest)(void *world, int sector, float x, float y, float z, float radius, float sizex,
                                   float sizey, float sizez);

struct vk_tscn3dsectortests {
  vk_tscn3dsectortest portal;    // through the portal the sector was entered by
  vk_tscn3dsectortest occluder;  // not hidden by an occluder of the sector
  vk_tscn3dsectortest combined;  // the view, the portal and the occluders
  // The sector's octree of objects (its elements are the scene's cells), or null when the world
  // has no sector array.
  vk_toctree *(*octree)(void *world, int sector);
};

// Null entries keep the current ones; null resets them (every test then answers 2 and no world
// has an octree).
void vk_scn3d_setsectortests(const vk_tscn3dsectortests *tests);

// Draws the scene as the sector of the world, entered through the portal sphere (x, y, z, radius);
// a radius of 0 when there is none.
void vk_scn3d_displaysector(vk_tscn3d *scene, float x, float y, float z, float radius, void *world, int sector);
