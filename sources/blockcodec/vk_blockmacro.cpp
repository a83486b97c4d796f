// The DCT-macroblock decoders: a packed payload of one record per 16x16 macroblock, a copy from
// the previous frame (the byte 65) or blocks of quantized DCT coefficients (four alpha blocks in
// the formats with alpha, four luminance blocks, one block of each colour difference at half
// resolution), then the smoothing threshold.
#include <cstring>

#include "bitmap/vk_bitmapdctblock.h"
#include "blockcodec/vk_blockdecodertemplate.h"
#include "blockcodec/vk_crunch_blocksb.h"

namespace {

enum { copyrecord = 65 };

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
// is read past and only 64 coefficients kept. The samples land in a plane of the given stride.
const uint8_t *block(const uint8_t *s, uint8_t *plane, int stride) {
  int n = *s++;
  vk_bitmap_dctbytestoplane(s, n, plane, stride);
  return s + n;
}

// The macroblock stage of the pixel format F over the payload; false when it ended inside a
// record.
template <class F>
bool macroblocks(const uint8_t **cursor, const uint8_t *end, const uint16_t *previous, uint16_t *out, int w, int h,
                 int) {
  const int nblocks = F::hasalpha ? 10 : 6;
  const uint8_t *s = *cursor;
  uint8_t a[256], y[256], cb[64], cr[64];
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
      for (int q = 0; F::hasalpha && q < 4; q++) s = block(s, a + 128 * (q >> 1) + 8 * (q & 1), 16);
      for (int q = 0; q < 4; q++) s = block(s, y + 128 * (q >> 1) + 8 * (q & 1), 16);
      s = block(s, cb, 8);
      s = block(s, cr, 8);
      // Each chroma sample covers 2x2 pixels.
      int32_t tr[64], tg[64], tb[64];
      for (int i = 0; i < 64; i++) {
        int u = cb[i] - 128, v = cr[i] - 128;
        tr[i] = 409 * v + 128;
        tg[i] = -100 * u - 208 * v + 128;
        tb[i] = 516 * u + 128;
      }
      for (int r = 0; r < 16; r++)
        for (int half = 0; half < 2; half++) {
          int i = 16 * r + 8 * half, k = 8 * (r >> 1) + 4 * half;
          vk_blockdecoding::ycbcrrow<F>(y + i, F::hasalpha ? a + i : nullptr, tr + k, tg + k, tb + k,
                                        to + r * w + 8 * half);
        }
    }
  *cursor = s;
  return true;
}

}  // namespace

int vk_crunch_decodedctblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                    int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksrgb565()", macroblocks<vk_blockdecoding::rgb565>,
                                vk_crunch_formatrgb565, cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodedctblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksargb1555()", macroblocks<vk_blockdecoding::argb1555>,
                                vk_crunch_formatargb1555, cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodedctblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodedctblocksargb4444()", macroblocks<vk_blockdecoding::argb4444>,
                                vk_crunch_formatargb4444, cursor, length, previous, output, width, height, size);
}
