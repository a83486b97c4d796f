// Bitmap module: the object, its palette block and the module state.
#include "bitmap/vk_bitmap.h"

#include <cstring>
#include <unordered_set>

#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"

namespace {

// Makes, copies, merges and frees reference-counted bitmaps and edits their palettes. Create and
// copy both go through vk_bitmapprivate_allocate, which records the address in a live set, and the
// last free goes through vk_bitmapprivate_release, which removes it. A palette block holds 256
// four-byte entries followed by the same colours as 16-bit values, so code that writes entries
// must refresh that cache afterwards. The plain palette setters leave the pixels alone, while the
// change variants first uncrunch and remap an 8-bit picture.
struct bitmapstate {
  int globalflag = 15;
  int crunchtc = 8;
  int crunchquantization = -1;
};
bitmapstate g_state;

// The bitmaps alive now, by address: scripts hand back words, and only these are bitmaps.
std::unordered_set<uint32_t> &livebitmaps() {
  // Built on the first call, so it is ready whenever the first bitmap is made; vk_bitmap_install
  // does not empty it.
  static std::unordered_set<uint32_t> live;
  return live;
}

uint8_t clampbyte(int v) { return static_cast<uint8_t>(v); }

// Default ramp: bits RRRGGBBB of the index, red and blue on eight levels 0..255, green on four.
void setramp(uint8_t *palette) {
  for (int i = 0; i < vk_bitmap_nbpalette; i++) {
    // The top three bits of the index give red, the low three blue, both as multiples of 32 up to
    // 224. Adding v * 31 / 224 stretches 224 to 255. Index 0x2B gives red 32 + 4 = 36, green 1 *
    // 85 = 85 and blue 96 + 13 = 109.
    int v = i & 0xE0, w = (i & 7) << 5;
    uint8_t *e = palette + i * 4;
    e[0] = 0;
    e[1] = static_cast<uint8_t>(v + v * 31 / 224);
    e[2] = static_cast<uint8_t>(((i >> 3) & 3) * 85);
    e[3] = static_cast<uint8_t>(w + w * 31 / 224);
  }
}

void updatecache(uint8_t *palette, int index) {
  const uint8_t *e = palette + index * 4;
  uint16_t c = static_cast<uint16_t>(vk_bitmap_color16(e[1], e[2], e[3]));
  // The cache starts right after the 1024 entry bytes, two bytes per index: entry 3 lands at bytes
  // 1030 and 1031.
  memcpy(palette + vk_bitmap_palettesize + index * 2, &c, 2);
}

// The first entry of palette nearest to the colour (a, r, g, b); a later entry wins only when it
// is strictly nearer.
int nearest(const uint8_t *palette, const uint8_t *colour) {
  int best = 0;
  // Starting from the largest value makes entry 0 the first candidate, so the result is a valid
  // index whatever the colour.
  int64_t bestdistance = INT64_MAX;
  for (int k = 0; k < vk_bitmap_nbpalette; k++) {
    int64_t d = 0;
    for (int c = 0; c < 4; c++) {
      // Alpha weighs as much as each colour channel, so two entries that differ only in alpha are
      // not equally near.
      int x = palette[k * 4 + c] - colour[c];
      d += x * x;
    }
    if (d < bestdistance) {
      bestdistance = d;
      best = k;
    }
  }
  return best;
}

// Replaces every pixel p of a raw 8-bit picture by map[p].
void remap(vk_tbitmap *bitmap, const uint8_t *map) {
  // Relies on one byte per pixel, so callers check for depth 8 and uncrunch first; on packed data
  // this would rewrite the packed stream instead of pixels.
  uint8_t *p = bitmap->picture;
  for (int i = 0; i < bitmap->size; i++) p[i] = map[p[i]];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Module state

void vk_bitmap_install() {
  // A fresh bitmapstate brings back the member initialisers, so the defaults are kept in one
  // place.
  g_state = bitmapstate();
}
int vk_bitmap_getglobalflag() { return g_state.globalflag; }
void vk_bitmap_setglobalflag(int flag) { g_state.globalflag = flag; }
void vk_bitmap_setcrunchtc(int type) { g_state.crunchtc = type; }
void vk_bitmap_setcrunchquantization(int quantization) { g_state.crunchquantization = quantization; }
int vk_bitmap_getcrunchtc() { return g_state.crunchtc; }
int vk_bitmap_getcrunchquantization() { return g_state.crunchquantization; }

// ---------------------------------------------------------------------------------------------
// Sizes

int vk_bitmap_getbytepixel(int bitpixel) {
  switch (bitpixel) {
    case 8:
      return 1;
    case 12:
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

int vk_bitmap_calculatepixelsize(int sizex, int sizey, int bitpixel) {
  // The cast widens the product to 64 bits before the range test. A 32768 x 16384 picture of 32
  // bits needs 2147483648 bytes, one more than an int32 holds, and gives 0.
  int64_t n = static_cast<int64_t>(sizex) * sizey * vk_bitmap_getbytepixel(bitpixel);
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int>(n);
}

int vk_bitmap_color16(int red, int green, int blue) {
  // Takes components in 0..255; blue is only shifted, so a larger value would run into the green
  // field. Red 255, green 128, blue 8 give 0xF800 | 0x0400 | 0x0001 = 0xFC01.
  return ((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3);
}

// ---------------------------------------------------------------------------------------------
// Objects

vk_tbitmap *vk_bitmapprivate_allocate(const char *file, int line) {
  // Cleared memory leaves ref at 0, which already stands for one holder, and both buffers null
  // until the caller attaches them.
  vk_tbitmap *b = static_cast<vk_tbitmap *>(vk_mem_clearalloc(sizeof(vk_tbitmap), file, line));
  livebitmaps().insert(vk_ptrtoword(b));
  return b;
}

void vk_bitmapprivate_release(vk_tbitmap *bitmap) {
  // The address leaves the live set before the memory is given back, so a later allocation at the
  // same place is not taken for a bitmap. The reference count and the parent class are the
  // business of vk_bitmap_free.
  livebitmaps().erase(vk_ptrtoword(bitmap));
  vk_mem_dealloc(bitmap->picture, VK_HERE);
  vk_mem_dealloc(bitmap->ptrpalette, VK_HERE);
  vk_mem_dealloc(bitmap, VK_HERE);
}

void vk_bitmapprivate_setpicture(vk_tbitmap *bitmap, uint8_t *picture, int size) {
  // The old picture is freed here and the bitmap takes over the new one, so the caller must have
  // finished reading the old pixels and must not pass the current buffer. Dimensions, depth and
  // crunch state stay as they are for the caller to set.
  vk_mem_dealloc(bitmap->picture, VK_HERE);
  bitmap->picture = picture;
  bitmap->size = size;
}

int vk_bitmap_isbitmap(const void *bitmap) {
  // Only the address value is looked up and nothing is read through it, so a stale or arbitrary
  // word can be asked about.
  return bitmap != nullptr && livebitmaps().count(vk_ptrtoword(bitmap)) != 0;
}

vk_tbitmap *vk_bitmap_create(const char *name, int sizex, int sizey, int bitpixel) {
  // Rounds up to the next supported depth: 9 becomes 12, 13 becomes 15, 17 becomes 24, and
  // anything above 24 becomes 32.
  if (bitpixel <= 8) bitpixel = 8;
  else if (bitpixel <= 12) bitpixel = 12;
  else if (bitpixel <= 15) bitpixel = 15;
  else if (bitpixel == 16) bitpixel = 16;
  else if (bitpixel <= 24) bitpixel = 24;
  else bitpixel = 32;
  if (sizex < 1) sizex = 1;
  if (sizey < 1) sizey = 1;
  // Checked before anything is allocated, so the null return has nothing to release.
  int size = vk_bitmap_calculatepixelsize(sizex, sizey, bitpixel);
  if (size <= 0) return nullptr;  // past the largest picture an int32 size can hold
  vk_tbitmap *b = vk_bitmapprivate_allocate(VK_HERE);
  vk_str_getfilename(b->name, name ? name : "");
  b->sizex = sizex;
  b->sizey = sizey;
  b->bitpixel = bitpixel;
  b->crunch = 0;
  b->size = size;
  // Every depth gets a palette block, not just 8 bits, so palette calls work on a new bitmap of
  // any kind.
  b->ptrpalette = static_cast<uint8_t *>(vk_mem_clearalloc(vk_bitmap_paletteblocksize, VK_HERE));
  b->picture = static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE));
  setramp(b->ptrpalette);
  // The ramp fills only the four-byte entries; this derives the 16-bit cache from them.
  vk_bitmap_updatepalette(b);
  return b;
}

vk_tbitmap *vk_bitmap_copy(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return nullptr;
  vk_tbitmap *b = vk_bitmapprivate_allocate(VK_HERE);
  // Copies the whole record, including the header and buffer pointers of the source. The next
  // three assignments must follow, or both bitmaps would own the same buffers.
  memcpy(static_cast<void *>(b), bitmap, sizeof(vk_tbitmap));
  // The copy starts with a single holder and no parent class, whatever the source had.
  b->header = vk_tobjectheader();
  b->ptrpalette = nullptr;
  b->picture = nullptr;
  if (bitmap->ptrpalette)
    b->ptrpalette = static_cast<uint8_t *>(vk_mem_copyalloc(bitmap->ptrpalette, vk_bitmap_paletteblocksize, VK_HERE));
  // Asks for at least one byte even when the source holds no picture data.
  b->picture = static_cast<uint8_t *>(vk_mem_alloc(bitmap->size > 0 ? bitmap->size : 1, VK_HERE));
  if (bitmap->size > 0) memcpy(b->picture, bitmap->picture, static_cast<size_t>(bitmap->size));
  return b;
}

void vk_bitmap_merge(vk_tbitmap *bitmap, vk_tbitmap *src) {
  if (bitmap == nullptr || src == nullptr || bitmap == src) return;
  vk_str_copy(bitmap->name, src->name);
  bitmap->sizex = src->sizex;
  bitmap->sizey = src->sizey;
  bitmap->bitpixel = src->bitpixel;
  bitmap->crunch = src->crunch;
  if (src->ptrpalette) {
    if (bitmap->ptrpalette == nullptr)
      bitmap->ptrpalette = static_cast<uint8_t *>(vk_mem_clearalloc(vk_bitmap_paletteblocksize, VK_HERE));
    memcpy(bitmap->ptrpalette, src->ptrpalette, vk_bitmap_paletteblocksize);
  } else {
    vk_mem_dealloc(bitmap->ptrpalette, VK_HERE);
    bitmap->ptrpalette = nullptr;
  }
  // A buffer of the same size is reused, so pointers to the picture stay valid then; otherwise it
  // is replaced and earlier pointers dangle.
  if (bitmap->size != src->size || bitmap->picture == nullptr) {
    vk_bitmapprivate_setpicture(bitmap, static_cast<uint8_t *>(vk_mem_alloc(src->size > 0 ? src->size : 1, VK_HERE)),
                                src->size);
  }
  if (bitmap->picture != src->picture && src->size > 0)
    memcpy(bitmap->picture, src->picture, static_cast<size_t>(src->size));
}

void vk_bitmap_free(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return;
  // ref counts the holders beyond the first. After one vk_bitmap_addref it is 1: the first free
  // lowers it to 0 and returns, the second reaches -1 and releases.
  if (--bitmap->header.ref >= 0) return;
  // The parent goes first, while the bitmap is still intact and in the live set.
  if (bitmap->header.parentclass && bitmap->header.deleteparentclass)
    bitmap->header.deleteparentclass(bitmap->header.parentclass);
  vk_bitmapprivate_release(bitmap);
}

void vk_bitmap_addref(vk_tbitmap *bitmap) {
  if (bitmap) bitmap->header.ref++;
}
// Gives 0 for null as well as for a bitmap with one holder.
int vk_bitmap_getref(vk_tbitmap *bitmap) { return bitmap ? bitmap->header.ref : 0; }
void *vk_bitmap_getparentclass(vk_tbitmap *bitmap) { return bitmap ? bitmap->header.parentclass.get() : nullptr; }
void vk_bitmap_setparentclass(vk_tbitmap *bitmap, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (bitmap == nullptr) return;
  bitmap->header.parentclass = parentclass;
  bitmap->header.deleteparentclass = deleteparentclass;
}

char *vk_bitmap_getname(vk_tbitmap *bitmap) { return bitmap ? bitmap->name : nullptr; }
void vk_bitmap_setname(vk_tbitmap *bitmap, const char *name) {
  // The name is taken as given, whereas vk_bitmap_create keeps only its file-name part.
  if (bitmap) vk_str_copy(bitmap->name, name);
}
int vk_bitmap_getsizex(vk_tbitmap *bitmap) { return bitmap ? bitmap->sizex : 0; }
int vk_bitmap_getsizey(vk_tbitmap *bitmap) { return bitmap ? bitmap->sizey : 0; }
int vk_bitmap_getbitpixel(vk_tbitmap *bitmap) { return bitmap ? bitmap->bitpixel : 0; }
int vk_bitmap_getcrunch(vk_tbitmap *bitmap) { return bitmap ? bitmap->crunch : 0; }
int vk_bitmap_getsize(vk_tbitmap *bitmap) { return bitmap ? bitmap->size : 0; }
void *vk_bitmap_getpicture(vk_tbitmap *bitmap) { return bitmap ? bitmap->picture.get() : nullptr; }
void *vk_bitmap_getptrpalette(vk_tbitmap *bitmap) { return bitmap ? bitmap->ptrpalette.get() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Palette

void vk_bitmap_getpalette(vk_tbitmap *bitmap, int index, int *alpha, int *red, int *green, int *blue) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr || index < 0 || index >= vk_bitmap_nbpalette) return;
  const uint8_t *e = bitmap->ptrpalette + index * 4;
  if (alpha) *alpha = e[0];
  if (red) *red = e[1];
  if (green) *green = e[2];
  if (blue) *blue = e[3];
}

void vk_bitmap_setpalette(vk_tbitmap *bitmap, int index, int alpha, int red, int green, int blue) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr || index < 0 || index >= vk_bitmap_nbpalette) return;
  uint8_t *e = bitmap->ptrpalette + index * 4;
  e[0] = clampbyte(alpha);
  e[1] = clampbyte(red);
  e[2] = clampbyte(green);
  e[3] = clampbyte(blue);
  // Only this entry's cached value is refreshed. Pixels keep their index, so those using it change
  // colour.
  updatecache(bitmap->ptrpalette, index);
}

void vk_bitmap_updatepalette(vk_tbitmap *bitmap) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr) return;
  // Needed after entries are written directly through vk_bitmap_getptrpalette, which leaves the
  // cache stale.
  for (int i = 0; i < vk_bitmap_nbpalette; i++) updatecache(bitmap->ptrpalette, i);
}

void vk_bitmap_setallpalette(vk_tbitmap *bitmap, const void *palette) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr) return;
  // With a null palette the entries stay and only the cache is rebuilt from them.
  if (palette) memcpy(bitmap->ptrpalette, palette, vk_bitmap_palettesize);
  vk_bitmap_updatepalette(bitmap);
}

void vk_bitmap_changepalette(vk_tbitmap *bitmap, int index, int alpha, int red, int green, int blue) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr || index < 0 || index >= vk_bitmap_nbpalette) return;
  // Other depths do not take their colours from the palette, so they go straight to the entry
  // change.
  if (bitmap->bitpixel == 8 && bitmap->size > 0 && vk_bitmap_uncrunch(bitmap)) {
    // The palette as it will be, and the old colour of the entry.
    uint8_t next[vk_bitmap_palettesize], old[4];
    memcpy(next, bitmap->ptrpalette, vk_bitmap_palettesize);
    memcpy(old, next + index * 4, 4);
    const uint8_t colour[4] = {clampbyte(alpha), clampbyte(red), clampbyte(green), clampbyte(blue)};
    memcpy(next + index * 4, colour, 4);
    uint8_t map[vk_bitmap_nbpalette];
    for (int k = 0; k < vk_bitmap_nbpalette; k++) map[k] = static_cast<uint8_t>(k);
    // Only the changed index can move, since the other colours stay. In the default ramp, turning
    // entry 5 (blue 182) white sends its pixels to entry 6 (blue 218): the squared distance is
    // 1296, against 1369 for entry 4, and entry 37 ties but comes later.
    map[index] = static_cast<uint8_t>(nearest(next, old));
    remap(bitmap, map);
  }
  vk_bitmap_setpalette(bitmap, index, alpha, red, green, blue);
}

void vk_bitmap_changeallpalette(vk_tbitmap *bitmap, const void *palette) {
  if (bitmap == nullptr || bitmap->ptrpalette == nullptr || palette == nullptr) return;
  const uint8_t *next = static_cast<const uint8_t *>(palette);
  // An identical palette skips the search of 256 by 256 entries, and with it the merging of
  // indices that share a colour.
  if (bitmap->bitpixel == 8 && memcmp(next, bitmap->ptrpalette, vk_bitmap_palettesize) != 0 &&
      vk_bitmap_uncrunch(bitmap)) {
    uint8_t map[vk_bitmap_nbpalette];
    // Indices may fold together: if new entries 3 and 9 hold the same colour, pixels nearest to it
    // all become 3.
    for (int j = 0; j < vk_bitmap_nbpalette; j++) map[j] = static_cast<uint8_t>(nearest(next, bitmap->ptrpalette + j * 4));
    remap(bitmap, map);
  }
  // Must come after the mapping, which still reads the old colours from the bitmap's own palette.
  vk_bitmap_setallpalette(bitmap, palette);
}
