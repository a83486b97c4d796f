// The graph view's 3D events beside Mesa: the outlines the software renderer draws for events on
// the sphere round the camera, and the same corners placed by a double-precision model of the
// view's rotations and perspective and drawn as OpenGL lines by Mesa, light the same pixels to
// within one pixel (the two line rules differ by at most that much).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../render/vk_rendermesatest.h"
#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "math/vk_math.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_winbox.h"

namespace {

using vk_mesatest::H;
using vk_mesatest::MesaTarget;
using vk_mesatest::W;

struct vec {
  double x, y, z;
};
// The elementary rotations, rows applied to the point (angles in 8192 units a turn).
vec rotx(int a, vec p) {
  double t = 2 * M_PI * (a & 8191) / 8192, c = std::cos(t), s = std::sin(t);
  return {p.x, c * p.y + s * p.z, -s * p.y + c * p.z};
}
vec roty(int a, vec p) {
  double t = 2 * M_PI * (a & 8191) / 8192, c = std::cos(t), s = std::sin(t);
  return {c * p.x - s * p.z, p.y, s * p.x + c * p.z};
}

// An event corner's direction seen by the view's camera: the point 1000 units away, turned by the
// corner's x angle and then its y angle, then into the camera (a half turn less its y angle about
// y, then its x angle about x); the screen point from the middle of the window, depth at least 1.
struct screenpoint {
  double x, y, depth;
};
screenpoint project(int angx, int angy, int camx, int camy, double focal) {
  vec p = roty(angy, rotx(angx, {0, 0, -1000}));
  vec q = rotx(camx, roty(4096 - camy, p));
  double d = q.z < 1 ? 1 : q.z;
  return {q.x / (d * focal) + ((W - 1) >> 1), q.y / (d * focal) + ((H - 1) >> 1), q.z};
}

// The 3D view is drawn for a document with a base: a block of the heap, given back by its free.
vk_tgrapheditorbaseops blockbase() {
  vk_tgrapheditorbaseops ops{};
  ops.free = [](vk_tbase *base) {
    vk_mem_dealloc(base, VK_HERE);
    return 0;
  };
  return ops;
}
const vk_tgrapheditorbaseops kblockbase = blockbase();

MesaTarget *mesa() {
  static MesaTarget *t = [] {
    auto *m = new MesaTarget;
    return m->open() ? m : nullptr;
  }();
  return t;
}

class GraphViewMesaTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
    if (mesa() == nullptr) GTEST_SKIP() << "no OpenGL context: " << SDL_GetError();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_grapheditor_install();
    vk_grapheditor_setbaseops(&kblockbase);
    started = true;
  }
  void TearDown() override {
    if (started) {
      vk_grapheditor_releaseview();
      vk_grapheditor_setbaseops(nullptr);
      vk_field_setgraphops(nullptr);
      vk_winbox_uninstall();
    }
    VkRenderTest::TearDown();
  }
  bool started = false;
};

TEST_F(GraphViewMesaTest, EventOutlinesLightWhatMesaLights) {
  const struct {
    int camx, camy;
    int x0, y0, x1, y1;  // corner angles
  } table[] = {
      {0, 0, -300, -300, 300, 300},       // round the middle
      {0, 0, -100, 200, 250, 700},        // off to one side, crossing the window's edge
      {200, 1000, 100, 700, 500, 1300},   // a turned camera
      {-400, -800, -600, -1100, -150, -500},
      {300, 7900, 100, -150, 450, 250},   // angles on both sides of a whole turn
  };
  const uint16_t cyan = static_cast<uint16_t>(vk_bitmap_color16(0, 255, 255));
  vk_eng3d_setclipping(0, 0, W - 1, H - 1);
  const double focal = vk_math_getprojection()->factor;
  for (const auto &t : table) {
    SCOPED_TRACE("camera " + std::to_string(t.camx) + "," + std::to_string(t.camy) + " event " +
                 std::to_string(t.x0) + "," + std::to_string(t.y0) + " " + std::to_string(t.x1) + "," +
                 std::to_string(t.y1));
    vk_tgrapheditor *g = vk_grapheditor_new();
    vk_grapheditor_setbase(g, static_cast<vk_tbase *>(vk_mem_clearalloc(16, VK_HERE)));
    vk_grapheditor_insertevent(g);
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, 0);
    vk_grapheditor_eventsetpos(e, t.x0, t.y0);
    vk_grapheditor_eventsetsize(e, t.x1, t.y1);
    vk_grapheditor_eventsetcolor(e, 255, 0, 255, 255);
    vk_grapheditor_getview()->cameraangx = t.camx;
    vk_grapheditor_getview()->cameraangy = t.camy;
    vk_screen_clear();
    vk_grapheditor_draw(g);
    vk_grapheditor_free(g);
    std::vector<char> mine(W * H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) mine[y * W + x] = at(x, y) == cyan;

    const int corners[4][2] = {{t.x0, t.y0}, {t.x0, t.y1}, {t.x1, t.y1}, {t.x1, t.y0}};
    mesa()->clear();
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -1, 1);
    glColor3ub(0, 255, 255);
    std::vector<screenpoint> placed;
    glBegin(GL_LINE_LOOP);
    for (const auto &c : corners) {
      screenpoint s = project(c[0], c[1], t.camx, t.camy, focal);
      placed.push_back(s);
      ASSERT_GE(s.depth, 1) << "every corner in front of the camera";
      glVertex2d(s.x + 0.5, s.y + 0.5);
    }
    glEnd();
    std::vector<uint16_t> reference = mesa()->read();
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    std::vector<char> theirs(W * H);
    for (int i = 0; i < W * H; i++) theirs[i] = reference[i] == cyan;

    // Every lit pixel of one has a lit pixel of the other at most one step away, but for a pixel at
    // an outline's corners, where the two rules end a line apart.
    auto near = [](const std::vector<char> &lit, int x, int y) {
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int u = x + dx, v = y + dy;
          if (u >= 0 && u < W && v >= 0 && v < H && lit[v * W + u]) return true;
        }
      return false;
    };
    auto atcorner = [&](int x, int y) {
      for (const screenpoint &p : placed)
        if (std::fabs(x - p.x) <= 1.5 && std::fabs(y - p.y) <= 1.5) return true;
      return false;
    };
    int count[2] = {}, stray[2] = {};
    std::string where[2];
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        for (int side = 0; side < 2; side++) {
          const std::vector<char> &lit = side ? theirs : mine, &other = side ? mine : theirs;
          if (!lit[y * W + x]) continue;
          count[side]++;
          if (near(other, x, y) || atcorner(x, y)) continue;
          stray[side]++;
          where[side] += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_GT(count[1], 40) << "Mesa's outline";
    EXPECT_EQ(stray[0], 0) << "engine pixels away from Mesa's outline (of " << count[0] << "):" << where[0];
    EXPECT_EQ(stray[1], 0) << "Mesa pixels away from the engine's outline (of " << count[1] << "):" << where[1];
  }
}

}  // namespace
