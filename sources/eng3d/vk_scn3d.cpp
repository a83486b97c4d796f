// 3D scenes: life cycle, lookups, the object hierarchy, the geometry marks and the accessors.
#include "eng3d/vk_scn3d.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3dintern.h"

namespace vk_scn3dintern {

// Grows the list by exactly one cell into a new block, so each append copies the whole list and
// any pointer into the old block becomes stale. The old cells are copied before their block is
// released.
void appendindex(int32_t *count, vk_ref<int32_t> *list, int value) {
  int n = *count;
  auto *block = static_cast<int32_t *>(vk_mem_alloc((n + 1) * 4, VK_HERE));
  if (n > 0) memcpy(block, list->get(), static_cast<size_t>(n) * 4);
  block[n] = value;
  if (list->get()) vk_mem_dealloc(list->get(), VK_HERE);
  *list = block;
  *count = n + 1;
}

// Removes the first match and keeps the order of the rest: taking 7 out of 4, 7, 9 leaves 4, 9.
// Returns false when the value is not listed.
bool removeindex(int32_t *count, vk_ref<int32_t> *list, int value) {
  int32_t *cells = list->get();
  for (int i = 0; cells && i < *count; i++) {
    if (cells[i] != value) continue;
    // Source and destination overlap, which memmove allows and memcpy does not.
    memmove(cells + i, cells + i + 1, static_cast<size_t>(*count - i - 1) * 4);
    // The block keeps its size while values remain. When the last one goes it is freed and the
    // list becomes null, so an empty list owns no memory.
    if (--*count == 0) {
      vk_mem_dealloc(cells, VK_HERE);
      *list = nullptr;
    }
    return true;
  }
  return false;
}

bool hasindex(int32_t count, const int32_t *list, int value) {
  for (int i = 0; list && i < count; i++)
    if (list[i] == value) return true;
  return false;
}

void emptyoctree(vk_tobj3d *cell) {
  vk_toctree &o = cell->octree;
  // Saved before the memset below wipes the header; the release runs last, when the octree no
  // longer refers to anything.
  void *parentclass = o.header.parentclass;
  vk_tdeleteparentclass release = o.header.deleteparentclass;
  // The collision cache holds copies made from this octree, so it is dropped while the octree is
  // still intact.
  dropcolcache(&o);
  vk_eng3d_octree().deleteall(&o);
  // Clears the header as well, so a second call, as when freecell follows vk_scn3d_deleteoctree,
  // finds no parentclass to release again.
  memset(&o, 0, sizeof o);
  if (parentclass && release) release(parentclass);
}

// Adapts the face lookup to the octree's callback: user is the cell that owns both the octree and
// its faces.
void *resolveface(int index, void *user) { return vk_obj3d_getindexedface(static_cast<vk_tobj3d *>(user), index); }

void bindcell(vk_tobj3d *cell, vk_tscn3d *scene) {
  // The cell is handled before its octree because resolveface looks each face up in the cell.
  vk_obj3d_makepointer(cell, scene);
  vk_eng3d_octree().updatepointer(&cell->octree, resolveface, cell);
}

// Releases what one cell owns but not the cell, which is part of the scene's obj3d block. The
// octree goes first, while the faces its links point to still exist.
void freecell(vk_tobj3d *cell) {
  emptyoctree(cell);
  vk_obj3d_freearrays(cell);
  if (cell->parentclass && cell->deleteparentclass) cell->deleteparentclass(cell->parentclass);
  // Cleared so that a second call cannot release the same parentclass twice.
  cell->parentclass = nullptr;
  cell->deleteparentclass = nullptr;
}

// Empties the scene but keeps the scene itself. Each list's count is zeroed along with its
// pointer, so the scene stays consistent and a repeated call finds nothing to free.
void freecontent(vk_tscn3d *scene) {
  release(&scene->parentobj3d);
  scene->nbparentobj3d = 0;
  for (int i = 0; scene->material3d && i < scene->nbmaterial3d; i++) {
    vk_tmaterial3d &m = scene->material3d[i];
    if (m.parentclass && m.deleteparentclass) m.deleteparentclass(m.parentclass);
    m.parentclass = nullptr;
    m.deleteparentclass = nullptr;
    // Each material gives up its own bitmap before the block that holds the materials is released.
    if (m.bitmap) vk_bitmap_free(m.bitmap.get());
    m.bitmap = nullptr;
  }
  release(&scene->material3d);
  scene->nbmaterial3d = 0;
  // The cells are emptied one by one first; releasing the block alone would leak their arrays and
  // octrees.
  for (int i = 0; scene->obj3d && i < scene->nbobj3d; i++) freecell(scene->obj3d.get() + i);
  release(&scene->obj3d);
  scene->nbobj3d = 0;
  release(&scene->cameraanim);
  scene->nbcameraanim = 0;
  if (scene->geom) vk_geom_free(scene->geom.get());
  scene->geom = nullptr;
}

// Checks that parent fields, child lists and the root list describe the same forest, then adds the
// cells that no list names. On a fault it returns false with a message in *fault, and the lists
// are left unchanged.
bool checkhierarchy(vk_tscn3d *scene, const char **fault) {
  int n = scene->nbobj3d;
  vk_tobj3d *cells = scene->obj3d.get();
  // claims[i]: the lists (child lists and the root list) that name cell i.
  int32_t *claims = n > 0 ? static_cast<int32_t *>(vk_mem_clearalloc(n * 4, VK_HERE)) : nullptr;
  *fault = nullptr;
  for (int i = 0; *fault == nullptr && i < n; i++) {
    const vk_tobj3d &c = cells[i];
    if (c.parent < -1 || c.parent >= n || c.parent == i) *fault = "parent index out of range";
    if (c.nbchild < 0 || (c.nbchild > 0 && c.child.get() == nullptr)) *fault = "child list damaged";
    // Each listed child must be another cell, be named once over all lists, and point back to this
    // cell. The shared claims count also catches a child listed twice under the same parent.
    for (int k = 0; *fault == nullptr && k < c.nbchild; k++) {
      int child = c.child[k];
      if (child < 0 || child >= n || child == i)
        *fault = "child index out of range";
      else if (claims[child]++ > 0 || cells[child].parent != i)
        *fault = "object under two parents";
    }
  }
  for (int i = 0; *fault == nullptr && i < scene->nbparentobj3d; i++) {
    int root = scene->parentobj3d[i];
    // The root list uses the same claims, so a cell that is both a root and someone's child is
    // found here.
    if (root < 0 || root >= n)
      *fault = "root index out of range";
    else if (claims[root]++ > 0 || cells[root].parent != -1)
      *fault = "root under a parent or listed twice";
  }
  // Every chain of parents ends at -1 within n steps.
  for (int i = 0; *fault == nullptr && i < n; i++) {
    // A chain without a cycle passes through each of the n cells at most once, so a walk still
    // going after that must be looping, as with 0 under 1 and 1 under 0.
    int at = i, steps = 0;
    while (at != -1 && steps++ <= n) at = cells[at].parent;
    if (at != -1) *fault = "parent cycle";
  }
  // A cell no list names joins its parent's child list, or the root list.
  for (int i = 0; *fault == nullptr && i < n; i++) {
    // Reached only when no fault was found, so the parent indexes used below are valid. Missing
    // cells join the end of their list in index order.
    if (claims[i] > 0) continue;
    if (cells[i].parent == -1)
      appendindex(&scene->nbparentobj3d, &scene->parentobj3d, i);
    else
      appendindex(&cells[cells[i].parent].nbchild, &cells[cells[i].parent].child, i);
  }
  // The checks end their loops instead of returning early, so this one release serves success and
  // failure alike.
  if (claims) vk_mem_dealloc(claims, VK_HERE);
  return *fault == nullptr;
}

}  // namespace vk_scn3dintern

using namespace vk_scn3dintern;

namespace {

// Accepts a null scene, so the accessors built on it need no test of their own.
bool validobj3d(const vk_tscn3d *scene, int index) {
  return scene && scene->obj3d && index >= 0 && index < scene->nbobj3d;
}

vk_tobj3d *cellat(vk_tscn3d *scene, int index) { return validobj3d(scene, index) ? scene->obj3d.get() + index : nullptr; }

bool typein(int render, int low, int high) { return render >= low && render <= high; }

// The scene must not be null here. An index outside the materials, such as -1, gives null.
vk_tmaterial3d *materialof(vk_tscn3d *scene, int index) {
  return scene->material3d && index >= 0 && index < scene->nbmaterial3d ? scene->material3d.get() + index : nullptr;
}

// A face that blends by its channel 0 (the blended mark, or a depth-sorted render type when its
// file left the mark clear): it has to reach the sorted pipeline, which draws it after the opaque
// faces it lies in front of; drawn at once or with the driver's geometry, it writes no depth and
// whatever opaque face comes after it covers it.
bool blendedface(const vk_tobj3dface &face) {
  // The range test has to come before the table lookup it protects; a type beyond the table counts
  // as blended.
  return (face.flag & vk_obj3dface_flaglast) || face.render[0] >= vk_render_maxrender ||
         (vk_eng3d_rendersorttable[face.render[0]] & vk_eng3d_rendersorted);
}

// The driver-geometry face test: one-sided, not blended, channels of types 2 to 25 with
// unanimated materials.
bool drivable(vk_tscn3d *scene, const vk_tobj3d *cell) {
  // One unsuitable face rules out the whole object, and an object without faces passes.
  for (int f = 0; f < cell->nbface; f++) {
    const vk_tobj3dface &face = cell->face[f];
    if ((face.flag & vk_obj3dface_flagtwosided) || blendedface(face)) return false;
    // Stops at the size of the channel arrays even if the face claims more channels.
    for (int c = 0; c < face.nbchannel && c < vk_obj3d_nbchannel; c++) {
      if (!typein(face.render[c], 2, 25)) return false;
      if (vk_material3d_isanimationenabled(materialof(scene, face.material[c]))) return false;
    }
  }
  return true;
}

// Speeds are 16.16 fixed point, 65536 being one frame per count: at 32768, count 10 gives frame 5.
// The product wraps at 32 bits.
uint32_t scaledcount(uint32_t speed, uint32_t count) { return static_cast<uint32_t>(speed * count) >> 16; }
// The inverse of scaledcount, rounded down: frame 5 at speed 32768 gives count 10. A zero speed
// has no inverse and gives 0.
uint32_t countof(uint32_t speed, uint32_t numframe) { return speed ? (numframe << 16) / speed : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

vk_tscn3d *vk_scn3d_new() { return static_cast<vk_tscn3d *>(vk_mem_clearalloc(sizeof(vk_tscn3d), VK_HERE)); }

void vk_scn3d_free(vk_tscn3d *scene) {
  // A new scene starts with ref 0, which stands for one owner: its first free brings ref to -1 and
  // releases it. A scene at ref 1 survives one free.
  if (scene == nullptr || --scene->ref >= 0) return;
  freecontent(scene);
  // The parentclass goes after the content and before the scene that holds the pointer to it.
  if (scene->parentclass && scene->deleteparentclass) scene->deleteparentclass(scene->parentclass);
  vk_mem_dealloc(scene, VK_HERE);
}

void vk_scn3d_addref(vk_tscn3d *scene) { vk_object_addref(scene); }
int vk_scn3d_getref(vk_tscn3d *scene) { return vk_object_getref(scene); }
void *vk_scn3d_getparentclass(vk_tscn3d *scene) { return vk_object_getparentclass(scene); }
void vk_scn3d_setparentclass(vk_tscn3d *scene, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(scene, parentclass, deleteparentclass);
}

// Takes the scene out of the driver but keeps its data. Handles are cleared once unloaded, so a
// second call does not unload them again.
void vk_scn3d_uninstall(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  if (!(scene->flag & vk_scn3d_flagnoloadmat))
    vk_material3d_render3dunloadmaterial(scene->nbmaterial3d, scene->material3d.get());
  if (scene->staticgeomhandle) {
    vk_driver_render3dunloadstaticgeom(static_cast<vk_tgeom *>(scene->staticgeomhandle.get()));
    scene->staticgeomhandle = nullptr;
    // Without the driver's copy the objects must not stay marked as static geometry, or
    // vk_obj3d_frameroad would keep skipping their transforms.
    for (int i = 0; i < scene->nbobj3d; i++) vk_obj3d_setstaticgeom(scene->obj3d.get() + i, 0);
  }
  if (scene->dynamicgeomhandle) {
    vk_driver_render3dunloaddynamicgeom(static_cast<vk_tgeom *>(scene->dynamicgeomhandle.get()));
    scene->dynamicgeomhandle = nullptr;
    for (int i = 0; i < scene->nbobj3d; i++) vk_obj3d_setdynamicgeom(scene->obj3d.get() + i, 0);
  }
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_obj3d_setfastgeom(scene->obj3d.get() + i, 0);
    vk_obj3d_deletecustommatrix(scene->obj3d.get() + i);
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups

int vk_scn3d_getnbobj3d(vk_tscn3d *scene) { return scene ? scene->nbobj3d : 0; }
vk_tobj3d *vk_scn3d_getindexedobj3d(vk_tscn3d *scene, int numobj3d) { return cellat(scene, numobj3d); }

// A linear search; when several objects share a name, the lowest index wins.
vk_tobj3d *vk_scn3d_getnamedobj3d(vk_tscn3d *scene, const char *obj3dname) {
  for (int i = 0; scene && obj3dname && i < scene->nbobj3d; i++)
    if (vk_str_cmpcase(scene->obj3d[i].name, obj3dname) == 0) return scene->obj3d.get() + i;
  return nullptr;
}

int vk_scn3d_getobj3dindex(vk_tscn3d *scene, vk_tobj3d *obj3d) {
  if (scene == nullptr || obj3d == nullptr || scene->obj3d.get() == nullptr) return -1;
  // Works on integers because ordering pointers from different blocks is unspecified in C++, and
  // obj3d may lie outside this scene.
  uintptr_t first = reinterpret_cast<uintptr_t>(scene->obj3d.get()), at = reinterpret_cast<uintptr_t>(obj3d);
  // The order test comes first because the unsigned subtraction would wrap. A pointer into the
  // middle of a cell is refused as well.
  if (at < first || (at - first) % sizeof(vk_tobj3d) != 0) return -1;
  uintptr_t index = (at - first) / sizeof(vk_tobj3d);
  return index < static_cast<uintptr_t>(scene->nbobj3d) ? static_cast<int>(index) : -1;
}

int vk_scn3d_getnbmaterial3d(vk_tscn3d *scene) { return scene ? scene->nbmaterial3d : 0; }

vk_tmaterial3d *vk_scn3d_getindexedmaterial3d(vk_tscn3d *scene, int nummaterial3d) {
  return scene ? materialof(scene, nummaterial3d) : nullptr;
}

int vk_scn3d_getmaterial3dindex(vk_tscn3d *scene, vk_tmaterial3d *material3d) {
  if (scene == nullptr) return -1;
  return vk_material3d_arraygetmaterialindex(scene->nbmaterial3d, scene->material3d.get(), material3d);
}


// ---------------------------------------------------------------------------------------------
// Hierarchy

int vk_scn3d_getnbparentobj3d(vk_tscn3d *scene) { return scene ? scene->nbparentobj3d : 0; }

int vk_scn3d_getindexedparentobj3d(vk_tscn3d *scene, int index) {
  if (scene == nullptr || scene->parentobj3d.get() == nullptr || index < 0 || index >= scene->nbparentobj3d) return -1;
  return scene->parentobj3d[index];
}

int vk_scn3d_getobj3dparent(vk_tscn3d *scene, int numobj3d) {
  vk_tobj3d *cell = cellat(scene, numobj3d);
  // The answer -1 stands both for a root object and for an index that names no object.
  return cell ? cell->parent : -1;
}

int vk_scn3d_getobj3dnbchild(vk_tscn3d *scene, int numobj3d) {
  // Index -1 stands for the scene itself, whose children are the root objects;
  // vk_scn3d_getobj3dchild follows the same rule.
  if (numobj3d == -1) return vk_scn3d_getnbparentobj3d(scene);
  vk_tobj3d *cell = cellat(scene, numobj3d);
  return cell ? cell->nbchild : 0;
}

int vk_scn3d_getobj3dchild(vk_tscn3d *scene, int numobj3d, int index) {
  if (scene == nullptr || numobj3d < -1 || index < 0) return -1;
  if (numobj3d == -1) return index < scene->nbparentobj3d ? scene->parentobj3d[index] : 0;
  vk_tobj3d *cell = cellat(scene, numobj3d);
  if (cell == nullptr) return -1;
  // Past the end of a list the answer stays 0, as scripts have always received.
  return index < cell->nbchild ? cell->child[index] : 0;
}

// Looks at the whole chain of parents, not just the direct one, so a grandparent also gives 1. An
// object is not its own parent.
int vk_scn3d_isparentobj3d(vk_tscn3d *scene, int numchildobj3d, int numparentobj3d) {
  if (!validobj3d(scene, numchildobj3d) || !validobj3d(scene, numparentobj3d) || numchildobj3d == numparentobj3d)
    return 0;
  int at = scene->obj3d[numchildobj3d].parent;
  // The step limit ends the walk even if the parent fields form a cycle.
  for (int steps = 0; at >= 0 && at < scene->nbobj3d && steps <= scene->nbobj3d; steps++) {
    if (at == numparentobj3d) return 1;
    at = scene->obj3d[at].parent;
  }
  return 0;
}

// Makes the object a root. Its own children stay attached, so the whole branch moves with it.
void vk_scn3d_unlinkobj3d(vk_tscn3d *scene, int numobj3d) {
  vk_tobj3d *cell = cellat(scene, numobj3d);
  if (cell == nullptr) return;
  if (cell->parent >= 0 && cell->parent < scene->nbobj3d) {
    vk_tobj3d &parent = scene->obj3d[cell->parent];
    removeindex(&parent.nbchild, &parent.child, numobj3d);
  } else if (hasindex(scene->nbparentobj3d, scene->parentobj3d.get(), numobj3d)) {
    // Already in the root list, so appending again would list it twice.
    cell->parent = -1;
    return;
  }
  cell->parent = -1;
  appendindex(&scene->nbparentobj3d, &scene->parentobj3d, numobj3d);
}

// Moves the object, with everything below it, under a new parent; a parent of -1 makes it a root.
// Invalid indexes leave the hierarchy as it was.
void vk_scn3d_linkobj3d(vk_tscn3d *scene, int numchildobj3d, int numparentobj3d) {
  if (!validobj3d(scene, numchildobj3d)) return;
  if (numparentobj3d < -1 || numparentobj3d >= scene->nbobj3d || numparentobj3d == numchildobj3d) return;
  if (numparentobj3d == -1) {
    vk_scn3d_unlinkobj3d(scene, numchildobj3d);
    return;
  }
  // Refuses a link that would close a cycle: with 2 under 1, putting 1 under 2 does nothing.
  if (vk_scn3d_isparentobj3d(scene, numparentobj3d, numchildobj3d)) return;
  // Unlinking first always leaves the child in the root list, whatever its old parent, so the next
  // line has one place to remove it from. The child is then named by the new parent's list alone.
  vk_scn3d_unlinkobj3d(scene, numchildobj3d);
  removeindex(&scene->nbparentobj3d, &scene->parentobj3d, numchildobj3d);
  vk_tobj3d &parent = scene->obj3d[numparentobj3d];
  appendindex(&parent.nbchild, &parent.child, numchildobj3d);
  scene->obj3d[numchildobj3d].parent = numparentobj3d;
}

int vk_scn3d_isanimhierarchised(vk_tscn3d *scene) { return scene && (scene->flag & vk_scn3d_flaghierarchised) ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// Geometry marks, octrees, faces

void vk_scn3d_checkgeom(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  // These marks are worked out again from the faces on each call, so marks set by hand before it
  // are lost.
  const uint32_t cleared = vk_obj3d_flagstaticgeom | vk_obj3d_flagdynamicgeom | vk_obj3d_flagfastgeom |
                           vk_obj3d_flaggeomnolightning | vk_obj3d_flaggeomnocoordmap;
  bool installed = vk_eng3d_isinstalled() != 0;
  // While the engine is not installed the hardware's abilities are not asked for, and the marks
  // depend on the scene's own flags.
  bool wantstatic = ((vk_eng3d_state.flag & vk_eng3d_flaghardwarestaticgeom) || !installed) &&
                    !(scene->flag & vk_scn3d_flagnoloadstaticgeom);
  bool wantdynamic = ((vk_eng3d_state.flag & vk_eng3d_flaghardwaredynamicgeom) || !installed) &&
                     !(scene->flag & vk_scn3d_flagnoloaddynamicgeom);
  // The states that rule out static geometry, among them the light and mappings that the frame
  // steps rewrite each frame.
  const uint32_t effects = vk_obj3d_flagsprite | vk_obj3d_flagenvlight | vk_obj3d_flagenvmap | vk_obj3d_flagrefmap |
                           vk_obj3d_flagabsmap | vk_obj3d_flagembossbumpmap | vk_obj3d_flagdynamic;
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &cell = scene->obj3d[i];
    cell.flag &= ~cleared;
    // The three marks start true and any face can clear them, so an object without faces keeps
    // them all.
    bool nolight = true, nomap = true, fast = true;
    for (int f = 0; f < cell.nbface; f++) {
      const vk_tobj3dface &face = cell.face[f];
      for (int c = 0; c < face.nbchannel && c < vk_obj3d_nbchannel; c++) {
        int r = face.render[c];
        // Channels of types 3 and 14 keep the no-lighting mark, but 14 is above 11 and clears the
        // no-mapping one.
        if (!typein(r, 2, 6) && !typein(r, 12, 18)) nolight = false;
        if (r > 11) nomap = false;
      }
      if (blendedface(face) || face.nbchannel > 1 ||
          vk_material3d_isanimationenabled(materialof(scene, face.material[0])))
        fast = false;
    }
    if (nolight) cell.flag |= vk_obj3d_flaggeomnolightning;
    // The frame steps test this flag and then skip the environment, reflection and absolute
    // mappings for the object.
    if (nomap) cell.flag |= vk_obj3d_flaggeomnocoordmap;
    bool drive = drivable(scene, &cell);
    if (wantstatic && drive && !(cell.flag & effects) && cell.nbmorphanim == 0)
      cell.flag |= vk_obj3d_flagstaticgeom;
    // Takes the drivable objects the static test turned down, for example those with morph frames,
    // so no object carries both marks.
    if (wantdynamic && drive && !(cell.flag & vk_obj3d_flagstaticgeom)) cell.flag |= vk_obj3d_flagdynamicgeom;
    if (fast) cell.flag |= vk_obj3d_flagfastgeom;
  }
}

void vk_scn3d_deleteoctree(vk_tscn3d *scene) {
  // The objects stay; only their octrees are emptied, and the cached collision copies go with
  // them.
  for (int i = 0; scene && i < scene->nbobj3d; i++) emptyoctree(scene->obj3d.get() + i);
}

int vk_scn3d_isngonifyed(vk_tscn3d *scene, int index) {
  if (scene == nullptr || index < -1 || index >= scene->nbobj3d) return 0;
  for (int i = 0; i < scene->nbobj3d; i++) {
    // An index of -1 examines every object, any other value just that one.
    if (index != -1 && i != index) continue;
    const vk_tobj3d &cell = scene->obj3d[i];
    for (int f = 0; f < cell.nbface; f++)
      if (cell.face[f].nbpoint > 3) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Accessors

char *vk_scn3d_getname(vk_tscn3d *scene) { return scene ? scene->name : nullptr; }
void vk_scn3d_setname(vk_tscn3d *scene, const char *name) {
  if (scene) vk_str_copy(scene->name, name ? name : "");
}
int vk_scn3d_getflag(vk_tscn3d *scene) { return scene ? static_cast<int>(scene->flag) : 0; }
void vk_scn3d_setflag(vk_tscn3d *scene, int flag) {
  // Bit 0 cannot be changed from outside: passing 5 to a scene whose flags are 0 stores 4.
  if (scene) scene->flag = (scene->flag & 1u) | (static_cast<uint32_t>(flag) & ~1u);
}
vk_tmatrix *vk_scn3d_getmatrix1(vk_tscn3d *scene) { return scene ? &scene->matrix1 : nullptr; }
vk_tmatrix *vk_scn3d_getmatrix2(vk_tscn3d *scene) { return scene ? &scene->matrix2 : nullptr; }
int vk_scn3d_getcameraspeed(vk_tscn3d *scene) { return scene ? static_cast<int>(scene->cameraspeed) : 0; }
void vk_scn3d_setcameraspeed(vk_tscn3d *scene, int speed) {
  if (scene) scene->cameraspeed = static_cast<uint32_t>(speed);
}
int vk_scn3d_getquaternspeed(vk_tscn3d *scene) { return scene ? static_cast<int>(scene->quaternspeed) : 0; }
void vk_scn3d_setquaternspeed(vk_tscn3d *scene, int speed) {
  // Changing a speed also moves the current frame at once, since frames are computed from the
  // count on each read.
  if (scene) scene->quaternspeed = static_cast<uint32_t>(speed);
}
int vk_scn3d_getmorphspeed(vk_tscn3d *scene) { return scene ? static_cast<int>(scene->morphspeed) : 0; }
void vk_scn3d_setmorphspeed(vk_tscn3d *scene, int speed) {
  if (scene) scene->morphspeed = static_cast<uint32_t>(speed);
}
int vk_scn3d_getnbmaxanim(vk_tscn3d *scene) { return scene ? scene->nbmaxanim : 0; }
int vk_scn3d_getcount(vk_tscn3d *scene) { return scene ? static_cast<int>(scene->count) : 0; }
void vk_scn3d_setcount(vk_tscn3d *scene, int numframe) {
  if (scene) scene->count = static_cast<uint32_t>(numframe);
}
void vk_scn3d_addcount(vk_tscn3d *scene, int numframe) {
  // Unsigned addition wraps, so a negative numframe steps the count back.
  if (scene) scene->count += static_cast<uint32_t>(numframe);
}
int vk_scn3d_getcameracount(vk_tscn3d *scene) {
  return scene ? static_cast<int>(scaledcount(scene->cameraspeed, scene->count)) : 0;
}
void vk_scn3d_setcameracount(vk_tscn3d *scene, int numframe) {
  // Camera, key and morph frames share one count, so setting one moves the others: frame 5 at
  // camera speed 32768 stores count 10, which is morph frame 10 at morph speed 65536.
  if (scene) scene->count = countof(scene->cameraspeed, static_cast<uint32_t>(numframe));
}
int vk_scn3d_getquaterncount(vk_tscn3d *scene) {
  return scene ? static_cast<int>(scaledcount(scene->quaternspeed, scene->count)) : 0;
}
void vk_scn3d_setquaterncount(vk_tscn3d *scene, int numframe) {
  if (scene) scene->count = countof(scene->quaternspeed, static_cast<uint32_t>(numframe));
}
int vk_scn3d_getmorphcount(vk_tscn3d *scene) {
  return scene ? static_cast<int>(scaledcount(scene->morphspeed, scene->count)) : 0;
}
void vk_scn3d_setmorphcount(vk_tscn3d *scene, int numframe) {
  if (scene) scene->count = countof(scene->morphspeed, static_cast<uint32_t>(numframe));
}

void vk_scn3d_getcamera(vk_tscn3d *scene, float *x, float *y, float *z) {
  // A null scene reads as zeros, and each output pointer may be null when that value is not
  // wanted.
  vk_tvector3 v = scene ? scene->camerapos : vk_tvector3{0, 0, 0};
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}

void vk_scn3d_getenvlightcolor(vk_tscn3d *scene, float *red, float *green, float *blue) {
  vk_tvector3 v = scene ? scene->envlightcolor : vk_tvector3{0, 0, 0};
  if (red) *red = v.x;
  if (green) *green = v.y;
  if (blue) *blue = v.z;
}

vk_tgeom *vk_scn3d_getgeom(vk_tscn3d *scene) { return scene ? scene->geom.get() : nullptr; }
void vk_scn3d_setgeom(vk_tscn3d *scene, vk_tgeom *geom) {
  if (scene == nullptr) return;
  // The scene owns its geometry: the old one is freed when replaced and the current one by
  // freecontent. Setting the same pointer again must not free it.
  if (scene->geom && scene->geom.get() != geom) vk_geom_free(scene->geom.get());
  scene->geom = geom;
}
void *vk_scn3d_getstaticgeomhandle(vk_tscn3d *scene) { return scene ? scene->staticgeomhandle.get() : nullptr; }
void vk_scn3d_setstaticgeomhandle(vk_tscn3d *scene, void *handle) {
  // Just stores the handle, without unloading an earlier one; vk_scn3d_uninstall is where a stored
  // handle is unloaded.
  if (scene) scene->staticgeomhandle = handle;
}
void *vk_scn3d_getdynamicgeomhandle(vk_tscn3d *scene) { return scene ? scene->dynamicgeomhandle.get() : nullptr; }
void vk_scn3d_setdynamicgeomhandle(vk_tscn3d *scene, void *handle) {
  if (scene) scene->dynamicgeomhandle = handle;
}
int vk_scn3d_getnbcameraanim(vk_tscn3d *scene) { return scene ? scene->nbcameraanim : 0; }
