// The software renderer's untextured path driven through its hooks (shader, begin, vertices, end)
// over a console screen's draw buffer and the renderer's z-buffer, pixels and depth words read
// back: folding, buffers and clears, run splitting, edge walking and fill rules, the ten flat and
// Gouraud modes on both paths, the dither, wire outlines, and a fuzz of faces that must never write
// outside the clipping window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_rendersoft.h"
#include "screen/vk_screen.h"

namespace {

enum { W = 128, H = 112 };

class RenderSoftTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    usescreen(W, H);
    vk_eng3d_install();
    vk_eng3d_setflag(vk_eng3d_flagdisplay);
    ASSERT_TRUE(vk_render_softinstall());
    fill(0);
  }
  void TearDown() override {
    vk_scratchbuffer_purge();
    vk_render_softuninstall();
    vk_render_soft.flagsnapshot = 0;
    VkEngineTest::TearDown();
  }

  // A console screen of that size (a mode change enumerates the platform's modes anew).
  static void usescreen(int sizex, int sizey) {
    vk_screen_insertmode(sizex, sizey, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(sizex, sizey, 16, -1, "console");
  }
  static uint16_t *screen() { return static_cast<uint16_t *>(vk_screen_getbuffer()); }
  static uint16_t px(int x, int y) { return screen()[y * vk_screen_getsizex() + x]; }
  static uint32_t z(int x, int y) { return vk_render_soft.zbuffer.get()[y * vk_render_soft.screenx + x]; }
  static void fill(uint16_t c) {
    for (int i = 0; i < vk_screen_getsizex() * vk_screen_getsizey(); i++) screen()[i] = c;
  }
};

struct V {
  float x, y, w;
  int a, r, g, b;
};

// One face through the hooks: the colour channels premultiplied by 65536 w as the engine sends them.
void face(int render, std::initializer_list<V> vertices, bool end = true, vk_tmaterial3d *material = nullptr) {
  vk_render_softrender3dshader(material, render, 0);
  vk_render_softrender3dbegin(static_cast<int>(vertices.size()));
  for (const V &v : vertices) {
    float k = 65536.0f * v.w;
    vk_render_softrender3dvertex(v.x, v.y, v.w, v.a * k, v.r * k, v.g * k, v.b * k, 0, 0);
  }
  if (end) vk_render_softrender3dend();
}

// A quad over the pixels x0 .. x1 - 1, rows y0 .. y1 - 1, one colour.
void quad(int render, float x0, float y0, float x1, float y1, float w, int a, int r, int g, int b) {
  face(render, {{x0, y0, w, a, r, g, b}, {x0, y1, w, a, r, g, b}, {x1, y1, w, a, r, g, b}, {x1, y0, w, a, r, g, b}});
}

void setfixed(bool fixed) {
  int f = vk_eng3d_getflag() & ~vk_eng3d_flagfixedpoint;
  vk_eng3d_setflag(fixed ? f | vk_eng3d_flagfixedpoint : f);
}

uint16_t pack(int r, int g, int b) { return vk_render_softpack(r, g, b); }

TEST_F(RenderSoftTest, ShaderFoldsModesByTheFlags) {
  struct Case {
    int flag, asked, result;
  } cases[] = {
      {vk_eng3d_flagwireframe, vk_render_gourmap, vk_render_wire},
      {vk_eng3d_flagwireframe, vk_render_flat, vk_render_wire},
      {vk_eng3d_flagnotexture, vk_render_mapbinary, vk_render_flat},
      {vk_eng3d_flagnotexture, vk_render_gourmapalpha, vk_render_gourtrans},
      {vk_eng3d_flagnotexture, vk_render_mapmul, vk_render_flatmul},
      {vk_eng3d_flagnotexture, vk_render_gourmapsub, vk_render_goursub},
      {vk_eng3d_flagnotexture, vk_render_gourmul, vk_render_gourmul},
      {vk_eng3d_flagnotexture, 26, 26},
      {vk_eng3d_flagnotexture, -1, -1},
      {0, vk_render_mapalpha, vk_render_mapalpha},
  };
  for (const Case &c : cases) {
    vk_eng3d_setflag(vk_eng3d_flagdisplay | c.flag);
    vk_render_softrender3dshader(nullptr, c.asked, 0);
    EXPECT_EQ(vk_render_soft.render, c.result) << c.flag << " " << c.asked;
  }
  // The snapshot of the last upload counts as the live word does.
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  vk_render_soft.flagsnapshot = vk_eng3d_flagwireframe;
  vk_render_softrender3dshader(nullptr, vk_render_gour, 0);
  EXPECT_EQ(vk_render_soft.render, vk_render_wire);
  for (int m = 0; m <= vk_render_gourmul; m++) {
    vk_render_soft.flagsnapshot = vk_eng3d_flagnotexture;
    vk_render_softrender3dshader(nullptr, m, 0);
    EXPECT_EQ(vk_render_soft.render, m);
  }
}

TEST_F(RenderSoftTest, BuffersLiveFromInstallToUninstallAndFollowTheScreen) {
  ASSERT_NE(vk_render_soft.zbuffer.get(), nullptr);
  for (int i = 0; i < W * H; i++) ASSERT_EQ(vk_render_soft.zbuffer.get()[i], 0xffffffffu) << i;
  EXPECT_EQ(vk_render_softgetmemoryestimate(), W * H * 8);
  // A second install replaces every buffer (the leak check at the driver's stop holds the rest).
  ASSERT_TRUE(vk_render_softinstall());
  // A new screen mode: the next triangle re-makes the buffers at its size.
  usescreen(64, 48);
  vk_eng3d_setclipping(0, 0, 63, 47);
  fill(0);
  quad(vk_render_flat, 0, 0, 64, 48, 1, 255, 255, 255, 255);
  EXPECT_EQ(vk_render_soft.screenx, 64);
  EXPECT_EQ(vk_render_soft.screeny, 48);
  EXPECT_EQ(px(63, 47), 0xffff);
  EXPECT_EQ(z(63, 47), 131072u);
  // With hardware rendering on, nothing is made and the hooks draw nothing.
  vk_render_softuninstall();
  vk_eng3d_setflag(vk_eng3d_flagdisplay | vk_eng3d_flaghardwarerender);
  ASSERT_TRUE(vk_render_softinstall());
  EXPECT_EQ(vk_render_soft.zbuffer.get(), nullptr);
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  fill(0);
  quad(vk_render_flat, 0, 0, 64, 48, 1, 255, 255, 255, 255);
  EXPECT_EQ(px(10, 10), 0);
  vk_eng3d_setflag(vk_eng3d_flagdisplay | vk_eng3d_flaghardwarerender);
  vk_render_softuninstall();
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  vk_render_softinstall();
}

TEST_F(RenderSoftTest, ClearFillsTheWindowOnly) {
  struct Case {
    int r, g, b;
    uint16_t pixel;
  } cases[] = {{0, 0, 0, 0x0000}, {255, 255, 255, 0xffff}, {255, 0, 0, 0xf800}, {8, 4, 8, 0x0821}};
  vk_eng3d_setclipping(10, 20, 99, 89);
  vk_render_soft.zbuffer.get()[30 * W + 30] = 1234;
  for (const Case &c : cases) {
    fill(0x1234);
    vk_eng3d_setbackgroundcolor(c.r, c.g, c.b);
    vk_render_softrender3dclearscreen();
    EXPECT_EQ(px(10, 20), c.pixel);
    EXPECT_EQ(px(99, 89), c.pixel);
    EXPECT_EQ(px(9, 20), 0x1234);
    EXPECT_EQ(px(100, 89), 0x1234);
    EXPECT_EQ(px(50, 19), 0x1234);
    EXPECT_EQ(px(50, 90), 0x1234);
  }
  EXPECT_EQ(z(30, 30), 1234u);
  vk_eng3d_setflag(0);
  fill(0x1234);
  vk_render_softrender3dclearscreen();
  EXPECT_EQ(px(50, 50), 0x1234);
  vk_render_softclearzbuffer();
  EXPECT_EQ(z(30, 30), 0xffffffffu);
}

TEST_F(RenderSoftTest, CaptureZoomsTheDrawBufferIntoRoomyBuffers) {
  for (int i = 0; i < W * H; i++) screen()[i] = static_cast<uint16_t>(i * 37);
  vk_render_softscreencapture(screen(), W, H);
  EXPECT_EQ(px(5, 0), 5 * 37);
  static uint16_t small[32 * 28], expected[32 * 28];
  vk_render_softscreencapture(small, 32, 28);
  vk_dsp_bilinearzoom16(screen(), W, H, expected, 32, 28);
  EXPECT_EQ(memcmp(small, expected, sizeof small), 0);
  // A heap block smaller than the picture is refused.
  uint16_t *block = static_cast<uint16_t *>(vk_mem_alloc(100, VK_HERE));
  memset(block, 0, 100);
  std::string out = vk_test_capture([&] { vk_render_softscreencapture(block, 32, 28); });
  EXPECT_NE(out.find("smaller than the picture"), std::string::npos) << out;
  EXPECT_EQ(block[0], 0);
  vk_mem_dealloc(block, VK_HERE);
}

TEST_F(RenderSoftTest, RunSplittersTestAndWriteDepth) {
  ASSERT_TRUE(vk_render_softprepare());
  const vk_trenderrun *run = vk_render_soft.run.get();
  uint32_t *zb = vk_render_soft.zbuffer.get();
  // After a clear the whole span is one run.
  EXPECT_EQ(vk_render_softspanzwrite(3, 1.0f, 40, 1.0f, 0), 1);
  EXPECT_EQ(run[0].first, 3);
  EXPECT_EQ(run[0].last, 40);
  EXPECT_EQ(z(3, 0), 131072u);
  // One pixel of equal depth passes and keeps the value.
  EXPECT_EQ(vk_render_softspanzwrite(5, 1.0f, 5, 1.0f, 0), 1);
  EXPECT_EQ(run[0].first, 5);
  EXPECT_EQ(run[0].last, 5);
  EXPECT_EQ(z(5, 0), 131072u);
  // Failing middle pixels split the span; the test-only splitter writes nothing.
  for (int x = 10; x <= 12; x++) zb[1 * W + x] = 0;
  EXPECT_EQ(vk_render_softspanztest(5, 1.0f, 20, 1.0f, 1), 2);
  EXPECT_EQ(run[0].first, 5);
  EXPECT_EQ(run[0].last, 9);
  EXPECT_EQ(run[1].first, 13);
  EXPECT_EQ(run[1].last, 20);
  EXPECT_EQ(z(5, 1), 0xffffffffu);
  // Fixed point: depth 100 to 200 over 10 pixels steps by 10.
  EXPECT_EQ(vk_render_softspanzwritelinear(0, 100, 9, 200, 2), 1);
  for (int x = 0; x < 10; x++) EXPECT_EQ(z(x, 2), 100u + 10 * x);
  EXPECT_EQ(z(10, 2), 0xffffffffu);
  // A 40-pixel float span is exact every 16 pixels and aims at the depth one past its end.
  EXPECT_EQ(vk_render_softspanzwrite(0, 0.5f, 39, 0.25f, 3), 1);
  EXPECT_EQ(z(0, 3), 262144u);
  EXPECT_EQ(z(16, 3), 327680u);
  EXPECT_EQ(z(32, 3), 436906u);
  EXPECT_NEAR(z(39, 3), 513365.0, 1.0);
  // Depths beyond the word stay the farthest instead of wrapping near.
  zb[4 * W + 0] = 0xffffffffu;
  EXPECT_EQ(vk_render_softspanzwrite(0, 131072.0f / 4294968000.0f, 0, 131072.0f / 4294968000.0f, 4), 1);
  EXPECT_EQ(z(0, 4), 0xffffffffu);
  zb[4 * W + 0] = 131072;
  EXPECT_EQ(vk_render_softspanzwrite(0, 131072.0f / 4294968000.0f, 0, 131072.0f / 4294968000.0f, 4), 0);
  // Spans are cut to the clipping window.
  vk_eng3d_setclipping(20, 0, 29, H - 1);
  ASSERT_TRUE(vk_render_softprepare());
  EXPECT_EQ(vk_render_softspanztest(0, 1.0f, 100, 1.0f, 6), 1);
  EXPECT_EQ(run[0].first, 20);
  EXPECT_EQ(run[0].last, 29);
}

// Span ends saturate far outside the window: a row whose two ends both saturate to the lowest
// word is empty (no wrap-around when the end is taken back by one).
TEST_F(RenderSoftTest, SpanEndsOfSaturatedRowsAreEmpty) {
  const int limit = (1 << 30) - 1;
  struct Case {
    float a, b;
    int nonempty, xs, xmax;
  } cases[] = {
      {-1e30f, -1e30f, 0, -limit, -limit},
      {1e30f, 1e30f, 0, limit, limit},
      {-1e30f, 5.0f, 1, -limit, 5},
      {-1e30f, 1e30f, 1, -limit, limit},
      {7.9f, 3.2f, 1, 3, 7},
      {4.0f, 4.5f, 0, 4, 4},
  };
  for (const Case &c : cases) {
    vk_trenderscanline row = {};
    row.value[vk_render_scanx][0].f = c.a;
    row.value[vk_render_scanx][1].f = c.b;
    int s = -1, xs = 0, xmax = 0;
    EXPECT_EQ(vk_render_softspanfloat(row, &s, &xs, &xmax), c.nonempty) << c.a << " " << c.b;
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(xmax, c.xmax);
  }
  // The longest span there is passes in one run over the window's row, in both depth forms.
  ASSERT_TRUE(vk_render_softprepare());
  vk_trendersoft &r = vk_render_soft;
  for (int linear : {0, 1}) {
    vk_render_softclearzbuffer();
    int n = linear ? vk_render_softspanzwritelinear(-limit, 100, limit - 1, 100, r.wymin)
                   : vk_render_softspanzwrite(-limit, 1.0f, limit - 1, 1.0f, r.wymin);
    ASSERT_EQ(n, 1) << linear;
    EXPECT_EQ(r.run.get()[0].first, r.wxmin);
    EXPECT_EQ(r.run.get()[0].last, r.wxmax);
  }
}

TEST_F(RenderSoftTest, EdgeWalkersStepOneMoreThanTheRows) {
  ASSERT_TRUE(vk_render_softprepare());
  vk_trenderscanline *t = vk_render_soft.scanline.get();
  t[14].value[vk_render_scanx][0].f = -7;
  float s[8] = {0, 1, 0, 0, 0, 0, 0, 0}, e[8] = {50, 1, 0, 500, 0, 0, 0, 0};
  vk_render_softedgefloat(e, 14, s, 10, vk_render_sidea);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(t[10 + i].value[vk_render_scanx][0].f, 10.0f * i);
    EXPECT_FLOAT_EQ(t[10 + i].value[vk_render_scanr][0].f, 100.0f * i);
  }
  EXPECT_EQ(t[14].value[vk_render_scanx][0].f, -7);
  int32_t si[8] = {0, 0, 0, 0, 0, 0, 0, 0}, ei[8] = {50 << 16, 0, 0, 0, 0, 0, 0, 0};
  vk_render_softedgefixed(si, 10, ei, 14, vk_render_sideb);
  for (int i = 0; i < 4; i++) EXPECT_EQ(t[10 + i].value[vk_render_scanx][1].i, (10 * i) << 16);
  // A horizontal edge writes nothing.
  vk_render_softedgefixed(ei, 14, si, 14, vk_render_sideb);
  EXPECT_EQ(t[14].value[vk_render_scanx][1].i, 0);
}

// Rows and pixels a few faces cover (both paths; flat white on black).
TEST_F(RenderSoftTest, FansCoverTheirTrianglesWithTruncatedEnds) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    setfixed(fixed);
    // A span from 10.7 to 20.2 covers pixels 10 to 19 (the second fan triangle's first row).
    fill(0);
    vk_render_softclearzbuffer();
    quad(vk_render_flat, 10.7f, 5, 20.2f, 15, 1, 255, 255, 255, 255);
    EXPECT_EQ(px(9, 5), 0);
    EXPECT_EQ(px(10, 5), 0xffff);
    EXPECT_EQ(px(19, 5), 0xffff);
    EXPECT_EQ(px(20, 5), 0);
    EXPECT_EQ(px(15, 14), 0xffff);
    EXPECT_EQ(px(15, 15), 0);
    // The bottom vertex's row is not filled.
    fill(0);
    face(vk_render_flat, {{20, 50, 1, 255, 255, 255, 255}, {60, 100, 1, 255, 255, 255, 255}, {100, 50, 1, 255, 255, 255, 255}});
    EXPECT_EQ(px(60, 50), 0xffff);
    EXPECT_EQ(px(60, 99), 0xffff);
    EXPECT_EQ(px(60, 100), 0);
    // Five vertices draw three triangles around the first; four draw two.
    const V pentagon[] = {{10, 10, 1, 255, 255, 255, 255}, {10, 40, 1, 255, 255, 255, 255}, {30, 40, 1, 255, 255, 255, 255},
                          {50, 25, 1, 255, 255, 255, 255}, {30, 10, 1, 255, 255, 255, 255}};
    fill(0);
    face(vk_render_flat, {pentagon[0], pentagon[1], pentagon[2], pentagon[3]});
    EXPECT_EQ(px(16, 30), 0xffff);
    EXPECT_EQ(px(30, 25), 0xffff);
    EXPECT_EQ(px(30, 15), 0);
    face(vk_render_flat, {pentagon[0], pentagon[1], pentagon[2], pentagon[3], pentagon[4]});
    EXPECT_EQ(px(30, 15), 0xffff);
    // Three vertices on one row, and faces of one or two vertices, draw nothing.
    fill(0);
    face(vk_render_flat, {{10, 60, 1, 255, 255, 255, 255}, {40, 60, 1, 255, 255, 255, 255}, {80, 60, 1, 255, 255, 255, 255}});
    face(vk_render_flat, {{10, 60, 1, 255, 255, 255, 255}, {40, 80, 1, 255, 255, 255, 255}});
    face(vk_render_flat, {{10, 60, 1, 255, 255, 255, 255}});
    for (int i = 0; i < W * H; i++) ASSERT_EQ(screen()[i], 0) << i;
    // A clockwise face draws as well (the kernels start at the smaller x).
    face(vk_render_flat, {pentagon[0], pentagon[4], pentagon[3]});
    EXPECT_EQ(px(30, 15), 0xffff);
  }
}

TEST_F(RenderSoftTest, GouraudStepsDivideByOneMoreThanTheSpan) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    setfixed(fixed);
    fill(0);
    vk_render_softclearzbuffer();
    // Row 5 runs from red 0 at x = 10.7 to red 220 at x = 20.2: 11 steps of 20.
    face(vk_render_gour, {{10.7f, 5, 1, 255, 0, 0, 0}, {10.7f, 15, 1, 255, 0, 0, 0}, {20.2f, 15, 1, 255, 220, 0, 0},
                          {20.2f, 5, 1, 255, 220, 0, 0}});
    for (int k = 0; k < 10; k++) {
      int d = fixed ? 0 : vk_render_colordither[0][5 & 3][(k + 2 * 10) & 3];
      EXPECT_EQ(px(10 + k, 5), pack(20 * k + d, fixed ? 0 : vk_render_colordither[1][1][k & 3], d)) << k;
    }
  }
}

// Each untextured mode's arithmetic on a known destination (200, 100, 48) with colour c and alpha.
TEST_F(RenderSoftTest, FlatAndGouraudModesBlendByTheirTables) {
  struct Case {
    int mode, a, r, g, b;
    int fixedr, fixedg, fixedb;  // fixed-point result
    int floatr, floatg, floatb;  // floating-point result before the dither and the clamp
    bool floatdepth;
  } cases[] = {
      {vk_render_flat, 128, 100, 60, 40, 100, 60, 40, 100, 60, 40, true},
      {vk_render_flattrans, 128, 100, 60, 40, 150, 80, 44, 150, 80, 44, false},
      {vk_render_flattrans, 255, 100, 60, 40, 100, 60, 40, 100, 60, 40, true},
      {vk_render_flattrans, 0, 100, 60, 40, 200, 100, 48, 200, 100, 48, false},
      {vk_render_flatadd, 128, 100, 60, 40, 255, 160, 88, 300, 160, 88, false},
      {vk_render_flatadd, 255, 100, 60, 40, 100, 60, 40, 300, 160, 88, false},
      {vk_render_flatsub, 128, 100, 60, 40, 100, 40, 8, 100, 40, 8, false},
      {vk_render_flatsub, 128, 250, 160, 40, 0, 0, 8, -50, -60, 8, false},
      {vk_render_flatsub, 255, 250, 160, 40, 250, 160, 40, -50, -60, 8, false},
      {vk_render_flatmul, 128, 100, 60, 40, 156, 46, 15, 156, 46, 15, false},
      {vk_render_flatmul, 255, 100, 60, 40, 100, 60, 40, 156, 46, 15, false},
      {vk_render_gour, 128, 100, 60, 40, 100, 60, 40, 100, 60, 40, true},
      {vk_render_gourtrans, 128, 100, 60, 40, 150, 80, 44, 150, 80, 44, false},
      {vk_render_gouradd, 255, 100, 60, 40, 255, 160, 88, 300, 160, 88, false},
      {vk_render_goursub, 255, 100, 60, 40, 100, 40, 8, 100, 40, 8, false},
      {vk_render_gourmul, 255, 100, 60, 40, 156, 46, 15, 156, 46, 15, false},
      {vk_render_gourmul, 255, 128, 128, 128, 200, 100, 48, 200, 100, 48, false},
  };
  const uint16_t dst = pack(200, 100, 48);
  for (bool fixed : {false, true}) {
    setfixed(fixed);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(fixed) + " mode " + std::to_string(c.mode) + " alpha " + std::to_string(c.a));
      fill(dst);
      vk_render_softclearzbuffer();
      quad(c.mode, 0, 0, W, H, 1, c.a, c.r, c.g, c.b);
      // The first fan triangle's runs start at x = 0; check its part of every row.
      for (int y = 0; y < H; y += 3) {
        for (int x = 0; x < (y * W) / (H + 1) - 2 || (y == 0 && x < W); x++) {
          uint16_t want;
          if (fixed) {
            want = pack(c.fixedr, c.fixedg, c.fixedb);
          } else {
            int drb = vk_render_colordither[0][y & 3][x & 3], dg = vk_render_colordither[1][y & 3][x & 3];
            want = pack(vk_render_softclamp(c.floatr + drb), vk_render_softclamp(c.floatg + dg),
                        vk_render_softclamp(c.floatb + drb));
          }
          ASSERT_EQ(px(x, y), want) << x << "," << y;
        }
      }
      bool depth = fixed || c.floatdepth;
      EXPECT_EQ(z(0, 0), depth ? (fixed ? 1u : 131072u) : 0xffffffffu);
    }
  }
}

TEST_F(RenderSoftTest, DitherColumnFollowsTheRunStart) {
  for (bool fixed : {false, true}) {
    setfixed(fixed);
    fill(0);
    vk_render_softclearzbuffer();
    quad(vk_render_flat, 5, 0, 20, 4, 1, 255, 244, 250, 0);
    // Row 2 from x = 5: columns 2, 3, 0, 1: RB entries 1, 5, 3, 7 and G entries 0, 2, 1, 2.
    const int red[] = {240, 248, 240, 248}, green[] = {248, 252, 248, 252};
    for (int i = 0; i < 4; i++) EXPECT_EQ(px(5 + i, 2), fixed ? pack(240, 248, 0) : pack(red[i], green[i], 0)) << i;
  }
}

// The level of a textured triangle: the first no larger than the pixels one repeat covers along
// its middle row; level 0 for clockwise or narrow triangles. A textured mode whose material has
// no record draws as its untextured mode.
TEST_F(RenderSoftTest, TexturedTrianglesPickTheirLevelOrFoldWithoutRecord) {
  static uint16_t pictures[4][64 * 64];
  static int32_t offsets[16];
  static vk_tbitmap bitmaps[4];
  static vk_trendertexturelevel levels[4];
  static vk_trendertexture texture;
  static vk_tmaterial3d material;
  for (int i = 0; i < 4; i++) {
    int size = 64 >> i, shift = 6 - i;
    bitmaps[i].picture = reinterpret_cast<uint8_t *>(pictures[i]);
    levels[i] = {size, 24 - shift, size - 1, 24 - 2 * shift, (size - 1) * size, offsets, &bitmaps[i]};
  }
  texture = {vk_material3d_texturetype16bit, nullptr, 4, levels};
  material.handle3d = &texture;
  struct Case {
    float x1, y1, x2, y2;
    float repeats;  // along u at the third vertex
    int level;
  } cases[] = {
      {0, 64, 128, 64, 6, 2},   // 128 x 256 / 1536 = 21 pixels a repeat: level of 16
      {0, 64, 128, 64, 1, 0},   // 128 pixels a repeat: the largest
      {0, 64, 128, 64, 64, 3},  // 2 pixels: the smallest there is
      {128, 64, 0, 64, 6, 0},   // clockwise: side B left of side A
      {0, 64, 1, 64, 6, 0},     // a middle row narrower than 2 pixels
  };
  for (const Case &c : cases) {
    vk_render_softrender3dshader(&material, vk_render_map, 0);
    vk_render_softrender3dbegin(3);
    float k = 65536.0f;
    float u2 = c.x2 > c.x1 ? c.repeats * 256 * k : 0, u1 = c.x1 > c.x2 ? c.repeats * 256 * k : 0;
    vk_render_softrender3dvertex(0, 0, 1, 255 * k, 255 * k, 255 * k, 255 * k, 0, 0);
    vk_render_softrender3dvertex(c.x1, c.y1, 1, 255 * k, 255 * k, 255 * k, 255 * k, u1, 0);
    vk_render_softrender3dvertex(c.x2, c.y2, 1, 255 * k, 255 * k, 255 * k, 255 * k, u2, 0);
    EXPECT_EQ(vk_render_soft.level, c.level) << c.x1 << " " << c.repeats;
  }
  // Without a record the map modes draw flat, the gourmap modes Gouraud.
  material.handle3d = nullptr;
  fill(0);
  vk_render_softclearzbuffer();
  setfixed(true);
  face(vk_render_mapadd, {{0, 0, 1, 128, 40, 80, 120}, {0, 20, 1, 128, 40, 80, 120}, {20, 20, 1, 128, 40, 80, 120}},
       true, &material);
  EXPECT_EQ(px(2, 5), pack(40, 80, 120));
  quad(vk_render_gourmapalpha, 30, 0, 50, 20, 1, 128, 80, 80, 80);
  EXPECT_EQ(px(35, 2), pack(40, 40, 40));
}

TEST_F(RenderSoftTest, EqualDepthPassesAndFarDepthsStayFar) {
  for (bool fixed : {false, true}) {
    setfixed(fixed);
    fill(0);
    vk_render_softclearzbuffer();
    quad(vk_render_flat, 0, 0, 40, 40, 0.5f, 255, 255, 0, 0);
    quad(vk_render_flat, 0, 0, 40, 40, 0.5f, 255, 0, 255, 0);
    EXPECT_EQ(px(10, 10), pack(0, 255, 0));
    quad(vk_render_flat, 0, 0, 40, 40, 1.0f, 255, 0, 0, 255);
    quad(vk_render_flat, 0, 0, 40, 40, 0.25f, 255, 255, 255, 255);
    EXPECT_EQ(px(10, 10), pack(0, 0, 255));
    // Far beyond the depth range: ties at the farthest value, never in front.
    quad(vk_render_flat, 0, 0, 40, 40, 3.0e-5f, 255, 255, 255, 255);
    EXPECT_EQ(px(10, 10), pack(0, 0, 255));
  }
}

TEST_F(RenderSoftTest, WireModeDrawsOutlines) {
  const V square[] = {{10, 10, 1, 255, 255, 0, 0}, {10, 30, 1, 255, 255, 0, 0}, {30, 30, 1, 255, 255, 0, 0},
                      {30, 10, 1, 255, 255, 0, 0}};
  for (int snapshot : {0, int(vk_eng3d_flagfixedpoint)}) {
    vk_render_soft.flagsnapshot = snapshot;
    vk_eng3d_setflag(vk_eng3d_flagdisplay | vk_eng3d_flagwireframe);
    fill(0);
    face(vk_render_flat, {square[0], square[1], square[2], square[3]}, false);
    EXPECT_EQ(px(10, 20), 0xffff);
    EXPECT_EQ(px(20, 30), 0xffff);
    EXPECT_EQ(px(30, 20), 0xffff);
    EXPECT_EQ(px(20, 10), 0);
    EXPECT_EQ(px(20, 20), 0);
    vk_render_softrender3dend();
    EXPECT_EQ(px(20, 10), 0xffff);
  }
  // Asked for wire without the flag: z-buffered 3D lines in the vertices' colour.
  vk_render_soft.flagsnapshot = 0;
  vk_eng3d_setflag(vk_eng3d_flagdisplay);
  fill(0);
  vk_render_softclearzbuffer();
  face(vk_render_wire, {square[0], square[1], square[2], square[3]});
  EXPECT_EQ(px(10, 20), 0xf800);
  EXPECT_EQ(z(10, 20), 131072u);
  EXPECT_EQ(px(20, 10), 0xf800);
  EXPECT_EQ(px(20, 20), 0);
  // The end hook draws nothing in other modes.
  fill(0);
  vk_render_softrender3dshader(nullptr, vk_render_flat, 0);
  vk_render_softrender3dend();
  EXPECT_EQ(px(20, 10), 0);
  // A line whose end lies at xmax + 1 stops inside the window.
  vk_eng3d_setclipping(0, 0, 99, H - 1);
  vk_render_softline3d(0, 50, 1, 100, 50, 1, 255, 255, 255);
  EXPECT_EQ(px(98, 50), 0xffff);
  EXPECT_EQ(px(100, 50), 0);
}

// Random faces partly outside the window, both paths, every mode from -1 to 30, materials without
// records, any w and huge attributes, window and screen changes: nothing is written outside the
// window, and the heaps stay sound.
TEST_F(RenderSoftTest, FuzzedFacesStayInsideTheWindow) {
  std::mt19937 rng(4242);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  static vk_tmaterial3d material;
  const int rounds = vk_test_fuzzrounds(100000);
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0, sx = 0, sy = 0;
  auto guard = [&]() {
    for (int y = 0; y < sy; y++)
      for (int x = 0; x < sx; x++)
        if (x < xmin || x > xmax || y < ymin || y > ymax) {
          ASSERT_EQ(screen()[y * sx + x], 0x5a5a) << x << "," << y;
          ASSERT_EQ(vk_render_soft.zbuffer.get()[y * sx + x], 0xa5a5a5a5u) << x << "," << y;
        }
  };
  auto newwindow = [&]() {
    static const int sizes[3][2] = {{64, 48}, {48, 64}, {W, H}};
    int mode = static_cast<int>(rng() % 3);
    usescreen(sizes[mode][0], sizes[mode][1]);
    sx = vk_screen_getsizex();
    sy = vk_screen_getsizey();
    xmin = static_cast<int>(rng() % (sx / 2));
    ymin = static_cast<int>(rng() % (sy / 2));
    xmax = xmin + static_cast<int>(rng() % (sx - xmin));
    ymax = ymin + static_cast<int>(rng() % (sy - ymin));
    vk_eng3d_setclipping(xmin, ymin, xmax, ymax);
    ASSERT_TRUE(vk_render_softprepare());
    for (int i = 0; i < sx * sy; i++) {
      screen()[i] = 0x5a5a;
      vk_render_soft.zbuffer.get()[i] = 0xa5a5a5a5u;
    }
    vk_render_softclearzbuffer();
    for (int y = 0; y < sy; y++)
      for (int x = 0; x < sx; x++)
        if (x < xmin || x > xmax || y < ymin || y > ymax) vk_render_soft.zbuffer.get()[y * sx + x] = 0xa5a5a5a5u;
  };
  newwindow();
  for (int round = 0; round < rounds; round++) {
    if (round % 2000 == 1999) {
      guard();
      if (HasFatalFailure()) return;
      newwindow();
    }
    setfixed(rng() & 1);
    material.handle3d = nullptr;
    int n = 1 + static_cast<int>(rng() % 6);
    int render = static_cast<int>(rng() % 32) - 1;
    vk_render_softrender3dshader(rng() & 1 ? &material : nullptr, render, 0);
    vk_render_softrender3dbegin(n);
    // Small faces round a point near the window, some large, some far beyond its edges.
    double cx = uni(xmin - 3, xmax + 4), cy = uni(ymin - 3, ymax + 4);
    double radius = rng() % 8 == 0 ? 1000.0 : (rng() % 4 == 0 ? 40.0 : 6.0);
    for (int i = 0; i < n; i++) {
      float x = static_cast<float>(cx + uni(-radius, radius));
      float y = static_cast<float>(cy + uni(-radius, radius));
      float w = static_cast<float>(std::exp(uni(std::log(1e-6), 0.0)));
      double k = rng() % 16 == 0 ? 1e12 : 65536.0 * w;
      float c[6];
      for (float &v : c) v = static_cast<float>(uni(-16, 300) * k);
      vk_render_softrender3dvertex(x, y, w, c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    vk_render_softrender3dend();
  }
  guard();
  vk_lowmem_checkall(VK_HERE);
}

}  // namespace
