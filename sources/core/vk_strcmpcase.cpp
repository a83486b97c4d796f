// The case-folded comparison of fixed strings, sixteen characters at a time.
//
// Names are compared everywhere (classes, labels, keys, files), so the comparison reads sixteen
// characters of each side at once, folds 'A'..'Z' in both, and looks at the characters one by
// one only where they differ or a string ends. A block is read only where it does not cross a
// page boundary, so it never touches a page the strings do not reach (the bytes past a
// terminator that it reads play no part in the result); near a boundary the characters go one
// at a time. The result is that of the character loop: the first difference after folding, as
// signed characters, within the first 511 characters.
#include <emmintrin.h>

#include <cstdint>

#include "core/vk_str.h"

// The block reads may pass a string's terminator (never its page): the address checker must not
// take them for overflows.
#if defined(__clang__) || defined(__GNUC__)
#define VK_BLOCKREAD __attribute__((no_sanitize_address))
#else
#define VK_BLOCKREAD
#endif

namespace {

inline int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The comparison from character i on, one character at a time, for at most n characters;
// 2 when they all agree and none ends.
inline int compareunits(const signed char *a, const signed char *b, int i, int n) {
  for (int end = i + n; i < end; i++) {
    if (b[i] == 0) return a[i] ? 1 : 0;
    if (a[i] == 0) return -1;
    if (a[i] == b[i]) continue;
    int x = fold(a[i]), y = fold(b[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 2;
}

inline bool blockfits(const void *p, int n) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= static_cast<uintptr_t>(4096 - n); }

// 'A'..'Z' made lower case: the bytes moved so that 'A' is the lowest signed value, then the 26
// letters are those below -128 + 26.
inline __m128i foldblock(__m128i v) {
  __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - 'A'))), _mm_set1_epi8(-128 + 26));
  return _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(32)));
}

// Bit k set where character k of the block differs after folding or either string ends.
VK_BLOCKREAD inline unsigned blockstops(const signed char *a, const signed char *b) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
  __m128i zero = _mm_setzero_si128();
  __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(y, zero));
  __m128i same = _mm_cmpeq_epi8(foldblock(x), foldblock(y));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(same, _mm_set1_epi8(-1))) | _mm_movemask_epi8(stop));
}

}  // namespace

VK_BLOCKREAD int vk_str_cmpcase(const char *dst, const char *src) {
  if (dst == nullptr && src == nullptr) return 0;
  if (dst == nullptr || src == nullptr) return -1;
  const signed char *a = reinterpret_cast<const signed char *>(dst);
  const signed char *b = reinterpret_cast<const signed char *>(src);
  int i = 0;
  for (int step = 32; step >= 16; step -= 16) {
    while (i + step <= vk_stringmax) {
      if (!blockfits(a + i, step) || !blockfits(b + i, step)) {
        int r = compareunits(a, b, i, step);
        if (r != 2) return r;
      } else {
        unsigned mask = blockstops(a + i, b + i);
        if (step == 32) mask |= blockstops(a + i + 16, b + i + 16) << 16;
        if (mask) return compareunits(a, b, i + __builtin_ctz(mask), 1);
      }
      i += step;
    }
  }
  int r = compareunits(a, b, i, vk_stringmax - i);
  return r == 2 ? 0 : r;
}
