// The voices and the stream of the sound output, shared by the platform layers: this unit keeps
// the voice records, takes and frees voices, answers the operations of vk_driversound.h and runs
// the stream's two halves; each layer gives the output itself and what a voice does on it.
#pragma once

#include "driver/vk_driversound.h"

// What the operations set for a voice (a free voice has no flags).
struct vk_driver_voice {
  int flags;
  int frequency;  // the sample's rate
  int volume;     // 0..255
  int pitch;      // 256 is the sample's own rate
  int panning;    // -255..255
  int size;       // bytes of the sample
};

// The record of voice v (0 to vk_sound_nbvoice - 1).
const vk_driver_voice &vk_driver_voiceget(int v);
// The rate a voice plays its sample at: frequency x pitch / 256, held to 100..200,000 Hz.
int vk_driver_voicerate(const vk_driver_voice &voice);

// What each platform layer gives this unit. The output is opened (true when it runs) and closed
// once every voice has ended. A voice is started with the sample of its fresh record (false when
// it cannot be: the layer has freed what it took), ended (stopped and freed), given the volume,
// rate and panning of its record, paused and resumed. Playing is 1 while the voice plays, 0 when
// it does not and -1 when the output cannot tell (the voice is then ended); position is the play
// cursor in bytes of the sample, -1 when the output cannot tell. Held is whether a started voice
// has a sample on the output. Write copies bytes of data (nothing when data is null) to offset
// of the voice's sample, false when the output refuses (the stream then ends).
bool vk_driver_voiceoutputopen();
void vk_driver_voiceoutputclose();
bool vk_driver_voicestart(int v, vk_tsound *sound);
void vk_driver_voiceend(int v);
void vk_driver_voiceapply(int v);
void vk_driver_voicepause(int v);
void vk_driver_voiceresume(int v);
int vk_driver_voiceplaying(int v);
int vk_driver_voiceposition(int v);
bool vk_driver_voiceheld(int v);
bool vk_driver_voicewrite(int v, int offset, const void *data, int bytes);
