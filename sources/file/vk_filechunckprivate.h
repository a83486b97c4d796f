// Shared between the units of the file folder that read chunk files.
#pragma once

// The int32 content of the sub-chunk tag, searched from the start of the open chunk within
// filesize bytes; false, with *value 0, when it is missing or short.
bool vk_filechunckprivate_readint(int filenum, int filesize, const char *tag, int *value);
