// 3D materials: the texture-cache settings, the memory cache, the generation of every texture type
// from a material's bitmap, the textures and quality records the back ends ask for, and the upload
// entry points.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_material3dtxc.h"
#include "file/vk_crunch.h"
#include "render/vk_rendertexture.h"

namespace {

// Passed as the colour of each console line printed here.
enum { kcolour = 0x8000 };

// One texture of a memory cache entry: its size and the entry's own copy.
struct cachedtexture {
  // Within one texture type a size occurs at most once, as vk_material3d_getcachedtexture() looks
  // for it before adding. The bitmap is freed by emptycache(), so callers are given copies of it.
  int size;
  vk_tbitmap *bitmap;
};

// One source bitmap of the memory cache.
struct cacheentry {
  // Entries are found by this name, not by the bitmap's address, so two bitmaps whose names
  // compare equal share one entry.
  vk_tstring name;
  int alpha;
  // The largest size requested so far; vk_material3d_getcachedtextureinfo() reports it in place of
  // the bitmap's own width.
  int size;
  int quality[vk_material3d_nbqualitytype];
  // One list for each texture type, the rotated and byte-swapped variants included, so a variant
  // is kept in its finished form.
  std::vector<cachedtexture> textures[vk_material3d_nbtexturetype];
};

// Zero-initialised: no directory, all masks off, memory caching off and no cache allocated.
struct settings {
  vk_tstring directory;
  int mask[vk_material3d_nbcachedtexture];
  // Stored inverted: 0 means mipmaps are on, so the zeroed settings start with them on. The getter
  // and the setter both turn it round.
  int mipmap;
  int memory;
  std::vector<cacheentry> *cache;
};
settings g_settings = {};

bool validtype(int type) { return type >= 0 && type < vk_material3d_nbtexturetype; }

// The pointer leads into the vector, so it holds only until an entry is appended or the cache is
// emptied.
cacheentry *findentry(const char *name) {
  if (g_settings.cache == nullptr) return nullptr;
  for (cacheentry &e : *g_settings.cache)
    if (vk_str_cmpcase(e.name, name) == 0) return &e;
  return nullptr;
}

// The memory cache's entry of the bitmap, made first when memory caching is on; null otherwise.
cacheentry *memoryentry(vk_tbitmap *bitmap) {
  if (!g_settings.memory) return nullptr;
  // Only the vector is made here. The answer is still null for a name that has no entry yet, and
  // vk_material3d_getcachedtexture() appends that entry itself.
  if (g_settings.cache == nullptr) g_settings.cache = new std::vector<cacheentry>();
  return findentry(bitmap->name);
}

// The entries hold plain bitmap pointers that the vector's destructor would not free, so they are
// freed before it is deleted. The pointer is then cleared, so the next memoryentry() starts a new
// cache.
void emptycache() {
  if (g_settings.cache == nullptr) return;
  for (cacheentry &e : *g_settings.cache)
    for (auto &list : e.textures)
      for (cachedtexture &t : list) vk_bitmap_free(t.bitmap);
  delete g_settings.cache;
  g_settings.cache = nullptr;
}

// A bitmap name that stays inside the cache directory: no "..", no leading separator, no drive
// and no backslash.
bool safename(const char *name) {
  return name[0] != 0 && name[0] != '/' && strstr(name, "..") == nullptr && strchr(name, '\\') == nullptr &&
         strchr(name, ':') == nullptr;
}

// The ".txc" file of the bitmap; false when there is no cache directory or the name would leave it.
bool txcpath(vk_tbitmap *bitmap, vk_tstring path) {
  // The path is filled in even when the name is refused, because vk_material3d_getcachedtexture()
  // prints it in its error. Without a directory it stays empty.
  path[0] = 0;
  if (g_settings.directory[0] == 0) return false;
  vk_str_copy(path, g_settings.directory);
  size_t n = strlen(path);
  // The directory is known not to be empty here, so n - 1 is a valid index. "cache" and "cache/"
  // both lead to "cache/name.txc".
  if (path[n - 1] != '/') vk_str_append(path, "/");
  vk_str_append(path, bitmap->name);
  vk_str_append(path, ".txc");
  return safename(bitmap->name);
}

// Maps a variant to the plain type a cache file stores; the rotated or swapped form is made after
// loading. The range tests depend on the order of the type constants: types up to etc1alpha stand
// for themselves, and the invert and rgba variants follow, grouped by depth. A new constant put
// between them would change the mapping.
int basetype(int type) {
  if (type <= vk_material3d_texturetypeetc1alpha) return type;
  if (type == vk_material3d_texturetype16bitinvert) return vk_material3d_texturetype16bit;
  if (type <= vk_material3d_texturetype12bitrgbainvert) return vk_material3d_texturetype12bit;
  if (type <= vk_material3d_texturetype15bitrgbainvert) return vk_material3d_texturetype15bit;
  return vk_material3d_texturetype32bit;
}

// ---------------------------------------------------------------------------------------------
// Pixel variants

uint16_t *pixels16(vk_tbitmap *b) { return reinterpret_cast<uint16_t *>(b->picture.get()); }
// Counts pixels, not bytes; the loops below step by pixel.
int count(vk_tbitmap *b) { return b->sizex * b->sizey; }

// Exchanges the two bytes of every 16-bit pixel: 0x1234 becomes 0x3412.
void swapbytes(vk_tbitmap *b) {
  uint16_t *p = pixels16(b);
  for (int i = 0, n = count(b); i < n; i++) p[i] = static_cast<uint16_t>((p[i] << 8) | (p[i] >> 8));
}

// Moves the top bit of every 16-bit pixel to the bottom and the other fifteen up by one: 0x8001
// becomes 0x0003. For 15-bit pixels this puts the bit above the colours below them.
void rotateleft(vk_tbitmap *b) {
  uint16_t *p = pixels16(b);
  for (int i = 0, n = count(b); i < n; i++) p[i] = static_cast<uint16_t>((p[i] << 1) | (p[i] >> 15));
}

// The four bytes b0 b1 b2 b3 of every 32-bit pixel become b1 b2 b3 b0.
void rotatechannels(vk_tbitmap *b) {
  uint8_t *p = b->picture;
  for (int i = 0, n = count(b); i < n; i++, p += 4) {
    uint8_t first = p[0];
    p[0] = p[1];
    p[1] = p[2];
    p[2] = p[3];
    p[3] = first;
  }
}

// Goes through 32 bits so that each channel fills a whole byte and rotatechannels() can move it,
// then packs the pixels to 12 bits again.
void rotatechannels12(vk_tbitmap *b) {
  vk_bitmap_convert(b, 32);
  rotatechannels(b);
  vk_bitmap_convert(b, 12);
}

// Depth and size by dithering from a kept copy of a higher depth; the picture is first converted
// to the depth `before` (0: resized at the source depth).
void ditherto(vk_tbitmap *b, int depth, int s, int before) {
  // A picture already at the right depth and size is left alone, since a second dithering would
  // only degrade it. Otherwise the resize comes before the dithering, which keeps the dither
  // pattern from being blended by the resize.
  if (b->bitpixel == depth && b->sizex == s && b->sizey == s) return;
  if (before) vk_bitmap_convert(b, before);
  vk_bitmap_changesize(b, s, s);
  vk_bitmap_convertdither(b, depth);
}

// The depth a type's picture is converted to before it is resized: 0 when it is resized at its
// own depth, -1 when the type does not resize that way (the packed types, 8 bits). The copy is
// resized while it is taken where this is already its depth, and the conversions below use it.
int depthbeforeresize(int type) {
  // Must agree with the conversions in vk_material3d_generatetexture(), which pass this value on
  // to ditherto(). If they differed, a picture resized during the copy would not match one resized
  // afterwards.
  switch (type) {
    case vk_material3d_texturetype16bit:
    case vk_material3d_texturetype16bitinvert:
      return 24;
    case vk_material3d_texturetype12bitrgba:
    case vk_material3d_texturetype12bitrgbainvert:
      return 0;
    case vk_material3d_texturetype12bit:
    case vk_material3d_texturetype12bitinvert:
    case vk_material3d_texturetype15bit:
    case vk_material3d_texturetype15bitrgba:
    case vk_material3d_texturetype15bitinvert:
    case vk_material3d_texturetype15bitrgbainvert:
    case vk_material3d_texturetype32bit:
    case vk_material3d_texturetype32bitrgba:
      return 32;
    case vk_material3d_texturetype24bit:
      return 24;
    default:
      return -1;
  }
}

// A packed texture: the picture of the kind in a bitmap of 8 bits, one pixel high.
vk_tbitmap *packed(vk_tbitmap *copy, int type, int s) {
  static const int kinds[] = {
      vk_bitmaptc_paletted4, 0, vk_bitmaptc_s3t1, vk_bitmaptc_s3t5, 0, 0, 0, 0, 0, vk_bitmaptc_etc1,
      vk_bitmaptc_etc1alpha};
  // Indexed by type, and valid only for the packed types that vk_material3d_generatetexture()
  // sends here; the zeros fill the places of the others.
  int kind = kinds[type];
  // These two kinds are packed from 24 bits, without alpha; the others keep a 32-bit picture.
  bool opaque = type == vk_material3d_texturetypes3t1 || type == vk_material3d_texturetypeetc1;
  vk_bitmap_convert(copy, opaque ? 24 : 32);
  vk_bitmap_changesize(copy, s, s);
  // The size depends on the picture's dimensions, so it is asked for after the resize. The result
  // is that many pixels wide and one high: 2048 bytes give a bitmap of 2048 by 1. No size means no
  // result.
  int bytes = vk_bitmap_getvktcsize(copy, kind);
  vk_tbitmap *result = bytes > 0 ? vk_bitmap_create(copy->name, bytes, 1, 8) : nullptr;
  if (result) {
    vk_bitmap_converttovktc(copy, result->picture, kind);
    if (type == vk_material3d_texturetypepaletted4 && copy->ptrpalette)
      memcpy(result->ptrpalette, copy->ptrpalette, vk_bitmap_paletteblocksize);
  }
  // This function owns the copy and frees it on success and failure alike, so the caller must not
  // touch it again.
  vk_bitmap_free(copy);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

const char *vk_material3d_getcachedtexturedirectory() { return g_settings.directory; }

// Each call also resets the masks: types up to 15 bits are read from files, later ones are not.
// Masks of one's own must therefore be set after the directory. Null counts as an empty name,
// which turns the file cache off.
void vk_material3d_setcachedtexturedirectory(const char *dirname) {
  vk_str_copy(g_settings.directory, dirname ? dirname : "");
  for (int t = 0; t < vk_material3d_nbcachedtexture; t++) g_settings.mask[t] = t <= vk_material3d_texturetype15bit;
}

// A type out of range reads as masked off, and the setter ignores it.
int vk_material3d_getcachedtexturedirectorymask(int type) {
  return type >= 0 && type < vk_material3d_nbcachedtexture ? g_settings.mask[type] : 0;
}

void vk_material3d_setcachedtexturedirectorymask(int type, int flag) {
  if (type >= 0 && type < vk_material3d_nbcachedtexture) g_settings.mask[type] = flag;
}

int vk_material3d_getcachedtexturedirectorymipmap() { return g_settings.mipmap ? 0 : 1; }
void vk_material3d_setcachedtexturedirectorymipmap(int flag) { g_settings.mipmap = flag ? 0 : 1; }

int vk_material3d_iscachedtexturememory() { return g_settings.memory; }

// Turning memory caching off frees every cached texture at once. Copies already handed out stay
// valid, because they belong to their callers.
void vk_material3d_setcachedtexturememory(int flag) {
  g_settings.memory = flag ? 1 : 0;
  if (!flag) emptycache();
}

int vk_material3d_generatetxc(vk_tbitmap *, const char *) { return 0; }

// ---------------------------------------------------------------------------------------------
// Textures

vk_tbitmap *vk_material3d_generatetexture(vk_tmaterial3d *material, vk_tbitmap *bitmap, int type, int size) {
  // A given bitmap takes the place of the material's own. vk_material3d_getcachedtexture() uses
  // this to derive a variant from a loaded texture.
  vk_tbitmap *source = bitmap ? bitmap : vk_material3d_getbitmap(material);
  if (source == nullptr || size < 1 || !validtype(type) || source->sizex < 1 || source->sizey < 1) return nullptr;
  // A raw picture already at the depth the type resizes at is resized as it is copied.
  const int s = size;
  const int resizedepth = depthbeforeresize(type);
  // For a 16-bit type the resize depth is 24, so a raw 24-bit source is resized while it is
  // copied, but a 32-bit one is copied whole and converted first. A resize depth of -1 equals no
  // pixel depth and so takes the plain copy. The source itself is not modified, as the later steps
  // all work on the copy.
  vk_tbitmap *copy = source->crunch == vk_crunch_typestore && (resizedepth == 0 || resizedepth == source->bitpixel)
                         ? vk_bitmap_copychangesize(source, s, s)
                         : vk_bitmap_copy(source);
  if (copy == nullptr) return nullptr;
  vk_bitmap_crunch(copy, 0);
  switch (type) {
    case vk_material3d_texturetypepaletted4:
    case vk_material3d_texturetypes3t1:
    case vk_material3d_texturetypes3t5:
    case vk_material3d_texturetypeetc1:
    case vk_material3d_texturetypeetc1alpha:
      // packed() takes over the copy, so there is nothing left to free here.
      return packed(copy, type, s);
    case vk_material3d_texturetypepaletted8:
      // An 8-bit picture of the right size keeps its pixels and palette. Otherwise the resize is
      // done at 32 bits, because palette indices cannot be blended.
      if (copy->bitpixel != 8 || copy->sizex != s || copy->sizey != s) {
        vk_bitmap_convert(copy, 32);
        vk_bitmap_changesize(copy, s, s);
        // With a cache directory set, the reduction to 8 bits is dithered; without one, the quick
        // conversion is used.
        if (g_settings.directory[0]) {
          vk_bitmap_convertdither(copy, 8);
        } else {
          vk_bitmap_fastconvert8(copy);
        }
      }
      break;
    case vk_material3d_texturetype16bit:
    case vk_material3d_texturetype16bitinvert:
      ditherto(copy, 16, s, resizedepth);
      break;
    case vk_material3d_texturetype12bit:
    case vk_material3d_texturetype12bitinvert:
      ditherto(copy, 12, s, resizedepth);
      break;
    case vk_material3d_texturetype12bitrgba:
    case vk_material3d_texturetype12bitrgbainvert:
      ditherto(copy, 12, s, resizedepth);
      break;
    case vk_material3d_texturetype15bit:
    case vk_material3d_texturetype15bitrgba:
    case vk_material3d_texturetype15bitinvert:
    case vk_material3d_texturetype15bitrgbainvert:
      ditherto(copy, 15, s, resizedepth);
      break;
    case vk_material3d_texturetype24bit:
      vk_bitmap_convert(copy, resizedepth);
      vk_bitmap_changesize(copy, s, s);
      break;
    default:  // 32 bits, and its channel-rotated variant
      vk_bitmap_convert(copy, 32);
      vk_bitmap_changesize(copy, s, s);
      break;
  }
  // The variants are made last, once depth and size are final: after a swap or rotation the bits
  // no longer lie where the bitmap functions expect them, so a later resize or dithering would mix
  // channels.
  switch (type) {
    case vk_material3d_texturetype16bitinvert:
    case vk_material3d_texturetype12bitinvert:
    case vk_material3d_texturetype15bitinvert:
      swapbytes(copy);
      break;
    case vk_material3d_texturetype12bitrgba:
      rotatechannels12(copy);
      break;
    case vk_material3d_texturetype12bitrgbainvert:
      // The rotation has to come first, as it converts through 32 bits and must read ordinary
      // 12-bit pixels, not byte-swapped ones.
      rotatechannels12(copy);
      swapbytes(copy);
      break;
    case vk_material3d_texturetype15bitrgba:
      rotateleft(copy);
      break;
    case vk_material3d_texturetype15bitrgbainvert:
      rotateleft(copy);
      swapbytes(copy);
      break;
    case vk_material3d_texturetype32bitrgba:
      rotatechannels(copy);
      break;
    default:
      break;
  }
  vk_bitmap_crunch(copy, 0);
  return copy;
}

// Starts from the bitmap's own alpha and width, then prefers the memory entry, then the cache
// file. Without a bitmap both answers are 0. Either output pointer may be null.
void vk_material3d_getcachedtextureinfo(vk_tmaterial3d *material, int *alpha, int *size) {
  int a = 0, s = 0;
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  if (bitmap) {
    a = vk_bitmap_isalphapresentfast(bitmap);
    s = bitmap->sizex;
    vk_tstring path;
    if (cacheentry *e = memoryentry(bitmap)) {
      a = e->alpha;
      s = e->size;
    } else if (txcpath(bitmap, path) && !vk_material3d_getinfotxc(path, &a, &s)) {
      // The failed read has set both values to 0, so the bitmap's own are fetched again.
      a = vk_bitmap_isalphapresentfast(bitmap);
      s = bitmap->sizex;
    }
  }
  if (alpha) *alpha = a;
  if (size) *size = s;
}

// The caller gets a block of its own in either case and releases it with
// vk_material3d_closetexturequality(). findentry() is called directly, so a mere query does not
// create the cache. A bitmap without a memory entry falls through to its file.
void *vk_material3d_opencachedtexturequality(vk_tmaterial3d *material) {
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  if (bitmap == nullptr) return nullptr;
  if (cacheentry *e = g_settings.memory ? findentry(bitmap->name) : nullptr)
    return vk_mem_copyalloc(e->quality, sizeof e->quality, VK_HERE);
  vk_tstring path;
  return txcpath(bitmap, path) ? vk_material3d_openqualitytxc(path) : nullptr;
}

// A missing record or an index out of range answers the limit, the same figure that marks a type
// without a stored quality.
int vk_material3d_readtexturequality(void *record, int index) {
  if (record == nullptr || index < 0 || index >= vk_material3d_nbqualitytype) return vk_bitmap_qualitylimit;
  return static_cast<int *>(record)[index];
}

void vk_material3d_closetexturequality(void *record) {
  if (record) vk_mem_dealloc(record, VK_HERE);
}

// Looks in memory first, then loads or generates, and stores a copy of what it found when memory
// caching is on. The bitmap returned belongs to the caller.
vk_tbitmap *vk_material3d_getcachedtexture(vk_tmaterial3d *material, int type, int size) {
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  if (bitmap == nullptr || !validtype(type)) return nullptr;
  int alpha = vk_bitmap_isalphapresentfast(bitmap);
  cacheentry *entry = memoryentry(bitmap);
  // A hit ends here, before any file is opened and before the quality record is allocated, so
  // there is nothing to release.
  if (entry)
    for (cachedtexture &t : entry->textures[type])
      if (t.size == size) return vk_bitmap_copy(t.bitmap);
  vk_tstring path;
  // txcpath() also answers false when no directory is set, which is normal and stays silent. Only
  // a directory combined with a refused name is reported.
  bool haspath = g_settings.directory[0] != 0;
  bool safe = txcpath(bitmap, path);
  int *quality = safe ? static_cast<int *>(vk_material3d_openqualitytxc(path)) : nullptr;
  int base = basetype(type);
  vk_tbitmap *result = nullptr;
  // The mask is looked up by the base type, because that is the form the file holds.
  bool fromfile = safe && g_settings.mask[base];
  if (haspath && !safe) {
    vk_consolsink_print("Error in TXC:", kcolour);
    vk_consolsink_print(path, kcolour);
  }
  if (!fromfile) {
    result = vk_material3d_generatetexture(material, nullptr, type, size);
    // If nothing could be generated, the file is tried even though its mask is off.
    fromfile = result == nullptr && safe;
  }
  if (fromfile) {
    vk_tbitmap *loaded = vk_material3d_loadtxc(path, base, size);
    if (loaded == nullptr) {
      vk_consolsink_print("Saving TXC:", kcolour);
      vk_consolsink_print(path, kcolour);
      vk_tstring line;
      snprintf(line, sizeof line, "Type: %d, size: %d", type, size);
      vk_consolsink_print("Error in TXC:", kcolour);
      vk_consolsink_print(path, kcolour);
      vk_consolsink_print(line, kcolour);
      result = vk_material3d_generatetexture(material, nullptr, type, size);
    } else if (type > vk_material3d_texturetypeetc1alpha) {
      // The file holds only the base form. For 12bitrgba the 12-bit texture is loaded and passed
      // as the source, so only the channel rotation remains to be done. The call returns a new
      // bitmap, which is why the loaded one is freed.
      result = vk_material3d_generatetexture(material, loaded, type, size);
      vk_bitmap_free(loaded);
    } else {
      result = loaded;
    }
  }
  if (g_settings.memory && result) {
    if (entry == nullptr) entry = memoryentry(bitmap);
    if (entry == nullptr) {
      // Caching is on, so memoryentry() has already created the vector. Appending can move the
      // other entries, so the pointer is taken from back() afterwards.
      g_settings.cache->emplace_back();
      entry = &g_settings.cache->back();
      vk_str_copy(entry->name, bitmap->name);
      entry->alpha = alpha;
      entry->size = size;
      // The order matters: every figure starts at the limit, the type just made gets 0, and a
      // record read from the file then replaces them all.
      for (int &q : entry->quality) q = vk_bitmap_qualitylimit;
      if (type < vk_material3d_nbqualitytype) entry->quality[type] = 0;
      if (quality) memcpy(entry->quality, quality, sizeof entry->quality);
    }
    if (size > entry->size) entry->size = size;
    bool held = false;
    for (cachedtexture &t : entry->textures[type]) held = held || t.size == size;
    // The cache stores its own copy, so the caller may change or free the result without harming
    // later hits.
    if (!held) entry->textures[type].push_back({size, vk_bitmap_copy(result)});
  }
  // Reached with a null record too when there was no file to read, which the call ignores.
  vk_material3d_closetexturequality(quality);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Upload

void vk_material3d_render3dloadmaterial(int count, vk_tmaterial3d *materials) {
  // The engine keeps the address, so the array must outlive its use there. It is recorded before
  // the count is tested, so a null array clears the engine's array and count without any upload.
  vk_eng3d_state.material3d = materials;
  vk_eng3d_state.nbmaterial3d = materials ? count : 0;
  if (materials == nullptr || count < 1) return;
  if (vk_eng3d_state.flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dloadmaterial(count, materials);
  else
    vk_render_softrender3dloadmaterial(count, materials);
}

// Chooses the renderer by the current flag, as loading does, so the flag should not change between
// the two calls.
void vk_material3d_render3dunloadmaterial(int count, vk_tmaterial3d *materials) {
  if (materials == nullptr || count < 1) return;
  if (vk_eng3d_state.flag & vk_eng3d_flaghardwarerender)
    vk_driver_render3dunloadmaterial(count, materials);
  else
    vk_render_softrender3dunloadmaterial(count, materials);
  // Only the engine's own array is forgotten: another array's unload leaves the uploaded one.
  if (vk_eng3d_state.material3d.get() == materials) {
    vk_eng3d_state.material3d = nullptr;
    vk_eng3d_state.nbmaterial3d = 0;
  }
}
