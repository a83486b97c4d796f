// An object octree for a scene object of triangles, as the converter (meshworld) writes it: the
// tests' octree builder over the triangles' boxes with the converter's depth and leaf size; and
// the scene of that one object loaded from memory.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "core/vk_mem.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"

// The converter's octree: six levels, at most eight triangles a leaf.
constexpr int kfacetreedepth = 6, kfacetreeleaf = 8;

// The scene of the object (its faces the triangles, in order) with their octree, loaded through
// the memory file "terrain.scn".
inline vk_tscn3d *loadterrain(chunk3dtool::scenobject o, const std::vector<std::array<float, 9>> &tris) {
  std::vector<std::array<float, 6>> boxes;
  for (const auto &t : tris) {
    std::array<float, 6> b = {t[0], t[1], t[2], t[0], t[1], t[2]};
    for (int v = 1; v < 3; v++)
      for (int k = 0; k < 3; k++)
        b[k] = std::min(b[k], t[v * 3 + k]), b[k + 3] = std::max(b[k + 3], t[v * 3 + k]);
    boxes.push_back(b);
  }
  o.otre = chunk3dtool::otre(chunk3dtool::buildoctree(boxes, kfacetreedepth, kfacetreeleaf));
  chunk3dtool::scene d;
  d.objects = {o};
  d.roots = {0};
  chunk3dtool::bytes file = chunk3dtool::scen(d);
  void *copy = vk_mem_alloc(static_cast<int>(file.size()), VK_HERE);
  std::memcpy(copy, file.data(), file.size());
  vk_filememory_directinstall("terrain.scn", copy, static_cast<int>(file.size()), vk_filememory_typeconstant);
  return vk_scn3d_load("terrain.scn");
}
