// Bitmap module: the engine's picture object, its palette, the MTRD chunk reader, the crunch
// states a picture may be held in and the depth conversions.
//
// A bitmap is a named, reference-counted record of 552 bytes that lives in engine memory; its
// address is the address of its name. The picture is held raw (crunch state 0) or packed; every
// operation that reads or writes pixels first brings it back to raw pixels with
// vk_bitmap_uncrunch, once and in place.
#pragma once

#include "core/vk_types.h"

// Supported depths (bits per pixel) and their pixel layouts in a raw picture, rows from the top
// without gaps: 8 a palette index; 12 ARGB4444, 15 ARGB1555, 16 RGB565 (16-bit little-endian
// values); 24 the bytes red, green, blue; 32 the bytes alpha, red, green, blue.
enum {
  vk_bitmap_nbpalette = 256,
  vk_bitmap_palettesize = 1024,       // 256 entries {alpha, red, green, blue}
  vk_bitmap_paletteblocksize = 1536,  // the entries, then 256 RGB565 cache values
};

// Channel mask of pixel drawing (the global flag).
enum {
  vk_globalbitmap_flagdrawalpha = 0x1,
  vk_globalbitmap_flagdrawred = 0x2,
  vk_globalbitmap_flagdrawgreen = 0x4,
  vk_globalbitmap_flagdrawblue = 0x8,
};

// The quality value (distance from the origin) of a form a picture cannot take.
enum { vk_bitmap_qualitylimit = 0x7fffffff };

// Texture-compression kinds of a picture held in crunch state 7.
enum {
  vk_bitmaptc_s3t1 = 0,
  vk_bitmaptc_s3t3 = 1,
  vk_bitmaptc_s3t5 = 2,
  vk_bitmaptc_vktc1 = 3,
  vk_bitmaptc_vktc2 = 4,
  vk_bitmaptc_paletted4 = 5,
  vk_bitmaptc_vq2 = 6,
  vk_bitmaptc_vq4 = 7,
  vk_bitmaptc_dct1 = 8,
  vk_bitmaptc_dct2 = 9,
  vk_bitmaptc_wavelet1 = 10,
  vk_bitmaptc_wavelet2 = 11,
  vk_bitmaptc_etc1 = 12,
  vk_bitmaptc_etc1alpha = 13,
  vk_bitmaptc_nbformat = 14,
};

struct vk_tbitmap {
  char name[vk_stringsize];  // the object's address is the address of its name
  vk_tobjectheader header;   // parentclass, deleteparentclass, ref (0 = one holder)
  int32_t sizex;
  int32_t sizey;
  int32_t bitpixel;  // 8, 12, 15, 16, 24 or 32
  int32_t crunch;    // crunch state 0..19 (vk_crunch_type*); 0 = raw pixels
  int32_t size;      // bytes the picture holds now: the raw size in state 0, else the packed size
  vk_ref<uint8_t> ptrpalette;  // palette block (vk_bitmap_paletteblocksize bytes)
  vk_ref<uint8_t> picture;     // size bytes
};
static_assert(sizeof(vk_tbitmap) == 552, "a bitmap is its name, the object header and seven words");

// ---------------------------------------------------------------------------------------------
// Module state and the object

// Sets the module state to its defaults (global flag 15, crunch texture setting 8, crunch
// quantization -1). There is no uninstall: bitmaps are freed by their holders.
void vk_bitmap_install();
int vk_bitmap_getglobalflag();
void vk_bitmap_setglobalflag(int flag);
void vk_bitmap_setcrunchtc(int type);
void vk_bitmap_setcrunchquantization(int quantization);
int vk_bitmap_getcrunchtc();
int vk_bitmap_getcrunchquantization();

// A new raw bitmap: the depth rounded up to a supported one, sizes below 1 taken as 1, the name
// the file-name part of name; picture zero-filled, the default palette ramp.
vk_tbitmap *vk_bitmap_create(const char *name, int sizex, int sizey, int bitpixel);
// A new bitmap equal to the given one (same crunch state), or null.
vk_tbitmap *vk_bitmap_copy(vk_tbitmap *bitmap);
// Makes bitmap equal to src in place, keeping its own object header.
void vk_bitmap_merge(vk_tbitmap *bitmap, vk_tbitmap *src);
void vk_bitmap_free(vk_tbitmap *bitmap);
void vk_bitmap_addref(vk_tbitmap *bitmap);
int vk_bitmap_getref(vk_tbitmap *bitmap);
void *vk_bitmap_getparentclass(vk_tbitmap *bitmap);
void vk_bitmap_setparentclass(vk_tbitmap *bitmap, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Whether the address is a bitmap that lives now (made by this module and not yet freed). The
// script wrappers take any other address as they take null.
int vk_bitmap_isbitmap(const void *bitmap);

char *vk_bitmap_getname(vk_tbitmap *bitmap);
void vk_bitmap_setname(vk_tbitmap *bitmap, const char *name);
int vk_bitmap_getsizex(vk_tbitmap *bitmap);
int vk_bitmap_getsizey(vk_tbitmap *bitmap);
int vk_bitmap_getbitpixel(vk_tbitmap *bitmap);
int vk_bitmap_getcrunch(vk_tbitmap *bitmap);
int vk_bitmap_getsize(vk_tbitmap *bitmap);
void *vk_bitmap_getpicture(vk_tbitmap *bitmap);
void *vk_bitmap_getptrpalette(vk_tbitmap *bitmap);

// Raw picture size: sizex * sizey * 1, 2, 2, 2, 3 or 4 by depth; 0 for another depth, and 0 where
// the product does not fit an int32.
int vk_bitmap_calculatepixelsize(int sizex, int sizey, int bitpixel);
// Bytes per pixel of a supported depth, else 0.
int vk_bitmap_getbytepixel(int bitpixel);

// ---------------------------------------------------------------------------------------------
// Palette. Indices outside 0..255 do nothing (getpalette then leaves its outputs untouched).

int vk_bitmap_color16(int red, int green, int blue);
void vk_bitmap_getpalette(vk_tbitmap *bitmap, int index, int *alpha, int *red, int *green, int *blue);
void vk_bitmap_setpalette(vk_tbitmap *bitmap, int index, int alpha, int red, int green, int blue);
void vk_bitmap_updatepalette(vk_tbitmap *bitmap);
// palette: 1024 bytes of 256 {alpha, red, green, blue} entries (null: nothing).
void vk_bitmap_setallpalette(vk_tbitmap *bitmap, const void *palette);
// As setpalette and setallpalette, keeping the look of an 8-bit picture: its pixels move to the
// nearest entry of the new palette.
void vk_bitmap_changepalette(vk_tbitmap *bitmap, int index, int alpha, int red, int green, int blue);
void vk_bitmap_changeallpalette(vk_tbitmap *bitmap, const void *palette);

// ---------------------------------------------------------------------------------------------
// Loading (the MTRD chunk) and the operations of formats this run-time neither reads nor writes.

// Reads the first MTRD chunk from offset in the innermost open chunk of the file (the file up to
// filelen bytes when none is open); null when there is none or it is refused. The file's stack of
// open chunks is left as it was found.
vk_tbitmap *vk_bitmap_loadchunck(int filenum, int filelen, int offset);
vk_tbitmap *vk_bitmap_load(const char *filename);
// Writes the bitmap as an MTRD chunk of the engine's version, in the crunch state it is held;
// returns the chunk's size (0 for null, -1 when a write failed).
int vk_bitmap_savechunck(vk_tbitmap *bitmap, int filenum);

// ---------------------------------------------------------------------------------------------
// Crunch states and depth conversions

// Brings the picture to raw pixels (state 0). Returns 1 when the bitmap then holds a raw picture
// of its full size, 0 for null or when the picture could not be decoded (reported; the bitmap
// keeps its state and is then left alone by every pixel operation).
int vk_bitmap_uncrunch(vk_tbitmap *bitmap);
// 0 uncrunches; 1 to 6 pack the raw picture with that lossless method; anything else nothing.
void vk_bitmap_crunch(vk_tbitmap *bitmap, int crunchnumber);

// Depth converters (each uncrunches first; a bitmap already at the target depth is not touched).
void vk_bitmap_convertto32(vk_tbitmap *bitmap);
void vk_bitmap_convertto24(vk_tbitmap *bitmap);
void vk_bitmap_convertto16(vk_tbitmap *bitmap);
void vk_bitmap_convertto15(vk_tbitmap *bitmap);
void vk_bitmap_convertto12(vk_tbitmap *bitmap);
// Dispatches to the converter of bitpixel (32, 24, 16, 15, 12, and 8 through the quantiser of
// bitmap/vk_bitmapfilter.h); other values do nothing.
void vk_bitmap_convert(vk_tbitmap *bitmap, int bitpixel);

int vk_bitmap_isalphapresent(vk_tbitmap *bitmap);
int vk_bitmap_isalphapresentfast(vk_tbitmap *bitmap);

// Decodes length bytes of texture-compressed data of a kind (vk_bitmaptc_*) into the bitmap,
// which may change its depth and picture. 1 when decoded; 0, after a console line, when the kind
// is unknown, its data has not the kind's length, or this build has not got its decoder.
int vk_bitmap_decodevktc(vk_tbitmap *bitmap, const void *data, int length, int kind);

// ---------------------------------------------------------------------------------------------
// Scalar pixel-format rules (script integers; masks exactly as given, no others). The cpu forms
// give the same results as their twins.

int vk_bitmap_pixelconvert24to8(int r, int g, int b);
void vk_bitmap_pixelconvert8to24(int c, int *r, int *g, int *b);
int vk_bitmap_pixelconvert24to16(int red, int green, int blue);
void vk_bitmap_pixelconvert16to24(int color, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert24to15(int red, int green, int blue);
void vk_bitmap_pixelconvert15to24(int color, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert16to15(int color);
int vk_bitmap_pixelconvert15to16(int color);
int vk_bitmap_pixelconvert32to12(int alpha, int red, int green, int blue);
void vk_bitmap_pixelconvert12to32(int color, int *alpha, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert32to15(int alpha, int red, int green, int blue);
void vk_bitmap_pixelconvert15to32(int color, int *alpha, int *red, int *green, int *blue);
void vk_bitmap_pixelconvertrgbtoyuv(int r, int g, int b, int *y, int *u, int *v);
void vk_bitmap_pixelconvertyuvtorgb(int y, int u, int v, int *r, int *g, int *b);
int vk_bitmap_pixelconvertyuv24to8(int y, int u, int v);
void vk_bitmap_pixelconvertyuv8to24(int c, int *y, int *u, int *v);
int vk_bitmap_pixelconvertyuv24to16(int y, int u, int v);
void vk_bitmap_pixelconvertyuv16to24(int c, int *y, int *u, int *v);
int vk_bitmap_pixelconvert24to16cpu(int red, int green, int blue);
void vk_bitmap_pixelconvert16to24cpu(int color, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert24to15cpu(int red, int green, int blue);
void vk_bitmap_pixelconvert15to24cpu(int color, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert32to12cpu(int alpha, int red, int green, int blue);
void vk_bitmap_pixelconvert12to32cpu(int color, int *alpha, int *red, int *green, int *blue);
int vk_bitmap_pixelconvert32to15cpu(int alpha, int red, int green, int blue);
void vk_bitmap_pixelconvert15to32cpu(int color, int *alpha, int *red, int *green, int *blue);
int vk_bitmap_pixelconvertyuv24to16cpu(int y, int u, int v);
void vk_bitmap_pixelconvertyuv16to24cpu(int c, int *y, int *u, int *v);

// Script binding.
int vk_bitmap_importcb();
int vk_bitmap_ginstall();
