// Script operations of the tree nodes.
#include "core/vk_objectscript.h"
#include "core/vk_treenode.h"

namespace {

using namespace vk_objectscript;
// Makes the tree node functions callable from scripts by binding script names to C++ calls in one
// table, which the import function registers under the module name. Entries whose signature fits
// are bound automatically; the others are small adapters that fetch the arguments, stop at a null
// node with a chosen result, and add the source location that the node calls ask for.
typedef vk_ttreenode node;

// Reads script argument n as an address and takes it for a node; the cast checks nothing, so
// callers test for null themselves.
inline node *N(int n) { return static_cast<node *>(P(n)); }

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_treenode_ginstall", vk_treenode_ginstall),
    vk_pim_bindvoid("vk_treenode_new",
                    [] {
                      Here h;
                      return static_cast<void *>(vk_treenode_new(h.file, h.line));
                    }),
    vk_pim_bindvoid("vk_treenode_insertnode",
                    [] {
                      node *root = N(0);
                      // The null result is cast to void * because the lambda deduces one return
                      // type from its returns, and a bare nullptr would not match the other one.
                      VK_PIMSCRIPT_NULL(root, static_cast<void *>(nullptr));
                      Here h;
                      return static_cast<void *>(vk_treenode_insertnode(root, h.file, h.line));
                    }),
    VK_PIMAUTO(vk_treenode_getnbnode),
    VK_PIMAUTO(vk_treenode_getindexednode),
    vk_pim_bindint("vk_treenode_getnodeindex",
                   [] {
                     node *n = N(0);
                     // A null node gives -1, which cannot be mistaken for the index 0.
                     VK_PIMSCRIPT_NULL(n, -1);
                     return vk_treenode_getnodeindex(n);
                   }),
    VK_PIMAUTO(vk_treenode_gettype),
    VK_PIMAUTO(vk_treenode_settype),
    VK_PIMAUTO(vk_treenode_getpointer),
    vk_pim_bindint("vk_treenode_setpointer", setaddress<node, vk_treenode_setpointer>),
    VK_PIMAUTO(vk_treenode_getroot),
    VK_PIMAUTO(vk_treenode_getparent),
    VK_PIMAUTO(vk_treenode_isparent),
    VK_PIMAUTO(vk_treenode_getnbchild),
    VK_PIMAUTO(vk_treenode_getchild),
    vk_pim_bindint("vk_treenode_link",
                   [] {
                     node *parent = N(0), *child = N(1);
                     VK_PIMSCRIPT_NULL(parent, 0);
                     // The parent is tested first, so when both are null the report concerns the
                     // parent.
                     VK_PIMSCRIPT_NULL(child, 0);
                     Here h;
                     vk_treenode_link(parent, child, h.file, h.line);
                     // Linking answers 0 on success as well as for a null node; a script cannot
                     // tell the two apart by the result.
                     return 0;
                   }),
    vk_pim_bindint("vk_treenode_unlink",
                   [] {
                     node *n = N(0);
                     VK_PIMSCRIPT_NULL(n, 0);
                     Here h;
                     vk_treenode_unlink(n, h.file, h.line);
                     return 0;
                   }),
    VK_PIMAUTO(vk_treenode_deletenode),
    VK_PIMAUTO(vk_treenode_free),
    VK_PIMAUTO(vk_treenode_addref),
    VK_PIMAUTO(vk_treenode_getref),
    VK_PIMAUTO(vk_treenode_getparentclass),
    vk_pim_bindint("vk_treenode_setparentclass", setparentclass<node, vk_treenode_setparentclass>),
};

}  // namespace

// The entry count comes from the array itself, so adding a binding to the table needs no other
// change here.
int vk_treenode_importcb() { return vk_pim_importmodule("vk_treenode", table, sizeof table / sizeof table[0]); }
int vk_treenode_ginstall() { return vk_treenode_importcb(); }
