// Script operations of the window toolkit's widgets, menus and bit mask box.
//
// A widget keeps the addresses of the script's variables and writes through them while its window
// lives, so the creators refuse (a line naming the argument, an execution error, nothing created) a
// variable that is null, lies outside live script storage (a table or a heap block: a number handed
// where a variable belongs is no variable), or where fewer bytes than it needs are held: 4 for an
// int, 512 for a text and for the drop list's name (which may be null: the list then shows "null").
#include <cstdio>

#include "bitmap/vk_bitmap.h"
#include "script/vk_pimscript.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxwidget.h"

namespace {

using namespace vk_pimscript;

// The name of the operation the running instruction calls.
const char *operation() {
  const vk_tpiminstruction *i = vk_pim_currentinstruction;
  if (vk_pim_currentclass == nullptr || i == nullptr || i->nboperand < 1) return "vk_winbox";
  return vk_pim_namesget(vk_pim_currentclass->symbols, i->operands[0].symbol);
}

// The window argument: null (reported by the caller) unless it is a live window.
vk_twbwindow *windowat(int n) { return vk_winbox_windowislive(P(n)) ? static_cast<vk_twbwindow *>(P(n)) : nullptr; }

vk_tbitmap *bitmapat(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// The arguments of one creator call: the window, its name and text, and the variables checked as
// they are read. ok() is false when any of them was refused.
struct creation {
  vk_twbwindow *window = windowat(0);
  S name{1}, text{2};
  bool refused = window == nullptr;

  int *var(int n) {
    int *p = static_cast<int *>(P(n));
    check(p, n, 4, false);
    return p;
  }
  char *string(int n, bool nullable) {
    char *p = C(n);
    check(p, n, vk_stringsize, nullable);
    return p;
  }
  void check(const void *p, int n, int size, bool nullable) {
    if (p == nullptr ? nullable : instorage(p, size)) return;
    refused = true;
    char line[vk_stringsize + 128];
    snprintf(line, sizeof line, "%s() error: argument %d is no script variable of %d bytes: 0x%x", operation(),
             n + 1, size, vk_ptrtoword(p));
    vk_winbox_printcolorconsol(line, 0x8000);
  }
  bool ok() {
    if (refused) vk_pim_executionerror(VK_HERE);
    return !refused;
  }
};

template <void (*op)(vk_twbwindow *, const char *, const char *, int, int, int)>
int create3() {
  creation c;
  if (c.ok()) op(c.window, c.name, c.text, I(3), I(4), I(5));
  return 0;
}

// The kinds on one int variable: posx, posy, two ints (mask and comp, or min and max), value, shortcut.
template <void (*op)(vk_twbwindow *, const char *, const char *, int, int, int, int, int *, int)>
int createvalued() {
  creation c;
  int *value = c.var(7);
  if (c.ok()) op(c.window, c.name, c.text, I(3), I(4), I(5), I(6), value, I(8));
  return 0;
}

// The button kinds: icon, posx, posy, sizex, sizey, shortcut.
template <void (*op)(vk_twbwindow *, const char *, const char *, vk_tbitmap *, int, int, int, int, int)>
int createbutton() {
  creation c;
  if (c.ok()) op(c.window, c.name, c.text, bitmapat(3), I(4), I(5), I(6), I(7), I(8));
  return 0;
}

// The framed kinds: posx, posy, sizex, sizey, shortcut.
template <void (*op)(vk_twbwindow *, const char *, const char *, int, int, int, int, int)>
int createframed() {
  creation c;
  if (c.ok()) op(c.window, c.name, c.text, I(3), I(4), I(5), I(6), I(7));
  return 0;
}

// The text fields: posx, posy, sizex, value, shortcut.
template <void (*op)(vk_twbwindow *, const char *, const char *, int, int, int, char *, int)>
int createtext() {
  creation c;
  char *value = c.string(6, false);
  if (c.ok()) op(c.window, c.name, c.text, I(3), I(4), I(5), value, I(7));
  return 0;
}

// The scrollers: posx, posy, size, min, max, fast, cursor, inertia, shortcut.
template <void (*op)(vk_twbwindow *, const char *, const char *, int, int, int, int *, int *, int, int *, int *,
                     int)>
int createscroller() {
  creation c;
  int *min = c.var(6), *max = c.var(7), *cursor = c.var(9), *inertia = c.var(10);
  if (c.ok()) op(c.window, c.name, c.text, I(3), I(4), I(5), min, max, I(8), cursor, inertia, I(11));
  return 0;
}

int createintinput() {
  creation c;
  int *value = c.var(8);
  if (c.ok())
    vk_winbox_windowcreateintinputressource(c.window, c.name, c.text, I(3), I(4), I(5), I(6), I(7), value, I(9));
  return 0;
}

int createline() {
  creation c;
  if (c.ok()) vk_winbox_windowcreatelineressource(c.window, c.name, c.text, I(3), I(4), I(5), I(6));
  return 0;
}

int createcolor() {
  creation c;
  int *a = c.var(5), *r = c.var(6), *g = c.var(7), *b = c.var(8);
  if (c.ok()) vk_winbox_windowcreatecolorressource(c.window, c.name, c.text, I(3), I(4), a, r, g, b, I(9));
  return 0;
}

int createdroplist() {
  creation c;
  char *list = c.string(5, true);
  if (c.ok()) vk_winbox_windowcreatedroplistressource(c.window, c.name, c.text, I(3), I(4), list, I(6));
  return 0;
}

int createcustombutton() {
  creation c;
  if (c.ok()) vk_winbox_windowcreatecustombuttonressource(c.window, c.name, c.text, I(3), I(4), I(5), I(6));
  return 0;
}

// The lookups: (window, name). Menus: the wrappers made from the operations' signatures report a
// null menu; rollchildmenu's child may be null (no heading: 0), getmenu's menu too (-1).
template <int (*op)(vk_twbwindow *, const char *)>
int lookup() {
  vk_twbwindow *window = windowat(0);
  VK_PIMSCRIPT_NULL(window, 0);
  return op(window, S(1));
}

int setresourceused() {
  vk_twbwindow *window = windowat(0);
  VK_PIMSCRIPT_NULL(window, 0);
  vk_winbox_windowsetresourceused(window, S(1), I(2));
  return 0;
}

vk_twinboxmenu *menuat(int n) { return static_cast<vk_twinboxmenu *>(P(n)); }

int rollchildmenu() {
  vk_twinboxmenu *menu = menuat(0);
  VK_PIMSCRIPT_NULL(menu, 0);
  return vk_winbox_rollchildmenu(menu, I(1), menuat(2), I(3));
}

int idmodify() {
  int id = I(1);
  vk_winbox_idmodify(S(0), &id, I(2), I(3));
  out(1, id);
  return 0;
}

}  // namespace

const vk_tpimbinding vk_winboxwidget_bindings[] = {
    vk_pim_bindint("vk_winbox_windowcreatetextressource", create3<vk_winbox_windowcreatetextressource>),
    vk_pim_bindint("vk_winbox_windowcreatecheckboxressource", createvalued<vk_winbox_windowcreatecheckboxressource>),
    vk_pim_bindint("vk_winbox_windowcreateinvcheckboxressource",
                   createvalued<vk_winbox_windowcreateinvcheckboxressource>),
    vk_pim_bindint("vk_winbox_windowcreatebuttonressource", createbutton<vk_winbox_windowcreatebuttonressource>),
    vk_pim_bindint("vk_winbox_windowcreateinvisiblebuttonressource",
                   createbutton<vk_winbox_windowcreateinvisiblebuttonressource>),
    vk_pim_bindint("vk_winbox_windowcreateintinputressource", createintinput),
    vk_pim_bindint("vk_winbox_windowcreatecharinputressource", createtext<vk_winbox_windowcreatecharinputressource>),
    vk_pim_bindint("vk_winbox_windowcreatelineressource", createline),
    vk_pim_bindint("vk_winbox_windowcreatecolorressource", createcolor),
    vk_pim_bindint("vk_winbox_windowcreateboxressource", createframed<vk_winbox_windowcreateboxressource>),
    vk_pim_bindint("vk_winbox_windowcreateblackboxressource", createframed<vk_winbox_windowcreateblackboxressource>),
    vk_pim_bindint("vk_winbox_windowcreatewhiteboxressource", createframed<vk_winbox_windowcreatewhiteboxressource>),
    vk_pim_bindint("vk_winbox_windowcreategroupboxressource", createframed<vk_winbox_windowcreategroupboxressource>),
    vk_pim_bindint("vk_winbox_windowcreatehscrollerressource",
                   createscroller<vk_winbox_windowcreatehscrollerressource>),
    vk_pim_bindint("vk_winbox_windowcreatevscrollerressource",
                   createscroller<vk_winbox_windowcreatevscrollerressource>),
    vk_pim_bindint("vk_winbox_windowcreatesimplebuttonressource",
                   createframed<vk_winbox_windowcreatesimplebuttonressource>),
    vk_pim_bindint("vk_winbox_windowcreatecharpasswordinputressource",
                   createtext<vk_winbox_windowcreatecharpasswordinputressource>),
    vk_pim_bindint("vk_winbox_windowcreatetogglebuttonressource",
                   createvalued<vk_winbox_windowcreatetogglebuttonressource>),
    vk_pim_bindint("vk_winbox_windowcreateinvtogglebuttonressource",
                   createvalued<vk_winbox_windowcreateinvtogglebuttonressource>),
    vk_pim_bindint("vk_winbox_windowcreatesliderressource", createvalued<vk_winbox_windowcreatesliderressource>),
    vk_pim_bindint("vk_winbox_windowcreatespinnerressource", createvalued<vk_winbox_windowcreatespinnerressource>),
    vk_pim_bindint("vk_winbox_windowcreatedroplistressource", createdroplist),
    vk_pim_bindint("vk_winbox_windowcreatecustombuttonressource", createcustombutton),
    vk_pim_bindint("vk_winbox_windowgetposxressource", lookup<vk_winbox_windowgetposxressource>),
    vk_pim_bindint("vk_winbox_windowgetposyressource", lookup<vk_winbox_windowgetposyressource>),
    vk_pim_bindint("vk_winbox_windowgetsizexressource", lookup<vk_winbox_windowgetsizexressource>),
    vk_pim_bindint("vk_winbox_windowgetsizeyressource", lookup<vk_winbox_windowgetsizeyressource>),
    vk_pim_bindint("vk_winbox_windowgetrealposxressource", lookup<vk_winbox_windowgetrealposxressource>),
    vk_pim_bindint("vk_winbox_windowgetrealposyressource", lookup<vk_winbox_windowgetrealposyressource>),
    vk_pim_bindint("vk_winbox_windowsetresourceused", setresourceused),
    vk_pim_bindint("vk_winbox_windowtestressource", lookup<vk_winbox_windowtestressource>),
    VK_PIMAUTO(vk_winbox_createmenu),
    VK_PIMAUTO(vk_winbox_freemenu),
    VK_PIMAUTO(vk_winbox_addmenu),
    vk_pim_bindint("vk_winbox_getmenu", [] { return vk_winbox_getmenu(menuat(0), S(1), S(2)); }),
    VK_PIMAUTO(vk_winbox_drawmenu),
    vk_pim_bindint("vk_winbox_rollchildmenu", rollchildmenu),
    VK_PIMAUTO(vk_winbox_rollmenu),
    VK_PIMAUTO(vk_winbox_menu),
    VK_PIMAUTO(vk_winbox_menudynamic),
    vk_pim_bindint("vk_winbox_idmodify", idmodify),
};
const int vk_winboxwidget_nbbinding = sizeof vk_winboxwidget_bindings / sizeof vk_winboxwidget_bindings[0];
