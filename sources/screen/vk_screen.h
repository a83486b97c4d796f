// Screen module: display modes and the draw buffer.
#pragma once

#include "core/vk_types.h"

// Display kinds (driver ids of the mode table).
enum {
  vk_driver_screentypeconsole = 0,
  vk_driver_screentypeopengl1 = 2,
  vk_driver_screentypeopengl4 = 3,
  vk_driver_screentypegdi = 4,
  vk_driver_screentyped3d9 = 5,
};

// Driver id of the current mode (0 while no mode is set).
int vk_screen_getdriverid();
