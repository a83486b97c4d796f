// The frame road of 3D objects: the per-object steps a scene display runs on the worker pool
// (sphere test, morph, point and normal transforms, environment light, the three mappings and
// texture-animated materials). Each step writes only its own object; none allocates.
#include <cmath>

#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"

namespace {

// At() returns this by reference, so it needs static storage; a local zero vector would dangle
// once at() returned.
const vk_tvector3 kzero = {0.0f, 0.0f, 0.0f};

// m . v with the rows of m consecutive.
vk_tvector3 rotate(const vk_tmatrix &m, const vk_tvector3 &v) {
  // The result is built from v before anything is stored, so a caller may assign it over its own
  // argument.
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// The low 8 bits of a value truncated toward zero (0 for a value that is not a finite number).
uint8_t lowbyte(float value) {
  // A NaN or an infinity would reach the integer cast below as NaN, and that cast is undefined in
  // C++.
  if (!std::isfinite(value)) return 0;
  // The fmod keeps the sign of its first operand, so t lies between -255 and 255 and a negative
  // one is lifted by 256: 300.7 gives 300, then 44; -3.5 gives -3, then 253.
  double t = std::fmod(std::trunc(static_cast<double>(value)), 256.0);
  if (t < 0) t += 256.0;
  return static_cast<uint8_t>(static_cast<int>(t));
}

// The channel a mapping writes: the effect channel, the last used one when it lies above.
int effectchannel(const vk_tobj3dface &face) {
  // A face with no channels still gets last = 0. With nbchannel 3 and effectchannel 5 the answer
  // is 2, the last channel in use.
  int last = face.nbchannel < 1 ? 0 : (face.nbchannel > vk_obj3d_nbchannel ? vk_obj3d_nbchannel - 1 : face.nbchannel - 1);
  return face.effectchannel < last ? face.effectchannel : last;
}

// Calls op(face, face point, point index) for every face point of every face whose run lies in
// the face points (a face that does not is left alone).
template <typename Op>
void eachpointface(vk_tobj3d *obj, Op op) {
  vk_tobj3dface *face = obj->face;
  vk_tobj3dpointface *pointface = obj->pointface;
  if (face == nullptr || pointface == nullptr) return;
  for (int f = 0; f < obj->nbface; f++) {
    // Widened to 64 bits so that first + n cannot overflow before it is compared with the face
    // point count.
    int64_t first = face[f].firstpointface, n = face[f].nbpoint;
    // With 12 face points, a run that starts at 10 and holds 4 ends at 14 and is skipped whole,
    // not cut short.
    if (first < 0 || first + n > obj->nbpointface) continue;
    // The point index is handed on unchecked; callers read their vectors through at(), which tests
    // it.
    for (int64_t k = 0; k < n; k++) op(face[f], pointface[first + k], pointface[first + k].pointindex);
  }
}

// Element i of an array of count vectors, or zeros outside it.
const vk_tvector3 &at(const vk_tvector3 *array, int count, int i) {
  return array && i >= 0 && i < count ? array[i] : kzero;
}

// The mappings skip hidden objects and those whose faces take no mapping.
bool mappable(vk_tobj3d *obj) {
  // The test comes before the mark below, so a skipped object keeps its earlier dynamic-UV flag.
  if (obj->flag & (vk_obj3d_flaghidden | vk_obj3d_flaggeomnocoordmap)) return false;
  obj->flag |= vk_obj3d_flagdynamicuvset;
  return true;
}

// The transform record of the object's matrix and position over nbpoint values of src.
vk_tdrivertransform maketransform(vk_tobj3d *obj, const vk_tvector3 *src, vk_tvector3 *dst, int nbpoint, float blend) {
  const vk_teng3dstate &e = vk_eng3d_state;
  vk_tdrivertransform t = {};
  // The record's field is not const, hence the cast; src is the object's own source array.
  t.src = const_cast<vk_tvector3 *>(src);
  t.dst = dst;
  t.matrix = &obj->matrix;
  t.nbpoint = nbpoint;
  t.posx = obj->posdst.x;
  t.posy = obj->posdst.y;
  t.posz = obj->posdst.z;
  // The centre and the field factor come from the engine state that vk_obj3d_projectsphere also
  // reads, so the sphere test and the projected points use the same view.
  t.centerx = e.centerxf;
  t.centery = e.centeryf;
  t.spare = 1.0f;
  t.factor = e.genericfov;
  t.blend = blend;
  return t;
}

// Picks the driver routine from three choices: dst2d given (points) or null (normals), sprite or
// not, and the sign of blend. A negative blend means plain; zero and above means blended into the
// previous result.
void transform(vk_tobj3d *obj, const vk_tvector3 *src, vk_tvector3 *dst, vk_tvector3 *dst2d, int nbpoint, float blend) {
  vk_tdrivertransform t = maketransform(obj, src, dst, nbpoint, blend);
  t.dst2d = dst2d;
  bool sprite = obj->flag & vk_obj3d_flagsprite;
  if (dst2d) {
    if (blend < 0)
      (sprite ? vk_eng3d_rotatepts2dfix : vk_eng3d_rotatepts2d)(&t);
    else
      (sprite ? vk_eng3d_rotateblendpts2dfix : vk_eng3d_rotateblendpts2d)(&t);
  } else if (sprite) {
    // A sprite's normals are not turned by the matrix; they are copied as they are, whatever the
    // blend.
    for (int i = 0; i < nbpoint; i++) dst[i] = src[i];
  } else {
    (blend < 0 ? vk_eng3d_rotatenorm3d : vk_eng3d_rotateblendnorm3d)(&t);
  }
}

void transformpoints(vk_tobj3d *obj, float blend) {
  // Projection writes both outputs, so points are skipped unless the 3D and the 2D arrays both
  // exist. The variant below has no 2D output and does not ask for that array.
  if (obj == nullptr || obj->nbpoint <= 0 || !obj->pointsrc3d || !obj->pointdst3d || !obj->pointdst2d) return;
  transform(obj, obj->pointsrc3d, obj->pointdst3d, obj->pointdst2d, obj->nbpoint, blend);
}

// Camera-space points without projection (blend < 0: plain; else blended into the last values).
void transformpoints3d(vk_tobj3d *obj, float blend) {
  if (obj == nullptr || obj->nbpoint <= 0 || !obj->pointsrc3d || !obj->pointdst3d) return;
  vk_tdrivertransform t = maketransform(obj, obj->pointsrc3d, obj->pointdst3d, obj->nbpoint, blend);
  bool sprite = obj->flag & vk_obj3d_flagsprite;
  if (blend < 0)
    (sprite ? vk_eng3d_rotatepts3dfix : vk_eng3d_rotatepts3d)(&t);
  else
    (sprite ? vk_eng3d_rotateblendpts3dfix : vk_eng3d_rotateblendpts3d)(&t);
}

void transformnormals(vk_tobj3d *obj, float blend) {
  if (obj == nullptr || obj->nbnormal <= 0 || !obj->normalsrc || !obj->normaldst) return;
  // The null dst2d is what makes transform() take its normal branch instead of projecting.
  transform(obj, obj->normalsrc, obj->normaldst, nullptr, obj->nbnormal, blend);
}

}  // namespace

// Returns 0 when the sphere may be seen and -1 when the object can be dropped, and sets the clip
// flags for the planes the sphere may cross. It works on the bounding sphere alone, so it needs no
// transformed points and can run before the other steps.
int vk_obj3d_projectsphere(const vk_tobj3droad *, vk_tobj3d *obj) {
  if (obj == nullptr) return -1;
  const vk_teng3dstate &e = vk_eng3d_state;
  const float g = e.genericfov;
  vk_tvector3 c = rotate(obj->matrix, obj->spherepos);
  const float x = c.x + obj->posdst.x, y = c.y + obj->posdst.y, z = c.z + obj->posdst.z, r = obj->sphere;
  // Every comparison with NaN is false, so without this test a broken position would pass all the
  // rejections below and count as visible.
  if (std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(r)) return -1;
  // The depth used for the first projection lies half a radius behind the centre: z = 10 and r = 4
  // give k = 12. The floor of 1 on d keeps the divisions away from zero and from negative depths.
  const float k = z + r * 0.5f;
  const float d = k >= 1.0f ? k : 1.0f;
  const float ox = x / (d * g), oy = y / (d * g);
  // An object with the LOD flag is dropped once k exceeds 32 radii, that is z above 31.5 r: with r
  // = 2, beyond z = 63.
  if ((obj->flag & vk_obj3d_flaglod) && k > 32.0f * r) return -1;
  const double kt = std::trunc(static_cast<double>(k));
  // Limits of 16 or less are treated as not set. With both limits at 100, k = 100.9 truncates to
  // 100: the minimum rejects it and the maximum keeps it, while 101 does the reverse. Two objects
  // that share one limit therefore swap without a gap or an overlap.
  if (obj->zlimitmin > 16 && obj->zlimitmin >= kt) return -1;
  if (obj->zlimitmax > 16 && obj->zlimitmax < kt) return -1;
  // Rejections above this line leave the clip flags of the previous test in place; from here on
  // they are rebuilt.
  obj->flag &= ~(vk_obj3d_flagclipx | vk_obj3d_flagclipy | vk_obj3d_flagclipz);
  // The near plane lies at depth 1: a sphere wholly before it is rejected, one that crosses it is
  // marked for z clipping. The far plane below works the same way.
  if (z + r <= 1.0f) return -1;
  if (z - r <= 1.0f) obj->flag |= vk_obj3d_flagclipz;
  const float zmax = static_cast<float>(e.clippingzmax);
  if (z - r >= zmax) return -1;
  if (z + r >= zmax) obj->flag |= vk_obj3d_flagclipz;
  // The projected radius is the distance between the projected centre and the projected point r to
  // its right, which comes to r / (d * g): r = 3, d = 12 and g = 0.5 give 0.5.
  const float rp = (x + r) / (d * g) - ox;
  const float sx = ox + e.centerxf, sy = oy + e.centeryf;
  // Rejects when the square around the projected sphere lies wholly outside the clipping
  // rectangle, whose last column and row are the maximum minus one.
  if (sx + rp < e.clippingxminf || sx - rp > e.clippingxmaxf - 1.0f || sy + rp < e.clippingyminf ||
      sy - rp > e.clippingymaxf - 1.0f)
    return -1;
  // The clip flags use the sphere's nearest depth, where it looks largest, again not below 1. With
  // z = 10 and r = 4 the rejection above divides by depth 12 and this by 6, so a border is flagged
  // early rather than late.
  const float n = z - r;
  const float en = n >= 1.0f ? n * g : g;
  const float nx = x / en + e.centerxf, ny = y / en + e.centeryf, rn = (x + r) / en - x / en;
  if (nx - rn < e.clippingxminf || nx + rn > e.clippingxmaxf - 1.0f) obj->flag |= vk_obj3d_flagclipx;
  if (ny - rn < e.clippingyminf || ny + rn > e.clippingymaxf - 1.0f) obj->flag |= vk_obj3d_flagclipy;
  return 0;
}

// Hands the morph routine the object's source array with two neighbouring frames and a weight. The
// transforms and the reflection mapping read those same source arrays, so this step has to come
// before them.
void vk_obj3d_updatemorph(const vk_tobj3droad *road, vk_tobj3d *obj) {
  if (road == nullptr || obj == nullptr || obj->nbmorphanim <= 0 || obj->nbpoint <= 0 || !obj->pointsrc3d) return;
  const int64_t n = obj->nbpoint;
  // Frames lie back to back, nbpoint values each: 4 frames of 100 points need 400 entries. The
  // product is taken in 64 bits because n is int64_t.
  if (!obj->morphpoint || obj->nbmorphpoint < obj->nbmorphanim * n) return;
  // The weight is the upper 8 bits of the product's 16-bit fraction: count 3 at speed 32768 gives
  // 98304, so w = 128 and the factor below is 0.5.
  uint32_t w = ((road->count * road->morphspeed) >> 8) & 255;
  uint32_t a = 0, b = 0;
  if (obj->nbmorphanim > 1) {
    // The modulus is one less than the frame count so that b = a + 1 still names a frame: with 4
    // frames a runs from 0 to 2 and b from 1 to 3. A lone frame is used for both ends.
    a = ((static_cast<uint32_t>(obj->animcount) * road->morphspeed) >> 16) % static_cast<uint32_t>(obj->nbmorphanim - 1);
    b = a + 1;
  }
  vk_tdrivertransform t = {};
  t.src = obj->pointsrc3d;
  t.dst = obj->morphpoint.get() + a * n;
  t.dst2d = obj->morphpoint.get() + b * n;
  t.nbpoint = obj->nbpoint;
  t.factor = static_cast<float>(w) / 256.0f;
  vk_eng3d_morph3d(&t);
  // Normal frames are spaced by the point count, not by the normal count. Since b is never below
  // a, checking that frame b fits covers both frames; if it does not, the normals stay as they
  // are.
  if (obj->nbnormal > 0 && obj->normalsrc && obj->morphnormal && obj->nbnormal <= n &&
      b * n + obj->nbnormal <= obj->nbmorphnormal) {
    t.src = obj->normalsrc;
    t.dst = obj->morphnormal.get() + a * n;
    t.dst2d = obj->morphnormal.get() + b * n;
    t.nbpoint = obj->nbnormal;
    vk_eng3d_morph3d(&t);
  }
}

void vk_obj3d_transformpoints(vk_tobj3d *obj) { transformpoints(obj, -1.0f); }
// A negative blend would select the plain routine, so the scaled entry points raise it to 0 and
// stay on the blended one.
void vk_obj3d_transformpointsscaled(vk_tobj3d *obj, float blend) { transformpoints(obj, blend < 0 ? 0.0f : blend); }
void vk_obj3d_transformpoints3d(vk_tobj3d *obj) { transformpoints3d(obj, -1.0f); }
void vk_obj3d_transformpoints3dscaled(vk_tobj3d *obj, float blend) { transformpoints3d(obj, blend < 0 ? 0.0f : blend); }
void vk_obj3d_transformnormals(vk_tobj3d *obj) { transformnormals(obj, -1.0f); }
void vk_obj3d_transformnormalsscaled(vk_tobj3d *obj, float blend) { transformnormals(obj, blend < 0 ? 0.0f : blend); }

// Lights each face point by the z of its transformed normal, so the normals must have been
// transformed first. The mark set here also keeps a static-geometry object going through the steps
// in vk_obj3d_frameroad.
void vk_obj3d_updateenvlight(const vk_tobj3droad *road, vk_tobj3d *obj) {
  if (road == nullptr || obj == nullptr) return;
  obj->flag |= vk_obj3d_flagdynamiclightset;
  const float *l = road->envlightcolor;
  const vk_tvector3 *normal = obj->normaldst;
  const int nbnormal = obj->nbnormal;
  eachpointface(obj, [&](vk_tobj3dface &, vk_tobj3dpointface &pf, int i) {
    float nz = at(normal, nbnormal, i).z;
    // The sign of nz is dropped, so normals facing either way are lit alike: nz = -0.5 with a
    // colour of 200 gives 100. Element 0 of colordst is left alone.
    pf.colordst[1] = lowbyte(std::fabs(nz * l[0]));
    pf.colordst[2] = lowbyte(std::fabs(nz * l[1]));
    pf.colordst[3] = lowbyte(std::fabs(nz * l[2]));
  });
}

void vk_obj3d_updateenvmap(const vk_tobj3droad *, vk_tobj3d *obj) {
  if (obj == nullptr || !mappable(obj)) return;
  const vk_tvector3 *normal = obj->normaldst;
  // A missing normal array counts as zero normals, so the single index test in map covers that
  // case too.
  const int nbnormal = normal ? obj->nbnormal : 0;
  vk_tobj3dface *face = obj->face;
  vk_tobj3dpointface *pointface = obj->pointface;
  if (face == nullptr || pointface == nullptr) return;
  const int nbface = obj->nbface;
  const int64_t nbpointface = obj->nbpointface;
  // A point without a normal reads zeros.
  static const float none[2] = {0.0f, 0.0f};
  auto map = [&](vk_tobj3dpointface &pf, int c) {
    const int i = pf.pointindex;
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends.
    // The pointer to x is then read as two consecutive floats, which relies on y following x in
    // vk_tvector3.
    const float *v = static_cast<unsigned>(i) < static_cast<unsigned>(nbnormal) ? &normal[i].x : none;
    // Maps -1..1 to 0..254: 0.5 gives 190.5, and a point without a normal gives 127.
    pf.coordx[c] = v[0] * 127.0f + 127.0f;
    pf.coordy[c] = v[1] * 127.0f + 127.0f;
  };
  for (int f = 0; f < nbface; f++) {
    const int64_t first = face[f].firstpointface, n = face[f].nbpoint;
    if (first < 0 || first + n > nbpointface) continue;
    const int c = effectchannel(face[f]);
    vk_tobj3dpointface *pf = pointface + first;
    if (n == 3) {
      // Triangles, the usual face, without the loop.
      map(pf[0], c);
      map(pf[1], c);
      map(pf[2], c);
    } else {
      for (vk_tobj3dpointface *end = pf + n; pf < end; pf++) map(*pf, c);
    }
  }
}

// Reflects the line from the camera to the point about the point's normal and uses two components
// of the result as coordinates. It works from the source arrays and absmatrix, so it depends on
// the morph step but not on the transforms.
void vk_obj3d_updaterefmap(const vk_tobj3droad *road, vk_tobj3d *obj) {
  if (road == nullptr || obj == nullptr || !mappable(obj)) return;
  const vk_tmatrix &am = obj->absmatrix;
  eachpointface(obj, [&](vk_tobj3dface &face, vk_tobj3dpointface &pf, int i) {
    vk_tvector3 p = rotate(am, at(obj->pointsrc3d, obj->nbpoint, i));
    vk_tvector3 e = {obj->abspos.x + p.x - road->camerapos.x, obj->abspos.y + p.y - road->camerapos.y,
                     obj->abspos.z + p.z - road->camerapos.z};
    float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    // A point exactly at the camera has no direction; it keeps the zero vector, whose coordinates
    // come out at 127.5, instead of dividing by zero.
    if (len != 0.0f) e = {e.x / len, e.y / len, e.z / len};
    vk_tvector3 m = rotate(am, at(obj->normalsrc, obj->nbnormal, i));
    // Reflection e - 2(m.e)m, which takes m to have unit length. With e = (0, 0, 1) and m = (0, 0,
    // -1), d is -2 and the reflected z is -1, stored as 0.
    float d = 2.0f * (m.x * e.x + m.y * e.y + m.z * e.z);
    vk_tvector3 t = {(e.x - d * m.x) * 127.5f + 127.5f, (e.y - d * m.y) * 127.5f + 127.5f,
                     (e.z - d * m.z) * 127.5f + 127.5f};
    float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
    int c = effectchannel(face);
    // The normal's largest component chooses the plane to project on, point by point. A tie
    // between x and y goes to x, and a tie with z for the largest goes to z.
    if (ay > ax && ay > az) {
      pf.coordx[c] = t.x;
      pf.coordy[c] = t.z;
    } else if (ax >= ay && ax > az) {
      pf.coordx[c] = t.z;
      pf.coordy[c] = t.y;
    } else {
      pf.coordx[c] = t.x;
      pf.coordy[c] = t.y;
    }
  });
}

void vk_obj3d_updateabsmap(const vk_tobj3droad *, vk_tobj3d *obj) {
  if (obj == nullptr || !mappable(obj)) return;
  eachpointface(obj, [&](vk_tobj3dface &face, vk_tobj3dpointface &pf, int i) {
    // Uses the source normal turned by absmatrix, so the coordinates follow the object's
    // orientation and not the camera.
    vk_tvector3 w = rotate(obj->absmatrix, at(obj->normalsrc, obj->nbnormal, i));
    int c = effectchannel(face);
    pf.coordx[c] = w.x * 127.0f + 127.0f;
    // The y axis is flipped: a normal pointing up (y = 1) gives 0, one pointing down gives 254.
    pf.coordy[c] = 127.0f - w.y * 127.0f;
  });
}

void vk_obj3d_updateanimatedmaterial(const vk_tobj3droad *road, vk_tobj3d *obj) {
  if (road == nullptr || obj == nullptr || !obj->face || !road->material3d) return;
  const vk_tmaterial3d *materials = road->material3d;
  for (int f = 0; f < obj->nbface; f++) {
    vk_tobj3dface &face = obj->face.get()[f];
    // A face without channels gives -1, and the loop below does not run.
    int last = face.nbchannel > vk_obj3d_nbchannel ? vk_obj3d_nbchannel - 1 : face.nbchannel - 1;
    for (int j = last; j >= 0; j--) {
      int index = face.material[j];
      if (index < 0 || index >= road->nbmaterial3d) continue;
      const vk_tmaterial3d &m = materials[index];
      // The material changes when the whole part of speed * count moves between the previous count
      // and this one: at speed 16384, count 3 gives 0 and count 4 gives 1. The face then keeps the
      // new index, and a jump over several steps still advances one link.
      uint32_t speed = static_cast<uint32_t>(m.animationspeed);
      if (m.animationtype == vk_material3d_animationtexture && m.animationnext != -1 &&
          ((speed * road->previouscount) >> 16) != ((speed * road->count) >> 16))
        face.material[j] = m.animationnext;
    }
  }
}

// Returns the sphere test's result. Hidden objects are tested too, so their visible and clip flags
// stay current although no further step runs for them.
int vk_obj3d_frameroad(const vk_tobj3droad *road, vk_tobj3d *obj, float blend) {
  if (obj == nullptr) return -1;
  int result = vk_obj3d_projectsphere(road, obj);
  if (result == 0)
    obj->flag |= vk_obj3d_flagvisible;
  else
    obj->flag &= ~vk_obj3d_flagvisible;
  if (result != 0 || (obj->flag & vk_obj3d_flaghidden)) return result;
  // Static geometry needs no per-frame points unless an environment light has marked it as
  // dynamically lit.
  if ((obj->flag & vk_obj3d_flagstaticgeom) && !(obj->flag & vk_obj3d_flagdynamiclightset)) return result;
  vk_obj3d_frameroadsteps(road, obj, blend);
  return result;
}

// The order matters: the morph works on the source arrays that the transforms read, and the
// environment light and map read the transformed normals. The three mappings write the same effect
// channel, so when several flags are set the last one wins.
void vk_obj3d_frameroadsteps(const vk_tobj3droad *road, vk_tobj3d *obj, float blend) {
  if (obj == nullptr) return;
  vk_obj3d_updatemorph(road, obj);
  if (blend < 0) {
    vk_obj3d_transformpoints(obj);
    vk_obj3d_transformnormals(obj);
  } else {
    vk_obj3d_transformpointsscaled(obj, blend);
    vk_obj3d_transformnormalsscaled(obj, blend);
  }
  if (obj->flag & vk_obj3d_flagenvlight) vk_obj3d_updateenvlight(road, obj);
  if (obj->flag & vk_obj3d_flagenvmap) vk_obj3d_updateenvmap(road, obj);
  if (obj->flag & vk_obj3d_flagrefmap) vk_obj3d_updaterefmap(road, obj);
  if (obj->flag & vk_obj3d_flagabsmap) vk_obj3d_updateabsmap(road, obj);
  if (obj->flag & vk_obj3d_flaganimatedmaterial) vk_obj3d_updateanimatedmaterial(road, obj);
}
