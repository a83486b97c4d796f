// Sound output of the Windows platform layer: each of the sixteen voices is a DirectSound secondary
// buffer holding a copy of its whole sample, and the stream is a looping voice whose halves are
// refilled while the other half plays. DirectSound mixes, resamples and pans the buffers itself;
// the engine only sets each buffer's volume, frequency and pan. The library is loaded at run time,
// so a machine without it runs without sound.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

#include "driver/vk_driver_windows.h"
#include "driver/vk_driversound.h"
#include "sound/vk_sound.h"

namespace {

enum {
  kmaxrate = 200000,
  kminrate = 100,
  kmaxpitch = 8192,
  kmaxpan = 255,
  kmaxvolume = 255,
  // Stream states: bit 0 running, bit 1 set while the first half is due.
  kstreamnone = 0,
  kstreamsecond = 1,
  kstreamfirst = 3,
};

typedef HRESULT(WINAPI *directsoundcreate)(LPCGUID, LPDIRECTSOUND8 *, LPUNKNOWN);

struct voice {
  int flags;
  int frequency;
  int volume;
  int pitch;
  int panning;
  int size;
};

// The driver's own state: the buffers are native objects and stay out of the engine's heaps.
struct soundstate {
  HMODULE library;  // dsound.dll, kept loaded once loaded
  IDirectSound8 *directsound;  // null while the output does not exist
  int enabled;
  voice voices[vk_sound_nbvoice];
  IDirectSoundBuffer *buffers[vk_sound_nbvoice];
  int stream;  // kstream*
  int streamvoice;
  vk_tsound *streamsound;
};

soundstate g_sound;

bool exists(int v) { return g_sound.directsound != nullptr && v >= 0 && v < vk_sound_nbvoice && g_sound.voices[v].flags != 0; }
bool enabled(int v) { return g_sound.enabled && v >= 0 && v < vk_sound_nbvoice && g_sound.voices[v].flags != 0; }
bool kept(const voice &vc) { return (vc.flags & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) != 0; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Releases the buffer of a voice and frees the voice.
void release(int v) {
  if (g_sound.buffers[v]) g_sound.buffers[v]->Release();
  g_sound.buffers[v] = nullptr;
  memset(&g_sound.voices[v], 0, sizeof g_sound.voices[v]);
}

// 1 while the buffer plays, 0 when it does not, -1 when its status cannot be read.
int playing(int v) {
  DWORD status = 0;
  if (g_sound.buffers[v] == nullptr || FAILED(g_sound.buffers[v]->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

void stopvoice(int v) {
  if (playing(v) == 1) g_sound.buffers[v]->Stop();
  release(v);
}

// Volume, frequency and pan of a voice's buffer from its stored values.
void applysettings(int v) {
  const voice &vc = g_sound.voices[v];
  IDirectSoundBuffer *b = g_sound.buffers[v];
  int64_t rate = (static_cast<int64_t>(vc.frequency) * vc.pitch) >> 8;
  rate = rate < int64_t{kminrate} ? int64_t{kminrate} : rate > int64_t{kmaxrate} ? int64_t{kmaxrate} : rate;
  b->SetVolume(vk_driver_soundvolumetodb(vc.volume));
  b->SetFrequency(static_cast<DWORD>(rate));
  b->SetPan(vc.panning * 10);
}

// The voice a play may take: the lowest free one, else the lowest one that nobody keeps.
int takevoice() {
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (g_sound.voices[v].flags == 0) return v;
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (!(g_sound.voices[v].flags &
          (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop | vk_soundvoice_flaghighlevel))) {
      stopvoice(v);
      return v;
    }
  return -1;
}

// Locks the whole buffer of a voice, restoring a lost one once.
bool lockbuffer(IDirectSoundBuffer *b, DWORD size, void **first, DWORD *firstsize, void **second, DWORD *secondsize) {
  if (SUCCEEDED(b->Lock(0, size, first, firstsize, second, secondsize, 0))) return true;
  b->Restore();
  return SUCCEEDED(b->Lock(0, size, first, firstsize, second, secondsize, 0));
}

// Makes, fills and starts the buffer of voice v; false when any step fails.
bool startbuffer(int v, vk_tsound *sound, bool loop) {
  const voice &vc = g_sound.voices[v];
  int channels = vk_sound_getstereo(sound) ? 2 : 1;
  WAVEFORMATEX format;
  memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(vc.frequency);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(2 * channels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // Whole frames only: a sample's stray last byte is not played.
  DWORD size = static_cast<DWORD>(vc.size - vc.size % format.nBlockAlign);
  const void *source = vk_sound_getbuffer(sound);
  if (vc.frequency <= 0 || size == 0 || source == nullptr) return false;
  DSBUFFERDESC description;
  memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
  description.dwBufferBytes = size;
  description.lpwfxFormat = &format;
  if (FAILED(g_sound.directsound->CreateSoundBuffer(&description, &g_sound.buffers[v], nullptr)) ||
      g_sound.buffers[v] == nullptr)
    return false;
  IDirectSoundBuffer *b = g_sound.buffers[v];
  void *first = nullptr, *second = nullptr;
  DWORD firstsize = 0, secondsize = 0;
  if (!lockbuffer(b, size, &first, &firstsize, &second, &secondsize)) return false;
  memcpy(first, source, firstsize < size ? firstsize : size);
  if (second) memset(second, 0, secondsize);
  DWORD status = 0;
  return SUCCEEDED(b->Unlock(first, firstsize, second, secondsize)) && SUCCEEDED(b->GetStatus(&status)) &&
         SUCCEEDED(b->Play(0, 0, loop ? DSBPLAY_LOOPING : 0));
}

void endstream() {
  if (g_sound.stream == kstreamnone) return;
  vk_driver_soundstop(g_sound.streamvoice);
  g_sound.stream = kstreamnone;
  vk_sound_free(g_sound.streamsound);
  g_sound.streamsound = nullptr;
}

}  // namespace

// Creates the output on the default device. The cooperative level needs a window: the engine
// window, or the desktop's while there is none yet.
int vk_driver_soundinit() {
  if (g_sound.directsound != nullptr) {
    g_sound.enabled = 0;
    return -1;
  }
  if (g_sound.library == nullptr) g_sound.library = LoadLibraryA("dsound.dll");
  auto create = g_sound.library ? reinterpret_cast<directsoundcreate>(reinterpret_cast<void *>(
                                      GetProcAddress(g_sound.library, "DirectSoundCreate8")))
                                : nullptr;
  IDirectSound8 *directsound = nullptr;
  if (create == nullptr || FAILED(create(nullptr, &directsound, nullptr)) || directsound == nullptr) {
    g_sound.enabled = 0;
    return -1;
  }
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) window = GetDesktopWindow();
  if (FAILED(directsound->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) {
    directsound->Release();
    g_sound.enabled = 0;
    return -1;
  }
  memset(g_sound.voices, 0, sizeof g_sound.voices);
  memset(g_sound.buffers, 0, sizeof g_sound.buffers);
  g_sound.stream = kstreamnone;
  g_sound.directsound = directsound;
  g_sound.enabled = 1;
  return 0;
}

int vk_driver_issoundenabled() { return g_sound.enabled; }

// Ends all output. (It needs the output only: after a refused second init the enabled flag is
// down while the output still works, and it must still be possible to end it.)
void vk_driver_soundreset() {
  if (g_sound.directsound == nullptr) return;
  endstream();
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (g_sound.voices[v].flags != 0) stopvoice(v);
  g_sound.directsound->Release();
  g_sound.directsound = nullptr;
  g_sound.enabled = 0;
}

// DirectSound mixes on its own: there is nothing to hold, and no mix of the engine's to measure.
void vk_driver_soundholdmixing(int) {}

void vk_driver_soundmix(int16_t *out, int nbframe) {
  for (int i = 0; i < 2 * nbframe && out; i++) out[i] = 0;
}

int vk_driver_soundplay(vk_tsound *sound, int volume, int pitch, int panning, int flag) {
  if (sound == nullptr || g_sound.directsound == nullptr) return -1;
  int v = takevoice();
  if (v < 0) return -1;
  voice &vc = g_sound.voices[v];
  vc.flags = flag | vk_soundvoice_flaglocked;
  vc.frequency = vk_sound_getfreq(sound);
  vc.volume = clamp(volume, 0, kmaxvolume);
  vc.pitch = clamp(pitch, 0, kmaxpitch);
  vc.panning = clamp(panning, -kmaxpan, kmaxpan);
  vc.size = vk_sound_getsize(sound);
  if (!startbuffer(v, sound, (flag & vk_soundvoice_flagloop) != 0)) {
    release(v);
    return -1;
  }
  applysettings(v);
  return (flag & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) ? v : -1;
}

void vk_driver_soundstop(int v) {
  if (exists(v)) stopvoice(v);
}

void vk_driver_soundupdate(int v, int volume, int pitch, int panning) {
  if (!exists(v)) return;
  voice &vc = g_sound.voices[v];
  int state = playing(v);
  if (state < 0) {
    release(v);
    return;
  }
  if (state == 0) {
    if (!kept(vc)) stopvoice(v);
    return;
  }
  volume = clamp(volume, 0, kmaxvolume);
  pitch = clamp(pitch, 0, kmaxpitch);
  panning = clamp(panning, -kmaxpan, kmaxpan);
  if (volume == vc.volume && pitch == vc.pitch && panning == vc.panning) return;
  vc.volume = volume;
  vc.pitch = pitch;
  vc.panning = panning;
  applysettings(v);
}

void vk_driver_soundpause(int v) {
  if (!enabled(v)) return;
  voice &vc = g_sound.voices[v];
  if (vc.flags & vk_soundvoice_flagpaused) return;
  if (!kept(vc)) {
    stopvoice(v);
    return;
  }
  if (playing(v) == 1) g_sound.buffers[v]->Stop();
  vc.flags |= vk_soundvoice_flagpaused;
}

// Resumes a paused voice where it stopped, looping only when the voice itself loops.
void vk_driver_soundresume(int v) {
  if (!enabled(v)) return;
  voice &vc = g_sound.voices[v];
  if (!(vc.flags & vk_soundvoice_flagpaused)) return;
  if (playing(v) == 0) g_sound.buffers[v]->Play(0, 0, (vc.flags & vk_soundvoice_flagloop) ? DSBPLAY_LOOPING : 0);
  vc.flags &= ~vk_soundvoice_flagpaused;
}

int vk_driver_soundgetstate(int v) {
  if (!exists(v)) return vk_soundstate_stopped;
  if (g_sound.voices[v].flags & vk_soundvoice_flagpaused) return vk_soundstate_paused;
  return playing(v) == 1 ? vk_soundstate_playing : vk_soundstate_stopped;
}

void vk_driver_soundmixer() {
  if (g_sound.directsound == nullptr) return;
  for (int v = 0; v < vk_sound_nbvoice; v++) {
    const voice &vc = g_sound.voices[v];
    if (vc.flags != 0 && !kept(vc) && vk_driver_soundgetstate(v) == vk_soundstate_stopped) stopvoice(v);
  }
}

int vk_driver_soundgetpos(int v) {
  if (!exists(v)) return 0;
  DWORD cursor = 0, write = 0;
  if (playing(v) < 0 || FAILED(g_sound.buffers[v]->GetCurrentPosition(&cursor, &write))) {
    release(v);
    return 0;
  }
  return static_cast<int>(cursor);
}

int vk_driver_soundgetvolume(int v) { return enabled(v) ? g_sound.voices[v].volume : 0; }
int vk_driver_soundgetpitch(int v) { return enabled(v) ? g_sound.voices[v].pitch : 0; }
int vk_driver_soundgetpanning(int v) { return enabled(v) ? g_sound.voices[v].panning : 0; }

int vk_driver_soundinitdoublebuffer(void *buffer, int freq, int stereo, int size, int volume, int panning) {
  if (g_sound.directsound == nullptr || g_sound.stream != kstreamnone || buffer == nullptr || size <= 0) return -1;
  stereo = stereo > 0 ? 1 : 0;
  int half = size - size % (2 << stereo);
  vk_tsound *sound = vk_sound_create("Doublebuffer", freq, stereo, (size >> (stereo + 1)) * 2);
  if (sound == nullptr) return -1;
  if (half > 0) memcpy(vk_sound_getbuffer(sound), buffer, half);
  int v = vk_driver_soundplay(sound, volume, 256, panning, vk_soundvoice_flagloop | vk_soundvoice_flaghighlevel);
  if (v < 0) {
    vk_sound_free(sound);
    return -1;
  }
  g_sound.streamvoice = v;
  g_sound.streamsound = sound;
  g_sound.stream = kstreamsecond;
  return 0;
}

int vk_driver_soundwritedoublebuffer(void *buffer, int volume, int panning) {
  if (g_sound.directsound == nullptr || g_sound.stream == kstreamnone) return -1;
  int v = g_sound.streamvoice;
  if (g_sound.voices[v].flags == 0 || g_sound.buffers[v] == nullptr) {
    // The stream's voice was stopped from outside: the stream ends.
    endstream();
    return -1;
  }
  int half = vk_sound_getsize(g_sound.streamsound) / 2;
  int cursor = vk_driver_soundgetpos(v);
  int target;
  if (g_sound.stream == kstreamsecond) {
    if (cursor >= half) return 0;
    target = half;
  } else {
    if (cursor < half) return 0;
    target = 0;
  }
  g_sound.stream ^= 2;
  IDirectSoundBuffer *b = g_sound.buffers[v];
  void *first = nullptr, *second = nullptr;
  DWORD firstsize = 0, secondsize = 0;
  if (!lockbuffer(b, static_cast<DWORD>(2 * half), &first, &firstsize, &second, &secondsize)) {
    endstream();
    return 1;
  }
  if (buffer != nullptr && static_cast<DWORD>(target + half) <= firstsize)
    memcpy(static_cast<char *>(first) + target, buffer, half);
  if (FAILED(b->Unlock(first, firstsize, second, secondsize))) {
    endstream();
    return 1;
  }
  vk_driver_soundupdate(v, volume, 256, panning);
  return 1;
}

void vk_driver_soundresetdoublebuffer() {
  if (g_sound.directsound != nullptr) endstream();
}
