// Application shell: start-up and shutdown of the engine, the init program, the options.
#pragma once

#include "core/vk_types.h"

// Start modes of vk_morvelan_install (0 runs the whole sequence).
enum : int32_t {
  vk_morvelan_startnoarchive = 0x4e4f4152,
  vk_morvelan_startconsole = 0x434f4e53,
  vk_morvelan_startnosplash = 0x4e4f5350,
};

// 0 when an init program was loaded and run; 1 when none was.
int vk_morvelan_install(int startmode);
void vk_morvelan_main();
void vk_morvelan_uninstall();
// The process's exit code: 1 when a program named on the command line could not be found or
// loaded, else 0.
int vk_morvelan_getexitcode();

// The engine's name-and-version text and its file version.
const char *vk_morvelan_getname();
int vk_morvelan_getversion();

// The command line's first field (split at blanks and commas, quoted parts whole) and its
// extension, 512 bytes each; 1 when they ask for console mode ("console", or a program's
// extension "pim", "pex", "pez" or "pec"), else 0.
int vk_morvelan_getargument(char *field, char *extension);

// Options: declare and apply, load the saved ones, save them, edit them.
void vk_morvelan_updateoption();
void vk_morvelan_loadoption();
void vk_morvelan_saveoption();
void vk_morvelan_option();

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_morvelan_importcb();
int vk_morvelan_ginstall();

// Name of the option save (a memory-card save).
extern const char vk_morvelan_optionsave[];
