// The error diffusion of the dithers runs on the raw rows when the bitmap and the copy of the
// origin are raw pictures of one size; else (other sizes, pictures the pixel calls refuse) it
// works through the pixel calls. Both give the same pixels: tests pin the pixel-call loop to
// compare them.
#pragma once

struct vk_tbitmap;

// Whether the dithers take the row loop where it applies (the default).
bool vk_bitmapditherpath_rows();
// Asks for the row loop or the pixel-call loop; returns the previous choice.
bool vk_bitmapditherpath_setrows(bool rows);
// The row loop: diffuses copy (the origin at its own depth, changed on the way) into bitmap,
// channels firstchannel..3 (0 alpha, 1..3 red, green, blue). False, with nothing done, when it
// does not apply.
bool vk_bitmapditherpath_diffuse(vk_tbitmap *bitmap, vk_tbitmap *copy, int firstchannel);
// The row loop of vk_bitmap_convertdither: a raw 24- or 32-bit bitmap to 12, 15 or 16 bits, its
// own picture the origin. False, with nothing done, when it does not apply.
bool vk_bitmapditherpath_convert(vk_tbitmap *bitmap, int bitpixel);
