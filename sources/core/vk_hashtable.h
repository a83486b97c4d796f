// Hash tables: the caller's hash value selects one of 256 or 65,536 buckets by its low 8 or 16
// bits; each bucket is a list of cells addressed by index. A cell holds an id, a value, an
// address and optionally a nested 16-bit table. The table neither hashes nor searches.
#pragma once

#include "core/vk_types.h"
#include "core/vk_xarray.h"

enum { vk_hashtable_mode8 = 0, vk_hashtable_mode16 = 1 };

struct vk_thashtable {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int ref;                             // 0 = one holder
  int mode;                            // vk_hashtable_mode8 or vk_hashtable_mode16
  vk_ref<vk_ref<vk_txarray>> buckets;  // 256 or 65,536 entries, null while a bucket is empty
};
static_assert(sizeof(vk_thashtable) == 20, "hash table record is five words");

struct vk_thashtablecell {
  int id;
  int value;
  vk_ref<void> pointer;
  vk_ref<vk_thashtable> nested;
};
static_assert(sizeof(vk_thashtablecell) == 16, "hash table cell is four words");

vk_thashtable *vk_hashtable_new8(const char *file, int line);
vk_thashtable *vk_hashtable_new16(const char *file, int line);
// Drops one reference; below 0 frees the buckets, the nested tables (each losing one reference)
// and the table.
void vk_hashtable_free(vk_thashtable *table);
void vk_hashtable_addref(vk_thashtable *table);
int vk_hashtable_getref(vk_thashtable *table);
void *vk_hashtable_getparentclass(vk_thashtable *table);
void vk_hashtable_setparentclass(vk_thashtable *table, void *parentclass, vk_tdeleteparentclass deleteparentclass);

int vk_hashtable_getnbcell(vk_thashtable *table, int hashvalue);
void vk_hashtable_insertcell(vk_thashtable *table, int hashvalue, int id, int value, void *pointer, const char *file,
                             int line);
void vk_hashtable_deletecell(vk_thashtable *table, int hashvalue, int index);
void vk_hashtable_deleteallcell(vk_thashtable *table);

// Cell fields. A cell outside its bucket, or in a bucket that does not exist, reads as 0 or
// null and ignores writes.
int vk_hashtable_getid(vk_thashtable *table, int hashvalue, int index);
int vk_hashtable_getvalue(vk_thashtable *table, int hashvalue, int index);
void *vk_hashtable_getpointer(vk_thashtable *table, int hashvalue, int index);
void vk_hashtable_setid(vk_thashtable *table, int hashvalue, int index, int id);
void vk_hashtable_setvalue(vk_thashtable *table, int hashvalue, int index, int value);
void vk_hashtable_setpointer(vk_thashtable *table, int hashvalue, int index, void *pointer);

// Nested tables (16-bit tables only; an 8-bit table gives null). Inserting over a nested table
// replaces the reference without freeing the old one.
vk_thashtable *vk_hashtable_inserthashtable(vk_thashtable *table, int hashvalue, int index, const char *file,
                                            int line);
void vk_hashtable_deletehashtable(vk_thashtable *table, int hashvalue, int index);
vk_thashtable *vk_hashtable_gethashtable(vk_thashtable *table, int hashvalue, int index);

// Script binding.
int vk_hashtable_importcb();
int vk_hashtable_ginstall();
