// Sound module: the module's state and helpers shared by its units.
#pragma once

#include "sound/vk_sound.h"

struct vk_txarray;
struct vk_tfileasync;

enum {
  vk_sound_nbcache = 16,
  vk_sound_cachelife = 16,
  vk_sound_nbasyncload = 16,
  vk_sound_nbscriptvoice = 16,
  vk_sound_musicblocksize = 16384,
};

struct vk_tsoundcachecell {
  vk_tstring name;
  vk_ref<vk_tsound> sound;  // null for an empty cell
  int life;                 // 0..16
};
static_assert(sizeof(vk_tsoundcachecell) == 520, "cache cell layout");

struct vk_tsoundasyncload {
  vk_tstring name;
  int file;
  vk_ref<vk_tfileasync> request;
  vk_ref<void> buffer;
  int size, volume, pitch, panning, flag;
};
static_assert(sizeof(vk_tsoundasyncload) == 512 + 8 * 4, "asynchronous load layout");

struct vk_tsoundvoice {
  int status, frequency, volume, pitch, panning, size, uservalue;
  vk_ref<void> buffer;
  vk_ref<void> userpointer;
};
static_assert(sizeof(vk_tsoundvoice) == 9 * 4, "script-side voice is nine words");

struct vk_tsoundrandom {
  vk_tstring name;
  vk_ref<vk_tsound> sound;
  int volume;
  int priority;
};
static_assert(sizeof(vk_tsoundrandom) == 524, "random sound layout");

struct vk_tsoundmodule {
  int initcount;
  vk_ref<vk_txarray> cache;
  // The streamed music.
  vk_ref<void> musicbuffer;
  vk_ref<vk_twavheader> musicheader;
  int musicblocksize;
  int musicfile;
  int musicposition;
  int globalvolume;
  int streamblocksize;
  vk_ref<vk_tsoundasyncload> loads;
  int nbload;
  vk_tsoundvoice voices[vk_sound_nbscriptvoice];
  // Random sounds.
  vk_ref<vk_txarray> randomlist;
  int randomfrequency;
  int randomelapsed;
  int randomweight;
  int randomdelay;
  // The music voice.
  float musicvolume;
  float musiclevel;
  int musicvoice;
  int musicstate;
  vk_ref<vk_tsound> musicsound;
  vk_tstring musicname;
};

// The module's state.
vk_tsoundmodule *vk_sound_getmodule();
// Clears the module's whole state (the mixer's install does so at start-up).
void vk_sound_clearmodule();
// Releases the sound's buffer (plain or crunched) and leaves it null; the sizes stay.
void vk_sound_releasebuffer(vk_tsound *sound);
inline int vk_sound_clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
