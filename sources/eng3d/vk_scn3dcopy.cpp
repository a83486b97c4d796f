// Structural operations on scenes: the deep copy, the merge of one object's mesh into another's,
// the appending of an empty object, the custom matrix mode, the material of a bitmap name and the
// welding test.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_array.h"
#include "core/vk_str.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// The array functions take a list of any type as untyped cells plus a cell size, so this cast
// relies on vk_ref having one layout whatever it points to.
template <typename T>
vk_ref<void> *cells(vk_ref<T> *list) {
  return reinterpret_cast<vk_ref<void> *>(list);
}

// A copy of count cells of size bytes, or null.
template <typename T>
void copyowned(int32_t count, vk_ref<T> *list) {
  // On entry the list still holds the source's pointer, carried over by the byte copy of the
  // enclosing struct. It is cleared first, so an empty list ends as null instead of sharing the
  // source's array.
  T *source = list->get();
  *list = nullptr;
  if (source == nullptr || count <= 0) return;
  *list = static_cast<T *>(vk_mem_copyalloc(source, static_cast<int>(sizeof(T)) * count, VK_HERE));
}

// The cell arrives as a byte copy of the source's; each pointer in it is replaced in place, with
// the counts already copied giving the sizes.
void copycell(vk_tobj3d *cell, vk_tscn3d *copy) {
  // Kept aside because the cell's own record is zeroed before the octree copy reads it.
  const vk_toctree source = cell->octree;
  cell->parentclass = nullptr;
  cell->deleteparentclass = nullptr;
  copyowned(cell->nbchild, &cell->child);
  copyowned(cell->nbpoint, &cell->pointsrc3d);
  copyowned(cell->nbnormal, &cell->normalsrc);
  copyowned(cell->nbface, &cell->face);
  copyowned(cell->nbpointface, &cell->pointface);
  copyowned(cell->nbquaternanim, &cell->quaternanim);
  copyowned(cell->nbmorphpoint, &cell->morphpoint);
  copyowned(cell->nbmorphnormal, &cell->morphnormal);
  // A single matrix, not an array; a null one stays null.
  copyowned(1, &cell->custommatrix);
  // The transformed arrays are not duplicated, only detached, so that the copy never writes into
  // the source's.
  cell->pointdst3d = nullptr;
  cell->pointdst2d = nullptr;
  cell->normaldst = nullptr;
  memset(&cell->octree, 0, sizeof cell->octree);
  if (source.nbnode > 0 || source.nbexclude > 0) {
    vk_toctree *o = vk_eng3d_octree().copy(const_cast<vk_toctree *>(&source));
    if (o) {
      cell->octree = *o;
      // The record's content now lives inside the cell, so the header that came with the separate
      // allocation is reset and only the outer block is freed, not the arrays it points to.
      cell->octree.header = vk_tobjectheader{};
      vk_mem_dealloc(o, VK_HERE);
    }
  }
  vk_scn3dintern::bindcell(cell, copy);
}

// Inserts at index *count, the end of the list, and raises the count; with nothing to add, both
// stay as they are.
template <typename T>
void append(int32_t *count, vk_ref<T> *list, int n, const T *source) {
  if (n <= 0 || source == nullptr) return;
  vk_array_insertarray(count, cells(list), sizeof(T), *count, n, source, VK_HERE);
}

}  // namespace

vk_tscn3d *vk_scn3d_copy(vk_tscn3d *scene) {
  if (scene == nullptr) return nullptr;
  auto *copy = static_cast<vk_tscn3d *>(vk_mem_copyalloc(scene, sizeof *scene, VK_HERE));
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copyowned(copy->nbmaterial3d, &copy->material3d);
  vk_material3d_arrayclaim(copy->nbmaterial3d, copy->material3d.get());
  for (int i = 0; copy->material3d && i < copy->nbmaterial3d; i++) {
    vk_tmaterial3d &m = copy->material3d[i];
    m.parentclass = nullptr;
    m.deleteparentclass = nullptr;
    m.bitmap = m.bitmap ? vk_bitmap_copy(m.bitmap.get()) : nullptr;
    // The copy uploads its own textures when it is installed.
    m.handle3d = nullptr;
  }
  copyowned(copy->nbobj3d, &copy->obj3d);
  // The cell array must be duplicated before this loop, otherwise copycell would rewrite the
  // source's cells.
  for (int i = 0; copy->obj3d && i < copy->nbobj3d; i++) copycell(copy->obj3d.get() + i, copy);
  copyowned(copy->nbparentobj3d, &copy->parentobj3d);
  copyowned(copy->nbcameraanim, &copy->cameraanim);
  copy->geom = nullptr;
  // The source's driver geometry stays the source's: the copy draws once installed itself.
  copy->staticgeomhandle = nullptr;
  copy->dynamicgeomhandle = nullptr;
  return copy;
}

// Appends the source's mesh to the target's and leaves the source object in the scene. Equal or
// out-of-range indices do nothing.
void vk_scn3d_mergeobj3d(vk_tscn3d *scene, int target, int source) {
  if (scene == nullptr || target == source || source < 0 || source >= scene->nbobj3d || target < 0 ||
      target >= scene->nbobj3d)
    return;
  vk_tobj3d *t = scene->obj3d.get() + target, *s = scene->obj3d.get() + source;
  // The sizes before any append are the offsets for the source's indices. With 8 points and 36
  // corners in the target, a source corner on point 2 moves to point 10, and a face starting at
  // corner 3 starts at 39.
  int points = t->nbpoint, pointfaces = t->nbpointface, faces = t->nbface;
  // Decided before the appends, since they change the counts compared here. A target without
  // points needs no normal array of its own.
  bool normals = t->nbnormal == t->nbpoint && s->nbnormal == s->nbpoint && s->normalsrc &&
                 (t->normalsrc || t->nbpoint == 0);
  vk_scn3dintern::emptyoctree(t);
  // Points are relative to their object's position: with the source at x 10 and the target at x 4,
  // a point at 1 becomes 7, the same place in the scene.
  vk_tvector3 shift = {s->pos.x - t->pos.x, s->pos.y - t->pos.y, s->pos.z - t->pos.z};
  append(&t->nbpoint, &t->pointsrc3d, s->nbpoint, s->pointsrc3d.get());
  for (int i = points; i < t->nbpoint; i++) {
    t->pointsrc3d[i].x += shift.x;
    t->pointsrc3d[i].y += shift.y;
    t->pointsrc3d[i].z += shift.z;
  }
  append(&t->nbface, &t->face, s->nbface, s->face.get());
  for (int i = faces; i < t->nbface; i++) t->face[i].firstpointface += pointfaces;
  append(&t->nbpointface, &t->pointface, s->nbpointface, s->pointface.get());
  for (int i = pointfaces; i < t->nbpointface; i++) t->pointface[i].pointindex += points;
  // A normal per point: the source's follow the target's, or there are none.
  if (normals)
    append(&t->nbnormal, &t->normalsrc, s->nbnormal, s->normalsrc.get());
  else
    vk_obj3d_dropnormals(t);
  // The morph data covers only the points the target had before the merge, so it is dropped.
  t->nbmorphanim = 0;
  vk_array_free(&t->nbmorphpoint, cells(&t->morphpoint), VK_HERE);
  vk_array_free(&t->nbmorphnormal, cells(&t->morphnormal), VK_HERE);
  vk_scn3dintern::bindcell(t, scene);
  vk_obj3d_computesphere(t);
}

void vk_scn3d_insertobj3d(vk_tscn3d *scene, const char *name, float posx, float posy, float posz) {
  if (scene == nullptr) return;
  int index = scene->nbobj3d;
  vk_array_insertcell(&scene->nbobj3d, cells(&scene->obj3d), sizeof(vk_tobj3d), index, VK_HERE);
  // Taken only after the insertion, which may move the whole array.
  vk_tobj3d *cell = scene->obj3d.get() + index;
  vk_obj3d_setname(cell, name ? name : "");
  cell->pos = {posx, posy, posz};
  // The cells may have moved: their holders let go of them.
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &c = scene->obj3d[i];
    if (!c.parentclass) continue;
    // Both fields are cleared before the release call, so the callback finds a cell that is
    // already let go.
    void *holder = c.parentclass;
    vk_tdeleteparentclass release = c.deleteparentclass;
    c.parentclass = nullptr;
    c.deleteparentclass = nullptr;
    if (release) release(holder);
  }
  vk_scn3dintern::bindcell(cell, scene);
  cell->parent = -1;
  vk_scn3d_unlinkobj3d(scene, index);
}

// The two modes exclude each other: both bits are cleared first, and any other type, such as 0,
// leaves neither set.
void vk_scn3d_setcustommatrixtype(vk_tscn3d *scene, int type) {
  if (scene == nullptr) return;
  scene->flag &= ~(vk_scn3d_flagcustommatrixreplace | vk_scn3d_flagcustommatrixmultiply);
  if (type == vk_scn3d_flagcustommatrixreplace || type == vk_scn3d_flagcustommatrixmultiply)
    scene->flag |= static_cast<uint32_t>(type);
}

// Returns the first match, skipping materials without a bitmap. The pointer leads into the scene's
// own array, so it lasts only as long as that array stays in place.
vk_tmaterial3d *vk_scn3d_getnamedmaterial3d(vk_tscn3d *scene, const char *material3dname) {
  if (scene == nullptr || material3dname == nullptr) return nullptr;
  for (int i = 0; scene->material3d && i < scene->nbmaterial3d; i++) {
    vk_tmaterial3d *m = scene->material3d.get() + i;
    if (m->bitmap && vk_str_cmpcase(vk_bitmap_getname(m->bitmap.get()), material3dname) == 0) return m;
  }
  return nullptr;
}

// One object with fewer points than face corners is enough, since some corners must then share a
// point. A cube of 12 triangles has 36 corners: 8 points give 1, 36 points give 0.
int vk_scn3d_iswelded(vk_tscn3d *scene) {
  for (int i = 0; scene && i < scene->nbobj3d; i++) {
    const vk_tobj3d &o = scene->obj3d[i];
    int64_t corners = 0;
    for (int f = 0; o.face && f < o.nbface; f++) corners += o.face[f].nbpoint;
    if (o.nbpoint < corners) return 1;
  }
  return 0;
}
