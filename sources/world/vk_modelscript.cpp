// The script operations of the models.
#include "core/vk_objectscript.h"
#include "script/vk_pimconstants.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_model.h"
#include "world/vk_world3d.h"
#include "world/vk_worldscript.h"

namespace {

using namespace vk_pimscript;

// A script parameter taken as a model by a plain cast; null comes through, and each operation
// below decides what to do about it.
vk_tmodel *model(int n) { return static_cast<vk_tmodel *>(P(n)); }

// Only the model is checked for null; the world goes on as the script gave it.
int freemodel() {
  vk_tmodel *m = model(0);
  VK_PIMSCRIPT_NULL(m, 0);
  vk_model_free(m, static_cast<vk_tworld3d *>(P(1)));
  return 0;
}

// (model, pointer that may be null)
template <void (*op)(vk_tmodel *, void *)>
int setpointer() {
  // One wrapper for the setters whose second parameter may be null, so that a script can clear the
  // pointer. Only the model is checked.
  vk_tmodel *m = model(0);
  VK_PIMSCRIPT_NULL(m, 0);
  op(m, P(1));
  return 0;
}
// The template takes functions of (model, void pointer), so the typed setter needs this adapter.
void setfield(vk_tmodel *m, void *f) { vk_model_setfield(m, static_cast<vk_tfield *>(f)); }

// (base, model, scene): the scene is handed over whatever the others are.
template <void (*op)(void *, vk_tmodel *, vk_tscn3d *)>
int basemodelscene() {
  // No null check here: vk_model_insertskin must be reached even with a null base or model,
  // because it then frees the scene. Returning earlier would leave the scene without an owner.
  op(P(0), model(1), static_cast<vk_tscn3d *>(P(2)));
  return 0;
}

// The base comes first in the script call, so the model is parameter 1.
int deleteskin() {
  vk_tmodel *m = model(1);
  VK_PIMSCRIPT_NULL(m, 0);
  vk_model_deleteskin(P(0), m);
  return 0;
}

// The model is not checked, because vk_model_insertanim frees the scene for a null model too. The
// same holds for replaceanim below.
int insertanim() {
  vk_model_insertanim(model(0), static_cast<vk_tscn3d *>(P(1)), S(2));
  return 0;
}
int replaceanim() {
  vk_model_replaceanim(model(0), static_cast<vk_tscn3d *>(P(1)), I(2), S(3));
  return 0;
}

// Binds script names to functions. VK_PIMAUTO takes a function as it is; vk_pim_bindint is for the
// wrappers above, where null checks or ownership of a scene need care. The last three, two for
// saving and one for welds, are bound to a fixed answer of 0 and reach no model function.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_model_ginstall", vk_model_ginstall),
    VK_PIMAUTO(vk_model_new),
    VK_PIMAUTO(vk_model_loadchunck),
    VK_PIMAUTO(vk_model_load),
    vk_pim_bindint("vk_model_free", freemodel),
    VK_PIMAUTO(vk_model_addref),
    VK_PIMAUTO(vk_model_getref),
    VK_PIMAUTO(vk_model_getparentclass),
    vk_pim_bindint("vk_model_setparentclass", vk_objectscript::setparentclass<vk_tmodel, vk_model_setparentclass>),
    VK_PIMAUTO(vk_model_getname),
    VK_PIMAUTO(vk_model_setname),
    VK_PIMAUTO(vk_model_getfield),
    vk_pim_bindint("vk_model_setfield", setpointer<setfield>),
    VK_PIMAUTO(vk_model_getskin),
    VK_PIMAUTO(vk_model_getcustomskin),
    vk_pim_bindint("vk_model_setcustomskin", setpointer<vk_model_setcustomskin>),
    VK_PIMAUTO(vk_model_getdynamiclighttype),
    VK_PIMAUTO(vk_model_setdynamiclighttype),
    VK_PIMAUTO(vk_model_getflagmirrorcolcylinder),
    VK_PIMAUTO(vk_model_setflagmirrorcolcylinder),
    VK_PIMAUTO(vk_model_getflagdynamiccolcylinder),
    VK_PIMAUTO(vk_model_setflagdynamiccolcylinder),
    VK_PIMAUTO(vk_model_getflagdynamiccollision),
    VK_PIMAUTO(vk_model_setflagdynamiccollision),
    VK_PIMAUTO(vk_model_getflagdynamicgeom),
    VK_PIMAUTO(vk_model_setflagdynamicgeom),
    VK_PIMAUTO(vk_model_getflagnostaticgeom),
    VK_PIMAUTO(vk_model_setflagnostaticgeom),
    VK_PIMAUTO(vk_model_getmass),
    VK_PIMAUTO(vk_model_setmass),
    VK_PIMAUTO(vk_model_getcolcylinder),
    VK_PIMAUTO(vk_model_setcolcylinder),
    vk_pim_bindint("vk_model_insertskin", basemodelscene<vk_model_insertskin>),
    vk_pim_bindint("vk_model_insertskinlod", basemodelscene<vk_model_insertskinlod>),
    vk_pim_bindint("vk_model_deleteskin", deleteskin),
    VK_PIMAUTO(vk_model_autocol3dcylinder),
    vk_pim_bindint("vk_model_insertanim", insertanim),
    vk_pim_bindint("vk_model_replaceanim", replaceanim),
    VK_PIMAUTO(vk_model_deleteanim),
    VK_PIMAUTO(vk_model_cloneanim),
    VK_PIMAUTO(vk_model_uncloneanim),
    VK_PIMAUTO(vk_model_deleteweld),
    VK_PIMAUTO(vk_model_getnbgroupanim),
    VK_PIMAUTO(vk_model_getindexedgroupanim),
    VK_PIMAUTO(vk_model_getgroupanimname),
    VK_PIMAUTO(vk_model_getnamedgroupanim),
    VK_PIMAUTO(vk_model_getgroupanimindex),
    VK_PIMAUTO(vk_model_getgroupanimnbanim),
    VK_PIMAUTO(vk_model_getgroupanimindexanim),
    VK_PIMAUTO(vk_model_getrandomgroupanim),
    VK_PIMAUTO(vk_model_insertgroupanim),
    VK_PIMAUTO(vk_model_deletegroupanim),
    VK_PIMAUTO(vk_model_freegroupanim),
    VK_PIMAUTO(vk_model_checkgroupanim),
    vk_pim_bindint("vk_model_save", vk_worldscript::checkedanswer<0>),
    vk_pim_bindint("vk_model_savechunck", answer<0>),
    vk_pim_bindint("vk_model_insertweld", answer<0>),
};

// Makes the script's name from the identifier itself, so name and value cannot drift apart.
#define VK_MODEL_CONSTANT(name) {#name, name}
// Scripts see the flags and light types by name. The two version limits of the header are not
// listed, and a new flag has to be added here to become visible.
const vk_tpimconstant constants[] = {
    VK_MODEL_CONSTANT(vk_model_flagmirrorcolcylinder),
    VK_MODEL_CONSTANT(vk_model_flagdynamiccolcylinder),
    VK_MODEL_CONSTANT(vk_model_flagdynamiccollision),
    VK_MODEL_CONSTANT(vk_model_flagdynamicgeom),
    VK_MODEL_CONSTANT(vk_model_flagnostaticgeom),
    VK_MODEL_CONSTANT(vk_modeldynamiclighttype_none),
    VK_MODEL_CONSTANT(vk_modeldynamiclighttype_envlight),
    VK_MODEL_CONSTANT(vk_modeldynamiclighttype_mullight),
    VK_MODEL_CONSTANT(vk_modeldynamiclighttype_parallellight),
    VK_MODEL_CONSTANT(vk_modeldynamiclighttype_fulllight),
};
#undef VK_MODEL_CONSTANT

}  // namespace

// Registers the constants and then the operations, whose result is returned. Both counts come from
// the arrays, so a new entry needs no other change.
int vk_model_importcb() {
  vk_pim_listconstants("vk_model", constants, sizeof constants / sizeof constants[0]);
  return vk_pim_importmodule("vk_model", table, sizeof table / sizeof table[0]);
}
// The same registration under a name that scripts can call themselves, since it stands in the
// table it registers.
int vk_model_ginstall() { return vk_model_importcb(); }
