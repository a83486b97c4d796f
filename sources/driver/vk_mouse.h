// Mouse module.
#pragma once

#include "core/vk_types.h"

// State of the right button of pointer n (0 up, 1 pressed, 2 held, 3 released).
int vk_mouse_getrightbutton(int n);
