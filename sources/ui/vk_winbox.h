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

// The console window shown once (drawn, flushed and killed again; the first line shown becomes
// 473, the newest 27 lines) and the full-screen direct console: the draw buffer filled with 0x0008, a white frame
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

// ---------------------------------------------------------------------------------------------
// Windows: a client bitmap framed by the skin's title bar, side borders and bottom border, drawn
// straight into the screen's draw buffer. A window saves the screen under it when it is created,
// refreshed or moved and puts it back when it is killed; each frame its owner draws it
// (windowdisplay), runs one event pass (windowtestdynamic or the waiting windowtest) and reads
// the hit flags of its widgets. There is no list of open windows for drawing; the toolkit only
// remembers which window addresses are alive, so that scripts cannot hand it others.

enum {
  vk_wbwindow_flagnone = 0x0,
  vk_wbwindow_flagnoheader = 0x1,  // no title bar, borders or bottom
  vk_wbwindow_flaglockposx = 0x2,  // a title drag does not move the window across
  vk_wbwindow_flaglockposy = 0x4,  // a title drag does not move the window up or down
};

struct vk_twinboxmenu;  // a window menu (menus)
struct vk_twbresource;  // a widget record (widgets)

// One window. Derived sizes: outer width = clientsizex + 2 x headsizex, outer height = headsizey
// + clientsizey + bottomsizey; the client origin on the screen is (posx + headsizex, posy +
// headsizey). The chrome sizes are the theme pictures' when the window was created.
struct vk_twbwindow {
  char name[512];        // name and title text, at most 511 characters
  int32_t flag;          // vk_wbwindow_flag*
  int32_t posx, posy;    // top-left corner of the outer frame on the screen, maybe off screen
  int32_t headsizex;     // width of each side border (0 with no header)
  int32_t headsizey;     // height of the title bar (0 with no header)
  int32_t bottomsizey;   // height of the bottom border (0 with no header)
  int32_t clientsizex;   // size of the client bitmap at creation
  int32_t clientsizey;
  vk_ref<vk_twinboxmenu> menu;      // owned by the window, or null
  int32_t nbresource;               // number of widgets
  vk_ref<vk_twbresource> resource;  // contiguous widget records, owned by the window
  vk_ref<vk_tbitmap> bitmap;        // client bitmap, owned by the window
  vk_ref<uint16_t> background;      // saved screen: the on-screen part of the outer rectangle
};
static_assert(sizeof(vk_twbwindow) == 564, "a window keeps its 32-bit layout");

// Whether the address is a window made by windowcreate and not killed yet (null is not).
bool vk_winbox_windowislive(const void *window);

vk_twbwindow *vk_winbox_windowcreate(const char *name, vk_tbitmap *bitmap, vk_twinboxmenu *menu, int flag, int posx,
                                     int posy);
void vk_winbox_windowkill(vk_twbwindow *window);
void vk_winbox_windowrefresh(vk_twbwindow *window);
void vk_winbox_windowsetpos(vk_twbwindow *window, int posx, int posy);
vk_tbitmap *vk_winbox_windowgetbitmap(vk_twbwindow *window);
int vk_winbox_windowgetsizex(vk_twbwindow *window);  // outer width
int vk_winbox_windowgetsizey(vk_twbwindow *window);  // outer height
int vk_winbox_windowgetposx(vk_twbwindow *window);
int vk_winbox_windowgetposy(vk_twbwindow *window);
int vk_winbox_windowgetheadsizex(vk_twbwindow *window);
int vk_winbox_windowgetheadsizey(vk_twbwindow *window);
int vk_winbox_windowgetuserposx(vk_twbwindow *window);  // client origin on the screen
int vk_winbox_windowgetuserposy(vk_twbwindow *window);
// A new client bitmap in the toolkit's look: (2 sizex + 2) by (2 sizey + 2) pixels, 18 rows
// more with a menu (whose strip it carries), a grey gradient, packed.
vk_tbitmap *vk_winbox_windowcreatebitmap(const char *name, int sizex, int sizey, vk_twinboxmenu *menu);

// Drawing at client coordinates (the screen operations' own colour and draw type arguments).
void vk_winbox_windowgetpixel(vk_twbwindow *window, int x, int y, int *red, int *green, int *blue);
void vk_winbox_windowdrawpixel(vk_twbwindow *window, int x, int y, int alpha, int red, int green, int blue,
                               int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_winbox_windowdrawline(vk_twbwindow *window, int x1, int y1, int x2, int y2, int alpha, int red, int green,
                              int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
// Draw types -1 and -2 draw a raised and a sunken etched frame in the theme colours.
void vk_winbox_windowdrawsquare(vk_twbwindow *window, int startx, int starty, int sizex, int sizey, int alpha,
                                int red, int green, int blue, int drawtype, int drawalpha, int drawred,
                                int drawgreen, int drawblue);
void vk_winbox_windowdrawbox(vk_twbwindow *window, int startx, int starty, int sizex, int sizey, int alpha, int red,
                             int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen,
                             int drawblue);
// The blits take the factors 255 whatever the four factor arguments say.
void vk_winbox_windowdrawbitmapblock(vk_twbwindow *window, int startx, int starty, int blockstartx, int blockstarty,
                                     int blocksizex, int blocksizey, vk_tbitmap *bitmap, int drawtype, int drawalpha,
                                     int drawred, int drawgreen, int drawblue);
void vk_winbox_windowdrawbitmap(vk_twbwindow *window, int startx, int starty, vk_tbitmap *bitmap, int drawtype,
                                int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_winbox_windowdrawbitmapzoom(vk_twbwindow *window, int startx, int starty, int sizex, int sizey,
                                    int blockstartx, int blockstarty, int blocksizex, int blocksizey,
                                    vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred, int drawgreen,
                                    int drawblue);
void vk_winbox_windowdrawbitmaprotozoom(vk_twbwindow *window, int startx, int starty, int sizex, int sizey,
                                        int blockstartx, int blockstarty, int blocksizex, int blocksizey, int angle,
                                        vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred,
                                        int drawgreen, int drawblue);
void vk_winbox_windowprint(vk_twbwindow *window, const char *text, int posx, int posy, int font, int color);
void vk_winbox_windowprintpassword(vk_twbwindow *window, const char *text, int posx, int posy, int font,
                                   int color);
void vk_winbox_windowinput(vk_twbwindow *window, char *text, int maxchar, int posx, int posy, int backcolor,
                           int font, int color);
void vk_winbox_windowinputpassword(vk_twbwindow *window, char *text, int maxchar, int posx, int posy,
                                   int backcolor, int font, int color);

// One frame of the window on the draw buffer (no flush): the saved background, the chrome, the
// client bitmap, the menu headings and the changing part of every widget.
void vk_winbox_windowdisplay(vk_twbwindow *window);
// Event passes: the waiting one handles the next click, the dynamic one the pointer's state once.
// Results: -1 closed (close box, "Close" of the "System" menu) or toolkit not usable; heading x
// 256 + item for a menu choice (x = y = -1); 0 otherwise, with x, y the click's client
// coordinates, -2, -2 after a window drag, -1, -1 for anything else.
int vk_winbox_windowtest(vk_twbwindow *window, int *x, int *y);
int vk_winbox_windowtestdynamic(vk_twbwindow *window, int *x, int *y);

// The progress window (always centred; the position is not used) and one update of it: the text,
// the task's and the global progress as bars with percentages (0..256), the newest 8 console
// lines, one input frame. In console mode the update is one console line.
vk_twbwindow *vk_winbox_installprogress(int posx, int posy);
void vk_winbox_progress(vk_twbwindow *window, const char *text, int font, int progress);
void vk_winbox_uninstallprogress(vk_twbwindow *window);

// An empty routine taking one pointer (the debugger's "Memory" button).
void vk_winbox_nothing(void *pointer);
