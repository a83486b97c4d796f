// The software mixer: its arithmetic against a model of the mixing law (sums at the output
// rate, the running average at other rates, ends, loops, saturation), its edge cases, and its
// output played through the driver's double buffer into SDL's disk audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_teststream.h"
#include "driver/vk_driversound.h"
#include "sound/vk_soundmixer.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Checks the mixer by running it beside a model that is fed the same voices, and comparing every
// output value exactly. The fixture installs the mixer and sets the voice memory, but each test
// calls vk_soundmixer_init() itself, because mix size and output rate differ. A voice is
// allocated, filled through the returned pointer and then played; vk_soundmixer_update() mixes a
// number of frames and vk_soundmixer_getoutput() converts that mix to the format asked for. One
// test sends the mix through the driver to a file, and the last applies random operations.
class SoundMixerTest : public VkEngineSuite<> {
 protected:
  void SetUp() override {
    VkEngineSuite<>::SetUp();
    vk_soundmixer_install();
    vk_soundmixer_setvoicebuffersize(262144);
  }
  void TearDown() override {
    vk_soundmixer_reset();
    VkEngineSuite<>::TearDown();
  }
};

// A steady slope gives neighbouring samples different values, so a position wrong by one sample
// shows in the comparison. The caller keeps start + i * step within 16 bits: ramp(300, -6000, 37)
// ends at 5063.
std::vector<int16_t> ramp(int n, int start, int step) {
  std::vector<int16_t> r;
  for (int i = 0; i < n; i++) r.push_back(static_cast<int16_t>(start + i * step));
  return r;
}

TEST_F(SoundMixerTest, MixesAsTheModel) {
  // Each row runs frames * updates output frames without restarting its voices, so positions must
  // carry over between updates. In "ends within an update" the voice starts at byte 100, sample
  // 50, and has 250 samples left for 256 frames: the last six are past its end. In "loops without
  // a gap" 300 samples serve 512 frames, and the wrap falls 44 frames into the third update.
  struct mixcase {
    const char *what;
    std::vector<voicespec> voices;
    int outrate, frames, updates;
  };
  const std::vector<int16_t> r = ramp(300, -6000, 37);
  const mixcase cases[] = {
      {"same rate, unity", {{r, 0, 22050, 255, 0, 0, 0}}, 22050, 100, 2},
      {"same rate, volume 128, pan 255", {{r, 0, 22050, 128, 255, 0, 0}}, 22050, 100, 2},
      {"same rate, pan -100", {{r, 0, 22050, 200, -100, 0, 0}}, 22050, 100, 2},
      {"stereo at the output rate", {{r, 1, 44100, 255, 0, 0, 0}}, 44100, 128, 2},
      {"ends within an update", {{r, 0, 22050, 255, 0, 0, 100}}, 22050, 128, 2},
      {"loops without a gap", {{r, 0, 22050, 255, 0, 1, 0}}, 22050, 128, 4},
      {"stereo loops", {{r, 1, 22050, 90, 30, 1, 200}}, 22050, 128, 4},
      {"half the rate, running average", {{r, 0, 11025, 255, 0, 0, 0}}, 22050, 128, 3},
      {"other rate, stereo", {{r, 1, 30000, 180, -40, 1, 0}}, 44100, 128, 4},
      {"faster than the output", {{r, 0, 44100, 255, 0, 1, 0}}, 22050, 128, 3},
      {"two voices saturate", {{std::vector<int16_t>(200, 30000), 0, 22050, 255, 0, 0, 0},
                               {std::vector<int16_t>(200, -30000), 1, 22050, 255, 0, 0, 0},
                               {std::vector<int16_t>(200, 20000), 0, 22050, 255, 0, 0, 0}}, 22050, 100, 1},
  };
  for (const mixcase &c : cases) {
    SCOPED_TRACE(c.what);
    // The mix size is in bytes, eight for each frame of capacity: 128 frames ask for 1024. A row
    // of 100 frames asks for 800, less than the 1024 bytes that EdgeCases shows for a small
    // request, and so gets room for 128.
    vk_soundmixer_init(c.frames * 8, c.outrate);
    std::vector<modelvoice> model;
    for (size_t k = 0; k < c.voices.size(); k++) {
      const voicespec &v = c.voices[k];
      void *p = vk_soundmixer_allocvoice(static_cast<int>(k), v.stereo, static_cast<int>(v.samples.size() * 2));
      ASSERT_NE(p, nullptr);
      memcpy(p, v.samples.data(), v.samples.size() * 2);
      vk_soundmixer_playvoice(static_cast<int>(k), v.pos, v.rate, v.volume, v.pan, v.loop ? 8 : 0);
      // The mixer counts positions in bytes, the model in 16-bit values, hence the division here
      // and the * 2 when the positions are compared below.
      model.push_back({v, v.pos / 2});
    }
    for (int u = 0; u < c.updates; u++) {
      vk_soundmixer_update(c.frames);
      std::vector<int16_t> out(c.frames * 2);
      // The result is a number of bytes: two channels of two bytes for each frame.
      ASSERT_EQ(vk_soundmixer_getoutput(out.data(), 16, 1), c.frames * 4);
      std::vector<int> left, right;
      modelupdate(model, c.outrate, c.frames, left, right);
      for (int i = 0; i < c.frames; i++) {
        ASSERT_EQ(out[i * 2], left[i]) << "update " << u << " frame " << i;
        ASSERT_EQ(out[i * 2 + 1], right[i]) << "update " << u << " frame " << i;
      }
    }
    for (size_t k = 0; k < c.voices.size(); k++) {
      int pos, est, freq, vol, pan, flag;
      // The estimate is fetched but not compared, as the model has no counterpart for it.
      vk_soundmixer_getvoicestate(static_cast<int>(k), &pos, &est, &freq, &vol, &pan, &flag);
      EXPECT_EQ(pos, model[k].pos * 2);
      EXPECT_EQ((flag & vk_soundmixervoice_flagplaying) != 0, model[k].playing);
    }
    vk_soundmixer_reset();
  }
}

TEST_F(SoundMixerTest, EdgeCases) {
  vk_tsoundmixermodule *m = vk_soundmixer_getmodule();
  vk_soundmixer_init(100, 22050);
  EXPECT_EQ(m->mixsize, 1024);
  EXPECT_EQ(m->capacity, 128);
  // A request above the capacity is cut to it rather than refused.
  vk_soundmixer_update(1000);
  EXPECT_EQ(m->nbmixed, 128);
  vk_soundmixer_init(4100, 44100);  // already initialised: nothing
  EXPECT_EQ(m->capacity, 128);
  vk_soundmixer_reset();
  vk_soundmixer_init(4100, 22050);
  // 4100 comes down to 4096, which at eight bytes a frame gives 512 frames.
  EXPECT_EQ(m->mixsize, 4096);
  EXPECT_EQ(m->capacity, 512);

  // Allocation rules.
  EXPECT_EQ(vk_soundmixer_allocvoice(0, 0, 7), nullptr);
  // Refused in turn: a size that is not whole samples, a stereo value other than 0 or 1, a single
  // mono sample, and an index past the sixteen voices. A voice that already holds memory is
  // refused further down.
  EXPECT_EQ(vk_soundmixer_allocvoice(0, 2, 8), nullptr);
  EXPECT_EQ(vk_soundmixer_allocvoice(0, 0, 2), nullptr);
  EXPECT_EQ(vk_soundmixer_allocvoice(16, 0, 8), nullptr);
  auto *p = static_cast<int16_t *>(vk_soundmixer_allocvoice(0, 0, 44100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(vk_soundmixer_allocvoice(0, 0, 8), nullptr);
  EXPECT_EQ(vk_soundmixer_findfreevoice(), 1);
  EXPECT_EQ(vk_soundmixer_allocvoice(1, 0, 1 << 20), nullptr);  // more than the memory
  // A failed allocation must leave the voice free, or it would be lost to later callers.
  EXPECT_EQ(m->voices[1].flags, 0);
  // All sixteen voices can have their memory, also with free gaps left between the blocks.
  for (int v = 1; v < 16; v++) EXPECT_NE(vk_soundmixer_allocvoice(v, 0, 1000), nullptr) << v;
  for (int v = 1; v < 16; v += 2) vk_soundmixer_freevoice(v);
  for (int v = 1; v < 16; v += 2) EXPECT_NE(vk_soundmixer_allocvoice(v, 0, 500), nullptr) << v;
  // Voice 0 is left out: p still points into its memory and is filled next.
  for (int v = 1; v < 16; v++) vk_soundmixer_freevoice(v);

  // Half a second ahead at the start.
  for (int i = 0; i < 22050; i++) p[i] = 1000;
  vk_soundmixer_playvoice(0, 0, 22050, 255, 0, 0);
  int pos, est, freq, vol, pan, flag;
  vk_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
  // Mono at 22050 Hz takes 44100 bytes a second, so half a second is 22050, brought down to a
  // multiple of four: 22048.
  EXPECT_EQ(est, 22048);
  EXPECT_EQ(flag, vk_soundmixervoice_flagenabled | vk_soundmixervoice_flagplaying);
  // Rates are held to 1..200,000, volume and panning to their ranges.
  vk_soundmixer_changevoicestate(0, 0, 0, 5000000, 999, -999, 8);
  vk_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
  EXPECT_EQ(freq, 200000);
  EXPECT_EQ(vol, 255);
  EXPECT_EQ(pan, -255);
  EXPECT_TRUE(flag & vk_soundmixervoice_flagloop);
  vk_soundmixer_update(512);  // a huge step wraps without reading outside the voice
  vk_soundmixer_changevoicestate(0, 0, 0, -5, 128, 255, 0);
  vk_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
  EXPECT_EQ(freq, 1);
  vk_soundmixer_changevoicestate(0, 0, 0, 22050, 128, 255, 0);
  // Four frames are as many as the arrays below can take: stereo at 16 bits fills all eight words,
  // stereo at 8 bits all eight bytes.
  vk_soundmixer_update(4);
  int8_t bytes[8];
  int16_t words[8];
  EXPECT_EQ(vk_soundmixer_getoutput(words, 16, 0), 8);
  // Panning 255 silences the left side and leaves 128 * 1000 >> 8 = 500 on the right. Mono is the
  // mean of both sides, 250.
  EXPECT_EQ(words[0], (0 + (128 * 1000 >> 8)) >> 1);
  EXPECT_EQ(vk_soundmixer_getoutput(bytes, 8, 0), 4);
  // Eight bits keep the high byte: the mono mean gives 500 >> 9 = 0, the right side alone 500 >> 8
  // = 1.
  EXPECT_EQ(bytes[0], (128 * 1000 >> 8) >> 9);
  EXPECT_EQ(vk_soundmixer_getoutput(bytes, 8, 1), 8);
  EXPECT_EQ(bytes[1], (128 * 1000 >> 8) >> 8);
  EXPECT_EQ(vk_soundmixer_getoutput(bytes, 12, 1), 0);
  EXPECT_EQ(vk_soundmixer_getoutput(nullptr, 16, 1), 0);

  // Pause, resume, stop.
  vk_soundmixer_pausevoice(0);
  vk_soundmixer_update(4);
  // A paused voice adds silence, but the update still yields its four frames.
  EXPECT_EQ(vk_soundmixer_getoutput(words, 16, 1), 16);
  EXPECT_EQ(words[1], 0);
  vk_soundmixer_resumevoice(0);
  vk_soundmixer_stopvoice(0);
  vk_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
  // Stopping clears the playing flag and keeps the voice enabled; only freeing, below, clears the
  // flags and the rate.
  EXPECT_EQ(flag, vk_soundmixervoice_flagenabled);
  vk_soundmixer_freevoice(0);
  vk_soundmixer_getvoicestate(0, &pos, &est, &freq, &vol, &pan, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(freq, 0);
  vk_soundmixer_reset();
  // Not initialised: every voice operation does nothing.
  EXPECT_EQ(vk_soundmixer_allocvoice(0, 0, 8), nullptr);
  EXPECT_EQ(vk_soundmixer_findfreevoice(), -1);
  vk_soundmixer_update(10);
  EXPECT_EQ(vk_soundmixer_setvoicebuffersize(100), 65536);
}

TEST_F(SoundMixerTest, StreamsBehindTheEstimatedPosition) {
  vk_soundmixer_init(4096, 22050);
  ASSERT_NE(vk_soundmixer_allocvoice(3, 0, 4000), nullptr);
  vk_soundmixer_playvoice(3, 0, 1000, 255, 0, 8);  // 2000 bytes a second: the estimate is at 1000
  // Larger than the voice, so the counts returned show the mixer's limit and not the end of the
  // source.
  std::vector<uint8_t> block(5000, 7);
  vk_tsoundmixermodule *m = vk_soundmixer_getmodule();
  EXPECT_EQ(m->voices[3].estimatedpos, 1000);
  EXPECT_EQ(vk_soundmixer_streamvoice(3, block.data(), 300), 300);
  EXPECT_EQ(vk_soundmixer_streamvoice(3, block.data(), 5000), 700);  // up to the estimate
  EXPECT_EQ(vk_soundmixer_streamvoice(3, block.data(), 5000), 0);
  m->voices[3].estimatedpos = 400;  // behind the writer: to the end, then from the start
  // The writer stands at 1000 of 4000 bytes: 3000 go up to the end and 400 to the start, which
  // leaves streampos at 400.
  EXPECT_EQ(vk_soundmixer_streamvoice(3, block.data(), 5000), 3000 + 400);
  EXPECT_EQ(m->voices[3].streampos, 400);
  vk_soundmixer_updateestimation();
  EXPECT_EQ(m->voices[3].estimatedpos % 4, 0);
  EXPECT_LT(m->voices[3].estimatedpos, 4000);
}

// The output is read back from SDL's disk audio driver, which the Linux builds have.
#ifndef _WIN32
TEST_F(SoundMixerTest, OutputThroughTheDiskDriverEqualsTheModel) {
  std::string file = tmppath("mixer.raw");
  // The driver must find these settings when vk_driver_soundinit() opens the output.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  const int frames = 2048;  // one half of the double buffer: 8 KiB
  // The three sources cross block borders in different ways: the first loops after 5000 frames, in
  // the third block; the second has 1500 stereo frames at half the output rate and ends after
  // 3000; the third ends after 4000.
  const std::vector<voicespec> voices = {{ramp(5000, 500, 5), 0, 44100, 200, 60, 1, 0},
                                         {ramp(3000, -2000, 3), 1, 22050, 255, 0, 0, 0},
                                         {ramp(4000, 3000, -1), 0, 44100, 255, 0, 0, 0}};
  vk_test_streamatpaces(40, [&] {
    vk_streamheard result;
    // Everything is rebuilt inside the lambda, so a repeated run starts with fresh voices, a fresh
    // model and no old file.
    vk_soundmixer_reset();
    vk_soundmixer_install();
    vk_soundmixer_setvoicebuffersize(262144);
    unlink(file.c_str());
    if (vk_driver_soundinit() != 0) {
      result.difference = "no sound output";
      return result;
    }
    vk_soundmixer_init(frames * 8, 44100);
    std::vector<modelvoice> model;
    for (size_t k = 0; k < voices.size(); k++) {
      void *p = vk_soundmixer_allocvoice(static_cast<int>(k), voices[k].stereo, static_cast<int>(voices[k].samples.size() * 2));
      memcpy(p, voices[k].samples.data(), voices[k].samples.size() * 2);
      vk_soundmixer_playvoice(static_cast<int>(k), 0, voices[k].rate, voices[k].volume, voices[k].pan, voices[k].loop ? 8 : 0);
      model.push_back({voices[k], 0});
    }
    static int16_t block[frames * 2];
    std::vector<int16_t> want;
    // Mixes one block and appends the model's version to want. Both advance together, so a call
    // whose block is not written afterwards would put values into want that are never heard.
    auto next = [&] {
      vk_soundmixer_update(frames);
      vk_soundmixer_getoutput(block, 16, 1);
      std::vector<int> l, r;
      modelupdate(model, 44100, frames, l, r);
      for (int i = 0; i < frames; i++) want.push_back(static_cast<int16_t>(l[i])), want.push_back(static_cast<int16_t>(r[i]));
    };
    next();
    EXPECT_EQ(vk_driver_soundinitdoublebuffer(block, 44100, 1, frames * 4, 255, 0), 0);
    // The first block was taken by the call above, so the buffer can be filled again.
    next();
    int written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (written < 4 && std::chrono::steady_clock::now() < deadline) {
      // Only a return of 1 means that the block was taken. Otherwise the same block is offered
      // again after a pause; mixing a new one here would drop it.
      int w = vk_driver_soundwritedoublebuffer(block, 255, 0);
      if (w == 1) {
        written++;
        // Not after the fourth write, so want ends with five blocks: one from the start of the
        // stream and four written.
        if (written < 4) next();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    if (written != 4) {
      result.difference = std::to_string(written) + " halves written";
      return result;
    }
    // The last two halves play: the stream's voice loops on, so the file grows past them.
    std::vector<uint8_t> bytes;
    size_t n = 0, first = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      bytes = readfile(file);
      const auto *p = reinterpret_cast<const int16_t *>(bytes.data());
      n = bytes.size() / 2;
      first = 0;
      while (first < n && p[first] == 0) first++;
      // Waits until the file holds one stereo frame more than want after the leading silence. If
      // the time runs out, the comparison works with what has arrived.
      if (n - first >= want.size() + 2) break;
    }
    vk_driver_soundreset();
    unlink(file.c_str());
    // The first value that is not zero may belong to the right channel; an even index starts the
    // comparison on a left one. From 4097 it goes back to 4096.
    first &= ~size_t(1);
    return vk_test_streamcompare(reinterpret_cast<const int16_t *>(bytes.data()) + first, n - first, want, 2 * frames);
  });
}
#endif

TEST_F(SoundMixerTest, RandomVoicesStayInside) {
  std::mt19937 random(1045);
  vk_soundmixer_init(1024, 22050);
  int rounds = vk_test_fuzzrounds(100000) / 100;
  // Holds 128 stereo frames, the capacity that a mix size of 1024 gives. Updates ask for up to 199
  // frames and rely on the mixer's limit to fit.
  std::vector<int16_t> out(256);
  for (int round = 0; round < rounds; round++) {
    // Voices are picked whether or not they hold memory, so plays and changes also reach free
    // ones. Two of the five operations are updates.
    int v = static_cast<int>(random() % 16);
    int op = static_cast<int>(random() % 5);
    if (op == 0) {
      vk_soundmixer_freevoice(v);
      void *p = vk_soundmixer_allocvoice(v, static_cast<int>(random() % 2), 4 + 2 * static_cast<int>(random() % 300));
      if (p) memset(p, static_cast<int>(random()), 8);
    } else if (op == 1) {
      // Positions from -10, rates from -100 to 299899, volumes to 299 and panning from -300 to 299
      // overstep the valid ranges at both ends or at the top, so the mixer's own limits are at
      // work.
      vk_soundmixer_playvoice(v, static_cast<int>(random() % 1000) - 10, static_cast<int>(random() % 300000) - 100,
                              static_cast<int>(random() % 300), static_cast<int>(random() % 600) - 300,
                              static_cast<int>(random()));
    } else if (op == 2) {
      vk_soundmixer_changevoicestate(v, static_cast<int>(random() % 1000), 0, static_cast<int>(random()), 255, 0,
                                     static_cast<int>(random()));
    } else {
      vk_soundmixer_update(static_cast<int>(random() % 200));
      vk_soundmixer_getoutput(out.data(), 16, 1);
    }
  }
  for (int v = 0; v < 16; v++) vk_soundmixer_freevoice(v);
}

}  // namespace
