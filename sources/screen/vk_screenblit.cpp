// Screen module: bitmap blits into the draw buffer (plain blocks, zoomed blocks, rotated and zoomed
// blocks) through the twelve draw types, and the screen capture into a bitmap.
//
// A source pixel of each depth gives the colour S (8-bit channels, low bits 0 for the 12-, 15- and
// 16-bit formats), a source alpha, a threshold for the binary types and a weight for the alpha
// types. Every pair of draw type and depth has its own inner loop (templates below); the choices
// of type, depth, factors and clipping are made once per call.
#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "math/vk_math.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"

namespace {

inline unsigned load16(const uint8_t *p) { return static_cast<unsigned>(p[0] | p[1] << 8); }

// Source pixels by depth: bytes per pixel, the colour, the alpha and the binary threshold.
template <int depth>
struct source;

template <>
struct source<8> {
  static constexpr int bytes = 1;
  static constexpr bool hasalpha = true;
  static void rgb(const uint8_t *p, const uint8_t *palette, int &r, int &g, int &b) {
    const uint8_t *e = palette + 4 * *p;
    r = e[1];
    g = e[2];
    b = e[3];
  }
  static int alpha(const uint8_t *p, const uint8_t *palette) { return palette[4 * *p]; }
  static bool drawn(const uint8_t *p, const uint8_t *palette) { return palette[4 * *p] >= 128; }
};

template <>
struct source<12> {
  static constexpr int bytes = 2;
  static constexpr bool hasalpha = true;
  static void rgb(const uint8_t *p, const uint8_t *, int &r, int &g, int &b) {
    unsigned x = load16(p);
    r = (x >> 4) & 0xF0;
    g = x & 0xF0;
    b = (x << 4) & 0xF0;
  }
  static int alpha(const uint8_t *p, const uint8_t *) {
    int n = static_cast<int>(load16(p) >> 12);
    return n * 16 + (n >= 9 ? 15 : 0);
  }
  static bool drawn(const uint8_t *p, const uint8_t *) { return (load16(p) >> 12) >= 8; }
};

template <>
struct source<15> {
  static constexpr int bytes = 2;
  static constexpr bool hasalpha = true;
  static void rgb(const uint8_t *p, const uint8_t *, int &r, int &g, int &b) {
    unsigned x = load16(p);
    r = (x >> 7) & 0xF8;
    g = (x >> 2) & 0xF8;
    b = (x << 3) & 0xF8;
  }
  static int alpha(const uint8_t *p, const uint8_t *) { return (load16(p) & 0x8000) ? 255 : 0; }
  static bool drawn(const uint8_t *p, const uint8_t *) { return (load16(p) & 0x8000) != 0; }
};

template <>
struct source<16> {
  static constexpr int bytes = 2;
  static constexpr bool hasalpha = false;
  static void rgb(const uint8_t *p, const uint8_t *, int &r, int &g, int &b) {
    unsigned x = load16(p);
    r = vk_screen_pixelred(x);
    g = vk_screen_pixelgreen(x);
    b = vk_screen_pixelblue(x) & 0xF8;
  }
  static int alpha(const uint8_t *, const uint8_t *) { return 255; }
  static bool drawn(const uint8_t *, const uint8_t *) { return true; }
};

template <>
struct source<24> {
  static constexpr int bytes = 3;
  static constexpr bool hasalpha = false;
  static void rgb(const uint8_t *p, const uint8_t *, int &r, int &g, int &b) {
    r = p[0];
    g = p[1];
    b = p[2];
  }
  static int alpha(const uint8_t *, const uint8_t *) { return 255; }
  static bool drawn(const uint8_t *, const uint8_t *) { return true; }
};

template <>
struct source<32> {
  static constexpr int bytes = 4;
  static constexpr bool hasalpha = true;
  static void rgb(const uint8_t *p, const uint8_t *, int &r, int &g, int &b) {
    r = p[1];
    g = p[2];
    b = p[3];
  }
  static int alpha(const uint8_t *p, const uint8_t *) { return p[0]; }
  static bool drawn(const uint8_t *p, const uint8_t *) { return p[0] >= 128; }
};

// What one call draws with: the source picture, its palette (8 bits), the normalised factors.
struct blitpaint {
  const uint8_t *picture;
  const uint8_t *palette;
  const uint16_t *palette16;  // the palette's RGB565 values
  int fa, fr, fg, fb;
};

inline int maxed(int v) { return v > 255 ? 255 : v; }
inline int floored(int v) { return v < 0 ? 0 : v; }

// One source pixel blended into one destination pixel by the draw type.
template <int type, int depth>
inline void put(uint16_t *d, const uint8_t *s, const blitpaint &k) {
  using P = source<depth>;
  if (type == vk_bitmap_drawflatbinary || type == vk_bitmap_drawgourbinary) {
    if (!P::drawn(s, k.palette)) return;
  }
  if (type == vk_bitmap_drawflat || type == vk_bitmap_drawflatbinary) {
    if (depth == 8) {
      *d = k.palette16[*s];
      return;
    }
    if (depth == 16) {
      *d = static_cast<uint16_t>(load16(s));
      return;
    }
  }
  int r, g, b;
  P::rgb(s, k.palette, r, g, b);
  // The tinted source of the gour types (gourmul multiplies in one step below).
  if ((type & 1) && type != vk_bitmap_drawgourmul) {
    r = (r * k.fr) >> 8;
    g = (g * k.fg) >> 8;
    b = (b * k.fb) >> 8;
  }
  if (type <= vk_bitmap_drawgour || type == vk_bitmap_drawflatbinary || type == vk_bitmap_drawgourbinary) {
    *d = vk_screen_pixelpack(r, g, b);
    return;
  }
  const unsigned p = *d;
  const int dr = vk_screen_pixelred(p), dg = vk_screen_pixelgreen(p), db = vk_screen_pixelblue(p);
  switch (type) {
    case vk_bitmap_drawflatadd:
    case vk_bitmap_drawgouradd:
      *d = vk_screen_pixelpack(maxed(dr + r), maxed(dg + g), maxed(db + b));
      break;
    case vk_bitmap_drawflatsub:
    case vk_bitmap_drawgoursub:
      *d = vk_screen_pixelpack(floored(dr - r), floored(dg - g), floored(db - b));
      break;
    case vk_bitmap_drawflatmul:
      *d = vk_screen_pixelpack(maxed((dr * r) >> 7), maxed((dg * g) >> 7), maxed((db * b) >> 7));
      break;
    case vk_bitmap_drawgourmul:
      *d = vk_screen_pixelpack(maxed((dr * r * k.fr) >> 15), maxed((dg * g * k.fg) >> 15), maxed((db * b * k.fb) >> 15));
      break;
    default: {
      int w = k.fa;
      if (P::hasalpha) {
        w = (P::alpha(s, k.palette) * k.fa) >> 8;
        if (w >= 193) w++;
      }
      // Weights 0 and 256 give the destination and the source back exactly.
      if (w == 0) break;
      if (w == 256) {
        *d = vk_screen_pixelpack(r, g, b);
        break;
      }
      *d = vk_screen_pixelpack(dr + (((r - dr) * w) >> 8), dg + (((g - dg) * w) >> 8), db + (((b - db) * w) >> 8));
      break;
    }
  }
}

// A run of n destination pixels, step apart, that all sample the same source pixel (a row of a
// zoomed block one column wide, or a column of one a row high): when the draw type gives a value that does not depend on the destination, or leaves it
// as it is, the run is filled (or left) at once, and a long run of an alpha type is blended
// through tables; false when each pixel needs its own blend.
template <int type, int depth>
inline bool samesource(uint16_t *d, int n, int step, const uint8_t *s, const blitpaint &k) {
  using P = source<depth>;
  constexpr bool binary = type == vk_bitmap_drawflatbinary || type == vk_bitmap_drawgourbinary;
  if (type <= vk_bitmap_drawgour || binary) {
    if (binary && !P::drawn(s, k.palette)) return true;
  } else if (type == vk_bitmap_drawflatalpha || type == vk_bitmap_drawgouralpha) {
    int w = k.fa;
    if (P::hasalpha) {
      w = (P::alpha(s, k.palette) * k.fa) >> 8;
      if (w >= 193) w++;
    }
    if (w == 0) return true;
    if (w != 256) {
      // One blend of a fixed colour: each destination channel has 32 or 64 values, so the run is
      // three table lookups a pixel, each entry worked out as the pixel blend works it out.
      if (n < 64) return false;
      int r, g, b;
      P::rgb(s, k.palette, r, g, b);
      if (type & 1) {
        r = (r * k.fr) >> 8;
        g = (g * k.fg) >> 8;
        b = (b * k.fb) >> 8;
      }
      uint16_t tr[32], tg[64], tb[32];
      for (int i = 0; i < 32; i++) {
        const int dr = i << 3, db = i << 3;
        tr[i] = static_cast<uint16_t>(((dr + (((r - dr) * w) >> 8)) & 0xF8) << 8);
        tb[i] = static_cast<uint16_t>(((db + (((b - db) * w) >> 8)) & 0xFF) >> 3);
      }
      for (int i = 0; i < 64; i++) {
        const int dg = i << 2;
        tg[i] = static_cast<uint16_t>(((dg + (((g - dg) * w) >> 8)) & 0xFC) << 3);
      }
      int x = 0;
      if (step == 1) {
        // Eight pixels a step, each channel worked out as the tables work it out: the product
        // (c - D) * w in 32 bits from its two 16-bit halves, shifted down by 8.
        const __m128i vr = _mm_set1_epi16(static_cast<short>(r)), vg = _mm_set1_epi16(static_cast<short>(g));
        const __m128i vb = _mm_set1_epi16(static_cast<short>(b)), vw = _mm_set1_epi16(static_cast<short>(w));
        auto blend = [&vw](__m128i dst, __m128i c) {
          const __m128i diff = _mm_sub_epi16(c, dst);
          const __m128i lo = _mm_mullo_epi16(diff, vw), hi = _mm_mulhi_epi16(diff, vw);
          return _mm_add_epi16(dst, _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8)));
        };
        for (; x + 8 <= n; x += 8) {
          const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
          const __m128i dr = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xF8));
          const __m128i dg = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC));
          const __m128i db = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xF8));
          const __m128i nr = _mm_slli_epi16(_mm_and_si128(blend(dr, vr), _mm_set1_epi16(0xF8)), 8);
          const __m128i ng = _mm_slli_epi16(_mm_and_si128(blend(dg, vg), _mm_set1_epi16(0xFC)), 3);
          const __m128i nb = _mm_srli_epi16(_mm_and_si128(blend(db, vb), _mm_set1_epi16(0xFF)), 3);
          _mm_storeu_si128(reinterpret_cast<__m128i *>(d + x), _mm_or_si128(nr, _mm_or_si128(ng, nb)));
        }
      }
      for (d += x * step; x < n; x++, d += step) {
        const unsigned p = *d;
        *d = static_cast<uint16_t>(tr[p >> 11] | tg[(p >> 5) & 63] | tb[p & 31]);
      }
      return true;
    }
  } else {
    return false;
  }
  put<type, depth>(d, s, k);
  for (int x = 1; x < n; x++) d[x * step] = *d;
  return true;
}

// The three loops. Each runs over destination rows and columns already clipped to the screen and
// reads only source pixels inside the picture.
struct blockjob {
  uint16_t *dst;  // first destination pixel
  int dstskip;    // screen width
  const uint8_t *src;  // first source pixel
  int srcpitch;        // bytes per source row
  int sizex, sizey;
};

template <int type, int depth>
struct blockloop {
  static void run(const blockjob &j, const blitpaint &k) {
    constexpr int n = source<depth>::bytes;
    uint16_t *d = j.dst;
    const uint8_t *s = j.src;
    for (int y = 0; y < j.sizey; y++, d += j.dstskip, s += j.srcpitch) {
      if (type == vk_bitmap_drawflat && depth == 16) {
        memcpy(d, s, static_cast<size_t>(j.sizex) * 2);
        continue;
      }
      for (int x = 0; x < j.sizex; x++) put<type, depth>(d + x, s + x * n, k);
    }
  }
};

struct zoomjob {
  uint16_t *dst;
  int dstskip;
  const uint8_t *picture;
  int srcpitch;
  int lastx, lasty;      // the bitmap's last column and row: samples past them read them
  int64_t x0, y0;        // source position of the first column and row, 20.12
  int64_t stepx, stepy;  // 20.12
  int sizex, sizey;
};

template <int type, int depth>
struct zoomloop {
  static void run(const zoomjob &j, const blitpaint &k) {
    constexpr int n = source<depth>::bytes;
    // The byte offset of each column's sample, the same on every row.
    thread_local std::vector<int64_t> columns;
    columns.resize(static_cast<size_t>(j.sizex));
    int64_t fx = j.x0;
    for (int x = 0; x < j.sizex; x++, fx += j.stepx) {
      int64_t sx = fx >> 12;
      columns[static_cast<size_t>(x)] = (sx > j.lastx ? j.lastx : sx) * n;
    }
    const int64_t *column = columns.data();
    // Every column on the same source column: each row is one source pixel repeated; every row on
    // the same source row: each column is.
    const bool onecolumn = j.sizex > 1 && column[0] == column[j.sizex - 1];
    const int64_t firstrow = std::min<int64_t>(j.y0 >> 12, j.lasty);
    const int64_t lastrow = std::min<int64_t>((j.y0 + (j.sizey - 1) * j.stepy) >> 12, j.lasty);
    uint16_t *d = j.dst;
    if (!onecolumn && j.sizey >= 64 && firstrow == lastrow) {
      const uint8_t *row = j.picture + firstrow * static_cast<int64_t>(j.srcpitch);
      for (int x = 0; x < j.sizex; x++) {
        if (samesource<type, depth>(d + x, j.sizey, j.dstskip, row + column[x], k)) continue;
        uint16_t *c = d + x;
        for (int y = 0; y < j.sizey; y++, c += j.dstskip) put<type, depth>(c, row + column[x], k);
      }
      return;
    }
    int64_t fy = j.y0;
    for (int y = 0; y < j.sizey; y++, d += j.dstskip, fy += j.stepy) {
      int64_t sy = fy >> 12;
      const uint8_t *row = j.picture + (sy > j.lasty ? j.lasty : sy) * static_cast<int64_t>(j.srcpitch);
      if (onecolumn && samesource<type, depth>(d, j.sizex, 1, row + column[0], k)) continue;
      for (int x = 0; x < j.sizex; x++) put<type, depth>(d + x, row + column[x], k);
    }
  }
};

struct rotojob {
  uint16_t *dst;  // pixel (x0, y0)
  int dstskip;
  const uint8_t *picture;
  int srcpitch;
  int sizex, sizey;  // the scanned box
  int64_t dx0, dy0;  // (x0, y0) less the pivot on the screen
  int64_t kxx, kyx;  // added per column
  int64_t kxy, kyy;  // per row: u gains kxy, v loses kyy
  int64_t rc, pc;    // the pivot in the bitmap
  int64_t bx0, bx1, by0, by1;
  // The sums may pass 64 bits (huge sizes far off the screen): then each pixel computes them in
  // closed form, and a sum that does not fit lies outside the block anyway.
  bool checked;
};

// The closed form of one sum, k1 * d1 + k2 * d2; false when it does not fit 64 bits.
inline bool sum(int64_t k1, int64_t d1, int64_t k2, int64_t d2, int64_t *s) {
  int64_t a, b;
  return !__builtin_mul_overflow(k1, d1, &a) && !__builtin_mul_overflow(k2, d2, &b) && !__builtin_add_overflow(a, b, s);
}

template <int type, int depth>
struct rotoloop {
  // The sums carried as positions in the block: column (rc - bx0 + (u >> 12)) is (u2 >> 12) with
  // u2 = u + ((rc - bx0) << 12), and row pc - by0 - (v >> 12) is (v2 >> 12) with
  // v2 = ((pc - by0) << 12) + 4095 - v (the floor of a negated quotient).
  static inline void at(uint16_t *d, const uint8_t *base, int64_t u2, int64_t v2, const rotojob &j, const blitpaint &k) {
    const uint64_t sx = static_cast<uint64_t>(u2 >> 12), sy = static_cast<uint64_t>(v2 >> 12);
    if (sx >= static_cast<uint64_t>(j.bx1 - j.bx0) || sy >= static_cast<uint64_t>(j.by1 - j.by0)) return;
    put<type, depth>(d, base + static_cast<int64_t>(sy) * j.srcpitch + static_cast<int64_t>(sx) * source<depth>::bytes, k);
  }
  static void run(const rotojob &j, const blitpaint &k) {
    uint16_t *d = j.dst;
    const uint8_t *base = j.picture + j.by0 * j.srcpitch + j.bx0 * source<depth>::bytes;
    const int64_t ushift = (j.rc - j.bx0) * 4096, vshift = (j.pc - j.by0) * 4096 + 4095;
    if (j.checked) {
      for (int y = 0; y < j.sizey; y++, d += j.dstskip)
        for (int x = 0; x < j.sizex; x++) {
          int64_t u, v;
          if (!sum(j.kxx, j.dx0 + x, j.kxy, j.dy0 + y, &u) || !sum(j.kyx, j.dx0 + x, -j.kyy, j.dy0 + y, &v)) continue;
          // Sums this large lie outside the block: only the ones near it are placed.
          if (u < -(int64_t(1) << 60) || u > (int64_t(1) << 60) || v < -(int64_t(1) << 60) || v > (int64_t(1) << 60)) continue;
          at(d + x, base, u + ushift, vshift - v, j, k);
        }
      return;
    }
    int64_t u0 = j.kxx * j.dx0 + j.kxy * j.dy0 + ushift, v0 = vshift - (j.kyx * j.dx0 - j.kyy * j.dy0);
    for (int y = 0; y < j.sizey; y++, d += j.dstskip, u0 += j.kxy, v0 += j.kyy) {
      int64_t u = u0, v = v0;
      for (int x = 0; x < j.sizex; x++, u += j.kxx, v -= j.kyx) at(d + x, base, u, v, j, k);
    }
  }
};

template <template <int, int> class Loop, int depth, typename Job>
void bytype(int type, const Job &j, const blitpaint &k) {
  switch (type) {
    case 0: Loop<0, depth>::run(j, k); break;
    case 1: Loop<1, depth>::run(j, k); break;
    case 2: Loop<2, depth>::run(j, k); break;
    case 3: Loop<3, depth>::run(j, k); break;
    case 4: Loop<4, depth>::run(j, k); break;
    case 5: Loop<5, depth>::run(j, k); break;
    case 6: Loop<6, depth>::run(j, k); break;
    case 7: Loop<7, depth>::run(j, k); break;
    case 8: Loop<8, depth>::run(j, k); break;
    case 9: Loop<9, depth>::run(j, k); break;
    case 10: Loop<10, depth>::run(j, k); break;
    default: Loop<11, depth>::run(j, k); break;
  }
}

template <template <int, int> class Loop, typename Job>
void run(int depth, int type, const Job &j, const blitpaint &k) {
  switch (depth) {
    case 8: bytype<Loop, 8>(type, j, k); break;
    case 12: bytype<Loop, 12>(type, j, k); break;
    case 15: bytype<Loop, 15>(type, j, k); break;
    case 16: bytype<Loop, 16>(type, j, k); break;
    case 24: bytype<Loop, 24>(type, j, k); break;
    default: bytype<Loop, 32>(type, j, k); break;
  }
}

// A call's draw type and factors: the factors normalised by the blit form, the gour types drawn as
// the flat ones when the three colour factors as passed are all at the top. False for the calls
// that leave every pixel as it is (gouradd with no colour, gouralpha with no alpha).
bool prepare(int &drawtype, int drawalpha, int drawred, int drawgreen, int drawblue, blitpaint &k) {
  k.fa = vk_screen_blitfactor(drawalpha);
  k.fr = vk_screen_blitfactor(drawred);
  k.fg = vk_screen_blitfactor(drawgreen);
  k.fb = vk_screen_blitfactor(drawblue);
  if (drawtype >= 0 && drawtype < vk_bitmap_nbdrawtype && (drawtype & 1) && vk_screen_fullfactors(drawred, drawgreen, drawblue))
    drawtype &= ~1;
  if (drawtype == vk_bitmap_drawgouradd && (k.fr | k.fg | k.fb) == 0) return false;
  if (drawtype == vk_bitmap_drawgouralpha && k.fa == 0) return false;
  return true;
}

// A live bitmap brought to raw pixels; null for anything else (or a picture that does not decode).
vk_tbitmap *rawbitmap(vk_tbitmap *bitmap) {
  if (!vk_bitmap_isbitmap(bitmap) || !vk_bitmap_uncrunch(bitmap)) return nullptr;
  if (vk_bitmap_getbytepixel(bitmap->bitpixel) == 0 || bitmap->picture.get() == nullptr) return nullptr;
  if (bitmap->size != vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel)) return nullptr;
  return bitmap;
}

// The draw buffer and what the call draws with; false when nothing can be drawn.
bool target(vk_tbitmap *bitmap, int drawtype, uint16_t **pixels, int *width, int *height, blitpaint &k) {
  *pixels = static_cast<uint16_t *>(vk_screen_getbuffer());
  *width = vk_screen_getsizex();
  *height = vk_screen_getsizey();
  if (*pixels == nullptr || *width <= 0 || *height <= 0) return false;
  if (drawtype < 0 || drawtype >= vk_bitmap_nbdrawtype) return false;
  k.picture = bitmap->picture.get();
  k.palette = bitmap->ptrpalette.get();
  k.palette16 = k.palette ? reinterpret_cast<const uint16_t *>(k.palette + vk_bitmap_palettesize) : nullptr;
  // An 8-bit picture without its palette has no colours.
  return bitmap->bitpixel != 8 || k.palette != nullptr;
}

}  // namespace

void vk_screen_drawbitmapblock(int startx, int starty, int blockstartx, int blockstarty, int blocksizex, int blocksizey,
                               vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  blitpaint k;
  if (bitmap == nullptr || !prepare(drawtype, drawalpha, drawred, drawgreen, drawblue, k)) return;
  if ((bitmap = rawbitmap(bitmap)) == nullptr) return;
  uint16_t *pixels;
  int width, height;
  if (!target(bitmap, drawtype, &pixels, &width, &height, k)) return;
  if (blockstartx >= bitmap->sizex || blockstarty >= bitmap->sizey) return;
  // The block, the screen and the bitmap placed at (startx - blockstartx, starty - blockstarty).
  const int64_t ox = int64_t(startx) - blockstartx, oy = int64_t(starty) - blockstarty;
  int64_t x0 = startx, y0 = starty;
  if (x0 < 0) x0 = 0;
  if (x0 < ox) x0 = ox;
  if (y0 < 0) y0 = 0;
  if (y0 < oy) y0 = oy;
  int64_t x1 = int64_t(startx) + blocksizex, y1 = int64_t(starty) + blocksizey;
  if (x1 > width) x1 = width;
  if (x1 > ox + bitmap->sizex) x1 = ox + bitmap->sizex;
  if (y1 > height) y1 = height;
  if (y1 > oy + bitmap->sizey) y1 = oy + bitmap->sizey;
  if (x0 >= x1 || y0 >= y1) return;
  const int n = vk_bitmap_getbytepixel(bitmap->bitpixel);
  blockjob j;
  j.dst = pixels + y0 * width + x0;
  j.dstskip = width;
  j.srcpitch = bitmap->sizex * n;
  j.src = k.picture + (y0 - oy) * j.srcpitch + (x0 - ox) * n;
  j.sizex = static_cast<int>(x1 - x0);
  j.sizey = static_cast<int>(y1 - y0);
  run<blockloop>(bitmap->bitpixel, drawtype, j, k);
}

void vk_screen_drawbitmap(int startx, int starty, vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred,
                          int drawgreen, int drawblue) {
  if (!vk_bitmap_isbitmap(bitmap)) return;
  vk_screen_drawbitmapblock(startx, starty, 0, 0, bitmap->sizex, bitmap->sizey, bitmap, drawtype, drawalpha, drawred,
                            drawgreen, drawblue);
}

void vk_screen_drawbitmapzoom(int startx, int starty, int sizex, int sizey, int blockstartx, int blockstarty,
                              int blocksizex, int blocksizey, vk_tbitmap *bitmap, int drawtype, int drawalpha,
                              int drawred, int drawgreen, int drawblue) {
  if (sizex == blocksizex && sizey == blocksizey) {
    vk_screen_drawbitmapblock(startx, starty, blockstartx, blockstarty, blocksizex, blocksizey, bitmap, drawtype,
                              drawalpha, drawred, drawgreen, drawblue);
    return;
  }
  if (sizex < 1 || sizey < 1 || blocksizex < 1 || blocksizey < 1) return;
  if ((bitmap = rawbitmap(bitmap)) == nullptr) return;
  const int64_t stepx = (int64_t(blocksizex) << 12) / sizex, stepy = (int64_t(blocksizey) << 12) / sizey;
  int64_t sx = startx, sy = starty, w = sizex, h = sizey, bx = blockstartx, by = blockstarty;
  if (sx < 0) {
    // A start so far left that the product passes 64 bits moves the block far past the bitmap.
    int64_t skipped;
    if (__builtin_mul_overflow(sx, stepx, &skipped)) return;
    bx -= skipped >> 12;
    w += sx;
    sx = 0;
  }
  blitpaint k;
  uint16_t *pixels;
  int width, height;
  if (!prepare(drawtype, drawalpha, drawred, drawgreen, drawblue, k)) return;
  if (!target(bitmap, drawtype, &pixels, &width, &height, k)) return;
  if (sx + w > width) w = width - sx;
  if (sy < 0) {
    int64_t skipped;
    if (__builtin_mul_overflow(sy, stepy, &skipped)) return;
    by -= skipped >> 12;
    h += sy;
    sy = 0;
  }
  if (sy + h > height) h = height - sy;
  if (bx >= bitmap->sizex || by >= bitmap->sizey || w <= 0 || h <= 0) return;
  if (bx < 0) bx = 0;
  if (by < 0) by = 0;
  zoomjob j;
  j.dst = pixels + sy * width + sx;
  j.dstskip = width;
  j.picture = k.picture;
  j.srcpitch = bitmap->sizex * vk_bitmap_getbytepixel(bitmap->bitpixel);
  j.lastx = bitmap->sizex - 1;
  j.lasty = bitmap->sizey - 1;
  j.x0 = bx << 12;
  j.y0 = by << 12;
  j.stepx = stepx;
  j.stepy = stepy;
  j.sizex = static_cast<int>(w);
  j.sizey = static_cast<int>(h);
  run<zoomloop>(bitmap->bitpixel, drawtype, j, k);
}

void vk_screen_drawbitmaprotozoom(int startx, int starty, int sizex, int sizey, int blockstartx, int blockstarty,
                                  int blocksizex, int blocksizey, int angle, vk_tbitmap *bitmap, int drawtype,
                                  int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (angle == 0) {
    vk_screen_drawbitmapzoom(startx, starty, sizex, sizey, blockstartx, blockstarty, blocksizex, blocksizey, bitmap,
                             drawtype, drawalpha, drawred, drawgreen, drawblue);
    return;
  }
  if (sizex < 1 || sizey < 1 || blocksizex < 1 || blocksizey < 1) return;
  if ((bitmap = rawbitmap(bitmap)) == nullptr) return;
  blitpaint k;
  uint16_t *pixels;
  int width, height;
  if (!prepare(drawtype, drawalpha, drawred, drawgreen, drawblue, k)) return;
  if (!target(bitmap, drawtype, &pixels, &width, &height, k)) return;
  // The block limited to the bitmap; a negative start reads as 0.
  const int64_t bx0 = blockstartx > 0 ? blockstartx : 0, by0 = blockstarty > 0 ? blockstarty : 0;
  int64_t bx1 = bx0 + blocksizex, by1 = by0 + blocksizey, bw = blocksizex, bh = blocksizey;
  if (bx1 > bitmap->sizex) {
    bx1 = bitmap->sizex;
    bw = bitmap->sizex - bx0;
  }
  if (by1 > bitmap->sizey) {
    by1 = bitmap->sizey;
    bh = bitmap->sizey - by0;
  }
  // A quarter turn ahead of the angle (taken modulo a turn first, so no angle overflows).
  const int ahead = (angle & vk_math_angmask) + 2048;
  const int64_t c = vk_math_getxcos(ahead), s = vk_math_getxsin(ahead);
  const int64_t cx = int64_t(startx) + (sizex >> 1), cy = int64_t(starty) + (sizey >> 1);
  const int64_t hx = sizex >> 1, hy = sizey >> 1;
  const int64_t r = vk_math_isqrt64(hx * hx + hy * hy);
  int64_t x0 = cx - r < 0 ? 0 : cx - r, y0 = cy - r < 0 ? 0 : cy - r;
  if (x0 > width - 1) x0 = width - 1;
  if (y0 > height - 1) y0 = height - 1;
  int64_t x1 = cx + r < 0 ? 0 : cx + r, y1 = cy + r < 0 ? 0 : cy + r;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  if (startx >= x1 || starty >= y1 || x0 >= x1 || y0 >= y1 || bx0 >= bx1 || by0 >= by1) return;
  rotojob j;
  j.kxx = s * bw / sizex;
  j.kxy = c * bw / sizex;
  j.kyx = c * bh / sizey;
  j.kyy = s * bh / sizey;
  j.dst = pixels + y0 * width + x0;
  j.dstskip = width;
  j.picture = k.picture;
  j.srcpitch = bitmap->sizex * vk_bitmap_getbytepixel(bitmap->bitpixel);
  j.sizex = static_cast<int>(x1 - x0);
  j.sizey = static_cast<int>(y1 - y0);
  j.dx0 = x0 - cx;
  j.dy0 = y0 - cy;
  // Every sum the walk reaches stays below 2^62 when the coefficients times the largest distance do.
  const int64_t far = std::max({std::abs(j.dx0), std::abs(j.dy0), std::abs(x1 - cx), std::abs(y1 - cy)});
  const int64_t most = std::max({std::abs(j.kxx), std::abs(j.kxy), std::abs(j.kyx), std::abs(j.kyy)});
  j.checked = most != 0 && far > (int64_t(1) << 60) / most;
  j.rc = bx0 + (bw >> 1);
  j.pc = by0 + (bh >> 1);
  j.bx0 = bx0;
  j.bx1 = bx1;
  j.by0 = by0;
  j.by1 = by1;
  run<rotoloop>(bitmap->bitpixel, drawtype, j, k);
}

void vk_screen_capturebitmap(int startx, int starty, vk_tbitmap *bitmap) {
  if (!vk_bitmap_isbitmap(bitmap) || bitmap->bitpixel != 16) return;
  uint16_t *pixels = static_cast<uint16_t *>(vk_screen_getbuffer());
  const int width = vk_screen_getsizex(), height = vk_screen_getsizey();
  if (pixels == nullptr || startx >= width || starty >= height) return;
  if ((bitmap = rawbitmap(bitmap)) == nullptr) return;
  int64_t skipx = 0, skipy = 0, x = startx, y = starty, w = bitmap->sizex, h = bitmap->sizey;
  if (x < 0) {
    skipx = -x;
    w += x;
    x = 0;
  }
  if (y < 0) {
    skipy = -y;
    h += y;
    y = 0;
  }
  if (x + w > width) w = width - x;
  if (y + h > height) h = height - y;
  if (w <= 0 || h <= 0) return;
  uint16_t *picture = reinterpret_cast<uint16_t *>(bitmap->picture.get());
  for (int64_t row = 0; row < h; row++)
    vk_dsp_move(pixels + (y + row) * width + x, picture + (skipy + row) * bitmap->sizex + skipx, static_cast<int>(w * 2));
}
