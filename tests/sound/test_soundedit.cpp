// Sample editing: the cases of each operation, and convert, smooth and normalize against a model
// of their rules on sox-made sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "math/vk_math.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Runs edits on small hand-made sounds and compares all resulting samples, then checks filters,
// rate conversion and normalisation on a sox signal. The expected values there come from
// modelsmooth and modelconvert, which work on one channel of plain ints. Comparisons are exact, so
// rounding direction and the order of steps in the models are part of what is tested. Positions
// and counts given to the edits are in frames, while the sample lists hold interleaved values.
class SoundEditTest : public VkEngineSuite<> {};

// One row: before is edited in place at 8000 Hz and must equal after. edit is a plain function
// pointer, so a lambda in the table can't capture anything.
struct editcase {
  const char *what;
  int stereo;
  std::vector<int16_t> before;
  void (*edit)(vk_tsound *);
  std::vector<int16_t> after;
};

// Insert and delete take the count first, then the position: deleting 2 at 1 turns 1, 2, 3, 4, 5
// into 1, 4, 5. Inserting at the end is allowed, one past it does nothing, and neither does a
// delete that would run over the end.
TEST_F(SoundEditTest, OperationsFollowTheirRules) {
  // Rounding differs by operation. Stereo to mono rounds down, so -7 and 0 give -4; halving the
  // rate rounds toward zero and gives -3, and drops the unpaired last sample. Normalising 100 by
  // 32767 / 16384 gives 199.99, cut to 199. Silence reaches up to 2048 inclusive, so 2100 counts
  // as loud. When the rate doubles, the last -7 blends with an assumed 0 into -3.
  const editcase cases[] = {
      {"setsample on mono stores the mean", 0, {0, 0}, [](vk_tsound *s) { vk_sound_setsample(s, 1, 100, 201); }, {0, 150}},
      {"setsample saturates", 1, {0, 0}, [](vk_tsound *s) { vk_sound_setsample(s, 0, 40000, -40000); }, {32767, -32768}},
      {"setsample out of range", 0, {1, 2}, [](vk_tsound *s) { vk_sound_setsample(s, 2, 9, 9); }, {1, 2}},
      {"clear", 1, {1, 2, 3, 4}, vk_sound_clear, {0, 0, 0, 0}},
      {"insertsample", 1, {1, 2, 3, 4}, [](vk_tsound *s) { vk_sound_insertsample(s, 2, 1); }, {1, 2, 0, 0, 0, 0, 3, 4}},
      {"insertsample appends", 0, {1, 2}, [](vk_tsound *s) { vk_sound_insertsample(s, 1, 2); }, {1, 2, 0}},
      {"insertsample past the end", 0, {1, 2}, [](vk_tsound *s) { vk_sound_insertsample(s, 1, 3); }, {1, 2}},
      {"deletesample", 0, {1, 2, 3, 4, 5}, [](vk_tsound *s) { vk_sound_deletesample(s, 2, 1); }, {1, 4, 5}},
      {"deletesample past the end does nothing", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       [](vk_tsound *s) { vk_sound_deletesample(s, 10, 12 - 5); }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"changevolume", 0, {100, -100, 30000}, [](vk_tsound *s) { vk_sound_changevolume(s, 1.5f); }, {150, -150, 32767}},
      {"normalize doubles a peak of 16384", 1, {16384, -8192, 100, 3},
       [](vk_tsound *s) { vk_sound_normalize(s, 32767); }, {32767, -16383, 199, 5}},
      {"normalize of silence", 0, {0, 0}, [](vk_tsound *s) { vk_sound_normalize(s, 32767); }, {0, 0}},
      {"removesilence keeps the one loud sample", 0, {5, -2048, 3000, 2048, 0},
       vk_sound_removesilence, {3000}},
      {"removesilence of a quiet sound empties it", 0, {5, -2048, 2000}, vk_sound_removesilence, {}},
      {"removesilence in stereo", 1, {0, 0, 0, 2100, 9, 9, 0, 0}, vk_sound_removesilence, {0, 2100}},
      {"generatesinus starts at the last sample", 0, {0, 0, 0, 0},
       [](vk_tsound *s) { vk_sound_generatesinus(s, 2000, 1000); },
       {int16_t(vk_math_getfsin(3 * 2000 * 8192 / 8000) * 1000), int16_t(vk_math_getfsin(2 * 2000 * 8192 / 8000) * 1000),
        int16_t(vk_math_getfsin(2048) * 1000), 0}},
      {"generatesquare", 0, {0, 0, 0, 0}, [](vk_tsound *s) { vk_sound_generatesquare(s, 3000, 500); },
       {-500, 500, -500, -500}},
      {"convert stereo to mono averages", 1, {10, 20, -7, 0}, [](vk_tsound *s) { vk_sound_convert(s, 8000, 0); }, {15, -4}},
      {"convert mono to stereo duplicates", 0, {10, -7}, [](vk_tsound *s) { vk_sound_convert(s, 8000, 1); },
       {10, 10, -7, -7}},
      {"convert to half the rate averages pairs", 0, {10, 20, -7, 0, 5}, [](vk_tsound *s) { vk_sound_convert(s, 4000, 0); },
       {15, -3}},
      {"convert to twice the rate interpolates", 0, {10, 20, -7}, [](vk_tsound *s) { vk_sound_convert(s, 16000, 0); },
       {10, 15, 20, 6, -7, -3}},
  };
  // Every operation works on plain samples: a crunched sound is decoded first.
  vk_tsound *crunched = makesound("crunched", 8000, 0, std::vector<int16_t>(64, 3000));
  vk_sound_crunch(crunched, 2);
  vk_sound_setsample(crunched, 0, 7, 7);
  EXPECT_EQ(crunched->crunch, 0);
  // Back to 64 samples of 2 bytes: the edit leaves the sound plain and does not crunch it again.
  EXPECT_EQ(crunched->crunchsize, 128);
  EXPECT_EQ(samplesof(crunched)[0], 7);
  vk_sound_free(crunched);
  for (const editcase &c : cases) {
    SCOPED_TRACE(c.what);
    vk_tsound *s = makesound("edit", 8000, c.stereo, c.before);
    c.edit(s);
    EXPECT_EQ(s->crunch, 0);
    EXPECT_EQ(samplesof(s), c.after);
    // An edit that changes the length must update both sizes, or they would disagree for plain
    // samples.
    EXPECT_EQ(s->crunchsize, s->size);
    vk_sound_free(s);
  }
}

TEST_F(SoundEditTest, TwoSoundOperations) {
  vk_tsound *a = makesound("a", 8000, 1, {1, 2, 3, 4, 5, 6});
  vk_tsound *b = makesound("b", 8000, 0, {100, 30000});
  vk_sound_copysound(a, b, 2);  // only the first sample fits
  EXPECT_EQ(samplesof(a), (std::vector<int16_t>{1, 2, 3, 4, 100, 100}));
  // Mixing starts at frame 0, spreads the mono source to both channels and leaves frames past its
  // end alone.
  vk_sound_mixsound(a, b);
  EXPECT_EQ(samplesof(a), (std::vector<int16_t>{101, 102, 30003, 30004, 100, 100}));
  // Source and target may be the same sound; 30003 doubled is held at 32767 instead of wrapping.
  vk_sound_mixsound(a, a);
  EXPECT_EQ(samplesof(a), (std::vector<int16_t>{202, 204, 32767, 32767, 200, 200}));
  vk_sound_appendsound(a, b, 1);  // raw bytes: one stereo frame
  EXPECT_EQ(samplesof(a), (std::vector<int16_t>{202, 204, 100, 30000, 32767, 32767, 200, 200}));
  // Inserts the sound into itself at its end, so its 4 frames become 8.
  vk_sound_appendsound(a, a, 4);
  EXPECT_EQ(vk_sound_getnbsample(a), 8);
  vk_sound_appendsound(a, b, 9);  // beyond the end
  EXPECT_EQ(vk_sound_getnbsample(a), 8);
  int l = 5, r = 5;
  vk_sound_getsample(nullptr, 0, &l, &r);
  EXPECT_EQ(l + r, 0);
  vk_sound_getsample(b, 1, &l, &r);
  EXPECT_EQ(l, 30000);
  EXPECT_EQ(r, 30000);
  // The conversion keeps the name and the header.
  vk_sound_addref(b);
  vk_sound_convert(b, 8000, 0);  // the same: nothing
  // The rate is raised to 1, and 2 samples at 8000 Hz then come to less than one, so the sound
  // ends up empty.
  vk_sound_convert(b, 0, 0);     // to 1 Hz
  EXPECT_EQ(b->freq, 1);
  EXPECT_EQ(b->size, 0);
  EXPECT_STREQ(b->name, "b");
  EXPECT_EQ(b->header.ref, 1);
  vk_sound_free(b);
  vk_sound_free(b);
  vk_sound_free(a);
}

// The model of the Part's filters, conversion and normalisation on one channel.
std::vector<int> modelsmooth(std::vector<int> v, bool more) {
  int n = static_cast<int>(v.size());
  // Samples outside the sound count as 0. v is captured by reference, so reads see values already
  // changed.
  auto at = [&](int i) { return i >= 0 && i < n ? v[i] : 0; };
  // Works in place from left to right, so the left neighbours are already filtered and the right
  // ones are not; the order changes the result. Plain smoothing of 0, 160, 0 gives 30, then (1280
  // + 90) >> 4 = 85, then 17. Both sets of weights add up to 16, which the shift divides out.
  for (int i = 0; i < n; i++)
    v[i] = more ? (4 * v[i] + 2 * (at(i - 1) + at(i + 1) + at(i - 2) + at(i + 2)) + at(i - 3) + at(i + 3) + at(i - 4) +
                   at(i + 4)) >> 4
                : (8 * v[i] + 3 * (at(i - 1) + at(i + 1)) + at(i - 2) + at(i + 2)) >> 4;
  return v;
}

// Steps through the source by from / to. p is a float that gathers rounding error, so using double
// or computing i * ratio could change single samples and break the exact comparison.
std::vector<int> modelconvert(const std::vector<int> &v, int from, int to) {
  int n = static_cast<int>(double(v.size()) * to / from);
  auto at = [&](int i) { return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : 0; };
  std::vector<int> out;
  float ratio = float(from) / float(to), p = 0;
  if (to < from) {
    for (int i = 0; i < n; i++) {
      int a = int(p);
      p += ratio;
      int b = int(p);
      int64_t s = at(a);
      // Averages the source samples from a up to but not including b. From 22050 to 8000 the step
      // is 2.75625, so the first value covers samples 0 and 1, the second 2, 3 and 4.
      for (int k = a + 1; k < b; k++) s += at(k);
      out.push_back(static_cast<int>(b - a > 1 ? s / (b - a) : s));
    }
  } else {
    int cur = at(0);
    for (int i = 0; i < n; i++) {
      out.push_back(cur);
      p += ratio;
      int u = int(p);
      // Prepares the next output. A fraction under 1/256 takes the sample as it is; otherwise the
      // blend is cut toward zero, so halfway from 20 to -7 is 6.
      cur = p - float(u) >= 1.0f / 256 ? int(float(at(u)) + float(at(u + 1) - at(u)) * (p - float(u))) : at(u);
    }
  }
  return out;
}

std::vector<int> asints(vk_tsound *s) {
  std::vector<int16_t> v = samplesof(s);
  return std::vector<int>(v.begin(), v.end());
}

TEST_F(SoundEditTest, FiltersConversionAndNormalisationEqualTheModel) {
  std::vector<int16_t> samples = soxsamples("synth 0.2 sine 300 whitenoise gain -10", 22050, 1);
  ASSERT_EQ(samples.size(), 4410u);
  std::vector<int> v(samples.begin(), samples.end());
  for (bool more : {false, true}) {
    vk_tsound *s = makesound("smooth", 22050, 0, samples);
    more ? vk_sound_smoothmore(s) : vk_sound_smooth(s);
    EXPECT_EQ(asints(s), modelsmooth(v, more)) << more;
    vk_sound_free(s);
  }
  // 22051 hardly differs from the source rate, so each step is just under one sample and the 4410
  // samples stay 4410.
  for (int to : {11025, 8000, 44100, 48000, 22051}) {
    vk_tsound *s = makesound("convert", 22050, 0, samples);
    vk_sound_convert(s, to, 0);
    EXPECT_EQ(s->freq, to);
    EXPECT_EQ(asints(s), modelconvert(v, 22050, to)) << to;
    vk_sound_free(s);
  }
  vk_tsound *s = makesound("normalize", 22050, 0, samples);
  vk_sound_normalize(s, 20000);
  int peak = 0;
  for (int x : v) peak = std::max(peak, std::abs(x));
  std::vector<int> want;
  // Multiplies before dividing, so only the final result is cut toward zero.
  for (int x : v) want.push_back(static_cast<int>(int64_t(20000) * x / peak));
  EXPECT_EQ(asints(s), want);
  vk_sound_free(s);
}

}  // namespace
