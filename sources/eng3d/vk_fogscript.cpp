// Script operations of the fog module; the box and sphere forms refuse a null matrix.
#include "eng3d/vk_fog.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_fog_ginstall", vk_fog_ginstall),
    VK_PIMAUTO(vk_fog_display),
    VK_PIMAUTO(vk_fog_displayboxx),
    VK_PIMAUTO(vk_fog_displayboxy),
    VK_PIMAUTO(vk_fog_displayboxz),
    VK_PIMAUTO(vk_fog_displaysphere),
};

}  // namespace

int vk_fog_importcb() { return vk_pim_importmodule("vk_fog", table, sizeof table / sizeof table[0]); }
int vk_fog_ginstall() { return vk_fog_importcb(); }
