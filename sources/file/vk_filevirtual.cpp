// Virtual file archives.
#include "file/vk_filevirtual.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_crypt.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filechunckprivate.h"
#include "file/vk_filememory.h"
#include "file/vk_filescriptwrap.h"
#include "script/vk_pimscript.h"

namespace {

enum {
  kerrorcolour = 0x8000,
  // Bytes between the start of a chunk, as vk_filechunck_openread returns it, and the chunk's
  // data: a chunk found at 100 has its data from 108.
  kheader = 8,
  kanywhere = 0x7FFFFFFF,  // search limit of sub-chunks: the enclosing chunk bounds them
  kcrcblock = 65536,
  kcrcfirstversion = 12882,  // checksums cover archives from this version on
};

// The mounted archives in mounting order (a dynamic free list of records).
vk_txarray *g_list = nullptr;

// A list that is not installed counts as empty. The loops and index checks below rely on this and
// make no null test of their own.
int count() { return g_list ? vk_xarray_getnbcell(g_list) : 0; }
vk_tfilevirtual *cell(int i) { return static_cast<vk_tfilevirtual *>(vk_xarray_getcell(g_list, i, 0)); }

// Compares addresses without reading through v, so it can tell whether a pointer given by a caller
// is a mounted record. An address that is not in the list gives -1.
int indexof(const vk_tfilevirtual *v) {
  for (int i = 0; i < count(); i++)
    if (cell(i) == v) return i;
  return -1;
}

void printerror(const char *function, const char *text, const char *name) {
  vk_tstring line;
  vk_str_copy(line, function);
  vk_str_append(line, text);
  if (name) vk_str_append(line, name);
  vk_winbox_printmessage(line, kerrorcolour);
}

// Unmounts the record at index i.
void unmount(int i) {
  vk_tfilevirtual *v = cell(i);
  // The attached object goes first, while the handle, directory and name still exist.
  if (v->parentclass && v->deleteparentclass) v->deleteparentclass(v->parentclass);
  if (v->handle >= 0) vk_file_close(v->handle);
  // The fields are tested because vk_filevirtual_insert also comes here to undo a mount that
  // stopped halfway, when there may be no directory yet.
  if (v->directory) vk_stringarray_free(v->directory);
  if (v->name) vk_mem_dealloc(v->name, VK_HERE);
  vk_xarray_deletecell(g_list, i, VK_HERE);
}

// The file module's lookup: the member's archive handle, index, first byte and size.
int archivefind(const char *name, int *archivehandle, int *index, int *start, int *size) {
  int member = 0;
  vk_tfilevirtual *v = vk_filevirtual_findfile(name, &member);
  if (v == nullptr) return 0;
  *archivehandle = v->handle;
  *index = member;
  *start = vk_stringarray_getuserid(v->directory, member);
  *size = vk_stringarray_getuservalue(v->directory, member);
  return 1;
}

// The enciphered directory: the SARR chunk's data is a whole SARR chunk.
vk_tstringarray *readcipheredirectory(int file, const char *password, int crypttype) {
  int start = vk_filechunck_openread(file, kanywhere, "SARR", 0);
  if (start < 0) return nullptr;
  // What is left of the chunk after its header: a chunk from 100 to 400 holds 292 bytes of data.
  int n = vk_filechunck_getcurrentend(file) - start - kheader;
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(n > 0 ? n : 1, VK_HERE));
  vk_filechunck_seek(file, start + kheader, 0);
  bool ok = vk_filechunck_read(file, block, n) == n;
  vk_filechunck_close(file);
  vk_tstringarray *directory = nullptr;
  if (ok && n > 0) {
    // The seed is set to its starting value for each directory, so that decrypting does not depend
    // on an earlier use of the cipher.
    vk_crypt_setseed(static_cast<int>(vk_crypt_seedstart));
    vk_crypt_decrypt(n, block, password ? password : "", crypttype);
    vk_tstring temporary;
    vk_sys_getfiletmp(temporary);
    // vk_stringarray_load takes a file name, so the deciphered block is registered as a memory
    // file under a temporary name. The constant type lends the block without copying it, and this
    // function stays its owner.
    vk_filememory_directinstall(temporary, block, n, vk_filememory_typeconstant);
    directory = vk_stringarray_load(temporary);
    // Must come before the block is freed below, since the entry points into it. With the constant
    // type only the array's record goes, so the block is freed once.
    vk_filememory_uninstall(temporary);
  }
  vk_mem_dealloc(block, VK_HERE);
  return directory;
}

// Every member must lie inside the file once its offset is made absolute.
bool rebase(vk_tstringarray *directory, int offset, int filesize) {
  for (int i = 0; i < vk_stringarray_getnbstring(directory); i++) {
    // Summed in 64 bits so that a large stored start plus a large offset cannot wrap around and
    // pass the test.
    int64_t start = static_cast<int64_t>(vk_stringarray_getuserid(directory, i)) + offset;
    int size = vk_stringarray_getuservalue(directory, i);
    // A member may end exactly at the end of the file: with offset 1000, start 200 and size 50, a
    // file of 1250 bytes passes and one of 1249 is refused.
    if (start < 0 || size < 0 || start + size > filesize) return false;
    // Starts are changed in place as the loop goes. After a refusal the directory is partly
    // converted and must be thrown away, as vk_filevirtual_insert does, and a second run would add
    // the offset twice.
    vk_stringarray_setuserid(directory, i, static_cast<int>(start));
  }
  return true;
}

// Opens an archive file at offset 0 and its FVRT chunk, reads the version; the handle or -1.
// version: -1 without FVRT, 0 without VERS.
// Opens an archive file by name and its FVRT chunk: *opened says whether FVRT was found (it is
// then open), *version holds its VERS value, whatever its sign (0 without VERS).
int openarchive(const char *filename, bool *opened, int *version) {
  *opened = false;
  *version = 0;
  int size = vk_file_getsize(filename);
  if (size <= 0) return -1;
  int file = -1;
  vk_file_open(filename, &file, 0);
  if (vk_file_error != 0 || file < 0) return -1;
  if (vk_filechunck_openread(file, size, "FVRT", 0) >= 0) {
    *opened = true;
    vk_filechunckprivate_readint(file, kanywhere, "VERS", version);
  }
  // A file without FVRT is still returned open, so a handle of 0 or more must go to closearchive
  // together with the opened flag.
  return file;
}

// The checksum of the bytes from..end of an open file into the eight words of state; false when
// a read came up short.
bool digest(int file, int from, int end, int state[8]) {
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(kcrcblock, VK_HERE));
  vk_file_seek(file, from, 0);
  bool ok = true;
  // The state is carried from block to block and starts from what the caller put in it. When from
  // is not below end, nothing is read, the state stays as it was and the result is true.
  for (int at = from; at < end && ok;) {
    // The last block is cut to what remains: 150000 bytes are taken as 65536, 65536 and 18928.
    int n = end - at < kcrcblock ? end - at : kcrcblock;
    ok = vk_file_read(file, block, n) == n;
    if (ok)
      vk_dsp_getcrc256(&state[0], &state[1], &state[2], &state[3], &state[4], &state[5], &state[6], &state[7], block,
                       n);
    at += n;
  }
  vk_mem_dealloc(block, VK_HERE);
  return ok;
}

void closearchive(int file, bool opened) {
  if (opened) vk_filechunck_close(file);
  vk_file_close(file);
}

}  // namespace

void vk_filevirtual_install() {
  // A repeated call keeps the list and the archives in it.
  if (g_list == nullptr) g_list = vk_xarray_newdynamicfreelist(sizeof(vk_tfilevirtual), VK_HERE);
  vk_file_setarchivefind(archivefind);
}

void vk_filevirtual_uninstall() {
  // The lookup is withdrawn before the list is freed, so that the file module is not left calling
  // into it.
  vk_file_setarchivefind(nullptr);
  if (g_list) vk_xarray_free(g_list, VK_HERE);
  g_list = nullptr;
}

vk_tfilevirtual *vk_filevirtual_insert(const char *filevirtualname, int offset, const char *password, int crypttype) {
  static const char *function = "vk_filevirtual_insert()";
  if (g_list == nullptr || filevirtualname == nullptr) return nullptr;
  int filesize = vk_file_getsize(filevirtualname);
  if (filesize <= 0) return nullptr;
  int file = -1;
  vk_file_open(filevirtualname, &file, 1);
  if (vk_file_error != 0 || file < 0) return nullptr;

  // Fields not assigned here, such as directory and parentclass, are expected to be zero in a new
  // cell, because unmount tests them.
  vk_tfilevirtual *v = static_cast<vk_tfilevirtual *>(vk_xarray_insertcellend(g_list, VK_HERE));
  // Stored at once so that the unmount at the end closes the file on a refusal.
  v->handle = file;
  // An appended archive that is not there (a plain executable) is no damage: it is passed over quietly.
  bool appended = offset == -1;
  // An offset of -1 asks for an archive appended to another file, with its offset stored in the
  // file's last four bytes: in a file of 5000 bytes it is read at 4996. A file that is too short
  // or a failed read leaves -1, which the range test below refuses.
  if (offset == -1) {
    offset = -1;
    if (filesize >= 4) {
      vk_file_seek(file, filesize - 4, 0);
      if (vk_file_readint(file, &offset) != 4) offset = -1;
      vk_file_seek(file, 0, 0);
    }
  }
  int length = static_cast<int>(strlen(filevirtualname));
  v->name = static_cast<char *>(vk_mem_copyalloc(filevirtualname, length + 1, VK_HERE));

  bool ok = false;
  const char *problem = " error: damaged archive: ";  // the line of a refusal, followed by the name
  const char *subject = filevirtualname;
  // The tests run left to right, so no chunk is opened for an offset outside the file. A true
  // result also means that FVRT is open and has to be closed.
  bool found = offset >= 0 && offset < filesize && vk_filechunck_openread(file, filesize, "FVRT", offset) >= 0;
  if (found) {
    int version = 0;
    vk_filechunckprivate_readint(file, kanywhere, "VERS", &version);
    if (version > vk_filevirtual_version) {
      problem = " error: newer version found.";
      subject = nullptr;
    } else if (vk_filechunck_openread(file, kanywhere, "FILE", 0) >= 0) {
      // FILE is opened only to see that it exists, and closed so that the directory is searched
      // for in FVRT and not inside FILE.
      vk_filechunck_close(file);
      // Archives after the last plain version have an enciphered directory even when crypttype is
      // 0; a nonzero crypttype selects this path for older ones too.
      if (crypttype != 0 || version > vk_filevirtual_lastplainversion) {
        v->directory = readcipheredirectory(file, password, crypttype);
        if (v->directory == nullptr) {
          vk_winbox_printconsol("vk_filevirtual_insert() warning: file allocation not found, wrong password:");
          vk_winbox_printconsol(filevirtualname);
          // The two lines above have already reported the refusal, so the common error line is
          // left out.
          problem = nullptr;
        }
      } else {
        v->directory = vk_stringarray_loadchunck(file, kanywhere, 0);
      }
      if (v->directory) {
        // Stored starts count from the beginning of the archive. After this they are positions in
        // the file, which archivefind and vk_filevirtual_getfileoffset hand out as they stand.
        ok = rebase(v->directory, offset, filesize);
        if (!ok) problem = " error: file allocation out of bounds: ";
      }
    }
    vk_filechunck_close(file);
  }
  if (ok) return v;
  // Only a missing FVRT is passed over; an appended archive that is found but refused keeps its
  // message.
  if (appended && !found) problem = nullptr;
  if (problem) printerror(function, problem, subject);
  unmount(indexof(v));
  return nullptr;
}

void vk_filevirtual_delete(vk_tfilevirtual *filevirtual) {
  if (filevirtual == nullptr) return;
  // The pointer may come straight from a script, so it is looked up before anything is read
  // through it.
  int i = indexof(filevirtual);
  if (i < 0) {
    vk_winbox_printmessage("vk_filevirtual_delete() error: not a mounted archive.", kerrorcolour);
    return;
  }
  unmount(i);
}

int vk_filevirtual_getnbfilevirtual() { return count(); }

vk_tfilevirtual *vk_filevirtual_getindexedfilevirtual(int index) {
  return index >= 0 && index < count() ? cell(index) : nullptr;
}

vk_tfilevirtual *vk_filevirtual_getnamedfilevirtual(const char *filevirtualname) {
  if (filevirtualname == nullptr) return nullptr;
  for (int i = count() - 1; i >= 0; i--)
    if (vk_str_cmpcase(cell(i)->name, filevirtualname) == 0) return cell(i);
  return nullptr;
}

vk_tfilevirtual *vk_filevirtual_findfile(const char *name, int *index) {
  if (index) *index = 0;
  if (name == nullptr) return nullptr;
  // The archive mounted last wins: a member in it hides one of the same name in earlier archives.
  for (int i = count() - 1; i >= 0; i--) {
    int member = vk_stringarray_getstringindexcase(cell(i)->directory, name);
    if (member >= 0) {
      if (index) *index = member;
      return cell(i);
    }
  }
  return nullptr;
}

int vk_filevirtual_getnbfile(vk_tfilevirtual *v) { return v ? vk_stringarray_getnbstring(v->directory) : 0; }
char *vk_filevirtual_getfilename(vk_tfilevirtual *v, int index) {
  return v ? vk_stringarray_getstring(v->directory, index) : nullptr;
}
int vk_filevirtual_getnamedfile(vk_tfilevirtual *v, const char *filename) {
  return v ? vk_stringarray_getstringindexcase(v->directory, filename) : -1;
}
int vk_filevirtual_getfileoffset(vk_tfilevirtual *v, int index) {
  return v ? vk_stringarray_getuserid(v->directory, index) : 0;
}
int vk_filevirtual_getfilesize(vk_tfilevirtual *v, int index) {
  return v ? vk_stringarray_getuservalue(v->directory, index) : 0;
}
int vk_filevirtual_gethandle(vk_tfilevirtual *v) { return v ? v->handle : 0; }
void vk_filevirtual_sethandle(vk_tfilevirtual *v, int handle) {
  if (v) v->handle = handle;
}
char *vk_filevirtual_getname(vk_tfilevirtual *v) { return v ? v->name : nullptr; }
void *vk_filevirtual_getparentclass(vk_tfilevirtual *v) { return v ? v->parentclass : nullptr; }
void vk_filevirtual_setparentclass(vk_tfilevirtual *v, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (v == nullptr) return;
  // The pair is kept for unmount, which passes parentclass to the callback when both are set. With
  // a null callback the object is left to its owner.
  v->parentclass = parentclass;
  v->deleteparentclass = deleteparentclass;
}

int vk_filevirtual_readversion(const char *filename) {
  bool opened;
  int version;
  int file = openarchive(filename, &opened, &version);
  if (file < 0) return 0;
  closearchive(file, opened);
  return version > 0 ? version : 0;
}

void vk_filevirtual_readsign256(const char *filename, int *value0, int *value1, int *value2, int *value3, int *value4,
                                int *value5, int *value6, int *value7) {
  int *out[8] = {value0, value1, value2, value3, value4, value5, value6, value7};
  // Cleared first so that an early return or a refusal below leaves zeros. A null pointer is
  // allowed for a value the caller does not want.
  for (int *p : out)
    if (p) *p = 0;
  bool opened;
  int version;
  int file = openarchive(filename, &opened, &version);
  if (file < 0) return;
  if (!opened) {
    // No archive: nothing to read.
  } else if (version > vk_filevirtual_version) {
    printerror("vk_filevirtual_readsign256()", " error: newer version found.", nullptr);
  } else {
    int start = vk_filechunck_openread(file, kanywhere, "SIGN", 0);
    if (start >= 0) {
      vk_filechunck_seek(file, start + kheader, 0);
      int values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      bool ok = true;
      for (int &value : values) ok = ok && vk_filechunck_readint(file, &value) == 4;
      vk_filechunck_close(file);
      // The eight words are handed over together or not at all: a sign cut short leaves zeros.
      for (int i = 0; i < 8 && ok; i++)
        if (out[i]) *out[i] = values[i];
    }
  }
  closearchive(file, opened);
}

void vk_filevirtual_calculatecrc256(const char *filename, int *value0, int *value1, int *value2, int *value3,
                                   int *value4, int *value5, int *value6, int *value7) {
  int *out[8] = {value0, value1, value2, value3, value4, value5, value6, value7};
  bool opened;
  int version;
  int file = openarchive(filename, &opened, &version);
  if (file < 0) return;
  int from = -1;
  if (!opened) {
    // No archive: the values stay as given.
  } else if (version > vk_filevirtual_version) {
    printerror("vk_filevirtual_calculatecrc256()", " error: newer version found.", nullptr);
  } else if (version < kcrcfirstversion) {
    printerror("vk_filevirtual_calculatecrc256()", " error: older version found.", nullptr);
  } else {
    int start = vk_filechunck_openread(file, kanywhere, "FILE", 0);
    if (start >= 0) {
      from = start + kheader;
      vk_filechunck_close(file);
    }
  }
  // This handle served only to find where the data starts. The file is opened again below and read
  // as plain bytes, outside the chunk functions.
  closearchive(file, opened);
  if (from < 0) return;
  int state[8];
  // The given values are the starting state, so they affect the result; a null pointer starts its
  // word at 0.
  for (int i = 0; i < 8; i++) state[i] = out[i] ? *out[i] : 0;
  vk_file_open(filename, &file, 0);
  if (vk_file_error != 0 || file < 0) return;
  // The range runs from the data of FILE to the end of the file, not just to the end of that
  // chunk.
  digest(file, from, vk_file_getsize(filename), state);
  vk_file_close(file);
  for (int i = 0; i < 8; i++)
    if (out[i]) *out[i] = state[i];
}

int vk_filevirtual_readmountedsign256(vk_tfilevirtual *v, int crc[8], int sign[8]) {
  for (int i = 0; i < 8; i++) crc[i] = sign[i] = 0;
  // The list is searched before the handle is read, so a pointer that is not mounted gives 0
  // without being followed.
  if (v == nullptr || indexof(v) < 0 || v->handle < 0) return 0;
  const int file = v->handle;
  vk_file_seek(file, 0, 2);
  const int end = vk_file_getpos(file);
  int from = -1;
  if (end > 0 && vk_filechunck_openread(file, end, "FVRT", 0) >= 0) {
    int version = 0;
    vk_filechunckprivate_readint(file, kanywhere, "VERS", &version);
    if (version >= kcrcfirstversion && version <= vk_filevirtual_version) {
      int start = vk_filechunck_openread(file, kanywhere, "SIGN", 0);
      if (start >= 0) {
        vk_filechunck_seek(file, start + kheader, 0);
        // A missing SIGN, or a word that cannot be read, counts as zeros and does not make the
        // call fail.
        for (int i = 0; i < 8; i++)
          if (vk_filechunck_readint(file, &sign[i]) != 4) sign[i] = 0;
        vk_filechunck_close(file);
      }
      start = vk_filechunck_openread(file, kanywhere, "FILE", 0);
      if (start >= 0) {
        from = start + kheader;
        vk_filechunck_close(file);
      }
    }
    vk_filechunck_close(file);
  }
  if (from < 0 || !digest(file, from, end, crc)) {
    for (int i = 0; i < 8; i++) crc[i] = sign[i] = 0;
    return 0;
  }
  // The result 1 means that the checksum was calculated; comparing crc with sign is left to the
  // caller.
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Script operations. A null archive argument is reported and gives 0 (or null). The writing
// operations read their arguments and do nothing.

namespace {

using namespace vk_pimscript;

// A null result makes onobject skip the operation and return the fail value of the binding, which
// is -1 for vk_filevirtual_getnamedfile and 0 or null for the others.
vk_tfilevirtual *archivearg() {
  vk_tfilevirtual *v = static_cast<vk_tfilevirtual *>(P(0));
  VK_PIMSCRIPT_NULL(v, nullptr);
  return v;
}

using vk_filescriptwrap::plain;
template <auto op, int fail = 0>
constexpr auto on = vk_filescriptwrap::onobject<archivearg, op, fail>;

// Reads n int arguments from slot first on and returns 0.
template <int first, int n>
int readints() {
  for (int i = first; i < first + n; i++) (void)I(i);
  return 0;
}

int empty0() {
  S name(0);
  return 0;
}
int empty2() {
  S source(0), destination(1);
  return 0;
}
int emptydirectory() {
  S source(0), destination(1);
  return readints<2, 2>();
}
int emptypack() {
  S source(0), destination(1), password(3);
  (void)I(2), (void)I(4);
  return 0;
}
int emptypackdirectory() {
  S source(0), destination(1), password(3);
  (void)I(2);
  return readints<4, 3>();
}
int emptyclose() {
  S password(0);
  (void)I(1);
  return 0;
}
int emptycipher() {
  S name(0), password(1);
  (void)I(2);
  return 0;
}

// The eight checksum values of slots 1 to 8.
void writeback(const int *values) {
  // Slot 0 holds the file name, so values[0] goes to slot 1 and values[7] to slot 8.
  for (int i = 0; i < 8; i++) vk_pim_setargumentint(1 + i, values[i]);
}

const vk_tpimbinding filevirtualtable[] = {
    vk_pim_bindint("vk_filevirtual_ginstall", vk_filevirtual_ginstall),
    vk_pim_bindint("vk_filevirtual_install", call0<vk_filevirtual_install>),
    vk_pim_bindint("vk_filevirtual_uninstall", call0<vk_filevirtual_uninstall>),
    vk_pim_bindvoid("vk_filevirtual_insert", plain<vk_filevirtual_insert>),
    // Declared with a string parameter: the value given is only unmounted when it is a mounted archive.
    vk_pim_bindint("vk_filevirtual_delete", plain<vk_filevirtual_delete>),
    vk_pim_bindint("vk_filevirtual_getnbfilevirtual", plain<vk_filevirtual_getnbfilevirtual>),
    vk_pim_bindvoid("vk_filevirtual_getindexedfilevirtual", plain<vk_filevirtual_getindexedfilevirtual>),
    vk_pim_bindvoid("vk_filevirtual_getnamedfilevirtual", plain<vk_filevirtual_getnamedfilevirtual>),
    vk_pim_bindvoid("vk_filevirtual_findfile",
                    [] {
                      int index = 0;
                      vk_tfilevirtual *v = vk_filevirtual_findfile(S(0), &index);
                      // The index is written back on a miss too, as 0. Since 0 is also the index
                      // of a first member, the script has to test the returned archive.
                      vk_pim_setargumentint(1, index);
                      return static_cast<void *>(v);
                    }),
    vk_pim_bindint("vk_filevirtual_getnbfile", on<vk_filevirtual_getnbfile>),
    vk_pim_bindvoid("vk_filevirtual_getfilename", on<vk_filevirtual_getfilename>),
    vk_pim_bindint("vk_filevirtual_getnamedfile", on<vk_filevirtual_getnamedfile, -1>),
    vk_pim_bindint("vk_filevirtual_getfileoffset", on<vk_filevirtual_getfileoffset>),
    vk_pim_bindint("vk_filevirtual_getfilesize", on<vk_filevirtual_getfilesize>),
    vk_pim_bindint("vk_filevirtual_gethandle", on<vk_filevirtual_gethandle>),
    vk_pim_bindint("vk_filevirtual_sethandle", on<vk_filevirtual_sethandle>),
    vk_pim_bindvoid("vk_filevirtual_getname", on<vk_filevirtual_getname>),
    vk_pim_bindvoid("vk_filevirtual_getparentclass", on<vk_filevirtual_getparentclass>),
    vk_pim_bindint("vk_filevirtual_setparentclass", on<vk_filevirtual_setparentclass>),
    vk_pim_bindint("vk_filevirtual_readversion", plain<vk_filevirtual_readversion>),
    vk_pim_bindint("vk_filevirtual_readsign256",
                   [] {
                     int s[8];
                     vk_filevirtual_readsign256(S(0), &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
                     writeback(s);
                     return 0;
                   }),
    vk_pim_bindint("vk_filevirtual_calculatecrc256",
                   [] {
                     int s[8];
                     // Read from the script first because they are the starting state. If the
                     // archive is refused, the same values are written back unchanged.
                     for (int i = 0; i < 8; i++) s[i] = I(1 + i);
                     vk_filevirtual_calculatecrc256(S(0), &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
                     writeback(s);
                     return 0;
                   }),
    vk_pim_bindint("vk_filevirtual_createopen", empty0),
    vk_pim_bindint("vk_filevirtual_createaddfile", empty2),
    vk_pim_bindint("vk_filevirtual_attach", empty2),
    vk_pim_bindint("vk_filevirtual_createadddirectory", emptydirectory),
    vk_pim_bindint("vk_filevirtual_createadddirectoryrecursive", emptydirectory),
    vk_pim_bindint("vk_filevirtual_createaddpackfile", emptypack),
    vk_pim_bindint("vk_filevirtual_createaddpackdirectory", emptypackdirectory),
    vk_pim_bindint("vk_filevirtual_createaddpackdirectoryrecursive", emptypackdirectory),
    vk_pim_bindint("vk_filevirtual_createclose", emptyclose),
    vk_pim_bindint("vk_filevirtual_extract", emptycipher),
    vk_pim_bindint("vk_filevirtual_encrypt", emptycipher),
    vk_pim_bindint("vk_filevirtual_decrypt", emptycipher),
    vk_pim_bindint("vk_filevirtual_writesign256",
                   [] {
                     S name(0);
                     return readints<1, 8>();
                   }),
};

}  // namespace

int vk_filevirtual_importcb() {
  return vk_pim_importmodule("vk_filevirtual", filevirtualtable, sizeof filevirtualtable / sizeof filevirtualtable[0]);
}
int vk_filevirtual_ginstall() { return vk_filevirtual_importcb(); }
