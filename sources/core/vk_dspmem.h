// Memory fill, move, compare and buffer checksums of the dsp module: a core service, below every
// module that copies or checks buffers.
#pragma once

#include "core/vk_types.h"

// Fill and move: sizes in bytes, 0 or less does nothing. The move takes the SOURCE first and
// copies forward: overlapping ranges give the result of a forward byte-by-byte copy.
void vk_dsp_fill(void *dst, int value, int size);
void vk_dsp_fill64(void *dst, int value, int size);
int vk_dsp_cmp(const void *buffersrc, const void *bufferdst, int size);
void vk_dsp_move(const void *src, void *dst, int size);
void vk_dsp_move8(const void *src, void *dst, int size);
void vk_dsp_move16(const void *src, void *dst, int size);
void vk_dsp_move32(const void *src, void *dst, int size);
void vk_dsp_move64(const void *src, void *dst, int size);
// Continues the reflected CRC-32 over size bytes, no inversion before or after.
int vk_dsp_getcrc(int crc, const void *buffer, int size);
// Run the engine's 64-, 128- and 256-bit digest steps over size bytes in order; the words are
// the in-out state.
void vk_dsp_getcrc64(int *crc0, int *crc1, const void *buffer, int size);
void vk_dsp_getcrc128(int *crc0, int *crc1, int *crc2, int *crc3, const void *buffer, int size);
void vk_dsp_getcrc256(int *crc0, int *crc1, int *crc2, int *crc3, int *crc4, int *crc5, int *crc6, int *crc7,
                      const void *buffer, int size);
