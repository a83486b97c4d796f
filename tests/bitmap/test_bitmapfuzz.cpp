// Loader fuzz: seeded mutations of MTRD fixtures (the header fields, every chunk length, random
// bytes, a cut file) loaded, uncrunched, swept and converted. Every case gives null or a bitmap
// whose fields agree with its blocks; the sanitizers catch any access outside a block.
#include <cstdio>
#include <random>

#include "bitmap/test_bitmap_support.h"
#include "core/vk_mem.h"

namespace {

using LoaderFuzzTest = BitmapTest;

std::vector<std::vector<uint8_t>> fixtures() {
  std::vector<std::vector<uint8_t>> out;
  struct {
    int version, bits, crunch;
  } kinds[] = {{0x500, 16, 0}, {0x505, 8, 0}, {6000, 8, 6}, {6225, 24, 3}, {8000, 8, 1},
               {13312, 32, 6}, {13312, 12, 2}, {13312, 16, 5}, {13312, 15, 4}, {13312, 16, 8}};
  for (const auto &k : kinds) {
    mtrdtool::picture p;
    p.version = k.version;
    p.writeversion = k.version != 0x500;
    p.name = "fuzz";
    p.sizex = 9;
    p.sizey = 5;
    p.bitpixel = k.bits;
    p.crunch = k.crunch;
    if (k.bits == 8) p.palette = mtrdtool::rampPalette();
    std::vector<uint8_t> raw = mtrdtool::pattern(9, 5, k.bits);
    p.pict = k.crunch == 0 ? raw : k.crunch == 8 ? std::vector<uint8_t>(40, 0) : mtrdtool::packed(raw, k.crunch);
    out.push_back(mtrdtool::mtrd(p));
  }
  return out;
}

// Offsets of every chunk's size word, the MTRD's and its sub-chunks'.
std::vector<size_t> sizewords(const std::vector<uint8_t> &m) {
  std::vector<size_t> at = {4};
  for (size_t p = 8; p + 8 <= m.size();) {
    at.push_back(p + 4);
    int32_t size;
    memcpy(&size, &m[p + 4], 4);
    if (size < 8) break;
    p += static_cast<size_t>(size);
  }
  return at;
}

int32_t interesting(std::mt19937 &rng) {
  const int32_t values[] = {0, 1, -1, 2, 3, 7, 8, 9, 12, 15, 16, 19, 20, 24, 32, 255, 256, 511, 512, 65535, 65536,
                            0x7FFFFFFF, INT32_MIN, 0x3400, 0x3401, 6224, 6225, 8277, 8278, 8529, 8530};
  if (rng() % 3 == 0) return static_cast<int32_t>(rng());
  uint32_t v = static_cast<uint32_t>(values[rng() % (sizeof values / sizeof values[0])]);
  return static_cast<int32_t>(v + rng() % 3 - 1);
}

void mutate(std::vector<uint8_t> &m, std::mt19937 &rng) {
  int n = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < n && !m.empty(); k++) {
    switch (rng() % 4) {
      case 0: {  // a chunk's size word
        std::vector<size_t> at = sizewords(m);
        int32_t v = rng() % 2 ? interesting(rng) : static_cast<int32_t>(m[at[0]] + static_cast<int>(rng() % 17) - 8);
        memcpy(&m[at[rng() % at.size()]], &v, 4);
        break;
      }
      case 1: {  // a header field: the word after a sub-chunk's header
        std::vector<size_t> at = sizewords(m);
        size_t p = at[rng() % at.size()] + 4;
        if (p + 4 <= m.size()) {
          int32_t v = interesting(rng);
          memcpy(&m[p], &v, 4);
        }
        break;
      }
      case 2:  // random bytes
        m[rng() % m.size()] = static_cast<uint8_t>(rng());
        break;
      default:  // a cut file
        m.resize(rng() % m.size());
        break;
    }
  }
}

// The first MTRD of the bytes, loaded from a memory file.
vk_tbitmap *load(const std::vector<uint8_t> &m) {
  vk_filememory_directinstall("fuzz.mtd", const_cast<uint8_t *>(m.data()), static_cast<int>(m.size()), vk_filememory_typecopy);
  int h = -1;
  vk_file_open("fuzz.mtd", &h, 1);
  vk_tbitmap *b = vk_bitmap_loadchunck(h, static_cast<int>(m.size()), 0);
  EXPECT_EQ(vk_filechunck_getsize(h), 0) << "a chunk was left open";
  vk_file_close(h);
  vk_filememory_uninstall("fuzz.mtd");
  return b;
}

TEST_F(LoaderFuzzTest, MutatedFilesGiveNullOrAConsistentBitmap) {
  VkTestSilence quiet;
  std::vector<std::vector<uint8_t>> base = fixtures();
  std::mt19937 rng(26);
  int rounds = vk_test_fuzzrounds(100000), accepted = 0;
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> m = base[rng() % base.size()];
    mutate(m, rng);
    vk_tbitmap *b = load(m);
    if (b == nullptr) continue;
    accepted++;
    ASSERT_GE(b->sizex, 1) << round;
    ASSERT_GE(b->sizey, 1) << round;
    int raw = vk_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    ASSERT_GT(raw, 0) << round;
    ASSERT_TRUE(b->crunch >= 0 && b->crunch < 20) << round;
    ASSERT_GE(vk_mem_getsize(b->picture), b->size) << round;
    ASSERT_EQ(vk_mem_getsize(b->ptrpalette) >= vk_bitmap_paletteblocksize, true) << round;
    if (b->crunch == 0) {
      ASSERT_EQ(b->size, raw) << round;
    }
    vk_bitmap_crunch(b, 0);
    if (b->crunch == 0) {
      ASSERT_EQ(b->size, raw) << round;
      // The sweep: every byte of every pixel is read.
      unsigned sum = 0;
      for (int i = 0; i < b->size; i++) sum += b->picture[i];
      (void)sum;
      vk_bitmap_convert(b, round % 2 ? 32 : 16);
    }
    vk_bitmap_free(b);
  }
  EXPECT_GT(accepted, rounds / 50) << "the mutations should leave some files readable";
}

}  // namespace
