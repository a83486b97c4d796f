// Sound output: the voices and the stream as heard through SDL's disk audio driver (signed
// 16-bit stereo at 44,100 Hz written to a file in real time), aligned on the first frame that is
// not silent and compared sample by sample with values worked out by hand; and the voice table's
// rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_teststream.h"
#include "driver/vk_driversound.h"
#include "sound/vk_sound.h"

namespace {

struct frame {
  int left;
  int right;
};

class SoundTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    file = vk_test_binarydir() + "/tests/sound_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_EQ(vk_driver_soundinit(), 0);
  }
  void TearDown() override {
    vk_driver_soundreset();
    for (vk_tsound *s : sounds) vk_sound_free(s);
    unlink(file.c_str());
    VkEngineTest::TearDown();
  }

  vk_tsound *make(int freq, int stereo, const std::vector<int16_t> &samples) {
    vk_tsound *s = vk_sound_create("test", freq, stereo, static_cast<int>(samples.size()) >> stereo);
    memcpy(vk_sound_getbuffer(s), samples.data(), samples.size() * 2);
    sounds.push_back(s);
    return s;
  }

  // Ends the output after ms milliseconds and gives what it played from its first frame that is
  // not silent on.
  std::vector<frame> heard(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    vk_driver_soundreset();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<frame> frames;
    const auto *p = reinterpret_cast<const int16_t *>(bytes.data());
    size_t n = bytes.size() / 4, first = 0;
    while (first < n && p[2 * first] == 0 && p[2 * first + 1] == 0) first++;
    for (size_t i = first; i < n; i++) frames.push_back({p[2 * i], p[2 * i + 1]});
    return frames;
  }

  std::string file;
  std::vector<vk_tsound *> sounds;
};

// A mono ramp that starts away from silence.
std::vector<int16_t> ramp(int n, int start, int stepsize) {
  std::vector<int16_t> r;
  for (int i = 0; i < n; i++) r.push_back(static_cast<int16_t>(start + i * stepsize));
  return r;
}

struct playcase {
  const char *what;
  int freq, volume, pitch, panning;
  int nbframe;                                 // frames expected
  int (*left)(const std::vector<int16_t> &, int);   // expected frame i of the ramp
  int (*right)(const std::vector<int16_t> &, int);
};

int same(const std::vector<int16_t> &s, int i) { return s[i]; }
int gain128(const std::vector<int16_t> &s, int i) { return (s[i] * 16461) >> 15; }  // -598 mB
int gainfar(const std::vector<int16_t> &s, int i) { return (s[i] * 1740) >> 15; }   // -2550 mB
int everysecond(const std::vector<int16_t> &s, int i) { return s[2 * i]; }
// Half the rate: every frame twice, the second one half-way to the next (interpolated).
int halfrate(const std::vector<int16_t> &s, int i) {
  int a = s[i / 2], b = s[i / 2 + 1];
  return i % 2 ? a + (((b - a) * 32768) >> 16) : a;
}

TEST_F(SoundTest, OneVoiceFollowsTheMixingLaw) {
  const playcase cases[] = {
      {"pitch 256, volume 255, pan 0", 44100, 255, 256, 0, 4000, same, same},
      {"volume 128", 44100, 128, 256, 0, 4000, gain128, gain128},
      {"pan +255 lowers the left", 44100, 255, 256, 255, 4000, gainfar, same},
      {"pan -255 lowers the right", 44100, 255, 256, -255, 4000, same, gainfar},
      {"pitch 512", 44100, 255, 512, 0, 1999, everysecond, everysecond},
      {"22,050 Hz", 22050, 255, 256, 0, 7990, halfrate, halfrate},
  };
  std::vector<int16_t> samples = ramp(4000, 1000, 7);
  for (const playcase &c : cases) {
    SCOPED_TRACE(c.what);
    if (!vk_driver_issoundenabled()) {
      ASSERT_EQ(vk_driver_soundinit(), 0);
    }
    vk_tsound *s = make(c.freq, 0, samples);
    vk_driver_soundplay(s, c.volume, c.pitch, c.panning, 0);
    std::vector<frame> got = heard(250);
    ASSERT_GE(got.size(), static_cast<size_t>(c.nbframe));
    int bad = 0;
    for (int i = 0; i < c.nbframe && bad < 3; i++)
      if (got[i].left != c.left(samples, i) || got[i].right != c.right(samples, i)) {
        ADD_FAILURE() << "frame " << i << ": " << got[i].left << ", " << got[i].right << " instead of "
                      << c.left(samples, i) << ", " << c.right(samples, i);
        bad++;
      }
    // Then silence: a one-shot ends with its sample.
    for (size_t i = c.nbframe + 20; i < got.size(); i++) ASSERT_EQ(got[i].left | got[i].right, 0) << "frame " << i;
  }
}

TEST_F(SoundTest, StereoSamplesKeepTheirChannels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 3000; i++) {
    samples.push_back(static_cast<int16_t>(500 + i));
    samples.push_back(static_cast<int16_t>(-500 - 2 * i));
  }
  vk_driver_soundplay(make(44100, 1, samples), 255, 256, 0, 0);
  std::vector<frame> got = heard(200);
  ASSERT_GE(got.size(), 3000u);
  for (int i = 0; i < 3000; i++) {
    ASSERT_EQ(got[i].left, samples[2 * i]) << i;
    ASSERT_EQ(got[i].right, samples[2 * i + 1]) << i;
  }
}

TEST_F(SoundTest, TwoVoicesAddAndClip) {
  std::vector<int16_t> a(2000, 20000), b(2000, 15000), c(2000, -30000);
  b[0] = 1;  // the first frame shows where the voices start: 20001
  vk_driver_soundholdmixing(1);
  vk_driver_soundplay(make(44100, 0, a), 255, 256, 0, 0);
  vk_driver_soundplay(make(44100, 0, b), 255, 256, 0, 0);
  vk_driver_soundholdmixing(0);
  std::vector<frame> got = heard(150);
  ASSERT_GE(got.size(), 2000u);
  EXPECT_EQ(got[0].left, 20001);
  for (int i = 1; i < 2000; i++) ASSERT_EQ(got[i].left, 32767) << i;

  ASSERT_EQ(vk_driver_soundinit(), 0);
  vk_driver_soundholdmixing(1);
  vk_driver_soundplay(make(44100, 0, c), 255, 256, 0, 0);
  vk_driver_soundplay(make(44100, 0, c), 255, 256, 0, 0);
  vk_driver_soundholdmixing(0);
  got = heard(150);
  ASSERT_GE(got.size(), 2000u);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(got[i].right, -32768) << i;
}

TEST_F(SoundTest, ALoopWrapsWithoutAGap) {
  std::vector<int16_t> samples = ramp(300, 100, 11);
  int v = vk_driver_soundplay(make(44100, 0, samples), 255, 256, 0, vk_soundvoice_flagloop);
  EXPECT_GE(v, 0);
  std::vector<frame> got = heard(150);
  ASSERT_GE(got.size(), 3000u);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(got[i].left, samples[i % 300]) << i;
}

TEST_F(SoundTest, TheStreamArrivesUnbroken) {
  // A ramp in blocks of half the stream buffer, each given as soon as it is due.
  const int half = 4096;  // bytes: 2048 mono frames
  const int blocks = 12;
  std::vector<int16_t> all = ramp(half / 2 * blocks, 1, 1);
  vk_test_streamatpaces(40, [&] {
    vk_streamheard result;
    vk_driver_soundreset();
    if (vk_driver_soundinit() != 0) {
      result.difference = "no sound output";
      return result;
    }
    static int16_t block[half / 2];
    static int16_t silence[half / 2];
    memcpy(block, all.data(), half);
    EXPECT_EQ(vk_driver_soundinitdoublebuffer(block, 44100, 0, half, 255, 0), 0);
    EXPECT_EQ(vk_driver_soundinitdoublebuffer(block, 44100, 0, half, 255, 0), -1) << "a stream runs already";
    for (int b = 1; b < blocks;) {
      memcpy(block, all.data() + b * half / 2, half);
      if (vk_driver_soundwritedoublebuffer(block, 255, 0) == 1)
        b++;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Silence after the last block: the first fill is due when the last block starts, the second
    // once it has played.
    for (int tail = 0; tail < 2;)
      if (vk_driver_soundwritedoublebuffer(silence, 255, 0) == 1)
        tail++;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    vk_driver_soundresetdoublebuffer();
    EXPECT_EQ(vk_driver_soundwritedoublebuffer(block, 255, 0), -1);
    std::vector<int16_t> left;
    for (const frame &f : heard(50)) left.push_back(static_cast<int16_t>(f.left));
    return vk_test_streamcompare(left.data(), left.size(), all, half / 2);
  });
}

// The stream's voice stopped from outside and then taken by another play: the next refill ends
// the stream without writing into the other voice's (shorter) sample or stopping it.
TEST_F(SoundTest, AStreamWhoseVoiceWasTakenEnds) {
  static int16_t block[2048];
  ASSERT_EQ(vk_driver_soundinitdoublebuffer(block, 44100, 0, sizeof block, 255, 0), 0);
  vk_driver_soundstop(0);
  vk_tsound *s = make(44100, 0, ramp(4, 1, 1));
  ASSERT_EQ(vk_driver_soundplay(s, 255, 300, 0, vk_soundvoice_flaglockvoice), 0);
  EXPECT_EQ(vk_driver_soundwritedoublebuffer(block, 255, 0), -1);
  EXPECT_EQ(vk_driver_soundgetpitch(0), 300) << "the other voice is kept";
  EXPECT_EQ(vk_driver_soundinitdoublebuffer(block, 44100, 0, sizeof block, 255, 0), 0) << "a new stream may start";
}

TEST_F(SoundTest, VoiceTableRules) {
  std::vector<int16_t> samples = ramp(44100, 1, 0);  // one second
  vk_tsound *s = make(44100, 0, samples);
  // The seventeenth one-shot takes voice 0 (flag 0 gives -1, lockvoice the voice number).
  for (int i = 0; i < 16; i++) EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, 0), -1);
  for (int v = 0; v < 16; v++) EXPECT_EQ(vk_driver_soundgetstate(v), vk_soundstate_playing) << v;
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 0);
  // Voice 0 is kept now: the next take-over goes to voice 1.
  EXPECT_EQ(vk_driver_soundplay(s, 100, 256, 0, vk_soundvoice_flaglockvoice), 1);
  EXPECT_EQ(vk_driver_soundgetvolume(1), 100);
  for (int v = 0; v < 16; v++) vk_driver_soundstop(v);

  // Flag 0 gives -1 yet the voice plays until the mixer frees it.
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, 0), -1);
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_playing);
  vk_driver_soundmixer();
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_playing);
  vk_driver_soundstop(0);
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_stopped);

  // All sixteen kept: no voice is left.
  const int keeps[] = {vk_soundvoice_flaglockvoice, vk_soundvoice_flagloop, vk_soundvoice_flaghighlevel | vk_soundvoice_flaglockvoice};
  for (int i = 0; i < 16; i++) EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, keeps[i % 3]), i);
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, 0), -1);
  for (int v = 0; v < 16; v++) vk_driver_soundstop(v);

  // Clamping: pan -300 is stored as -255, pitch and volume likewise.
  int v = vk_driver_soundplay(s, 300, 9000, -300, vk_soundvoice_flaglockvoice);
  EXPECT_EQ(vk_driver_soundgetpanning(v), -255);
  EXPECT_EQ(vk_driver_soundgetpitch(v), 8192);
  EXPECT_EQ(vk_driver_soundgetvolume(v), 255);
  vk_driver_soundupdate(v, -5, 128, 40);
  EXPECT_EQ(vk_driver_soundgetvolume(v), 0);
  EXPECT_EQ(vk_driver_soundgetpitch(v), 128);
  EXPECT_EQ(vk_driver_soundgetpanning(v), 40);

  // Pause and resume of a kept one-shot: it goes on where it was, and does not loop.
  vk_driver_soundpause(v);
  EXPECT_EQ(vk_driver_soundgetstate(v), vk_soundstate_paused);
  int pos = vk_driver_soundgetpos(v);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(vk_driver_soundgetpos(v), pos);
  vk_driver_soundresume(v);
  EXPECT_EQ(vk_driver_soundgetstate(v), vk_soundstate_playing);
  vk_driver_soundstop(v);

  // Pausing a voice nobody keeps frees it.
  vk_driver_soundplay(s, 255, 256, 0, 0);
  vk_driver_soundpause(0);
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_stopped);
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 0) << "voice 0 is free again";

  // Voices outside the table, and a null sound.
  EXPECT_EQ(vk_driver_soundgetstate(-1), 0);
  EXPECT_EQ(vk_driver_soundgetpos(16), 0);
  vk_driver_soundstop(99);
  EXPECT_EQ(vk_driver_soundplay(nullptr, 255, 256, 0, vk_soundvoice_flaglockvoice), -1);

  // A second init gives -1 and clears the enabled flag; the output goes on for play and stop.
  EXPECT_EQ(vk_driver_soundinit(), -1);
  EXPECT_EQ(vk_driver_issoundenabled(), 0);
  EXPECT_EQ(vk_driver_soundgetvolume(0), 0);
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 1);
  vk_driver_soundstop(1);
  EXPECT_EQ(vk_driver_soundgetstate(1), vk_soundstate_stopped);
  // The reset still ends the output, and a new init works.
  vk_driver_soundreset();
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), -1);
  EXPECT_EQ(vk_driver_soundinit(), 0);
  EXPECT_EQ(vk_driver_issoundenabled(), 1);
}

TEST_F(SoundTest, AFinishedOneShotIsReapedAndAPausedLoopResumesLooping) {
  std::vector<int16_t> samples = ramp(441, 1, 1);  // 10 ms
  vk_tsound *s = make(44100, 0, samples);
  vk_driver_soundplay(s, 255, 256, 0, 0);
  int loop = vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flagloop);
  ASSERT_EQ(loop, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_stopped);
  vk_driver_soundmixer();
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 0) << "the mixer freed voice 0";
  EXPECT_EQ(vk_driver_soundgetstate(loop), vk_soundstate_playing);
  vk_driver_soundpause(loop);
  vk_driver_soundresume(loop);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(vk_driver_soundgetstate(loop), vk_soundstate_playing) << "a looping voice resumes looping";
  // A kept one-shot that ended stays in use until stopped.
  EXPECT_EQ(vk_driver_soundgetstate(0), vk_soundstate_stopped);
  vk_driver_soundmixer();
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 2);
  // A paused kept one-shot resumes as a one-shot: it ends with its sample.
  vk_driver_soundpause(2);
  vk_driver_soundresume(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(vk_driver_soundgetstate(2), vk_soundstate_stopped);
}

TEST(SoundVolume, HundredthsOfADecibel) {
  const int cases[][2] = {{0, -10000}, {-4, -10000}, {255, 0}, {300, 0}, {128, -598}, {64, -1200}, {1, -4813}};
  for (const auto &c : cases) EXPECT_EQ(vk_driver_soundvolumetodb(c[0]), c[1]) << c[0];
}

}  // namespace
