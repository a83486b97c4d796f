// The xarray container.
#include "core/vk_xarray.h"

#include <cstring>

#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarraycell.h"

namespace {

using xblock = vk_txarrayblock;
using xcell = vk_txarraycell;

enum { kfill = 0x88 };

bool isarraykind(const vk_txarray *x) { return x->type == vk_xarray_typearray || x->type == vk_xarray_typefastarray; }
bool debugmode() { return vk_sys_getdebugmode() != 0; }

// ---- array kinds ----------------------------------------------------------------------

char *arraycell(const vk_txarray *x, int index) { return static_cast<char *>(x->array.pointer) + index * x->size; }

// Kind 0 keeps at most this many spare cells, and grows by at most this reserve.
int reservecap() { return vk_mem_isfreelistused() ? 256 : vk_xarray_reservecapmin; }

int reservefor(const vk_txarray *x, int count) {
  int r = count >> 4;
  if (x->type == vk_xarray_typearray) {
    int cap = reservecap();
    if (r > cap) r = cap;
  }
  return r;
}

// The whole cells that the block under an array kind's storage holds, kept in the record's word
// for cells per block (which only the free-list kinds use) between two changes of the storage,
// so that a capacity step into the block's room does not ask the allocator every time. Every
// change of the storage other than growstorage's forgets it (0: not known).
void noteroom(vk_txarray *x) { x->nbcellperblock = vk_mem_getsize(x->array.pointer) / x->size; }
int roomof(vk_txarray *x) {
  if (x->nbcellperblock == 0 && x->array.pointer) noteroom(x);
  return x->nbcellperblock;
}
void forgetroom(vk_txarray *x) { x->nbcellperblock = 0; }

void fillspare(vk_txarray *x) {
  if (x->array.nbcell > x->nbcell && debugmode())
    memset(arraycell(x, x->nbcell), kfill, (x->array.nbcell - x->nbcell) * x->size);
}

// Memory wrapped by vk_xarray_aquire stays the caller's: before the storage is resized, the
// container takes a copy of its first keep cells as its own storage.
void adoptstorage(vk_txarray *x, int keep, const char *file, int line) {
  if (!(x->flags & vk_xarray_flagborrowed)) return;
  void *own = keep > 0 ? vk_mem_alloc(keep * x->size, file, line) : nullptr;
  if (own) memcpy(own, x->array.pointer, keep * x->size);
  forgetroom(x);
  x->array.pointer = own;
  x->array.nbcell = own ? keep : 0;
  x->flags &= ~vk_xarray_flagborrowed;
}

// Cuts the storage to exactly nbcell cells.
void arraypurge(vk_txarray *x, const char *file, int line) {
  if (x->flags & vk_xarray_flagborrowed) {
    if (x->array.nbcell != x->nbcell) adoptstorage(x, x->nbcell, file, line);
    return;
  }
  int spare = x->array.nbcell - x->nbcell;
  if (spare > 0) {
    forgetroom(x);
    vk_array_deleteblock(&x->array.nbcell, &x->array.pointer, x->size, x->nbcell, spare, file, line);
  }
}

// The largest storage in bytes that reserveblock resizes; beyond it the plain rule of the array
// module refuses the growth as before.
const int64_t kstoragemax = 0x7fffffff - 64;

// Makes the block under an array kind's storage hold at least need bytes, need lying beyond the
// room noted for it. The block doubles whenever it has to move or grow (kind 0, which keeps its
// spare room small, grows by at most eight times its reserve cap of cells), so a container that
// grows a cell or a sixteenth at a time reallocates a few times instead of once per growth; while
// the block has room the capacity only counts further into it. The storage never makes a pool of
// the allocator: a block whose pool holds no cell now is a heap block of at least the pools' largest
// size instead, which costs less heap and fewer heap calls than a pool made for it (and given back
// when the block moves on). False, with the storage as it was, when the block cannot grow.
bool reserveblock(vk_txarray *x, int64_t need, const char *file, int line) {
  void *block = x->array.pointer;
  const int room = block ? vk_mem_getsize(block) : 0;
  int64_t slack = room;
  if (x->type == vk_xarray_typearray && slack > int64_t{8} * reservecap() * x->size)
    slack = int64_t{8} * reservecap() * x->size;
  int64_t ask = room + slack;
  if (ask < need) ask = need;
  if (ask > kstoragemax) ask = need;
  if (ask <= vk_mem_poolmax && vk_mem_wouldmakepool(static_cast<int>(ask))) ask = vk_mem_poolmax + 1;
  forgetroom(x);
  block = block ? vk_mem_realloc(block, static_cast<int>(ask), file, line)
                : vk_mem_alloc(static_cast<int>(ask), file, line);
  if (block == nullptr) return false;
  x->array.pointer = block;
  noteroom(x);
  return true;
}

// Grows the storage by n cells at pos: the capacity follows the growth rule cell for cell, the block
// under it grows as reserveblock says.
void growstorage(vk_txarray *x, int pos, int n, const char *file, int line) {
  adoptstorage(x, x->array.nbcell, file, line);
  const int count = x->array.nbcell;
  if (pos < 0 || n <= 0 || pos > count) return;
  const int64_t need = static_cast<int64_t>(count + n) * x->size;
  if (need > kstoragemax) {
    forgetroom(x);
    vk_array_insertblocknz(&x->array.nbcell, &x->array.pointer, x->size, pos, n, file, line);
    return;
  }
  if (int64_t{count} + n > roomof(x) && !reserveblock(x, need, file, line)) return;
  x->array.nbcell = count + n;
  if (pos < count) memmove(arraycell(x, pos + n), arraycell(x, pos), static_cast<size_t>(count - pos) * x->size);
}

void *arrayinsert(vk_txarray *x, int index, int n, bool zero, const char *file, int line) {
  if (n <= 0 || index < 0 || index > x->nbcell) return nullptr;
  if (x->array.nbcell - x->nbcell >= n) {
    // Into spare room: the cells still spare after it were spare before, and hold the fill
    // already.
    if (index < x->nbcell) memmove(arraycell(x, index + n), arraycell(x, index), (x->nbcell - index) * x->size);
    x->nbcell += n;
    if (zero) memset(arraycell(x, index), 0, n * x->size);
    return arraycell(x, index);
  } else if (index == x->nbcell) {
    int count = x->nbcell + n;
    int r = reservefor(x, count);
    growstorage(x, x->array.nbcell, r >= n ? n + r : n, file, line);
    x->nbcell = count;
  } else {
    growstorage(x, index, n, file, line);
    x->nbcell += n;
    if (x->array.nbcell == x->nbcell) {
      int r = reservefor(x, x->array.nbcell);
      if (r >= n) growstorage(x, x->array.nbcell, r, file, line);
    }
  }
  if (x->array.nbcell < x->nbcell) {  // the storage could not grow
    x->nbcell = x->array.nbcell;
    return nullptr;
  }
  if (zero) memset(arraycell(x, index), 0, n * x->size);
  fillspare(x);
  return arraycell(x, index);
}

void arraydelete(vk_txarray *x, int index, int n, const char *file, int line) {
  if (index < 0 || n < 1 || index > x->nbcell - n) return;
  int after = x->nbcell - index - n;
  if (after > 0) memmove(arraycell(x, index), arraycell(x, index + n), after * x->size);
  x->nbcell -= n;
  fillspare(x);
  if (x->type == vk_xarray_typearray && x->array.nbcell - x->nbcell > reservecap()) arraypurge(x, file, line);
}

// ---- free-list kinds ------------------------------------------------------------------

int stride(const vk_txarray *x) { return static_cast<int>(sizeof(xcell)) + x->size; }
xcell *headerof(void *data) { return vk_xarray_cellheader(data); }
char *dataof(xcell *c) { return vk_xarray_celldata(c); }
xcell *cellofnode(vk_tlist *node) { return node ? static_cast<xcell *>(node->pointer) : nullptr; }

// The block record and its cells share one heap block: the record first, then the cells.
void makeblock(vk_txarray *x, const char *file, int line) {
  xblock *b = static_cast<xblock *>(vk_lowmem_alloc(sizeof(xblock) + x->nbcellperblock * stride(x), file, line));
  memset(b, 0, sizeof *b);
  b->node.pointer = b;
  b->cells = reinterpret_cast<char *>(b + 1);
  vk_list_add(&x->emptyblocks, &b->node);
  // Every cell from the first to the last goes to the head of freecells, so the last cell is the
  // head and each cell's neighbours are the cells beside it: the chain is written straight.
  const int n = x->nbcellperblock, step = stride(x);
  const vk_ref<xblock> block = b;
  vk_tlisthandle below = x->freecells;  // the node the cell goes in front of
  xcell *previous = nullptr;
  for (int i = 0; i < n; i++) {
    xcell *c = reinterpret_cast<xcell *>(b->cells + i * step);
    const vk_tlisthandle node = &c->node;
    c->block = block;
    c->ref = -1;
    c->node.pointer = c;
    c->node.last = nullptr;
    c->node.next = below;
    if (previous)
      previous->node.last = node;
    else if (below)
      below->last = node;
    below = node;
    previous = c;
  }
  x->freecells = below;
}

xcell *takecell(vk_txarray *x, const char *file, int line) {
  if (x->freecells == nullptr) makeblock(x, file, line);
  return vk_xarray_takefreecell(x);
}

void listpurge(vk_txarray *x, const char *file, int line) {
  // With no block in use every free cell lies in a block that goes now: none stays free.
  if (x->usedblocks == nullptr) x->freecells = nullptr;
  while (x->emptyblocks) {
    xblock *b = static_cast<xblock *>(x->emptyblocks->pointer);
    for (int i = 0; x->freecells && i < x->nbcellperblock; i++) {
      xcell *c = reinterpret_cast<xcell *>(b->cells + i * stride(x));
      vk_list_delete(&x->freecells, &c->node);
    }
    vk_list_delete(&x->emptyblocks, &b->node);
    vk_lowmem_dealloc(b, file, line);
  }
}

void giveback(vk_txarray *x, xcell *c, const char *file, int line) {
  if (c->ref < 0) return;  // already free
  c->ref--;
  x->ref--;
  if (c->ref >= 0) return;
  if (debugmode()) memset(dataof(c), kfill, x->size);
  vk_xarray_releasecell(x, c);
  if (x->type == vk_xarray_typedynamicfreelist && x->emptyblocks) listpurge(x, file, line);
}

xcell *listcell(const vk_txarray *x, int index) {
  if (index < 0 || index >= x->array.nbcell) return nullptr;
  vk_tlist *n = x->cells;
  while (index-- > 0 && n) n = n->next;
  return cellofnode(n);
}

xcell *listlast(const vk_txarray *x) {
  vk_tlist *n = x->cells;
  if (n == nullptr) return nullptr;
  while (n->next) n = n->next;
  return cellofnode(n);
}

void *finishcell(vk_txarray *x, xcell *c, bool zero) {
  if (zero) memset(dataof(c), 0, x->size);
  return dataof(c);
}

// Takes n cells and links them so that they occupy the indexes index to index + n - 1.
void *listinsert(vk_txarray *x, int index, int n, bool zero, const char *file, int line) {
  if (n <= 0 || index < 0 || index > x->array.nbcell) return nullptr;
  xcell *before = index < x->array.nbcell ? listcell(x, index) : nullptr;
  xcell *after = before ? nullptr : listlast(x);
  xcell *first = nullptr;
  for (int k = 0; k < n; k++) {
    xcell *c = takecell(x, file, line);
    if (before)
      vk_list_addlast(&x->cells, &before->node, &c->node);
    else if (after)
      vk_list_addnext(&after->node, &c->node);
    else
      vk_list_add(&x->cells, &c->node);
    after = before ? nullptr : c;
    finishcell(x, c, zero);
    if (first == nullptr) first = c;
  }
  return dataof(first);
}

void listdelete(vk_txarray *x, int index, int n, const char *file, int line) {
  if (index < 0 || n < 1 || index > x->array.nbcell - n) return;
  xcell *c = listcell(x, index);
  for (int k = 0; k < n && c; k++) {
    xcell *next = cellofnode(c->node.next);
    giveback(x, c, file, line);
    c = next;
  }
}

// ---- shared by both ---------------------------------------------------------------------

vk_txarray *newcontainer(int size, int type, const char *file, int line) {
  if (size <= 0) return nullptr;
  vk_txarray *x = static_cast<vk_txarray *>(vk_lowmem_clearalloc(sizeof(vk_txarray), file, line));
  if (x == nullptr) return nullptr;
  x->type = type;
  if (type == vk_xarray_typefreelist || type == vk_xarray_typedynamicfreelist) {
    size = (size + 3) & ~3;
    x->nbcellperblock = type == vk_xarray_typedynamicfreelist ? 16 : (size > 2048 ? 32 : 65536 / size);
  }
  x->size = size;
  return x;
}

void *insert(vk_txarray *x, int index, int n, bool zero, const char *file, int line) {
  if (x == nullptr) return nullptr;
  if (isarraykind(x)) return arrayinsert(x, index, n, zero, file, line);
  return listinsert(x, index, n, zero, file, line);
}

// One cell at index; into an empty free-list kind the cell becomes cell 0 whatever the index.
void *insertone(vk_txarray *x, int index, bool zero, const char *file, int line) {
  if (x == nullptr) return nullptr;
  if (!isarraykind(x) && (index == 0 || x->array.nbcell == 0)) {
    // The new cell 0 (the small-block pools take every cell this way).
    xcell *c = takecell(x, file, line);
    vk_list_add(&x->cells, &c->node);
    return finishcell(x, c, zero);
  }
  return insert(x, index, 1, zero, file, line);
}

void *insertbeside(vk_txarray *x, void *cell, bool afterit, bool zero, const char *file, int line) {
  if (x == nullptr) return nullptr;
  if (cell == nullptr) return vk_xarray_getnbcell(x) == 0 ? insert(x, 0, 1, zero, file, line) : nullptr;
  if (isarraykind(x)) {
    int index = vk_xarray_getcellindex(x, cell);
    if (index < 0) return nullptr;
    return arrayinsert(x, afterit ? index + 1 : index, 1, zero, file, line);
  }
  xcell *at = headerof(cell);
  if (at->ref < 0) return nullptr;
  xcell *c = takecell(x, file, line);
  if (afterit)
    vk_list_addnext(&at->node, &c->node);
  else
    vk_list_addlast(&x->cells, &at->node, &c->node);
  return finishcell(x, c, zero);
}

void setnb(vk_txarray *x, int n, bool zero, const char *file, int line) {
  if (x == nullptr) return;
  int count = vk_xarray_getnbcell(x);
  if (n > count)
    insert(x, count, n - count, zero, file, line);
  else if (n < count)
    vk_xarray_deleteblock(x, n, count - n, file, line);
}

// References held by the cells in use of a free-list kind (one each plus their extra ones).
int cellreferences(const vk_txarray *x) {
  if (isarraykind(x)) return 0;
  int total = 0;
  for (vk_tlist *n = x->cells; n; n = n->next) total += cellofnode(n)->ref + 1;
  return total;
}

}  // namespace

const vk_txarray vk_xarray_emptyarray = {};
__thread vk_txarray vk_xarray_nullappend;

vk_txarray *vk_xarray_newarray(int size, const char *file, int line) {
  return newcontainer(size, vk_xarray_typearray, file, line);
}
vk_txarray *vk_xarray_newfastarray(int size, const char *file, int line) {
  return newcontainer(size, vk_xarray_typefastarray, file, line);
}
vk_txarray *vk_xarray_newfreelist(int size, const char *file, int line) {
  return newcontainer(size, vk_xarray_typefreelist, file, line);
}
vk_txarray *vk_xarray_newdynamicfreelist(int size, const char *file, int line) {
  return newcontainer(size, vk_xarray_typedynamicfreelist, file, line);
}

vk_txarray *vk_xarray_aquire(int nbcell, void *pointer, int size, int type) {
  if (pointer == nullptr || nbcell < 0 || size <= 0) return nullptr;
  if (type != vk_xarray_typearray && type != vk_xarray_typefastarray) return nullptr;
  vk_txarray *x = newcontainer(size, type, VK_HERE);
  x->nbcell = nbcell;
  x->array.nbcell = nbcell;
  x->array.pointer = pointer;
  x->flags |= vk_xarray_flagborrowed;
  return x;
}

void vk_xarray_free(vk_txarray *x, const char *file, int line) {
  if (x == nullptr) return;
  if (isarraykind(x) && x->ref == 0 && !(x->flags & vk_xarray_flagborrowed) && !debugmode()) {
    // The only holder of an array kind with storage of its own, outside debug mode (where the
    // emptying fills the cells first): emptying, purging and releasing come down to giving the
    // storage back (as the purge does: only when it counts a cell) and then the record.
    if (x->array.nbcell > 0) vk_mem_dealloc(x->array.pointer, file, line);
    x->nbcell = 0;
    x->array.nbcell = 0;
    x->array.pointer = nullptr;
    forgetroom(x);
    x->ref = -1;
    if (x->parentclass && x->deleteparentclass) x->deleteparentclass(x->parentclass);
    vk_lowmem_dealloc(x, file, line);
    return;
  }
  // Another holder still counts the container: it only loses this holder's reference.
  if (x->ref - cellreferences(x) > 0) {
    x->ref--;
    return;
  }
  vk_xarray_deleteall(x, file, line);
  vk_xarray_purge(x, file, line);
  x->ref--;
  if (x->ref >= 0) return;  // cells still hold references
  if (x->parentclass && x->deleteparentclass) x->deleteparentclass(x->parentclass);
  if (isarraykind(x)) {
    if (x->flags & vk_xarray_flagborrowed)
      x->array.pointer = nullptr;
    else
      vk_array_free(&x->array.nbcell, &x->array.pointer, file, line);
  }
  vk_lowmem_dealloc(x, file, line);
}

int vk_xarray_addref(vk_txarray *x) { return x ? ++x->ref : 0; }
int vk_xarray_getref(vk_txarray *x) { return x ? x->ref : 0; }
void *vk_xarray_getparentclass(vk_txarray *x) { return x ? x->parentclass : nullptr; }

void vk_xarray_setparentclass(vk_txarray *x, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (x == nullptr) return;
  x->parentclass = parentclass;
  x->deleteparentclass = deleteparentclass;
}

int vk_xarray_getsize(vk_txarray *x) { return x ? x->size : 0; }
int vk_xarray_gettype(vk_txarray *x) { return x ? x->type : 0; }

void *vk_xarray_getptrcell(vk_txarray *x) {
  if (x == nullptr) return nullptr;
  if (isarraykind(x)) return x->array.pointer;
  return x->cells ? dataof(cellofnode(x->cells)) : nullptr;
}

void *vk_xarray_getcellslow(vk_txarray *x, int index, int offset) {
  if (x == nullptr || index < 0 || index >= vk_xarray_getnbcell(x)) return nullptr;
  if (isarraykind(x)) return arraycell(x, index) + offset;
  xcell *c = listcell(x, index);
  return c ? dataof(c) + offset : nullptr;
}

void *vk_xarray_getcellfirst(vk_txarray *x, int offset) { return vk_xarray_getcell(x, 0, offset); }

void *vk_xarray_getcellend(vk_txarray *x, int offset) {
  if (x == nullptr || vk_xarray_getnbcell(x) == 0) return nullptr;
  if (isarraykind(x)) return arraycell(x, x->nbcell - 1) + offset;
  return dataof(listlast(x)) + offset;
}

int vk_xarray_getcellindex(vk_txarray *x, void *cell) {
  if (x == nullptr || cell == nullptr) return -1;
  if (isarraykind(x)) {
    return vk_array_getcellindex(x->nbcell, x->array.pointer, x->size, cell);
  }
  int index = 0;
  for (vk_tlist *n = x->cells; n; n = n->next, index++)
    if (dataof(cellofnode(n)) == cell) return index;
  return -1;
}

void *vk_xarray_getlastcell(vk_txarray *x, void *cell) {
  if (x == nullptr || cell == nullptr) return nullptr;
  if (isarraykind(x)) {
    int index = vk_xarray_getcellindex(x, cell);
    return index > 0 ? arraycell(x, index - 1) : nullptr;
  }
  xcell *c = headerof(cell);
  if (c->ref < 0) return nullptr;
  return c->node.last ? dataof(cellofnode(c->node.last)) : nullptr;
}

void *vk_xarray_getnextcell(vk_txarray *x, void *cell) {
  if (x == nullptr || cell == nullptr) return nullptr;
  if (isarraykind(x)) {
    int index = vk_xarray_getcellindex(x, cell);
    return index >= 0 && index + 1 < x->nbcell ? arraycell(x, index + 1) : nullptr;
  }
  xcell *c = headerof(cell);
  if (c->ref < 0) return nullptr;
  return c->node.next ? dataof(cellofnode(c->node.next)) : nullptr;
}

void *vk_xarray_dynamicgetcell(vk_txarray *x, int index, int offset, const char *file, int line) {
  if (x == nullptr) return nullptr;
  if (index >= vk_xarray_getnbcell(x)) setnb(x, index + 1, true, file, line);
  return vk_xarray_getcell(x, index, offset);
}

void *vk_xarray_insertcell(vk_txarray *x, int index, const char *file, int line) {
  return insertone(x, index, true, file, line);
}
void *vk_xarray_insertcellnz(vk_txarray *x, int index, const char *file, int line) {
  return insertone(x, index, false, file, line);
}
void *vk_xarray_insertcellfirst(vk_txarray *x, const char *file, int line) {
  return insertone(x, 0, true, file, line);
}
void *vk_xarray_insertcellfirstnz(vk_txarray *x, const char *file, int line) {
  return insertone(x, 0, false, file, line);
}
namespace {
// One cell appended to a full array kind whose storage is its own, as arrayinsert at the count
// does it: the capacity grows by the cell and its reserve (a growth of one cell always takes the
// reserve it is given), into the block's room when that holds them, else through one resize of the
// block. Null, with the container as it was, when the block cannot grow.
void *appendgrow(vk_txarray *x, bool zero, const char *file, int line) {
  const int count = x->nbcell;
  const int capacity = count + 1 + reservefor(x, count + 1);
  if (!x->array.pointer || capacity > roomof(x)) {
    const int64_t need = int64_t{capacity} * x->size;
    if (need > kstoragemax) return arrayinsert(x, count, 1, zero, file, line);
    if (!reserveblock(x, need, file, line)) return nullptr;
  }
  x->array.nbcell = capacity;
  x->nbcell = count + 1;
  char *c = arraycell(x, count);
  if (zero) memset(c, 0, x->size);
  fillspare(x);
  return c;
}
}  // namespace

// Every append that the inline form does not take: the step when the block's room is not known yet
// or kind 0's cap applies, the growth of an array kind, and the free-list kinds. It gives the count
// it leaves with the cell, which the inline form stores once more.
vk_xarray_appended vk_xarray_insertcellendslow(vk_txarray *x, bool zero, const char *file, int line) {
  if (x == nullptr) return {nullptr, 0};
  if (!isarraykind(x)) return {insertone(x, vk_xarray_getnbcell(x), zero, file, line), x->nbcell};
  if (x->nbcell == x->array.nbcell && !(x->flags & vk_xarray_flagborrowed))
    return {appendgrow(x, zero, file, line), x->nbcell};
  return {arrayinsert(x, x->nbcell, 1, zero, file, line), x->nbcell};
}
void *vk_xarray_insertblock(vk_txarray *x, int index, int n, const char *file, int line) {
  return insert(x, index, n, true, file, line);
}
void *vk_xarray_insertblocknz(vk_txarray *x, int index, int n, const char *file, int line) {
  return insert(x, index, n, false, file, line);
}
void *vk_xarray_insertnextcurrentcell(vk_txarray *x, void *cell, const char *file, int line) {
  return insertbeside(x, cell, true, true, file, line);
}
void *vk_xarray_insertnextcurrentcellnz(vk_txarray *x, void *cell, const char *file, int line) {
  return insertbeside(x, cell, true, false, file, line);
}
void *vk_xarray_insertlastcurrentcell(vk_txarray *x, void *cell, const char *file, int line) {
  return insertbeside(x, cell, false, true, file, line);
}
void *vk_xarray_insertlastcurrentcellnz(vk_txarray *x, void *cell, const char *file, int line) {
  return insertbeside(x, cell, false, false, file, line);
}

void vk_xarray_deleteblock(vk_txarray *x, int index, int n, const char *file, int line) {
  if (x == nullptr) return;
  if (isarraykind(x))
    arraydelete(x, index, n, file, line);
  else
    listdelete(x, index, n, file, line);
}

void vk_xarray_deletecell(vk_txarray *x, int index, const char *file, int line) {
  vk_xarray_deleteblock(x, index, 1, file, line);
}
void vk_xarray_deletecellfirst(vk_txarray *x, const char *file, int line) {
  vk_xarray_deleteblock(x, 0, 1, file, line);
}
void vk_xarray_deletecellend(vk_txarray *x, const char *file, int line) {
  vk_xarray_deleteblock(x, vk_xarray_getnbcell(x) - 1, 1, file, line);
}

void vk_xarray_deletecurrentcell(vk_txarray *x, void *cell, const char *file, int line) {
  if (x == nullptr || cell == nullptr) return;
  if (isarraykind(x)) {
    int index = vk_xarray_getcellindex(x, cell);
    if (index >= 0) arraydelete(x, index, 1, file, line);
    return;
  }
  giveback(x, headerof(cell), file, line);
}

void vk_xarray_setnbcell(vk_txarray *x, int n, const char *file, int line) { setnb(x, n, true, file, line); }
void vk_xarray_setnbcellnz(vk_txarray *x, int n, const char *file, int line) { setnb(x, n, false, file, line); }

void vk_xarray_deleteall(vk_txarray *x, const char *file, int line) {
  if (x == nullptr) return;
  if (isarraykind(x)) {
    if (debugmode() && x->nbcell > 0) memset(x->array.pointer, kfill, x->nbcell * x->size);
    x->nbcell = 0;
    if (x->type == vk_xarray_typearray) arraypurge(x, file, line);
    return;
  }
  // Every cell is given back once: cells holding extra references stay.
  vk_tlist *n = x->cells;
  while (n) {
    vk_tlist *next = n->next;
    giveback(x, cellofnode(n), file, line);
    n = next;
  }
}

void vk_xarray_purge(vk_txarray *x, const char *file, int line) {
  if (x == nullptr) return;
  if (isarraykind(x))
    arraypurge(x, file, line);
  else
    listpurge(x, file, line);
}

int vk_xarray_currentcelladdref(vk_txarray *x, void *cell) {
  if (x == nullptr || cell == nullptr || isarraykind(x)) return 0;
  xcell *c = headerof(cell);
  if (c->ref < 0) return 0;
  x->ref++;
  return ++c->ref;
}

int vk_xarray_currentcellgetref(vk_txarray *x, void *cell) {
  if (x == nullptr || cell == nullptr || isarraykind(x)) return 0;
  return headerof(cell)->ref;
}

// ---- copy, insertion of another container, sorts, search --------------------------------

vk_txarray *vk_xarray_copy(vk_txarray *x, const char *file, int line) {
  if (x == nullptr) return nullptr;
  if (isarraykind(x)) {
    vk_txarray *copy = newcontainer(x->size, vk_xarray_typefastarray, VK_HERE);
    vk_array_copy(&copy->array.nbcell, &copy->array.pointer, x->size, x->array.nbcell, x->array.pointer, file, line);
    copy->nbcell = x->nbcell;
    return copy;
  }
  vk_txarray *copy = newcontainer(x->size, vk_xarray_typefreelist, file, line);
  void *last = nullptr;
  for (vk_tlist *n = x->cells; n; n = n->next) {
    last = last ? vk_xarray_insertnextcurrentcellnz(copy, last, file, line) : insert(copy, 0, 1, false, file, line);
    memcpy(last, dataof(cellofnode(n)), x->size);
  }
  return copy;
}

void *vk_xarray_insertxarray(vk_txarray *x, int index, vk_txarray *src, const char *file, int line) {
  if (x == nullptr || src == nullptr) return nullptr;
  if (x->size != src->size) {
    vk_sys_interrupt("vk_xarray_insertxarraydebug error: xarray cell sizes are not equals!", VK_HERE);
    return nullptr;
  }
  int count = vk_xarray_getnbcell(x);
  int n = vk_xarray_getnbcell(src);
  if (index < 0 || index > count || n <= 0) return nullptr;
  if (src == x && !isarraykind(x)) {
    // The cells would be read while they are being inserted: insert from a copy.
    vk_txarray *copy = vk_xarray_copy(src, file, line);
    void *first = vk_xarray_insertxarray(x, index, copy, file, line);
    vk_xarray_free(copy, file, line);
    return first;
  }
  if (isarraykind(x) && isarraykind(src)) {
    if (index == count && x->array.nbcell - count >= n) {
      memcpy(arraycell(x, count), src->array.pointer, n * x->size);
      x->nbcell += n;
      return arraycell(x, count);
    }
    adoptstorage(x, x->array.nbcell, file, line);
    forgetroom(x);
    void *first = vk_array_insertarray(&x->array.nbcell, &x->array.pointer, x->size, index, n, src->array.pointer,
                                       file, line);
    if (first) x->nbcell += n;
    return first;
  }
  char *first = static_cast<char *>(insert(x, index, n, false, VK_HERE));
  if (first == nullptr) return nullptr;
  char *to = first;
  void *from = vk_xarray_getcellfirst(src, 0);
  for (int k = 0; k < n && from; k++) {
    memcpy(to, from, x->size);
    from = vk_xarray_getnextcell(src, from);
    to = isarraykind(x) ? to + x->size : static_cast<char *>(vk_xarray_getnextcell(x, to));
  }
  return first;
}

namespace {

// The caller's scratch cell, or a borrowed one when it gave none.
struct scratch {
  char *cell;
  void *own;
  scratch(void *buffertmp, int size)
      : cell(static_cast<char *>(buffertmp)), own(buffertmp ? nullptr : vk_mem_alloc(size, VK_HERE)) {
    if (own) cell = static_cast<char *>(own);
  }
  ~scratch() { vk_mem_dealloc(own, VK_HERE); }
};

}  // namespace

void vk_xarray_sort(vk_txarray *x, vk_tarraysort compare, void *buffertmp, void *userpointer) {
  if (x == nullptr || compare == nullptr) return;
  if (isarraykind(x)) {
    vk_array_sort(x->nbcell, x->array.pointer, x->size, compare, buffertmp, userpointer);
    return;
  }
  if (x->array.nbcell < 2) return;
  scratch tmp(buffertmp, x->size);
  for (vk_tlist *n = x->cells->next; n; n = n->next) {
    char *cell = dataof(cellofnode(n));
    if (compare(dataof(cellofnode(n->last)), cell, userpointer) == 0) continue;
    memcpy(tmp.cell, cell, x->size);
    vk_tlist *hole = n;
    while (hole->last && compare(dataof(cellofnode(hole->last)), tmp.cell, userpointer) != 0) {
      memcpy(dataof(cellofnode(hole)), dataof(cellofnode(hole->last)), x->size);
      hole = hole->last;
    }
    memcpy(dataof(cellofnode(hole)), tmp.cell, x->size);
  }
}

void vk_xarray_bubblesort(vk_txarray *x, vk_tarraysort compare, void *buffertmp, void *userpointer) {
  if (x == nullptr || compare == nullptr) return;
  if (isarraykind(x)) {
    vk_array_bubblesort(x->nbcell, x->array.pointer, x->size, compare, buffertmp, userpointer);
    return;
  }
  if (x->array.nbcell < 2) return;
  scratch tmp(buffertmp, x->size);
  for (vk_tlist *i = x->cells; i && i->next; i = i->next) {
    char *a = dataof(cellofnode(i));
    for (vk_tlist *j = i->next; j; j = j->next) {
      char *b = dataof(cellofnode(j));
      if (compare(a, b, userpointer) == 0) continue;
      memcpy(tmp.cell, a, x->size);
      memcpy(a, b, x->size);
      memcpy(b, tmp.cell, x->size);
    }
  }
}

void *vk_xarray_sortedsearch(vk_txarray *x, void *cmpcell, vk_tarraysort compare, void *userpointer) {
  if (x == nullptr) return nullptr;
  if (isarraykind(x)) return vk_array_sortedsearch(x->nbcell, x->array.pointer, x->size, cmpcell, compare, userpointer);
  // The probes walk from the last probed cell, so the whole search walks about nbcell links.
  vk_tlist *at = x->cells;
  int atindex = 0;
  auto cellat = [&at, &atindex](int index) -> void * {
    while (atindex < index) at = at->next, atindex++;
    while (atindex > index) at = at->last, atindex--;
    return dataof(cellofnode(at));
  };
  return vk_array_probesearch(x->array.nbcell, cellat, cmpcell, compare, userpointer);
}

// ---- typed cells ----------------------------------------------------------------------

namespace {

// Address of a value of width bytes at offset inside cell index, or null when it would not
// lie wholly inside the cell.
char *typedat(vk_txarray *x, int index, int offset, int width) {
  if (x == nullptr || offset < 0 || offset > x->size - width) return nullptr;
  return static_cast<char *>(vk_xarray_getcell(x, index, offset));
}

template <typename T>
T peek(vk_txarray *x, int index, int offset) {
  T value{};
  char *at = typedat(x, index, offset, sizeof(T));
  if (at) memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void poke(vk_txarray *x, int index, int offset, T value) {
  char *at = typedat(x, index, offset, sizeof(T));
  if (at) memcpy(at, &value, sizeof value);
}

}  // namespace

int vk_xarray_getcellint8(vk_txarray *x, int index, int offset) { return peek<int8_t>(x, index, offset); }
int vk_xarray_getcelluint8(vk_txarray *x, int index, int offset) { return peek<uint8_t>(x, index, offset); }
int vk_xarray_getcellint16(vk_txarray *x, int index, int offset) { return peek<int16_t>(x, index, offset); }
int vk_xarray_getcelluint16(vk_txarray *x, int index, int offset) { return peek<uint16_t>(x, index, offset); }
int vk_xarray_getcellintslow(vk_txarray *x, int index, int offset) { return peek<int32_t>(x, index, offset); }
vk_long vk_xarray_getcelllong(vk_txarray *x, int index, int offset) { return vk_long(peek<int32_t>(x, index, offset)); }
float vk_xarray_getcellfloatslow(vk_txarray *x, int index, int offset) { return peek<float>(x, index, offset); }
float vk_xarray_getcellfloat64(vk_txarray *x, int index, int offset) {
  return static_cast<float>(peek<double>(x, index, offset));
}
void *vk_xarray_getcellvoid(vk_txarray *x, int index, int offset) { return peek<vk_ref<void>>(x, index, offset); }
void vk_xarray_setcellint8(vk_txarray *x, int index, int offset, int value) {
  poke<int8_t>(x, index, offset, static_cast<int8_t>(value));
}
void vk_xarray_setcellint16(vk_txarray *x, int index, int offset, int value) {
  poke<int16_t>(x, index, offset, static_cast<int16_t>(value));
}
void vk_xarray_setcellintslow(vk_txarray *x, int index, int offset, int value) { poke<int32_t>(x, index, offset, value); }
void vk_xarray_setcelllong(vk_txarray *x, int index, int offset, vk_long value) {
  poke<int32_t>(x, index, offset, static_cast<int32_t>(value));
}
void vk_xarray_setcellfloatslow(vk_txarray *x, int index, int offset, float value) { poke<float>(x, index, offset, value); }
void vk_xarray_setcellfloat64(vk_txarray *x, int index, int offset, float value) {
  poke<double>(x, index, offset, static_cast<double>(value));
}
void vk_xarray_setcellvoid(vk_txarray *x, int index, int offset, void *value) {
  poke<vk_ref<void>>(x, index, offset, value);
}
