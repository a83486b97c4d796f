// Plain dynamic arrays.
#include "core/vk_array.h"

#include <cstring>

#include "core/vk_mem.h"

namespace {

// Grows, shrinks, searches and sorts flat blocks of equal-sized cells whose only state is the
// caller's count and pointer. Inserts and growth go through insertblock, removals and shrinking
// through vk_array_deleteblock; both read the current pair, so it must hold valid values (zero and
// null for an empty array) beforehand. Either may move the block, so cell addresses taken earlier
// expire with each change of count. Typed reads and writes share the bounds test of typedat. The
// file and line arguments are only handed on to the memory functions.
char *cellat(void *pointer, int size, int index) { return static_cast<char *>(pointer) + index * size; }

// Opens a gap of n cells at pos and returns the address of its first cell. pos may equal the
// count, which appends. A refused argument or a failed allocation returns null with count and
// pointer unchanged, since both are stored only once the new block exists.
void *insertblock(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, bool zero, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return nullptr;
  int count = *nbcell;
  if (pos < 0 || n <= 0 || pos > count || size <= 0) return nullptr;
  int total = count + n;
  // An empty array gets a fresh block, so whatever its pointer holds is neither read nor released.
  void *block = count == 0 ? vk_mem_alloc(total * size, file, line)
                           : vk_mem_realloc(*pointer, total * size, file, line);
  if (block == nullptr) return nullptr;
  *pointer = block;
  *nbcell = total;
  // The cells behind pos move up by n, highest first.
  if (pos < count) memmove(cellat(block, size, pos + n), cellat(block, size, pos), (count - pos) * size);
  // Without this the gap shows leftover bytes: those of the cells just moved away, or whatever the
  // allocation held. The nz callers accept that because they fill the cells themselves.
  if (zero) memset(cellat(block, size, pos), 0, n * size);
  return cellat(block, size, pos);
}

// Adds or removes cells at the end only. Going from 3 to 5 inserts 2 cells at position 3; going
// from 5 to 3 deletes 2 cells from position 3. A target of 0 releases the block, and a negative
// one is turned down by the delete as a bad position.
void setcount(int *nbcell, vk_ref<void> *pointer, int size, int n, bool zero, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return;
  int count = *nbcell;
  if (n == count) return;
  if (n > count)
    insertblock(nbcell, pointer, size, count, n - count, zero, file, line);
  else
    vk_array_deleteblock(nbcell, pointer, size, n, count - n, file, line);
}

// Address of the typed value, or null when the cell or the value's bytes lie outside.
char *typedat(int nbcell, void *pointer, int size, int index, int offset, int width) {
  if (pointer == nullptr || index < 0 || index >= nbcell) return nullptr;
  // The signed subtraction also covers values wider than the cell. With 8-byte cells and a 4-byte
  // value, offsets 0 to 4 pass and 5 fails; with 2-byte cells the limit is -2, so no offset
  // passes.
  if (offset < 0 || offset > size - width) return nullptr;
  return cellat(pointer, size, index) + offset;
}

template <typename T>
T peek(int nbcell, void *pointer, int size, int index, int offset) {
  T value{};
  char *at = typedat(nbcell, pointer, size, index, offset, sizeof(T));
  // The bytes are copied rather than read through a cast pointer because index x size + offset
  // need not be aligned for T.
  if (at) memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void poke(int nbcell, void *pointer, int size, int index, int offset, T value) {
  char *at = typedat(nbcell, pointer, size, index, offset, sizeof(T));
  if (at) memcpy(at, &value, sizeof value);
}

}  // namespace

// The pair is emptied before the size and count are checked, so a refused or failed call leaves a
// valid empty array. A block the pair already held is not released here; free it first.
void *vk_array_create(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return nullptr;
  *nbcell = 0;
  *pointer = nullptr;
  if (size <= 0 || n <= 0) return nullptr;
  void *block = vk_mem_clearalloc(n * size, file, line);
  if (block == nullptr) return nullptr;
  *nbcell = n;
  *pointer = block;
  return block;
}

// Resizes the block to a count the caller has already set, which is why the count comes by value.
// A count of 0 only clears the pointer. Added cells are not zeroed here.
void vk_array_aquire(int nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  if (pointer == nullptr) return;
  if (nbcell == 0 || size <= 0) {
    *pointer = nullptr;
    return;
  }
  if (nbcell < 0) return;
  *pointer = vk_mem_realloc(*pointer, nbcell * size, file, line);
}

void *vk_array_insertblock(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line) {
  return insertblock(nbcell, pointer, size, pos, n, true, file, line);
}

void *vk_array_insertblocknz(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line) {
  return insertblock(nbcell, pointer, size, pos, n, false, file, line);
}

void *vk_array_insertcell(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line) {
  return insertblock(nbcell, pointer, size, pos, 1, true, file, line);
}

void *vk_array_insertcellnz(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line) {
  return insertblock(nbcell, pointer, size, pos, 1, false, file, line);
}

void *vk_array_insertcellfirst(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  return insertblock(nbcell, pointer, size, 0, 1, true, file, line);
}

void *vk_array_insertcellfirstnz(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  return insertblock(nbcell, pointer, size, 0, 1, false, file, line);
}

void *vk_array_insertcellend(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  // The count is read here to get the append position, so the null test has to come before
  // insertblock makes its own.
  return nbcell ? insertblock(nbcell, pointer, size, *nbcell, 1, true, file, line) : nullptr;
}

void *vk_array_insertcellendnz(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  return nbcell ? insertblock(nbcell, pointer, size, *nbcell, 1, false, file, line) : nullptr;
}

void *vk_array_insertarray(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const void *source,
                           const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return nullptr;
  if (pos < 0 || n < 1 || *nbcell < pos || source == nullptr || size < 1) return nullptr;
  // A source inside this very array would move with the reallocation: copy it aside first.
  const char *src = static_cast<const char *>(source);
  const char *start = static_cast<const char *>(pointer->get());
  void *aside = nullptr;
  // True for partial overlap too. With 4-byte cells, 5 of them, and a source of 2 cells starting
  // at byte 8, the range 8..16 meets the block's 0..20 and is copied aside. Even if the block
  // stayed in place, opening the gap could shift the source cells.
  if (start && src + n * size > start && src < start + *nbcell * size) {
    aside = vk_mem_copyalloc(source, n * size, file, line);
    src = static_cast<const char *>(aside);
  }
  void *cell = insertblock(nbcell, pointer, size, pos, n, false, file, line);
  if (cell) memcpy(cell, src, n * size);
  vk_mem_dealloc(aside, file, line);
  return cell;
}

// Removes n cells from pos, closing the gap from behind. The whole range must lie inside the
// array, otherwise nothing changes. Deleting 2 cells at position 1 of 5 moves cells 3 and 4 down
// to 1 and 2.
void vk_array_deleteblock(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return;
  int count = *nbcell;
  if (pos < 0 || count == 0 || n <= 0 || size <= 0 || pos > count - n) return;
  // Removing everything returns the pair to count 0 and a null pointer instead of asking for a
  // block of zero bytes.
  if (n == count) {
    vk_mem_dealloc(*pointer, file, line);
    *pointer = nullptr;
    *nbcell = 0;
    return;
  }
  char *block = static_cast<char *>(pointer->get());
  if (pos + n < count) memmove(cellat(block, size, pos), cellat(block, size, pos + n), (count - pos - n) * size);
  *nbcell = count - n;
  void *smaller = vk_mem_realloc(block, *nbcell * size, file, line);
  // If shrinking fails, the old block stays in use; it is larger than needed but already holds the
  // remaining cells in order.
  if (smaller) *pointer = smaller;
}

void vk_array_deletecell(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line) {
  vk_array_deleteblock(nbcell, pointer, size, pos, 1, file, line);
}

void vk_array_deletecellfirst(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  vk_array_deleteblock(nbcell, pointer, size, 0, 1, file, line);
}

void vk_array_deletecellend(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line) {
  // On an empty array the position becomes -1, which the delete refuses.
  if (nbcell) vk_array_deleteblock(nbcell, pointer, size, *nbcell - 1, 1, file, line);
}

void vk_array_setnbcell(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line) {
  setcount(nbcell, pointer, size, n, true, file, line);
}

void vk_array_setnbcellnz(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line) {
  setcount(nbcell, pointer, size, n, false, file, line);
}

// Replaces the pair with its own copy of n cells. The former block is not released, only
// forgotten, so the caller must free it or keep another pointer to it.
void vk_array_copy(int *nbcell, vk_ref<void> *pointer, int size, int n, const void *source, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return;
  *nbcell = 0;
  *pointer = nullptr;
  if (n <= 0 || size <= 0 || source == nullptr) return;
  void *block = vk_mem_copyalloc(source, n * size, file, line);
  if (block == nullptr) return;
  *nbcell = n;
  *pointer = block;
}

// Leaves the pair empty, so a second call finds nothing to release and the array can be filled
// again.
void vk_array_free(int *nbcell, vk_ref<void> *pointer, const char *file, int line) {
  if (nbcell == nullptr || pointer == nullptr) return;
  if (*nbcell != 0 && *pointer != nullptr) vk_mem_dealloc(*pointer, file, line);
  *nbcell = 0;
  *pointer = nullptr;
}

// Only the index is checked; the offset is added as given, unlike in the typed accessors.
void *vk_array_getcell(int nbcell, void *pointer, int size, int index, int offset) {
  if (pointer == nullptr || index < 0 || index >= nbcell) return nullptr;
  return cellat(pointer, size, index) + offset;
}

void *vk_array_getcellfirst(int nbcell, void *pointer, int, int offset) {
  if (nbcell <= 0 || pointer == nullptr) return nullptr;
  return static_cast<char *>(pointer) + offset;
}

void *vk_array_getcellend(int nbcell, void *pointer, int size, int offset) {
  if (nbcell <= 0 || pointer == nullptr) return nullptr;
  return cellat(pointer, size, nbcell - 1) + offset;
}

// Turns an address back into an index. An address inside a cell counts as that cell: byte 20 with
// 8-byte cells gives 2.
int vk_array_getcellindex(int nbcell, void *pointer, int size, void *cell) {
  if (pointer == nullptr || size == 0 || cell == nullptr) return -1;
  // Unsigned arithmetic makes an address just before the block wrap to a huge distance, which the
  // range test below rejects. For -8 bytes and 8-byte cells the index comes out as 536870911.
  uint32_t delta = static_cast<uint32_t>(static_cast<char *>(cell) - static_cast<char *>(pointer));
  uint32_t index = delta / static_cast<uint32_t>(size);
  if (static_cast<int32_t>(index) < 0 || nbcell <= 0 || index >= static_cast<uint32_t>(nbcell)) return -1;
  return static_cast<int>(index);
}

// Index 7 in an array of 3 grows it to 8 cells, the new ones zeroed. If growing fails, the count
// read again below is still too small and the result is null; a negative index gives null as well.
void *vk_array_dynamicgetcell(int *nbcell, vk_ref<void> *pointer, int size, int index, int offset, const char *file,
                              int line) {
  if (nbcell == nullptr || pointer == nullptr) return nullptr;
  if (index >= *nbcell) vk_array_setnbcell(nbcell, pointer, size, index + 1, file, line);
  return vk_array_getcell(*nbcell, *pointer, size, index, offset);
}

// Insertion sort, quick on nearly sorted input. It keeps equal cells in order provided the
// comparison returns 0 for them. Any non-zero result means "after", so the three-way comparison of
// the sorted search does not fit here. A caller's buffertmp must hold one cell.
void vk_array_sort(int nbcell, void *pointer, int size, vk_tarraysort compare, void *buffertmp, void *userpointer) {
  if (nbcell < 2 || pointer == nullptr || size <= 0 || compare == nullptr) return;
  // Without a scratch cell from the caller, one is borrowed for the sort.
  void *own = buffertmp ? nullptr : vk_mem_alloc(size, VK_HERE);
  char *tmp = static_cast<char *>(buffertmp ? buffertmp : own);
  for (int k = 1; k < nbcell; k++) {
    char *cell = cellat(pointer, size, k);
    if (compare(cellat(pointer, size, k - 1), cell, userpointer) == 0) continue;
    int j = k - 2;
    while (j >= 0 && compare(cellat(pointer, size, j), cell, userpointer) != 0) j--;
    // The cell belongs at j + 1. For 3, 5, 8, 4 with k = 3 the scan stops at j = 0: 4 is saved,
    // the 2 cells 5 and 8 move up one place, and 4 lands at index 1. It must be saved first
    // because the move overwrites its place.
    memcpy(tmp, cell, size);
    memmove(cellat(pointer, size, j + 2), cellat(pointer, size, j + 1), (k - j - 1) * size);
    memcpy(cellat(pointer, size, j + 1), tmp, size);
  }
  vk_mem_dealloc(own, VK_HERE);
}

// Exchange sort: each position i is compared with every later cell and swapped when out of order,
// so after the inner loop it holds its final cell. Four cells always take 6 comparisons. Equal
// cells can change order: 2a, 2b, 1 becomes 1, 2b, 2a.
void vk_array_bubblesort(int nbcell, void *pointer, int size, vk_tarraysort compare, void *buffertmp,
                         void *userpointer) {
  if (nbcell < 2 || pointer == nullptr || size <= 0 || compare == nullptr) return;
  void *own = buffertmp ? nullptr : vk_mem_alloc(size, VK_HERE);
  char *tmp = static_cast<char *>(buffertmp ? buffertmp : own);
  for (int i = 0; i < nbcell - 1; i++) {
    for (int j = i + 1; j < nbcell; j++) {
      char *a = cellat(pointer, size, i);
      char *b = cellat(pointer, size, j);
      if (compare(a, b, userpointer) == 0) continue;
      memcpy(tmp, a, size);
      memcpy(a, b, size);
      memcpy(b, tmp, size);
    }
  }
  vk_mem_dealloc(own, VK_HERE);
}

// The cells must already be in ascending order under this three-way comparison. Among 8 cells
// holding 10 to 80, key 70 is probed at index 4 (50, too low), then at index 6, where it matches.
// With duplicates, whichever match is probed first is returned.
void *vk_array_sortedsearch(int nbcell, void *pointer, int size, void *key, vk_tarraysort compare,
                            void *userpointer) {
  if (pointer == nullptr || size <= 0) return nullptr;
  return vk_array_probesearch(
      nbcell, [pointer, size](int i) -> void * { return cellat(pointer, size, i); }, key, compare, userpointer);
}

int vk_array_getcellint8(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<int8_t>(nbcell, pointer, size, index, offset);
}
// Widens without sign: a byte 0xFF reads as 255 here and as -1 through the int8 version.
int vk_array_getcelluint8(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<uint8_t>(nbcell, pointer, size, index, offset);
}
int vk_array_getcellint16(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<int16_t>(nbcell, pointer, size, index, offset);
}
int vk_array_getcelluint16(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<uint16_t>(nbcell, pointer, size, index, offset);
}
int vk_array_getcellint(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<int32_t>(nbcell, pointer, size, index, offset);
}
vk_long vk_array_getcelllong(int nbcell, void *pointer, int size, int index, int offset) {
  // The cell holds 32 bits whatever the width of vk_long; the setter narrows to the same 32 bits.
  return vk_long(peek<int32_t>(nbcell, pointer, size, index, offset));
}
float vk_array_getcellfloat(int nbcell, void *pointer, int size, int index, int offset) {
  return peek<float>(nbcell, pointer, size, index, offset);
}
float vk_array_getcellfloat64(int nbcell, void *pointer, int size, int index, int offset) {
  // The cell stores a double, so 8 bytes must fit behind the offset; the value is rounded to float
  // on the way out.
  return static_cast<float>(peek<double>(nbcell, pointer, size, index, offset));
}
void *vk_array_getcellvoid(int nbcell, void *pointer, int size, int index, int offset) {
  // The cell holds a vk_ref, the same form as the pointer of an array pair, not a raw void
  // pointer.
  return peek<vk_ref<void>>(nbcell, pointer, size, index, offset);
}
void vk_array_setcellint8(int nbcell, void *pointer, int size, int index, int offset, int value) {
  // Only the low 8 bits are kept, so 300 is stored as 44. Storing 200 and reading it with the
  // uint8 getter gives 200 again, so no unsigned setter is needed.
  poke<int8_t>(nbcell, pointer, size, index, offset, static_cast<int8_t>(value));
}
void vk_array_setcellint16(int nbcell, void *pointer, int size, int index, int offset, int value) {
  poke<int16_t>(nbcell, pointer, size, index, offset, static_cast<int16_t>(value));
}
void vk_array_setcellint(int nbcell, void *pointer, int size, int index, int offset, int value) {
  poke<int32_t>(nbcell, pointer, size, index, offset, value);
}
void vk_array_setcelllong(int nbcell, void *pointer, int size, int index, int offset, vk_long value) {
  poke<int32_t>(nbcell, pointer, size, index, offset, static_cast<int32_t>(value));
}
void vk_array_setcellfloat(int nbcell, void *pointer, int size, int index, int offset, float value) {
  poke<float>(nbcell, pointer, size, index, offset, value);
}
void vk_array_setcellfloat64(int nbcell, void *pointer, int size, int index, int offset, float value) {
  poke<double>(nbcell, pointer, size, index, offset, static_cast<double>(value));
}
void vk_array_setcellvoid(int nbcell, void *pointer, int size, int index, int offset, void *value) {
  poke<vk_ref<void>>(nbcell, pointer, size, index, offset, value);
}
