// Video streams: the WAV soundtrack, streamed one frame of samples per read and looping.
#include <cstring>

#include "core/vk_mem.h"
#include "file/vk_file.h"
#include "sound/vk_videostream.h"

namespace {

// Plays 16-bit WAV data as a looping soundtrack. Opening checks the header, trims the data size
// and hands header and file handle to a record in soundpointer. Each read then fills the stream's
// whole sound buffer, so the size of that buffer sets the pace. Closing shuts the file before the
// record that holds its handle is freed.
vk_tvideostreamwav *wavof(vk_tvideostream *stream) {
  return static_cast<vk_tvideostreamwav *>(stream->soundpointer.get());
}

// Leaves the file handle alone, so an open file must be closed before this call.
void freewav(vk_tvideostream *stream, vk_tvideostreamwav *wav) {
  vk_mem_dealloc(wav->header.get(), VK_HERE);
  vk_mem_dealloc(wav, VK_HERE);
  stream->soundpointer = nullptr;
}

}  // namespace

int vk_videostream_openwav(vk_tvideostream *stream, const char *filename, int mode) {
  if (mode == 0) return 0;
  vk_twavheader *header = vk_sound_readwavheader(filename);
  if (header == nullptr) return 0;
  // Only 16-bit PCM in one or two channels is streamed; the data size is cut to the file and to
  // whole sample frames.
  int filesize = vk_file_getsize(filename);
  int stereo = header->channels == 1 ? 0 : 1;
  int datasize = header->datasize;
  if (header->dataoffset > filesize) datasize = 0;
  else if (datasize > filesize - header->dataoffset) datasize = filesize - header->dataoffset;
  // Clears the low bits to reach a whole sample frame: the mask drops 1 bit for mono and 2 for
  // stereo, so 1003 bytes become 1002 or 1000.
  datasize &= ~((2 << stereo) - 1);
  if (header->formattag != 1 || header->bitspersample != 16 || header->channels < 1 || header->channels > 2 ||
      header->samplerate <= 0 || datasize <= 0) {
    vk_mem_dealloc(header, VK_HERE);
    return 0;
  }
  header->datasize = datasize;
  vk_tvideostreamwav *wav = static_cast<vk_tvideostreamwav *>(vk_mem_clearalloc(sizeof(vk_tvideostreamwav), VK_HERE));
  wav->header = header;
  wav->file = -1;
  stream->soundpointer = wav;
  vk_file_open(filename, &wav->file, 1);
  if (wav->file == -1) {
    freewav(stream, wav);
    return 0;
  }
  vk_file_seek(wav->file, header->dataoffset, 0);
  stream->soundfrequency = header->samplerate;
  stream->soundstereo = stereo;
  // With a picture source one read covers one frame, 44100 / 15 = 2940 samples. Without one,
  // maxsizeperframe is taken as bytes: 8192 in stereo is 8192 >> 2 = 2048 samples.
  if (stream->videopointer) {
    int fps = stream->framepersecond > 0 ? stream->framepersecond : vk_videostream_defaultframepersecond;
    stream->sampleperframe = header->samplerate / fps;
  } else {
    stream->sampleperframe = stream->maxsizeperframe >> (stereo + 1);
  }
  stream->soundsource = 1;
  return 1;
}

void vk_videostream_readwav(vk_tvideostream *stream) {
  vk_tvideostreamwav *wav = wavof(stream);
  vk_tsound *sound = stream->sound.get();
  if (wav == nullptr || sound == nullptr || !sound->buffer) return;
  const vk_twavheader *header = wav->header.get();
  uint8_t *out = static_cast<uint8_t *>(sound->buffer.get());
  int left = sound->size;
  // Data shorter than a frame repeats as often as needed.
  while (left > 0) {
    int n = header->datasize - wav->count;
    if (n > left) n = left;
    int got = vk_file_read(wav->file, out, n);
    // A short read is filled up with silence and still counted in full, which keeps the loop
    // position in step.
    if (got < n) memset(out + (got > 0 ? got : 0), 0, static_cast<size_t>(n - (got > 0 ? got : 0)));
    out += n;
    left -= n;
    wav->count += n;
    if (wav->count >= header->datasize) {
      wav->count = 0;
      vk_file_seek(wav->file, header->dataoffset, 0);
    }
  }
}

void vk_videostream_closewav(vk_tvideostream *stream) {
  vk_tvideostreamwav *wav = wavof(stream);
  if (wav == nullptr) return;
  if (wav->file != -1) vk_file_close(wav->file);
  freewav(stream, wav);
}
