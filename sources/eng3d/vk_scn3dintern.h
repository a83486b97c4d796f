// Helpers the scene module's units share: index lists, block release, the hierarchy check.
#pragma once

#include "core/vk_mem.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"

struct vk_tpimbinding;
struct vk_tscn3dsectortests;

namespace vk_scn3dintern {

// Frees a block held by a record member and clears the member.
template <typename T>
void release(vk_ref<T> *block) {
  if (block->get()) vk_mem_dealloc(block->get(), VK_HERE);
  *block = nullptr;
}

// Index lists (root and child lists): append at the end, remove the first occurrence.
void appendindex(int32_t *count, vk_ref<int32_t> *list, int value);
bool removeindex(int32_t *count, vk_ref<int32_t> *list, int value);
bool hasindex(int32_t count, const int32_t *list, int value);

// Empties a cell's octree and calls its owner's callback.
void emptyoctree(vk_tobj3d *cell);
// The octree's resolver: face index of the cell given as user to the face's address (null
// outside its faces).
void *resolveface(int index, void *user);
// Binds a loaded cell to its scene (per-frame buffers) and points its octree at its faces.
void bindcell(vk_tobj3d *cell, vk_tscn3d *scene);
// Releases everything a cell owns.
void freecell(vk_tobj3d *cell);
// Releases the root list, materials, cells, camera keys and geometry of a scene.
void freecontent(vk_tscn3d *scene);
// Repairs what a loaded hierarchy may lack (a parent's child-list entry, a root-list entry) and
// checks that the rest is a forest: false, with the reason, for indices out of range, an object
// under two parents or a parent cycle.
bool checkhierarchy(vk_tscn3d *scene, const char **fault);

// Face emission of an object after its display step, and the direct pass of displaytransform.
void emitobject(vk_tscn3d *scene, vk_tobj3d *obj);
void emitdirect(vk_tobj3d *obj);
// The emission of an object drawn as a world sector: the node test also asks the world's portal
// and occluder tests (vk_scn3dsector.h).
void emitobjectsector(vk_tscn3d *scene, vk_tobj3d *obj, void *world, int sector);
// Whether the emission of the object, as its flags stand after its display step, takes its faces
// one by one in index order on the unclipped road (no octree walk, not crossing the near plane
// or the far limit, not left to the driver): its face tests then read nothing but the object.
bool emitsdirectly(const vk_tscn3d *scene, const vk_tobj3d *obj);
// A face the emission's tests kept: its index, its depth and, when the object's triangle road
// tested it, the indices of its three corners' projected points (else corner[0] is nocorner).
struct keptface {
  int32_t index, depth;
  uint32_t corner[3];
};
static_assert(sizeof(keptface) == 20, "a kept face is five words");
enum : uint32_t { nocorner = 0xffffffffu };
// For such an object, the emission's face tests ahead of it (a worker's part of a display),
// which change nothing: the faces submitted, in index order, written to kept (room for nbface).
// Returns how many.
int testfaces(vk_tobj3d *obj, keptface *kept);
// The emission of such an object whose faces testfaces has tested since its display step.
void emittested(vk_tobj3d *obj, const keptface *kept, int nbkept);
// Whether the emission of an object whose faces testfaces kept gives each of them to the
// submission's triangle road, whose face then joins the depth-sorted queue: it takes one face
// cell and three point cells, and nothing else, from the pools' stacks.
bool fillsalone(const vk_tobj3d *obj, const keptface *kept, int nbkept);
// Whether the emission of an object, as its flags stand after its display step, takes nothing
// from the pools (it is not drawn, or drawn by the driver).
bool emitsnocell(const vk_tobj3d *obj);
// emittested of an object fillsalone accepts, but for the hand-over to the pipeline, with the
// pools' stacks read ahead: its kept faces take the face cells facetop[-1], facetop[-2], ... and
// the point cells below pointtop, three by three, as emittested would take them.
void filltested(vk_tobj3d *obj, const keptface *kept, int nbkept, const vk_ref<void> *facetop,
                const vk_ref<void> *pointtop);
// The world's tests registered for the sector display (defaults answer 2 and give no octree).
const vk_tscn3dsectortests &sectortests();
// The road record of the scene for the per-cell steps (one per module, filled again each call).
const vk_tobj3droad *road(vk_tscn3d *scene);
// The object update (mode 2) of one cell, and of its descendants when the hierarchy is on.
void updatecellalone(vk_tscn3d *scene, vk_tobj3d *cell);
// The camera rotation of masked angles a, b, c (about x, y, z) into matrix1.
void cameramatrix(vk_tscn3d *scene, int a, int b, int c);
// The end of every display: objects lit this frame take their source colours back.
void lightreset(vk_tscn3d *scene);
// The number of cores the per-object steps are split for; 0 (the default) is the pool's count.
void setnbcore(int nbcore);
// The number of cores the per-object steps are split for now (1 without a pool).
int getnbcore();
// The runs of the per-object steps on nbcore cores: each run's first (highest) cell and count,
// from the last cell down; a remainder, when there is one, is the last run. Returns the runs.
int plan(int total, int nbcore, int *first, int *count);

// Drops the collision queries' copy of the object whose octree this is (its triangles and its
// octree laid out for the walk): called before the octree goes or its nodes, elements or skip
// flags change, and whenever a face's corners or flags change while it stays.
void dropcolcache(const vk_toctree *octree);

// The script operations of lighting, clips, install, collision and copies.
const vk_tpimbinding *lightbindings(int *count);

}  // namespace vk_scn3dintern
