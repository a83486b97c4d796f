// The software sound mixer: sixteen voices of its own (apart from the driver's), whose 16-bit
// samples live in one block shared out by a best-fit arena. A script starts voices with a rate,
// volume, panning and loop flag, mixes a number of output frames into 32-bit stereo
// accumulators on every step and fetches them as 8- or 16-bit, mono or stereo output. A voice's
// play position can be estimated from the clock so that new samples can be streamed into a
// looping voice just behind the point being heard.
#pragma once

#include "core/vk_types.h"

struct vk_tvirtualmem;
struct vk_tvirtualmemblock;

enum {
  vk_soundmixer_nbvoice = 16,
  vk_soundmixervoice_flagenabled = 0x1,  // sample memory allocated
  vk_soundmixervoice_flagplaying = 0x2,
  vk_soundmixervoice_flagpaused = 0x4,
  vk_soundmixervoice_flagloop = 0x8,
  vk_soundmixervoice_flaglooped = 0x10,  // the end was reached at least once
  vk_soundmixer_defaultmemory = 8388608,
  vk_soundmixer_minmemory = 65536,
  vk_soundmixer_maxrate = 200000,
};

struct vk_tsoundmixervoice {
  int flags;
  int mixpos;         // byte offset of the next sample to mix
  int estimatedpos;   // byte offset of the sample being heard, a multiple of 4
  int starttime;      // clock (ms, 31 bits) at which the estimated position was 0
  int pausetime;
  int streampos;      // byte offset where streamvoice writes next
  int rate;           // Hz, 1..200,000
  int pan;            // -255..255
  int volume;         // 0..255
  int stereo;
  int size;           // bytes of sample memory
  vk_ref<vk_tvirtualmemblock> allocation;
  vk_ref<int16_t> samples;
};
static_assert(sizeof(vk_tsoundmixervoice) == 13 * 4, "mixer voice is thirteen words");

struct vk_tsoundmixerframe {
  int32_t left, right;
};

struct vk_tsoundmixermodule {
  int initialised;
  int memorysize;  // bytes of voice memory reserved at init
  vk_ref<void> memory;
  vk_ref<vk_tvirtualmem> allocator;
  vk_tsoundmixervoice voices[vk_soundmixer_nbvoice];
  int outputrate;
  int mixsize;  // bytes
  vk_ref<vk_tsoundmixerframe> mix;
  int capacity;  // frames
  int nbmixed;   // frames filled by the last update
};
static_assert(sizeof(vk_tsoundmixermodule) == 4 * 4 + 16 * 52 + 5 * 4, "mixer state layout");

// The module's import callback (answers "morvelanvk.vk_soundmixer", "morvelanvk" and "all").
int vk_soundmixer_importcb();
int vk_soundmixer_ginstall();
// Clears the sound module's state and sets the voice memory to 8 MiB (application start-up).
void vk_soundmixer_install();
void vk_soundmixer_uninstall();
int vk_soundmixer_getvoicedbuffersize();
int vk_soundmixer_setvoicebuffersize(int size);
void vk_soundmixer_init(int soundbuffersize, int soundbufferfreq);
void vk_soundmixer_reset();
int vk_soundmixer_findfreevoice();
void *vk_soundmixer_allocvoice(int voice, int stereo, int size);
void vk_soundmixer_freevoice(int voice);
void vk_soundmixer_playvoice(int voice, int pos, int freq, int vol, int pan, int flag);
void vk_soundmixer_changevoicestate(int voice, int pos, int ignored, int freq, int vol, int pan, int flag);
void vk_soundmixer_stopvoice(int voice);
void vk_soundmixer_pausevoice(int voice);
void vk_soundmixer_resumevoice(int voice);
void vk_soundmixer_getvoicestate(int voice, int *pos, int *estimatedpos, int *freq, int *vol, int *pan, int *flag);
void vk_soundmixer_update(int nbsample);
void vk_soundmixer_updateestimation();
int vk_soundmixer_getoutput(void *buffer, int soundbit, int stereo);
int vk_soundmixer_streamvoice(int voice, const void *buffer, int size);
// The state, for tests.
vk_tsoundmixermodule *vk_soundmixer_getmodule();
