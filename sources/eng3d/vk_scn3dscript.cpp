// The script operations of scenes.
#include "core/vk_objectscript.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Reads the first script argument afresh at each call and casts it unchecked, so each operation
// below tests it for null before using it.
vk_tscn3d *scene() { return static_cast<vk_tscn3d *>(P(0)); }

// Index answers: a null scene is reported and gives -1.
int getobj3dindex() {
  // The failure answer is -1 because 0 would be a valid index. Only the scene is tested here; the
  // object pointer is passed on as it came.
  VK_PIMSCRIPT_NULL(scene(), -1);
  return vk_scn3d_getobj3dindex(scene(), static_cast<vk_tobj3d *>(P(1)));
}
int getmaterial3dindex() {
  VK_PIMSCRIPT_NULL(scene(), -1);
  return vk_scn3d_getmaterial3dindex(scene(), static_cast<vk_tmaterial3d *>(P(1)));
}
int getindexedparentobj3d() {
  VK_PIMSCRIPT_NULL(scene(), -1);
  // The position in the root list is passed on without a range check here, so judging it is left
  // to the scene function.
  return vk_scn3d_getindexedparentobj3d(scene(), I(1));
}
int getobj3dparent() {
  VK_PIMSCRIPT_NULL(scene(), -1);
  return vk_scn3d_getobj3dparent(scene(), I(1));
}
int getobj3dchild() {
  VK_PIMSCRIPT_NULL(scene(), -1);
  // Argument 1 and argument 2 go to the scene function in script order, both as plain integers.
  return vk_scn3d_getobj3dchild(scene(), I(1), I(2));
}

// Setters whose value may be null.
int setgeom() {
  // Testing the scene alone lets a script pass null as the value, which a check on the second
  // argument would refuse. The answer is 0 whether or not the setter ran, so a script cannot tell
  // the two apart by it.
  VK_PIMSCRIPT_NULL(scene(), 0);
  vk_scn3d_setgeom(scene(), static_cast<vk_tgeom *>(P(1)));
  return 0;
}
int setstaticgeomhandle() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  // The handle is an opaque pointer to this layer, so it is passed on without a cast.
  vk_scn3d_setstaticgeomhandle(scene(), P(1));
  return 0;
}
int setdynamicgeomhandle() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  vk_scn3d_setdynamicgeomhandle(scene(), P(1));
  return 0;
}

// Operations whose work lies outside the run-time: the scene is checked, nothing is done.
int checkedonly() {
  // One function serves every name in kcheckedonly. It reads only the scene, so the other
  // arguments a script passes have no effect.
  VK_PIMSCRIPT_NULL(scene(), 0);
  return 0;
}
// A separate version is needed because its operation answers with a pointer, and it is bound
// through vk_pim_bindvoid instead of vk_pim_bindint.
void *checkedonlynull() {
  VK_PIMSCRIPT_NULL(scene(), nullptr);
  return nullptr;
}
// Kept apart from checkedonly because the second argument is tested for null too. The answer is 0
// on each path and nothing is inserted.
int insertmaterial3d() {
  VK_PIMSCRIPT_NULL(scene(), 0);
  VK_PIMSCRIPT_NULL(P(1), 0);
  return 0;
}

// Each name listed here is bound to checkedonly as an integer operation, and adding a string is
// enough because the count follows from the array size. An operation that needs a pointer answer
// or a further argument check belongs in kfixed with its own function.
const char *const kcheckedonly[] = {
    "vk_scn3d_save", "vk_scn3d_savechunck", "vk_scn3d_rebuildnormal", "vk_scn3d_check", "vk_scn3d_cleanupfacematerial",
    "vk_scn3d_insertoctree", "vk_scn3d_trianglify", "vk_scn3d_ngonify", "vk_scn3d_sortobj3d", "vk_scn3d_optimize",
    "vk_scn3d_hierarchyanim", "vk_scn3d_forcehierarchyanim", "vk_scn3d_hierarchyquatern",
    "vk_scn3d_unhierarchyquatern", "vk_scn3d_mergescn3d", "vk_scn3d_copyobj3d", "vk_scn3d_explodeobj3d",
    "vk_scn3d_facemap", "vk_scn3d_cubemap", "vk_scn3d_spheremap", "vk_scn3d_addomni", "vk_scn3d_addomniraytrace",
    "vk_scn3d_addradiosity", "vk_scn3d_addlightmap", "vk_scn3d_lighttesselate", "vk_scn3d_smoothlight",
    "vk_scn3d_exportanim", "vk_scn3d_optimizeanim", "vk_scn3d_snap", "vk_scn3d_weld", "vk_scn3d_scale",
    "vk_scn3d_optimizeface", "vk_scn3d_optimizeobj3dface", "vk_scn3d_deletematerial3d",
    "vk_scn3d_replacematerial3d", "vk_scn3d_deleteobj3d", "vk_scn3d_insertobj3dsimplepoint",
    "vk_scn3d_insertobj3dface", "vk_scn3d_createbox", "vk_scn3d_createsphere", "vk_scn3d_printstatus",
};

// Bindings that differ from name to name. Those written out with vk_pim_bindint or vk_pim_bindvoid
// pair a script name with a chosen function, as for the index answers and nullable setters above.
// When an operation gains real work, its name moves here from kcheckedonly, so that it is not
// bound twice.
const vk_tpimbinding kfixed[] = {
    vk_pim_bindint("vk_scn3d_ginstall", vk_scn3d_ginstall),
    vk_pim_bindint("vk_scn3d_setparentclass", vk_objectscript::setparentclass<vk_tscn3d, vk_scn3d_setparentclass>),
    VK_PIMAUTO(vk_scn3d_new),
    VK_PIMAUTO(vk_scn3d_free),
    VK_PIMAUTO(vk_scn3d_addref),
    VK_PIMAUTO(vk_scn3d_getref),
    VK_PIMAUTO(vk_scn3d_getparentclass),
    VK_PIMAUTO(vk_scn3d_uninstall),
    VK_PIMAUTO(vk_scn3d_load),
    VK_PIMAUTO(vk_scn3d_loadchunck),
    VK_PIMAUTO(vk_scn3d_getnbobj3d),
    VK_PIMAUTO(vk_scn3d_getindexedobj3d),
    VK_PIMAUTO(vk_scn3d_getnamedobj3d),
    vk_pim_bindint("vk_scn3d_getobj3dindex", getobj3dindex),
    VK_PIMAUTO(vk_scn3d_getnbmaterial3d),
    VK_PIMAUTO(vk_scn3d_getindexedmaterial3d),
    vk_pim_bindint("vk_scn3d_getmaterial3dindex", getmaterial3dindex),
    VK_PIMAUTO(vk_scn3d_getnbparentobj3d),
    vk_pim_bindint("vk_scn3d_getindexedparentobj3d", getindexedparentobj3d),
    vk_pim_bindint("vk_scn3d_getobj3dparent", getobj3dparent),
    VK_PIMAUTO(vk_scn3d_getobj3dnbchild),
    vk_pim_bindint("vk_scn3d_getobj3dchild", getobj3dchild),
    VK_PIMAUTO(vk_scn3d_isparentobj3d),
    VK_PIMAUTO(vk_scn3d_unlinkobj3d),
    VK_PIMAUTO(vk_scn3d_linkobj3d),
    VK_PIMAUTO(vk_scn3d_isanimhierarchised),
    VK_PIMAUTO(vk_scn3d_checkgeom),
    VK_PIMAUTO(vk_scn3d_deleteoctree),
    VK_PIMAUTO(vk_scn3d_isngonifyed),
    VK_PIMAUTO(vk_scn3d_getname),
    VK_PIMAUTO(vk_scn3d_setname),
    VK_PIMAUTO(vk_scn3d_getflag),
    VK_PIMAUTO(vk_scn3d_setflag),
    VK_PIMAUTO(vk_scn3d_getmatrix1),
    VK_PIMAUTO(vk_scn3d_getmatrix2),
    VK_PIMAUTO(vk_scn3d_getcameraspeed),
    VK_PIMAUTO(vk_scn3d_setcameraspeed),
    VK_PIMAUTO(vk_scn3d_getquaternspeed),
    VK_PIMAUTO(vk_scn3d_setquaternspeed),
    VK_PIMAUTO(vk_scn3d_getmorphspeed),
    VK_PIMAUTO(vk_scn3d_setmorphspeed),
    VK_PIMAUTO(vk_scn3d_getnbmaxanim),
    VK_PIMAUTO(vk_scn3d_getcount),
    VK_PIMAUTO(vk_scn3d_setcount),
    VK_PIMAUTO(vk_scn3d_addcount),
    VK_PIMAUTO(vk_scn3d_getcameracount),
    VK_PIMAUTO(vk_scn3d_setcameracount),
    VK_PIMAUTO(vk_scn3d_getquaterncount),
    VK_PIMAUTO(vk_scn3d_setquaterncount),
    VK_PIMAUTO(vk_scn3d_getmorphcount),
    VK_PIMAUTO(vk_scn3d_setmorphcount),
    VK_PIMAUTO(vk_scn3d_getcamera),
    VK_PIMAUTO(vk_scn3d_getenvlightcolor),
    VK_PIMAUTO(vk_scn3d_getgeom),
    vk_pim_bindint("vk_scn3d_setgeom", setgeom),
    VK_PIMAUTO(vk_scn3d_getstaticgeomhandle),
    vk_pim_bindint("vk_scn3d_setstaticgeomhandle", setstaticgeomhandle),
    VK_PIMAUTO(vk_scn3d_getdynamicgeomhandle),
    vk_pim_bindint("vk_scn3d_setdynamicgeomhandle", setdynamicgeomhandle),
    VK_PIMAUTO(vk_scn3d_getnbcameraanim),
    VK_PIMAUTO(vk_scn3d_updatematrix),
    VK_PIMAUTO(vk_scn3d_transform2d),
    VK_PIMAUTO(vk_scn3d_blend2d),
    VK_PIMAUTO(vk_scn3d_transform3d),
    VK_PIMAUTO(vk_scn3d_blend3d),
    VK_PIMAUTO(vk_scn3d_display),
    VK_PIMAUTO(vk_scn3d_displaytransform),
    vk_pim_bindint("vk_scn3d_insertmaterial3d", insertmaterial3d),
    vk_pim_bindvoid("vk_scn3d_startinsertobj3dsimpleface", checkedonlynull),
    vk_pim_bindint("vk_scn3d_purgematerial3d", vk_pimscript::answer<0>),
    vk_pim_bindint("vk_scn3d_insertobj3dsimpleface", vk_pimscript::answer<0>),
};

// Both counts are compile-time constants taken from the arrays, so they can size the static table
// below and grow along with the lists.
constexpr int kfixedcount = sizeof kfixed / sizeof kfixed[0];
constexpr int kcheckedcount = sizeof kcheckedonly / sizeof kcheckedonly[0];

// Room kept for the bindings that lightbindings supplies, whose number is not known at compile
// time.
constexpr int kextramax = 64;

// Joins the three sources into one array on the first call and returns that same array afterwards.
// It has static storage, so the pointer stays valid after the return; callers must not free it.
const vk_tpimbinding *table(int *count) {
  static vk_tpimbinding all[kfixedcount + kcheckedcount + kextramax];
  // Serves as both the built flag and the entry count. That works because kfixed is never empty,
  // so a finished table cannot have a count of 0.
  static int made = 0;
  if (!made) {
    for (int i = 0; i < kfixedcount; i++) all[i] = kfixed[i];
    // The checked names follow directly after the fixed entries: name 0 lands at index
    // kfixedcount.
    for (int i = 0; i < kcheckedcount; i++) all[kfixedcount + i] = vk_pim_bindint(kcheckedonly[i], checkedonly);
    int extra = 0;
    const vk_tpimbinding *more = vk_scn3dintern::lightbindings(&extra);
    // The clamp keeps the copy inside the array. If 70 entries were offered, the first 64 would be
    // kept and the other 6 left out without a report, so kextramax must grow with that list.
    if (extra > kextramax) extra = kextramax;
    for (int i = 0; i < extra; i++) all[kfixedcount + kcheckedcount + i] = more[i];
    // Set last, once all three parts are in place, and without the unused tail of the array, so
    // the import sees filled entries only.
    made = kfixedcount + kcheckedcount + extra;
  }
  *count = made;
  return all;
}

}  // namespace

// The table is built on demand here, so no earlier set-up call is needed. A repeated call passes
// the same array and count again.
int vk_scn3d_importcb() {
  int count = 0;
  const vk_tpimbinding *all = table(&count);
  return vk_pim_importmodule("vk_scn3d", all, count);
}
// Also bound in kfixed under its own name, so a script can start the same import that native code
// does.
int vk_scn3d_ginstall() { return vk_scn3d_importcb(); }
