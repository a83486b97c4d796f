// Video streams: the VKVD source, the engine's own video files.
#include <cstring>

#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "sound/vk_videostream.h"

namespace {

// Plays a video file made of tagged chunks nested in one VKVD chunk. Opening hangs a reader on the
// stream's videopointer, checks the header chunks and sizes the buffers from them; reading then
// steps one frame, decoding a VIDE chunk into the bitmap and a SOUN chunk into the sound; closing
// releases the file and the reader. The reader carries the state between calls: the file handle,
// the previous picture, and nextchunk, the offset from which the next chunk is looked up. The VKVD
// chunk stays open from opening to closing, because the inner lookups work inside it.
vk_tvideostreamreader *readerof(vk_tvideostream *stream) {
  return static_cast<vk_tvideostreamreader *>(stream->videopointer.get());
}

// The int32 of a header chunk found from the start of the open VKVD chunk; its end offset, or -1
// when the chunk is missing or too short.
int readintchunk(int file, int filesize, const char *tag, int *value) {
  *value = 0;
  if (vk_filechunck_openread(file, filesize, tag, 0) < 0) return -1;
  int got = vk_filechunck_readint(file, value);
  int end = vk_filechunck_close(file);
  // The chunk is closed before the length is judged, so a short one leaves no chunk open behind
  // it.
  return got == 4 ? end : -1;
}

// Returns 1 when a name was read, 0 when the chunk is missing or its string is refused. The file's
// version picks between the two packed string formats.
int readname(int file, int filesize, int version, char *name) {
  if (vk_filechunck_openread(file, filesize, "NAME", 0) < 0) return 0;
  int got = version >= vk_videostream_packednameversion ? vk_filechunck_readpackedstring(file, name)
                                                         : vk_filechunck_readpackedstringold(file, name);
  vk_filechunck_close(file);
  return got >= 0;
}

// Does not close the file, so callers must do that first: the handle is lost with the reader.
// Clearing videopointer turns a later read or close into a no-op.
void freereader(vk_tvideostream *stream) {
  vk_tvideostreamreader *reader = readerof(stream);
  if (reader == nullptr) return;
  vk_mem_dealloc(reader->videobuffer.get(), VK_HERE);
  vk_mem_dealloc(reader->soundbuffer.get(), VK_HERE);
  vk_bitmap_free(reader->prevbitmap.get());
  vk_mem_dealloc(reader, VK_HERE);
  stream->videopointer = nullptr;
}

// Closes the VKVD chunk and the file of a reader that could not be set up.
int refuse(vk_tvideostream *stream, const char *line) {
  vk_tvideostreamreader *reader = readerof(stream);
  // The chunk is closed while its file is still open, and both before freereader, which destroys
  // the handle.
  vk_filechunck_close(reader->file);
  vk_file_close(reader->file);
  freereader(stream);
  if (line) vk_winbox_printconsol(line);
  return 0;
}

// The payload of the chunk that has just been opened: its size (chunk size - 8) after the header.
int payloadsize(int file) { return vk_filechunck_getcurrentend(file) - vk_filechunck_getcurrentstart(file) - 8; }

// Decodes one VIDE payload into the bitmap's picture.
void decodeframe(vk_tvideostream *stream, vk_tvideostreamreader *reader, int length) {
  vk_tbitmap *bitmap = stream->bitmap.get();
  const uint8_t *src = reader->videobuffer.get();
  const uint16_t *previous = reinterpret_cast<const uint16_t *>(reader->prevbitmap->picture.get());
  // The decoders get the address of this local pointer, so the bitmap's own picture pointer stays
  // put whatever they do to it.
  uint8_t *picture = bitmap->picture.get();
  uint16_t *out = reinterpret_cast<uint16_t *>(picture);
  int w = bitmap->sizex, h = bitmap->sizey, size = bitmap->size;
  typedef int (*blockdecoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);
  struct method {
    blockdecoder decode;
    int bitpixel;
  };
  // Indexed by videocrunch - 8, so the order is part of the file format: 10 gives entry 2, an
  // argb1555 decoder marked 15, and 19 gives entry 11, the last.
  static const method blockmethods[] = {
      {vk_crunch_decodeblocksrgb565, 16},         {vk_crunch_unpackblocksrgb565, 16},
      {vk_crunch_decodeblocksargb1555, 15},       {vk_crunch_unpackblocksargb1555, 15},
      {vk_crunch_decodeblocksargb4444, 12},       {vk_crunch_unpackblocksargb4444, 12},
      {vk_crunch_decodepaletteblocksrgb565, 16},  {vk_crunch_decodepaletteblocksargb1555, 15},
      {vk_crunch_decodepaletteblocksargb4444, 12}, {vk_crunch_decodedctblocksrgb565, 16},
      {vk_crunch_decodedctblocksargb1555, 15},    {vk_crunch_decodedctblocksargb4444, 12},
  };
  int crunch = stream->videocrunch;
  // Methods 0 to 6 are the general packer's, bounded by the picture's size; 7 and 8 to 19 are
  // frame and block decoders. Any other value leaves the picture and bitpixel untouched.
  if (crunch >= 0 && crunch <= 6) {
    if (!vk_crunch_unpackchecked(&src, length, &picture, size, 0, crunch))
      vk_winbox_printconsol("vk_videostream_read() error: damaged frame.");
    bitmap->bitpixel = 16;
  } else if (crunch == 7) {
    const int32_t *record = reinterpret_cast<const int32_t *>(src);
    vk_crunch_unpackrgb24frame(&record, &out, w, h, length);
    bitmap->bitpixel = 16;
  } else if (crunch >= 8 && crunch <= 19) {
    const method &m = blockmethods[crunch - 8];
    m.decode(&src, length, previous, &out, w, h, size);
    bitmap->bitpixel = m.bitpixel;
  }
}

// The frame's SOUN chunk, decoded into the stream's sound. A part that does not fit its buffers
// (a payload larger than the room, an unpacked size other than the frame's) is skipped.
void readsound(vk_tvideostream *stream, vk_tvideostreamreader *reader) {
  int file = reader->file;
  if (vk_filechunck_openread(file, reader->filesize, "SOUN", reader->nextchunk) < 0) return;
  vk_tsound *sound = stream->sound.get();
  // The payload begins with a 4-byte unpacked size. A chunk from offset 100 to 1112 has a payload
  // of 1004 bytes, 1000 of them packed data.
  int packed = payloadsize(file) - 4;
  int unpacked = 0;
  int codec = stream->soundcrunch;
  int expected = codec == 0 ? sound->size : vk_sound_getcodecsize(codec, sound->stereo, sound->size);
  // The size must be read first, since the later tests use it. Requiring it to equal the expected
  // size keeps the copy and the level decoder within what the sound was sized for.
  bool fits = vk_filechunck_readint(file, &unpacked) == 4 && packed > 0 && packed <= reader->soundbuffersize &&
              unpacked == expected && expected > 0 && codec <= 5;
  if (fits) fits = vk_filechunck_read(file, reader->soundbuffer.get(), packed) == packed;
  // The offset moves on even when the part is refused, so one bad soundtrack part does not stop
  // the following frames from being found.
  reader->nextchunk = vk_filechunck_close(file);
  if (!fits) return;
  uint8_t *samples = static_cast<uint8_t *>(vk_scratchbuffer_lock(unpacked));
  const uint8_t *src = reader->soundbuffer.get();
  uint8_t *dst = samples;
  // The outer packing is method 6 whatever the soundcrunch; that value only tells how the unpacked
  // bytes encode the samples, 0 meaning plain samples.
  if (vk_crunch_unpackchecked(&src, packed, &dst, unpacked, 0, 6)) {
    if (codec == 0) {
      memcpy(sound->buffer.get(), samples, static_cast<size_t>(unpacked));
    } else {
      const uint8_t *codes = samples;
      int16_t *out = static_cast<int16_t *>(sound->buffer.get());
      vk_sound_decodelevel(codec, &codes, &out, sound->stereo, sound->size);
    }
  } else {
    vk_winbox_printconsol("vk_videostream_read() error: damaged soundtrack.");
  }
  vk_scratchbuffer_unlock(1);
}

}  // namespace

// Returns 1 on success and 0 on failure, with the reader already released. A mode other than 1
// opens no file and leaves a reader that readvid ignores and closevid just frees.
int vk_videostream_openvid(vk_tvideostream *stream, const char *filename, int mode) {
  vk_tvideostreamreader *reader =
      static_cast<vk_tvideostreamreader *>(vk_mem_clearalloc(sizeof(vk_tvideostreamreader), VK_HERE));
  // The zero left by the clearing would pass for an open file, as the other functions test for -1.
  reader->file = -1;
  stream->videopointer = reader;
  if (mode != 1) return 1;
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file == -1) {
    freereader(stream);
    return 0;
  }
  reader->file = file;
  int filesize = reader->filesize = vk_file_getsize(filename);
  if (vk_filechunck_openread(file, filesize, "VKVD", 0) < 0) {
    // refuse cannot serve here: it closes the VKVD chunk, which did not open.
    vk_file_close(file);
    freereader(stream);
    return 0;
  }
  int version = 0;
  if (readintchunk(file, filesize, "VERS", &version) < 0) return refuse(stream, nullptr);
  if (version < vk_videostream_obsoleteversion)
    return refuse(stream, "vk_videostream_openvid() error: obsolete file found!");
  if (version > vk_engineversion) return refuse(stream, "vk_videostream_openvid() error: newer file found!");
  if (!readname(file, filesize, version, stream->name)) return refuse(stream, nullptr);
  if (readintchunk(file, filesize, "SIZX", &stream->sizex) < 0 || readintchunk(file, filesize, "SIZY", &stream->sizey) < 0 ||
      readintchunk(file, filesize, "PACK", &stream->videocrunch) < 0 ||
      readintchunk(file, filesize, "NBFR", &stream->nbframe) < 0 ||
      readintchunk(file, filesize, "FSEC", &stream->framepersecond) < 0)
    return refuse(stream, nullptr);
  // Sizes come from the file: a frame must fit the block decoders' and the packer's sizes.
  if (stream->sizex < 1 || stream->sizey < 1 || stream->sizex > 8192 || stream->sizey > 8192 || stream->nbframe < 0)
    return refuse(stream, "vk_videostream_openvid() error: bad frame size!");
  // A rate of 0 means no picture: without these buffers readvid skips the video part.
  if (stream->framepersecond != 0) {
    reader->prevbitmap = vk_bitmap_create(stream->name, stream->sizex, stream->sizey, 16);
    // Room for the packed form of a whole 16-bit picture: 320 by 240 gives 153,600 raw bytes. At
    // the 8192 limit the product is 134,217,728, which still fits an int.
    reader->videobuffersize = vk_crunch_getsize(stream->sizex * stream->sizey * 2);
    reader->videobuffer = static_cast<uint8_t *>(vk_mem_alloc(reader->videobuffersize, VK_HERE));
  }
  if (readintchunk(file, filesize, "SFRE", &stream->soundfrequency) < 0 ||
      readintchunk(file, filesize, "SAMP", &stream->sampleperframe) < 0 ||
      readintchunk(file, filesize, "STER", &stream->soundstereo) < 0)
    return refuse(stream, nullptr);
  int end = readintchunk(file, filesize, "SCRU", &stream->soundcrunch);
  if (end < 0) return refuse(stream, nullptr);
  if (stream->soundstereo != 0 && stream->soundstereo != 1)
    return refuse(stream, "vk_videostream_openvid() error: bad soundtrack!");
  // The limit of 4,194,304 samples keeps the byte count below at 16,777,216 or less.
  if (stream->soundfrequency != 0 && (stream->sampleperframe < 0 || stream->sampleperframe > (1 << 22)))
    return refuse(stream, "vk_videostream_openvid() error: bad soundtrack!");
  // The frames are looked up from the end of the SCRU chunk; firstframe keeps that offset for
  // looping.
  reader->firstframe = reader->nextchunk = end;
  if (stream->soundfrequency != 0) {
    // 2 << soundstereo is 2 bytes per sample in mono and 4 in stereo, so 735 stereo samples take
    // 2,940 bytes.
    reader->soundbuffersize = vk_crunch_getsize(stream->sampleperframe * (2 << stream->soundstereo));
    reader->soundbuffer = static_cast<uint8_t *>(vk_mem_alloc(reader->soundbuffersize, VK_HERE));
  }
  return 1;
}

void vk_videostream_readvid(vk_tvideostream *stream) {
  vk_tvideostreamreader *reader = readerof(stream);
  if (reader == nullptr || reader->file == -1) return;
  // Playback loops: with 3 frames, frame 2 is followed by frame 0, and the lookup offset goes back
  // with it.
  if (++stream->currentframe >= stream->nbframe) {
    stream->currentframe = 0;
    reader->nextchunk = reader->firstframe;
  }
  int file = reader->file;
  vk_tbitmap *bitmap = stream->bitmap.get();
  vk_tbitmap *previous = reader->prevbitmap.get();
  // Both pictures must have the same size, because their buffers are exchanged below.
  if (bitmap && previous && reader->videobuffer && bitmap->size == previous->size) {
    if (stream->currentframe != 0) {
      // The picture just shown becomes the decoders' reference and the older buffer is
      // overwritten, without copying. The bitmap's picture pointer therefore changes from frame to
      // frame and must not be kept.
      vk_ref<uint8_t> picture = bitmap->picture;
      bitmap->picture = previous->picture;
      previous->picture = picture;
    } else {
      // Frame 0 has no predecessor; a zeroed reference keeps the last frame of the previous loop
      // out of it.
      memset(previous->picture.get(), 0, static_cast<size_t>(previous->size));
    }
    if (vk_filechunck_openread(file, reader->filesize, "VIDE", reader->nextchunk) >= 0) {
      int length = payloadsize(file);
      bool fits = length >= 0 && length <= reader->videobuffersize &&
                  vk_filechunck_read(file, reader->videobuffer.get(), length) == length;
      // Closing gives the offset after this chunk, from which readsound goes on, so the video part
      // has to come first.
      reader->nextchunk = vk_filechunck_close(file);
      if (fits) decodeframe(stream, reader, length);
    }
  }
  if (stream->sound && stream->soundfrequency != 0 && reader->soundbuffer) readsound(stream, reader);
}

void vk_videostream_closevid(vk_tvideostream *stream) {
  vk_tvideostreamreader *reader = readerof(stream);
  if (reader == nullptr) return;
  // The handle is -1 when the stream was opened in another mode; then there is just the reader to
  // free.
  if (reader->file != -1) {
    vk_filechunck_close(reader->file);
    vk_file_close(reader->file);
  }
  freereader(stream);
}
