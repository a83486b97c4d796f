// Writes the seed corpus of the model fuzz target (tests/fuzz/corpus/model) from the chunk tools:
// run with --gtest_also_run_disabled_tests --gtest_filter='ModelSeeds.*' after a change of form.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::bytes;

// Only the version varies between calls; scenes, welds and clips stay the same, so the skin seeds
// differ by form and not by content.
chunk3dtool::skinchunk sampleskin(int version) {
  chunk3dtool::skinchunk k;
  k.version = version;
  k.scenes = {chunk3dtool::keyedsquares({"body", "arm"}, 6), chunk3dtool::keyedsquares({"body", "arm"}, 0)};
  chunk3dtool::skinweld w;
  w.links = {{1, 0}, {2, 3}};
  k.welds = {{w}, {w}};
  k.clips = {{"walk", 0, -1, 0, 4, 2}, {"run", 1, 0, 4, 1, 0}, {"hit", 3, -1, 5, 1, 0}};
  return k;
}

class ModelSeeds : public WorldTest {
 protected:
  // Builds one corpus file: a kind byte, then for kind 2 the size of b in two bytes, then b and
  // the tail. The tail has no size of its own and runs to the end of the file.
  void seed(const std::string &name, int kind, const bytes &b, const bytes &tail = {}) {
    std::string dir = vk_test_sourcedir() + "/fuzz/corpus/model/";
    bytes out = {static_cast<uint8_t>(kind)};
    if (kind == 2) {
      // Low byte first: 300 bytes give 0x2c, 0x01. Two bytes hold sizes up to 65535.
      out.push_back(static_cast<uint8_t>(b.size() & 0xff));
      out.push_back(static_cast<uint8_t>(b.size() >> 8));
    }
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), tail.begin(), tail.end());
    // The stream is a temporary, so the file is flushed and closed when this statement ends; an
    // existing seed of that name is replaced.
    std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char *>(out.data()), out.size());
  }
};

TEST_F(ModelSeeds, DISABLED_Write) {
  chunk3dtool::fcolmesh grid = chunk3dtool::gridmesh(3, 4.0f, -6.0f, -6.0f, [](float x, float z) { return x * 0.1f + z * z * 0.05f; });
  seed("fcol_grid", 0, chunk3dtool::fcol(grid));
  // Changed only after fcol_grid is written, so the two seeds differ just in these two face flags.
  grid.faces[4].flag = 7;
  grid.faces[7].flag = 2;
  seed("fcol_locked", 0, chunk3dtool::fcol(grid));
  seed("skin_13312", 1, chunk3dtool::skin(sampleskin(13312)));
  chunk3dtool::skinchunk old = sampleskin(6240);
  old.tag = "WMDL";
  seed("skin_wmdl6240", 1, chunk3dtool::skin(old));
  seed("skin_2051", 1, chunk3dtool::skin(sampleskin(2051)));
  // A weld file saved from the sample skin.
  bytes skinbytes = chunk3dtool::skin(sampleskin(13312));
  std::string path = write(skinbytes, "seed.skn");
  vk_tworld3d *world = vk_world3d_new("w");
  vk_tskin *s = nullptr;
  vk_test_capture([&] { s = vk_skin_load(world, path.c_str()); });
  ASSERT_NE(s, nullptr);
  std::string weld = vk_testmaterial::cachedirectory() + "/seed.weld";
  // The weld file needs the loaded skin, so it is saved before the skin and then its world are
  // freed.
  vk_skin_saveweld(s, weld.c_str());
  vk_test_capture([&] { vk_skin_free(world, s); });
  vk_test_capture([&] { vk_world3d_free(world); });
  std::ifstream f(weld, std::ios::binary);
  bytes weldbytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  seed("skin_weld", 2, skinbytes, weldbytes);
  chunk3dtool::modelchunk m;
  m.skinpart = sampleskin(13312);
  m.groups = {{"walk", {0, 1}}, {"hit", {2}}};
  seed("model_13312", 3, chunk3dtool::mdel(m));
  // The model and the skin inside it each carry a version, so both are set.
  m.version = 6231;
  m.skinpart.version = 6231;
  seed("model_6231", 3, chunk3dtool::mdel(m));
}

}  // namespace
