// Window toolkit: install and uninstall, the console that every module prints into (standard
// output, the log file and the 500-line console buffer), and the theme colours.
#pragma once

#include "core/vk_consolsink.h"
#include "core/vk_types.h"

// Install: allocates the console stores (zero-filled) and makes the toolkit usable; from then on
// console lines also reach the log file and the console buffer. Returns 0. A second install first
// frees what the first one holds.
int vk_winbox_install();
// Frees what install made, puts the file module's volume and directory back; lines reach standard
// output only again.
void vk_winbox_uninstall();

// The road of a console line and the print family (vk_winbox_printconsol, vk_winbox_print, ...)
// are the console sink's (core/vk_consolsink.h), which every module below the toolkit prints
// through; install makes the toolkit the sink's console.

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

// The console window shown once (nothing is drawn until windows exist; it sets the first line
// shown) and the full-screen direct console: the draw buffer filled with 0x0008, a white frame
// about a centred text area of 70 by 28 cells and the newest 27 lines in theme colour 4, font 1
// on screens wider than 639 pixels, else font 0; then a flush. directconsol shows it and waits
// for a click (not without a window).
void vk_winbox_showconsol(int posx, int posy);
void vk_winbox_showdirectconsol();
void vk_winbox_directconsol();

// The theme colours (vk_twinboxcolor, vk_winbox_getthemecolor) are the console sink's table.
int vk_winbox_getcolor0();
int vk_winbox_getcolor1();
int vk_winbox_getcolor2();
int vk_winbox_getcolor3();
int vk_winbox_getcolor4();

// Themes: "mvk" (the built-in skin) or one of "mvk18", "morph", "origin", "osx", "r95", "solar",
// "wb3", "wb4", whose title and border pictures come from the skin archive
// "morvelan_xresources.dsc" beside the executable, mounted while the theme switches. "auto" is
// "r95", "random" one of the nine by the current second. getcurrenttheme is the state's own text.
char *vk_winbox_getcurrenttheme();
void vk_winbox_setcurrenttheme(const char *name);
// The global progress value, stored clamped to 0..256.
int vk_winbox_getglobalprogress();
void vk_winbox_setglobalprogress(int value);
// One input frame with the wait cursor shown.
void vk_winbox_displaywaitcursor();
// Icon id of the icon sheet (24 by 24, 20 to a row) as a new 16-bit bitmap "icon<id>"; null
// without the sheet.
struct vk_tbitmap;
vk_tbitmap *vk_winbox_createicon(int id);
int vk_winbox_windoweditor();
void vk_winbox_memoryedit(void *address);

// ---------------------------------------------------------------------------------------------
// Fonts: a table of bitmap fonts by index. Install inserts the three built-in ones.

enum {
  vk_winboxfont_typemonospaced = 0,
  vk_winboxfont_typeproportional = 1,
};
enum {
  vk_winbox_flagfontnone = 0x0,
  vk_winbox_flagfontunderlined = 0x1,
  vk_winbox_flagfontoutlined = 0x2,
  vk_winbox_flagfontshadowed = 0x4,
  vk_winbox_flagfontencrusted = 0x8,
};

// The font record (vk_twinboxfont) and the built-in font indices are the console sink's, which
// the drawing modules below the toolkit read the fonts through.
// The font record at an index, null outside the table (for the bitmap text drawing).
const vk_twinboxfont *vk_winbox_getfont(int font);
int vk_winbox_getnbfont();

// The table takes the bitmap over (converted to 8 bits and unpacked) and returns the new index;
// -1 for a null bitmap. replacefont keeps the font unless the type matches; the bitmap is freed
// whenever it is not taken.
int vk_winbox_insertfont(vk_tbitmap *bitmap, int sizex, int sizey, int type);
void vk_winbox_replacefont(vk_tbitmap *bitmap, int sizex, int sizey, int font, int type);
void vk_winbox_freefont();
int vk_winbox_getnamedfont(const char *name);
char *vk_winbox_getfontname(int index);
int vk_winbox_getfontsizex(int font);
int vk_winbox_getfontsizey(int font);
int vk_winbox_getfonttype(int index);
// The advance of a code; codes outside 32..127 answer the advance of ".".
int vk_winbox_getfontcellsize(int index, int symbolindex);
// The width of a text (at most 512 characters; codes below 32 and from 128 count as ".").
int vk_winbox_getfonttextsize(int index, const char *text);

// Printing on the screen at the text's top-left corner. Colours are RGB565 (low 16 bits); -1
// colours program text by its syntax, -2, -3 and -4 continue a comment, a double-quoted or a
// single-quoted string of an earlier line.
void vk_winbox_printfont(const char *text, int xpos, int ypos, int font, int color);
// Effects: outlined wins over shadowed, shadowed over encrusted; underlined adds a line. lowcolor
// and highcolor -1 stand for theme colours 0 and 3.
void vk_winbox_printfontextended(const char *text, int xpos, int ypos, int font, int fontcolor, int lowcolor,
                                 int highcolor, int flag);
void vk_winbox_printpasswordfont(const char *text, int xpos, int ypos, int font, int color);
// The syntax state after the first index characters (all for a negative index) as the colour code
// that continues it: -1 normal, -2 comment, -3 double-quoted, -4 single-quoted.
int vk_winbox_getsyntaxcolorfont(const char *string, int index);
// Line inputs on a text of 512 bytes: the modal one until Enter, Escape or a left click; the
// per-frame one appends and deletes at the end and answers 1 on Enter. The password input shows
// asterisks and writes the typed text back like the others.
void vk_winbox_inputfont(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color);
int vk_winbox_inputfontdynamic(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color);
void vk_winbox_inputpasswordfont(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color);

// The module's import callback and its ginstall twin.
int vk_winbox_importcb();
int vk_winbox_ginstall();
