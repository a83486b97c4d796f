// In-game interfaces: widgets built and filled from a graph document (the field keys as a table),
// the kinds and their scales, the path keys converted once, the releases of repeated builds,
// manage frame by frame (input modes, navigation, pointer, ties, hidden and disabled widgets,
// pulse), the 2D display read back from the draw buffer, the 3D display in the render log, and
// bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_font.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "game/vk_path.h"
#include "math/vk_math.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"

namespace {

using keys = std::vector<std::pair<std::string, std::string>>;

struct Event {
  std::string name;
  int x, y, sx, sy;
  bool hasfield;
  keys k;
  int r = 200, g = 100, b = 40;
};

// A stand-in game: any non-null base, its world's materials "stone" 4 and "glass" 7.
vk_tbase *const kBase = reinterpret_cast<vk_tbase *>(static_cast<uintptr_t>(0x1000));
int material(vk_tbase *base, const char *name) {
  EXPECT_EQ(base, kBase);
  if (vk_str_cmpcase(name, "stone") == 0) return 4;
  return vk_str_cmpcase(name, "glass") == 0 ? 7 : -1;
}
const vk_tinterfacegamehooks kGame = {material, vk_path_getnbkey, vk_path_getkey, vk_path_setkey};

vk_tfield *fieldof(const keys &k) {
  vk_tfield *f = vk_field_new();
  for (const auto &[key, value] : k) vk_field_insertkey(f, key.c_str(), value.c_str(), "");
  return f;
}

vk_tgrapheditor *document(const keys &docfield, const std::vector<Event> &events) {
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_grapheditor_setfield(g, fieldof(docfield));
  for (size_t i = 0; i < events.size(); i++) {
    const Event &e = events[i];
    vk_grapheditor_insertevent(g);
    vk_tgrapheditorevent *n = vk_grapheditor_getindexedevent(g, static_cast<int>(i));
    vk_grapheditor_eventsetname(n, e.name.c_str());
    vk_grapheditor_eventsetpos(n, e.x, e.y);
    vk_grapheditor_eventsetsize(n, e.sx, e.sy);
    vk_grapheditor_eventsetcolor(n, 255, e.r, e.g, e.b);
    if (e.hasfield) vk_grapheditor_eventsetfield(n, fieldof(e.k));
  }
  return g;
}

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

class InterfaceTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
    vk_input_install();
    vk_mouse_install();
    vk_mouse_resetclipping();
    vk_grapheditor_install();
    vk_path_installgraph();
    vk_interface_setgamehooks(&kGame);
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_interface_setgamehooks(nullptr);
    vk_grapheditor_setpathops(nullptr);
    vk_field_setgraphops(nullptr);
    vk_cursor_uninstall();
    for (int k = 0; k < 5; k++) vk_input_setkeyvalue(keyof(k), 0);
    vk_mouse_uninstall();
    vk_input_uninstall();
    vk_font_uninstall();
    vk_sys_forcetimer(0);
    VkRenderTest::TearDown();
  }
  static int keyof(int k) {
    static const int keys[5] = {vk_input_keyup, vk_input_keydown, vk_input_keystrafleft, vk_input_keystrafright,
                                vk_input_keyaction};
    return keys[k];
  }
  // A built and filled interface over the document.
  static vk_tinterface *built(vk_tgrapheditor *g, vk_tbase *base = nullptr) {
    vk_tinterface *itf = vk_interface_new();
    vk_interface_setgrapheditor(itf, g);
    vk_interface_preinstall(itf, base);
    vk_interface_install(itf, base);
    return itf;
  }
  static void release(vk_tinterface *itf, vk_tbase *base = nullptr) {
    vk_interface_uninstall(itf, base);
    vk_interface_postuninstall(itf, base);
    vk_interface_free(itf);
  }
  static std::string text(vk_tinterface *itf, int index) {
    vk_tstring t = "untouched";
    vk_interface_widgetgettext(itf, index, t);
    return t;
  }
};

TEST_F(InterfaceTest, WidgetsFromTheDocumentsFieldKeys) {
  // 320 x 240 over 160 x 120 document units: scale 2 on both axes.
  vk_tbitmap *b0 = vk_bitmap_create("first", 4, 4, 16), *b1 = vk_bitmap_create("b1", 4, 4, 16);
  vk_tfont *font = vk_font_new("tiny", vk_bitmap_create("sheet", 64, 48, 32), nullptr, "", 32, 96, 4, 8, 0, 0, 16, 0);
  vk_tgrapheditor *g = document({{"interfacetype", "2D"}, {"interfacesize", "160 120"}},
                                {
                                    {"nofield", 10, 20, 30, 40, false, {}},
                                    {"label", 0, 0, 50, 10, true,
                                     {{"type", "label"}, {"text", "Caf\xe9 \xff"}, {"textalign", "CENTER"},
                                      {"font", "tiny"}, {"enabled", "1"}, {"hidden", "0"}}},
                                    {"button", 5, 5, 10, 10, true,
                                     {{"type", "Button"}, {"enabled", "1"}, {"hidden", "x 1"}, {"bitmap", "B1"},
                                      {"render", "gmh"}}},
                                    {"noenabled", 5, 5, 10, 10, true, {{"type", "invisiblebutton"}}},
                                    {"others", 5, 5, 10, 10, true,
                                     {{"type", "slider"}, {"enabled", "0"}, {"bitmap", "missing"}, {"render", "zz"},
                                      {"textalign", "middle"}}},
                                    {"locale", 5, 5, 10, 10, true,
                                     {{"type", "label"}, {"text", ""}, {"localeid", "nosuchid"}, {"textalign", "up"}}},
                                });
  vk_grapheditor_insertbitmap(g, b0);
  vk_grapheditor_insertbitmap(g, b1);
  vk_tinterface *itf = vk_interface_new();
  EXPECT_EQ(vk_interface_getselectedwidget(itf), 0);
  EXPECT_EQ(vk_interface_getinputmode(itf), vk_interface_inputmodeup);
  EXPECT_EQ(itf->bgmaterial, -1);
  EXPECT_EQ(itf->bgrender, -1);
  EXPECT_EQ(itf->bgdepth, vk_driver_getznearlimit());
  vk_interface_setgrapheditor(itf, g);
  vk_interface_preinstall(itf, nullptr);
  EXPECT_EQ(vk_interface_install(itf, nullptr), 6);
  EXPECT_EQ(vk_interface_getselectedwidget(itf), -1);
  EXPECT_EQ(vk_interface_getactivatedwidget(itf), -1);
  EXPECT_TRUE(itf->flags & vk_interface_flag2d);

  const struct {
    int type, enabled, hidden, material, render, align;
    float x, y, sx, sy;
  } want[] = {
      {vk_interfacewidgettype_picture, 1, 0, 0, 0, 0, 20, 40, 60, 80},  // no field: the build's values
      {vk_interfacewidgettype_label, 1, 0, 0, -1, 1, 0, 0, 100, 20},
      {vk_interfacewidgettype_button, 1, 1, 1, 11, 0, 10, 10, 20, 20},
      {vk_interfacewidgettype_invisiblebutton, 0, 0, 0, -1, 0, 10, 10, 20, 20},  // no "enabled": disabled
      {vk_interfacewidgettype_picture, 0, 0, -1, -1, 0, 10, 10, 20, 20},
      {vk_interfacewidgettype_label, 0, 0, 0, -1, 0, 10, 10, 20, 20},
  };
  ASSERT_EQ(vk_interface_getnbwidget(itf), 6);
  for (int i = 0; i < 6; i++) {
    const auto &w = want[i];
    vk_tinterfacewidget *c = vk_interface_getwidget(itf, i);
    EXPECT_EQ(vk_interface_widgetgettype(itf, i), w.type) << i;
    EXPECT_EQ(vk_interface_widgetisenabled(itf, i), w.enabled) << i;
    EXPECT_EQ(vk_interface_widgetishidden(itf, i), w.hidden) << i;
    EXPECT_EQ(vk_interface_widgetgetmaterial(itf, i), w.material) << i;
    EXPECT_EQ(c->render, w.render) << i;
    EXPECT_EQ(c->textalign, w.align) << i;
    float x, y, sx, sy;
    vk_interface_widgetgetattribute(itf, i, &x, &y, &sx, &sy);
    EXPECT_EQ(std::vector<float>({x, y, sx, sy}), std::vector<float>({w.x, w.y, w.sx, w.sy})) << i;
    EXPECT_EQ(c->posz, vk_driver_getznearlimit());
    EXPECT_EQ(vk_interface_widgetgetname(itf, i), std::string(vk_grapheditor_getindexedevent(g, i)->name));
    EXPECT_EQ(vk_interface_widgetgetunicodetext(itf, i) != nullptr, w.type == vk_interfacewidgettype_label) << i;
  }
  EXPECT_EQ(vk_interface_getwidget(itf, 1)->font.get(), font);
  EXPECT_EQ(vk_interface_getwidget(itf, 5)->font.get(), nullptr);
  // Label texts widen and narrow byte for byte (ISO-8859-1 both ways).
  const uint16_t *t = vk_interface_widgetgetunicodetext(itf, 1);
  const std::vector<uint16_t> wide = {'C', 'a', 'f', 0xe9, ' ', 0xff, 0};
  EXPECT_EQ(std::vector<uint16_t>(t, t + 7), wide);
  EXPECT_EQ(text(itf, 1), "Caf\xe9 \xff");
  EXPECT_EQ(text(itf, 5), "");           // empty text, no localized text
  EXPECT_EQ(text(itf, 0), "untouched");  // a picture has no text
  vk_interface_widgetsettext(itf, 2, "nothing");
  EXPECT_EQ(vk_interface_widgetgetunicodetext(itf, 2), nullptr);
  const uint16_t high[] = {0x141, 'b', 0x100, 'c', 0};
  vk_interface_widgetsetunicodetext(itf, 1, high);
  EXPECT_EQ(text(itf, 1), "Ab") << "low bytes, up to one whose low byte is 0";

  vk_interface_widgetsetcolor(itf, 0, 255, 300, -1, 7);
  int a, r, gr, bl;
  vk_interface_widgetgetcolor(itf, 0, &a, &r, &gr, &bl);
  EXPECT_EQ(std::vector<int>({a, r, gr, bl}), std::vector<int>({255, 44, 255, 7}));
  EXPECT_EQ(vk_interface_getnamedwidget(itf, "BUTTON"), 2);
  EXPECT_EQ(vk_interface_getnamedwidget(itf, "absent"), -1);
  vk_interface_widgetsetvalue(itf, 3, 99);
  EXPECT_EQ(vk_interface_widgetgetvalue(itf, 3), 99);
  release(itf);
  vk_font_free(font);
}

TEST_F(InterfaceTest, KindsScalesAndPathKeysConvertedOnce) {
  // A 3D interface: 256 units over 128 x 64 document units, positions at the centre, materials of
  // the base's world, render short names of the engine.
  vk_tgrapheditor *g = document({{"interfacesize", "128,64"}},
                                {{"a", 10, 20, 30, 40, true,
                                  {{"type", "button"}, {"enabled", "1"}, {"bitmap", "glass"}, {"render", "zz"}}},
                                 {"b", 0, 0, 8, 8, true, {{"bitmap", "nothing"}}}});
  vk_tpath *path = vk_path_new();
  vk_path_insertkey(path, 0);
  vk_path_setkey(path, 0, 10, 5, 3, 1, 2, 3);
  vk_grapheditor_insertpath(g, path);
  vk_tinterface *itf = vk_interface_new();
  vk_interface_setgrapheditor(itf, g);
  vk_interface_preinstall(itf, nullptr);  // a 3D interface without a base: nothing
  EXPECT_EQ(vk_interface_getnbwidget(itf), 0);
  EXPECT_EQ(vk_interface_install(itf, nullptr), 0);
  EXPECT_EQ(vk_interface_getselectedwidget(itf), 0);
  for (int round = 0; round < 3; round++) {
    vk_interface_preinstall(itf, kBase);
    EXPECT_EQ(vk_interface_install(itf, kBase), 2);
    float x, y, z;
    vk_path_getkey(path, 0, &x, &y, &z, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({20, 5, 12})) << "round " << round;
  }
  EXPECT_FALSE(itf->flags & vk_interface_flag2d);
  float x, y, sx, sy;
  vk_interface_widgetgetattribute(itf, 0, &x, &y, &sx, &sy);
  EXPECT_EQ(std::vector<float>({x, y, sx, sy}), std::vector<float>({20 + 30, 80 + 80, 60, 160}));
  EXPECT_EQ(vk_interface_widgetgetmaterial(itf, 0), 7);
  EXPECT_EQ(vk_interface_getwidget(itf, 0)->render, -1);
  EXPECT_EQ(vk_interface_widgetgetmaterial(itf, 1), -1);
  EXPECT_EQ(vk_interface_widgetisenabled(itf, 1), 0);
  // Uninstall and postuninstall of a 3D interface need the base too.
  vk_interface_postuninstall(itf, nullptr);
  EXPECT_EQ(vk_interface_getnbwidget(itf), 2);
  release(itf, kBase);
  EXPECT_EQ(vk_interface_getnbwidget(nullptr), 0);
}

TEST_F(InterfaceTest, BadInterfaceSizesScaleOne) {
  const struct {
    const char *size;  // nullptr: no key
    float sx, sy;
    bool xline, yline;
  } cases[] = {
      {nullptr, 1, 1, true, true}, {"80", 4, 1, false, true},     {"0 60", 1, 4, true, false},
      {"-3 -3", 1, 1, true, true}, {"nan 1e-45", 1, 1, true, true}, {"1e38 40", 320 / 1e38f, 6, false, false},
  };
  for (const auto &c : cases) {
    keys k = {{"interfacetype", "2d"}};
    if (c.size) k.push_back({"interfacesize", c.size});
    vk_tinterface *itf = nullptr;
    std::string out = vk_test_capture([&] { itf = built(document(k, {{"w", 10, 10, 10, 10, false, {}}})); });
    float x, y, sx, sy;
    vk_interface_widgetgetattribute(itf, 0, &x, &y, &sx, &sy);
    EXPECT_EQ(x, 10 * c.sx) << (c.size ? c.size : "none");
    EXPECT_EQ(y, 10 * c.sy) << (c.size ? c.size : "none");
    EXPECT_EQ(out.find("scale 1 on x") != std::string::npos, c.xline) << out;
    EXPECT_EQ(out.find("scale 1 on y") != std::string::npos, c.yline) << out;
    // Display and manage stay safe with whatever came out.
    vk_interface_display(itf);
    vk_interface_manage(itf);
    release(itf);
  }
}

TEST_F(InterfaceTest, RepeatedBuildsAndReplacedDocumentsRelease) {
  // The fixture fails on a leaked block: each step below would leak without the releases.
  keys label = {{"type", "label"}, {"text", "x"}, {"enabled", "1"}};
  vk_tgrapheditor *g = document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                {{"l", 0, 0, 10, 10, true, label}, {"m", 0, 0, 10, 10, true, label}});
  vk_tinterface *itf = built(g);
  vk_interface_preinstall(itf, nullptr);
  vk_interface_install(itf, nullptr);
  vk_interface_install(itf, nullptr);
  EXPECT_EQ(text(itf, 1), "x");
  vk_interface_setgrapheditor(itf, g);  // the same document: kept
  EXPECT_EQ(vk_interface_getgrapheditor(itf), g);
  vk_interface_setgrapheditor(itf, vk_grapheditor_new());  // the previous one is released
  vk_interface_addref(itf);
  EXPECT_EQ(vk_interface_getref(itf), 1);
  vk_interface_free(itf);
  EXPECT_EQ(vk_interface_getref(itf), 0);
  // Free without the release stages takes the widgets and texts with it.
  static int released = 0;  // an owner value must lie in the low 4 GiB
  released = 0;
  vk_interface_setparentclass(itf, &released, [](void *p) { ++*static_cast<int *>(p); });
  EXPECT_EQ(vk_interface_getparentclass(itf), &released);
  vk_interface_free(itf);
  EXPECT_EQ(released, 1);
}

// One frame of manage: keys down (bits up, down, left, right, activate), the cursor's position
// (x < 0: the cursor disabled), a selection set by the script before it (-2: none), the result.
struct Frame {
  int keys;
  float cx, cy;
  int setselected;
  int selected, activated;
};
enum { U = 1, D = 2, L = 4, R = 8, A = 16 };

TEST_F(InterfaceTest, ManageFrameByFrame) {
  // Buttons on a 320 x 240 screen (top-left corners, 20 x 20): 0 centre (100, 100); 1 left of it
  // (60, 100); 2 up-left (60, 60); 3 up (100, 60); 4 down (100, 140) hidden; 5 right (140, 100)
  // disabled; 6 right at a tie with 7 (140, 104) and (140, 96); 8 a picture over 0.
  keys on = {{"type", "button"}, {"enabled", "1"}};
  keys hidden = {{"type", "button"}, {"enabled", "1"}, {"hidden", "1"}};
  keys off = {{"type", "button"}, {"enabled", "0"}};
  keys picture = {{"type", "picture"}, {"enabled", "1"}};
  vk_tgrapheditor *g = document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                {{"c", 100, 100, 20, 20, true, on},
                                 {"l", 60, 100, 20, 20, true, on},
                                 {"ul", 60, 60, 20, 20, true, on},
                                 {"u", 100, 60, 20, 20, true, on},
                                 {"d", 100, 140, 20, 20, true, hidden},
                                 {"off", 180, 100, 20, 20, true, off},
                                 {"r1", 220, 104, 20, 20, true, on},
                                 {"r2", 220, 96, 20, 20, true, on},
                                 {"pic", 300, 220, 10, 10, true, picture}});
  vk_cursor_install();
  vk_tbitmap *arrow = vk_bitmap_create("arrow", 4, 4, 16);
  vk_cursor_insert(arrow, "", 4, 4, 0, 0, 0);
  vk_bitmap_free(arrow);  // the cursor holds its own reference
  const struct {
    const char *what;
    int mode;
    std::vector<Frame> frames;
  } runs[] = {
      {"up mode: activated when released",
       vk_interface_inputmodeup,
       {{0, 110, 110, -2, 0, -1}, {A, 110, 110, -2, 0, -1}, {A, 110, 110, -2, 0, -1}, {0, 110, 110, -2, 0, 0},
        {0, 110, 110, -2, 0, -1}}},
      {"down mode: activated when pressed",
       vk_interface_inputmodedown,
       {{A, 110, 110, -2, 0, 0}, {A, 110, 110, -2, 0, -1}, {0, 110, 110, -2, 0, -1}, {A, 110, 110, -2, 0, 0}}},
      {"continuous: from press through release",
       vk_interface_inputmodecontinuous,
       {{A, 100, 100, -2, 0, 0}, {A, 120, 120, -2, 0, 0}, {0, 120, 120, -2, 0, 0}, {0, 120, 120, -2, 0, -1}}},
      {"edges count; off every widget the start widget stays; a picture is selected",
       vk_interface_inputmodedown,
       {{0, 120, 120, -2, 0, -1}, {0, 121, 120, -2, 0, -1}, {0, 305, 225, -2, 8, -1}}},
      {"the pointer's widget wins over navigation",
       vk_interface_inputmodedown,
       {{0, 110, 110, -2, 0, -1}, {L, 110, 110, -2, 0, -1}}},
      {"navigation: up to a smaller y, down to a greater, left, right past a disabled one, ties low",
       vk_interface_inputmodedown,
       {{0, -1, 0, 0, 0, -1},
        {U, -1, 0, -2, 3, -1},  // (100, 60), not (60, 60) nor (220, 96)
        {0, -1, 0, -2, 3, -1},  // the up key's release frame acts not in down mode
        {D, -1, 0, -2, 0, -1},  // back down to (100, 100), not (60, 100)
        {0, -1, 0, 0, 0, -1},
        {D, -1, 0, 0, 4, -1},   // from (100, 100): the hidden button below is selectable
        {L, -1, 0, 0, 1, -1},   // (60, 100) before (60, 60)
        {R, -1, 0, 0, 6, -1},   // 5 disabled; 6 and 7 equally far: the lower index
        {0, -1, 0, 3, 3, -1},
        {L, -1, 0, -2, 2, -1},  // from (100, 60): (60, 60) before (60, 100)
        {0, -1, 0, -2, 2, -1}}},
      {"a disabled selection is cleared, nothing stays selected",
       vk_interface_inputmodedown,
       {{0, -1, 0, 5, -1, -1}, {0, -1, 0, 40, -1, -1}, {A, 305, 225, -2, 8, 8}}},
  };
  for (const auto &run : runs) {
    vk_tinterface *itf = built(document({}, {}));
    vk_interface_setgrapheditor(itf, vk_grapheditor_copy(g));
    vk_interface_preinstall(itf, nullptr);
    vk_interface_install(itf, nullptr);
    vk_interface_setinputmode(itf, run.mode);
    for (size_t f = 0; f < run.frames.size(); f++) {
      const Frame &fr = run.frames[f];
      for (int k = 0; k < 5; k++) vk_input_setkeyvalue(keyof(k), (fr.keys >> k) & 1);
      if (fr.cx < 0) {
        vk_cursor_disable();
        vk_mouse_setposx(0, 319), vk_mouse_setposy(0, 239);  // a 2D interface then follows mouse 0: over nothing
      } else {
        vk_cursor_enable();
        vk_cursor_setpos(0, fr.cx, fr.cy);
      }
      if (fr.setselected != -2) vk_interface_setselectedwidget(itf, fr.setselected);
      vk_interface_manage(itf);
      EXPECT_EQ(vk_interface_getselectedwidget(itf), fr.selected) << run.what << ", frame " << f;
      EXPECT_EQ(vk_interface_getactivatedwidget(itf), fr.activated) << run.what << ", frame " << f;
    }
    for (int k = 0; k < 5; k++) vk_input_setkeyvalue(keyof(k), 0);
    release(itf);
  }
  vk_grapheditor_free(g);
}

// A stand-in level for material cursors: installed, every material name index 0.
int levelinstalled() { return 1; }
int levelmaterial(const char *) { return 0; }
const vk_tcursorlevelhooks kLevel = {levelinstalled, levelmaterial, nullptr, nullptr};

TEST_F(InterfaceTest, Manage3DWithAMaterialCursor) {
  // 3D boxes are centred: an event at (100, 100) of 32 x 16 spans 100..132 by 100..116 of the
  // 256 space. Without an enabled cursor there is no pointer at all (the mouse is not read).
  keys on = {{"type", "button"}, {"enabled", "1"}};
  vk_tinterface *itf = built(document({{"interfacesize", "256 256"}}, {{"b", 100, 100, 32, 16, true, on}}), kBase);
  vk_interface_setinputmode(itf, vk_interface_inputmodedown);
  vk_cursor_install();
  vk_cursor_setlevelhooks(&kLevel);
  vk_cursor_insert(nullptr, "arrow", 8, 8, 0, 0, 0);
  ASSERT_EQ(vk_cursor_getnbcursor(), 1);
  const struct {
    bool cursor;
    float x, y;
    int activate;
    int selected, activated;
  } frames[] = {
      {true, 99.9f, 108, 0, -1, -1},   {true, 100, 100, 1, 0, 0},  {true, 132, 116, 1, 0, -1},
      {true, 132.1f, 116, 0, 0, -1},  // off it: the start widget stays selected
      {false, 116, 108, 1, 0, -1},    // no cursor: no activation, the selection kept by the start
  };
  for (const auto &f : frames) {
    if (f.cursor) vk_cursor_enable();
    else vk_cursor_disable();
    vk_cursor_setpos(0, f.x, f.y);
    vk_mouse_setposx(0, 116), vk_mouse_setposy(0, 108);
    vk_input_setkeyvalue(vk_input_keyaction, f.activate);
    vk_interface_manage(itf);
    EXPECT_EQ(vk_interface_getselectedwidget(itf), f.selected) << f.x << " " << f.y;
    EXPECT_EQ(vk_interface_getactivatedwidget(itf), f.activated) << f.x << " " << f.y;
  }
  vk_cursor_uninstall();
  vk_cursor_setlevelhooks(nullptr);
  release(itf, kBase);
}

TEST_F(InterfaceTest, PulseOfASelectedButton) {
  keys on = {{"type", "button"}, {"enabled", "1"}};
  vk_tinterface *itf = built(document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                      {{"b", 0, 0, 20, 20, true, on}, {"p", 40, 0, 20, 20, true, {{"enabled", "1"}}}}));
  vk_mouse_setposx(0, 300), vk_mouse_setposy(0, 200);
  vk_interface_manage(itf);
  EXPECT_EQ(itf->pulse, 1024);
  vk_interface_setselectedwidget(itf, 0);
  const int want[] = {1040, 1056, 1072};
  for (int w : want) {
    vk_interface_manage(itf);
    EXPECT_EQ(itf->pulse, w);
  }
  itf->pulse = 65530;
  vk_interface_manage(itf);
  EXPECT_EQ(itf->pulse, 10) << "wraps at 65,536";
  vk_mouse_setposx(0, 45), vk_mouse_setposy(0, 5);  // over the picture
  vk_interface_manage(itf);
  EXPECT_EQ(vk_interface_getselectedwidget(itf), 1);
  EXPECT_EQ(itf->pulse, 1024);
  release(itf);
}

TEST_F(InterfaceTest, Display2DWorkedByHand) {
  // Boxes in draw type 0 (flat) in their colours: a picture, an unselected button (x 3 >> 2), a
  // selected one (x factor >> 8), a hidden one, a disabled one (drawn), a bitmap picture zoomed.
  // "bitmap" names no bitmap of the document: -1, a box (without the key: the first bitmap).
  keys button = {{"type", "button"}, {"enabled", "1"}, {"render", "m"}, {"bitmap", "none"}};
  keys hidden = {{"type", "button"}, {"enabled", "1"}, {"hidden", "1"}, {"render", "m"}, {"bitmap", "none"}};
  keys off = {{"type", "button"}, {"enabled", "0"}, {"render", "m"}, {"bitmap", "none"}};
  keys pic = {{"enabled", "1"}, {"render", "m"}, {"bitmap", "red"}};
  keys box = {{"enabled", "1"}, {"render", "m"}, {"bitmap", "none"}};
  vk_tgrapheditor *g = document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                {{"box", 0, 0, 10, 10, true, box, 200, 100, 40},
                                 {"b1", 20, 0, 10, 10, true, button, 200, 100, 40},
                                 {"b2", 40, 0, 10, 10, true, button, 200, 100, 40},
                                 {"b3", 60, 0, 10, 10, true, hidden, 200, 100, 40},
                                 {"b4", 80, 0, 10, 10, true, off, 200, 100, 40},
                                 {"pic", 100, 0, 8, 8, true, pic, 255, 255, 255}});
  vk_tbitmap *red = vk_bitmap_create("red", 2, 2, 32);
  vk_bitmap_drawbox(red, 0, 0, 2, 2, 255, 255, 0, 0, 0, 255, 255, 255, 255);
  vk_grapheditor_insertbitmap(g, red);
  vk_tinterface *itf = built(g);
  vk_interface_setbackground(itf, -1, 0, 255, 0, 0, 255, 1);
  vk_interface_setselectedwidget(itf, 2);
  const struct {
    int pulse, activate;
    int r2, g2, b2;  // the selected button
  } cases[] = {
      {1024, 0, 200 * 255 >> 8, 100 * 255 >> 8, 40 * 255 >> 8},    // factor 255
      {0, 0, 200 * 192 >> 8, 100 * 192 >> 8, 40 * 192 >> 8},       // factor 192
      {2048, 0, 200 * 192 >> 8, 100 * 192 >> 8, 40 * 192 >> 8},    // v 0 again
      {1024, 2, 100, 50, 20},                                      // activate held: halved
  };
  for (const auto &c : cases) {
    itf->pulse = c.pulse;
    itf->keystates[vk_interface_keyactivate] = c.activate;
    vk_screen_clear();
    vk_interface_display(itf);
    EXPECT_EQ(at(319, 239), rgb565(0, 0, 255)) << "background";
    EXPECT_EQ(at(5, 5), rgb565(200, 100, 40));
    EXPECT_EQ(at(25, 5), rgb565(150, 75, 30)) << "unselected button";
    EXPECT_EQ(at(45, 5), rgb565(c.r2, c.g2, c.b2)) << c.pulse << " " << c.activate;
    EXPECT_EQ(at(65, 5), rgb565(0, 0, 255)) << "hidden: not drawn";
    EXPECT_EQ(at(85, 5), rgb565(150, 75, 30)) << "disabled: drawn";
    EXPECT_EQ(at(107, 7), rgb565(255, 0, 0)) << "the document's bitmap zoomed";
    EXPECT_EQ(at(108, 5), rgb565(0, 0, 255));
  }
  release(itf);
}

TEST_F(InterfaceTest, LabelAlignmentsIn2D) {
  // Solid 8 by 8 glyphs: the text "AB" is a block of 16 by 8 lit pixels; the label's box is
  // (100, 100) 80 x 40. Left and justified start at the corner, right ends at the right edge,
  // center centres on the box's middle less half a line (the font's vertical space, 8 here).
  vk_tbitmap *sheet = vk_bitmap_create("sheet", 8 * 16, 8 * 6, 32);
  vk_bitmap_drawbox(sheet, 0, 0, 8 * 16, 8 * 6, 255, 255, 255, 255, 0, 255, 255, 255, 255);
  vk_tfont *font = vk_font_new("solid", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  vk_font_setrender(font, 11);
  const struct {
    const char *align;
    int left, top, right, bottom;  // the lit block, inclusive; -1: nothing drawn
  } cases[] = {
      {"left", 100, 100, 115, 107},
      {"justified", 100, 100, 115, 107},
      {"right", 164, 100, 179, 107},
      {"center", 132, 116, 147, 123},
  };
  for (const auto &c : cases) {
    vk_tinterface *itf = built(document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                        {{"l", 100, 100, 80, 40, true,
                                          {{"type", "label"}, {"text", "AB"}, {"font", "solid"}, {"textalign", c.align}}}}));
    vk_screen_clear();
    vk_interface_display(itf);
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 320; x++)
        if (at(x, y)) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({c.left, c.top, c.right, c.bottom})) << c.align;
    release(itf);
  }
  vk_font_free(font);
}

// A polygon as drawn: render type, shader alpha, four corners (x, y in layout units) and their colours.
struct Poly {
  int render, alpha;
  float xy[4][2];
  int rgb[4][3];
};

// Whether a recorded pass is that polygon: 256 layout units over the 320 x 240 window, colours in
// 16.16 fixed point, every vertex at depth z.
bool same(const vk_trecordedpass &p, const Poly &e, float z) {
  if (p.render != e.render || p.vertices.size() != 4) return false;
  for (int k = 0; k < 4; k++) {
    const float want[7] = {e.xy[k][0] * 320 / 256, e.xy[k][1] * 240 / 256, z, static_cast<float>(e.alpha),
                           static_cast<float>(e.rgb[k][0]), static_cast<float>(e.rgb[k][1]),
                           static_cast<float>(e.rgb[k][2])};
    for (int c = 0; c < 7; c++) {
      float scale = c >= 3 ? 65536.0f : 1.0f;
      if (std::abs(p.vertices[k][c] - want[c] * scale) > 0.01f * scale + 1) return false;
    }
  }
  return true;
}

void expectdrawn(const std::vector<vk_trecordedpass> &passes, const Poly &want, float z, const std::string &what) {
  bool found = false;
  for (const vk_trecordedpass &p : passes) found = found || same(p, want, z);
  EXPECT_TRUE(found) << what << " not drawn";
}

TEST_F(InterfaceTest, Display3DSpritesBandsAndGradientInTheRenderLog) {
  keys pic = {{"enabled", "1"}, {"bitmap", "stone"}, {"render", "ft"}};
  vk_tgrapheditor *g = document({{"interfacesize", "256 256"}},
                                {{"a", 0, 0, 16, 16, true, pic},
                                 {"b", 100, 100, 32, 16, true, pic},
                                 {"h", 0, 0, 8, 8, true, {{"enabled", "1"}, {"hidden", "1"}}}});
  vk_tinterface *itf = built(g, kBase);
  const float z = vk_driver_getznearlimit();
  vk_interface_setanim(itf, 100, vk_render_gouradd, 200, 0, 255, 0, z);
  vk_interface_setbackground(itf, -1, vk_render_gourtrans, 150, 100, 50, 20, z);
  vk_eng3d_begin3d();
  clearlog();
  vk_interface_display(itf);
  vk_eng3d_end3d();
  std::vector<vk_trecordedpass> p = passes();
  // Two sprites, 24 band quads, 2 white lines, 2 gradient quads; the hidden widget is not drawn.
  EXPECT_EQ(p.size(), 2u + 24u + 4u);
  EXPECT_EQ(itf->animtime, 16);
  // Widget 1's sprite: centre (116, 108), 32 x 16, white.
  const int white[4][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  int sprites = 0;
  for (const vk_trecordedpass &q : p) {
    if (q.render != vk_render_flattrans || q.vertices.size() != 4) continue;
    float minx = 1e9f, maxx = -1e9f;
    for (const auto &v : q.vertices) minx = std::min(minx, v[0]), maxx = std::max(maxx, v[0]);
    if (std::abs(minx - 125) < 0.01f && std::abs(maxx - 165) < 0.01f) sprites++;
    if (std::abs(minx - 0) < 0.01f && std::abs(maxx - 20) < 0.01f) sprites++;
  }
  EXPECT_EQ(sprites, 2);
  for (int n = 11; n >= 0; n--) {
    int t = 16 + 128 * n;
    float c = 32.0f * vk_math_getfcos(2 * t) * vk_math_getfsin(t >> 1) + 100;
    const Poly up = {vk_render_gouradd, 200, {{0, c - 4}, {256, c - 4}, {256, c}, {0, c}},
                     {{0, 0, 0}, {0, 0, 0}, {0, 255, 0}, {0, 255, 0}}};
    const Poly down = {vk_render_gouradd, 200, {{0, c}, {256, c}, {256, c + 4}, {0, c + 4}},
                       {{0, 255, 0}, {0, 255, 0}, {0, 0, 0}, {0, 0, 0}}};
    expectdrawn(p, up, z, "band " + std::to_string(n) + " upper half");
    expectdrawn(p, down, z, "band " + std::to_string(n) + " lower half");
  }
  const Poly lines[2] = {
      {vk_render_flattrans, 150, {{0, 31}, {256, 31}, {256, 32}, {0, 32}}, {}},
      {vk_render_flattrans, 150, {{0, 224}, {256, 224}, {256, 225}, {0, 225}}, {}},
  };
  for (const Poly &l : lines) {
    Poly w = l;
    memcpy(w.rgb, white, sizeof white);
    expectdrawn(p, w, z, "white line");
  }
  expectdrawn(p, {vk_render_gourtrans, 150, {{0, 0}, {256, 0}, {256, 128}, {0, 128}},
                  {{50, 25, 10}, {50, 25, 10}, {100, 50, 20}, {100, 50, 20}}}, z, "upper gradient");
  expectdrawn(p, {vk_render_gourtrans, 150, {{0, 128}, {256, 128}, {256, 256}, {0, 256}},
                  {{100, 50, 20}, {100, 50, 20}, {50, 25, 10}, {50, 25, 10}}}, z, "lower gradient");

  // A material background is one sprite over the space; material -1 with render -1 draws none.
  vk_interface_setanim(itf, 0, 0, 0, 0, 0, 0, z);
  const struct {
    int material, render;
    size_t passes;
  } backgrounds[] = {{3, vk_render_flattrans, 3}, {3, -1, 2}, {-1, -1, 2}, {-1, vk_render_flattrans, 3}};
  for (const auto &b : backgrounds) {
    vk_interface_setbackground(itf, b.material, b.render, 255, 255, 255, 255, z);
    vk_eng3d_begin3d();
    clearlog();
    vk_interface_display(itf);
    vk_eng3d_end3d();
    EXPECT_EQ(passes().size(), b.passes) << b.material << " " << b.render;
  }
  release(itf, kBase);
}

TEST_F(InterfaceTest, BadInputIsRefusedWithoutHarm) {
  // Null interfaces and documents: zeros, -1 for a name, nothing kept.
  vk_interface_preinstall(nullptr, kBase);
  EXPECT_EQ(vk_interface_install(nullptr, kBase), 0);
  vk_interface_manage(nullptr);
  vk_interface_display(nullptr);
  vk_interface_free(nullptr);
  EXPECT_EQ(vk_interface_getnamedwidget(nullptr, "x"), -1);
  EXPECT_EQ(vk_interface_getname(nullptr), nullptr);
  vk_tinterface *empty = vk_interface_new();
  vk_interface_preinstall(empty, kBase);  // no document: no widgets
  EXPECT_EQ(vk_interface_getnbwidget(empty), 0);
  vk_interface_manage(empty);
  EXPECT_EQ(vk_interface_getselectedwidget(empty), -1);
  EXPECT_EQ(empty->pulse, 1024);
  vk_interface_free(empty);

  // Widget indexes that name no cell: zeros, out-arguments zeroed, setters do nothing.
  vk_tinterface *itf = built(document({{"interfacetype", "2d"}, {"interfacesize", "320 240"}},
                                      {{"w", 1, 2, 3, 4, false, {}}}));
  for (int index : {-1, 1, 1 << 30}) {
    float x = 9, y = 9, sx = 9, sy = 9;
    vk_interface_widgetgetattribute(itf, index, &x, &y, &sx, &sy);
    EXPECT_EQ(std::vector<float>({x, y, sx, sy}), std::vector<float>(4, 0.0f));
    int a = 9, r = 9, g = 9, b = 9;
    vk_interface_widgetgetcolor(itf, index, &a, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>(4, 0));
    vk_interface_widgetsetattribute(itf, index, 1, 1, 1, 1);
    vk_interface_widgetsetcolor(itf, index, 1, 1, 1, 1);
    vk_interface_widgetenable(itf, index, 0);
    vk_interface_widgethide(itf, index, 1);
    vk_interface_widgetsetvalue(itf, index, 5);
    vk_interface_widgetsetmaterial(itf, index, 5);
    vk_interface_widgetsettext(itf, index, "x");
    EXPECT_EQ(vk_interface_widgetisenabled(itf, index), 0);
    EXPECT_EQ(vk_interface_widgetishidden(itf, index), 0);
    EXPECT_EQ(vk_interface_widgetgetvalue(itf, index), 0);
    EXPECT_EQ(vk_interface_widgetgetmaterial(itf, index), 0);
    EXPECT_EQ(vk_interface_widgetgettype(itf, index), 0);
    EXPECT_EQ(vk_interface_widgetgetname(itf, index), nullptr);
    EXPECT_EQ(vk_interface_widgetgetunicodetext(itf, index), nullptr);
    EXPECT_EQ(text(itf, index), "untouched");
  }
  EXPECT_EQ(vk_interface_widgetisenabled(itf, 0), 1);
  // Hostile values set by a script: far positions, unknown draw types and input modes, a
  // selection that names nothing; display and manage stay inside the screen.
  vk_interface_widgetsetattribute(itf, 0, -3e38f, NAN, 1e30f, INFINITY);
  vk_interface_setbackground(itf, 1 << 30, 99, 255, 255, 255, 255, 1);
  vk_interface_setinputmode(itf, -7);
  vk_interface_setselectedwidget(itf, 1 << 30);
  vk_interface_widgetsetmaterial(itf, 0, -5);
  vk_interface_display(itf);
  vk_interface_manage(itf);
  EXPECT_EQ(vk_interface_getselectedwidget(itf), -1);
  release(itf);
}

}  // namespace
