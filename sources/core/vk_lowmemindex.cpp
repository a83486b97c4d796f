// Index of the free blocks of one tracked heap.
#include "core/vk_lowmemindex.h"

#include <cstring>

#include "driver/vk_driver.h"

namespace {

enum { kfirstentries = 16, kfirstchunks = 4 };

// A chunk left with this many keys or fewer is merged with its follower when both fit in one.
enum { kmergekeys = vk_lowmemindex_chunkkeys / 2 };

// ---- Small arrays, packed
//
// The low allocator gives every array whole pages of its own. The short arrays of a set's bins
// are many and small, and the pages' starts all fall on the same few cache sets: a search that
// goes from bin to bin would miss the cache at almost every bin. Arrays of up to kpoolbytes
// bytes are cut instead out of shared slabs, packed side by side, in classes of powers of two
// bytes from kpoolleast; a freed array goes to its class's list of free cells. The slabs go back to
// the low allocator when the last array cut out of them is freed.
enum { kpoolclasses = 5, kpoolleast = 32, kpoolbytes = kpoolleast << (kpoolclasses - 1), kslabbytes = 64 << 10 };

struct poolcell {
  poolcell *next;
};
struct poolslab {
  poolslab *next;
  uint8_t unused[16 - sizeof(void *)];  // the cells start 16 bytes in
};
static_assert(sizeof(poolslab) == 16, "slab header");

struct smallpool {
  poolcell *free[kpoolclasses];
  poolslab *slabs;
  uint8_t *cut;     // the first byte of the newest slab not yet cut
  uint8_t *cutend;  // its end
  int64_t live;     // cells handed out
};
smallpool g_pool;

// The class of a size of at most kpoolbytes.
inline int poolclass(size_t bytes) {
  int k = 0;
  while ((static_cast<size_t>(kpoolleast) << k) < bytes) k++;
  return k;
}

// The bytes from `from` to `to` (a multiple of kpoolleast) go to the free lists, the largest
// cells first.
void spill(uint8_t *from, uint8_t *to) {
  for (int j = kpoolclasses - 1; j >= 0; j--) {
    const size_t cell = static_cast<size_t>(kpoolleast) << j;
    for (; static_cast<size_t>(to - from) >= cell; from += cell) {
      poolcell *c = reinterpret_cast<poolcell *>(from);
      c->next = g_pool.free[j];
      g_pool.free[j] = c;
    }
  }
}

// A cell starts on a multiple of its size up to a cache line, so that a short array spans no more
// lines than it must.
inline uint8_t *cellstart(uint8_t *at, size_t cell) {
  const uintptr_t align = cell < 64 ? cell : 64;
  return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(at) + align - 1) & ~(align - 1));
}

void *poolalloc(size_t bytes) {
  const int k = poolclass(bytes);
  const size_t cell = static_cast<size_t>(kpoolleast) << k;
  void *p;
  if (poolcell *c = g_pool.free[k]) {
    g_pool.free[k] = c->next;
    p = c;
  } else {
    uint8_t *at = g_pool.cut ? cellstart(g_pool.cut, cell) : nullptr;
    if (at == nullptr || at > g_pool.cutend || static_cast<size_t>(g_pool.cutend - at) < cell) {
      if (g_pool.cut) spill(g_pool.cut, g_pool.cutend);
      // The slab and the low allocator's own 16 bytes before it fill its pages exactly.
      const size_t slabbytes = kslabbytes - 16;
      auto *slab = static_cast<poolslab *>(vk_driver_lowalloc(slabbytes));
      if (slab == nullptr) return nullptr;
      slab->next = g_pool.slabs;
      g_pool.slabs = slab;
      g_pool.cut = reinterpret_cast<uint8_t *>(slab + 1);
      g_pool.cutend = reinterpret_cast<uint8_t *>(slab) + slabbytes;
      at = cellstart(g_pool.cut, cell);
    }
    spill(g_pool.cut, at);
    p = at;
    g_pool.cut = at + cell;
  }
  g_pool.live++;
  return p;
}

void poolfree(void *p, size_t bytes) {
  poolcell *c = static_cast<poolcell *>(p);
  const int k = poolclass(bytes);
  c->next = g_pool.free[k];
  g_pool.free[k] = c;
  if (--g_pool.live > 0) return;
  for (poolslab *s = g_pool.slabs; s;) {
    poolslab *next = s->next;
    vk_driver_lowfree(s);
    s = next;
  }
  memset(&g_pool, 0, sizeof g_pool);
}

// An array of oldbytes (0 for none) given newbytes: packed while small, the low allocator's own
// beyond; null when the memory is refused (the old array stays).
void *arrayrealloc(void *p, size_t oldbytes, size_t newbytes) {
  if (p && oldbytes > static_cast<size_t>(kpoolbytes)) return vk_driver_lowrealloc(p, newbytes);
  if (p && newbytes <= oldbytes) return p;
  void *q = newbytes <= static_cast<size_t>(kpoolbytes) ? poolalloc(newbytes) : vk_driver_lowalloc(newbytes);
  if (q == nullptr) return nullptr;
  if (p) {
    memcpy(q, p, oldbytes);
    poolfree(p, oldbytes);
  }
  return q;
}

void arrayfree(void *p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes > static_cast<size_t>(kpoolbytes))
    vk_driver_lowfree(p);
  else
    poolfree(p, bytes);
}

// Grows an array to at least need elements, doubling; false when the memory is refused.
template <typename T>
bool grow(T **array, int32_t *capacity, int32_t need, int32_t first) {
  if (need <= *capacity) return true;
  int32_t n = *capacity ? *capacity : first;
  while (n < need) n *= 2;
  void *p = arrayrealloc(*array, static_cast<size_t>(*capacity) * sizeof(T), static_cast<size_t>(n) * sizeof(T));
  if (p == nullptr) return false;
  *array = static_cast<T *>(p);
  *capacity = n;
  return true;
}

// A chunk out of use, or a new one; -1 when the memory is refused.
int32_t takechunk(vk_tlowmemindex *x) {
  int32_t c;
  if (x->freechunk) {
    c = x->freechunk - 1;
    x->freechunk = x->chunks[c].nextfree;
  } else {
    if (!grow(&x->chunks, &x->maxchunk, x->nbchunk + 1, kfirstchunks)) return -1;
    c = x->nbchunk++;
  }
  x->chunks[c].count = 0;
  return c;
}

void releasechunk(vk_tlowmemindex *x, int32_t c) {
  x->chunks[c].nextfree = x->freechunk;
  x->freechunk = c + 1;
}

// Opens directory entry e for chunk c (the entries from e on move up one place).
bool openentry(vk_tlowmemindex *x, int32_t e, int32_t c) {
  if (!grow(&x->entries, &x->maxentry, x->nbentry + 1, kfirstentries)) return false;
  memmove(x->entries + e + 1, x->entries + e, static_cast<size_t>(x->nbentry - e) * sizeof *x->entries);
  x->entries[e].chunk = c;
  x->entries[e].unused = 0;
  x->nbentry++;
  return true;
}

void closeentry(vk_tlowmemindex *x, int32_t e) {
  memmove(x->entries + e, x->entries + e + 1, static_cast<size_t>(x->nbentry - e - 1) * sizeof *x->entries);
  x->nbentry--;
}

// Position of the first of n ascending values at or above key (n when none), by halving without
// branches: which half holds it depends on the key, and no predictor guesses that.
template <typename T, typename V>
int32_t firstatorabove(const T *values, int32_t n, uint64_t key, V value) {
  if (n == 0) return 0;
  const T *base = values;
  while (n > 1) {
    int32_t half = n >> 1;
    base = value(base[half]) < key ? base + half : base;
    n -= half;
  }
  return static_cast<int32_t>(base - values) + (value(*base) < key);
}

// The first directory entry whose last key is at or above key (nbentry when none).
int32_t entryfor(const vk_tlowmemindex *x, uint64_t key) {
  return firstatorabove(x->entries, x->nbentry, key, [](const vk_tlowmemkeyentry &e) { return e.last; });
}

// Position of the first key at or above key in a chunk.
int32_t keyat(const vk_tlowmemkeychunk *ch, uint64_t key) {
  return firstatorabove(ch->keys, ch->count, key, [](uint64_t k) { return k; });
}

void switchoff(vk_tlowmemindex *x) {
  vk_lowmemindex_free(x);
  x->off = 1;
}

}  // namespace

void vk_lowmemindex_free(vk_tlowmemindex *x) {
  arrayfree(x->entries, static_cast<size_t>(x->maxentry) * sizeof *x->entries);
  arrayfree(x->chunks, static_cast<size_t>(x->maxchunk) * sizeof *x->chunks);
  memset(x, 0, sizeof *x);
}

void vk_lowmemindex_clear(vk_tlowmemindex *x) {
  x->nbentry = 0;
  x->nbchunk = 0;
  x->freechunk = 0;
}

void vk_lowmemindex_insert(vk_tlowmemindex *x, uint64_t key) {
  if (x->off) return;
  if (x->nbentry == 0) {
    int32_t c = takechunk(x);
    if (c < 0 || !openentry(x, 0, c)) {
      switchoff(x);
      return;
    }
    x->chunks[c].count = 1;
    x->chunks[c].keys[0] = key;
    x->entries[0].last = key;
    return;
  }
  int32_t e = entryfor(x, key);
  if (e == x->nbentry) e--;  // above every key: the last chunk takes it
  if (x->chunks[x->entries[e].chunk].count == vk_lowmemindex_chunkkeys) {
    // A full chunk gives its upper half to a new chunk that follows it.
    int32_t c = takechunk(x);
    if (c < 0 || !openentry(x, e + 1, c)) {
      switchoff(x);
      return;
    }
    vk_tlowmemkeychunk *full = &x->chunks[x->entries[e].chunk];
    vk_tlowmemkeychunk *upper = &x->chunks[c];
    int32_t keep = vk_lowmemindex_chunkkeys / 2;
    upper->count = full->count - keep;
    memcpy(upper->keys, full->keys + keep, static_cast<size_t>(upper->count) * 8);
    full->count = keep;
    x->entries[e + 1].last = x->entries[e].last;
    x->entries[e].last = full->keys[keep - 1];
    if (key > x->entries[e].last) e++;
  }
  vk_tlowmemkeychunk *ch = &x->chunks[x->entries[e].chunk];
  int32_t at = keyat(ch, key);
  memmove(ch->keys + at + 1, ch->keys + at, static_cast<size_t>(ch->count - at) * 8);
  ch->keys[at] = key;
  ch->count++;
  if (at == ch->count - 1) x->entries[e].last = key;
}

void vk_lowmemindex_erase(vk_tlowmemindex *x, uint64_t key) {
  int32_t e = entryfor(x, key);
  if (e == x->nbentry) return;
  int32_t c = x->entries[e].chunk;
  vk_tlowmemkeychunk *ch = &x->chunks[c];
  int32_t at = keyat(ch, key);
  if (at == ch->count || ch->keys[at] != key) return;
  ch->count--;
  memmove(ch->keys + at, ch->keys + at + 1, static_cast<size_t>(ch->count - at) * 8);
  if (ch->count == 0) {
    releasechunk(x, c);
    closeentry(x, e);
    return;
  }
  if (at == ch->count) x->entries[e].last = ch->keys[ch->count - 1];
  // Small neighbours become one chunk, so that the directory stays short.
  if (ch->count <= kmergekeys && e + 1 < x->nbentry) {
    int32_t n = x->entries[e + 1].chunk;
    vk_tlowmemkeychunk *next = &x->chunks[n];
    if (ch->count + next->count <= vk_lowmemindex_chunkkeys) {
      memcpy(ch->keys + ch->count, next->keys, static_cast<size_t>(next->count) * 8);
      ch->count += next->count;
      x->entries[e].last = x->entries[e + 1].last;
      releasechunk(x, n);
      closeentry(x, e + 1);
    }
  }
}

int vk_lowmemindex_lowerbound(const vk_tlowmemindex *x, uint64_t key, uint64_t *found) {
  int32_t e = entryfor(x, key);
  if (e == x->nbentry) return 0;
  const vk_tlowmemkeychunk *ch = &x->chunks[x->entries[e].chunk];
  *found = ch->keys[keyat(ch, key)];
  return 1;
}

int vk_lowmemindex_count(const vk_tlowmemindex *x) {
  int n = 0;
  for (int32_t e = 0; e < x->nbentry; e++) n += x->chunks[x->entries[e].chunk].count;
  return n;
}

// ---- Keys in bins by size

namespace {

inline uint64_t firstkey(const vk_tlowmemindex *x) { return x->chunks[x->entries[0].chunk].keys[0]; }
inline uint64_t firstkey(const vk_tlowmembin *b) { return b->big ? firstkey(&b->index) : b->keys[b->count - 1]; }
inline bool binempty(const vk_tlowmembin *b) { return b->big ? b->index.nbentry == 0 : b->count == 0; }

inline void markbin(vk_tlowmembins *x, int bin) {
  x->map[bin >> 6] |= uint64_t{1} << (bin & 63);
  x->summary |= uint64_t{1} << (bin >> 6);
}

inline void clearbin(vk_tlowmembins *x, int bin) {
  if ((x->map[bin >> 6] &= ~(uint64_t{1} << (bin & 63))) == 0) x->summary &= ~(uint64_t{1} << (bin >> 6));
}

// The first bin above bin that holds keys; -1 for none.
inline int binabove(const vk_tlowmembins *x, int bin) {
  int w = bin >> 6;
  uint64_t v = (bin & 63) == 63 ? 0 : x->map[w] & (~uint64_t{0} << ((bin & 63) + 1));
  if (v == 0) {
    uint64_t s = w == 63 ? 0 : x->summary & (~uint64_t{0} << (w + 1));
    if (s == 0) return -1;
    w = __builtin_ctzll(s);
    v = x->map[w];
  }
  return w * 64 + __builtin_ctzll(v);
}

// Number of keys above key in a bin's short array, which holds them in descending order: they lead
// it, and the position that follows them is key's own place.
inline int32_t smallabove(const vk_tlowmembin *b, uint64_t key) {
  int32_t n = b->count;
  if (n == 0) return 0;
  const uint64_t *base = b->keys;
  while (n > 1) {
    int32_t half = n >> 1;
    base = base[half] > key ? base + half : base;
    n -= half;
  }
  return static_cast<int32_t>(base - b->keys) + (*base > key);
}

// Adds a key to a bin; false when the memory is refused.
bool bininsert(vk_tlowmembin *b, uint64_t key) {
  if (b->big) {
    vk_lowmemindex_insert(&b->index, key);
    return !b->index.off;
  }
  if (b->count == b->capacity) {
    if (b->capacity >= vk_lowmembins_smallkeys) {
      // Too many for the short array: the bin's own index takes them all.
      for (int32_t i = b->count - 1; i >= 0; i--) vk_lowmemindex_insert(&b->index, b->keys[i]);
      vk_lowmemindex_insert(&b->index, key);
      b->count = 0;
      b->big = 1;
      return !b->index.off;
    }
    if (!grow(&b->keys, &b->capacity, b->count + 1, 4)) return false;
  }
  int32_t at = smallabove(b, key);
  for (int32_t i = b->count; i > at; i--) b->keys[i] = b->keys[i - 1];
  b->keys[at] = key;
  b->count++;
  return true;
}

void binerase(vk_tlowmembin *b, uint64_t key) {
  if (b->big) {
    vk_lowmemindex_erase(&b->index, key);
    if (b->index.nbentry == 0) b->big = 0;  // empty: the short array serves again
    return;
  }
  // The lowest key, the lowest address of a size, is the one a best fit takes: it is last, and
  // leaves without moving any other.
  if (b->keys[b->count - 1] == key) {
    b->count--;
    return;
  }
  int32_t at = smallabove(b, key);
  if (at == b->count || b->keys[at] != key) return;
  b->count--;
  for (int32_t i = at; i < b->count; i++) b->keys[i] = b->keys[i + 1];
}

void binfree(vk_tlowmembin *b) {
  vk_lowmemindex_free(&b->index);
  arrayfree(b->keys, static_cast<size_t>(b->capacity) * sizeof *b->keys);
  memset(b, 0, sizeof *b);
}

void binsoff(vk_tlowmembins *x) {
  vk_lowmembins_free(x);
  x->off = 1;
}

}  // namespace

void vk_lowmembins_free(vk_tlowmembins *x) {
  if (x->bins)
    for (int i = 0; i < vk_lowmembins_nbbin; i++) binfree(&x->bins[i]);
  vk_driver_lowfree(x->bins);
  memset(x, 0, sizeof *x);
}

void vk_lowmembins_clear(vk_tlowmembins *x) {
  for (int w = 0; w < vk_lowmembins_mapwords; w++)
    for (uint64_t v = x->map[w]; v; v &= v - 1) {
      vk_tlowmembin *b = &x->bins[w * 64 + __builtin_ctzll(v)];
      vk_lowmemindex_clear(&b->index);
      b->count = 0;
      b->big = 0;
    }
  memset(x->map, 0, sizeof x->map);
  x->summary = 0;
}

void vk_lowmembins_insert(vk_tlowmembins *x, uint64_t key) {
  if (x->off) return;
  if (x->bins == nullptr) {
    size_t bytes = sizeof(vk_tlowmembin) * vk_lowmembins_nbbin;
    void *p = vk_driver_lowrealloc(nullptr, bytes);
    if (p == nullptr) {
      binsoff(x);
      return;
    }
    memset(p, 0, bytes);
    x->bins = static_cast<vk_tlowmembin *>(p);
  }
  int bin = vk_lowmembins_binof(static_cast<uint32_t>(key >> 32));
  if (!bininsert(&x->bins[bin], key)) {
    binsoff(x);
    return;
  }
  markbin(x, bin);
}

void vk_lowmembins_erase(vk_tlowmembins *x, uint64_t key) {
  if (x->off || x->bins == nullptr) return;
  int bin = vk_lowmembins_binof(static_cast<uint32_t>(key >> 32));
  vk_tlowmembin *b = &x->bins[bin];
  if (binempty(b)) return;
  binerase(b, key);
  if (binempty(b)) clearbin(x, bin);
}

void vk_lowmembins_replace(vk_tlowmembins *x, uint64_t oldkey, uint64_t newkey) {
  if (x->off) return;
  const int bin = vk_lowmembins_binof(static_cast<uint32_t>(oldkey >> 32));
  vk_tlowmembin *b = x->bins ? &x->bins[bin] : nullptr;
  if (b && !b->big && b->count > 0 && bin == vk_lowmembins_binof(static_cast<uint32_t>(newkey >> 32))) {
    const int32_t last = b->count - 1;
    const int32_t at = b->keys[last] == oldkey ? last : smallabove(b, oldkey);
    if (at <= last && b->keys[at] == oldkey && (at == 0 || b->keys[at - 1] > newkey) &&
        (at == last || b->keys[at + 1] < newkey)) {
      b->keys[at] = newkey;
      return;
    }
  }
  vk_lowmembins_erase(x, oldkey);
  vk_lowmembins_insert(x, newkey);
}

int vk_lowmembins_lowerbound(const vk_tlowmembins *x, uint64_t key, uint64_t *found) {
  if (x->off || x->bins == nullptr) return 0;
  int bin = vk_lowmembins_binof(static_cast<uint32_t>(key >> 32));
  const vk_tlowmembin *b = &x->bins[bin];
  if (!binempty(b)) {
    // A bin of one size: its first key, unless the key asks for a higher address.
    uint64_t first = firstkey(b);
    if (first >= key) {
      *found = first;
      return 1;
    }
    if (b->big) {
      if (vk_lowmemindex_lowerbound(&b->index, key, found)) return 1;
    } else {
      // The lowest key at or above key: key itself, else the last of those above it.
      int32_t at = smallabove(b, key);
      if (at < b->count && b->keys[at] == key) {
        *found = key;
        return 1;
      }
      if (at > 0) {
        *found = b->keys[at - 1];
        return 1;
      }
    }
  }
  // Every key of a higher bin lies above the key: the first one of the next bin that has any.
  bin = binabove(x, bin);
  if (bin < 0) return 0;
  *found = firstkey(&x->bins[bin]);
  return 1;
}

int vk_lowmembins_count(const vk_tlowmembins *x) {
  int n = 0;
  if (x->bins)
    for (int i = 0; i < vk_lowmembins_nbbin; i++)
      n += x->bins[i].big ? vk_lowmemindex_count(&x->bins[i].index) : x->bins[i].count;
  return n;
}
