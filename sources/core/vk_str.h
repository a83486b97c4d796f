// Fixed 512-byte strings: every operation stays inside the 512 bytes.
#pragma once

#include "core/vk_types.h"

int vk_str_getsize(const char *src);
char *vk_str_clear(char *dst);
int vk_str_copy(char *dst, const char *src);
int vk_str_append(char *dst, const char *src);
int vk_str_cmp(const char *dst, const char *src);
int vk_str_cmpcase(const char *dst, const char *src);
int vk_str_getcrc(const char *text);
int vk_str_getcrccase(const char *text);
