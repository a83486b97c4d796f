// Sound module: sample editing. Every operation decodes a crunched sound first and leaves it
// plain; a sample index addresses one frame.
#include <climits>
#include <cstring>
#include <vector>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "math/vk_math.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"

namespace {

// Edits 16-bit sample data in memory: cutting, joining, scaling, filtering, tones and changes of
// format. An operation first passes plain, which refuses a null sound and has the data decoded;
// count then turns the byte size into frames. Frame access goes through vk_sound_getsample and
// vk_sound_setsample, which hide the mono or stereo layout, read silence outside the data and
// saturate on writing. Whatever changes the length must also update size and crunchsize, since
// later frame counts come from size.
enum { ksilence = 2048 };

// A frame is 2 bytes in mono and 4 in stereo, so 400 bytes are 200 or 100 frames. This holds only
// for decoded data, hence plain before it.
int count(vk_tsound *sound) { return sound->size >> (sound->stereo + 1); }
int16_t *samples(vk_tsound *sound) { return static_cast<int16_t *>(sound->buffer.get()); }
bool plain(vk_tsound *sound) {
  if (sound == nullptr) return false;
  vk_sound_crunch(sound, 0);
  return true;
}

// The frames of a sound as pairs of ints (left, right), for the filters.
std::vector<int> channelvalues(vk_tsound *sound, int channel) {
  int n = count(sound);
  std::vector<int> v(n);
  for (int i = 0; i < n; i++) v[i] = samples(sound)[i * (sound->stereo + 1) + (sound->stereo ? channel : 0)];
  return v;
}

// Filters each channel in place, left to right, with the given symmetric weights (centre first).
void filter(vk_tsound *sound, const int *weights, int reach) {
  if (!plain(sound)) return;
  int n = count(sound);
  for (int channel = 0; channel <= sound->stereo; channel++) {
    std::vector<int> v = channelvalues(sound, channel);
    auto at = [&](int i) { return i >= 0 && i < n ? v[i] : 0; };
    for (int i = 0; i < n; i++) {
      int sum = weights[0] * v[i];
      // Values before i have already been replaced, so each result feeds into the next ones; only
      // those from i on are still the originals. Neighbours outside the sound count as 0.
      for (int k = 1; k <= reach; k++) sum += weights[k] * (at(i - k) + at(i + k));
      // Counting both sides, the weights add up to 16, which the shift divides out to keep the
      // level: 8 + 2 * (3 + 1) for smooth, 4 + 2 * (2 + 2 + 1 + 1) for smoothmore.
      v[i] = sum >> 4;
    }
    for (int i = 0; i < n; i++)
      samples(sound)[i * (sound->stereo + 1) + (sound->stereo ? channel : 0)] = static_cast<int16_t>(vk_sound_clamp(v[i], -32768, 32767));
  }
}

// The tone walk shared by the generators: the phase starts at 0 at the last sample.
template <typename F>
void tone(vk_tsound *sound, float freq, F add) {
  if (!plain(sound)) return;
  // One second of sound advances the phase by freq * 8192, so 441 Hz in a 44100 Hz sound gives
  // 81.92 per frame. The fraction is kept and cut off just for the lookup.
  float step = freq * 8192.0f / static_cast<float>(sound->freq);
  float phase = 0;
  for (int i = count(sound) - 1; i >= 0; i--) {
    int left, right;
    vk_sound_getsample(sound, i, &left, &right);
    float s = vk_math_getfsin(static_cast<int>(phase));
    int delta = add(s);
    // The tone is added to what the frame already holds.
    vk_sound_setsample(sound, i, left + delta, right + delta);
    phase += step;
  }
}

// Replaces the samples of sound by those of other, keeping the name and the header.
void takesamples(vk_tsound *sound, vk_tsound *other) {
  vk_sound_releasebuffer(sound);
  sound->freq = other->freq;
  sound->stereo = other->stereo;
  sound->size = other->size;
  sound->buffer = other->buffer;
  sound->crunch = 0;
  sound->crunchsize = other->size;
  // The buffer now belongs to sound; other lets go of it so that freeing other does not take the
  // samples along.
  other->buffer = nullptr;
  other->size = 0;
  vk_sound_free(other);
}

}  // namespace

// A frame outside the sound reads as 0 instead of failing, which mixing and resampling rely on at
// the end of the data. Either output pointer may be null.
void vk_sound_getsample(vk_tsound *sound, int possample, int *left, int *right) {
  int l = 0, r = 0;
  if (plain(sound) && possample >= 0 && possample < count(sound)) {
    const int16_t *s = samples(sound);
    if (sound->stereo) {
      l = s[possample * 2];
      r = s[possample * 2 + 1];
    } else {
      l = r = s[possample];
    }
  }
  if (left) *left = l;
  if (right) *right = r;
}

void vk_sound_setsample(vk_tsound *sound, int possample, int left, int right) {
  if (!plain(sound) || possample < 0 || possample >= count(sound)) return;
  // Both sides are clamped before the mono average, so 40000 and 0 give 16383.
  left = vk_sound_clamp(left, -32768, 32767);
  right = vk_sound_clamp(right, -32768, 32767);
  int16_t *s = samples(sound);
  if (sound->stereo) {
    s[possample * 2] = static_cast<int16_t>(left);
    s[possample * 2 + 1] = static_cast<int16_t>(right);
  } else {
    s[possample] = static_cast<int16_t>((left + right) >> 1);
  }
}

void vk_sound_clear(vk_tsound *sound) {
  if (plain(sound) && sound->buffer && sound->size > 0) memset(sound->buffer.get(), 0, sound->size);
}

void vk_sound_insertsample(vk_tsound *sound, int nbsample, int possample) {
  if (!plain(sound) || nbsample <= 0 || possample < 0 || possample > count(sound)) return;
  int frame = 2 << sound->stereo;
  // possample may equal the frame count, which inserts at the end. The new byte size is computed
  // in 64 bits because size is an int.
  if (static_cast<int64_t>(nbsample) * frame + sound->size > INT_MAX) return;
  int nbcell = count(sound);
  vk_array_insertblock(&nbcell, &sound->buffer, frame, possample, nbsample, VK_HERE);
  sound->size = nbcell * frame;
  sound->crunchsize = sound->size;
}

void vk_sound_deletesample(vk_tsound *sound, int nbsample, int possample) {
  // The range must lie wholly inside the sound, or nothing is removed. Comparing nbsample with the
  // frames left after possample avoids a sum that could overflow.
  if (!plain(sound) || nbsample <= 0 || possample < 0 || possample >= count(sound) ||
      nbsample > count(sound) - possample)
    return;
  int frame = 2 << sound->stereo;
  int nbcell = count(sound);
  vk_array_deleteblock(&nbcell, &sound->buffer, frame, possample, nbsample, VK_HERE);
  sound->size = nbcell * frame;
  sound->crunchsize = sound->size;
}

void vk_sound_appendsound(vk_tsound *sound, vk_tsound *src, int possample) {
  if (!plain(sound) || !plain(src) || possample < 0 || possample > count(sound) || src->size <= 0) return;
  if (static_cast<int64_t>(sound->size) + src->size > INT_MAX) return;
  // The insertion works in single bytes, so frame 100 of a stereo sound becomes byte 400. The
  // bytes of src go in as they stand, with no change of rate or channel layout.
  int at = possample << (sound->stereo + 1);
  // The buffer may be the source's own: take a copy of it first.
  std::vector<uint8_t> bytes(static_cast<const uint8_t *>(src->buffer.get()),
                             static_cast<const uint8_t *>(src->buffer.get()) + src->size);
  int size = sound->size;
  vk_array_insertblock(&size, &sound->buffer, 1, at, src->size, VK_HERE);
  memcpy(static_cast<uint8_t *>(sound->buffer.get()) + at, bytes.data(), bytes.size());
  sound->size = size;
  sound->crunchsize = size;
}

// Overwrites frames without changing the length; setsample drops what falls outside. Going frame
// by frame lets a mono sound be copied into a stereo one and the reverse.
void vk_sound_copysound(vk_tsound *sound, vk_tsound *src, int possample) {
  if (!plain(sound) || !plain(src)) return;
  int n = count(src);
  for (int i = 0; i < n; i++) {
    int l, r;
    vk_sound_getsample(src, i, &l, &r);
    vk_sound_setsample(sound, possample + i, l, r);
  }
}

void vk_sound_mixsound(vk_tsound *sound, vk_tsound *src) {
  if (!plain(sound) || !plain(src)) return;
  for (int i = count(sound) - 1; i >= 0; i--) {
    int l, r, sl, sr;
    vk_sound_getsample(sound, i, &l, &r);
    // Past the end of a shorter src this gives 0, so the rest of sound keeps its values.
    vk_sound_getsample(src, i, &sl, &sr);
    vk_sound_setsample(sound, i, l + sl, r + sr);
  }
}

void vk_sound_changevolume(vk_tsound *sound, float factor) {
  if (!plain(sound)) return;
  for (int i = count(sound) - 1; i >= 0; i--) {
    int l, r;
    vk_sound_getsample(sound, i, &l, &r);
    float fl = factor * static_cast<float>(l), fr = factor * static_cast<float>(r);
    // Held to the int range before the conversion; setsample saturates the rest.
    fl = fl > 1e9f ? 1e9f : (fl < -1e9f ? -1e9f : fl);
    fr = fr > 1e9f ? 1e9f : (fr < -1e9f ? -1e9f : fr);
    vk_sound_setsample(sound, i, static_cast<int>(fl), static_cast<int>(fr));
  }
}

// One peak serves both channels, which keeps their balance. With a peak of 8000 and a level of
// 32000, -4000 becomes -16000. A level above 32767 makes the loudest parts saturate.
void vk_sound_normalize(vk_tsound *sound, int level) {
  if (!plain(sound)) return;
  level = vk_sound_clamp(level, 0, 65535);
  int peak = 0;
  for (int i = 0; i < count(sound); i++) {
    int l, r;
    vk_sound_getsample(sound, i, &l, &r);
    peak = l < 0 ? (-l > peak ? -l : peak) : (l > peak ? l : peak);
    peak = r < 0 ? (-r > peak ? -r : peak) : (r > peak ? r : peak);
  }
  // A silent or empty sound has no peak to divide by.
  if (peak == 0) return;
  for (int i = 0; i < count(sound); i++) {
    int l, r;
    vk_sound_getsample(sound, i, &l, &r);
    vk_sound_setsample(sound, i, static_cast<int>(static_cast<int64_t>(level) * l / peak),
                       static_cast<int>(static_cast<int64_t>(level) * r / peak));
  }
}

void vk_sound_smooth(vk_tsound *sound) {
  static const int weights[3] = {8, 3, 1};
  filter(sound, weights, 2);
}

void vk_sound_smoothmore(vk_tsound *sound) {
  static const int weights[5] = {4, 2, 2, 1, 1};
  filter(sound, weights, 4);
}

void vk_sound_removesilence(vk_tsound *sound) {
  if (!plain(sound)) return;
  int n = count(sound);
  auto loud = [&](int i) {
    int l, r;
    vk_sound_getsample(sound, i, &l, &r);
    // One channel beyond the threshold is enough to make the frame loud.
    return l < -ksilence || l > ksilence || r < -ksilence || r > ksilence;
  };
  int lead = 0;
  while (lead < n && !loud(lead)) lead++;
  int trail = 0;
  while (trail < n && !loud(n - 1 - trail)) trail++;
  if (lead + trail < n) {
    // The tail goes first: its index counts from the old start, which cutting the lead would
    // shift. deletesample ignores a count of 0.
    vk_sound_deletesample(sound, trail, n - trail);
    vk_sound_deletesample(sound, lead, 0);
  } else {
    vk_sound_deletesample(sound, n, 0);
  }
}

void vk_sound_generatesinus(vk_tsound *sound, float freq, float volume) {
  tone(sound, freq, [&](float s) { return static_cast<int>(s * volume); });
}

void vk_sound_generatesquare(vk_tsound *sound, float freq, float volume) {
  // The sign of the sine picks the level: volume where it is negative, -volume elsewhere.
  tone(sound, freq, [&](float s) { return static_cast<int>(s < 0 ? volume : -volume); });
}

void vk_sound_convert(vk_tsound *sound, int freq, int stereo) {
  if (!plain(sound)) return;
  freq = freq < 1 ? 1 : freq;
  stereo = vk_sound_clamp(stereo, 0, 1);
  if (freq == sound->freq && stereo == sound->stereo) return;
  int oldcount = count(sound);
  double newcount = static_cast<double>(oldcount) * freq / sound->freq;
  // A stereo frame takes 4 bytes, so beyond a quarter of INT_MAX frames the byte size would not
  // fit an int.
  if (newcount > INT_MAX / 4) return;
  vk_tsound *out = vk_sound_create(sound->name, freq, stereo, static_cast<int>(newcount));
  if (out == nullptr) return;
  int n = count(out);
  if (freq != sound->freq) {
    float ratio = static_cast<float>(sound->freq) / static_cast<float>(freq);
    float p = 0;
    if (freq < sound->freq) {
      // Lowering the rate averages the input frames of each output step. With a ratio of 1.5, the
      // first output takes frame 0 and the second the mean of frames 1 and 2.
      for (int i = 0; i < n; i++) {
        int a = static_cast<int>(p);
        p += ratio;
        int b = static_cast<int>(p);
        int64_t sl = 0, sr = 0;
        int k = a;
        do {
          int l, r;
          vk_sound_getsample(sound, k, &l, &r);
          sl += l;
          sr += r;
          k++;
        } while (k < b);
        if (b - a > 1) {
          sl /= b - a;
          sr /= b - a;
        }
        vk_sound_setsample(out, i, static_cast<int>(sl), static_cast<int>(sr));
      }
    } else {
      // Raising the rate interpolates. cl and cr are worked out one turn ahead of their use: with
      // a ratio of 0.5 and inputs 100 and 200, the outputs begin 100, 150, 200.
      int cl, cr;
      vk_sound_getsample(sound, 0, &cl, &cr);
      for (int i = 0; i < n; i++) {
        vk_sound_setsample(out, i, cl, cr);
        p += ratio;
        int u = static_cast<int>(p);
        int l0, r0, l1, r1;
        vk_sound_getsample(sound, u, &l0, &r0);
        if (p - static_cast<float>(u) >= 1.0f / 256.0f) {
          vk_sound_getsample(sound, u + 1, &l1, &r1);
          float f = p - static_cast<float>(u);
          cl = static_cast<int>(static_cast<float>(l0) + static_cast<float>(l1 - l0) * f);
          cr = static_cast<int>(static_cast<float>(r0) + static_cast<float>(r1 - r0) * f);
        } else {
          cl = l0;
          cr = r0;
        }
      }
    }
  } else {
    // Just the channel count differs here; the get and set pair does that conversion.
    for (int i = 0; i < n; i++) {
      int l, r;
      vk_sound_getsample(sound, i, &l, &r);
      vk_sound_setsample(out, i, l, r);
    }
  }
  takesamples(sound, out);
}
