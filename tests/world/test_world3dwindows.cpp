// A flight through a world of rooms joined by door portals, run by the engine executable
// (fixtures/world3dflight.txt, assembled with pimasm) in console mode and in "gdi" and "opengl1"
// windows: the 60 frames' checksums equal this test's own flight, and the windows show the last
// frame's draw buffer pixel for pixel. At every camera of the path the frame drawn through the
// portals equals, pixel for pixel, the world drawn whole (every sector, depth-tested), also where
// the camera stands closer to a door than the near clipping distance, while the walk skips
// sectors the camera cannot see.
#include <cstring>
#include <vector>

#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_windowprogramtest.h"
#include "screen/vk_screen.h"
#include "world/vk_worldflighttest.h"

namespace {

using vk_worldflighttest::camera;
using vk_worldflighttest::colouredrooms;
using vk_worldflighttest::drawframe;

class World3dWindowsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vk_octree_install();
  }
  void TearDown() override {
    vk_stream_purgeall();
    WorldTest::TearDown();
  }
};

struct flight {
  std::vector<int> crcs;
  std::vector<int> differing;  // frames whose walked picture is not the whole world's
  int skipped = 0;    // sectors the walk did not draw, over the path
  int occluding = 0;  // frames with an occluder in front of the camera in a drawn sector
  int antisector = 0;  // frames that drew the antisector (the last room)
  std::vector<int> sectors;  // the camera's sector at each frame
  std::string first;
};

// The program's flight made here on a console screen of the same size.
flight nativeflight(const std::string &worldfile) {
  flight f;
  vk_screen_insertmode(320, 240, 16, 0, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  vk_sys_forcetimer(33);
  vk_eng3d_install(0, 4000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tworld3d *w = vk_world3d_load(worldfile.c_str(), nullptr);
  if (w == nullptr) return f;
  vk_world3d_install(w);  // the antisector list
  const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
  for (int i = 0; i < 60; i++) {
    drawframe(w, i, false);
    f.crcs.push_back(vk_dsp_getcrc(-1, vk_screen_getbuffer(), vk_screen_getsize()));
    bool occluding = false;
    for (int s = 0; s < vk_world3d_getnbsector(w); s++) {
      f.skipped += vk_world3d_issectorrendered(w, s) == 0;
      vk_txarray *occluders = vk_world3d_getindexedsector(w, s)->occluder;
      for (int k = 0; occluders && vk_world3d_issectorrendered(w, s) && k < vk_xarray_getnbcell(occluders); k++)
        occluding = occluding || (static_cast<vk_tworld3doccluder *>(vk_xarray_getcell(occluders, k, 0))->active & 1);
    }
    f.occluding += occluding;
    f.antisector += vk_world3d_issectorrendered(w, vk_world3d_getnbsector(w) - 1) != 0;
    f.sectors.push_back(vk_world3d_getcurrentsector(w));
    std::vector<uint16_t> walked(screen, screen + 320 * 240);
    drawframe(w, i, true);
    for (size_t p = 0; p < walked.size(); p++)
      if (walked[p] != screen[p]) {
        f.differing.push_back(i);
        f.first += " frame " + std::to_string(i) + " pixel (" + std::to_string(p % 320) + ", " + std::to_string(p / 320) + ")";
        break;
      }
  }
  vk_world3d_uninstall(w);
  vk_world3d_free(w);
  vk_eng3d_uninstall();
  vk_sys_forcetimer(0);
  return f;
}

TEST_F(World3dWindowsTest, WindowsFlightEqualsTheNativeFramesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  std::string worldfile = vk_worldtest_write(chunk3dtool::wrld(colouredrooms()), "flight.wld");
  std::string program = vk_windowprogram::assemble("world", "world3dflight");
  ASSERT_FALSE(program.empty());
  flight f = nativeflight(worldfile);
  ASSERT_EQ(f.crcs.size(), 60u);
  // The path moves through the rooms: most frames differ from the one before.
  int changes = 0;
  for (size_t i = 1; i < f.crcs.size(); i++) changes += f.crcs[i] != f.crcs[i - 1];
  EXPECT_GT(changes, 50);
  vk_windowprogram::checkkinds(program, "world3dflight", {worldfile}, 320, 240, f.crcs);
}

TEST_F(World3dWindowsTest, WalkedFramesEqualTheWholeWorldAlongThePath) {
  std::string worldfile = vk_worldtest_write(chunk3dtool::wrld(colouredrooms()), "flight.wld");
  flight f = nativeflight(worldfile);
  ASSERT_EQ(f.crcs.size(), 60u);
  // Every camera sees the same pixels through the portals, also frame 14 (z -19.8), nearer the
  // door than the near clipping distance (1): the door lies wholly before the near plane and
  // none of its faces is drawn, but the room behind shows past the clipped walls.
  EXPECT_TRUE(f.differing.empty()) << f.first;
  // The camera goes from room 0 through the doors into room 3, one room after the other.
  EXPECT_EQ(f.sectors.front(), 0);
  EXPECT_EQ(f.sectors.back(), 3);
  for (size_t i = 1; i < f.sectors.size(); i++) {
    const int step = f.sectors[i] - f.sectors[i - 1];
    EXPECT_TRUE(step == 0 || step == 1) << "frame " << i << ": sector " << f.sectors[i];
  }
  // The far rooms behind closed walls are not drawn from the first rooms.
  EXPECT_GT(f.skipped, 60) << f.skipped;
  // The pillars' occluders took part in many frames.
  EXPECT_GT(f.occluding, 10);
  EXPECT_EQ(f.antisector, 60);
}

}  // namespace
