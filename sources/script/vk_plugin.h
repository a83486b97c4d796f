// Plugin parameter slots and the named-callback registry.
#pragma once

#include "core/vk_types.h"
#include "core/vk_xarray.h"
#include "script/vk_pim.h"

// A registry function takes no machine arguments; its arguments are in the parameter slots.
typedef int (*vk_tpluginfunction)();
typedef float (*vk_tpluginfloatfunction)();

struct vk_tplugincallback {
  vk_ref<char> name;                      // the entry's own copy of its name; null after removename
  vk_fnref<vk_tpluginfunction> function;  // the native function
};
static_assert(sizeof(vk_tplugincallback) == 8, "a registry entry is two words");

enum { vk_plugin_nbslot = 16 };

void vk_plugin_install();
void vk_plugin_uninstall();

int vk_plugin_callbackgetintparameter(int i);
void vk_plugin_callbacksetintparameter(int i, int value);
float vk_plugin_callbackgetfloatparameter(int i);
void vk_plugin_callbacksetfloatparameter(int i, float value);
vk_long vk_plugin_callbackgetlongparameter(int i);
void vk_plugin_callbacksetlongparameter(int i, vk_long value);
void *vk_plugin_callbackgetvoidparameter(int i);
void vk_plugin_callbacksetvoidparameter(int i, void *value);
int vk_plugin_getintslot(int i);
void vk_plugin_setintslot(int i, int value);

vk_tplugincallback *vk_plugin_callbackinsert(const char *name, vk_tpluginfunction function, int flag);
vk_tplugincallback *vk_plugin_callbackgetnamedfunction(const char *name);
int vk_plugin_callbackgetnbfunction();
vk_tplugincallback *vk_plugin_callbackgetindexedfunction(int i, char *name, vk_tpluginfunction *function);
vk_tplugincallback *vk_plugin_callbackgetnextfunction(vk_tplugincallback *entry, char *name,
                                                      vk_tpluginfunction *function);
vk_tplugincallback *vk_plugin_callbackgetlastfunction(vk_tplugincallback *entry, char *name,
                                                      vk_tpluginfunction *function);
int vk_plugin_callbackgetindex(vk_tplugincallback *entry);
char *vk_plugin_callbackgetname(vk_tplugincallback *entry);
char *vk_plugin_getentryname(vk_tplugincallback *entry);

// The registry in insertion order: a dynamic free list of callback records, so that the handle
// given out (the record's address) stays valid while other entries come and go. Null until the
// first entry.
extern vk_txarray *vk_plugin_entries;

// Runs an entry's function with the plugin-argument mode on for the call, and off after it unless
// it was on before; 0 for a null entry or function, or an empty registry. Inline: modules run
// their entries every frame.
template <typename R, typename F>
inline R vk_plugin_runentry(vk_tplugincallback *entry, F call) {
  if (entry == nullptr || entry->function == nullptr || vk_xarray_getnbcell(vk_plugin_entries) == 0) return R(0);
  uint8_t wason = vk_pimstate.pluginargument;
  vk_pimstate.pluginargument = 1;
  R result = call(entry->function.get());
  if (!wason) vk_pimstate.pluginargument = 0;
  return result;
}
inline int vk_plugin_callbackrunintfunction(vk_tplugincallback *entry) {
  return vk_plugin_runentry<int>(entry, [](vk_tpluginfunction f) { return f(); });
}
inline float vk_plugin_callbackrunfloatfunction(vk_tplugincallback *entry) {
  return vk_plugin_runentry<float>(entry, [](vk_tpluginfunction f) { return vk_fncast<vk_tpluginfloatfunction>(f)(); });
}
inline vk_long vk_plugin_callbackrunlongfunction(vk_tplugincallback *entry) {
  return vk_plugin_runentry<vk_long>(entry, [](vk_tpluginfunction f) { return vk_fncast<vk_long (*)()>(f)(); });
}
inline void *vk_plugin_callbackrunvoidfunction(vk_tplugincallback *entry) {
  return vk_plugin_runentry<void *>(entry, [](vk_tpluginfunction f) { return vk_fncast<void *(*)()>(f)(); });
}

void vk_plugin_callbackdelete(vk_tplugincallback *entry);
void vk_plugin_callbackremovename(vk_tplugincallback *entry);
void vk_plugin_callbackfree();

// Plugin libraries (vk_pluginlibrary.cpp). A load opens the library, checks its three exports
// ("vk_externplugin_install", "vk_externplugin_uninstall", "vk_externplugin_ginstall"), hands its
// install entry a table of its own (script/vk_externplugin.h) and gives the library's handle, or
// null. An unload runs the uninstall entry, frees the load's table, and, once no other load holds
// the same image, removes the registry entries whose functions lie in the library and unbinds the
// script operations bound to them; then the library is closed.
void *vk_plugin_installlibrary(const char *filename);
void vk_plugin_uninstalllibrary(void *library);
int vk_plugin_getnblibrary();
// Unloads every plugin library in load order (vk_plugin_uninstall does, before the registry goes).
void vk_plugin_uninstalllibraries();
// Forgets the library list without unloading anything (the platform start's clean state).
void vk_plugin_resetlibraries();

// The native-code switch: loading libraries and, in the terminal, starting processes and deleting
// files and directories. Starts as the build setting VK_SCRIPTNATIVE says (on by default, as for
// the driver's script operations that reach native code); the packaged runner turns it off for
// unsigned archives.
int vk_plugin_isnativecodeallowed();
void vk_plugin_setnativecodeallowed(int allowed);
// 1 when the switch is on; otherwise prints "<operation>() error: native code is switched off."
// and gives 0.
int vk_plugin_checknativecode(const char *operation);
