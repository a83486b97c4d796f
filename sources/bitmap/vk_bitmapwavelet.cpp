// Bitmap module: the inverse Haar wavelet on square blocks of 8-bit samples, the module's wavelet
// state that scripts open, fill and transform, and the wavelet picture decoder.
//
// The picture decoder works on buffers of its own: a script's open state (its shift, its buffers
// and its use count) is the same after a decode as before it.
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "bitmap/vk_bitmapcodecprivate.h"

namespace {

enum { maxshift = 8 };

struct waveletstate {
  int count;         // open uses
  int quantization;  // stored, read by nothing
  int shift;         // the square's side is 1 << shift
  uint8_t *buffer;   // coefficients before the transform, samples after it
  uint8_t *work;
};
waveletstate g_wavelet;

inline uint8_t clampbyte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Whether (x, y) lies in the square of an open state.
bool inside(int x, int y) {
  if (g_wavelet.buffer == nullptr) return false;
  unsigned n = 1u << g_wavelet.shift;
  return static_cast<unsigned>(x) < n && static_cast<unsigned>(y) < n;
}

}  // namespace

uint8_t *vk_bitmap_waveletinverse(uint8_t *packed, uint8_t *work, int s) {
  int N = 1 << s;
  // Unpack the bands into their places in the square.
  const uint8_t *p = packed;
  work[0] = *p++;
  for (int l = 0; l < s; l++) {
    int n = 1 << l;
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) work[(n + c) + (r << s)] = *p++;
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) work[c + ((n + r) << s)] = *p++;
    for (int r = 0; r < n; r++)
      for (int c = 0; c < n; c++) work[(n + c) + ((n + r) << s)] = *p++;
  }
  // Synthesis, coarsest level first: X holds the square, Y is the other area.
  uint8_t *X = work, *Y = packed;
  for (int m = 2; m <= N; m <<= 1) {
    int h = m >> 1;
    for (int k = 0; k < h; k++) {
      for (int c = 0; c < m; c++) {
        int L = X[c + (k << s)], H = X[c + ((h + k) << s)] - 128;
        Y[c + ((2 * k) << s)] = clampbyte(L - H);
        Y[c + ((2 * k + 1) << s)] = clampbyte(L + H);
      }
    }
    for (int r = 0; r < m; r++) {
      uint8_t *xr = X + (r << s);
      const uint8_t *yr = Y + (r << s);
      for (int k = 0; k < h; k++) {
        int L = yr[k], H = yr[h + k] - 128;
        xr[2 * k] = clampbyte(L - H);
        xr[2 * k + 1] = clampbyte(L + H);
      }
    }
  }
  return X;
}

void vk_bitmap_initwavelet(int sizeshift, int quantization) {
  if (quantization < 0) quantization = 0;
  if (quantization > 64) quantization = 64;
  if (sizeshift < 0) sizeshift = 0;
  if (sizeshift > maxshift) sizeshift = maxshift;
  if (g_wavelet.count++ <= 0) {
    g_wavelet.count = 1;
    g_wavelet.quantization = quantization;
    g_wavelet.shift = sizeshift;
    g_wavelet.buffer = static_cast<uint8_t *>(vk_scratchbuffer_alloc(1 << (2 * sizeshift)));
    g_wavelet.work = static_cast<uint8_t *>(vk_scratchbuffer_alloc(1 << (2 * sizeshift)));
    return;
  }
  g_wavelet.quantization = quantization;
  if (sizeshift != g_wavelet.shift)
    vk_sys_interrupt("vk_bitmap_initwavelet() error, size shift differt from last init", VK_HERE);
}

void vk_bitmap_resetwavelet() {
  if (--g_wavelet.count > 0) return;
  g_wavelet.count = 0;
  vk_scratchbuffer_dealloc(g_wavelet.buffer);
  vk_scratchbuffer_dealloc(g_wavelet.work);
  g_wavelet.buffer = nullptr;
  g_wavelet.work = nullptr;
}

uint8_t *vk_bitmap_getwaveletbuffer() { return g_wavelet.buffer; }

int vk_bitmap_readwaveletblock(int x, int y) {
  if (!inside(x, y)) return 0;
  return g_wavelet.buffer[x + (y << g_wavelet.shift)];
}

void vk_bitmap_writewaveletblock(int x, int y, int value) {
  if (!inside(x, y)) return;
  g_wavelet.buffer[x + (y << g_wavelet.shift)] = static_cast<uint8_t>(value);
}

void vk_bitmap_blockconvertfromwavelet() {
  if (g_wavelet.buffer == nullptr || g_wavelet.work == nullptr) return;
  uint8_t *result = vk_bitmap_waveletinverse(g_wavelet.buffer, g_wavelet.work, g_wavelet.shift);
  // The samples lie in the former work area: the two exchange their roles.
  g_wavelet.work = g_wavelet.buffer;
  g_wavelet.buffer = result;
}

void vk_bitmap_blockconverttowavelet() {}

int vk_bitmap_getwavelettileshift(int sizex, int sizey) {
  for (int k = 8; k >= 5; k--) {
    int t = 1 << k;
    if (sizex >= t && sizey >= t && (sizex & (t - 1)) <= 16 && (sizey & (t - 1)) <= 16) return k;
  }
  return 4;
}

int vk_bitmap_getwaveletsize(vk_tbitmap *bitmap, int mode) {
  int sx = bitmap ? bitmap->sizex : 0, sy = bitmap ? bitmap->sizey : 0;
  int k = vk_bitmap_getwavelettileshift(sx, sy);
  int64_t T = 1 << k, n = T >> 1;
  int64_t tiles = ((sx + T - 1) >> k) * ((sy + T - 1) >> k);
  int64_t size = mode == vk_bitmaptc_wavelet1 ? tiles * 6 * (n * n + 1)
                                             : (mode == vk_bitmaptc_wavelet2 ? tiles * 10 * (n * n + 1) : 0);
  return size > INT32_MAX ? 0 : static_cast<int>(size);
}

int vk_bitmapcodec_decodewavelet(vk_tbitmapcodectarget *t, const uint8_t *data, int length, int mode) {
  int k = vk_bitmap_getwavelettileshift(t->sizex, t->sizey);
  int T = 1 << k, s = k - 1, n = 1 << s, nn = n * n;
  bool alpha = mode != vk_bitmaptc_wavelet1;
  // Planes of one tile (luminance, alpha, Cb, Cr) and the decoder's own pair of block buffers.
  uint8_t *area = static_cast<uint8_t *>(vk_scratchbuffer_lock(2 * T * T + 4 * nn));
  uint8_t *luma = area, *alphas = luma + T * T, *cb = alphas + T * T, *cr = cb + nn, *packed = cr + nn,
          *work = packed + nn;
  vk_tbitmapcodecreader in = {data, length, 0, false};
  auto subblock = [&](uint8_t *plane, int stride, int x0, int y0) {
    int c = in.byte();
    if (n >= 16) c |= in.byte() << 8;
    int kept = c < nn ? c : nn;
    for (int i = 0; i < kept; i++) packed[i] = static_cast<uint8_t>(in.byte());
    for (int i = kept; i < nn; i++) packed[i] = 128;
    if (c > nn) in.skip(c - nn);
    const uint8_t *samples = vk_bitmap_waveletinverse(packed, work, s);
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) plane[(y0 + y) * stride + x0 + x] = samples[x + (y << s)];
  };
  int tx = (t->sizex + T - 1) >> k, ty = (t->sizey + T - 1) >> k;
  int result = 1;
  for (int v = 0; v < ty && result; v++) {
    for (int u = 0; u < tx; u++) {
      for (int q = 0; q < 4; q++) subblock(luma, T, (q & 1) * n, (q >> 1) * n);
      subblock(cb, n, 0, 0);
      subblock(cr, n, 0, 0);
      if (alpha)
        for (int q = 0; q < 4; q++) subblock(alphas, T, (q & 1) * n, (q >> 1) * n);
      if (in.over) {
        result = 0;
        break;
      }
      vk_bitmapcodec_putycbcr(*t, u * T, v * T, T, luma, alpha ? alphas : nullptr, cb, cr);
    }
  }
  vk_scratchbuffer_unlock(1);
  return result;
}

void vk_bitmap_convertfromwavelet(vk_tbitmap *bitmap, void *buffer, int mode) {
  vk_tbitmapcodectarget t;
  if (buffer == nullptr || !vk_bitmapcodec_begin(&t, bitmap, bitmap ? bitmap->bitpixel : 0)) return;
  // Sub-blocks of two count bytes may take one byte more each than the budget counts.
  int k = vk_bitmap_getwavelettileshift(bitmap->sizex, bitmap->sizey);
  int limit = vk_bitmap_getwaveletsize(bitmap, mode == vk_bitmaptc_wavelet1 ? mode : vk_bitmaptc_wavelet2);
  if (k >= 5) limit += limit / ((1 << (2 * (k - 1))) + 1);
  vk_bitmapcodec_decodewavelet(&t, static_cast<const uint8_t *>(buffer), limit, mode);
  vk_bitmapcodec_commit(&t);
}

int vk_bitmap_converttowavelet(vk_tbitmap *bitmap, void *buffer, int mode) {
  (void)bitmap;
  (void)buffer;
  (void)mode;
  return 0;
}
