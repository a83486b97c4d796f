// Chunk files: the engine's chunked file format, in which every asset is stored.
//
// A chunk is a 4-character tag, an int32 size counting the whole chunk (its 8-byte header
// included) and the data: values, or sub-chunks laid back to back, with no padding. One global
// stack of open chunks serves every file: a reader opens a chunk, looks for sub-chunks inside it,
// reads values and closes it; a writer opens chunks inside chunks and every enclosing size is
// patched when they are closed. Every asset chunk starts with a "VERS" sub-chunk holding the
// engine version that wrote it; readers refuse a newer one.
#pragma once

#include "core/vk_types.h"

// One open chunk.
struct vk_tfilechunckstate {
  int32_t flags;  // vk_filechunck_flag*
  int32_t start;  // file position of the chunk's tag
  int32_t end;    // start + the stored size (read chunks)
  int32_t size;   // bytes written so far, header included (write chunks)
  int32_t file;   // the file handle
};
static_assert(sizeof(vk_tfilechunckstate) == 20, "open-chunk record is five words");

enum {
  vk_filechunck_flagread = 1,
  vk_filechunck_flagwrite = 2,
  vk_filechunck_flagfailed = 4,  // a write inside the chunk came up short
};

void vk_filechunck_install();
void vk_filechunck_uninstall();

// Finds the chunk tagged chunckname (compared ignoring case) and opens it for reading; returns its
// start, or -1. Inside an open chunk of the file, offset is relative to that chunk's data and the
// search stays within it; otherwise offset is a file position and filesize the limit. A chunk whose
// size is below 8 or runs past its parent (or the limit) is refused, and so ends the search.
int vk_filechunck_openread(int filenum, int filesize, const char *chunckname, int offset);
// Starts a chunk at the current position: 0, or -1 when its header could not be written.
int vk_filechunck_openwrite(int filenum, const char *chunckname);
// Closes the innermost open chunk of the file. A write chunk gets its size patched; the result is
// that size, or -1 when a write inside it (or the patch) failed. A read chunk gives its end relative
// to the data of the enclosing open chunk (the offset of its next sibling), or its absolute end.
// 0 when the file has no open chunk.
int vk_filechunck_close(int filenum);

// With an open read chunk: seeks the file (absolute positions). Else nothing.
void vk_filechunck_seek(int filenum, int offset, int mode);
// With an open read chunk: reads up to longu bytes and returns the count read; else 0.
int vk_filechunck_read(int filenum, void *pointer, int longu);
int vk_filechunck_readcpu(int filenum, void *pointer, int longu);
// With an open write chunk: writes longu bytes, counts what was written into every open write
// chunk of the file and returns it; else 0.
int vk_filechunck_write(int filenum, const void *pointer, int longu);
int vk_filechunck_writecpu(int filenum, const void *pointer, int longu);
// Adds size to the size of every open write chunk of the file.
void vk_filechunck_update(int filenum, int size);

// Typed values: each returns the byte count read or written (0 without the right open chunk).
// A short read leaves the value 0 (the string empty).
int vk_filechunck_readint8(int filenum, int *value);
int vk_filechunck_readuint8(int filenum, int *value);
int vk_filechunck_readint16(int filenum, int *value);
int vk_filechunck_readuint16(int filenum, int *value);
int vk_filechunck_readint(int filenum, int *value);
int vk_filechunck_readfloat(int filenum, float *value);
int vk_filechunck_readlong(int filenum, vk_long *value);
int vk_filechunck_readvoid(int filenum, void **value);
int vk_filechunck_readfloat64(int filenum, float *value);
int vk_filechunck_readstring(int filenum, char *value);
int vk_filechunck_writeint8(int filenum, int value);
int vk_filechunck_writeint16(int filenum, int value);
int vk_filechunck_writeint(int filenum, int value);
int vk_filechunck_writefloat(int filenum, float value);
int vk_filechunck_writelong(int filenum, vk_long value);
int vk_filechunck_writevoid(int filenum, void *value);
int vk_filechunck_writefloat64(int filenum, float value);
int vk_filechunck_writestring(int filenum, const char *value);

// Data blocks, plain (pack 0) or packed with a crunch method. Reads return the bytes delivered
// (size; for pack 0 the packed size, which must not exceed size), or -1 (the buffer then zeroed)
// when there is no open read chunk, the packed bytes run past the chunk, the packed size does not
// fit or the data does not unpack.
// Writes return the packed size (size for pack 0), or -1 when it could not be written whole.
int vk_filechunck_readdata(int filenum, int packedsize, int size, void *pointer, int pack);
int vk_filechunck_writedata(int filenum, int size, const void *pointer, int pack);
// The same preceded by an int32 holding the packed size.
int vk_filechunck_readpackeddata(int filenum, int size, void *pointer, int pack);
int vk_filechunck_writepackeddata(int filenum, int size, const void *pointer, int pack);
// Packed strings: a uint16 length counting the terminator (at most 512), then a packed data block
// with crunch method 6. Read returns 2 + the length, or -1 with the string emptied; write returns
// 2 + the packed size, or -1.
int vk_filechunck_readpackedstring(int filenum, char *value);
int vk_filechunck_writepackedstring(int filenum, const char *value);
// The older packed string (files up to version 8,529): uint16 unpacked length, uint16 packed
// length, the bytes packed with method 3. Returns 4 + the packed length, or -1 with the string emptied.
int vk_filechunck_readpackedstringold(int filenum, char *value);

// The innermost open read chunk of the file: its start and end; 0 when none.
int vk_filechunck_getcurrentstart(int filenum);
int vk_filechunck_getcurrentend(int filenum);
// The outermost open chunk of the file: a write chunk's size so far, a read chunk's stored size.
int vk_filechunck_getsize(int filenum);

// The "VERS" sub-chunk. Write: the engine version, inside the open write chunk; returns the chunk
// size (12) or -1. Read: opens "VERS" at the start of the open chunk's data and reads it into
// *version; -1 when absent or damaged; -2, after printing "<caller>() warning: newer version
// found.", when the version is newer than the engine's; else 0.
int vk_filechunck_writeversion(int filenum);
int vk_filechunck_readversion(int filenum, const char *caller, int *version);
