// The engine's version: its file version (vk_engineversion) and the version texts, answered by the
// shell module's getters. They live here, below every module that stamps or checks them (files,
// bitmaps, sounds, the network).
#pragma once

#include "core/vk_types.h"

int vk_morvelan_getversion();
// The version texts ("3400", "3.4.00.2014.07.26").
const char *vk_morvelan_getstringversion();
const char *vk_morvelan_getstringfullversion();
