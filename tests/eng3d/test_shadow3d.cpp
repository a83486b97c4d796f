// Planar shadows: the settings' bounds, the cases that draw nothing, the texture base, hidden
// objects, and projected vertices against Irrlicht's shadow matrix on random faces. The engine
// runs with hardware transform and an identity camera, so the recorder sees the shadow's vertices
// in world space.
#include <cmath>
#include <cstring>
#include <random>

#include "eng3d/test_obj3d.h"
#include "eng3d/vk_shadow3d.h"
#include "render/vk_renderrecorder.h"

#if __has_include(<irrlicht/matrix4.h>)
#include <irrlicht/matrix4.h>
#include <irrlicht/plane3d.h>
#define VK_TEST_IRRLICHT 1
#endif

namespace {

class Shadow3dTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_eng3d_state.flag |= vk_eng3d_flaghardwaretransform;
    vk_shadow3d_setprecision(0);
    vk_shadow3d_setrender(vk_render_flat);
    vk_shadow3d_setmaterial(0);
    vk_shadow3d_setcolor(255, 10, 20, 30);
  }
  void TearDown() override {
    vk_shadow3d_setrender(0);
    vk_shadow3d_setcolor(0, 0, 0, 0);
    VkRenderTest::TearDown();
  }
  struct shadow {
    float px = 0, py = 10, pz = 0;   // plane point
    float nx = 0, ny = -1, nz = 0;   // plane normal (towards the light)
    float lx = 0, ly = -40, lz = 60; // light
    float radius = 1000;
    float camy = 0;                  // the camera's height (it looks down +z)
  };
  // The polygons drawn by one projection of object 0 (or of every object, dst).
  std::vector<std::vector<std::vector<float>>> project(vk_testobj3d &t, const shadow &s, bool dst = false) {
    clearlog();
    vk_eng3d_begin3d();
    static const vk_tmatrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (dst)
      vk_shadow3d_projectdst(0, s.camy, 0, &identity, t.scene, s.px, s.py, s.pz, s.nx, s.ny, s.nz, s.lx, s.ly, s.lz, s.radius);
    else
      vk_shadow3d_projectsrc(0, s.camy, 0, &identity, 0, t.scene, s.px, s.py, s.pz, s.nx, s.ny, s.nz, s.lx, s.ly, s.lz,
                             s.radius);
    vk_eng3d_end3d();
    std::vector<std::vector<std::vector<float>>> out;
    for (const vk_trecordedpass &p : passes()) out.push_back(p.vertices);
    return out;
  }
  // A triangle of the object at the given points, facing the light at -y.
  static void triangle(vk_testobj3d &t, vk_tvector3 a, vk_tvector3 b, vk_tvector3 c, uint32_t flag = 0) {
    int n = t.obj->nbpoint;
    t.point(a.x, a.y, a.z);
    t.point(b.x, b.y, b.z);
    t.point(c.x, c.y, c.z);
    int f = t.face({n, n + 1, n + 2});
    t.obj->face[f].flag = flag;
    vk_obj3d_computesphere(t.obj);
  }
};

TEST_F(Shadow3dTest, Settings) {
  vk_shadow3d_setprecision(2.5f);
  vk_shadow3d_setprecision(32768.0f);
  vk_shadow3d_setprecision(-1.0f);
  vk_shadow3d_setprecision(NAN);
  EXPECT_EQ(vk_shadow3d_getprecision(), 2.5f);
  vk_shadow3d_setprecision(0.0f);
  EXPECT_EQ(vk_shadow3d_getprecision(), 0.0f);
  vk_shadow3d_setcolor(-5, 300, 128, 255);
  int a, r, g, b;
  vk_shadow3d_getcolor(&a, &r, &g, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 255);
  vk_shadow3d_setcollisionid(7);
  EXPECT_EQ(vk_shadow3d_getcollisionid(), 7);
}

TEST_F(Shadow3dTest, WhatDrawsAndWhatDoesNot) {
  vk_testobj3d t;
  // Wound so that (p1 - p0) x (p2 - p1) points to -y, at the light.
  triangle(t, {-2, 0, 58}, {2, 0, 58}, {2, 0, 62});
  shadow s;
  ASSERT_EQ(project(t, s).size(), 1u);
  struct Case {
    const char *what;
    void (*change)(shadow &, vk_testobj3d &);
  } none[] = {
      {"a zero plane normal", [](shadow &s, vk_testobj3d &) { s.nx = s.ny = s.nz = 0; }},
      {"the light between the object and the plane", [](shadow &s, vk_testobj3d &) { s.ly = 5; }},
      {"the plane beyond the light's reach", [](shadow &s, vk_testobj3d &) { s.radius = 70; }},
      {"the object beyond the light's reach", [](shadow &s, vk_testobj3d &) {
         s.radius = 80;
         s.lz = 140;
         s.pz = 140;
       }},
      {"a face turned from the light", [](shadow &s, vk_testobj3d &) { s.ly = 40, s.py = 50; }},
      {"a blended face", [](shadow &, vk_testobj3d &t) { t.obj->face[0].flag = vk_obj3dface_flaglast; }},
      {"a shadow behind the camera", [](shadow &s, vk_testobj3d &) { s.lz = 700; }},
  };
  for (const Case &c : none) {
    shadow changed;
    t.obj->face[0].flag = 0;
    c.change(changed, t);
    EXPECT_TRUE(project(t, changed).empty()) << c.what;
  }
  // Lit from below, the face turned from the light: drawn only when two-sided (seen from below
  // the plane, where its shadow faces the camera).
  shadow below;
  below.ly = 40, below.py = -10, below.ny = 1, below.camy = -30;
  t.obj->face[0].flag = 0;
  EXPECT_TRUE(project(t, below).empty());
  t.obj->face[0].flag = vk_obj3dface_flagtwosided;
  EXPECT_EQ(project(t, below).size(), 1u);
  // A bad object index or a null scene draws nothing, and does not fail.
  clearlog();
  vk_eng3d_begin3d();
  vk_shadow3d_projectsrc(0, 0, 0, nullptr, 1, t.scene, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  vk_shadow3d_projectsrc(0, 0, 0, nullptr, -1, t.scene, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  vk_shadow3d_projectsrc(0, 0, 0, nullptr, 0, nullptr, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  vk_shadow3d_projectdst(0, 0, 0, nullptr, nullptr, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  vk_eng3d_end3d();
  EXPECT_TRUE(passes().empty());
}

TEST_F(Shadow3dTest, TextureBaseAndAxes) {
  // Planes whose normal is largest along y (or ties x with y): u, v come from x, z.
  struct Case {
    float x0, z0;     // the face's first point
    float nx, ny, nz; // plane normal
    float u0, v0;     // texture coordinates of the first vertex
  } cases[] = {
      {-1.5f, 60, 0, -1, 0, 255, 60},
      {3.25f, 300.5f, 0, -1, 0, 3, 44},  // the first vertex lands on a whole texel
      {-300, 510, 0, -1, 0, 212, 254},
      {-1.5f, 60, 1, -1, 0, 255, 60},  // a tie between x and y: (x, z) again
  };
  for (const Case &c : cases) {
    vk_testobj3d t;
    triangle(t, {c.x0, 0, c.z0}, {c.x0 + 1, 0, c.z0}, {c.x0 + 1, 0, c.z0 + 1});
    shadow s;
    s.nx = c.nx, s.ny = c.ny, s.nz = c.nz;
    // The light straight above the first point, the plane through its shadow (x0, 10, z0).
    s.px = c.x0, s.py = 10, s.pz = c.z0;
    s.lx = c.x0, s.ly = -100, s.lz = c.z0;
    std::vector<std::vector<std::vector<float>>> polygons = project(t, s);
    ASSERT_EQ(polygons.size(), 1u) << c.x0;
    // The recorder's vertices: x, y, z, a, r, g, b, u, v; the first one drawn may not be the
    // face's first: find the vertex at the face's first point's shadow.
    bool found = false;
    for (const std::vector<float> &v : polygons[0]) {
      if (std::fabs(v[0] - c.x0) < 1e-3f && std::fabs(v[2] - c.z0) < 1e-3f) {
        EXPECT_NEAR(v[7], c.u0, 1e-3f) << c.x0;
        EXPECT_NEAR(v[8], c.v0, 1e-3f) << c.x0;
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.x0;
  }
}

TEST_F(Shadow3dTest, DestinationSkipsHiddenObjects) {
  vk_testobj3d t;
  triangle(t, {-2, 0, 58}, {2, 0, 58}, {2, 0, 62});
  vk_obj3d_makepointer(t.obj, t.scene);
  vk_math_matrixsetidentity(&t.obj->matrix);
  t.obj->posdst = {0, 0, 0};
  t.obj->sphereposdst = t.obj->spherepos;
  vk_obj3d_transformpoints(t.obj);
  shadow s;
  EXPECT_EQ(project(t, s, true).size(), 1u);
  vk_obj3d_hide(t.obj);
  EXPECT_TRUE(project(t, s, true).empty());
  EXPECT_EQ(project(t, s).size(), 1u);  // the source projection draws it whatever its flags
}

// The projection step takes runs of four triangles side by side; one face at a time (room for one
// polygon a call) it takes none. Both give the same bits, whatever mix of faces, kept and dropped
// vertices and texture bases the object holds.
TEST_F(Shadow3dTest, FourFacesAtOnceEqualOneAtATime) {
  struct Case {
    const char *what;
    float scale;      // of the points and the light's x, z
    float lighty;     // the light's height (0: among the points, vertices dropped)
    int quads;        // a quad every so many faces (0: none)
    bool mixed;       // two-sided, last-flag and bad faces among them
    bool destination; // the transformed points in place of the source points
  } cases[] = {
      {"triangles facing either way", 1, -60, 0, false, false},
      {"the light among the points", 1, 0, 0, false, false},
      {"texture bases beyond the int range", 3e9f, -60, 0, false, false},
      {"quads between runs of triangles", 1, -60, 7, false, false},
      {"two-sided, last and bad faces", 1, -20, 0, true, false},
      {"all of them in destination space", 1, 0, 5, true, true},
  };
  std::mt19937 random(64);
  std::uniform_real_distribution<float> c(-30, 30), y(-25, 5), tilt(-0.4f, 0.4f), u(0, 1);
  for (const Case &k : cases) {
    vk_testobj3d t;
    const int nbpoint = 200;
    for (int i = 0; i < nbpoint; i++) t.point(k.scale * c(random), y(random), k.scale * (100 + c(random)));
    auto pick = [&] { return static_cast<int>(u(random) * nbpoint) % nbpoint; };
    for (int f = 0; f < 400; f++) {
      int n = t.face(k.quads && f % k.quads == 0 ? std::initializer_list<int>{pick(), pick(), pick(), pick()}
                                                 : std::initializer_list<int>{pick(), pick(), pick()});
      if (k.mixed) {
        t.obj->face[n].flag = f % 3 == 0 ? vk_obj3dface_flagtwosided : (f % 17 == 0 ? vk_obj3dface_flaglast : 0);
        if (f % 23 == 0) t.obj->pointface[t.obj->face[n].firstpointface + 1].pointindex = f % 2 ? -1 : nbpoint;
      }
    }
    t.obj->pos = {0.25f, -0.5f, 1};
    if (k.destination) {
      vk_obj3d_makepointer(t.obj, t.scene);
      for (int i = 0; i < nbpoint; i++) t.obj->pointdst3d[i] = t.obj->pointsrc3d[i];
    }
    vk_tshadow3dlight light;
    vk_shadow3d_setprecision(0.5f);
    vk_shadow3d_setlight(&light, 0, 10, 0, tilt(random), -1, tilt(random), k.scale * c(random), k.lighty,
                         k.scale * (100 + c(random)), 1e30f);
    const int source = k.destination ? 0 : 1, most = 4 * t.obj->nbface;
    std::vector<vk_tshadow3dvertex> runs(most), single(most);
    std::vector<int> runcount(t.obj->nbface), singlecount(t.obj->nbface);
    vk_tshadow3dlight a = light, b = light;
    int face = 0;
    const int polygons = vk_shadow3d_projectfaces(&a, t.obj, source, &face, runs.data(), most, runcount.data(), t.obj->nbface);
    EXPECT_EQ(face, t.obj->nbface) << k.what;
    int nb = 0, used = 0;
    for (face = 0; face < t.obj->nbface;) {
      int got = vk_shadow3d_projectfaces(&b, t.obj, source, &face, single.data() + used, most - used, singlecount.data() + nb, 1);
      for (int p = 0; p < got; p++) used += singlecount[nb + p];
      nb += got;
    }
    ASSERT_EQ(polygons, nb) << k.what;
    EXPECT_GT(nb, 20) << k.what;
    int vertices = 0, dropped = 0;
    for (int p = 0; p < nb; p++) {
      EXPECT_EQ(runcount[p], singlecount[p]) << k.what << " polygon " << p;
      vertices += runcount[p];
      dropped += runcount[p] < 3;
    }
    ASSERT_EQ(vertices, used) << k.what;
    EXPECT_EQ(memcmp(runs.data(), single.data(), used * sizeof(vk_tshadow3dvertex)), 0) << k.what;
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << k.what << ": the texture base left in force";
    if (k.lighty == 0) {
      EXPECT_GT(dropped, 0) << k.what;
    }
  }
  vk_shadow3d_setprecision(0);
}

// Faces go to the renderer in runs projected beforehand: thousands of faces cross the runs' ends,
// and a face of more points than a run holds is projected on its own.
TEST_F(Shadow3dTest, RunsAndFacesLargerThanARun) {
  vk_testobj3d t;
  const int big = 1500;
  for (int i = 0; i < big; i++) t.point(std::cos(i * 0.004f), 0, 60 + std::sin(i * 0.004f));
  // The big face first (a triangle's records stretched over a run of face points of its own),
  // then 3,000 small triangles.
  const int f = t.face({0, 1, 2});
  for (int i = 3; i < big; i++) {
    vk_ref<void> p = t.obj->pointface.get();
    auto *pf = static_cast<vk_tobj3dpointface *>(
        vk_array_insertcellend(&t.obj->nbpointface, &p, sizeof(vk_tobj3dpointface), VK_HERE));
    t.obj->pointface = static_cast<vk_tobj3dpointface *>(p.get());
    pf->pointindex = i;
  }
  t.obj->face[f].nbpoint = big;
  t.obj->face[f].flag = vk_obj3dface_flagtwosided;
  for (int i = 0; i < 3000; i++) {
    float x = -3 + 0.002f * i, z = 57 + 0.002f * i;
    triangle(t, {x, 0, z}, {x + 0.5f, 0, z}, {x + 0.5f, 0, z + 0.5f});
  }
  vk_tshadow3dlight light;
  vk_shadow3d_setlight(&light, 0, 10, 0, 0, -1, 0, 0, -40, 60, 1000);
  std::vector<vk_tshadow3dvertex> vertex(big);
  std::vector<int> count(4);
  int face = 0;
  EXPECT_EQ(vk_shadow3d_projectfaces(&light, t.obj, 1, &face, vertex.data(), 1024, count.data(), 4), 0);
  EXPECT_EQ(face, 0) << "a face that does not fit is left for a larger room";
  EXPECT_EQ(vk_shadow3d_projectfaces(&light, t.obj, 1, &face, vertex.data(), big, count.data(), 1), 1);
  EXPECT_EQ(count[0], big);
  EXPECT_EQ(face, 1);
  // Drawn: every triangle's shadow after the big face's polygon.
  size_t triangles = 0;
  for (const auto &polygon : project(t, shadow())) triangles += polygon.size() == 3;
  EXPECT_EQ(triangles, 3000u);
}

#ifdef VK_TEST_IRRLICHT
// Irrlicht's shadow matrix is exact for planes through the origin: the plane point is moved
// there (light and points shifted by it) and the result shifted back, plus N x precision.
TEST_F(Shadow3dTest, VerticesEqualIrrlichtsShadowMatrix) {
  std::mt19937 random(144);
  std::uniform_real_distribution<float> x(-8, 8), y(-25, 0), z(45, 75), tilt(-0.3f, 0.3f);
  int checked = 0;
  for (int round = 0; round < 20; round++) {
    vk_testobj3d t;
    for (int f = 0; f < 20; f++)
      triangle(t, {x(random), y(random), z(random)}, {x(random), y(random), z(random)}, {x(random), y(random), z(random)},
               vk_obj3dface_flagtwosided);
    shadow s;
    s.nx = tilt(random), s.nz = tilt(random);
    s.px = x(random), s.pz = z(random);
    s.lx = x(random), s.lz = z(random);
    float precision = round % 2 ? 0.0f : 0.5f;
    vk_shadow3d_setprecision(precision);
    irr::core::vector3df n(s.nx, s.ny, s.nz), p(s.px, s.py, s.pz), l(s.lx, s.ly, s.lz);
    n.normalize();
    irr::core::matrix4 m;
    m.buildShadowMatrix(l - p, irr::core::plane3df(irr::core::vector3df(0, 0, 0), n), 1.0f);
    std::vector<irr::core::vector3df> expected;
    for (int i = 0; i < t.obj->nbpoint; i++) {
      const vk_tvector3 &q = t.obj->pointsrc3d[i];
      irr::f32 out[4];
      m.transformVect(out, irr::core::vector3df(q.x, q.y, q.z) - p);
      expected.push_back(irr::core::vector3df(out[0] / out[3], out[1] / out[3], out[2] / out[3]) + p + n * precision);
    }
    for (const auto &polygon : project(t, s))
      for (const std::vector<float> &v : polygon) {
        float best = 1e30f;
        irr::core::vector3df at(v[0], v[1], v[2]), nearest;
        for (const auto &e : expected)
          if (at.getDistanceFrom(e) < best) best = at.getDistanceFrom(e), nearest = e;
        EXPECT_LE(best, 1e-4f * std::max(1.0f, nearest.getLength())) << round;
        checked++;
      }
  }
  EXPECT_GT(checked, 300);
}
#endif

}  // namespace
