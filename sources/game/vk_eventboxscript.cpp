// The script operations of the event boxes.
#include "core/vk_objectscript.h"
#include "game/vk_eventbox.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The property set may be null (the box then has none).
int setfield() {
  vk_teventbox *box = static_cast<vk_teventbox *>(P(0));
  // Only the box is checked; P(1) goes on unchecked because null is a valid value for it.
  VK_PIMSCRIPT_NULL(box, 0);
  // The set held before is not freed by this call. A script that still needs it, or has to free
  // it, must fetch it with vk_eventbox_getfield first.
  vk_eventbox_setfield(box, static_cast<vk_tfield *>(P(1)));
  return 0;
}

// vk_eventbox_setcurrentsector and the two memory-card functions have no row, so through this
// table a script can read the sector but not set it. The parent-class setter goes through a shared
// template given the box type and its setter, and setfield is the local wrapper above under its
// public name.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_eventbox_ginstall", vk_eventbox_ginstall),
    VK_PIMAUTO(vk_eventbox_new),
    VK_PIMAUTO(vk_eventbox_load),
    VK_PIMAUTO(vk_eventbox_loadchunck),
    VK_PIMAUTO(vk_eventbox_save),
    VK_PIMAUTO(vk_eventbox_savechunck),
    VK_PIMAUTO(vk_eventbox_free),
    VK_PIMAUTO(vk_eventbox_addref),
    VK_PIMAUTO(vk_eventbox_getref),
    VK_PIMAUTO(vk_eventbox_getparentclass),
    vk_pim_bindint("vk_eventbox_setparentclass",
                   vk_objectscript::setparentclass<vk_teventbox, vk_eventbox_setparentclass>),
    VK_PIMAUTO(vk_eventbox_copy),
    VK_PIMAUTO(vk_eventbox_getname),
    VK_PIMAUTO(vk_eventbox_setname),
    VK_PIMAUTO(vk_eventbox_getfield),
    vk_pim_bindint("vk_eventbox_setfield", setfield),
    VK_PIMAUTO(vk_eventbox_getcurrentsector),
    VK_PIMAUTO(vk_eventbox_enable),
    VK_PIMAUTO(vk_eventbox_disable),
    VK_PIMAUTO(vk_eventbox_isenabled),
    VK_PIMAUTO(vk_eventbox_getfirstpos),
    VK_PIMAUTO(vk_eventbox_setfirstpos),
    VK_PIMAUTO(vk_eventbox_getpos),
    VK_PIMAUTO(vk_eventbox_setpos),
    VK_PIMAUTO(vk_eventbox_gettype),
    VK_PIMAUTO(vk_eventbox_settype),
    VK_PIMAUTO(vk_eventbox_getradius),
    VK_PIMAUTO(vk_eventbox_setradius),
    VK_PIMAUTO(vk_eventbox_getsize),
    VK_PIMAUTO(vk_eventbox_setsize),
    VK_PIMAUTO(vk_eventbox_getang),
    VK_PIMAUTO(vk_eventbox_setang),
    VK_PIMAUTO(vk_eventbox_getcollisionid),
    VK_PIMAUTO(vk_eventbox_setcollisionid),
    VK_PIMAUTO(vk_eventbox_test),
    VK_PIMAUTO(vk_eventbox_testcol3dsphere),
    VK_PIMAUTO(vk_eventbox_testcol3dcylinder),
};

}  // namespace

// The count follows the array, so a new row is picked up without further change.
int vk_eventbox_importcb() { return vk_pim_importmodule("vk_eventbox", table, sizeof table / sizeof table[0]); }
// Does the same import and returns its result, also when called through its own row in the table.
int vk_eventbox_ginstall() { return vk_eventbox_importcb(); }
