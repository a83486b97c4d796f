// A mouse poll case both platform layers answer alike, for their own window fixtures.
#pragma once

#include <gtest/gtest.h>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"

// In a 320x240 window: a cursor left of the window goes beyond the edge by a quarter of the frame
// time (at least 1), one past the bottom right by as much past the last pixel. pointer(x, y) puts
// the cursor at (x, y) of the client area.
template <class Pointer>
void vk_test_cursorbeyondtheedges(Pointer pointer) {
  pointer(100, 50);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getposx(0), 100);
  EXPECT_EQ(vk_mouse_getposy(0), 50);
  pointer(-10, 50);
  vk_sys_forcetimer(16);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), -4 - 100);
  EXPECT_EQ(vk_mouse_getposx(0), 0);
  vk_sys_forcetimer(2);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), -1);
  pointer(330, 250);
  vk_sys_forcetimer(16);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), 324);
  EXPECT_EQ(vk_mouse_getdeltay(0), 244 - 50);
  EXPECT_EQ(vk_mouse_getposx(0), 319);
  EXPECT_EQ(vk_mouse_getposy(0), 239);
  vk_sys_forcetimer(2);
  vk_driver_readinput();
  EXPECT_EQ(vk_mouse_getdeltax(0), 321 - 319);
}
