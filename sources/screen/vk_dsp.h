// Memory fill, move, compare and buffer checksums.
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
