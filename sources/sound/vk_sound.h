// Sound module: sound objects (`vk_tsound`), named samples of signed 16-bit little-endian PCM,
// mono or stereo (a stereo sound interleaves left, then right), their SOUN chunk, the five crunch
// codecs, playback on the driver's voices, music, random sounds and sample editing.
#pragma once

#include "core/vk_types.h"

struct vk_tsound {
  vk_tstring name;          // the object's address is its name
  vk_tobjectheader header;  // parentclass, deleteparentclass, ref (0 = one holder)
  int freq;                 // sample rate in Hz
  int stereo;               // 0 mono, 1 stereo
  int size;                 // byte size of the decoded samples; with buffer, an array pair of bytes
  vk_ref<void> buffer;      // the samples (the crunched bytes while crunch is not 0)
  int crunch;               // crunch type; 0 = plain samples
  int crunchsize;           // meaningful bytes of buffer: size for plain samples
};
static_assert(sizeof(vk_tsound) == 512 + 12 + 24, "sound record layout");

// The header of a RIFF WAVE file: nine words.
struct vk_twavheader {
  int form;           // the four bytes after "RIFF"
  int formattag;
  int channels;
  int samplerate;
  int byterate;
  int blockalign;
  int bitspersample;
  int datasize;       // bytes of the "data" chunk
  int dataoffset;     // file position of its first byte
};
static_assert(sizeof(vk_twavheader) == 36, "wave header is nine words");

enum {
  vk_sound_crunchnone = 0,
  vk_sound_crunchlog8 = 1,
  vk_sound_crunchadpcm4 = 2,
  vk_sound_crunchadpcm2 = 3,
  vk_sound_crunchlog4 = 4,
  vk_sound_crunchlog2 = 5,
  vk_sound_crunchmax = 6,
  vk_sound_warningcolour = 0x8000,
};

// The module's import callback (answers "morvelanvk.vk_sound", "morvelanvk" and "all"); ginstall
// runs it on the current parameter slots.
int vk_sound_importcb();
int vk_sound_ginstall();

// ---------------------------------------------------------------------------------------------
// The object.

// A new sound of nbsample samples per channel, zeroed (no buffer for nbsample <= 0); stereo
// below 0 becomes 0 and above 1 becomes 1, freq below 1 becomes 1. Null, with an error line,
// when the samples would not fit 2 GiB.
vk_tsound *vk_sound_create(const char *name, int freq, int stereo, int nbsample);
// Drops one reference; below 0 releases the samples, calls the release callback with the parent
// value when there is one, and releases the object.
void vk_sound_free(vk_tsound *sound);
void vk_sound_addref(vk_tsound *sound);
int vk_sound_getref(vk_tsound *sound);
// A new object with the fields and the meaningful bytes of the buffer copied, the header cleared.
vk_tsound *vk_sound_copy(vk_tsound *sound);
void *vk_sound_getparentclass(vk_tsound *sound);
void vk_sound_setparentclass(vk_tsound *sound, void *parentclass, vk_tdeleteparentclass deleteparentclass);
char *vk_sound_getname(vk_tsound *sound);
void vk_sound_setname(vk_tsound *sound, const char *name);
// The fields (0 or null for a null sound).
int vk_sound_getfreq(vk_tsound *sound);
int vk_sound_getstereo(vk_tsound *sound);
int vk_sound_getsize(vk_tsound *sound);
void *vk_sound_getbuffer(vk_tsound *sound);
int vk_sound_getcrunch(vk_tsound *sound);
int vk_sound_getcrunchsize(vk_tsound *sound);
// Samples per channel: size >> (stereo + 1).
int vk_sound_getnbsample(vk_tsound *sound);
// Freq below 1 becomes 1.
void vk_sound_setfreq(vk_tsound *sound, int freq);

// ---------------------------------------------------------------------------------------------
// Loading.

// The SOUN chunk at or after offset within filesize bytes of the open file; null when absent,
// newer than the engine, obsolete (crunched before version 6485) or damaged (sizes that do not
// fit the stored samples, a channel flag other than 0 and 1), with a line saying why.
vk_tsound *vk_sound_loadchunck(int filenum, int filesize, int offset);
// The SOUN chunk of a file; a sound without a name takes the file's name.
vk_tsound *vk_sound_load(const char *filename);
// By extension: "snd" directly, others through the registry's "vk_sound_extensionload" entries,
// then the SOUN reader.
vk_tsound *vk_sound_loadall(const char *filename);
// The header of a RIFF WAVE file, released by the caller with vk_mem_dealloc; null when the file
// is no WAVE file or lacks its "fmt " or "data" chunk.
vk_twavheader *vk_sound_readwavheader(const char *filename);
// The application shell's editor hook: the sound itself.
vk_tsound *vk_sound_passthrough(vk_tsound *sound);

// ---------------------------------------------------------------------------------------------
// Crunch codecs. A decoder reads codec bytes at *src and writes size bytes of samples at *dst,
// advancing both; an encoder reads *size bytes of samples and writes the codec bytes, *size
// becoming their count.
void vk_sound_decodelevel1(const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_decodelevel2(const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_decodelevel3(const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_decodelevel4(const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_decodelevel5(const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_encodelevel1(const int16_t *samples, uint8_t *dst, int stereo, int *size);
void vk_sound_encodelevel2(const int16_t *samples, uint8_t *dst, int stereo, int *size);
void vk_sound_encodelevel3(const int16_t *samples, uint8_t *dst, int stereo, int *size);
void vk_sound_encodelevel4(const int16_t *samples, uint8_t *dst, int stereo, int *size);
void vk_sound_encodelevel5(const int16_t *samples, uint8_t *dst, int stereo, int *size);
// The codec of a level 1..5 (other levels do nothing).
void vk_sound_decodelevel(int level, const uint8_t **src, int16_t **dst, int stereo, int size);
void vk_sound_encodelevel(int level, const int16_t *samples, uint8_t *dst, int stereo, int *size);
// Codec bytes of a crunch type for size bytes of samples (0 for type 0 and unknown types).
int vk_sound_getcodecsize(int crunch, int stereo, int size);
// The delta table of levels 1, 4 and 5.
int vk_sound_getdelta(int index);
// Makes the sound's crunch type equal to level (clamped to 0..5), through plain samples.
void vk_sound_crunch(vk_tsound *sound, int level);

// ---------------------------------------------------------------------------------------------
// Sample editing (a sample index addresses one frame; every operation works on plain samples).
void vk_sound_getsample(vk_tsound *sound, int possample, int *left, int *right);
void vk_sound_setsample(vk_tsound *sound, int possample, int left, int right);
void vk_sound_clear(vk_tsound *sound);
void vk_sound_insertsample(vk_tsound *sound, int nbsample, int possample);
void vk_sound_deletesample(vk_tsound *sound, int nbsample, int possample);
void vk_sound_appendsound(vk_tsound *sound, vk_tsound *src, int possample);
void vk_sound_copysound(vk_tsound *sound, vk_tsound *src, int possample);
void vk_sound_mixsound(vk_tsound *sound, vk_tsound *src);
void vk_sound_changevolume(vk_tsound *sound, float factor);
void vk_sound_normalize(vk_tsound *sound, int level);
void vk_sound_smooth(vk_tsound *sound);
void vk_sound_smoothmore(vk_tsound *sound);
void vk_sound_removesilence(vk_tsound *sound);
void vk_sound_generatesinus(vk_tsound *sound, float freq, float volume);
void vk_sound_generatesquare(vk_tsound *sound, float freq, float volume);
void vk_sound_convert(vk_tsound *sound, int freq, int stereo);

// ---------------------------------------------------------------------------------------------
// Playback on the driver's voices. Volume 0..255, pitch 0..8192 (256 = the sound's own rate),
// panning -255..255; a play gives the channel only when flag holds lockvoice or loop.

// Counted: the first init opens the output and the cache, the matching last reset ends them.
void vk_sound_init();
void vk_sound_reset();
int vk_sound_getglobalvolume();
void vk_sound_setglobalvolume(int volume);
int vk_sound_getstreamblocksize();
void vk_sound_setstreamblocksize(int blocksize);
int vk_sound_getcachesize();
void vk_sound_setcachesize(int nbcache);
void vk_sound_cache(const char *filename);
void vk_sound_uncache(const char *filename);
// Cancels the pending loads and empties every cache cell.
void vk_sound_uncacheall();
int vk_sound_play2d(const char *filename, int volume, int pitch, int panning, int flag);
int vk_sound_play3d(const char *filename, float x0, float y0, float z0, int angx, int angy, int angz, float x1, float y1,
                    float z1, int volume, int pitch, float distance, int flag);
int vk_sound_playvoice2d(vk_tsound *sound, int volume, int pitch, int panning, int flag);
int vk_sound_playvoice3d(vk_tsound *sound, float x0, float y0, float z0, int angx, int angy, int angz, float x1,
                         float y1, float z1, int volume, int pitch, float distance, int flag);
void vk_sound_update2d(int voice, int volume, int pitch, int panning);
void vk_sound_update3d(int voice, float x0, float y0, float z0, int angx, int angy, int angz, float x1, float y1,
                       float z1, int volume, int pitch, float distance);
// The 3D law: the volume and panning of a source heard from a listener at (x0, y0, z0) heading
// angy, silent at distance (and for a range of 0 or less).
void vk_sound_get3d(float x0, float y0, float z0, int angy, float x1, float y1, float z1, int volume, float distance,
                    int *outvolume, int *outpanning);
void vk_sound_stop(int voice);
void vk_sound_pause(int voice);
void vk_sound_resume(int voice);
void vk_sound_stopall();
void vk_sound_pauseall();
void vk_sound_resumeall();
int vk_sound_getstate(int voice);
int vk_sound_getpos(int voice);
int vk_sound_getvolume(int voice);
int vk_sound_getpitch(int voice);
int vk_sound_getpanning(int voice);
// The per-frame step: one block of the oldest pending load, then the driver's reaping.
void vk_sound_mixer();

// Script-side voice records (fields: 0 status, 1 frequency, 2 volume, 3 pitch, 4 panning, 5 size,
// 6 uservalue, 7 buffer, 8 userpointer).
int vk_sound_getfreevoice();
int vk_sound_voicegetfield(int voice, int field);
void vk_sound_voicesetfield(int voice, int field, int value);
void *vk_sound_voicegetpointer(int voice, int field);
void vk_sound_voicesetpointer(int voice, int field, void *value);

// ---------------------------------------------------------------------------------------------
// Music: one looping voice that fades between pieces; streamed music from a WAVE file through the
// driver's double buffer; random ambient sounds.
void vk_sound_musicplay(const char *filename, vk_tsound *sound);
void vk_sound_musicstop();
void vk_sound_musicmanage();
void vk_sound_musicsetvolume(int volume);
int vk_sound_musicgetvolume();
int vk_sound_musicisplaying();
int vk_sound_musicgetvoice();
// 0 when the stream started, -1 otherwise (a missing file, no output, a WAVE file that is not
// 16-bit PCM mono or stereo).
int vk_sound_initmusic(const char *filename, int volume, int panning);
int vk_sound_updatemusic(int volume, int panning);
void vk_sound_resetmusic();
void vk_sound_randominsert(const char *name, vk_tsound *sound, int volume, int priority);
void vk_sound_randomsetfrequency(int frequency);
void vk_sound_randommanage();
void vk_sound_randomfree();
