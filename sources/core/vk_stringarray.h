// String arrays: an indexed list of texts kept in one shared text buffer, each text stored once,
// with an optional hash list that finds a text in constant time and gives every string a user
// value, a user id and a user pointer. Stored as SARR chunks or as files of their own.
#pragma once

#include "core/vk_types.h"
#include "core/vk_xarray.h"

// One string of an array with the hash list.
struct vk_tstringarrayentry {
  int32_t offset;          // of the text in the text buffer
  int32_t previous;        // previous entry with exactly the same text, -1 for none
  int32_t next;            // next entry with exactly the same text, -1 for none
  int32_t crc;             // vk_str_getcrccase of the text
  int32_t bucketprevious;  // previous entry of the bucket chain, -1 for the bucket's head
  int32_t bucketnext;      // next entry of the bucket chain, -1 for the end
  vk_ref<void> userpointer;  // the caller's; never stored in files
  int32_t uservalue;
  int32_t userid;
};
static_assert(sizeof(vk_tstringarrayentry) == 36, "string array entry is nine words");

enum {
  vk_stringarray_flagnohashlist = 1,  // flags bit 0: the entries are plain offsets
  vk_stringarray_nbbucket = 1024,
};

struct vk_tstringarray {
  vk_tstring name;           // the array's address is its name
  vk_tobjectheader header;   // parentclass, deleteparentclass, ref
  int32_t flags;             // bit 0: no hash list; other bits are kept as they are
  vk_ref<vk_txarray> entries;  // fast array: int32 offsets, or vk_tstringarrayentry with the hash list
  vk_ref<vk_txarray> text;     // fast array of bytes: the texts, each zero-terminated
  vk_ref<int32_t> hash;        // 1024 bucket heads (-1 empty), or null without the hash list
};
static_assert(sizeof(vk_tstringarray) == 512 + 12 + 16, "string array record layout");

void vk_stringarray_install();
void vk_stringarray_uninstall();

// Object protocol.
vk_tstringarray *vk_stringarray_new();
void vk_stringarray_free(vk_tstringarray *array);
int vk_stringarray_addref(vk_tstringarray *array);
int vk_stringarray_getref(vk_tstringarray *array);
void *vk_stringarray_getparentclass(vk_tstringarray *array);
void vk_stringarray_setparentclass(vk_tstringarray *array, void *parentclass, vk_tdeleteparentclass callback);
char *vk_stringarray_getname(vk_tstringarray *array);
void vk_stringarray_setname(vk_tstringarray *array, const char *name);
vk_tstringarray *vk_stringarray_copy(vk_tstringarray *array);

// Files and chunks. loadchunck returns null when there is no SARR chunk at offset, when the file
// is of a newer version (with a warning line), or when the chunk is damaged: counts, offsets,
// links or checksums that do not fit, or a chain that loops (with an error line).
// savechunck and save return the size of the SARR chunk, or -1 when it could not be written whole.
vk_tstringarray *vk_stringarray_load(const char *filename);
int vk_stringarray_save(vk_tstringarray *array, const char *filename);
vk_tstringarray *vk_stringarray_loadchunck(int filenum, int filelen, int offset);
int vk_stringarray_savechunck(vk_tstringarray *array, int filenum);

// Strings. Texts are cut to 511 characters.
int vk_stringarray_insertstring(vk_tstringarray *array, const char *text);
void vk_stringarray_replacestring(vk_tstringarray *array, int index, const char *text);
void vk_stringarray_deletestring(vk_tstringarray *array, int index);
void vk_stringarray_deleteall(vk_tstringarray *array);
void vk_stringarray_purge(vk_tstringarray *array);
int vk_stringarray_getnbstring(vk_tstringarray *array);
char *vk_stringarray_getstring(vk_tstringarray *array, int index);
int vk_stringarray_getstringindex(vk_tstringarray *array, const char *text);
int vk_stringarray_getstringindexcase(vk_tstringarray *array, const char *text);
int vk_stringarray_getnextstringindex(vk_tstringarray *array, int index);
int vk_stringarray_getnextstringindexcase(vk_tstringarray *array, int index);

// The hash list and the user data it carries (0 and nothing without it).
void vk_stringarray_usehashlist(vk_tstringarray *array, int flag);
int vk_stringarray_ishashlistused(vk_tstringarray *array);
int vk_stringarray_getuservalue(vk_tstringarray *array, int index);
void vk_stringarray_setuservalue(vk_tstringarray *array, int index, int value);
int vk_stringarray_getuserid(vk_tstringarray *array, int index);
void vk_stringarray_setuserid(vk_tstringarray *array, int index, int id);
void *vk_stringarray_getuserpointer(vk_tstringarray *array, int index);
void vk_stringarray_setuserpointer(vk_tstringarray *array, int index, void *pointer);
