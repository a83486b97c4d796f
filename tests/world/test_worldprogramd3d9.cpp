// The world window programs under Wine in the "d3d9" kind (Windows build only): the flight through
// the rooms of door portals (fixtures/world3dflight.txt) and the model walking over the yard
// (fixtures/modelwalk.txt) run by the engine's shell inside this program, first in console mode,
// then in a "d3d9" window. Both runs print the checksums of this test's own frames (the software
// renderer draws the same buffer in every kind) and the model walk the same hints; the "d3d9"
// window's back buffer, read back by the program after its last frame was presented, shows that
// frame's draw buffer pixel for pixel. So does the particle program (fixtures/particlewindows.txt):
// its 130 frames' checksums are the ones stored for its Linux runs. They run in a Wine virtual
// desktop (world.programs_d3d9), whose adapter lists the programs' 320 by 240 mode.
#ifdef _WIN32
#include <string>
#include <vector>

#include "common/vk_testd3d9program.h"
#include "common/vk_testkinds.h"
#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "world/vk_modelbase.h"
#include "world/vk_modelwalktest.h"
#include "world/vk_particle.h"
#include "world/vk_particlewindowstest.h"
#include "world/vk_worldflighttest.h"

namespace {

class WorldProgramD3d9Test : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    // The level bases read the models through the game's hooks: the other tests' stand-in bases
    // are read as they are.
    vk_modelbase_sethooks(nullptr);
    VkEngineTest::TearDown();
  }
  // Runs the call with the modules the world files need, as the world tests install them.
  template <typename F>
  static void withworldmodules(F call) {
    vk_stream_install();
    vk_octree_install();
    vk_fastcol3d_install();
    call();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
  }
};

// The program's flight made here on a console screen of the same size: each frame's checksum.
std::vector<int> nativeflight(const std::string &worldfile) {
  std::vector<int> crcs;
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_sys_forcetimer(33);
  vk_eng3d_install(0, 4000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tworld3d *w = vk_world3d_load(worldfile.c_str(), nullptr);
  if (w) {
    vk_world3d_install(w);
    for (int i = 0; i < 60; i++) {
      vk_worldflighttest::drawframe(w, i, false);
      crcs.push_back(vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()));
    }
    vk_world3d_uninstall(w);
    vk_world3d_free(w);
  }
  vk_eng3d_uninstall();
  vk_sys_forcetimer(0);
  return crcs;
}

TEST_F(WorldProgramD3d9Test, WindowsFlightProgramInD3d9EqualsTheNativeFrames) {
  const std::string worldfile =
      vk_worldtest_write(chunk3dtool::wrld(vk_worldflighttest::colouredrooms()), "programflight.wld");
  std::vector<int> crcs;
  withworldmodules([&] { crcs = nativeflight(worldfile); });
  ASSERT_EQ(crcs.size(), 60u);
  const std::string program = vk_d3d9program::assemble("world", "world3dflight");
  ASSERT_FALSE(program.empty());
  for (const char *kind : {"console", "d3d9"})
    vk_d3d9program::checkkind(program, "world3dflight", kind, {worldfile}, 320, 240, crcs);
  std::remove(worldfile.c_str());
  std::remove(program.c_str());
}

TEST_F(WorldProgramD3d9Test, WindowsModelWalkProgramInD3d9EqualsTheNativeFrames) {
  const std::string worldfile = vk_worldtest_write(chunk3dtool::wrld(vk_modelwalktest::yard()), "programwalk.wld");
  const std::string modelfile = vk_worldtest_write(chunk3dtool::mdel(vk_modelwalktest::walker()), "programwalk.mdl");
  vk_modelwalktest::walk w;
  withworldmodules([&] { w = vk_modelwalktest::native(worldfile, modelfile); });
  ASSERT_EQ(w.crcs.size(), 60u);
  const std::string program = vk_d3d9program::assemble("world", "modelwalk");
  ASSERT_FALSE(program.empty());
  for (const char *kind : {"console", "d3d9"}) {
    const std::string output =
        vk_d3d9program::checkkind(program, "modelwalk", kind, {worldfile, modelfile}, 320, 240, w.crcs);
    EXPECT_EQ(vk_d3d9program::printed(output, "modelwalk hint"), w.hints) << kind;
    EXPECT_EQ(vk_d3d9program::printed(output, "modelwalk stopped"), w.stopped) << kind;
  }
  for (const std::string &f : {worldfile, modelfile, program}) std::remove(f.c_str());
}

// Sprite particles of the 26 render types without a base, then two emitters and a liquid in a
// world with a base, 120 frames: the software renderer draws them, so every frame equals the one
// stored for the Linux kinds, and the emitter the program wrote reads back as it was set.
TEST_F(WorldProgramD3d9Test, WindowsParticleProgramInD3d9EqualsTheStoredFrames) {
  const std::vector<int> expected = vk_particlewindows::storedcrcs();
  ASSERT_EQ(expected.size(), 130u);
  std::string worldfile;
  withworldmodules([&] {
    worldfile = vk_worldtest_write(chunk3dtool::wrld(vk_particlewindows::hall()), "particlehall.wld");
  });
  const std::string pemi = vk_testmaterial::cachedirectory() + "/particlewindows.pem";
  const std::string program = vk_d3d9program::assemble("world", "particlewindows");
  ASSERT_FALSE(program.empty());
  for (const char *kind : {"console", "d3d9"}) {
    std::remove(pemi.c_str());
    vk_d3d9program::checkkind(program, "particlewindows", kind, {worldfile, pemi}, 320, 240, expected);
    withworldmodules([&] {
      vk_tparticleemitter *e = vk_particle_emitterload(pemi.c_str());
      ASSERT_NE(e, nullptr) << kind;
      EXPECT_EQ(vk_particle_emittergetrender(e), 9);
      EXPECT_EQ(vk_particle_emittergetnbparticle(e), 6);
      EXPECT_EQ(vk_particle_emittergetperiod(e), 64);
      vk_particle_emitterfree(e);
    });
  }
  for (const std::string &f : {worldfile, pemi, program}) std::remove(f.c_str());
}

}  // namespace
#endif
