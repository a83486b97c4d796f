// The software renderer beside Mesa: the same triangles drawn through the hooks and through
// OpenGL into a 160x120 RGB565 framebuffer (GL clip w = the view depth on the floating-point path
// so that GL interpolates as the engine does, 1 on the fixed-point path; flat shading with the
// first-vertex convention, smooth shading, LEQUAL, no dither), read back and compared.
//   Coverage: the engine truncates each edge's x at the top of a row and steps it by
//   dx / (rows + 1), GL samples pixel centres, so the two differ only in a band along the edges:
//   measured here at most 1.5 |dx/dy| + 1.5 pixels across, which the test asserts.
//   Interiors (pixels 2 beyond that band): fixed-point flat exact, floating-point flat within one
//   step of each 565 channel (the dither); Gouraud within 3 steps on the fixed-point path (both
//   linear; the engine truncates) and within 12 on the floating-point path, whose kernels are
//   perspective-correct only at the ends of a span and step the colour linearly between them
//   (measured: up to 10 steps of the 6-bit green where the view depth changes fourfold across a
//   140-pixel span). Interpenetrating faces keep GL's winner beyond 2 pixels of their
//   intersection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/vk_rendermesatest.h"

namespace {

using namespace vk_mesatest;

struct P {
  float x, y, depth;  // view depth 1 and more
  int r5, g6, b5;     // colour in the draw buffer's steps
};

// Both sides of the same scene. Colours: the engine takes 8-bit channels in the middle of each
// 565 step; GL takes the step's exact fraction, so its rounding lands on the same step.
void drawengine(int render, const std::vector<P> &points) {
  vk_render_softrender3dshader(nullptr, render, 0);
  vk_render_softrender3dbegin(static_cast<int>(points.size()));
  for (const P &p : points) {
    float w = 1.0f / p.depth, k = 65536.0f * w;
    vk_render_softrender3dvertex(p.x, p.y, w, 255 * k, (p.r5 * 8 + 3) * k, (p.g6 * 4 + 1) * k, (p.b5 * 8 + 3) * k, 0, 0);
  }
  vk_render_softrender3dend();
}

void drawgl(bool fixed, bool flat, const std::vector<P> &points) {
  glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
  // The fan as separate triangles, each led by the face's first vertex (GL's own fan would take
  // the flat colour of the second).
  std::vector<P> fan;
  for (size_t i = 2; i < points.size(); i++) fan.insert(fan.end(), {points[0], points[i - 1], points[i]});
  glBegin(GL_TRIANGLES);
  for (const P &p : fan) {
    // Clip w = the view depth (perspective interpolation) or 1 (linear, as the fixed-point path);
    // NDC depth 1 - 1 / depth or depth / 40000, both growing with the view depth.
    float cw = fixed ? 1.0f : p.depth, zndc = fixed ? p.depth / 40000.0f : 1.0f - 1.0f / p.depth;
    glColor3f(p.r5 / 31.0f, p.g6 / 63.0f, p.b5 / 31.0f);
    glVertex4f((2 * p.x / W - 1) * cw, (1 - 2 * p.y / H) * cw, zndc * cw, cw);
  }
  glEnd();
}

class RenderSoftMesaTest : public MesaTest {
 protected:
  std::vector<uint16_t> engine(bool fixed, int render, const std::vector<std::vector<P>> &faces) {
    vk_eng3d_setflag(vk_eng3d_flagdisplay | (fixed ? vk_eng3d_flagfixedpoint : 0));
    uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < W * H; i++) screen[i] = 0;
    vk_render_softclearzbuffer();
    for (const auto &f : faces) drawengine(render, f);
    return std::vector<uint16_t>(screen, screen + W * H);
  }
  std::vector<uint16_t> gl(bool fixed, bool flat, const std::vector<std::vector<P>> &faces) {
    mesa->clear();
    for (const auto &f : faces) drawgl(fixed, flat, f);
    return mesa->read();
  }
};

TEST_F(RenderSoftMesaTest, CoverageDiffersOnlyAlongTheEdgesAndInteriorsAgree) {
  struct Case {
    const char *name;
    std::vector<P> points;
  } cases[] = {
      {"large", {{10, 8, 2, 20, 40, 10}, {20, 110, 4, 5, 60, 25}, {150, 60, 8, 30, 10, 3}}},
      {"steep", {{70, 2, 3, 25, 50, 12}, {78, 117, 3, 25, 50, 12}, {90, 40, 5, 10, 20, 30}}},
      {"shallow", {{3, 50, 3, 12, 33, 20}, {156, 58, 6, 12, 33, 20}, {80, 70, 2, 28, 5, 9}}},
      {"thin", {{10, 10, 2, 31, 63, 31}, {150, 100, 2, 31, 63, 31}, {152, 104, 2, 31, 63, 31}}},
      {"subpixel", {{40.2f, 40.3f, 2, 31, 0, 0}, {40.9f, 40.4f, 2, 31, 0, 0}, {40.5f, 40.9f, 2, 31, 0, 0}}},
      {"quad", {{30.5f, 20.25f, 2, 8, 16, 24}, {30.5f, 90.75f, 9, 16, 32, 8}, {120.25f, 90.75f, 3, 24, 48, 16},
                {120.25f, 20.25f, 5, 4, 8, 12}}},
  };
  double worstband = 0;
  int worstgour[2] = {0, 0};
  for (const Case &c : cases) {
    for (bool reversed : {false, true}) {
      std::vector<P> points = c.points;
      if (reversed) std::reverse(points.begin() + 1, points.end());
      for (bool fixed : {false, true}) {
        for (int render : {int(vk_render_flat), int(vk_render_gour)}) {
          SCOPED_TRACE(std::string(c.name) + (reversed ? " clockwise" : "") + (fixed ? " fixed" : " float") +
                       (render == vk_render_flat ? " flat" : " gour"));
          std::vector<uint16_t> a = engine(fixed, render, {points}), b = gl(fixed, render == vk_render_flat, {points});
          for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
              uint16_t pa = a[y * W + x], pb = b[y * W + x];
              double ratio = bandratio(points, x, y);
              if ((pa != 0) != (pb != 0)) {
                worstband = std::max(worstband, ratio);
                ASSERT_LE(ratio, 1.0) << "coverage differs at " << x << "," << y;
                continue;
              }
              if (pa == 0 || ratio <= 2.0 / 1.5 + 1.0) continue;
              int diff = stepdiff(pa, pb);
              if (render == vk_render_flat) {
                ASSERT_LE(diff, fixed ? 0 : 1) << x << "," << y << " " << pa << " " << pb;
              } else {
                worstgour[fixed] = std::max(worstgour[fixed], diff);
                ASSERT_LE(diff, fixed ? 3 : 12) << x << "," << y << " " << pa << " " << pb;
              }
            }
          }
        }
      }
    }
  }
  printf("coverage band used: %.2f of 1.5 |dx/dy| + 1.5; Gouraud steps: float %d, fixed %d\n", worstband,
         worstgour[0], worstgour[1]);
}

TEST_F(RenderSoftMesaTest, InterpenetratingFacesKeepGlsWinner) {
  // Two faces over the same rectangle; one goes from near on the left to far on the right, the
  // other the other way: they cross at x = 80.
  std::vector<P> a = {{0, 0, 100, 31, 0, 0}, {0, 120, 100, 31, 0, 0}, {160, 120, 10000, 31, 0, 0}, {160, 0, 10000, 31, 0, 0}};
  std::vector<P> b = {{0, 0, 10000, 0, 0, 31}, {0, 120, 10000, 0, 0, 31}, {160, 120, 100, 0, 0, 31}, {160, 0, 100, 0, 0, 31}};
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "float");
    std::vector<uint16_t> e = engine(fixed, vk_render_flat, {a, b}), g = gl(fixed, true, {a, b});
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        if (std::fabs(x + 0.5 - 80) <= 2) continue;
        if (x >= W - 1 || y >= H - 1) continue;  // the engine's last column and row belong to the band
        // The same face wins (the floating-point path dithers its colour).
        uint16_t pe = e[y * W + x], pg = g[y * W + x];
        ASSERT_EQ((pe >> 11) > (pe & 31), (pg >> 11) > (pg & 31)) << x << "," << y << " " << pe << " " << pg;
      }
  }
}

}  // namespace
