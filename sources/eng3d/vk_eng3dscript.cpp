// Script operations of the scene engine's frame: open, close, present and clear a frame, the
// clipping window and the background colour.
#include "eng3d/vk_eng3d.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_eng3d_ginstall", vk_eng3d_ginstall),
    vk_pim_bindint("vk_eng3d_begin3d", call0<vk_eng3d_begin3d>),
    vk_pim_bindint("vk_eng3d_end3d", call0<vk_eng3d_end3d>),
    vk_pim_bindint("vk_eng3d_flush", call0<vk_eng3d_flush>),
    vk_pim_bindint("vk_eng3d_clearscreen", call0<vk_eng3d_clearscreen>),
    vk_pim_bindint("vk_eng3d_setclipping", [] {
      vk_eng3d_setclipping(I(0), I(1), I(2), I(3), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_eng3d_setbackgroundcolor", [] {
      vk_eng3d_setbackgroundcolor(I(0), I(1), I(2));
      return 0;
    }),
};

}  // namespace

int vk_eng3d_importcb() { return vk_pim_importmodule("vk_eng3d", table, sizeof table / sizeof table[0]); }
int vk_eng3d_ginstall() { return vk_eng3d_importcb(); }
