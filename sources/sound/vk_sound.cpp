// Sound module: the sound object.
#include "sound/vk_sound.h"

#include <climits>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "ui/vk_winbox.h"

vk_tsound *vk_sound_create(const char *name, int freq, int stereo, int nbsample) {
  stereo = stereo > 0 ? 1 : 0;
  int64_t bytes = nbsample > 0 ? (static_cast<int64_t>(nbsample) * 2) << stereo : 0;
  if (bytes > INT_MAX) {
    vk_winbox_printconsol("vk_sound_create() error: too many samples.");
    return nullptr;
  }
  vk_tsound *sound = static_cast<vk_tsound *>(vk_mem_clearalloc(sizeof(vk_tsound), VK_HERE));
  vk_str_copy(sound->name, name);
  sound->freq = freq > 0 ? freq : 1;
  sound->stereo = stereo;
  if (bytes > 0) vk_array_create(&sound->size, &sound->buffer, 1, static_cast<int>(bytes), VK_HERE);
  sound->crunchsize = sound->size;
  return sound;
}

void vk_sound_free(vk_tsound *sound) {
  if (sound == nullptr || --sound->header.ref >= 0) return;
  vk_array_free(&sound->size, &sound->buffer, VK_HERE);
  if (sound->header.parentclass && sound->header.deleteparentclass)
    sound->header.deleteparentclass(sound->header.parentclass);
  vk_mem_dealloc(sound, VK_HERE);
}

int vk_sound_getfreq(vk_tsound *sound) { return sound ? sound->freq : 0; }
int vk_sound_getstereo(vk_tsound *sound) { return sound ? sound->stereo : 0; }
int vk_sound_getsize(vk_tsound *sound) { return sound ? sound->size : 0; }
void *vk_sound_getbuffer(vk_tsound *sound) { return sound ? sound->buffer.get() : nullptr; }

// No sound is cached yet: there is nothing to empty.
void vk_sound_uncacheall() {}
