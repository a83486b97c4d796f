// Index of the free blocks of one tracked heap: an ordered set of 64-bit keys, each the size of a
// free block in its high word and the block's offset in the heap in its low word. The best fit of
// a heap, the smallest free block of at least the need and the lowest address among equal sizes,
// is then the first key at or above (need, 0), found without walking the heap's free list.
//
// The keys are held sorted in chunks of up to vk_lowmemindex_chunkkeys; a directory holds the
// last key of every chunk, in order. The memory comes from the platform's own low allocator,
// outside the heaps and apart from the allocator under them, so the heaps' blocks and the calls
// they make to the platform stay exactly what they are without an index. When that memory runs
// out the index switches itself off, and the heap goes back to walking its free list.
#pragma once

#include <cstdint>

enum { vk_lowmemindex_chunkkeys = 63 };

struct vk_tlowmemkeychunk {
  int32_t count;
  int32_t nextfree;  // a chunk out of use: the next one out of use plus one, 0 for none
  uint64_t keys[vk_lowmemindex_chunkkeys];
};
static_assert(sizeof(vk_tlowmemkeychunk) == 512, "a chunk of keys is 512 bytes");

// A directory entry: the last key of a chunk in use, and the chunk.
struct vk_tlowmemkeyentry {
  uint64_t last;
  int32_t chunk;
  int32_t unused;
};

// All zero is an empty index.
struct vk_tlowmemindex {
  vk_tlowmemkeyentry *entries;  // ascending
  int32_t nbentry;
  int32_t maxentry;
  vk_tlowmemkeychunk *chunks;
  int32_t nbchunk;    // chunks made so far
  int32_t maxchunk;
  int32_t freechunk;  // first chunk out of use plus one, 0 for none
  int32_t off;        // memory ran out: the index holds nothing and is not to be used
};

// Gives the index's memory back; the index is empty (and on) again.
void vk_lowmemindex_free(vk_tlowmemindex *x);
// Empties the index; its memory stays for the keys to come.
void vk_lowmemindex_clear(vk_tlowmemindex *x);
// Adds a key that is not in the index. Out of memory, the index is freed and switched off.
void vk_lowmemindex_insert(vk_tlowmemindex *x, uint64_t key);
// Removes a key; a key that is not in the index is ignored.
void vk_lowmemindex_erase(vk_tlowmemindex *x, uint64_t key);
// The smallest key at or above key into *found: 1, or 0 when there is none.
int vk_lowmemindex_lowerbound(const vk_tlowmemindex *x, uint64_t key, uint64_t *found);
// Number of keys (walks the directory).
int vk_lowmemindex_count(const vk_tlowmemindex *x);
