// Fields in chunk files: the FIEL chunk in its three key layouts (by the version that wrote it),
// the writer, and field files.
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_fieldprivate.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filechunckprivate.h"
#include "file/vk_textdocument.h"

namespace {

enum {
  kheader = 8,
  kcolour = 0x8000,
  // Versions that changed the key layout and the packed-name form.
  kfirstversion = 256,
  knodeversion = 2067,
  kstreamversion = 8529,
  knewnameversion = 8530,
  // Bytes of one key in the key stream: name, value, control, id and colour.
  kstreamkey = 64 + 128 + 64 + 4 + 4,
};

void report(const char *text) { vk_winbox_printmessage(text, kcolour); }

// Opens a sub-chunk found from offset and places the file at its data; its start, or -1.
int opendata(int file, int filelen, const char *tag, int offset) {
  int start = vk_filechunck_openread(file, filelen, tag, offset);
  if (start >= 0) vk_filechunck_seek(file, start + kheader, 0);
  return start;
}

// Copies a stored text of size bytes: the stored bytes as they are, and always a terminator.
void storedtext(char *dst, const uint8_t *src, int size) {
  memcpy(dst, src, static_cast<size_t>(size));
  dst[size - 1] = 0;
}

int32_t bigendian(const uint8_t *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

void putbigendian(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Gives field count empty keys; false (reported) when the count is not one a field can have.
bool makekeys(vk_tfield *field, int count) {
  if (count < 0 || count > vk_field_maxkey) {
    report("vk_field_loadchunck() error: bad key count!");
    return false;
  }
  if (count == 0) return true;
  field->keys = static_cast<vk_tfieldkey *>(vk_mem_clearalloc(static_cast<int>(sizeof(vk_tfieldkey)) * count, VK_HERE));
  field->nbkey = count;
  return true;
}

const vk_tfieldgraphops *graphops = nullptr;
int loaddepth = 0;  // where a field read inside a graph document starts

struct reader {
  int file;
  int filelen;
  bool failed;  // a bound was passed: the whole read is refused
};

vk_tfield *readfield(reader *r, int offset, int depth, bool toplevel);

// The sub-field in the next FIEL chunk of NODE from *position, which moves past that chunk; null
// when there is none (or it is empty).
vk_tfield *readsubfield(reader *r, int *position, int depth) {
  int start = vk_filechunck_openread(r->file, r->filelen, "FIEL", *position);
  if (start < 0) return nullptr;
  *position = vk_filechunck_close(r->file);
  return readfield(r, start - vk_filechunck_getcurrentstart(r->file) - kheader, depth + 1, false);
}

// Oldest layout: all names, then all values, each a counted block packed with the field's method.
bool readlayouta(reader *r, vk_tfield *field, int pack) {
  uint8_t *blocks[2] = {nullptr, nullptr};
  int counts[2] = {0, 0};
  const char *tags[2] = {"KEY_", "VALU"};
  const int sizes[2] = {64, 128};
  bool ok = true;
  for (int b = 0; b < 2 && ok; b++) {
    int start = opendata(r->file, r->filelen, tags[b], 0);
    if (start < 0) {
      ok = false;
      break;
    }
    int packed = vk_filechunck_getcurrentend(r->file) - start - 12;
    if (vk_filechunck_readint(r->file, &counts[b]) != 4 || packed < 0) ok = false;
    if (ok && (counts[b] < 0 || counts[b] > vk_field_maxkey)) {
      report("vk_field_loadchunck() error: bad key count!");
      r->failed = true;
      ok = false;
    }
    if (ok && counts[b] > 0) {
      blocks[b] = static_cast<uint8_t *>(vk_mem_alloc(counts[b] * sizes[b], VK_HERE));
      ok = vk_filechunck_readdata(r->file, packed, counts[b] * sizes[b], blocks[b], pack) >= 0;
    }
    vk_filechunck_close(r->file);
  }
  if (ok) ok = makekeys(field, counts[0]);
  for (int i = 0; ok && i < counts[0]; i++) {
    storedtext(field->keys[i].name, blocks[0] + 64 * i, 64);
    if (i < counts[1]) storedtext(field->keys[i].value, blocks[1] + 128 * i, 128);
  }
  for (uint8_t *b : blocks)
    if (b) vk_mem_dealloc(b, VK_HERE);
  return ok;
}

// Middle layout: a count, then for each key up to six chunks, found in order from the last one.
bool readlayoutb(reader *r, vk_tfield *field, int depth) {
  int count = 0;
  if (vk_filechunck_readint(r->file, &count) != 4) return false;
  if (!makekeys(field, count)) {
    r->failed = true;
    return false;
  }
  int position = 4;
  for (int i = 0; i < count && !r->failed; i++) {
    vk_tfieldkey *key = &field->keys[i];
    const char *tags[5] = {"KEY_", "VALU", "CTRL", "IDEN", "COLO"};
    for (int t = 0; t < 5; t++) {
      if (opendata(r->file, r->filelen, tags[t], position) < 0) continue;
      uint8_t text[128] = {};
      if (t == 0) vk_filechunck_read(r->file, text, 64), storedtext(key->name, text, 64);
      if (t == 1) vk_filechunck_read(r->file, text, 128), storedtext(key->value, text, 128);
      if (t == 2) vk_filechunck_read(r->file, text, 64), storedtext(key->control, text, 64);
      if (t == 3) vk_filechunck_readint(r->file, &key->id);
      if (t == 4) {
        int color = 0;
        vk_filechunck_readint(r->file, &color);
        key->color = static_cast<uint32_t>(color);
      }
      position = vk_filechunck_close(r->file);
    }
    key->field = readsubfield(r, &position, depth);
  }
  return !r->failed;
}

// The key stream's bytes, from the STRM chunk at the start of NODE; null when there is none.
uint8_t *readkeystream(reader *r, int *size) {
  *size = 0;
  if (opendata(r->file, r->filelen, "STRM", 0) < 0) return nullptr;
  int version = 0, pack = 0, bytes = 0;
  uint8_t *data = nullptr;
  bool ok = vk_filechunckprivate_readint(r->file, r->filelen, "VERS", &version) &&
            vk_filechunckprivate_readint(r->file, r->filelen, "PACK", &pack) &&
            vk_filechunckprivate_readint(r->file, r->filelen, "SIZE", &bytes);
  if (ok && version > vk_engineversion) {
    report("vk_field_loadchunck() warning: newer version found.");
    ok = false;
  }
  if (ok && (bytes < 0 || bytes > 4 + vk_field_maxkey * kstreamkey)) {
    report("vk_field_loadchunck() error: bad key count!");
    r->failed = true;
    ok = false;
  }
  if (ok && bytes > 0 && opendata(r->file, r->filelen, "DATA", 0) >= 0) {
    data = static_cast<uint8_t *>(vk_mem_clearalloc(bytes, VK_HERE));
    if (vk_filechunck_readpackeddata(r->file, bytes, data, pack) < 0) {
      vk_mem_dealloc(data, VK_HERE);
      data = nullptr;
    }
    vk_filechunck_close(r->file);
  }
  vk_filechunck_close(r->file);
  if (data) *size = bytes;
  return data;
}

// Newest layout: the keys in one stream, then each key's sub-field as a FIEL chunk (empty for none).
bool readlayoutc(reader *r, vk_tfield *field, int depth) {
  int size = 0;
  uint8_t *data = readkeystream(r, &size);
  if (data == nullptr || size < 4) {
    if (data) vk_mem_dealloc(data, VK_HERE);
    return false;
  }
  int count = bigendian(data);
  if (!makekeys(field, count)) {
    vk_mem_dealloc(data, VK_HERE);
    r->failed = true;
    return false;
  }
  int available = (size - 4) / kstreamkey;
  if (available < count) report("vk_field_loadchunck() error: key stream shorter than its count!");
  for (int i = 0; i < count && i < available; i++) {
    const uint8_t *p = data + 4 + i * kstreamkey;
    vk_tfieldkey *key = &field->keys[i];
    storedtext(key->name, p, 64);
    storedtext(key->value, p + 64, 128);
    storedtext(key->control, p + 192, 64);
    key->id = bigendian(p + 256);
    key->color = static_cast<uint32_t>(bigendian(p + 260));
  }
  vk_mem_dealloc(data, VK_HERE);
  int position = 0;
  for (int i = 0; i < count && !r->failed; i++) {
    field->keys[i].field = readsubfield(r, &position, depth);
  }
  return !r->failed;
}

vk_tfield *readfield(reader *r, int offset, int depth, bool toplevel) {
  if (depth > vk_field_maxdepth) {
    report("vk_field_loadchunck() error: sub-fields nested too deep!");
    r->failed = true;
    return nullptr;
  }
  if (opendata(r->file, r->filelen, "FIEL", offset) < 0 &&
      (!toplevel || opendata(r->file, r->filelen, "KINF", offset) < 0)) {
    if (toplevel) report("vk_field_loadchunck() error: [FIEL] not found!");
    return nullptr;
  }
  int version = 0, pack = 0;
  int status = vk_filechunck_readversion(r->file, "vk_field_loadchunck", &version);
  if (status < 0 || version < kfirstversion || !vk_filechunckprivate_readint(r->file, r->filelen, "PACK", &pack)) {
    vk_filechunck_close(r->file);
    return nullptr;
  }
  vk_tfield *field = vk_field_new();
  if (opendata(r->file, r->filelen, "NAME", 0) >= 0) {
    if (version < knewnameversion)
      vk_filechunck_readpackedstringold(r->file, field->name);
    else
      vk_filechunck_readpackedstring(r->file, field->name);
    vk_filechunck_close(r->file);
  }
  bool ok;
  if (version < knodeversion) {
    ok = readlayouta(r, field, pack);
  } else if (opendata(r->file, r->filelen, "NODE", 0) < 0) {
    ok = false;
  } else {
    ok = version < kstreamversion ? readlayoutb(r, field, depth) : readlayoutc(r, field, depth);
    // A text document may follow the keys (an empty ETXT chunk reads as none).
    int after = vk_filechunck_close(r->file);
    if (ok && !r->failed && vk_filechunck_openread(r->file, r->filelen, "ETXT", after) >= 0) {
      vk_filechunck_close(r->file);
      field->texteditor = vk_textdocument_loadchunck(r->file, r->filelen, after);
    }
    // So may a graph document, read by its own module with the nesting reached so far.
    if (ok && !r->failed && graphops && graphops->loadchunck &&
        vk_filechunck_openread(r->file, r->filelen, "GRPH", after) >= 0) {
      vk_filechunck_close(r->file);
      int outer = loaddepth;
      loaddepth = depth + 1;
      field->grapheditor = graphops->loadchunck(r->file, r->filelen, after);
      loaddepth = outer;
    }
  }
  vk_filechunck_close(r->file);
  if (!ok || r->failed) {
    vk_field_free(field);
    return nullptr;
  }
  return field;
}

}  // namespace

vk_tfield *vk_field_loadchunck(int filenum, int filelen, int offset) {
  reader r = {filenum, filelen, false};
  return readfield(&r, offset, loaddepth, true);
}

void vk_field_setgraphops(const vk_tfieldgraphops *ops) { graphops = ops; }
int vk_field_getloaddepth() { return loaddepth; }
const vk_tfieldgraphops *vk_fieldprivate_graphops() { return graphops; }
void vk_fieldprivate_freegraph(vk_tfield *field) {
  if (field->grapheditor && graphops && graphops->free) graphops->free(field->grapheditor);
  field->grapheditor = nullptr;
}

int vk_field_savechunck(vk_tfield *field, int filenum) {
  vk_filechunck_openwrite(filenum, "FIEL");
  if (field == nullptr) return vk_filechunck_close(filenum);
  int pack = vk_sys_getpack();
  vk_filechunck_writeversion(filenum);
  vk_filechunck_openwrite(filenum, "PACK");
  vk_filechunck_writeint(filenum, pack);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "NAME");
  vk_filechunck_writepackedstring(filenum, field->name);
  vk_filechunck_close(filenum);

  vk_filechunck_openwrite(filenum, "NODE");
  int bytes = 4 + field->nbkey * kstreamkey;
  uint8_t *data = static_cast<uint8_t *>(vk_mem_alloc(bytes, VK_HERE));
  putbigendian(data, static_cast<uint32_t>(field->nbkey));
  for (int i = 0; i < field->nbkey; i++) {
    uint8_t *p = data + 4 + i * kstreamkey;
    const vk_tfieldkey &k = field->keys[i];
    memcpy(p, k.name, 64);
    memcpy(p + 64, k.value, 128);
    memcpy(p + 192, k.control, 64);
    putbigendian(p + 256, static_cast<uint32_t>(k.id));
    putbigendian(p + 260, k.color);
  }
  vk_filechunck_openwrite(filenum, "STRM");
  vk_filechunck_writeversion(filenum);
  vk_filechunck_openwrite(filenum, "PACK");
  vk_filechunck_writeint(filenum, pack);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "NAME");
  vk_filechunck_writepackedstring(filenum, "");
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "SIZE");
  vk_filechunck_writeint(filenum, bytes);
  vk_filechunck_close(filenum);
  vk_filechunck_openwrite(filenum, "DATA");
  vk_filechunck_writepackeddata(filenum, bytes, data, pack);
  vk_filechunck_close(filenum);
  vk_filechunck_close(filenum);
  vk_mem_dealloc(data, VK_HERE);
  for (int i = 0; i < field->nbkey; i++) vk_field_savechunck(field->keys[i].field, filenum);
  vk_filechunck_close(filenum);

  // The text document (an empty ETXT chunk when there is none).
  vk_textdocument_savechunck(field->texteditor, filenum);
  if (field->grapheditor && graphops && graphops->savechunck) graphops->savechunck(field->grapheditor, filenum);
  return vk_filechunck_close(filenum);
}

vk_tfield *vk_field_load(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return nullptr;
  int handle = -1;
  vk_file_open(filename, &handle, 1);
  if (handle < 0) return nullptr;
  vk_tfield *field = vk_field_loadchunck(handle, size, 0);
  vk_file_close(handle);
  return field;
}

void vk_field_save(vk_tfield *field, const char *filename) {
  if (field == nullptr) return;
  vk_file_kill(filename);
  int handle = -1;
  vk_file_open(filename, &handle, 0);
  if (handle < 0) return;
  vk_field_savechunck(field, handle);
  vk_file_close(handle);
}
