// Script wrappers of operations on objects that a module tells apart from freed ones: the first
// argument is checked by the module's live() before the operation runs.
#pragma once

#include <tuple>
#include <type_traits>

#include "script/vk_pimscript.h"

namespace vk_pimscript {

// Whether the script's argument (the first unless named) may be handed to an operation on objects
// that live(object) tells apart: null goes on to the operation (which answers a null object its own
// way); an object that is not live (freed, or any other address) is an execution error at the
// operation's place.
template <int (*live)(const void *)>
bool usable(const char *file, int line, int argument = 0) {
  const void *object = vk_pimscript::P(argument);
  if (object == nullptr || live(object)) return true;
  vk_pim_executionerror(file, line);
  return false;
}

// An operation bound from its signature (as VK_PIMAUTO binds it) whose first argument is a T
// checked by live(): one that is not live gives the operation's empty result.
template <typename T, int (*live)(const void *), auto F>
struct Checked;
template <typename T, int (*live)(const void *), typename R, typename... A, R (*F)(A...)>
struct Checked<T, live, F> {
  static_assert(sizeof...(A) > 0 && std::is_same<std::tuple_element_t<0, std::tuple<A..., void>>, T *>::value,
                "the first argument is the object checked");
  using result = typename vk_pimscript::Auto<F>::result;
  static inline const char *file = nullptr;
  static inline int line = 0;
  static result run() { return usable<live>(file, line) ? vk_pimscript::Auto<F>::run() : result(); }
  static vk_tpimbinding bind(const char *name, const char *where, int at) {
    // The wrapped operation's own argument errors name the same place.
    vk_pimscript::Auto<F>::file = file = where;
    vk_pimscript::Auto<F>::line = line = at;
    return vk_pimscript::bindresult<result, run>(name);
  }
};

// A hand-written wrapper whose first argument is checked by live() before it runs: one that is
// not live gives result.
template <int (*live)(const void *), int (*op)(), int result = 0>
int guarded() {
  return usable<live>(VK_HERE) ? op() : result;
}
template <int (*live)(const void *), void *(*op)()>
void *guardedvoid() {
  return usable<live>(VK_HERE) ? op() : nullptr;
}

}  // namespace vk_pimscript
