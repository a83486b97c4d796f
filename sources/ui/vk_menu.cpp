// Game menus: the module state, the menu and entry records and their operations.
#include "ui/vk_menu.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_unicode.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_input.h"
#include "sound/vk_sound.h"
#include "ui/vk_menuprivate.h"

// Holds the menu module's single state and the operations that build and edit menus. The module
// owns a list of menus, each menu owns an array of entries, and each entry owns an array of locale
// ids. The module must be installed before a menu can be created; the menu is then formatted,
// filled with entries and made current, after which the per-frame code reads and updates the same
// records. Entry operations look their entry up by index through one checked function, so a bad
// index yields 0 or null, or changes nothing.
vk_tmenumodule *g_vk_menumodule = nullptr;

namespace {

vk_txarray *menus() { return g_vk_menumodule ? g_vk_menumodule->menus.get() : nullptr; }

// Releases what a menu owns: each entry's list, then the entries container.
void releaseentries(vk_tmenu *m) {
  vk_txarray *e = m->entries.get();
  // The lists go before the container, because the references to them are stored in the
  // container's cells.
  for (int i = 0; i < vk_xarray_getnbcell(e); i++) {
    vk_tmenuentry *n = static_cast<vk_tmenuentry *>(vk_xarray_getcell(e, i, 0));
    vk_xarray_free(n->entrylist.get(), VK_HERE);
    n->entrylist = nullptr;
  }
  vk_xarray_free(e, VK_HERE);
  m->entries = nullptr;
}

// Removes every reference the module keeps to a menu that goes away: the current menu, the
// entries that enter it (they become empty entries) and the parent of its own submenus.
void forget(vk_tmenu *gone) {
  // The module must be installed, as the pointer is used unchecked. The menu that goes away is
  // still in the list at this point, so the walk covers it as well.
  vk_tmenumodule *s = g_vk_menumodule;
  if (s->currentmenu.get() == gone) s->currentmenu = nullptr;
  for (void *c = vk_xarray_getcellfirst(menus(), 0); c; c = vk_xarray_getnextcell(menus(), c)) {
    vk_tmenu *m = static_cast<vk_tmenu *>(c);
    if (m->parentmenu.get() == gone) m->parentmenu = nullptr;
    vk_txarray *e = m->entries.get();
    for (int i = 0; i < vk_xarray_getnbcell(e); i++) {
      vk_tmenuentry *n = static_cast<vk_tmenuentry *>(vk_xarray_getcell(e, i, 0));
      // Link and type change together, so no entry is left typed as a submenu because of a menu
      // that is gone.
      if (n->submenu.get() == gone) {
        n->submenu = nullptr;
        n->type = vk_menu_entrytypeempty;
      }
    }
  }
}

}  // namespace

// Bounds check shared by the entry operations: with three entries, index 2 gives a record while 3
// and -1 give null. The pointer leads into the entries array, so it must not be kept across an
// insertion or deletion.
vk_tmenuentry *vk_menu_entry(vk_tmenu *menu, int index) {
  if (menu == nullptr || index < 0 || index >= vk_menu_nbentry(menu)) return nullptr;
  return static_cast<vk_tmenuentry *>(vk_xarray_getcell(menu->entries.get(), index, 0));
}

int vk_menu_nbentry(vk_tmenu *menu) { return menu ? vk_xarray_getnbcell(menu->entries.get()) : 0; }

// An empty name is silent, which is how a new menu behaves until its sounds are set.
void vk_menu_playsound(const char *name) {
  if (name && name[0]) vk_sound_play2d(name, 255, 256, 0, 0);
}

vk_tmenumodule *vk_menu_getmodule() { return g_vk_menumodule; }

void vk_menu_install() {
  // Installing twice starts afresh: the earlier module and its menus are released first.
  if (g_vk_menumodule) vk_menu_uninstall();
  g_vk_menumodule = static_cast<vk_tmenumodule *>(vk_mem_clearalloc(sizeof(vk_tmenumodule), VK_HERE));
  g_vk_menumodule->menus = vk_xarray_newdynamicfreelist(sizeof(vk_tmenu), VK_HERE);
  g_vk_menumodule->inputmode = vk_menu_inputmodeup;
}

void vk_menu_uninstall() {
  if (g_vk_menumodule == nullptr) return;
  // Cleared before the owners are called back, so a callback that asks for the current menu gets
  // null instead of one being destroyed.
  g_vk_menumodule->currentmenu = nullptr;
  // Every menu still alive goes, first menu first, with its owner told as free would.
  while (void *c = vk_xarray_getcellfirst(menus(), 0)) {
    vk_tmenu *m = static_cast<vk_tmenu *>(c);
    // The reference count plays no part here: a menu that still has holders is destroyed too. The
    // owner is told while the menu's entries still exist.
    if (m->header.parentclass && m->header.deleteparentclass) m->header.deleteparentclass(m->header.parentclass);
    releaseentries(m);
    vk_xarray_deletecurrentcell(menus(), m, VK_HERE);
  }
  // The container goes before the module, since menus() reads it through the module pointer.
  vk_xarray_free(menus(), VK_HERE);
  vk_mem_dealloc(g_vk_menumodule, VK_HERE);
  g_vk_menumodule = nullptr;
}

vk_tmenu *vk_menu_new() {
  if (g_vk_menumodule == nullptr) return nullptr;
  vk_tmenu *m = static_cast<vk_tmenu *>(vk_xarray_insertcellend(menus(), VK_HERE));
  if (m == nullptr) return nullptr;
  // Whatever is not set below starts at zero: the reference count, owner, parent menu, fonts,
  // sounds and highlighted entry.
  memset(static_cast<void *>(m), 0, sizeof *m);
  // The order must match the key indexes in the header: up, down, left, right, activate, return.
  // The strafe keys serve as left and right.
  static const int keys[6] = {vk_input_keyup,        vk_input_keydown,  vk_input_keystrafleft,
                              vk_input_keystrafright, vk_input_keyaction, vk_input_keymenu};
  memcpy(m->keys, keys, sizeof keys);
  // Half sizes: the highlight is centred on x = 128, so 112 makes it run from 16 to 240, and 5
  // makes it 10 high.
  m->cursorhalfwidth = 112.0f;
  m->cursorhalfheight = 5.0f;
  float z = vk_driver_getznearlimit();
  // -1 stands for no material, the value the background drawing tests for.
  m->bgmaterial = -1;
  m->bgdepth = z;
  m->animdepth = z;
  m->nameposx = 128.0f;
  m->nameposy = 5.0f;
  m->namealign = 1;
  m->namenbmaxchar = 512;
  m->entryposx = 10.0f;
  // With a spacing of 8 and six visible lines, the lines start at y = 10, 18, 26, 34, 42 and 50.
  m->entryposy = 10.0f;
  m->entrynbmaxchar = 512;
  m->entrylinespacing = 8.0f;
  m->entrynbscrollline = 6;
  m->activatedentry = -1;
  m->entries = vk_xarray_newarray(sizeof(vk_tmenuentry), VK_HERE);
  return m;
}

void vk_menu_free(vk_tmenu *menu) {
  if (menu == nullptr || g_vk_menumodule == nullptr) return;
  // Gives up one reference; the menu is destroyed only when the release reports that it should be.
  if (!vk_object_release(&menu->header)) return;
  // Runs while the menu still has its entries and its cell, because the walk passes through both.
  forget(menu);
  releaseentries(menu);
  vk_xarray_deletecurrentcell(menus(), menu, VK_HERE);
}

void vk_menu_addref(vk_tmenu *menu) {
  if (menu) menu->header.ref++;
}
int vk_menu_getref(vk_tmenu *menu) { return menu ? menu->header.ref : 0; }
void *vk_menu_getparentclass(vk_tmenu *menu) { return menu ? menu->header.parentclass.get() : nullptr; }
void vk_menu_setparentclass(vk_tmenu *menu, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(&menu->header, parentclass, deleteparentclass);
}

// Without a module the answer is 0, the same value as vk_menu_inputmodeup.
int vk_menu_getinputmode() { return g_vk_menumodule ? g_vk_menumodule->inputmode : 0; }
// The mode is stored unchecked; with a value outside the three constants no key acts.
void vk_menu_setinputmode(int mode) {
  if (g_vk_menumodule) g_vk_menumodule->inputmode = mode;
}
vk_tmenu *vk_menu_getcurrentmenu() { return g_vk_menumodule ? g_vk_menumodule->currentmenu.get() : nullptr; }
// Null leaves no menu current and plays nothing. The menu keeps the highlight it had, whereas
// entering it through a submenu entry puts the highlight back on the first entry.
void vk_menu_setcurrentmenu(vk_tmenu *menu) {
  if (g_vk_menumodule == nullptr) return;
  g_vk_menumodule->currentmenu = menu;
  if (menu) vk_menu_playsound(menu->soundok);
}

// Only the locale id is kept; the title text is looked up each time the menu is displayed.
void vk_menu_setname(vk_tmenu *menu, int localeid) { menu->titleid = localeid; }
// A null font is accepted: texts that use it are not drawn, and a null medium font gives lines a
// height of 0 for the cursor.
void vk_menu_setfont(vk_tmenu *menu, vk_tfont *tiny, vk_tfont *medium, vk_tfont *big, int cursor) {
  menu->tinyfont = tiny;
  menu->mediumfont = medium;
  menu->bigfont = big;
  menu->fontcursor = cursor;
}
void vk_menu_setinput(vk_tmenu *menu, int keyup, int keydown, int keyleft, int keyright, int keyactivate,
                      int keyreturn) {
  int k[6] = {keyup, keydown, keyleft, keyright, keyactivate, keyreturn};
  memcpy(menu->keys, k, sizeof k);
}
// Takes full sizes and stores halves, so a width of 224 is kept as 112. The offset is added to an
// entry's y to place the top edge of the highlight.
void vk_menu_setcursor(vk_tmenu *menu, float offsety, float sizex, float sizey) {
  menu->cursoroffsety = offsety;
  menu->cursorhalfwidth = sizex * 0.5f;
  menu->cursorhalfheight = sizey * 0.5f;
}
void vk_menu_setsound(vk_tmenu *menu, const char *soundok, const char *soundcancel) {
  vk_str_copy(menu->soundok, soundok ? soundok : "");
  vk_str_copy(menu->soundcancel, soundcancel ? soundcancel : "");
}
// A material with a nonzero render mode fills the screen with a sprite. Material -1 with
// vk_render_gourtrans gives two lines and a gradient in these colours.
void vk_menu_setbackground(vk_tmenu *menu, int materialindex, int render, int alpha, int red, int green, int blue,
                           float depth) {
  menu->bgmaterial = materialindex;
  menu->bgrender = render;
  menu->bgalpha = alpha;
  menu->bgred = red;
  menu->bggreen = green;
  menu->bgblue = blue;
  menu->bgdepth = depth;
}
// The offset is the y around which the bands swing; render mode 0 turns them off.
void vk_menu_setanim(vk_tmenu *menu, float offset, int render, int alpha, int red, int green, int blue, float depth) {
  menu->animoffset = offset;
  menu->animrender = render;
  menu->animalpha = alpha;
  menu->animred = red;
  menu->animgreen = green;
  menu->animblue = blue;
  menu->animdepth = depth;
}
void vk_menu_setnameformat(vk_tmenu *menu, float posx, float posy, int align, int nbmaxchar) {
  menu->nameposx = posx;
  menu->nameposy = posy;
  menu->namealign = align;
  menu->namenbmaxchar = nbmaxchar;
}
// The spacing is the distance between the tops of two lines, whatever the font's height. The last
// argument is how many entries show at once; with 0 none is drawn or reached by the cursor.
void vk_menu_setentryformat(vk_tmenu *menu, float posx, float posy, int align, int nbmaxchar, float linespacing,
                            int nbscrollline) {
  menu->entryposx = posx;
  menu->entryposy = posy;
  menu->entryalign = align;
  menu->entrynbmaxchar = nbmaxchar;
  menu->entrylinespacing = linespacing;
  menu->entrynbscrollline = nbscrollline;
}
// Only the x and the alignment are separate: values share the line, the medium font and the wrap
// limit of the entry names.
void vk_menu_setentrylistformat(vk_tmenu *menu, float posx, int align) {
  menu->listposx = posx;
  menu->listalign = align;
}

int vk_menu_insertentry(vk_tmenu *menu) {
  vk_tmenuentry *n = static_cast<vk_tmenuentry *>(vk_xarray_insertcellend(menu->entries.get(), VK_HERE));
  if (n == nullptr) return 0;
  n->enabled = 1;
  n->entrylist = vk_xarray_newarray(sizeof(int), VK_HERE);
  // Inserting moves the highlight back to the first entry, even in a menu that is on screen.
  menu->currententry = 0;
  menu->activatedentry = -1;
  return vk_menu_nbentry(menu) - 1;
}

void vk_menu_deleteentry(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n == nullptr) return;
  // The submenu is unlinked, not freed. Its parent is cleared only if it is still this menu, so a
  // submenu since attached elsewhere keeps its newer parent.
  if (vk_tmenu *sub = n->submenu.get(); sub && sub->parentmenu.get() == menu) sub->parentmenu = nullptr;
  // Freed first, as the reference to the list disappears with the cell. Entries after the deleted
  // one then move down an index: without entry 1, the former entry 2 is entry 1.
  vk_xarray_free(n->entrylist.get(), VK_HERE);
  vk_xarray_deletecell(menu->entries.get(), entryindex, VK_HERE);
}

int vk_menu_getcurrententry(vk_tmenu *menu) { return menu->currententry; }
int vk_menu_getactivatedentry(vk_tmenu *menu) { return menu->activatedentry; }

uint16_t *vk_menu_getentryname(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? n->name : nullptr;
}
void vk_menu_setentryname(vk_tmenu *menu, int entryindex, const uint16_t *name) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n) vk_unicode_copy(n->name, name);
}
void vk_menu_enableentry(vk_tmenu *menu, int entryindex) {
  if (vk_tmenuentry *n = vk_menu_entry(menu, entryindex)) n->enabled = 1;
}
void vk_menu_disableentry(vk_tmenu *menu, int entryindex) {
  if (vk_tmenuentry *n = vk_menu_entry(menu, entryindex)) n->enabled = 0;
}
// 0 means either disabled or no such entry.
int vk_menu_isentryenabled(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? n->enabled : 0;
}
int vk_menu_getentrytype(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? n->type : 0;
}
// Changes the type alone; the value, list and submenu stay as they are. Attaching a submenu
// through vk_menu_setentrysubmenu sets the type as well.
void vk_menu_setentrytype(vk_tmenu *menu, int entryindex, int type) {
  if (vk_tmenuentry *n = vk_menu_entry(menu, entryindex)) n->type = type;
}
int vk_menu_getentryvalue(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? n->value : 0;
}
// Not limited to the type's range. The next step wraps it: a spinner set to 95 and stepped up
// reaches 105 and becomes 0.
void vk_menu_setentryvalue(vk_tmenu *menu, int entryindex, int value) {
  if (vk_tmenuentry *n = vk_menu_entry(menu, entryindex)) n->value = value;
}
vk_tmenu *vk_menu_getentrysubmenu(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? n->submenu.get() : nullptr;
}
void vk_menu_setentrysubmenu(vk_tmenu *menu, int entryindex, vk_tmenu *submenu) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n == nullptr) return;
  n->type = vk_menu_entrytypeempty;
  // The old link is cut before the new one is made, so setting the same submenu again still ends
  // with its parent set. A null submenu leaves an empty entry.
  if (vk_tmenu *old = n->submenu.get()) old->parentmenu = nullptr;
  n->submenu = submenu;
  if (submenu) {
    n->type = vk_menu_entrytypesubmenu;
    submenu->parentmenu = menu;
  }
}

// Returns the new item's index, so the second insertion gives 1. The entry's type is untouched and
// has to be set to list separately.
int vk_menu_insertentrylist(vk_tmenu *menu, int entryindex, int localeid) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n == nullptr) return 0;
  int *c = static_cast<int *>(vk_xarray_insertcellend(n->entrylist.get(), VK_HERE));
  if (c) *c = localeid;
  return vk_xarray_getnbcell(n->entrylist.get()) - 1;
}
// The entry's value is not adjusted: with value 3 in a list cut from four items to three, the next
// step right gives 0 and the next step left gives 2.
void vk_menu_deleteentrylist(vk_tmenu *menu, int entryindex, int listindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n && listindex >= 0 && listindex < vk_xarray_getnbcell(n->entrylist.get()))
    vk_xarray_deletecell(n->entrylist.get(), listindex, VK_HERE);
}
void vk_menu_deleteallentrylist(vk_tmenu *menu, int entryindex) {
  // Empties the list but keeps its container, which later insertions need.
  if (vk_tmenuentry *n = vk_menu_entry(menu, entryindex)) vk_xarray_deleteall(n->entrylist.get(), VK_HERE);
}
int vk_menu_getnbentrylist(vk_tmenu *menu, int entryindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  return n ? vk_xarray_getnbcell(n->entrylist.get()) : 0;
}
int vk_menu_getentrylist(vk_tmenu *menu, int entryindex, int listindex) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n == nullptr || listindex < 0 || listindex >= vk_xarray_getnbcell(n->entrylist.get())) return 0;
  return vk_xarray_getcellint(n->entrylist.get(), listindex, 0);
}
// Replaces an existing item only; an index past the end does not extend the list.
void vk_menu_setentrylist(vk_tmenu *menu, int entryindex, int listindex, int localeid) {
  vk_tmenuentry *n = vk_menu_entry(menu, entryindex);
  if (n && listindex >= 0 && listindex < vk_xarray_getnbcell(n->entrylist.get()))
    vk_xarray_setcellint(n->entrylist.get(), listindex, 0, localeid);
}
