// Cached memory blocks: a block of fixed size whose contents live in a temporary file while it is
// not in use. Mapping gives a working copy; unmapping writes it back (unless mapped read-only).
// Without a temporary folder the block stays on the heap.
#pragma once

#include "core/vk_types.h"

enum {
  vk_cachedmem_mapnone = 0,
  vk_cachedmem_mapreadonly = 1,
  vk_cachedmem_mapwriteonly = 2,
  vk_cachedmem_mapreadwrite = 3,
};

struct vk_tcachedmem {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;  // 0 = one holder
  int size;
  vk_ref<void> memory;  // the block on the heap; null when it lives in a file
  int mapmode;
  int filehandle;       // the open temporary file
  int filenumber;       // the number in the file's name
  vk_ref<void> mapped;  // the working copy of a mapped file block
};
static_assert(sizeof(vk_tcachedmem) == 36, "cached block record is nine words");

// A block of size zero bytes, in a temporary file of its own ("mvkcachedmem" and a number in the
// temporary folder, created only when the name is free) or on the heap; null for a negative size.
vk_tcachedmem *vk_cachedmem_new(int size);
void vk_cachedmem_free(vk_tcachedmem *block);
void vk_cachedmem_addref(vk_tcachedmem *block);
int vk_cachedmem_getref(vk_tcachedmem *block);
void *vk_cachedmem_getparentclass(vk_tcachedmem *block);
void vk_cachedmem_setparentclass(vk_tcachedmem *block, void *parentclass, vk_tdeleteparentclass deleteparentclass);
void *vk_cachedmem_mappointer(vk_tcachedmem *block, int mode);
void vk_cachedmem_unmappointer(vk_tcachedmem *block);
int vk_cachedmem_getsize(vk_tcachedmem *block);

// Script binding.
int vk_cachedmem_importcb();
int vk_cachedmem_ginstall();
