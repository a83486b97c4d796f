// Loader fuzz of the animated sprites and the texture cache: seeded mutations of ASPR and TXC
// fixtures (every chunk length, the frame count, the coding, the frame time, frame sizes and
// depths, random bytes, cut files) loaded and played: manage with random frame times, frame
// selection with any index, the current bitmap read whole. The sanitizers catch any access
// outside a block and any division by zero.
#include <random>
#include <string>
#include <vector>

#include "bitmap/test_animatedsprite.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaploadext.h"

namespace {

using namespace spritetool;

using SpriteFuzzTest = BitmapTest;

std::vector<std::vector<uint8_t>> fixtures() {
  std::vector<std::vector<uint8_t>> out;
  sprite plain;
  plain.crun = 0;
  plain.freq = 30;
  plain.frames = {plainframe("a", 4, 4, 1), plainframe("b", 5, 3, 2), plainframe("c", 4, 4, 3)};
  out.push_back(aspr(plain));
  sprite blocks;
  blocks.crun = vk_animatedsprite_codedblocks565;
  blocks.freq = 20;
  blocks.frames = {blockframe(true, 0xF800, 0x001F), blockframe(false, 0, 0x07E0), blockframe(false, 0, 0xFFFF)};
  out.push_back(aspr(blocks));
  sprite wavelet;
  wavelet.crun = vk_animatedsprite_codedwavelet1;
  wavelet.freq = 25;
  wavelet.version = 8529;
  wavelet.frames = {waveletframe(12, 10, 50), waveletframe(12, 10, 90)};
  out.push_back(aspr(wavelet));
  // A texture cache of a 16-bit texture and a DXT1 one.
  std::vector<uint8_t> inside, a, b;
  mtrdtool::putintchunk(inside, "VERS", 13000);
  mtrdtool::putintchunk(inside, "ALPH", 0);
  mtrdtool::putintchunk(a, "TYPE", 2);
  mtrdtool::putintchunk(a, "SIZE", 4);
  mtrdtool::picture dxt;
  dxt.sizex = 8;
  dxt.bitpixel = 8;
  dxt.pict = {0xFF, 0xFF, 0, 0, 0xE4, 0xE4, 0xE4, 0xE4};
  dxt.palette = mtrdtool::rampPalette();
  std::vector<uint8_t> m = mtrdtool::mtrd(dxt);
  a.insert(a.end(), m.begin(), m.end());
  mtrdtool::putchunk(inside, "BTCH", a);
  mtrdtool::putintchunk(b, "TYPE", 4);
  mtrdtool::putintchunk(b, "SIZE", 4);
  m = plainframe("t", 4, 4, 0x1234);
  b.insert(b.end(), m.begin(), m.end());
  mtrdtool::putchunk(inside, "BTCH", b);
  std::vector<uint8_t> txc;
  mtrdtool::putchunk(txc, "TXCH", inside);
  out.push_back(txc);
  return out;
}

// The offsets of the size word of every chunk the fixtures hold, and of the first value inside.
std::vector<size_t> sizewords(const std::vector<uint8_t> &m) {
  static const char *const tags[] = {"ASPR", "VERS", "NAME", "FLAG", "CRUN", "FREQ", "BITM", "MTRD", "SIZX", "SIZY",
                                     "BITP", "PACK", "SIZE", "PICT", "PALE", "TXCH", "ALPH", "BTCH", "TYPE"};
  std::vector<size_t> at;
  for (size_t p = 0; p + 8 <= m.size(); p++)
    for (const char *t : tags)
      if (memcmp(&m[p], t, 4) == 0) at.push_back(p + 4);
  return at;
}

int32_t interesting(std::mt19937 &rng) {
  const int32_t values[] = {0, 1, -1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 15, 16, 24, 32, 255, 256, 65535, 65536,
                            0x7FFFFFFF, INT32_MIN, 8289, 8290, 8528, 8529, 8530, 0x3400, 0x3401, 8279, 13312, 13313};
  if (rng() % 4 == 0) return static_cast<int32_t>(rng());
  uint32_t v = static_cast<uint32_t>(values[rng() % (sizeof values / sizeof values[0])]);
  return static_cast<int32_t>(v + rng() % 3 - 1);
}

// Mutations keep every byte in its place (a cut only drops the end): the size words of the
// fixture, at, stay where they were.
void mutate(std::vector<uint8_t> &m, const std::vector<size_t> &words, std::mt19937 &rng) {
  int n = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < n && !m.empty(); k++) {
    std::vector<size_t> at;
    for (size_t w : words)
      if (w + 4 <= m.size()) at.push_back(w);
    switch (rng() % 5) {
      case 0: {  // a chunk's size word
        if (at.empty()) break;
        size_t p = at[rng() % at.size()];
        int32_t v;
        memcpy(&v, &m[p], 4);
        v = rng() % 2 ? interesting(rng) : v + static_cast<int>(rng() % 17) - 8;
        memcpy(&m[p], &v, 4);
        break;
      }
      case 1:
      case 2: {  // a value: a count, a coding, a frame time, a size, a depth, a stated length
        if (at.empty()) break;
        size_t p = at[rng() % at.size()] + 4 + 4 * (rng() % 3 == 0);
        if (p + 4 <= m.size()) {
          int32_t v = interesting(rng);
          memcpy(&m[p], &v, 4);
        }
        break;
      }
      case 3:  // random bytes
        m[rng() % m.size()] = static_cast<uint8_t>(rng());
        break;
      default:  // a cut file
        m.resize(rng() % m.size());
        break;
    }
  }
}

// The pixels of the bitmap read (its corner, for a large one), and the last one.
int64_t sweep(vk_tbitmap *b) {
  int64_t sum = 0;
  int a, r, g, bl;
  vk_bitmap_getpixel(b, b->sizex - 1, b->sizey - 1, &a, &r, &g, &bl);
  for (int y = 0; y < b->sizey && y < 64; y++)
    for (int x = 0; x < b->sizex && x < 64; x++) {
      vk_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
      sum += a + r + g + bl;
    }
  return sum;
}

void play(vk_tanimatedsprite *s, std::mt19937 &rng) {
  for (int k = 0; k < 4; k++) {
    switch (rng() % 3) {
      case 0:
        vk_sys_forcetimer(static_cast<int>(rng() % 2 ? rng() % 100 + 1 : rng()));
        vk_animatedsprite_manage(s);
        break;
      case 1:
        vk_animatedsprite_setcurrentindex(s, interesting(rng));
        break;
      default:
        vk_animatedsprite_setinverseanim(s, static_cast<int>(rng() % 2));
        vk_animatedsprite_setfreq(s, rng() % 4 ? static_cast<int>(rng() % 50) : interesting(rng));
        break;
    }
    vk_tbitmap *b = vk_animatedsprite_getcurrentbitmap(s);
    if (b) sweep(b);
  }
  vk_sys_forcetimer(0);
}

TEST_F(SpriteFuzzTest, MutatedSpritesAndTextureCachesLoadAndPlayWithinTheirBlocks) {
  const std::vector<std::vector<uint8_t>> base = fixtures();
  std::vector<std::vector<size_t>> words;
  for (const auto &f : base) words.push_back(sizewords(f));
  std::mt19937 rng(38);
  const int rounds = vk_test_fuzzrounds(100000);
  int loaded = 0;
  VkTestSilence quiet;
  for (int i = 0; i < rounds; i++) {
    size_t which = static_cast<size_t>(i) % base.size();
    std::vector<uint8_t> m = base[which];
    mutate(m, words[which], rng);
    if (which + 1 < base.size()) {
      vk_tanimatedsprite *s = loadsprite(m);
      if (s) {
        loaded++;
        play(s, rng);
        vk_animatedsprite_free(s);
      }
    } else {
      vk_filememory_directinstall("fuzz.txc", m.data(), static_cast<int>(m.size()), vk_filememory_typecopy);
      vk_tbitmap *b = vk_bitmap_loadtxc("fuzz.txc");
      if (b) {
        loaded++;
        sweep(b);
        vk_bitmap_free(b);
      }
      vk_filememory_uninstall("fuzz.txc");
    }
  }
  // Most mutations keep a loadable file: the fuzz reaches the players.
  EXPECT_GT(loaded, rounds / 10);
}

}  // namespace
