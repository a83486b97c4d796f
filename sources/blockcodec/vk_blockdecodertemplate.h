// The opcode-block decoder shared by the RGB565, ARGB1555 and ARGB4444 streams: the block loop
// and every block mode, written once over a small traits structure that gives the component
// arithmetic of a pixel format (widen to 0..255 components, pack back, the gains of a tint word,
// whether the transform-coded block carries an alpha plane). Private to the block decoders.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/vk_blocksupport.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "core/vk_scratchbuffer.h"
#include "math/vk_math.h"

namespace vk_blockdecoding {

typedef vk_tcrunchcomps comps;

inline int min255(int v) { return v > 255 ? 255 : v; }
inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

struct rgb565 {
  static comps widen(unsigned p) {
    return {0, static_cast<int>((p >> 8) & 0xF8), static_cast<int>((p >> 3) & 0xFC), static_cast<int>((p << 3) & 0xFF)};
  }
  static uint16_t pack(comps c) {
    return static_cast<uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
  }
  // Tint gains: channels widened by repeating their top bits.
  static comps factors(unsigned f) {
    int r = (f >> 8) & 0xF8, g = (f >> 3) & 0xFC, b = (f << 3) & 0xFF;
    return {0, r | (r >> 5), g | (g >> 6), b | (b >> 5)};
  }
  // pack on eight pixels at once, components 0..255 in 16-bit lanes.
  static __m128i packlanes(__m128i, __m128i r, __m128i g, __m128i b) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), 8),
                                     _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3)),
                        _mm_srli_epi16(b, 3));
  }
  // widen on eight pixels at once.
  static void widenlanes(__m128i p, __m128i &a, __m128i &r, __m128i &g, __m128i &b) {
    a = _mm_setzero_si128();
    r = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0xF8));
    g = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC));
    b = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xFF));
  }
  static const bool hasalpha = false;
};

struct argb1555 {
  static comps widen(unsigned p) {
    return {(p & 0x8000) ? 255 : 0, static_cast<int>((p >> 7) & 0xF8), static_cast<int>((p >> 2) & 0xF8),
            static_cast<int>((p << 3) & 0xFF)};
  }
  static uint16_t pack(comps c) {
    return static_cast<uint16_t>(((c.a & 0x80) << 8) | ((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | (c.b >> 3));
  }
  static comps factors(unsigned f) {
    int r = (f >> 7) & 0xF8, g = (f >> 2) & 0xF8, b = (f << 3) & 0xFF;
    return {(f & 0x8000) ? 255 : 0, r | (r >> 5), g | (g >> 5), b | (b >> 5)};
  }
  static __m128i packlanes(__m128i a, __m128i r, __m128i g, __m128i b) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, _mm_set1_epi16(0x80)), 8),
                                     _mm_slli_epi16(_mm_and_si128(r, f8), 7)),
                        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(g, f8), 2), _mm_srli_epi16(b, 3)));
  }
  static void widenlanes(__m128i p, __m128i &a, __m128i &r, __m128i &g, __m128i &b) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    a = _mm_srli_epi16(_mm_srai_epi16(p, 15), 8);
    r = _mm_and_si128(_mm_srli_epi16(p, 7), f8);
    g = _mm_and_si128(_mm_srli_epi16(p, 2), f8);
    b = _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xFF));
  }
  static const bool hasalpha = true;
};

// 16 n for a nibble n; alpha 16 n + 15 from the nibble 9 on.
struct argb4444 {
  static comps widen(unsigned p) {
    unsigned a = (p >> 12) & 15;
    return {static_cast<int>(16 * a + (a >= 9 ? 15 : 0)), static_cast<int>((p >> 4) & 0xF0), static_cast<int>(p & 0xF0),
            static_cast<int>((p << 4) & 0xF0)};
  }
  static uint16_t pack(comps c) {
    return static_cast<uint16_t>(((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
  }
  // Gains 17 k / 128 for a nibble k; alpha from the nibble 9 on (16 k + 15) / 128.
  static comps factors(unsigned f) {
    int a = (f >> 12) & 15;
    return {a <= 8 ? 17 * a : 16 * a + 15, 17 * static_cast<int>((f >> 8) & 15), 17 * static_cast<int>((f >> 4) & 15),
            17 * static_cast<int>(f & 15)};
  }
  static __m128i packlanes(__m128i a, __m128i r, __m128i g, __m128i b) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(a, 4), 12), _mm_slli_epi16(_mm_srli_epi16(r, 4), 8)),
                        _mm_or_si128(_mm_and_si128(g, _mm_set1_epi16(0xF0)), _mm_srli_epi16(b, 4)));
  }
  static void widenlanes(__m128i p, __m128i &a, __m128i &r, __m128i &g, __m128i &b) {
    const __m128i f0 = _mm_set1_epi16(0xF0), n = _mm_srli_epi16(p, 12);
    a = _mm_or_si128(_mm_slli_epi16(n, 4), _mm_and_si128(_mm_cmpgt_epi16(n, _mm_set1_epi16(8)), _mm_set1_epi16(15)));
    r = _mm_and_si128(_mm_srli_epi16(p, 4), f0);
    g = _mm_and_si128(p, f0);
    b = _mm_and_si128(_mm_slli_epi16(p, 4), f0);
  }
  static const bool hasalpha = true;
};

// Bytes of a block record by opcode, the opcode included (the YUV block, 255, is measured apart).
constexpr uint8_t lowrecordlengths[17] = {1, 3, 3, 6, 7, 7, 9, 9, 9, 9, 9, 9, 13, 17, 17, 21, 25};
constexpr int recordlength(int m) { return m <= 16 ? lowrecordlengths[m] : m <= 128 ? 2 : m <= 240 ? 4 : 5; }

// The record lengths of all opcodes as one table, 0 for the YUV block.
struct recordlengths {
  uint8_t bytes[256];
  constexpr recordlengths() : bytes() {
    for (int m = 0; m < 255; m++) bytes[m] = static_cast<uint8_t>(recordlength(m));
  }
};

// Bytes of a YUV block record at s (opcode included), or 0 when it does not end before end.
inline int yuvlength(const uint8_t *s, const uint8_t *end, bool alpha) {
  const uint8_t *p = s + 1;
  int planes = alpha ? 4 : 3;
  for (int i = 0; i < planes; i++) {
    if (p >= end) return 0;
    int c = *p++;
    bool square = i < planes - 2;  // the 8x8 planes come first, then the two chroma planes
    int n = square && c >= 128 ? c - 128 : c;
    if (end - p < n) return 0;
    p += n;
  }
  return static_cast<int>(p - s);
}

// The 8x8 square at square (rows stride apart) in orientation o into out (rows outstride apart),
// for a square apart from out: out pixel (c, r) is square pixel (c, r) for o = 0, (c, 7 - r) for 1,
// (7 - c, r) for 2, (7 - c, 7 - r) for 3, (r, 7 - c) for 4, (7 - r, c) for 5, (7 - r, 7 - c) for 6
// and (r, c) for 7, as (column, row).
inline void orientedsquare(const uint16_t *square, int stride, int o, uint16_t *out, int outstride) {
  __m128i v[8];
  for (int r = 0; r < 8; r++) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(square + r * stride));
  if (o >= 4) {
    // Transposed: v[x] becomes column x of the square.
    __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4), v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5), v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6), v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7), v[7] = _mm_unpackhi_epi64(b3, b7);
  }
  // Rows taken from the bottom up, and each row reversed, by orientation.
  const bool upward = o == 1 || o == 3 || o == 5 || o == 6, reversed = o == 2 || o == 3 || o == 4 || o == 6;
  for (int r = 0; r < 8; r++) {
    __m128i row = v[upward ? 7 - r : r];
    if (reversed) row = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(row, 0x1B), 0x1B), 0x4E);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + r * outstride), row);
  }
}

// Sixteen bytes moved through a register: read whole before written, as memmove would.
inline void move16(uint16_t *to, const uint16_t *from) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
}

// The four colours of a 2-bit palette as selection terms: colour 0, colour 0 ^ colour 1, colour 2
// and colour 2 ^ colour 3 in every lane.
struct palettelanes {
  __m128i c0, d01, c2, d23;
  explicit palettelanes(const uint16_t *pal)
      : c0(_mm_set1_epi16(static_cast<short>(pal[0]))),
        d01(_mm_set1_epi16(static_cast<short>(pal[0] ^ pal[1]))),
        c2(_mm_set1_epi16(static_cast<short>(pal[2]))),
        d23(_mm_set1_epi16(static_cast<short>(pal[2] ^ pal[3]))) {}
  // Eight pixels from the 2-bit indices of two bytes, the first pixel in the top bits of the first
  // byte; word holds the two bytes as they lie in memory (the first one low) in every lane.
  void row(uint16_t *out, __m128i word) const {
    // Each lane shifted so that its index comes to the lane's top two bits.
    __m128i x = _mm_mullo_epi16(word, _mm_setr_epi16(256, 1024, 4096, 16384, 1, 4, 16, 64));
    __m128i low = _mm_srai_epi16(_mm_slli_epi16(x, 1), 15), high = _mm_srai_epi16(x, 15);
    __m128i a = _mm_xor_si128(c0, _mm_and_si128(low, d01)), b = _mm_xor_si128(c2, _mm_and_si128(low, d23));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(a, _mm_and_si128(high, _mm_xor_si128(a, b))));
  }
  void row(uint16_t *out, const uint8_t *index) const {
    row(out, _mm_set1_epi16(static_cast<short>(index[0] | index[1] << 8)));
  }
  // Eight rows, rows stride apart, from sixteen index bytes.
  void square(uint16_t *out, int stride, const uint8_t *index) const {
    const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i *>(index));
    const __m128i top = _mm_unpacklo_epi16(all, all), bottom = _mm_unpackhi_epi16(all, all);
    row(out, _mm_shuffle_epi32(top, 0x00));
    row(out + stride, _mm_shuffle_epi32(top, 0x55));
    row(out + 2 * stride, _mm_shuffle_epi32(top, 0xAA));
    row(out + 3 * stride, _mm_shuffle_epi32(top, 0xFF));
    row(out + 4 * stride, _mm_shuffle_epi32(bottom, 0x00));
    row(out + 5 * stride, _mm_shuffle_epi32(bottom, 0x55));
    row(out + 6 * stride, _mm_shuffle_epi32(bottom, 0xAA));
    row(out + 7 * stride, _mm_shuffle_epi32(bottom, 0xFF));
  }
};

// The inverse Haar wavelet of a 4x4 square as the bitmap module's inverse gives it for a side of 4
// (vk_bitmap_waveletinverse with a size shift of 2), written out: p holds the 16 packed
// coefficients (the mean, the three details of the 2x2 level, then the 2x2 bands of the 4x4
// level), out receives the samples by rows.
inline void inverse4x4(const uint8_t *p, uint8_t *out) {
  // A low value l and a detail x (biased by 128) give the two samples l - d and l + d, limited
  // to 0..255: on eight pairs at once in 16-bit lanes.
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255), bias = _mm_set1_epi16(128);
  auto pairs = [&](__m128i l, __m128i x, __m128i &lo, __m128i &hi) {
    __m128i d = _mm_sub_epi16(x, bias);
    lo = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(l, d), zero), top);
    hi = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(l, d), zero), top);
  };
  // The 2x2 level: its columns, then its rows.
  int d0 = p[2] - 128, d1 = p[3] - 128;
  int top0 = clamp255(p[0] - d0), bottom0 = clamp255(p[0] + d0), top1 = clamp255(p[1] - d1), bottom1 = clamp255(p[1] + d1);
  int e0 = top1 - 128, e1 = bottom1 - 128;
  const __m128i corner = _mm_setr_epi16(static_cast<short>(clamp255(top0 - e0)), static_cast<short>(clamp255(top0 + e0)),
                                        static_cast<short>(clamp255(bottom0 - e1)),
                                        static_cast<short>(clamp255(bottom0 + e1)), 0, 0, 0, 0);
  // Rows 0 and 1 of the square (p0 p1 p4 p5, p2 p3 p6 p7) and rows 2 and 3 (p8 p9 p12 p13,
  // p10 p11 p14 p15), the 2x2 corner put in.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i first = _mm_unpacklo_epi8(bytes, zero), second = _mm_unpackhi_epi8(bytes, zero);
  first = _mm_or_si128(_mm_and_si128(first, _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1)), corner);
  const __m128i rows01 = _mm_shuffle_epi32(first, 0xD8), rows23 = _mm_shuffle_epi32(second, 0xD8);
  // The 4x4 level, columns first: rows 0 and 1 as low values with rows 2 and 3 as details give
  // rows 0 and 2 (low samples) and rows 1 and 3 (high samples) ...
  __m128i even, odd;
  pairs(rows01, rows23, even, odd);
  __m128i y01 = _mm_unpacklo_epi64(even, odd), y23 = _mm_unpackhi_epi64(even, odd);
  // ... then rows: columns 0 and 1 of each row with columns 2 and 3.
  y01 = _mm_shuffle_epi32(y01, 0xD8);
  y23 = _mm_shuffle_epi32(y23, 0xD8);
  __m128i lo, hi;
  pairs(_mm_unpacklo_epi64(y01, y23), _mm_unpackhi_epi64(y01, y23), lo, hi);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   _mm_packus_epi16(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)));
}

// Eight pixels of a row from YCbCr samples in the BT.601 studio-range integer form: the luma
// samples, the alpha samples (null: 0), and the chroma terms of the four pixel pairs (tr = 409 v +
// 128, tg = -100 u - 208 v + 128, tb = 516 u + 128 for u = Cb - 128, v = Cr - 128). Each
// component is (298 (Y - 16) + term) >> 8 limited to 0..255, then packed by the format.
template <class F>
inline void ycbcrrow(const uint8_t *luma, const uint8_t *alpha, const int32_t *tr, const int32_t *tg, const int32_t *tb,
                     uint16_t *out) {
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(luma)), zero);
  // 298 Y - 4768 in 32-bit lanes: 298 Y is the 16-bit product's low and high halves.
  __m128i lo16 = _mm_mullo_epi16(l, _mm_set1_epi16(298)), hi16 = _mm_mulhi_epu16(l, _mm_set1_epi16(298));
  const __m128i bias = _mm_set1_epi32(4768);
  __m128i y0 = _mm_sub_epi32(_mm_unpacklo_epi16(lo16, hi16), bias),
          y1 = _mm_sub_epi32(_mm_unpackhi_epi16(lo16, hi16), bias);
  auto component = [&](const int32_t *term) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(term));
    __m128i t0 = _mm_shuffle_epi32(t, 0x50), t1 = _mm_shuffle_epi32(t, 0xFA);  // each term twice
    __m128i v = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(y0, t0), 8), _mm_srai_epi32(_mm_add_epi32(y1, t1), 8));
    return _mm_min_epi16(_mm_max_epi16(v, zero), top);
  };
  __m128i r = component(tr), g = component(tg), b = component(tb);
  __m128i a = alpha ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(alpha)), zero) : zero;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), F::packlanes(a, r, g, b));
}

template <class F>
class decoder {
 public:
  decoder(const uint8_t *s, const uint16_t *prev, uint16_t *out, int w, int h)
      : s_(s), p_(prev), o_(out), w_(w), h_(h) {
    uint64_t p = reinterpret_cast<uintptr_t>(prev), o = reinterpret_cast<uintptr_t>(out), n = 2 * uint64_t(w) * h;
    apart_ = p + n <= o || o + n <= p;
  }

  const uint8_t *cursor() const { return s_; }

  // The block pass; returns false when the stream ended inside a block record.
  bool blocks(const uint8_t *end) {
    static constexpr recordlengths lengths;
    for (int j = 0; j < h_ / 8; j++)
      for (int i = 0; i < w_ / 8; i++) {
        if (s_ >= end) return false;
        int m = *s_;
        int need = m == 255 ? yuvlength(s_, end, F::hasalpha) : lengths.bytes[m];
        if (need == 0 || end - s_ < need) return false;
        if (m == 0 && apart_ && i + 1 < w_ / 8 && end - s_ > 1 && s_[1] == 0) {
          // A run of kept blocks from a separate previous picture: copied row by row at once.
          int n = 2;
          while (i + n < w_ / 8 && end - s_ > n && s_[n] == 0) n++;
          for (int r = 0; r < 8; r++) memcpy(&at(8 * i, 8 * j + r), p_ + (8 * j + r) * w_ + 8 * i, 16 * size_t(n));
          s_ += n;
          i += n - 1;
          continue;
        }
        s_++;
        block(m, 8 * i, 8 * j);
      }
    return true;
  }

 private:
  int byte() { return *s_++; }
  unsigned literal() {
    unsigned v = static_cast<unsigned>(s_[0]) << 8 | s_[1];
    s_ += 2;
    return v;
  }
  uint16_t &at(int x, int y) { return o_[y * w_ + x]; }
  // A pixel of O next to a block; rows above the picture read as 0.
  unsigned near(int x, int y) { return y < 0 ? 0 : o_[y * w_ + x]; }

  static uint16_t mean(unsigned a, unsigned b) {
    comps x = F::widen(a), y = F::widen(b);
    return F::pack({(x.a + y.a) >> 1, (x.r + y.r) >> 1, (x.g + y.g) >> 1, (x.b + y.b) >> 1});
  }
  static uint16_t third(unsigned a, unsigned b) {
    comps x = F::widen(a), y = F::widen(b);
    return F::pack(
        {(2 * x.a + y.a + 1) / 3, (2 * x.r + y.r + 1) / 3, (2 * x.g + y.g + 1) / 3, (2 * x.b + y.b + 1) / 3});
  }
  // A pixel times the gains of a tint word (factor / 128 per component).
  static uint16_t tint(unsigned p, const comps &factor) {
    comps q = F::widen(p);
    return F::pack({min255((q.a * factor.a) >> 7), min255((q.r * factor.r) >> 7), min255((q.g * factor.g) >> 7),
                    min255((q.b * factor.b) >> 7)});
  }
  // The two-colour palette of the literal colours c0 and c3: c0, the two thirds between, c3.
  void twocolours(uint16_t *pal) {
    unsigned c0 = literal(), c3 = literal();
    pal[0] = static_cast<uint16_t>(c0);
    pal[1] = third(c0, c3);
    pal[2] = third(c3, c0);
    pal[3] = static_cast<uint16_t>(c3);
  }

  void block(int m, int x0, int y0);
  void fill(int x0, int y0, unsigned colour);
  void gradient(int x0, int y0, unsigned tl, unsigned tr, unsigned bl, unsigned br);
  template <int cw, int ch>
  void cells(int x0, int y0);
  void sampledrow(int x0, int y, const uint16_t *pal, int index);
  void meanrows(int x0, int y0);
  void ramp(int x0, int y0, bool vertical);
  void copy(int m, int x0, int y0);
  void quadrants(int m, int x0, int y0);
  void yuv(int x0, int y0);
  void plane8(uint8_t *samples);
  void plane4(uint8_t *samples);
  void waveletplane(uint8_t *samples, int n, int shift);

  const uint8_t *s_;
  const uint16_t *p_;
  uint16_t *o_;
  int w_, h_;
  bool apart_;  // the previous picture and the output share no pixel
  // The wavelet planes' own work areas.
  uint8_t area0_[64], area1_[64];
};

template <class F>
void decoder<F>::block(int m, int x0, int y0) {
  switch (m) {
    case 0:
      for (int r = 0; r < 8; r++) {
        const uint16_t *src = p_ + (y0 + r) * w_ + x0;
        uint16_t *dst = &at(x0, y0 + r);
        if (src != dst) move16(dst, src);
      }
      return;
    case 1:
      fill(x0, y0, literal());
      return;
    case 2: {
      unsigned br = literal(), tl, tr, bl;
      if (x0 > 0 && y0 > 0) {
        tl = near(x0 - 1, y0 - 1);
        tr = near(x0 + 7, y0 - 1);
        bl = near(x0 - 1, y0 + 7);
      } else if (x0 > 0) {
        tl = near(x0 - 1, y0);
        tr = mean(tl, br);
        bl = near(x0 - 1, y0 + 7);
      } else {  // the first block column; in the very first block the row above reads as 0
        tl = near(x0, y0 - 1);
        tr = near(x0 + 7, y0 - 1);
        bl = mean(tl, br);
      }
      gradient(x0, y0, tl, tr, bl, br);
      return;
    }
    case 6: {
      uint16_t pal[4];
      twocolours(pal);
      for (int k = 0; k < 4; k++) sampledrow(x0, y0 + 2 * k + 1, pal, byte());
      meanrows(x0, y0);
      return;
    }
    case 9: {
      unsigned tl = literal(), tr = literal(), bl = literal(), br = literal();
      gradient(x0, y0, tl, tr, bl, br);
      return;
    }
    case 10:
    case 11:
      ramp(x0, y0, m == 10);
      return;
    case 12: {
      unsigned a = literal(), b = literal();
      const __m128i ca = _mm_set1_epi16(static_cast<short>(a)), dab = _mm_set1_epi16(static_cast<short>(a ^ b));
      const __m128i bit = _mm_setr_epi16(128, 64, 32, 16, 8, 4, 2, 1);
      for (int r = 0; r < 8; r++) {
        // Lanes whose mask bit is set take b.
        __m128i set = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<short>(byte())), bit), bit);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&at(x0, y0 + r)), _mm_xor_si128(ca, _mm_and_si128(set, dab)));
      }
      return;
    }
    case 13:
    case 14:
    case 16: {
      uint16_t pal[4];
      for (uint16_t &p : pal) p = static_cast<uint16_t>(literal());
      if (m == 13) {
        for (int r = 0; r < 8; r++) sampledrow(x0, y0 + r, pal, byte());
      } else {
        const palettelanes lanes(pal);
        if (m == 16) {
          lanes.square(&at(x0, y0), w_, s_);
          s_ += 16;
        } else {
          for (int r = 1; r < 8; r += 2, s_ += 2) lanes.row(&at(x0, y0 + r), s_);
          meanrows(x0, y0);
        }
      }
      return;
    }
    // Cells of a width and height, one 2-bit index each.
    case 3:
      cells<4, 4>(x0, y0);
      return;
    case 4:
      cells<4, 2>(x0, y0);
      return;
    case 5:
      cells<2, 4>(x0, y0);
      return;
    case 7:
      cells<4, 1>(x0, y0);
      return;
    case 8:
      cells<1, 4>(x0, y0);
      return;
    case 15: {
      uint16_t pal[4];
      twocolours(pal);
      palettelanes(pal).square(&at(x0, y0), w_, s_);
      s_ += 16;
      return;
    }
    default:
      break;
  }
  if (m <= 240)
    copy(m, x0, y0);
  else if (m <= 254)
    quadrants(m, x0, y0);
  else
    yuv(x0, y0);
}

template <class F>
void decoder<F>::fill(int x0, int y0, unsigned colour) {
  const __m128i v = _mm_set1_epi16(static_cast<short>(colour));
  for (int r = 0; r < 8; r++) _mm_storeu_si128(reinterpret_cast<__m128i *>(&at(x0, y0 + r)), v);
}

// Every pixel is (w a + (8 - w) b + 7) >> 3 per component of two packed pixels, with the weights
// 8, 7, 6, 5, 3, 2, 1, 0 by position: down the left and right columns between the corners, then
// along each row between its two packed ends (the weights 8 and 0 give the ends back unchanged).
template <class F>
void decoder<F>::gradient(int x0, int y0, unsigned tl, unsigned tr, unsigned bl, unsigned br) {
  const __m128i nearer = _mm_setr_epi16(8, 7, 6, 5, 3, 2, 1, 0), farther = _mm_setr_epi16(0, 1, 2, 3, 5, 6, 7, 8);
  const __m128i rounding = _mm_set1_epi16(7);
  auto mixed = [&](int a, int b) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(nearer, _mm_set1_epi16(static_cast<short>(a))),
                                                      _mm_mullo_epi16(farther, _mm_set1_epi16(static_cast<short>(b)))),
                                        rounding),
                          3);
  };
  auto column = [&](unsigned top, unsigned bottom) {
    comps t = F::widen(top), b = F::widen(bottom);
    return F::packlanes(mixed(t.a, b.a), mixed(t.r, b.r), mixed(t.g, b.g), mixed(t.b, b.b));
  };
  // The components of the packed end pixels, lane r for row r.
  alignas(16) int16_t left[4][8], right[4][8];
  __m128i a, r, g, b;
  F::widenlanes(column(tl, bl), a, r, g, b);
  _mm_store_si128(reinterpret_cast<__m128i *>(left[0]), a);
  _mm_store_si128(reinterpret_cast<__m128i *>(left[1]), r);
  _mm_store_si128(reinterpret_cast<__m128i *>(left[2]), g);
  _mm_store_si128(reinterpret_cast<__m128i *>(left[3]), b);
  F::widenlanes(column(tr, br), a, r, g, b);
  _mm_store_si128(reinterpret_cast<__m128i *>(right[0]), a);
  _mm_store_si128(reinterpret_cast<__m128i *>(right[1]), r);
  _mm_store_si128(reinterpret_cast<__m128i *>(right[2]), g);
  _mm_store_si128(reinterpret_cast<__m128i *>(right[3]), b);
  for (int y = 0; y < 8; y++) {
    __m128i row = F::packlanes(mixed(left[0][y], right[0][y]), mixed(left[1][y], right[1][y]),
                               mixed(left[2][y], right[2][y]), mixed(left[3][y], right[3][y]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&at(x0, y0 + y)), row);
  }
}

template <class F>
template <int cw, int ch>
void decoder<F>::cells(int x0, int y0) {
  uint16_t pal[4];
  twocolours(pal);
  const uint8_t *index = s_;
  const int perband = 8 / cw;
  s_ += (8 / ch) * perband / 4;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      int n = (r / ch) * perband + c / cw;
      at(x0 + c, y0 + r) = pal[(index[n >> 2] >> (6 - 2 * (n & 3))) & 3];
    }
}

template <class F>
void decoder<F>::sampledrow(int x0, int y, const uint16_t *pal, int index) {
  unsigned s0 = pal[(index >> 6) & 3], s1 = pal[(index >> 4) & 3], s2 = pal[(index >> 2) & 3], s3 = pal[index & 3];
  uint16_t *row = &at(x0, y);
  row[0] = row[1] = static_cast<uint16_t>(s0);
  row[2] = mean(s0, s1);
  row[3] = static_cast<uint16_t>(s1);
  row[4] = mean(s1, s2);
  row[5] = static_cast<uint16_t>(s2);
  row[6] = mean(s2, s3);
  row[7] = static_cast<uint16_t>(s3);
}

// Rows 1, 3, 5 and 7 are written: row 0 repeats row 1, rows 2, 4 and 6 are the means of their
// neighbours.
template <class F>
void decoder<F>::meanrows(int x0, int y0) {
  memcpy(&at(x0, y0), &at(x0, y0 + 1), 16);
  for (int k = 1; k < 4; k++)
    for (int c = 0; c < 8; c++) at(x0 + c, y0 + 2 * k) = mean(at(x0 + c, y0 + 2 * k - 1), at(x0 + c, y0 + 2 * k + 1));
}

template <class F>
void decoder<F>::ramp(int x0, int y0, bool vertical) {
  unsigned e0 = literal(), e2 = literal(), e5 = literal(), e7 = literal();
  const uint16_t colour[8] = {
      static_cast<uint16_t>(e0), mean(e0, e2), static_cast<uint16_t>(e2), third(e2, e5), third(e5, e2),
      static_cast<uint16_t>(e5), mean(e5, e7), static_cast<uint16_t>(e7)};
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) at(x0 + c, y0 + r) = colour[vertical ? r : c];
}

// Displaced copies, opcodes 17 to 240: sixteen families of fourteen members, the member giving
// the vector table (tables 7 to 13 copy from the previous picture).
template <class F>
void decoder<F>::copy(int m, int x0, int y0) {
  int family = (m - 17) / 14, table = 13 - (m - 17) % 14, orient = family % 8;
  bool tinted = family >= 8, previous = table >= 7;
  int k = byte();
  comps factor{0, 0, 0, 0};
  if (tinted) factor = F::factors(literal());
  const vk_tcrunchvector v = vk_crunch_vectortable[table][k];
  int sx = vk_math_iabsmodulo(x0 + v.dx, w_ - 7);
  const uint16_t *src = previous ? p_ : o_;
  int sy = vk_math_iabsmodulo(y0 + v.dy, previous ? h_ - 7 : y0);
  // Orientation: source offset of destination pixel (c, r) = start + c * stepc + r * stepr, the
  // start in pixels and rows of the square.
  static const int8_t startx[8] = {0, 0, 7, 7, 0, 7, 7, 0}, starty[8] = {0, 7, 0, 7, 7, 0, 7, 0};
  static const int8_t cx[8] = {1, 1, -1, -1, 0, 0, 0, 0}, cy[8] = {0, 0, 0, 0, -1, 1, -1, 1};
  static const int8_t rx[8] = {0, 0, 0, 0, 1, -1, -1, 1}, ry[8] = {1, -1, 1, -1, 0, 0, 0, 0};
  const int stepc = cx[orient] + cy[orient] * w_, stepr = rx[orient] + ry[orient] * w_;
  const uint16_t *first = src + (sy + starty[orient]) * w_ + sx + startx[orient];
  // Each source pixel is read just before its destination is written: where the square overlaps
  // the block, pixels written a moment earlier are read back. A square that lies apart from the
  // block is turned as a whole.
  const uint16_t *square = src + sy * w_ + sx, *blocklo = &at(x0, y0), *blockhi = &at(x0 + 7, y0 + 7);
  if (reinterpret_cast<uintptr_t>(square + 7 * w_ + 7) < reinterpret_cast<uintptr_t>(blocklo) ||
      reinterpret_cast<uintptr_t>(square) > reinterpret_cast<uintptr_t>(blockhi)) {
    uint16_t *to = &at(x0, y0);
    if (!tinted) {
      orientedsquare(square, w_, orient, to, w_);
      return;
    }
    uint16_t turned[64];
    orientedsquare(square, w_, orient, turned, 8);
    const __m128i fa = _mm_set1_epi16(static_cast<short>(factor.a)), fr = _mm_set1_epi16(static_cast<short>(factor.r)),
                  fg = _mm_set1_epi16(static_cast<short>(factor.g)), fb = _mm_set1_epi16(static_cast<short>(factor.b));
    // q f >> 7 of components and gains up to 255: the 16-bit product is exact when read unsigned.
    const __m128i top = _mm_set1_epi16(255);
    auto scaled = [&top](__m128i q, __m128i f) { return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(q, f), 7), top); };
    for (int r = 0; r < 8; r++) {
      __m128i a, red, g, b;
      F::widenlanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(turned + 8 * r)), a, red, g, b);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + r * w_),
                       F::packlanes(scaled(a, fa), scaled(red, fr), scaled(g, fg), scaled(b, fb)));
    }
    return;
  }
  for (int r = 0; r < 8; r++) {
    const uint16_t *from = first + r * stepr;
    uint16_t *to = &at(x0, y0 + r);
    if (!tinted) {
      for (int c = 0; c < 8; c++) to[c] = from[c * stepc];
      continue;
    }
    for (int c = 0; c < 8; c++) to[c] = tint(from[c * stepc], factor);
  }
}

template <class F>
void decoder<F>::quadrants(int m, int x0, int y0) {
  int table = 254 - m;
  for (int q = 0; q < 4; q++) {
    const vk_tcrunchvector v = vk_crunch_vectortable[table][byte()];
    int qx = x0 + 4 * (q & 1), qy = y0 + 4 * (q >> 1);
    int sx = vk_math_iabsmodulo(qx + v.dx, w_ - 7);
    const uint16_t *src = table >= 7 ? p_ : o_;
    int sy = table >= 7 ? vk_math_iabsmodulo(qy + v.dy, h_ - 7) : vk_math_iabsmodulo(qy + v.dy, y0);
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 4; c++) at(qx + c, qy + r) = src[(sy + r) * w_ + sx + c];
  }
}

// An 8x8 plane: a plane code (128 and above: that many less 128 DCT coefficients, signed; below:
// that many packed wavelet coefficients), then its bytes. Counts beyond the plane's 64 values are
// consumed and not used. DCT planes go through the bitmap module's DCT buffer, which keeps the
// samples of the last one; wavelet planes through the decoder's own two areas, so that a wavelet
// state a script holds open is left as it was.
template <class F>
void decoder<F>::plane8(uint8_t *samples) {
  int code = byte();
  if (code >= 128) {
    int n = code - 128, use = n < 64 ? n : 64;
    int32_t *dct = vk_bitmap_getdctbuffer();
    for (int i = 0; i < use; i++) dct[i] = static_cast<int8_t>(s_[i]);
    memset(dct + use, 0, sizeof(int32_t) * static_cast<size_t>(64 - use));
    s_ += n;
    vk_bitmap_blockconvertfromdct();
    // The low byte of each sample, sixteen at a time.
    const __m128i low = _mm_set1_epi32(0xFF);
    for (int i = 0; i < 64; i += 16) {
      __m128i v[4];
      for (int k = 0; k < 4; k++)
        v[k] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dct + i + 4 * k)), low);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(samples + i),
                       _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
    }
    return;
  }
  waveletplane(samples, code, 3);
}

// n packed wavelet coefficients of a square of side 2^shift (the rest of the square zero details,
// 128); at most the square's size of them is used, all n are consumed.
template <class F>
void decoder<F>::waveletplane(uint8_t *samples, int n, int shift) {
  int size = 1 << (2 * shift), use = n < size ? n : size;
  memcpy(area0_, s_, static_cast<size_t>(use));
  memset(area0_ + use, 128, static_cast<size_t>(size - use));
  s_ += n;
  if (shift == 2)
    inverse4x4(area0_, samples);
  else
    memcpy(samples, vk_bitmap_waveletinverse(area0_, area1_, shift), static_cast<size_t>(size));
}

// A 4x4 chroma plane: a count, then that many packed wavelet coefficients.
template <class F>
void decoder<F>::plane4(uint8_t *samples) {
  waveletplane(samples, byte(), 2);
}

template <class F>
void decoder<F>::yuv(int x0, int y0) {
  uint8_t alpha[64], luma[64], cb[16], cr[16];
  if (F::hasalpha) plane8(alpha);
  plane8(luma);
  plane4(cb);
  plane4(cr);
  // The chroma terms of each 2x2 square, rounding included.
  int32_t tr[16], tg[16], tb[16];
  for (int i = 0; i < 16; i++) {
    int u = cb[i] - 128, v = cr[i] - 128;
    tr[i] = 409 * v + 128;
    tg[i] = -100 * u - 208 * v + 128;
    tb[i] = 516 * u + 128;
  }
  for (int r = 0; r < 8; r++) {
    int k = 4 * (r >> 1);
    ycbcrrow<F>(luma + 8 * r, F::hasalpha ? alpha + 8 * r : nullptr, tr + k, tg + k, tb + k, &at(x0, y0 + r));
  }
}

// The block pass over a whole picture and the threshold byte after it: the stream is read up to
// end; a stream that ends inside a block leaves that block and the rest as the output held them
// and skips the smoothing pass. Returns the cursor after the last byte read.
template <class F>
const uint8_t *decodepicture(const uint8_t *s, const uint8_t *end, const uint16_t *previous, uint16_t *output,
                             int width, int height, int format) {
  decoder<F> d(s, previous, output, width, height);
  bool whole = d.blocks(end);
  s = d.cursor();
  if (whole && s < end) vk_crunch_smoothpicture(output, width, height, *s++, format);
  return s;
}

// A whole decode of a picture's stream: the argument checks, the block pass and the threshold
// byte, *cursor past the bytes read and *output past the picture.
template <class F>
int decodestream(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output, int width, int height,
                 int size, int format) {
  int64_t bytes = vk_crunch_picturebytes(width, height, size);
  if (bytes < 0 || cursor == nullptr || *cursor == nullptr || output == nullptr || *output == nullptr ||
      previous == nullptr)
    return 0;
  const uint8_t *end = *cursor + (length > 0 ? length : 0);
  *cursor = decodepicture<F>(*cursor, end, previous, *output, width, height, format);
  *output += bytes / 2;
  return static_cast<int>(bytes);
}

// The packed form: the payload unpacked into a scratch buffer (refusals reported under name),
// then decoded as above.
template <class F>
int decodepacked(const char *name, const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                 int width, int height, int size, int format) {
  if (vk_crunch_picturebytes(width, height, size) < 0 || cursor == nullptr || *cursor == nullptr) return 0;
  int n = 0;
  uint8_t *scratch = vk_crunch_lockpayload(name, cursor, length, width, height, &n);
  if (scratch == nullptr) return 0;
  const uint8_t *read = scratch;
  int result = decodestream<F>(&read, n, previous, output, width, height, size, format);
  vk_scratchbuffer_unlock(1);
  return result;
}
}  // namespace vk_blockdecoding
