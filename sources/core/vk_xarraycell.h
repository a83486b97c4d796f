// Blocks and cells of the free-list kinds of xarray, and the two list steps every cell goes
// through: taken from the free cells, and handed back to them. Inline because the small-block
// pools of vk_mem take and give back a cell on every small allocation.
#pragma once

#include "core/vk_xarray.h"

// A block of cells: its node in emptyblocks or usedblocks, the count of its cells in use and
// its cells, which follow the record in the same heap block.
struct vk_txarrayblock {
  vk_tlist node;  // pointer: the block itself
  int count;      // cells in use
  vk_ref<char> cells;  // nbcellperblock cells back to back
};
static_assert(sizeof(vk_txarrayblock) == 20, "block record is five words");

// The header in front of every cell's data.
struct vk_txarraycell {
  vk_ref<vk_txarrayblock> block;
  int ref;        // extra references; -1 while the cell is free
  vk_tlist node;  // pointer: the header itself; in freecells or in cells
};
static_assert(sizeof(vk_txarraycell) == 20, "cell header is five words");

inline char *vk_xarray_celldata(vk_txarraycell *c) { return reinterpret_cast<char *>(c + 1); }
inline vk_txarraycell *vk_xarray_cellheader(void *data) {
  return reinterpret_cast<vk_txarraycell *>(static_cast<char *>(data) - sizeof(vk_txarraycell));
}

// Takes the cell at the head of freecells (which must not be empty) and counts it in use; the
// caller links it into cells. Both count fields hold the count, here and on release: the inline
// append relies on it to send every free-list kind to its out-of-line form.
inline vk_txarraycell *vk_xarray_takefreecell(vk_txarray *x) {
  vk_tlist *node = x->freecells;
  vk_txarraycell *c = static_cast<vk_txarraycell *>(node->pointer);
  vk_tlist *after = node->next;
  x->freecells = after;
  if (after) after->last = nullptr;
  c->ref = 0;
  int count = x->array.nbcell + 1;
  x->array.nbcell = count;
  x->nbcell = count;
  x->ref++;
  vk_txarrayblock *b = c->block;
  if (b->count++ == 0) {
    vk_list_delete(&x->emptyblocks, &b->node);
    vk_list_add(&x->usedblocks, &b->node);
  }
  return c;
}

// Moves a cell whose last reference went from cells to the head of freecells, so that it is
// the next one taken; a block left with no cell in use moves to emptyblocks.
inline void vk_xarray_releasecell(vk_txarray *x, vk_txarraycell *c) {
  int count = x->array.nbcell - 1;
  x->array.nbcell = count;
  x->nbcell = count;
  vk_txarrayblock *b = c->block;
  if (--b->count == 0) {
    vk_list_delete(&x->usedblocks, &b->node);
    vk_list_add(&x->emptyblocks, &b->node);
  }
  vk_list_delete(&x->cells, &c->node);
  vk_list_add(&x->freecells, &c->node);
}
