// Sound module.
#pragma once

#include "core/vk_types.h"

// Empties the sound cache.
void vk_sound_uncacheall();
