// Moving cylinder and sphere queries against scenes: a table of the main cases (head-on,
// grazing, edges, corners, back faces, ids, hints, radii), the bad arguments, and random moves
// against Bullet's ray test and FCL's distance on the same triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dtest.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"
#include "world/vk_octree.h"

#ifdef VK_TEST_BULLETFCL3D
#include <btBulletCollisionCommon.h>

#include <fcl/narrowphase/distance.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/geometry/shape/sphere.h>
#endif

namespace {

// The children of the probe scene (loadprobe): centre, sphere and the corners of their face.
struct probechild {
  float centre[3], sphere;
  int corners;
};
constexpr probechild kprobechildren[2] = {{{0.5f, -0.25f, 0.75f}, 2.0f, 3}, {{3000.0f, -2000.0f, 1000.0f}, 40.0f, 4}};

class Scn3dCollideTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_uninstall();
    VkRenderTest::TearDown();
  }
  static vk_tscn3d *load(const chunk3dtool::scene &d) {
    std::string path = VkScn3dTest::write(chunk3dtool::scen(d), "collide.scn");
    vk_tscn3d *s = nullptr;
    vk_test_capture([&] { s = vk_scn3d_load(path.c_str()); });
    return s;
  }
  // Two children of a root, near the origin and far from it (kprobechildren), their boxes of the
  // size given, with a face each far from every move (a triangle and a quad, counted as two and
  // four missed triangles when their child is entered).
  static vk_tscn3d *loadprobe(float boxsize) {
    const probechild *children = kprobechildren;
    chunk3dtool::scenobject o;
    o.name = "probe";
    o.sphere = 1e6f;
    chunk3dtool::octree tree;
    tree.nodes.resize(3);
    tree.nodes[0].size[0] = tree.nodes[0].size[1] = tree.nodes[0].size[2] = 1e6f;
    tree.nodes[0].sphere = 2e6f;
    tree.nodes[0].child = {1, 2};
    for (int c = 0; c < 2; c++) {
      chunk3dtool::octreenode &n = tree.nodes[static_cast<size_t>(c + 1)];
      n.level = 1;
      for (int k = 0; k < 3; k++) n.pos[k] = children[c].centre[k], n.size[k] = boxsize;
      n.sphere = children[c].sphere;
      n.include = {c};
      chunk3dtool::scenface f;
      f.nbpoint = children[c].corners;
      f.firstpointface = static_cast<int>(o.pointfaces.size());
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < f.nbpoint; k++) {
        chunk3dtool::scenpointface pf;
        pf.pointindex = static_cast<int>(o.points.size());
        o.points.push_back({corners[k][0] + 10.0f * c, corners[k][1], -5e4f});
        o.pointfaces.push_back(pf);
      }
      o.faces.push_back(f);
    }
    tree.levels = 2;
    o.otre = chunk3dtool::otre(tree);
    chunk3dtool::scene d;
    d.objects = {o};
    d.roots = {0};
    return load(d);
  }
  // A patch of quads by quads squares of two triangles each, on points at height(u, v) placed at
  // pos, its faces listed in their order by one node of an octree (with tree) or by none.
  template <typename Height>
  static vk_tscn3d *loadpatch(int quads, Height height, const float pos[3], bool tree) {
    chunk3dtool::scenobject o;
    o.name = "patch";
    for (int k = 0; k < 3; k++) o.pos[k] = pos[k];
    o.spherepos[0] = o.spherepos[1] = quads / 2.0f;
    o.sphere = 2.0f * quads;
    for (int v = 0; v <= quads; v++)
      for (int u = 0; u <= quads; u++) o.points.push_back({float(u), float(v), height(u, v)});
    chunk3dtool::octreenode n;
    n.pos[0] = n.pos[1] = quads / 2.0f;
    n.size[0] = n.size[1] = n.size[2] = quads;
    n.sphere = 2.0f * quads;
    for (int v = 0; v < quads; v++)
      for (int u = 0; u < quads; u++) {
        const int a = v * (quads + 1) + u, b = a + 1, c = a + quads + 2, d = a + quads + 1;
        for (auto tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
          chunk3dtool::scenface f;
          f.firstpointface = static_cast<int>(o.pointfaces.size());
          n.include.push_back(static_cast<int>(o.faces.size()));
          o.faces.push_back(f);
          for (int i : tri) {
            chunk3dtool::scenpointface pf;
            pf.pointindex = i;
            o.pointfaces.push_back(pf);
          }
        }
      }
    if (tree) {
      chunk3dtool::octree t;
      t.nodes = {n};
      o.otre = chunk3dtool::otre(t);
    }
    chunk3dtool::scene d;
    d.objects = {o};
    d.roots = {0};
    return load(d);
  }
  // One object loaded with the tree (a) and with the same tree widened past what the block walk
  // takes by 33 far children under its root (b), which is walked node by node.
  static void loadblockandnodebynode(const chunk3dtool::scenobject &o, const chunk3dtool::octree &tree, vk_tscn3d **a,
                                     vk_tscn3d **b) {
    chunk3dtool::octree nodebynode = tree;
    for (int k = 0; k < 33; k++) {
      chunk3dtool::octreenode far;
      far.level = 1;
      far.pos[0] = far.pos[1] = far.pos[2] = 1e6f;
      nodebynode.nodes[0].child.push_back(static_cast<int>(nodebynode.nodes.size()));
      nodebynode.nodes.push_back(far);
    }
    auto loaded = [&](const chunk3dtool::octree &t) {
      chunk3dtool::scenobject with = o;
      with.otre = chunk3dtool::otre(t);
      chunk3dtool::scene d;
      d.objects = {with};
      d.roots = {0};
      return load(d);
    };
    *a = loaded(tree);
    *b = loaded(nodebynode);
  }
  // One object loaded twice: with the octree (a) and as plain faces (b).
  static void loadwithandwithout(chunk3dtool::scenobject o, const chunk3dtool::octree &tree, vk_tscn3d **a,
                                 vk_tscn3d **b) {
    chunk3dtool::scene withtree, plain;
    plain.objects = {o};
    o.otre = chunk3dtool::otre(tree);
    withtree.objects = {o};
    withtree.roots = plain.roots = {0};
    *a = load(withtree);
    *b = load(plain);
  }
};

// A floor of half size 5 at z 0 facing +z (collision id 1), and a wall at x 0 facing +x over
// y -5..5, z 0..10 (id 2).
chunk3dtool::scene corner() {
  chunk3dtool::scene d;
  chunk3dtool::scenobject floor = chunk3dtool::quadobject("floor", 0, 0, 0, 5);
  floor.collisionid = 1;
  chunk3dtool::scenobject wall = chunk3dtool::quadobject("wall", 0, 0, 5, 5);
  // The square turned to stand at x 0, its normal +x: (x, y, z) -> (0, x, y) keeps the winding.
  for (auto &p : wall.points) p = {0, p.x, p.y};
  wall.collisionid = 2;
  wall.spherepos[0] = 0;
  wall.sphere = 7.5f;
  d.objects = {floor, wall};
  d.roots = {0, 1};
  return d;
}

struct result {
  int hit;
  float end[3];
  int obj, face;
  float normal[3];
};

enum kind { kcylsrc, kcyldst, ksphsrc, ksphdst };

result run(vk_tscn3d *s, kind k, int id, const float start[3], float radius, const float end[3], int obj = -1,
           int face = -1) {
  result r{};
  r.end[0] = end[0];
  r.end[1] = end[1];
  r.end[2] = end[2];
  r.obj = obj;
  r.face = face;
  auto op = k == kcylsrc ? vk_scn3d_testcol3dcylindersrc
            : k == kcyldst ? vk_scn3d_testcol3dcylinderdst
            : k == ksphsrc ? vk_scn3d_testcol3dspheresrc
                           : vk_scn3d_testcol3dspheredst;
  r.hit = op(s, id, start[0], start[1], start[2], radius, &r.end[0], &r.end[1], &r.end[2], &r.obj, &r.face,
             &r.normal[0], &r.normal[1], &r.normal[2]);
  return r;
}

// The destination data of an identity transform.
void identitytransform(vk_tscn3d *s) {
  for (int i = 0; i < s->nbobj3d; i++) {
    vk_tobj3d &o = s->obj3d[i];
    o.posdst = o.pos;
    o.sphereposdst = o.spherepos;
    for (int k = 0; k < o.nbpoint; k++)
      o.pointdst3d[k] = {o.pointsrc3d[k].x + o.pos.x, o.pointsrc3d[k].y + o.pos.y, o.pointsrc3d[k].z + o.pos.z};
  }
}

TEST_F(Scn3dCollideTest, MainCases) {
  vk_tscn3d *s = load(corner());
  ASSERT_NE(s, nullptr);
  identitytransform(s);
  const float nan = std::nanf("");
  struct querycase {
    const char *name;
    kind k;
    int id;
    float start[3], radius, end[3];
    int obj, face;  // in
    int hit;
    float out[3], normal[3];
    int outobj;  // -2: not checked
  } cases[] = {
      {"head-on, radius 0", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 1, {1, 1, 0}, {0, 0, 1}, 0},
      {"head-on, radius 2 ends 2 off", kcylsrc, 0, {1, 1, 4}, 2, {1, 1, -4}, -1, -1, 1, {1, 1, 2}, {0, 0, 1}, 0},
      {"short of the floor", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, 1}, -1, -1, 0, {1, 1, 1}, {0, 0, 0}, -1},
      {"radius reaches past the end", kcylsrc, 0, {1, 1, 4}, 2, {1, 1, 1}, -1, -1, 1, {1, 1, 2}, {0, 0, 1}, 0},
      {"beside everything", kcylsrc, 0, {30, 30, 4}, 1, {30, 30, -4}, 7, 9, 0, {30, 30, -4}, {0, 0, 0}, 7},
      {"back face with id 0", kcylsrc, 0, {1, 1, -4}, 0, {1, 1, 4}, -1, -1, 1, {1, 1, 0}, {0, 0, 1}, 0},
      {"back face with an id passes", kcylsrc, 1, {1, 1, -4}, 0, {1, 1, 4}, -1, -1, 0, {1, 1, 4}, {0, 0, 0}, -1},
      {"front face with the id", kcylsrc, 1, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 1, {1, 1, 0}, {0, 0, 1}, 0},
      {"another id misses", kcylsrc, 4, {1, 1, 4}, 0, {1, 1, -4}, -1, -1, 0, {1, 1, -4}, {0, 0, 0}, -1},
      {"into the wall", kcylsrc, 2, {3, 0, 5}, 1, {-3, 0, 5}, -1, -1, 1, {1, 0, 5}, {1, 0, 0}, 1},
      {"past the edge, radius 0", kcylsrc, 0, {5.5f, 0, 4}, 0, {5.5f, 0, -4}, -1, -1, 0, {5.5f, 0, -4}, {0, 0, 0}, -1},
      {"hint outside the scene", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 9, 3, 1, {1, 1, 0}, {0, 0, 1}, 0},
      {"hint on a face", kcylsrc, 0, {1, 1, 4}, 0, {1, 1, -4}, 1, 0, 0, {1, 1, -4}, {0, 0, 0}, 1},
      {"negative radius", kcylsrc, 0, {1, 1, 4}, -3, {1, 1, -4}, -1, -1, 1, {1, 1, 0}, {0, 0, 1}, 0},
      {"not a number", kcylsrc, 0, {nan, 1, 4}, 1, {1, 1, -4}, -1, -1, 0, {1, 1, -4}, {0, 0, 0}, -1},
      {"destination head-on", kcyldst, 0, {1, 1, 4}, 2, {1, 1, -4}, -1, -1, 1, {1, 1, 2}, {0, 0, 1}, 0},
      {"sphere in the floor", ksphsrc, 1, {1, 1, 0.5f}, 1, {0, 0, 0}, -1, -1, 1, {1, 1, 1}, {0, 0, 1}, 0},
      {"sphere 0.5 counts as 1", ksphsrc, 1, {1, 1, 0.8f}, 0.5f, {0, 0, 0}, -1, -1, 1, {1, 1, 1}, {0, 0, 1}, 0},
      {"destination sphere keeps 0.5", ksphdst, 1, {1, 1, 0.3f}, 0.5f, {0, 0, 0}, -1, -1, 1, {1, 1, 0.5f}, {0, 0, 1}, 0},
      // The foot on the plane lies outside: pushed off the edge x 5 along (0.5, 0, 0.1).
      {"sphere off the edge", ksphsrc, 1, {5.5f, 0, 0.1f}, 1, {0, 0, 0}, -1, -1, 1, {5.980581f, 0, 0.1961161f},
       {0.9805807f, 0, 0.1961161f}, 0},
      {"sphere centred on the plane", ksphsrc, 1, {1, 1, 0}, 1, {0, 0, 0}, -1, -1, 0, {1, 1, 0}, {0, 0, 0}, -1},
      {"sphere in the corner", ksphsrc, 0, {0.5f, 1, 1.5f}, 1, {0, 0, 0}, -1, -1, 1, {1, 1, 1.5f}, {1, 0, 0}, 1},
      {"sphere clear", ksphsrc, 0, {2, 2, 3}, 1, {9, 9, 9}, -1, -1, 0, {2, 2, 3}, {0, 0, 0}, -1},
      {"sphere not a number", ksphsrc, 0, {2, nan, 3}, 1, {0, 0, 0}, -1, -1, 0, {2, nan, 3}, {0, 0, 0}, -1},
      {"sphere negative radius", ksphdst, 0, {1, 1, 0.5f}, -1, {0, 0, 0}, -1, -1, 0, {1, 1, 0.5f}, {0, 0, 0}, -1},
  };
  for (const querycase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_eng3d_col3dinfo = vk_teng3dcol3dinfo{};
    vk_eng3d_col3dinfo.type = 99;
    vk_eng3d_col3dinfo.actor = 5;
    result r = run(s, c.k, c.id, c.start, c.radius, c.end, c.obj, c.face);
    EXPECT_EQ(r.hit, c.hit);
    for (int a = 0; a < 3; a++) {
      if (std::isnan(c.out[a])) {
        EXPECT_TRUE(std::isnan(r.end[a]));
      } else {
        EXPECT_NEAR(r.end[a], c.out[a], 1e-5) << a;
      }
      EXPECT_NEAR(r.normal[a], c.normal[a], 1e-5) << a;
    }
    EXPECT_EQ(r.obj, c.outobj);
    if (c.hit) {
      EXPECT_EQ(vk_eng3d_col3dinfo.type, vk_eng3dcol3dinfo_typescene);
      EXPECT_EQ(vk_eng3d_col3dinfo.obj3d, r.obj);
      EXPECT_EQ(vk_eng3d_col3dinfo.face, r.face);
      EXPECT_EQ(vk_eng3d_col3dinfo.actor, 5);
      // The registers hold the contact: on the plane for the cylinder, on the sphere for it.
      if (c.k == kcylsrc && c.outobj == 0) {
        EXPECT_NEAR(vk_eng3d_col3dinfo.posz, 0.0f, 1e-5);
      }
    } else {
      EXPECT_EQ(vk_eng3d_col3dinfo.type, 99) << "no contact writes no register";
      EXPECT_EQ(r.face, c.face);
    }
  }
  float x = 0, y = 0, z = 0, nx, ny, nz;
  int o = -1, f = -1;
  EXPECT_EQ(vk_scn3d_testcol3dcylindersrc(nullptr, 0, 0, 0, 0, 1, &x, &y, &z, &o, &f, &nx, &ny, &nz), 0);
  EXPECT_EQ(vk_scn3d_testcol3dspheredst(nullptr, 0, 0, 0, 0, 1, &x, &y, &z, &o, &f, &nx, &ny, &nz), 0);
  vk_tscn3d *empty = vk_scn3d_new();
  EXPECT_EQ(vk_scn3d_testcol3dsphereoctree(empty, nullptr, 0, 0, 0, 0, 1, &x, &y, &z, &o, &f, &nx, &ny, &nz), 0);
  vk_scn3d_free(empty);
  vk_scn3d_free(s);
}

// A two-sided face's normal is the direction from the contact back to the start as the math
// module normalises it, to the bit: at length 1 and at a length whose square is 0 it is left as it
// is, at a length whose square overflows it is 0; from either side, with and without a radius.
TEST_F(Scn3dCollideTest, TwoSidedNormalsAreTheMathModulesNormalising) {
  chunk3dtool::scene d;
  chunk3dtool::scenobject floor = chunk3dtool::quadobject("floor", 0, 0, 0, 5);
  for (auto &f : floor.faces) f.flag |= 0x1;  // two-sided
  d.objects = {floor};
  d.roots = {0};
  vk_tscn3d *s = load(d);
  ASSERT_NE(s, nullptr);
  struct normalcase {
    const char *name;
    float start[3], radius, end[3];
  } cases[] = {
      {"straight down from 1: length 1 stays", {1, 1, 1}, 0, {1, 1, -1}},
      {"oblique", {1, 1, 4}, 0, {2, 3, -4}},
      {"from below", {1, 1, -3}, 0, {1.5f, 1, 5}},
      {"oblique with a radius", {-2, 1, 3}, 0.75f, {1, -1, 0.25f}},
      {"a radius reaching past the end", {0.5f, 0.25f, 3}, 2, {0.5f, 0.25f, 1}},
      {"a square of 0 stays as it is", {1, 1, 1e-30f}, 0, {1, 1, -1}},
      {"a square past the largest float is 0", {1, 1, 3e19f}, 0, {1, 1, -1}},
  };
  auto check = [s](const normalcase &c) {
    vk_eng3d_col3dinfo = vk_teng3dcol3dinfo{};
    result r = run(s, kcylsrc, 0, c.start, c.radius, c.end);
    ASSERT_EQ(r.hit, 1);
    float n[3] = {c.start[0] - vk_eng3d_col3dinfo.posx, c.start[1] - vk_eng3d_col3dinfo.posy,
                  c.start[2] - vk_eng3d_col3dinfo.posz};
    vk_math_normalizevector(&n[0], &n[1], &n[2]);
    EXPECT_EQ(std::memcmp(r.normal, n, sizeof n), 0)
        << r.normal[0] << " " << r.normal[1] << " " << r.normal[2] << " against " << n[0] << " " << n[1] << " "
        << n[2];
  };
  for (const normalcase &c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
  // Random moves through the floor from both sides: their lengths' last bits are where dividing
  // by the length and multiplying by its reciprocal part.
  std::mt19937 rng(63);
  std::uniform_real_distribution<float> across(-4, 4), off(0.5f, 10), radius(0, 1);
  for (int k = 0; k < 200; k++) {
    const float side = k % 2 ? 1.0f : -1.0f;
    normalcase c = {"random", {across(rng), across(rng), side * off(rng)}, k % 3 ? radius(rng) : 0.0f,
                    {across(rng), across(rng), -side * off(rng)}};
    SCOPED_TRACE(k);
    check(c);
  }
  vk_scn3d_free(s);
}

// Objects with an octree read their triangles from a copy made at their first query: random
// cylinders and spheres against such a scene give to the bit what the same scene without octrees
// gives (one node holds every face in face order, so that both test the same faces in the same
// order), and again after faces change their flags or render, an object moves (and back), and a
// point moves.
TEST_F(Scn3dCollideTest, OctreeObjectsAnswerAsTheirFacesToTheBit) {
  std::mt19937 rng(86);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f), d(-3.0f, 3.0f), r(0.0f, 2.0f);
  chunk3dtool::scene withtree;
  for (int obj = 0; obj < 2; obj++) {
    chunk3dtool::scenobject o;
    o.name = "heap" + std::to_string(obj);
    o.collisionid = 1;
    o.pos[0] = static_cast<float>(obj) * 2.0f - 1.0f;
    o.pos[1] = 0.5f;
    o.sphere = 40;
    chunk3dtool::octreenode n;
    n.size[0] = n.size[1] = n.size[2] = 20;
    n.sphere = 40;
    for (int f = 0; f < 48; f++) {
      chunk3dtool::scenface face;
      face.nbpoint = f % 7 == 3 ? 4 : 3;  // a few fans of two triangles
      face.flag = (f % 5 == 0 ? uint32_t{vk_obj3dface_flagtwosided} : 0u) |
                  (f % 11 == 0 ? uint32_t{vk_obj3dface_flaglast} : 0u);
      face.firstpointface = static_cast<int>(o.pointfaces.size());
      float cx = u(rng), cy = u(rng), cz = u(rng);
      for (int k = 0; k < face.nbpoint; k++) {
        chunk3dtool::scenpointface pf;
        pf.pointindex = static_cast<int>(o.points.size());
        o.points.push_back({cx + d(rng), cy + d(rng), cz + d(rng)});
        o.pointfaces.push_back(pf);
      }
      n.include.push_back(f);
      o.faces.push_back(face);
    }
    chunk3dtool::octree tree;
    tree.nodes = {n};
    o.otre = chunk3dtool::otre(tree);
    withtree.objects.push_back(o);
    withtree.roots.push_back(obj);
  }
  chunk3dtool::scene plain = withtree;
  for (auto &o : plain.objects) o.otre.clear();
  vk_tscn3d *a = load(withtree), *b = load(plain);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->obj3d[0].octree.nbnode, 1);
  ASSERT_EQ(b->obj3d[0].octree.nbnode, 0);
  auto same = [&](const char *when) {
    SCOPED_TRACE(when);
    int hits = 0;
    for (int q = 0; q < 400; q++) {
      const float start[3] = {u(rng), u(rng), u(rng)}, end[3] = {u(rng), u(rng), u(rng)};
      const kind k = q % 2 ? ksphsrc : kcylsrc;
      const float radius = r(rng);
      const int id = q % 3 == 0 ? 0 : 1;
      result ra = run(a, k, id, start, radius, end), rb = run(b, k, id, start, radius, end);
      ASSERT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << "query " << q;
      hits += ra.hit;
    }
    EXPECT_GT(hits, 100);
  };
  same("first queries");
  same("the copies made");
  for (vk_tscn3d *s : {a, b}) {
    for (int f = 0; f < 48; f += 3) vk_obj3d_setfaceflag(&s->obj3d[0], f, vk_obj3dface_flagtwosided);
    vk_obj3d_setfacerender(&s->obj3d[1], 4, 0, 3);  // blended: the face is drawn last
  }
  same("faces' flags changed");
  for (vk_tscn3d *s : {a, b}) s->obj3d[1].pos.y += 1.5f;
  same("an object moved");
  for (vk_tscn3d *s : {a, b}) s->obj3d[1].pos.y -= 1.5f;
  same("the object back where its copy was made");
  for (vk_tscn3d *s : {a, b}) vk_obj3d_setpointsrc3d(&s->obj3d[0], 5, 0.5f, 0.25f, -0.5f);
  same("a point moved");
  vk_scn3d_free(a);
  vk_scn3d_free(b);
}

namespace {
// Adds each triangle as a face of its own, on points of its own.
template <size_t N>
void addtriangles(chunk3dtool::scenobject &o, const chunk3dtool::scenpoint (&corners)[N][3]) {
  for (const auto &triangle : corners) {
    chunk3dtool::scenface face;
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    for (const auto &p : triangle) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = static_cast<int>(o.points.size());
      o.points.push_back(p);
      o.pointfaces.push_back(pf);
    }
    o.faces.push_back(face);
  }
}

// The profile counts each test a query makes while one of these lives (the timer given back and
// the profile removed at its end).
struct countedtests {
  countedtests() {
    vk_profile_install();
    vk_profile_enable();
  }
  ~countedtests() {
    vk_sys_forcetimer(0);
    vk_profile_uninstall();
  }
};

// The triangle tests a move of the probe scene (loadprobe) counts: those of each child whose centre
// lies within the radius plus its sphere of the segment walked (with a radius, the end moved on by
// it along the move); child c's move is tallied as entering it or leaving it.
int probetests(const float start[3], const float end[3], float radius, int c, int entered[2], int left[2]) {
  float e[3] = {end[0], end[1], end[2]};
  if (radius > 0) {
    float n[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    vk_math_normalizevector(&n[0], &n[1], &n[2]);
    for (int k = 0; k < 3; k++) e[k] = end[k] + n[k] * radius;
  }
  int expect = 0;
  for (int k = 0; k < 2; k++) {
    const probechild &x = kprobechildren[k];
    const float gap = vk_math_getdistpointsegment(x.centre[0], x.centre[1], x.centre[2], start[0], start[1], start[2],
                                                  e[0], e[1], e[2]);
    if (gap < radius + x.sphere) expect += 2 * (x.corners - 2);
    if (k == c) (gap < radius + x.sphere ? entered : left)[c]++;
  }
  return expect;
}

// A cylinder query from object 0's source and the triangle tests the profile counted for it.
struct counted {
  result r;
  int tests;
};
counted askcounted(vk_tscn3d *s, const float start[3], float radius, const float end[3]) {
  vk_sys_forcetimer(1000);  // every clear latches the counts
  vk_profile_clear();
  counted a{run(s, kcylsrc, 0, start, radius, end), 0};
  vk_profile_clear();  // the query's counts are latched
  a.tests = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
  return a;
}

// The same query of two scenes (an object with its octree, the same faces without one): their
// answers equal to the bit, their counted tests too. The first's.
counted askalike(vk_tscn3d *a, vk_tscn3d *b, const float start[3], float radius, const float end[3],
                 const std::string &label) {
  const counted x = askcounted(a, start, radius, end), y = askcounted(b, start, radius, end);
  EXPECT_EQ(std::memcmp(&x.r, &y.r, sizeof x.r), 0) << label;
  EXPECT_EQ(x.tests, y.tests) << label;
  return x;
}
}  // namespace

// The cylinder's walk of an object's copy leaves out the exact test of a well-shaped triangle
// whose box lies apart from the segment's by a margin: a patch of such triangles in one node of
// faces in order (so that the octree's walk and the plain faces test the same faces in the same
// order) answers to the bit, its counted triangle tests too, as the same faces without an octree,
// for moves that meet the triangles at corners and edges, end on them or a hair above, start on
// their planes, cross them at shallow angles, reach them by their radius only, near the origin
// and far from it.
TEST_F(Scn3dCollideTest, QuickRejectionAnswersAsTheFacesToTheBit) {
  const countedtests counting;
  constexpr int kquads = 6;
  auto height = [](int u, int v) { return 0.5f * std::sin(u * 0.7f) * std::cos(v * 0.5f) + 0.1f * u; };
  auto patch = [&](const float pos[3], bool tree) { return loadpatch(kquads, height, pos, tree); };
  const float h33 = height(3, 3), h22 = height(2, 2);
  // A point on the plane of the triangle (2, 2), (3, 2), (3, 3), and a direction along it.
  const float on[3] = {(2 + 3 + 3) / 3.0f, (2 + 2 + 3) / 3.0f, (h22 + height(3, 2) + h33) / 3.0f};
  const float along[3] = {1.0f, 0.0f, height(3, 2) - h22};
  auto slant = [](float degrees, float *end) {  // from (0.5, 3, 4) down at an angle to the level
    const float a = degrees * 3.14159265f / 180.0f;
    end[0] = 0.5f + 12.0f * std::cos(a), end[1] = 3.0f, end[2] = 4.0f - 12.0f * std::sin(a);
  };
  float s20[3], s29[3], s31[3], s60[3];
  slant(20, s20), slant(29, s29), slant(31, s31), slant(60, s60);
  struct movecase {
    const char *name;
    float start[3], end[3], radius;
  };
  const movecase cases[] = {
      {"down through a corner of six triangles", {3, 3, 5}, {3, 3, -5}, 0},
      {"down through an edge's middle", {2.5f, 3, 5}, {2.5f, 3, -5}, 0},
      {"down through a diagonal's middle", {2.5f, 2.5f, 5}, {2.5f, 2.5f, -5}, 0},
      {"up through a corner (the back faces)", {3, 3, -5}, {3, 3, 5}, 0},
      {"ending on a corner", {3, 3, 5}, {3, 3, h33}, 0},
      {"ending a hair above a corner", {3, 3, 5}, {3, 3, std::nextafter(h33, 10.0f)}, 0},
      {"ending a hair below a corner", {3, 3, 5}, {3, 3, std::nextafter(h33, -10.0f)}, 0},
      {"starting on a plane, along it",
       {on[0], on[1], on[2]},
       {on[0] + along[0], on[1] + along[1], on[2] + along[2]},
       0},
      {"starting on a plane, a hair into it",
       {on[0], on[1], on[2]},
       {on[0] + along[0], on[1] + along[1], on[2] + along[2] - 1e-5f},
       0},
      {"along the level of a corner", {0, 3, h33}, {6, 3, h33}, 0},
      {"at 20 degrees", {0.5f, 3, 4}, {s20[0], s20[1], s20[2]}, 0},
      {"at 29 degrees", {0.5f, 3, 4}, {s29[0], s29[1], s29[2]}, 0},
      {"at 31 degrees", {0.5f, 3, 4}, {s31[0], s31[1], s31[2]}, 0},
      {"at 60 degrees", {0.5f, 3, 4}, {s60[0], s60[1], s60[2]}, 0},
      {"a radius reaching over the border", {-0.2f, 3, 5}, {-0.2f, 3, -5}, 0.25f},
      {"a radius falling short of the border", {-0.26f, 3, 5}, {-0.26f, 3, -5}, 0.25f},
      {"a radius along the border", {-0.25f, -1, height(0, 3)}, {-0.25f, 7, height(0, 3)}, 0.25f},
      {"from far above", {3, 3, 1e4f}, {3, 3, -5}, 0},
  };
  const float places[][3] = {{0, 0, 0}, {-2.5f, 1.5f, 0.25f}, {1e5f, -2e5f, 3e4f}};
  std::mt19937 rng(63);
  std::uniform_int_distribution<int> grid(0, 2 * kquads);
  std::uniform_real_distribution<float> unit(0, 1);
  for (const auto &place : places) {
    vk_tscn3d *a = patch(place, true), *b = patch(place, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->obj3d[0].octree.nbnode, 1);
    int hits = 0;
    auto same = [&](const std::string &name, const float rs[3], const float re[3], float radius) {
      const float s[3] = {rs[0] + place[0], rs[1] + place[1], rs[2] + place[2]};
      const float e[3] = {re[0] + place[0], re[1] + place[1], re[2] + place[2]};
      const counted x = askalike(a, b, s, radius, e, name + " at " + std::to_string(place[0]));
      EXPECT_GT(x.tests, 0) << name << " at " << place[0];
      hits += x.r.hit;
    };
    for (const movecase &c : cases) same(c.name, c.start, c.end, c.radius);
    // Moves between corners and edges' middles of the grid, each end a few steps of a float off.
    for (int q = 0; q < 1500; q++) {
      float ends[2][3];
      for (auto &p : ends) {
        const int u = grid(rng), v = grid(rng);
        p[0] = u * 0.5f, p[1] = v * 0.5f;
        p[2] = (u % 2 == 0 && v % 2 == 0 ? height(u / 2, v / 2) : 0.0f) + (unit(rng) - 0.5f) * 6.0f;
        for (float &c : p)
          for (int k = static_cast<int>(unit(rng) * 5) - 2; k != 0; k += k > 0 ? -1 : 1)
            c = std::nextafter(c, k > 0 ? 1e30f : -1e30f);
      }
      const float radius = q % 4 == 3 ? 0.25f : 0.0f;
      same("random move " + std::to_string(q), ends[0], ends[1], radius);
    }
    // Shallow moves (a slope of a thousandth down to a millionth) that end by the patch's border,
    // where far from the origin the rounding of the crossing's height moves it along the line.
    for (int q = 0; q < 600; q++) {
      const int u = grid(rng) / 2, v = grid(rng) / 2;
      const float slope = std::pow(10.0f, -3.0f - 3.0f * unit(rng)), length = 200.0f * unit(rng) + 1.0f;
      const float x = -1.5f + 3.0f * unit(rng), z = height(0, v) + (unit(rng) - 0.5f) * 1e-3f;
      const float a[3] = {x - length, static_cast<float>(v), z + slope * length}, b[3] = {x, static_cast<float>(v), z};
      const float c[3] = {static_cast<float>(u), kquads - 1.5f - length, z + slope * length};
      same("shallow move " + std::to_string(q), q % 2 ? a : c, b, 0.0f);
    }
    EXPECT_GT(hits, 300) << place[0];
    vk_scn3d_free(a);
    vk_scn3d_free(b);
  }
}

// Cylinders of a radius against a patch whose triangles the walk tests from its copy: where the
// move meets a triangle's plane decides first, and moves that meet it exactly at their start or
// (the end grown by the radius) at their end, beyond either, never (along the plane, above it or
// in it) or at a place that is not a number answer as the same faces without an octree, to the
// bit and with the same counted tests.
TEST_F(Scn3dCollideTest, RadiusMovesMeetingPlanesAtTheirEndsAnswerAsTheFaces) {
  const countedtests counting;
  constexpr int kquads = 6;
  // Flat (z 0) up to u 3, then a slope.
  auto height = [](int u, int v) { return u <= 3 ? 0.0f : 0.5f * (u - 3) + 0.1f * std::sin(v * 0.9f); };
  auto patch = [&](const float pos[3], bool tree) { return loadpatch(kquads, height, pos, tree); };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct movecase {
    const char *name;
    float start[3], end[3], radius;
    int hit;  // at the origin: 1, 0, or -1 for either
  };
  // (A vertical move of length 4 down to z 0.25 grows by a radius of 0.25 to end at z 0 exactly.)
  const movecase cases[] = {
      {"down onto the flat, the grown end on its plane", {1.5f, 1.5f, 4.25f}, {1.5f, 1.5f, 0.25f}, 0.25f, 1},
      {"down, ending short of the flat's plane", {1.5f, 1.5f, 4.25f}, {1.5f, 1.5f, 0.5f}, 0.25f, 0},
      {"up from the flat's plane", {1.5f, 1.5f, 0}, {1.5f, 1.5f, 3}, 0.25f, -1},
      {"down from the flat's plane", {1.5f, 1.5f, 0}, {1.5f, 1.5f, -3}, 0.25f, -1},
      {"down, below the flat", {1.5f, 1.5f, -1}, {1.5f, 1.5f, -4}, 0.25f, 0},
      {"along the flat, above it", {0.5f, 1.5f, 0.1f}, {2.5f, 1.5f, 0.1f}, 0.25f, 0},
      {"along the flat, in its plane", {0.5f, 1.5f, 0}, {2.5f, 1.5f, 0}, 0.25f, -1},
      {"down through the slope", {4.5f, 2.5f, 5}, {4.5f, 2.5f, -5}, 1.0f, 1},
      {"up through the slope (the back faces)", {4.5f, 2.5f, -5}, {4.5f, 2.5f, 5}, 1.0f, -1},
      {"down beside the patch, within the radius of its edge", {-0.2f, 3, 5}, {-0.2f, 3, -5}, 0.25f, 1},
      {"down beside the patch, beyond the radius", {-0.3f, 3, 5}, {-0.3f, 3, -5}, 0.25f, 0},
      {"a start that is not a number", {nan, 3, 5}, {1, 3, -5}, 0.25f, -1},
      {"an end that is not a number", {1, 3, 5}, {1, nan, -5}, 0.25f, -1},
  };
  const float places[][3] = {{0, 0, 0}, {-2.5f, 1.5f, 0.25f}, {3e4f, -2e4f, 1e4f}};
  std::mt19937 rng(86);
  std::uniform_real_distribution<float> across(-1, kquads + 1), up(-4, 6), unit(0, 1);
  for (const auto &place : places) {
    vk_tscn3d *a = patch(place, true), *b = patch(place, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->obj3d[0].octree.nbnode, 1);
    const bool origin = place[0] == 0;
    int hits = 0;
    auto same = [&](const std::string &name, const float rs[3], const float re[3], float radius) {
      const float s[3] = {rs[0] + place[0], rs[1] + place[1], rs[2] + place[2]};
      const float e[3] = {re[0] + place[0], re[1] + place[1], re[2] + place[2]};
      const counted x = askalike(a, b, s, radius, e, name + " at " + std::to_string(place[0]));
      hits += x.r.hit;
      return x.r.hit;
    };
    for (const movecase &c : cases) {
      const int hit = same(c.name, c.start, c.end, c.radius);
      if (origin && c.hit >= 0) {
        EXPECT_EQ(hit, c.hit) << c.name;
      }
    }
    // Random moves over the patch, and vertical ones whose grown end lies on the flat's plane.
    for (int q = 0; q < 600; q++) {
      const float radius = q % 3 == 0 ? 1.0f : 0.25f;
      if (q % 4 == 0) {
        const float x = across(rng), y = across(rng), k = std::ldexp(1.0f, static_cast<int>(unit(rng) * 4));
        const float s[3] = {x, y, radius + k}, e[3] = {x, y, radius};
        same("onto the flat " + std::to_string(q), s, e, radius);
        continue;
      }
      const float s[3] = {across(rng), across(rng), up(rng)}, e[3] = {across(rng), across(rng), up(rng)};
      same("random move " + std::to_string(q), s, e, radius);
    }
    EXPECT_GT(hits, 100) << place[0];
    vk_scn3d_free(a);
    vk_scn3d_free(b);
  }
}

// An object's octree edited after queries (through the octree module) answers as an octree
// loaded with the same edit: what the queries copied from the octree is made again.
TEST_F(Scn3dCollideTest, OctreeEditsAreSeenByTheNextQuery) {
  std::mt19937 rng(63);
  std::uniform_real_distribution<float> u(-6.0f, 6.0f), d(-2.0f, 2.0f), r(0.0f, 1.0f);
  // 24 triangles under a root with three children of eight faces each, the last face in none;
  // every box holds them all.
  chunk3dtool::scenobject o;
  o.name = "heap";
  o.collisionid = 1;
  o.sphere = 40;
  for (int f = 0; f < 24; f++) {
    chunk3dtool::scenface face;
    face.flag = f % 4 == 0 ? uint32_t{vk_obj3dface_flagtwosided} : 0u;
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    const float cx = u(rng), cy = u(rng), cz = u(rng);
    for (int k = 0; k < 3; k++) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = static_cast<int>(o.points.size());
      o.points.push_back({cx + d(rng), cy + d(rng), cz + d(rng)});
      o.pointfaces.push_back(pf);
    }
    o.faces.push_back(face);
  }
  chunk3dtool::octree tree;
  tree.levels = 2;
  tree.nodes.resize(4);
  for (auto &n : tree.nodes) {
    n.size[0] = n.size[1] = n.size[2] = 20;
    n.sphere = 40;
  }
  tree.nodes[0].child = {1, 2, 3};
  for (int f = 0; f < 23; f++) tree.nodes[static_cast<size_t>(1 + f / 8)].include.push_back(f);
  for (int n = 1; n < 4; n++) tree.nodes[static_cast<size_t>(n)].level = 1;
  auto scene = [&o](const chunk3dtool::octree &t) {
    chunk3dtool::scene s;
    chunk3dtool::scenobject with = o;
    with.otre = chunk3dtool::otre(t);
    s.objects = {with};
    s.roots = {0};
    return s;
  };
  std::vector<std::array<float, 7>> queries;  // start, end, radius
  for (int q = 0; q < 300; q++) queries.push_back({u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), r(rng)});
  auto answers = [&queries](vk_tscn3d *s) {
    std::vector<result> all;
    for (size_t q = 0; q < queries.size(); q++) {
      const auto &v = queries[q];
      all.push_back(run(s, q % 2 ? ksphsrc : kcylsrc, 1, &v[0], v[6] * (q % 3 ? 1.0f : 0.0f), &v[3]));
    }
    return all;
  };
  auto same = [](const std::vector<result> &a, const std::vector<result> &b) {
    for (size_t q = 0; q < a.size(); q++)
      if (std::memcmp(&a[q], &b[q], sizeof a[q]) != 0) return false;
    return true;
  };
  struct edit {
    const char *what;
    std::function<void(vk_toctree *, vk_tobj3d *)> apply;
    std::function<void(chunk3dtool::octree &)> expect;
  };
  const edit edits[] = {
      {"an include deleted", [](vk_toctree *t, vk_tobj3d *) { vk_octree_nodedeleteinclude(t, 1, 2); },
       [](chunk3dtool::octree &t) { t.nodes[1].include.erase(t.nodes[1].include.begin() + 2); }},
      {"an include set to another face",
       [](vk_toctree *t, vk_tobj3d *ob) { vk_octree_nodesetinclude(t, 2, 0, 20, vk_obj3d_getindexedface(ob, 20)); },
       [](chunk3dtool::octree &t) { t.nodes[2].include[0] = 20; }},
      {"an include inserted",
       [](vk_toctree *t, vk_tobj3d *ob) {
         vk_octree_nodeinsertinclude(t, 3, 0);
         vk_octree_nodesetinclude(t, 3, 0, 23, vk_obj3d_getindexedface(ob, 23));
       },
       [](chunk3dtool::octree &t) { t.nodes[3].include.insert(t.nodes[3].include.begin(), 23); }},
      {"an exclude added",
       [](vk_toctree *t, vk_tobj3d *ob) {
         vk_octree_insertexclude(t, 0);
         vk_octree_setexclude(t, 0, 23, vk_obj3d_getindexedface(ob, 23));
       },
       [](chunk3dtool::octree &t) { t.exclude = {23}; }},
      {"a node emptied and the tree optimised",
       [](vk_toctree *t, vk_tobj3d *) {
         for (int k = 0; k < 8; k++) vk_octree_nodedeleteinclude(t, 2, 0);  // faces 8 to 15
         vk_octree_optimize(t);
       },
       [](chunk3dtool::octree &t) {
         t.nodes.erase(t.nodes.begin() + 2);
         t.nodes[0].child = {1, 2};
       }},
  };
  vk_tscn3d *base = load(scene(tree));
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->obj3d[0].octree.nbnode, 4);
  const std::vector<result> before = answers(base);
  vk_scn3d_free(base);
  for (const edit &e : edits) {
    SCOPED_TRACE(e.what);
    vk_tscn3d *edited = load(scene(tree));
    ASSERT_NE(edited, nullptr);
    ASSERT_TRUE(same(answers(edited), before));
    e.apply(&edited->obj3d[0].octree, &edited->obj3d[0]);
    chunk3dtool::octree changed = tree;
    e.expect(changed);
    vk_tscn3d *loaded = load(scene(changed));
    ASSERT_NE(loaded, nullptr);
    const std::vector<result> want = answers(loaded);
    EXPECT_FALSE(same(want, before));  // the edit changes some answers
    EXPECT_TRUE(same(answers(edited), want));
    vk_scn3d_free(loaded);
    vk_scn3d_free(edited);
  }
}

// A deep octree of tight boxes (nodes of up to eight children) leaves out only faces a move cannot
// reach: with the faces numbered in the order its walk lists them, cylinder moves through it
// answer to the bit as through the same object without an octree, whose faces are all tested in
// that order. Faces are small beside the cube, so that most nodes are left out, and moves long, so
// that the end moves during the walk.
TEST_F(Scn3dCollideTest, TightOctreesAnswerAsTheirFacesInWalkOrder) {
  std::mt19937 rng(1986);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f), d(-0.8f, 0.8f);
  chunk3dtool::scenobject o;
  o.name = "gravel";
  o.collisionid = 1;
  o.sphere = 40;
  std::vector<std::array<float, 6>> boxes;
  for (int f = 0; f < 600; f++) {
    chunk3dtool::scenface face;
    face.flag = f % 3 == 0 ? uint32_t{vk_obj3dface_flagtwosided} : 0u;
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    const float c[3] = {u(rng), u(rng), u(rng)};
    std::array<float, 6> box = {c[0], c[1], c[2], c[0], c[1], c[2]};
    for (int k = 0; k < 3; k++) {
      chunk3dtool::scenpoint p{c[0] + d(rng), c[1] + d(rng), c[2] + d(rng)};
      const float at[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; a++) box[a] = std::min(box[a], at[a]), box[a + 3] = std::max(box[a + 3], at[a]);
      chunk3dtool::scenpointface pf;
      pf.pointindex = static_cast<int>(o.points.size());
      o.points.push_back(p);
      o.pointfaces.push_back(pf);
    }
    o.faces.push_back(face);
    boxes.push_back(box);
  }
  chunk3dtool::octree tree = chunk3dtool::buildoctree(boxes, 5, 3);
  size_t wide = 0;
  for (const auto &n : tree.nodes) wide += n.child.size() > 4 ? 1 : 0;
  ASSERT_GT(wide, 0u);  // some nodes have more than four children
  // The faces renumbered in the walk's order: a node's faces, then its children's subtrees.
  std::vector<int> order, renumber(o.faces.size());
  std::function<void(int)> list = [&](int n) {
    for (int f : tree.nodes[static_cast<size_t>(n)].include) order.push_back(f);
    for (int c : tree.nodes[static_cast<size_t>(n)].child) list(c);
  };
  list(0);
  ASSERT_EQ(order.size(), o.faces.size());
  chunk3dtool::scenobject walked = o;
  for (size_t k = 0; k < order.size(); k++) {
    walked.faces[k] = o.faces[static_cast<size_t>(order[k])];
    renumber[static_cast<size_t>(order[k])] = static_cast<int>(k);
  }
  for (auto &n : tree.nodes)
    for (int &f : n.include) f = renumber[static_cast<size_t>(f)];
  vk_tscn3d *a = nullptr, *b = nullptr;
  loadwithandwithout(walked, tree, &a, &b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->obj3d[0].octree.nbnode, static_cast<int>(tree.nodes.size()));
  ASSERT_EQ(b->obj3d[0].octree.nbnode, 0);
  const float radii[] = {0.0f, 0.0f, 0.25f, 1.0f};
  int hits = 0;
  for (int q = 0; q < 1000; q++) {
    const float start[3] = {u(rng) * 1.3f, u(rng) * 1.3f, u(rng) * 1.3f};
    const float end[3] = {-start[0] + d(rng), -start[1] + d(rng), -start[2] + d(rng)};
    const int id = q % 5 == 0 ? 0 : 1;
    result ra = run(a, kcylsrc, id, start, radii[q % 4], end), rb = run(b, kcylsrc, id, start, radii[q % 4], end);
    ASSERT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << "query " << q;
    hits += ra.hit;
  }
  EXPECT_GT(hits, 300);
  vk_scn3d_free(a);
  vk_scn3d_free(b);
}

// The cylinder's walk enters a child node when the segment passes within the radius plus the
// node's sphere of its centre, measured as the distance of a point from a segment: two children
// of the root (near the origin and far from it), boxes wide enough that only that distance
// decides, a face each far from every move (counted as its missed triangles: two for the one,
// four for the other's two) show which were entered. Moves pass their centres at a table of
// ratios of the bound, from half to twice, most within a few millionths of it, their closest
// point inside the segment or at either end, with and without a radius. The boxes are as wide
// as the whole space (both children pass their slab tests together) or a thousand units (only
// the child a move passes near does, and is entered alone).
TEST_F(Scn3dCollideTest, ChildNodesAreEnteredByTheirExactDistance) {
  const countedtests counting;
  const probechild *children = kprobechildren;
  for (const float boxsize : {1e5f, 1e3f}) {
  vk_tscn3d *s = loadprobe(boxsize);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->obj3d[0].octree.nbnode, 3);
  const float ratios[] = {0.5f, 0.9999f, 0.99998f, 0.99999f, 0.999994f, 0.999997f, 0.9999995f, 1.0f, 1.0000005f,
                          1.000003f, 1.00001f, 1.0001f, 2.0f};
  const float radii[] = {0.0f, 0.5f};
  std::mt19937 rng(6363);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(0.1f, 10.0f);
  auto random = [&](float *v) {
    float l = 0;
    do {
      for (int k = 0; k < 3; k++) v[k] = unit(rng);
      l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    } while (l < 0.1f || l > 1.0f);
    for (int k = 0; k < 3; k++) v[k] /= l;
  };
  int entered[2] = {0, 0}, left[2] = {0, 0};
  for (int c = 0; c < 2; c++)
    for (float ratio : ratios)
      for (float radius : radii)
        for (int shape = 0; shape < 3; shape++)
          for (int rep = 0; rep < 12; rep++) {
            const probechild &ch = children[c];
            const float dist = ratio * (radius + ch.sphere);
            float a[3], b[3], start[3], end[3];
            random(a);
            random(b);
            if (shape == 0) {  // the closest point inside: a line across a direction at right angles to a
              const float along = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
              float u[3] = {b[0] - along * a[0], b[1] - along * a[1], b[2] - along * a[2]};
              const float l = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
              if (l < 0.1f) continue;
              const float before = length(rng) * ch.sphere, after = length(rng) * ch.sphere;
              for (int k = 0; k < 3; k++) {
                u[k] /= l;
                start[k] = ch.centre[k] + u[k] * dist - a[k] * before;
                end[k] = ch.centre[k] + u[k] * dist + a[k] * after;
              }
            } else {  // the closest point at one end: the other lies further away from the centre
              if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < 0)
                for (float &v : b) v = -v;
              const float l = length(rng) * ch.sphere;
              float *nearer = shape == 1 ? start : end, *further = shape == 1 ? end : start;
              for (int k = 0; k < 3; k++) {
                nearer[k] = ch.centre[k] + a[k] * dist;
                further[k] = nearer[k] + b[k] * l;
              }
            }
            const int expect = probetests(start, end, radius, c, entered, left);
            const counted r = askcounted(s, start, radius, end);
            ASSERT_EQ(r.r.hit, 0);
            ASSERT_EQ(r.tests, expect)
                << "child " << c << " ratio " << ratio << " radius " << radius << " shape " << shape << " boxes "
                << boxsize;
          }
  // Both sides of the bound are met near it, for both children.
  for (int c = 0; c < 2; c++) {
    EXPECT_GT(entered[c], 200) << c;
    EXPECT_GT(left[c], 150) << c;
  }
  vk_scn3d_free(s);
  }
}

// The same walk for moves along an axis (start and end equal on the other two), which the walk
// measures from the segment's box: the children of the last test, boxes as wide as the whole
// space or a thousand units, moves along x, y and z both ways passing their centres at the same
// table of ratios of the bound, their closest point inside the segment or at either end (the
// centre off the end along the axis as well as across it), with and without a radius.
TEST_F(Scn3dCollideTest, ChildNodesAreEnteredByTheirExactDistanceFromMovesAlongAnAxis) {
  const countedtests counting;
  const probechild *children = kprobechildren;
  for (const float boxsize : {1e5f, 1e3f}) {
    vk_tscn3d *s = loadprobe(boxsize);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->obj3d[0].octree.nbnode, 3);
    const float ratios[] = {0.5f,      0.9999f, 0.99998f,   0.99999f, 0.999994f, 0.999997f, 0.9999995f,
                            1.0f,      1.0000005f, 1.000003f, 1.00001f, 1.0001f,   2.0f};
    const float radii[] = {0.0f, 0.5f};
    std::mt19937 rng(6364);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(0.1f, 10.0f);
    int entered[2] = {0, 0}, left[2] = {0, 0};
    for (int c = 0; c < 2; c++)
      for (float ratio : ratios)
        for (float radius : radii)
          for (int axis = 0; axis < 3; axis++)
            for (float way : {1.0f, -1.0f})
              for (int shape = 0; shape < 3; shape++)
                for (int rep = 0; rep < 4; rep++) {
                  const probechild &ch = children[c];
                  const float dist = ratio * (radius + ch.sphere);
                  // v: a direction from the centre, across the axis for the closest point inside,
                  // anywhere but across it for the closest point at an end.
                  float v[3], l = 0;
                  do {
                    for (int k = 0; k < 3; k++) v[k] = unit(rng);
                    if (shape == 0) v[axis] = 0;
                    l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                  } while (l < 0.1f || l > 1.0f || (shape != 0 && std::fabs(v[axis]) < 0.05f * l));
                  for (float &x : v) x /= l;
                  float start[3], end[3];
                  if (shape == 0) {
                    for (int k = 0; k < 3; k++) start[k] = end[k] = ch.centre[k] + v[k] * dist;
                    start[axis] = ch.centre[axis] - way * length(rng) * ch.sphere;
                    end[axis] = ch.centre[axis] + way * length(rng) * ch.sphere;
                  } else {
                    // The nearer end at the distance, the other further along the axis away from
                    // the centre.
                    float *nearer = shape == 1 ? start : end, *further = shape == 1 ? end : start;
                    for (int k = 0; k < 3; k++) nearer[k] = further[k] = ch.centre[k] + v[k] * dist;
                    further[axis] = nearer[axis] + (v[axis] > 0 ? 1.0f : -1.0f) * length(rng) * ch.sphere;
                  }
                  const int expect = probetests(start, end, radius, c, entered, left);
                  const counted r = askcounted(s, start, radius, end);
                  ASSERT_EQ(r.r.hit, 0);
                  ASSERT_EQ(r.tests, expect)
                      << "child " << c << " ratio " << ratio << " radius " << radius << " axis " << axis << " way "
                      << way << " shape " << shape << " boxes " << boxsize;
                }
    // Both sides of the bound are met near it, for both children.
    for (int c = 0; c < 2; c++) {
      EXPECT_GT(entered[c], 200) << c;
      EXPECT_GT(left[c], 150) << c;
    }
    vk_scn3d_free(s);
  }
}

// A contact whose point lies, by rounding, outside the box of the segment it was found on (a move
// from x 1 to x 1e-8 ends on a face at x 0: the move's x, 1e-8 - 1, rounds to -1) has the walk
// test again, with the segment as it now is, the children left of every node above: a node
// entered as the only child passing (on the way), then a child holding that face and a later one
// whose face the shortened move passes by (its triangle tests counted, two for the miss). With a
// radius the move is the same up to the end moved on by it. The answers are those of the same
// faces without an octree, to the bit.
TEST_F(Scn3dCollideTest, AContactOutsideTheMovesBoxWalksTheChildrenLeftAgain) {
  const countedtests counting;
  chunk3dtool::scenobject o;
  o.name = "ledge";
  o.sphere = 1e3f;
  // Face 0: a triangle at x 0 facing +x around (0, 0, 0); face 1: a triangle in the plane y 2,
  // along the move, which no move crosses.
  const chunk3dtool::scenpoint corners[2][3] = {{{0, -1, -1}, {0, 1, -1}, {0, 0, 2}},
                                                {{0.25f, 2, -1}, {0.75f, 2, -1}, {0.5f, 2, 1}}};
  addtriangles(o, corners);
  // The root, one child (the way), and its two children: the face at x 0, then the other.
  chunk3dtool::octree tree;
  tree.levels = 3;
  tree.nodes.resize(4);
  tree.nodes[0].size[0] = tree.nodes[0].size[1] = tree.nodes[0].size[2] = 100;
  tree.nodes[0].sphere = 200;
  tree.nodes[0].child = {1};
  const float boxes[3][4] = {{0.5f, 1, 0, 8}, {0, 0, 0, 5}, {0.5f, 2, 0, 5}};  // centre x, y, z and sphere
  for (int n = 1; n < 4; n++) {
    chunk3dtool::octreenode &node = tree.nodes[static_cast<size_t>(n)];
    node.level = n == 1 ? 1 : 2;
    for (int k = 0; k < 3; k++) node.pos[k] = boxes[n - 1][k], node.size[k] = 3;
    node.sphere = boxes[n - 1][3];
  }
  tree.nodes[1].child = {2, 3};
  tree.nodes[2].include = {0};
  tree.nodes[3].include = {1};
  vk_tscn3d *a = nullptr, *b = nullptr;
  loadwithandwithout(o, tree, &a, &b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->obj3d[0].octree.nbnode, 4);
  struct move {
    float start[3], end[3], radius;
  };
  const move moves[] = {{{1, 0, 0}, {1e-8f, 0, 0}, 0},
                        {{1, 0.5f, 0.25f}, {1e-8f, 0.5f, 0.25f}, 0},
                        {{1, -0.25f, 0.5f}, {2e-8f, -0.25f, 0.5f}, 0},
                        {{1, 0, 0}, {1e-8f, 0, 0}, 0.125f}};
  for (const move &m : moves) {
    int counts[2];
    result r[2];
    vk_tscn3d *scenes[2] = {a, b};
    for (int k = 0; k < 2; k++) {
      vk_sys_forcetimer(1000);  // every clear latches the counts
      vk_profile_clear();
      r[k] = run(scenes[k], kcylsrc, 0, m.start, m.radius, m.end);
      vk_profile_clear();
      counts[k] = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
    }
    EXPECT_EQ(r[0].hit, 1);
    EXPECT_EQ(std::memcmp(&r[0], &r[1], sizeof r[0]), 0) << m.start[1];
    // The face at x 0 hit (one), the other missed (two), in both.
    EXPECT_EQ(counts[0], 3) << m.start[1];
    EXPECT_EQ(counts[1], 3) << m.start[1];
  }
  vk_scn3d_free(a);
  vk_scn3d_free(b);
}

// A child left on the stack when a contact shortens the move is tested again alone, with the
// same box as the test of all the node's children together: the root's two children, the first
// holding a face at x 0.5 that moves along x from -1 or 1 end on, the second a face no move
// meets (two counted tests when entered) and a box whose side lies at the contact's x, a float
// below or a float above it. The second child is entered exactly when its box and the shortened
// move's share a point.
TEST_F(Scn3dCollideTest, ChildrenLeftAreTestedAgainWithTheirOwnBoxes) {
  const countedtests counting;
  struct side {
    float centre, half, from;  // the second child's centre and half size on x; the move's start x
  };
  const float below = std::nextafter(0.5f, 0.0f), above = std::nextafter(0.5f, 1.0f);
  const side sides[] = {{0.0f, 0.5f, 1.0f},   {0.0f, below, 1.0f},  {0.0f, above, 1.0f}, {1.0f, 0.5f, -1.0f},
                        {1.0f, below, -1.0f}, {1.0f, above, -1.0f}, {0.0f, 0.25f, 1.0f}, {1.0f, 0.75f, -1.0f},
                        {0.0f, 0.125f, 1.0f}, {1.0f, 0.25f, -1.0f}};
  int entered = 0, left = 0;
  for (const side &c : sides) {
    chunk3dtool::scenobject o;
    o.name = "stop";
    o.sphere = 1e3f;
    const chunk3dtool::scenpoint corners[2][3] = {{{0.5f, -1, -1}, {0.5f, 1, -1}, {0.5f, 0, 2}},
                                                  {{0, -1, 50}, {0, 1, 50}, {0, 0, 53}}};
    addtriangles(o, corners);
    chunk3dtool::octree tree;
    tree.levels = 2;
    tree.nodes.resize(3);
    tree.nodes[0].size[0] = tree.nodes[0].size[1] = tree.nodes[0].size[2] = 100;
    tree.nodes[0].sphere = 200;
    tree.nodes[0].child = {1, 2};
    for (int n = 1; n < 3; n++) {
      chunk3dtool::octreenode &node = tree.nodes[static_cast<size_t>(n)];
      node.level = 1;
      node.size[1] = node.size[2] = 2;
      node.sphere = 100;  // the slab tests alone decide
      node.include = {n - 1};
    }
    tree.nodes[1].pos[0] = 0.5f;
    tree.nodes[1].size[0] = 0.25f;
    tree.nodes[2].pos[0] = c.centre;
    tree.nodes[2].size[0] = c.half;
    vk_tscn3d *a = nullptr, *b = nullptr;
    loadwithandwithout(o, tree, &a, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const float start[3] = {c.from, 0, 0}, end[3] = {-c.from, 0, 0};
    vk_sys_forcetimer(1000);  // every clear latches the counts
    vk_profile_clear();
    const result r = run(a, kcylsrc, 0, start, 0, end);
    vk_profile_clear();
    const int count = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
    ASSERT_EQ(r.hit, 1);
    ASSERT_EQ(r.end[0], 0.5f);
    const result plain = run(b, kcylsrc, 0, start, 0, end);
    EXPECT_EQ(std::memcmp(&r, &plain, sizeof r), 0) << c.centre << " " << c.half;
    // The box of the move as it ends, and the second child's box as the walk sums it.
    const float least = std::min(c.from, 0.5f), most = std::max(c.from, 0.5f);
    const bool shares = !(least > c.centre + c.half) && !(most < c.centre - c.half);
    (shares ? entered : left)++;
    EXPECT_EQ(count, shares ? 3 : 1) << c.centre << " " << c.half;
    vk_scn3d_free(a);
    vk_scn3d_free(b);
  }
  EXPECT_GE(entered, 3);
  EXPECT_GE(left, 3);
}

// The cylinder's walk through the children's blocks (with a radius of 0 and with another)
// answers to the bit, its counted triangle tests too, as the walk of the same octree node by node,
// which an object takes when a node has more children than the blocks hold: the same tree with
// thirty-three empty children added to the root, far from every move. The faces (triangles and
// squares, some two-sided, some flagged last) and so the nodes' boxes lie on a grid of halves, and
// the moves start and end on it or a few floats off, along an axis or not, so that boxes often
// share a side with the move's; some moves have a coordinate that is not a number. Then again with
// some nodes also listing a face that an earlier node lists (first, or after their own), whose
// faces are so no run of the object's triangles and are walked one by one.
TEST_F(Scn3dCollideTest, TheBlockWalkAnswersAsTheNodeByNodeWalk) {
  const countedtests counting;
  std::mt19937 rng(8086);
  std::uniform_int_distribution<int> cell(-12, 12), step(-3, 3);
  std::uniform_real_distribution<float> unit(0, 1);
  chunk3dtool::scenobject o;
  o.name = "grid";
  o.collisionid = 1;
  o.sphere = 40;
  std::vector<std::array<float, 6>> boxes;
  for (int f = 0; f < 500; f++) {
    chunk3dtool::scenface face;
    face.flag =
        (f % 3 == 0 ? uint32_t{vk_obj3dface_flagtwosided} : 0u) | (f % 7 == 0 ? uint32_t{vk_obj3dface_flaglast} : 0u);
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    const float c[3] = {cell(rng) * 0.5f, cell(rng) * 0.5f, cell(rng) * 0.5f};
    std::vector<chunk3dtool::scenpoint> corners;
    if (f % 3 == 1) {  // a square across two axes
      const int a = f % 2, b = 2, size = 1 + f % 3;
      for (int k = 0; k < 4; k++) {
        float p[3] = {c[0], c[1], c[2]};
        p[a] += (k == 1 || k == 2 ? 0.5f : -0.5f) * size;
        p[b] += (k >= 2 ? 0.5f : -0.5f) * size;
        corners.push_back({p[0], p[1], p[2]});
      }
    } else {
      for (int k = 0; k < 3; k++)
        corners.push_back({c[0] + step(rng) * 0.5f, c[1] + step(rng) * 0.5f, c[2] + step(rng) * 0.5f});
    }
    face.nbpoint = static_cast<int>(corners.size());
    std::array<float, 6> box = {c[0], c[1], c[2], c[0], c[1], c[2]};
    for (const auto &p : corners) {
      const float at[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; a++) box[a] = std::min(box[a], at[a]), box[a + 3] = std::max(box[a + 3], at[a]);
      chunk3dtool::scenpointface pf;
      pf.pointindex = static_cast<int>(o.points.size());
      o.points.push_back(p);
      o.pointfaces.push_back(pf);
    }
    o.faces.push_back(face);
    boxes.push_back(box);
  }
  const chunk3dtool::octree built = chunk3dtool::buildoctree(boxes, 6, 2);
  size_t wide = 0;
  for (const auto &n : built.nodes) wide += n.child.size() > 4 ? 1 : 0;
  ASSERT_GT(wide, 0u);  // some nodes have more than four children
  chunk3dtool::octree shared = built;
  int earlier = -1, mixed = 0;
  for (auto &n : shared.nodes) {
    if (n.include.empty()) continue;
    const int own = n.include[0];
    if (earlier >= 0 && mixed % 3 != 2) n.include.insert(mixed % 3 == 0 ? n.include.begin() : n.include.end(), earlier);
    earlier = own;
    mixed++;
  }
  ASSERT_GT(mixed, 20);
  const chunk3dtool::octree *const trees[] = {&built, &shared};
  for (const chunk3dtool::octree *tree : trees) {
    vk_tscn3d *a = nullptr, *b = nullptr;
    loadblockandnodebynode(o, *tree, &a, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->obj3d[0].octree.nbnode, a->obj3d[0].octree.nbnode + 33);
    auto ask = [](vk_tscn3d *s, int id, const float start[3], float radius, const float end[3], int *tests) {
      vk_sys_forcetimer(1000);  // every clear latches the counts
      vk_profile_clear();
      const result r = run(s, kcylsrc, id, start, radius, end);
      vk_profile_clear();
      *tests = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
      return r;
    };
    const float radii[] = {0.0f, -0.0f, 0.0f, 0.5f, 0.25f};
    int hits = 0, zerohits = 0;
    for (int q = 0; q < 4000; q++) {
      float ends[2][3];
      for (auto &p : ends) {
        for (float &c : p) {
          c = unit(rng) < 0.8f ? cell(rng) * 0.625f : (unit(rng) - 0.5f) * 16.0f;
          if (unit(rng) < 0.8f) c = std::round(c * 2.0f) * 0.5f;
          for (int k = static_cast<int>(unit(rng) * 5) - 2; k != 0; k += k > 0 ? -1 : 1)
            c = std::nextafter(c, k > 0 ? 1e30f : -1e30f);
        }
      }
      for (int a = 0; a < 3; a++)
        if (unit(rng) < 0.3f) ends[1][a] = ends[0][a];  // along an axis or a plane
      if (q % 97 == 5) ends[q % 2][q % 3] = std::numeric_limits<float>::quiet_NaN();
      const float radius = radii[q % 5];
      const int id = q % 4 == 0 ? 0 : 1;
      int tests[2];
      const result x = ask(a, id, ends[0], radius, ends[1], &tests[0]),
                   y = ask(b, id, ends[0], radius, ends[1], &tests[1]);
      ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "move " << q;
      ASSERT_EQ(tests[0], tests[1]) << "move " << q;
      hits += x.hit;
      zerohits += radius == 0.0f ? x.hit : 0;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(zerohits, 600);
    vk_scn3d_free(a);
    vk_scn3d_free(b);
  }
}

// The block walk as deep as it goes (64 nodes from the root to the deepest), every node on the
// way leaving a child for later, answers to the bit, its counted tests too, as the walk node by
// node (thirty-three far children added to the root): a chain of nodes whose second child is a
// leaf holding a square at its own height, the lowest deepest, so that a move down takes the
// deepest first and meets a higher square at each leaf it comes back to; and a tree one node
// deeper, which both walk node by node.
TEST_F(Scn3dCollideTest, TheDeepestBlockWalkAnswersAsTheNodeByNodeWalk) {
  const countedtests counting;
  for (const int chain : {63, 64}) {  // the chain's nodes below the root's own
    chunk3dtool::scenobject o;
    o.name = "deep";
    o.sphere = 1e3f;
    chunk3dtool::octree tree;
    tree.levels = chain + 1;
    tree.nodes.resize(1);
    tree.nodes[0].size[0] = tree.nodes[0].size[1] = tree.nodes[0].size[2] = 100;
    tree.nodes[0].sphere = 200;
    for (int level = 0, parent = 0; level < chain; level++) {
      // A square of two faces at z = -level / 8 over -1..1 on x and y, in a leaf beside the chain.
      const float z = -0.125f * static_cast<float>(level);
      const chunk3dtool::scenpoint square[2][3] = {{{-1, -1, z}, {1, -1, z}, {1, 1, z}},
                                                   {{-1, -1, z}, {1, 1, z}, {-1, 1, z}}};
      const int faces = static_cast<int>(o.faces.size());
      addtriangles(o, square);
      chunk3dtool::octreenode next, leaf;
      next.level = leaf.level = level + 1;
      next.size[0] = next.size[1] = 2;
      next.size[2] = 20;
      next.sphere = 30;
      leaf.size[0] = leaf.size[1] = 1;
      leaf.size[2] = 0.25f;
      leaf.pos[2] = z;
      leaf.sphere = 2;
      leaf.include = {faces, faces + 1};
      const int at = static_cast<int>(tree.nodes.size());
      tree.nodes.push_back(next);
      tree.nodes.push_back(leaf);
      tree.nodes[static_cast<size_t>(parent)].child = {at, at + 1};
      parent = at;
    }
    vk_tscn3d *a = nullptr, *b = nullptr;
    loadblockandnodebynode(o, tree, &a, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto ask = [](vk_tscn3d *s, const float start[3], float radius, const float end[3], int *tests) {
      vk_sys_forcetimer(1000);  // every clear latches the counts
      vk_profile_clear();
      const result r = run(s, kcylsrc, 0, start, radius, end);
      vk_profile_clear();
      *tests = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
      return r;
    };
    // Down through every square, down from between two of them, across beside them, up from below.
    const float moves[][2][3] = {{{0.25f, 0.5f, 10}, {0.25f, 0.5f, -10}},   {{0, 0, -3.0625f}, {0.5f, 0, -10}},
                                 {{-0.5f, 0.75f, 1}, {0.5f, -0.75f, -9}},   {{3, 3, 1}, {3, 3, -10}},
                                 {{-0.5f, -0.5f, -10}, {-0.5f, -0.5f, 10}}, {{0.5f, 0.5f, -2.0f}, {0.5f, 0.5f, -6.5f}}};
    int hits = 0;
    for (const auto &m : moves) {
      for (const float radius : {0.0f, 0.25f}) {
        int tests[2];
        const result x = ask(a, m[0], radius, m[1], &tests[0]), y = ask(b, m[0], radius, m[1], &tests[1]);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << chain << " " << m[0][2] << " " << radius;
        EXPECT_EQ(tests[0], tests[1]) << chain << " " << m[0][2] << " " << radius;
        hits += x.hit;
      }
    }
    EXPECT_GE(hits, 8) << chain;
    vk_scn3d_free(a);
    vk_scn3d_free(b);
  }
}

#ifdef VK_TEST_BULLETFCL3D

// A scene of random triangles in a 20-unit cube, split over a few objects, and the same
// triangles for the peers.
struct soup {
  chunk3dtool::scene scene;
  std::vector<std::array<float, 9>> triangles;
};

soup randomsoup(uint32_t seed, int count) {
  soup out;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f), d(-3.0f, 3.0f);
  for (int obj = 0; obj < 4; obj++) {
    chunk3dtool::scenobject o;
    o.name = "soup" + std::to_string(obj);
    o.pos[0] = static_cast<float>(obj) - 1.5f;
    o.sphere = 40;
    for (int t = 0; t < count / 4; t++) {
      float cx = u(rng), cy = u(rng), cz = u(rng);
      std::array<float, 9> tri;
      chunk3dtool::scenface f;
      f.firstpointface = static_cast<int>(o.pointfaces.size());
      for (int k = 0; k < 3; k++) {
        chunk3dtool::scenpoint p{cx + d(rng), cy + d(rng), cz + d(rng)};
        tri[k * 3] = p.x + o.pos[0];
        tri[k * 3 + 1] = p.y;
        tri[k * 3 + 2] = p.z;
        chunk3dtool::scenpointface pf;
        pf.pointindex = static_cast<int>(o.points.size());
        o.points.push_back(p);
        o.pointfaces.push_back(pf);
      }
      o.faces.push_back(f);
      out.triangles.push_back(tri);
    }
    out.scene.objects.push_back(o);
    out.scene.roots.push_back(obj);
  }
  return out;
}

// Bullet's world of one triangle mesh (filled before world() is first called).
struct bulletmesh {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld collision{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  btCollisionWorld &world() {
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    collision.addCollisionObject(&body);
    collision.updateAabbs();
    return collision;
  }
  ~bulletmesh() {
    if (shape) collision.removeCollisionObject(&body);
  }
};

// Distance from p to the nearest edge of any triangle.
float edgedistance(const soup &s, const btVector3 &p) {
  float best = 1e30f;
  for (const auto &t : s.triangles)
    for (int e = 0; e < 3; e++) {
      int n = (e + 1) % 3;
      float d = vk_math_getdistpointsegment(p.x(), p.y(), p.z(), t[e * 3], t[e * 3 + 1], t[e * 3 + 2], t[n * 3],
                                            t[n * 3 + 1], t[n * 3 + 2]);
      best = std::min(best, d);
    }
  return best;
}

TEST_F(Scn3dCollideTest, RadiusZeroMovesMatchBulletsClosestRayHit) {
  soup sp = randomsoup(63, 120);
  vk_tscn3d *s = load(sp.scene);
  ASSERT_NE(s, nullptr);
  bulletmesh peer;
  for (const auto &t : sp.triangles)
    peer.mesh.addTriangle(btVector3(t[0], t[1], t[2]), btVector3(t[3], t[4], t[5]), btVector3(t[6], t[7], t[8]));
  btCollisionWorld &world = peer.world();

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-14.0f, 14.0f);
  // The inside test of a triangle is asymmetric near its edges: a segment crossing within this
  // band of an edge may be taken or refused where the peer decides the other way.
  const float band = 1e-3f;
  int hits = 0, banded = 0;
  for (int i = 0; i < 5000; i++) {
    float a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)};
    result r = run(s, kcylsrc, 0, a, 0, b);
    btVector3 from(a[0], a[1], a[2]), to(b[0], b[1], b[2]);
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    world.rayTest(from, to, ray);
    if (ray.hasHit() != (r.hit == 1)) {
      btVector3 p = ray.hasHit() ? ray.m_hitPointWorld : btVector3(r.end[0], r.end[1], r.end[2]);
      EXPECT_LT(edgedistance(sp, p), band) << "move " << i;
      banded++;
      continue;
    }
    if (!r.hit) continue;
    hits++;
    btVector3 mine(r.end[0], r.end[1], r.end[2]);
    float length = (to - from).length();
    float along = (mine - from).length() / length, theirs = ray.m_closestHitFraction;
    if (std::fabs(along - theirs) > 1e-4f * std::max(1.0f, theirs)) {
      // A nearer triangle refused in the band, or a farther one taken in it.
      EXPECT_LT(std::min(edgedistance(sp, mine), edgedistance(sp, ray.m_hitPointWorld)), band) << "move " << i;
      banded++;
    }
  }
  EXPECT_GT(hits, 1000);
  EXPECT_LT(banded, 25);
  vk_scn3d_free(s);
}

TEST_F(Scn3dCollideTest, HeadOnCylindersAndPushedSpheresMatchBulletAndFcl) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 40; i++) {
    // One big square facing a random direction through the origin.
    btVector3 n(u(rng), u(rng), u(rng));
    if (n.length2() < 0.05f) continue;
    n.normalize();
    btVector3 t1 = n.cross(std::fabs(n.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0)).normalized();
    btVector3 t2 = n.cross(t1);
    btVector3 c[4] = {(-t1 - t2) * 20, (t1 - t2) * 20, (t1 + t2) * 20, (-t1 + t2) * 20};
    chunk3dtool::scene d;
    chunk3dtool::scenobject o = chunk3dtool::quadobject("plane", 0, 0, 0, 20);
    // Keep the winding: (c1 - c0) x (c2 - c1) = 4 t1 x t2 x 400 points along n.
    for (int k = 0; k < 4; k++) o.points[k] = {c[k].x(), c[k].y(), c[k].z()};
    o.sphere = 30;
    d.objects = {o};
    d.roots = {0};
    vk_tscn3d *s = load(d);
    float radius = 0.5f + (u(rng) + 1.0f);
    btVector3 from = n * 8 + t1 * u(rng) * 3, to = from - n * 16;
    float a[3] = {from.x(), from.y(), from.z()}, b[3] = {to.x(), to.y(), to.z()};
    result r = run(s, kcylsrc, 0, a, radius, b);
    ASSERT_EQ(r.hit, 1);
    // Bullet: a sphere swept along the same move stops where it touches the plane.
    bulletmesh peer;
    peer.mesh.addTriangle(c[0], c[1], c[2]);
    peer.mesh.addTriangle(c[0], c[2], c[3]);
    btCollisionWorld &world = peer.world();
    btSphereShape ball(radius);
    btTransform tf(btQuaternion::getIdentity(), from), tt(btQuaternion::getIdentity(), to);
    btCollisionWorld::ClosestConvexResultCallback sweep(from, to);
    world.convexSweepTest(&ball, tf, tt, sweep);
    ASSERT_TRUE(sweep.hasHit());
    btVector3 theirs = from.lerp(to, sweep.m_closestHitFraction), mine(r.end[0], r.end[1], r.end[2]);
    EXPECT_NEAR(mine.dot(n), radius, 1e-3f);
    EXPECT_NEAR(theirs.dot(n), mine.dot(n), 2e-2f);

    // FCL: a sphere pushed off the face clears it by the radius (at least 1 in the source form).
    radius = std::max(radius, 1.0f);
    float p[3] = {n.x() * radius * 0.3f, n.y() * radius * 0.3f, n.z() * radius * 0.3f};
    result q = run(s, ksphsrc, 0, p, radius, p);
    ASSERT_EQ(q.hit, 1);
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    std::vector<fcl::Vector3d> pts;
    for (auto &v : c) pts.emplace_back(v.x(), v.y(), v.z());
    std::vector<fcl::Triangle> tris = {fcl::Triangle(0, 1, 2), fcl::Triangle(0, 2, 3)};
    model->beginModel();
    model->addSubModel(pts, tris);
    model->endModel();
    auto ballshape = std::make_shared<fcl::Sphered>(radius - 1e-3);
    fcl::Transform3d at = fcl::Transform3d::Identity();
    at.translation() = fcl::Vector3d(q.end[0], q.end[1], q.end[2]);
    fcl::CollisionObjectd meshobject(model), sphereobject(ballshape, at);
    fcl::DistanceRequestd request;
    request.gjk_solver_type = fcl::GST_INDEP;
    fcl::DistanceResultd answer;
    fcl::distance(&meshobject, &sphereobject, request, answer);
    EXPECT_NEAR(answer.min_distance, 1e-3, 1e-4) << i;
    vk_scn3d_free(s);
  }
}

#endif

}  // namespace
