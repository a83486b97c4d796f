// The script operations of the game menus.
#include "core/vk_objectscript.h"
#include "script/vk_pimscript.h"
#include "ui/vk_menu.h"

namespace {

using namespace vk_pimscript;

// Makes the menu functions callable from scripts: a table pairs operation names with functions,
// and importing the module hands that table to the script side. Plain entries bind the menu
// function itself, while the wrappers fetch their arguments by position, test the pointers that
// must not be null and then forward. The wrappers keep no state and return 0 themselves. The two
// cast helpers let null through unchanged, so each wrapper decides whether null is acceptable.
vk_tmenu *menu(int n) { return static_cast<vk_tmenu *>(P(n)); }
vk_tfont *font(int n) { return static_cast<vk_tfont *>(P(n)); }

// Null is a valid choice here: no current menu.
int setcurrentmenu() {
  vk_menu_setcurrentmenu(menu(0));
  return 0;
}
// Null fonts are allowed: nothing is drawn with them.
int setfont() {
  vk_tmenu *m = menu(0);
  VK_PIMSCRIPT_NULL(m, 0);
  vk_menu_setfont(m, font(1), font(2), font(3), I(4));
  return 0;
}
int setentryname() {
  vk_tmenu *m = menu(0);
  VK_PIMSCRIPT_NULL(m, 0);
  // Fetched only after the menu has been tested, and tested in turn before the call: unlike a font
  // or a submenu, a null name has no meaning here.
  uint16_t *name = U(2);
  VK_PIMSCRIPT_NULL(name, 0);
  vk_menu_setentryname(m, I(1), name);
  return 0;
}
// A null submenu turns the entry into an empty one.
int setentrysubmenu() {
  vk_tmenu *m = menu(0);
  VK_PIMSCRIPT_NULL(m, 0);
  vk_menu_setentrysubmenu(m, I(1), menu(2));
  return 0;
}

// The wrappers bound by vk_pim_bindint take no C++ arguments and return an int; a new one needs
// the same shape.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_menu_ginstall", vk_menu_ginstall),
    VK_PIMAUTO(vk_menu_install),
    VK_PIMAUTO(vk_menu_uninstall),
    VK_PIMAUTO(vk_menu_getparentclass),
    vk_pim_bindint("vk_menu_setparentclass", vk_objectscript::setparentclass<vk_tmenu, vk_menu_setparentclass>),
    VK_PIMAUTO(vk_menu_new),
    VK_PIMAUTO(vk_menu_free),
    VK_PIMAUTO(vk_menu_addref),
    VK_PIMAUTO(vk_menu_getref),
    VK_PIMAUTO(vk_menu_manage),
    VK_PIMAUTO(vk_menu_display),
    VK_PIMAUTO(vk_menu_getinputmode),
    VK_PIMAUTO(vk_menu_setinputmode),
    VK_PIMAUTO(vk_menu_getcurrentmenu),
    vk_pim_bindint("vk_menu_setcurrentmenu", setcurrentmenu),
    VK_PIMAUTO(vk_menu_setname),
    vk_pim_bindint("vk_menu_setfont", setfont),
    VK_PIMAUTO(vk_menu_setinput),
    VK_PIMAUTO(vk_menu_setcursor),
    VK_PIMAUTO(vk_menu_setsound),
    VK_PIMAUTO(vk_menu_setbackground),
    VK_PIMAUTO(vk_menu_setanim),
    VK_PIMAUTO(vk_menu_setnameformat),
    VK_PIMAUTO(vk_menu_setentryformat),
    VK_PIMAUTO(vk_menu_setentrylistformat),
    VK_PIMAUTO(vk_menu_insertentry),
    VK_PIMAUTO(vk_menu_deleteentry),
    VK_PIMAUTO(vk_menu_getcurrententry),
    VK_PIMAUTO(vk_menu_getactivatedentry),
    VK_PIMAUTO(vk_menu_getentryname),
    vk_pim_bindint("vk_menu_setentryname", setentryname),
    VK_PIMAUTO(vk_menu_enableentry),
    VK_PIMAUTO(vk_menu_disableentry),
    VK_PIMAUTO(vk_menu_isentryenabled),
    VK_PIMAUTO(vk_menu_getentrytype),
    VK_PIMAUTO(vk_menu_setentrytype),
    VK_PIMAUTO(vk_menu_getentryvalue),
    VK_PIMAUTO(vk_menu_setentryvalue),
    VK_PIMAUTO(vk_menu_getentrysubmenu),
    vk_pim_bindint("vk_menu_setentrysubmenu", setentrysubmenu),
    VK_PIMAUTO(vk_menu_insertentrylist),
    VK_PIMAUTO(vk_menu_deleteentrylist),
    VK_PIMAUTO(vk_menu_deleteallentrylist),
    VK_PIMAUTO(vk_menu_getnbentrylist),
    VK_PIMAUTO(vk_menu_getentrylist),
    VK_PIMAUTO(vk_menu_setentrylist),
};
// Adding or removing an entry stops the build until this number is changed too, so an operation
// cannot drop out of the table unnoticed.
static_assert(sizeof table / sizeof table[0] == 46, "the menu module binds 46 operations");

}  // namespace

int vk_menu_importcb() { return vk_pim_importmodule("vk_menu", table, sizeof table / sizeof table[0]); }
// Also the first entry of the table, so a script that calls it runs the same import again.
int vk_menu_ginstall() { return vk_menu_importcb(); }
