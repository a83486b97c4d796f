// Scene face emission: which faces of a placed and projected object go to the face submission,
// with how much clipping and at which depth. Runs on the calling thread, but for the face tests
// and the filling of the faces' cells ahead, which a display's jobs run for their objects.
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_eng3dsubmitroad.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dsector.h"

namespace {

constexpr uint32_t kwindow = vk_obj3d_flagclipx | vk_obj3d_flagclipy;

struct context {
  vk_tscn3d *scene;
  vk_tobj3d *obj;
  uint32_t clip;  // window-clip bits (clipx, clipy)
  bool sector;    // drawn as a world sector: the node test also asks the world
  void *world;
  int numsector;
  const struct triangles *road;  // the object's triangle road, null for the general one
};

struct extent {
  float xmin, xmax, ymin, ymax, zmin, zmax;
};

const vk_tvector3 &cornerof(const vk_tobj3d *obj, const vk_tobj3dface *face, int i) {
  return obj->pointdst2d[obj->pointface[face->firstpointface + i].pointindex];
}

// std::fmin and std::fmax (a value that is not a number gives way to the other), inlined.
inline float lower(float a, float b) { return b < a || a != a ? b : a; }
inline float higher(float a, float b) { return b > a || a != a ? b : a; }

extent extentof(const vk_tobj3d *obj, const vk_tobj3dface *face) {
  const vk_tvector3 &p = cornerof(obj, face, 0);
  extent e{p.x, p.x, p.y, p.y, p.z, p.z};
  for (int i = 1; i < face->nbpoint; i++) {
    const vk_tvector3 &q = cornerof(obj, face, i);
    e.xmin = lower(e.xmin, q.x);
    e.xmax = higher(e.xmax, q.x);
    e.ymin = lower(e.ymin, q.y);
    e.ymax = higher(e.ymax, q.y);
    e.zmin = lower(e.zmin, q.z);
    e.zmax = higher(e.zmax, q.z);
  }
  return e;
}

// A fan triangle (first point, i, i + 1) turned to the camera: a negative 2D cross product.
bool facesthecamera(const vk_tobj3d *obj, const vk_tobj3dface *face) {
  if (face->nbpoint < 3) return false;
  const vk_tvector3 &a = cornerof(obj, face, 0);
  for (int i = 1; i + 1 < face->nbpoint; i++) {
    const vk_tvector3 &b = cornerof(obj, face, i), &c = cornerof(obj, face, i + 1);
    if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0) return true;
  }
  return false;
}

bool hardwaretransform() { return (vk_eng3d_state.flag & vk_eng3d_flaghardwaretransform) != 0; }

// The face's corners were found inside the object's points before it came here.
void submitunclipped(vk_tobj3d *obj, vk_tobj3dface *face, uint32_t clip) {
  if (hardwaretransform())
    vk_eng3d_insertobj3dvalidface(obj, face, true);
  else if (clip & kwindow)
    vk_eng3d_insertobj3dfaces(obj, face);
  else
    vk_eng3d_insertobj3dvalidface(obj, face, false);
}

// Whether the object's kept triangles of one channel may go down the submission's triangle road:
// software, wholly inside the window, not drawn at once, its projected points there.
bool triangleroad(const vk_tobj3d *obj, uint32_t clip) {
  return !hardwaretransform() && !(clip & kwindow) && !(obj->flag & vk_obj3d_flagfastgeom) &&
         obj->pointdst2d.get() != nullptr && !vk_eng3d_plainroads();
}

// submitunclipped of a face the tests kept, through the triangle road when it is a triangle of
// one channel and road is triangleroad's answer for its object; corner: the projected points of a
// triangle's three face points when its tests found them (the road then reads them as they are).
inline void submitkept(vk_tobj3d *obj, vk_tobj3dface *face, uint32_t clip, bool road,
                       const vk_tvector3 *const *corner = nullptr) {
  if (!(road && face->nbpoint == 3 && face->nbchannel <= 1))
    submitunclipped(obj, face, clip);
  else if (corner)
    vk_eng3dsubmit::insertvalidtriangle(obj, face, *corner[0], *corner[1], *corner[2]);
  else
    vk_eng3d_insertobj3dvalidtriangle(obj, face);
}

// An object the emission passes over, by its flags: not visible, hidden, or in the driver's
// static geometry without dynamic light.
inline bool notemitted(uint32_t f) {
  return !(f & vk_obj3d_flagvisible) || (f & vk_obj3d_flaghidden) ||
         ((f & vk_obj3d_flagstaticgeom) && !(f & vk_obj3d_flagdynamiclightset));
}

bool lodtoosmall(const vk_tobj3d *obj, const extent &e) {
  return (obj->flag & vk_obj3d_flaglod) && (e.xmax - e.xmin < 1.0f || e.ymax - e.ymin < 1.0f);
}

// A face's depth from its highest depth and its lowest (asked for only when the highest reaches
// the far limit), the far limit given as the int it is and as the real the depths are compared
// with: compared as reals first, as a point far beyond the far limit has no integer depth.
template <class Lowest>
inline int depthat(float zmax, Lowest zmin, int32_t far, float limit) {
  if (zmax >= limit && zmin() < limit) return far - 1;
  return zmax < 2147483520.0f ? static_cast<int>(zmax) : INT32_MAX;
}

int depthof(const extent &e) {
  const int32_t far = vk_eng3d_state.clippingzmax;
  return depthat(e.zmax, [&e] { return e.zmin; }, far, static_cast<float>(far));
}

// The clipping road of a face of an object crossing the near plane or the far limit. direct: the
// pass of the display of pretransformed scenes. Returns whether the face was submitted.
bool clippedface(vk_tobj3d *obj, vk_tobj3dface *face, uint32_t clip, bool direct) {
  const vk_teng3dstate &s = vk_eng3d_state;
  obj->flag &= ~vk_obj3d_flagclipz;
  extent e = extentof(obj, face);
  if (lodtoosmall(obj, e)) return false;
  // Also drops a face whose depths are not numbers.
  if (!(e.zmax >= 1.0f)) return false;
  if (e.zmin < 1.0f) obj->flag |= vk_obj3d_flagclipz;
  if (!(e.zmin <= s.clippingzmaxf)) return false;
  if (e.zmax > s.clippingzmaxf) obj->flag |= vk_obj3d_flagclipz;
  face->depth = depthof(e);
  if (obj->flag & vk_obj3d_flagclipz) {
    if (hardwaretransform())
      vk_eng3d_insertobj3dfacehwclip(obj, face);
    else
      vk_eng3d_insertobj3dfaces(obj, face);
    return true;
  }
  if (!(face->flag & vk_obj3dface_flagtwosided) && !facesthecamera(obj, face)) return false;
  if (e.xmax < s.clippingxminf || e.xmin > s.clippingxmaxf || e.ymax < s.clippingyminf || e.ymin > s.clippingymaxf)
    return false;
  if (!direct)
    submitunclipped(obj, face, clip);
  else if (hardwaretransform())
    vk_eng3d_insertobj3dfacehw(obj, face);
  else
    vk_eng3d_insertobj3dfaces(obj, face);
  return true;
}

// The tests of a face of an object that does not cross the near plane or the far limit: whether
// it goes to the submission, and at which depth.
bool unclippedface(const vk_tobj3d *obj, const vk_tobj3dface *face, int32_t *depth) {
  if (!(face->flag & vk_obj3dface_flagtwosided) && !facesthecamera(obj, face)) return false;
  extent e = extentof(obj, face);
  if (lodtoosmall(obj, e)) return false;
  *depth = depthof(e);
  return true;
}

// Whether a face of an object that does not cross the near plane or the far limit goes to the
// submission, and at which depth: its corners lie inside the object's points and the tests of
// unclippedface keep it.
bool keepunclipped(vk_tobj3d *obj, const vk_tobj3dface *face, int32_t *depth) {
  return vk_obj3d_isfacevalid(obj, face) && face->nbpoint > 0 && unclippedface(obj, face, depth);
}

// The 2D cross product (b.x - a.x)(c.y - a.y) - (c.x - a.x)(b.y - a.y) of facesthecamera, the
// differences and the products taken two at a time: each lane's operation is the scalar one, on
// the same operands (a product's factors swapped).
inline float turn(const vk_tvector3 &a, const vk_tvector3 &b, const vk_tvector3 &c) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 pa = _mm_loadl_pi(zero, reinterpret_cast<const __m64 *>(&a.x));
  const __m128 pb = _mm_loadl_pi(zero, reinterpret_cast<const __m64 *>(&b.x));
  const __m128 pc = _mm_loadl_pi(zero, reinterpret_cast<const __m64 *>(&c.x));
  const __m128 ab = _mm_sub_ps(pb, pa), ac = _mm_sub_ps(pc, pa);  // (b.x - a.x, b.y - a.y), (c.x - a.x, c.y - a.y)
  // (b.x - a.x)(c.y - a.y), (b.y - a.y)(c.x - a.x)
  const __m128 products = _mm_mul_ps(ab, _mm_shuffle_ps(ac, ac, _MM_SHUFFLE(3, 2, 0, 1)));
  return _mm_cvtss_f32(_mm_sub_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(3, 2, 1, 1))));
}

// What keepunclipped reads of an object, read once for all its faces: a triangle's tests then
// read only the face, its three face points and their projected points (the submission changes
// nothing they read).
struct triangles {
  const vk_tobj3dpointface *pointface;
  const vk_tvector3 *point;
  uint64_t lastfirst;  // the highest first face point a triangle's three face points allow
  uint32_t nbpoint;
  bool lod;
  int32_t far;     // the engine's far limit (the submission leaves it as it is)
  float farlimit;  // far as the real the depths are compared with
  // Whether the object has the buffers and counts the triangle road needs (and the general roads
  // are not asked for).
  bool take(const vk_tobj3d *obj) {
    pointface = obj->pointface.get();
    point = obj->pointdst2d.get();
    lastfirst = static_cast<uint64_t>(static_cast<int64_t>(obj->nbpointface) - 3);
    nbpoint = static_cast<uint32_t>(obj->nbpoint);
    lod = (obj->flag & vk_obj3d_flaglod) != 0;
    far = vk_eng3d_state.clippingzmax;
    farlimit = static_cast<float>(far);
    return pointface != nullptr && point != nullptr && obj->nbpoint > 0 && obj->nbpointface >= 3 &&
           !vk_eng3d_plainroads();
  }
  // keepunclipped of a face of three points; corner: the projected points of its three face
  // points, given when it is kept.
  bool keep(const vk_tobj3dface *face, int32_t *depth, const vk_tvector3 **corner) const {
    // A negative first face point is beyond the last one as an unsigned number.
    const uint64_t first = static_cast<uint64_t>(static_cast<int64_t>(face->firstpointface));
    if (first > lastfirst) return false;
    const uint32_t i0 = static_cast<uint32_t>(pointface[first].pointindex),
                   i1 = static_cast<uint32_t>(pointface[first + 1].pointindex),
                   i2 = static_cast<uint32_t>(pointface[first + 2].pointindex);
    if (i0 >= nbpoint || i1 >= nbpoint || i2 >= nbpoint) return false;
    const vk_tvector3 &a = point[i0], &b = point[i1], &c = point[i2];
    // Turned to the camera, else two-sided.
    if (!(turn(a, b, c) < 0) && !(face->flag & vk_obj3dface_flagtwosided)) return false;
    if (lod) {
      const float xmin = lower(lower(a.x, b.x), c.x), xmax = higher(higher(a.x, b.x), c.x);
      const float ymin = lower(lower(a.y, b.y), c.y), ymax = higher(higher(a.y, b.y), c.y);
      if (xmax - xmin < 1.0f || ymax - ymin < 1.0f) return false;
    }
    *depth = depthat(higher(higher(a.z, b.z), c.z), [&] { return lower(lower(a.z, b.z), c.z); }, far, farlimit);
    corner[0] = &a, corner[1] = &b, corner[2] = &c;
    return true;
  }
};

// The faces are walked in index order and their face points mostly lie in the same order: both
// are asked for some way ahead of the face being tested, which otherwise waits on each in turn
// (a triangle's three face points take more than twice the bytes of its face: they are asked for
// twice as far ahead, so that both streams are about as many faces ahead).
// Where a face's face points start, as a number to ask for ahead: a broken first face point makes
// no address, and a prefetch never faults.
inline uintptr_t pointsat(const vk_tobj3dface *face, const vk_tobj3dpointface *pointface) {
  const int64_t offset = static_cast<int64_t>(face->firstpointface) * static_cast<int64_t>(sizeof(vk_tobj3dpointface));
  return reinterpret_cast<uintptr_t>(pointface) + static_cast<uintptr_t>(offset);
}
inline void aheadof(const vk_tobj3dface *face, const vk_tobj3dpointface *pointface) {
  enum { ahead = 2048, pointahead = 4096 };
  __builtin_prefetch(reinterpret_cast<const char *>(face) + ahead);
  const uintptr_t points = pointsat(face, pointface);
  __builtin_prefetch(reinterpret_cast<const void *>(points + pointahead));
  __builtin_prefetch(reinterpret_cast<const void *>(points + pointahead + 64));
}

// keepunclipped, a triangle through the object's triangle road when it has one: corner then
// holds its three projected corners as the road found them, else corner[0] is null.
inline bool keepface(const triangles *t, vk_tobj3d *obj, const vk_tobj3dface *face, int32_t *depth,
                     const vk_tvector3 **corner) {
  if (t && face->nbpoint == 3) return t->keep(face, depth, corner);
  corner[0] = nullptr;
  return keepunclipped(obj, face, depth);
}

// The faces of an object on the unclipped road, in index order, its triangles through its triangle
// road: emitface of each, the object's flags and road read once (the submission changes nothing
// they read). A triangle of one channel the submission's triangle road takes is handed to it with
// the corners its tests found.
void emitunclipped(const context &c, const triangles &t, vk_tobj3dface *faces, int nbface) {
  vk_tobj3d *obj = c.obj;
  const bool road = triangleroad(obj, c.clip);
  for (int i = 0; i < nbface; i++) {
    vk_tobj3dface *face = faces + i;
    aheadof(face, t.pointface);
    int32_t depth;
    const vk_tvector3 *corner[3];
    if (!keepface(&t, obj, face, &depth, corner)) continue;
    face->depth = depth;
    submitkept(obj, face, c.clip, road, corner[0] ? corner : nullptr);
  }
}

void emitface(context *c, vk_tobj3dface *face) {
  vk_tobj3d *obj = c->obj;
  if (obj->flag & vk_obj3d_flagclipz) {
    if (!vk_obj3d_isfacevalid(obj, face) || face->nbpoint <= 0) return;
    clippedface(obj, face, c->clip, false);
    obj->flag |= vk_obj3d_flagclipz;
    return;
  }
  int32_t depth;
  const vk_tvector3 *corner[3];
  if (!keepface(c->road, obj, face, &depth, corner)) return;
  face->depth = depth;
  submitunclipped(obj, face, c->clip);
}

// The octree's callback: a node test (no element) or a face.
int facecallback(float posx, float posy, float posz, float sizex, float sizey, float sizez, float sphere, void *element,
                 void *user) {
  auto *c = static_cast<context *>(user);
  if (element) {
    emitface(c, static_cast<vk_tobj3dface *>(element));
    return 0;
  }
  vk_tscn3d *s = c->scene;
  int r = vk_eng3d_checkspherevisibility(s->camerapos.x, s->camerapos.y, s->camerapos.z, &s->matrix1, posx, posy, posz,
                                         sphere);
  if (!(r & vk_obj3d_flagvisible)) return -1;
  r = vk_eng3d_checkboxvisibility(s->camerapos.x, s->camerapos.y, s->camerapos.z, &s->matrix1, posx, posy, posz, sizex,
                                  sizey, sizez);
  if (!(r & vk_obj3d_flagvisible)) return -1;
  c->obj->flag = (c->obj->flag & ~vk_obj3d_flagclipz) | (static_cast<uint32_t>(r) & vk_obj3d_flagclipz);
  c->clip = static_cast<uint32_t>(r) & kwindow;
  if (c->sector) {
    const vk_tscn3dsectortests &t = vk_scn3dintern::sectortests();
    int portal = t.portal(c->world, c->numsector, posx, posy, posz, sphere, sizex, sizey, sizez);
    if (portal == 0) return -1;
    int occluder = t.occluder(c->world, c->numsector, posx, posy, posz, sphere, sizex, sizey, sizez);
    if (occluder == 0) return -1;
    return portal == 2 && occluder == 2 && c->clip == 0 ? 1 : 0;
  }
  return c->clip == 0 ? 1 : 0;
}

}  // namespace

namespace vk_scn3dintern {

void emitobject(vk_tscn3d *scene, vk_tobj3d *obj) { emitobjectsector(scene, obj, nullptr, -1); }

void emitobjectsector(vk_tscn3d *scene, vk_tobj3d *obj, void *world, int sector) {
  uint32_t f = obj->flag;
  if (notemitted(f)) return;
  if (f & vk_obj3d_flagdynamicgeom) {
    obj->flag |= vk_obj3d_flagdisplay;
    return;
  }
  uint32_t clipz = f & vk_obj3d_flagclipz;
  triangles t;
  context c{scene, obj, f & kwindow, world != nullptr, world, sector, t.take(obj) ? &t : nullptr};
  if (obj->octree.nbnode > 0 && !(scene->flag & vk_scn3d_flagmatrixmul) && (f & kwindow)) {
    c.clip = kwindow;
    vk_eng3d_octree().test(&obj->octree, facecallback, &c);
  } else if (c.road && !(f & vk_obj3d_flagclipz)) {
    emitunclipped(c, t, obj->face.get(), obj->nbface);
  } else {
    vk_tobj3dface *faces = obj->face.get();
    for (int i = 0; i < obj->nbface; i++) {
      aheadof(faces + i, obj->pointface.get());
      emitface(&c, faces + i);
    }
  }
  obj->flag |= clipz;
}

bool emitsdirectly(const vk_tscn3d *scene, const vk_tobj3d *obj) {
  const uint32_t f = obj->flag;
  if (emitsnocell(obj) || (f & vk_obj3d_flagclipz)) return false;
  return !(obj->octree.nbnode > 0 && !(scene->flag & vk_scn3d_flagmatrixmul) && (f & kwindow));
}

int testfaces(vk_tobj3d *obj, keptface *kept) {
  triangles t;
  const bool road = t.take(obj);
  const vk_tobj3dface *faces = obj->face.get();
  int n = 0;
  for (int i = 0; i < obj->nbface; i++) {
    const vk_tobj3dface *face = faces + i;
    aheadof(face, obj->pointface.get());
    keptface &k = kept[n];
    const vk_tvector3 *corner[3];
    if (!keepface(road ? &t : nullptr, obj, face, &k.depth, corner)) continue;
    if (corner[0])
      for (int j = 0; j < 3; j++) k.corner[j] = static_cast<uint32_t>(corner[j] - t.point);
    else
      k.corner[0] = nocorner;
    k.index = i;
    n++;
  }
  return n;
}

void emittested(vk_tobj3d *obj, const keptface *kept, int nbkept) {
  const uint32_t clip = obj->flag & kwindow;
  const bool road = triangleroad(obj, clip);
  vk_tobj3dface *faces = obj->face.get();
  const vk_tvector3 *point = obj->pointdst2d.get();
  const vk_tobj3dpointface *pointface = obj->pointface.get();
  enum { faceahead = 8, cornerahead = 4 };
  for (int j = 0; j < nbkept; j++) {
    // The faces, their face points and their corners some kept faces ahead (the jobs that tested
    // them ran on other processors: none of it is in this one's caches).
    if (j + faceahead < nbkept) __builtin_prefetch(faces + kept[j + faceahead].index);
    if (j + cornerahead < nbkept) {
      const keptface &a = kept[j + cornerahead];
      const uintptr_t points = pointsat(faces + a.index, pointface);
      __builtin_prefetch(reinterpret_cast<const void *>(points));
      __builtin_prefetch(reinterpret_cast<const void *>(points + 64));
      __builtin_prefetch(reinterpret_cast<const void *>(points + 128));
      if (a.corner[0] != nocorner)
        for (int i = 0; i < 3; i++) __builtin_prefetch(point + a.corner[i]);
    }
    const keptface &k = kept[j];
    vk_tobj3dface *face = faces + k.index;
    face->depth = k.depth;
    if (k.corner[0] != nocorner) {
      const vk_tvector3 *corner[3] = {point + k.corner[0], point + k.corner[1], point + k.corner[2]};
      submitkept(obj, face, clip, road, corner);
    } else {
      submitkept(obj, face, clip, road);
    }
  }
}

bool fillsalone(const vk_tobj3d *obj, const keptface *kept, int nbkept) {
  if (!triangleroad(obj, obj->flag & kwindow)) return false;
  const vk_tobj3dface *faces = obj->face.get();
  for (int j = 0; j < nbkept; j++) {
    const vk_tobj3dface &face = faces[kept[j].index];
    const int render = face.render[0];
    if (kept[j].corner[0] == nocorner || face.nbchannel > 1) return false;
    // Sorted by depth: queued (a face drawn at once gives its cells back to the pools).
    if (render < vk_render_maxrender && !(vk_eng3d_rendersorttable[render] & vk_eng3d_rendersorted)) return false;
  }
  return true;
}

bool emitsnocell(const vk_tobj3d *obj) { return notemitted(obj->flag) || (obj->flag & vk_obj3d_flagdynamicgeom); }

void filltested(vk_tobj3d *obj, const keptface *kept, int nbkept, const vk_ref<void> *facetop,
                const vk_ref<void> *pointtop) {
  vk_tobj3dface *faces = obj->face.get();
  const vk_tvector3 *point = obj->pointdst2d.get();
  enum { cellahead = 4 };
  for (int j = 0; j < nbkept; j++) {
    if (j + cellahead < nbkept) {
      __builtin_prefetch(facetop[-1 - (j + cellahead)].get(), 1);
      for (int i = 1; i <= 3; i++) __builtin_prefetch(pointtop[-3 * (j + cellahead) - i].get(), 1);
    }
    const keptface &k = kept[j];
    vk_tobj3dface *face = faces + k.index;
    face->depth = k.depth;
    vk_eng3dsubmit::filltriangle(obj, face, static_cast<vk_teng3dface *>(facetop[-1 - j].get()), pointtop - 3 * j,
                                 point[k.corner[0]], point[k.corner[1]], point[k.corner[2]]);
  }
  if (nbkept > 0) obj->flag |= vk_obj3d_flagdisplay;
}

void emitdirect(vk_tobj3d *obj) {
  uint32_t f = obj->flag;
  if (f & vk_obj3d_flaghidden) return;
  if (f & vk_obj3d_flagdynamicgeom) {
    if (f & vk_obj3d_flagvisible) obj->flag |= vk_obj3d_flagdisplay;
    return;
  }
  uint32_t clipz = f & vk_obj3d_flagclipz;
  for (int i = 0; i < obj->nbface; i++) {
    vk_tobj3dface *face = obj->face.get() + i;
    if (!vk_obj3d_isfacevalid(obj, face) || face->nbpoint <= 0) continue;
    if (clippedface(obj, face, f & kwindow, true)) obj->flag |= vk_obj3d_flagclipz;
  }
  obj->flag |= clipz;
}

}  // namespace vk_scn3dintern
