// Bitmap module: the decoders behind the packed picture states that need a picture codec: the
// texture-compressed pictures of state 7 (every kind), and the block-coded streams of states 8 to
// 19 (opcode blocks in three formats, plain or packed, palette blocks and DCT macroblocks). A
// picture that does not decode is reported and keeps its state (every pixel operation then leaves
// it alone).
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapprivate.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_mem.h"
#include "file/vk_crunch.h"

int vk_bitmapprivate_unpackable(int packedsize, int unpackedsize) {
  return packedsize > 0 && unpackedsize > 0 &&
         static_cast<int64_t>(unpackedsize) <= static_cast<int64_t>(packedsize) * vk_bitmapprivate_maxexpansion;
}

int vk_bitmapprivate_kindsize(const vk_tbitmap *bitmap, int kind) {
  int64_t sx = bitmap ? bitmap->sizex : 0, sy = bitmap ? bitmap->sizey : 0;
  int64_t b4 = ((sx + 3) >> 2) * ((sy + 3) >> 2), b8 = ((sx + 7) >> 3) * ((sy + 7) >> 3), n = -1;
  switch (kind) {
    case vk_bitmaptc_s3t1:
    case vk_bitmaptc_etc1:
      n = b4 * 8;
      break;
    case vk_bitmaptc_s3t3:
    case vk_bitmaptc_s3t5:
    case vk_bitmaptc_etc1alpha:
      n = b4 * 16;
      break;
    case vk_bitmaptc_vktc1:
    case vk_bitmaptc_vktc2:
      n = b8 * 24;
      break;
    case vk_bitmaptc_paletted4:
      n = sy * ((sx + 1) >> 1);
      break;
    default:
      break;
  }
  return n < 0 || n > INT32_MAX ? -1 : static_cast<int>(n);
}

void vk_bitmapprivate_refusecodec(const char *caller, int state) {
  char text[160];
  snprintf(text, sizeof text, "%s error: no decoder for crunch state %d!", caller, state);
  vk_bitmapprivate_printerror(text);
}

int vk_bitmapprivate_hasvktc(int kind) { return kind >= 0 && kind < vk_bitmaptc_nbformat ? 1 : 0; }

int vk_bitmapprivate_hasblocks(int state) { return state >= vk_crunch_typevideo && state <= vk_crunch_typevideo + 11 ? 1 : 0; }

int vk_bitmap_decodevktc(vk_tbitmap *bitmap, const void *data, int length, int kind) {
  if (bitmap == nullptr || data == nullptr) return 0;
  char text[160];
  if (kind < 0 || kind >= vk_bitmaptc_nbformat) {
    vk_bitmapprivate_printerror("vk_bitmap_convertfromvktc() error: unknown texture compression!");
    return 0;
  }
  int fixed = vk_bitmapprivate_kindsize(bitmap, kind);
  if (fixed >= 0 && length != fixed) {
    vk_bitmapprivate_printerror("vk_bitmap_convertfromvktc() error: data length does not match the picture!");
    return 0;
  }
  if (!vk_bitmapprivate_hasvktc(kind)) {
    snprintf(text, sizeof text, "vk_bitmap_convertfromvktc() error: no decoder for texture compression %d!", kind);
    vk_bitmapprivate_printerror(text);
    return 0;
  }
  return vk_bitmap_decodevktcdata(bitmap, data, length, kind);
}

int vk_bitmapprivate_decodeblocks(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return 0;
  if (!vk_bitmapprivate_hasblocks(bitmap->crunch)) {
    vk_bitmapprivate_refusecodec("vk_bitmap_uncrunch()", bitmap->crunch);
    return 0;
  }
  // States 8 to 10: a stream of RGB565 blocks, its packed form, a stream of ARGB1555 blocks,
  // decoded into a zero-filled picture (the decoders never read past the data held).
  const int w = bitmap->sizex, h = bitmap->sizey;
  const int64_t bytes = int64_t(w) * h * 2;
  if (w < 1 || h < 1 || bytes > INT32_MAX) return 0;
  // Every 8 x 8 block of a stream (16 x 16 macroblock of the DCT states) takes at least one byte,
  // and a packed stream unpacks to at most 512 bytes a byte: a picture far larger than its data
  // could describe is refused before its pixels are allocated.
  const int state = bitmap->crunch - vk_crunch_typevideo;  // 0 to 11
  const int side = state >= 9 ? 16 : 8;
  const int64_t blocks = ((int64_t(w) + side - 1) / side) * ((int64_t(h) + side - 1) / side);
  const bool plain = state == 0 || state == 2 || state == 4;
  const int64_t most = plain ? int64_t(bitmap->size) : int64_t(bitmap->size) * vk_bitmapprivate_maxexpansion;
  if (blocks > most) {
    vk_bitmapprivate_printerror("vk_bitmap_uncrunch() error: picture stream too short for its size!");
    return 0;
  }
  uint16_t *picture = static_cast<uint16_t *>(vk_mem_clearalloc(static_cast<int>(bytes), VK_HERE));
  const uint8_t *cursor = bitmap->picture;
  uint16_t *output = picture;
  // The decoders of states 8 to 19, in order.
  typedef int (*decoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);
  static const decoder decoders[12] = {
      vk_crunch_decodeblocksrgb565,         vk_crunch_unpackblocksrgb565,         vk_crunch_decodeblocksargb1555,
      vk_crunch_unpackblocksargb1555,       vk_crunch_decodeblocksargb4444,       vk_crunch_unpackblocksargb4444,
      vk_crunch_decodepaletteblocksrgb565,  vk_crunch_decodepaletteblocksargb1555, vk_crunch_decodepaletteblocksargb4444,
      vk_crunch_decodedctblocksrgb565,      vk_crunch_decodedctblocksargb1555,    vk_crunch_decodedctblocksargb4444,
  };
  const int done = decoders[state](&cursor, bitmap->size, picture, &output, w, h, static_cast<int>(bytes));
  if (done == 0) {
    vk_mem_dealloc(picture, VK_HERE);
    return 0;
  }
  vk_bitmapprivate_setpicture(bitmap, reinterpret_cast<uint8_t *>(picture), static_cast<int>(bytes));
  bitmap->crunch = vk_crunch_typestore;
  return 1;
}
