// The lists and dialogs from a program in console mode: the select and tree lists read and
// written, the dialogs ending at once, the square editor's variables, and bad input (null, made-up
// or closed trees and windows, result texts without 512 bytes of room, negative scrolls)
// reported as execution errors without harm.
#include <string>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_stringarray.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"

namespace {

// Runs one assembled program against the toolkit's lists and dialogs on a 640x480x16 console
// screen, where no one can answer a dialog. SetUp installs the modules and registers their import
// callbacks, so that vk_pim_processimport can bind the program's callcfunction names before run.
// The test then judges the run from three sides: the program's variables, its captured output, and
// the toolkit's own selection list, read from C++ afterwards.
class SelectScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_stringarray_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    // The mode is inserted first because setmode asks for the same size, depth and driver name.
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_plugin_callbackinsert("vk_pim_importcb", vk_mem_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_stringarray_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
  }
  void TearDown() override {
    // The callbacks go before the modules are uninstalled, so that none is left pointing into a
    // module already shut down.
    vk_plugin_callbackfree();
    vk_winbox_uninstall();
    vk_stringarray_uninstall();
    VkPimTest::TearDown();
  }
  static size_t reports(const std::string &out) { return vk_test_executionerrors(out); }
};

TEST_F(SelectScriptTest, ProgramUsesTheListsAndDialogs) {
  // The program takes integer results from $d0 and pointers from $a0, and saves them at once
  // because a later call may replace them. Result variables such as listed, treed, chosen, bad and
  // request start at 9, a value no check expects, so a call that returned nothing would show.
  vk_tpim *c = vk_test_pimbuild(R"(
class selects
import morvelanvk
var text long 0
var small void 0
var tree void 0
var window void 0
var list void 0
var index int 0
var colour int 0
var count int 0
var added int 0
var state int 0
var listed int 9
var treed int 9
var chosen int 9
var value int 5
var a int -20
var r int 300
var g int 128
var b int 0
var px int 100
var py int 100
var sx int 50
var sy int 40
var flag int 12
var bad int 9
var badtext int 9
var request int 9
main:
  pushstring text
  callcfunction vk_winbox_addselect, 7, "seven", 0x1234
  callcfunction vk_winbox_getselect, 0, index, text, colour
  callcfunction vk_winbox_getnbselect
  mov count, $d0
  callcfunction vk_winbox_createtreeselect
  mov tree, $a0
  callcfunction vk_winbox_addtreeselect, tree, 3, "A", -1
  callcfunction vk_winbox_addtreeselect, tree, 4, "A1", 0
  mov added, $d0
  callcfunction vk_winbox_settreeselectstate, tree, 0, 5
  callcfunction vk_winbox_gettreeselectstate, tree, 0
  mov state, $d0
  callcfunction vk_winbox_listselect, index, text, -1, -1, 1
  mov listed, $d0
  callcfunction vk_winbox_treeselect, tree, "t", index, text, -1, -1
  mov treed, $d0
  callcfunction vk_winbox_select, "t", index, text, -1, -1, 0
  mov chosen, $d0
  callcfunction vk_winbox_modify, "m", value, 0, 9, -1, -1
  callcfunction vk_winbox_selectcolor, a, r, g, b
  callcfunction vk_winbox_request, "Asked", -1, -1
  mov request, $d0
  callcfunction vk_winbox_squareeditormanage, px, py, sx, sy, flag
  callcfunction vk_winbox_squareeditordisplay, px, py, sx, sy, 0xf800
  callcfunction vk_winbox_fileselect, "f", "pim", text, -1, -1
  callcfunction vk_winbox_system
  callcfunction vk_winbox_windowcreatebitmap, "w", 100, 50, 0
  callcfunction vk_winbox_windowcreate, "w", $a0, 0, 0, -1, -1
  mov window, $a0
  callcfunction vk_winbox_windowcreatewhiteboxressource, window, "List", "", 2, 2, 80, 20, 0
  callcfunction vk_stringarray_new
  mov list, $a0
  callcfunction vk_winbox_windowdisplaytree, window, "List", tree, list, -5, -5
  callcfunction vk_winbox_windowmanagetree, window, "List", tree, list, -5, -5
  callcfunction vk_winbox_windowdisplaytextlist, window, "List", list, -5, -5
  ; bad input: each call below is reported
  callcfunction vk_winbox_gettreeselectstate, 0, 0
  mov bad, $d0
  callcfunction vk_winbox_addtreeselect, 12345, 0, "x", -1
  callcfunction vk_winbox_windowdisplaytextlist, 0, "List", list, 0, 0
  callcfunction vk_winbox_windowmanagetree, 777, "List", tree, list, 0, 0
  callcfunction vk_mem_alloc, 16
  mov small, $a0
  callcfunction vk_winbox_listselect, index, small, -1, -1, 0
  mov badtext, $d0
  callcfunction vk_winbox_stringmodify, "s", small, -1, -1
  callcfunction vk_winbox_getselect, 0, index, small, colour
  callcfunction vk_winbox_fileselect, "f", "pim", small, -1, -1
  callcfunction vk_mem_dealloc, small
  callcfunction vk_winbox_closetreeselect, tree
  callcfunction vk_winbox_gettreeselectstate, tree, 0
  callcfunction vk_winbox_windowkill, window
  callcfunction vk_stringarray_free, list
  popstring
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  const std::string out = vk_test_capture([&] { run(c); });
  // Still the 7 that getselect read: the dialogs that ended without a choice left the caller's
  // index alone.
  EXPECT_EQ(ivar("index"), 7);
  EXPECT_EQ(ivar("colour"), 0x1234);
  EXPECT_EQ(ivar("count"), 1);
  // The entry number of "A1": "A" took 0, and "A1" was added with 0 as its parent.
  EXPECT_EQ(ivar("added"), 1);
  // The state was set to 5 and reads back as 1.
  EXPECT_EQ(ivar("state"), 1);
  EXPECT_EQ(ivar("listed"), -1);
  EXPECT_EQ(ivar("treed"), -1);
  EXPECT_EQ(ivar("chosen"), -1);
  EXPECT_EQ(ivar("value"), 5);
  // selectcolor brings the components into 0..255 even when no colour is picked: -20 becomes 0 and
  // 300 becomes 255, while 128 and 0 stay.
  EXPECT_EQ(ivar("a"), 0);
  EXPECT_EQ(ivar("r"), 255);
  EXPECT_EQ(ivar("g"), 128);
  EXPECT_EQ(ivar("b"), 0);
  EXPECT_EQ(ivar("request"), 0);
  // squareeditormanage overwrote the 12 the program passed in.
  EXPECT_EQ(ivar("flag"), 0);
  EXPECT_EQ(ivar("bad"), 0);
  EXPECT_EQ(ivar("badtext"), -1);
  // Nine reports: four calls with a null or made-up tree or window, four given the 16-byte block
  // as result text (listselect, stringmodify, getselect, fileselect), and one reading the tree
  // after it was closed. Adding or removing a bad call in the program changes this number.
  EXPECT_EQ(reports(out), 9u) << out;
  EXPECT_NE(out.find("Asked\n"), std::string::npos) << out;
  // The program counted 1 entry before its dialogs, so ending a dialog without a choice empties
  // the list too.
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  vk_pim_free(c);
}

}  // namespace
