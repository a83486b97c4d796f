// 16-bit strings (vk_tunicodestring): the twins of the vk_str operations on 512 units of 16
// bits, at most 511 characters and a zero unit. Case folding and word characters are ASCII
// only; the case-folding comparison orders units as unsigned values.
#pragma once

#include "core/vk_types.h"

// Length, single characters, copy and append.
int vk_unicode_getsize(const uint16_t *src);                  // at most 511
void vk_unicode_setsize(uint16_t *dst, int size);             // zero at index size (0..511)
int vk_unicode_getchar(const uint16_t *src, int index);       // unit 0..65535, 0 outside 0..511
int vk_unicode_setchar(uint16_t *dst, int index, int value);  // returns index; index 511 keeps the zero
uint16_t *vk_unicode_clear(uint16_t *dst);
int vk_unicode_copy(uint16_t *dst, const uint16_t *src);    // length copied, 512 when cut
int vk_unicode_append(uint16_t *dst, const uint16_t *src);  // new length, 512 when cut
void vk_unicode_appendcr(uint16_t *dst);
void vk_unicode_appendtab(uint16_t *dst);
void vk_unicode_appendchar(uint16_t *dst, int value);
void vk_unicode_appenddirseparator(uint16_t *dst);

// Comparisons and checksums.
int vk_unicode_cmp(const uint16_t *dst, const uint16_t *src);      // 0 equal, else -1
int vk_unicode_cmpcase(const uint16_t *dst, const uint16_t *src);  // -1, 0, 1 with ASCII case folded
int vk_unicode_getcrc(const uint16_t *text);
int vk_unicode_getcrccase(const uint16_t *text);

// Search and replace (first occurrence; -1 when absent).
int vk_unicode_find(const uint16_t *dst, const uint16_t *src);
int vk_unicode_findcase(const uint16_t *dst, const uint16_t *src);
int vk_unicode_findwordonly(const uint16_t *dst, const uint16_t *src);
int vk_unicode_findcasewordonly(const uint16_t *dst, const uint16_t *src);
int vk_unicode_replace(uint16_t *target, const uint16_t *source, const uint16_t *replace);
int vk_unicode_replacecase(uint16_t *target, const uint16_t *source, const uint16_t *replace);
int vk_unicode_replacewordonly(uint16_t *target, const uint16_t *source, const uint16_t *replace);
int vk_unicode_replacecasewordonly(uint16_t *target, const uint16_t *source, const uint16_t *replace);
int vk_unicode_middle(uint16_t *cible, const uint16_t *source, int depart, int longu);

// Case, trims, path parts, quotes.
void vk_unicode_ucase(uint16_t *dst);
void vk_unicode_lcase(uint16_t *dst);
void vk_unicode_ltrim(uint16_t *dst);
void vk_unicode_rtrim(uint16_t *dst);
int vk_unicode_getfiledirectory(uint16_t *dst, const uint16_t *src);  // index of the last separator or -1
void vk_unicode_getfilename(uint16_t *dst, const uint16_t *src);
void vk_unicode_getfileextension(uint16_t *dst, const uint16_t *src);
void vk_unicode_duplicatedoublequote(uint16_t *text);
// To 8 bits: units up to 255 as they are; a larger unit gives its low byte, or "?" when that is 0.
void vk_unicode_convertstr(char *dst, const uint16_t *src);

// Numbers to text: the "to" forms overwrite the text, the append forms add to it.
void vk_unicode_inttodec(uint16_t *dst, int number);
void vk_unicode_longtodec(uint16_t *dst, vk_long number);
void vk_unicode_inttohex(uint16_t *dst, int number);  // 0x and 8 digits
void vk_unicode_longtohex(uint16_t *dst, vk_long number);
void vk_unicode_inttobin(uint16_t *dst, int number);  // 0b and 32 digits
void vk_unicode_longtobin(uint16_t *dst, vk_long number);
void vk_unicode_floattodec(uint16_t *dst, float number);  // 5 decimals
void vk_unicode_appenddec(uint16_t *dst, int number);
void vk_unicode_appendhex(uint16_t *dst, int number);
void vk_unicode_appendbin(uint16_t *dst, int number);
void vk_unicode_appendlongdec(uint16_t *dst, vk_long number);
void vk_unicode_appendlonghex(uint16_t *dst, vk_long number);
void vk_unicode_appendlongbin(uint16_t *dst, vk_long number);
void vk_unicode_appendfloat(uint16_t *dst, float number);

// Text to numbers: decimal, 0x.. and 0b.. forms, signs "+", "-" and "~"; 0 for a null text.
int vk_unicode_dectoint(const uint16_t *src);
vk_long vk_unicode_dectolong(const uint16_t *src);
float vk_unicode_dectofloat(const uint16_t *src);
