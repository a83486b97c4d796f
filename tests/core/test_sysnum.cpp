// Numeric primitives of the system module: permutation tables, random generator, CRC-32 against
// zlib, the engine's digests, base16 and base64 against coreutils, and the bit stream.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#include <cpuid.h>
#endif

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_sys.h"

namespace {

typedef std::vector<uint8_t> bytes;

bytes randombytes(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  bytes b(n);
  for (auto &v : b) v = static_cast<uint8_t>(g());
  return b;
}

// ---------------------------------------------------------------------------------------------
// Permutation tables

TEST(SysTables, FourDifferentPermutations) {
  const uint32_t *tables[4] = {vk_sys_randomtable1, vk_sys_randomtable2, vk_sys_randomtable3, vk_sys_randomtable4};
  for (int t = 0; t < 4; t++) {
    std::set<uint32_t> seen(tables[t], tables[t] + 256);
    EXPECT_EQ(seen.size(), 256u) << "table " << t + 1;
    EXPECT_EQ(*seen.rbegin(), 255u) << "table " << t + 1;
    for (int u = 0; u < t; u++) EXPECT_NE(memcmp(tables[t], tables[u], 1024), 0) << t + 1 << " and " << u + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Random generator

TEST(SysRandom, FirstStepsFromZeroWorkedByHand) {
  // From seed 0 every table is read at index 0: T1[0]=0xd3, T2[0]=0xed, T3[0]=0xf7, T4[0]=0x84,
  // so the first value is 0xd3edf784 + 1. The next ones were worked the same way from the formula.
  ASSERT_EQ(vk_sys_randomtable1[0], 0xd3u);
  ASSERT_EQ(vk_sys_randomtable2[0], 0xedu);
  ASSERT_EQ(vk_sys_randomtable3[0], 0xf7u);
  ASSERT_EQ(vk_sys_randomtable4[0], 0x84u);
  vk_sys_setrandomseed(0);
  const uint32_t expected[] = {0xd3edf785u, 0xc5fa49f0u, 0x77e0af05u, 0xadcd61afu, 0xa63b7557u};
  for (uint32_t e : expected) EXPECT_EQ(static_cast<uint32_t>(vk_sys_getrandom()), e);
  EXPECT_EQ(static_cast<uint32_t>(vk_sys_getrandomseed()), 0xa63b7557u);
  vk_sys_setrandomseed(0x12345678);
  EXPECT_EQ(static_cast<uint32_t>(vk_sys_getrandom()), 0xe2f6c1a1u);
  EXPECT_EQ(vk_sys_getrandommix(0), 0xd3edf784u);
}

TEST(SysRandom, SameSeedSameSequence) {
  for (int seed : {0, 1, -1, 0x7fffffff, 123456789}) {
    vk_sys_setrandomseed(seed);
    std::vector<int> first(1000);
    for (int &v : first) v = vk_sys_getrandom();
    vk_sys_setrandomseed(seed);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(vk_sys_getrandom(), first[i]) << "seed " << seed << " draw " << i;
  }
}

TEST(SysRandom, SegmentStaysInRangeAndReachesBothEnds) {
  struct range {
    int min, max;
  };
  const range ranges[] = {{10, 3}, {3, 10}, {0, 1}, {-5, 5}, {-1000, -990}, {0, 0x7ffffffe}, {-0x7fffffff, 0}};
  vk_sys_setrandomseed(42);
  for (const range &r : ranges) {
    int lo = r.min < r.max ? r.min : r.max, hi = r.min < r.max ? r.max : r.min;
    bool small = static_cast<int64_t>(hi) - lo < 64;
    std::set<int> seen;
    for (int i = 0; i < 4000; i++) {
      int v = vk_sys_getsegmentrandom(r.min, r.max);
      ASSERT_GE(v, lo) << r.min << ".." << r.max;
      ASSERT_LE(v, hi) << r.min << ".." << r.max;
      seen.insert(v);
    }
    if (small) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(hi - lo + 1)) << r.min << ".." << r.max;
    }
  }
}

TEST(SysRandom, SegmentOfOneValueStillSteps) {
  vk_sys_setrandomseed(7);
  int before = vk_sys_getrandomseed();
  EXPECT_EQ(vk_sys_getsegmentrandom(5, 5), 5);
  EXPECT_NE(vk_sys_getrandomseed(), before);
}

TEST(SysRandom, RangesWiderThanHalfTheIntsWork) {
  // The whole int range (2^32 values) and ranges above 2^31 values draw on all 32 bits.
  struct range {
    int min, max;
  };
  const range ranges[] = {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-1500000000, 1500000000}, {-1, INT_MAX},
                          {INT_MIN, 1}};
  for (const range &r : ranges) {
    vk_sys_setrandomseed(99);
    int64_t lo = r.min < r.max ? r.min : r.max, hi = r.min < r.max ? r.max : r.min;
    int64_t middle = (lo + hi) / 2;
    int below = 0, above = 0;
    for (int i = 0; i < 2000; i++) {
      int v = vk_sys_getsegmentrandom(r.min, r.max);
      ASSERT_TRUE(v >= lo && v <= hi) << v;
      (v < middle ? below : above)++;
    }
    EXPECT_GT(below, 800) << r.min << ".." << r.max;
    EXPECT_GT(above, 800) << r.min << ".." << r.max;
  }
  // Over the whole range the draw is the step itself.
  vk_sys_setrandomseed(5);
  int v = vk_sys_getsegmentrandom(INT_MIN, INT_MAX);
  vk_sys_setrandomseed(5);
  EXPECT_EQ(static_cast<uint32_t>(v), static_cast<uint32_t>(vk_sys_getrandom()) + 0x80000000u);
}

// ---------------------------------------------------------------------------------------------
// CRC-32

uint32_t enginecrc(const bytes &b) {
  uint32_t c = 0xffffffffu;
  for (uint8_t v : b) c = vk_sys_getcrc(c, v);
  return ~c;
}

TEST(SysCrc, CheckValue) {
  uint32_t c = 0;
  for (const char *p = "123456789"; *p; p++) c = vk_sys_getcrc(c, static_cast<uint8_t>(*p));
  EXPECT_EQ(c, 0x2dfd2d88u);
}

TEST(SysCrc, AgreesWithZlibUpToOneMebibyte) {
  const size_t sizes[] = {0, 1, 2, 3, 4, 7, 8, 255, 256, 1000, 4096, 65535, 65537, 1048576};
  for (size_t n : sizes) {
    bytes b = randombytes(n, static_cast<uint32_t>(n) + 1);
    uint32_t reference = static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(n)));
    EXPECT_EQ(enginecrc(b), reference) << n << " bytes";
    int c = vk_dsp_getcrc(-1, b.data(), static_cast<int>(n));
    EXPECT_EQ(~static_cast<uint32_t>(c), reference) << n << " bytes, buffer form";
  }
}

// ---------------------------------------------------------------------------------------------
// Digests

struct digestcase {
  int nbword;
  const char *text;
  uint32_t words[8];
};

// Worked from the step's definition with the table entries, independently of this code. For "a" (0x61)
// from zero words: w0 = CRC[0x61] = 0x3ab551ce; w1 = T1[0] T2[0] T3[0] T4[0x61] = d3 ed f7 42 xor CRC[0];
// w2 the same; w3..w7 = d3 ed f7 T4[0] = d3 ed f7 84 (every byte they read is 0).
const digestcase kdigests[] = {
    {2, "a", {0x3ab551ce, 0xd3edf742}},
    {4, "a", {0x3ab551ce, 0xd3edf742, 0xd3edf742, 0xd3edf784}},
    {8, "a", {0x3ab551ce, 0xd3edf742, 0xd3edf742, 0xd3edf784, 0xd3edf784, 0xd3edf784, 0xd3edf784, 0xd3edf784}},
    {2, "abc", {0xca6598d0, 0x544a6627}},
    {4, "abc", {0xca6598d0, 0x544a6627, 0xe0412124, 0xabd62535}},
    {8, "abc", {0xca6598d0, 0x544a6627, 0xe0412124, 0xabd62535, 0x57a65316, 0x77dae9ea, 0x7601bade, 0x77dacb2c}},
    {2, "123456789", {0x2dfd2d88, 0xa578a227}},
    {4, "123456789", {0x2dfd2d88, 0xa578a227, 0x26c927ae, 0x5e24a85f}},
    {8, "123456789", {0x2dfd2d88, 0xa578a227, 0x26c927ae, 0x5e24a85f, 0x19cb282d, 0x6c15ae2c, 0xfc3674ba, 0x11c5fccb}},
};

void bytestep(int *w, int nbword, int value) {
  if (nbword == 2) vk_sys_getcrc64(&w[0], &w[1], value);
  if (nbword == 4) vk_sys_getcrc128(&w[0], &w[1], &w[2], &w[3], value);
  if (nbword == 8) vk_sys_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], value);
}

void bufferform(int *w, int nbword, const void *buffer, int size) {
  if (nbword == 2) vk_dsp_getcrc64(&w[0], &w[1], buffer, size);
  if (nbword == 4) vk_dsp_getcrc128(&w[0], &w[1], &w[2], &w[3], buffer, size);
  if (nbword == 8) vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], buffer, size);
}

TEST(SysDigest, KnownAnswers) {
  for (const digestcase &c : kdigests) {
    int step[8] = {0}, buffer[8] = {0};
    for (const char *p = c.text; *p; p++) bytestep(step, c.nbword, static_cast<uint8_t>(*p));
    bufferform(buffer, c.nbword, c.text, static_cast<int>(strlen(c.text)));
    uint32_t portable[8] = {0};
    vk_sys_getcrcbufferportable(portable, c.nbword, c.text, static_cast<int>(strlen(c.text)));
    for (int k = 0; k < c.nbword; k++) {
      EXPECT_EQ(static_cast<uint32_t>(step[k]), c.words[k]) << c.nbword * 32 << " bits of '" << c.text << "' word " << k;
      EXPECT_EQ(static_cast<uint32_t>(buffer[k]), c.words[k]) << "buffer form, " << c.nbword * 32 << " bits, word " << k;
      EXPECT_EQ(portable[k], c.words[k]) << "portable buffer form, " << c.nbword * 32 << " bits, word " << k;
    }
  }
}

TEST(SysDigest, StartWordsAreTheCallers) {
  // One zero byte on words k+1 times 0x01020304, worked from the definition.
  int w[8];
  for (int k = 0; k < 8; k++) w[k] = static_cast<int>(0x01020304u * (k + 1));
  vk_sys_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], 0x100);  // only the low byte counts
  const uint32_t expected[8] = {0x076cc61a, 0x6e0352af, 0x5cd8da9d, 0x825eb0de,
                                0x1131b24a, 0x8cd67e6c, 0xa9c4e275, 0xa32608c2};
  for (int k = 0; k < 8; k++) EXPECT_EQ(static_cast<uint32_t>(w[k]), expected[k]) << "word " << k;
}

TEST(SysDigest, BufferFormChainsAndMatchesTheByteStep) {
  bytes b = randombytes(70000, 3);
  for (int nbword : {2, 4, 8}) {
    int whole[8] = {1, 2, 3, 4, 5, 6, 7, 8}, halves[8] = {1, 2, 3, 4, 5, 6, 7, 8}, steps[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bufferform(whole, nbword, b.data(), static_cast<int>(b.size()));
    bufferform(halves, nbword, b.data(), 65536);
    bufferform(halves, nbword, b.data() + 65536, static_cast<int>(b.size()) - 65536);
    for (uint8_t v : b) bytestep(steps, nbword, v);
    for (int k = 0; k < 8; k++) {
      EXPECT_EQ(whole[k], halves[k]) << nbword << " words, word " << k;
      EXPECT_EQ(whole[k], steps[k]) << nbword << " words, word " << k;
    }
  }
  // Nothing to hash leaves the words alone.
  int w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], nullptr, 10);
  vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], b.data(), 0);
  for (int k = 0; k < 8; k++) EXPECT_EQ(w[k], k + 1);
}

// The buffer form takes byte permutes wherever the processor and system have them: the form checks
// itself on a sample when chosen and falls back to the portable step, which would hide a fault
// from the table below. The processor is asked as this program sees it (an emulator running it
// may offer fewer instructions than the machine under it).
TEST(SysDigest, BytePermutesAreUsedWhereTheProcessorHasThem) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
  unsigned a = 0, b = 0, c = 0, d = 0;
  bool all = __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 27));  // extended state saved by the system
  if (all) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    all = (lo & 0xe6) == 0xe6;  // the 64-byte registers and masks kept
  }
  // avx512f, avx512bw; avx512vbmi, gfni, avx512bitalg
  all = all && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 16)) && (b & (1u << 30)) &&
        (c & (1u << 1)) && (c & (1u << 8)) && (c & (1u << 12));
  EXPECT_EQ(vk_sys_getcrcbufferkind(), all ? 1 : 0);
#else
  EXPECT_EQ(vk_sys_getcrcbufferkind(), 0);
#endif
}

// The buffer form as this processor runs it, and the portable step, against the byte step: every
// length around the 64-byte marks, starts off any alignment, bytes on both sides of 0x80 (the
// byte-permute form looks its tables up in halves), start words of every kind.
TEST(SysDigest, BufferFormsEqualTheByteStepOverATable) {
  RecordProperty("bufferkind", vk_sys_getcrcbufferkind());
  struct pattern {
    const char *name;
    uint8_t (*byte)(size_t i, const bytes &random);
  };
  const pattern patterns[] = {
      {"random", [](size_t i, const bytes &r) { return r[i]; }},
      {"zeros", [](size_t, const bytes &) { return uint8_t{0}; }},
      {"0xff", [](size_t, const bytes &) { return uint8_t{0xff}; }},
      {"0x7f 0x80", [](size_t i, const bytes &) { return static_cast<uint8_t>(i & 1 ? 0x80 : 0x7f); }},
      {"ramp", [](size_t i, const bytes &) { return static_cast<uint8_t>(i); }},
  };
  const uint32_t starts[][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
      {0x80808080u, 0x7f7f7f7fu, 0x80808080u, 0x7f7f7f7fu, 0x80808080u, 0x7f7f7f7fu, 0x80808080u, 0x7f7f7f7fu},
      {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u, 0x0f1e2d3cu, 0x4b5a6978u, 0x8796a5b4u, 0xc3d2e1f0u},
  };
  const int sizes[] = {0, 1, 2, 3, 31, 32, 33, 55, 56, 63, 64, 65, 127, 128, 129, 1000};
  const int offsets[] = {0, 1, 3, 63};
  const bytes random = randombytes(1 << 20, 11);
  bytes buffer((1 << 20) + 64);
  int cases = 0;
  auto check = [&](const pattern &pat, const uint32_t *start, int size, int offset) {
    for (size_t i = 0; i < static_cast<size_t>(size); i++) buffer[offset + i] = pat.byte(i, random);
    for (int nbword = 2; nbword <= 8; nbword *= 2) {
      int step[8];
      uint32_t dispatched[8], portable[8];
      for (int k = 0; k < 8; k++) {
        step[k] = static_cast<int>(start[k]);
        dispatched[k] = portable[k] = start[k];
      }
      for (int i = 0; i < size; i++) bytestep(step, nbword, buffer[offset + i]);
      vk_sys_getcrcbuffer(dispatched, nbword, buffer.data() + offset, size);
      vk_sys_getcrcbufferportable(portable, nbword, buffer.data() + offset, size);
      for (int k = 0; k < 8; k++) {
        // Words past the count are left alone.
        const uint32_t expected = k < nbword ? static_cast<uint32_t>(step[k]) : start[k];
        EXPECT_EQ(dispatched[k], expected) << pat.name << ", " << size << " bytes at +" << offset << ", " << nbword
                                           << " words, word " << k;
        EXPECT_EQ(portable[k], expected) << "portable, " << pat.name << ", " << size << " bytes at +" << offset
                                         << ", " << nbword << " words, word " << k;
      }
      cases++;
    }
  };
  for (const pattern &pat : patterns)
    for (const auto &start : starts)
      for (int size : sizes)
        for (int offset : offsets) check(pat, start, size, offset);
  check(patterns[0], starts[3], 1 << 20, 0);
  check(patterns[0], starts[1], (1 << 20) - 7, 5);
  EXPECT_EQ(cases, (5 * 4 * 16 * 4 + 2) * 3);
  // Bytes 0..2 of a word reach only a few later steps (words 1..7 keep what the tables read), so a
  // wrong table entry shows only in the last steps: short runs from random words give every table
  // entry its turn there.
  std::mt19937 g(5);
  for (int run = 0; run < 6000; run++) {
    uint32_t start[8];
    for (uint32_t &w : start) w = static_cast<uint32_t>(g());
    check(patterns[0], start, 1 + static_cast<int>(g() % 8), static_cast<int>(g() % 64));
  }
}

// ---------------------------------------------------------------------------------------------
// Base16 and base64

TEST(SysBase, Base64SizeTable) {
  const int cases[][2] = {{1, 4}, {2, 4}, {3, 4}, {4, 8}, {0, 0}, {-1, 0}, {-5, 0}, {1610612733, 2147483644},
                          {1610612734, -1}, {INT_MAX, -1}};
  for (const auto &c : cases) EXPECT_EQ(vk_sys_getbase64size(c[0]), c[1]) << c[0];
}

struct decodecase {
  int base;  // 16 or 64
  const char *text;
  int size;
  int result;
  const char *expected;  // bytes written (result of them)
};

const decodecase kdecodes[] = {
    {64, "TWFu", 3, 3, "Man"},
    {64, "TWFu", 2, 2, "Ma"},
    {64, "TWFu", 1, 1, "M"},
    {64, "TWFuTWE=", 5, 5, "ManMa"},
    {64, "TWFuTQ==", 9, 4, "ManM"},  // padding ends the data before size
    {64, "TWFu", 10, 3, "Man"},      // the text ends before size
    {64, "", 3, 0, ""},
    {64, "TWFu", 0, 0, ""},
    {64, "TWFu", -4, 0, ""},
    {64, "TW!u", 3, -1, ""},   // outside the alphabet
    {64, "=WFu", 3, -1, ""},   // padding in first place
    {64, "T=Fu", 3, -1, ""},   // padding in second place
    {64, "TW=u", 3, -1, ""},   // one "=" then data
    {64, "TWF", 3, -1, ""},    // the text ends inside a group
    {64, "TWFu T", 6, -1, ""}, // blank
    {16, "4A", 1, 1, "\x4a"},
    {16, "4a", 1, 1, "\x4a"},
    {16, "00fFa0", 3, 3, "\x00\xff\xa0"},
    {16, "4A4B", 1, 1, "\x4a"},
    {16, "4A4B", 5, 2, "\x4a\x4b"},
    {16, "4G", 1, -1, ""},
    {16, "4", 1, -1, ""},  // half a byte
    {16, ":0", 1, -1, ""},
    {16, "@0", 1, -1, ""},
    {16, "g0", 1, -1, ""},
};

TEST(SysBase, DecodeTable) {
  for (const decodecase &c : kdecodes) {
    uint8_t out[16];
    memset(out, 0xee, sizeof out);
    int n = c.base == 16 ? vk_sys_convertbufferfrombase16(c.text, out, c.size)
                         : vk_sys_convertbufferfrombase64(c.text, out, c.size);
    EXPECT_EQ(n, c.result) << "base" << c.base << " '" << c.text << "' size " << c.size;
    if (n >= 0) {
      EXPECT_EQ(memcmp(out, c.expected, n), 0) << "base" << c.base << " '" << c.text << "'";
      EXPECT_EQ(out[n], 0xee) << "written past the bytes it reports, '" << c.text << "'";
    }
  }
}

TEST(SysBase, EncodeExamplesWriteNoTerminator) {
  struct encodecase {
    int base;
    const char *data;
    int size;
    const char *text;
  };
  const encodecase cases[] = {
      {64, "Man", 3, "TWFu"}, {64, "Ma", 2, "TWE="}, {64, "M", 1, "TQ=="}, {64, "", 0, ""},
      {16, "\x4a\x00\xff", 3, "4A00FF"}, {16, "", 0, ""},
  };
  for (const encodecase &c : cases) {
    char out[16];
    memset(out, '#', sizeof out);
    int n = c.base == 16 ? vk_sys_convertbuffertobase16(c.data, c.size, out)
                         : vk_sys_convertbuffertobase64(c.data, c.size, out);
    int length = static_cast<int>(strlen(c.text));
    EXPECT_EQ(n, length) << c.text;
    EXPECT_EQ(std::string(out, length), c.text);
    EXPECT_EQ(out[length], '#') << c.text;
  }
}

TEST(SysBase, BadArgumentsReportFailure) {
  char out[8];
  EXPECT_EQ(vk_sys_convertbuffertobase16(nullptr, 1, out), -1);
  EXPECT_EQ(vk_sys_convertbuffertobase16("a", 1, nullptr), -1);
  EXPECT_EQ(vk_sys_convertbuffertobase16("a", -1, out), -1);
  EXPECT_EQ(vk_sys_convertbuffertobase64(nullptr, 1, out), -1);
  EXPECT_EQ(vk_sys_convertbuffertobase64("a", -1, out), -1);
  EXPECT_EQ(vk_sys_convertbuffertobase64("a", 1, nullptr), -1);
  EXPECT_EQ(vk_sys_convertbufferfrombase16(nullptr, out, 1), -1);
  EXPECT_EQ(vk_sys_convertbufferfrombase64("TWFu", nullptr, 1), -1);
}

// Runs a shell command on a file holding input and returns its standard output.
std::string runon(const std::string &command, const std::string &input) {
  char name[] = "/tmp/vk_sysbaseXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "<no temporary file>";
  ssize_t written = write(fd, input.data(), input.size());
  close(fd);
  if (written != static_cast<ssize_t>(input.size())) return "<short write>";
  std::string out;
  FILE *p = popen((command + " " + name).c_str(), "r");
  if (p) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  unlink(name);
  return out;
}

TEST(SysBase, AgreesWithCoreutils) {
  const int sizes[] = {1, 2, 3, 4, 5, 31, 32, 33, 100, 4097};
  for (int n : sizes) {
    bytes b = randombytes(n, 1000 + n);
    std::string data(b.begin(), b.end());
    // base64: coreutils encodes, the engine decodes; the engine encodes, coreutils decodes.
    std::string text64 = runon("base64 -w0", data);
    ASSERT_EQ(static_cast<int>(text64.size()), vk_sys_getbase64size(n)) << n;
    std::vector<uint8_t> decoded(n + 1, 0xee);
    EXPECT_EQ(vk_sys_convertbufferfrombase64(text64.c_str(), decoded.data(), n), n) << n;
    EXPECT_EQ(memcmp(decoded.data(), b.data(), n), 0) << n;
    std::string mine64(vk_sys_getbase64size(n), '#');
    EXPECT_EQ(vk_sys_convertbuffertobase64(b.data(), n, &mine64[0]), vk_sys_getbase64size(n));
    EXPECT_EQ(mine64, text64) << n;
    EXPECT_EQ(runon("base64 -d", mine64), data) << n;
    // base16 in upper and lower case.
    std::string text16 = runon("basenc --base16 -w0", data);
    ASSERT_EQ(static_cast<int>(text16.size()), 2 * n);
    for (bool lower : {false, true}) {
      std::string t = text16;
      if (lower)
        for (char &ch : t) ch = static_cast<char>(tolower(ch));
      std::fill(decoded.begin(), decoded.end(), 0xee);
      EXPECT_EQ(vk_sys_convertbufferfrombase16(t.c_str(), decoded.data(), n), n) << n;
      EXPECT_EQ(memcmp(decoded.data(), b.data(), n), 0) << n << (lower ? " lower case" : "");
    }
    std::string mine16(2 * n, '#');
    EXPECT_EQ(vk_sys_convertbuffertobase16(b.data(), n, &mine16[0]), 2 * n);
    EXPECT_EQ(mine16, text16) << n;
    EXPECT_EQ(runon("basenc --base16 -d", mine16), data) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// Bit stream

TEST(SysBits, Examples) {
  uint8_t b[4] = {0, 0, 0, 0};
  vk_sys_bitstreamstart(b, 4);
  vk_sys_bitstreamwrite(3, 5);
  EXPECT_EQ(vk_sys_bitstreamstop(), 1);
  EXPECT_EQ(b[0], 0xa0);

  b[0] = 0xa0;
  vk_sys_bitstreamstart(b, 4);
  EXPECT_EQ(vk_sys_bitstreamread(4), 10);
  EXPECT_EQ(vk_sys_bitstreamstop(), 1);

  b[0] = 0x0a;
  vk_sys_bitstreamstart(b, 4);
  EXPECT_EQ(vk_sys_bitstreamreadinvert(4), 5);
  vk_sys_bitstreamstop();

  vk_sys_bitstreamstart(b, 4);
  vk_sys_bitstreamwrite(8, 0x12);
  vk_sys_bitstreamwrite(8, 0x34);
  EXPECT_EQ(vk_sys_bitstreamstop(), 2);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);

  vk_sys_bitstreamstart(b, 4);
  EXPECT_EQ(vk_sys_bitstreamread(0), 0);
  EXPECT_EQ(vk_sys_bitstreamread(-3), 0);
  EXPECT_EQ(vk_sys_bitstreamstop(), 0);
}

uint32_t reversebits(uint32_t v, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; i++) r |= ((v >> i) & 1u) << (n - 1 - i);
  return r;
}

TEST(SysBits, EveryWidthAtEveryOffsetReadsBack) {
  std::mt19937 g(11);
  for (int width = 1; width <= 32; width++)
    for (int offset = 0; offset < 8; offset++) {
      uint32_t mask = width == 32 ? 0xffffffffu : (1u << width) - 1;
      uint32_t values[3] = {static_cast<uint32_t>(g()) & mask, mask, 1u << (width - 1)};
      uint32_t prefix = static_cast<uint32_t>(g()) & ((1u << offset) - 1);
      uint8_t buffer[16];
      memset(buffer, 0x5a, sizeof buffer);
      // Written: offset bits, three fields of width bits, then 5 bits of trailer.
      vk_sys_bitstreamstart(buffer, 16);
      vk_sys_bitstreamwrite(offset, static_cast<int>(prefix));
      for (uint32_t v : values) vk_sys_bitstreamwrite(width, static_cast<int>(v));
      vk_sys_bitstreamwrite(5, 0x15);
      int bits = offset + 3 * width + 5;
      int used = (bits + 7) / 8;
      ASSERT_EQ(vk_sys_bitstreamstop(), used) << width << "@" << offset;
      vk_sys_bitstreamstart(buffer, used);
      EXPECT_EQ(static_cast<uint32_t>(vk_sys_bitstreamread(offset)), prefix);
      for (uint32_t v : values)
        EXPECT_EQ(static_cast<uint32_t>(vk_sys_bitstreamread(width)), v) << width << "@" << offset;
      EXPECT_EQ(vk_sys_bitstreamread(5), 0x15) << width << "@" << offset;
      // The last byte was completed with 0 bits.
      EXPECT_EQ(vk_sys_bitstreamread(used * 8 - bits), 0);
      EXPECT_EQ(vk_sys_bitstreamstop(), used);

      // The inverted write puts the value's bit 0 first: a plain read gives it back reversed.
      vk_sys_bitstreamstart(buffer, 16);
      vk_sys_bitstreamwrite(offset, static_cast<int>(prefix));
      vk_sys_bitstreamwriteinvert(width, static_cast<int>(values[0]));
      vk_sys_bitstreamstop();
      vk_sys_bitstreamstart(buffer, 16);
      vk_sys_bitstreamread(offset);
      EXPECT_EQ(static_cast<uint32_t>(vk_sys_bitstreamread(width)), reversebits(values[0], width))
          << width << "@" << offset;
      vk_sys_bitstreamstop();
    }
}

// Reads n bits at bit offset from the start of b the way the definition takes them: at read position p
// of a byte (7 first) the bit p, or for the inverted read the bit 7 - p, each appended below the others.
uint32_t referenceread(const uint8_t *b, int offset, int n, bool invert) {
  uint32_t r = 0;
  for (int i = offset; i < offset + n; i++) {
    int p = 7 - i % 8;
    r = (r << 1) | ((b[i / 8] >> (invert ? 7 - p : p)) & 1u);
  }
  return r;
}

TEST(SysBits, ReadsMatchTheBitByBitDefinitionAtEveryOffset) {
  bytes b = randombytes(16, 5);
  for (bool invert : {false, true})
    for (int width = 1; width <= 32; width++)
      for (int offset = 0; offset < 16; offset++) {
        vk_sys_bitstreamstart(b.data(), 16);
        if (offset) (invert ? vk_sys_bitstreamreadinvert : vk_sys_bitstreamread)(offset);
        uint32_t got = static_cast<uint32_t>(invert ? vk_sys_bitstreamreadinvert(width) : vk_sys_bitstreamread(width));
        EXPECT_EQ(got, referenceread(b.data(), offset, width, invert))
            << (invert ? "inverted " : "") << width << "@" << offset;
        EXPECT_EQ(vk_sys_bitstreamstop(), (offset + width + 7) / 8);
      }
}

TEST(SysBits, InvertedBytesRoundTrip) {
  uint8_t buffer[4];
  vk_sys_bitstreamstart(buffer, 4);
  for (int v : {0x01, 0x80, 0x5c, 0xff}) vk_sys_bitstreamwriteinvert(8, v);
  EXPECT_EQ(vk_sys_bitstreamstop(), 4);
  EXPECT_EQ(buffer[0], 0x80);  // bit 0 of 0x01 went first, into the top of the byte
  EXPECT_EQ(buffer[2], 0x3a);
  vk_sys_bitstreamstart(buffer, 4);
  for (int v : {0x01, 0x80, 0x5c, 0xff}) EXPECT_EQ(vk_sys_bitstreamreadinvert(8), v);
  EXPECT_EQ(vk_sys_bitstreamstop(), 4);
}

TEST(SysBits, PartlyReadByteCounts) {
  uint8_t buffer[3] = {0xff, 0xff, 0xff};
  vk_sys_bitstreamstart(buffer, 3);
  EXPECT_EQ(vk_sys_bitstreamread(9), 0x1ff);
  EXPECT_EQ(vk_sys_bitstreamstop(), 2);
}

TEST(SysBits, StreamsStopAtTheBufferEnd) {
  // Writing: the bytes behind the buffer stay untouched and the stop reports the overflow.
  uint8_t buffer[4] = {0, 0, 0x77, 0x77};
  vk_sys_bitstreamstart(buffer, 2);
  vk_sys_bitstreamwrite(16, 0xabcd);
  EXPECT_EQ(vk_sys_bitstreamisoverflow(), 0);
  vk_sys_bitstreamwrite(3, 7);
  EXPECT_EQ(vk_sys_bitstreamstop(), -1);
  EXPECT_EQ(buffer[0], 0xab);
  EXPECT_EQ(buffer[1], 0xcd);
  EXPECT_EQ(buffer[2], 0x77);

  vk_sys_bitstreamstart(buffer, 2);
  vk_sys_bitstreamwrite(32, -1);
  EXPECT_EQ(vk_sys_bitstreamisoverflow(), 1);
  EXPECT_EQ(vk_sys_bitstreamstop(), -1);
  EXPECT_EQ(buffer[2], 0x77);

  // Reading: bits past the end read as 0.
  buffer[0] = 0xff;
  buffer[1] = 0xff;
  vk_sys_bitstreamstart(buffer, 2);
  EXPECT_EQ(vk_sys_bitstreamread(16), 0xffff);
  EXPECT_EQ(vk_sys_bitstreamstop(), 2);
  vk_sys_bitstreamstart(buffer, 2);
  EXPECT_EQ(vk_sys_bitstreamread(20), 0xffff0);
  EXPECT_EQ(vk_sys_bitstreamreadinvert(4), 0);
  EXPECT_EQ(vk_sys_bitstreamstop(), -1);

  // No buffer: nothing is read or written.
  vk_sys_bitstreamstart(nullptr, 100);
  vk_sys_bitstreamwrite(8, 1);
  EXPECT_EQ(vk_sys_bitstreamread(3), 0);
  EXPECT_EQ(vk_sys_bitstreamstop(), -1);
  // A new start clears the overflow.
  vk_sys_bitstreamstart(buffer, 2);
  EXPECT_EQ(vk_sys_bitstreamisoverflow(), 0);
  EXPECT_EQ(vk_sys_bitstreamstop(), 0);
}

}  // namespace
