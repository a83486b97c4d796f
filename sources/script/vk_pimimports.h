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
VK_PIMIMPORT(actor)

#undef VK_PIMIMPORT
