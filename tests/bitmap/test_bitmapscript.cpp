// Script operations of the bitmap module: an assembled program calls them on a live bitmap and on
// addresses that are not bitmaps (refused and reported as null), hands setallpalette palettes with
// and without their 1024 bytes, and reads palette entries inside and outside 0..255.
#include <string>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs assembled programs with the import callbacks of the bitmap and memory modules registered,
// so that a program can call functions of both.
class BitmapScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    // Both callbacks are registered under one name and have to be in place before build(), which
    // processes the program's imports.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_mem_importcb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
  // Returns null when the source doesn't assemble and then skips the imports; the test checks for
  // null before it runs the program.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  // Counts how often the error line occurs, searching on from one character after each hit.
  static int reports(const std::string &out) {
    int n = 0;
    for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
         at = out.find("Pim execution error detected:", at + 1))
      n++;
    return n;
  }
};

TEST_F(BitmapScriptTest, OnlyLiveBitmapsAreTaken) {
  // Functions that give an address leave it in $a0, the others leave a number in $d0. Most result
  // variables start at a value the test doesn't expect, such as 5 or 7, so a call that stores
  // nothing is noticed.
  vk_tpim *c = build(R"(
class bitmapprog
import morvelanvk
var b void 0
var freed void 0
var heap void 0
var small void 0
var sx int 0
var bad int 0
var badfree int 0
var a int 7
var r int 7
var g int 7
var bl int 7
var oa int 7
var or int 7
var og int 7
var ob int 7
var okpal int 5
var shortpal int 5
var load int 5
var save int 5
table notabitmap
data int 1 2 3 4
main:
  callcfunction vk_bitmap_create, "pic.mtd", 4, 3, 8
  mov b, $a0
  callcfunction vk_bitmap_getsizex, b
  mov sx, $d0
  callcfunction vk_bitmap_getsizex, notabitmap
  mov bad, $d0
  callcfunction vk_bitmap_create, "gone", 1, 1, 16
  mov freed, $a0
  callcfunction vk_bitmap_free, freed
  callcfunction vk_bitmap_getsizey, freed
  mov badfree, $d0
  callcfunction vk_bitmap_getpalette, b, 0x24, a, r, g, bl
  callcfunction vk_bitmap_getpalette, b, 300, oa, or, og, ob
  callcfunction vk_mem_clearalloc, 1024
  mov heap, $a0
  callcfunction vk_bitmap_setallpalette, b, heap
  mov okpal, $d0
  callcfunction vk_mem_clearalloc, 1000
  mov small, $a0
  callcfunction vk_bitmap_setallpalette, b, small
  mov shortpal, $d0
  callcfunction vk_bitmap_loadgif, "pic.gif"
  mov load, $a0
  callcfunction vk_bitmap_saveall, 0, "x"
  mov save, $d0
  callcfunction vk_mem_dealloc, heap
  callcfunction vk_mem_dealloc, small
  callcfunction vk_bitmap_free, b
  end
)");
  ASSERT_NE(c, nullptr);
  // The run still ends with 0: a refused address is reported, and the program goes on with its
  // next call.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("sx"), 4);
  EXPECT_EQ(ivar("bad"), -1);
  EXPECT_EQ(ivar("badfree"), -1) << "a freed bitmap is not taken";
  EXPECT_EQ((std::vector<int>{ivar("a"), ivar("r"), ivar("g"), ivar("bl")}), (std::vector<int>{0, 36, 0, 145}));
  // Index 300 turns the outputs from 7 to 0. It isn't among the reports counted below.
  EXPECT_EQ((std::vector<int>{ivar("oa"), ivar("or"), ivar("og"), ivar("ob")}), (std::vector<int>{0, 0, 0, 0}))
      << "outside 0..255 the outputs are 0";
  EXPECT_EQ(ivar("okpal"), 0);
  // The same result as for the palette with all 1024 bytes (256 entries of 4), so only the report
  // count shows that the 1000-byte one was refused.
  EXPECT_EQ(ivar("shortpal"), 0);
  EXPECT_EQ(ivar("load"), 0);
  EXPECT_EQ(ivar("save"), 0);
  // The table, the freed bitmap and the palette without room: three reports, saveall none.
  EXPECT_EQ(reports(out), 3) << out;
  vk_pim_free(c);
}

}  // namespace
