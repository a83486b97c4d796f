// Sound output of this machine: the sixteen voices and the stream are mixed by the engine itself
// into one SDL audio device (signed 16-bit stereo at 44,100 Hz). Each voice holds its own copy
// of its sample, so playing costs one copy and the sound object may be freed afterwards. The
// device's callback mixes on SDL's audio thread from the mixer state kept here; every operation
// of the main thread that touches that state holds the device lock. The voice records and the
// stream are the shared unit's (vk_driver_voices.h).
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/vk_driver_voices.h"
#include "sound/vk_sound.h"

namespace {

enum {
  kdevicesamples = 512,  // frames per callback
};

// The mixer's state of a voice (guarded by the device lock).
struct mixvoice {
  int16_t *samples;  // the voice's own copy of the sample
  int channels;      // 1 or 2
  int64_t nbframe;
  int64_t cursor;  // 16.16 fixed point, in frames
  int64_t step;    // cursor advance per output frame
  int gainleft;    // Q15
  int gainright;
  int playing;  // the buffer plays (a one-shot stops at its end)
  int looping;
};

struct soundstate {
  SDL_AudioDeviceID device;  // 0 while the output does not exist
  mixvoice voices[vk_sound_nbvoice];
};

soundstate g_sound;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

class devicelock {
 public:
  devicelock() { SDL_LockAudioDevice(g_sound.device); }
  ~devicelock() { SDL_UnlockAudioDevice(g_sound.device); }
  devicelock(const devicelock &) = delete;
  devicelock &operator=(const devicelock &) = delete;
};

// Q15 factor of an attenuation in hundredths of a decibel, rounded.
int gainofmb(int mb) { return static_cast<int>(std::lround(32768.0 * std::pow(10.0, mb / 2000.0))); }

// Step and gains of a voice from its record's rate, volume and panning (under the lock).
void applysettings(int v) {
  const vk_driver_voice &vc = vk_driver_voiceget(v);
  mixvoice &mv = g_sound.voices[v];
  mv.step = (static_cast<int64_t>(vk_driver_voicerate(vc)) << 16) / vk_driver_soundoutputrate;
  int mb = vk_driver_soundvolumetodb(vc.volume);
  int far = std::abs(vc.panning * 10);
  mv.gainleft = gainofmb(mb - (vc.panning > 0 ? far : 0));
  mv.gainright = gainofmb(mb - (vc.panning < 0 ? far : 0));
}

// One voice into the 32-bit sums of n stereo frames.
void mixone(mixvoice &vc, int32_t *sum, int n) {
  const int ch = vc.channels;
  const int64_t end = vc.nbframe << 16;
  for (int i = 0; i < n && vc.playing; i++) {
    int64_t frame = vc.cursor >> 16;
    int frac = static_cast<int>(vc.cursor & 0xffff);
    int64_t next = frame + 1;
    if (next >= vc.nbframe) next = vc.looping ? 0 : frame;
    const int16_t *a = vc.samples + frame * ch;
    const int16_t *b = vc.samples + next * ch;
    int left = a[0] + static_cast<int>((static_cast<int64_t>(b[0] - a[0]) * frac) >> 16);
    int right = ch == 2 ? a[1] + static_cast<int>((static_cast<int64_t>(b[1] - a[1]) * frac) >> 16) : left;
    sum[2 * i] += (left * vc.gainleft) >> 15;
    sum[2 * i + 1] += (right * vc.gainright) >> 15;
    vc.cursor += vc.step;
    if (vc.cursor >= end) {
      if (vc.looping) {
        vc.cursor %= end;
      } else {
        // A finished one-shot rests at its start, as a stopped buffer does.
        vc.playing = 0;
        vc.cursor = 0;
      }
    }
  }
}

void SDLCALL mixcallback(void *, Uint8 *stream, int len) { vk_driver_soundmix(reinterpret_cast<int16_t *>(stream), len / 4); }

}  // namespace

// A voice mixes only while it plays: a paused or free voice does not play.
void vk_driver_soundmix(int16_t *out, int n) {
  static int32_t sum[kdevicesamples * 2 * 4];
  while (n > 0) {
    int chunk = n < kdevicesamples * 4 ? n : kdevicesamples * 4;
    memset(sum, 0, sizeof(int32_t) * 2 * chunk);
    for (mixvoice &vc : g_sound.voices)
      if (vc.playing) mixone(vc, sum, chunk);
    for (int i = 0; i < 2 * chunk; i++) out[i] = static_cast<int16_t>(clamp(sum[i], -32768, 32767));
    out += 2 * chunk;
    n -= chunk;
  }
}

bool vk_driver_voiceoutputopen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want;
  memset(&want, 0, sizeof want);
  want.freq = vk_driver_soundoutputrate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kdevicesamples;
  want.callback = mixcallback;
  SDL_AudioSpec have;
  memset(g_sound.voices, 0, sizeof g_sound.voices);
  g_sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_sound.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_sound.device, 0);
  return true;
}

void vk_driver_voiceoutputclose() {
  SDL_CloseAudioDevice(g_sound.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sound.device = 0;
}

void vk_driver_soundholdmixing(int hold) {
  if (g_sound.device == 0) return;
  if (hold)
    SDL_LockAudioDevice(g_sound.device);
  else
    SDL_UnlockAudioDevice(g_sound.device);
}

// Copies the sample: an empty one makes a voice that does not play.
bool vk_driver_voicestart(int v, vk_tsound *sound) {
  int channels = vk_sound_getstereo(sound) ? 2 : 1;
  const void *source = vk_sound_getbuffer(sound);
  int64_t nbframe = vk_driver_voiceget(v).size / (2 * channels);
  int16_t *samples = nullptr;
  if (nbframe > 0 && source != nullptr) {
    samples = static_cast<int16_t *>(malloc(static_cast<size_t>(nbframe) * 2 * channels));
    if (samples == nullptr) return false;
    memcpy(samples, source, static_cast<size_t>(nbframe) * 2 * channels);
  }
  devicelock lock;
  mixvoice &vc = g_sound.voices[v];
  memset(&vc, 0, sizeof vc);
  vc.samples = samples;
  vc.channels = channels;
  vc.nbframe = nbframe;
  vc.looping = (vk_driver_voiceget(v).flags & vk_soundvoice_flagloop) != 0;
  vc.playing = nbframe > 0;
  applysettings(v);
  return true;
}

// The samples go back after the lock is left.
void vk_driver_voiceend(int v) {
  int16_t *samples;
  {
    devicelock lock;
    samples = g_sound.voices[v].samples;
    memset(&g_sound.voices[v], 0, sizeof g_sound.voices[v]);
  }
  free(samples);
}

void vk_driver_voiceapply(int v) {
  devicelock lock;
  applysettings(v);
}

void vk_driver_voicepause(int v) {
  devicelock lock;
  g_sound.voices[v].playing = 0;
}

void vk_driver_voiceresume(int v) {
  devicelock lock;
  mixvoice &vc = g_sound.voices[v];
  if (!vc.playing) vc.playing = vc.nbframe > 0;
}

int vk_driver_voiceplaying(int v) {
  devicelock lock;
  return g_sound.voices[v].playing ? 1 : 0;
}

int vk_driver_voiceposition(int v) {
  devicelock lock;
  const mixvoice &vc = g_sound.voices[v];
  return static_cast<int>((vc.cursor >> 16) * 2 * vc.channels);
}

bool vk_driver_voiceheld(int v) { return g_sound.voices[v].samples != nullptr; }

bool vk_driver_voicewrite(int v, int offset, const void *data, int bytes) {
  if (data != nullptr) {
    devicelock lock;
    memcpy(reinterpret_cast<char *>(g_sound.voices[v].samples) + offset, data, bytes);
  }
  return true;
}
