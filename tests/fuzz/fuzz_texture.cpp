// The texture-compression decoders (S3TC, the engine's own block kinds, paletted, VQ, DCT,
// wavelet and ETC pictures): the first byte chooses the kind (0-13), the next the depth of the
// bitmap (8, 12, 15, 16, 24 or 32), the next two its width and height (1-64); the rest is the
// data, decoded into the bitmap from a heap block exactly as long.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapcodec.h"
#include "core/vk_scratchbuffer.h"
#include "vk_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static const int depths[6] = {8, 12, 15, 16, 24, 32};
  vk_fuzzinput in{data, size};
  int kind = in.byte() % vk_bitmaptc_nbformat, depth = depths[in.byte() % 6];
  int w = 1 + in.byte() % 64, h = 1 + in.byte() % 64;
  int before = vk_fuzz_blocks();
  vk_tbitmap *b = vk_bitmap_create("fuzz", w, h, depth);
  uint8_t *bytes = new uint8_t[in.size + 1];
  if (in.size) memcpy(bytes, in.data, in.size);
  vk_bitmap_decodevktcdata(b, bytes, static_cast<int>(in.size), kind);
  if (b->size != vk_bitmap_calculatepixelsize(w, h, b->bitpixel)) __builtin_trap();
  delete[] bytes;
  vk_bitmap_free(b);
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "texture");
  return 0;
}
