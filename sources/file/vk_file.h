// File handles: integer handles over memory files, archive members and disk files, with a
// per-handle read cache; typed values and blocks; whole-file, directory and volume operations.
#pragma once

#include "core/vk_types.h"

enum {
  vk_file_kinddisk = 0,
  vk_file_kindarchive = 1,
  vk_file_kindmemory = 2,
  vk_file_kindclosed = 3,
};

struct vk_tfilehandle {
  int32_t kind;
  int32_t state;  // 0 usable, -1 failed (every later operation is refused until close)
  vk_ref<void> stream;  // the platform stream of a disk file
  int32_t parent; // the archive file's handle of an archive member
  int32_t index;  // memory-file entry, or the member's index in its archive's directory
  int32_t mode;   // 0 read-write, 1 read
  int32_t position;
  int32_t size;
  int32_t start;  // first byte of an archive member within its archive file
  int32_t cachesize;
  int32_t cacheposition;  // file position of the next byte read through the cache; -1: no window
  int32_t cachestart;     // file position of the cache buffer's first byte
  vk_ref<uint8_t> cachebuffer;
};
static_assert(sizeof(vk_tfilehandle) == 13 * 4, "a handle record is 13 words");

// A block-wise read in progress.
struct vk_tfileasync {
  int32_t handle;
  int32_t size;
  int32_t done;
  vk_ref<void> buffer;
  int32_t blocksize;
};
static_assert(sizeof(vk_tfileasync) == 5 * 4, "an asynchronous request is 5 words");

// Outcome of the last operation that sets it: 0 success, -1 failure.
extern int vk_file_error;

// The archive lookup, set by the archive module: 1 when a mounted archive holds the name, with
// the archive file's handle, the member's index, its first byte and its size; 0 when none does.
typedef int (*vk_tfilearchivefind)(const char *name, int *archivehandle, int *index, int *start, int *size);
void vk_file_setarchivefind(vk_tfilearchivefind find);

// Handles.
void vk_file_open(const char *name, int *handle, int mode);
void vk_file_close(int handle);
int vk_file_read(int handle, void *buffer, int n);
int vk_file_readcpu(int handle, void *buffer, int n);
int vk_file_write(int handle, const void *buffer, int n);
int vk_file_writecpu(int handle, const void *buffer, int n);
void vk_file_seek(int handle, int offset, int mode);
int vk_file_getpos(int handle);
void vk_file_resetcache(int handle);
int vk_file_getcachesize();
void vk_file_setcachesize(int size);
void vk_file_convertenvvarname(char *name);

// Test support: the number of records in the handle table, and a record (null outside).
int vk_file_getnbhandle();
const vk_tfilehandle *vk_file_gethandle(int handle);

// Typed values in the processor's order (little-endian); each returns the byte count moved.
int vk_file_writeint8(int handle, int value);
int vk_file_writeint16(int handle, int value);
int vk_file_writeint(int handle, int value);
int vk_file_writefloat(int handle, float value);
int vk_file_writefloat64(int handle, float value);
int vk_file_writelong(int handle, vk_long value);
int vk_file_writevoid(int handle, void *value);
int vk_file_writestring(int handle, const char *value);
int vk_file_readint8(int handle, int *value);
int vk_file_readuint8(int handle, int *value);
int vk_file_readint16(int handle, int *value);
int vk_file_readuint16(int handle, int *value);
int vk_file_readint(int handle, int *value);
int vk_file_readfloat(int handle, float *value);
int vk_file_readfloat64(int handle, float *value);
int vk_file_readlong(int handle, vk_long *value);
int vk_file_readvoid(int handle, void **value);
int vk_file_readstring(int handle, char *value);

// Blocks, plain (pack 0) or packed with a compressor method.
int vk_file_writedata(int handle, int size, const void *data, int pack);
void vk_file_readdata(int handle, int packedsize, int size, void *buffer, int pack);
int vk_file_writepackeddata(int handle, int size, const void *data, int pack);
void vk_file_readpackeddata(int handle, int size, void *buffer, int pack);
int vk_file_writepackedstring(int handle, const char *value);
int vk_file_readpackedstring(int handle, char *value);

// Block-wise reads that a caller polls.
vk_tfileasync *vk_file_asyncstart(int handle, int size, void *buffer, int blocksize);
int vk_file_asyncread(vk_tfileasync *request);
void vk_file_asyncstop(vk_tfileasync *request);

// Whole files.
int vk_file_getsize(const char *filename);
int vk_file_kill(const char *filename);
int vk_file_load(const char *filename, void **buffer);
void vk_file_save(const char *filename, const void *buffer, int size);
void vk_file_copy(const char *filesrc, const char *filedst);
void vk_file_append(const char *filesrc, const char *filedst);
void vk_file_middle(const char *filesrc, const char *filedst, int start, int size);
void vk_file_backup(const char *filename);
void vk_file_xdel(const char *filename);
void vk_file_openinmemory(const char *filename, int *handle, int mode);
void vk_file_closeinmemory(int handle);

// Directories and volumes.
void vk_file_getfirstfile(char *name);
void vk_file_getnextfile(char *name);
void vk_file_closegetfile();
void vk_file_getfirstdirectory(char *name);
void vk_file_getnextdirectory(char *name);
void vk_file_closegetdirectory();
void vk_file_getfirstvolume(char *name);
void vk_file_getnextvolume(char *name);
void vk_file_closegetvolume();
void vk_file_getcurrentdirectory(char *dirname);
int vk_file_setcurrentdirectory(const char *dirname);
void vk_file_setrootdirectory();
void vk_file_setparentdirectory();
int vk_file_createdirectory(const char *dirname);
int vk_file_deletedirectory(const char *dirname);
void vk_file_createdirectoryrecursive(const char *dirname);
void vk_file_deletedirectoryrecursive(const char *dirname);
void vk_file_getcurrentvolume(char *volname);
int vk_file_setcurrentvolume(const char *volname);

// Memory-card saves: named blocks kept in the user's data folder as packed, checksummed SAVE
// blocks. Results are the vk_file_memorycard* values; load hands out a new tracked block.
enum {
  vk_file_memorycardsuccess = 0,
  vk_file_memorycardemptyerror = 1,
  vk_file_memorycardinputerror = 2,
  vk_file_memorycardcorrupterror = 3,
  vk_file_memorycardfullerror = 4,
  vk_file_memorycardoutputerror = 5,
};
int vk_file_memorycardsave(const char *name, const void *buffer, int size, int crunch);
int vk_file_memorycardload(const char *name, void **buffer, int *size);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_file_importcb();
int vk_file_ginstall();
