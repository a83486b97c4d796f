// Cell pools: a fixed number of equal cells allocated once, with a stack of the free cells, so
// that taking and giving back a cell costs a few instructions and no heap call.
#pragma once

#include "core/vk_types.h"

struct vk_tmemarray {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;  // stored for the owner, never called
  vk_ref<vk_ref<void>> stack;                         // entries 0..top-1 are the free cells
  int top;                                            // free cells
  vk_ref<uint8_t> cells;                              // nbcell * cellsize bytes, zeroed at creation
  int cellsize;
  int nbcell;
};
static_assert(sizeof(vk_tmemarray) == 28, "cell pool record is seven words");

// A pool with every cell free; the stack holds the cells in address order, so the first alloc
// gives the last cell. Null for a cell size of 0 or less, a negative count or a storage too large.
vk_tmemarray *vk_memarray_new(int cellsize, int nbcell);
void vk_memarray_free(vk_tmemarray *pool);
// Every cell free again, the stack refilled in address order.
void vk_memarray_reinit(vk_tmemarray *pool);
// With every cell free, orders the stack's entries from `from` up (fewer when cells below it were
// moved up) so that the next allocations give neighbouring cells in ascending addresses: the work
// is in proportion to the cells used since the last time. Nothing is done while cells are in use.
void vk_memarray_restack(vk_tmemarray *pool, int from);
// Pops a free cell (not cleared), or null when none is free.
void *vk_memarray_alloc(vk_tmemarray *pool);
// As alloc, the cell set to 0.
void *vk_memarray_clearalloc(vk_tmemarray *pool);
// Pushes the cell back (neither its pool nor its state is checked); a push onto a full stack
// is the memory manager's fatal error.
void vk_memarray_dealloc(vk_tmemarray *pool, void *buffer);
int vk_memarray_getnbcell(vk_tmemarray *pool);
int vk_memarray_getnbusedcell(vk_tmemarray *pool);
int vk_memarray_getnbfreecell(vk_tmemarray *pool);
// The stack's entry at index (0 <= index < nbcell), else null. Entries below the free count are
// the free cells; those above are left over from earlier pops.
void *vk_memarray_getcell(vk_tmemarray *pool, int index);
void *vk_memarray_getparentclass(vk_tmemarray *pool);
void vk_memarray_setparentclass(vk_tmemarray *pool, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Script binding.
int vk_memarray_importcb();
int vk_memarray_ginstall();
