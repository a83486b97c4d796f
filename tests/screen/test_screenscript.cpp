// The script operations of the drawing, pixel, conversion and resize routines: a program draws
// and reads pixels back through its variables, and the conversions and resizes refuse, with a
// report, null buffers, counts below 1, sizes out of range and heap blocks too small for the span.
#include <gtest/gtest.h>

#include <string>

#include "core/vk_scratchbuffer.h"
#include "screen/vk_screen.h"
#include "screen/vk_screenblend.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Compiles small script programs and runs them against a 16 by 8 console screen, then checks the
// script's variables and the screen's draw buffer. SetUp registers the import callbacks that give
// programs their screen, pixel and memory operations, and build() needs them in place when it
// processes a class's imports. The tests follow the drawn pixels, the refusal of bad conversion
// and resize arguments, and the layout of a chunky table. Results come back either through
// variables named in the call or through $d0 and $a0, which the programs copy into variables for
// the C++ side to read.
class ScreenScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // These must be registered before build() is called, since the programs rely on processing of
    // their import line to bind the operations they call.
    for (vk_tpimfunction cb : {vk_screen_importcb, vk_dsp_importcb, vk_mem_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // The mode is entered first and then selected with the same size and depth. The pixel test
    // depends on the width of 16, because it indexes the buffer as p[y * 16 + x].
    vk_screen_insertmode(16, 8, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(16, 8, 16, -1, "console");
    vk_screen_clear();
  }
  void TearDown() override {
    // Scratch memory is released before the base fixture takes its environment down.
    vk_scratchbuffer_purge();
    VkPimTest::TearDown();
  }
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    // Imports are processed only for a class that compiled; a failed build is handed back as null
    // for the caller's ASSERT_NE to stop on.
    if (c) vk_pim_processimport(c);
    return c;
  }
};

TEST_F(ScreenScriptTest, ProgramDrawsAndReadsPixelsBack) {
  // The colour variables start at -1, a value no channel has, so a getpixel that failed to write
  // them would show. The result of getpixel16 arrives in $d0 and is copied to raw by the next
  // instruction.
  vk_tpim *c = build(R"(
class draw
import all
var r int -1
var g int -1
var b int -1
var raw int 0
main:
  callcfunction vk_screen_drawbox, 0, 0, 4, 4, 255, 255, 0, 0, 0, 255, 255, 255, 255
  callcfunction vk_screen_drawbox, 2, 2, 4, 4, 255, 0, 0, 255, 2, 255, 255, 255, 255
  callcfunction vk_screen_drawline, 0, 7, 15, 7, 255, 255, 255, 255, 0, 255, 255, 255, 255
  callcfunction vk_screen_drawsquare, 8, 1, 4, 3, 0, 0, 0, 0, -2, 0, 0, 0, 0
  callcfunction vk_screen_drawpixel, 15, 0, 255, 100, 100, 100, 0, 255, 255, 255, 255
  callcfunction vk_screen_setpixel, 14, 0, 255, 255, 255
  callcfunction vk_screen_setpixel16, 13, 0, 0x1234
  callcfunction vk_screen_getpixel, 3, 3, r, g, b
  callcfunction vk_screen_getpixel16, 8, 1
  mov raw, $d0
  end $d0
)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Red box, then blue added over its corner.
  EXPECT_EQ(ivar("r"), 248);
  // Pixel (3,3) lies in both boxes, so it holds 0xF800 + 0x001F = 0xF81F. A full five-bit channel
  // of 31 reads back as 31 * 8 = 248, not 255.
  EXPECT_EQ(ivar("g"), 0);
  EXPECT_EQ(ivar("b"), 248);
  EXPECT_EQ(ivar("raw"), 0x4208) << "the sunken frame's top-left corner takes theme colour 1";
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  EXPECT_EQ(p[0], 0xF800);
  // Pixel (5,5) is covered by the second box alone, which spans 2 to 5 both ways, so it stays pure
  // blue.
  EXPECT_EQ(p[5 * 16 + 5], 0x001F);
  EXPECT_EQ(p[7 * 16 + 0], 0xFFFF);
  EXPECT_EQ(p[13], 0x1234);
  EXPECT_EQ(p[14], 0xFFFF);
  EXPECT_EQ(p[15], vk_screen_pixelpack(100, 100, 100));
}

TEST_F(ScreenScriptTest, ConversionsAndResizesRefuseBadBuffersAndCounts) {
  // a and b: heap blocks of 1,000 bytes; t: 262,144 bytes (a table of 65,536 words).
  struct row {
    // Operation and arguments, pasted into the program after "callcfunction"; a, b and t name its
    // variables.
    const char *call;
    // Whether the call must print an execution error. Sizes follow from bytes per pixel: 300
    // pixels of 24 bits need 900 of the 1,000 bytes and pass, 400 need 1,200 and are refused.
    // Exact fits pass, as 250 * 4 = 1,000 does. The invert16 rows count bytes, since 999 is
    // accepted.
    bool reported;
  } rows[] = {
      {"vk_dsp_flush24to16, a, b, 300", false},
      {"vk_dsp_flush24to16, a, b, 400", true},
      {"vk_dsp_flush24to16, 0, b, 4", true},
      {"vk_dsp_flush24to16, a, 0, 4", true},
      {"vk_dsp_flush24to16, a, b, 0", true},
      {"vk_dsp_flush32to12, a, b, -5", true},
      {"vk_dsp_flush16to32, a, b, 0, 250", false},
      {"vk_dsp_flush16to32, a, b, a, 250", true},
      {"vk_dsp_flush16to32, a, b, t, 250", false},
      {"vk_dsp_flush16to15, a, b, t, 600", true},
      {"vk_dsp_flush8to16, a, b, 0, 10", true},
      {"vk_dsp_flush16to8, a, b, t, 500", false},
      {"vk_dsp_flush16to8, a, b, a, 500", true},
      {"vk_dsp_flushblur16, a, b, 500", false},
      {"vk_dsp_invert16, a, b, 1100", true},
      {"vk_dsp_invert16, a, b, 0", true},
      {"vk_dsp_invert16, a, b, 999", false},
      {"vk_dsp_boxzoom16, a, 10, 10, b, 20, 20", false},
      {"vk_dsp_boxzoom16, a, 10, 10, b, 30, 30", true},
      {"vk_dsp_boxzoom16, a, 0, 10, b, 5, 5", true},
      {"vk_dsp_boxzoom16, a, 32768, 1, b, 5, 5", true},
      {"vk_dsp_boxzoom16to32, 0, a, 10, 10, b, 10, 10", false},
      {"vk_dsp_boxzoom16to32, a, a, 10, 10, b, 10, 10", true},
      {"vk_dsp_boxzoominvert16to24, 0, a, 10, 10, b, 19, 19", true},
      {"vk_dsp_bilinearzoom16, a, 10, 10, b, 20, 20", false},
      {"vk_dsp_bilinearzoom12, a, 10, 10, b, 20, -20", true},
      {"vk_dsp_bilinearzoomx16, a, 10, 10, b, 60", true},
      {"vk_dsp_bilinearzoomy12, a, 10, 10, b, 40", false},
      {"vk_dsp_chunky16toplanar, t, t, 0, a, b, 62", false},
      {"vk_dsp_chunky16toplanar, t, t, -2048, a, b, 4", true},
      {"vk_dsp_chunky16toplanar, t, a, 0, a, b, 4", true},
      {"vk_dsp_chunky16toplanar, a, t, 0, a, b, 4", true},
      {"vk_dsp_fastchunky16toplanar, t, t, a, b, 4, 8, 100", false},
      {"vk_dsp_fastchunky16toplanar, t, t, a, b, 4, 9, 100", true},
      {"vk_dsp_fastchunky16toplanar, t, t, a, b, 0, 8, 100", true},
      {"vk_dsp_fastchunky16toplanar, t, t, a, b, 4, 8, 200", true},
      {"vk_dsp_fastchunky16toplanar, t, t, a, b, 4, 2, -10", true},
  };
  for (const row &r : rows) {
    // The script system is restarted for each row, because every row builds a class of the same
    // name, dsp. The import callbacks from SetUp are not registered again here.
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = build(std::string(R"(
class dsp
import all
var a void 0
var b void 0
var t void 0
var after int 0
main:
  callcfunction vk_mem_clearalloc, 1000
  mov a, $a0
  callcfunction vk_mem_clearalloc, 1000
  mov b, $a0
  callcfunction vk_mem_clearalloc, 262144
  mov t, $a0
  callcfunction )") + r.call + R"(
  mov after, 1
  callcfunction vk_mem_dealloc, a
  callcfunction vk_mem_dealloc, b
  callcfunction vk_mem_dealloc, t
  end
)");
    ASSERT_NE(c, nullptr);
    // The run must return 0 for refused calls too: a refusal is a report, not a failed program.
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
    // This is set after the tested call, so 1 proves that the program went on past it and reached
    // the deallocations.
    EXPECT_EQ(ivar("after"), 1) << r.call;
    // Checked both ways: a refused row must print the report and an accepted row must not.
    EXPECT_EQ(out.find("Pim execution error detected:") != std::string::npos, r.reported) << r.call << "\n" << out;
  }
}

TEST_F(ScreenScriptTest, ChunkyTableFromAScript) {
  vk_tpim *c = build(R"(
class chunky
import all
var table void 0
var size int 0
var offset int 0
main:
  callcfunction vk_dsp_createchunkytoplanartable, 3
  mov table, $a0
  callcfunction vk_mem_getsize, table
  mov size, $d0
  callcfunction vk_dsp_getchunkytableoffset, 2
  mov offset, $d0
  callcfunction vk_mem_dealloc, table
  end
)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Three entries of 2,048 bytes need at least 6,144. The check is a lower bound, so a block
  // larger than that also passes.
  EXPECT_GE(ivar("size"), 3 * 2048);
  // Offsets are in bytes: entry 2 starts at 2 * 2048 = 4096.
  EXPECT_EQ(ivar("offset"), 4096);
}

}  // namespace
