// The script operations of the file modules, called as registry entries with the plugin slots.
#include <cstring>

#include "core/vk_str.h"
#include "file/test_file_support.h"
#include "file/vk_filememory.h"
#include "script/vk_plugin.h"

namespace {

// Drives the file and memory-file operations the way a script does: arguments go into numbered
// plugin slots, the entry is looked up by name and run, and output arguments are read back from
// the same slots. SetUp runs both import callbacks with slot 2 at 1 before each test, and the
// entries that call() then looks up must be found. The slots are state shared by all calls, so an
// output has to be read before the next call() overwrites it.
class FileScriptTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    for (auto importcb : {vk_file_importcb, vk_filememory_importcb}) {
      vk_plugin_callbacksetvoidparameter(0, nullptr);
      vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk"));
      vk_plugin_callbacksetintparameter(2, 1);
      EXPECT_EQ(importcb(), 1);
    }
  }
  // Runs the operation of that name with the given slots (ints or pointers) set first.
  int call(const char *name, std::initializer_list<intptr_t> slots) {
    // The list fills the slots from 0 upwards, so {text("s.txt"), 0, 1} puts the name in slot 0, 0
    // in slot 1 and 1 in slot 2. Slots beyond the list are not touched here.
    int k = 0;
    for (intptr_t v : slots) vk_plugin_callbacksetvoidparameter(k++, vk_test_slotvalue(v));
    vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(name);
    EXPECT_NE(e, nullptr) << name;
    // No test expects -99, so an unknown name also fails the caller's own comparison.
    return e ? vk_plugin_callbackrunintfunction(e) : -99;
  }
  static intptr_t text(const char *t) { return reinterpret_cast<intptr_t>(t); }
};

TEST_F(FileScriptTest, ImportAnswersOnlyItsOwnNames) {
  // Upper case still matches, "all" is answered by both modules, and one extra letter, as in
  // vk_files, is enough for neither to answer.
  const struct {
    const char *name;
    int file, filememory;
  } cases[] = {{"morvelanvk.vk_file", 1, 0},
               {"MORVELANVK.VK_FILEMEMORY", 0, 1},
               {"all", 1, 1},
               {"morvelanvk.vk_files", 0, 0}};
  for (auto &c : cases) {
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>(c.name));
    vk_plugin_callbacksetintparameter(2, 0);
    EXPECT_EQ(vk_file_importcb(), c.file) << c.name;
    EXPECT_EQ(vk_filememory_importcb(), c.filememory) << c.name;
  }
}

TEST_F(FileScriptTest, HandlesThroughTheSlots) {
  vk_test_writefile("s.txt", "script");
  EXPECT_EQ(call("vk_file_getsize", {text("s.txt")}), 6);
  EXPECT_EQ(call("vk_file_open", {text("s.txt"), 0, 1}), 0);
  // The open was given 0 in slot 1 and puts the new handle there. Handle 0 is valid, so a failed
  // open cannot be told by testing for zero.
  int handle = vk_plugin_callbackgetintparameter(1);
  ASSERT_EQ(handle, 0);
  static char buffer[8];  // a slot holds a 32-bit address: a static, not a local
  // Eight bytes are asked for and the file has six. The static buffer starts zeroed, so the byte
  // after "script" ends the string for the comparison below.
  EXPECT_EQ(call("vk_file_read", {handle, reinterpret_cast<intptr_t>(buffer), 8}), 6);
  EXPECT_STREQ(buffer, "script");
  std::string printed = vk_test_capture([&] { EXPECT_EQ(call("vk_file_read", {handle, 0, 8}), -1); });
  EXPECT_NE(printed, "") << "a null buffer is reported";
  // Offset 2 from the start is the 'r' of "script"; reading that one byte leaves the position at
  // 3.
  EXPECT_EQ(call("vk_file_seek", {handle, 2, 0}), 0);
  EXPECT_EQ(call("vk_file_readint8", {handle, 0}), 1);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(1), 'r');
  EXPECT_EQ(call("vk_file_getpos", {handle}), 3);
  EXPECT_EQ(call("vk_file_close", {handle}), 0);
  EXPECT_EQ(vk_file_getnbhandle(), 0);

  static vk_tstring name;
  vk_str_copy(name, "$none$");
  EXPECT_EQ(call("vk_file_convertenvvarname", {reinterpret_cast<intptr_t>(name)}), 0);
  vk_test_capture([&] { EXPECT_EQ(call("vk_file_asyncread", {0}), 0); });
}

TEST_F(FileScriptTest, MemoryFilesThroughTheSlots) {
  EXPECT_EQ(call("vk_filememory_directinstall", {text("m"), text("abc"), 3, vk_filememory_typecopy}), 0);
  EXPECT_EQ(call("vk_filememory_isinstalled", {text("M")}), 1);
  EXPECT_EQ(call("vk_filememory_getbuffer", {text("m"), 0, 0}), 0);
  // The getbuffer operation returns its results in the slots: the address in slot 1 and the size
  // in slot 2.
  EXPECT_EQ(memcmp(vk_plugin_callbackgetvoidparameter(1), "abc", 3), 0);
  EXPECT_EQ(vk_plugin_callbackgetintparameter(2), 3);
  EXPECT_EQ(call("vk_file_getsize", {text("m")}), 3);
  EXPECT_EQ(call("vk_filememory_uninstall", {text("m")}), 0);
  EXPECT_EQ(call("vk_filememory_isinstalled", {text("m")}), 0);
}

}  // namespace
