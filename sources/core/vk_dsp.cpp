// Memory fill, move, compare and buffer checksums.
#include "core/vk_dsp.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"

namespace {

// Short fills and moves (the headers, cells and small records the engine clears and copies all
// the time) go through a few overlapping stores of the widest size that fits, with no call.
enum { kshort = 64 };

inline void fillshort(uint8_t *d, uint8_t byte, int size) {
  if (size >= 16) {
    __m128i v = _mm_set1_epi8(static_cast<char>(byte));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + size - 16), v);
    if (size > 32) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), v);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + size - 32), v);
    }
  } else if (size >= 8) {
    uint64_t v = 0x0101010101010101ull * byte;
    memcpy(d, &v, 8);
    memcpy(d + size - 8, &v, 8);
  } else if (size >= 4) {
    uint32_t v = 0x01010101u * byte;
    memcpy(d, &v, 4);
    memcpy(d + size - 4, &v, 4);
  } else {
    d[0] = d[size - 1] = d[size / 2] = byte;
  }
}

// Every byte is read before any is written, so an overlap in either direction copies as memmove.
inline void moveshort(const uint8_t *s, uint8_t *d, int size) {
  if (size >= 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + size - 16));
    if (size > 32) {
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + size - 32));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 16), c);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + size - 32), e);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + size - 16), b);
  } else if (size >= 8) {
    uint64_t a, b;
    memcpy(&a, s, 8);
    memcpy(&b, s + size - 8, 8);
    memcpy(d, &a, 8);
    memcpy(d + size - 8, &b, 8);
  } else if (size >= 4) {
    uint32_t a, b;
    memcpy(&a, s, 4);
    memcpy(&b, s + size - 4, 4);
    memcpy(d, &a, 4);
    memcpy(d + size - 4, &b, 4);
  } else {
    uint8_t a = s[0], b = s[size / 2], c = s[size - 1];
    d[0] = a;
    d[size / 2] = b;
    d[size - 1] = c;
  }
}

// Where the processor has 32-byte registers, fills and moves of 33 to 64 bytes take two
// overlapping 32-byte stores in place of four 16-byte ones.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define VK_DSPWIDE 1

__attribute__((target("avx2"))) void fillwide(uint8_t *d, uint8_t byte, int size) {
  const __m256i v = _mm256_set1_epi8(static_cast<char>(byte));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + size - 32), v);
}

// Both halves are read before either is written, as in the short move.
__attribute__((target("avx2"))) void movewide(const uint8_t *s, uint8_t *d, int size) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + size - 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + size - 32), b);
}

bool g_dspwide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool g_dspwide = false;
#endif

}  // namespace

int vk_dsp_setwide(int wide) {
  const int was = g_dspwide ? 1 : 0;
#if VK_DSPWIDE
  if (wide == 0) g_dspwide = false;
  if (wide != 0) g_dspwide = __builtin_cpu_supports("avx2") != 0;
#else
  (void)wide;
#endif
  return was;
}

void vk_dsp_fill(void *dst, int value, int size) {
  if (dst == nullptr || size <= 0) return;
  if (vk_driver_dspfill(dst, value, size)) return;
  if (size <= kshort) {
#if VK_DSPWIDE
    if (size > 32 && g_dspwide) {
      fillwide(static_cast<uint8_t *>(dst), static_cast<uint8_t>(value), size);
      return;
    }
#endif
    fillshort(static_cast<uint8_t *>(dst), static_cast<uint8_t>(value), size);
    return;
  }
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
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint8_t *d = static_cast<uint8_t *>(dst);
  if (size <= kshort && !(d > s && d < s + size)) {
#if VK_DSPWIDE
    if (size > 32 && g_dspwide) {
      movewide(s, d, size);
      return;
    }
#endif
    moveshort(s, d, size);
    return;
  }
  vk_dsp_move32(src, dst, size);
}

void vk_dsp_move8(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }
void vk_dsp_move16(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }
void vk_dsp_move64(const void *src, void *dst, int size) { vk_dsp_move(src, dst, size); }

namespace {

// The checksum eight bytes a step: table k gives the remainder of a byte followed by k zero bytes,
// so the eight lookups of a step add up to eight steps of the byte table.
struct crcslices {
  uint32_t t[8][256];
  constexpr crcslices() : t() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; k++)
      for (int i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
  }
};
constexpr crcslices kslices;

inline uint32_t word(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int vk_dsp_getcrc(int crc, const void *buffer, int size) {
  uint32_t c = static_cast<uint32_t>(crc);
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  if (p == nullptr) return crc;
  const auto &t = kslices.t;
  for (; size >= 8; size -= 8, p += 8) {
    const uint32_t lo = c ^ word(p), hi = word(p + 4);
    c = t[7][lo & 0xff] ^ t[6][lo >> 8 & 0xff] ^ t[5][lo >> 16 & 0xff] ^ t[4][lo >> 24] ^ t[3][hi & 0xff] ^
        t[2][hi >> 8 & 0xff] ^ t[1][hi >> 16 & 0xff] ^ t[0][hi >> 24];
  }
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
