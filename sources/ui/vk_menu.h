// Game menus: a title, a scrolling column of entries (empty, boolean, spinner, list, submenu)
// with a value column, a pulsing highlight, animated bands and a background, run each frame from
// the logical input keys and the screen cursor. Positions are in a 256 by 256 layout space.
#pragma once

#include "bitmap/vk_font.h"
#include "core/vk_types.h"
#include "core/vk_xarray.h"

enum {
  vk_menu_inputmodeup = 0,
  vk_menu_inputmodedown = 1,
  vk_menu_inputmodecontinuous = 2,
};

enum {
  vk_menu_entrytypeempty = 0,
  vk_menu_entrytypeboolean = 1,
  vk_menu_entrytypespinner = 2,
  vk_menu_entrytypelist = 3,
  vk_menu_entrytypesubmenu = 4,
};

// Indexes of the five polled keys in the module's key states and in a menu's keys.
enum { vk_menu_keyup, vk_menu_keydown, vk_menu_keyleft, vk_menu_keyright, vk_menu_keyactivate, vk_menu_keyreturn };

struct vk_tmenu {
  char name[vk_stringsize];  // the named object's name; stored only
  vk_tobjectheader header;
  int titleid;
  vk_ref<vk_tmenu> parentmenu;  // the menu one of whose entries enters this one
  vk_ref<vk_tfont> tinyfont, mediumfont, bigfont;
  int fontcursor;
  int keys[6];  // logical keys: up, down, left, right, activate, return
  float cursoroffsety, cursorhalfwidth, cursorhalfheight;
  char soundok[vk_stringsize];
  char soundcancel[vk_stringsize];
  int bgmaterial, bgrender, bgalpha, bgred, bggreen, bgblue;
  float bgdepth;
  int animrender, animalpha, animred, animgreen, animblue;
  float animoffset, animdepth;
  float nameposx, nameposy;
  int namealign, namenbmaxchar;
  float entryposx, entryposy;
  int entryalign, entrynbmaxchar;
  float entrylinespacing;
  int entrynbscrollline;
  float listposx;
  int listalign;
  int currententry, firstentry, activatedentry;
  vk_ref<vk_txarray> entries;  // array kind, one vk_tmenuentry per cell
};
static_assert(sizeof(vk_tmenu) == 512 + 12 + 4 * 15 + 1024 + 4 * 30, "a menu is its name, header, sounds and 45 words");

struct vk_tmenuentry {
  uint16_t name[vk_stringsize];
  int enabled;
  int type;
  int value;
  vk_ref<vk_txarray> entrylist;  // array kind, one locale id per cell
  vk_ref<vk_tmenu> submenu;
};
static_assert(sizeof(vk_tmenuentry) == 1024 + 20, "an entry is its name and five words");

struct vk_tmenumodule {
  vk_ref<vk_txarray> menus;  // dynamic free list whose cells are the menus
  vk_ref<vk_tmenu> currentmenu;
  int inputmode;
  int keystates[5];  // 0 up, 1 pressed, 2 held, 3 released
  int pulse;         // highlight phase in ms
  int animtime;      // band phase in ms
  int lastcursorx, lastcursory;
};
static_assert(sizeof(vk_tmenumodule) == 48, "the menu module is twelve words");

int vk_menu_importcb();
int vk_menu_ginstall();
void vk_menu_install();
void vk_menu_uninstall();
// The module state, null before install (for tests).
vk_tmenumodule *vk_menu_getmodule();

void *vk_menu_getparentclass(vk_tmenu *menu);
void vk_menu_setparentclass(vk_tmenu *menu, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tmenu *vk_menu_new();
void vk_menu_free(vk_tmenu *menu);
void vk_menu_addref(vk_tmenu *menu);
int vk_menu_getref(vk_tmenu *menu);

void vk_menu_manage();
void vk_menu_display();
int vk_menu_getinputmode();
void vk_menu_setinputmode(int mode);
vk_tmenu *vk_menu_getcurrentmenu();
void vk_menu_setcurrentmenu(vk_tmenu *menu);

void vk_menu_setname(vk_tmenu *menu, int localeid);
void vk_menu_setfont(vk_tmenu *menu, vk_tfont *tiny, vk_tfont *medium, vk_tfont *big, int cursor);
void vk_menu_setinput(vk_tmenu *menu, int keyup, int keydown, int keyleft, int keyright, int keyactivate,
                      int keyreturn);
void vk_menu_setcursor(vk_tmenu *menu, float offsety, float sizex, float sizey);
void vk_menu_setsound(vk_tmenu *menu, const char *soundok, const char *soundcancel);
void vk_menu_setbackground(vk_tmenu *menu, int materialindex, int render, int alpha, int red, int green, int blue,
                           float depth);
void vk_menu_setanim(vk_tmenu *menu, float offset, int render, int alpha, int red, int green, int blue, float depth);
void vk_menu_setnameformat(vk_tmenu *menu, float posx, float posy, int align, int nbmaxchar);
void vk_menu_setentryformat(vk_tmenu *menu, float posx, float posy, int align, int nbmaxchar, float linespacing,
                            int nbscrollline);
void vk_menu_setentrylistformat(vk_tmenu *menu, float posx, int align);

int vk_menu_insertentry(vk_tmenu *menu);
void vk_menu_deleteentry(vk_tmenu *menu, int entryindex);
int vk_menu_getcurrententry(vk_tmenu *menu);
int vk_menu_getactivatedentry(vk_tmenu *menu);
// Points into the entry: stale after the next insertion or deletion of an entry of the menu.
uint16_t *vk_menu_getentryname(vk_tmenu *menu, int entryindex);
void vk_menu_setentryname(vk_tmenu *menu, int entryindex, const uint16_t *name);
void vk_menu_enableentry(vk_tmenu *menu, int entryindex);
void vk_menu_disableentry(vk_tmenu *menu, int entryindex);
int vk_menu_isentryenabled(vk_tmenu *menu, int entryindex);
int vk_menu_getentrytype(vk_tmenu *menu, int entryindex);
void vk_menu_setentrytype(vk_tmenu *menu, int entryindex, int type);
int vk_menu_getentryvalue(vk_tmenu *menu, int entryindex);
void vk_menu_setentryvalue(vk_tmenu *menu, int entryindex, int value);
vk_tmenu *vk_menu_getentrysubmenu(vk_tmenu *menu, int entryindex);
void vk_menu_setentrysubmenu(vk_tmenu *menu, int entryindex, vk_tmenu *submenu);
int vk_menu_insertentrylist(vk_tmenu *menu, int entryindex, int localeid);
void vk_menu_deleteentrylist(vk_tmenu *menu, int entryindex, int listindex);
void vk_menu_deleteallentrylist(vk_tmenu *menu, int entryindex);
int vk_menu_getnbentrylist(vk_tmenu *menu, int entryindex);
int vk_menu_getentrylist(vk_tmenu *menu, int entryindex, int listindex);
void vk_menu_setentrylist(vk_tmenu *menu, int entryindex, int listindex, int localeid);
