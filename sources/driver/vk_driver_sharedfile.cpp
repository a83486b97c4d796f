// Disk files as buffered C streams behind low handle records, and the engine's form of file
// names: the same on every platform (opening, truncating and the file system are each layer's).
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driver_lowcells.h"
#include "driver/vk_driver_shared.h"

// Reads, writes and seeks disk files through C streams, each behind a low handle record that
// callers hold as a plain pointer. A stream enters its record in vk_driver_filestreamhandle, the
// file calls look it up again here, and vk_driver_fileclose ends both. Saves take another path:
// they work on a bare FILE and replace the old save only after the new one is written whole.
FILE *vk_driver_filestream(void *stream) { return static_cast<FILE *>(vk_driver_lowhandleget(stream)); }

long vk_driver_filestreamlength(FILE *file) {
  fseek(file, 0, SEEK_END);
  long length = ftell(file);
  fseek(file, 0, SEEK_SET);
  return length;
}

void *vk_driver_filestreamhandle(FILE *file) {
  void *handle = vk_driver_lowhandlenew(file);
  // The stream belongs to this call: without a record the caller has no handle to close it by, so
  // it is closed here.
  if (handle == nullptr) fclose(file);
  return handle;
}

// Closes file on both outcomes. On success the caller owns the block in *buffer; on a short read
// both outputs stay untouched.
int vk_driver_cardread(FILE *file, int length, void **buffer, int *size) {
  void *block = vk_mem_alloc(length, VK_HERE);
  size_t got = fread(block, 1, static_cast<size_t>(length), file);
  fclose(file);
  if (got != static_cast<size_t>(length)) {
    // A save that cannot be read whole is not handed out in part.
    vk_mem_dealloc(block, VK_HERE);
    return vk_driver_cardinput;
  }
  *buffer = block;
  *size = length;
  return vk_driver_cardsuccess;
}

// Writes to path with ".new" added and swaps it in at the end, so a failed write leaves the
// existing save as it was.
int vk_driver_cardwrite(const char *path, const void *buffer, int size) {
  char temporary[vk_stringsize + 16];
  snprintf(temporary, sizeof temporary, "%s.new", path);
  FILE *file = fopen(temporary, "wb");
  if (file == nullptr) return vk_driver_cardoutput;
  bool whole = fwrite(buffer, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  // The call stands before "&& whole" so that it runs even after a failure; the stream must be
  // closed in every case.
  whole = fflush(file) == 0 && whole;
  whole = vk_driver_platformsyncfile(file) && whole;
  whole = fclose(file) == 0 && whole;
  if (whole) vk_driver_filenamechanges();
  if (!whole || !vk_driver_platformreplacefile(temporary, path)) {
    remove(temporary);
    return vk_driver_cardoutput;
  }
  return vk_driver_cardsuccess;
}

void vk_driver_endwithslash(char *name) {
  int n = vk_str_getsize(name);
  // The slash and the zero need two places, so a name of vk_stringmax characters stays as it is.
  // An empty name becomes "/".
  if ((n == 0 || name[n - 1] != '/') && n < vk_stringmax) {
    name[n] = '/';
    name[n + 1] = 0;
  }
}

void vk_driver_convertnamefromfilesystem(char *name) {
  if (name == nullptr) return;
  char out[vk_stringsize];
  int n = 0;
  // The output never grows longer than the input, so it can be copied back in place: a\\b//c
  // becomes a/b/c.
  for (int i = 0; i < vk_stringsize && name[i] && n < vk_stringmax; i++) {
    char c = name[i] == '\\' ? '/' : name[i];
    if (c == '/' && n > 0 && out[n - 1] == '/') continue;
    out[n++] = c;
  }
  out[n] = 0;
  memcpy(name, out, static_cast<size_t>(n) + 1);
}

int vk_driver_fileread(void *stream, void *buffer, int n) {
  if (stream == nullptr || buffer == nullptr || n <= 0) return 0;
  return static_cast<int>(fread(buffer, 1, static_cast<size_t>(n), vk_driver_filestream(stream)));
}

int vk_driver_filewrite(void *stream, const void *buffer, int n) {
  if (stream == nullptr || buffer == nullptr || n <= 0) return 0;
  FILE *file = vk_driver_filestream(stream);
  int written = static_cast<int>(fwrite(buffer, 1, static_cast<size_t>(n), file));
  fflush(file);
  return written;
}

namespace {
void (*g_filenamehook)() = nullptr;
}  // namespace

void vk_driver_setfilenamehook(void (*hook)()) { g_filenamehook = hook; }

void vk_driver_filenamechanges() {
  if (g_filenamehook) g_filenamehook();
}

int vk_driver_fileseek(void *stream, int offset, int origin) {
  if (stream == nullptr) return -1;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return fseek(vk_driver_filestream(stream), offset, whence) == 0 ? 0 : -1;
}

int vk_driver_filetell(void *stream) {
  if (stream == nullptr) return -1;
  return static_cast<int>(ftell(vk_driver_filestream(stream)));
}

void vk_driver_fileclose(void *stream) {
  if (stream == nullptr) return;
  FILE *file = vk_driver_filestream(stream);
  // The platform is told while the stream is still open; after fclose the pointer must not be
  // used.
  vk_driver_platformfileclosing(file);
  fclose(file);
  vk_driver_lowhandlefree(stream);
}

// An asynchronous read is a plain read here.
void vk_driver_filereadasync(void *stream, void *buffer, int n) { vk_driver_fileread(stream, buffer, n); }
// A read is finished when vk_driver_filereadasync returns, so the answer is fixed and there is
// nothing to stop.
int vk_driver_fileisasyncready() { return -1; }
void vk_driver_fileasyncstop() {}

void vk_driver_setstartupdirectory() {
  char name[vk_stringsize];
  vk_driver_getexecutablefilename(name);
  char folder[vk_stringsize];
  if (vk_str_getfiledirectory(folder, name) < 0) return;
  vk_driver_setcurrentdirectory(folder);
}
