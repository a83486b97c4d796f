// Fixed strings.
#include "core/vk_str.h"

#include "core/vk_strgeneric.h"

namespace g = vk_strgeneric;

// Provides the entry points for fixed 512-byte strings. Nearly all of them forward to the shared
// routines in vk_strgeneric, and families of functions differ only in the flag, character or
// number format they pass. The clear and the two measured forms do their work here, directly on
// the bytes. They keep the same limit as the rest: at most 511 characters, with the zero at index
// 511 at the latest.
int vk_str_getsize(const char *src) { return g::size(src); }
void vk_str_setsize(char *dst, int size) { g::setsize(dst, size); }
int vk_str_getchar(const char *src, int index) { return g::getchar(src, index); }
int vk_str_setchar(char *dst, int index, int value) { return g::setchar(dst, index, value); }

// Only the first byte changes, the rest of the buffer keeps its old contents. A null dst is
// returned as it came.
char *vk_str_clear(char *dst) {
  if (dst) dst[0] = 0;
  return dst;
}

int vk_str_copy(char *dst, const char *src) { return g::copy(dst, src); }
int vk_str_append(char *dst, const char *src) { return g::append(dst, src); }

// Trusts the caller's size: nothing is measured or cut, so size must be 0 to 511 and src[size]
// must be the zero, because the copy takes size + 1 bytes. The buffers must not overlap, as memcpy
// requires.
int vk_str_copymeasured(char *dst, const char *src, int size) {
  if (dst == nullptr) return 0;
  memcpy(dst, src, static_cast<size_t>(size) + 1);
  return size;
}

int vk_str_appendmeasured(char *dst, const char *src, int size) {
  if (dst == nullptr) return 0;
  int n = g::findend(dst);
  // A negative end means dst had no zero within its bounds. It is closed at index 511, nothing is
  // appended, and 512 reports the cut.
  if (n < 0) {
    dst[vk_stringmax] = 0;
    return vk_stringsize;
  }
  // An already full dst gives 511, not 512, whatever the size of src.
  if (n == vk_stringmax) return vk_stringmax;
  // As the unmeasured append: the characters that fit, and 512 when some did not.
  int room = vk_stringmax - n;
  // With 500 characters in dst the room is 11. A size of 20 copies 11, puts the zero at index 511
  // and returns 512; a size of 11 fits exactly and returns 511 through the path below.
  if (size > room) {
    memcpy(dst + n, src, static_cast<size_t>(room));
    dst[vk_stringmax] = 0;
    return vk_stringsize;
  }
  memcpy(dst + n, src, static_cast<size_t>(size));
  // The zero is written here rather than copied from src; n + size is at most 511 at this point,
  // so it stays inside the buffer.
  dst[n + size] = 0;
  return n + size;
}
// Despite the name, the character added is 10, a line feed, not a carriage return.
void vk_str_appendcr(char *dst) { g::appendunit(dst, 10); }
void vk_str_appendtab(char *dst) { g::appendunit(dst, 9); }
// Keeps only the low 8 bits, so 321 appends character 65 and -1 appends 255.
void vk_str_appendchar(char *dst, int value) { g::appendunit(dst, static_cast<unsigned char>(value)); }
void vk_str_appenddirseparator(char *dst) { g::appenddirseparator(dst); }

int vk_str_cmp(const char *dst, const char *src) { return g::cmp(dst, src); }
int vk_str_getcrc(const char *text) { return g::crc(text, false); }
int vk_str_getcrccase(const char *text) { return g::crc(text, true); }

// The four searches are one routine; findcase and findword are separate flags, so the last variant
// combines them with a bitwise or.
int vk_str_find(const char *dst, const char *src) { return g::find(dst, src, g::findexact); }
int vk_str_findcase(const char *dst, const char *src) { return g::find(dst, src, g::findcase); }
int vk_str_findwordonly(const char *dst, const char *src) { return g::find(dst, src, g::findword); }
int vk_str_findcasewordonly(const char *dst, const char *src) { return g::find(dst, src, g::findcase | g::findword); }
// The replace family takes the same four flag combinations as the searches, so each variant
// matches by the rules of the find of the same name.
int vk_str_replace(char *target, const char *source, const char *replace) {
  return g::replace(target, source, replace, g::findexact);
}
int vk_str_replacecase(char *target, const char *source, const char *replace) {
  return g::replace(target, source, replace, g::findcase);
}
int vk_str_replacewordonly(char *target, const char *source, const char *replace) {
  return g::replace(target, source, replace, g::findword);
}
int vk_str_replacecasewordonly(char *target, const char *source, const char *replace) {
  return g::replace(target, source, replace, g::findcase | g::findword);
}
int vk_str_middle(char *cible, const char *source, int depart, int longu) {
  return g::middle(cible, source, depart, longu);
}

// The flag picks the direction: true for upper case, false for lower.
void vk_str_ucase(char *dst) { g::setcase(dst, true); }
void vk_str_lcase(char *dst) { g::setcase(dst, false); }
void vk_str_ltrim(char *dst) { g::ltrim(dst); }
void vk_str_rtrim(char *dst) { g::rtrim(dst); }
int vk_str_getfiledirectory(char *dst, const char *src) { return g::getfiledirectory(dst, src); }
void vk_str_getfilename(char *dst, const char *src) { g::getfilename(dst, src); }
void vk_str_getfileextension(char *dst, const char *src) { g::getfileextension(dst, src); }
void vk_str_duplicatedoublequote(char *text) { g::duplicatedoublequote(text); }

// Each byte becomes the 16-bit unit of the same value (bytes 128..255 become U+0080..U+00FF).
void vk_str_convertunicode(uint16_t *dst, const char *src) { g::assignascii(dst, src ? src : ""); }

using g::appendform;
using g::writeform;

// In the functions below, writeform replaces the text and appendform adds to it. The number is
// passed in its own type, int, vk_long or float, so both widths share one format constant.
void vk_str_inttodec(char *dst, int number) { writeform(dst, g::formatdec, number); }
void vk_str_longtodec(char *dst, vk_long number) { writeform(dst, g::formatdec, number); }
void vk_str_inttohex(char *dst, int number) { writeform(dst, g::formathex, number); }
void vk_str_longtohex(char *dst, vk_long number) { writeform(dst, g::formathex, number); }
void vk_str_inttobin(char *dst, int number) { writeform(dst, g::formatbin, number); }
void vk_str_longtobin(char *dst, vk_long number) { writeform(dst, g::formatbin, number); }
void vk_str_floattodec(char *dst, float number) { writeform(dst, g::formatfloat, number); }
void vk_str_appenddec(char *dst, int number) { appendform(dst, g::formatdec, number); }
void vk_str_appendhex(char *dst, int number) { appendform(dst, g::formathex, number); }
void vk_str_appendbin(char *dst, int number) { appendform(dst, g::formatbin, number); }
void vk_str_appendlongdec(char *dst, vk_long number) { appendform(dst, g::formatdec, number); }
void vk_str_appendlonghex(char *dst, vk_long number) { appendform(dst, g::formathex, number); }
void vk_str_appendlongbin(char *dst, vk_long number) { appendform(dst, g::formatbin, number); }
void vk_str_appendfloat(char *dst, float number) { appendform(dst, g::formatfloat, number); }

// Despite "dec" in the name, texts with a 0x or 0b prefix are accepted too.
int vk_str_dectoint(const char *src) { return g::parseint(src); }
vk_long vk_str_dectolong(const char *src) { return vk_long(g::parseint(src)); }
float vk_str_dectofloat(const char *src) { return g::parsefloat(src); }
