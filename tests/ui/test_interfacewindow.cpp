// A 2D interface in the engine's "gdi" window: the pointer, the mouse's left button, the arrow keys
// and Enter sent as window-system events through the driver's pump and the input mapping select
// and activate the same widgets as the same frames given as logical key values and mouse positions;
// a bitmap cursor moved by the pointer's motion selects them too.
#include "../driver/vk_inputtest.h"
#include "bitmap/vk_bitmap.h"
#include "driver/vk_input.h"
#include "file/vk_field.h"
#include "ui/vk_cursor.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_interface.h"
#include "ui/vk_interfacetest.h"

namespace {

// One frame: the pointer (x < 0: left where it is), the left button, the right arrow and Enter
// down, and the selected and activated widgets after manage.
struct Frame {
  int x, y;
  bool button, right, enter;
  int selected, activated;
};

// Three buttons of 40 x 40 at (40, 40), (120, 40) and (200, 40); the input mode down.
vk_tinterface *buttons() {
  vk_tgrapheditor *g = vk_interfacetest_document("320 240");
  for (int i = 0; i < 3; i++) vk_interfacetest_widget(g, "button", 40 + 80 * i, 40, 40, 40);
  return vk_interfacetest_make(g, vk_interface_inputmodedown);
}

void release(vk_tinterface *itf) { vk_interfacetest_release(itf); }

class InterfaceWindowTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    if (table) vk_input_install();
  }
  void TearDown() override {
    if (table) vk_input_uninstall();
    VkInputWindowTest::TearDown();
  }
};

TEST_F(InterfaceWindowTest, EventsSelectWhatLogicalKeysSelect) {
  const Frame frames[] = {
      {140, 60, false, false, false, 1, -1},
      {-1, 0, true, false, false, 1, 1},  // the left button is the activate key
      {300, 200, false, false, false, 1, -1},  // off every button: the selection stays
      {-1, 0, false, true, false, 2, -1},      // the right arrow moves it
      {-1, 0, false, false, true, 2, -1},      // Enter off the pointer's widget activates nothing
      {60, 79, false, false, false, 0, -1},  // Enter let go: up on this very frame
      {-1, 0, false, false, true, 0, 0},     // so pressing it again is a fresh press
  };
  vk_tinterface *events = buttons(), *values = buttons();
  const size_t n = sizeof frames / sizeof frames[0];
  int positions[n][2];
  bool down[3] = {false, false, false};  // button, right arrow, Enter as last sent
  for (size_t f = 0; f < n; f++) {
    const Frame &fr = frames[f];
    // As the window system sends them.
    if (fr.x >= 0) pointer(fr.x, fr.y);
    if (fr.button != down[0]) button(SDL_BUTTON_LEFT, fr.button);
    if (fr.right != down[1]) key(SDL_SCANCODE_RIGHT, fr.right);
    if (fr.enter != down[2]) key(SDL_SCANCODE_RETURN, fr.enter);
    down[0] = fr.button, down[1] = fr.right, down[2] = fr.enter;
    vk_driver_readinput();
    vk_input_manage();
    vk_interface_manage(events);
    EXPECT_EQ(vk_interface_getselectedwidget(events), fr.selected) << "events, frame " << f;
    EXPECT_EQ(vk_interface_getactivatedwidget(events), fr.activated) << "events, frame " << f;
    positions[f][0] = vk_mouse_getposx(0), positions[f][1] = vk_mouse_getposy(0);
  }
  if (down[2]) key(SDL_SCANCODE_RETURN, false);
  vk_driver_readinput();
  // The same frames as logical key values and mouse positions.
  for (size_t f = 0; f < n; f++) {
    const Frame &fr = frames[f];
    vk_input_setkeyvalue(vk_input_keystrafright, fr.right);
    vk_input_setkeyvalue(vk_input_keyaction, fr.button || fr.enter);
    vk_mouse_setposx(0, positions[f][0]);
    vk_mouse_setposy(0, positions[f][1]);
    vk_interface_manage(values);
    EXPECT_EQ(vk_interface_getselectedwidget(values), fr.selected) << "values, frame " << f;
    EXPECT_EQ(vk_interface_getactivatedwidget(values), fr.activated) << "values, frame " << f;
  }
  vk_input_setkeyvalue(vk_input_keystrafright, 0);
  vk_input_setkeyvalue(vk_input_keyaction, 0);
  release(events);
  release(values);
}

TEST_F(InterfaceWindowTest, ACursorMovedByThePointerSelects) {
  pointer(100, 50);
  vk_driver_readinput();
  vk_cursor_install();
  vk_tbitmap *arrow = vk_bitmap_create("arrow", 4, 4, 16);
  vk_cursor_insert(arrow, "", 4, 4, 0, 0, 0);
  vk_bitmap_free(arrow);
  ASSERT_EQ(vk_cursor_getposx(0), 160.0f);
  vk_tinterface *itf = buttons();
  // Each motion moves the cursor by its delta from the centre it started at.
  const struct {
    int x, y;
    float cx, cy;
    int selected;
  } moves[] = {{130, 70, 190, 140, -1}, {60, 0, 120, 70, 1}, {0, 0, 60, 70, 0},
               {20, 0, 80, 70, 0},      {100, 0, 160, 70, 1}, {100, 30, 160, 100, 1}};
  for (const auto &m : moves) {
    pointer(m.x, m.y);
    vk_driver_readinput();
    vk_cursor_manage();
    vk_interface_manage(itf);
    EXPECT_EQ(vk_cursor_getposx(0), m.cx) << m.x << " " << m.y;
    EXPECT_EQ(vk_cursor_getposy(0), m.cy) << m.x << " " << m.y;
    EXPECT_EQ(vk_interface_getselectedwidget(itf), m.selected) << m.x << " " << m.y;
  }
  release(itf);
  vk_cursor_uninstall();
}

}  // namespace
