// The console sink: where every module's console lines go. A line always reaches the platform
// console first; while a console is installed (the window toolkit's, from its install to its
// uninstall) it then reaches that console too. Every module below the toolkit prints through
// here (this header declares the toolkit's print family, which the sink carries), so it needs
// nothing of the modules above it.
#pragma once

#include "core/vk_types.h"

// Receives a line after the platform console printed it: the text (never null) and its RGB565
// colour word.
typedef void (*vk_consolsinkline)(const char *text, int colour);
// Shows the console over the screen and waits for the user (the fatal reports' stop).
typedef void (*vk_consolsinkdirect)();
// Told of every call of the print family (vk_winbox_print and its valued forms) after its line.
typedef void (*vk_consolsinkcounted)();

// Installs the console that receives the lines; null entries uninstall it.
void vk_consolsink_install(vk_consolsinkline line, vk_consolsinkdirect direct, vk_consolsinkcounted counted);
// Prints a line in a colour: the platform console, then the installed console.
void vk_consolsink_print(const char *text, int colour);
// Shows the installed console and waits (nothing without one).
void vk_consolsink_direct();

// The road of a console line: standard output (and the debugger output at a non-zero debug
// level); while the toolkit is usable also the log file (when logging is on) and the console
// buffer, split at line feeds and every 70 characters, carriage returns dropped, every line of
// the text in the RGB565 colour (low 16 bits kept).
void vk_winbox_printcolorconsol(const char *text, int colour);
void vk_winbox_printdirectconsol(const char *text, int colour);
void vk_winbox_printmessage(const char *text, int colour);
void vk_winbox_printconsol(const char *text);

// The print family, in colour 0: the text (cut at 511 characters), then ": " and the value for
// the valued forms. Every eighth call of the family shows the toolkit's console window once.
void vk_winbox_print(const char *text);
void vk_winbox_printint(const char *text, int value);
void vk_winbox_printhex(const char *text, int value);  // "0x" and eight lower-case digits
void vk_winbox_printfloat(const char *text, float value);
void vk_winbox_printvoid(const char *text, void *value);  // the script word, as printhex

// The theme colours the drawing modules below the toolkit read: a theme colour, its RGB565 value
// and its alpha, red, green and blue as 0 to 255.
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

// ---------------------------------------------------------------------------------------------
// The toolkit's fonts, for the modules below it that draw text (bitmap text, the heap graph):
// the toolkit's install hands the sink its font lookup and its screen printing, its uninstall
// takes them back.

enum {
  vk_winboxfont_mini0 = 0,          // 4 by 6, monospaced
  vk_winboxfont_medium0 = 1,        // 8 by 12, monospaced
  vk_winboxfont_proportional0 = 2,  // 8 by 12, proportional
};
struct vk_tbitmap;

// One font: the glyph picture (8 bits per pixel, raw, the shape in its palette's alpha; owned by
// the table), the cell size, the type and the advance width of every code (codes 0 to 31 stay 0).
// The glyph of code c is cell c - 32 of a grid of (picture width / sizex) cells to a row.
struct vk_twinboxfont {
  vk_ref<vk_tbitmap> bitmap;
  int32_t sizex;
  int32_t sizey;
  int32_t type;
  uint8_t widths[256];
};
static_assert(sizeof(vk_twinboxfont) == 272, "a toolkit font keeps its 32-bit layout");

typedef const vk_twinboxfont *(*vk_consolsinkfont)(int font);
typedef void (*vk_consolsinkprintfont)(const char *text, int xpos, int ypos, int font, int color);

// Installs the font lookup and the screen printing; null entries uninstall them.
void vk_consolsink_installfonts(vk_consolsinkfont font, vk_consolsinkprintfont printfont);
// The font record at an index, null outside the table or without the toolkit.
const vk_twinboxfont *vk_consolsink_getfont(int font);
// Prints a text on the screen at its top-left corner in a font and an RGB565 colour (nothing
// without the toolkit).
void vk_consolsink_printfont(const char *text, int xpos, int ypos, int font, int color);
