// Tracked allocation: the allocator every module calls, with four pools of fixed cells
// for small blocks on top of the tracked heaps.
#pragma once

#include "core/vk_types.h"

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
