// Video sources: numbered MTRD frames and WAV soundtracks made by sox, alone or beside frames.
#include <gtest/gtest.h>

#include <memory>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "script/vk_plugin.h"
#include "sound/vk_videostream.h"
#include "sound/vk_videotest.h"
#include "tools/mtrdtool.h"

namespace {

using namespace videotest;

// Both callbacks are defined further down, each beside the test that uses it; the suite set-up
// below already needs their names.
int mjpgcodec();
int tstsource();

class VideoSourceTest : public VkEngineSuite<> {
 protected:
  // The registry's storage lives as long as the engine: it is made before the tests count blocks.
  static void SetUpTestSuite() {
    VkEngineSuite<>::SetUpTestSuite();
    // Each entry is deleted as soon as it is inserted, so no test starts with the codec or the
    // plugin source in force. CompressedAviFramesGoToTheirCodec relies on this: its first open has
    // to fail for want of a codec.
    vk_plugin_callbackdelete(vk_plugin_callbackinsert("vk_videostream_aviextension", mjpgcodec, 1));
    vk_plugin_callbackdelete(vk_plugin_callbackinsert("vk_videostream_extension", tstsource, 1));
  }
  void TearDown() override {
    // As a member, files would be destroyed only after TearDown has returned. Clearing it here
    // uninstalls the memory files before the engine suite's own tear-down runs.
    files.clear();
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
  // A 16 x 8 MTRD frame whose pixels all hold value.
  void frame(const std::string &name, uint16_t value) {
    mtrdtool::picture p;
    p.sizex = 16;
    p.sizey = 8;
    p.name = "frame";
    p.pict.resize(16 * 8 * 2);
    // Two bytes per pixel, low byte first: a value of 0x0102 is stored as 0x02, 0x01. The buffer
    // is 16 * 8 * 2 = 256 bytes.
    for (size_t i = 0; i < p.pict.size(); i += 2) {
      p.pict[i] = static_cast<uint8_t>(value);
      p.pict[i + 1] = static_cast<uint8_t>(value >> 8);
    }
    // The memory file stays installed under name until files is cleared, so a test can add several
    // frames and then open one of them.
    files.emplace_back(new memoryfile(name, mtrdtool::mtrd(p)));
  }
  // A WAV file of sox's making, kept as a memory file; its samples in out.
  void wav(const std::string &name, const std::string &format, const std::string &effect,
           std::vector<int16_t> *out = nullptr) {
    std::string path = tmppath("source.wav");
    // -R makes sox's output repeatable, -D turns dithering off and -n means no input file. The
    // format options stand before the path and so describe the output, and the effect follows it.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(run("sox -R -D -n " + format + " " + path + " " + effect), 0);
    std::vector<uint8_t> bytes = readfile(path);
    unlink(path.c_str());
    files.emplace_back(new memoryfile(name, bytes));
    if (out) {
      // The header is looked up by name, so the memory file has to be installed first. datasize is
      // in bytes and is halved for 16-bit values, so out suits 16-bit formats only. The header
      // block is the caller's to free.
      vk_twavheader *h = vk_sound_readwavheader(name.c_str());
      ASSERT_NE(h, nullptr);
      out->resize(static_cast<size_t>(h->datasize / 2));
      memcpy(out->data(), bytes.data() + h->dataoffset, out->size() * 2);
      vk_mem_dealloc(h, VK_HERE);
    }
  }
  // Needs a stream with a bitmap; a WAV opened alone has none.
  static uint16_t firstpixel(vk_tvideostream *s) { return reinterpret_cast<uint16_t *>(s->bitmap->picture.get())[0]; }
  std::vector<std::unique_ptr<memoryfile>> files;
};

TEST_F(VideoSourceTest, NumberedFrames) {
  // Every file in names is installed before opened is opened. The second case fails although the
  // opened file exists, because the sequence has no number 0. The first case opens anim1 and still
  // counts and reads from anim0.
  const struct {
    std::vector<std::string> names;
    std::string opened;
    int nbframe;  // 0: the open fails
  } cases[] = {
      {{"anim0.mtd", "anim1.mtd", "anim2.mtd"}, "anim1.mtd", 3},
      {{"anim1.mtd", "anim2.mtd"}, "anim1.mtd", 0},
      {{"anim000.mtd", "anim001.mtd", "anim002.mtd"}, "anim001.mtd", 3},
      {{"anim0000000.mtd", "anim0000001.mtd"}, "anim0000000.mtd", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opened + " of " + std::to_string(c.names.size()));
    // Frames of the previous case must go first: a leftover anim0.mtd would complete the sequence
    // that the second case expects to be refused.
    files.clear();
    // Picture i holds 100 + i, so the first pixel tells which file a read has shown.
    for (size_t i = 0; i < c.names.size(); i++) frame("seq/" + c.names[i], static_cast<uint16_t>(100 + i));
    vk_tvideostream *s = vk_videostream_new();
    int ok = vk_videostream_open(s, ("seq/" + c.opened).c_str(), "", 1);
    EXPECT_EQ(ok, c.nbframe ? 1 : 0);
    if (ok) {
      EXPECT_EQ(s->kind, vk_videostream_kindimages);
      EXPECT_EQ(s->nbframe, c.nbframe);
      EXPECT_EQ(s->framepersecond, 15);
      EXPECT_EQ(vk_videostream_getsizex(s), 16);
      EXPECT_EQ(vk_videostream_getsizey(s), 8);  // the frame's own size
      // One read more than there are frames: with 3 frames the indices are 0, 1, 2 and again 0.
      for (int i = 0; i <= c.nbframe; i++) {
        EXPECT_EQ(vk_videostream_read(s), i % c.nbframe);
        EXPECT_EQ(firstpixel(s), 100 + i % c.nbframe);
      }
      vk_videostream_close(s);
    }
    // The stream is freed after a refused open too; only a successful one is closed first.
    vk_videostream_free(s);
  }
}

TEST_F(VideoSourceTest, TheSoundtrackBesideASequenceIsSearchedByCuttingTheName) {
  frame("seq/anim0005.mtd", 1);
  frame("seq/anim0.mtd", 2);
  std::vector<int16_t> samples;
  // The WAV shares only the stem "anim" with the opened name, so the digits have to be cut off
  // before it is found.
  wav("seq/anim.wav", "-r 44100 -c 2 -b 16 -e signed-integer", "synth 0.1 sine 300", &samples);
  vk_tvideostream *s = vk_videostream_new();
  // Set before the open, which derives the samples per frame from it: 44100 / 25 = 1764.
  s->framepersecond = 25;
  ASSERT_EQ(vk_videostream_open(s, "seq/anim0005.mtd", "", 1), 1);
  EXPECT_EQ(s->soundsource, 1);
  EXPECT_EQ(s->soundfrequency, 44100);
  EXPECT_EQ(s->soundstereo, 1);
  EXPECT_EQ(s->sampleperframe, 1764);
  vk_videostream_read(s);
  // 1764 stereo sample frames are 3528 values. The WAV holds 0.1 s, or 4410 sample frames, so the
  // first read does not wrap.
  std::vector<int16_t> expected(samples.begin(), samples.begin() + 1764 * 2);
  EXPECT_EQ(samplesof(s->sound.get()), expected);
  vk_videostream_close(s);
  vk_videostream_free(s);
}

// A WAV alone: samples per frame from the byte budget, the data looping (a short one repeating
// within a frame).
TEST_F(VideoSourceTest, AWavAloneLoopsThroughItsData) {
  // perframe is the budget in bytes divided by the size of a sample frame: 8192 / 4 = 2048 in
  // stereo, 400 / 2 = 200 in mono. nbvalue counts values over all channels: 0.3 s * 8000 * 2 =
  // 4800, and 0.01 s * 8000 = 80.
  const struct {
    const char *format, *effect;
    int budget, perframe, channels;
    size_t nbvalue;
  } cases[] = {
      {"-r 8000 -c 2 -b 16 -e signed-integer", "synth 0.3 sine 300", 8192, 2048, 2, 4800},  // wraps on read 2
      {"-r 8000 -c 1 -b 16 -e signed-integer", "synth 0.01 sine 300", 400, 200, 1, 80},     // repeats in a read
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    files.clear();
    std::vector<int16_t> samples;
    wav("alone.wav", c.format, c.effect, &samples);
    // Also ends the test when wav has failed: samples would then be empty and the modulo below
    // would divide by zero.
    ASSERT_EQ(samples.size(), c.nbvalue);
    vk_tvideostream *s = vk_videostream_new();
    s->maxsizeperframe = c.budget;
    ASSERT_EQ(vk_videostream_open(s, "alone.wav", "", 1), 1);
    EXPECT_EQ(s->kind, vk_videostream_kindsound);
    EXPECT_EQ(s->sampleperframe, c.perframe);
    EXPECT_EQ(s->bitmap.get(), nullptr);
    size_t n = static_cast<size_t>(c.perframe * c.channels);
    for (size_t i = 0; i < 2; i++) {
      EXPECT_EQ(vk_videostream_read(s), 0);
      std::vector<int16_t> expected;
      // The position carries over from read to read. In the first case the second read starts at
      // value 4096 and wraps after 704 more; in the second case it starts at 200 % 80 = 40.
      for (size_t k = 0; k < n; k++) expected.push_back(samples[(i * n + k) % samples.size()]);
      EXPECT_EQ(samplesof(s->sound.get()), expected) << "read " << i;
    }
    vk_videostream_close(s);
    vk_videostream_free(s);
  }
}

TEST_F(VideoSourceTest, OtherWavFormatsAreRefused) {
  vk_tvideostream *s = vk_videostream_new();
  // One stream serves all the attempts: a refused open needs no close before the next one.
  for (const char *format : {"-b 8 -e unsigned-integer", "-b 32 -e floating-point", "-b 24 -e signed-integer"}) {
    SCOPED_TRACE(format);
    files.clear();
    wav("other.wav", std::string("-r 8000 -c 1 ") + format, "synth 0.01 sine 300");
    EXPECT_EQ(vk_videostream_open(s, "other.wav", "", 1), 0);
  }
  EXPECT_EQ(vk_videostream_open(s, "other.wav", "", 0), 0);  // never for writing
  vk_videostream_free(s);
}

// An AVI of ffmpeg's test pattern in a pixel format, and ffmpeg's own decode of it to RGB565.
bool makeavi(const std::string &name, const std::string &codec, std::vector<std::vector<uint8_t>> *frames) {
  std::string avi = tmppath("clip.avi"), raw = tmppath("clip.raw");
  // -y overwrites a clip left at the same path, and -nostdin keeps ffmpeg from reading the
  // terminal.
  if (run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=40x24:rate=10 -frames:v 3 " + codec + " " + avi) != 0)
    return false;
  if (frames) {
    // The reference is decoded from the very AVI that is installed below, so this has to run
    // before the file is unlinked.
    if (run("ffmpeg -nostdin -y -i " + avi + " -sws_flags neighbor -pix_fmt rgb565le -f rawvideo " + raw) != 0)
      return false;
    std::vector<uint8_t> all = readfile(raw);
    unlink(raw.c_str());
    // A frame is 40 * 24 * 2 = 1920 bytes; an incomplete one at the end is dropped.
    for (size_t at = 0; at + 40 * 24 * 2 <= all.size(); at += 40 * 24 * 2)
      frames->emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + 40 * 24 * 2));
  }
  std::vector<uint8_t> bytes = readfile(avi);
  unlink(avi.c_str());
  // Installed as a copy, since bytes ends with this function. The caller has to uninstall name.
  vk_filememory_directinstall(name.c_str(), bytes.data(), static_cast<int>(bytes.size()), vk_filememory_typecopy);
  return true;
}

TEST_F(VideoSourceTest, UncompressedAviFramesEqualFfmpegsDecode) {
  // One source of 24 bits per pixel and one of 15; both are compared as RGB565 bytes.
  for (const char *codec : {"-c:v rawvideo -pix_fmt bgr24", "-c:v rawvideo -pix_fmt rgb555le"}) {
    SCOPED_TRACE(codec);
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(makeavi("clip.avi", codec, &frames));
    ASSERT_EQ(frames.size(), 3u);
    vk_tvideostream *s = vk_videostream_new();
    ASSERT_EQ(vk_videostream_open(s, "clip.avi", "", 1), 1);
    EXPECT_EQ(s->kind, vk_videostream_kindavi);
    EXPECT_EQ(s->framepersecond, 10);
    EXPECT_EQ(s->nbframe, 3);
    EXPECT_EQ(vk_videostream_getsizex(s), 40);
    EXPECT_EQ(vk_videostream_getsizey(s), 24);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(vk_videostream_read(s), i % 3);
      EXPECT_EQ(picturebytes(s->bitmap.get()), frames[static_cast<size_t>(i % 3)]) << "frame " << i;
    }
    vk_videostream_close(s);
    vk_videostream_free(s);
    vk_filememory_uninstall("clip.avi");
  }
  // Palette and 32-bit pictures are refused at the open, so no reference frames are asked for.
  for (const char *codec : {"-c:v rawvideo -pix_fmt pal8", "-c:v rawvideo -pix_fmt bgra"}) {
    SCOPED_TRACE(codec);
    ASSERT_TRUE(makeavi("deep.avi", codec, nullptr));
    vk_tvideostream *s = vk_videostream_new();
    EXPECT_EQ(vk_videostream_open(s, "deep.avi", "", 1), 0);
    vk_videostream_free(s);
    vk_filememory_uninstall("deep.avi");
  }
}

// A codec plugin that takes "MJPG" and keeps the bytes of every frame chunk it is given.
std::vector<std::vector<uint8_t>> g_codecframes;
int mjpgcodec() {
  // A null first parameter marks the question put at the open: parameter 2 then points to the
  // four-character code, and 1 accepts it. Otherwise parameter 2 is a frame chunk and parameter 1
  // its size in bytes.
  if (vk_plugin_callbackgetvoidparameter(0) == nullptr)
    return memcmp(vk_plugin_callbackgetvoidparameter(2), "MJPG", 4) == 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(vk_plugin_callbackgetvoidparameter(2));
  g_codecframes.emplace_back(bytes, bytes + vk_plugin_callbackgetintparameter(1));
  return 0;
}

TEST_F(VideoSourceTest, CompressedAviFramesGoToTheirCodec) {
  ASSERT_TRUE(makeavi("mjpg.avi", "-c:v mjpeg -q:v 5", nullptr));
  vk_tvideostream *s = vk_videostream_new();
  EXPECT_EQ(vk_videostream_open(s, "mjpg.avi", "", 1), 0);  // no codec yet
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_videostream_aviextension", mjpgcodec, 1);
  g_codecframes.clear();
  ASSERT_EQ(vk_videostream_open(s, "mjpg.avi", "", 1), 1);
  for (int i = 0; i < 3; i++) vk_videostream_read(s);
  ASSERT_EQ(g_codecframes.size(), 3u);
  for (const auto &f : g_codecframes) {
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[0], 0xff);  // a JPEG picture each
    EXPECT_EQ(f[1], 0xd8);
  }
  vk_videostream_close(s);
  vk_videostream_free(s);
  // The codec stays registered until the stream that uses it has been closed and freed.
  vk_plugin_callbackdelete(entry);
  vk_filememory_uninstall("mjpg.avi");
  g_codecframes.clear();
  // clear() alone keeps the capacity; this asks for the global's storage back before the test
  // ends.
  g_codecframes.shrink_to_fit();
}

TEST_F(VideoSourceTest, AnAnimatedSpriteGivesItsPictures) {
  std::string path = tmppath("clip.spr");
  ASSERT_EQ(run("python3 " + vk_test_sourcedir() + "/tools/mkaspr.py " + path + " 16 8 ff0000 00ff00 0000ff"), 0);
  files.emplace_back(new memoryfile("clip.spr", readfile(path)));
  unlink(path.c_str());
  vk_tvideostream *s = vk_videostream_new();
  ASSERT_EQ(vk_videostream_open(s, "clip.spr", "", 1), 1);
  EXPECT_EQ(s->kind, vk_videostream_kindsprite);
  EXPECT_EQ(s->nbframe, 3);
  // Pure red, green and blue in RGB565: the top 5 bits, the middle 6 and the low 5.
  const uint16_t colours[] = {0xf800, 0x07e0, 0x001f};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(vk_videostream_read(s), i % 3);
    EXPECT_EQ(firstpixel(s), colours[i % 3]) << "frame " << i;
  }
  vk_videostream_close(s);
  vk_videostream_free(s);
}

// A plugin source of "tst" files: five frames of 24 x 16 at 12 per second, each read putting the
// frame index in the first pixel; closes are counted.
int g_pluginclosed = 0;
int tstsource() {
  vk_tvideostream *s = static_cast<vk_tvideostream *>(vk_plugin_callbackgetvoidparameter(0));
  // Parameter 4 selects the request: 0 asks for the file extension, 1 opens, 2 closes and any
  // other value reads a frame.
  switch (vk_plugin_callbackgetintparameter(4)) {
    case 0:
      vk_str_copy(static_cast<char *>(vk_plugin_callbackgetvoidparameter(3)), "tst");
      return 0;
    case 1:
      if (strcmp(static_cast<char *>(vk_plugin_callbackgetvoidparameter(1)), "movie.tst") != 0) return 0;
      s->sizex = 24;
      s->sizey = 16;
      s->framepersecond = 12;
      s->nbframe = 5;
      return 1;
    case 2:
      g_pluginclosed++;
      return 0;
    default:
      // A new stream stands at frame -1, so the first read gives (-1 + 1) % 5 = 0. The bitmap
      // written next is not made here; it has to exist before a read.
      s->currentframe = (s->currentframe + 1) % s->nbframe;
      reinterpret_cast<uint16_t *>(s->bitmap->picture.get())[0] = static_cast<uint16_t>(s->currentframe);
      return s->currentframe;
  }
}

TEST_F(VideoSourceTest, APluginSourceOpensReadsAndCloses) {
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_videostream_extension", tstsource, 1);
  // The contents do not matter: the source accepts or refuses by name alone.
  memoryfile f("movie.tst", std::vector<uint8_t>(16, 1));
  memoryfile g("other.tst", std::vector<uint8_t>(16, 1));
  vk_tvideostream *s = vk_videostream_new();
  EXPECT_EQ(vk_videostream_open(s, "other.tst", "", 1), 0);  // the plugin refuses it
  ASSERT_EQ(vk_videostream_open(s, "movie.tst", "", 1), 1);
  EXPECT_EQ(s->kind, vk_videostream_kindplugin);
  EXPECT_EQ(vk_videostream_getsizex(s), 24);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(vk_videostream_read(s), i % 5);
    EXPECT_EQ(firstpixel(s), i % 5);
  }
  // Reset just before the close, so that only calls from here on are counted.
  g_pluginclosed = 0;
  vk_videostream_close(s);
  EXPECT_EQ(g_pluginclosed, 1);
  vk_videostream_free(s);
  vk_plugin_callbackdelete(entry);
}

}  // namespace
