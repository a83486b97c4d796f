// Video streams: AVI files. The header lists give the frame rate, size and the video stream's
// format; frames are the video stream's "##db" / "##dc" chunks of the movi list (also inside
// "rec " lists), uncompressed ones converted to RGB565, compressed ones handed to a codec plugin.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_file.h"
#include "script/vk_plugin.h"
#include "sound/vk_videostream.h"

namespace {

vk_tvideostreamavi *aviof(vk_tvideostream *stream) { return static_cast<vk_tvideostreamavi *>(stream->videopointer.get()); }

bool same(const char *a, const char *b) { return memcmp(a, b, 4) == 0; }

// The RIFF chunk header at pos, inside end: its tag and data size (odd sizes padded when stepping).
bool chunkat(int file, int pos, int end, char *tag, int *size) {
  if (pos < 0 || pos + 8 > end) return false;
  uint8_t h[8];
  vk_file_seek(file, pos, 0);
  if (vk_file_read(file, h, 8) != 8) return false;
  memcpy(tag, h, 4);
  *size = static_cast<int>(h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24);
  if (*size < 0 || *size > end - pos - 8) *size = end - pos - 8;
  return true;
}
int nextpos(int pos, int size) { return pos + 8 + ((size + 1) & ~1); }

// Reads up to n bytes of a chunk's data into a zeroed buffer.
void readdata(int file, int pos, int size, void *buffer, int n) {
  memset(buffer, 0, static_cast<size_t>(n));
  vk_file_seek(file, pos + 8, 0);
  vk_file_read(file, buffer, size < n ? size : n);
}

// The list of the given type found from pos inside end: its data start (after the type) and end.
bool findlist(int file, int pos, int end, const char *type, int *start, int *listend) {
  char tag[4], kind[4];
  int size;
  for (; chunkat(file, pos, end, tag, &size); pos = nextpos(pos, size)) {
    if (!same(tag, "LIST") || size < 4) continue;
    if (vk_file_read(file, kind, 4) == 4 && same(kind, type)) {
      *start = pos + 12;
      *listend = pos + 8 + size;
      return true;
    }
  }
  return false;
}

// The first chunk of a tag from pos inside end: its position and size.
bool findchunk(int file, int pos, int end, const char *want, int *at, int *size) {
  char tag[4];
  for (; chunkat(file, pos, end, tag, size); pos = nextpos(pos, *size))
    if (same(tag, want)) {
      *at = pos;
      return true;
    }
  return false;
}

// The codec plugin that answers the handler.
vk_tplugincallback *findcodec(const char *handler) {
  static const char kname[] = "vk_videostream_aviextension";
  // The handler text handed to the plugins (script-visible, so in the engine's own memory).
  static vk_tstring text;
  memset(text, 0, sizeof text);
  memcpy(text, handler, 4);
  char name[vk_stringsize];
  vk_tpluginfunction function;
  for (vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(kname); e;
       e = vk_plugin_callbackgetnextfunction(e, name, &function)) {
    if (strcmp(vk_plugin_callbackgetname(e), kname) != 0) continue;
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetintparameter(1, 0);
    vk_plugin_callbacksetvoidparameter(2, text);
    if (vk_plugin_callbackrunintfunction(e)) return e;
  }
  return nullptr;
}

int refuse(vk_tvideostream *stream, vk_tvideostreamavi *avi) {
  if (avi->file != -1) vk_file_close(avi->file);
  vk_mem_dealloc(avi, VK_HERE);
  stream->videopointer = nullptr;
  return 0;
}

// Finds the header lists: the main header, the first video stream with its format, the movi list.
bool readheaders(vk_tvideostream *stream, vk_tvideostreamavi *avi) {
  int file = avi->file;
  char tag[4];
  int size, at;
  if (!chunkat(file, 0, avi->filesize, tag, &size) || !same(tag, "RIFF") || size < 4) return false;
  char form[4];
  if (vk_file_read(file, form, 4) != 4 || !same(form, "AVI ")) return false;
  int contents = 12, end = 8 + size;
  int hdrl, hdrlend;
  if (!findlist(file, contents, end, "hdrl", &hdrl, &hdrlend)) return false;
  if (!findchunk(file, hdrl, hdrlend, "avih", &at, &size)) return false;
  readdata(file, at, size, avi->mainheader, sizeof avi->mainheader);
  bool found = false;
  int strl = hdrl, strlend;
  for (int index = 0; !found && findlist(file, strl, hdrlend, "strl", &strl, &strlend); index++, strl = strlend) {
    if (!findchunk(file, strl, strlend, "strh", &at, &size)) return false;
    uint8_t strh[64];
    readdata(file, at, size, strh, sizeof strh);
    if (!same(reinterpret_cast<char *>(strh), "vids")) continue;
    memcpy(avi->streamtype, strh, 4);
    memcpy(avi->streamhandler, strh + 4, 4);
    memcpy(&avi->streamflags, strh + 8, 4);
    memcpy(&avi->priority, strh + 12, 2);
    memcpy(&avi->language, strh + 14, 2);
    memcpy(avi->streamvalues, strh + 16, sizeof avi->streamvalues);
    if (!findchunk(file, strl, strlend, "strf", &at, &size)) return false;
    uint8_t strf[40];
    readdata(file, at, size, strf, sizeof strf);
    memcpy(&avi->formatsize, strf, 4);
    memcpy(&avi->width, strf + 4, 4);
    memcpy(&avi->height, strf + 8, 4);
    memcpy(&avi->planes, strf + 12, 2);
    memcpy(&avi->bitcount, strf + 14, 2);
    memcpy(avi->formatvalues, strf + 16, sizeof avi->formatvalues);
    avi->streamindex = index;
    found = true;
  }
  if (!found) return false;
  // Handler 0 or a raw one with uncompressed (BI_RGB) pixels is read here; anything else needs a
  // codec plugin.
  static const char *const raw[] = {"DIB ", "RAW ", "RGB ", "\0\0\0\0"};
  bool uncompressed = avi->formatvalues[0] == 0;
  bool rawhandler = false;
  for (const char *h : raw) rawhandler = rawhandler || same(avi->streamhandler, h);
  if (!(uncompressed && rawhandler)) {
    vk_tplugincallback *codec = findcodec(avi->streamhandler);
    if (codec == nullptr) return false;
    stream->codecentry = codec;
  }
  if (avi->bitcount != 24 && avi->bitcount != 16) return false;
  int width = avi->width, height = avi->height < 0 ? -avi->height : avi->height;
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
  if (!findlist(file, contents, end, "movi", &avi->movistart, &avi->moviend)) return false;
  avi->readpos = avi->movistart;
  stream->sizex = width;
  stream->sizey = height;
  stream->nbframe = avi->mainheader[4];
  if (avi->mainheader[0] > 0) stream->framepersecond = (1000000 + avi->mainheader[0] / 2) / avi->mainheader[0];
  stream->videocrunch = stream->soundfrequency = stream->sampleperframe = 0;
  stream->soundstereo = stream->soundcrunch = 0;
  return true;
}

// Uncompressed pixels to RGB565: 24-bit BGR, or 15-bit RGB widened by a zero low green bit; rows
// stored bottom-up unless the height is negative.
void convertframe(const vk_tvideostreamavi *avi, const uint8_t *data, vk_tbitmap *bitmap) {
  int width = avi->width, height = avi->height < 0 ? -avi->height : avi->height;
  int bytes = avi->bitcount / 8, stride = (width * bytes + 3) & ~3;
  uint16_t *out = reinterpret_cast<uint16_t *>(bitmap->picture.get());
  int w = width < bitmap->sizex ? width : bitmap->sizex, h = height < bitmap->sizey ? height : bitmap->sizey;
  for (int y = 0; y < h; y++) {
    const uint8_t *row = data + static_cast<size_t>(avi->height < 0 ? y : height - 1 - y) * stride;
    uint16_t *dst = out + static_cast<size_t>(y) * bitmap->sizex;
    for (int x = 0; x < w; x++) {
      if (bytes == 3) {
        const uint8_t *p = row + x * 3;
        dst[x] = static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
      } else {
        int v = row[x * 2] | row[x * 2 + 1] << 8;
        dst[x] = static_cast<uint16_t>((v & 0x7c00) << 1 | (v & 0x03e0) << 1 | (v & 0x001f));
      }
    }
  }
}

// The next frame chunk of the video stream from the read position: its position and size.
bool nextframe(vk_tvideostreamavi *avi, int *at, int *size) {
  char tag[4], kind[4];
  char db[4] = {static_cast<char>('0' + avi->streamindex / 10), static_cast<char>('0' + avi->streamindex % 10), 'd', 'b'};
  char dc[4] = {db[0], db[1], 'd', 'c'};
  int pos = avi->readpos;
  while (chunkat(avi->file, pos, avi->moviend, tag, size)) {
    if (same(tag, "LIST") && *size >= 4 && vk_file_read(avi->file, kind, 4) == 4 && same(kind, "rec ")) {
      pos += 12;
      continue;
    }
    if (same(tag, db) || same(tag, dc)) {
      *at = pos;
      avi->readpos = nextpos(pos, *size);
      return true;
    }
    pos = nextpos(pos, *size);
  }
  avi->readpos = avi->moviend;
  return false;
}

}  // namespace

int vk_videostream_openavi(vk_tvideostream *stream, const char *filename, int mode) {
  if (mode != 1) return 1;
  vk_tvideostreamavi *avi = static_cast<vk_tvideostreamavi *>(vk_mem_clearalloc(sizeof(vk_tvideostreamavi), VK_HERE));
  avi->file = -1;
  stream->videopointer = avi;
  avi->filesize = vk_file_getsize(filename);
  if (avi->filesize == 0) return refuse(stream, avi);
  vk_file_open(filename, &avi->file, 1);
  if (avi->file == -1 || !readheaders(stream, avi)) {
    stream->codecentry = nullptr;
    return refuse(stream, avi);
  }
  return 1;
}

void vk_videostream_readavi(vk_tvideostream *stream) {
  vk_tvideostreamavi *avi = aviof(stream);
  if (avi == nullptr) return;
  if (++stream->currentframe >= stream->nbframe) {
    stream->currentframe = 0;
    avi->readpos = avi->movistart;
  }
  int at, size;
  if (!nextframe(avi, &at, &size)) return;
  vk_tbitmap *bitmap = stream->bitmap.get();
  if (bitmap == nullptr) return;
  if (stream->codecentry) {
    uint8_t *bytes = static_cast<uint8_t *>(vk_mem_alloc(size > 0 ? size : 1, VK_HERE));
    readdata(avi->file, at, size, bytes, size);
    vk_plugin_callbacksetvoidparameter(0, stream);
    vk_plugin_callbacksetintparameter(1, size);
    vk_plugin_callbacksetvoidparameter(2, bytes);
    vk_plugin_callbackrunintfunction(static_cast<vk_tplugincallback *>(stream->codecentry.get()));
    vk_mem_dealloc(bytes, VK_HERE);
    return;
  }
  int height = avi->height < 0 ? -avi->height : avi->height;
  int need = ((avi->width * (avi->bitcount / 8) + 3) & ~3) * height;
  // A chunk too short for the picture is skipped.
  if (size < need) return;
  uint8_t *bytes = static_cast<uint8_t *>(vk_scratchbuffer_lock(need));
  readdata(avi->file, at, size, bytes, need);
  convertframe(avi, bytes, bitmap);
  vk_scratchbuffer_unlock(1);
}

void vk_videostream_closeavi(vk_tvideostream *stream) {
  vk_tvideostreamavi *avi = aviof(stream);
  if (avi == nullptr) return;
  vk_file_close(avi->file);
  vk_mem_dealloc(avi, VK_HERE);
  stream->videopointer = nullptr;
  stream->codecentry = nullptr;
}
