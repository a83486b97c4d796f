// Test support for the input modules: the engine's 320x240 "gdi" window with the input focus, and
// events pushed into its queue as the window system would send them.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"

class VkInputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display to open the window on";
    table = vk_test_start();
    vk_mouse_install();
    vk_screen_setmode(320, 240, 32, -1, "gdi");
    window = vk_driver_linuxgetwindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowInputFocus(window);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    vk_driver_readinput();
    vk_driver_readinput();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    vk_driver_inkey();
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_sys_forcetimer(0);
    vk_keyboard_uninstall();
    vk_mouse_uninstall();
    vk_test_stopandcheck(table);
  }

  uint32_t id() const { return SDL_GetWindowID(window); }

  void key(SDL_Scancode scancode, bool down, SDL_Keycode sym = SDLK_UNKNOWN) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym == SDLK_UNKNOWN ? SDL_GetKeyFromScancode(scancode) : sym;
    SDL_PushEvent(&e);
  }
  void text(const char *utf8) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id();
    strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  void button(int which, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id();
    e.button.button = static_cast<Uint8>(which);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Made where the pointer was put, as the platform's own events are.
    e.button.x = placedx;
    e.button.y = placedy;
    SDL_PushEvent(&e);
  }
  void wheel(int y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id();
    e.wheel.y = y;
    SDL_PushEvent(&e);
  }
  // Puts the pointer at (x, y) of the window's client area (it may lie outside the window).
  void pointer(int x, int y) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_WarpMouseGlobal(wx + x, wy + y);
    placedx = x;
    placedy = y;
  }

  vk_texternplugin *table = nullptr;
  SDL_Window *window = nullptr;
  int placedx = 0, placedy = 0;
};
