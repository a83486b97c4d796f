// What only the 8-bit strings do: bytes 128..255 sort as negative values, are never folded and
// are no word characters; widening to 16 bits. The shared behaviour is in test_str_tables.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"

namespace {

class StrBytes : public VkEngineTest {
 protected:
  int heapsize() const override { return 0; }
};

TEST_F(StrBytes, HighBytesSortFirstAndNeverFold) {
  struct Case {
    const char *a, *b;
    int cmpcase;
  };
  const std::vector<Case> cases = {
      {"\xc8", "A", -1},                                             // 200 is -56 as a signed byte
      {"A", "\xc8", 1},    {"\xe9", "z", -1}, {"\xc9", "\xe9", -1},  // no folding outside A..Z
      {"\xe9", "\xe9", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(vk_str_cmpcase(c.a, c.b), c.cmpcase) << c.a << " / " << c.b;

  vk_tstring s;
  vk_str_copy(s, "\xc9t\xe9 ABC");
  vk_str_lcase(s);
  EXPECT_STREQ(s, "\xc9t\xe9 abc");
  vk_str_ucase(s);
  EXPECT_STREQ(s, "\xc9T\xe9 ABC");
  EXPECT_NE(vk_str_getcrccase("\xc9"), vk_str_getcrccase("\xe9"));
}

// The comparison reads blocks of characters: against the character-by-character rule, for
// strings of every length up to past the 511-character cut, differing (or only in case) at every
// place, and lying at every offset before a page boundary, where the blocks must not cross it.
int cmpcasereference(const char *a, const char *b) {
  auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (int i = 0; i < 511; i++) {
    if (b[i] == 0) return a[i] ? 1 : 0;
    if (a[i] == 0) return -1;
    int x = fold(static_cast<signed char>(a[i])), y = fold(static_cast<signed char>(b[i]));
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

TEST_F(StrBytes, CaseComparisonMatchesTheCharacterRuleAtEveryPlace) {
  const char alphabet[] = "aAzZ@[`{_0\xc8" "\xe9" "bB";
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::vector<char> page(3 * 4096);
  char *boundary = page.data() + (4096 - reinterpret_cast<uintptr_t>(page.data()) % 4096) + 4096;
  int checked = 0;
  for (int len : {0, 1, 15, 16, 17, 31, 32, 33, 200, 510, 511, 512, 600}) {
    for (int round = 0; round < 40; round++) {
      std::string a, b;
      for (int k = 0; k < len; k++) a.push_back(alphabet[next() % 14]);
      b = a;
      for (char &c : b)
        if (next() % 3 == 0) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      if (len && round % 4 == 1) b[next() % len] = alphabet[next() % 14];
      if (len && round % 4 == 2) b.resize(next() % len);
      if (len && round % 4 == 3) a.resize(next() % len);
      // a ends at the page boundary, b at a changing distance before another one.
      char *pa = boundary - a.size() - 1;
      char *pb = boundary + 2048 - b.size() - 1 - round % 17;
      memcpy(pa, a.c_str(), a.size() + 1);
      memcpy(pb, b.c_str(), b.size() + 1);
      ASSERT_EQ(vk_str_cmpcase(pa, pb), cmpcasereference(pa, pb)) << len << " " << round;
      ASSERT_EQ(vk_str_cmpcase(pb, pa), cmpcasereference(pb, pa)) << len << " " << round;
      checked++;
    }
  }
  EXPECT_EQ(checked, 13 * 40);
}

TEST_F(StrBytes, HighBytesAreNoWordCharacters) {
  EXPECT_EQ(vk_str_findwordonly("x cat\xe9", "cat"), 2);
  EXPECT_EQ(vk_str_findwordonly("\xe9"
                                "cat",
                                "cat"),
            1);
  EXPECT_EQ(vk_str_dectoint("12\xb3"), 12);
}

TEST_F(StrBytes, AppendCharKeepsTheLowByte) {
  vk_tstring s = "a";
  vk_str_appendchar(s, 0x141);
  EXPECT_STREQ(s, "aA");
  vk_str_appendchar(s, 0x100);  // low byte 0: nothing is added
  EXPECT_STREQ(s, "aA");
  EXPECT_EQ(vk_str_getchar("\xff", 0), 255);
}

TEST_F(StrBytes, WideningKeepsEveryByteValue) {
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
  vk_tunicodestring wide;
  vk_str_convertunicode(wide, all.c_str());
  for (int b = 1; b < 256; b++) ASSERT_EQ(wide[b - 1], b);
  EXPECT_EQ(wide[255], 0);

  // A long source is cut at 511 units and the zero stays inside the 512.
  std::string longtext(10000, 'w');
  std::unique_ptr<uint16_t[]> exact(new uint16_t[vk_stringsize]);
  vk_str_convertunicode(exact.get(), longtext.c_str());
  EXPECT_EQ(exact[510], 'w');
  EXPECT_EQ(exact[511], 0);
  vk_str_convertunicode(exact.get(), nullptr);
  EXPECT_EQ(exact[0], 0);
}

}  // namespace
