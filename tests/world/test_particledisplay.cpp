// Particles and liquids drawn: squares and liquid quads through the render API into the engine's
// pools (the recorder's hooks), model particles through the model hook, sprites rotozoomed on the
// console screen in the draw type of their render type, and nothing outside a 3D frame.
#include <array>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testkinds.h"
#include "core/vk_memarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "render/vk_renderquad.h"
#include "render/vk_renderstate.h"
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
  static std::array<std::string, 2> drawnbothways(void (*setup)() = nullptr, void (*beforeend)() = nullptr);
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

// The camera the squares are seen from in the next test.
float g_camera[3];
vk_tmatrix g_cameramatrix;
void camerapos(vk_tbase *, float *x, float *y, float *z) {
  *x = g_camera[0];
  *y = g_camera[1];
  *z = g_camera[2];
}
const vk_tmatrix *cameramatrix(vk_tworld3d *) { return &g_cameramatrix; }

// What a square particle stands for: a one-sided polygon of the render API, its corners turned by
// the particle's angles about its place, its first channel mapped over its picture square.
void squarecalls() {
  vk_tmatrix *m = vk_math_matrixnew();
  vk_render_camera(g_camera[0], g_camera[1], g_camera[2], &g_cameramatrix);
  for (vk_tlist *n = vk_particle_getxarray(nullptr)->cells; n; n = n->next) {
    vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())));
    vk_math_angletomatrixzxy(m, vk_particle_toint(p->angx), vk_particle_toint(p->angy), vk_particle_toint(p->angz));
    vk_render_shader(0, p->material, vk_particle_toint(p->alpha * p->alphafade), p->globalred, p->globalgreen,
                     p->globalblue, p->render);
    vk_render_begin(vk_render_polygon3d);
    const float h = p->size * p->scale / 2, u = p->coordx, v = p->coordy, s = p->sizemap;
    const float corners[4][4] = {{-h, -h, u, v}, {h, -h, u + s, v}, {h, h, u + s, v + s}, {-h, h, u, v + s}};
    for (const auto &k : corners) {
      float x, y, z;
      vk_math_matrixtransform3d(m, k[0], k[1], 0, &x, &y, &z);
      vk_render_vertex(p->posx + x, p->posy + y, p->posz + z, 255, p->red * p->colorfade, p->green * p->colorfade,
                       p->blue * p->colorfade);
      vk_render_mapchannel(k[2], k[3]);
    }
    vk_render_end();
  }
  vk_math_matrixfree(m);
}

// One frame drawn from a fresh render state each way, by the particles and by their render calls:
// the two recorded texts. `setup` runs before the frame begins, `beforeend` before it ends.
std::array<std::string, 2> ParticleDisplayTest::drawnbothways(void (*setup)(), void (*beforeend)()) {
  std::array<std::string, 2> drawn;
  for (int way = 0; way < 2; way++) {
    vk_test_renderuninstall();
    vk_test_renderinstall();
    if (setup) setup();
    vk_eng3d_begin3d();
    if (way == 0)
      vk_particle_display(base());
    else
      squarecalls();
    if (beforeend) beforeend();
    vk_eng3d_end3d();
    drawn[way] = vk_renderrecorder::text();
    clearlog();
  }
  return drawn;
}

// Squares go to the face pools by a shorter way than the render API's calls: every hook call
// (floats bit for bit), the pools' overflow flags and the render state after the frame equal those
// of the calls, in view, cut by the depth planes or the window, turned away, under a user or a
// hardware transform, past the pools' size, and with values that are not numbers.
TEST_F(ParticleDisplayTest, SquaresQueueTheFacesOfTheirRenderCalls) {
  struct squarecase {
    const char *name;
    float pos[3], spread[3], ang[3];
    int flag, render, material, count;
    float size;
    float camera[3];
    int camang[3];
    int zmax;        // the far limit, 0 for the default
    int window;      // a smaller clipping window
    int engineflag;  // added to the engine's flags
    bool usertransform;
    bool fading = false;  // alpha and colour fading in at different speeds, steps made
  };
  const int rnd = vk_particle_flagrandomang;
  const squarecase cases[] = {
      {"in view, turned at random", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 80, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"opaque, drawn at once", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 7, 0, 60, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"facing the camera", {0, 0, 200}, {60, 50, 50}, {0, 4096, 0}, 0, 20, 0, 40, 9, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"turned away", {0, 0, 200}, {60, 50, 50}, {0, 0, 0}, 0, 20, 0, 40, 9, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"across the near plane", {0, 0, 4}, {20, 20, 8}, {0, 0, 0}, rnd, 9, 0, 60, 30, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"across the far limit", {0, 0, 400}, {40, 30, 60}, {0, 0, 0}, rnd, 9, 0, 60, 20, {0, 0, 0}, {0, 0, 0}, 400, 0, 0, false},
      {"across the window edges", {0, 0, 100}, {160, 120, 10}, {0, 0, 0}, rnd, 9, 0, 70, 25, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"a smaller window", {0, 0, 150}, {90, 70, 10}, {0, 0, 0}, rnd, 13, 0, 70, 15, {0, 0, 0}, {0, 0, 0}, 0, 1, 0, false},
      {"a moved and turned camera", {40, -30, 250}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 80, 12, {50, 20, -100}, {300, 700, 100}, 0, 0, 0, false},
      {"a user transform", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 40, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, true},
      {"hardware transform", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 40, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, vk_eng3d_flaghardwaretransform, false},
      {"more squares than the pools hold", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 150, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"a refused material keeps the last row", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, -1, 30, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"size zero", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 30, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"not a number", {NAN, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 30, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"huge", {0, 0, 3e38f}, {90, 70, 1e38f}, {0, 0, 0}, rnd, 9, 0, 30, 1e38f, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false},
      {"alpha and colour fading in", {0, 0, 300}, {90, 70, 100}, {0, 0, 0}, rnd, 9, 0, 40, 12, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, false, true},
  };
  vk_tparticlehooks h = vk_particletest::hooks();
  h.getcamerapos = camerapos;
  h.getmatrix = cameramatrix;
  vk_particle_sethooks(&h);
  vk_tmatrix *user = vk_math_matrixnew();
  vk_math_angletomatrixzxy(user, 100, -200, 50);
  for (const squarecase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_particle_deleteall();
    vk_particle_setflag(c.flag, 0, 1);
    vk_particle_setpos(c.pos[0], c.pos[1], c.pos[2], 0);
    vk_particle_setemittersize(c.spread[0], c.spread[1], c.spread[2]);
    vk_particle_setang(c.ang[0], c.ang[1], c.ang[2]);
    vk_particle_setinstance(nullptr, c.material, nullptr, c.render, 0.25f, 0.5f, 0.125f, c.size);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    vk_particle_setstartcolor(c.fading ? 40 : 0, c.fading ? 100 : 0);
    // Fading, launched in two groups a step apart: squares in a row with one render type and
    // different shader alphas.
    vk_particle_launch(nullptr, c.fading ? c.count / 2 : c.count);
    if (c.fading) {
      vk_particle_manage(base());
      vk_particle_launch(nullptr, c.count - c.count / 2);
      vk_particle_manage(base());
    }
    for (int k = 0; k < 3; k++) g_camera[k] = c.camera[k];
    vk_math_angletomatrixzxy(&g_cameramatrix, c.camang[0], c.camang[1], c.camang[2]);
    // The same two frames from a fresh engine each way (the second after the pools grew).
    std::string drawn[2];
    vk_trenderstate after[2];
    int overflow[2][2];
    for (int way = 0; way < 2; way++) {
      vk_test_renderuninstall();
      vk_test_renderinstall();
      vk_eng3d_setflag(vk_eng3d_getflag() | c.engineflag);
      if (c.zmax) vk_eng3d_setclippingzmax(c.zmax);
      if (c.window) vk_eng3d_setclipping(40, 250, 30, 190, vk_eng3d_getclippingzmax());
      vk_render_setusertransform(3, -2, 5, c.usertransform ? user : nullptr, 0);
      for (int frame = 0; frame < 2; frame++) {
        vk_render_shader(0, 0, 1, 2, 3, 4, 8);
        vk_eng3d_begin3d();
        if (way == 0)
          vk_particle_display(base());
        else
          squarecalls();
        overflow[way][0] = vk_eng3d_state.faceoverflow;
        overflow[way][1] = vk_eng3d_state.pointoverflow;
        vk_eng3d_end3d();
      }
      drawn[way] = vk_renderrecorder::text();
      after[way] = vk_render_state;
      vk_render_setusertransform(0, 0, 0, nullptr, 0);
      clearlog();
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    // Squares turned away, of size zero, or out of any float's reach draw nothing.
    const bool none = c.size == 0 || c.size > 1e30f || !(c.pos[0] == c.pos[0]) || (c.flag == 0 && c.ang[1] == 0);
    EXPECT_EQ(drawn[0].find("\n4 ") == std::string::npos, none) << drawn[0];
    EXPECT_EQ(memcmp(&after[0], &after[1], sizeof after[0]), 0);
    EXPECT_EQ(overflow[0][0], overflow[1][0]);
    EXPECT_EQ(overflow[0][1], overflow[1][1]);
  }
  vk_math_matrixfree(user);
}

// Particles one after another whose angles differ in one angle only, in bits but not as whole
// angles, in the sign of a zero, or are not numbers: each square is turned by its own angles, as
// the render API's calls turn it.
TEST_F(ParticleDisplayTest, SquaresTurnedByTheirOwnAngles) {
  const float nan = NAN;
  struct anglecase {
    const char *name;
    float ang[4][3];
  };
  const anglecase cases[] = {
      {"x only", {{100, 4096, 300}, {900, 4096, 300}, {900, 4096, 300}, {100, 4096, 300}}},
      {"y only", {{100, 4000, 300}, {100, 4200, 300}, {100, 3900, 300}, {100, 4000, 300}}},
      {"z only", {{0, 4096, 0}, {0, 4096, 700}, {0, 4096, 1500}, {0, 4096, 0}}},
      {"equal whole angles", {{0, 4096, 100.25f}, {0, 4096, 100.75f}, {0, 4096.5f, 100}, {0.5f, 4096, 100}}},
      {"signed zeros", {{-0.0f, 4096, 0}, {0, 4096, -0.0f}, {0, 4096, 0}, {-0.0f, 4096, -0.0f}}},
      {"not numbers and huge", {{nan, 4096, 0}, {0, 4096, 3e9f}, {0, 4096, -3e9f}, {0, 4096, 200}}},
  };
  vk_tparticlehooks h = vk_particletest::hooks();
  h.getcamerapos = camerapos;
  h.getmatrix = cameramatrix;
  vk_particle_sethooks(&h);
  for (int k = 0; k < 3; k++) g_camera[k] = 0;
  vk_math_angletomatrixzxy(&g_cameramatrix, 0, 0, 0);
  for (const anglecase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_particle_deleteall();
    vk_particle_setflag(0, 0, 1);
    vk_particle_setemittersize(0, 0, 0);
    vk_particle_setinstance(nullptr, 0, nullptr, 9, 0.25f, 0.5f, 0.125f, 30);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    for (int k = 0; k < 4; k++) {
      vk_particle_setpos(-60.0f + 40.0f * static_cast<float>(k), 10.0f * static_cast<float>(k), 200, 0);
      vk_particle_setang(0, 0, 0);
      vk_particle_launch(nullptr, 1);
      // Set past the setters, which may hold the angles to whole numbers.
      vk_tparticle *p = static_cast<vk_tparticle *>(vk_xarray_getcellfirst(vk_particle_getxarray(nullptr), 0));
      vk_particle_changeang(p, c.ang[k][0], c.ang[k][1], c.ang[k][2]);
    }
    const std::array<std::string, 2> drawn = drawnbothways();
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos) << drawn[0];  // squares drawn
  }
}

// Particles one after another with the same angles whose half sides differ: at random, by one
// float, in the sign of a zero, by being not a number, and a half side seen again after another
// turn: each square's corners are those of its own half side, as the render API's calls place them.
TEST_F(ParticleDisplayTest, SquaresOfOneTurnTakeTheirOwnHalfSides) {
  const float nan = NAN;
  const float above = std::nextafter(1.0f, 2.0f), below = std::nextafter(1.0f, 0.0f);
  struct halfcase {
    const char *name;
    float scale[6];  // 0: the scale launched, unchanged
    float size[6];
    int angy[6];
  };
  const halfcase cases[] = {
      {"random scales", {0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}, {4096, 4096, 4096, 4096, 4096, 4096}},
      {"sizes in turn", {1, 1, 1, 1, 1, 1}, {9, 12, 9, 12, 12, 9}, {4096, 4096, 4096, 4096, 4096, 4096}},
      {"scales a float apart", {1, above, above, below, 1, below}, {9, 9, 9, 9, 9, 9}, {4096, 4096, 4096, 4096, 4096, 4096}},
      {"zeros and not a number", {-0.0f, 1, 0, nan, 1, -0.0f}, {9, 9, 9, 9, 9, 9}, {4096, 4096, 4096, 4096, 4096, 4096}},
      {"one half side across turns", {1, 1, 1, 1, 1, 1}, {9, 9, 9, 9, 9, 9}, {4096, 4000, 4000, 4096, 4200, 4096}},
      {"half sides across turns", {1, 2, 2, 1, 1, 2}, {9, 9, 9, 9, 9, 9}, {4096, 4096, 4000, 4000, 4200, 4200}},
  };
  vk_tparticlehooks h = vk_particletest::hooks();
  h.getcamerapos = camerapos;
  h.getmatrix = cameramatrix;
  vk_particle_sethooks(&h);
  for (int k = 0; k < 3; k++) g_camera[k] = 0;
  vk_math_angletomatrixzxy(&g_cameramatrix, 0, 0, 0);
  for (const halfcase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_particle_deleteall();
    vk_particle_setemittersize(0, 0, 0);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    for (int k = 0; k < 6; k++) {
      vk_particle_setflag(c.scale[k] == 0 ? vk_particle_flagrandomscale : 0, 0, 1);
      vk_particle_setscale(1, 1);
      vk_particle_setinstance(nullptr, 0, nullptr, 9, 0.25f, 0.5f, 0.125f, c.size[k]);
      vk_particle_setpos(-75.0f + 30.0f * static_cast<float>(k), 8.0f * static_cast<float>(k), 200, 0);
      vk_particle_setang(0, static_cast<float>(c.angy[k]), 0);
      vk_particle_launch(nullptr, 1);
      vk_tparticle *p = static_cast<vk_tparticle *>(vk_xarray_getcellfirst(vk_particle_getxarray(nullptr), 0));
      if (c.scale[k] != 0 || std::signbit(c.scale[k])) vk_particle_changescale(p, c.scale[k]);
    }
    const std::array<std::string, 2> drawn = drawnbothways();
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos) << drawn[0];  // squares drawn
  }
}

// Squares whose far side lies on the far limit, a float or half a unit before or past it: a camera
// that looks along y and z at once gives each corner the depth y + z exactly, so a square of side
// 20 at y 90 spans depths z + 80 to z + 100. The squares queue (or go the polygon way) as the render
// API's calls do.
TEST_F(ParticleDisplayTest, SquaresOnTheFarLimitQueueAsTheirRenderCalls) {
  struct limitcase {
    const char *name;
    float z;  // the squares' z: depths z + 80 to z + 100
    float alongy = 1;  // 0: the camera looks along z alone, every corner at depth z
  };
  const limitcase cases[] = {
      {"a side on the far limit", 300},
      {"a side a float before the far limit", std::nextafter(300.0f, 0.0f)},
      {"a side a float past the far limit", std::nextafter(300.0f, 400.0f)},
      {"a side half a unit before the far limit", 299.5f},
      {"a side half a unit past the far limit", 300.5f},
      {"the whole square on the far limit", 400, 0},
      {"the whole square a float before it", std::nextafter(400.0f, 0.0f), 0},
  };
  vk_tparticlehooks h = vk_particletest::hooks();
  h.getcamerapos = camerapos;
  h.getmatrix = cameramatrix;
  vk_particle_sethooks(&h);
  for (int k = 0; k < 3; k++) g_camera[k] = 0;
  for (const limitcase &c : cases) {
    SCOPED_TRACE(c.name);
    // x across, y down the screen, depth y + z.
    g_cameramatrix = vk_tmatrix{{1, 0, 0, 0, -1, 0, 0, c.alongy, 1}};
    vk_particle_deleteall();
    vk_particle_setflag(0, 0, 1);
    vk_particle_setemittersize(0, 0, 0);
    vk_particle_setang(0, 0, 0);
    vk_particle_setscale(1, 1);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    vk_particle_setinstance(nullptr, 0, nullptr, 9, 0.25f, 0.5f, 0.125f, 20);
    for (int k = 0; k < 3; k++) {
      vk_particle_setpos(-30.0f + 30.0f * static_cast<float>(k), 90, c.z, 0);
      vk_particle_launch(nullptr, 1);
    }
    const std::array<std::string, 2> drawn = drawnbothways([] { vk_eng3d_setclippingzmax(400); });
    EXPECT_EQ(drawn[0], drawn[1]);
    // Squares drawn, but for those lying in the far plane itself.
    EXPECT_EQ(drawn[0].find("\n4 ") != std::string::npos, c.z != 400) << drawn[0];
  }
}

// Squares queued before the hardware transform flag is turned on within the frame are drawn under
// it, as the faces of their render calls are: with the face's colour as it is, for blended render
// types with and without the corners' shading.
TEST_F(ParticleDisplayTest, SquaresQueuedBeforeTheTransformFlagAreDrawnAsTheirFaces) {
  const int renders[] = {9, 13, 20, 3};
  vk_tparticlehooks h = vk_particletest::hooks();
  h.getcamerapos = camerapos;
  h.getmatrix = cameramatrix;
  vk_particle_sethooks(&h);
  for (int k = 0; k < 3; k++) g_camera[k] = 0;
  vk_math_angletomatrixzxy(&g_cameramatrix, 0, 0, 0);
  for (const int render : renders) {
    SCOPED_TRACE(testing::Message() << "render " << render);
    vk_particle_deleteall();
    vk_particle_setflag(vk_particle_flagrandomang, 0, 1);
    vk_particle_setpos(0, 0, 300, 0);
    vk_particle_setemittersize(90, 70, 100);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    vk_particle_setglobalcolor(250, 120, 60);
    vk_particle_setinstance(nullptr, 0, nullptr, render, 0.25f, 0.5f, 0.125f, 12);
    vk_particle_launch(nullptr, 40);
    const std::array<std::string, 2> drawn =
        drawnbothways(nullptr, [] { vk_eng3d_setflag(vk_eng3d_getflag() | vk_eng3d_flaghardwaretransform); });
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos) << drawn[0];  // squares drawn
  }
}


// The particles' squares projected eight at a time (one in each lane) on processors with AVX.
__attribute__((target("avx"))) void projecteight(const vk_teng3dquad *q, const vk_renderquad::view &v, float *const to[8],
                                                 int *seen, int *key) {
  vk_renderquad::projecteight(q, vk_renderquad::wideviewof(v), to, seen, key);
}

// Squares projected eight at a time give what project gives each one (dropped, cut or inside; an
// inside square's depth key and values bit for bit), each square in every lane of the eight, over
// squares that take every one of project's ways, seen through a plain camera and a turned one.
TEST(ParticleSquaresTest, EightAtATimeProjectAsOneAtATime) {
  if (!vk_eng3d_widetransforms()) GTEST_SKIP() << "the processor does not run AVX";
  using vk_renderquad::cut;
  using vk_renderquad::dropped;
  using vk_renderquad::inside;
  const float inf = INFINITY, nan = NAN;
  struct squarecase {
    const char *name;
    int seen;                   // through the plain camera
    float x, y, z, half, tilt;  // the centre before the camera, the half side, the depths' spread
    bool away, bent;            // wound the other way; the second corner between the first and third
    int corner;                 // a corner given the value odd on its x (-1: none)
    float odd;
    int key;  // the depth key of a square inside through the plain camera (0: any)
  };
  const squarecase cases[] = {
      {"in view", inside, 0, 0, 200, 10, 3, false, false, -1, 0, 0},
      {"turned away", dropped, 0, 0, 200, 10, 3, true, false, -1, 0, 0},
      {"first three corners in a line", inside, 5, 5, 300, 12, 0, false, true, -1, 0, 0},
      {"first three corners in a line, turned away", dropped, 5, 5, 300, 12, 0, true, true, -1, 0, 0},
      {"before the near plane", cut, 0, 0, 2, 1, 1.5f, false, false, -1, 0, 0},
      {"past the far plane", cut, 0, 0, 1000, 2, 1, false, false, -1, 0, 0},
      {"at the far limit", dropped, 0, 0, 1000.25f, 2, 0.1f, false, false, -1, 0, 0},
      {"across the far limit", inside, 0, 0, 1000, 2, 0.25f, false, false, -1, 0, 999},
      {"a corner not a number", cut, 0, 0, 200, 10, 0, false, false, 2, nan, 0},
      {"a corner infinite", cut, 0, 0, 200, 10, 0, false, false, 1, inf, 0},
      {"a corner projected past the floats", dropped, 0, 0, 200, 10, 0, false, false, 1, 3e38f, 0},
      {"left of the window", dropped, -400, 0, 200, 10, 2, false, false, -1, 0, 0},
      {"right of the window", dropped, 400, 0, 200, 10, 2, false, false, -1, 0, 0},
      {"above the window", dropped, 0, -300, 200, 10, 2, false, false, -1, 0, 0},
      {"below the window", dropped, 0, 300, 200, 10, 2, false, false, -1, 0, 0},
      {"across the window's left side", cut, -250, 0, 200, 10, 2, false, false, -1, 0, 0},
      {"across the window's right side", cut, 250, 0, 200, 10, 2, false, false, -1, 0, 0},
      {"across the window's top", cut, 0, -187.5f, 200, 10, 2, false, false, -1, 0, 0},
      {"across the window's bottom", cut, 0, 187.5f, 200, 10, 2, false, false, -1, 0, 0},
  };
  // Each case four times, shifted a little.
  std::vector<vk_teng3dquad> quads;
  std::vector<const squarecase *> of;
  for (const squarecase &c : cases) {
    for (int r = 0; r < 4; r++) {
      vk_teng3dquad q = {};
      const float dx = 0.37f * static_cast<float>(r), dy = -0.21f * static_cast<float>(r);
      const float ox[4] = {-c.half, c.half, c.half, -c.half};
      const float oy[4] = {c.half, c.half, -c.half, -c.half};
      for (int i = 0; i < 4; i++) {
        const int k = c.away ? 3 - i : i;
        q.x[k] = c.x + dx + ox[i];
        q.y[k] = c.y + dy + oy[i];
        q.z[k] = c.z + (i < 2 ? c.tilt : -c.tilt);
        q.u[k] = 0.25f + 0.125f * static_cast<float>(i + r);
        q.v[k] = 0.5f - 0.0625f * static_cast<float>(i);
      }
      if (c.bent) {
        q.x[1] = (q.x[0] + q.x[2]) / 2;
        q.y[1] = (q.y[0] + q.y[2]) / 2;
        q.z[1] = (q.z[0] + q.z[2]) / 2;
      }
      if (c.corner >= 0) q.x[c.corner] = c.odd;
      q.alpha = 200.5f - static_cast<float>(r), q.red = 17, q.green = 0.25f, q.blue = 255;
      quads.push_back(q);
      of.push_back(&c);
    }
  }
  const int n = static_cast<int>(quads.size());
  for (int turned = 0; turned < 2; turned++) {
    SCOPED_TRACE(turned);
    vk_renderquad::view v = {};
    vk_tmatrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (turned) vk_math_angletomatrixzxy(&m, 20, -30, 10);
    v.posx = vk_renderquad::splat(turned ? 3.5f : 0), v.posy = vk_renderquad::splat(turned ? -2 : 0);
    v.posz = vk_renderquad::splat(turned ? -10 : 0);
    for (int i = 0; i < 9; i++) v.m[i] = vk_renderquad::splat(m.m[i]);
    v.zmax = vk_renderquad::splat(1000.5f), v.fov = vk_renderquad::splat(1.0f / 256);
    v.centerx = vk_renderquad::splat(320), v.centery = vk_renderquad::splat(240);
    v.xmin = 0, v.xmax = 639, v.ymin = 0, v.ymax = 479;
    v.windowmin = vk_renderquad::lanes{0, 0, 0, 0}, v.windowmax = vk_renderquad::lanes{639, 479, 639, 479};
    v.farlimit = 1000;
    v.intdepths = true;
    // One at a time.
    std::vector<vk_teng3dsquare> plain(static_cast<size_t>(n));
    std::vector<int> plainseen(static_cast<size_t>(n)), plainkey(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
      const vk_teng3dquad &q = quads[static_cast<size_t>(k)];
      auto load = [](const float *f) { return vk_renderquad::lanes{f[0], f[1], f[2], f[3]}; };
      plainseen[static_cast<size_t>(k)] =
          vk_renderquad::project(load(q.x), load(q.y), load(q.z), q.alpha, q.red, q.green, q.blue, load(q.u), load(q.v), v,
                                 &plain[static_cast<size_t>(k)], &plainkey[static_cast<size_t>(k)]);
      if (turned) continue;
      const squarecase &c = *of[static_cast<size_t>(k)];
      EXPECT_EQ(plainseen[static_cast<size_t>(k)], c.seen) << c.name;
      if (c.key && c.seen == inside) {
        EXPECT_EQ(plainkey[static_cast<size_t>(k)], c.key) << c.name;
      }
    }
    // Eight at a time, from each of the first eight squares on: every square in every lane.
    for (int start = 0; start < 8; start++) {
      for (int k = start; k + 8 <= n; k += 8) {
        vk_renderquad::squarevalues values[8];
        float *to[8];
        for (int j = 0; j < 8; j++) to[j] = values[j].value;
        int seen[8], key[8];
        projecteight(&quads[static_cast<size_t>(k)], v, to, seen, key);
        for (int j = 0; j < 8; j++) {
          const size_t at = static_cast<size_t>(k + j);
          SCOPED_TRACE(of[at]->name);
          ASSERT_EQ(seen[j], plainseen[at]) << "lane " << j;
          if (seen[j] != inside) continue;
          EXPECT_EQ(key[j], plainkey[at]) << "lane " << j;
          EXPECT_EQ(memcmp(values[j].value, &plain[at], sizeof values[j]), 0) << "lane " << j;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The cells of a pool's stack, free ones and those left above them, in stack order, and the
// number free.
std::vector<void *> stackof(vk_tmemarray *pool) {
  std::vector<void *> cells;
  for (int i = 0; i < vk_memarray_getnbcell(pool); i++) cells.push_back(vk_memarray_getcell(pool, i));
  cells.push_back(reinterpret_cast<void *>(static_cast<uintptr_t>(vk_memarray_getnbfreecell(pool))));
  return cells;
}

// A back end's squares entry that logs what it is given as the hook calls it stands for.
int g_runs = 0;
void recordsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corner, int nbsquare) {
  g_runs++;
  for (int k = 0; k < nbsquare; k++) {
    vk_renderrecorder::shader(material, render, 0);
    vk_renderrecorder::begin(4);
    for (int i = 0; i < 4; i++) {
      const vk_teng3dcorner &c = corner[4 * k + i];
      vk_renderrecorder::vertex(c.x, c.y, c.z, c.alpha, c.red, c.green, c.blue, c.u, c.v);
    }
    vk_renderrecorder::end();
  }
}

// A back end with a squares entry is handed the queued squares in runs: square after square, what
// it is given equals the hook calls made without it (floats bit for bit, in the same order among
// the faces drawn between squares), with render types changing along the depth order, opaque
// squares drawn at once, runs longer than one call takes and pools that run short, and the pools'
// stacks after each frame are the same; the entry is dropped with the table it came with.
TEST_F(ParticleDisplayTest, SquaresEntryIsGivenWhatTheSquareCallsAre) {
  struct runcase {
    const char *name;
    int renders[3], counts[3];
    bool faces;      // render API triangles among the squares
    int engineflag;  // added to the engine's flags
    bool runs;       // whether the entry is called
  };
  const runcase cases[] = {
      {"one render type, runs longer than one call", {9, 9, 9}, {90, 0, 0}, false, 0, true},
      {"three sorted render types along the depth", {8, 13, 20}, {20, 20, 20}, false, 0, true},
      {"faces between the squares", {9, 20, 3}, {25, 25, 10}, true, 0, true},
      {"opaque squares drawn at once among them", {7, 9, 12}, {15, 15, 15}, true, 0, true},
      {"only opaque squares", {7, 12, 7}, {10, 10, 10}, false, 0, false},
      {"more squares than the pools hold", {9, 20, 9}, {60, 60, 60}, true, 0, true},
      {"hardware transform", {9, 20, 8}, {20, 20, 20}, true, vk_eng3d_flaghardwaretransform, false},
  };
  auto triangles = [] {
    for (int k = 0; k < 3; k++) {
      vk_render_shader(0, 0, 90, 80, 70, 60, k == 2 ? vk_render_gour : vk_render_gourtrans);
      vk_render_begin(vk_render_twosided3d);
      const float z = 170.0f + 30.0f * static_cast<float>(k);
      vk_render_vertex(-20, -10, z, 100, 110, 120, 130);
      vk_render_mapchannel(0, 0);
      vk_render_vertex(20, -10, z + 5, 100, 110, 120, 130);
      vk_render_mapchannel(1, 0);
      vk_render_vertex(0, 15, z - 5, 100, 110, 120, 130);
      vk_render_mapchannel(0, 1);
      vk_render_end();
    }
  };
  // Each case on both compilations of the squares' loops (the second where the processor runs it).
  const bool saved = vk_eng3d_widesquares();
  for (int road = 0; road < 2; road++)
  for (const runcase &c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(road);
    vk_eng3d_setwidesquares(road == 1);
    vk_particle_deleteall();
    // Facing the camera, spread in depth.
    vk_particle_setflag(0, 0, 1);
    vk_particle_setpos(0, 0, 200, 0);
    vk_particle_setemittersize(60, 50, 50);
    vk_particle_setang(0, 4096, 0);
    vk_particle_setcolor(200, 180, 160, 140, 0, 0, 0, 0);
    for (int k = 0; k < 3; k++) {
      vk_particle_setinstance(nullptr, 0, nullptr, c.renders[k], 0.25f, 0.5f, 0.125f, 9);
      vk_particle_launch(nullptr, c.counts[k]);
    }
    std::string drawn[2];
    int runs[2] = {0, 0};
    std::vector<void *> stacks[2][2][2];  // way, frame, faces or points
    for (int way = 0; way < 2; way++) {
      vk_test_renderuninstall();
      vk_test_renderinstall();
      vk_eng3d_setflag(vk_eng3d_getflag() | c.engineflag);
      const vk_teng3drenderhooks h = vk_renderrecorder::hooks();
      if (way == 1) vk_eng3d_setrenderhookswithsquares(&h, recordsquares);
      g_runs = 0;
      // The second frame after the pools grew.
      for (int frame = 0; frame < 2; frame++) {
        vk_eng3d_begin3d();
        vk_particle_display(base());
        if (c.faces) triangles();
        vk_eng3d_end3d();
        stacks[way][frame][0] = stackof(vk_eng3d_state.faceglobal);
        stacks[way][frame][1] = stackof(vk_eng3d_state.pointglobal);
        // Every cell is given back once drawn.
        EXPECT_EQ(vk_memarray_getnbfreecell(vk_eng3d_state.faceglobal), vk_memarray_getnbcell(vk_eng3d_state.faceglobal));
        EXPECT_EQ(vk_memarray_getnbfreecell(vk_eng3d_state.pointglobal), vk_memarray_getnbcell(vk_eng3d_state.pointglobal));
      }
      drawn[way] = vk_renderrecorder::text();
      runs[way] = g_runs;
      clearlog();
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos);  // squares drawn
    for (int frame = 0; frame < 2; frame++) {
      EXPECT_TRUE(stacks[0][frame][0] == stacks[1][frame][0]) << "faces, frame " << frame;
      EXPECT_TRUE(stacks[0][frame][1] == stacks[1][frame][1]) << "points, frame " << frame;
    }
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1] > 0, c.runs) << runs[1];
  }
  vk_eng3d_setwidesquares(saved);
  // Another table set, or the same one again, leaves the entry out: the squares go through the
  // table's hook calls.
  vk_test_renderuninstall();
  vk_test_renderinstall();
  const vk_teng3drenderhooks h = vk_renderrecorder::hooks();
  for (int again = 0; again < 2; again++) {
    vk_eng3d_setrenderhookswithsquares(&h, recordsquares);
    if (again == 0)
      vk_eng3d_setrenderhooks(&h);
    else
      vk_eng3d_setrenderhookswithsquares(&h, nullptr);
    g_runs = 0;
    clearlog();
    vk_eng3d_begin3d();
    vk_particle_display(base());
    vk_eng3d_end3d();
    EXPECT_EQ(g_runs, 0);
    EXPECT_NE(vk_renderrecorder::text().find("\n4 "), std::string::npos);
  }
}

// Every byte of every particle, in list order.
std::string particlebytes() {
  std::string bytes;
  for (vk_tlist *n = vk_particle_getxarray(nullptr)->cells; n; n = n->next)
    bytes.append(static_cast<const char *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get()))),
                 sizeof(vk_tparticle));
  return bytes;
}

// The squares' loops as they are and as compiled for processors with AVX: from the same launches,
// frames of launch, step and display give the same hook calls (floats bit for bit), the same
// particles (every byte of every cell, in list order) and the same pools' stacks after each frame,
// over flag sets that take every branch of the step, fades, opaque squares among blended ones, a
// back end's squares entry and its square calls, pools that run short, far limits that shift the
// depth keys into the buckets or lie among the particles, and particles placed,
// turned, scaled and sped at values out of reach (not numbers, infinities, huge).
TEST_F(ParticleDisplayTest, BothCompilationsOfTheSquaresLoopsAgree) {
  if (!vk_eng3d_widetransforms()) GTEST_SKIP() << "the processor does not run AVX";
  const float inf = INFINITY, nan = NAN;
  struct roadcase {
    const char *name;
    int flag, life, count, renders[2];
    float maxspeed;
    bool entry, fading, odd;
    int zmax = 0;  // the far limit (0: as installed)
  };
  const int lock = vk_particle_flaglockangx | vk_particle_flaglockangy | vk_particle_flaglockangz;
  const roadcase cases[] = {
      {"smoke: gravity, random direction", vk_particle_flaggravity | vk_particle_flagrandomdirection, 40, 60, {9, 9}, 0.05f, true, false, false},
      {"random vector, angles, rotation, scale", vk_particle_flagrandomvector | vk_particle_flagrandomang | vk_particle_flagrandomrotation | vk_particle_flagrandomscale, 0, 50, {13, 20}, 2, true, false, false},
      {"collision and locked angles", vk_particle_flagcollision | vk_particle_flaggravity | lock | vk_particle_flagrandomdirection, 60, 50, {20, 8}, 1, false, false, false},
      {"opaque among blended, faded in", vk_particle_flagrandomang | vk_particle_flagrandomdirection, 100, 40, {7, 9}, 0.5f, true, true, false},
      {"more than the pools hold", vk_particle_flagrandomang | vk_particle_flagrandomscale, 0, 160, {9, 21}, 1, true, false, false},
      {"values out of reach", vk_particle_flagrandomang | vk_particle_flagrandomvector | vk_particle_flaggravity, 0, 40, {9, 13}, 1, true, false, true},
      {"values out of reach, square calls", vk_particle_flagcollision | vk_particle_flagrandomrotation, 0, 40, {9, 7}, 1, false, false, true},
      // Depth keys shifted into the buckets, and a far limit among the particles.
      {"a far limit past the buckets' count", vk_particle_flagrandomang, 0, 160, {9, 13}, 0.5f, true, false, false, 100000},
      {"a near far limit", vk_particle_flagrandomang, 0, 160, {9, 20}, 0.5f, true, false, false, 260},
  };
  // Angles locked to the camera's face it; the camera is moved and turned a little (every term of
  // its matrix counts).
  vk_tparticlehooks hooks = vk_particletest::hooks();
  hooks.getcameraang = [](vk_tbase *, int *x, int *y, int *z) { *x = 0, *y = 4096, *z = 0; };
  hooks.getcamerapos = camerapos;
  hooks.getmatrix = cameramatrix;
  vk_particle_sethooks(&hooks);
  g_camera[0] = 20, g_camera[1] = -10, g_camera[2] = -30;
  vk_math_angletomatrixzxy(&g_cameramatrix, 100, 200, 50);
  const bool saved = vk_eng3d_widesquares();
  for (const roadcase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string drawn[2], particles[2];
    std::vector<void *> stacks[2];  // the faces' and the points' after each frame
    for (int road = 0; road < 2; road++) {
      vk_eng3d_setwidesquares(road == 1);
      vk_test_renderuninstall();
      vk_test_renderinstall();
      const vk_teng3drenderhooks h = vk_renderrecorder::hooks();
      if (c.entry) vk_eng3d_setrenderhookswithsquares(&h, recordsquares);
      const int zmax = vk_eng3d_getclippingzmax();
      if (c.zmax) vk_eng3d_setclippingzmax(c.zmax);
      vk_sys_setrandomseed(68);
      vk_particle_deleteall();
      vk_particle_setflag(c.flag, c.life, c.maxspeed);
      vk_particle_setpos(0, 0, 220, 0);
      vk_particle_setemittersize(80, 60, 90);
      vk_particle_setang(0, 4096, 0);
      vk_particle_setrotation(3, -2, 5);
      vk_particle_setcolor(230, 200, 150, 90, 10, 20, 300, -40);
      vk_particle_setscale(1.5f, 0.25f);
      vk_particle_setgravity(0.01f, 0.0002f, 30);
      vk_particle_setstartcolor(c.fading ? 30 : 0, c.fading ? 70 : 0);
      for (int k = 0; k < 2; k++) {
        vk_particle_setinstance(nullptr, 0, nullptr, c.renders[k], 0.25f, 0.5f, 0.125f, 9 + 3 * k);
        vk_particle_launch(nullptr, c.count / 2);
      }
      if (c.odd) {
        const float odd[] = {nan, inf, -inf, 3e38f, -0.0f, 1e-45f};
        int k = 0;
        for (vk_tlist *n = vk_particle_getxarray(nullptr)->cells; n; n = n->next, k++) {
          vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())));
          const float v = odd[k % 6];
          switch (k / 6 % 6) {
            case 0: vk_particle_changepos(p, v, p->posy, p->posz); break;
            case 1: vk_particle_changeang(p, p->angx, v, p->angz); break;
            case 2: vk_particle_changescale(p, v); break;
            case 3: p->vectz = v; break;
            case 4: p->alpha = v, p->red = -v; break;
            default: p->rotx = v, p->posz = v; break;
          }
        }
      }
      for (int frame = 0; frame < 4; frame++) {
        vk_eng3d_begin3d();
        vk_particle_launch(base(), c.count / 8);
        vk_particle_manage(base());
        vk_particle_display(base());
        vk_eng3d_end3d();
        particles[road] += particlebytes();
        for (vk_tmemarray *pool : {vk_eng3d_state.faceglobal.get(), vk_eng3d_state.pointglobal.get()}) {
          const std::vector<void *> cells = stackof(pool);
          stacks[road].insert(stacks[road].end(), cells.begin(), cells.end());
        }
      }
      drawn[road] = vk_renderrecorder::text();
      clearlog();
      vk_eng3d_setclippingzmax(zmax);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
    EXPECT_NE(drawn[0].find("\n4 "), std::string::npos);  // squares drawn
    EXPECT_TRUE(particles[0] == particles[1]);
    EXPECT_TRUE(stacks[0] == stacks[1]);
  }
  vk_eng3d_setwidesquares(saved);
}

}  // namespace

namespace {

// The engine's own back ends come with a squares entry of their own: in the software renderer, a
// frame drawn with it equals, pixel for pixel, the frame drawn through its square calls (the entry
// taken away), over render types one and several to a run, runs longer
// than one call takes, opaque squares drawn at once among the blended ones, the wire-frame,
// untextured and fixed-point flags and pools that run short.
struct ownsquarescase {
  const char *name;
  int renders[3], counts[3];
  int engineflag;  // added to the engine's flags
  int facebuffer;
};
const ownsquarescase kownsquares[] = {
    {"one blended render type, long runs", {9, 9, 9}, {150, 0, 0}, 0, 1000},
    {"three blended render types along the depth", {3, 13, 20}, {40, 40, 40}, 0, 1000},
    {"added, subtracted, multiplied", {4, 10, 21}, {40, 40, 40}, 0, 1000},
    {"opaque among blended", {7, 9, 2}, {40, 40, 40}, 0, 1000},
    {"wire frame", {9, 20, 3}, {30, 30, 30}, vk_eng3d_flagwireframe, 1000},
    {"no texture", {13, 20, 25}, {30, 30, 30}, vk_eng3d_flagnotexture, 1000},
    {"fixed point", {9, 20, 8}, {40, 40, 40}, vk_eng3d_flagfixedpoint, 1000},
    {"more squares than the pools hold", {9, 20, 14}, {60, 60, 60}, 0, 90},
};

// Particles facing the camera, spread in depth and over the window, in the case's render types.
void launchsquares(const ownsquarescase &c) {
  vk_particle_deleteall();
  vk_particle_setflag(0, 0, 1);
  vk_particle_setpos(0, 0, 150, 0);
  vk_particle_setemittersize(140, 100, 80);
  vk_particle_setang(0, 4096, 0);
  for (int k = 0; k < 3; k++) {
    vk_particle_setcolor(200 - 30 * k, 250, 120 + 40 * k, 60 + 50 * k, 0, 0, 0, 0);
    vk_particle_setinstance(nullptr, 0, nullptr, c.renders[k], 0.25f, 0.5f, 0.125f, 14);
    vk_particle_launch(nullptr, c.counts[k]);
  }
}

// Two frames of the particles in the kind's 320 x 240 screen (set already), with or without the
// back end's squares entry; *entry tells whether the frame had it.
std::vector<uint16_t> ownsquaresframe(const std::string &kind, const ownsquarescase &c, bool withentry, bool *entry,
                                      vk_tbase *base) {
  vk_eng3d_install(vk_test_kindflag(kind), c.facebuffer);
  vk_eng3d_setflag(vk_eng3d_getflag() | c.engineflag);
  if (!withentry) vk_eng3d_setrenderhookswithsquares(nullptr, nullptr);
  *entry = vk_eng3d_getsquareshook() != nullptr;
  std::vector<uint16_t> frame;
  for (int k = 0; k < 2; k++) {
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_particle_display(base);
    vk_eng3d_end3d();
    frame = vk_test_kindframe(kind, 320, 240);
  }
  vk_eng3d_uninstall();
  return frame;
}

void expectownsquares(const std::string &kind, vk_tbase *base) {
  ASSERT_TRUE(vk_test_setkind(kind, 320, 240)) << "no \"" << kind << "\" screen";
  for (const ownsquarescase &c : kownsquares) {
    SCOPED_TRACE(kind + ": " + c.name);
    launchsquares(c);
    bool entry[2] = {true, true};
    const std::vector<uint16_t> calls = ownsquaresframe(kind, c, false, &entry[0], base);
    const std::vector<uint16_t> runs = ownsquaresframe(kind, c, true, &entry[1], base);
    EXPECT_FALSE(entry[0]);
    EXPECT_TRUE(entry[1]);
    ASSERT_EQ(calls.size(), 320u * 240u);
    ASSERT_EQ(runs.size(), calls.size());
    // Something was drawn over the background, and every pixel is the same.
    const uint16_t background = calls[0];
    EXPECT_GT(std::count_if(calls.begin(), calls.end(), [&](uint16_t p) { return p != background; }), 2000);
    size_t differ = 0;
    for (size_t i = 0; i < calls.size(); i++) differ += calls[i] != runs[i];
    EXPECT_EQ(differ, 0u);
  }
}

TEST_F(ParticleDisplayTest, OwnBackEndsDrawTheirSquaresEntryAsTheirSquareCalls) {
  vk_test_renderuninstall();
  expectownsquares("console", base());
  vk_test_renderinstall();
}

}  // namespace
