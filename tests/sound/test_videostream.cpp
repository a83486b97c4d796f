// Video streams: VKVD files written by the test writer in every video method and soundtrack
// codec, their versions and refusals, the settings, and mutated files through open, read, close.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "blockcodec/blocktestb.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "sound/vk_videostream.h"
#include "sound/vk_videotest.h"

namespace {

using namespace videotest;

// Holds one fixture file at a time under a fixed name. A test passes bytes to open and, when it
// gets a stream, hands that to close, which releases both the stream and the file.
class VideoStreamTest : public VkEngineSuite<> {
 protected:
  // Opens the fixture bytes as "fixture.vid" in a new stream; null when the open fails.
  vk_tvideostream *open(const std::vector<uint8_t> &bytes, std::string *console = nullptr) {
    // The old file has to go before the new one is made. With the second reset alone, the new file
    // would be installed first and the old one's destructor would then uninstall the same name,
    // taking the new file with it.
    file.reset();
    file.reset(new memoryfile("dir/fixture.vid", bytes));
    vk_tvideostream *stream = vk_videostream_new();
    int ok = 0;
    // Console output is captured so that tests can compare the exact message of a refusal.
    std::string out = vk_test_capture([&] { ok = vk_videostream_open(stream, "dir/fixture.vid", "", 1); });
    if (console) *console = out;
    if (ok) return stream;
    // A refused stream is freed here, so a caller has nothing to release when it gets null.
    vk_videostream_free(stream);
    return nullptr;
  }
  void TearDown() override {
    file.reset();
    // Checked before the purge, while a buffer that a test left locked still shows in the count.
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
  void close(vk_tvideostream *stream) {
    // The stream is closed while its file is still installed.
    vk_videostream_close(stream);
    vk_videostream_free(stream);
    file.reset();
  }
  std::unique_ptr<memoryfile> file;
};

TEST_F(VideoStreamTest, LosslessMethodsGiveTheFramesOfFfmpeg) {
  const int w = 48, h = 32;
  std::vector<std::vector<uint8_t>> frames = testsrcframes(w, h, 3);
  ASSERT_EQ(frames.size(), 3u) << "ffmpeg made no frames";
  // The same three frames go through each method, and each must give back the very bytes ffmpeg
  // made.
  for (int method = 0; method <= 6; method++) {
    SCOPED_TRACE(method);
    vkvd f;
    f.sizex = w;
    f.sizey = h;
    f.pack = method;
    for (const auto &frame : frames) f.vide.push_back(packedframe(frame, method));
    vk_tvideostream *s = open(vkvdbytes(f));
    ASSERT_NE(s, nullptr);
    // The name comes from inside the file, while the path is the opened name without its
    // extension.
    EXPECT_EQ(std::string(s->name), "clip");
    EXPECT_EQ(std::string(s->path), "dir/fixture");
    EXPECT_EQ(s->kind, vk_videostream_kindvkvd);
    EXPECT_EQ(s->nbframe, 3);
    EXPECT_EQ(vk_videostream_getsizex(s), w);
    EXPECT_EQ(vk_videostream_getsizey(s), h);
    EXPECT_EQ(s->sound.get(), nullptr);
    // Four reads: the last wraps to the first frame.
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(vk_videostream_read(s), i % 3);
      EXPECT_EQ(picturebytes(s->bitmap.get()), frames[static_cast<size_t>(i % 3)]) << "frame " << i;
      EXPECT_EQ(s->bitmap->bitpixel, 16);
    }
    close(s);
  }
}

// Methods 8 to 19 against their decoders run on a model of the reader's two pictures: the
// pictures are exchanged before every frame but the first, for which the previous one is cleared.
TEST_F(VideoStreamTest, BlockMethodsFollowTheirDecodersWithThePreviousFrame) {
  typedef int (*decoder)(const uint8_t **, int, const uint16_t *, uint16_t **, int, int, int);
  // packedform marks the methods whose decoder unpacks the payload first; their fixture data is
  // packed with method 6. bitpixel is the depth the bitmap must report: 16 for RGB565, 15 for
  // ARGB1555 and 12 for ARGB4444.
  const struct {
    int method;
    decoder decode;
    int bitpixel;
    bool packedform;
  } cases[] = {
      {8, vk_crunch_decodeblocksrgb565, 16, false},          {9, vk_crunch_unpackblocksrgb565, 16, true},
      {10, vk_crunch_decodeblocksargb1555, 15, false},       {11, vk_crunch_unpackblocksargb1555, 15, true},
      {12, vk_crunch_decodeblocksargb4444, 12, false},       {13, vk_crunch_unpackblocksargb4444, 12, true},
      {14, vk_crunch_decodepaletteblocksrgb565, 16, false},  {15, vk_crunch_decodepaletteblocksargb1555, 15, false},
      {16, vk_crunch_decodepaletteblocksargb4444, 12, false}, {17, vk_crunch_decodedctblocksrgb565, 16, false},
      {18, vk_crunch_decodedctblocksargb1555, 15, false},    {19, vk_crunch_decodedctblocksargb4444, 12, false},
  };
  const int w = 32, h = 16, nbframe = 3;
  // A fixed seed gives the same payloads on every run.
  blocktest::lcg r(46);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    vkvd f;
    f.sizex = w;
    f.sizey = h;
    f.pack = c.method;
    for (int i = 0; i < nbframe; i++) {
      // Payloads of 40, 70 and 100 random bytes. They form no meaningful picture: what counts is
      // that the reader and the bare decoder make the same of them.
      std::vector<uint8_t> stream(static_cast<size_t>(40 + i * 30));
      for (uint8_t &b : stream) b = static_cast<uint8_t>(r.next());
      f.vide.push_back(c.packedform ? blocktestb::packed(stream, 6) : stream);
    }
    vk_tvideostream *s = open(vkvdbytes(f));
    ASSERT_NE(s, nullptr);
    std::vector<uint16_t> shown(w * h), previous(w * h);
    // Five reads of three frames: 0, 1, 2, 0, 1. The last two show that the exchange starts afresh
    // after the wrap.
    for (int i = 0; i < nbframe + 2; i++) {
      int frame = i % nbframe;
      // At frame 0 the pictures are not exchanged and only previous is cleared. After the wrap
      // shown still holds frame 2, and the decoder writes over it, so what it leaves untouched
      // must match as well.
      if (frame != 0) std::swap(shown, previous);
      else std::fill(previous.begin(), previous.end(), 0);
      const std::vector<uint8_t> &payload = f.vide[static_cast<size_t>(frame)];
      // The decoder takes the addresses of both pointers, so it gets copies made anew for each
      // read.
      const uint8_t *cursor = payload.data();
      uint16_t *out = shown.data();
      // The model and the reader run inside one capture, which keeps anything they print about
      // random data off the console.
      vk_test_capture([&] {
        c.decode(&cursor, static_cast<int>(payload.size()), previous.data(), &out, w, h, w * h * 2);
        EXPECT_EQ(vk_videostream_read(s), frame);
      });
      std::vector<uint8_t> expected(reinterpret_cast<uint8_t *>(shown.data()),
                                    reinterpret_cast<uint8_t *>(shown.data() + shown.size()));
      EXPECT_EQ(picturebytes(s->bitmap.get()), expected) << "read " << i;
      EXPECT_EQ(s->bitmap->bitpixel, c.bitpixel);
    }
    close(s);
  }
}

// The soundtrack in every codec: plain samples as stored, codecs 1-5 as their decoders give them.
TEST_F(VideoStreamTest, SoundtracksDecodeInEveryCodec) {
  const int rate = 22050, perframe = 441;
  for (int stereo = 0; stereo <= 1; stereo++) {
    std::vector<int16_t> all = soxsamples("synth 0.06 sine 440 sine 660", rate, stereo + 1);
    // Two video frames of samples are cut from all, so it must hold that many; 0.06 s at 22050
    // gives 1323 sample frames where 882 are needed. An empty result from a failed sox run stops
    // here too.
    ASSERT_GE(all.size(), static_cast<size_t>(perframe * (stereo + 1) * 2));
    for (int codec = 0; codec <= 5; codec++) {
      SCOPED_TRACE(std::to_string(codec) + (stereo ? " stereo" : " mono"));
      vkvd f;
      f.freq = rate;
      f.samp = perframe;
      f.stereo = stereo;
      f.scru = codec;
      f.pack = 1;
      std::vector<std::vector<int16_t>> expected;
      for (int i = 0; i < 2; i++) {
        std::vector<int16_t> samples(all.begin() + i * perframe * (stereo + 1),
                                     all.begin() + (i + 1) * perframe * (stereo + 1));
        int size = static_cast<int>(samples.size() * 2);
        std::vector<uint8_t> codes;
        // Starts as a copy of the samples: codec 0 keeps it as the expected sound, and for the
        // others it gives the decoder a buffer of the right size.
        std::vector<int16_t> decoded(samples);
        if (codec == 0) {
          codes = bytesof(samples);
        } else {
          // Room for the codes is reserved first. n goes in as the size of the samples in bytes
          // and comes back as the size of the codes, to which the buffer is then cut.
          codes.resize(static_cast<size_t>(vk_sound_getcodecsize(codec, stereo, size)));
          int n = size;
          vk_sound_encodelevel(codec, samples.data(), codes.data(), stereo, &n);
          codes.resize(static_cast<size_t>(n));
          const uint8_t *src = codes.data();
          int16_t *dst = decoded.data();
          // The expected sound is what the decoder gives, not the sox samples, because a codec
          // need not return its input exactly.
          vk_sound_decodelevel(codec, &src, &dst, stereo, size);
        }
        expected.push_back(decoded);
        f.vide.push_back(packedframe(std::vector<uint8_t>(32 * 16 * 2, static_cast<uint8_t>(i)), f.pack));
        f.soun.push_back(soundata(codes));
      }
      vk_tvideostream *s = open(vkvdbytes(f));
      ASSERT_NE(s, nullptr);
      ASSERT_NE(s->sound.get(), nullptr);
      EXPECT_EQ(vk_videostream_getsoundfrequency(s), rate);
      EXPECT_EQ(vk_videostream_getsoundstereo(s), stereo);
      // The third read wraps, so the sound of the first frame has to come again.
      for (int i = 0; i < 3; i++) {
        vk_videostream_read(s);
        EXPECT_EQ(samplesof(s->sound.get()), expected[static_cast<size_t>(i % 2)]) << "read " << i;
      }
      close(s);
    }
  }
}

TEST_F(VideoStreamTest, VersionsAndNameLayouts) {
  // The cases sit on both sides of each limit: 8292 is the oldest version accepted and the
  // engine's own the newest. 8529 and 8530 lie on either side of the change of name layout that
  // namedata in vk_soundtest.h also follows.
  const struct {
    int version;
    bool opens;
    const char *line;
  } cases[] = {
      {8291, false, "vk_videostream_openvid() error: obsolete file found!"},
      {8292, true, ""},
      {8529, true, ""},
      {8530, true, ""},
      {vk_engineversion, true, ""},
      {vk_engineversion + 1, false, "vk_videostream_openvid() error: newer file found!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    vkvd f;
    f.version = c.version;
    // The version is part of the name, so a name read in the wrong layout cannot pass for the
    // right one.
    f.name = "named " + std::to_string(c.version);
    f.vide.push_back(packedframe(std::vector<uint8_t>(32 * 16 * 2, 7), 0));
    std::string console;
    vk_tvideostream *s = open(vkvdbytes(f), &console);
    EXPECT_EQ(s != nullptr, c.opens);
    EXPECT_EQ(console, c.line[0] ? std::string(c.line) + "\n" : std::string());
    if (s) {
      EXPECT_EQ(std::string(s->name), f.name);
      close(s);
    }
  }
}

// Damaged or incomplete files are refused, or the part that does not fit is skipped.
TEST_F(VideoStreamTest, DamagedFilesAreRefusedOrSkipped) {
  // The base of the cases below: each copies it and spoils one thing, so a refusal or a gap has a
  // single cause. 200 bytes of sound are the 100 mono samples the header announces.
  vkvd good;
  good.freq = 11025;
  good.samp = 100;
  std::vector<uint8_t> picture(32 * 16 * 2, 0x5a), samples(200, 0x33);
  good.vide.push_back(packedframe(picture, 0));
  good.soun.push_back(soundata(samples));
  // Missing header chunks refuse the file silently.
  for (const char *missing : {"version", "name", "sizx", "fsec", "scru"}) {
    SCOPED_TRACE(missing);
    vkvd f = good;
    std::string m = missing;
    if (m == "version") f.version = absent;
    if (m == "name") f.hasname = false;
    if (m == "sizx") f.sizex = absent;
    if (m == "fsec") f.fps = absent;
    if (m == "scru") f.scru = absent;
    std::string console;
    EXPECT_EQ(open(vkvdbytes(f), &console), nullptr);
  }
  // Sizes that no frame can have.
  for (int size : {0, -5, 100000}) {
    vkvd f = good;
    f.sizex = size;
    std::string console;
    EXPECT_EQ(open(vkvdbytes(f), &console), nullptr);
    EXPECT_EQ(console, "vk_videostream_openvid() error: bad frame size!\n");
  }
  // A sound chunk whose unpacked size is not the frame's is skipped; the picture still comes.
  {
    vkvd f = good;
    // The chunk declares 190 bytes unpacked where the frame needs 100 * 2 = 200. The sound buffer
    // keeps its zeros.
    f.soun[0] = soundata(samples, 190);
    vk_tvideostream *s = open(vkvdbytes(f));
    ASSERT_NE(s, nullptr);
    vk_videostream_read(s);
    EXPECT_EQ(picturebytes(s->bitmap.get()), picture);
    EXPECT_EQ(samplesof(s->sound.get()), std::vector<int16_t>(100, 0));
    close(s);
  }
  // A picture payload larger than its buffer is skipped; the sound still comes.
  {
    vkvd f = good;
    // One byte more than vk_crunch_getsize allows for a packed picture of 32 * 16 * 2 = 1024
    // bytes. The bitmap stays black.
    f.vide[0].assign(static_cast<size_t>(vk_crunch_getsize(32 * 16 * 2)) + 1, 1);
    vk_tvideostream *s = open(vkvdbytes(f));
    ASSERT_NE(s, nullptr);
    vk_videostream_read(s);
    EXPECT_EQ(picturebytes(s->bitmap.get()), std::vector<uint8_t>(32 * 16 * 2, 0));
    EXPECT_EQ(bytesof(samplesof(s->sound.get())), samples);
    close(s);
  }
  // A stream without frames per second has no picture: reads move the frame and the sound.
  {
    vkvd f = good;
    // Zero is not the same as absent: without the field the file is refused, as above, but with 0
    // it opens.
    f.fps = 0;
    vk_tvideostream *s = open(vkvdbytes(f));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bitmap.get(), nullptr);
    EXPECT_EQ(vk_videostream_read(s), 0);
    EXPECT_EQ(bytesof(samplesof(s->sound.get())), samples);
    close(s);
  }
}

TEST_F(VideoStreamTest, FailedOpensKeepTheHeaderAndClearTheSettings) {
  vk_tvideostream *s = vk_videostream_new();
  // The added reference raises the count to 1. It must outlive the failed opens, and it is why the
  // test ends with two frees.
  vk_videostream_addref(s);
  vk_videostream_setname(s, "given");
  s->quantization = 9;
  // The sound extension in three spellings, a .vid without valid contents and an unknown
  // extension. The name and quantization given above are already cleared by the first; the later
  // ones show that nothing comes back.
  for (const char *name : {"clip.snd", "clip.SND", "clip.Snd", "garbage.vid", "clip.xyz"}) {
    SCOPED_TRACE(name);
    memoryfile f(name, std::vector<uint8_t>(64, 1));
    EXPECT_EQ(vk_videostream_open(s, name, "", 1), 0);
    EXPECT_EQ(std::string(s->name), "");
    EXPECT_EQ(s->quantization, 0);
    EXPECT_EQ(s->filemode, -1);
    EXPECT_EQ(s->currentframe, -1);
    EXPECT_EQ(vk_videostream_getref(s), 1);
  }
  vk_videostream_free(s);
  vk_videostream_free(s);
}

TEST_F(VideoStreamTest, Settings) {
  vk_tvideostream *s = vk_videostream_new();
  EXPECT_EQ(s->filemode, -1);
  EXPECT_EQ(s->currentframe, -1);
  vk_videostream_setsoundfrequency(s, 22050);
  // A frequency of 0 is ignored and the earlier one stays.
  vk_videostream_setsoundfrequency(s, 0);
  EXPECT_EQ(s->soundfrequency, 22050);
  vk_videostream_setsoundstereo(s, 3);
  EXPECT_EQ(s->soundstereo, 1);
  // The steps run in order on one stream, each from the state the last one left. 300 is cut to 255
  // and -4 raised to 0. Quantization 120 over a maximum of 100 lifts the maximum to 120, and a
  // maximum of 50 under a quantization of 120 stops at 120. 999 is cut to 255.
  const struct {
    bool max;
    int value, quantization, maxquantization;
  } steps[] = {{false, 300, 255, 255}, {false, -4, 0, 255}, {true, 100, 0, 100},
               {false, 120, 120, 120}, {true, 50, 120, 120}, {true, 999, 120, 255}};
  for (const auto &step : steps) {
    if (step.max) vk_videostream_setmaxquantization(s, step.value);
    else vk_videostream_setquantization(s, step.value);
    EXPECT_EQ(s->quantization, step.quantization) << step.value;
    EXPECT_EQ(s->maxquantization, step.maxquantization) << step.value;
  }
  // Opened for writing: a frame size below 16 is raised, nothing is read.
  s->sizex = 8;
  s->framepersecond = 25;
  ASSERT_EQ(vk_videostream_open(s, "out/new.vid", "", 0), 1);
  EXPECT_EQ(s->sizex, 16);
  EXPECT_EQ(s->filemode, 0);
  EXPECT_EQ(vk_videostream_getsizex(s), 16);
  EXPECT_EQ(vk_videostream_read(s), 0);
  // A bitmap drawn into the stream is resampled to the frame size.
  vk_tbitmap *b = vk_bitmap_create("src", 4, 4, 16);
  memset(b->picture.get(), 0xff, static_cast<size_t>(b->size));
  vk_videostream_setbitmap(s, b);
  // The source is all 0xff, so the result does not depend on how the resampling weighs its pixels.
  // The 16 * 16 * 2 bytes also show that the height, which was not set here, has become 16.
  EXPECT_EQ(picturebytes(s->bitmap.get()), std::vector<uint8_t>(16 * 16 * 2, 0xff));
  vk_bitmap_free(b);
  vk_videostream_close(s);
  EXPECT_EQ(s->filemode, -1);
  EXPECT_EQ(s->kind, vk_videostream_kindvkvd);
  vk_videostream_free(s);
}

TEST_F(VideoStreamTest, SetSoundConvertsAndExtendsTheCopy) {
  vkvd f;
  // Eight stereo sample frames per video frame make a sound buffer of 16 values.
  f.freq = 22050;
  f.samp = 8;
  f.stereo = 1;
  f.vide.push_back(packedframe(std::vector<uint8_t>(32 * 16 * 2, 0), 0));
  vk_tvideostream *s = open(vkvdbytes(f));
  ASSERT_NE(s, nullptr);
  vk_tsound *given = makesound("given", 22050, 0, {100, 200, 300});
  // The mono samples 100, 200, 300 are doubled into both channels, which fills three of the eight
  // sample frames; the last one, 300, then fills the other five.
  vk_videostream_setsound(s, given);
  // The sound passed in keeps its three samples: conversion and extension work on the stream's
  // copy.
  EXPECT_EQ(samplesof(given), (std::vector<int16_t>{100, 200, 300}));
  EXPECT_EQ(samplesof(s->sound.get()),
            (std::vector<int16_t>{100, 100, 200, 200, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300}));
  // The given sound remains the caller's to free.
  vk_sound_free(given);
  close(s);
}

// Mutated files through open, read and close: a clear refusal or frames, never a fault.
TEST_F(VideoStreamTest, MutatedFilesNeverFault) {
  vkvd f;
  f.sizex = 16;
  f.sizey = 16;
  f.freq = 8000;
  // 40 mono samples are the 80 bytes for which the codes below are sized.
  f.samp = 40;
  f.scru = 2;
  // With a fixed seed, the same number of rounds repeats the same mutations, so a failing round
  // can be reproduced.
  blocktest::lcg r(4646);
  for (int i = 0; i < 3; i++) {
    std::vector<uint8_t> p(16 * 16 * 2);
    for (uint8_t &b : p) b = static_cast<uint8_t>(r.next() & 0x0f);
    f.vide.push_back(packedframe(p, 6));
    std::vector<uint8_t> codes(static_cast<size_t>(vk_sound_getcodecsize(2, 0, 80)), static_cast<uint8_t>(i));
    f.soun.push_back(soundata(codes));
  }
  const std::vector<uint8_t> base = vkvdbytes(f);
  int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> bytes = base;
    int edits = 1 + static_cast<int>(r.next() % 4);
    for (int e = 0; e < edits; e++) {
      // The size is never 0 here: a truncation keeps at + 1 bytes, so at least one is left for the
      // next edit.
      size_t at = r.next() % bytes.size();
      // A random byte, a single flipped bit, a truncation after position at, or a byte set to
      // 0xff.
      switch (r.next() % 4) {
        case 0: bytes[at] = static_cast<uint8_t>(r.next()); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(1u << (r.next() % 8)); break;
        case 2: bytes.resize(at + 1); break;
        default: bytes[at] = 0xff; break;
      }
    }
    std::string console;
    // Null means the file was refused and the stream already freed, so there is nothing to close.
    vk_tvideostream *s = open(bytes, &console);
    if (s) {
      vk_test_capture([&] {
        // Four reads over three frames take an intact file past its wrap. The pictures are not
        // compared: a mutated file may show anything, but the tear-down still checks that no
        // scratch buffer stays locked.
        for (int i = 0; i < 4; i++) vk_videostream_read(s);
      });
      close(s);
    }
  }
}

}  // namespace
