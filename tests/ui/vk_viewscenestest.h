// Scenes of the toolkit's views drawn alike in every display kind, for the tests that compare a
// kind's frame with the software renderer's: the graph view of the fixture document in 2D (full
// and tiny nodes) and in 3D (event outlines on the sphere round the camera), a 2D interface with
// a label, pictures, buttons and a bitmap cursor, and a 3D interface (sprites, light bands and the
// gradient background) drawn through the 3D engine. Every frame is read back as RGB565: the draw
// buffer in the console, else what the device shows after the frame is presented.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_font.h"
#include "common/vk_testenv.h"
#include "common/vk_testkinds.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "game/vk_path.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_graphviewtest.h"
#include "ui/vk_interface.h"
#include "ui/vk_interfacetest.h"
#include "ui/vk_winbox.h"

namespace viewscenes {

enum scene { graph2d, graphtiny, graph3d, interface2d, interface3d, count };

inline const char *name(int s) {
  static const char *const names[count] = {"graph view", "graph view with tiny nodes", "graph view in 3D",
                                           "2D interface and its cursor", "3D interface"};
  return s >= 0 && s < count ? names[s] : "?";
}

// Whether the scene is drawn by the 3D engine (through the kind's render hooks outside the
// console) rather than into the draw buffer.
inline bool drawnin3d(int s) { return s == interface3d; }

// A graph document with a base draws its 3D view: here a block of the heap, freed with it.
inline const vk_tgrapheditorbaseops *blockbase() {
  static const vk_tgrapheditorbaseops ops = [] {
    vk_tgrapheditorbaseops o{};
    o.free = [](vk_tbase *base) {
      vk_mem_dealloc(base, VK_HERE);
      return 0;
    };
    return o;
  }();
  return &ops;
}

// The 3D interface's stand-in level: any non-null base whose every material name is index 0.
inline vk_tbase *standinbase() { return reinterpret_cast<vk_tbase *>(static_cast<uintptr_t>(0x1000)); }
inline const vk_tinterfacegamehooks *standingame() {
  static const vk_tinterfacegamehooks hooks = {[](vk_tbase *, const char *) { return 0; }, nullptr, nullptr, nullptr};
  return &hooks;
}

inline void graph(bool tiny) {
  vk_tgrapheditor *g = vk_graphviewtest_document();
  vk_grapheditor_settinynode(g, tiny);
  vk_screen_clear();
  vk_grapheditor_draw(g);
  vk_grapheditor_free(g);
}

// Three event outlines seen from a turned camera: one round the middle, one crossing the edge,
// one on the far side of a whole turn of the angles.
inline void graphin3d() {
  vk_grapheditor_setbaseops(blockbase());
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_grapheditor_setbase(g, static_cast<vk_tbase *>(vk_mem_clearalloc(16, VK_HERE)));
  const int events[3][7] = {{-300, -300, 300, 300, 0, 255, 255},
                            {-100, 200, 250, 700, 255, 200, 0},
                            {100, -150, 450, 250, 250, 60, 200}};
  for (int i = 0; i < 3; i++) {
    vk_grapheditor_insertevent(g);
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    vk_grapheditor_eventsetpos(e, events[i][0], events[i][1]);
    vk_grapheditor_eventsetsize(e, events[i][2], events[i][3]);
    vk_grapheditor_eventsetcolor(e, 255, events[i][4], events[i][5], events[i][6]);
  }
  vk_grapheditor_getview()->cameraangx = 120;
  vk_grapheditor_getview()->cameraangy = 200;
  vk_screen_clear();
  vk_grapheditor_draw(g);
  vk_grapheditor_free(g);
  vk_grapheditor_getview()->cameraangx = 0;
  vk_grapheditor_getview()->cameraangy = 0;
  vk_grapheditor_setbaseops(nullptr);
}

// A zoomed striped picture, three buttons (the middle one selected), a label in a font of solid
// glyphs, a background box and a framed arrow as the bitmap cursor.
inline void interfacein2d() {
  vk_tbitmap *sheet = vk_bitmap_create("sheet", 8 * 16, 8 * 6, 32);
  vk_bitmap_drawbox(sheet, 0, 0, 8 * 16, 8 * 6, 255, 250, 240, 120, 0, 255, 255, 255, 255);
  vk_tfont *font = vk_font_new("viewsolid", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  vk_font_setrender(font, 11);
  vk_tgrapheditor *g = vk_interfacetest_document("320 240");
  vk_tbitmap *picture = vk_bitmap_create("picture", 8, 8, 32);
  for (int i = 0; i < 8; i++) vk_bitmap_drawbox(picture, i, 0, 1, 8, 255, 30 * i, 255 - 30 * i, 90, 0, 255, 255, 255, 255);
  vk_grapheditor_insertbitmap(g, picture);
  vk_tfield *keys = vk_interfacetest_widget(g, "picture", 10, 10, 120, 90);
  vk_field_insertkey(keys, "bitmap", "picture", "");
  vk_field_insertkey(keys, "render", "m", "");
  for (int i = 0; i < 3; i++) {
    keys = vk_interfacetest_widget(g, "button", 150 + 50 * i, 20, 40, 30);
    vk_field_insertkey(keys, "render", "m", "");
    vk_field_insertkey(keys, "bitmap", "none", "");
    vk_grapheditor_eventsetcolor(vk_grapheditor_getindexedevent(g, 1 + i), 255, 200, 80 * i, 40);
  }
  keys = vk_interfacetest_widget(g, "label", 20, 150, 200, 40);
  vk_field_insertkey(keys, "text", "SCORE 120", "");
  vk_field_insertkey(keys, "font", "viewsolid", "");
  vk_field_insertkey(keys, "textalign", "center", "");
  vk_tinterface *itf = vk_interfacetest_make(g, vk_interface_inputmodedown);
  vk_interface_setbackground(itf, -1, 0, 255, 20, 40, 60, 1);
  vk_interface_setselectedwidget(itf, 2);
  vk_cursor_install();
  vk_tbitmap *arrow = vk_bitmap_create("arrow", 12, 12, 32);
  vk_bitmap_drawbox(arrow, 0, 0, 12, 12, 255, 250, 250, 250, 0, 255, 255, 255, 255);
  vk_bitmap_drawbox(arrow, 3, 3, 6, 6, 255, 200, 0, 0, 0, 255, 255, 255, 255);
  vk_cursor_insert(arrow, "", 12, 12, 0, 0, 0);
  vk_bitmap_free(arrow);
  vk_cursor_setpos(0, 200, 150);
  vk_screen_clear();
  vk_interface_display(itf);
  vk_cursor_display();
  vk_cursor_uninstall();
  vk_interfacetest_release(itf);
  vk_font_free(font);
}

// Sprites in flat and blended colours, the light bands added over them and the gradient
// background behind, at the near depth; the bands' phase from a forced 40 ms frame.
inline void interfacein3d() {
  vk_interface_setgamehooks(standingame());
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_tfield *f = vk_field_new();
  vk_field_insertkey(f, "interfacesize", "256 256", "");
  vk_grapheditor_setfield(g, f);
  const struct {
    int x, y, sx, sy;
    const char *render;
    int r, gr, b;
  } sprites[] = {{20, 30, 60, 40, "f", 220, 60, 40}, {140, 40, 80, 60, "ft", 40, 220, 90},
                 {60, 150, 120, 50, "f", 60, 90, 230}, {170, 170, 50, 50, "ft", 250, 250, 250}};
  for (const auto &s : sprites) {
    vk_tfield *k = vk_interfacetest_widget(g, "picture", s.x, s.y, s.sx, s.sy);
    vk_field_insertkey(k, "bitmap", "stone", "");
    vk_field_insertkey(k, "render", s.render, "");
    vk_grapheditor_eventsetcolor(vk_grapheditor_getindexedevent(g, vk_grapheditor_getnbevent(g) - 1), 200, s.r, s.gr,
                                 s.b);
  }
  vk_tinterface *itf = vk_interface_new();
  vk_interface_setgrapheditor(itf, g);
  vk_interface_preinstall(itf, standinbase());
  vk_interface_install(itf, standinbase());
  const float z = vk_driver_getznearlimit();
  vk_interface_setanim(itf, 100, vk_render_gouradd, 200, 0, 160, 40, z);
  vk_interface_setbackground(itf, -1, vk_render_gourtrans, 150, 100, 50, 20, z);
  vk_sys_forcetimer(40);
  vk_eng3d_setbackgroundcolor(20, 30, 60);
  vk_eng3d_clearscreen();
  vk_eng3d_begin3d();
  vk_interface_display(itf);
  vk_eng3d_end3d();
  vk_sys_forcetimer(0);
  vk_interface_uninstall(itf, standinbase());
  vk_interface_postuninstall(itf, standinbase());
  vk_interface_free(itf);
  vk_interface_setgamehooks(nullptr);
}

// Draws the scene on the screen of the kind set (320 x 240) and reads it back. The 3D engine is
// installed around it: for the kind (its render hooks outside the console) under the 3D scene, the
// software renderer under the others, whose draw buffer is presented before the read.
inline std::vector<uint16_t> frame(const std::string &kind, int s) {
  vk_eng3d_install(drawnin3d(s) ? vk_test_kindflag(kind) : 0, 1000);
  vk_eng3d_setclipping(0, 319, 0, 239, 32767);
  switch (s) {
    case graph2d: graph(false); break;
    case graphtiny: graph(true); break;
    case graph3d: graphin3d(); break;
    case interface2d: interfacein2d(); break;
    default: interfacein3d(); break;
  }
  if (!drawnin3d(s) && kind != "console") vk_screen_flush();
  std::vector<uint16_t> shot = vk_test_kindframe(kind, 320, 240);
  vk_eng3d_uninstall();
  return shot;
}

}  // namespace viewscenes

// The views' modules started on a fresh driver with a console screen of 320 x 240; the console
// again, and every module stopped, at the end.
class VkViewScenesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = vk_test_start("", 16 << 20);
    ASSERT_TRUE(vk_test_setkind("console", 320, 240));
    vk_bitmap_install();
    vk_font_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_grapheditor_install();
    vk_path_installgraph();
    started = true;
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_test_setkind("console", 320, 240);
    if (started) {
      vk_grapheditor_releaseview();
      vk_grapheditor_setpathops(nullptr);
      vk_field_setgraphops(nullptr);
      vk_winbox_uninstall();
      vk_font_uninstall();
    }
    // The hardware kinds' captures keep their scratch buffers for the next frame.
    vk_scratchbuffer_purge();
    vk_test_stopandcheck(table);
  }

  // Every scene's frame in the kind, in scene order; none when the kind cannot be set.
  static std::vector<std::vector<uint16_t>> frames(const std::string &kind) {
    std::vector<std::vector<uint16_t>> out;
    if (!vk_test_setkind(kind, 320, 240)) return out;
    for (int s = 0; s < viewscenes::count; s++) out.push_back(viewscenes::frame(kind, s));
    return out;
  }

  vk_texternplugin *table = nullptr;
  bool started = false;
};
