// 3D materials: the record's accessors, the object protocol, the MATE reader, the bitmap
// preparation, the render types of name prefixes and the material arrays.
#include "eng3d/vk_material3d.h"

#include <cstring>
#include <unordered_set>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_chunk3d.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

// Keeps the material records that pair a texture bitmap with flags and an animation, and prepares
// those bitmaps for use as textures. Bitmaps arrive through a MATE chunk, a picture file, a setter
// or an array insertion, and vk_material3d_check then settles their size, depth and packing;
// chunks stored already prepared skip that step. A record lives alone with a reference count, or
// by value in an array whose block may move when it grows. The shared state is a set of freed
// addresses: vk_material3d_free adds to it, vk_material3d_arrayclaim removes from it, and
// vk_material3d_islive consults it.
int clampint(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void setbit(vk_tmaterial3d *material, int bit, bool on) {
  if (material == nullptr) return;
  if (on)
    material->flags |= bit;
  else
    material->flags &= ~bit;
}

// Gives 1 only when none of the given bits is set. With flags 0x2 (dynamic) and bits 0x1 | 0x2,
// the mipmap test finds 0x2 and gives 0. A null material gives 0 too, not the "on" of a record
// without flags.
int flagclear(vk_tmaterial3d *material, int bits) { return material && !(material->flags & bits) ? 1 : 0; }

int istype(vk_tmaterial3d *material, int type) { return material && material->animationtype == type ? 1 : 0; }

void settype(vk_tmaterial3d *material, int type) {
  if (material) material->animationtype = type;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Accessors

vk_tbitmap *vk_material3d_getbitmap(vk_tmaterial3d *material) { return material ? material->bitmap.get() : nullptr; }
void *vk_material3d_gethandle3d(vk_tmaterial3d *material) { return material ? material->handle3d.get() : nullptr; }
void vk_material3d_sethandle3d(vk_tmaterial3d *material, void *handle) {
  if (material) material->handle3d = handle;
}
int vk_material3d_gethandle3dindex(vk_tmaterial3d *material) { return material ? material->handle3dindex : 0; }
void vk_material3d_sethandle3dindex(vk_tmaterial3d *material, int index) {
  if (material) material->handle3dindex = index;
}

int vk_material3d_getmipmap(vk_tmaterial3d *material) {
  return flagclear(material, vk_material3d_flagnomipmap | vk_material3d_flagdynamic);
}
// The stored bit means "no mipmap", so the flag is inverted and a record with flags 0 has mipmaps
// on. Filtering and compression work the same way. On a dynamic material a non-zero flag clears
// the bit, yet vk_material3d_getmipmap still answers 0.
void vk_material3d_setmipmap(vk_tmaterial3d *material, int flag) {
  setbit(material, vk_material3d_flagnomipmap, !flag);
}
int vk_material3d_getfiltering(vk_tmaterial3d *material) { return flagclear(material, vk_material3d_flagnofiltering); }
void vk_material3d_setfiltering(vk_tmaterial3d *material, int flag) {
  setbit(material, vk_material3d_flagnofiltering, !flag);
}
int vk_material3d_getcompression(vk_tmaterial3d *material) {
  return flagclear(material, vk_material3d_flagnocompression | vk_material3d_flagdynamic);
}
void vk_material3d_setcompression(vk_tmaterial3d *material, int flag) {
  setbit(material, vk_material3d_flagnocompression, !flag);
}
int vk_material3d_isdynamic(vk_tmaterial3d *material) {
  return material && (material->flags & vk_material3d_flagdynamic) ? 1 : 0;
}
void vk_material3d_setdynamic(vk_tmaterial3d *material, int flag) { setbit(material, vk_material3d_flagdynamic, flag); }

void vk_material3d_disableanimation(vk_tmaterial3d *material) { settype(material, vk_material3d_animationnone); }
int vk_material3d_isanimationenabled(vk_tmaterial3d *material) { return material && material->animationtype ? 1 : 0; }
void vk_material3d_setanimationtypeblock(vk_tmaterial3d *material) { settype(material, vk_material3d_animationblock); }
void vk_material3d_setanimationtypescroll(vk_tmaterial3d *material) {
  settype(material, vk_material3d_animationscroll);
}
void vk_material3d_setanimationtypewave(vk_tmaterial3d *material) { settype(material, vk_material3d_animationwave); }
void vk_material3d_setanimationtypetexture(vk_tmaterial3d *material) {
  settype(material, vk_material3d_animationtexture);
}
int vk_material3d_isanimationtypeblock(vk_tmaterial3d *material) {
  return istype(material, vk_material3d_animationblock);
}
int vk_material3d_isanimationtypescroll(vk_tmaterial3d *material) {
  return istype(material, vk_material3d_animationscroll);
}
int vk_material3d_isanimationtypewave(vk_tmaterial3d *material) {
  return istype(material, vk_material3d_animationwave);
}
int vk_material3d_isanimationtypetexture(vk_tmaterial3d *material) {
  return istype(material, vk_material3d_animationtexture);
}

int vk_material3d_getanimationspeed(vk_tmaterial3d *material) { return material ? material->animationspeed : 0; }
void vk_material3d_setanimationspeed(vk_tmaterial3d *material, int speed) {
  // Out-of-range speeds are clamped, not refused: 70000 is stored as 65535 and -5 as 0.
  if (material) material->animationspeed = clampint(speed, 0, 65535);
}
// Either output pointer may be null; a null material writes 0 to those given.
void vk_material3d_getanimationsize(vk_tmaterial3d *material, int *sizex, int *sizey) {
  if (sizex) *sizex = material ? material->animationsizex : 0;
  if (sizey) *sizey = material ? material->animationsizey : 0;
}
void vk_material3d_setanimationsize(vk_tmaterial3d *material, int sizex, int sizey) {
  if (material == nullptr) return;
  // The loader relies on this limit for sizes read from files; a size of 9 is stored as 7.
  material->animationsizex = clampint(sizex, 0, 7);
  material->animationsizey = clampint(sizey, 0, 7);
}

// ---------------------------------------------------------------------------------------------
// Object protocol

namespace {

// The stand-alone materials this module freed, by address, until that memory holds a material
// again.
std::unordered_set<uint32_t> &freedmaterials() {
  // The set is built on the first call, so it exists whenever another function asks for it,
  // whatever the order of static initialisation.
  static std::unordered_set<uint32_t> freed;
  return freed;
}

}  // namespace

int vk_material3d_islive(const void *material) {
  // Only the address is looked up and the record is never read, so asking about released memory
  // does no harm. A non-null address that was never recorded as freed counts as live.
  return material && freedmaterials().count(vk_ptrtoword(material)) == 0;
}

void vk_material3d_arrayclaim(int count, vk_tmaterial3d *array) {
  std::unordered_set<uint32_t> &freed = freedmaterials();
  // The loop ends as soon as the set is empty, so claiming a large array costs almost nothing when
  // no freed address is left.
  for (int i = 0; array && !freed.empty() && i < count; i++) freed.erase(vk_ptrtoword(array + i));
}

vk_tmaterial3d *vk_material3d_new() {
  vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(sizeof(vk_tmaterial3d), VK_HERE));
  // The allocator may hand out an address that vk_material3d_free recorded earlier. Without this
  // claim the new material would be taken for a freed one.
  vk_material3d_arrayclaim(1, material);
  return material;
}

void vk_material3d_free(vk_tmaterial3d *material) {
  // While other references remain the record stays as it is, and its address is not recorded as
  // freed.
  if (!vk_object_release(material)) return;
  material->parentclass = nullptr;
  vk_bitmap_free(material->bitmap);
  vk_mem_dealloc(material, VK_HERE);
  // Only the number of the address is kept; the released memory is not touched.
  freedmaterials().insert(vk_ptrtoword(material));
}

void vk_material3d_addref(vk_tmaterial3d *material) { vk_object_addref(material); }
int vk_material3d_getref(vk_tmaterial3d *material) { return vk_object_getref(material); }
void *vk_material3d_getparentclass(vk_tmaterial3d *material) { return vk_object_getparentclass(material); }
void vk_material3d_setparentclass(vk_tmaterial3d *material, void *parentclass,
                                  vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(material, parentclass, deleteparentclass);
}

vk_tmaterial3d *vk_material3d_copy(vk_tmaterial3d *material) {
  if (material == nullptr) return nullptr;
  vk_tmaterial3d *copy = vk_material3d_new();
  *copy = *material;
  // The assignment above copied every field, including those that belong to one record only. The
  // parent link, the count and the bitmap are replaced so that the two materials do not release
  // the same things twice. The texture handle and its index stay equal to the source's.
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copy->bitmap = vk_bitmap_copy(material->bitmap);
  return copy;
}

void vk_material3d_merge(vk_tmaterial3d *material, vk_tmaterial3d *source) {
  // Merging a material into itself would change nothing, so it ends here. The target's parent link
  // and reference count are left out of the copying below.
  if (material == nullptr || source == nullptr || material == source) return;
  material->animationtype = source->animationtype;
  material->flags = source->flags;
  material->handle3dindex = source->handle3dindex;
  material->handle3d = source->handle3d;
  material->animationspeed = source->animationspeed;
  material->animationsizex = source->animationsizex;
  material->animationsizey = source->animationsizey;
  material->animationnext = source->animationnext;
  // A source without a bitmap leaves the target's bitmap in place, although the other values have
  // already been taken over.
  if (source->bitmap == nullptr) return;
  // An existing bitmap is merged into and not replaced, so pointers to the target's bitmap record
  // remain valid.
  if (material->bitmap)
    vk_bitmap_merge(material->bitmap, source->bitmap);
  else
    material->bitmap = vk_bitmap_copy(source->bitmap);
}

vk_tmaterial3d *vk_material3d_load(const char *filename) {
  return vk_chunk3d::load<vk_tmaterial3d, vk_material3d_loadchunck>(filename);
}

vk_tmaterial3d *vk_material3d_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  // From here on the MATE chunk is open, and each way out of the function has to close it, the
  // successful one included.
  if (!open(filenum, filelen, "MATE", offset)) {
    say("vk_material3d_loadchunck() error: [MATE] not found!");
    return nullptr;
  }
  int version = 0;
  if (!readints(filenum, "VERS", &version)) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  // A chunk of a newer version is refused with null, not read as far as possible.
  if (version > vk_material3d_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_material3d_loadchunck() warning: newer version found.");
    return nullptr;
  }
  // MTRD is opened here only to prove that it exists and to learn where it ends; the bitmap loader
  // then finds the chunk again by itself.
  if (vk_filechunck_openread(filenum, filelen, "MTRD", 0) < 0) {
    say("vk_material3d_loadchunck() error: [MTRD] not found in [MATE]!");
    vk_filechunck_close(filenum);
    return nullptr;
  }
  // Closing gives the position from which PMAT is searched below, so only a PMAT after the MTRD is
  // accepted.
  int mtrdend = vk_filechunck_close(filenum);
  vk_tbitmap *bitmap = vk_bitmap_loadchunck(filenum, filelen, 0);
  if (bitmap == nullptr) {
    say("vk_material3d_loadchunck() error: [MTRD] not loaded in [MATE]!");
    vk_filechunck_close(filenum);
    return nullptr;
  }
  // The material is made only once its bitmap is loaded, so the failures above have no record to
  // release.
  vk_tmaterial3d *material = vk_material3d_new();
  material->bitmap = bitmap;
  // A missing PMAT is not fatal: the material is still returned with its bitmap, without flags or
  // animation.
  if (!open(filenum, filelen, "PMAT", mtrdend)) {
    say("vk_material3d_loadchunck() warning: [PMAT] not found in [MATE]!");
  } else {
    // The five values are, in order, animation type, flags, speed, size x and size y.
    int v[5] = {};
    vk_filechunck_read(filenum, v, sizeof v);
    vk_filechunck_close(filenum);
    // Stored values go through the setters' limits: the face submission shifts by the sizes.
    material->animationtype = v[0];
    material->flags = v[1];
    vk_material3d_setanimationspeed(material, v[2]);
    vk_material3d_setanimationsize(material, v[3], v[4]);
    // Version 1301 is prepared here, while 1302 and later are taken as stored.
    if (version < vk_material3d_preparedversion) vk_material3d_check(material);
  }
  vk_filechunck_close(filenum);
  return material;
}

vk_tmaterial3d *vk_material3d_create(const char *filename) {
  vk_tbitmap *bitmap = filename ? vk_bitmap_load(filename) : nullptr;
  if (bitmap == nullptr) return nullptr;
  vk_tmaterial3d *material = vk_material3d_new();
  material->bitmap = bitmap;
  vk_material3d_check(material);
  return material;
}

void vk_material3d_setbitmap(vk_tmaterial3d *material, vk_tbitmap *bitmap) {
  if (material == nullptr) return;
  // Setting the bitmap the material already holds must not free it, as the next line stores that
  // same pointer. A null bitmap simply takes the old one away.
  if (material->bitmap != bitmap) vk_bitmap_free(material->bitmap);
  material->bitmap = bitmap;
  // The preparation works on the bitmap passed in, so its size and depth may differ from what the
  // caller handed over.
  vk_material3d_check(material);
}

int vk_material3d_save(vk_tmaterial3d *, const char *) { return 0; }
int vk_material3d_savechunck(vk_tmaterial3d *, int) { return 0; }
int vk_material3d_edit(vk_tmaterial3d *) { return 0; }

// ---------------------------------------------------------------------------------------------
// Preparation

void vk_material3d_checkbitmap(vk_tbitmap *bitmap) {
  if (bitmap == nullptr) return;
  // The smaller side decides. A 300 x 200 bitmap is first made 200 x 200; side then grows 16, 32,
  // 64, 128 and stops because 256 exceeds 200, so the result is 128 x 128.
  int s = bitmap->sizex < bitmap->sizey ? bitmap->sizex : bitmap->sizey;
  if (bitmap->sizex != bitmap->sizey) vk_bitmap_changesize(bitmap, s, s);
  // Starting at 16 enlarges tiny pictures: 10 x 10 becomes 16 x 16. At the other end 5000 x 5000
  // stops at 4096.
  int side = 16;
  while (side < 4096 && side * 2 <= s) side *= 2;
  vk_bitmap_changesize(bitmap, side, side);
}

void vk_material3d_check(vk_tmaterial3d *material) {
  vk_tbitmap *bitmap = vk_material3d_getbitmap(material);
  // A bitmap of no pixels refers to a picture it does not own (an array reference): left as it is.
  if (bitmap == nullptr || bitmap->sizex < 1 || bitmap->sizey < 1) return;
  vk_material3d_checkbitmap(bitmap);
  // Bitmaps already packed with a method above 5 keep their depth and packing; only the size step
  // has applied to them.
  if (bitmap->crunch > 5) return;
  // Taken before any conversion, because the answer also selects the compression type further
  // down.
  int alpha = vk_bitmap_isalphapresent(bitmap);
  if (!alpha) {
    // Without alpha in use, 12 and 15 bits become 16, and 32 becomes 24, which drops the unused
    // channel. Depths not listed are kept.
    switch (bitmap->bitpixel) {
      case 12:
      case 15:
        vk_bitmap_convert(bitmap, 16);
        break;
      case 32:
        vk_bitmap_convert(bitmap, 24);
        break;
      case 8:
        // The fast test can report alpha where the full test found none. Going through 24 bits,
        // which has no room for alpha, and back to 8 rebuilds the picture without it.
        if (vk_bitmap_isalphapresentfast(bitmap)) {
          vk_bitmap_convert(bitmap, 24);
          vk_bitmap_convert(bitmap, 8);
        }
        break;
      default:
        break;
    }
  }
  // The choice comes from the system's property set. A missing key, like a value other than "rgb",
  // leads to the texture compression branch.
  const char *compression = vk_field_getnamedkeyvalue(vk_sys_getfield(), "importer_texturecompression");
  if (compression && vk_str_cmpcase(compression, "rgb") == 0) {
    vk_bitmap_crunch(bitmap, 6);
  } else {
    // The compression type has to be set before the crunch call that follows.
    vk_bitmap_setcrunchtc(alpha ? vk_bitmaptc_dct2 : vk_bitmaptc_dct1);
    vk_bitmap_crunch(bitmap, 7);  // the bitmap module packs with methods up to 6: the picture stays raw
  }
}

void vk_material3d_getrendertypefromname(const char *name, int *render) {
  // A prefix's place in this table is its render type, counted from 0: "nl_" is 0, "g_" is 7 and
  // "gmt_" is 20. Inserting or reordering entries would renumber the types. The closing underscore
  // keeps entries apart, so a name starting with "gmt_" does not match "gm_".
  static const char *const prefixes[] = {"nl_", "wr_", "f_",   "ft_",  "fa_",  "fs_",  "fu_",  "g_",  "gt_",
                                         "ga_", "gs_", "gu_",  "m_",   "mt_",  "ma_",  "ms_",  "mu_", "mb_",
                                         "mh_", "gm_", "gmt_", "gma_", "gms_", "gmu_", "gmb_", "gmh_"};
  if (name == nullptr || render == nullptr) return;
  vk_tstring text;
  vk_str_copy(text, name);
  for (int type = 0; type < static_cast<int>(sizeof prefixes / sizeof prefixes[0]); type++) {
    size_t n = strlen(prefixes[type]);
    // Names shorter than the prefix are skipped.
    if (strlen(text) < n) continue;
    // Five bytes hold the longest prefix, four characters, and its terminator; a longer prefix
    // would need a larger buffer.
    char head[5] = {};
    memcpy(head, text, n);
    if (vk_str_cmpcase(head, prefixes[type]) == 0) {
      *render = type;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Arrays

namespace {

// Releases the parent links of every record (the records are about to move or go).
void releaselinks(int count, vk_tmaterial3d *array) {
  for (int i = 0; array && i < count; i++) {
    vk_tmaterial3d *m = array + i;
    // The callback runs while the link is still set, and both fields are cleared afterwards, so a
    // later append or release does not call it again for the same parent.
    if (m->parentclass && m->deleteparentclass) m->deleteparentclass(m->parentclass);
    m->parentclass = nullptr;
    m->deleteparentclass = nullptr;
  }
}

// Appends a zero-filled record, the count and pointer written back.
vk_tmaterial3d *append(int *count, vk_ref<vk_tmaterial3d> *array) {
  // This must come before the insertion, which may move the block and leave the parents pointing
  // at the old records. Material pointers taken before an append may be stale after it; indexes
  // stay valid.
  releaselinks(*count, *array);
  vk_ref<void> pointer = array->get();
  // The old count is passed as the insertion index, which puts the new record last.
  void *cell = vk_array_insertcell(count, &pointer, sizeof(vk_tmaterial3d), *count, VK_HERE);
  *array = static_cast<vk_tmaterial3d *>(pointer.get());
  // The whole array is claimed, not just the new record, because a moved block may cover addresses
  // of freed stand-alone materials.
  vk_material3d_arrayclaim(*count, *array);
  return static_cast<vk_tmaterial3d *>(cell);
}

void freearray(int *count, vk_ref<vk_tmaterial3d> *array) {
  vk_ref<void> pointer = array->get();
  vk_array_free(count, &pointer, VK_HERE);
  *array = nullptr;
}

}  // namespace

vk_tmaterial3d *vk_material3d_arraygetmaterial(int count, vk_tmaterial3d *array, int index) {
  // A bad index gives null, which vk_material3d_arraygetbitmap passes on to a getter that accepts
  // it.
  return array && index >= 0 && index < count ? array + index : nullptr;
}

vk_tbitmap *vk_material3d_arraygetbitmap(int count, vk_tmaterial3d *array, int index) {
  return vk_material3d_getbitmap(vk_material3d_arraygetmaterial(count, array, index));
}

int vk_material3d_arraygetmaterialindex(int count, vk_tmaterial3d *array, vk_tmaterial3d *material) {
  // -1 stands for "not found", since 0 is a valid index.
  if (array == nullptr || material == nullptr) return -1;
  return vk_array_getcellindex(count, array, sizeof(vk_tmaterial3d), material);
}

void vk_material3d_arrayinsert(int *count, vk_ref<vk_tmaterial3d> *array, vk_tbitmap *bitmap) {
  if (count == nullptr || array == nullptr) return;
  vk_tmaterial3d *material = append(count, array);
  if (material == nullptr) return;
  // The record keeps the caller's bitmap itself, not a copy, and the preparation below changes it
  // in place.
  material->bitmap = bitmap;
  vk_material3d_check(material);
}

void vk_material3d_arrayinsertreference(int *count, vk_ref<vk_tmaterial3d> *array, const char *name,
                                        const void *palette, void *picture) {
  if (count == nullptr || array == nullptr) return;
  vk_tmaterial3d *material = append(count, array);
  if (material == nullptr) return;
  // The 1 x 1 bitmap is created only to obtain a complete record with a palette block. Its own
  // small picture is released and the caller's takes its place.
  vk_tbitmap *bitmap = vk_bitmap_create(name, 1, 1, 16);
  if (bitmap == nullptr) return;
  vk_mem_dealloc(bitmap->picture, VK_HERE);
  bitmap->picture = static_cast<uint8_t *>(picture);
  // Zero sizes mark the picture as borrowed: they make vk_material3d_check return before it
  // resamples, converts or packs anything.
  bitmap->sizex = 0;
  bitmap->sizey = 0;
  bitmap->size = 65536;
  // The whole block is cleared first, so without a palette the entries start at zero and not with
  // leftovers of the creation.
  memset(bitmap->ptrpalette, 0, vk_bitmap_paletteblocksize);
  if (palette) memcpy(bitmap->ptrpalette, palette, vk_bitmap_palettesize);
  vk_bitmap_updatepalette(bitmap);
  material->bitmap = bitmap;
  vk_material3d_check(material);
}

void vk_material3d_arrayfree(int *count, vk_ref<vk_tmaterial3d> *array) {
  if (count == nullptr || array == nullptr) return;
  // The parents are told while the records still exist; the next call gives up the block that
  // holds them.
  releaselinks(*count, *array);
  freearray(count, array);
}

void vk_material3d_arrayfreereference(int *count, vk_ref<vk_tmaterial3d> *array) {
  if (count == nullptr || array == nullptr) return;
  releaselinks(*count, *array);
  for (int i = 0; *array && i < *count; i++) {
    // The bitmap record and the palette block made for it go; the picture stays the caller's.
    vk_tbitmap *bitmap = (*array)[i].bitmap;
    if (bitmap == nullptr) continue;
    // The picture must be detached before the bitmap is freed, otherwise the caller's memory would
    // be released with it.
    bitmap->picture = nullptr;
    bitmap->size = 0;
    vk_bitmap_free(bitmap);
    (*array)[i].bitmap = nullptr;
  }
  // The block goes last, because the loop above still reads the bitmap pointers from its records.
  freearray(count, array);
}
