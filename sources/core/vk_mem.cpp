// Tracked allocation and small-block pools.
//
// While heaps exist every block starts with one signed word and the address handed out lies
// 4 bytes after it: 0 to 3 for a cell of the pool of that class (cells of 128, 256, 384 and 512
// bytes, taken from dynamic free lists), -1 for a block of the tracked heaps.
#include "core/vk_mem.h"

#include <cstring>

#include "core/vk_lowmem.h"
#include "core/vk_xarray.h"

namespace {

enum { kswitchnopool = 1, kswitchalwaysmove = 2 };
enum { kheapblock = -1, knbpool = 4, kcellstep = 128, kheader = 4 };

struct memstate {
  uint32_t switches;
  vk_txarray *pools[knbpool];
};

memstate g_mem;

bool heapsexist() { return vk_lowmem_getnbheap() > 0; }

int32_t *headerof(void *pointer) { return static_cast<int32_t *>(pointer) - 1; }

void *heapblock(int size, const char *file, int line) {
  int32_t *b = static_cast<int32_t *>(vk_lowmem_alloc(size + kheader, file, line));
  b[0] = kheapblock;
  return b + 1;
}

// A zeroed cell of pool k; the pools and their cells carry this module's own tag.
void *poolcell(int k) {
  vk_txarray *&pool = g_mem.pools[k];
  if (pool == nullptr) pool = vk_xarray_newdynamicfreelist(kcellstep * (k + 1), VK_HERE);
  int32_t *c = static_cast<int32_t *>(vk_xarray_insertcell(pool, 0, VK_HERE));
  c[0] = k;
  return c + 1;
}

int usablesize(int32_t kind, void *pointer) {
  if (kind >= 0 && kind < knbpool) return kcellstep * kind + kcellstep - kheader;
  return vk_lowmem_getsize(headerof(pointer)) - kheader;
}

}  // namespace

void vk_mem_install() { memset(&g_mem, 0, sizeof g_mem); }

void vk_mem_uninstall() {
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
    vk_txarray *&pool = g_mem.pools[kind];
    vk_xarray_deletecurrentcell(pool, headerof(pointer), file, line);
    // An empty pool goes at once, so that it never stands among the heap's blocks alone.
    if (vk_xarray_getnbcell(pool) == 0) {
      vk_xarray_free(pool, VK_HERE);
      pool = nullptr;
    }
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
int vk_mem_isreallocresizeenabled() { return (g_mem.switches & kswitchalwaysmove) ? 0 : 1; }
