// The xarray container: one object type with four kinds of storage, a cell size fixed at
// creation, cells addressed by index or by address, and the engine's object header.
//  - array (0) and fast array (1): one contiguous block that grows with a reserve;
//  - free list (2) and dynamic free list (3): cells at fixed addresses inside blocks of cells,
//    the cells in use linked in index order; kind 3 gives empty blocks back at once.
#pragma once

#include <cstring>

#include "core/vk_array.h"
#include "core/vk_list.h"
#include "core/vk_sys.h"
#include "core/vk_types.h"

enum {
  vk_xarray_typearray = 0,
  vk_xarray_typefastarray = 1,
  vk_xarray_typefreelist = 2,
  vk_xarray_typedynamicfreelist = 3,
};

// Bits of vk_txarray::flags.
enum {
  vk_xarray_flagborrowed = 1,  // the storage is the caller's memory (vk_xarray_aquire), not the container's
};

// The count of cells in use of a container: an int of a type of its own. A store into a cell (of
// an int or of any type but this one) cannot change it, which the compiler then knows: a loop of
// inline appends keeps the count in a register rather than reading back, after the caller's store
// into each new cell, the count it has just written.
class vk_xarraycount {
 public:
  vk_xarraycount() = default;
  vk_xarraycount(int n) : value_(word(n)) {}
  operator int() const { return value_; }
  vk_xarraycount &operator=(int n) {
    value_ = word(n);
    return *this;
  }
  vk_xarraycount &operator+=(int n) { return *this = value_ + n; }
  vk_xarraycount &operator-=(int n) { return *this = value_ - n; }
  vk_xarraycount &operator++() { return *this += 1; }
  vk_xarraycount &operator--() { return *this -= 1; }
  int operator++(int) {
    const int old = value_;
    *this = old + 1;
    return old;
  }
  int operator--(int) {
    const int old = value_;
    *this = old - 1;
    return old;
  }

 private:
  enum word : int32_t {};
  word value_;
};
static_assert(sizeof(vk_xarraycount) == 4 && std::is_trivially_copyable<vk_xarraycount>::value,
              "a count is one trivially copied word");

struct vk_txarray {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int type;
  vk_xarraycount nbcell;  // cells in use (free-list kinds: the same as array.nbcell)
  vk_tarray array;        // array kinds: {capacity, storage}; free-list kinds: {cells in use, unused}
  int size;               // cell size in bytes
  int ref;                // 0 = one holder; free-list kinds also count the cells in use and their extra references
  // Free-list kinds: cells per block; array kinds: the whole cells the block under the storage
  // holds, 0 when not known.
  int nbcellperblock;
  vk_tlisthandle emptyblocks;
  vk_tlisthandle usedblocks;
  vk_tlisthandle freecells;
  vk_tlisthandle cells;  // cells in use, in index order from cell 0
  int flags;
};
static_assert(sizeof(vk_txarray) == 56, "xarray record is fourteen words");

vk_txarray *vk_xarray_newarray(int size, const char *file, int line);
vk_txarray *vk_xarray_newfastarray(int size, const char *file, int line);
vk_txarray *vk_xarray_newfreelist(int size, const char *file, int line);
vk_txarray *vk_xarray_newdynamicfreelist(int size, const char *file, int line);
vk_txarray *vk_xarray_aquire(int nbcell, void *pointer, int size, int type);
void vk_xarray_free(vk_txarray *x, const char *file, int line);

int vk_xarray_addref(vk_txarray *x);
int vk_xarray_getref(vk_txarray *x);
void *vk_xarray_getparentclass(vk_txarray *x);
void vk_xarray_setparentclass(vk_txarray *x, void *parentclass, vk_tdeleteparentclass deleteparentclass);
int vk_xarray_getsize(vk_txarray *x);
int vk_xarray_gettype(vk_txarray *x);

void *vk_xarray_getptrcell(vk_txarray *x);
void *vk_xarray_getcellfirst(vk_txarray *x, int offset);
void *vk_xarray_getcellend(vk_txarray *x, int offset);
int vk_xarray_getcellindex(vk_txarray *x, void *cell);
void *vk_xarray_getlastcell(vk_txarray *x, void *cell);
void *vk_xarray_getnextcell(vk_txarray *x, void *cell);
void *vk_xarray_dynamicgetcell(vk_txarray *x, int index, int offset, const char *file, int line);

void *vk_xarray_insertcell(vk_txarray *x, int index, const char *file, int line);
void *vk_xarray_insertcellnz(vk_txarray *x, int index, const char *file, int line);
void *vk_xarray_insertcellfirst(vk_txarray *x, const char *file, int line);
void *vk_xarray_insertcellfirstnz(vk_txarray *x, const char *file, int line);
void *vk_xarray_insertblock(vk_txarray *x, int index, int n, const char *file, int line);
void *vk_xarray_insertblocknz(vk_txarray *x, int index, int n, const char *file, int line);
void *vk_xarray_insertnextcurrentcell(vk_txarray *x, void *cell, const char *file, int line);
void *vk_xarray_insertnextcurrentcellnz(vk_txarray *x, void *cell, const char *file, int line);
void *vk_xarray_insertlastcurrentcell(vk_txarray *x, void *cell, const char *file, int line);
void *vk_xarray_insertlastcurrentcellnz(vk_txarray *x, void *cell, const char *file, int line);

void vk_xarray_deletecell(vk_txarray *x, int index, const char *file, int line);
void vk_xarray_deletecellfirst(vk_txarray *x, const char *file, int line);
void vk_xarray_deletecellend(vk_txarray *x, const char *file, int line);
void vk_xarray_deletecurrentcell(vk_txarray *x, void *cell, const char *file, int line);
void vk_xarray_deleteblock(vk_txarray *x, int index, int n, const char *file, int line);
void vk_xarray_setnbcell(vk_txarray *x, int n, const char *file, int line);
void vk_xarray_setnbcellnz(vk_txarray *x, int n, const char *file, int line);
void vk_xarray_deleteall(vk_txarray *x, const char *file, int line);
void vk_xarray_purge(vk_txarray *x, const char *file, int line);

int vk_xarray_currentcelladdref(vk_txarray *x, void *cell);
int vk_xarray_currentcellgetref(vk_txarray *x, void *cell);

// Whole containers: copy, insertion of another container, sorts and the sorted search.
vk_txarray *vk_xarray_copy(vk_txarray *x, const char *file, int line);
void *vk_xarray_insertxarray(vk_txarray *x, int index, vk_txarray *src, const char *file, int line);
void vk_xarray_sort(vk_txarray *x, vk_tarraysort compare, void *buffertmp, void *userpointer);
void vk_xarray_bubblesort(vk_txarray *x, vk_tarraysort compare, void *buffertmp, void *userpointer);
void *vk_xarray_sortedsearch(vk_txarray *x, void *cmpcell, vk_tarraysort compare, void *userpointer);

// Typed access at offset inside cell index. A read outside the container, or whose value
// would not lie wholly inside the cell, gives 0; such a write does nothing.
int vk_xarray_getcellint8(vk_txarray *x, int index, int offset);
int vk_xarray_getcelluint8(vk_txarray *x, int index, int offset);
int vk_xarray_getcellint16(vk_txarray *x, int index, int offset);
int vk_xarray_getcelluint16(vk_txarray *x, int index, int offset);
vk_long vk_xarray_getcelllong(vk_txarray *x, int index, int offset);
float vk_xarray_getcellfloat64(vk_txarray *x, int index, int offset);
void *vk_xarray_getcellvoid(vk_txarray *x, int index, int offset);
void vk_xarray_setcellint8(vk_txarray *x, int index, int offset, int value);
void vk_xarray_setcellint16(vk_txarray *x, int index, int offset, int value);
void vk_xarray_setcelllong(vk_txarray *x, int index, int offset, vk_long value);
void vk_xarray_setcellfloat64(vk_txarray *x, int index, int offset, float value);
void vk_xarray_setcellvoid(vk_txarray *x, int index, int offset, void *value);

// The operations every module runs in its inner loops, inline for the array kinds: a cell by
// index, a typed value in a cell, and a cell appended into spare room or into the room of the
// block under the storage. Every other case (another kind, an index or offset outside the
// container, an append that must grow the storage) goes to the out-of-line forms below, which
// give the same results.
void *vk_xarray_getcellslow(vk_txarray *x, int index, int offset);
// The typed reads change nothing, which the compiler is told: a loop that reads an array through
// them keeps the container's fields in registers and tests its kind once, outside the loop.
int vk_xarray_getcellintslow(vk_txarray *x, int index, int offset) __attribute__((pure));
float vk_xarray_getcellfloatslow(vk_txarray *x, int index, int offset) __attribute__((pure));
void vk_xarray_setcellintslow(vk_txarray *x, int index, int offset, int value);
void vk_xarray_setcellfloatslow(vk_txarray *x, int index, int offset, float value);

inline bool vk_xarray_isarray(const vk_txarray *x) {
  return static_cast<unsigned>(x->type) <= static_cast<unsigned>(vk_xarray_typefastarray);
}

// True when width bytes at offset in cell index of an array kind lie inside it: the fast case.
inline bool vk_xarray_arrayfits(const vk_txarray *x, int index, int offset, int width) {
  return x != nullptr && vk_xarray_isarray(x) && static_cast<unsigned>(index) < static_cast<unsigned>(x->nbcell) &&
         offset >= 0 && offset <= x->size - width;
}
inline char *vk_xarray_arrayat(const vk_txarray *x, int index, int offset) {
  return static_cast<char *>(x->array.pointer.get()) + index * x->size + offset;
}

inline int vk_xarray_getnbcell(vk_txarray *x) {
  if (x == nullptr) return 0;
  return vk_xarray_isarray(x) ? int{x->nbcell} : x->array.nbcell;
}

inline void *vk_xarray_getcell(vk_txarray *x, int index, int offset) {
  if (x && vk_xarray_isarray(x) && static_cast<unsigned>(index) < static_cast<unsigned>(x->nbcell))
    return vk_xarray_arrayat(x, index, offset);
  return vk_xarray_getcellslow(x, index, offset);
}

// The cells index to index + count - 1 of an array kind as one run of memory, checked once for a
// loop that then reads or writes them as a plain array: their address when count > 0 and they all
// lie inside the container, else null (a null container, a free-list kind, a range outside). The
// address holds until the next insertion or deletion.
inline void *vk_xarray_getcellrange(vk_txarray *x, int index, int count) {
  if (x && vk_xarray_isarray(x) && index >= 0 && count > 0 && index <= x->nbcell - count)
    return vk_xarray_arrayat(x, index, 0);
  return nullptr;
}

// The append forms. The free-list kinds keep nbcell and array.nbcell both at their count of cells
// in use, so the room test sends them on to the capacity step, whose kind test sends them to the
// out-of-line form: an append into spare room tests no kind. The offset of the new cell lies below
// 2 GiB (inside the storage), so it is reckoned in unsigned 32 bits, which widen for free.
//
// Every road through an append ends in one store of the count, the out-of-line form's included
// (it gives the count it leaves beside the cell): in a loop of appends the count read by the next
// one is then the value just stored on every road, which the compiler keeps in a register (the
// caller's stores into the cells cannot change a count, see vk_xarraycount). A null container
// appends nothing; its count lives in a record of the thread's own that stays empty, so that the
// store has a place to go.
struct vk_xarray_appended {
  void *cell;
  int count;  // the container's count after the append
};
vk_xarray_appended vk_xarray_insertcellendslow(vk_txarray *x, bool zero, const char *file, int line);
extern __thread vk_txarray vk_xarray_nullappend;

// The reserve of kind 0 is capped at 32 cells, or more while the allocator's free lists are off.
enum { vk_xarray_reservecapmin = 32 };

// The capacity step of a full array kind, taken inline when the block under the storage holds it
// (its room in cells is kept in nbcellperblock, 0 when not known), the step's reserve lies below
// kind 0's least cap (a fast array has none), the storage is the container's own and debug mode
// (which fills the spare cells of every growth) is off: the capacity counts one sixteenth further
// into the block, as the general growth would. Counted in unsigned 32 bits, where count + step
// cannot wrap. Every other full container goes to the out-of-line form.
inline bool vk_xarray_stepintoroom(vk_txarray *y, uint32_t count) {
  const uint32_t grow = 1 + ((count + 1) >> 4);
  if (count == static_cast<uint32_t>(y->array.nbcell) && count + grow <= static_cast<uint32_t>(y->nbcellperblock) &&
      static_cast<unsigned>(y->type) <= static_cast<unsigned>(vk_xarray_typefastarray) &&
      (grow <= vk_xarray_reservecapmin + 1 || y->type == vk_xarray_typefastarray) &&
      !((y->flags & vk_xarray_flagborrowed) | vk_sys_getdebugmode())) {
    y->array.nbcell = static_cast<int>(count + grow);
    return true;
  }
  return false;
}

// Zeroes a new cell: one of 4 to 32 bytes through two stores of a width that fits it (which
// overlap unless the cell is twice their width), any other through memset.
inline void vk_xarray_zerocell(char *cell, int size) {
  const unsigned n = static_cast<unsigned>(size);
  if (n - 4 < 4) {
    const uint32_t z = 0;
    memcpy(cell, &z, 4);
    memcpy(cell + n - 4, &z, 4);
  } else if (n - 8 < 8) {
    const uint64_t z = 0;
    memcpy(cell, &z, 8);
    memcpy(cell + n - 8, &z, 8);
  } else if (n - 16 <= 16) {
    const char z[16] = {};
    memcpy(cell, z, 16);
    memcpy(cell + n - 16, z, 16);
  } else {
    memset(cell, 0, n);
  }
}

template <bool zero>
inline void *vk_xarray_append(vk_txarray *x, const char *file, int line) {
  vk_txarray *y = x ? x : &vk_xarray_nullappend;
  const uint32_t count = static_cast<uint32_t>(int{y->nbcell});
  bool room = static_cast<int>(count) < y->array.nbcell;
  if (__builtin_expect(!room, 0)) room = vk_xarray_stepintoroom(y, count);
  void *cell;
  int after;
  if (__builtin_expect(room, 1)) {
    cell = static_cast<char *>(y->array.pointer.get()) + count * static_cast<uint32_t>(y->size);
    if (zero) vk_xarray_zerocell(static_cast<char *>(cell), y->size);
    after = static_cast<int>(count + 1);
  } else {
    const vk_xarray_appended a = vk_xarray_insertcellendslow(x, zero, file, line);
    cell = a.cell;
    after = a.count;
  }
  y->nbcell = after;
  return cell;
}

inline void *vk_xarray_insertcellendnz(vk_txarray *x, const char *file, int line) {
  return vk_xarray_append<false>(x, file, line);
}

inline void *vk_xarray_insertcellend(vk_txarray *x, const char *file, int line) {
  return vk_xarray_append<true>(x, file, line);
}

// For the array kinds the typed access never leaves the inline form: a value outside the cells
// reads as 0 and is not written, which is what the out-of-line forms give, so a loop over an array
// holds no call and its kind test stays out of the loop.
//
// The reads are shaped so that the compiler can turn a loop over the cells into a plain array
// loop: a null container reads the empty array record below (an array with no cell, so every
// read gives 0, as the out-of-line form gives for null), which lets the fields be read before any
// test and kept out of the loop; the tests that do not depend on the index come first, and the
// index test last, so the loop can be cut at the count; cells that hold exactly the value are
// read at a stride the compiler knows.
extern const vk_txarray vk_xarray_emptyarray;

// The fields of y that a typed read of an array kind uses, read before its kind is tested.
struct vk_xarray_arrayview {
  int type, nbcell, size;
  const char *base;
  explicit vk_xarray_arrayview(const vk_txarray *y)
      : type(y->type), nbcell(y->nbcell), size(y->size), base(static_cast<const char *>(y->array.pointer.get())) {}
  bool isarray() const { return static_cast<unsigned>(type) <= static_cast<unsigned>(vk_xarray_typefastarray); }
  template <typename T>
  T read(int index, int offset) const {
    T value = 0;
    if (size == static_cast<int>(sizeof(T))) {
      if (offset == 0 && index >= 0 && index < nbcell)
        memcpy(&value, base + static_cast<ptrdiff_t>(index) * static_cast<int>(sizeof(T)), sizeof value);
    } else if (offset >= 0 && offset <= size - static_cast<int>(sizeof(T)) && index >= 0 && index < nbcell) {
      memcpy(&value, base + static_cast<ptrdiff_t>(index) * size + offset, sizeof value);
    }
    return value;
  }
};

inline int vk_xarray_getcellint(vk_txarray *x, int index, int offset) {
  const vk_xarray_arrayview a(x ? x : &vk_xarray_emptyarray);
  if (a.isarray()) return a.read<int32_t>(index, offset);
  return vk_xarray_getcellintslow(x, index, offset);
}

inline float vk_xarray_getcellfloat(vk_txarray *x, int index, int offset) {
  const vk_xarray_arrayview a(x ? x : &vk_xarray_emptyarray);
  if (a.isarray()) return a.read<float>(index, offset);
  return vk_xarray_getcellfloatslow(x, index, offset);
}

inline void vk_xarray_setcellint(vk_txarray *x, int index, int offset, int value) {
  if (x && vk_xarray_isarray(x)) {
    int32_t v = value;
    if (vk_xarray_arrayfits(x, index, offset, 4)) memcpy(vk_xarray_arrayat(x, index, offset), &v, sizeof v);
    return;
  }
  vk_xarray_setcellintslow(x, index, offset, value);
}

inline void vk_xarray_setcellfloat(vk_txarray *x, int index, int offset, float value) {
  if (x && vk_xarray_isarray(x)) {
    if (vk_xarray_arrayfits(x, index, offset, 4)) memcpy(vk_xarray_arrayat(x, index, offset), &value, sizeof value);
    return;
  }
  vk_xarray_setcellfloatslow(x, index, offset, value);
}
