// The case-folded comparison of fixed strings, sixteen characters at a time.
//
// Names are compared everywhere (classes, labels, keys, files), so the comparison reads sixteen
// characters of each side at once, folds 'A'..'Z' in both, and looks at the characters one by
// one only where they differ or a string ends. A block is read only where it does not cross a
// page boundary, so it never touches a page the strings do not reach (the bytes past a
// terminator that it reads play no part in the result); near a boundary the characters go one
// at a time. The result is that of the character loop: the first difference after folding, as
// signed characters, within the first 511 characters.
#include <immintrin.h>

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

// Bit k set where character k of the block differs after folding or the first string ends (where
// only the second ends, the first's character is not 0 and differs from it after folding too).
// Characters that differ only in the bit 0x20 are the same after folding when that bit makes
// one of them a lower-case letter.
VK_BLOCKREAD inline unsigned blockstops(const signed char *a, const signed char *b) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
  __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
  __m128i caseflip = _mm_set1_epi8(0x20);
  __m128i d = _mm_xor_si128(x, y);
  __m128i lower = _mm_or_si128(x, caseflip);
  // 'a'..'z' moved to the lowest signed values: the letters are those below -128 + 26.
  __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(128 - 'a'))), _mm_set1_epi8(-128 + 26));
  __m128i same = _mm_or_si128(_mm_cmpeq_epi8(d, _mm_setzero_si128()), _mm_and_si128(_mm_cmpeq_epi8(d, caseflip), letter));
  __m128i go = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()), same);
  return static_cast<unsigned>(_mm_movemask_epi8(go)) ^ 0xffffu;
}

// The characters from i on: blocks of 16 while they fit below the cut, then one by one.
VK_BLOCKREAD inline int comparetail(const signed char *a, const signed char *b, int i) {
  while (i + 16 <= vk_stringmax) {
    if (!blockfits(a + i, 16) || !blockfits(b + i, 16)) {
      int r = compareunits(a, b, i, 16);
      if (r != 2) return r;
    } else if (unsigned mask = blockstops(a + i, b + i)) {
      return compareunits(a, b, i + __builtin_ctz(mask), 1);
    }
    i += 16;
  }
  int r = compareunits(a, b, i, vk_stringmax - i);
  return r == 2 ? 0 : r;
}

VK_BLOCKREAD int comparenarrow(const signed char *a, const signed char *b) {
  int i = 0;
  for (; i + 32 <= vk_stringmax; i += 32) {
    if (!blockfits(a + i, 32) || !blockfits(b + i, 32)) {
      int r = compareunits(a, b, i, 32);
      if (r != 2) return r;
    } else if (unsigned mask = blockstops(a + i, b + i) | blockstops(a + i + 16, b + i + 16) << 16) {
      return compareunits(a, b, i + __builtin_ctz(mask), 1);
    }
  }
  return comparetail(a, b, i);
}

// Not on Windows: its compilers keep the stack 16-byte aligned, and 256-bit values that spill
// there are moved as if they were 32-byte aligned.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
// The same 32 characters at a time in one step, on processors with 256-bit integer vectors. The
// constants are read from memory, as operands of the steps, not built in registers on every call.
struct alignas(32) blockconstants {
  signed char caseflip[32], shift[32], letters[32];
};
constexpr blockconstants g_block = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
     0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    // 'a'..'z' moved to the lowest signed values...
    {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,
     31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
    // ...where the letters are those below -128 + 26.
    {-102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102,
     -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102, -102}};
static_assert(128 - 'a' == 31 && -128 + 26 == -102, "the letter range constants");

__attribute__((target("avx2"))) VK_BLOCKREAD inline unsigned blockstops32(const signed char *a, const signed char *b) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a));
  __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b));
  __m256i caseflip = _mm256_load_si256(reinterpret_cast<const __m256i *>(g_block.caseflip));
  __m256i d = _mm256_xor_si256(x, y);
  __m256i lower = _mm256_or_si256(x, caseflip);
  __m256i letter = _mm256_cmpgt_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(g_block.letters)),
                                     _mm256_add_epi8(lower, _mm256_load_si256(reinterpret_cast<const __m256i *>(g_block.shift))));
  __m256i same = _mm256_or_si256(_mm256_cmpeq_epi8(d, _mm256_setzero_si256()),
                                 _mm256_and_si256(_mm256_cmpeq_epi8(d, caseflip), letter));
  __m256i go = _mm256_andnot_si256(_mm256_cmpeq_epi8(x, _mm256_setzero_si256()), same);
  return ~static_cast<unsigned>(_mm256_movemask_epi8(go));
}

// Bytes from p to the end of its page.
inline uintptr_t pageroom(const void *p) { return 4096 - (reinterpret_cast<uintptr_t>(p) & 4095); }

// The blocks run while both strings have a whole block left on their pages (counted once per
// stretch, not per block); a block that would cross a boundary goes one character at a time. The
// last 31 characters below the cut are one block whose 32nd character does not count.
__attribute__((target("avx2"))) VK_BLOCKREAD int comparewide(const signed char *a, const signed char *b) {
  enum { last = vk_stringmax - 31 };  // 480: the block of the last 31 characters
  int i = 0;
  // Most names end within their first block, which most often lies wholly inside a page.
  if (pageroom(a) >= 32 && pageroom(b) >= 32) {
    if (unsigned mask = blockstops32(a, b)) return compareunits(a, b, __builtin_ctz(mask), 1);
    i = 32;
  }
  while (i < last) {
    uintptr_t room = pageroom(a + i) < pageroom(b + i) ? pageroom(a + i) : pageroom(b + i);
    if (room < 32) {
      int r = compareunits(a, b, i, 32);
      if (r != 2) return r;
      i += 32;
      continue;
    }
    int end = i + static_cast<int>(room & ~static_cast<uintptr_t>(31));
    if (end > last) end = last;
    for (; i < end; i += 32)
      if (unsigned mask = blockstops32(a + i, b + i)) return compareunits(a, b, i + __builtin_ctz(mask), 1);
  }
  if (pageroom(a + last) < 32 || pageroom(b + last) < 32) {
    int r = compareunits(a, b, last, 31);
    return r == 2 ? 0 : r;
  }
  if (unsigned mask = blockstops32(a + last, b + last) & 0x7fffffffu)
    return compareunits(a, b, last + __builtin_ctz(mask), 1);
  return 0;
}

const bool g_wide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#define VK_CMPWIDE 1
#endif

}  // namespace

int vk_str_cmpcase(const char *dst, const char *src) {
  if (dst == nullptr && src == nullptr) return 0;
  if (dst == nullptr || src == nullptr) return -1;
  const signed char *a = reinterpret_cast<const signed char *>(dst);
  const signed char *b = reinterpret_cast<const signed char *>(src);
#if VK_CMPWIDE
  if (g_wide) return comparewide(a, b);
#endif
  return comparenarrow(a, b);
}
