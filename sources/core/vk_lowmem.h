// Tracked heaps: every engine allocation is cut out of a few large regions, each block
// carrying its source file and line, a serial id and a checksum of its header.
#pragma once

#include <cstring>

#include "core/vk_types.h"

struct vk_tlowmemblock {
  vk_ref<vk_tlowmemblock> listprev;
  vk_ref<vk_tlowmemblock> listnext;
  vk_ref<vk_tlowmemblock> physprev;
  vk_ref<vk_tlowmemblock> physnext;
  uint32_t size;  // header included
  uint32_t used;  // 1 used, 0 free
  int32_t id;
  char file[16];
  int32_t line;
  uint32_t crc;  // CRC-32 of the 48 bytes above
};
static_assert(sizeof(vk_tlowmemblock) == 52, "block header is 52 bytes");

struct vk_tlowmemheap {
  uint32_t flags;  // bit 0: custom heap (caller memory, never given back)
  uint32_t size;   // header included
  uint32_t maxused;
  vk_ref<vk_tlowmemblock> usedlist;
  vk_ref<vk_tlowmemblock> freelist;
};
static_assert(sizeof(vk_tlowmemheap) == 20, "heap header is 20 bytes");

enum {
  vk_lowmem_blockheadersize = 52,
  vk_lowmem_heapheadersize = 20,
  vk_lowmem_fillvalue = 0x88,
};

// Print modes of vk_lowmem_printblock.
enum { vk_lowmem_blockinfosimple = 0, vk_lowmem_blockinfosource = 1, vk_lowmem_blockinfosourceline = 2 };

typedef void (*vk_tlowmemfatalcallback)(const char *message, vk_tlowmemblock *block);
typedef void (*vk_tlowmemidcallback)(vk_tlowmemblock *block);

void vk_lowmem_init(int heapsize);
void vk_lowmem_reset();
void vk_lowmem_addcustomheap(void *address, int size);
vk_tlowmemheap *vk_lowmem_getprimaryheap();
void vk_lowmem_setprimaryheap(vk_tlowmemheap *heap);
void vk_lowmem_checkall(const char *file, int line);

void *vk_lowmem_alloc(int size, const char *file, int line);
// As alloc, the block zeroed; inline, so that a size known where it is called is cleared by a few
// stores rather than a call.
inline void *vk_lowmem_clearalloc(int size, const char *file, int line) {
  void *p = vk_lowmem_alloc(size, file, line);
  if (p) memset(p, 0, size);
  return p;
}
void *vk_lowmem_allocalign(int size, int align, const char *file, int line);
void *vk_lowmem_clearallocalign(int size, int align, const char *file, int line);
void *vk_lowmem_copyalloc(const void *source, int size, const char *file, int line);
void *vk_lowmem_realloc(void *pointer, int size, const char *file, int line);
void vk_lowmem_dealloc(void *pointer, const char *file, int line);
void vk_lowmem_deallocalign(void *pointer, const char *file, int line);
int vk_lowmem_getsize(void *pointer);
int vk_lowmem_getsizealign(void *pointer);

void vk_lowmem_setcrccallback(vk_tlowmemfatalcallback callback);
// For tests: 1 makes the heaps of the next vk_lowmem_init keep nothing beside them, so that they
// find fits and free neighbours by walking their lists, the plain way whose results the tables
// beside the heaps must give exactly, and put the last block of a heap that is given back into
// its free list first, as any other; 0 (the default) gives them their tables and shortcuts again.
void vk_lowmem_setwalkonly(int on);
// For tests: the entries that the scans of those tables take at a time, 8, 4 or 1, at most what
// the processor allows (the widest it allows is the default); returns the width it replaces.
int vk_lowmem_setscanwidth(int lanes);
void vk_lowmem_setidcallback(vk_tlowmemidcallback callback, int id);

// The memory manager's fatal report; never returns.
[[noreturn]] void vk_lowmem_fatal(const char *message, vk_tlowmemblock *block);
[[noreturn]] void vk_lowmem_fatalreport(const char *message, vk_tlowmemblock *block);

// Whole-memory figures.
int vk_lowmem_getnbheap();
void vk_lowmem_getheap(int index, void **pointer, int *size);
int vk_lowmem_gettotal();
int vk_lowmem_gettotalmax();
int vk_lowmem_getmaxused();
int vk_lowmem_getfree();
int vk_lowmem_getlargest();
int vk_lowmem_getused();
int vk_lowmem_getnbusedblock();
int vk_lowmem_getnbfreeblock();

// Per heap.
int vk_lowmem_getheapmaxused(int index);
int vk_lowmem_getheapfree(int index);
int vk_lowmem_getheaplargest(int index);
int vk_lowmem_getheapused(int index);
int vk_lowmem_getheapnbusedblock(int index);
int vk_lowmem_getheapnbfreeblock(int index);

// Used blocks by listing index.
void *vk_lowmem_getblock(int index);
int vk_lowmem_getblocksize(int index);
int vk_lowmem_getblockid(int index);
char *vk_lowmem_getblockfile(int index);
int vk_lowmem_getblockline(int index);
int vk_lowmem_getfile(char *text, int index);
int vk_lowmem_getline(int index);

// Reports.
void vk_lowmem_printblock(int sizemin, int mode);
void vk_lowmem_printstatus();
void vk_lowmem_idcallback(vk_tlowmemblock *block);
void vk_lowmem_getvalidaddress(void *pointer, int *start, int *size);
// The bytes from an address to the end of the used block of the heaps that holds it (headers
// excluded), or -1 when no used block holds it. Walks the heap's blocks: for checks, not hot paths.
int vk_lowmem_getblockrest(const void *pointer);
void vk_lowmem_drawheap();

// Header of the block whose payload starts at pointer (no check).
vk_tlowmemblock *vk_lowmem_getheader(void *pointer);
