// Helpers the scene module's units share: index lists, block release, the hierarchy check.
#pragma once

#include "core/vk_mem.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"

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
// Releases everything a cell owns.
void freecell(vk_tobj3d *cell);
// Releases the root list, materials, cells, camera keys and geometry of a scene.
void freecontent(vk_tscn3d *scene);
// Repairs what a loaded hierarchy may lack (a parent's child-list entry, a root-list entry) and
// checks that the rest is a forest: false, with the reason, for indices out of range, an object
// under two parents or a parent cycle.
bool checkhierarchy(vk_tscn3d *scene, const char **fault);

}  // namespace vk_scn3dintern
