// Plugin parameter slots and the named-callback registry.
#include "script/vk_plugin.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "script/vk_pim.h"

namespace {

// A registry entry; the handle given out is the address of its callback record.
struct entry {
  vk_tplugincallback callback;
  entry *prev;
  entry *next;
};
static_assert(offsetof(entry, callback) == 0, "the entry handle is the entry's address");

struct pluginstate {
  uint32_t slots[vk_plugin_nbslot];
  entry *first;  // registry in insertion order; null while empty
  entry *last;
  int nbentry;
  void *libraries;  // loaded plugin libraries
};

pluginstate g_plugin;

inline entry *asentry(vk_tplugincallback *c) { return reinterpret_cast<entry *>(c); }

bool valid(int i) { return i >= 0 && i < vk_plugin_nbslot; }

bool matches(const char *entryname, const char *name) {
  return entryname && name && entryname[0] == name[0] && vk_str_cmpcase(entryname, name) == 0;
}

vk_tplugincallback *give(entry *e, char *name, vk_tpluginfunction *function) {
  if (name) name[0] = 0;
  if (function) *function = nullptr;
  if (e == nullptr) return nullptr;
  if (name) vk_str_copy(name, e->callback.name ? e->callback.name : "");
  if (function) *function = e->callback.function;
  return &e->callback;
}

// True when the handle names a live entry of the registry.
bool live(vk_tplugincallback *c) {
  for (entry *e = g_plugin.first; e; e = e->next)
    if (&e->callback == c) return true;
  return false;
}

template <typename R, typename F>
R run(vk_tplugincallback *c, F call) {
  if (g_plugin.first == nullptr || c == nullptr || c->function == nullptr) return R(0);
  int wason = vk_pim_ispluginargument();
  vk_pim_pluginargumentbegin();
  R result = call(c->function);
  if (!wason) vk_pim_pluginargumentend();
  return result;
}

}  // namespace

void vk_plugin_install() { memset(&g_plugin, 0, sizeof g_plugin); }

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
long vk_plugin_callbackgetlongparameter(int i) { return valid(i) ? static_cast<long>(g_plugin.slots[i]) : 0; }
void vk_plugin_callbacksetlongparameter(int i, long value) {
  if (valid(i)) g_plugin.slots[i] = static_cast<uint32_t>(value);
}
void *vk_plugin_callbackgetvoidparameter(int i) {
  return valid(i) ? reinterpret_cast<void *>(static_cast<uintptr_t>(g_plugin.slots[i])) : nullptr;
}
void vk_plugin_callbacksetvoidparameter(int i, void *value) {
  if (valid(i)) g_plugin.slots[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
}
int vk_plugin_getintslot(int i) { return vk_plugin_callbackgetintparameter(i); }
void vk_plugin_setintslot(int i, int value) { vk_plugin_callbacksetintparameter(i, value); }

vk_tplugincallback *vk_plugin_callbackinsert(const char *name, vk_tpluginfunction function, int flag) {
  if (function == nullptr) return nullptr;
  if (flag == 0)
    for (entry *e = g_plugin.first; e; e = e->next)
      if (matches(e->callback.name, name)) {
        e->callback.function = function;
        return &e->callback;
      }
  entry *e = static_cast<entry *>(vk_mem_clearalloc(sizeof(entry), VK_HERE));
  int n = vk_str_getsize(name ? name : "");
  e->callback.name = static_cast<char *>(vk_mem_clearalloc(n + 1, VK_HERE));
  if (n) memcpy(e->callback.name, name, n);
  e->callback.function = function;
  e->prev = g_plugin.last;
  if (g_plugin.last)
    g_plugin.last->next = e;
  else
    g_plugin.first = e;
  g_plugin.last = e;
  g_plugin.nbentry++;
  return &e->callback;
}

vk_tplugincallback *vk_plugin_callbackgetnamedfunction(const char *name) {
  for (entry *e = g_plugin.first; e; e = e->next)
    if (matches(e->callback.name, name)) return &e->callback;
  return nullptr;
}

int vk_plugin_callbackgetnbfunction() { return g_plugin.nbentry; }

vk_tplugincallback *vk_plugin_callbackgetindexedfunction(int i, char *name, vk_tpluginfunction *function) {
  entry *e = g_plugin.first;
  if (i < 0) e = nullptr;
  for (; e && i > 0; i--) e = e->next;
  return give(e, name, function);
}

vk_tplugincallback *vk_plugin_callbackgetnextfunction(vk_tplugincallback *c, char *name,
                                                      vk_tpluginfunction *function) {
  return give(c && live(c) ? asentry(c)->next : nullptr, name, function);
}

vk_tplugincallback *vk_plugin_callbackgetlastfunction(vk_tplugincallback *c, char *name,
                                                      vk_tpluginfunction *function) {
  return give(c && live(c) ? asentry(c)->prev : nullptr, name, function);
}

int vk_plugin_callbackgetindex(vk_tplugincallback *c) {
  int i = 0;
  for (entry *e = g_plugin.first; e; e = e->next, i++)
    if (&e->callback == c) return i;
  return -1;
}

char *vk_plugin_callbackgetname(vk_tplugincallback *c) { return c ? c->name : nullptr; }
char *vk_plugin_getentryname(vk_tplugincallback *c) { return vk_plugin_callbackgetname(c); }

int vk_plugin_callbackrunintfunction(vk_tplugincallback *c) {
  return run<int>(c, [](vk_tpluginfunction f) { return f(); });
}
float vk_plugin_callbackrunfloatfunction(vk_tplugincallback *c) {
  return run<float>(c, [](vk_tpluginfunction f) { return reinterpret_cast<vk_tpluginfloatfunction>(reinterpret_cast<void (*)()>(f))(); });
}
long vk_plugin_callbackrunlongfunction(vk_tplugincallback *c) {
  return run<long>(c, [](vk_tpluginfunction f) { return static_cast<long>(f()); });
}
void *vk_plugin_callbackrunvoidfunction(vk_tplugincallback *c) {
  return run<void *>(c, [](vk_tpluginfunction f) { return reinterpret_cast<void *>(static_cast<intptr_t>(f())); });
}

void vk_plugin_callbackdelete(vk_tplugincallback *c) {
  if (c == nullptr || !live(c)) return;
  entry *e = asentry(c);
  if (e->prev)
    e->prev->next = e->next;
  else
    g_plugin.first = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    g_plugin.last = e->prev;
  g_plugin.nbentry--;
  vk_mem_dealloc(e->callback.name, VK_HERE);
  vk_mem_dealloc(e, VK_HERE);
}

void vk_plugin_callbackremovename(vk_tplugincallback *c) {
  if (c == nullptr || !live(c)) return;
  vk_mem_dealloc(c->name, VK_HERE);
  c->name = nullptr;
}

void vk_plugin_callbackfree() {
  entry *e = g_plugin.first;
  while (e) {
    entry *next = e->next;
    vk_mem_dealloc(e->callback.name, VK_HERE);
    vk_mem_dealloc(e, VK_HERE);
    e = next;
  }
  memset(&g_plugin, 0, sizeof g_plugin);
}

void vk_plugin_uninstalllibraries() {}
