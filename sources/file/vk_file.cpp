// File handles over memory files, archive members and disk files.
#include "file/vk_file.h"

#include <cstring>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_crunch.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"

int vk_file_error = 0;

namespace {

// The handle table: a plain dynamic array of records, zero-filled when appended.
struct handletable {
  vk_tfilehandle *records;
  int32_t count;
};

struct filestate {
  handletable table;
  int32_t cachesize;
  vk_tfilearchivefind archivefind;
};

filestate g_file = {{nullptr, 0}, 0, nullptr};

int appendrecord() {
  handletable &t = g_file.table;
  vk_ref<void> records = t.records;
  vk_array_insertcellend(&t.count, &records, sizeof(vk_tfilehandle), VK_HERE);
  t.records = static_cast<vk_tfilehandle *>(records);
  return t.count - 1;
}

// Removes the closed records at the end of the table.
void shrinktable() {
  handletable &t = g_file.table;
  int count = t.count;
  while (count > 0 && t.records[count - 1].kind == vk_file_kindclosed) count--;
  if (count == t.count) return;
  vk_ref<void> records = t.records;
  vk_array_setnbcell(&t.count, &records, sizeof(vk_tfilehandle), count, VK_HERE);
  t.records = static_cast<vk_tfilehandle *>(records);
}

vk_tfilehandle *record(int handle) {
  if (handle < 0 || handle >= g_file.table.count) return nullptr;
  return &g_file.table.records[handle];
}

// A handle that operations may use: inside the table, open and not failed.
vk_tfilehandle *usable(int handle) {
  vk_tfilehandle *h = record(handle);
  if (h == nullptr || h->state != 0) return nullptr;
  return h;
}

void fail(vk_tfilehandle *h) {
  if (h) h->state = -1;
  vk_file_error = -1;
}

// The memory-file entry behind a memory handle; the handle's size follows the entry's byte
// count, which other handles or an erase may have changed.
vk_tfilememoryentry *memoryentry(vk_tfilehandle *h) {
  vk_tfilememoryentry *entry = vk_filememory_getentry(h->index);
  if (entry == nullptr) return nullptr;
  h->size = vk_filememory_getcount(h->index);
  if (h->position > h->size) h->position = h->size;
  return entry;
}

void dropwindow(vk_tfilehandle *h) { h->cacheposition = -1; }

// Reads from the platform into the cache buffer; a short read means the file changed under us.
bool fillcache(vk_tfilehandle *h, int offset, int n) {
  if (n <= 0) return true;
  return vk_driver_fileread(h->stream, h->cachebuffer + offset, n) == n;
}

int diskread(vk_tfilehandle *h, uint8_t *out, int n) {
  vk_driver_fileasyncstop();
  const int cs = h->cachesize;
  if (h->cacheposition < 0) {
    if (n >= cs / 4) {
      // Large reads go straight to the platform; the position follows what was read.
      int got = vk_driver_fileread(h->stream, out, n);
      h->position += got;
      return got;
    }
    if (h->position >= h->size) return 0;
    if (h->cachebuffer == nullptr) h->cachebuffer = static_cast<uint8_t *>(vk_mem_alloc(cs, VK_HERE));
    int fill = h->size - h->position;
    if (fill > cs) fill = cs;
    h->cachestart = h->position;
    if (!fillcache(h, 0, fill)) {
      fail(h);
      return 0;
    }
    memcpy(out, h->cachebuffer, static_cast<size_t>(n));
    h->cacheposition = h->position + n;
    h->position += n;
    return n;
  }
  int end = h->cacheposition + n;
  if (end > h->size) end = h->size;
  n = end - h->cacheposition;
  const int windowend = h->cachestart + cs;
  if (end < windowend) {
    memcpy(out, h->cachebuffer + (h->cacheposition - h->cachestart), static_cast<size_t>(n));
    h->cacheposition += n;
    h->position += n;
    // Once three quarters are used, the upper half moves to the start and the next half is read
    // after it: each byte is moved once. (Refilling a quarter as soon as half is used would move
    // three quarters of the buffer for every quarter read.)
    const int half = cs / 2;
    bool filled = true;
    if (h->cacheposition - h->cachestart >= cs * 3 / 4) {
      memmove(h->cachebuffer, h->cachebuffer + half, static_cast<size_t>(cs - half));
      int want = h->size - windowend;
      want = want < 0 ? 0 : want > half ? half : want;
      filled = fillcache(h, cs - half, want);
      h->cachestart += half;
    }
    if (!filled) fail(h);
    return n;
  }
  // The read reaches the window's end: what the buffer holds, then the rest from the platform.
  const int held = windowend - h->cacheposition;
  memcpy(out, h->cachebuffer + (h->cacheposition - h->cachestart), static_cast<size_t>(held));
  int got = held + vk_driver_fileread(h->stream, out + held, n - held);
  h->position = h->cacheposition + got;
  dropwindow(h);
  return got;
}

// Moves the platform stream to where a window-less disk handle reads next.
bool diskseek(vk_tfilehandle *h, int target) {
  if (vk_driver_fileseek(h->stream, target, 0) != 0) {
    fail(h);
    return false;
  }
  return true;
}

void releaserecord(vk_tfilehandle *h) {
  if (h->kind == vk_file_kinddisk) {
    vk_driver_fileasyncstop();
    vk_driver_fileclose(h->stream);
    h->stream = nullptr;
    if (h->cachebuffer) vk_mem_dealloc(h->cachebuffer, VK_HERE);
    h->cachebuffer = nullptr;
  }
  h->kind = vk_file_kindclosed;
}

// The first occurrence of pattern in text at or after from, ASCII case ignored; -1 when none.
int findcase(const char *text, const char *pattern, int from) {
  int at = vk_str_findcase(text + from, pattern);
  return at < 0 ? -1 : from + at;
}

// Replaces every occurrence of pattern in name by value in one pass over the name as it stands:
// text brought in by a value is never searched again, so a value holding its own pattern ends.
void replaceall(char *name, const char *pattern, const char *value) {
  int at = findcase(name, pattern, 0);
  if (at < 0) return;
  vk_tstring out;
  int n = 0, from = 0;
  const int m = vk_str_getsize(pattern), vn = vk_str_getsize(value);
  auto put = [&](const char *src, int count) {
    for (int i = 0; i < count && n < vk_stringmax; i++) out[n++] = src[i];
  };
  while (at >= 0) {
    put(name + from, at - from);
    put(value, vn);
    from = at + m;
    at = findcase(name, pattern, from);
  }
  put(name + from, vk_str_getsize(name) - from);
  out[n] = 0;
  vk_str_copy(name, out);
}

}  // namespace

void vk_file_setarchivefind(vk_tfilearchivefind find) { g_file.archivefind = find; }

void vk_file_convertenvvarname(char *name) {
  if (name == nullptr || strchr(name, '$') == nullptr) return;
  vk_tfield *store = vk_sys_getfield();
  int count = vk_field_getnbkey(store);
  for (int i = 0; i < count; i++) {
    const char *control = vk_field_getindexedkeycontrol(store, i);
    if (control == nullptr || vk_str_cmpcase(control, "envvar") != 0) continue;
    vk_tstring pattern = "$";
    vk_str_append(pattern, vk_field_getindexedkeyname(store, i));
    vk_str_append(pattern, "$");
    replaceall(name, pattern, vk_field_getindexedkeyvalue(store, i));
  }
}

namespace {

// Opens a name whose "$" variables are already expanded.
void openexpanded(const char *expanded, int *handle, int mode) {
  if (handle) *handle = -1;
  if (expanded[0] == 0 || (mode != 0 && mode != 1)) {
    vk_file_error = -1;
    return;
  }
  int index = appendrecord();
  vk_file_error = 0;
  bool opened = false;
  {
    vk_tfilehandle *h = &g_file.table.records[index];
    h->mode = mode;
    h->cachesize = g_file.cachesize;
    h->cacheposition = -1;
    int memory = vk_filememory_find(expanded);
    int archive = -1, member = 0, start = 0, size = 0;
    if (memory >= 0) {
      h->kind = vk_file_kindmemory;
      h->index = memory;
      h->size = vk_filememory_getcount(memory);
      opened = true;
    } else if (mode == 1 && g_file.archivefind && g_file.archivefind(expanded, &archive, &member, &start, &size)) {
      h->kind = vk_file_kindarchive;
      h->parent = archive;
      h->index = member;
      h->start = start;
      h->size = size < 0 ? 0 : size;
      opened = usable(archive) != nullptr;
    } else {
      int size0 = 0;
      h->stream = vk_driver_fileopen(expanded, mode, &size0);
      h->kind = vk_file_kinddisk;
      h->size = size0;
      opened = h->stream != nullptr;
    }
  }
  if (opened) {
    const vk_tfilehandle *h = &g_file.table.records[index];
    if (h->kind != vk_file_kindmemory) vk_file_seek(index, 0, 0);
    opened = g_file.table.records[index].state == 0;
  }
  if (!opened) {
    releaserecord(&g_file.table.records[index]);
    shrinktable();
    vk_file_error = -1;
    return;
  }
  vk_file_error = 0;
  if (handle) *handle = index;
}

// Copies a name and expands its "$" variables.
void expandname(char *dst, const char *name) {
  vk_str_copy(dst, name);
  vk_file_convertenvvarname(dst);
}

}  // namespace

void vk_file_open(const char *name, int *handle, int mode) {
  if (name == nullptr) {
    if (handle) *handle = -1;
    vk_file_error = -1;
    return;
  }
  vk_tstring expanded;
  expandname(expanded, name);
  openexpanded(expanded, handle, mode);
}

void vk_file_close(int handle) {
  vk_tfilehandle *h = record(handle);
  if (h == nullptr) return;
  vk_file_error = h->state == 0 ? 0 : -1;
  if (h->kind == vk_file_kindclosed) return;
  releaserecord(h);
  shrinktable();
}

int vk_file_read(int handle, void *buffer, int n) {
  if (n == 0) return 0;
  vk_file_error = 0;
  // Short reads inside an active cache window that cause no slide are served at once.
  if (static_cast<unsigned>(handle) < static_cast<unsigned>(g_file.table.count) && n > 0 && buffer) {
    vk_tfilehandle *h = &g_file.table.records[handle];
    if (h->cacheposition >= 0 && h->state == 0 && h->kind == vk_file_kinddisk) {
      const int offset = h->cacheposition - h->cachestart;
      if (offset + n < h->cachesize * 3 / 4 && h->cacheposition + n <= h->size) {
        memcpy(buffer, h->cachebuffer + offset, static_cast<size_t>(n));
        h->cacheposition += n;
        h->position += n;
        return n;
      }
    }
  }
  vk_tfilehandle *h = usable(handle);
  if (h == nullptr || buffer == nullptr) {
    vk_file_error = -1;
    return 0;
  }
  if (n < 0) n = 0;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  switch (h->kind) {
    case vk_file_kindmemory: {
      vk_tfilememoryentry *entry = memoryentry(h);
      if (entry == nullptr) {
        fail(h);
        return 0;
      }
      if (n > h->size - h->position) n = h->size - h->position;
      if (n > 0) memcpy(out, vk_filememory_getdata(h->index) + h->position, static_cast<size_t>(n));
      h->position += n;
      return n;
    }
    case vk_file_kindarchive: {
      if (n > h->size - h->position) n = h->size - h->position;
      // Each member reads from its own place in the archive file, whatever another member of
      // the same archive read last.
      int parent = h->parent, target = h->start + h->position;
      vk_file_seek(parent, target, 0);
      int got = vk_file_error == 0 && vk_file_getpos(parent) == target ? vk_file_read(parent, out, n) : 0;
      h = record(handle);
      if (got <= 0) {
        fail(h);
        return 0;
      }
      vk_file_error = 0;
      h->position += got;
      return got;
    }
    case vk_file_kinddisk:
      if (n > h->size - h->position) n = h->size - h->position;
      if (n <= 0) return 0;
      return diskread(h, out, n);
    default:
      vk_file_error = -1;
      return 0;
  }
}

int vk_file_readcpu(int handle, void *buffer, int n) { return vk_file_read(handle, buffer, n); }

int vk_file_write(int handle, const void *buffer, int n) {
  if (n == 0) return 0;
  vk_file_error = 0;
  vk_tfilehandle *h = record(handle);
  if (h == nullptr || h->kind == vk_file_kindclosed || h->state != 0 || buffer == nullptr || n < 0 || h->mode != 0 ||
      h->kind == vk_file_kindarchive) {
    vk_file_error = -1;
    return 0;
  }
  if (h->kind == vk_file_kindmemory) {
    vk_tfilememoryentry *entry = memoryentry(h);
    if (entry == nullptr || entry->type == vk_filememory_typeconstant) {
      vk_file_error = -1;
      return 0;
    }
    if (h->position + n > h->size && vk_filememory_resize(h->index, h->position + n) != 0) {
      vk_file_error = -1;
      return 0;
    }
    memcpy(vk_filememory_getdata(h->index) + h->position, buffer, static_cast<size_t>(n));
    h->position += n;
    h->size = vk_filememory_getcount(h->index);
    return n;
  }
  vk_driver_fileasyncstop();
  if (h->cacheposition >= 0) {
    if (!diskseek(h, h->cacheposition)) return 0;
    dropwindow(h);
  }
  int written = vk_driver_filewrite(h->stream, buffer, n);
  h->position += written;
  if (written < n) fail(h);
  if (h->position > h->size) h->size = h->position;
  return written;
}

int vk_file_writecpu(int handle, const void *buffer, int n) { return vk_file_write(handle, buffer, n); }

void vk_file_seek(int handle, int offset, int mode) {
  vk_file_error = 0;
  vk_tfilehandle *h = usable(handle);
  if (h == nullptr || h->kind == vk_file_kindclosed) {
    vk_file_error = -1;
    return;
  }
  if (h->kind == vk_file_kindmemory && memoryentry(h) == nullptr) {
    fail(h);
    return;
  }
  const int size = h->size, position = h->position;
  int target = position;
  if (mode == 0) {
    target = offset < 0 ? 0 : offset > size ? size : offset;
  } else if (mode == 1) {
    int64_t t = static_cast<int64_t>(position) + offset;
    target = t < 0 ? 0 : t > size ? size : static_cast<int>(t);
  } else if (mode == 2) {
    target = offset > 0 ? size : offset < -size ? 0 : size + offset;
  }
  switch (h->kind) {
    case vk_file_kindmemory:
      h->position = target;
      return;
    case vk_file_kindarchive: {
      h->position = target;
      int parent = h->parent, at = h->start + target;
      if (usable(parent) == nullptr) {
        vk_file_error = -1;
        return;
      }
      vk_file_seek(parent, at, 0);
      return;
    }
    default:
      break;
  }
  vk_driver_fileasyncstop();
  h->position = target;
  if (h->cacheposition < 0) {
    diskseek(h, target);
    return;
  }
  if (target == h->cacheposition) return;
  if (target <= h->cachestart || target >= h->cachestart + h->cachesize) {
    if (diskseek(h, target)) dropwindow(h);
    return;
  }
  h->cacheposition = target;
}

int vk_file_getpos(int handle) {
  vk_tfilehandle *h = usable(handle);
  if (h == nullptr || h->kind == vk_file_kindclosed) {
    vk_file_error = -1;
    return 0;
  }
  if (h->kind == vk_file_kindmemory) memoryentry(h);
  vk_file_error = 0;
  return h->position;
}

void vk_file_resetcache(int handle) {
  vk_tfilehandle *h = usable(handle);
  if (h == nullptr || h->kind != vk_file_kinddisk || h->cacheposition < 0) return;
  if (diskseek(h, h->cacheposition)) dropwindow(h);
}

int vk_file_getcachesize() { return g_file.cachesize; }

void vk_file_setcachesize(int size) { g_file.cachesize = size <= 0 ? 0 : size & ~3; }

int vk_file_getnbhandle() { return g_file.table.count; }

const vk_tfilehandle *vk_file_gethandle(int handle) { return record(handle); }

int vk_file_getsize(const char *filename) {
  if (filename == nullptr || filename[0] == 0) return 0;
  vk_tstring name;
  expandname(name, filename);
  // The same memory file as vk_file_open finds: the newest of the name.
  int memory = vk_filememory_find(name);
  if (memory >= 0) return vk_filememory_getcount(memory);
  int archive = -1, member = 0, start = 0, size = 0;
  if (g_file.archivefind && g_file.archivefind(name, &archive, &member, &start, &size)) return size < 0 ? 0 : size;
  // A disk file: the file system tells its size without an open (a listing asks for thousands).
  size = vk_driver_filegetsize(name);
  vk_file_error = size < 0 ? -1 : 0;
  return size < 0 ? 0 : size;
}

// ---------------------------------------------------------------------------------------------
// Typed values and blocks
// ---------------------------------------------------------------------------------------------

namespace {

// Reads exactly n bytes into value, or leaves value zero when fewer come.
int readexact(int handle, void *value, int n) {
  uint8_t bytes[8] = {};
  int got = vk_file_read(handle, bytes, n);
  if (got != n) memset(bytes, 0, sizeof bytes);
  memcpy(value, bytes, static_cast<size_t>(n));
  return got;
}

// Packs size bytes with a compressor method into dst (vk_crunch_getsize(size) bytes); the
// packed size, or -1 for a method the compressor does not have.
int packblock(const void *data, int size, uint8_t *dst, int method) {
  if (method < vk_crunch_typestore || method > vk_crunch_typemultiple) return -1;
  int n = size;
  if (!vk_crunch_pack(static_cast<const uint8_t *>(data), dst, 0, &n, method)) return -1;
  return n;
}

// Unpacks packedsize bytes of src into exactly size bytes of dst, never reading past the packed
// bytes; false (and dst zeroed) for damaged data or an unknown method.
bool unpackblock(const uint8_t *src, int packedsize, void *dst, int size, int method) {
  if (size <= 0) return true;
  if (method < vk_crunch_typestore || method > vk_crunch_typemultiple) {
    memset(dst, 0, static_cast<size_t>(size));
    return false;
  }
  uint8_t *out = static_cast<uint8_t *>(dst);
  return vk_crunch_unpackchecked(&src, packedsize, &out, size, 0, method) != 0;
}

}  // namespace

int vk_file_writeint8(int handle, int value) {
  int8_t v = static_cast<int8_t>(value);
  return vk_file_write(handle, &v, 1);
}

int vk_file_writeint16(int handle, int value) {
  int16_t v = static_cast<int16_t>(value);
  return vk_file_write(handle, &v, 2);
}

int vk_file_writeint(int handle, int value) { return vk_file_write(handle, &value, 4); }
int vk_file_writefloat(int handle, float value) { return vk_file_write(handle, &value, 4); }

int vk_file_writefloat64(int handle, float value) {
  double v = value;
  return vk_file_write(handle, &v, 8);
}

int vk_file_writelong(int handle, vk_long value) { return vk_file_write(handle, &value, 4); }
int vk_file_writevoid(int handle, void *value) {
  uint32_t word = vk_ptrtoword(value);
  return vk_file_write(handle, &word, 4);
}

int vk_file_writestring(int handle, const char *value) {
  vk_tstring v = {};
  vk_str_copy(v, value);
  return vk_file_write(handle, v, vk_stringsize);
}

namespace {

// Reads a value stored as T and hands it over as V (sign or zero extended, or narrowed).
template <typename T, typename V>
int readvalue(int handle, V *value) {
  T v;
  int n = readexact(handle, &v, sizeof v);
  if (value) *value = static_cast<V>(v);
  return n;
}

}  // namespace

int vk_file_readint8(int handle, int *value) { return readvalue<int8_t>(handle, value); }
int vk_file_readuint8(int handle, int *value) { return readvalue<uint8_t>(handle, value); }
int vk_file_readint16(int handle, int *value) { return readvalue<int16_t>(handle, value); }
int vk_file_readuint16(int handle, int *value) { return readvalue<uint16_t>(handle, value); }
int vk_file_readint(int handle, int *value) { return readvalue<int32_t>(handle, value); }
int vk_file_readfloat(int handle, float *value) { return readvalue<float>(handle, value); }
int vk_file_readfloat64(int handle, float *value) { return readvalue<double>(handle, value); }
int vk_file_readlong(int handle, vk_long *value) { return readvalue<vk_long>(handle, value); }
int vk_file_readvoid(int handle, void **value) {
  uint32_t word = 0;
  int n = readexact(handle, &word, 4);
  if (value) *value = vk_wordtoptr(word);
  return n;
}

int vk_file_readstring(int handle, char *value) {
  vk_tstring v = {};
  int n = vk_file_read(handle, v, vk_stringsize);
  // A string from a file always ends inside its 512 bytes.
  v[vk_stringmax] = 0;
  if (value) memcpy(value, v, vk_stringsize);
  return n;
}

namespace {

// Writes size bytes of data as they are (pack 0) or packed with the method, headed by the size
// written when sized; gives that size. Data that cannot be packed is an error: nothing is written.
int writeblock(int handle, int size, const void *data, int pack, bool sized) {
  if (size <= 0 || data == nullptr) {
    if (sized) vk_file_writeint(handle, 0);
    return 0;
  }
  if (pack == 0) {
    if (sized) vk_file_writeint(handle, size);
    vk_file_write(handle, data, size);
    return size;
  }
  uint8_t *packed = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(size), VK_HERE));
  int packedsize = packblock(data, size, packed, pack);
  if (packedsize < 0) {
    vk_file_error = -1;
    packedsize = 0;
  } else {
    if (sized) vk_file_writeint(handle, packedsize);
    vk_file_write(handle, packed, packedsize);
  }
  vk_mem_dealloc(packed, VK_HERE);
  return packedsize;
}

// Whether a stored block of packedsize bytes lies within the rest of the file. One beyond it is
// damage: the error is set and nothing is to be read.
bool within(int handle, int packedsize) {
  const vk_tfilehandle *h = usable(handle);
  if (h != nullptr && packedsize <= h->size - h->position) return true;
  vk_file_error = -1;
  return false;
}

}  // namespace

int vk_file_writedata(int handle, int size, const void *data, int pack) {
  return writeblock(handle, size, data, pack, false);
}

void vk_file_readdata(int handle, int packedsize, int size, void *buffer, int pack) {
  if (packedsize <= 0 || buffer == nullptr) return;
  if (pack == 0) {
    vk_file_read(handle, buffer, packedsize);
    return;
  }
  if (!within(handle, packedsize)) return;
  uint8_t *packed = static_cast<uint8_t *>(vk_mem_alloc(packedsize, VK_HERE));
  if (vk_file_read(handle, packed, packedsize) != packedsize || !unpackblock(packed, packedsize, buffer, size, pack))
    vk_file_error = -1;
  vk_mem_dealloc(packed, VK_HERE);
}

int vk_file_writepackeddata(int handle, int size, const void *data, int pack) {
  return writeblock(handle, size, data, pack, true);
}

void vk_file_readpackeddata(int handle, int size, void *buffer, int pack) {
  int packedsize = 0;
  if (vk_file_readint(handle, &packedsize) != 4 || packedsize <= 0) return;
  if (!within(handle, packedsize)) return;
  if (pack == 0) {
    if (buffer == nullptr || packedsize > size) {
      vk_file_seek(handle, packedsize, 1);
      if (buffer) vk_file_error = -1;
      return;
    }
    vk_file_read(handle, buffer, packedsize);
    return;
  }
  vk_file_readdata(handle, packedsize, size, buffer, pack);
}

int vk_file_writepackedstring(int handle, const char *value) {
  int length = vk_str_getsize(value) + 1;
  vk_file_writeint16(handle, length);
  return 2 + vk_file_writepackeddata(handle, length, value ? value : "", 6);
}

int vk_file_readpackedstring(int handle, char *value) {
  int length = 0;
  if (value) value[0] = 0;
  if (vk_file_readuint16(handle, &length) != 2) return 0;
  if (length > vk_stringsize) {
    // Longer than a string can hold: the block is stepped over and the string stays empty.
    int packedsize = 0;
    vk_file_readint(handle, &packedsize);
    if (packedsize > 0) vk_file_seek(handle, packedsize, 1);
    vk_file_error = -1;
    return 2 + length;
  }
  vk_tstring v = {};
  vk_file_readpackeddata(handle, length, v, 6);
  v[vk_stringmax] = 0;
  if (value) memcpy(value, v, vk_stringsize);
  return 2 + length;
}

// ---------------------------------------------------------------------------------------------
// Block-wise reads
// ---------------------------------------------------------------------------------------------

vk_tfileasync *vk_file_asyncstart(int handle, int size, void *buffer, int blocksize) {
  vk_tfileasync *request = static_cast<vk_tfileasync *>(vk_mem_clearalloc(sizeof(vk_tfileasync), VK_HERE));
  request->handle = handle;
  request->size = size < 0 ? 0 : size;
  request->buffer = buffer;
  request->blocksize = blocksize;
  // This platform reads synchronously: the blocks are read one per call of vk_file_asyncread.
  return request;
}

int vk_file_asyncread(vk_tfileasync *request) {
  if (request == nullptr) return 0;
  int rest = request->size - request->done;
  if (rest <= 0 || request->buffer == nullptr) return 0;
  int n = request->blocksize > 0 && request->blocksize < rest ? request->blocksize : rest;
  int got = vk_file_read(request->handle, static_cast<uint8_t *>(request->buffer) + request->done, n);
  if (got <= 0) {
    // The file ends (or fails) before the size asked: the request is over, short.
    request->size = request->done;
    return 0;
  }
  request->done += got;
  return request->done != request->size ? 1 : 0;
}

void vk_file_asyncstop(vk_tfileasync *request) {
  if (request == nullptr) return;
  while (vk_file_asyncread(request) == 1) {
  }
  vk_mem_dealloc(request, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------------------------

namespace {

enum { kblock = 65536 };

// Ends a rewrite: whatever lay past the handle's position is cut off, so a shorter new
// content never leaves the tail of an older, longer one behind.
void cuttail(int handle) {
  vk_tfilehandle *h = usable(handle);
  if (h == nullptr) return;
  if (h->kind == vk_file_kindmemory) {
    const vk_tfilememoryentry *entry = vk_filememory_getentry(h->index);
    // Constant content refused the writes: there is nothing to cut.
    if (entry == nullptr || entry->type == vk_filememory_typeconstant) return;
    vk_filememory_resize(h->index, h->position);
    memoryentry(h);
  } else if (h->kind == vk_file_kinddisk && h->position < h->size) {
    vk_driver_fileasyncstop();
    if (h->cacheposition >= 0 && !diskseek(h, h->cacheposition)) return;
    dropwindow(h);
    if (vk_driver_filetruncate(h->stream, h->position) != 0) {
      fail(h);
      return;
    }
    h->size = h->position;
  }
}

// Moves size bytes from one handle to the other in 64 KB blocks.
void transfer(int source, int destination, int size) {
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(kblock, VK_HERE));
  for (int done = 0; done < size;) {
    int n = size - done < kblock ? size - done : kblock;
    int got = vk_file_read(source, block, n);
    if (got <= 0) break;
    vk_file_write(destination, block, got);
    done += got;
  }
  vk_mem_dealloc(block, VK_HERE);
}

// True when two expanded names lead to the same file: the same memory file, or one disk file.
bool samefile(const char *source, const char *destination) {
  int a = vk_filememory_find(source), b = vk_filememory_find(destination);
  if (a >= 0 || b >= 0) return a == b;
  int archive = -1, member = 0, start = 0, size = 0;
  if (g_file.archivefind && g_file.archivefind(source, &archive, &member, &start, &size)) return false;
  return vk_driver_fileissame(source, destination) != 0;
}

// Empties the newest memory file of the name; false when there is none.
bool emptymemoryfile(const char *name) {
  int memory = vk_filememory_find(name);
  if (memory < 0) return false;
  vk_filememory_resize(memory, 0);
  return true;
}

int killexpanded(const char *name) {
  if (name[0] == 0) return 0;
  if (emptymemoryfile(name)) return 1;
  vk_driver_fileasyncstop();
  return vk_driver_filekill(name);
}

// Replaces a file's content with size bytes.
void saveexpanded(const char *name, const void *buffer, int size) {
  if (size <= 0 || buffer == nullptr) return;
  killexpanded(name);
  int handle = -1;
  openexpanded(name, &handle, 0);
  if (handle < 0) return;
  vk_file_write(handle, buffer, size);
  cuttail(handle);
  vk_file_close(handle);
}

// Copies size bytes of source from start into a destination emptied first.
void copyrange(const char *source, const char *destination, int start, int size) {
  if (samefile(source, destination)) {
    // A part of a file copied onto the file itself: the part is taken out first.
    if (start == 0 && size == vk_file_getsize(source)) return;
    uint8_t *part = static_cast<uint8_t *>(vk_mem_alloc(size > 0 ? size : 1, VK_HERE));
    int source0 = -1;
    openexpanded(source, &source0, 1);
    vk_file_seek(source0, start, 0);
    int got = size > 0 ? vk_file_read(source0, part, size) : 0;
    vk_file_close(source0);
    if (got == size) {
      int handle = -1;
      killexpanded(destination);
      openexpanded(destination, &handle, 0);
      if (got > 0) vk_file_write(handle, part, got);
      cuttail(handle);
      vk_file_close(handle);
    }
    vk_mem_dealloc(part, VK_HERE);
    return;
  }
  killexpanded(destination);
  int out = -1, in = -1;
  openexpanded(destination, &out, 0);
  openexpanded(source, &in, 1);
  if (out >= 0 && in >= 0) {
    vk_file_seek(in, start, 0);
    transfer(in, out, size);
    cuttail(out);
  }
  vk_file_close(in);
  vk_file_close(out);
}

}  // namespace

int vk_file_kill(const char *filename) {
  if (filename == nullptr || filename[0] == 0) return 0;
  vk_tstring name;
  expandname(name, filename);
  return killexpanded(name);
}

int vk_file_load(const char *filename, void **buffer) {
  int size = vk_file_getsize(filename);
  if (size <= 0 || buffer == nullptr) return 0;
  vk_tstring name;
  expandname(name, filename);
  uint8_t *block = static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE));
  int handle = -1;
  openexpanded(name, &handle, 1);
  vk_file_read(handle, block, size);
  vk_file_close(handle);
  *buffer = block;
  return size;
}

void vk_file_save(const char *filename, const void *buffer, int size) {
  if (filename == nullptr) return;
  vk_tstring name;
  expandname(name, filename);
  saveexpanded(name, buffer, size);
}

void vk_file_copy(const char *filesrc, const char *filedst) {
  if (filesrc == nullptr || filesrc[0] == 0 || filedst == nullptr || filedst[0] == 0) return;
  vk_tstring source, destination;
  expandname(source, filesrc);
  expandname(destination, filedst);
  int size = vk_file_getsize(source);
  if (size <= 0) return;
  copyrange(source, destination, 0, size);
}

void vk_file_append(const char *filesrc, const char *filedst) {
  if (filesrc == nullptr || filesrc[0] == 0 || filedst == nullptr || filedst[0] == 0) return;
  vk_tstring source, destination;
  expandname(source, filesrc);
  expandname(destination, filedst);
  int size = vk_file_getsize(source);
  if (size <= 0) return;
  int out = -1, in = -1;
  openexpanded(destination, &out, 0);
  openexpanded(source, &in, 1);
  if (out >= 0 && in >= 0) {
    vk_file_seek(out, 0, 2);
    transfer(in, out, size);
  }
  vk_file_close(in);
  vk_file_close(out);
}

void vk_file_middle(const char *filesrc, const char *filedst, int start, int size) {
  if (filesrc == nullptr || filesrc[0] == 0 || filedst == nullptr || filedst[0] == 0) return;
  vk_tstring source, destination;
  expandname(source, filesrc);
  expandname(destination, filedst);
  int total = vk_file_getsize(source);
  if (total <= 0 || start < 0 || size < 0 || static_cast<int64_t>(start) + size > total) return;
  copyrange(source, destination, start, size);
}

void vk_file_backup(const char *filename) {
  if (filename == nullptr || vk_file_getsize(filename) == 0) return;
  vk_tstring backup;
  vk_str_copy(backup, filename);
  vk_str_append(backup, ".bak");
  vk_file_copy(filename, backup);
}

void vk_file_xdel(const char *filename) {
  if (filename == nullptr || filename[0] == 0) return;
  vk_tstring name;
  expandname(name, filename);
  if (emptymemoryfile(name)) return;
  int size = 0;
  int handle = -1;
  openexpanded(name, &handle, 1);
  // Only a disk file is overwritten; an archive member of the name is no file of its own.
  if (handle >= 0 && vk_file_gethandle(handle)->kind == vk_file_kinddisk) size = vk_file_gethandle(handle)->size;
  vk_file_close(handle);
  if (size > 0) {
    uint32_t *block = static_cast<uint32_t *>(vk_mem_alloc(kblock, VK_HERE));
    for (int i = 0; i < kblock / 4; i++) block[i] = static_cast<uint32_t>(vk_sys_getrandom());
    for (int pass = 0; pass < 4; pass++) {
      if (pass == 3) memset(block, 0, kblock);
      vk_driver_fileasyncstop();
      openexpanded(name, &handle, 0);
      for (int done = 0; handle >= 0 && done < size; done += kblock)
        vk_file_write(handle, block, size - done < kblock ? size - done : kblock);
      vk_file_close(handle);
    }
    vk_mem_dealloc(block, VK_HERE);
  }
  vk_driver_fileasyncstop();
  vk_driver_filekill(name);
}

void vk_file_openinmemory(const char *filename, int *handle, int mode) {
  if (handle) *handle = -1;
  if (filename == nullptr || filename[0] == 0) {
    vk_file_error = -1;
    return;
  }
  vk_tstring name;
  expandname(name, filename);
  int size = vk_file_getsize(name);
  if (mode != 0 && size == 0) {
    vk_file_error = -1;
    return;
  }
  if (size > 0)
    vk_filememory_install(name);
  else
    vk_filememory_directcreate(name);
  openexpanded(name, handle, mode);
}

void vk_file_closeinmemory(int handle) {
  vk_tfilehandle *h = record(handle);
  if (h == nullptr) return;
  if (h->state != 0) vk_file_error = -1;
  if (h->kind != vk_file_kindmemory) {
    vk_file_error = -1;
    return;
  }
  vk_tfilememoryentry *entry = vk_filememory_getentry(h->index);
  if (entry == nullptr) {
    vk_file_close(handle);
    vk_file_error = -1;
    return;
  }
  vk_tstring name;
  vk_str_copy(name, entry->name);
  if (h->mode != 0) {
    vk_file_close(handle);
    vk_filememory_uninstall(name);
    return;
  }
  int size = vk_filememory_getcount(h->index);
  uint8_t *bytes = size > 0 ? static_cast<uint8_t *>(vk_mem_copyalloc(vk_filememory_getdata(h->index), size, VK_HERE)) : nullptr;
  vk_file_close(handle);
  vk_filememory_uninstall(name);
  int out = -1;
  openexpanded(name, &out, 0);
  if (out >= 0) {
    if (size > 0) vk_file_write(out, bytes, size);
    // The file on disk may be longer than what comes back (the memory file was emptied, or the
    // disk file grew meanwhile): its old tail goes.
    cuttail(out);
    vk_file_close(out);
  }
  if (bytes) vk_mem_dealloc(bytes, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Directories and volumes
// ---------------------------------------------------------------------------------------------

void vk_file_getfirstfile(char *name) { vk_driver_getfirstfile(name); }
void vk_file_getnextfile(char *name) { vk_driver_getnextfile(name); }
void vk_file_closegetfile() { vk_driver_closegetfile(); }
void vk_file_getfirstdirectory(char *name) { vk_driver_getfirstdirectory(name); }
void vk_file_getnextdirectory(char *name) { vk_driver_getnextdirectory(name); }
void vk_file_closegetdirectory() { vk_driver_closegetdirectory(); }
void vk_file_getfirstvolume(char *name) { vk_driver_getfirstvolume(name); }
void vk_file_getnextvolume(char *name) { vk_driver_getnextvolume(name); }
void vk_file_closegetvolume() {}
void vk_file_getcurrentdirectory(char *dirname) { vk_driver_getcurrentdirectory(dirname); }
void vk_file_setrootdirectory() { vk_driver_setrootdirectory(); }
void vk_file_setparentdirectory() { vk_driver_setparentdirectory(); }
void vk_file_getcurrentvolume(char *volname) { vk_driver_getcurrentvolume(volname); }

namespace {

// The driver's operation on the directory or volume name with its variables expanded.
int onexpanded(int (*op)(const char *), const char *dirname) {
  vk_tstring name;
  expandname(name, dirname ? dirname : "");
  return op(name);
}

}  // namespace

int vk_file_setcurrentdirectory(const char *dirname) { return onexpanded(vk_driver_setcurrentdirectory, dirname); }
int vk_file_createdirectory(const char *dirname) { return onexpanded(vk_driver_createdirectory, dirname); }
int vk_file_deletedirectory(const char *dirname) { return onexpanded(vk_driver_deletedirectory, dirname); }

void vk_file_createdirectoryrecursive(const char *dirname) {
  vk_tstring name;
  expandname(name, dirname ? dirname : "");
  int n = vk_str_getsize(name);
  for (int i = 0; i < n; i++) {
    if (name[i] != '/') continue;
    vk_tstring part;
    memcpy(part, name, static_cast<size_t>(i) + 1);
    part[i + 1] = 0;
    vk_driver_createdirectory(part);
  }
}

void vk_file_deletedirectoryrecursive(const char *dirname) {
  vk_tstring name;
  expandname(name, dirname ? dirname : "");
  for (int i = vk_str_getsize(name) - 1; i >= 0; i--) {
    if (name[i] != '/') continue;
    name[i + 1] = 0;
    vk_driver_deletedirectory(name);
  }
}

int vk_file_setcurrentvolume(const char *volname) { return onexpanded(vk_driver_setcurrentvolume, volname); }
