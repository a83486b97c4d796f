// The frames of one program drawn in two display kinds of one process: "console", where the 3D
// engine draws through the software renderer into the draw buffer, and a hardware kind ("d3d9"
// under Wine), where it draws through the driver's render hooks into the device's back buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "screen/vk_screen.h"

// Whether the platform has a desktop to open windows on.
inline bool vk_test_hasdisplay() {
  int sizex = 0, sizey = 0;
  vk_driver_getdesktopsize(&sizex, &sizey);
  return sizex > 0;
}

// Sets a mode of the kind of that size: the console at 16 bits; a hardware kind at 32 bits, put
// in the mode table first (a window's back buffer takes any size, the adapter need not list it).
// False when the screen did not take it (no device, another kind, another size).
inline bool vk_test_setkind(const std::string &kind, int sizex, int sizey) {
  const int bits = kind == "console" ? 16 : 32;
  const int id = kind == "d3d9"      ? vk_driver_screentyped3d9
                 : kind == "opengl1" ? vk_driver_screentypeopengl1
                 : kind == "opengl4" ? vk_driver_screentypeopengl4
                 : kind == "gdi"     ? vk_driver_screentypegdi
                                     : vk_driver_screentypeconsole;
  vk_screen_insertmode(sizex, sizey, bits, id, nullptr, nullptr, kind.c_str());
  vk_screen_setmode(sizex, sizey, bits, -1, kind.c_str());
  return vk_screen_getdriverid() == id && vk_screen_getsizex() == sizex && vk_screen_getsizey() == sizey;
}

// The 3D engine's install flag for the kind: the driver's render hooks outside the console.
inline int vk_test_kindflag(const std::string &kind) { return kind == "console" ? 0 : vk_eng3d_flaghardwarerender; }

// The frame just drawn, as RGB565: the draw buffer in the console, else the back buffer captured.
inline std::vector<uint16_t> vk_test_kindframe(const std::string &kind, int sizex, int sizey) {
  std::vector<uint16_t> frame(static_cast<size_t>(sizex) * sizey, 0);
  if (kind == "console") {
    const void *buffer = vk_screen_getbuffer();
    if (buffer) std::memcpy(frame.data(), buffer, frame.size() * 2);
  } else {
    vk_driver_render3dscreencapture(frame.data(), sizex, sizey);
  }
  return frame;
}
