// Accessors of 3D objects that the back ends, the face submission and the game world
// call directly.
#include "eng3d/vk_obj3d.h"

#include "core/vk_mem.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// Gives exactly 0 or 1 rather than the masked bit. That matters most for the marker, which is bit
// 31: returned raw as an int it would not be 1. A null object reads as 0.
int hasflag(const vk_tobj3d *obj, uint32_t flag) { return obj && (obj->flag & flag) ? 1 : 0; }

// Touches only the bits in flag and leaves the rest of the word alone, so setters can run in any
// sequence. With a word of 0x12, setting 0x1 gives 0x13 and clearing 0x2 from that gives 0x11.
void setflag(vk_tobj3d *obj, uint32_t flag, bool on) {
  if (obj == nullptr) return;
  if (on)
    obj->flag |= flag;
  else
    obj->flag &= ~flag;
}

// A null vector stands for a missing object and gives three zeros. All three outputs are written
// without a test, so callers must pass real addresses even for a component they do not want.
void getvector(const vk_tvector3 *v, float *x, float *y, float *z) {
  *x = v ? v->x : 0.0f;
  *y = v ? v->y : 0.0f;
  *z = v ? v->z : 0.0f;
}

}  // namespace

void vk_obj3d_getpos(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(obj ? &obj->pos : nullptr, x, y, z); }
void vk_obj3d_getposdst(vk_tobj3d *obj, float *x, float *y, float *z) {
  getvector(obj ? &obj->posdst : nullptr, x, y, z);
}
// This is the address of the object's own matrix, not a copy: writing through it changes the
// object, and it lives only as long as the cell.
float *vk_obj3d_getmatrix(vk_tobj3d *obj) { return obj ? obj->matrix.m : nullptr; }
float vk_obj3d_getsphere(vk_tobj3d *obj) { return obj->sphere; }
void vk_obj3d_getspherepos(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(&obj->spherepos, x, y, z); }
void vk_obj3d_getsize(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(&obj->size, x, y, z); }

int vk_obj3d_isdisplay(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdisplay); }
void vk_obj3d_hide(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flaghidden, true); }
void vk_obj3d_unhide(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flaghidden, false); }
int vk_obj3d_ishidden(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaghidden); }
int vk_obj3d_isstaticgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagstaticgeom); }
int vk_obj3d_isdynamicgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicgeom); }
int vk_obj3d_isfastgeom(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagfastgeom); }
int vk_obj3d_isdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamiclightset); }
int vk_obj3d_isresetdynamiclightset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagresetdynamiclightset); }
int vk_obj3d_isdynamicuvset(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamicuvset); }
void vk_obj3d_setmarker(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagmarker, true); }
void vk_obj3d_resetmarker(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagmarker, false); }
int vk_obj3d_ismarker(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagmarker); }
int vk_obj3d_getcollisionid(vk_tobj3d *obj) { return obj->collisionid; }
int vk_obj3d_getnbpoint(vk_tobj3d *obj) { return obj->nbpoint; }
int vk_obj3d_getnbface(vk_tobj3d *obj) { return obj ? obj->nbface : 0; }
int vk_obj3d_getnbquaternanim(vk_tobj3d *obj) { return obj ? obj->nbquaternanim : 0; }
int vk_obj3d_getnbmorphanim(vk_tobj3d *obj) { return obj ? obj->nbmorphanim : 0; }

// A fan of n corners makes n - 2 triangles, so a triangle and a quad together count 1 + 2 = 3. The
// sum is made again at every call, at a cost that grows with the number of faces.
int vk_obj3d_getnbtriangle(vk_tobj3d *obj) {
  if (obj == nullptr || obj->face.get() == nullptr) return 0;
  int total = 0;
  for (int i = 0; i < obj->nbface; i++) total += obj->face.get()[i].nbpoint - 2;
  return total;
}

// The address points into the face array itself, so it is dead once the faces are freed. The
// octree's resolver goes through here too, which is why the bounds test has to stay.
vk_tobj3dface *vk_obj3d_getindexedface(vk_tobj3d *obj, int index) {
  return obj && obj->face.get() && index >= 0 && index < obj->nbface ? obj->face.get() + index : nullptr;
}

vk_tobj3dpointface *vk_obj3d_getindexedpointface(vk_tobj3d *obj, int index) {
  return obj && obj->pointface.get() && index >= 0 && index < obj->nbpointface ? obj->pointface.get() + index
                                                                                : nullptr;
}

int vk_obj3d_isfacevalid(vk_tobj3d *obj, const vk_tobj3dface *face) {
  if (obj == nullptr || face == nullptr || obj->pointface.get() == nullptr) return 0;
  // Widened to 64 bits so that adding the count to a first index near the int limit cannot wrap to
  // a negative number and pass the range test.
  int64_t first = face->firstpointface, count = face->nbpoint;
  // The run may end exactly at the array's end: with 10 face points, first 7 and 3 corners pass (7
  // + 3 = 10), while first 8 fails (11). This must come before the loop, which reads the whole
  // run.
  if (first < 0 || first + count > obj->nbpointface) return 0;
  const vk_tobj3dpointface *pointface = obj->pointface.get() + first;
  for (int64_t i = 0; i < count; i++)
    if (pointface[i].pointindex < 0 || pointface[i].pointindex >= obj->nbpoint) return 0;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Binding and release


namespace {

// Takes the address of the reference so that it can null it after the release. A second call on
// the same field then does nothing.
void freeblock(vk_ref<vk_tvector3> *block) {
  if (block->get()) vk_mem_dealloc(block->get(), VK_HERE);
  *block = nullptr;
}

// Face index of the object as an address (null outside its faces): its octree's resolver.
void *faceat(int index, void *obj) { return vk_obj3d_getindexedface(static_cast<vk_tobj3d *>(obj), index); }

// A count of zero or less gives null instead of an empty block, which is how an object without
// normals ends up with no normal buffer. At 12 bytes a vector, 100 points take 1200 bytes.
vk_tvector3 *newblock(int count) {
  return count > 0 ? static_cast<vk_tvector3 *>(vk_mem_alloc(count * static_cast<int>(sizeof(vk_tvector3)), VK_HERE))
                   : nullptr;
}

// Releases a counted array and clears pointer and count together, so that loops over the count and
// the null tests of the accessors agree that nothing is left.
template <typename T>
void freearray(int *count, vk_ref<T> *array) {
  // The array release takes an untyped reference, so it works on this local one. The object's
  // typed field does not follow it and has to be nulled separately.
  vk_ref<void> p = array->get();
  vk_array_free(count, &p, VK_HERE);
  *array = nullptr;
  *count = 0;
}

}  // namespace

void vk_obj3d_deleteoctree(vk_tobj3d *obj) {
  if (obj == nullptr) return;
  // The owner's value and release stay for the scene's free.
  vk_tobjectheader header = obj->octree.header;
  // The cache is dropped while the octree is still whole, before its contents are deleted.
  vk_scn3dintern::dropcolcache(&obj->octree);
  vk_eng3d_octree().deleteall(&obj->octree);
  obj->octree.header = header;
}

// May be called again on a bound object: the old per-frame buffers are released before new ones
// are made, so addresses taken from them earlier are dead. The scene is only stored, not owned.
void vk_obj3d_makepointer(vk_tobj3d *obj, vk_tscn3d *scene) {
  if (obj == nullptr) return;
  obj->scn3d = scene;
  freeblock(&obj->pointdst2d);
  freeblock(&obj->pointdst3d);
  // Sizes come from the counts as they stand now, so these must be set first. With 8 points and no
  // normals this makes two blocks of 96 bytes and leaves the normal buffer null.
  obj->pointdst3d = newblock(obj->nbpoint);
  obj->pointdst2d = newblock(obj->nbpoint);
  freeblock(&obj->normaldst);
  obj->normaldst = newblock(obj->nbnormal);
  // The octree gets the resolver with this object as its context, so the face array must already
  // be in its final place. A face index outside the array resolves to null.
  vk_eng3d_octree().updatepointer(&obj->octree, faceat, obj);
}

// Leaves the name, flags, scene and parent class alone, and does not call the parent class's
// release function.
void vk_obj3d_freearrays(vk_tobj3d *obj) {
  if (obj == nullptr) return;
  // Goes first, while the faces the octree refers to still exist.
  vk_obj3d_deleteoctree(obj);
  freearray(&obj->nbchild, &obj->child);
  freearray(&obj->nbquaternanim, &obj->quaternanim);
  freearray(&obj->nbmorphpoint, &obj->morphpoint);
  freearray(&obj->nbmorphnormal, &obj->morphnormal);
  // The frames have no array of their own, being runs inside the morph points, so their count is
  // cleared by hand.
  obj->nbmorphanim = 0;
  freearray(&obj->nbpointface, &obj->pointface);
  freearray(&obj->nbface, &obj->face);
  // The per-frame buffers have no count of their own and were plain allocations, hence the other
  // release helper.
  freeblock(&obj->pointdst3d);
  freeblock(&obj->pointdst2d);
  freeblock(&obj->normaldst);
  freearray(&obj->nbnormal, &obj->normalsrc);
  freearray(&obj->nbpoint, &obj->pointsrc3d);
  // Matrices come from the maths module's allocator and must go back to it, not to the plain
  // memory release.
  if (obj->custommatrix.get()) vk_math_matrixfree(obj->custommatrix.get());
  obj->custommatrix = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Object-level operations and flags


char *vk_obj3d_getname(vk_tobj3d *obj) { return obj ? obj->name : nullptr; }

void vk_obj3d_setname(vk_tobj3d *obj, const char *name) {
  if (obj == nullptr) return;
  int k = 0;
  // The last byte is kept for the terminator: a name of 70 characters keeps its first 63, with the
  // zero at index 63. A null name gives an empty one.
  for (; name && name[k] && k < vk_obj3d_namesize - 1; k++) obj->name[k] = name[k];
  obj->name[k] = 0;
}

void *vk_obj3d_getparentclass(vk_tobj3d *obj) { return obj ? obj->parentclass.get() : nullptr; }

// Stores the pair and nothing more: the release function is not run here, neither for the value
// being replaced nor for the new one.
void vk_obj3d_setparentclass(vk_tobj3d *obj, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (obj == nullptr) return;
  obj->parentclass = parentclass;
  obj->deleteparentclass = deleteparentclass;
}

// The octree is emptied even when the position does not change. The absolute position and the
// matrices are not recomputed here.
void vk_obj3d_setpos(vk_tobj3d *obj, float x, float y, float z) {
  if (obj == nullptr) return;
  obj->pos = {x, y, z};
  vk_obj3d_deleteoctree(obj);
}

void vk_obj3d_getabspos(vk_tobj3d *obj, float *x, float *y, float *z) { getvector(obj ? &obj->abspos : nullptr, x, y, z); }
void vk_obj3d_getsphereposdst(vk_tobj3d *obj, float *x, float *y, float *z) {
  getvector(obj ? &obj->sphereposdst : nullptr, x, y, z);
}
float *vk_obj3d_getabsmatrix(vk_tobj3d *obj) { return obj ? obj->absmatrix.m : nullptr; }
float *vk_obj3d_getcustommatrix(vk_tobj3d *obj) { return obj && obj->custommatrix ? obj->custommatrix->m : nullptr; }

// The new matrix is all zeros, not an identity, so the caller has to fill it through
// vk_obj3d_getcustommatrix. If the allocation gives null, the object simply stays without one.
void vk_obj3d_insertcustommatrix(vk_tobj3d *obj) {
  if (obj == nullptr || obj->custommatrix) return;
  vk_tmatrix *m = vk_math_matrixnew();
  if (m)
    for (float &v : m->m) v = 0.0f;
  obj->custommatrix = m;
}

// Any address obtained from vk_obj3d_getcustommatrix is dead after this.
void vk_obj3d_deletecustommatrix(vk_tobj3d *obj) {
  if (obj == nullptr || !obj->custommatrix) return;
  vk_math_matrixfree(obj->custommatrix);
  obj->custommatrix = nullptr;
}

void vk_obj3d_setcollisionid(vk_tobj3d *obj, int collisionid) {
  if (obj) obj->collisionid = collisionid;
}
int vk_obj3d_getzlimitmin(vk_tobj3d *obj) { return obj ? obj->zlimitmin : 0; }
int vk_obj3d_getzlimitmax(vk_tobj3d *obj) { return obj ? obj->zlimitmax : 0; }
// Values up to 16, negative ones included, become 0: 16 is stored as 0, 17 as 17. Reading back may
// therefore differ from what was set.
void vk_obj3d_setzlimitmin(vk_tobj3d *obj, int limit) {
  if (obj) obj->zlimitmin = limit <= 16 ? 0 : limit;
}
void vk_obj3d_setzlimitmax(vk_tobj3d *obj, int limit) {
  if (obj) obj->zlimitmax = limit <= 16 ? 0 : limit;
}

void vk_obj3d_setsprite(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsprite, true); }
void vk_obj3d_resetsprite(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsprite, false); }
int vk_obj3d_issprite(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagsprite); }
// The argument is unnamed because it is ignored: passing 0 sets the bit as well.
void vk_obj3d_setforcenormal(vk_tobj3d *obj, int) { setflag(obj, vk_obj3d_flagforcenormal, true); }
int vk_obj3d_getforcenormal(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagforcenormal); }
void vk_obj3d_setenvlight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagenvlight, true); }
void vk_obj3d_unsetenvlight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagenvlight, false); }
int vk_obj3d_getenvlight(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagenvlight); }
void vk_obj3d_setenvmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagenvmap, true); }
void vk_obj3d_unsetenvmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagenvmap, false); }
int vk_obj3d_getenvmap(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagenvmap); }
// The mapping bits do not exclude each other. Setting envmap (0x10), refmap (0x20) and absmap
// (0x40) in turn leaves 0x70, so a caller who wants just one must unset the others.
void vk_obj3d_setrefmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagrefmap, true); }
void vk_obj3d_unsetrefmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagrefmap, false); }
int vk_obj3d_getrefmap(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagrefmap); }
void vk_obj3d_setabsmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagabsmap, true); }
void vk_obj3d_unsetabsmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagabsmap, false); }
int vk_obj3d_getabsmap(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagabsmap); }
void vk_obj3d_setsmoothlight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsmoothlight, true); }
void vk_obj3d_unsetsmoothlight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsmoothlight, false); }
int vk_obj3d_getsmoothlight(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagsmoothlight); }
// Does not clear the smooth light bit; both can be set at once.
void vk_obj3d_setsimplelight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsimplelight, true); }
void vk_obj3d_unsetsimplelight(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagsimplelight, false); }
int vk_obj3d_getsimplelight(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagsimplelight); }
// Only zero or non-zero is kept: a lod of 3 reads back as 1.
void vk_obj3d_setlod(vk_tobj3d *obj, int lod) { setflag(obj, vk_obj3d_flaglod, lod != 0); }
int vk_obj3d_getlod(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaglod); }
void vk_obj3d_setdynamic(vk_tobj3d *obj, int dynamic) { setflag(obj, vk_obj3d_flagdynamic, dynamic != 0); }
int vk_obj3d_getdynamic(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagdynamic); }
void vk_obj3d_setembossbumpmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagembossbumpmap, true); }
void vk_obj3d_unsetembossbumpmap(vk_tobj3d *obj) { setflag(obj, vk_obj3d_flagembossbumpmap, false); }
int vk_obj3d_getembossbumpmap(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flagembossbumpmap); }
// The static, dynamic and fast geometry bits are independent, so switching an object from one to
// another takes two calls, one with 0 and one with 1.
void vk_obj3d_setstaticgeom(vk_tobj3d *obj, int flag) { setflag(obj, vk_obj3d_flagstaticgeom, flag != 0); }
void vk_obj3d_setdynamicgeom(vk_tobj3d *obj, int flag) { setflag(obj, vk_obj3d_flagdynamicgeom, flag != 0); }
void vk_obj3d_setfastgeom(vk_tobj3d *obj, int flag) { setflag(obj, vk_obj3d_flagfastgeom, flag != 0); }
void vk_obj3d_setgeomnolightning(vk_tobj3d *obj, int flag) { setflag(obj, vk_obj3d_flaggeomnolightning, flag != 0); }
int vk_obj3d_isgeomnolightning(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaggeomnolightning); }
void vk_obj3d_setgeomnocoordmap(vk_tobj3d *obj, int flag) { setflag(obj, vk_obj3d_flaggeomnocoordmap, flag != 0); }
int vk_obj3d_isgeomnocoordmap(vk_tobj3d *obj) { return hasflag(obj, vk_obj3d_flaggeomnocoordmap); }
