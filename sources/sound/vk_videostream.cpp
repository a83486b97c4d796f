// Video streams: the object, opening by extension, reading, closing and the settings.
#include "sound/vk_videostream.h"

#include <cstring>
#include <initializer_list>

#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmapfilter.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"

// Ties the sources of video together behind one stream object. Opening picks a source by file
// extension, lets it fill in size, rate and sound settings, and only then creates the bitmap and
// sound that the reads fill. Reading and closing go by the kind stored at opening, while the WAV
// soundtrack is tracked apart in soundsource because it can accompany several kinds. Settings a
// source relies on, such as the frame rate, belong before the open, and a stream is closed before
// its last reference is dropped.
vk_tvideostream *vk_videostream_new() {
  vk_tvideostream *stream = static_cast<vk_tvideostream *>(vk_mem_clearalloc(sizeof(vk_tvideostream), VK_HERE));
  // The cleared memory holds 0, which would mean frame 0 and a stream open for writing, so these
  // fields need an explicit -1.
  stream->currentframe = -1;
  stream->filemode = -1;
  stream->voice = -1;
  return stream;
}

// The count starts at 0 for a single holder. With two holders it is 1: the first call lowers it to
// 0 and returns, the second reaches -1 and frees. The owner's callback runs while the stream still
// exists.
void vk_videostream_free(vk_tvideostream *stream) {
  if (stream == nullptr || --stream->header.ref >= 0) return;
  if (stream->header.parentclass && stream->header.deleteparentclass)
    stream->header.deleteparentclass(stream->header.parentclass);
  vk_mem_dealloc(stream, VK_HERE);
}

void vk_videostream_addref(vk_tvideostream *stream) {
  if (stream) stream->header.ref++;
}
int vk_videostream_getref(vk_tvideostream *stream) { return stream ? stream->header.ref : 0; }
char *vk_videostream_getname(vk_tvideostream *stream) { return stream ? stream->name : nullptr; }
void vk_videostream_setname(vk_tvideostream *stream, const char *name) {
  if (stream) vk_str_copy(stream->name, name);
}
void *vk_videostream_getparentclass(vk_tvideostream *stream) {
  return stream ? stream->header.parentclass.get() : nullptr;
}
// Only stores the pair; the callback runs from vk_videostream_free, and only when both it and the
// owner are set.
void vk_videostream_setparentclass(vk_tvideostream *stream, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (stream == nullptr) return;
  stream->header.parentclass = parentclass;
  stream->header.deleteparentclass = deleteparentclass;
}

namespace {

// A failed open: every setting cleared, the object header (references, owner) kept so that the
// holders of the stream stay valid.
int failopen(vk_tvideostream *stream) {
  // The header lies inside the memory cleared next, so it is saved first and put back afterwards.
  vk_tobjectheader header = stream->header;
  memset(stream, 0, sizeof *stream);
  stream->header = header;
  stream->currentframe = -1;
  stream->filemode = -1;
  stream->voice = -1;
  return 0;
}

// The picture formats read as numbered image sequences.
bool isimage(const char *extension) {
  for (const char *known : {"pcx", "iff", "bmp", "gif", "tga", "dds", "mtr", "mtd"})
    if (vk_str_cmpcase(extension, known) == 0) return true;
  return false;
}

// The sound file of an AVI or plugin source: a WAV file streamed along; any other is ignored and
// a WAV that does not open leaves the stream silent.
void attachsoundtrack(vk_tvideostream *stream, const char *filesnd, int mode) {
  vk_tstring extension;
  vk_str_getfileextension(extension, filesnd);
  if (filesnd && filesnd[0] && vk_str_cmpcase(extension, "wav") == 0) vk_videostream_openwav(stream, filesnd, mode);
}

}  // namespace

int vk_videostream_open(vk_tvideostream *stream, const char *filename, const char *filesnd, int mode) {
  if (stream == nullptr) return 0;
  // An empty file cannot be read; for writing, the size does not matter.
  if (mode == 1 && vk_file_getsize(filename) == 0) return failopen(stream);
  vk_tstring directory, extension;
  // The stream takes the file's name here, replacing one set earlier, and passes it on to the
  // bitmap and sound created below.
  vk_str_getfilename(stream->name, filename);
  vk_str_getfiledirectory(directory, filename);
  vk_str_copy(stream->path, directory);
  vk_str_appenddirseparator(stream->path);
  vk_str_append(stream->path, stream->name);
  stream->filemode = mode;
  // The minimum is applied before the source opens, so a size found in the file still replaces it,
  // even one below 16.
  if (stream->sizex < 16) stream->sizex = 16;
  if (stream->sizey < 16) stream->sizey = 16;
  vk_str_getfileextension(extension, filename);
  // Stays 0 for the extension "snd", which no branch opens, so such a file ends in failopen.
  int ready = 0;
  if (isimage(extension)) {
    stream->kind = vk_videostream_kindimages;
    ready = vk_videostream_openimages(stream, filename, filesnd, mode);
  } else if (vk_str_cmpcase(extension, "wav") == 0) {
    stream->kind = vk_videostream_kindsound;
    ready = vk_videostream_openwav(stream, filename, mode);
  } else if (vk_str_cmpcase(extension, "avi") == 0) {
    stream->kind = vk_videostream_kindavi;
    ready = vk_videostream_openavi(stream, filename, mode);
    if (ready) attachsoundtrack(stream, filesnd, mode);
  } else if (vk_str_cmpcase(extension, "spr") == 0) {
    stream->kind = vk_videostream_kindsprite;
    ready = vk_videostream_opensprite(stream, filename, mode);
  } else if (vk_str_cmpcase(extension, "vid") == 0) {
    stream->kind = vk_videostream_kindvkvd;
    ready = vk_videostream_openvid(stream, filename, mode);
  } else if (vk_str_cmpcase(extension, "snd") != 0) {
    // Bitmap loaders are asked before video plugins, so an extension known to both is read as an
    // image sequence.
    if (vk_videostream_isbitmapextension(extension)) {
      stream->kind = vk_videostream_kindimages;
      ready = vk_videostream_openimages(stream, filename, filesnd, mode);
    } else {
      stream->kind = vk_videostream_kindplugin;
      ready = vk_videostream_openplugin(stream, filename, extension, mode);
      if (ready) attachsoundtrack(stream, filesnd, mode);
    }
  }
  if (!ready) return failopen(stream);
  // Comes after the source has set rate and size. A rate of 0 means no picture, and a bitmap the
  // source has already made is kept.
  if (stream->framepersecond != 0 && !stream->bitmap)
    stream->bitmap = vk_bitmap_create(stream->name, stream->sizex, stream->sizey, 16);
  // Needs both a frequency and a frame length. vk_videostream_readwav fills this buffer
  // completely, so its length decides how much sound one read consumes.
  if (stream->soundfrequency != 0 && stream->sampleperframe != 0 && !stream->sound)
    stream->sound = vk_sound_create(stream->name, stream->soundfrequency, stream->soundstereo, stream->sampleperframe);
  return 1;
}

int vk_videostream_read(vk_tvideostream *stream) {
  // Closed streams (-1) and streams opened for writing (0) are both turned away.
  if (stream == nullptr || stream->filemode != 1) return 0;
  switch (stream->kind) {
    case vk_videostream_kindsound:
      if (stream->soundsource == 1) vk_videostream_readwav(stream);
      // A sound-only stream has no frame to count, so its result is 0 even after a successful
      // read.
      return 0;
    case vk_videostream_kindimages:
      vk_videostream_readimages(stream);
      return stream->currentframe;
    case vk_videostream_kindavi:
      if (stream->sound && stream->soundsource == 1) vk_videostream_readwav(stream);
      vk_videostream_readavi(stream);
      return stream->currentframe;
    case vk_videostream_kindsprite:
      vk_videostream_readsprite(stream);
      return stream->currentframe;
    case vk_videostream_kindplugin:
      if (stream->sound && stream->soundsource == 1) vk_videostream_readwav(stream);
      // The plugin's own result is passed on here, where the other picture sources report
      // currentframe.
      return vk_videostream_readplugin(stream);
    case vk_videostream_kindvkvd:
      vk_videostream_readvid(stream);
      return stream->currentframe;
    default:
      return 0;
  }
}

int vk_videostream_close(vk_tvideostream *stream) {
  if (stream == nullptr) return 0;
  // The kind survives a close, so filemode is what stops a second call from closing the source
  // again.
  if (stream->filemode != -1) {
    if (stream->kind == vk_videostream_kindvkvd) vk_videostream_closevid(stream);
    if (stream->kind == vk_videostream_kindimages) vk_videostream_closeimages(stream);
    if (stream->kind == vk_videostream_kindavi) vk_videostream_closeavi(stream);
    if (stream->kind == vk_videostream_kindsprite) vk_videostream_closesprite(stream);
    if (stream->kind == vk_videostream_kindplugin) vk_videostream_closeplugin(stream);
  }
  // Tested outside the filemode check and by soundsource, since the soundtrack may belong to a
  // sound-only stream or accompany a picture source.
  if (stream->soundsource == 1) vk_videostream_closewav(stream);
  vk_bitmap_free(stream->bitmap.get());
  stream->bitmap = nullptr;
  vk_sound_free(stream->sound.get());
  stream->sound = nullptr;
  stream->soundsource = 0;
  stream->currentframe = -1;
  stream->filemode = -1;
  return 0;
}

// An existing bitmap wins over the setting: changing sizex on an open stream does not resize the
// bitmap, so its width is still what is reported.
int vk_videostream_getsizex(vk_tvideostream *stream) {
  if (stream == nullptr) return 0;
  return stream->bitmap ? stream->bitmap->sizex : stream->sizex;
}
int vk_videostream_getsizey(vk_tvideostream *stream) {
  if (stream == nullptr) return 0;
  return stream->bitmap ? stream->bitmap->sizey : stream->sizey;
}
// As with the size, the sound in use takes precedence over the stored setting, which counts only
// while there is no sound.
int vk_videostream_getsoundfrequency(vk_tvideostream *stream) {
  if (stream == nullptr) return 0;
  return stream->sound ? stream->sound->freq : stream->soundfrequency;
}
int vk_videostream_getsoundstereo(vk_tvideostream *stream) {
  if (stream == nullptr) return 0;
  return stream->sound ? stream->sound->stereo : stream->soundstereo;
}
void vk_videostream_setsoundfrequency(vk_tvideostream *stream, int frequency) {
  // 0 stands for no soundtrack, so it is ignored here and cannot switch the sound off.
  if (stream && frequency != 0) stream->soundfrequency = frequency;
}
void vk_videostream_setsoundstereo(vk_tvideostream *stream, int stereo) {
  // Only the lowest bit counts: 1 and 3 give stereo, 0 and 2 give mono.
  if (stream) stream->soundstereo = stereo & 1;
}

namespace {
int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
}  // namespace

// Keeps 0 <= quantization <= maxquantization <= 255. With a maximum of 20, setting 40 also lifts
// the maximum to 40.
void vk_videostream_setquantization(vk_tvideostream *stream, int quantization) {
  if (stream == nullptr) return;
  stream->quantization = clamp(quantization, 0, 255);
  stream->maxquantization = clamp(stream->maxquantization, stream->quantization, 255);
}
void vk_videostream_setmaxquantization(vk_tvideostream *stream, int quantization) {
  // The lower bound is the current quantization: at 40, a request for 10 is stored as 40.
  if (stream) stream->maxquantization = clamp(quantization, stream->quantization, 255);
}

void vk_videostream_setbitmap(vk_tvideostream *stream, vk_tbitmap *bitmap) {
  if (stream == nullptr || !stream->bitmap || bitmap == nullptr) return;
  // Resizing and gamma change the pixels in place, so they work on a copy and leave the caller's
  // bitmap as it was.
  vk_tbitmap *copy = vk_bitmap_copy(bitmap);
  if (copy == nullptr) return;
  vk_bitmap_changesize(copy, stream->sizex, stream->sizey);
  // The texture-compression round trip of the prefilter needs an encoder the engine does not
  // have (it writes nothing), so only the gamma step remains.
  if (stream->flag & vk_videostream_flagprefilter) vk_bitmap_adjustgamma(copy);
  vk_bitmap_drawbitmap(stream->bitmap.get(), 0, 0, copy, 0, 255, 255, 255, 255);
  // Dithering takes the resized copy as its second argument, so the copy is freed only afterwards.
  if (stream->flag & vk_videostream_flagdithering) vk_bitmap_dither(stream->bitmap.get(), copy);
  vk_bitmap_free(copy);
}

void vk_videostream_setsound(vk_tvideostream *stream, vk_tsound *sound) {
  if (stream == nullptr || !stream->sound || sound == nullptr) return;
  vk_tsound *copy = vk_sound_copy(sound);
  if (copy == nullptr) return;
  // Converting comes first so that the samples counted next are in the stream's own format,
  // comparable with sampleperframe.
  vk_sound_convert(copy, stream->soundfrequency, stream->soundstereo);
  int nbsample = vk_sound_getnbsample(copy);
  // A short sound is stretched to a full frame by holding its last sample: with 600 of 1000
  // samples, 400 are inserted at 600 and set to the value of sample 599. An empty sound has no
  // last sample and is filled with zeros. A longer one keeps its length.
  if (nbsample < stream->sampleperframe) {
    int last = nbsample - 1, left = 0, right = 0;
    if (last >= 0) vk_sound_getsample(copy, last, &left, &right);
    vk_sound_insertsample(copy, stream->sampleperframe - nbsample, nbsample);
    for (int i = nbsample; i < stream->sampleperframe; i++) vk_sound_setsample(copy, i, left, right);
  }
  // The old sound is given up only once the copy is complete, so a failed copy leaves it in place.
  // Pointers fetched earlier with vk_videostream_getsound no longer refer to the stream's sound.
  vk_sound_free(stream->sound.get());
  stream->sound = copy;
}

// The stream keeps its hold on the bitmap and releases it in vk_videostream_close, so fetch the
// pointer again after reopening.
vk_tbitmap *vk_videostream_getbitmap(vk_tvideostream *stream) { return stream ? stream->bitmap.get() : nullptr; }
vk_tsound *vk_videostream_getsound(vk_tvideostream *stream) { return stream ? stream->sound.get() : nullptr; }
