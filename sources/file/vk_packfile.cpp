// Packed files.
#include "file/vk_packfile.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "script/vk_pimscript.h"

namespace {

enum {
  kerrorcolour = 0x8000,
  kheader = 8,
  kanywhere = 0x7FFFFFFF,  // search limit of sub-chunks: the enclosing chunk bounds them
  kmaxunpacked = 1 << 28,  // largest unpacked size a pack may announce
  koldname = 16,           // older layout: the name field, then method, sizes and data at 36
  kolddata = 36,
};

// What a pack's header says.
struct header {
  // Zero marks the older layout, which vk_packfile_load reads without deciphering.
  int version;
  // Pack method, accepted only from 0 to 6, and handed as it is to vk_crunch_unpackchecked.
  int pack;
  int crypttype;
  vk_tstring name;
  int packedsize;
  int size;
  int data;  // file position of the packed bytes
};

// Only kfound means the header passed every check; after the other two its fields may be partly
// filled and must not be used.
enum { kabsent = 0, kfound = 1, kdamaged = 2 };

// Looks for the tag inside the chunk that is currently open and reads one int, or two when b is
// given, from just past the 8-byte chunk header. A missing chunk returns before anything is
// opened; once opened, the chunk is closed even when a read falls short, so the nesting stays
// balanced for the next search.
bool readintchunk(int file, const char *tag, int *a, int *b = nullptr) {
  int start = vk_filechunck_openread(file, kanywhere, tag, 0);
  if (start < 0) return false;
  vk_filechunck_seek(file, start + kheader, 0);
  bool ok = vk_filechunck_readint(file, a) == 4 && (b == nullptr || vk_filechunck_readint(file, b) == 4);
  vk_filechunck_close(file);
  return ok;
}

// Reads the header of the open pack file. kabsent: no PAKF chunk, or a newer version (warned);
// kdamaged: chunks missing, or sizes that do not fit the file (nothing printed here).
int readheader(int file, int filesize, const char *caller, header *h) {
  memset(h, 0, sizeof *h);
  if (vk_filechunck_openread(file, filesize, "PAKF", 0) < 0) return kabsent;
  int state = vk_filechunck_readversion(file, caller, &h->version);
  // A version newer than this reader accepts is reported as absent rather than damaged, so
  // openpack adds no damage message to the warning.
  if (state == -2) {
    vk_filechunck_close(file);
    return kabsent;
  }
  if (state < 0) {
    // The older layout: fields at fixed offsets from the start of the file.
    vk_filechunck_close(file);
    h->version = 0;
    vk_file_seek(file, kheader, 0);
    // The name field spans bytes 8 to 23, so the three ints that follow sit at 24, 28 and 32, and
    // the packed data starts at 36. The reads must keep this order because each one continues
    // where the last stopped.
    bool ok = vk_file_read(file, h->name, koldname) == koldname;
    // The field may fill all 16 bytes without a terminator, so its last byte is forced to zero.
    h->name[koldname - 1] = 0;
    ok = ok && vk_file_readint(file, &h->pack) == 4 && vk_file_readint(file, &h->packedsize) == 4 &&
         vk_file_readint(file, &h->size) == 4;
    h->data = kolddata;
    // Subtracting from the file size avoids the overflow that adding 36 to a huge packed size
    // could cause. In a file shorter than 36 bytes the limit is negative, so every size is
    // refused.
    if (!ok || h->packedsize < 0 || h->packedsize > filesize - kolddata) return kdamaged;
  } else {
    // The chain stops at the first chunk that fails, and NAME and DATA are then not looked for.
    bool ok = readintchunk(file, "PACK", &h->pack) && readintchunk(file, "CRYP", &h->crypttype) &&
              readintchunk(file, "DSIZ", &h->packedsize, &h->size);
    int start = ok ? vk_filechunck_openread(file, kanywhere, "NAME", 0) : -1;
    if (start >= 0) {
      vk_filechunck_seek(file, start + kheader, 0);
      // The string encoding depends on the version: 8529 still takes the old reader, 8530 the
      // newer one.
      int n = h->version > 8529 ? vk_filechunck_readpackedstring(file, h->name)
                                : vk_filechunck_readpackedstringold(file, h->name);
      ok = n >= 0;
      vk_filechunck_close(file);
    } else {
      ok = false;
    }
    start = ok ? vk_filechunck_openread(file, kanywhere, "DATA", 0) : -1;
    if (start >= 0) {
      h->data = start + kheader;
      // The packed bytes must fit in what DATA holds after its header: with the chunk at 100 and
      // its end at 158, data is 108 and at most 50 bytes are accepted.
      ok = h->packedsize >= 0 && h->packedsize <= vk_filechunck_getcurrentend(file) - h->data;
      vk_filechunck_close(file);
    } else {
      ok = false;
    }
    // Closes PAKF before the result is judged, so damaged and good packs both leave no chunk open.
    vk_filechunck_close(file);
    if (!ok) return kdamaged;
  }
  // Applies to both layouts and bounds the allocation vk_packfile_load makes from the announced
  // size. A size of 0 is allowed.
  if (h->pack < 0 || h->pack > 6 || h->size < 0 || h->size > kmaxunpacked) return kdamaged;
  return kfound;
}

// Opens the pack for reading and reads its header; the handle (to be closed) or -1.
int openpack(const char *filesrc, const char *caller, header *h, int *state) {
  *state = kabsent;
  memset(h, 0, sizeof *h);
  int filesize = vk_file_getsize(filesrc);
  if (filesize <= 0) return -1;
  int file = -1;
  vk_file_open(filesrc, &file, 1);
  if (vk_file_error != 0 || file < 0) return -1;
  *state = readheader(file, filesize, caller, h);
  if (*state == kdamaged) {
    vk_tstring line;
    vk_str_copy(line, caller);
    vk_str_append(line, "() error: damaged pack: ");
    vk_str_append(line, filesrc);
    vk_winbox_printmessage(line, kerrorcolour);
  }
  // The handle is returned for absent and damaged packs too, so callers must close it whatever the
  // state says.
  return file;
}

}  // namespace

// Reads the header only, so no password is needed. Outputs are cleared first and keep those values
// on any failure; each may be null.
void vk_packfile_getinfo(const char *filesrc, char *filename, int *crunch, int *crypttype, int *size) {
  if (filename) filename[0] = 0;
  if (crunch) *crunch = 0;
  if (crypttype) *crypttype = 0;
  if (size) *size = 0;
  header h;
  int state;
  int file = openpack(filesrc, "vk_packfile_getinfo", &h, &state);
  if (file < 0) return;
  vk_file_close(file);
  if (state != kfound) return;
  if (filename) vk_str_copy(filename, h.name);
  if (crunch) *crunch = h.pack;
  if (crypttype) *crypttype = h.crypttype;
  if (size) *size = h.size;
}

// Returns the unpacked size, so 0 stands for failure as well as for an empty pack; a non-null
// buffer tells them apart. The caller owns that buffer and releases it with vk_mem_dealloc.
int vk_packfile_load(const char *filesrc, char *filename, uint8_t **buffer, int *size, const char *password) {
  if (filename) filename[0] = 0;
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  header h;
  int state;
  int file = openpack(filesrc, "vk_packfile_load", &h, &state);
  if (file < 0) return 0;
  if (state != kfound) {
    vk_file_close(file);
    return 0;
  }
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(h.packedsize > 0 ? h.packedsize : 1, VK_HERE));
  vk_file_seek(file, h.data, 0);
  bool ok = vk_file_read(file, block, h.packedsize) == h.packedsize;
  vk_file_close(file);
  if (h.version != 0) {
    // The seed is set again before each decryption, so the result does not depend on what was
    // deciphered earlier.
    vk_crypt_setseed(static_cast<int>(vk_crypt_seedstart));
    vk_crypt_decrypt(h.packedsize, block, password ? password : "", h.crypttype);
  }
  uint8_t *out = static_cast<uint8_t *>(vk_mem_alloc(h.size > 0 ? h.size : 1, VK_HERE));
  if (ok) {
    // The unpacker takes both pointers by address and may advance them, so copies are passed and
    // block and out stay valid for release.
    const uint8_t *src = block;
    uint8_t *dst = out;
    ok = vk_crunch_unpackchecked(&src, h.packedsize, &dst, h.size, 0, h.pack) != 0;
  }
  vk_mem_dealloc(block, VK_HERE);
  if (!ok) {
    vk_mem_dealloc(out, VK_HERE);
    vk_tstring line;
    vk_str_copy(line, "vk_packfile_load() error: damaged data: ");
    vk_str_append(line, filesrc);
    vk_winbox_printmessage(line, kerrorcolour);
    return 0;
  }
  if (filename) vk_str_copy(filename, h.name);
  if (buffer)
    *buffer = out;
  else
    vk_mem_dealloc(out, VK_HERE);
  if (size) *size = h.size;
  return h.size;
}

// The pack is loaded in full before the target is touched, so a missing or damaged pack leaves an
// existing target as it was.
void vk_packfile_decrunchfile(const char *filedst, const char *filesrc, const char *password) {
  if (filedst == nullptr || filedst[0] == 0) {
    vk_winbox_printmessage("vk_packfile_decrunchfile() error: no target file.", kerrorcolour);
    return;
  }
  uint8_t *buffer = nullptr;
  int size = 0;
  vk_packfile_load(filesrc, nullptr, &buffer, &size, password);
  // Tests the buffer and not the size, so an empty pack still produces an empty target file.
  if (buffer == nullptr) return;
  vk_file_kill(filedst);
  int file = -1;
  vk_file_open(filedst, &file, 0);
  if (vk_file_error == 0 && file >= 0) {
    if (size > 0) vk_file_write(file, buffer, size);
    vk_file_close(file);
  }
  vk_mem_dealloc(buffer, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Script operations. The writing operations read their arguments and do nothing.

namespace {

using namespace vk_pimscript;

const vk_tpimbinding packfiletable[] = {
    vk_pim_bindint("vk_packfile_ginstall", vk_packfile_ginstall),
    vk_pim_bindint("vk_packfile_getinfo",
                   [] {
                     int crunch = 0, crypttype = 0, size = 0;
                     vk_packfile_getinfo(S(0), C(1), &crunch, &crypttype, &size);
                     vk_pim_setargumentint(2, crunch);
                     vk_pim_setargumentint(3, crypttype);
                     vk_pim_setargumentint(4, size);
                     return 0;
                   }),
    vk_pim_bindint("vk_packfile_load",
                   [] {
                     uint8_t *buffer = nullptr;
                     int size = 0;
                     vk_packfile_load(S(0), C(1), &buffer, &size, S(4));
                     // The unpacked buffer passes to the script through argument 2; nothing here
                     // releases it.
                     vk_pim_setargumentvoid(2, buffer);
                     vk_pim_setargumentint(3, size);
                     // The size reaches the script only through argument 3, since the operation
                     // itself returns 0.
                     return 0;
                   }),
    vk_pim_bindint("vk_packfile_decrunchfile",
                   [] {
                     vk_packfile_decrunchfile(S(0), S(1), S(2));
                     return 0;
                   }),
    vk_pim_bindint("vk_packfile_save",
                   [] {
                     S target(0), name(1), password(5);
                     (void)P(2), (void)I(3), (void)I(4), (void)I(6);
                     return 0;
                   }),
    vk_pim_bindint("vk_packfile_crunchfile",
                   [] {
                     S destination(0), source(1), password(3);
                     (void)I(2), (void)I(4);
                     return 0;
                   }),
};

}  // namespace

// The entry count is computed from the table, so a new binding needs only its row there.
int vk_packfile_importcb() {
  return vk_pim_importmodule("vk_packfile", packfiletable, sizeof packfiletable / sizeof packfiletable[0]);
}
int vk_packfile_ginstall() { return vk_packfile_importcb(); }
