// Math: angle and camera geometry (headings between points, directions of angles, rotation of
// points by three angles, camera placement and the screen projection of camera-space points),
// and the gravity, rebound and reflection-mapping helpers of the effects code.
#include "math/vk_math.h"
#include "math/vk_mathops.h"

namespace {

// Holds each geometry formula once and takes the arithmetic from O: vk_xops gives the int form
// with 12 fraction bits, vk_fops the float form. Angles are ints in both, with 8192 steps to a
// full turn, so 2048 is a quarter turn. A change to a kernel here reaches the public functions of
// both forms.
template <class O>
struct vk_angles {
  typedef typename O::T T;

  static int arg(T a, T b);
  static T sat(T a, T b) { return O::add(a, b); }  // saturating in the fixed form
  static T length2d(T dx, T dz) { return O::sqrt(O::add(O::mul(dx, dx), O::mul(dz, dz))); }

  // Pitch weighs the height difference against the horizontal distance, so l must leave dy out.
  // Neither angle is masked to one turn here.
  static void angdelta(T x0, T y0, T z0, T x1, T y1, T z1, int *angx, int *angy) {
    T dx = O::psub(x1, x0), dy = O::psub(y1, y0), dz = O::psub(z1, z0);
    T l = length2d(dx, dz);
    *angx = -arg(l, dy);
    *angy = vk_math_fixedadd(arg(dx, dz), 2048);
  }

  static void vectortoangle(T cx, T cy, T cz, T tx, T ty, T tz, int *angx, int *angy) {
    T dx = O::psub(tx, cx), dy = O::psub(ty, cy), dz = O::psub(tz, cz);
    *angy = arg(dx, dz) + 2048;
    T l = length2d(dx, dz);
    if (l > 0) *angx = vk_math_fixedsub(arg(dy, l), 2048);
    else *angx = dy > 0 ? 2048 : -2048;
  }

  static void normaltoangle(T nx, T ny, T nz, int *angx, int angy, int *angz) {
    // angy is an input: turning the normal back by it leaves only the tilt that angx and angz have
    // to describe. The mask brings negative angles into one turn, so angy 2048 becomes -2048 &
    // 8191 = 6144.
    int a = (-angy) & 8191;
    T c = O::cos(a), s = O::sin(a);
    T ta = O::sub(O::mul(nx, c), O::mul(nz, s));
    T tb = O::add(O::mul(nx, s), O::mul(nz, c));
    *angx = vk_math_fixedadd(arg(ny, O::neg(tb)), 4096);
    *angz = vk_math_fixedadd(arg(O::neg(ta), ny), 2048);
  }

  // Gives a unit vector. Both angles 0 give (0, 0, -1), angy 2048 gives (1, 0, 0), and a positive
  // angx up to a half turn points towards negative y. It is the same vector that rotate() makes
  // from (0, 0, -1) with angz 0, so the sign conventions of the two must change together.
  static void direction(int angx, int angy, T *x, T *y, T *z) {
    T cx = O::cos(angx), sx = O::sin(angx), cy = O::cos(angy), sy = O::sin(angy);
    *x = O::mul(sy, cx);
    *y = O::neg(sx);
    *z = O::neg(O::mul(cy, cx));
  }

  static T squaresize(T x, T y, T z) { return O::add(O::add(O::mul(x, x), O::mul(y, y)), O::mul(z, z)); }

  static void normalize(T *x, T *y, T *z) {
    T l = O::sqrt(squaresize(*x, *y, *z));
    // A zero vector has no direction and would need the reciprocal of 0, so it stays zero; a
    // vector already of length one is kept without rounding it again.
    if (l == 0 || l == O::one) return;
    T k = O::reciprocal(l);
    *x = O::mul(*x, k), *y = O::mul(*y, k), *z = O::mul(*z, k);
  }

  // R(angx, angy, angz) applied to a point: x about x first, then y, then z.
  static void rotate(T xs, T ys, T zs, int angx, int angy, int angz, T *xd, T *yd, T *zd) {
    T cx = O::cos(angx), sx = O::sin(angx), cy = O::cos(angy), sy = O::sin(angy);
    T cz = O::cos(angz), sz = O::sin(angz);
    // These products occur in two matrix elements each, so they are formed once.
    T sxsy = O::mul(sx, sy), cxsy = O::mul(cx, sy);
    T r0 = O::mul(cy, cz);
    T r1 = O::add(O::mul(sxsy, cz), O::mul(cx, sz));
    T r2 = O::psub(O::mul(sx, sz), O::mul(cxsy, cz));
    // r3 and r7 are kept without their minus sign; the sums below negate xs and ys instead.
    // Dropping either negation would turn the rotation into a different, skewing matrix.
    T r3 = O::mul(cy, sz);  // negative element
    T r4 = O::psub(O::mul(cx, cz), O::mul(sxsy, sz));
    T r5 = O::add(O::mul(sx, cz), O::mul(cxsy, sz));
    T r6 = sy;
    T r7 = O::mul(sx, cy);  // negative element
    T r8 = O::mul(cx, cy);
    *xd = O::add(O::add(O::mul(xs, r0), O::mul(ys, r1)), O::mul(zs, r2));
    *yd = O::add(O::add(O::mul(O::neg(xs), r3), O::mul(ys, r4)), O::mul(zs, r5));
    *zd = O::add(O::add(O::mul(xs, r6), O::mul(O::neg(ys), r7)), O::mul(zs, r8));
  }

  static void invertcamera(T px, T py, T pz, int angx, int angy, int angz, T *x, T *y, T *z, T cx, T cy, T f) {
    // x, y and z carry the screen position and depth in and the world point out, so the depth is
    // saved before *z is overwritten.
    T depth = *z;
    T cosx = O::cos(angx), sinx = O::sin(angx), cosy = O::cos(angy), siny = O::sin(angy);
    // The base point lies depth units from the camera along direction(angx, angy), written out
    // here. It is the whole answer when the screen position is exactly (cx, cy), because u and v
    // are then 0.
    T bx = O::add(px, O::mul(depth, O::mul(siny, cosx)));
    T by = O::sub(py, O::mul(depth, sinx));
    T bz = O::sub(pz, O::mul(depth, O::mul(cosy, cosx)));
    T zf = O::mul(depth, f);
    // Multiplying by depth * f undoes the perspective division. The minus sign makes screen x grow
    // against the camera's own x axis, while screen y keeps its sign.
    T u = O::neg(O::mul(O::sub(*x, cx), zf));
    T v = O::mul(O::sub(*y, cy), zf);
    T ux, uy, uz, vx, vy, vz;
    // The sideways and vertical offsets are turned into world axes separately and then added to
    // the base point.
    rotate(u, 0, 0, angx, angy, angz, &ux, &uy, &uz);
    rotate(0, v, 0, angx, angy, angz, &vx, &vy, &vz);
    *x = O::add(O::add(bx, ux), vx);
    *y = O::add(O::add(by, uy), vy);
    *z = O::add(O::add(bz, uz), vz);
  }

  // Evaluates p0 + (g * c - s) * c, where c is the count before this call advances it, so a count
  // of 0 returns p0. In the float form with p0 10, s 4 and g 1, c = 2 gives 10 + (2 - 4) * 2 = 6,
  // and c = 4 is back at 10.
  static T gravity(T p0, T s, int *count, T g, int timer, T c) {
    *count = vk_wrapadd(*count, timer);
    return O::add(p0, O::mul(O::sub(O::mul(g, c), s), c));
  }

  static void rebound(T *vx, T *vy, T *vz, T nx, T ny, T nz) {
    // Twice the speed along the normal, taken before any component is overwritten. The normal must
    // have unit length or the speed changes: (1, -1, 0) against (0, 1, 0) gives e = -2 and leaves
    // as (1, 1, 0).
    T e = O::twice(O::add(O::add(O::mul(*vx, nx), O::mul(*vy, ny)), O::mul(*vz, nz)));
    *vx = O::sub(*vx, O::mul(nx, e));
    *vy = O::sub(*vy, O::mul(ny, e));
    *vz = O::sub(*vz, O::mul(nz, e));
  }

  static T mapcoordinate(T c);

  static void facerefmap(const T *eye, const T *p, T *coords) {
    // The edges run from corner 0 to 1 and from corner 1 to 2, and their cross product is the face
    // normal. Reversing the corner order flips the normal, but the reflection below uses it twice,
    // so the sign cancels.
    T ax = O::psub(p[3], p[0]), ay = O::psub(p[4], p[1]), az = O::psub(p[5], p[2]);
    T bx = O::psub(p[6], p[3]), by = O::psub(p[7], p[4]), bz = O::psub(p[8], p[5]);
    T n[3] = {O::sub(O::mul(ay, bz), O::mul(az, by)), O::sub(O::mul(az, bx), O::mul(ax, bz)),
              O::sub(O::mul(ax, by), O::mul(ay, bx))};
    T len = O::sqrt(squaresize(n[0], n[1], n[2]));
    // A triangle without area has a zero normal. Dividing by one keeps it zero, so e becomes 0 and
    // the view vector passes through unreflected.
    if (len == 0) len = O::one;
    T k = O::reciprocal(len);
    for (T &c : n) c = O::mul(c, k);
    T an[3];
    for (int i = 0; i < 3; i++) an[i] = n[i] < 0 ? O::neg(n[i]) : n[i];
    for (int corner = 0; corner < 3; corner++) {
      const T *pk = p + corner * 3;
      T v[3] = {O::sub(eye[0], pk[0]), O::sub(eye[1], pk[1]), O::sub(eye[2], pk[2])};
      T vl = O::sqrt(squaresize(v[0], v[1], v[2]));
      // With the eye exactly on a corner, v stays zero and both coordinates of that corner land on
      // the middle value, 127.
      if (vl != 0) {
        T vk = O::reciprocal(vl);
        for (T &c : v) c = O::mul(c, vk);
      }
      T e = O::twice(O::add(O::add(O::mul(v[0], n[0]), O::mul(v[1], n[1])), O::mul(v[2], n[2])));
      T r[3];
      for (int i = 0; i < 3; i++) r[i] = O::sub(v[i], O::mul(e, n[i]));
      // The normal's largest component picks the axis to drop: x leaves (z, y), y leaves (x, z), z
      // leaves (x, y). A tie between x and y goes to x, and a tie with z for the largest goes to
      // z. The choice rests on the face normal alone, so all three corners use the same pair of
      // axes.
      T u, w;
      if (an[0] >= an[1] && an[0] > an[2]) u = r[2], w = r[1];
      else if (an[1] > an[0] && an[1] > an[2]) u = r[0], w = r[2];
      else u = r[0], w = r[1];
      coords[corner * 2] = mapcoordinate(u);
      coords[corner * 2 + 1] = mapcoordinate(w);
    }
  }
};

// arg and mapcoordinate have no general body, so each arithmetic type needs its own
// specialisation. These must stay above the first call that instantiates a kernel using them.
template <>
int vk_angles<vk_xops>::arg(int a, int b) {
  return vk_math_getxargument(a, b);
}
template <>
int vk_angles<vk_fops>::arg(float a, float b) {
  return vk_math_getargument(a, b);
}
// Maps -1..1 to 0..254. The factor 127 is a plain integer, so the product needs no shift: c = 4096
// (1.0) gives 127 * 4096 + 127 * 4096, which is 254.0.
template <>
int vk_angles<vk_xops>::mapcoordinate(int c) {
  return vk_math_fixedadd(127 << 12, vk_wrapmul(127, c));
}
template <>
float vk_angles<vk_fops>::mapcoordinate(float c) {
  return 127.0f * c + 127.0f;
}

typedef vk_angles<vk_xops> xa;
typedef vk_angles<vk_fops> fa;

// Runs a kernel into local results, then stores them in order where the out-pointer is not null.
template <typename T, size_t N, typename K>
void stored(T *const (&out)[N], K kernel) {
  // The array starts uninitialised, so a kernel has to set all N elements, even those whose
  // out-pointer is null.
  T v[N];
  kernel(v);
  for (size_t i = 0; i < N; i++) vk_setout(out[i], v[i]);
}

template <typename T>
T readin(const T *p) {
  return p ? *p : T(0);
}

}  // namespace

void vk_math_prepinterpolang(int *ang_1, int *ang_2) {
  if (!ang_1 || !ang_2) return;
  // Both angles are first reduced to 0..8191, negative ones included; otherwise the half-turn test
  // below would be wrong.
  int a1 = *ang_1 & 8191, a2 = *ang_2 & 8191;
  // Adds a full turn to the smaller angle when the gap exceeds half a turn, so interpolation takes
  // the short way. 8000 and 100 become 8000 and 8292, a step of 292 instead of -7900. Results can
  // thus pass 8191, and a gap of exactly 4096 is left alone.
  if (a1 - a2 > 4096) a2 += 8192;
  else if (a2 - a1 > 4096) a1 += 8192;
  *ang_1 = a1;
  *ang_2 = a2;
}

void vk_math_getxangdelta(int x0, int y0, int z0, int x1, int y1, int z1, int *angx, int *angy) {
  stored({angx, angy}, [&](int *v) { xa::angdelta(x0, y0, z0, x1, y1, z1, &v[0], &v[1]); });
}
void vk_math_getangdelta(float x0, float y0, float z0, float x1, float y1, float z1, int *angx, int *angy) {
  stored({angx, angy}, [&](int *v) { fa::angdelta(x0, y0, z0, x1, y1, z1, &v[0], &v[1]); });
}

void vk_math_xvectortoangle(int camera_posx, int camera_posy, int camera_posz, int target_posx, int target_posy,
                            int target_posz, int *angx, int *angy) {
  stored({angx, angy}, [&](int *v) {
    xa::vectortoangle(camera_posx, camera_posy, camera_posz, target_posx, target_posy, target_posz, &v[0], &v[1]);
  });
}
void vk_math_vectortoangle(float camera_posx, float camera_posy, float camera_posz, float target_posx,
                           float target_posy, float target_posz, int *angx, int *angy) {
  stored({angx, angy}, [&](int *v) {
    fa::vectortoangle(camera_posx, camera_posy, camera_posz, target_posx, target_posy, target_posz, &v[0], &v[1]);
  });
}

void vk_math_xnormaltoangle(int normx, int normy, int normz, int *angx, int angy, int *angz) {
  // angy goes in by value between the two results, so only angx and angz have slots in v.
  stored({angx, angz}, [&](int *v) { xa::normaltoangle(normx, normy, normz, &v[0], angy, &v[1]); });
}
void vk_math_normaltoangle(float normx, float normy, float normz, int *angx, int angy, int *angz) {
  stored({angx, angz}, [&](int *v) { fa::normaltoangle(normx, normy, normz, &v[0], angy, &v[1]); });
}

void vk_math_getxangletovector(int angx, int angy, int *x, int *y, int *z) {
  stored({x, y, z}, [&](int *v) { xa::direction(angx, angy, &v[0], &v[1], &v[2]); });
}
void vk_math_getangletovector(int angx, int angy, float *x, float *y, float *z) {
  stored({x, y, z}, [&](float *v) { fa::direction(angx, angy, &v[0], &v[1], &v[2]); });
}

void vk_math_xnormalizevector(int *vectx, int *vecty, int *vectz) {
  if (vectx && vecty && vectz) xa::normalize(vectx, vecty, vectz);
}
void vk_math_normalizevector(float *vectx, float *vecty, float *vectz) {
  if (vectx && vecty && vectz) fa::normalize(vectx, vecty, vectz);
}

// The result has 12 fraction bits too, so it can hold values only below 524288.0; a vector about
// 724 units long already reaches that limit.
int vk_math_getxvectorsquaresize(int x, int y, int z) { return xa::squaresize(x, y, z); }
int vk_math_getxvectorsize(int x, int y, int z) { return vk_math_xsqrt(xa::squaresize(x, y, z)); }
float vk_math_getvectorsize(float x, float y, float z) { return vk_sqrt(fa::squaresize(x, y, z)); }

void vk_math_xrotatepoint3d(int xsrc, int ysrc, int zsrc, int angx, int angy, int angz, int *xdst, int *ydst,
                            int *zdst) {
  stored({xdst, ydst, zdst}, [&](int *v) { xa::rotate(xsrc, ysrc, zsrc, angx, angy, angz, &v[0], &v[1], &v[2]); });
}
void vk_math_rotatepoint3d(float xsrc, float ysrc, float zsrc, int angx, int angy, int angz, float *xdst,
                           float *ydst, float *zdst) {
  stored({xdst, ydst, zdst}, [&](float *v) { fa::rotate(xsrc, ysrc, zsrc, angx, angy, angz, &v[0], &v[1], &v[2]); });
}

void vk_math_xinvertcamera2d(int posx, int posy, int posz, int angx, int angy, int angz, int *x, int *y, int *z) {
  if (!x || !y || !z) return;
  const vk_tmathprojection *p = vk_math_getprojection();
  // Shifting the sum of the bounds by 11 halves it and converts it to 12 fraction bits in one
  // step: 0 and 320 give 320 << 11 = 655360, which is 160.0.
  xa::invertcamera(posx, posy, posz, angx, angy, angz, x, y, z, vk_wrapshl(vk_wrapadd(p->xmin, p->xmax), 11),
                   vk_wrapshl(vk_wrapadd(p->ymin, p->ymax), 11), p->xfactor);
}
void vk_math_invertcamera2d(float posx, float posy, float posz, int angx, int angy, int angz, float *x, float *y,
                            float *z) {
  if (!x || !y || !z) return;
  const vk_tmathprojection *p = vk_math_getprojection();
  fa::invertcamera(posx, posy, posz, angx, angy, angz, x, y, z, static_cast<float>(p->xmin + p->xmax) * 0.5f,
                   static_cast<float>(p->ymin + p->ymax) * 0.5f, p->factor);
}

// Steps back from the given position by radius against direction(angx, angy), so that position
// ends up on the view axis at distance radius. With both angles 0 only z changes, by +radius. angz
// takes no part.
void vk_math_xfitpos(int posx, int posy, int posz, int angx, int angy, int angz, int radius, int *x, int *y,
                     int *z) {
  (void)angz;
  int cx = vk_math_getxcos(angx), sx = vk_math_getxsin(angx), cy = vk_math_getxcos(angy), sy = vk_math_getxsin(angy);
  vk_setout(x, vk_wrapsub(posx, vk_math_fixedmul(vk_math_fixedmul(radius, sy), cx)));
  vk_setout(y, vk_wrapadd(posy, vk_math_fixedmul(radius, sx)));
  vk_setout(z, vk_wrapsub(posz, vk_math_fixedmul(vk_math_fixedmul(vk_wrapneg(radius), cy), cx)));
}
void vk_math_fitpos(float posx, float posy, float posz, int angx, int angy, int angz, float radius, float *x,
                    float *y, float *z) {
  (void)angz;
  float cx = vk_math_getfcos(angx), sx = vk_math_getfsin(angx), cy = vk_math_getfcos(angy), sy = vk_math_getfsin(angy);
  vk_setout(x, posx - radius * (sy * cx));
  vk_setout(y, posy + radius * sx);
  vk_setout(z, posz + radius * (cy * cx));
}

// Only x and y are written; the depth limit is applied to a local copy and z keeps its value. The
// screen centre is not added, so the results are relative to it.
void vk_math_xconvert2d(int *x, int *y, int *z) {
  if (!x || !y || !z) return;
  int depth = *z > 16777215 ? *z : 16777216;
  int b = vk_math_fixedmul(depth, vk_math_getprojection()->xfactor);
  *x = vk_math_fixeddiv(*x, b);
  *y = vk_math_fixeddiv(*y, b);
}
void vk_math_convert2d(float *x, float *y, float *z) {
  if (!x || !y || !z) return;
  // Depths below 1, including negative ones behind the eye, count as 1, which keeps depth from
  // making the divisor zero or flipping the signs of x and y.
  float depth = *z < 1.0f ? 1.0f : *z;
  float k = 1.0f / (depth * vk_math_getprojection()->factor);
  *x *= k;
  *y *= k;
}

void vk_math_xinvertconvert2d(int *x, int *y, int z) {
  if (!x || !y) return;
  int k = vk_math_fixedmul(z, vk_math_getprojection()->xfactor);
  *x = vk_math_fixedmul(*x, k);
  *y = vk_math_fixedmul(*y, k);
}
// Reverses vk_math_convert2d for depths of at least 1: with z 4 and factor 0.5, 6 is converted to
// 3 and 3 * 2 gives 6 again. Smaller depths are not limited here, so they do not round-trip.
void vk_math_invertconvert2d(float *x, float *y, float z) {
  if (!x || !y) return;
  float k = z * vk_math_getprojection()->factor;
  *x *= k;
  *y *= k;
}

// ---------------------------------------------------------------------------------------------
// Gravity, rebound and reflection mapping.

int vk_math_getxgravity(int startposition, int startspeed, int *count, int gravity, int timer) {
  if (!count) return startposition;
  // Copied first because the kernel advances *count before it computes the position.
  int c = *count;
  return xa::gravity(startposition, startspeed, count, gravity, timer, c);
}
float vk_math_getgravity(float startposition, float startspeed, int *count, float gravity, int timer) {
  if (!count) return startposition;
  float c = static_cast<float>(*count);
  return fa::gravity(startposition, startspeed, count, gravity, timer, c);
}

void vk_math_getxrebound(int *vectorx, int *vectory, int *vectorz, int planex, int planey, int planez) {
  if (vectorx && vectory && vectorz) xa::rebound(vectorx, vectory, vectorz, planex, planey, planez);
}
void vk_math_getrebound(float *vectorx, float *vectory, float *vectorz, float planex, float planey, float planez) {
  if (vectorx && vectory && vectorz) fa::rebound(vectorx, vectory, vectorz, planex, planey, planez);
}

void vk_math_xfacerefmap(int posx, int posy, int posz, int x0, int y0, int z0, int x1, int y1, int z1, int x2,
                         int y2, int z2, int *coordx0, int *coordy0, int *coordx1, int *coordy1, int *coordx2,
                         int *coordy2) {
  // The kernel steps through p three values at a time and writes two coordinates per corner, so
  // the order of the corners here and of the out-pointers below must agree.
  const int eye[3] = {posx, posy, posz}, p[9] = {x0, y0, z0, x1, y1, z1, x2, y2, z2};
  stored({coordx0, coordy0, coordx1, coordy1, coordx2, coordy2}, [&](int *c) { xa::facerefmap(eye, p, c); });
}
void vk_math_facerefmap(float posx, float posy, float posz, float x0, float y0, float z0, float x1, float y1,
                        float z1, float x2, float y2, float z2, float *coordx0, float *coordy0, float *coordx1,
                        float *coordy1, float *coordx2, float *coordy2) {
  const float eye[3] = {posx, posy, posz}, p[9] = {x0, y0, z0, x1, y1, z1, x2, y2, z2};
  stored({coordx0, coordy0, coordx1, coordy1, coordx2, coordy2}, [&](float *c) { fa::facerefmap(eye, p, c); });
}
