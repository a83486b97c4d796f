// The common object protocol over the header every container object starts with (parentclass,
// deleteparentclass, ref): one holder at ref 0, released when a free takes ref below 0.
#pragma once

#include "core/vk_types.h"

template <typename T>
void vk_object_addref(T *object) {
  if (object) object->ref++;
}
template <typename T>
int vk_object_getref(T *object) {
  return object ? object->ref : 0;
}
template <typename T>
void *vk_object_getparentclass(T *object) {
  return object ? object->parentclass.get() : nullptr;
}
template <typename T>
void vk_object_setparentclass(T *object, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (object == nullptr) return;
  object->parentclass = parentclass;
  object->deleteparentclass = deleteparentclass;
}
// Drops one reference; true when it was the last, after the owner's callback has run.
template <typename T>
bool vk_object_release(T *object) {
  if (object == nullptr || --object->ref >= 0) return false;
  if (object->parentclass && object->deleteparentclass) object->deleteparentclass(object->parentclass);
  return true;
}
