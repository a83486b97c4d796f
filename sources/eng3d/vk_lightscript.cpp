// The script operations of the lights.
#include "core/vk_objectscript.h"
#include "eng3d/vk_light.h"
#include "file/vk_field.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

vk_tlight *light(int n) { return static_cast<vk_tlight *>(P(n)); }

// The five flag tests answer 0 for a null light without an execution error.
template <int (*op)(vk_tlight *)>
int test() {
  return op(light(0));
}

int setfield() {
  vk_tlight *l = light(0);
  VK_PIMSCRIPT_NULL(l, 0);
  vk_light_setfield(l, static_cast<vk_tfield *>(P(1)));
  return 0;
}

int savechunck() { return vk_light_savechunck(light(0), I(1)); }

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_light_ginstall", vk_light_ginstall),
    VK_PIMAUTO(vk_light_new),
    VK_PIMAUTO(vk_light_free),
    VK_PIMAUTO(vk_light_copy),
    VK_PIMAUTO(vk_light_merge),
    VK_PIMAUTO(vk_light_load),
    VK_PIMAUTO(vk_light_loadchunck),
    VK_PIMAUTO(vk_light_save),
    vk_pim_bindint("vk_light_savechunck", savechunck),
    VK_PIMAUTO(vk_light_addref),
    VK_PIMAUTO(vk_light_getref),
    VK_PIMAUTO(vk_light_getparentclass),
    vk_pim_bindint("vk_light_setparentclass", vk_objectscript::setparentclass<vk_tlight, vk_light_setparentclass>),
    VK_PIMAUTO(vk_light_getname),
    VK_PIMAUTO(vk_light_setname),
    VK_PIMAUTO(vk_light_getfield),
    vk_pim_bindint("vk_light_setfield", setfield),
    VK_PIMAUTO(vk_light_getcurrentsector),
    VK_PIMAUTO(vk_light_enable),
    VK_PIMAUTO(vk_light_disable),
    vk_pim_bindint("vk_light_isenabled", test<vk_light_isenabled>),
    VK_PIMAUTO(vk_light_setworld),
    VK_PIMAUTO(vk_light_unsetworld),
    vk_pim_bindint("vk_light_isworld", test<vk_light_isworld>),
    VK_PIMAUTO(vk_light_setactor),
    VK_PIMAUTO(vk_light_unsetactor),
    vk_pim_bindint("vk_light_isactor", test<vk_light_isactor>),
    VK_PIMAUTO(vk_light_setshadow),
    VK_PIMAUTO(vk_light_unsetshadow),
    vk_pim_bindint("vk_light_isshadow", test<vk_light_isshadow>),
    VK_PIMAUTO(vk_light_setambient),
    VK_PIMAUTO(vk_light_unsetambient),
    vk_pim_bindint("vk_light_isambient", test<vk_light_isambient>),
    VK_PIMAUTO(vk_light_getfirstpos),
    VK_PIMAUTO(vk_light_setfirstpos),
    VK_PIMAUTO(vk_light_getpos),
    VK_PIMAUTO(vk_light_setpos),
    VK_PIMAUTO(vk_light_getradius),
    VK_PIMAUTO(vk_light_setradius),
    VK_PIMAUTO(vk_light_getcolor),
    VK_PIMAUTO(vk_light_setcolor),
    VK_PIMAUTO(vk_light_getanimtype),
    VK_PIMAUTO(vk_light_setanimtype),
    VK_PIMAUTO(vk_light_getanimlowcolor),
    VK_PIMAUTO(vk_light_setanimlowcolor),
    VK_PIMAUTO(vk_light_getanimhighcolor),
    VK_PIMAUTO(vk_light_setanimhighcolor),
    VK_PIMAUTO(vk_light_getanimfrequency),
    VK_PIMAUTO(vk_light_setanimfrequency),
    VK_PIMAUTO(vk_light_gethalomaterialname),
    VK_PIMAUTO(vk_light_sethalomaterialname),
    VK_PIMAUTO(vk_light_gethalomaterial),
    VK_PIMAUTO(vk_light_sethalomaterial),
    VK_PIMAUTO(vk_light_gethaloradius),
    VK_PIMAUTO(vk_light_sethaloradius),
    VK_PIMAUTO(vk_light_gethalodistance),
    VK_PIMAUTO(vk_light_sethalodistance),
    VK_PIMAUTO(vk_light_getlensflarematerialname),
    VK_PIMAUTO(vk_light_setlensflarematerialname),
    VK_PIMAUTO(vk_light_getlensflarematerial),
    VK_PIMAUTO(vk_light_setlensflarematerial),
    VK_PIMAUTO(vk_light_getlensflareradius),
    VK_PIMAUTO(vk_light_setlensflareradius),
    VK_PIMAUTO(vk_light_getlensflareangle),
    VK_PIMAUTO(vk_light_setlensflareangle),
};

}  // namespace

int vk_light_importcb() { return vk_pim_importmodule("vk_light", table, sizeof table / sizeof table[0]); }
int vk_light_ginstall() { return vk_light_importcb(); }
