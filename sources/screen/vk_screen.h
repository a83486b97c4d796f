// Screen module: pixel access, drawing primitives, bitmap blits and fades on the 16-bit draw buffer
// (the display modes, the current mode and the buffer itself: driver/vk_screenmode.h).
#pragma once

#include "core/vk_types.h"
#include "driver/vk_screenmode.h"

// Pixel access. Reads clamp the coordinates to the screen; writes off the screen are dropped.
// getpixel writes the channels as 8-bit values with their low bits 0 (white reads 248, 252, 248).
void vk_screen_getpixel(int x, int y, int *red, int *green, int *blue);
void vk_screen_setpixel(int x, int y, int red, int green, int blue);
int vk_screen_getpixel16(int x, int y);
void vk_screen_setpixel16(int x, int y, int color);

// Drawing primitives in the twelve draw types (screen/vk_screenblend.h) with the colour and
// factors clamped; everything is clipped to the screen, and nothing is drawn without a draw
// buffer. The outline also takes the types -1 (raised) and -2 (sunken): a frame in the toolkit's
// theme colours. The box covers sizex by sizey pixels from (startx, starty), negative sizes
// toward the left or the top.
void vk_screen_drawpixel(int x, int y, int alpha, int red, int green, int blue, int drawtype, int drawalpha,
                         int drawred, int drawgreen, int drawblue);
void vk_screen_drawline(int x1, int y1, int x2, int y2, int alpha, int red, int green, int blue, int drawtype,
                        int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_screen_drawsquare(int startx, int starty, int sizex, int sizey, int alpha, int red, int green, int blue,
                          int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_screen_drawbox(int startx, int starty, int sizex, int sizey, int alpha, int red, int green, int blue,
                       int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);

// Bitmap blits in the twelve draw types with the blit form of the factors. Only live bitmaps are
// drawn (anything else is taken as null); a crunched bitmap is brought to raw pixels in place and
// stays raw. The block blit copies the block at (blockstartx, blockstarty) of blocksizex by
// blocksizey pixels to (startx, starty), clipped to the block, the screen and the bitmap. The zoom
// scales the block to sizex by sizey in 20.12 steps (samples past the bitmap's last column or row
// read that column or row); the rotozoom turns it by angle (8192 a turn) about the centre of the
// destination rectangle. Angle 0 is the zoom, and equal sizes are the block blit.
struct vk_tbitmap;
void vk_screen_drawbitmapblock(int startx, int starty, int blockstartx, int blockstarty, int blocksizex, int blocksizey,
                               vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_screen_drawbitmap(int startx, int starty, vk_tbitmap *bitmap, int drawtype, int drawalpha, int drawred,
                          int drawgreen, int drawblue);
void vk_screen_drawbitmapzoom(int startx, int starty, int sizex, int sizey, int blockstartx, int blockstarty,
                              int blocksizex, int blocksizey, vk_tbitmap *bitmap, int drawtype, int drawalpha,
                              int drawred, int drawgreen, int drawblue);
void vk_screen_drawbitmaprotozoom(int startx, int starty, int sizex, int sizey, int blockstartx, int blockstarty,
                                  int blocksizex, int blocksizey, int angle, vk_tbitmap *bitmap, int drawtype,
                                  int drawalpha, int drawred, int drawgreen, int drawblue);

// Copies the screen area at (startx, starty) of a 16-bit bitmap's size into the bitmap, clipped to
// the screen (a negative start skips the bitmap's first columns or rows); other bitmaps, or a start
// at or past the right or bottom edge, change nothing.
void vk_screen_capturebitmap(int startx, int starty, vk_tbitmap *bitmap);

// Blocking full-screen fades, presented frame by frame; each frame counts the system timer's frame
// time, at least 1 ms. fadein: from the colour (RGB565) to the bitmap over time; fadeout: from the
// bitmap to the colour; fade: in over 1024, hold for time, out over 1024; fadebitmap: from the
// background to the bitmap. A dead bitmap or a time of 0 or less does nothing (fade holds not).
void vk_screen_fadein(vk_tbitmap *bitmap, int color, int time);
void vk_screen_fadeout(vk_tbitmap *bitmap, int color, int time);
void vk_screen_fade(vk_tbitmap *bitmap, int color, int time);
void vk_screen_fadebitmap(vk_tbitmap *bitmap, vk_tbitmap *background, int time);
