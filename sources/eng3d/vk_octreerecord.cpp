// The octree operations as the 3D engine reaches them.
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_octreewalk.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

vk_toctree *noload(int, int, int) { return nullptr; }
void nooctree(vk_toctree *) {}
vk_toctree *nocopy(vk_toctree *) { return nullptr; }
void noresolve(vk_toctree *, vk_toctreeresolve, void *) {}
int notest(vk_toctree *, vk_toctreecallback, void *) { return 0; }

// Every slot is filled, so callers can call through the table without testing its pointers;
// nooctree serves both release slots.
const vk_toctreeoperations knone = {noload, nooctree, nooctree, nocopy, noresolve, notest};
const vk_toctreeoperations *g_operations = &knone;

}  // namespace

void vk_eng3d_setoctreeoperations(const vk_toctreeoperations *operations) {
  // Null goes back to the empty table, so g_operations is never null.
  g_operations = operations ? operations : &knone;
}

const vk_toctreeoperations &vk_eng3d_octree() { return *g_operations; }

// Compares addresses: another table counts as registered whatever its functions do.
bool vk_eng3d_octreeregistered() { return g_operations != &knone; }

void vk_eng3d_octreechanged(const vk_toctree *octree) { vk_scn3dintern::dropcolcache(octree); }
