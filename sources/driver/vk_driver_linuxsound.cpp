// Sound output of this machine: the sixteen voices and the stream are mixed by the engine itself
// into one SDL audio device (signed 16-bit stereo at 44,100 Hz). Each voice holds its own copy
// of its sample, so playing costs one copy and the sound object may be freed afterwards. The
// device's callback mixes on SDL's audio thread; every operation of the main thread that
// touches a voice holds the device lock.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/vk_driversound.h"
#include "sound/vk_sound.h"

namespace {

enum {
  kmaxrate = 200000,
  kminrate = 100,
  kmaxpitch = 8192,
  kmaxpan = 255,
  kmaxvolume = 255,
  kdevicesamples = 512,  // frames per callback
  // Stream states: bit 0 running, bit 1 set while the first half is due.
  kstreamnone = 0,
  kstreamsecond = 1,
  kstreamfirst = 3,
};

struct voice {
  // The record the operations read and write.
  int flags;
  int frequency;
  int volume;
  int pitch;
  int panning;
  int size;
  // The mixer's state (guarded by the device lock).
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
  int enabled;
  voice voices[vk_sound_nbvoice];
  int stream;  // kstream*
  int streamvoice;
  vk_tsound *streamsound;
};

soundstate g_sound;

bool valid(int v) { return g_sound.device != 0 && v >= 0 && v < vk_sound_nbvoice && g_sound.voices[v].flags != 0; }
bool validenabled(int v) { return g_sound.enabled && valid(v); }
bool kept(const voice &vc) { return (vc.flags & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) != 0; }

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

// Rate, gains and step from the stored volume, pitch and panning (under the lock).
void applysettings(voice &vc) {
  int64_t rate = (static_cast<int64_t>(vc.frequency) * vc.pitch) >> 8;
  rate = rate < int64_t{kminrate} ? int64_t{kminrate} : rate > int64_t{kmaxrate} ? int64_t{kmaxrate} : rate;
  vc.step = (rate << 16) / vk_driver_soundoutputrate;
  int mb = vk_driver_soundvolumetodb(vc.volume);
  int far = std::abs(vc.panning * 10);
  vc.gainleft = gainofmb(mb - (vc.panning > 0 ? far : 0));
  vc.gainright = gainofmb(mb - (vc.panning < 0 ? far : 0));
}

// Frees a voice (under the lock); its samples go back after the lock is left.
int16_t *release(voice &vc) {
  int16_t *samples = vc.samples;
  memset(&vc, 0, sizeof vc);
  return samples;
}

void stopvoice(int v) {
  int16_t *samples;
  {
    devicelock lock;
    samples = release(g_sound.voices[v]);
  }
  free(samples);
}

// One voice into the 32-bit sums of n stereo frames.
void mixvoice(voice &vc, int32_t *sum, int n) {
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

void vk_driver_soundmix(int16_t *out, int n) {
  static int32_t sum[kdevicesamples * 2 * 4];
  while (n > 0) {
    int chunk = n < kdevicesamples * 4 ? n : kdevicesamples * 4;
    memset(sum, 0, sizeof(int32_t) * 2 * chunk);
    for (voice &vc : g_sound.voices)
      if (vc.flags != 0 && vc.playing && !(vc.flags & vk_soundvoice_flagpaused)) mixvoice(vc, sum, chunk);
    for (int i = 0; i < 2 * chunk; i++) out[i] = static_cast<int16_t>(clamp(sum[i], -32768, 32767));
    out += 2 * chunk;
    n -= chunk;
  }
}

namespace {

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

void endstream() {
  if (g_sound.stream == kstreamnone) return;
  vk_driver_soundstop(g_sound.streamvoice);
  g_sound.stream = kstreamnone;
  vk_sound_free(g_sound.streamsound);
  g_sound.streamsound = nullptr;
}

}  // namespace

int vk_driver_soundinit() {
  if (g_sound.device != 0) {
    g_sound.enabled = 0;
    return -1;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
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
    g_sound.enabled = 0;
    return -1;
  }
  g_sound.enabled = 1;
  SDL_PauseAudioDevice(g_sound.device, 0);
  return 0;
}

int vk_driver_issoundenabled() { return g_sound.enabled; }

// Ends all output. (It needs the output only: after a refused second init the enabled flag is
// down while the output still runs, and it must still be possible to end it.)
void vk_driver_soundreset() {
  if (g_sound.device == 0) return;
  endstream();
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (g_sound.voices[v].flags != 0) stopvoice(v);
  SDL_CloseAudioDevice(g_sound.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sound.device = 0;
  g_sound.enabled = 0;
}

void vk_driver_soundholdmixing(int hold) {
  if (g_sound.device == 0) return;
  if (hold)
    SDL_LockAudioDevice(g_sound.device);
  else
    SDL_UnlockAudioDevice(g_sound.device);
}

int vk_driver_soundplay(vk_tsound *sound, int volume, int pitch, int panning, int flag) {
  if (sound == nullptr || g_sound.device == 0) return -1;
  int v = takevoice();
  if (v < 0) return -1;
  int channels = vk_sound_getstereo(sound) ? 2 : 1;
  int size = vk_sound_getsize(sound);
  const void *source = vk_sound_getbuffer(sound);
  int64_t nbframe = size / (2 * channels);
  int16_t *samples = nullptr;
  if (nbframe > 0 && source != nullptr) {
    samples = static_cast<int16_t *>(malloc(static_cast<size_t>(nbframe) * 2 * channels));
    if (samples == nullptr) return -1;
    memcpy(samples, source, static_cast<size_t>(nbframe) * 2 * channels);
  }
  {
    devicelock lock;
    voice &vc = g_sound.voices[v];
    memset(&vc, 0, sizeof vc);
    vc.flags = flag | vk_soundvoice_flaglocked;
    vc.frequency = vk_sound_getfreq(sound);
    vc.volume = clamp(volume, 0, kmaxvolume);
    vc.pitch = clamp(pitch, 0, kmaxpitch);
    vc.panning = clamp(panning, -kmaxpan, kmaxpan);
    vc.size = size;
    vc.samples = samples;
    vc.channels = channels;
    vc.nbframe = nbframe;
    vc.looping = (flag & vk_soundvoice_flagloop) != 0;
    vc.playing = nbframe > 0;
    applysettings(vc);
  }
  return (flag & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) ? v : -1;
}

void vk_driver_soundstop(int v) {
  if (valid(v)) stopvoice(v);
}

void vk_driver_soundupdate(int v, int volume, int pitch, int panning) {
  if (!valid(v)) return;
  voice &vc = g_sound.voices[v];
  bool free = false;
  {
    devicelock lock;
    if (!vc.playing) {
      free = !kept(vc);
    } else {
      volume = clamp(volume, 0, kmaxvolume);
      pitch = clamp(pitch, 0, kmaxpitch);
      panning = clamp(panning, -kmaxpan, kmaxpan);
      if (volume != vc.volume || pitch != vc.pitch || panning != vc.panning) {
        vc.volume = volume;
        vc.pitch = pitch;
        vc.panning = panning;
        applysettings(vc);
      }
    }
  }
  if (free) stopvoice(v);
}

void vk_driver_soundpause(int v) {
  if (!validenabled(v)) return;
  voice &vc = g_sound.voices[v];
  if (vc.flags & vk_soundvoice_flagpaused) return;
  if (!kept(vc)) {
    stopvoice(v);
    return;
  }
  devicelock lock;
  vc.playing = 0;
  vc.flags |= vk_soundvoice_flagpaused;
}

// Resumes a paused voice where it stopped, looping only when the voice itself loops.
void vk_driver_soundresume(int v) {
  if (!validenabled(v)) return;
  voice &vc = g_sound.voices[v];
  if (!(vc.flags & vk_soundvoice_flagpaused)) return;
  devicelock lock;
  if (!vc.playing) vc.playing = vc.nbframe > 0;
  vc.flags &= ~vk_soundvoice_flagpaused;
}

int vk_driver_soundgetstate(int v) {
  if (!valid(v)) return vk_soundstate_stopped;
  voice &vc = g_sound.voices[v];
  if (vc.flags & vk_soundvoice_flagpaused) return vk_soundstate_paused;
  devicelock lock;
  return vc.playing ? vk_soundstate_playing : vk_soundstate_stopped;
}

void vk_driver_soundmixer() {
  if (g_sound.device == 0) return;
  for (int v = 0; v < vk_sound_nbvoice; v++) {
    voice &vc = g_sound.voices[v];
    if (vc.flags != 0 && !kept(vc) && vk_driver_soundgetstate(v) == vk_soundstate_stopped) stopvoice(v);
  }
}

int vk_driver_soundgetpos(int v) {
  if (!valid(v)) return 0;
  voice &vc = g_sound.voices[v];
  devicelock lock;
  return static_cast<int>((vc.cursor >> 16) * 2 * vc.channels);
}

int vk_driver_soundgetvolume(int v) { return validenabled(v) ? g_sound.voices[v].volume : 0; }
int vk_driver_soundgetpitch(int v) { return validenabled(v) ? g_sound.voices[v].pitch : 0; }
int vk_driver_soundgetpanning(int v) { return validenabled(v) ? g_sound.voices[v].panning : 0; }

int vk_driver_soundinitdoublebuffer(void *buffer, int freq, int stereo, int size, int volume, int panning) {
  if (g_sound.device == 0 || g_sound.stream != kstreamnone || buffer == nullptr || size <= 0) return -1;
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
  if (g_sound.device == 0 || g_sound.stream == kstreamnone) return -1;
  int half = vk_sound_getsize(g_sound.streamsound) / 2;
  voice &vc = g_sound.voices[g_sound.streamvoice];
  if (vc.flags == 0 || vc.samples == nullptr) {
    // The stream's voice was stopped from outside: the stream ends.
    endstream();
    return -1;
  }
  int cursor = vk_driver_soundgetpos(g_sound.streamvoice);
  int target;
  if (g_sound.stream == kstreamsecond) {
    if (cursor >= half) return 0;
    target = half;
  } else {
    if (cursor < half) return 0;
    target = 0;
  }
  g_sound.stream ^= 2;
  if (buffer != nullptr) {
    devicelock lock;
    memcpy(reinterpret_cast<char *>(vc.samples) + target, buffer, half);
  }
  vk_driver_soundupdate(g_sound.streamvoice, volume, 256, panning);
  return 1;
}

void vk_driver_soundresetdoublebuffer() {
  if (g_sound.device != 0) endstream();
}
