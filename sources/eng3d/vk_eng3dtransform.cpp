// Point transforms (rotate, translate, blend into the last frame, project; morphs) and the
// visibility and intersection tests of spheres and boxes, with the engine's projection.
#include <xmmintrin.h>

#include <cstdint>
#include <initializer_list>

#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "math/vk_math.h"

namespace {

vk_teng3dstate &engine() { return vk_eng3d_state; }

// The parts of a transform as bits of a mode. Since the mode is a template argument of transform,
// each `mode & part` test there is settled at compile time, and each entry point gets a loop
// holding only its own parts.
enum {
  rotate = vk_eng3d_transformrotate,
  translate = vk_eng3d_transformtranslate,
  blend = vk_eng3d_transformblend,
  project = vk_eng3d_transformproject
};

// The 256-bit loops where the processor runs them (eight points at a time, then the 128-bit loop).
const bool widetransforms = vk_eng3d_widetransforms();

// Whether two arrays of n vectors either start at the same place or share no byte: then a point
// read before any point is written gives what the loop one point at a time gives.
bool apartorsame(const void *a, const void *b, int n) {
  // The addresses are compared as integers because ordering pointers into unrelated arrays is not
  // defined by the language. With n = 4 the span is 48 bytes: starts at 1000 and 1048 are apart,
  // 1000 and 1012 overlap and give false. n must be positive, which both callers check first.
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(vk_tvector3);
  return x == y || x + bytes <= y || y + bytes <= x;
}

// Four consecutive vectors (12 floats) as their x, y and z lanes, and back.
struct lanes3 {
  // Lane i of each register belongs to point i, so x holds x0, x1, x2, x3.
  __m128 x, y, z;
};

// a, b, c: the 12 floats of four vectors as they lie in memory.
lanes3 lanesof(__m128 a, __m128 b, __m128 c) {
  // On entry a is x0 y0 z0 x1, b is y1 z1 x2 y2 and c is z2 x3 y3 z3. Each inner shuffle brings
  // together the wanted values of two registers, doubled, and the outer one keeps one of each
  // pair: for y, (y0 y0 y1 y1) and (y2 y2 y3 y3) become y0 y1 y2 y3.
  lanes3 r;
  r.x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
  r.y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                       _MM_SHUFFLE(2, 0, 2, 0));
  r.z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
                       _MM_SHUFFLE(2, 0, 2, 0));
  return r;
}

lanes3 load4(const vk_tvector3 *v) {
  // Reads exactly 12 floats with no alignment needed, so four whole vectors must exist from v on.
  const float *f = &v->x;
  return lanesof(_mm_loadu_ps(f), _mm_loadu_ps(f + 4), _mm_loadu_ps(f + 8));
}

void store4(vk_tvector3 *v, const lanes3 &r) {
  float *f = &v->x;
  // The inverse of lanesof: xy01 is x0 y0 x1 y1 and xy23 is x2 y2 x3 y3, and the z lane is then
  // woven in to write x0 y0 z0 x1, y1 z1 x2 y2 and z2 x3 y3 z3. No float beyond the four vectors
  // is touched.
  const __m128 xy01 = _mm_unpacklo_ps(r.x, r.y), xy23 = _mm_unpackhi_ps(r.x, r.y);
  _mm_storeu_ps(f, _mm_shuffle_ps(xy01, _mm_shuffle_ps(r.z, xy01, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(f + 4, _mm_shuffle_ps(_mm_shuffle_ps(xy01, r.z, _MM_SHUFFLE(1, 1, 3, 3)), xy23, _MM_SHUFFLE(1, 0, 2, 0)));
  _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_shuffle_ps(r.z, xy23, _MM_SHUFFLE(2, 2, 2, 2)),
                                      _mm_shuffle_ps(xy23, r.z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The one loop of the transforms: dst = M s + T (parts by mode), blended, then projected. Four
// points go side by side, each lane taking the same steps in the same order as a single point
// (the results are the same to the bit); arrays that overlap otherwise than exactly go one point
// at a time.
template <int mode>
void transform(vk_tdrivertransform *t) {
  // A missing transform or an empty count is a quiet no-op, and the tests below rely on n being at
  // least 1.
  if (t == nullptr || t->nbpoint <= 0) return;
  const vk_tvector3 *src = t->src;
  vk_tvector3 *dst = t->dst, *dst2d = t->dst2d;
  const vk_tmatrix *matrix = t->matrix;
  // Only what the mode uses has to be present: dst2d may be null when nothing is projected, and
  // matrix when nothing is rotated. The check comes before any write, so a refused call leaves the
  // arrays as they were.
  if (src == nullptr || dst == nullptr || ((mode & project) && dst2d == nullptr) || ((mode & rotate) && matrix == nullptr))
    return;
  // A mode without rotation keeps the identity matrix, and one without translation keeps a zero
  // offset, so the same formula serves every mode.
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (mode & rotate)
    for (int k = 0; k < 9; k++) m[k] = matrix->m[k];
  float px = 0, py = 0, pz = 0;
  if (mode & translate) px = t->posx, py = t->posy, pz = t->posz;
  const float b = t->blend, cx = t->centerx, cy = t->centery, fov = engine().genericfov;
  const int n = t->nbpoint;
  int i = 0;
  // Each pair among the arrays in use must be apart or identical. Transforming in place (dst equal
  // to src) therefore still takes the fast road, while dst starting one point after src does not,
  // since a group of four would read points that the single loop would already have overwritten.
  const bool sidebyside =
      apartorsame(src, dst, n) && (!(mode & project) || (apartorsame(src, dst2d, n) && apartorsame(dst, dst2d, n)));
  if (sidebyside) {
    // The returned value is taken as the number of points already done, and the loops below carry
    // on from there.
    if (widetransforms) i = vk_eng3d_transformwide(mode, m, px, py, pz, b, cx, cy, fov, src, dst, dst2d, n);
    __m128 mm[9];
    for (int k = 0; k < 9; k++) mm[k] = _mm_set1_ps(m[k]);
    const __m128 vx = _mm_set1_ps(px), vy = _mm_set1_ps(py), vz = _mm_set1_ps(pz), vb = _mm_set1_ps(b);
    const __m128 one = _mm_set1_ps(1.0f), vfov = _mm_set1_ps(fov), vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy);
    // Runs only while four whole points remain. With n = 10 and i = 0 it handles points 0 to 7 and
    // leaves 8 and 9 to the single loop.
    for (; i + 4 <= n; i += 4) {
      const lanes3 s = load4(src + i);
      lanes3 d;
      // The sums are grouped as ((m0 x + m1 y) + m2 z) + px, the order in which the single loop
      // adds. Float addition is not associative, so regrouping here would make a point's result
      // depend on which loop handled it.
      d.x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mm[0], s.x), _mm_mul_ps(mm[1], s.y)), _mm_mul_ps(mm[2], s.z)), vx);
      d.y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mm[3], s.x), _mm_mul_ps(mm[4], s.y)), _mm_mul_ps(mm[5], s.z)), vy);
      d.z = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mm[6], s.x), _mm_mul_ps(mm[7], s.y)), _mm_mul_ps(mm[8], s.z)), vz);
      // When blending, dst is an input too: it must hold the earlier result, which moves towards
      // the new one by the fraction b. An old value of 10 and a new one of 20 with b = 0.25 give
      // 12.5. The old values are loaded before store4 replaces them.
      if (mode & blend) {
        const lanes3 o = load4(dst + i);
        d.x = _mm_add_ps(o.x, _mm_mul_ps(vb, _mm_sub_ps(d.x, o.x)));
        d.y = _mm_add_ps(o.y, _mm_mul_ps(vb, _mm_sub_ps(d.y, o.y)));
        d.z = _mm_add_ps(o.z, _mm_mul_ps(vb, _mm_sub_ps(d.z, o.z)));
      }
      store4(dst + i, d);
      if (mode & project) {
        // max(1, z) keeps a depth that is not a number, as the comparison below does.
        const __m128 k = _mm_div_ps(one, _mm_mul_ps(_mm_max_ps(one, d.z), vfov));
        lanes3 p;
        p.x = _mm_add_ps(_mm_mul_ps(d.x, k), vcx);
        p.y = _mm_add_ps(_mm_mul_ps(d.y, k), vcy);
        // The depth is stored as it is, not clamped to 1 as it was for the scale, so later tests
        // can still tell that a point lies nearer than 1.
        p.z = d.z;
        store4(dst2d + i, p);
      }
    }
  }
  // Finishes the points left over from the groups, or does all of them, in ascending order, when
  // the arrays overlap partly.
  for (; i < n; i++) {
    const vk_tvector3 s = src[i];
    float x = m[0] * s.x + m[1] * s.y + m[2] * s.z + px;
    float y = m[3] * s.x + m[4] * s.y + m[5] * s.z + py;
    float z = m[6] * s.x + m[7] * s.y + m[8] * s.z + pz;
    // x, y and z are all computed before d is written, because dst may be src itself: storing x
    // first would feed the new value into the rows for y and z.
    vk_tvector3 &d = dst[i];
    if (mode & blend) {
      d.x += b * (x - d.x);
      d.y += b * (y - d.y);
      d.z += b * (z - d.z);
    } else {
      d.x = x;
      d.y = y;
      d.z = z;
    }
    if (mode & project) {
      // Depths under 1 are scaled as if at 1, which avoids a division by zero and a change of sign
      // for points behind the camera. With fov = 0.5, a depth of 4 gives k = 0.5, while a depth of
      // -3 is taken as 1 and gives k = 2.
      float zc = d.z < 1.0f ? 1.0f : d.z;
      float k = 1.0f / (zc * fov);
      dst2d[i].x = d.x * k + cx;
      dst2d[i].y = d.y * k + cy;
      dst2d[i].z = d.z;
    }
  }
}

}  // namespace

// The entry points differ only in their mode. The fix forms do not read the matrix, the norm forms
// ignore the position, the blend forms need the earlier result in dst, and only the 2d forms write
// dst2d.
void vk_eng3d_rotatepts2d(vk_tdrivertransform *t) { transform<rotate | translate | project>(t); }
void vk_eng3d_rotateblendpts2d(vk_tdrivertransform *t) { transform<rotate | translate | blend | project>(t); }
void vk_eng3d_rotatepts2dfix(vk_tdrivertransform *t) { transform<translate | project>(t); }
void vk_eng3d_rotateblendpts2dfix(vk_tdrivertransform *t) { transform<translate | blend | project>(t); }
void vk_eng3d_rotatepts3d(vk_tdrivertransform *t) { transform<rotate | translate>(t); }
void vk_eng3d_rotatepts3dfix(vk_tdrivertransform *t) { transform<translate>(t); }
void vk_eng3d_rotateblendpts3d(vk_tdrivertransform *t) { transform<rotate | translate | blend>(t); }
void vk_eng3d_rotateblendpts3dfix(vk_tdrivertransform *t) { transform<translate | blend>(t); }
void vk_eng3d_rotatenorm3d(vk_tdrivertransform *t) { transform<rotate>(t); }
void vk_eng3d_rotateblendnorm3d(vk_tdrivertransform *t) { transform<rotate | blend>(t); }

// The fields change roles here: src is the output, while dst and dst2d are the two frames read.
// Each coordinate becomes a + f (b - a), so 2 and 6 with f = 0.25 give 3. The factor is not
// clamped, and one outside 0 to 1 goes beyond the frames.
void vk_eng3d_morph3d(vk_tdrivertransform *t) {
  if (t == nullptr || t->nbpoint <= 0) return;
  vk_tvector3 *src = t->src;
  const vk_tvector3 *a = t->dst, *b = t->dst2d;
  if (src == nullptr || a == nullptr || b == nullptr) return;
  const float f = t->factor;
  const int n = t->nbpoint;
  int i = 0;
  // Every coordinate takes the same step: four floats at a time where the frames and the output
  // do not overlap otherwise than exactly.
  if (apartorsame(src, a, n) && apartorsame(src, b, n)) {
    float *o = &src->x;
    const float *fa = &a->x, *fb = &b->x;
    // The points are treated as one run of 3 n floats, so a group of four may straddle two points.
    // With n = 5 there are 15 floats: three groups, then three single ones when the wide loop did
    // none.
    const int floats = 3 * n;
    const __m128 vf = _mm_set1_ps(f);
    // k counts floats done, not points, unlike the index in transform.
    int k = widetransforms ? vk_eng3d_morphwide(o, fa, fb, floats, f) : 0;
    for (; k + 4 <= floats; k += 4) {
      const __m128 va = _mm_loadu_ps(fa + k);
      _mm_storeu_ps(o + k, _mm_add_ps(va, _mm_mul_ps(vf, _mm_sub_ps(_mm_loadu_ps(fb + k), va))));
    }
    for (; k < floats; k++) o[k] = fa[k] + f * (fb[k] - fa[k]);
    // Marks every point as done so that the loop below, meant for partly overlapping arrays, does
    // not run a second time over an output that may be one of its own inputs.
    i = n;
  }
  for (; i < n; i++) {
    src[i].x = a[i].x + f * (b[i].x - a[i].x);
    src[i].y = a[i].y + f * (b[i].y - a[i].y);
    src[i].z = a[i].z + f * (b[i].z - a[i].z);
  }
}

// ---------------------------------------------------------------------------------------------
// Visibility tests

namespace {

struct point3 {
  float x, y, z;
};

// The offset from the camera in camera space (no rotation without a matrix).
point3 tocamera(float posx, float posy, float posz, const vk_tmatrix *matrix, float x, float y, float z) {
  // The camera position is subtracted before the rotation, whereas transform rotates first and
  // adds its offset afterwards, so the two positions are not interchangeable. The matrix rows are
  // read in the same layout in both.
  float dx = x - posx, dy = y - posy, dz = z - posz;
  if (matrix == nullptr) return {dx, dy, dz};
  const float *m = matrix->m;
  return {m[0] * dx + m[1] * dy + m[2] * dz, m[3] * dx + m[4] * dy + m[5] * dz, m[6] * dx + m[7] * dy + m[8] * dz};
}

// 1 / (genericfov x max(depth, 1)).
float scaleat(float depth) { return 1.0f / (engine().genericfov * (depth < 1.0f ? 1.0f : depth)); }

// Both helpers expect k from scaleat at the depth wanted, and add the engine's current screen
// centre.
float screenx(float x, float k) { return engine().centerxf + x * k; }
float screeny(float y, float k) { return engine().centeryf + y * k; }

}  // namespace

void vk_eng3d_getspherevisibilitymin(float posx, float posy, float posz, const vk_tmatrix *matrix, float *spherex,
                                     float *spherey, float *spherez, float *sphereradius) {
  // The sphere's parameters are both input and output: its centre goes in relative to the same
  // origin as the camera position and comes out as screen x, screen y and camera depth. Calling
  // this twice on the same variables would project an already projected sphere.
  point3 c = tocamera(posx, posy, posz, matrix, *spherex, *spherey, *spherez);
  // The radius is scaled at the depth of the centre only, with no allowance for the nearer half
  // looking larger.
  float k = scaleat(c.z);
  *sphereradius = *sphereradius * k;
  *spherex = screenx(c.x, k);
  *spherey = screeny(c.y, k);
  *spherez = c.z;
}

void vk_eng3d_getspherevisibilitymax(float posx, float posy, float posz, const vk_tmatrix *matrix, float *spherex,
                                     float *spherey, float *spherez, float *sphereradius) {
  // Uses its parameters as input and output in the same way as the min form, but returns a more
  // generous radius.
  point3 c = tocamera(posx, posy, posz, matrix, *spherex, *spherey, *spherez);
  float r = *sphereradius;
  // The sphere is scaled at its centre, its near end and its far end. With genericfov 1, a centre
  // at x = 10 and depth 4 and a radius of 2, the scales are 1/4, 1/2 and 1/6.
  float k = scaleat(c.z), knear = scaleat(c.z - r), kfar = scaleat(c.z + r);
  float rnear = r * knear, rfar = r * kfar;
  float sx = screenx(c.x, k), sy = screeny(c.y, k);
  // The far end projects to another place than the centre, and that shift is added to the larger
  // radius. In the example above the centre moves from 2.5 to about 1.67, so the radius becomes 1
  // + 0.83 = 1.83.
  float dx = screenx(c.x, kfar) - sx, dy = screeny(c.y, kfar) - sy;
  *sphereradius = (rnear > rfar ? rnear : rfar) + vk_driver_sqrt(dx * dx + dy * dy);
  *spherex = sx;
  *spherey = sy;
  *spherez = c.z;
}

int vk_eng3d_checkspherevisibility(float posx, float posy, float posz, const vk_tmatrix *matrix, float spherex,
                                   float spherey, float spherez, float sphereradius) {
  const vk_teng3dstate &e = engine();
  point3 c = tocamera(posx, posy, posz, matrix, spherex, spherey, spherez);
  float r = sphereradius;
  // The farthest depth is still nearer than 1, so the whole sphere is out. The result 0 means not
  // visible.
  if (c.z + r < 1.0f) return 0;
  float n = c.z - r;
  if (n > e.clippingzmaxf) return 0;
  // 0x10000 marks a visible sphere, and 0x8000 is added when it crosses the near depth of 1 or the
  // far limit.
  int flags = (n < 1.0f || c.z + r > e.clippingzmaxf) ? 0x18000 : 0x10000;
  // The rejection test scales the sphere half a radius behind its centre, not at its near end as
  // the border test below does. At genericfov 1, depth 10 and radius 4 the scales are 1/12 here
  // and 1/6 there.
  float k = scaleat(c.z + r * 0.5f);
  float sx = screenx(c.x, k), sy = screeny(c.y, k), q = r * k;
  // The upper bounds are taken less one: a clippingxmaxf of 640 makes 639 the last column that
  // counts as inside.
  float right = e.clippingxmaxf - 1.0f, bottom = e.clippingymaxf - 1.0f;
  if (sx + q < e.clippingxminf || sx - q > right || sy + q < e.clippingyminf || sy - q > bottom) return 0;
  // The border flags use the near end, where the scale is largest: 0x2000 for the left or right
  // border, 0x4000 for the top or bottom. scaleat holds the depth at 1 if the near end is closer
  // than that.
  float kn = scaleat(n);
  float nx = screenx(c.x, kn), ny = screeny(c.y, kn), qn = r * kn;
  if (nx - qn < e.clippingxminf || nx + qn > right) flags |= 0x2000;
  if (ny - qn < e.clippingyminf || ny + qn > bottom) flags |= 0x4000;
  return flags;
}

namespace {

// Corner i of the box (bit 0 x, bit 1 y, bit 2 z: 0 the low side).
point3 boxcorner(int i, float x, float y, float z, float sizex, float sizey, float sizez) {
  // The sizes are half extents, measured from the centre to a side. Corner 5 (binary 101) is at
  // +x, -y, +z.
  return {x + ((i & 1) ? sizex : -sizex), y + ((i & 2) ? sizey : -sizey), z + ((i & 4) ? sizez : -sizez)};
}

}  // namespace

void vk_eng3d_getboxvisibilitymax(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                  float boxposy, float boxposz, float sizex, float sizey, float sizez, float *posxmin,
                                  float *posxmax, float *posymin, float *posymax, float *poszmin, float *poszmax) {
  const vk_teng3dstate &e = engine();
  for (int i = 0; i < 8; i++) {
    point3 corner = boxcorner(i, boxposx, boxposy, boxposz, sizex, sizey, sizez);
    point3 c = tocamera(posx, posy, posz, matrix, corner.x, corner.y, corner.z);
    float sx, sy;
    if (matrix) {
      // A corner nearer than 1 is scaled as at depth 1, so every corner has a screen position,
      // while the depth limits below take its true depth.
      float k = scaleat(c.z);
      sx = screenx(c.x, k);
      sy = screeny(c.y, k);
    } else {
      // Without a matrix the offsets are taken as they are, not projected.
      sx = e.centerxf + c.x;
      sy = e.centeryf + c.y;
    }
    // The first corner sets all six results, so the caller need not initialise them. Each later
    // corner can only widen the range.
    if (i == 0 || sx < *posxmin) *posxmin = sx;
    if (i == 0 || sx > *posxmax) *posxmax = sx;
    if (i == 0 || sy < *posymin) *posymin = sy;
    if (i == 0 || sy > *posymax) *posymax = sy;
    if (i == 0 || c.z < *poszmin) *poszmin = c.z;
    if (i == 0 || c.z > *poszmax) *poszmax = c.z;
  }
}

void vk_eng3d_getboxvisibilitymin(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                  float boxposy, float boxposz, float sizex, float sizey, float sizez, float *posxmin,
                                  float *posxmax, float *posymin, float *posymax, float *poszmin, float *poszmax) {
  // A null matrix means no rotation here too.
  point3 c = tocamera(posx, posy, posz, matrix, boxposx, boxposy, boxposz);
  float kc = scaleat(c.z);
  // Screen x, screen y and depth are kept as three axes so that one loop can narrow them all.
  const float centre[3] = {screenx(c.x, kc), screeny(c.y, kc), c.z};
  const float half[3] = {sizex, sizey, sizez};
  float low[3], high[3];
  bool foundlow[3] = {false, false, false}, foundhigh[3] = {false, false, false};
  // The search for the inner limits starts from bounds far outside, and a corner must lie strictly
  // between such a bound and the centre to count. An axis with a half size of 0 starts with both
  // bounds on the centre, so no corner can qualify.
  for (int a = 0; a < 3; a++) {
    low[a] = centre[a] - 65536.0f * half[a];
    high[a] = centre[a] + 65536.0f * half[a];
  }
  bool behind = c.z < 1.0f;
  float nearest = c.z;
  for (int i = 0; i < 8; i++) {
    point3 corner = boxcorner(i, boxposx, boxposy, boxposz, sizex, sizey, sizez);
    point3 p = tocamera(posx, posy, posz, matrix, corner.x, corner.y, corner.z);
    // Written as a negated comparison so that a depth that is not a number also counts as behind.
    // The loop goes on after such a corner in order to find the smallest depth.
    if (!(p.z >= 1.0f)) {
      behind = true;
      if (p.z < nearest) nearest = p.z;
      continue;
    }
    float k = scaleat(p.z);
    const float value[3] = {screenx(p.x, k), screeny(p.y, k), p.z};
    // Keeps, on each side of the centre, the corner value closest to it. With the centre at 320
    // and corners at 300, 310, 330 and 350, the limits become 310 and 330. The outer box of the
    // max form would give 300 and 350.
    for (int a = 0; a < 3; a++) {
      if (value[a] < centre[a] && value[a] > low[a]) {
        low[a] = value[a];
        foundlow[a] = true;
      }
      if (value[a] > centre[a] && value[a] < high[a]) {
        high[a] = value[a];
        foundhigh[a] = true;
      }
    }
  }
  // With the centre or a corner nearer than depth 1 no inner box is given: the ranges collapse to
  // the centre on the screen and to the smallest depth found.
  if (behind) {
    *posxmin = *posxmax = centre[0];
    *posymin = *posymax = centre[1];
    *poszmin = *poszmax = nearest;
    return;
  }
  for (int a = 0; a < 3; a++) {
    // A side on which no corner qualified falls back to the centre, so the provisional bound of
    // 65536 half sizes never reaches the caller.
    if (!foundlow[a]) low[a] = centre[a];
    if (!foundhigh[a]) high[a] = centre[a];
  }
  *posxmin = low[0];
  *posxmax = high[0];
  *posymin = low[1];
  *posymax = high[1];
  *poszmin = low[2];
  *poszmax = high[2];
}

int vk_eng3d_checkboxvisibility(float posx, float posy, float posz, const vk_tmatrix *matrix, float boxposx,
                                float boxposy, float boxposz, float sizex, float sizey, float sizez) {
  const vk_teng3dstate &e = engine();
  float xmin, xmax, ymin, ymax, zmin, zmax;
  // The verdict rests on the outer limits of the eight corners. With a null matrix these are
  // unprojected offsets, so the window is then compared with plain positions.
  vk_eng3d_getboxvisibilitymax(posx, posy, posz, matrix, boxposx, boxposy, boxposz, sizex, sizey, sizez, &xmin, &xmax,
                               &ymin, &ymax, &zmin, &zmax);
  float right = e.clippingxmaxf - 1.0f, bottom = e.clippingymaxf - 1.0f;
  if (zmax < 1.0f || zmin > e.clippingzmaxf || xmax < e.clippingxminf || xmin > right || ymax < e.clippingyminf ||
      ymin > bottom)
    return 0;
  // The flag bits have the same meaning as in vk_eng3d_checkspherevisibility.
  int flags = (zmin < 1.0f || zmax > e.clippingzmaxf) ? 0x18000 : 0x10000;
  if (xmax > right || xmin < e.clippingxminf) flags |= 0x2000;
  if (ymax > bottom || ymin < e.clippingyminf) flags |= 0x4000;
  return flags;
}

// ---------------------------------------------------------------------------------------------
// Intersections

int vk_eng3d_checkspheretosphereintersection(float spherex0, float spherey0, float spherez0, float sphereradius0,
                                             float spherex1, float spherey1, float spherez1, float sphereradius1) {
  float dx = spherex1 - spherex0, dy = spherey1 - spherey0, dz = spherez1 - spherez0;
  float d = vk_driver_sqrt(dx * dx + dy * dy + dz * dz);
  // The result describes the first sphere in relation to the second. Spheres that just touch are
  // not outside, as the comparison is strict.
  if (d > sphereradius0 + sphereradius1) return vk_eng3d_intersectionoutside;
  // Inside means that the first sphere lies strictly within the second: radii 1 and 5 at distance
  // 2 give 5 > 3. Two identical spheres pass neither this test nor the next and come out as
  // partial.
  if (sphereradius1 > d + sphereradius0) return vk_eng3d_intersectioninside;
  if (sphereradius0 > d + sphereradius1) return vk_eng3d_intersectioncover;
  return vk_eng3d_intersectionpartial;
}

int vk_eng3d_checkboxtoboxintersection(float boxx0, float boxy0, float boxz0, float boxsizex0, float boxsizey0,
                                       float boxsizez0, float boxx1, float boxy1, float boxz1, float boxsizex1,
                                       float boxsizey1, float boxsizez1) {
  // Depth counts only if at least one box has some. Two flat boxes are compared as rectangles,
  // whatever their z.
  const int axes = (boxsizez0 > 0.0f || boxsizez1 > 0.0f) ? 3 : 2;
  const float centre0[3] = {boxx0, boxy0, boxz0}, size0[3] = {boxsizex0, boxsizey0, boxsizez0};
  const float centre1[3] = {boxx1, boxy1, boxz1}, size1[3] = {boxsizex1, boxsizey1, boxsizez1};
  bool inside = true, cover = true;
  for (int a = 0; a < axes; a++) {
    float min0 = centre0[a] - size0[a], max0 = centre0[a] + size0[a];
    float min1 = centre1[a] - size1[a], max1 = centre1[a] + size1[a];
    // One separated axis is enough to settle it. Boxes whose sides only touch still intersect.
    if (min1 > max0 || min0 > max1) return vk_eng3d_intersectionoutside;
    // Inside and cover must hold strictly on every axis tested. Half sizes 1 and 3 about the same
    // centre give -3 < -1 and 1 < 3, hence inside, but one shared side makes the result partial.
    if (!(min1 < min0 && max0 < max1)) inside = false;
    if (!(min0 < min1 && max1 < max0)) cover = false;
  }
  if (inside) return vk_eng3d_intersectioninside;
  if (cover) return vk_eng3d_intersectioncover;
  return vk_eng3d_intersectionpartial;
}

int vk_eng3d_checkspheretoboxintersection(float spherex, float spherey, float spherez, float sphereradius, float boxx,
                                          float boxy, float boxz, float boxsizex, float boxsizey, float boxsizez) {
  float dx = spherex - boxx, dy = spherey - boxy, dz = spherez - boxz;
  float d = vk_driver_sqrt(dx * dx + dy * dy + dz * dz);
  float diagonal = vk_driver_sqrt(boxsizex * boxsizex + boxsizey * boxsizey + boxsizez * boxsizez);
  // A cheap rejection before the edge tests: the box is replaced by the sphere through its
  // corners, which contains it entirely.
  if (d > diagonal + sphereradius) return vk_eng3d_intersectionoutside;
  // The rectangle's corners in order around it.
  const float cx[4] = {boxx - boxsizex, boxx + boxsizex, boxx + boxsizex, boxx - boxsizex};
  const float cy[4] = {boxy - boxsizey, boxy - boxsizey, boxy + boxsizey, boxy + boxsizey};
  // True when the edge comes closer to the sphere's centre than the radius. An edge at exactly the
  // radius does not count.
  auto near = [&](float x1, float y1, float z1, float x2, float y2, float z2) {
    return vk_math_getdistpointsegment(spherex, spherey, spherez, x1, y1, z1, x2, y2, z2) < sphereradius;
  };
  // Tests the four edges of the upper and then the lower rectangle, where `& 3` joins corner 3
  // back to corner 0.
  for (float z : {boxz + boxsizez, boxz - boxsizez})
    for (int i = 0; i < 4; i++)
      if (near(cx[i], cy[i], z, cx[(i + 1) & 3], cy[(i + 1) & 3], z)) return vk_eng3d_intersectionpartial;
  // The four edges along z exist only if the box has depth. In a flat box they would shrink to its
  // corners, already covered by the rectangle's edges.
  if (boxsizez > 0.0f)
    for (int i = 0; i < 4; i++)
      if (near(cx[i], cy[i], boxz + boxsizez, cx[i], cy[i], boxz - boxsizez)) return vk_eng3d_intersectionpartial;
  // No edge is within reach, so the sphere lies clear of the box, within it, or across a face away
  // from the edges. Its bounding cube settles which: a radius of 1 at the centre of a box of half
  // size 5 gives inside, and a cube crossing one face gives partial.
  return vk_eng3d_checkboxtoboxintersection(spherex, spherey, spherez, sphereradius, sphereradius, sphereradius, boxx,
                                            boxy, boxz, boxsizex, boxsizey, boxsizez);
}
