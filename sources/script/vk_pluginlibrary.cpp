// Plugin libraries: loading with the table of engine entry points, the list of loaded libraries,
// unloading (with the removal of what the library left in the registry and in bound classes),
// and the native-code switch.
#include <cstdint>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "script/vk_externplugin.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "script/vk_plugintable.h"

// The build setting of native code from scripts (the driver's script operations follow it too).
#ifndef VK_SCRIPTNATIVE
#define VK_SCRIPTNATIVE 1
#endif

namespace {

// One loaded library: its handle and the table its load handed out (platform words, so kept in
// low memory of its own rather than in a heap block).
struct librarycell {
  vk_ref<void> handle;
  vk_ref<vk_texternplugintable> table;
};
static_assert(sizeof(librarycell) == 8, "a library cell is two words");

struct librarystate {
  vk_txarray *list;  // librarycell in load order; null while empty
  int nativecode;
};
librarystate g_libraries = {nullptr, (VK_SCRIPTNATIVE != 0)};

const char kinstall[] = "vk_externplugin_install";
const char kuninstall[] = "vk_externplugin_uninstall";
const char kginstall[] = "vk_externplugin_ginstall";

typedef void (*installentry)(vk_texternplugintable *table);
typedef void *(*uninstallentry)();

// True when a script word can hold the address.
bool low(const void *p) {
#if VK_WIDEPOINTERS
  return reinterpret_cast<uintptr_t>(p) <= 0xffffffffu;
#else
  (void)p;
  return true;
#endif
}

// Entries of the table whose engine operation differs in parameter types, or must refuse an
// address that a script could not hold.
int setargumentvoid(int index, void *value) { return low(value) ? vk_pim_setargumentvoid(index, value) : -1; }
int getintslot(unsigned slot) { return vk_plugin_callbackgetintparameter(static_cast<int>(slot)); }
void setintslot(unsigned slot, int value) { vk_plugin_callbacksetintparameter(static_cast<int>(slot), value); }
float getfloatslot(unsigned slot) { return vk_plugin_callbackgetfloatparameter(static_cast<int>(slot)); }
void setfloatslot(unsigned slot, float value) { vk_plugin_callbacksetfloatparameter(static_cast<int>(slot), value); }
void *getvoidslot(unsigned slot) { return vk_plugin_callbackgetvoidparameter(static_cast<int>(slot)); }
void setvoidslot(unsigned slot, void *value) {
  if (low(value)) vk_plugin_callbacksetvoidparameter(static_cast<int>(slot), value);
}

vk_texternplugintable *newtable(void *handle) {
  auto *t = static_cast<vk_texternplugintable *>(vk_driver_lowalloc(sizeof(vk_texternplugintable)));
  if (t == nullptr) return nullptr;
  t->handle = handle;
  vk_plugin_fillcommonentries(t);
  t->setargumentvoid = setargumentvoid;
  t->callbackgetintparameter = getintslot;
  t->callbacksetintparameter = setintslot;
  t->callbackgetfloatparameter = getfloatslot;
  t->callbacksetfloatparameter = setfloatslot;
  t->callbackgetvoidparameter = getvoidslot;
  t->callbacksetvoidparameter = setvoidslot;
  return t;
}

librarycell *cellat(int i) { return static_cast<librarycell *>(vk_xarray_getcell(g_libraries.list, i, 0)); }

// Registry entries whose function lies in the library go; so do the bindings of every loaded
// class to such functions (a later call of the operation is then skipped as unbound).
void forget(void *library) {
  vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, nullptr, nullptr);
  while (e) {
    vk_tplugincallback *next = vk_plugin_callbackgetnextfunction(e, nullptr, nullptr);
    if (vk_driver_libraryowns(library, e->function.word())) vk_plugin_callbackdelete(e);
    e = next;
  }
  for (int k = 0; k < vk_pim_getnbclass(); k++) {
    vk_tpim *c = vk_pim_getindexedclass(k);
    if (c == nullptr || c->instructions == nullptr) continue;
    for (int n = 0; n < c->nbinstruction; n++) {
      vk_tpiminstruction *i = &c->instructions[n];
      if (i->code != vk_pim_codecallcfunction || i->nboperand < 1 || i->operands == nullptr) continue;
      vk_tpimoperand *o = &i->operands[0];
      if (o->kind == vk_pim_kindimport && vk_driver_libraryowns(library, o->pvalue.word())) o->pvalue = nullptr;
    }
  }
}

// Uninstalls and closes the library of cell index, and removes the cell.
void unload(int index) {
  librarycell cell = *cellat(index);
  vk_xarray_deletecell(g_libraries.list, index, VK_HERE);
  if (vk_xarray_getnbcell(g_libraries.list) == 0) {
    vk_xarray_free(g_libraries.list, VK_HERE);
    g_libraries.list = nullptr;
  }
  // What the uninstall entry gives back is not released: the engine frees the table it handed
  // out itself, and nothing else of the plugin's is the engine's to free.
  if (auto uninstall = reinterpret_cast<uninstallentry>(vk_driver_getlibrary(cell.handle, kuninstall))) uninstall();
  vk_driver_lowfree(cell.table);
  bool shared = false;
  for (int k = 0; k < vk_xarray_getnbcell(g_libraries.list) && !shared; k++)
    shared = vk_driver_issamelibrary(cellat(k)->handle, cell.handle) != 0;
  if (!shared) forget(cell.handle);
  vk_driver_closelibrary(cell.handle);
}

}  // namespace

int vk_plugin_isnativecodeallowed() { return g_libraries.nativecode; }
void vk_plugin_setnativecodeallowed(int allowed) { g_libraries.nativecode = allowed ? 1 : 0; }

int vk_plugin_checknativecode(const char *operation) {
  if (g_libraries.nativecode) return 1;
  vk_tstring text;
  vk_str_copy(text, operation ? operation : "");
  vk_str_append(text, "() error: native code is switched off.");
  vk_winbox_printmessage(text, 0x8000);
  return 0;
}

void *vk_plugin_installlibrary(const char *filename) {
  if (!vk_plugin_checknativecode("vk_plugin_installlibrary")) return nullptr;
  void *handle = vk_driver_openpluginlibrary(filename);
  if (handle == nullptr) return nullptr;
  auto install = reinterpret_cast<installentry>(vk_driver_getlibrary(handle, kinstall));
  if (install == nullptr || vk_driver_getlibrary(handle, kuninstall) == nullptr ||
      vk_driver_getlibrary(handle, kginstall) == nullptr) {
    vk_driver_closelibrary(handle);
    return nullptr;
  }
  vk_texternplugintable *table = newtable(handle);
  if (table == nullptr) {
    vk_driver_closelibrary(handle);
    return nullptr;
  }
  if (g_libraries.list == nullptr) g_libraries.list = vk_xarray_newarray(sizeof(librarycell), VK_HERE);
  librarycell *cell = static_cast<librarycell *>(vk_xarray_insertcellend(g_libraries.list, VK_HERE));
  cell->handle = handle;
  cell->table = table;
  install(table);
  return handle;
}

void vk_plugin_uninstalllibrary(void *library) {
  // Only a library this list loaded is unloaded: any other handle is left to its owner.
  for (int k = 0; library && k < vk_xarray_getnbcell(g_libraries.list); k++)
    if (cellat(k)->handle == library) {
      unload(k);
      return;
    }
}

int vk_plugin_getnblibrary() { return vk_xarray_getnbcell(g_libraries.list); }

void vk_plugin_uninstalllibraries() {
  while (vk_xarray_getnbcell(g_libraries.list) > 0) unload(0);
}

void vk_plugin_resetlibraries() {
  g_libraries.list = nullptr;
  g_libraries.nativecode = (VK_SCRIPTNATIVE != 0);
}
