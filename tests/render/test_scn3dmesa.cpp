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
#include "render/vk_rendermesatest.h"
#include "render/vk_renderrecorder.h"
#include "render/vk_rendersoft.h"

namespace {

using namespace vk_mesatest;

struct point {
  float x, y, depth;
  float r, g, b, a;
};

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
  // The polygons of the log: each begin to its end, drawn with the shader set before it.
  struct polygon {
    vk_tmaterial3d *material;
    int render;
    std::vector<point> points;
  };
  std::vector<polygon> drawn;
  vk_tmaterial3d *material = nullptr;
  int render = 0;
  for (const vk_trecordedcall &c : vk_renderrecorder::log) {
    if (c.hook == hookshader) material = c.material, render = c.render;
    if (c.hook == hookbegin) drawn.push_back({material, render, {}});
    if (c.hook == hookvertex && !drawn.empty()) {
      // Screen x and y, 1 / depth, then alpha and colours times 65536 / depth.
      float k = 65536.0f * c.v[2];
      drawn.back().points.push_back({c.v[0], c.v[1], 1.0f / c.v[2], c.v[4] / k, c.v[5] / k, c.v[6] / k, c.v[3] / k});
    }
  }
  const std::string sequence = vk_renderrecorder::sequence();
  vk_renderrecorder::log.clear();
  ASSERT_GE(drawn.size(), 4u) << sequence << "\n"
                              << "the wall and the cells are drawn";

  mesa->clear();
  std::vector<std::vector<point>> polygons;
  for (const polygon &p : drawn) {
    ASSERT_EQ(p.material, nullptr) << "the cells are untextured";
    ASSERT_TRUE(p.render == vk_render_flat || p.render == vk_render_gour || p.render == vk_render_flatadd) << p.render;
    const std::vector<point> &poly = p.points;
    if (poly.size() < 3) continue;
    polygons.push_back(poly);
    glShadeModel(p.render == vk_render_gour ? GL_SMOOTH : GL_FLAT);
    if (p.render == vk_render_flatadd) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glBegin(GL_TRIANGLES);
    for (size_t i = 2; i < poly.size(); i++)
      for (const point &q : {poly[0], poly[i - 1], poly[i]}) {
        glColor3f(q.r / 255.0f, q.g / 255.0f, q.b / 255.0f);
        glVertex4f((2 * q.x / W - 1) * q.depth, (1 - 2 * q.y / H) * q.depth, (1.0f - 1.0f / q.depth) * q.depth,
                   q.depth);
      }
    glEnd();
    glDisable(GL_BLEND);
  }
  const std::vector<uint16_t> reference = mesa->read();

  // How far a pixel lies from the nearest outline, in bands of that outline's edges.
  auto ratio = [&](int x, int y) {
    double best = 1e9;
    for (const auto &poly : polygons) best = std::min(best, bandratio(poly, x, y));
    return best;
  };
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
