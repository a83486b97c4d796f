// Bitmap module: drawing into bitmaps. Blits of one bitmap into another in the twelve draw types
// (screen/vk_screenblend.h names them), the brush line, mirrors and the cyclic shift; boxes, lines,
// outlines and bevelled frames in a colour; pixel reads and writes, blended, raw or plain; and the
// picture statistics (average colour, colour count, binary alpha).
//
// Every operation works on raw pixels: a crunched bitmap is brought to raw pixels first
// (destination, then source). A null bitmap draws nothing. Pixels are read as four channels
// (alpha, red, green, blue, 0..255; the low bits of narrowed channels 0) and written back by the
// destination's depth; an 8-bit destination takes the index of the nearest palette entry (squared
// distance over the four channels, the lowest index on ties).
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;

// Blits. Factors above 192 are raised by 1 and limited to 255; neutral colour factors reduce the
// tinted types to the flat ones; types outside 0..11 draw as the flat copy.
void vk_bitmap_drawbitmapblock(vk_tbitmap *bitmap, int startx, int starty, int blockstartx, int blockstarty,
                               int blocksizex, int blocksizey, vk_tbitmap *src, int drawtype, int drawalpha,
                               int drawred, int drawgreen, int drawblue);
void vk_bitmap_drawbitmap(vk_tbitmap *bitmap, int startx, int starty, vk_tbitmap *src, int drawtype, int drawalpha,
                          int drawred, int drawgreen, int drawblue);
// Stamps the brush, centred, at the points of the segment (clipped to the bitmap) in 20.12 steps.
void vk_bitmap_drawbitmapline(vk_tbitmap *bitmap, int x1, int y1, int x2, int y2, vk_tbitmap *brush, int drawtype,
                              int drawalpha, int drawred, int drawgreen, int drawblue);
// vflip exchanges columns (a mirror about the vertical axis), hflip rows; the fast forms draw the
// source mirrored into the destination.
void vk_bitmap_vflip(vk_tbitmap *bitmap);
void vk_bitmap_fastvflip(vk_tbitmap *bitmap, vk_tbitmap *src);
void vk_bitmap_hflip(vk_tbitmap *bitmap);
void vk_bitmap_fasthflip(vk_tbitmap *bitmap, vk_tbitmap *src);
// Cyclic shift: column c receives column (c - x) mod width, row r row (r - y) mod height.
void vk_bitmap_shift(vk_tbitmap *bitmap, int x, int y);
void vk_bitmap_fastshift(vk_tbitmap *bitmap, vk_tbitmap *src, int x, int y);

// Scaled and turned blits (nearest samples in 20.12 steps). Samples that fall outside the source
// are skipped (the block is cut to the source); angle 0 is the zoom, equal sizes the block blit.
void vk_bitmap_drawbitmapzoom(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int blockstartx,
                              int blockstarty, int blocksizex, int blocksizey, vk_tbitmap *src, int drawtype,
                              int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_bitmap_drawbitmaprotozoom(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int blockstartx,
                                  int blockstarty, int blocksizex, int blocksizey, int angle, vk_tbitmap *src,
                                  int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);

// Sizes and turns in place. changesize resamples (means when shrinking, linear steps when
// enlarging) through 32-bit pictures and converts back to the bitmap's depth; fastchangesize takes
// the nearest pixels; setsize crops or pads with zeros; the quarter turns move raw pixels. Sizes
// below 1 change nothing.
void vk_bitmap_changesize(vk_tbitmap *bitmap, int sizex, int sizey);
void vk_bitmap_fastchangesize(vk_tbitmap *bitmap, int sizex, int sizey);
// A copy of the bitmap at another size: what vk_bitmap_copy then vk_bitmap_changesize give, a raw
// picture resampled without being copied first.
vk_tbitmap *vk_bitmap_copychangesize(vk_tbitmap *bitmap, int sizex, int sizey);
void vk_bitmap_setsize(vk_tbitmap *bitmap, int sizex, int sizey);
void vk_bitmap_rotateright(vk_tbitmap *bitmap);
void vk_bitmap_rotateleft(vk_tbitmap *bitmap);

// Shapes in a colour. Factors 193..255 are raised by 1 (255 is exactly neutral), larger ones 256;
// types outside 0..11 draw nothing. The box fills from (startx, starty) over sizex by sizey pixels
// (negative sizes toward the left or the top); the line walks n + 1 positions in 20.12 steps; the
// outline is four lines, and draw types -1 (sunken) and -2 (raised) draw a bevel in the toolkit's
// theme colours. Colours are limited to 0..255.
void vk_bitmap_drawbox(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int alpha, int red, int green,
                       int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_bitmap_drawline(vk_tbitmap *bitmap, int x1, int y1, int x2, int y2, int alpha, int red, int green, int blue,
                        int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_bitmap_drawsquare(vk_tbitmap *bitmap, int startx, int starty, int sizex, int sizey, int alpha, int red,
                          int green, int blue, int drawtype, int drawalpha, int drawred, int drawgreen, int drawblue);
// Writes one pixel from its channels without blending (outside the picture: nothing).
void vk_bitmap_setpixel(vk_tbitmap *bitmap, int x, int y, int alpha, int red, int green, int blue);

// Pixel access. getpixel clamps the coordinates to the picture (a null bitmap gives zeros);
// drawpixel blends one pixel in a draw type, keeping the channels whose bit is clear in the global
// flag; the raw forms store and read the pixel's bits as they are (0 outside the picture).
void vk_bitmap_getpixel(vk_tbitmap *bitmap, int x, int y, int *alpha, int *red, int *green, int *blue);
void vk_bitmap_drawpixel(vk_tbitmap *bitmap, int x, int y, int alpha, int red, int green, int blue, int drawtype,
                         int drawalpha, int drawred, int drawgreen, int drawblue);
void vk_bitmap_setrawpixel(vk_tbitmap *bitmap, int x, int y, int value);
int vk_bitmap_getrawpixel(vk_tbitmap *bitmap, int x, int y);

// Statistics: the mean of each channel over the picture (sums in 64 bits; zeros for a null
// bitmap), the number of distinct colours, and whether the alpha is binary (few pixels between 16
// and 239 beside those outside).
void vk_bitmap_getaveragecolor(vk_tbitmap *bitmap, int *alpha, int *red, int *green, int *blue);
int vk_bitmap_getnbcolor(vk_tbitmap *bitmap);
int vk_bitmap_isalphabinary(vk_tbitmap *bitmap);

// The script operations of drawing, for the module's import callback.
extern const struct vk_tpimbinding vk_bitmapdraw_bindings[];
extern const int vk_bitmapdraw_nbbinding;
