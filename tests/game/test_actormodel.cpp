// Actors' placement and orientation, push-apart and sight cone on random poses against the numpy
// model (tests/tools/actormodel.py) with the math fixtures' cosine, sine and arctangent tables:
// every direction, transform, distance, angle delta, camera follow, camera target and turning
// step; the push-apart of actors of every mass and cylinder kind; the cone-only sight test.
// Angles and results are equal; positions and vectors within a few float units (the model sums
// the height terms in the order they are described).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "game/test_pathfixture.h"
#include "game/vk_actortest.h"

#ifndef _WIN32  // the model runs in python3 with numpy, which the Windows runs do not have

namespace vk_actortest {
namespace {

// Each case draws a random pose, writes its numbers to a text stream and runs the engine's actor
// functions on them, keeping the results. After the loop the whole stream goes to the python model
// in one run, and its answer lines are compared with the kept results by position. The write
// order, the result slots and the model's columns therefore have to change together. The fixture
// holds the generator, and both tests reuse a few actors, so a case sets whatever state it depends
// on before calling.
int cases() {
  const char *n = std::getenv("VK_ACTORMODEL_CASES");
  // Unset, non-numeric, zero and negative values all fall back: "200" runs 200 cases, "abc" runs
  // 5000.
  return n && std::atoi(n) > 0 ? std::atoi(n) : 5000;
}

class ActorModelTest : public ActorTest {
 protected:
  // The fixture is built anew for each test, so both start from this seed. Adding, removing or
  // reordering a draw changes every value drawn after it.
  std::mt19937 random{8122};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  // Both ends are included, so integer(0, 1) can index a two-element array directly.
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  static std::string f(float v) {
    char text[32];
    // Nine significant digits bring a 32-bit float back exactly, so the model computes from the
    // same inputs as the engine and not from rounded ones.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
  }
  std::vector<std::string> model(const std::string &input) {
    return vk_testpath::runmodel("actormodel.py", vk_test_sourcedir() + "/math/tables.bin", input);
  }
};

// A float of the engine against the model's: equal within a few units of the last place (and, for
// the distances, of the last place of the coordinates whose heights they sum).
void near(float engine, float model, float tolerance, const std::string &what, float absolute = 0.0f) {
  // The margin grows with the value: at 2e-6 it is about 0.002 for a result of 1000 and 2e-6 near
  // zero, where a purely relative margin would vanish.
  EXPECT_NEAR(engine, model, absolute + tolerance * (1.0f + std::fabs(model))) << what;
}

TEST_F(ActorModelTest, RandomPosesEqualTheModel) {
  lv().hasworld = false;
  lv().addmodel("top", 64.0f, 16.0f);
  lv().addmodel("mirrored", 64.0f, 16.0f, vk_actor_modeldynamiccolcylinder | vk_actor_modelmirrorcolcylinder);
  // One actor per model, in model order, so am and tm pick the actor and also tell the model which
  // cylinder kind it has. The targets are separate actors because am and tm may be equal.
  vk_tactor *actors[2] = {lv().addactor(0, 0, 0, 0), lv().addactor(1, 0, 0, 0)};
  vk_tactor *targets[2] = {lv().addactor(0, 0, 0, 0), lv().addactor(1, 0, 0, 0)};
  vk_tactor *camera = lv().addactor(0, 0, 0, 0);
  const int n = cases();
  std::ostringstream in;
  // Floats 0-2 hold the facing vector, 3-4 the 2D and 5-7 the 3D transform, 8-9 the distances,
  // 10-12 the camera follow. Ints 0-3 are the angles toward the target, 4-5 the actor's own angles
  // after that call, 6-9 those toward a point, 10-11 the camera target, 12-15 the turning step.
  struct result {
    float f[18];
    int i[18];
  };
  std::vector<result> engine(n);
  for (int k = 0; k < n; k++) {
    int am = integer(0, 1), tm = integer(0, 1);
    vk_tactor *a = actors[am], *t = targets[tm];
    int ax = integer(-20000, 20000), ay = integer(-20000, 20000), az = integer(-20000, 20000);
    // Braced initialisers are evaluated left to right, so x, y and z take successive draws; as
    // function arguments the order would be unspecified.
    float p[3] = {uniform(-1000, 1000), uniform(-1000, 1000), uniform(-1000, 1000)};
    float q[3] = {uniform(-1000, 1000), uniform(-1000, 1000), uniform(-1000, 1000)};
    // With no horizontal difference the target has no heading, a case random draws would hardly
    // ever give; engine and model must settle on the same angle.
    if (k % 10 == 0) q[0] = p[0], q[2] = p[2];  // straight above or below
    float v[3] = {uniform(-100, 100), uniform(-100, 100), uniform(-100, 100)};
    int target[3] = {integer(-20000, 20000), integer(-20000, 20000), integer(-20000, 20000)};
    // A turn is 8192 units, so these targets name the present direction by other numbers, and the
    // turning step has to compare modulo a turn.
    if (k % 7 == 0) target[0] = ax, target[1] = ay + 8192, target[2] = az - 8192;  // there already
    int speed = integer(1, 600);
    float size = uniform(0, 200), tsize = uniform(0, 200), height = uniform(-100, 100), distance = uniform(0, 500);
    a->colcylindersize = size;
    t->colcylindersize = tsize;
    in << "O " << ax << " " << ay << " " << az << " " << f(p[0]) << " " << f(p[1]) << " " << f(p[2]) << " " << f(size)
       << " " << am << " " << f(q[0]) << " " << f(q[1]) << " " << f(q[2]) << " " << f(tsize) << " " << tm << " "
       << f(v[0]) << " " << f(v[1]) << " " << f(v[2]) << " " << target[0] << " " << target[1] << " " << target[2] << " "
       << speed << " " << f(height) << " " << f(distance) << "\n";
    result &r = engine[k];
    vk_actor_setang(a, ax, ay, az);
    vk_actor_setpos(a, p[0], p[1], p[2]);
    vk_actor_setpos(t, q[0], q[1], q[2]);
    vk_actor_getvector3d(a, &r.f[0], &r.f[1], &r.f[2]);
    // The transforms work in place, so each gets its own copy of v, which the later calls still
    // need unchanged.
    r.f[3] = v[0], r.f[4] = v[2];
    vk_actor_transformvector2d(a, &r.f[3], &r.f[4]);
    r.f[5] = v[0], r.f[6] = v[1], r.f[7] = v[2];
    vk_actor_transformvector3d(a, &r.f[5], &r.f[6], &r.f[7]);
    r.f[8] = vk_actor_getactordistance3d(a, t);
    r.f[9] = vk_actor_getactordistance2d(a, t);
    vk_actor_getactorangdelta(a, t, &r.i[0], &r.i[1], &r.i[2], &r.i[3]);
    // The call above may rewrite the actor's own x and y angles, so they are results too. The next
    // line puts the drawn pose back, as does the one before the turning step.
    r.i[4] = a->ang[0], r.i[5] = a->ang[1];
    vk_actor_setang(a, ax, ay, az);
    vk_actor_getangdelta(a, v[0], v[1], v[2], &r.i[6], &r.i[7], &r.i[8], &r.i[9]);
    vk_actor_setcamerafollow(camera, q[0], q[1], q[2], ax, ay, az, height, distance);
    // The followed position is copied out before the next call uses the same camera.
    r.f[10] = camera->pos[0], r.f[11] = camera->pos[1], r.f[12] = camera->pos[2];
    vk_actor_setcameratarget(camera, p[0], p[1], p[2], q[0], q[1], q[2], 0);
    r.i[10] = camera->ang[0], r.i[11] = camera->ang[1];
    vk_actor_setang(a, ax, ay, az);
    // One call makes one step and changes the angles, so they are read only afterwards. The return
    // value goes to slot 15 because the model prints it after the three angles.
    r.i[15] = vk_actor_interpolang(a, target[0], target[1], target[2], speed);
    r.i[12] = a->ang[0], r.i[13] = a->ang[1], r.i[14] = a->ang[2];
  }
  std::vector<std::string> lines = model(in.str());
  // Stops here if the script failed or printed too little, since the loop below indexes one line
  // per case.
  ASSERT_EQ(lines.size(), size_t(n));
  const char *floats[] = {"vector x", "vector y", "vector z", "2d x",       "2d z",
                          "3d x",     "3d y",     "3d z",     "distance3d", "distance2d"};
  const char *ints[] = {"angx",       "deltaangx",       "angy",       "deltaangy",      "prepared x", "prepared y",
                        "point angx", "point deltaangx", "point angy", "point deltaangy"};
  for (int k = 0; k < n; k++) {
    // A line has 29 columns: ten floats, ten ints, three floats, six ints. The loops below must
    // read them in just that order.
    std::istringstream s(lines[k]);
    const result &r = engine[k];
    std::string where = " case " + std::to_string(k) + ": " + lines[k];
    float m;
    int mi;
    for (int j = 0; j < 10; j++) {
      s >> m;
      // The two distances get an extra 5e-4: their heights are sums of coordinates up to 1000,
      // where neighbouring floats lie about 6e-5 apart, so even a tiny distance carries that
      // rounding.
      near(r.f[j], m, 2e-6f, floats[j] + where, j >= 8 ? 5e-4f : 0.0f);
    }
    for (int j = 0; j < 10; j++) {
      s >> mi;
      EXPECT_EQ(r.i[j], mi) << ints[j] << where;
    }
    for (int j = 10; j < 13; j++) {
      s >> m;
      near(r.f[j], m, 2e-6f, "camera follow" + where);
    }
    for (int j = 10; j < 16; j++) {
      s >> mi;
      EXPECT_EQ(r.i[j], mi) << (j < 12 ? "camera target" : "turning") << where;
    }
    // A failed stream stays failed, so this one check covers every column read above.
    ASSERT_FALSE(s.fail()) << where;
    // The first differing case ends the loop, as its message already carries the model's line.
    if (HasFailure()) break;
  }
}

TEST_F(ActorModelTest, PushApartAndSightConeEqualTheModel) {
  lv().hasworld = false;
  const float masses[] = {1.0f, 3.0f, 0.0f};
  // Six models result, the mirrored ones last: index / 3 is the cylinder kind and index % 3 the
  // mass, so index 4 is mirrored with mass 3.
  for (int mirror = 0; mirror < 2; mirror++)
    for (float mass : masses)
      lv().addmodel("m", 64.0f, 16.0f,
                    vk_actor_modeldynamiccolcylinder | (mirror ? vk_actor_modelmirrorcolcylinder : 0))
          ->mass = mass;
  std::vector<vk_tactor *> as, bs;
  for (int i = 0; i < 6; i++) as.push_back(lv().addactor(i, 0, 0, 0));
  // A second set keeps a and b distinct actors even when i equals j.
  for (int i = 0; i < 6; i++) bs.push_back(lv().addactor(i, 0, 0, 0));
  const int n = cases();
  std::ostringstream in;
  struct result {
    int pushed;
    float ax, az, bx, bz;
    int seen;
  };
  std::vector<result> engine(n);
  int pushes = 0, seen = 0;
  for (int k = 0; k < n; k++) {
    int i = integer(0, 5), j = integer(0, 5);
    vk_tactor *a = as[i], *b = bs[j];
    float p[3] = {uniform(-500, 500), uniform(-500, 500), uniform(-500, 500)};
    // The radii sum to between 4 and 60 and the offset is at most 50 along x and along z, so
    // overlaps and misses both come up often.
    float q[3] = {p[0] + uniform(-50, 50), p[1] + uniform(-150, 150), p[2] + uniform(-50, 50)};
    if (k % 20 == 0) q[0] = p[0], q[2] = p[2];  // one vertical line
    a->colcylindersize = uniform(10, 120), b->colcylindersize = uniform(10, 120);
    a->colcylinderradius = uniform(2, 30), b->colcylinderradius = uniform(2, 30);
    bool fixed = integer(0, 5) == 0;
    a->flags &= ~uint32_t(vk_actor_flagnocollisionactor);
    // The actors are reused, so the flag is written both ways; without the clearing branch, a b
    // fixed once would stay fixed while the model is told 0.
    if (fixed)
      b->flags |= vk_actor_flagnocollisionactor;
    else
      b->flags &= ~uint32_t(vk_actor_flagnocollisionactor);
    vk_actor_setpos(a, p[0], p[1], p[2]);
    vk_actor_setpos(b, q[0], q[1], q[2]);
    in << "P " << f(p[0]) << " " << f(p[1]) << " " << f(p[2]) << " " << f(a->colcylindersize) << " " << i / 3 << " "
       << f(a->colcylinderradius) << " " << f(masses[i % 3]) << " " << f(q[0]) << " " << f(q[1]) << " " << f(q[2])
       << " " << f(b->colcylindersize) << " " << j / 3 << " " << f(b->colcylinderradius) << " " << f(masses[j % 3])
       << " " << fixed << "\n";
    result &r = engine[k];
    r.pushed = vk_actor_recalecol2dactor(a, b);
    pushes += r.pushed;
    // The push moves the actors themselves, so the positions are taken before the sight test
    // places the same two again.
    r.ax = a->pos[0], r.az = a->pos[2], r.bx = b->pos[0], r.bz = b->pos[2];
    // The sight cone from a fresh pose.
    float s[3] = {uniform(-500, 500), uniform(-100, 100), uniform(-500, 500)};
    float t[3] = {s[0] + uniform(-600, 600), s[1] + uniform(-50, 50), s[2] + uniform(-600, 600)};
    int angy = integer(-20000, 20000), anglemax = integer(1, 4096);
    // The two ranges meet at 100, so dmin never exceeds dmax.
    float dmin = uniform(0, 100), dmax = uniform(100, 800);
    vk_actor_setpos(a, s[0], s[1], s[2]);
    vk_actor_setpos(b, t[0], t[1], t[2]);
    vk_actor_setang(a, 0, angy, 0);
    in << "S " << f(s[0]) << " " << f(s[1]) << " " << f(s[2]) << " " << angy << " " << f(t[0]) << " " << f(t[1]) << " "
       << f(t[2]) << " " << f(dmin) << " " << f(dmax) << " " << anglemax << "\n";
    r.seen =
        vk_actor_checkactorvisible(a, b, dmin, dmax, anglemax, 0.0f, 0.0f, 0.0f, 0, vk_actor_checkactorvisible_cone);
    seen += r.seen;
  }
  std::vector<std::string> lines = model(in.str());
  ASSERT_EQ(lines.size(), size_t(2 * n));
  for (int k = 0; k < n; k++) {
    const result &r = engine[k];
    std::istringstream push(lines[2 * k]), sight(lines[2 * k + 1]);
    std::string where = " case " + std::to_string(k) + ": " + lines[2 * k];
    int pushed, visible;
    float ax, az, bx, bz;
    push >> pushed >> ax >> az >> bx >> bz;
    sight >> visible;
    // Checked before any comparison, because extractions after a failed one leave their variables
    // unset.
    ASSERT_FALSE(push.fail() || sight.fail()) << where;
    EXPECT_EQ(r.pushed, pushed) << where;
    near(r.ax, ax, 2e-6f, "a x" + where);
    near(r.az, az, 2e-6f, "a z" + where);
    near(r.bx, bx, 2e-6f, "b x" + where);
    near(r.bz, bz, 2e-6f, "b z" + where);
    EXPECT_EQ(r.seen, visible) << "sight"
                               << " case " << k << ": " << lines[2 * k + 1];
    if (HasFailure()) break;
  }
  // Both outcomes of both tests are met often.
  EXPECT_GT(pushes, n / 10);
  // With 5000 cases each count must lie in 501 to 4499. A very small case count from the
  // environment can miss these bounds by chance.
  EXPECT_LT(pushes, n - n / 10);
  EXPECT_GT(seen, n / 10);
  EXPECT_LT(seen, n - n / 10);
}

}  // namespace
}  // namespace vk_actortest

#endif
