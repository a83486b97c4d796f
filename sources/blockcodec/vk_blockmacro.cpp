// The DCT-macroblock decoders: a packed payload of one record per 16x16 macroblock, a copy from
// the previous frame (the byte 65) or blocks of quantized DCT coefficients (four alpha blocks in
// the formats with alpha, four luminance blocks, one block of each colour difference at half
// resolution), then the smoothing threshold.
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/vk_blocksupport.h"
#include "blockcodec/vk_crunch_blocksb.h"

namespace {

enum { copyrecord = 65 };

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Bytes of the coded record of nblocks blocks at s, or 0 when it does not end before end.
int64_t recordlength(const uint8_t *s, const uint8_t *end, int nblocks) {
  const uint8_t *p = s;
  for (int i = 0; i < nblocks; i++) {
    if (p >= end) return 0;
    int n = *p++;
    if (end - p < n) return 0;
    p += n;
  }
  return p - s;
}

// One block record: a count, then that many signed coefficients in zigzag order; a count above 64
// is read past and only 64 coefficients kept. The samples land at (x, y) + (c, r) of a plane of
// stride 16, or spread over 2x2 samples each when spread is set.
const uint8_t *block(const uint8_t *s, uint8_t *plane, bool spread) {
  int n = *s++, use = n < 64 ? n : 64;
  int32_t *dct = vk_bitmap_getdctbuffer();
  for (int i = 0; i < use; i++) dct[i] = static_cast<int8_t>(s[i]);
  memset(dct + use, 0, sizeof(int32_t) * static_cast<size_t>(64 - use));
  vk_bitmap_blockconvertfromdct();
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      uint8_t v = static_cast<uint8_t>(dct[8 * r + c]);
      if (!spread) {
        plane[16 * r + c] = v;
        continue;
      }
      uint8_t *q = plane + 32 * r + 2 * c;
      q[0] = q[1] = q[16] = q[17] = v;
    }
  return s + n;
}

template <int format>
inline uint16_t pixel(int a, int r, int g, int b) {
  if (format == vk_crunch_formatrgb565) return static_cast<uint16_t>(((r >> 3) << 11) | ((g & 0xFC) << 3) | (b >> 3));
  if (format == vk_crunch_formatargb1555)
    return static_cast<uint16_t>(((a & 0x80) << 8) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
  return static_cast<uint16_t>(((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4));
}

// The macroblock stage of the format F over the payload; false when it ended inside a record.
template <int F>
bool macroblocks(const uint8_t **cursor, const uint8_t *end, const uint16_t *previous, uint16_t *out, int w, int h,
                 int) {
  const bool alpha = F != vk_crunch_formatrgb565;
  const int nblocks = alpha ? 10 : 6;
  const uint8_t *s = *cursor;
  uint8_t a[256], y[256], cb[256], cr[256];
  if (!alpha) memset(a, 0, sizeof a);
  for (int y0 = 0; y0 + 16 <= h; y0 += 16)
    for (int x0 = 0; x0 + 16 <= w; x0 += 16) {
      uint16_t *to = out + static_cast<int64_t>(y0) * w + x0;
      if (s < end && *s == copyrecord) {
        s++;
        const uint16_t *from = previous + static_cast<int64_t>(y0) * w + x0;
        if (from != to)
          for (int r = 0; r < 16; r++) memmove(to + r * w, from + r * w, 32);
        continue;
      }
      if (recordlength(s, end, nblocks) == 0) {
        *cursor = s;
        return false;
      }
      for (int q = 0; alpha && q < 4; q++) s = block(s, a + 128 * (q >> 1) + 8 * (q & 1), false);
      for (int q = 0; q < 4; q++) s = block(s, y + 128 * (q >> 1) + 8 * (q & 1), false);
      s = block(s, cb, true);
      s = block(s, cr, true);
      for (int r = 0; r < 16; r++) {
        uint16_t *line = to + r * w;
        for (int c = 0; c < 16; c++) {
          int i = 16 * r + c, l = 298 * (y[i] - 16), u = cb[i] - 128, v = cr[i] - 128;
          line[c] = pixel<F>(a[i], clamp255((l + 409 * v + 128) >> 8), clamp255((l - 100 * u - 208 * v + 128) >> 8),
                             clamp255((l + 516 * u + 128) >> 8));
        }
      }
    }
  *cursor = s;
  return true;
}

}  // namespace

int vk_crunch_decodedctblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                    int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksrgb565()", macroblocks<vk_crunch_formatrgb565>,
                                vk_crunch_formatrgb565, cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodedctblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksargb1555()", macroblocks<vk_crunch_formatargb1555>,
                                vk_crunch_formatargb1555, cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodedctblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksargb4444()", macroblocks<vk_crunch_formatargb4444>,
                                vk_crunch_formatargb4444, cursor, length, previous, output, width, height, size);
}
