// The field splitter: words, operands, quotes, comments, call parentheses and separator codes.
#include <gtest/gtest.h>

#include <string>

#include "core/vk_types.h"
#include "script/vk_pim.h"

namespace {

struct splitcase {
  const char *text;
  int field;
  int code;  // -1: no such field
  const char *out;
};

TEST(PimField, SplitsWordsOperandsQuotesAndComments) {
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

}  // namespace
