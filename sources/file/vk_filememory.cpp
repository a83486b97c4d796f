// Memory files.
#include "file/vk_filememory.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"

namespace {

// The table of entries (a private growable array until the engine's container serves it).
struct memorytable {
  vk_tfilememoryentry *entries;
  int32_t count;
  int32_t capacity;
};

memorytable g_table = {nullptr, 0, 0};

vk_tfilememoryentry *append(const char *filename, int type) {
  if (g_table.count == g_table.capacity) {
    int capacity = g_table.capacity ? g_table.capacity * 2 : 16;
    g_table.entries = static_cast<vk_tfilememoryentry *>(
        vk_mem_realloc(g_table.entries, capacity * static_cast<int>(sizeof(vk_tfilememoryentry)), VK_HERE));
    g_table.capacity = capacity;
  }
  vk_tfilememoryentry *entry = &g_table.entries[g_table.count++];
  memset(entry, 0, sizeof *entry);
  int n = vk_str_getsize(filename);
  entry->name = static_cast<char *>(vk_mem_clearalloc(n + 1, VK_HERE));
  if (n) memcpy(entry->name, filename, static_cast<size_t>(n));
  entry->type = type;
  return entry;
}

void release(vk_tfilememoryentry *entry) {
  vk_mem_dealloc(entry->name, VK_HERE);
  if (entry->type != vk_filememory_typeconstant && entry->bytes.data) vk_mem_dealloc(entry->bytes.data, VK_HERE);
}

}  // namespace

void vk_filememory_install(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return;
  int handle = -1;
  vk_file_open(filename, &handle, 1);
  if (handle < 0) return;
  // The size may have been measured elsewhere than where the open lands: take the handle's.
  vk_file_seek(handle, 0, 2);
  size = vk_file_getpos(handle);
  vk_file_seek(handle, 0, 0);
  uint8_t *data = size > 0 ? static_cast<uint8_t *>(vk_mem_clearalloc(size, VK_HERE)) : nullptr;
  int got = size > 0 ? vk_file_read(handle, data, size) : 0;
  vk_file_close(handle);
  vk_tfilememoryentry *entry = append(filename, vk_filememory_typebuffer);
  entry->bytes.data = data;
  entry->bytes.count = got < 0 ? 0 : got;
  entry->bytes.capacity = size;
}

void vk_filememory_directinstall(const char *filename, void *buffer, int size, int type) {
  if (type < vk_filememory_typebuffer || type > vk_filememory_typecopy) return;
  if (size < 0 || buffer == nullptr) size = 0;
  vk_tfilememoryentry *entry = append(filename, type);
  if (type == vk_filememory_typecopy) {
    entry->bytes.data = size ? static_cast<uint8_t *>(vk_mem_copyalloc(buffer, size, VK_HERE)) : nullptr;
  } else {
    entry->bytes.data = static_cast<uint8_t *>(buffer);
  }
  entry->bytes.count = size;
  entry->bytes.capacity = size;
}

void vk_filememory_directcreate(const char *filename) { append(filename, vk_filememory_typebuffer); }

void vk_filememory_getbuffer(const char *filename, void **buffer, int *size) {
  int index = vk_filememory_find(filename);
  vk_tfilememoryentry *entry = vk_filememory_getentry(index);
  if (buffer) *buffer = entry ? entry->bytes.data : nullptr;
  if (size) *size = entry ? entry->bytes.count : 0;
}

int vk_filememory_isinstalled(const char *filename) { return vk_filememory_find(filename) >= 0 ? 1 : 0; }

void vk_filememory_uninstall(const char *filename) {
  int index = vk_filememory_find(filename);
  if (index < 0) return;
  release(&g_table.entries[index]);
  memmove(&g_table.entries[index], &g_table.entries[index + 1],
          sizeof(vk_tfilememoryentry) * static_cast<size_t>(g_table.count - index - 1));
  if (--g_table.count == 0) {
    vk_mem_dealloc(g_table.entries, VK_HERE);
    g_table.entries = nullptr;
    g_table.capacity = 0;
  }
}

int vk_filememory_getnbentry() { return g_table.count; }

vk_tfilememoryentry *vk_filememory_getentry(int index) {
  if (index < 0 || index >= g_table.count) return nullptr;
  return &g_table.entries[index];
}

int vk_filememory_find(const char *filename) {
  if (filename == nullptr) return -1;
  for (int i = g_table.count - 1; i >= 0; i--)
    if (vk_str_cmpcase(g_table.entries[i].name, filename) == 0) return i;
  return -1;
}

int vk_filememory_resize(int index, int size) {
  vk_tfilememoryentry *entry = vk_filememory_getentry(index);
  if (entry == nullptr) return -1;
  if (size < 0) size = 0;
  // Constant content belongs to its owner: it can be emptied but never grows.
  if (entry->type == vk_filememory_typeconstant && size > entry->bytes.count) return -1;
  vk_tfilememorybytes *bytes = &entry->bytes;
  if (size > bytes->capacity) {
    int capacity = bytes->capacity + bytes->capacity / 2;
    if (capacity < size) capacity = size;
    bytes->data = static_cast<uint8_t *>(vk_mem_realloc(bytes->data, capacity, VK_HERE));
    bytes->capacity = capacity;
  }
  if (size > bytes->count) memset(bytes->data + bytes->count, 0, static_cast<size_t>(size - bytes->count));
  bytes->count = size;
  return 0;
}
