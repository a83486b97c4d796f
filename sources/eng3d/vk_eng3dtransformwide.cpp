// The 256-bit loops of the point transforms and the morph. Everything below the target line is
// compiled for AVX (no fused multiply-add: every product is rounded before its sum, as in the
// 128-bit loop); the transforms call it only on processors that run it.
#include <immintrin.h>

#include "eng3d/vk_eng3dtransformwide.h"

bool vk_eng3d_widetransforms() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return supported;
}

namespace {
bool g_widesquares = vk_eng3d_widetransforms();
}  // namespace

bool vk_eng3d_widesquares() { return g_widesquares; }

bool vk_eng3d_setwidesquares(bool wide) {
  const bool previous = g_widesquares;
  g_widesquares = wide && vk_eng3d_widetransforms();
  return previous;
}

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC target("avx")
#endif

namespace {

// Eight consecutive vectors (24 floats) as their x, y and z lanes: points 0-3 in the low half,
// 4-7 in the high half, each half as the 128-bit loop orders its four.
struct lanes3 {
  __m256 x, y, z;
};

// Two blocks of 12 floats, the first in the low halves.
void halves(const float *f, __m256 &a, __m256 &b, __m256 &c) {
  a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
  b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 16), 1);
  c = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 8)), _mm_loadu_ps(f + 20), 1);
}

void storehalves(float *f, __m256 a, __m256 b, __m256 c) {
  _mm_storeu_ps(f, _mm256_castps256_ps128(a));
  _mm_storeu_ps(f + 4, _mm256_castps256_ps128(b));
  _mm_storeu_ps(f + 8, _mm256_castps256_ps128(c));
  _mm_storeu_ps(f + 12, _mm256_extractf128_ps(a, 1));
  _mm_storeu_ps(f + 16, _mm256_extractf128_ps(b, 1));
  _mm_storeu_ps(f + 20, _mm256_extractf128_ps(c, 1));
}

lanes3 load8(const vk_tvector3 *v) {
  __m256 a, b, c;
  halves(&v->x, a, b, c);
  // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3 in each half.
  const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
  const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
  lanes3 r;
  r.x = _mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
  r.y = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
  r.z = _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1));
  return r;
}

void store8(vk_tvector3 *v, const lanes3 &r) {
  const __m256 xy01 = _mm256_unpacklo_ps(r.x, r.y), xy23 = _mm256_unpackhi_ps(r.x, r.y);
  const __m256 a =
      _mm256_shuffle_ps(xy01, _mm256_shuffle_ps(r.z, xy01, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0));
  const __m256 b =
      _mm256_shuffle_ps(_mm256_shuffle_ps(xy01, r.z, _MM_SHUFFLE(1, 1, 3, 3)), xy23, _MM_SHUFFLE(1, 0, 2, 0));
  const __m256 c = _mm256_shuffle_ps(_mm256_shuffle_ps(r.z, xy23, _MM_SHUFFLE(2, 2, 2, 2)),
                                     _mm256_shuffle_ps(xy23, r.z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
  storehalves(&v->x, a, b, c);
}

template <int mode>
int transform(const float *m, float px, float py, float pz, float blend, float cx, float cy, float fov,
              const vk_tvector3 *src, vk_tvector3 *dst, vk_tvector3 *dst2d, int n) {
  __m256 mm[9];
  for (int k = 0; k < 9; k++) mm[k] = _mm256_set1_ps(m[k]);
  const __m256 vx = _mm256_set1_ps(px), vy = _mm256_set1_ps(py), vz = _mm256_set1_ps(pz), vb = _mm256_set1_ps(blend);
  const __m256 one = _mm256_set1_ps(1.0f), vfov = _mm256_set1_ps(fov), vcx = _mm256_set1_ps(cx),
               vcy = _mm256_set1_ps(cy);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const lanes3 s = load8(src + i);
    lanes3 d;
    d.x = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mm[0], s.x), _mm256_mul_ps(mm[1], s.y)), _mm256_mul_ps(mm[2], s.z)),
        vx);
    d.y = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mm[3], s.x), _mm256_mul_ps(mm[4], s.y)), _mm256_mul_ps(mm[5], s.z)),
        vy);
    d.z = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mm[6], s.x), _mm256_mul_ps(mm[7], s.y)), _mm256_mul_ps(mm[8], s.z)),
        vz);
    if (mode & vk_eng3d_transformblend) {
      const lanes3 o = load8(dst + i);
      d.x = _mm256_add_ps(o.x, _mm256_mul_ps(vb, _mm256_sub_ps(d.x, o.x)));
      d.y = _mm256_add_ps(o.y, _mm256_mul_ps(vb, _mm256_sub_ps(d.y, o.y)));
      d.z = _mm256_add_ps(o.z, _mm256_mul_ps(vb, _mm256_sub_ps(d.z, o.z)));
    }
    store8(dst + i, d);
    if (mode & vk_eng3d_transformproject) {
      // max(1, z) keeps a depth that is not a number, as the one-point comparison does.
      const __m256 k = _mm256_div_ps(one, _mm256_mul_ps(_mm256_max_ps(one, d.z), vfov));
      lanes3 p;
      p.x = _mm256_add_ps(_mm256_mul_ps(d.x, k), vcx);
      p.y = _mm256_add_ps(_mm256_mul_ps(d.y, k), vcy);
      p.z = d.z;
      store8(dst2d + i, p);
    }
  }
  return i;
}

}  // namespace

int vk_eng3d_transformwide(int mode, const float *m, float px, float py, float pz, float blend, float cx, float cy,
                           float fov, const vk_tvector3 *src, vk_tvector3 *dst, vk_tvector3 *dst2d, int n) {
  enum { b = vk_eng3d_transformblend, p = vk_eng3d_transformproject };
  // Only the parts that change what is computed choose a loop: rotation and translation come in
  // through m and the position.
  switch (mode & (b | p)) {
    case 0:
      return transform<0>(m, px, py, pz, blend, cx, cy, fov, src, dst, dst2d, n);
    case b:
      return transform<b>(m, px, py, pz, blend, cx, cy, fov, src, dst, dst2d, n);
    case p:
      return transform<p>(m, px, py, pz, blend, cx, cy, fov, src, dst, dst2d, n);
    default:
      return transform<b | p>(m, px, py, pz, blend, cx, cy, fov, src, dst, dst2d, n);
  }
}

int vk_eng3d_morphwide(float *o, const float *a, const float *b, int floats, float f) {
  const __m256 vf = _mm256_set1_ps(f);
  int k = 0;
  for (; k + 8 <= floats; k += 8) {
    const __m256 va = _mm256_loadu_ps(a + k);
    _mm256_storeu_ps(o + k, _mm256_add_ps(va, _mm256_mul_ps(vf, _mm256_sub_ps(_mm256_loadu_ps(b + k), va))));
  }
  return k;
}

#if defined(__clang__)
#pragma clang attribute pop
#endif
