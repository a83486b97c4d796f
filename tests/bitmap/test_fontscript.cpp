// Script operations of fonts: an assembled program makes a font from a picture it draws, measures,
// looks it up, prints into a target bitmap and draws toolkit text with vk_bitmap_drawtext; null
// fonts and a null target are reported.
#include <string>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_font.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"

namespace {

// Installs the bitmap, font and window toolkit modules around each test, so that a script program
// can call the operations of all three.
class FontScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    // The import callbacks must be registered before vk_pim_processimport runs, or the program's
    // import would not reach these operations.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_font_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_winbox_importcb, 1);
  }
  void TearDown() override {
    // The callbacks go first, then the toolkit and the fonts in the reverse order of their
    // installation.
    vk_plugin_callbackfree();
    vk_winbox_uninstall();
    vk_font_uninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(FontScriptTest, ProgramReachesFontsAndText) {
  vk_tpim *c = vk_test_pimbuild(R"(
class fontprog
import morvelanvk
var sheet void 0
var target void 0
var font void 0
var named void 0
var width int 0
var lines int 0
var screenx float 0
var nullwidth int 5
var inked int 0
var plain int 0
var r int 0
var g int 0
var b int 0
var a int 0
var cell int 0
main:
  callcfunction vk_bitmap_create, "sheet", 16, 8, 32
  mov sheet, $a0
  callcfunction vk_bitmap_drawbox, sheet, 2, 0, 3, 8, 255, 255, 255, 255, 0, 255, 255, 255, 255
  callcfunction vk_font_new, "Scripted", sheet, 0, "", 65, 2, 8, 8, 0.0, 0.0, 2, 1
  mov font, $a0
  callcfunction vk_font_strgettextsize, font, "AB"
  mov width, $d0
  callcfunction vk_font_strgetwrapnbline, font, "AB AB\\AB", 0
  mov lines, $d0
  callcfunction vk_font_getnamedfont, "SCRIPTED"
  mov named, $a0
  callcfunction vk_font_getscreensizex, font
  mov screenx, $f0
  callcfunction vk_font_strgettextsize, 0, "AB"
  mov nullwidth, $d0
  callcfunction vk_font_settarget, 0
  callcfunction vk_bitmap_create, "target", 40, 16, 32
  mov target, $a0
  callcfunction vk_font_settarget, target
  callcfunction vk_font_setrender, font, 0
  callcfunction vk_font_strprint, font, "A", 10.0, 0.0, 255, 255, 255, 255
  callcfunction vk_bitmap_getpixel, target, 10, 3, a, r, g, b
  mov inked, r
  callcfunction vk_bitmap_drawtext, target, 20, 2, "A", 1, 0, 255, 255, 255, 255
  callcfunction vk_winbox_getfontcellsize, 2, 200
  mov cell, $d0
  callcfunction vk_bitmap_getpixel, target, 39, 15, a, r, g, b
  mov plain, a
  callcfunction vk_font_free, font
  callcfunction vk_bitmap_free, target
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The run still returns 0 although two calls report an error: the program carries on after them.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // B has no opaque pixel, so it takes the space width, half of the 8 pixel cell: 3 + 4 = 7.
  EXPECT_EQ(ivar("width"), 3 + 4) << "A opaque in its columns 2..4, B empty (the space width)";
  // A width of 0 means 4096 pixels, so only the separator breaks the text; two separators in a row
  // would give 3 lines.
  EXPECT_EQ(ivar("lines"), 2);
  EXPECT_EQ(ivar("named"), ivar("font"));
  // The font was created with screen sizes of 0.0, but a 2D font reports its cell size.
  EXPECT_EQ(fvar("screenx"), 8.0f);
  // The variable starts at 5, so 0 proves that the failed call wrote a result.
  EXPECT_EQ(ivar("nullwidth"), 0);
  EXPECT_EQ(ivar("inked"), 255) << "the glyph's first opaque column at the pen";
  // Code 200 is measured as the "." that replaces high bytes.
  EXPECT_EQ(ivar("cell"), vk_winbox_getfontcellsize(2, '.'));
  EXPECT_EQ(ivar("plain"), 0) << "an untouched pixel of the new target";
  // The null font and the null target: two reports.
  size_t n = 0;
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    n++;
  EXPECT_EQ(n, 2u) << out;
  EXPECT_EQ(vk_font_getnbfont(), 0);
  // The module holds its own reference to the target, which outlives the script's vk_bitmap_free
  // until it is dropped here.
  vk_font_settarget(nullptr);
  vk_pim_free(c);
}

}  // namespace
