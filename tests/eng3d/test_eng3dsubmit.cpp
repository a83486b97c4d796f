// Face submission against the recorder's log: the fan split and its order, the depth range, the
// near plane, back faces, the window, the pools running short and growing, fastgeom, the texture
// animations, and the fog layers and volumes.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/vk_memarray.h"
#include "eng3d/vk_eng3dobjecttest.h"
#include "eng3d/vk_fog.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

namespace {

class Eng3dSubmitTest : public VkRenderTest {
 protected:
  vk_testobject o;

  void TearDown() override {
    o.release();
    VkRenderTest::TearDown();
  }

  // A quad in front of the camera at depth z, corners 0 to 3 counter-clockwise on the screen.
  void quad(float z, int render = vk_render_flat) {
    o.corners = {vk_testobject::at(-10, -10, z, 0), vk_testobject::at(-10, 10, z, 1), vk_testobject::at(10, 10, z, 2),
                 vk_testobject::at(10, -10, z, 3)};
    vk_testobject::face f;
    f.corners = {0, 1, 2, 3};
    f.render[0] = static_cast<uint8_t>(render);
    o.faces = {f};
  }
  // The first texture value of every vertex of every pass (the corner's marker), divided by
  // 65536 x the recorded 1 / z where the software path pre-multiplied it.
  static std::vector<std::vector<int>> markers(bool software = true) {
    std::vector<std::vector<int>> out;
    for (const vk_trecordedpass &p : passes()) {
      std::vector<int> m;
      for (const std::vector<float> &v : p.vertices) m.push_back(static_cast<int>(lroundf(software ? v[7] / (65536.0f * v[2]) : v[7])));
      out.push_back(m);
    }
    return out;
  }
  static void frame(void (*submit)(vk_tobj3d *, vk_tobj3dface *), vk_tobj3d *obj, vk_tobj3dface *face) {
    vk_eng3d_begin3d();
    submit(obj, face);
    vk_eng3d_end3d();
  }
};

TEST_F(Eng3dSubmitTest, FanSplitDepthRangeAndNearPlane) {
  quad(100);
  o.build();
  // Clipping path: two triangles, (0, 2, 3) first, then (0, 1, 2); unclipped path: one face.
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  EXPECT_EQ(markers(), (std::vector<std::vector<int>>{{0, 2, 3}, {0, 1, 2}}));
  EXPECT_TRUE(o.obj->flag & vk_obj3d_flagdisplay);
  clearlog();
  frame(vk_eng3d_insertobj3dfacenoclip, o.obj, o.objface(0));
  EXPECT_EQ(markers(), (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
  // Depths 0, negative and the far limit submit nothing.
  for (int depth : {0, -5, vk_eng3d_getclippingzmax()}) {
    o.objface(0)->depth = depth;
    clearlog();
    frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
    EXPECT_TRUE(passes().empty()) << depth;
  }
  // One corner behind z = 1: a quadrilateral with two corners on the plane (1 / z = 1).
  o.corners = {vk_testobject::at(-0.2f, -0.2f, 50), vk_testobject::at(-0.2f, 0.2f, 0.5f), vk_testobject::at(0.2f, 0.2f, 50)};
  o.faces[0].corners = {0, 1, 2};
  o.flag = vk_obj3d_flagclipz;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  ASSERT_EQ(passes().size(), 1u);
  int onplane = 0;
  const std::vector<vk_trecordedpass> clipped = passes();
  for (const std::vector<float> &v : clipped[0].vertices) onplane += v[2] == 1.0f;
  EXPECT_EQ(passes()[0].vertices.size(), 4u);
  EXPECT_EQ(onplane, 2);
  // Every corner behind: nothing; turned away: nothing unless two-sided.
  for (vk_testobject::corner &c : o.corners) c.z = 0.5f;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  EXPECT_TRUE(passes().empty());
  o.corners = {vk_testobject::at(-10, -10, 50), vk_testobject::at(10, 10, 50), vk_testobject::at(-10, 10, 50)};
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  EXPECT_TRUE(passes().empty());
  o.faces[0].flag = vk_obj3dface_flagtwosided;
  o.build();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  EXPECT_EQ(passes().size(), 1u);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0);
}

TEST_F(Eng3dSubmitTest, WindowClippingKeepsThePolygonInside) {
  // A triangle across the left edge and the top edge of a 200 x 100 window.
  vk_eng3d_setclipping(20, 219, 10, 109, 32767);
  o.corners = {vk_testobject::at(-500, -300, 100), vk_testobject::at(-500, 100, 100), vk_testobject::at(100, 100, 100)};
  vk_testobject::face f;
  f.corners = {0, 1, 2};
  f.flag = vk_obj3dface_flagtwosided;
  o.faces = {f};
  o.flag = vk_obj3d_flagclipx | vk_obj3d_flagclipy;
  o.build();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  ASSERT_EQ(passes().size(), 1u);
  EXPECT_GT(passes()[0].vertices.size(), 3u);
  const std::vector<vk_trecordedpass> clipped = passes();
  for (const std::vector<float> &v : clipped[0].vertices) {
    EXPECT_GE(v[0], 20.0f);
    EXPECT_LE(v[0], 220.0f);
    EXPECT_GE(v[1], 10.0f);
    EXPECT_LE(v[1], 110.0f);
  }
  // Wholly outside: nothing.
  for (vk_testobject::corner &c : o.corners) c.x -= 5000;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfaces, o.obj, o.objface(0));
  EXPECT_TRUE(passes().empty());
}

TEST_F(Eng3dSubmitTest, PoolsRunShortAndGrowByAQuarter) {
  // Triangles: the point pool (270) refuses first, one-point faces empty the face pool (90).
  const struct {
    int corners;
    int faces, points;
  } cases[] = {{3, 90, 337}, {1, 112, 270}};
  for (const auto &c : cases) {
    vk_eng3d_uninstall();
    vk_eng3d_install(0, 90);
    vk_teng3drenderhooks h = vk_renderrecorder::hooks();
    vk_eng3d_setrenderhooks(&h);
    o.corners = {vk_testobject::at(-10, -10, 100), vk_testobject::at(-10, 10, 100), vk_testobject::at(10, 10, 100)};
    vk_testobject::face f;
    f.corners.clear();
    for (int i = 0; i < c.corners; i++) f.corners.push_back(i);
    f.render[0] = vk_render_flattrans;
    o.faces = {f};
    o.build();
    vk_eng3d_begin3d();
    for (int i = 0; i < 100; i++) vk_eng3d_insertobj3dfacenoclip(o.obj, o.objface(0));
    EXPECT_TRUE(vk_eng3d_state.faceoverflow || vk_eng3d_state.pointoverflow);
    vk_eng3d_end3d();
    EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
    vk_eng3d_begin3d();
    EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.faceglobal), c.faces) << c.corners;
    EXPECT_EQ(vk_memarray_getnbcell(vk_eng3d_state.pointglobal), c.points) << c.corners;
    vk_eng3d_end3d();
  }
}

TEST_F(Eng3dSubmitTest, SortedBucketsAndFarLimit) {
  // A blended face of depth 1 with depth shift 1 lies in bucket 1, not in the opaque queue: it is
  // drawn after the farther blended face.
  vk_eng3d_setclipping(0, 319, 0, 239, 40000);
  ASSERT_EQ(vk_eng3d_state.depthshift, 1);
  quad(100, vk_render_flattrans);
  o.faces.push_back(o.faces[0]);
  o.faces[0].depth = 1;
  o.faces[0].color[0][1] = 1;
  o.faces[1].depth = 30000;
  o.faces[1].color[0][1] = 2;
  o.build();
  vk_eng3d_begin3d();
  vk_eng3d_insertobj3dfacenoclip(o.obj, o.objface(0));
  vk_eng3d_insertobj3dfacenoclip(o.obj, o.objface(1));
  EXPECT_EQ(vk_eng3d_state.depthbucketmin, 1);
  vk_eng3d_end3d();
  ASSERT_EQ(passes().size(), 2u);
  EXPECT_NEAR(passes()[0].vertices[0][4] / (65536.0f * passes()[0].vertices[0][2]), 2.0f, 1e-3);
  EXPECT_NEAR(passes()[1].vertices[0][4] / (65536.0f * passes()[1].vertices[0][2]), 1.0f, 1e-3);
  // The deepest depth of the far limit lands in bucket 32766.
  vk_eng3d_setclipping(0, 319, 0, 239, 0x7fff00);
  vk_eng3d_begin3d();
  o.objface(1)->depth = 0x7fff00;
  vk_eng3d_insertobj3dfacenoclip(o.obj, o.objface(1));
  EXPECT_EQ(vk_eng3d_state.depthbucketmax, 32766);
  vk_eng3d_end3d();
}

TEST_F(Eng3dSubmitTest, FastgeomDrawsAtOnceAndTheHardwarePaths) {
  quad(100, vk_render_flattrans);
  o.flag = vk_obj3d_flagfastgeom;
  o.build();
  vk_eng3d_begin3d();
  vk_eng3d_insertobj3dfacenoclip(o.obj, o.objface(0));
  EXPECT_EQ(passes().size(), 1u);
  EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0);
  vk_eng3d_end3d();
  // Hardware transform: camera-space corners and plain values; the clipped form culls by the
  // clipped projection and sends the face whole.
  vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarerender;
  quad(100);
  o.corners[1].z = -20;
  o.flag = vk_obj3d_flagclipz;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfacehwclip, o.obj, o.objface(0));
  ASSERT_EQ(passes().size(), 1u);
  EXPECT_EQ(passes()[0].vertices.size(), 4u);
  EXPECT_EQ(passes()[0].vertices[1][2], -20.0f);
  EXPECT_EQ(passes()[0].vertices[0][3], 255.0f);
  std::swap(o.faces[0].corners[1], o.faces[0].corners[3]);  // turned away
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfacehwclip, o.obj, o.objface(0));
  EXPECT_TRUE(passes().empty());
  vk_eng3d_state.flag &= ~(vk_eng3d_flaghardwaretransform | vk_eng3d_flaghardwarerender);
}

TEST_F(Eng3dSubmitTest, TextureAnimations) {
  // Block with sizex 6 (4 columns) and sizey 0: one frame per time unit at speed 65536.
  vk_tmaterial3d block{};
  block.animationtype = 1;
  block.animationspeed = 65536;
  block.animationsizex = 6;
  o.materials = {block};
  quad(1);
  o.faces[0].material[0] = 0;
  std::vector<int> columns;
  for (int time = 0; time < 5; time++) {
    o.animcount = time;
    o.build();
    clearlog();
    frame(vk_eng3d_insertobj3dfacenoclip, o.obj, o.objface(0));
    // Corner 0 has u = 0: the column's first unit; v untouched.
    columns.push_back(static_cast<int>(passes()[0].vertices[0][7] / 65536.0f) / 64);
    EXPECT_EQ(passes()[0].vertices[0][8], 0.0f);
  }
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 3, 0}));
  // Scroll with speed 1, sizex 1 at time 65536 moves u by one unit.
  vk_tmaterial3d scroll{};
  scroll.animationtype = 2;
  scroll.animationspeed = 1;
  scroll.animationsizex = 1;
  o.materials = {scroll};
  o.animcount = 65536;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfacenoclip, o.obj, o.objface(0));
  EXPECT_EQ(markers(), (std::vector<std::vector<int>>{{1, 2, 3, 4}}));
  // Two channels, both animated: only channel 0 moves.
  o.faces[0].nbchannel = 2;
  o.faces[0].material[1] = 0;
  o.build();
  clearlog();
  frame(vk_eng3d_insertobj3dfacenoclip, o.obj, o.objface(0));
  ASSERT_EQ(passes().size(), 2u);
  EXPECT_EQ(passes()[0].vertices[0][7], 65536.0f);
  EXPECT_EQ(passes()[1].vertices[0][7], 0.0f);
  // Sizes from a file beyond their range neither fault nor leave the atlas: a block takes its
  // sizes as 0..7 (31 gives 2 columns of 128 units, -4 no rows, 40 two rows of 128 units); a
  // scroll moves an axis only for a size above 0 and a size past the word moves it by nothing.
  // The corners' u are 0 to 3 and their v 0; the values are u and v of corners 0 to 3.
  const struct {
    const char *name;
    int type, speed, sizex, sizey, time;
    std::vector<int> u, v;  // none: only one pass drawn
  } wild[] = {
      {"block 31 -4, frame 1", 1, 65536, 31, -4, 1, {128, 129, 130, 131}, {0, 0, 0, 0}},
      {"block 31 -4, frame 2", 1, 65536, 31, -4, 2, {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"block 6 40, frame 5", 1, 65536, 6, 40, 5, {64, 65, 66, 67}, {128, 128, 128, 128}},
      {"block 0 3", 1, 65536, 0, 3, 5, {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"scroll 40 0", 2, 1, 40, 0, 65536, {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"scroll 0 1", 2, 1, 0, 1, 65536, {0, 1, 2, 3}, {1, 1, 1, 1}},
      {"scroll 1 -4", 2, 1, 1, -4, 65536, {1, 2, 3, 4}, {0, 0, 0, 0}},
      {"texture 0 2", 4, 1, 0, 2, 65536, {0, 1, 2, 3}, {2, 2, 2, 2}},
      {"wave 31", 3, 1, 31, 0, 65536, {}, {}},
  };
  for (const auto &w : wild) {
    SCOPED_TRACE(w.name);
    vk_tmaterial3d m{};
    m.animationtype = w.type;
    m.animationspeed = w.speed;
    m.animationsizex = w.sizex;
    m.animationsizey = w.sizey;
    o.materials = {m};
    o.animcount = w.time;
    o.faces[0].nbchannel = 1;
    o.build();
    clearlog();
    frame(vk_eng3d_insertobj3dfacenoclip, o.obj, o.objface(0));
    ASSERT_EQ(passes().size(), 1u);
    if (w.u.empty()) continue;
    std::vector<int> u, v;
    const std::vector<vk_trecordedpass> drawn = passes();
    for (const std::vector<float> &p : drawn[0].vertices) {
      u.push_back(static_cast<int>(lroundf(p[7] / (65536.0f * p[2]))));
      v.push_back(static_cast<int>(lroundf(p[8] / (65536.0f * p[2]))));
    }
    EXPECT_EQ(u, w.u);
    EXPECT_EQ(v, w.v);
  }
}

TEST_F(Eng3dSubmitTest, RenderNames) {
  char name[vk_stringsize];
  vk_eng3d_getindexedrendername(12, name);
  EXPECT_STREQ(name, "map");
  vk_eng3d_getindexedrendername(40, name);
  EXPECT_STREQ(name, "map");
  vk_eng3d_getindexedrendername(-1, name);
  EXPECT_STREQ(name, "map");
  vk_eng3d_getindexedrendershortname(26, name);
  EXPECT_STREQ(name, "m");
  vk_eng3d_getindexedrendername(20, name);
  EXPECT_STREQ(name, "gourmaptrans");
  EXPECT_EQ(vk_eng3d_getrendershortnameindex("GMT"), 20);
  EXPECT_EQ(vk_eng3d_getrendernameindex("none"), -1);
  for (int r = 0; r < vk_render_maxrender; r++) {
    EXPECT_EQ(vk_eng3d_getrendernameindex(vk_eng3d_getrendername(r)), r);
    EXPECT_EQ(vk_eng3d_getrendershortnameindex(vk_eng3d_getrendershortname(r)), r);
  }
}

// The alpha and depth of the first vertex of each pass (values the renderer divided by depth).
std::vector<std::pair<int, int>> alphadepths() {
  std::vector<std::pair<int, int>> out;
  for (const vk_trecordedpass &p : vk_renderrecorder::passes()) {
    const std::vector<float> &v = p.vertices[0];
    out.push_back({static_cast<int>(lroundf(v[3] / (65536.0f * v[2]))), static_cast<int>(lroundf(1.0f / v[2]))});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Eng3dSubmitTest, FogLayersAndVolumes) {
  vk_eng3d_begin3d();
  vk_fog_display(4, 100, 50, 1000, 500, 10, 20, 30);
  vk_eng3d_end3d();
  EXPECT_EQ(alphadepths(), (std::vector<std::pair<int, int>>{{150, 1000}, {200, 1500}, {250, 2000}, {255, 2500}}));
  for (const vk_trecordedpass &p : passes()) EXPECT_EQ(p.render, vk_render_flattrans);
  clearlog();
  vk_eng3d_begin3d();
  vk_fog_display(4, 100, 100, 1000, 500, 10, 20, 30);
  vk_fog_display(4, 0, 100, 1000, 500, 10, 20, 30);  // densitystart 0: nothing
  vk_eng3d_end3d();
  EXPECT_EQ(alphadepths(), (std::vector<std::pair<int, int>>{{200, 1000}, {255, 1500}}));
  // Box slices across x at -10, -5, 0, 5 (camera-space x recovered from the screen).
  const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  clearlog();
  vk_eng3d_begin3d();
  vk_fog_displayboxx(&identity, 0, 0, -100, 10, 10, 10, 4, 80, 255, 255, 255);
  vk_eng3d_end3d();
  std::set<int> xs;
  const vk_teng3dstate &e = vk_eng3d_state;
  for (const vk_trecordedpass &p : passes())
    for (const std::vector<float> &v : p.vertices) xs.insert(static_cast<int>(lroundf((v[0] - e.centerxf) * e.genericfov / v[2])));
  EXPECT_EQ(xs, (std::set<int>{-10, -5, 0, 5}));
  // Sphere of radius 3 in 4 shells: radii 3, 2.25, 1.5; 16 polygons a shell with 4 segments.
  clearlog();
  vk_eng3d_begin3d();
  vk_fog_displaysphere(&identity, 0, 0, -100, 3, 4, 80, 4, 255, 255, 255);
  vk_eng3d_end3d();
  EXPECT_EQ(passes().size(), 48u);
  // A huge depth outside a frame: one refusal of the renderer, then nothing more.
  std::string printed = vk_test_capture([] { vk_fog_display(1000000000, 1, 0, 10, 1, 0, 0, 0); });
  size_t first = printed.find("vk_render_begin() error");
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find("vk_render_begin() error", first + 1), std::string::npos);
  // Inside a frame, planes the pool refuses end the loop.
  vk_eng3d_begin3d();
  vk_fog_display(1000000000, 1, 0, 10, 1, 0, 0, 0);
  vk_fog_displaysphere(&identity, 0, 0, -100, 3, 4, 80, 1000000, 255, 255, 255);
  EXPECT_TRUE(vk_eng3d_state.faceoverflow || vk_eng3d_state.pointoverflow);
  vk_eng3d_end3d();
}

}  // namespace
