// Software texture upload: records, levels, offset tables and the texture memory estimate.
#include "render/vk_rendertexture.h"

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "screen/vk_screen.h"

namespace {

// The 4 x 4 ordered-dither matrix the offsets are made from.
constexpr int g_order[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// The first index is the offset set: set 0 stays all zero, set 1 holds the dither. The second is
// the base-2 logarithm of the level's size.
struct texeldithertables {
  int32_t t[2][vk_render_nbtexeldithersize][16];
};

constexpr texeldithertables maketexeldither() {
  texeldithertables d = {};
  for (int k = 0; k < vk_render_nbtexeldithersize; k++)
    for (int i = 0; i < 16; i++) {
      // Each offset stays below one texel, taking a whole repeat as 2^24: the largest, 15 *
      // 1048576 + 559104 = 16287744, is under 16777216, and for a 256-texel level (k = 8) it
      // becomes 63624, under the 65536 of one texel. The shift stops at 9, so row 10 repeats row
      // 9.
      int32_t base = g_order[i] ? g_order[i] * 1048576 + 559104 : 0;
      d.t[1][k][i] = base >> (k < 10 ? k : 9);
    }
  return d;
}

constexpr texeldithertables g_texeldither = maketexeldither();

// The smallest k with 2^k >= size: 256 gives 8, 1 gives 0.
int log2of(int size) {
  int k = 0;
  while ((1 << k) < size) k++;
  return k;
}

// Detaches the record from the material before releasing it, so the handle never points at freed
// memory and a second call finds nothing to do.
void freerecord(vk_tmaterial3d *material) {
  vk_trendertexture *texture = static_cast<vk_trendertexture *>(material->handle3d);
  material->handle3d = nullptr;
  if (texture == nullptr) return;
  // The bitmaps go first, because the level cells that point to them live in the array freed next.
  for (int i = 0; i < texture->nblevel; i++) vk_bitmap_free(texture->firstlevel.get()[i].bitmap);
  if (texture->levels) vk_xarray_free(texture->levels, VK_HERE);
  vk_mem_dealloc(texture, VK_HERE);
}

int formatof(vk_tmaterial3d *material, int alpha) {
  void *quality = vk_material3d_opencachedtexturequality(material);
  int q0 = vk_material3d_readtexturequality(quality, 0), q1 = vk_material3d_readtexturequality(quality, 1);
  int q5 = vk_material3d_readtexturequality(quality, 5), q6 = vk_material3d_readtexturequality(quality, 6);
  vk_material3d_closetexturequality(quality);
  // Dynamic materials are kept out of the paletted formats: the update and screen capture below
  // can only write 16-bit texels.
  if (!vk_material3d_isdynamic(material) && vk_material3d_getcompression(material) && q1 <= 12)
    return q0 > 12 ? vk_material3d_texturetypepaletted8 : vk_material3d_texturetypepaletted4;
  if (alpha) return q5 >= q6 ? vk_material3d_texturetype15bit : vk_material3d_texturetype12bit;
  return vk_material3d_texturetype16bit;
}

// Bytes one square level adds to the memory estimate: at size 256, 32768 for 4-bit, 65536 for
// 8-bit and 131072 for the 16-bit formats. A single 4-bit texel counts as 0.
int levelbytes(int format, int size) {
  int texels = size * size;
  if (format == vk_material3d_texturetypepaletted4) return texels >> 1;
  if (format == vk_material3d_texturetypepaletted8) return texels;
  return texels * 2;
}

// The record of one material: levels from size down while mipmapping, or null when nothing could
// be made.
vk_trendertexture *makerecord(vk_tmaterial3d *material, int flag, int format, int size) {
  vk_trendertexture *texture = static_cast<vk_trendertexture *>(vk_mem_clearalloc(sizeof(vk_trendertexture), VK_HERE));
  if (texture == nullptr) return nullptr;
  texture->format = format;
  texture->levels = vk_xarray_newarray(sizeof(vk_trendertexturelevel), VK_HERE);
  if (texture->levels == nullptr) {
    vk_mem_dealloc(texture, VK_HERE);
    return nullptr;
  }
  bool mipmap = vk_material3d_getmipmap(material) && !(flag & vk_eng3d_flagtexturenomipmap);
  // Dither offsets need both mipmapping and filtering, and the loop gives them to the largest
  // level only; the smaller ones take the zero set.
  int set = mipmap && vk_material3d_getfiltering(material) ? 1 : 0;
  for (int s = size;; s >>= 1) {
    vk_tbitmap *bitmap = vk_material3d_getcachedtexture(material, format, s);
    vk_trendertexturelevel *level =
        bitmap ? static_cast<vk_trendertexturelevel *>(vk_xarray_insertcellend(texture->levels, VK_HERE)) : nullptr;
    // A missing bitmap or a failed insert ends the chain, but the levels already made are kept.
    // The bitmap is released here because no level has taken ownership of it.
    if (level == nullptr) {
      vk_bitmap_free(bitmap);
      break;
    }
    vk_render_softsetlevel(level, s, s == size ? set : 0, bitmap);
    vk_render_soft.memoryestimate += levelbytes(format, s);
    // Without mipmaps one level is enough; with them, size 256 gives nine levels, 256 down to 1.
    if (!mipmap || (s >> 1) == 0) break;
  }
  texture->nblevel = vk_xarray_getnbcell(texture->levels);
  // Taken after the last insert, so a move of the cells while the array grew cannot leave it
  // stale.
  texture->firstlevel = static_cast<vk_trendertexturelevel *>(vk_xarray_getptrcell(texture->levels));
  // An empty record is undone and the material's handle stays null, which makes the triangle code
  // fall back to an untextured render mode.
  if (texture->nblevel < 1) {
    vk_xarray_free(texture->levels, VK_HERE);
    vk_mem_dealloc(texture, VK_HERE);
    return nullptr;
  }
  return texture;
}

// The first level of a dynamic material's record, or null.
vk_trendertexturelevel *dynamiclevel(vk_tmaterial3d *material) {
  if (material == nullptr || !vk_material3d_isdynamic(material)) return nullptr;
  vk_trendertexture *texture = static_cast<vk_trendertexture *>(material->handle3d);
  if (texture == nullptr || texture->nblevel < 1) return nullptr;
  vk_trendertexturelevel *level = texture->firstlevel;
  return level->bitmap && level->bitmap->picture ? level : nullptr;
}

// RGB565 pixels to ARGB1555 with the alpha bit set, in place.
void opaque1555(uint16_t *pixels, int count) {
  // Red and green move down one bit, green losing its lowest, while blue stays: pure green 0x07e0
  // becomes 0x83e0.
  for (int i = 0; i < count; i++)
    pixels[i] = static_cast<uint16_t>(0x8000 | ((pixels[i] >> 1) & 0x7fe0) | (pixels[i] & 0x1f));
}

}  // namespace

// Written out element by element because a built-in array cannot be initialised from another
// array.
const int32_t vk_render_texeldither[2][vk_render_nbtexeldithersize][16] = {
#define VK_ROW(s, k)                                                                                                  \
  {g_texeldither.t[s][k][0],  g_texeldither.t[s][k][1],  g_texeldither.t[s][k][2],  g_texeldither.t[s][k][3],       \
   g_texeldither.t[s][k][4],  g_texeldither.t[s][k][5],  g_texeldither.t[s][k][6],  g_texeldither.t[s][k][7],       \
   g_texeldither.t[s][k][8],  g_texeldither.t[s][k][9],  g_texeldither.t[s][k][10], g_texeldither.t[s][k][11],      \
   g_texeldither.t[s][k][12], g_texeldither.t[s][k][13], g_texeldither.t[s][k][14], g_texeldither.t[s][k][15]}
#define VK_SET(s) \
  {VK_ROW(s, 0), VK_ROW(s, 1), VK_ROW(s, 2), VK_ROW(s, 3), VK_ROW(s, 4), VK_ROW(s, 5), VK_ROW(s, 6), VK_ROW(s, 7), \
   VK_ROW(s, 8), VK_ROW(s, 9), VK_ROW(s, 10)}
    VK_SET(0), VK_SET(1)
#undef VK_SET
#undef VK_ROW
};

void vk_render_softsetlevel(vk_trendertexturelevel *level, int size, int offsetset, vk_tbitmap *bitmap) {
  int k = log2of(size);
  level->size = size;
  level->ushift = 24 - k;
  level->umask = size - 1;
  // Shifting by vshift and masking with vmask leaves the row already multiplied by the size, ready
  // to add to the column. For size 256, vshift is 8 and vmask 0xff00, beside ushift 16 and umask
  // 255.
  level->vshift = 24 - 2 * k;
  level->vmask = (size - 1) << k;
  // The cast only drops const to fit the field; the table is shared by all levels and must not be
  // written through it.
  level->offsets = const_cast<int32_t *>(vk_render_texeldither[offsetset ? 1 : 0][k < 10 ? k : 9]);
  level->bitmap = bitmap;
}

void vk_render_softrender3dloadmaterial(int count, vk_tmaterial3d *materials) {
  int flag = vk_eng3d_state.flag;
  vk_render_soft.flagsnapshot = flag;
  if (materials == nullptr) return;
  // Old records go before the flag test, so wireframe and no-texture modes leave the materials
  // without one.
  for (int i = 0; i < count; i++) freerecord(materials + i);
  if (flag & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)) return;
  // The mask keeps the shift count valid for a 32-bit int; a reduction of 2 turns 256 into 64.
  int reduction = vk_field_getnamedkeyint(vk_sys_getfield(), "render_texturereduction", -1) & 31;
  for (int i = 0, messages = 0; i < count; i++) {
    vk_tmaterial3d *material = materials + i;
    // At most ten progress calls, spread over the run: 40 materials give one every fourth. The
    // 64-bit product cannot overflow.
    if ((10 * static_cast<int64_t>(i)) / count >= messages && messages <= 9) {
      vk_sys_launchprogressbar("Uploading textures...");
      messages++;
    }
    int alpha = 0, size = 0;
    vk_material3d_getcachedtextureinfo(material, &alpha, &size);
    size >>= reduction;
    size = size < 1 ? 1 : size > 1024 ? 1024 : size;
    // The levels halve down to one texel: a cached size that is not a power of two is rounded down.
    while (size & (size - 1)) size &= size - 1;
    material->handle3d = makerecord(material, flag, formatof(material, alpha), size);
    // The source bitmap is shrunk only after makerecord has fetched its levels.
    if (flag & vk_eng3d_flagreleasetexture) vk_bitmap_setsize(vk_material3d_getbitmap(material), 1, 1);
  }
}

void vk_render_softrender3dunloadmaterial(int count, vk_tmaterial3d *materials) {
  for (int i = 0; materials && i < count; i++) freerecord(materials + i);
  // The estimate restarts at 8 bytes per screen pixel, even when no materials are passed: 640 x
  // 480 gives 2457600.
  vk_render_soft.memoryestimate = vk_screen_getsizex() * vk_screen_getsizey() * 8;
}

// Rescales the image to the first level's size and overwrites that level in place. Materials that
// are not dynamic or have no record are left alone.
void vk_render_softupdatematerial(vk_tmaterial3d *material, const uint16_t *image, int sizex, int sizey) {
  vk_trendertexturelevel *level = dynamiclevel(material);
  if (level == nullptr || image == nullptr || sizex < 1 || sizey < 1) return;
  vk_trendertexture *texture = static_cast<vk_trendertexture *>(material->handle3d);
  vk_tbitmap *bitmap = level->bitmap;
  if (texture->format == vk_material3d_texturetype12bit) {
    vk_dsp_bilinearzoom12(image, sizex, sizey, bitmap->picture, bitmap->sizex, bitmap->sizey);
  } else if (texture->format == vk_material3d_texturetype16bit || texture->format == vk_material3d_texturetype15bit) {
    vk_dsp_bilinearzoom16(image, sizex, sizey, bitmap->picture, bitmap->sizex, bitmap->sizey);
    // The zoom works on 565 pixels, so the conversion to 1555 has to come after it.
    if (texture->format == vk_material3d_texturetype15bit)
      opaque1555(reinterpret_cast<uint16_t *>(bitmap->picture.get()), bitmap->sizex * bitmap->sizey);
  }
}

void vk_render_softscreentomaterial(vk_tmaterial3d *material) {
  vk_trendertexturelevel *level = dynamiclevel(material);
  if (level == nullptr) return;
  vk_trendertexture *texture = static_cast<vk_trendertexture *>(material->handle3d);
  vk_tbitmap *bitmap = level->bitmap;
  uint16_t *picture = reinterpret_cast<uint16_t *>(bitmap->picture.get());
  // The capture is taken as 565 pixels, which only these two formats can hold, the second after
  // conversion.
  if (texture->format != vk_material3d_texturetype16bit && texture->format != vk_material3d_texturetype15bit) return;
  vk_render_softscreencapture(picture, bitmap->sizex, bitmap->sizey);
  if (texture->format == vk_material3d_texturetype15bit) opaque1555(picture, bitmap->sizex * bitmap->sizey);
}
