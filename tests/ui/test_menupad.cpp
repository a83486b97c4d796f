// Game menus driven by a game controller (an SDL virtual one, attached before the driver starts):
// the left stick's directions reach the menu's up and down keys through the input module's
// default mapping, the stick's press activates, and in mode 5 the stick moves the cursor by its
// joystick term (frame time x axis >> 12), whose place selects the entry under it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_sys.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"

namespace {

class MenuPadTest : public VkRenderTest {
 protected:
  void SetUp() override {
    for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    VkRenderTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
    vk_input_install();
    vk_cursor_install();
    vk_menu_install();
    vk_sys_forcetimer(16);
    vk_tbitmap *b = vk_bitmap_create("c", 2, 2, 32);
    vk_cursor_insert(b, "", 2, 2, 0, 0, 0);
    vk_bitmap_free(b);
    // An 8-unit medium font: lines 8 apart from 10 on.
    font = vk_font_new("m", vk_bitmap_create("f", 8 * 16, 8 * 6, 32), nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  }
  void TearDown() override {
    vk_font_free(font);
    vk_menu_uninstall();
    vk_cursor_uninstall();
    vk_input_uninstall();
    vk_font_uninstall();
    vk_sys_forcetimer(0);
    VkRenderTest::TearDown();
    if (pad) SDL_JoystickClose(pad);
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
  }
  // One frame: the controller polled, the logical keys, the cursor and the menu managed.
  static void frame() {
    vk_driver_joystickpoll();
    vk_input_manage();
    vk_cursor_manage();
    vk_menu_manage();
  }
  SDL_Joystick *pad = nullptr;
  vk_tfont *font = nullptr;
};

TEST_F(MenuPadTest, StickMovesPressActivatesAndTheCursorFollowsTheStick) {
  vk_tmenu *m = vk_menu_new();
  for (int i = 0; i < 8; i++) vk_menu_insertentry(m);
  vk_menu_setfont(m, nullptr, font, nullptr, 0);
  vk_menu_setcurrentmenu(m);
  vk_cursor_setpos(0, 100, 10);
  vk_menu_getmodule()->lastcursorx = 100;
  vk_menu_getmodule()->lastcursory = 10;
  // Each frame: the stick's y axis (SDL's points down), its press, the input mode and the frame
  // time; then the highlighted and the activated entry and the cursor's y. The cursor follows
  // the stick in mode 5 only.
  const struct {
    int16_t y;
    bool press;
    int mode, time;
    int current, activated;
    float cursory;
  } rows[] = {
      // Mode 2 moves every frame the stick is held past the dead zone, the release frame too.
      {20000, false, 2, 16, 1, -1, 10},
      {20000, false, 2, 16, 2, -1, 10},
      {0, false, 2, 16, 3, -1, 10},
      {0, false, 2, 16, 3, -1, 10},
      {16000, false, 2, 16, 3, -1, 10},  // inside the dead zone
      {-32768, false, 2, 16, 2, -1, 10},
      {0, false, 2, 16, 1, -1, 10},
      // Mode 1 moves once per push.
      {20000, false, 1, 16, 2, -1, 10},
      {20000, false, 1, 16, 2, -1, 10},
      {0, false, 1, 16, 2, -1, 10},
      // The press activates the highlighted entry, once.
      {0, true, 1, 16, 2, 2, 10},
      {0, true, 1, 16, 2, -1, 10},
      {0, false, 1, 16, 2, -1, 10},
      // Mode 5: the keys are inert; the cursor's term at 16 ms is 156 x 16 >> 12 = 0 (no move),
      // at 700 ms 156 x 700 >> 12 = 26 down, onto line 3 (34..41); then -255 x 700 >> 12 = -44
      // up, held at 0, above the list: the first line.
      {20000, false, 5, 16, 2, -1, 10},
      {20000, false, 5, 700, 3, -1, 36},
      {-32768, false, 5, 700, 0, -1, 0},
  };
  for (size_t f = 0; f < sizeof rows / sizeof rows[0]; f++) {
    const auto &r = rows[f];
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, r.y);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK, r.press);
    vk_menu_setinputmode(r.mode);
    vk_cursor_disablecontrolmode(-1);
    vk_cursor_enablecontrolmode(vk_cursor_flagenable | (r.mode == 5 ? vk_cursor_flagusejoystick : 0));
    vk_sys_forcetimer(r.time);
    frame();
    EXPECT_EQ(vk_menu_getcurrententry(m), r.current) << "frame " << f;
    EXPECT_EQ(vk_menu_getactivatedentry(m), r.activated) << "frame " << f;
    EXPECT_EQ(vk_cursor_getposy(0), r.cursory) << "frame " << f;
  }
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  frame();
  vk_menu_setcurrentmenu(nullptr);
  vk_menu_free(m);
}

}  // namespace
