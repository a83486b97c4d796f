// Script operations of the filters and colour operations: a program calls them on a live bitmap
// and on an address that is not one (reported, with the result the operation gives for null).
#include <string>

#include "bitmap/vk_bitmap.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// The base class is set up first and torn down last, so the bitmap callback lives only while the
// script environment around it exists.
class BitmapFilterScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
};

TEST_F(BitmapFilterScriptTest, OperationsAndTheirAnswersForNull) {
  // Each int variable starts at 5, which none of the checks below expects, so an answer that was
  // not stored fails its check. The table notabitmap gives a real address with four ints behind
  // it, not a bitmap and not null.
  vk_tpim *c = vk_test_pimbuild(R"(
class filterprog
import morvelanvk
var b void 0
var o void 0
var smoothnull int 5
var gammanull int 5
var dithernull int 5
var normalnull int 5
var limited int 5
var depth int 5
var dithered int 5
var yuvdepth int 5
table notabitmap
data int 1 2 3 4
main:
  callcfunction vk_bitmap_create, "pic", 4, 3, 24
  mov b, $a0
  callcfunction vk_bitmap_create, "origin", 4, 3, 32
  mov o, $a0
  callcfunction vk_bitmap_smooth, notabitmap
  mov smoothnull, $d0
  callcfunction vk_bitmap_adjustgamma, notabitmap
  mov gammanull, $d0
  callcfunction vk_bitmap_dither, b, notabitmap
  mov dithernull, $d0
  callcfunction vk_bitmap_heighttonormalmap, notabitmap
  mov normalnull, $d0
  callcfunction vk_bitmap_smoothmore, b
  callcfunction vk_bitmap_dither, b, o
  mov dithered, $d0
  callcfunction vk_bitmap_limitcolor, b, 2
  mov limited, $d0
  callcfunction vk_bitmap_getbitpixel, b
  mov depth, $d0
  callcfunction vk_bitmap_converttoyuv, o
  callcfunction vk_bitmap_getbitpixel, o
  mov yuvdepth, $d0
  callcfunction vk_bitmap_free, b
  callcfunction vk_bitmap_free, o
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("smoothnull"), -1);
  EXPECT_EQ(ivar("normalnull"), -1);
  EXPECT_EQ(ivar("gammanull"), 0);
  EXPECT_EQ(ivar("dithernull"), 0);
  EXPECT_EQ(ivar("dithered"), 0);
  EXPECT_EQ(ivar("limited"), 0);
  // Created at 24 bits, b reads 8 once dither and limitcolor have run on it, while o still reads
  // 32 after the conversion to YUV.
  EXPECT_EQ(ivar("depth"), 8);
  EXPECT_EQ(ivar("yuvdepth"), 32);
  size_t reports = 0;
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    reports++;
  // One report for each call given notabitmap: smooth, adjustgamma, the second argument of dither,
  // and heighttonormalmap. The calls on b and o alone must add none.
  EXPECT_EQ(reports, 4u) << out;
  vk_pim_free(c);
}

}  // namespace
