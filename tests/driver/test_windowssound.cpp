// Sound output of the Windows platform layer (built and run by the Windows build only): the voice
// rules, and what DirectSound played, captured by ALSA's file plugin as Wine's default device
// (the driver.sound_capture test gives the program a HOME whose .asoundrc sets it up and names
// the capture in MORVELANVK_SOUNDCAPTURE). Wine mixes and resamples itself, so the capture is
// compared by levels, ratios, zero-crossing rates and correlation, not sample by sample.
#ifdef _WIN32
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "driver/windows/vk_driver_windows.h"
#include "sound/vk_sound.h"

namespace {

const int krate = 44100;
const double kpi = 3.14159265358979323846;

// A mono sine of frequency hz and amplitude 16000 at 44,100 Hz, seconds long.
vk_tsound *sine(double hz, double seconds) {
  int n = static_cast<int>(seconds * krate);
  vk_tsound *s = vk_sound_create("sine", krate, 0, n);
  int16_t *p = static_cast<int16_t *>(vk_sound_getbuffer(s));
  for (int i = 0; i < n; i++) p[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2 * kpi * hz * i / krate)));
  return s;
}

// Waits until a voice stops (at most 20 s).
bool waitstopped(int voice) {
  for (int i = 0; i < 4000; i++) {
    if (vk_driver_soundgetstate(voice) == vk_soundstate_stopped) return true;
    Sleep(5);
  }
  return false;
}

class WindowsSound : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    if (vk_driver_soundinit() != 0) GTEST_SKIP() << "no sound output (DirectSound needs an ALSA device under Wine)";
  }
  void TearDown() override {
    vk_driver_soundreset();
    VkEngineTest::TearDown();
  }
};

TEST_F(WindowsSound, VoicesAreTakenKeptPausedAndResumedByTheirFlags) {
  EXPECT_EQ(vk_driver_windowsgetwindow(), nullptr) << "the output was made without a window";
  vk_tsound *s = sine(1000, 2.0);
  // One-shots are not returned; the seventeenth takes voice 0 over.
  for (int i = 0; i < 16; i++) EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, 0), -1);
  for (int v = 0; v < 16; v++) EXPECT_EQ(vk_driver_soundgetstate(v), vk_soundstate_playing) << v;
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 0);
  for (int v = 1; v < 16; v++) vk_driver_soundstop(v);
  for (int v = 1; v < 16; v++) EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaghighlevel), -1);
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), -1) << "every voice is kept";
  for (int v = 1; v < 16; v++) vk_driver_soundstop(v);
  // Values are held to their ranges.
  int v = vk_driver_soundplay(s, 300, 9000, -300, vk_soundvoice_flaglockvoice);
  ASSERT_GE(v, 0);
  EXPECT_EQ(vk_driver_soundgetvolume(v), 255);
  EXPECT_EQ(vk_driver_soundgetpitch(v), 8192);
  EXPECT_EQ(vk_driver_soundgetpanning(v), -255);
  vk_driver_soundupdate(v, 64, 256, 10);
  EXPECT_EQ(vk_driver_soundgetvolume(v), 64);
  EXPECT_EQ(vk_driver_soundgetpanning(v), 10);
  // A kept one-shot paused and resumed plays to its end and stops: it does not loop.
  vk_driver_soundpause(v);
  EXPECT_EQ(vk_driver_soundgetstate(v), vk_soundstate_paused);
  vk_driver_soundresume(v);
  EXPECT_TRUE(waitstopped(v)) << "the resumed one-shot loops";
  vk_driver_soundstop(v);
  // A looping voice resumes looping.
  vk_tsound *shortsine = sine(1000, 0.05);
  int loop = vk_driver_soundplay(shortsine, 255, 256, 0, vk_soundvoice_flagloop);
  ASSERT_GE(loop, 0);
  vk_driver_soundpause(loop);
  vk_driver_soundresume(loop);
  Sleep(200);
  EXPECT_EQ(vk_driver_soundgetstate(loop), vk_soundstate_playing);
  // Pausing a voice that nobody keeps frees it (voices 0 and 1 are kept: the one-shot takes 2).
  EXPECT_EQ(vk_driver_soundplay(s, 255, 256, 0, 0), -1);
  EXPECT_EQ(vk_driver_soundgetstate(2), vk_soundstate_playing);
  vk_driver_soundpause(2);
  EXPECT_EQ(vk_driver_soundgetstate(2), vk_soundstate_stopped);
  EXPECT_EQ(vk_driver_soundgetvolume(2), 0);
  // A second init is refused and clears the flag; the output still plays, and the reset ends it.
  EXPECT_EQ(vk_driver_soundinit(), -1);
  EXPECT_EQ(vk_driver_issoundenabled(), 0);
  EXPECT_GE(vk_driver_soundplay(s, 255, 256, 0, vk_soundvoice_flaglockvoice), 0);
  vk_driver_soundreset();
  EXPECT_EQ(vk_driver_soundinit(), 0) << "the reset released the output";
  vk_sound_free(shortsine);
  vk_sound_free(s);
}

// ---------------------------------------------------------------------------------------------
// The capture

struct capture {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, -1..1
};

// Reads the WAVE file ALSA's file plugin writes (its sizes may not be final yet): 16-bit or
// 32-bit integer, or 32-bit float samples.
bool readcapture(const char *name, capture *c) {
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return false;
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  fclose(f);
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  size_t at = 12;
  int format = 0, bits = 0;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    memcpy(&size, &bytes[at + 4], 4);
    if (memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
      format = bytes[at + 8] | bytes[at + 9] << 8;
      c->channels = bytes[at + 10] | bytes[at + 11] << 8;
      memcpy(&c->rate, &bytes[at + 12], 4);
      bits = bytes[at + 22] | bytes[at + 23] << 8;
      if (format == 0xfffe && at + 34 <= bytes.size()) format = bytes[at + 32] | bytes[at + 33] << 8;
    }
    if (memcmp(&bytes[at], "data", 4) == 0) {
      at += 8;
      break;
    }
    at += 8 + size;
  }
  if (c->channels <= 0 || c->rate <= 0) return false;
  for (; at + bits / 8 <= bytes.size(); at += bits / 8) {
    if (format == 1 && bits == 16) {
      int16_t v;
      memcpy(&v, &bytes[at], 2);
      c->samples.push_back(v / 32768.0f);
    } else if (format == 1 && bits == 32) {
      int32_t v;
      memcpy(&v, &bytes[at], 4);
      c->samples.push_back(static_cast<float>(v / 2147483648.0));
    } else if (format == 3 && bits == 32) {
      float v;
      memcpy(&v, &bytes[at], 4);
      c->samples.push_back(v);
    } else {
      return false;
    }
  }
  return true;
}

// The sounding stretches of a capture (frame ranges), split at silences of at least gap frames.
std::vector<std::pair<size_t, size_t>> segments(const capture &c, size_t gap) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t frames = c.samples.size() / c.channels, start = 0, quiet = 0;
  bool in = false;
  for (size_t i = 0; i < frames; i++) {
    bool loud = false;
    for (int ch = 0; ch < c.channels; ch++) loud = loud || std::fabs(c.samples[i * c.channels + ch]) > 1e-4f;
    if (loud) {
      if (!in) start = i;
      in = true;
      quiet = 0;
    } else if (in && ++quiet >= gap) {
      out.push_back({start, i - quiet + 1});
      in = false;
    }
  }
  if (in) out.push_back({start, frames});
  return out;
}

// RMS of one channel over the middle 80% of a segment.
double rms(const capture &c, std::pair<size_t, size_t> s, int channel) {
  size_t cut = (s.second - s.first) / 10;
  double sum = 0;
  size_t n = 0;
  for (size_t i = s.first + cut; i < s.second - cut; i++, n++) sum += std::pow(c.samples[i * c.channels + channel], 2);
  return n ? std::sqrt(sum / n) : 0;
}

// Frequency by zero crossings of channel 0 over the middle 80% of a segment.
double frequency(const capture &c, std::pair<size_t, size_t> s) {
  size_t cut = (s.second - s.first) / 10;
  size_t first = 0, last = 0, crossings = 0;
  for (size_t i = s.first + cut + 1; i < s.second - cut; i++) {
    if ((c.samples[(i - 1) * c.channels] < 0) != (c.samples[i * c.channels] < 0)) {
      if (crossings == 0) first = i;
      last = i;
      crossings++;
    }
  }
  return crossings > 1 ? (crossings - 1) / 2.0 * c.rate / (last - first) : 0;
}

double db(double ratio) { return 20 * std::log10(ratio); }

TEST_F(WindowsSound, CapturedLevelsPanningPitchAndAnUnbrokenStream) {
  const char *name = getenv("MORVELANVK_SOUNDCAPTURE");
  if (name == nullptr) GTEST_SKIP() << "no capture device (run as driver.sound_capture)";
  // The tones, one after another with silence between them.
  const struct {
    int volume, pitch, panning;
  } tones[] = {{255, 256, 0}, {128, 256, 0}, {64, 256, 0}, {255, 256, 100}, {255, 256, -100}, {255, 512, 0}, {255, 128, 0}};
  vk_tsound *s = sine(1000, 0.4);
  for (const auto &t : tones) {
    int v = vk_driver_soundplay(s, t.volume, t.pitch, t.panning, vk_soundvoice_flaglockvoice);
    ASSERT_GE(v, 0);
    ASSERT_TRUE(waitstopped(v));
    vk_driver_soundstop(v);
    Sleep(100);
  }
  vk_sound_free(s);
  // The stream: a sawtooth rising two steps per frame over 32,768 frames, fed in halves of 16,384
  // frames, ten halves long (the last one is cut by the reset).
  const int half = 16384;
  static int16_t block[half];
  int next = 0;
  auto fill = [&] {
    for (int i = 0; i < half; i++, next += 2) block[i] = static_cast<int16_t>((next & 0xffff) - 32768);
  };
  fill();
  ASSERT_EQ(vk_driver_soundinitdoublebuffer(block, krate, 0, 2 * half, 255, 0), 0);
  fill();
  for (int filled = 1; filled < 10;) {
    int r = vk_driver_soundwritedoublebuffer(block, 255, 0);
    ASSERT_GE(r, 0);
    if (r == 1) {
      filled++;
      fill();
    }
  }
  vk_driver_soundreset();
  Sleep(300);

  capture c;
  ASSERT_TRUE(readcapture(name, &c)) << name;
  ASSERT_EQ(c.channels, 2);
  std::vector<std::pair<size_t, size_t>> parts = segments(c, static_cast<size_t>(c.rate / 50));
  ASSERT_GE(parts.size(), 8u) << "the tones and the stream, each after a silence";
  const double left0 = rms(c, parts[0], 0), right0 = rms(c, parts[0], 1);
  ASSERT_GT(left0, 0.1);
  EXPECT_NEAR(db(rms(c, parts[1], 0) / left0), vk_driver_soundvolumetodb(128) / 100.0, 0.5);
  EXPECT_NEAR(db(rms(c, parts[2], 0) / left0), vk_driver_soundvolumetodb(64) / 100.0, 0.5);
  EXPECT_NEAR(db(rms(c, parts[2], 1) / right0), vk_driver_soundvolumetodb(64) / 100.0, 0.5);
  // Panning 100 lowers the left channel by 10 dB, -100 the right one.
  EXPECT_NEAR(db(rms(c, parts[3], 0) / rms(c, parts[3], 1)), -10.0, 0.5);
  EXPECT_NEAR(db(rms(c, parts[4], 1) / rms(c, parts[4], 0)), -10.0, 0.5);
  EXPECT_NEAR(frequency(c, parts[0]), 1000.0, 10.0);
  EXPECT_NEAR(frequency(c, parts[5]), 2000.0, 20.0);
  EXPECT_NEAR(frequency(c, parts[6]), 500.0, 5.0);

  // The stream: from its first wrap on, the capture follows the ideal sawtooth at the output rate.
  const std::pair<size_t, size_t> stream = parts.back();
  size_t wrap = 0;
  for (size_t i = stream.first + 1; i < stream.second && !wrap; i++)
    if (c.samples[i * 2] - c.samples[(i - 1) * 2] < -1.0f) wrap = i;
  ASSERT_NE(wrap, 0u) << "the stream never wrapped";
  const double period = 32768.0 * c.rate / krate;
  const size_t length = static_cast<size_t>(2.5 * period);
  ASSERT_LE(wrap + length, stream.second) << "the stream is shorter than its halves";
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < length; i++) {
    double phase = std::fmod(i / period, 1.0);
    double ideal = 2 * phase - 1, got = c.samples[(wrap + i) * 2];
    sxy += ideal * got;
    sxx += ideal * ideal;
    syy += got * got;
  }
  EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.99) << "a half is missing or repeated";
}

}  // namespace
#endif
