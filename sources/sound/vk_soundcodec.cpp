// Sound module: the five lossy sample codecs and the crunch operation that moves a sound between
// plain samples and a codec's bytes packed once more by the lossless compressor.
#include <cmath>
#include <cstring>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "file/vk_crunch.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"

namespace {

// Converts 16-bit samples to and from five lossy codecs, and switches a sound between plain
// samples and packed codec bytes. vk_sound_crunch always passes through plain samples: decode
// unpacks and then decodes, encode encodes and then packs. Codecs 2 to 5 share a state object
// between encoder and decoder; the encoder advances it with the code it has just chosen, so each
// choice is made against the value the decoder will hold. That arithmetic must therefore change on
// both sides together. Codec lengths come from vk_sound_getcodecsize, which must agree with what
// the encoders write.
enum { kpackmethod = 6, klog4min = 0, klog4max = 255, klog2min = 96, klog2max = 160, kindexstart = 128 };

// Signed deltas on an exponential curve around index 128, which is 0. Steps are fine near the
// centre and coarse at the ends: index 129 gives 179 and 127 gives -177, while 255 gives 32765 and
// 0 gives -32765. The divisors differ because there are 127 entries above the centre and 128
// below.
struct deltatable {
  int d[256];
  deltatable() {
    for (int n = 0; n < 128; n++) d[128 + n] = static_cast<int>(32765.0 * (std::exp2(n / 127.0) - 1.0));
    for (int n = 1; n <= 128; n++) d[128 - n] = -static_cast<int>(32765.0 * (std::exp2(n / 128.0) - 1.0));
  }
};
const deltatable kdelta;

// Indexed 0 to 88; adpcmstate clamps its index to that range, so the two must change together.
const int ksteptable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole 4-bit code. Bit 3 is the sign and does not affect the step, so both halves
// are equal: magnitudes 0 to 3 shrink the step slowly and 4 to 7 enlarge it quickly.
const int kindextable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Moves of the delta index, not of the sample. The 0 entry lets level 4 repeat its last delta.
const int ks4[16] = {-128, -64, -32, -16, -8, -4, -2, 0, 1, 2, 4, 8, 16, 32, 64, 128};
// Without a 0 entry, level 5 has to move its index with each code it encodes.
const int ks2[4] = {-4, -1, 1, 4};

inline int clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline int clampindex(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int iabs(int v) { return v < 0 ? -v : v; }

int nbsample(int stereo, int size) { return size > 0 ? size >> (stereo + 1) : 0; }

// Codes of a few bits packed from the high bits of each byte down.
inline int getcode(const uint8_t *p, int index, int bits) {
  int perbyte = 8 / bits;
  int shift = 8 - bits * (index % perbyte + 1);
  return (p[index / perbyte] >> shift) & ((1 << bits) - 1);
}
// The first code of a byte is stored by assignment, the later ones added to it.
inline void putcode(uint8_t *p, int index, int bits, int code) {
  int perbyte = 8 / bits;
  int slot = index % perbyte;
  int shift = 8 - bits * (slot + 1);
  if (slot == 0) p[index / perbyte] = static_cast<uint8_t>(code << shift);
  else p[index / perbyte] |= static_cast<uint8_t>(code << shift);
}

// The adaptive step of levels 2 and 3.
struct adpcmstate {
  int predicted = 0, index = 0, step = ksteptable[0];
  // Applies a magnitude (already multiplied out to delta) and the new index.
  int apply(int delta, bool negative, int indexstep) {
    predicted = clamp16(negative ? predicted - delta : predicted + delta);
    index = clampindex(index + indexstep, 0, 88);
    step = ksteptable[index];
    return predicted;
  }
};

// The delta-index state of levels 4 and 5, the index held to the encoder's range.
struct logstate {
  int accumulator = 0, index = kindexstart;
  // The index moves first and the delta at its new place is then added. Starting at 128, whose
  // delta is 0, the first code already selects the delta for the first sample.
  int apply(int indexstep, int lo, int hi) {
    index = clampindex(index + indexstep, lo, hi);
    accumulator = clamp16(accumulator + kdelta.d[index]);
    return accumulator;
  }
};

// Levels 4 and 5 share their layout: the left codes from byte 0, the right codes from the byte
// where a whole count of left codes would end.
void decodelog(const uint8_t **src, int16_t **dst, int stereo, int size, int bits, const int *steps, int lo,
               int hi) {
  int n = nbsample(stereo, size);
  int perbyte = 8 / bits;
  const uint8_t *p = *src;
  int16_t *out = *dst;
  for (int channel = 0; channel <= stereo; channel++) {
    logstate state;
    const uint8_t *codes = p + (channel ? n / perbyte : 0);
    for (int i = 0; i < n; i++) out[i * (stereo + 1) + channel] = static_cast<int16_t>(state.apply(steps[getcode(codes, i, bits)], lo, hi));
  }
  *src = p + vk_sound_getcodecsize(bits == 4 ? vk_sound_crunchlog4 : vk_sound_crunchlog2, stereo, size);
  *dst = out + n * (stereo + 1);
}

// Tries each code for each sample and keeps the one that lands closest, the lowest code winning a
// tie. The choice looks at the current sample alone, without weighing its effect on later ones.
int encodelog(const int16_t *samples, uint8_t *dst, int stereo, int size, int bits, const int *steps, int lo,
              int hi) {
  int n = nbsample(stereo, size);
  int perbyte = 8 / bits;
  int ncode = 1 << bits;
  int last = -1;  // the code index of the last code written, in the whole block
  for (int channel = 0; channel <= stereo; channel++) {
    logstate state;
    int first = channel ? (n / perbyte) * perbyte : 0;
    for (int i = 0; i < n; i++) {
      int x = samples[i * (stereo + 1) + channel];
      int best = -1, besterror = 0;
      for (int c = 0; c < ncode; c++) {
        int index = state.index + steps[c];
        // Skipping moves that leave the range keeps the decoder's index clamp from acting on
        // encoded data. One code always remains: level 4 can stay in place, and level 5 can move
        // by 1 in at least one direction.
        if (index < lo || index > hi) continue;
        int error = iabs(clamp16(x - state.accumulator - kdelta.d[index]));
        if (best < 0 || error < besterror) best = c, besterror = error;
      }
      putcode(dst, first + i, bits, best);
      state.apply(steps[best], lo, hi);
      last = first + i;
    }
  }
  // Counts whole bytes, plus one when the last code leaves its byte unfinished. Five mono samples
  // at level 4 are 10 bytes: 10 / 4 = 2, plus 1 for the fifth code, makes 3, as
  // vk_sound_getcodecsize also finds.
  int written = size / (2 * perbyte);
  if (last >= 0 && (last + 1) % perbyte != 0) written++;
  return written;
}

// Levels 2 and 3: mono codes one after another, stereo frames as a left then a right code.
template <typename F>
void decodeadpcm(const uint8_t **src, int16_t **dst, int stereo, int size, int bits, F step) {
  int n = nbsample(stereo, size);
  const uint8_t *p = *src;
  int16_t *out = *dst;
  adpcmstate state[2];
  for (int i = 0; i < n; i++)
    for (int channel = 0; channel <= stereo; channel++)
      out[i * (stereo + 1) + channel] =
          static_cast<int16_t>(step(state[channel], getcode(p, stereo ? i * 2 + channel : i, bits)));
  *src = p + vk_sound_getcodecsize(bits == 4 ? vk_sound_crunchadpcm4 : vk_sound_crunchadpcm2, stereo, size);
  *dst = out + n * (stereo + 1);
}

// The encoders of levels 2 and 3: each sample's code, packed as the decoder reads it.
template <typename F>
void encodeadpcm(const int16_t *samples, uint8_t *dst, int stereo, int *size, int bits, F code) {
  int n = nbsample(stereo, *size);
  adpcmstate state[2];
  for (int i = 0; i < n; i++)
    for (int channel = 0; channel <= stereo; channel++)
      putcode(dst, stereo ? i * 2 + channel : i, bits, code(state[channel], samples[i * (stereo + 1) + channel]));
  *size = vk_sound_getcodecsize(bits == 4 ? vk_sound_crunchadpcm4 : vk_sound_crunchadpcm2, stereo, *size);
}

}  // namespace

int vk_sound_getdelta(int index) { return index >= 0 && index < 256 ? kdelta.d[index] : 0; }

// For odd lengths the result includes the partly filled byte: 3 stereo frames at level 3 need (3 +
// 1) / 2 = 2 bytes. The loader, the decoders and both crunch directions rely on these counts, so a
// change here must match the encoders.
int vk_sound_getcodecsize(int crunch, int stereo, int size) {
  int n = nbsample(stereo, size);
  switch (crunch) {
    case vk_sound_crunchlog8: return size > 0 ? size / 2 : 0;
    case vk_sound_crunchadpcm4: return stereo ? n : (n + 1) / 2;
    case vk_sound_crunchadpcm2: return stereo ? (n + 1) / 2 : (n + 3) / 4;
    case vk_sound_crunchlog4:
      if (n == 0) return size > 0 ? size / 4 : 0;
      return size / 4 + (n & 1);
    case vk_sound_crunchlog2:
      if (n == 0) return size > 0 ? size / 8 : 0;
      return size / 8 + ((n & 3) != 0 ? 1 : 0);
    default: return 0;
  }
}

void vk_sound_decodelevel1(const uint8_t **src, int16_t **dst, int stereo, int size) {
  int n = nbsample(stereo, size);
  const uint8_t *p = *src;
  int16_t *out = *dst;
  for (int channel = 0; channel <= stereo; channel++) {
    int16_t accumulator = 0;  // the sum's low 16 bits are the sample
    const uint8_t *codes = p + channel * n;
    for (int i = 0; i < n; i++) {
      // Added as unsigned so that an excessive sum wraps without signed overflow. Codes from the
      // level 1 encoder do not get that far, since it rejects such sums.
      accumulator = static_cast<int16_t>(static_cast<uint16_t>(accumulator) + static_cast<uint16_t>(kdelta.d[codes[i]]));
      out[i * (stereo + 1) + channel] = accumulator;
    }
  }
  *src = p + n * (stereo + 1);
  *dst = out + n * (stereo + 1);
}

void vk_sound_decodelevel2(const uint8_t **src, int16_t **dst, int stereo, int size) {
  decodeadpcm(src, dst, stereo, size, 4, [](adpcmstate &s, int c) {
    // The low three bits are a magnitude in quarter steps and bit 3 is the sign. Code 11 at step 7
    // gives (3 * 7) >> 2 = 5, subtracted.
    return s.apply(((c & 7) * s.step) >> 2, (c & 8) != 0, kindextable[c]);
  });
}

void vk_sound_decodelevel3(const uint8_t **src, int16_t **dst, int stereo, int size) {
  decodeadpcm(src, dst, stereo, size, 2, [](adpcmstate &s, int c) {
    // The low bit says whether to move by a quarter of the step, the high bit gives the direction.
    // A move raises the step index by one and a rest lowers it.
    return s.apply(((c & 1) * s.step) >> 2, (c & 2) != 0, (c & 1) ? 1 : -1);
  });
}

void vk_sound_decodelevel4(const uint8_t **src, int16_t **dst, int stereo, int size) {
  decodelog(src, dst, stereo, size, 4, ks4, klog4min, klog4max);
}

void vk_sound_decodelevel5(const uint8_t **src, int16_t **dst, int stereo, int size) {
  decodelog(src, dst, stereo, size, 2, ks2, klog2min, klog2max);
}

void vk_sound_encodelevel1(const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  int n = nbsample(stereo, *size);
  for (int channel = 0; channel <= stereo; channel++) {
    int accumulator = 0;
    for (int i = 0; i < n; i++) {
      int x = samples[i * (stereo + 1) + channel];
      int best = -1, besterror = 0;
      for (int b = 0; b < 256; b++) {
        int sum = accumulator + kdelta.d[b];
        // Keeps the running sum within 16 bits, so the decoder's wrap is not triggered. Index 128
        // adds 0, so at least one code always qualifies. For a first sample of 100, code 129 wins
        // with an error of 79 against 100 for code 128.
        if (sum < -32768 || sum > 32767) continue;
        int error = iabs(x - sum);
        if (best < 0 || error < besterror) best = b, besterror = error;
      }
      accumulator += kdelta.d[best];
      dst[channel * n + i] = static_cast<uint8_t>(best);
    }
  }
  *size = *size > 0 ? *size / 2 : 0;
}

void vk_sound_encodelevel2(const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  encodeadpcm(samples, dst, stereo, size, 4, [](adpcmstate &s, int x) {
    // Measures the difference in quarter steps, rounded down, so the prediction does not overshoot
    // the sample. A difference of 10 at step 7 gives 40 / 7 = 5, and the state then moves by (7 *
    // 5) >> 2 = 8.
    int m = iabs(x - s.predicted) * 4 / s.step;
    if (m > 7) m = 7;
    int code = m | (x < s.predicted ? 8 : 0);
    // Must repeat the decoder's formula exactly, rounding included, or the two predictions drift
    // apart.
    s.apply((s.step * m) >> 2, (code & 8) != 0, kindextable[code]);
    return code;
  });
}

void vk_sound_encodelevel3(const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  encodeadpcm(samples, dst, stereo, size, 2, [](adpcmstate &s, int x) {
    // One bit of magnitude: at step 7 a difference of 2 gives 8 / 7 = 1 and moves, while a
    // difference of 1 gives 0 and rests.
    int m = iabs(x - s.predicted) * 4 / s.step >= 1 ? 1 : 0;
    int code = m | (x < s.predicted ? 2 : 0);
    s.apply((s.step * m) >> 2, (code & 2) != 0, m ? 1 : -1);
    return code;
  });
}

void vk_sound_encodelevel4(const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  *size = encodelog(samples, dst, stereo, *size, 4, ks4, klog4min, klog4max);
}

void vk_sound_encodelevel5(const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  *size = encodelog(samples, dst, stereo, *size, 2, ks2, klog2min, klog2max);
}

void vk_sound_decodelevel(int level, const uint8_t **src, int16_t **dst, int stereo, int size) {
  static void (*const decoders[5])(const uint8_t **, int16_t **, int, int) = {
      vk_sound_decodelevel1, vk_sound_decodelevel2, vk_sound_decodelevel3, vk_sound_decodelevel4, vk_sound_decodelevel5};
  // Any other level leaves both pointers and the output untouched.
  if (level >= 1 && level <= 5) decoders[level - 1](src, dst, stereo, size);
}

void vk_sound_encodelevel(int level, const int16_t *samples, uint8_t *dst, int stereo, int *size) {
  static void (*const encoders[5])(const int16_t *, uint8_t *, int, int *) = {
      vk_sound_encodelevel1, vk_sound_encodelevel2, vk_sound_encodelevel3, vk_sound_encodelevel4, vk_sound_encodelevel5};
  if (level >= 1 && level <= 5) encoders[level - 1](samples, dst, stereo, size);
}

namespace {

// Back to plain samples: the stored bytes are unpacked (the encoder's byte count) and decoded.
// Data that does not unpack decodes as zero codes.
void decode(vk_tsound *sound) {
  int type = sound->crunch;
  int size = sound->size > 0 ? sound->size : 0;
  int codecsize = vk_sound_getcodecsize(type, sound->stereo, size);
  // Cleared because unpacking may be skipped or fail, and at least one byte long so that an empty
  // sound still gets a valid block.
  auto *work = static_cast<uint8_t *>(vk_mem_clearalloc(codecsize > 0 ? codecsize : 1, VK_HERE));
  if (sound->buffer && sound->crunchsize > 0 && codecsize > 0) {
    const uint8_t *src = static_cast<const uint8_t *>(sound->buffer.get());
    uint8_t *dst = work;
    vk_crunch_unpackchecked(&src, sound->crunchsize, &dst, codecsize, 0, kpackmethod);
  }
  // The packed bytes are the unpacker's source, so they can be released just after it has run.
  vk_sound_releasebuffer(sound);
  int count = 0;
  vk_array_create(&count, &sound->buffer, 1, size, VK_HERE);
  if (size > 0) {
    const uint8_t *src = work;
    // The decoder advances the pointers it is given, so it works on locals and sound->buffer keeps
    // the start of the block.
    auto *dst = static_cast<int16_t *>(sound->buffer.get());
    vk_sound_decodelevel(type, &src, &dst, sound->stereo, size);
  }
  vk_mem_dealloc(work, VK_HERE);
  sound->size = size;
  sound->crunchsize = size;
  sound->crunch = vk_sound_crunchnone;
}

void encode(vk_tsound *sound, int level) {
  int size = sound->size;
  // With no samples there is nothing to encode, so the level is recorded with zero stored bytes.
  if (size <= 0 || !sound->buffer) {
    sound->crunch = level;
    sound->crunchsize = 0;
    return;
  }
  int codecsize = vk_sound_getcodecsize(level, sound->stereo, size);
  auto *codec = static_cast<uint8_t *>(vk_mem_clearalloc(codecsize + 1, VK_HERE));
  auto *packed = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(codecsize), VK_HERE));
  // One variable carries three counts in turn: sample bytes on entry, codec bytes after encoding,
  // and packed bytes after packing.
  int bytes = size;
  vk_sound_encodelevel(level, static_cast<const int16_t *>(sound->buffer.get()), codec, sound->stereo, &bytes);
  // The plain buffer is still in place at this point, so giving up needs no restoring.
  if (bytes > 0 && vk_crunch_pack(codec, packed, 0, &bytes, kpackmethod) == 0) {
    // Nothing packed: the sound stays plain.
    vk_mem_dealloc(codec, VK_HERE);
    vk_mem_dealloc(packed, VK_HERE);
    return;
  }
  vk_mem_dealloc(codec, VK_HERE);
  vk_sound_releasebuffer(sound);
  // The packing block was sized by vk_crunch_getsize before the result was known, so it is resized
  // here to the bytes produced and then belongs to the sound.
  sound->buffer = vk_mem_realloc(packed, bytes > 0 ? bytes : 1, VK_HERE);
  sound->crunchsize = bytes;
  sound->crunch = level;
}

}  // namespace

// Going from level 2 to 4 decodes to plain samples and encodes afresh, so the losses of both
// codecs add up. An unchanged level returns early and costs no quality. Level 0 stops after
// decoding, and if packing yields nothing the sound is left plain, so the resulting type can
// differ from the one asked for.
void vk_sound_crunch(vk_tsound *sound, int level) {
  if (sound == nullptr) return;
  level = level < 0 ? 0 : (level > 5 ? 5 : level);
  if (sound->crunch == level) return;
  if (sound->crunch >= 1 && sound->crunch <= 5) {
    decode(sound);
  } else {
    sound->crunch = vk_sound_crunchnone;  // an unknown type holds plain samples
    sound->crunchsize = sound->size;
  }
  if (level >= 1) encode(sound, level);
}
