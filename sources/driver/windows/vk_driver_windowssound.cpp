// Sound output of the Windows platform layer: each of the sixteen voices is a DirectSound secondary
// buffer holding a copy of its whole sample, and the stream is a looping voice whose halves are
// refilled while the other half plays. DirectSound mixes, resamples and pans the buffers itself;
// the engine only sets each buffer's volume, frequency and pan. The library is loaded at run time,
// so a machine without it runs without sound. The voice records and the stream are the shared
// unit's (vk_driver_voices.h).
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

#include "driver/vk_driver_voices.h"
#include "driver/windows/vk_driver_windows.h"
#include "sound/vk_sound.h"

namespace {

typedef HRESULT(WINAPI *directsoundcreate)(LPCGUID, LPDIRECTSOUND8 *, LPUNKNOWN);

// The driver's own state: the buffers are native objects and stay out of the engine's heaps.
struct soundstate {
  HMODULE library;  // dsound.dll, kept loaded once loaded
  IDirectSound8 *directsound;  // null while the output does not exist
  IDirectSoundBuffer *buffers[vk_sound_nbvoice];
};

soundstate g_sound;

// Releases the buffer of a voice.
void release(int v) {
  if (g_sound.buffers[v]) g_sound.buffers[v]->Release();
  g_sound.buffers[v] = nullptr;
}

// Locks the whole buffer of a voice, restoring a lost one once.
bool lockbuffer(IDirectSoundBuffer *b, DWORD size, void **first, DWORD *firstsize, void **second, DWORD *secondsize) {
  if (SUCCEEDED(b->Lock(0, size, first, firstsize, second, secondsize, 0))) return true;
  b->Restore();
  return SUCCEEDED(b->Lock(0, size, first, firstsize, second, secondsize, 0));
}

// Makes, fills and starts the buffer of voice v; false when any step fails.
bool startbuffer(int v, vk_tsound *sound, bool loop) {
  const vk_driver_voice &vc = vk_driver_voiceget(v);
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

}  // namespace

// Creates the output on the default device. The cooperative level needs a window: the engine
// window, or the desktop's while there is none yet.
bool vk_driver_voiceoutputopen() {
  if (g_sound.library == nullptr) g_sound.library = LoadLibraryA("dsound.dll");
  auto create = g_sound.library ? reinterpret_cast<directsoundcreate>(reinterpret_cast<void *>(
                                      GetProcAddress(g_sound.library, "DirectSoundCreate8")))
                                : nullptr;
  IDirectSound8 *directsound = nullptr;
  if (create == nullptr || FAILED(create(nullptr, &directsound, nullptr)) || directsound == nullptr) return false;
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) window = GetDesktopWindow();
  if (FAILED(directsound->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) {
    directsound->Release();
    return false;
  }
  memset(g_sound.buffers, 0, sizeof g_sound.buffers);
  g_sound.directsound = directsound;
  return true;
}

void vk_driver_voiceoutputclose() {
  g_sound.directsound->Release();
  g_sound.directsound = nullptr;
}

// DirectSound mixes on its own: there is nothing to hold, and no mix of the engine's to measure.
void vk_driver_soundholdmixing(int) {}

void vk_driver_soundmix(int16_t *out, int nbframe) {
  for (int i = 0; i < 2 * nbframe && out; i++) out[i] = 0;
}

bool vk_driver_voicestart(int v, vk_tsound *sound) {
  if (!startbuffer(v, sound, (vk_driver_voiceget(v).flags & vk_soundvoice_flagloop) != 0)) {
    release(v);
    return false;
  }
  vk_driver_voiceapply(v);
  return true;
}

void vk_driver_voiceend(int v) {
  if (vk_driver_voiceplaying(v) == 1) g_sound.buffers[v]->Stop();
  release(v);
}

// Volume, frequency and pan of a voice's buffer from its record.
void vk_driver_voiceapply(int v) {
  const vk_driver_voice &vc = vk_driver_voiceget(v);
  IDirectSoundBuffer *b = g_sound.buffers[v];
  b->SetVolume(vk_driver_soundvolumetodb(vc.volume));
  b->SetFrequency(static_cast<DWORD>(vk_driver_voicerate(vc)));
  b->SetPan(vc.panning * 10);
}

void vk_driver_voicepause(int v) {
  if (vk_driver_voiceplaying(v) == 1) g_sound.buffers[v]->Stop();
}

void vk_driver_voiceresume(int v) {
  if (vk_driver_voiceplaying(v) == 0)
    g_sound.buffers[v]->Play(0, 0, (vk_driver_voiceget(v).flags & vk_soundvoice_flagloop) ? DSBPLAY_LOOPING : 0);
}

int vk_driver_voiceplaying(int v) {
  DWORD status = 0;
  if (g_sound.buffers[v] == nullptr || FAILED(g_sound.buffers[v]->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int vk_driver_voiceposition(int v) {
  DWORD cursor = 0, write = 0;
  if (vk_driver_voiceplaying(v) < 0 || FAILED(g_sound.buffers[v]->GetCurrentPosition(&cursor, &write))) return -1;
  return static_cast<int>(cursor);
}

bool vk_driver_voiceheld(int v) { return g_sound.buffers[v] != nullptr; }

// Locks the whole buffer (both halves of the stream) to fill one part of it.
bool vk_driver_voicewrite(int v, int offset, const void *data, int bytes) {
  IDirectSoundBuffer *b = g_sound.buffers[v];
  if (b == nullptr) return false;
  void *first = nullptr, *second = nullptr;
  DWORD firstsize = 0, secondsize = 0;
  if (!lockbuffer(b, static_cast<DWORD>(vk_driver_voiceget(v).size), &first, &firstsize, &second, &secondsize))
    return false;
  if (data != nullptr && static_cast<DWORD>(offset + bytes) <= firstsize)
    memcpy(static_cast<char *>(first) + offset, data, bytes);
  return SUCCEEDED(b->Unlock(first, firstsize, second, secondsize));
}
