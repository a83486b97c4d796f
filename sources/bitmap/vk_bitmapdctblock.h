// Bitmap module: the 8x8 inverse DCT straight from a block record's coefficient bytes into a
// plane of samples, for decoders that walk many blocks.
#pragma once

#include <cstdint>

// The first count coefficients of a block (signed bytes in zig-zag order; the rest are zero;
// count is limited to 0..64) through the same transform as vk_bitmap_blockconvertfromdct: the 64
// samples go to the 8 rows of 8 bytes at plane (rows stride bytes apart), and the module's DCT
// buffer is left holding them as vk_bitmap_blockconvertfromdct leaves it.
void vk_bitmap_dctbytestoplane(const uint8_t *coefficients, int count, uint8_t *plane, int stride);
