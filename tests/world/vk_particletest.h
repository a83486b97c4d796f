// Stand-ins the particle tests give the particle hooks in place of the game base and the world
// display: the base is the world, every point lies in sector 0, which is drawn, and the world's
// matrix is the identity.
#pragma once

#include <cstdio>
#include <string>

#include "world/vk_particle.h"

namespace vk_particletest {

inline vk_tworld3d *world(vk_tbase *b) { return reinterpret_cast<vk_tworld3d *>(b); }
inline int sector(vk_tworld3d *, int, float, float, float) { return 0; }
inline int rendered(vk_tworld3d *, int) { return 1; }
inline const vk_tmatrix *matrix(vk_tworld3d *) {
  static const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  return &identity;
}
// The hook table with those four filled in.
inline vk_tparticlehooks hooks() {
  vk_tparticlehooks h = {};
  h.getworld3d = world;
  h.testsector = sector;
  h.issectorrendered = rendered;
  h.getmatrix = matrix;
  return h;
}

// Runs a model script of tests/tools on the input file: its exit status and what it printed.
inline int runmodel(const std::string &command, std::string *out) {
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) *out += buffer;
  return pclose(p);
}

}  // namespace vk_particletest
