// The script operations of packs and archives, called as registry entries with the plugin slots.
#include <cstring>

#include "file/test_file_support.h"
#include "file/vk_filevirtual.h"
#include "file/vk_packfile.h"
#include "script/vk_plugin.h"
#include "tools/archivetool.h"

namespace {

// Calls pack and archive operations as a script would: arguments go into numbered plugin slots,
// the operation is looked up by name and run, and results come back as the return value or through
// the same slots. The base fixture imports the pack operations; the derived one adds the archive
// operations and installs the archive module on top, so teardown runs in the opposite order. The
// slots are shared by every call, so an output slot has to be read before the next lookup clears
// it.
class PackScriptTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_packfile"));
    vk_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(vk_packfile_importcb(), 1);
  }
  void TearDown() override {
    vk_filechunck_uninstall();
    FileTest::TearDown();
  }
  // Clears the ten slots before filling them from the left, so an argument left out arrives as
  // null and nothing stays from an earlier call.
  vk_tplugincallback *entry(const char *name, std::initializer_list<intptr_t> slots) {
    for (int k = 0; k < 10; k++) vk_plugin_callbacksetvoidparameter(k, nullptr);
    int k = 0;
    for (intptr_t v : slots) vk_plugin_callbacksetvoidparameter(k++, vk_test_slotvalue(v));
    vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  int call(const char *name, std::initializer_list<intptr_t> slots) {
    vk_tplugincallback *e = entry(name, slots);
    // -99 marks an operation that was not found, so the caller's comparison fails as well instead
    // of a null entry being run.
    return e ? vk_plugin_callbackrunintfunction(e) : -99;
  }
  void *callvoid(const char *name, std::initializer_list<intptr_t> slots) {
    vk_tplugincallback *e = entry(name, slots);
    return e ? vk_plugin_callbackrunvoidfunction(e) : nullptr;
  }
  static intptr_t text(const char *t) { return reinterpret_cast<intptr_t>(t); }
};

class ArchiveScriptTest : public PackScriptTest {
 protected:
  void SetUp() override {
    PackScriptTest::SetUp();
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_filevirtual"));
    vk_plugin_callbacksetintparameter(2, 1);
    EXPECT_EQ(vk_filevirtual_importcb(), 1);
    vk_filevirtual_install();
  }
  // Mounted archives go while the module is still installed; deleting index 0 until the count is 0
  // needs no index that shifts.
  void TearDown() override {
    while (vk_filevirtual_getnbfilevirtual() > 0) vk_filevirtual_delete(vk_filevirtual_getindexedfilevirtual(0));
    vk_filevirtual_uninstall();
    PackScriptTest::TearDown();
  }
};

TEST_F(PackScriptTest, PackHeaderThroughTheSlots) {
  archivetool::packoptions o;
  o.name = "stored";
  o.pack = 3;
  std::vector<uint8_t> data = vk_test_pattern(100);
  int f = -1;
  vk_file_open("p.pak", &f, 0);
  archivetool::writepack(f, data.data(), 100, o);
  vk_file_close(f);
  static char name[vk_stringsize];  // a slot holds a 32-bit address: a static, not a local
  EXPECT_EQ(call("vk_packfile_getinfo", {text("p.pak"), reinterpret_cast<intptr_t>(name), 0, 0, 0}), 0);
  EXPECT_STREQ(name, "stored");
  // Slots 2 and 4 went in as 0 and now hold results: the method 3 given to writepack and the 100
  // bytes of content.
  EXPECT_EQ(vk_plugin_callbackgetintparameter(2), 3);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(4), 100);
  EXPECT_EQ(call("vk_packfile_decrunchfile", {text("out.bin"), text("p.pak"), text("")}), 0);
  EXPECT_EQ(vk_test_readfile("out.bin"), std::string(data.begin(), data.end()));
}

// A script that hands delete a name in place of the archive object unmounts nothing and goes on.
TEST_F(ArchiveScriptTest, MountLookUpAndDeleteThroughTheSlots) {
  std::vector<archivetool::member> members = {{"x.txt", {'x', 'y'}}};
  int f = -1;
  vk_file_open("a.mvk", &f, 0);
  archivetool::writearchive(f, members, archivetool::archiveoptions());
  vk_file_close(f);
  void *v = callvoid("vk_filevirtual_insert", {text("a.mvk"), 0, text(""), 0});
  ASSERT_NE(v, nullptr);
  // The member was stored as x.txt, so the lookup ignores case. Slot 1 goes in as 7 to show that
  // the index 0 found there was written by the call.
  EXPECT_EQ(callvoid("vk_filevirtual_findfile", {text("X.TXT"), 7}), v);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(1), 0);
  EXPECT_EQ(call("vk_filevirtual_getfilesize", {reinterpret_cast<intptr_t>(v), 0}), 2);
  std::string out = vk_test_capture([&] { EXPECT_EQ(call("vk_filevirtual_getnbfile", {0}), 0); });
  EXPECT_NE(out, "") << "a null archive is reported";
  out = vk_test_capture([&] { EXPECT_EQ(call("vk_filevirtual_delete", {text("a.mvk")}), 0); });
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 1);
  EXPECT_EQ(call("vk_filevirtual_delete", {reinterpret_cast<intptr_t>(v)}), 0);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  EXPECT_EQ(call("vk_filevirtual_createaddfile", {text("a"), text("b")}), 0);
}

}  // namespace
