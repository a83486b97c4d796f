// The textured span kernels of the software renderer, as templates over the path, the render
// mode and the texel format: one function per cell, so no pixel branches on either. The kernels
// read one triangle's rows through a vk_trendertexframe (filled from the renderer's state by the
// entry points in vk_rendersofttex*.cpp) and draw the rows ymin .. ymax - 1.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "render/vk_rendersoft.h"

// The view of a texture level the kernels address: shifts and masks of the level size, its
// texel offset table (16 ints, row y & 3, column the dither column), texels and palette.
struct vk_trendertexlevelview {
  int ushift, umask, vshift, vmask;
  const int32_t *offsets;
  const uint8_t *picture;
  const uint8_t *palette;  // 256 entries a, r, g, b (paletted formats)
};

typedef int (*vk_trendersplitfloat)(int xs, float ws, int xe, float we, int y);
typedef int (*vk_trendersplitfixed)(int xs, int zs, int xe, int ze, int y);

// Everything one textured kernel call reads. Native only: it lives on the caller's stack.
struct vk_trendertexframe {
  int ymin, ymax;
  const vk_trenderscanline *scanline;  // indexed by the absolute row
  float first[9];        // the fan's first vertex: x, y, w, a', r', g', b', u', v'
  vk_trendertexlevelview level;
  uint16_t *draw;  // RGB565 draw buffer, drawpitch pixels per row
  int drawpitch;
  uint32_t *zbuffer;  // zpitch words per row
  int zpitch;
  const vk_trenderrun *runs;
  vk_trendersplitfloat zwrite, ztest;
  vk_trendersplitfixed zlinear;
};

// The frame of the current triangle from the renderer's state; 0 when the material carries no
// texture record.
int vk_render_softtexframe(vk_trendertexframe *frame);

namespace vk_rendersofttex {

// Render modes and texel formats, as numbered by the engine.
enum {
  map = 12, maptrans, mapadd, mapsub, mapmul, mapbinary, mapalpha,
  gourmap, gourmaptrans, gourmapadd, gourmapsub, gourmapmul, gourmapbinary, gourmapalpha
};
enum { paletted4 = 0, paletted8 = 1, rgb565 = 4, argb4444 = 5, argb1555 = 6 };

// A depth of the floating-point path as the z-buffer holds it (as the run splitters store it):
// beyond the word's range the farthest value, below 0 the nearest.
inline uint32_t depthword(double z) {
  if (!(z < 4294967295.0)) return 0xffffffffu;
  if (z <= 0.0) return 0;
  return static_cast<uint32_t>(z);
}

// A colour factor of the first vertex: trunc(c' / (65536 w)), bounded so that the per-pixel
// products stay inside 32 bits (the engine's colours give 0..255).
inline int factor(float c, float w) {
  int32_t f = vk_render_softint(static_cast<double>(c) * (1.0 / (65536.0 * static_cast<double>(w))));
  return f > 32767 ? 32767 : f < -32767 ? -32767 : f;
}

// The texel at integer coordinates (u, v) of the level: its colour channels widened to 8 bits,
// its alpha weight Ta and its alpha test.
struct texel {
  int r, g, b;
  int a;     // Ta, 0..255 (formats with alpha)
  bool on;   // the alpha test passes
};

inline int texelindex(const vk_trendertexlevelview &l, uint32_t u, uint32_t v) {
  return ((static_cast<int32_t>(u) >> l.ushift) & l.umask) + ((static_cast<int32_t>(v) >> l.vshift) & l.vmask);
}

inline int nibblealpha(unsigned t) {
  int a = (t >> 8) & 0xf0;
  return a > 0x80 ? a | 0x0f : a;
}

// The palette index of texel t of a paletted level.
template <int F>
inline int paletteindex(const vk_trendertexlevelview &l, int t) {
  if constexpr (F == paletted4) {
    uint8_t byte = l.picture[t >> 1];
    return (t & 1) ? byte >> 4 : byte & 15;
  } else {
    return l.picture[t];
  }
}

template <int F>
inline texel fetch(const vk_trendertexlevelview &l, uint32_t u, uint32_t v) {
  int t = texelindex(l, u, v);
  texel x;
  if constexpr (F == paletted4 || F == paletted8) {
    const uint8_t *e = l.palette + 4 * paletteindex<F>(l, t);
    x.a = e[0];
    x.r = e[1];
    x.g = e[2];
    x.b = e[3];
    x.on = e[0] >= 128;
  } else {
    unsigned w = reinterpret_cast<const uint16_t *>(l.picture)[t];
    if constexpr (F == rgb565) {
      x.r = (w >> 8) & 0xf8;
      x.g = (w >> 3) & 0xfc;
      x.b = (w << 3) & 0xf8;
      x.a = 255;
      x.on = true;
    } else if constexpr (F == argb4444) {
      x.r = (w >> 4) & 0xf0;
      x.g = w & 0xf0;
      x.b = (w << 4) & 0xf0;
      x.a = nibblealpha(w);
      x.on = (w & 0x8000) != 0;
    } else {
      x.r = (w >> 7) & 0xf8;
      x.g = (w >> 2) & 0xf8;
      x.b = (w << 3) & 0xf8;
      x.a = (w & 0x8000) ? 255 : 0;
      x.on = (w & 0x8000) != 0;
    }
  }
  return x;
}

// The texel alone (the alpha of the alpha-blend and alpha-test modes, read without offset).
template <int F>
inline texel fetchalpha(const vk_trendertexlevelview &l, uint32_t u, uint32_t v) {
  return fetch<F>(l, u, v);
}

// How a mode mixes the modulated texel M into the destination channel D (weight N for the
// blending ones).
enum { mixreplace, mixblend, mixadd, mixsub, mixmul };

template <int Mode>
constexpr int mixof() {
  switch (Mode) {
    case maptrans: case mapalpha: case gourmaptrans: case gourmapalpha: return mixblend;
    case mapadd: case gourmapadd: return mixadd;
    case mapsub: case gourmapsub: return mixsub;
    case mapmul: case gourmapmul: return mixmul;
    default: return mixreplace;
  }
}

template <int Mode>
constexpr bool gouraud() {
  return Mode >= gourmap;
}

template <int Mode>
constexpr bool alphatest() {
  return Mode == mapbinary || Mode == gourmapbinary;
}

// The mix before any clamp; the dither is added by the caller.
template <int Mix>
inline int mix(int m, int d, int n) {
  if constexpr (Mix == mixblend) return d + (((m - d) * n) >> 8);
  if constexpr (Mix == mixadd) return m + d;
  if constexpr (Mix == mixsub) return d - m;
  if constexpr (Mix == mixmul) return (d * m) >> 7;
  (void)d;
  (void)n;
  return m;
}

// A Gouraud channel along a run: 16.16 value stepped with 32-bit wrap-around.
struct channel {
  uint32_t value, step;
  int get() const { return static_cast<int32_t>(value) >> 16; }
  void next() { value += step; }
};

// The triangle's colour factors, from the first vertex; mapalpha raises them (0..127 stay,
// 128..254 grow by one, 255 becomes 256).
struct factors {
  int a, r, g, b;
};

template <int Mode>
factors trianglefactors(const vk_trendertexframe &f) {
  const float *first = f.first;
  factors k = {factor(first[3], first[2]), factor(first[4], first[2]), factor(first[5], first[2]),
               factor(first[6], first[2])};
  if constexpr (Mode == mapalpha) k = {k.a + (k.a >> 7), k.r + (k.r >> 7), k.g + (k.g >> 7), k.b + (k.b >> 7)};
  return k;
}

// One pixel's channels before the dither and the clamps: the texel modulated by the Gouraud
// channels or the factors, mixed into the destination pixel dest with the weight of the mode
// (ta: the texel alpha the mode weighs by).
template <int Mode, int F>
inline void shade(const texel &t, int ta, const channel *c, const factors &k, unsigned dest, int x[3]) {
  int m[3], nw = 0;
  if constexpr (gouraud<Mode>()) {
    m[0] = (c[1].get() * t.r) >> 8;
    m[1] = (c[2].get() * t.g) >> 8;
    m[2] = (c[3].get() * t.b) >> 8;
    if constexpr (Mode == gourmaptrans || Mode == gourmapalpha) nw = F == rgb565 ? c[0].get() : (c[0].get() * ta) >> 8;
  } else {
    m[0] = (t.r * k.r) >> 8;
    m[1] = (t.g * k.g) >> 8;
    m[2] = (t.b * k.b) >> 8;
    if constexpr (Mode == maptrans) nw = k.a;
    if constexpr (Mode == mapalpha) nw = (k.a * ta) >> 8;
  }
  constexpr int Mix = mixof<Mode>();
  if constexpr (Mix == mixreplace) {
    (void)dest;
    (void)nw;
    x[0] = m[0], x[1] = m[1], x[2] = m[2];
  } else {
    x[0] = mix<Mix>(m[0], (dest >> 8) & 0xf8, nw);
    x[1] = mix<Mix>(m[1], (dest >> 3) & 0xfc, nw);
    x[2] = mix<Mix>(m[2], (dest << 3) & 0xf8, nw);
  }
}

// ---------------------------------------------------------------------------------------------
// Floating-point path: perspective division every 16 pixels. The divisions are taken as products
// with reciprocals (one division per group for both coordinates); results differ from the
// quotients only where a value lies on a truncation boundary.

constexpr double reciprocal[16] = {0,       1.0,      1.0 / 2,  1.0 / 3,  1.0 / 4,  1.0 / 5,  1.0 / 6,  1.0 / 7,
                                   1.0 / 8, 1.0 / 9,  1.0 / 10, 1.0 / 11, 1.0 / 12, 1.0 / 13, 1.0 / 14, 1.0 / 15};

// The largest channels a texel of format F widens to: red, green, blue.
template <int F>
constexpr int texelmax(int c) {
  if constexpr (F == paletted4 || F == paletted8) return 255;
  if constexpr (F == argb4444) return 240;
  if constexpr (F == rgb565) return c == 1 ? 252 : 248;
  return 248;
}

// Whether vk_render_map with these factors stays inside 0..255 for every texel and dither entry
// (the largest entries are 7 for red and blue, 2 for green), so that its pixels need no clamp.
template <int F>
inline bool mapinrange(const factors &k) {
  return k.r >= 0 && k.g >= 0 && k.b >= 0 && ((texelmax<F>(0) * k.r) >> 8) + 7 <= 255 &&
         ((texelmax<F>(1) * k.g) >> 8) + 2 <= 255 && ((texelmax<F>(2) * k.b) >> 8) + 7 <= 255;
}

// The texel offset and the two dither entries of one dither column of a row.
struct ditherentry {
  uint32_t offset;
  int rb, g;
};

// vk_render_map when no pixel needs a clamp (the only kernels drawn without one): the texels of a
// group or of a remainder are fetched one by one (16-bit texels, or the palette entries of
// paletted ones), then eight pixels at a time are widened, modulated, dithered and packed side by
// side (SSE2 words, the same integer arithmetic as one pixel at a time: every product of a channel
// and a factor stays below 65536).
template <int Mode, int F, bool Clamp>
constexpr bool mapvector() {
  return Mode == map && !Clamp;
}

// What the fetch of the vector path gathers: the 16-bit texel, or the palette entry (bytes a, r,
// g, b) of a paletted one.
template <int F>
using gathered = typename std::conditional<F == paletted4 || F == paletted8, uint32_t, uint16_t>::type;

template <int F>
inline gathered<F> gather(const vk_trendertexlevelview &l, uint32_t u, uint32_t v) {
  int t = texelindex(l, u, v);
  if constexpr (F == paletted4 || F == paletted8) {
    uint32_t entry;
    memcpy(&entry, l.palette + 4 * paletteindex<F>(l, t), 4);
    return entry;
  } else {
    return reinterpret_cast<const uint16_t *>(l.picture)[t];
  }
}

// The dither entries of eight pixels side by side, by table (red and blue, green), row y & 3 and
// the dither column of the first pixel.
struct ditherlanes {
  __m128i lane[2][4][4];
};

inline const ditherlanes &getditherlanes() {
  static const ditherlanes lanes = [] {
    ditherlanes d;
    for (int t = 0; t < 2; t++)
      for (int y = 0; y < 4; y++)
        for (int c = 0; c < 4; c++) {
          alignas(16) int16_t v[8];
          for (int i = 0; i < 8; i++) v[i] = static_cast<int16_t>(vk_render_colordither[t][y][(c + i) & 3]);
          d.lane[t][y][c] = _mm_load_si128(reinterpret_cast<const __m128i *>(v));
        }
    return d;
  }();
  return lanes;
}

inline __m128i lanes16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

// Eight gathered texels of format F modulated by the factors k (red, green, blue), the dither
// added and packed into RGB565.
template <int F>
inline __m128i mapeight(const gathered<F> *texels, const __m128i k[3], __m128i drb, __m128i dg) {
  __m128i r, g, b;
  if constexpr (F == paletted4 || F == paletted8) {
    // Entries a | r << 8 | g << 16 | b << 24, four to a register, narrowed to words.
    __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i *>(texels));
    __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i *>(texels + 4));
    __m128i byte = _mm_set1_epi32(0xff);
    r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), byte), _mm_and_si128(_mm_srli_epi32(hi, 8), byte));
    g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), byte), _mm_and_si128(_mm_srli_epi32(hi, 16), byte));
    b = _mm_packs_epi32(_mm_srli_epi32(lo, 24), _mm_srli_epi32(hi, 24));
  } else if constexpr (F == rgb565) {
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(texels));
    r = _mm_and_si128(_mm_srli_epi16(t, 8), lanes16(0xf8));
    g = _mm_and_si128(_mm_srli_epi16(t, 3), lanes16(0xfc));
    b = _mm_and_si128(_mm_slli_epi16(t, 3), lanes16(0xf8));
  } else if constexpr (F == argb4444) {
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(texels));
    r = _mm_and_si128(_mm_srli_epi16(t, 4), lanes16(0xf0));
    g = _mm_and_si128(t, lanes16(0xf0));
    b = _mm_and_si128(_mm_slli_epi16(t, 4), lanes16(0xf0));
  } else {
    __m128i t = _mm_load_si128(reinterpret_cast<const __m128i *>(texels));
    r = _mm_and_si128(_mm_srli_epi16(t, 7), lanes16(0xf8));
    g = _mm_and_si128(_mm_srli_epi16(t, 2), lanes16(0xf8));
    b = _mm_and_si128(_mm_slli_epi16(t, 3), lanes16(0xf8));
  }
  r = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(r, k[0]), 8), drb);
  g = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(g, k[1]), 8), dg);
  b = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(b, k[2]), 8), drb);
  __m128i p = _mm_and_si128(_mm_slli_epi16(r, 8), lanes16(0xf800));
  p = _mm_or_si128(p, _mm_slli_epi16(_mm_and_si128(g, lanes16(0xfc)), 3));
  return _mm_or_si128(p, _mm_srli_epi16(b, 3));
}

template <int Mode, int F, bool Clamp = true>
void floatkernel(const vk_trendertexframe &f) {
  if (f.ymin == f.ymax) return;
  factors tf = trianglefactors<Mode>(f);
  if constexpr (Mode == maptrans) {
    if (tf.a == 255) return floatkernel<map, F>(f);
  }
  if constexpr (Mode == map && Clamp) {
    if (mapinrange<F>(tf)) return floatkernel<map, F, false>(f);
  }
  constexpr bool writes = Mode == map || Mode == gourmap;
  vk_trendersplitfloat split = writes ? f.zwrite : f.ztest;
  const ditherlanes *lanes = nullptr;
  __m128i factorlanes[3] = {};
  if constexpr (mapvector<Mode, F, Clamp>()) {
    lanes = &getditherlanes();
    factorlanes[0] = lanes16(tf.r);
    factorlanes[1] = lanes16(tf.g);
    factorlanes[2] = lanes16(tf.b);
  }
  const vk_trendertexlevelview &l = f.level;
  for (int y = f.ymin; y < f.ymax; y++) {
    const vk_trenderscanline &line0 = f.scanline[y];
    int side, xs, xmax;
    if (!vk_render_softspanfloat(line0, &side, &xs, &xmax)) continue;
    const vk_trenderscanvalue(*row)[2] = line0.value;
    float wA = row[vk_render_scandepth][side].f, wB = row[vk_render_scandepth][1 - side].f;
    // The span's gradients and the reciprocals of w at both ends of a run covering the whole span
    // are taken before the run splitting, so that their divisions overlap it.
    double rn = 1.0 / (static_cast<double>(xmax) - xs + 1);
    float uA = row[vk_render_scanu][side].f, uB = row[vk_render_scanu][1 - side].f;
    float vA = row[vk_render_scanv][side].f, vB = row[vk_render_scanv][1 - side].f;
    float dw = static_cast<float>((static_cast<double>(wB) - wA) * rn);
    float du = static_cast<float>((static_cast<double>(uB) - uA) * rn);
    float dv = static_cast<float>((static_cast<double>(vB) - vA) * rn);
    float dw16 = 16.0f * dw, du16 = 16.0f * du, dv16 = 16.0f * dv;
    double rwfirst = 1.0 / static_cast<double>(wA);
    int xllast = xmax - 1 - xs;
    double rwlast = 1.0 / (wA + static_cast<double>(dw) * xllast);
    // Gouraud channels: 16.16 start and step per span.
    channel ch[4] = {};
    if constexpr (gouraud<Mode>()) {
      int nn = xmax - xs + 1;
      double rA = 1.0 / wA, rB = 1.0 / wB;
      for (int c = 0; c < 4; c++) {
        if (c == 0 && Mode != gourmaptrans && Mode != gourmapalpha) continue;
        double L = row[vk_render_scana + c][side].f * rA;
        double R = row[vk_render_scana + c][1 - side].f * rB;
        int64_t diff = vk_render_softint(R - L);
        ch[c].value = static_cast<uint32_t>(vk_render_softint(L));
        ch[c].step = static_cast<uint32_t>(static_cast<int32_t>((diff * 16) / nn) >> 4);
      }
    }
    // Depth of the alpha-test modes.
    double s16 = 0;
    if constexpr (alphatest<Mode>()) s16 = 16.0 * (static_cast<double>(wB) - wA) / (xmax - xs);
    ditherentry dither[4];
    for (int c = 0; c < 4; c++)
      dither[c] = {static_cast<uint32_t>(l.offsets[4 * (y & 3) + c]), vk_render_colordither[0][y & 3][c],
                   vk_render_colordither[1][y & 3][c]};
    int runs = split(xs, wA, xmax - 1, wB, y);
    uint16_t *line = f.draw + static_cast<ptrdiff_t>(y) * f.drawpitch;
    uint32_t *zline = f.zbuffer + static_cast<ptrdiff_t>(y) * f.zpitch;
    for (int k = 0; k < runs; k++) {
      int x0 = f.runs[k].first, x1 = f.runs[k].last;
      int dx = x0 - xs;
      double w = wA, p = uA, q = vA;
      if (dx) {
        w = wA + static_cast<double>(dw) * dx;
        p = uA + static_cast<double>(du) * dx;
        q = vA + static_cast<double>(dv) * dx;
      }
      double rw = dx ? 1.0 / w : rwfirst;
      double uS = p * rw, vS = q * rw;
      channel c[4] = {ch[0], ch[1], ch[2], ch[3]};
      for (auto &cc : c) cc.value += cc.step * static_cast<uint32_t>(dx);
      double z = 0, zstep = 0;
      if constexpr (alphatest<Mode>()) z = 131072.0 / (wA + dx * s16 / 16.0);
      double P = wA + dx * s16 / 16.0;
      int col = (2 * x0) & 3;
      int count = x1 - x0 + 1;
      int x = x0;
      for (int g = count >> 4, r = count & 15; g > 0 || r > 0;) {
        int pixels;
        uint32_t U = static_cast<uint32_t>(vk_render_softint(uS)), V = static_cast<uint32_t>(vk_render_softint(vS));
        uint32_t su, sv;
        if (g > 0) {
          w += dw16;
          p += du16;
          q += dv16;
          rw = 1.0 / w;
          double uN = p * rw, vN = q * rw;
          su = static_cast<uint32_t>(vk_render_softint(uN - uS) >> 4);
          sv = static_cast<uint32_t>(vk_render_softint(vN - vS) >> 4);
          uS = uN;
          vS = vN;
          pixels = 16;
          g--;
          if constexpr (alphatest<Mode>()) {
            P += s16;
            zstep = (131072.0 / P - z) * 0.0625;
          }
        } else {
          int xl = x1 - xs;
          double rE = xl == xllast ? rwlast : 1.0 / (wA + static_cast<double>(dw) * xl);
          double uE = (uA + static_cast<double>(du) * xl) * rE, vE = (vA + static_cast<double>(dv) * xl) * rE;
          su = static_cast<uint32_t>(vk_render_softint((uE - uS) * reciprocal[r]));
          sv = static_cast<uint32_t>(vk_render_softint((vE - vS) * reciprocal[r]));
          pixels = r;
          r = 0;
          if constexpr (alphatest<Mode>()) zstep = (131072.0 / wB - z) / (xmax - x);
        }
        if constexpr (mapvector<Mode, F, Clamp>()) {
          alignas(16) gathered<F> texels[16] = {};
          int start = col;
          for (int i = 0; i < pixels; i++) {
            uint32_t o = dither[col].offset;
            texels[i] = gather<F>(l, U + o, V + o);
            U += su;
            V += sv;
            col = (col + 1) & 3;
          }
          __m128i drb = lanes->lane[0][y & 3][start], dg = lanes->lane[1][y & 3][start];
          for (int i = 0; i < pixels; i += 8, x += 8) {
            __m128i p = mapeight<F>(texels + i, factorlanes, drb, dg);
            if (pixels - i >= 8) {
              _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), p);
            } else {
              alignas(16) uint16_t out[8];
              _mm_store_si128(reinterpret_cast<__m128i *>(out), p);
              for (int j = 0; j < pixels - i; j++) line[x + j] = out[j];
            }
          }
          continue;
        }
        for (int i = 0; i < pixels; i++, x++) {
          const ditherentry &e = dither[col];
          texel t = fetch<F>(l, U + e.offset, V + e.offset);
          bool draw = true;
          int ta = t.a;
          if constexpr (alphatest<Mode>() || Mode == mapalpha || Mode == gourmapalpha) {
            texel ta_ = fetchalpha<F>(l, U, V);
            // Only the alpha-test modes skip a pixel; the alpha-blend modes mix every one.
            if constexpr (alphatest<Mode>()) draw = ta_.on;
            ta = ta_.a;
          }
          if (draw) {
            int X[3];
            shade<Mode, F>(t, ta, c, tf, mixof<Mode>() == mixreplace ? 0 : line[x], X);
            line[x] = vk_render_softpack(vk_render_softclamp(X[0] + e.rb), vk_render_softclamp(X[1] + e.g),
                                         vk_render_softclamp(X[2] + e.rb));
            if constexpr (alphatest<Mode>()) zline[x] = depthword(z);
          }
          if constexpr (alphatest<Mode>()) z += zstep;
          U += su;
          V += sv;
          if constexpr (gouraud<Mode>())
            for (auto &cc : c) cc.next();
          col = (col + 1) & 3;
        }
      }
      (void)zline;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fixed-point path: everything stepped linearly, no texel offset, no dither.

inline int32_t fixedstep(int32_t from, int32_t to, int n) {
  return static_cast<int32_t>((static_cast<int64_t>(to) - from) / n);
}

// A quantity's start (side s) and step (toward the other side) over n.
inline channel fixedchannel(const vk_trenderscanvalue (&pair)[2], int s, int n) {
  return {static_cast<uint32_t>(pair[s].i), static_cast<uint32_t>(fixedstep(pair[s].i, pair[1 - s].i, n))};
}

template <int Mode, int F>
void fixedkernel(const vk_trendertexframe &f) {
  if (f.ymin == f.ymax) return;
  factors tf = trianglefactors<Mode>(f);
  if constexpr (Mode == maptrans) {
    if (tf.a == 255) return fixedkernel<map, F>(f);
  }
  constexpr int Mix = mixof<Mode>();
  const vk_trendertexlevelview &l = f.level;
  for (int y = f.ymin; y < f.ymax; y++) {
    const vk_trenderscanline &line0 = f.scanline[y];
    int side, xs, xmax;
    if (!vk_render_softspanfixed(line0, &side, &xs, &xmax)) continue;
    const vk_trenderscanvalue(*row)[2] = line0.value;
    int zs = row[vk_render_scandepth][side].i >> 16, ze = row[vk_render_scandepth][1 - side].i >> 16;
    int n = xmax - xs + 1;
    // u, v, then a, r, g, b as the mode needs them.
    channel u = fixedchannel(row[vk_render_scanu], side, n), v = fixedchannel(row[vk_render_scanv], side, n);
    channel ch[4] = {};
    if constexpr (gouraud<Mode>()) {
      for (int c = 0; c < 4; c++) {
        if (c == 0 && Mode != gourmaptrans && Mode != gourmapalpha) continue;
        ch[c] = fixedchannel(row[vk_render_scana + c], side, n);
      }
    }
    uint32_t dz = static_cast<uint32_t>(fixedstep(zs, ze, n));
    int runs = f.zlinear(xs, zs, xmax - 1, ze, y);
    uint16_t *line = f.draw + static_cast<ptrdiff_t>(y) * f.drawpitch;
    uint32_t *zline = f.zbuffer + static_cast<ptrdiff_t>(y) * f.zpitch;
    for (int k = 0; k < runs; k++) {
      int x0 = f.runs[k].first, x1 = f.runs[k].last;
      uint32_t dx = static_cast<uint32_t>(x0 - xs);
      channel cu = {u.value + u.step * dx, u.step}, cv = {v.value + v.step * dx, v.step};
      channel c[4] = {ch[0], ch[1], ch[2], ch[3]};
      for (auto &cc : c) cc.value += cc.step * dx;
      uint32_t z = static_cast<uint32_t>(zs) + dz * dx;
      for (int x = x0; x <= x1; x++) {
        texel t = fetch<F>(l, cu.value, cv.value);
        if (!alphatest<Mode>() || t.on) {
          int X[3];
          shade<Mode, F>(t, t.a, c, tf, Mix == mixreplace ? 0 : line[x], X);
          // Only the adding, multiplying and subtracting modes saturate on this path.
          for (int &v : X) {
            if constexpr (Mix == mixadd || Mix == mixmul) v = v > 255 ? 255 : v;
            if constexpr (Mix == mixsub) v = v < 0 ? 0 : v;
          }
          line[x] = vk_render_softpack(X[0], X[1], X[2]);
          if constexpr (alphatest<Mode>()) zline[x] = z;
        }
        z += dz;
        cu.next();
        cv.next();
        if constexpr (gouraud<Mode>())
          for (auto &cc : c) cc.next();
      }
    }
    (void)zline;
  }
}

}  // namespace vk_rendersofttex

// The kernel drawing mode Mode for texel format F on path Path (0 floating-point, 1 fixed-point)
// from the renderer's state.
template <int Path, int Mode, int F>
void vk_render_softtexkernel() {
  vk_trendertexframe frame;
  if (!vk_render_softtexframe(&frame)) return;
  if constexpr (Path == vk_render_softpathfloat)
    vk_rendersofttex::floatkernel<Mode, F>(frame);
  else
    vk_rendersofttex::fixedkernel<Mode, F>(frame);
}

// The mode whose kernel draws a cell: an RGB565 texture has no alpha, so modes 17, 18, 24 and 25
// take the kernels of 12, 13, 19 and 20; the fixed-point path draws mode 25 as mode 20.
constexpr int vk_render_softtexkernelmode(int path, int mode, int format) {
  if (format == vk_rendersofttex::rgb565) {
    if (mode == vk_render_mapbinary) return vk_render_map;
    if (mode == vk_render_mapalpha) return vk_render_maptrans;
    if (mode == vk_render_gourmapbinary) return vk_render_gourmap;
    if (mode == vk_render_gourmapalpha) return vk_render_gourmaptrans;
  }
  if (path == vk_render_softpathfixed && mode == vk_render_gourmapalpha) return vk_render_gourmaptrans;
  return mode;
}

// Each unit instantiates its own kernels; the others only refer to them.
#define VK_RENDERSOFTTEX_FORMATS(X, P, M) X(P, M, 0) X(P, M, 1) X(P, M, 4) X(P, M, 5) X(P, M, 6)
#define VK_RENDERSOFTTEX_ALPHAFORMATS(X, P, M) X(P, M, 0) X(P, M, 1) X(P, M, 5) X(P, M, 6)
#define VK_RENDERSOFTTEX_FLOATMAP(X) \
  VK_RENDERSOFTTEX_FORMATS(X, 0, 12) VK_RENDERSOFTTEX_FORMATS(X, 0, 13) VK_RENDERSOFTTEX_FORMATS(X, 0, 14) \
  VK_RENDERSOFTTEX_FORMATS(X, 0, 15) VK_RENDERSOFTTEX_FORMATS(X, 0, 16)
#define VK_RENDERSOFTTEX_FLOATGOUR(X) \
  VK_RENDERSOFTTEX_FORMATS(X, 0, 19) VK_RENDERSOFTTEX_FORMATS(X, 0, 20) VK_RENDERSOFTTEX_FORMATS(X, 0, 21) \
  VK_RENDERSOFTTEX_FORMATS(X, 0, 22) VK_RENDERSOFTTEX_FORMATS(X, 0, 23)
#define VK_RENDERSOFTTEX_FLOATALPHA(X)                                                \
  VK_RENDERSOFTTEX_ALPHAFORMATS(X, 0, 17) VK_RENDERSOFTTEX_ALPHAFORMATS(X, 0, 18) \
  VK_RENDERSOFTTEX_ALPHAFORMATS(X, 0, 24) VK_RENDERSOFTTEX_ALPHAFORMATS(X, 0, 25)
#define VK_RENDERSOFTTEX_FIXED(X)                                                                              \
  VK_RENDERSOFTTEX_FORMATS(X, 1, 12) VK_RENDERSOFTTEX_FORMATS(X, 1, 13) VK_RENDERSOFTTEX_FORMATS(X, 1, 14)     \
  VK_RENDERSOFTTEX_FORMATS(X, 1, 15) VK_RENDERSOFTTEX_FORMATS(X, 1, 16) VK_RENDERSOFTTEX_ALPHAFORMATS(X, 1, 17) \
  VK_RENDERSOFTTEX_ALPHAFORMATS(X, 1, 18) VK_RENDERSOFTTEX_FORMATS(X, 1, 19)                                 \
  VK_RENDERSOFTTEX_FORMATS(X, 1, 20) VK_RENDERSOFTTEX_FORMATS(X, 1, 21) VK_RENDERSOFTTEX_FORMATS(X, 1, 22)     \
  VK_RENDERSOFTTEX_FORMATS(X, 1, 23) VK_RENDERSOFTTEX_ALPHAFORMATS(X, 1, 24)
#define VK_RENDERSOFTTEX_DECLARE(P, M, F) extern template void vk_render_softtexkernel<P, M, F>();
#define VK_RENDERSOFTTEX_DEFINE(P, M, F) template void vk_render_softtexkernel<P, M, F>();
VK_RENDERSOFTTEX_FLOATMAP(VK_RENDERSOFTTEX_DECLARE)
VK_RENDERSOFTTEX_FLOATGOUR(VK_RENDERSOFTTEX_DECLARE)
VK_RENDERSOFTTEX_FLOATALPHA(VK_RENDERSOFTTEX_DECLARE)
VK_RENDERSOFTTEX_FIXED(VK_RENDERSOFTTEX_DECLARE)
