// The pim virtual machine.
#include "script/vk_pim.h"

#include "core/vk_str.h"
#include "script/vk_plugin.h"

namespace {

struct pimstate {
  int pluginargument;
};

pimstate g_pim;

}  // namespace

int vk_pim_ispluginargument() { return g_pim.pluginargument; }
void vk_pim_pluginargumentbegin() { g_pim.pluginargument = 1; }
void vk_pim_pluginargumentend() { g_pim.pluginargument = 0; }

int vk_pim_getargumentint(int index, int *value) {
  if (value) *value = 0;
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  if (value) *value = vk_plugin_callbackgetintparameter(index);
  return 0;
}

int vk_pim_getargumentlong(int index, long *value) {
  if (value) *value = 0;
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  if (value) *value = vk_plugin_getintslot(index);
  return 0;
}

int vk_pim_getargumentfloat(int index, float *value) {
  if (value) *value = 0.0f;
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  if (value) *value = vk_plugin_callbackgetfloatparameter(index);
  return 0;
}

int vk_pim_getargumentvoid(int index, void **value) {
  if (value) *value = nullptr;
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  if (value) *value = vk_plugin_callbackgetvoidparameter(index);
  return 0;
}

int vk_pim_getargumentstring(int index, char *buffer) {
  if (buffer) buffer[0] = 0;
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  const char *text = static_cast<const char *>(vk_plugin_callbackgetvoidparameter(index));
  if (text == nullptr) return -1;
  if (buffer) vk_str_copy(buffer, text);
  return 0;
}

int vk_pim_getargumentstringonly(int index, char *buffer) { return vk_pim_getargumentstring(index, buffer); }

int vk_pim_setargumentint(int index, int value) {
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  vk_plugin_callbacksetintparameter(index, value);
  return 0;
}

int vk_pim_setargumentfloat(int index, float value) {
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  vk_plugin_callbacksetfloatparameter(index, value);
  return 0;
}

int vk_pim_setargumentlong(int index, long value) {
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  vk_plugin_setintslot(index, static_cast<int>(value));
  return 0;
}

int vk_pim_setargumentvoid(int index, void *value) {
  if (!g_pim.pluginargument || index < 0 || index >= vk_plugin_nbslot) return -1;
  vk_plugin_callbacksetvoidparameter(index, value);
  return 0;
}
