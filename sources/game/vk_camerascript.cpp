// The script operations of the game camera.
#include "game/vk_camera.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The actor of these messages may be null: the camera then looks at the origin.
int pushmessageactorinterpolate() {
  // The actor is passed on without a null test, because null is a valid choice here. The last
  // argument goes through I, so all five arguments keep the order of the C++ function.
  return vk_camera_pushmessageactorinterpolate(F(0), F(1), F(2), static_cast<vk_tactor *>(P(3)), I(4));
}
int pushmessageactorpath() {
  // The path is argument 0 and the actor argument 1.
  vk_tpath *path = static_cast<vk_tpath *>(P(0));
  // Only the path gets this check. The actor on the next line goes through as it is, null
  // included.
  VK_PIMSCRIPT_NULL(path, 0);
  return vk_camera_pushmessageactorpath(path, static_cast<vk_tactor *>(P(1)));
}

// Each entry ties a script name to its function, so an operation without an entry here can't be
// called from a script. VK_PIMAUTO takes the function as it stands. The two actor operations go
// through the wrappers above instead, which decide for themselves which pointer may be null.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_camera_ginstall", vk_camera_ginstall),
    VK_PIMAUTO(vk_camera_install),
    VK_PIMAUTO(vk_camera_uninstall),
    VK_PIMAUTO(vk_camera_manage),
    VK_PIMAUTO(vk_camera_enable),
    VK_PIMAUTO(vk_camera_disable),
    VK_PIMAUTO(vk_camera_isenabled),
    VK_PIMAUTO(vk_camera_getmode),
    VK_PIMAUTO(vk_camera_setmode),
    VK_PIMAUTO(vk_camera_getparentactor),
    VK_PIMAUTO(vk_camera_setparentactor),
    VK_PIMAUTO(vk_camera_getheight),
    VK_PIMAUTO(vk_camera_setheight),
    VK_PIMAUTO(vk_camera_getdistance),
    VK_PIMAUTO(vk_camera_setdistance),
    VK_PIMAUTO(vk_camera_getinertiapos),
    VK_PIMAUTO(vk_camera_setinertiapos),
    VK_PIMAUTO(vk_camera_getinertiaang),
    VK_PIMAUTO(vk_camera_setinertiaang),
    VK_PIMAUTO(vk_camera_getfov),
    VK_PIMAUTO(vk_camera_setfov),
    VK_PIMAUTO(vk_camera_getcolcylinder),
    VK_PIMAUTO(vk_camera_setcolcylinder),
    VK_PIMAUTO(vk_camera_getcolsphere),
    VK_PIMAUTO(vk_camera_setcolsphere),
    VK_PIMAUTO(vk_camera_getcurrentang),
    VK_PIMAUTO(vk_camera_setcurrentang),
    VK_PIMAUTO(vk_camera_getoffsetang),
    VK_PIMAUTO(vk_camera_setoffsetang),
    VK_PIMAUTO(vk_camera_shock),
    VK_PIMAUTO(vk_camera_pushmessagesetcurrent),
    VK_PIMAUTO(vk_camera_pushmessagerotate),
    VK_PIMAUTO(vk_camera_pushmessagefreeinterpolate),
    VK_PIMAUTO(vk_camera_pushmessagetargetinterpolate),
    vk_pim_bindint("vk_camera_pushmessageactorinterpolate", pushmessageactorinterpolate),
    VK_PIMAUTO(vk_camera_pushmessagerotateinterpolate),
    VK_PIMAUTO(vk_camera_pushmessagefreepath),
    VK_PIMAUTO(vk_camera_pushmessagetargetpath),
    vk_pim_bindint("vk_camera_pushmessageactorpath", pushmessageactorpath),
    VK_PIMAUTO(vk_camera_pushmessagewait),
    VK_PIMAUTO(vk_camera_pushmessageshock),
    VK_PIMAUTO(vk_camera_pushmessagereturn),
    VK_PIMAUTO(vk_camera_pushmessagelockbase),
    VK_PIMAUTO(vk_camera_pushmessageunlockbase),
    VK_PIMAUTO(vk_camera_getnbmessage),
    VK_PIMAUTO(vk_camera_killnextmessage),
    VK_PIMAUTO(vk_camera_killallmessage),
    VK_PIMAUTO(vk_camera_getcurrentmessage),
};

}  // namespace

// The count comes from the table's size, so a new entry needs no other change.
int vk_camera_importcb() { return vk_pim_importmodule("vk_camera", table, sizeof table / sizeof table[0]); }
// The table binds this function too, so a script that calls it runs the import again.
int vk_camera_ginstall() { return vk_camera_importcb(); }
