// The megalib module: its operations do nothing but, for its install, register its import
// callback. It reaches the registry through the native interface layer.
#include "shell/vk_megalib.h"

#include "script/vk_pimscript.h"
#include "shell/vk_morvelanlayer.h"

namespace {

namespace plugin = vk_morvelanlayer::plugin;

const char kimportname[] = "vk_pim_importcb";

// Registry entries of this module's import callback.
int countentries() {
  int n = 0;
  vk_tpluginfunction f = nullptr;
  for (vk_tplugincallback *e = plugin::callbackgetindexedfunction(0, nullptr, &f); e;
       e = plugin::callbackgetnextfunction(e, nullptr, &f))
    if (f == vk_megalib_importcb && e->name && vk_morvelanlayer::str::cmpcase(e->name, kimportname) == 0) n++;
  return n;
}

template <void (*op)()>
int call0() {
  op();
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_megalib_install", call0<vk_megalib_install>),
    vk_pim_bindint("vk_megalib_uninstall", call0<vk_megalib_uninstall>),
    vk_pim_bindint("vk_megalib_tokamakinstall", call0<vk_megalib_tokamakinstall>),
    vk_pim_bindint("vk_megalib_tokamakuninstall", call0<vk_megalib_tokamakuninstall>),
};

}  // namespace

int vk_megalib_importcb() { return vk_pim_importmodule("vk_megalib", table, sizeof table / sizeof table[0]); }
int vk_megalib_ginstall() { return vk_megalib_importcb(); }

void vk_megalib_registerimport() {
  // Every entry binds the same four operations again on each import: two (start-up's) are kept at
  // most, so that repeated installs do not make every import slower.
  if (countentries() < 2) plugin::callbackinsert(kimportname, vk_megalib_importcb, 1);
}

void vk_megalib_install() { vk_megalib_registerimport(); }
void vk_megalib_uninstall() {}
void vk_megalib_tokamakinstall() {}
void vk_megalib_tokamakuninstall() {}
