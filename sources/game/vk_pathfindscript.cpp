// The script operations of the path-finding graphs.
#include "core/vk_objectscript.h"
#include "game/vk_pathfind.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Binds the path-finding graph functions to script names through one table, which the import
// function at the end hands to the script module. Rows either name a graph function directly or go
// through a small wrapper that reads the script's arguments by position, checks the pointers it
// needs and returns an integer. The wrappers keep no state between calls.
vk_tpathfind *graph(int n) { return static_cast<vk_tpathfind *>(P(n)); }

int savechunck() {
  VK_PIMSCRIPT_NULL(graph(0), 0);
  return 0;
}

// The nearest-node searches: the world may be null.
template <int (*op)(vk_tpathfind *, void *, float, float, float, int, float *, float *)>
int findnode() {
  // Arguments run in the order of the search function: graph, world, the point in 2 to 4, the id
  // in 5, then the two outputs in 6 and 7.
  vk_tpathfind *g = graph(0);
  // A null graph leaves here with -1, before outputs 6 and 7 are written.
  VK_PIMSCRIPT_NULL(g, -1);
  float radius = 0, distance = 0;
  int n = op(g, P(1), F(2), F(3), F(4), I(5), &radius, &distance);
  // When no node is found the search has set both values to 0, so the script receives 0 and 0
  // along with -1.
  out(6, radius);
  out(7, distance);
  return n;
}

// Editing operations that do nothing: only the graph is checked (and the world where it is
// required).
template <bool worldneeded>
int nothing() {
  VK_PIMSCRIPT_NULL(graph(0), 0);
  // Only the tessellate row asks for this check; autolink and recaletofloor accept a null world.
  if (worldneeded) VK_PIMSCRIPT_NULL(P(1), 0);
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_pathfind_ginstall", vk_pathfind_ginstall),
    VK_PIMAUTO(vk_pathfind_new),
    VK_PIMAUTO(vk_pathfind_load),
    VK_PIMAUTO(vk_pathfind_loadchunck),
    VK_PIMAUTO(vk_pathfind_save),
    vk_pim_bindint("vk_pathfind_savechunck", savechunck),
    VK_PIMAUTO(vk_pathfind_free),
    VK_PIMAUTO(vk_pathfind_addref),
    VK_PIMAUTO(vk_pathfind_getref),
    VK_PIMAUTO(vk_pathfind_getparentclass),
    vk_pim_bindint("vk_pathfind_setparentclass",
                   vk_objectscript::setparentclass<vk_tpathfind, vk_pathfind_setparentclass>),
    VK_PIMAUTO(vk_pathfind_copy),
    VK_PIMAUTO(vk_pathfind_getname),
    VK_PIMAUTO(vk_pathfind_setname),
    VK_PIMAUTO(vk_pathfind_getnbnode),
    VK_PIMAUTO(vk_pathfind_getnamednode),
    VK_PIMAUTO(vk_pathfind_getnodename),
    VK_PIMAUTO(vk_pathfind_setnodename),
    VK_PIMAUTO(vk_pathfind_getnodeid),
    VK_PIMAUTO(vk_pathfind_setnodeid),
    VK_PIMAUTO(vk_pathfind_getnoderadius),
    VK_PIMAUTO(vk_pathfind_setnoderadius),
    VK_PIMAUTO(vk_pathfind_getnodepos),
    VK_PIMAUTO(vk_pathfind_setnodepos),
    VK_PIMAUTO(vk_pathfind_getnodesector),
    VK_PIMAUTO(vk_pathfind_setnodesector),
    VK_PIMAUTO(vk_pathfind_getnodenblink),
    VK_PIMAUTO(vk_pathfind_getnodelink),
    VK_PIMAUTO(vk_pathfind_getnodelinkradius),
    VK_PIMAUTO(vk_pathfind_insertnode),
    VK_PIMAUTO(vk_pathfind_deletenode),
    VK_PIMAUTO(vk_pathfind_linknode),
    VK_PIMAUTO(vk_pathfind_unlinknode),
    VK_PIMAUTO(vk_pathfind_unlinkall),
    VK_PIMAUTO(vk_pathfind_move),
    VK_PIMAUTO(vk_pathfind_deleteway),
    VK_PIMAUTO(vk_pathfind_getwaypresent),
    VK_PIMAUTO(vk_pathfind_getnodeway),
    vk_pim_bindint("vk_pathfind_findnode3d", findnode<vk_pathfind_findnode3d>),
    vk_pim_bindint("vk_pathfind_findnode2d", findnode<vk_pathfind_findnode2d>),
    vk_pim_bindint("vk_pathfind_autolink", nothing<false>),
    vk_pim_bindint("vk_pathfind_tessellate", nothing<true>),
    vk_pim_bindint("vk_pathfind_recaletofloor", nothing<false>),
    VK_PIMAUTO(vk_pathfind_cleanup),
    VK_PIMAUTO(vk_pathfind_buildway),
};

}  // namespace

// The row count comes from the array's own size, so adding a row needs no change here.
int vk_pathfind_importcb() { return vk_pim_importmodule("vk_pathfind", table, sizeof table / sizeof table[0]); }
// Also a row of the table, so a script calling it runs the import again.
int vk_pathfind_ginstall() { return vk_pathfind_importcb(); }
