// The script operations of the paths.
#include "core/vk_objectscript.h"
#include "game/vk_path.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Casts script argument n to a path without looking at it, so the handlers below test the result
// for null before anything else.
vk_tpath *path(int n) { return static_cast<vk_tpath *>(P(n)); }

int savechunck() {
  // The check must come first: the argument arrives from a script, which can hand over null.
  VK_PIMSCRIPT_NULL(path(0), 0);
  return 0;
}

// A null scene is reported as well as a null path.
int importscn3d() {
  // Argument 0 is the path and argument 1 the scene; they are checked in that order, so with both
  // null the path is the first one tested.
  VK_PIMSCRIPT_NULL(path(0), 0);
  VK_PIMSCRIPT_NULL(P(1), 0);
  return 0;
}

int recaletofloor() {
  VK_PIMSCRIPT_NULL(path(0), 0);
  return 0;
}

// Pairs the names that scripts use with the functions behind them. The handlers written above need
// vk_pim_bindint and an explicit string because their C++ names differ from the script names:
// savechunck is reached as vk_path_savechunck.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_path_ginstall", vk_path_ginstall),
    VK_PIMAUTO(vk_path_new),
    VK_PIMAUTO(vk_path_load),
    VK_PIMAUTO(vk_path_loadchunck),
    VK_PIMAUTO(vk_path_save),
    vk_pim_bindint("vk_path_savechunck", savechunck),
    VK_PIMAUTO(vk_path_free),
    VK_PIMAUTO(vk_path_addref),
    VK_PIMAUTO(vk_path_getref),
    VK_PIMAUTO(vk_path_getparentclass),
    vk_pim_bindint("vk_path_setparentclass", vk_objectscript::setparentclass<vk_tpath, vk_path_setparentclass>),
    VK_PIMAUTO(vk_path_copy),
    VK_PIMAUTO(vk_path_getname),
    VK_PIMAUTO(vk_path_setname),
    VK_PIMAUTO(vk_path_deleteall),
    VK_PIMAUTO(vk_path_getnbkey),
    VK_PIMAUTO(vk_path_insertkey),
    VK_PIMAUTO(vk_path_deletekey),
    VK_PIMAUTO(vk_path_getkey),
    VK_PIMAUTO(vk_path_setkey),
    VK_PIMAUTO(vk_path_move),
    VK_PIMAUTO(vk_path_getanimationspeed),
    VK_PIMAUTO(vk_path_setanimationspeed),
    VK_PIMAUTO(vk_path_getcount),
    VK_PIMAUTO(vk_path_setcount),
    VK_PIMAUTO(vk_path_getmaxcount),
    VK_PIMAUTO(vk_path_getcurrentkey),
    VK_PIMAUTO(vk_path_getdistancefrompoint),
    VK_PIMAUTO(vk_path_getcollisionid),
    VK_PIMAUTO(vk_path_setcollisionid),
    VK_PIMAUTO(vk_path_getsector),
    VK_PIMAUTO(vk_path_setsector),
    VK_PIMAUTO(vk_path_testcol3dcylinder),
    VK_PIMAUTO(vk_path_testcol3dsphere),
    vk_pim_bindint("vk_path_importscn3d", importscn3d),
    VK_PIMAUTO(vk_path_tessellate),
    vk_pim_bindint("vk_path_recaletofloor", recaletofloor),
    VK_PIMAUTO(vk_path_property),
};

}  // namespace

// The entry count is worked out from the array itself, so a row can be added or removed without
// touching this call.
int vk_path_importcb() { return vk_pim_importmodule("vk_path", table, sizeof table / sizeof table[0]); }
int vk_path_ginstall() { return vk_path_importcb(); }
