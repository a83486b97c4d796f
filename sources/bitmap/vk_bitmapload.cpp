// Bitmap module: the MTRD chunk reader (every version's layout, and the conversion of old crunch
// states), loading by file name, and the savers and foreign-format loaders this run-time does
// not have.
#include <cstring>
#include <utility>

#include "bitmap/vk_bitmapprivate.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_version.h"
#include "file/vk_crunch.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

namespace {

enum {
  kheader = 8,
  kcolour = 0x8000,
  kdefaultversion = 0x500,
  kheadversion = 0x501,           // HEAD holds the name, the sizes, the depth and the state
  krgbpaletteversion = 0x505,     // PALE of 256 {red, green, blue}
  kstoredpaletteversion = 6224,   // PALE is the whole palette block; NAME char[512]
  kintnameversion = 6226,         // NAME int32 length and the bytes
  koldpackednameversion = 8529,   // NAME packed with method 3 behind 16-bit lengths
  kunpackoldversion = 6484,       // state 6 unpacked at load
  kobsoletestateversion = 6486,   // states above 9 refused
  koldstateversion = 8277,        // states 7, 8 and 9 of the old numbering
  kheadsize = 16 + 6 * 4,
};

const char *const kcaller = "vk_bitmap_loadchunck()";

void report(const char *text) { vk_winbox_printmessage(text, kcolour); }

// The sub-chunk tag of the open MTRD, opened with the file at its data; its data length, or -1
// when absent. Every successful open is closed by the caller (close()).
int opensub(int file, const char *tag) {
  int start = vk_filechunck_openread(file, INT32_MAX, tag, 0);
  if (start < 0) return -1;
  vk_filechunck_seek(file, start + kheader, 0);
  return vk_filechunck_getcurrentend(file) - start - kheader;
}

void close(int file) { vk_filechunck_close(file); }

// The int32 of a sub-chunk: false when it is absent or shorter than 4 bytes.
bool readintsub(int file, const char *tag, int *value) {
  int length = opensub(file, tag);
  if (length < 0) return false;
  bool ok = length >= 4 && vk_filechunck_readint(file, value) == 4;
  close(file);
  return ok;
}

// The whole data of a sub-chunk in a new block of *length bytes (at least one byte allocated);
// null when absent or not read whole.
uint8_t *readwhole(int file, const char *tag, int *length) {
  *length = opensub(file, tag);
  if (*length < 0) return nullptr;
  uint8_t *data = static_cast<uint8_t *>(vk_mem_alloc(*length > 0 ? *length : 1, VK_HERE));
  if (*length > 0 && vk_filechunck_read(file, data, *length) != *length) {
    vk_mem_dealloc(data, VK_HERE);
    data = nullptr;
  }
  close(file);
  return data;
}

int32_t getint(const uint8_t *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
int getuint16(const uint8_t *p) { return p[0] | p[1] << 8; }

// Copies at most 511 characters of a text of n bytes, stopping at its first zero.
void copyname(char *name, const uint8_t *text, int n) {
  int k = 0;
  while (k < n && k < vk_stringmax && text[k] != 0) {
    name[k] = static_cast<char>(text[k]);
    k++;
  }
  name[k] = 0;
}

// A packed name: unpacked length, packed length (of lengthbytes bytes), the bytes packed with the
// method. False when the packed bytes run past the sub-chunk or do not unpack.
bool unpackname(char *name, const uint8_t *data, int length, int lengthbytes, int method) {
  if (length < 2 + lengthbytes) return false;
  int unpacked = getuint16(data);
  int packed = lengthbytes == 2 ? getuint16(data + 2) : getint(data + 2);
  int available = length - 2 - lengthbytes;
  if (packed < 0 || packed > available) return false;
  if (unpacked == 0) return true;
  uint8_t *text = static_cast<uint8_t *>(vk_mem_alloc(unpacked, VK_HERE));
  const uint8_t *src = data + 2 + lengthbytes;
  uint8_t *dst = text;
  bool ok = vk_crunch_unpackchecked(&src, packed, &dst, unpacked, 0, method) != 0;
  if (ok) copyname(name, text, unpacked);
  vk_mem_dealloc(text, VK_HERE);
  return ok;
}

// NAME by the layout of the version; false (reported) for a length that does not fit.
bool readname(int file, int version, vk_tbitmap *bitmap) {
  int length;
  uint8_t *data = readwhole(file, "NAME", &length);
  if (data == nullptr) return false;
  bool ok;
  if (version <= kstoredpaletteversion) {
    copyname(bitmap->name, data, length);
    ok = true;
  } else if (version <= kintnameversion) {
    int n = length >= 4 ? getint(data) : -1;
    ok = n >= 0 && n <= length - 4;
    if (ok) copyname(bitmap->name, data + 4, n);
  } else if (version <= koldpackednameversion) {
    ok = unpackname(bitmap->name, data, length, 2, vk_crunch_typelzss);
  } else {
    ok = unpackname(bitmap->name, data, length, 4, vk_crunch_typemultiple);
  }
  vk_mem_dealloc(data, VK_HERE);
  if (!ok) report("vk_bitmap_loadchunck() error: bad picture name!");
  return ok;
}

// PALE by the layout of the version into the zero-filled palette block; false when absent or
// short (and reported when its packed form does not unpack).
bool readpalette(int file, int version, vk_tbitmap *bitmap) {
  int length;
  uint8_t *data = readwhole(file, "PALE", &length);
  if (data == nullptr) return false;
  uint8_t *palette = bitmap->ptrpalette;
  bool ok;
  if (version <= krgbpaletteversion) {
    ok = length >= vk_bitmap_nbpalette * 3;
    for (int i = 0; ok && i < vk_bitmap_nbpalette; i++) memcpy(palette + i * 4 + 1, data + i * 3, 3);
    if (ok) vk_bitmap_updatepalette(bitmap);
  } else if (version <= kstoredpaletteversion) {
    ok = length >= vk_bitmap_paletteblocksize;
    if (ok) memcpy(palette, data, vk_bitmap_paletteblocksize);
  } else {
    const uint8_t *src = data;
    uint8_t *dst = palette;
    ok = vk_crunch_unpackchecked(&src, length, &dst, vk_bitmap_palettesize, 0, vk_crunch_typelzss) != 0;
    if (ok) vk_bitmap_updatepalette(bitmap);
    else report("vk_bitmap_loadchunck() error: bad palette!");
  }
  vk_mem_dealloc(data, VK_HERE);
  return ok;
}

// The depth the pictures of a block-coded state decode to.
int statedepth(int state) {
  switch (state) {
    case vk_crunch_typevideo:
    case vk_crunch_typevideolzsshuffman:
    case vk_crunch_typevideohq:
    case vk_crunch_typevideomdct:
      return 16;
    case vk_crunch_typevideoalphabin:
    case vk_crunch_typevideoalphabinlzsshuffman:
    case vk_crunch_typevideohqalphabin:
    case vk_crunch_typevideomdctalphabin:
      return 15;
    default:
      return 12;
  }
}

// Whether the state of a file of the version names one of the old codecs of states 7 to 9.
bool oldstate(int version, int state) { return version <= koldstateversion && state >= 7 && state <= 9; }

// The checks of the header fields against each other; the message of the first that fails, or
// null. The PICT length is checked later, against its chunk.
const char *checkheader(const vk_tbitmap *b, int version) {
  if (b->sizex < 1 || b->sizey < 1) return "vk_bitmap_loadchunck() error: bad picture size!";
  if (vk_bitmap_getbytepixel(b->bitpixel) == 0) return "vk_bitmap_loadchunck() error: bad pixel depth!";
  int raw = vk_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
  if (raw <= 0) return "vk_bitmap_loadchunck() error: bad picture size!";
  if (b->crunch < 0 || b->crunch >= vk_crunch_nbtype) return "vk_bitmap_loadchunck() error: bad crunch state!";
  if (b->size < 1) return "vk_bitmap_loadchunck() error: picture size does not match!";
  if (b->crunch == vk_crunch_typestore && b->size != raw) return "vk_bitmap_loadchunck() error: picture size does not match!";
  if (b->crunch <= vk_crunch_typemultiple && !vk_bitmapprivate_unpackable(b->size, raw))
    return "vk_bitmap_loadchunck() error: picture size does not match!";
  if (b->crunch > vk_crunch_typevktc && !oldstate(version, b->crunch) && b->bitpixel != statedepth(b->crunch))
    return "vk_bitmap_loadchunck() error: crunch state does not match the depth!";
  return nullptr;
}

// Old states 7, 8 and 9 of files up to version 8277: texture-compressed data (kind 3 or 4 by the
// depth), DCT data (kind 8 or 9) or VQ data (kind 6), packed with method 6, decoded to raw pixels.
bool convertoldstate(vk_tbitmap *bitmap) {
  int kind = bitmap->crunch == 7   ? (bitmap->bitpixel == 16 ? vk_bitmaptc_vktc1 : vk_bitmaptc_vktc2)
             : bitmap->crunch == 8 ? (bitmap->bitpixel == 24 ? vk_bitmaptc_dct1 : vk_bitmaptc_dct2)
                                   : vk_bitmaptc_vq2;
  int n = vk_bitmapprivate_kindsize(bitmap, kind);
  if (!vk_bitmapprivate_hasvktc(kind) || n <= 0) {
    vk_bitmapprivate_refusecodec(kcaller, bitmap->crunch);
    return false;
  }
  if (!vk_bitmapprivate_unpackable(bitmap->size, n)) {
    report("vk_bitmap_loadchunck() error: picture size does not match!");
    return false;
  }
  uint8_t *data = static_cast<uint8_t *>(vk_mem_alloc(n, VK_HERE));
  const uint8_t *src = bitmap->picture;
  uint8_t *dst = data;
  bool ok = vk_crunch_unpackchecked(&src, bitmap->size, &dst, n, 0, vk_crunch_typemultiple) != 0;
  if (ok) {
    int raw = vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
    bitmap->crunch = vk_crunch_typestore;
    vk_bitmapprivate_setpicture(bitmap, static_cast<uint8_t *>(vk_mem_clearalloc(raw, VK_HERE)), raw);
    ok = vk_bitmap_decodevktc(bitmap, data, n, kind) != 0;
  } else {
    report("vk_bitmap_loadchunck() error: damaged packed picture!");
  }
  vk_mem_dealloc(data, VK_HERE);
  return ok;
}

// Everything inside the open MTRD of the version: the bitmap, or null (what was allocated freed).
vk_tbitmap *readmtrd(int file, int version) {
  if (vk_morvelan_getversion() < version) {
    report("vk_bitmap_loadchunck() warning: newer version found.");
    return nullptr;
  }
  vk_tbitmap *b = vk_bitmapprivate_allocate(VK_HERE);
  bool ok = true;
  if (version <= kheadversion) {
    int length = opensub(file, "HEAD");
    uint8_t head[kheadsize];
    ok = length >= kheadsize && vk_filechunck_read(file, head, kheadsize) == kheadsize;
    if (length >= 0) close(file);
    if (ok) {
      head[15] = 0;
      copyname(b->name, head, 16);
      b->sizex = getint(head + 20);
      b->sizey = getint(head + 24);
      b->bitpixel = getint(head + 28);
      b->crunch = getint(head + 32);
      b->size = getint(head + 36);
    }
  } else {
    ok = readname(file, version, b) && readintsub(file, "SIZX", &b->sizex) && readintsub(file, "SIZY", &b->sizey) &&
         readintsub(file, "BITP", &b->bitpixel);
    if (ok && !readintsub(file, "PACK", &b->crunch)) {
      vk_winbox_printconsol("vk_bitmap_loadchunck() error: obsolete file found!");
      ok = false;
    } else if (ok) {
      ok = readintsub(file, "SIZE", &b->size);
    }
  }
  if (ok && b->name[0] == 0) vk_str_copy(b->name, "null_picture");
  if (ok && version <= kobsoletestateversion && b->crunch > 9) {
    vk_winbox_printconsol("vk_bitmap_loadchunck() error: obsolete file found!");
    ok = false;
  }
  if (ok) {
    const char *fault = checkheader(b, version);
    if (fault) report(fault);
    ok = fault == nullptr;
  }
  if (ok) {
    b->ptrpalette = static_cast<uint8_t *>(vk_mem_clearalloc(vk_bitmap_paletteblocksize, VK_HERE));
    if (b->bitpixel == 8) ok = readpalette(file, version, b);
  }
  if (ok) {
    int length = opensub(file, "PICT");
    ok = length >= 0;
    if (ok && length < b->size) {
      report("vk_bitmap_loadchunck() error: picture shorter than its size!");
      ok = false;
    }
    if (ok) {
      b->picture = static_cast<uint8_t *>(vk_mem_alloc(b->size, VK_HERE));
      ok = vk_filechunck_read(file, b->picture, b->size) == b->size;
    }
    if (length >= 0) close(file);
  }
  if (!ok) {
    vk_bitmapprivate_release(b);
    return nullptr;
  }
  return b;
}

}  // namespace

vk_tbitmap *vk_bitmap_loadchunck(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "MTRD", offset) < 0) return nullptr;
  int version = kdefaultversion;
  readintsub(filenum, "VERS", &version);
  vk_tbitmap *b = readmtrd(filenum, version);
  vk_filechunck_close(filenum);
  if (b == nullptr) return nullptr;
  // Files of older versions: their packed or old-codec pictures become raw pixels now.
  bool ok = true;
  if (version <= koldstateversion && b->crunch == vk_crunch_typemultiple) ok = vk_bitmap_uncrunch(b) != 0;
  else if (oldstate(version, b->crunch)) ok = convertoldstate(b);
  if (!ok) {
    vk_bitmapprivate_release(b);
    return nullptr;
  }
  return b;
}

vk_tbitmap *vk_bitmap_load(const char *filename) {
  int size = vk_file_getsize(filename);
  if (size <= 0) return nullptr;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tbitmap *b = vk_bitmap_loadchunck(file, size, 0);
  vk_file_close(file);
  return b;
}

int vk_bitmap_savechunck(vk_tbitmap *bitmap, int filenum) {
  if (bitmap == nullptr) return 0;
  vk_filechunck_openwrite(filenum, "MTRD");
  vk_filechunck_writeversion(filenum);
  vk_filechunck_openwrite(filenum, "NAME");
  vk_filechunck_writepackedstring(filenum, bitmap->name);
  vk_filechunck_close(filenum);
  const std::pair<const char *, int> fields[] = {{"SIZX", bitmap->sizex}, {"SIZY", bitmap->sizey},
                                                 {"BITP", bitmap->bitpixel}, {"PACK", bitmap->crunch},
                                                 {"SIZE", bitmap->size}};
  for (const auto &f : fields) {
    vk_filechunck_openwrite(filenum, f.first);
    vk_filechunck_writeint(filenum, f.second);
    vk_filechunck_close(filenum);
  }
  if (bitmap->bitpixel == 8 && bitmap->ptrpalette) {
    // The palette entries packed with method 3; the RGB565 cache is rebuilt when read.
    int size = vk_bitmap_palettesize;
    uint8_t *packed = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(size), VK_HERE));
    vk_crunch_pack(bitmap->ptrpalette, packed, 0, &size, vk_crunch_typelzss);
    vk_filechunck_openwrite(filenum, "PALE");
    vk_filechunck_write(filenum, packed, size);
    vk_filechunck_close(filenum);
    vk_mem_dealloc(packed, VK_HERE);
  }
  vk_filechunck_openwrite(filenum, "PICT");
  if (bitmap->picture && bitmap->size > 0) vk_filechunck_write(filenum, bitmap->picture, bitmap->size);
  vk_filechunck_close(filenum);
  return vk_filechunck_close(filenum);
}
