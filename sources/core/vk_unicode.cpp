// 16-bit strings: the same operations as the 8-bit strings, on 16-bit units.
#include "core/vk_unicode.h"

#include "core/vk_strgeneric.h"

namespace g = vk_strgeneric;

// Gives the 16-bit strings their operations by passing nearly all of them to the templates of
// vk_strgeneric, which work out the unit type from the pointer. Variants of one operation differ
// only in the flags or the number format handed to the same template, so a change of behaviour
// belongs there and not here. Clearing a text and converting it to 8 bits are the two operations
// written out in place.
int vk_unicode_getsize(const uint16_t *src) { return g::size(src); }
void vk_unicode_setsize(uint16_t *dst, int size) { g::setsize(dst, size); }
int vk_unicode_getchar(const uint16_t *src, int index) { return g::getchar(src, index); }
int vk_unicode_setchar(uint16_t *dst, int index, int value) { return g::setchar(dst, index, value); }

uint16_t *vk_unicode_clear(uint16_t *dst) {
  // A null text is left alone and null is returned; otherwise a zero in the first unit empties the
  // text, and the units behind it keep their old values.
  if (dst) dst[0] = 0;
  return dst;
}

int vk_unicode_copy(uint16_t *dst, const uint16_t *src) { return g::copy(dst, src); }
int vk_unicode_append(uint16_t *dst, const uint16_t *src) { return g::append(dst, src); }
// Unit 10 is the line feed, so the text gets a single LF and no carriage return.
void vk_unicode_appendcr(uint16_t *dst) { g::appendunit(dst, 10); }
void vk_unicode_appendtab(uint16_t *dst) { g::appendunit(dst, 9); }
// The cast keeps the low 16 bits of the value: 0x10041 appends 0x0041, the letter A.
void vk_unicode_appendchar(uint16_t *dst, int value) { g::appendunit(dst, static_cast<uint16_t>(value)); }
void vk_unicode_appenddirseparator(uint16_t *dst) { g::appenddirseparator(dst); }

int vk_unicode_cmp(const uint16_t *dst, const uint16_t *src) { return g::cmp(dst, src); }
int vk_unicode_cmpcase(const uint16_t *dst, const uint16_t *src) { return g::cmpcase(dst, src); }
// The checksum pair shares one routine; the flag is false here and true for the case variant
// below.
int vk_unicode_getcrc(const uint16_t *text) { return g::crc(text, false); }
int vk_unicode_getcrccase(const uint16_t *text) { return g::crc(text, true); }

int vk_unicode_find(const uint16_t *dst, const uint16_t *src) { return g::find(dst, src, g::findexact); }
int vk_unicode_findcase(const uint16_t *dst, const uint16_t *src) { return g::find(dst, src, g::findcase); }
int vk_unicode_findwordonly(const uint16_t *dst, const uint16_t *src) { return g::find(dst, src, g::findword); }
int vk_unicode_findcasewordonly(const uint16_t *dst, const uint16_t *src) {
  // Search options are bit flags, so case folding and whole-word matching are combined with an or;
  // the replace forms below choose their matching the same way.
  return g::find(dst, src, g::findcase | g::findword);
}
int vk_unicode_replace(uint16_t *target, const uint16_t *source, const uint16_t *replace) {
  return g::replace(target, source, replace, g::findexact);
}
int vk_unicode_replacecase(uint16_t *target, const uint16_t *source, const uint16_t *replace) {
  return g::replace(target, source, replace, g::findcase);
}
int vk_unicode_replacewordonly(uint16_t *target, const uint16_t *source, const uint16_t *replace) {
  return g::replace(target, source, replace, g::findword);
}
int vk_unicode_replacecasewordonly(uint16_t *target, const uint16_t *source, const uint16_t *replace) {
  return g::replace(target, source, replace, g::findcase | g::findword);
}
int vk_unicode_middle(uint16_t *cible, const uint16_t *source, int depart, int longu) {
  return g::middle(cible, source, depart, longu);
}

void vk_unicode_ucase(uint16_t *dst) { g::setcase(dst, true); }
void vk_unicode_lcase(uint16_t *dst) { g::setcase(dst, false); }
void vk_unicode_ltrim(uint16_t *dst) { g::ltrim(dst); }
void vk_unicode_rtrim(uint16_t *dst) { g::rtrim(dst); }
int vk_unicode_getfiledirectory(uint16_t *dst, const uint16_t *src) { return g::getfiledirectory(dst, src); }
void vk_unicode_getfilename(uint16_t *dst, const uint16_t *src) { g::getfilename(dst, src); }
void vk_unicode_getfileextension(uint16_t *dst, const uint16_t *src) { g::getfileextension(dst, src); }
void vk_unicode_duplicatedoublequote(uint16_t *text) { g::duplicatedoublequote(text); }

// Units up to 255 are stored as they are. A larger unit has no 8-bit form: its low byte is
// kept, and "?" stands in when that byte is 0 so that the text does not end early.
void vk_unicode_convertstr(char *dst, const uint16_t *src) {
  // Without a destination there is nowhere to write even the ending zero.
  if (dst == nullptr) return;
  int i = 0;
  // A null source skips the loop with i still 0, so the destination becomes an empty text instead
  // of keeping its old content.
  if (src)
    for (; i < vk_stringmax && src[i]; i++) {
      // The loop stops at 511 characters, which leaves index 511 for the zero; the destination
      // must therefore have room for 512 bytes.
      uint16_t u = src[i];
      // Examples: 0x00E9 stays 0xE9, 0x20AC becomes 0xAC, and 0x0100, whose low byte is 0, becomes
      // "?".
      dst[i] = static_cast<char>((u & 0xFF) ? (u & 0xFF) : '?');
    }
  // i is the number of characters written, at most 511, so the zero falls inside a vk_tstring.
  dst[i] = 0;
}

using g::appendform;
using g::writeform;

// The forms from here to floattodec replace the text through writeform; the append forms after
// them use the same formatters through appendform, so both show a number alike.
void vk_unicode_inttodec(uint16_t *dst, int number) { writeform(dst, g::formatdec, number); }
void vk_unicode_longtodec(uint16_t *dst, vk_long number) { writeform(dst, g::formatdec, number); }
void vk_unicode_inttohex(uint16_t *dst, int number) { writeform(dst, g::formathex, number); }
void vk_unicode_longtohex(uint16_t *dst, vk_long number) { writeform(dst, g::formathex, number); }
void vk_unicode_inttobin(uint16_t *dst, int number) { writeform(dst, g::formatbin, number); }
void vk_unicode_longtobin(uint16_t *dst, vk_long number) { writeform(dst, g::formatbin, number); }
void vk_unicode_floattodec(uint16_t *dst, float number) { writeform(dst, g::formatfloat, number); }
void vk_unicode_appenddec(uint16_t *dst, int number) { appendform(dst, g::formatdec, number); }
void vk_unicode_appendhex(uint16_t *dst, int number) { appendform(dst, g::formathex, number); }
void vk_unicode_appendbin(uint16_t *dst, int number) { appendform(dst, g::formatbin, number); }
void vk_unicode_appendlongdec(uint16_t *dst, vk_long number) { appendform(dst, g::formatdec, number); }
void vk_unicode_appendlonghex(uint16_t *dst, vk_long number) { appendform(dst, g::formathex, number); }
void vk_unicode_appendlongbin(uint16_t *dst, vk_long number) { appendform(dst, g::formatbin, number); }
void vk_unicode_appendfloat(uint16_t *dst, float number) { appendform(dst, g::formatfloat, number); }

int vk_unicode_dectoint(const uint16_t *src) { return g::parseint(src); }
// The parser is the one used for int; the result needs the explicit conversion because an int does
// not turn into the vk_long enumeration by itself.
vk_long vk_unicode_dectolong(const uint16_t *src) { return vk_long(g::parseint(src)); }
float vk_unicode_dectofloat(const uint16_t *src) { return g::parsefloat(src); }
