// The script operations of the dialogs.
#include "game/vk_dialog.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The actor may be null: the dialog is then unbound.
int setactor() {
  // P(1) is handed on without a null check, so a script can pass null to unbind; I(0) is the
  // dialog's index, read as an integer.
  vk_dialog_setactor(I(0), static_cast<vk_tactor *>(P(1)));
  // The result is 0 whether an actor was bound or unbound, so it tells the caller nothing about
  // the outcome.
  return 0;
}

// The vk_pim_bindint entries spell out the script name apart from the function, which lets the
// local setactor appear to scripts as vk_dialog_setactor. A new wrapper of that kind needs the
// same form.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_dialog_ginstall", vk_dialog_ginstall),
    VK_PIMAUTO(vk_dialog_install),
    VK_PIMAUTO(vk_dialog_free),
    VK_PIMAUTO(vk_dialog_uninstall),
    VK_PIMAUTO(vk_dialog_load),
    VK_PIMAUTO(vk_dialog_update),
    VK_PIMAUTO(vk_dialog_manage),
    VK_PIMAUTO(vk_dialog_insertactor),
    VK_PIMAUTO(vk_dialog_getactorname),
    VK_PIMAUTO(vk_dialog_setactorname),
    VK_PIMAUTO(vk_dialog_getactorindex),
    VK_PIMAUTO(vk_dialog_setgroupanim),
    VK_PIMAUTO(vk_dialog_insertkey),
    VK_PIMAUTO(vk_dialog_getnbactor),
    VK_PIMAUTO(vk_dialog_getactor),
    vk_pim_bindint("vk_dialog_setactor", setactor),
    VK_PIMAUTO(vk_dialog_getflag),
    VK_PIMAUTO(vk_dialog_setflag),
    VK_PIMAUTO(vk_dialog_getradius),
    VK_PIMAUTO(vk_dialog_setradius),
    VK_PIMAUTO(vk_dialog_getanglemax),
    VK_PIMAUTO(vk_dialog_setanglemax),
    VK_PIMAUTO(vk_dialog_setcurrentplayer),
    VK_PIMAUTO(vk_dialog_getcurrentgroup),
    VK_PIMAUTO(vk_dialog_setcurrentgroup),
    VK_PIMAUTO(vk_dialog_getcurrentkey),
    VK_PIMAUTO(vk_dialog_setcurrentkey),
    VK_PIMAUTO(vk_dialog_checkcurrentkey),
    VK_PIMAUTO(vk_dialog_skipcurrentkey),
    VK_PIMAUTO(vk_dialog_isdialogready),
    VK_PIMAUTO(vk_dialog_isonedialogready),
    VK_PIMAUTO(vk_dialog_isdialogrunning),
    VK_PIMAUTO(vk_dialog_isonedialogrunning),
    VK_PIMAUTO(vk_dialog_activate),
    VK_PIMAUTO(vk_dialog_getactornbkey),
    VK_PIMAUTO(vk_dialog_getkeysubtitleid),
    VK_PIMAUTO(vk_dialog_setkeysubtitleid),
    VK_PIMAUTO(vk_dialog_getkeyindex),
    VK_PIMAUTO(vk_dialog_getkeygroup),
    VK_PIMAUTO(vk_dialog_setkeygroup),
    VK_PIMAUTO(vk_dialog_getkeyflag),
    VK_PIMAUTO(vk_dialog_setkeyflag),
    VK_PIMAUTO(vk_dialog_insertaction),
    VK_PIMAUTO(vk_dialog_getactionflag),
    VK_PIMAUTO(vk_dialog_setactionflag),
    VK_PIMAUTO(vk_dialog_memorycardsave),
    VK_PIMAUTO(vk_dialog_memorycardload),
};

}  // namespace

// The entry count comes from the array itself, so adding or removing a row needs no other change.
// This holds only while table is a true array in this scope, not a pointer.
int vk_dialog_importcb() { return vk_pim_importmodule("vk_dialog", table, sizeof table / sizeof table[0]); }
// Forwards to the import, so both calls return the same value. It is also a row of the table.
int vk_dialog_ginstall() { return vk_dialog_importcb(); }
