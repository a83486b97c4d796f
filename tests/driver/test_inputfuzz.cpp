// Seeded fuzz loops over the input modules: any index and value a script can pass, and any key,
// text and button event, leave the modules' state sound (the sanitizers watch every access).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/vk_testenv.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_input.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"

namespace {

class InputFuzzTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_mouse_install();
    vk_input_install();
    vk_screen_setmode(320, 200, 16, -1, "console");
  }
  void TearDown() override {
    vk_input_uninstall();
    vk_mouse_uninstall();
    for (int d = 0; d < vk_joystick_nbdevice; d++) memset(vk_joystick_getdevice(d), 0, sizeof(vk_tjoystick));
    vk_keyboard_cleartable();
    vk_keyboard_setdefaulttranslation();
    VkEngineTest::TearDown();
  }
};

// Mostly small values around the valid ranges, sometimes any 32-bit value.
int anyvalue(std::mt19937 &r) {
  static const int edges[] = {0, 1, -1, 3, 4, 63, 64, 87, 88, 97, 98, 225, 226, 255, 256, INT32_MIN, INT32_MAX};
  switch (r() % 3) {
    case 0: return edges[r() % (sizeof edges / sizeof edges[0])];
    case 1: return static_cast<int>(r() % 600) - 300;
    default: return static_cast<int>(r());
  }
}

TEST_F(InputFuzzTest, AnyArgumentsOfTheOperations) {
  std::mt19937 r(30);
  int rounds = vk_test_fuzzrounds(100000);
  for (int i = 0; i < rounds; i++) {
    int a = anyvalue(r), b = anyvalue(r), c = anyvalue(r), d = anyvalue(r);
    switch (r() % 20) {
      case 0: vk_keyboard_settablevalue(a, b); break;
      case 1: vk_keyboard_settranslation(a, b); break;
      case 2: vk_keyboard_setkey(a, b & 3); break;
      case 3: vk_keyboard_getkey(a); vk_keyboard_gettranslation(a); vk_keyboard_getinverttranslation(a); break;
      case 4: vk_keyboard_virtualkeytokey(a, b, c & 1); break;
      case 5: vk_joystick_setdeltax(a, b, c); vk_joystick_setdeltay(b, a, c); vk_joystick_setdeltaz(a & 3, b & 3, c); break;
      case 6: vk_joystick_setbutton(a & 3, b, c); break;
      case 7: vk_joystick_getbutton(a, b); vk_joystick_getdeltax(a, b); break;
      case 8: vk_mouse_setclipping(a, b, c, d, anyvalue(r), anyvalue(r)); break;
      case 9:
        vk_mouse_setposx(a & 3, b);
        vk_mouse_setposy(a, b);
        vk_mouse_setposz(a, b);
        ASSERT_TRUE(vk_mouse_getposx(a & 3) >= vk_mouse_getclippingxmin() &&
                    vk_mouse_getposx(a & 3) <= vk_mouse_getclippingxmax())
            << "round " << i;
        break;
      case 10: vk_mouse_setbutton(a & 3, b, c); break;
      case 11: vk_mouse_getbutton(a, b); break;
      case 12: vk_mouse_setdeltax(a & 3, b); vk_mouse_setdeltay(a & 3, c); vk_mouse_setdeltaz(a & 3, d); break;
      case 13: vk_mouse_deviceemulation(); break;
      case 14: vk_mouse_drawcursor(a % 400, b % 300); vk_mouse_restorecursor(a % 400, b % 300); break;
      case 15: vk_input_configkey(a, b, c, d, anyvalue(r)); break;
      case 16: vk_input_setkeyvalue(a, b); break;
      case 17: vk_input_setkeystate(a, b, c, d); vk_input_usekey(b); break;
      case 18: vk_input_manage(); break;
      default: vk_keyboard_outkey(a); vk_keyboard_inkey(); break;
    }
    ASSERT_LE(std::abs(vk_joystick_getdeltax(0, 0)), 255) << "round " << i;
  }
}

TEST_F(InputFuzzTest, AnyKeyTextAndButtonEvents) {
  std::mt19937 r(31);
  int rounds = vk_test_fuzzrounds(100000);
  for (int i = 0; i < rounds; i++) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    static const Uint32 types[] = {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTINPUT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP};
    e.type = types[r() % 5];
    if (e.type == SDL_TEXTINPUT) {
      for (char &t : e.text.text) t = static_cast<char>(r());
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      e.key.keysym.scancode = static_cast<SDL_Scancode>(r() % SDL_NUM_SCANCODES);
      e.key.keysym.sym = static_cast<SDL_Keycode>(r() % 2 ? SDL_GetKeyFromScancode(e.key.keysym.scancode) : r());
    } else {
      e.button.button = static_cast<Uint8>(r());
    }
    vk_driver_linuxinputevent(&e);
    if (r() % 8 == 0) vk_driver_keyboardpoll();
    if (r() % 8 == 0) vk_keyboard_inkey();
  }
  // Every key let go: two polls bring every state back to 0.
  for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYUP;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(s);
    vk_driver_linuxinputevent(&e);
  }
  vk_driver_keyboardpoll();
  vk_driver_keyboardpoll();
  for (int code = 0; code < 255; code++) EXPECT_EQ(vk_keyboard_gettablevalue(code), 0) << code;
}

}  // namespace
