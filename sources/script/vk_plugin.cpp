// Plugin parameter slots and the named-callback registry.
#include "script/vk_plugin.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "script/vk_pim.h"

namespace {

struct pluginstate {
  uint32_t slots[vk_plugin_nbslot];
};

pluginstate g_plugin;

vk_tplugincallback *entryat(int i) {
  return static_cast<vk_tplugincallback *>(vk_xarray_getcell(vk_plugin_entries, i, 0));
}
vk_tplugincallback *firstentry() {
  return static_cast<vk_tplugincallback *>(vk_xarray_getcellfirst(vk_plugin_entries, 0));
}
vk_tplugincallback *nextentry(vk_tplugincallback *c) {
  return static_cast<vk_tplugincallback *>(vk_xarray_getnextcell(vk_plugin_entries, c));
}

bool valid(int i) { return i >= 0 && i < vk_plugin_nbslot; }

bool matches(const char *entryname, const char *name) {
  return entryname && name && entryname[0] == name[0] && vk_str_cmpcase(entryname, name) == 0;
}

vk_tplugincallback *give(vk_tplugincallback *e, char *name, vk_tpluginfunction *function) {
  if (name) name[0] = 0;
  if (function) *function = nullptr;
  if (e == nullptr) return nullptr;
  if (name) vk_str_copy(name, e->name ? e->name.get() : "");
  if (function) *function = e->function;
  return e;
}

// True when the handle names a live entry of the registry.
bool live(vk_tplugincallback *c) { return c && vk_xarray_getcellindex(vk_plugin_entries, c) >= 0; }

}  // namespace

vk_txarray *vk_plugin_entries;

void vk_plugin_install() {
  memset(&g_plugin, 0, sizeof g_plugin);
  vk_plugin_entries = nullptr;
  vk_plugin_resetlibraries();
}

void vk_plugin_uninstall() {
  vk_plugin_uninstalllibraries();
  vk_plugin_callbackfree();
}

int vk_plugin_callbackgetintparameter(int i) { return valid(i) ? static_cast<int>(g_plugin.slots[i]) : 0; }
void vk_plugin_callbacksetintparameter(int i, int value) {
  if (valid(i)) g_plugin.slots[i] = static_cast<uint32_t>(value);
}
float vk_plugin_callbackgetfloatparameter(int i) {
  float f = 0.0f;
  if (valid(i)) memcpy(&f, &g_plugin.slots[i], 4);
  return f;
}
void vk_plugin_callbacksetfloatparameter(int i, float value) {
  if (valid(i)) memcpy(&g_plugin.slots[i], &value, 4);
}
vk_long vk_plugin_callbackgetlongparameter(int i) { return valid(i) ? static_cast<vk_long>(g_plugin.slots[i]) : vk_long(0); }
void vk_plugin_callbacksetlongparameter(int i, vk_long value) {
  if (valid(i)) g_plugin.slots[i] = static_cast<uint32_t>(value);
}
void *vk_plugin_callbackgetvoidparameter(int i) {
  return valid(i) ? vk_wordtoptr(static_cast<uint32_t>(g_plugin.slots[i])) : nullptr;
}
void vk_plugin_callbacksetvoidparameter(int i, void *value) {
  if (valid(i)) g_plugin.slots[i] = vk_ptrtoword(value);
}
int vk_plugin_getintslot(int i) { return vk_plugin_callbackgetintparameter(i); }
void vk_plugin_setintslot(int i, int value) { vk_plugin_callbacksetintparameter(i, value); }

vk_tplugincallback *vk_plugin_callbackinsert(const char *name, vk_tpluginfunction function, int flag) {
  if (function == nullptr) return nullptr;
  if (flag == 0)
    for (vk_tplugincallback *e = firstentry(); e; e = nextentry(e))
      if (matches(e->name, name)) {
        e->function = function;
        return e;
      }
  if (vk_plugin_entries == nullptr)
    vk_plugin_entries = vk_xarray_newdynamicfreelist(sizeof(vk_tplugincallback), VK_HERE);
  vk_tplugincallback *e = static_cast<vk_tplugincallback *>(vk_xarray_insertcellend(vk_plugin_entries, VK_HERE));
  int n = vk_str_getsize(name ? name : "");
  e->name = static_cast<char *>(vk_mem_clearalloc(n + 1, VK_HERE));
  if (n) memcpy(e->name, name, n);
  e->function = function;
  return e;
}

vk_tplugincallback *vk_plugin_callbackgetnamedfunction(const char *name) {
  for (vk_tplugincallback *e = firstentry(); e; e = nextentry(e))
    if (matches(e->name, name)) return e;
  return nullptr;
}

int vk_plugin_callbackgetnbfunction() { return vk_xarray_getnbcell(vk_plugin_entries); }

vk_tplugincallback *vk_plugin_callbackgetindexedfunction(int i, char *name, vk_tpluginfunction *function) {
  return give(entryat(i), name, function);
}

vk_tplugincallback *vk_plugin_callbackgetnextfunction(vk_tplugincallback *c, char *name,
                                                      vk_tpluginfunction *function) {
  return give(live(c) ? nextentry(c) : nullptr, name, function);
}

vk_tplugincallback *vk_plugin_callbackgetlastfunction(vk_tplugincallback *c, char *name,
                                                      vk_tpluginfunction *function) {
  return give(live(c) ? static_cast<vk_tplugincallback *>(vk_xarray_getlastcell(vk_plugin_entries, c)) : nullptr,
              name, function);
}

int vk_plugin_callbackgetindex(vk_tplugincallback *c) {
  return c ? vk_xarray_getcellindex(vk_plugin_entries, c) : -1;
}

char *vk_plugin_callbackgetname(vk_tplugincallback *c) { return c ? c->name : nullptr; }
char *vk_plugin_getentryname(vk_tplugincallback *c) { return vk_plugin_callbackgetname(c); }

void vk_plugin_callbackdelete(vk_tplugincallback *c) {
  if (!live(c)) return;
  vk_mem_dealloc(c->name, VK_HERE);
  vk_xarray_deletecurrentcell(vk_plugin_entries, c, VK_HERE);
}

void vk_plugin_callbackremovename(vk_tplugincallback *c) {
  if (!live(c)) return;
  vk_mem_dealloc(c->name, VK_HERE);
  c->name = nullptr;
}

void vk_plugin_callbackfree() {
  for (vk_tplugincallback *e = firstentry(); e; e = nextentry(e)) vk_mem_dealloc(e->name, VK_HERE);
  vk_xarray_free(vk_plugin_entries, VK_HERE);
  memset(&g_plugin, 0, sizeof g_plugin);
  vk_plugin_entries = nullptr;
}
