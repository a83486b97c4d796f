// Tracked allocation and small-block pools.
//
// While heaps exist every block starts with one signed word and the address handed out lies
// 4 bytes after it: 0 to 3 for a cell of the pool of that class (cells of 128, 256, 384 and 512
// bytes, taken from dynamic free lists), -1 for a block of the tracked heaps.
//
// Taking and giving back a cell is the common case of the whole engine, so it runs inline here
// on the free lists' own cells (see vk_xarraycell.h); a pool that has to grow or to give a block
// back goes through the container's operations.
#include "core/vk_mem.h"

#include <emmintrin.h>

#include <cstring>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"

namespace {

enum { kswitchnopool = 1, kswitchalwaysmove = 2 };
enum { kheapblock = -1, knbpool = 4, kcellstep = 128, kheader = 4 };
enum { kpoolmax = knbpool * kcellstep - kheader };  // the largest block a cell holds
static_assert(int{kpoolmax} == int{vk_mem_poolmax}, "the pools' largest block as declared");

struct memstate {
  uint32_t switches;
  vk_txarray *pools[knbpool];
  // Set by vk_mem_install, which the heaps run once the primary heap exists, and cleared by
  // vk_mem_uninstall, which runs before the heaps go: while set, the heaps surely exist.
  int installed;
};

memstate g_mem;

bool heapsexist() { return g_mem.installed || vk_lowmem_getnbheap() > 0; }

int32_t *headerof(void *pointer) { return static_cast<int32_t *>(pointer) - 1; }

void *heapblock(int size, const char *file, int line) {
  int32_t *b = static_cast<int32_t *>(vk_lowmem_alloc(size + kheader, file, line));
  b[0] = kheapblock;
  return b + 1;
}

// Zeroes the 128 * (k + 1) bytes of a cell of pool k, 128 bytes a round.
inline void zerocell(void *cell, int k) {
  const __m128i z = _mm_setzero_si128();
  __m128i *q = static_cast<__m128i *>(cell);
  for (int i = 0; i <= k; i++, q += 8) {
    _mm_storeu_si128(q, z);
    _mm_storeu_si128(q + 1, z);
    _mm_storeu_si128(q + 2, z);
    _mm_storeu_si128(q + 3, z);
    _mm_storeu_si128(q + 4, z);
    _mm_storeu_si128(q + 5, z);
    _mm_storeu_si128(q + 6, z);
    _mm_storeu_si128(q + 7, z);
  }
}

// A zeroed cell of pool k, taken as the pool's new cell 0; the pools and their cells carry this
// module's own tag.
inline void *poolcell(int k) {
  vk_txarray *pool = g_mem.pools[k];
  void *cell;
  if (pool && pool->freecells) {
    vk_txarraycell *c = vk_xarray_takefreecell(pool);
    vk_list_add(&pool->cells, &c->node);
    cell = vk_xarray_celldata(c);
  } else {
    if (pool == nullptr) pool = g_mem.pools[k] = vk_xarray_newdynamicfreelist(kcellstep * (k + 1), VK_HERE);
    cell = vk_xarray_insertcellnz(pool, 0, VK_HERE);
  }
  zerocell(cell, k);
  int32_t *c = static_cast<int32_t *>(cell);
  c[0] = k;
  return c + 1;
}

// Gives a cell back to pool k; an empty pool goes at once, so that it never stands among the
// heap's blocks alone.
inline void poolgiveback(int k, int32_t *cell, const char *file, int line) {
  vk_txarray *&pool = g_mem.pools[k];
  vk_txarraycell *c = vk_xarray_cellheader(cell);
  // The common case: the cell's only reference, and its block keeps other cells in use (debug
  // mode fills given-back cells: the container does that).
  if (c->ref == 0 && c->block->count > 1 && !vk_sys_getdebugmode()) {
    c->ref = -1;
    pool->ref--;
    vk_xarray_releasecell(pool, c);
    return;
  }
  vk_xarray_deletecurrentcell(pool, cell, file, line);
  if (vk_xarray_getnbcell(pool) == 0) {
    vk_xarray_free(pool, VK_HERE);
    pool = nullptr;
  }
}

int usablesize(int32_t kind, void *pointer) {
  if (kind >= 0 && kind < knbpool) return kcellstep * kind + kcellstep - kheader;
  return vk_lowmem_getsize(headerof(pointer)) - kheader;
}

}  // namespace

void vk_mem_install() {
  memset(&g_mem, 0, sizeof g_mem);
  g_mem.installed = vk_lowmem_getnbheap() > 0;
}

void vk_mem_uninstall() {
  g_mem.installed = 0;
  if (!heapsexist()) {
    // The heaps are gone, and with them any pool that still held cells.
    memset(g_mem.pools, 0, sizeof g_mem.pools);
    return;
  }
  for (vk_txarray *&pool : g_mem.pools) {
    if (pool && vk_xarray_getnbcell(pool) == 0) {
      vk_xarray_free(pool, VK_HERE);
      pool = nullptr;
    }
  }
}

void *vk_mem_alloc(int size, const char *file, int line) {
  if (static_cast<unsigned>(size - 1) < kpoolmax && g_mem.installed && !(g_mem.switches & kswitchnopool))
    return poolcell((size + 3) >> 7);
  if (size == 0) return nullptr;
  if (!heapsexist()) return vk_lowmem_alloc(size, file, line);
  if (size < 0 || size > 0x7fffffff - kheader) return vk_lowmem_alloc(size, file, line);  // refused by the heaps
  if (size + kheader > knbpool * kcellstep || (g_mem.switches & kswitchnopool)) return heapblock(size, file, line);
  return poolcell((size + 3) >> 7);
}

void *vk_mem_clearalloc(int size, const char *file, int line) {
  if (!heapsexist()) return vk_lowmem_clearalloc(size, file, line);
  void *p = vk_mem_alloc(size, file, line);
  // A pool cell comes zeroed already.
  if (p && *headerof(p) == kheapblock) memset(p, 0, size);
  return p;
}

void *vk_mem_copyalloc(const void *source, int size, const char *file, int line) {
  if (source == nullptr || size == 0) return nullptr;
  if (!heapsexist()) return vk_lowmem_copyalloc(source, size, file, line);
  void *p = vk_mem_alloc(size, file, line);
  if (p) memcpy(p, source, size);
  return p;
}

void vk_mem_dealloc(void *pointer, const char *file, int line) {
  if (pointer == nullptr) return;
  if (!heapsexist()) {
    vk_lowmem_dealloc(pointer, file, line);
    return;
  }
  int32_t kind = *headerof(pointer);
  if (kind >= 0 && kind < knbpool && g_mem.pools[kind]) {
    poolgiveback(kind, headerof(pointer), file, line);
    return;
  }
  // A heap block; any other word is caught by the heaps' own checks.
  vk_lowmem_dealloc(headerof(pointer), file, line);
}

int vk_mem_getsize(void *pointer) {
  if (pointer == nullptr) return 0;
  if (!heapsexist()) return vk_lowmem_getsize(pointer);
  return usablesize(*headerof(pointer), pointer);
}

void *vk_mem_realloc(void *pointer, int size, const char *file, int line) {
  if (!heapsexist()) return vk_lowmem_realloc(pointer, size, file, line);
  if (size == 0) {
    vk_mem_dealloc(pointer, file, line);
    return nullptr;
  }
  if (pointer == nullptr) return vk_mem_alloc(size, file, line);
  int32_t kind = *headerof(pointer);
  if (kind >= 0 && kind < knbpool && g_mem.pools[kind]) {
    // A cell moves to a new block of the right class or to the heaps.
    void *moved = vk_mem_alloc(size, file, line);
    if (moved == nullptr) return nullptr;
    int keep = usablesize(kind, pointer);
    memcpy(moved, pointer, size < keep ? size : keep);
    vk_mem_dealloc(pointer, file, line);
    return moved;
  }
  // A heap block stays one, and its header word travels with the contents.
  int32_t *n = static_cast<int32_t *>(vk_lowmem_realloc(headerof(pointer), size + kheader, file, line));
  return n ? n + 1 : nullptr;
}

void vk_mem_usefreelist() { g_mem.switches &= ~kswitchnopool; }
void vk_mem_nofreelist() { g_mem.switches |= kswitchnopool; }
int vk_mem_isfreelistused() { return (g_mem.switches & kswitchnopool) ? 1 : 0; }
void vk_mem_enablereallocresize(int flag) {
  if (flag)
    g_mem.switches &= ~kswitchalwaysmove;
  else
    g_mem.switches |= kswitchalwaysmove;
}
int vk_mem_wouldmakepool(int size) {
  // vk_mem_alloc's rule: a pool's size takes a cell wherever the heaps exist (installed or not).
  return static_cast<unsigned>(size - 1) < kpoolmax && heapsexist() && !(g_mem.switches & kswitchnopool) &&
         g_mem.pools[(size + 3) >> 7] == nullptr;
}
int vk_mem_isreallocresizeenabled() { return (g_mem.switches & kswitchalwaysmove) ? 0 : 1; }
