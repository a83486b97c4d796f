// Shared inside the interface module.
#pragma once

#include "ui/vk_interface.h"

// A coordinate truncated toward zero for the screen's integer operations, kept within +-1e9 (0 for
// a value that is not a number).
int vk_interface_toint(float v);
