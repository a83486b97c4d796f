// Plugin parameter slots and the named-callback registry.
#include <gtest/gtest.h>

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

}  // namespace
