// Block decoder A for RGB565 and ARGB1555 pictures: the block loop, every block mode, the
// post-filter and the packed form. The two decoders share everything but the component
// arithmetic of their pixel format, which comes in as a small traits structure.
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"
#include "math/vk_math.h"
#include "ui/vk_winbox.h"

namespace {

// Components of a pixel on the 0..255 scale (alpha stays 0 in RGB565).
struct comps {
  int a, r, g, b;
};

int min255(int v) { return v > 255 ? 255 : v; }

struct rgb565 {
  static comps widen(unsigned p) {
    return {0, static_cast<int>((p >> 8) & 0xF8), static_cast<int>((p >> 3) & 0xFC), static_cast<int>((p << 3) & 0xFF)};
  }
  static uint16_t pack(comps c) {
    return static_cast<uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
  }
  // Tint factors: channels widened by repeating their top bits.
  static comps factors(unsigned f) {
    int r = (f >> 8) & 0xF8, g = (f >> 3) & 0xFC, b = (f << 3) & 0xFF;
    return {0, r | (r >> 5), g | (g >> 6), b | (b >> 5)};
  }
  // The post-filter: replaced when the threshold reaches the difference.
  static bool smooth(int threshold, int diff) { return threshold >= diff; }
  static uint16_t dithered(comps avg, int d1, int d2) {
    return pack({0, min255(avg.r + d1), min255(avg.g + d2), min255(avg.b + d1)});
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
  static bool smooth(int threshold, int diff) { return threshold > diff; }
  static uint16_t dithered(comps avg, int d1, int) {
    return pack({avg.a, min255(avg.r + d1), min255(avg.g + d1), min255(avg.b + d1)});
  }
  static const bool hasalpha = true;
};

// Bytes of a block record by opcode, the opcode included (the YUV block, 255, is measured apart).
int recordlength(int m) {
  static const uint8_t low[17] = {1, 3, 3, 6, 7, 7, 9, 9, 9, 9, 9, 9, 13, 17, 17, 21, 25};
  if (m <= 16) return low[m];
  if (m <= 128) return 2;
  if (m <= 240) return 4;
  return 5;
}

// Bytes of a YUV block record at s (opcode included), or 0 when it does not end before end.
int yuvlength(const uint8_t *s, const uint8_t *end, bool alpha) {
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

template <class F>
class decoder {
 public:
  decoder(const uint8_t *s, const uint16_t *prev, uint16_t *out, int w, int h)
      : s_(s), p_(prev), o_(out), w_(w), h_(h) {}

  const uint8_t *cursor() const { return s_; }

  // The block pass; returns false when the stream ended inside a block record.
  bool blocks(const uint8_t *end) {
    for (int j = 0; j < h_ / 8; j++)
      for (int i = 0; i < w_ / 8; i++) {
        if (s_ >= end) return false;
        int m = *s_;
        int need = m == 255 ? yuvlength(s_, end, F::hasalpha) : recordlength(m);
        if (need == 0 || end - s_ < need) return false;
        s_++;
        block(m, 8 * i, 8 * j);
      }
    return true;
  }

  void postfilter(int threshold);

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
    return F::pack({(2 * x.a + y.a + 1) / 3, (2 * x.r + y.r + 1) / 3, (2 * x.g + y.g + 1) / 3, (2 * x.b + y.b + 1) / 3});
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
  void cells(int x0, int y0, int cw, int ch, int nbytes);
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
        if (src != dst) memmove(dst, src, 16);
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
      for (int r = 0; r < 8; r++) {
        int mask = byte();
        for (int c = 0; c < 8; c++) at(x0 + c, y0 + r) = static_cast<uint16_t>((mask >> (7 - c)) & 1 ? b : a);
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
        for (int r = m == 14 ? 1 : 0; r < 8; r += m == 14 ? 2 : 1)
          for (int half = 0; half < 2; half++) {
            int index = byte();
            for (int c = 0; c < 4; c++) at(x0 + 4 * half + c, y0 + r) = pal[(index >> (6 - 2 * c)) & 3];
          }
        if (m == 14) meanrows(x0, y0);
      }
      return;
    }
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 15: {
      // Cell width and height, index bytes.
      static const uint8_t shape[16][3] = {{}, {}, {}, {4, 4, 1}, {4, 2, 2}, {2, 4, 2}, {}, {4, 1, 4}, {1, 4, 4},
                                           {}, {}, {}, {}, {}, {}, {1, 1, 16}};
      cells(x0, y0, shape[m][0], shape[m][1], shape[m][2]);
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
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) at(x0 + c, y0 + r) = static_cast<uint16_t>(colour);
}

template <class F>
void decoder<F>::gradient(int x0, int y0, unsigned tl, unsigned tr, unsigned bl, unsigned br) {
  static const int weight[8] = {8, 7, 6, 5, 3, 2, 1, 0};
  auto mixed = [](int w, comps a, comps b) {
    int v = 8 - w;
    return F::pack({(w * a.a + v * b.a + 7) >> 3, (w * a.r + v * b.r + 7) >> 3, (w * a.g + v * b.g + 7) >> 3,
                    (w * a.b + v * b.b + 7) >> 3});
  };
  comps ctl = F::widen(tl), ctr = F::widen(tr), cbl = F::widen(bl), cbr = F::widen(br);
  for (int r = 0; r < 8; r++) {
    // The end pixels of the row, packed, then the row between them from their components.
    uint16_t left = r == 0 ? static_cast<uint16_t>(tl) : r == 7 ? static_cast<uint16_t>(bl) : mixed(weight[r], ctl, cbl);
    uint16_t right = r == 0 ? static_cast<uint16_t>(tr) : r == 7 ? static_cast<uint16_t>(br) : mixed(weight[r], ctr, cbr);
    comps cl = F::widen(left), cr = F::widen(right);
    uint16_t *row = &at(x0, y0 + r);
    row[0] = left;
    row[7] = right;
    for (int c = 1; c < 7; c++) row[c] = mixed(weight[c], cl, cr);
  }
}

template <class F>
void decoder<F>::cells(int x0, int y0, int cw, int ch, int nbytes) {
  uint16_t pal[4];
  twocolours(pal);
  const uint8_t *index = s_;
  s_ += nbytes;
  int perband = 8 / cw;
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
  const uint16_t colour[8] = {static_cast<uint16_t>(e0), mean(e0, e2), static_cast<uint16_t>(e2), third(e2, e5),
                              third(e5, e2), static_cast<uint16_t>(e5), mean(e5, e7), static_cast<uint16_t>(e7)};
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) at(x0 + c, y0 + r) = colour[vertical ? r : c];
}

// Displaced copies, opcodes 17 to 240: sixteen families of fourteen members.
template <class F>
void decoder<F>::copy(int m, int x0, int y0) {
  int family = (m - 17) / 14, member = (m - 17) % 14, table = 13 - member;
  int k = byte();
  bool tinted = family >= 8;
  comps factor{0, 0, 0, 0};
  if (tinted) factor = F::factors(literal());
  const vk_tcrunchvector v = vk_crunch_vectortable[table][k];
  int sx = vk_math_iabsmodulo(x0 + v.dx, w_ - 7);
  const uint16_t *src;
  int sy;
  if (table >= 7) {
    src = p_;
    sy = vk_math_iabsmodulo(y0 + v.dy, h_ - 7);
  } else {
    src = o_;
    sy = vk_math_iabsmodulo(y0 + v.dy, y0);
  }
  // Orientation: source offset of destination pixel (c, r) = start + c * stepc + r * stepr, the
  // start in pixels and rows of the square.
  static const int8_t startx[8] = {0, 0, 7, 7, 0, 7, 7, 0}, starty[8] = {0, 7, 0, 7, 7, 0, 7, 0};
  static const int8_t cx[8] = {1, 1, -1, -1, 0, 0, 0, 0}, cy[8] = {0, 0, 0, 0, -1, 1, -1, 1};
  static const int8_t rx[8] = {0, 0, 0, 0, 1, -1, -1, 1}, ry[8] = {1, -1, 1, -1, 0, 0, 0, 0};
  int orient = family % 8;
  const int stepc = cx[orient] + cy[orient] * w_, stepr = rx[orient] + ry[orient] * w_;
  const uint16_t *first = src + (sy + starty[orient]) * w_ + sx + startx[orient];
  // Each source pixel is read just before its destination is written: where the square overlaps
  // the block, pixels written a moment earlier are read back.
  for (int r = 0; r < 8; r++) {
    const uint16_t *from = first + r * stepr;
    uint16_t *to = &at(x0, y0 + r);
    if (!tinted) {
      for (int c = 0; c < 8; c++) to[c] = from[c * stepc];
      continue;
    }
    for (int c = 0; c < 8; c++) {
      comps q = F::widen(from[c * stepc]);
      to[c] = F::pack({min255((q.a * factor.a) >> 7), min255((q.r * factor.r) >> 7), min255((q.g * factor.g) >> 7),
                       min255((q.b * factor.b) >> 7)});
    }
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
    for (int i = 0; i < 64; i++) dct[i] = i < use ? static_cast<int8_t>(s_[i]) : 0;
    s_ += n;
    vk_bitmap_blockconvertfromdct();
    for (int i = 0; i < 64; i++) samples[i] = static_cast<uint8_t>(dct[i]);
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
  memcpy(samples, vk_bitmap_waveletinverse(area0_, area1_, shift), static_cast<size_t>(size));
}

// A 4x4 chroma plane: a count, then that many packed wavelet coefficients.
template <class F>
void decoder<F>::plane4(uint8_t *samples) {
  waveletplane(samples, byte(), 2);
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

template <class F>
void decoder<F>::yuv(int x0, int y0) {
  uint8_t alpha[64], luma[64], cb[16], cr[16];
  if (F::hasalpha) plane8(alpha);
  plane8(luma);
  plane4(cb);
  plane4(cr);
  // The chroma terms of each 2x2 square, rounding included.
  int tr[16], tg[16], tb[16];
  for (int i = 0; i < 16; i++) {
    int u = cb[i] - 128, v = cr[i] - 128;
    tr[i] = 409 * v + 128;
    tg[i] = -100 * u - 208 * v + 128;
    tb[i] = 516 * u + 128;
  }
  for (int r = 0; r < 8; r++) {
    uint16_t *row = &at(x0, y0 + r);
    for (int c = 0; c < 8; c++) {
      int y = 298 * luma[c + 8 * r] - 4768, k = (c >> 1) + 4 * (r >> 1);
      row[c] = F::pack({F::hasalpha ? alpha[c + 8 * r] : 0, clamp255((y + tr[k]) >> 8), clamp255((y + tg[k]) >> 8),
                        clamp255((y + tb[k]) >> 8)});
    }
  }
}

// The smoothing pass, in place and in raster order: pixels above and to the left are already
// smoothed when a pixel is looked at. The components of a pixel travel as four 16-bit lanes of one
// word (alpha, red, green, blue), so that the nine neighbours add up without carries.
template <class F>
void decoder<F>::postfilter(int threshold) {
  const uint64_t lanes = 0x00FF00FF00FF00FFull;
  auto wide = [](unsigned p) {
    comps c = F::widen(p);
    return static_cast<uint64_t>(c.a) << 48 | static_cast<uint64_t>(c.r) << 32 | static_cast<uint64_t>(c.g) << 16 |
           static_cast<uint64_t>(c.b);
  };
  auto lane = [](uint64_t v, int i) { return static_cast<int>((v >> (16 * i)) & 0xFFFF); };
  for (int y = 0; y < h_; y++) {
    uint16_t *row = o_ + y * w_;
    const uint16_t *up = y > 0 ? row - w_ : nullptr, *down = y < h_ - 1 ? row + w_ : nullptr;
    // The window: columns x - 1, x, x + 1 of the rows above, own and below; a neighbour outside
    // the picture counts as the centre pixel, the missing row below the last as twice it.
    uint64_t a0 = 0, a1 = 0, a2 = 0, c0 = 0, c1 = 0, c2 = 0, b0 = 0, b1 = 0, b2 = 0;
    for (int x = 0; x < w_; x++) {
      if (x == 0) {
        c1 = wide(row[0]);
        a1 = up ? wide(up[0]) : c1;
        b1 = down ? wide(down[0]) : c1;
        a0 = c0 = b0 = c1;
      } else {
        a0 = a1;
        a1 = a2;
        b0 = b1;
        b1 = b2;
        c0 = wide(row[x - 1]);  // already smoothed
        c1 = c2;
      }
      if (x + 1 < w_) {
        c2 = wide(row[x + 1]);
        a2 = up ? wide(up[x + 1]) : 0;
        b2 = down ? wide(down[x + 1]) : 0;
      }
      uint64_t centre = c1;
      uint64_t l = x > 0 ? c0 : centre, rr = x + 1 < w_ ? c2 : centre;
      uint64_t al = up && x > 0 ? a0 : centre, ac = up ? a1 : centre, ar = up && x + 1 < w_ ? a2 : centre;
      uint64_t sum = al + ac + ar + l + centre + rr;
      if (down) {
        uint64_t bl = x > 0 ? b0 : centre, br = x + 1 < w_ ? b2 : centre;
        sum += ((bl >> 1) & 0x007F007F007F007Full) + b1 + ((br >> 1) & 0x007F007F007F007Full);
      } else {
        sum += 2 * centre;
      }
      uint64_t avg = (sum >> 3) & lanes;
      int diff = 0;
      for (int i = F::hasalpha ? 3 : 2; i >= 0; i--) {
        int d = lane(avg, i) - lane(centre, i);
        diff += d < 0 ? -d : d;
      }
      if (!F::smooth(threshold, diff)) continue;
      int cell = ((y & 3) << 2) | (x & 3);
      row[x] = F::dithered({lane(avg, 3), lane(avg, 2), lane(avg, 1), lane(avg, 0)}, vk_crunch_dithertable[cell],
                           vk_crunch_dithertable[16 + cell]);
    }
  }
}

// The arguments a decode accepts: the picture's byte size, or -1 when nothing may happen.
int64_t picturebytes(int width, int height, int size) {
  if (size <= 0 || width < 0 || height < 0) return -1;
  int64_t bytes = 2 * static_cast<int64_t>(width) * height;
  return bytes > size ? -1 : bytes;
}

template <class F>
int decode(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output, int width, int height,
           int size) {
  int64_t bytes = picturebytes(width, height, size);
  if (bytes < 0 || cursor == nullptr || *cursor == nullptr || output == nullptr || *output == nullptr ||
      previous == nullptr)
    return 0;
  const uint8_t *end = *cursor + (length > 0 ? length : 0);
  decoder<F> d(*cursor, previous, *output, width, height);
  const uint8_t *s = nullptr;
  if (d.blocks(end)) {
    s = d.cursor();
    if (s < end) {
      int threshold = *s++;
      if (threshold != 0) d.postfilter(threshold);
    }
  } else {
    s = d.cursor();
  }
  *cursor = s;
  *output += bytes / 2;
  return static_cast<int>(bytes);
}

template <class F>
int unpackdecode(const char *name, const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                 int width, int height, int size) {
  int64_t bytes = picturebytes(width, height, size);
  if (bytes < 0 || cursor == nullptr || *cursor == nullptr) return 0;
  vk_tstring text;
  const uint8_t *s = *cursor;
  if (length < 4) {
    snprintf(text, sizeof text, "%s error: packed picture too short!", name);
    vk_winbox_printconsol(text);
    return 0;
  }
  uint32_t n = static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
               static_cast<uint32_t>(s[3]) << 24;
  int64_t room = 2 * bytes + vk_crunch_blockscratchextra;
  if (n > room || room > 0x7fffffff) {
    snprintf(text, sizeof text, "%s error: unpacked length larger than its buffer!", name);
    vk_winbox_printconsol(text);
    return 0;
  }
  s += 4;
  uint8_t *scratch = static_cast<uint8_t *>(vk_scratchbuffer_lock(static_cast<int>(room)));
  uint8_t *dst = scratch;
  int result = 0;
  if (scratch != nullptr &&
      vk_crunch_unpackchecked(&s, length - 4, &dst, static_cast<int>(n), 0, vk_crunch_typemultiple)) {
    *cursor = s;
    const uint8_t *read = scratch;
    result = decode<F>(&read, static_cast<int>(n), previous, output, width, height, size);
  } else if (n > 0) {
    snprintf(text, sizeof text, "%s error: corrupt packed data!", name);
    vk_winbox_printconsol(text);
  }
  if (scratch != nullptr) vk_scratchbuffer_unlock(1);
  return result;
}

}  // namespace

int vk_crunch_decodeblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size) {
  return decode<rgb565>(cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodeblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                   uint16_t **output, int width, int height, int size) {
  return decode<argb1555>(cursor, length, previous, output, width, height, size);
}

int vk_crunch_unpackblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size) {
  return unpackdecode<rgb565>("vk_crunch_unpackblocksrgb565()", cursor, length, previous, output, width, height,
                              size);
}

int vk_crunch_unpackblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                   uint16_t **output, int width, int height, int size) {
  return unpackdecode<argb1555>("vk_crunch_unpackblocksargb1555()", cursor, length, previous, output, width, height,
                                size);
}
