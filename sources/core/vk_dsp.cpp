// Memory fill, move, compare and buffer checksums.
#include "core/vk_dsp.h"

#include <cstring>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"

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
  if (buffersrc == nullptr || bufferdst == nullptr) return 1;
  return memcmp(buffersrc, bufferdst, static_cast<size_t>(size)) == 0 ? 0 : 1;
}

void vk_dsp_move32(const void *src, void *dst, int size) {
  if (src == nullptr || dst == nullptr || size <= 0) return;
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint8_t *d = static_cast<uint8_t *>(dst);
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
  for (int i = 0; i < size; i++) c = vk_sys_getcrc(c, p[i]);
  return static_cast<int>(c);
}

namespace {
// Runs the digest on the words behind the pointers (a null pointer counts as a word of 0 not written back).
void digestwords(int *const *ref, int n, const void *buffer, int size) {
  uint32_t w[8];
  for (int k = 0; k < n; k++) w[k] = ref[k] ? static_cast<uint32_t>(*ref[k]) : 0;
  vk_sys_getcrcbuffer(w, n, buffer, size);
  for (int k = 0; k < n; k++)
    if (ref[k]) *ref[k] = static_cast<int>(w[k]);
}
}  // namespace

void vk_dsp_getcrc64(int *crc0, int *crc1, const void *buffer, int size) {
  int *const ref[2] = {crc0, crc1};
  digestwords(ref, 2, buffer, size);
}

void vk_dsp_getcrc128(int *crc0, int *crc1, int *crc2, int *crc3, const void *buffer, int size) {
  int *const ref[4] = {crc0, crc1, crc2, crc3};
  digestwords(ref, 4, buffer, size);
}

void vk_dsp_getcrc256(int *crc0, int *crc1, int *crc2, int *crc3, int *crc4, int *crc5, int *crc6, int *crc7,
                      const void *buffer, int size) {
  int *const ref[8] = {crc0, crc1, crc2, crc3, crc4, crc5, crc6, crc7};
  digestwords(ref, 8, buffer, size);
}
