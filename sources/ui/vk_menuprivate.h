// Shared inside the menu module: the state and entry lookups.
#pragma once

#include "ui/vk_menu.h"

extern vk_tmenumodule *g_vk_menumodule;
// The entry at index, null when the index names none.
vk_tmenuentry *vk_menu_entry(vk_tmenu *menu, int index);
int vk_menu_nbentry(vk_tmenu *menu);
// The ok or cancel sound: an empty name plays nothing.
void vk_menu_playsound(const char *name);
