// The 256-bit loop of the alpha blit of 32-bit pixels onto 16-bit ones. Everything below the
// target line is compiled for AVX2: the blit calls it only on processors that run it.
#include <immintrin.h>

#include <cstdint>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "bitmap/vk_bitmapalphalanes.h"

namespace {

struct lanes256 {
  using vector = __m256i;
  enum { lanes = 16 };
  static inline vector set(short k) { return _mm256_set1_epi16(k); }
  // The two loads regrouped so that each 128-bit half holds eight neighbouring pixels.
  static inline void pixels(const uint8_t *s, vector &p0, vector &p1) {
    const vector l0 = _mm256_loadu_si256(reinterpret_cast<const vector *>(s));
    const vector l1 = _mm256_loadu_si256(reinterpret_cast<const vector *>(s + 32));
    p0 = _mm256_permute2x128_si256(l0, l1, 0x20);
    p1 = _mm256_permute2x128_si256(l0, l1, 0x31);
  }
  static inline vector load(const uint16_t *d) { return _mm256_loadu_si256(reinterpret_cast<const vector *>(d)); }
  static inline void store(uint16_t *d, vector v) { _mm256_storeu_si256(reinterpret_cast<vector *>(d), v); }
  static inline vector unpacklo(vector a, vector b) { return _mm256_unpacklo_epi16(a, b); }
  static inline vector unpackhi(vector a, vector b) { return _mm256_unpackhi_epi16(a, b); }
  static inline vector band(vector a, vector b) { return _mm256_and_si256(a, b); }
  static inline vector bor(vector a, vector b) { return _mm256_or_si256(a, b); }
  static inline vector add(vector a, vector b) { return _mm256_add_epi16(a, b); }
  static inline vector sub(vector a, vector b) { return _mm256_sub_epi16(a, b); }
  static inline vector mullo(vector a, vector b) { return _mm256_mullo_epi16(a, b); }
  static inline vector mulhi(vector a, vector b) { return _mm256_mulhi_epu16(a, b); }
  static inline vector cmpgt(vector a, vector b) { return _mm256_cmpgt_epi16(a, b); }
  static inline vector srli(vector a, int n) { return _mm256_srli_epi16(a, n); }
  static inline vector slli(vector a, int n) { return _mm256_slli_epi16(a, n); }
};

}  // namespace

int vk_bitmap_alpha32over16wide(uint16_t *d, const uint8_t *s, int w, int fa) {
  return vk_bitmap_alpha32over16lanes<lanes256>(d, s, w, fa);
}

#if defined(__clang__)
#pragma clang attribute pop
#endif
