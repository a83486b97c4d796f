// Script operations of the application module: start-up and shutdown, the engine's name and
// version, the main hook and the options.
#include "script/vk_pimscript.h"
#include "shell/vk_morvelan.h"

namespace {

using namespace vk_pimscript;

// Start-up and shutdown install and uninstall the machine, which frees every class, the running
// one included: refused while a run is active (the calling code would go on in freed memory).
// Native code reaches them through the registry when no script runs.
bool refusedwhilerunning() {
  if (vk_pim_currentclass == nullptr) return false;
  vk_pim_executionerror(VK_HERE);
  return true;
}

int install() {
  int startmode = I(0);
  return refusedwhilerunning() ? -1 : vk_morvelan_install(startmode);
}

int uninstall() {
  if (refusedwhilerunning()) return -1;
  vk_morvelan_uninstall();
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_morvelan_ginstall", vk_morvelan_ginstall),
    vk_pim_bindint("vk_morvelan_install", install),
    vk_pim_bindint("vk_morvelan_uninstall", uninstall),
    VK_PIMAUTO(vk_morvelan_getname),
    VK_PIMAUTO(vk_morvelan_getversion),
    VK_PIMAUTO(vk_morvelan_main),
    VK_PIMAUTO(vk_morvelan_updateoption),
    VK_PIMAUTO(vk_morvelan_option),
    VK_PIMAUTO(vk_morvelan_loadoption),
    VK_PIMAUTO(vk_morvelan_saveoption),
};

}  // namespace

int vk_morvelan_importcb() { return vk_pim_importmodule("vk_morvelan", table, sizeof table / sizeof table[0]); }
int vk_morvelan_ginstall() { return vk_morvelan_importcb(); }
