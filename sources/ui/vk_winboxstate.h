// Window toolkit: the process-wide toolkit state, shared by the toolkit's own units.
#pragma once

#include "core/vk_types.h"
#include "ui/vk_winbox.h"

struct vk_tbitmap;

enum {
  vk_winbox_consolnbline = 500,
  vk_winbox_consolnbchar = 70,
  vk_winbox_consoltextsize = vk_winbox_consolnbline * vk_winbox_consolnbchar,
};

// One record for the process; every field is zero before install. The skin pictures and the font
// table are not read yet: those fields stay empty.
struct vk_twinbox {
  int32_t installed;
  vk_twinboxcolor color[vk_winbox_nbthemecolor];
  int32_t nbfont;
  vk_ref<void> font;
  vk_ref<vk_tbitmap> cursor, waitcursor, logo, mainmenu, submenuselect, iconbar, icons, winbutton;
  vk_ref<vk_tbitmap> winborderleft, winborderright, winborderbottom, button, togglebutton;
  vk_ref<vk_tbitmap> hscroller, hcursor, vscroller, vcursor, colorpck, progressbar, checkbox, togglecheckbox;
  vk_ref<vk_tbitmap> slider, spinner, droplist, buttonup, buttondown, buttonleft, buttonright;
  int32_t globalprogress;
  char currenttheme[64];
  int32_t titlecapwidth;
  int32_t titletextoffset;
  int32_t scrollerbuttonsize;
  int32_t menubarfirst;
  int32_t menubarvisible;
  vk_ref<char> consoltext;       // 500 lines of 70 characters, line 499 the newest
  vk_ref<uint16_t> consolcolor;  // the RGB565 colour of each line
  int32_t consolfirstline;
  int32_t consolprintcount;
  char savedvolume[512];
  char saveddirectory[512];
};
static_assert(sizeof(vk_twinbox) == 1352, "the toolkit state keeps its 32-bit layout");

extern vk_twinbox vk_winbox_state;

// The console stores are twice the console's size: `consoltext` and `consolcolor` point at a
// window of 500 lines inside them that slides forward by one line for every new line and moves
// back to the start only when it reaches the end, so that a new line moves the whole console
// once in 500 lines instead of every time. The stores' own starts, for the moves and the release.
struct vk_twinboxconsolstore {
  char *text;
  uint16_t *colour;
};
extern vk_twinboxconsolstore vk_winbox_consolstore;

// Whether the toolkit is usable: its console stores exist (from install to uninstall).
inline bool vk_winbox_isusable() { return vk_winbox_state.consoltext != nullptr; }

// Whether the toolkit can draw windows, menus and lists: its logo picture is loaded. Install
// without the logo leaves the console working (isusable) and every window operation idle.
inline bool vk_winbox_haswindows() { return vk_winbox_state.logo != nullptr; }

// Draws the highlight picture (`submenuselect`) along a row of `width` places from x: its first
// column at each place, so that the highlight ends with the row (drawn whole at the last places the
// 64-pixel picture would reach past it). Nothing without the picture.
void vk_winboxprivate_drawhighlight(int x, int y, int width, int drawtype);

// Inserts the built-in fonts 0, 1 and 2 (install).
void vk_winboxprivate_insertbuiltinfonts();

// The toolkit's console as the console sink sees it.
void vk_winboxprivate_consolline(const char *text, int colour);
// The console sink's count of the print family: every eighth call shows the console window.
void vk_winboxprivate_consolcounted();
// Closes the log file the console keeps open between lines.
void vk_winboxprivate_consolclose();
