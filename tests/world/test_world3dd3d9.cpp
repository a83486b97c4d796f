// The flight through the world of door portals drawn through the "d3d9" kind's render hooks under
// Wine (Windows build only), against the same frames of the software renderer, read back from
// the device's back buffer.
#ifdef _WIN32
#include <string>
#include <vector>

#include "common/vk_testframes.h"
#include "common/vk_testkinds.h"
#include "core/vk_sys.h"
#include "world/vk_worldflighttest.h"

namespace {

class World3dD3d9Test : public WorldTest {
 protected:
  void SetUp() override {
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
    WorldTest::SetUp();
    vk_octree_install();
  }
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    vk_stream_purgeall();
    WorldTest::TearDown();
  }
};

// The rooms twenty times larger than the window tests' (x 20: 400 units wide), so that the walls
// about the camera lie beyond the hardware kinds' near limit.
const float kscale = 20.0f;

// Every tenth frame of the flight drawn in the kind on a 320 x 240 screen, each with the sector
// the camera stood in; none when the kind cannot be set or the world does not load.
struct flight {
  std::vector<std::vector<uint16_t>> frames;
  std::vector<int> sectors;
};
flight flyin(const std::string &kind, const std::string &file) {
  flight f;
  if (!vk_test_setkind(kind, 320, 240)) return f;
  vk_sys_forcetimer(33);
  vk_eng3d_install(vk_test_kindflag(kind), 4000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  vk_tworld3d *w = vk_world3d_load(file.c_str(), nullptr);
  if (w) {
    vk_world3d_install(w);
    for (int i = 0; i < 60; i++) {
      vk_worldflighttest::drawframe(w, i, false, kscale);
      if (i % 10 == 9) {
        f.frames.push_back(vk_test_kindframe(kind, 320, 240));
        f.sectors.push_back(vk_world3d_getcurrentsector(w));
      }
    }
    vk_world3d_uninstall(w);
    vk_world3d_free(w);
  }
  vk_eng3d_uninstall();
  vk_sys_forcetimer(0);
  return f;
}

// The bounds, measured on Wine's Direct3D 9 over Mesa's llvmpipe (frames 9 to 59) and kept with a
// margin: pixels whose largest channel differs by more than 24 (of 255), at most 15 per mille
// (measured 0-7, at the edges); their mean difference at most 8 (2.6-5.1: the software renderer
// dithers its flat colours by a step); pixels that differ so from every neighbour of the software
// pixel too, at most 2 per mille of the frame (0-27 pixels). A room drawn in the wrong colour, or
// missing behind its portal, exceeds the last bound.
TEST_F(World3dD3d9Test, WindowsD3d9FlightMatchesTheSoftwareRenderer) {
  std::string file = write(chunk3dtool::wrld(vk_worldflighttest::colouredrooms(kscale)), "flightd3d9.wld");
  flight software = flyin("console", file);
  ASSERT_EQ(software.frames.size(), 6u);
  flight hardware = flyin("d3d9", file);
  ASSERT_EQ(hardware.frames.size(), 6u) << "no \"d3d9\" device";
  // The walk is the same whatever draws it.
  EXPECT_EQ(hardware.sectors, software.sectors);
  for (size_t i = 0; i < software.frames.size(); i++) {
    SCOPED_TRACE(10 * i + 9);
    vk_testframediff d = vk_test_comparframes(hardware.frames[i], software.frames[i], 320, 24);
    EXPECT_LE(d.overpermille(), 15) << d.describe();
    EXPECT_LE(d.mean, 8.0) << d.describe();
    EXPECT_LE(d.overnear, 2 * d.pixels / 1000) << d.describe();
  }
  remove(file.c_str());
}

}  // namespace
#endif
