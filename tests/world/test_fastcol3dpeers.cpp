// Sweeps against the Python model of the rules (tests/tools/fastcolmodel.py): 5,000 random moves
// on bumpy grid meshes with locked edges, hints carried from move to move and now and then reset
// or out of range; and the heights of free moves against Bullet's vertical rays on the same
// triangles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eng3d/vk_eng3d.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

#if defined(VK_TEST_BULLET)
#include <btBulletCollisionCommon.h>
#endif

namespace {

struct move {
  int hint;
  float start[3], end[3];
};

struct outcome {
  int result, lastface;
  double end[3], norm[2];
};

std::string tmppath(const std::string &name) {
  return vk_test_binarydir() + "/tests/fastcol_" + std::to_string(getpid()) + "_" + name;
}

std::string f9(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::vector<outcome> modelrun(const chunk3dtool::fcolmesh &m, const std::vector<move> &moves) {
  std::string in = tmppath("model.in"), out = tmppath("model.out");
  {
    std::ofstream f(in);
    f << m.points.size() << " " << m.faces.size() << "\n";
    for (const auto &p : m.points) f << f9(p[0]) << " " << f9(p[1]) << " " << f9(p[2]) << "\n";
    for (const auto &face : m.faces) {
      for (int k = 0; k < 3; k++) f << face.point[k] << " ";
      for (int k = 0; k < 3; k++) f << face.link[k] << " ";
      f << face.sector << " " << face.flag << " " << face.userid << "\n";
    }
    for (const move &v : moves) {
      f << v.hint;
      for (float c : v.start) f << " " << f9(c);
      for (float c : v.end) f << " " << f9(c);
      f << "\n";
    }
  }
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/fastcolmodel.py " + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<outcome> r;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) {
    std::istringstream s(line);
    outcome o{};
    s >> o.result >> o.lastface >> o.end[0] >> o.end[1] >> o.end[2] >> o.norm[0] >> o.norm[1];
    r.push_back(o);
  }
  unlink(in.c_str());
  unlink(out.c_str());
  return r;
}

// A bumpy grid with some edges locked.
chunk3dtool::fcolmesh bumpy(int n, unsigned seed) {
  chunk3dtool::fcolmesh m = chunk3dtool::gridmesh(n, 2.0f, -n * 1.0f, -n * 1.0f, [](float x, float z) {
    return std::sin(x * 0.7f) * 1.5f + std::cos(z * 0.45f) * 2.0f + x * 0.1f;
  });
  std::mt19937 random(seed);
  for (auto &f : m.faces)
    if (random() % 9 == 0) f.flag = static_cast<int>(1u << (random() % 3));
  return m;
}

class Fastcol3dPeerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vk_fastcol3d_install();
  }
  void TearDown() override {
    vk_world3d_setservices(nullptr);
    WorldTest::TearDown();
  }
  vk_tfastcol3d *load(const chunk3dtool::fcolmesh &m) {
    std::string path = write(chunk3dtool::fcol(m), "peer.fcl");
    return vk_fastcol3d_load(path.c_str());
  }
};

// Random moves over a loaded mesh (m its tables), engine against the model: every move that
// differs fails the test (the first five reported in full); collisions counted.
void sweepagainstmodel(vk_tfastcol3d *mesh, const chunk3dtool::fcolmesh &m, int nmoves, unsigned seed, float lo, float hi,
                       int *collisions) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> step(-3.0f, 3.0f), anywhere(lo, hi);
  float at[3] = {(lo + hi) / 2, 0, (lo + hi) / 2};
  // Each move starts where the engine's previous one ended (now and then somewhere else), with
  // the hint the engine left (now and then reset or out of range); the model gets the same start
  // and hint, so that every move is compared on its own.
  std::vector<move> moves;
  std::vector<outcome> engine;
  int hint = -1;
  for (int i = 0; i < nmoves; i++) {
    int r = static_cast<int>(random() % 50);
    if (r == 0) hint = -1;
    if (r == 1) hint = static_cast<int>(m.faces.size()) + 3;
    if (r == 2) {
      at[0] = anywhere(random);
      at[2] = anywhere(random);
    }
    const float length = r < 5 ? 6.0f : 1.0f;
    move v;
    v.hint = hint;
    for (int k = 0; k < 3; k++) v.start[k] = at[k];
    v.end[0] = at[0] + step(random) * length;
    v.end[1] = at[1];
    v.end[2] = at[2] + step(random) * length;
    moves.push_back(v);
    float e[3] = {v.end[0], v.end[1], v.end[2]};
    outcome o{};
    o.result = vk_fastcol3d_test(mesh, &hint, v.start[0], v.start[1], v.start[2], e, e + 1, e + 2);
    o.lastface = hint;
    for (int k = 0; k < 3; k++) o.end[k] = at[k] = e[k];
    if (o.result) {
      o.norm[0] = vk_eng3d_col3dinfo.normx;
      o.norm[1] = vk_eng3d_col3dinfo.normz;
    }
    engine.push_back(o);
  }
  std::vector<outcome> expected = modelrun(m, moves);
  ASSERT_EQ(expected.size(), engine.size());
  // Moves whose end lies within a hair of an edge may fall either way between single and double
  // precision; every other move agrees exactly in its face and result and closely in its point.
  int differ = 0;
  *collisions = 0;
  for (int i = 0; i < nmoves; i++) {
    const outcome &a = engine[i], &b = expected[i];
    *collisions += a.result;
    bool same = a.result == b.result && a.lastface == b.lastface;
    for (int k = 0; k < 3 && same; k++) same = std::fabs(a.end[k] - b.end[k]) <= 1e-3 * (1 + std::fabs(b.end[k]));
    for (int k = 0; k < 2 && same && a.result; k++) same = std::fabs(a.norm[k] - b.norm[k]) <= 1e-3;
    if (!same) {
      differ++;
      if (differ <= 5)
        ADD_FAILURE() << "move " << i << ": engine " << a.result << " " << a.lastface << " " << a.end[0] << " "
                      << a.end[1] << " " << a.end[2] << ", model " << b.result << " " << b.lastface << " " << b.end[0]
                      << " " << b.end[1] << " " << b.end[2];
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(Fastcol3dPeerTest, SweepsEqualTheModelOnRandomMoves) {
  const int nmoves = 5000;
  chunk3dtool::fcolmesh m = bumpy(14, 3);
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  int collisions = 0;
  sweepagainstmodel(mesh, m, nmoves, 11, -16.0f, 16.0f, &collisions);
  EXPECT_GT(collisions, nmoves / 50);  // borders and locks are met
  vk_fastcol3d_free(mesh);
}

#if defined(VK_TEST_MESHFCOL)
// The tables of a loaded mesh, as the model reads them.
chunk3dtool::fcolmesh tables(vk_tfastcol3d *mesh) {
  chunk3dtool::fcolmesh m;
  for (int i = 0; i < vk_fastcol3d_getnbpoint(mesh); i++) {
    std::array<float, 3> p;
    vk_fastcol3d_getpoint(mesh, i, &p[0], &p[1], &p[2]);
    m.points.push_back(p);
  }
  for (int i = 0; i < vk_fastcol3d_getnbface(mesh); i++) {
    const vk_tfastcol3dface &f = *vk_fastcol3d_getface(mesh, i);
    chunk3dtool::fcolface c;
    c.point[0] = f.point0, c.point[1] = f.point1, c.point[2] = f.point2;
    c.link[0] = f.link0, c.link[1] = f.link1, c.link[2] = f.link2;
    c.sector = f.sector, c.flag = f.flag, c.userid = f.userid;
    m.faces.push_back(c);
  }
  return m;
}

// An OBJ of two objects side by side over a jittered grid of n x n cells (side 2, from -n to n),
// the cells' diagonals turning both ways, each object with its own copies of the points on the
// seam, and a wall standing on the far edge (not walkable).
std::string jitteredobj(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> jitter(-0.4f, 0.4f), height(-1.0f, 1.0f);
  std::vector<std::array<float, 3>> grid;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const bool border = i == 0 || j == 0 || i == n || j == n;
      grid.push_back({-n + 2.0f * i + (border ? 0 : jitter(random)), height(random) + 0.2f * i,
                      -n + 2.0f * j + (border ? 0 : jitter(random))});
    }
  std::ostringstream obj;
  int written = 0;
  const int half = n / 2;
  for (int part = 0; part < 2; part++) {
    obj << "o " << (part ? "right" : "left") << "\n";
    const int i0 = part ? half : 0, i1 = part ? n : half, base = written;
    for (int j = 0; j <= n; j++)
      for (int i = i0; i <= i1; i++, written++) {
        const auto &p = grid[static_cast<size_t>(j * (n + 1) + i)];
        obj << "v " << f9(p[0]) << " " << f9(p[1]) << " " << f9(p[2]) << "\n";
      }
    const int w = i1 - i0 + 1;
    auto at = [&](int i, int j) { return base + j * w + (i - i0) + 1; };
    for (int j = 0; j < n; j++)
      for (int i = i0; i < i1; i++) {
        if ((i + j) % 3)
          obj << "f " << at(i, j) << " " << at(i, j + 1) << " " << at(i + 1, j) << "\nf " << at(i + 1, j) << " "
              << at(i, j + 1) << " " << at(i + 1, j + 1) << "\n";
        else
          obj << "f " << at(i, j) << " " << at(i + 1, j + 1) << " " << at(i + 1, j) << "\nf " << at(i, j) << " "
              << at(i, j + 1) << " " << at(i + 1, j + 1) << "\n";
      }
  }
  obj << "o wall\nv " << n << " 0 " << -n << "\nv " << n << " 0 " << n << "\nv " << n << " 5 " << n << "\nv " << n
      << " 5 " << -n << "\nf -4 -3 -2 -1\n";
  return obj.str();
}

// meshfcol over an OBJ: the seam's copies are one point, every inner edge links its two faces
// (either object's), the wall is left out, each object its sector; then sweeps with hints carried
// over it equal the model.
TEST_F(Fastcol3dPeerTest, AConvertedMeshLinksSharedEdgesAndSweepsAsTheModel) {
  const int n = 12;
  const std::string obj = tmppath("ground.obj"), out = tmppath("ground.fcl");
  std::ofstream(obj) << jitteredobj(n, 9);
  const std::string command = std::string(VK_TEST_MESHFCOL) + " " + obj + " " + out + " > " + out + ".txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream printed(out + ".txt");
  std::string line;
  std::getline(printed, line);
  EXPECT_EQ(line, "meshfcol: 2 faces not walkable, left out");
  vk_tfastcol3d *mesh = vk_fastcol3d_load(out.c_str());
  ASSERT_NE(mesh, nullptr);
  chunk3dtool::fcolmesh m = tables(mesh);
  EXPECT_EQ(m.points.size(), static_cast<size_t>((n + 1) * (n + 1)));
  ASSERT_EQ(m.faces.size(), static_cast<size_t>(2 * n * n));
  int links = 0, right = 0;
  for (size_t f = 0; f < m.faces.size(); f++) {
    const chunk3dtool::fcolface &face = m.faces[f];
    right += face.sector;
    EXPECT_EQ(face.sector, f < m.faces.size() / 2 ? 0 : 1) << f;
    for (int k = 0; k < 3; k++) {
      if (face.link[k] < 0) continue;
      links++;
      // The linked face holds the same edge the other way round and links back.
      const chunk3dtool::fcolface &other = m.faces[static_cast<size_t>(face.link[k])];
      const int a = face.point[k], b = face.point[(k + 1) % 3];
      bool back = false;
      for (int e = 0; e < 3; e++)
        back |= other.point[e] == b && other.point[(e + 1) % 3] == a && other.link[e] == static_cast<int>(f);
      EXPECT_TRUE(back) << f << " edge " << k;
    }
    const auto &p0 = m.points[face.point[0]], &p1 = m.points[face.point[1]], &p2 = m.points[face.point[2]];
    const float ax = p1[0] - p0[0], az = p1[2] - p0[2], bx = p2[0] - p1[0], bz = p2[2] - p1[2];
    EXPECT_GT(az * bx - ax * bz, 0) << "face " << f << " turns up";
  }
  EXPECT_EQ(right, n * n);
  EXPECT_EQ(links, 2 * (2 * n * (n + 1) + n * n - 4 * n));  // every edge but the border's, both ways
  // Locks on some faces, set through the engine so that the model reads the same tables.
  for (int f = 0; f < vk_fastcol3d_getnbface(mesh); f += 7) vk_fastcol3d_lockface(mesh, f, f % 3, 1);
  m = tables(mesh);
  int collisions = 0;
  sweepagainstmodel(mesh, m, vk_test_fuzzrounds(5000), 23, -n - 2.0f, n + 2.0f, &collisions);
  EXPECT_GT(collisions, 0);
  vk_fastcol3d_free(mesh);
  unlink(obj.c_str());
  unlink(out.c_str());
  unlink((out + ".txt").c_str());
}
#endif

#if defined(VK_TEST_BULLET)
TEST_F(Fastcol3dPeerTest, FreeMoveHeightsEqualBulletVerticalRays) {
  chunk3dtool::fcolmesh m = bumpy(10, 5);
  for (auto &f : m.faces) f.flag = 0;
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  btTriangleMesh triangles;
  for (const auto &f : m.faces) {
    btVector3 v[3];
    for (int k = 0; k < 3; k++) v[k] = btVector3(m.points[f.point[k]][0], m.points[f.point[k]][1], m.points[f.point[k]][2]);
    triangles.addTriangle(v[0], v[1], v[2]);
  }
  btBvhTriangleMeshShape shape(&triangles, true);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  btCollisionObject object;
  object.setCollisionShape(&shape);
  world.addCollisionObject(&object);
  std::mt19937 random(2);
  std::uniform_real_distribution<float> inside(-9.5f, 9.5f);
  int hint = -1, free = 0, leaning = 0;
  for (int i = 0; i < 500; i++) {
    float sx = inside(random), sz = inside(random);
    float e[3] = {inside(random), 0, inside(random)};
    hint = -1;
    if (vk_fastcol3d_test(mesh, &hint, sx, 0, sz, e, e + 1, e + 2) != 0) continue;
    // The face test measures a sloped face's edges through its plane, so a point a little past an
    // edge may end on the neighbour and take the height of its plane: only ends that lie inside
    // their face seen from above are compared.
    float c[9];
    vk_fastcol3d_getfacepos(mesh, hint, c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7, c + 8);
    auto side = [&](int a, int b) {
      return (c[3 * b] - c[3 * a]) * (e[2] - c[3 * a + 2]) - (c[3 * b + 2] - c[3 * a + 2]) * (e[0] - c[3 * a]);
    };
    const float s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    if (!((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) {
      leaning++;
      continue;
    }
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(e[0], 100, e[2]), btVector3(e[0], -100, e[2]));
    world.rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    ASSERT_TRUE(ray.hasHit()) << e[0] << " " << e[2];
    EXPECT_NEAR(e[1], ray.m_hitPointWorld.y(), 1e-4 * (1 + std::fabs(e[1]))) << e[0] << " " << e[2];
    free++;
  }
  EXPECT_GT(free, 250) << leaning << " ends lay past their face's edge";
  world.removeCollisionObject(&object);
  vk_fastcol3d_free(mesh);
}
#endif

}  // namespace
