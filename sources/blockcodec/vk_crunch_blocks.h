// Block decoder A: crunched pictures and video frames coded as 8x8 blocks, one opcode byte per
// block (copies from the previous frame or from the picture already decoded, fills, gradients,
// palette blocks, tinted and turned copies, quadrant copies, YUV blocks), a threshold byte for a
// smoothing post-filter at the end, and a packed form that first undoes the lossless packer.
#pragma once

#include "core/vk_types.h"

// A displacement of a block copy, in pixels (dy positive downwards).
struct vk_tcrunchvector {
  int32_t dx;
  int32_t dy;
};
static_assert(sizeof(vk_tcrunchvector) == 8, "a vector is two words");

enum {
  vk_crunch_nbvectortable = 14,
  vk_crunch_nbvector = 256,
  // The scratch buffer of the packed form: 4 x width x height + this many bytes.
  vk_crunch_blockscratchextra = 65536,
};

// Two 4x4 ordered-dither matrices one after the other, row by row: offsets 0..7 for the 5-bit
// channels, then offsets 0..2 for the 6-bit green channel.
extern const int32_t vk_crunch_dithertable[32];

// Fourteen tables of 256 vectors: tables 7..13 point anywhere (copies from the previous frame),
// tables 0..6 only back into what is already decoded (copies from the picture itself). How they
// are made is told where they are built (vk_blocktables.cpp).
extern const vk_tcrunchvector (&vk_crunch_vectortable)[vk_crunch_nbvectortable][vk_crunch_nbvector];

// Decodes one picture of width x height 16-bit pixels.
//  cursor:   the caller's stream read pointer, advanced past every byte read (opcodes, operands,
//            threshold byte).
//  length:   the number of stream bytes at *cursor. A stream that ends inside a block ends the
//            block loop there: that block and the rest keep what the output held, the threshold
//            byte is missing and the post-filter does not run.
//  previous: the previous frame (may be the output itself).
//  output:   the caller's pointer to the output pixels; 2 x width x height is added to it.
//  size:     the size of the output in bytes; nothing at all happens when it is 0 or less, or
//            smaller than 2 x width x height, or when width or height is negative.
// Returns 2 x width x height (0 when nothing happened).
int vk_crunch_decodeblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size);
int vk_crunch_decodeblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                   uint16_t **output, int width, int height, int size);

// The packed form: a 32-bit little-endian unpacked length n, then a method byte and data of the
// lossless packer that unpack to n bytes of a picture's stream, decoded as above from a scratch
// buffer of 4 x width x height + 65,536 bytes. An unpacked length larger than that buffer, or
// packed data that is short or corrupt, is refused with a console line and the output stays as
// it was. Returns 2 x width x height when a picture was decoded, else 0.
int vk_crunch_unpackblocksrgb565(const uint8_t **cursor, int length, const uint16_t *previous, uint16_t **output,
                                 int width, int height, int size);
int vk_crunch_unpackblocksargb1555(const uint8_t **cursor, int length, const uint16_t *previous,
                                   uint16_t **output, int width, int height, int size);
