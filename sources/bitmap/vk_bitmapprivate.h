// Shared between the units of the bitmap module.
#pragma once

#include "bitmap/vk_bitmap.h"

// A zero-filled object entered into the set of live bitmaps; release frees its picture, its
// palette block and the object and takes it out of the set.
vk_tbitmap *vk_bitmapprivate_allocate(const char *file, int line);
void vk_bitmapprivate_release(vk_tbitmap *bitmap);
// Frees the picture and takes the given block of size bytes in its place.
void vk_bitmapprivate_setpicture(vk_tbitmap *bitmap, uint8_t *picture, int size);

// The console line of the module's load errors and warnings (colour 0x8000).
void vk_bitmapprivate_printerror(const char *text);

// The most bytes any lossless method can unpack from one packed byte (a repeat run coded in two
// one-bit Huffman codes gives 128 bytes): a larger unpacked length cannot come from the data.
enum { vk_bitmapprivate_maxexpansion = 512 };
int vk_bitmapprivate_unpackable(int packedsize, int unpackedsize);

// The length texture-compressed data of a kind takes for the bitmap's sizes when the kind has a
// fixed size (kinds 0 to 5, 12 and 13); -1 for a kind of variable length, outside 0..13, or a
// length past an int32.
int vk_bitmapprivate_kindsize(const vk_tbitmap *bitmap, int kind);

// ---------------------------------------------------------------------------------------------
// Decoders of the picture codecs behind crunch state 7, the block-coded states 8 to 19 and the
// old states of files up to version 8277.

// Whether this build decodes texture-compressed data of the kind (vk_bitmaptc_*).
int vk_bitmapprivate_hasvktc(int kind);
// Whether this build decodes the block-coded stream of a crunch state 8 to 19.
int vk_bitmapprivate_hasblocks(int state);
// Decodes the block-coded picture of a bitmap in state 8 to 19 into a zero-filled raw picture of
// sizex * sizey * 2 bytes, never reading past its size bytes; 1, or 0 after a console line (the
// bitmap then keeps its state).
int vk_bitmapprivate_decodeblocks(vk_tbitmap *bitmap);
// The console line of a picture whose codec this build has not got.
void vk_bitmapprivate_refusecodec(const char *caller, int state);
