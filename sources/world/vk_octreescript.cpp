// The script operations of the octrees.
#include "core/vk_objectscript.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_octree.h"
#include "world/vk_worldcallback.h"
#include "world/vk_worldscript.h"

namespace {

using namespace vk_pimscript;

// The cast checks nothing by itself: the table binds the operations that use it through checked,
// which settles whether the octree is live first.
vk_toctree *octree(int n) { return static_cast<vk_toctree *>(P(n)); }

// Arguments: octree, callback, user value. The script gets 0 however the traversal ends, so the -1
// of an include or the result of an exclude that stopped it is not passed on.
int test() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  vk_tanyfunction f = vk_worldcallback_get(P(1), "vk_octree_test", VK_HERE);
  // Without a function for the script's callback the traversal is skipped and the answer is still
  // 0. P(2) goes to the callback untouched.
  if (f) vk_octree_test(o, vk_fncast<vk_toctreecallback>(f), P(2));
  return 0;
}

int updatepointer() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  vk_tanyfunction f = vk_worldcallback_get(P(1), "vk_octree_updatepointer", VK_HERE);
  // The resolve function has another signature than the traversal's callback, hence its own cast
  // from the same untyped function.
  if (f) vk_octree_updatepointer(o, vk_fncast<vk_toctreeresolve>(f), P(2));
  return 0;
}

int nodegetinclude() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  // Locals take the results, which then go out to script arguments 3 and 4. A node or include out
  // of range gives 0 and null there.
  int index = 0;
  void *pointer = nullptr;
  vk_octree_nodegetinclude(o, I(1), I(2), &index, &pointer);
  out(3, index);
  out(4, pointer);
  return 0;
}

int nodesetinclude() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  vk_octree_nodesetinclude(o, I(1), I(2), I(3), P(4));
  return 0;
}

// Excludes belong to the whole tree, not to a node: with no node argument, the results move down
// to arguments 2 and 3.
int getexclude() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  int index = 0;
  void *pointer = nullptr;
  vk_octree_getexclude(o, I(1), &index, &pointer);
  out(2, index);
  out(3, pointer);
  return 0;
}

int setexclude() {
  vk_toctree *o = octree(0);
  VK_PIMSCRIPT_NULL(o, 0);
  vk_octree_setexclude(o, I(1), I(2), P(3));
  return 0;
}

// Saving reports a null octree, then does nothing like the chunk writer.
int save() {
  VK_PIMSCRIPT_NULL(octree(0), 0);
  return 0;
}

// Every operation on an octree refuses one that is not live (freed, or any other address) with an
// execution error, as it does a null one.
int getparentclass() { return static_cast<int>(vk_ptrtoword(vk_octree_getparentclass(octree(0)))); }
// The operation is a template parameter, so each one yields a plain function without arguments,
// the shape vk_pim_bindint is given.
template <int (*op)()>
int checked() {
  return vk_worldscript::guarded<vk_octree_islive, op>();
}
// The script name is the function's own name spelled out by #operation: renaming the C++ function
// also renames what scripts import.
#define VK_OCTREEOP(operation) \
  vk_worldscript::Checked<vk_toctree, vk_octree_islive, operation>::bind(#operation, VK_HERE)

// Hand-written adapters serve the operations with callbacks or untyped pointers. The two loaders
// take no octree, so they are bound without the liveness check.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_octree_ginstall", vk_octree_ginstall),
    vk_pim_bindint("vk_octree_new", answer<0>),
    VK_PIMAUTO(vk_octree_loadchunck),
    VK_PIMAUTO(vk_octree_load),
    vk_pim_bindint("vk_octree_save", checked<save>),
    vk_pim_bindint("vk_octree_savechunck", answer<0>),
    VK_OCTREEOP(vk_octree_free),
    VK_OCTREEOP(vk_octree_deleteall),
    VK_OCTREEOP(vk_octree_optimize),
    VK_OCTREEOP(vk_octree_copy),
    vk_pim_bindint("vk_octree_updatepointer", checked<updatepointer>),
    vk_pim_bindint("vk_octree_test", checked<test>),
    VK_OCTREEOP(vk_octree_getnblevel),
    VK_OCTREEOP(vk_octree_getnbnode),
    VK_OCTREEOP(vk_octree_getnbexclude),
    VK_OCTREEOP(vk_octree_nodegetlevel),
    VK_OCTREEOP(vk_octree_nodegetpos),
    VK_OCTREEOP(vk_octree_nodegetsize),
    VK_OCTREEOP(vk_octree_nodegetsphere),
    VK_OCTREEOP(vk_octree_nodegetnbinclude),
    vk_pim_bindint("vk_octree_nodegetinclude", checked<nodegetinclude>),
    vk_pim_bindint("vk_octree_nodesetinclude", checked<nodesetinclude>),
    VK_OCTREEOP(vk_octree_nodeinsertinclude),
    VK_OCTREEOP(vk_octree_nodedeleteinclude),
    vk_pim_bindint("vk_octree_getexclude", checked<getexclude>),
    vk_pim_bindint("vk_octree_setexclude", checked<setexclude>),
    VK_OCTREEOP(vk_octree_insertexclude),
    VK_OCTREEOP(vk_octree_deleteexclude),
    VK_OCTREEOP(vk_octree_addref),
    VK_OCTREEOP(vk_octree_getref),
    vk_pim_bindint("vk_octree_getparentclass", checked<getparentclass>),
    vk_pim_bindint("vk_octree_setparentclass",
                   checked<vk_objectscript::setparentclass<vk_toctree, vk_octree_setparentclass>>),
};

}  // namespace

int vk_octree_importcb() {
  // Registering again is harmless, so this may run on every import.
  vk_octree_install();
  return vk_pim_importmodule("vk_octree", table, sizeof table / sizeof table[0]);
}
int vk_octree_ginstall() { return vk_octree_importcb(); }
