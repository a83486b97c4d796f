// The particle window program (fixtures/particlewindows.txt) and what its runs are checked against:
// the hall it draws its world particles in and the checksums of its 130 frames (10 sprite frames
// without a base, 120 world frames), stored in fixtures/particlewindows.crc.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "world/vk_worlddisplaytest.h"

namespace vk_particlewindows {

// A hall with a pillar: the camera stands in it at (0, -50, -150), turned to +z.
inline chunk3dtool::world hall() {
  using vk_worlddisplaytest::box;
  chunk3dtool::world w;
  w.name = "hall";
  w.sectors.push_back(vk_worlddisplaytest::sector(
      "hall", {box("hall", 0, -60, 0, 200, 60, 200), box("pillar", -90, -40, 90, 12, 40, 12)}));
  int n = 0;
  for (chunk3dtool::scenobject &o : w.sectors[0].scn.objects)
    for (chunk3dtool::scenface &f : o.faces) {
      n++;
      const uint8_t c[4] = {255, static_cast<uint8_t>(40 + (n * 67) % 200), static_cast<uint8_t>(40 + (n * 31) % 200),
                            static_cast<uint8_t>(40 + (n * 97) % 200)};
      std::memcpy(f.color[0], c, 4);
    }
  return w;
}

inline std::vector<int> storedcrcs() {
  std::vector<int> crcs;
  std::ifstream in(vk_test_sourcedir() + "/world/fixtures/particlewindows.crc");
  for (int v; in >> v;) crcs.push_back(v);
  return crcs;
}

}  // namespace vk_particlewindows
