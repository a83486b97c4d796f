// Small helpers for the script wrappers of the modules: typed argument reads and the null-object
// report. A wrapper is a function without parameters that reads its arguments by position.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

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
inline vk_long L(int n) {
  vk_long v;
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

// A text argument taken by value for an operation that only reads it: the script's own text where
// reading it in place gives what the copy of S would, the copy otherwise. apart: the text the
// operation writes, when it writes one (a text that meets it is copied first).
struct T {
  vk_tstring buffer;
  int size = 0;  // its length
  const char *text;
  explicit T(int n, const void *apart = nullptr) : text(vk_pim_getargumenttext(n, buffer, apart, &size)) {}
  operator const char *() const { return text; }
};

// A name argument as the script wrote it (its symbol text, without a "string::" prefix).
struct Symbol {
  vk_tstring text;
  explicit Symbol(int n) { vk_pim_getargumentstringonly(n, text); }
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

// Allocations made for a script, tagged with its place: (size), and (block or source, size).
template <void *(*op)(int, const char *, int)>
void *allocated() {
  Here h;
  return op(I(0), h.file, h.line);
}
template <typename B, void *(*op)(B, int, const char *, int)>
void *reallocated() {
  Here h;
  return op(static_cast<B>(P(0)), I(1), h.file, h.line);
}

// Bytes that a script's memory at p can hold, as far as they can be known: up to the end of the
// class table it lies in, of the heap block that holds it (a small-block cell ends earlier), and
// -1 when the memory is neither a table nor a heap block (the script's own, bounded by the script);
// 0 in the lowest 64 KiB, where nothing lives.
int room(const void *p);
// Whether size bytes fit at p where the room is known (sizes above it are refused).
bool holds(const void *p, int64_t size);
// Whether size bytes fit at p in live script storage: a table of the running class or a heap block
// in use. Memory that is neither (a number handed where a variable belongs, the engine's own) is
// refused; the memory of a plugin's native code calling the operation is held as holds() says.
bool instorage(const void *p, int64_t size);

// Out-arguments: the value goes into the variable (or memory operand) given as argument n.
inline void out(int n, int v) { vk_pim_setargumentint(n, v); }
inline void out(int n, float v) { vk_pim_setargumentfloat(n, v); }
inline void out(int n, vk_long v) { vk_pim_setargumentlong(n, v); }
inline void out(int n, void *v) { vk_pim_setargumentvoid(n, v); }

// Operations whose work is not done by this run-time (it lacks the part that would do it) give a
// fixed answer, the one that tells a script it did not happen.
template <int result>
int answer() {
  return result;
}
inline void *none() { return nullptr; }

// Loaders of a named block: (name, out block, out size) -> result, the block and its size written
// back into arguments 1 and 2.
template <int (*op)(const char *, void **, int *)>
int loadblock() {
  void *buffer = nullptr;
  int size = 0;
  int result = op(S(0), &buffer, &size);
  out(1, buffer);
  out(2, size);
  return result;
}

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

// Wrappers made from an operation's own signature: ints and floats by value, int and float
// pointers as script variables read before the call and written back after it, any other pointer
// as an object that must not be null (a null one is reported and the result is 0 or null).
template <typename T, typename = void>
struct Arg;
// Values taken as they are.
template <typename V, V (*read)(int)>
struct Value {
  V v;
  explicit Value(int n) : v(read(n)) {}
  V get() { return v; }
  bool ok() const { return true; }
};
template <>
struct Arg<int> : Value<int, I> {
  using Value::Value;
};
template <>
struct Arg<float> : Value<float, F> {
  using Value::Value;
};
template <>
struct Arg<vk_long> : Value<vk_long, L> {
  using Value::Value;
};
template <>
struct Arg<double> : Arg<float> {
  using Arg<float>::Arg;
};
// Variables read before the call and written back after it, each with its own type's reader.
template <typename V, V (*read)(int)>
struct Ref {
  int n;
  V v;
  explicit Ref(int index) : n(index), v(read(index)) {}
  Ref(const Ref &) = delete;
  ~Ref() { out(n, v); }
  V *get() { return &v; }
  bool ok() const { return true; }
};
template <>
struct Arg<int *> : Ref<int, I> {
  using Ref::Ref;
};
template <>
struct Arg<float *> : Ref<float, F> {
  using Ref::Ref;
};
template <>
struct Arg<vk_long *> : Ref<vk_long, L> {
  using Ref::Ref;
};
// Texts taken by value (a copy of at most 511 characters; an empty text for a missing argument).
template <>
struct Arg<const char *> {
  S text;
  explicit Arg(int n) : text(n) {}
  const char *get() { return text; }
  bool ok() const { return true; }
};
template <typename T>
struct Arg<T *, std::enable_if_t<!std::is_arithmetic<T>::value>> {
  T *p;
  explicit Arg(int n) : p(static_cast<T *>(P(n))) {}
  T *get() { return p; }
  bool ok() const { return p != nullptr; }
};

// The binding of run under name, of the kind its result is (float, long, pointer or int).
template <typename R, R (*run)()>
vk_tpimbinding bindresult(const char *name) {
  if constexpr (std::is_floating_point<R>::value) return vk_pim_bindfloat(name, run);
  else if constexpr (std::is_same<R, vk_long>::value) return vk_pim_bindlong(name, run);
  else if constexpr (std::is_pointer<R>::value) return vk_pim_bindvoid(name, [] { return const_cast<void *>(static_cast<const void *>(run())); });
  else return vk_pim_bindint(name, run);
}

template <auto F>
struct Auto;
template <typename R, typename... A, R (*F)(A...)>
struct Auto<F> {
  using result = std::conditional_t<std::is_void<R>::value, int, R>;
  // Where the operation was bound: the place its execution errors name.
  static inline const char *file = nullptr;
  static inline int line = 0;
  template <size_t... k>
  static result call(std::index_sequence<k...>) {
    std::tuple<Arg<std::remove_cv_t<A>>...> args{static_cast<int>(k)...};
    if (!(std::get<k>(args).ok() && ... && true)) {
      vk_pim_executionerror(file, line);
      return result();
    }
    if constexpr (std::is_void<R>::value) {
      F(std::get<k>(args).get()...);
      return 0;
    } else {
      return F(std::get<k>(args).get()...);
    }
  }
  static result run() { return call(std::index_sequence_for<A...>{}); }
  static vk_tpimbinding bind(const char *name, const char *where, int at) {
    file = where;
    line = at;
    return bindresult<result, run>(name);
  }
};

}  // namespace vk_pimscript

// A table entry for an operation wrapped from its signature.
#define VK_PIMAUTO(operation) vk_pimscript::Auto<operation>::bind(#operation, VK_HERE)

