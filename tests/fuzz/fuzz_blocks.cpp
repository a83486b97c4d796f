// The block decoders on raw streams: the first byte chooses the decoder (opcode streams of decoder
// A and B, plain or packed, palette blocks, DCT macroblocks, in every format), the next two the
// width and height (0-100); the rest is the stream. The previous frame, the output and the stream
// are heap blocks exactly as long as they must be, and the bitmap module's wavelet buffer must be
// left as it was.
#include <cstring>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_scratchbuffer.h"
#include "vk_fuzz.h"

namespace {

typedef int (*decoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);
const decoder decoders[12] = {
    vk_crunch_decodeblocksrgb565,        vk_crunch_unpackblocksrgb565,          vk_crunch_decodeblocksargb1555,
    vk_crunch_unpackblocksargb1555,      vk_crunch_decodeblocksargb4444,        vk_crunch_unpackblocksargb4444,
    vk_crunch_decodepaletteblocksrgb565, vk_crunch_decodepaletteblocksargb1555, vk_crunch_decodepaletteblocksargb4444,
    vk_crunch_decodedctblocksrgb565,     vk_crunch_decodedctblocksargb1555,     vk_crunch_decodedctblocksargb4444,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  decoder decode = decoders[in.byte() % 12];
  int w = in.byte() % 101, h = in.byte() % 101;
  int before = vk_fuzz_blocks();
  void *wavelet = vk_bitmap_getwaveletbuffer();
  size_t pixels = static_cast<size_t>(w * h) + 1;
  uint16_t *previous = new uint16_t[pixels], *output = new uint16_t[pixels];
  for (size_t i = 0; i < pixels; i++) previous[i] = static_cast<uint16_t>(0x1357 + i), output[i] = 0x2468;
  uint8_t *stream = new uint8_t[in.size + 1];
  if (in.size) memcpy(stream, in.data, in.size);
  const uint8_t *cursor = stream;
  uint16_t *out = output;
  decode(&cursor, static_cast<int>(in.size), previous, &out, w, h, 2 * w * h);
  if (cursor < stream || cursor > stream + in.size || (out != output && out != output + w * h)) __builtin_trap();
  if (vk_bitmap_getwaveletbuffer() != wavelet) __builtin_trap();
  delete[] stream;
  delete[] output;
  delete[] previous;
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "blocks");
  return 0;
}
