// The field splitter: words, operands, quotes, comments, call parentheses and separator codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/vk_types.h"
#include "common/vk_testenv.h"
#include "script/vk_pim.h"

namespace {

struct splitcase {
  const char *text;
  int field;
  int code;  // -1: no such field
  const char *out;
};

const splitcase cases[] = {
      // the keyword, then comma-separated operands with their separator codes
      {"mov a, b ; copy", 0, 0, "mov"},
      {"mov a, b ; copy", 1, 0x20, "a"},
      {"mov a, b ; copy", 2, 0x2c, "b"},
      {"mov a, b ; copy", 3, -1, ""},
      {"  mov a", 0, 0x20, "mov"},
      // blanks inside an operand are dropped, commas only separate
      {"op a b c, d", 1, 0x20, "abc"},
      {"op a,,b", 2, 0x2c, ""},
      {"op a,,b", 3, 0x2c, "b"},
      // quoted parts are whole, a doubled quote is one quote, the other kind is plain
      {"pushstring \"a;b\"", 1, 0xa0, "a;b"},
      {"p \"say \"\"hi\"\"\"", 1, 0xa0, "say \"hi\""},
      {"p 'it''s', \"x'y\"", 1, 0xa0, "it's"},
      {"p 'it''s', \"x'y\"", 2, 0xac, "x'y"},
      {"p \"a, b( c\"", 1, 0xa0, "a, b( c"},
      {"p \"ab\"cd, e", 1, 0xa0, "abcd"},
      {"p \"ab\"cd, e", 2, 0x2c, "e"},
      // an unclosed quote has no field but keeps what it gathered
      {"p \"open", 1, -1, "open"},
      // comments end the text outside quotes
      {"x # y", 1, -1, ""},
      {"x a // b", 1, 0x20, "a"},
      {"x a /* b */", 2, -1, ""},
      {"x a/b", 1, 0x20, "a/b"},
      {"; only a comment", 0, -1, ""},
      {"", 0, -1, ""},
      // a leading comma: no fields at all
      {", a", 0, -1, ""},
      {"  ,a", 1, -1, ""},
      // calls: the last operand closes the parenthesis, which is dropped
      {"call(x, \"\")", 0, 0, "call"},
      {"call(x, \"\")", 1, 0x20, "x"},
      {"call(x, \"\")", 2, 0xac, ""},
      {"call()", 1, -1, ""},
      {"call(a, b", 2, -1, ""},
      {"int1limit(0,6)", 2, 0x2c, "6"},
      {"list(low,medium,high)", 3, 0x2c, "high"},
      {"call(\")\"", 1, -1, ""},
      {"call(\")\" )", 1, 0xa0, ")"},
      // an empty quoted first word is no field
      {"\"\" a", 0, -1, ""},
      // values of several numbers
      {"1,2,3", 0, 0, "1"},
      {"1,2,3", 2, 0x2c, "3"},
      {"1,2,3", 3, -1, ""},
      {"5", 1, -1, ""},
};

TEST(PimField, SplitsWordsOperandsQuotesAndComments) {
  for (const auto &c : cases) {
    vk_tstring out = "garbage";
    EXPECT_EQ(vk_pim_getfield(out, c.text, c.field), c.code) << c.text << " field " << c.field;
    EXPECT_STREQ(out, c.out) << c.text << " field " << c.field;
  }
}

TEST(PimField, LongFieldsAreCutAndBadArgumentsRefused) {
  std::string line = "w " + std::string(700, 'a') + ",b";
  vk_tstring out;
  EXPECT_EQ(vk_pim_getfield(out, line.c_str(), 1), 0x20);
  EXPECT_EQ(std::string(out), std::string(vk_stringmax, 'a'));
  EXPECT_EQ(vk_pim_getfield(out, line.c_str(), 2), 0x2c);
  EXPECT_STREQ(out, "b");
  EXPECT_EQ(vk_pim_getfield(out, nullptr, 0), -1);
  EXPECT_EQ(vk_pim_getfield(out, "a", -1), -1);
  EXPECT_EQ(vk_pim_getfield(nullptr, "a", 0), -1);
}

// The 16-bit splitter on UTF-16LE copies of the table's texts (made by iconv) gives the same
// fields and codes as the 8-bit one; "#" is an ordinary character there, so those rows are left out.
TEST(PimField, SixteenBitSplitterAgreesOnConvertedTexts) {
  const std::string folder = vk_test_binarydir() + "/tests/fieldreference";
  std::string all;
  for (const auto &c : cases) all += std::string(c.text) + "\n";
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  std::ofstream(folder + "/cases.txt", std::ios::binary) << all;
  ASSERT_EQ(std::system(("iconv -f UTF-8 -t UTF-16LE " + folder + "/cases.txt > " + folder + "/cases.utf16").c_str()), 0);
  std::ifstream in(folder + "/cases.utf16", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<uint16_t>> texts(1);
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    uint16_t u = static_cast<uint8_t>(bytes[k]) | static_cast<uint8_t>(bytes[k + 1]) << 8;
    if (u == '\n') texts.emplace_back();
    else texts.back().push_back(u);
  }
  ASSERT_EQ(texts.size(), sizeof cases / sizeof cases[0] + 1);
  size_t row = 0;
  for (const auto &c : cases) {
    std::vector<uint16_t> &text = texts[row++];
    if (std::string(c.text).find('#') != std::string::npos) continue;
    text.push_back(0);
    uint16_t out[vk_stringsize];
    vk_tstring expected;
    int code = vk_pim_getfield(expected, c.text, c.field);
    EXPECT_EQ(vk_pim_unicodegetfield(out, text.data(), c.field), code) << c.text << " field " << c.field;
    std::string narrow;
    for (const uint16_t *u = out; *u; u++) narrow += static_cast<char>(*u);
    EXPECT_EQ(narrow, std::string(expected)) << c.text << " field " << c.field;
  }
}

}  // namespace
