// World sector search against its numpy model (tests/tools/sectormodel.py): random worlds of
// overlapping boxes whose bounding spheres reach beyond them, 5,000 random points with random
// hints (outside the sectors too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

TEST_F(WorldDisplayTest, SectorSearchEqualsTheNumpyModel) {
  std::mt19937 random(6610);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto grid = [&](float a, float b) { return std::round(uniform(a, b) * 2.0f) / 2.0f; };
  std::ostringstream in;
  std::vector<int> mine;
  int queries = 0;
  for (int round = 0; round < 5; round++) {
    chunk3dtool::world d;
    in << "world\n";
    const int nbsector = 2 + round * 2;
    for (int i = 0; i < nbsector; i++) {
      in << "sector\n";
      std::vector<chunk3dtool::scenobject> objects;
      const int n = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < n; k++) {
        const float c[3] = {grid(-40, 40), grid(-10, 10), grid(-40, 40)}, h[3] = {grid(2, 15), grid(2, 8), grid(2, 15)};
        const float enclosing = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const float sphere = random() % 2 ? enclosing : std::round(enclosing * 1.5f);
        objects.push_back(box("b" + std::to_string(k), c[0], c[1], c[2], h[0], h[1], h[2], sphere));
        char line[200];
        snprintf(line, sizeof line, "box %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c[0], c[1], c[2], h[0], h[1], h[2],
                 static_cast<double>(sphere));
        in << line;
      }
      d.sectors.push_back(sector("s" + std::to_string(i), objects));
    }
    vk_tworld3d *w = load(d);
    ASSERT_NE(w, nullptr);
    for (int q = 0; q < 1000; q++, queries++) {
      const int hint = static_cast<int>(random() % (nbsector + 3)) - 2;
      const float x = uniform(-70, 70), y = uniform(-30, 30), z = uniform(-70, 70);
      mine.push_back(vk_world3d_testsector(w, hint, x, y, z));
      char line[120];
      snprintf(line, sizeof line, "query %d %.9g %.9g %.9g\n", hint, static_cast<double>(x), static_cast<double>(y),
               static_cast<double>(z));
      in << line;
    }
    vk_world3d_free(w);
  }
  const std::string input = vk_testmaterial::cachedirectory() + "/sectormodel.in";
  const std::string output = vk_testmaterial::cachedirectory() + "/sectormodel.out";
  std::ofstream(input) << in.str();
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/sectormodel.py " + input + " " + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result(output);
  int i = 0, differ = 0, none = 0, inside = 0;
  for (std::string line; std::getline(result, line); i++) {
    ASSERT_LT(i, queries);
    const int model = std::atoi(line.c_str());
    if (model != mine[i] && differ++ < 5) ADD_FAILURE() << "query " << i << ": model " << model << ", engine " << mine[i];
    none += model == -1;
    inside += model >= 0;
  }
  EXPECT_EQ(i, queries);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(none, 100) << "points in no sector";
  EXPECT_GT(inside, 1000) << "points in sectors";
  unlink(input.c_str());
  unlink(output.c_str());
}

}  // namespace

#if defined(VK_TEST_BULLET)
#include <btBulletCollisionCommon.h>

#include <memory>

namespace {

using namespace vk_worlddisplaytest;

// Bullet's world of the sector scenes' triangles (each face a fan of its placed points).
struct BulletWorld {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld collision{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  explicit BulletWorld(vk_tworld3d *w) {
    for (int i = 0; i < w->nbsector; i++) {
      vk_tscn3d *s = w->sector[i].scn3d;
      for (int k = 0; k < s->nbobj3d; k++) {
        const vk_tobj3d &o = s->obj3d[k];
        if (!(o.collisionid & 1)) continue;
        auto at = [&](const vk_tobj3dface &f, int c) {
          const vk_tvector3 &p = o.pointsrc3d[o.pointface[f.firstpointface + c].pointindex];
          return btVector3(o.pos.x + p.x, o.pos.y + p.y, o.pos.z + p.z);
        };
        for (int f = 0; f < o.nbface; f++)
          for (int c = 1; c + 1 < o.face[f].nbpoint; c++) mesh.addTriangle(at(o.face[f], 0), at(o.face[f], c), at(o.face[f], c + 1));
      }
    }
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    collision.addCollisionObject(&body);
  }
  // The sphere swept from a to b: the fraction of the move where it stops (1 without a hit) and
  // the normal of the wall it touched.
  float sweep(const btVector3 &a, const btVector3 &b, float radius, btVector3 *normal) {
    btSphereShape ball(radius);
    btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
    btCollisionWorld::ClosestConvexResultCallback result(a, b);
    collision.convexSweepTest(&ball, from, to, result);
    *normal = result.m_hitNormalWorld;
    return result.hasHit() ? result.m_closestHitFraction : 1.0f;
  }
};

// Moves in the horizontal plane through three rooms (walls, doors and the walls behind them): hit
// or miss as Bullet's swept sphere. Where both hit, the engine stops the cylinder one radius back
// along the move from where its axis crosses the wall, Bullet the sphere where it touches the
// wall: the crossing points agree within 0.02 but for at most one in 15 (where the axis and the
// sphere meet different walls first, a door's wall behind a room's). Counted apart: moves at less than 0.2 of the
// wall's normal, starts already touching a wall, contacts within the radius of an edge of the walls (the door borders, the
// room corners and the far walls' panels, where a swept sphere and a cylinder part; any contact
// whose normal is along no axis), and spheres touching a wall at the end
// of a move whose axis, run on by the radius, does not reach it.
TEST_F(WorldDisplayTest, CylinderSweepsAgreeWithBullet) {
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  BulletWorld peer(w);
  std::mt19937 random(4466);
  auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  const float radius = 1.0f;
  int hits = 0, misses = 0, edges = 0, differ = 0, apart = 0;
  for (int k = 0; k < 3000; k++) {
    // One draw after the other (the order of a constructor's arguments is the compiler's choice).
    const float x = uniform(-7, 7), y = uniform(-5, 5), z = uniform(-55, -3);
    const btVector3 a(x, y, z);
    const float angle = uniform(0, 6.2831853f), length = uniform(4, 12);
    const btVector3 b = a + btVector3(std::cos(angle), 0, std::sin(angle)) * length;
    btVector3 wall;
    const float fraction = peer.sweep(a, b, radius, &wall);
    float ex = b.x(), ey = b.y(), ez = b.z(), nx, ny, nz;
    const int hit = vk_world3d_testcol3dcylinder(w, 1, a.x(), a.y(), a.z(), radius, &ex, &ey, &ez, &nx, &ny, &nz);
    const btVector3 stop = a.lerp(b, fraction);
    // Near an edge of a wall (a door's border, a corner): counted apart.
    const bool edge = std::fabs(std::fabs(stop.x()) - 10) < radius + 0.1f ? std::fabs(std::fmod(-stop.z(), 20.0f)) < radius + 0.1f ||
                                                                             std::fabs(std::fmod(-stop.z(), 20.0f)) > 20 - radius - 0.1f
                                                                       : std::fabs(std::fabs(stop.x()) - 3) < radius + 0.1f ||
                                                                             std::fabs(std::fabs(stop.y()) - 3) < radius + 0.1f;
    // The panel on a room's far wall (x 4 to 8, y 3 to 7, half a unit before the wall) has edges
    // too, and a contact whose normal is along no axis is one with an edge or a corner.
    const bool panel = std::fabs(std::fmod(-stop.z(), 20.0f) - 19.5f) < radius + 0.1f &&
                       (std::fabs(stop.x() - 4) < radius + 0.1f || std::fabs(stop.x() - 8) < radius + 0.1f ||
                        std::fabs(stop.y() - 3) < radius + 0.1f || std::fabs(stop.y() - 7) < radius + 0.1f);
    const bool slanted = std::max({std::fabs(wall.x()), std::fabs(wall.y()), std::fabs(wall.z())}) < 0.99f;
    if ((edge || panel || slanted) && fraction < 1.0f) {
      edges++;
      continue;
    }
    // A sphere that touches a wall at the end of the move where the cylinder's axis, run on by the
    // radius, does not reach it: apart too.
    const btVector3 dir = (b - a).normalized();
    const float across = std::fabs(dir.dot(wall));
    if (fraction < 1.0f && (fraction == 0.0f || across < 0.2f || fraction * length + radius / across > length + radius - 0.01f)) {
      edges++;
      continue;
    }
    if (hit != (fraction < 1.0f)) {
      if (differ++ < 5) ADD_FAILURE() << "sweep " << k << ": engine " << hit << ", Bullet fraction " << fraction << " from " << a.x() << "," << a.y() << "," << a.z() << " to " << b.x() << "," << b.y() << "," << b.z() << " wall " << wall.x() << "," << wall.y() << "," << wall.z();
      continue;
    }
    if (!hit) {
      misses++;
      continue;
    }
    hits++;
    const btVector3 mine = btVector3(ex, ey, ez) + dir * radius, theirs = stop + dir * (radius / across);
    if ((mine - theirs).length() > 0.02f) apart++;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(hits, 500);
  EXPECT_LT(apart, hits / 15) << "stops where the first wall crossed differs (a door's wall behind a room's)";
  EXPECT_GT(misses, 300);
  EXPECT_LT(edges, 800);
  vk_world3d_free(w);
}

}  // namespace
#endif
