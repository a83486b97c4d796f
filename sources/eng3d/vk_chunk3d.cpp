// The chunk reading the loaders of the 3D modules share.
#include "eng3d/vk_chunk3d.h"

#include <climits>
#include <cstring>

#include "core/vk_consolsink.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace vk_chunk3d {

// Finds tagged chunks and reads their values for loaders: open leaves the file just past the
// 8-byte header with the chunk still open, so after true the caller must close it, as readwords
// does.
bool open(int file, int limit, const char *tag, int from) {
  int start = vk_filechunck_openread(file, limit, tag, from);
  if (start < 0) return false;
  vk_filechunck_seek(file, start + header, 0);
  return true;
}

namespace {

bool readwords(int file, const char *tag, void *values, int n) {
  memset(values, 0, static_cast<size_t>(n) * 4);
  // Values are already zeroed and no chunk is open here, so there is nothing to close.
  if (!open(file, INT_MAX, tag, 0)) return false;
  bool ok = vk_filechunck_read(file, values, 4 * n) == 4 * n;
  vk_filechunck_close(file);
  // A short read may have filled part of the array: with n = 3, 8 of 12 bytes could leave two
  // values set.
  if (!ok) memset(values, 0, static_cast<size_t>(n) * 4);
  return ok;
}

}  // namespace

bool readints(int file, const char *tag, int *values, int n) { return readwords(file, tag, values, n); }
bool readfloats(int file, const char *tag, float *values, int n) { return readwords(file, tag, values, n); }

void say(const char *text, const char *filename) {
  vk_consolsink_print(text, colour);
  if (filename) vk_consolsink_print(filename, colour);
}

void *loadfile(const char *filename, void *(*reader)(int, int, int)) {
  // A null name counts as size 0 and returns null before any open.
  int size = filename ? vk_file_getsize(filename) : 0;
  if (size <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  void *object = reader(file, size, 0);
  vk_file_close(file);
  return object;
}

}  // namespace vk_chunk3d
