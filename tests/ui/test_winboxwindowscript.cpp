// Window operations from a program: a window with a menu opened, drawn on, moved, tested and
// killed; null, killed and made-up windows reported as execution errors with result 0 and
// nothing drawn; the import names the module answers; the widget and menu operations it binds.
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Runs small script programs against the window module on a 640 by 480 console screen and checks
// what they leave behind: variables, captured error reports and pixels. Each test starts from a
// fresh setup that installs the modules, selects the screen mode and registers the import
// callbacks, because a program's calls are bound through those callbacks before it runs. One test
// executes a whole window life, one calls the import callback directly, and one compares bound
// call addresses with the module's own table.
class WindowScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    // A fatal failure here makes googletest skip the test body, but TearDown still runs.
    ASSERT_EQ(vk_winbox_install(), 0);
    // The mode is registered under the same size, depth and name that the next call selects. The
    // depth of 16 matters to the tests: they read the screen buffer as uint16_t.
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
  }
  void TearDown() override {
    // The callbacks go first, so no registration still points at the window module once it is
    // uninstalled.
    vk_plugin_callbackfree();
    vk_winbox_uninstall();
    VkPimTest::TearDown();
  }
  static size_t reports(const std::string &out) { return vk_test_executionerrors(out); }
};

TEST_F(WindowScriptTest, ProgramOpensDrawsAndKills) {
  vk_tpim *c = vk_test_pimbuild(R"(
class windows
import morvelanvk
var menu void 0
var bitmap void 0
var window void 0
var posx int 0
var sizex int 0
var code int 7
var x int 0
var y int 0
var r int 0
var g int 0
var b int 0
var dead int 5
main:
  callcfunction vk_winbox_createmenu
  mov menu, $a0
  callcfunction vk_winbox_addmenu, menu, "File", "Open"
  callcfunction vk_winbox_windowcreatebitmap, "w", 100, 50, menu
  mov bitmap, $a0
  callcfunction vk_winbox_windowcreate, "Script window", bitmap, menu, 0, -1, -1
  mov window, $a0
  callcfunction vk_winbox_windowgetposx, window
  mov posx, $d0
  callcfunction vk_winbox_windowgetsizex, window
  mov sizex, $d0
  callcfunction vk_winbox_windowdisplay, window
  callcfunction vk_winbox_windowdrawbox, window, 0, 30, 10, 10, 255, 255, 255, 255, 0, 255, 255, 255, 255
  callcfunction vk_winbox_windowgetpixel, window, 5, 35, r, g, b
  callcfunction vk_winbox_windowtestdynamic, window, x, y
  mov code, $d0
  callcfunction vk_winbox_windowsetpos, window, 10, 10
  callcfunction vk_winbox_windowkill, window
  callcfunction vk_winbox_windowgetposx, window
  mov dead, $d0
  callcfunction vk_winbox_windowdisplay, 0
  callcfunction vk_winbox_windowdrawbox, window, 0, 0, 10, 10, 255, 255, 255, 255, 0, 255, 255, 255, 255
  callcfunction vk_winbox_windowtest, 12345, x, y
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // Copies all 307200 pixels before the program runs. The buffer is live, so keeping the pointer
  // alone would compare the screen with itself later.
  const std::vector<uint16_t> before(static_cast<uint16_t *>(vk_screen_getbuffer()),
                                     static_cast<uint16_t *>(vk_screen_getbuffer()) + 640 * 480);
  std::string out = vk_test_capture([&] { run(c); });
  // The program passes -1 as position, and 219 is (640 - 202) / 2: the centring counts the client
  // width of 202 without the borders.
  EXPECT_EQ(ivar("posx"), 219);
  EXPECT_EQ(ivar("sizex"), 202 + 2 * vk_bitmap_getsizex(vk_winbox_state.winborderleft));
  // The sampled pixel 5, 35 lies in the white box drawn at 0, 30. At 16 bits red keeps five bits,
  // so 255 comes back as 31 * 8 = 248.
  EXPECT_EQ(ivar("r"), 248);
  // The variable starts at 7, so 0 shows that the event pass stored a result; dead starts at 5 for
  // the same reason.
  EXPECT_EQ(ivar("code"), 0);
  EXPECT_EQ(ivar("x"), -1);
  EXPECT_EQ(ivar("dead"), 0) << "a killed window is refused";
  // One report for each refused call: the position query and the box on the killed window, the
  // display of window 0, and the test of window 12345.
  EXPECT_EQ(reports(out), 4u) << out;
  const std::vector<uint16_t> after(static_cast<uint16_t *>(vk_screen_getbuffer()),
                                    static_cast<uint16_t *>(vk_screen_getbuffer()) + 640 * 480);
  EXPECT_TRUE(after == before) << "the kill gave the screen back and the refused calls drew nothing";
  vk_pim_free(c);
}

TEST_F(WindowScriptTest, ImportNames) {
  // Case is ignored, and the library name, the full module name and "all" are accepted. The module
  // name without its library is refused, as is another module of the same library.
  const struct {
    const char *name;
    int accepted;
  } cases[] = {{"MORVELANVK.VK_WINBOX", 1}, {"morvelanvk", 1}, {"All", 1}, {"vk_winbox", 0}, {"morvelanvk.vk_mouse", 0}};
  for (const auto &k : cases) {
    // The callback takes its arguments from numbered slots: program, import name, phase. They must
    // be filled before each direct call, and the null program is acceptable here because the phase
    // binds nothing.
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, const_cast<char *>(k.name));
    vk_plugin_callbacksetintparameter(2, 2);  // a phase that binds nothing
    EXPECT_EQ(vk_winbox_importcb(), k.accepted) << k.name;
  }
}

// The widget, menu and bit mask box operations: each of the 41 names is in the module's table
// once (the whole table, with the window, document and selector operations), and an import binds
// each call of a program to the table's wrapper.
TEST_F(WindowScriptTest, TheModuleBinds41NamesOnce) {
  const char *const names[] = {
      "vk_winbox_windowcreatetextressource", "vk_winbox_windowcreatecheckboxressource",
      "vk_winbox_windowcreateinvcheckboxressource", "vk_winbox_windowcreatebuttonressource",
      "vk_winbox_windowcreateinvisiblebuttonressource", "vk_winbox_windowcreateintinputressource",
      "vk_winbox_windowcreatecharinputressource", "vk_winbox_windowcreatelineressource",
      "vk_winbox_windowcreatecolorressource", "vk_winbox_windowcreateboxressource",
      "vk_winbox_windowcreateblackboxressource", "vk_winbox_windowcreatewhiteboxressource",
      "vk_winbox_windowcreategroupboxressource", "vk_winbox_windowcreatehscrollerressource",
      "vk_winbox_windowcreatevscrollerressource", "vk_winbox_windowcreatesimplebuttonressource",
      "vk_winbox_windowcreatecharpasswordinputressource", "vk_winbox_windowcreatetogglebuttonressource",
      "vk_winbox_windowcreateinvtogglebuttonressource", "vk_winbox_windowcreatesliderressource",
      "vk_winbox_windowcreatespinnerressource", "vk_winbox_windowcreatedroplistressource",
      "vk_winbox_windowcreatecustombuttonressource", "vk_winbox_windowgetposxressource",
      "vk_winbox_windowgetposyressource", "vk_winbox_windowgetsizexressource", "vk_winbox_windowgetsizeyressource",
      "vk_winbox_windowgetrealposxressource", "vk_winbox_windowgetrealposyressource",
      "vk_winbox_windowsetresourceused", "vk_winbox_windowtestressource", "vk_winbox_createmenu",
      "vk_winbox_freemenu", "vk_winbox_addmenu", "vk_winbox_getmenu", "vk_winbox_drawmenu",
      "vk_winbox_rollchildmenu", "vk_winbox_rollmenu", "vk_winbox_menu", "vk_winbox_menudynamic",
      "vk_winbox_idmodify"};
  const size_t count = sizeof names / sizeof names[0];
  // Ties the list to the count in the test's name; adding a name means changing both.
  EXPECT_EQ(count, 41u);
  // Static so that the lambda below can reach it without a capture, which would stop it converting
  // to a plain function pointer. It outlives the test body, hence the clear before use.
  static std::vector<vk_tpimbinding> listed;
  listed.clear();
  vk_pim_setdeclarationlister([](const char *, const vk_tpimbinding *table, int n) { listed.assign(table, table + n); });
  // Runs the import without a program, just to have the module hand its table to the lister.
  vk_pim_runimport(nullptr, "morvelanvk.vk_winbox", 1);
  // Removed before the program's own import below, so that import cannot replace the collected
  // table.
  vk_pim_setdeclarationlister(nullptr);
  // One call per name, in list order and with nothing before them, so instruction k belongs to
  // names[k]. The program is bound but never run, which is why the calls can go without arguments.
  std::string program = "class binds\nimport morvelanvk\nmain:\n";
  for (const char *name : names) program += std::string("  callcfunction ") + name + "\n";
  program += "  end\n";
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  for (size_t k = 0; k < count; k++) {
    // Counts the matches instead of stopping at the first, so a duplicate gives 2 and a missing
    // name 0; both fail the check.
    int found = 0;
    const vk_tpimbinding *entry = nullptr;
    for (const vk_tpimbinding &b : listed)
      if (std::string(b.name) == names[k]) found++, entry = &b;
    EXPECT_EQ(found, 1) << names[k];
    // A missing name leaves entry null; the test then goes on to the remaining names.
    if (entry) {
      // After the import, operand 0 of a call instruction holds the address of the bound wrapper.
      EXPECT_EQ(c->instructions[k].operands[0].pvalue, reinterpret_cast<void *>(entry->function)) << names[k];
    }
  }
  vk_pim_free(c);
}

}  // namespace
