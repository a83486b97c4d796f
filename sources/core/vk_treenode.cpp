// Tree nodes.
#include "core/vk_treenode.h"

#include "core/vk_mem.h"
#include "core/vk_object.h"

namespace {

// A root has a null root reference and stands for itself here. This lets link compare the trees of
// two nodes when one of them is the root.
vk_ttreenode *treeof(vk_ttreenode *node) { return node->root ? node->root.get() : node; }

// Appends child to the node's children list (made when missing).
void listchild(vk_ttreenode *node, vk_ttreenode *child, const char *file, int line) {
  // The cell size 4 is that of one 32-bit node reference. The list holds references, while the
  // nodes themselves stay in the root's pool.
  if (node->children == nullptr) node->children = vk_xarray_newarray(4, file, line);
  vk_ref<vk_ttreenode> *cell = static_cast<vk_ref<vk_ttreenode> *>(vk_xarray_insertcellend(node->children, file, line));
  *cell = child;
}

// Takes the node off its parent's children list when it is listed there (top-level nodes made by
// insertnode are not); a list left empty is freed.
void detach(vk_ttreenode *node) {
  vk_ttreenode *parent = node->parent;
  if (parent == nullptr || parent->children == nullptr) return;
  vk_txarray *list = parent->children;
  // The count is read once and goes stale with the deletion, which is why the loop breaks right
  // after it. One entry is enough, because link detaches a node before listing it again.
  for (int k = 0, n = vk_xarray_getnbcell(list); k < n; k++) {
    if (*static_cast<vk_ref<vk_ttreenode> *>(vk_xarray_getcell(list, k, 0)) == node) {
      vk_xarray_deletecell(list, k, VK_HERE);
      break;
    }
  }
  // A null list is how a node without children is told. The loop in removeinner ends because this
  // reference is cleared when the last child leaves.
  if (vk_xarray_getnbcell(list) == 0) {
    vk_xarray_free(list, VK_HERE);
    parent->children = nullptr;
  }
}

// Removes an inner node: its children go to its parent, it leaves its parent and the pool.
void removeinner(vk_ttreenode *node) {
  // Both are copied first, because the node's own record goes away with its pool cell further
  // down.
  vk_ttreenode *root = node->root;
  vk_ttreenode *parent = node->parent;
  // Linking a child to the parent takes it off this list, so cell 0 is a new child on the next
  // pass. With children A and B, A moves first, then B, which empties and clears the list and
  // keeps their order.
  while (node->children) {
    vk_ttreenode *child = *static_cast<vk_ref<vk_ttreenode> *>(vk_xarray_getcell(node->children, 0, 0));
    vk_treenode_link(parent, child, VK_HERE);
  }
  detach(node);
  vk_xarray_deletecurrentcell(root->nodes, node, VK_HERE);
  // The emptied pool is freed and its reference cleared. The loop in vk_treenode_free ends on
  // that, and insertnode makes a new pool when it finds none.
  if (vk_xarray_getnbcell(root->nodes) == 0) {
    vk_xarray_free(root->nodes, VK_HERE);
    root->nodes = nullptr;
  }
}

}  // namespace

vk_ttreenode *vk_treenode_new(const char *file, int line) {
  return static_cast<vk_ttreenode *>(vk_mem_clearalloc(sizeof(vk_ttreenode), file, line));
}

vk_ttreenode *vk_treenode_insertnode(vk_ttreenode *root, const char *file, int line) {
  // Inner nodes have a root and are refused, so nodes go into one pool per tree.
  if (root == nullptr || root->root) return nullptr;
  if (root->nodes == nullptr) root->nodes = vk_xarray_newdynamicfreelist(sizeof(vk_ttreenode), file, line);
  vk_ttreenode *node = static_cast<vk_ttreenode *>(vk_xarray_insertcellend(root->nodes, file, line));
  node->root = root;
  // The new node is not entered in the root's children list: getnbchild does not count it until it
  // is linked to a parent.
  node->parent = root;
  return node;
}

int vk_treenode_getnbnode(vk_ttreenode *root) { return root ? vk_xarray_getnbcell(root->nodes) : 0; }

vk_ttreenode *vk_treenode_getindexednode(vk_ttreenode *root, int index) {
  return root ? static_cast<vk_ttreenode *>(vk_xarray_getcell(root->nodes, index, 0)) : nullptr;
}

// The index is the position in the root's pool, not among the siblings. A root lies in no pool and
// gives -1.
int vk_treenode_getnodeindex(vk_ttreenode *node) {
  if (node == nullptr || node->root == nullptr) return -1;
  return vk_xarray_getcellindex(node->root->nodes, node);
}

int vk_treenode_gettype(vk_ttreenode *node) { return node ? node->type : 0; }
void vk_treenode_settype(vk_ttreenode *node, int type) {
  if (node) node->type = type;
}
void *vk_treenode_getpointer(vk_ttreenode *node) { return node ? node->pointer.get() : nullptr; }
void vk_treenode_setpointer(vk_ttreenode *node, void *pointer) {
  if (node) node->pointer = pointer;
}
vk_ttreenode *vk_treenode_getroot(vk_ttreenode *node) { return node ? node->root.get() : nullptr; }
vk_ttreenode *vk_treenode_getparent(vk_ttreenode *node) { return node ? node->parent.get() : nullptr; }

int vk_treenode_isparent(vk_ttreenode *node, vk_ttreenode *child) {
  if (node == nullptr || child == nullptr) return 0;
  // Starts at the parent, so a node is not its own ancestor, and ends at the root, whose parent is
  // null.
  for (vk_ttreenode *p = child->parent; p; p = p->parent)
    if (p == node) return 1;
  return 0;
}

int vk_treenode_getnbchild(vk_ttreenode *node) { return node ? vk_xarray_getnbcell(node->children) : 0; }

vk_ttreenode *vk_treenode_getchild(vk_ttreenode *node, int index) {
  if (node == nullptr) return nullptr;
  vk_ref<vk_ttreenode> *cell = static_cast<vk_ref<vk_ttreenode> *>(vk_xarray_getcell(node->children, index, 0));
  return cell ? cell->get() : nullptr;
}

void vk_treenode_link(vk_ttreenode *parent, vk_ttreenode *child, const char *file, int line) {
  if (parent == nullptr || child == nullptr || child->root == nullptr) return;
  if (treeof(parent) != treeof(child)) return;
  // A node under itself or under one of its descendants would close a cycle.
  if (parent == child || vk_treenode_isparent(child, parent)) return;
  // Detaching first keeps the node out of two lists at once. Linking to the present parent
  // therefore moves it to the end: A, B becomes B, A after linking A again.
  detach(child);
  listchild(parent, child, file, line);
  child->parent = parent;
}

void vk_treenode_unlink(vk_ttreenode *node, const char *file, int line) {
  if (node == nullptr || node->parent == nullptr || node->parent == node->root) return;
  detach(node);
  listchild(node->root, node, file, line);
  node->parent = node->root;
}

// The node just selects the tree, and the index counts in the pool, not in the node's children.
// This drops one reference, so a node with further holders stays.
void vk_treenode_deletenode(vk_ttreenode *node, int index) {
  if (node == nullptr) return;
  vk_treenode_free(vk_treenode_getindexednode(treeof(node), index));
}

void vk_treenode_free(vk_ttreenode *node) {
  if (node == nullptr) return;
  // The count starts at 0 for one holder: from 1 it drops to 0 and the node stays, from 0 it drops
  // to -1 and the node goes.
  if (--node->ref >= 0) return;
  if (node->root) {
    removeinner(node);
    return;
  }
  // The nodes live in the root's pool: none outlives the root, whatever its count.
  while (node->nodes) removeinner(static_cast<vk_ttreenode *>(vk_xarray_getcell(node->nodes, 0, 0)));
  if (node->children) vk_xarray_free(node->children, VK_HERE);
  // Runs before the record is freed, since the callback and its argument are stored in it.
  if (node->parentclass && node->deleteparentclass) node->deleteparentclass(node->parentclass);
  vk_mem_dealloc(node, VK_HERE);
}

void vk_treenode_addref(vk_ttreenode *node) { vk_object_addref(node); }
int vk_treenode_getref(vk_ttreenode *node) { return vk_object_getref(node); }
void *vk_treenode_getparentclass(vk_ttreenode *node) { return vk_object_getparentclass(node); }
void vk_treenode_setparentclass(vk_ttreenode *node, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(node, parentclass, deleteparentclass);
}
