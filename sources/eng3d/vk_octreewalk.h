// The octree traversal of vk_octree_test as a template over its test, for callers whose test runs
// once per node and element of a search and gains from being inlined: the excluded elements, then
// from the root each node's elements and its children in order (a child tested 0 is walked with
// its tests, 1 wholly without them, any other answer skipped; flagged children are skipped).
#pragma once

#include "eng3d/vk_octreerecord.h"

// Whether an octree module registered its operations (vk_eng3d_setoctreeoperations): its test is
// then this walk, which callers may run with their own tests inlined.
bool vk_eng3d_octreeregistered();

namespace vk_octreewalk {

// test(posx, posy, posz, sizex, sizey, sizez, sphere, element): as vk_toctreecallback without
// the user word. Returns what vk_octree_test returns.
template <class Test>
int walk(const vk_toctree *octree, Test &test) {
  struct walker {
    const vk_toctree *o;
    Test &test;
    bool visit(const vk_toctreenode &d, const vk_toctreelink &e) const {
      return test(d.posx, d.posy, d.posz, d.sizex, d.sizey, d.sizez, d.sphere, e.pointer.get()) != 0;
    }
    // Child links are followed by their index, which the reader checked against the nodes.
    const vk_toctreenode *childof(const vk_toctreenode &d, int k) const {
      int index = d.child[k].index;
      return index >= 0 && index < o->nbnode ? o->node + index : nullptr;
    }
    bool includes(const vk_toctreenode &d) const {
      for (int k = 0; k < d.nbinclude; k++)
        if (visit(d, d.include[k])) return false;
      return true;
    }
    // false when an element visit stopped the walk.
    bool whole(const vk_toctreenode &d) const {
      if (!includes(d)) return false;
      for (int k = 0; k < d.nbchild; k++) {
        const vk_toctreenode *c = childof(d, k);
        if (c == nullptr || (c->flag & vk_octreenode_flagskip)) continue;
        if (!whole(*c)) return false;
      }
      return true;
    }
    bool partial(const vk_toctreenode &d) const {
      if (!includes(d)) return false;
      for (int k = 0; k < d.nbchild; k++) {
        const vk_toctreenode *c = childof(d, k);
        if (c == nullptr || (c->flag & vk_octreenode_flagskip)) continue;
        int r = test(c->posx, c->posy, c->posz, c->sizex, c->sizey, c->sizez, c->sphere, nullptr);
        if ((r == 0 && !partial(*c)) || (r == 1 && !whole(*c))) return false;
      }
      return true;
    }
  };
  if (octree == nullptr || octree->nbnode <= 0 || octree->node == nullptr) return 0;
  for (int k = 0; k < octree->nbexclude; k++) {
    int r = test(0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f, octree->exclude[k].pointer.get());
    if (r != 0) return r;
  }
  const walker w{octree, test};
  return w.partial(octree->node[0]) ? 0 : -1;
}

}  // namespace vk_octreewalk
