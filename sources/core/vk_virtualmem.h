// Arena allocator: hands out and takes back pieces of an address range that somebody else owns,
// with best fit and merging, never reading or writing the range. Its block records come from a
// fixed pool given at creation, so an arena makes no allocation after it is created.
#pragma once

#include "core/vk_memarray.h"
#include "core/vk_types.h"

struct vk_tvirtualmemblock {
  vk_ref<vk_tvirtualmemblock> listprev;  // in the used or the free list
  vk_ref<vk_tvirtualmemblock> listnext;
  vk_ref<vk_tvirtualmemblock> physprev;  // neighbours in the range
  vk_ref<vk_tvirtualmemblock> physnext;
  int used;
  uint32_t address;
  int size;
  int id;
  char file[16];
  int line;
};
static_assert(sizeof(vk_tvirtualmemblock) == 52, "arena block record is thirteen words");

struct vk_tvirtualmem {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;  // 0 = one holder
  uint32_t base;
  int total;
  uint32_t maxused;                        // highest block address handed out, 0 before any
  int nextid;
  vk_ref<vk_tvirtualmemblock> usedlist;    // newest first
  vk_ref<vk_tvirtualmemblock> freelist;    // in address order
  uint32_t reserved;
  vk_ref<vk_tmemarray> records;
};
static_assert(sizeof(vk_tvirtualmem) == 44, "arena record is eleven words");

// An arena over [start, start + size) with nbrecord block records; null below 1 record, which
// the whole range takes.
vk_tvirtualmem *vk_virtualmem_new(void *start, int size, int nbrecord);
void vk_virtualmem_free(vk_tvirtualmem *arena);
void vk_virtualmem_addref(vk_tvirtualmem *arena);
int vk_virtualmem_getref(vk_tvirtualmem *arena);
void *vk_virtualmem_getparentclass(vk_tvirtualmem *arena);
void vk_virtualmem_setparentclass(vk_tvirtualmem *arena, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Best fit of size rounded up to 4; null (and a null block) when nothing fits, the size is not
// above 0, or a split needs a record and none is left.
void *vk_virtualmem_allocdebug(vk_tvirtualmem *arena, vk_tvirtualmemblock **block, int size, const char *file,
                               int line);
// An alloc of size + align bytes, the address rounded up to a multiple of align above 1.
void *vk_virtualmem_allocaligndebug(vk_tvirtualmem *arena, vk_tvirtualmemblock **block, int size, int align,
                                    const char *file, int line);
// Gives a block back; a block that is not in the used list is ignored.
void vk_virtualmem_deallocdebug(vk_tvirtualmem *arena, vk_tvirtualmemblock *block, const char *file, int line);
void vk_virtualmem_deallocaligndebug(vk_tvirtualmem *arena, vk_tvirtualmemblock *block, const char *file, int line);
int vk_virtualmem_getsize(vk_tvirtualmem *arena, vk_tvirtualmemblock *block);
int vk_virtualmem_gettotal(vk_tvirtualmem *arena);
int vk_virtualmem_getmaxused(vk_tvirtualmem *arena);
int vk_virtualmem_getfree(vk_tvirtualmem *arena);
int vk_virtualmem_getused(vk_tvirtualmem *arena);
int vk_virtualmem_getlargest(vk_tvirtualmem *arena);
int vk_virtualmem_getnbusedblock(vk_tvirtualmem *arena);
int vk_virtualmem_getnbfreeblock(vk_tvirtualmem *arena);
// Of used block numblock, counted from the newest: its id, line or file; -1 when there is none.
int vk_virtualmem_getid(vk_tvirtualmem *arena, int numblock);
int vk_virtualmem_getline(vk_tvirtualmem *arena, int numblock);
int vk_virtualmem_getfile(vk_tvirtualmem *arena, char *text, int numblock);

// Script binding.
int vk_virtualmem_importcb();
int vk_virtualmem_ginstall();
