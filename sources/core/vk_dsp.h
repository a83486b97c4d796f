// Memory fill, move, compare and buffer checksums; pixel-format conversions, chunky-to-planar and
// resizes. Plain work on buffers: the files, the math and the driver's presentation use it as
// the screen and everything above it do.
#pragma once

#include "core/vk_types.h"

// Fill and move: sizes in bytes, 0 or less does nothing. The move takes the SOURCE first and
// copies forward: overlapping ranges give the result of a forward byte-by-byte copy.
void vk_dsp_fill(void *dst, int value, int size);
void vk_dsp_fill64(void *dst, int value, int size);
int vk_dsp_cmp(const void *buffersrc, const void *bufferdst, int size);
void vk_dsp_move(const void *src, void *dst, int size);
void vk_dsp_move8(const void *src, void *dst, int size);
void vk_dsp_move16(const void *src, void *dst, int size);
void vk_dsp_move32(const void *src, void *dst, int size);
void vk_dsp_move64(const void *src, void *dst, int size);
// Whether fills and moves of 33 to 64 bytes take the processor's 32-byte registers (on by
// itself where it has them); 0 sends them through 16-byte stores, for tests. Gives the setting
// before the call.
int vk_dsp_setwide(int wide);
// Continues the reflected CRC-32 over size bytes, no inversion before or after.
int vk_dsp_getcrc(int crc, const void *buffer, int size);
// Run the engine's 64-, 128- and 256-bit digest steps over size bytes in order; the words are
// the in-out state.
void vk_dsp_getcrc64(int *crc0, int *crc1, const void *buffer, int size);
void vk_dsp_getcrc128(int *crc0, int *crc1, int *crc2, int *crc3, const void *buffer, int size);
void vk_dsp_getcrc256(int *crc0, int *crc1, int *crc2, int *crc3, int *crc4, int *crc5, int *crc6, int *crc7,
                      const void *buffer, int size);

// Pixel-format conversions of nbpixel pixels (counts of 0 or less and null buffers do nothing).
// Formats: RGB565; 15 bits 1-5-5-5 with the alpha flag in bit 15; 12 bits 4-4-4-4 alpha, red,
// green, blue; 24 bits the bytes red, green, blue; 32 bits the bytes alpha, red, green, blue.
// The tables of 16to15, 16to24 and 16to32 are optional (65,536 words indexed by the RGB565
// value; null takes the fixed conversion); those of 8to16 (256 RGB565 values) and 16to8 (65,536
// bytes) are not.
void vk_dsp_flush8to16(const void *source, void *target, const void *table, int nbpixel);
void vk_dsp_flush16to8(const void *source, void *target, const void *table, int nbpixel);
void vk_dsp_flush16to15(const void *source, void *target, const void *table, int nbpixel);
void vk_dsp_flush16to24(const void *source, void *target, const void *table, int nbpixel);
void vk_dsp_flush16to32(const void *source, void *target, const void *table, int nbpixel);
void vk_dsp_flush24to16(const void *source, void *target, int nbpixel);
void vk_dsp_flush32to15(const void *source, void *target, int nbpixel);
void vk_dsp_flush32to12(const void *source, void *target, int nbpixel);
// target[i] = ((target[i] & 0xF7DF) + (source[i] & 0xF7DF)) >> 1.
void vk_dsp_flushblur16(const void *source, void *target, int nbpixel);
// Swaps the two bytes of size / 2 16-bit values (size in bytes).
void vk_dsp_invert16(const void *src, void *dst, int size);

// Chunky-to-planar: a table of 2,048 bytes per plane (1 to 8 planes; the byte at
// plane * 2048 + v * 8 + k holds bit plane of v at bit 7 - k), owned by the caller and freed with
// vk_mem_dealloc. The screen table maps an RGB565 value to a colour index (65,536 bytes); eight
// source pixels give one target byte.
enum { vk_dsp_chunkyplanesize = 2048 };
void *vk_dsp_createchunkytoplanartable(int nbplane);
// The same, the block tagged with the caller's file and line.
void *vk_dsp_createchunkytoplanartable(int nbplane, const char *file, int line);
int vk_dsp_getchunkytableoffset(int plane);
void vk_dsp_chunky16toplanar(const void *screentable, const void *chunkytable, int chunkytableoffset,
                             const void *source, void *target, int nbbyte);
void vk_dsp_fastchunky16toplanar(const void *screentable, const void *chunkytable, const void *source, void *target,
                                 int nbbyte, int nbplane, int planeoffset);

// Resizes of whole pictures (rows without gaps; source and target must not overlap). Every size
// lies in 1..32767 (vk_dsp_zoomsizesok), else nothing is done.
enum { vk_dsp_zoommaxsize = 32767 };
int vk_dsp_zoomsizesok(int srcsizex, int srcsizey, int dstsizex, int dstsizey);
// Box zooms: the nearest source pixel by 16.16 steps, converted on the way (the 24- and 32-bit
// forms take an optional screen table first, as the conversions above).
void vk_dsp_boxzoom16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey);
void vk_dsp_boxzoominvert16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                            int dstsizey);
void vk_dsp_boxzoom16to15(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey);
void vk_dsp_boxzoominvert16to15(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                                int dstsizey);
void vk_dsp_boxzoom16to24(const void *screentable, const void *source, int srcsizex, int srcsizey, void *target,
                          int dstsizex, int dstsizey);
void vk_dsp_boxzoominvert16to24(const void *screentable, const void *source, int srcsizex, int srcsizey,
                                void *target, int dstsizex, int dstsizey);
void vk_dsp_boxzoom16to32(const void *screentable, const void *source, int srcsizex, int srcsizey, void *target,
                          int dstsizex, int dstsizey);
void vk_dsp_boxzoominvert16to32(const void *screentable, const void *source, int srcsizex, int srcsizey,
                                void *target, int dstsizex, int dstsizey);
// Bilinear zooms of RGB565 (16) and 4-4-4-4 (12) pictures: the rows to dstsizex pixels (x), the
// columns to dstsizey pixels (y), or both through a scratch buffer; shrinking averages the source
// pixels a target pixel covers, enlarging interpolates between two neighbours.
void vk_dsp_bilinearzoomx16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex);
void vk_dsp_bilinearzoomy16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizey);
void vk_dsp_bilinearzoom16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey);
void vk_dsp_bilinearzoomx12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex);
void vk_dsp_bilinearzoomy12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizey);
void vk_dsp_bilinearzoom12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey);
