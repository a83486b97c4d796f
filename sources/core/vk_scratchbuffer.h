// Scratch buffers: temporary work buffers that live for the span of an operation, kept for reuse
// so that steady use costs no heap traffic. Two independent sets:
//  - locked buffers, taken and given back as a stack (lock / clearlock, then unlock(n));
//  - size-class buffers, taken by size class and given back in any order (alloc / dealloc).
#pragma once

#include "core/vk_types.h"

// Record of a locked buffer.
struct vk_tscratchbufferentry {
  uint32_t reserved0;
  vk_ref<void> buffer;
  uint32_t reserved1;
  int capacity;
  uint32_t reserved2;
  uint32_t reserved3;
};
static_assert(sizeof(vk_tscratchbufferentry) == 24, "locked-buffer record is six words");

// Header in front of every size-class buffer (the address handed out is 24 bytes after it).
struct vk_tscratchblockheader {
  vk_ref<vk_ref<void>> slot;  // the class-pool cell that holds this block; null for a block of its own
  uint32_t unused;
  vk_ref<void> stream;        // kept null: a block of its own is a plain heap block
  int capacity;      // usable bytes after the header
  int inuse;         // 1 while handed out
  int classindex;    // class of the pool holding the slot (or of the size asked for)
};
static_assert(sizeof(vk_tscratchblockheader) == 24, "block header is six words");

enum { vk_scratchbuffer_nbclass = 8, vk_scratchbuffer_nbslot = 256, vk_scratchbuffer_headersize = 24 };

void vk_scratchbuffer_install();
void vk_scratchbuffer_uninstall();
// Frees the free locked buffers and every idle size-class block; locked buffers and blocks in
// use stay.
void vk_scratchbuffer_purge();

// A buffer of at least size bytes pushed on the locked stack (its old contents stay).
void *vk_scratchbuffer_lock(int size);
// As lock, and size bytes set to 0.
void *vk_scratchbuffer_clearlock(int size);
// Gives back the last nbbuffer locked buffers; a count of 0 or less or above the number locked
// gives the warning "Warning, invalid number of buffer to unlock!" and unlocks them all.
void vk_scratchbuffer_unlock(int nbbuffer);
int vk_scratchbuffer_getnblocked();

// Size class of a request: 0 up to 1023 bytes, 1 from 1024, 2 from 4096, ... 7 from 4194304.
int vk_scratchbuffer_getclass(int size);
// A size-class buffer of at least size bytes (contents not cleared); null for a size of 0 or less.
void *vk_scratchbuffer_alloc(int size);
void *vk_scratchbuffer_clearalloc(int size);
// Gives a size-class buffer back; null is ignored, and a buffer already given back is refused
// with "vk_scratchbuffer_dealloc() error: buffer already released!".
void vk_scratchbuffer_dealloc(void *buffer);

// Script binding.
int vk_scratchbuffer_importcb();
int vk_scratchbuffer_ginstall();
