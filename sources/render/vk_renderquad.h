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
  // The window's sides each in every lane, the far limit and the last key before it as floats.
  lanes8 xmin, xmax, ymin, ymax, farkey, lastkey;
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
  w.xmin = twice(splat(v.xmin)), w.xmax = twice(splat(v.xmax));
  w.ymin = twice(splat(v.ymin)), w.ymax = twice(splat(v.ymax));
  w.farkey = twice(splat(static_cast<float>(v.farlimit))), w.lastkey = twice(splat(static_cast<float>(v.farlimit - 1)));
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

// ---- Eight squares side by side, one in each lane -------------------------------------------
// The corners of eight squares as four rows of eight lanes (corner i of square j in lane j of row
// i): each lane takes project's steps for its square's corner, in the same order (no fused
// multiply-add), and the tests that project makes on a square's four lanes are made across the
// four rows, whose least and greatest values, and/or of tests, are the same whatever the order
// they are taken in. Only where every depth up to the far limit converts to an int as it is.

// Rows a0 to a3, each two squares' four values (the low half's square j, the high half's j + 4),
// turned into the four corner rows: row i holds corner i of squares 0 to 3 and 4 to 7.
VK_RENDERQUAD_WIDE void corners8(__m256 a0, __m256 a1, __m256 a2, __m256 a3, __m256 *row) {
  const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpacklo_ps(a2, a3);
  const __m256 t2 = _mm256_unpackhi_ps(a0, a1), t3 = _mm256_unpackhi_ps(a2, a3);
  row[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  row[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  row[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  row[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The four floats at byte offset at of each of the eight quads, as corner rows.
template <class quad>
VK_RENDERQUAD_WIDE void load8(const quad *q, size_t at, __m256 *row) {
  __m256 two[4];
  for (int j = 0; j < 4; j++) {
    const float *low = reinterpret_cast<const float *>(reinterpret_cast<const char *>(q + j) + at);
    const float *high = reinterpret_cast<const float *>(reinterpret_cast<const char *>(q + j + 4) + at);
    two[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
  }
  corners8(two[0], two[1], two[2], two[3], row);
}

// Corner rows back to each square's four floats, at to[j] + at (floats) for square j.
VK_RENDERQUAD_WIDE void store8(const __m256 *row, float *const *to, int at) {
  __m256 s[4];
  corners8(row[0], row[1], row[2], row[3], s);
  for (int j = 0; j < 4; j++) {
    _mm_storeu_ps(to[j] + at, _mm256_castps256_ps128(s[j]));
    _mm_storeu_ps(to[j + 4] + at, _mm256_extractf128_ps(s[j], 1));
  }
}

// What project gives the eight quads q[0] to q[7] (x, y, z, u and v four floats each, alpha, red,
// green and blue side by side): seen[j] and key[j] for quad j (the key read only for a square
// inside), its values at to[j] (whatever the result). The view's depths convert to ints as they are
// and its far limit is a float's whole number.
template <class quad>
VK_RENDERQUAD_WIDE void projecteight(const quad *q, const wideview &w, float *const to[8], int *seen,
                                     int *key) {
  static_assert(offsetof(quad, v) == offsetof(quad, u) + 4 * sizeof(float), "a quad's u and v follow one another");
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  __m256 x[4], y[4], z[4];
  load8(q, offsetof(quad, x), x);
  load8(q, offsetof(quad, y), y);
  load8(q, offsetof(quad, z), z);
  const lanes8 *m = w.m;
  __m256 sx[4], sy[4], inverse[4];
  __m256 inrange = _mm256_castsi256_ps(_mm256_set1_epi32(-1)), finite = inrange;
  __m256 lowdepth = zero, highdepth = zero;
  for (int i = 0; i < 4; i++) {
    const lanes8 dx = (lanes8)x[i] - w.posx;
    const lanes8 dy = (lanes8)y[i] - w.posy;
    const lanes8 dz = (lanes8)z[i] - w.posz;
    const lanes8 cx = m[0] * dx + m[1] * dy + m[2] * dz;
    const lanes8 cy = m[3] * dx + m[4] * dy + m[5] * dz;
    const lanes8 depth = m[6] * dx + m[7] * dy + m[8] * dz;
    inrange = _mm256_and_ps(inrange, (__m256)((depth >= (lanes8)one) & (depth <= w.zmax)));
    lowdepth = i ? _mm256_min_ps(lowdepth, (__m256)depth) : (__m256)depth;
    highdepth = i ? _mm256_max_ps(highdepth, (__m256)depth) : (__m256)depth;
    inverse[i] = (__m256)((lanes8)one / depth);
    const lanes8 scale = (lanes8)one / (depth * w.fov);
    const lanes8 px = cx * scale + w.centerx, py = cy * scale + w.centery;
    finite = _mm256_and_ps(finite, (__m256)(((px - px) == (lanes8)zero) & ((py - py) == (lanes8)zero)));
    sx[i] = (__m256)px, sy[i] = (__m256)py;
  }
  // The fan's first two cross products.
  const lanes8 ex1 = (lanes8)sx[1] - (lanes8)sx[0], ex2 = (lanes8)sx[2] - (lanes8)sx[0], ex3 = (lanes8)sx[3] - (lanes8)sx[0];
  const lanes8 ey1 = (lanes8)sy[1] - (lanes8)sy[0], ey2 = (lanes8)sy[2] - (lanes8)sy[0], ey3 = (lanes8)sy[3] - (lanes8)sy[0];
  const lanes8 cross0 = ex1 * ey2 - ex2 * ey1, cross1 = ex2 * ey3 - ex3 * ey2;
  const __m256 facing = _mm256_or_ps(_mm256_cmp_ps((__m256)cross0, zero, _CMP_LT_OS), _mm256_cmp_ps((__m256)cross1, zero, _CMP_LT_OS));
  // The least and the greatest x and y against the window's.
  const __m256 lowx = _mm256_min_ps(_mm256_min_ps(sx[0], sx[1]), _mm256_min_ps(sx[2], sx[3]));
  const __m256 highx = _mm256_max_ps(_mm256_max_ps(sx[0], sx[1]), _mm256_max_ps(sx[2], sx[3]));
  const __m256 lowy = _mm256_min_ps(_mm256_min_ps(sy[0], sy[1]), _mm256_min_ps(sy[2], sy[3]));
  const __m256 highy = _mm256_max_ps(_mm256_max_ps(sy[0], sy[1]), _mm256_max_ps(sy[2], sy[3]));
  const __m256 xmin = (__m256)w.xmin, xmax = (__m256)w.xmax, ymin = (__m256)w.ymin, ymax = (__m256)w.ymax;
  const __m256 outside = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(highx, xmin, _CMP_LT_OS), _mm256_cmp_ps(highy, ymin, _CMP_LT_OS)),
                                      _mm256_or_ps(_mm256_cmp_ps(lowx, xmax, _CMP_GT_OS), _mm256_cmp_ps(lowy, ymax, _CMP_GT_OS)));
  const __m256 across = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(lowx, xmin, _CMP_LT_OS), _mm256_cmp_ps(lowy, ymin, _CMP_LT_OS)),
                                     _mm256_or_ps(_mm256_cmp_ps(highx, xmax, _CMP_GT_OS), _mm256_cmp_ps(highy, ymax, _CMP_GT_OS)));
  // depthkey<true> where every depth lies in 1 to zmax: an int's truncation is at or past the far
  // limit exactly when the depth is, the limit being a whole number.
  const __m256 past = _mm256_cmp_ps(highdepth, (__m256)w.farkey, _CMP_GE_OQ);
  const __m256 nearest = _mm256_cmp_ps(lowdepth, (__m256)w.farkey, _CMP_LT_OQ);
  const __m256 pastkey = _mm256_and_ps(nearest, (__m256)w.lastkey);
  const __m256i keys = _mm256_cvttps_epi32(_mm256_or_ps(_mm256_and_ps(past, pastkey), _mm256_andnot_ps(past, highdepth)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(key), keys);
  // Passed: in range, a key, finite, facing, not outside the window. Cut when out of range or
  // passed and across the window's sides, inside when passed and within them, else dropped.
  const __m256 ok = _mm256_andnot_ps(_mm256_or_ps(outside, _mm256_andnot_ps(nearest, past)),
                                     _mm256_and_ps(_mm256_and_ps(inrange, finite), facing));
  const __m256 cutlanes = _mm256_or_ps(_mm256_xor_ps(inrange, _mm256_castsi256_ps(_mm256_set1_epi32(-1))), _mm256_and_ps(ok, across));
  const __m256 insidelanes = _mm256_andnot_ps(across, ok);
  const __m256 seens = _mm256_or_ps(_mm256_and_ps(cutlanes, _mm256_castsi256_ps(_mm256_set1_epi32(cut))),
                                    _mm256_and_ps(insidelanes, _mm256_castsi256_ps(_mm256_set1_epi32(inside))));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(seen), _mm256_castps_si256(seens));
  store8(sx, to, 0);
  store8(sy, to, 4);
  store8(inverse, to, 8);
  const __m256 unit = _mm256_set1_ps(65536.0f);
  for (int j = 0; j < 8; j++) {
    _mm_storeu_ps(to[j] + 12, _mm_mul_ps(_mm_loadu_ps(&q[j].alpha), _mm256_castps256_ps128(unit)));
    _mm256_storeu_ps(to[j] + 16, _mm256_mul_ps(_mm256_loadu_ps(q[j].u), unit));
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
