// The projection of vk_render_quad3d's squares, shared by the render API and the engine's batches
// of squares: the four corners side by side, each lane computing what the polygon path's
// transform, depth clipping and projection compute for its corner, in the same order, so that a
// square queued either way holds the same values bit for bit.
#pragma once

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

// The depth key of the polygon's vertex depths, or 0 when it lies outside 1 to far - 1.
inline int depthkey(const vk_teng3dstate &e, float mindepth, float maxdepth) {
  const int farlimit = e.clippingzmax;
  int d = truncint(maxdepth);
  if (d >= farlimit && truncint(mindepth) < farlimit) d = farlimit - 1;
  if (d < 1 || d >= farlimit) return 0;
  return d;
}

// The least and the greatest of four numbers (none of them not a number).
inline float lowest(const float v[4]) {
  const float a = v[0] < v[1] ? v[0] : v[1], b = v[2] < v[3] ? v[2] : v[3];
  return a < b ? a : b;
}
inline float highest(const float v[4]) {
  const float a = v[0] > v[1] ? v[0] : v[1], b = v[2] > v[3] ? v[2] : v[3];
  return a > b ? a : b;
}

enum { dropped = 0, inside = 1, cut = 2 };

// Projects a square seen by camera c: dropped (outside the depth range or the window, turned away,
// not a number), cut (by a depth plane or the window: the polygon path's work), or inside, with
// the square's corners, colour and texture values written and its depth key in *key.
// The corners' x, y and z and the texture coordinates come one lane per corner.
inline int project(lanes cornerx, lanes cornery, lanes cornerz, float alpha, float red, float green, float blue,
                   lanes mapu, lanes mapv, const vk_trendercamera &c, const vk_teng3dstate &e, vk_teng3dsquare *square,
                   int *key) {
  const float *m = c.matrix.m;
  const lanes dx = cornerx - splat(c.posx);
  const lanes dy = cornery - splat(c.posy);
  const lanes dz = cornerz - splat(c.posz);
  const lanes cx = splat(m[0]) * dx + splat(m[1]) * dy + splat(m[2]) * dz;
  const lanes cy = splat(m[3]) * dx + splat(m[4]) * dy + splat(m[5]) * dz;
  const lanes depth = splat(m[6]) * dx + splat(m[7]) * dy + splat(m[8]) * dz;
  // A corner before the near plane, past the far limit or not a number is cut.
  const lanes inrange = (lanes)((depth >= splat(1.0f)) & (depth <= splat(e.clippingzmaxf)));
  if (__builtin_ia32_movmskps(inrange) != 15) return cut;
  float d[4];
  memcpy(d, &depth, sizeof d);
  const float mindepth = lowest(d), maxdepth = highest(d);
  *key = depthkey(e, mindepth, maxdepth);
  if (*key == 0) return dropped;
  const lanes inverse = splat(1.0f) / depth;
  // Every depth is 1 or more: the projection's max(depth, 1) is the depth.
  const lanes w = splat(1.0f) / (depth * splat(e.genericfov));
  const lanes sx = cx * w + splat(e.centerxf), sy = cy * w + splat(e.centeryf);
  // x - x is 0 for a finite x, not a number for an infinite one or not a number.
  const lanes finite = (lanes)(((sx - sx) == splat(0.0f)) & ((sy - sy) == splat(0.0f)));
  if (__builtin_ia32_movmskps(finite) != 15) return dropped;
  float x[4], y[4];
  memcpy(x, &sx, sizeof x);
  memcpy(y, &sy, sizeof y);
  bool front = false;
  for (int i = 0; i < 2 && !front; i++)
    front = (x[i + 1] - x[0]) * (y[i + 2] - y[0]) - (x[i + 2] - x[0]) * (y[i + 1] - y[0]) < 0.0f;
  if (!front) return dropped;
  const float xmin = lowest(x), xmax = highest(x), ymin = lowest(y), ymax = highest(y);
  if (xmax < e.clippingxminf || xmin > e.clippingxmaxf || ymax < e.clippingyminf || ymin > e.clippingymaxf) return dropped;
  if (xmin < e.clippingxminf || xmax > e.clippingxmaxf || ymin < e.clippingyminf || ymax > e.clippingymaxf) return cut;
  // The square holds the corners' values before the multiplication by 1 / depth that each point
  // of its face holds after it.
  memcpy(square->x, x, sizeof x);
  memcpy(square->y, y, sizeof y);
  memcpy(square->z, &inverse, sizeof square->z);
  square->color[0] = alpha * 65536.0f;
  square->color[1] = red * 65536.0f;
  square->color[2] = green * 65536.0f;
  square->color[3] = blue * 65536.0f;
  const lanes su = mapu * splat(65536.0f);
  const lanes sv = mapv * splat(65536.0f);
  memcpy(square->u, &su, sizeof square->u);
  memcpy(square->v, &sv, sizeof square->v);
  return inside;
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
