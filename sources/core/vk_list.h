// Intrusive doubly linked lists: the caller owns every node, the operations never allocate.
// A list is held as a handle, a pointer to its head node (null when empty); the head is the
// node most recently added with vk_list_add.
#pragma once

#include "core/vk_types.h"

struct vk_tlist {
  vk_ref<void> pointer;   // the data the node stands for
  vk_ref<vk_tlist> last;  // neighbour on the head's side, null for the head
  vk_ref<vk_tlist> next;  // neighbour away from the head, null for the tail
};
static_assert(sizeof(vk_tlist) == 12, "list node is three words");

// A list handle is a 32-bit word holding the head node.
typedef vk_ref<vk_tlist> vk_tlisthandle;

vk_tlisthandle *vk_list_init(vk_tlisthandle *origin);
vk_tlist *vk_list_setpointer(vk_tlist *node, void *pointer);
void *vk_list_getpointer(vk_tlist *node);
vk_tlist *vk_list_getlast(vk_tlist *node);
vk_tlist *vk_list_getnext(vk_tlist *node);

// The linking operations are inline: the containers link and unlink on every cell they hand out.
inline vk_tlist *vk_list_add(vk_tlisthandle *origin, vk_tlist *node) {
  if (origin == nullptr || node == nullptr) return node;
  vk_tlist *head = *origin;
  node->last = nullptr;
  node->next = head;
  if (head) head->last = node;
  *origin = node;
  return node;
}

inline vk_tlist *vk_list_addlast(vk_tlisthandle *origin, vk_tlist *node, vk_tlist *newnode) {
  if (origin == nullptr || node == nullptr || newnode == nullptr) return newnode;
  vk_tlist *before = node->last;
  newnode->last = before;
  newnode->next = node;
  node->last = newnode;
  if (before)
    before->next = newnode;
  else
    *origin = newnode;  // node was the head: the new node takes its place
  return newnode;
}

inline vk_tlist *vk_list_addnext(vk_tlist *node, vk_tlist *newnode) {
  if (node == nullptr || newnode == nullptr) return newnode;
  vk_tlist *after = node->next;
  newnode->last = node;
  newnode->next = after;
  if (after) after->last = newnode;
  node->next = newnode;
  return newnode;
}

inline vk_tlist *vk_list_delete(vk_tlisthandle *origin, vk_tlist *node) {
  if (origin == nullptr || node == nullptr) return node;
  vk_tlist *before = node->last;
  vk_tlist *after = node->next;
  if (*origin == node) {
    *origin = after;
    if (after) after->last = nullptr;
    return after;
  }
  if (before) before->next = after;
  if (after) after->last = before;
  return after;
}
