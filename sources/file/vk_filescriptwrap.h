// Script wrappers shared by the file modules, made from an operation's own signature. Arguments are
// read as the parameter asks: ints, floats and longs by value, names (const char *) as a text taken
// by value (literals are accepted), any other pointer (a buffer, a text written in place, an object,
// a callback) as given, unchecked. A pointer result is handed over as void *, no result as 0.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "script/vk_pimscript.h"

namespace vk_filescriptwrap {

template <typename T>
struct Param {
  T v;
  explicit Param(int n) {
    if constexpr (std::is_same<T, int>::value)
      v = vk_pimscript::I(n);
    else if constexpr (std::is_same<T, float>::value)
      v = vk_pimscript::F(n);
    else if constexpr (std::is_same<T, vk_long>::value)
      v = vk_pimscript::L(n);
    else if constexpr (std::is_function<std::remove_pointer_t<T>>::value)
      v = reinterpret_cast<T>(vk_pimscript::P(n));
    else
      v = static_cast<T>(vk_pimscript::P(n));
  }
  T get() const { return v; }
};
template <>
struct Param<const char *> {
  vk_pimscript::S text;
  explicit Param(int n) : text(n) {}
  const char *get() { return text; }
};

template <auto op>
struct Wrapped;
template <typename R, typename... A, R (*op)(A...)>
struct Wrapped<op> {
  using result =
      std::conditional_t<std::is_void<R>::value, int, std::conditional_t<std::is_pointer<R>::value, void *, R>>;

  // op(head..., the arguments from slot skip on).
  template <size_t skip, size_t... k, typename... H>
  static result call(std::index_sequence<k...>, H... head) {
    std::tuple<Param<std::tuple_element_t<skip + k, std::tuple<A...>>>...> rest{static_cast<int>(skip + k)...};
    (void)rest;
    if constexpr (std::is_void<R>::value) {
      op(head..., std::get<k>(rest).get()...);
      return 0;
    } else if constexpr (std::is_pointer<R>::value) {
      return const_cast<void *>(static_cast<const void *>(op(head..., std::get<k>(rest).get()...)));
    } else {
      return op(head..., std::get<k>(rest).get()...);
    }
  }

  static result plain() { return call<0>(std::make_index_sequence<sizeof...(A)>{}); }

  // The object of slot 0 comes from object(), which reports a null one: op is then not called, the
  // other arguments are not read, and the result is fail (null for a pointer result).
  template <auto object, int fail>
  static result onobject() {
    auto *o = object();
    if (o == nullptr) {
      if constexpr (std::is_pointer<result>::value)
        return nullptr;
      else
        return static_cast<result>(fail);
    }
    return call<1>(std::make_index_sequence<sizeof...(A) - 1>{}, o);
  }
};

// op with every argument read by its type.
template <auto op>
constexpr auto plain = &Wrapped<op>::plain;

// op on the object given by object() (null ones reported by it), the other arguments read by type.
template <auto object, auto op, int fail = 0>
constexpr auto onobject = &Wrapped<op>::template onobject<object, fail>;

// (handle, out value) -> count: the value read is written back to the variable of argument 1.
template <typename V, int (*op)(int, V *)>
int readinto() {
  V v{};
  int n = op(vk_pimscript::I(0), &v);
  vk_pimscript::out(1, v);
  return n;
}

}  // namespace vk_filescriptwrap
