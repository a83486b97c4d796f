// Depth-visible runs of a span, the depth clear, and the span kernels of the ten flat and Gouraud
// render modes on the floating-point path (dithered) and on the fixed-point path.
//
// The floating-point path keeps its running values in double precision; only the values the
// scanline table holds are single precision. Results can differ from an extended-precision
// evaluation where a value lies exactly on a truncation boundary.
#include <cstdint>

#include "core/vk_dsp.h"
#include "render/vk_rendersoft.h"

const int32_t vk_render_colordither[2][4][4] = {
    {{0, 4, 2, 6}, {6, 2, 4, 0}, {3, 7, 1, 5}, {5, 1, 7, 3}},
    {{0, 2, 1, 2}, {2, 1, 2, 0}, {1, 2, 0, 2}, {2, 0, 2, 1}},
};

namespace {

// The depth of the floating-point path as the z-buffer holds it: depths beyond the word's range
// stay at the farthest value (they would wrap and turn near), negative ones at the nearest.
inline uint32_t floatdepth(double z) {
  if (!(z < 4294967295.0)) return 0xffffffffu;
  if (z <= 0.0) return 0;
  return static_cast<uint32_t>(z);
}

// One span's run splitting: the z-buffer words of row y, the pixel range (counted from xs) inside
// the window that may pass, and the runs found so far. Empty when no pixel can pass.
struct runs {
  uint32_t *z = nullptr;
  int xs, lo = 0, hi = -1;
  vk_trenderrun *list = vk_render_soft.run.get();
  int n = 0;
  int open = -1;  // first pixel of the open run

  runs(int first, int last, int y) : xs(first) {
    vk_trendersoft &s = vk_render_soft;
    if (last < first || s.zbuffer.get() == nullptr || list == nullptr || y < s.wymin || y > s.wymax) return;
    int64_t a = first < s.wxmin ? s.wxmin : first;
    int64_t b = last > s.wxmax ? s.wxmax : last;
    if (a > b) return;
    lo = static_cast<int>(a - first);
    hi = static_cast<int>(b - first);
    // The row itself: a span may start far outside the window, where no pointer may point.
    z = s.zbuffer.get() + static_cast<int64_t>(y) * s.screenx;
  }
  // Pixel j of the span at depth d: tested, written when asked, and the runs opened or closed.
  template <bool write>
  void pixel(int j, uint32_t d) {
    if (d <= z[xs + j]) {
      if (write) z[xs + j] = d;
      if (open < 0) open = xs + j;
    } else {
      close(xs + j);
    }
  }
  void close(int x) {
    if (open >= 0) {
      list[n].first = open;
      list[n].last = x - 1;
      n++;
      open = -1;
    }
  }
  int end() {
    close(xs + hi + 1);
    return n;
  }
};

// Hidden pixels before a span's first visible one past which splitfloat jumps ahead.
const int kfarskip = 4096;

template <bool write>
int splitfloat(int xs, float ws, int xe, float we, int y) {
  runs r(xs, xe, y);
  if (r.z == nullptr) return 0;
  int count = xe - xs + 1;
  const double k = 131072.0;
  double g = (static_cast<double>(we) - ws) * 16.0 / count;
  double depth = k / ws;
  double h = ws;
  int i = 0;
  // A span that starts far left of the window (a face its caller did not clip) starts at the
  // 16-pixel group of its first visible pixel: the depth there is where the groups before it
  // would have led, and the time no longer grows with the hidden length.
  if (r.lo >= kfarskip) {
    i = r.lo & ~15;
    h = ws + g * (i >> 4);
    depth = k / h;
  }
  for (; i <= r.hi; i += 16) {
    int remaining = count - i;
    double step;
    if (remaining > 16) {
      h += g;
      step = (k / h - depth) * 0.0625;
    } else {
      step = (k / we - depth) / remaining;
    }
    int end = i + 16 <= r.hi + 1 ? i + 16 : r.hi + 1;
    for (int j = i; j < end; j++, depth += step) {
      if (j >= r.lo) r.pixel<write>(j, floatdepth(depth));
    }
  }
  return r.end();
}

}  // namespace

int vk_render_softspanzwrite(int xs, float ws, int xe, float we, int y) { return splitfloat<true>(xs, ws, xe, we, y); }

int vk_render_softspanztest(int xs, float ws, int xe, float we, int y) { return splitfloat<false>(xs, ws, xe, we, y); }

int vk_render_softspanzwritelinear(int xs, int ds, int xe, int de, int y) {
  runs r(xs, xe, y);
  if (r.z == nullptr) return 0;
  int count = xe - xs + 1;
  uint32_t step = static_cast<uint32_t>(static_cast<int32_t>((static_cast<int64_t>(de) - ds) / count));
  uint32_t d = static_cast<uint32_t>(ds) + step * static_cast<uint32_t>(r.lo);
  for (int j = r.lo; j <= r.hi; j++, d += step) r.pixel<true>(j, d);
  return r.end();
}

void vk_render_softclearzbuffer() {
  vk_trendersoft &s = vk_render_soft;
  if (s.zbuffer.get()) vk_dsp_fill(s.zbuffer.get(), 0xff, s.screenx * s.screeny * 4);
}

// ---------------------------------------------------------------------------------------------
// Flat and Gouraud kernels

namespace {

// Colour values are kept within +-2^30 (channel +-16384) so that no step or product overflows;
// colours the engine passes lie far inside.
const double kcolourlimit = 1073741824.0;

inline int32_t colourvalue(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(v > kcolourlimit ? kcolourlimit : (v < -kcolourlimit ? -kcolourlimit : v));
}

inline int channellimit(int32_t c) { return c > 16384 ? 16384 : (c < -16384 ? -16384 : c); }

// One destination channel's result, before the floating-point path's clamp (dither d included) or
// with the fixed-point path's own limit.
template <int mode, bool fixed>
inline int blend(int c, int a, int dst, int d) {
  switch (mode) {
    case vk_render_flat:
    case vk_render_gour:
      return fixed ? c : c + d;
    case vk_render_flattrans:
    case vk_render_gourtrans:
      return dst + (((c - dst) * a) >> 8) + (fixed ? 0 : d);
    case vk_render_flatadd:
    case vk_render_gouradd: {
      int x = dst + c;
      return fixed ? (x > 255 ? 255 : x) : x + d;
    }
    case vk_render_flatsub:
    case vk_render_goursub: {
      int x = dst - c;
      return fixed ? (x < 0 ? 0 : x) : x + d;
    }
    default: {  // mul
      int x = (dst * c) >> 7;
      return fixed ? (x > 255 ? 255 : x) : x + d;
    }
  }
}

template <int mode>
constexpr bool reads() {
  return mode != vk_render_flat && mode != vk_render_gour;
}

template <int mode, bool fixed>
inline uint16_t pixel(int r, int g, int b, int a, uint16_t dst, int drb, int dg) {
  int dr = 0, dgr = 0, db = 0;
  if (reads<mode>()) {
    dr = (dst >> 8) & 0xf8;
    dgr = (dst >> 3) & 0xfc;
    db = (dst << 3) & 0xff;
  }
  int xr = blend<mode, fixed>(r, a, dr, drb);
  int xg = blend<mode, fixed>(g, a, dgr, dg);
  int xb = blend<mode, fixed>(b, a, db, drb);
  if (!fixed) {
    xr = vk_render_softclamp(xr);
    xg = vk_render_softclamp(xg);
    xb = vk_render_softclamp(xb);
  }
  return vk_render_softpack(xr, xg, xb);
}

// The stepped channels of a Gouraud span, 16.16.
struct channels {
  int32_t v[4];  // a, r, g, b
  int32_t step[4];
};

// Fills the runs of row y; flat spans have zero steps.
template <int mode, bool fixed>
void fillruns(int n, int y, int xs, const channels &c) {
  vk_trendersoft &s = vk_render_soft;
  uint16_t *row = s.buffer.get() + static_cast<int64_t>(y) * s.pitch;
  const int32_t *drb = vk_render_colordither[0][y & 3];
  const int32_t *dg = vk_render_colordither[1][y & 3];
  const vk_trenderrun *run = s.run.get();
  for (int i = 0; i < n; i++) {
    int first = run[i].first;
    int last = run[i].last;
    int64_t k0 = first - xs;
    int32_t a = static_cast<int32_t>(c.v[0] + c.step[0] * k0);
    int32_t r = static_cast<int32_t>(c.v[1] + c.step[1] * k0);
    int32_t g = static_cast<int32_t>(c.v[2] + c.step[2] * k0);
    int32_t b = static_cast<int32_t>(c.v[3] + c.step[3] * k0);
    int k = (2 * first) & 3;
    for (int x = first; x <= last; x++) {
      row[x] = pixel<mode, fixed>(r >> 16, g >> 16, b >> 16, a >> 16, row[x], drb[k], dg[k]);
      a += c.step[0];
      r += c.step[1];
      g += c.step[2];
      b += c.step[3];
      k = (k + 1) & 3;
    }
  }
}

// The flat colour of the triangle from the first fan vertex, as 16.16 channels (a, r, g, b).
void flatcolour(channels *c) {
  const float *v = vk_render_soft.first;
  double s = 1.0 / (65536.0 * v[vk_render_vertexw]);
  for (int i = 0; i < 4; i++) {
    c->v[i] = channellimit(vk_render_softint(s * v[vk_render_vertexa + i])) * 65536;
    c->step[i] = 0;
  }
}

template <int mode>
constexpr bool writesdepth() {
  return mode == vk_render_flat || mode == vk_render_gour;
}

template <int mode>
constexpr bool gouraud() {
  return mode >= vk_render_gour;
}

// Gouraud channels of a floating-point span: c' / w at each side; the start truncated, the step
// the difference over the divisor, truncated.
void floatchannels(const vk_trenderscanline &row, int a, int xs, int xmax, bool alpha, channels *c) {
  int b = 1 - a;
  double divisor = static_cast<double>(xmax) - xs + 1;
  double wa = row.value[vk_render_scandepth][a].f, wb = row.value[vk_render_scandepth][b].f;
  c->v[0] = c->step[0] = 0;
  for (int i = alpha ? 0 : 1; i < 4; i++) {
    int32_t start = colourvalue(row.value[vk_render_scana + i][a].f / wa);
    c->v[i] = start;
    c->step[i] = colourvalue((colourvalue(row.value[vk_render_scana + i][b].f / wb) - static_cast<double>(start)) / divisor);
  }
}

// The same on the fixed-point path: side A's value and the integer step.
void fixedchannels(const vk_trenderscanline &row, int a, int xs, int xmax, channels *c) {
  int b = 1 - a;
  int64_t divisor = static_cast<int64_t>(xmax) - xs + 1;
  for (int i = 0; i < 4; i++) {
    const vk_trenderscanvalue *pair = row.value[vk_render_scana + i];
    int32_t va = channellimit(pair[a].i >> 16) * 65536 + (pair[a].i & 0xffff);
    int32_t vb = channellimit(pair[b].i >> 16) * 65536 + (pair[b].i & 0xffff);
    c->v[i] = va;
    c->step[i] = static_cast<int32_t>((static_cast<int64_t>(vb) - va) / divisor);
  }
}

// The frame of the untextured kernels on either path: the flat colour (and the alpha shortcut to
// the flat kernel), then every row's span, its runs and their pixels.
template <int mode, bool fixed>
void kernel() {
  vk_trendersoft &s = vk_render_soft;
  if (s.ymin >= s.ymax) return;
  channels c;
  if (!gouraud<mode>()) {
    flatcolour(&c);
    bool shortcut = fixed ? mode != vk_render_flat : mode == vk_render_flattrans;
    if (shortcut && (c.v[0] >> 16) == 255) {
      kernel<vk_render_flat, fixed>();
      return;
    }
  }
  const vk_trenderscanline *table = s.scanline.get();
  for (int y = s.ymin; y < s.ymax; y++) {
    const vk_trenderscanline &row = table[y];
    int a, xs, xmax, n;
    if (fixed) {
      if (!vk_render_softspanfixed(row, &a, &xs, &xmax)) continue;
      if (gouraud<mode>()) fixedchannels(row, a, xs, xmax, &c);
      n = vk_render_softspanzwritelinear(xs, row.value[vk_render_scandepth][a].i >> 16, xmax - 1,
                                         row.value[vk_render_scandepth][1 - a].i >> 16, y);
    } else {
      if (!vk_render_softspanfloat(row, &a, &xs, &xmax)) continue;
      if (gouraud<mode>()) floatchannels(row, a, xs, xmax, mode == vk_render_gourtrans, &c);
      float wa = row.value[vk_render_scandepth][a].f, wb = row.value[vk_render_scandepth][1 - a].f;
      n = writesdepth<mode>() ? vk_render_softspanzwrite(xs, wa, xmax - 1, wb, y)
                              : vk_render_softspanztest(xs, wa, xmax - 1, wb, y);
    }
    fillruns<mode, fixed>(n, y, xs, c);
  }
}

}  // namespace

const vk_trenderspan vk_render_softspankernels[vk_render_softnbpath][vk_render_nbtype] = {
    {nullptr, nullptr, kernel<vk_render_flat, false>, kernel<vk_render_flattrans, false>,
     kernel<vk_render_flatadd, false>, kernel<vk_render_flatsub, false>, kernel<vk_render_flatmul, false>,
     kernel<vk_render_gour, false>, kernel<vk_render_gourtrans, false>, kernel<vk_render_gouradd, false>,
     kernel<vk_render_goursub, false>, kernel<vk_render_gourmul, false>},
    {nullptr, nullptr, kernel<vk_render_flat, true>, kernel<vk_render_flattrans, true>,
     kernel<vk_render_flatadd, true>, kernel<vk_render_flatsub, true>, kernel<vk_render_flatmul, true>,
     kernel<vk_render_gour, true>, kernel<vk_render_gourtrans, true>, kernel<vk_render_gouradd, true>,
     kernel<vk_render_goursub, true>, kernel<vk_render_gourmul, true>},
};
