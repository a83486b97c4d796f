// Block decoders of the second family of crunched pictures and video frames: the opcode-block
// stream of ARGB4444 pictures (and its packed form), the palette-block streams and the
// DCT-macroblock streams, each of the last two in RGB565, ARGB1555 and ARGB4444.
//
// Every decoder takes the same arguments, in the manner of vk_crunch_blocks.h:
//  cursor:   the caller's stream read pointer, advanced past the bytes read;
//  length:   the number of stream bytes at *cursor; a stream that ends inside a block ends the
//            block walk there: that block and the rest keep what the output held and the
//            smoothing pass does not run;
//  previous: the previous frame (may be the output itself);
//  output:   the caller's pointer to the output pixels; 2 x width x height is added to it;
//  size:     the size of the output in bytes; nothing at all happens when it is 0 or less, or
//            smaller than 2 x width x height, or when width or height is negative.
// They return 2 x width x height when a picture was decoded, else 0.
#pragma once

#include "blockcodec/vk_crunch_blocks.h"

// The ordered dither of the smoothing pass of ARGB4444 pictures: offsets 0..15 of the red, green
// and blue components, row by row (index (y & 3) * 4 + (x & 3)).
extern const int32_t vk_crunch_dithertable4444[16];

// The opcode-block stream of ARGB4444 pictures: one opcode byte and its operands per 8x8 block,
// then the smoothing threshold byte.
int vk_crunch_decodeblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size);
// Its packed form: a 32-bit little-endian unpacked length n, then the lossless packer's data. An
// n larger than 4 x width x height + 65,536, or packed data that is short or corrupt, is refused
// with a console line and the output stays as it was.
int vk_crunch_unpackblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                   int width, int height, int size);

// Palette-block pictures, always packed: n, then the packed payload of one record per 8x8 block
// (0x00 0x00: copy from the previous frame; else four colour words and eight rows of 2-bit
// indices) and the smoothing threshold. The same limits and console lines as the packed form
// above.
int vk_crunch_decodepaletteblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                        int width, int height, int size);
int vk_crunch_decodepaletteblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                          uint16_t **output, int width, int height, int size);
int vk_crunch_decodepaletteblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous,
                                          uint16_t **output, int width, int height, int size);

// DCT-macroblock pictures, always packed: n, then the packed payload of one record per 16x16
// macroblock (65: copy from the previous frame; else the coefficient blocks of alpha (formats
// with alpha), luminance and the two colour differences) and the smoothing threshold. A count
// above 64 is read past; only 64 coefficients are kept.
int vk_crunch_decodedctblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                    int width, int height, int size);
int vk_crunch_decodedctblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size);
int vk_crunch_decodedctblocksargb4444(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                      int width, int height, int size);
