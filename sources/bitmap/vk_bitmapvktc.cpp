// Bitmap module: the texture-compression kinds. Sizes of every kind, the S3TC, engine 8x8 block
// and 4-bit paletted decoders, the dispatch to the VQ, DCT, wavelet and ETC decoders, and the
// picture a decoder writes into.
#include <cstring>

#include "bitmap/vk_bitmapcodecprivate.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"

// ---------------------------------------------------------------------------------------------
// The picture a decoder writes

bool vk_bitmapcodec_begin(vk_tbitmapcodectarget *t, vk_tbitmap *bitmap, int bitpixel) {
  if (bitmap == nullptr) return false;
  int size = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitpixel);
  *t = {bitmap, nullptr, bitmap->sizex, bitmap->sizey, bitpixel, bitmap->ptrpalette, nullptr, 0, -1, 0};
  // Pixels are written in place only when the bitmap is uncrunched, has the wanted depth and a
  // large enough buffer. Otherwise they go to a cleared buffer held by the target, and the bitmap
  // keeps its old picture, depth and size until vk_bitmapcodec_commit.
  if (bitmap->crunch == 0 && bitmap->bitpixel == bitpixel && bitmap->picture != nullptr && bitmap->size >= size) {
    t->pixels = bitmap->picture;
  } else if (size > 0) {
    t->fresh = t->pixels = static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE));
    t->freshsize = size;
  } else {
    t->bitpixel = 0;  // a depth without pixels: nothing is written
  }
  return true;
}

void vk_bitmapcodec_commit(vk_tbitmapcodectarget *t) {
  // No fresh buffer means the decoder wrote straight into the bitmap's own picture, so there is
  // nothing to swap.
  if (t->fresh == nullptr) return;
  vk_tbitmap *b = t->bitmap;
  uint8_t *old = b->picture;
  b->picture = t->fresh;
  b->size = t->freshsize;
  b->bitpixel = t->bitpixel;
  b->crunch = 0;
  vk_mem_dealloc(old, VK_HERE);
  // The bitmap owns the buffer now; clearing the pointer keeps a later vk_bitmapcodec_abandon from
  // freeing it.
  t->fresh = nullptr;
}

void vk_bitmapcodec_abandon(vk_tbitmapcodectarget *t) {
  vk_mem_dealloc(t->fresh, VK_HERE);
  t->fresh = nullptr;
}

int vk_bitmapcodec_nearest(const uint8_t *palette, int a, int r, int g, int b) {
  int best = 0, bestdistance = INT32_MAX;
  for (int k = 0; k < 256; k++, palette += 4) {
    int da = palette[0] - a, dr = palette[1] - r, dg = palette[2] - g, db = palette[3] - b;
    int d = da * da + dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index among equally near entries.
    if (d < bestdistance) {
      bestdistance = d;
      best = k;
      if (d == 0) break;  // nothing comes nearer than an equal entry
    }
  }
  return best;
}

void vk_bitmapcodec_get(const vk_tbitmapcodectarget &t, int x, int y, int *a, int *r, int *g, int *b) {
  // On this return, and for a missing palette or an unlisted depth, the outputs keep what the
  // caller put in them, so callers must preset them.
  if (t.pixels == nullptr || t.sizex <= 0 || t.sizey <= 0) return;
  // Coordinates outside the picture are clamped, so a block that overhangs the edge reads the last
  // column or row again: in a picture 5 wide, x = 7 reads x = 4.
  x = x < 0 ? 0 : (x >= t.sizex ? t.sizex - 1 : x);
  y = y < 0 ? 0 : (y >= t.sizey ? t.sizey - 1 : y);
  size_t i = static_cast<size_t>(y) * static_cast<size_t>(t.sizex) + static_cast<size_t>(x);
  const uint8_t *p = t.pixels;
  // The two-byte depths are stored low byte first; for the others w is not used.
  int w = (t.bitpixel == 12 || t.bitpixel == 15 || t.bitpixel == 16) ? p[i * 2] | (p[i * 2 + 1] << 8) : 0;
  switch (t.bitpixel) {
    case 8:
      if (t.palette == nullptr) return;
      p = t.palette + p[i] * 4;
      *a = p[0];
      *r = p[1];
      *g = p[2];
      *b = p[3];
      return;
    case 12:
      *a = (w >> 8) & 0xF0;
      // Only alpha above 0x80 gets its low bits filled: 0xF0 becomes 0xFF and 0x90 becomes 0x9F,
      // while 0x80 stays 0x80.
      if (*a > 0x80) *a += 0x0F;
      *r = (w >> 4) & 0xF0;
      *g = w & 0xF0;
      *b = (w << 4) & 0xFF;
      return;
    case 15:
      *a = (w & 0x8000) ? 255 : 0;
      *r = (w >> 7) & 0xF8;
      *g = (w >> 2) & 0xF8;
      *b = (w << 3) & 0xFF;
      return;
    case 16:
      *a = 255;
      *r = (w >> 8) & 0xF8;
      *g = (w >> 3) & 0xFC;
      *b = (w << 3) & 0xFF;
      return;
    case 24:
      p += i * 3;
      *a = 255;
      *r = p[0];
      *g = p[1];
      *b = p[2];
      return;
    case 32:
      p += i * 4;
      *a = p[0];
      *r = p[1];
      *g = p[2];
      *b = p[3];
      return;
    default:
      return;
  }
}

namespace {

// Values of the studio-range conversion: 298 (Y - 16) + 128 per luminance, and the limit to
// 0..255 of a shifted sum (whose range is -277 .. 534).
struct ycbcrtables {
  int luma[256];
  uint8_t limit[1024];
  ycbcrtables() {
    // The added 128 rounds the later shift by 8. Y = 16 gives 128, which shifts to 0, and Y = 235
    // gives 65390, which shifts to 255.
    for (int y = 0; y < 256; y++) luma[y] = 298 * y - 4768 + 128;
    // Entry v stands for the sum v - 384, so the table covers -384..639 and readers must index it
    // from its middle, as putycbcr does.
    for (int v = 0; v < 1024; v++) limit[v] = static_cast<uint8_t>(vk_bitmapcodec_limit(v - 384));
  }
};
const ycbcrtables g_ycbcr;

// The YCbCr square written at a depth known at compile time (0: any depth, through the writer).
template <int depth>
void putycbcr(const vk_tbitmapcodectarget &t, int x0, int y0, int side, const uint8_t *luma, const uint8_t *alpha,
              const uint8_t *cb, const uint8_t *cr) {
  // The square is cut at the right and bottom edges only, so x0 and y0 must not be negative.
  int w = t.sizex - x0 < side ? t.sizex - x0 : side, h = t.sizey - y0 < side ? t.sizey - y0 : side;
  int half = side >> 1;
  // One sum per chroma column: 128 entries limit side to 256.
  int radd[128], gadd[128], badd[128];
  const uint8_t *limit = g_ycbcr.limit + 384;
  for (int row = 0; row < h; row++) {
    // Chroma has half the resolution both ways, so its sums are worked out on even rows and used
    // again for the odd row below.
    if ((row & 1) == 0) {
      const uint8_t *b = cb + (row >> 1) * half, *r = cr + (row >> 1) * half;
      for (int c = 0; c < (w + 1) >> 1; c++) {
        int d = b[c] - 128, e = r[c] - 128;
        radd[c] = 409 * e;
        gadd[c] = -100 * d - 208 * e;
        badd[c] = 516 * d;
      }
    }
    const uint8_t *y = luma + row * side, *a = alpha ? alpha + row * side : nullptr;
    uint8_t *p = depth ? t.pixels + (static_cast<size_t>(y0 + row) * t.sizex + x0) * (depth / 8) : nullptr;
    for (int col = 0; col < w; col++) {
      int c = g_ycbcr.luma[y[col]], k = col >> 1;
      // Example: Y = 128, Cb = 128, Cr = 255 gives c = 33504, radd = 51943 and gadd = -26416. The
      // shifted sums are 333, 27 and 130, and the limit table turns them into 255, 27, 130.
      int R = limit[(c + radd[k]) >> 8], G = limit[(c + gadd[k]) >> 8], B = limit[(c + badd[k]) >> 8];
      if (depth == 24) {
        p[0] = static_cast<uint8_t>(R);
        p[1] = static_cast<uint8_t>(G);
        p[2] = static_cast<uint8_t>(B);
        p += 3;
      } else if (depth == 32) {
        p[0] = a ? a[col] : 255;
        p[1] = static_cast<uint8_t>(R);
        p[2] = static_cast<uint8_t>(G);
        p[3] = static_cast<uint8_t>(B);
        p += 4;
      } else {
        vk_bitmapcodec_put(t, x0 + col, y0 + row, a ? a[col] : 255, R, G, B);
      }
    }
  }
}

}  // namespace

void vk_bitmapcodec_putycbcr(const vk_tbitmapcodectarget &t, int x0, int y0, int side, const uint8_t *luma,
                             const uint8_t *alpha, const uint8_t *cb, const uint8_t *cr) {
  // The depth is chosen once per square, so the two common layouts run without a test per pixel;
  // other depths go through vk_bitmapcodec_put.
  if (t.bitpixel == 24) putycbcr<24>(t, x0, y0, side, luma, alpha, cb, cr);
  else if (t.bitpixel == 32) putycbcr<32>(t, x0, y0, side, luma, alpha, cb, cr);
  else putycbcr<0>(t, x0, y0, side, luma, alpha, cb, cr);
}

void vk_bitmapcodec_error(const char *text) { vk_winbox_printmessage(text, 0x8000); }

// ---------------------------------------------------------------------------------------------
// The kinds decoded here

namespace {

struct colour {
  int r, g, b;
};

// An RGB565 value widened without replication of the low bits.
colour rgb565(int v) { return {(v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xFF}; }

// The four colours of an S3TC colour part; three-colour blocks only where allowed.
void s3tccolours(const uint8_t *p, bool threecolour, colour *c) {
  int v0 = p[0] | (p[1] << 8), v1 = p[2] | (p[3] << 8);
  c[0] = rgb565(v0);
  c[1] = rgb565(v1);
  // The order of the two stored words selects the mode, so they are compared as raw values before
  // widening. With reds 248 and 0, the four-colour mode gives 165 and 83 between them.
  if (v0 > v1 || !threecolour) {
    c[2] = {(2 * c[0].r + c[1].r + 1) / 3, (2 * c[0].g + c[1].g + 1) / 3, (2 * c[0].b + c[1].b + 1) / 3};
    c[3] = {(c[0].r + 2 * c[1].r + 1) / 3, (c[0].g + 2 * c[1].g + 1) / 3, (c[0].b + 2 * c[1].b + 1) / 3};
  } else {
    c[2] = {(c[0].r + c[1].r) >> 1, (c[0].g + c[1].g) >> 1, (c[0].b + c[1].b) >> 1};
    c[3] = {0, 0, 0};
  }
}

void decodes3tc(const vk_tbitmapcodectarget &t, const uint8_t *data, int kind) {
  // Blocks cut by the right or bottom edge are stored whole, so the counts round up: a width of 5
  // takes 2 blocks.
  int bx = (t.sizex + 3) >> 2, by = (t.sizey + 3) >> 2;
  int step = kind == vk_bitmaptc_s3t1 ? 8 : 16;
  for (int v = 0; v < by; v++) {
    for (int u = 0; u < bx; u++, data += step) {
      int alpha[16];
      const uint8_t *part = data;
      if (kind == vk_bitmaptc_s3t3) {
        // Two pixels share a byte, the left one in the low nibble; alpha runs from 0 to 240 in
        // steps of 16.
        for (int i = 0; i < 16; i++) alpha[i] = ((data[i >> 1] >> ((i & 1) * 4)) & 0xF) * 16;
        part += 8;
      } else if (kind == vk_bitmaptc_s3t5) {
        int a0 = data[0], a1 = data[1], a[8] = {a0, a1};
        // With a0 > a1 six values are interpolated: 255 and 0 give 219 for k = 1. Otherwise only
        // four are, 0 and 255 giving 51 for k = 1, and the last two slots become the fixed 0 and
        // 255 below.
        for (int k = 1; k <= 6; k++) {
          if (a0 > a1) a[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
          else if (k <= 4) a[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        }
        if (a0 <= a1) {
          a[6] = 0;
          a[7] = 255;
        }
        // The sixteen 3-bit indexes run across byte borders (pixel 2 uses bits 6 to 8), so the six
        // bytes are joined into one number, lowest byte first.
        uint64_t bits = 0;
        for (int k = 0; k < 6; k++) bits |= static_cast<uint64_t>(data[2 + k]) << (8 * k);
        for (int i = 0; i < 16; i++) alpha[i] = a[(bits >> (3 * i)) & 7];
        part += 8;
      } else {
        for (int i = 0; i < 16; i++) alpha[i] = 255;
      }
      colour c[4];
      // Only this kind may use the three-colour mode; for the others the order of the words has no
      // effect on the colours.
      s3tccolours(part, kind == vk_bitmaptc_s3t1, c);
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
          // One byte holds a row of four indexes, with the leftmost pixel in the lowest two bits.
          const colour &p = c[(part[4 + y] >> (2 * x)) & 3];
          vk_bitmapcodec_put(t, 4 * u + x, 4 * v + y, alpha[x + 4 * y], p.r, p.g, p.b);
        }
    }
  }
}

void decodevktcblocks(const vk_tbitmapcodectarget &t, const uint8_t *data, int kind) {
  int bx = (t.sizex + 7) >> 3, by = (t.sizey + 7) >> 3;
  for (int v = 0; v < by; v++) {
    // A block is 24 bytes: four two-byte colours, high byte first, then two bytes of 2-bit indexes
    // for each of its eight rows.
    for (int u = 0; u < bx; u++, data += 24) {
      int c[4][4];
      for (int k = 0; k < 4; k++) {
        int h = data[2 * k], l = data[2 * k + 1];
        if (kind == vk_bitmaptc_vktc1) {
          colour e = rgb565((h << 8) | l);
          c[k][0] = 255;
          c[k][1] = e.r;
          c[k][2] = e.g;
          c[k][3] = e.b;
        } else {
          int a = h & 0xF0;
          c[k][0] = a > 0x80 ? a | 0x0F : a;
          c[k][1] = (h & 0x0F) << 4;
          c[k][2] = l & 0xF0;
          c[k][3] = (l & 0x0F) << 4;
        }
      }
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          // The leftmost pixel sits in the highest bits, the reverse of the S3TC order. For x = 5,
          // y = 1 this reads byte 11 and shifts it by 4.
          int s = (data[8 + 2 * y + (x >> 2)] >> (6 - 2 * (x & 3))) & 3;
          vk_bitmapcodec_put(t, 8 * u + x, 8 * v + y, c[s][0], c[s][1], c[s][2], c[s][3]);
        }
    }
  }
}

void decodepaletted4(const vk_tbitmapcodectarget &t, const uint8_t *data) {
  // Each row starts on a whole byte, so an odd width leaves the last high nibble unused. The
  // pixels are written directly as one byte each, which needs the 8-bit target that kinddepth asks
  // for.
  int row = (t.sizex + 1) >> 1;
  for (int y = 0; y < t.sizey; y++, data += row)
    for (int x = 0; x < t.sizex; x++)
      t.pixels[static_cast<size_t>(y) * t.sizex + x] = static_cast<uint8_t>((data[x >> 1] >> ((x & 1) * 4)) & 0xF);
}

// The depth a kind decodes into (0: the bitmap's own).
int kinddepth(int kind) {
  switch (kind) {
    case vk_bitmaptc_s3t1:
    case vk_bitmaptc_vktc1:
      return 24;
    case vk_bitmaptc_s3t3:
    case vk_bitmaptc_s3t5:
    case vk_bitmaptc_vktc2:
      return 32;
    case vk_bitmaptc_paletted4:
      return 8;
    default:
      return 0;
  }
}

// Decodes length bytes of a kind; 1 when decoded, 0 (reported, the bitmap untouched) when not.
int decode(vk_tbitmap *bitmap, const uint8_t *data, int length, int kind, bool bounded) {
  if (bitmap == nullptr || data == nullptr) return 0;
  if (kind < 0 || kind >= vk_bitmaptc_nbformat) {
    vk_bitmapcodec_error("vk_bitmap_convertfromvktc() error: unknown texture-compression kind!");
    return 0;
  }
  // This rests on the order of the enumeration: a kind placed between these two would be handled
  // as a stream.
  bool stream = kind >= vk_bitmaptc_dct1 && kind <= vk_bitmaptc_wavelet2;
  // The exact length of a kind of fixed size, the largest stream of the others.
  int64_t need = vk_bitmap_getvktcsize(bitmap, kind);
  // A stream gives every 8 x 8 block at least its count byte: a picture far larger than its data
  // could describe is refused before its pixels are allocated.
  const int64_t blocks = ((int64_t(bitmap->sizex) + 7) >> 3) * ((int64_t(bitmap->sizey) + 7) >> 3);
  // A fixed-size kind must have its full length, while a stream only needs one byte per block here
  // and can still fail in its decoder. A 640 x 480 stream needs at least 80 * 60 = 4800 bytes.
  if (bounded && ((!stream && length < need) || (stream && length < blocks))) {
    vk_bitmapcodec_error("vk_bitmap_convertfromvktc() error: texture-compressed picture too short!");
    return 0;
  }
  // The caller gave no length, so a stream gets a bound derived from its largest size, and the
  // buffer must hold whatever its decoder reads.
  if (!bounded) length = static_cast<int>(need + (stream ? need / 65 + 1 : 0));
  int depth = kinddepth(kind);
  vk_tbitmapcodectarget t;
  if (!vk_bitmapcodec_begin(&t, bitmap, depth ? depth : bitmap->bitpixel)) return 0;
  int ok = 1;
  switch (kind) {
    case vk_bitmaptc_s3t1:
    case vk_bitmaptc_s3t3:
    case vk_bitmaptc_s3t5:
      decodes3tc(t, data, kind);
      break;
    case vk_bitmaptc_vktc1:
    case vk_bitmaptc_vktc2:
      decodevktcblocks(t, data, kind);
      break;
    case vk_bitmaptc_paletted4:
      decodepaletted4(t, data);
      break;
    case vk_bitmaptc_vq2:
    case vk_bitmaptc_vq4:
      vk_bitmapcodec_decodevq(&t, data, kind);
      break;
    case vk_bitmaptc_dct1:
    case vk_bitmaptc_dct2:
      // The stream decoders are the ones that can report failure; for the other kinds ok stays 1.
      ok = vk_bitmapcodec_decodedct(&t, data, length, kind);
      break;
    case vk_bitmaptc_wavelet1:
    case vk_bitmaptc_wavelet2:
      ok = vk_bitmapcodec_decodewavelet(&t, data, length, kind);
      break;
    // Every kind not named above lands here, so a new one needs its own case.
    default:
      vk_bitmapcodec_decodeetc(&t, data, kind);
      break;
  }
  // A failed stream is dropped only on the bounded path; without a known length, what was decoded
  // is still committed.
  if (!ok && bounded) {
    vk_bitmapcodec_abandon(&t);
    vk_bitmapcodec_error("vk_bitmap_convertfromvktc() error: texture-compressed picture truncated!");
    return 0;
  }
  vk_bitmapcodec_commit(&t);
  return 1;
}

}  // namespace

int vk_bitmap_getvktcsize(vk_tbitmap *bitmap, int mode) {
  // 64-bit arithmetic keeps the products from wrapping, and a null bitmap counts as 0 x 0. A 5 x 5
  // picture has b4 = 4 and b8 = 1: 32 bytes of S3T1, 24 of VKTC1, and 5 * 3 = 15 paletted.
  int64_t sx = bitmap ? bitmap->sizex : 0, sy = bitmap ? bitmap->sizey : 0;
  int64_t b4 = ((sx + 3) >> 2) * ((sy + 3) >> 2), b8 = ((sx + 7) >> 3) * ((sy + 7) >> 3), size;
  switch (mode) {
    case vk_bitmaptc_s3t1:
      size = b4 * 8;
      break;
    case vk_bitmaptc_s3t3:
    case vk_bitmaptc_s3t5:
      size = b4 * 16;
      break;
    case vk_bitmaptc_vktc1:
    case vk_bitmaptc_vktc2:
      size = b8 * 24;
      break;
    case vk_bitmaptc_paletted4:
      size = sy * ((sx + 1) >> 1);
      break;
    case vk_bitmaptc_vq2:
    case vk_bitmaptc_vq4:
      return vk_bitmap_getvqsize(bitmap, mode);
    case vk_bitmaptc_dct1:
    case vk_bitmaptc_dct2:
      return vk_bitmap_getdctsize(bitmap, mode);
    case vk_bitmaptc_wavelet1:
    case vk_bitmaptc_wavelet2:
      return vk_bitmap_getwaveletsize(bitmap, mode);
    case vk_bitmaptc_etc1:
    case vk_bitmaptc_etc1alpha:
      return vk_bitmap_getetcsize(bitmap, mode);
    default:
      return 0;
  }
  // A result of 0 can mean an unknown kind, an empty picture or a size beyond int.
  return size > INT32_MAX ? 0 : static_cast<int>(size);
}

void vk_bitmap_convertfromvktc(vk_tbitmap *bitmap, void *buffer, int mode) {
  // Kinds with a converter of their own are passed on to it; the S3TC, 8x8 block and paletted
  // kinds go on to decode.
  switch (mode) {
    case vk_bitmaptc_vq2:
    case vk_bitmaptc_vq4:
      vk_bitmap_convertfromvq(bitmap, buffer, mode);
      return;
    case vk_bitmaptc_dct1:
    case vk_bitmaptc_dct2:
      vk_bitmap_convertfromdct(bitmap, buffer, mode);
      return;
    case vk_bitmaptc_wavelet1:
    case vk_bitmaptc_wavelet2:
      vk_bitmap_convertfromwavelet(bitmap, buffer, mode);
      return;
    case vk_bitmaptc_etc1:
    case vk_bitmaptc_etc1alpha:
      vk_bitmap_convertfrometc(bitmap, buffer, mode);
      return;
    default:
      break;
  }
  // Another kind only uncrunches the picture.
  if (mode < 0 || mode >= vk_bitmaptc_nbformat) {
    vk_bitmap_crunch(bitmap, 0);
    return;
  }
  // The length of 0 is a placeholder: with bounded false, decode replaces it before any use.
  decode(bitmap, static_cast<const uint8_t *>(buffer), 0, mode, false);
}

int vk_bitmap_converttovktc(vk_tbitmap *bitmap, void *buffer, int mode) {
  (void)bitmap;
  (void)buffer;
  (void)mode;
  return 0;
}

int vk_bitmap_decodevktcdata(vk_tbitmap *bitmap, const void *data, int length, int kind) {
  // This is the length-checked way in, used for every kind, with failures reported and returned as
  // 0.
  return decode(bitmap, static_cast<const uint8_t *>(data), length, kind, true);
}
