// Room of the memory a script hands to an operation: how many bytes can be known to lie behind an
// address, so that wrappers refuse a span that would run past the block or table holding it.
#include <algorithm>
#include <cstring>

#include "core/vk_lowmem.h"
#include "script/vk_pimscript.h"

namespace vk_pimscript {

int room(const void *p) {
  const uint8_t *q = static_cast<const uint8_t *>(p);
  // Nothing of the process lives in the lowest 64 KiB on either platform: a small number handed
  // where an address belongs holds nothing.
  if (reinterpret_cast<uintptr_t>(q) < 0x10000) return 0;
  if (const vk_tpim *c = vk_pim_currentclass) {
    struct area {
      const uint8_t *data;
      int size, nb;
      const int *offsets;
    } areas[] = {{c->data, c->datasize, c->nbtable, c->tables}, {c->datab, c->datasizeb, c->nbtableb, c->tablesb}};
    for (const area &a : areas) {
      if (a.data == nullptr || q < a.data || q >= a.data + a.size) continue;
      int at = static_cast<int>(q - a.data), end = a.size;
      for (int t = 0; t < a.nb; t++)
        if (a.offsets[t] > at && a.offsets[t] < end) end = a.offsets[t];
      return end - at;
    }
  }
  for (int i = 0; i < vk_lowmem_getnbheap(); i++) {
    void *start;
    int size;
    vk_lowmem_getheap(i, &start, &size);
    const uint8_t *h = static_cast<const uint8_t *>(start);
    if (q < h || q >= h + size) continue;
    for (const vk_tlowmemblock *b = reinterpret_cast<const vk_tlowmemheap *>(h)->usedlist; b; b = b->listnext) {
      const uint8_t *data = reinterpret_cast<const uint8_t *>(b) + vk_lowmem_blockheadersize;
      const uint8_t *end = reinterpret_cast<const uint8_t *>(b) + b->size;
      if (q < data || q >= end) continue;
      int room = static_cast<int>(end - q);
      // A small block is a cell of 128 to 512 bytes in a block of cells: its word 0 to 3 stands
      // before the address, and the cell's 20-byte record before that starts with the address of
      // the block of cells.
      int32_t first, kind;
      uint32_t owner;
      memcpy(&first, data, 4);
      if (first != -1 && q >= data + 24) {
        memcpy(&kind, q - 4, 4);
        memcpy(&owner, q - 24, 4);
        if (kind >= 0 && kind < 4 && vk_wordtoptr(owner) == data) room = std::min(room, 128 * (kind + 1) - 4);
      }
      return room;
    }
    return 0;  // inside a heap but in no block in use
  }
  return -1;
}

bool holds(const void *p, int64_t size) {
  int n = room(p);
  return n < 0 || size <= n;
}

bool instorage(const void *p, int64_t size) {
  if (vk_pimstate.pluginargument) return holds(p, size);
  int n = room(p);
  return n >= 0 && size <= n;
}

}  // namespace vk_pimscript
