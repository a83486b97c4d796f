// Window toolkit: the text editor document in files: the ETXT chunk of every version, plain text
// files and byte buffers.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditorprivate.h"

namespace {

// The version values are thresholds compared with the VERS number of the chunk being read: a file
// at or above one uses that layout, a file below it the older layout. Files below oldestversion
// are refused.
enum {
  cell = vk_winbox_texteditor_linesize,
  nameversion = 8530,      // NAME as a packed string of method 6
  oldnameversion = 6227,   // NAME as the older packed string of method 3
  cellversion = 4437,      // TEXT held as cells (packed or not); earlier always unpacked at load
  xlinsizeversion = 5457,  // XLIN with its size field and packed with the text
  oldestversion = 2052,
};

const char loaderror[] = "vk_winbox_texteditorloadchunck() error: ";

void report(const char *prefix, const char *text) {
  vk_tstring line;
  vk_str_copy(line, prefix);
  vk_str_append(line, text);
  vk_winbox_printcolorconsol(line, 0x8000);
}

void release(void *block) {
  if (block) vk_mem_dealloc(block, VK_HERE);
}

// A sub-chunk of the open ETXT chunk, open while the object lives: its data size.
struct sub {
  int file;
  // A size of -1 marks a tag that was not found; the destructor then has nothing to close.
  int size = -1;
  sub(int filenum, int filelen, const char *tag) : file(filenum) {
    int start = vk_filechunck_openread(filenum, filelen, tag, 0);
    // The span from start to end includes the 8-byte chunk header, so a chunk from 100 to 128
    // holds 20 data bytes.
    if (start >= 0) size = vk_filechunck_getcurrentend(filenum) - start - 8;
  }
  // Closing here keeps open and close paired across the many early returns of the readers below.
  ~sub() {
    if (size >= 0) vk_filechunck_close(file);
  }
  bool found() const { return size >= 0; }
  bool readint(int *v) { return vk_filechunck_readint(file, v) == 4; }
  bool read(void *p, int n) { return n == 0 || vk_filechunck_read(file, p, n) == n; }
};

// The plain form of a document being read: a packed block that must unpack to its exact size.
bool unpacks(const void *block, int blocksize, int size, int method) {
  // The unpacked copy is a trial and is freed at once; the document keeps the packed block. It
  // costs a full unpack at load, but a damaged block is refused here instead of failing when the
  // text is first needed.
  void *out = vk_winbox_texteditorunpackblock(block, blocksize, size, method, size);
  release(out);
  return out != nullptr;
}

// A missing NAME clears ok, which makes the load fail without a message. A raw name that cannot be
// read just becomes empty.
void readname(int filenum, int filelen, int version, vk_twbtexteditor *doc, bool *ok) {
  sub s(filenum, filelen, "NAME");
  if (!s.found()) {
    *ok = false;
    return;
  }
  if (version >= nameversion) vk_filechunck_readpackedstring(filenum, doc->name);
  else if (version >= oldnameversion) vk_filechunck_readpackedstringold(filenum, doc->name);
  else if (s.read(doc->name, s.size < cell ? s.size : cell)) doc->name[cell - 1] = 0;
  else doc->name[0] = 0;
}

// TEXT: the cells, or the packed block kept packed.
const char *readtext(int filenum, int filelen, int version, vk_twbtexteditor *doc, bool *found) {
  // Two kinds of failure are kept apart: found is false for a missing chunk, which fails silently,
  // while a returned string is an error that readetxt() prints.
  sub s(filenum, filelen, "TEXT");
  *found = s.found();
  if (!s.found()) return nullptr;
  int nbline = 0;
  // The count is bounded before it is multiplied by the cell size, because the sizes and
  // allocations below derive from it.
  if (!s.readint(&nbline) || nbline < 0 || nbline > vk_winbox_texteditor_maxline) return "bad line count.";
  // The block's size is not stored: it is what the chunk holds after the 4-byte count. A chunk of
  // 1028 bytes carries 1024, which is two plain lines.
  int blocksize = s.size - 4;
  int size = nbline * cell;
  doc->nbline = nbline;
  if (nbline == 0) return nullptr;
  if (version >= cellversion && doc->pack != 0) {
    char *block = static_cast<char *>(vk_mem_alloc(blocksize + 4, VK_HERE));
    // The document gets the block before it is read or tested, so the error returns need no
    // cleanup of their own: readetxt() frees the document.
    doc->line = block;
    doc->textsize = blocksize;
    if (block == nullptr || !s.read(block, blocksize)) return "short text block.";
    if (!unpacks(block, blocksize, size, doc->pack)) return "packed text does not unpack to its lines.";
    return nullptr;
  }
  // The allocation follows vk_winbox_texteditorroom(), while textsize counts the lines in use;
  // keep the two apart. The memory must be cleared, since cells that the file does not supply have
  // to read as empty lines.
  char *cells = static_cast<char *>(vk_mem_clearalloc(vk_winbox_texteditorroom(nbline) * cell, VK_HERE));
  doc->line = cells;
  doc->textsize = size;
  if (cells == nullptr) return "no room for the lines.";
  if (version >= cellversion) {
    // A short block leaves the later cells empty, a long one is cut to the cells.
    if (!s.read(cells, blocksize < size ? blocksize : size)) return "short text block.";
  } else if (vk_filechunck_readdata(filenum, blocksize, size, cells, doc->pack) < 0) {
    return "packed text does not unpack to its lines.";
  }
  vk_winbox_texteditorterminate(cells, nbline);
  return nullptr;
}

const char *readxlin(int filenum, int filelen, int version, vk_twbtexteditor *doc, bool *found) {
  sub s(filenum, filelen, "XLIN");
  *found = s.found();
  if (!s.found()) return nullptr;
  int xlinsize = 0, nbxlin = 0;
  // Attributes are packed from xlinsizeversion on. An older file with a nonzero pack method has
  // plain records here, whatever its text looks like.
  bool packed = version >= xlinsizeversion && doc->pack != 0;
  if (version >= xlinsizeversion && !s.readint(&xlinsize)) return "short attribute block.";
  if (!s.readint(&nbxlin)) return "short attribute block.";
  // The editor indexes the records by text line number, so the two counts must agree.
  if (nbxlin != doc->nbline) return "attribute count differs from the line count.";
  doc->nbxlin = nbxlin;
  if (nbxlin == 0) return nullptr;
  // The leading integers are taken off: size and count, or the count alone in older files. Ten
  // plain lines therefore need a chunk of 88 bytes in the newer layout and 84 in the older one.
  int left = s.size - (version >= xlinsizeversion ? 8 : 4);
  if (packed) {
    if (xlinsize < 0 || xlinsize > left) return "short attribute block.";
    void *block = vk_mem_alloc(xlinsize + 4, VK_HERE);
    doc->xlin = static_cast<vk_twbtexteditorxlin *>(block);
    doc->xlinsize = xlinsize;
    if (block == nullptr || !s.read(block, xlinsize)) return "short attribute block.";
    if (!unpacks(block, xlinsize, nbxlin * 8, doc->pack)) return "packed attributes do not unpack to their records.";
    return nullptr;
  }
  if (left < nbxlin * 8) return "short attribute block.";
  vk_twbtexteditorxlin *x =
      static_cast<vk_twbtexteditorxlin *>(vk_mem_clearalloc(vk_winbox_texteditorroom(nbxlin) * 8, VK_HERE));
  doc->xlin = x;
  doc->xlinsize = nbxlin * 8;
  if (x == nullptr) return "no room for the attributes.";
  // The integers are read in the order the save writes them, color and then bitmap number. The
  // length test above covers these bytes, so the results of readint() are not looked at.
  for (int i = 0; i < nbxlin; i++) {
    int c = 0, b = 0;
    s.readint(&c);
    s.readint(&b);
    x[i] = {c, b};
  }
  return nullptr;
}

const char *readbitmaps(int filenum, int filelen, vk_twbtexteditor *doc, bool *found) {
  sub s(filenum, filelen, "BITM");
  *found = s.found();
  if (!s.found()) return nullptr;
  int count = 0;
  // Every slot's MTRD chunk takes at least its 8-byte header; older writers wrote the count
  // alone, whose slots read as empty.
  if (!s.readint(&count) || count < 0) return "bad bitmap count.";
  // With data after the count, a chunk of 28 bytes allows (28 - 4) / 8 = 3 slots. A chunk holding
  // the count alone is limited by vk_winbox_texteditor_maxemptybitmap, so four bytes cannot demand
  // an array of unbounded size.
  if (count > (s.size - 4) / 8 && (s.size > 4 || count > vk_winbox_texteditor_maxemptybitmap)) return "bad bitmap count.";
  if (count == 0) return nullptr;
  doc->ptrbitmap = static_cast<vk_ref<vk_tbitmap> *>(vk_mem_clearalloc(count * 4, VK_HERE));
  if (doc->ptrbitmap.get() == nullptr) return "no room for the bitmaps.";
  doc->nbbitmap = count;
  int at = 4;
  for (int i = 0; i < count; i++) {
    // The chunk is opened and closed first to learn where the next one starts; the bitmap loader
    // is then given the same offset. A missing chunk ends the walk, and the remaining slots stay
    // null from the cleared allocation.
    if (vk_filechunck_openread(filenum, filelen, "MTRD", at) < 0) break;
    int next = vk_filechunck_close(filenum);
    doc->ptrbitmap[i] = vk_bitmap_loadchunck(filenum, filelen, at);
    at = next;
  }
  return nullptr;
}

// The document of an open ETXT chunk, or null (reported where a count or size is wrong).
vk_twbtexteditor *readetxt(int filenum, int filelen) {
  // VERS is read first because the layout of the other sub-chunks depends on it. The braces end
  // the life of the sub object, which closes its chunk before the next one is opened.
  int version = 0;
  {
    sub v(filenum, filelen, "VERS");
    if (!v.found() || !v.readint(&version)) return nullptr;
  }
  if (version > vk_winbox_texteditor_version) {
    vk_winbox_printcolorconsol("vk_winbox_texteditorloadchunck() warning: newer version found.", 0x8000);
    return nullptr;
  }
  vk_twbtexteditor *doc = vk_winbox_texteditornew();
  if (doc == nullptr) return nullptr;
  bool ok = true;
  {
    sub p(filenum, filelen, "PACK");
    ok = p.found() && p.readint(&doc->pack);
  }
  const char *error = nullptr;
  if (ok && (doc->pack < 0 || doc->pack > 6)) error = "bad pack method.";
  if (ok && !error && version < oldestversion) ok = false;
  if (ok && !error) readname(filenum, filelen, version, doc, &ok);
  bool found = true;
  // The comma keeps both assignments under one condition: error takes the message and ok takes
  // found. Each step tests both, so either kind of failure skips the rest.
  if (ok && !error) error = readtext(filenum, filelen, version, doc, &found), ok = found;
  if (ok && !error) error = readxlin(filenum, filelen, version, doc, &found), ok = found;
  if (ok && !error) error = readbitmaps(filenum, filelen, doc, &found), ok = found;
  // readtext() has already unpacked the text of these versions and their records are plain, so
  // pack must now say plain. It cannot be cleared earlier, because readtext() needs the method.
  if (ok && !error && version < cellversion) doc->pack = 0;
  // This leaves versions 4437 to 5456, whose text is still packed beside plain attributes. One
  // pack field describes both blocks, so the text has to be unpacked to match.
  if (ok && !error && version < xlinsizeversion && doc->pack != 0) {
    // Older files pack the text alone: hold both blocks plain.
    void *text = vk_winbox_texteditorunpackblock(doc->line.get(), doc->textsize, doc->nbline * cell, doc->pack,
                                                 vk_winbox_texteditorroom(doc->nbline) * cell);
    release(doc->line.get());
    doc->line = static_cast<char *>(text);
    doc->textsize = doc->nbline * cell;
    doc->pack = 0;
    if (text) vk_winbox_texteditorterminate(doc->line.get(), doc->nbline);
  }
  if (!ok || error) {
    if (error) report(loaderror, error);
    doc->ref = 0;
    vk_winbox_texteditorfree(doc);
    return nullptr;
  }
  if (doc->nbline == 0) {
    // A document without lines is held plain.
    release(doc->line.get());
    release(doc->xlin.get());
    doc->line = nullptr;
    doc->xlin = nullptr;
    doc->pack = doc->textsize = doc->xlinsize = 0;
  }
  return doc;
}

// Writes a file through a new one beside it: the old file is replaced only once the new one is
// whole. write returns false when it failed.
template <typename W>
void writefile(const char *filename, const char *caller, W write) {
  if (filename == nullptr || filename[0] == 0) return;
  vk_tstring temporary;
  vk_str_copy(temporary, filename);
  vk_str_append(temporary, ".new");
  vk_file_kill(temporary);
  // The handle starts at -1 so that a failed open can be told from it; the call's own result is
  // not used.
  int handle = -1;
  vk_file_open(temporary, &handle, 0);
  bool ok = handle >= 0;
  if (ok) {
    ok = write(handle);
    vk_file_close(handle);
  }
  if (ok) {
    vk_file_kill(filename);
    // The temporary file is closed by now, so this is its final size. It also serves to check the
    // copy, which must end up just as long.
    int size = vk_file_getsize(temporary);
    if (size > 0) {
      vk_file_copy(temporary, filename);
    } else {
      vk_file_open(filename, &handle, 0);  // an empty file
      if (handle >= 0) vk_file_close(handle);
    }
    ok = vk_file_getsize(filename) == size;
  }
  vk_file_kill(temporary);
  if (!ok) {
    vk_tstring line;
    vk_str_copy(line, caller);
    vk_str_append(line, "() error: cannot write ");
    vk_str_append(line, filename);
    vk_winbox_printcolorconsol(line, 0x8000);
  }
}

// Text into a new document: line feeds split, carriage returns go; a tab becomes two blanks in
// files and stays in buffers; a zero byte is dropped in files and ends a buffer.
vk_twbtexteditor *fromtext(const uint8_t *bytes, int size, bool file) {
  vk_twbtexteditor *doc = vk_winbox_texteditornew();
  // Input without bytes gives an empty document; null is returned when the document itself could
  // not be made.
  if (doc == nullptr || bytes == nullptr || size <= 0) return doc;
  int end = size;
  if (!file) {
    const void *zero = memchr(bytes, 0, size);
    if (zero) end = static_cast<int>(static_cast<const uint8_t *>(zero) - bytes);
  }
  // There is one line more than there are line feeds: "a\nb\n" gives three lines, the last one
  // empty. Past the maximum the count is capped, and the loop below stops at the line feed that
  // would start a line too many.
  int nbline = 1;
  for (int i = 0; i < end; i++) nbline += bytes[i] == '\n';
  if (nbline > vk_winbox_texteditor_maxline) nbline = vk_winbox_texteditor_maxline;
  int room = vk_winbox_texteditorroom(nbline);
  char *cells = static_cast<char *>(vk_mem_clearalloc(room * cell, VK_HERE));
  vk_twbtexteditorxlin *x = static_cast<vk_twbtexteditorxlin *>(vk_mem_alloc(room * 8, VK_HERE));
  // The two blocks are useful only as a pair, so if either is missing both go and the caller gets
  // the empty document.
  if (cells == nullptr || x == nullptr) {
    release(cells);
    release(x);
    return doc;
  }
  for (int l = 0; l < nbline; l++) x[l] = {-1, -1};
  int line = 0, n = 0;
  char *c = cells;
  for (int i = 0; i < end; i++) {
    uint8_t b = bytes[i];
    if (b == '\n') {
      if (line + 1 >= nbline) break;
      c = cells + static_cast<size_t>(++line) * cell;
      n = 0;
    } else if (b == '\r' || b == 0) {
    } else if (b == '\t' && file) {
      // Stopping at cell - 1 leaves the last byte of the cell at its cleared zero, which
      // terminates the line. Characters past that point are dropped.
      for (int k = 0; k < 2 && n < cell - 1; k++) c[n++] = ' ';
    } else if (n < cell - 1) {
      c[n++] = static_cast<char>(b);
    }
  }
  doc->line = cells;
  doc->xlin = x;
  doc->nbline = doc->nbxlin = nbline;
  doc->textsize = nbline * cell;
  doc->xlinsize = nbline * 8;
  return doc;
}

// The lines' bytes, each followed by a line feed (the last one too when last is set).
int totext(vk_twbtexteditor *doc, char *out, bool last) {
  // Lines "ab" and "c" give "ab\nc", or "ab\nc\n" when last is set. No terminating zero is
  // written, so callers rely on the returned length.
  int n = 0;
  for (int l = 0; l < doc->nbline; l++) {
    const char *c = doc->line.get() + static_cast<size_t>(l) * cell;
    int length = static_cast<int>(strnlen(c, cell));
    memcpy(out + n, c, length);
    n += length;
    if (last || l + 1 < doc->nbline) out[n++] = '\n';
  }
  return n;
}

}  // namespace

vk_twbtexteditor *vk_winbox_texteditorloadchunck(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "ETXT", offset) < 0) {
    vk_winbox_printcolorconsol("vk_winbox_texteditorloadchunck() error: [ETXT] not found!", 0x8000);
    return nullptr;
  }
  vk_twbtexteditor *doc = readetxt(filenum, filelen);
  // The chunk is closed whether or not a document came out of it, so the caller's chunk nesting
  // stays balanced.
  vk_filechunck_close(filenum);
  return doc;
}

int vk_winbox_texteditorsavechunck(vk_twbtexteditor *doc, int filenum) {
  // A null document still writes an ETXT chunk, but an empty one; reading it back gives null
  // because VERS is missing.
  vk_filechunck_openwrite(filenum, "ETXT");
  if (doc) {
    bool packed = doc->pack != 0;
    vk_filechunck_openwrite(filenum, "VERS");
    // The current version is written whatever version the document was loaded from, so the layouts
    // below must match the newest branch of the readers above.
    vk_filechunck_writeint(filenum, vk_winbox_texteditor_version);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "PACK");
    vk_filechunck_writeint(filenum, doc->pack);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "NAME");
    vk_filechunck_writepackedstring(filenum, doc->name);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "TEXT");
    vk_filechunck_writeint(filenum, doc->nbline);
    // For plain text the size is worked out again from the line count before use. Packed blocks
    // are written as they are held, with their stored sizes.
    if (!packed) doc->textsize = doc->nbline * cell;
    if (doc->textsize > 0) vk_filechunck_write(filenum, doc->line.get(), doc->textsize);
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "XLIN");
    vk_filechunck_writeint(filenum, packed ? doc->xlinsize : doc->nbxlin * 8);
    vk_filechunck_writeint(filenum, doc->nbxlin);
    if (packed) {
      if (doc->xlinsize > 0) vk_filechunck_write(filenum, doc->xlin.get(), doc->xlinsize);
    } else {
      for (int i = 0; i < doc->nbxlin; i++) {
        vk_filechunck_writeint(filenum, doc->xlin[i].color);
        vk_filechunck_writeint(filenum, doc->xlin[i].numbitmap);
      }
    }
    vk_filechunck_close(filenum);
    vk_filechunck_openwrite(filenum, "BITM");
    vk_filechunck_writeint(filenum, doc->nbbitmap);
    for (int i = 0; i < doc->nbbitmap; i++) {
      vk_tbitmap *b = doc->ptrbitmap[i].get();
      if (b) {
        vk_bitmap_savechunck(b, filenum);
      } else {
        // An empty slot keeps its place: the later pictures read back into their own slots.
        vk_filechunck_openwrite(filenum, "MTRD");
        vk_filechunck_close(filenum);
      }
    }
    vk_filechunck_close(filenum);
  }
  return vk_filechunck_close(filenum);
}

vk_twbtexteditor *vk_winbox_texteditorload(const char *filename) {
  int size = vk_file_getsize(filename);
  // A size of zero or less gives a new empty document, while a file that cannot be opened or read
  // as a document gives null.
  if (size <= 0) return vk_winbox_texteditornew();
  int handle = -1;
  vk_file_open(filename, &handle, 1);
  if (handle < 0) return nullptr;
  vk_twbtexteditor *doc = vk_winbox_texteditorloadchunck(handle, size, 0);
  vk_file_close(handle);
  return doc;
}

void vk_winbox_texteditorsave(vk_twbtexteditor *doc, const char *filename) {
  if (doc == nullptr) return;
  writefile(filename, "vk_winbox_texteditorsave", [doc](int handle) {
    return vk_winbox_texteditorsavechunck(doc, handle) > 0;
  });
}

vk_twbtexteditor *vk_winbox_texteditorloadtxt(const char *filename) {
  void *bytes = nullptr;
  int size = vk_file_load(filename, &bytes);
  vk_twbtexteditor *doc = fromtext(static_cast<const uint8_t *>(bytes), size, true);
  release(bytes);
  return doc;
}

void vk_winbox_texteditorsavetxt(vk_twbtexteditor *doc, const char *filename) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  writefile(filename, "vk_winbox_texteditorsavetxt", [doc](int handle) {
    // A line takes at most 511 characters and a line feed, exactly one cell, so nbline cells hold
    // the whole output. When the allocation fails, returning false makes writefile() report it and
    // leave the old file in place.
    char *out = static_cast<char *>(vk_mem_alloc(doc->nbline * cell + 4, VK_HERE));
    if (out == nullptr) return false;
    int n = totext(doc, out, false);
    bool ok = vk_file_write(handle, out, n) == n;
    release(out);
    return ok;
  });
}

bool vk_winbox_texteditorwritefile(const char *filename, const char *caller, const void *bytes, int size) {
  // writefile() returns nothing, so the lambda leaves its result here. The size test at the end
  // covers the replacing of the file too, and an empty filename gives false because the lambda is
  // not run.
  bool written = false;
  writefile(filename, caller, [&](int handle) {
    written = size <= 0 || vk_file_write(handle, bytes, size) == size;
    return written;
  });
  return written && vk_file_getsize(filename) == (size > 0 ? size : 0);
}

vk_twbtexteditor *vk_winbox_texteditorcreatefrombuffer(const void *buffer, int size) {
  return fromtext(static_cast<const uint8_t *>(buffer), size, false);
}

void vk_winbox_texteditorconverttobuffer(vk_twbtexteditor *doc, void **buffer, int *size) {
  // The outputs are cleared before the first early return, so a failure reads as a null buffer of
  // size 0.
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  if (doc->nbline == 0) return;
  // The lengths first: the block is made once, at its size.
  int *lengths = static_cast<int *>(vk_mem_alloc(doc->nbline * 4, VK_HERE));
  if (lengths == nullptr) return;
  // The cells lie a cell apart: the walk asks for the next lines' first bytes ahead of use.
  const char *cells = doc->line.get();
  enum { ahead = 8 };
  // The sum starts with one line feed per line: lines "ab" and "" need 2 + 2 = 4 bytes, "ab\n\n".
  int64_t bytes = doc->nbline;
  for (int l = 0; l < doc->nbline; l++) {
    if (l + ahead < doc->nbline) __builtin_prefetch(cells + static_cast<size_t>(l + ahead) * cell);
    bytes += lengths[l] = static_cast<int>(strnlen(cells + static_cast<size_t>(l) * cell, cell));
  }
  char *out = static_cast<char *>(vk_mem_alloc(static_cast<int>(bytes), VK_HERE));
  int n = 0;
  for (int l = 0; out && l < doc->nbline; l++) {
    memcpy(out + n, cells + static_cast<size_t>(l) * cell, lengths[l]);
    n += lengths[l];
    out[n++] = '\n';
  }
  release(lengths);
  if (out == nullptr) return;
  // The caller now owns the block and needs the size, as no terminating zero is added. With a null
  // buffer argument the block is freed, yet the size is still reported.
  if (buffer) *buffer = out;
  else release(out);
  if (size) *size = n;
}
