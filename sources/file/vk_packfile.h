// Packed files (packs): one named byte buffer packed with a crunch method and optionally
// enciphered, stored as a "PAKF" chunk file. Reads only: header values, a load into a new
// buffer, and an unpack into a file.
#pragma once

#include "core/vk_types.h"

// Every output may be null; those given are cleared, then receive the stored name, the crunch
// method, the crypt type and the unpacked size. Nothing is unpacked.
void vk_packfile_getinfo(const char *filesrc, char *filename, int *crunch, int *crypttype, int *size);

// Loads and unpacks: *buffer receives a new tracked block of the unpacked size (the caller
// releases it; null when nothing was loaded), *size and the result the unpacked size, filename
// (may be null) the stored name. A pack whose sizes do not fit its chunks, or whose data does not
// unpack, gives nothing and an error line.
int vk_packfile_load(const char *filesrc, char *filename, uint8_t **buffer, int *size, const char *password);

// Unpacks a pack into the file filedst. Nothing is written, and an existing filedst is kept,
// when the pack does not load or filedst is empty (the name stored in the pack is never used as
// a target).
void vk_packfile_decrunchfile(const char *filedst, const char *filesrc, const char *password);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_packfile_importcb();
int vk_packfile_ginstall();
