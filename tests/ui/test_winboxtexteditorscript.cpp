// Text documents from a program: a document built, saved, loaded back, compared, checked, ciphered
// and shown in an editor in console mode; a null document reported as an execution error.
#include <unistd.h>

#include <string>

#include "bitmap/vk_bitmap.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"

namespace {

// Gives script programs a 640x480, 16-bit console screen and the winbox import callback. The
// callback has to be registered before a test calls vk_pim_processimport, because the program's
// import is resolved through it.
class TextEditorScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_winbox_uninstall();
    VkPimTest::TearDown();
  }
};

// The variables start at values the checks reject, such as same at 5 and freed at 7 where 0 is
// expected, so a call that never delivers its result fails the test.
TEST_F(TextEditorScriptTest, ProgramBuildsSavesReloadsAndShows) {
  // The process id keeps parallel runs in one directory from overwriting each other's file.
  const std::string file = "vketxtscript" + std::to_string(getpid()) + ".etx";
  vk_tpim *c = vk_test_pimbuild(R"(
class documents
import morvelanvk
var doc void 0
var back void 0
var text void 0
var same int 5
var crc int 0
var lines int 0
var color int 0
var bitmap int 0
var x int 5
var y int 5
var freed int 7
main:
  callcfunction vk_winbox_texteditornew
  mov doc, $a0
  callcfunction vk_winbox_texteditorsetname, doc, "script"
  callcfunction vk_winbox_texteditorinsertline, doc, "a", -1, -1, -1
  callcfunction vk_winbox_texteditorinsertline, doc, "b", 31, -1, -1
  callcfunction vk_winbox_texteditorsave, doc, ")" + file + R"("
  callcfunction vk_winbox_texteditorload, ")" + file + R"("
  mov back, $a0
  callcfunction vk_winbox_texteditorcmp, doc, back
  mov same, $d0
  callcfunction vk_winbox_texteditorgetcrc, back
  mov crc, $d0
  callcfunction vk_winbox_texteditorgetline, back, text, color, bitmap, 1
  callcfunction vk_winbox_texteditorencrypt, back, "ab"
  callcfunction vk_winbox_texteditorcreate, "Script editor", back, -1, -1, 40, 10, 0, 0
  callcfunction vk_winbox_texteditordisplay, back
  callcfunction vk_winbox_texteditorrelease, back
  callcfunction vk_winbox_texteditorgetstartupcursor, x, y
  callcfunction vk_winbox_texteditorgetnbline, back
  mov lines, $d0
  callcfunction vk_winbox_texteditorfree, back
  callcfunction vk_winbox_texteditorfree, doc
  callcfunction vk_winbox_texteditorfree, 0
  mov freed, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // Output is captured because the last call frees document 0, which prints the error looked for
  // below. The program carries on after it: freed turns from 7 to 0 only if the following mov
  // runs.
  std::string out = vk_test_capture([&] { run(c); });
  EXPECT_EQ(ivar("same"), 0);
  // Computed on the reloaded document before it is ciphered. The cast compares it as unsigned,
  // since the value lies above the signed 32-bit range.
  EXPECT_EQ(static_cast<uint32_t>(ivar("crc")), 0x990951bau);
  // Line index 1 is "b", inserted with colour 31 and picture -1; both came back through the file.
  EXPECT_EQ(ivar("color"), 31);
  EXPECT_EQ(ivar("bitmap"), -1);
  EXPECT_EQ(ivar("lines"), 2);
  EXPECT_EQ(ivar("x"), 0);
  EXPECT_EQ(ivar("y"), 0);
  EXPECT_EQ(ivar("freed"), 0);
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  unlink(file.c_str());
  vk_pim_free(c);
}

}  // namespace
