// Screen cursors: the state after install and before it, the current cursor's clamp, bitmap
// references, manage frame by frame under a forced frame time (mouse, arrow keys, touch, the
// clamps of both kinds), the bitmap cursor in the draw buffer, the material sprite in the render
// log and the 3D point under a material cursor through the level hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "math/vk_math.h"
#include "screen/vk_screen.h"
#include "ui/vk_cursor.h"

namespace {

// A stand-in level: installed, material "arrow" at index 3, a camera, and a floor that the
// cylinder test hits at z 50 when asked to.
bool g_hit = false;
int levelinstalled() { return 1; }
int levelmaterial(const char *name) { return vk_str_cmpcase(name, "arrow") == 0 ? 3 : -1; }
void levelcamera(float pos[3], int ang[3]) {
  pos[0] = 10, pos[1] = 20, pos[2] = 30;
  ang[0] = 0, ang[1] = 512, ang[2] = 0;
}
int levelcylinder(const float start[3], float radius, float end[3]) {
  EXPECT_EQ(radius, 1.0f);
  EXPECT_EQ(start[0], 10.0f);
  if (!g_hit) return 0;
  end[0] = 1, end[1] = 2, end[2] = 50;
  return 1;
}
const vk_tcursorlevelhooks kLevel = {levelinstalled, levelmaterial, levelcamera, levelcylinder};

class CursorTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    vk_mouse_resetclipping();
    vk_keyboard_install();
    vk_keyboard_setdefaulttranslation();
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_cursor_uninstall();
    vk_cursor_setlevelhooks(nullptr);
    vk_sys_forcetimer(0);
    vk_keyboard_uninstall();
    vk_mouse_uninstall();
    VkRenderTest::TearDown();
  }
  static vk_tbitmap *picture(int size, int red) {
    vk_tbitmap *b = vk_bitmap_create("cursor", size, size, 32);
    vk_bitmap_drawbox(b, 0, 0, size, size, 255, red, 0, 0, 0, 255, 255, 255, 255);
    return b;
  }
};

TEST_F(CursorTest, StateBeforeAndAfterInstallAndTheCurrentClamp) {
  // Before install every answer is 0 and nothing is kept.
  vk_cursor_enable();
  vk_cursor_setpos(0, 5, 5);
  vk_cursor_manage();
  vk_cursor_display();
  EXPECT_EQ(vk_cursor_isenabled(), 0);
  EXPECT_EQ(vk_cursor_getnbcursor(), 0);
  EXPECT_EQ(vk_cursor_getposx(0), 0.0f);
  vk_cursor_uninstall();

  vk_cursor_install();
  EXPECT_EQ(vk_cursor_isenabled(), 1);
  EXPECT_EQ(vk_cursor_isdisplayenabled(), 0);
  EXPECT_EQ(vk_cursor_iscontrolmodeenabled(vk_cursor_flagusemouse), 1);
  EXPECT_EQ(vk_cursor_iscontrolmodeenabled(vk_cursor_flagusekeyboard), 0);
  vk_cursor_enablecontrolmode(2);
  EXPECT_EQ(vk_cursor_isdisplayenabled(), 1);
  vk_cursor_setcurrent(4);
  EXPECT_EQ(vk_cursor_getcurrent(), 0);  // no cursor
  vk_tbitmap *b = picture(8, 255);
  vk_cursor_insert(b, "", 8, 8, 0, 0, 0);
  vk_cursor_insert(b, "", 8, 8, 0, 0, 0);
  EXPECT_EQ(vk_bitmap_getref(b), 2);  // each cursor holds the picture
  EXPECT_EQ(vk_cursor_getposx(1), 160.0f);
  EXPECT_EQ(vk_cursor_getposy(1), 120.0f);
  const struct {
    int asked, current;
  } clamps[] = {{5, 1}, {-3, 0}, {1, 1}, {2, 1}};
  for (const auto &c : clamps) {
    vk_cursor_setcurrent(c.asked);
    EXPECT_EQ(vk_cursor_getcurrent(), c.current) << c.asked;
  }
  EXPECT_EQ(vk_cursor_getposx(2), 0.0f);
  EXPECT_EQ(vk_cursor_getposy(-1), 0.0f);
  vk_cursor_setpos(7, 1, 1);  // absent: nothing
  // Without a level a material cursor is not made.
  vk_cursor_insert(nullptr, "arrow", 16, 16, 8, 8, 0);
  EXPECT_EQ(vk_cursor_getnbcursor(), 2);
  // Free empties the list, gives the pictures back and disables everything.
  vk_cursor_free();
  EXPECT_EQ(vk_bitmap_getref(b), 0);
  EXPECT_EQ(vk_cursor_getnbcursor(), 0);
  EXPECT_EQ(vk_cursor_isenabled(), 0);
  EXPECT_EQ(vk_cursor_iscontrolmodeenabled(vk_cursor_flagusemouse), 0);
  vk_cursor_insert(b, "", 8, 8, 0, 0, 0);
  vk_cursor_setpos(0, 50, 50);
  vk_mouse_setdeltax(0, 10);
  vk_cursor_manage();
  EXPECT_EQ(vk_cursor_getposx(0), 50.0f);  // disabled until enabled again
  // A second install releases the first state (and its picture reference).
  vk_cursor_install();
  EXPECT_EQ(vk_bitmap_getref(b), 0);
  vk_bitmap_free(b);
}

// One frame of manage: the controls on, the inputs, the position after it.
struct Frame {
  int flags;
  int dx, dy;
  int left, right, up, down;
  int touchx, touchy;
  float x, y;
};

TEST_F(CursorTest, ManageFrameByFrame) {
  vk_cursor_install();
  vk_cursor_setlevelhooks(&kLevel);
  vk_tbitmap *b = picture(4, 255);
  vk_cursor_insert(b, "", 4, 4, 0, 0, 0);
  vk_cursor_insert(nullptr, "ARROW", 16, 16, 8, 8, 0);
  ASSERT_EQ(vk_cursor_getnbcursor(), 2);
  EXPECT_EQ(vk_cursor_getposx(1), 128.0f);
  const int m = vk_cursor_flagenable | vk_cursor_flagusemouse, k = vk_cursor_flagenable | vk_cursor_flagusekeyboard,
            t = vk_cursor_flagenable | vk_cursor_flagusetouch;
  // Bitmap cursor on 320 x 240, 16 ms frames: keys move (16 x 1024) >> 12 = 4 pixels.
  const Frame bitmapframes[] = {
      {m, 5, -3, 0, 0, 0, 0, 0, 0, 165, 117},
      {m, 1000, 0, 0, 0, 0, 0, 0, 0, 319, 117},  // right edge: width - 1
      {m, -2000, -2000, 0, 0, 0, 0, 0, 0, 0, 0},
      {k, 0, 0, 0, 2, 0, 2, 0, 0, 4, 4},
      {k, 0, 0, 2, 2, 0, 0, 0, 0, 4, 4},  // both arrows cancel
      {k | m, 3, 0, 1, 0, 0, 0, 0, 0, 3, 4},
      {t | m, 50, 0, 0, 0, 0, 0, 200, 100, 200, 100},  // touch comes last and wins
      {m & ~vk_cursor_flagenable, 9, 9, 0, 0, 0, 0, 0, 0, 200, 100},
  };
  // Material cursor in the 256 space: keys move (16 x 600) >> 12 = 2 units; the clamp is 256.
  const Frame materialframes[] = {
      {m, 500, 0, 0, 0, 0, 0, 0, 0, 256, 128},
      {k, 0, 0, 2, 0, 2, 0, 0, 0, 254, 126},
      {t, 0, 0, 0, 0, 0, 0, 160, 60, 128, 64},  // 160 x 256 / 320, 60 x 256 / 240
      {m, -300, 0, 0, 0, 0, 0, 0, 0, 0, 64},
  };
  auto run = [&](int cursor, const Frame *frames, size_t n) {
    vk_cursor_setcurrent(cursor);
    for (size_t i = 0; i < n; i++) {
      const Frame &f = frames[i];
      vk_cursor_disablecontrolmode(-1);
      vk_cursor_enablecontrolmode(f.flags);
      vk_mouse_setdeltax(0, f.dx);
      vk_mouse_setdeltay(0, f.dy);
      vk_mouse_setposx(0, f.touchx);
      vk_mouse_setposy(0, f.touchy);
      vk_keyboard_setkey(vk_keyboard_virtualkeyarrowleft, f.left);
      vk_keyboard_setkey(vk_keyboard_virtualkeyarrowright, f.right);
      vk_keyboard_setkey(vk_keyboard_virtualkeyarrowup, f.up);
      vk_keyboard_setkey(vk_keyboard_virtualkeyarrowdown, f.down);
      vk_cursor_manage();
      EXPECT_EQ(vk_cursor_getposx(cursor), f.x) << "cursor " << cursor << " frame " << i;
      EXPECT_EQ(vk_cursor_getposy(cursor), f.y) << "cursor " << cursor << " frame " << i;
    }
  };
  run(0, bitmapframes, sizeof bitmapframes / sizeof bitmapframes[0]);
  run(1, materialframes, sizeof materialframes / sizeof materialframes[0]);
  EXPECT_EQ(vk_cursor_getposx(0), 200.0f);  // the other cursor kept its place
  vk_cursor_uninstall();
  EXPECT_EQ(vk_bitmap_getref(b), 0);
  vk_bitmap_free(b);
}

TEST_F(CursorTest, JoystickTermUnderForcedFrameTimes) {
  // x += (t x delta) >> 12, the product an integer and the shift arithmetic; axis values under 32
  // in size read 0.
  vk_cursor_install();
  vk_tbitmap *b = picture(4, 255);
  vk_cursor_insert(b, "", 4, 4, 0, 0, 0);
  vk_bitmap_free(b);
  vk_cursor_disablecontrolmode(-1);
  vk_cursor_enablecontrolmode(vk_cursor_flagenable | vk_cursor_flagusejoystick);
  const struct {
    int time, dx, dy;
    float x, y;
  } frames[] = {
      {16, 255, -255, 160, 119},  // 4,080 >> 12 = 0, -4,080 >> 12 = -1
      {100, 255, 0, 166, 119},
      {100, -255, 40, 159, 119},  // -25,500 >> 12 = -7; 40 x 100 >> 12 = 0
      {1000, 20, 255, 159, 181},  // 20 reads 0; 255,000 >> 12 = 62
      {1000, -255, 0, 96, 181},  // -255,000 >> 12 = -63
  };
  for (const auto &f : frames) {
    vk_sys_forcetimer(f.time);
    vk_joystick_setdeltax(0, 0, f.dx);
    vk_joystick_setdeltay(0, 0, f.dy);
    vk_cursor_manage();
    EXPECT_EQ(vk_cursor_getposx(0), f.x) << f.time << " " << f.dx;
    EXPECT_EQ(vk_cursor_getposy(0), f.y) << f.time << " " << f.dy;
  }
  vk_joystick_setdeltax(0, 0, 0);
  vk_joystick_setdeltay(0, 0, 0);
}

TEST_F(CursorTest, DisplayOfBothKinds) {
  vk_cursor_install();
  vk_cursor_setlevelhooks(&kLevel);
  vk_tbitmap *b = picture(32, 255);
  vk_cursor_insert(b, "", 32, 32, 16, 16, 0);
  vk_cursor_setpos(0, 100, 50);
  vk_screen_clear();
  vk_cursor_display();  // display not enabled
  EXPECT_EQ(at(84, 34), 0);
  vk_cursor_enabledisplay();
  vk_cursor_display();
  // The picture's top-left corner lies at the position less the hot spot.
  EXPECT_EQ(at(83, 34), 0);
  EXPECT_EQ(at(84, 33), 0);
  EXPECT_EQ(at(84, 34), 0xf800);
  EXPECT_EQ(at(115, 65), 0xf800);
  EXPECT_EQ(at(116, 65), 0);

  // The material cursor: one sprite centred at position - hot spot + size / 2.
  vk_cursor_insert(nullptr, "arrow", 16, 8, 4, 2, vk_render_gouradd);
  vk_cursor_setcurrent(1);
  vk_cursor_setpos(1, 100, 60);
  vk_eng3d_begin3d();
  clearlog();
  vk_cursor_display();
  vk_eng3d_end3d();
  std::vector<vk_trecordedpass> p = passes();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].render, vk_render_gouradd);
  ASSERT_EQ(p[0].vertices.size(), 4u);
  float minx = 1e9f, maxx = -1e9f;
  for (const auto &v : p[0].vertices) minx = std::min(minx, v[0]), maxx = std::max(maxx, v[0]);
  // 256 layout units over 320 pixels: x from 100 - 4 = 96 to 112.
  EXPECT_NEAR(minx, 96 * 320 / 256.0f, 0.01f);
  EXPECT_NEAR(maxx, 112 * 320 / 256.0f, 0.01f);
  vk_cursor_uninstall();
  vk_bitmap_free(b);
}

TEST_F(CursorTest, PointUnderAMaterialCursor) {
  vk_cursor_install();
  float x = 9, y = 9, z = 9;
  vk_cursor_getpos3d(0, &x, &y, &z);  // absent
  EXPECT_EQ(x + y + z, 0.0f);
  vk_cursor_setlevelhooks(&kLevel);
  vk_cursor_insert(nullptr, "arrow", 16, 16, 8, 8, 0);
  vk_cursor_setpos(0, 64, 192);
  // No hit: the point at depth 1 on the camera's ray through the screen point.
  g_hit = false;
  vk_cursor_getpos3d(0, &x, &y, &z);
  float ex = 320 * 64 / 256.0f, ey = 240 * 192 / 256.0f, ez = 1;
  vk_math_invertcamera2d(10, 20, 30, 0, 512, 0, &ex, &ey, &ez);
  EXPECT_FLOAT_EQ(x, ex);
  EXPECT_FLOAT_EQ(y, ey);
  EXPECT_FLOAT_EQ(z, ez);
  g_hit = true;
  vk_cursor_getpos3d(0, &x, &y, &z);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 50.0f);
  // A bitmap cursor has no 3D point.
  vk_tbitmap *b = picture(4, 255);
  vk_cursor_insert(b, "", 4, 4, 0, 0, 0);
  vk_cursor_getpos3d(1, &x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
  vk_cursor_uninstall();
  vk_bitmap_free(b);
}

// A camera pose of the table, the world the ray meets never hit: the cylinder test records the
// ray it is given.
struct Pose {
  float pos[3];
  int ang[3];
};
Pose g_pose;
float g_start[3], g_end[3], g_radius;
int poseinstalled() { return 1; }
void posecamera(float pos[3], int ang[3]) {
  for (int i = 0; i < 3; i++) pos[i] = g_pose.pos[i], ang[i] = g_pose.ang[i];
}
int posecylinder(const float start[3], float radius, float end[3]) {
  for (int i = 0; i < 3; i++) g_start[i] = start[i], g_end[i] = end[i];
  g_radius = radius;
  return 0;
}
const vk_tcursorlevelhooks kPoses = {poseinstalled, levelmaterial, posecamera, posecylinder};

TEST_F(CursorTest, RayUnderTheCursorMatchesItsModel) {
#if defined(_WIN32)
  GTEST_SKIP() << "the numpy model runs beside the Linux build";
#endif
  // Camera poses (turns about each axis alone and together, angles past a turn and below zero),
  // cursor positions from corner to corner, clipping windows with an odd centre and fields of view.
  const struct {
    Pose pose;
    float cx, cy;
    int window[4], fov;
  } table[] = {
      {{{0, 0, 0}, {0, 0, 0}}, 128, 128, {0, 319, 0, 239}, 2048},
      {{{10, 20, 30}, {0, 512, 0}}, 64, 192, {0, 319, 0, 239}, 2048},
      {{{-5, 7, 100}, {1000, 0, 0}}, 0, 0, {0, 319, 0, 239}, 1536},
      {{{3, -2, 1}, {0, 0, 700}}, 256, 256, {0, 319, 0, 239}, 2048},
      {{{100, 50, -400}, {-600, 3000, 250}}, 37.5f, 200.25f, {0, 319, 0, 239}, 2400},
      {{{0.5f, 0.25f, -0.125f}, {9000, -7000, 16383}}, 200, 20, {10, 300, 5, 230}, 1024},
      {{{-1000, 0, 1000}, {2048, 0, 0}}, 100, 150, {0, 319, 0, 239}, 2048},
      {{{42, 42, 42}, {-2048, 6144, 4096}}, 250, 3, {1, 318, 0, 238}, 600},
      {{{7, 8, 9}, {333, 4444, 5555}}, 128.5f, 64.75f, {0, 159, 0, 119}, 2990},
  };
  vk_cursor_install();
  vk_cursor_setlevelhooks(&kPoses);
  vk_cursor_insert(nullptr, "arrow", 16, 16, 8, 8, 0);
  const vk_tmathprojection saved = *vk_math_getprojection();
  std::ostringstream in;
  std::vector<std::vector<float>> mine;
  for (const auto &t : table) {
    g_pose = t.pose;
    vk_math_setprojection(t.window[0], t.window[1], t.window[2], t.window[3], t.fov);
    vk_cursor_setpos(0, t.cx, t.cy);
    float near[3] = {};
    g_radius = 0;
    vk_cursor_getpos3d(0, &near[0], &near[1], &near[2]);
    EXPECT_EQ(g_radius, 1.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(g_start[i], t.pose.pos[i]) << "the ray starts at the camera";
    mine.push_back({g_end[0], g_end[1], g_end[2], near[0], near[1], near[2]});
    char line[300];
    snprintf(line, sizeof line, "pose %d %d %.9g %.9g %.9g %.9g %.9g %d %d %d %d %d %d %d %d\n", vk_screen_getsizex(),
             vk_screen_getsizey(), static_cast<double>(t.cx), static_cast<double>(t.cy),
             static_cast<double>(t.pose.pos[0]), static_cast<double>(t.pose.pos[1]),
             static_cast<double>(t.pose.pos[2]), t.pose.ang[0], t.pose.ang[1], t.pose.ang[2], t.window[0],
             t.window[1], t.window[2], t.window[3], t.fov);
    in << line;
  }
  vk_math_setprojection(saved.xmin, saved.xmax, saved.ymin, saved.ymax, 2048);
  const std::string input = vk_test_binarydir() + "/tests/cursormodel.in";
  const std::string output = vk_test_binarydir() + "/tests/cursormodel.out";
  std::ofstream(input) << in.str();
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/cursormodel.py " + input + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(output);
  size_t row = 0;
  for (std::string line; std::getline(result, line); row++) {
    ASSERT_LT(row, mine.size());
    double m[6];
    ASSERT_EQ(sscanf(line.c_str(), "far %lf %lf %lf near %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]), 6);
    // Single floats and the sine table against doubles: a few millionths of the distances at hand.
    for (int half = 0; half < 2; half++) {
      const double *p = m + 3 * half;
      double reach = 0, origin = 0;
      for (int i = 0; i < 3; i++) {
        reach += (p[i] - table[row].pose.pos[i]) * (p[i] - table[row].pose.pos[i]);
        origin += static_cast<double>(table[row].pose.pos[i]) * table[row].pose.pos[i];
      }
      const double tolerance = 1e-5 * (std::sqrt(reach) + std::sqrt(origin)) + 1e-5;
      for (int i = 0; i < 3; i++)
        EXPECT_NEAR(mine[row][3 * half + i], p[i], tolerance)
            << "pose " << row << (half ? " near" : " far") << " axis " << i;
    }
  }
  EXPECT_EQ(row, mine.size());
  vk_cursor_uninstall();
  std::remove(input.c_str());
  std::remove(output.c_str());
}

}  // namespace
