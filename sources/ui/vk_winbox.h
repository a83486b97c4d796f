// Window toolkit: console output used by every module.
#pragma once

#include "core/vk_types.h"

// Console line: standard output (and the debugger output at a non-zero debug level); while the
// toolkit is installed also the log file and the toolkit's console.
void vk_winbox_printcolorconsol(const char *text, int colour);
void vk_winbox_printconsol(const char *text);
void vk_winbox_printmessage(const char *text, int colour);
// Draws the console over the screen and waits for a click (nothing without a window).
void vk_winbox_directconsol();
