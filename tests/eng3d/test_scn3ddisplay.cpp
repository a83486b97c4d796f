// Scene display, transform and blend: the runs of the worker pool, byte-identical results and
// hook logs on 1, 2, 4 and 8 cores for every form, and the face emission's choices (depth at the
// far limit, faces behind the camera, too small or with too few points).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dtest.h"
#include "render/vk_renderrecorder.h"

namespace {

class Scn3dDisplayTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
    vk_thread_install();
  }
  void TearDown() override {
    vk_scn3dintern::setnbcore(0);
    vk_thread_uninstall();
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }
  static vk_tscn3d *load(const chunk3dtool::scene &d) {
    std::string path = VkScn3dTest::write(chunk3dtool::scen(d));
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    return s;
  }
};

TEST_F(Scn3dDisplayTest, RunsAreEqualFromTheLastCellWithTheRemainderLast) {
  struct {
    int total, cores;
    std::vector<std::pair<int, int>> runs;  // first cell, count
  } rows[] = {{7, 4, {{6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 3}}},
              {3, 4, {{2, 3}}},
              {8, 4, {{7, 2}, {5, 2}, {3, 2}, {1, 2}}},
              {9, 2, {{8, 4}, {4, 4}, {0, 1}}},
              {1, 8, {{0, 1}}}};
  for (auto &r : rows) {
    int first[40], count[40];
    int n = vk_scn3dintern::plan(r.total, r.cores, first, count);
    ASSERT_EQ(n, static_cast<int>(r.runs.size())) << r.total << " on " << r.cores;
    for (int k = 0; k < n; k++) {
      EXPECT_EQ(first[k], r.runs[k].first) << r.total << " on " << r.cores << " run " << k;
      EXPECT_EQ(count[k], r.runs[k].second) << r.total << " on " << r.cores << " run " << k;
    }
  }
}

// 19 objects in a grid before the camera: turning keys, morph frames and normals on some, lit by
// the environment on others.
chunk3dtool::scene gridscene() {
  chunk3dtool::scene d;
  d.flag = 1;
  d.quaternspeed = 0x3000;
  d.morphspeed = 0x5000;
  d.cameraspeed = 0x10000;
  for (int i = 0; i < 19; i++) {
    float x = static_cast<float>(i % 7) * 6.0f - 18.0f, y = static_cast<float>(i / 7) * 6.0f - 15.0f;
    chunk3dtool::scenobject o = chunk3dtool::quadobject("cell" + std::to_string(i), x, y, -60.0f + (i % 5), 2.5f, i % 3 == 0);
    if (i % 2 == 0) {
      chunk3dtool::scenkey a, b;
      a.w[0] = x;
      a.w[1] = y;
      a.w[2] = -60.0f;
      b = a;
      b.w[2] = -50.0f;
      b.w[3] = 0.38f;
      b.w[6] = 0.92f;
      o.keys = {a, b};
    }
    if (i % 4 == 1) {
      o.normals = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, 1}, {0.6f, 0, 0.8f}};
      o.morphs = {o.points, o.points};
      o.morphs[1][2].z = 3.0f;
      o.morphnormals = {o.normals, o.normals};
      o.flag = vk_obj3d_flagenvlight;
    }
    if (i % 9 == 4) o.faces[0].flag = vk_obj3dface_flagtwosided;
    d.objects.push_back(o);
  }
  for (int i = 0; i < 19; i++) d.roots.push_back(i);
  d.camera = {chunk3dtool::scenkey()};
  d.camera[0].w[6] = 0;
  return d;
}

std::string snapshot(vk_tscn3d *s) {
  std::string out;
  auto bytes = [&](const void *p, size_t n) {
    if (p) out.append(static_cast<const char *>(p), n);
  };
  for (int i = 0; i < s->nbobj3d; i++) {
    const vk_tobj3d &c = s->obj3d[i];
    bytes(&c.flag, 4);
    bytes(c.pointdst2d.get(), 12u * c.nbpoint);
    bytes(c.pointdst3d.get(), 12u * c.nbpoint);
    bytes(c.normaldst.get(), 12u * c.nbnormal);
    for (int f = 0; f < c.nbface; f++) bytes(&c.face[f].depth, 4);
    for (int k = 0; k < c.nbpointface; k++) bytes(c.pointface[k].colordst, 4);
  }
  return out + vk_renderrecorder::text();
}

TEST_F(Scn3dDisplayTest, EveryFormGivesTheSameResultOnOneTwoFourAndEightCores) {
  struct form {
    const char *name;
    void (*run)(vk_tscn3d *);
  } forms[] = {
      {"display", [](vk_tscn3d *s) { vk_scn3d_display(s); }},
      {"transform2d", [](vk_tscn3d *s) { vk_scn3d_transform2d(s); vk_scn3d_displaytransform(s); }},
      {"blend2d none", [](vk_tscn3d *s) { vk_scn3d_blend2d(s, 3, 0.4f, 2); vk_scn3d_displaytransform(s); }},
      {"blend2d quatern", [](vk_tscn3d *s) { vk_scn3d_blend2d(s, 3, 0.4f, 3); vk_scn3d_displaytransform(s); }},
      {"blend2d morph", [](vk_tscn3d *s) {
         vk_scn3d_transform2d(s);
         vk_scn3d_addcount(s, 5);
         vk_scn3d_blend2d(s, 3, 0.4f, 4);
         vk_scn3d_displaytransform(s);
       }},
      {"transform3d", [](vk_tscn3d *s) { vk_scn3d_transform3d(s); }},
      {"blend3d quatern", [](vk_tscn3d *s) { vk_scn3d_blend3d(s, 2, 0.7f, 3); }},
      {"blend3d morph", [](vk_tscn3d *s) { vk_scn3d_transform3d(s); vk_scn3d_blend3d(s, 2, 0.7f, 4); }},
  };
  chunk3dtool::scene d = gridscene();
  for (const form &f : forms) {
    SCOPED_TRACE(f.name);
    std::string reference;
    for (int cores : {1, 2, 4, 8}) {
      vk_scn3dintern::setnbcore(cores);
      vk_tscn3d *s = load(d);
      ASSERT_NE(s, nullptr);
      s->count = 11;
      s->envlightcolor = {200, 100, 50};
      clearlog();
      vk_eng3d_begin3d();
      f.run(s);
      vk_eng3d_end3d();
      std::string now = snapshot(s);
      if (cores == 1) {
        reference = now;
        if (strcmp(f.name, "display") == 0) {
          EXPECT_NE(vk_renderrecorder::sequence().find('V'), std::string::npos) << "faces drawn";
        }
      } else {
        EXPECT_TRUE(now == reference) << cores << " cores differ";
      }
      vk_scn3d_free(s);
    }
  }
}

// The boxes of an object's faces, for an octree over them.
std::vector<std::array<float, 6>> faceboxes(const chunk3dtool::scenobject &o) {
  std::vector<std::array<float, 6>> boxes;
  for (const chunk3dtool::scenface &f : o.faces) {
    std::array<float, 6> b = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int i = 0; i < f.nbpoint; i++) {
      const chunk3dtool::scenpoint &p = o.points[static_cast<size_t>(o.pointfaces[static_cast<size_t>(f.firstpointface + i)].pointindex)];
      const float v[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; k++) b[k] = std::min(b[k], v[k]), b[k + 3] = std::max(b[k + 3], v[k]);
    }
    boxes.push_back(b);
  }
  return boxes;
}

// Over the pool, the display's jobs also test the faces of the objects whose emission takes them
// in order without clipping: objects of every other road the emission has (crossing the near
// plane, walked by their octree across the window's edge, hidden, drawn at once, faces too small,
// with too few points or a corner outside the points) beside them give the same flags, depths,
// points and hook calls on one core as on two, four and eight.
TEST_F(Scn3dDisplayTest, ObjectsOfEveryEmissionRoadDisplayTheSameOnOneCoreAndOnMany) {
  chunk3dtool::scene d = gridscene();
  struct extra {
    const char *name;
    float x, y, z, half;
    uint32_t flag;
    bool tree, twopoints;
  } extras[] = {
      {"near", 0, 0, -1.5f, 4.0f, 0, false, false},
      {"lod", 3, 3, -60, 0.004f, vk_obj3d_flaglod, false, false},
      {"hidden", -3, 3, -60, 2, vk_obj3d_flaghidden, false, false},
      {"fast", -9, 9, -40, 2, vk_obj3d_flagfastgeom, false, false},
      {"tree at the edge", 72, -3, -55, 8, 0, true, false},
      {"tree inside", 0, 9, -45, 2, 0, true, false},
      {"two points", 9, -9, -50, 2, 0, false, true},
      {"bad corner", -9, -9, -50, 2, 0, false, false},
  };
  const int first = static_cast<int>(d.objects.size());
  for (const extra &e : extras) {
    chunk3dtool::scenobject o = chunk3dtool::quadobject(e.name, e.x, e.y, e.z, e.half);
    o.flag = e.flag;
    if (e.tree) {
      // Three by three quads, in leaves of two triangles.
      o.points.clear();
      o.faces.clear();
      o.pointfaces.clear();
      for (int v = 0; v <= 3; v++)
        for (int u = 0; u <= 3; u++) o.points.push_back({(u - 1.5f) * e.half / 1.5f, (v - 1.5f) * e.half / 1.5f, 0});
      for (int v = 0; v < 3; v++)
        for (int u = 0; u < 3; u++) {
          const int a = v * 4 + u;
          for (std::array<int, 3> t : {std::array<int, 3>{a, a + 1, a + 5}, std::array<int, 3>{a, a + 5, a + 4}}) {
            chunk3dtool::scenface f;
            f.nbpoint = 3;
            f.firstpointface = static_cast<int>(o.pointfaces.size());
            o.faces.push_back(f);
            for (int i : t) {
              chunk3dtool::scenpointface p;
              p.pointindex = i;
              o.pointfaces.push_back(p);
            }
          }
        }
      o.otre = chunk3dtool::otre(chunk3dtool::buildoctree(faceboxes(o), 4, 2));
    }
    if (e.twopoints) o.faces[0].nbpoint = 2;
    if (e.z > -2) {
      // Across the near plane, its first face wholly behind it (kept by the face tests when
      // submitted as a face that crosses nothing).
      o.points[0].z = o.points[1].z = o.points[2].z = 2.5f;
      o.points[3].z = -2.5f;
      o.faces[0].flag = vk_obj3dface_flagtwosided;
    }
    d.roots.push_back(static_cast<int>(d.objects.size()));
    d.objects.push_back(o);
  }
  const int count = static_cast<int>(sizeof extras / sizeof extras[0]);
  std::string reference;
  for (int cores : {1, 2, 4, 8}) {
    SCOPED_TRACE(cores);
    vk_scn3dintern::setnbcore(cores);
    vk_tscn3d *s = load(d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nbobj3d, first + count);
    vk_tobj3d *cells = s->obj3d.get() + first;
    ASSERT_GT(cells[4].octree.nbnode, 0);
    cells[7].pointface[1].pointindex = cells[7].nbpoint;
    s->count = 11;
    clearlog();
    vk_eng3d_begin3d();
    vk_scn3d_display(s);
    vk_eng3d_end3d();
    EXPECT_TRUE(cells[0].flag & vk_obj3d_flagclipz) << "the near object crosses the near plane";
    EXPECT_TRUE(cells[4].flag & vk_obj3d_flagclipx) << "the tree crosses the window's edge";
    EXPECT_TRUE(cells[3].flag & vk_obj3d_flagdisplay) << "the fast object is drawn";
    EXPECT_FALSE(cells[1].flag & vk_obj3d_flagdisplay) << "the lod object's faces are too small";
    const std::string now = snapshot(s);
    if (cores == 1)
      reference = now;
    else
      EXPECT_TRUE(now == reference) << cores << " cores differ";
    vk_scn3d_free(s);
  }
}

TEST_F(Scn3dDisplayTest, DisplayDoesNothingWithoutTheDisplayFlag) {
  vk_tscn3d *s = load(gridscene());
  ASSERT_NE(s, nullptr);
  s->count = 9;
  int flag = vk_eng3d_state.flag;
  vk_eng3d_state.flag &= ~vk_eng3d_flagdisplay;
  vk_scn3d_display(s);
  vk_scn3d_displaytransform(s);
  EXPECT_EQ(s->previouscount, 0u);
  EXPECT_EQ(s->obj3d[0].animcount, 0);
  vk_eng3d_state.flag = flag;
  vk_eng3d_begin3d();
  vk_scn3d_display(s);
  vk_eng3d_end3d();
  EXPECT_EQ(s->previouscount, 9u);
  EXPECT_EQ(s->obj3d[0].animcount, 9);
  vk_scn3d_free(s);
}

// One object of one face whose projected corners the test sets.
struct onefacescene {
  vk_tscn3d *s;
  vk_tobj3d *obj;
  explicit onefacescene(int corners, bool twosided) {
    chunk3dtool::scene d;
    chunk3dtool::scenobject o = chunk3dtool::quadobject("f", 0, 0, 0, 1, true);
    o.faces[0].nbpoint = corners;
    if (twosided) o.faces[0].flag = vk_obj3dface_flagtwosided;
    d.objects = {o};
    d.roots = {0};
    std::string path = VkScn3dTest::write(chunk3dtool::scen(d));
    s = vk_scn3d_load(path.c_str());
    obj = s ? s->obj3d.get() : nullptr;
  }
  ~onefacescene() { vk_scn3d_free(s); }
  void corner(int i, float x, float y, float z) { obj->pointdst2d[i] = {x, y, z}; }
};

TEST_F(Scn3dDisplayTest, EmissionDropsAndDepths) {
  struct row {
    const char *what;
    uint32_t flag;  // object bits besides visible
    int corners;
    bool twosided;
    float pts[4][3];
    int submitted;  // 1 queued (the object's bit 17), 0 dropped, -1 left to the submission
    int depth;      // -1: not checked
    enum { none, pointbeyond, pointnegative, runbeyond } fault = none;  // a broken corner
  } rows[] = {
      {"far face across the limit", vk_obj3d_flagclipz, 3, false, {{10, 10, 100}, {200, 10, 40000.5f}, {10, 200, 300}}, -1, 32766},
      {"two-sided face behind the camera", vk_obj3d_flagclipz, 3, true, {{10, 10, 0.5f}, {200, 10, 0.2f}, {10, 200, 0.9f}}, 0, -1},
      {"face of two points", vk_obj3d_flagclipz, 2, false, {{10, 10, 5}, {200, 10, 5}}, 0, -1},
      {"sub-pixel lod face (clipping road)", vk_obj3d_flagclipz | vk_obj3d_flaglod, 3, true, {{10, 10, 5}, {10.9f, 10, 5}, {10.5f, 60, 5}}, 0, -1},
      {"sub-pixel lod face", vk_obj3d_flaglod, 3, true, {{10, 10, 5}, {10.9f, 10, 5}, {10.5f, 60, 5}}, 0, -1},
      {"front face inside the window", 0, 3, false, {{10, 10, 5.7f}, {10, 200, 7.9f}, {200, 10, 6}}, 1, 7},
      {"back face", 0, 3, false, {{10, 10, 5}, {200, 10, 5}, {10, 200, 5}}, 0, -1},
      {"face left of the window", vk_obj3d_flagclipz, 3, false, {{-90, 10, 5}, {-90, 200, 5}, {-20, 10, 5}}, 0, -1},
      {"two-sided back face", 0, 3, true, {{10, 10, 5}, {200, 10, 5.5f}, {10, 200, 5}}, 1, 5},
      {"front quad, its second fan triangle turned", 0, 4, false, {{10, 10, 5}, {10, 200, 6}, {200, 10, 7}, {300, 300, 8.5f}}, 1, 8},
      {"back quad", 0, 4, false, {{10, 10, 5}, {200, 10, 6}, {200, 200, 7}, {10, 200, 8}}, 0, -1},
      {"front face, a corner beyond the points", 0, 3, false, {{10, 10, 5}, {10, 200, 5}, {200, 10, 5}}, 0, -1, row::pointbeyond},
      {"front face, a negative corner", 0, 3, false, {{10, 10, 5}, {10, 200, 5}, {200, 10, 5}}, 0, -1, row::pointnegative},
      {"front face, its corners beyond the face points", 0, 3, false, {{10, 10, 5}, {10, 200, 5}, {200, 10, 5}}, 0, -1, row::runbeyond},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    onefacescene one(r.corners, r.twosided);
    ASSERT_NE(one.s, nullptr);
    for (int i = 0; i < r.corners; i++) one.corner(i, r.pts[i][0], r.pts[i][1], r.pts[i][2]);
    // The broken corners lie on good memory (a count cut short), so that only the checks drop
    // the face: its corners would keep it.
    const int nbpoint = one.obj->nbpoint, nbpointface = one.obj->nbpointface;
    if (r.fault == row::pointbeyond) one.obj->nbpoint = 2;
    if (r.fault == row::pointnegative) one.obj->pointface[1].pointindex = -1;
    if (r.fault == row::runbeyond) one.obj->nbpointface = 2;
    one.obj->flag = r.flag | vk_obj3d_flagvisible;
    one.obj->face[0].depth = -5;
    vk_eng3d_begin3d();
    vk_scn3dintern::emitobject(one.s, one.obj);
    if (r.submitted >= 0) {
      EXPECT_EQ((one.obj->flag & vk_obj3d_flagdisplay) != 0, r.submitted == 1);
    }
    if (r.depth >= 0) {
      EXPECT_EQ(one.obj->face[0].depth, r.depth);
    }
    EXPECT_EQ(one.obj->flag & vk_obj3d_flagclipz, r.flag & vk_obj3d_flagclipz) << "bit 15 as it was";
    vk_eng3d_end3d();
    one.obj->nbpoint = nbpoint;
    one.obj->nbpointface = nbpointface;
  }
}

// One object of many faces over few points, at random: mostly triangles, some of four or two
// points, some two-sided, one to four channels of every render type, colours and mappings.
chunk3dtool::scene randomfaces(std::mt19937 &random, int nbpoint, int nbface) {
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  chunk3dtool::scenobject o = chunk3dtool::quadobject("faces", 0, 0, -40, 4);
  o.points.clear();
  o.faces.clear();
  o.pointfaces.clear();
  for (int i = 0; i < nbpoint; i++) o.points.push_back({below(9) - 4.0f, below(9) - 4.0f, 0});
  for (int f = 0; f < nbface; f++) {
    chunk3dtool::scenface face;
    const int shape = below(10);
    face.nbpoint = shape < 7 ? 3 : (shape < 9 ? 4 : 2);
    face.nbchannel = below(3) ? 1 : 1 + below(4);
    face.flag = below(4) == 0 ? vk_obj3dface_flagtwosided : 0;
    for (int c = 0; c < 4; c++) {
      face.render[c] = static_cast<uint8_t>(below(26));
      for (int k = 0; k < 4; k++) face.color[c][k] = static_cast<uint8_t>(below(256));
    }
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    for (int i = 0; i < face.nbpoint; i++) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = below(nbpoint);
      for (int k = 0; k < 4; k++) {
        pf.colorsrc[k] = static_cast<uint8_t>(below(256));
        pf.coordx[k] = static_cast<float>(below(1000)) / 7.0f;
        pf.coordy[k] = static_cast<float>(below(1000)) / 9.0f;
      }
      o.pointfaces.push_back(pf);
    }
    o.faces.push_back(face);
  }
  chunk3dtool::scene d;
  d.objects = {o};
  d.roots = {0};
  return d;
}

// The emission's and the submission's shorter roads for the common face (triangles taken in
// order, the software road of one channel) against the general roads: over random faces whose
// projected corners include values that are not numbers, ties of both zeros, corners beyond the
// points, negative corners and runs beyond the face points, on every road an object's flags and
// the engine's choose, with a pool running short on the way and with the far limit among the
// depths (some corners on it), they leave the same depths, flags
// and overflow marks, make the same hook calls with the same values, to the bit, and count the
// same triangles and faces in the frame's profile.
TEST_F(Scn3dDisplayTest, ShortRoadsOfTheEmissionMakeTheSameCallsAsTheGeneralOnes) {
  struct row {
    const char *what;
    uint32_t flag;  // object bits besides visible
    bool hardware;  // the engine's hardware transform
    bool driver = false;  // and the driver's hooks (the queue of faces of several channels drawn a pass a channel)
    int freepoints = -1, freefaces = -1;  // the pools' free cells while the faces go in (-1: as they are)
    int far = 0;  // the engine's far limit while the faces go in (0: as it is), some depths on it
  } rows[] = {
      {"inside the window", 0, false},
      {"lod", vk_obj3d_flaglod, false},
      {"across the window's edge", vk_obj3d_flagclipx, false},
      {"drawn at once", vk_obj3d_flagfastgeom, false},
      {"hardware transform", 0, true},
      {"across the near plane", vk_obj3d_flagclipz, false},
      {"hardware transform and render", 0, true, true},
      {"point pool running short", 0, false, false, 40},
      {"face pool running short", 0, false, false, -1, 7},
      {"far limit among the depths", 0, false, false, -1, -1, 150},
      {"far limit among the depths, lod", vk_obj3d_flaglod, false, false, -1, -1, 40},
  };
  const float nan = std::nanf("");
  std::mt19937 random(62);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto value = [&](float low, float high) {
    const int pick = below(30);
    if (pick < 2) return nan;
    if (pick == 2) return 0.0f;
    if (pick == 3) return -0.0f;
    return low + (high - low) * static_cast<float>(below(1 << 16)) / 65536.0f;
  };
  // Three materials: still, scrolled and waved mappings.
  auto *materials =
      static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(3 * static_cast<int>(sizeof(vk_tmaterial3d)), VK_HERE));
  materials[1].animationtype = 2;
  materials[1].animationspeed = 900;
  materials[1].animationsizex = 3;
  materials[1].animationsizey = 1;
  materials[2].animationtype = 3;
  materials[2].animationspeed = 4000;
  materials[2].animationsizex = 2;
  const int engineflag = vk_eng3d_state.flag;
  vk_profile_install();
  vk_profile_enable();
  // A frame's close that latches the counts (the frame counts 256 ms).
  auto latch = [] {
    vk_sys_forcetimer(256);
    vk_profile_clear();
  };
  const int far = vk_eng3d_getclippingzmax();
  for (int round = 0; round < 44; round++) {
    const row &r = rows[round % (sizeof rows / sizeof rows[0])];
    SCOPED_TRACE(std::string(r.what) + ", round " + std::to_string(round));
    vk_tscn3d *s = load(randomfaces(random, 12, 70));
    ASSERT_NE(s, nullptr);
    vk_tobj3d *obj = s->obj3d.get();
    ASSERT_EQ(obj->nbface, 70);
    s->material3d = materials;
    s->nbmaterial3d = 3;
    obj->animcount = 5 + round;
    for (int i = 0; i < obj->nbpoint; i++) {
      obj->pointdst2d[i] = {value(-40, 360), value(-40, 280), value(0.5f, 300)};
      obj->pointdst3d[i] = {value(-20, 20), value(-20, 20), value(0.5f, 300)};
    }
    if (r.far > 0)
      for (int i = 0; i < obj->nbpoint; i += 5) obj->pointdst2d[i].z = static_cast<float>(r.far);
    for (int i = 0; i < obj->nbface; i++) {
      vk_tobj3dface &f = obj->face[i];
      for (int c = 0; c < 4; c++) f.material[c] = below(6) - 2;
      const int fault = below(30);
      if (fault == 0) f.firstpointface = -1;
      if (fault == 1) f.firstpointface = obj->nbpointface - 1;
      if (fault == 2) obj->pointface[f.firstpointface].pointindex = obj->nbpoint;
      if (fault == 3) obj->pointface[f.firstpointface + f.nbpoint - 1].pointindex = -1;
    }
    for (int k = 0; k < obj->nbpointface; k++)
      for (int c = 0; c < 4; c++) obj->pointface[k].colordst[c] = static_cast<uint8_t>(below(256));
    std::string result[2];
    for (int plain = 0; plain < 2; plain++) {
      vk_eng3d_setplainroads(plain == 1);
      vk_eng3d_setclippingzmax(r.far > 0 ? r.far : far);
      vk_eng3d_state.flag = r.hardware ? engineflag | vk_eng3d_flaghardwaretransform : engineflag;
      if (r.driver) vk_eng3d_state.flag |= vk_eng3d_flaghardwarerender;
      obj->flag = r.flag | vk_obj3d_flagvisible;
      for (int i = 0; i < obj->nbface; i++) obj->face[i].depth = -5;
      clearlog();
      latch();
      vk_eng3d_begin3d();
      // Cells held while the faces go in, so that a pool runs short part of the way.
      vk_tmemarray *pool[2] = {vk_eng3d_state.pointglobal, vk_eng3d_state.faceglobal};
      const int keep[2] = {r.freepoints, r.freefaces};
      std::vector<void *> held[2];
      for (int k = 0; k < 2; k++)
        while (keep[k] >= 0 && vk_memarray_getnbfreecell(pool[k]) > keep[k]) held[k].push_back(vk_memarray_alloc(pool[k]));
      vk_scn3dintern::emitobject(s, obj);
      for (int k = 0; k < 2; k++)
        for (void *cell : held[k]) vk_memarray_dealloc(pool[k], cell);
      vk_eng3d_end3d();
      latch();
      const std::string overflow = "overflow " + std::to_string(vk_eng3d_state.pointoverflow) + " " +
                                   std::to_string(vk_eng3d_state.faceoverflow) + "\n";
      if (r.freepoints >= 0) {
        EXPECT_EQ(vk_eng3d_state.pointoverflow, 1) << "the point pool ran short";
      }
      if (r.freefaces >= 0) {
        EXPECT_EQ(vk_eng3d_state.faceoverflow, 1) << "the face pool ran short";
      }
      vk_eng3d_state.pointoverflow = vk_eng3d_state.faceoverflow = 0;
      result[plain] = std::to_string(vk_profile_getelementvalue(vk_profileelementid_nbtriangle)) + " triangles, " +
                      std::to_string(vk_profile_getelementvalue(vk_profileelementid_nbfacefan)) + " faces\n" + overflow;
      if (plain) {
        EXPECT_GT(vk_profile_getelementvalue(vk_profileelementid_nbfacefan), 0);
      }
      // Every cell the frame took is back in its pool.
      const char *road = plain ? "general roads" : "shorter roads";
      EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.pointglobal), 0) << road;
      EXPECT_EQ(vk_memarray_getnbusedcell(vk_eng3d_state.faceglobal), 0) << road;
      result[plain] += std::to_string(obj->flag) + "\n";
      for (int i = 0; i < obj->nbface; i++) result[plain] += std::to_string(obj->face[i].depth) + " ";
      result[plain] += "\n" + vk_renderrecorder::text();
    }
    vk_eng3d_setplainroads(false);
    vk_eng3d_setclippingzmax(far);
    vk_eng3d_state.flag = engineflag;
    EXPECT_NE(vk_renderrecorder::sequence().find('V'), std::string::npos) << "faces drawn";
    EXPECT_TRUE(result[0] == result[1]) << "the shorter roads differ from the general ones";
    s->material3d = nullptr;
    s->nbmaterial3d = 0;
    vk_scn3d_free(s);
  }
  vk_sys_forcetimer(0);
  vk_profile_uninstall();
  vk_mem_dealloc(materials, VK_HERE);
}

// A whole display on one core and over the pool (whose jobs test the faces ahead) gives the same
// result by either road.
TEST_F(Scn3dDisplayTest, ShortRoadsOfTheDisplayGiveTheSameResultOnOneCoreAndOnFour) {
  chunk3dtool::scene d = gridscene();
  std::mt19937 random(11);
  for (int i = 0; i < 3; i++) {
    chunk3dtool::scenobject o = randomfaces(random, 9, 40).objects[0];
    o.name = "random" + std::to_string(i);
    o.pos[0] = -8.0f + 8.0f * static_cast<float>(i);
    d.roots.push_back(static_cast<int>(d.objects.size()));
    d.objects.push_back(o);
  }
  std::string reference;
  for (int cores : {1, 4}) {
    for (bool plain : {true, false}) {
      SCOPED_TRACE(std::to_string(cores) + (plain ? " cores, general roads" : " cores, shorter roads"));
      vk_eng3d_setplainroads(plain);
      vk_scn3dintern::setnbcore(cores);
      vk_tscn3d *s = load(d);
      ASSERT_NE(s, nullptr);
      s->count = 7;
      clearlog();
      vk_eng3d_begin3d();
      vk_scn3d_display(s);
      vk_eng3d_end3d();
      const std::string now = snapshot(s);
      if (reference.empty())
        reference = now;
      else
        EXPECT_TRUE(now == reference);
      vk_scn3d_free(s);
    }
  }
  vk_eng3d_setplainroads(false);
}

// Over the pool, when every object's emission either takes nothing from the pools or gives its
// kept triangles to the triangle road and the depth-sorted queue, the jobs fill the faces' cells
// before the caller queues them. Triangles in a grid (each row a change that lets the cells be
// filled ahead or not: the pools with just enough room or one cell short, an animated mapping, a
// quad, an object across the near plane, faces drawn at once, objects taking no cell) take the
// same cells in the same order, leave the same overflow marks, depths, flags and points and make
// the same hook calls on one core as on two, four and eight.
TEST_F(Scn3dDisplayTest, FacesFilledAheadTakeTheSameCellsAsOnOneCore) {
  enum : int { asthey = -1000 };  // a pool's room as it is
  enum change { none, animated, quad, nearplane, atonce, nocell };
  struct row {
    const char *what;
    change how;
    int facespare = asthey, pointspare = asthey;  // free cells beyond what the frame's faces need
  } rows[] = {
      {"triangles", none},
      {"face pool just enough", none, 0},
      {"face pool one short", none, -1},
      {"point pool just enough", none, asthey, 0},
      {"point pool one short", none, asthey, -1},
      {"an animated mapping", animated},
      {"a quad among the triangles", quad},
      {"an object across the near plane", nearplane},
      {"faces drawn at once", atonce},
      {"objects hidden and drawn by the driver", nocell},
  };
  int opaque = -1, sorted = -1;  // render types drawn at once and queued by depth
  for (int r = 0; r < vk_render_maxrender; r++) {
    int &type = vk_eng3d_rendersorttable[r] & vk_eng3d_rendersorted ? sorted : opaque;
    if (type < 0) type = r;
  }
  ASSERT_GE(opaque, 0);
  ASSERT_GE(sorted, 0);
  auto *materials = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(2 * static_cast<int>(sizeof(vk_tmaterial3d)), VK_HERE));
  materials[1].animationtype = 2;
  materials[1].animationspeed = 900;
  materials[1].animationsizex = 3;
  materials[1].animationsizey = 1;
  // The cells a frame's faces took: the entries of a pool's stack the emission popped, as indices
  // of the cells, in the order they were taken.
  auto taken = [](const vk_tmemarray *pool, int before) {
    std::string out;
    for (int k = before - 1; k >= pool->top; k--)
      out += std::to_string((static_cast<const uint8_t *>(pool->stack.get()[k].get()) - pool->cells.get()) / pool->cellsize) + " ";
    return out + "\n";
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    chunk3dtool::scene d;
    d.flag = 1;
    d.quaternspeed = 0x3000;
    for (int i = 0; i < 24; i++) {
      const float x = static_cast<float>(i % 6) * 6.0f - 15.0f, y = static_cast<float>(i / 6) * 6.0f - 9.0f;
      chunk3dtool::scenobject o = chunk3dtool::quadobject("cell" + std::to_string(i), x, y, -50.0f - (i % 5), 2.5f);
      for (chunk3dtool::scenface &f : o.faces) f.render[0] = static_cast<uint8_t>(sorted);
      if (i % 3 == 0) o.faces[1].flag = vk_obj3dface_flagtwosided;
      if (r.how == animated && i % 4 == 2) o.faces[0].material[0] = 1;
      if (r.how == atonce && i == 9) o.faces[1].render[0] = static_cast<uint8_t>(opaque);
      if (r.how == nocell && i == 5) o.flag = vk_obj3d_flaghidden;
      if (r.how == nocell && i == 13) o.flag = vk_obj3d_flagdynamicgeom;
      d.objects.push_back(o);
      d.roots.push_back(i);
    }
    if (r.how == quad) d.objects[17] = chunk3dtool::quadobject("quad", 3, 3, -50, 2.5f, true);
    if (r.how == nearplane) d.objects[6] = chunk3dtool::quadobject("near", 0, 0, -1.5f, 4.0f);
    for (chunk3dtool::scenface &f : d.objects[r.how == quad ? 17 : 6].faces) f.render[0] = static_cast<uint8_t>(sorted);
    d.camera = {chunk3dtool::scenkey()};
    d.camera[0].w[6] = 0;
    std::string reference;
    int nbface = -1;  // the faces the frame queues, found by the first run
    for (int cores : {1, 1, 2, 4, 8}) {
      SCOPED_TRACE(cores);
      const bool probe = nbface < 0;
      vk_scn3dintern::setnbcore(cores);
      vk_tscn3d *s = load(d);
      ASSERT_NE(s, nullptr);
      s->material3d = materials;
      s->nbmaterial3d = 2;
      s->count = 9;
      clearlog();
      // The pools every cell free, in address order (a frame that ran short grows them as the next
      // one begins).
      vk_eng3d_begin3d();
      vk_tmemarray *faces = vk_eng3d_state.faceglobal, *points = vk_eng3d_state.pointglobal;
      vk_memarray_reinit(faces);
      vk_memarray_reinit(points);
      // Cells held while the faces go in, leaving the room the row asks for.
      std::vector<void *> held[2];
      const int keep[2] = {probe || r.facespare == asthey ? -1 : nbface + r.facespare,
                           probe || r.pointspare == asthey ? -1 : 3 * nbface + 6 + r.pointspare};
      vk_tmemarray *pool[2] = {faces, points};
      for (int k = 0; k < 2; k++)
        while (keep[k] >= 0 && vk_memarray_getnbfreecell(pool[k]) > keep[k]) held[k].push_back(vk_memarray_alloc(pool[k]));
      const int facetop = faces->top, pointtop = points->top;
      vk_scn3d_display(s);
      const std::string cells = taken(faces, facetop) + taken(points, pointtop) + "overflow " +
                                std::to_string(vk_eng3d_state.faceoverflow) + " " + std::to_string(vk_eng3d_state.pointoverflow) + "\n";
      if (probe) nbface = facetop - faces->top;
      if (r.facespare < 0 && r.facespare != asthey && !probe) {
        EXPECT_EQ(vk_eng3d_state.faceoverflow, 1) << "the face pool ran short";
      }
      if (r.pointspare < 0 && r.pointspare != asthey && !probe) {
        EXPECT_EQ(vk_eng3d_state.pointoverflow, 1) << "the point pool ran short";
      }
      for (int k = 0; k < 2; k++)
        for (void *cell : held[k]) vk_memarray_dealloc(pool[k], cell);
      vk_eng3d_end3d();
      const std::string now = cells + snapshot(s);
      if (!probe) {
        if (reference.empty())
          reference = now;
        else
          EXPECT_TRUE(now == reference) << cores << " cores differ";
      }
      s->material3d = nullptr;
      s->nbmaterial3d = 0;
      vk_scn3d_free(s);
    }
    EXPECT_GT(nbface, 20) << "faces queued";
  }
  vk_mem_dealloc(materials, VK_HERE);
}

}  // namespace
