// Frame profiler: the built-in table, nested timers with the inner time taken out, the frame close
// and its 256 ms latch (pushed frame times through the system module's forced timer), the display
// lines, the console display, the screen flush's steps and a program that times itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using clockms = std::chrono::steady_clock;

class ProfileTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_sys_setdebugmode(0);
    vk_profile_install();
    calibrate0 = vk_driver_getfasttimer();
    calibratestart = clockms::now();
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    vk_profile_uninstall();
    vk_plugin_callbackfree();
    vk_sys_setdebugmode(0);
    VkPimTest::TearDown();
  }

  // Fast-timer ticks per millisecond, measured over the test so far (at least 20 ms).
  double ticksperms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t ticks = static_cast<uint32_t>(vk_driver_getfasttimer()) - static_cast<uint32_t>(calibrate0);
    double ms = std::chrono::duration<double, std::milli>(clockms::now() - calibratestart).count();
    return ticks / ms;
  }

  // A frame close that latches (the frame counts 256 ms).
  static void latchframe() {
    vk_sys_forcetimer(256);
    vk_profile_clear();
  }

  static std::string line(int index) {
    vk_tstring text;
    vk_profile_generatedisplaystring(index, text);
    return text;
  }

  static double sleepms(int ms) {
    auto t0 = clockms::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return std::chrono::duration<double, std::milli>(clockms::now() - t0).count();
  }

  int calibrate0 = 0;
  clockms::time_point calibratestart;
};

TEST_F(ProfileTest, BuiltInTableAndNames) {
  const char *names[] = {"Fasttimer", "Timer", "Timercount", "Fps", "Nb facefan", "Nb triangle", "Light",
                         "Render", "Base", "Flush", "Profile", "Nb collision", "Nb colprimitive", "Collision",
                         "Shadow", "Shadow primitive", "Other", "Sector", "Pim instructions", "Sound voices",
                         "Memory", "Vram", "Campos", "Network"};
  ASSERT_EQ(vk_profile_getnbelement(), 24);
  for (int i = 0; i < 24; i++) {
    EXPECT_STREQ(vk_profile_getelementname(i), names[i]);
    EXPECT_EQ(vk_profile_getnamedelement(names[i]), i) << "each constant is the element's index";
  }
  EXPECT_EQ(vk_profile_getnamedelement("fps"), 3);
  EXPECT_EQ(vk_profile_getnamedelement("FPS"), vk_profileelementid_fps);
  EXPECT_EQ(vk_profileelementid_timercount, 2);
  EXPECT_EQ(vk_profileelementid_network, 23);
  EXPECT_EQ(vk_profile_getnamedelement("nothing"), -1);
  EXPECT_EQ(vk_profile_getelementtype(vk_profileelementid_render), vk_profileelementtype_time);
  EXPECT_EQ(vk_profile_getelementtype(vk_profileelementid_campos), vk_profileelementtype_string);
  EXPECT_EQ(vk_profile_getelementtype(vk_profileelementid_memory), vk_profileelementtype_value);
  EXPECT_EQ(vk_profile_getelementname(24), nullptr);
  EXPECT_EQ(vk_profile_getelementname(-1), nullptr);
  EXPECT_EQ(vk_profile_getelementvalue(99), 0);

  std::string longname(80, 'n');
  vk_profile_insertelement(longname.c_str(), vk_profileelementtype_time);
  ASSERT_EQ(vk_profile_getnbelement(), 25);
  EXPECT_EQ(std::string(vk_profile_getelementname(24)), longname.substr(0, 63));
  EXPECT_EQ(vk_profile_getelementtype(24), vk_profileelementtype_time);
}

TEST_F(ProfileTest, DisabledProfilerChangesNothing) {
  EXPECT_EQ(vk_profile_isenabled(), 0);
  vk_profile_beginelementtime(vk_profileelementid_render);
  sleepms(2);
  vk_profile_endelementtime(vk_profileelementid_render);
  vk_profile_setelementcount(vk_profileelementid_nbfacefan, 5);
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_render), 0);
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbfacefan), 0);
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_timer), 0);
  EXPECT_EQ(line(vk_profileelementid_fps), "");
  vk_profile_enable();
  EXPECT_EQ(vk_profile_isenabled(), 1);
  vk_profile_disable();
  EXPECT_EQ(vk_profile_isenabled(), 0);
}

// The updates the engine makes on every query, through the profiler's installs and uninstalls:
// without a table they do nothing (and read none), with one they count from the install on.
TEST_F(ProfileTest, UpdatesCountOnlyWhileTheTableExists) {
  const bool installed[] = {false, true, false, false, true, true};
  for (size_t k = 0; k < sizeof installed / sizeof installed[0]; k++) {
    SCOPED_TRACE(k);
    vk_profile_uninstall();
    if (installed[k]) vk_profile_install();
    vk_profile_enable();
    vk_profile_addelementcount(vk_profileelementid_nbcollision, 7);
    vk_profile_addelementcount(vk_profileelementid_nbcollision, 5);
    vk_profile_addelementcount(vk_profileelementid_nbcolprimitive, -3);  // negative counts are ignored
    vk_profile_beginelementtime(vk_profileelementid_collision);
    vk_profile_beginelementtime(vk_profileelementid_collision);
    vk_profile_endelementtime(vk_profileelementid_collision);
    sleepms(2);
    vk_profile_endelementtime(vk_profileelementid_collision);
    latchframe();
    EXPECT_EQ(vk_profile_getnbelement(), installed[k] ? 24 : 0);
    EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbcollision), installed[k] ? 12 : 0);
    EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive), 0);
    if (installed[k])
      EXPECT_GT(vk_profile_getelementvalue(vk_profileelementid_collision), 0) << "the outer pair closed the timer";
    else
      EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_collision), 0);
  }
}

TEST_F(ProfileTest, FramesOf16msLatchOnEvery16thFrame) {
  vk_profile_enable();
  vk_sys_forcetimer(16);
  for (int frame = 1; frame <= 32; frame++) {
    vk_profile_setelementcount(vk_profileelementid_nbfacefan, frame);
    vk_profile_addelementcount(vk_profileelementid_nbtriangle, 2);
    vk_profile_addelementcount(vk_profileelementid_nbtriangle, -5);  // ignored
    vk_profile_clear();
    int expected = frame < 16 ? 0 : frame < 32 ? 16 : 32;
    ASSERT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbfacefan), expected) << "frame " << frame;
    // A counter restarts every frame: the latched frame's own count, not a sum.
    ASSERT_EQ(vk_profile_getelementvalue(vk_profileelementid_nbtriangle), frame < 16 ? 0 : 2) << "frame " << frame;
  }
  // The frame-time values of the latched frame.
  int timer = vk_driver_gettimer();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_timer), timer);
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_fps), static_cast<int>(1000.0f / timer));
  EXPECT_GT(vk_profile_getelementvalue(vk_profileelementid_fasttimer), 0);
  EXPECT_GE(vk_profile_getelementvalue(vk_profileelementid_other), 0);
  EXPECT_LE(vk_profile_getelementvalue(vk_profileelementid_other),
            vk_profile_getelementvalue(vk_profileelementid_fasttimer));
}

// The instruction count comes from the counter the machine registers: read once per frame close,
// held at the largest element value, 0 while none is registered.
uint32_t g_counted;
int g_counterreads;
uint32_t testcounter() {
  g_counterreads++;
  return g_counted;
}

TEST_F(ProfileTest, InstructionCountIsReadOncePerFrameCloseThroughTheRegisteredCounter) {
  vk_profile_enable();
  struct {
    uint32_t counted;
    int shown;
  } cases[] = {{0, 0}, {1234, 1234}, {0x7fffffffu, 0x7fffffff}, {0x80000000u, 0x7fffffff}, {0xffffffffu, 0x7fffffff}};
  vk_profile_setinstructioncounter(testcounter);
  for (const auto &c : cases) {
    g_counted = c.counted;
    g_counterreads = 0;
    latchframe();
    EXPECT_EQ(g_counterreads, 1) << c.counted;
    EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_piminstructions), c.shown) << c.counted;
  }
  vk_profile_setinstructioncounter(nullptr);
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_piminstructions), 0);
  // The machine's install registers its own counter again.
  vk_pim_install();
  g_counterreads = 0;
  latchframe();
  EXPECT_EQ(g_counterreads, 0);
}

TEST_F(ProfileTest, MemoryKeepsItsValueBetweenSamples) {
  vk_profile_enable();
  vk_profile_setelementcount(vk_profileelementid_sector, 7);
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_sector), 7);
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_memory), 0) << "sampled at the 16th latch only";
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_sector), 0) << "counters restart each frame";
  for (int i = 3; i < 16; i++) latchframe();
  int used = vk_lowmem_getused();
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_memory), used);
  void *block = vk_mem_alloc(100000, VK_HERE);
  for (int i = 0; i < 15; i++) {
    latchframe();
    ASSERT_EQ(vk_profile_getelementvalue(vk_profileelementid_memory), used) << "latch " << i;
  }
  int more = vk_lowmem_getused();
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_memory), more);
  EXPECT_GT(more, used);
  vk_mem_dealloc(block, VK_HERE);
}

TEST_F(ProfileTest, TimerBegunAndEndedTwiceCountsOnce) {
  vk_profile_enable();
  vk_profile_clear();
  auto t0 = clockms::now();
  vk_profile_beginelementtime(vk_profileelementid_light);
  vk_profile_beginelementtime(vk_profileelementid_light);
  sleepms(5);
  vk_profile_endelementtime(vk_profileelementid_light);
  sleepms(3);
  vk_profile_endelementtime(vk_profileelementid_light);
  double span = std::chrono::duration<double, std::milli>(clockms::now() - t0).count();
  latchframe();
  double perms = ticksperms();
  double measured = vk_profile_getelementvalue(vk_profileelementid_light) / perms;
  EXPECT_GE(measured, 8.0 - 0.5);
  EXPECT_LE(measured, span + 0.5);
  // An end without a begin leaves the nesting at 0 (it ends as an outermost end would): the next
  // frame's pair times as usual.
  vk_profile_endelementtime(vk_profileelementid_light);
  latchframe();
  // The pair times at least the sleep and at most the clock around the pair (a busy or emulated
  // machine can spend a while in the begin and the end themselves).
  auto a = clockms::now();
  vk_profile_beginelementtime(vk_profileelementid_light);
  double slept = sleepms(2);
  vk_profile_endelementtime(vk_profileelementid_light);
  double around = std::chrono::duration<double, std::milli>(clockms::now() - a).count();
  latchframe();
  double again = vk_profile_getelementvalue(vk_profileelementid_light) / perms;
  EXPECT_GE(again, slept - 0.5);
  EXPECT_LE(again, around + 0.5);
}

TEST_F(ProfileTest, InnerTimeIsTakenOutOfTheOuterTimer) {
  vk_profile_enable();
  vk_profile_clear();
  auto t0 = clockms::now();
  vk_profile_beginelementtime(vk_profileelementid_base);
  double before = sleepms(3);
  auto i0 = clockms::now();
  vk_profile_beginelementtime(vk_profileelementid_collision);
  double inner = sleepms(4);
  vk_profile_endelementtime(vk_profileelementid_collision);
  double innerspan = std::chrono::duration<double, std::milli>(clockms::now() - i0).count();
  double after = sleepms(3);
  vk_profile_endelementtime(vk_profileelementid_base);
  double outer = std::chrono::duration<double, std::milli>(clockms::now() - t0).count();
  latchframe();
  double perms = ticksperms();
  double base = vk_profile_getelementvalue(vk_profileelementid_base) / perms;
  double collision = vk_profile_getelementvalue(vk_profileelementid_collision) / perms;
  // Each timer between what was slept inside it and the clock around it (the begins and ends
  // themselves take a while on a busy or emulated machine); the outer one without the inner.
  EXPECT_GE(collision, inner - 0.5);
  EXPECT_LE(collision, innerspan + 0.5);
  EXPECT_GE(base, before + after - 0.5);
  EXPECT_LE(base, outer - collision + 0.5);
  EXPECT_GE(collision, 4.0 - 0.5);
  EXPECT_GE(base, 6.0 - 0.5);
  // Both shares appear in the display lines against the frame's ticks.
  EXPECT_NE(line(vk_profileelementid_collision).find("Collision: "), std::string::npos);
  EXPECT_NE(line(vk_profileelementid_collision).find("%)"), std::string::npos);
}

TEST_F(ProfileTest, LockFreezesTheElements) {
  vk_profile_enable();
  vk_profile_lock();
  vk_profile_setelementcount(vk_profileelementid_sector, 3);
  vk_profile_setelementstring(vk_profileelementid_campos, "frozen");
  vk_profile_beginelementtime(vk_profileelementid_shadow);
  vk_profile_unlock();
  vk_profile_endelementtime(vk_profileelementid_shadow);  // the begin counted its nesting only
  vk_profile_lock();
  latchframe();  // no frame close while locked
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_timer), 0);
  vk_profile_unlock();
  vk_profile_unlock();  // not locked: the counter stays at 0
  vk_profile_setelementcount(vk_profileelementid_sector, 4);
  vk_profile_setelementstring(vk_profileelementid_campos, "x=1, y=2");
  latchframe();
  EXPECT_EQ(vk_profile_getelementvalue(vk_profileelementid_sector), 4);
  EXPECT_EQ(line(vk_profileelementid_campos), "Campos: x=1, y=2");
}

TEST_F(ProfileTest, DisplayLines) {
  vk_profile_enable();
  vk_profile_setelementcount(vk_profileelementid_nbfacefan, 1234);
  vk_profile_setelementstring(vk_profileelementid_network, std::string(90, 'w').c_str());
  vk_profile_beginelementtime(vk_profileelementid_render);
  sleepms(2);
  vk_profile_endelementtime(vk_profileelementid_render);
  latchframe();
  EXPECT_EQ(line(vk_profileelementid_nbfacefan), "Nb facefan: 1234");
  EXPECT_EQ(line(vk_profileelementid_network), "Network: " + std::string(63, 'w'));
  int render = vk_profile_getelementvalue(vk_profileelementid_render);
  int frame = vk_profile_getelementvalue(vk_profileelementid_fasttimer);
  vk_tstring percent;
  vk_str_floattodec(percent, static_cast<float>(render) * 100.0f / static_cast<float>(frame));
  EXPECT_EQ(line(vk_profileelementid_render), "Render: " + std::to_string(render) + " (" + percent + "%)");
  EXPECT_EQ(line(99), "");
  // Without a latched frame a timer's share is 0%.
  vk_profile_uninstall();
  vk_profile_install();
  vk_profile_enable();
  EXPECT_EQ(line(vk_profileelementid_flush), "Flush: 0 (0%)");
}

TEST_F(ProfileTest, ConsoleDisplayPrintsEvery1024thCall) {
  vk_profile_enable();
  latchframe();
  std::string out = vk_test_capture([] {
    for (int i = 0; i < 1023; i++) vk_profile_displayconsole();
  });
  EXPECT_EQ(out, "");
  out = vk_test_capture([] { vk_profile_displayconsole(); });
  std::vector<std::string> lines = vk_test_lines(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].rfind("Fasttimer: ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("Fps: ", 0), 0u);
  // At a non-zero debug level every element is shown.
  vk_sys_setdebugmode(1);
  out = vk_test_capture([] {
    for (int i = 0; i < 1024; i++) vk_profile_displayconsole();
  });
  lines = vk_test_lines(out);
  ASSERT_EQ(lines.size(), 25u) << out;
  EXPECT_EQ(lines[24].rfind("Network: ", 0), 0u);
  vk_sys_setdebugmode(0);
  vk_profile_disable();
  out = vk_test_capture([] {
    for (int i = 0; i < 2048; i++) vk_profile_displayconsole();
  });
  EXPECT_EQ(out, "");
}

TEST_F(ProfileTest, FlushStepsTimeThePresentationAndCloseTheFrame) {
  vk_profile_enable();
  vk_sys_forcetimer(256);
  vk_driver_installkeyboard();
  auto before = clockms::now();
  vk_profile_flushbegin();  // closes the frame before the presentation
  double presented = sleepms(3);
  vk_profile_flushend();
  double around = std::chrono::duration<double, std::milli>(clockms::now() - before).count();
  vk_driver_uninstallkeyboard();
  vk_profile_clear();
  double perms = ticksperms();
  double flush = vk_profile_getelementvalue(vk_profileelementid_flush) / perms;
  // The flush holds the presentation and lies inside what was measured around it (on a busy
  // machine the two can be far apart, so the bounds are these, not a fixed margin).
  EXPECT_GE(flush, presented - 0.25);
  EXPECT_LE(flush, around + 0.25);
  // Not timed a second time by the elements around the flush.
  EXPECT_LE(vk_profile_getelementvalue(vk_profileelementid_other),
            vk_profile_getelementvalue(vk_profileelementid_fasttimer) -
                vk_profile_getelementvalue(vk_profileelementid_flush));
}

TEST_F(ProfileTest, ProgramTimesALoopAndPrintsTheLine) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_profile_importcb, 1);
  vk_plugin_callbackinsert("vk_pim_importcb", vk_sys_importcb, 1);
  vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class timed
import morvelanvk
var i int 0
var line long 0
var render int -1
var value int 0
var name long 0
main:
  pushstring line
  callcfunction vk_profile_enable
  callcfunction vk_profile_getnamedelement, "render"
  mov render, $d0
  callcfunction vk_profile_beginelementtime, render
  mov i, 0
again:
  add i, 1
  iflow i, 200000, again
  callcfunction vk_profile_endelementtime, render
  callcfunction vk_profile_setelementstring, 22, "looped"
  callcfunction vk_sys_forcetimer, 256
  callcfunction vk_profile_clear
  callcfunction vk_profile_getelementvalue, render
  mov value, $d0
  callcfunction vk_profile_getelementname, render
  mov name, $a0
  callcfunction vk_profile_generatedisplaystring, render, line
  callcfunction vk_driver_printconsol, line
  callcfunction vk_profile_generatedisplaystring, 22, line
  callcfunction vk_driver_printconsol, line
  callcfunction vk_profile_generatedisplaystring, render, 0
  popstring
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("render"), 7);
  EXPECT_GT(ivar("value"), 0);
  EXPECT_EQ(ivar("value"), vk_profile_getelementvalue(vk_profileelementid_render));
  EXPECT_EQ(vk_wordtoptr(var("name")->value[0]), vk_profile_getelementname(7));
  EXPECT_NE(out.find("Render: " + std::to_string(ivar("value")) + " ("), std::string::npos) << out;
  EXPECT_NE(out.find("Campos: looped"), std::string::npos) << out;
  // A null text is reported; the script goes on.
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  // The machine's instructions of the frame were counted.
  EXPECT_GT(vk_profile_getelementvalue(vk_profileelementid_piminstructions), 400000);
}

}  // namespace
