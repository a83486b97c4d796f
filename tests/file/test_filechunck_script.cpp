// Chunk files as scripts use them: a chunk written and read back through the bound operations,
// out-values written into script variables, and a null buffer reported.
#include <gtest/gtest.h>

#include <string>

#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Writes an int and a float into a chunk from a script, then reads them back through the same file
// handle. The test opens the handle in C++ and pastes its number into the script source, so the
// file must be open before the script is built, and C++ closes it after the run.
class ChunkScriptTest : public VkPimTest {
 protected:
  void TearDown() override {
    unlink(name.c_str());
    VkPimTest::TearDown();
  }
  // The process id keeps test processes running at the same time off each other's file.
  std::string name = "/tmp/vkchunkscript" + std::to_string(getpid()) + ".bin";
};

TEST_F(ChunkScriptTest, WriteAndReadBack) {
  int h = -1;
  vk_file_open(name.c_str(), &h, 0);
  ASSERT_GE(h, 0);
  vk_plugin_callbackinsert("vk_pim_importcb", vk_filechunck_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class chunks
import morvelanvk.vk_filechunck
var h int )" + std::to_string(h) + R"(
var size int 0
var start int 0
var value int 0
var f float 0.0
var name long 0
var count int 0
var nullread int 5
main:
  callcfunction vk_filechunck_openwrite, h, "FLAG"
  callcfunction vk_filechunck_writeint, h, 7
  callcfunction vk_filechunck_writefloat, h, 2.5
  callcfunction vk_filechunck_close, h
  mov size, $d0
  callcfunction vk_filechunck_openread, h, size, "flag", 0
  mov start, $d0
  callcfunction vk_filechunck_seek, h, 8, 0
  callcfunction vk_filechunck_readint, h, value
  mov count, $d0
  callcfunction vk_filechunck_readfloat, h, f
  callcfunction vk_filechunck_read, h, 0, 4
  mov nullread, $d0
  callcfunction vk_filechunck_close, h
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  vk_file_close(h);
  // 8 header bytes plus 4 for the int and 4 for the float; the script seeks to 8 to skip that
  // header.
  EXPECT_EQ(ivar("size"), 16);
  EXPECT_EQ(ivar("start"), 0);
  EXPECT_EQ(ivar("value"), 7);
  EXPECT_EQ(ivar("count"), 4);
  EXPECT_FLOAT_EQ(fvar("f"), 2.5f);
  // The variable starts at 5, so -1 shows that the call with the null buffer returned a failure.
  EXPECT_EQ(ivar("nullread"), -1);
  EXPECT_NE(out.find("Error C file:\"vk_filechunck.cpp\""), std::string::npos) << out;
}

}  // namespace
