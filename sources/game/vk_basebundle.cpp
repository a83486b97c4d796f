// Bundles: the names, types, data, packing, property sets and user values of the level's
// bundles, and particle emitters made from "particleemitter" bundles.
#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"
#include "game/vk_baseintern.h"

using namespace vk_baseintern;

namespace {

// Unpacks the bundle's data in place. The packed bytes may come from a level file: they are
// read within their stored size only, and a bundle they do not unpack stays packed (false).
bool unpack(vk_tbasebundle *b) {
  // A bundle that is not packed, has no data or has no size counts as success, so
  // vk_base_getbundlepointer then returns the data pointer as it stands, null included.
  if (!b->crunch || !b->data || b->size <= 0) return true;
  uint8_t *out = static_cast<uint8_t *>(vk_mem_alloc(b->size, VK_HERE));
  if (out == nullptr) return false;
  // The unpacker takes the addresses of both pointers, so it works on copies: out keeps the start
  // of the new block, needed to free it on failure or store it on success.
  const uint8_t *src = b->data;
  uint8_t *dst = out;
  if (!vk_crunch_unpackchecked(&src, b->crunchsize, &dst, b->size, 0, b->crunch)) {
    vk_mem_dealloc(out, VK_HERE);
    char line[vk_stringsize];
    snprintf(line, sizeof line, "vk_base_getbundlepointer() error: bundle data is corrupt: %.256s", b->name);
    vk_consolsink_print(line, 0);
    return false;
  }
  // The packed block is released only once unpacking has succeeded, so each failure above leaves
  // the bundle as it was and a later call can try again.
  vk_mem_dealloc(b->data, VK_HERE);
  b->data = out;
  b->crunch = 0;
  // With crunch at 0 the stored size equals the unpacked size, the same state
  // vk_base_setbundledata leaves.
  b->crunchsize = b->size;
  return true;
}

void copyname(char *to, const char *from) {
  // Clearing all 64 bytes and copying at most 63 keeps the last byte zero, so a 70-character name
  // is cut to 63 and still terminated. A null source gives an empty string.
  memset(to, 0, vk_base_bundlenamesize);
  if (from) strncpy(to, from, vk_base_bundlenamesize - 1);
}

}  // namespace

// This getter can change the bundle: a packed one gets a new data block and its old block is
// freed. The bundle still owns the result, which is valid until its data is replaced or packed
// again.
void *vk_base_getbundlepointer(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr || !unpack(b)) return nullptr;
  return b->data;
}

char *vk_base_getbundlename(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->name : nullptr;
}
void vk_base_setbundlename(vk_tbase *base, int index, const char *name) {
  if (vk_tbasebundle *b = vk_base_getindexedbundle(base, index)) copyname(b->name, name);
}
char *vk_base_getbundletype(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->type : nullptr;
}
void vk_base_setbundletype(vk_tbase *base, int index, const char *type) {
  if (vk_tbasebundle *b = vk_base_getindexedbundle(base, index)) copyname(b->type, type);
}
int vk_base_getbundlesize(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->size : 0;
}
void vk_base_setbundledata(vk_tbase *base, int index, void *buffer, int size) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr) return;
  // Like a bad index, a negative size is refused before anything is freed or stored, so the caller
  // still owns the buffer.
  if (size < 0) {
    vk_consolsink_print("vk_base_setbundledata() error: negative size!", 0);
    return;
  }
  // The bundle owns its data: what it held before goes, unless it is the buffer given.
  if (b->data.get() != buffer) vk_mem_dealloc(b->data, VK_HERE);
  b->data = static_cast<uint8_t *>(buffer);
  b->size = b->crunchsize = size;
  b->crunch = 0;
}
int vk_base_getbundlecrunch(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->crunch : 0;
}
void vk_base_crunchbundle(vk_tbase *base, int index, int crunchnumber) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr || crunchnumber < 0 || crunchnumber > 6 || b->size <= 0 || !b->data) return;
  if (crunchnumber == b->crunch) return;
  // Packing starts from plain bytes, so going from method 2 to 5 unpacks first and then packs with
  // 5. If a later step fails, the bundle stays unpacked with crunch 0.
  if (!unpack(b) || crunchnumber == 0) return;
  int room = vk_crunch_getsize(b->size);
  uint8_t *buffer = static_cast<uint8_t *>(vk_mem_alloc(room, VK_HERE));
  if (buffer == nullptr) return;
  // Goes in as the unpacked length and is read back as the packed length; a local copy keeps
  // b->size unpacked, which unpack needs to size its block.
  int size = b->size;
  if (!vk_crunch_pack(b->data, buffer, 0, &size, crunchnumber)) {
    vk_mem_dealloc(buffer, VK_HERE);
    return;
  }
  vk_mem_dealloc(b->data, VK_HERE);
  // Trims the block from the room reserved for packing to the bytes really used.
  b->data = static_cast<uint8_t *>(vk_mem_realloc(buffer, size, VK_HERE));
  b->crunchsize = size;
  b->crunch = crunchnumber;
}
vk_tfield *vk_base_getbundlefield(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->field.get() : nullptr;
}
void vk_base_setbundlefield(vk_tbase *base, int index, vk_tfield *field) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr) return;
  // Giving the bundle the set it already holds must not free it; a null field just drops the old
  // set.
  if (b->field.get() != field) vk_field_free(b->field);
  b->field = field;
}
int vk_base_getbundleuserid(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->userid : 0;
}
void vk_base_setbundleuserid(vk_tbase *base, int index, int id) {
  if (vk_tbasebundle *b = vk_base_getindexedbundle(base, index)) b->userid = id;
}
void *vk_base_getbundleuserpointer(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  return b ? b->userpointer.get() : nullptr;
}
void vk_base_setbundleuserpointer(vk_tbase *base, int index, void *pointer) {
  if (vk_tbasebundle *b = vk_base_getindexedbundle(base, index)) b->userpointer = pointer;
}

vk_tparticleemitter *vk_base_createparticleemitterfrombundle(vk_tbase *base, int index) {
  vk_tbasebundle *b = vk_base_getindexedbundle(base, index);
  if (b == nullptr || vk_str_cmpcase(b->type, "particleemitter") != 0) return nullptr;
  char name[vk_stringsize];
  vk_sys_getfiletmp(name);
  void *data = vk_base_getbundlepointer(base, index);
  if (data == nullptr) return nullptr;
  // The emitter loader takes a file name, so the bytes are registered under a temporary one for
  // the length of the load. b->size is right here because the data was unpacked just above.
  vk_filememory_directinstall(name, data, b->size, 1);
  vk_tparticleemitter *e = S().particleemitterload(name);
  vk_filememory_uninstall(name);
  if (e) {
    int material = S().worldgetnamedmaterial3dindex(base->world3d, S().particleemittergetmaterialname(e));
    S().particleemittersetmaterial(e, material);
    S().particleemittersetmodel(e, vk_base_getnamedmodel(base, S().particleemittergetmodelname(e)));
  }
  return e;
}
