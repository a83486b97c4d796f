// Math: quaterns, a position with a rotation quaternion, in fixed and float forms.
#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "math/vk_math.h"
#include "math/vk_mathops.h"

namespace {

// Builds, combines, blends and converts rotation quaternions that also carry a position, once in
// fixed ints (4096 = 1.0) and once in floats. The template holds each formula a single time and
// takes its arithmetic from O; the exported functions further down check pointers and hand over to
// one of the two instantiations. Products, normalizing and the 3x3 conversions touch x, y, z and w
// alone, while the interpolations and the 4x4 conversions deal with the position too. Angles count
// 8192 to a turn in both versions. Most formulas expect a unit quaternion, which the caller
// restores with the normalize functions.
template <class O, class Q, class M>
struct vk_quat {
  typedef typename O::T T;

  // Half-angle cosine and sine: the table entry at (angle >> 1) AND 8191.
  static void halfangle(int ang, T *c, T *s) {
    *c = O::cos(ang >> 1);
    *s = O::sin(ang >> 1);
  }

  // Hamilton product a (x) b, in which the order of the factors matters. The four results are
  // formed in locals before out is written, so out may be a or b. The position of out is left as
  // it was.
  static void mul(const Q *a, const Q *b, Q *out) {
    T x = O::sub(O::add(O::add(O::mul(a->w, b->x), O::mul(a->x, b->w)), O::mul(a->y, b->z)), O::mul(a->z, b->y));
    T y = O::add(O::add(O::sub(O::mul(a->w, b->y), O::mul(a->x, b->z)), O::mul(a->y, b->w)), O::mul(a->z, b->x));
    T z = O::add(O::sub(O::add(O::mul(a->w, b->z), O::mul(a->x, b->y)), O::mul(a->y, b->x)), O::mul(a->z, b->w));
    T w = O::sub(O::sub(O::sub(O::mul(a->w, b->w), O::mul(a->x, b->x)), O::mul(a->y, b->y)), O::mul(a->z, b->z));
    out->x = x, out->y = y, out->z = z, out->w = w;
  }

  // Straight blend a + (b - a) t: t = 0 gives a and t = O::one gives b, so 10 and 20 at 0.25 give
  // 12.5. t is not clamped, and values outside that range extrapolate.
  static T lerp(T a, T b, T t) { return O::padd(a, O::mul(O::psub(b, a), t)); }

  // Each coordinate is read before the same one is written, so out may be a or b.
  static void interpolpos(const Q *a, const Q *b, Q *out, T t) {
    out->posx = lerp(a->posx, b->posx, t);
    out->posy = lerp(a->posy, b->posy, t);
    out->posz = lerp(a->posz, b->posz, t);
  }

  // Blends component by component, not along the arc, so between the ends the result is generally
  // shorter than unit length. A caller that needs a unit quaternion normalizes it afterwards.
  static void interpol(const Q *a, const Q *b, Q *out, T t) {
    // Local copies, because the sign change below must not reach the const input.
    T bx = b->x, by = b->y, bz = b->z, bw = b->w;
    T d = O::padd(O::padd(O::padd(O::mul(a->x, bx), O::mul(a->y, by)), O::mul(a->z, bz)), O::mul(a->w, bw));
    // q and -q are the same rotation, so a negative dot product flips b to take the shorter way.
    // With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the blend stays at w = 1; unflipped it would be
    // zero at the midpoint.
    if (d < 0) bx = O::neg(bx), by = O::neg(by), bz = O::neg(bz), bw = O::neg(bw);
    T x = lerp(a->x, bx, t), y = lerp(a->y, by, t), z = lerp(a->z, bz, t), w = lerp(a->w, bw, t);
    interpolpos(a, b, out, t);
    out->x = x, out->y = y, out->z = z, out->w = w;
  }

  // One angle of each input brought within half a turn of the other; both are written back.
  static T interpolangle(T *m1, T *m2, T t) {
    // The mask brings negative angles into 0 to 8191 as well: -100 becomes 8092.
    int a1 = O::toint(*m1) & 8191, a2 = O::toint(*m2) & 8191;
    // 8000 and 100 lie 7900 apart, so the second becomes 8292 and the halfway result is 8146,
    // going on through zero instead of turning back. A gap of exactly 4096 is left as it is.
    if (a1 - a2 > 4096) a2 += 8192;
    else if (a2 - a1 > 4096) a1 += 8192;
    *m1 = O::fromint(a1);
    *m2 = O::fromint(a2);
    // The result is not reduced again and can pass 8191, as 8292 does at the far end of that
    // example.
    return lerp(*m1, *m2, t);
  }

  // Here x, y and z hold angles, not quaternion components. Both inputs are changed by the
  // write-back in interpolangle, and w of out is not written.
  static void interpolposang(Q *a, Q *b, Q *out, T t) {
    T x = interpolangle(&a->x, &b->x, t);
    T y = interpolangle(&a->y, &b->y, t);
    T z = interpolangle(&a->z, &b->z, t);
    interpolpos(a, b, out, t);
    out->x = x, out->y = y, out->z = z;
  }

  // Scales the four components by a factor taken from the sum of their squares; the position plays
  // no part. (0, 0, 3, 4) has the sum 25, which calls for the factor 0.2.
  static void normalize(Q *q) {
    T s = O::padd(O::padd(O::padd(O::mul(q->x, q->x), O::mul(q->y, q->y)), O::mul(q->z, q->z)), O::mul(q->w, q->w));
    // O::skipnormalize decides which sums need no scaling; the quaternion then stays untouched.
    if (O::skipnormalize(s)) return;
    T k = O::invlength(s);
    q->x = O::mul(q->x, k), q->y = O::mul(q->y, k), q->z = O::mul(q->z, k), q->w = O::mul(q->w, k);
  }

  // m[0] to m[2] receive the image of the x axis, m[3] to m[5] that of y and m[6] to m[8] that of
  // z. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives m[1] = 1, m[3] = -1 and zeros at m[0]
  // and m[4]. A quaternion that is not of unit length gives a matrix that is not a pure rotation.
  static void tomatrix(const Q *q, T *m) {
    T x = q->x, y = q->y, z = q->z, w = q->w;
    T x2 = O::twice(x), y2 = O::twice(y), z2 = O::twice(z);
    m[0] = O::psub(O::one, O::padd(O::mul(y, y2), O::mul(z, z2)));
    m[1] = O::padd(O::mul(w, z2), O::mul(x, y2));
    m[2] = O::psub(O::mul(x, z2), O::mul(w, y2));
    m[3] = O::psub(O::mul(x, y2), O::mul(w, z2));
    m[4] = O::psub(O::one, O::padd(O::mul(x, x2), O::mul(z, z2)));
    m[5] = O::padd(O::mul(y, z2), O::mul(w, x2));
    m[6] = O::padd(O::mul(w, y2), O::mul(x, z2));
    m[7] = O::psub(O::mul(y, z2), O::mul(w, x2));
    m[8] = O::psub(O::one, O::padd(O::mul(x, x2), O::mul(y, y2)));
  }

  // Expects a rotation without scale. The cases differ in which component comes from the square
  // root; the others are divided by that root, so it has to be one that is well away from zero.
  // The position of q is not touched.
  static void frommatrix(const T *m, Q *q) {
    T t = O::padd(O::padd(m[0], m[4]), m[8]);
    auto pm = [](T a, T b) { return O::padd(a, b); };
    auto mm = [](T a, T b) { return O::psub(a, b); };
    if (t > 0) {
      // t + 1 is 4 w w, so a positive t means that w is above a half and s is 2 w. The identity
      // gives t = 3, s = 2, w = 1 and zero for the rest.
      T s = O::sqrt(O::padd(t, O::one)), k = O::halfover(s);
      q->w = O::half(s);
      q->x = O::mul(mm(m[7], m[5]), k);
      q->y = O::mul(mm(m[2], m[6]), k);
      q->z = O::mul(mm(m[3], m[1]), k);
    } else if (m[0] < m[4] && m[4] >= m[8]) {
      // m[4] is the largest of the diagonal, so y leads. A half turn about y has the diagonal -1,
      // 1, -1, which gives s = 2 and y = 1.
      T s = O::sqrt(O::padd(mm(mm(m[4], m[0]), m[8]), O::one)), k = O::halfover(s);
      q->y = O::half(s);
      q->w = O::mul(mm(m[2], m[6]), k);
      q->z = O::mul(pm(m[7], m[5]), k);
      q->x = O::mul(pm(m[1], m[3]), k);
    } else if (m[0] >= m[4] && m[0] >= m[8]) {
      // A tie of m[0] and m[4] for the largest comes here, since the case before asks for a
      // strictly smaller m[0]. The diagonal 1, -1, -1 gives s = 2 and x = 1.
      T s = O::sqrt(O::padd(mm(mm(m[0], m[4]), m[8]), O::one)), k = O::halfover(s);
      q->x = O::half(s);
      q->w = O::mul(mm(m[7], m[5]), k);
      q->y = O::mul(pm(m[3], m[1]), k);
      q->z = O::mul(pm(m[6], m[2]), k);
    } else {
      // What is left has m[8] strictly above the other two; the diagonal -1, -1, 1 gives s = 2 and
      // z = 1.
      T s = O::sqrt(O::padd(mm(mm(m[8], m[0]), m[4]), O::one)), k = O::halfover(s);
      q->z = O::half(s);
      q->w = O::mul(mm(m[3], m[1]), k);
      q->x = O::mul(pm(m[2], m[6]), k);
      q->y = O::mul(pm(m[5], m[7]), k);
    }
  }

  // qx (x) qy (x) qz of the three single-axis rotations.
  static void fromangles(Q *q, int angx, int angy, int angz) {
    T cx, sx, cy, sy, cz, sz;
    // With angx = 2048 alone, a quarter turn, the table is read at 1024, so sx and cx are both
    // about 0.7071 and the result is (0.7071, 0, 0, 0.7071).
    halfangle(angx, &cx, &sx);
    halfangle(angy, &cy, &sy);
    halfangle(angz, &cz, &sz);
    // In fixed point each product is rounded, so regrouping these factors can change the low bits.
    q->x = O::padd(O::mul(sx, O::mul(cy, cz)), O::mul(cx, O::mul(sy, sz)));
    q->y = O::psub(O::mul(O::mul(cx, sy), cz), O::mul(O::mul(sx, cy), sz));
    q->z = O::padd(O::mul(O::mul(cx, cy), sz), O::mul(O::mul(sx, sy), cz));
    q->w = O::psub(O::mul(cx, O::mul(cy, cz)), O::mul(sx, O::mul(sy, sz)));
  }

  // The angles of the rotation taken as qz (x) qy (x) qx.
  static void toangles(const Q *q, int *angx, int *angy, int *angz) {
    // The factors stand in the reverse order of fromangles, so angles about more than one axis do
    // not in general come back as they were given.
    T x = q->x, y = q->y, z = q->z, w = q->w;
    // Both arctangent arguments grow with the square of the length, which cancels out. The arcsine
    // argument has no such partner and is sure to stay within -1 to 1 only up to unit length.
    T xx = O::mul(x, x), yy = O::mul(y, y), zz = O::mul(z, z), ww = O::mul(w, w);
    *angx = O::arctan2(O::twice(O::padd(O::mul(y, z), O::mul(w, x))), O::psub(O::psub(O::padd(ww, zz), xx), yy));
    *angy = O::arcsin(O::twice(O::psub(O::mul(w, y), O::mul(x, z))));
    *angz = O::arctan2(O::twice(O::padd(O::mul(x, y), O::mul(w, z))), O::psub(O::psub(O::padd(ww, xx), yy), zz));
  }

  // The axis must already have unit length, for it is just multiplied by the half-angle sine. A
  // half turn about z, angw = 4096, gives (0, 0, 1, 0).
  static void fromvector(Q *q, T vx, T vy, T vz, int angw) {
    T c, s;
    halfangle(angw, &c, &s);
    q->x = O::mul(vx, s);
    q->y = O::mul(vy, s);
    q->z = O::mul(vz, s);
    q->w = c;
  }

  // Undoes fromvector for a unit quaternion: the axis is x, y, z brought to unit length, and the
  // angle is twice the arccosine of w.
  static void tovector(const Q *q, T *vx, T *vy, T *vz, int *angw) {
    // Without a quaternion, or when the squares of x, y and z sum to zero, there is no axis to
    // derive, so the y axis with angle 0 is returned.
    T x = 0, y = O::one, z = 0;
    int a = 0;
    if (q) {
      T s = O::padd(O::padd(O::mul(q->x, q->x), O::mul(q->y, q->y)), O::mul(q->z, q->z));
      if (s > 0) {
        T k = O::invlength(s);
        x = O::mul(q->x, k), y = O::mul(q->y, k), z = O::mul(q->z, k);
        a = 2 * O::arccos(q->w);
      }
    }
    vk_setout(vx, x);
    vk_setout(vy, y);
    vk_setout(vz, z);
    vk_setout(angw, a);
  }
};

typedef vk_quat<vk_xops, vk_txquatern, vk_txmatrix> xquat;
typedef vk_quat<vk_fops, vk_tquatern, vk_tmatrix> fquat;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fixed quaterns.

vk_txquatern *vk_math_xquaternnew() {
  return static_cast<vk_txquatern *>(vk_mem_clearalloc(sizeof(vk_txquatern), VK_HERE));
}
void vk_math_xquaternfree(vk_txquatern *quatern) { vk_mem_dealloc(quatern, VK_HERE); }
void vk_math_xquaterncopy(const vk_txquatern *src, vk_txquatern *dst) {
  // vk_dsp_move takes the source first. The position goes along with the rotation.
  if (src && dst) vk_dsp_move(src, dst, sizeof(vk_txquatern));
}
void vk_math_xquaterngetpos(const vk_txquatern *quatern, int *posx, int *posy, int *posz) {
  // A null quaternion leaves the outputs as they were, unlike vk_math_xquaterntoangle, which then
  // hands out zeros.
  if (!quatern) return;
  vk_setout(posx, quatern->posx);
  vk_setout(posy, quatern->posy);
  vk_setout(posz, quatern->posz);
}
void vk_math_xquaternsetpos(vk_txquatern *quatern, int posx, int posy, int posz) {
  if (quatern) quatern->posx = posx, quatern->posy = posy, quatern->posz = posz;
}
void vk_math_xquaterngetang(const vk_txquatern *quatern, int *angx, int *angy, int *angz, int *angw) {
  if (!quatern) return;
  vk_setout(angx, quatern->x);
  vk_setout(angy, quatern->y);
  vk_setout(angz, quatern->z);
  vk_setout(angw, quatern->w);
}
// Stored as given, without conversion: either quaternion components, or the angles that
// interpolposang expects in x, y and z.
void vk_math_xquaternsetang(vk_txquatern *quatern, int angx, int angy, int angz, int angw) {
  if (quatern) quatern->x = angx, quatern->y = angy, quatern->z = angz, quatern->w = angw;
}
// Negating x, y and z gives the conjugate, which is the inverse only at unit length. w and the
// position stay as they are.
void vk_math_xquaterninvert(vk_txquatern *quatern) {
  if (!quatern) return;
  quatern->x = vk_wrapneg(quatern->x);
  quatern->y = vk_wrapneg(quatern->y);
  quatern->z = vk_wrapneg(quatern->z);
}
void vk_math_xquaternmul(const vk_txquatern *quatern1, const vk_txquatern *quatern2, vk_txquatern *quatern) {
  if (quatern1 && quatern2 && quatern) xquat::mul(quatern1, quatern2, quatern);
}
void vk_math_xquaterninterpol(const vk_txquatern *quatern_1, const vk_txquatern *quatern_2, vk_txquatern *quatern,
                              int interpol) {
  if (quatern_1 && quatern_2 && quatern) xquat::interpol(quatern_1, quatern_2, quatern, interpol);
}
// Neither input is const, as their angles are rewritten on the way.
void vk_math_xquaterninterpolposang(vk_txquatern *quatern_1, vk_txquatern *quatern_2, vk_txquatern *quatern,
                                    int interpol) {
  if (quatern_1 && quatern_2 && quatern) xquat::interpolposang(quatern_1, quatern_2, quatern, interpol);
}
void vk_math_xquaternnormalize(vk_txquatern *quatern) {
  if (quatern) xquat::normalize(quatern);
}
void vk_math_xquaterntomatrix(const vk_txquatern *quatern, vk_txmatrix *matrix) {
  if (quatern && matrix) xquat::tomatrix(quatern, matrix->m);
}
void vk_math_xmatrixtoquatern(const vk_txmatrix *matrix, vk_txquatern *quatern) {
  if (matrix && quatern) xquat::frommatrix(matrix->m, quatern);
}
void vk_math_xangletoquatern(vk_txquatern *quatern, int angx, int angy, int angz) {
  if (quatern) xquat::fromangles(quatern, angx, angy, angz);
}
void vk_math_xquaterntoangle(const vk_txquatern *quatern, int *angx, int *angy, int *angz) {
  int x = 0, y = 0, z = 0;
  if (quatern) xquat::toangles(quatern, &x, &y, &z);
  vk_setout(angx, x);
  vk_setout(angy, y);
  vk_setout(angz, z);
}
void vk_math_xvectortoquatern(vk_txquatern *quatern, int vectx, int vecty, int vectz, int angw) {
  if (quatern) xquat::fromvector(quatern, vectx, vecty, vectz, angw);
}
void vk_math_xquaterntovector(const vk_txquatern *quatern, int *vectx, int *vecty, int *vectz, int *angw) {
  // No test is needed here, because tovector handles a null quaternion itself.
  xquat::tovector(quatern, vectx, vecty, vectz, angw);
}

// ---------------------------------------------------------------------------------------------
// Float quaterns.

vk_tquatern *vk_math_quaternnew() {
  return static_cast<vk_tquatern *>(vk_mem_clearalloc(sizeof(vk_tquatern), VK_HERE));
}
void vk_math_quaternfree(vk_tquatern *quatern) { vk_mem_dealloc(quatern, VK_HERE); }
void vk_math_quaterncopy(const vk_tquatern *src, vk_tquatern *dst) {
  if (src && dst) vk_dsp_move(src, dst, sizeof(vk_tquatern));
}
void vk_math_quaterngetpos(const vk_tquatern *quatern, float *posx, float *posy, float *posz) {
  if (!quatern) return;
  vk_setout(posx, quatern->posx);
  vk_setout(posy, quatern->posy);
  vk_setout(posz, quatern->posz);
}
void vk_math_quaternsetpos(vk_tquatern *quatern, float posx, float posy, float posz) {
  if (quatern) quatern->posx = posx, quatern->posy = posy, quatern->posz = posz;
}
void vk_math_quaterngetang(const vk_tquatern *quatern, float *angx, float *angy, float *angz, float *angw) {
  if (!quatern) return;
  vk_setout(angx, quatern->x);
  vk_setout(angy, quatern->y);
  vk_setout(angz, quatern->z);
  vk_setout(angw, quatern->w);
}
void vk_math_quaternsetang(vk_tquatern *quatern, float angx, float angy, float angz, float angw) {
  if (quatern) quatern->x = angx, quatern->y = angy, quatern->z = angz, quatern->w = angw;
}
void vk_math_quaterninvert(vk_tquatern *quatern) {
  if (!quatern) return;
  quatern->x = -quatern->x;
  quatern->y = -quatern->y;
  quatern->z = -quatern->z;
}
void vk_math_quaternmul(const vk_tquatern *quatern1, const vk_tquatern *quatern2, vk_tquatern *quatern) {
  if (quatern1 && quatern2 && quatern) fquat::mul(quatern1, quatern2, quatern);
}
void vk_math_quaterninterpol(const vk_tquatern *quatern_1, const vk_tquatern *quatern_2, vk_tquatern *quatern,
                             float interpol) {
  if (quatern_1 && quatern_2 && quatern) fquat::interpol(quatern_1, quatern_2, quatern, interpol);
}
void vk_math_quaterninterpolposang(vk_tquatern *quatern_1, vk_tquatern *quatern_2, vk_tquatern *quatern,
                                   float interpol) {
  if (quatern_1 && quatern_2 && quatern) fquat::interpolposang(quatern_1, quatern_2, quatern, interpol);
}
void vk_math_quaternnormalize(vk_tquatern *quatern) {
  if (quatern) fquat::normalize(quatern);
}
void vk_math_quaterntomatrix(const vk_tquatern *quatern, vk_tmatrix *matrix) {
  if (quatern && matrix) fquat::tomatrix(quatern, matrix->m);
}
void vk_math_matrixtoquatern(const vk_tmatrix *matrix, vk_tquatern *quatern) {
  if (matrix && quatern) fquat::frommatrix(matrix->m, quatern);
}
// The angles are ints in table units in the float version too, not degrees or radians.
void vk_math_angletoquatern(vk_tquatern *quatern, int angx, int angy, int angz) {
  if (quatern) fquat::fromangles(quatern, angx, angy, angz);
}
void vk_math_quaterntoangle(const vk_tquatern *quatern, int *angx, int *angy, int *angz) {
  // These zeros are what the caller gets when quatern is null.
  int x = 0, y = 0, z = 0;
  if (quatern) fquat::toangles(quatern, &x, &y, &z);
  vk_setout(angx, x);
  vk_setout(angy, y);
  vk_setout(angz, z);
}
void vk_math_vectortoquatern(vk_tquatern *quatern, float vectx, float vecty, float vectz, int angw) {
  if (quatern) fquat::fromvector(quatern, vectx, vecty, vectz, angw);
}
void vk_math_quaterntovector(const vk_tquatern *quatern, float *vectx, float *vecty, float *vectz, int *angw) {
  fquat::tovector(quatern, vectx, vecty, vectz, angw);
}

void vk_math_quaterntomatrix4(const vk_tquatern *quatern, vk_tmatrix4 *matrix4) {
  if (!quatern || !matrix4) return;
  // tomatrix fills nine packed values, so the rotation goes through this buffer before
  // vk_setorientation places it in the 4x4 layout.
  float m[9];
  fquat::tomatrix(quatern, m);
  vk_setorientation(matrix4, m);
  matrix4->m[12] = quatern->posx;
  matrix4->m[13] = quatern->posy;
  matrix4->m[14] = quatern->posz;
  matrix4->m[15] = 1.0f;
}

// The 3x3 part must be free of scale, as frommatrix requires. m[15] is not read, so the position
// is taken without dividing by it.
void vk_math_matrix4toquatern(const vk_tmatrix4 *matrix4, vk_tquatern *quatern) {
  if (!matrix4 || !quatern) return;
  float m[9];
  vk_getorientation(matrix4, m);
  fquat::frommatrix(m, quatern);
  quatern->posx = matrix4->m[12];
  quatern->posy = matrix4->m[13];
  quatern->posz = matrix4->m[14];
}
