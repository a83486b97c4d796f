// The level camera and fog: the camera's known cases and a float model of its moves, the fog's
// fade step by step at fast and slow frames, enable without a fade, disable, values at the ends of
// the int range, and the same operations from a script with good and bad bases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "game/vk_base.h"
#include "math/vk_math.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Drives the camera and fog of one base and checks them through the getters, the fog fields and
// the step results. The fixture makes a new base for each test and frees the one its member holds
// at the end, so a test may swap it. A camera move adds to the stored position, so position and
// angles are set before it. A fading step depends on the frame time, so the timer is forced before
// stepping. Fog state 1 is a running fade, 2 a steady fog and 0 no fog.
class BaseCameraTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_base_setservices(nullptr);
    base = vk_base_new();
  }
  void TearDown() override {
    // The forced frame time belongs to no base and would outlast the test: the two native fog
    // tests end with 1000 and 30 in force.
    vk_sys_forcetimer(0);
    vk_test_capture([&] { vk_base_free(base); });
    vk_base_setservices(nullptr);
    VkEngineTest::TearDown();
  }
  std::vector<float> pos() {
    std::vector<float> p(3);
    vk_base_getcamerapos(base, &p[0], &p[1], &p[2]);
    return p;
  }
};

TEST_F(BaseCameraTest, KnownMovesTargetsAndFollows) {
  struct row {
    int ang[3];
    float v[3], want[3];
  } moves[] = {
      {{0, 0, 0}, {0, 0, 10}, {0, 0, -10}},
      {{0, 0, 0}, {10, 0, 0}, {-10, 0, 0}},
      {{0, 0, 0}, {0, 10, 0}, {0, -10, 0}},
      {{0, 8192, 0}, {0, 0, 10}, {0, 0, -10}},  // a whole turn is no turn
  };
  for (const row &r : moves) {
    // A move adds to the stored position, so each row starts again at the origin. Without this the
    // second row would begin at (0, 0, -10), where the first one ended.
    vk_base_setcamerapos(base, 0, 0, 0);
    vk_base_setcameraang(base, r.ang[0], r.ang[1], r.ang[2]);
    vk_base_movecamera(base, r.v[0], r.v[1], r.v[2]);
    std::vector<float> p = pos();
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], r.want[i], 1e-4) << "move " << r.ang[1] << " axis " << i;
  }
  // Angles are stored as given, unmasked.
  vk_base_setcameraang(base, 9000, -5, 70000);
  int a[3];
  vk_base_getcameraang(base, &a[0], &a[1], &a[2]);
  // Angles reduced to one turn of 8192 would read 808, 8187 and 4464 here.
  EXPECT_EQ(a[0], 9000);
  EXPECT_EQ(a[1], -5);
  EXPECT_EQ(a[2], 70000);

  float f[3] = {0, 0, 0};
  // At angles 0 the last two arguments land on y and z: 0 + 50 and 0 + 100. The target goes in by
  // address and comes back holding the camera's place, so a caller that still needs the target
  // must pass a copy.
  vk_base_setcamerafollow(base, &f[0], &f[1], &f[2], 0, 0, 0, 50, 100);
  EXPECT_EQ(pos(), (std::vector<float>{0, 50, 100}));
  EXPECT_EQ(std::vector<float>(f, f + 3), (std::vector<float>{0, 50, 100}));
  // Before the follow the camera held 9000, -5 and 70000, so zeros show that the follow stores its
  // own angles too.
  vk_base_getcameraang(base, &a[0], &a[1], &a[2]);
  EXPECT_EQ(a[0] | a[1] | a[2], 0);

  int ax = -1, ay = -1, wx = 0, wy = 0;
  vk_base_setcameratarget(base, 1, 2, 3, 11, 2, 3, &ax, &ay, 77);
  // The expected angles come from the math library with the same eye and target, so this checks
  // the order of the arguments and where the results go, not the angle formula itself.
  vk_math_vectortoangle(1, 2, 3, 11, 2, 3, &wx, &wy);
  EXPECT_EQ(pos(), (std::vector<float>{1, 2, 3}));
  vk_base_getcameraang(base, &a[0], &a[1], &a[2]);
  EXPECT_EQ(ax, wx);
  EXPECT_EQ(ay, wy);
  EXPECT_EQ(a[0], wx);
  EXPECT_EQ(a[1], wy);
  EXPECT_EQ(a[2], 77);

  EXPECT_EQ(vk_base_getcamerasector(base), -1);
  // A null base: getters give zeros (and -1 for the sector), the others touch nothing.
  float z[3] = {5, 5, 5};
  // Both arrays start at 5, so the zeros below must have been written by the getters.
  int za[3] = {5, 5, 5};
  vk_base_getcamerapos(nullptr, &z[0], &z[1], &z[2]);
  vk_base_getcameraang(nullptr, &za[0], &za[1], &za[2]);
  EXPECT_EQ(std::vector<float>(z, z + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(za[0] | za[1] | za[2], 0);
  EXPECT_EQ(vk_base_getcamerasector(nullptr), -1);
  vk_base_movecamera(nullptr, 1, 2, 3);
  // A follow that ran would leave a height and distance of 4 and 5 in z, which holds zeros by now.
  vk_base_setcamerafollow(nullptr, &z[0], &z[1], &z[2], 1, 2, 3, 4, 5);
  vk_base_setcameratarget(nullptr, 0, 0, 0, 1, 1, 1, &za[0], &za[1], 0);
  EXPECT_EQ(std::vector<float>(z, z + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(za[0] | za[1], 0);
}

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have
// Nine significant digits are enough to tell any two single floats apart, so comparing the texts
// compares the values exactly, with no tolerance.
std::string exact(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// Each case runs in the engine and is written as one line of model input in the same pass, so
// output line i of the model belongs to mine[i]. Even cases are moves, odd ones follows. The fixed
// seed repeats the cases on a given standard library.
TEST_F(BaseCameraTest, RandomMovesAndFollowsEqualTheFloatModel) {
  std::mt19937 rng(82);
  // The range is more than two turns of 8192 either way, so negative angles and angles beyond a
  // turn both occur.
  std::uniform_int_distribution<int> ang(-20000, 20000);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  std::ostringstream in;
  std::vector<std::string> mine;
  // The model gets the engine's own cosines and sines, so a difference can only come from the
  // arithmetic done with them. The trailing space lets calls be chained.
  auto cs = [&](int a) { return exact(vk_math_getfcos(a)) + " " + exact(vk_math_getfsin(a)) + " "; };
  for (int i = 0; i < 5000; i++) {
    int a[3] = {ang(rng), ang(rng), ang(rng)};
    float p[3] = {coord(rng), coord(rng), coord(rng)}, v[3] = {coord(rng), coord(rng), coord(rng)};
    float r[3];
    if (i % 2 == 0) {
      vk_base_setcamerapos(base, p[0], p[1], p[2]);
      vk_base_setcameraang(base, a[0], a[1], a[2]);
      vk_base_movecamera(base, v[0], v[1], v[2]);
      vk_base_getcamerapos(base, &r[0], &r[1], &r[2]);
      in << "move " << cs(a[0]) << cs(a[1]) << cs(a[2]);
      for (float x : p) in << exact(x) << " ";
      for (float x : v) in << exact(x) << " ";
    } else {
      // The follow overwrites its target, and p is still needed below as the model's input.
      float f[3] = {p[0], p[1], p[2]};
      // The third angle goes to the engine but not into the model's line, so the camera's place
      // must not depend on it.
      vk_base_setcamerafollow(base, &f[0], &f[1], &f[2], a[0], a[1], a[2], v[0], v[1]);
      vk_base_getcamerapos(base, &r[0], &r[1], &r[2]);
      EXPECT_TRUE(f[0] == r[0] && f[1] == r[1] && f[2] == r[2]) << "follow writes the camera back, case " << i;
      in << "follow " << cs(a[0]) << cs(a[1]);
      for (float x : p) in << exact(x) << " ";
      in << exact(v[0]) << " " << exact(v[1]);
    }
    in << "\n";
    mine.push_back(exact(r[0]) + " " + exact(r[1]) + " " + exact(r[2]));
  }
  // The process id keeps test processes that run side by side from sharing files.
  std::string stem = vk_test_binarydir() + "/tests/basecamera_" + std::to_string(getpid());
  std::string input = stem + "_in", output = stem + "_out";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before python opens it.
  std::ofstream(input) << in.str();
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/basecameramodel.py " + input + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(output);
  int i = 0, differ = 0;
  for (std::string line; std::getline(result, line); i++) {
    // Checked before mine[i] is read, so surplus model lines cannot index past the end.
    ASSERT_LT(i, 5000);
    // The count goes up for each differing line, but only the first five are printed.
    if (line != mine[i] && differ++ < 5) ADD_FAILURE() << "case " << i << "\nmodel  " << line << "\nengine " << mine[i];
  }
  EXPECT_EQ(i, 5000);
  EXPECT_EQ(differ, 0);
  unlink(input.c_str());
  unlink(output.c_str());
}
#endif

// Steps the fog n display sequences; each entry: drawn, then the depth shown.
std::vector<int> fogframes(vk_tbase *b, int n) {
  std::vector<int> seen;
  for (int i = 0; i < n; i++) {
    // The step comes first, so the depth pushed after it is the one this frame shows, not the
    // starting one.
    seen.push_back(vk_base_stepfog(b));
    seen.push_back(b->fogcurrent[0]);
  }
  return seen;
}

// A step shrinks with the distance left. In the first row 16 to go moves the depth by 2, and 10 to
// go (depth 6) by 1. At depth 11 the remaining 5 give a step that rounds to 0, so nothing moves:
// that frame jumps to 16 and the state becomes 2.
TEST_F(BaseCameraTest, FogFadesByFrameTime) {
  struct row {
    const char *what;
    int timer, fadefactor, frames;
    std::vector<int> want;  // drawn, depth for each frame
    int state;
  } rows[] = {
      {"17 ms frames: steps of 6", 17, 16, 10, {1, 2, 1, 4, 1, 6, 1, 7, 1, 8, 1, 9, 1, 10, 1, 11, 1, 16, 1, 16}, 2},
      {"22 ms frames: one frame", 22, 16, 2, {1, 16, 1, 16}, 2},
      {"slower still", 500, 16, 2, {1, 16, 1, 16}, 2},
      {"no fade", 17, 0, 2, {1, 16, 1, 16}, 2},
  };
  for (const row &r : rows) {
    // Each row needs a fog that starts at depth 0. On the old base the second row would start at
    // 16, already at its target.
    vk_test_capture([&] { vk_base_free(base); });
    base = vk_base_new();
    vk_sys_forcetimer(r.timer);
    vk_base_enablefog(base, 16, 0, 0, 0, 0, 0, 0, 0, r.fadefactor);
    EXPECT_EQ(base->fogstate, r.fadefactor ? 1 : 2) << r.what;
    EXPECT_EQ(fogframes(base, r.frames), r.want) << r.what;
    EXPECT_EQ(base->fogstate, r.state) << r.what;
  }
  // Every value fades, colour included; the fade ends when no value moves any more.
  vk_sys_forcetimer(17);
  vk_base_enablefog(base, 16, 4, 4, 200, 200, 255, 255, 255, 0);
  EXPECT_EQ(base->fogstate, 2);
  EXPECT_EQ(std::vector<int>(base->fogcurrent, base->fogcurrent + 8), (std::vector<int>{16, 4, 4, 200, 200, 255, 255, 255}));
  // Disable: a fade to depth 0 and black, the last fading frame drawn with depth 0, then off.
  vk_base_disablefog(base);
  EXPECT_EQ(base->fogstate, 1);
  // Disable brings its own fade factor: the enable before it passed 0 and still the fog fades out.
  EXPECT_EQ(base->fogfadefactor, 16);
  // Depth and colour get new targets; the four values between them keep theirs and so do not move.
  EXPECT_EQ(std::vector<int>(base->fogtarget, base->fogtarget + 8), (std::vector<int>{0, 4, 4, 200, 200, 0, 0, 0}));
  int frames = 0;
  // The limit of 100 turns a fade that never ends into a failure instead of a hang.
  while (base->fogstate == 1 && frames < 100) {
    // The state is read before the step, so this also covers the step that switches the fog off:
    // it still returns 1.
    EXPECT_EQ(vk_base_stepfog(base), 1);
    frames++;
  }
  EXPECT_LT(frames, 100);
  EXPECT_EQ(base->fogstate, 0);
  EXPECT_EQ(base->fogcurrent[0], 0);
  EXPECT_EQ(base->fogcurrent[5], 0);
  EXPECT_EQ(vk_base_stepfog(base), 0) << "off draws nothing";
  // Values at the ends of the int range fade without overflow.
  vk_base_enablefog(base, INT_MIN, 0, 0, 0, 0, 0, 0, 0, 0);
  // The call before had no fade and put the depth at INT_MIN. The way to INT_MAX is 2147483647 +
  // 2147483648 = 4294967295, too large for an int, so the step has to be worked out in a wider
  // type.
  vk_base_enablefog(base, INT_MAX, 0, 0, 0, 0, 0, 0, 0, 16);
  vk_sys_forcetimer(1000);  // one step: the whole difference, 2^32 - 1
  EXPECT_EQ(vk_base_stepfog(base), 1);
  EXPECT_EQ(base->fogcurrent[0], INT_MAX);
  // A null base: nothing.
  vk_base_enablefog(nullptr, 1, 1, 1, 1, 1, 1, 1, 1, 0);
  vk_base_disablefog(nullptr);
  EXPECT_EQ(vk_base_stepfog(nullptr), 0);
  vk_base_displayfog(nullptr);
}

// The frame steps the fog once in each sequence that draws the world, and not under lockdisplay.
TEST_F(BaseCameraTest, InstalledLevelStepsItsFogInEachSequenceDrawingTheWorld) {
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_TRUE(vk_base_isinstalled(base));
  vk_sys_forcetimer(17);
  vk_base_enablefog(base, 16, 4, 4, 200, 200, 0, 0, 0, 16);
  std::vector<int> depths;
  // The depth is noted after each frame whether or not the fog moved, so a locked frame shows up
  // as a repeated 4.
  auto frame = [&] {
    vk_test_capture([&] { vk_base_manage(base); });
    depths.push_back(base->fogcurrent[0]);
  };
  frame();
  frame();
  vk_base_lockdisplay(base);
  frame();
  vk_base_unlockdisplay(base);
  frame();
  // Mask 6 has bits 1 and 2 set, so one frame takes two steps, 6 to 7 to 8, and the list shows 8
  // after it.
  vk_base_setworld3drendersequence(base, 6);  // sequences 1 and 2 draw the world, 0 does not
  frame();
  // Mask 8 is a single bit, so a frame takes one step again. With two, the first frame would both
  // reach the targets and end the fade, and the state checked after it would already be 0.
  vk_base_setworld3drendersequence(base, 8);
  vk_base_disablefog(base);
  vk_sys_forcetimer(30);  // slow frames: one step reaches the targets, the next ends the fade
  frame();
  EXPECT_EQ(base->fogstate, 1);
  frame();
  EXPECT_EQ(depths, (std::vector<int>{2, 4, 4, 6, 8, 0, 0}));
  EXPECT_EQ(base->fogstate, 0);
  vk_test_capture([&] { vk_base_uninstall(base); });
}

TEST_F(BaseCameraTest, ScriptDrivesCameraAndFogAndRefusesBadBases) {
  vk_pim_install();
  // The import callback has to be in place before the import is processed, as the script's names
  // for the base functions come through it.
  vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class caller
import morvelanvk.vk_base
var b void 0
var n void 0
var x float 0.0
var y float 0.0
var z float 0.0
var ax int 0
var ay int 0
var az int 0
var s int 0
main:
  callcfunction vk_base_setcameraang, b, 0, 0, 0
  callcfunction vk_base_setcamerapos, b, 1.0, 2.0, 3.0
  callcfunction vk_base_movecamera, b, 0.0, 0.0, 10.0
  callcfunction vk_base_getcamerapos, b, x, y, z
  callcfunction vk_base_setcameraang, b, 9000, 1, 2
  callcfunction vk_base_getcameraang, b, ax, ay, az
  callcfunction vk_base_getcamerasector, b
  mov s, $d0
  callcfunction vk_base_enablefog, b, 16, 4, 4, 200, 200, 255, 255, 255, 0
  end 7
nulls:
  callcfunction vk_base_getcamerapos, n, x, y, z
  callcfunction vk_base_setcamerapos, n, 1.0, 2.0, 3.0
  callcfunction vk_base_getcameraang, n, ax, ay, az
  callcfunction vk_base_setcameraang, n, 1, 2, 3
  callcfunction vk_base_getcamerasector, n
  callcfunction vk_base_movecamera, n, 1.0, 1.0, 1.0
  callcfunction vk_base_setcameratarget, n, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, ax, ay, 0
  callcfunction vk_base_setcamerafollow, n, x, y, z, 0, 0, 0, 1.0, 1.0
  callcfunction vk_base_enablefog, n, 16, 4, 4, 200, 200, 255, 255, 255, 0
  callcfunction vk_base_disablefog, n
  end 7
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // Only b gets the base; n stays 0 and serves as the bad base of the second label.
  vk_pim_setvariablevoid(vk_pim_getnamedvariable(c, "b"), base);
  std::string out = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
  EXPECT_EQ(vk_test_executionerrors(out), 0u) << out;
  auto f = [&](const char *name) { return vk_pim_getvariablefloat(vk_pim_getnamedvariable(c, name)); };
  auto i = [&](const char *name) { return vk_pim_getvariableint(vk_pim_getnamedvariable(c, name)); };
  EXPECT_EQ(f("x"), 1.0f);
  EXPECT_EQ(f("y"), 2.0f);
  // The move at angles 0 subtracts its vector: 3 - 10 = -7.
  EXPECT_EQ(f("z"), -7.0f);
  EXPECT_EQ(i("ax"), 9000);
  EXPECT_EQ(i("ay"), 1);
  EXPECT_EQ(i("az"), 2);
  EXPECT_EQ(i("s"), -1);
  EXPECT_EQ(base->fogstate, 2);
  EXPECT_EQ(base->fogcurrent[3], 200);

  out = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "nulls"), 0, 0.0f, nullptr); });
  // The label makes ten calls on the null base. Ten errors mean that each call reported once and
  // that the script ran on after each.
  EXPECT_EQ(vk_test_executionerrors(out), 10u) << out;
  // Unlike the native getter, which writes zeros for a null base, the script call leaves its
  // variables as they were.
  EXPECT_EQ(i("ax"), 9000) << "nothing touched";
  vk_test_capture([&] {
    vk_pim_freelink(c);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
  });
}

}  // namespace
