// The software sound mixer.
#include "sound/vk_soundmixer.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_virtualmem.h"
#include "driver/vk_driver.h"
#include "sound/vk_soundprivate.h"

namespace {

// Adds the playing voices into a buffer of 32-bit stereo frames and hands the result out in
// several formats, all on one global state. Until vk_soundmixer_init has run, no voice can be
// reached. A voice is allocated, filled by the caller and played; each vk_soundmixer_update then
// mixes it, and vk_soundmixer_getoutput converts the frames. Beside the mixing position runs one
// estimated from the clock, which limits how far vk_soundmixer_streamvoice may write.
vk_tsoundmixermodule g_mixer;

inline int clampint(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int now() { return vk_driver_gettimercount() & 0x7fffffff; }

vk_tsoundmixervoice *getvoice(int voice, int need) {
  if (!g_mixer.initialised || voice < 0 || voice >= vk_soundmixer_nbvoice) return nullptr;
  vk_tsoundmixervoice *v = &g_mixer.voices[voice];
  // Every flag in need must be set; one missing flag gives null.
  return (v->flags & need) == need ? v : nullptr;
}

// Bytes per second of a voice.
inline int64_t byterate(const vk_tsoundmixervoice *v) { return static_cast<int64_t>(v->rate) << (v->stereo + 1); }

// Rate, volume, panning and positions of playvoice and changevoicestate.
void setplay(vk_tsoundmixervoice *v, int pos, int freq, int vol, int pan) {
  int size = v->size;
  pos = clampint(pos, 0, size - 1);
  v->rate = clampint(freq, 1, vk_soundmixer_maxrate);
  v->pan = clampint(pan, -255, 255);
  v->volume = clampint(vol, 0, 255);
  v->mixpos = pos;
  // The estimate starts half a second ahead of pos, as rate << stereo is half the bytes per
  // second: 88200 for 44100 Hz stereo. With streampos at pos, that is the room streamvoice can
  // fill at first.
  v->estimatedpos = static_cast<int>((pos + (static_cast<int64_t>(v->rate) << v->stereo)) % size) & ~3;
  v->streampos = pos;
  int64_t bps = byterate(v);
  int64_t ms = v->estimatedpos / bps * 1000 + v->estimatedpos % bps * 1000 / bps;
  // The start is dated back so that updateestimation arrives at the same position: 88200 bytes at
  // 176400 per second put it 500 ms before now.
  v->starttime = static_cast<int>((now() - ms) & 0x7fffffff);
}

void clearvoices() { memset(g_mixer.voices, 0, sizeof(g_mixer.voices)); }

// One voice into the n frames of the mix buffer.
void mixvoice(vk_tsoundmixervoice *v, vk_tsoundmixerframe *mix, int n) {
  const int16_t *s = v->samples.get();
  const int units = v->size >> 1;  // 16-bit values of the data
  const int stereo = v->stereo;
  const int right = stereo;        // offset of the right value of a frame
  // Full volume without panning skips the gain, since 255 * 1000 >> 8 would give 996 instead of
  // 1000.
  bool unity = v->volume == 255 && v->pan == 0;
  int lgain = v->volume, rgain = v->volume;
  // Panning lowers the opposite side only: a pan of 128 at volume 200 leaves right at 200 and
  // brings left to 127 * 200 / 255 = 99.
  if (v->pan > 0) lgain = (255 - v->pan) * v->volume / 255;
  if (v->pan < 0) rgain = (v->pan + 255) * v->volume / 255;
  int pos = v->mixpos >> 1;
  bool loop = (v->flags & vk_soundmixervoice_flagloop) != 0;
  auto ended = [&]() {
    // Past the data: a looping voice wraps, another stops here.
    v->flags |= vk_soundmixervoice_flaglooped;
    if (loop) {
      pos %= units;
      return false;
    }
    // Enabled stays set, so the voice keeps its memory and can be played again.
    v->flags &= ~(vk_soundmixervoice_flagplaying | vk_soundmixervoice_flagpaused);
    pos = 0;
    return true;
  };
  if (pos >= units && ended()) {
    v->mixpos = 0;
    return;
  }
  if (v->rate == g_mixer.outputrate) {
    const int step = stereo + 1;
    for (int i = 0; i < n; i++) {
      int l = s[pos], r = s[pos + right];
      if (unity) {
        mix[i].left += l;
        mix[i].right += r;
      } else {
        mix[i].left += lgain * l >> 8;
        mix[i].right += rgain * r >> 8;
      }
      pos += step;
      if (pos >= units && ended()) break;
    }
  } else {
    int fraction = 0;
    // Fixed point with 4096 per 16-bit value, thus 8192 per stereo frame. Stereo at half the
    // output rate steps by 4096 and moves on at every second output frame. The highest rate,
    // 200000, shifted by 13 still fits an int.
    const int step = stereo ? (v->rate << 13) / g_mixer.outputrate : (v->rate << 12) / g_mixer.outputrate;
    auto scale = [&](int gain, int value) { return unity ? value : gain * value >> 8; };
    int runleft = scale(lgain, s[pos]), runright = scale(rgain, s[pos + right]);
    for (int i = 0; i < n; i++) {
      // Each output is the mean of the previous one and the current value, which softens the
      // steps: from 0, a run of 1000 gives 500, 750, 875.
      runleft = (runleft + scale(lgain, s[pos])) >> 1;
      runright = (runright + scale(rgain, s[pos + right])) >> 1;
      mix[i].left += runleft;
      mix[i].right += runright;
      int t = fraction + step;
      if (stereo) {
        // Clearing the low bit keeps pos on the same channel; the half frame dropped here stays in
        // the 13-bit fraction.
        pos += (t >> 12) & ~1;
        fraction = t & 0x1fff;
      } else {
        pos += t >> 12;
        fraction = t & 0xfff;
      }
      if (pos >= units && ended()) break;
    }
  }
  v->mixpos = pos << 1;
}

}  // namespace

vk_tsoundmixermodule *vk_soundmixer_getmodule() { return &g_mixer; }

void vk_soundmixer_install() {
  vk_sound_clearmodule();
  g_mixer.memorysize = vk_soundmixer_defaultmemory;
}

void vk_soundmixer_uninstall() {}

int vk_soundmixer_getvoicedbuffersize() { return g_mixer.memorysize; }

int vk_soundmixer_setvoicebuffersize(int size) {
  // Takes effect at the next init; a block already reserved is not resized.
  g_mixer.memorysize = size < vk_soundmixer_minmemory ? vk_soundmixer_minmemory : size;
  return g_mixer.memorysize;
}

void vk_soundmixer_init(int soundbuffersize, int soundbufferfreq) {
  if (g_mixer.initialised) return;
  if (g_mixer.memorysize < vk_soundmixer_minmemory) g_mixer.memorysize = vk_soundmixer_minmemory;
  g_mixer.initialised = 1;
  clearvoices();
  g_mixer.memory = vk_mem_alloc(g_mixer.memorysize, VK_HERE);
  // A record for each voice's block and for each free gap around them: every voice can be had.
  g_mixer.allocator = vk_virtualmem_new(g_mixer.memory.get(), g_mixer.memorysize, 2 * vk_soundmixer_nbvoice + 1);
  // At least 1, because mixvoice divides by it.
  g_mixer.outputrate = soundbufferfreq > 0 ? soundbufferfreq : 1;
  if (soundbuffersize < 1024) {
    g_mixer.mixsize = 1024;
    g_mixer.capacity = 128;
  } else {
    // A frame is 8 bytes, so a size of 5003 becomes 5000 bytes and 625 frames.
    g_mixer.mixsize = soundbuffersize & ~7;
    g_mixer.capacity = soundbuffersize >> 3;
  }
  g_mixer.mix = static_cast<vk_tsoundmixerframe *>(vk_mem_clearalloc(g_mixer.mixsize, VK_HERE));
  g_mixer.nbmixed = 0;
}

void vk_soundmixer_reset() {
  if (!g_mixer.initialised) return;
  g_mixer.initialised = 0;
  clearvoices();
  // The arena goes before the block it was built on. memorysize is kept, so a later init reserves
  // the same amount.
  vk_virtualmem_free(g_mixer.allocator.get());
  g_mixer.allocator = nullptr;
  vk_mem_dealloc(g_mixer.memory.get(), VK_HERE);
  g_mixer.memory = nullptr;
  vk_mem_dealloc(g_mixer.mix.get(), VK_HERE);
  g_mixer.mix = nullptr;
  g_mixer.nbmixed = 0;
}

// Reserves nothing: the voice counts as free until allocvoice marks it.
int vk_soundmixer_findfreevoice() {
  if (!g_mixer.initialised) return -1;
  for (int i = 0; i < vk_soundmixer_nbvoice; i++)
    if (!(g_mixer.voices[i].flags & vk_soundmixervoice_flagenabled)) return i;
  return -1;
}

void *vk_soundmixer_allocvoice(int voice, int stereo, int size) {
  if (!g_mixer.initialised || voice < 0 || voice >= vk_soundmixer_nbvoice) return nullptr;
  vk_tsoundmixervoice *v = &g_mixer.voices[voice];
  // The size must be even, as samples have 16 bits, and at least 4, one stereo frame. A voice in
  // use has to be freed first.
  if ((stereo != 0 && stereo != 1) || size <= 3 || (size & 1) || (v->flags & vk_soundmixervoice_flagenabled))
    return nullptr;
  v->flags = vk_soundmixervoice_flagenabled;
  v->stereo = stereo;
  v->size = size;
  vk_tvirtualmemblock *block = nullptr;
  void *samples = vk_virtualmem_allocdebug(g_mixer.allocator.get(), &block, size, VK_HERE);
  if (samples == nullptr) {
    // Without memory the voice is given back, or findfreevoice would go on skipping it.
    v->flags = 0;
    return nullptr;
  }
  v->allocation = block;
  v->samples = static_cast<int16_t *>(samples);
  return samples;
}

void vk_soundmixer_freevoice(int voice) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled);
  if (v == nullptr) return;
  // Clearing all flags also stops a playing voice, so update no longer reads the samples released
  // below.
  v->flags = 0;
  vk_virtualmem_deallocdebug(g_mixer.allocator.get(), v->allocation.get(), VK_HERE);
  v->allocation = nullptr;
  v->samples = nullptr;
}

void vk_soundmixer_playvoice(int voice, int pos, int freq, int vol, int pan, int flag) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled);
  // A voice that is already playing is left alone; changevoicestate is the way to alter it.
  if (v == nullptr || (v->flags & vk_soundmixervoice_flagplaying)) return;
  v->flags = vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying | (flag & vk_soundmixervoice_flagloop);
  setplay(v, pos, freq, vol, pan);
}

void vk_soundmixer_changevoicestate(int voice, int pos, int, int freq, int vol, int pan, int flag) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  if (v == nullptr) return;
  // A paused voice stays paused, while the looped mark is dropped and the loop flag is taken anew.
  v->flags = (v->flags & (vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying | vk_soundmixervoice_flagpaused)) |
             (flag & vk_soundmixervoice_flagloop);
  setplay(v, pos, freq, vol, pan);
}

void vk_soundmixer_stopvoice(int voice) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  if (v)
    v->flags &= ~(vk_soundmixervoice_flagplaying | vk_soundmixervoice_flagpaused | vk_soundmixervoice_flagloop |
                  vk_soundmixervoice_flaglooped);
}

void vk_soundmixer_pausevoice(int voice) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  if (v == nullptr) return;
  v->flags |= vk_soundmixervoice_flagpaused;
  v->pausetime = now();
}

void vk_soundmixer_resumevoice(int voice) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  if (v == nullptr) return;
  v->flags &= ~vk_soundmixervoice_flagpaused;
  // Moving the start by the length of the pause takes it out of the elapsed time: started at 1000,
  // paused at 4000 and resumed at 6000, the start becomes 3000.
  v->starttime = (v->starttime + (now() - v->pausetime)) & 0x7fffffff;
}

void vk_soundmixer_getvoicestate(int voice, int *pos, int *estimatedpos, int *freq, int *vol, int *pan, int *flag) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled);
  vk_tsoundmixervoice none{};
  // A voice that is not allocated reports zeros, its flags included.
  if (v == nullptr) v = &none;
  if (pos) *pos = v->mixpos;
  if (estimatedpos) *estimatedpos = v->estimatedpos;
  if (freq) *freq = v->rate;
  if (vol) *vol = v->volume;
  if (pan) *pan = v->pan;
  if (flag) *flag = v->flags;
}

void vk_soundmixer_update(int nbsample) {
  if (!g_mixer.initialised) return;
  int n = clampint(nbsample, 0, g_mixer.capacity);
  vk_tsoundmixerframe *mix = g_mixer.mix.get();
  memset(mix, 0, sizeof(vk_tsoundmixerframe) * n);
  for (vk_tsoundmixervoice &v : g_mixer.voices) {
    const int need = vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying;
    if ((v.flags & need) != need || (v.flags & vk_soundmixervoice_flagpaused)) continue;
    mixvoice(&v, mix, n);
  }
  // Clamping waits until the voices are summed: 30000 + 10000 - 15000 gives 25000, where a clamp
  // after each voice would give 17767.
  for (int i = 0; i < n; i++) {
    mix[i].left = clampint(mix[i].left, -32768, 32767);
    mix[i].right = clampint(mix[i].right, -32768, 32767);
  }
  g_mixer.nbmixed = n;
}

void vk_soundmixer_updateestimation() {
  if (!g_mixer.initialised) return;
  int t = now();
  for (vk_tsoundmixervoice &v : g_mixer.voices) {
    const int need = vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying;
    if ((v.flags & need) != need || (v.flags & vk_soundmixervoice_flagpaused)) continue;
    // The mask keeps the difference right when the clock has wrapped past 31 bits since the start.
    int64_t ms = (t - v.starttime) & 0x7fffffff;
    int64_t bps = byterate(&v);
    // At 88200 bytes per second, 1250 ms make 110250 bytes; in a voice of 100000 bytes that is
    // 10250, rounded down to 10248.
    int64_t bytes = ms / 1000 * bps + bps * (ms % 1000) / 1000;
    v.estimatedpos = static_cast<int>(bytes % v.size) & ~3;
  }
}

// Returns the bytes written, or 0 for a depth other than 8 or 16. The buffer must hold the frames
// of the last update, at up to 4 bytes each. The mix is only read, so it can be fetched again.
int vk_soundmixer_getoutput(void *buffer, int soundbit, int stereo) {
  if (buffer == nullptr || !g_mixer.initialised) return 0;
  const vk_tsoundmixerframe *mix = g_mixer.mix.get();
  int n = g_mixer.nbmixed;
  if (soundbit == 16) {
    auto *out = static_cast<int16_t *>(buffer);
    for (int i = 0; i < n; i++) {
      if (stereo) {
        out[i * 2] = static_cast<int16_t>(mix[i].left);
        out[i * 2 + 1] = static_cast<int16_t>(mix[i].right);
      } else {
        out[i] = static_cast<int16_t>((mix[i].left + mix[i].right) >> 1);
      }
    }
    return n * (stereo ? 4 : 2);
  }
  if (soundbit == 8) {
    auto *out = static_cast<int8_t *>(buffer);
    for (int i = 0; i < n; i++) {
      if (stereo) {
        out[i * 2] = static_cast<int8_t>(mix[i].left >> 8);
        out[i * 2 + 1] = static_cast<int8_t>(mix[i].right >> 8);
      } else {
        // Shifting by 9 halves the sum and drops the low byte at once: 1000 and 3000 give 7.
        out[i] = static_cast<int8_t>((mix[i].left + mix[i].right) >> 9);
      }
    }
    return n * (stereo ? 2 : 1);
  }
  return 0;
}

// Fills the voice as a ring from streampos up to the estimated position. The result may be less
// than size; the caller keeps the rest until updateestimation has moved the limit. Equal positions
// leave no room and give 0.
int vk_soundmixer_streamvoice(int voice, const void *buffer, int size) {
  vk_tsoundmixervoice *v = getvoice(voice, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  if (v == nullptr || buffer == nullptr || size <= 0) return 0;
  auto *samples = reinterpret_cast<uint8_t *>(v->samples.get());
  const auto *src = static_cast<const uint8_t *>(buffer);
  int w = v->streampos, e = v->estimatedpos;
  int copied = 0;
  if (w < e) {
    copied = e - w < size ? e - w : size;
    memcpy(samples + w, src, copied);
    w = (w + copied) % v->size;
  } else if (e < w) {
    // Writes to the end, then from 0 up to e. In a voice of 1000 bytes with w at 900 and e at 200,
    // an offer of 400 puts 100 at the end and 200 at the start, and 300 is returned.
    copied = v->size - w < size ? v->size - w : size;
    memcpy(samples + w, src, copied);
    w += copied;
    if (w >= v->size) {
      w = 0;
      int more = size - copied < e ? size - copied : e;
      memcpy(samples, src + copied, more);
      w = more;
      copied += more;
    }
  }
  v->streampos = w;
  return copied;
}
