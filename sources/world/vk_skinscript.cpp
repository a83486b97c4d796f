// The script operations of the skins (and the world's skin install and uninstall).
#include "core/vk_objectscript.h"
#include "script/vk_pimconstants.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldscript.h"

namespace {

using namespace vk_pimscript;

// The cast checks nothing about the word the script passed as argument n, so the operations below
// test the result for null before using it.
vk_tskin *skin(int n) { return static_cast<vk_tskin *>(P(n)); }
vk_tworld3d *world(int n) { return static_cast<vk_tworld3d *>(P(n)); }

// (world or null, skin): the skin must be given.
template <void (*op)(vk_tworld3d *, vk_tskin *)>
int worldskin() {
  // The world is argument 0 and the skin argument 1, the same order as the parameters of op.
  vk_tskin *s = skin(1);
  VK_PIMSCRIPT_NULL(s, 0);
  // Only the skin is tested; a null world goes through to op as it came.
  op(world(0), s);
  return 0;
}

// The third script argument goes on as a plain int; its range is not looked at here.
int freelod() {
  vk_tskin *s = skin(1);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_skin_freelod(world(0), s, I(2));
  return 0;
}

// The scene in argument 2 may be null here, since only the skin is tested before the call.
int setscn3d() {
  vk_tskin *s = skin(1);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_skin_setscn3d(world(0), s, static_cast<vk_tscn3d *>(P(2)));
  return 0;
}

// As worldskin, with the int of argument 2 handed on unchanged. Taking op as a template parameter
// makes each instance a plain function without arguments, which is the form the table binds.
template <void (*op)(vk_tworld3d *, vk_tskin *, int)>
int worldlevel() {
  vk_tskin *s = skin(1);
  VK_PIMSCRIPT_NULL(s, 0);
  op(world(0), s, I(2));
  return 0;
}

// A null skin blends nothing: the factor of no blending.
float initanimblend() {
  // The test is written out because this binding answers a float and its answer for a null skin is
  // 1.0f, not the 0 of the int operations.
  vk_tskin *s = skin(0);
  if (s == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return 1.0f;
  }
  return vk_skin_initanimblend(s, I(1), I(2));
}

// Here the skin is argument 0, as no world comes before it. The fourteen arguments, 0 to 13, must
// keep their places and kinds: 3, 4, 5 and 12 are read as floats, 1 and 9 as pointers, and the
// others after the skin as ints.
int process() {
  vk_tskin *s = skin(0);
  VK_PIMSCRIPT_NULL(s, 0);
  vk_skin_process(s, P(1), I(2), F(3), F(4), F(5), I(6), I(7), I(8), static_cast<vk_tmatrix *>(P(9)), I(10), I(11),
                  F(12), I(13));
  return 0;
}

// A row ties a script name to the function that serves it. Rows with a wrapper need the skin
// tested or an argument cast first; rows with answer, checkedanswer or none call no skin function.
// The length is taken with sizeof in vk_skin_importcb, so a new row needs no count changed.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_skin_ginstall", vk_skin_ginstall),
    VK_PIMAUTO(vk_skin_new),
    VK_PIMAUTO(vk_skin_loadchunck),
    VK_PIMAUTO(vk_skin_load),
    vk_pim_bindint("vk_skin_free", worldskin<vk_skin_free>),
    VK_PIMAUTO(vk_skin_addref),
    VK_PIMAUTO(vk_skin_getref),
    VK_PIMAUTO(vk_skin_getparentclass),
    vk_pim_bindint("vk_skin_setparentclass", vk_objectscript::setparentclass<vk_tskin, vk_skin_setparentclass>),
    VK_PIMAUTO(vk_skin_getscn3d),
    VK_PIMAUTO(vk_skin_getnblod),
    vk_pim_bindint("vk_skin_setscn3d", setscn3d),
    vk_pim_bindint("vk_skin_freescn3d", worldskin<vk_skin_freescn3d>),
    vk_pim_bindint("vk_skin_freelod", freelod),
    vk_pim_bindint("vk_skin_install", worldskin<vk_skin_install>),
    vk_pim_bindint("vk_skin_uninstall", worldskin<vk_skin_uninstall>),
    VK_PIMAUTO(vk_skin_getnbweld),
    VK_PIMAUTO(vk_skin_insertweld),
    VK_PIMAUTO(vk_skin_deleteweld),
    VK_PIMAUTO(vk_skin_weldgetsrcobj3d),
    VK_PIMAUTO(vk_skin_weldgetdstobj3d),
    VK_PIMAUTO(vk_skin_weldgetnbvertexlink),
    VK_PIMAUTO(vk_skin_insertweldvertexlink),
    VK_PIMAUTO(vk_skin_deleteweldvertexlink),
    VK_PIMAUTO(vk_skin_weldgetsrcvertexlink),
    VK_PIMAUTO(vk_skin_weldgetdstvertexlink),
    VK_PIMAUTO(vk_skin_loadweld),
    VK_PIMAUTO(vk_skin_saveweld),
    VK_PIMAUTO(vk_skin_getnbanim),
    VK_PIMAUTO(vk_skin_getanimname),
    VK_PIMAUTO(vk_skin_setanimname),
    VK_PIMAUTO(vk_skin_getnamedanim),
    VK_PIMAUTO(vk_skin_getanimstart),
    VK_PIMAUTO(vk_skin_getanimsize),
    VK_PIMAUTO(vk_skin_getanimevent),
    VK_PIMAUTO(vk_skin_setanimevent),
    VK_PIMAUTO(vk_skin_getanimblend),
    VK_PIMAUTO(vk_skin_setanimblend),
    VK_PIMAUTO(vk_skin_getanimblendanim),
    VK_PIMAUTO(vk_skin_setanimblendanim),
    VK_PIMAUTO(vk_skin_insertanim),
    VK_PIMAUTO(vk_skin_replaceanim),
    VK_PIMAUTO(vk_skin_deleteanim),
    VK_PIMAUTO(vk_skin_fixoneframeanim),
    VK_PIMAUTO(vk_skin_clonelodanim),
    VK_PIMAUTO(vk_skin_cloneanim),
    VK_PIMAUTO(vk_skin_uncloneanim),
    VK_PIMAUTO(vk_skin_initanim),
    VK_PIMAUTO(vk_skin_updateanim),
    vk_pim_bindfloat("vk_skin_initanimblend", initanimblend),
    VK_PIMAUTO(vk_skin_initanimblendanim),
    vk_pim_bindint("vk_skin_process", process),
    vk_pim_bindint("vk_skin_save", vk_worldscript::checkedanswer<0>),
    vk_pim_bindint("vk_skin_savechunck", answer<0>),
    vk_pim_bindvoid("vk_skin_copy", none),
    vk_pim_bindint("vk_skin_check", vk_worldscript::checkedanswer<0>),
    vk_pim_bindint("vk_skin_generatelod", answer<0>),
    vk_pim_bindint("vk_skin_makeweld", answer<0>),
    vk_pim_bindint("vk_skin_optimizeanim", answer<0>),
    vk_pim_bindint("vk_world3d_installskin", worldlevel<vk_world3d_installskin>),
    vk_pim_bindint("vk_world3d_uninstallskin", worldlevel<vk_world3d_uninstallskin>),
};

// The script name is made from the C++ name by the preprocessor, so the two cannot drift apart.
#define VK_SKIN_CONSTANT(name) {#name, name}
const vk_tpimconstant constants[] = {
    VK_SKIN_CONSTANT(vk_skin_nblod),
    VK_SKIN_CONSTANT(vk_skin_flagcloneanim),
    VK_SKIN_CONSTANT(vk_skinanim_blendtypefull),
    VK_SKIN_CONSTANT(vk_skinanim_blendtypehalf),
    VK_SKIN_CONSTANT(vk_skinanim_blendtypequarter),
    VK_SKIN_CONSTANT(vk_skinanim_blendtypenone),
    VK_SKIN_CONSTANT(vk_skinanim_flagstart),
    VK_SKIN_CONSTANT(vk_skinanim_flagevent),
    VK_SKIN_CONSTANT(vk_skinanim_flagloop),
    VK_SKIN_CONSTANT(vk_skinprocessmode_transform3d),
    VK_SKIN_CONSTANT(vk_skinprocessmode_transform2d),
    VK_SKIN_CONSTANT(vk_skinprocessmode_display),
    VK_SKIN_CONSTANT(vk_skinprocessmode_displaydynamic),
    VK_SKIN_CONSTANT(vk_skinprocessmode_displaytransform),
};
#undef VK_SKIN_CONSTANT

}  // namespace

// The constants are listed before the functions are imported, and the answer is that of the
// function import alone.
int vk_skin_importcb() {
  vk_pim_listconstants("vk_skin", constants, sizeof constants / sizeof constants[0]);
  return vk_pim_importmodule("vk_skin", table, sizeof table / sizeof table[0]);
}
// This function is also a row of the table above, so a script can run the import again through it.
int vk_skin_ginstall() { return vk_skin_importcb(); }
