// The 3D interface's frame through the software renderer beside the same frame drawn by Mesa
// through the "opengl1" kind's render hooks (a window on the virtual display, read back): sprites,
// light bands and the gradient background agree within the bounds of the 3D engine's own scenes.
#include "common/vk_testframes.h"
#include "common/vk_testnomesa.h"
#include "ui/vk_viewscenestest.h"

namespace {

class InterfaceMesaTest : public VkViewScenesTest {
 protected:
  void SetUp() override {
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    VkViewScenesTest::SetUp();
    if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  }
};

// Pixels whose largest channel differs by more than 24 (of 255), per mille; their mean difference;
// those beside every neighbour too, per mille. Measured on Mesa's llvmpipe: 68 per mille, a mean
// of 10.1 and 1,020 pixels (13 per mille) beside every neighbour too, kept with a margin. They are
// wider than the 3D engine's scene (36, 7.0 and 2): the hardware kinds place the 256-unit layout
// half a pixel up and left of the software renderer (the layout's middle is taken at the integer
// centre of the clipping window), which shifts the sharp light bands and one-unit lines by a row
// and leaves the last column to the clear colour; the software renderer draws no lower white
// line of the gradient background. A missing or miscoloured sprite or band still exceeds them.
TEST_F(InterfaceMesaTest, FrameThroughTheSoftwareRendererEqualsMesa) {
  std::vector<uint16_t> software = viewscenes::frame("console", viewscenes::interface3d);
  ASSERT_TRUE(vk_test_setkind("opengl1", 320, 240)) << "no \"opengl1\" window";
  std::vector<uint16_t> mesa = viewscenes::frame("opengl1", viewscenes::interface3d);
  int distinct = 0;
  for (uint16_t p : software) distinct += p != software[0];
  ASSERT_GT(distinct, 10000) << "the software frame holds the interface";
  vk_testframediff d = vk_test_comparframes(mesa, software, 320, 24);
  EXPECT_LE(d.overpermille(), 75) << d.describe();
  EXPECT_LE(d.mean, 11.0) << d.describe();
  EXPECT_LE(d.overnear, 15 * d.pixels / 1000) << d.describe();
}

}  // namespace
