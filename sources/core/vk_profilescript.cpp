// Script operations of the frame profiler.
#include "core/vk_profile.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Makes the frame profiler callable from scripts. Each row pairs a script-visible name with a
// profiler function; the rows written as lambdas read the script's arguments by position and
// forward them. vk_profile_importcb hands the whole table to the script layer as module
// "vk_profile", and vk_profile_ginstall, itself a row, runs the same import.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_profile_ginstall", vk_profile_ginstall),
    VK_PIMAUTO(vk_profile_install),
    VK_PIMAUTO(vk_profile_uninstall),
    VK_PIMAUTO(vk_profile_enable),
    VK_PIMAUTO(vk_profile_disable),
    VK_PIMAUTO(vk_profile_isenabled),
    VK_PIMAUTO(vk_profile_lock),
    VK_PIMAUTO(vk_profile_unlock),
    VK_PIMAUTO(vk_profile_getnbelement),
    vk_pim_bindint("vk_profile_insertelement", [] {
      // Argument 0 is the element's name, argument 1 its vk_profileelementtype_* value.
      vk_profile_insertelement(S(0), I(1));
      return 0;
    }),
    VK_PIMAUTO(vk_profile_getelementname),
    vk_pim_bindint("vk_profile_getnamedelement", namedint<vk_profile_getnamedelement>),
    VK_PIMAUTO(vk_profile_getelementtype),
    VK_PIMAUTO(vk_profile_getelementvalue),
    VK_PIMAUTO(vk_profile_beginelementtime),
    VK_PIMAUTO(vk_profile_endelementtime),
    VK_PIMAUTO(vk_profile_addelementcount),
    VK_PIMAUTO(vk_profile_setelementcount),
    vk_pim_bindint("vk_profile_setelementstring", [] {
      vk_profile_setelementstring(I(0), S(1));
      return 0;
    }),
    VK_PIMAUTO(vk_profile_clear),
    // The line is written into the script's own string.
    vk_pim_bindint("vk_profile_generatedisplaystring", [] {
      // No length travels with this pointer, so the script's string must have room for the 512
      // bytes the display line may take.
      char *text = C(1);
      VK_PIMSCRIPT_NULL(text, 0);
      vk_profile_generatedisplaystring(I(0), text);
      return 0;
    }),
    VK_PIMAUTO(vk_profile_displayconsole),
    VK_PIMAUTO(vk_profile_display2d),
    VK_PIMAUTO(vk_profile_fastdisplay3d),
    VK_PIMAUTO(vk_profile_display3d),
};

}  // namespace

// The row count comes from the array itself, so a new row needs no other edit.
int vk_profile_importcb() { return vk_pim_importmodule("vk_profile", table, sizeof table / sizeof table[0]); }
int vk_profile_ginstall() { return vk_profile_importcb(); }
