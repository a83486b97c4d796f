// The scene program's frame 30 beside Mesa: the scene of fixtures/scn3dscene.txt (its cells
// turning on keys, its camera sliding) is drawn at its 30th clock step by the software renderer,
// and the same display's hook log (every pass with its screen vertices, 1 / depth and colours) is
// replayed into Mesa's OpenGL as fans of triangles. The two frames differ in coverage only in the
// band along the edges where the rasterizers' rules part (1.5 |dx/dy| + 1.5 pixels, as measured in
// test_rendersoftmesa.cpp); beyond 2.33 bands every pixel holds the same face's colour, within the
// steps of the floating-point path's Gouraud kernels and dither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eng3d/vk_eng3dprogramtest.h"
#include "file/vk_filememory.h"
#include "render/vk_rendermesareplay.h"
#include "render/vk_renderrecorder.h"
#include "render/vk_rendersoft.h"

namespace {

using namespace vk_mesatest;

class Scn3dMesaTest : public MesaTest {
 protected:
  void SetUp() override {
    MesaTest::SetUp();
    if (IsSkipped()) return;
    vk_stream_install();
    chunk3dtool::bytes b = chunk3dtool::scen(vk_eng3dprogram::movingcells());
    file = vk_mem_alloc(static_cast<int>(b.size()), VK_HERE);
    memcpy(file, b.data(), b.size());
    vk_filememory_directinstall("cells.scn", file, static_cast<int>(b.size()), vk_filememory_typeconstant);
    installed = true;
  }
  void TearDown() override {
    if (installed) {
      vk_filememory_uninstall("cells.scn");
      vk_mem_dealloc(file, VK_HERE);
      vk_stream_uninstall();
    }
    MesaTest::TearDown();
  }
  void *file = nullptr;
  bool installed = false;
};

TEST_F(Scn3dMesaTest, FrameThirtyReplayedIntoMesaDiffersOnlyInTheEdgeBand) {
  // The engine as the scene program installs it.
  if (vk_eng3d_isinstalled()) vk_eng3d_uninstall();
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, W - 1, 0, H - 1, 32767);
  vk_eng3d_setfov(1800);
  vk_tscn3d *scene = vk_scn3d_load("cells.scn");
  ASSERT_NE(scene, nullptr);
  vk_scn3d_install(scene);
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  for (int frame = 1; frame <= 30; frame++) {
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_setbackgroundcolor(0, 0, 0);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
  }
  const std::vector<uint16_t> engine(screen, screen + W * H);
  // The same display through the recorder's hooks.
  vk_teng3drenderhooks recorder = vk_renderrecorder::hooks();
  vk_eng3d_setrenderhooks(&recorder);
  vk_renderrecorder::log.clear();
  vk_eng3d_begin3d();
  vk_scn3d_display(scene);
  vk_eng3d_end3d();
  vk_eng3d_setrenderhooks(nullptr);
  vk_scn3d_uninstall(scene);
  vk_scn3d_free(scene);
  vk_eng3d_uninstall();
  const std::vector<vk_trecordedpass> drawn = vk_renderrecorder::passes();
  const std::string sequence = vk_renderrecorder::sequence();
  vk_renderrecorder::log.clear();
  ASSERT_GE(drawn.size(), 4u) << sequence << "\n"
                              << "the wall and the cells are drawn";
  for (const vk_trecordedpass &p : drawn) {
    ASSERT_EQ(p.material, nullptr) << "the cells are untextured";
    ASSERT_TRUE(p.render == vk_render_flat || p.render == vk_render_gour || p.render == vk_render_flatadd) << p.render;
  }
  mesa->clear();
  ASSERT_TRUE(replay(drawn, W, H));
  const std::vector<uint16_t> reference = mesa->read();

  // How far a pixel lies from the nearest outline, in bands of that outline's edges.
  const std::vector<std::vector<point2>> polygons = outlines(drawn);
  auto ratio = [&](int x, int y) { return nearestband(polygons, x, y); };
  int covered = 0, compared = 0, edge = 0, worst = 0;
  std::string where;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint16_t a = engine[y * W + x], b = reference[y * W + x];
      covered += a != 0;
      double r = ratio(x, y);
      if ((a != 0) != (b != 0)) {
        edge++;
        if (r > 1.0) where += " coverage (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        continue;
      }
      if (a == 0 || r <= 2.0 / 1.5 + 1.0) continue;
      compared++;
      int d = stepdiff(a, b);
      worst = std::max(worst, d);
      if (d > 12) where += " colour (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  EXPECT_GT(covered, W * H / 4) << "the frame shows the scene";
  EXPECT_GT(compared, W * H / 8) << "most of it away from the edges";
  EXPECT_EQ(where, "") << "pixels that differ outside the edge band";
  printf("frame 30: %d polygons, %d pixels compared, %d coverage differences in the band, worst %d steps\n",
         static_cast<int>(drawn.size()), compared, edge, worst);
}

}  // namespace
