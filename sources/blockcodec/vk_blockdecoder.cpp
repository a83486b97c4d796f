// Block decoder A for RGB565 and ARGB1555 pictures: the opcode-block stream, the smoothing pass
// and the packed form. The block modes are those of every opcode stream (vk_blockdecodertemplate.h);
// the two formats differ only in their component arithmetic.
#include "blockcodec/vk_blockdecodertemplate.h"

int vk_crunch_decodeblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size) {
  return vk_blockdecoding::decodestream<vk_blockdecoding::rgb565>(cursor, length, previous, output, width, height, size,
                                                                  vk_crunch_formatrgb565);
}

int vk_crunch_decodeblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  return vk_blockdecoding::decodestream<vk_blockdecoding::argb1555>(cursor, length, previous, output, width, height,
                                                                    size, vk_crunch_formatargb1555);
}

int vk_crunch_unpackblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size) {
  return vk_blockdecoding::decodepacked<vk_blockdecoding::rgb565>(
      "vk_crunch_unpackblocksrgb565()", cursor, length, previous, output, width, height, size, vk_crunch_formatrgb565);
}

int vk_crunch_unpackblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size) {
  return vk_blockdecoding::decodepacked<vk_blockdecoding::argb1555>("vk_crunch_unpackblocksargb1555()", cursor, length,
                                                                    previous, output, width, height, size,
                                                                    vk_crunch_formatargb1555);
}
