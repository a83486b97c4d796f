// Scratch buffers.
#include "core/vk_scratchbuffer.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "script/vk_pimscript.h"

namespace {

// Keeps two independent sets of reusable work buffers in one global state. A locked buffer's
// record moves from freed to locked and back, and keeps its heap buffer between uses. A size-class
// buffer takes a slot from a pool; the block stays in the slot after release, so the next taker of
// that slot can reuse it. When no pool gives a slot, the block is listed in ownblocks instead and
// is marked idle through its header alone. Only a purge shrinks the sets, and it leaves whatever
// is locked or in use.
struct scratchstate {
  vk_tmemarray *pools[vk_scratchbuffer_nbclass];  // 256 slots each, a slot holding a block or null
  vk_txarray *locked;                            // records of the locked buffers, last locked at the end
  vk_txarray *freed;                             // records of the unlocked buffers, kept for reuse
  vk_txarray *ownblocks;                         // blocks of their own, made when every pool is full
};
// All zero means nothing built yet: the arrays and pools are created on first use.
scratchstate g_scratch;

vk_tscratchbufferentry *entryat(vk_txarray *x, int index) {
  return *static_cast<vk_ref<vk_tscratchbufferentry> *>(vk_xarray_getcell(x, index, 0));
}

// Takes the address of the array pointer because the first push creates the array and must store
// it back in g_scratch.
void push(vk_txarray **x, void *pointer) {
  if (*x == nullptr) *x = vk_xarray_newfastarray(4, VK_HERE);
  *static_cast<vk_ref<void> *>(vk_xarray_insertcellend(*x, VK_HERE)) = pointer;
}

// Removes and returns the last record of a stack (null when empty).
vk_tscratchbufferentry *pop(vk_txarray *x) {
  int n = vk_xarray_getnbcell(x);
  if (n <= 0) return nullptr;
  // The record's pointer must be read before its cell is deleted.
  vk_tscratchbufferentry *e = entryat(x, n - 1);
  vk_xarray_deletecellend(x, VK_HERE);
  return e;
}

// Inverse of payloadof. Valid only for addresses handed out by vk_scratchbuffer_alloc; locked
// buffers have no header in front of them.
vk_tscratchblockheader *headerof(void *buffer) {
  return reinterpret_cast<vk_tscratchblockheader *>(static_cast<uint8_t *>(buffer) - vk_scratchbuffer_headersize);
}

void *payloadof(vk_tscratchblockheader *h) { return reinterpret_cast<uint8_t *>(h) + vk_scratchbuffer_headersize; }

vk_tmemarray *pool(int classindex) {
  vk_tmemarray *&p = g_scratch.pools[classindex];
  if (p == nullptr) p = vk_memarray_new(4, vk_scratchbuffer_nbslot);
  return p;
}

// A free slot of the class, else of the classes above, else of those below; -1 when none.
vk_ref<void> *takeslot(int classindex, int *found) {
  // Larger classes come before smaller ones because their slots are likelier to hold a block that
  // is already big enough. A request of 5000 bytes is class 2, so it tries 2 to 7, then 1, then 0.
  for (int c = classindex; c < vk_scratchbuffer_nbclass; c++)
    if (auto *slot = static_cast<vk_ref<void> *>(vk_memarray_alloc(pool(c)))) {
      *found = c;
      return slot;
    }
  // A slot from a smaller class is still usable: the caller replaces a block that is too small,
  // and the slot then holds one larger than its class suggests.
  for (int c = classindex - 1; c >= 0; c--)
    if (auto *slot = static_cast<vk_ref<void> *>(vk_memarray_alloc(pool(c)))) {
      *found = c;
      return slot;
    }
  return nullptr;
}

// Every slot taken: a block of its own, reused from an idle one when one is large enough; such
// blocks stay listed until a purge frees the idle ones.
vk_tscratchblockheader *ownblock(int size, int classindex) {
  int n = vk_xarray_getnbcell(g_scratch.ownblocks);
  for (int i = 0; i < n; i++) {
    vk_tscratchblockheader *h = *static_cast<vk_ref<vk_tscratchblockheader> *>(vk_xarray_getcell(g_scratch.ownblocks, i, 0));
    // First fit, not best fit: a small request may take a very large idle block. The caller sets
    // inuse.
    if (!h->inuse && h->capacity >= size) return h;
  }
  auto *h = static_cast<vk_tscratchblockheader *>(vk_mem_alloc(size + vk_scratchbuffer_headersize, VK_HERE));
  // Leaves slot null, which is how vk_scratchbuffer_dealloc recognises a block that has no pool
  // slot to return.
  memset(h, 0, sizeof *h);
  h->capacity = size;
  h->classindex = classindex;
  push(&g_scratch.ownblocks, h);
  return h;
}

}  // namespace

// Forgets pointers without freeing anything, so it belongs before the first buffer is taken.
void vk_scratchbuffer_install() { memset(&g_scratch, 0, sizeof g_scratch); }

// Buffers still locked or in use survive this, along with the lists and pools that track them.
void vk_scratchbuffer_uninstall() { vk_scratchbuffer_purge(); }

void vk_scratchbuffer_purge() {
  // Unlocked buffers, last first.
  if (g_scratch.freed) {
    // Each record owns its buffer, so both are freed, the buffer first because its address is in
    // the record.
    while (vk_tscratchbufferentry *e = pop(g_scratch.freed)) {
      vk_mem_dealloc(e->buffer, VK_HERE);
      vk_mem_dealloc(e, VK_HERE);
    }
    vk_xarray_free(g_scratch.freed, VK_HERE);
    g_scratch.freed = nullptr;
  }
  // A list that still has records must stay, since vk_scratchbuffer_unlock finds the buffers
  // through it.
  if (g_scratch.locked && vk_xarray_getnbcell(g_scratch.locked) == 0) {
    vk_xarray_free(g_scratch.locked, VK_HERE);
    g_scratch.locked = nullptr;
  }
  // Idle blocks of the class pools: the pool's stack entries below its free count are exactly its
  // free slots; entries above name slots in use (skipped) or repeat slots already emptied.
  for (vk_tmemarray *&p : g_scratch.pools) {
    if (p == nullptr) continue;
    for (int i = 0; i < vk_scratchbuffer_nbslot; i++) {
      auto *slot = static_cast<vk_ref<void> *>(vk_memarray_getcell(p, i));
      if (slot == nullptr || *slot == nullptr) continue;
      vk_tscratchblockheader *h = static_cast<vk_tscratchblockheader *>(*slot);
      if (h->inuse) continue;
      vk_mem_dealloc(h, VK_HERE);
      *slot = nullptr;
    }
    // A pool with slots in use has to stay: the headers of those blocks point into its cells and
    // their release goes back to it.
    if (vk_memarray_getnbusedcell(p) == 0) {
      vk_memarray_free(p);
      p = nullptr;
    }
  }
  if (g_scratch.ownblocks) {
    // Runs from the end so that deleting a cell does not shift the ones still to be visited.
    for (int i = vk_xarray_getnbcell(g_scratch.ownblocks) - 1; i >= 0; i--) {
      vk_tscratchblockheader *h = *static_cast<vk_ref<vk_tscratchblockheader> *>(vk_xarray_getcell(g_scratch.ownblocks, i, 0));
      if (h->inuse) continue;
      vk_mem_dealloc(h, VK_HERE);
      vk_xarray_deletecell(g_scratch.ownblocks, i, VK_HERE);
    }
    if (vk_xarray_getnbcell(g_scratch.ownblocks) == 0) {
      vk_xarray_free(g_scratch.ownblocks, VK_HERE);
      g_scratch.ownblocks = nullptr;
    }
  }
}

void *vk_scratchbuffer_lock(int size) {
  // Reuses the most recently freed record, whatever its capacity; no search is made for a better
  // fit.
  vk_tscratchbufferentry *e = g_scratch.freed ? pop(g_scratch.freed) : nullptr;
  if (e == nullptr) e = static_cast<vk_tscratchbufferentry *>(vk_mem_clearalloc(sizeof *e, VK_HERE));
  push(&g_scratch.locked, e);
  // With a new record and a size of 0 or less this returns a null buffer, yet the record is on the
  // stack and counts as one lock to undo.
  if (e->capacity >= size) return e->buffer;
  // Freed and allocated anew rather than resized, so old contents survive only when the capacity
  // was already enough. A record of 100 bytes serves a request for 50 as it is, but one for 200
  // gets a new buffer.
  vk_mem_dealloc(e->buffer, VK_HERE);
  e->capacity = size;
  e->buffer = vk_mem_alloc(size, VK_HERE);
  return e->buffer;
}

void *vk_scratchbuffer_clearlock(int size) {
  void *buffer = vk_scratchbuffer_lock(size);
  if (buffer && size > 0) memset(buffer, 0, static_cast<size_t>(size));
  return buffer;
}

void vk_scratchbuffer_unlock(int nbbuffer) {
  int n = vk_xarray_getnbcell(g_scratch.locked);
  if (nbbuffer > n || nbbuffer <= 0) {
    vk_sys_interrupt("Warning, invalid number of buffer to unlock!", VK_HERE);
    nbbuffer = n;
  }
  if (g_scratch.freed == nullptr) g_scratch.freed = vk_xarray_newfastarray(4, VK_HERE);
  // Moving the last locked first leaves the earliest on top of freed. After locking A then B and
  // unlocking 2, the next two locks get A then B again, so a repeated sequence of sizes finds
  // buffers that already fit.
  for (int i = 0; i < nbbuffer; i++) push(&g_scratch.freed, pop(g_scratch.locked));
}

int vk_scratchbuffer_getnblocked() { return vk_xarray_getnbcell(g_scratch.locked); }

// Each limit is the first size of the next class. For 20000 the loop passes 1024, 4096 and 16384
// and stops at 65536, giving class 3; a negative size gives 0.
int vk_scratchbuffer_getclass(int size) {
  static const int limits[vk_scratchbuffer_nbclass - 1] = {1024, 4096, 16384, 65536, 262144, 1048576, 4194304};
  int c = 0;
  while (c < vk_scratchbuffer_nbclass - 1 && size >= limits[c]) c++;
  return c;
}

void *vk_scratchbuffer_alloc(int size) {
  // The upper bound keeps size plus the 24-byte header within a positive int.
  if (size <= 0 || size > 0x7fffffff - vk_scratchbuffer_headersize) return nullptr;
  int classindex = vk_scratchbuffer_getclass(size), found = classindex;
  vk_ref<void> *slot = takeslot(classindex, &found);
  if (slot == nullptr) {
    vk_tscratchblockheader *h = ownblock(size, classindex);
    h->inuse = 1;
    return payloadof(h);
  }
  vk_tscratchblockheader *h = static_cast<vk_tscratchblockheader *>(*slot);
  // The slot may still hold the block of an earlier user. If that is too small, say 1500 bytes for
  // a request of 2000, it is replaced; otherwise it is kept with its larger capacity.
  if (h != nullptr && h->capacity < size) {
    vk_mem_dealloc(h, VK_HERE);
    h = nullptr;
  }
  if (h == nullptr) {
    h = static_cast<vk_tscratchblockheader *>(vk_mem_alloc(size + vk_scratchbuffer_headersize, VK_HERE));
    h->capacity = size;
    h->unused = 0;
    *slot = h;
  }
  h->slot = slot;
  h->stream = nullptr;
  h->inuse = 1;
  // Must be the class whose pool gave the slot, not the class of the size: dealloc uses it to pick
  // the pool the slot returns to.
  h->classindex = found;
  return payloadof(h);
}

void *vk_scratchbuffer_clearalloc(int size) {
  void *buffer = vk_scratchbuffer_alloc(size);
  // Clears only the size asked for; a reused block may have old data beyond it.
  if (buffer) memset(buffer, 0, static_cast<size_t>(size));
  return buffer;
}

void vk_scratchbuffer_dealloc(void *buffer) {
  if (buffer == nullptr) return;
  vk_tscratchblockheader *h = headerof(buffer);
  if (!h->inuse) {
    // A second release would push the slot twice and hand one block to two later users.
    vk_consolsink_print("vk_scratchbuffer_dealloc() error: buffer already released!", 0);
    return;
  }
  // The block is not freed. It waits in its slot or in ownblocks for reuse or for a purge.
  h->inuse = 0;
  // A block of its own has no slot; clearing inuse is enough for ownblock to find it again.
  if (h->slot) vk_memarray_dealloc(g_scratch.pools[h->classindex], h->slot);
}

// ---- Script operations -------------------------------------------------------------------------

namespace {

using namespace vk_pimscript;

// Operations that return a buffer are bound with vk_pim_bindvoid, the others with vk_pim_bindint
// and a result of 0 where the function gives none.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_scratchbuffer_ginstall", vk_scratchbuffer_ginstall),
    vk_pim_bindint("vk_scratchbuffer_install",
                   [] {
                     vk_scratchbuffer_install();
                     return 0;
                   }),
    vk_pim_bindint("vk_scratchbuffer_uninstall",
                   [] {
                     vk_scratchbuffer_uninstall();
                     return 0;
                   }),
    vk_pim_bindint("vk_scratchbuffer_purge",
                   [] {
                     vk_scratchbuffer_purge();
                     return 0;
                   }),
    vk_pim_bindvoid("vk_scratchbuffer_lock", [] { return vk_scratchbuffer_lock(I(0)); }),
    vk_pim_bindvoid("vk_scratchbuffer_clearlock", [] { return vk_scratchbuffer_clearlock(I(0)); }),
    vk_pim_bindint("vk_scratchbuffer_unlock",
                   [] {
                     vk_scratchbuffer_unlock(I(0));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_scratchbuffer_alloc", [] { return vk_scratchbuffer_alloc(I(0)); }),
    vk_pim_bindvoid("vk_scratchbuffer_clearalloc", [] { return vk_scratchbuffer_clearalloc(I(0)); }),
    vk_pim_bindint("vk_scratchbuffer_dealloc",
                   [] {
                     vk_scratchbuffer_dealloc(P(0));
                     return 0;
                   }),
};

}  // namespace

int vk_scratchbuffer_importcb() {
  return vk_pim_importmodule("vk_scratchbuffer", table, sizeof table / sizeof table[0]);
}
int vk_scratchbuffer_ginstall() { return vk_scratchbuffer_importcb(); }
