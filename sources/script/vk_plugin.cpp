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

// The name index: for each name (as matches() tells names apart: the first character as it is,
// the others with letters folded, within the first 511) the registry's first entry of that name,
// in a fixed open-addressed table beside the registry, so that finding a name does not walk the
// entries. It follows insertions; a deletion or a removed name marks it stale, and the next
// search builds it again from the entries. A registry with more names than the table holds well
// is walked as before.
enum { indexslots = 1024, indexfull = indexslots * 3 / 4 };
struct nameindex {
  uint32_t hash[indexslots];
  vk_tplugincallback *entry[indexslots];
  int count;
  bool built;     // the table holds every name of the registry
  bool overflow;  // too many names: searches walk the entries
};
nameindex g_index;

uint32_t namehash(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  uint32_t h = (2166136261u ^ p[0]) * 16777619u;
  if (p[0] == 0) return h;
  for (int i = 1; i < vk_stringmax && p[i]; i++) {
    unsigned c = p[i];
    h = (h ^ (c - 'A' < 26u ? c + 32 : c)) * 16777619u;
  }
  return h;
}

void indexclear() {
  memset(&g_index, 0, sizeof g_index);
}

// The slot of the name: its entry's, or the empty one where it would go.
int indexslot(const char *name, uint32_t h) {
  int i = static_cast<int>(h & (indexslots - 1));
  while (g_index.entry[i] && !(g_index.hash[i] == h && matches(g_index.entry[i]->name, name)))
    i = (i + 1) & (indexslots - 1);
  return i;
}

// Counts entry e in the index when it is the first of its name (the entries come in order).
void indexadd(vk_tplugincallback *e) {
  if (g_index.overflow || e->name == nullptr) return;
  uint32_t h = namehash(e->name);
  int i = indexslot(e->name, h);
  if (g_index.entry[i]) return;
  if (g_index.count >= indexfull) {
    g_index.overflow = true;
    return;
  }
  g_index.hash[i] = h;
  g_index.entry[i] = e;
  g_index.count++;
}

void indexbuild() {
  indexclear();
  for (vk_tplugincallback *e = firstentry(); e && !g_index.overflow; e = nextentry(e)) indexadd(e);
  g_index.built = true;
}

vk_tplugincallback *findname(const char *name) {
  if (name == nullptr || vk_plugin_entries == nullptr) return nullptr;
  if (!g_index.built) indexbuild();
  if (g_index.overflow) {
    for (vk_tplugincallback *e = firstentry(); e; e = nextentry(e))
      if (matches(e->name, name)) return e;
    return nullptr;
  }
  return g_index.entry[indexslot(name, namehash(name))];
}

}  // namespace

vk_txarray *vk_plugin_entries;

void vk_plugin_install() {
  memset(&g_plugin, 0, sizeof g_plugin);
  vk_plugin_entries = nullptr;
  indexclear();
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
    if (vk_tplugincallback *e = findname(name)) {
      e->function = function;
      return e;
    }
  if (vk_plugin_entries == nullptr) {
    vk_plugin_entries = vk_xarray_newdynamicfreelist(sizeof(vk_tplugincallback), VK_HERE);
    indexclear();
    g_index.built = true;
  }
  vk_tplugincallback *e = static_cast<vk_tplugincallback *>(vk_xarray_insertcellend(vk_plugin_entries, VK_HERE));
  int n = vk_str_getsize(name ? name : "");
  e->name = static_cast<char *>(vk_mem_clearalloc(n + 1, VK_HERE));
  if (n) memcpy(e->name, name, n);
  e->function = function;
  if (g_index.built) indexadd(e);
  return e;
}

vk_tplugincallback *vk_plugin_callbackgetnamedfunction(const char *name) { return findname(name); }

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
  g_index.built = false;
}

void vk_plugin_callbackremovename(vk_tplugincallback *c) {
  if (!live(c)) return;
  vk_mem_dealloc(c->name, VK_HERE);
  c->name = nullptr;
  g_index.built = false;
}

void vk_plugin_callbackfree() {
  for (vk_tplugincallback *e = firstentry(); e; e = nextentry(e)) vk_mem_dealloc(e->name, VK_HERE);
  vk_xarray_free(vk_plugin_entries, VK_HERE);
  memset(&g_plugin, 0, sizeof g_plugin);
  vk_plugin_entries = nullptr;
  indexclear();
}
