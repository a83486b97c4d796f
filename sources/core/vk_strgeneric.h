// Text operations written once for the 8-bit strings (vk_str) and their 16-bit twins
// (vk_unicode). Private to those two units: other modules call vk_str_* and vk_unicode_*.
//
// Every text is a buffer of 512 units holding at most 511 characters and a zero unit. A buffer
// without a zero in its first 511 units counts as 511 characters long, and no operation reads
// or writes beyond index 511. No operation allocates.
#pragma once

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/vk_sys.h"
#include "core/vk_types.h"

namespace vk_strgeneric {

// Unit access: the value of a unit (0..255 or 0..65535) and its order in the case-folding
// comparison (8-bit texts sort as signed bytes, 16-bit texts as unsigned units).
template <class C>
struct unit;
template <>
struct unit<char> {
  static unsigned value(char c) { return static_cast<unsigned char>(c); }
  static int order(char c) { return static_cast<signed char>(c); }
};
template <>
struct unit<uint16_t> {
  static unsigned value(uint16_t c) { return c; }
  static int order(uint16_t c) { return c; }
};

inline int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned foldu(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned upper(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline bool isblank(unsigned c) { return c == ' ' || c == '\t'; }
inline bool isseparator(unsigned c) { return c == '/' || c == '\\' || c == ':'; }
inline bool isword(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// ---------------------------------------------------------------------------------------------
// Length, copy, append

template <class C>
int size(const C *s) {
  if (s == nullptr) return 0;
  if constexpr (sizeof(C) == 1) return static_cast<int>(strnlen(s, vk_stringmax));
  int n = 0;
  while (n < vk_stringmax && s[n]) n++;
  return n;
}

// True when two 512-unit buffers share any unit.
template <class C>
bool buffersmeet(const C *a, const C *b) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + vk_stringsize * sizeof(C) && pb < pa + vk_stringsize * sizeof(C);
}

template <class C>
int copy(C *dst, const C *src) {
  if (dst == nullptr) return 0;
  if (src == nullptr) {
    dst[0] = 0;
    return 0;
  }
  if constexpr (sizeof(C) == 1) {
    // Apart buffers are copied in one block; buffers that meet keep the unit-by-unit order below.
    if (!buffersmeet(dst, src)) {
      size_t n = strnlen(src, vk_stringmax);
      if (n < vk_stringmax) {
        memcpy(dst, src, n + 1);
        return static_cast<int>(n);
      }
      memcpy(dst, src, vk_stringmax);
      bool ends = src[vk_stringmax] == 0;
      dst[vk_stringmax] = 0;
      return ends ? vk_stringmax : vk_stringsize;
    }
  }
  for (int i = 0; i < vk_stringmax; i++) {
    dst[i] = src[i];
    if (src[i] == 0) return i;
  }
  // 511 characters copied: the source either ends right here or is cut.
  bool ends = src[vk_stringmax] == 0;
  dst[vk_stringmax] = 0;
  return ends ? vk_stringmax : vk_stringsize;
}

// Index of the zero of dst within 0..511, or -1 when the buffer holds none.
template <class C>
int findend(const C *dst) {
  if constexpr (sizeof(C) == 1) {
    const void *zero = memchr(dst, 0, vk_stringsize);
    return zero ? static_cast<int>(static_cast<const char *>(zero) - dst) : -1;
  }
  for (int n = 0; n < vk_stringsize; n++)
    if (dst[n] == 0) return n;
  return -1;
}

// Appends at most count units of src (fewer when src ends first). Returns the new length, or
// 512 when the text was cut at 511 characters.
template <class C>
int appendn(C *dst, const C *src, int count) {
  int n = findend(dst);
  if (n < 0) {
    dst[vk_stringmax] = 0;
    return vk_stringsize;
  }
  if (n == vk_stringmax) return vk_stringmax;
  if constexpr (sizeof(C) == 1) {
    // The units that fit, in one block; a further unit of the source means the text is cut.
    int room = vk_stringmax - n;
    int k = count < room ? static_cast<int>(strnlen(src, count > 0 ? count : 0)) : static_cast<int>(strnlen(src, room));
    memmove(dst + n, src, k);
    if (k == room && k < count && src[k] != 0) {
      dst[vk_stringmax] = 0;
      return vk_stringsize;
    }
    dst[n + k] = 0;
    return n + k;
  }
  for (int i = 0; i < count; i++) {
    if (src[i] == 0) break;
    if (n == vk_stringmax) {
      dst[vk_stringmax] = 0;
      return vk_stringsize;
    }
    dst[n++] = src[i];
  }
  dst[n] = 0;
  return n;
}

template <class C>
bool overlaps(const C *a, const C *b) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pb >= pa && pb < pa + vk_stringsize * sizeof(C);
}

template <class C>
int append(C *dst, const C *src) {
  if (dst == nullptr) return 0;
  if (src == nullptr) src = dst + size(dst);  // nothing to add
  if (overlaps(dst, src)) {
    // Appending a text to itself (or to a part of itself): read it before writing.
    C copyofsrc[vk_stringsize];
    copy(copyofsrc, src);
    return appendn(dst, copyofsrc, vk_stringsize);
  }
  return appendn(dst, src, vk_stringsize);
}

template <class C>
void appendunit(C *dst, unsigned value) {
  if (dst == nullptr) return;
  int n = findend(dst);
  if (n < 0) {
    dst[vk_stringmax] = 0;
    return;
  }
  C c = static_cast<C>(value);
  if (c == 0 || n >= vk_stringmax) return;
  dst[n] = c;
  dst[n + 1] = 0;
}

template <class C>
void appenddirseparator(C *dst) {
  if (dst == nullptr) return;
  int n = size(dst);
  if (n == 0 || n == vk_stringmax || dst[n - 1] == static_cast<C>('/')) return;
  dst[n] = static_cast<C>('/');
  dst[n + 1] = 0;
}

enum { numbertextsize = 40 };  // room for the longest number form and its zero

// Copies an 8-bit text (a number form, or any text: each byte becomes the unit of the same
// value) into dst, or appends it; at most 511 characters.
template <class C>
void assignascii(C *dst, const char *text) {
  if (dst == nullptr) return;
  int i = 0;
  for (; i < vk_stringmax && text[i]; i++) dst[i] = static_cast<C>(static_cast<unsigned char>(text[i]));
  dst[i] = 0;
}

template <class C>
void appendascii(C *dst, const char *text) {
  if (dst == nullptr) return;
  C wide[vk_stringsize];
  assignascii(wide, text);
  appendn(dst, wide, vk_stringsize);
}

// A number written by format (one of the number forms below) over dst, or appended to it.
template <class C, typename F, typename N>
void writeform(C *dst, F format, N number) {
  char text[numbertextsize];
  format(text, number);
  assignascii(dst, text);
}

template <class C, typename F, typename N>
void appendform(C *dst, F format, N number) {
  char text[numbertextsize];
  format(text, number);
  appendascii(dst, text);
}

// ---------------------------------------------------------------------------------------------
// Single units

template <class C>
void setsize(C *dst, int n) {
  if (dst && static_cast<unsigned>(n) <= static_cast<unsigned>(vk_stringmax)) dst[n] = 0;
}

template <class C>
int getchar(const C *src, int index) {
  if (src == nullptr || static_cast<unsigned>(index) > static_cast<unsigned>(vk_stringmax)) return 0;
  return static_cast<int>(unit<C>::value(src[index]));
}

// Index 511 holds the terminator of a full text: only a zero may be stored there.
template <class C>
int setchar(C *dst, int index, int value) {
  if (dst == nullptr) return index;
  if (static_cast<unsigned>(index) < static_cast<unsigned>(vk_stringmax))
    dst[index] = static_cast<C>(value);
  else if (index == vk_stringmax)
    dst[index] = 0;
  return index;
}

// ---------------------------------------------------------------------------------------------
// Comparisons and checksums

template <class C>
int cmp(const C *a, const C *b) {
  if (a == nullptr || b == nullptr) return -1;
  for (int i = 0; i < vk_stringmax; i++) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

template <class C>
int cmpcase(const C *a, const C *b) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr || b == nullptr) return -1;
  for (int i = 0; i < vk_stringmax; i++) {
    if (b[i] == 0) return a[i] ? 1 : 0;
    if (a[i] == 0) return -1;
    if (a[i] == b[i]) continue;
    int x = fold(unit<C>::order(a[i])), y = fold(unit<C>::order(b[i]));
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

template <class C>
int crc(const C *text, bool casefold) {
  if (text == nullptr) return 0;
  uint32_t r = 0;
  for (int i = 0; i < vk_stringmax && text[i]; i++) {
    unsigned v = unit<C>::value(text[i]);
    if (casefold) v = foldu(v);
    r = vk_sys_getcrc(r, static_cast<uint8_t>(v & 0xFF));
  }
  return static_cast<int>(r);
}

// ---------------------------------------------------------------------------------------------
// Search and replace

enum findmode { findexact = 0, findcase = 1, findword = 2 };

template <class C>
bool sameunit(C a, C b, bool casefold) {
  return a == b || (casefold && foldu(unit<C>::value(a)) == foldu(unit<C>::value(b)));
}

// First position k >= start where src occurs in dst; -1 when absent.
template <class C>
int findfrom(const C *dst, int m, const C *src, int n, int start, bool casefold) {
  for (int k = start; k <= m - n; k++) {
    int i = 0;
    while (i < n && sameunit(dst[k + i], src[i], casefold)) i++;
    if (i == n) return k;
  }
  return -1;
}

template <class C>
int find(const C *dst, const C *src, int mode) {
  if (dst == nullptr || src == nullptr) return -1;
  int m = size(dst), n = size(src);
  if (m == 0 || m < n) return -1;
  bool casefold = (mode & findcase) != 0;
  int r = findfrom(dst, m, src, n, 0, casefold);
  if (!(mode & findword)) return r;
  while (r >= 0) {
    bool before = r == 0 || !isword(unit<C>::value(dst[r - 1]));
    bool after = r + n >= m || !isword(unit<C>::value(dst[r + n]));
    if (before && after) return r;
    if (r + 1 >= m) return -1;
    r = findfrom(dst, m, src, n, r + 1, casefold);
  }
  return -1;
}

template <class C>
int replace(C *target, const C *source, const C *with, int mode) {
  if (target == nullptr || source == nullptr || with == nullptr) return -1;
  int pos = find(target, source, mode);
  if (pos < 0) return -1;
  int m = size(target), n = size(source);
  C text[vk_stringsize];
  text[0] = 0;
  appendn(text, target, pos);
  appendn(text, with, vk_stringsize);
  appendn(text, target + pos + n, m - pos - n);
  copy(target, text);
  return pos;
}

template <class C>
int middle(C *cible, const C *source, int depart, int longu) {
  if (cible == nullptr) return 0;
  int len = size(source);
  if (source == nullptr || longu <= 0 || depart < 0 || depart >= len) {
    cible[0] = 0;
    return 0;
  }
  if (longu >= len - depart) longu = len - depart;
  // The source may be the destination itself: take the part before writing.
  C part[vk_stringsize];
  for (int i = 0; i < longu; i++) part[i] = source[depart + i];
  for (int i = 0; i < longu; i++) cible[i] = part[i];
  cible[longu] = 0;
  return longu - 1;
}

// ---------------------------------------------------------------------------------------------
// Case and trims

template <class C>
void setcase(C *s, bool toupper) {
  if (s == nullptr) return;
  for (int i = 0; i < vk_stringmax && s[i]; i++) {
    unsigned v = unit<C>::value(s[i]);
    s[i] = static_cast<C>(toupper ? upper(v) : foldu(v));
  }
}

template <class C>
void ltrim(C *s) {
  if (s == nullptr) return;
  int len = size(s), k = 0;
  while (k < len && isblank(unit<C>::value(s[k]))) k++;
  if (k == 0) return;
  for (int i = 0; i < len - k; i++) s[i] = s[i + k];
  s[len - k] = 0;
}

template <class C>
void rtrim(C *s) {
  if (s == nullptr) return;
  for (int i = size(s) - 1; i >= 0 && isblank(unit<C>::value(s[i])); i--) s[i] = 0;
}

// ---------------------------------------------------------------------------------------------
// Path parts

template <class C>
int getfiledirectory(C *dst, const C *src) {
  if (dst == nullptr) return -1;
  copy(dst, src);
  for (int i = size(dst) - 1; i >= 0; i--) {
    if (isseparator(unit<C>::value(dst[i]))) {
      dst[i + 1] = 0;
      return i;
    }
  }
  dst[0] = 0;
  return -1;
}

template <class C>
void getfilename(C *dst, const C *src) {
  if (dst == nullptr) return;
  C text[vk_stringsize];
  copy(text, src);
  int len = size(text), start = 0;
  for (int i = len - 1; i >= 0; i--) {
    if (isseparator(unit<C>::value(text[i]))) {
      start = i + 1;
      break;
    }
  }
  int n = 0;
  for (int i = start; i < len && text[i] != static_cast<C>('.'); i++) dst[n++] = text[i];
  dst[n] = 0;
  dst[vk_stringmax] = 0;
}

template <class C>
void getfileextension(C *dst, const C *src) {
  if (dst == nullptr || src == nullptr) return;
  C text[vk_stringsize];
  copy(text, src);
  dst[0] = 0;
  int len = size(text);
  for (int i = len - 1; i >= 0; i--) {
    if (text[i] == static_cast<C>('.')) {
      appendn(dst, text + i + 1, len - i - 1);
      return;
    }
  }
}

template <class C>
void duplicatedoublequote(C *s) {
  if (s == nullptr) return;
  C text[vk_stringsize];
  int len = size(s), n = 0;
  for (int i = 0; i < len && n < vk_stringmax; i++) {
    text[n++] = s[i];
    if (s[i] == static_cast<C>('"') && n < vk_stringmax) text[n++] = s[i];
  }
  text[n] = 0;
  copy(s, text);
}

// ---------------------------------------------------------------------------------------------
// Number forms (plain ASCII; the callers widen them)

inline void formatdec(char *out, int number) {
  char digits[12];
  int n = 0, k = 0;
  uint32_t magnitude = static_cast<uint32_t>(number);
  if (number < 0) {
    out[k++] = '-';
    magnitude = 0u - magnitude;
  }
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (n) out[k++] = digits[--n];
  out[k] = 0;
}

inline void formathex(char *out, int number) {
  uint32_t v = static_cast<uint32_t>(number);
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 8; i++) out[2 + i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  out[10] = 0;
}

inline void formatbin(char *out, int number) {
  uint32_t v = static_cast<uint32_t>(number);
  out[0] = '0';
  out[1] = 'b';
  for (int i = 0; i < 32; i++) out[2 + i] = static_cast<char>('0' + ((v >> (31 - i)) & 1));
  out[34] = 0;
}

// Fixed point with exactly 5 decimals, cut and not rounded, from the shortest decimal text that
// reads back as the same float (so 7.7 prints as 7.70000). Magnitudes of 1e10 and more print
// as 10000000000.0; a NaN prints as 0.00000.
inline void formatfloat(char *out, float number) {
  int k = 0;
  if (std::isnan(number)) {
    std::strcpy(out, "0.00000");
    return;
  }
  if (number < 0) {
    out[k++] = '-';
    number = -number;
  }
  if (number == 0) number = 0;  // -0.0 has no sign
  if (number >= 1e10f) {
    std::strcpy(out + k, "10000000000.0");
    return;
  }
  char digits[64];
  std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits) - 1, number, std::chars_format::fixed);
  *r.ptr = 0;
  const char *p = digits;
  while (*p >= '0' && *p <= '9') out[k++] = *p++;
  out[k++] = '.';
  if (*p == '.') p++;
  for (int i = 0; i < 5; i++) out[k++] = (*p >= '0' && *p <= '9') ? *p++ : '0';
  out[k] = 0;
}

// ---------------------------------------------------------------------------------------------
// Parsers. They read a range of 8-bit characters [s, end) of at most 511 characters. An 8-bit
// text is parsed in place; a 16-bit text is first narrowed, a unit above 127 becoming a
// character that is no digit, sign, point or letter, so both parse alike.

struct range {
  const char *p, *end;
  char at(int i) const { return i < end - p ? p[i] : 0; }
  int size() const { return static_cast<int>(end - p); }
  range from(int i) const { return range{i < size() ? p + i : end, end}; }
};

inline int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool issign(char c) { return c == '+' || c == '-' || c == '~'; }

inline uint32_t applysign(char sign, uint32_t v) {
  if (sign == '-') return 0u - v;
  if (sign == '~') return ~v;
  return v;
}

// A float truncated toward zero into 32 bits; outside the range (or NaN) it gives INT_MIN.
inline int truncatetoint(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return static_cast<int>(v);
}

inline float parsefloattext(range s);

// The prefixed forms "0x..", "+0x..", "0b..", "-0b.." and so on: returns the base (16 or 2) and
// where the digits start, or 0 for a decimal text.
inline int prefixform(range s, int *digits) {
  int len = s.size();
  if (len < 3) return 0;
  if (s.at(0) == '0' && s.at(1) == 'x') return *digits = 2, 16;
  if (len != 3 && s.at(1) == '0' && s.at(2) == 'x') return *digits = issign(s.at(0)) ? 3 : 2, 16;
  if (s.at(0) == '0' && s.at(1) == 'b') return *digits = 2, 2;
  if (len != 3 && s.at(1) == '0' && s.at(2) == 'b') return *digits = issign(s.at(0)) ? 3 : 2, 2;
  return 0;
}

// Digits of base 16 or 2 from index *i, wrapping in 32 bits; *i ends at the first one not read.
inline uint32_t readdigits(range s, int base, int *i) {
  uint32_t v = 0;
  for (;; ++*i) {
    int d = hexdigit(s.at(*i));
    if (d < 0 || d >= base) break;
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  return v;
}

inline int parseinttext(range s) {
  if (std::memchr(s.p, '.', static_cast<size_t>(s.size()))) return truncatetoint(parsefloattext(s));
  int i = 0;
  int base = prefixform(s, &i);
  uint32_t v = 0;
  if (base) {
    v = readdigits(s, base, &i);
  } else {
    for (i = issign(s.at(0)) ? 1 : 0; s.at(i) >= '0' && s.at(i) <= '9'; i++)
      v = v * 10u + static_cast<uint32_t>(s.at(i) - '0');
  }
  return static_cast<int>(applysign(s.at(0), v));
}

// A decimal float: [sign] digits [. digits] [E exponent], rounded once to the nearest float.
inline float parsedecimalfloat(range s) {
  int i = issign(s.at(0)) ? 1 : 0;
  // Significant digits (at most 120 kept, later ones only decide the rounding), and the power
  // of ten of the first one: the value is 0.d1d2d3... x 10^point.
  enum { kept = 120 };
  char mantissa[kept + 24];
  int n = 0, point = 0;
  bool sticky = false, started = false;
  auto take = [&](char c, bool integerpart) {
    if (!started && c == '0') {
      if (!integerpart) point--;
      return;
    }
    started = true;
    if (integerpart) point++;
    if (n < kept)
      mantissa[n++] = c;
    else if (c != '0')
      sticky = true;
  };
  for (; s.at(i) >= '0' && s.at(i) <= '9'; i++) take(s.at(i), true);
  if (s.at(i) == '.')
    for (i++; s.at(i) >= '0' && s.at(i) <= '9'; i++) take(s.at(i), false);
  long long exponent = 0;
  if (s.at(i) == 'e' || s.at(i) == 'E') exponent = parseinttext(s.from(i + 1));
  double r = 0;
  if (n > 0) {
    if (sticky) mantissa[n++] = '1';
    long long e = point + exponent - n;
    if (e > 100000) e = 100000;
    if (e < -100000) e = -100000;
    char *q = mantissa + n;
    *q++ = 'e';
    formatdec(q, static_cast<int>(e));
    float f = 0;
    std::from_chars_result fr = std::from_chars(mantissa, q + std::strlen(q), f);
    if (fr.ec == std::errc::result_out_of_range) f = (point + exponent > 0) ? HUGE_VALF : 0.0f;
    r = f;
  }
  if (s.at(0) == '-') r = -r;
  if (s.at(0) == '~') r = static_cast<float>(~truncatetoint(r));
  return static_cast<float>(r);
}

inline float parsefloattext(range s) {
  int i = 0;
  int base = prefixform(s, &i);
  if (!base) return parsedecimalfloat(s);
  int32_t v = static_cast<int32_t>(readdigits(s, base, &i));
  if (base == 2 && (s.at(i) == 'e' || s.at(i) == 'E')) {
    // A power of ten on a binary form, in 32-bit integer steps. After 32 multiplications the
    // value has wrapped to 0 and after 10 divisions it is 0, so longer runs change nothing.
    long long e = parseinttext(s.from(i + 1));
    for (long long k = 0; k < e && k < 40; k++) v = static_cast<int32_t>(static_cast<uint32_t>(v) * 10u);
    for (long long k = 0; k < -e && k < 40; k++) v /= 10;
  }
  return static_cast<float>(static_cast<int32_t>(applysign(s.at(0), static_cast<uint32_t>(v))));
}

inline range textrange(const char *s, char *) { return range{s, s + size(s)}; }

template <class C>
range textrange(const C *s, char *narrowed) {
  int i = 0;
  for (; i < vk_stringmax && s[i]; i++) {
    unsigned v = unit<C>::value(s[i]);
    narrowed[i] = static_cast<char>(v > 127 ? 127 : v);
  }
  return range{narrowed, narrowed + i};
}

template <class C>
int parseint(const C *s) {
  if (s == nullptr) return 0;
  char narrowed[sizeof(C) == 1 ? 1 : vk_stringsize];
  return parseinttext(textrange(s, narrowed));
}

template <class C>
float parsefloat(const C *s) {
  if (s == nullptr) return 0;
  char narrowed[sizeof(C) == 1 ? 1 : vk_stringsize];
  return parsefloattext(textrange(s, narrowed));
}

}  // namespace vk_strgeneric
