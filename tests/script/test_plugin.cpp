// Plugin parameter slots and the named-callback registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"

namespace {

class PluginTest : public VkEngineTest {};

std::string g_trace;
int first() { return g_trace += "1", 1; }
int second() { return g_trace += "2", 2; }
int third() { return g_trace += "3", 3; }
float half() { return 0.5f; }

// Reads its two arguments through the accessors, as a bound operation does, and writes a result.
int adder() {
  int a = 0, b = 0;
  vk_pim_getargumentint(0, &a);
  vk_pim_getargumentint(1, &b);
  vk_pim_setargumentint(2, a + b);
  return a + b;
}

TEST_F(PluginTest, SlotsReadAndWriteAsIntFloatAndPointer) {
  vk_plugin_callbacksetintparameter(0, 42);
  vk_plugin_callbacksetfloatparameter(1, 1.0f);
  static int object;  // a slot holds a 32-bit address: a static, not the fixture
  vk_plugin_callbacksetvoidparameter(2, &object);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(0), 42);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(1), 1065353216);
  EXPECT_EQ(vk_plugin_callbackgetvoidparameter(2), &object);
  vk_plugin_callbacksetintparameter(15, 7);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(15), 7);
  // Outside 0..15: reads give 0, writes change nothing.
  vk_plugin_callbacksetfloatparameter(-1, 1.0f);
  vk_plugin_callbacksetintparameter(16, 9);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(16), 0);
  EXPECT_EQ(vk_plugin_callbackgetfloatparameter(-1), 0.0f);
  EXPECT_EQ(vk_plugin_callbackgetvoidparameter(99), nullptr);
}

TEST_F(PluginTest, SeveralCallbacksUnderOneNameRunInOrder) {
  g_trace.clear();
  vk_tplugincallback *a = vk_plugin_callbackinsert("vk_pim_importcb", first, 1);
  vk_tplugincallback *b = vk_plugin_callbackinsert("vk_pim_importcb", second, 1);
  vk_plugin_callbackinsert("other", third, 1);
  vk_plugin_callbackinsert("vk_pim_importcb", third, 1);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 4);
  EXPECT_EQ(vk_plugin_callbackgetnamedfunction("vk_pim_importcb"), a);
  vk_tstring name;
  vk_tpluginfunction f = nullptr;
  for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, name, &f); e;
       e = vk_plugin_callbackgetnextfunction(e, name, &f))
    if (vk_str_cmpcase(name, "vk_pim_importcb") == 0) vk_plugin_callbackrunintfunction(e);
  EXPECT_EQ(g_trace, "123");
  EXPECT_EQ(vk_plugin_callbackgetindex(b), 1);
  EXPECT_EQ(vk_plugin_callbackgetlastfunction(b, name, &f), a);
  EXPECT_STREQ(name, "vk_pim_importcb");
  EXPECT_EQ(f, first);
  EXPECT_EQ(vk_plugin_callbackgetlastfunction(a, name, &f), nullptr);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(f, nullptr);
}

TEST_F(PluginTest, FlagZeroReplacesOnlyWhenTheFirstCharacterMatchesExactly) {
  vk_tplugincallback *e = vk_plugin_callbackinsert("vk_pim_importcb", first, 0);
  // Later letters in capitals: same entry, new function.
  EXPECT_EQ(vk_plugin_callbackinsert("vk_PIM_IMPORTCB", second, 0), e);
  EXPECT_EQ(e->function, second);
  EXPECT_STREQ(e->name, "vk_pim_importcb");
  // A capital first letter is another name.
  vk_tplugincallback *f = vk_plugin_callbackinsert("VK_PIM_IMPORTCB", third, 0);
  EXPECT_NE(f, e);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 2);
  EXPECT_EQ(vk_plugin_callbackinsert("x", nullptr, 1), nullptr);
}

TEST_F(PluginTest, RunReadsArgumentsFromTheSlotsAndRestoresTheMode) {
  vk_tplugincallback *e = vk_plugin_callbackinsert("add", adder, 0);
  vk_plugin_callbacksetintparameter(0, 20);
  vk_plugin_callbacksetintparameter(1, 22);
  EXPECT_EQ(vk_pim_ispluginargument(), 0);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(e), 42);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(2), 42);
  EXPECT_EQ(vk_pim_ispluginargument(), 0);
  vk_pim_pluginargumentbegin();
  vk_plugin_callbackrunintfunction(e);
  EXPECT_EQ(vk_pim_ispluginargument(), 1);
  vk_pim_pluginargumentend();
  vk_tplugincallback *h = vk_plugin_callbackinsert("half", reinterpret_cast<vk_tpluginfunction>(reinterpret_cast<void (*)()>(half)), 0);
  EXPECT_EQ(vk_plugin_callbackrunfloatfunction(h), 0.5f);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(nullptr), 0);
}

TEST_F(PluginTest, RemovedNamesAndDeletedEntries) {
  vk_tplugincallback *a = vk_plugin_callbackinsert("alpha", first, 1);
  vk_tplugincallback *b = vk_plugin_callbackinsert("beta", second, 1);
  vk_plugin_callbackremovename(a);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 2);
  EXPECT_EQ(vk_plugin_callbackgetnamedfunction("alpha"), nullptr);
  vk_tstring name = "junk";
  vk_tpluginfunction f = nullptr;
  EXPECT_EQ(vk_plugin_callbackgetindexedfunction(0, name, &f), a);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(f, first);
  vk_plugin_callbackdelete(b);
  EXPECT_EQ(vk_plugin_callbackgetindex(b), -1);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 1);
  vk_plugin_callbackfree();
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 0);
  EXPECT_EQ(vk_plugin_callbackgetindexedfunction(0, name, &f), nullptr);
}

// The first entry of a name found by a walk of the registry in order, as a search must give it.
vk_tplugincallback *walkfor(const char *name) {
  vk_tstring entryname;
  for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, entryname, nullptr); e;
       e = vk_plugin_callbackgetnextfunction(e, entryname, nullptr))
    if (vk_plugin_callbackgetname(e) && entryname[0] == name[0] && vk_str_cmpcase(entryname, name) == 0) return e;
  return nullptr;
}

// Searches by name after every kind of change of the registry give the first live entry of the
// name, as a walk of the entries does: duplicates, deletions and removed names of the first one,
// names past the 511-character cut, a registry with more names than the search table holds, and
// a registry freed and filled again.
TEST_F(PluginTest, SearchesByNameGiveTheFirstLiveEntryAfterEveryChange) {
  std::string longname(600, 'n'), longtwin = std::string(511, 'n') + "other";
  const char *names[] = {"vk_a", "vk_A", "Vk_a", "vk_b", "", "x", longname.c_str(), longtwin.c_str(), "vk_c"};
  struct step {
    const char *what;
    int count;  // extra distinct names inserted first
  } steps[] = {{"plain", 0}, {"delete first", 0}, {"remove first name", 0}, {"many names", 900},
               {"many names, delete first", 900}, {"free and refill", 0}};
  for (const step &s : steps) {
    vk_plugin_callbackfree();
    std::vector<std::string> extra;
    for (int i = 0; i < s.count; i++) extra.push_back("extra" + std::to_string(i));
    for (const std::string &n : extra) vk_plugin_callbackinsert(n.c_str(), third, 1);
    for (int round = 0; round < 2; round++)
      for (const char *n : names) vk_plugin_callbackinsert(n, round ? second : first, 1);
    vk_tplugincallback *a = vk_plugin_callbackgetnamedfunction("vk_a");
    ASSERT_NE(a, nullptr) << s.what;
    std::string what = s.what;
    if (what.find("delete first") != std::string::npos) vk_plugin_callbackdelete(a);
    if (what == "remove first name") vk_plugin_callbackremovename(a);
    if (what == "free and refill") {
      vk_plugin_callbackfree();
      EXPECT_EQ(vk_plugin_callbackgetnamedfunction("vk_a"), nullptr);
      for (const char *n : names) vk_plugin_callbackinsert(n, third, 1);
    }
    for (const char *n : names) {
      EXPECT_EQ(vk_plugin_callbackgetnamedfunction(n), walkfor(n)) << s.what << ": " << std::string(n).substr(0, 20);
      EXPECT_NE(walkfor(n), nullptr) << s.what;
    }
    for (size_t i = 0; i < extra.size(); i += 37)
      ASSERT_EQ(vk_plugin_callbackgetnamedfunction(extra[i].c_str()), walkfor(extra[i].c_str())) << s.what;
    EXPECT_EQ(vk_plugin_callbackgetnamedfunction("VK_A"), walkfor("VK_A")) << s.what;
    EXPECT_EQ(vk_plugin_callbackgetnamedfunction("vk_absent"), nullptr) << s.what;
    EXPECT_EQ(vk_plugin_callbackgetnamedfunction(nullptr), nullptr) << s.what;
    // A flag-0 insertion takes the first live entry of the name, and the long twin is the long name.
    vk_tplugincallback *b = walkfor("vk_B");
    EXPECT_EQ(vk_plugin_callbackinsert("vk_B", first, 0), b) << s.what;
    EXPECT_EQ(vk_plugin_callbackgetnamedfunction(longtwin.c_str()), vk_plugin_callbackgetnamedfunction(longname.c_str()));
  }
}

}  // namespace
