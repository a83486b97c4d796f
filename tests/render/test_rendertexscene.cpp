// Textured faces through the software render hooks: a texel-ID texture on a receding quad with
// negative coordinates and several repeats, read back and decoded pixel by pixel against the
// exact perspective-correct (floating-point path) or affine (fixed-point path) coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

enum { SX = 320, SY = 200, T = 16 };

vk_tmaterial3d g_material;
vk_testmaterial::material g_texture;
uint32_t g_picture[T * T];

class RenderTextureScene : public VkEngineTest {
 protected:
  int heapsize() const override { return 16 << 20; }
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_scratchbuffer_install();
    vk_screen_setmode(SX, SY, 16, -1, "console");
    ASSERT_EQ(vk_screen_getsizex(), SX);
    vk_eng3d_install();
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    ASSERT_TRUE(vk_render_softinstall());
    // Texel (c, r) codes its column in red and its row in green, in steps of 16, so that neither
    // the modulation nor the dither can change the decoded ID.
    for (int r = 0; r < T; r++)
      for (int c = 0; c < T; c++) g_picture[r * T + c] = 0xff000000u | uint32_t(16 * c) << 16 | uint32_t(16 * r) << 8;
    g_texture = vk_testmaterial::makepicturematerial(&g_material, g_picture, T, T, 0, vk_material3d_flagnomipmap, 100);
    vk_render_softrender3dloadmaterial(1, &g_material);
    ASSERT_NE(g_material.handle3d.get(), nullptr);
  }
  void TearDown() override {
    vk_render_softrender3dunloadmaterial(1, &g_material);
    vk_testmaterial::releasematerial(g_texture);
    vk_render_softuninstall();
    vk_screen_setmode(320, 200, 16, -1, "console");
    vk_scratchbuffer_uninstall();
    VkEngineTest::TearDown();
  }
};

struct corner {
  float x, y, w, u, v;  // u, v in texture repeats
};

// The quad: far at the top (w 0.25), near at the bottom (w 1), u from -1.5 to 2.5 repeats.
const corner g_quad[4] = {{60, 10, 0.25f, -1.5f, 0}, {196, 10, 0.25f, 2.5f, 0}, {250, 190, 1, 2.5f, 3}, {6, 190, 1, -1.5f, 3}};

void drawquad(int render) {
  vk_render_softrender3dshader(&g_material, render, 0);
  vk_render_softrender3dbegin(4);
  for (const corner &c : g_quad) {
    float k = 65536.0f * c.w;
    vk_render_softrender3dvertex(c.x, c.y, c.w, 255 * k, 255 * k, 255 * k, 255 * k, c.u * 256 * k, c.v * 256 * k);
  }
  vk_render_softrender3dend();
}

// The column and row of the exact coordinates at a point, or false outside the fan's triangles
// (with a margin of two pixels from their edges). The scanline table holds each row's values at
// the row's top and the spans start at the pixel's left edge, so the engine samples pixel (x, y)
// at the point (x, y), not at its centre.
bool reference(double px, double py, bool perspective, int *col, int *row) {
  static const int fans[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto &f : fans) {
    const corner &a = g_quad[f[0]], &b = g_quad[f[1]], &c = g_quad[f[2]];
    double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    double l[3] = {((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area,
                   ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area, 0};
    l[2] = 1 - l[0] - l[1];
    const corner *k[3] = {&a, &b, &c};
    bool inside = true;
    for (int i = 0; i < 3; i++) {
      const corner &p = *k[(i + 1) % 3], &q = *k[(i + 2) % 3];
      double edge = std::hypot(q.x - p.x, q.y - p.y);
      if (l[i] * std::fabs(area) / edge < 2.0) inside = false;
    }
    if (!inside) continue;
    double u = 0, v = 0, w = 0;
    for (int i = 0; i < 3; i++) {
      double wi = perspective ? k[i]->w : 1;
      u += l[i] * k[i]->u * wi;
      v += l[i] * k[i]->v * wi;
      w += l[i] * wi;
    }
    *col = int(std::floor(u / w * T)) & (T - 1);
    *row = int(std::floor(v / w * T)) & (T - 1);
    return true;
  }
  return false;
}

int texeldistance(int a, int b) {
  int d = (a - b) & (T - 1);
  return d > T / 2 ? T - d : d;
}

TEST_F(RenderTextureScene, TexelIdsAgainstExactCoordinates) {
  struct pass {
    int fixed, render;
  };
  for (pass p : {pass{0, vk_render_map}, pass{0, vk_render_gourmap}, pass{1, vk_render_map}, pass{1, vk_render_gourmap}}) {
    SCOPED_TRACE(testing::Message() << "fixed " << p.fixed << " render " << p.render);
    vk_eng3d_setflag(vk_eng3d_flagdisplay | (p.fixed ? vk_eng3d_flagfixedpoint : 0));
    uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < SX * SY; i++) screen[i] = 0x001f;  // blue: no texel has blue
    vk_render_softclearzbuffer();
    drawquad(p.render);
    int checked = 0, exact = 0, worst = 0;
    for (int y = 0; y < SY; y++)
      for (int x = 0; x < SX; x++) {
        int col, row;
        if (!reference(x, y, !p.fixed, &col, &row)) continue;
        uint16_t pixel = screen[y * SX + x];
        ASSERT_NE(pixel, 0x001f) << "interior pixel not drawn at " << x << ", " << y;
        int c = (((pixel >> 11) << 3) + 8) >> 4, r = ((((pixel >> 5) & 63) << 2) + 8) >> 4;
        int d = std::max(texeldistance(c, col), texeldistance(r, row));
        worst = std::max(worst, d);
        exact += d == 0;
        checked++;
      }
    EXPECT_GT(checked, 15000);
    // The edge walkers and spans divide by one more than their rows and pixels, and the kernels
    // step linearly inside 16-pixel segments: measured here, the largest deviation is one texel
    // (of 2 to 4 pixels), 83 % of the interior takes the exact texel on the floating-point path
    // and 75 % on the fixed-point one.
    EXPECT_LE(worst, 1);
    EXPECT_GT(exact, checked * (p.fixed ? 70 : 80) / 100) << exact << " of " << checked;
  }
}

}  // namespace
