// Streams: named, growable byte buffers for building and parsing byte formats. Writes append at
// the end; reads take values at the read position and advance it. Integers are big-endian in the
// buffer, 16-bit text units in the machine's order. Bit fields, 4-character markers,
// length-prefixed strings, whole-stream packing and enciphering, and the "STRM" chunk form.
//
// Freed streams are kept on a stack for the next vk_stream_new; vk_stream_purgeall releases them.
// A stream held by more than one owner (vk_stream_addref) is only given up by vk_stream_free once
// the last owner frees it.
#pragma once

#include "core/vk_types.h"

struct vk_txarray;

struct vk_tstream {
  vk_tstring name;
  vk_tobjectheader header;
  vk_ref<vk_txarray> bytes;  // fast array of 1-byte cells: its cell count is the stream's size
  int32_t pos;        // read position
  int32_t bitbuffer;  // bits being written
  int32_t bitpos;     // next bit to read in the byte at pos, 7 (most significant) to 0
  int32_t bitcount;   // bits held in bitbuffer, 0 to 7
};
static_assert(sizeof(vk_tstream) == 512 + 12 + 4 * 5, "stream record layout");

// Module record, one per process while installed.
struct vk_tstreammodule {
  int32_t installcount;
  vk_ref<vk_txarray> objects;   // every stream allocated (4-byte references)
  vk_ref<vk_txarray> recycled;  // freed streams, a stack (4-byte references)
};
static_assert(sizeof(vk_tstreammodule) == 12, "stream module record is three words");

void vk_stream_install();
void vk_stream_uninstall();
// Test support: the module record (null when not installed).
const vk_tstreammodule *vk_stream_getmodule();

// Objects.
vk_tstream *vk_stream_new();
void vk_stream_free(vk_tstream *stream);
void vk_stream_purge(vk_tstream *stream);
void vk_stream_purgeall();
vk_tstream *vk_stream_copy(vk_tstream *stream);
void *vk_stream_getparentclass(vk_tstream *stream);
void vk_stream_setparentclass(vk_tstream *stream, void *parentclass, vk_tdeleteparentclass deleteparentclass);
int vk_stream_addref(vk_tstream *stream);
int vk_stream_getref(vk_tstream *stream);
char *vk_stream_getname(vk_tstream *stream);
void vk_stream_setname(vk_tstream *stream, const char *name);
vk_txarray *vk_stream_getxarray(vk_tstream *stream);
void vk_stream_setxarray(vk_tstream *stream, vk_txarray *bytes);

// Buffer and position.
void vk_stream_deleteall(vk_tstream *stream);
void vk_stream_appendstream(vk_tstream *stream, vk_tstream *src);
void *vk_stream_getbuffer(vk_tstream *stream);
int vk_stream_getsize(vk_tstream *stream);
void vk_stream_setsize(vk_tstream *stream, int size);
void vk_stream_start(vk_tstream *stream);
void vk_stream_stop(vk_tstream *stream);
int vk_stream_getpos(vk_tstream *stream);
void vk_stream_setpos(vk_tstream *stream, int pos);

// Reads at the position. Too few bytes: a report through vk_sys_interrupt, the result 0 (null,
// 0.0) and the position unchanged.
int vk_stream_readint8(vk_tstream *stream);
int vk_stream_readuint8(vk_tstream *stream);
int vk_stream_readint16(vk_tstream *stream);
int vk_stream_readuint16(vk_tstream *stream);
int vk_stream_readint(vk_tstream *stream);
vk_long vk_stream_readlong(vk_tstream *stream);
void *vk_stream_readvoid(vk_tstream *stream);
float vk_stream_readfloat(vk_tstream *stream);
float vk_stream_readfloat16(vk_tstream *stream);
void *vk_stream_readbuffer(vk_tstream *stream, int size);
// A count n (int32), then n bytes (n 16-bit units) of which the zero-terminated text is copied
// (511 characters at most, never past the n bytes); the position moves past all n.
int vk_stream_readstring(vk_tstream *stream, char *text);
int vk_stream_readunicode(vk_tstream *stream, uint16_t *text);
// 1 when the next 4 bytes equal the marker (the position moves past them), else 0.
int vk_stream_readchunck(vk_tstream *stream, const char *chunckname);
int vk_stream_readbitstream(vk_tstream *stream, int nbbit);

// Writes at the end.
int vk_stream_writeint8(vk_tstream *stream, int value);
int vk_stream_writeint16(vk_tstream *stream, int value);
int vk_stream_writeint(vk_tstream *stream, int value);
int vk_stream_writelong(vk_tstream *stream, vk_long value);
int vk_stream_writevoid(vk_tstream *stream, void *value);
int vk_stream_writefloat(vk_tstream *stream, float value);
int vk_stream_writefloat16(vk_tstream *stream, float value);
int vk_stream_writestring(vk_tstream *stream, const char *text);
int vk_stream_writeunicode(vk_tstream *stream, const uint16_t *text);
int vk_stream_writechunck(vk_tstream *stream, const char *chunckname);
void *vk_stream_writebuffer(vk_tstream *stream, int size);
int vk_stream_writebitstream(vk_tstream *stream, int nbbit, int value);
void vk_stream_startbitstream(vk_tstream *stream);
void vk_stream_stopbitstream(vk_tstream *stream);

// Whole-stream packing: [method][size, big-endian][packed bytes] or [0][the bytes]. decrunch
// refuses content whose sizes do not fit (reported; the stream is left as it was).
void vk_stream_crunch(vk_tstream *stream, int pack);
void vk_stream_decrunch(vk_tstream *stream);
void vk_stream_crypt(vk_tstream *stream, int type, const char *password);
void vk_stream_decrypt(vk_tstream *stream, int type, const char *password);

// Files and STRM chunks.
vk_tstream *vk_stream_load(const char *filename);
vk_tstream *vk_stream_loadchunck(int filenum, int filelen, int offset);
void vk_stream_save(vk_tstream *stream, const char *filename);
int vk_stream_savechunck(vk_tstream *stream, int filenum);

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_stream_importcb();
int vk_stream_ginstall();
