// The script operations of the screen cursors.
#include "script/vk_pimscript.h"
#include "ui/vk_cursor.h"

namespace {

using namespace vk_pimscript;

// A null bitmap asks for a material cursor: it is not an error.
int insert() {
  // Arguments are taken by position: 0 the bitmap, 1 the material name, 2 to 5 the size and
  // centre, 6 the render type.
  S name(1);
  vk_cursor_insert(static_cast<vk_tbitmap *>(P(0)), name, F(2), F(3), F(4), F(5), I(6));
  return 0;
}

// The names by which scripts reach the cursor functions. Insertion goes through the wrapper above;
// most others bind directly.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_cursor_ginstall", vk_cursor_ginstall),
    VK_PIMAUTO(vk_cursor_install),
    VK_PIMAUTO(vk_cursor_uninstall),
    vk_pim_bindint("vk_cursor_insert", insert),
    VK_PIMAUTO(vk_cursor_free),
    VK_PIMAUTO(vk_cursor_enable),
    VK_PIMAUTO(vk_cursor_disable),
    VK_PIMAUTO(vk_cursor_isenabled),
    VK_PIMAUTO(vk_cursor_enabledisplay),
    VK_PIMAUTO(vk_cursor_disabledisplay),
    VK_PIMAUTO(vk_cursor_isdisplayenabled),
    VK_PIMAUTO(vk_cursor_enablecontrolmode),
    VK_PIMAUTO(vk_cursor_disablecontrolmode),
    VK_PIMAUTO(vk_cursor_iscontrolmodeenabled),
    VK_PIMAUTO(vk_cursor_getnbcursor),
    VK_PIMAUTO(vk_cursor_getcurrent),
    VK_PIMAUTO(vk_cursor_setcurrent),
    VK_PIMAUTO(vk_cursor_getposx),
    VK_PIMAUTO(vk_cursor_getposy),
    VK_PIMAUTO(vk_cursor_getpos3d),
    VK_PIMAUTO(vk_cursor_setpos),
    VK_PIMAUTO(vk_cursor_display),
    VK_PIMAUTO(vk_cursor_manage),
};

}  // namespace

// The count comes from the table itself, so a new row needs no other change.
int vk_cursor_importcb() { return vk_pim_importmodule("vk_cursor", table, sizeof table / sizeof table[0]); }
// Registers the operations without creating the cursor state; vk_cursor_install does that.
int vk_cursor_ginstall() { return vk_cursor_importcb(); }
