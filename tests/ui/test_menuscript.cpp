// A program builds menus through the script bindings: every entry kind, a submenu, an entry list
// of locale ids, the sounds; it runs a frame with the activate key down, enters the submenu, reads
// the cursor's position through the float binder and rolls a scrolling text until it loops. Null
// menus and a scroll-text uninstall without install are reported and the program goes on.
#include <string>

#include "core/vk_sys.h"
#include "driver/vk_input.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_cursor.h"
#include "ui/vk_menu.h"
#include "ui/vk_scrolltext.h"

namespace {

class MenuScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_input_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_menu_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_cursor_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_scrolltext_importcb, 1);
    vk_sys_forcetimer(1024);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_menu_uninstall();
    vk_cursor_uninstall();
    while (vk_scrolltext_getmodule()) vk_scrolltext_uninstall();
    vk_input_uninstall();
    vk_sys_forcetimer(0);
    VkPimTest::TearDown();
  }
};

TEST_F(MenuScriptTest, ProgramBuildsAndRunsMenus) {
  vk_tpim *c = vk_test_pimbuild(R"(
class menuprog
import morvelanvk
var top void 0
var sub void 0
var e int 0
var activated int 0
var current void 0
var subentry int 0
var nblist int 0
var listid int 0
var value int 0
var posx float 0
var frames int 0
var looped int 0
var nullref int 7
main:
  callcfunction vk_cursor_install
  callcfunction vk_menu_install
  callcfunction vk_menu_new
  mov top, $a0
  callcfunction vk_menu_new
  mov sub, $a0
  callcfunction vk_menu_setsound, top, "ok.snd", "cancel.snd"
  callcfunction vk_menu_setinputmode, 1
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_setentrytype, top, 1, 1
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_setentrytype, top, 2, 2
  callcfunction vk_menu_insertentry, top
  callcfunction vk_menu_setentrytype, top, 3, 3
  callcfunction vk_menu_insertentrylist, top, 3, 10
  callcfunction vk_menu_insertentrylist, top, 3, 11
  callcfunction vk_menu_getnbentrylist, top, 3
  mov nblist, $d0
  callcfunction vk_menu_getentrylist, top, 3, 1
  mov listid, $d0
  callcfunction vk_menu_insertentry, top
  mov e, $d0
  callcfunction vk_menu_setentrysubmenu, top, 0, sub
  callcfunction vk_menu_insertentry, sub
  callcfunction vk_menu_setcurrentmenu, top
  callcfunction vk_menu_setentryvalue, top, 1, 1
  callcfunction vk_menu_getentryvalue, top, 1
  mov value, $d0
  callcfunction vk_menu_manage
  callcfunction vk_menu_getactivatedentry, top
  mov activated, $d0
  callcfunction vk_menu_getcurrentmenu
  mov current, $a0
  callcfunction vk_menu_getentrytype, top, 0
  mov subentry, $d0
  callcfunction vk_menu_getref, 0
  mov nullref, $d0
  callcfunction vk_cursor_setpos, 0, 12.5, 3.0
  callcfunction vk_cursor_getposx, 0
  mov posx, $f0
  callcfunction vk_scrolltext_uninstall
  callcfunction vk_scrolltext_install
  callcfunction vk_scrolltext_inserttextstr, "credits"
roll:
  add frames, 1
  callcfunction vk_scrolltext_display
  callcfunction vk_scrolltext_haslooped
  mov looped, $d0
  ifequ looped, 0, roll
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // Entry 0, the submenu entry, is current; its activate key goes down in the program's frame.
  vk_input_setkeyvalue(vk_input_keyaction, 1);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("e"), 4);
  EXPECT_EQ(ivar("activated"), 0) << "the submenu entry, activated in the old menu";
  EXPECT_EQ(ivar("current"), ivar("sub")) << "and the submenu made current";
  EXPECT_EQ(ivar("nblist"), 2);
  EXPECT_EQ(ivar("listid"), 11);
  EXPECT_EQ(ivar("value"), 1);
  EXPECT_EQ(ivar("subentry"), vk_menu_entrytypesubmenu);
  EXPECT_EQ(ivar("nullref"), 0);
  EXPECT_EQ(fvar("posx"), 0.0f) << "no cursor inserted: 0";
  // No title font, so no step: the pass ends in the first frame whose elapsed time before the
  // addition reaches 256 x 64 ms, the 17th of 1024 ms.
  EXPECT_EQ(ivar("frames"), 17);
  EXPECT_EQ(ivar("looped"), 1);
  EXPECT_NE(out.find("vk_scrolltext::uninstall() error: vk_scrolltext::install() missing."), std::string::npos) << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  vk_input_setkeyvalue(vk_input_keyaction, 0);
  vk_pim_free(c);
}

}  // namespace
