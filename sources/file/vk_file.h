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
  void *stream;   // the platform stream of a disk file
  int32_t parent; // the archive file's handle of an archive member
  int32_t index;  // memory-file entry, or the member's index in its archive's directory
  int32_t mode;   // 0 read-write, 1 read
  int32_t position;
  int32_t size;
  int32_t start;  // first byte of an archive member within its archive file
  int32_t cachesize;
  int32_t cacheposition;  // file position of the next byte read through the cache; -1: no window
  int32_t cachestart;     // file position of the cache buffer's first byte
  uint8_t *cachebuffer;
};
static_assert(sizeof(vk_tfilehandle) == 13 * 4, "a handle record is 13 words");

// A block-wise read in progress.
struct vk_tfileasync {
  int32_t handle;
  int32_t size;
  int32_t done;
  void *buffer;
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

// Whole files.
int vk_file_getsize(const char *filename);

// Test support: the number of records in the handle table, and a record (null outside).
int vk_file_getnbhandle();
const vk_tfilehandle *vk_file_gethandle(int handle);
