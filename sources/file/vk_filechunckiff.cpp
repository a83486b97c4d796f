// Chunk files: the IFF and RIFF chunk searches.
#include <cstdint>

#include "core/vk_str.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

enum { kheader = 8 };

enum sizeform { iff32, iff16, riff32 };

// The size field of a chunk header in the form's width and byte order; false on a short read.
bool readsize(int file, sizeform form, uint32_t *size) {
  uint8_t b[4] = {0, 0, 0, 0};
  int width = form == iff16 ? 2 : 4;
  if (vk_file_read(file, b, width) != width) return false;
  if (form == iff16)
    *size = static_cast<uint32_t>(b[0]) << 8 | b[1];
  else if (form == iff32)
    *size = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
  else
    *size = static_cast<uint32_t>(b[3]) << 24 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[0];
  return true;
}

// Positions and sizes are worked out in 64 bits: a stored size near 4 GiB must neither wrap the
// walk back nor reach past the file.
int findchunk(int file, int filesize, const char *chunkname, int offset, sizeform form) {
  if (chunkname == nullptr || offset < 0) return -1;
  int64_t limit = filesize;
  if (const vk_tfilehandle *h = vk_file_gethandle(file)) {
    if (h->size < limit) limit = h->size;
  }
  int64_t position = offset;
  if (position + kheader >= limit) return -1;
  vk_file_seek(file, offset, 0);
  if (vk_file_getpos(file) != offset) return -1;
  while (position + kheader < limit) {
    char tag[5] = {0, 0, 0, 0, 0};
    uint32_t size;
    if (vk_file_read(file, tag, 4) != 4 || !readsize(file, form, &size)) break;
    int64_t data = position + 4 + (form == iff16 ? 2 : 4);
    if (vk_str_cmpcase(tag, chunkname) == 0) {
      int64_t left = limit - data;
      return static_cast<int>(size < left ? size : left);
    }
    int64_t next = data + size + (size & 1);
    if (next + kheader >= limit) break;
    vk_file_seek(file, static_cast<int>(next), 0);
    if (vk_file_getpos(file) != next) break;
    position = next;
  }
  vk_file_seek(file, offset, 0);
  return -1;
}

}  // namespace

int vk_filechunck_ifffindchunk(int filenum, int filesize, const char *chunkname, int offset) {
  return findchunk(filenum, filesize, chunkname, offset, iff32);
}

int vk_filechunck_ifffindsubchunk(int filenum, int filesize, const char *chunkname, int offset) {
  return findchunk(filenum, filesize, chunkname, offset, iff16);
}

int vk_filechunck_rifffindchunk(int filenum, int filesize, const char *chunkname, int offset) {
  return findchunk(filenum, filesize, chunkname, offset, riff32);
}
