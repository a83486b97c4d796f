// The palette-block decoders: a packed payload of one record per 8x8 block, a copy from the
// previous frame or four colour words of the output format with a 2-bit index per pixel, then the
// smoothing threshold.
#include "blockcodec/vk_blockdecodertemplate.h"
#include "blockcodec/vk_blocksupport.h"
#include "blockcodec/vk_crunch_blocksb.h"

namespace {

enum { copyrecord = 2, paletterecord = 24 };

// The block stage (colour words are stored unchanged, so the format plays no part here).
bool paletteblocks(const uint8_t **cursor, const uint8_t *end, const uint16_t *previous, uint16_t *out, int w, int h,
                   int) {
  const uint8_t *s = *cursor;
  bool whole = true;
  for (int y0 = 0; y0 + 8 <= h && whole; y0 += 8)
    for (int x0 = 0; x0 + 8 <= w; x0 += 8) {
      uint16_t *to = out + static_cast<int64_t>(y0) * w + x0;
      if (end - s >= copyrecord && s[0] == 0 && s[1] == 0) {
        s += copyrecord;
        const uint16_t *from = previous + static_cast<int64_t>(y0) * w + x0;
        if (from != to)
          for (int r = 0; r < 8; r++) vk_blockdecoding::move16(to + r * w, from + r * w);
        continue;
      }
      if (end - s < paletterecord) {
        whole = false;
        break;
      }
      uint16_t pal[4];
      for (int i = 0; i < 4; i++) pal[i] = static_cast<uint16_t>(s[2 * i] << 8 | s[2 * i + 1]);
      s += 8;
      // Two index bytes a row, the first pixel in the top bits.
      vk_blockdecoding::palettelanes(pal).square(to, w, s);
      s += 16;
    }
  *cursor = s;
  return whole;
}

}  // namespace

int vk_crunch_decodepaletteblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                        int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodepaletteblocksrgb565()", paletteblocks, vk_crunch_formatrgb565, cursor,
                                length, previous, output, width, height, size);
}

int vk_crunch_decodepaletteblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                          uint16_t **output, int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodepaletteblocksargb1555()", paletteblocks, vk_crunch_formatargb1555,
                                cursor, length, previous, output, width, height, size);
}

int vk_crunch_decodepaletteblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous,
                                          uint16_t **output, int width, int height, int size) {
  return vk_crunch_decodepacked("vk_crunch_decodepaletteblocksargb4444()", paletteblocks, vk_crunch_formatargb4444,
                                cursor, length, previous, output, width, height, size);
}
