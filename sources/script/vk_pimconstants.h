// A module's declared constants: names with integer values. A module's import callback hands
// them to vk_pim_listconstants before vk_pim_importmodule; while a constant lister is set (the
// build step that makes the declaration packs, which stores them as defines) they go to it for
// the import names the module answers, and otherwise nothing happens.
#pragma once

#include <cstdint>

struct vk_tpimconstant {
  const char *name;
  int32_t value;
};
typedef void (*vk_tpimconstantlister)(const char *module, const vk_tpimconstant *table, int count);
void vk_pim_setconstantlister(vk_tpimconstantlister lister);
void vk_pim_listconstants(const char *module, const vk_tpimconstant *table, int count);
