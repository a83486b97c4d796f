// Test support of the screen's drawing: a console screen of a chosen size and its pixels.
#pragma once

#include "common/vk_testenv.h"
#include "screen/vk_screen.h"

class VkScreenTest : public VkEngineTest {
 protected:
  // A console screen of exactly this size, its draw buffer cleared.
  void screen(int sizex, int sizey) {
    vk_screen_insertmode(sizex, sizey, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(sizex, sizey, 16, -1, "console");
    ASSERT_EQ(vk_screen_getsizex(), sizex);
    ASSERT_EQ(vk_screen_getsizey(), sizey);
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    vk_screen_clear();
  }
  static uint16_t *pixels() { return static_cast<uint16_t *>(vk_screen_getbuffer()); }
  static uint16_t at(int x, int y) { return pixels()[y * vk_screen_getsizex() + x]; }
  static void fillscreen(uint16_t v) {
    for (int i = 0; i < vk_screen_getsizex() * vk_screen_getsizey(); i++) pixels()[i] = v;
  }
};
