// The console sink: the platform console, then the installed console; the print family, the
// theme colours and the toolkit's fonts every module reads.
#include "core/vk_consolsink.h"

#include "core/vk_str.h"
#include "driver/vk_driver.h"

namespace {
// Sends console lines to the platform console and then through function pointers handed in at
// install, so it never calls the toolkit by name. The print family turns its value into text and
// ends in counted, which prints the line before it tells the installed console. The pointers start
// null and are tested before each call: without a console, lines still reach the platform, and
// without fonts a lookup gives null and a text print does nothing.
vk_consolsinkline g_line = nullptr;
vk_consolsinkdirect g_direct = nullptr;
vk_consolsinkcounted g_counted = nullptr;
vk_consolsinkfont g_font = nullptr;
vk_consolsinkprintfont g_printfont = nullptr;

// The first value packs the colour as RGB565: for 64, 64, 64 it is 8 << 11 | 16 << 5 | 8 = 0x4208.
// Both forms must change together.
const vk_twinboxcolor themecolors[vk_winbox_nbthemecolor] = {
    {0x0000, 255, 0, 0, 0},
    {0x4208, 255, 64, 64, 64},
    {0x738E, 255, 112, 112, 112},
    {0xC618, 255, 192, 192, 192},
    {0xFFFF, 255, 255, 255, 255},
};

// The print family's common end: the line in colour 0, then the installed console's count.
void counted(const char *message) {
  vk_winbox_printconsol(message);
  if (g_counted) g_counted();
}

// The text, ": " and the value's own text.
void valued(const char *text, const char *value) {
  vk_tstring message;
  // A null text counts as empty, so the value still prints after ": ".
  vk_str_copy(message, text ? text : "");
  vk_str_append(message, ": ");
  vk_str_append(message, value);
  counted(message);
}

}  // namespace

void vk_consolsink_install(vk_consolsinkline line, vk_consolsinkdirect direct, vk_consolsinkcounted counted) {
  g_line = line;
  g_direct = direct;
  g_counted = counted;
}

void vk_consolsink_print(const char *text, int colour) {
  // Replaced before both consoles, so neither one receives null.
  if (text == nullptr) text = "";
  vk_driver_printconsol(text);
  if (g_line) g_line(text, colour);
}

void vk_consolsink_direct() {
  if (g_direct) g_direct();
}

void vk_winbox_printcolorconsol(const char *text, int colour) { vk_consolsink_print(text, colour); }
void vk_winbox_printdirectconsol(const char *text, int colour) { vk_winbox_printcolorconsol(text, colour); }
void vk_winbox_printmessage(const char *text, int colour) { vk_winbox_printcolorconsol(text, colour); }
void vk_winbox_printconsol(const char *text) { vk_winbox_printcolorconsol(text, 0); }

void vk_winbox_print(const char *text) {
  vk_tstring message;
  vk_str_copy(message, text ? text : "");
  counted(message);
}

void vk_winbox_printint(const char *text, int value) {
  vk_tstring number;
  vk_str_inttodec(number, value);
  valued(text, number);
}

void vk_winbox_printhex(const char *text, int value) {
  // Starts empty because vk_str_appendhex adds to the string, unlike the conversions that fill it.
  vk_tstring number = "";
  vk_str_appendhex(number, value);
  valued(text, number);
}

void vk_winbox_printfloat(const char *text, float value) {
  vk_tstring number;
  vk_str_floattodec(number, value);
  valued(text, number);
}

void vk_winbox_printvoid(const char *text, void *value) {
  vk_tstring number;
  vk_str_longtohex(number, vk_long(vk_ptrtoword(value)));
  valued(text, number);
}

const vk_twinboxcolor *vk_winbox_getthemecolor(int n) {
  // The pointer leads into the constant table, so the caller must not free it.
  return n >= 0 && n < vk_winbox_nbthemecolor ? &themecolors[n] : nullptr;
}

void vk_consolsink_installfonts(vk_consolsinkfont font, vk_consolsinkprintfont printfont) {
  g_font = font;
  g_printfont = printfont;
}

const vk_twinboxfont *vk_consolsink_getfont(int font) { return g_font ? g_font(font) : nullptr; }

void vk_consolsink_printfont(const char *text, int xpos, int ypos, int font, int color) {
  if (g_printfont) g_printfont(text, xpos, ypos, font, color);
}
