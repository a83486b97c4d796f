// Fixed 512-byte strings (vk_tstring): at most 511 characters and a zero. Every operation stays
// inside the 512 bytes, never allocates and cuts a longer text at 511 characters.
#pragma once

#include "core/vk_types.h"

// Length, single characters, copy and append.
int vk_str_getsize(const char *src);                  // at most 511
void vk_str_setsize(char *dst, int size);             // zero at index size (0..511)
int vk_str_getchar(const char *src, int index);       // byte 0..255, 0 outside 0..511
int vk_str_setchar(char *dst, int index, int value);  // returns index; index 511 keeps the zero
char *vk_str_clear(char *dst);
int vk_str_copy(char *dst, const char *src);    // length copied, 512 when cut
int vk_str_append(char *dst, const char *src);  // new length, 512 when cut
// The same two for a source already measured: size characters (0..511) and its zero, in a buffer
// that does not meet dst's 512 bytes.
int vk_str_copymeasured(char *dst, const char *src, int size);
int vk_str_appendmeasured(char *dst, const char *src, int size);
void vk_str_appendcr(char *dst);
void vk_str_appendtab(char *dst);
void vk_str_appendchar(char *dst, int value);
void vk_str_appenddirseparator(char *dst);

// Comparisons and checksums.
int vk_str_cmp(const char *dst, const char *src);      // 0 equal, else -1
int vk_str_cmpcase(const char *dst, const char *src);  // -1, 0, 1 with ASCII case folded
int vk_str_getcrc(const char *text);
int vk_str_getcrccase(const char *text);

// Search and replace (first occurrence; -1 when absent).
int vk_str_find(const char *dst, const char *src);
int vk_str_findcase(const char *dst, const char *src);
int vk_str_findwordonly(const char *dst, const char *src);
int vk_str_findcasewordonly(const char *dst, const char *src);
int vk_str_replace(char *target, const char *source, const char *replace);
int vk_str_replacecase(char *target, const char *source, const char *replace);
int vk_str_replacewordonly(char *target, const char *source, const char *replace);
int vk_str_replacecasewordonly(char *target, const char *source, const char *replace);
int vk_str_middle(char *cible, const char *source, int depart, int longu);

// Case, trims, path parts, quotes.
void vk_str_ucase(char *dst);
void vk_str_lcase(char *dst);
void vk_str_ltrim(char *dst);
void vk_str_rtrim(char *dst);
int vk_str_getfiledirectory(char *dst, const char *src);  // index of the last separator or -1
void vk_str_getfilename(char *dst, const char *src);
void vk_str_getfileextension(char *dst, const char *src);
void vk_str_duplicatedoublequote(char *text);
void vk_str_convertunicode(uint16_t *dst, const char *src);

// Numbers to text: the "to" forms overwrite the text, the append forms add to it.
void vk_str_inttodec(char *dst, int number);
void vk_str_longtodec(char *dst, vk_long number);
void vk_str_inttohex(char *dst, int number);  // 0x and 8 digits
void vk_str_longtohex(char *dst, vk_long number);
void vk_str_inttobin(char *dst, int number);  // 0b and 32 digits
void vk_str_longtobin(char *dst, vk_long number);
void vk_str_floattodec(char *dst, float number);  // 5 decimals
void vk_str_appenddec(char *dst, int number);
void vk_str_appendhex(char *dst, int number);
void vk_str_appendbin(char *dst, int number);
void vk_str_appendlongdec(char *dst, vk_long number);
void vk_str_appendlonghex(char *dst, vk_long number);
void vk_str_appendlongbin(char *dst, vk_long number);
void vk_str_appendfloat(char *dst, float number);

// Text to numbers: decimal, 0x.. and 0b.. forms, signs "+", "-" and "~"; 0 for a null text.
int vk_str_dectoint(const char *src);
vk_long vk_str_dectolong(const char *src);
float vk_str_dectofloat(const char *src);
