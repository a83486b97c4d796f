// Lossless compressor: hand-worked streams of every method, round trips over a corpus of real
// files, and the bounds of the packers and unpackers on short rooms and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/test_sysfixture.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_crunch.h"
#include "script/vk_plugin.h"

namespace {

typedef std::vector<uint8_t> bytes;

// The compressor keeps no state: the driver is started once for the suite.
class CrunchTest : public VkSysSuite<::testing::Test> {};

bytes text(const char *s) { return bytes(s, s + strlen(s)); }

bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bytes counting(int from, int to) {  // the byte values from..to
  bytes b;
  for (int v = from; v <= to; v++) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Packs input[dictionary..] (methods 3, 5, 6 may refer to input[0..dictionary)).
bytes pack(const bytes &input, int method, int dictionary = 0) {
  int n = static_cast<int>(input.size()) - dictionary;
  bytes out(static_cast<size_t>(vk_crunch_getsize(n)));
  int size = n;
  EXPECT_EQ(vk_crunch_pack(input.data(), out.data(), dictionary, &size, method), 1);
  out.resize(static_cast<size_t>(size));
  return out;
}

// Unpacks with the bounded unpacker from an exact-size copy; -1 on failure, else bytes consumed.
int unpack(const bytes &packed, int count, int method, bytes *out) {
  bytes src(packed);
  out->assign(static_cast<size_t>(count), 0xEE);
  const uint8_t *s = src.data();
  uint8_t *d = out->data();
  if (!vk_crunch_unpackchecked(&s, static_cast<int>(src.size()), &d, count, 0, method)) return -1;
  EXPECT_EQ(d, out->data() + count);
  return static_cast<int>(s - src.data());
}

// ---- Hand-built Huffman streams ----------------------------------------------------------------

struct bitbuilder {
  bytes b;
  int n = 0;
  void put(uint32_t value, int nb) {
    for (int i = nb - 1; i >= 0; i--, n++) {
      if (n % 8 == 0) b.push_back(0);
      if ((value >> i) & 1) b.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
  }
  void code(const char *bits) {
    for (; *bits; bits++)
      if (*bits != ' ') put(*bits == '1', 1);
  }
};

// The inner nodes of a tree in slot order (slot 256 first): left and right child slots.
struct treedesc {
  std::vector<std::pair<int, int>> inner;
  int last() const { return 255 + static_cast<int>(inner.size()); }
  void add(int left, int right) { inner.push_back({left, right}); }
  // The chain of zero-weight leaves: each new node joins the last node and the next leaf.
  void chain(int fromleaf, int toleaf) {
    for (int v = fromleaf; v <= toleaf; v++) add(last(), v);
  }
};

// Explicit-tree stream: 0xFF, root, 255, the children, then the given codes.
bytes explicitstream(const treedesc &t, const std::vector<const char *> &codes) {
  EXPECT_EQ(t.inner.size(), 255u);
  bitbuilder w;
  w.put(510, 9);
  w.put(255, 8);
  for (auto &c : t.inner) {
    w.put(static_cast<uint32_t>(c.first), 9);
    w.put(static_cast<uint32_t>(c.second), 9);
  }
  for (const char *c : codes) w.code(c);
  return bytes{0xFF} + w.b;
}

// Weight-table stream: per byte value 0, or 1, the width code and the weight; then the codes.
bytes weightstream(const std::vector<std::pair<int, uint32_t>> &weights, int widthcode,
                   const std::vector<const char *> &codes) {
  bitbuilder w;
  for (int v = 0; v < 256; v++) {
    uint32_t weight = 0;
    for (auto &e : weights)
      if (e.first == v) weight = e.second;
    if (weight == 0) {
      w.put(0, 1);
    } else {
      w.put(1, 1);
      w.put(static_cast<uint32_t>(widthcode), 2);
      w.put(weight, (widthcode + 1) * 8);
    }
  }
  for (const char *c : codes) w.code(c);
  return w.b;
}

// abracadabra: weights a 5, b 2, c 1, d 1, r 2. Worked round by round: the zero leaves chain up
// from slot 256; a joins leaf 255, b leaf 254, c leaf 253, d leaf 252 (each the last node lighter
// than the first heavier one), r joins c's node, and the top four nodes close the tree.
treedesc abracadabratree() {
  treedesc t;
  t.add(0, 1);
  t.chain(2, 96);  // slots 257..351
  t.add(255, 97);  // 352: a
  t.add(254, 98);  // 353: b
  t.add(253, 99);  // 354: c
  t.add(252, 100);  // 355: d
  t.add(351, 101);  // 356
  t.chain(102, 113);  // 357..368
  t.add(354, 114);  // 369: r
  t.add(368, 115);  // 370
  t.chain(116, 251);  // 371..506
  t.add(506, 355);  // 507
  t.add(353, 369);  // 508
  t.add(507, 508);  // 509
  t.add(352, 509);  // 510, the root
  return t;
}
const std::vector<const char *> abracadabracodes = {"01", "1101", "1111", "01", "11101", "01",
                                                    "1011", "01", "1101", "1111", "01"};

// The tokens 80 61 02 61 (run-length code of aaaa): weights 0x02 1, 0x61 2, 0x80 1.
treedesc aaaarletree() {
  treedesc t;
  t.add(0, 1);      // 256
  t.add(255, 2);    // 257
  t.add(256, 3);    // 258
  t.chain(4, 96);   // 259..351
  t.add(257, 97);   // 352
  t.add(351, 98);   // 353
  t.chain(99, 127);  // 354..382
  t.add(254, 128);  // 383
  t.add(382, 129);  // 384
  t.chain(130, 253);  // 385..508
  t.add(508, 383);  // 509
  t.add(509, 352);  // 510
  return t;
}

// The tokens 00 61 C2 00 (LZ77 code of aaaa): weights 0x00 2, 0x61 1, 0xC2 1.
treedesc aaaalztree() {
  treedesc t;
  t.add(255, 0);    // 256
  t.add(1, 2);      // 257
  t.chain(3, 96);   // 258..351
  t.add(254, 97);   // 352
  t.add(351, 98);   // 353
  t.chain(99, 193);  // 354..448
  t.add(253, 194);  // 449
  t.add(448, 195);  // 450
  t.chain(196, 252);  // 451..507
  t.add(507, 449);  // 508
  t.add(508, 352);  // 509
  t.add(509, 256);  // 510
  return t;
}

// A sequence of 65536 bytes in which every pair of neighbouring bytes occurs once.
bytes allpairs() {
  bytes s;
  for (int i = 0; i < 256; i++) {
    s.push_back(static_cast<uint8_t>(i));
    for (int j = i + 1; j < 256; j++) {
      s.push_back(static_cast<uint8_t>(i));
      s.push_back(static_cast<uint8_t>(j));
    }
  }
  return s;
}

bytes literals(const bytes &b) {  // LZ77 literal runs of 128 and a shorter last one
  bytes out;
  for (size_t i = 0; i < b.size(); i += 128) {
    size_t n = std::min<size_t>(128, b.size() - i);
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + n));
  }
  return out;
}

struct knownanswer {
  const char *name;
  bytes input;
  int method;
  bytes expected;
};

std::vector<knownanswer> knownanswers() {
  bytes ten(10, 0x61);
  bytes d256 = counting(0, 255) + counting(0, 2);
  bytes d257 = counting(0, 255) + bytes{0xAA} + counting(0, 3);
  bytes pairs = allpairs();
  return {
      {"abc rle", text("abc"), 1, {0x82, 0x61, 0x62, 0x63}},
      {"abc lz", text("abc"), 3, {0x02, 0x61, 0x62, 0x63}},
      {"abc best", text("abc"), 6, {0x00, 0x61, 0x62, 0x63}},
      {"abc store", text("abc"), 0, {0x61, 0x62, 0x63}},
      {"ten a rle", ten, 1, {0x80, 0x61, 0x08, 0x61}},
      {"ten a lz", ten, 3, {0x00, 0x61, 0xC8, 0x00}},
      {"ten a best (tie goes to rle)", ten, 6, {0x01, 0x80, 0x61, 0x08, 0x61}},
      {"abc x4 rle", text("abcabcabcabc"), 1, bytes{0x8B} + text("abcabcabcabc")},
      {"abc x4 lz", text("abcabcabcabc"), 3, {0x02, 0x61, 0x62, 0x63, 0xC8, 0x02}},
      {"abc x4 best", text("abcabcabcabc"), 6, {0x03, 0x02, 0x61, 0x62, 0x63, 0xC8, 0x02}},
      {"ab x3 rle", text("ababab"), 1, {0x85, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62}},
      {"ab x3 lz", text("ababab"), 3, {0x01, 0x61, 0x62, 0xC3, 0x01}},
      {"ab x3 best", text("ababab"), 6, {0x03, 0x01, 0x61, 0x62, 0xC3, 0x01}},
      {"two equal bytes lz", text("aa"), 3, {0x01, 0x61, 0x61}},
      {"four equal bytes lz", text("aaaa"), 3, {0x00, 0x61, 0xC2, 0x00}},
      {"four equal bytes rle", text("aaaa"), 1, {0x80, 0x61, 0x02, 0x61}},
      {"rle as long as the input is kept", text("abbb"), 6, {0x01, 0x80, 0x61, 0x02, 0x62}},
      {"rle two-byte run after 125 literals", counting(0, 124) + text("zz"), 1,
       bytes{0xFC} + counting(0, 124) + bytes{0x01, 0x7A}},
      {"rle 128 literals then one", counting(0, 128), 1, bytes{0xFF} + counting(0, 127) + bytes{0x80, 128}},
      {"rle run of 130 leaves two literals", bytes{1} + bytes(130, 7), 1, {0x80, 1, 0x7F, 7, 0x81, 7, 7}},
      {"lz distance 256 is near", d256, 3, literals(counting(0, 255)) + bytes{0xC2, 0xFF}},
      {"lz distance 257 is far", d257, 3, literals(counting(0, 255)) + bytes{0x00, 0xAA, 0x83, 0x01, 0x00}},
      {"lz distance 65536", pairs + bytes(pairs.begin(), pairs.begin() + 4), 3,
       literals(pairs) + bytes{0x83, 0xFF, 0xFF}},
      {"lz longest match 64", bytes(70, 9), 3, {0x00, 9, 0xFF, 0x00, 0xC4, 0x00}},
      {"lz equal lengths: the nearest candidate", text("abcxabcyabc"), 3,
       {0x03, 0x61, 0x62, 0x63, 0x78, 0xC2, 0x03, 0x00, 0x79, 0xC2, 0x03}},
      {"lz 64 bytes: the oldest candidate", counting(0, 63) + counting(0, 63) + counting(0, 63), 3,
       bytes{0x3F} + counting(0, 63) + bytes{0xFF, 0x3F, 0xFF, 0x7F}},
      {"huffman abracadabra", text("abracadabra"), 4, explicitstream(abracadabratree(), abracadabracodes)},
      {"best abracadabra", text("abracadabra"), 6, bytes{0x03, 0x06} + text("abracad") + bytes{0xC3, 0x06}},
      {"rle+huffman aaaa", text("aaaa"), 2,
       bytes{4, 0, 0, 0} + explicitstream(aaaarletree(), {"011", "11", "101", "11"})},
      {"lz+huffman aaaa", text("aaaa"), 5, explicitstream(aaaalztree(), {"11", "011", "0011", "11"})},
  };
}

TEST_F(CrunchTest, KnownAnswersPackAndUnpack) {
  for (const knownanswer &k : knownanswers()) {
    SCOPED_TRACE(k.name);
    bytes packed = pack(k.input, k.method);
    EXPECT_EQ(packed, k.expected);
    bytes out;
    EXPECT_EQ(unpack(k.expected, static_cast<int>(k.input.size()), k.method, &out),
              static_cast<int>(k.expected.size()));
    EXPECT_EQ(out, k.input);
  }
}

TEST_F(CrunchTest, AllPairsSequenceHasNoRepeatedPair) {
  // The distance-65536 fixture relies on it.
  bytes s = allpairs();
  ASSERT_EQ(s.size(), 65536u);
  std::vector<bool> seen(65536, false);
  for (size_t i = 0; i + 1 < s.size(); i++) {
    int key = s[i] << 8 | s[i + 1];
    EXPECT_FALSE(seen[key]) << i;
    seen[key] = true;
  }
}

TEST_F(CrunchTest, HuffmanCheckValues) {
  bytes packed = pack(text("abracadabra"), 4);
  EXPECT_EQ(packed.size(), 582u);
  EXPECT_EQ(bytes(packed.begin(), packed.begin() + 4), (bytes{0xFF, 0xFF, 0x7F, 0x80}));

  // The nodes link to each other by 32-bit references: a static table, not a local one.
  static vk_tcrunchnode nodes[vk_crunch_nbnode];
  memset(nodes, 0, sizeof nodes);
  for (char c : std::string("abracadabra")) nodes[static_cast<uint8_t>(c)].weight++;
  EXPECT_EQ(vk_crunch_buildhuffmantree(nodes), 510);
  EXPECT_EQ(nodes[256].leftindex, 0);
  EXPECT_EQ(nodes[256].rightindex, 1);
  EXPECT_EQ(nodes[257].leftindex, 256);
  EXPECT_EQ(nodes[257].rightindex, 2);
  EXPECT_EQ(static_cast<int64_t>(nodes[510].weight), 11);
  EXPECT_EQ(nodes[static_cast<uint8_t>('a')].codelength, 2);
  EXPECT_EQ(nodes[static_cast<uint8_t>('c')].codelength, 5);
  EXPECT_EQ(nodes[static_cast<uint8_t>('c')].code[0], 0xE8000000u);  // 1 1 1 0 1
}

TEST_F(CrunchTest, WeightTableStreamsDecodeLikeTheExplicitTree) {
  const std::vector<std::pair<int, uint32_t>> abra = {{'a', 5}, {'b', 2}, {'c', 1}, {'d', 1}, {'r', 2}};
  bytes out;
  for (int width = 0; width < 4; width++) {
    SCOPED_TRACE(width);
    bytes stream = weightstream(abra, width, abracadabracodes);
    ASSERT_NE(stream[0], 0xFF);
    EXPECT_EQ(unpack(stream, 11, 4, &out), static_cast<int>(stream.size()));
    EXPECT_EQ(out, text("abracadabra"));
  }
  // Run-length tokens: exactly the stored number of symbols is decoded, then the runs are read.
  bytes rle = bytes{4, 0, 0, 0} + weightstream({{2, 1}, {0x61, 2}, {0x80, 1}}, 0, {"011", "11", "101", "11"});
  EXPECT_EQ(unpack(rle, 4, 2, &out), static_cast<int>(rle.size()));
  EXPECT_EQ(out, text("aaaa"));
  bytes lz = weightstream({{0, 2}, {0x61, 1}, {0xC2, 1}}, 1, {"11", "011", "0011", "11"});
  EXPECT_EQ(unpack(lz, 4, 5, &out), static_cast<int>(lz.size()));
  EXPECT_EQ(out, text("aaaa"));
}

// ---- Round trips -----------------------------------------------------------------------------

const uint8_t smallpicture[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x83, 0x46, 0x28,
    0xc2, 0x00, 0x00, 0x03, 0x78, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x05, 0xc1, 0x21, 0xc8, 0x83,
    0x40, 0x18, 0x00, 0xd0, 0xaf, 0x2c, 0x68, 0x98, 0x20, 0xc2, 0x82, 0x70, 0xc9, 0x60, 0xb9, 0x62,
    0x30, 0x1d, 0xd8, 0x44, 0xb0, 0x68, 0xbd, 0xaa, 0x45, 0x10, 0x9b, 0x70, 0xc9, 0x60, 0xb9, 0x62,
    0x58, 0x3a, 0x58, 0x93, 0x81, 0xc5, 0xd5, 0xab, 0xb3, 0x08, 0xc3, 0x36, 0xb8, 0xb4, 0x60, 0xb9,
    0x62, 0x58, 0x5d, 0xfd, 0xc3, 0xff, 0x1e, 0x00, 0x80, 0x09, 0x86, 0x03, 0x36, 0x02, 0xd7, 0x07,
    0x2f, 0x00, 0x4c, 0x20, 0x8c, 0x21, 0xca, 0x20, 0xa1, 0x90, 0x97, 0x40, 0x1b, 0x28, 0x18, 0xd4,
    0x3d, 0xb4, 0x03, 0x74, 0x02, 0xf8, 0x08, 0xd7, 0x19, 0x6e, 0x12, 0xee, 0x0b, 0x3c, 0x36, 0x90,
    0x0a, 0x9e, 0x3b, 0xbc, 0x0e, 0x78, 0x03, 0x58, 0x86, 0x69, 0x81, 0x63, 0xb9, 0xc8, 0xb2, 0x7d,
    0x0b, 0x07, 0x96, 0x47, 0xac, 0x28, 0xb6, 0xc2, 0xcc, 0xca, 0xa9, 0x95, 0x94, 0x56, 0xd1, 0x58,
    0x94, 0x59, 0x6d, 0x6f, 0xd5, 0x83, 0xc5, 0x85, 0xd5, 0x8d, 0xd6, 0x6d, 0xb6, 0xae, 0xd2, 0x7a,
    0x2c, 0xd6, 0x7d, 0xb3, 0x9e, 0xca, 0x92, 0xbb, 0xf5, 0x3e, 0xac, 0x17, 0x00, 0xb2, 0x4d, 0xe4,
    0x3a, 0x08, 0x10, 0x32, 0x7c, 0x14, 0x06, 0x28, 0x22, 0xc8, 0x8b, 0x11, 0xce, 0x10, 0xa5, 0xa8,
    0x28, 0x51, 0xd2, 0xa0, 0x9c, 0xa1, 0xae, 0x47, 0x7c, 0x40, 0xb5, 0x40, 0xed, 0x88, 0xee, 0x33,
    0x7a, 0x48, 0x74, 0x5d, 0xd0, 0x6d, 0x43, 0x2f, 0x85, 0xde, 0x3b, 0x92, 0x07, 0x7a, 0x02, 0x60,
    0xd7, 0xc4, 0xb6, 0x83, 0x0d, 0x84, 0xc1, 0xc7, 0x51, 0x80, 0x43, 0x82, 0x71, 0x8c, 0xbd, 0x0c,
    0x17, 0x14, 0xd3, 0x12, 0xe7, 0x0d, 0x4e, 0x18, 0xe6, 0x3d, 0xee, 0x06, 0xdc, 0x0a, 0x5c, 0x8f,
    0xf8, 0x31, 0xe3, 0xbb, 0xc4, 0xb7, 0x05, 0x5f, 0x37, 0xfc, 0x56, 0xf8, 0xb5, 0xe3, 0xe7, 0x81,
    0x25, 0x00, 0xf1, 0x4c, 0x82, 0x1d, 0x12, 0x22, 0x12, 0xf9, 0x04, 0x02, 0x62, 0x10, 0x62, 0xc7,
    0xc4, 0xcd, 0x48, 0x4d, 0x49, 0x5b, 0x92, 0xae, 0x21, 0x9c, 0x91, 0xa4, 0x27, 0xf9, 0x40, 0xa8,
    0x20, 0xc5, 0x48, 0xe4, 0x4c, 0x9e, 0x92, 0xbc, 0x16, 0xf2, 0xde, 0xc8, 0x55, 0x91, 0xdb, 0x4e,
    0xee, 0x07, 0x79, 0x00, 0xa4, 0xd8, 0x4c, 0x3d, 0x27, 0x8d, 0x50, 0x1a, 0xfa, 0xa9, 0x11, 0xa4,
    0x40, 0x52, 0x37, 0x4e, 0xed, 0x2c, 0x6d, 0x69, 0x5a, 0x97, 0x29, 0x6f, 0xd2, 0x8e, 0xa5, 0x79,
    0x9f, 0x26, 0x43, 0x5a, 0x88, 0x94, 0x8e, 0xe9, 0x73, 0x4e, 0xa5, 0x4c, 0xdf, 0x4b, 0xfa, 0xda,
    0xd2, 0x9b, 0x4a, 0xaf, 0x7b, 0xfa, 0x38, 0xd2, 0x3b, 0x00, 0x0d, 0x4d, 0x1a, 0x39, 0xd4, 0x43,
    0x14, 0xfb, 0xd4, 0x0e, 0xa8, 0x4b, 0x28, 0xc4, 0xd4, 0xc8, 0x68, 0x47, 0x29, 0x2f, 0x69, 0xdd,
    0xd0, 0x96, 0x51, 0xda, 0xd3, 0x62, 0xa0, 0x89, 0xa0, 0xf9, 0x48, 0x5f, 0x33, 0x7d, 0x4b, 0x2a,
    0x17, 0xfa, 0xdc, 0xe8, 0x5d, 0xd1, 0xc7, 0x4e, 0xaf, 0x07, 0xbd, 0x01, 0x54, 0x91, 0x59, 0x85,
    0x4e, 0x85, 0x51, 0xe5, 0xf9, 0x95, 0x1b, 0x54, 0x36, 0xa9, 0x8c, 0xb8, 0x82, 0xac, 0xe2, 0xb4,
    0xea, 0xca, 0xaa, 0x6d, 0xaa, 0x9a, 0x55, 0x45, 0x5f, 0xd1, 0xa1, 0xca, 0x45, 0x95, 0x8c, 0xd5,
    0x7b, 0xae, 0x5e, 0xb2, 0x7a, 0x2e, 0x95, 0xdc, 0xaa, 0x87, 0xaa, 0xee, 0x7b, 0x75, 0x3b, 0xaa,
    0x2b, 0x00, 0x4b, 0x4c, 0x96, 0x3b, 0x8c, 0x22, 0x56, 0xf8, 0xac, 0x0e, 0x58, 0x4b, 0x58, 0x17,
    0x33, 0x9e, 0x31, 0xa0, 0xcc, 0x28, 0x99, 0xdd, 0x30, 0x97, 0x31, 0xaf, 0x67, 0x78, 0x60, 0xa1,
    0x60, 0xd1, 0xc8, 0x3e, 0x33, 0xd3, 0x92, 0x7d, 0x17, 0xf6, 0xdb, 0xd8, 0x9f, 0x62, 0xa7, 0x9d,
    0x9d, 0x0f, 0x76, 0x01, 0xe0, 0xb9, 0xc9, 0x13, 0x87, 0x17, 0x88, 0x53, 0x9f, 0xb7, 0x01, 0xaf,
    0x09, 0xe7, 0x31, 0xef, 0x32, 0x6e, 0x50, 0x0e, 0x25, 0x77, 0x1b, 0x6e, 0x33, 0x8e, 0x7b, 0xee,
    0x0d, 0x3c, 0x12, 0x3c, 0x1c, 0xb9, 0x9e, 0xf9, 0x47, 0xf2, 0xdf, 0xc2, 0xbf, 0x1b, 0x3f, 0x29,
    0xfe, 0xb7, 0xf3, 0xcb, 0xc1, 0xcf, 0x00, 0x82, 0x9a, 0xa2, 0x70, 0x44, 0x82, 0x44, 0xee, 0x8b,
    0x2e, 0x10, 0x9c, 0x88, 0x3a, 0x16, 0x6d, 0x26, 0x6c, 0x2a, 0xdc, 0x52, 0x40, 0x23, 0x0c, 0x26,
    0xc2, 0x5e, 0x44, 0x83, 0xf0, 0x84, 0xc0, 0xa3, 0xf8, 0xce, 0xe2, 0x27, 0xc5, 0x67, 0x11, 0x7a,
    0x13, 0x67, 0x25, 0x2e, 0xbb, 0xf8, 0x3b, 0xc4, 0x09, 0x60, 0x2a, 0xcc, 0x89, 0x3a, 0x53, 0x8e,
    0xa6, 0xc4, 0x9f, 0x78, 0x30, 0x75, 0x64, 0x6a, 0xe3, 0xa9, 0xce, 0x26, 0x97, 0x4e, 0x76, 0x39,
    0x19, 0xcd, 0x04, 0x6c, 0x8a, 0xfa, 0x29, 0x1c, 0x26, 0x2c, 0x26, 0x6f, 0x9c, 0x7e, 0xf3, 0xf4,
    0x95, 0x93, 0x5e, 0xa6, 0xcf, 0x36, 0x5d, 0xd4, 0x74, 0xde, 0xa7, 0xd3, 0x31, 0xfd, 0x01, 0xc8,
    0xda, 0x94, 0xad, 0x23, 0x3b, 0x24, 0xb9, 0x2f, 0x93, 0x40, 0xe6, 0x44, 0xd2, 0x58, 0x16, 0x99,
    0xf4, 0xa8, 0xc4, 0xa5, 0x0c, 0x1b, 0x19, 0x31, 0x09, 0xbd, 0x34, 0x06, 0x69, 0x0b, 0xe9, 0x8e,
    0xf2, 0x6f, 0x96, 0x27, 0x29, 0xcf, 0x8b, 0xbc, 0x6c, 0xf2, 0xa3, 0xa4, 0xde, 0xe5, 0xf7, 0x90,
    0x3f, 0x80, 0xb5, 0x35, 0xd7, 0xda, 0x59, 0x39, 0x5a, 0x3b, 0x7f, 0xcd, 0x83, 0x35, 0x21, 0x6b,
    0x11, 0xaf, 0x34, 0x5b, 0x31, 0x5d, 0xbd, 0x72, 0x8d, 0x9a, 0x35, 0x64, 0xab, 0xd1, 0xaf, 0x30,
    0xac, 0xae, 0x58, 0xed, 0x71, 0x3d, 0xcd, 0xeb, 0x9f, 0x5c, 0x2f, 0xcb, 0x7a, 0xde, 0x56, 0xad,
    0xd6, 0xcf, 0xbe, 0xfe, 0x8e, 0xf5, 0x0b, 0xa0, 0x3a, 0x53, 0x71, 0x47, 0xd5, 0x48, 0xb5, 0xbe,
    0xa2, 0x81, 0x2a, 0x88, 0x4a, 0x62, 0x95, 0x67, 0x2a, 0xa4, 0x2a, 0x2a, 0x95, 0xd7, 0x28, 0xcc,
    0x94, 0xdd, 0x2b, 0x77, 0x50, 0x20, 0x94, 0x31, 0xaa, 0xf3, 0xac, 0x2e, 0x52, 0xfd, 0x2d, 0xea,
    0xb4, 0xa9, 0xaf, 0x52, 0xbf, 0x5d, 0x7d, 0x0e, 0xa5, 0x01, 0x34, 0x37, 0x75, 0xe7, 0xe8, 0x16,
    0xe9, 0xda, 0xd7, 0x45, 0xa0, 0x29, 0xd1, 0x79, 0xac, 0x93, 0x4c, 0x47, 0x54, 0x87, 0xa5, 0xc6,
    0x8d, 0xf6, 0x98, 0x76, 0x7b, 0x6d, 0x0f, 0xda, 0x10, 0x1a, 0x46, 0x7d, 0x99, 0xf5, 0x59, 0xea,
    0xd3, 0xa2, 0xff, 0x36, 0xfd, 0x53, 0xfa, 0xbb, 0x6b, 0x7d, 0xe8, 0xcf, 0x3f, 0xdd, 0xa0, 0xea,
    0x90, 0x83, 0x52, 0xb7, 0x86, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
    0x82,
};

bytes readfile(const char *name, size_t limit) {
  bytes b;
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return b;
  b.resize(limit);
  b.resize(fread(b.data(), 1, limit, f));
  fclose(f);
  return b;
}

bytes randombytes(size_t n, uint32_t seed) {
  bytes b(n);
  for (uint8_t &v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

struct sample {
  std::string name;
  bytes data;
};

std::vector<sample> corpus() {
  std::vector<sample> c;
  const char *files[] = {"/usr/share/common-licenses/GPL-3", "/usr/bin/ls", "/bin/sh",
                         "/usr/share/gitweb/static/git-logo.png"};
  for (const char *f : files) {
    bytes b = readfile(f, 64 * 1024);
    if (!b.empty()) c.push_back({f, b});
  }
  EXPECT_GE(c.size(), 2u) << "no text or program file found";
  c.push_back({"small picture", bytes(smallpicture, smallpicture + sizeof smallpicture)});
  for (size_t n : {0, 1, 2, 4095, 4096}) {
    c.push_back({"zeros " + std::to_string(n), bytes(n, 0)});
    c.push_back({"random " + std::to_string(n), randombytes(n, static_cast<uint32_t>(n))});
  }
  c.push_back({"zeros 1 MiB", bytes(1 << 20, 0)});
  c.push_back({"random 1 MiB", randombytes(1 << 20, 99)});
  return c;
}

TEST_F(CrunchTest, EveryMethodRoundTripsTheCorpus) {
  bytes packed, out;
  for (const sample &s : corpus()) {
    int n = static_cast<int>(s.data.size());
    packed.resize(static_cast<size_t>(vk_crunch_getsize(n)));
    out.resize(s.data.size() + 16);
    for (int method = 0; method <= 6; method++) {
      SCOPED_TRACE(s.name + " method " + std::to_string(method));
      int size = n;
      ASSERT_EQ(vk_crunch_pack(s.data.data(), packed.data(), 0, &size, method), 1);
      if (n == 0) {
        EXPECT_EQ(size, 0);
        continue;
      }
      if (method == 6) {
        EXPECT_LE(size, n + 1);
      }
      // Through the trusting unpacker, with a guard after the destination.
      std::fill(out.begin(), out.end(), 0x5A);
      const uint8_t *src = packed.data();
      uint8_t *dst = out.data();
      ASSERT_EQ(vk_crunch_unpack(&src, &dst, n, method), 1);
      EXPECT_EQ(src, packed.data() + size);
      EXPECT_EQ(dst, out.data() + n);
      EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), out.begin()));
      EXPECT_EQ(out[static_cast<size_t>(n)], 0x5A);
      // Through the bounded unpacker, which reads ahead by whole words, from an exact-size copy.
      bytes back;
      EXPECT_EQ(unpack(bytes(packed.begin(), packed.begin() + size), n, method, &back), size);
      EXPECT_TRUE(back == s.data);
    }
  }
}

// Codes of every length from 1 to 255 bits (a chain tree: byte v has 255 - v zero bits and a
// one, byte 0 255 zero bits), mixed at random so that codes straddle every position of
// the words read ahead, and the end of the stream: the bounded and the trusting unpacker give the
// same bytes, and a stream cut anywhere in its last bytes is refused.
TEST_F(CrunchTest, CodesOfEveryLengthDecodeAcrossWordsAndTheEnd) {
  treedesc chain;
  chain.add(0, 1);
  chain.chain(2, 255);
  auto code = [](int v) { return v == 0 ? std::string(255, '0') : std::string(static_cast<size_t>(255 - v), '0') + "1"; };
  const std::vector<std::vector<int>> pools = {
      {255, 254, 253, 250, 245, 244, 243},     // 1 to 13 bits: around the table's width
      {255, 254, 200, 199, 198, 197, 192},     // around the 57 bits of a word read ahead
      {255, 128, 60, 2, 1, 0, 254, 252, 240},  // very long codes among short ones
  };
  uint32_t seed = 77;
  for (size_t p = 0; p < pools.size(); p++) {
    SCOPED_TRACE("pool " + std::to_string(p));
    bytes expected;
    std::vector<std::string> codes;
    for (int i = 0; i < 5000; i++) {
      seed = seed * 1664525u + 1013904223u;
      int v = pools[p][(seed >> 8) % pools[p].size()];
      expected.push_back(static_cast<uint8_t>(v));
      codes.push_back(code(v));
    }
    std::vector<const char *> pointers;
    for (const std::string &c : codes) pointers.push_back(c.c_str());
    bytes stream = explicitstream(chain, pointers);
    int count = static_cast<int>(expected.size());
    bytes out;
    EXPECT_EQ(unpack(stream, count, 4, &out), static_cast<int>(stream.size()));
    EXPECT_TRUE(out == expected);
    // The trusting unpacker may look at the byte after the last code: the stream is followed by
    // a few more.
    bytes trusted(expected.size(), 0), padded = stream + bytes(8, 0);
    const uint8_t *src = padded.data();
    uint8_t *dst = trusted.data();
    ASSERT_EQ(vk_crunch_unpack(&src, &dst, count, 4), 1);
    EXPECT_EQ(src, padded.data() + stream.size());
    EXPECT_TRUE(trusted == expected);
    for (size_t cut = 1; cut <= 40; cut++)
      EXPECT_EQ(unpack(bytes(stream.begin(), stream.end() - static_cast<long>(cut)), count, 4, &out), -1) << cut;
  }
}

// Long streams are decoded by whole words: damaged ones (flipped bits, cut ends, larger counts)
// still read only their exact-size source and write only their exact-size destination.
TEST_F(CrunchTest, DamagedLongStreamsStayInTheirBuffers) {
  bytes input;
  uint32_t seed = 5;
  for (int i = 0; i < 9000; i++) {
    seed = seed * 1664525u + 1013904223u;
    input.push_back(static_cast<uint8_t>("etaoin shrdlu\n"[(seed >> 8) % 14] + ((seed >> 20) % 3 == 0 ? i % 7 : 0)));
  }
  int rounds = vk_test_fuzzrounds(300);
  for (int method : {2, 4, 5}) {
    bytes packed = pack(input, method), out;
    ASSERT_EQ(unpack(packed, static_cast<int>(input.size()), method, &out), static_cast<int>(packed.size()));
    ASSERT_TRUE(out == input);
    for (int r = 0; r < rounds; r++) {
      bytes damaged = packed;
      int count = static_cast<int>(input.size());
      seed = seed * 1664525u + 1013904223u;
      switch ((seed >> 8) % 3) {
        case 0:
          for (int k = 0; k < 3; k++) {
            seed = seed * 1664525u + 1013904223u;
            damaged[(seed >> 8) % damaged.size()] ^= static_cast<uint8_t>(1 << (seed % 8));
          }
          break;
        case 1:
          damaged.resize((seed >> 8) % damaged.size());
          break;
        default:
          count += 1 + static_cast<int>((seed >> 8) % 5000);
          break;
      }
      unpack(damaged, count, method, &out);
    }
  }
}

TEST_F(CrunchTest, DictionaryBytesAreReferredToAndMustStandBeforeTheDestination) {
  bytes dictionary = text("the quick brown fox jumps over the lazy dog; ");
  bytes input = dictionary + text("the lazy dog jumps over the quick brown fox");
  int d = static_cast<int>(dictionary.size());
  int n = static_cast<int>(input.size()) - d;
  for (int method : {3, 5, 6}) {
    SCOPED_TRACE(method);
    bytes packed = pack(input, method, d);
    bytes alone = pack(bytes(input.begin() + d, input.end()), method);
    EXPECT_LT(packed.size(), alone.size());
    bytes out(dictionary);
    out.resize(input.size());
    const uint8_t *src = packed.data();
    uint8_t *dst = out.data() + d;
    ASSERT_EQ(vk_crunch_unpackchecked(&src, static_cast<int>(packed.size()), &dst, n, d, method), 1);
    EXPECT_EQ(out, input);
    // Without the dictionary the references reach before the destination: refused.
    src = packed.data();
    dst = out.data() + d;
    EXPECT_EQ(vk_crunch_unpackchecked(&src, static_cast<int>(packed.size()), &dst, n, 0, method), 0);
    EXPECT_EQ(src, packed.data());
  }
  // Methods 1, 2 and 4 pack n bytes from src itself.
  bytes a = pack(input, 1, d), b = pack(bytes(input.begin(), input.begin() + n), 1);
  EXPECT_EQ(a, b);
}

TEST_F(CrunchTest, PayloadsUnpackBackToBack) {
  bytes first = text("first payload, first payload"), second = text("second one");
  bytes stream = pack(first, 6) + pack(second, 5) + pack(first, 2);
  bytes out(first.size() + second.size() + first.size());
  const uint8_t *src = stream.data();
  uint8_t *dst = out.data();
  ASSERT_EQ(vk_crunch_unpack(&src, &dst, static_cast<int>(first.size()), 6), 1);
  ASSERT_EQ(vk_crunch_unpack(&src, &dst, static_cast<int>(second.size()), 5), 1);
  ASSERT_EQ(vk_crunch_unpack(&src, &dst, static_cast<int>(first.size()), 2), 1);
  EXPECT_EQ(src, stream.data() + stream.size());
  EXPECT_EQ(out, first + second + first);
}

TEST_F(CrunchTest, NothingHappensForEmptySizesAndUnknownMethods) {
  uint8_t in[4] = {1, 2, 3, 4}, out[8] = {};
  int size = 0;
  EXPECT_EQ(vk_crunch_pack(in, out, 0, &size, 6), 1);
  EXPECT_EQ(size, 0);
  size = 4;
  EXPECT_EQ(vk_crunch_pack(in, out, 0, &size, 7), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(out[0], 0);
  const uint8_t *src = in;
  uint8_t *dst = out;
  EXPECT_EQ(vk_crunch_unpack(&src, &dst, 0, 6), 1);
  EXPECT_EQ(vk_crunch_unpack(&src, &dst, 4, -1), 0);
  EXPECT_EQ(src, in);
  EXPECT_EQ(dst, out);
  EXPECT_EQ(vk_crunch_getsize(100), 65736);
  EXPECT_EQ(vk_crunch_getsize(0x7FFFFFFF), 0x7FFFFFFF);
}

// ---- Bounds ----------------------------------------------------------------------------------

TEST_F(CrunchTest, PackerStopsAtTheEndOfItsRoom) {
  bytes input = randombytes(3000, 5);
  for (int method = 0; method <= 6; method++) {
    SCOPED_TRACE(method);
    bytes full = pack(input, method);
    for (size_t room : {size_t(0), full.size() / 2, full.size() - 1}) {
      bytes out(room + 32, 0xA5);
      int size = static_cast<int>(input.size());
      EXPECT_EQ(vk_crunch_packchecked(input.data(), out.data(), static_cast<int>(room), 0, &size, method), 0);
      EXPECT_EQ(size, 3000);
      for (size_t i = room; i < out.size(); i++) ASSERT_EQ(out[i], 0xA5) << "written past the room at " << i;
    }
    bytes out(full.size());
    int size = static_cast<int>(input.size());
    EXPECT_EQ(vk_crunch_packchecked(input.data(), out.data(), static_cast<int>(out.size()), 0, &size, method), 1);
    EXPECT_EQ(out, full);
  }
}

TEST_F(CrunchTest, BestOfAllFallsBackWhenTheRoomHoldsOnlyTheStoredForm) {
  // Every trial but the stored bytes needs more room than n + 1: the stored form is chosen.
  bytes input = randombytes(700, 11);
  bytes out(701);
  int size = 700;
  ASSERT_EQ(vk_crunch_packchecked(input.data(), out.data(), 701, 0, &size, 6), 1);
  EXPECT_EQ(size, 701);
  EXPECT_EQ(out[0], 0);
}

struct corruptcase {
  const char *name;
  bytes packed;
  int count;
  int method;
};

TEST_F(CrunchTest, DamagedStreamsAreRefused) {
  treedesc cyclic = abracadabratree();
  cyclic.inner[0] = {300, 1};  // slot 256 names a later slot
  bytes badroot = explicitstream(abracadabratree(), abracadabracodes);
  badroot[1] = 0xFF;  // root 511
  badroot[2] = 0xFF;
  bytes fewnodes = {0xFF, 0x80, 0x00, 0x00};  // root 256, no inner node
  const std::vector<corruptcase> cases = {
      {"store shorter than count", {1, 2, 3}, 4, 0},
      {"rle literal run past the end", {0x85, 1, 2}, 6, 1},
      {"rle repeat without its byte", {0x05}, 6, 1},
      {"lz distance before the first byte", {0x00, 0x61, 0xC2, 0x01}, 4, 3},
      {"lz far distance before the first byte", {0x00, 0x61, 0x82, 0x00, 0x05}, 4, 3},
      {"lz far match cut short", {0x00, 0x61, 0x82, 0x00}, 4, 3},
      {"huffman child names a later slot", explicitstream(cyclic, abracadabracodes), 11, 4},
      {"huffman root names no node", badroot, 11, 4},
      {"huffman root of a tree without inner nodes", fewnodes, 1, 4},
      {"huffman codes run out", explicitstream(abracadabratree(), abracadabracodes), 40, 4},
      {"huffman tree cut short", bytes{0xFF, 0xFF, 0x7F}, 1, 4},
      {"rle+huffman without its size", {4, 0, 0}, 4, 2},
      {"rle+huffman weight table with a huge size", bytes{0xFF, 0xFF, 0xFF, 0x7F} + weightstream({{1, 1}}, 0, {}), 4,
       2},
      {"best with an unknown method byte", {0x07, 0x61}, 1, 6},
      {"best without its method byte", {}, 1, 6},
  };
  for (const corruptcase &c : cases) {
    SCOPED_TRACE(c.name);
    bytes out;
    EXPECT_EQ(unpack(c.packed, c.count, c.method, &out), -1);
    EXPECT_EQ(out, bytes(static_cast<size_t>(c.count), 0)) << "the destination is cleared";
  }
}

TEST_F(CrunchTest, TrustingUnpackerReportsCorruptData) {
  const uint8_t packed[] = {0x07, 0x61};
  uint8_t out[4];
  const uint8_t *src = packed;
  uint8_t *dst = out;
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_crunch_unpackbest(&src, &dst, 4), 0); });
  EXPECT_EQ(printed, "vk_crunch_unpackbest() error: corrupt packed data!\n");
  EXPECT_EQ(src, packed);
  EXPECT_EQ(dst, out);
}

// The trusting unpacker reads no further than the heap block that holds its input. The block here
// is the last of a heap made of a static area, whose end AddressSanitizer guards, and the packed
// data of every method ends it.
TEST_F(CrunchTest, TrustingUnpackerStaysInsideTheHeapBlockOfItsInput) {
  alignas(8) static uint8_t area[1 << 16];
  vk_tlowmemheap *primary = vk_lowmem_getprimaryheap();
  vk_lowmem_addcustomheap(area, sizeof area);
  vk_lowmem_setprimaryheap(reinterpret_cast<vk_tlowmemheap *>(area));
  uint8_t *block = static_cast<uint8_t *>(vk_lowmem_alloc(vk_lowmem_getheaplargest(vk_lowmem_getnbheap() - 1), VK_HERE));
  vk_lowmem_setprimaryheap(primary);
  ASSERT_NE(block, nullptr);
  const int rest = vk_lowmem_getblockrest(block);
  ASSERT_EQ(block + rest, area + sizeof area);
  EXPECT_EQ(vk_lowmem_getblockrest(block + 100), rest - 100);
  EXPECT_EQ(vk_lowmem_getblockrest(area + 4), -1);  // the heap's header
  EXPECT_EQ(vk_lowmem_getblockrest(&rest), -1);     // no heap's
  bytes plain;
  for (int i = 0; i < 40; i++) plain = plain + text("the end of a block, the end of the data; ") + bytes(i % 7, uint8_t(i));
  const int n = static_cast<int>(plain.size());
  bytes packed(static_cast<size_t>(vk_crunch_getsize(n))), out(plain.size());
  for (int method = 0; method <= 6; method++) {
    SCOPED_TRACE(method);
    int size = n;
    ASSERT_EQ(vk_crunch_pack(plain.data(), packed.data(), 0, &size, method), 1);
    uint8_t *at = area + sizeof area - size;
    memcpy(at, packed.data(), static_cast<size_t>(size));
    const uint8_t *src = at;
    uint8_t *dst = out.data();
    ASSERT_EQ(vk_crunch_unpack(&src, &dst, n, method), 1);
    EXPECT_EQ(src, area + sizeof area);
    EXPECT_TRUE(out == plain);
    // Data cut short of what it claims is refused, still inside the block.
    memmove(at + 1, packed.data(), static_cast<size_t>(size - 1));
    src = at + 1;
    dst = out.data();
    if (method != 0) {
      std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_crunch_unpack(&src, &dst, n, method), 0); });
      EXPECT_NE(printed.find("corrupt packed data"), std::string::npos);
    }
  }
  vk_lowmem_dealloc(block, VK_HERE);
}

TEST_F(CrunchTest, LongCandidateChainsPackQuickly) {
  // Two letters at random: every 2-byte key has thousands of candidates in the window and almost
  // none reaches 64 bytes, so a walk of every candidate at every position takes minutes here.
  bytes input(96 * 1024);
  uint32_t seed = 3;
  for (uint8_t &v : input) {
    seed = seed * 1664525u + 1013904223u;
    v = (seed >> 28) & 1 ? 'a' : 'b';
  }
  // Units of "abcd" and a 16-bit counter: each unit start has a candidate at every earlier unit,
  // all of them sharing 4 or 5 bytes.
  bytes units;
  for (int i = 0; i < 4096; i++)
    for (int v : {int('a'), int('b'), int('c'), int('d'), i >> 8, i & 0xFF}) units.push_back(static_cast<uint8_t>(v));
  for (const bytes *in : {&input, &units}) {
    bytes packed = pack(*in, 3);
    EXPECT_LT(packed.size(), in->size());
    bytes out;
    EXPECT_EQ(unpack(packed, static_cast<int>(in->size()), 3, &out), static_cast<int>(packed.size()));
    EXPECT_EQ(out, *in);
  }
}

// Seeded damage of real streams: flipped bits, overwritten or random bytes, cut ends, wrong
// counts. The unpacker reads only its exact-size source copy and writes only its exact-size
// destination (the address checker of the test build watches both), and never reports success
// for a stream cut before the bytes it consumed.
TEST_F(CrunchTest, RandomDamageNeverEscapesTheBuffers) {
  std::vector<bytes> inputs = {text("abracadabra abracadabra"), text("aaaaaaaaaaaaaaaaaaaaaaaaaaaab"),
                               randombytes(40, 1), text("the quick brown fox jumps over the lazy dog"),
                               bytes(90, 0) + randombytes(10, 2) + bytes(30, 0)};
  struct base {
    bytes packed;
    int count;
    int method;
  };
  std::vector<base> bases;
  for (const bytes &in : inputs)
    for (int method = 0; method <= 6; method++) bases.push_back({pack(in, method), static_cast<int>(in.size()), method});

  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int successes = 0, failures = 0;
  const int nbcase = 100000;
  std::vector<bytes> inputs_by_size(1024), outputs_by_size(1024);
  auto exact = [](std::vector<bytes> &pool, size_t size) -> bytes & {
    if (pool[size].size() != size) pool[size].resize(size);
    return pool[size];
  };
  bytes src;
  for (int i = 0; i < nbcase; i++) {
    const base &b = bases[rnd(static_cast<uint32_t>(bases.size()))];
    src.assign(b.packed.begin(), b.packed.end());
    int count = b.count;
    int method = b.method;
    size_t cut = SIZE_MAX;
    switch (rnd(6)) {
      case 0:  // flipped bits
        for (uint32_t k = 1 + rnd(4); k > 0 && !src.empty(); k--) src[rnd(static_cast<uint32_t>(src.size()))] ^= 1 << rnd(8);
        break;
      case 1:  // overwritten bytes
        for (uint32_t k = 1 + rnd(3); k > 0 && !src.empty(); k--)
          src[rnd(static_cast<uint32_t>(src.size()))] = static_cast<uint8_t>(rnd(256));
        break;
      case 2:  // a cut end
        cut = rnd(static_cast<uint32_t>(src.size()) + 1);
        src.resize(cut);
        break;
      case 3:  // a larger count than was packed
        count += 1 + static_cast<int>(rnd(300));
        break;
      case 4:  // another method's reading
        method = static_cast<int>(rnd(7));
        break;
      default:  // noise, mostly small
        src.resize(rnd(4) ? rnd(16) : rnd(700));
        for (uint8_t &v : src) v = static_cast<uint8_t>(rnd(256));
        count = 1 + static_cast<int>(rnd(200));
        break;
    }
    // Buffers of exactly the size in play, so that any access past either end is caught; one
    // per size, kept for the whole run (a fresh allocation per case would flood the checker).
    bytes &in = exact(inputs_by_size, src.size());
    std::copy(src.begin(), src.end(), in.begin());
    bytes &out = exact(outputs_by_size, static_cast<size_t>(count));
    const uint8_t *s = in.data();
    uint8_t *d = out.data();
    int ok = vk_crunch_unpackchecked(&s, static_cast<int>(in.size()), &d, count, 0, method);
    if (cut < b.packed.size()) {
      ASSERT_EQ(ok, 0) << "a stream cut before its end was accepted";
    }
    if (ok) {
      successes++;
      ASSERT_LE(s, in.data() + in.size());
      ASSERT_EQ(d, out.data() + count);
    } else {
      failures++;
      ASSERT_EQ(s, in.data());
      ASSERT_EQ(d, out.data());
    }
  }
  EXPECT_GT(failures, nbcase / 4);
  EXPECT_GT(successes, 0);
}

// ---- Script operations --------------------------------------------------------------------------

// Binds the module's operations into the registry (a null class) and returns the named one.
vk_tplugincallback *scriptoperation(const char *name) {
  vk_tplugincallback *import = vk_plugin_callbackinsert("vk_crunch_testimport", vk_crunch_importcb, 0);
  vk_plugin_callbacksetvoidparameter(0, nullptr);
  vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_crunch"));
  vk_plugin_callbacksetintparameter(2, 1);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(import), 1);
  vk_plugin_callbackdelete(import);
  return vk_plugin_callbackgetnamedfunction(name);
}

TEST_F(CrunchTest, ScriptOperationsWriteBackSizeAndPointers) {
  vk_tplugincallback *pack = scriptoperation("vk_crunch_pack");
  vk_tplugincallback *unpack = scriptoperation("vk_crunch_unpack");
  vk_tplugincallback *getsize = scriptoperation("vk_crunch_getsize");
  ASSERT_TRUE(pack && unpack && getsize);
  vk_plugin_callbacksetintparameter(0, 10);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(getsize), 65556);

  // The slots hold 32-bit addresses: the buffers are engine memory.
  bytes input = text("abcabcabcabc");
  auto *source = static_cast<uint8_t *>(vk_mem_alloc(12, VK_HERE));
  auto *packed = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(12), VK_HERE));
  auto *out = static_cast<uint8_t *>(vk_mem_alloc(12, VK_HERE));
  memcpy(source, input.data(), 12);
  vk_plugin_callbacksetvoidparameter(0, source);
  vk_plugin_callbacksetvoidparameter(1, packed);
  vk_plugin_callbacksetintparameter(2, 0);
  vk_plugin_callbacksetintparameter(3, 12);
  vk_plugin_callbacksetintparameter(4, 6);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(pack), 0);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(3), 7);

  vk_plugin_callbacksetvoidparameter(0, packed);
  vk_plugin_callbacksetvoidparameter(1, out);
  vk_plugin_callbacksetintparameter(2, 12);
  vk_plugin_callbacksetintparameter(3, 6);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(unpack), 0);
  EXPECT_EQ(bytes(out, out + 12), input);
  EXPECT_EQ(vk_plugin_callbackgetvoidparameter(0), packed + 7);
  EXPECT_EQ(vk_plugin_callbackgetvoidparameter(1), out + 12);

  vk_plugin_callbacksetvoidparameter(0, nullptr);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_plugin_callbackrunintfunction(unpack), -1); });
  EXPECT_NE(printed.find("Pim execution error detected"), std::string::npos) << printed;
  vk_plugin_callbackfree();
  vk_mem_dealloc(out, VK_HERE);
  vk_mem_dealloc(packed, VK_HERE);
  vk_mem_dealloc(source, VK_HERE);
}

}  // namespace
