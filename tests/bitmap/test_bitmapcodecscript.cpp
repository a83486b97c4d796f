// Script operations of the picture codecs: a program decodes into a live bitmap from a heap block
// that holds the picture and from a table too short for it (refused with its line), reaches the DCT
// and wavelet states, and hands null and non-bitmap objects (reported).
#include <string>

#include "bitmap/vk_bitmapcodec.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

int codecimports() { return vk_pim_importmodule("vk_bitmap", vk_bitmapcodec_bindings, vk_bitmapcodec_nbbindings); }

class BitmapCodecScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_bitmap_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", codecimports, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_mem_importcb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_scratchbuffer_purge();
    VkPimTest::TearDown();
  }
};

TEST_F(BitmapCodecScriptTest, DecodersTakeLiveBitmapsAndBuffersThatHoldThePicture) {
  vk_tpim *c = vk_test_pimbuild(R"(
class codecprog
import morvelanvk
var b void 0
var whole void 0
var size int 0
var depth int 0
var dc int 0
var outside int 5
var wave int 0
var nulltable int 5
var vq void 0
var nb int 0
var a int 7
table notabitmap
data int 1 2 3 4
main:
  callcfunction vk_bitmap_create, "pic", 8, 8, 8
  mov b, $a0
  callcfunction vk_bitmap_getvktcsize, b, 0
  mov size, $d0
  callcfunction vk_mem_clearalloc, 32
  mov whole, $a0
  callcfunction vk_bitmap_convertfromvktc, b, notabitmap, 0
  callcfunction vk_bitmap_getbitpixel, b
  mov depth, $d0
  callcfunction vk_bitmap_convertfromvktc, b, whole, 0
  callcfunction vk_bitmap_getbitpixel, b
  add depth, $d0
  callcfunction vk_bitmap_convertfromdct, notabitmap, whole, 8
  callcfunction vk_bitmap_writedctblock, 0, 0, 64
  callcfunction vk_bitmap_blockconvertfromdct
  callcfunction vk_bitmap_readdctblock, 7, 7
  mov dc, $d0
  callcfunction vk_bitmap_readdctblock, 8, 0
  mov outside, $d0
  callcfunction vk_bitmap_initwavelet, 1, 0
  callcfunction vk_bitmap_writewaveletblock, 0, 0, 100
  callcfunction vk_bitmap_writewaveletblock, 1, 0, 138
  callcfunction vk_bitmap_writewaveletblock, 0, 1, 128
  callcfunction vk_bitmap_writewaveletblock, 1, 1, 128
  callcfunction vk_bitmap_blockconvertfromwavelet
  callcfunction vk_bitmap_readwaveletblock, 1, 1
  mov wave, $d0
  callcfunction vk_bitmap_resetwavelet
  callcfunction vk_bitmap_getvqnbblock, 0
  mov nulltable, $d0
  callcfunction vk_bitmap_newvqtable, 4
  mov vq, $a0
  callcfunction vk_bitmap_addvqblock, vq, 3
  callcfunction vk_bitmap_getvqnbblock, vq
  mov nb, $d0
  callcfunction vk_bitmap_getvqcolor, vq, 9, 0, 0, a, a, a, a
  callcfunction vk_bitmap_freevqtable, vq
  callcfunction vk_mem_dealloc, whole
  callcfunction vk_bitmap_free, b
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The program writes only the DC term of the shared DCT buffer.
  for (int i = 0; i < 64; i++) vk_bitmap_getdctbuffer()[i] = 0;
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("size"), 32);
  EXPECT_EQ(ivar("depth"), 8 + 24) << "the short block is refused, the whole one decodes into 24 bits";
  EXPECT_NE(out.find("vk_bitmap_convertfromvktc() error: texture-compressed picture too short!"), std::string::npos);
  EXPECT_EQ(ivar("dc"), 128);
  EXPECT_EQ(ivar("outside"), 0);
  EXPECT_EQ(ivar("wave"), 110);
  EXPECT_EQ(ivar("nulltable"), 0);
  EXPECT_EQ(ivar("nb"), 3);
  EXPECT_EQ(ivar("a"), 0);
  // The table given as a bitmap and the null VQ table: two reports.
  int reports = 0;
  for (size_t at = out.find("Pim execution error detected:"); at != std::string::npos;
       at = out.find("Pim execution error detected:", at + 1))
    reports++;
  EXPECT_EQ(reports, 2) << out;
  vk_pim_free(c);
}

}  // namespace
