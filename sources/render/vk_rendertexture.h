// Software texture records: the upload of materials into chains of square mip levels in one
// texel format each, their release, updates of dynamic materials from an image or the screen,
// and the texel offset tables of the levels.
#pragma once

#include "render/vk_rendersoft.h"

// Texel offset tables, [set][log2 of the level size][y & 3][column]: set 0 all zero, set 1 the
// ordered offsets (about (B + 0.53) / 16 of a texel along u and v).
enum { vk_render_nbtexeldithersize = 11 };
extern const int32_t vk_render_texeldither[2][vk_render_nbtexeldithersize][16];

// Fills a level record for a level of size texels (a power of two, 1 to 1024) with the given
// offset set and picture.
void vk_render_softsetlevel(vk_trendertexturelevel *level, int size, int offsetset, vk_tbitmap *bitmap);

// Builds a texture record in the handle3d of each material (an earlier record is freed first).
void vk_render_softrender3dloadmaterial(int count, vk_tmaterial3d *materials);
// Frees the texture record of each material and clears its handle3d.
void vk_render_softrender3dunloadmaterial(int count, vk_tmaterial3d *materials);
// Zooms an RGB565 image into the first level of a dynamic material.
void vk_render_softupdatematerial(vk_tmaterial3d *material, const uint16_t *image, int sizex, int sizey);
// Copies the draw buffer, zoomed, into the first level of a dynamic material.
void vk_render_softscreentomaterial(vk_tmaterial3d *material);
