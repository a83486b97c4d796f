// The graph view and the interfaces in a "d3d9" window under Wine beside the software renderer's
// frames of the same process: what the 2D views draw into the draw buffer is presented through the
// device's back buffer and read back from it; the 3D interface is drawn through the kind's render
// hooks. (This build has no "d3d9" kind: its windows are compared in test_graphviewwindow.cpp and
// test_interfacemesa.cpp.)
#include "common/vk_testframes.h"
#include "ui/vk_viewscenestest.h"

#ifdef _WIN32
namespace {

class ViewD3d9Test : public VkViewScenesTest {
 protected:
  void SetUp() override {
    VkViewScenesTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
};

// The 2D views are presented unchanged (the back buffer's pixels are the draw buffer's); the 3D
// interface within bounds (pixels whose largest channel differs by more than 24 of 255, per mille;
// their mean; those beside every neighbour too, per mille) measured on Wine's Direct3D 9 over
// Mesa's llvmpipe (71 per mille, a mean of 10.4, 1,020 pixels or 13 per mille beside every
// neighbour too) and kept with a margin: as in the "opengl1" kind (test_interfacemesa.cpp), the
// hardware kinds place the layout half a pixel up and left of the software renderer.
TEST_F(ViewD3d9Test, WindowsFramesMatchTheSoftwareRenderer) {
  std::vector<std::vector<uint16_t>> software = frames("console");
  ASSERT_EQ(software.size(), static_cast<size_t>(viewscenes::count));
  std::vector<std::vector<uint16_t>> device = frames("d3d9");
  ASSERT_EQ(device.size(), software.size()) << "no \"d3d9\" device";
  for (int s = 0; s < viewscenes::count; s++) {
    SCOPED_TRACE(viewscenes::name(s));
    int distinct = 0;
    for (uint16_t p : software[s]) distinct += p != software[s][0];
    EXPECT_GT(distinct, 1000) << "the software frame holds a picture";
    if (viewscenes::drawnin3d(s)) {
      vk_testframediff d = vk_test_comparframes(device[s], software[s], 320, 24);
      EXPECT_LE(d.overpermille(), 80) << d.describe();
      EXPECT_LE(d.mean, 12.0) << d.describe();
      EXPECT_LE(d.overnear, 16 * d.pixels / 1000) << d.describe();
    } else {
      vk_testframediff d = vk_test_comparframes(device[s], software[s], 320, 0);
      EXPECT_EQ(d.over, 0) << d.describe();
    }
  }
}

}  // namespace
#endif
