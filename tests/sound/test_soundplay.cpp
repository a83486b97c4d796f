// Playback on the driver's voices (heard through SDL's disk audio driver, read back from the
// driver's stored values): 2D and 3D plays, the global volume, the cache, asynchronous loads,
// the script-side voices, the music fades and the streamed music.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_teststream.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driversound.h"
#include "math/vk_math.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

// Plays sounds on real driver channels and checks the volume, pitch, panning and state the driver
// stores; for streamed music it compares the audio written to disk. The fixture points SDL at a
// disk file before vk_sound_init() opens the output, and keeps the in-memory SOUN files alive
// until the sound module has been reset. The frame functions vk_sound_mixer(),
// vk_sound_musicmanage() and vk_sound_randommanage() are called by hand, so loads and fades
// advance under the test's control. The tear-down resets once, so a test that resets the module
// itself must initialise it again.
class SoundPlayTest : public VkEngineSuite<> {
 protected:
  void SetUp() override {
    VkEngineSuite<>::SetUp();
    disk = tmppath("play.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    vk_sound_clearmodule();
    vk_sound_init();
    ASSERT_EQ(vk_driver_issoundenabled(), 1);
  }
  void TearDown() override {
    // Music stops before the module goes down. The forced clock is lifted too, or it would reach
    // into later tests.
    vk_sound_resetmusic();
    vk_sound_musicstop();
    vk_sound_reset();
    vk_sys_forcetimer(0);
    files.clear();
    unlink(disk.c_str());
    VkEngineSuite<>::TearDown();
  }
  // A SOUN file in memory of n mono samples at 44,100 Hz.
  void addsound(const std::string &name, int n = 2000, int value = 1000) {
    // The entry in files keeps the file readable for the whole test, which loads spread over
    // several frames need.
    soun f;
    f.version = 8530;
    f.freq = 44100;
    f.samp = bytesof(std::vector<int16_t>(n, static_cast<int16_t>(value)));
    files.push_back(std::make_unique<memoryfile>(name, sounbytes(f)));
  }
  std::string disk;
  std::vector<std::unique_ptr<memoryfile>> files;
};

// The driver channel that plays, -1 when none.
int playing() {
  // One-shots return -1 even when they start, so scanning the channels is how the tests see them.
  // The lowest playing channel is returned.
  for (int v = 0; v < vk_sound_nbvoice; v++)
    if (vk_sound_getstate(v) == vk_soundstate_playing) return v;
  return -1;
}

// The voices whose state is checked cannot end on their own while the test runs, however slowly
// the machine goes: the one-shot lasts ten seconds, the locked voice loops.
TEST_F(SoundPlayTest, TwoDimensionalPlaysAndTheGlobalVolume) {
  addsound("a.snd", 441000);
  EXPECT_EQ(vk_sound_play2d("a.snd", 0, 256, 0, 0), -1);  // silent one-shot: nothing
  EXPECT_EQ(playing(), -1);
  // Unlike the one-shot above, a loop at volume 0 does get a channel, and its volume can be
  // changed later.
  int v = vk_sound_play2d("a.snd", 0, 256, 0, vk_soundvoice_flagloop);
  ASSERT_GE(v, 0);
  EXPECT_EQ(vk_sound_getvolume(v), 0);
  vk_sound_stop(v);
  EXPECT_EQ(vk_sound_play2d("a.snd", 200, 256, 0, 0), -1);  // one-shot: plays, no channel
  EXPECT_GE(playing(), 0);
  vk_sound_stopall();
  EXPECT_EQ(vk_sound_play2d("", 200, 256, 0, vk_soundvoice_flagloop), -1);
  EXPECT_EQ(vk_sound_play2d("missing.snd", 200, 256, 0, vk_soundvoice_flagloop), -1);

  vk_sound_setglobalvolume(128);
  vk_tsound *s = makesound("object", 22050, 0, std::vector<int16_t>(100, 5));
  v = vk_sound_playvoice2d(s, 200, 9000, -300, vk_soundvoice_flaglockvoice | vk_soundvoice_flagloop);
  ASSERT_GE(v, 0);
  // 200 * 128 >> 8 = 100. The pitch of 9000 is cut to 8192 and the panning of -300 to -255.
  EXPECT_EQ(vk_sound_getvolume(v), 100);
  EXPECT_EQ(vk_sound_getpitch(v), 8192);
  EXPECT_EQ(vk_sound_getpanning(v), -255);
  vk_sound_update2d(v, 200, 300, 7);
  // The global volume is applied to the 200 passed in, not to the stored 100, which would give 50
  // here.
  EXPECT_EQ(vk_sound_getvolume(v), 100);
  EXPECT_EQ(vk_sound_getpanning(v), 7);
  vk_sound_pause(v);
  EXPECT_EQ(vk_sound_getstate(v), vk_soundstate_paused);
  // Also resumes a channel that was paused on its own.
  vk_sound_resumeall();
  EXPECT_EQ(vk_sound_getstate(v), vk_soundstate_playing);
  vk_sound_setglobalvolume(999);
  EXPECT_EQ(vk_sound_getglobalvolume(), 256);
  vk_sound_stopall();
  // A crunched sound is decoded before it plays.
  vk_sound_crunch(s, 3);
  EXPECT_GE(vk_sound_playvoice2d(s, 255, 256, 0, vk_soundvoice_flagloop), 0);
  // Decoding happens in the object itself, which stays uncrunched after the play.
  EXPECT_EQ(s->crunch, 0);
  vk_sound_stopall();
  vk_sound_free(s);
  EXPECT_EQ(vk_sound_playvoice2d(nullptr, 255, 256, 0, vk_soundvoice_flagloop), -1);
}

TEST_F(SoundPlayTest, TheThreeDimensionalLaw) {
  // The volume falls in a straight line from 255 at the listener to 0 at the range, is cut to an
  // integer and then scaled by the volume passed in. At half the range that is 127, and 127 * 200
  // >> 8 = 99. A range of 0 or less gives silence instead of a division by zero. The panning is
  // reported even where the volume is 0, as the row with a range of 0 shows.
  struct lawcase {
    const char *what;
    float x1, z1;
    int angy;
    float range;
    int volume, panning;
  };
  // Listener at the origin; source on the plane y = 0.
  const lawcase cases[] = {
      {"in front at half the range", 50, 0, 2048, 100, (127 * 200) >> 8, 0},
      {"at the range", 100, 0, 2048, 100, 0, 0},
      {"beyond the range", 150, 0, 2048, 100, 0, 0},
      {"a range of 0", 0, 0, 2048, 0, 0, -255},
      {"a negative range", 10, 0, 2048, -100, 0, 0},
      {"a quarter turn one way", 0, 50, 2048, 100, (127 * 200) >> 8, -255},
      {"a quarter turn the other way", 0, -50, 2048, 100, (127 * 200) >> 8, 255},
      {"at the listener", 0, 0, 4096, 100, (255 * 200) >> 8, int(255 * vk_math_getfsin(4096 - 2048 - 2048))},
  };
  for (const lawcase &c : cases) {
    SCOPED_TRACE(c.what);
    int v, p;
    vk_sound_get3d(0, 0, 0, c.angy, c.x1, 0, c.z1, 200, c.range, &v, &p);
    EXPECT_EQ(v, c.volume);
    EXPECT_EQ(p, c.panning);
  }
  // The law reaches the driver, scaled once by the global volume.
  vk_sound_setglobalvolume(128);
  vk_tsound *s = makesound("three", 22050, 0, std::vector<int16_t>(100, 5));
  int voice = vk_sound_playvoice3d(s, 0, 0, 0, 0, 2048, 0, 0, 0, 50, 200, 256, 100, vk_soundvoice_flagloop);
  ASSERT_GE(voice, 0);
  // The 99 from the table becomes 99 * 128 >> 8 = 49.
  EXPECT_EQ(vk_sound_getvolume(voice), ((127 * 200) >> 8) * 128 >> 8);
  EXPECT_EQ(vk_sound_getpanning(voice), -255);
  vk_sound_update3d(voice, 0, 0, 0, 0, 2048, 0, 25, 0, 0, 255, 512, 100);
  // A quarter of the range away leaves 191 of 255; 191 * 255 >> 8 = 190, and half of that is 95.
  EXPECT_EQ(vk_sound_getvolume(voice), ((191 * 255) >> 8) * 128 >> 8);
  EXPECT_EQ(vk_sound_getpanning(voice), 0);
  EXPECT_EQ(vk_sound_getpitch(voice), 512);
  vk_sound_stopall();
  vk_sound_free(s);
  addsound("far.snd");
  // At five times the range the volume is 0: a one-shot is dropped, while the loop below keeps a
  // silent channel that vk_sound_update3d() can bring nearer.
  EXPECT_EQ(vk_sound_play3d("far.snd", 0, 0, 0, 0, 2048, 0, 500, 0, 0, 255, 256, 100, 0), -1);
  EXPECT_EQ(playing(), -1);
  voice = vk_sound_play3d("far.snd", 0, 0, 0, 0, 2048, 0, 500, 0, 0, 255, 256, 100, vk_soundvoice_flagloop);
  ASSERT_GE(voice, 0);
  EXPECT_EQ(vk_sound_getvolume(voice), 0);
  vk_sound_stopall();
}

TEST_F(SoundPlayTest, TheCache) {
  for (int i = 0; i < 17; i++) addsound("s" + std::to_string(i) + ".snd");
  vk_tsoundmodule *m = vk_sound_getmodule();
  EXPECT_EQ(vk_sound_getcachesize(), 16);
  // Sixteen cells for seventeen files: the last play has to push one out.
  for (int i = 0; i < 17; i++) vk_sound_play2d(("s" + std::to_string(i) + ".snd").c_str(), 100, 256, 0, 0);
  // Fetches the cache from the module on each call, because changing the cache size may replace
  // the array.
  auto cellname = [&](int i) {
    return std::string(static_cast<vk_tsoundcachecell *>(vk_xarray_getcell(m->cache.get(), i, 0))->name);
  };
  EXPECT_EQ(cellname(0), "s16.snd");  // the first one's life had run down
  EXPECT_EQ(cellname(1), "s1.snd");
  // Names match without regard to case. The renewed life equals the number of cells, 16.
  vk_sound_cache("S1.SND");  // a hit renews it
  EXPECT_EQ(static_cast<vk_tsoundcachecell *>(vk_xarray_getcell(m->cache.get(), 1, 0))->life, 16);
  // The cell stays in place with an empty name and can be used again.
  vk_sound_uncache("s1.snd");
  EXPECT_EQ(cellname(1), "");
  vk_sound_setcachesize(20);
  EXPECT_EQ(vk_sound_getcachesize(), 20);
  // A negative size is ignored and the old one stays.
  vk_sound_setcachesize(-1);
  EXPECT_EQ(vk_sound_getcachesize(), 20);
  vk_sound_setcachesize(2);
  EXPECT_EQ(vk_sound_getcachesize(), 2);
  vk_sound_uncacheall();
  EXPECT_EQ(cellname(0), "");
  // With no cell free: loaded, played and released at once.
  vk_sound_setcachesize(0);
  EXPECT_GE(vk_sound_play2d("s3.snd", 100, 256, 0, vk_soundvoice_flagloop), 0);
  // Caching with no cell at all must simply do nothing harmful.
  vk_sound_cache("s3.snd");
  vk_sound_stopall();
}

TEST_F(SoundPlayTest, AsynchronousLoads) {
  addsound("slow.snd", 3000);
  addsound("second.snd", 100);
  // A block size above 0 turns loads into queued ones: a play returns -1 at once, and
  // vk_sound_mixer() reads on, frame by frame.
  vk_sound_setstreamblocksize(512);
  EXPECT_EQ(vk_sound_getstreamblocksize(), 512);
  vk_tsoundmodule *m = vk_sound_getmodule();
  EXPECT_EQ(vk_sound_play2d("slow.snd", 255, 256, 0, 0), -1);
  EXPECT_EQ(vk_sound_play2d("slow.snd", 255, 256, 0, 0), -1);
  // The second play of a name already in the queue adds no second load.
  EXPECT_EQ(m->nbload, 1);
  EXPECT_EQ(vk_sound_play2d("second.snd", 255, 256, 0, vk_soundvoice_flagloop), -1);
  EXPECT_EQ(m->nbload, 2);
  // Removing a sound that is still loading cancels its load, so its play never starts.
  vk_sound_uncache("second.snd");
  EXPECT_EQ(m->nbload, 1);
  EXPECT_STREQ(m->loads.get()[0].name, "slow.snd");
  int frames = 0;
  // 3000 samples are 6000 bytes, twelve blocks of 512. Until the load is complete nothing may
  // play; the limit of 100 frames ends the loop if the load never finishes.
  while (m->nbload > 0 && frames < 100) {
    EXPECT_EQ(playing(), -1);
    vk_sound_mixer();
    frames++;
  }
  EXPECT_GT(frames, 5);  // a block a frame
  EXPECT_GE(playing(), 0);
  vk_sound_stopall();
  // Missing files are not queued.
  EXPECT_EQ(vk_sound_play2d("missing.snd", 255, 256, 0, 0), -1);
  EXPECT_EQ(m->nbload, 0);
  vk_sound_setstreamblocksize(-4);
  EXPECT_EQ(vk_sound_getstreamblocksize(), 0);
}

TEST_F(SoundPlayTest, CountedInitAndScriptVoices) {
  // The fixture's init makes the count 1 and this one 2, so the first reset leaves the output open
  // and the second closes it.
  vk_sound_init();
  vk_sound_reset();
  EXPECT_EQ(vk_driver_issoundenabled(), 1);  // one init still holds it
  vk_sound_reset();
  EXPECT_EQ(vk_driver_issoundenabled(), 0);
  EXPECT_EQ(vk_sound_play2d("a.snd", 255, 256, 0, vk_soundvoice_flagloop), -1);
  std::string out = vk_test_capture([] {
    vk_sound_reset();
    vk_sound_reset();
  });
  EXPECT_NE(out.find("Error in vk_sound_reset(), vk_sound_init() was not called"), std::string::npos) << out;
  // Resets without an init report an error but must not take the count below zero, or the next
  // init would not open the output.
  EXPECT_EQ(vk_sound_getmodule()->initcount, 0);
  // Script-side voices work without output.
  EXPECT_EQ(vk_sound_getfreevoice(), 0);
  vk_sound_voicesetfield(0, 0, vk_soundvoice_flagloop);
  vk_sound_voicesetfield(1, 0, vk_soundvoice_flaglocked);
  for (int i = 2; i < 16; i++) vk_sound_voicesetfield(i, 0, vk_soundvoice_flaghighlevel);
  // Voices 0 and 2 to 15 are taken by their loop or high-level flag. Voice 1 carries only
  // flaglocked, which does not reserve it; flaglockvoice, set next, does.
  EXPECT_EQ(vk_sound_getfreevoice(), 1);
  vk_sound_voicesetfield(1, 0, vk_soundvoice_flaglockvoice);
  EXPECT_EQ(vk_sound_getfreevoice(), -1);
  // Field 2 is held to 255 at the top, field 3 to 0 at the bottom and field 4 to -255; field 6 is
  // stored as given. Writes to voice 16 are dropped and reads of voice -1 give 0.
  vk_sound_voicesetfield(3, 2, 999);
  vk_sound_voicesetfield(3, 3, -1);
  vk_sound_voicesetfield(3, 4, -999);
  vk_sound_voicesetfield(3, 6, 77);
  vk_sound_voicesetfield(16, 6, 77);
  EXPECT_EQ(vk_sound_voicegetfield(3, 2), 255);
  EXPECT_EQ(vk_sound_voicegetfield(3, 3), 0);
  EXPECT_EQ(vk_sound_voicegetfield(3, 4), -255);
  EXPECT_EQ(vk_sound_voicegetfield(3, 6), 77);
  EXPECT_EQ(vk_sound_voicegetfield(-1, 6), 0);
  static int user;
  vk_sound_voicesetpointer(3, 8, &user);
  EXPECT_EQ(vk_sound_voicegetpointer(3, 8), &user);
  vk_sound_init();  // for the teardown's reset
}

int g_freed = 0;
// Counts only; the fade test needs to see that a replaced piece is handed back exactly once.
void countfree(void *) { g_freed++; }

TEST_F(SoundPlayTest, MusicFades) {
  addsound("theme.snd", 50000);
  vk_sys_forcetimer(20);  // 10 levels a frame
  EXPECT_EQ(vk_sound_musicgetvolume(), 0);
  vk_sound_musicsetvolume(256);
  EXPECT_EQ(vk_sound_musicgetvolume(), 256);
  static int parent = 1;
  vk_tsound *first = makesound("first", 22050, 0, std::vector<int16_t>(10, 1));
  vk_sound_setparentclass(first, &parent, countfree);
  vk_sound_musicplay("", first);
  vk_sound_musicplay("theme.snd", nullptr);  // replaces the first, which is given back
  EXPECT_EQ(g_freed, 1);
  // Counts as playing although no channel is in use yet: vk_sound_musicplay() only sets the next
  // piece, and vk_sound_musicmanage() starts it.
  EXPECT_EQ(vk_sound_musicisplaying(), 1);
  vk_sound_musicmanage();  // nothing played: the fade-out ends at once, the new music starts
  vk_tsoundmodule *m = vk_sound_getmodule();
  int voice = vk_sound_musicgetvoice();
  ASSERT_GE(voice, 0);
  // The states seen here are 0 stopped, 1 steady, 2 fading in and 3 fading out.
  EXPECT_EQ(m->musicstate, 2);
  EXPECT_EQ(m->musiclevel, 1.0f);
  struct fadestep {
    int state, volume;
  };
  // The level starts at 1 and gains 10 a frame, which gives 11, 21 and 31.
  const fadestep steps[] = {{2, 11}, {2, 21}, {2, 31}};
  for (const fadestep &f : steps) {
    vk_sound_musicmanage();
    EXPECT_EQ(m->musicstate, f.state);
    EXPECT_EQ(vk_sound_getvolume(voice), f.volume);
  }
  // Thirty more frames would carry the level from 31 to 331, so it must stop at the top and the
  // state turn steady.
  for (int i = 0; i < 30; i++) vk_sound_musicmanage();
  EXPECT_EQ(m->musicstate, 1);
  EXPECT_EQ(vk_sound_getvolume(voice), 255);
  vk_sound_musicsetvolume(128);
  // A change of volume reaches the channel without waiting for the next frame: 255 * 128 >> 8 =
  // 127.
  EXPECT_EQ(vk_sound_getvolume(voice), 127);
  vk_sound_musicstop();
  // The stop is a request; the fade-out begins with the next managed frame. Thirty more frames at
  // 10 levels each are enough to reach silence and release the channel.
  vk_sound_musicmanage();
  EXPECT_EQ(m->musicstate, 3);
  for (int i = 0; i < 30; i++) vk_sound_musicmanage();
  EXPECT_EQ(m->musicstate, 0);
  EXPECT_EQ(vk_sound_musicgetvoice(), -1);
  EXPECT_EQ(vk_sound_getstate(voice), vk_soundstate_stopped);
  // A piece that cannot be played leaves the music stopped.
  vk_sound_musicplay("missing.snd", nullptr);
  // Whether the file exists shows only when the frame function tries to start it.
  vk_sound_musicmanage();
  EXPECT_EQ(vk_sound_musicisplaying(), 0);
  EXPECT_EQ(vk_sound_musicgetvoice(), -1);
}

TEST_F(SoundPlayTest, RandomSounds) {
  addsound("r.snd");
  vk_tsound *s = makesound("object", 22050, 0, std::vector<int16_t>(100, 5));
  vk_sound_randominsert("r.snd", nullptr, 999, 0);
  vk_sound_randominsert("", s, 100, 2);
  vk_tsoundmodule *m = vk_sound_getmodule();
  // Each entry counts for its weight plus one, so weights 0 and 2 add up to 1 + 3 = 4 and an entry
  // of weight 0 can still be drawn.
  EXPECT_EQ(m->randomweight, 4);
  EXPECT_EQ(static_cast<vk_tsoundrandom *>(vk_xarray_getcell(m->randomlist.get(), 0, 0))->volume, 255);
  vk_sound_randomsetfrequency(0);
  m->randomdelay = -1;
  for (int i = 0; i < 20; i++) vk_sound_randommanage();  // a draw every frame
  // Each draw sets the elapsed time back to 0.
  EXPECT_EQ(m->randomelapsed, 0);
  // The list refers to s, so it is emptied before s is freed below. Managing an empty list must
  // draw nothing.
  vk_sound_randomfree();
  EXPECT_EQ(m->randomweight, 0);
  vk_sound_randommanage();
  vk_sound_stopall();
  vk_sound_free(s);
}

// The raw stereo frames the disk file received, from the first that is not silent.
std::vector<int16_t> heard(const std::string &disk) {
  // Closes the output before the file is read, so that it no longer grows. Nothing can play
  // afterwards until the sound is initialised again.
  vk_driver_soundreset();
  std::vector<uint8_t> bytes = readfile(disk);
  const auto *p = reinterpret_cast<const int16_t *>(bytes.data());
  size_t n = bytes.size() / 2, first = 0;
  while (first < n && p[first] == 0) first++;
  // Goes back to a left value if the first sound was on the right channel.
  first &= ~size_t(1);
  return std::vector<int16_t>(p + first, p + n);
}

TEST_F(SoundPlayTest, StreamedMusic) {
  struct streamcase {
    const char *what;
    const char *sox;
    int blocks;  // blocks to hand over
  };
  // The first file has 13230 frames, 52920 bytes, and wraps twice within its seven blocks; the
  // second has 3528 bytes and wraps inside every block of 16384. The dcshift lifts the sine's
  // first values off zero, so skipping the leading silence stops at the true start of the data.
  const streamcase cases[] = {
      {"a stereo file longer than a block", "synth 0.3 sine 440 sine 330 gain -3 dcshift 0.1", 7},
      {"a file shorter than a block", "synth 0.02 sine 1000 gain -3 dcshift 0.1", 4},
  };
  for (const streamcase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string wav = tmppath("music.wav");
    ASSERT_EQ(run(std::string("sox -R -D -n -r 44100 -c 2 -b 16 ") + wav + " " + c.sox), 0);
    std::vector<uint8_t> file = readfile(wav);
    vk_twavheader *h = vk_sound_readwavheader(wav.c_str());
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> data(h->datasize / 2);
    memcpy(data.data(), file.data() + h->dataoffset, h->datasize);
    // The header belongs to the caller and has to be released after use.
    vk_mem_dealloc(h, VK_HERE);
    const size_t want = static_cast<size_t>(c.blocks) * 8192;
    std::vector<int16_t> written(want);
    // The expected sound is the data repeated end to end, without a gap at the wrap. A block of
    // 16384 bytes is 8192 values.
    for (size_t i = 0; i < want; i++) written[i] = data[i % data.size()];
    vk_test_streamatpaces(0, [&] {
      vk_streamheard result;
      // The device opens at this run's pace.
      vk_sound_resetmusic();
      vk_sound_reset();
      unlink(disk.c_str());
      vk_sound_init();
      if (vk_sound_initmusic(wav.c_str(), 255, 0) != 0) {
        result.difference = "the music did not start";
        return result;
      }
      vk_tsoundmodule *m = vk_sound_getmodule();
      const int64_t databytes = static_cast<int64_t>(data.size()) * 2;
      int64_t bytesread = 2 * 16384;  // the first block and the one waiting
      EXPECT_EQ(m->musicposition, bytesread % databytes);
      int handed = 1, wraps = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (handed < c.blocks && std::chrono::steady_clock::now() < deadline) {
        int r = vk_sound_updatemusic(255, 0);
        // An unchanged position means that no block was due in this call. This works because
        // neither data length divides 16384, so each read moves the position.
        if (m->musicposition == bytesread % databytes) {
          EXPECT_EQ(r, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        bytesread += 16384;
        handed++;
        EXPECT_EQ(m->musicposition, bytesread % databytes);
        // 1 on the frame whose read passed the end of the data.
        EXPECT_EQ(r, bytesread / databytes != (bytesread - 16384) / databytes ? 1 : 0) << handed;
        wraps += r;
      }
      // Without a wrap the check of the return value above would have seen only zeros.
      EXPECT_GT(wraps, 0);
      if (handed != c.blocks) {
        result.difference = std::to_string(handed) + " blocks handed over";
        return result;
      }
      // The stream's voice plays on (its buffer loops): the blocks handed over have been heard
      // once the device has written as many values after the leading silence.
      for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;
           std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        std::vector<uint8_t> bytes = readfile(disk);
        const auto *p = reinterpret_cast<const int16_t *>(bytes.data());
        size_t n = bytes.size() / 2, first = 0;
        while (first < n && p[first] == 0) first++;
        if (n - first >= want) break;
      }
      std::vector<int16_t> got = heard(disk);
      return vk_test_streamcompare(got.data(), got.size(), written, 8192);
    });
    vk_sound_resetmusic();
    unlink(wav.c_str());
    unlink(disk.c_str());
  }
}

TEST_F(SoundPlayTest, StreamedMusicRefusesWhatItCannotPlay) {
  std::string wav = tmppath("eight.wav");
  ASSERT_EQ(run("sox -R -D -n -r 22050 -c 1 -b 8 " + wav + " synth 0.1 sine 440"), 0);
  // Eight-bit data is refused with an error line.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_sound_initmusic(wav.c_str(), 255, 0), -1); });
  EXPECT_NE(out.find("vk_sound_initmusic() error"), std::string::npos) << out;
  EXPECT_EQ(vk_sound_initmusic("missing.wav", 255, 0), -1);
  // The same value as at the end of the data, so a caller waiting for 1 does not wait for ever.
  EXPECT_EQ(vk_sound_updatemusic(255, 0), 1);  // no stream
  unlink(wav.c_str());
}

}  // namespace
