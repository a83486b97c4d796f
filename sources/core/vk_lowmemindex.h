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

// The same ordered set of keys spread over bins by the size (the high word): one bin for every
// size below vk_lowmembins_exactbelow that is a multiple of 4 (the sizes of the heaps' blocks,
// so each such bin holds one size and its first key is the lowest address of that size), and
// eight bins for every power of two above. A map of the bins that hold keys finds the next bin
// at or above a size in a few words. Taking, adding and finding a key then costs a search among
// the few keys of one bin instead of among all.
enum { vk_lowmembins_exactbelow = 4096, vk_lowmembins_nbbin = 1024 + 20 * 8 };
enum { vk_lowmembins_mapwords = (vk_lowmembins_nbbin + 63) / 64 };
static_assert(vk_lowmembins_mapwords <= 64, "one summary word over the map");

// A bin: its keys in one short descending array while they are few (its lowest key, the one a
// best fit takes, is last and leaves without moving the others); past
// vk_lowmembins_smallkeys of them, an index of its own until the bin is empty again.
enum { vk_lowmembins_smallkeys = 64 };
struct vk_tlowmembin {
  uint64_t *keys;  // the short array
  int32_t count;   // keys in the short array
  int32_t capacity;
  int32_t big;  // the keys are in index instead
  int32_t unused;
  vk_tlowmemindex index;
};
static_assert(sizeof(vk_tlowmembin) == sizeof(void *) + 16 + sizeof(vk_tlowmemindex), "a bin: array, counts, index");

// All zero is an empty set.
struct vk_tlowmembins {
  uint64_t map[vk_lowmembins_mapwords];  // bins that hold keys
  uint64_t summary;                      // words of the map that are not zero
  vk_tlowmembin *bins;  // vk_lowmembins_nbbin of them, null until the first key
  int32_t off;  // memory ran out: the set holds nothing and is not to be used
  int32_t unused;
};
static_assert(sizeof(vk_tlowmembins) == vk_lowmembins_mapwords * 8 + 16 + sizeof(void *), "bins: map, summary, bins");

// The bin of a size.
inline int vk_lowmembins_binof(uint32_t size) {
  if (size < vk_lowmembins_exactbelow) return static_cast<int>(size >> 2);
  int e = 31 - __builtin_clz(size);  // 12 to 31
  return 1024 + (e - 12) * 8 + static_cast<int>((size >> (e - 3)) & 7);
}

// Gives the set's memory back; the set is empty (and on) again.
void vk_lowmembins_free(vk_tlowmembins *x);
// Empties the set; its memory stays for the keys to come.
void vk_lowmembins_clear(vk_tlowmembins *x);
// Adds a key that is not in the set. Out of memory, the set is freed and switched off.
void vk_lowmembins_insert(vk_tlowmembins *x, uint64_t key);
// Removes a key; a key that is not in the set is ignored.
void vk_lowmembins_erase(vk_tlowmembins *x, uint64_t key);
// Removes a key that is in the set and adds one that is not, as erase and insert do; a key that
// stays in its bin and keeps its place among the bin's other keys is written over in place.
void vk_lowmembins_replace(vk_tlowmembins *x, uint64_t oldkey, uint64_t newkey);
// The smallest key at or above key into *found: 1, or 0 when there is none.
int vk_lowmembins_lowerbound(const vk_tlowmembins *x, uint64_t key, uint64_t *found);
// Number of keys (walks the bins).
int vk_lowmembins_count(const vk_tlowmembins *x);
