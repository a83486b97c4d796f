// Native callbacks named by scripts (the octree walk and resolution, the world's level reader):
// a script hands over a function word, which is called only when it is the function of an entry
// of the named-callback registry (where the engine, the application and plugins enter the
// functions they offer) and native code is allowed.
#pragma once

#include "core/vk_types.h"

// The function of word, or null: a null word gives null quietly; an unknown one is an execution
// error of the wrapper at file and line; with native code switched off, the switch's line.
vk_tanyfunction vk_worldcallback_get(void *word, const char *operation, const char *file, int line);
