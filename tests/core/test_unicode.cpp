// What only the 16-bit strings do: whole units above 255, unsigned order, checksums over the low
// byte of each unit, and the narrowing to 8 bits. The shared behaviour is in test_str_tables.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"

namespace {

class UnicodeUnits : public VkEngineTest {
 protected:
  int heapsize() const override { return 0; }
};

const uint16_t *p(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

TEST_F(UnicodeUnits, UnitsSortUnsigned) {
  struct Case {
    std::u16string a, b;
    int cmpcase;
  };
  const std::vector<Case> cases = {
      {u"\u00e9", u"z", 1},  // the 8-bit comparison puts the byte 0xE9 first
      {u"z", u"\u00e9", -1},       {u"\u0141", u"\u00ff", 1},
      {u"A\u0141", u"a\u0141", 0}, {u"\u00c9", u"\u00e9", -1},  // no folding outside A..Z
  };
  for (const Case &c : cases) EXPECT_EQ(vk_unicode_cmpcase(p(c.a), p(c.b)), c.cmpcase);
  EXPECT_EQ(vk_str_cmpcase("\xe9", "z"), -1);
}

TEST_F(UnicodeUnits, ChecksumTakesTheLowByte) {
  EXPECT_EQ(vk_unicode_getcrc(p(u"abc")), vk_str_getcrc("abc"));
  EXPECT_EQ(vk_unicode_getcrc(p(u"\u0141")), vk_str_getcrc("A"));
  // Only the units "A".."Z" fold, so 0x0141 hashes like an unfolded "A".
  EXPECT_EQ(vk_unicode_getcrccase(p(u"\u0141")), vk_str_getcrc("A"));
  // A unit of 0x0100 hashes as a byte 0 and does not end the text.
  uint32_t expected = vk_sys_getcrc(vk_sys_getcrc(0, 0), 'a');
  EXPECT_EQ(static_cast<uint32_t>(vk_unicode_getcrc(p(u"\u0100a"))), expected);
}

TEST_F(UnicodeUnits, WholeUnits) {
  vk_tunicodestring s = {'a', 'b', 0};
  EXPECT_EQ(vk_unicode_setchar(s, 1, 0x1234), 1);
  EXPECT_EQ(vk_unicode_getchar(s, 1), 0x1234);
  vk_unicode_appendchar(s, 0x10141);  // the low 16 bits
  EXPECT_EQ(vk_unicode_getchar(s, 2), 0x0141);
  EXPECT_EQ(vk_unicode_getsize(s), 3);
  vk_unicode_appendchar(s, 0x10000);  // low 16 bits 0: nothing is added
  EXPECT_EQ(vk_unicode_getsize(s), 3);

  // Word characters, case and number parsing look at the whole unit: 0x0141 is no "A" and
  // 0x0131 is no "1".
  EXPECT_EQ(vk_unicode_findwordonly(p(u"x cat\u0141"), p(u"cat")), 2);
  EXPECT_EQ(vk_unicode_findcase(p(u"\u0161"), p(u"A")), -1);
  EXPECT_EQ(vk_unicode_dectoint(p(u"1\u0131")), 1);
  EXPECT_EQ(vk_unicode_dectoint(p(u"12.9")), 12);
  vk_tunicodestring c = {0x0161, 'a', 0};
  vk_unicode_ucase(c);
  EXPECT_EQ(c[0], 0x0161);
  EXPECT_EQ(c[1], 'A');
}

// Narrowing goes on to the zero unit: a unit whose low byte is 0 stands as "?".
TEST_F(UnicodeUnits, NarrowingToEightBits) {
  struct Case {
    std::u16string src;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {u"ab\u0100cd", "ab?cd"},
      {u"caf\u00e9", "caf\xe9"},
      {u"\u0141x", "Ax"},
      {u"", ""},
      {std::u16string(10000, u'n'), std::string(511, 'n')},
  };
  for (const Case &c : cases) {
    std::unique_ptr<char[]> dst(new char[vk_stringsize]);
    vk_unicode_convertstr(dst.get(), p(c.src));
    EXPECT_EQ(std::string(dst.get()), c.expected);
  }
  // Every byte widens and narrows back unchanged.
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
  vk_tunicodestring wide;
  vk_tstring back;
  vk_str_convertunicode(wide, all.c_str());
  vk_unicode_convertstr(back, wide);
  EXPECT_EQ(std::string(back), all);
  vk_unicode_convertstr(back, nullptr);
  EXPECT_STREQ(back, "");
}

}  // namespace
