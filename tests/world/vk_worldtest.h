// The fixture of the world folder's tests: the driver's start and stop with the stream module
// installed (the stream forms of OTRE hold STRM chunks), and chunk files written to the cache.
#pragma once

#include <fstream>
#include <string>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "tools/chunk3dtool.h"

// A scene material of a 16 x 16 picture of that name, with that animation speed.
inline chunk3dtool::scenmaterial vk_worldtest_material(const char *name, int speed) {
  chunk3dtool::scenmaterial m;
  m.picture.name = name;
  m.picture.sizex = m.picture.sizey = 16;
  m.picture.pict = mtrdtool::pattern(16, 16, 16);
  m.pmat[2] = speed;
  return m;
}

class WorldTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
  // Writes the bytes to a file of the cache and gives its path.
  std::string write(const chunk3dtool::bytes &b, const char *name = "w.bin") {
    std::string path = vk_testmaterial::cachedirectory() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
};
