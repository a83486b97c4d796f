// The virtual machine's field splitter, a text service of the core: the driver's connection texts,
// the field controls and the shell's terminal split their lines with it as the program loader does.
#pragma once

#include "core/vk_types.h"

// Field n of a text into dst (512 bytes): its separator code, or -1 when there is no such field.
int vk_pim_getfield(char *dst, const char *src, int numfield);
// The same on 16-bit text, where "#" is an ordinary character.
int vk_pim_unicodegetfield(uint16_t *dst, const uint16_t *src, int numfield);
