// Platform hooks of the Windows machine, called by the driver's start and stop, and what the
// Windows units of the platform layer share among themselves.
#pragma once

#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"

void vk_driver_windowspreinstall();
void vk_driver_windowsinstall(vk_tdriverplatformextension *platformextension);
void vk_driver_windowsuninstall();
void vk_driver_windowspostuninstall();

// The name of the engine's window class and the caption of its message boxes: "Morvelan Vk".
extern const char vk_driver_windowsclassname[];

// Copies an engine file name into dst (512 bytes) in this platform's form ("\" separators), the
// caller's text left as it is; a null name gives an empty one.
void vk_driver_windowstoplatform(char *dst, const char *src);

// Fresh zeroed pages below 4 GiB (reserved and committed at once), or null; and their release.
void *vk_driver_windowslowpages(size_t bytes);
void vk_driver_windowsfreepages(void *pages);

// The frame clock: the performance counter, and the test hook that shifts it so that a run can
// start just before its low 32 bits change sign (the frame stamps start again from the shifted
// counter).
int64_t vk_driver_windowscounter();
void vk_driver_windowssetcounteroffset(int64_t offset);

// The global lock (created by the platform start, deleted by its stop).
void vk_driver_windowslockinstall();
void vk_driver_windowslockuninstall();

// ---------------------------------------------------------------------------------------------
// Window side (vk_driver_windowswindow.cpp): the window class, the engine window, set-mode, the
// message pump with its window procedure, input polls and the presentation of the software frame.
// ---------------------------------------------------------------------------------------------

// Registers the window class; 0 when it cannot be registered.
int vk_driver_windowsregisterclass(void *instance);
void vk_driver_windowsunregisterclass();
// The platform stop's share: display stopped, cursor shown, window destroyed, the screensaver
// switched back on when this run switched it off.
void vk_driver_windowswindowuninstall();
// The engine window (an HWND); null before the first window set-mode and in the console kind.
void *vk_driver_windowsgetwindow();
int vk_driver_windowsisfullscreen();
int vk_driver_windowsisactive();
void vk_driver_windowssetlastcharacter(int character);
int vk_driver_windowsgetlastcharacter();
// The full-screen switch of key 10 (ignored for the "console" and "gdi" kinds).
void vk_driver_windowsswitchfullscreen(int value);
// Screensaver and accessibility hot keys off around a full screen (the previous settings kept),
// and back on.
void vk_driver_windowsdisablesystemkeys();
void vk_driver_windowsrestoresystemkeys();
// A low-level keyboard hook that swallows the Windows keys (code, message, KBDLLHOOKSTRUCT); the
// platform carries it but does not install it.
intptr_t vk_driver_keyboardhook(int code, uintptr_t message, void *keyrecord);
// Where the client area's first pixel lies in the whole window (frame and caption skipped).
void vk_driver_windowsgetbitmaporigin(int *x, int *y);
// Window placement tries before set-mode gives up on a position or size change.
enum { vk_driver_windowsplacementtries = 8 };
