// Bitmap module: blits, shapes, pixel access and picture statistics.
#include "bitmap/vk_bitmapdraw.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapalphalanes.h"
#include "bitmap/vk_bitmapblitpath.h"
#include "bitmap/vk_bitmapcodecprivate.h"
#include "bitmap/vk_bitmapditherpath.h"
#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"
#include "math/vk_math.h"
#include "screen/vk_screenblend.h"

namespace {

// Channels are plain ints so that sums, products and differences can leave 0..255 before a clamp
// brings them back. The order a, r, g, b is also the byte order of a 32-bit pixel and of a palette
// entry, and the brace lists all through the blits and shapes rely on it.
struct argb {
  int a, r, g, b;
};

// Low byte first, read byte by byte, so the pixel needs no alignment. store16 is the exact reverse
// and drops everything above bit 15.
inline unsigned load16(const uint8_t *p) { return static_cast<unsigned>(p[0] | p[1] << 8); }
inline void store16(uint8_t *p, unsigned w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

// A pixel of each depth as four channels, and back.
template <int depth>
inline argb readpixel(const uint8_t *p, const uint8_t *palette) {
  // depth is a template constant, so each instantiation keeps one of these branches. The palette
  // pointer is used at 8 bits alone, which is why callers at other depths may pass null.
  if (depth == 8) {
    const uint8_t *e = palette + 4 * *p;
    return {e[0], e[1], e[2], e[3]};
  }
  if (depth == 12) {
    unsigned w = load16(p);
    int a = (w >> 8) & 0xF0;
    // Alpha nibbles above 8 get their low four bits filled, so 15 reads as 255, while 8 stays 128
    // and the colours keep a zero low nibble. The word 0x9ABC reads as alpha 0x9F, red 0xA0, green
    // 0xB0, blue 0xC0.
    return {a > 0x80 ? a | 0x0F : a, static_cast<int>((w >> 4) & 0xF0), static_cast<int>(w & 0xF0),
            static_cast<int>((w << 4) & 0xFF)};
  }
  if (depth == 15) {
    unsigned w = load16(p);
    // The single alpha bit becomes 0 or 255. Five-bit colours move to the top of their byte with
    // zeros below, so the word 0x7FFF reads as 248 in each colour and not as 255.
    return {(w & 0x8000) ? 255 : 0, static_cast<int>((w >> 7) & 0xF8), static_cast<int>((w >> 2) & 0xF8),
            static_cast<int>((w << 3) & 0xFF)};
  }
  if (depth == 16) {
    unsigned w = load16(p);
    // There is no alpha in this format, so every pixel reads as opaque. Green has six bits and
    // reaches 252, red and blue reach 248.
    return {255, static_cast<int>((w >> 8) & 0xF8), static_cast<int>((w >> 3) & 0xFC), static_cast<int>((w << 3) & 0xFF)};
  }
  if (depth == 24) return {255, p[0], p[1], p[2]};
  return {p[0], p[1], p[2], p[3]};
}

// Packs four channels into one pixel. Bits that do not fit are cut, not rounded, so reading the
// pixel back can give lower values, and the dithers live on that difference. The 24- and 32-bit
// branches simply cast to a byte, so channels have to be within 0..255 already: 256 would be
// stored as 0.
template <int depth>
inline void writepixel(uint8_t *p, const argb &c, const uint8_t *palette) {
  if (depth == 8) {
    *p = static_cast<uint8_t>(vk_bitmapcodec_nearest(palette, c.a, c.r, c.g, c.b));
  } else if (depth == 12) {
    store16(p, ((c.a & 0xF0) << 8) | ((c.r & 0xF0) << 4) | (c.g & 0xF0) | ((c.b & 0xFF) >> 4));
  } else if (depth == 15) {
    // Alpha 128 and above sets the top bit. For {200, 255, 130, 9} the parts are 0x8000, 0x7C00,
    // 0x0200 and 1, giving 0xFE01, which reads back as {255, 248, 128, 8}.
    store16(p, ((c.a & 0x80) << 8) | ((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | ((c.b & 0xFF) >> 3));
  } else if (depth == 16) {
    store16(p, ((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | ((c.b & 0xFF) >> 3));
  } else if (depth == 24) {
    p[0] = static_cast<uint8_t>(c.r);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.b);
  } else {
    p[0] = static_cast<uint8_t>(c.a);
    p[1] = static_cast<uint8_t>(c.r);
    p[2] = static_cast<uint8_t>(c.g);
    p[3] = static_cast<uint8_t>(c.b);
  }
}

// The same by a depth known at run time.
template <typename F>
auto bydepth(int depth, F f) {
  // Turns the run-time depth into a type, so that f is compiled once for each depth and its loops
  // carry no depth test. All six calls must return the same type. Any depth not listed runs as 32
  // bits, so the depth has to be checked beforehand, as raw and knowndepth do.
  switch (depth) {
    case 8: return f(std::integral_constant<int, 8>());
    case 12: return f(std::integral_constant<int, 12>());
    case 15: return f(std::integral_constant<int, 15>());
    case 16: return f(std::integral_constant<int, 16>());
    case 24: return f(std::integral_constant<int, 24>());
    default: return f(std::integral_constant<int, 32>());
  }
}

// Chooses the depth again on each call, which suits single pixels and the statistics; the row
// loops choose it once outside and call readpixel directly.
argb readat(const vk_tbitmap *b, const uint8_t *p) {
  return bydepth(b->bitpixel, [&](auto d) { return readpixel<decltype(d)::value>(p, b->ptrpalette.get()); });
}
void writeat(vk_tbitmap *b, uint8_t *p, const argb &c) {
  bydepth(b->bitpixel, [&](auto d) { writepixel<decltype(d)::value>(p, c, b->ptrpalette.get()); });
}

// One-sided clamps: a sum of two channels can only pass the top and a difference only the bottom,
// so the blend rules test one bound. limit tests both and is meant for colours that come from a
// caller.
inline int minimum255(int v) { return v > 255 ? 255 : v; }
inline int floor0(int v) { return v < 0 ? 0 : v; }
inline int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// A bitmap ready for pixels: raw, of a supported depth, with its whole picture (and a palette at
// 8 bits); null otherwise.
vk_tbitmap *raw(vk_tbitmap *b) {
  // Unpacking comes first because the tests below look at the raw picture and its size. It can
  // replace the picture of the bitmap passed in, so any pixel pointer taken earlier must not be
  // used after this call.
  if (b == nullptr || !vk_bitmap_uncrunch(b)) return nullptr;
  const int n = vk_bitmap_getbytepixel(b->bitpixel);
  // The byte size must match width, height and depth exactly. pixelat and the row loops check no
  // bounds of their own, so this equality is what keeps a clipped position inside the picture.
  if (n == 0 || b->picture.get() == nullptr || b->size != vk_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel))
    return nullptr;
  if (b->bitpixel == 8 && b->ptrpalette.get() == nullptr) return nullptr;
  return b;
}

uint8_t *pixelat(vk_tbitmap *b, int x, int y) {
  // Rows follow each other without padding. The row product is widened to 64 bits before it is
  // multiplied. In a 24-bit picture 100 pixels wide, pixel (2, 3) starts at byte (3 * 100 + 2) * 3
  // = 906. The position itself is not checked.
  return b->picture.get() + (static_cast<int64_t>(y) * b->sizex + x) * vk_bitmap_getbytepixel(b->bitpixel);
}

// ---------------------------------------------------------------------------------------------
// Blits

// The blit's factors and type after the adjustment and the reduction; false when nothing is drawn.
struct blitrule {
  // An odd type is the tinted form of the even type just below it; clearing bit 0 therefore gives
  // the untinted rule.
  int type, fa, fr, fg, fb;
};

// Settles once per blit what would otherwise be asked at each pixel. The callers clip first and
// call this afterwards, and a false result means the destination must stay as it is.
bool blitprepare(int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue, blitrule *r) {
  r->fa = vk_screen_blitfactor(drawalpha);
  r->fr = vk_screen_blitfactor(drawred);
  r->fg = vk_screen_blitfactor(drawgreen);
  r->fb = vk_screen_blitfactor(drawblue);
  // The unsigned compare also catches negative types. An unknown type becomes a plain copy here,
  // while the shapes refuse to draw it.
  r->type = static_cast<unsigned>(drawtype) < vk_bitmap_nbdrawtype ? drawtype : vk_bitmap_drawflat;
  const bool neutral = r->fr == 255 && r->fg == 255 && r->fb == 255;
  // These two tests look at the type as it was asked for, before the reduction below. An untinted
  // alpha blit with factor 0 is not stopped here; blitpixel then skips its pixels one by one
  // because their weight is 0.
  if (r->type == vk_bitmap_drawgouradd && (r->fr | r->fg | r->fb) == 0) return false;
  if (r->type == vk_bitmap_drawgouralpha && r->fa == 0) return false;
  // The reduction changes results as well as speed: (200 * 255) >> 8 is 199, while the untinted
  // rule keeps 200. The alpha factor is not part of the test, so it is dropped together with the
  // tint, except in the alpha blend, whose untinted form still uses fa.
  if ((r->type & 1) && neutral) r->type &= ~1;
  return true;
}

// One source colour over one destination colour by the blit's rule (the type given, or k's when
// it is -1); false when the pixel is skipped.
template <int fixedtype = -1>
inline bool blitpixel(const blitrule &k, const argb &s, argb &d) {
  // With a fixed type the switch is resolved when compiled, as the unscaled blit wants; the scaled
  // and turned blits leave it at -1 and choose per pixel. A fixed type must equal k.type, because
  // the alpha branch still asks k.type whether to tint.
  switch (fixedtype >= 0 ? fixedtype : k.type) {
    case vk_bitmap_drawflat:
      d = s;
      return true;
    case vk_bitmap_drawgour:
      d = {(s.a * k.fa) >> 8, (s.r * k.fr) >> 8, (s.g * k.fg) >> 8, (s.b * k.fb) >> 8};
      return true;
    case vk_bitmap_drawflatadd:
      d = {minimum255(s.a + d.a), minimum255(s.r + d.r), minimum255(s.g + d.g), minimum255(s.b + d.b)};
      return true;
    case vk_bitmap_drawgouradd:
      d = {minimum255(((s.a * k.fa) >> 8) + d.a), minimum255(((s.r * k.fr) >> 8) + d.r),
           minimum255(((s.g * k.fg) >> 8) + d.g), minimum255(((s.b * k.fb) >> 8) + d.b)};
      return true;
    case vk_bitmap_drawflatsub:
      d = {floor0(d.a - s.a), floor0(d.r - s.r), floor0(d.g - s.g), floor0(d.b - s.b)};
      return true;
    case vk_bitmap_drawgoursub:
      d = {floor0(d.a - ((s.a * k.fa) >> 8)), floor0(d.r - ((s.r * k.fr) >> 8)), floor0(d.g - ((s.g * k.fg) >> 8)),
           floor0(d.b - ((s.b * k.fb) >> 8))};
      return true;
    case vk_bitmap_drawflatmul:
      // 128 is the neutral factor: a source of 128 leaves the destination alone, 64 halves it, and
      // 255 over 200 gives 51000 >> 7 = 398, limited to 255.
      d = {minimum255((s.a * d.a) >> 7), minimum255((s.r * d.r) >> 7), minimum255((s.g * d.g) >> 7),
           minimum255((s.b * d.b) >> 7)};
      return true;
    case vk_bitmap_drawgourmul:
      // The shift by 15 joins the 7 of the product and the 8 of the tint, so there is one
      // truncation instead of two. 128 over 200 with a factor of 128 gives 3276800 >> 15 = 100.
      d = {minimum255((s.a * d.a * k.fa) >> 15), minimum255((s.r * d.r * k.fr) >> 15),
           minimum255((s.g * d.g * k.fg) >> 15), minimum255((s.b * d.b * k.fb) >> 15)};
      return true;
    case vk_bitmap_drawflatbinary:
      if (s.a <= 127) return false;
      d = {255, s.r, s.g, s.b};
      return true;
    case vk_bitmap_drawgourbinary:
      if (s.a <= 127) return false;
      d = {255, (s.r * k.fr) >> 8, (s.g * k.fg) >> 8, (s.b * k.fb) >> 8};
      return true;
    default: {
      // The blend weight. Weights from 193 up are raised by one, to make up for the shift by 8
      // near full opacity. Alpha 128 with factor 255 gives 32640 >> 8 = 127, and red 200 over 100
      // then becomes 100 + (12700 >> 8) = 149. A weight of 0 skips the pixel, so nothing is
      // written back.
      int w = (s.a * k.fa) >> 8;
      if (w >= 193) w++;
      if (w == 0) return false;
      argb c = s;
      if (k.type == vk_bitmap_drawgouralpha) c = {s.a, (s.r * k.fr) >> 8, (s.g * k.fg) >> 8, (s.b * k.fb) >> 8};
      // Only the colours are blended; the weight is added to the destination's alpha, so repeated
      // blits make it more opaque. The shift rounds down for negative differences too: red 100
      // over 200 at weight 127 gives 200 - 50 = 150.
      d = {minimum255(d.a + w), (((c.r - d.r) * w) >> 8) + d.r, (((c.g - d.g) * w) >> 8) + d.g,
           (((c.b - d.b) * w) >> 8) + d.b};
      return true;
    }
  }
}

// The alpha blit of 32-bit pixels onto 16-bit ones, eight at a time in 128-bit lanes
// (vk_bitmapalphalanes.h).
struct lanes128 {
  using vector = __m128i;
  // One vector holds eight 16-bit destination pixels. Their eight source pixels take 32 bytes,
  // hence the two registers that pixels() fills.
  enum { lanes = 8 };
  static inline vector set(short k) { return _mm_set1_epi16(k); }
  static inline void pixels(const uint8_t *s, vector &p0, vector &p1) {
    p0 = _mm_loadu_si128(reinterpret_cast<const vector *>(s));
    p1 = _mm_loadu_si128(reinterpret_cast<const vector *>(s + 16));
  }
  // Loads and stores are the unaligned forms, because a clipped row may start at any pixel.
  static inline vector load(const uint16_t *d) { return _mm_loadu_si128(reinterpret_cast<const vector *>(d)); }
  static inline void store(uint16_t *d, vector v) { _mm_storeu_si128(reinterpret_cast<vector *>(d), v); }
  static inline vector unpacklo(vector a, vector b) { return _mm_unpacklo_epi16(a, b); }
  static inline vector unpackhi(vector a, vector b) { return _mm_unpackhi_epi16(a, b); }
  static inline vector band(vector a, vector b) { return _mm_and_si128(a, b); }
  static inline vector bor(vector a, vector b) { return _mm_or_si128(a, b); }
  static inline vector add(vector a, vector b) { return _mm_add_epi16(a, b); }
  static inline vector sub(vector a, vector b) { return _mm_sub_epi16(a, b); }
  static inline vector mullo(vector a, vector b) { return _mm_mullo_epi16(a, b); }
  // This multiply is unsigned while cmpgt below compares signed lanes, so a value handed to cmpgt
  // has to stay under 0x8000 to compare as expected.
  static inline vector mulhi(vector a, vector b) { return _mm_mulhi_epu16(a, b); }
  static inline vector cmpgt(vector a, vector b) { return _mm_cmpgt_epi16(a, b); }
  static inline vector srli(vector a, int n) { return _mm_srli_epi16(a, n); }
  static inline vector slli(vector a, int n) { return _mm_slli_epi16(a, n); }
};

// Returns how many pixels of the row it finished, which may be fewer than w; the caller has to
// draw the rest.
int alpha32over16(uint16_t *d, const uint8_t *s, int w, int fa) {
  return vk_bitmap_alpha32over16lanes<lanes128>(d, s, w, fa);
}

// Whether the processor runs the 256-bit loop (asked once).
bool widesupported() {
  // The answer is kept in a function static, so the processor is asked at the first call only.
  // That call comes from the initialiser of usewide, during program start, so the processor data
  // is set up explicitly before it is read.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}
bool usewide = widesupported();  // the loop blits use, the widest by default

// The vector loops over a row: returns the pixels done.
int alpha32over16row(uint16_t *d, const uint8_t *s, int w, int fa) {
  // The wide loop takes what it can from the left, then the 128-bit loop continues at the pixel
  // where it stopped: d moves by x words and s by four bytes a pixel. Both counts add up, and
  // blitrows draws the remaining pixels one at a time.
  int x = usewide ? vk_bitmap_alpha32over16wide(d, s, w, fa) : 0;
  return x + alpha32over16(d + x, s + x * 4, w - x, fa);
}

// Rows top to bottom, pixels left to right: the destination read, then the source, then the
// result written (a source that is the destination reads what was already written).
template <int ddepth, int sdepth, int type>
void blitrows(vk_tbitmap *dst, int x0, int y0, vk_tbitmap *src, int sx0, int sy0, int w, int h, const blitrule &k) {
  // Expects a rectangle already clipped to both pictures, since pixelat does not check. Both
  // pictures must also have passed raw, so that a palette exists wherever an 8-bit pixel is read
  // or written.
  const int dn = vk_bitmap_getbytepixel(ddepth), sn = vk_bitmap_getbytepixel(sdepth);
  const uint8_t *dpalette = dst->ptrpalette.get(), *spalette = src->ptrpalette.get();
  for (int y = 0; y < h; y++) {
    uint8_t *d = pixelat(dst, x0, y0 + y);
    const uint8_t *s = pixelat(src, sx0, sy0 + y);
    // 8-bit pictures are left out because equal indices may mean different colours in two
    // palettes. A bitmap drawn onto itself is left out because its rows may overlap, where memcpy
    // is undefined and the pixel order described above decides the result.
    if (type == vk_bitmap_drawflat && ddepth == sdepth && ddepth != 8 && dst != src) {
      // A copy between equal depths is the bytes themselves.
      memcpy(d, s, static_cast<size_t>(w) * dn);
      continue;
    }
    int x = 0;
    // Only the untinted alpha blend has a vector loop, as it takes nothing but the alpha factor.
    // Afterwards x, d and s all stand at the first pixel not yet drawn, and the loop below carries
    // on from there.
    if constexpr (ddepth == 16 && sdepth == 32 && type == vk_bitmap_drawflatalpha) {
      x = alpha32over16row(reinterpret_cast<uint16_t *>(d), s, w, k.fa);
      d += x * dn;
      s += x * sn;
    }
    for (; x < w; x++, d += dn, s += sn) {
      // Types numbered below vk_bitmap_drawflatadd skip reading the destination and start from
      // zero. This holds only while every type that combines with the destination has a higher
      // number.
      argb c = type >= vk_bitmap_drawflatadd ? readpixel<ddepth>(d, dpalette) : argb{0, 0, 0, 0};
      if (blitpixel<type>(k, readpixel<sdepth>(s, spalette), c)) writepixel<ddepth>(d, c, dpalette);
    }
  }
}

template <int ddepth, int sdepth>
void blitrows(vk_tbitmap *dst, int x0, int y0, vk_tbitmap *src, int sx0, int sy0, int w, int h, const blitrule &k) {
  // Turns the run-time type into a template argument. The literals are the draw type numbers, and
  // each must call the instantiation of its own number, because blitpixel reads both. A type added
  // to the list needs its own case here, or it would run as 11.
  switch (k.type) {
    case 0: blitrows<ddepth, sdepth, 0>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 1: blitrows<ddepth, sdepth, 1>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 2: blitrows<ddepth, sdepth, 2>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 3: blitrows<ddepth, sdepth, 3>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 4: blitrows<ddepth, sdepth, 4>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 5: blitrows<ddepth, sdepth, 5>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 6: blitrows<ddepth, sdepth, 6>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 7: blitrows<ddepth, sdepth, 7>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 8: blitrows<ddepth, sdepth, 8>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 9: blitrows<ddepth, sdepth, 9>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    case 10: blitrows<ddepth, sdepth, 10>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
    default: blitrows<ddepth, sdepth, 11>(dst, x0, y0, src, sx0, sy0, w, h, k); break;
  }
}

// The scaled blit's rows: destination (x0 + i, y0 + j) takes source (fx >> 12, fy >> 12) with
// fx = bx + i * stepx and fy = by + j * stepy (20.12); samples outside the source are skipped.
template <int ddepth, int sdepth>
void zoomrows(vk_tbitmap *dst, int x0, int y0, int w, int h, vk_tbitmap *src, int64_t bx, int64_t by, int64_t stepx,
              int64_t stepy, const blitrule &k) {
  const int dn = vk_bitmap_getbytepixel(ddepth), sn = vk_bitmap_getbytepixel(sdepth);
  const uint8_t *dpalette = dst->ptrpalette.get(), *spalette = src->ptrpalette.get();
  for (int j = 0; j < h; j++) {
    // The shift rounds down, so a position just left of or above the source gives -1 and is
    // skipped; a division would fold it into pixel 0. A step of 2048 is half a source pixel, so
    // destination pixels 0 and 1 take source 0, and 2 and 3 take source 1.
    const int64_t sy = (by + j * stepy) >> 12;
    if (sy < 0 || sy >= src->sizey) continue;
    uint8_t *d = pixelat(dst, x0, y0 + j);
    const uint8_t *row = pixelat(src, 0, static_cast<int>(sy));
    int64_t fx = bx;
    for (int i = 0; i < w; i++, d += dn, fx += stepx) {
      const int64_t sx = fx >> 12;
      if (sx < 0 || sx >= src->sizex) continue;
      // The column was tested just above, so the read stays inside the row; a skipped sample
      // leaves the destination pixel as it was.
      argb c = k.type >= vk_bitmap_drawflatadd ? readpixel<ddepth>(d, dpalette) : argb{0, 0, 0, 0};
      if (blitpixel(k, readpixel<sdepth>(row + sx * sn, spalette), c)) writepixel<ddepth>(d, c, dpalette);
    }
  }
}

// The turned blit: the visited square, the two sums and the block (columns [bx0, bx1), rows
// [by0, by1)) about the pivots. Sums that could pass 64 bits are formed per pixel with checks.
struct turn {
  // x0, y0, w and h give the clipped destination square. (cx, cy) is the pivot in the destination
  // and (scx, scy) the pivot in the source; offsets from the first are turned and scaled into
  // offsets from the second.
  int x0, y0, w, h;
  int64_t cx, cy, scx, scy;
  int64_t c, s, c2, s2;  // u = c * dy + s * dx, v = c2 * dx - s2 * dy
  // Start inclusive, end exclusive, and already cut to the source, so a position that passes the
  // block test can be read without another check.
  int64_t bx0, bx1, by0, by1;
  bool checked;
};

// False as soon as either product or their sum leaves 64 bits; out then holds nothing usable and
// the caller must skip the pixel.
inline bool product2(int64_t k1, int64_t d1, int64_t k2, int64_t d2, int64_t *out) {
  int64_t a, b;
  return !__builtin_mul_overflow(k1, d1, &a) && !__builtin_mul_overflow(k2, d2, &b) && !__builtin_add_overflow(a, b, out);
}

template <int ddepth, int sdepth>
void turnrows(vk_tbitmap *dst, vk_tbitmap *src, const turn &t, const blitrule &k) {
  const int dn = vk_bitmap_getbytepixel(ddepth);
  const uint8_t *dpalette = dst->ptrpalette.get(), *spalette = src->ptrpalette.get();
  for (int j = 0; j < t.h; j++) {
    const int64_t dy = t.y0 + j - t.cy;
    uint8_t *d = pixelat(dst, t.x0, t.y0 + j);
    int64_t u = 0, v = 0;
    // Without checks the two sums are formed once at the row's first column and then grow by s and
    // c2 for each column, which equals the full formula because only dx changes along a row.
    if (!t.checked) {
      u = t.c * dy + t.s * (t.x0 - t.cx);
      v = t.c2 * (t.x0 - t.cx) - t.s2 * dy;
    }
    for (int i = 0; i < t.w; i++, d += dn, u += t.s, v += t.c2) {
      if (t.checked) {
        const int64_t dx = t.x0 + i - t.cx;
        if (!product2(t.c, dy, t.s, dx, &u) || !product2(t.c2, dx, -t.s2, dy, &v)) continue;
        // A sum beyond 2^60 lies more than 2^48 pixels from the pivot after the shift by 12,
        // farther than any block with int coordinates can reach, so skipping it loses no pixel.
        if (u > (int64_t(1) << 60) || u < -(int64_t(1) << 60) || v > (int64_t(1) << 60) || v < -(int64_t(1) << 60))
          continue;
      }
      // The sums are 20.12, and v is subtracted. With c and c2 at 0 and s and s2 at 4096, u is
      // 4096 * dx and v is -4096 * dy, so the source position is the pivot plus (dx, dy): the
      // picture unturned.
      const int64_t sx = t.scx + (u >> 12), sy = t.scy - (v >> 12);
      if (sx < t.bx0 || sx >= t.bx1 || sy < t.by0 || sy >= t.by1) continue;
      argb c = k.type >= vk_bitmap_drawflatadd ? readpixel<ddepth>(d, dpalette) : argb{0, 0, 0, 0};
      if (blitpixel(k, readpixel<sdepth>(pixelat(src, static_cast<int>(sx), static_cast<int>(sy)), spalette), c))
        writepixel<ddepth>(d, c, dpalette);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shapes

// The shape's factors, tinted colour and weight; false when the call draws nothing.
struct shaperule {
  // The type left after the reduction. Since c already carries the tint, shapepixel can treat the
  // tinted and untinted form of a rule alike.
  int type;
  argb c;  // the colour the type uses (tinted for the gour types)
  int k;   // the alpha weight, 0..256
};

// Maps 0..255 to 0..256 so that a full factor is exact: 255 becomes 256, and (x * 256) >> 8 is x.
// Values up to 192 stay as they are, 193..255 move up by one, and anything outside is limited.
inline int shapefactor(int f) { return f < 0 ? 0 : f <= 192 ? f : f <= 255 ? f + 1 : 256; }

bool shapeprepare(int alpha, int red, int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen,
                  int drawblue, shaperule *r) {
  // Unlike the blits, which fall back to a plain copy, a shape of unknown type draws nothing.
  if (static_cast<unsigned>(drawtype) >= vk_bitmap_nbdrawtype) return false;
  const int fa = shapefactor(drawalpha), fr = shapefactor(drawred), fg = shapefactor(drawgreen),
            fb = shapefactor(drawblue);
  const argb c = {limit(alpha), limit(red), limit(green), limit(blue)};
  // Measured after the mapping, so tints of 254 (mapped to 255) and 255 (mapped to 256) both count
  // as no tint, and 253 does not.
  const bool neutral = fr > 254 && fg > 254 && fb > 254;
  int type = drawtype;
  if (type == vk_bitmap_drawgouradd && (fr | fg | fb) == 0) return false;
  if (type == vk_bitmap_drawgouralpha && fa == 0) return false;
  if ((type & 1) && neutral) type &= ~1;
  // A shape has one colour, so the alpha test of the binary types is settled here for the whole
  // call and shapepixel does not repeat it.
  if ((type == vk_bitmap_drawflatbinary || type == vk_bitmap_drawgourbinary) && c.a <= 127) return false;
  r->type = type;
  r->c = (type & 1) ? argb{(c.a * fa) >> 8, (c.r * fr) >> 8, (c.g * fg) >> 8, (c.b * fb) >> 8} : c;
  // Built from the untinted alpha, whatever the type. Alpha 255 with draw alpha 255 gives 255,
  // raised to 256, which replaces the destination colours completely; alpha 128 with draw alpha
  // 128 gives 64, a quarter.
  r->k = (c.a * fa) >> 8;
  if (r->k >= 193) r->k++;
  return true;
}

// The tint was applied and truncated in shapeprepare, before the multiply here, so a tinted
// multiply is cut twice, where the blit cuts once. The colour d matters only for the types that
// shapereads names; the others ignore it.
inline argb shapepixel(const shaperule &k, const argb &d) {
  const argb &c = k.c;
  switch (k.type) {
    case vk_bitmap_drawflat:
    case vk_bitmap_drawgour:
      return c;
    case vk_bitmap_drawflatadd:
    case vk_bitmap_drawgouradd:
      return {minimum255(d.a + c.a), minimum255(d.r + c.r), minimum255(d.g + c.g), minimum255(d.b + c.b)};
    case vk_bitmap_drawflatsub:
    case vk_bitmap_drawgoursub:
      return {floor0(d.a - c.a), floor0(d.r - c.r), floor0(d.g - c.g), floor0(d.b - c.b)};
    case vk_bitmap_drawflatmul:
    case vk_bitmap_drawgourmul:
      return {minimum255((d.a * c.a) >> 7), minimum255((d.r * c.r) >> 7), minimum255((d.g * c.g) >> 7),
              minimum255((d.b * c.b) >> 7)};
    case vk_bitmap_drawflatbinary:
    case vk_bitmap_drawgourbinary:
      return {255, c.r, c.g, c.b};
    default:
      return {minimum255(d.a + k.k), d.r + (((c.r - d.r) * k.k) >> 8), d.g + (((c.g - d.g) * k.k) >> 8),
              d.b + (((c.b - d.b) * k.k) >> 8)};
  }
}

// Has to agree with shapepixel: false is allowed only for types whose result does not depend on
// the destination. The single packed pixel in shaperun and the row copies in vk_bitmap_drawbox
// both depend on it.
inline bool shapereads(int type) {
  return type != vk_bitmap_drawflat && type != vk_bitmap_drawgour && type != vk_bitmap_drawflatbinary &&
         type != vk_bitmap_drawgourbinary;
}

template <int depth>
void shaperun(vk_tbitmap *b, uint8_t *p, int count, int step, const shaperule &k) {
  const uint8_t *palette = b->ptrpalette.get();
  if (!shapereads(k.type)) {
    // One colour: the pixel is packed once (one palette search at 8 bits) and stored.
    uint8_t packed[4];
    // The zero colour stands in for a destination that these types do not look at.
    writepixel<depth>(packed, shapepixel(k, argb{0, 0, 0, 0}), palette);
    constexpr int n = depth == 8 ? 1 : depth <= 16 ? 2 : depth == 24 ? 3 : 4;
    for (int i = 0; i < count; i++, p += step) memcpy(p, packed, n);
    return;
  }
  // Types that combine go through read, blend and write for every pixel, at 8 bits with a palette
  // search each time.
  for (int i = 0; i < count; i++, p += step) writepixel<depth>(p, shapepixel(k, readpixel<depth>(p, palette)), palette);
}

// The n + 1 positions of a clipped segment in 20.12 steps.
template <typename F>
void walk(const vk_tscreenlinewalk &w, F visit) {
  // Both ends are included. Each position is computed from its index instead of by repeated
  // addition, so it does not depend on the ones visited before, and a segment cut at its start
  // keeps the pixels of the uncut line.
  for (int64_t i = w.first; i <= w.last; i++) visit((w.fx + i * w.stepx) >> 12, (w.fy + i * w.stepy) >> 12);
}

// A bitmap whose record, palette and picture lie in three scratch buffers (the shift's temporary).
vk_tbitmap *scratchcopy(vk_tbitmap *b) {
  // Takes three scratch locks: record, palette, picture. The caller must release exactly three
  // once it is done with the copy. The bitmap must have passed raw, as its size is trusted to
  // measure the picture.
  vk_tbitmap *t = static_cast<vk_tbitmap *>(vk_scratchbuffer_lock(sizeof(vk_tbitmap)));
  memcpy(static_cast<void *>(t), b, sizeof(vk_tbitmap));
  // The record was copied byte for byte, so it gets a fresh object header in place of the
  // original's.
  t->header = vk_tobjectheader();
  uint8_t *palette = static_cast<uint8_t *>(vk_scratchbuffer_lock(vk_bitmap_paletteblocksize));
  if (b->ptrpalette.get()) memcpy(palette, b->ptrpalette.get(), vk_bitmap_paletteblocksize);
  t->ptrpalette = palette;
  // At least one byte is asked for, so an empty picture still gets a buffer of its own.
  uint8_t *picture = static_cast<uint8_t *>(vk_scratchbuffer_lock(b->size > 0 ? b->size : 1));
  if (b->size > 0) memcpy(picture, b->picture.get(), static_cast<size_t>(b->size));
  t->picture = picture;
  return t;
}

void flat(vk_tbitmap *dst, int startx, int starty, int bx, int by, int bw, int bh, vk_tbitmap *src) {
  vk_bitmap_drawbitmapblock(dst, startx, starty, bx, by, bw, bh, src, vk_bitmap_drawflat, 255, 255, 255, 255);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Blits

void vk_bitmap_drawbitmapblock(vk_tbitmap *bitmap, int startx, int starty, int blockstartx, int blockstarty,
                               int blocksizex, int blocksizey, vk_tbitmap *src, int drawtype, int drawalpha,
                               int drawred, int drawgreen, int drawblue) {
  if (bitmap == nullptr || src == nullptr) return;
  if ((bitmap = raw(bitmap)) == nullptr || (src = raw(src)) == nullptr) return;
  // A block start to the right of or below the source has nothing to show. A negative block start
  // is allowed and is dealt with by the clipping below.
  if (blockstartx >= src->sizex || blockstarty >= src->sizey || blocksizex <= 0 || blocksizey <= 0) return;
  // Columns x with startx <= x < startx + blocksizex, inside the destination and over the source.
  const int64_t ox = int64_t(startx) - blockstartx, oy = int64_t(starty) - blockstarty;
  // (ox, oy) is where the source's pixel (0, 0) would land. With startx -3, blockstartx 2, a block
  // 10 wide and a source 8 wide, ox is -5 and the columns drawn are 0 to 2 (x1 is the least of 7,
  // the bitmap width and 3), taken from source columns 5 to 7. The 64-bit sums keep large
  // positions from wrapping.
  const int64_t x0 = std::max<int64_t>({startx, 0, ox}), y0 = std::max<int64_t>({starty, 0, oy});
  const int64_t x1 = std::min<int64_t>({int64_t(startx) + blocksizex, bitmap->sizex, ox + src->sizex});
  const int64_t y1 = std::min<int64_t>({int64_t(starty) + blocksizey, bitmap->sizey, oy + src->sizey});
  if (x0 >= x1 || y0 >= y1) return;
  blitrule k;
  if (!blitprepare(drawtype, drawalpha, drawred, drawgreen, drawblue, &k)) return;
  // Two nested choices pick the loop compiled for this pair of depths; the destination is the
  // outer one.
  bydepth(bitmap->bitpixel, [&](auto d) {
    bydepth(src->bitpixel, [&](auto s) {
      blitrows<decltype(d)::value, decltype(s)::value>(bitmap, static_cast<int>(x0), static_cast<int>(y0), src,
                                                          static_cast<int>(x0 - ox), static_cast<int>(y0 - oy),
                                                          static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), k);
    });
  });
}

void vk_bitmap_drawbitmap(vk_tbitmap *bitmap, int startx, int starty, vk_tbitmap *src, int drawtype, int drawalpha,
                          int drawred, int drawgreen, int drawblue) {
  // Tested here, before the block call does so itself, because the source's size is read to form
  // the arguments.
  if (bitmap == nullptr || src == nullptr) return;
  vk_bitmap_drawbitmapblock(bitmap, startx, starty, 0, 0, src->sizex, src->sizey, src, drawtype, drawalpha, drawred,
                            drawgreen, drawblue);
}

void vk_bitmap_drawbitmapline(vk_tbitmap *bitmap, int x1, int y1, int x2, int y2, vk_tbitmap *brush, int drawtype,
                              int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (bitmap == nullptr || brush == nullptr) return;
  vk_tscreenlinewalk w;
  if (!vk_screen_walkline(x1, y1, x2, y2, bitmap->sizex, bitmap->sizey, &w)) return;
  // The brush is centred on the line: 5 pixels wide covers x - 2 to x + 2, and 4 wide covers x - 2
  // to x + 1. Each position is a complete blit, so types that combine build up where neighbouring
  // stamps overlap.
  const int hx = brush->sizex >> 1, hy = brush->sizey >> 1;
  walk(w, [&](int64_t x, int64_t y) {
    vk_bitmap_drawbitmap(bitmap, static_cast<int>(x - hx), static_cast<int>(y - hy), brush, drawtype, drawalpha, drawred,
                         drawgreen, drawblue);
  });
}

void vk_bitmap_fastvflip(vk_tbitmap *bitmap, vk_tbitmap *src) {
  if (bitmap == nullptr || src == nullptr) return;
  // Mirrors left and right, one column at a time: in a picture 5 wide, column 0 takes source
  // column 4. The source must be a separate picture, since the second half would otherwise read
  // columns already replaced.
  for (int i = 0; i < bitmap->sizex; i++) flat(bitmap, i, 0, bitmap->sizex - 1 - i, 0, 1, bitmap->sizey, src);
}

void vk_bitmap_fasthflip(vk_tbitmap *bitmap, vk_tbitmap *src) {
  if (bitmap == nullptr || src == nullptr) return;
  // Exchanges top and bottom, one row at a time, and needs a separate source for the same reason
  // as the column mirror.
  for (int i = 0; i < bitmap->sizey; i++) flat(bitmap, 0, i, 0, bitmap->sizey - 1 - i, bitmap->sizex, 1, src);
}

void vk_bitmap_fastshift(vk_tbitmap *bitmap, vk_tbitmap *src, int x, int y) {
  if (bitmap == nullptr || src == nullptr || bitmap->sizex <= 0 || bitmap->sizey <= 0) return;
  // The remainder keeps the sign of x and y, so dx lies strictly between -w and w, and the two
  // branches below can treat each sign as a single split.
  const int w = bitmap->sizex, h = bitmap->sizey, dx = x % w, dy = y % h;
  // A shift by whole widths and heights returns without drawing, so bitmap keeps its own pixels
  // and is not filled from src.
  if (dx == 0 && dy == 0) return;
  if (raw(bitmap) == nullptr) return;
  // With both axes moving, the second pass has to read the finished result of the first, so that
  // result goes into a temporary picture. Copying the bitmap gives it the right size, depth and
  // palette; its pixels are then overwritten in full when src has the same size.
  vk_tbitmap *between = dx != 0 && dy != 0 ? scratchcopy(bitmap) : nullptr;
  if (dx != 0) {
    vk_tbitmap *to = between ? between : bitmap;
    if (dx > 0) {
      // Pixels pushed out on one side return on the other. With w 10 and dx 3, columns 0..6 go to
      // 3..9 and columns 7..9 go to 0..2; with dx -3, columns 3..9 go to 0..6 and columns 0..2 go
      // to 7..9.
      flat(to, dx, 0, 0, 0, w - dx, h, src);
      flat(to, 0, 0, w - dx, 0, dx, h, src);
    } else {
      flat(to, 0, 0, -dx, 0, w + dx, h, src);
      flat(to, w + dx, 0, 0, 0, -dx, h, src);
    }
  }
  if (dy != 0) {
    vk_tbitmap *from = between ? between : src;
    if (dy > 0) {
      flat(bitmap, 0, dy, 0, 0, w, h - dy, from);
      flat(bitmap, 0, 0, 0, h - dy, w, dy, from);
    } else {
      flat(bitmap, 0, 0, 0, -dy, w, h + dy, from);
      flat(bitmap, 0, h + dy, 0, 0, w, -dy, from);
    }
  }
  // Matches the three locks of scratchcopy, and comes only after the last blit has read the
  // temporary.
  if (between) vk_scratchbuffer_unlock(3);
}

namespace {
// Runs the fast form of an in-place operation from a copy of the bitmap.
template <typename F>
void fromcopy(vk_tbitmap *bitmap, F fast) {
  if (bitmap == nullptr) return;
  // The fast forms read their source while they write, so an in-place call must work from a copy.
  // If none can be made, the bitmap stays unchanged.
  vk_tbitmap *copy = vk_bitmap_copy(bitmap);
  if (copy == nullptr) return;
  fast(copy);
  vk_bitmap_free(copy);
}
}  // namespace

void vk_bitmap_vflip(vk_tbitmap *bitmap) {
  fromcopy(bitmap, [bitmap](vk_tbitmap *copy) { vk_bitmap_fastvflip(bitmap, copy); });
}
void vk_bitmap_hflip(vk_tbitmap *bitmap) {
  fromcopy(bitmap, [bitmap](vk_tbitmap *copy) { vk_bitmap_fasthflip(bitmap, copy); });
}
void vk_bitmap_shift(vk_tbitmap *bitmap, int x, int y) {
  fromcopy(bitmap, [bitmap, x, y](vk_tbitmap *copy) { vk_bitmap_fastshift(bitmap, copy, x, y); });
}

void vk_bitmap_drawbitmapzoom(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int blockstartx,
                              int blockstarty, int blocksizex, int blocksizey, vk_tbitmap *src, int drawtype,
                              int drawalpha, int drawred, int drawgreen, int drawblue) {
  // Equal sizes need no scaling and take the faster block blit, which makes its own null and size
  // checks; that is why this test may stand before them.
  if (sizex == blocksizex && sizey == blocksizey) {
    vk_bitmap_drawbitmapblock(bitmap, startx, starty, blockstartx, blockstarty, blocksizex, blocksizey, src, drawtype,
                              drawalpha, drawred, drawgreen, drawblue);
    return;
  }
  if (bitmap == nullptr || src == nullptr || sizex < 1 || sizey < 1 || blocksizex < 1 || blocksizey < 1) return;
  if ((bitmap = raw(bitmap)) == nullptr || (src = raw(src)) == nullptr) return;
  // Source pixels per destination pixel in 20.12, cut down: 64 columns drawn over 100 give 262144
  // / 100 = 2621.
  const int64_t stepx = (int64_t(blocksizex) << 12) / sizex, stepy = (int64_t(blocksizey) << 12) / sizey;
  int64_t x = startx, y = starty, w = sizex, h = sizey, bx = blockstartx, by = blockstarty;
  int64_t skipped;
  if (x < 0) {
    if (__builtin_mul_overflow(stepx, x, &skipped)) return;
    // Cutting the left side moves the block start by the source pixels that the cut columns would
    // have used. With x -10 and a step of 2048 the product is -20480, shifted to -5, so bx grows
    // by 5 while w loses 10. Only whole source pixels are carried over. If the product does not
    // fit in 64 bits, nothing is drawn.
    bx -= skipped >> 12;
    w += x;
    x = 0;
  }
  if (x + w > bitmap->sizex) w = bitmap->sizex - x;
  if (y < 0) {
    if (__builtin_mul_overflow(stepy, y, &skipped)) return;
    by -= skipped >> 12;
    h += y;
    y = 0;
  }
  if (y + h > bitmap->sizey) h = bitmap->sizey - y;
  // Only starts beyond the source are refused here. A block that runs past the source's end is
  // handled in zoomrows, which skips those samples.
  if (bx >= src->sizex || by >= src->sizey || w <= 0 || h <= 0) return;
  blitrule k;
  if (!blitprepare(drawtype, drawalpha, drawred, drawgreen, drawblue, &k)) return;
  // Rows start at the block's first row (a negative start reads as 0), columns at its start.
  const int64_t fy = std::max<int64_t>(by, 0) * 4096, fx = bx * 4096;
  bydepth(bitmap->bitpixel, [&](auto d) {
    bydepth(src->bitpixel, [&](auto s) {
      zoomrows<decltype(d)::value, decltype(s)::value>(bitmap, static_cast<int>(x), static_cast<int>(y),
                                                          static_cast<int>(w), static_cast<int>(h), src, fx, fy, stepx,
                                                          stepy, k);
    });
  });
}

void vk_bitmap_drawbitmaprotozoom(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int blockstartx,
                                  int blockstarty, int blocksizex, int blocksizey, int angle, vk_tbitmap *src,
                                  int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  // Only an angle of exactly 0 takes the plain zoom; other values, even those that the mask below
  // brings to 0, go through the turning loop.
  if (angle == 0) {
    vk_bitmap_drawbitmapzoom(bitmap, startx, starty, sizex, sizey, blockstartx, blockstarty, blocksizex, blocksizey, src,
                             drawtype, drawalpha, drawred, drawgreen, drawblue);
    return;
  }
  if (bitmap == nullptr || src == nullptr || sizex < 1 || sizey < 1 || blocksizex < 1 || blocksizey < 1) return;
  if ((bitmap = raw(bitmap)) == nullptr || (src = raw(src)) == nullptr) return;
  turn t;
  // A negative block start moves to 0 but the block keeps its size, and only the source's far edge
  // shortens it: start -4 and size 16 in a source 32 wide reads columns 0 to 15.
  t.bx0 = std::max(blockstartx, 0);
  t.by0 = std::max(blockstarty, 0);
  int64_t bw = blocksizex, bh = blocksizey;
  if (t.bx0 + bw > src->sizex) bw = src->sizex - t.bx0;
  if (t.by0 + bh > src->sizey) bh = src->sizey - t.by0;
  t.bx1 = t.bx0 + bw;
  t.by1 = t.by0 + bh;
  // The pivots are the middle of the cut block and the middle of the destination rectangle, so the
  // picture turns about its own centre.
  t.scx = t.bx0 + (bw >> 1);
  t.scy = t.by0 + (bh >> 1);
  t.cx = int64_t(startx) + (sizex >> 1);
  t.cy = int64_t(starty) + (sizey >> 1);
  // Half the rectangle's diagonal, the radius that holds it at every angle. For 60 by 80 the
  // halves are 30 and 40 and r is 50, so the square visited runs 50 pixels each way from the pivot
  // before it is cut to the bitmap.
  const int64_t hx = sizex >> 1, hy = sizey >> 1, r = vk_math_isqrt64(hx * hx + hy * hy);
  const int64_t xstart = std::min<int64_t>(std::max<int64_t>(t.cx - r, 0), bitmap->sizex - 1);
  const int64_t ystart = std::min<int64_t>(std::max<int64_t>(t.cy - r, 0), bitmap->sizey - 1);
  const int64_t xend = std::min<int64_t>(std::max<int64_t>(t.cx + r, 0), bitmap->sizex);
  const int64_t yend = std::min<int64_t>(std::max<int64_t>(t.cy + r, 0), bitmap->sizey);
  // The visited square's own start decides (a rectangle starting right of the bitmap may still
  // reach into it).
  if (xstart >= xend || ystart >= yend || bw <= 0 || bh <= 0) return;
  blitrule k;
  if (!blitprepare(drawtype, drawalpha, drawred, drawgreen, drawblue, &k)) return;
  const int a = (angle & vk_math_angmask) + 2048;
  // Each table value is scaled by source size over destination size, so a single multiplication
  // both turns and resizes. A value of 4096 with a 64-wide block drawn 128 wide becomes 2048, half
  // a source pixel per step. The c and s pair uses the widths, c2 and s2 the heights.
  t.c = int64_t(vk_math_getxcos(a)) * bw / sizex;
  t.s = int64_t(vk_math_getxsin(a)) * bw / sizex;
  t.c2 = int64_t(vk_math_getxcos(a)) * bh / sizey;
  t.s2 = int64_t(vk_math_getxsin(a)) * bh / sizey;
  t.x0 = static_cast<int>(xstart);
  t.y0 = static_cast<int>(ystart);
  t.w = static_cast<int>(xend - xstart);
  t.h = static_cast<int>(yend - ystart);
  const int64_t far = std::max({std::abs(xstart - t.cx), std::abs(xend - t.cx), std::abs(ystart - t.cy), std::abs(yend - t.cy)});
  const int64_t most = std::max({std::abs(t.c), std::abs(t.s), std::abs(t.c2), std::abs(t.s2)});
  // far is the largest offset from the pivot and most the largest factor. While far * most stays
  // within 2^60, a sum of two products stays within 2^61 and needs no checks. The bound is divided
  // instead of multiplying, so that the test itself cannot overflow, and a zero factor is kept out
  // of the division.
  t.checked = most != 0 && far > (int64_t(1) << 60) / most;
  bydepth(bitmap->bitpixel, [&](auto d) {
    bydepth(src->bitpixel, [&](auto s) { turnrows<decltype(d)::value, decltype(s)::value>(bitmap, src, t, k); });
  });
}

// ---------------------------------------------------------------------------------------------
// Sizes and turns

namespace {

// The most pixels whose bytes sum in a 16-bit lane: 257 x 255 < 65536.
constexpr int kpairedsum = 257;

// One pass of the resampling resize along x (columns) or y (rows): from a picture of n pixels
// along the axis to one of m, the other axis kept; the result is a 32-bit bitmap. Pixels are read
// and written as the pixel calls do (the edge repeated past the end), straight from the raw rows.
template <int depth>
void resamplepass(const vk_tbitmap *from, vk_tbitmap *to, int n, int m, int other, bool alongx, float scale) {
  // "Along" is the axis being resized and "across" the one that is kept. Swapping the two strides
  // lets the same loops handle columns and rows.
  const int64_t bytes = vk_bitmap_getbytepixel(depth), row = int64_t(from->sizex) * bytes;
  const int64_t stepalong = alongx ? bytes : row, stepacross = alongx ? row : bytes;
  const uint8_t *picture = from->picture.get(), *palette = from->ptrpalette.get();
  uint8_t *out = to->picture.get();
  const int64_t outalong = alongx ? 4 : int64_t(to->sizex) * 4, outacross = alongx ? int64_t(to->sizex) * 4 : 4;
  for (int across = 0; across < other; across++) {
    const uint8_t *line = picture + across * stepacross;
    auto get = [&](int along) {
      along = along < 0 ? 0 : along >= n ? n - 1 : along;
      return readpixel<depth>(line + along * stepalong, palette);
    };
    for (int i = 0; i < m; i++) {
      argb c;
      if (m < n) {
        // Shrinking averages a run of source pixels. From 10 to 4 the scale is 2.5, and the runs
        // start at 0, 2, 5 and 7 with 2, 3, 2 and 3 pixels, so each source pixel is used once. The
        // minimum of one keeps the divisor from being zero.
        const int first = static_cast<int>(static_cast<double>(i) * scale);
        int count = static_cast<int>(static_cast<double>(i + 1) * scale) - first;
        if (count < 1) count = 1;
        // This path reads memory without get, so the run must lie entirely inside the line. The
        // length limit keeps each 16-bit half at 65535 or less, so no sum carries into its
        // neighbour.
        if (depth == 32 && count <= kpairedsum && first >= 0 && first + count <= n) {
          // Four bytes a pixel summed two channels to a word, in 16-bit lanes.
          const uint8_t *q = line + first * stepalong;
          uint32_t even = 0, odd = 0;
          for (int k = 0; k < count; k++, q += stepalong) {
            uint32_t w;
            memcpy(&w, q, 4);
            // even collects bytes 0 and 2 and odd bytes 1 and 3, each in its own half of the word.
            // The four divisions below put them back in their places, and an average of bytes
            // needs no clamp.
            even += w & 0x00FF00FFu;
            odd += (w >> 8) & 0x00FF00FFu;
          }
          const uint32_t u = static_cast<uint32_t>(count);
          uint8_t *o = out + across * outacross + i * outalong;
          o[0] = static_cast<uint8_t>((even & 0xFFFF) / u);
          o[1] = static_cast<uint8_t>((odd & 0xFFFF) / u);
          o[2] = static_cast<uint8_t>((even >> 16) / u);
          o[3] = static_cast<uint8_t>((odd >> 16) / u);
          continue;
        }
        int64_t sum[4] = {0, 0, 0, 0};
        for (int q = 0; q < count; q++) {
          const argb p = get(first + q);
          sum[0] += p.a;
          sum[1] += p.r;
          sum[2] += p.g;
          sum[3] += p.b;
        }
        c = {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count),
             static_cast<int>(sum[3] / count)};
      } else {
        // Enlarging blends two neighbours. From 4 to 8 the scale is 0.5, so output 3 sits at 1.5
        // and mixes pixels 1 and 2 equally: 100 and 200 give 150. Output 7 sits at 3.5 and asks
        // for pixel 4, which get turns into the edge pixel 3.
        const float p = static_cast<float>(static_cast<double>(i) * scale);
        const int x0 = static_cast<int>(static_cast<double>(i) * scale);
        const float frac = p - static_cast<float>(x0);
        const argb c0 = get(x0);
        c = c0;
        // A smaller fraction would move a channel by less than one level, so the first pixel is
        // taken as it is and the second one is not read.
        if (frac >= 1.0f / 256) {
          const argb c1 = get(x0 + 1);
          auto mix = [frac](int a, int b) { return static_cast<int>(static_cast<float>(b - a) * frac + static_cast<float>(a)); };
          c = {mix(c0.a, c1.a), mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b)};
        }
      }
      writepixel<32>(out + across * outacross + i * outalong, argb{limit(c.a), limit(c.r), limit(c.g), limit(c.b)},
                     nullptr);
    }
  }
}

vk_tbitmap *resample(vk_tbitmap *from, int m, bool alongx) {
  const int n = alongx ? from->sizex : from->sizey, other = alongx ? from->sizey : from->sizex;
  // The result is 32 bits whatever the source depth, so a second pass works on unpacked colours
  // and not on values already cut to the bitmap's depth. The caller has to free it.
  vk_tbitmap *to = vk_bitmap_create(from->name, alongx ? m : from->sizex, alongx ? from->sizey : m, 32);
  if (to == nullptr) return nullptr;
  // A picture that cannot be read gives zeros, as its pixel reads do.
  if (raw(from) == nullptr || raw(to) == nullptr) return to;
  const float scale = static_cast<float>(static_cast<double>(n) / m);
  bydepth(from->bitpixel,
          [&](auto d) { resamplepass<decltype(d)::value>(from, to, n, m, other, alongx, scale); });
  return to;
}

// A zeroed picture of sizex by sizey pixels of the bitmap's depth whose pixel (x, y) is the old
// pixel (column(x), row(y)), or left zero where a map gives -1; it replaces the old picture.
template <typename Column, typename Row>
void repicture(vk_tbitmap *b, int sizex, int sizey, Column column, Row row) {
  const int n = vk_bitmap_getbytepixel(b->bitpixel);
  const int size = vk_bitmap_calculatepixelsize(sizex, sizey, b->bitpixel);
  // Leaves the bitmap untouched when the new size has no valid byte count.
  if (size <= 0) return;
  uint8_t *picture = static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE));
  for (int y = 0; y < sizey; y++) {
    const int sy = row(y);
    if (sy < 0) continue;
    for (int x = 0; x < sizex; x++) {
      const int sx = column(x);
      // pixelat works with the bitmap's old width, so sizex and sizey may only change after the
      // last pixel is copied. Pixels move as raw bytes at the bitmap's own depth, and 8-bit
      // indices stay valid with the same palette.
      if (sx >= 0) memcpy(picture + (int64_t(y) * sizex + x) * n, pixelat(b, sx, sy), static_cast<size_t>(n));
    }
  }
  vk_bitmapprivate_setpicture(b, picture, size);
  b->sizex = sizex;
  b->sizey = sizey;
}

}  // namespace

void vk_bitmap_changesize(vk_tbitmap *bitmap, int sizex, int sizey) {
  if (bitmap == nullptr || sizex < 1 || sizey < 1 || (sizex == bitmap->sizex && sizey == bitmap->sizey)) return;
  if (raw(bitmap) == nullptr) return;
  // Columns first, then rows. When the width stays the same, a copy takes the place of the first
  // pass, so v is a separate bitmap in every case and can be converted and freed.
  vk_tbitmap *t = sizex == bitmap->sizex ? vk_bitmap_copy(bitmap) : resample(bitmap, sizex, true);
  if (t == nullptr) return;
  vk_tbitmap *v = sizey == bitmap->sizey ? t : resample(t, sizey, false);
  // The intermediate is freed only if the second pass made a new bitmap; if that pass failed, v is
  // null and t is still released before the return.
  if (v != t) vk_bitmap_free(t);
  if (v == nullptr) return;
  // Back to the bitmap's depth (an 8-bit picture gets a palette of the resampled colours).
  vk_bitmap_convert(v, bitmap->bitpixel);
  vk_bitmap_merge(bitmap, v);
  vk_bitmap_free(v);
}

vk_tbitmap *vk_bitmap_copychangesize(vk_tbitmap *bitmap, int sizex, int sizey) {
  if (bitmap == nullptr) return nullptr;
  const bool resize = sizex >= 1 && sizey >= 1 && (sizex != bitmap->sizex || sizey != bitmap->sizey);
  // The packed state is tested before raw is called, so a packed bitmap is not unpacked in the
  // caller's hands: its copy is unpacked and resized instead. The same path serves sizes that ask
  // for no change, which then yield a plain copy.
  if (!resize || bitmap->crunch != vk_crunch_typestore || raw(bitmap) == nullptr) {
    vk_tbitmap *copy = vk_bitmap_copy(bitmap);
    vk_bitmap_changesize(copy, sizex, sizey);
    return copy;
  }
  // The resampling passes read the bitmap itself: its picture is not copied first.
  vk_tbitmap *t = sizex == bitmap->sizex ? bitmap : resample(bitmap, sizex, true);
  // Here t may be the caller's own bitmap, which is why the next line compares before freeing. v
  // cannot be: at least one size differs, so at least one pass runs. A failed pass makes the
  // function return a copy at the old size.
  vk_tbitmap *v = t == nullptr || sizey == bitmap->sizey ? t : resample(t, sizey, false);
  if (t != bitmap && v != t) vk_bitmap_free(t);
  if (v == nullptr) return vk_bitmap_copy(bitmap);
  vk_bitmap_convert(v, bitmap->bitpixel);
  vk_tbitmap *copy = vk_bitmapprivate_allocate(VK_HERE);
  // The record is copied for its remaining fields. Header, palette, picture and size are reset
  // before the merge, as the new bitmap must not refer to blocks that belong to the original.
  memcpy(static_cast<void *>(copy), bitmap, sizeof(vk_tbitmap));
  copy->header = vk_tobjectheader();
  copy->ptrpalette = nullptr;
  copy->picture = nullptr;
  copy->size = 0;
  vk_bitmap_merge(copy, v);
  vk_bitmap_free(v);
  return copy;
}

void vk_bitmap_fastchangesize(vk_tbitmap *bitmap, int sizex, int sizey) {
  if (bitmap == nullptr || sizex < 1 || sizey < 1 || (sizex == bitmap->sizex && sizey == bitmap->sizey)) return;
  if (raw(bitmap) == nullptr) return;
  // Steps of 1/256 pixel, cut down, so the largest index stays inside the old picture. From 100 to
  // 30 the step is 25600 / 30 = 853, and column 29 reads 24737 >> 8 = 96. Pixels are picked and
  // not averaged.
  const int64_t stepx = int64_t(bitmap->sizex) * 256 / sizex, stepy = int64_t(bitmap->sizey) * 256 / sizey;
  repicture(
      bitmap, sizex, sizey, [stepx](int x) { return static_cast<int>((x * stepx) >> 8); },
      [stepy](int y) { return static_cast<int>((y * stepy) >> 8); });
}

void vk_bitmap_setsize(vk_tbitmap *bitmap, int sizex, int sizey) {
  if (bitmap == nullptr || sizex < 1 || sizey < 1 || (sizex == bitmap->sizex && sizey == bitmap->sizey)) return;
  if (raw(bitmap) == nullptr) return;
  // Nothing is scaled: the top left corner is kept, a smaller size crops, and a larger one leaves
  // zero bytes to the right and below. At 8 bits such a byte is palette index 0, not necessarily a
  // transparent colour.
  const int w = bitmap->sizex, h = bitmap->sizey;
  repicture(
      bitmap, sizex, sizey, [w](int x) { return x < w ? x : -1; }, [h](int y) { return y < h ? y : -1; });
}

namespace {

// A quarter turn in place: the width and height exchange, and new pixel (x, y) takes the old pixel
// source(x, y) gives, the raw bytes moved as they are.
template <typename Source>
void quarterturn(vk_tbitmap *bitmap, Source source) {
  if (bitmap == nullptr || raw(bitmap) == nullptr) return;
  const int w = bitmap->sizex, h = bitmap->sizey, n = vk_bitmap_getbytepixel(bitmap->bitpixel);
  // The turn writes into the same picture it reads, so the old pixels are saved first. The byte
  // count is the same for w by h and h by w, so the picture block can stay.
  std::vector<uint8_t> old(bitmap->picture.get(), bitmap->picture.get() + bitmap->size);
  // The new picture is h wide and w high, so y runs to w and x to h, and the target row length is
  // h. The record's sizes are exchanged only after all pixels are in place.
  for (int y = 0; y < w; y++)
    for (int x = 0; x < h; x++) {
      const std::pair<int, int> at = source(x, y, w, h);
      memcpy(bitmap->picture.get() + (int64_t(y) * h + x) * n, old.data() + (int64_t(at.second) * w + at.first) * n,
             static_cast<size_t>(n));
    }
  bitmap->sizex = h;
  bitmap->sizey = w;
}

}  // namespace

// Right: row 0 becomes the last column (new (x, y) is old (y, h - 1 - x)).
void vk_bitmap_rotateright(vk_tbitmap *bitmap) {
  // In a picture 3 wide and 2 high, new (1, 0) takes old (0, 0): the top left pixel ends at the
  // top right.
  quarterturn(bitmap, [](int x, int y, int, int h) { return std::pair<int, int>(y, h - 1 - x); });
}

// Left: column 0 becomes the last row (new (x, y) is old (w - 1 - y, x)).
void vk_bitmap_rotateleft(vk_tbitmap *bitmap) {
  // In a picture 3 wide and 2 high, new (0, 0) takes old (2, 0): the top right pixel ends at the
  // top left.
  quarterturn(bitmap, [](int x, int y, int w, int) { return std::pair<int, int>(w - 1 - y, x); });
}

// ---------------------------------------------------------------------------------------------
// Shapes

void vk_bitmap_drawbox(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int alpha, int red, int green,
                       int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  if ((bitmap = raw(bitmap)) == nullptr) return;
  int64_t x0 = startx, x1 = int64_t(startx) + sizex, y0 = starty, y1 = int64_t(starty) + sizey;
  // A negative size draws to the left of or above the start, with the start itself left out:
  // startx 10 and sizex -4 cover columns 6 to 9.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  shaperule k;
  if (!shapeprepare(alpha, red, green, blue, drawtype, drawalpha, drawred, drawgreen, drawblue, &k)) return;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, bitmap->sizex);
  y1 = std::min<int64_t>(y1, bitmap->sizey);
  if (x0 >= x1 || y0 >= y1) return;
  bydepth(bitmap->bitpixel, [&](auto d) {
    constexpr int depth = decltype(d)::value;
    const int n = vk_bitmap_getbytepixel(depth), w = static_cast<int>(x1 - x0);
    // Points at the top row, which is drawn first. For types that ignore the destination it then
    // serves as the pattern for all the others, so the pixel is packed once for the whole box.
    const uint8_t *first = pixelat(bitmap, static_cast<int>(x0), static_cast<int>(y0));
    for (int64_t y = y0; y < y1; y++) {
      uint8_t *row = pixelat(bitmap, static_cast<int>(x0), static_cast<int>(y));
      // A box in one colour: every row after the first is a copy of it.
      if (y > y0 && !shapereads(k.type))
        memcpy(row, first, static_cast<size_t>(w) * n);
      else
        shaperun<depth>(bitmap, row, w, n, k);
    }
  });
}

void vk_bitmap_drawline(vk_tbitmap *bitmap, int x1, int y1, int x2, int y2, int alpha, int red, int green, int blue,
                        int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  if ((bitmap = raw(bitmap)) == nullptr) return;
  vk_tscreenlinewalk w;
  // Comes after raw and uses the bitmap's size, so the positions visited lie inside the picture
  // and pixelat can be used without a test for each pixel.
  if (!vk_screen_walkline(x1, y1, x2, y2, bitmap->sizex, bitmap->sizey, &w)) return;
  shaperule k;
  if (!shapeprepare(alpha, red, green, blue, drawtype, drawalpha, drawred, drawgreen, drawblue, &k)) return;
  bydepth(bitmap->bitpixel, [&](auto d) {
    constexpr int depth = decltype(d)::value;
    walk(w, [&](int64_t x, int64_t y) {
      // A run of a single pixel, so the step is 0. The pixel is packed again at each position,
      // which at 8 bits means a palette search each time.
      shaperun<depth>(bitmap, pixelat(bitmap, static_cast<int>(x), static_cast<int>(y)), 1, 0, k);
    });
  });
}

void vk_bitmap_drawsquare(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int alpha, int red,
                          int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (bitmap == nullptr) return;
  // The far edge is start plus size and is itself drawn, so a square of size 10 spans 11 columns.
  // The unsigned addition wraps instead of overflowing a signed int.
  const int x2 = static_cast<int>(static_cast<unsigned>(startx) + static_cast<unsigned>(sizex));
  const int y2 = static_cast<int>(static_cast<unsigned>(starty) + static_cast<unsigned>(sizey));
  // Top, right, bottom, left, as a closed loop. Each corner ends one edge and begins the next, so
  // a type that combines with the destination acts on it twice.
  const int ends[4][4] = {{startx, starty, x2, starty}, {x2, starty, x2, y2}, {x2, y2, startx, y2}, {startx, y2, startx, starty}};
  if (drawtype == -1 || drawtype == -2) {
    // Theme colours: -1 sunken (top and left in colour 3), -2 raised (top and left in colour 1).
    const vk_twinboxcolor *light = vk_winbox_getthemecolor(drawtype == -1 ? 3 : 1);
    const vk_twinboxcolor *dark = vk_winbox_getthemecolor(drawtype == -1 ? 1 : 3);
    const vk_twinboxcolor *corner = vk_winbox_getthemecolor(2);
    for (int i = 0; i < 4; i++) {
      // Edges 0 and 3 are the top and the left; the other two take the opposite theme colour.
      const vk_twinboxcolor *c = i == 0 || i == 3 ? light : dark;
      vk_bitmap_drawline(bitmap, ends[i][0], ends[i][1], ends[i][2], ends[i][3], c->alpha, c->red, c->green, c->blue,
                         vk_bitmap_drawflat, 255, 255, 255, 255);
    }
    // The two corners where the edge colours meet get the middle colour. They are set last, since
    // the lines have already drawn over them.
    vk_bitmap_setpixel(bitmap, x2, starty, corner->alpha, corner->red, corner->green, corner->blue);
    vk_bitmap_setpixel(bitmap, startx, y2, corner->alpha, corner->red, corner->green, corner->blue);
    return;
  }
  for (const auto &e : ends)
    vk_bitmap_drawline(bitmap, e[0], e[1], e[2], e[3], alpha, red, green, blue, drawtype, drawalpha, drawred, drawgreen,
                       drawblue);
}

void vk_bitmap_setpixel(vk_tbitmap *bitmap, int x, int y, int alpha, int red, int green, int blue) {
  // The unsigned compare rejects negative positions together with those past the end. It comes
  // before raw, so a position outside does not cause a packed bitmap to be unpacked.
  if (bitmap == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(bitmap->sizex) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(bitmap->sizey))
    return;
  if ((bitmap = raw(bitmap)) == nullptr) return;
  // Replaces the pixel whatever the global channel flag says; only vk_bitmap_drawpixel looks at
  // that flag.
  writeat(bitmap, pixelat(bitmap, x, y), argb{limit(alpha), limit(red), limit(green), limit(blue)});
}

// ---------------------------------------------------------------------------------------------
// Pixel access

void vk_bitmap_getpixel(vk_tbitmap *bitmap, int x, int y, int *alpha, int *red, int *green, int *blue) {
  argb c = {0, 0, 0, 0};
  if ((bitmap = raw(bitmap)) != nullptr) {
    // Positions outside read the nearest edge pixel, so filters can run over the border. A bitmap
    // that cannot be read gives four zeros, and null result pointers are passed over.
    x = x < 0 ? 0 : x >= bitmap->sizex ? bitmap->sizex - 1 : x;
    y = y < 0 ? 0 : y >= bitmap->sizey ? bitmap->sizey - 1 : y;
    c = readat(bitmap, pixelat(bitmap, x, y));
  }
  if (alpha) *alpha = c.a;
  if (red) *red = c.r;
  if (green) *green = c.g;
  if (blue) *blue = c.b;
}

void vk_bitmap_drawpixel(vk_tbitmap *bitmap, int x, int y, int alpha, int red, int green, int blue, int drawtype,
                         int drawalpha, int drawred, int drawgreen, int drawblue) {
  if (bitmap == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(bitmap->sizex) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(bitmap->sizey))
    return;
  if ((bitmap = raw(bitmap)) == nullptr) return;
  const argb c = {limit(alpha), limit(red), limit(green), limit(blue)};
  const int fa = shapefactor(drawalpha), f[3] = {shapefactor(drawred), shapefactor(drawgreen), shapefactor(drawblue)};
  uint8_t *p = pixelat(bitmap, x, y);
  const argb d = readat(bitmap, p);
  // m is the tinted alpha and o the blend weight made from it. With alpha 255 and draw alpha 255,
  // fa is 256, m is 255 and o is 256, so the source colour fully replaces the destination's.
  const int m = (c.a * fa) >> 8, o = m > 192 ? m + 1 : m;
  const int cs[3] = {c.r, c.g, c.b}, ds[3] = {d.r, d.g, d.b};
  int na, n[3];
  // Falls back to a plain copy for unknown types, as the blits do and the other shapes do not.
  const int type = static_cast<unsigned>(drawtype) < vk_bitmap_nbdrawtype ? drawtype : vk_bitmap_drawflat;
  if ((type == vk_bitmap_drawflatbinary || type == vk_bitmap_drawgourbinary) && c.a < 128) return;
  // Alpha is worked out apart from the colours because its rules differ. The binary types add to
  // the destination's alpha here, fa for the flat form and m for the tinted one, where the blits
  // and shapes store 255.
  switch (type) {
    case vk_bitmap_drawflat: na = c.a; break;
    case vk_bitmap_drawgour: na = m; break;
    case vk_bitmap_drawflatadd: na = minimum255(c.a + d.a); break;
    case vk_bitmap_drawgouradd: na = minimum255(m + d.a); break;
    case vk_bitmap_drawflatsub: na = floor0(d.a - c.a); break;
    case vk_bitmap_drawgoursub: na = floor0(d.a - m); break;
    case vk_bitmap_drawflatmul: na = minimum255((c.a * d.a) >> 7); break;
    case vk_bitmap_drawgourmul: na = minimum255((c.a * d.a * fa) >> 15); break;
    case vk_bitmap_drawflatbinary: na = minimum255(d.a + fa); break;
    case vk_bitmap_drawgourbinary: na = minimum255(m + d.a); break;
    default: na = minimum255(d.a + o); break;
  }
  for (int i = 0; i < 3; i++) {
    // t is the tinted channel. No reduction to the untinted type is needed, because a full factor
    // is 256 and (s * 256) >> 8 is s.
    const int s = cs[i], t = (s * f[i]) >> 8, dc = ds[i];
    switch (type) {
      case vk_bitmap_drawflat: n[i] = s; break;
      case vk_bitmap_drawgour: n[i] = t; break;
      case vk_bitmap_drawflatadd: n[i] = minimum255(s + dc); break;
      case vk_bitmap_drawgouradd: n[i] = minimum255(t + dc); break;
      case vk_bitmap_drawflatsub: n[i] = floor0(dc - s); break;
      case vk_bitmap_drawgoursub: n[i] = floor0(dc - t); break;
      case vk_bitmap_drawflatmul: n[i] = minimum255((s * dc) >> 7); break;
      case vk_bitmap_drawgourmul: n[i] = minimum255((s * dc * f[i]) >> 15); break;
      case vk_bitmap_drawflatbinary: n[i] = s; break;
      case vk_bitmap_drawgourbinary: n[i] = t; break;
      case vk_bitmap_drawflatalpha: n[i] = dc + (((s - dc) * o) >> 8); break;
      default: n[i] = dc + (((t - dc) * o) >> 8); break;
    }
  }
  // Channels whose bit is clear in the global flag keep the destination's value.
  const int flag = vk_bitmap_getglobalflag();
  const argb out = {(flag & vk_globalbitmap_flagdrawalpha) ? na : d.a, (flag & vk_globalbitmap_flagdrawred) ? n[0] : d.r,
                    (flag & vk_globalbitmap_flagdrawgreen) ? n[1] : d.g, (flag & vk_globalbitmap_flagdrawblue) ? n[2] : d.b};
  writeat(bitmap, p, out);
}

void vk_bitmap_setrawpixel(vk_tbitmap *bitmap, int x, int y, int value) {
  if (bitmap == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(bitmap->sizex) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(bitmap->sizey))
    return;
  if ((bitmap = raw(bitmap)) == nullptr) return;
  uint8_t *p = pixelat(bitmap, x, y);
  const unsigned v = static_cast<unsigned>(value);
  // Stores the value low byte first and only as many bytes as the depth has; higher bits are
  // dropped. At 24 bits 0x112233 is stored as 33, 22, 11, so red is 0x33. At 8 bits the value is
  // the palette index itself.
  for (int i = 0, n = vk_bitmap_getbytepixel(bitmap->bitpixel); i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int vk_bitmap_getrawpixel(vk_tbitmap *bitmap, int x, int y) {
  if (bitmap == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(bitmap->sizex) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(bitmap->sizey))
    return 0;
  if ((bitmap = raw(bitmap)) == nullptr) return 0;
  const uint8_t *p = pixelat(bitmap, x, y);
  // Mirrors the byte order of vk_bitmap_setrawpixel, except that a 24-bit pixel comes back with
  // its top byte set to 0xFF, so it differs from a value written with that byte clear. A position
  // outside gives 0, which a real pixel can give too.
  switch (bitmap->bitpixel) {
    case 8: return p[0];
    case 24: return static_cast<int>(0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]);
    case 32: return static_cast<int>(static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
    default: return static_cast<int>(load16(p));
  }
}

// ---------------------------------------------------------------------------------------------
// Statistics

void vk_bitmap_getaveragecolor(vk_tbitmap *bitmap, int *alpha, int *red, int *green, int *blue) {
  int64_t sum[4] = {0, 0, 0, 0};
  int64_t count = 0;
  if ((bitmap = raw(bitmap)) != nullptr) {
    count = int64_t(bitmap->sizex) * bitmap->sizey;
    const int n = vk_bitmap_getbytepixel(bitmap->bitpixel);
    const uint8_t *p = bitmap->picture.get();
    for (int64_t i = 0; i < count; i++, p += n) {
      // Works on decoded colours, so an 8-bit picture averages its palette colours and not its
      // indices. The 64-bit sums leave room for large pictures, the averages are cut down, and
      // without pixels all four results are 0.
      argb c = readat(bitmap, p);
      sum[0] += c.a;
      sum[1] += c.r;
      sum[2] += c.g;
      sum[3] += c.b;
    }
  }
  int *out[4] = {alpha, red, green, blue};
  for (int i = 0; i < 4; i++)
    if (out[i]) *out[i] = count > 0 ? static_cast<int>(sum[i] / count) : 0;
}

int vk_bitmap_getnbcolor(vk_tbitmap *bitmap) {
  if ((bitmap = raw(bitmap)) == nullptr) return 0;
  const int64_t count = int64_t(bitmap->sizex) * bitmap->sizey;
  const int n = vk_bitmap_getbytepixel(bitmap->bitpixel);
  const uint8_t *picture = bitmap->picture.get();
  int distinct = 0;
  for (int64_t k = 0; k < count; k++) {
    const argb c = readat(bitmap, picture + k * n);
    bool seen = false;
    // Searches backwards and stops at the first equal pixel, so runs of one colour cost little,
    // but a picture with many colours needs time that grows with the square of its pixel count.
    // For A A B A only the first A and the B find no earlier match, so the result is 2. Palette
    // entries with equal channels count as one colour.
    for (int64_t j = k - 1; j >= 0 && !seen; j--) {
      const argb e = readat(bitmap, picture + j * n);
      seen = e.a == c.a && e.r == c.r && e.g == c.g && e.b == c.b;
    }
    if (!seen) distinct++;
  }
  return distinct;
}

int vk_bitmap_isalphabinary(vk_tbitmap *bitmap) {
  if ((bitmap = raw(bitmap)) == nullptr) return 0;
  const int64_t count = int64_t(bitmap->sizex) * bitmap->sizey;
  const int n = vk_bitmap_getbytepixel(bitmap->bitpixel);
  int64_t low = 0, high = 0, middle = 0;
  for (int64_t k = 0; k < count; k++) {
    const int a = readat(bitmap, bitmap->picture.get() + k * n).a;
    // Alpha 0..15 counts as clear and 240..255 as solid; everything between is middle.
    if (a < 16)
      low++;
    else if (a >= 240)
      high++;
    else
      middle++;
  }
  const int64_t outside = low + high > INT_MAX ? INT_MAX : low + high;
  // Comparing the roots asks that middle be below about 1/256 of the rest. With 200 middle pixels
  // in 256 by 256 the roots are 14 and 255, and 255 >> 4 is 15, so the result is 1. With fewer
  // than 256 clear or solid pixels the right side is 0 and the result is 0, even when no pixel is
  // in the middle. The counts are limited because the root takes an int.
  return vk_math_isqrt(static_cast<int>(middle > INT_MAX ? INT_MAX : middle)) < (vk_math_isqrt(static_cast<int>(outside)) >> 4)
             ? 1
             : 0;
}

bool vk_bitmapblitpath_widesupported() { return widesupported(); }
bool vk_bitmapblitpath_wide() { return usewide; }
bool vk_bitmapblitpath_setwide(bool wide) {
  const bool previous = usewide;
  // Asking for the wide loop on a processor without it leaves the 128-bit loop in use. The
  // previous choice is returned so that a caller can restore it.
  usewide = wide && widesupported();
  return previous;
}

// ---------------------------------------------------------------------------------------------
// Error diffusion on the rows

namespace {

bool userows = true;  // whether the dithers take the row loop

// Guards bydepth, which would treat any other depth as 32 bits.
bool knowndepth(int depth) {
  return depth == 8 || depth == 12 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Floyd-Steinberg on the raw rows: each pixel of copy written into bitmap and read back, the
// difference shared out to the right (7/16) and to the row below (3/16, 5/16, 1/16) of copy, each
// share truncated and the channel limited to 0..255. The copy's own pixel is never read again, so
// the read-back is not written into it.
template <int ddepth, int sdepth>
void diffuserows(vk_tbitmap *bitmap, vk_tbitmap *copy, int firstchannel) {
  const int w = bitmap->sizex, h = bitmap->sizey;
  const int dn = vk_bitmap_getbytepixel(ddepth), sn = vk_bitmap_getbytepixel(sdepth);
  const uint8_t *dpalette = bitmap->ptrpalette.get(), *spalette = copy->ptrpalette.get();
  // Column offset, row offset and weight in sixteenths; the weights add up to 16. No share goes to
  // a pixel already written, as the targets lie to the right or in the next row.
  static const int share[4][3] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
  for (int y = 0; y < h; y++) {
    uint8_t *d = pixelat(bitmap, 0, y), *s = pixelat(copy, 0, y);
    for (int x = 0; x < w; x++, d += dn, s += sn) {
      const argb p = readpixel<sdepth>(s, spalette);
      writepixel<ddepth>(d, p, dpalette);
      const argb q = readpixel<ddepth>(d, dpalette);
      // p already contains the shares of earlier pixels, so the error covers them as well. If
      // alpha is left out, its error is 0 and cannot prevent the early exit below.
      const int err[4] = {firstchannel == 0 ? p.a - q.a : 0, p.r - q.r, p.g - q.g, p.b - q.b};
      if ((err[0] | err[1] | err[2] | err[3]) == 0) continue;
      for (const auto &o : share) {
        const int nx = x + o[0], ny = y + o[1];
        if (nx < 0 || nx >= w || ny >= h) continue;
        uint8_t *n = s + (static_cast<int64_t>(o[1]) * w + o[0]) * sn;
        argb c = readpixel<sdepth>(n, spalette);
        int *cs[4] = {&c.a, &c.r, &c.g, &c.b};
        // Division cuts toward zero, so part of the error is lost: an error of 8 hands out 3, 1, 2
        // and 0, which is 6. The sum is then packed at the copy's own depth, so a copy of few bits
        // keeps only what its channels can hold.
        for (int k = firstchannel; k < 4; k++) *cs[k] = limit(*cs[k] + err[k] * o[2] / 16);
        writepixel<sdepth>(n, c, spalette);
      }
    }
  }
}

// The same for a packed 12-, 15- or 16-bit picture from a copy of 24 or 32 bits, the colours only:
// a channel's read-back is its byte with the low bits cleared, so its error is those low bits
// (never negative: a share only adds and is limited to 255 alone). The bytes written are those of
// the pixel calls; the copy's rows are w x h pixels of sdepth, the picture's of ddepth.
template <int ddepth, int sdepth>
void diffusepacked(uint8_t *picture, uint8_t *copy, int w, int h) {
  constexpr int sn = sdepth == 32 ? 4 : 3, first = sdepth == 32 ? 1 : 0;
  // These masks are exactly the bits writepixel drops for each format: four per channel at 12
  // bits, three at 15, and three, two, three at 16. A change in the packing has to be repeated
  // here.
  constexpr int lowr = ddepth == 12 ? 15 : 7, lowg = ddepth == 12 ? 15 : ddepth == 16 ? 3 : 7, lowb = lowr;
  uint8_t *d = picture, *s = copy;
  for (int y = 0; y < h; y++) {
    const bool below = y + 1 < h;
    for (int x = 0; x < w; x++, d += 2, s += sn) {
      const int r = s[first], g = s[first + 1], b = s[first + 2];
      writepixel<ddepth>(d, argb{sdepth == 32 ? s[0] : 255, r, g, b}, nullptr);
      // At 16 bits a red of 205 is stored as 200 and leaves 5. The right neighbour gets 35 / 16 =
      // 2, the pixel below 25 / 16 = 1, and the two diagonal shares come to 0.
      const int er = r & lowr, eg = g & lowg, eb = b & lowb;
      if ((er | eg | eb) == 0) continue;
      auto share = [er, eg, eb](uint8_t *n, int weight) {
        const int nr = n[first] + er * weight / 16, ng = n[first + 1] + eg * weight / 16, nb = n[first + 2] + eb * weight / 16;
        n[first] = static_cast<uint8_t>(nr > 255 ? 255 : nr);
        n[first + 1] = static_cast<uint8_t>(ng > 255 ? 255 : ng);
        n[first + 2] = static_cast<uint8_t>(nb > 255 ? 255 : nb);
      };
      if (x + 1 < w) share(s + sn, 7);
      // The last row has only a right neighbour; the pointer into the next row must not be formed
      // into shares there.
      if (!below) continue;
      uint8_t *n = s + static_cast<int64_t>(w) * sn;
      if (x > 0) share(n - sn, 3);
      share(n, 5);
      if (x + 1 < w) share(n + sn, 1);
    }
  }
}

// diffusepacked by depths known at run time (packed and 24 or 32).
void diffusepackedby(int ddepth, int sdepth, uint8_t *picture, uint8_t *copy, int w, int h) {
  bydepth(ddepth, [&](auto d) {
    constexpr int depth = decltype(d)::value;
    // The inner test is made when compiling, so the mask tables are built only for the packed
    // formats. Another destination depth writes nothing, and any source depth but 24 is read as
    // 32, so callers check both beforehand.
    if constexpr (depth == 12 || depth == 15 || depth == 16) {
      if (sdepth == 24)
        diffusepacked<depth, 24>(picture, copy, w, h);
      else
        diffusepacked<depth, 32>(picture, copy, w, h);
    }
  });
}

bool packeddepth(int depth) { return depth == 12 || depth == 15 || depth == 16; }

}  // namespace

bool vk_bitmapditherpath_rows() { return userows; }
bool vk_bitmapditherpath_setrows(bool rows) {
  const bool previous = userows;
  userows = rows;
  return previous;
}

bool vk_bitmapditherpath_diffuse(vk_tbitmap *bitmap, vk_tbitmap *copy, int firstchannel) {
  if (!userows || (bitmap = raw(bitmap)) == nullptr || (copy = raw(copy)) == nullptr) return false;
  if (bitmap->sizex != copy->sizex || bitmap->sizey != copy->sizey || !knowndepth(bitmap->bitpixel) ||
      !knowndepth(copy->bitpixel))
    return false;
  // The quick loop does not pass on alpha errors, so it serves only calls that begin at the first
  // colour channel. Everything else takes the general loop, which reads each pixel back.
  if (firstchannel == 1 && packeddepth(bitmap->bitpixel) && (copy->bitpixel == 24 || copy->bitpixel == 32)) {
    diffusepackedby(bitmap->bitpixel, copy->bitpixel, bitmap->picture.get(), copy->picture.get(), bitmap->sizex,
                    bitmap->sizey);
    return true;
  }
  bydepth(bitmap->bitpixel, [&](auto d) {
    bydepth(copy->bitpixel,
            [&](auto s) { diffuserows<decltype(d)::value, decltype(s)::value>(bitmap, copy, firstchannel); });
  });
  return true;
}

bool vk_bitmapditherpath_convert(vk_tbitmap *bitmap, int bitpixel) {
  // The cheap tests come first, so a depth this loop does not serve is refused before raw can
  // unpack the bitmap.
  if (!userows || !packeddepth(bitpixel) || (bitmap = raw(bitmap)) == nullptr ||
      (bitmap->bitpixel != 24 && bitmap->bitpixel != 32))
    return false;
  const int size = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitpixel);
  if (size <= 0) return false;
  // The memory is not cleared, because the loop writes every pixel of the new picture.
  uint8_t *picture = static_cast<uint8_t *>(vk_mem_alloc(size, VK_HERE));
  // The old picture is the source and also the place where the errors gather, so its pixels are
  // altered on the way. It is replaced right after, and the depth is updated together with it, so
  // that the size raw checks fits the record again.
  diffusepackedby(bitpixel, bitmap->bitpixel, picture, bitmap->picture.get(), bitmap->sizex, bitmap->sizey);
  vk_bitmapprivate_setpicture(bitmap, picture, size);
  bitmap->bitpixel = bitpixel;
  return true;
}
