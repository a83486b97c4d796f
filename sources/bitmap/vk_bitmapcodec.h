// Bitmap module: the picture codecs. The 8x8 inverse DCT and its buffer, the inverse Haar
// wavelet and its state, vector-quantisation tables, ETC1 and the fourteen texture-compression
// kinds (S3TC, the engine's own 8x8 block kinds, 4-bit paletted pictures, and the dispatch to the
// VQ, DCT, wavelet and ETC decoders). Only the decoding direction exists, apart from the VQ
// and ETC1 encoders; the other encoders are bound but write nothing.
#pragma once

#include "bitmap/vk_bitmap.h"
#include "core/vk_xarray.h"
#include "script/vk_pim.h"

// ---------------------------------------------------------------------------------------------
// DCT blocks and DCT pictures (kinds vk_bitmaptc_dct1 and vk_bitmaptc_dct2)

// The module's 64-int block: coefficients in zig-zag order before the transform, samples 0..255
// at x + 8 * y after it.
int32_t *vk_bitmap_getdctbuffer();
int vk_bitmap_readdctblock(int x, int y);
void vk_bitmap_writedctblock(int x, int y, int value);
// The dequantising float inverse transform, in place on the buffer.
void vk_bitmap_blockconvertfromdct();
void vk_bitmap_blockconverttodct();
// The largest stream of a picture of the bitmap's size: 390 (mode 8) or 650 (mode 9) bytes per
// 16x16 macroblock, 0 for another mode.
int vk_bitmap_getdctsize(vk_tbitmap *bitmap, int mode);
void vk_bitmap_convertfromdct(vk_tbitmap *bitmap, void *buffer, int mode);
int vk_bitmap_converttodct(vk_tbitmap *bitmap, void *buffer, int mode);

// The constant tables: natural position of the i-th zig-zag coefficient, and the dequantisation
// factors (the luminance table of quality 50, times 8) in natural order.
extern const uint8_t vk_bitmap_dctorder[64];
extern const float vk_bitmap_dctdequant[64];

// ---------------------------------------------------------------------------------------------
// Wavelet blocks and wavelet pictures (kinds vk_bitmaptc_wavelet1 and vk_bitmaptc_wavelet2)

// Opens the module's wavelet state (nested opens share it); the size shift is limited to 0..8.
void vk_bitmap_initwavelet(int sizeshift, int quantization);
void vk_bitmap_resetwavelet();
uint8_t *vk_bitmap_getwaveletbuffer();
// Accessors of the open state: outside the square, or while the state is closed, a read gives 0
// and a write does nothing.
int vk_bitmap_readwaveletblock(int x, int y);
void vk_bitmap_writewaveletblock(int x, int y, int value);
// The inverse transform of the open state's square; exchanges its two buffers.
void vk_bitmap_blockconvertfromwavelet();
void vk_bitmap_blockconverttowavelet();
int vk_bitmap_getwaveletsize(vk_tbitmap *bitmap, int mode);
void vk_bitmap_convertfromwavelet(vk_tbitmap *bitmap, void *buffer, int mode);
int vk_bitmap_converttowavelet(vk_tbitmap *bitmap, void *buffer, int mode);

// The inverse transform on buffers of the caller: packed coefficients in packed (2^s x 2^s
// bytes), work the same size; returns the buffer that holds the samples (work).
uint8_t *vk_bitmap_waveletinverse(uint8_t *packed, uint8_t *work, int sizeshift);
// Tile shift k of a picture (tiles of 2^k pixels, sub-blocks of 2^(k-1) samples).
int vk_bitmap_getwavelettileshift(int sizex, int sizey);

// ---------------------------------------------------------------------------------------------
// Vector-quantisation tables and VQ pictures (kinds vk_bitmaptc_vq2 and vk_bitmaptc_vq4)

struct vk_tbitmapvqblock {
  uint8_t color[16][4];  // {alpha, red, green, blue} of colour x + y * blocksize
  int32_t index;         // codebook entry chosen by the generator
};
static_assert(sizeof(vk_tbitmapvqblock) == 68, "a VQ block is 16 colours and an index");

struct vk_tbitmapvqtable {
  int32_t blocksize;            // 1, 2 or 4
  vk_ref<vk_txarray> blocks;    // array of vk_tbitmapvqblock cells
};
static_assert(sizeof(vk_tbitmapvqtable) == 8, "a VQ table is two words");

vk_tbitmapvqtable *vk_bitmap_newvqtable(int blocksize);
void vk_bitmap_freevqtable(vk_tbitmapvqtable *table);
void vk_bitmap_addvqblock(vk_tbitmapvqtable *table, int nbblock);
int vk_bitmap_getvqnbblock(vk_tbitmapvqtable *table);
void vk_bitmap_getvqcolor(vk_tbitmapvqtable *table, int blockindex, int x, int y, int *alpha, int *red, int *green,
                          int *blue);
void vk_bitmap_setvqcolor(vk_tbitmapvqtable *table, int blockindex, int x, int y, int alpha, int red, int green,
                          int blue);
int vk_bitmap_getvqindex(vk_tbitmapvqtable *table, int blockindex);
// Fills the index table with nbvq representative blocks of the data table and stores in every
// data block the number of the entry that stands for it.
void vk_bitmap_generatevq(vk_tbitmapvqtable *data, vk_tbitmapvqtable *index, int nbvq);
int vk_bitmap_getvqsize(vk_tbitmap *bitmap, int mode);
int vk_bitmap_converttovq(vk_tbitmap *bitmap, void *buffer, int mode);
void vk_bitmap_convertfromvq(vk_tbitmap *bitmap, void *buffer, int mode);
// The distance of a converted bitmap from its origin; vk_bitmap_qualitylimit when it passes q
// (and for a null origin).
int vk_bitmap_getquality(vk_tbitmap *bitmap, vk_tbitmap *origin, int quantizationfactor);

// ---------------------------------------------------------------------------------------------
// ETC1 pictures (kinds vk_bitmaptc_etc1 and vk_bitmaptc_etc1alpha)

int vk_bitmap_getetcsize(vk_tbitmap *bitmap, int mode);
void vk_bitmap_convertfrometc(vk_tbitmap *bitmap, void *buffer, int mode);
// The one-pass encoder (bitmap/vk_bitmapetcencode.cpp): the picture of the kind into buffer, which
// holds vk_bitmap_getetcsize bytes; the bytes written, 0 for another mode.
int vk_bitmap_converttoetc(vk_tbitmap *bitmap, void *buffer, int mode);
// One ETC1 block into sixteen {red, green, blue} colours, pixel (x, y) at 3 * (x + 4 * y).
void vk_bitmap_decodeetc1block(const uint8_t *block, uint8_t *rgb);

// ---------------------------------------------------------------------------------------------
// Texture-compression kinds

int vk_bitmap_getvktcsize(vk_tbitmap *bitmap, int mode);
void vk_bitmap_convertfromvktc(vk_tbitmap *bitmap, void *buffer, int mode);
int vk_bitmap_converttovktc(vk_tbitmap *bitmap, void *buffer, int mode);

// The decoder of a texture-compressed picture held by the engine itself (crunch state 7): data
// holds length bytes of the kind, which may be the bitmap's own packed picture. Returns 1 when
// the bitmap then holds the decoded raw picture, or 0 after printing why not (a kind outside
// 0..13, a picture shorter than the kind needs); nothing is read past length bytes, and on 0
// the bitmap is left as it was.
int vk_bitmap_decodevktcdata(vk_tbitmap *bitmap, const void *data, int length, int kind);

// Script-visible operations of the codecs, to be bound by the module's import callback.
extern const vk_tpimbinding vk_bitmapcodec_bindings[];
extern const int vk_bitmapcodec_nbbindings;
