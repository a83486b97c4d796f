// Video streams: a source of frames with an optional soundtrack. Each read advances the stream by
// one frame: the picture lands in the stream's bitmap (16 bits per pixel, 15 or 12 after some
// block methods) and the frame's samples in the stream's sound. The engine's own video files are
// VKVD chunk files: a VKVD chunk holding VERS, NAME, SIZX, SIZY, PACK, NBFR, FSEC, SFRE, SAMP,
// STER and SCRU, then per frame a VIDE chunk (the picture in the PACK method) and, with sound, a
// SOUN chunk (an int32 unpacked size, then the samples packed with crunch method 6 in the SCRU
// codec). Writing video is not part of the engine: the encoder operations do nothing.
#pragma once

#include "bitmap/vk_bitmap.h"
#include "core/vk_types.h"
#include "sound/vk_sound.h"

struct vk_tvideostream {
  vk_tstring name;          // the object's address is its name
  vk_tstring path;          // directory, "/" and the name of the opened file
  vk_tobjectheader header;  // parentclass, deleteparentclass, ref (0 = one holder)
  int flag;                 // vk_videostream_flag*
  int filemode;             // -1 closed, 0 opened for writing, 1 opened for reading
  int kind;                 // vk_videostream_kind*
  int soundsource;          // 0 none, 1 a WAV soundtrack streamed with the frames
  int videocrunch;          // the VKVD video method
  int soundcrunch;          // the VKVD soundtrack codec: 0 plain samples, 1..5 the sound codecs
  int quantization;         // 0..255
  int maxquantization;      // quantization..255
  int maxsizeperframe;      // bytes per frame (a WAV-only stream's samples per frame)
  int sizex;
  int sizey;
  int framepersecond;
  int soundfrequency;  // 0 = no soundtrack
  int soundstereo;
  int sampleperframe;
  vk_ref<vk_tbitmap> bitmap;  // the current frame
  vk_ref<vk_tsound> sound;    // the current frame's samples
  int voice;                  // the player's voice, -1 none
  int nbframe;
  int currentframe;  // -1 before the first read and once closed
  vk_ref<void> videopointer;
  vk_ref<void> soundpointer;
  vk_ref<void> pluginentry;
  vk_ref<void> codecentry;
};
static_assert(sizeof(vk_tvideostream) == 2 * 512 + 12 + 24 * 4, "video stream layout");

// The reader record of a VKVD stream. The two buffer sizes follow the Part's words so that every
// payload read from the file is checked against the room it lands in.
struct vk_tvideostreamreader {
  int file;       // handle, -1 without a file (opened for writing)
  int filesize;
  int write[3];   // writer state, unused when reading
  vk_ref<vk_tbitmap> prevbitmap;  // the frame shown before
  vk_ref<uint8_t> videobuffer;    // one VIDE payload
  vk_ref<uint8_t> soundbuffer;    // one packed SOUN payload
  int firstframe;  // offset of the first frame chunk in the VKVD chunk
  int nextchunk;   // offset from which the next frame's chunks are searched
  int videobuffersize;
  int soundbuffersize;
};
static_assert(sizeof(vk_tvideostreamreader) == 12 * 4, "video reader layout");

// The reader record of a WAV soundtrack.
struct vk_tvideostreamwav {
  vk_ref<vk_twavheader> header;  // its data size cut to the file and to whole sample frames
  int file;
  int count;  // data bytes read since the data start
};
static_assert(sizeof(vk_tvideostreamwav) == 12, "WAV soundtrack layout");

// The reader record of an image sequence: frame n is base + n + "." + extension, n written with
// up to six leading zeros.
struct vk_tvideostreamimages {
  vk_tstring base;
  vk_tstring extension;
};
static_assert(sizeof(vk_tvideostreamimages) == 1024, "image sequence layout");

// The reader record of an AVI file.
struct vk_tvideostreamavi {
  int file;
  int filesize;
  int readpos;    // the next frame chunk is searched from here
  int mainheader[10];    // microseconds per frame, ..., total frames, ..., width, height
  char streamtype[4];    // the video stream's header: type, handler,
  char streamhandler[4];
  int streamflags;
  int16_t priority, language;
  int streamvalues[12];
  int formatsize;        // and its format
  int width, height;
  int16_t planes, bitcount;
  int formatvalues[6];
  int movistart;   // the data of the movi list (after its code) and its end
  int moviend;
  int streamindex; // the number in the stream's frame tags ("00dc", "01db", ...)
};
static_assert(sizeof(vk_tvideostreamavi) == 4 * (3 + 10 + 2 + 1 + 1 + 12 + 3 + 1 + 6 + 3), "AVI reader layout");

// The reader record of an animated sprite.
struct vk_tanimatedsprite;
struct vk_tvideostreamsprite {
  vk_tstring filename;
  int mode;
  vk_ref<vk_tanimatedsprite> sprite;
};
static_assert(sizeof(vk_tvideostreamsprite) == 512 + 8, "sprite source layout");

// Handle type of the (inert) encoder.
struct vk_tvideostreamencoder;

enum {
  vk_videostream_flagnone = 0x0,
  vk_videostream_flagextendedcmp = 0x1,
  vk_videostream_flagnodeltaframe = 0x2,
  vk_videostream_flaggradientmode = 0x4,
  vk_videostream_flagvectorquantization = 0x8,
  vk_videostream_flaghnmstyle = 0x10,
  vk_videostream_flagultracompression = 0x20,
  vk_videostream_flagwdct = 0x40,
  vk_videostream_flagdeblockfilter = 0x80,
  vk_videostream_flagdithering = 0x100,
  vk_videostream_flagprefilter = 0x200,
};

enum {
  vk_videostream_kindsound = 0,
  vk_videostream_kindimages = 1,
  vk_videostream_kindavi = 2,
  vk_videostream_kindsprite = 3,
  vk_videostream_kindvkvd = 4,
  vk_videostream_kindplugin = 5,
};

enum {
  vk_videostream_obsoleteversion = 8292,  // older VKVD files are refused
  vk_videostream_packednameversion = 8530,  // NAME in the newer packed-string form from here
  vk_videostream_defaultframepersecond = 15,  // an image sequence's rate when none is set
  vk_videostream_maxleadingzero = 6,         // zeros an image sequence's frame numbers may carry
};

// The module's import callback; ginstall runs it on the current parameter slots.
int vk_videostream_importcb();
int vk_videostream_ginstall();

// ---------------------------------------------------------------------------------------------
// The object.
vk_tvideostream *vk_videostream_new();
// Drops one reference; below 0 calls the release callback and frees the record (not its source:
// close first).
void vk_videostream_free(vk_tvideostream *stream);
void vk_videostream_addref(vk_tvideostream *stream);
int vk_videostream_getref(vk_tvideostream *stream);
char *vk_videostream_getname(vk_tvideostream *stream);
void vk_videostream_setname(vk_tvideostream *stream, const char *name);
void *vk_videostream_getparentclass(vk_tvideostream *stream);
void vk_videostream_setparentclass(vk_tvideostream *stream, void *parentclass, vk_tdeleteparentclass deleteparentclass);

// Opens filename for reading (mode 1) or prepares a stream for writing (mode 0); filesnd names a
// WAV soundtrack for the sources that take one. 1, or 0 with the settings cleared (the object
// header kept).
int vk_videostream_open(vk_tvideostream *stream, const char *filename, const char *filesnd, int mode);
// Advances by one frame and returns the new current frame (0 when nothing is read).
int vk_videostream_read(vk_tvideostream *stream);
int vk_videostream_close(vk_tvideostream *stream);

int vk_videostream_getsizex(vk_tvideostream *stream);
int vk_videostream_getsizey(vk_tvideostream *stream);
int vk_videostream_getsoundfrequency(vk_tvideostream *stream);
int vk_videostream_getsoundstereo(vk_tvideostream *stream);
void vk_videostream_setsoundfrequency(vk_tvideostream *stream, int frequency);
void vk_videostream_setsoundstereo(vk_tvideostream *stream, int stereo);
void vk_videostream_setquantization(vk_tvideostream *stream, int quantization);
void vk_videostream_setmaxquantization(vk_tvideostream *stream, int quantization);
// Draws a bitmap, resampled to the frame size, into the stream's bitmap.
void vk_videostream_setbitmap(vk_tvideostream *stream, vk_tbitmap *bitmap);
// Replaces the stream's sound by a copy of the given one converted to the stream's soundtrack.
void vk_videostream_setsound(vk_tvideostream *stream, vk_tsound *sound);
vk_tbitmap *vk_videostream_getbitmap(vk_tvideostream *stream);
vk_tsound *vk_videostream_getsound(vk_tvideostream *stream);

// ---------------------------------------------------------------------------------------------
// Sources (one file each). Each gives 1 when the source is ready, 0 when it failed (its records
// then released); read and close act on an open source of their kind.
int vk_videostream_openvid(vk_tvideostream *stream, const char *filename, int mode);
void vk_videostream_readvid(vk_tvideostream *stream);
void vk_videostream_closevid(vk_tvideostream *stream);
// The WAV soundtrack (16-bit PCM only; refused in mode 0). Its read fills the stream's sound with
// the next frame of samples, wrapping to the data start.
int vk_videostream_openwav(vk_tvideostream *stream, const char *filename, int mode);
void vk_videostream_readwav(vk_tvideostream *stream);
void vk_videostream_closewav(vk_tvideostream *stream);
int vk_videostream_openimages(vk_tvideostream *stream, const char *filename, const char *filesnd, int mode);
void vk_videostream_readimages(vk_tvideostream *stream);
void vk_videostream_closeimages(vk_tvideostream *stream);
// Uncompressed AVI frames (24-bit BGR or 15-bit RGB, converted to RGB565), or compressed ones
// handed to the "vk_videostream_aviextension" entry that takes the handler.
int vk_videostream_openavi(vk_tvideostream *stream, const char *filename, int mode);
void vk_videostream_readavi(vk_tvideostream *stream);
void vk_videostream_closeavi(vk_tvideostream *stream);
// An animated sprite: read, the named file's pictures one a frame; written, a new sprite.
int vk_videostream_opensprite(vk_tvideostream *stream, const char *filename, int mode);
void vk_videostream_readsprite(vk_tvideostream *stream);
void vk_videostream_closesprite(vk_tvideostream *stream);
// Formats of plugins: 1 when a "vk_bitmap_extensionload" entry loads the extension; the
// "vk_videostream_extension" entry that names the extension opens, reads (its result the frame
// index) and closes the stream.
int vk_videostream_isbitmapextension(const char *extension);
int vk_videostream_openplugin(vk_tvideostream *stream, const char *filename, const char *extension, int mode);
int vk_videostream_readplugin(vk_tvideostream *stream);
void vk_videostream_closeplugin(vk_tvideostream *stream);
