// Plain dynamic arrays: a bare pair (cell count, pointer) inside the caller's own structures,
// with the cell size passed on every call. The block always holds exactly count x size bytes.
#pragma once

#include "core/vk_types.h"

struct vk_tarray {
  int nbcell;
  vk_ref<void> pointer;
};
static_assert(sizeof(vk_tarray) == 8, "array pair is two words");

// Comparison of the sorts (non-zero: first belongs after second) and of the sorted search
// (negative: the cell lies before the key, 0: match, positive: after it).
typedef int (*vk_tarraysort)(void *cell, void *other, void *userpointer);

void *vk_array_create(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line);
void vk_array_aquire(int nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void *vk_array_insertblock(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line);
void *vk_array_insertblocknz(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line);
void *vk_array_insertcell(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line);
void *vk_array_insertcellnz(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line);
void *vk_array_insertcellfirst(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void *vk_array_insertcellfirstnz(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void *vk_array_insertcellend(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void *vk_array_insertcellendnz(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void *vk_array_insertarray(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const void *source,
                           const char *file, int line);
void vk_array_deleteblock(int *nbcell, vk_ref<void> *pointer, int size, int pos, int n, const char *file, int line);
void vk_array_deletecell(int *nbcell, vk_ref<void> *pointer, int size, int pos, const char *file, int line);
void vk_array_deletecellfirst(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void vk_array_deletecellend(int *nbcell, vk_ref<void> *pointer, int size, const char *file, int line);
void vk_array_setnbcell(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line);
void vk_array_setnbcellnz(int *nbcell, vk_ref<void> *pointer, int size, int n, const char *file, int line);
void vk_array_copy(int *nbcell, vk_ref<void> *pointer, int size, int n, const void *source, const char *file, int line);
void vk_array_free(int *nbcell, vk_ref<void> *pointer, const char *file, int line);

void *vk_array_getcell(int nbcell, void *pointer, int size, int index, int offset);
void *vk_array_getcellfirst(int nbcell, void *pointer, int size, int offset);
void *vk_array_getcellend(int nbcell, void *pointer, int size, int offset);
int vk_array_getcellindex(int nbcell, void *pointer, int size, void *cell);
void *vk_array_dynamicgetcell(int *nbcell, vk_ref<void> *pointer, int size, int index, int offset, const char *file,
                              int line);

void vk_array_sort(int nbcell, void *pointer, int size, vk_tarraysort compare, void *buffertmp, void *userpointer);
void vk_array_bubblesort(int nbcell, void *pointer, int size, vk_tarraysort compare, void *buffertmp,
                         void *userpointer);
void *vk_array_sortedsearch(int nbcell, void *pointer, int size, void *key, vk_tarraysort compare,
                            void *userpointer);

// Typed access at pointer + index x size + offset. A read outside the array, or whose value
// would not lie wholly inside the cell, gives 0; such a write does nothing.
int vk_array_getcellint8(int nbcell, void *pointer, int size, int index, int offset);
int vk_array_getcelluint8(int nbcell, void *pointer, int size, int index, int offset);
int vk_array_getcellint16(int nbcell, void *pointer, int size, int index, int offset);
int vk_array_getcelluint16(int nbcell, void *pointer, int size, int index, int offset);
int vk_array_getcellint(int nbcell, void *pointer, int size, int index, int offset);
vk_long vk_array_getcelllong(int nbcell, void *pointer, int size, int index, int offset);
float vk_array_getcellfloat(int nbcell, void *pointer, int size, int index, int offset);
float vk_array_getcellfloat64(int nbcell, void *pointer, int size, int index, int offset);
void *vk_array_getcellvoid(int nbcell, void *pointer, int size, int index, int offset);
void vk_array_setcellint8(int nbcell, void *pointer, int size, int index, int offset, int value);
void vk_array_setcellint16(int nbcell, void *pointer, int size, int index, int offset, int value);
void vk_array_setcellint(int nbcell, void *pointer, int size, int index, int offset, int value);
void vk_array_setcelllong(int nbcell, void *pointer, int size, int index, int offset, vk_long value);
void vk_array_setcellfloat(int nbcell, void *pointer, int size, int index, int offset, float value);
void vk_array_setcellfloat64(int nbcell, void *pointer, int size, int index, int offset, float value);
void vk_array_setcellvoid(int nbcell, void *pointer, int size, int index, int offset, void *value);


// The probe sequence of the sorted search, over any cell addressing: cellat(index) gives the
// address of cell index (0 <= index < nbcell). Shared with the xarray module.
template <typename CellAt>
void *vk_array_probesearch(int nbcell, CellAt cellat, void *key, vk_tarraysort compare, void *userpointer) {
  if (nbcell <= 0 || compare == nullptr) return nullptr;
  if (nbcell <= 2) {
    for (int i = 0; i < nbcell; i++) {
      void *cell = cellat(i);
      if (compare(cell, key, userpointer) == 0) return cell;
    }
    return nullptr;
  }
  int p = nbcell >> 1, s = nbcell >> 1, c = nbcell & 1, d = 0;
  for (;;) {
    void *cell = cellat(p);
    int r = compare(cell, key, userpointer);
    if (r == 0) return cell;
    int t = c + s;
    s = t >> 1;
    c = t & 1;
    if (s > 0) {
      p += r > 0 ? -s : s;
    } else {
      // Single steps: turning back means the key is not there.
      int step = r > 0 ? -1 : 1;
      if (d == -step) return nullptr;
      p += step;
      d = step;
    }
    if (p < 0 || p >= nbcell) return nullptr;
  }
}
