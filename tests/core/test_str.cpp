// What only the 8-bit strings do: bytes 128..255 sort as negative values, are never folded and
// are no word characters; widening to 16 bits. The shared behaviour is in test_str_tables.cpp.
#include <gtest/gtest.h>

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
