// The sixteen voices and the stream of the sound output. The records here are written by the
// main thread only; what a voice does on the output (and any lock that guards a mixer of the
// layer's own) stays in the platform layer. The stream is a looping voice whose two halves are
// refilled in turn while the other one plays.
#include "driver/vk_driver_voices.h"

#include <cstring>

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

struct voicestate {
  int open;  // the output exists
  int enabled;
  vk_driver_voice voices[vk_sound_nbvoice];
  int stream;       // kstream*
  int streamvoice;  // -1 once the voice was ended from outside
  vk_tsound *streamsound;
};

voicestate g_voices;

bool valid(int v) { return g_voices.open && v >= 0 && v < vk_sound_nbvoice && g_voices.voices[v].flags != 0; }
bool validenabled(int v) { return g_voices.enabled && valid(v); }
bool kept(const vk_driver_voice &vc) { return (vc.flags & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) != 0; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void stopvoice(int v) {
  vk_driver_voiceend(v);
  memset(&g_voices.voices[v], 0, sizeof g_voices.voices[v]);
  // The stream no longer owns the voice: a later play may take it for another sample.
  if (g_voices.stream != kstreamnone && v == g_voices.streamvoice) g_voices.streamvoice = -1;
}

// The voice a play may take: the lowest free one, else the lowest one that nobody keeps.
int takevoice() {
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (g_voices.voices[v].flags == 0) return v;
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (!(g_voices.voices[v].flags &
          (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop | vk_soundvoice_flaghighlevel))) {
      stopvoice(v);
      return v;
    }
  return -1;
}

void endstream() {
  if (g_voices.stream == kstreamnone) return;
  vk_driver_soundstop(g_voices.streamvoice);
  g_voices.stream = kstreamnone;
  vk_sound_free(g_voices.streamsound);
  g_voices.streamsound = nullptr;
}

}  // namespace

const vk_driver_voice &vk_driver_voiceget(int v) { return g_voices.voices[v]; }

int vk_driver_voicerate(const vk_driver_voice &voice) {
  int64_t rate = (static_cast<int64_t>(voice.frequency) * voice.pitch) >> 8;
  rate = rate < int64_t{kminrate} ? int64_t{kminrate} : rate > int64_t{kmaxrate} ? int64_t{kmaxrate} : rate;
  return static_cast<int>(rate);
}

int vk_driver_soundinit() {
  if (g_voices.open) {
    g_voices.enabled = 0;
    return -1;
  }
  memset(g_voices.voices, 0, sizeof g_voices.voices);
  g_voices.stream = kstreamnone;
  if (!vk_driver_voiceoutputopen()) {
    g_voices.enabled = 0;
    return -1;
  }
  g_voices.open = 1;
  g_voices.enabled = 1;
  return 0;
}

int vk_driver_issoundenabled() { return g_voices.enabled; }

// Ends all output. (It needs the output only: after a refused second init the enabled flag is
// down while the output still runs, and it must still be possible to end it.)
void vk_driver_soundreset() {
  if (!g_voices.open) return;
  endstream();
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (g_voices.voices[v].flags != 0) stopvoice(v);
  vk_driver_voiceoutputclose();
  g_voices.open = 0;
  g_voices.enabled = 0;
}

int vk_driver_soundplay(vk_tsound *sound, int volume, int pitch, int panning, int flag) {
  if (sound == nullptr || !g_voices.open) return -1;
  int v = takevoice();
  if (v < 0) return -1;
  vk_driver_voice &vc = g_voices.voices[v];
  vc.flags = flag | vk_soundvoice_flaglocked;
  vc.frequency = vk_sound_getfreq(sound);
  vc.volume = clamp(volume, 0, kmaxvolume);
  vc.pitch = clamp(pitch, 0, kmaxpitch);
  vc.panning = clamp(panning, -kmaxpan, kmaxpan);
  vc.size = vk_sound_getsize(sound);
  if (!vk_driver_voicestart(v, sound)) {
    memset(&vc, 0, sizeof vc);
    return -1;
  }
  return (flag & (vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop)) ? v : -1;
}

void vk_driver_soundstop(int v) {
  if (valid(v)) stopvoice(v);
}

void vk_driver_soundupdate(int v, int volume, int pitch, int panning) {
  if (!valid(v)) return;
  vk_driver_voice &vc = g_voices.voices[v];
  int state = vk_driver_voiceplaying(v);
  if (state <= 0) {
    if (state < 0 || !kept(vc)) stopvoice(v);
    return;
  }
  volume = clamp(volume, 0, kmaxvolume);
  pitch = clamp(pitch, 0, kmaxpitch);
  panning = clamp(panning, -kmaxpan, kmaxpan);
  if (volume == vc.volume && pitch == vc.pitch && panning == vc.panning) return;
  vc.volume = volume;
  vc.pitch = pitch;
  vc.panning = panning;
  vk_driver_voiceapply(v);
}

void vk_driver_soundpause(int v) {
  if (!validenabled(v)) return;
  vk_driver_voice &vc = g_voices.voices[v];
  if (vc.flags & vk_soundvoice_flagpaused) return;
  if (!kept(vc)) {
    stopvoice(v);
    return;
  }
  vk_driver_voicepause(v);
  vc.flags |= vk_soundvoice_flagpaused;
}

// Resumes a paused voice where it stopped, looping only when the voice itself loops.
void vk_driver_soundresume(int v) {
  if (!validenabled(v)) return;
  vk_driver_voice &vc = g_voices.voices[v];
  if (!(vc.flags & vk_soundvoice_flagpaused)) return;
  vk_driver_voiceresume(v);
  vc.flags &= ~vk_soundvoice_flagpaused;
}

int vk_driver_soundgetstate(int v) {
  if (!valid(v)) return vk_soundstate_stopped;
  if (g_voices.voices[v].flags & vk_soundvoice_flagpaused) return vk_soundstate_paused;
  return vk_driver_voiceplaying(v) == 1 ? vk_soundstate_playing : vk_soundstate_stopped;
}

void vk_driver_soundmixer() {
  if (!g_voices.open) return;
  for (int v = 0; v < vk_sound_nbvoice; v++) {
    const vk_driver_voice &vc = g_voices.voices[v];
    if (vc.flags != 0 && !kept(vc) && vk_driver_soundgetstate(v) == vk_soundstate_stopped) stopvoice(v);
  }
}

int vk_driver_soundgetpos(int v) {
  if (!valid(v)) return 0;
  int position = vk_driver_voiceposition(v);
  if (position < 0) {
    stopvoice(v);
    return 0;
  }
  return position;
}

int vk_driver_soundgetvolume(int v) { return validenabled(v) ? g_voices.voices[v].volume : 0; }
int vk_driver_soundgetpitch(int v) { return validenabled(v) ? g_voices.voices[v].pitch : 0; }
int vk_driver_soundgetpanning(int v) { return validenabled(v) ? g_voices.voices[v].panning : 0; }

int vk_driver_soundinitdoublebuffer(void *buffer, int freq, int stereo, int size, int volume, int panning) {
  if (!g_voices.open || g_voices.stream != kstreamnone || buffer == nullptr || size <= 0) return -1;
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
  g_voices.streamvoice = v;
  g_voices.streamsound = sound;
  g_voices.stream = kstreamsecond;
  return 0;
}

int vk_driver_soundwritedoublebuffer(void *buffer, int volume, int panning) {
  if (!g_voices.open || g_voices.stream == kstreamnone) return -1;
  int v = g_voices.streamvoice;
  if (v < 0 || g_voices.voices[v].flags == 0 || !vk_driver_voiceheld(v)) {
    // The stream's voice was stopped from outside: the stream ends.
    endstream();
    return -1;
  }
  int half = vk_sound_getsize(g_voices.streamsound) / 2;
  int cursor = vk_driver_soundgetpos(v);
  int target;
  if (g_voices.stream == kstreamsecond) {
    if (cursor >= half) return 0;
    target = half;
  } else {
    if (cursor < half) return 0;
    target = 0;
  }
  g_voices.stream ^= 2;
  if (!vk_driver_voicewrite(v, target, buffer, half)) {
    endstream();
    return 1;
  }
  vk_driver_soundupdate(v, volume, 256, panning);
  return 1;
}

void vk_driver_soundresetdoublebuffer() {
  if (g_voices.open) endstream();
}
