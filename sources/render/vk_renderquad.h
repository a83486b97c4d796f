// The projection of vk_render_quad3d's squares, shared by the render API and the engine's batches
// of squares: the four corners side by side, each lane computing what the polygon path's
// transform, depth clipping and projection compute for its corner, in the same order, so that a
// square queued either way holds the same values bit for bit.
#pragma once

#include <immintrin.h>
#include <xmmintrin.h>

#include <cstddef>

#include <cmath>
#include <cstring>

#include "render/vk_render.h"

namespace vk_renderquad {

// Four floats side by side (one per corner of a square).
typedef float lanes __attribute__((vector_size(16)));
inline lanes splat(float f) { return lanes{f, f, f, f}; }

// A float truncated toward zero, held to the int range (NaN gives 0).
inline int truncint(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483520.0f) return 0x7fffffff;
  if (f <= -2147483648.0f) return static_cast<int>(0x80000000u);
  return static_cast<int>(f);
}

// The least and the greatest of four numbers (none of them not a number; of a zero and a
// negative zero either may come back, which no comparison tells apart).
inline float lowest(lanes v) {
  __m128 m = (__m128)v;
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_cvtss_f32(m);
}
inline float highest(lanes v) {
  __m128 m = (__m128)v;
  m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_cvtss_f32(m);
}

enum { dropped = 0, inside = 1, cut = 2 };

// What the projection of squares reads of the camera and the engine, taken once for a run of
// squares (every square of a batch is seen by the same camera through the same window).
struct view {
  lanes posx, posy, posz;
  lanes m[9];
  lanes zmax, fov, centerx, centery;
  float xmin, xmax, ymin, ymax;
  lanes windowmin, windowmax;  // xmin, ymin and xmax, ymax, twice
  int farlimit;
  bool intdepths;  // every depth up to zmax converts to an int as it is (truncint's plain case)
};

inline view viewof(const vk_trendercamera &c, const vk_teng3dstate &e) {
  view v;
  v.posx = splat(c.posx);
  v.posy = splat(c.posy);
  v.posz = splat(c.posz);
  for (int i = 0; i < 9; i++) v.m[i] = splat(c.matrix.m[i]);
  v.zmax = splat(e.clippingzmaxf);
  v.fov = splat(e.genericfov);
  v.centerx = splat(e.centerxf);
  v.centery = splat(e.centeryf);
  v.xmin = e.clippingxminf;
  v.xmax = e.clippingxmaxf;
  v.ymin = e.clippingyminf;
  v.ymax = e.clippingymaxf;
  v.windowmin = lanes{v.xmin, v.ymin, v.xmin, v.ymin};
  v.windowmax = lanes{v.xmax, v.ymax, v.xmax, v.ymax};
  v.farlimit = e.clippingzmax;
  v.intdepths = e.clippingzmaxf < 2147483520.0f;
  return v;
}

// The depth key of the polygon's vertex depths, or 0 when it lies outside 1 to far - 1.
// plain: every depth lies in 1 to the far limit, below the int range's top, where truncint is the
// plain conversion.
template <bool plain = false>
inline int depthkey(int farlimit, float mindepth, float maxdepth) {
  auto toint = [](float f) { return plain ? static_cast<int>(f) : truncint(f); };
  int d = toint(maxdepth);
  if (d >= farlimit && toint(mindepth) < farlimit) d = farlimit - 1;
  if (d < 1 || d >= farlimit) return 0;
  return d;
}

// Projects a square seen through view v: dropped (outside the depth range or the window, turned
// away, not a number), cut (by a depth plane or the window: the polygon path's work), or inside,
// with the square's corners, colour and texture values written and its depth key in *key.
// The corners' x, y and z and the texture coordinates come one lane per corner.
inline int project(lanes cornerx, lanes cornery, lanes cornerz, float alpha, float red, float green, float blue,
                   lanes mapu, lanes mapv, const view &v, vk_teng3dsquare *square, int *key) {
  const lanes *m = v.m;
  const lanes dx = cornerx - v.posx;
  const lanes dy = cornery - v.posy;
  const lanes dz = cornerz - v.posz;
  const lanes cx = m[0] * dx + m[1] * dy + m[2] * dz;
  const lanes cy = m[3] * dx + m[4] * dy + m[5] * dz;
  const lanes depth = m[6] * dx + m[7] * dy + m[8] * dz;
  // A corner before the near plane, past the far limit or not a number is cut.
  const lanes inrange = (lanes)((depth >= splat(1.0f)) & (depth <= v.zmax));
  if (__builtin_ia32_movmskps(inrange) != 15) return cut;
  const float mindepth = lowest(depth), maxdepth = highest(depth);
  // Every depth lies in 1 to zmax here.
  *key = v.intdepths ? depthkey<true>(v.farlimit, mindepth, maxdepth) : depthkey(v.farlimit, mindepth, maxdepth);
  if (*key == 0) return dropped;
  const lanes inverse = splat(1.0f) / depth;
  // Every depth is 1 or more: the projection's max(depth, 1) is the depth.
  const lanes w = splat(1.0f) / (depth * v.fov);
  const lanes sx = cx * w + v.centerx, sy = cy * w + v.centery;
  // x - x is 0 for a finite x, not a number for an infinite one or not a number.
  const lanes finite = (lanes)(((sx - sx) == splat(0.0f)) & ((sy - sy) == splat(0.0f)));
  if (__builtin_ia32_movmskps(finite) != 15) return dropped;
  // The fan's first two cross products side by side, (x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0) and
  // (x2 - x0)(y3 - y0) - (x3 - x0)(y2 - y0): facing the camera when either is negative.
  const __m128 ex = (__m128)(sx - splat(sx[0])), ey = (__m128)(sy - splat(sy[0]));
  const lanes cross = (lanes)_mm_shuffle_ps(ex, ex, _MM_SHUFFLE(3, 3, 2, 1)) * (lanes)_mm_shuffle_ps(ey, ey, _MM_SHUFFLE(3, 3, 3, 2)) -
                      (lanes)_mm_shuffle_ps(ex, ex, _MM_SHUFFLE(3, 3, 3, 2)) * (lanes)_mm_shuffle_ps(ey, ey, _MM_SHUFFLE(3, 3, 2, 1));
  if (!(__builtin_ia32_movmskps((lanes)(cross < splat(0.0f))) & 3)) return dropped;
  // The least and the greatest x and y side by side (lanes 0 and 1: x, y), against the window's.
  const __m128 xy01 = _mm_unpacklo_ps((__m128)sx, (__m128)sy), xy23 = _mm_unpackhi_ps((__m128)sx, (__m128)sy);
  __m128 low = _mm_min_ps(xy01, xy23), high = _mm_max_ps(xy01, xy23);
  low = _mm_min_ps(low, _mm_movehl_ps(low, low));
  high = _mm_max_ps(high, _mm_movehl_ps(high, high));
  const __m128 wmin = (__m128)v.windowmin, wmax = (__m128)v.windowmax;
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(high, wmin), _mm_cmpgt_ps(low, wmax))) & 3) return dropped;
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(low, wmin), _mm_cmpgt_ps(high, wmax))) & 3) return cut;
  // The square holds the corners' values before the multiplication by 1 / depth that each point
  // of its face holds after it.
  memcpy(square->x, &sx, sizeof square->x);
  memcpy(square->y, &sy, sizeof square->y);
  memcpy(square->z, &inverse, sizeof square->z);
  const lanes colour = lanes{alpha, red, green, blue} * splat(65536.0f);
  memcpy(square->color, &colour, sizeof square->color);
  const lanes su = mapu * splat(65536.0f);
  const lanes sv = mapv * splat(65536.0f);
  memcpy(square->u, &su, sizeof square->u);
  memcpy(square->v, &sv, sizeof square->v);
  return inside;
}

// A square seen by camera c through the engine's window (one square: the view taken for it).
inline int project(lanes cornerx, lanes cornery, lanes cornerz, float alpha, float red, float green, float blue,
                   lanes mapu, lanes mapv, const vk_trendercamera &c, const vk_teng3dstate &e, vk_teng3dsquare *square,
                   int *key) {
  return project(cornerx, cornery, cornerz, alpha, red, green, blue, mapu, mapv, viewof(c, e), square, key);
}

// ---- Two squares side by side, for callers compiled for AVX ----------------------------------
// Eight floats: the first square's four corners in the low half, the second's in the high half;
// every step below works within each half as project works on its four lanes, in the same order
// (no fused multiply-add), so that each square gets project's values bit for bit.

typedef float lanes8 __attribute__((vector_size(32)));

#define VK_RENDERQUAD_WIDE __attribute__((target("avx"), always_inline)) inline

// The first 96 bytes of a square: its corners, colour and texture values as project writes them.
struct alignas(32) squarevalues {
  float value[24];
};
static_assert(offsetof(vk_teng3dsquare, material3d) == sizeof(squarevalues), "a square's values come first");

// A view's lanes in both halves.
struct wideview {
  lanes8 posx, posy, posz;
  lanes8 m[9];
  lanes8 zmax, fov, centerx, centery;
  lanes8 windowmin, windowmax;
};

VK_RENDERQUAD_WIDE lanes8 twice(lanes l) {
  return (lanes8)_mm256_insertf128_ps(_mm256_castps128_ps256((__m128)l), (__m128)l, 1);
}

VK_RENDERQUAD_WIDE wideview wideviewof(const view &v) {
  wideview w;
  w.posx = twice(v.posx), w.posy = twice(v.posy), w.posz = twice(v.posz);
  for (int i = 0; i < 9; i++) w.m[i] = twice(v.m[i]);
  w.zmax = twice(v.zmax), w.fov = twice(v.fov), w.centerx = twice(v.centerx), w.centery = twice(v.centery);
  w.windowmin = twice(v.windowmin), w.windowmax = twice(v.windowmax);
  return w;
}

// Two 16-byte rows of floats as eight lanes.
VK_RENDERQUAD_WIDE lanes8 pair(const float *low, const float *high) {
  return (lanes8)_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// What project gives two squares (the corners' x, y and z, the colours alpha, red, green, blue and
// the texture coordinates, in pairs of halves): seen[h] and key[h] for square h, and its values in
// out[h] (whatever the result: the caller uses them only for a square inside).
VK_RENDERQUAD_WIDE void projecttwo(lanes8 cornerx, lanes8 cornery, lanes8 cornerz, lanes8 colour, lanes8 mapu,
                                   lanes8 mapv, const view &v, const wideview &w, float *const out[2], int *seen,
                                   int *key) {
  const lanes8 *m = w.m;
  const lanes8 dx = cornerx - w.posx;
  const lanes8 dy = cornery - w.posy;
  const lanes8 dz = cornerz - w.posz;
  const lanes8 cx = m[0] * dx + m[1] * dy + m[2] * dz;
  const lanes8 cy = m[3] * dx + m[4] * dy + m[5] * dz;
  const lanes8 depth = m[6] * dx + m[7] * dy + m[8] * dz;
  const lanes8 one = {1, 1, 1, 1, 1, 1, 1, 1}, zero = {};
  const int inrange = _mm256_movemask_ps((__m256)((depth >= one) & (depth <= w.zmax)));
  __m256 low = (__m256)depth, high = (__m256)depth;
  low = _mm256_min_ps(low, _mm256_permute_ps(low, _MM_SHUFFLE(2, 3, 0, 1)));
  low = _mm256_min_ps(low, _mm256_permute_ps(low, _MM_SHUFFLE(1, 0, 3, 2)));
  high = _mm256_max_ps(high, _mm256_permute_ps(high, _MM_SHUFFLE(2, 3, 0, 1)));
  high = _mm256_max_ps(high, _mm256_permute_ps(high, _MM_SHUFFLE(1, 0, 3, 2)));
  const lanes8 inverse = one / depth;
  const lanes8 scale = one / (depth * w.fov);
  const lanes8 sx = cx * scale + w.centerx, sy = cy * scale + w.centery;
  const int finite = _mm256_movemask_ps((__m256)(((sx - sx) == zero) & ((sy - sy) == zero)));
  const __m256 ex = (__m256)(sx - (lanes8)_mm256_permute_ps((__m256)sx, 0));
  const __m256 ey = (__m256)(sy - (lanes8)_mm256_permute_ps((__m256)sy, 0));
  const lanes8 cross = (lanes8)_mm256_permute_ps(ex, _MM_SHUFFLE(3, 3, 2, 1)) * (lanes8)_mm256_permute_ps(ey, _MM_SHUFFLE(3, 3, 3, 2)) -
                       (lanes8)_mm256_permute_ps(ex, _MM_SHUFFLE(3, 3, 3, 2)) * (lanes8)_mm256_permute_ps(ey, _MM_SHUFFLE(3, 3, 2, 1));
  const int facing = _mm256_movemask_ps((__m256)(cross < zero));
  const __m256 xy01 = _mm256_unpacklo_ps((__m256)sx, (__m256)sy), xy23 = _mm256_unpackhi_ps((__m256)sx, (__m256)sy);
  __m256 least = _mm256_min_ps(xy01, xy23), most = _mm256_max_ps(xy01, xy23);
  least = _mm256_min_ps(least, _mm256_permute_ps(least, _MM_SHUFFLE(3, 2, 3, 2)));
  most = _mm256_max_ps(most, _mm256_permute_ps(most, _MM_SHUFFLE(3, 2, 3, 2)));
  const __m256 wmin = (__m256)w.windowmin, wmax = (__m256)w.windowmax;
  const int outside = _mm256_movemask_ps(_mm256_or_ps(_mm256_cmp_ps(most, wmin, _CMP_LT_OS), _mm256_cmp_ps(least, wmax, _CMP_GT_OS)));
  const int across = _mm256_movemask_ps(_mm256_or_ps(_mm256_cmp_ps(least, wmin, _CMP_LT_OS), _mm256_cmp_ps(most, wmax, _CMP_GT_OS)));
  const float lows[2] = {_mm256_cvtss_f32(low), _mm_cvtss_f32(_mm256_extractf128_ps(low, 1))};
  const float highs[2] = {_mm256_cvtss_f32(high), _mm_cvtss_f32(_mm256_extractf128_ps(high, 1))};
  for (int h = 0; h < 2; h++) {
    const int shift = 4 * h;
    key[h] = 0;
    if (((inrange >> shift) & 15) != 15) {
      seen[h] = cut;
      continue;
    }
    key[h] = v.intdepths ? depthkey<true>(v.farlimit, lows[h], highs[h]) : depthkey(v.farlimit, lows[h], highs[h]);
    if (key[h] == 0 || ((finite >> shift) & 15) != 15 || !((facing >> shift) & 3) || ((outside >> shift) & 3))
      seen[h] = dropped;
    else
      seen[h] = (across >> shift) & 3 ? cut : inside;
  }
  const lanes8 unit = {65536.0f, 65536.0f, 65536.0f, 65536.0f, 65536.0f, 65536.0f, 65536.0f, 65536.0f};
  const lanes8 values[6] = {sx, sy, inverse, colour * unit, mapu * unit, mapv * unit};
  for (int i = 0; i < 6; i++) {
    _mm_storeu_ps(out[0] + 4 * i, _mm256_castps256_ps128((__m256)values[i]));
    _mm_storeu_ps(out[1] + 4 * i, _mm256_extractf128_ps((__m256)values[i], 1));
  }
}

// The material a shader row names, null when it names none of the uploaded ones.
inline vk_tmaterial3d *shadermaterial(const vk_teng3dstate &e, const vk_trendershader &row) {
  const int index = row.nummaterial3d;
  return index >= 0 && index < e.nbmaterial3d && e.material3d.get() ? e.material3d.get() + index : nullptr;
}

// The square's face values from a shader row.
inline void setshader(const vk_teng3dstate &e, const vk_trendershader &row, vk_teng3dsquare *square) {
  square->render = static_cast<uint8_t>(row.render);
  square->shadercolor[0] = static_cast<uint8_t>(row.alpha);
  square->shadercolor[1] = static_cast<uint8_t>(row.red);
  square->shadercolor[2] = static_cast<uint8_t>(row.green);
  square->shadercolor[3] = static_cast<uint8_t>(row.blue);
  square->material3d = shadermaterial(e, row);
  square->spare[0] = square->spare[1] = square->spare[2] = 0;
}

}  // namespace vk_renderquad
