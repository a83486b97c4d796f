// Foreign chunked files and XML as scripts use them: a program reads the samples of a WAV file
// made by sox after its RIFF search, and walks an XML file through the bound operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/test_media_support.h"
#include "file/test_scratch_support.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Computes the sum and peak of a sox-made WAV in C++, then runs a script that must reach the same
// figures through the bound file, chunk and string operations. The script leaves its results in
// its own variables, which the test reads back after the run. The scratch directory is entered
// before sox and the script use their relative file names, and the import callbacks are registered
// before the script's import is processed.
class ForeignScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    ASSERT_TRUE(scratch.enter("vkforeign"));
    for (vk_tpimfunction cb : {vk_filechunck_importcb, vk_file_importcb, vk_str_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    scratch.leave();
    VkPimTest::TearDown();
  }
  vk_testscratch scratch;
};

TEST_F(ForeignScriptTest, ProgramReadsWaveSamplesAndWalksXml) {
  ASSERT_TRUE(vk_testmedia_make("sox -n -r 22050 -c 2 -b 16 t.wav synth 0.5 sine 440"));
  std::vector<uint8_t> raw;
  ASSERT_TRUE(vk_testmedia_outputbytes("sox t.wav -t raw -", &raw));
  int sum = 0, peak = 0;
  // Each step joins two bytes, low byte first, and the cast restores the sign: FF FF gives 65535,
  // then -1. Both channels go into one sum, and about 22050 samples of at most 32768 in magnitude
  // stay within an int.
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    int s = static_cast<int16_t>(raw[i] | raw[i + 1] << 8);
    sum += s;
    if (s > peak) peak = s;
  }
  vk_testmedia_write("level.xml",
                     "<level name=\"first\">\n"
                     "  <actor id=\"7\" kind=\"door\"/>\n"
                     "  <actor id=\"8\" kind=\"lamp\">\n"
                     "    bright &amp; warm\n"
                     "  </actor>\n"
                     "</level>\n");
  // The sample loop counts n in bytes, so it adds 2 per 16-bit read until it reaches the data
  // size. The second XML pass reopens the file to start from the top: the first "actor" found is
  // the door, and moving to its end tag lets the next search reach the lamp.
  vk_tpim *c = vk_test_pimbuild(R"(
class foreign
import morvelanvk
var h int -1
var size int 0
var data int 0
var n int 0
var s int 0
var sum int 0
var peak int 0
var x long 0
var type int 0
var tags int 0
var texts int 0
var found int 0
var kind long 0
var lamp int 0
var text int -1
var t long 0
main:
  pushstring t
  callcfunction vk_file_getsize, "t.wav"
  mov size, $d0
  callcfunction vk_file_open, "t.wav", h, 1
  callcfunction vk_filechunck_rifffindchunk, h, size, "data", 12
  mov data, $d0
  mov n, 0
samples:
  callcfunction vk_file_readint16, h, s
  add sum, s
  ifgreatequ peak, s, nopeak
  mov peak, s
nopeak:
  add n, 2
  iflow n, data, samples
  callcfunction vk_file_close, h
  callcfunction vk_filechunck_xmlopen, "level.xml", 1
  mov x, $a0
walk:
  callcfunction vk_filechunck_xmlreadelement, x, type
  ifnotequ type, 1, nottag
  add tags, 1
nottag:
  ifnotequ type, 5, nottext
  add texts, 1
  callcfunction vk_str_copy, t, $a0
nottext:
  ifnotequ type, 9, walk
  callcfunction vk_filechunck_xmlclose, x
  callcfunction vk_filechunck_xmlopen, "level.xml", 1
  mov x, $a0
  callcfunction vk_filechunck_xmlreadelement, x, type
  callcfunction vk_filechunck_xmlfindtag, x, "actor"
  callcfunction vk_filechunck_xmlfindendtag, x
  callcfunction vk_filechunck_xmlfindtag, x, "actor"
  mov found, $d0
  callcfunction vk_filechunck_xmlfindattribute, x, "kind"
  callcfunction vk_str_cmp, $a0, "lamp"
  ifnotequ $d0, 0, notlamp
  mov lamp, 1
notlamp:
  callcfunction vk_filechunck_xmlclose, x
  callcfunction vk_filechunck_xmlclose, 0
  callcfunction vk_str_cmp, t, "bright & warm"
  mov text, $d0
  popstring
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("data"), static_cast<int>(raw.size()));
  EXPECT_EQ(ivar("sum"), sum);
  EXPECT_EQ(ivar("peak"), peak);
  // A silent file would make both sums and peaks agree at 0, so a real signal is required.
  EXPECT_GT(peak, 1000);
  // The level element and both actors count, the self-closing one included; the indentation
  // between tags must not count as text.
  EXPECT_EQ(ivar("tags"), 3);
  EXPECT_EQ(ivar("texts"), 1);
  EXPECT_EQ(ivar("found"), 1);
  EXPECT_EQ(ivar("lamp"), 1);
  EXPECT_EQ(ivar("text"), 0) << "the text with its entity decoded";
  EXPECT_EQ(vk_file_getnbhandle(), 0);
}

}  // namespace
