// The process step's drawing modes seen through the render recorder: the one-call display, the
// pose-then-draw pair (transform2d, then displaytransform) and the dynamic display (which welds
// the placed points only) draw the same faces with the same vertices, blended or not, with and
// without welds; a welded seam is drawn closed; the 2D pose places the level as the 3D pose does,
// seen from the world's camera; the redraw alone neither poses nor welds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eng3d/vk_scn3d.h"
#include "file/vk_stream.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

class SkinDisplayTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
    world = vk_world3d_new("w");
    base.world3d = world;
  }
  void TearDown() override {
    for (vk_tskin *s : skins) vk_test_capture([&] { vk_skin_free(world, s); });
    vk_test_capture([&] { vk_world3d_free(world); });
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }

  // Two turning squares, "a" at the origin and "b" two units right of it, 12 keys each; with a
  // weld, a's right corners are linked to b's left ones.
  vk_tskin *newskin(bool welded) {
    chunk3dtool::scene d = chunk3dtool::keyedsquares({"a", "b"}, 12);
    for (size_t i = 0; i < d.objects.size(); i++)
      for (size_t k = 0; k < d.objects[i].keys.size(); k++) {
        chunk3dtool::scenkey &key = d.objects[i].keys[k];
        key.w[0] = static_cast<float>(i) * 2.0f;
        const float angle = 0.12f * static_cast<float>(k) * (i ? -1.0f : 1.0f);
        key.w[3] = sinf(angle);  // about y
        key.w[6] = cosf(angle);
      }
    for (chunk3dtool::scenobject &o : d.objects)
      for (chunk3dtool::scenface &f : o.faces) f.flag = vk_obj3dface_flagtwosided;
    std::string path = vk_worldtest_write(chunk3dtool::scen(d), "skindisplay.scn");
    vk_tscn3d *scene = nullptr;
    vk_test_capture([&] { scene = vk_scn3d_load(path.c_str()); });
    EXPECT_NE(scene, nullptr);
    vk_tskin *s = vk_skin_new();
    skins.push_back(s);
    vk_test_capture([&] { vk_skin_setscn3d(world, s, scene); });
    if (welded) {
      vk_skin_insertweld(s, 0, 0, 1);
      vk_skin_insertweldvertexlink(s, 0, 0, 1, 0);
      vk_skin_insertweldvertexlink(s, 0, 0, 2, 3);
    }
    return s;
  }

  // One frame of a new skin: the process calls of the modes given, in order, the first posed at
  // posanim, the later ones (a displaytransform after a 2D pose) at that place too.
  struct frame {
    std::string log;
    std::vector<vk_tvector3> points2d, points3d;  // a's then b's
    bool drawn = false;
  };
  frame run(bool welded, const std::vector<int> &modes, float blendfactor, const vk_tmatrix *turn = nullptr) {
    vk_tskin *s = newskin(welded);
    clearlog();
    vk_eng3d_begin3d();
    for (int mode : modes)
      vk_skin_process(s, &base, 0, 1.0f, -0.5f, 12.0f, 0, 700, 0, const_cast<vk_tmatrix *>(turn), 9 * 256, 4 * 256,
                      blendfactor, mode);
    vk_eng3d_end3d();
    frame f;
    f.log = vk_renderrecorder::text();
    f.drawn = vk_renderrecorder::sequence().find('V') != std::string::npos;
    vk_tscn3d *l0 = vk_skin_getscn3d(s, 0);
    for (int i = 0; i < 2; i++)
      for (int k = 0; k < 4; k++) {
        f.points2d.push_back(l0->obj3d[i].pointdst2d ? l0->obj3d[i].pointdst2d[k] : vk_tvector3{});
        f.points3d.push_back(l0->obj3d[i].pointdst3d ? l0->obj3d[i].pointdst3d[k] : vk_tvector3{});
      }
    return f;
  }

  vk_tworld3d *world = nullptr;
  vk_tmodelbase base = {};
  std::vector<vk_tskin *> skins;
};

bool same(const vk_tvector3 &a, const vk_tvector3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(SkinDisplayTest, EveryDrawingModeDrawsWhatTheTwoStepFormDraws) {
  world->posx = 0.5f;
  world->posy = 1.0f;
  world->posz = 3.0f;
  vk_math_matrixsetidentity(&world->matrix);
  const vk_tmatrix turn = {{0.8f, -0.6f, 0, 0.6f, 0.8f, 0, 0, 0, 1}};  // a turn about z
  // The dynamic display welds the placed points only: it draws what the 2D pose of the same skin
  // without welds draws.
  struct row {
    const char *what;
    bool welded, welds2d;
    float blend;
    const vk_tmatrix *matrix;
    std::vector<int> modes;
  } rows[] = {
      {"display in one call", false, false, 1.0f, nullptr, {vk_skinprocessmode_display}},
      {"dynamic display", false, false, 1.0f, nullptr, {vk_skinprocessmode_displaydynamic}},
      {"welded display", true, true, 1.0f, nullptr, {vk_skinprocessmode_display}},
      {"welded dynamic display", true, false, 1.0f, nullptr, {vk_skinprocessmode_displaydynamic}},
      {"display with a matrix", false, false, 1.0f, &turn, {vk_skinprocessmode_display}},
      {"blended display", false, false, 0.25f, nullptr, {vk_skinprocessmode_display}},
      {"blended welded display", true, true, 0.25f, nullptr, {vk_skinprocessmode_display}},
      {"blended welded dynamic display", true, false, 0.25f, nullptr, {vk_skinprocessmode_displaydynamic}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    frame one = run(r.welded, r.modes, r.blend, r.matrix);
    frame two = run(r.welds2d, {vk_skinprocessmode_transform2d, vk_skinprocessmode_displaytransform}, r.blend, r.matrix);
    EXPECT_TRUE(one.drawn) << "faces drawn";
    EXPECT_TRUE(one.log == two.log) << "the hook logs differ";
    for (size_t i = 0; i < one.points2d.size(); i++) EXPECT_TRUE(same(one.points2d[i], two.points2d[i])) << i;
    // The 2D pose alone draws nothing.
    frame posed = run(r.welds2d, {vk_skinprocessmode_transform2d}, r.blend, r.matrix);
    EXPECT_FALSE(posed.drawn);
    for (size_t i = 0; i < one.points2d.size(); i++) EXPECT_TRUE(same(one.points2d[i], posed.points2d[i])) << i;
  }
}

TEST_F(SkinDisplayTest, AWeldedSeamIsDrawnClosed) {
  world->posz = 2.0f;
  vk_math_matrixsetidentity(&world->matrix);
  for (float blend : {1.0f, 0.5f}) {
    SCOPED_TRACE(blend);
    frame open = run(false, {vk_skinprocessmode_display}, blend);
    frame closed = run(true, {vk_skinprocessmode_display}, blend);
    // Unwelded, the turned squares part at the seam; welded, a's corners 1 and 2 lie on b's 0 and
    // 3, halfway between where they stood (the unlinked corners stay).
    EXPECT_FALSE(same(open.points2d[1], open.points2d[4]));
    const std::pair<int, int> links[] = {{1, 4}, {2, 7}};
    for (auto l : links) {
      EXPECT_TRUE(same(closed.points2d[l.first], closed.points2d[l.second])) << l.first;
      EXPECT_TRUE(same(closed.points3d[l.first], closed.points3d[l.second])) << l.first;
      for (float vk_tvector3::*c : {&vk_tvector3::x, &vk_tvector3::y, &vk_tvector3::z})
        EXPECT_NEAR(closed.points3d[l.first].*c, (open.points3d[l.first].*c + open.points3d[l.second].*c) * 0.5f, 1e-4f);
    }
    for (int k : {0, 3, 5, 6}) EXPECT_TRUE(same(closed.points3d[k], open.points3d[k])) << k;
    // The recorder saw each seam corner drawn by both squares at one place.
    std::vector<vk_trecordedpass> drawn = passes();
    for (auto l : links) {
      const vk_tvector3 &p = closed.points2d[l.first];
      int seen = 0;
      for (const vk_trecordedpass &pass : drawn)
        for (const std::vector<float> &v : pass.vertices) seen += v[0] == p.x && v[1] == p.y;
      EXPECT_GE(seen, 2) << "corner " << l.first << " drawn by both squares";
    }
  }
}

TEST_F(SkinDisplayTest, The2dPoseSeesThe3dPoseFromTheWorldsCamera) {
  // The 3D pose places the level in the world; the 2D pose puts the same points in the camera's
  // frame: the camera's matrix (rows) times (world point - camera).
  world->posx = 2.0f;
  world->posy = -1.0f;
  world->posz = 6.0f;
  const float c = 0.8f, s = 0.6f;
  world->matrix = {{c, 0, -s, 0, 1, 0, s, 0, c}};
  for (bool welded : {false, true}) {
    for (float blend : {1.0f, 0.4f}) {
      SCOPED_TRACE(std::to_string(welded) + " " + std::to_string(blend));
      frame placed = run(welded, {vk_skinprocessmode_transform3d}, blend);
      frame seen = run(welded, {vk_skinprocessmode_transform2d}, blend);
      EXPECT_FALSE(placed.drawn);
      for (size_t i = 0; i < placed.points3d.size(); i++) {
        const vk_tvector3 d = {placed.points3d[i].x - world->posx, placed.points3d[i].y - world->posy,
                               placed.points3d[i].z - world->posz};
        const float *m = world->matrix.m;
        const float want[3] = {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
                               m[6] * d.x + m[7] * d.y + m[8] * d.z};
        const float got[3] = {seen.points3d[i].x, seen.points3d[i].y, seen.points3d[i].z};
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-4f) << "point " << i << " axis " << k;
      }
    }
  }
}

TEST_F(SkinDisplayTest, TheRedrawAloneNeitherPosesNorWelds) {
  world->posz = 2.0f;
  vk_math_matrixsetidentity(&world->matrix);
  vk_tskin *s = newskin(true);
  vk_skin_process(s, &base, 0, 1.0f, -0.5f, 12.0f, 0, 700, 0, nullptr, 9 * 256, 0, 1.0f,
                  vk_skinprocessmode_transform2d);
  vk_tscn3d *l0 = vk_skin_getscn3d(s, 0);
  // A seam corner moved behind the weld's back is drawn where it was put.
  l0->obj3d[1].pointdst2d[0].x += 7.0f;
  const vk_tvector3 moved = l0->obj3d[1].pointdst2d[0];
  clearlog();
  vk_eng3d_begin3d();
  vk_skin_process(s, &base, 0, 50.0f, 50.0f, 50.0f, 0, 0, 0, nullptr, 2 * 256, 0, 1.0f,
                  vk_skinprocessmode_displaytransform);
  vk_eng3d_end3d();
  EXPECT_TRUE(same(l0->obj3d[1].pointdst2d[0], moved));
  EXPECT_FALSE(same(l0->obj3d[0].pointdst2d[1], moved));
  EXPECT_EQ(vk_scn3d_getcount(l0), 9 * 256) << "the clock is left alone";
  int seen = 0;
  for (const vk_trecordedpass &pass : passes())
    for (const std::vector<float> &v : pass.vertices) seen += v[0] == moved.x && v[1] == moved.y;
  EXPECT_GE(seen, 1);
}

}  // namespace
