// Sound module.
#include "sound/vk_sound.h"

// No sound is cached yet: there is nothing to empty.
void vk_sound_uncacheall() {}
