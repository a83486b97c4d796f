// Independent checks of the block decoders: the copy orientations against numpy, the tints that
// leave a copy alone or clear it, the operand length of every opcode, the stream and size limits,
// the packed form, and a fuzz loop under the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/vk_bitmapcodec.h"
#include "blockcodec/blocktest.h"
#include "blockcodec/vk_crunch_blocks.h"
#include "common/vk_testenv.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"

namespace {

using blocktest::lcg;
using blocktest::picture;

// A 40 x 40 picture has 5 x 5 blocks; the block at (24, 24) is record 18 of its stream.
const int side = 40, target = 18;

picture randompicture(int w, int h, uint32_t seed) {
  picture p(w, h);
  lcg r(seed);
  for (uint16_t &v : p.pixels) v = static_cast<uint16_t>(r.next());
  return p;
}

// Decodes a stream of opcode 0 blocks with one record at the target block; gives the target block.
std::vector<uint16_t> copyblock(int format, const std::vector<uint8_t> &record, const picture &prev,
                                const picture &start) {
  std::vector<uint8_t> stream;
  for (int b = 0; b < 25; b++) {
    if (b == target)
      stream.insert(stream.end(), record.begin(), record.end());
    else
      stream.push_back(0);
  }
  stream.push_back(0);
  picture out = start;
  const uint8_t *cursor = stream.data();
  uint16_t *o = out.pixels.data();
  blocktest::decode(format, &cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, side, side,
                    2 * side * side);
  EXPECT_EQ(cursor, stream.data() + stream.size());
  std::vector<uint16_t> block;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) block.push_back(out.at(24 + c, 24 + r));
  return block;
}

TEST(BlockChecks, OrientationsEqualNumpyFlipsOfTheIdentityCopy) {
  picture prev = randompicture(side, side, 1), start = randompicture(side, side, 2);
  std::string file = vk_test_binarydir() + "/blockorient.bin";
  FILE *f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  int records = 0;
  // Members 0..6 of each untinted family copy from the separate previous frame.
  for (int format = 0; format < 2; format++)
    for (int member = 0; member < 7; member++)
      for (int k : {0, 1, 37, 128, 255}) {
        for (int family = 0; family < 8; family++) {
          int m = 17 + 14 * family + member;
          std::vector<uint16_t> b = copyblock(format, {static_cast<uint8_t>(m), static_cast<uint8_t>(k)}, prev, start);
          fwrite(b.data(), 2, b.size(), f);
        }
        records++;
      }
  fclose(f);
  // The system's own interpreter, where the numpy package is installed.
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/blockorient.py " + file + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char line[256];
  while (fgets(line, sizeof line, p) != nullptr) output += line;
  int status = pclose(p);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok " + std::to_string(records) + "\n");
  std::remove(file.c_str());
}

TEST(BlockChecks, NeutralTintEqualsTheUntintedCopyAndTintZeroClears) {
  picture prev = randompicture(side, side, 3), start = randompicture(side, side, 4);
  const int neutral[2] = {0x8410, 0xC210};
  for (int format = 0; format < 2; format++)
    for (int family = 8; family < 16; family++)
      for (int member = 0; member < 14; member++)
        for (int k : {0, 5, 200}) {
          int m = 17 + 14 * family + member, plain = m - 8 * 14;
          SCOPED_TRACE(testing::Message() << "format " << format << " opcode " << m << " k " << k);
          std::vector<uint16_t> untinted =
              copyblock(format, {static_cast<uint8_t>(plain), static_cast<uint8_t>(k)}, prev, start);
          std::vector<uint16_t> same =
              copyblock(format,
                        {static_cast<uint8_t>(m), static_cast<uint8_t>(k), static_cast<uint8_t>(neutral[format] >> 8),
                         static_cast<uint8_t>(neutral[format] & 0xFF)},
                        prev, start);
          EXPECT_EQ(same, untinted);
          std::vector<uint16_t> cleared = copyblock(format, {static_cast<uint8_t>(m), static_cast<uint8_t>(k), 0, 0},
                                                    prev, start);
          EXPECT_EQ(cleared, std::vector<uint16_t>(64, 0));
        }
}

// Bytes of a block record by opcode, from the operand tables: the fills and palettes, then the
// untinted copies (2), the tinted ones (4), the quadrant copies (5).
int recordbytes(int m) {
  const int low[17] = {1, 3, 3, 6, 7, 7, 9, 9, 9, 9, 9, 9, 13, 17, 17, 21, 25};
  return m <= 16 ? low[m] : m <= 128 ? 2 : m <= 240 ? 4 : 5;
}

TEST(BlockChecks, EveryOpcodeLeavesTheCursorPastTheThreshold) {
  for (int format = 0; format < 2; format++)
    for (int m = 0; m < 256; m++) {
      SCOPED_TRACE(testing::Message() << "format " << format << " opcode " << m);
      std::vector<uint8_t> record;
      if (m == 255) {
        // Alpha (ARGB1555 only): 5 wavelet bytes; luma: DCT with 2 coefficients; chroma 3 and 1.
        record = {255};
        if (format == 1) record.insert(record.end(), {5, 1, 2, 3, 4, 5});
        record.insert(record.end(), {130, 7, 0xF9, 3, 1, 2, 3, 1, 9});
      } else {
        record.assign(static_cast<size_t>(recordbytes(m)), 0x5A);
        record[0] = static_cast<uint8_t>(m);
      }
      std::vector<uint8_t> stream;
      for (int b = 0; b < 6; b++) stream.insert(stream.end(), record.begin(), record.end());
      stream.push_back(3);     // threshold
      stream.push_back(0x77);  // not the picture's
      picture prev = randompicture(24, 16, 5), out = randompicture(24, 16, 6);
      const uint8_t *cursor = stream.data();
      uint16_t *o = out.pixels.data();
      EXPECT_EQ(blocktest::decode(format, &cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, 24, 16,
                                  768),
                768);
      EXPECT_EQ(cursor, stream.data() + stream.size() - 1);
    }
}

TEST(BlockChecks, SizeZeroOrTooSmallDoesNothing) {
  const uint8_t stream[] = {1, 0x12, 0x34, 5};
  for (int format = 0; format < 2; format++)
    for (int size : {0, -2, 127}) {
      picture prev(8, 8, 0x1111), out(8, 8, 0x2222);
      const uint8_t *cursor = stream;
      uint16_t *o = out.pixels.data();
      EXPECT_EQ(blocktest::decode(format, &cursor, 4, prev.pixels.data(), &o, 8, 8, size), 0);
      EXPECT_EQ(cursor, stream);
      EXPECT_EQ(o, out.pixels.data());
      EXPECT_EQ(out.pixels, std::vector<uint16_t>(64, 0x2222));
    }
}

TEST(BlockChecks, ShortStreamEndsTheBlockLoop) {
  // Six flat blocks, cut inside the fourth: three blocks written, the rest and the post-filter
  // left alone, the cursor behind the last whole block.
  std::vector<uint8_t> stream;
  for (int b = 0; b < 6; b++) stream.insert(stream.end(), {1, 0xF8, 0x00});
  stream.push_back(255);
  for (int cut : {10, 11, 18}) {
    picture prev(24, 16, 0), out(24, 16, 0x001F);
    const uint8_t *cursor = stream.data();
    uint16_t *o = out.pixels.data();
    EXPECT_EQ(vk_crunch_decodeblocksrgb565(&cursor, cut, prev.pixels.data(), &o, 24, 16, 768), 768);
    int whole = cut / 3;
    EXPECT_EQ(cursor, stream.data() + 3 * whole);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 24; x++) {
        int block = (y / 8) * 3 + x / 8;
        ASSERT_EQ(out.at(x, y), block < whole ? 0xF800 : 0x001F) << cut << ": " << x << "," << y;
      }
  }
}

TEST(BlockChecks, OversizedYuvCountsAreConsumedButNotUsed) {
  // Luma as a wavelet plane of 127 bytes and chroma planes of 255 bytes: the first 64 (16) bytes
  // count, the rest is skipped.
  for (int format = 0; format < 2; format++) {
    std::vector<uint8_t> stream = {255};
    if (format == 1) {
      stream.push_back(255);  // a DCT alpha plane of 127 coefficients
      stream.push_back(64);
      stream.insert(stream.end(), 126, 0);
    }
    stream.push_back(127);
    stream.insert(stream.end(), 127, 128);
    stream[stream.size() - 127] = 235;
    for (int plane = 0; plane < 2; plane++) {
      stream.push_back(255);
      stream.insert(stream.end(), 255, 128);
    }
    stream.push_back(0);
    size_t used = stream.size();
    stream.push_back(0x42);
    picture prev(8, 8), out(8, 8);
    const uint8_t *cursor = stream.data();
    uint16_t *o = out.pixels.data();
    blocktest::decode(format, &cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, 8, 8, 128);
    EXPECT_EQ(cursor, stream.data() + used);
    EXPECT_EQ(out.pixels, std::vector<uint16_t>(64, 0xFFFF));
  }
}

// ---- packed form

// One driver start for the suite; every test gives back its scratch buffers (the locked stack
// keeps free buffers for reuse, which are purged before the block count is compared).
class BlockPacked : public VkEngineSuite<> {
 protected:
  void TearDown() override {
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
    vk_scratchbuffer_purge();
    VkEngineSuite<>::TearDown();
  }
};

std::vector<uint8_t> samplestream() {
  // 16 x 16: a flat block, a gradient, a copy and a YUV block, then a threshold.
  return {1, 0xF8, 0x00, 9, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 17, 3, 255, 0, 0, 0, 0, 0, 0};
}

// The packed form of a stream: its length, then the packer's best method (or, cheaper, the given
// one behind its method byte).
std::vector<uint8_t> packed(const std::vector<uint8_t> &stream, int method = vk_crunch_typemultiple) {
  int size = static_cast<int>(stream.size());
  std::vector<uint8_t> out(static_cast<size_t>(vk_crunch_getsize(size)) + 5);
  uint8_t *at = out.data() + 4;
  if (method != vk_crunch_typemultiple) *at++ = static_cast<uint8_t>(method);
  EXPECT_EQ(vk_crunch_packchecked(stream.data(), at, static_cast<int>(out.data() + out.size() - at), 0, &size, method),
            1);
  uint32_t n = static_cast<uint32_t>(stream.size());
  for (int i = 0; i < 4; i++) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  out.resize(static_cast<size_t>(at - out.data() + size));
  return out;
}

TEST_F(BlockPacked, UnpacksAndDecodesLikeTheStreamItself) {
  std::vector<uint8_t> stream = samplestream(), pack = packed(stream);
  for (int format = 0; format < 2; format++) {
    picture prev = randompicture(16, 16, 7), direct(16, 16, 0x1234), unpacked(16, 16, 0x1234);
    const uint8_t *cursor = stream.data();
    uint16_t *o = direct.pixels.data();
    blocktest::decode(format, &cursor, static_cast<int>(stream.size()), prev.pixels.data(), &o, 16, 16, 512);
    const uint8_t *pcursor = pack.data();
    o = unpacked.pixels.data();
    EXPECT_EQ(blocktest::unpack(format, &pcursor, static_cast<int>(pack.size()), prev.pixels.data(), &o, 16, 16, 512),
              512);
    EXPECT_EQ(pcursor, pack.data() + pack.size());
    EXPECT_EQ(o, unpacked.pixels.data() + 256);
    EXPECT_EQ(unpacked.pixels, direct.pixels);
  }
}

TEST_F(BlockPacked, LyingLengthsAreRefused) {
  std::vector<uint8_t> pack = packed(samplestream());
  struct lie {
    uint32_t length;
    int available;
    const char *message;
  } lies[] = {
      {4 * 256 + 65536 + 1, -1, "vk_crunch_unpackblocksrgb565() error: unpacked length larger than its buffer!\n"},
      {0xFFFFFFFFu, -1, "vk_crunch_unpackblocksrgb565() error: unpacked length larger than its buffer!\n"},
      {21, 8, "vk_crunch_unpackblocksrgb565() error: corrupt packed data!\n"},
      {200, -1, "vk_crunch_unpackblocksrgb565() error: corrupt packed data!\n"},
      {21, 3, "vk_crunch_unpackblocksrgb565() error: packed picture too short!\n"},
  };
  for (const lie &l : lies) {
    std::vector<uint8_t> bytes = pack;
    for (int i = 0; i < 4; i++) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(l.length >> (8 * i));
    int available = l.available < 0 ? static_cast<int>(bytes.size()) : l.available;
    bytes.resize(static_cast<size_t>(available));
    picture prev(16, 16), out(16, 16, 0x2222);
    const uint8_t *cursor = bytes.data();
    uint16_t *o = out.pixels.data();
    std::string printed = vk_test_capture([&] {
      EXPECT_EQ(vk_crunch_unpackblocksrgb565(&cursor, available, prev.pixels.data(), &o, 16, 16, 512), 0);
    });
    EXPECT_EQ(printed, l.message) << l.length;
    EXPECT_EQ(cursor, bytes.data());
    EXPECT_EQ(out.pixels, std::vector<uint16_t>(256, 0x2222));
  }
}

TEST_F(BlockPacked, YuvBlocksLeaveAnOpenWaveletStateAlone) {
  // A script holds the wavelet state open with its own square; a frame of wavelet-coded YUV
  // blocks runs on the decoder's own areas.
  vk_bitmap_initwavelet(2, 0);
  uint8_t *buffer = vk_bitmap_getwaveletbuffer();
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < 16; i++) vk_bitmap_writewaveletblock(i & 3, i >> 2, 10 + i);
  const uint8_t stream[] = {255, 1, 16, 0, 0, 255, 3, 200, 130, 120, 1, 140, 1, 100, 0, 0x99};
  picture prev(16, 8), out(16, 8);
  const uint8_t *cursor = stream;
  uint16_t *o = out.pixels.data();
  vk_crunch_decodeblocksrgb565(&cursor, sizeof stream, prev.pixels.data(), &o, 16, 8, 256);
  EXPECT_EQ(cursor, stream + sizeof stream - 1);
  EXPECT_EQ(out.at(0, 0), 0x0000);  // luma 16, empty chroma
  EXPECT_EQ(vk_bitmap_getwaveletbuffer(), buffer);
  for (int i = 0; i < 16; i++) EXPECT_EQ(vk_bitmap_readwaveletblock(i & 3, i >> 2), 10 + i) << i;
  vk_bitmap_resetwavelet();
  EXPECT_EQ(vk_bitmap_getwaveletbuffer(), nullptr);
}

// ---- fuzz: random, mutated and truncated streams and packed forms in exactly sized buffers

std::vector<uint8_t> randomstream(lcg &r, int blocks) {
  std::vector<uint8_t> s;
  for (int b = 0; b < blocks; b++) {
    int m = r.below(256);
    s.push_back(static_cast<uint8_t>(m));
    int n = m == 255 ? 4 + r.below(40) : recordbytes(m) - 1;
    for (int i = 0; i < n; i++) s.push_back(static_cast<uint8_t>(r.below(8) == 0 ? 255 : r.next()));
  }
  s.push_back(static_cast<uint8_t>(r.below(3) == 0 ? r.next() : 0));
  // Mutations: a few bytes changed, then a random cut.
  for (int i = r.below(4); i > 0 && !s.empty(); i--) s[static_cast<size_t>(r.below(static_cast<int>(s.size())))] ^= static_cast<uint8_t>(1 + r.below(255));
  if (r.below(3) == 0) s.resize(static_cast<size_t>(r.below(static_cast<int>(s.size()) + 1)));
  return s;
}

TEST_F(BlockPacked, FuzzStaysInsideItsBuffers) {
  lcg r(20261214);
  int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    int format = r.below(2);
    bool large = r.below(32) == 0;
    int w = large ? r.below(101) : r.below(25), h = large ? r.below(101) : r.below(25);
    std::vector<uint8_t> stream = randomstream(r, (w / 8) * (h / 8) + r.below(2));
    bool pack = r.below(8) == 0;
    if (pack) {
      std::vector<uint8_t> p = packed(stream, r.below(2) == 0 ? vk_crunch_typestore : vk_crunch_typerle);
      if (r.below(4) == 0) {  // a lying length
        uint32_t n = r.next();
        for (int i = 0; i < 4; i++) p[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
      }
      if (r.below(4) == 0) p.resize(static_cast<size_t>(r.below(static_cast<int>(p.size()) + 1)));
      stream = p;
    }
    // Exactly sized heap blocks: any read or write outside them stops the run.
    std::vector<uint8_t> data(stream);
    std::vector<uint16_t> prev(static_cast<size_t>(w * h) + (w * h == 0 ? 1 : 0), 0x1357);
    std::vector<uint16_t> out(static_cast<size_t>(w * h) + (w * h == 0 ? 1 : 0), 0x2468);
    const uint8_t *base = data.empty() ? nullptr : data.data();
    const uint8_t *cursor = base;
    uint16_t *o = out.data();
    int length = static_cast<int>(data.size());
    if (base == nullptr) continue;
    if (pack) {
      vk_test_capture([&] { blocktest::unpack(format, &cursor, length, prev.data(), &o, w, h, 2 * w * h); });
    } else {
      blocktest::decode(format, &cursor, length, prev.data(), &o, w, h, 2 * w * h);
    }
    ASSERT_GE(cursor, base) << round;
    ASSERT_LE(cursor, base + length) << round;
  }
}

}  // namespace
