// Actor placement and orientation: turning the short way round, directions, transforms, distances
// and angles toward targets as known answers, the 3D transform against glm's Euler matrix, and the
// script bindings' null first arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/vk_actortest.h"
#include "math/vk_math.h"

#if __has_include(<glm/glm.hpp>)
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/euler_angles.hpp>
#define VK_TEST_GLM 1
#endif

namespace {

using vk_actortest::ActorTest;

TEST_F(ActorTest, InterpolangTurnsTheShortWayAndSnaps) {
  lv().addmodel("m");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  vk_actor_setang(a, 10, 100, -20);
  // y from 100 toward 8000 at 50: through 0, then down by 50 a call until within 50 of 8000.
  const int expected[] = {8242, 8192, 8142, 8092, 8000};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++) {
    int result = vk_actor_interpolang(a, 10, 8000, -20, 50);
    EXPECT_EQ(a->ang[1], expected[i]) << "call " << i;
    EXPECT_EQ(a->ang[0], 10);    // reached already: set exactly, unmasked
    EXPECT_EQ(a->ang[2], -20);
    EXPECT_EQ(result, i + 1 == sizeof expected / sizeof expected[0] ? 1 : 0) << "call " << i;
  }
  // Already there: 1 at once, nothing moves.
  EXPECT_EQ(vk_actor_interpolang(a, 10, 8000, -20, 50), 1);
  EXPECT_EQ(a->ang[1], 8000);
  EXPECT_EQ(vk_actor_interpolang(nullptr, 0, 0, 0, 1), 0);
}

TEST_F(ActorTest, PlacementKnownAnswers) {
  lv().addmodel("small", 10.0f, 4.0f);
  lv().addmodel("tall", 20.0f, 4.0f);
  lv().addmodel("mirror", 20.0f, 4.0f, vk_actor_modeldynamiccolcylinder | vk_actor_modelmirrorcolcylinder);
  vk_tactor *a = lv().addactor(0, 5, 6, 7);
  vk_tactor *b = lv().addactor(1, 5, 6, 7);
  vk_tactor *m = lv().addactor(2, 5, 6, 7);
  a->colcylindersize = 10.0f;
  b->colcylindersize = 20.0f;
  m->colcylindersize = 20.0f;
  EXPECT_FLOAT_EQ(vk_actor_getactordistance3d(a, b), 5.0f);
  EXPECT_FLOAT_EQ(vk_actor_getactordistance2d(a, b), 20.0f);
  EXPECT_FLOAT_EQ(vk_actor_getactordistance3d(a, m), 5.0f);  // a mirrored reference point is its middle
  EXPECT_FLOAT_EQ(vk_actor_getactordistance3d(m, m), 0.0f);
  EXPECT_EQ(vk_actor_getactordistance3d(a, nullptr), 0.0f);

  // Start position and position.
  vk_actor_setpos(a, 1, 2, 3);
  float x = -1, y = -1, z = -1;
  vk_actor_getfirstpos(a, &x, &y, &z);
  EXPECT_EQ(x, 5.0f);
  vk_actor_setfirstpos(a, 8, 9, 10);
  vk_actor_getpos(a, &x, &y, &z);
  EXPECT_EQ(x, 8.0f);
  EXPECT_EQ(z, 10.0f);
  vk_actor_move(a, 1, 1, 1);
  vk_actor_getpos(nullptr, &x, &y, &z);  // untouched
  EXPECT_EQ(x, 8.0f);
  a->flags |= vk_actor_flagforcecollision;
  vk_actor_resetpos(a);
  EXPECT_EQ(a->previouspos[0], 9.0f);
  EXPECT_EQ(a->colpos[2], 11.0f);
  EXPECT_EQ(a->colnorm[1], -1.0f);
  EXPECT_EQ(a->flags & vk_actor_flagforcecollision, 0u);

  // Directions with all angles 0.
  vk_actor_setfirstang(a, 0, 0, 0);
  float vx = 9, vy = 9, vz = 9;
  vk_actor_getvector3d(a, &vx, &vy, &vz);
  EXPECT_NEAR(vx, 0.0f, 1e-6);
  EXPECT_NEAR(vy, 0.0f, 1e-6);
  EXPECT_NEAR(vz, -1.0f, 1e-6);
  vx = 1, vz = 0;
  vk_actor_transformvector2d(a, &vx, &vz);
  EXPECT_NEAR(vx, -1.0f, 1e-6);
  EXPECT_NEAR(vz, 0.0f, 1e-6);

  // Camera follow: a quarter turn in y puts the actor behind along -x, raised by height.
  vk_actor_setcamerafollow(a, 100, 0, 0, 0, 2048, 0, -10, 50);
  EXPECT_NEAR(a->pos[0], 50.0f, 1e-4);
  EXPECT_NEAR(a->pos[1], -10.0f, 1e-4);
  EXPECT_NEAR(a->pos[2], 0.0f, 1e-4);
  // Camera target: looking from the origin along +x gives y angle 2048.
  vk_actor_setcameratarget(a, 0, 0, 0, 10, 0, 0, 77);
  EXPECT_EQ(a->ang[1] & 0x1fff, 2048);
  EXPECT_EQ(a->ang[2], 77);
}

TEST_F(ActorTest, AnglesTowardTargets) {
  lv().addmodel("m", 10.0f, 4.0f);
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  vk_tactor *t = lv().addactor(0, 0, 0, 0);
  a->colcylindersize = t->colcylindersize = 10.0f;
  struct row {
    float tx, tz;
    int ay;  // the actor's y angle before
    int angy, deltaangy, preparedy;
  } rows[] = {
      {0, -10, 0, 2048 + vk_math_getargument(0, -10), 0, 0},
      {10, 0, 0, 2048 + vk_math_getargument(10, 0), 0, 0},
      {10, 0, 8192 + 100, 2048 + vk_math_getargument(10, 0), 0, 0},
  };
  for (const row &r : rows) {
    t->pos[0] = r.tx, t->pos[2] = r.tz;
    a->ang[1] = r.ay;
    int angx = -1, dx = -1, angy = -1, dy = -1;
    vk_actor_getactorangdelta(a, t, &angx, &dx, &angy, &dy);
    EXPECT_EQ(angy, r.angy);
    EXPECT_EQ(angx, -vk_math_getargument(std::hypot(r.tx, r.tz), 0.0f));
    // The actor's y angle is kept modulo a turn, the delta is the short way to the target.
    int prepared = (a->ang[1] % 8192 + 8192) % 8192;
    EXPECT_EQ(prepared, ((r.ay % 8192) + 8192) % 8192);
    int d = ((angy - r.ay) % 8192 + 8192) % 8192;
    if (d > 4096) d -= 8192;
    EXPECT_EQ(dy, d);
  }
  // A point has no cylinder: the actor's half height remains.
  int angx = 0, dx = 0, angy = 0, dy = 0;
  a->ang[0] = 0;
  vk_actor_getangdelta(a, 0, -5, -10, &angx, &dx, &angy, &dy);
  EXPECT_EQ(angx, -vk_math_getargument(10.0f, 0.0f));
}

// Turned by the angles toward a random target, the actor faces it: its facing vector is the unit
// vector toward the target, and the deltas turn it there from its former angles.
TEST_F(ActorTest, AnglesTowardTargetsFaceThem) {
  lv().addmodel("flat", 0.0f, 4.0f);
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  std::mt19937 rng(8242);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  std::uniform_int_distribution<int> ang(-20000, 20000);
  for (int i = 0; i < 500; i++) {
    vk_actor_setpos(a, coord(rng), coord(rng), coord(rng));
    float tx = coord(rng), ty = coord(rng), tz = coord(rng);
    int ax0 = ang(rng), ay0 = ang(rng);
    vk_actor_setang(a, ax0, ay0, 0);
    int angx, dx, angy, dy;
    vk_actor_getangdelta(a, tx, ty, tz, &angx, &dx, &angy, &dy);
    // The former angles are kept modulo a turn; the deltas are the short way.
    EXPECT_EQ((a->ang[0] - ax0) & 0x1fff, 0);
    EXPECT_EQ((a->ang[1] - ay0) & 0x1fff, 0);
    EXPECT_LE(std::abs(dx), 4096);
    EXPECT_LE(std::abs(dy), 4096);
    EXPECT_EQ((a->ang[0] + dx - angx) & 0x1fff, 0);
    EXPECT_EQ((a->ang[1] + dy - angy) & 0x1fff, 0);
    vk_actor_setang(a, angx, angy, 0);
    float vx, vy, vz;
    vk_actor_getvector3d(a, &vx, &vy, &vz);
    float wx = tx - a->pos[0], wy = ty - a->pos[1], wz = tz - a->pos[2];
    float len = std::sqrt(wx * wx + wy * wy + wz * wz);
    ASSERT_GT((vx * wx + vy * wy + vz * wz) / len, 0.9999f) << i;
  }
}

#if VK_TEST_GLM
// The 3D transform is diag(-1, 1, -1) times the Euler matrix Z·Y·X of (az, -ay, ax).
TEST_F(ActorTest, TransformVector3dMatchesEulerMatrix) {
  lv().addmodel("m");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  std::mt19937 rng(85);
  std::uniform_int_distribution<int> ang(-16384, 16384);
  std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
  const double k = 2.0 * 3.14159265358979323846 / 8192.0;
  for (int i = 0; i < 2000; i++) {
    int ax = ang(rng), ay = ang(rng), az = ang(rng);
    vk_actor_setang(a, ax, ay, az);
    glm::dvec3 v(coord(rng), coord(rng), coord(rng));
    glm::dmat4 e = glm::eulerAngleZYX(az * k, -ay * k, ax * k);
    glm::dvec3 want = glm::dmat3(e) * v;
    want.x = -want.x;
    want.z = -want.z;
    float x = float(v.x), y = float(v.y), z = float(v.z);
    vk_actor_transformvector3d(a, &x, &y, &z);
    double tol = 3e-6 * glm::length(v);
    ASSERT_NEAR(x, want.x, tol) << ax << " " << ay << " " << az;
    ASSERT_NEAR(y, want.y, tol) << ax << " " << ay << " " << az;
    ASSERT_NEAR(z, want.z, tol) << ax << " " << ay << " " << az;
  }
}
#endif

TEST_F(ActorTest, DisplayStateAndLod) {
  lv().addmodel("m");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  vk_actor_setdisplayoff(a);
  EXPECT_EQ(vk_actor_getdisplaystate(a), 0);
  vk_actor_setdisplayon(a);
  EXPECT_EQ(vk_actor_getdisplaystate(a), 1);
  vk_actor_setloddistance(a, 12.5f);
  EXPECT_EQ(vk_actor_getloddistance(a), 12.5f);
  // Without a world nothing is visible; a null level is refused.
  lv().hasworld = false;
  a->flags |= vk_actor_flagvisible;
  vk_actor_computevisibility(vk_actortest::base(), a);
  EXPECT_EQ(vk_actor_isvisible(a), 0);
  a->flags |= vk_actor_flagvisible;
  vk_actor_computevisibility(nullptr, a);
  EXPECT_EQ(vk_actor_isvisible(a), 1);
  vk_actor_computevisibility(vk_actortest::base(), nullptr);
}

}  // namespace
