// Helpers the world floor's modules share: typed (count, pointer) arrays over the engine's array
// operations, and out-arguments of three floats.
#pragma once

#include "core/vk_array.h"
#include "core/vk_types.h"

namespace vk_worldarray {

// A new array of n zeroed cells (none for n 0).
template <class T>
T *create(int32_t *count, vk_ref<T> *array, int n) {
  vk_ref<void> p = nullptr;
  int c = 0;
  vk_array_create(&c, &p, sizeof(T), n, VK_HERE);
  *count = c;
  *array = static_cast<T *>(p.get());
  return array->get();
}
template <class T>
void free(int32_t *count, vk_ref<T> *array) {
  vk_ref<void> p = array->get();
  int c = *count;
  vk_array_free(&c, &p, VK_HERE);
  *count = 0;
  *array = nullptr;
}
// The array's own copy of its cells.
template <class T>
void copy(int32_t *count, vk_ref<T> *array) {
  vk_ref<void> p = nullptr;
  int c = 0;
  vk_array_copy(&c, &p, sizeof(T), *count, array->get(), VK_HERE);
  *count = c;
  *array = static_cast<T *>(p.get());
}
// A zeroed cell at pos (0 to count); null outside.
template <class T>
T *insert(int32_t *count, vk_ref<T> *array, int pos) {
  vk_ref<void> p = array->get();
  int c = *count;
  void *cell = vk_array_insertcell(&c, &p, sizeof(T), pos, VK_HERE);
  *count = c;
  *array = static_cast<T *>(p.get());
  return static_cast<T *>(cell);
}
// Removes the cell at pos; nothing outside.
template <class T>
void remove(int32_t *count, vk_ref<T> *array, int pos) {
  vk_ref<void> p = array->get();
  int c = *count;
  vk_array_deletecell(&c, &p, sizeof(T), pos, VK_HERE);
  *count = c;
  *array = static_cast<T *>(p.get());
}

// Writes v[0], v[1], v[2] (zeros for a null v) into the non-null out-arguments.
inline void out3(const float *v, float *x, float *y, float *z) {
  if (x) *x = v ? v[0] : 0.0f;
  if (y) *y = v ? v[1] : 0.0f;
  if (z) *z = v ? v[2] : 0.0f;
}

}  // namespace vk_worldarray
