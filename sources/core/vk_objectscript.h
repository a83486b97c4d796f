// Script wrappers shared by the objects of the core containers: the owner's values of the common
// object header, and values that scripts hand over as plain words.
#pragma once

#include "script/vk_pimscript.h"

namespace vk_objectscript {

using namespace vk_pimscript;

// A release callback given by a script: a function word.
inline vk_tdeleteparentclass callback(int n) {
  return vk_fncast<vk_tdeleteparentclass>(vk_wordtofn(vk_ptrtoword(P(n))));
}

// (object, parentclass, deleteparentclass) -> nothing; a null object is reported when checked.
template <typename T, void (*op)(T *, void *, vk_tdeleteparentclass), bool checked = true>
int setparentclass() {
  T *object = static_cast<T *>(P(0));
  if (checked) VK_PIMSCRIPT_NULL(object, 0);
  op(object, P(1), callback(2));
  return 0;
}

// (object, value) -> nothing, the value an address that may be null.
template <typename T, void (*op)(T *, void *)>
int setaddress() {
  T *object = static_cast<T *>(P(0));
  VK_PIMSCRIPT_NULL(object, 0);
  op(object, P(1));
  return 0;
}

}  // namespace vk_objectscript
