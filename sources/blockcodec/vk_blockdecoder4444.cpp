// The opcode-block decoder of ARGB4444 pictures and its packed form. One opcode byte per 8x8
// block says how the block is rebuilt: copied, filled, drawn from a small palette in cells, rows
// or half steps, filled with a gradient, copied (plainly, tinted or by quadrants) from a square
// that a vector selects in the previous frame or in the picture already decoded, or
// transform-coded. A threshold byte at the end may start the smoothing pass. The block modes are
// those of every opcode stream (vk_blockdecodertemplate.h), with the ARGB4444 components.
#include "blockcodec/vk_blockdecodertemplate.h"
#include "blockcodec/vk_crunch_blocksb.h"

int vk_crunch_decodeblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  return vk_blockdecoding::decodestream<vk_blockdecoding::argb4444>(cursor, length, previous, output, width, height,
                                                                    size, vk_crunch_formatargb4444);
}

int vk_crunch_unpackblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  return vk_blockdecoding::decodepacked<vk_blockdecoding::argb4444>("vk_crunch_unpackblocksargb4444()", cursor, length,
                                                                    previous, output, width, height, size,
                                                                    vk_crunch_formatargb4444);
}
