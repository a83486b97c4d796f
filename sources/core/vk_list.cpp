// Intrusive doubly linked lists.
#include "core/vk_list.h"

// Empties list handles and reads or sets node fields; a null handle or node is accepted, and init
// and setpointer return their first argument for chaining.
vk_tlisthandle *vk_list_init(vk_tlisthandle *origin) {
  if (origin) *origin = nullptr;
  return origin;
}

vk_tlist *vk_list_setpointer(vk_tlist *node, void *pointer) {
  if (node) node->pointer = pointer;
  return node;
}

void *vk_list_getpointer(vk_tlist *node) { return node ? node->pointer : nullptr; }

vk_tlist *vk_list_getlast(vk_tlist *node) { return node ? node->last : nullptr; }
vk_tlist *vk_list_getnext(vk_tlist *node) { return node ? node->next : nullptr; }
