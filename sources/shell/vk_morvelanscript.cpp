// Script operations of the application module: start-up and shutdown, the engine's name, version,
// directories and display flag, the options, application plugins, the terminal and the hooks.
#include <type_traits>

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

// Launchers: a label and three in/out inputs (script variables read before the run and written
// back after it).
template <typename R, R (*op)(const char *, int *, float *, void **)>
int launcher() {
  S label(0);
  int d = I(1);
  float f = F(2);
  void *a = P(3);
  int result = 0;
  if constexpr (std::is_void<R>::value)
    op(label, &d, &f, &a);
  else
    result = op(label, &d, &f, &a);
  out(1, d);
  out(2, f);
  out(3, a);
  return result;
}

// Text editors are not kept: the setters check their argument, the getters give null.
int settexteditor() {
  VK_PIMSCRIPT_NULL(P(0), 0);
  return 0;
}

// Hooks of the editor and tools (script programs of their own): their arguments are read, nothing
// is done.
template <int count, char... kinds>
int hook() {
  const char k[] = {kinds..., 0};
  for (int n = 0; n < count; n++) {
    if (k[n] == 'S')
      S text(n);
    else
      I(n);
  }
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_morvelan_ginstall", vk_morvelan_ginstall),
    vk_pim_bindint("vk_morvelan_install", install),
    vk_pim_bindint("vk_morvelan_uninstall", uninstall),
    VK_PIMAUTO(vk_morvelan_getname),
    VK_PIMAUTO(vk_morvelan_getversion),
    VK_PIMAUTO(vk_morvelan_getstringversion),
    VK_PIMAUTO(vk_morvelan_getstringfullversion),
    VK_PIMAUTO(vk_morvelan_getstartupdirectory),
    VK_PIMAUTO(vk_morvelan_getexecutabledirectory),
    VK_PIMAUTO(vk_morvelan_getfilebufferpointer),
    VK_PIMAUTO(vk_morvelan_getfilebuffersize),
    vk_pim_bindint("vk_morvelan_display", answer<0>),
    vk_pim_bindvoid("vk_morvelan_getmaintexteditor", none),
    vk_pim_bindint("vk_morvelan_setmaintexteditor", settexteditor),
    vk_pim_bindvoid("vk_morvelan_getdoctexteditor", none),
    vk_pim_bindint("vk_morvelan_setdoctexteditor", settexteditor),
    VK_PIMAUTO(vk_morvelan_getdisplayflag),
    VK_PIMAUTO(vk_morvelan_setdisplayflag),
    vk_pim_bindint("vk_morvelan_maininstall", answer<0>),
    vk_pim_bindint("vk_morvelan_mainuninstall", answer<0>),
    vk_pim_bindint("vk_morvelan_manage", answer<0>),
    VK_PIMAUTO(vk_morvelan_main),
    VK_PIMAUTO(vk_morvelan_command),
    VK_PIMAUTO(vk_morvelan_terminalcommand),
    VK_PIMAUTO(vk_morvelan_updateoption),
    VK_PIMAUTO(vk_morvelan_option),
    VK_PIMAUTO(vk_morvelan_loadoption),
    VK_PIMAUTO(vk_morvelan_saveoption),
    VK_PIMAUTO(vk_morvelan_pluginload),
    VK_PIMAUTO(vk_morvelan_pluginclose),
    vk_pim_bindint("vk_morvelan_pluginlaunch", launcher<int, vk_morvelan_pluginlaunch>),
    VK_PIMAUTO(vk_morvelan_insertplugin),
    VK_PIMAUTO(vk_morvelan_deleteplugin),
    VK_PIMAUTO(vk_morvelan_getnbplugin),
    VK_PIMAUTO(vk_morvelan_getindexedplugin),
    VK_PIMAUTO(vk_morvelan_getnamedplugin),
    VK_PIMAUTO(vk_morvelan_installeng3d),
    VK_PIMAUTO(vk_morvelan_uninstalleng3d),
    VK_PIMAUTO(vk_morvelan_loadpim),
    vk_pim_bindint("vk_morvelan_runpim", launcher<void, vk_morvelan_runpim>),
    VK_PIMAUTO(vk_morvelan_runmvk),
    vk_pim_bindint("vk_morvelan_executablecompiler", hook<2, 'S', 'P'>),
    vk_pim_bindint("vk_morvelan_fileprocess", hook<5, 'I', 'S', 'S', 'I', 'S'>),
    vk_pim_bindint("vk_morvelan_benchmark", hook<1, 'I'>),
    vk_pim_bindint("vk_morvelan_inputtester", answer<0>),
    vk_pim_bindint("vk_morvelan_displayacknowledgment", answer<0>),
    vk_pim_bindint("vk_morvelan_browsehelp", answer<0>),
};


}  // namespace

int vk_morvelan_importcb() { return vk_pim_importmodule("vk_morvelan", table, sizeof table / sizeof table[0]); }
int vk_morvelan_ginstall() { return vk_morvelan_importcb(); }
