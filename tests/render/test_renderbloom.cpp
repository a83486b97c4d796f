// The bloom post effect on the software renderer: the shader row it leaves, what it draws, and on
// a flat frame every pixel of the window against the blend worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "render/vk_render.h"
#include "render/vk_renderbloom.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

enum { SX = 640, SY = 480, WIN = 256 };

vk_tmaterial3d g_material;
vk_testmaterial::material g_texture;
uint32_t g_texel = 0xff000000u;

// The vertices the bloom's faces send to the hooks (u' / (65536 w) of each).
std::vector<float> g_us;
void recordvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v) {
  (void)x, (void)y, (void)a, (void)r, (void)g, (void)b, (void)v;
  g_us.push_back(u / (65536.0f * w));
}

class RenderBloom : public VkEngineTest {
 protected:
  int heapsize() const override { return 32 << 20; }
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_scratchbuffer_install();
    vk_screen_setmode(SX, SY, 16, -1, "console");
    ASSERT_EQ(vk_screen_getsizex(), SX);
    vk_eng3d_install(0, 200);  // software rendering: the result says no hardware
    vk_eng3d_setclipping(0, WIN - 1, 0, WIN - 1, 32767);
    g_texture = vk_testmaterial::makepicturematerial(&g_material, &g_texel, 1, WIN, 0, vk_material3d_flagdynamic, 100);
    vk_render_softrender3dloadmaterial(1, &g_material);
    ASSERT_NE(g_material.handle3d.get(), nullptr);
    vk_eng3d_state.nbmaterial3d = 1;
    vk_eng3d_state.material3d = &g_material;
  }
  void TearDown() override {
    vk_eng3d_state.nbmaterial3d = 0;
    vk_eng3d_state.material3d = nullptr;
    vk_render_softrender3dunloadmaterial(1, &g_material);
    vk_testmaterial::releasematerial(g_texture);
    vk_eng3d_uninstall();
    vk_screen_setmode(320, 200, 16, -1, "console");
    vk_scratchbuffer_uninstall();
    VkEngineTest::TearDown();
  }
  void flatframe(uint16_t colour) {
    uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < SX * SY; i++) screen[i] = colour;
    vk_render_softclearzbuffer();
  }
  void bloom(int index, int render, int blend, int zoom) {
    vk_eng3d_begin3d();
    vk_render_bloom(index, render, blend, zoom);
    vk_eng3d_end3d();
  }
  int changed(uint16_t colour) {
    const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
    return int(std::count_if(screen, screen + SX * SY, [&](uint16_t p) { return p != colour; }));
  }
};

TEST_F(RenderBloom, ShaderRowAndWhatIsDrawn) {
  struct row {
    int render, blend, zoom;
    int alpha, grey;  // the shader row left
    bool draws;
    float umin, umax;  // texture coordinates reaching the hooks (256 = one repeat)
  };
  static const row rows[] = {
      {vk_render_maptrans, 128, 0, 128, 255, true, 0, 256},
      {vk_render_gourmaptrans, 200, 0, 200, 255, true, 0, 256},
      {vk_render_mapadd, 128, 0, 255, 128, true, 0, 256},
      {vk_render_mapadd, 4, 0, 0, 0, false, 0, 0},
      {vk_render_mapadd, 5, 0, 255, 5, true, 0, 256},
      {vk_render_mapadd, 300, 0, 255, 255, true, 0, 256},
      // zoom -10 counts as 0 (a sprite of 256 over the window); 4096 as 256: 272, so the window
      // shows the texture from 8 / 272 to 264 / 272 of it.
      {vk_render_mapadd, 100, -10, 255, 100, true, 0, 256},
      {vk_render_mapadd, 100, 4096, 255, 100, true, 255.0f * 8 / 272, 255.0f * 264 / 272},
  };
  vk_teng3drenderhooks hooks;
  vk_eng3d_getsoftwarehooks(&hooks);
  hooks.render3dvertex = recordvertex;
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << "render " << r.render << " blend " << r.blend << " zoom " << r.zoom);
    vk_render_shader(0, 0, 0, 0, 0, 0, vk_render_flat);
    g_us.clear();
    vk_eng3d_setrenderhooks(&hooks);
    bloom(0, r.render, r.blend, r.zoom);
    vk_eng3d_setrenderhooks(nullptr);
    const vk_trendershader *s = vk_render_getshader(0);
    ASSERT_NE(s, nullptr);
    if (!r.draws) {
      EXPECT_TRUE(g_us.empty());
      EXPECT_EQ(s->render, vk_render_flat);
      continue;
    }
    EXPECT_EQ(s->render, r.render);
    EXPECT_EQ(s->nummaterial3d, 0);
    EXPECT_EQ(s->alpha, r.alpha);
    EXPECT_EQ(s->red, r.grey);
    EXPECT_EQ(s->green, r.grey);
    EXPECT_EQ(s->blue, r.grey);
    ASSERT_FALSE(g_us.empty());
    EXPECT_NEAR(*std::min_element(g_us.begin(), g_us.end()), r.umin, 0.6f);
    EXPECT_NEAR(*std::max_element(g_us.begin(), g_us.end()), r.umax, 1.1f);
  }
}

TEST_F(RenderBloom, InvalidIndexReportsAndDoesNothing) {
  flatframe(0x1234);
  vk_render_shader(0, 0, 1, 2, 3, 4, vk_render_flat);
  for (int index : {1, -1}) {
    ::testing::internal::CaptureStdout();
    bloom(index, vk_render_mapadd, 200, 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vk_render_bloom() error, invalid material index!"), std::string::npos) << out;
    EXPECT_EQ(vk_render_getshader(0)->render, vk_render_flat);
    EXPECT_EQ(changed(0x1234), 0);
  }
  // With no materials uploaded any index is accepted for the row, but nothing is captured or drawn.
  vk_eng3d_state.nbmaterial3d = 0;
  bloom(7, vk_render_mapadd, 200, 0);
  EXPECT_EQ(vk_render_getshader(0)->nummaterial3d, 7);
  EXPECT_EQ(changed(0x1234), 0);
}

// A flat frame copied into the 256-texel dynamic material and laid back over the 256 x 256 window
// at zoom 0: every window pixel is the blend of the frame's colour with itself plus a dither entry
// of its row; the rest stays. The overlay's two triangles meet on a diagonal: a run starting at
// x = 0 has the dither column x & 3, one starting on the diagonal its own. The sprite ends at
// 255.5, so its right column and bottom row are drawn only where the clipped edges reach 256.
TEST_F(RenderBloom, FlatFrameEveryPixel) {
  const uint16_t frame = 0x6b4d;
  const int d[3] = {(frame >> 8) & 0xf8, (frame >> 3) & 0xfc, (frame << 3) & 0xf8};
  for (int render : {vk_render_maptrans, vk_render_mapadd}) {
    SCOPED_TRACE(render);
    flatframe(frame);
    bloom(0, render, 128, 0);
    auto blend = [&](int y, int column) {
      int c[3];
      for (int k = 0; k < 3; k++) {
        int dither = vk_render_colordither[k == 1][y & 3][column];
        int m = render == vk_render_maptrans ? (d[k] * 255) >> 8 : (d[k] * 128) >> 8;
        int v = render == vk_render_maptrans ? d[k] + (((m - d[k]) * 128) >> 8) : d[k] + m;
        c[k] = vk_render_softclamp(v + dither);
      }
      return vk_render_softpack(c[0], c[1], c[2]);
    };
    const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
    int wrong = 0, exact = 0;
    for (int y = 0; y < SY; y++)
      for (int x = 0; x < SX; x++) {
        uint16_t p = screen[y * SX + x];
        bool ok;
        if (x >= WIN || y >= WIN) {
          ok = p == frame;
        } else {
          bool any = false;
          for (int column = 0; column < 4; column++) any = any || p == blend(y, column);
          bool edge = x == WIN - 1 || y == WIN - 1;
          ok = (x == 0 ? p == blend(y, 0) : any) || (edge && p == frame);
          exact += p == blend(y, x & 3);
        }
        if (!ok && wrong++ < 5) ADD_FAILURE() << x << ", " << y << ": " << std::hex << p;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(exact, WIN * WIN / 2);
  }
}

}  // namespace
