// The vertex hook of the software back end: each face becomes a fan of triangles around its first
// vertex; every triangle's edges are walked into the scanline table, a texture level is chosen and
// the span kernel of the path, the render mode and the texel format fills it. The squares entry
// hands a run of squares straight to the same triangles.
#include "render/vk_rendersoft.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// The rows of the table an edge from row y0 to row y1 (y1 excluded) may write: inside the window
// and the table. Returns the first and last-plus-one row.
void visiblerows(int64_t y0, int64_t y1, int64_t *from, int64_t *to) {
  const vk_trendersoft &s = vk_render_soft;
  int64_t top = s.wymin, bottom = s.wymax + 1;
  if (bottom > s.nbscanline) bottom = s.nbscanline;
  *from = y0 < top ? top : y0;
  *to = y1 > bottom ? bottom : y1;
}

// Both edge walkers: the start and end values in scanline form, stepped by (end - start) /
// (rows + 1) from the upper end, one row after another; the lower end's row is not written. The
// floating-point path multiplies by the reciprocal held as a single-precision float, stores each
// step as one and keeps the running values in double precision; the fixed-point path divides
// integers, truncating toward zero.
template <typename T>
void walkedge(const T *start, int y0, const T *end, int y1, int side) {
  if (y1 < y0) {
    std::swap(start, end);
    std::swap(y0, y1);
  }
  int64_t rows = static_cast<int64_t>(y1) - y0;
  if (rows <= 0) return;
  int64_t from, to;
  visiblerows(y0, y1, &from, &to);
  if (from >= to) return;
  constexpr bool isfloat = std::is_same<T, float>::value;
  using running = typename std::conditional<isfloat, double, int64_t>::type;
  running value[vk_render_scannbvalue], step[vk_render_scannbvalue];
  float reciprocal = static_cast<float>(1.0 / static_cast<double>(rows + 1));
  for (int q = 0; q < vk_render_scannbvalue; q++) {
    if constexpr (isfloat) {
      step[q] = static_cast<float>((static_cast<double>(end[q]) - start[q]) * reciprocal);
    } else {
      step[q] = static_cast<running>((static_cast<int64_t>(end[q]) - static_cast<int64_t>(start[q])) / (rows + 1));
    }
    value[q] = static_cast<running>(start[q]) + step[q] * static_cast<running>(from - y0);
  }
  vk_trenderscanline *table = vk_render_soft.scanline.get();
  for (int64_t y = from; y < to; y++) {
    vk_trenderscanline &row = table[y];
    for (int q = 0; q < vk_render_scannbvalue; q++) {
      if constexpr (isfloat) {
        row.value[q][side].f = static_cast<float>(value[q]);
      } else {
        row.value[q][side].i = static_cast<int32_t>(value[q]);
      }
      value[q] += step[q];
    }
  }
}

}  // namespace

void vk_render_softedgefloat(const float *start, int y0, const float *end, int y1, int side) {
  walkedge(start, y0, end, y1, side);
}

void vk_render_softedgefixed(const int32_t *start, int y0, const int32_t *end, int y1, int side) {
  walkedge(start, y0, end, y1, side);
}

namespace {

// The vertex in the scanline table's form of the floating-point path: x, w, a', r', g', b', u', v'.
void floatform(const float *v, float *out) {
  out[vk_render_scanx] = v[vk_render_vertexx];
  for (int q = vk_render_scandepth; q < vk_render_scannbvalue; q++) out[q] = v[vk_render_vertexw + q - 1];
}

// The same in the fixed-point form: x << 16, 65536 / w, and the attributes divided by w, each
// saturated to the word's range.
void fixedform(const float *v, int32_t *out) {
  double w = v[vk_render_vertexw];
  out[vk_render_scanx] = vk_render_softint(v[vk_render_vertexx] * 65536.0);
  out[vk_render_scandepth] = vk_render_softint(65536.0 / w);
  for (int q = vk_render_scana; q < vk_render_scannbvalue; q++) out[q] = vk_render_softint(v[vk_render_vertexw + q - 1] / w);
}

// The first level of the record no larger than the number of pixels one texture repeat covers
// along the triangle's middle row; level 0 for rows narrower than 2 pixels.
int chooselevel(const vk_trendertexture *texture) {
  const vk_trendersoft &s = vk_render_soft;
  const vk_trenderscanline &m = s.scanline.get()[(s.ymin + s.ymax) >> 1];
  double width = static_cast<double>(m.value[vk_render_scanx][1].f) - m.value[vk_render_scanx][0].f;
  if (!(width >= 2.0)) return 0;
  const vk_trendertexturelevel *level = texture->firstlevel.get();
  double d = width * 65536.0 * 256.0;
  double ratio[2];
  for (int i = 0; i < 2; i++) {
    int q = vk_render_scanu + i;
    double delta = m.value[q][1].f / static_cast<double>(m.value[vk_render_scandepth][1].f) -
                   m.value[q][0].f / static_cast<double>(m.value[vk_render_scandepth][0].f);
    ratio[i] = delta == 0 ? level[0].size : (d / delta < 0 ? -d / delta : d / delta);
  }
  int pixels = vk_render_softint(ratio[0] < ratio[1] ? ratio[0] : ratio[1]);
  for (int i = 0; i < texture->nblevel; i++) {
    if (level[i].size <= pixels) return i;
  }
  return texture->nblevel - 1;
}

int rowof(const float *v) { return vk_render_softint(v[vk_render_vertexy]); }

void triangle(const float *v0, const float *v1, const float *v2) {
  vk_trendersoft &s = vk_render_soft;
  if (!vk_render_softprepare()) return;
  int render = s.render;
  const vk_trendertexture *texture = nullptr;
  if (render >= vk_render_map && render < vk_render_nbtype) {
    texture = s.material.get() ? static_cast<vk_trendertexture *>(s.material->handle3d) : nullptr;
    if (texture == nullptr || texture->nblevel < 1 || texture->firstlevel.get() == nullptr) {
      texture = nullptr;
      render = vk_render_softfold(render);
    }
  }
  vk_trenderspan kernel;
  int fixed = vk_eng3d_state.flag & vk_eng3d_flagfixedpoint;
  int path = fixed ? vk_render_softpathfixed : vk_render_softpathfloat;
  kernel = vk_render_softgetkernel(path, render, texture ? texture->format : 0);
  if (kernel == nullptr) return;
  const float *v[3] = {v0, v1, v2};
  int row[3] = {rowof(v0), rowof(v1), rowof(v2)};
  int64_t ymin = INT32_MAX, ymax = INT32_MIN;
  for (int e = 0; e < 3; e++) {
    int a = e, b = (e + 1) % 3;
    int side = row[a] > row[b] ? vk_render_sideb : vk_render_sidea;
    if (fixed) {
      int32_t start[vk_render_scannbvalue], end[vk_render_scannbvalue];
      fixedform(v[a], start);
      fixedform(v[b], end);
      vk_render_softedgefixed(start, row[a], end, row[b], side);
    } else {
      float start[vk_render_scannbvalue], end[vk_render_scannbvalue];
      floatform(v[a], start);
      floatform(v[b], end);
      vk_render_softedgefloat(start, row[a], end, row[b], side);
    }
    if (row[a] < ymin) ymin = row[a];
    if (row[a] > ymax) ymax = row[a];
  }
  // Only the rows inside the window were walked.
  int64_t top = s.wymin, bottom = s.wymax + 1;
  if (bottom > s.nbscanline) bottom = s.nbscanline;
  if (ymin < top) ymin = top;
  if (ymax > bottom) ymax = bottom;
  if (ymin >= ymax) return;
  s.ymin = static_cast<int32_t>(ymin);
  s.ymax = static_cast<int32_t>(ymax);
  s.level = texture && !fixed ? chooselevel(texture) : 0;
  kernel();
}

void keep(float *to, float x, float y, float w, float a, float r, float g, float b, float u, float v) {
  to[vk_render_vertexx] = x;
  to[vk_render_vertexy] = y;
  to[vk_render_vertexw] = w;
  to[vk_render_vertexa] = a;
  to[vk_render_vertexr] = r;
  to[vk_render_vertexg] = g;
  to[vk_render_vertexb] = b;
  to[vk_render_vertexu] = u;
  to[vk_render_vertexv] = v;
}

}  // namespace

void vk_render_softrender3dvertex(float x, float y, float w, float a, float r, float g, float b, float u, float v) {
  vk_trendersoft &s = vk_render_soft;
  if (s.nbvertex == 0) {
    keep(s.first, x, y, w, a, r, g, b, u, v);
    s.nbvertex = 1;
    return;
  }
  float vertex[vk_render_vertexnbvalue];
  keep(vertex, x, y, w, a, r, g, b, u, v);
  if (s.nbvertex == 1) {
    vk_render_softwireedge(s.first, vertex, vertex);
  } else if (s.render == vk_render_wire) {
    vk_render_softwireedge(s.previous, vertex, vertex);
  } else {
    triangle(s.first, s.previous, vertex);
  }
  for (int i = 0; i < vk_render_vertexnbvalue; i++) s.previous[i] = vertex[i];
  if (s.nbvertex < INT32_MAX) s.nbvertex++;
}

void vk_render_softrender3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare) {
  static_assert(offsetof(vk_teng3dcorner, y) == vk_render_vertexy * sizeof(float) &&
                    offsetof(vk_teng3dcorner, z) == vk_render_vertexw * sizeof(float) &&
                    offsetof(vk_teng3dcorner, alpha) == vk_render_vertexa * sizeof(float) &&
                    offsetof(vk_teng3dcorner, blue) == vk_render_vertexb * sizeof(float) &&
                    offsetof(vk_teng3dcorner, v) == vk_render_vertexv * sizeof(float) &&
                    sizeof(vk_teng3dcorner) == vk_render_vertexnbvalue * sizeof(float),
                "a corner is a vertex in the order the triangles read it");
  if (corners == nullptr || nbsquare <= 0) return;
  vk_trendersoft &s = vk_render_soft;
  vk_render_softrender3dshader(material, render, 0);
  if (s.render == vk_render_wire) {
    // Lines: the calls themselves.
    for (int k = 0; k < nbsquare; k++) {
      const vk_teng3dcorner *c = corners + 4 * k;
      vk_render_softrender3dbegin(4);
      for (int i = 0; i < 4; i++)
        vk_render_softrender3dvertex(c[i].x, c[i].y, c[i].z, c[i].alpha, c[i].red, c[i].green, c[i].blue, c[i].u, c[i].v);
      vk_render_softrender3dend();
    }
    return;
  }
  // Other render types: the fan's two triangles straight from the corners (the second vertex's
  // edge and the end's closing edge are lines only). The kernels read the first vertex kept.
  const int n = vk_render_vertexnbvalue;
  for (int k = 0; k < nbsquare; k++) {
    const float *c = &corners[4 * k].x;
    memcpy(s.first, c, sizeof s.first);
    triangle(s.first, c + n, c + 2 * n);
    triangle(s.first, c + 2 * n, c + 3 * n);
  }
  memcpy(s.previous, &corners[4 * nbsquare - 1].x, sizeof s.previous);
  s.nbvertex = 4;
}
