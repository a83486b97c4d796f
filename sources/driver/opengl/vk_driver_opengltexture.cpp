// The OpenGL back end's textures of material sets: the pixel format chosen per material from what
// the implementation accepts, the picture's alpha and the measured qualities, the upload of the
// texture cache's levels, the pixels of dynamic materials, the copy of the frame into one, and the
// release of a set; and what both hardware back ends share of a set (its table, the upload's
// progress bar and texture edges).
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_screenmode.h"
#include "file/vk_field.h"

namespace {

// Loading reserves a table entry for each material, picks an edge and a pixel format, uploads the
// levels from the texture cache and stores the entry's address in the material as its handle.
// Updating, the screen copy and the size query start from that handle and do nothing with a null
// one. Unloading clears the handles before the table may be released, and keeps the table while
// the window is inactive. The table, edge and progress functions work on what they are passed and
// leave g_tex alone.
enum { kprogresssteps = 10 };

vk_tdrivertextureset g_tex;

bool isopengl4() { return vk_screen_getdriverid() == vk_driver_screentypeopengl4; }

vk_tdrivertexture *entryof(vk_tmaterial3d *material) {
  return static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(material));
}

// The caller has bound the texture and set the unpack alignment to 1. The memory count follows the
// format: an edge of 256 adds 32768 bytes for DXT1 at half a byte a texel, and 65536 for DXT5 at
// one.
void uploadlevel(int kind, int level, int size, vk_tbitmap *bitmap) {
  const void *picture = vk_bitmap_getpicture(bitmap);
  int s2 = size * size;
  switch (kind) {
    case vk_material3d_texturetypes3t1:
    case vk_material3d_texturetypes3t5: {
      auto compressed = isopengl4() ? vk_gl.glCompressedTexImage2D : vk_gl.glCompressedTexImage2DARB;
      if (compressed)
        compressed(GL_TEXTURE_2D, level,
                   kind == vk_material3d_texturetypes3t1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                   size, size, 0, vk_bitmap_getsize(bitmap), picture);
      vk_driver_opengladdmemory(kind == vk_material3d_texturetypes3t1 ? s2 / 2 : s2);
      return;
    }
    case vk_material3d_texturetype16bit:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, picture);
      vk_driver_opengladdmemory(s2 * 2);
      return;
    case vk_material3d_texturetype24bit:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, picture);
      vk_driver_opengladdmemory(s2 * 3);
      return;
    case vk_material3d_texturetype12bitrgba:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, picture);
      vk_driver_opengladdmemory(s2 * 2);
      return;
    case vk_material3d_texturetype15bitrgba:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, picture);
      vk_driver_opengladdmemory(s2 * 2);
      return;
    default:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture);
      vk_driver_opengladdmemory(s2 * 4);
      return;
  }
}

}  // namespace

// The table grows to exactly count entries and never shrinks. Materials point straight into it, so
// their handles are moved along with the entries; a caller must use the returned pointer, because
// the old block is released.
vk_tdrivertexture *vk_driver_growtexturetable(vk_tdrivertexture *table, int *capacity, int count, int nbmaterial,
                                              vk_tmaterial3d *materials) {
  if (table && count <= *capacity) return table;
  const int bytes = count * static_cast<int>(sizeof(vk_tdrivertexture));
  auto *grown = static_cast<vk_tdrivertexture *>(vk_mem_clearalloc(bytes, VK_HERE));
  if (table) {
    memcpy(grown, table, static_cast<size_t>(*capacity) * sizeof *grown);
    for (int i = 0; i < nbmaterial; i++) {
      vk_tmaterial3d *m = vk_material3d_arraygetmaterial(nbmaterial, materials, i);
      auto *e = static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(m));
      // Only handles that point into the old table are moved, each to the same index in the new
      // one. A null handle stays null.
      if (e >= table && e < table + *capacity) vk_material3d_sethandle3d(m, grown + (e - table));
    }
    vk_mem_dealloc(table, VK_HERE);
  }
  *capacity = count;
  return grown;
}

void vk_driver_texturesetreserve(vk_tdrivertextureset *set, int count) {
  set->table = vk_driver_growtexturetable(set->table, &set->capacity, count, set->count, set->materials);
}

bool vk_driver_texturesoff() { return (vk_eng3d_getflag() & (vk_eng3d_flagwireframe | vk_eng3d_flagnotexture)) != 0; }

// A call advances the bar by one step at most, and count must not be 0. With 25 materials the
// steps fall at 0, 3, 5, 8 and so on up to 23, ten in all; with 3 materials there are only three.
void vk_driver_textureprogress(int i, int count, int *shown) {
  if (kprogresssteps * i / count >= *shown && *shown < kprogresssteps) {
    vk_sys_launchprogressbar("Uploading textures...");
    ++*shown;
  }
}

// Each reduction halves the edge, so 256 with a reduction of 2 gives 64. The result is kept
// between 1 and largest.
int vk_driver_textureedge(vk_tmaterial3d *material, int reduction, int largest, int *alpha) {
  int size = 0;
  *alpha = 0;
  vk_material3d_getcachedtextureinfo(material, alpha, &size);
  size >>= reduction;
  if (size < 1) size = 1;
  if (size > largest) size = largest;
  return size;
}

// A lower quality value is better, and one at or above the limit rules the format out. Without
// alpha the order is DXT1, 16-bit, then 24-bit; with alpha it is DXT5, the better of 12-bit and
// 15-bit, then 32-bit, which needs no capability or quality test.
int vk_driver_openglchoosekind(int caps, int alpha, int compressible, void *quality) {
  auto acceptable = [&](int type) { return vk_material3d_readtexturequality(quality, type) < vk_bitmap_qualitylimit; };
  if (!alpha) {
    if ((caps & vk_driver_openglcapsdxt1) && compressible && acceptable(vk_material3d_texturetypes3t1))
      return vk_material3d_texturetypes3t1;
    return caps & vk_driver_openglcapsrgb565 ? vk_material3d_texturetype16bit : vk_material3d_texturetype24bit;
  }
  if ((caps & vk_driver_openglcapsdxt5) && compressible && acceptable(vk_material3d_texturetypes3t5))
    return vk_material3d_texturetypes3t5;
  bool twelve = (caps & vk_driver_openglcapsrgba4444) && acceptable(vk_material3d_texturetype12bit);
  bool fifteen = (caps & vk_driver_openglcapsrgba5551) && acceptable(vk_material3d_texturetype15bit);
  // When both values are equal, the 15-bit format is taken.
  if (twelve && fifteen)
    return vk_material3d_readtexturequality(quality, vk_material3d_texturetype12bit) <
                   vk_material3d_readtexturequality(quality, vk_material3d_texturetype15bit)
               ? vk_material3d_texturetype12bitrgba
               : vk_material3d_texturetype15bitrgba;
  if (twelve) return vk_material3d_texturetype12bitrgba;
  if (fifteen) return vk_material3d_texturetype15bitrgba;
  return vk_material3d_texturetype32bitrgba;
}

void vk_driver_openglloadmaterial(int count, vk_tmaterial3d *materials) {
  vk_driver_openglresetrenderstate();
  if (vk_driver_texturesoff() || count <= 0 || materials == nullptr) return;
  int keyboard = vk_keyboard_isinstalled();
  if (!keyboard) vk_keyboard_install();
  g_tex.uploading = 1;
  GLint max = 0;
  vk_gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  if (max > vk_driver_texturemaxedge) max = vk_driver_texturemaxedge;
  // Handles are cleared first, so a material that gets no texture below reads as having none.
  for (int i = 0; i < count; i++) vk_material3d_sethandle3d(vk_material3d_arraygetmaterial(count, materials, i), nullptr);
  // The table has to reach its full size before the loop, because the loop hands out addresses
  // inside it.
  vk_driver_texturesetreserve(&g_tex, count);
  // GL's default expects rows padded to 4 bytes, while these are packed: a 24-bit level with an
  // edge of 2 has rows of 6 bytes.
  vk_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The mask keeps the shift in vk_driver_textureedge within 0 to 31, as a shift by the full width
  // of an int is undefined.
  int reduction = vk_field_getnamedkeyint(vk_sys_getfield(), "render_texturereduction", -1) & 31;
  int shown = 0;
  // max stays 0 if GL gives no answer, and then no texture is made.
  for (int i = 0; max > 1 && i < count; i++) {
    vk_driver_textureprogress(i, count, &shown);
    vk_tmaterial3d *material = vk_material3d_arraygetmaterial(count, materials, i);
    vk_tdrivertexture *entry = g_tex.table + i;
    vk_gl.glGenTextures(1, &entry->texture);
    vk_gl.glBindTexture(GL_TEXTURE_2D, entry->texture);
    vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    int alpha = 0;
    int size = vk_driver_textureedge(material, reduction, max, &alpha);
    void *quality = vk_material3d_opencachedtexturequality(material);
    entry->size = size;
    // Dynamic materials are never compressed, since vk_driver_openglupdatematerial cannot write
    // new pixels into a compressed texture.
    entry->kind = vk_driver_openglchoosekind(
        vk_driver_openglgetcaps(), alpha, vk_material3d_getcompression(material) && !vk_material3d_isdynamic(material),
        quality);
    vk_material3d_closetexturequality(quality);
    bool mipmap = vk_material3d_getmipmap(material) && !(vk_eng3d_getflag() & vk_eng3d_flagtexturenomipmap);
    // The edge is halved down to 1, so 64 gives levels 0 to 6. The loop uses up size, which is why
    // entry->size was stored before it. Without mipmaps only level 0 is uploaded.
    for (int level = 0; size > 0; level++, size >>= 1) {
      vk_tbitmap *bitmap = vk_material3d_getcachedtexture(material, entry->kind, size);
      if (bitmap) {
        uploadlevel(entry->kind, level, size, bitmap);
        vk_bitmap_free(bitmap);
      }
      if (!mipmap) break;
    }
    vk_material3d_sethandle3d(material, entry);
  }
  g_tex.count = count;
  g_tex.materials = materials;
  g_tex.uploading = 0;
  if (!keyboard) vk_keyboard_uninstall();
}

void vk_driver_openglunloadmaterial(int count, vk_tmaterial3d *materials) {
  if (vk_driver_texturesoff()) return;
  if (g_tex.table) {
    // The loop is bounded by the capacity as well, so a count larger than the table does not read
    // past its end.
    for (int i = (count < g_tex.capacity ? count : g_tex.capacity) - 1; i >= 0; i--) {
      // Deleting needs a GL context. The name is set to 0 either way, so it is not deleted a
      // second time.
      if (g_tex.table[i].texture && vk_driver_linuxglhascontext()) vk_gl.glDeleteTextures(1, &g_tex.table[i].texture);
      g_tex.table[i].texture = 0;
      vk_material3d_sethandle3d(vk_material3d_arraygetmaterial(count, materials, i), nullptr);
    }
  }
  vk_driver_openglsetmemory(vk_driver_openglframememory());
  // A focus loss keeps the table and the set, to upload it again into the same entries.
  if (vk_driver_openglwindowisactive()) {
    g_tex.count = 0;
    g_tex.materials = nullptr;
    vk_mem_dealloc(g_tex.table, VK_HERE);
    g_tex.table = nullptr;
    g_tex.capacity = 0;
  }
}

// A size of 0 means the material cannot be updated: it has no entry, is not dynamic, or textures
// are off.
int vk_driver_openglgettexturesize(vk_tmaterial3d *material) {
  vk_tdrivertexture *entry = entryof(material);
  if (entry == nullptr || !vk_material3d_isdynamic(material) || vk_driver_texturesoff()) return 0;
  return entry->size;
}

void vk_driver_openglupdatematerial(vk_tmaterial3d *material, const uint16_t *picture, int sizex, int sizey) {
  vk_tdrivertexture *entry = entryof(material);
  if (vk_driver_texturesoff() || !vk_material3d_isdynamic(material) || entry == nullptr || picture == nullptr || sizex <= 0 ||
      sizey <= 0)
    return;
  int size = entry->size;
  uint16_t *texels = static_cast<uint16_t *>(vk_scratchbuffer_lock(size * size * 2));
  int locked = 1;
  // The uploads below write to whichever texture is bound, so this material's has to be the
  // current one.
  if (!vk_driver_openglismaterialcurrent(material)) vk_driver_openglbindmaterial(material);
  int kind = entry->kind;
  // The picture's 16-bit layout is expected to suit the texture: the 16-bit zoom for formats
  // without alpha, the 4-4-4-4 zoom for the rest.
  bool opaque = kind == vk_material3d_texturetype16bit || kind == vk_material3d_texturetype24bit;
  if (opaque)
    vk_dsp_bilinearzoom16(picture, sizex, sizey, texels, size, size);
  else
    vk_dsp_bilinearzoom12(picture, sizex, sizey, texels, size, size);
  vk_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  switch (kind) {
    case vk_material3d_texturetype16bit:
      vk_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels);
      break;
    case vk_material3d_texturetype24bit: {
      uint8_t *rgb = static_cast<uint8_t *>(vk_scratchbuffer_lock(size * size * 3));
      locked++;
      vk_dsp_flush16to24(texels, rgb, nullptr, size * size);
      vk_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);
      break;
    }
    case vk_material3d_texturetype12bitrgba:
      // The source has alpha in its top four bits and GL wants it in the lowest, so the value is
      // rotated by four bits: 0xF123 becomes 0x123F.
      for (int i = 0; i < size * size; i++) texels[i] = static_cast<uint16_t>(texels[i] << 4 | texels[i] >> 12);
      vk_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, texels);
      break;
    case vk_material3d_texturetype32bitrgba: {
      uint8_t *rgba = static_cast<uint8_t *>(vk_scratchbuffer_lock(size * size * 4));
      locked++;
      for (int i = 0; i < size * size; i++) {
        uint16_t t = texels[i];
        // Each four-bit part is multiplied by 16, so 15 becomes 240 and not 255. 0xF123 is written
        // as 16, 32, 48, 240.
        rgba[4 * i] = static_cast<uint8_t>((t >> 8 & 15) * 16);
        rgba[4 * i + 1] = static_cast<uint8_t>((t >> 4 & 15) * 16);
        rgba[4 * i + 2] = static_cast<uint8_t>((t & 15) * 16);
        rgba[4 * i + 3] = static_cast<uint8_t>((t >> 12) * 16);
      }
      vk_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      break;
    }
    default:
      // Compressed and 5-5-5-1 textures keep their pixels.
      break;
  }
  // Some formats lock a second scratch buffer; locked counts them so that every lock taken here is
  // given back.
  vk_scratchbuffer_unlock(locked);
}

void vk_driver_openglscreentomaterial(vk_tmaterial3d *material) {
  vk_tdrivertexture *entry = entryof(material);
  if (vk_driver_texturesoff() || !vk_material3d_isdynamic(material) || entry == nullptr) return;
  int size = entry->size;
  if (!isopengl4()) {
    // The capture is already made at the texture's edge, and its buffer stays locked while the
    // update locks its own.
    uint16_t *picture = static_cast<uint16_t *>(vk_scratchbuffer_lock(size * size * 2));
    vk_driver_openglscreencapture(picture, size, size);
    vk_driver_openglupdatematerial(material, picture, size, size);
    vk_scratchbuffer_unlock(1);
    return;
  }
  uint32_t *framebuffer = vk_driver_openglframebuffer();
  // The frame buffer object is made on first use and kept for later copies; only its colour
  // attachment changes from one material to the next.
  if (*framebuffer == 0) vk_gl.glGenFramebuffers(1, framebuffer);
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  vk_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  vk_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);
  vk_gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry->texture, 0);
  // Read upside down: the frame buffer's bottom row becomes the texture's last row.
  vk_gl.glBlitFramebuffer(0, ch, cw, 0, 0, 0, size, size, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // Drawing goes back to the window; left bound, the object would send the next frame's drawing
  // into the texture.
  vk_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// The count and the materials survive an unload made while the window is inactive, so the same set
// can be passed to a new load.
int vk_driver_openglgetmaterialcount() { return g_tex.count; }
vk_tmaterial3d *vk_driver_openglgetmaterials() { return g_tex.materials; }
int vk_driver_opengluploading() { return g_tex.uploading; }
// This tells whether a table exists, not whether its textures do: after a focus loss the entries
// remain with their names set to 0.
int vk_driver_openglholdstextures() { return g_tex.table != nullptr; }
