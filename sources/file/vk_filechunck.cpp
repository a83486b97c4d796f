// Chunk files.
#include "file/vk_filechunck.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_version.h"
#include "core/vk_xarray.h"
#include "file/vk_crunch.h"
#include "file/vk_file.h"
#include "file/vk_filechunckprivate.h"
#include "file/vk_filescriptwrap.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

// Reads and writes nested chunks in files opened through vk_file handles. A chunk starts with an
// 8-byte header: a 4-byte tag, then a 4-byte size that counts the header too. Opening a chunk
// pushes a record on one stack shared by all files, and closing removes the file's innermost
// record; typed values, blocks and packed strings move only while a chunk of the right direction
// is open. Written bytes are added to every open write chunk of the file, and close stores the
// total in the header. A failed write marks those records, and close reports it. The last part
// binds the operations to scripts.
enum { kheader = 8, kerrorcolour = 0x8000 };

// The stack of open chunks of every file, created by the first open and released with the last record.
vk_txarray *g_stack = nullptr;

// Gives 0 both before the first open and after the last close, so loops over the stack need no
// null test of their own.
int depth() { return g_stack ? vk_xarray_getnbcell(g_stack) : 0; }

// Points into the stack itself, and i must lie in 0..depth()-1. remove() may free the whole stack,
// so copy what is still needed from a record before removing it.
vk_tfilechunckstate *record(int i) { return static_cast<vk_tfilechunckstate *>(vk_xarray_getcell(g_stack, i, 0)); }

// The innermost open record of the file with one of the flags in mask, or -1.
int innermost(int file, int mask) {
  // Records of several files can be interleaved, so the scan runs from the top and skips those of
  // other files.
  for (int i = depth() - 1; i >= 0; i--) {
    vk_tfilechunckstate *r = record(i);
    if (r->file == file && (r->flags & mask)) return i;
  }
  return -1;
}

// The next enclosing open record of the file below index i, or -1.
int enclosing(int file, int i) {
  for (int j = i - 1; j >= 0; j--)
    if (record(j)->file == file && (record(j)->flags & (vk_filechunck_flagread | vk_filechunck_flagwrite))) return j;
  return -1;
}

// Where a chunk's content ends: the stored end of a read chunk, the bytes so far of a write chunk.
int64_t chunkend(const vk_tfilechunckstate *r) {
  // The sum is 64-bit so that a start near the int limit cannot wrap. A write chunk at 100 with 20
  // bytes so far, header included, ends at 120.
  return (r->flags & vk_filechunck_flagread) ? r->end : static_cast<int64_t>(r->start) + r->size;
}

// end matters for read chunks only. size starts at 0 and grows through vk_filechunck_update, which
// also counts the header of a write chunk.
void push(int flags, int start, int end, int file) {
  if (g_stack == nullptr) g_stack = vk_xarray_newfastarray(sizeof(vk_tfilechunckstate), VK_HERE);
  vk_tfilechunckstate *r = static_cast<vk_tfilechunckstate *>(vk_xarray_insertcellend(g_stack, VK_HERE));
  r->flags = flags;
  r->start = start;
  r->end = end;
  r->size = 0;
  r->file = file;
}

// The index may lie in the middle of the stack, because files can close their chunks in any order
// relative to each other. Resetting g_stack to null lets the next push create a new stack.
void remove(int i) {
  vk_xarray_deletecell(g_stack, i, VK_HERE);
  if (depth() == 0) {
    vk_xarray_free(g_stack, VK_HERE);
    g_stack = nullptr;
  }
}

// One open read chunk at any depth is enough, even when the file's innermost chunk is a write
// chunk.
bool canread(int file) { return innermost(file, vk_filechunck_flagread) >= 0; }
bool canwrite(int file) { return innermost(file, vk_filechunck_flagwrite) >= 0; }

// Marks every open write chunk of the file as failed.
void markfailed(int file) {
  // The flag is not cleared while a record lives, so one failure at any moment makes the close of
  // each of these chunks return -1.
  for (int i = 0; i < depth(); i++)
    if (record(i)->file == file && (record(i)->flags & vk_filechunck_flagwrite))
      record(i)->flags |= vk_filechunck_flagfailed;
}

// Writes through the chunks, marking them failed when the file takes fewer bytes.
int put(int file, const void *data, int n) {
  // A count of 0 or less skips the file and marks nothing, so an empty block succeeds with 0 bytes
  // written.
  int done = n > 0 ? vk_file_write(file, data, n) : 0;
  if (done < 0) done = 0;
  // Only the bytes the file took are counted, so the chunk sizes still match what was written
  // after a short write.
  if (done > 0) vk_filechunck_update(file, done);
  if (done != n && n > 0) markfailed(file);
  return done;
}

// Reads n bytes exactly; on a short read the bytes are zeroed and false returned.
bool get(int file, void *data, int n) {
  // With n equal to 0 the read gives 0, which equals n, so an empty read succeeds.
  int done = vk_filechunck_read(file, data, n);
  if (done == n) return true;
  memset(data, 0, n);
  return false;
}

// Bytes left in the innermost open read chunk of the file after the current position.
int64_t remaining(int file) {
  // The end comes from the record but the position from the file handle, which may have been moved
  // past the end; the result is then held at 0.
  int i = innermost(file, vk_filechunck_flagread);
  if (i < 0) return 0;
  int64_t left = record(i)->end - static_cast<int64_t>(vk_file_getpos(file));
  return left > 0 ? left : 0;
}

// A working buffer for packed bytes.
uint8_t *scratch(int size) { return static_cast<uint8_t *>(vk_mem_alloc(size > 0 ? size : 1, VK_HERE)); }
void release(uint8_t *p) { vk_mem_dealloc(p, VK_HERE); }

// Packs size bytes with the method into a new working buffer; the packed size, or -1.
int packinto(const void *data, int size, int pack, uint8_t **out) {
  *out = nullptr;
  // Nothing is allocated on this path or for size 0, and *out stays null; only a positive result
  // hands the caller a buffer to release.
  if (size < 0 || data == nullptr) return -1;
  if (size == 0) return 0;
  int room = vk_crunch_getsize(size);
  uint8_t *buffer = scratch(room);
  // packed goes in as the source size and comes back as the packed size.
  int packed = size;
  if (!vk_crunch_packchecked(static_cast<const uint8_t *>(data), buffer, room, 0, &packed, pack)) {
    release(buffer);
    return -1;
  }
  *out = buffer;
  return packed;
}

// Reads packedsize bytes of the chunk and unpacks them to size bytes at pointer (pack 0: copies
// them, at most size). The bytes delivered, or -1.
int unpackfrom(int file, int packedsize, int size, void *pointer, int pack) {
  // packedsize may have been read from the file, so it is compared with what is left in the chunk
  // before it is used to allocate or read.
  if (!canread(file) || packedsize < 0 || size < 0 || packedsize > remaining(file)) return -1;
  if (pack == 0) {
    // Stored bytes must fit the destination; fewer are accepted, and the result is then
    // packedsize, not size.
    if (packedsize > size) return -1;
    return get(file, pointer, packedsize) ? packedsize : -1;
  }
  // Empty data is packed to no bytes at all, so any packed bytes for size 0 are an error.
  if (size == 0) return packedsize == 0 ? 0 : -1;
  uint8_t *buffer = scratch(packedsize);
  bool ok = get(file, buffer, packedsize);
  if (ok) {
    // The unpacker takes the addresses of its pointers, so it gets copies and buffer keeps the
    // address that release() needs.
    const uint8_t *src = buffer;
    uint8_t *dst = static_cast<uint8_t *>(pointer);
    ok = vk_crunch_unpackchecked(&src, packedsize, &dst, size, 0, pack) != 0;
  }
  release(buffer);
  return ok ? size : -1;
}

// A partial value is never handed over: with 2 bytes available for a 4-byte int, the value is 0
// and the result is 2. Callers detect failure by comparing the result with the width.
int readvalue(int file, void *value, int n) {
  if (!canread(file)) {
    memset(value, 0, n);
    return 0;
  }
  int done = vk_filechunck_read(file, value, n);
  if (done != n) memset(value, 0, n);
  return done;
}

}  // namespace

// There is nothing to set up, because the first push creates the stack.
void vk_filechunck_install() {}

// Drops all records still open without touching their files, so write chunks left open do not get
// their size stored.
void vk_filechunck_uninstall() {
  if (g_stack) vk_xarray_free(g_stack, VK_HERE);
  g_stack = nullptr;
}

// Looks for a chunk among the direct children of the file's innermost open chunk, or at the top
// level when none is open. Gives the file position of the chunk's header, or -1 with nothing
// pushed. On success the file stands just after the header; on failure its position may have
// moved.
int vk_filechunck_openread(int filenum, int filesize, const char *chunckname, int offset) {
  if (chunckname == nullptr) return -1;
  int64_t from, limit = filesize;
  int parent = innermost(filenum, vk_filechunck_flagread | vk_filechunck_flagwrite);
  if (parent >= 0) {
    vk_tfilechunckstate *p = record(parent);
    // offset counts from the first content byte of the enclosing chunk. With the parent at 100 and
    // offset 20, the search starts at 100 + 8 + 20 = 128.
    from = static_cast<int64_t>(p->start) + kheader + offset;
    // A filesize that ends before the enclosing chunk does is refused, not used to shorten the
    // search.
    if (chunkend(p) > limit) return -1;
    limit = chunkend(p);
  } else {
    from = offset;
    const vk_tfilehandle *h = vk_file_gethandle(filenum);
    if (h == nullptr) return -1;
    // At the top level the real size of the handle caps filesize, so a caller may pass a larger
    // value.
    if (h->size < limit) limit = h->size;
  }
  if (from < 0) return -1;
  // Every chunk examined must hold its header and its whole size inside the limit; an 8-byte empty
  // chunk that ends exactly at the limit counts like any other.
  while (from + kheader <= limit) {
    vk_file_seek(filenum, static_cast<int>(from), 0);
    // The seek returns no result, so the position is read back to find out whether it worked.
    if (vk_file_getpos(filenum) != from) return -1;
    char tag[5];
    int32_t size;
    if (vk_file_read(filenum, tag, 4) != 4 || vk_file_read(filenum, &size, 4) != 4) return -1;
    tag[4] = 0;
    // One malformed size ends the whole search. The lower bound also guarantees progress, as a
    // size of 0 would examine the same chunk forever. With limit 100, a chunk at 90 that claims 12
    // bytes ends at 102 and is refused.
    if (size < kheader || from + size > limit) return -1;
    if (vk_str_cmpcase(tag, chunckname) == 0) {
      // The casts lose nothing, since from + size is at most limit, which started as an int.
      push(vk_filechunck_flagread, static_cast<int>(from), static_cast<int>(from + size), filenum);
      return static_cast<int>(from);
    }
    from += size;
  }
  return -1;
}

// The record is pushed even when the result is -1, so a close is needed in both cases. Names
// shorter than four characters are padded with zero bytes, and a null name gives four of them.
int vk_filechunck_openwrite(int filenum, const char *chunckname) {
  char tag[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && chunckname && chunckname[i]; i++) tag[i] = chunckname[i];
  int start = vk_file_getpos(filenum);
  push(vk_filechunck_flagwrite, start, 0, filenum);
  int a = vk_file_write(filenum, tag, 4);
  // Writes the tag again to hold the place of the size, which is not known until
  // vk_filechunck_close stores it at start + 4.
  int b = vk_file_write(filenum, tag, 4);
  // The record is already on the stack, so the header counts in this chunk and in each enclosing
  // write chunk.
  vk_filechunck_update(filenum, kheader);
  if (a != 4 || b != 4) {
    markfailed(filenum);
    return -1;
  }
  return 0;
}

// A write chunk gives its total size with the header, or -1 on failure. A read chunk gives the
// offset just past it, ready for the next vk_filechunck_openread at the same level. With no chunk
// open the result is 0.
int vk_filechunck_close(int filenum) {
  int i = innermost(filenum, vk_filechunck_flagread | vk_filechunck_flagwrite);
  if (i < 0) return 0;
  // A copy, because remove(i) may free the stack while the fields are still needed.
  vk_tfilechunckstate r = *record(i);
  if (r.flags & vk_filechunck_flagwrite) {
    int position = vk_file_getpos(filenum);
    vk_file_seek(filenum, r.start + 4, 0);
    int32_t size = r.size;
    bool ok = vk_file_getpos(filenum) == r.start + 4 && vk_file_write(filenum, &size, 4) == 4;
    // Returns to the end of the written data, so that later writes do not land on the chunk's
    // content.
    vk_file_seek(filenum, position, 0);
    // The record goes first, so that markfailed below reaches only the chunks still open.
    remove(i);
    if (!ok || (r.flags & vk_filechunck_flagfailed)) {
      markfailed(filenum);  // the enclosing chunks are incomplete as well
      return -1;
    }
    return r.size;
  }
  int outer = enclosing(filenum, i);
  // With an outer chunk at 0 and an inner one ending at 28, the result is 28 - 0 - 8 = 20, and
  // reopening with offset 20 starts at 0 + 8 + 20 = 28. At the top level offsets are plain file
  // positions, so end is used as it is.
  int result = outer >= 0 ? r.end - record(outer)->start - kheader : r.end;
  remove(i);
  return result > 0 ? result : 0;
}

// offset goes to the file unchanged and is not relative to the chunk. Without an open read chunk
// the call does nothing.
void vk_filechunck_seek(int filenum, int offset, int mode) {
  if (canread(filenum)) vk_file_seek(filenum, offset, mode);
}

// Refused and failed reads both give 0, so callers need not handle negative counts.
int vk_filechunck_read(int filenum, void *pointer, int longu) {
  if (!canread(filenum) || pointer == nullptr || longu <= 0) return 0;
  int done = vk_file_read(filenum, pointer, longu);
  return done > 0 ? done : 0;
}

int vk_filechunck_readcpu(int filenum, void *pointer, int longu) { return vk_filechunck_read(filenum, pointer, longu); }

int vk_filechunck_write(int filenum, const void *pointer, int longu) {
  if (!canwrite(filenum) || pointer == nullptr || longu <= 0) return 0;
  return put(filenum, pointer, longu);
}

int vk_filechunck_writecpu(int filenum, const void *pointer, int longu) {
  return vk_filechunck_write(filenum, pointer, longu);
}

// Also for callers that write to the file directly and must report the bytes themselves, as
// vk_filechunck_openwrite does. After a 4-byte value in an inner chunk, the inner size is 8 + 4 =
// 12 and the outer one 8 + 12 = 20.
void vk_filechunck_update(int filenum, int size) {
  for (int i = 0; i < depth(); i++)
    if (record(i)->file == filenum && (record(i)->flags & vk_filechunck_flagwrite)) record(i)->size += size;
}

namespace {

// Reads a value stored as T and hands it over as V (sign or zero extended, or narrowed).
template <typename T, typename V>
int readas(int filenum, V *value) {
  // T sets both the width in the file and the sign: the byte 0xFF becomes -1 as int8_t and 255 as
  // uint8_t.
  T v = 0;
  int n = readvalue(filenum, &v, sizeof v);
  *value = static_cast<V>(v);
  return n;
}

}  // namespace

int vk_filechunck_readint8(int filenum, int *value) { return readas<int8_t>(filenum, value); }
int vk_filechunck_readuint8(int filenum, int *value) { return readas<uint8_t>(filenum, value); }
int vk_filechunck_readint16(int filenum, int *value) { return readas<int16_t>(filenum, value); }
int vk_filechunck_readuint16(int filenum, int *value) { return readas<uint16_t>(filenum, value); }

int vk_filechunck_readint(int filenum, int *value) { return readvalue(filenum, value, 4); }
int vk_filechunck_readfloat(int filenum, float *value) { return readvalue(filenum, value, 4); }
int vk_filechunck_readlong(int filenum, vk_long *value) { return readvalue(filenum, value, 4); }
int vk_filechunck_readvoid(int filenum, void **value) { return readvalue(filenum, value, 4); }

// The file holds 8 bytes, which are narrowed to float, so precision may be lost.
int vk_filechunck_readfloat64(int filenum, float *value) { return readas<double>(filenum, value); }

// The field has a fixed width whatever the text's length, so value must have room for
// vk_stringsize bytes. The terminator is forced because the stored bytes may hold none.
int vk_filechunck_readstring(int filenum, char *value) {
  int n = readvalue(filenum, value, vk_stringsize);
  value[vk_stringmax] = 0;
  return n;
}

int vk_filechunck_writeint8(int filenum, int value) {
  // Only the low 8 bits are kept: 300 is stored as 44.
  int8_t v = static_cast<int8_t>(value);
  return vk_filechunck_write(filenum, &v, 1);
}

int vk_filechunck_writeint16(int filenum, int value) {
  int16_t v = static_cast<int16_t>(value);
  return vk_filechunck_write(filenum, &v, 2);
}

int vk_filechunck_writeint(int filenum, int value) { return vk_filechunck_write(filenum, &value, 4); }
int vk_filechunck_writefloat(int filenum, float value) { return vk_filechunck_write(filenum, &value, 4); }
int vk_filechunck_writelong(int filenum, vk_long value) { return vk_filechunck_write(filenum, &value, 4); }
int vk_filechunck_writevoid(int filenum, void *value) { return vk_filechunck_write(filenum, &value, 4); }

int vk_filechunck_writefloat64(int filenum, float value) {
  double v = value;
  return vk_filechunck_write(filenum, &v, 8);
}

int vk_filechunck_writestring(int filenum, const char *value) {
  vk_tstring v;
  // Clearing the buffer first makes the bytes after the text zero instead of leftover stack
  // content, as the whole field is written.
  memset(v, 0, sizeof v);
  vk_str_copy(v, value);
  return vk_filechunck_write(filenum, v, vk_stringsize);
}

// pointer must have room for size bytes, since a failure clears all of them. With pack 0 a shorter
// block succeeds and leaves the rest of the buffer unchanged.
int vk_filechunck_readdata(int filenum, int packedsize, int size, void *pointer, int pack) {
  if (pointer == nullptr || size < 0) return -1;
  int n = unpackfrom(filenum, packedsize, size, pointer, pack);
  if (n < 0) memset(pointer, 0, size);
  return n;
}

namespace {

// Writes size bytes as they are (pack 0) or packed with the method, headed by the size written when
// sized; gives that size, or -1.
int writeblock(int filenum, int size, const void *pointer, int pack, bool sized) {
  if (!canwrite(filenum) || pointer == nullptr || size < 0) return -1;
  uint8_t *packed = nullptr;
  int n = pack == 0 ? size : packinto(pointer, size, pack, &packed);
  // Packing happens before anything is written, so a packing failure leaves the chunk as it was
  // and does not mark it failed.
  if (n < 0) return -1;
  int32_t header = n;
  // A failed size header stops the data from being written. The 4 header bytes are not part of the
  // result.
  bool ok = (!sized || put(filenum, &header, 4) == 4) && put(filenum, pack == 0 ? pointer : packed, n) == n;
  if (packed) release(packed);
  return ok ? n : -1;
}

}  // namespace

int vk_filechunck_writedata(int filenum, int size, const void *pointer, int pack) {
  return writeblock(filenum, size, pointer, pack, false);
}

int vk_filechunck_readpackeddata(int filenum, int size, void *pointer, int pack) {
  if (pointer == nullptr || size < 0) return -1;
  int packedsize;
  // The 4-byte size in front of the data tells how many packed bytes follow; size is the unpacked
  // length, which the caller must know.
  int n = canread(filenum) && get(filenum, &packedsize, 4) ? unpackfrom(filenum, packedsize, size, pointer, pack) : -1;
  if (n < 0) memset(pointer, 0, size);
  return n;
}

int vk_filechunck_writepackeddata(int filenum, int size, const void *pointer, int pack) {
  return writeblock(filenum, size, pointer, pack, true);
}

// Stored as a 2-byte length that includes the terminator, a 4-byte packed size and the text packed
// with method 6. The result is 2 plus the unpacked length: 6 for "abc". value is an empty string
// on failure.
int vk_filechunck_readpackedstring(int filenum, char *value) {
  if (value == nullptr) return -1;
  value[0] = 0;
  int length;
  if (!canread(filenum) || vk_filechunck_readuint16(filenum, &length) != 2) return -1;
  // The length comes from the file and must fit text, and at least 1 is needed for the terminator
  // written at length - 1.
  if (length < 1 || length > vk_stringsize) return -1;
  vk_tstring text;
  if (vk_filechunck_readpackeddata(filenum, length, text, 6) != length) return -1;
  text[length - 1] = 0;
  vk_str_copy(value, text);
  return 2 + length;
}

int vk_filechunck_writepackedstring(int filenum, const char *value) {
  if (!canwrite(filenum)) return -1;
  int length = vk_str_getsize(value) + 1;
  vk_tstring text;
  memset(text, 0, sizeof text);
  vk_str_copy(text, value);
  if (vk_filechunck_writeint16(filenum, length) != 2) return -1;
  int n = vk_filechunck_writepackeddata(filenum, length, text, 6);
  // n is the packed size, so unlike the reader's result this one depends on how well the text
  // packs.
  return n < 0 ? -1 : 2 + n;
}

// Differs from vk_filechunck_readpackedstring in its layout: two 2-byte values, the length and the
// packed size, then text packed with method 3. The result is the number of bytes taken from the
// file.
int vk_filechunck_readpackedstringold(int filenum, char *value) {
  if (value == nullptr) return -1;
  value[0] = 0;
  int length, packedlength;
  if (!canread(filenum) || vk_filechunck_readuint16(filenum, &length) != 2 ||
      vk_filechunck_readuint16(filenum, &packedlength) != 2)
    return -1;
  if (length < 1 || length > vk_stringsize) return -1;
  vk_tstring text;
  if (vk_filechunck_readdata(filenum, packedlength, length, text, 3) != length) return -1;
  text[length - 1] = 0;
  vk_str_copy(value, text);
  return 4 + packedlength;
}

// Gives the position of the header, so the content begins 8 bytes later. Write chunks are ignored,
// and 0 can mean either no read chunk or one at the start of the file.
int vk_filechunck_getcurrentstart(int filenum) {
  int i = innermost(filenum, vk_filechunck_flagread);
  return i < 0 ? 0 : record(i)->start;
}

int vk_filechunck_getcurrentend(int filenum) {
  int i = innermost(filenum, vk_filechunck_flagread);
  return i < 0 ? 0 : record(i)->end;
}

// Scans from the bottom of the stack, so the result belongs to the file's outermost open chunk,
// header included, while the two functions above use the innermost.
int vk_filechunck_getsize(int filenum) {
  for (int i = 0; i < depth(); i++) {
    vk_tfilechunckstate *r = record(i);
    if (r->file != filenum) continue;
    if (r->flags & vk_filechunck_flagwrite) return r->size;
    if (r->flags & vk_filechunck_flagread) return r->end - r->start;
  }
  return 0;
}

// Searches from the start of the enclosing content, or of the file, and closes the chunk again on
// success and on a short read. The file position is left where the read ended.
bool vk_filechunckprivate_readint(int filenum, int filesize, const char *tag, int *value) {
  *value = 0;
  int start = vk_filechunck_openread(filenum, filesize, tag, 0);
  if (start < 0) return false;
  vk_filechunck_seek(filenum, start + kheader, 0);
  bool ok = vk_filechunck_readint(filenum, value) == 4;
  vk_filechunck_close(filenum);
  return ok;
}

int vk_filechunck_writeversion(int filenum) {
  if (!canwrite(filenum)) return -1;
  // The results of the open and the write can be dropped, because a failure marks the record and
  // comes out of the close. Success gives 8 + 4 = 12.
  vk_filechunck_openwrite(filenum, "VERS");
  vk_filechunck_writeint(filenum, vk_morvelan_getversion());
  return vk_filechunck_close(filenum);
}

// Gives 0 when the version is usable, -1 when the chunk is missing or too short, and -2 when it is
// newer than the running program. *version is filled in for -2 as well, so the caller can decide
// to go on.
int vk_filechunck_readversion(int filenum, const char *caller, int *version) {
  int v = 0;
  if (version) *version = 0;
  // The largest int serves as the file size, which leaves the limit to the enclosing chunk or the
  // handle's own size.
  int start = vk_filechunck_openread(filenum, 0x7FFFFFFF, "VERS", 0);
  if (start < 0) return -1;
  vk_filechunck_seek(filenum, start + kheader, 0);
  int n = vk_filechunck_readint(filenum, &v);
  vk_filechunck_close(filenum);
  if (n != 4) return -1;
  if (version) *version = v;
  if (v > vk_morvelan_getversion()) {
    vk_tstring line;
    vk_str_copy(line, caller ? caller : "");
    vk_str_append(line, "() warning: newer version found.");
    vk_winbox_printmessage(line, kerrorcolour);
    return -2;
  }
  return 0;
}

// ---- Script operations ----

namespace {

using namespace vk_pimscript;
using vk_filescriptwrap::plain;
using vk_filescriptwrap::readinto;

// Block reads and writes with a buffer in argument 1: a null buffer is reported.
template <typename B, int (*op)(int, B, int)>
int block() {
  void *p = P(1);
  VK_PIMSCRIPT_NULL(p, -1);
  return op(I(0), static_cast<B>(p), I(2));
}

// plain passes the script's arguments straight on, readinto serves the readers with an output
// value, and block those with a buffer in argument 1. The lambdas cover other argument orders and
// extra results.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_filechunck_ginstall", vk_filechunck_ginstall),
    vk_pim_bindint("vk_filechunck_openread", plain<vk_filechunck_openread>),
    vk_pim_bindint("vk_filechunck_openwrite", plain<vk_filechunck_openwrite>),
    vk_pim_bindint("vk_filechunck_close", plain<vk_filechunck_close>),
    vk_pim_bindint("vk_filechunck_seek", plain<vk_filechunck_seek>),
    vk_pim_bindint("vk_filechunck_read", block<void *, vk_filechunck_read>),
    vk_pim_bindint("vk_filechunck_readcpu", block<void *, vk_filechunck_readcpu>),
    vk_pim_bindint("vk_filechunck_write", block<const void *, vk_filechunck_write>),
    vk_pim_bindint("vk_filechunck_writecpu", block<const void *, vk_filechunck_writecpu>),
    vk_pim_bindint("vk_filechunck_update", plain<vk_filechunck_update>),
    vk_pim_bindint("vk_filechunck_readint8", readinto<int, vk_filechunck_readint8>),
    vk_pim_bindint("vk_filechunck_readuint8", readinto<int, vk_filechunck_readuint8>),
    vk_pim_bindint("vk_filechunck_readint16", readinto<int, vk_filechunck_readint16>),
    vk_pim_bindint("vk_filechunck_readuint16", readinto<int, vk_filechunck_readuint16>),
    vk_pim_bindint("vk_filechunck_readint", readinto<int, vk_filechunck_readint>),
    vk_pim_bindint("vk_filechunck_readfloat", readinto<float, vk_filechunck_readfloat>),
    vk_pim_bindint("vk_filechunck_readfloat64", readinto<float, vk_filechunck_readfloat64>),
    vk_pim_bindint("vk_filechunck_readlong", readinto<vk_long, vk_filechunck_readlong>),
    vk_pim_bindint("vk_filechunck_readvoid", readinto<void *, vk_filechunck_readvoid>),
    vk_pim_bindint("vk_filechunck_readstring", [] {
      // The null test has to come before the call, since vk_filechunck_readstring writes to its
      // buffer even when nothing can be read.
      char *s = C(1);
      VK_PIMSCRIPT_NULL(s, 0);
      return vk_filechunck_readstring(I(0), s);
    }),
    vk_pim_bindint("vk_filechunck_writeint8", plain<vk_filechunck_writeint8>),
    vk_pim_bindint("vk_filechunck_writeint16", plain<vk_filechunck_writeint16>),
    vk_pim_bindint("vk_filechunck_writeint", plain<vk_filechunck_writeint>),
    vk_pim_bindint("vk_filechunck_writefloat", plain<vk_filechunck_writefloat>),
    vk_pim_bindint("vk_filechunck_writefloat64", plain<vk_filechunck_writefloat64>),
    vk_pim_bindint("vk_filechunck_writelong", plain<vk_filechunck_writelong>),
    vk_pim_bindint("vk_filechunck_writevoid", plain<vk_filechunck_writevoid>),
    vk_pim_bindint("vk_filechunck_writestring", plain<vk_filechunck_writestring>),
    vk_pim_bindint("vk_filechunck_readdata", [] {
      void *p = P(3);
      VK_PIMSCRIPT_NULL(p, -1);
      return vk_filechunck_readdata(I(0), I(1), I(2), p, I(4));
    }),
    vk_pim_bindint("vk_filechunck_writedata", [] {
      void *p = P(2);
      VK_PIMSCRIPT_NULL(p, -1);
      return vk_filechunck_writedata(I(0), I(1), p, I(3));
    }),
    vk_pim_bindint("vk_filechunck_readpackeddata", [] {
      void *p = P(2);
      VK_PIMSCRIPT_NULL(p, -1);
      return vk_filechunck_readpackeddata(I(0), I(1), p, I(3));
    }),
    vk_pim_bindint("vk_filechunck_writepackeddata", [] {
      void *p = P(2);
      VK_PIMSCRIPT_NULL(p, -1);
      return vk_filechunck_writepackeddata(I(0), I(1), p, I(3));
    }),
    vk_pim_bindint("vk_filechunck_readpackedstring", [] {
      char *s = C(1);
      VK_PIMSCRIPT_NULL(s, -1);
      return vk_filechunck_readpackedstring(I(0), s);
    }),
    vk_pim_bindint("vk_filechunck_writepackedstring", plain<vk_filechunck_writepackedstring>),
    vk_pim_bindint("vk_filechunck_getcurrentstart", plain<vk_filechunck_getcurrentstart>),
    vk_pim_bindint("vk_filechunck_getcurrentend", plain<vk_filechunck_getcurrentend>),
    vk_pim_bindint("vk_filechunck_getsize", plain<vk_filechunck_getsize>),
    vk_pim_bindint("vk_filechunck_ifffindchunk", plain<vk_filechunck_ifffindchunk>),
    vk_pim_bindint("vk_filechunck_ifffindsubchunk", plain<vk_filechunck_ifffindsubchunk>),
    vk_pim_bindint("vk_filechunck_rifffindchunk", plain<vk_filechunck_rifffindchunk>),
    // XML handles: a null handle (or one of the other direction) does nothing, as the C side.
    vk_pim_bindvoid("vk_filechunck_xmlopen", [] {
      Here h;
      return static_cast<void *>(vk_filechunck_xmlopen(S(0), I(1), h.file, h.line));
    }),
    vk_pim_bindint("vk_filechunck_xmlclose", plain<vk_filechunck_xmlclose>),
    vk_pim_bindvoid("vk_filechunck_xmlreadelement", [] {
      int type = 0;
      // The text is the script's result and the type goes back through argument 1, so type starts
      // at 0 to be defined in every case.
      char *text = vk_filechunck_xmlreadelement(static_cast<vk_txml *>(P(0)), &type);
      out(1, type);
      return static_cast<void *>(text);
    }),
    vk_pim_bindint("vk_filechunck_xmlwriteelement", plain<vk_filechunck_xmlwriteelement>),
    vk_pim_bindint("vk_filechunck_xmlpushstate", plain<vk_filechunck_xmlpushstate>),
    vk_pim_bindint("vk_filechunck_xmlpopstate", plain<vk_filechunck_xmlpopstate>),
    vk_pim_bindint("vk_filechunck_xmlfindtag", plain<vk_filechunck_xmlfindtag>),
    vk_pim_bindint("vk_filechunck_xmlfindendtag", plain<vk_filechunck_xmlfindendtag>),
    vk_pim_bindvoid("vk_filechunck_xmlfindattribute", plain<vk_filechunck_xmlfindattribute>),
    vk_pim_bindvoid("vk_filechunck_xmlfindtext", plain<vk_filechunck_xmlfindtext>),
    vk_pim_bindint("vk_filechunck_xmlgetfilenum", plain<vk_filechunck_xmlgetfilenum>),
    vk_pim_bindvoid("vk_filechunck_xmlgetcurrenttag", plain<vk_filechunck_xmlgetcurrenttag>),
    vk_pim_bindvoid("vk_filechunck_xmlgetcurrentattribute", plain<vk_filechunck_xmlgetcurrentattribute>),
};

}  // namespace

// The entry count is computed from the table, so a new binding needs only a new row.
int vk_filechunck_importcb() {
  return vk_pim_importmodule("vk_filechunck", table, sizeof table / sizeof table[0]);
}
int vk_filechunck_ginstall() { return vk_filechunck_importcb(); }
