// Fields: keys by index and by name, values kept in range by their controls, typed reads, the
// declaration sequence and the text form.
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"

namespace {

// Checks the field store against a fresh field for each test, which the fixture creates after the
// engine is up and frees before the engine goes down. Values enter by insertion, by setters, by
// declarations or by imported text lines, and the tests read them back to see what the key's
// control made of them. Key positions are compared as one string of names, so a single check
// covers both order and count.
class FieldTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    field = vk_field_new();
  }
  void TearDown() override {
    vk_field_free(field);
    VkEngineTest::TearDown();
  }
  // The key names in key order, joined by blanks.
  std::string order(vk_tfield *f) {
    std::string s;
    for (int i = 0; i < vk_field_getnbkey(f); i++) s += std::string(i ? " " : "") + vk_field_getindexedkeyname(f, i);
    return s;
  }
  vk_tfield *field = nullptr;
};

TEST_F(FieldTest, ControlsKeepValuesInRange) {
  // Missing components are filled with 0 ("5" as int2 gives 5,0) and surplus ones dropped. Each
  // component has its own pair of limits: with (0,10,5,6), 20,1 becomes 10,5. Limits that are
  // absent or lack the closing parenthesis count as 0 and 0, so 77 becomes 0. With reversed limits
  // (10,2) the upper one has the last word: 5 ends as 2. A list match ignores case but keeps the
  // spelling given, and a value not in the list becomes its first entry. Unknown keywords leave
  // the value alone.
  const struct {
    const char *control, *value, *expected;
  } cases[] = {
      {"", "anything at all", "anything at all"},
      {"bool", "1", "1"},
      {"bool", "yes", "0"},
      {"BUTTON", "2", "0"},
      {"int1", "42abc", "42"},
      {"int2", "5", "5,0"},
      {"int3", "1, 2 ,3,4", "1,2,3"},
      {"int1limit(0,6)", "9", "6"},
      {"int1limit(0,6)", "-3", "0"},
      {"int1limit(0,6)", "abc", "0"},
      {"int1limit(0,6)", "0x5", "5"},
      {"int1limit,1,16777216", "0", "1"},
      {"int1limit", "77", "0"},
      {"int1limit(10,2)", "5", "2"},
      {"int2limit(0,10,5,6)", "20,1", "10,5"},
      {"float1", "0.5", "0.50000"},
      {"float2limit(0,1,0,1)", "1.5,-2", "1.00000,0.00000"},
      {"list(low,medium,high)", "MEDIUM", "MEDIUM"},
      {"list(low,medium,high)", "ultra", "low"},
      {"list", "ultra", ""},
      {"color", "300,-5,128", "255,0,128,0"},
      {"id", "255", "0x000000ff"},
      {"label", "x", "x"},
      {"unknownkeyword(1,2)", "x", "x"},
      {"int1limit(0,6", "9", "0"},
  };
  for (const auto &c : cases) {
    // The name k is used on every pass, so the returned index, not the name, selects the key to
    // check.
    int i = vk_field_insertkey(field, "k", c.value, c.control);
    EXPECT_STREQ(vk_field_getindexedkeyvalue(field, i), c.expected) << c.control << " / " << c.value;
    // Setting the value again goes through the same rule.
    vk_field_setindexedkeyvalue(field, i, c.value);
    EXPECT_STREQ(vk_field_getindexedkeyvalue(field, i), c.expected) << c.control << " / " << c.value;
  }
}

TEST_F(FieldTest, SeparatorNamesAnEmptyKey) {
  // The separator control replaces the empty name with ten dashes but does not touch the value.
  int i = vk_field_insertkey(field, "", "kept", "separator");
  EXPECT_STREQ(vk_field_getindexedkeyname(field, i), "----------");
  EXPECT_STREQ(vk_field_getindexedkeyvalue(field, i), "kept");
}

TEST_F(FieldTest, TypedReadsTakeAFieldOrTheWholeValue) {
  vk_field_insertkey(field, "pair", "3,4", "");
  vk_field_insertkey(field, "f", "1.5,2.25", "");
  const struct {
    const char *key;
    // A param of 0 or more picks a comma-separated part: 1 in "3,4" gives 4. With -1, or a part
    // that does not exist such as 5, the whole value is read as a number, which stops at the comma
    // and gives 3. Names match without regard to case, and a missing key reads as 0.
    int param, expected;
  } ints[] = {{"pair", 1, 4}, {"pair", 0, 3}, {"pair", -1, 3}, {"pair", 5, 3}, {"PAIR", 1, 4}, {"none", 0, 0}};
  for (const auto &c : ints) EXPECT_EQ(vk_field_getnamedkeyint(field, c.key, c.param), c.expected) << c.key << c.param;
  EXPECT_FLOAT_EQ(vk_field_getnamedkeyfloat(field, "f", 1), 2.25f);
  EXPECT_EQ(vk_field_getindexedkeyint(field, 7, 0), 0);
  EXPECT_EQ(vk_field_getindexedkeyint(nullptr, 0, 0), 0);
}

TEST_F(FieldTest, KeysInsertMoveAndClamp) {
  for (const char *n : {"a", "b", "c"}) vk_field_insertkey(field, n, "", "");
  vk_field_insertindexedkey(field, 4, "x", "", "");  // past nbkey: nothing
  vk_field_insertindexedkey(field, 3, "d", "", "");  // nbkey: appends
  vk_field_insertindexedkey(field, 0, "z", "", "");
  EXPECT_EQ(order(field), "z a b c d");
  // Target positions are clamped: 99 means the last place, and -5 below means the first.
  vk_field_moveindexedkeytopos(field, 0, 99);
  EXPECT_EQ(order(field), "a b c d z");
  vk_field_movenamedkeytopos(field, "z", -5);
  EXPECT_EQ(order(field), "z a b c d");
  // Moving the first key up or the last one down changes nothing; there is no wrap-around.
  vk_field_moveindexedkeyup(field, 0);
  vk_field_moveindexedkeydown(field, 4);
  EXPECT_EQ(order(field), "z a b c d");
  // From z a b c d, a trades places with b, then d with c, giving z b a d c.
  vk_field_movenamedkeydown(field, "a");
  vk_field_movenamedkeyup(field, "d");
  EXPECT_EQ(order(field), "z b a d c");
  vk_field_deletekey(field, 0);
  // Only five keys exist, so index 9 deletes nothing and z is the one key lost.
  vk_field_deletekey(field, 9);
  EXPECT_EQ(order(field), "b a d c");

  // The components are given as alpha, red, green, blue, and each is clamped to 0..255.
  vk_field_setnamedkeycolor(field, "b", 300, -5, 128, 255);
  int a, r, g, b;
  vk_field_getnamedkeycolor(field, "b", &a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({255, 0, 128, 255}));
  // An unknown key sets all four outputs to 0, so the values of the previous read do not linger.
  vk_field_getnamedkeycolor(field, "none", &a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({0, 0, 0, 0}));

  // Overlong text is cut, not refused: names keep 63 characters and values 127.
  std::string eighty(80, 'n');
  vk_field_setindexedkeyname(field, 0, eighty.c_str());
  EXPECT_EQ(std::string(vk_field_getindexedkeyname(field, 0)), eighty.substr(0, 63));
  std::string long200(200, 'v');
  vk_field_setindexedkeyvalue(field, 0, long200.c_str());
  EXPECT_EQ(std::string(vk_field_getindexedkeyvalue(field, 0)).size(), 127u);
}

TEST_F(FieldTest, SubFieldsAreOwnedAndCopiedDeep) {
  vk_field_setname(field, "source");
  vk_field_insertkey(field, "plain", "1", "");
  vk_field_insertkey(field, "node", "2", "");
  vk_tfield *sub = vk_field_new();
  vk_field_insertkey(sub, "inner", "old", "");
  // The key now holds sub, so the test does not free it separately.
  vk_field_setnamedkeyfield(field, "node", sub);
  vk_field_setnamedkeyid(field, "node", 77);

  vk_tfield *copy = vk_field_copy(field);
  // The copy takes over keys, ids and sub-fields but not the field's name.
  EXPECT_STREQ(vk_field_getname(copy), "");
  EXPECT_EQ(order(copy), "plain node");
  EXPECT_EQ(vk_field_getnamedkeyid(copy, "node"), 77);
  vk_tfield *copysub = vk_field_getnamedkeyfield(copy, "node");
  ASSERT_NE(copysub, nullptr);
  EXPECT_NE(copysub, sub);
  vk_field_setnamedkeyvalue(copysub, "inner", "new");
  // Changing the copy's inner key must not show in the source, which proves the sub-field was
  // duplicated, not shared.
  EXPECT_STREQ(vk_field_getnamedkeyvalue(sub, "inner"), "old");
  EXPECT_EQ(vk_field_getnamedkeyfield(copy, "plain"), nullptr);
  vk_field_free(copy);

  // A second holder keeps the field alive through one release.
  vk_field_addref(field);
  // This only undoes the addref. A count of 0 still means one holder, so the field stays usable
  // until TearDown releases it.
  vk_field_free(field);
  EXPECT_EQ(vk_field_getref(field), 0);
  vk_field_deleteall(field);
  EXPECT_EQ(vk_field_getnbkey(field), 0);
  EXPECT_STREQ(vk_field_getname(field), "source");
}

TEST_F(FieldTest, DeclarationsOrderKeysAndBringValuesIntoRange) {
  // As loaded: B, A, header 0, and a key no one declares.
  vk_field_insertkey(field, "B", "9", "");
  vk_field_insertkey(field, "A", "hello", "");
  vk_field_insertkey(field, "----------0----------", "", "separator");
  vk_field_insertkey(field, "old", "x", "");
  // Starts the declaration sequence at header 0. Each declaration that follows puts its key in the
  // next place, so keys nobody declares, such as old, drift to the end.
  vk_field_startheader(field);
  vk_tstring value;
  vk_field_forcegetnamedkeyvalue(field, "A", -1, "default", "", value);
  EXPECT_STREQ(value, "hello");
  // B was loaded as 9 without a control. The declaration gives it one, which lowers the value to
  // 6; the default 3 is not used because the key exists.
  EXPECT_EQ(vk_field_forcegetnamedkeyint(field, "B", -1, "3", "int1limit(0,6)"), 6);
  // Declaring the same key again must neither change its value nor disturb the order checked
  // below.
  EXPECT_EQ(vk_field_forcegetnamedkeyint(field, "B", -1, "3", "int1limit(0,6)"), 6);
  vk_field_insertheader(field);
  // C does not exist yet, so it is created from the default, and part 1 of that is returned.
  EXPECT_FLOAT_EQ(vk_field_forcegetnamedkeyfloat(field, "C", 1, "0.5,0.25", "float2"), 0.25f);
  vk_field_forcegetnamedkeyvalue(field, "D", 2, "a,b", "", value);
  EXPECT_STREQ(value, "a,b");  // the value has no field 2
  EXPECT_EQ(order(field), "----------0---------- A B ----------1---------- C D old");
  EXPECT_STREQ(vk_field_getnamedkeycontrol(field, "B"), "int1limit(0,6)");

  // Another field starts a sequence of its own.
  vk_tfield *other = vk_field_new();
  vk_field_insertkey(other, "y", "", "");
  vk_field_forcegetkeyvalue(other, "x", -1, "1", "bool", value);
  vk_field_forcegetkeyvalue(other, "x", -1, "1", "bool", value);
  // x lands behind the key already there, and the second declaration adds no duplicate.
  EXPECT_EQ(order(other), "y x");
  vk_field_free(other);
}

TEST_F(FieldTest, DeclarationsOnNoFieldGiveTheDefaults) {
  vk_tstring value;
  vk_field_forcegetnamedkeyvalue(nullptr, "k", -1, "a,b", "", value);
  EXPECT_STREQ(value, "a,b");
  vk_field_forcegetnamedkeyvalue(nullptr, "k", 1, "a,b", "", value);
  EXPECT_STREQ(value, "b");
  vk_field_forcegetnamedkeyvalue(nullptr, "k", 4, "a,b", "", value);
  EXPECT_STREQ(value, "a,b");
  // Blanks are dropped before the number is read, so " 1 2,3" gives 12, ending at the comma.
  EXPECT_EQ(vk_field_forcegetnamedkeyint(nullptr, "k", -1, " 1 2,3", ""), 12);
  EXPECT_EQ(vk_field_forcegetnamedkeyint(nullptr, "k", 1, "1,3", ""), 3);
  // The default has no part 5, so the whole text is read and yields 7.
  EXPECT_EQ(vk_field_forcegetnamedkeyint(nullptr, "k", 5, "7,3", ""), 7);
  vk_field_startheader(nullptr);
}

// Exports field and imports its lines into a new field.
vk_tfield *roundtrip(vk_tfield *field) {
  vk_tfield *back = vk_field_new();
  vk_tstring line;
  int state = 0;
  // Export returns nonzero past the last line, which ends the loop. The state returned by each
  // import must be passed to the next, as it records whether the field has been opened or closed;
  // 2 means closed.
  for (int i = 0; vk_field_exportline(field, i, line) == 0; i++) state = vk_field_importline(back, line, state);
  EXPECT_EQ(state, 2);
  return back;
}

TEST_F(FieldTest, TextFormRoundTrip) {
  vk_field_setname(field, "opt \"quoted\" name, (x)");
  vk_field_insertkey(field, "say \"hi\"", "a,b;c", "");
  vk_field_insertkey(field, "level", "4", "int1limit(0,6)");
  vk_field_insertkey(field, "it's", "#x", "list(\"#x\",b)");
  EXPECT_STREQ(vk_field_getindexedkeyvalue(field, 2), "#x");
  vk_field_setindexedkeyid(field, 1, -12);
  vk_field_setindexedkeycolor(field, 2, 1, 2, 3, 255);
  vk_tstring line;
  vk_field_exportline(field, 0, line);
  // Quotes inside a text are doubled, so commas and parentheses in it do not split the line.
  EXPECT_STREQ(line, "[field](\"opt \"\"quoted\"\" name, (x)\")");
  vk_field_exportline(field, 2, line);
  // After name, value and control come the id and the four color components, alpha first.
  EXPECT_STREQ(line, "field(\"level\",\"4\",\"int1limit(0,6)\",-12,0,0,0,0)");
  EXPECT_EQ(vk_field_exportline(field, 5, line), -1);

  vk_tfield *back = roundtrip(field);
  EXPECT_STREQ(vk_field_getname(back), vk_field_getname(field));
  // The loop below reads back by index, so a wrong count has to stop the test here.
  ASSERT_EQ(vk_field_getnbkey(back), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(vk_field_getindexedkeyname(back, i), vk_field_getindexedkeyname(field, i));
    EXPECT_STREQ(vk_field_getindexedkeyvalue(back, i), vk_field_getindexedkeyvalue(field, i));
    EXPECT_STREQ(vk_field_getindexedkeycontrol(back, i), vk_field_getindexedkeycontrol(field, i));
    EXPECT_EQ(vk_field_getindexedkeyid(back, i), vk_field_getindexedkeyid(field, i));
    EXPECT_EQ(back->keys[i].color, field->keys[i].color);
  }
  vk_field_free(back);
}

TEST_F(FieldTest, ImportSkipsLinesOutsideTheField) {
  // Only k is taken: early comes before the opening line, late after the closing one, and the
  // comment and other(...) are passed over. Imported values obey their control, so 300,1 becomes
  // 255,1,0,0, and the color numbers are clamped as well.
  const char *lines[] = {"field(\"early\",\"1\",\"\",0,0,0,0,0)", "; a comment", "[FIELD](\"n\")",
                         "other(\"x\")", "field(\"k\",\"300,1\",\"color\",5,999,-1,7,8)", "[endfield]",
                         "field(\"late\",\"\",\"\",0,0,0,0,0)"};
  int state = 0;
  for (const char *l : lines) state = vk_field_importline(field, l, state);
  EXPECT_EQ(order(field), "k");
  EXPECT_STREQ(vk_field_getname(field), "n");
  EXPECT_STREQ(vk_field_getnamedkeyvalue(field, "k"), "255,1,0,0");
  int a, r, g, b;
  vk_field_getnamedkeycolor(field, "k", &a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({255, 0, 7, 8}));
  // Without an editor the given line number comes back unchanged, yet the field has still been
  // emptied.
  EXPECT_EQ(vk_field_importfromtexteditor(field, nullptr, 3), 3);
  EXPECT_EQ(vk_field_getnbkey(field), 0);
}

TEST_F(FieldTest, SystemOptionsGoThroughTheStore) {
  // The system's field is shared by the whole process and must be put back at the end, because
  // TearDown frees the one installed here. The checks in between are not fatal, so a failing one
  // still reaches the restore.
  vk_tfield *saved = vk_sys_getfield();
  vk_sys_setfield(field);
  EXPECT_EQ(vk_sys_getpack(), 0);
  vk_sys_setpack(3);  // no key: nothing
  EXPECT_EQ(vk_field_getnbkey(field), 0);
  vk_field_insertkey(field, "morvelan_pack", "2", "int1limit(0,6)");
  vk_field_insertkey(field, "morvelan_logfile", "0", "bool");
  EXPECT_EQ(vk_sys_getpack(), 2);
  // The setter goes through the key's control, so 9 is stored as 6 and read back as 6.
  vk_sys_setpack(9);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(field, "morvelan_pack"), "6");
  EXPECT_EQ(vk_sys_getpack(), 6);
  vk_sys_enablelog();
  EXPECT_STREQ(vk_field_getnamedkeyvalue(field, "morvelan_logfile"), "1");
  EXPECT_TRUE(vk_sys_islogenabled());
  vk_sys_disablelog();
  EXPECT_STREQ(vk_field_getnamedkeyvalue(field, "morvelan_logfile"), "0");
  vk_sys_setfield(saved);
}

}  // namespace
