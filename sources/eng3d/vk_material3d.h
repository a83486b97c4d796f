// 3D materials: what a face is drawn with. A material holds the bitmap that serves as its texture,
// the texturing flags the uploaders read, a texture-coordinate animation and the slot in which the
// platform driver or the software renderer keeps the uploaded texture. Scenes and worlds hold
// their materials by value as plain arrays of records (count, pointer to the first record); a
// material can also live alone as a script object.
//
// The prepared textures: every material's bitmap can be turned into a texture of one of 19 types
// (11 cached types, whose textures may also come from ".txc" texture-cache files, and 8 byte- and
// channel-order variants of them), kept, while memory caching is on, in an in-memory cache.
#pragma once

#include "core/vk_types.h"
#include "render/vk_renderhook.h"

struct vk_tbitmap;

// The texture types and the material record (vk_tmaterial3d) are declared in
// render/vk_renderhook.h, with the getters and prepared-texture calls the renderer makes.

// Material flags.
enum {
  vk_material3d_flagnomipmap = 0x1,
  vk_material3d_flagdynamic = 0x2,  // its picture changes: never mipmapped nor compressed
  vk_material3d_flagnocompression = 0x4,
  vk_material3d_flagnofiltering = 0x8,
};

// Texture-coordinate animations.
enum {
  vk_material3d_animationnone = 0,
  vk_material3d_animationblock = 1,
  vk_material3d_animationscroll = 2,
  vk_material3d_animationwave = 3,
  vk_material3d_animationtexture = 4,
};

// Versions of the MATE chunk: the newest readable one, and the first that is stored prepared.
enum {
  vk_material3d_lastversion = 13312,
  vk_material3d_preparedversion = 1302,
};

// ---------------------------------------------------------------------------------------------
// Accessors (a null material gives 0 or does nothing; the getters of the bitmap, mipmap, filtering,
// compression and dynamic flags are in render/vk_renderhook.h)

void *vk_material3d_gethandle3d(vk_tmaterial3d *material);
void vk_material3d_sethandle3d(vk_tmaterial3d *material, void *handle);
int vk_material3d_gethandle3dindex(vk_tmaterial3d *material);
void vk_material3d_sethandle3dindex(vk_tmaterial3d *material, int index);
void vk_material3d_setmipmap(vk_tmaterial3d *material, int flag);
void vk_material3d_setfiltering(vk_tmaterial3d *material, int flag);
void vk_material3d_setcompression(vk_tmaterial3d *material, int flag);
void vk_material3d_setdynamic(vk_tmaterial3d *material, int flag);
void vk_material3d_disableanimation(vk_tmaterial3d *material);
int vk_material3d_isanimationenabled(vk_tmaterial3d *material);
void vk_material3d_setanimationtypeblock(vk_tmaterial3d *material);
void vk_material3d_setanimationtypescroll(vk_tmaterial3d *material);
void vk_material3d_setanimationtypewave(vk_tmaterial3d *material);
void vk_material3d_setanimationtypetexture(vk_tmaterial3d *material);
int vk_material3d_isanimationtypeblock(vk_tmaterial3d *material);
int vk_material3d_isanimationtypescroll(vk_tmaterial3d *material);
int vk_material3d_isanimationtypewave(vk_tmaterial3d *material);
int vk_material3d_isanimationtypetexture(vk_tmaterial3d *material);
int vk_material3d_getanimationspeed(vk_tmaterial3d *material);
void vk_material3d_setanimationspeed(vk_tmaterial3d *material, int speed);
void vk_material3d_getanimationsize(vk_tmaterial3d *material, int *sizex, int *sizey);
void vk_material3d_setanimationsize(vk_tmaterial3d *material, int sizex, int sizey);

// ---------------------------------------------------------------------------------------------
// Object protocol, loading and preparation

vk_tmaterial3d *vk_material3d_new();
// Drops a reference; the last frees the bitmap and the record (not an uploaded texture).
void vk_material3d_free(vk_tmaterial3d *material);
void vk_material3d_addref(vk_tmaterial3d *material);
int vk_material3d_getref(vk_tmaterial3d *material);
void *vk_material3d_getparentclass(vk_tmaterial3d *material);
void vk_material3d_setparentclass(vk_tmaterial3d *material, void *parentclass, vk_tdeleteparentclass deleteparentclass);
vk_tmaterial3d *vk_material3d_copy(vk_tmaterial3d *material);
// Whether a script may use the address as a material: 0 for null and for a stand-alone material
// this module freed (scripts hand materials back as plain words, and a freed one must be neither
// read nor freed again). The records of arrays are not told apart from other memory: an address
// that was freed is a material again once new makes one there or an array is claimed over it.
int vk_material3d_islive(const void *material);
// Tells the module that the count records of an array hold materials (a scene's, a world's list):
// those of them that lie where freed stand-alone materials were are materials again.
void vk_material3d_arrayclaim(int count, vk_tmaterial3d *array);
void vk_material3d_merge(vk_tmaterial3d *material, vk_tmaterial3d *source);
vk_tmaterial3d *vk_material3d_load(const char *filename);
// The MATE chunk at or after offset: VERS, MTRD, then PMAT after the MTRD.
vk_tmaterial3d *vk_material3d_loadchunck(int filenum, int filelen, int offset);
vk_tmaterial3d *vk_material3d_create(const char *filename);
// Gives the material the bitmap (releasing the one it had, unless it is the same) and prepares it.
void vk_material3d_setbitmap(vk_tmaterial3d *material, vk_tbitmap *bitmap);
// Square and power of two: the smaller side, then the largest power of two not above it (16 to
// 4096).
void vk_material3d_checkbitmap(vk_tbitmap *bitmap);
// The preparation of a material's bitmap: square, power of two, depth, crunch.
void vk_material3d_check(vk_tmaterial3d *material);
// The render type of a name prefix ("gmt_" 20, ...); no prefix leaves *render unchanged.
void vk_material3d_getrendertypefromname(const char *name, int *render);
int vk_material3d_save(vk_tmaterial3d *material, const char *filename);
int vk_material3d_savechunck(vk_tmaterial3d *material, int filenum);
int vk_material3d_edit(vk_tmaterial3d *material);

// ---------------------------------------------------------------------------------------------
// Material arrays

vk_tbitmap *vk_material3d_arraygetbitmap(int count, vk_tmaterial3d *array, int index);
int vk_material3d_arraygetmaterialindex(int count, vk_tmaterial3d *array, vk_tmaterial3d *material);
void vk_material3d_arrayinsert(int *count, vk_ref<vk_tmaterial3d> *array, vk_tbitmap *bitmap);
// A record whose bitmap refers to the caller's picture (16 bits, 65,536 bytes, 0 x 0: left as it
// is, never resampled nor freed) with its own palette block made from palette (1,024 bytes).
void vk_material3d_arrayinsertreference(int *count, vk_ref<vk_tmaterial3d> *array, const char *name,
                                        const void *palette, void *picture);
void vk_material3d_arrayfree(int *count, vk_ref<vk_tmaterial3d> *array);
void vk_material3d_arrayfreereference(int *count, vk_ref<vk_tmaterial3d> *array);

// ---------------------------------------------------------------------------------------------
// Texture caches

const char *vk_material3d_getcachedtexturedirectory();
void vk_material3d_setcachedtexturedirectory(const char *dirname);
int vk_material3d_getcachedtexturedirectorymask(int type);
void vk_material3d_setcachedtexturedirectorymask(int type, int flag);
int vk_material3d_getcachedtexturedirectorymipmap();
void vk_material3d_setcachedtexturedirectorymipmap(int flag);
int vk_material3d_iscachedtexturememory();
// Non-zero turns memory caching on; zero turns it off and frees the memory cache.
void vk_material3d_setcachedtexturememory(int flag);

// Texture-cache files (".txc"): see eng3d/vk_material3dtxc.h for the readers.
int vk_material3d_generatetxc(vk_tbitmap *bitmap, const char *filename);

// The cached textures' info, quality records and getcachedtexture: render/vk_renderhook.h.
// A new bitmap owned by the caller made from bitmap, or from the material's bitmap when it is null.
vk_tbitmap *vk_material3d_generatetexture(vk_tmaterial3d *material, vk_tbitmap *bitmap, int type, int size);

// ---------------------------------------------------------------------------------------------
// Upload

// Makes the array the engine's material array and uploads it to the back end that draws.
void vk_material3d_render3dloadmaterial(int count, vk_tmaterial3d *materials);
// Releases the array's textures in the back end and clears the engine's material array when it is
// that array.
void vk_material3d_render3dunloadmaterial(int count, vk_tmaterial3d *materials);

// Script binding.
int vk_material3d_importcb();
int vk_material3d_ginstall();
