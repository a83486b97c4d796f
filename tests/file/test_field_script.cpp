// The script operations of the field module, called as registry entries with the plugin slots.
#include <cstring>

#include "common/vk_testenv.h"
#include "file/vk_field.h"
#include "script/vk_plugin.h"

namespace {

// Calls the field functions the way a script does: arguments go into numbered plugin slots, the
// function is looked up by name in the registry, and its result comes back as an int or a pointer.
// Setup imports the module first, since the lookups depend on it. The slots are shared by all
// calls, so values handed back through them have to be read before the next call fills them again.
class FieldScriptTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_field"));
    vk_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(vk_field_importcb(), 1);
  }
  vk_tplugincallback *entry(const char *name) {
    vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  // Fills slots from 0 upwards and leaves higher ones as they were, so a call has to pass every
  // argument its function reads.
  void slots(std::initializer_list<const void *> values) {
    int k = 0;
    for (const void *v : values) vk_plugin_callbacksetvoidparameter(k++, const_cast<void *>(v));
  }
  int call(const char *name, std::initializer_list<const void *> values) {
    slots(values);
    vk_tplugincallback *e = entry(name);
    // An entry that was not found already fails in the lookup; -99 is a result none of the tests
    // expects.
    return e ? vk_plugin_callbackrunintfunction(e) : -99;
  }
  void *callpointer(const char *name, std::initializer_list<const void *> values) {
    slots(values);
    vk_tplugincallback *e = entry(name);
    return e ? vk_plugin_callbackrunvoidfunction(e) : nullptr;
  }
  // Wraps an integer so it can stand among pointers in an argument list.
  static const void *n(intptr_t v) { return vk_test_slotvalue(v); }
};

TEST_F(FieldScriptTest, KeysThroughTheSlots) {
  auto *f = static_cast<vk_tfield *>(callpointer("vk_field_new", {}));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(call("vk_field_insertkey", {f, "level", "9", "int1limit(0,6)"}), 0);
  // The stored 9 is held to the limit 0 to 6 and reads as 6; the name is found whatever its case.
  EXPECT_EQ(call("vk_field_getnamedkeyint", {f, "LEVEL", n(-1)}), 6);
  EXPECT_STREQ(static_cast<char *>(callpointer("vk_field_getindexedkeyname", {f, n(0)})), "level");
  EXPECT_EQ(call("vk_field_setnamedkeycolor", {f, "level", n(1), n(2), n(300), n(-4)}), 0);
  // The four zeros only reserve slots 2 to 5, which the call overwrites with the colour parts.
  EXPECT_EQ(call("vk_field_getindexedkeycolor", {f, n(0), n(0), n(0), n(0), n(0)}), 0);
  int color[4];
  for (int k = 0; k < 4; k++) color[k] = vk_plugin_callbackgetintparameter(2 + k);
  // 300 and -4 are clamped to the range of a colour byte, giving 255 and 0.
  EXPECT_EQ(std::vector<int>(color, color + 4), std::vector<int>({1, 2, 255, 0}));
  static vk_tstring value;  // a slot holds a 32-bit address: a static, not a local
  // The key does not exist yet, so it is created with the default "b"; the count of 2 below
  // confirms it.
  EXPECT_EQ(call("vk_field_forcegetnamedkeyvalue", {f, "mode", n(-1), "b", "list(a,b)", value}), 0);
  EXPECT_STREQ(value, "b");
  EXPECT_EQ(call("vk_field_getnbkey", {f}), 2);
  EXPECT_EQ(call("vk_field_free", {f}), 0);
}

TEST_F(FieldScriptTest, NullFieldsAreReportedExceptWhereAllowed) {
  // A null field gives -1 and a printed report, and the script goes on running.
  std::string printed = vk_test_capture([&] { EXPECT_EQ(call("vk_field_insertkey", {nullptr, "a", "b", "c"}), -1); });
  EXPECT_NE(printed.find("Pim execution error"), std::string::npos) << printed;
  printed = vk_test_capture([&] { EXPECT_EQ(callpointer("vk_field_getnamedkeyvalue", {nullptr, "a"}), nullptr); });
  EXPECT_NE(printed, "");
  printed = vk_test_capture([&] {
    call("vk_field_free", {nullptr});
    call("vk_field_startheader", {nullptr});
    // Without a field the answer comes from the default list: index 1 of "4,5" is 5.
    EXPECT_EQ(call("vk_field_forcegetnamedkeyint", {nullptr, "k", n(1), "4,5", ""}), 5);
  });
  EXPECT_EQ(printed, "");
}

}  // namespace
