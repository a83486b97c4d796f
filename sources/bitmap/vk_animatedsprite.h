// Animated sprites: a named, reference-counted list of frames (bitmaps) played at a fixed time
// per frame, forward or backward, looping. Frames are plain bitmaps, or the frames of a coded
// video in which every frame after the first is coded against the first (the key frame); a coded
// sprite decodes the key frame and the current frame into two work bitmaps of its own. Sprites
// are read from ASPR chunks and driven by vk_animatedsprite_manage once per game frame.
#pragma once

#include "bitmap/vk_bitmap.h"
#include "core/vk_xarray.h"

// How the frames are coded: the value of the ASPR's CRUN chunk.
enum {
  vk_animatedsprite_codedplain = 0,       // frames shown as they are
  vk_animatedsprite_codedblocks565 = 1,   // packed block streams (decoder A) RGB565
  vk_animatedsprite_codedblocks1555 = 2,  // ARGB1555
  vk_animatedsprite_codedblocks4444 = 3,  // ARGB4444 (decoder B)
  vk_animatedsprite_codedpalette565 = 4,  // palette blocks
  vk_animatedsprite_codedpalette1555 = 5,
  vk_animatedsprite_codedpalette4444 = 6,
  vk_animatedsprite_codeddct565 = 7,  // DCT macroblocks
  vk_animatedsprite_codeddct1555 = 8,
  vk_animatedsprite_codeddct4444 = 9,
  vk_animatedsprite_codedwavelet1 = 10,  // wavelet pictures packed behind a length
  vk_animatedsprite_codedwavelet2 = 11,
};

// The crunch parameter of vk_animatedsprite_insertbitmap as scripts declare it (insertbitmap adds
// nothing in this system, and these values are not the coding values above).
enum {
  vk_animatedsprite_crunchauto = -1,
  vk_animatedsprite_crunchstore = 0,
  vk_animatedsprite_crunchvideo9 = 1,
  vk_animatedsprite_crunchvideo11 = 2,
  vk_animatedsprite_crunchvideo13 = 3,
  vk_animatedsprite_crunchvideo17 = 4,
  vk_animatedsprite_crunchvideo18 = 5,
  vk_animatedsprite_crunchvideo19 = 6,
  vk_animatedsprite_crunchwavelet1 = 7,
  vk_animatedsprite_crunchwavelet2 = 8,
};

enum {
  vk_animatedsprite_flaglooped = 0x1,   // the index wrapped during the last manage
  vk_animatedsprite_flaginverse = 0x2,  // play backward
};

struct vk_tanimatedsprite {
  char name[vk_stringsize];  // the object's address is the address of its name
  vk_tobjectheader header;
  int32_t flags;
  int32_t crunch;          // the coding of the frames; -1 in a new sprite
  int32_t freq;            // milliseconds per frame; 1000 in a new sprite
  int32_t currentcounter;  // time since the last frame step
  int32_t currentindex;
  int32_t decodedindex;                // frame last decoded into currentbitmap
  vk_ref<vk_tbitmap> firstbitmap;      // "firstanimatedsprite": the decoded key frame
  vk_ref<vk_tbitmap> currentbitmap;    // "animatedsprite": the decoded current frame
  vk_ref<vk_txarray> bitmaps;          // cells of one vk_ref<vk_tbitmap>, owned by the sprite
};
static_assert(sizeof(vk_tanimatedsprite) == 560, "a sprite is its name, the object header and eleven words");

vk_tanimatedsprite *vk_animatedsprite_new();
// The first ASPR chunk of the file; null when the file is missing or the chunk refused.
vk_tanimatedsprite *vk_animatedsprite_load(const char *filename);
// The first ASPR chunk from offset in the innermost open chunk (the file up to filelen when none is
// open); null, after a console line, when it is absent or refused.
vk_tanimatedsprite *vk_animatedsprite_loadchunck(int filenum, int filelen, int offset);
void vk_animatedsprite_free(vk_tanimatedsprite *sprite);
vk_tanimatedsprite *vk_animatedsprite_copy(vk_tanimatedsprite *sprite);
void vk_animatedsprite_addref(vk_tanimatedsprite *sprite);
int vk_animatedsprite_getref(vk_tanimatedsprite *sprite);
void *vk_animatedsprite_getparentclass(vk_tanimatedsprite *sprite);
void vk_animatedsprite_setparentclass(vk_tanimatedsprite *sprite, void *parentclass,
                                      vk_tdeleteparentclass deleteparentclass);
// Whether the address is a sprite that lives now (the script wrappers take any other as null).
int vk_animatedsprite_isanimatedsprite(const void *sprite);

char *vk_animatedsprite_getname(vk_tanimatedsprite *sprite);
void vk_animatedsprite_setname(vk_tanimatedsprite *sprite, const char *name);
int vk_animatedsprite_getfreq(vk_tanimatedsprite *sprite);
void vk_animatedsprite_setfreq(vk_tanimatedsprite *sprite, int freq);
int vk_animatedsprite_isinverseanim(vk_tanimatedsprite *sprite);
void vk_animatedsprite_setinverseanim(vk_tanimatedsprite *sprite, int flag);
int vk_animatedsprite_islooped(vk_tanimatedsprite *sprite);
int vk_animatedsprite_getcurrentcounter(vk_tanimatedsprite *sprite);
void vk_animatedsprite_setcurrentcounter(vk_tanimatedsprite *sprite, int count);
int vk_animatedsprite_getcurrentindex(vk_tanimatedsprite *sprite);
int vk_animatedsprite_getnbbitmap(vk_tanimatedsprite *sprite);

// Selects frame index (brought into 0 .. n - 1), decoding it when it changes.
void vk_animatedsprite_setcurrentindex(vk_tanimatedsprite *sprite, int index);
void vk_animatedsprite_initiate(vk_tanimatedsprite *sprite);
// Adds the frame timer to the counter and steps the frames it covers; a freq of 0 or less steps
// nothing.
void vk_animatedsprite_manage(vk_tanimatedsprite *sprite);
// The bitmap to show now: the frame itself, or the work bitmap holding its decoded picture.
vk_tbitmap *vk_animatedsprite_getcurrentbitmap(vk_tanimatedsprite *sprite);
// Adds nothing: -1.
int vk_animatedsprite_insertbitmap(vk_tanimatedsprite *sprite, vk_tbitmap *bitmap, int crunch, int quantization);
void vk_animatedsprite_nop();

// Script binding: the module's import callback ("morvelanvk.vk_animatedsprite").
int vk_animatedsprite_importcb();
int vk_animatedsprite_ginstall();
