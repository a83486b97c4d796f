// Math: the arithmetic of the fixed and float forms, so that each pair of twin operations is
// written once. Fixed sums, products and quotients saturate; "plain" products are the 32-bit
// product shifted right by 12 at once.
#pragma once

#include "math/vk_math.h"
#include "math/vk_mathprivate.h"

struct vk_xops {
  typedef int T;
  static constexpr int one = 4096;
  static T add(T a, T b) { return vk_math_fixedadd(a, b); }
  static T sub(T a, T b) { return vk_math_fixedsub(a, b); }
  static T mul(T a, T b) { return vk_math_fixedmul(a, b); }
  static T div(T a, T b) { return vk_math_fixeddiv(a, b); }
  static T neg(T a) { return vk_wrapneg(a); }
  // Plain product, and the negated plain product (negated before the shift).
  static T pmul(T a, T b) { return vk_plainmul(a, b); }
  static T nmul(T a, T b) { return vk_wrapneg(vk_wrapmul(a, b)) >> 12; }
  static T padd(T a, T b) { return vk_wrapadd(a, b); }
  static T psub(T a, T b) { return vk_wrapsub(a, b); }
  static T cos(int ang) { return vk_math_getxcos(ang); }
  static T sin(int ang) { return vk_math_getxsin(ang); }
  static int arcsin(T v) { return vk_math_getxarcsin(v); }
  static int arccos(T v) { return vk_math_getxarccos(v); }
  static int arctan2(T y, T x) { return vk_math_getxarctan2(y, x); }
  // The factor that divides by the length whose square is given.
  static T invlength(T square) { return vk_math_fixeddiv(4096, vk_math_xsqrt(square)); }
  static T sqrt(T square) { return vk_math_xsqrt(square); }
  static T reciprocal(T v) { return vk_math_fixeddiv(4096, v); }
  static T half(T v) { return v >> 1; }
  static T halfover(T v) { return vk_math_fixeddiv(2048, v); }  // 0.5 / v
  static T twice(T v) { return vk_wrapadd(v, v); }
  static int toint(T v) { return v >> 12; }
  static T fromint(int a) { return vk_wrapshl(a, 12); }
  // A squared length that a quaternion normalisation leaves alone.
  static bool skipnormalize(T s) { return static_cast<unsigned>(s) <= 1u; }
};

struct vk_fops {
  typedef float T;
  static constexpr float one = 1.0f;
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T mul(T a, T b) { return a * b; }
  static T div(T a, T b) { return a / b; }
  static T neg(T a) { return -a; }
  static T pmul(T a, T b) { return a * b; }
  static T nmul(T a, T b) { return -(a * b); }
  static T padd(T a, T b) { return a + b; }
  static T psub(T a, T b) { return a - b; }
  static T cos(int ang) { return vk_math_getfcos(ang); }
  static T sin(int ang) { return vk_math_getfsin(ang); }
  static int arcsin(T v) { return vk_math_getarcsin(v); }
  static int arccos(T v) { return vk_math_getarccos(v); }
  static int arctan2(T y, T x) { return vk_math_getarctan2(y, x); }
  static T invlength(T square) { return 1.0f / vk_sqrt(square); }
  static T sqrt(T square) { return vk_sqrt(square); }
  static T reciprocal(T v) { return 1.0f / v; }
  static T half(T v) { return v * 0.5f; }
  static T halfover(T v) { return 0.5f / v; }
  static T twice(T v) { return v + v; }
  static int toint(T v) { return vk_math_ftoi(v); }
  static T fromint(int a) { return static_cast<float>(a); }
  static bool skipnormalize(T s) { return s == 0.0f || s == 1.0f; }
};

// Stores a result through an out-pointer; a null pointer is passed over.
template <typename T, typename V>
inline void vk_setout(T *p, V v) {
  if (p) *p = v;
}

// The orientation cells of a 4x4 matrix, in the order of the nine 3x3 cells.
inline constexpr int vk_orientationcells[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

inline void vk_getorientation(const vk_tmatrix4 *m4, float *m) {
  for (int i = 0; i < 9; i++) m[i] = m4->m[vk_orientationcells[i]];
}
inline void vk_setorientation(vk_tmatrix4 *m4, const float *m) {
  for (int i = 0; i < 9; i++) m4->m[vk_orientationcells[i]] = m[i];
}
