// Application plugins: loaded programs with the labels "install", "uninstall", "getname" and
// "main", kept in a list; and the dialogs that load, launch and close them or run any program.
#include <cstring>

#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "file/vk_file.h"
#include "script/vk_pim.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

namespace {

// Plugin classes in insertion order; null while empty.
vk_txarray *g_plugins;

const char *const klabels[] = {"install", "uninstall", "getname", "main"};
const char kprograms[] = "pim,pex,pez,pec";

vk_tpim *pluginat(int index) {
  auto *cell = static_cast<vk_ref<vk_tpim> *>(vk_xarray_getcell(g_plugins, index, 0));
  return cell ? cell->get() : nullptr;
}

// Runs a label (-1 when the class lacks it: the machine refuses to start there).
void runlabel(vk_tpim *c, const char *label, int d = 0, float f = 0.0f, void *a = nullptr) {
  vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d, f, a);
}

// The plugin's name: the text its "getname" leaves in $a0 ("" when it leaves none).
const char *nameof(vk_tpim *c) {
  runlabel(c, "getname");
  const char *name = static_cast<const char *>(vk_pim_getvariablearesult());
  return name ? name : "";
}

// Fills the global selection list with every plugin's name.
void listnames() {
  for (int i = 0; i < vk_morvelan_getnbplugin(); i++) vk_winbox_addselect(0, nameof(pluginat(i)), 0);
}

// Runs a label with in/out inputs (absent ones read as 0, 0.0, null) and hands the result
// registers back.
void launch(vk_tpim *c, const char *label, int *d, float *f, void **a) {
  vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d ? *d : 0, f ? *f : 0.0f, a ? *a : nullptr);
  if (d) *d = vk_pim_getvariabledresult();
  if (f) *f = vk_pim_getvariablefresult();
  if (a) *a = vk_pim_getvariablearesult();
}

}  // namespace

void vk_morvelan_insertplugin(vk_tpim *c) {
  if (c == nullptr) return;
  for (const char *label : klabels)
    if (vk_pim_getlabeladdress(c, label) < 0) {
      vk_pim_free(c);
      return;
    }
  if (g_plugins == nullptr) g_plugins = vk_xarray_newarray(sizeof(vk_ref<vk_tpim>), VK_HERE);
  auto *cell = static_cast<vk_ref<vk_tpim> *>(vk_xarray_insertcellend(g_plugins, VK_HERE));
  *cell = c;
  runlabel(c, "install");
}

void vk_morvelan_deleteplugin(int index) {
  vk_tpim *c = pluginat(index);
  if (c == nullptr) return;
  runlabel(c, "uninstall");
  // The cell goes first: the list never names a freed class, even when the release is refused
  // (a plugin that deletes itself while it runs).
  vk_xarray_deletecell(g_plugins, index, VK_HERE);
  if (vk_xarray_getnbcell(g_plugins) == 0) {
    vk_xarray_free(g_plugins, VK_HERE);
    g_plugins = nullptr;
  }
  vk_pim_freelink(c);
}

void vk_morvelan_deleteallplugins() {
  for (int i = vk_morvelan_getnbplugin() - 1; i >= 0; i--) vk_morvelan_deleteplugin(i);
}

int vk_morvelan_getnbplugin() { return vk_xarray_getnbcell(g_plugins); }
vk_tpim *vk_morvelan_getindexedplugin(int index) { return pluginat(index); }

vk_tpim *vk_morvelan_getnamedplugin(const char *name) {
  for (int i = 0; i < vk_morvelan_getnbplugin(); i++)
    if (vk_str_cmpcase(nameof(pluginat(i)), name ? name : "") == 0) return pluginat(i);
  return nullptr;
}

int vk_morvelan_pluginlaunch(const char *label, int *d, float *f, void **a) {
  listnames();
  int picked = vk_winbox_listselect(nullptr, nullptr, -1, -1, 0);
  vk_tpim *c = pluginat(picked);
  if (c == nullptr) return 0;
  const char *run = label && label[0] ? label : "main";
  if (vk_pim_getlabeladdress(c, run) < 0) return 0;
  launch(c, run, d, f, a);
  return 1;
}

void vk_morvelan_pluginclose() {
  for (;;) {
    listnames();
    int picked = vk_winbox_select("Close plugin", nullptr, nullptr, -1, -1, 1);
    if (picked < 0 || pluginat(picked) == nullptr) return;
    vk_morvelan_deleteplugin(picked);
  }
}

vk_tpim *vk_morvelan_loadpim() {
  vk_tstring name = "", extension;
  vk_winbox_fileselect("Load Pim", kprograms, name, -1, -1);
  if (name[0] == 0 || vk_file_getsize(name) == 0) return nullptr;
  vk_str_getfileextension(extension, name);
  if (vk_str_cmpcase(extension, "pim") != 0) return vk_pim_load(name);
  vk_tpim *c = vk_pim_compile(name);
  if (c == nullptr) vk_winbox_consol(-1, -1);
  return c;
}

void vk_morvelan_pluginload() { vk_morvelan_insertplugin(vk_morvelan_loadpim()); }

void vk_morvelan_runpim(const char *label, int *d, float *f, void **a) {
  vk_tstring name = "";
  vk_winbox_fileselect("Load Pim", kprograms, name, -1, -1);
  if (name[0] == 0 || vk_file_getsize(name) == 0) return;
  vk_tpim *c = vk_pim_compile(name);
  if (c) {
    launch(c, label ? label : "", d, f, a);
    vk_pim_free(c);
    vk_winbox_printconsol("Operations done.");
  } else {
    vk_winbox_printconsol("Errors found!");
  }
  vk_winbox_consol(-1, -1);
}
