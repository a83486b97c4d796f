// Small helpers for the script wrappers of the modules: typed argument reads and the null-object
// report. A wrapper is a function without parameters that reads its arguments by position.
#pragma once

#include "core/vk_str.h"
#include "script/vk_pim.h"

// Reports a null object argument from the wrapper's own source line and leaves with result.
#define VK_PIMSCRIPT_NULL(pointer, result) \
  do {                                     \
    if ((pointer) == nullptr) {            \
      vk_pim_executionerror(VK_HERE);      \
      return result;                       \
    }                                      \
  } while (0)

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

// The running script's class name followed by ".pim" and its line: the origin that wrappers which
// allocate give to the heaps.
struct Here {
  vk_tstring file;
  int line = 0;
  Here() {
    file[0] = 0;
    vk_pim_getcurrentlocation(file, nullptr, nullptr, &line);
    vk_str_append(file, ".pim");
  }
};

// Out-arguments: the value goes into the variable (or memory operand) given as argument n.
inline void out(int n, int v) { vk_pim_setargumentint(n, v); }
inline void out(int n, float v) { vk_pim_setargumentfloat(n, v); }
inline void out(int n, long v) { vk_pim_setargumentlong(n, v); }
inline void out(int n, void *v) { vk_pim_setargumentvoid(n, v); }

// Wrappers of operations without arguments, on a name given by value, or on a text written back
// through a reference (a null one is reported).
template <void (*op)()>
int call0() {
  op();
  return 0;
}
template <void (*op)(const char *)>
int named() {
  S name(0);
  op(name);
  return 0;
}
template <int (*op)(const char *)>
int namedint() {
  S name(0);
  return op(name);
}
template <void (*op)(char *)>
int namedout() {
  char *d = C(0);
  VK_PIMSCRIPT_NULL(d, -1);
  op(d);
  return 0;
}

}  // namespace vk_pimscript

