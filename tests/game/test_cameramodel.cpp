// The game camera against the numpy model (tests/tools/cameramodel.py) along a recorded actor
// walk, frame by frame, the driver's frame time pinned to a recorded sequence: the three modes with
// their truncated smoothing (inertias 256, partial and 0), shocks started on the way, and a ride
// along a path by a free-path message.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "game/test_pathfixture.h"
#include "game/vk_cameratest.h"
#include "core/vk_xarray.h"
#include "game/vk_path.h"

namespace {

using namespace cameratest;

struct pose {
  float x, y, z;
  int ax, ay, az;
};

struct scenario {
  const char *name;
  int mode;
  float inertiapos, inertiaang, height, distance;
  int offset[3];
  std::vector<int> shocks;  // frames before which a shock starts
  int pathframe;            // frame before which a free-path message is pushed, -1 none
  bool fixed;               // the level has fixed cameras on the walk
};

class CameraModelTest : public CameraFixture {
 protected:
  static constexpr int nbframe = 160;
  // The recorded walk: frame k's frame time and the actor's pose (angles wrapping both ways).
  static int frametime(int k) {
    static const int times[] = {7, 14, 16, 33, 50, 120, 14, 15, 28};
    return times[k % 9];
  }
  static void walk(int k, actor &a) {
    const float t = static_cast<float>(k);
    a.pos[0] = 300.0f * std::sin(t * 0.05f) + t * 2.5f;
    a.pos[1] = -20.0f * std::sin(t * 0.1f);
    a.pos[2] = 200.0f * std::cos(t * 0.03f) - t;
    a.ang[0] = 37 * k - 900;
    a.ang[1] = 4000 - 131 * k;  // passes 0 and goes below
    a.ang[2] = (k * 13) % 50 - 25;
    a.headang[0] = (k % 40 < 20 ? 1 : -1) * (k % 20) * 40;
  }
  static std::string keys(vk_tpath *p) {
    std::ostringstream s;
    s.precision(9);
    for (int k = 0; k < vk_path_getnbkey(p); k++) {
      const float *q = &vk_path_getindexedkey(p, k)->posx;
      for (int i = 0; i < 7; i++) s << q[i] << (i < 6 ? " " : "\n");
    }
    return s.str();
  }
  static std::vector<std::string> model(const std::string &input) {
    return vk_testpath::runmodel("cameramodel.py", vk_test_sourcedir() + "/math/tables.bin", input);
  }
  // Fixed cameras on the walk: a locked one whose boxes are "boxa" and "boxb" (a key naming no box
  // ends its list) and a free one with "boxc", each box on the walk's way.
  static void fixedcameras() {
    addactors({"player", "FIXEDCAMERA_a", "fixedcamera_b"});
    actor probe{};
    const char *names[] = {"boxa", "boxb", "boxc"};
    const int frames[] = {40, 70, 110};
    for (int i = 0; i < 3; i++) {
      walk(frames[i], probe);
      addbox(names[i], probe.pos[0], probe.pos[1], probe.pos[2], 40);
    }
    setkey(g.actors[1], "eventbox0", "boxa");
    setkey(g.actors[1], "eventbox1", "boxb");
    setkey(g.actors[1], "eventbox2", "nothing");
    setkey(g.actors[1], "locked", "1");
    const float fa[] = {10, -300, 20}, fb[] = {-50, -200, 400};
    copy3(g.actors[1].firstpos, fa);
    copy3(g.actors[2].firstpos, fb);
    g.actors[1].firstang[0] = -300, g.actors[1].firstang[1] = 5000, g.actors[1].firstang[2] = 12;
    setkey(g.actors[2], "eventbox0", "boxc");
  }
  // The fixed camera that the actor's last movement wakes, if any (the event boxes' own test).
  static const vk_tfixedcamera *holding() {
    vk_txarray *fixed = vk_camera_getcamera()->fixedcameras;
    const actor &a = player();
    for (int i = 0; i < vk_xarray_getnbcell(fixed); i++) {
      const vk_tfixedcamera *f = static_cast<vk_tfixedcamera *>(vk_xarray_getcell(fixed, i, 0));
      for (int b = 0; b < vk_xarray_getnbcell(f->eventboxes); b++) {
        vk_teventbox *box = *static_cast<vk_ref<vk_teventbox> *>(vk_xarray_getcell(f->eventboxes, b, 0));
        if (vk_eventbox_test(box, a.previous[0], a.previous[1], a.previous[2], a.pos[0], a.pos[1], a.pos[2], 1.0f))
          return f;
      }
    }
    return nullptr;
  }
  static int angdiff(int a, int b) {
    int d = (a - b) & 8191;
    return d > 4096 ? 8192 - d : d;
  }
};

TEST_F(CameraModelTest, FramesEqualTheModel) {
  const scenario scenarios[] = {
      {"first, inertias 256", 0, 256, 256, -180, 200, {0, 0, 0}, {}, -1, false},
      {"first, truncated smoothing", 0, 100, 192, -180, 200, {0, 0, 0}, {}, -1, false},
      {"first, inertias 0", 0, 0, 0, -180, 200, {0, 0, 0}, {}, -1, false},
      {"third", 1, 200, 150, -120, 250, {100, -300, 0}, {}, -1, false},
      {"isometric", 2, 64, 192, -40, 400, {-1024, 512, 9}, {}, -1, false},
      {"first with shocks", 0, 256, 128, -180, 200, {0, 0, 0}, {20, 30, 90}, -1, false},
      {"third with a shock", 1, 180, 256, -100, 150, {-200, 0, 0}, {50}, -1, false},
      {"free path ride", 0, 256, 128, -180, 200, {0, 0, 0}, {}, 10, false},
      {"fixed cameras", 0, 128, 128, -180, 200, {0, 0, 0}, {36}, 5, true},
  };
  vk_tpath *path = vk_path_new();
  const float keypos[][3] = {{0, -100, 0}, {400, -150, 100}, {500, -50, 600}, {-200, -300, 400}};
  for (int k = 0; k < 4; k++) {
    vk_path_insertkey(path, k);
    vk_path_setkey(path, k, keypos[k][0], keypos[k][1], keypos[k][2], 0, 0, 0);
  }
  vk_path_setanimationspeed(path, 40);  // about 1.6 s a key
  std::ostringstream input;
  input.precision(9);
  std::vector<std::pair<const scenario *, pose>> engine;
  int held = 0;
  for (const scenario &s : scenarios) {
    vk_camera_uninstall();
    if (s.fixed) fixedcameras();
    install();
    for (float &v : g.campos) v = 0;
    for (int &v : g.camang) v = 0;
    vk_camera_setmode(s.mode);
    vk_camera_setinertiapos(s.inertiapos);
    vk_camera_setinertiaang(s.inertiaang);
    vk_camera_setheight(s.height);
    vk_camera_setdistance(s.distance);
    vk_camera_setoffsetang(s.offset[0], s.offset[1], s.offset[2]);
    input << "C " << s.mode << " " << s.inertiapos << " " << s.inertiaang << " " << s.height << " " << s.distance
          << " " << s.offset[0] << " " << s.offset[1] << " " << s.offset[2] << "\n";
    for (int k = 0; k < nbframe; k++) {
      for (int shock : s.shocks) {
        if (shock != k) continue;
        vk_camera_shock(60 + k, 0.85f, 12.0f);
        const float *i = vk_camera_getcamera()->shockimpulse;
        input << "S " << i[0] << " " << i[1] << " " << i[2] << " 0.85 12\n";
      }
      if (k == s.pathframe) {
        vk_path_setcount(path, 0);
        vk_camera_pushmessagefreepath(path);
        input << "P " << vk_path_getanimationspeed(path) << " " << vk_path_getnbkey(path) << "\n" << keys(path);
      }
      actor &a = player();
      copy3(a.previous, a.pos);
      walk(k, a);
      if (const vk_tfixedcamera *f = holding()) {
        input << "X " << f->locked << " " << f->pos[0] << " " << f->pos[1] << " " << f->pos[2] << " " << f->ang[0]
              << " " << f->ang[1] << " " << f->ang[2] << "\n";
        held++;
      }
      g.frametime = frametime(k);
      vk_camera_manage();
      input << "F " << g.frametime << " " << a.pos[0] << " " << a.pos[1] << " " << a.pos[2] << " " << a.ang[0]
            << " " << a.ang[1] << " " << a.ang[2] << " " << a.headang[0] << " " << a.headang[1] << " "
            << a.headang[2] << "\n";
      engine.push_back({&s, {g.campos[0], g.campos[1], g.campos[2], g.camang[0], g.camang[1], g.camang[2]}});
    }
    if (s.pathframe >= 0 && !s.fixed) {
      EXPECT_EQ(vk_camera_getcurrentmessage(), -1) << "the ride is over by the last frame";
    }
  }
  EXPECT_GT(held, 20) << "the walk passes through the fixed cameras' boxes";
  vk_camera_killallmessage();
  vk_path_free(path);
  std::vector<std::string> lines = model(input.str());
  ASSERT_EQ(lines.size(), engine.size());
  for (size_t f = 0; f < lines.size(); f++) {
    const scenario &s = *engine[f].first;
    const pose &e = engine[f].second;
    std::istringstream m(lines[f]);
    pose p{};
    m >> p.x >> p.y >> p.z >> p.ax >> p.ay >> p.az;
    const int frame = static_cast<int>(f % nbframe);
    // The ride's look-at angles come from arctangent tables in the engine, atan2 in the model.
    const bool ride = s.pathframe >= 0 && frame >= s.pathframe;  // and the free camera's look
    const int angletolerance = ride ? 4 : 0;
    const float tolerance = 1e-3f * std::max(1.0f, std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    ASSERT_NEAR(e.x, p.x, tolerance) << s.name << ", frame " << frame << ": " << lines[f];
    ASSERT_NEAR(e.y, p.y, tolerance) << s.name << ", frame " << frame;
    ASSERT_NEAR(e.z, p.z, tolerance) << s.name << ", frame " << frame;
    ASSERT_LE(angdiff(e.ax, p.ax), angletolerance) << s.name << ", frame " << frame << ": " << e.ax << " " << p.ax;
    ASSERT_LE(angdiff(e.ay, p.ay), angletolerance) << s.name << ", frame " << frame << ": " << e.ay << " " << p.ay;
    ASSERT_LE(angdiff(e.az, p.az), angletolerance) << s.name << ", frame " << frame << ": " << e.az << " " << p.az;
  }
}

}  // namespace
