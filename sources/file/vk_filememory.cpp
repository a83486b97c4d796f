// Memory files.
#include "file/vk_filememory.h"

#include <cstring>

#include "core/vk_array.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "file/vk_file.h"

namespace {

// The table of entries, in the order of registration.
struct memorytable {
  // The vk_array calls take both fields by address and may replace the pointer, so an entry
  // pointer must not be kept across an insertion or a deletion.
  int nbcell;
  vk_ref<void> pointer;
};

memorytable g_table = {0, nullptr};

vk_tfilememoryentry *entries() { return static_cast<vk_tfilememoryentry *>(g_table.pointer); }

vk_tfilememoryentry *append(const char *filename, int type, vk_txarray *bytes) {
  auto *entry = static_cast<vk_tfilememoryentry *>(
      vk_array_insertcellend(&g_table.nbcell, &g_table.pointer, sizeof(vk_tfilememoryentry), VK_HERE));
  int n = vk_str_getsize(filename);
  // One cleared byte more than the text is allocated, so the copy below needs no terminator of its
  // own: "ab" takes 3 bytes, two copied and a zero. An empty name skips the copy and is still a
  // valid empty text.
  entry->name = static_cast<char *>(vk_mem_clearalloc(n + 1, VK_HERE));
  if (n) memcpy(entry->name, filename, static_cast<size_t>(n));
  entry->type = type;
  entry->bytes = bytes;
  return entry;
}

void releasebytes(vk_tfilememoryentry *entry) {
  vk_txarray *x = entry->bytes;
  if (x == nullptr) return;
  // Constant content stays its owner's: only the array's own record goes.
  if (entry->type == vk_filememory_typeconstant && (x->flags & vk_xarray_flagborrowed))
    vk_lowmem_dealloc(x, VK_HERE);
  else
    vk_xarray_free(x, VK_HERE);
  // Cleared because the entry may live on: vk_filememory_resize puts a new array here straight
  // away.
  entry->bytes = nullptr;
}

void release(vk_tfilememoryentry *entry) {
  vk_mem_dealloc(entry->name, VK_HERE);
  releasebytes(entry);
}

vk_txarray *newbytes(int size) {
  vk_txarray *x = vk_xarray_newfastarray(1, VK_HERE);
  if (size > 0) vk_xarray_setnbcell(x, size, VK_HERE);
  return x;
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
  vk_txarray *bytes = newbytes(size);
  int got = size > 0 ? vk_file_read(handle, vk_xarray_getptrcell(bytes), size) : 0;
  vk_file_close(handle);
  // A short read trims the array so that its count matches the real content: 100 bytes asked and
  // 60 read leave 60 cells, and a negative result leaves none.
  if (got < size) vk_xarray_setnbcell(bytes, got < 0 ? 0 : got, VK_HERE);
  append(filename, vk_filememory_typebuffer, bytes);
}

void vk_filememory_directinstall(const char *filename, void *buffer, int size, int type) {
  if (type < vk_filememory_typebuffer || type > vk_filememory_typecopy) return;
  // A null buffer or a negative size means an empty file, so a nonzero size below implies a buffer
  // to read from.
  if (size < 0 || buffer == nullptr) size = 0;
  vk_txarray *bytes = nullptr;
  // An empty file gets an array of its own whatever the type, so a borrowed array here has at
  // least one byte.
  if (type == vk_filememory_typecopy || size == 0) {
    bytes = newbytes(size);
    if (size) memcpy(vk_xarray_getptrcell(bytes), buffer, static_cast<size_t>(size));
    // A buffer handed over with no bytes in it is released at once.
    if (type == vk_filememory_typebuffer && buffer) vk_mem_dealloc(buffer, VK_HERE);
  } else {
    bytes = vk_xarray_aquire(size, buffer, 1, vk_xarray_typefastarray);
    // A handed-over buffer becomes the array's own storage, released with it.
    if (type == vk_filememory_typebuffer) bytes->flags &= ~vk_xarray_flagborrowed;
  }
  append(filename, type, bytes);
}

void vk_filememory_directcreate(const char *filename) { append(filename, vk_filememory_typebuffer, newbytes(0)); }

void vk_filememory_getbuffer(const char *filename, void **buffer, int *size) {
  int index = vk_filememory_find(filename);
  // An unknown name gives index -1, which the two accessors turn into null and 0, so both outputs
  // are written even when nothing is found.
  if (buffer) *buffer = vk_filememory_getdata(index);
  if (size) *size = vk_filememory_getcount(index);
}

int vk_filememory_isinstalled(const char *filename) { return vk_filememory_find(filename) >= 0 ? 1 : 0; }

void vk_filememory_uninstall(const char *filename) {
  int index = vk_filememory_find(filename);
  if (index < 0) return;
  // The name and bytes are released while the index still leads to this entry; the deletion then
  // removes the record. If the name was registered twice, the older entry becomes visible again.
  release(&entries()[index]);
  vk_array_deletecell(&g_table.nbcell, &g_table.pointer, sizeof(vk_tfilememoryentry), index, VK_HERE);
}

int vk_filememory_getnbentry() { return g_table.nbcell; }

vk_tfilememoryentry *vk_filememory_getentry(int index) {
  if (index < 0 || index >= g_table.nbcell) return nullptr;
  return &entries()[index];
}

int vk_filememory_find(const char *filename) {
  if (filename == nullptr) return -1;
  for (int i = g_table.nbcell - 1; i >= 0; i--)
    if (vk_str_cmpcase(entries()[i].name, filename) == 0) return i;
  return -1;
}

uint8_t *vk_filememory_getdata(int index) {
  vk_tfilememoryentry *entry = vk_filememory_getentry(index);
  return entry ? static_cast<uint8_t *>(vk_xarray_getptrcell(entry->bytes)) : nullptr;
}

int vk_filememory_getcount(int index) {
  vk_tfilememoryentry *entry = vk_filememory_getentry(index);
  return entry ? vk_xarray_getnbcell(entry->bytes) : 0;
}

int vk_filememory_resize(int index, int size) {
  vk_tfilememoryentry *entry = vk_filememory_getentry(index);
  if (entry == nullptr) return -1;
  if (size < 0) size = 0;
  int count = vk_xarray_getnbcell(entry->bytes);
  if (size == count) return 0;
  if (entry->type == vk_filememory_typeconstant) {
    // Constant content belongs to its owner and is never written: it can only be emptied, by
    // letting go of the owner's buffer.
    if (size != 0) return -1;
    releasebytes(entry);
    // The new empty array is not borrowed, so a later release frees it whole. The type stays
    // constant, so the file cannot grow again.
    entry->bytes = newbytes(0);
    return 0;
  }
  vk_xarray_setnbcell(entry->bytes, size, VK_HERE);
  return 0;
}
