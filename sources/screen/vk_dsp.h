// Memory fill, move, compare and buffer checksums.
#pragma once

#include "core/vk_types.h"

void vk_dsp_fill(void *dst, int value, int size);
void vk_dsp_move(const void *src, void *dst, int size);
// Continues the reflected CRC-32 over size bytes, no inversion before or after.
int vk_dsp_getcrc(int crc, const void *buffer, int size);
