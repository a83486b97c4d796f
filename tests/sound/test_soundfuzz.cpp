// The SOUN reader and the codec streams fed with mutated fixtures: sizes, counts, PACK, CSZE and
// random bytes, through load, decoding and play. Nothing may crash or read outside its blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "driver/vk_driversound.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Damages small valid SOUN files and pushes them through loading, decoding and playing; a second
// test bypasses the file format and gives the decoder random bytes directly. A damaged file may be
// refused, but one that loads must decode to exactly the size it holds. Both tests seed their
// generator with a constant, so a failing round returns in the next run with the same number of
// rounds.
class SoundFuzzTest : public VkEngineSuite<> {};

// Offsets of the int32 values and chunk sizes of a fixture: every 4-byte tag is followed by a
// size, and value chunks hold one int.
std::vector<size_t> sizeoffsets(const std::vector<uint8_t> &b) {
  // Each offset returned leaves four bytes inside b, since i + 8 is checked for the size and i +
  // 12 for the value; a caller can therefore write an int32 there. The scan goes byte by byte, so
  // tags are found at unaligned places too.
  std::vector<size_t> at;
  static const char *const tags[] = {"SOUN", "VERS", "PACK", "NAME", "FREQ", "STER", "SIZE", "CSZE", "SAMP"};
  for (size_t i = 0; i + 8 <= b.size(); i++)
    for (const char *t : tags)
      if (memcmp(&b[i], t, 4) == 0) {
        at.push_back(i + 4);
        if (i + 12 <= b.size() && strcmp(t, "SOUN") && strcmp(t, "NAME") && strcmp(t, "SAMP")) at.push_back(i + 8);
      }
  return at;
}

TEST_F(SoundFuzzTest, MutatedChunksLoadDecodeAndPlay) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  vk_sound_clearmodule();
  vk_sound_init();
  // The seeds: plain and crunched chunks of each layout.
  std::vector<std::vector<uint8_t>> seeds;
  std::mt19937 random(4545);
  const int versions[] = {absent, 6000, 6225, 6227, 8530, 0x3400};
  for (int level = 0; level <= 5; level++)
    for (int stereo = 0; stereo <= 1; stereo++) {
      // The count covers both channels: level 2 in stereo gives (37 + 10) << 1 = 94 values, 47 for
      // each channel.
      std::vector<int16_t> samples((37 + level * 5) << stereo);
      for (int16_t &x : samples) x = static_cast<int16_t>(random() % 20000 - 10000);
      vk_tsound *s = makesound("seed", 22050, stereo, samples);
      vk_sound_crunch(s, level);
      soun f;
      f.version = level ? 8530 : versions[(level + stereo * 3) % 6];
      f.pack = level;
      f.stereo = stereo;
      f.size = s->size;
      if (level) f.csze = s->crunchsize;
      const auto *p = static_cast<const uint8_t *>(s->buffer.get());
      // An uncrunched sound has crunchsize equal to size, so this one copy serves both kinds of
      // seed.
      f.samp.assign(p, p + s->crunchsize);
      seeds.push_back(sounbytes(f));
      vk_sound_free(s);
    }
  const int interesting[] = {0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 4096, 65536, INT_MAX, INT_MIN, 0x7ffffff0, -8};
  int rounds = vk_test_fuzzrounds(100000);
  int loaded = 0;
  std::string out = vk_test_capture([&] {
    for (int round = 0; round < rounds; round++) {
      std::vector<uint8_t> b = seeds[random() % seeds.size()];
      std::vector<size_t> at = sizeoffsets(b);
      int mutations = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < mutations; k++) {
        switch (random() % 4) {
          case 0: {  // a size or a value
            // Half of the values come from the limits above, the others lie in -50..349.
            int32_t v = random() % 2 ? interesting[random() % (sizeof interesting / sizeof *interesting)]
                                     : static_cast<int32_t>(random() % 400) - 50;
            memcpy(&b[at[random() % at.size()]], &v, 4);
            break;
          }
          case 1: b[random() % b.size()] = static_cast<uint8_t>(random()); break;
          // Keeps at least one byte, so the % b.size() of a later mutation never divides by zero.
          case 2: b.resize(random() % b.size() + 1); break;
          default: {  // the bytes of the samples
            size_t from = b.size() > 600 ? b.size() - 600 : 0;
            b[from + random() % (b.size() - from)] ^= static_cast<uint8_t>(1 << (random() % 8));
          }
        }
        // A cut or an overwritten tag makes the old offsets stale, and writing through them could
        // leave the vector. With no tag left, case 0 would take a remainder by zero, hence the
        // break.
        at = sizeoffsets(b);
        if (at.empty()) break;
      }
      memoryfile file("fuzz.snd", b);
      vk_tsound *s = vk_sound_load("fuzz.snd");
      if (s == nullptr) continue;
      loaded++;
      vk_sound_crunch(s, 0);
      // A failed ASSERT leaves only the lambda: the loaded check and vk_sound_reset() below still
      // run.
      ASSERT_EQ(s->crunchsize, s->size);
      if (round % 16 == 0) {
        int v = vk_sound_playvoice2d(s, 255, 256, 0, vk_soundvoice_flaglockvoice);
        vk_sound_stop(v);
      }
      vk_sound_free(s);
    }
  });
  // If nearly every file were refused, decoding would go untested; of 100,000 rounds more than
  // 5,000 must load.
  EXPECT_GT(loaded, rounds / 20);
  vk_sound_reset();
}

TEST_F(SoundFuzzTest, RandomCrunchedBuffersDecode) {
  std::mt19937 random(454545);
  int rounds = vk_test_fuzzrounds(100000) / 100;
  std::string out = vk_test_capture([&] {
    for (int round = 0; round < rounds; round++) {
      int stereo = static_cast<int>(random() % 2);
      vk_tsound *s = vk_sound_create("random", 22050, stereo, static_cast<int>(random() % 300));
      vk_sound_releasebuffer(s);
      s->crunch = 1 + static_cast<int>(random() % 5);
      s->crunchsize = static_cast<int>(random() % 200);
      // With a crunchsize of 0 no block is attached, so a sound marked as crunched but without
      // data is tried as well.
      if (s->crunchsize > 0) {
        auto *p = static_cast<uint8_t *>(vk_mem_alloc(s->crunchsize, VK_HERE));
        for (int i = 0; i < s->crunchsize; i++) p[i] = static_cast<uint8_t>(random());
        // A random first byte falls in 0..6 in only 7 of 256 cases; half of the rounds force it
        // there.
        if (random() % 2) p[0] = static_cast<uint8_t>(random() % 7);  // a method byte
        s->buffer = p;
      }
      // The damaged data goes to a random level 0..5 first and to 0 afterwards; whatever the first
      // call made of it, the sizes must agree at the end.
      vk_sound_crunch(s, static_cast<int>(random() % 6));
      vk_sound_crunch(s, 0);
      ASSERT_EQ(s->crunchsize, s->size);
      vk_sound_free(s);
    }
  });
}

}  // namespace
