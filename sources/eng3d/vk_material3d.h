// The texture cache's forms for the software renderer: paletted (4 and 8 bits per texel, with
// their palette), ARGB4444 and ARGB1555 pictures of a material's texture, and the release of the
// material's own picture once its textures are made.
#pragma once

#include "eng3d/vk_eng3d.h"

// The paletted texel formats (vk_material3d_texturetype* 0 and 1).
enum {
  vk_material3d_texturetypepaletted4 = 0,
  vk_material3d_texturetypepaletted8 = 1,
};

// Whether the type is one of the forms below (0, 1, 5 and 6).
int vk_material3d_issofttexturetype(int type);
// A new bitmap of the material's texture at size x size texels in one of those forms:
//   paletted4: two texels per byte, the even texel in the low nibble, palette entries 0 to 15;
//   paletted8: one palette index per texel;
//   ARGB4444 (texturetype12bit) and ARGB1555 (texturetype15bit): one 16-bit word per texel.
// The palette (entries a, r, g, b) holds the picture's colours, or the nearest of them when it
// has more than the entries. Null when the material has no picture.
vk_tbitmap *vk_material3d_getcachedsofttexture(vk_tmaterial3d *material, int type, int size);
// Points the material (cleared, then given the flags) at a texture description, also cleared,
// over a picture of edge x edge texels 0xAARRGGBB whose cached textures are size texels, without
// alpha, every quality value 100 (no paletted form).
void vk_material3d_setpicture(vk_tmaterial3d *material, vk_tmaterial3dtexture *texture, uint32_t *picture, int edge,
                              int size, int flags);
// Shrinks the material's own picture to one texel (its textures keep their own pictures).
void vk_material3d_releasebitmap(vk_tmaterial3d *material);

// Uploads the materials to the back end that draws the frames (their texture records in their
// handle3d) and makes them the engine's material array; the unload frees the records and, for the
// engine's own array, empties it.
void vk_material3d_render3dloadmaterial(int count, vk_tmaterial3d *materials);
void vk_material3d_render3dunloadmaterial(int count, vk_tmaterial3d *materials);

// Script binding.
int vk_material3d_importcb();
int vk_material3d_ginstall();
