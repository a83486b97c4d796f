// Screen module: pixel access and the drawing primitives (pixel, line, outline, box) in the
// twelve draw types.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "core/vk_consolsink.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"

vk_tscreenpaint vk_screen_preparepaint(int form, int alpha, int red, int green, int blue, int drawtype,
                                       int drawalpha, int drawred, int drawgreen, int drawblue) {
  vk_tscreenpaint k = {vk_screenblend_none, 7, {0, 0, 0}, 0};
  if (drawtype < 0 || drawtype >= vk_bitmap_nbdrawtype) {
    if (form == vk_screenpaint_shape) return k;
    drawtype = vk_bitmap_drawflat;
  }
  if (form == vk_screenpaint_shape && (drawtype & 1) && vk_screen_fullfactors(drawred, drawgreen, drawblue))
    drawtype &= ~1;
  const int a = vk_screen_clampchannel(alpha);
  const int s[3] = {vk_screen_clampchannel(red), vk_screen_clampchannel(green), vk_screen_clampchannel(blue)};
  const int f[3] = {vk_screen_primitivefactor(drawred), vk_screen_primitivefactor(drawgreen),
                    vk_screen_primitivefactor(drawblue)};
  const bool gour = (drawtype & 1) != 0;
  for (int i = 0; i < 3; i++) k.c[i] = gour ? (s[i] * f[i]) >> 8 : s[i];
  k.weight = vk_screen_primitiveweight(a, vk_screen_primitivefactor(drawalpha));
  switch (drawtype) {
    case vk_bitmap_drawflat:
    case vk_bitmap_drawgour:
      k.op = vk_screenblend_set;
      break;
    case vk_bitmap_drawflatadd:
    case vk_bitmap_drawgouradd:
      k.op = vk_screenblend_add;
      break;
    case vk_bitmap_drawflatsub:
    case vk_bitmap_drawgoursub:
      k.op = vk_screenblend_sub;
      break;
    case vk_bitmap_drawflatmul:
      k.op = vk_screenblend_mul;
      break;
    case vk_bitmap_drawgourmul:
      k.op = vk_screenblend_mul;
      if (form == vk_screenpaint_pixel) {
        k.shift = 15;
        for (int i = 0; i < 3; i++) k.c[i] = s[i] * f[i];
      }
      break;
    case vk_bitmap_drawflatbinary:
    case vk_bitmap_drawgourbinary:
      k.op = a >= 128 ? vk_screenblend_set : vk_screenblend_none;
      break;
    default:
      // Weight 0 leaves the pixel, 256 gives exactly the colour.
      k.op = k.weight == 0 ? vk_screenblend_none : k.weight == 256 ? vk_screenblend_set : vk_screenblend_alpha;
      break;
  }
  // Adding or taking away nothing leaves every pixel as it is.
  if ((k.op == vk_screenblend_add || k.op == vk_screenblend_sub) && (k.c[0] | k.c[1] | k.c[2]) == 0)
    k.op = vk_screenblend_none;
  return k;
}

namespace {

// The draw buffer and its size; false when there is nothing to draw into.
struct drawbuffer {
  uint16_t *pixels;
  int sizex;
  int sizey;
  bool get() {
    pixels = static_cast<uint16_t *>(vk_screen_getbuffer());
    sizex = vk_screen_getsizex();
    sizey = vk_screen_getsizey();
    return pixels != nullptr && sizex > 0 && sizey > 0;
  }
};

template <int op, int shift = 7>
inline void blendone(uint16_t *p, const vk_tscreenpaint &k) {
  *p = vk_screen_blend<op, shift>(*p, k.c[0], k.c[1], k.c[2], k.weight);
}

void blendpixel(uint16_t *p, const vk_tscreenpaint &k) {
  switch (k.op) {
    case vk_screenblend_set: blendone<vk_screenblend_set>(p, k); break;
    case vk_screenblend_add: blendone<vk_screenblend_add>(p, k); break;
    case vk_screenblend_sub: blendone<vk_screenblend_sub>(p, k); break;
    case vk_screenblend_mul:
      if (k.shift == 15)
        blendone<vk_screenblend_mul, 15>(p, k);
      else
        blendone<vk_screenblend_mul>(p, k);
      break;
    case vk_screenblend_alpha: blendone<vk_screenblend_alpha>(p, k); break;
    default: break;
  }
}

// A pixel at 64-bit coordinates: off the screen draws nothing.
void pixelat(int64_t x, int64_t y, const vk_tscreenpaint &k) {
  drawbuffer d;
  if (!d.get() || x < 0 || y < 0 || x >= d.sizex || y >= d.sizey) return;
  blendpixel(d.pixels + y * d.sizex + x, k);
}

template <int op>
void walk(const drawbuffer &d, const vk_tscreenlinewalk &w, const vk_tscreenpaint &k) {
  int64_t fx = w.fx + w.first * w.stepx, fy = w.fy + w.first * w.stepy;
  int64_t lastx = -1, lasty = -1;
  for (int64_t i = w.first; i <= w.last; i++, fx += w.stepx, fy += w.stepy) {
    int64_t x = fx >> 12, y = fy >> 12;
    if (x == lastx && y == lasty) continue;
    lastx = x;
    lasty = y;
    blendone<op>(d.pixels + y * d.sizex + x, k);
  }
}

void walkwith(const drawbuffer &d, const vk_tscreenlinewalk &w, const vk_tscreenpaint &k) {
  switch (k.op) {
    case vk_screenblend_set: walk<vk_screenblend_set>(d, w, k); break;
    case vk_screenblend_add: walk<vk_screenblend_add>(d, w, k); break;
    case vk_screenblend_sub: walk<vk_screenblend_sub>(d, w, k); break;
    case vk_screenblend_mul: walk<vk_screenblend_mul>(d, w, k); break;
    default: walk<vk_screenblend_alpha>(d, w, k); break;
  }
}

// A line between two points in 64 bits (each coordinate within 2^32 of 0), walked over its part
// on the screen.
void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const vk_tscreenpaint &k) {
  drawbuffer d;
  if (!d.get() || k.op == vk_screenblend_none) return;
  vk_tscreenlinewalk w;
  if (vk_screen_walkline(x1, y1, x2, y2, d.sizex, d.sizey, &w)) walkwith(d, w, k);
}

// Runs of pixels in one colour: two equal bytes are a byte fill, others a fill of 32-bit words
// holding the pixel twice.
void fill16(uint16_t *p, size_t n, uint16_t v) {
  if ((v & 0xFF) == (v >> 8)) {
    memset(p, v & 0xFF, n * 2);
    return;
  }
  if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 2)) {
    *p++ = v;
    n--;
  }
  static_assert(sizeof(wchar_t) == 4 || sizeof(wchar_t) == 2, "a wide character is a 32-bit or 16-bit word");
  if constexpr (sizeof(wchar_t) == 2) {
    // A 16-bit wide character (Windows) holds one pixel.
    wmemset(reinterpret_cast<wchar_t *>(p), static_cast<wchar_t>(v), n);
    return;
  }
  wchar_t twice = static_cast<wchar_t>(static_cast<uint32_t>(v) * 0x10001u);
  wmemset(reinterpret_cast<wchar_t *>(p), twice, n / 2);
  if (n & 1) p[n - 1] = v;
}

// Eight pixels at a time: the channels as 16-bit lanes of 8-bit values.
struct lanes {
  __m128i r, g, b;
};

inline lanes unpack(__m128i p) {
  return {_mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xF8)),
          _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC)),
          _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xFF))};
}

inline __m128i pack(const lanes &c) {
  return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(c.r, _mm_set1_epi16(0xF8)), 8),
                      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(c.g, _mm_set1_epi16(0xFC)), 3),
                                   _mm_srli_epi16(c.b, 3)));
}

template <int op>
inline __m128i lanechannel(__m128i d, __m128i c) {
  const __m128i top = _mm_set1_epi16(255);
  if (op == vk_screenblend_add) return _mm_min_epi16(_mm_add_epi16(d, c), top);
  if (op == vk_screenblend_sub) return _mm_subs_epu16(d, c);
  // mul: the product of two channels stays below 65,536, read unsigned.
  return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(d, c), 7), top);
}

// Alpha over eight pixels without taking them apart: with each channel's field moved to the top
// of a 16-bit lane (D * 256), D * (256 - w) is its high product with (256 - w) * 256, and
// S = D * (256 - w) + c * w is 256 times the result plus its floored fraction, below 65,536 as
// the result lies between D and c. The top bits of S are the channel's field again. For weights
// 1 to 255.
inline __m128i alphalanes(__m128i p, __m128i keep, __m128i cwr, __m128i cwg, __m128i cwb) {
  const __m128i top5 = _mm_set1_epi16(static_cast<int16_t>(0xF800)), top6 = _mm_set1_epi16(static_cast<int16_t>(0xFC00));
  __m128i r = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(p, top5), keep), cwr);
  __m128i g = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(p, 5), top6), keep), cwg);
  __m128i b = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(p, 11), keep), cwb);
  return _mm_or_si128(_mm_and_si128(r, top5), _mm_or_si128(_mm_srli_epi16(_mm_and_si128(g, top6), 5), _mm_srli_epi16(b, 11)));
}

// A run of n pixels blended with the same colour (the shape form: the mul shift is 7).
template <int op>
void blendrun(uint16_t *p, size_t n, const vk_tscreenpaint &k) {
  if (op == vk_screenblend_set) {
    fill16(p, n, vk_screen_pixelpack(k.c[0], k.c[1], k.c[2]));
    return;
  }
  size_t i = 0;
  if (op == vk_screenblend_alpha) {
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>((256 - k.weight) << 8));
    const __m128i cwr = _mm_set1_epi16(static_cast<int16_t>(k.c[0] * k.weight));
    const __m128i cwg = _mm_set1_epi16(static_cast<int16_t>(k.c[1] * k.weight));
    const __m128i cwb = _mm_set1_epi16(static_cast<int16_t>(k.c[2] * k.weight));
    for (; i + 8 <= n; i += 8) {
      __m128i *q = reinterpret_cast<__m128i *>(p + i);
      _mm_storeu_si128(q, alphalanes(_mm_loadu_si128(q), keep, cwr, cwg, cwb));
    }
  } else {
    const __m128i cr = _mm_set1_epi16(static_cast<int16_t>(k.c[0]));
    const __m128i cg = _mm_set1_epi16(static_cast<int16_t>(k.c[1]));
    const __m128i cb = _mm_set1_epi16(static_cast<int16_t>(k.c[2]));
    for (; i + 8 <= n; i += 8) {
      __m128i *q = reinterpret_cast<__m128i *>(p + i);
      lanes d = unpack(_mm_loadu_si128(q));
      lanes r = {lanechannel<op>(d.r, cr), lanechannel<op>(d.g, cg), lanechannel<op>(d.b, cb)};
      _mm_storeu_si128(q, pack(r));
    }
  }
  for (; i < n; i++) blendone<op>(p + i, k);
}

template <int op>
void boxrows(const drawbuffer &d, int64_t x0, int64_t x1, int64_t y0, int64_t y1, const vk_tscreenpaint &k) {
  size_t width = static_cast<size_t>(x1 - x0);
  // The whole width: one run over all the rows.
  if (width == static_cast<size_t>(d.sizex)) {
    blendrun<op>(d.pixels + y0 * d.sizex, width * static_cast<size_t>(y1 - y0), k);
    return;
  }
  for (int64_t y = y0; y < y1; y++) blendrun<op>(d.pixels + y * d.sizex + x0, width, k);
}

// A theme colour's own alpha and channels, drawn in draw type 0.
vk_tscreenpaint themepaint(int n) {
  const vk_twinboxcolor *c = vk_winbox_getthemecolor(n);
  return vk_screen_preparepaint(vk_screenpaint_shape, c->alpha, c->red, c->green, c->blue, vk_bitmap_drawflat, 255,
                                255, 255, 255);
}

// Clamping of the pixel reads: the nearest pixel of the screen.
uint16_t readclamped(int x, int y) {
  drawbuffer d;
  if (!d.get()) return 0;
  x = x < 0 ? 0 : x >= d.sizex ? d.sizex - 1 : x;
  y = y < 0 ? 0 : y >= d.sizey ? d.sizey - 1 : y;
  return d.pixels[static_cast<size_t>(y) * d.sizex + x];
}

void writeclipped(int x, int y, uint16_t v) {
  drawbuffer d;
  if (!d.get() || static_cast<unsigned>(x) >= static_cast<unsigned>(d.sizex) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(d.sizey))
    return;
  d.pixels[static_cast<size_t>(y) * d.sizex + x] = v;
}

}  // namespace

namespace {

// Narrows the steps first..last to those whose position from + k * step lies in [0, end << 12):
// the positions move one way, so they are a run of steps. False when none is left.
bool narrowwalk(int64_t from, int64_t step, int64_t end, int64_t &first, int64_t &last) {
  const int64_t top = end * 4096 - 1;
  if (step == 0) return from >= 0 && from <= top;
  // k * step >= -from and k * step <= top - from, for a positive or negative step.
  auto floordiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  auto ceildiv = [&](int64_t a, int64_t b) { return -floordiv(-a, b); };
  int64_t lo, hi;
  if (step > 0) {
    lo = ceildiv(-from, step);
    hi = floordiv(top - from, step);
  } else {
    lo = ceildiv(top - from, step);
    hi = floordiv(-from, step);
  }
  if (lo > first) first = lo;
  if (hi < last) last = hi;
  return first <= last;
}

void startwalk(int64_t x1, int64_t y1, int64_t x2, int64_t y2, vk_tscreenlinewalk *w) {
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const int64_t count = (ax > ay ? ax : ay) + 1;
  w->stepx = dx * 4096 / count;
  w->stepy = dy * 4096 / count;
  w->fx = x1 * 4096;
  w->fy = y1 * 4096;
  w->first = 0;
  w->last = count - 1;
}

}  // namespace

bool vk_screen_walkline(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t w, int64_t h, vk_tscreenlinewalk *walk) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t ax = x2 > x1 ? x2 - x1 : x1 - x2, ay = y2 - y1;
  if ((ax > ay && y1 >= h - 1 && y2 >= h) || (ay > ax && std::min(x1, x2) >= w - 1 && std::max(x1, x2) >= w)) {
    startwalk(x1, y1, x2, y2, walk);
    return narrowwalk(walk->fx, walk->stepx, w, walk->first, walk->last) &&
           narrowwalk(walk->fy, walk->stepy, h, walk->first, walk->last);
  }
  if (!vk_screen_clipline(x1, y1, x2, y2, w, h)) return false;
  startwalk(x1, y1, x2, y2, walk);
  return true;
}

void vk_screen_drawpixel(int x, int y, int alpha, int red, int green, int blue, int drawtype, int drawalpha,
                         int drawred, int drawgreen, int drawblue) {
  pixelat(x, y,
          vk_screen_preparepaint(vk_screenpaint_pixel, alpha, red, green, blue, drawtype, drawalpha, drawred,
                                 drawgreen, drawblue));
}

void vk_screen_drawline(int x1, int y1, int x2, int y2, int alpha, int red, int green, int blue, int drawtype,
                        int drawalpha, int drawred, int drawgreen, int drawblue) {
  line(x1, y1, x2, y2,
       vk_screen_preparepaint(vk_screenpaint_shape, alpha, red, green, blue, drawtype, drawalpha, drawred, drawgreen,
                              drawblue));
}

void vk_screen_drawsquare(int startx, int starty, int sizex, int sizey, int alpha, int red, int green, int blue,
                          int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  const int64_t x0 = startx, y0 = starty, x1 = x0 + sizex, y1 = y0 + sizey;
  if (drawtype == -1 || drawtype == -2) {
    // Raised (-1) or sunken (-2): light and dark sides swap.
    const vk_tscreenpaint light = themepaint(3), dark = themepaint(1), middle = themepaint(2);
    const vk_tscreenpaint &topleft = drawtype == -1 ? light : dark, &bottomright = drawtype == -1 ? dark : light;
    line(x0, y0, x1, y0, topleft);
    line(x1, y0, x1, y1, bottomright);
    line(x1, y1, x0, y1, bottomright);
    line(x0, y1, x0, y0, topleft);
    pixelat(x1, y0, middle);
    pixelat(x0, y1, middle);
    return;
  }
  const vk_tscreenpaint k = vk_screen_preparepaint(vk_screenpaint_shape, alpha, red, green, blue, drawtype, drawalpha,
                                                   drawred, drawgreen, drawblue);
  line(x0, y0, x1, y0, k);
  line(x1, y0, x1, y1, k);
  line(x1, y1, x0, y1, k);
  line(x0, y1, x0, y0, k);
}

void vk_screen_drawbox(int startx, int starty, int sizex, int sizey, int alpha, int red, int green, int blue,
                       int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  drawbuffer d;
  if (!d.get()) return;
  int64_t x0 = startx, x1 = x0 + sizex, y0 = starty, y1 = y0 + sizey;
  if (x0 > x1) {
    int64_t t = x0;
    x0 = x1;
    x1 = t;
  }
  if (y0 > y1) {
    int64_t t = y0;
    y0 = y1;
    y1 = t;
  }
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > d.sizex) x1 = d.sizex;
  if (y1 > d.sizey) y1 = d.sizey;
  if (x0 >= x1 || y0 >= y1) return;
  const vk_tscreenpaint k = vk_screen_preparepaint(vk_screenpaint_shape, alpha, red, green, blue, drawtype, drawalpha,
                                                   drawred, drawgreen, drawblue);
  switch (k.op) {
    case vk_screenblend_set: boxrows<vk_screenblend_set>(d, x0, x1, y0, y1, k); break;
    case vk_screenblend_add: boxrows<vk_screenblend_add>(d, x0, x1, y0, y1, k); break;
    case vk_screenblend_sub: boxrows<vk_screenblend_sub>(d, x0, x1, y0, y1, k); break;
    case vk_screenblend_mul: boxrows<vk_screenblend_mul>(d, x0, x1, y0, y1, k); break;
    case vk_screenblend_alpha: boxrows<vk_screenblend_alpha>(d, x0, x1, y0, y1, k); break;
    default: break;
  }
}

void vk_screen_getpixel(int x, int y, int *red, int *green, int *blue) {
  unsigned p = readclamped(x, y);
  if (red) *red = vk_screen_pixelred(p);
  if (green) *green = vk_screen_pixelgreen(p);
  if (blue) *blue = vk_screen_pixelblue(p);
}

void vk_screen_setpixel(int x, int y, int red, int green, int blue) {
  writeclipped(x, y, static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3)));
}

int vk_screen_getpixel16(int x, int y) { return readclamped(x, y); }

void vk_screen_setpixel16(int x, int y, int color) { writeclipped(x, y, static_cast<uint16_t>(color)); }
