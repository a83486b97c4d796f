// Memory files: named byte buffers that vk_file_open finds before archives and disk files.
#pragma once

#include "core/vk_types.h"

enum { vk_filememory_typebuffer = 0, vk_filememory_typeconstant = 1, vk_filememory_typecopy = 2 };

// The content of a memory file: a growable array of bytes (count is the file's size).
struct vk_tfilememorybytes {
  uint8_t *data;
  int32_t count;
  int32_t capacity;
};

struct vk_tfilememoryentry {
  char *name;  // the entry's own copy of the name it was registered under
  int32_t type;
  vk_tfilememorybytes bytes;
};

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
// Sets the byte count of an entry; new bytes are zero. 0 done, -1 refused (constant content).
int vk_filememory_resize(int index, int size);
