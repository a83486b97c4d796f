// The width of the 32-bit to 16-bit alpha blit's vector loop: 256-bit lanes where the processor
// has them, else 128-bit ones. Tests pin each in turn to compare both with the rule per pixel.
#pragma once

// Whether the processor runs the 256-bit loop.
bool vk_bitmapblitpath_widesupported();
// Whether blits use it now.
bool vk_bitmapblitpath_wide();
// Asks for the 256-bit loop (where supported) or the 128-bit one; returns the previous choice.
bool vk_bitmapblitpath_setwide(bool wide);
