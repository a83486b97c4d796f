// File handles over memory files, archive members and disk files.
#include "file/vk_file.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"

int vk_file_error = 0;

namespace {

// The handle table (a private growable array; records are zero-filled when appended).
struct handletable {
  vk_tfilehandle *records;
  int32_t count;
  int32_t capacity;
};

struct filestate {
  handletable table;
  int32_t cachesize;
  vk_tfilearchivefind archivefind;
};

filestate g_file = {{nullptr, 0, 0}, 0, nullptr};

int appendrecord() {
  handletable &t = g_file.table;
  if (t.count == t.capacity) {
    int capacity = t.capacity ? t.capacity * 2 : 16;
    t.records = static_cast<vk_tfilehandle *>(
        vk_mem_realloc(t.records, capacity * static_cast<int>(sizeof(vk_tfilehandle)), VK_HERE));
    t.capacity = capacity;
  }
  memset(&t.records[t.count], 0, sizeof(vk_tfilehandle));
  return t.count++;
}

// Removes the closed records at the end of the table.
void shrinktable() {
  handletable &t = g_file.table;
  while (t.count > 0 && t.records[t.count - 1].kind == vk_file_kindclosed) t.count--;
  if (t.count == 0 && t.records) {
    vk_mem_dealloc(t.records, VK_HERE);
    t.records = nullptr;
    t.capacity = 0;
  }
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
  h->size = entry->bytes.count;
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
    const int used = h->cacheposition - h->cachestart;
    const int half = cs / 2, quarter = cs / 4;
    bool filled = true;
    if (used >= cs * 3 / 4) {
      memmove(h->cachebuffer, h->cachebuffer + half, static_cast<size_t>(cs - half));
      int want = h->size - windowend;
      want = want < 0 ? 0 : want > half ? half : want;
      filled = fillcache(h, cs - half, want);
      h->cachestart += half;
    } else if (used >= half) {
      memmove(h->cachebuffer, h->cachebuffer + quarter, static_cast<size_t>(cs - quarter));
      int want = h->size - windowend;
      want = want < 0 ? 0 : want > quarter ? quarter : want;
      filled = fillcache(h, cs - quarter, want);
      h->cachestart += quarter;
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

int findcase(const char *text, const char *pattern, int from) {
  int n = vk_str_getsize(text), m = vk_str_getsize(pattern);
  for (int i = from; i + m <= n; i++) {
    int k = 0;
    while (k < m) {
      int a = static_cast<unsigned char>(text[i + k]), b = static_cast<unsigned char>(pattern[k]);
      if (a >= 'A' && a <= 'Z') a += 32;
      if (b >= 'A' && b <= 'Z') b += 32;
      if (a != b) break;
      k++;
    }
    if (k == m) return i;
  }
  return -1;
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
      h->size = vk_filememory_getentry(memory)->bytes.count;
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
      if (n > 0) memcpy(out, entry->bytes.data + h->position, static_cast<size_t>(n));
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
    if (h->position + n > entry->bytes.count && vk_filememory_resize(h->index, h->position + n) != 0) {
      vk_file_error = -1;
      return 0;
    }
    memcpy(entry->bytes.data + h->position, buffer, static_cast<size_t>(n));
    h->position += n;
    h->size = entry->bytes.count;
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
  if (memory >= 0) return vk_filememory_getentry(memory)->bytes.count;
  int archive = -1, member = 0, start = 0, size = 0;
  if (g_file.archivefind && g_file.archivefind(name, &archive, &member, &start, &size)) return size < 0 ? 0 : size;
  int handle = -1;
  openexpanded(name, &handle, 1);
  if (handle < 0) return 0;
  vk_file_seek(handle, 0, 2);
  size = vk_file_getpos(handle);
  vk_file_close(handle);
  return size;
}
