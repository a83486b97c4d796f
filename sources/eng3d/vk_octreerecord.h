// Octree records: a prebuilt tree of axis-aligned boxes whose nodes hold lists of elements (3D
// objects, faces, path nodes), plus the elements that belong to no node. Scenes hold them inside
// their objects and worlds inside their sectors. The octree module itself (reader, traversal,
// copy, release) lives with the worlds; the 3D engine reaches it through the operations table
// below, which the module registers when it is installed.
#pragma once

#include "core/vk_types.h"

// A child link (index of a node) or an element link (index in the owner, then the element).
struct vk_toctreelink {
  int32_t index;
  vk_ref<void> pointer;
};
static_assert(sizeof(vk_toctreelink) == 8, "an octree link is two words");

struct vk_toctreenode {
  int32_t flag;  // bit 0: the traversal skips the node and everything below it
  int32_t level;
  float posx, posy, posz;     // centre of the box
  float sizex, sizey, sizez;  // extent from the centre on each axis
  float sphere;
  int32_t nbchild;
  vk_ref<vk_toctreelink> child;  // index: a node of the same array; pointer: that node
  int32_t nbinclude;
  vk_ref<vk_toctreelink> include;
};
static_assert(sizeof(vk_toctreenode) == 52, "an octree node is thirteen words");

enum { vk_octreenode_flagskip = 0x1 };

struct vk_toctree {
  vk_tobjectheader header;
  int32_t nblevel;
  int32_t nbnode;  // node 0 is the root
  vk_ref<vk_toctreenode> node;
  int32_t nbexclude;
  vk_ref<vk_toctreelink> exclude;
};
static_assert(sizeof(vk_toctree) == 32, "an octree is the header and five words");

// The traversal's callback: a node test (element null: the node's box; 0 partly inside, 1 wholly
// inside, other: skip) or an element visit (the box of the node that holds it; non-zero stops).
typedef int (*vk_toctreecallback)(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                  float sphere, void *element, void *user);
// Turns an element index into the element (vk_octree_updatepointer).
typedef void *(*vk_toctreeresolve)(int index, void *user);

// What the 3D engine calls of the octree module. Until the module registers itself, no octree
// is read (loadchunck gives null) and the other operations do nothing.
struct vk_toctreeoperations {
  vk_toctree *(*loadchunck)(int filenum, int filelen, int offset);
  void (*free)(vk_toctree *octree);
  void (*deleteall)(vk_toctree *octree);
  vk_toctree *(*copy)(vk_toctree *octree);
  void (*updatepointer)(vk_toctree *octree, vk_toctreeresolve resolve, void *user);
  int (*test)(vk_toctree *octree, vk_toctreecallback callback, void *user);
};

void vk_eng3d_setoctreeoperations(const vk_toctreeoperations *operations);
// The octree module calls this before it changes an octree's nodes or elements (or frees it):
// the 3D engine drops what it copied from that octree.
void vk_eng3d_octreechanged(const vk_toctree *octree);
const vk_toctreeoperations &vk_eng3d_octree();
