// Platform hooks of this machine, called by the driver's start and stop.
#pragma once

#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"

struct SDL_Window;

void vk_driver_linuxpreinstall();
void vk_driver_linuxinstall(vk_tdriverplatformextension *platformextension);
void vk_driver_linuxuninstall();
void vk_driver_linuxpostuninstall();

// Copies an engine file name into dst (512 bytes) in this platform's form, the caller's text
// left as it is; a null name gives an empty one.
void vk_driver_linuxtoplatform(char *dst, const char *src);

// The name of the engine's window and the caption of its message boxes: "Morvelan Vk".
extern const char vk_driver_linuxclassname[];

// The video subsystem: started at the first window and kept to the end of the process (every
// start keeps some memory of the X libraries); 1 when it runs.
int vk_driver_linuxstartvideo();
int vk_driver_linuxisvideostarted();

// ---------------------------------------------------------------------------------------------
// Window side of the platform (vk_driver_linuxwindow.cpp): the engine window, set-mode, the
// message pump and the presentation of the software frame.
// ---------------------------------------------------------------------------------------------

// Display state cleared at platform start (window title = class name).
void vk_driver_linuxwindowinstall();
// The platform stop's share: cursor shown, window destroyed, and the screensaver switched back on
// when this run switched it off.
void vk_driver_linuxwindowuninstall();
// The engine window; null before the first window set-mode and in the console kind.
SDL_Window *vk_driver_linuxgetwindow();
int vk_driver_linuxisfullscreen();
int vk_driver_linuxisactive();
// The wheel turns counted by the pump since the last call (away from the user positive).
int vk_driver_linuxtakewheelcount();
// Cursor over the engine's windows: shown (1) or hidden (0).
void vk_driver_linuxshowcursor(int show);
// Full-screen release on focus loss and its restore (nothing unless a release is pending).
void vk_driver_linuxdeactivate();
void vk_driver_linuxreactivate();
// The full-screen switch: ignored for the "console" and "gdi" kinds; otherwise the display is
// released and rebuilt with the full-screen request set to value (key 10 of the extension calls,
// the F11 key).
void vk_driver_linuxswitchfullscreen(int value);
// Screensaver off around a full-screen display, and back on.
void vk_driver_linuxdisablesystemkeys();
void vk_driver_linuxrestoresystemkeys();
// Shows the draw buffer in the window as the display kind requires, without the pump.
void vk_driver_linuxpresent2d();
// The engine window was closed: the platform stop, then the end of the process with code 0.
// Modules are not uninstalled, so no leak report is printed.
[[noreturn]] void vk_driver_linuxclose();
