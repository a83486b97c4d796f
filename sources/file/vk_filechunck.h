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

// ---------------------------------------------------------------------------------------------
// Foreign chunked files: IFF (32-bit big-endian sizes), IFF sub-chunks (16-bit big-endian sizes)
// and RIFF (32-bit little-endian sizes). A chunk's size counts its data only, and odd sizes are
// followed by a pad byte.
//
// From offset, the chunks are walked until one tagged chunkname (compared ignoring case) is
// found: the result is its data size, the file standing at its data. A size that runs past the
// file is cut to the bytes the file still holds. Nothing found: -1, the file back at offset. The
// walk never goes past filesize (nor past the file's own size).
int vk_filechunck_ifffindchunk(int filenum, int filesize, const char *chunkname, int offset);
int vk_filechunck_ifffindsubchunk(int filenum, int filesize, const char *chunkname, int offset);
int vk_filechunck_rifffindchunk(int filenum, int filesize, const char *chunkname, int offset);

// ---------------------------------------------------------------------------------------------
// XML: a small streaming reader and writer. The reader hands out one element at a time, the
// writer indents by two blanks per open element and checks that end tags match.
//
// The writer escapes "&", "<" and ">" in texts and "&", "<", ">", the double and the single quote
// in attribute values; the reader decodes the five predefined entities (&amp; &lt; &gt; &quot;
// &apos;) in texts and attribute values, so that what the writer wrote reads back as it was
// given. Neither goes further: no other entity, no character reference, no declaration. A value
// holding "=" does not read back (the reader ends a value there), nor does a text that is not one
// line with single blanks.

enum {
  vk_filechunck_xmltypenone = 0,
  vk_filechunck_xmltypetag = 1,
  vk_filechunck_xmltypeendtag = 2,
  vk_filechunck_xmltypeattribute = 3,
  vk_filechunck_xmltypeattributevalue = 4,
  vk_filechunck_xmltypetext = 5,
  vk_filechunck_xmltyperawtext = 6,
  vk_filechunck_xmltypecomment = 7,
  vk_filechunck_xmltypecdata = 8,
  vk_filechunck_xmltypeend = 9,
};

struct vk_txarray;

struct vk_txml {
  int32_t file;
  int32_t mode;      // 1 reading, 0 writing
  int32_t size;      // the file's size at the open: the reader stops there
  int32_t position;  // bytes the reader consumed
  int32_t state;     // the kind of the element last read or written
  char tag[vk_stringsize];        // the innermost open element's name
  char attribute[vk_stringsize];  // the current attribute's name (reading)
  char text[vk_stringsize];       // the element last read
  vk_ref<vk_txarray> tags;   // the open element names (own copies), innermost last
  vk_ref<vk_txarray> saves;  // saved reader states, made by the first push
};
static_assert(sizeof(vk_txml) == 5 * 4 + 3 * 512 + 2 * 4, "an XML handle is 1,564 bytes");

// Opens filename for reading (mode 1) or writing (mode 0; the file is cut to what was written at
// the close). Null when the file does not open or the mode is neither.
vk_txml *vk_filechunck_xmlopen(const char *filename, int mode, const char *file, int line);
// Closes the file and releases the handle. Saved states left are reported and released.
void vk_filechunck_xmlclose(vk_txml *xml);
// Reads the next element: its text (the handle's text field), its kind through type.
char *vk_filechunck_xmlreadelement(vk_txml *xml, int *type);
void vk_filechunck_xmlwriteelement(vk_txml *xml, int type, const char *value);
// Saves and restores the reader's place (position, element, tag, attribute and open elements).
void vk_filechunck_xmlpushstate(vk_txml *xml);
void vk_filechunck_xmlpopstate(vk_txml *xml);
// 1 when a child of the current element is tagged tag (the reader then stands inside it); 0 when
// the current element ends first or the data ends.
int vk_filechunck_xmlfindtag(vk_txml *xml, const char *tag);
// 1 once the current element has ended; 0 when the data ends first.
int vk_filechunck_xmlfindendtag(vk_txml *xml);
// The value of the attribute of the current tag, or null when markup or text comes first.
char *vk_filechunck_xmlfindattribute(vk_txml *xml, const char *attribute);
// The next text, or null when a tag, an end tag or the end comes first.
char *vk_filechunck_xmlfindtext(vk_txml *xml);
int vk_filechunck_xmlgetfilenum(vk_txml *xml);
// The current tag and attribute of a reading handle; null for a writing one.
char *vk_filechunck_xmlgetcurrenttag(vk_txml *xml);
char *vk_filechunck_xmlgetcurrentattribute(vk_txml *xml);
