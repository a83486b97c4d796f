// Application shell: start-up and shutdown of the engine, the init program, the options.
#pragma once

#include "core/vk_types.h"
#include "core/vk_version.h"

struct vk_tpim;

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
void vk_morvelan_setexitcode(int code);

// The engine's name-and-version text (its file version and version texts: core/vk_version.h).
const char *vk_morvelan_getname();

// The command line's first field (split at blanks and commas, quoted parts whole) and its
// extension, 512 bytes each; 1 when they ask for console mode ("console", or a program's
// extension "pim", "pex", "pez" or "pec"), else 0.
int vk_morvelan_getargument(char *field, char *extension);

// Options: declare and apply, load the saved ones, save them, edit them.
void vk_morvelan_updateoption();
void vk_morvelan_loadoption();
void vk_morvelan_saveoption();
void vk_morvelan_option();

// Getters of the application state: the start-up and executable directories, the display flag (0
// after install).
const char *vk_morvelan_getstartupdirectory();
const char *vk_morvelan_getexecutabledirectory();
int vk_morvelan_getdisplayflag();
void vk_morvelan_setdisplayflag(int flag);
// The built-in archive's bytes and size (null and 0 while the executable carries none). Scripts get
// a copy of the bytes, made at the first call and freed at uninstall; the executable's own block
// stays read-only.
const void *vk_morvelan_getfilebufferpointer();
int vk_morvelan_getfilebuffersize();
// The executable's block: the program that links the built-in archive in hands it over at start.
void vk_morvelan_setbuiltinarchive(const void *block, int size);
// Registers the built-in archive as the memory file "morvelan_filebuffer.dsk" and mounts it (false
// when the program carries none), and unmounts and removes it again.
bool vk_morvelan_mountbuiltin();
void vk_morvelan_unmountbuiltin();

// Packaged applications: mounts the mvk archive (asks for one with the file selector "Run MVK"
// when the name is null or empty), checks its signature, loads "init.pec", "mvkinfo/mvk2.fld" and
// "mvkinfo/icon.mtd", shows the launch window and runs "main" at "Launch" (an unsigned archive
// only after a warning and an "Ok", and with native code switched off). Without a window the launch
// window is printed and "Launch" taken; the question about an unsigned archive then answers
// "Cancel" and the exit code becomes 1. Always 0.
int vk_morvelan_runmvk(const char *filename);

// Application plugins: programs with the labels "install", "uninstall", "getname" and "main".
// Insertion keeps a program only when it has all four (else it is freed) and runs its "install";
// deletion runs its "uninstall" and frees it with its links.
void vk_morvelan_insertplugin(vk_tpim *c);
void vk_morvelan_deleteplugin(int index);
// Deletes every plugin, the last first (shutdown).
void vk_morvelan_deleteallplugins();
int vk_morvelan_getnbplugin();
vk_tpim *vk_morvelan_getindexedplugin(int index);
// The first plugin whose "getname" gives the name (letters without case); later ones are not asked.
vk_tpim *vk_morvelan_getnamedplugin(const char *name);
// Dialogs: pick a plugin and run a label ("main" for null or empty) with in/out inputs (1 when it
// ran); close plugins; load a program picked in the file selector (as a plugin, or to run a label).
int vk_morvelan_pluginlaunch(const char *label, int *d, float *f, void **a);
void vk_morvelan_pluginclose();
void vk_morvelan_pluginload();
vk_tpim *vk_morvelan_loadpim();
void vk_morvelan_runpim(const char *label, int *d, float *f, void **a);

// Terminal: runs one command line; an empty line or "console" starts an interactive session,
// which in console mode reads lines from standard input after the prompt "> " until "exit" or the
// end of the input.
void vk_morvelan_terminalcommand(const char *command);
// Opens a file by its extension (0 for an empty text): 1 when handled.
int vk_morvelan_command(const char *text);
int vk_morvelan_openfile(const char *text);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
// The 3D engine installed with the render options added to the caller's flags (and the worker
// pool when render_multicore is "1"), and its uninstall.
void vk_morvelan_installeng3d(int flags);
void vk_morvelan_uninstalleng3d();

int vk_morvelan_importcb();
int vk_morvelan_ginstall();

// Name of the option save (a memory-card save).
extern const char vk_morvelan_optionsave[];
