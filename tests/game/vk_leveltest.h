// The fixture level of the game tests: its text files and the level file built from them (its
// program plain, or packed as "base.pex"): a world of one sector, a floor square of half side 100
// across the plane z = 0.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_base.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "script/test_pimhelper.h"
#include "script/vk_pim.h"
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

// A game program of the fixtures folder over a level file mounted in memory as "level.wld" (a copy
// in the engine's heap: memory files lie below 4 GiB). The program, imports processed, is null
// when it did not build; it and the file go with the object.
struct vk_levelgame {
  void *file = nullptr;
  vk_tpim *game = nullptr;
  vk_levelgame(const basechunktool::bytes &bytes, const char *program) {
    file = vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE);
    vk_filememory_directinstall("level.wld", file, static_cast<int>(bytes.size()), 1);
    game = vk_test_pimbuild(vk_leveltext(program));
    if (game) vk_pim_processimport(game);
  }
  ~vk_levelgame() {
    if (game) vk_pim_freelink(game);
    vk_filememory_uninstall("level.wld");
    vk_mem_dealloc(file, VK_HERE);
  }
  vk_levelgame(const vk_levelgame &) = delete;
  vk_levelgame &operator=(const vk_levelgame &) = delete;
  // Runs the program from the label; what it printed.
  std::string run(const char *label) {
    return vk_test_capture([&] { vk_pim_execute(game, vk_pim_getlabeladdress(game, label), 0, 0.0f, nullptr); });
  }
};

// The fixture of tests that run game programs: streams and the virtual machine installed, the
// base's and the machine's operations offered to imports, the base's services at their defaults.
class VkLevelTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_base_setservices(nullptr);
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    vk_base_setservices(nullptr);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkEngineTest::TearDown();
  }
};
