// Bitmap module: the 8x8 inverse DCT with its module-wide buffer, and the DCT picture decoder
// (16x16 macroblocks of luminance, chroma and, in the second kind, alpha blocks).
#include <cstring>

#include "bitmap/vk_bitmapcodecprivate.h"

const uint8_t vk_bitmap_dctorder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const float vk_bitmap_dctdequant[64] = {
    128, 88,  80,  128, 192, 320, 408, 488, 96,  96,  112, 152, 208, 464, 480, 440,
    112, 104, 128, 192, 320, 456, 552, 448, 112, 136, 176, 232, 408, 696, 640, 496,
    144, 176, 296, 448, 544, 872, 824, 616, 192, 280, 440, 512, 648, 832, 904, 736,
    392, 512, 624, 696, 824, 968, 960, 808, 576, 736, 760, 784, 896, 800, 824, 792};

namespace {

// The block buffer: static, so its address is a script word for the whole run.
int32_t g_dctbuffer[64];

// One eight-point pass of the factorised inverse transform on the values at v[0], v[step], ...
inline void butterfly(float *v, int step, float scale) {
  const float k1 = 1.414213562f, k2 = 1.847759065f, k3 = -2.613125930f, k4 = 1.082392200f;
  float in0 = v[0], in1 = v[step], in2 = v[2 * step], in3 = v[3 * step];
  float in4 = v[4 * step], in5 = v[5 * step], in6 = v[6 * step], in7 = v[7 * step];
  float tmp10 = in0 + in4, tmp11 = in0 - in4, tmp13 = in2 + in6;
  float tmp12 = (in2 - in6) * k1 - tmp13;
  float tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
  float z13 = in5 + in3, z10 = in5 - in3, z11 = in1 + in7, z12 = in1 - in7;
  float tmp7 = z11 + z13;
  float t11 = (z11 - z13) * k1;
  float z5 = (z10 + z12) * k2;
  float t10 = k4 * z12 - z5;
  float t12 = k3 * z10 + z5;
  float tmp6 = t12 - tmp7, tmp5 = t11 - tmp6, tmp4 = t10 + tmp5;
  v[0] = (tmp0 + tmp7) * scale;
  v[7 * step] = (tmp0 - tmp7) * scale;
  v[step] = (tmp1 + tmp6) * scale;
  v[6 * step] = (tmp1 - tmp6) * scale;
  v[2 * step] = (tmp2 + tmp5) * scale;
  v[5 * step] = (tmp2 - tmp5) * scale;
  v[4 * step] = (tmp3 + tmp4) * scale;
  v[3 * step] = (tmp3 - tmp4) * scale;
}

// The inverse transform of coefficients in zig-zag order into samples 0..255 in natural order.
// Only the first count coefficients may be non-zero (64 when unknown).
void inversedct(int32_t *buffer, int count = 64) {
  if (count <= 1) {
    // A lone DC coefficient c gives 2c everywhere (128 c, divided by 64), exactly as the passes.
    int v = count == 1 ? 2 * buffer[0] : 0;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    for (int i = 0; i < 64; i++) buffer[i] = v;
    return;
  }
  float w[64] = {0};
  for (int i = 0; i < count; i++) {
    int n = vk_bitmap_dctorder[i];
    w[n] = static_cast<float>(buffer[i]) * vk_bitmap_dctdequant[n];
  }
  for (int c = 0; c < 8; c++) {
    // A column without AC terms passes its DC term to every row, as the butterfly would.
    const float *v = w + c;
    if (v[8] == 0.0f && v[16] == 0.0f && v[24] == 0.0f && v[32] == 0.0f && v[40] == 0.0f && v[48] == 0.0f &&
        v[56] == 0.0f) {
      for (int k = 1; k < 8; k++) w[c + 8 * k] = v[0];
      continue;
    }
    butterfly(w + c, 8, 1.0f);
  }
  for (int r = 0; r < 8; r++) {
    float *v = w + 8 * r;
    if (v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f && v[4] == 0.0f && v[5] == 0.0f && v[6] == 0.0f && v[7] == 0.0f) {
      float d = v[0] * 0.015625f;
      for (int k = 0; k < 8; k++) v[k] = d;
      continue;
    }
    butterfly(v, 1, 0.015625f);
  }
  for (int i = 0; i < 64; i++) {
    float f = w[i];
    // Truncation toward zero, then the clamp (values far outside an int are clamped first).
    int v = f <= 0.0f ? 0 : (f >= 255.0f ? 255 : static_cast<int>(f));
    buffer[i] = v;
  }
}

// One block of the stream: a count byte, then that many signed coefficients (those past 64 are
// read and dropped); the samples go to the plane of the given row stride at (x0, y0).
void decodeblock(vk_tbitmapcodecreader &in, int32_t *buffer, uint8_t *plane, int stride, int x0, int y0) {
  int n = in.byte();
  int kept = n < 64 ? n : 64;
  for (int i = 0; i < kept; i++) buffer[i] = static_cast<int8_t>(in.byte());
  for (int i = kept; i < 64; i++) buffer[i] = 0;
  if (n > 64) in.skip(n - 64);
  inversedct(buffer, kept);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) plane[(y0 + y) * stride + x0 + x] = static_cast<uint8_t>(buffer[x + 8 * y]);
}

}  // namespace

int32_t *vk_bitmap_getdctbuffer() { return g_dctbuffer; }

int vk_bitmap_readdctblock(int x, int y) {
  if (static_cast<unsigned>(x) > 7 || static_cast<unsigned>(y) > 7) return 0;
  return g_dctbuffer[x + 8 * y];
}

void vk_bitmap_writedctblock(int x, int y, int value) {
  if (static_cast<unsigned>(x) > 7 || static_cast<unsigned>(y) > 7) return;
  g_dctbuffer[x + 8 * y] = value;
}

void vk_bitmap_blockconvertfromdct() { inversedct(g_dctbuffer); }

void vk_bitmap_blockconverttodct() {}

int vk_bitmap_getdctsize(vk_tbitmap *bitmap, int mode) {
  int sx = bitmap ? bitmap->sizex : 0, sy = bitmap ? bitmap->sizey : 0;
  int64_t mb = static_cast<int64_t>((sx + 15) >> 4) * ((sy + 15) >> 4);
  int64_t size = mode == vk_bitmaptc_dct1 ? 390 * mb : (mode == vk_bitmaptc_dct2 ? 650 * mb : 0);
  return size > INT32_MAX ? 0 : static_cast<int>(size);
}

int vk_bitmapcodec_decodedct(vk_tbitmapcodectarget *t, const uint8_t *data, int length, int mode) {
  vk_tbitmapcodecreader in = {data, length, 0, false};
  int32_t *buffer = g_dctbuffer;
  bool alpha = mode != vk_bitmaptc_dct1;
  uint8_t luma[256], alphas[256], cb[64], cr[64];
  int mbx = (t->sizex + 15) >> 4, mby = (t->sizey + 15) >> 4;
  for (int v = 0; v < mby; v++) {
    for (int u = 0; u < mbx; u++) {
      for (int k = 0; k < 4; k++) decodeblock(in, buffer, luma, 16, (k & 1) * 8, (k >> 1) * 8);
      decodeblock(in, buffer, cb, 8, 0, 0);
      decodeblock(in, buffer, cr, 8, 0, 0);
      if (alpha)
        for (int k = 0; k < 4; k++) decodeblock(in, buffer, alphas, 16, (k & 1) * 8, (k >> 1) * 8);
      if (in.over) return 0;
      vk_bitmapcodec_putycbcr(*t, u * 16, v * 16, 16, luma, alpha ? alphas : nullptr, cb, cr);
    }
  }
  return 1;
}

void vk_bitmap_convertfromdct(vk_tbitmap *bitmap, void *buffer, int mode) {
  vk_tbitmapcodectarget t;
  if (buffer == nullptr || !vk_bitmapcodec_begin(&t, bitmap, bitmap ? bitmap->bitpixel : 0)) return;
  // The caller's buffer holds the whole stream: at most the largest size of the picture.
  int mb = vk_bitmap_getdctsize(bitmap, mode == vk_bitmaptc_dct1 ? vk_bitmaptc_dct1 : vk_bitmaptc_dct2);
  vk_bitmapcodec_decodedct(&t, static_cast<const uint8_t *>(buffer), mb, mode);
  vk_bitmapcodec_commit(&t);
}

int vk_bitmap_converttodct(vk_tbitmap *bitmap, void *buffer, int mode) {
  (void)bitmap;
  (void)buffer;
  (void)mode;
  return 0;
}
