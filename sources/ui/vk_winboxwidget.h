// Window toolkit: widgets (the controls laid on a window's client bitmap), window menus and the
// screen menu bar, and the bit mask box.
//
// A widget keeps the addresses of its caller's variables (ints, a 512-byte text, colour
// components) and reads and writes them for as long as its window lives: those variables must
// outlive the window.
#pragma once

#include <cstring>

#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_twbwindow;

// ---------------------------------------------------------------------------------------------
// Widgets

// Widget kinds, in declaration order.
enum {
  vk_wbressource_text = 0,
  vk_wbressource_checkbox,
  vk_wbressource_invcheckbox,
  vk_wbressource_button,
  vk_wbressource_invisiblebutton,
  vk_wbressource_intinput,
  vk_wbressource_charinput,
  vk_wbressource_line,
  vk_wbressource_color,
  vk_wbressource_box,
  vk_wbressource_blackbox,
  vk_wbressource_whitebox,
  vk_wbressource_groupbox,
  vk_wbressource_hscroller,
  vk_wbressource_vscroller,
  vk_wbressource_simplebutton,
  vk_wbressource_charpasswordinput,
  vk_wbressource_togglebutton,
  vk_wbressource_invtogglebutton,
  vk_wbressource_slider,
  vk_wbressource_spinner,
  vk_wbressource_droplist,
  vk_wbressource_custombutton,
  vk_wbressource_nbkind
};

// The custom button's pictures (its index argument).
enum {
  vk_wbressourcecustombutton_arrowup = 0,
  vk_wbressourcecustombutton_arrowdown = 1,
  vk_wbressourcecustombutton_arrowleft = 2,
  vk_wbressourcecustombutton_arrowright = 3,
  vk_wbressourcecustombutton_number = 4,
};

// One widget. Positions and sizes are pixels of the window's client bitmap; the hit rectangle is
// posx..posx+sizex by posy..posy+sizey, both edges included. Fields a kind does not use are 0.
struct vk_twbresource {
  int32_t kind;
  int32_t used;  // the one-shot hit flag
  char resourcename[vk_stringsize];
  char text[vk_stringsize];
  vk_ref<vk_tbitmap> icon;  // the two button kinds; not owned
  int32_t posx, posy;
  int32_t sizex, sizey;
  int32_t min, max;  // number field, slider, spinner; text fields: max is the character limit
  vk_ref<int32_t> minref, maxref;  // scrollers: the variables of the bounds
  int32_t mask;                    // check boxes and toggle buttons
  int32_t comp;                    // the value that means on; scrollers: the step fast
  vk_ref<int32_t> valueref;        // the variable shown and changed; scrollers: the cursor
  vk_ref<char> textref;            // text fields, drop list: the caller's 512-byte text
  vk_ref<int32_t> inertiaref;      // scrollers: the target position
  vk_ref<int32_t> alpharef, redref, greenref, blueref;  // colour well
  int32_t shortcut;                                     // stored, read by nothing
};
static_assert(sizeof(vk_twbresource) == 1108, "a widget keeps its 32-bit layout");

// A script's int variable a widget keeps: a table may place it on any byte, so it is read and
// written bytewise.
inline int32_t vk_winbox_getvar(const int32_t *variable) {
  int32_t value;
  memcpy(&value, variable, sizeof value);
  return value;
}
inline void vk_winbox_setvar(int32_t *variable, int32_t value) { memcpy(variable, &value, sizeof value); }

// The creators: each appends one widget to the window's array and draws its static look into the
// client bitmap. Positions are layout units of 2 pixels. A creator whose kind's guard fails (a
// variable missing, a width too small, an index outside 0..3) creates nothing and says nothing;
// a null window does nothing.
void vk_winbox_windowcreatetextressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                         int shortcut);
void vk_winbox_windowcreatecheckboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int mask, int comp, int *value, int shortcut);
void vk_winbox_windowcreateinvcheckboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                int posy, int mask, int comp, int *value, int shortcut);
void vk_winbox_windowcreatebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                           vk_tbitmap *icon, int posx, int posy, int sizex, int sizey, int shortcut);
void vk_winbox_windowcreateinvisiblebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                                    vk_tbitmap *icon, int posx, int posy, int sizex, int sizey,
                                                    int shortcut);
void vk_winbox_windowcreateintinputressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int min, int max, int *value, int shortcut);
void vk_winbox_windowcreatecharinputressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizex, char *value, int shortcut);
void vk_winbox_windowcreatelineressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                         int sizex, int shortcut);
void vk_winbox_windowcreatecolorressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                          int posy, int *alpha, int *red, int *green, int *blue, int shortcut);
void vk_winbox_windowcreateboxressource(vk_twbwindow *window, const char *name, const char *text, int posx, int posy,
                                        int sizex, int sizey, int shortcut);
void vk_winbox_windowcreateblackboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut);
void vk_winbox_windowcreatewhiteboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut);
void vk_winbox_windowcreategroupboxressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, int sizex, int sizey, int shortcut);
void vk_winbox_windowcreatehscrollerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizex, int *min, int *max, int fast, int *cursor,
                                              int *inertia, int shortcut);
void vk_winbox_windowcreatevscrollerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                              int posy, int sizey, int *min, int *max, int fast, int *cursor,
                                              int *inertia, int shortcut);
void vk_winbox_windowcreatesimplebuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int sizex, int sizey, int shortcut);
void vk_winbox_windowcreatecharpasswordinputressource(vk_twbwindow *window, const char *name, const char *text,
                                                      int posx, int posy, int sizex, char *value, int shortcut);
void vk_winbox_windowcreatetogglebuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int mask, int comp, int *value, int shortcut);
void vk_winbox_windowcreateinvtogglebuttonressource(vk_twbwindow *window, const char *name, const char *text,
                                                    int posx, int posy, int mask, int comp, int *value, int shortcut);
void vk_winbox_windowcreatesliderressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                           int posy, int min, int max, int *value, int shortcut);
void vk_winbox_windowcreatespinnerressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                            int posy, int min, int max, int *value, int shortcut);
void vk_winbox_windowcreatedroplistressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                             int posy, char *listname, int shortcut);
void vk_winbox_windowcreatecustombuttonressource(vk_twbwindow *window, const char *name, const char *text, int posx,
                                                 int posy, int index, int shortcut);

// Whether a check box or toggle button shows on: with a mask, the variable shares a bit with it;
// without, the variable equals comp.
bool vk_winbox_resourceison(const vk_twbresource *resource);

// Lookups by name (ASCII case folded, the first created answers). Positions and sizes in pixels;
// the real positions are on the screen. 0 for a null window or an unknown name.
vk_twbresource *vk_winbox_windowgetressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetposxressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetposyressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetsizexressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetsizeyressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetrealposxressource(vk_twbwindow *window, const char *name);
int vk_winbox_windowgetrealposyressource(vk_twbwindow *window, const char *name);
// The hit flag: test returns it and leaves 0; set stores any value.
int vk_winbox_windowtestressource(vk_twbwindow *window, const char *name);
void vk_winbox_windowsetresourceused(vk_twbwindow *window, const char *name, int value);

// ---------------------------------------------------------------------------------------------
// Menus: headings, each with item texts. Codes are heading x 256 + item (items from 1, 0 the
// heading itself); -1 means none.

enum {
  vk_winboxmenu_headingsize = 14,  // characters kept of a heading's name
  vk_winboxmenu_itemsize = 16,     // characters kept of an item
  vk_winboxmenu_maxitem = 255,     // items a heading holds while its codes stay unambiguous
};

struct vk_twinboxmenuheading {
  char name[vk_stringsize];
  int32_t nbitem;
  vk_ref<void> items;  // nbitem vk_ref<char>, each a block of the text's length plus one
};
static_assert(sizeof(vk_twinboxmenuheading) == 520, "a menu heading keeps its 32-bit layout");

struct vk_twinboxmenu {
  int32_t nbheading;
  vk_ref<void> headings;  // nbheading vk_twinboxmenuheading
};
static_assert(sizeof(vk_twinboxmenu) == 8, "a menu keeps its 32-bit layout");

// The separator item, drawn as an etched line; it may occur any number of times in a heading.
extern const char vk_winboxmenu_separator[];

vk_twinboxmenu *vk_winbox_createmenu();
void vk_winbox_freemenu(vk_twinboxmenu *menu);
// Adds an item under a heading, creating the heading when it is new; an item a heading already
// has is not added again, and a heading's 256th item is refused with a console line.
void vk_winbox_addmenu(vk_twinboxmenu *menu, const char *heading, const char *item);
int vk_winbox_getmenu(vk_twinboxmenu *menu, const char *heading, const char *item);
// Heading number h, null outside the menu.
vk_twinboxmenuheading *vk_winbox_getmenuheading(vk_twinboxmenu *menu, int h);
const char *vk_winbox_getmenuitem(const vk_twinboxmenuheading *heading, int item);

// The drop-down panel of a heading at (x, y) on the screen: its size, one drawing, and the loop
// that runs it until a left click (the chosen item number, 0 for none; 0 at once without a
// window, where no click can come).
int vk_winbox_menupanelsizex();
int vk_winbox_menupanelsizey(const vk_twinboxmenuheading *heading);
void vk_winbox_drawmenupanel(const vk_twinboxmenuheading *heading, int x, int y);
int vk_winbox_rollmenuheading(const vk_twinboxmenuheading *heading, int x, int y);

// The screen menu bar and pop-ups.
void vk_winbox_drawmenu(vk_twinboxmenu *menu);
int vk_winbox_menudynamic(vk_twinboxmenu *menu);
int vk_winbox_menu(vk_twinboxmenu *menu);
int vk_winbox_rollmenu(vk_twinboxmenu *menu, int numsubmenu, int x, int y);
int vk_winbox_rollchildmenu(vk_twinboxmenu *menu, int numsubmenu, vk_twinboxmenu *child, int numchildmenu);

// The screen menu bar's system button opens the system information dialog through this hook
// (null until that dialog is installed: the button then only ends the pass).
extern void (*vk_winbox_menusystemdialoghook)();

// ---------------------------------------------------------------------------------------------
// The bit mask box: a modal window of 32 check boxes editing the bits of *id; "Ok" or the close
// box keep the edits, "Cancel" ends with the starting value.
void vk_winbox_idmodify(const char *title, int *id, int posx, int posy);

// The widget, menu and bit mask operations of the module's script table.
struct vk_tpimbinding;
extern const vk_tpimbinding vk_winboxwidget_bindings[];
extern const int vk_winboxwidget_nbbinding;
