// An object octree for a scene object of triangles, as the benchmarks' scenes carry it (an OTRE
// chunk written with the tests' chunk writer), and the scene of that one object loaded from memory.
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

// Faces by centroid into octants down to four levels; each node's box is its faces' box.
inline int buildnode(chunk3dtool::octree &tree, const std::vector<std::array<float, 9>> &tris, std::vector<int> faces,
                     int level) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int f : faces)
    for (int k = 0; k < 9; k++) {
      lo[k % 3] = std::min(lo[k % 3], tris[f][k]);
      hi[k % 3] = std::max(hi[k % 3], tris[f][k]);
    }
  int index = static_cast<int>(tree.nodes.size());
  tree.nodes.emplace_back();
  chunk3dtool::octreenode n;
  n.level = level;
  float d2 = 0;
  for (int a = 0; a < 3; a++) {
    n.pos[a] = (lo[a] + hi[a]) / 2;
    n.size[a] = (hi[a] - lo[a]) / 2 + 0.01f;
    d2 += n.size[a] * n.size[a];
  }
  n.sphere = std::sqrt(d2);
  if (level >= 4 || faces.size() <= 16) {
    n.include = faces;
  } else {
    std::vector<int> part[8];
    for (int f : faces) {
      int o = 0;
      for (int a = 0; a < 3; a++)
        if ((tris[f][a] + tris[f][3 + a] + tris[f][6 + a]) / 3 > n.pos[a]) o |= 1 << a;
      part[o].push_back(f);
    }
    for (auto &p : part)
      if (!p.empty()) n.child.push_back(buildnode(tree, tris, p, level + 1));
  }
  tree.nodes[static_cast<size_t>(index)] = n;
  tree.levels = std::max(tree.levels, level + 1);
  return index;
}

// The scene of the object (its faces the triangles, in order) with their octree, loaded through
// the memory file "terrain.scn".
inline vk_tscn3d *loadterrain(chunk3dtool::scenobject o, const std::vector<std::array<float, 9>> &tris) {
  chunk3dtool::octree tree;
  std::vector<int> all(tris.size());
  for (size_t i = 0; i < all.size(); i++) all[i] = static_cast<int>(i);
  buildnode(tree, tris, all, 0);
  o.otre = chunk3dtool::otre(tree);
  chunk3dtool::scene d;
  d.objects = {o};
  d.roots = {0};
  chunk3dtool::bytes file = chunk3dtool::scen(d);
  void *copy = vk_mem_alloc(static_cast<int>(file.size()), VK_HERE);
  std::memcpy(copy, file.data(), file.size());
  vk_filememory_directinstall("terrain.scn", copy, static_cast<int>(file.size()), vk_filememory_typeconstant);
  return vk_scn3d_load("terrain.scn");
}
