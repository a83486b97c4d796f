// IFF and RIFF chunk searches on real files made at test time (WAV by sox and by ffmpeg, whose LIST
// chunk stands before "data", AVI by ffmpeg, AIFF and 8SVX by sox), checked against a plain walk
// of the chunk headers, the tools' own sample counts and raw samples; hand-made chunks for the odd
// sizes, the sub-chunks and sizes near 4 GiB; and seeded corruptions of the real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/test_filechunck_support.h"
#include "file/test_media_support.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"

namespace {

typedef int (*search)(int, int, const char *, int);

// The chunks of a file from offset 12 as its headers tell them: tag and data size.
struct chunk {
  std::string tag;
  uint32_t size;
  size_t data;  // position of the data
};

std::vector<chunk> walk(const std::vector<uint8_t> &d, bool littleendian) {
  std::vector<chunk> out;
  for (size_t p = 12; p + 8 <= d.size();) {
    uint32_t size = littleendian ? d[p + 4] | d[p + 5] << 8 | d[p + 6] << 16 | static_cast<uint32_t>(d[p + 7]) << 24
                                 : static_cast<uint32_t>(d[p + 4]) << 24 | d[p + 5] << 16 | d[p + 6] << 8 | d[p + 7];
    out.push_back({std::string(d.begin() + p, d.begin() + p + 4), size, p + 8});
    p += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return out;
}

class ChunkSearchTest : public VkSuiteTest {
 protected:
  // Opens a disk file of the scratch directory for reading.
  static int open(const std::string &name) {
    int h = -1;
    vk_file_open(name.c_str(), &h, 1);
    return h;
  }
};

struct mediacase {
  const char *file;
  const char *command;
  bool riff;
  const char *format;  // the form tag at offset 8
};

const mediacase kmedia[] = {
    {"sox.wav", "sox -n -r 22050 -c 2 -b 16 sox.wav synth 0.5 sine 440", true, "WAVE"},
    {"ffmpeg.wav", "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.5 -ar 22050 -ac 2 ffmpeg.wav",
     true, "WAVE"},
    {"ffmpeg.avi",
     "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:size=32x24:rate=5 -c:v rawvideo -pix_fmt bgr24 "
     "ffmpeg.avi",
     true, "AVI "},
    {"sox.aiff", "sox -n -r 22050 -c 1 -b 16 sox.aiff synth 0.2 sine 440", false, "AIFF"},
    {"sox.8svx", "sox -n -r 8000 -c 1 -b 8 sox.8svx synth 0.2 sine 440", false, "8SVX"},
};

TEST_F(ChunkSearchTest, SearchesFindWhatTheHeadersTell) {
  for (const mediacase &m : kmedia) {
    SCOPED_TRACE(m.file);
    ASSERT_TRUE(vk_testmedia_make(m.command)) << m.command;
    std::vector<uint8_t> bytes = vk_testmedia_read(m.file);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), m.format);
    std::vector<chunk> chunks = walk(bytes, m.riff);
    ASSERT_GE(chunks.size(), 2u);
    int h = open(m.file);
    ASSERT_GE(h, 0);
    int size = static_cast<int>(bytes.size());
    search find = m.riff ? vk_filechunck_rifffindchunk : vk_filechunck_ifffindchunk;
    std::vector<std::string> seen;
    for (const chunk &c : chunks) {
      if (std::find(seen.begin(), seen.end(), c.tag) != seen.end()) continue;  // the first of a tag is found
      seen.push_back(c.tag);
      EXPECT_EQ(find(h, size, c.tag.c_str(), 12), static_cast<int>(c.size)) << c.tag;
      EXPECT_EQ(vk_file_getpos(h), static_cast<int>(c.data)) << c.tag;
    }
    // Case is ignored; a missing tag leaves the file at the offset.
    std::string lower = chunks[0].tag;
    for (char &ch : lower) ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(find(h, size, lower.c_str(), 12), static_cast<int>(chunks[0].size));
    EXPECT_EQ(find(h, size, "none", 12), -1);
    EXPECT_EQ(vk_file_getpos(h), 12);
    EXPECT_EQ(find(h, size, chunks[0].tag.c_str(), size - 8), -1) << "no header fits";
    vk_file_close(h);
  }
}

TEST_F(ChunkSearchTest, WaveSamplesReadAfterTheDataChunkAreTheToolsOwn) {
  for (const char *file : {"sox.wav", "ffmpeg.wav"}) {
    SCOPED_TRACE(file);
    const mediacase &m = kmedia[std::string(file) == "sox.wav" ? 0 : 1];
    ASSERT_TRUE(vk_testmedia_make(m.command));
    std::string samples;
    ASSERT_TRUE(vk_testmedia_output(std::string("soxi -s ") + file, &samples));
    std::vector<uint8_t> raw;
    ASSERT_TRUE(vk_testmedia_outputbytes(std::string("sox ") + file + " -t raw -", &raw));
    int h = open(file);
    ASSERT_GE(h, 0);
    int size = vk_file_getsize(file);
    EXPECT_EQ(vk_filechunck_rifffindchunk(h, size, "fmt ", 12), 16);
    int16_t format[8];
    ASSERT_EQ(vk_file_read(h, format, 16), 16);
    EXPECT_EQ(format[0], 1) << "PCM";
    EXPECT_EQ(format[1], 2) << "stereo";
    int n = vk_filechunck_rifffindchunk(h, size, "data", 12);
    EXPECT_EQ(n, std::stoi(samples) * 2 * 2);
    ASSERT_EQ(n, static_cast<int>(raw.size()));
    std::vector<uint8_t> data(n);
    ASSERT_EQ(vk_file_read(h, data.data(), n), n);
    EXPECT_TRUE(data == raw);
    vk_file_close(h);
  }
}

// A hand-made file in a memory file: chunks written as given.
struct handmade {
  std::vector<uint8_t> bytes;
  void tag(const char *t) { bytes.insert(bytes.end(), t, t + 4); }
  void be32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
  }
  void be16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  void le32(uint32_t v) {
    for (int s = 0; s <= 24; s += 8) bytes.push_back(static_cast<uint8_t>(v >> s));
  }
  void fill(int n, uint8_t v = 0xAA) { bytes.insert(bytes.end(), n, v); }
};

TEST_F(ChunkSearchTest, HandMadeChunks) {
  struct search1 {
    const char *name;
    search find;
    handmade file;
    const char *tag;
    int offset;
    int result;
    int position;  // where the file stands afterwards
  };
  handmade odd;  // a chunk of odd size 3 is followed by its pad byte
  odd.tag("ODD1"), odd.be32(3), odd.fill(3), odd.fill(1, 0), odd.tag("NEXT"), odd.be32(4), odd.fill(4);
  handmade sub;  // sub-chunks: 16-bit sizes
  sub.tag("SUB1"), sub.be16(5), sub.fill(5), sub.fill(1, 0), sub.tag("SUB2"), sub.be16(2), sub.fill(2), sub.fill(4);
  handmade huge;  // sizes near 4 GiB end the walk without wrapping it back
  huge.tag("RIFF"), huge.le32(40), huge.tag("WAVE"), huge.tag("big "), huge.le32(0xFFFFFFF0u), huge.fill(8),
      huge.tag("data"), huge.le32(4), huge.fill(4);
  handmade past;  // a matching chunk larger than the file gives the bytes the file holds
  past.tag("RIFF"), past.le32(0), past.tag("WAVE"), past.tag("data"), past.le32(0x7FFFFFFFu), past.fill(10);
  handmade wrap;  // the size that brings position + size to 2^32 exactly
  wrap.tag("RIFF"), wrap.le32(0), wrap.tag("WAVE"), wrap.tag("fill"), wrap.le32(0xFFFFFFE4u), wrap.fill(4),
      wrap.tag("data"), wrap.le32(2), wrap.fill(2);
  const search1 cases[] = {
      {"odd size skips its pad", vk_filechunck_ifffindchunk, odd, "NEXT", 0, 4, 20},
      {"odd size itself", vk_filechunck_ifffindchunk, odd, "odd1", 0, 3, 8},
      {"missing tag restores the offset", vk_filechunck_ifffindchunk, odd, "MISS", 0, -1, 0},
      {"sub-chunk after a padded one", vk_filechunck_ifffindsubchunk, sub, "SUB2", 0, 2, 18},
      {"sub-chunk missing", vk_filechunck_ifffindsubchunk, sub, "SUB3", 0, -1, 0},
      {"chunk past a huge one", vk_filechunck_rifffindchunk, huge, "data", 12, -1, 12},
      {"huge chunk itself, cut to the file", vk_filechunck_rifffindchunk, huge, "big ", 12, 20, 20},
      {"size past the file cut", vk_filechunck_rifffindchunk, past, "data", 12, 10, 20},
      {"size up to 2^32", vk_filechunck_rifffindchunk, wrap, "data", 12, -1, 12},
      {"offset past the file", vk_filechunck_rifffindchunk, wrap, "fill", 1000, -1, 0},
      {"negative offset", vk_filechunck_rifffindchunk, wrap, "fill", -4, -1, 0},
  };
  for (const search1 &c : cases) {
    SCOPED_TRACE(c.name);
    VkLowBytes low(c.file.bytes);
    vk_filememory_directinstall("hand.bin", low.data(), static_cast<int>(low.size()), vk_filememory_typeconstant);
    int h = -1;
    vk_file_open("hand.bin", &h, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(c.find(h, static_cast<int>(low.size()), c.tag, c.offset), c.result);
    EXPECT_EQ(vk_file_getpos(h), c.position);
    vk_file_close(h);
    vk_filememory_uninstall("hand.bin");
  }
}

// Corruptions of the real files: every search ends, stays inside the file, and gives -1 (the file
// back at the offset) or a size that the file holds after the position it stands at.
TEST_F(ChunkSearchTest, SeededCorruptionsOfRealFiles) {
  const char *tags[] = {"fmt ", "data", "LIST", "JUNK", "idx1", "COMM", "SSND", "VHDR", "BODY", "none"};
  const search forms[] = {vk_filechunck_ifffindchunk, vk_filechunck_ifffindsubchunk, vk_filechunck_rifffindchunk};
  const int rounds = vk_test_fuzzrounds(100000);
  // Short files of the same makes: the chunk structure is the same, each round cheaper.
  const mediacase small[] = {
      {"small.wav", "sox -n -r 22050 -c 2 -b 16 small.wav synth 0.01 sine 440", true, "WAVE"},
      {"small.avi",
       "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=0.2:size=8x8:rate=5 -c:v rawvideo -pix_fmt bgr24 "
       "small.avi",
       true, "AVI "},
      {"small.aiff", "sox -n -r 22050 -c 1 -b 16 small.aiff synth 0.01 sine 440", false, "AIFF"},
  };
  for (int f = 0; f < 3; f++) {
    const mediacase &m = small[f];
    SCOPED_TRACE(m.file);
    ASSERT_TRUE(vk_testmedia_make(m.command));
    const std::vector<uint8_t> original = vk_testmedia_read(m.file);
    std::vector<chunk> chunks = walk(original, m.riff);
    std::mt19937 random(1234 + f);
    // One low buffer for every round (a mutation grows the file by 128 bytes at most): the file
    // lies at its end, so a read past the file is caught as a read past the buffer.
    VkLowBytes room(std::vector<uint8_t>(original.size() + 128));
    for (int round = 0; round < rounds; round++) {
      std::vector<uint8_t> bytes = vk_testmedia_mutate(original, random);
      // Chunk sizes are where the searches' arithmetic lives: rewrite some with extreme values.
      const uint32_t extremes[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFEu};
      for (int k = random() % 3; k > 0; k--) {
        size_t at = chunks[random() % chunks.size()].data - 4;
        uint32_t v = extremes[random() % 8];
        for (int b = 0; b < 4 && at + b < bytes.size(); b++) bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
      }
      int size = static_cast<int>(bytes.size());
      uint8_t *at = room.data() + room.size() - bytes.size();
      if (size) memcpy(at, bytes.data(), bytes.size());
      vk_filememory_directinstall("fuzz.bin", at, size, vk_filememory_typeconstant);
      int h = -1;
      vk_file_open("fuzz.bin", &h, 1);
      ASSERT_GE(h, 0);
      for (int s = 0; s < 6; s++) {
        int offset = s < 3 ? 12 : static_cast<int>(random() % (bytes.size() + 16));
        int limit = s == 5 ? 0x7FFFFFFF : size;  // a caller may claim more than the file holds
        int result = forms[random() % 3](h, limit, tags[random() % 10], offset);
        int position = vk_file_getpos(h);
        ASSERT_GE(result, -1);
        ASSERT_LE(position, size);
        if (result >= 0) {
          ASSERT_LE(static_cast<int64_t>(position) + result, size) << "round " << round;
        } else if (offset + 8 < size) {
          ASSERT_EQ(position, offset) << "round " << round;
        }
      }
      vk_file_close(h);
      vk_filememory_uninstall("fuzz.bin");
    }
  }
}

}  // namespace
