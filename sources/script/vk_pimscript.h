// Small helpers for the script wrappers of the modules: typed argument reads and the null-object
// report. A wrapper is a function without parameters that reads its arguments by position.
#pragma once

#include "script/vk_pim.h"

namespace vk_pimscript {

inline int I(int n) {
  int v;
  vk_pim_getargumentint(n, &v);
  return v;
}
inline float F(int n) {
  float v;
  vk_pim_getargumentfloat(n, &v);
  return v;
}
inline long L(int n) {
  long v;
  vk_pim_getargumentlong(n, &v);
  return v;
}
inline void *P(int n) {
  void *v;
  vk_pim_getargumentvoid(n, &v);
  return v;
}
inline char *C(int n) { return static_cast<char *>(P(n)); }
inline uint16_t *U(int n) { return static_cast<uint16_t *>(P(n)); }

// A text argument taken by value: a copy that lives until the end of the wrapper's expression.
struct S {
  vk_tstring text;
  explicit S(int n) { vk_pim_getargumentstring(n, text); }
  operator char *() { return text; }
};

// Writes a value through the pointer argument n (an out-variable); nothing for a null pointer.
template <typename V>
inline void out(int n, V value) {
  if (V *p = static_cast<V *>(P(n))) *p = value;
}

}  // namespace vk_pimscript

// Reports a null object argument from the wrapper's own source line and leaves with result.
#define VK_PIMSCRIPT_NULL(pointer, result) \
  do {                                     \
    if ((pointer) == nullptr) {            \
      vk_pim_executionerror(VK_HERE);      \
      return result;                       \
    }                                      \
  } while (0)
