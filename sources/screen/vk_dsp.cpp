// Memory fill, move, compare and buffer checksums.
#include "screen/vk_dsp.h"

#include <cstring>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"

// Fills, copies, compares and checksums raw byte ranges. The plain fill and move offer the job to
// the driver first and run the software path when it answers false. The 8, 16 and 64 moves forward
// to the plain move, while the 32 one is the software copy it falls back to.
void vk_dsp_fill(void *dst, int value, int size) {
  if (dst == nullptr || size <= 0) return;
  if (vk_driver_dspfill(dst, value, size)) return;
  memset(dst, value & 0xff, static_cast<size_t>(size));
}

void vk_dsp_fill64(void *dst, int value, int size) {
  if (dst == nullptr || size <= 0) return;
  memset(dst, value & 0xff, static_cast<size_t>(size));
}

int vk_dsp_cmp(const void *buffersrc, const void *bufferdst, int size) {
  if (size <= 0 || buffersrc == bufferdst) return 0;
  // One null side counts as different; two nulls already compared equal above.
  if (buffersrc == nullptr || bufferdst == nullptr) return 1;
  return memcmp(buffersrc, bufferdst, static_cast<size_t>(size)) == 0 ? 0 : 1;
}

void vk_dsp_move32(const void *src, void *dst, int size) {
  if (src == nullptr || dst == nullptr || size <= 0) return;
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint8_t *d = static_cast<uint8_t *>(dst);
  // With dst two bytes above src and size 6, memory ABCDEFGH becomes ABABABAB; memmove would give
  // ABABCDEF.
  if (d > s && d < s + size) {
    // Destination above an overlapping source: the forward copy repeats the first bytes.
    for (int i = 0; i < size; i++) d[i] = s[i];
    return;
  }
  memmove(d, s, static_cast<size_t>(size));
}

void vk_dsp_move(const void *src, void *dst, int size) {
  if (src == nullptr || dst == nullptr || size <= 0) return;
  if (vk_driver_dspmove(src, dst, size)) return;
  vk_dsp_move32(src, dst, size);
}

void vk_dsp_move8(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }
void vk_dsp_move16(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }
void vk_dsp_move64(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }

int vk_dsp_getcrc(int crc, const void *buffer, int size) {
  uint32_t c = static_cast<uint32_t>(crc);
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  if (p == nullptr) return crc;
  // Passing the last result back in as crc checksums a buffer in pieces.
  for (int i = 0; i < size; i++) c = vk_sys_crctable[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return static_cast<int>(c);
}
