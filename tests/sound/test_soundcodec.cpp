// The five crunch codecs: the delta table, the edge cases of each layout, round trips on sox-made
// signals with their signal-to-noise floors, and decoders fed with random bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Checks the codecs at two levels: raw calls through the decode and encode helpers, and whole
// sounds through vk_sound_crunch. Hand-made codes pin down the start state, channel order and
// wrapping, and the size table ties the encoders to vk_sound_getcodecsize. Sox signals then
// measure the loss and compare the decoded bytes with a Python model. Throughout, a plain size is
// in bytes over both channels, and stereo is a flag of 0 or 1.
class SoundCodecTest : public VkEngineSuite<> {};

// Decodes to size / 2 samples. The decoder moves both pointers forward, so it gets local copies.
// The added bytes are zeros, and as a log8 code 0 stands for -32765, so using one would change the
// result visibly.
std::vector<int16_t> decode(int level, const std::vector<uint8_t> &codes, int stereo, int size) {
  std::vector<uint8_t> in(codes);
  in.resize(in.size() + 8);  // room for a decoder that would read too far to show in the values
  std::vector<int16_t> out(size / 2);
  const uint8_t *src = in.data();
  int16_t *dst = out.data();
  vk_sound_decodelevel(level, &src, &dst, stereo, size);
  return out;
}

// size is in and out: it goes in as the plain byte count and comes back as the number of code
// bytes. The returned vector keeps its full length, so the caller must cut it to size before
// passing on exact data.
std::vector<uint8_t> encode(int level, const std::vector<int16_t> &samples, int stereo, int *size) {
  std::vector<uint8_t> out(samples.size() * 2 + 8, 0);
  *size = static_cast<int>(samples.size() * 2);
  vk_sound_encodelevel(level, samples.data(), out.data(), stereo, size);
  return out;
}

// The table is not symmetric around index 128: one step up is 179, one step down -177. The order
// check matters to codecs that move an index up and down the table.
TEST_F(SoundCodecTest, DeltaTableHasItsTellingValues) {
  EXPECT_EQ(vk_sound_getdelta(0), -32765);
  EXPECT_EQ(vk_sound_getdelta(127), -177);
  EXPECT_EQ(vk_sound_getdelta(128), 0);
  EXPECT_EQ(vk_sound_getdelta(129), 179);
  EXPECT_EQ(vk_sound_getdelta(255), 32765);
  for (int i = 1; i < 256; i++) EXPECT_GT(vk_sound_getdelta(i), vk_sound_getdelta(i - 1)) << i;
}

TEST_F(SoundCodecTest, EdgeCasesOfTheLayouts) {
  struct decodecase {
    const char *what;
    int level, stereo, size;
    std::vector<uint8_t> codes;
    std::vector<int16_t> want;
  };
  const int d130 = vk_sound_getdelta(130), d131 = vk_sound_getdelta(131), d132 = vk_sound_getdelta(132);
  // In mono, 0x7f gives 12 and then falls by 28, as the step has grown; in stereo each channel
  // starts at step 7, giving 12 and -12. For log4 a code c moves the index by c - 7. The left
  // codes 8, 7, 9 reach indexes 129, 129, 131; the right starts again at 128 with that same 9 and
  // goes 130, 131, 131. The log8 sum 32765 + 32765 = 65530 wraps to -6.
  const decodecase cases[] = {
      {"log8 bytes of 128 are silence", 1, 0, 6, {128, 128, 128}, {0, 0, 0}},
      {"log8 129 raises by 179, 127 lowers by 177", 1, 0, 6, {129, 129, 127}, {179, 358, 181}},
      {"log8 stereo: left bytes, then right", 1, 1, 8, {129, 129, 127, 127}, {179, -177, 358, -354}},
      {"log8 sums keep their low 16 bits", 1, 0, 4, {255, 255}, {32765, -6}},
      {"adpcm4 starts at step 7", 2, 0, 4, {0x7f}, {12, -16}},
      {"adpcm4 stereo: high nibble left", 2, 1, 4, {0x7f}, {12, -12}},
      {"adpcm2 starts at step 7", 3, 0, 8, {0x4e}, {1, 1, 0, 0}},
      {"log4 starts at index 128", 4, 0, 4, {0x78}, {0, 179}},
      {"log4 odd stereo: the left's last code is the right's first", 4, 1, 12, {0x87, 0x98, 0x70},
       {179, int16_t(d130), 358, int16_t(d130 + d131), int16_t(358 + d131), int16_t(d130 + 2 * d131)}},
      {"log2 starts at index 128", 5, 0, 8, {0x9c}, {179, 179, int16_t(179 + d132), int16_t(179 + d132)}},
  };
  for (const decodecase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.level, c.codes, c.stereo, c.size), c.want);
  }
  // A mono sound with an odd count at level 2 or 4 ends with a byte whose low nibble is empty.
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    int size;
    std::vector<uint8_t> out = encode(level, {3000, -3000, 9000}, 0, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(out[1] & 0x0f, 0);
    EXPECT_EQ(vk_sound_getcodecsize(level, 0, 6), 2);
  }
  // Encoders return the sizes of the Part, and the crunch decodes exactly that many bytes.
  struct sizecase {
    int level, stereo, n, want;
  };
  // n counts frames. Seven stereo frames take 7 bytes in adpcm4, which puts both channels in one
  // byte, but 8 in log4, which rounds each channel up to 4.
  const sizecase sizes[] = {{1, 0, 7, 7},  {1, 1, 7, 14}, {2, 0, 7, 4}, {2, 1, 7, 7}, {3, 0, 7, 2}, {3, 1, 7, 4},
                            {4, 0, 7, 4},  {4, 1, 7, 8},  {4, 1, 8, 8}, {5, 0, 7, 2}, {5, 1, 7, 4}, {5, 1, 6, 4},
                            {5, 1, 8, 4},  {5, 0, 8, 2}};
  for (const sizecase &c : sizes) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.stereo) + " " + std::to_string(c.n));
    std::vector<int16_t> samples(c.n << c.stereo, 1234);
    int size;
    encode(c.level, samples, c.stereo, &size);
    EXPECT_EQ(size, c.want);
    // The shift binds last: 7 stereo frames give (7 * 2) << 1 = 28 plain bytes.
    EXPECT_EQ(vk_sound_getcodecsize(c.level, c.stereo, c.n * 2 << c.stereo), c.want);
  }
}

TEST_F(SoundCodecTest, CrunchMovesBetweenTypes) {
  std::vector<int16_t> samples = soxsamples("synth 0.1 sine 440 gain -6", 22050, 1);
  ASSERT_EQ(samples.size(), 2205u);
  vk_tsound *s = makesound("crunch", 22050, 0, samples);
  // Buffer addresses are kept to show that a crunch to the type already held leaves the buffer in
  // place.
  void *plainbuffer = s->buffer.get();
  vk_sound_crunch(s, 0);
  EXPECT_EQ(s->buffer.get(), plainbuffer);  // already plain: nothing happens
  vk_sound_crunch(s, 9);                    // above 5 acts as 5
  EXPECT_EQ(s->crunch, 5);
  EXPECT_EQ(s->size, 4410);
  // One eighth of 4410 bytes is about 551; the 16 allow for rounding.
  EXPECT_LT(s->crunchsize, 4410 / 8 + 16);
  void *crunched = s->buffer.get();
  vk_sound_crunch(s, 5);
  EXPECT_EQ(s->buffer.get(), crunched);
  vk_sound_crunch(s, 2);  // through plain samples
  EXPECT_EQ(s->crunch, 2);
  vk_sound_crunch(s, -3);  // below 0 acts as 0
  EXPECT_EQ(s->crunch, 0);
  EXPECT_EQ(s->crunchsize, 4410);
  // Only the count can be compared, as the samples have been through two lossy codecs.
  EXPECT_EQ(samplesof(s).size(), samples.size());
  vk_sound_crunch(nullptr, 1);
  vk_sound_free(s);
}

// Ratio of signal to error power in dB: an error of a hundredth of the amplitude gives 40. b must
// be at least as long as a. The difference is taken as int, so it can't wrap.
double snr(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < a.size(); i++) {
    signal += double(a[i]) * a[i];
    noise += double(a[i] - b[i]) * (a[i] - b[i]);
  }
  // Identical sounds have no noise to divide by, so they get a figure above any floor.
  return noise == 0 ? 999 : 10 * std::log10(signal / noise);
}

TEST_F(SoundCodecTest, RoundTripsKeepTheirSignalToNoiseFloors) {
  struct signalcase {
    const char *what;
    const char *sox;
    int channels;
    double floor[5];  // dB for levels 1 to 5
  };
  // The floors sit 1.5 dB under the figures measured (mono sine: 46.8, 31.7, 16.9, 43.5, 38.0 dB;
  // noise: 29.2, 10.7, 3.0, 6.2, -2.1 dB; stereo: 46.7, 29.6, 15.2, 42.3, 36.2 dB). The first level
  // has steps of about 180 near the middle of its table: noise, whose deltas are large, loses most.
  const signalcase cases[] = {
      {"440 Hz sine at -6 dBFS", "synth 1 sine 440 gain -6", 1, {45.3, 30.2, 15.4, 42.0, 36.5}},
      {"white noise at -18 dBFS", "synth 1 whitenoise gain -18", 1, {27.7, 9.2, 1.5, 4.7, -3.6}},
      {"stereo sines", "synth 1 sine 440 sine 660 gain -6", 2, {45.2, 28.1, 13.7, 40.8, 34.7}},
  };
  for (const signalcase &c : cases) {
    std::vector<int16_t> samples = soxsamples(c.sox, 22050, c.channels);
    ASSERT_EQ(samples.size(), 22050u * c.channels);
    for (int level = 1; level <= 5; level++) {
      SCOPED_TRACE(std::string(c.what) + " level " + std::to_string(level));
      // A new sound for each level, since crunching the last result again would add up the losses.
      vk_tsound *s = makesound("snr", 22050, c.channels - 1, samples);
      vk_sound_crunch(s, level);
      vk_sound_crunch(s, 0);
      double got = snr(samples, samplesof(s));
      std::printf("  %s, level %d: %.1f dB\n", c.what, level, got);
      EXPECT_GE(got, c.floor[level - 1]);
      vk_sound_free(s);
    }
  }
}

TEST_F(SoundCodecTest, EngineBytesDecodeAsInAModelOfTheCodecs) {
  std::string codes = tmppath("codes.bin"), samples = tmppath("model.raw");
  for (int stereo = 0; stereo <= 1; stereo++) {
    // An odd count, so that the layouts' ends are met.
    std::vector<int16_t> signal = soxsamples("synth 0.0503 sine 500 whitenoise gain -8", 22050, stereo + 1);
    ASSERT_FALSE(signal.empty());
    int size = static_cast<int>(signal.size() * 2);
    for (int level = 1; level <= 5; level++) {
      SCOPED_TRACE(std::to_string(level) + (stereo ? " stereo" : " mono"));
      int n;
      std::vector<uint8_t> bytes = encode(level, signal, stereo, &n);
      // Cuts the spare room off, so the model gets only the bytes that the encoder reported.
      bytes.resize(n);
      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before Python opens it.
      std::ofstream(codes, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), n);
      ASSERT_EQ(run("python3 " + vk_test_sourcedir() + "/tools/soundcodecmodel.py " + std::to_string(level) + " " +
                    std::to_string(stereo) + " " + std::to_string(size) + " " + codes + " " + samples),
                0);
      std::vector<uint8_t> model = readfile(samples);
      std::vector<int16_t> engine = decode(level, bytes, stereo, size);
      // The model writes raw 16-bit samples, hence two bytes for each engine value.
      ASSERT_EQ(model.size(), engine.size() * 2);
      EXPECT_EQ(memcmp(model.data(), engine.data(), model.size()), 0);
    }
  }
  unlink(codes.c_str());
  unlink(samples.c_str());
}

TEST_F(SoundCodecTest, DecodersTakeAnyBytes) {
  // A fixed seed gives the same cases on each run, so a failure can be repeated.
  std::mt19937 random(45);
  int rounds = vk_test_fuzzrounds(100000) / 50;
  for (int round = 0; round < rounds; round++) {
    int level = 1 + static_cast<int>(random() % 5);
    int stereo = static_cast<int>(random() % 2);
    int n = static_cast<int>(random() % 64);
    int size = n * 2 << stereo;
    // Exactly the computed size with no spare bytes, unlike in decode, so that the end of the
    // codes is a real limit. n may be 0, which leaves no codes at all.
    std::vector<uint8_t> codes(vk_sound_getcodecsize(level, stereo, size));
    for (uint8_t &b : codes) b = static_cast<uint8_t>(random());
    // One sample more than the decoder may write, holding a marker that must survive.
    std::vector<int16_t> out(size / 2 + 1, 0x5555);
    const uint8_t *src = codes.data();
    int16_t *dst = out.data();
    vk_sound_decodelevel(level, &src, &dst, stereo, size);
    // The decoder may stop before the last code byte but not go past it, while the output must be
    // filled exactly.
    ASSERT_LE(src, codes.data() + codes.size());
    ASSERT_EQ(dst, out.data() + size / 2);
    ASSERT_EQ(out.back(), 0x5555);
  }
}

}  // namespace
