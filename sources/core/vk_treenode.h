// Tree nodes: a tree is one root node owning a pool of inner nodes; every node carries a type and
// an address for the script, knows its root and parent and lists its children.
#pragma once

#include "core/vk_types.h"
#include "core/vk_xarray.h"

struct vk_ttreenode {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;  // 0 = one holder
  int type;
  vk_ref<void> pointer;
  vk_ref<vk_ttreenode> root;    // null for a root
  vk_ref<vk_ttreenode> parent;  // null for a root
  vk_ref<vk_txarray> nodes;     // a root's pool of inner nodes (cells of this record), else null
  vk_ref<vk_txarray> children;  // one node reference a cell; null while there are none
};
static_assert(sizeof(vk_ttreenode) == 36, "tree node record is nine words");

vk_ttreenode *vk_treenode_new(const char *file, int line);
// A new inner node of the root's tree (its parent the root); null for an inner node.
vk_ttreenode *vk_treenode_insertnode(vk_ttreenode *root, const char *file, int line);
int vk_treenode_getnbnode(vk_ttreenode *root);
vk_ttreenode *vk_treenode_getindexednode(vk_ttreenode *root, int index);
int vk_treenode_getnodeindex(vk_ttreenode *node);
int vk_treenode_gettype(vk_ttreenode *node);
void vk_treenode_settype(vk_ttreenode *node, int type);
void *vk_treenode_getpointer(vk_ttreenode *node);
void vk_treenode_setpointer(vk_ttreenode *node, void *pointer);
vk_ttreenode *vk_treenode_getroot(vk_ttreenode *node);
vk_ttreenode *vk_treenode_getparent(vk_ttreenode *node);
// 1 when node is an ancestor of child, else 0.
int vk_treenode_isparent(vk_ttreenode *node, vk_ttreenode *child);
int vk_treenode_getnbchild(vk_ttreenode *node);
vk_ttreenode *vk_treenode_getchild(vk_ttreenode *node, int index);
// Makes child a child of parent. Refused (nothing changes): nodes of two trees, a root as the
// child, and a parent that is the child itself or one of its descendants.
void vk_treenode_link(vk_ttreenode *parent, vk_ttreenode *child, const char *file, int line);
// Detaches an inner node from its parent and makes it a listed child of its root.
void vk_treenode_unlink(vk_ttreenode *node, const char *file, int line);
void vk_treenode_deletenode(vk_ttreenode *node, int index);
// Drops one reference; below 0 an inner node gives its children to its parent and leaves the
// pool, and a root removes every node of its pool and goes.
void vk_treenode_free(vk_ttreenode *node);
void vk_treenode_addref(vk_ttreenode *node);
int vk_treenode_getref(vk_ttreenode *node);
void *vk_treenode_getparentclass(vk_ttreenode *node);
void vk_treenode_setparentclass(vk_ttreenode *node, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Script binding.
int vk_treenode_importcb();
int vk_treenode_ginstall();
