// Streams.
#include "file/vk_stream.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "core/vk_xarray.h"
#include "file/vk_crunch.h"
#include "file/vk_crypt.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filechunckprivate.h"
#include "file/vk_filescriptwrap.h"
#include "math/vk_math.h"
#include "script/vk_pimscript.h"

namespace {

// kheader is the distance from the offset a chunk open returns to the first byte of the chunk's
// content; loadchunck adds it before reading NAME and DATA.
enum {
  kerrorcolour = 0x8000,
  kheader = 8,
  // Search limit of sub-chunks: the enclosing chunk bounds them.
  kanywhere = 0x7FFFFFFF,
  // Largest unpacked size a packed stream or a STRM chunk may announce.
  kmaxunpacked = 1 << 28,
};

// Shared by every function here and null until install. Its objects array lists the streams made
// by allocate(), including those waiting for reuse; its recycled array is the stack of freed
// streams that vk_stream_new takes from first.
vk_tstreammodule *g_module = nullptr;

// Ask for this address again after anything that changes the array's size, since growing the array
// may move its storage. The helpers below do so instead of keeping a pointer.
uint8_t *bytesof(vk_tstream *s) { return static_cast<uint8_t *>(vk_xarray_getptrcell(s->bytes)); }
// Cells are one byte wide, so the cell count is the size in bytes. A stream without an array
// counts as empty.
int sizeof_(vk_tstream *s) { return s->bytes ? vk_xarray_getnbcell(s->bytes) : 0; }
// readbitstream can push pos one past the size before it reports, so a negative remainder is
// turned into 0.
int left(vk_tstream *s) {
  int n = sizeof_(s) - s->pos;
  return n > 0 ? n : 0;
}

// Room for n more bytes at pos, else the report.
bool room(vk_tstream *s, int n, const char *message) {
  // The test on n also rejects lengths read from the data whose top bit was set, which become
  // negative once cast to int.
  if (n >= 0 && left(s) >= n) return true;
  vk_sys_interrupt(message, VK_HERE);
  return false;
}

// Big-endian: the first byte ends up highest. With n = 2 the bytes 01 02 give (1 << 8) | 2 = 258.
uint32_t getbe(const uint8_t *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | p[i];
  return v;
}

// n bytes appended at the end; their address.
uint8_t *append(vk_tstream *s, int n) {
  // The old size is taken before the array grows, because it is the offset of the new bytes. The
  // address is computed afterwards, on the resized storage.
  int at = sizeof_(s);
  if (n <= 0) return bytesof(s) ? bytesof(s) + at : nullptr;
  vk_xarray_setnbcellnz(s->bytes, at + n, VK_HERE);
  return bytesof(s) + at;
}

// Fills from the last byte back to the first, taking the low 8 bits each time, so getbe reads the
// value back. For v = 0x1234 and n = 2, p[1] gets 0x34, then p[0] gets 0x12. Higher bits that do
// not fit in n bytes are dropped.
void putbe(vk_tstream *s, uint32_t v, int n) {
  uint8_t *p = append(s, n);
  for (int i = n - 1; i >= 0; i--, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// The array is made on the first push, which is why the other functions accept a null objects or
// recycled array. The cell size of 4 has to match the size of a vk_ref<vk_tstream>.
void pushref(vk_ref<vk_txarray> *array, vk_tstream *s) {
  if (*array == nullptr) *array = vk_xarray_newfastarray(4, VK_HERE);
  *static_cast<vk_ref<vk_tstream> *>(vk_xarray_insertcellend(*array, VK_HERE)) = s;
}

// No bounds or null check of its own: callers pass an index below the cell count of an existing
// array.
vk_tstream *refat(vk_txarray *array, int i) {
  return *static_cast<vk_ref<vk_tstream> *>(vk_xarray_getcell(array, i, 0));
}

// Linear search by address. A null array gives -1, the same answer as a stream that is not listed.
int findref(vk_txarray *array, vk_tstream *s) {
  int n = array ? vk_xarray_getnbcell(array) : 0;
  for (int i = 0; i < n; i++)
    if (refat(array, i) == s) return i;
  return -1;
}

// The cleared block gives a new stream position 0, no extra references, an empty name and no
// parent class. It is entered in objects at once, so whoever releases it must also take it out of
// that list.
vk_tstream *allocate() {
  vk_tstream *s = static_cast<vk_tstream *>(vk_mem_clearalloc(sizeof(vk_tstream), VK_HERE));
  s->bytes = vk_xarray_newfastarray(1, VK_HERE);
  pushref(&g_module->objects, s);
  return s;
}

// Releases a stream's storage and the stream, calling its release callback.
void release(vk_tstream *s) {
  // The caller removes the stream from the module's lists beforehand; this function does not touch
  // them. The parent class callback runs here, at the real release, and not when vk_stream_free
  // puts the stream on the stack.
  vk_xarray_free(s->bytes, VK_HERE);
  if (s->header.parentclass && s->header.deleteparentclass) s->header.deleteparentclass(s->header.parentclass);
  vk_mem_dealloc(s, VK_HERE);
}

// Really releases the streams waiting for reuse. Each one is still listed in objects, so its cell
// is deleted first; otherwise the list would keep a reference to freed memory. The stack itself
// goes last and is made again by the next pushref.
void releaserecycled() {
  vk_txarray *stack = g_module->recycled;
  if (stack == nullptr) return;
  for (int i = 0; i < vk_xarray_getnbcell(stack); i++) {
    vk_tstream *s = refat(stack, i);
    int at = findref(g_module->objects, s);
    if (at >= 0) vk_xarray_deletecell(g_module->objects, at, VK_HERE);
    release(s);
  }
  vk_xarray_free(stack, VK_HERE);
  g_module->recycled = nullptr;
}

void printerror(const char *text) { vk_winbox_printmessage(text, kerrorcolour); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Module and objects

void vk_stream_install() {
  // The first install leaves installcount at 0, so the field counts the extra installs. Two
  // installs give 1; the first uninstall brings it to 0 and keeps the module, the second to -1 and
  // tears it down.
  if (g_module) {
    g_module->installcount++;
    return;
  }
  g_module = static_cast<vk_tstreammodule *>(vk_mem_clearalloc(sizeof(vk_tstreammodule), VK_HERE));
}

void vk_stream_uninstall() {
  if (g_module == nullptr) {
    vk_sys_interrupt("vk_stream::uninstall() error: vk_stream::install() missing.", VK_HERE);
    return;
  }
  if (--g_module->installcount >= 0) return;
  // Streams never freed stay allocated (the leak report lists them); the recycled ones go.
  if (g_module->objects) {
    // With objects gone and set to null, findref answers -1 inside releaserecycled, so the
    // recycled streams are released without editing a list that is about to vanish.
    vk_xarray_free(g_module->objects, VK_HERE);
    g_module->objects = nullptr;
  }
  // Must run before the module block is freed, since it reads the stack from g_module.
  releaserecycled();
  vk_mem_dealloc(g_module, VK_HERE);
  g_module = nullptr;
}

const vk_tstreammodule *vk_stream_getmodule() { return g_module; }

vk_tstream *vk_stream_new() {
  if (g_module == nullptr) {
    vk_sys_interrupt("vk_stream_new() error: vk_stream::install() missing.", VK_HERE);
    return nullptr;
  }
  // Last freed, first reused. A reused stream is still listed in objects, so it is not pushed
  // there again; its bytes and position were cleared when it was freed.
  vk_txarray *stack = g_module->recycled;
  if (stack && vk_xarray_getnbcell(stack) > 0) {
    vk_tstream *s = refat(stack, vk_xarray_getnbcell(stack) - 1);
    vk_xarray_deletecellend(stack, VK_HERE);
    return s;
  }
  return allocate();
}

// Gives up one ownership. ref counts the owners beyond the first: after one addref it is 1, the
// first free lowers it to 0 and the second one recycles the stream. The stream block itself stays
// allocated until releaserecycled.
void vk_stream_free(vk_tstream *stream) {
  if (stream == nullptr || g_module == nullptr) return;
  // Another owner still holds it: that owner's free gives it up.
  if (stream->header.ref > 0) {
    stream->header.ref--;
    return;
  }
  // Freed twice: it is on the stack already and must not be handed out twice.
  if (findref(g_module->recycled, stream) >= 0) return;
  // Emptied now, so that vk_stream_new can hand the stream out as it is.
  vk_xarray_deleteall(stream->bytes, VK_HERE);
  stream->pos = 0;
  pushref(&g_module->recycled, stream);
}

void vk_stream_purge(vk_tstream *stream) {
  if (stream) vk_xarray_purge(stream->bytes, VK_HERE);
}

void vk_stream_purgeall() {
  if (g_module == nullptr) return;
  // Goes first so that the loop below visits just the streams still in use, and so that the list
  // can become empty and be dropped.
  releaserecycled();
  vk_txarray *objects = g_module->objects;
  if (objects == nullptr) return;
  for (int i = 0; i < vk_xarray_getnbcell(objects); i++) vk_xarray_purge(refat(objects, i)->bytes, VK_HERE);
  if (vk_xarray_getnbcell(objects) == 0) {
    vk_xarray_free(objects, VK_HERE);
    g_module->objects = nullptr;
  } else {
    vk_xarray_purge(objects, VK_HERE);
  }
}

// Copies the bytes alone. The name, the position, the reference count and the parent class of the
// source are not carried over.
vk_tstream *vk_stream_copy(vk_tstream *stream) {
  if (stream == nullptr) return nullptr;
  vk_tstream *s = vk_stream_new();
  if (s) vk_stream_appendstream(s, stream);
  return s;
}

void *vk_stream_getparentclass(vk_tstream *stream) { return stream ? stream->header.parentclass : nullptr; }
// The callback is kept with the pointer and called with it when the stream is released. Passing a
// null callback leaves the parent class to its owner.
void vk_stream_setparentclass(vk_tstream *stream, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (stream == nullptr) return;
  stream->header.parentclass = parentclass;
  stream->header.deleteparentclass = deleteparentclass;
}
int vk_stream_addref(vk_tstream *stream) { return stream ? ++stream->header.ref : 0; }
int vk_stream_getref(vk_tstream *stream) { return stream ? stream->header.ref : 0; }
char *vk_stream_getname(vk_tstream *stream) { return stream ? stream->name : nullptr; }
void vk_stream_setname(vk_tstream *stream, const char *name) {
  if (stream) vk_str_copy(stream->name, name ? name : "");
}
vk_txarray *vk_stream_getxarray(vk_tstream *stream) { return stream ? stream->bytes : nullptr; }
// Just the pointer is replaced: the former array is not freed here, while the new one is freed
// with the stream. Its cells must be one byte wide, as sizeof_ and bytesof assume.
void vk_stream_setxarray(vk_tstream *stream, vk_txarray *bytes) {
  if (stream) stream->bytes = bytes;
}

// ---------------------------------------------------------------------------------------------
// Buffer and position

void vk_stream_deleteall(vk_tstream *stream) {
  if (stream == nullptr) return;
  vk_xarray_deleteall(stream->bytes, VK_HERE);
  stream->pos = 0;
}

// Adds at the end whatever the position is, and moves neither stream's position.
void vk_stream_appendstream(vk_tstream *stream, vk_tstream *src) {
  if (stream == nullptr || src == nullptr || sizeof_(src) == 0) return;
  if (src == stream) {
    // A stream added to itself needs its size fixed before the growth, and the source address read
    // after it. With 3 bytes, append makes room for 6 and returns offset 3, then the first 3 bytes
    // are copied there; the two halves do not overlap, as memcpy requires.
    int n = sizeof_(stream);
    uint8_t *p = append(stream, n);
    memcpy(p, bytesof(stream), static_cast<size_t>(n));
    return;
  }
  vk_xarray_insertxarray(stream->bytes, sizeof_(stream), src->bytes, VK_HERE);
}

// The stream's own storage, not a copy. An empty stream gives null, even when its array exists.
void *vk_stream_getbuffer(vk_tstream *stream) {
  return stream && sizeof_(stream) > 0 ? bytesof(stream) : nullptr;
}
int vk_stream_getsize(vk_tstream *stream) { return stream ? sizeof_(stream) : 0; }
// A negative size counts as 0. The position is pulled back when the stream shrinks under it, so
// that it stays within 0 to size.
void vk_stream_setsize(vk_tstream *stream, int size) {
  if (stream == nullptr) return;
  vk_xarray_setnbcellnz(stream->bytes, size < 0 ? 0 : size, VK_HERE);
  if (stream->pos > sizeof_(stream)) stream->pos = sizeof_(stream);
}
void vk_stream_start(vk_tstream *stream) {
  if (stream) stream->pos = 0;
}
void vk_stream_stop(vk_tstream *stream) {
  if (stream) stream->pos = 0;
}
int vk_stream_getpos(vk_tstream *stream) { return stream ? stream->pos : 0; }
// Clamped to 0 to size, where size itself is the legal end position. In a stream of 10 bytes, 15
// becomes 10 and -3 becomes 0.
void vk_stream_setpos(vk_tstream *stream, int pos) {
  if (stream == nullptr) return;
  int size = sizeof_(stream);
  stream->pos = pos < 0 ? 0 : pos > size ? size : pos;
}

// ---------------------------------------------------------------------------------------------
// Reads

namespace {

// The next n bytes (1, 2 or 4) as an unsigned value, advancing pos; ok false on overflow.
uint32_t readbe(vk_tstream *s, int n, const char *message, bool *ok) {
  *ok = s != nullptr && room(s, n, message);
  // After a failure the position stays where it was and the value is 0, which is why the integer
  // readers can ignore ok.
  if (!*ok) return 0;
  uint32_t v = getbe(bytesof(s) + s->pos, n);
  s->pos += n;
  return v;
}

}  // namespace

// The cast to int8_t restores the sign: the byte FF reads as -1 here and as 255 in
// vk_stream_readuint8. The 16-bit pair differs in the same way.
int vk_stream_readint8(vk_tstream *stream) {
  bool ok;
  return static_cast<int8_t>(readbe(stream, 1, "vk_stream_readint8() error: read overflow!", &ok));
}
int vk_stream_readuint8(vk_tstream *stream) {
  bool ok;
  return static_cast<int>(readbe(stream, 1, "vk_stream_readint8() error: read overflow!", &ok));
}
int vk_stream_readint16(vk_tstream *stream) {
  bool ok;
  return static_cast<int16_t>(readbe(stream, 2, "vk_stream_readint16() error: read overflow!", &ok));
}
int vk_stream_readuint16(vk_tstream *stream) {
  bool ok;
  return static_cast<int>(readbe(stream, 2, "vk_stream_readint16() error: read overflow!", &ok));
}
int vk_stream_readint(vk_tstream *stream) {
  bool ok;
  return static_cast<int>(readbe(stream, 4, "vk_stream_readint() error: read overflow!", &ok));
}
vk_long vk_stream_readlong(vk_tstream *stream) {
  bool ok;
  return static_cast<vk_long>(readbe(stream, 4, "vk_stream_readlong() error: read overflow!", &ok));
}
// A pointer travels as a 32-bit word, converted by vk_ptrtoword on writing and by vk_wordtoptr
// here.
void *vk_stream_readvoid(vk_tstream *stream) {
  bool ok;
  uint32_t v = readbe(stream, 4, "vk_stream_readvoid() error: read overflow!", &ok);
  return vk_wordtoptr(static_cast<uint32_t>(v));
}
float vk_stream_readfloat(vk_tstream *stream) {
  bool ok;
  uint32_t v = readbe(stream, 4, "vk_stream_readfloat() error: read overflow!", &ok);
  float f;
  // The four bytes are the bit pattern of the float, not a converted number; memcpy moves the bits
  // without breaking the aliasing rules.
  memcpy(&f, &v, 4);
  return ok ? f : 0.0f;
}
float vk_stream_readfloat16(vk_tstream *stream) {
  bool ok;
  uint32_t v = readbe(stream, 2, "vk_stream_readfloat() error: read overflow!", &ok);
  return ok ? vk_math_float16tofloat(static_cast<int>(v)) : 0.0f;
}

// Returns an address inside the stream and steps over the block. Use the bytes before anything
// appends to or resizes the stream.
void *vk_stream_readbuffer(vk_tstream *stream, int size) {
  if (stream == nullptr || !room(stream, size, "vk_stream_readbuffer() error: read overflow!")) return nullptr;
  void *p = bytesof(stream) ? bytesof(stream) + stream->pos : nullptr;
  stream->pos += size;
  return p;
}

// Reads what writestring stores: a 4-byte count that includes the closing zero, then the
// characters. The result is the number of bytes consumed, or 0 on overflow. A null text skips the
// string.
int vk_stream_readstring(vk_tstream *stream, char *text) {
  static const char *message = "vk_stream_readstring() error: read overflow!";
  if (stream == nullptr || !room(stream, 4, message)) return 0;
  int n = static_cast<int>(getbe(bytesof(stream) + stream->pos, 4));
  stream->pos += 4;
  if (!room(stream, n, message)) return 0;
  const char *src = reinterpret_cast<const char *>(bytesof(stream) + stream->pos);
  // The copy stops at the stored count, at vk_stringmax or at the first zero, whichever comes
  // first, so text needs room for vk_stringmax characters and a zero.
  int length = 0;
  while (length < n && length < vk_stringmax && src[length]) length++;
  if (text) {
    memcpy(text, src, static_cast<size_t>(length));
    text[length] = 0;
  }
  // Steps over the whole stored block even when less was copied; otherwise the next read would
  // start inside this string.
  stream->pos += n;
  return 4 + n;
}

int vk_stream_readunicode(vk_tstream *stream, uint16_t *text) {
  static const char *message = "vk_stream_readunicode() error: read overflow!";
  if (stream == nullptr || !room(stream, 4, message)) return 0;
  int n = static_cast<int>(getbe(bytesof(stream) + stream->pos, 4));
  stream->pos += 4;
  // Compares in units and not in bytes, because 2 * n could overflow for a large stored count.
  // With 7 bytes left, 7 / 2 = 3 units are accepted at most.
  if (n < 0 || n > left(stream) / 2) {
    vk_sys_interrupt(message, VK_HERE);
    return 0;
  }
  const uint8_t *src = bytesof(stream) + stream->pos;
  int length = 0;
  uint16_t unit;
  while (length < n && length < vk_stringmax) {
    // The source may lie at an odd address, so each unit is copied out instead of read through a
    // uint16_t pointer. Units are in the machine's byte order, as writeunicode stores them, while
    // the count before them is big-endian.
    memcpy(&unit, src + 2 * length, 2);
    if (unit == 0) break;
    if (text) text[length] = unit;
    length++;
  }
  if (text) text[length] = 0;
  stream->pos += 2 * n;
  return 4 + 2 * n;
}

// Checks a 4-character tag at the position: 1 when it matches, else a report and 0. The position
// moves past the four bytes in both cases, but not when fewer than four are left.
int vk_stream_readchunck(vk_tstream *stream, const char *chunckname) {
  if (stream == nullptr) return 0;
  if (chunckname == nullptr || strlen(chunckname) != 4) {
    vk_sys_interrupt("vk_stream_readchunck() error: Chuncks must have 4 characters!", VK_HERE);
    return 0;
  }
  if (left(stream) <= 3) {
    vk_sys_interrupt("vk_stream_readchunck() error: read overflow.", VK_HERE);
    return 0;
  }
  char found[5];
  memcpy(found, bytesof(stream) + stream->pos, 4);
  found[4] = 0;
  stream->pos += 4;
  if (memcmp(found, chunckname, 4) == 0) return 1;
  // A zero byte would end the message text early, so it is shown as a space.
  for (int i = 0; i < 4; i++)
    if (found[i] == 0) found[i] = ' ';
  vk_tstring message;
  vk_str_copy(message, "Error, chunck not found in vk_stream_readchunck(), found: ");
  vk_str_append(message, found);
  vk_str_append(message, ", needed: ");
  vk_str_append(message, chunckname);
  vk_sys_interrupt(message, VK_HERE);
  return 0;
}

// Reads bits from the highest of each byte down, the first one ending up highest in the result.
// Call vk_stream_startbitstream before the first read: it puts pos at 0 and bitpos at 7. From a
// first byte of A0 (1010 0000), 3 bits give 1, 0, 1 = 5.
int vk_stream_readbitstream(vk_tstream *stream, int nbbit) {
  if (stream == nullptr || nbbit <= 0) return 0;
  const int size = sizeof_(stream);
  int result = 0;
  for (int i = 0; i < nbbit; i++) {
    int bit = 0;
    if (stream->pos >= 0 && stream->pos < size && stream->bitpos >= 0 && stream->bitpos <= 7)
      bit = (bytesof(stream)[stream->pos] >> stream->bitpos) & 1;
    // The byte is used up after bit 0, so reading goes on at bit 7 of the next one. pos equal to
    // size is accepted here: it is the normal state after the last bit of the last byte.
    if (--stream->bitpos < 0) {
      stream->bitpos = 7;
      stream->pos++;
      if (stream->pos > size) {
        vk_sys_interrupt("vk_stream_readbitstream() error: read overflow!", VK_HERE);
        return 0;
      }
    }
    // Shifted as unsigned, since a bit may reach the sign position when 32 bits are read.
    result = static_cast<int>((static_cast<uint32_t>(result) << 1) | static_cast<uint32_t>(bit));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Writes

int vk_stream_writeint8(vk_tstream *stream, int value) {
  // Like the other writers, it adds at the end whatever pos is, and returns the number of bytes
  // added so that callers can sum up sizes.
  if (stream == nullptr) return 0;
  putbe(stream, static_cast<uint32_t>(value), 1);
  return 1;
}
int vk_stream_writeint16(vk_tstream *stream, int value) {
  if (stream == nullptr) return 0;
  putbe(stream, static_cast<uint32_t>(value), 2);
  return 2;
}
int vk_stream_writeint(vk_tstream *stream, int value) {
  if (stream == nullptr) return 0;
  putbe(stream, static_cast<uint32_t>(value), 4);
  return 4;
}
// Cut to 32 bits: four bytes are stored, the amount readlong takes.
int vk_stream_writelong(vk_tstream *stream, vk_long value) { return vk_stream_writeint(stream, static_cast<int>(value)); }
int vk_stream_writevoid(vk_tstream *stream, void *value) {
  return vk_stream_writeint(stream, static_cast<int>(vk_ptrtoword(value)));
}
int vk_stream_writefloat(vk_tstream *stream, float value) {
  int bits;
  memcpy(&bits, &value, 4);
  return vk_stream_writeint(stream, bits);
}
int vk_stream_writefloat16(vk_tstream *stream, float value) {
  return vk_stream_writeint16(stream, vk_math_floattofloat16(value));
}

// Stores a 4-byte count and the text with its closing zero. "ab" has n = 3, so 00 00 00 03 61 62
// 00 is added and 7 returned. Null is stored like an empty string, with n = 1.
int vk_stream_writestring(vk_tstream *stream, const char *text) {
  if (stream == nullptr) return 0;
  if (text == nullptr) text = "";
  int n = vk_str_getsize(text) + 1;
  vk_stream_writeint(stream, n);
  uint8_t *p = append(stream, n);
  memcpy(p, text, static_cast<size_t>(n - 1));
  p[n - 1] = 0;
  return 4 + n;
}

// The count is in 16-bit units and includes the closing zero. Two characters give n = 3, hence 4 +
// 6 = 10 bytes.
int vk_stream_writeunicode(vk_tstream *stream, const uint16_t *text) {
  if (stream == nullptr) return 0;
  static const uint16_t empty[1] = {0};
  if (text == nullptr) text = empty;
  int n = vk_unicode_getsize(text) + 1;
  vk_stream_writeint(stream, n);
  uint8_t *p = append(stream, 2 * n);
  memcpy(p, text, static_cast<size_t>(2 * (n - 1)));
  p[2 * n - 2] = 0;
  p[2 * n - 1] = 0;
  return 4 + 2 * n;
}

int vk_stream_writechunck(vk_tstream *stream, const char *chunckname) {
  if (stream == nullptr) return 0;
  if (chunckname == nullptr || strlen(chunckname) != 4) {
    vk_sys_interrupt("vk_stream_writechunck() error: Chuncks must have 4 characters!", VK_HERE);
    return 0;
  }
  memcpy(append(stream, 4), chunckname, 4);
  return 4;
}

// Makes room at the end and returns its address; filling the bytes is up to the caller, before the
// stream is resized again.
void *vk_stream_writebuffer(vk_tstream *stream, int size) {
  if (stream == nullptr || size < 0) return nullptr;
  return append(stream, size);
}

// Collects bits in bitbuffer, highest first, and adds a byte each time eight are there. Up to
// seven bits stay pending between calls, so vk_stream_stopbitstream must close the sequence. The
// result counts bits, not bytes.
int vk_stream_writebitstream(vk_tstream *stream, int nbbit, int value) {
  if (stream == nullptr) return 0;
  for (int i = nbbit - 1; i >= 0; i--) {
    // Shifting a 32-bit value by 32 or more is undefined, so the positions above bit 31 are
    // written as zeros.
    int bit = i < 32 ? (static_cast<uint32_t>(value) >> i) & 1 : 0;
    stream->bitbuffer = stream->bitbuffer * 2 + bit;
    if (++stream->bitcount == 8) {
      putbe(stream, static_cast<uint32_t>(stream->bitbuffer), 1);
      stream->bitbuffer = 0;
      stream->bitcount = 0;
    }
  }
  return nbbit > 0 ? nbbit : 0;
}

// Resets the state of both directions: reading restarts at the top bit of the first byte, and
// pending written bits are dropped. The bytes already in the stream stay.
void vk_stream_startbitstream(vk_tstream *stream) {
  if (stream == nullptr) return;
  stream->pos = 0;
  stream->bitbuffer = 0;
  stream->bitpos = 7;
  stream->bitcount = 0;
}

void vk_stream_stopbitstream(vk_tstream *stream) {
  if (stream == nullptr) return;
  // Pending bits move to the top of the last byte, where readbitstream looks first. After writing
  // 5 in 3 bits, bitbuffer is 5 and bitcount 3, so 5 << 5 = A0 is added.
  if (stream->bitcount > 0) putbe(stream, static_cast<uint32_t>(stream->bitbuffer) << (8 - stream->bitcount), 1);
  vk_stream_startbitstream(stream);
}

// ---------------------------------------------------------------------------------------------
// Whole-stream operations

void vk_stream_crunch(vk_tstream *stream, int pack) {
  // Replaces the content by a method byte and the data. Method 0 is followed by the plain bytes;
  // methods 1 to 6 by the 4-byte unpacked size and the packed bytes. An empty stream stays empty
  // without a header, and decrunch leaves it so too.
  if (stream == nullptr) return;
  const int n = sizeof_(stream);
  if (n == 0) return;
  uint8_t *scratch = nullptr;
  int packed = n;
  bool gain = false;
  if (pack >= 1 && pack <= 6) {
    int roomsize = vk_crunch_getsize(n);
    scratch = static_cast<uint8_t *>(vk_mem_alloc(roomsize, VK_HERE));
    // Packed form costs 5 + packed bytes, plain form 1 + n, hence the test. With n = 100, packed =
    // 95 gives 100 bytes against 101 and is kept; packed = 96 gives no gain, so the plain form is
    // stored.
    gain = vk_crunch_packchecked(bytesof(stream), scratch, roomsize, 0, &packed, pack) && packed + 4 < n;
  }
  if (gain) {
    // The source bytes can go now, because the packed result is in scratch.
    vk_xarray_deleteall(stream->bytes, VK_HERE);
    putbe(stream, static_cast<uint32_t>(pack), 1);
    putbe(stream, static_cast<uint32_t>(n), 4);
    memcpy(append(stream, packed), scratch, static_cast<size_t>(packed));
  } else {
    vk_xarray_insertblocknz(stream->bytes, 0, 1, VK_HERE);
    bytesof(stream)[0] = 0;
  }
  if (scratch) vk_mem_dealloc(scratch, VK_HERE);
  stream->pos = 0;
}

void vk_stream_decrunch(vk_tstream *stream) {
  if (stream == nullptr) return;
  const int n = sizeof_(stream);
  if (n == 0) return;
  const uint8_t *content = bytesof(stream);
  int method = content[0];
  // The plain form stores no size: it is whatever follows the method byte. A stream of 101 bytes
  // starting with 0 holds 100 bytes of data.
  int size = n - 1, header = 1;
  if (method != 0) {
    header = 5;
    // A packed header needs five bytes; with fewer, the -1 leads to the report below.
    size = n >= 5 ? static_cast<int>(getbe(content + 1, 4)) : -1;
  }
  if (method > 6 || size < 0 || size > kmaxunpacked) {
    vk_sys_interrupt("vk_stream_decrunch() error: damaged content!", VK_HERE);
    return;
  }
  // Unpacking goes to a separate block because the source lies in the stream itself. The stream is
  // changed after success alone, so damaged content stays as it was. At least one byte is
  // requested, since size may be 0.
  uint8_t *scratch = static_cast<uint8_t *>(vk_mem_alloc(size > 0 ? size : 1, VK_HERE));
  const uint8_t *src = content + header;
  uint8_t *dst = scratch;
  if (!vk_crunch_unpackchecked(&src, n - header, &dst, size, 0, method)) {
    vk_mem_dealloc(scratch, VK_HERE);
    vk_sys_interrupt("vk_stream_decrunch() error: damaged content!", VK_HERE);
    return;
  }
  vk_xarray_setnbcellnz(stream->bytes, size, VK_HERE);
  if (size > 0) memcpy(bytesof(stream), scratch, static_cast<size_t>(size));
  vk_mem_dealloc(scratch, VK_HERE);
  stream->pos = 0;
}

// Works in place on the whole buffer, so the size and the position do not change.
// vk_stream_decrypt needs the same type and password to bring the bytes back.
void vk_stream_crypt(vk_tstream *stream, int type, const char *password) {
  if (stream && sizeof_(stream) > 0) vk_crypt_encrypt(sizeof_(stream), bytesof(stream), password, type);
}

void vk_stream_decrypt(vk_tstream *stream, int type, const char *password) {
  if (stream && sizeof_(stream) > 0) vk_crypt_decrypt(sizeof_(stream), bytesof(stream), password, type);
}

// ---------------------------------------------------------------------------------------------
// Files and STRM chunks

vk_tstream *vk_stream_loadchunck(int filenum, int filelen, int offset) {
  if (g_module == nullptr) {
    vk_sys_interrupt("vk_stream_loadchunck() error: vk_stream::install() missing.", VK_HERE);
    return nullptr;
  }
  if (vk_filechunck_openread(filenum, filelen, "STRM", offset) < 0) {
    printerror("vk_stream_loadchunck() error: [STRM] not found!");
    return nullptr;
  }
  int version = 0, pack = 0, size = 0;
  int state = vk_filechunck_readversion(filenum, "vk_stream_loadchunck", &version);
  // This state closes the chunk and returns without the damage message that the other failures
  // print.
  if (state == -2) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  if (state < 0 || !vk_filechunckprivate_readint(filenum, kanywhere, "PACK", &pack) ||
      !vk_filechunckprivate_readint(filenum, kanywhere, "SIZE", &size) || pack < 0 || pack > 6 || size < 0 ||
      size > kmaxunpacked) {
    vk_filechunck_close(filenum);
    printerror("vk_stream_loadchunck() error: damaged [STRM] chunck!");
    return nullptr;
  }
  // Takes a new cleared stream instead of a recycled one, so a chunk without NAME gives an empty
  // name. From here on, a failure has to remove it from objects and release it.
  vk_tstream *s = allocate();
  bool ok = true;
  int start = vk_filechunck_openread(filenum, kanywhere, "NAME", 0);
  if (start >= 0) {
    vk_filechunck_seek(filenum, start + kheader, 0);
    // The stored version decides how the name is encoded: packed from 8530 on, the older packing
    // for 8529, and a raw block of vk_stringsize bytes before that.
    if (version >= 8530)
      ok = vk_filechunck_readpackedstring(filenum, s->name) >= 0;
    else if (version == 8529)
      ok = vk_filechunck_readpackedstringold(filenum, s->name) >= 0;
    else
      ok = vk_filechunck_read(filenum, s->name, vk_stringsize) == vk_stringsize;
    vk_filechunck_close(filenum);
  }
  // The raw form may fill the whole array without a zero, so the last cell is forced to be one.
  s->name[vk_stringmax] = 0;
  start = ok ? vk_filechunck_openread(filenum, kanywhere, "DATA", 0) : -1;
  if (start >= 0) {
    vk_filechunck_seek(filenum, start + kheader, 0);
    // A plain block cannot be longer than the chunk that holds it.
    if (pack == 0 && size > vk_filechunck_getcurrentend(filenum) - start - kheader - 4) {
      ok = false;
    } else {
      vk_xarray_setnbcell(s->bytes, size, VK_HERE);
      // An empty stream has nothing to read. Otherwise the count read must equal SIZE exactly; a
      // shorter result counts as damage.
      ok = size == 0 || vk_filechunck_readpackeddata(filenum, size, bytesof(s), pack) == size;
    }
    vk_filechunck_close(filenum);
  } else {
    ok = false;
  }
  vk_filechunck_close(filenum);
  if (!ok) {
    // Undoes allocate(): the list entry goes first, then the stream, so that objects holds no
    // reference to freed memory.
    int at = findref(g_module->objects, s);
    if (at >= 0) vk_xarray_deletecell(g_module->objects, at, VK_HERE);
    release(s);
    printerror("vk_stream_loadchunck() error: damaged [STRM] chunck!");
    return nullptr;
  }
  return s;
}

// Writes what loadchunck reads back: the version, then PACK, NAME, SIZE and DATA inside STRM. A
// null stream leaves a STRM chunk with nothing in it. The result is that of closing STRM, or -1
// when it could not be opened.
int vk_stream_savechunck(vk_tstream *stream, int filenum) {
  if (vk_filechunck_openwrite(filenum, "STRM") < 0) return -1;
  if (stream) {
    // Read once, so that the method noted in PACK is the one DATA is packed with.
    const int pack = vk_sys_getpack();
    const int size = sizeof_(stream);
    vk_filechunck_writeversion(filenum);
    vk_filechunck_openwrite(filenum, "PACK");
    vk_filechunck_writeint(filenum, pack);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "NAME");
    vk_filechunck_writepackedstring(filenum, stream->name);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "SIZE");
    vk_filechunck_writeint(filenum, size);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "DATA");
    // An empty stream may have no storage, so the writer gets the address of this byte instead,
    // with a size of 0.
    static const uint8_t none = 0;
    vk_filechunck_writepackeddata(filenum, size, size > 0 ? bytesof(stream) : &none, pack);
    vk_filechunck_close(filenum);
  }
  return vk_filechunck_close(filenum);
}

// Null when the file is empty, does not open or holds no valid STRM chunk. The caller owns the
// result and gives it up with vk_stream_free.
vk_tstream *vk_stream_load(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size == 0) return nullptr;
  int handle = -1;
  vk_file_open(filename, &handle, 1);
  if (vk_file_error != 0 || handle < 0) return nullptr;
  vk_tstream *s = vk_stream_loadchunck(handle, size, 0);
  vk_file_close(handle);
  return s;
}

// A null stream returns before the file is touched, so an existing file is kept, unlike
// savechunck, which accepts null and writes an empty chunk.
void vk_stream_save(vk_tstream *stream, const char *filename) {
  if (stream == nullptr) return;
  vk_file_kill(filename);
  int handle = -1;
  vk_file_open(filename, &handle, 0);
  if (vk_file_error != 0 || handle < 0) return;
  vk_stream_savechunck(stream, handle);
  vk_file_close(handle);
}

// ---------------------------------------------------------------------------------------------
// Script operations: a null stream argument is reported and gives 0 (or null).

namespace {

using namespace vk_pimscript;
using vk_filescriptwrap::plain;

// Fetches the stream from script argument 0 for every operation bound through on<>, so the null
// report is made in one place.
vk_tstream *streamarg() {
  vk_tstream *s = static_cast<vk_tstream *>(P(0));
  VK_PIMSCRIPT_NULL(s, nullptr);
  return s;
}

// Binds an operation whose first parameter is the stream. Operations without one, such as
// vk_stream_new or vk_stream_load, go through plain or call0 instead.
template <auto op>
constexpr auto on = vk_filescriptwrap::onobject<streamarg, op>;

// The text is the name scripts call. The binder follows the result type: void for pointers, float
// and long for those types, int for the rest, including operations that return nothing. A new
// operation needs a row here to be reachable.
const vk_tpimbinding streamtable[] = {
    vk_pim_bindint("vk_stream_ginstall", vk_stream_ginstall),
    vk_pim_bindint("vk_stream_install", call0<vk_stream_install>),
    vk_pim_bindint("vk_stream_uninstall", call0<vk_stream_uninstall>),
    vk_pim_bindvoid("vk_stream_new", plain<vk_stream_new>),
    vk_pim_bindint("vk_stream_free", on<vk_stream_free>),
    vk_pim_bindint("vk_stream_purge", on<vk_stream_purge>),
    vk_pim_bindint("vk_stream_purgeall", call0<vk_stream_purgeall>),
    vk_pim_bindvoid("vk_stream_copy", on<vk_stream_copy>),
    vk_pim_bindvoid("vk_stream_getparentclass", on<vk_stream_getparentclass>),
    vk_pim_bindint("vk_stream_setparentclass", on<vk_stream_setparentclass>),
    vk_pim_bindint("vk_stream_addref", on<vk_stream_addref>),
    vk_pim_bindint("vk_stream_getref", on<vk_stream_getref>),
    vk_pim_bindvoid("vk_stream_getname", on<vk_stream_getname>),
    vk_pim_bindint("vk_stream_setname", on<vk_stream_setname>),
    vk_pim_bindvoid("vk_stream_getxarray", on<vk_stream_getxarray>),
    vk_pim_bindint("vk_stream_setxarray", on<vk_stream_setxarray>),
    vk_pim_bindint("vk_stream_deleteall", on<vk_stream_deleteall>),
    vk_pim_bindint("vk_stream_appendstream", on<vk_stream_appendstream>),
    vk_pim_bindvoid("vk_stream_getbuffer", on<vk_stream_getbuffer>),
    vk_pim_bindint("vk_stream_getsize", on<vk_stream_getsize>),
    vk_pim_bindint("vk_stream_setsize", on<vk_stream_setsize>),
    vk_pim_bindint("vk_stream_start", on<vk_stream_start>),
    vk_pim_bindint("vk_stream_stop", on<vk_stream_stop>),
    vk_pim_bindint("vk_stream_getpos", on<vk_stream_getpos>),
    vk_pim_bindint("vk_stream_setpos", on<vk_stream_setpos>),
    vk_pim_bindint("vk_stream_readint8", on<vk_stream_readint8>),
    vk_pim_bindint("vk_stream_readuint8", on<vk_stream_readuint8>),
    vk_pim_bindint("vk_stream_readint16", on<vk_stream_readint16>),
    vk_pim_bindint("vk_stream_readuint16", on<vk_stream_readuint16>),
    vk_pim_bindint("vk_stream_readint", on<vk_stream_readint>),
    vk_pim_bindlong("vk_stream_readlong", on<vk_stream_readlong>),
    vk_pim_bindvoid("vk_stream_readvoid", on<vk_stream_readvoid>),
    vk_pim_bindfloat("vk_stream_readfloat", on<vk_stream_readfloat>),
    vk_pim_bindfloat("vk_stream_readfloat16", on<vk_stream_readfloat16>),
    vk_pim_bindvoid("vk_stream_readbuffer", on<vk_stream_readbuffer>),
    vk_pim_bindint("vk_stream_readstring", on<vk_stream_readstring>),
    vk_pim_bindint("vk_stream_readunicode", on<vk_stream_readunicode>),
    vk_pim_bindint("vk_stream_readchunck", on<vk_stream_readchunck>),
    vk_pim_bindint("vk_stream_readbitstream", on<vk_stream_readbitstream>),
    vk_pim_bindint("vk_stream_writeint8", on<vk_stream_writeint8>),
    vk_pim_bindint("vk_stream_writeint16", on<vk_stream_writeint16>),
    vk_pim_bindint("vk_stream_writeint", on<vk_stream_writeint>),
    vk_pim_bindint("vk_stream_writelong", on<vk_stream_writelong>),
    vk_pim_bindint("vk_stream_writevoid", on<vk_stream_writevoid>),
    vk_pim_bindint("vk_stream_writefloat", on<vk_stream_writefloat>),
    vk_pim_bindint("vk_stream_writefloat16", on<vk_stream_writefloat16>),
    vk_pim_bindint("vk_stream_writestring", on<vk_stream_writestring>),
    vk_pim_bindint("vk_stream_writeunicode", on<vk_stream_writeunicode>),
    vk_pim_bindint("vk_stream_writechunck", on<vk_stream_writechunck>),
    vk_pim_bindvoid("vk_stream_writebuffer", on<vk_stream_writebuffer>),
    vk_pim_bindint("vk_stream_writebitstream", on<vk_stream_writebitstream>),
    vk_pim_bindint("vk_stream_startbitstream", on<vk_stream_startbitstream>),
    vk_pim_bindint("vk_stream_stopbitstream", on<vk_stream_stopbitstream>),
    vk_pim_bindint("vk_stream_crunch", on<vk_stream_crunch>),
    vk_pim_bindint("vk_stream_decrunch", on<vk_stream_decrunch>),
    vk_pim_bindint("vk_stream_crypt", on<vk_stream_crypt>),
    vk_pim_bindint("vk_stream_decrypt", on<vk_stream_decrypt>),
    vk_pim_bindvoid("vk_stream_load", plain<vk_stream_load>),
    vk_pim_bindvoid("vk_stream_loadchunck", plain<vk_stream_loadchunck>),
    vk_pim_bindint("vk_stream_save", on<vk_stream_save>),
    vk_pim_bindint("vk_stream_savechunck", on<vk_stream_savechunck>),
};

}  // namespace

int vk_stream_importcb() {
  // The row count comes from the table's size, so adding a row needs no change here.
  return vk_pim_importmodule("vk_stream", streamtable, sizeof streamtable / sizeof streamtable[0]);
}
int vk_stream_ginstall() { return vk_stream_importcb(); }
