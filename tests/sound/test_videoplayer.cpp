// The video player: pacing by the forced frame clock, the soundtrack assembled once, and the
// frames shown centred or zoomed into a memory screen.
#include <gtest/gtest.h>

#include <memory>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "screen/vk_screen.h"
#include "sound/vk_videoplayer.h"
#include "sound/vk_videotest.h"

namespace {

using namespace videotest;

class VideoPlayerTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_screen_insertmode(64, 48, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(64, 48, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    file.reset();
    vk_scratchbuffer_purge();
    VkEngineTest::TearDown();
  }
  // A stream of nbframe frames (pixel value = frame index + 1) of the given size.
  vk_tvideostream *open(int w, int h, int nbframe, int fps, int freq = 0, int perframe = 0) {
    vkvd f;
    f.sizex = w;
    f.sizey = h;
    f.fps = fps;
    f.pack = 6;
    f.freq = freq;
    f.samp = perframe;
    for (int i = 0; i < nbframe; i++) {
      std::vector<uint16_t> pixels(static_cast<size_t>(w * h));
      for (size_t p = 0; p < pixels.size(); p++) pixels[p] = static_cast<uint16_t>((i + 1) * 1000 + p);
      std::vector<uint8_t> bytes(pixels.size() * 2);
      memcpy(bytes.data(), pixels.data(), bytes.size());
      f.vide.push_back(packedframe(bytes, 6));
      if (freq) {
        std::vector<int16_t> samples(static_cast<size_t>(perframe));
        for (int s = 0; s < perframe; s++) samples[static_cast<size_t>(s)] = static_cast<int16_t>(i * 100 + s);
        f.soun.push_back(soundata(bytesof(samples)));
      }
    }
    file.reset();
    file.reset(new memoryfile("movie.vid", vkvdbytes(f)));
    vk_tvideostream *s = vk_videostream_new();
    EXPECT_EQ(vk_videostream_open(s, "movie.vid", "", 1), 1);
    return s;
  }
  void close(vk_tvideostream *s) {
    vk_videostream_close(s);
    vk_videostream_free(s);
  }
  std::unique_ptr<memoryfile> file;
};

TEST_F(VideoPlayerTest, TheFrameClockPacesTheReads) {
  vk_tvideostream *s = open(16, 16, 20, 25);
  vk_tvideostreamplayer *p = vk_videostream_newplayer(s, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->time, 40);
  const struct {
    int timer, result, frame;
  } steps[] = {
      {100, 1, 0},    // the first frame alone, however late
      {100, 1, 1},    // one frame after frame 0 (remainder 0)
      {100, 1, 3},    // 100 ms at 40 ms a frame: 2, remainder 20
      {100, 1, 6},    // 120 ms: 3, remainder 0
      {10, 0, 6},     // not due
      {30, 1, 7},     // 40 ms: 1
      {1000, 1, 15},  // 25 due, 8 read
      {1000, 1, 19},  // cut at the last frame
      {1000, 1, 19},  // the last frame shown again
  };
  for (const auto &step : steps) {
    vk_sys_forcetimer(step.timer);
    EXPECT_EQ(vk_videostream_streamplayer(p), step.result) << step.timer;
    EXPECT_EQ(s->currentframe, step.frame) << step.timer;
  }
  vk_videostream_freeplayer(p);
  close(s);
}

TEST_F(VideoPlayerTest, StreamsThatCannotBePlayedGetNoPlayer) {
  EXPECT_EQ(vk_videostream_newplayer(nullptr, 0), nullptr);
  vk_tvideostream *s = open(16, 16, 2, 25);
  s->framepersecond = 0;
  EXPECT_EQ(vk_videostream_newplayer(s, 0), nullptr);
  close(s);
  vk_tvideostream *empty = vk_videostream_new();
  EXPECT_EQ(vk_videostream_newplayer(empty, 0), nullptr);
  vk_videostream_free(empty);
}

TEST_F(VideoPlayerTest, NoDoubleBufferAssemblesTheSoundtrackOnce) {
  const int nbframe = 5, perframe = 30;
  vk_tvideostream *s = open(16, 16, nbframe, 10, 8000, perframe);
  vk_tvideostreamplayer *p = vk_videostream_newplayer(s, vk_videostreamplayerflag_nodoublebuffer);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s->sound.get(), nullptr);
  EXPECT_EQ(std::string(s->sound->name), "VideoCodec");
  EXPECT_EQ(s->soundfrequency, 0);
  EXPECT_EQ(s->currentframe, -1);
  std::vector<int16_t> expected;
  for (int i = 0; i < nbframe; i++)
    for (int k = 0; k < perframe; k++) expected.push_back(static_cast<int16_t>(i * 100 + k));
  EXPECT_EQ(samplesof(s->sound.get()), expected);
  // Playback then decodes pictures only, from the first frame.
  vk_sys_forcetimer(100);
  for (int i = 0; i < nbframe; i++) {
    EXPECT_EQ(vk_videostream_streamplayer(p), 1);
    EXPECT_EQ(s->currentframe, i);
    EXPECT_EQ(reinterpret_cast<uint16_t *>(s->bitmap->picture.get())[0], (i + 1) * 1000);
  }
  EXPECT_EQ(samplesof(s->sound.get()), expected);
  vk_videostream_freeplayer(p);
  close(s);
}

// Frames smaller than the screen land centred; larger ones show their centre part or, zoomed,
// equal the box zoom of the picture over the whole screen; a frame of the screen's size is never
// zoomed.
TEST_F(VideoPlayerTest, FramesAreCentredOrZoomed) {
  const int sw = 64, sh = 48;
  const struct {
    int w, h, flag;
    bool zoomed;
  } cases[] = {
      {32, 16, vk_videostreamplayerflag_display, false},
      {32, 16, vk_videostreamplayerflag_display | vk_videostreamplayerflag_zoom, true},
      {64, 48, vk_videostreamplayerflag_display | vk_videostreamplayerflag_zoom, false},
      {80, 32, vk_videostreamplayerflag_display, true},
      {16, 16, vk_videostreamplayerflag_materialdisplay, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " flag " + std::to_string(c.flag));
    vk_tvideostream *s = open(c.w, c.h, 2, 25);
    vk_tvideostreamplayer *p = vk_videostream_newplayer(s, c.flag);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((p->flags & vk_videostreamplayerflag_zoom) != 0, c.zoomed);
    uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
    std::fill(screen, screen + sw * sh, 0x1234);
    vk_sys_forcetimer(40);
    EXPECT_EQ(vk_videostream_streamplayer(p), 1);
    const uint16_t *pic = reinterpret_cast<const uint16_t *>(s->bitmap->picture.get());
    std::vector<uint16_t> expected(static_cast<size_t>(sw * sh), 0x1234);
    if (c.flag & vk_videostreamplayerflag_materialdisplay) {
      // No material display without the game base: nothing drawn.
    } else if (c.zoomed) {
      vk_dsp_boxzoom16(pic, c.w, c.h, expected.data(), sw, sh);
    } else {
      for (int y = 0; y < sh; y++)
        for (int x = 0; x < sw; x++) {
          int sx = x - (sw - c.w) / 2, sy = y - (sh - c.h) / 2;
          if (sx >= 0 && sy >= 0 && sx < c.w && sy < c.h) expected[static_cast<size_t>(y * sw + x)] = pic[sy * c.w + sx];
        }
    }
    EXPECT_EQ(std::vector<uint16_t>(screen, screen + sw * sh), expected);
    vk_videostream_freeplayer(p);
    close(s);
  }
}

TEST_F(VideoPlayerTest, RunPlaysToTheLastFrame) {
  vk_tvideostream *s = open(16, 16, 6, 25);
  vk_tvideostreamplayer *p = vk_videostream_newplayer(s, vk_videostreamplayerflag_display | vk_videostreamplayerflag_noskip);
  ASSERT_NE(p, nullptr);
  vk_sys_forcetimer(40);
  vk_videostream_runplayer(p);
  EXPECT_EQ(s->currentframe, 5);
  EXPECT_EQ(s->voice, -1);
  vk_videostream_freeplayer(p);
  close(s);
}

// One call plays a file to its end; a material display falls back to the zoomed screen.
TEST_F(VideoPlayerTest, ViewVideoPlaysAFileToItsEnd) {
  const int w = 16, h = 16, nbframe = 4;
  close(open(w, h, nbframe, 25));
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // the sound output viewvideo starts
  vk_sys_forcetimer(40);
  vk_videostream_viewvideo("movie.vid", "", vk_videostreamplayerflag_materialdisplay | vk_videostreamplayerflag_noskip);
  std::vector<uint16_t> last(static_cast<size_t>(w * h)), expected(64 * 48);
  for (size_t p = 0; p < last.size(); p++) last[p] = static_cast<uint16_t>(nbframe * 1000 + p);
  vk_dsp_boxzoom16(last.data(), w, h, expected.data(), 64, 48);
  const uint16_t *screen = static_cast<const uint16_t *>(vk_screen_getbuffer());
  EXPECT_EQ(std::vector<uint16_t>(screen, screen + 64 * 48), expected);
}

}  // namespace
