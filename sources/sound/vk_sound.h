// Sound module: sound objects (`vk_tsound`), named samples of signed 16-bit little-endian PCM,
// mono or stereo (a stereo sound interleaves left, then right).
#pragma once

#include "core/vk_types.h"

struct vk_tsound {
  vk_tstring name;          // the object's address is its name
  vk_tobjectheader header;  // parentclass, deleteparentclass, ref (0 = one holder)
  int freq;                 // sample rate in Hz
  int stereo;               // 0 mono, 1 stereo
  int size;                 // byte size of the decoded samples; with buffer, an array pair of bytes
  vk_ref<void> buffer;      // the samples (the crunched bytes while crunch is not 0)
  int crunch;               // crunch type; 0 = plain samples
  int crunchsize;           // meaningful bytes of buffer: size for plain samples
};
static_assert(sizeof(vk_tsound) == 512 + 12 + 24, "sound record layout");

// A new sound of nbsample samples per channel, zeroed (no buffer for nbsample <= 0); stereo
// below 0 becomes 0 and above 1 becomes 1, freq below 1 becomes 1. Null, with an error line,
// when the samples would not fit 2 GiB.
vk_tsound *vk_sound_create(const char *name, int freq, int stereo, int nbsample);
// Drops one reference; below 0 releases the samples, calls the release callback with the parent
// value when there is one, and releases the object.
void vk_sound_free(vk_tsound *sound);
// The fields (0 or null for a null sound).
int vk_sound_getfreq(vk_tsound *sound);
int vk_sound_getstereo(vk_tsound *sound);
int vk_sound_getsize(vk_tsound *sound);
void *vk_sound_getbuffer(vk_tsound *sound);

// Empties the sound cache.
void vk_sound_uncacheall();
