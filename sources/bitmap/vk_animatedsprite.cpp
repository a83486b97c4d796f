// Animated sprites: the object, the ASPR reader, frame selection and timing, and the decoding of
// coded frames into the two work bitmaps.
#include "bitmap/vk_animatedsprite.h"

#include <climits>
#include <cstring>
#include <unordered_set>

#include "bitmap/vk_bitmapcodec.h"
#include "bitmap/vk_bitmapprivate.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_version.h"
#include "file/vk_crunch.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

enum {
  kcolour = 0x8000,
  kheader = 8,
  kobsoleteversion = 8289,     // this version and older are refused
  kplainnameversion = 8528,    // NAME char[512]
  koldpackednameversion = 8529,  // NAME the older packed string
  kminchunk = 8,               // the smallest chunk a frame can be
};

std::unordered_set<uint32_t> &livesprites() {
  static std::unordered_set<uint32_t> live;
  return live;
}

void report(const char *text) { vk_winbox_printmessage(text, kcolour); }

// The int32 of a sub-chunk of the innermost open chunk: false when absent or short.
bool readint(int file, const char *tag, int *value) {
  int start = vk_filechunck_openread(file, INT_MAX, tag, 0);
  if (start < 0) return false;
  vk_filechunck_seek(file, start + kheader, 0);
  bool ok = vk_filechunck_readint(file, value) == 4;
  vk_filechunck_close(file);
  return ok;
}

vk_tanimatedsprite *allocate() {
  vk_tanimatedsprite *s = static_cast<vk_tanimatedsprite *>(vk_mem_clearalloc(sizeof(vk_tanimatedsprite), VK_HERE));
  livesprites().insert(vk_ptrtoword(s));
  return s;
}

int count(const vk_tanimatedsprite *s) { return s->bitmaps ? vk_xarray_getnbcell(s->bitmaps) : 0; }

vk_ref<vk_tbitmap> *cell(const vk_tanimatedsprite *s, int i) {
  return static_cast<vk_ref<vk_tbitmap> *>(vk_xarray_getcell(s->bitmaps, i, 0));
}

vk_tbitmap *frame(const vk_tanimatedsprite *s, int i) {
  if (i < 0 || i >= count(s)) return nullptr;
  vk_ref<vk_tbitmap> *c = cell(s, i);
  return c ? c->get() : nullptr;
}

bool blockcoded(int crunch) { return crunch >= vk_animatedsprite_codedblocks565 && crunch <= vk_animatedsprite_codeddct4444; }
bool waveletcoded(int crunch) { return crunch == vk_animatedsprite_codedwavelet1 || crunch == vk_animatedsprite_codedwavelet2; }

// The block decoders of codings 1 to 9.
typedef int (*blockdecoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);
const blockdecoder kblockdecoders[9] = {
    vk_crunch_unpackblocksrgb565,        vk_crunch_unpackblocksargb1555,        vk_crunch_unpackblocksargb4444,
    vk_crunch_decodepaletteblocksrgb565, vk_crunch_decodepaletteblocksargb1555, vk_crunch_decodepaletteblocksargb4444,
    vk_crunch_decodedctblocksrgb565,     vk_crunch_decodedctblocksargb1555,     vk_crunch_decodedctblocksargb4444,
};

// Frame k of a block-coded sprite into the work bitmap w, against the picture of the work bitmap
// previous. The decoders write no more than w holds; a previous picture that no longer holds the
// frame's two-byte pixels (a script may have converted it) is not read.
void decodeblocks(const vk_tanimatedsprite *s, int k, vk_tbitmap *w, vk_tbitmap *previous) {
  vk_tbitmap *f = frame(s, k);
  if (f == nullptr || w == nullptr || w->picture == nullptr || w->crunch != 0 || previous == nullptr ||
      previous->crunch != 0 || previous->picture == nullptr || previous->size < 2 * f->sizex * f->sizey)
    return;
  const uint8_t *cursor = f->picture;
  uint16_t *output = reinterpret_cast<uint16_t *>(w->picture.get());
  kblockdecoders[s->crunch - 1](&cursor, f->size, reinterpret_cast<const uint16_t *>(previous->picture.get()),
                                &output, f->sizex, f->sizey, w->size);
}

// The longest wavelet stream of a picture of the bitmap's size (sub-blocks of two count bytes
// may take one byte more each than the budget counts).
int longestwavelet(vk_tbitmap *b, int kind) {
  int64_t limit = vk_bitmap_getwaveletsize(b, kind);
  int k = vk_bitmap_getwavelettileshift(b->sizex, b->sizey);
  if (k >= 5) limit += limit / ((1 << (2 * (k - 1))) + 1);
  return static_cast<int>(limit > INT_MAX ? INT_MAX : limit);
}

// Frame k of a wavelet-coded sprite into currentbitmap: an int32, the stream's length n and n
// bytes packed with method 6. A length past the kind's longest stream is refused.
void decodewavelet(const vk_tanimatedsprite *s, int k) {
  vk_tbitmap *f = frame(s, k), *w = s->currentbitmap;
  if (f == nullptr || w == nullptr || f->picture == nullptr || f->size < 8) return;
  int kind = s->crunch == vk_animatedsprite_codedwavelet1 ? vk_bitmaptc_wavelet1 : vk_bitmaptc_wavelet2;
  int32_t n;
  memcpy(&n, f->picture + 4, 4);
  if (n <= 0 || n > longestwavelet(w, kind)) {
    report("vk_animatedsprite_manage() error: frame longer than its kind's longest stream!");
    return;
  }
  uint8_t *buffer = static_cast<uint8_t *>(vk_scratchbuffer_lock(n));
  const uint8_t *src = f->picture + 8;
  uint8_t *dst = buffer;
  if (vk_crunch_unpackchecked(&src, f->size - 8, &dst, n, 0, vk_crunch_typemultiple))
    vk_bitmap_decodevktcdata(w, buffer, n, kind);
  else
    report("vk_animatedsprite_manage() error: damaged frame!");
  vk_scratchbuffer_unlock(1);
}

// Frame i into currentbitmap, block-coded frames against the key frame.
void decodecurrent(const vk_tanimatedsprite *s, int i) {
  if (blockcoded(s->crunch)) {
    decodeblocks(s, i, s->currentbitmap, s->firstbitmap);
  } else if (waveletcoded(s->crunch)) {
    decodewavelet(s, i);
  }
}

// A newly selected index: the key frame again (block coding), then the frame itself. The key
// frame refers to nothing earlier: its copies read the work bitmap it is decoded into.
void select(const vk_tanimatedsprite *s, int i) {
  if (blockcoded(s->crunch)) decodeblocks(s, 0, s->firstbitmap, s->firstbitmap);
  if (i != 0 || waveletcoded(s->crunch)) decodecurrent(s, i);
}

// i brought into 0 .. n - 1 by adding the multiple of n that does so.
int wrap(int64_t i, int n) {
  int64_t r = i % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// NAME by the layout of the version, at most 511 characters.
void readname(int file, int version, vk_tanimatedsprite *s) {
  int start = vk_filechunck_openread(file, INT_MAX, "NAME", 0);
  if (start < 0) return;
  vk_filechunck_seek(file, start + kheader, 0);
  if (version <= kplainnameversion) {
    vk_filechunck_read(file, s->name, vk_stringsize);
  } else if (version <= koldpackednameversion) {
    vk_filechunck_readpackedstringold(file, s->name);
  } else {
    vk_filechunck_readpackedstring(file, s->name);
  }
  s->name[vk_stringmax] = 0;
  vk_filechunck_close(file);
}

// BITM: the frame count, then one MTRD a frame, each searched from where the previous one ended.
// False (reported) for a count that the chunk cannot hold.
bool readframes(int file, vk_tanimatedsprite *s) {
  int start = vk_filechunck_openread(file, INT_MAX, "BITM", 0);
  if (start < 0) return true;
  int length = vk_filechunck_getcurrentend(file) - start - kheader;
  int n = 0;
  vk_filechunck_seek(file, start + kheader, 0);
  bool ok = vk_filechunck_readint(file, &n) == 4 && n >= 0 && n <= (length - 4) / kminchunk;
  if (!ok) {
    report("vk_animatedsprite_loadchunck() error: bad frame count!");
  } else {
    s->bitmaps = vk_xarray_newarray(4, VK_HERE);
    vk_xarray_setnbcell(s->bitmaps, n, VK_HERE);
    int offset = 4;
    for (int i = 0; i < n; i++) {
      // A missing MTRD leaves this frame and, as the search starts at the same place, every later
      // one null.
      if (vk_filechunck_openread(file, INT_MAX, "MTRD", offset) < 0) break;
      int next = vk_filechunck_close(file);
      *cell(s, i) = vk_bitmap_loadchunck(file, INT_MAX, offset);
      offset = next;
    }
  }
  vk_filechunck_close(file);
  return ok;
}

// Whether a frame's data could describe a picture of its size: every 8 x 8 block (16 x 16 for the
// DCT codings, every wavelet tile six sub-blocks) takes at least one byte of the unpacked stream,
// and a packed byte unpacks to at most vk_bitmapprivate_maxexpansion bytes. A frame of any other
// coding is a bitmap in one of its own crunch states, none of which makes more than a 16 x 16
// block of a byte (plain pixels always hold their picture).
bool describable(const vk_tanimatedsprite *s, const vk_tbitmap *f) {
  int64_t units;
  if (waveletcoded(s->crunch)) {
    int k = vk_bitmap_getwavelettileshift(f->sizex, f->sizey);
    units = 6 * (((int64_t(f->sizex) + (1 << k) - 1) >> k) * ((int64_t(f->sizey) + (1 << k) - 1) >> k));
  } else {
    int side = blockcoded(s->crunch) && s->crunch < vk_animatedsprite_codeddct565 ? 8 : 16;
    units = ((int64_t(f->sizex) + side - 1) / side) * ((int64_t(f->sizey) + side - 1) / side);
  }
  return units <= int64_t(f->size) * vk_bitmapprivate_maxexpansion;
}

// A coded sprite needs every frame, all of frame 0's size and depth, two-byte pixels for the
// block decoders, and data that could describe pictures of that size (the work bitmaps are made
// at that size); any other sprite only the last, of frame 0. The message of the first fault, or
// null.
const char *checkframes(const vk_tanimatedsprite *s) {
  vk_tbitmap *f0 = frame(s, 0);
  if (!blockcoded(s->crunch) && !waveletcoded(s->crunch))
    return f0 && !describable(s, f0) ? "vk_animatedsprite_loadchunck() error: frame too large for its data!" : nullptr;
  if (f0 == nullptr) return count(s) ? "vk_animatedsprite_loadchunck() error: frame missing!" : nullptr;
  if (blockcoded(s->crunch) && vk_bitmap_getbytepixel(f0->bitpixel) != 2)
    return "vk_animatedsprite_loadchunck() error: frame depth does not suit its coding!";
  if (!describable(s, f0)) return "vk_animatedsprite_loadchunck() error: frame too large for its data!";
  for (int i = 1; i < count(s); i++) {
    vk_tbitmap *f = frame(s, i);
    if (f == nullptr) return "vk_animatedsprite_loadchunck() error: frame missing!";
    if (f->sizex != f0->sizex || f->sizey != f0->sizey || f->bitpixel != f0->bitpixel)
      return "vk_animatedsprite_loadchunck() error: frame of another size or depth!";
  }
  return nullptr;
}

void freeframes(vk_tanimatedsprite *s) {
  for (int i = 0; i < count(s); i++) vk_bitmap_free(frame(s, i));
  vk_bitmap_free(s->firstbitmap);
  vk_bitmap_free(s->currentbitmap);
  if (s->bitmaps) vk_xarray_free(s->bitmaps, VK_HERE);
}

void release(vk_tanimatedsprite *s) {
  freeframes(s);
  livesprites().erase(vk_ptrtoword(s));
  vk_mem_dealloc(s, VK_HERE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The object

vk_tanimatedsprite *vk_animatedsprite_new() {
  vk_tanimatedsprite *s = allocate();
  s->crunch = vk_animatedsprite_crunchauto;
  s->freq = 1000;
  s->bitmaps = vk_xarray_newarray(4, VK_HERE);
  return s;
}

int vk_animatedsprite_isanimatedsprite(const void *sprite) {
  return sprite != nullptr && livesprites().count(vk_ptrtoword(sprite)) ? 1 : 0;
}

void vk_animatedsprite_free(vk_tanimatedsprite *sprite) {
  if (sprite && vk_object_release(&sprite->header)) release(sprite);
}

vk_tanimatedsprite *vk_animatedsprite_copy(vk_tanimatedsprite *sprite) {
  if (sprite == nullptr) return nullptr;
  vk_tanimatedsprite *s = allocate();
  memcpy(s, sprite, sizeof *s);
  s->header = vk_tobjectheader();
  if (sprite->bitmaps) {
    s->bitmaps = vk_xarray_copy(sprite->bitmaps, VK_HERE);
    for (int i = 0; i < count(s); i++) *cell(s, i) = vk_bitmap_copy(frame(s, i));
  }
  s->firstbitmap = vk_bitmap_copy(sprite->firstbitmap);
  s->currentbitmap = vk_bitmap_copy(sprite->currentbitmap);
  return s;
}

void vk_animatedsprite_addref(vk_tanimatedsprite *sprite) {
  if (sprite) vk_object_addref(&sprite->header);
}
int vk_animatedsprite_getref(vk_tanimatedsprite *sprite) { return sprite ? sprite->header.ref : 0; }
void *vk_animatedsprite_getparentclass(vk_tanimatedsprite *sprite) {
  return sprite ? vk_object_getparentclass(&sprite->header) : nullptr;
}
void vk_animatedsprite_setparentclass(vk_tanimatedsprite *sprite, void *parentclass,
                                      vk_tdeleteparentclass deleteparentclass) {
  if (sprite) vk_object_setparentclass(&sprite->header, parentclass, deleteparentclass);
}

char *vk_animatedsprite_getname(vk_tanimatedsprite *sprite) { return sprite ? sprite->name : nullptr; }
void vk_animatedsprite_setname(vk_tanimatedsprite *sprite, const char *name) {
  if (sprite == nullptr) return;
  int k = 0;
  for (; name && k < vk_stringmax && name[k]; k++) sprite->name[k] = name[k];
  sprite->name[k] = 0;
}
int vk_animatedsprite_getfreq(vk_tanimatedsprite *sprite) { return sprite ? sprite->freq : 0; }
void vk_animatedsprite_setfreq(vk_tanimatedsprite *sprite, int freq) {
  if (sprite) sprite->freq = freq;
}
int vk_animatedsprite_isinverseanim(vk_tanimatedsprite *sprite) {
  return sprite && (sprite->flags & vk_animatedsprite_flaginverse) ? 1 : 0;
}
void vk_animatedsprite_setinverseanim(vk_tanimatedsprite *sprite, int flag) {
  if (sprite == nullptr) return;
  if (flag) sprite->flags |= vk_animatedsprite_flaginverse;
  else sprite->flags &= ~vk_animatedsprite_flaginverse;
}
int vk_animatedsprite_islooped(vk_tanimatedsprite *sprite) { return sprite ? sprite->flags & vk_animatedsprite_flaglooped : 0; }
int vk_animatedsprite_getcurrentcounter(vk_tanimatedsprite *sprite) { return sprite ? sprite->currentcounter : 0; }
void vk_animatedsprite_setcurrentcounter(vk_tanimatedsprite *sprite, int count) {
  if (sprite) sprite->currentcounter = count;
}
int vk_animatedsprite_getcurrentindex(vk_tanimatedsprite *sprite) { return sprite ? sprite->currentindex : 0; }
int vk_animatedsprite_getnbbitmap(vk_tanimatedsprite *sprite) { return sprite ? count(sprite) : 0; }

int vk_animatedsprite_insertbitmap(vk_tanimatedsprite *sprite, vk_tbitmap *bitmap, int crunch, int quantization) {
  (void)sprite;
  (void)bitmap;
  (void)crunch;
  (void)quantization;
  return -1;
}

void vk_animatedsprite_nop() {}

// ---------------------------------------------------------------------------------------------
// Playing

void vk_animatedsprite_setcurrentindex(vk_tanimatedsprite *sprite, int index) {
  if (sprite == nullptr) return;
  int n = count(sprite);
  if (n == 0) return;
  index = wrap(index, n);
  sprite->flags &= ~vk_animatedsprite_flaglooped;
  if (index == sprite->currentindex) return;
  sprite->currentindex = sprite->decodedindex = index;
  select(sprite, index);
}

void vk_animatedsprite_initiate(vk_tanimatedsprite *sprite) { vk_animatedsprite_setcurrentindex(sprite, 0); }

void vk_animatedsprite_manage(vk_tanimatedsprite *sprite) {
  if (sprite == nullptr) return;
  int n = count(sprite);
  if (n == 0) return;
  sprite->flags &= ~vk_animatedsprite_flaglooped;
  // Without a time per frame nothing steps (nor does the counter grow).
  if (sprite->freq <= 0) return;
  int64_t counter = int64_t(sprite->currentcounter) + vk_sys_gettimer();
  if (counter >= sprite->freq) {
    int64_t steps = counter / sprite->freq, index = sprite->currentindex;
    counter %= sprite->freq;
    index += sprite->flags & vk_animatedsprite_flaginverse ? -steps : steps;
    if (index >= n || index < 0) {
      sprite->flags |= vk_animatedsprite_flaglooped;
      index = wrap(index, n);
    }
    sprite->currentindex = static_cast<int>(index);
  }
  sprite->currentcounter = static_cast<int>(counter);
  if (sprite->currentindex == sprite->decodedindex) return;
  sprite->decodedindex = sprite->currentindex;
  if (sprite->currentindex == 0 && !waveletcoded(sprite->crunch)) return;
  decodecurrent(sprite, sprite->currentindex);
}

vk_tbitmap *vk_animatedsprite_getcurrentbitmap(vk_tanimatedsprite *sprite) {
  if (sprite == nullptr) return nullptr;
  if (sprite->crunch == vk_animatedsprite_codedplain) return frame(sprite, sprite->currentindex);
  return sprite->currentindex != 0 || waveletcoded(sprite->crunch) ? sprite->currentbitmap : sprite->firstbitmap;
}

// ---------------------------------------------------------------------------------------------
// Loading

vk_tanimatedsprite *vk_animatedsprite_loadchunck(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "ASPR", offset) < 0) {
    report("vk_animatedsprite_loadchunck() error: [ASPR] not found!");
    return nullptr;
  }
  int version = 0;
  readint(filenum, "VERS", &version);
  if (vk_morvelan_getversion() < version) {
    vk_filechunck_close(filenum);
    report("vk_animatedsprite_loadchunck() warning: newer version found.");
    return nullptr;
  }
  if (version <= kobsoleteversion) {
    vk_filechunck_close(filenum);
    report("vk_animatedsprite_loadchunck() error: obsolete file found!");
    return nullptr;
  }
  vk_tanimatedsprite *s = allocate();
  readname(filenum, version, s);
  int value;
  if (readint(filenum, "FLAG", &value)) s->flags = value;
  if (readint(filenum, "CRUN", &value)) s->crunch = value;
  if (readint(filenum, "FREQ", &value)) s->freq = value;
  const char *fault = readframes(filenum, s) ? checkframes(s) : "";
  vk_filechunck_close(filenum);
  if (fault) {
    if (fault[0]) report(fault);
    release(s);
    return nullptr;
  }
  vk_tbitmap *f0 = frame(s, 0);
  if (f0) {
    s->firstbitmap = vk_bitmap_create("firstanimatedsprite", f0->sizex, f0->sizey, f0->bitpixel);
    s->currentbitmap = vk_bitmap_create("animatedsprite", f0->sizex, f0->sizey, f0->bitpixel);
  }
  select(s, 0);
  return s;
}

vk_tanimatedsprite *vk_animatedsprite_load(const char *filename) {
  int size = filename ? vk_file_getsize(filename) : 0;
  if (size <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tanimatedsprite *s = vk_animatedsprite_loadchunck(file, size, 0);
  vk_file_close(file);
  return s;
}
