// The script operations of the lights.
#include "core/vk_objectscript.h"
#include "eng3d/vk_light.h"
#include "file/vk_field.h"
#include "script/vk_pimchecked.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Makes the light functions callable from scripts. vk_light_importcb registers the table below as
// the module "vk_light", and each entry pairs a script name with a function that fetches its own
// arguments by position. light(n) casts argument n to a light without testing it, so the liveness
// check has to run before an operation reads the record. VK_LIGHTOP and checked<> add that check
// around an operation, while merge, which takes two lights, makes its own.
vk_tlight *light(int n) { return static_cast<vk_tlight *>(P(n)); }

// The five flag tests answer 0 for a null light without an execution error.
template <int (*op)(vk_tlight *)>
int test() {
  // The tested function is a template parameter, so each instantiation is a plain int() function
  // that the table can hold. A null light is passed straight on.
  return op(light(0));
}

// The light becomes the owner of the property set in argument 1, so the script must not release it
// afterwards.
int setfield() {
  vk_tlight *l = light(0);
  VK_PIMSCRIPT_NULL(l, 0);
  vk_light_setfield(l, static_cast<vk_tfield *>(P(1)));
  return 0;
}

// Both lights are checked: the source is read too.
int merge() {
  // The table binds merge without checked<>, so both liveness tests are made here, before either
  // record is read. The numbers 0 and 1 are argument positions.
  if (!vk_pimscript::usable<vk_light_islive>(VK_HERE, 0) || !vk_pimscript::usable<vk_light_islive>(VK_HERE, 1))
    return 0;
  VK_PIMSCRIPT_NULL(light(0), 0);
  VK_PIMSCRIPT_NULL(light(1), 0);
  vk_light_merge(light(0), light(1));
  return 0;
}

// Every operation on a light refuses a freed one (used or freed again) with an execution error and
// the answer it gives a null light; a null light keeps its own answer.
template <int (*op)()>
int checked() {
  return vk_pimscript::guarded<vk_light_islive, op>();
}
// #operation turns the function's own name into the script name, so renaming a function bound this
// way also renames it for scripts.
#define VK_LIGHTOP(operation) \
  vk_pimscript::Checked<vk_tlight, vk_light_islive, operation>::bind(#operation, VK_HERE)

int savechunck() { return vk_light_savechunck(light(0), I(1)); }

// The creating and loading operations have no light argument to test and use VK_PIMAUTO. The flag
// tests need two layers: test<> supplies the argument and checked<> the liveness check.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_light_ginstall", vk_light_ginstall),
    VK_PIMAUTO(vk_light_new),
    VK_LIGHTOP(vk_light_free),
    VK_LIGHTOP(vk_light_copy),
    vk_pim_bindint("vk_light_merge", merge),
    VK_PIMAUTO(vk_light_load),
    VK_PIMAUTO(vk_light_loadchunck),
    VK_LIGHTOP(vk_light_save),
    vk_pim_bindint("vk_light_savechunck", checked<savechunck>),
    VK_LIGHTOP(vk_light_addref),
    VK_LIGHTOP(vk_light_getref),
    VK_LIGHTOP(vk_light_getparentclass),
    vk_pim_bindint("vk_light_setparentclass", checked<vk_objectscript::setparentclass<vk_tlight, vk_light_setparentclass>>),
    VK_LIGHTOP(vk_light_getname),
    VK_LIGHTOP(vk_light_setname),
    VK_LIGHTOP(vk_light_getfield),
    vk_pim_bindint("vk_light_setfield", checked<setfield>),
    VK_LIGHTOP(vk_light_getcurrentsector),
    VK_LIGHTOP(vk_light_enable),
    VK_LIGHTOP(vk_light_disable),
    vk_pim_bindint("vk_light_isenabled", checked<test<vk_light_isenabled>>),
    VK_LIGHTOP(vk_light_setworld),
    VK_LIGHTOP(vk_light_unsetworld),
    vk_pim_bindint("vk_light_isworld", checked<test<vk_light_isworld>>),
    VK_LIGHTOP(vk_light_setactor),
    VK_LIGHTOP(vk_light_unsetactor),
    vk_pim_bindint("vk_light_isactor", checked<test<vk_light_isactor>>),
    VK_LIGHTOP(vk_light_setshadow),
    VK_LIGHTOP(vk_light_unsetshadow),
    vk_pim_bindint("vk_light_isshadow", checked<test<vk_light_isshadow>>),
    VK_LIGHTOP(vk_light_setambient),
    VK_LIGHTOP(vk_light_unsetambient),
    vk_pim_bindint("vk_light_isambient", checked<test<vk_light_isambient>>),
    VK_LIGHTOP(vk_light_getfirstpos),
    VK_LIGHTOP(vk_light_setfirstpos),
    VK_LIGHTOP(vk_light_getpos),
    VK_LIGHTOP(vk_light_setpos),
    VK_LIGHTOP(vk_light_getradius),
    VK_LIGHTOP(vk_light_setradius),
    VK_LIGHTOP(vk_light_getcolor),
    VK_LIGHTOP(vk_light_setcolor),
    VK_LIGHTOP(vk_light_getanimtype),
    VK_LIGHTOP(vk_light_setanimtype),
    VK_LIGHTOP(vk_light_getanimlowcolor),
    VK_LIGHTOP(vk_light_setanimlowcolor),
    VK_LIGHTOP(vk_light_getanimhighcolor),
    VK_LIGHTOP(vk_light_setanimhighcolor),
    VK_LIGHTOP(vk_light_getanimfrequency),
    VK_LIGHTOP(vk_light_setanimfrequency),
    VK_LIGHTOP(vk_light_gethalomaterialname),
    VK_LIGHTOP(vk_light_sethalomaterialname),
    VK_LIGHTOP(vk_light_gethalomaterial),
    VK_LIGHTOP(vk_light_sethalomaterial),
    VK_LIGHTOP(vk_light_gethaloradius),
    VK_LIGHTOP(vk_light_sethaloradius),
    VK_LIGHTOP(vk_light_gethalodistance),
    VK_LIGHTOP(vk_light_sethalodistance),
    VK_LIGHTOP(vk_light_getlensflarematerialname),
    VK_LIGHTOP(vk_light_setlensflarematerialname),
    VK_LIGHTOP(vk_light_getlensflarematerial),
    VK_LIGHTOP(vk_light_setlensflarematerial),
    VK_LIGHTOP(vk_light_getlensflareradius),
    VK_LIGHTOP(vk_light_setlensflareradius),
    VK_LIGHTOP(vk_light_getlensflareangle),
    VK_LIGHTOP(vk_light_setlensflareangle),
};

}  // namespace

// The entry count is derived from the table's size, so a new binding needs only its line in the
// table.
int vk_light_importcb() { return vk_pim_importmodule("vk_light", table, sizeof table / sizeof table[0]); }
int vk_light_ginstall() { return vk_light_importcb(); }
