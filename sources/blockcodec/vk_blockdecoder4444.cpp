// The opcode-block decoder of ARGB4444 pictures and its packed form. One opcode byte per 8x8
// block says how the block is rebuilt: copied, filled, drawn from a small palette in cells, rows
// or half steps, filled with a gradient, copied (plainly, tinted or by quadrants) from a square
// that a vector selects in the previous frame or in the picture already decoded, or
// transform-coded. A threshold byte at the end may start the smoothing pass.
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/vk_blocksupport.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_scratchbuffer.h"
#include "math/vk_math.h"

namespace {

// Components of a pixel word on the 0..255 scale: 16 n for a nibble n, alpha 16 n + 15 from the
// nibble 9 on.
inline vk_tcrunchcomps widen(unsigned p) {
  unsigned a = (p >> 12) & 15;
  return {static_cast<int>(16 * a + (a >= 9 ? 15 : 0)), static_cast<int>((p >> 4) & 0xF0), static_cast<int>(p & 0xF0),
          static_cast<int>((p << 4) & 0xF0)};
}

inline uint16_t pack(int a, int r, int g, int b) {
  return static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

inline uint16_t mean(unsigned p, unsigned q) {
  vk_tcrunchcomps x = widen(p), y = widen(q);
  return pack((x.a + y.a) >> 1, (x.r + y.r) >> 1, (x.g + y.g) >> 1, (x.b + y.b) >> 1);
}

// The colour one third of the way from p to q.
inline uint16_t third(unsigned p, unsigned q) {
  vk_tcrunchcomps x = widen(p), y = widen(q);
  return pack((2 * x.a + y.a + 1) / 3, (2 * x.r + y.r + 1) / 3, (2 * x.g + y.g + 1) / 3, (2 * x.b + y.b + 1) / 3);
}

// ((8 - k) p + k q + 7) >> 3 per component.
inline uint16_t mix(const vk_tcrunchcomps &x, const vk_tcrunchcomps &y, int k) {
  int j = 8 - k;
  return pack((j * x.a + k * y.a + 7) >> 3, (j * x.r + k * y.r + 7) >> 3, (j * x.g + k * y.g + 7) >> 3,
              (j * x.b + k * y.b + 7) >> 3);
}

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Bytes of a block by opcode, the opcode included; the transform-coded block (255) is measured
// from its headers.
int blocklength(int m) {
  static const uint8_t low[17] = {1, 3, 3, 6, 7, 7, 9, 9, 9, 9, 9, 9, 13, 17, 17, 21, 25};
  if (m <= 16) return low[m];
  if (m <= 128) return 2;
  if (m <= 240) return 4;
  return 5;
}

// Bytes of the transform-coded block at s, or 0 when it does not end before end: two 8x8 planes
// (header 128 and above: that many less 128 DCT coefficients; below: that many wavelet bytes),
// then two chroma counts with their bytes.
int transformlength(const uint8_t *s, const uint8_t *end) {
  const uint8_t *p = s + 1;
  for (int i = 0; i < 4; i++) {
    if (p >= end) return 0;
    int c = *p++;
    int n = i < 2 && c >= 128 ? c - 128 : c;
    if (end - p < n) return 0;
    p += n;
  }
  return static_cast<int>(p - s);
}

// Orientations: the source offset of target pixel (c, r) is start + c * stepc + r * stepr, in
// columns (x) and rows (y) of the source square.
const int8_t startx[8] = {0, 0, 7, 7, 0, 7, 7, 0}, starty[8] = {0, 7, 0, 7, 7, 0, 7, 0};
const int8_t colx[8] = {1, 1, -1, -1, 0, 0, 0, 0}, coly[8] = {0, 0, 0, 0, -1, 1, -1, 1};
const int8_t rowx[8] = {0, 0, 0, 0, 1, -1, -1, 1}, rowy[8] = {1, -1, 1, -1, 0, 0, 0, 0};

class decoder {
 public:
  decoder(const uint8_t *s, const uint16_t *prev, uint16_t *out, int w, int h)
      : s_(s), p_(prev), o_(out), w_(w), h_(h) {}

  const uint8_t *cursor() const { return s_; }

  // The block walk; false when the stream ended inside a block.
  bool blocks(const uint8_t *end) {
    for (int y0 = 0; y0 + 8 <= h_; y0 += 8)
      for (int x0 = 0; x0 + 8 <= w_; x0 += 8) {
        if (s_ >= end) return false;
        int m = *s_;
        int need = m == 255 ? transformlength(s_, end) : blocklength(m);
        if (need == 0 || end - s_ < need) return false;
        s_++;
        block(m, x0, y0);
      }
    return true;
  }

 private:
  int byte() { return *s_++; }
  unsigned word() {
    unsigned v = static_cast<unsigned>(s_[0]) << 8 | s_[1];
    s_ += 2;
    return v;
  }
  uint16_t *row(int x, int y) { return o_ + static_cast<int64_t>(y) * w_ + x; }
  // A pixel of the current frame next to the block; the missing row above the picture reads 0.
  unsigned near(int x, int y) { return y < 0 ? 0 : *row(x, y); }
  void interpolated(uint16_t *pal) {
    unsigned c0 = word(), c3 = word();
    pal[0] = static_cast<uint16_t>(c0);
    pal[1] = third(c0, c3);
    pal[2] = third(c3, c0);
    pal[3] = static_cast<uint16_t>(c3);
  }

  void block(int m, int x0, int y0);
  void cells(int x0, int y0, const uint16_t *pal, int cw, int ch);
  void halfsteprow(uint16_t *out, const uint16_t *pal, int index);
  void fullrow(uint16_t *out, const uint16_t *pal);
  void meanrows(int x0, int y0);
  void gradient(int x0, int y0, unsigned tl, unsigned tr, unsigned bl, unsigned br);
  void strips(int x0, int y0, bool rows);
  void source(int table, int x, int y, int by, const uint16_t **frame, int *sx, int *sy);
  void vectorcopy(int n, int x0, int y0, bool tinted);
  void quadcopy(int m, int x0, int y0);
  void transform(int x0, int y0);
  void plane8(uint8_t *samples);
  void wavelet(uint8_t *samples, int n, int shift);

  const uint8_t *s_;
  const uint16_t *p_;
  uint16_t *o_;
  int w_, h_;
  // The wavelet planes' own work areas (the bitmap module's wavelet state stays as it is).
  uint8_t area0_[64], area1_[64];
};

void decoder::block(int m, int x0, int y0) {
  uint16_t pal[4];
  switch (m) {
    case 0x00:
      for (int r = 0; r < 8; r++) {
        const uint16_t *from = p_ + static_cast<int64_t>(y0 + r) * w_ + x0;
        uint16_t *to = row(x0, y0 + r);
        if (from != to) memmove(to, from, 16);
      }
      return;
    case 0x01: {
      uint16_t c = static_cast<uint16_t>(word());
      for (int r = 0; r < 8; r++)
        for (int c8 = 0; c8 < 8; c8++) row(x0, y0 + r)[c8] = c;
      return;
    }
    case 0x02: {
      unsigned br = word(), tl, tr, bl;
      if (x0 == 0) {  // in the very first block the row above reads as 0
        tl = near(x0, y0 - 1);
        tr = near(x0 + 7, y0 - 1);
        bl = mean(tl, br);
      } else if (y0 == 0) {
        tl = near(x0 - 1, y0);
        tr = mean(tl, br);
        bl = near(x0 - 1, y0 + 7);
      } else {
        tl = near(x0 - 1, y0 - 1);
        tr = near(x0 + 7, y0 - 1);
        bl = near(x0 - 1, y0 + 7);
      }
      gradient(x0, y0, tl, tr, bl, br);
      return;
    }
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x07:
    case 0x08:
    case 0x0f: {
      // Cell width and height by opcode.
      static const uint8_t shape[16][2] = {{},     {}, {}, {4, 4}, {4, 2}, {2, 4}, {}, {4, 1},
                                           {1, 4}, {}, {}, {},     {},     {},     {}, {1, 1}};
      interpolated(pal);
      cells(x0, y0, pal, shape[m][0], shape[m][1]);
      return;
    }
    case 0x10:
      for (uint16_t &p : pal) p = static_cast<uint16_t>(word());
      cells(x0, y0, pal, 1, 1);
      return;
    case 0x06:
      interpolated(pal);
      halfsteprow(row(x0, y0 + 1), pal, byte());
      for (int r = 3; r < 8; r += 2) halfsteprow(row(x0, y0 + r), pal, byte());
      meanrows(x0, y0);
      return;
    case 0x0d:
      for (uint16_t &p : pal) p = static_cast<uint16_t>(word());
      for (int r = 0; r < 8; r++) halfsteprow(row(x0, y0 + r), pal, byte());
      return;
    case 0x0e:
      for (uint16_t &p : pal) p = static_cast<uint16_t>(word());
      for (int r = 1; r < 8; r += 2) fullrow(row(x0, y0 + r), pal);
      meanrows(x0, y0);
      return;
    case 0x09: {
      unsigned tl = word(), tr = word(), bl = word(), br = word();
      gradient(x0, y0, tl, tr, bl, br);
      return;
    }
    case 0x0a:
    case 0x0b:
      strips(x0, y0, m == 0x0a);
      return;
    case 0x0c: {
      unsigned c0 = word(), c1 = word();
      for (int r = 0; r < 8; r++) {
        int bits = byte();
        uint16_t *out = row(x0, y0 + r);
        for (int c = 0; c < 8; c++) out[c] = static_cast<uint16_t>((bits >> (7 - c)) & 1 ? c1 : c0);
      }
      return;
    }
    default:
      break;
  }
  if (m <= 0x80)
    vectorcopy(m - 0x11, x0, y0, false);
  else if (m <= 0xf0)
    vectorcopy(m - 0x81, x0, y0, true);
  else if (m <= 0xfe)
    quadcopy(m, x0, y0);
  else
    transform(x0, y0);
}

// Cells of cw x ch pixels in raster order, one 2-bit index each, four to an index byte from the
// top bits down.
void decoder::cells(int x0, int y0, const uint16_t *pal, int cw, int ch) {
  const uint8_t *index = s_;
  int percellrow = 8 / cw;
  s_ += 64 / (cw * ch) / 4;
  for (int r = 0; r < 8; r++) {
    uint16_t *out = row(x0, y0 + r);
    for (int c = 0; c < 8; c++) {
      int n = (r / ch) * percellrow + c / cw;
      out[c] = pal[(index[n >> 2] >> (6 - 2 * (n & 3))) & 3];
    }
  }
}

// Four indices at the pixels 0-1, 3, 5 and 7; the pixels between them are means.
void decoder::halfsteprow(uint16_t *out, const uint16_t *pal, int index) {
  unsigned a = pal[(index >> 6) & 3], b = pal[(index >> 4) & 3], c = pal[(index >> 2) & 3], d = pal[index & 3];
  out[0] = out[1] = static_cast<uint16_t>(a);
  out[2] = mean(a, b);
  out[3] = static_cast<uint16_t>(b);
  out[4] = mean(b, c);
  out[5] = static_cast<uint16_t>(c);
  out[6] = mean(c, d);
  out[7] = static_cast<uint16_t>(d);
}

void decoder::fullrow(uint16_t *out, const uint16_t *pal) {
  for (int half = 0; half < 2; half++) {
    int index = byte();
    for (int c = 0; c < 4; c++) out[4 * half + c] = pal[(index >> (6 - 2 * c)) & 3];
  }
}

// Rows 1, 3, 5 and 7 are written: row 0 repeats row 1 and rows 2, 4 and 6 are the means of their
// neighbours.
void decoder::meanrows(int x0, int y0) {
  memcpy(row(x0, y0), row(x0, y0 + 1), 16);
  for (int r = 2; r < 8; r += 2) {
    const uint16_t *above = row(x0, y0 + r - 1), *below = row(x0, y0 + r + 1);
    uint16_t *out = row(x0, y0 + r);
    for (int c = 0; c < 8; c++) out[c] = mean(above[c], below[c]);
  }
}

void decoder::gradient(int x0, int y0, unsigned tl, unsigned tr, unsigned bl, unsigned br) {
  static const int weight[8] = {0, 1, 2, 3, 5, 6, 7, 8};
  vk_tcrunchcomps ctl = widen(tl), ctr = widen(tr), cbl = widen(bl), cbr = widen(br);
  for (int r = 0; r < 8; r++) {
    uint16_t left = r == 0 ? static_cast<uint16_t>(tl) : r == 7 ? static_cast<uint16_t>(bl) : mix(ctl, cbl, weight[r]);
    uint16_t right = r == 0 ? static_cast<uint16_t>(tr) : r == 7 ? static_cast<uint16_t>(br) : mix(ctr, cbr, weight[r]);
    vk_tcrunchcomps cl = widen(left), cr = widen(right);
    uint16_t *out = row(x0, y0 + r);
    out[0] = left;
    out[7] = right;
    for (int c = 1; c < 7; c++) out[c] = mix(cl, cr, weight[c]);
  }
}

void decoder::strips(int x0, int y0, bool rows) {
  unsigned k0 = word(), k2 = word(), k5 = word(), k7 = word();
  const uint16_t g[8] = {
      static_cast<uint16_t>(k0), mean(k0, k2), static_cast<uint16_t>(k2), third(k2, k5), third(k5, k2),
      static_cast<uint16_t>(k5), mean(k5, k7), static_cast<uint16_t>(k7)};
  for (int r = 0; r < 8; r++) {
    uint16_t *out = row(x0, y0 + r);
    for (int c = 0; c < 8; c++) out[c] = g[rows ? r : c];
  }
}

// The source square of vector table T (0..6 the previous frame, 7..13 the current one) for the
// part of the block at (x, y) in the block row starting at by: the frame and its top-left pixel.
void decoder::source(int table, int x, int y, int by, const uint16_t **frame, int *sx, int *sy) {
  const vk_tcrunchvector v = vk_crunch_vectortable[13 - table][byte()];
  *sx = vk_math_iabsmodulo(x + v.dx, w_ - 7);
  if (table < 7) {
    *frame = p_;
    *sy = vk_math_iabsmodulo(y + v.dy, h_ - 7);
  } else {
    *frame = o_;
    *sy = vk_math_iabsmodulo(y + v.dy, by);
  }
}

// Vector copies: n = 14 V + T for the plain copies (opcode 0x11 + n) and the tinted ones (opcode
// 0x81 + n), whose vector index is followed by a colour word of gains (17 k / 128 for a nibble k;
// alpha from the nibble 9 on (16 k + 15) / 128). Each source pixel is read just before its target
// is written, so a square overlapping the block reads what it already wrote.
void decoder::vectorcopy(int n, int x0, int y0, bool tinted) {
  int v = n / 14;
  const uint16_t *frame;
  int sx, sy;
  source(n % 14, x0, y0, y0, &frame, &sx, &sy);
  const int64_t stepc = colx[v] + coly[v] * static_cast<int64_t>(w_),
                stepr = rowx[v] + rowy[v] * static_cast<int64_t>(w_);
  const uint16_t *first = frame + static_cast<int64_t>(sy + starty[v]) * w_ + sx + startx[v];
  if (!tinted) {
    for (int r = 0; r < 8; r++) {
      const uint16_t *from = first + r * stepr;
      uint16_t *to = row(x0, y0 + r);
      for (int c = 0; c < 8; c++) to[c] = from[c * stepc];
    }
    return;
  }
  unsigned w = word();
  int na = (w >> 12) & 15;
  int fa = na <= 8 ? 17 * na : 16 * na + 15, fr = 17 * ((w >> 8) & 15), fg = 17 * ((w >> 4) & 15), fb = 17 * (w & 15);
  for (int r = 0; r < 8; r++) {
    const uint16_t *from = first + r * stepr;
    uint16_t *to = row(x0, y0 + r);
    for (int c = 0; c < 8; c++) {
      vk_tcrunchcomps q = widen(from[c * stepc]);
      to[c] = pack(clamp255((q.a * fa) >> 7), clamp255((q.r * fr) >> 7), clamp255((q.g * fg) >> 7),
                   clamp255((q.b * fb) >> 7));
    }
  }
}

// Quad vector copies, 0xf1..0xfe: four 4x4 straight copies of table opcode - 0xf1, one vector
// index per quadrant (top-left, top-right, bottom-left, bottom-right).
void decoder::quadcopy(int m, int x0, int y0) {
  int table = m - 0xf1;
  for (int q = 0; q < 4; q++) {
    int qx = x0 + 4 * (q & 1), qy = y0 + 4 * (q >> 1);
    const uint16_t *frame;
    int sx, sy;
    source(table, qx, qy, y0, &frame, &sx, &sy);
    for (int r = 0; r < 4; r++) {
      const uint16_t *from = frame + static_cast<int64_t>(sy + r) * w_ + sx;
      uint16_t *to = row(qx, qy + r);
      for (int c = 0; c < 4; c++) to[c] = from[c];
    }
  }
}

// An 8x8 plane: a header (128 and above: that many less 128 signed DCT coefficients; below: that
// many wavelet bytes), then its bytes. Counts beyond the plane's 64 values are read past and not
// used. DCT planes go through the bitmap module's DCT buffer, wavelet planes through the
// decoder's own areas.
void decoder::plane8(uint8_t *samples) {
  int h = byte();
  if (h < 128) {
    wavelet(samples, h, 3);
    return;
  }
  int n = h - 128, use = n < 64 ? n : 64;
  int32_t *dct = vk_bitmap_getdctbuffer();
  for (int i = 0; i < 64; i++) dct[i] = i < use ? static_cast<int8_t>(s_[i]) : 0;
  s_ += n;
  vk_bitmap_blockconvertfromdct();
  for (int i = 0; i < 64; i++) samples[i] = static_cast<uint8_t>(dct[i]);
}

// n wavelet bytes of a square of side 2^shift, the missing ones 128; all n are read, at most the
// square's size used.
void decoder::wavelet(uint8_t *samples, int n, int shift) {
  int size = 1 << (2 * shift), use = n < size ? n : size;
  memcpy(area0_, s_, static_cast<size_t>(use));
  memset(area0_ + use, 128, static_cast<size_t>(size - use));
  s_ += n;
  memcpy(samples, vk_bitmap_waveletinverse(area0_, area1_, shift), static_cast<size_t>(size));
}

// The transform-coded block: alpha and luma planes of 8x8 samples, Cb and Cr of 4x4, each chroma
// sample covering 2x2 pixels; YCbCr to RGB in the BT.601 limited-range integer form.
void decoder::transform(int x0, int y0) {
  uint8_t alpha[64], luma[64], cb[16], cr[16];
  plane8(alpha);
  plane8(luma);
  wavelet(cb, byte(), 2);
  wavelet(cr, byte(), 2);
  int tr[16], tg[16], tb[16];
  for (int i = 0; i < 16; i++) {
    int u = cb[i] - 128, v = cr[i] - 128;
    tr[i] = 409 * v + 128;
    tg[i] = -100 * u - 208 * v + 128;
    tb[i] = 516 * u + 128;
  }
  for (int r = 0; r < 8; r++) {
    uint16_t *out = row(x0, y0 + r);
    for (int c = 0; c < 8; c++) {
      int l = 298 * (luma[8 * r + c] - 16), k = 4 * (r >> 1) + (c >> 1);
      out[c] =
          pack(alpha[8 * r + c], clamp255((l + tr[k]) >> 8), clamp255((l + tg[k]) >> 8), clamp255((l + tb[k]) >> 8));
    }
  }
}

}  // namespace

int vk_crunch_decodeblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  int64_t bytes = vk_crunch_picturebytes(width, height, size);
  if (bytes < 0 || cursor == nullptr || *cursor == nullptr || output == nullptr || *output == nullptr ||
      previous == nullptr)
    return 0;
  const uint8_t *end = *cursor + (length > 0 ? length : 0);
  decoder d(*cursor, previous, *output, width, height);
  bool whole = d.blocks(end);
  const uint8_t *s = d.cursor();
  if (whole && s < end) {
    int threshold = *s++;
    vk_crunch_smoothpicture(*output, width, height, threshold, vk_crunch_formatargb4444);
  }
  *cursor = s;
  *output += bytes / 2;
  return static_cast<int>(bytes);
}

int vk_crunch_unpackblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  if (vk_crunch_picturebytes(width, height, size) < 0 || cursor == nullptr || *cursor == nullptr) return 0;
  int n = 0;
  uint8_t *scratch = vk_crunch_lockpayload("vk_crunch_unpackblocksargb4444()", cursor, length, width, height, &n);
  if (scratch == nullptr) return 0;
  const uint8_t *read = scratch;
  int result = vk_crunch_decodeblocksargb4444(&read, n, previous, output, width, height, size);
  vk_scratchbuffer_unlock(1);
  return result;
}
