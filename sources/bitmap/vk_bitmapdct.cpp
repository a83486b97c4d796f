// Bitmap module: the 8x8 inverse DCT with its module-wide buffer, and the DCT picture decoder
// (16x16 macroblocks of luminance, chroma and, in the second kind, alpha blocks).
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "bitmap/vk_bitmapcodecprivate.h"
#include "bitmap/vk_bitmapdctblock.h"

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

// The dequantisation factors in zig-zag order, and the rows and columns (one bit each) that the
// first n zig-zag positions reach.
struct zigzagtables {
  float dequant[64];
  uint8_t rows[65], cols[65];
  zigzagtables() : rows(), cols() {
    for (int i = 0; i < 64; i++) {
      int at = vk_bitmap_dctorder[i];
      dequant[i] = vk_bitmap_dctdequant[at];
      rows[i + 1] = static_cast<uint8_t>(rows[i] | 1u << (at >> 3));
      cols[i + 1] = static_cast<uint8_t>(cols[i] | 1u << (at & 7));
    }
  }
};
const zigzagtables g_zigzag;

// One eight-point pass of the factorised inverse transform on four lanes at once: in[k] holds
// value k of four independent sequences (four columns, or four rows), scaled by scale at the end
// when scaled (a factor 1 changes nothing and is left out). Every lane runs the same
// single-precision operations in the same order as a scalar pass. When low, values 4..7 are all
// zero and their terms are left out: x + 0 and x - 0 are x, and 0 - x is -x, so every lane still
// gets the bits of the whole pass (a zero may differ in its sign only, which no later step can
// turn into another number).
template <bool scaled, bool low>
inline void butterfly4(__m128 *v, __m128 scale) {
  const __m128 k1 = _mm_set1_ps(1.414213562f), k2 = _mm_set1_ps(1.847759065f), k3 = _mm_set1_ps(-2.613125930f),
               k4 = _mm_set1_ps(1.082392200f);
  __m128 in0 = v[0], in1 = v[1], in2 = v[2], in3 = v[3];
  __m128 tmp0, tmp1, tmp2, tmp3, tmp7, t10, t11, t12;
  if constexpr (low) {
    __m128 tmp12 = _mm_sub_ps(_mm_mul_ps(in2, k1), in2);
    tmp0 = _mm_add_ps(in0, in2), tmp3 = _mm_sub_ps(in0, in2), tmp1 = _mm_add_ps(in0, tmp12),
    tmp2 = _mm_sub_ps(in0, tmp12);
    __m128 z10 = _mm_xor_ps(in3, _mm_set1_ps(-0.0f));
    tmp7 = _mm_add_ps(in1, in3);
    t11 = _mm_mul_ps(_mm_sub_ps(in1, in3), k1);
    __m128 z5 = _mm_mul_ps(_mm_add_ps(z10, in1), k2);
    t10 = _mm_sub_ps(_mm_mul_ps(k4, in1), z5);
    t12 = _mm_add_ps(_mm_mul_ps(k3, z10), z5);
  } else {
    __m128 in4 = v[4], in5 = v[5], in6 = v[6], in7 = v[7];
    __m128 tmp10 = _mm_add_ps(in0, in4), tmp11 = _mm_sub_ps(in0, in4), tmp13 = _mm_add_ps(in2, in6);
    __m128 tmp12 = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(in2, in6), k1), tmp13);
    tmp0 = _mm_add_ps(tmp10, tmp13), tmp3 = _mm_sub_ps(tmp10, tmp13), tmp1 = _mm_add_ps(tmp11, tmp12),
    tmp2 = _mm_sub_ps(tmp11, tmp12);
    __m128 z13 = _mm_add_ps(in5, in3), z10 = _mm_sub_ps(in5, in3), z11 = _mm_add_ps(in1, in7),
           z12 = _mm_sub_ps(in1, in7);
    tmp7 = _mm_add_ps(z11, z13);
    t11 = _mm_mul_ps(_mm_sub_ps(z11, z13), k1);
    __m128 z5 = _mm_mul_ps(_mm_add_ps(z10, z12), k2);
    t10 = _mm_sub_ps(_mm_mul_ps(k4, z12), z5);
    t12 = _mm_add_ps(_mm_mul_ps(k3, z10), z5);
  }
  __m128 tmp6 = _mm_sub_ps(t12, tmp7), tmp5 = _mm_sub_ps(t11, tmp6), tmp4 = _mm_add_ps(t10, tmp5);
  __m128 out[8] = {_mm_add_ps(tmp0, tmp7), _mm_add_ps(tmp1, tmp6), _mm_add_ps(tmp2, tmp5), _mm_sub_ps(tmp3, tmp4),
                   _mm_add_ps(tmp3, tmp4), _mm_sub_ps(tmp2, tmp5), _mm_sub_ps(tmp1, tmp6), _mm_sub_ps(tmp0, tmp7)};
  for (int k = 0; k < 8; k++) v[k] = scaled ? _mm_mul_ps(out[k], scale) : out[k];
}

// Turns the 8x8 block held as two halves of rows (half[h][r] = elements 4h..4h+3 of row r) into
// the same layout of its transpose.
inline void transpose8(__m128 (*half)[8]) {
  for (int r = 0; r < 8; r += 4) {
    _MM_TRANSPOSE4_PS(half[0][r], half[0][r + 1], half[0][r + 2], half[0][r + 3]);
    _MM_TRANSPOSE4_PS(half[1][r], half[1][r + 1], half[1][r + 2], half[1][r + 3]);
  }
  for (int k = 0; k < 4; k++) {
    __m128 t = half[0][4 + k];
    half[0][4 + k] = half[1][k];
    half[1][k] = t;
  }
}

// The dequantised coefficients w (natural order, 16-byte aligned) through the column pass, then
// the row pass scaled by 1/64, then truncation toward zero and the clamp; rows and cols have a
// bit set for each row and column that holds a coefficient that is not zero. The samples go to
// buffer in row order and, when plane is not null, to its 8 rows of 8 bytes.
void transform(const float *w, unsigned rows, unsigned cols, int32_t *buffer, uint8_t *plane, int stride) {
  __m128 half[2][8];
  for (int h = 0; h < 2; h++)
    for (int r = 0; r < 8; r++) half[h][r] = _mm_load_ps(w + 8 * r + 4 * h);
  const __m128 one = _mm_set1_ps(1.0f), sixtyfourth = _mm_set1_ps(0.015625f);
  // Columns: lane c of half h is column 4h + c. Columns 4..7 without a coefficient stay zero.
  bool lowrows = (rows & 0xF0) == 0, lowcols = (cols & 0xF0) == 0;
  for (int h = 0; h < (lowcols ? 1 : 2); h++) {
    if (lowrows)
      butterfly4<false, true>(half[h], one);
    else
      butterfly4<false, false>(half[h], one);
  }
  if (lowcols) {
    // Only the 8 x 4 left half holds values: its two 4 x 4 squares become the first four rows
    // of each half (the rest, zero, is never read by the reduced pass).
    _MM_TRANSPOSE4_PS(half[0][0], half[0][1], half[0][2], half[0][3]);
    _MM_TRANSPOSE4_PS(half[0][4], half[0][5], half[0][6], half[0][7]);
    for (int k = 0; k < 4; k++) half[1][k] = half[0][4 + k];
  } else {
    transpose8(half);
  }
  // Rows, lane r of half h being row 4h + r; their values 4..7 are the columns 4..7.
  for (int h = 0; h < 2; h++) {
    if (lowcols)
      butterfly4<true, true>(half[h], sixtyfourth);
    else
      butterfly4<true, false>(half[h], sixtyfourth);
  }
  transpose8(half);
  const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
  for (int r = 0; r < 8; r++) {
    __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(half[0][r], low), high));
    __m128i b = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(half[1][r], low), high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer + 8 * r), a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer + 8 * r + 4), b);
    if (plane) {
      __m128i words = _mm_packs_epi32(a, b);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(plane + stride * r), _mm_packus_epi16(words, words));
    }
  }
}

// The sample of a lone DC coefficient c, 2c clamped, in every entry of buffer and of the plane.
void flatblock(int64_t c, int32_t *buffer, uint8_t *plane, int stride) {
  int64_t v = 2 * c;
  int sample = v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
  __m128i fill = _mm_set1_epi32(sample);
  for (int i = 0; i < 64; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(buffer + i), fill);
  if (plane)
    for (int r = 0; r < 8; r++) memset(plane + stride * r, sample, 8);
}

// Clears the 64 floats at w by sixteen vector stores written out (a loop of them is turned into a
// slower string store by the compiler).
inline void clear64(float *w) {
  const __m128 z = _mm_setzero_ps();
  __m128 *wv = reinterpret_cast<__m128 *>(w);
  wv[0] = z, wv[1] = z, wv[2] = z, wv[3] = z, wv[4] = z, wv[5] = z, wv[6] = z, wv[7] = z;
  wv[8] = z, wv[9] = z, wv[10] = z, wv[11] = z, wv[12] = z, wv[13] = z, wv[14] = z, wv[15] = z;
}

// The inverse transform of coefficients in zig-zag order into samples 0..255 in natural order.
// A constant multiplied by zero adds nothing, so coefficients past the last non-zero one are
// skipped, and a lone DC coefficient c gives 2c everywhere, exactly as the passes would.
void inversedct(int32_t *buffer) {
  // One bit per coefficient that is not zero, four at a time; count is one past the highest.
  uint64_t nonzero = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int g = 0; g < 16; g++) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buffer + 4 * g));
    unsigned zeros = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero))));
    nonzero |= static_cast<uint64_t>(~zeros & 15u) << (4 * g);
  }
  int count = nonzero == 0 ? 0 : 64 - __builtin_clzll(nonzero);
  if (count <= 1) {
    flatblock(count == 1 ? buffer[0] : 0, buffer, nullptr, 0);
    return;
  }
  alignas(16) float w[64];
  clear64(w);
  unsigned rows = 0, cols = 0;
  for (int i = 0; i < count; i++) {
    int n = vk_bitmap_dctorder[i];
    w[n] = static_cast<float>(buffer[i]) * vk_bitmap_dctdequant[n];
    if (buffer[i] != 0) rows |= 1u << (n >> 3), cols |= 1u << (n & 7);
  }
  transform(w, rows, cols, buffer, nullptr, 0);
}

// One block of the stream: a count byte, then that many signed coefficients (those past 64 are
// read and dropped); the samples go to the plane of the given row stride at (x0, y0).
void decodeblock(vk_tbitmapcodecreader &in, int32_t *buffer, uint8_t *plane, int stride, int x0, int y0) {
  int n = in.byte();
  int kept = n < 64 ? n : 64;
  for (int i = 0; i < kept; i++) buffer[i] = static_cast<int8_t>(in.byte());
  for (int i = kept; i < 64; i++) buffer[i] = 0;
  if (n > 64) in.skip(n - 64);
  inversedct(buffer);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) plane[(y0 + y) * stride + x0 + x] = static_cast<uint8_t>(buffer[x + 8 * y]);
}

}  // namespace

int32_t *vk_bitmap_getdctbuffer() { return g_dctbuffer; }

void vk_bitmap_dctbytestoplane(const uint8_t *coefficients, int count, uint8_t *plane, int stride) {
  int n = count < 0 ? 0 : (count > 64 ? 64 : count);
  while (n > 0 && coefficients[n - 1] == 0) n--;
  if (n <= 1) {
    flatblock(n == 1 ? static_cast<int8_t>(coefficients[0]) : 0, g_dctbuffer, plane, stride);
    return;
  }
  alignas(16) float w[64];
  clear64(w);
  for (int i = 0; i < n; i++)
    w[vk_bitmap_dctorder[i]] = static_cast<float>(static_cast<int8_t>(coefficients[i])) * g_zigzag.dequant[i];
  // The rows and columns the first n positions reach (zeros among them only cost the full pass).
  transform(w, g_zigzag.rows[n], g_zigzag.cols[n], g_dctbuffer, plane, stride);
}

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
