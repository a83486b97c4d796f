// Checked allocation pools: blocks go into the current pool of a stack of pools, and every free
// or resize must name a block of the current pool; a wrong or doubled free ends the program with
// the memory manager's fatal report. Deleting a pool frees whatever it still holds.
#pragma once

#include "core/vk_types.h"

// A new empty pool, made current; its index.
int vk_memsecure_insertpool(const char *file, int line);
// Frees the current pool's blocks and the pool; the new last pool becomes current when the
// current index no longer names one.
void vk_memsecure_deletepooldebug(const char *file, int line);
int vk_memsecure_getnbpool();
int vk_memsecure_getcurrentpool();
void vk_memsecure_setcurrentpool(int index);
void *vk_memsecure_allocdebug(int size, const char *file, int line);
void *vk_memsecure_clearallocdebug(int size, const char *file, int line);
void *vk_memsecure_copyallocdebug(const void *source, int size, const char *file, int line);
void *vk_memsecure_reallocdebug(void *pointer, int size, const char *file, int line);
void vk_memsecure_deallocdebug(void *pointer, const char *file, int line);

// Script binding.
int vk_memsecure_importcb();
int vk_memsecure_ginstall();
