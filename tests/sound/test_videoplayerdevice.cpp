// The video player on the real platform: the soundtrack streamed through the double buffer and
// heard through SDL's disk audio driver, and the skip keys pushed into SDL's own queue while the
// player runs in a "gdi" window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "driver/vk_keyboard.h"
#include "screen/vk_screen.h"
#include "sound/vk_videoplayer.h"
#include "sound/vk_videotest.h"

namespace {

using namespace videotest;

class VideoPlayerDeviceTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    disk = tmppath("video.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    vk_bitmap_install();
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    file.reset();
    unlink(disk.c_str());
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
  // A 16 x 16 stream: frame i is filled with i + 1, its soundtrack (when given) cut in frames of
  // perframe samples.
  vk_tvideostream *open(int nbframe, int fps, const std::vector<int16_t> &soundtrack = {}, int perframe = 0,
                        int stereo = 0) {
    vkvd f;
    f.sizex = f.sizey = 16;
    f.fps = fps;
    f.pack = 6;
    if (!soundtrack.empty()) {
      f.freq = 44100;
      f.samp = perframe;
      f.stereo = stereo;
    }
    const size_t values = static_cast<size_t>(perframe) << stereo;
    for (int i = 0; i < nbframe; i++) {
      std::vector<uint8_t> bytes(16 * 16 * 2, 0);
      for (size_t p = 0; p < bytes.size(); p += 2) bytes[p] = static_cast<uint8_t>(i + 1);
      f.vide.push_back(packedframe(bytes, 6));
      if (!soundtrack.empty())
        f.soun.push_back(soundata(bytesof(std::vector<int16_t>(soundtrack.begin() + static_cast<long>(i * values),
                                                               soundtrack.begin() + static_cast<long>((i + 1) * values)))));
    }
    file.reset(new memoryfile("movie.vid", vkvdbytes(f)));
    vk_tvideostream *s = vk_videostream_new();
    EXPECT_EQ(vk_videostream_open(s, "movie.vid", "", 1), 1);
    return s;
  }
  void close(vk_tvideostream *s) {
    vk_videostream_close(s);
    vk_videostream_free(s);
  }
  std::string disk;
  std::unique_ptr<memoryfile> file;
};

// Normalized correlation of two runs of samples.
double correlation(const int16_t *a, const int16_t *b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; i++) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Played with the audio flag, every frame's samples go into the double buffer in turn: what the
// device played holds the soundtrack from its first frame on, without a gap or a repeat. (A
// step writes the samples of the frame read before it, so the last frame's are never written.)
TEST_F(VideoPlayerDeviceTest, TheSoundtrackArrivesWithoutGap) {
  vk_sound_init();
  ASSERT_EQ(vk_driver_issoundenabled(), 1);
  // Frames of a quarter of a second: the player has that long to fill a half of the buffer, even
  // on a busy machine.
  const int nbframe = 6, perframe = 11025;
  std::vector<int16_t> soundtrack = soxsamples("synth 1.5 whitenoise gain -6", 44100, 2);
  ASSERT_GE(soundtrack.size(), static_cast<size_t>(nbframe * perframe * 2));
  vk_tvideostream *s = open(nbframe, 4, soundtrack, perframe, 1);
  vk_tvideostreamplayer *p = vk_videostream_newplayer(
      s, vk_videostreamplayerflag_audio | vk_videostreamplayerflag_display | vk_videostreamplayerflag_noskip);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s->soundfrequency, 44100);  // streamed, not assembled
  vk_videostream_runplayer(p);
  EXPECT_EQ(s->currentframe, nbframe - 1);
  // The half written last (up to two halves from the cursor) is played out before the stream ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  vk_videostream_freeplayer(p);
  close(s);
  vk_sound_reset();  // closes the device and its file
  std::vector<uint8_t> bytes = readfile(disk);
  std::vector<int16_t> heard(bytes.size() / 2);
  memcpy(heard.data(), bytes.data(), heard.size() * 2);
  const size_t length = static_cast<size_t>(nbframe - 1) * perframe * 2;
  // The soundtrack starts where the first frame's samples match best (after the silent halves
  // written before the first frame was read).
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) first++;
  ASSERT_GE(heard.size(), first + length) << "too little was played";
  size_t start = first & ~size_t(1);
  double best = -1;
  for (size_t at = first > 64 ? (first - 64) & ~size_t(1) : 0; at <= first + 64 && at + length <= heard.size(); at += 2) {
    double c = correlation(heard.data() + at, soundtrack.data(), static_cast<size_t>(perframe) * 2);
    if (c > best) best = c, start = at;
  }
  EXPECT_GT(best, 0.999);
  EXPECT_GT(correlation(heard.data() + start, soundtrack.data(), length), 0.999);
  // Frame by frame, so that a gap names the frame after it.
  for (int i = 0; i + 1 < nbframe; i++) {
    const size_t at = static_cast<size_t>(i) * perframe * 2;
    EXPECT_GT(correlation(heard.data() + start + at, soundtrack.data() + at, static_cast<size_t>(perframe) * 2), 0.999)
        << "frame " << i;
  }
}

// The held test of the run loop on keys pushed into SDL's queue while the video plays at its own
// pace: a thread watching the frame index pushes them at known frames.
class VideoPlayerKeyTest : public VideoPlayerDeviceTest {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display to open the window on";
    VideoPlayerDeviceTest::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    vk_screen_setmode(64, 48, 16, -1, "gdi");
    SDL_Window *window = vk_driver_linuxgetwindow();
    ASSERT_NE(window, nullptr);
    windowid = SDL_GetWindowID(window);
    SDL_SetWindowInputFocus(window);
    settle();
  }
  void TearDown() override {
    if (windowid == 0) return;
    settle();
    VideoPlayerDeviceTest::TearDown();
  }
  // Releases the keys a case used and empties the queue.
  void settle() {
    for (SDL_Scancode k : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LSHIFT})
      key(k, false);
    for (int i = 0; i < 3; i++) {
      vk_driver_readinput();
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    vk_keyboard_inkey();
  }
  void key(SDL_Scancode scancode, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowid;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&e);
  }
  uint32_t windowid = 0;
};

TEST_F(VideoPlayerKeyTest, SkipKeysEndTheVideoAsTheirStateAtTheStartSays) {
  const int nbframe = 40, fps = 50;
  struct action {
    int frame;  // pushed once the player has read this frame
    SDL_Scancode scancode;
    bool down;
  };
  const struct {
    const char *what;
    bool heldatstart;
    std::vector<action> actions;
    int endmin, endmax;  // the frame the run ends on
  } cases[] = {
      {"held at the start: its release goes on, a new press ends", true,
       {{3, SDL_SCANCODE_SPACE, false}, {10, SDL_SCANCODE_SPACE, true}}, 10, nbframe - 2},
      {"nothing held: a press ends at its release", false,
       {{3, SDL_SCANCODE_RETURN, true}, {10, SDL_SCANCODE_RETURN, false}}, 10, nbframe - 2},
      {"escape held at the start, pressed again", true,
       {{3, SDL_SCANCODE_ESCAPE, false}, {10, SDL_SCANCODE_ESCAPE, true}}, 10, nbframe - 2},
      {"shift is no skip key", false,
       {{3, SDL_SCANCODE_LSHIFT, true}, {10, SDL_SCANCODE_LSHIFT, false}}, nbframe - 1, nbframe - 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    vk_sys_forcetimer(0);
    vk_tvideostream *s = open(nbframe, fps);
    vk_tvideostreamplayer *p = vk_videostream_newplayer(s, vk_videostreamplayerflag_display);
    ASSERT_NE(p, nullptr);
    if (c.heldatstart) {
      key(c.actions[0].scancode, true);
      SDL_PumpEvents();
      vk_driver_readinput();
    }
    std::atomic<bool> done{false};
    std::thread pusher([&] {
      for (const action &a : c.actions) {
        while (!done && *static_cast<volatile int *>(&s->currentframe) < a.frame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done) return;
        key(a.scancode, a.down);
      }
    });
    vk_videostream_runplayer(p);
    done = true;
    pusher.join();
    EXPECT_GE(s->currentframe, c.endmin);
    EXPECT_LE(s->currentframe, c.endmax);
    vk_videostream_freeplayer(p);
    close(s);
    settle();
  }
}

}  // namespace
