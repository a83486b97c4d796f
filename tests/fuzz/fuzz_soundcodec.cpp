// The sound codecs: the first byte chooses the level (0-7: 1 to 5 are the codecs, the others do
// nothing) and bit 3 the channels, the next two the byte size of the samples (0-16383); the rest
// is the codec's bytes, decoded from a heap block exactly as long as the level takes for that size
// (inputs too short for it are padded with zeros) into one exactly as long as the samples. The
// samples are encoded again and the codec's bytes decoded once more.
#include <cstring>

#include "core/vk_mem.h"
#include "sound/vk_sound.h"
#include "vk_fuzz.h"

namespace {

// A heap block of n bytes (at least one) holding the first n of the given ones, zeros past them.
uint8_t *block(const uint8_t *data, size_t size, int n) {
  auto *p = static_cast<uint8_t *>(vk_mem_clearalloc(n > 0 ? n : 1, VK_HERE));
  if (n > 0 && size > 0) memcpy(p, data, size < static_cast<size_t>(n) ? size : n);
  return p;
}

// Decodes codec bytes into the samples: every byte read and every sample written, no further.
void decode(int level, const uint8_t *codec, int codecsize, int16_t *samples, int stereo, int size) {
  const uint8_t *src = codec;
  int16_t *dst = samples;
  vk_sound_decodelevel(level, &src, &dst, stereo, size);
  if (level < 1 || level > 5) {
    if (src != codec || dst != samples) __builtin_trap();
    return;
  }
  int frames = size >> (stereo + 1);
  if (src - codec > codecsize || dst - samples != frames << stereo) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  vk_fuzzinput in{data, size};
  int form = in.byte();
  int level = form & 7, stereo = (form >> 3) & 1;
  int bytes = in.word16() & 0x3fff;
  int before = vk_fuzz_blocks();
  int codecsize = vk_sound_getcodecsize(level, stereo, bytes);
  uint8_t *codec = block(in.data, in.size, codecsize);
  auto *samples = reinterpret_cast<int16_t *>(block(nullptr, 0, bytes));
  decode(level, codec, codecsize, samples, stereo, bytes);
  if (level >= 1 && level <= 5) {
    // The encoder writes what the level takes for that size, and its own bytes decode.
    uint8_t *again = block(nullptr, 0, codecsize);
    int n = bytes;
    vk_sound_encodelevel(level, samples, again, stereo, &n);
    if (n != codecsize) __builtin_trap();
    decode(level, again, codecsize, samples, stereo, bytes);
    vk_mem_dealloc(again, VK_HERE);
  }
  vk_mem_dealloc(samples, VK_HERE);
  vk_mem_dealloc(codec, VK_HERE);
  vk_fuzz_checkblocks(before, "soundcodec");
  return 0;
}
