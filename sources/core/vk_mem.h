// Tracked allocation: the allocator every module calls, with four pools of fixed cells
// for small blocks on top of the tracked heaps.
#pragma once

#include "core/vk_types.h"

// The largest block that a pool cell holds: a larger one is a block of the heaps.
enum { vk_mem_poolmax = 508 };

void vk_mem_install();
void vk_mem_uninstall();
void *vk_mem_alloc(int size, const char *file, int line);
void *vk_mem_clearalloc(int size, const char *file, int line);
void *vk_mem_copyalloc(const void *source, int size, const char *file, int line);
void *vk_mem_realloc(void *pointer, int size, const char *file, int line);
void vk_mem_dealloc(void *pointer, const char *file, int line);
int vk_mem_getsize(void *pointer);
void vk_mem_usefreelist();
void vk_mem_nofreelist();
int vk_mem_isfreelistused();
void vk_mem_enablereallocresize(int flag);
int vk_mem_isreallocresizeenabled();
// 1 when vk_mem_alloc (size) would first have to make the pool of its cell (the pools are in use,
// the heaps exist, installed or not, and that pool holds no cell now): making a pool costs more
// heap and more heap calls than a heap block of the pools' largest size.
int vk_mem_wouldmakepool(int size);
