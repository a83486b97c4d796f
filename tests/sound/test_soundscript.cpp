// Scripts drive the sound modules through their bound operations: a program fills mixer voices,
// plays them and hands the mixed output to the driver's stream frame by frame (heard through
// SDL's disk audio driver and compared with the mixing law); another loads, crunches and edits a
// sound and meets the null-object reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_teststream.h"
#include "driver/vk_driversound.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundmixer.h"
#include "sound/vk_soundtest.h"

namespace {

using namespace soundtest;

class SoundScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_sound_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_soundmixer_importcb, 1);
    vk_soundmixer_install();
  }
  void TearDown() override {
    vk_soundmixer_reset();
    VkPimTest::TearDown();
  }
};

// Two voices: a looping mono ramp at the output rate, volume 200 and panning 60, and a stereo
// one-shot at half the rate; each frame the next 1024 mixed frames go to the stream.
const char kmixer[] = R"(
class program
import morvelanvk
var block long 0
var p long 0
var i int 0
var v int 0
var b int 0
var frames int 0
main:
  mov block, $a0
  mov b, 0
  mov frames, 0
  callcfunction vk_soundmixer_setvoicebuffersize, 65536
  callcfunction vk_soundmixer_init, 8192, 44100
  callcfunction vk_soundmixer_allocvoice, 0, 0, 6000
  mov p, $a0
  mov v, -3000
  mov i, 0
ramp0:
  mov p.int16, v
  add p, 2
  add v, 2
  add i, 1
  iflow i, 3000, ramp0
  callcfunction vk_soundmixer_allocvoice, 1, 1, 4000
  mov p, $a0
  mov v, 100
  mov i, 0
ramp1:
  mov p.int16, v
  add p, 2
  add v, 3
  add i, 1
  iflow i, 2000, ramp1
  callcfunction vk_soundmixer_playvoice, 0, 0, 44100, 200, 60, 8
  callcfunction vk_soundmixer_playvoice, 1, 0, 22050, 255, 0, 0
  callcfunction vk_driver_soundinit
  ifnotequ $d0, 0, fail
  gosub mix
  callcfunction vk_driver_soundinitdoublebuffer, block, 44100, 1, 4096, 255, 0
  ifnotequ $d0, 0, fail
  gosub mix
  mov b, 1
frame:
  callcfunction vk_driver_readinput
  add frames, 1
  ifgreat frames, 20000, fail
  callcfunction vk_driver_soundwritedoublebuffer, block, 255, 0
  ifnotequ $d0, 1, frame
  add b, 1
  gosub mix
  iflow b, 10, frame
  callcfunction vk_driver_soundreset
  end 1
fail:
  end 0
mix:
  callcfunction vk_soundmixer_update, 1024
  callcfunction vk_soundmixer_getoutput, block, 16, 1
  ret
)";

// The output is read back from SDL's disk audio driver, which the Linux builds have.
#ifndef _WIN32
TEST_F(SoundScriptTest, ProgramMixesVoicesIntoTheStream) {
  std::string file = tmppath("mixscript.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  static int16_t block[2048];
  vk_tpim *c = vk_test_pimbuild(kmixer);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);

  std::vector<int16_t> ramp0, ramp1;
  for (int i = 0; i < 3000; i++) ramp0.push_back(static_cast<int16_t>(-3000 + 2 * i));
  for (int i = 0; i < 2000; i++) ramp1.push_back(static_cast<int16_t>(100 + 3 * i));
  std::vector<modelvoice> model = {{{ramp0, 0, 44100, 200, 60, 1, 0}, 0}, {{ramp1, 1, 22050, 255, 0, 0, 0}, 0}};
  std::vector<int16_t> want;
  for (int b = 0; b < 8; b++) {
    std::vector<int> l, r;
    modelupdate(model, 44100, 1024, l, r);
    for (int i = 0; i < 1024; i++) want.push_back(static_cast<int16_t>(l[i])), want.push_back(static_cast<int16_t>(r[i]));
  }
  // Eight blocks have played whole when the program stops the output.
  vk_test_streamatpaces(40, [&] {
    vk_soundmixer_reset();
    vk_soundmixer_install();
    vk_streamheard h;
    EXPECT_EQ(run(c, "main", 0, 0.0f, block), 0);
    if (ivar("b") != 10) h.difference = "the program failed after " + std::to_string(ivar("frames")) + " frames";
    std::vector<uint8_t> bytes = readfile(file);
    unlink(file.c_str());
    if (!h.difference.empty()) return h;
    const auto *s = reinterpret_cast<const int16_t *>(bytes.data());
    size_t n = bytes.size() / 2, first = 0;
    while (first < n && s[first] == 0) first++;
    first &= ~size_t(1);
    return vk_test_streamcompare(s + first, n - first, want, 2 * 1024);
  });
}
#endif

const char ksound[] = R"(
class program
import morvelanvk
var s long 0
var n int 0
var crunch int 0
var size int 0
var left int 0
var right int 0
var freed int 0
var voice int 0
main:
  callcfunction vk_sound_create, "edited", 22050, 1, 100
  mov s, $a0
  callcfunction vk_sound_generatesinus, s, 441.0, 8000.0
  callcfunction vk_sound_crunch, s, 4
  callcfunction vk_sound_getcrunch, s
  mov crunch, $d0
  callcfunction vk_sound_setsample, s, 3, 700, -700
  callcfunction vk_sound_getsample, s, 3, left, right
  callcfunction vk_sound_insertsample, s, 10, 0
  callcfunction vk_sound_getnbsample, s
  mov n, $d0
  callcfunction vk_sound_getsize, s
  mov size, $d0
  callcfunction vk_sound_free, s
  callcfunction vk_sound_free, 0
  mov freed, $d0
  callcfunction vk_sound_playvoice2d, 0, 255, 256, 0, 4
  mov voice, $d0
  end 1
)";

TEST_F(SoundScriptTest, ProgramEditsASound) {
  vk_tpim *c = vk_test_pimbuild(ksound);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c, "main"), 0); });
  EXPECT_EQ(ivar("crunch"), 4);
  EXPECT_EQ(ivar("left"), 700);
  EXPECT_EQ(ivar("right"), -700);
  EXPECT_EQ(ivar("n"), 110);
  EXPECT_EQ(ivar("size"), 440);
  EXPECT_EQ(ivar("freed"), -1);
  EXPECT_EQ(ivar("voice"), -1);
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
}

}  // namespace
