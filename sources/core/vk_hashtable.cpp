// Hash tables.
#include "core/vk_hashtable.h"

#include "core/vk_mem.h"
#include "core/vk_object.h"

namespace {

// Stores cells in buckets picked by the low bits of the caller's hash value, and reaches them by
// hash value and index. The mode fixes both the number of buckets and the mask, so it must not
// change once the table exists. A bucket array is created by the first insertion and freed with
// its last cell. Cells own one reference to their nested table, so the paths that remove cells
// release it, which can recurse through several levels.
int nbbucket(const vk_thashtable *table) { return table->mode ? 65536 : 256; }
// The mask keeps the result inside the bucket array even for negative values: 0x12345 selects
// 0x2345 in 16-bit mode and 0x45 in 8-bit mode, while -1 selects the last bucket.
int bucketof(const vk_thashtable *table, int hashvalue) { return hashvalue & (table->mode ? 0xffff : 0xff); }

vk_txarray *bucket(vk_thashtable *table, int hashvalue) {
  return table ? table->buckets[bucketof(table, hashvalue)].get() : nullptr;
}

// The cell at index of the bucket, or null outside it.
vk_thashtablecell *cell(vk_thashtable *table, int hashvalue, int index) {
  return static_cast<vk_thashtablecell *>(vk_xarray_getcell(bucket(table, hashvalue), index, 0));
}

vk_thashtable *newtable(int mode, const char *file, int line) {
  vk_thashtable *table = static_cast<vk_thashtable *>(vk_mem_clearalloc(sizeof(vk_thashtable), file, line));
  // The mode must be set before the next line, where nbbucket reads it to size the array.
  table->mode = mode;
  // Each entry is a 4-byte reference, so the array takes 1,024 or 262,144 bytes. Clearing it makes
  // every bucket start as null, the mark of an empty one.
  table->buckets = static_cast<vk_ref<vk_txarray> *>(vk_mem_clearalloc(nbbucket(table) * 4, file, line));
  return table;
}

// Frees the nested tables of the bucket's cells and the bucket.
void freebucket(vk_thashtable *table, int b) {
  vk_txarray *x = table->buckets[b];
  if (x == nullptr) return;
  int n = vk_xarray_getnbcell(x);
  for (int k = 0; k < n; k++) {
    vk_thashtablecell *c = static_cast<vk_thashtablecell *>(vk_xarray_getcell(x, k, 0));
    // Drops only the cell's own reference; a nested table with other holders survives.
    if (c->nested) vk_hashtable_free(c->nested);
  }
  vk_xarray_free(x, VK_HERE);
  // The entry must return to null, or later lookups would follow the freed array.
  table->buckets[b] = nullptr;
}

}  // namespace

vk_thashtable *vk_hashtable_new8(const char *file, int line) { return newtable(vk_hashtable_mode8, file, line); }
vk_thashtable *vk_hashtable_new16(const char *file, int line) { return newtable(vk_hashtable_mode16, file, line); }

void vk_hashtable_free(vk_thashtable *table) {
  if (table == nullptr) return;
  // The count starts at 0 for one holder, so a free at 0 reaches -1 and goes on, while a free at 1
  // stops at 0.
  if (--table->ref >= 0) return;
  vk_hashtable_deleteallcell(table);
  vk_mem_dealloc(table->buckets, VK_HERE);
  // Runs after the cells are gone but before the record is freed, since both the callback and its
  // argument are read from the record.
  if (table->parentclass && table->deleteparentclass) table->deleteparentclass(table->parentclass);
  vk_mem_dealloc(table, VK_HERE);
}

void vk_hashtable_addref(vk_thashtable *table) { vk_object_addref(table); }
int vk_hashtable_getref(vk_thashtable *table) { return vk_object_getref(table); }
void *vk_hashtable_getparentclass(vk_thashtable *table) { return vk_object_getparentclass(table); }
void vk_hashtable_setparentclass(vk_thashtable *table, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(table, parentclass, deleteparentclass);
}

int vk_hashtable_getnbcell(vk_thashtable *table, int hashvalue) {
  return vk_xarray_getnbcell(bucket(table, hashvalue));
}

void vk_hashtable_insertcell(vk_thashtable *table, int hashvalue, int id, int value, void *pointer, const char *file,
                             int line) {
  if (table == nullptr) return;
  // This is a reference to the table's own entry, so a bucket created on the next line is stored
  // in the table.
  vk_ref<vk_txarray> &x = table->buckets[bucketof(table, hashvalue)];
  if (x == nullptr) x = vk_xarray_newarray(sizeof(vk_thashtablecell), file, line);
  vk_thashtablecell *c = static_cast<vk_thashtablecell *>(vk_xarray_insertcellend(x, file, line));
  c->id = id;
  c->value = value;
  c->pointer = pointer;
  // Must be written for a new cell, because the deletions free whatever non-null table they find
  // here.
  c->nested = nullptr;
}

void vk_hashtable_deletecell(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  if (c == nullptr) return;
  // Released while the cell still exists, as deleting the cell loses the address.
  if (c->nested) vk_hashtable_free(c->nested);
  vk_ref<vk_txarray> &x = table->buckets[bucketof(table, hashvalue)];
  vk_xarray_deletecell(x, index, VK_HERE);
  if (vk_xarray_getnbcell(x) == 0) {
    vk_xarray_free(x, VK_HERE);
    x = nullptr;
  }
}

// The bucket entries are cleared but their array stays, so the table can be filled again
// afterwards.
void vk_hashtable_deleteallcell(vk_thashtable *table) {
  if (table == nullptr) return;
  for (int b = 0, n = nbbucket(table); b < n; b++) freebucket(table, b);
}

int vk_hashtable_getid(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  return c ? c->id : 0;
}
int vk_hashtable_getvalue(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  return c ? c->value : 0;
}
void *vk_hashtable_getpointer(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  return c ? c->pointer.get() : nullptr;
}
void vk_hashtable_setid(vk_thashtable *table, int hashvalue, int index, int id) {
  if (vk_thashtablecell *c = cell(table, hashvalue, index)) c->id = id;
}
void vk_hashtable_setvalue(vk_thashtable *table, int hashvalue, int index, int value) {
  if (vk_thashtablecell *c = cell(table, hashvalue, index)) c->value = value;
}
void vk_hashtable_setpointer(vk_thashtable *table, int hashvalue, int index, void *pointer) {
  if (vk_thashtablecell *c = cell(table, hashvalue, index)) c->pointer = pointer;
}

vk_thashtable *vk_hashtable_inserthashtable(vk_thashtable *table, int hashvalue, int index, const char *file,
                                            int line) {
  if (table == nullptr || table->mode == vk_hashtable_mode8) return nullptr;
  vk_thashtablecell *c = cell(table, hashvalue, index);
  if (c == nullptr) return nullptr;
  // The new table has one holder, the cell. The caller gets the same address without a reference
  // of its own and must add one to keep the table beyond the cell.
  c->nested = vk_hashtable_new16(file, line);
  return c->nested;
}

void vk_hashtable_deletehashtable(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  if (c == nullptr) return;
  if (c->nested) vk_hashtable_free(c->nested);
  // Without this, deleting the cell later would release the same table a second time.
  c->nested = nullptr;
}

vk_thashtable *vk_hashtable_gethashtable(vk_thashtable *table, int hashvalue, int index) {
  vk_thashtablecell *c = cell(table, hashvalue, index);
  return c ? c->nested.get() : nullptr;
}
