// Fixed strings.
#include "core/vk_str.h"

#include "core/vk_sys.h"

namespace {
inline int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace

int vk_str_getsize(const char *src) {
  if (src == nullptr) return 0;
  int n = 0;
  while (n < vk_stringmax && src[n]) n++;
  return n;
}

char *vk_str_clear(char *dst) {
  if (dst) dst[0] = 0;
  return dst;
}

int vk_str_copy(char *dst, const char *src) {
  if (dst == nullptr) return 0;
  if (src == nullptr) {
    dst[0] = 0;
    return 0;
  }
  for (int i = 0; i < vk_stringmax; i++) {
    dst[i] = src[i];
    if (src[i] == 0) return i;
  }
  dst[vk_stringmax] = 0;
  return vk_stringsize;
}

int vk_str_append(char *dst, const char *src) {
  int n = 0;
  while (n < vk_stringsize && dst[n]) n++;
  if (n == vk_stringsize) {
    dst[vk_stringmax] = 0;
    return vk_stringsize;
  }
  if (n == vk_stringmax) return vk_stringmax;
  for (int i = 0; n <= vk_stringmax; i++, n++) {
    dst[n] = src[i];
    if (src[i] == 0) return n;
  }
  dst[vk_stringmax] = 0;
  return vk_stringsize;
}

int vk_str_cmp(const char *dst, const char *src) {
  if (dst == nullptr || src == nullptr) return -1;
  for (int i = 0; i < vk_stringsize; i++) {
    if (dst[i] != src[i]) return -1;
    if (dst[i] == 0) return 0;
  }
  return 0;
}

int vk_str_cmpcase(const char *dst, const char *src) {
  if (dst == nullptr && src == nullptr) return 0;
  if (dst == nullptr || src == nullptr) return -1;
  for (int i = 0; i < vk_stringsize; i++) {
    if (src[i] == 0) return dst[i] ? 1 : 0;
    if (dst[i] == 0) return -1;
    if (dst[i] == src[i]) continue;
    int a = fold(static_cast<signed char>(dst[i]));
    int b = fold(static_cast<signed char>(src[i]));
    if (a > b) return 1;
    if (a < b) return -1;
  }
  return 0;
}

int vk_str_getcrc(const char *text) {
  uint32_t crc = 0;
  if (text == nullptr) return 0;
  for (int i = 0; i < vk_stringmax && text[i]; i++) crc = vk_sys_getcrc(crc, static_cast<uint8_t>(text[i]));
  return static_cast<int>(crc);
}

int vk_str_getcrccase(const char *text) {
  uint32_t crc = 0;
  if (text == nullptr) return 0;
  for (int i = 0; i < vk_stringmax && text[i]; i++)
    crc = vk_sys_getcrc(crc, static_cast<uint8_t>(fold(static_cast<uint8_t>(text[i]))));
  return static_cast<int>(crc);
}
