// Shared between the units of the field module.
#pragma once

// Copies text into a buffer of size bytes, cut to size - 1 characters and terminated.
void vk_fieldprivate_copytext(char *dst, const char *src, int size);
