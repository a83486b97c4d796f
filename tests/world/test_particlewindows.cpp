// Particles drawn by the engine executable (fixtures/particlewindows.txt, assembled with pimasm)
// in console mode and in "gdi" and "opengl1" windows: 26 emitters of sprite particles, one of each
// render type, managed without a base, then two emitters (one launched from the file the program
// writes, one from an emitter) and a liquid in a world with a base for 120 frames, on the forced
// timer from a fixed seed. Every frame's checksum equals the stored one in every kind, and the
// windows (and the OpenGL read-back) show the last frame's draw buffer pixel for pixel.
#include <fstream>
#include <string>
#include <vector>

#include "core/vk_sys.h"
#include "eng3d/vk_windowprogramtest.h"
#include "world/vk_particle.h"
#include "world/vk_particlewindowstest.h"
#include "world/vk_worlddisplaytest.h"

namespace {

class ParticleWindowsTest : public WorldTest {
 protected:
  void TearDown() override {
    vk_stream_purgeall();
    WorldTest::TearDown();
  }
};

using vk_particlewindows::hall;
using vk_particlewindows::storedcrcs;

TEST_F(ParticleWindowsTest, WindowsSpritesAndAWorldEqualTheStoredFramesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  const std::string worldfile = vk_worldtest_write(chunk3dtool::wrld(hall()), "particlehall.wld");
  const std::string pemi = vk_test_binarydir() + "/tests/particlewindows.pem";
  const std::string program = vk_windowprogram::assemble("world", "particlewindows");
  ASSERT_FALSE(program.empty());
  const std::vector<int> expected = storedcrcs();
  ASSERT_EQ(expected.size(), 130u) << "10 sprite frames and 120 world frames";
  // The particles move: sprite frames and world frames differ from the one before.
  int changes = 0;
  for (size_t i = 1; i < expected.size(); i++) changes += expected[i] != expected[i - 1];
  EXPECT_GT(changes, 120);
  std::vector<std::string> outputs =
      vk_windowprogram::checkkinds(program, "particlewindows", {worldfile, pemi}, 320, 240, expected);
  // The emitter the program wrote reads back as it was set.
  vk_tparticleemitter *e = vk_particle_emitterload(pemi.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(vk_particle_emittergetrender(e), 9);
  EXPECT_EQ(vk_particle_emittergetnbparticle(e), 6);
  EXPECT_EQ(vk_particle_emittergetperiod(e), 64);
  vk_particle_emitterfree(e);
  std::remove(pemi.c_str());
}

}  // namespace
