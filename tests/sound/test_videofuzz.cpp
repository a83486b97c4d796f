// AVI files and WAV soundtracks of ffmpeg's and sox's making, mutated (chunk sizes, values,
// random bytes, cuts) and fed through open, read and close: a refusal or frames and samples,
// never a fault or a read outside the blocks.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "sound/vk_videostream.h"
#include "sound/vk_videotest.h"

namespace {

using namespace videotest;

class VideoFuzzTest : public VkEngineSuite<> {
 protected:
  void TearDown() override {
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

// The bytes a command writes into the file named between its two parts.
std::vector<uint8_t> made(const std::string &command, const std::string &path, const std::string &rest = "") {
  std::vector<uint8_t> bytes;
  if (run(command + " " + path + " " + rest) == 0) bytes = readfile(path);
  unlink(path.c_str());
  return bytes;
}

// The offsets of the size and the first value after each known tag of a RIFF file.
std::vector<size_t> fieldoffsets(const std::vector<uint8_t> &b) {
  static const char *const tags[] = {"RIFF", "LIST", "avih", "strh", "strf", "movi", "00dc",
                                     "00db", "idx1", "fmt ", "data", "rec ", "vids", "strl"};
  std::vector<size_t> at;
  for (size_t i = 0; i + 8 <= b.size(); i++)
    for (const char *t : tags)
      if (memcmp(&b[i], t, 4) == 0) {
        at.push_back(i + 4);
        if (i + 12 <= b.size()) at.push_back(i + 8);
      }
  return at;
}

// Mutates a RIFF file (the offsets of its seed given): a size or value, a random byte, a bit, a
// cut.
void mutate(std::vector<uint8_t> &b, const std::vector<size_t> &at, std::mt19937 &random) {
  static const int32_t interesting[] = {0, 1, -1, 2, 3, 4, 7, 8, 15, 16, 24, 32, 255, 4096, 65536, INT_MAX, INT_MIN, -8};
  for (int k = 1 + static_cast<int>(random() % 3); k > 0 && !b.empty(); k--) {
    switch (random() % 4) {
      case 0: {
        size_t where = at[random() % at.size()];
        int32_t v = random() % 2 ? interesting[random() % (sizeof interesting / sizeof *interesting)]
                                 : static_cast<int32_t>(random() % 20000) - 100;
        if (where + 4 <= b.size()) memcpy(&b[where], &v, 4);
        break;
      }
      case 1: b[random() % b.size()] = static_cast<uint8_t>(random()); break;
      case 2: b[random() % b.size()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
      default: b.resize(random() % b.size() + 1); break;
    }
  }
}

// Opens each mutated file under the name, reads a few frames and closes it.
void fuzz(const std::vector<std::vector<uint8_t>> &seeds, const char *name, int budget, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<size_t>> offsets;
  for (const auto &b : seeds) offsets.push_back(fieldoffsets(b));
  int opened = 0;
  const int rounds = vk_test_fuzzrounds(100000);
  vk_test_capture([&] {
    for (int round = 0; round < rounds; round++) {
      size_t pick = random() % seeds.size();
      std::vector<uint8_t> b = seeds[pick];
      mutate(b, offsets[pick], random);
      memoryfile file(name, b);
      vk_tvideostream *s = vk_videostream_new();
      s->maxsizeperframe = budget;
      if (vk_videostream_open(s, name, "", 1)) {
        opened++;
        for (int i = 0; i < 4; i++) vk_videostream_read(s);
        vk_videostream_close(s);
      }
      vk_videostream_free(s);
    }
  });
  // The mutations leave many files whole enough to play.
  EXPECT_GT(opened, rounds / 20) << name;
}

TEST_F(VideoFuzzTest, MutatedAviFilesNeverFault) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char *codec : {"-c:v rawvideo -pix_fmt bgr24", "-c:v rawvideo -pix_fmt rgb555le"}) {
    seeds.push_back(made(std::string("ffmpeg -nostdin -y -f lavfi -i testsrc=size=16x8:rate=10 -frames:v 3 ") + codec,
                         tmppath("fuzz.avi")));
    ASSERT_GT(seeds.back().size(), 100u) << codec;
  }
  fuzz(seeds, "fuzz.avi", 0, 4601);
}

TEST_F(VideoFuzzTest, MutatedWavSoundtracksNeverFault) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char *format : {"-r 8000 -c 1 -b 16 -e signed-integer", "-r 11025 -c 2 -b 16 -e signed-integer"}) {
    seeds.push_back(made(std::string("sox -R -D -n ") + format, tmppath("fuzz.wav"), "synth 0.02 sine 300"));
    ASSERT_GT(seeds.back().size(), 44u) << format;
  }
  fuzz(seeds, "fuzz.wav", 256, 4602);
}

}  // namespace
