// Memory fill, move, compare and buffer checksums.
#include "screen/vk_dsp.h"

#include <cstring>

#include "core/vk_sys.h"

void vk_dsp_fill(void *dst, int value, int size) {
  if (dst == nullptr || size <= 0) return;
  memset(dst, value & 0xff, size);
}

void vk_dsp_move(const void *src, void *dst, int size) {
  if (src == nullptr || dst == nullptr || size <= 0) return;
  memmove(dst, src, size);
}

int vk_dsp_getcrc(int crc, const void *buffer, int size) {
  uint32_t c = static_cast<uint32_t>(crc);
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  if (p == nullptr) return crc;
  for (int i = 0; i < size; i++) c = vk_sys_crctable[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return static_cast<int>(c);
}
