// The level tests' actor cylinders against FCL on random and chosen cases: a swept cylinder ends where FCL's
// nearest points of the move and the axis put it (pushed out along their difference by the two
// radii), and a sphere is pushed out of an actor's cylinder by the depth and along the normal of
// FCL's sphere-capsule contact. Cases within a thousandth of a unit of the reach, and moves whose
// nearest points nearly coincide (no direction to push along), are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "game/vk_actortest.h"

#ifdef VK_TEST_BULLETFCL
#include <fcl/fcl.h>
#include <fcl/narrowphase/detail/primitive_shape_algorithm/capsule_capsule.h>
#include <fcl/narrowphase/detail/primitive_shape_algorithm/sphere_capsule.h>
#endif

namespace vk_actortest {
namespace {

#ifdef VK_TEST_BULLETFCL

class ActorPeerTest : public ActorTest {
 protected:
  std::mt19937 random{81};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  // One actor of a random cylinder at a random place; the world is left out.
  vk_tactor *placeactor() {
    lv().hasworld = false;
    if (lv().models.empty()) lv().addmodel("pillar");
    if (lv().actors.empty()) lv().addactor(0, 0.0f, 0.0f, 0.0f);
    vk_tactor *a = lv().actors[0];
    a->pos[0] = uniform(-100, 100), a->pos[1] = uniform(-50, 50), a->pos[2] = uniform(-100, 100);
    a->colcylindersize = uniform(10, 200);
    a->colcylinderradius = uniform(5, 40);
    return a;
  }
};

fcl::Vector3d v(float x, float y, float z) { return fcl::Vector3d(x, y, z); }

enum outcome { skipped, hit, miss };

// A swept body of the radius from s to e against actor a's cylinder, beside FCL's nearest points of
// the move and the axis: the end pushed out from the axis's nearest point along their difference
// by the two radii, the normal that difference (parallel segments: the end's distance to the axis
// alone). Cases within a thousandth of the reach, or whose nearest points nearly coincide, are
// skipped.
outcome cylindercase(vk_tactor *a, float radius, const float start[3], const float wanted[3], const std::string &where) {
  float e[3] = {wanted[0], wanted[1], wanted[2]}, nn[3];
  int r = vk_base_testcol3dcylinder(base(), 1, start[0], start[1], start[2], radius, &e[0], &e[1], &e[2], &nn[0],
                                    &nn[1], &nn[2], vk_base_coltypedynamiccylinder);
  double ps, pt;
  fcl::Vector3d c1, c2;
  fcl::Vector3d top = v(a->pos[0], a->pos[1] - a->colcylindersize, a->pos[2]), bottom = v(a->pos[0], a->pos[1], a->pos[2]);
  fcl::Vector3d d1 = v(wanted[0], wanted[1], wanted[2]) - v(start[0], start[1], start[2]);
  bool parallel = d1.cross(bottom - top).norm() < 1e-6 * d1.norm() * (bottom - top).norm();
  double dist = std::sqrt(fcl::detail::closestPtSegmentSegment(v(start[0], start[1], start[2]),
                                                             v(wanted[0], wanted[1], wanted[2]), top, bottom, &ps, &pt,
                                                             &c1, &c2));
  double reach = radius + a->colcylinderradius;
  if (std::fabs(dist - reach) < 1e-3 || dist < 1e-2) return skipped;
  EXPECT_EQ(r != 0, dist < reach) << where << " distance " << dist << " reach " << reach;
  if (r == 0) {
    EXPECT_EQ(e[0], wanted[0]) << where;
    return miss;
  }
  double tolerance = 2e-3 * (1.0 + d1.norm() / 100.0);
  if (parallel) {
    // One of many nearest pairs: the end stands the reach away from the axis.
    fcl::Vector3d q1, q2;
    double endaxis = std::sqrt(fcl::detail::closestPtSegmentSegment(v(e[0], e[1], e[2]), v(e[0], e[1], e[2]), top,
                                                                    bottom, &ps, &pt, &q1, &q2));
    EXPECT_NEAR(endaxis, reach, tolerance) << where;
    return hit;
  }
  fcl::Vector3d normal = (c1 - c2) / dist, expect = c2 + normal * reach;
  EXPECT_NEAR(e[0], expect.x(), tolerance) << where;
  EXPECT_NEAR(e[1], expect.y(), tolerance) << where;
  EXPECT_NEAR(e[2], expect.z(), tolerance) << where;
  EXPECT_NEAR(nn[0], normal.x(), 1e-3) << where;
  EXPECT_NEAR(nn[1], normal.y(), 1e-3) << where;
  EXPECT_NEAR(nn[2], normal.z(), 1e-3) << where;
  return hit;
}

// A sphere of the radius at `at` against actor a's cylinder, beside FCL's sphere-capsule contact
// (the capsule along y, centred on the axis's middle): pushed out by the depth along the normal.
// Contacts within a thousandth of touching, and centres on the axis, are skipped.
outcome spherecase(vk_tactor *a, float radius, const float at[3], const std::string &where) {
  float e[3] = {at[0], at[1], at[2]}, nn[3];
  int r = vk_base_testcol3dsphere(base(), 1, e[0], e[1], e[2], radius, &e[0], &e[1], &e[2], &nn[0], &nn[1], &nn[2],
                                  vk_base_coltypeall);
  fcl::Sphered sphere(radius);
  fcl::Capsuled capsule(a->colcylinderradius, a->colcylindersize);
  fcl::Transform3d spherepose = fcl::Transform3d::Identity(), capsulepose = fcl::Transform3d::Identity();
  spherepose.translation() = v(at[0], at[1], at[2]);
  capsulepose.linear() = fcl::AngleAxisd(1.57079632679489661923, fcl::Vector3d::UnitX()).toRotationMatrix();
  capsulepose.translation() = v(a->pos[0], a->pos[1] - a->colcylindersize / 2, a->pos[2]);
  std::vector<fcl::ContactPointd> contacts;
  bool touching = fcl::detail::sphereCapsuleIntersect(sphere, spherepose, capsule, capsulepose, &contacts);
  double distance;
  fcl::Vector3d p1, p2;
  fcl::detail::sphereCapsuleDistance(sphere, spherepose, capsule, capsulepose, &distance, &p1, &p2);
  if (std::fabs(touching ? contacts[0].penetration_depth : distance) < 1e-3) return skipped;
  if (touching && contacts[0].penetration_depth > radius + a->colcylinderradius - 1e-2) return skipped;  // on the axis
  EXPECT_EQ(r != 0, touching) << where;
  if (!touching) return miss;
  const fcl::ContactPointd &c = contacts[0];
  fcl::Vector3d expect = v(at[0], at[1], at[2]) - c.normal * c.penetration_depth;
  EXPECT_NEAR(e[0], expect.x(), 2e-3) << where;
  EXPECT_NEAR(e[1], expect.y(), 2e-3) << where;
  EXPECT_NEAR(e[2], expect.z(), 2e-3) << where;
  EXPECT_NEAR(nn[0], -c.normal.x(), 1e-3) << where;
  EXPECT_NEAR(nn[1], -c.normal.y(), 1e-3) << where;
  EXPECT_NEAR(nn[2], -c.normal.z(), 1e-3) << where;
  return hit;
}

TEST_F(ActorPeerTest, CylinderSweepMatchesNearestPoints) {
  int hits = 0, misses = 0;
  for (int n = 0; n < 5000; n++) {
    vk_tactor *a = placeactor();
    float radius = uniform(0, 30);
    float s[3] = {uniform(-200, 200), uniform(-200, 200), uniform(-200, 200)};
    float e[3] = {uniform(-200, 200), uniform(-200, 200), uniform(-200, 200)};
    if (n % 4 == 0) e[1] = s[1];  // a level move, as actors make
    outcome o = cylindercase(a, radius, s, e, std::to_string(n));
    hits += o == hit, misses += o == miss;
    if (HasFailure()) break;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

TEST_F(ActorPeerTest, SpherePushMatchesCapsuleContact) {
  int hits = 0, misses = 0;
  for (int n = 0; n < 5000; n++) {
    vk_tactor *a = placeactor();
    float radius = uniform(0.5f, 60);
    float at[3] = {a->pos[0] + uniform(-100, 100), a->pos[1] + uniform(-250, 50), a->pos[2] + uniform(-100, 100)};
    outcome o = spherecase(a, radius, at, std::to_string(n));
    hits += o == hit, misses += o == miss;
    if (HasFailure()) break;
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

// Chosen cases against the same peers: one actor standing at the origin, its cylinder 100 high
// (up to y -100) of radius 10.
TEST_F(ActorPeerTest, ChosenCasesMatchFcl) {
  vk_tactor *a = placeactor();
  a->pos[0] = a->pos[1] = a->pos[2] = 0.0f;
  a->colcylindersize = 100.0f;
  a->colcylinderradius = 10.0f;
  struct sweep {
    const char *what;
    float radius;
    float s[3], e[3];
    outcome expect;
  };
  const sweep sweeps[] = {
      {"level move past the axis within the reach", 5, {-50, -50, 8}, {50, -50, 8}, hit},
      {"level move past the axis just beyond the reach", 5, {-50, -50, 16}, {50, -50, 16}, miss},
      {"move that stops short", 5, {-50, -50, 0}, {-20, -50, 0}, miss},
      {"move that ends inside the reach", 5, {-50, -50, 0}, {-10, -50, 0}, hit},
      {"over the top, nearest to its end of the axis", 5, {-50, -110, 3}, {50, -110, 3}, hit},
      {"under the feet", 5, {-40, 12, -40}, {40, 12, 40}, hit},
      {"slanted across the top rim", 3, {-30, -130, 0}, {30, -90, 5}, hit},
      {"climbing past the side", 0, {-60, 20, 9}, {60, -120, 9}, hit},
      {"straight down beside the axis (parallel)", 5, {8, -200, 0}, {8, 50, 0}, hit},
      {"straight down beyond the reach (parallel)", 5, {0, -200, 20}, {0, 50, 20}, miss},
      {"a point sweep that ends on the side", 0, {30, -60, 0}, {9, -60, 0}, hit},
  };
  for (const sweep &w : sweeps) EXPECT_EQ(cylindercase(a, w.radius, w.s, w.e, w.what), w.expect) << w.what;
  struct sphere {
    const char *what;
    float radius;
    float at[3];
    outcome expect;
  };
  const sphere spheres[] = {
      {"beside the middle", 5, {12, -50, 0}, hit},
      {"just beyond the side", 5, {16, -50, 0}, miss},
      {"on top of the top", 5, {0, -108, 0}, hit},
      {"at the top rim", 5, {8, -104, 8}, hit},
      {"under the feet", 5, {1, 12, 0}, hit},
      {"near the feet's rim, beyond", 2, {9, 10, 9}, miss},
      {"a large ball around the side", 60, {40, -20, 30}, hit},
      {"far away", 20, {100, 0, 100}, miss},
  };
  for (const sphere &b : spheres) EXPECT_EQ(spherecase(a, b.radius, b.at, b.what), b.expect) << b.what;
}

#endif

}  // namespace
}  // namespace vk_actortest
