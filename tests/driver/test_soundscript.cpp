// A pim program feeds the sound stream from its frame loop through the bound driver operations:
// the ramp it writes in halves is heard unbroken, with no gap and no repeat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_teststream.h"
#include "driver/vk_driversound.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

class SoundScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
  }
};

// Each frame the program offers the next block of 2048 ramp values (4096 bytes, half the stream
// buffer); a block written, it prepares the following one.
const char kstream[] = R"(
class program
import morvelanvk
var block long 0
var p long 0
var v int 1
var i int 0
var b int 0
var frames int 0
main:
  mov block, $a0
  mov v, 1
  mov b, 0
  mov frames, 0
  callcfunction vk_driver_soundinit
  ifnotequ $d0, 0, fail
  callcfunction vk_driver_issoundenabled
  ifnotequ $d0, 1, fail
  gosub fill
  callcfunction vk_driver_soundinitdoublebuffer, block, 44100, 0, 4096, 255, 0
  ifnotequ $d0, 0, fail
  gosub fill
  mov b, 1
frame:
  callcfunction vk_driver_readinput
  add frames, 1
  ifgreat frames, 20000, fail
  callcfunction vk_driver_soundwritedoublebuffer, block, 255, 0
  ifnotequ $d0, 1, frame
  add b, 1
  gosub fill
  iflow b, 14, frame
  callcfunction vk_driver_soundreset
  callcfunction vk_driver_soundwritedoublebuffer, block, 255, 0
  ifnotequ $d0, -1, fail
  end 1
fail:
  end 0
fill:
  mov p, block
  mov i, 0
fillnext:
  mov p.int16, v
  add p, 2
  add v, 1
  add i, 1
  iflow i, 2048, fillnext
  ret
)";

TEST_F(SoundScriptTest, ProgramFeedsTheStreamFrameByFrame) {
  std::string file = vk_test_binarydir() + "/tests/soundscript_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  static int16_t block[2048];
  vk_tpim *c = vk_test_pimbuild(kstream);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // Twelve blocks have played whole when the program stops the output: the ramp, each value on
  // both channels.
  std::vector<int16_t> want;
  for (int i = 0; i < 12 * 2048; i++) want.insert(want.end(), 2, static_cast<int16_t>(i + 1));
  vk_test_streamatpaces(0, [&] {
    vk_streamheard h;
    EXPECT_EQ(run(c, "main", 0, 0.0f, block), 0);
    if (ivar("b") != 14) h.difference = "the program failed after " + std::to_string(ivar("frames")) + " frames";
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(file.c_str());
    if (!h.difference.empty()) return h;
    const auto *s = reinterpret_cast<const int16_t *>(bytes.data());
    size_t n = bytes.size() / 2, first = 0;
    while (first < n && s[first] == 0) first++;
    first &= ~size_t(1);
    return vk_test_streamcompare(s + first, n - first, want, 2 * 2048);
  });
}

}  // namespace
