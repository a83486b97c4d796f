// The fixture of the world folder's tests: the driver's start and stop with the stream module
// installed (the stream forms of OTRE hold STRM chunks), and chunk files written to the cache.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Writes the bytes to a file of the cache and gives its path.
inline std::string vk_worldtest_write(const chunk3dtool::bytes &b, const char *name) {
  std::string path = vk_testmaterial::cachedirectory() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

// A program's text with every key replaced by the path of its file, written to the cache.
struct vk_worldtestfile {
  std::string key, name;
  chunk3dtool::bytes bytes;
};
inline std::string vk_worldtest_withfiles(std::string source, const std::vector<vk_worldtestfile> &files) {
  for (const vk_worldtestfile &f : files) {
    const std::string path = vk_worldtest_write(f.bytes, f.name.c_str());
    for (size_t at; (at = source.find(f.key)) != std::string::npos;) source.replace(at, f.key.size(), path);
  }
  return source;
}

// The stored text of a fixture of the world folder.
inline std::string vk_worldtest_fixture(const char *name) {
  std::ifstream in(vk_test_sourcedir() + "/world/fixtures/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  std::string write(const chunk3dtool::bytes &b, const char *name = "w.bin") { return vk_worldtest_write(b, name); }
};
