// Window toolkit: install and uninstall, the console that every module prints into (standard
// output, the log file and the 500-line console buffer), and the theme colours.
#pragma once

#include "core/vk_types.h"

// Install: allocates the console stores (zero-filled) and makes the toolkit usable; from then on
// console lines also reach the log file and the console buffer. Returns 0. A second install first
// frees what the first one holds.
int vk_winbox_install();
// Frees what install made, puts the file module's volume and directory back; lines reach standard
// output only again.
void vk_winbox_uninstall();

// The road of a console line: standard output (and the debugger output at a non-zero debug
// level); while the toolkit is usable also the log file (when logging is on) and the console
// buffer, split at line feeds and every 70 characters, carriage returns dropped, every line of
// the text in the RGB565 colour (low 16 bits kept).
void vk_winbox_printcolorconsol(const char *text, int colour);
void vk_winbox_printdirectconsol(const char *text, int colour);
void vk_winbox_printmessage(const char *text, int colour);
void vk_winbox_printconsol(const char *text);

// The print family, in colour 0: the text, then ": " and the value for the valued forms. Every
// eighth call of the family shows the console window once.
void vk_winbox_print(const char *text);
void vk_winbox_printint(const char *text, int value);
void vk_winbox_printhex(const char *text, int value);  // "0x" and eight lower-case digits
void vk_winbox_printfloat(const char *text, float value);
void vk_winbox_printvoid(const char *text, void *value);  // the script word, as printhex
// Calls of the print family since the console window was last shown (0 to 7).
int vk_winbox_getconsolprintcount();

// Line access: 500 lines, 0 the oldest. getconsolline writes the line's 70 characters and a zero
// (71 bytes) and its colour; outside 0..499 (or before install) an empty text and colour 0.
// setconsolline takes the first 70 characters of the text and the low 16 bits of the colour;
// outside 0..499 it changes nothing. clearconsol empties every line's text, colours stay.
int vk_winbox_getconsolnbline();
void vk_winbox_getconsolline(int line, char *linestring, int *colour);
void vk_winbox_setconsolline(int line, const char *linestring, int colour);
void vk_winbox_clearconsol();

// The console window shown once and the full-screen direct console: nothing is drawn while the
// toolkit has no fonts. directconsol shows the direct console and waits for a click (not without
// a window).
void vk_winbox_showconsol(int posx, int posy);
void vk_winbox_showdirectconsol();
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
int vk_winbox_getcolor0();
int vk_winbox_getcolor1();
int vk_winbox_getcolor2();
int vk_winbox_getcolor3();
int vk_winbox_getcolor4();

// The module's import callback and its ginstall twin.
int vk_winbox_importcb();
int vk_winbox_ginstall();
