// Application shell: the module lists of start-up and shutdown, the application archive and the
// option store's release. Kept apart from the start-up sequence so the lists grow in one place.
#pragma once

#include "core/vk_types.h"

// Registers every module's import callback under "vk_pim_importcb", in the shell's module order.
void vk_morvelan_registerimports();
// Installs and uninstalls the shell's modules, in their orders.
void vk_morvelan_installmodules();
void vk_morvelan_uninstallmodules();
// Mounts the first application archive that opens; its file name goes to archive ("" for none).
void vk_morvelan_mountapplication(char *archive, const char *field, const char *extension);
void vk_morvelan_unmountapplication(char *archive);
// Frees the option store and clears the global reference.
void vk_morvelan_freeoptions();
