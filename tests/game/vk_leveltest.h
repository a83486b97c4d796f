// The fixture level of the game tests: its text files and the level file built from them (its
// program plain, or packed as "base.pex"): a world of one sector, a floor square of half side 100
// across the plane z = 0.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/archivetool.h"
#include "tools/basechunktool.h"
#include "tools/pimasm.h"

inline std::string vk_leveltext(const char *name) {
  std::ifstream in(std::string(VK_TEST_SOURCE_DIR) + "/game/fixtures/level/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The level's BASE chunk and the name of its one sector.
inline basechunktool::bytes vk_levelchunk(bool packed, std::string *sector = nullptr) {
  basechunktool::levelsource source;
  std::string error;
  EXPECT_TRUE(basechunktool::parselevel(vk_leveltext("level.txt"), &source, &error)) << error;
  pimasm::program program = pimasm::parse(vk_leveltext("level.pim.txt"));
  EXPECT_EQ(program.error, "");
  basechunktool::bytes plain = archivetool::inmemory([&](int f) { pimasm::write(program, f); });
  if (packed) {
    archivetool::packoptions o;
    o.name = "base.pex";
    source.l.program =
        archivetool::inmemory([&](int f) { archivetool::writepack(f, plain.data(), static_cast<int>(plain.size()), o); });
  } else {
    source.l.program = plain;
  }
  if (sector) *sector = source.sector;
  return basechunktool::basechunk(source.l);
}

inline basechunktool::bytes vk_levelbytes(bool packed) {
  std::string sector;
  basechunktool::bytes chunk = vk_levelchunk(packed, &sector);
  return basechunktool::levelfile(chunk, sector);
}
