// 3D objects edited and queried: quaternion keys and morph frames, points, normals, faces and face
// points, bounds, face and vertex normals and the two inside tests. Bad indices make getters give
// 0 (or zeros) and setters do nothing; nothing here prints.
#include <cmath>
#include <cstring>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// Typed forms of the plain arrays of the cell.
template <typename T>
T *insertcells(int *count, vk_ref<T> *array, int pos, int n, const T *source) {
  // The array functions take an untyped pointer by address, since growing may move the block. The
  // work is done on this local handle and the result written back, so any raw pointer into the
  // array taken before the call must be looked up again.
  vk_ref<void> p = array->get();
  void *at = source ? vk_array_insertarray(count, &p, sizeof(T), pos, n, source, VK_HERE)
                    : vk_array_insertblock(count, &p, sizeof(T), pos, n, VK_HERE);
  *array = static_cast<T *>(p.get());
  // Address of the first new cell. Callers take null as a failed insert and then leave the rest of
  // the object as it was.
  return static_cast<T *>(at);
}

// Removes n cells at pos when they all exist; true when it did.
template <typename T>
bool deletecells(int *count, vk_ref<T> *array, int64_t pos, int64_t n) {
  // Position and count are 64-bit because callers pass products of frames and points. The range
  // goes whole or not at all: with 24 cells, removing 16 from cell 16 asks for 32 and changes
  // nothing. Once this test passes both values fit an int, which makes the casts below exact.
  if (pos < 0 || n <= 0 || pos + n > *count) return false;
  vk_ref<void> p = array->get();
  vk_array_deleteblock(count, &p, sizeof(T), static_cast<int>(pos), static_cast<int>(n), VK_HERE);
  *array = static_cast<T *>(p.get());
  return true;
}

template <typename T>
void freecells(int *count, vk_ref<T> *array) {
  // The release works on a local handle, so the object's own pointer has to be nulled at the end
  // or it would keep the address of the old block.
  vk_ref<void> p = array->get();
  if (*count == 0 && p.get()) vk_mem_dealloc(p.get(), VK_HERE);
  vk_array_free(count, &p, VK_HERE);
  *array = nullptr;
}

vk_tvector3 sub(const vk_tvector3 &a, const vk_tvector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vk_tvector3 add(const vk_tvector3 &a, const vk_tvector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vk_tvector3 cross(const vk_tvector3 &a, const vk_tvector3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const vk_tvector3 &a, const vk_tvector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The triangle normal: (p1 - p0) x (p2 - p1), not normalised.
vk_tvector3 trianglenormal(const vk_tvector3 &p0, const vk_tvector3 &p1, const vk_tvector3 &p2) {
  // For (0,0,0), (1,0,0), (1,1,0) this is (1,0,0) x (0,1,0) = (0,0,1). The length is twice the
  // triangle's area, so the sums made by the callers weigh big triangles more than small ones.
  return cross(sub(p1, p0), sub(p2, p1));
}
// Divided by its length, unless the length is 0 or 1.
void normalise(vk_tvector3 *v) {
  // A zero vector stays zero instead of becoming NaN; the normal getters test for that afterwards
  // and put a default direction in its place.
  float len = std::sqrt(dot(*v, *v));
  if (len != 0.0f && len != 1.0f) *v = {v->x / len, v->y / len, v->z / len};
}

// Shared end of the vector getters: a null v gives zeros, so a failed lookup needs no branch of
// its own. The three output pointers must not be null.
void setvector(vk_tvector3 *v, float *x, float *y, float *z) {
  *x = v ? v->x : 0.0f;
  *y = v ? v->y : 0.0f;
  *z = v ? v->z : 0.0f;
}

// One bounds check for points, normals and their per-frame buffers. A null array is refused
// whatever the count says, which matters for buffers that share the count of another array.
vk_tvector3 *element(vk_ref<vk_tvector3> array, int count, int index) {
  return array && index >= 0 && index < count ? array.get() + index : nullptr;
}

// Most callers pass obj and numface unchecked and test the result for null, so they depend on this
// lookup to refuse bad ones.
vk_tobj3dface *faceof(vk_tobj3d *obj, int numface) { return vk_obj3d_getindexedface(obj, numface); }
bool channelok(int channel) { return channel >= 0 && channel < vk_obj3d_nbchannel; }

// The face point at position numpoint of a face (null for a bad face, position or run).
vk_tobj3dpointface *facepoint(vk_tobj3d *obj, int numface, int numpoint) {
  // numpoint is a position inside the face, not an index into the shared array: with a run
  // starting at 12, position 2 is face point 14.
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr || numpoint < 0 || numpoint >= face->nbpoint) return nullptr;
  return vk_obj3d_getindexedpointface(obj, face->firstpointface + numpoint);
}

// Point i of the object placed at its position (pos + source point), zeros outside the points.
vk_tvector3 placed(const vk_tobj3d *obj, int i) {
  // An index outside the points counts as a zero source point, so the result is then the object's
  // position itself. Callers that want plain zeros must check the index first.
  if (obj->pointsrc3d && i >= 0 && i < obj->nbpoint) return add(obj->pos, obj->pointsrc3d[i]);
  return obj->pos;
}

// Whether the per-frame buffers exist: they must follow the counts.
void rebind(vk_tobj3d *obj) {
  // An object that has none of these buffers yet is left without them. Call this after the last
  // count has changed, since the buffers are made from the counts.
  if (obj->scn3d || obj->pointdst3d || obj->pointdst2d || obj->normaldst) vk_obj3d_makepointer(obj, obj->scn3d);
}

// The frame count is derived, not kept by hand: 24 morph cells for 8 points are 3 frames, and an
// incomplete last frame is not counted. It has to be redone after a change to either count.
void recount(vk_tobj3d *obj) { obj->nbmorphanim = obj->nbpoint > 0 ? obj->nbmorphpoint / obj->nbpoint : 0; }

// Every key on the side of its predecessor: a key whose rotation makes a negative product with
// the one before (its difference longer than their sum) is negated.
void signrule(vk_tobj3d *obj) {
  // q and -q are the same rotation, but blending between keys of opposite sign takes the long way
  // round. The pass runs forward, so each key is compared with a predecessor already corrected,
  // and one flip can cause others further on. (0,0,0,1) followed by (0,0,0,-1) gives d = -1 and
  // the second becomes (0,0,0,1).
  vk_tquatern *q = obj->quaternanim;
  for (int i = 0; q && i + 1 < obj->nbquaternanim; i++) {
    double d = static_cast<double>(q[i].x) * q[i + 1].x + static_cast<double>(q[i].y) * q[i + 1].y +
               static_cast<double>(q[i].z) * q[i + 1].z + static_cast<double>(q[i].w) * q[i + 1].w;
    if (d < 0) {
      // Just the four rotation members change sign; the other members of the key are not part of
      // the rotation and stay.
      q[i + 1].x = -q[i + 1].x;
      q[i + 1].y = -q[i + 1].y;
      q[i + 1].z = -q[i + 1].z;
      q[i + 1].w = -q[i + 1].w;
    }
  }
}

// Removes the face's run of face points and the face itself.
void removeface(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr) return;
  // Copied now because both are still needed after the arrays start to change. Runs lying behind
  // this one move down by its length: with starts 0, 3, 6 and three points each, removing the
  // middle face turns 6 into 3.
  int first = face->firstpointface, n = face->nbpoint;
  for (int f = 0; f < obj->nbface; f++)
    if (obj->face[f].firstpointface > first) obj->face[f].firstpointface -= n;
  deletecells(&obj->nbpointface, &obj->pointface, first, n);
  // Later faces move down one index here, so a loop over faces must look at the same index again
  // after a removal.
  deletecells(&obj->nbface, &obj->face, numface, 1);
}

// The face point normal's contributions of one occurrence at position s of a face of n points.
vk_tvector3 occurrence(const vk_tobj3d *obj, const vk_tobj3dface &face, int s) {
  // The face is treated as a fan of triangles around its point 0, and a corner collects the
  // triangles it belongs to. With n = 4 the fan is (0,1,2) and (0,2,3): corners 0 and 2 get both,
  // corner 1 the first, corner 3 the second.
  int n = face.nbpoint;
  const vk_tobj3dpointface *pf = obj->pointface.get() + face.firstpointface;
  auto p = [&](int k) { return placed(obj, pf[k].pointindex); };
  vk_tvector3 sum = {0, 0, 0};
  if (s == 0) {
    for (int k = 2; k <= n - 1; k++) sum = add(sum, trianglenormal(p(0), p(k - 1), p(k)));
  } else if (s == 1) {
    // Position 1 is tested before the last position, so a face of two points comes here and gives
    // zero rather than reading a third point.
    if (n > 2) sum = trianglenormal(p(0), p(1), p(2));
  } else if (s == n - 1) {
    sum = trianglenormal(p(0), p(n - 2), p(n - 1));
  } else {
    sum = add(trianglenormal(p(0), p(s - 1), p(s)), trianglenormal(p(0), p(s), p(s + 1)));
  }
  return sum;
}

bool faceusable(const vk_tobj3d *obj, const vk_tobj3dface &face) {
  // This has to pass before a face's run is read straight from the pointface array, as those reads
  // have no bounds check of their own.
  return vk_obj3d_isfacevalid(const_cast<vk_tobj3d *>(obj), &face) != 0;
}

// The inside test over points given by point(i) and a sphere centre.
template <typename Point>
int inside(vk_tobj3d *obj, const vk_tvector3 &t, const vk_tvector3 &centre, Point point) {
  vk_profile_addelementcount(vk_profileelementid_nbcollision, 1);
  vk_tvector3 d = sub(t, centre);
  // Cheap rejection by the bounding sphere before any face is looked at. The negated form also
  // sends a NaN distance to 0; a point exactly on the sphere goes on to the faces.
  if (!(std::sqrt(dot(d, d)) <= obj->sphere)) return 0;
  vk_profile_addelementcount(vk_profileelementid_nbcolprimitive, obj->nbface);
  for (int f = 0; f < obj->nbface; f++) {
    const vk_tobj3dface &face = obj->face[f];
    // A skipped face does not reject the point. If no face is usable, every point within the
    // sphere counts as inside.
    if (face.nbpoint < 3 || !faceusable(obj, face)) continue;
    const vk_tobj3dpointface *pf = obj->pointface.get() + face.firstpointface;
    vk_tvector3 p0 = point(pf[0].pointindex);
    vk_tvector3 rel = sub(t, p0);
    // The point must be on the back of each fan triangle's plane, which describes the inside of a
    // convex object whose normals face outwards. With a triangle in the plane z = 0 and normal
    // (0,0,1), z = 0.5 gives 0.5 and is outside, while z = -0.5 passes. A point on the plane gives
    // 0 and counts as inside.
    for (int k = 1; k + 1 < face.nbpoint; k++)
      if (dot(trianglenormal(p0, point(pf[k].pointindex), point(pf[k + 1].pointindex)), rel) > 0) return 0;
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Quaternion keys

void vk_obj3d_insertquaternanim(vk_tobj3d *obj, int numframe, const vk_tquatern *quatern) {
  // numframe may equal the number of keys, which appends.
  if (obj == nullptr || quatern == nullptr || numframe < 0 || numframe > obj->nbquaternanim) return;
  // The key is copied first because quatern may point into the very array that the insert is about
  // to move.
  vk_tquatern key = *quatern;
  vk_obj3d_deleteoctree(obj);
  // The sign rule runs over the whole list, as the new key can change which sign its successors
  // need.
  if (insertcells(&obj->nbquaternanim, &obj->quaternanim, numframe, 1, &key)) signrule(obj);
}

void vk_obj3d_deletequaternanim(vk_tobj3d *obj, int numframe) {
  if (obj) deletecells(&obj->nbquaternanim, &obj->quaternanim, numframe, 1);
}

void vk_obj3d_freequaternanim(vk_tobj3d *obj) {
  if (obj) freecells(&obj->nbquaternanim, &obj->quaternanim);
}

void vk_obj3d_getindexedquaternanim(vk_tobj3d *obj, int index, vk_tquatern *quatern) {
  if (quatern == nullptr) return;
  // The fallback is zero in w too, so it is not the identity rotation and must not be used as one.
  if (obj && obj->quaternanim && index >= 0 && index < obj->nbquaternanim)
    *quatern = obj->quaternanim[index];
  else
    *quatern = {0, 0, 0, 0, 0, 0, 0};
}

void vk_obj3d_setindexedquaternanim(vk_tobj3d *obj, int index, const vk_tquatern *quatern) {
  // The key must already exist: unlike the insert, an index equal to the count is refused.
  if (obj == nullptr || quatern == nullptr || !obj->quaternanim || index < 0 || index >= obj->nbquaternanim) return;
  obj->quaternanim[index] = *quatern;
  // The stored key may be negated to match its predecessor, and later keys may follow, so reading
  // it back can give the opposite signs for the same rotation.
  signrule(obj);
}

// ---------------------------------------------------------------------------------------------
// Morph frames and whole animations

void vk_obj3d_dropnormals(vk_tobj3d *obj) {
  if (obj == nullptr || obj->nbnormal == 0) return;
  // normaldst has no count of its own (it goes by nbnormal), so it is released directly and not
  // through freecells.
  if (obj->normaldst) vk_mem_dealloc(obj->normaldst, VK_HERE);
  obj->normaldst = nullptr;
  freecells(&obj->nbmorphnormal, &obj->morphnormal);
  freecells(&obj->nbnormal, &obj->normalsrc);
  // Last, so that the remaining buffers are made again for an object without normals.
  rebind(obj);
}

void vk_obj3d_computesphere(vk_tobj3d *obj) {
  // Without points the previous sphere and size are kept.
  if (obj == nullptr || obj->nbpoint <= 0 || !obj->pointsrc3d) return;
  // The box starts at a real point; starting at zero would pull the origin into the bounds of an
  // object that lies away from it.
  vk_tvector3 lo = obj->pointsrc3d[0], hi = lo;
  auto take = [&](const vk_tvector3 &p) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  };
  for (int i = 0; i < obj->nbpoint; i++) take(obj->pointsrc3d[i]);
  // All morph frames count, so the sphere holds for whichever frame is shown.
  for (int i = 0; obj->morphpoint && i < obj->nbmorphpoint; i++) take(obj->morphpoint[i]);
  // Centre and half diagonal of the box, relative to the object since pos is not added. A box from
  // (0,0,0) to (2,4,4) gives centre (1,2,2), radius 3 and size (1.5,2.5,2.5). The sphere encloses
  // the points but need not be the smallest that does.
  obj->spherepos = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  vk_tvector3 h = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  obj->sphere = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
  obj->size = {h.x + 0.5f, h.y + 0.5f, h.z + 0.5f};
}

void vk_obj3d_insertmorphanim(vk_tobj3d *obj, int numframe) {
  if (obj == nullptr || obj->nbpoint <= 0 || numframe < 0 || numframe > obj->nbmorphanim) return;
  vk_obj3d_deleteoctree(obj);
  // The new frame brings no normals, and the normal runs must match the morph frames, so the
  // normals go.
  vk_obj3d_dropnormals(obj);
  // Frames lie one after another with one cell per point: with 8 points, frame 2 starts at cell
  // 16. The product is 64-bit so that a large frame number cannot overflow before it is checked.
  int64_t at = static_cast<int64_t>(numframe) * obj->nbpoint;
  if (at > obj->nbmorphpoint) return;
  insertcells<vk_tvector3>(&obj->nbmorphpoint, &obj->morphpoint, static_cast<int>(at), obj->nbpoint, nullptr);
  recount(obj);
  vk_obj3d_computesphere(obj);
}

int vk_obj3d_insertmorphanimobj3d(vk_tobj3d *obj, int numframe, vk_tobj3d *obj2) {
  if (obj == nullptr) return 0;
  // The frame is built from the second object's source points, so both objects need the same
  // number of points. -1 means refused with nothing changed; 0 is returned on success and also for
  // a null obj.
  if (obj2 == nullptr || obj->nbpoint <= 0 || obj->nbpoint != obj2->nbpoint || !obj2->pointsrc3d) return -1;
  int64_t at = static_cast<int64_t>(numframe) * obj->nbpoint;
  if (numframe < 0 || numframe > obj->nbmorphanim || at > obj->nbmorphpoint) return -1;
  vk_obj3d_deleteoctree(obj);
  vk_obj3d_dropnormals(obj);
  // The second object may be the first: its points are copied aside by the insert.
  insertcells<vk_tvector3>(&obj->nbmorphpoint, &obj->morphpoint, static_cast<int>(at), obj->nbpoint, obj2->pointsrc3d);
  // Normals come along if obj2 has one per point and the normal run already reaches this cell;
  // otherwise there would be a gap before them.
  if (obj2->nbnormal == obj->nbpoint && obj2->normalsrc && at <= obj->nbmorphnormal)
    insertcells<vk_tvector3>(&obj->nbmorphnormal, &obj->morphnormal, static_cast<int>(at), obj2->nbnormal,
                             obj2->normalsrc);
  recount(obj);
  vk_obj3d_computesphere(obj);
  return 0;
}

void vk_obj3d_deletemorphanim(vk_tobj3d *obj, int numframe, int nbframe) {
  if (obj == nullptr) return;
  // Frames turned into cells. A range reaching past the last frame is refused whole by
  // deletecells, for points and normals separately.
  int64_t at = static_cast<int64_t>(numframe) * obj->nbpoint, n = static_cast<int64_t>(nbframe) * obj->nbpoint;
  if (numframe >= 0 && nbframe > 0) {
    deletecells(&obj->nbmorphpoint, &obj->morphpoint, at, n);
    deletecells(&obj->nbmorphnormal, &obj->morphnormal, at, n);
  }
  recount(obj);
}

void vk_obj3d_freemorphanim(vk_tobj3d *obj) {
  if (obj == nullptr) return;
  freecells(&obj->nbmorphpoint, &obj->morphpoint);
  freecells(&obj->nbmorphnormal, &obj->morphnormal);
  obj->nbmorphanim = 0;
}

void vk_obj3d_getindexedmorphanim(vk_tobj3d *obj, int index, int vertex, float *x, float *y, float *z) {
  vk_tvector3 *p = nullptr;
  // Frame and vertex are checked apart, since the combined cell could be valid for a wrong pair:
  // with 8 points, frame 1 and vertex 9 is cell 17, which belongs to frame 2.
  if (obj && index >= 0 && index < obj->nbmorphanim && vertex >= 0 && vertex < obj->nbpoint)
    p = element(obj->morphpoint, obj->nbmorphpoint, index * obj->nbpoint + vertex);
  setvector(p, x, y, z);
}

void vk_obj3d_setindexedmorphanim(vk_tobj3d *obj, int index, int vertex, float x, float y, float z) {
  if (obj == nullptr || index < 0 || index >= obj->nbmorphanim || vertex < 0 || vertex >= obj->nbpoint) return;
  // This first lookup is a check: a refused call must not cost the object its normals.
  vk_tvector3 *p = element(obj->morphpoint, obj->nbmorphpoint, index * obj->nbpoint + vertex);
  if (p == nullptr) return;
  // The normals were made for the old shape. The cell is looked up afresh after this call, not
  // through p.
  vk_obj3d_dropnormals(obj);
  *element(obj->morphpoint, obj->nbmorphpoint, index * obj->nbpoint + vertex) = {x, y, z};
  vk_obj3d_computesphere(obj);
}

void vk_obj3d_insertanim(vk_tobj3d *obj, int numframe, vk_tobj3d *obj2) {
  if (obj == nullptr || obj2 == nullptr) return;
  vk_obj3d_deleteoctree(obj);
  // Keys and morph frames are independent: each is inserted if its own conditions hold, and one
  // being refused does not stop the other.
  if (obj2->nbquaternanim > 0 && obj2->quaternanim && numframe >= 0 && numframe <= obj->nbquaternanim)
    insertcells(&obj->nbquaternanim, &obj->quaternanim, numframe, obj2->nbquaternanim, obj2->quaternanim.get());
  if (obj->nbpoint > 0 && obj->nbpoint == obj2->nbpoint && numframe >= 0) {
    // The whole morph run of obj2 goes in as one piece: with 8 points, 24 cells inserted at frame
    // 2 enter at cell 16 and add 3 frames.
    int64_t at = static_cast<int64_t>(numframe) * obj->nbpoint;
    if (obj2->nbmorphpoint > 0 && obj2->morphpoint && at <= obj->nbmorphpoint)
      insertcells(&obj->nbmorphpoint, &obj->morphpoint, static_cast<int>(at), obj2->nbmorphpoint,
                  obj2->morphpoint.get());
    if (obj2->nbmorphnormal > 0 && obj2->morphnormal && at <= obj->nbmorphnormal)
      insertcells(&obj->nbmorphnormal, &obj->morphnormal, static_cast<int>(at), obj2->nbmorphnormal,
                  obj2->morphnormal.get());
    recount(obj);
  }
  if (obj2->nbmorphpoint > 0) vk_obj3d_computesphere(obj);
}

void vk_obj3d_deleteanim(vk_tobj3d *obj, int numframe, int nbframe) {
  if (obj == nullptr || numframe < 0 || nbframe <= 0) return;
  // The same frame range is taken from keys, morph normals and morph points, but each list loses
  // it just when it has the whole range. An object with keys alone therefore works too.
  deletecells(&obj->nbquaternanim, &obj->quaternanim, numframe, nbframe);
  int64_t at = static_cast<int64_t>(numframe) * obj->nbpoint, n = static_cast<int64_t>(nbframe) * obj->nbpoint;
  deletecells(&obj->nbmorphnormal, &obj->morphnormal, at, n);
  deletecells(&obj->nbmorphpoint, &obj->morphpoint, at, n);
  if (obj->nbpoint > 0) recount(obj);
}

void vk_obj3d_freeanim(vk_tobj3d *obj) {
  if (obj == nullptr) return;
  freecells(&obj->nbquaternanim, &obj->quaternanim);
  vk_obj3d_freemorphanim(obj);
}

// ---------------------------------------------------------------------------------------------
// Points and normals

void vk_obj3d_insertpoint(vk_tobj3d *obj, float x, float y, float z) {
  if (obj == nullptr) return;
  // Both are taken before the insert raises nbpoint, because the frame positions below need the
  // old count. Frame k ends at k * (n + 1) + n, as each earlier frame has already grown by one:
  // with n = 8 and 2 frames the cells are 8 and 17. The point is appended, so existing point
  // indices stay valid.
  const int n = obj->nbpoint, frames = obj->nbmorphanim;
  vk_tvector3 p = {x, y, z}, zero = {0, 0, 0};
  if (!insertcells(&obj->nbpoint, &obj->pointsrc3d, n, 1, &p)) return;
  // The point joins every morph frame (where it stays put), and gets a zero normal where the
  // object has normals, in the frames too: the runs keep their length.
  if (frames > 0 && obj->nbmorphpoint == static_cast<int64_t>(frames) * n)
    for (int k = 0; k < frames; k++) insertcells(&obj->nbmorphpoint, &obj->morphpoint, k * (n + 1) + n, 1, &p);
  if (obj->nbnormal > 0) {
    insertcells(&obj->nbnormal, &obj->normalsrc, obj->nbnormal, 1, &zero);
    if (frames > 0 && obj->nbmorphnormal == static_cast<int64_t>(frames) * n)
      for (int k = 0; k < frames; k++) insertcells(&obj->nbmorphnormal, &obj->morphnormal, k * (n + 1) + n, 1, &zero);
  }
  recount(obj);
  // After all runs have grown, so that the buffers are made once for the final counts.
  rebind(obj);
}

void vk_obj3d_deletepoint(vk_tobj3d *obj, int numpoint) {
  if (obj == nullptr || numpoint < 0 || numpoint >= obj->nbpoint) return;
  vk_obj3d_deleteoctree(obj);
  // Faces using the point go first, while the indices still mean the old numbering. After a
  // removal f stays, because the next face has moved into its place.
  for (int f = 0; f < obj->nbface;) {
    const vk_tobj3dface &face = obj->face[f];
    bool uses = false;
    for (int k = 0; k < face.nbpoint; k++) {
      vk_tobj3dpointface *pf = vk_obj3d_getindexedpointface(obj, face.firstpointface + k);
      if (pf && pf->pointindex == numpoint) uses = true;
    }
    if (uses)
      removeface(obj, f);
    else
      f++;
  }
  // The points above close up, so their indices drop by one: with point 4 deleted, 7 becomes 6.
  // The faces that used the point itself are already gone.
  for (int i = 0; i < obj->nbpointface; i++)
    if (obj->pointface[i].pointindex > numpoint) obj->pointface[i].pointindex--;
  const int n = obj->nbpoint;
  // From the last frame to the first, so that a removal does not shift the cells still to be
  // removed. With 8 points, 2 frames and point 3, cell 11 goes and then cell 3.
  for (int k = obj->nbmorphanim - 1; k >= 0; k--) {
    deletecells(&obj->nbmorphpoint, &obj->morphpoint, static_cast<int64_t>(k) * n + numpoint, 1);
    deletecells(&obj->nbmorphnormal, &obj->morphnormal, static_cast<int64_t>(k) * n + numpoint, 1);
  }
  deletecells(&obj->nbnormal, &obj->normalsrc, numpoint, 1);
  deletecells(&obj->nbpoint, &obj->pointsrc3d, numpoint, 1);
  recount(obj);
  rebind(obj);
}

void vk_obj3d_getpointsrc3d(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  // The stored value, without the object's position.
  setvector(obj ? element(obj->pointsrc3d, obj->nbpoint, index) : nullptr, x, y, z);
}
void vk_obj3d_setpointsrc3d(vk_tobj3d *obj, int index, float x, float y, float z) {
  vk_tvector3 *p = obj ? element(obj->pointsrc3d, obj->nbpoint, index) : nullptr;
  if (p == nullptr) return;
  // Deleted after the index check, so a refused call keeps the octree. The sphere is not
  // recomputed here; vk_obj3d_computesphere does that.
  vk_obj3d_deleteoctree(obj);
  *p = {x, y, z};
}
void vk_obj3d_getpointdst3d(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  // The per-frame buffers have no counts of their own and go by nbpoint. Before they exist the
  // pointer is null and the result is zeros.
  setvector(obj ? element(obj->pointdst3d, obj->nbpoint, index) : nullptr, x, y, z);
}
void vk_obj3d_setpointdst3d(vk_tobj3d *obj, int index, float x, float y, float z) {
  if (vk_tvector3 *p = obj ? element(obj->pointdst3d, obj->nbpoint, index) : nullptr) *p = {x, y, z};
}
void vk_obj3d_getpointdst2d(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  setvector(obj ? element(obj->pointdst2d, obj->nbpoint, index) : nullptr, x, y, z);
}
void vk_obj3d_setpointdst2d(vk_tobj3d *obj, int index, float x, float y, float z) {
  if (vk_tvector3 *p = obj ? element(obj->pointdst2d, obj->nbpoint, index) : nullptr) *p = {x, y, z};
}
void vk_obj3d_getnormalsrc(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  setvector(obj ? element(obj->normalsrc, obj->nbnormal, index) : nullptr, x, y, z);
}
void vk_obj3d_setnormalsrc(vk_tobj3d *obj, int index, float x, float y, float z) {
  if (vk_tvector3 *p = obj ? element(obj->normalsrc, obj->nbnormal, index) : nullptr) *p = {x, y, z};
}
void vk_obj3d_getnormaldst(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  // Counted by nbnormal, not nbpoint: an object without normals gives zeros here.
  setvector(obj ? element(obj->normaldst, obj->nbnormal, index) : nullptr, x, y, z);
}
void vk_obj3d_setnormaldst(vk_tobj3d *obj, int index, float x, float y, float z) {
  if (vk_tvector3 *p = obj ? element(obj->normaldst, obj->nbnormal, index) : nullptr) *p = {x, y, z};
}

// ---------------------------------------------------------------------------------------------
// Faces and face points

void vk_obj3d_insertface(vk_tobj3d *obj, int index0, int index1, int index2) {
  if (obj == nullptr) return;
  const int points[3] = {index0, index1, index2};
  // All three points must exist before anything is added. The same index given twice is accepted.
  for (int p : points)
    if (p < 0 || p >= obj->nbpoint) return;
  vk_tobj3dface face = {};
  face.nbpoint = 3;
  face.nbchannel = 1;
  face.effectchannel = 3;
  face.smoothinggroup = 1;
  for (int c = 0; c < vk_obj3d_nbchannel; c++) {
    // This is one of the opaque modes of vk_obj3d_setfacerender, which agrees with the zero flag
    // of a new face. The colour is opaque white.
    face.render[c] = 2;
    for (int k = 0; k < 4; k++) face.color[c][k] = 255;
  }
  // The run starts where the array ends now: with 12 face points it is 12 to 14. The points go in
  // before the face, so a failed insert leaves no face pointing at a run that does not exist.
  face.firstpointface = obj->nbpointface;
  vk_tobj3dpointface pf[3] = {};
  for (int k = 0; k < 3; k++) pf[k].pointindex = points[k];
  if (!insertcells(&obj->nbpointface, &obj->pointface, obj->nbpointface, 3, pf)) return;
  insertcells(&obj->nbface, &obj->face, obj->nbface, 1, &face);
}

void vk_obj3d_deleteface(vk_tobj3d *obj, int numface) {
  // Checked first, so a bad index leaves the octree in place.
  if (faceof(obj, numface) == nullptr) return;
  vk_obj3d_deleteoctree(obj);
  removeface(obj, numface);
}

int vk_obj3d_getfacerender(vk_tobj3d *obj, int numface, int channel) {
  vk_tobj3dface *face = faceof(obj, numface);
  return face && channelok(channel) ? face->render[channel] : 0;
}

void vk_obj3d_setfacerender(vk_tobj3d *obj, int numface, int channel, int render) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr || !channelok(channel) || render < 0 || render > 25) return;
  face->render[channel] = static_cast<uint8_t>(render);
  // Channel 0 alone decides whether the face is opaque or blended; the other channels just store
  // their mode.
  if (channel != 0) return;
  vk_scn3dintern::dropcolcache(&obj->octree);
  bool opaque = render == 2 || render == 7 || render == 12 || render == 17 || render == 19 || render == 24;
  // Going back to an opaque mode clears the face's own bit. The object's fastgeom flag, once
  // cleared for a blended face, is not set again here.
  if (opaque) {
    face->flag &= ~static_cast<uint32_t>(vk_obj3dface_flaglast);
  } else {
    face->flag |= vk_obj3dface_flaglast;
    // A blended face is sorted with the frame's faces: drawn at once it would write no depth,
    // and an opaque face drawn after it would cover it.
    obj->flag &= ~static_cast<uint32_t>(vk_obj3d_flagfastgeom);
  }
}

int vk_obj3d_getfacenbchannel(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  return face ? face->nbchannel : 0;
}

void vk_obj3d_setfacenbchannel(vk_tobj3d *obj, int numface, int nbchannel) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr || nbchannel < 1 || nbchannel > vk_obj3d_nbchannel) return;
  // The old count is brought into range first, because the loop reads channel j - 1 and writes
  // channel j.
  int a = face->nbchannel < 1 ? 1 : (face->nbchannel > vk_obj3d_nbchannel ? int{vk_obj3d_nbchannel} : int{face->nbchannel});
  // Each new channel starts with the coordinates of the one before: going from 1 to 3, channel 1
  // copies 0 and channel 2 copies 1. When the count falls nothing is copied, and the old
  // coordinates stay until a later rise overwrites them.
  for (int k = 0; k < face->nbpoint && a < nbchannel; k++) {
    vk_tobj3dpointface *pf = vk_obj3d_getindexedpointface(obj, face->firstpointface + k);
    if (pf == nullptr) continue;
    for (int j = a; j < nbchannel; j++) {
      pf->coordx[j] = pf->coordx[j - 1];
      pf->coordy[j] = pf->coordy[j - 1];
    }
  }
  face->nbchannel = static_cast<uint8_t>(nbchannel);
}

int vk_obj3d_getfaceeffectchannel(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  // A bad face gives 3 here, not 0: the value a new face has and the setter falls back to.
  return face ? face->effectchannel : 3;
}

void vk_obj3d_setfaceeffectchannel(vk_tobj3d *obj, int numface, int effectchannel) {
  // A channel out of range is not refused but stored as 3.
  if (vk_tobj3dface *face = faceof(obj, numface))
    face->effectchannel = static_cast<uint8_t>(channelok(effectchannel) ? effectchannel : 3);
}

int vk_obj3d_getfacesmoothinggroup(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  // The fallback is 1, the group of a new face; the setter uses it as well for values that do not
  // fit 16 bits.
  return face ? face->smoothinggroup : 1;
}

void vk_obj3d_setfacesmoothinggroup(vk_tobj3d *obj, int numface, int smoothinggroup) {
  if (vk_tobj3dface *face = faceof(obj, numface))
    face->smoothinggroup = static_cast<uint16_t>(smoothinggroup >= 0 && smoothinggroup <= 65535 ? smoothinggroup : 1);
}

void vk_obj3d_getfacecolor(vk_tobj3d *obj, int numface, int channel, int *alpha, int *red, int *green, int *blue) {
  vk_tobj3dface *face = faceof(obj, numface);
  // The four bytes are kept in the order alpha, red, green, blue, the same as for face points.
  bool ok = face && channelok(channel);
  *alpha = ok ? face->color[channel][0] : 0;
  *red = ok ? face->color[channel][1] : 0;
  *green = ok ? face->color[channel][2] : 0;
  *blue = ok ? face->color[channel][3] : 0;
}

void vk_obj3d_setfacecolor(vk_tobj3d *obj, int numface, int channel, int alpha, int red, int green, int blue) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr || !channelok(channel)) return;
  // The casts keep the low 8 bits, so 256 would become 0; callers should pass 0 to 255.
  face->color[channel][0] = static_cast<uint8_t>(alpha);
  face->color[channel][1] = static_cast<uint8_t>(red);
  face->color[channel][2] = static_cast<uint8_t>(green);
  face->color[channel][3] = static_cast<uint8_t>(blue);
}

int vk_obj3d_getfacematerial(vk_tobj3d *obj, int numface, int channel) {
  vk_tobj3dface *face = faceof(obj, numface);
  return face && channelok(channel) ? face->material[channel] : 0;
}

void vk_obj3d_setfacematerial(vk_tobj3d *obj, int numface, int channel, int material) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face && channelok(channel)) face->material[channel] = material;
}

int vk_obj3d_getfaceflag(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  return face ? static_cast<int>(face->flag) : 0;
}

void vk_obj3d_setfaceflag(vk_tobj3d *obj, int numface, int flag) {
  vk_tobj3dface *face = faceof(obj, numface);
  if (face == nullptr) return;
  // The whole word is replaced, including the flaglast bit kept by vk_obj3d_setfacerender. A
  // caller changing one bit should read the flags first and write them back.
  face->flag = static_cast<uint32_t>(flag);
  vk_scn3dintern::dropcolcache(&obj->octree);
}

int vk_obj3d_getnbpointface(vk_tobj3d *obj, int numface) {
  vk_tobj3dface *face = faceof(obj, numface);
  return face ? face->nbpoint : 0;
}

void vk_obj3d_deletefacepoint(vk_tobj3d *obj, int numface, int numpoint) {
  if (facepoint(obj, numface, numpoint) == nullptr) return;
  vk_obj3d_deleteoctree(obj);
  vk_tobj3dface *face = faceof(obj, numface);
  // Index in the shared array. Runs starting behind it move down by one: with the run at 6 and
  // position 1, f is 7 and a run at 9 becomes 8. The face's own start is never greater than f, so
  // it stays even when its first point goes.
  int f = face->firstpointface + numpoint;
  for (int k = 0; k < obj->nbface; k++)
    if (obj->face[k].firstpointface > f) obj->face[k].firstpointface--;
  deletecells(&obj->nbpointface, &obj->pointface, f, 1);
  // face is still good here because only the pointface array was changed. A face left with fewer
  // than three points is kept; the inside tests and vk_obj3d_getnormalface pass over it.
  face->nbpoint--;
}

int vk_obj3d_getpointfaceindex(vk_tobj3d *obj, int numface, int numpoint) {
  vk_tobj3dpointface *pf = facepoint(obj, numface, numpoint);
  // 0 is also a valid point index, so the result alone does not tell a bad position from point 0.
  return pf ? pf->pointindex : 0;
}

void vk_obj3d_getpointface(vk_tobj3d *obj, int numface, int numpoint, float *x, float *y, float *z) {
  vk_tobj3dpointface *pf = facepoint(obj, numface, numpoint);
  vk_tvector3 p = {0, 0, 0};
  // The range is checked here because placed would answer a bad index with the object's position,
  // where this getter gives zeros.
  if (pf && pf->pointindex >= 0 && pf->pointindex < obj->nbpoint) p = placed(obj, pf->pointindex);
  setvector(&p, x, y, z);
}

void vk_obj3d_getpointfacecoordmap(vk_tobj3d *obj, int numface, int numpoint, int channel, float *coordx,
                                   float *coordy) {
  vk_tobj3dpointface *pf = channelok(channel) ? facepoint(obj, numface, numpoint) : nullptr;
  *coordx = pf ? pf->coordx[channel] : 0.0f;
  *coordy = pf ? pf->coordy[channel] : 0.0f;
}

void vk_obj3d_setpointfacecoordmap(vk_tobj3d *obj, int numface, int numpoint, int channel, float coordx,
                                   float coordy) {
  vk_tobj3dpointface *pf = channelok(channel) ? facepoint(obj, numface, numpoint) : nullptr;
  if (pf == nullptr) return;
  // Coordinates are held within -65535 to 65535: 70000 is stored as 65535.
  auto clamp = [](float v) { return v < -65535.0f ? -65535.0f : (v > 65535.0f ? 65535.0f : v); };
  pf->coordx[channel] = clamp(coordx);
  pf->coordy[channel] = clamp(coordy);
}

void vk_obj3d_getpointfacecolor(vk_tobj3d *obj, int numface, int numpoint, int *alpha, int *red, int *green,
                                int *blue) {
  vk_tobj3dpointface *pf = facepoint(obj, numface, numpoint);
  *alpha = pf ? pf->colorsrc[0] : 0;
  *red = pf ? pf->colorsrc[1] : 0;
  *green = pf ? pf->colorsrc[2] : 0;
  *blue = pf ? pf->colorsrc[3] : 0;
}

void vk_obj3d_setpointfacecolor(vk_tobj3d *obj, int numface, int numpoint, int alpha, int red, int green, int blue) {
  vk_tobj3dpointface *pf = facepoint(obj, numface, numpoint);
  if (pf == nullptr) return;
  pf->colorsrc[0] = static_cast<uint8_t>(alpha);
  pf->colorsrc[1] = static_cast<uint8_t>(red);
  pf->colorsrc[2] = static_cast<uint8_t>(green);
  pf->colorsrc[3] = static_cast<uint8_t>(blue);
}

// ---------------------------------------------------------------------------------------------
// Queries

void vk_obj3d_calculatebox(vk_tobj3d *obj, float *xmin, float *xmax, float *ymin, float *ymax, float *zmin,
                           float *zmax) {
  *xmin = *xmax = *ymin = *ymax = *zmin = *zmax = 0.0f;
  if (obj == nullptr || obj->nbpoint <= 0 || !obj->pointsrc3d) return;
  // Placed by the object's position and nothing else, with no rotation: at pos x = 10, points from
  // -1 to 1 give 9 to 11.
  vk_tvector3 lo = add(obj->pos, obj->pointsrc3d[0]), hi = lo;
  auto take = [&](const vk_tvector3 &q) {
    vk_tvector3 p = add(obj->pos, q);
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  };
  for (int i = 0; i < obj->nbpoint; i++) take(obj->pointsrc3d[i]);
  // Morph frames are included, so the box covers the whole animation and can be larger than the
  // shape in any one frame.
  for (int i = 0; obj->morphpoint && i < obj->nbmorphpoint; i++) take(obj->morphpoint[i]);
  *xmin = lo.x;
  *xmax = hi.x;
  *ymin = lo.y;
  *ymax = hi.y;
  *zmin = lo.z;
  *zmax = hi.z;
}

void vk_obj3d_getfacecenter(vk_tobj3d *obj, int index, float *x, float *y, float *z) {
  vk_tobj3dface *face = faceof(obj, index);
  vk_tvector3 sum = {0, 0, 0};
  if (face && face->nbpoint > 0 && faceusable(obj, *face)) {
    // The mean of the corners, each with the same weight. It is not the centre of area, and a
    // point used twice in the face counts twice.
    for (int k = 0; k < face->nbpoint; k++) sum = add(sum, placed(obj, obj->pointface[face->firstpointface + k].pointindex));
    float n = static_cast<float>(face->nbpoint);
    sum = {sum.x / n, sum.y / n, sum.z / n};
  }
  setvector(&sum, x, y, z);
}

void vk_obj3d_getnormalface(vk_tobj3d *obj, int numface, float *x, float *y, float *z) {
  vk_tobj3dface *face = faceof(obj, numface);
  vk_tvector3 n = {0, 0, 0};
  if (face && face->nbpoint >= 3 && faceusable(obj, *face)) {
    const vk_tobj3dpointface *pf = obj->pointface.get() + face->firstpointface;
    vk_tvector3 p0 = placed(obj, pf[0].pointindex);
    // The fan triangles are summed before normalising, so a face that is not flat gets an average
    // weighted by area.
    for (int k = 1; k + 1 < face->nbpoint; k++)
      n = add(n, trianglenormal(p0, placed(obj, pf[k].pointindex), placed(obj, pf[k + 1].pointindex)));
    normalise(&n);
  }
  // After normalising the length is about 1, or 0 for a face without area; 0.25 is the square of
  // 0.5 and tells the two apart. The negated test also catches NaN. A bad face ends here too, so
  // it gives (0,-1,0) and not zeros.
  if (!(dot(n, n) >= 0.25f)) n = {0, -1, 0};
  setvector(&n, x, y, z);
}

void vk_obj3d_getnormalfacepoint(vk_tobj3d *obj, int numface, int numpoint, float *x, float *y, float *z) {
  vk_tobj3dpointface *pf = facepoint(obj, numface, numpoint);
  vk_tvector3 n = {0, 0, 0};
  // Unlike vk_obj3d_getnormalface, a bad face or position gives zeros here; the default direction
  // is for normals that cancel out or have no area.
  if (pf == nullptr || !faceusable(obj, obj->face[numface])) {
    setvector(&n, x, y, z);
    return;
  }
  const int p = pf->pointindex;
  // Stored normals go first and are returned as they are, without normalising. They are found by
  // the point's index, so every face sharing the point gets the same one.
  if (obj->nbnormal != 0) {
    setvector(element(obj->normalsrc, obj->nbnormal, p), x, y, z);
    return;
  }
  // With any of these flags the normal is smooth, summed over all faces that use the point; with
  // none of them just the given face counts. Smoothing groups are not looked at.
  const uint32_t shared = vk_obj3d_flagforcenormal | vk_obj3d_flagenvlight | vk_obj3d_flagenvmap | vk_obj3d_flagrefmap |
                          vk_obj3d_flagabsmap | vk_obj3d_flagsmoothlight | vk_obj3d_flagsimplelight |
                          vk_obj3d_flagembossbumpmap;
  auto over = [&](int f) {
    const vk_tobj3dface &face = obj->face[f];
    if (!faceusable(obj, face)) return;
    // A face may hold the point more than once, so there is no early stop and each position adds
    // its own triangles.
    for (int s = 0; s < face.nbpoint; s++)
      if (obj->pointface[face.firstpointface + s].pointindex == p) n = add(n, occurrence(obj, face, s));
  };
  if (obj->flag & shared)
    for (int f = 0; f < obj->nbface; f++) over(f);
  else
    over(numface);
  normalise(&n);
  // Here the length itself is compared with 0.5, the same limit as the squared 0.25 in
  // vk_obj3d_getnormalface.
  if (!(std::sqrt(dot(n, n)) >= 0.5f)) n = {0, -0.9999f, 0};
  setvector(&n, x, y, z);
}

int vk_obj3d_testcol3dinsidesrc(vk_tobj3d *obj, float x, float y, float z) {
  if (obj == nullptr) return 0;
  // spherepos is relative to the object, so pos is added to the centre just as placed adds it to
  // the points.
  return inside(obj, {x, y, z}, add(obj->pos, obj->spherepos), [obj](int i) { return placed(obj, i); });
}

int vk_obj3d_testcol3dinsidedst(vk_tobj3d *obj, float x, float y, float z) {
  if (obj == nullptr) return 0;
  const vk_tvector3 zero = {0, 0, 0};
  // sphereposdst and the pointdst3d points are used as they stand, without pos, so they must have
  // been filled for the current frame and x, y, z must be in the same space. The radius is the one
  // of the source shape. A point missing from the buffer reads as the origin.
  return inside(obj, {x, y, z}, obj->sphereposdst, [obj, &zero](int i) {
    const vk_tvector3 *p = element(obj->pointdst3d, obj->nbpoint, i);
    return p ? *p : zero;
  });
}
