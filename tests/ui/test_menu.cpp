// Game menus: the records and their operations (defaults, entries, lists, submenus, the object
// protocol with the frees that used to leave dangling pointers), manage as a table of frames under
// a forced frame time (keys through the input module, the cursor through its position), display
// through the render recorder, bad input, and a seeded random-call loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "math/vk_math.h"
#include "sound/vk_localizer.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "vk_menumanagecases.h"

namespace {

class MenuTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
    vk_input_install();
    vk_cursor_install();
    vk_menu_install();
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_menu_uninstall();
    vk_cursor_uninstall();
    vk_input_uninstall();
    vk_font_uninstall();
    vk_sys_forcetimer(0);
    VkRenderTest::TearDown();
  }
  static vk_tmenu *menuof(int n, int type = vk_menu_entrytypeempty) {
    vk_tmenu *m = vk_menu_new();
    for (int i = 0; i < n; i++) vk_menu_setentrytype(m, vk_menu_insertentry(m), type);
    return m;
  }
  static std::vector<uint16_t> wide(const std::string &s) { return std::vector<uint16_t>(s.begin(), s.end() + 1); }
};

int g_released = 0;
void release(void *) { g_released++; }

TEST_F(MenuTest, NewMenuDefaultsAndSetters) {
  vk_tmenu *m = vk_menu_new();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->keys[0], vk_input_keyup);
  EXPECT_EQ(m->keys[2], vk_input_keystrafleft);
  EXPECT_EQ(m->keys[4], vk_input_keyaction);
  EXPECT_EQ(m->keys[5], vk_input_keymenu);
  EXPECT_EQ(m->cursorhalfwidth, 112.0f);
  EXPECT_EQ(m->cursorhalfheight, 5.0f);
  EXPECT_EQ(m->bgmaterial, -1);
  EXPECT_EQ(m->bgdepth, vk_driver_getznearlimit());
  EXPECT_EQ(m->nameposx, 128.0f);
  EXPECT_EQ(m->entrylinespacing, 8.0f);
  EXPECT_EQ(m->entrynbscrollline, 6);
  EXPECT_EQ(vk_menu_getactivatedentry(m), -1);
  vk_menu_setcursor(m, 1, 100, 20);
  EXPECT_EQ(m->cursorhalfwidth, 50.0f);
  EXPECT_EQ(m->cursorhalfheight, 10.0f);
  std::string longname(600, 's');
  vk_menu_setsound(m, longname.c_str(), "cancel");
  EXPECT_EQ(std::string(m->soundok), std::string(511, 's'));
  EXPECT_EQ(std::string(m->soundcancel), "cancel");
  EXPECT_EQ(vk_menu_getinputmode(), vk_menu_inputmodeup);
  vk_menu_setinputmode(5);
  EXPECT_EQ(vk_menu_getinputmode(), 5);
  vk_menu_setcurrentmenu(m);
  EXPECT_EQ(vk_menu_getcurrentmenu(), m);
  vk_menu_setcurrentmenu(nullptr);
  EXPECT_EQ(vk_menu_getcurrentmenu(), nullptr);
  // A new menu without fonts or entries: manage and display do nothing harmful.
  vk_menu_setcurrentmenu(m);
  vk_menu_manage();
  vk_eng3d_begin3d();
  vk_menu_display();
  vk_eng3d_end3d();
  EXPECT_EQ(vk_menu_getactivatedentry(m), -1);
}

TEST_F(MenuTest, EntriesListsAndSubmenus) {
  vk_tmenu *m = menuof(4), *sub = menuof(2), *other = menuof(1);
  EXPECT_EQ(vk_menu_insertentry(m), 4);
  m->currententry = 3;
  m->activatedentry = 2;
  m->firstentry = 2;
  vk_menu_insertentry(m);
  EXPECT_EQ(vk_menu_getcurrententry(m), 0);
  EXPECT_EQ(vk_menu_getactivatedentry(m), -1);
  EXPECT_EQ(m->firstentry, 2);  // left for manage to bring back
  auto name = wide("Start");
  vk_menu_setentryname(m, 1, name.data());
  EXPECT_EQ(vk_menu_getentryname(m, 1)[0], 'S');
  EXPECT_EQ(vk_menu_getentryname(m, 9), nullptr);
  vk_menu_disableentry(m, 1);
  EXPECT_EQ(vk_menu_isentryenabled(m, 1), 0);
  vk_menu_enableentry(m, 1);
  EXPECT_EQ(vk_menu_isentryenabled(m, 1), 1);
  // Lists.
  EXPECT_EQ(vk_menu_insertentrylist(m, 2, 7), 0);
  EXPECT_EQ(vk_menu_insertentrylist(m, 2, 8), 1);
  EXPECT_EQ(vk_menu_insertentrylist(m, 2, 9), 2);
  EXPECT_EQ(vk_menu_getentrylist(m, 2, 3), 0);  // index equal to the count
  vk_menu_setentrylist(m, 2, 1, 80);
  vk_menu_setentrylist(m, 2, 3, 90);  // outside: nothing
  vk_menu_deleteentrylist(m, 2, 0);
  vk_menu_deleteentrylist(m, 2, -1);
  EXPECT_EQ(vk_menu_getnbentrylist(m, 2), 2);
  EXPECT_EQ(vk_menu_getentrylist(m, 2, 0), 80);
  vk_menu_deleteallentrylist(m, 2);
  EXPECT_EQ(vk_menu_getnbentrylist(m, 2), 0);
  // Submenus: a null one empties the entry; a replaced one loses its parent.
  vk_menu_setentrytype(m, 3, vk_menu_entrytypeboolean);
  vk_menu_setentrysubmenu(m, 3, nullptr);
  EXPECT_EQ(vk_menu_getentrytype(m, 3), vk_menu_entrytypeempty);
  vk_menu_setentrysubmenu(m, 3, sub);
  EXPECT_EQ(vk_menu_getentrytype(m, 3), vk_menu_entrytypesubmenu);
  EXPECT_EQ(sub->parentmenu.get(), m);
  vk_menu_setentrysubmenu(other, 0, sub);
  EXPECT_EQ(sub->parentmenu.get(), other);
  EXPECT_EQ(vk_menu_getentrysubmenu(m, 3), sub);
  vk_menu_setentrysubmenu(m, 3, other);
  EXPECT_EQ(sub->parentmenu.get(), nullptr);
  EXPECT_EQ(other->parentmenu.get(), m);
  // Deleting an entry before the current one keeps the index.
  m->currententry = 2;
  vk_menu_deleteentry(m, 0);
  EXPECT_EQ(vk_menu_getcurrententry(m), 2);
  EXPECT_EQ(vk_menu_getentrysubmenu(m, 2), other);
}

TEST_F(MenuTest, FreeingLeavesNoDanglingPointer) {
  vk_tmenu *m = menuof(2), *sub = menuof(1), *subsub = menuof(1);
  vk_menu_setentrysubmenu(m, 1, sub);
  vk_menu_setentrysubmenu(sub, 0, subsub);
  vk_menu_setparentclass(sub, m, release);
  vk_menu_addref(sub);
  EXPECT_EQ(vk_menu_getref(sub), 1);
  vk_menu_setcurrentmenu(sub);
  vk_menu_free(sub);  // still held once
  EXPECT_EQ(vk_menu_getentrysubmenu(m, 1), sub);
  g_released = 0;
  vk_menu_free(sub);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(vk_menu_getcurrentmenu(), nullptr);
  EXPECT_EQ(vk_menu_getentrysubmenu(m, 1), nullptr);
  EXPECT_EQ(vk_menu_getentrytype(m, 1), vk_menu_entrytypeempty);
  EXPECT_EQ(subsub->parentmenu.get(), nullptr);
  vk_menu_setcurrentmenu(m);
  vk_menu_manage();  // nothing refers to the freed menu
  // Uninstall tells every owner, as free does.
  vk_menu_setparentclass(m, m, release);
  vk_menu_uninstall();
  EXPECT_EQ(g_released, 2);
  vk_menu_install();
}

TEST_F(MenuTest, BadInputBeforeInstallAndOutOfRange) {
  vk_menu_uninstall();
  EXPECT_EQ(vk_menu_new(), nullptr);
  EXPECT_EQ(vk_menu_getcurrentmenu(), nullptr);
  EXPECT_EQ(vk_menu_getinputmode(), 0);
  vk_menu_setinputmode(2);
  vk_menu_manage();
  vk_menu_display();
  vk_menu_uninstall();
  vk_menu_install();
  vk_menu_install();  // a second install releases the first state (the leak check would tell)
  vk_tmenu *m = menuof(2);
  const int bad[] = {-1, 2, 1 << 30, -(1 << 30)};
  for (int i : bad) {
    EXPECT_EQ(vk_menu_getentryvalue(m, i), 0);
    EXPECT_EQ(vk_menu_getentrytype(m, i), 0);
    EXPECT_EQ(vk_menu_isentryenabled(m, i), 0);
    EXPECT_EQ(vk_menu_getentrysubmenu(m, i), nullptr);
    EXPECT_EQ(vk_menu_insertentrylist(m, i, 5), 0);
    EXPECT_EQ(vk_menu_getnbentrylist(m, i), 0);
    EXPECT_EQ(vk_menu_getentrylist(m, 0, i), 0);
    vk_menu_setentryvalue(m, i, 3);
    vk_menu_setentrysubmenu(m, i, m);
    vk_menu_deleteentry(m, i);
    vk_menu_setentrylist(m, 0, i, 4);
    vk_menu_deleteentrylist(m, 0, i);
  }
  EXPECT_EQ(vk_menu_getnbentrylist(m, 0), 0);
  // Types outside 0 .. 4 and a current entry naming none.
  vk_menu_setentrytype(m, 0, 77);
  vk_menu_insertentrylist(m, 0, 1);
  vk_menu_setcurrentmenu(m);
  vk_menu_setinputmode(vk_menu_inputmodecontinuous);
  vk_input_setkeyvalue(vk_input_keyaction, 1);
  vk_menu_manage();
  EXPECT_EQ(vk_menu_getactivatedentry(m), -1);
  m->currententry = 9;
  vk_menu_manage();
  vk_eng3d_begin3d();
  vk_menu_display();
  vk_eng3d_end3d();
  vk_input_setkeyvalue(vk_input_keyaction, 0);
}

TEST_F(MenuTest, ManageFrameByFrame) {
  for (const vk_menucases::Sequence &s : vk_menucases::sequences()) {
    vk_menucases::run(s, [](int keys) {
      static const int logical[5] = {vk_input_keyup, vk_input_keydown, vk_input_keystrafleft, vk_input_keystrafright,
                                     vk_input_keyaction};
      for (int k = 0; k < 5; k++) vk_input_setkeyvalue(logical[k], (keys >> k) & 1);
    });
  }
}

// A polygon as drawn: the render type and four vertices (x, y in layout units, grey or colour).
struct Poly {
  int render;
  float alpha;  // vertex alpha 255 under the shader's alpha
  float v[4][5];  // x, y, red, green, blue
};

// Whether a recorded pass is that polygon: 256 layout units over the 320 x 240 window, colours in
// 16.16 fixed point, every vertex at depth z.
bool same(const vk_trecordedpass &p, const Poly &e, float z) {
  if (p.render != e.render || p.vertices.size() != 4) return false;
  for (int k = 0; k < 4; k++) {
    const std::vector<float> &v = p.vertices[k];
    const float want[7] = {e.v[k][0] * 320 / 256, e.v[k][1] * 240 / 256, z, e.alpha, e.v[k][2], e.v[k][3], e.v[k][4]};
    for (int c = 0; c < 7; c++) {
      float scale = c >= 3 ? 65536.0f : 1.0f;
      if (std::abs(v[c] - want[c] * scale) > 0.01f * scale + 1) return false;
    }
  }
  return true;
}

void expectdrawn(const std::vector<vk_trecordedpass> &passes, const std::vector<Poly> &want, float z) {
  EXPECT_EQ(passes.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    bool found = false;
    for (const vk_trecordedpass &p : passes) found = found || same(p, want[i], z);
    EXPECT_TRUE(found) << "polygon " << i << " not drawn";
    if (!found)
      for (const vk_trecordedpass &p : passes) {
        std::string t = "render " + std::to_string(p.render) + ":";
        for (const auto &v : p.vertices)
          for (int c = 0; c < 7; c++) t += " " + std::to_string(v[c]);
        ADD_FAILURE() << t;
      }
  }
}

TEST_F(MenuTest, DisplayHighlightAndBackgroundWorkedByHand) {
  vk_tmenu *m = menuof(3, vk_menu_entrytypespinner);
  vk_menu_setcurrentmenu(m);
  m->currententry = 1;
  vk_menu_setentryformat(m, 10, 20, 0, 512, 10, 6);
  vk_menu_setcursor(m, -1, 200, 8);
  const float z = vk_driver_getznearlimit();
  vk_menu_setbackground(m, -1, vk_render_gourtrans, 200, 100, 50, 20, z);
  vk_menu_getmodule()->pulse = 1000;  // + 16 ms = 1016: half 508, L = 511 - 508 = 3
  vk_eng3d_begin3d();
  clearlog();
  vk_menu_display();
  vk_eng3d_end3d();
  EXPECT_EQ(vk_menu_getmodule()->pulse, 1016);
  // Entry 1's line at y 30: top 29, middle 33, bottom 37; x 128 -/+ 100.
  const int a = vk_render_gouradd, t = vk_render_flattrans, g = vk_render_gourtrans;
  const float L = 3, H = 1.5f;
  const std::vector<Poly> want = {
      {a, 255, {{28, 29, 0, 0, 0}, {128, 29, H, H, H}, {128, 33, L, L, L}, {28, 33, 0, 0, 0}}},
      {a, 255, {{228, 29, 0, 0, 0}, {128, 29, H, H, H}, {128, 33, L, L, L}, {228, 33, 0, 0, 0}}},
      {a, 255, {{28, 33, 0, 0, 0}, {128, 33, L, L, L}, {128, 37, H, H, H}, {28, 37, 0, 0, 0}}},
      {a, 255, {{228, 33, 0, 0, 0}, {128, 33, L, L, L}, {128, 37, H, H, H}, {228, 37, 0, 0, 0}}},
      {t, 200, {{0, 31, 255, 255, 255}, {256, 31, 255, 255, 255}, {256, 32, 255, 255, 255}, {0, 32, 255, 255, 255}}},
      {t, 200, {{0, 224, 255, 255, 255}, {256, 224, 255, 255, 255}, {256, 225, 255, 255, 255}, {0, 225, 255, 255, 255}}},
      {g, 200, {{0, 0, 50, 25, 10}, {256, 0, 50, 25, 10}, {256, 128, 100, 50, 20}, {0, 128, 100, 50, 20}}},
      {g, 200, {{0, 128, 100, 50, 20}, {256, 128, 100, 50, 20}, {256, 256, 50, 25, 10}, {0, 256, 50, 25, 10}}},
  };
  expectdrawn(passes(), want, z);

  // Twelve animated bands of two polygons each join them; a material background is one sprite.
  vk_menu_setanim(m, 128, vk_render_gouradd, 255, 0, 255, 0, z);
  vk_menu_setbackground(m, 0, vk_render_flattrans, 255, 255, 255, 255, z);
  vk_eng3d_begin3d();
  clearlog();
  vk_menu_display();
  vk_eng3d_end3d();
  std::vector<vk_trecordedpass> p = passes();
  EXPECT_EQ(p.size(), 4u + 24u + 1u);
  EXPECT_EQ(vk_menu_getmodule()->animtime, 16);
  // Band 0 at a = 16: y = 128 + 32 sin(8) cos(32), from y - 4 black to y in green.
  float y = 128 + 32 * vk_math_getfsin(8) * vk_math_getfcos(32);
  Poly band = {a, 255, {{0, y - 4, 0, 0, 0}, {256, y - 4, 0, 0, 0}, {256, y, 0, 255, 0}, {0, y, 0, 255, 0}}};
  bool found = false;
  for (const vk_trecordedpass &q : p) found = found || same(q, band, z);
  EXPECT_TRUE(found);
  // Another combination draws no background at all.
  vk_menu_setanim(m, 0, 0, 0, 0, 0, 0, z);
  vk_menu_setbackground(m, -1, vk_render_flattrans, 255, 255, 255, 255, z);
  vk_eng3d_begin3d();
  clearlog();
  vk_menu_display();
  vk_eng3d_end3d();
  EXPECT_EQ(passes().size(), 4u);
}

TEST_F(MenuTest, NamesAndValuesInTheirGreys) {
  // Solid 8 by 8 glyphs tinted by the text colour: every character is a square of its grey.
  vk_tbitmap *sheet = vk_bitmap_create("sheet", 8 * 16, 8 * 6, 32);
  vk_bitmap_drawbox(sheet, 0, 0, 8 * 16, 8 * 6, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_tfont *font = vk_font_new("solid", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  vk_font_setrender(font, 11);
  vk_tmenu *m = menuof(4, vk_menu_entrytypespinner);
  vk_menu_setfont(m, nullptr, font, nullptr, 0);
  vk_menu_setentryformat(m, 10, 20, 0, 512, 20, 6);
  vk_menu_setentrylistformat(m, 200, 0);
  const uint16_t name[] = {'N', 0};
  for (int i = 0; i < 4; i++) {
    vk_menu_setentryname(m, i, name);
    if (i < 3) vk_menu_insertentrylist(m, i, 0);  // entry 3 shows no value: its list is empty
    vk_menu_setentryvalue(m, i, 7);
  }
  vk_menu_disableentry(m, 1);
  vk_menu_disableentry(m, 2);
  m->currententry = 1;
  vk_menu_setcurrentmenu(m);
  vk_screen_clear();
  vk_eng3d_begin3d();
  vk_menu_display();
  vk_eng3d_end3d();
  // The tinted blit scales the white glyph by the grey over 256.
  auto grey = [](int g) {
    g = 255 * g >> 8;
    return static_cast<uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
  };
  // (entry, name grey, value grey): enabled 192 / current 255, disabled 64 / current 96.
  const int want[4][2] = {{128, 192}, {255, 96}, {128, 64}, {128, 0}};
  for (int i = 0; i < 4; i++) {
    int y = 20 + 20 * i + 3;
    EXPECT_EQ(at(13, y), grey(want[i][0])) << "name of entry " << i;
    EXPECT_EQ(at(203, y), want[i][1] ? grey(want[i][1]) : 0) << "value of entry " << i;
  }
  vk_font_free(font);
}

}  // namespace
