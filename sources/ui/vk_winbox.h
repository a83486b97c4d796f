// Window toolkit: console output used by every module, and the theme colours.
#pragma once

#include "core/vk_types.h"

// Console line: standard output (and the debugger output at a non-zero debug level); while the
// toolkit is installed also the log file and the toolkit's console.
void vk_winbox_printcolorconsol(const char *text, int colour);
void vk_winbox_printconsol(const char *text);
void vk_winbox_printmessage(const char *text, int colour);
// Draws the console over the screen and waits for a click (nothing without a window).
void vk_winbox_directconsol();

// A theme colour: its RGB565 value and its alpha, red, green and blue as 0 to 255.
struct vk_twinboxcolor {
  int32_t color;
  int32_t alpha;
  int32_t red;
  int32_t green;
  int32_t blue;
};
static_assert(sizeof(vk_twinboxcolor) == 20, "a theme colour is five words");

enum { vk_winbox_nbthemecolor = 5 };

// Theme colour n (0 to 4), null outside; the toolkit's defaults until a theme changes them:
// 0 black, 1 (64, 64, 64), 2 (112, 112, 112), 3 (192, 192, 192), 4 white, each opaque.
const vk_twinboxcolor *vk_winbox_getthemecolor(int n);
