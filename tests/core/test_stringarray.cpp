// String arrays in memory: insertion, lookup, duplicates, deletion and replacement with and
// without the hash list, checked against a plain model after random edits.
#include <gtest/gtest.h>

#include <strings.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/test_filechunck_support.h"
#include "core/vk_stringarray.h"
#include "core/vk_xarray.h"

namespace {

class StringArrayTest : public VkSuiteTest, public ::testing::WithParamInterface<bool> {
 protected:
  // An empty array, with or without the hash list as the test parameter says.
  vk_tstringarray *make() {
    vk_tstringarray *a = vk_stringarray_new();
    if (!GetParam()) vk_stringarray_usehashlist(a, 0);
    return a;
  }
};

std::vector<std::string> strings(vk_tstringarray *a) {
  std::vector<std::string> out;
  for (int i = 0; i < vk_stringarray_getnbstring(a); i++) out.push_back(vk_stringarray_getstring(a, i));
  return out;
}

std::string buffer(vk_tstringarray *a) {
  return std::string(static_cast<char *>(vk_xarray_getptrcell(a->text)), vk_xarray_getnbcell(a->text));
}

void insert(vk_tstringarray *a, std::initializer_list<const char *> texts) {
  for (const char *t : texts) vk_stringarray_insertstring(a, t);
}

TEST_P(StringArrayTest, DuplicatesShareTheirText) {
  vk_tstringarray *a = make();
  EXPECT_EQ(vk_stringarray_insertstring(a, "a"), 0);
  EXPECT_EQ(vk_stringarray_insertstring(a, "b"), 1);
  EXPECT_EQ(vk_stringarray_insertstring(a, "a"), 2);
  EXPECT_EQ(buffer(a), std::string("a\0b\0", 4));
  EXPECT_EQ(vk_stringarray_getstringindex(a, "a"), 0);
  EXPECT_EQ(vk_stringarray_getnextstringindex(a, 0), 2);
  EXPECT_EQ(vk_stringarray_getnextstringindex(a, 2), -1);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "c"), -1);
  EXPECT_EQ(vk_stringarray_getnextstringindex(a, 3), -1);
  EXPECT_EQ(vk_stringarray_getstring(a, 3), nullptr);
  EXPECT_EQ(vk_stringarray_getstring(a, -1), nullptr);
  vk_stringarray_free(a);
}

TEST_P(StringArrayTest, ChainOfEqualTexts) {
  vk_tstringarray *a = make();
  insert(a, {"x", "x", "x"});
  // With the hash list the newest duplicate follows the first; without it the order is the index order.
  std::vector<int> expected = GetParam() ? std::vector<int>{2, 1, -1} : std::vector<int>{1, 2, -1};
  int i = 0;
  for (int want : expected) {
    i = vk_stringarray_getnextstringindex(a, i);
    EXPECT_EQ(i, want);
  }
  vk_stringarray_free(a);
}

TEST_P(StringArrayTest, LookupIgnoringCase) {
  vk_tstringarray *a = make();
  insert(a, {"other", "readme"});
  EXPECT_EQ(vk_stringarray_getstringindexcase(a, "README"), 1);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "README"), -1);
  EXPECT_EQ(vk_stringarray_getstringindex(nullptr, "a"), -1);
  EXPECT_EQ(vk_stringarray_getstringindex(a, nullptr), -1);
  EXPECT_EQ(vk_stringarray_insertstring(a, nullptr), -1);
  EXPECT_EQ(vk_stringarray_insertstring(nullptr, "a"), -1);
  vk_stringarray_free(a);
}

TEST_P(StringArrayTest, DeletionRemovesUnsharedTextOnly) {
  struct {
    std::vector<const char *> texts;
    int index;
    std::vector<std::string> left;
    std::string buffer;
  } cases[] = {
      {{"a", "b", "c"}, 1, {"a", "c"}, std::string("a\0c\0", 4)},
      {{"a", "a"}, 1, {"a"}, std::string("a\0", 2)},
      {{"a", "a"}, 0, {"a"}, std::string("a\0", 2)},
      {{"ab", "c", "ab", "d"}, 0, {"c", "ab", "d"}, std::string("ab\0c\0d\0", 7)},
      {{"a", "b"}, 2, {"a", "b"}, std::string("a\0b\0", 4)},
      {{"a", "b"}, -1, {"a", "b"}, std::string("a\0b\0", 4)},
  };
  for (auto &c : cases) {
    vk_tstringarray *a = make();
    for (const char *t : c.texts) vk_stringarray_insertstring(a, t);
    vk_stringarray_deletestring(a, c.index);
    EXPECT_EQ(strings(a), c.left);
    EXPECT_EQ(buffer(a), c.buffer);
    for (size_t i = 0; i < c.left.size(); i++)
      EXPECT_EQ(std::string(vk_stringarray_getstring(a, vk_stringarray_getstringindex(a, c.left[i].c_str()))), c.left[i]);
    vk_stringarray_free(a);
  }
}

TEST_P(StringArrayTest, FirstOfDuplicatesAfterEdits) {
  vk_tstringarray *a = make();
  insert(a, {"dup", "x", "dup", "dup"});
  EXPECT_EQ(vk_stringarray_getstringindex(a, "dup"), 0);
  // With the hash list a lookup lands on the head of the chain of equal texts. The chain runs
  // 0, 3, 2 (the newest duplicate follows the first), so once 0 is gone old 3, now 2, leads it;
  // without the hash list the lowest index wins.
  vk_stringarray_deletestring(a, 0);  // x, dup, dup
  EXPECT_EQ(vk_stringarray_getstringindex(a, "dup"), GetParam() ? 2 : 1);
  vk_stringarray_replacestring(a, 2, "x");  // x, dup, x
  EXPECT_EQ(vk_stringarray_getstringindex(a, "dup"), 1);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "x"), 0);
  EXPECT_EQ(vk_stringarray_getnextstringindex(a, 0), 2);
  EXPECT_EQ(buffer(a), std::string("dup\0x\0", 6));
  vk_stringarray_free(a);
}

TEST_P(StringArrayTest, TextsFromTheArrayItselfAndLongTexts) {
  vk_tstringarray *a = make();
  insert(a, {"first", "second"});
  // The source lies in the array's own buffer, which grows during the call.
  for (int i = 0; i < 40; i++) vk_stringarray_insertstring(a, vk_stringarray_getstring(a, i % 2 ? 1 : 0));
  std::string longtext(600, 'q');
  int i = vk_stringarray_insertstring(a, longtext.c_str());
  EXPECT_EQ(std::string(vk_stringarray_getstring(a, i)), longtext.substr(0, 511));
  vk_stringarray_replacestring(a, 0, vk_stringarray_getstring(a, 1));
  EXPECT_STREQ(vk_stringarray_getstring(a, 0), "second");
  vk_stringarray_replacestring(a, i, vk_stringarray_getstring(a, 0));
  EXPECT_STREQ(vk_stringarray_getstring(a, i), "second");
  EXPECT_EQ(buffer(a), std::string("first\0second\0", 13));
  vk_stringarray_free(a);
}

// Random edits against a plain vector of texts: contents, first-index lookups, duplicate chains and
// a buffer that holds every distinct text exactly once.
TEST_P(StringArrayTest, RandomEditsMatchAModel) {
  std::mt19937 rng(GetParam() ? 21 : 22);
  const char *words[] = {"alpha", "Alpha", "beta", "BETA", "gamma", "", "delta", "alpha2", "z"};
  vk_tstringarray *a = make();
  std::vector<std::string> model;
  for (int step = 0; step < 700; step++) {
    std::string w = words[rng() % 9];
    int op = rng() % 10;
    if (op < 5 || model.empty()) {
      EXPECT_EQ(vk_stringarray_insertstring(a, w.c_str()), static_cast<int>(model.size()));
      model.push_back(w);
    } else if (op < 8) {
      int i = rng() % model.size();
      vk_stringarray_deletestring(a, i);
      model.erase(model.begin() + i);
    } else {
      int i = rng() % model.size();
      vk_stringarray_replacestring(a, i, w.c_str());
      model[i] = w;
    }
    ASSERT_EQ(strings(a), model) << step;
    std::map<std::string, int> distinct;
    for (auto &m : model) distinct[m]++;
    size_t total = 0;
    for (auto &d : distinct) total += d.first.size() + 1;
    ASSERT_EQ(buffer(a).size(), total) << step;
    for (const char *word : words) {
      std::string wd = word;
      int lowest = -1;
      for (size_t i = 0; i < model.size() && lowest < 0; i++)
        if (model[i] == wd) lowest = static_cast<int>(i);
      int first = vk_stringarray_getstringindex(a, word);
      // Without the hash list the lowest index; with it the head of the chain of equal texts.
      if (!GetParam()) {
        ASSERT_EQ(first, lowest) << step << " " << wd;
      }
      ASSERT_EQ(first < 0, lowest < 0) << step << " " << wd;
      // Following the next links from the first visits every equal text once.
      int seen = 0;
      for (int i = first; i >= 0 && seen <= static_cast<int>(model.size()); i = vk_stringarray_getnextstringindex(a, i)) {
        ASSERT_EQ(model[i], wd);
        seen++;
      }
      ASSERT_EQ(seen, lowest < 0 ? 0 : distinct[wd]);
      int c = vk_stringarray_getstringindexcase(a, word);
      bool any = false;
      for (auto &m : model) any = any || strcasecmp(m.c_str(), word) == 0;
      ASSERT_EQ(c >= 0, any);
      if (c >= 0) {
        ASSERT_EQ(strcasecmp(model[c].c_str(), word), 0);
      }
    }
  }
  vk_stringarray_free(a);
}

TEST_P(StringArrayTest, ManyStringsAndDeleteAll) {
  vk_tstringarray *a = make();
  const int n = GetParam() ? 10000 : 1000;  // a search without the hash list is linear
  for (int i = 0; i < n; i++) vk_stringarray_insertstring(a, ("name" + std::to_string(i)).c_str());
  for (int i = 0; i < n; i += 97) EXPECT_EQ(vk_stringarray_getstringindex(a, ("name" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(vk_stringarray_getstringindexcase(a, "NAME77"), 77);
  vk_stringarray_deleteall(a);
  EXPECT_EQ(vk_stringarray_getnbstring(a), 0);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "name5"), -1);
  EXPECT_EQ(vk_stringarray_insertstring(a, "again"), 0);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "again"), 0);
  vk_stringarray_purge(a);
  vk_stringarray_free(a);
}

INSTANTIATE_TEST_SUITE_P(HashList, StringArrayTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "On" : "Off"; });

class StringArrayUserDataTest : public VkSuiteTest {};

TEST_F(StringArrayUserDataTest, UserDataLiveWithTheHashListOnly) {
  vk_tstringarray *a = vk_stringarray_new();
  insert(a, {"one", "two"});
  static int marker;  // entries hold 32-bit addresses: a static, not a local
  vk_stringarray_setuservalue(a, 0, 11);
  vk_stringarray_setuserid(a, 0, 12);
  vk_stringarray_setuserpointer(a, 0, &marker);
  vk_stringarray_setuservalue(a, 1, 21);
  vk_stringarray_setuserid(a, 1, 22);
  EXPECT_EQ(vk_stringarray_getuservalue(a, 0), 11);
  EXPECT_EQ(vk_stringarray_getuserid(a, 0), 12);
  EXPECT_EQ(vk_stringarray_getuserpointer(a, 0), &marker);
  EXPECT_EQ(vk_stringarray_getuservalue(a, 2), 0);
  // Replacing a text clears the entry's user data.
  vk_stringarray_replacestring(a, 1, "three");
  EXPECT_EQ(vk_stringarray_getuservalue(a, 1), 0);
  EXPECT_EQ(vk_stringarray_getuserid(a, 1), 0);
  // Switching the hash list off and on keeps the texts and their order, not the user data.
  vk_stringarray_usehashlist(a, 0);
  EXPECT_EQ(vk_stringarray_ishashlistused(a), 0);
  EXPECT_EQ(a->flags & vk_stringarray_flagnohashlist, 1);
  EXPECT_EQ(vk_stringarray_getuservalue(a, 0), 0);
  vk_stringarray_setuservalue(a, 0, 5);
  EXPECT_EQ(vk_stringarray_getuservalue(a, 0), 0);
  vk_stringarray_usehashlist(a, 1);
  EXPECT_EQ(vk_stringarray_ishashlistused(a), 1);
  EXPECT_EQ(a->flags & vk_stringarray_flagnohashlist, 0);
  EXPECT_EQ(strings(a), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(vk_stringarray_getuservalue(a, 0), 0);
  EXPECT_EQ(vk_stringarray_getuserpointer(a, 0), nullptr);
  EXPECT_EQ(vk_stringarray_getstringindex(a, "three"), 1);
  vk_stringarray_free(a);
}

int g_released = 0;
void release(void *parent) { g_released += *static_cast<int *>(parent); }

TEST_F(StringArrayUserDataTest, CopyReferencesAndRelease) {
  vk_tstringarray *a = vk_stringarray_new();
  vk_stringarray_setname(a, "names");
  insert(a, {"a", "b", "a"});
  vk_stringarray_setuservalue(a, 1, 7);
  vk_stringarray_addref(a);
  static int parent;  // records hold 32-bit addresses: a static, not a local
  parent = 3;
  vk_stringarray_setparentclass(a, &parent, release);
  vk_tstringarray *c = vk_stringarray_copy(a);
  EXPECT_STREQ(vk_stringarray_getname(c), "names");
  EXPECT_EQ(vk_stringarray_getref(c), 0);
  EXPECT_EQ(vk_stringarray_getparentclass(c), nullptr);
  EXPECT_EQ(vk_stringarray_getuservalue(c, 1), 7);
  vk_stringarray_insertstring(c, "only in the copy");
  EXPECT_EQ(vk_stringarray_getnbstring(a), 3);
  EXPECT_EQ(vk_stringarray_getnextstringindex(c, 0), 2);
  vk_stringarray_free(c);
  EXPECT_EQ(vk_stringarray_copy(nullptr), nullptr);
  g_released = 0;
  vk_stringarray_free(a);  // ref 1 -> 0: still alive
  EXPECT_EQ(g_released, 0);
  EXPECT_EQ(vk_stringarray_getnbstring(a), 3);
  vk_stringarray_free(a);
  EXPECT_EQ(g_released, 3);
}

}  // namespace
