// Particles and liquids drawn: squares and liquid quads through the render API into the engine's
// pools (the recorder's hooks), model particles through the model hook, sprites rotozoomed on the
// console screen in the draw type of their render type, and nothing outside a 3D frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "render/vk_renderrecorder.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"
#include "world/vk_particletest.h"

namespace {

int g_models = 0;
int g_customskin = 0;
void *customskin(vk_tmodel *) { return g_customskin ? &g_customskin : nullptr; }
void modeldisplay(vk_tmodel *, vk_tbase *, float, float, float, int, int, int) { g_models++; }

class ParticleDisplayTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_tparticlehooks h = vk_particletest::hooks();
    h.getcustomskin = customskin;
    h.modeldisplay = modeldisplay;
    vk_particle_sethooks(&h);
    g_models = g_customskin = 0;
    vk_sys_forcetimer(16);
    vk_particle_install();
    vk_particle_setdefaultparam();
    vk_particle_setzlimit(0, 0);
    vk_particle_setflag(0, 0, 1);
    vk_particle_setemittersize(0, 0, 0);
    vk_particle_setscale(1, 1);
  }
  void TearDown() override {
    vk_particle_uninstall();
    vk_particle_sethooks(nullptr);
    vk_sys_forcetimer(0);
    VkRenderTest::TearDown();
  }
  static vk_tbase *base() {
    static int any;
    return reinterpret_cast<vk_tbase *>(&any);
  }
};

TEST_F(ParticleDisplayTest, SquaresAndModelsWithABase) {
  // Squares are one-sided: turned by half a turn about y, the square faces this camera.
  vk_particle_setang(0, 4096, 0);
  vk_particle_setpos(0, 0, 100, 0);
  vk_particle_setinstance(nullptr, 0, nullptr, 7, 0, 0, 255, 20);
  vk_particle_launch(nullptr, 1);
  vk_particle_setpos(0, 0, 100, 0);
  vk_particle_setinstance(reinterpret_cast<vk_tmodel *>(&g_models), 0, nullptr, 7, 0, 0, 255, 20);
  vk_particle_launch(nullptr, 1);
  vk_eng3d_begin3d();
  vk_particle_display(base());
  vk_eng3d_end3d();
  const auto drawn = passes();
  ASSERT_FALSE(drawn.empty());
  float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
  for (const vk_trecordedpass &p : drawn) {
    EXPECT_EQ(p.render, 7);
    for (const auto &v : p.vertices) {
      xmin = std::min(xmin, v[0]), xmax = std::max(xmax, v[0]);
      ymin = std::min(ymin, v[1]), ymax = std::max(ymax, v[1]);
    }
  }
  // A square of side 20 at depth 100, centred on the screen.
  const float half = 10 / (100 * vk_eng3d_getgenericfov());
  EXPECT_NEAR(xmin, 160 - half, 1.0f);
  EXPECT_NEAR(xmax, 160 + half, 1.0f);
  EXPECT_NEAR(ymax - ymin, 2 * half, 1.0f);
  EXPECT_EQ(g_models, 1);
  // A model with a custom skin is not drawn at all.
  g_customskin = 1;
  vk_eng3d_begin3d();
  vk_particle_display(base());
  vk_eng3d_end3d();
  EXPECT_EQ(g_models, 1);
  // Outside a 3D frame: one line, nothing drawn.
  clearlog();
  std::string out = vk_test_capture([] { vk_particle_display(base()); });
  EXPECT_NE(out.find("vk_particle_display() error: outside vk_eng3d_begin3d()."), std::string::npos) << out;
  EXPECT_TRUE(passes().empty());
}

TEST_F(ParticleDisplayTest, LiquidQuadsInTwoChannels) {
  vk_tliquid *l = vk_liquid_new();
  vk_liquid_setpos(l, 0, 20, 100);
  vk_liquid_setsize(l, 5, 5);
  vk_liquid_setdiffusecolor(l, 200, 10, 20, 30);
  vk_liquid_setspecularcolor(l, 0, 40, 50, 60);
  vk_liquid_setwavesize(l, 4);
  vk_eng3d_begin3d();
  vk_liquid_manage(l, base());
  vk_liquid_display(l, base());  // no grid: nothing
  vk_eng3d_end3d();
  EXPECT_TRUE(passes().empty());
  vk_liquid_setsubdiv(l, 2, 1);
  clearlog();
  vk_eng3d_begin3d();
  vk_liquid_manage(l, base());
  vk_liquid_display(l, base());
  vk_eng3d_end3d();
  std::set<int> renders;
  for (const vk_trecordedpass &p : passes()) renders.insert(p.render);
  EXPECT_EQ(renders, (std::set<int>{20, 21}));
  EXPECT_GE(passes().size(), 2u * 4 * 2);  // 4 x 2 cells, each drawn in both channels
  EXPECT_EQ(l->wavephase, 32);
  vk_liquid_free(l);
}

// Without a base the sprites are rotozoomed on the screen: a white 4 x 4 bitmap scaled to 8 x 8,
// in every render type's draw type; a render type that has none is not drawn.
TEST_F(ParticleDisplayTest, SpritesInEveryRenderType) {
  vk_tbitmap *b = vk_bitmap_create("white", 4, 4, 16);
  ASSERT_NE(b, nullptr);
  std::fill(reinterpret_cast<uint16_t *>(b->picture.get()), reinterpret_cast<uint16_t *>(b->picture.get()) + 16, 0xffff);
  for (int render = 0; render <= 26; render++) {
    vk_screen_clear();
    vk_particle_deleteall();
    vk_particle_setpos(100, 80, 0, 0);
    vk_particle_setang(0, 0, 0);
    vk_particle_setinstance(nullptr, 0, b, render <= 25 ? render : 0, 0, 0, 255, 8);
    vk_particle_launch(nullptr, 1);
    vk_tparticle *p = static_cast<vk_tparticle *>(vk_xarray_getcellfirst(vk_particle_getxarray(nullptr), 0));
    if (render == 26) p->render = 26;  // written past the setters: skipped
    vk_particle_display(nullptr);
    int lit = 0;
    for (int y = 70; y < 90; y++)
      for (int x = 90; x < 110; x++) lit += at(x, y) != 0;
    if (render == 26) {
      EXPECT_EQ(lit, 0);
    } else {
      const int type = vk_particle_getdrawtype(render);
      // Subtractive and multiplicative types over black leave black; the others cover 8 x 8.
      const bool dark = type == 4 || type == 5 || type == 6 || type == 7;
      EXPECT_EQ(lit, dark ? 0 : 64) << "render " << render << " draw type " << type;
    }
  }
  vk_bitmap_free(b);
}

}  // namespace
