// Import callbacks of the modules (registered under "vk_pim_importcb" by the application) and their
// ginstall twins, which run the same callback on the current parameter slots.
#pragma once

#define VK_PIMIMPORT(module) \
  int vk_##module##_importcb(); \
  int vk_##module##_ginstall();

VK_PIMIMPORT(str)
VK_PIMIMPORT(crypt)
VK_PIMIMPORT(stringarray)
VK_PIMIMPORT(filechunck)
VK_PIMIMPORT(unicode)
VK_PIMIMPORT(plugin)
VK_PIMIMPORT(sys)
VK_PIMIMPORT(xarray)
VK_PIMIMPORT(mem)
VK_PIMIMPORT(lowmem)
VK_PIMIMPORT(list)
VK_PIMIMPORT(array)
VK_PIMIMPORT(thread)
VK_PIMIMPORT(dsp)
VK_PIMIMPORT(screen)
VK_PIMIMPORT(math)
VK_PIMIMPORT(driver)
VK_PIMIMPORT(macroscript)
// The game world's modules, above the shell: declared here so that the shell can register them.
VK_PIMIMPORT(eventbox)
VK_PIMIMPORT(dialog)
VK_PIMIMPORT(path)
VK_PIMIMPORT(pathfind)
VK_PIMIMPORT(camera)
VK_PIMIMPORT(automat)
VK_PIMIMPORT(actor)
VK_PIMIMPORT(base)
VK_PIMIMPORT(weapon)
VK_PIMIMPORT(player)

#undef VK_PIMIMPORT

// Lets graph documents read, write, copy and release their paths through the game's path module
// (the shell calls it at start-up).
void vk_path_installgraph();

// Connects the automatons to installed levels (made for their actors, stepped by the base frame)
// and disconnects them; the shell calls them at start-up and shutdown.
void vk_automat_install();
void vk_automat_uninstall();

// Joins the weapons to the automatons (made, filled, stepped and fired through them); the shell
// calls it at start-up, after vk_automat_install.
void vk_weapon_link();
// Joins the players to the automatons, the actors and the base frame (after vk_automat_install)
// and gives the automatons their stand-ins back; the shell calls them at start-up and shutdown.
void vk_player_install();
void vk_player_uninstall();
