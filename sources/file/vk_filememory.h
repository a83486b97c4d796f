// Memory files: named byte buffers that vk_file_open finds before archives and disk files.
#pragma once

#include "core/vk_types.h"

enum { vk_filememory_typebuffer = 0, vk_filememory_typeconstant = 1, vk_filememory_typecopy = 2 };

struct vk_txarray;

struct vk_tfilememoryentry {
  vk_ref<char> name;  // the entry's own copy of the name it was registered under
  int32_t type;
  vk_ref<vk_txarray> bytes;  // a fast array of 1-byte cells: its cell count is the file's size
};
static_assert(sizeof(vk_tfilememoryentry) == 12, "a memory-file entry is three words");

void vk_filememory_install(const char *filename);
void vk_filememory_directinstall(const char *filename, void *buffer, int size, int type);
void vk_filememory_directcreate(const char *filename);
void vk_filememory_getbuffer(const char *filename, void **buffer, int *size);
int vk_filememory_isinstalled(const char *filename);
void vk_filememory_uninstall(const char *filename);

// The table, for the file module: entries in the order of registration.
int vk_filememory_getnbentry();
vk_tfilememoryentry *vk_filememory_getentry(int index);
// Index of the newest entry of a name (ASCII case ignored), or -1.
int vk_filememory_find(const char *filename);
// The bytes and the byte count of an entry (null and 0 outside the table).
uint8_t *vk_filememory_getdata(int index);
int vk_filememory_getcount(int index);
// Sets the byte count of an entry; new bytes are zero. 0 done, -1 refused (constant content).
int vk_filememory_resize(int index, int size);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_filememory_importcb();
int vk_filememory_ginstall();
