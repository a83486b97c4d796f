// Particles, emitters, the emitter manager and liquids: launch and frame steps against worked
// answers, the PEMI forms against the chunk tool, the writer's bytes, emitter cycles, the manager's
// reuse rule, the liquid's grid and scroll, the emitter text form of mkemitter, and the bad input
// each refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"
#include "eng3d/vk_eng3dtransformwide.h"
#include "file/vk_file.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"
#include "world/vk_particletest.h"
#include "world/vk_worldtest.h"
#include "tools/emittertool.h"

namespace {

// The game base stand-in: a camera and the rendered-sector answer.
struct standin {
  // Hooks are plain functions with no user pointer, so what they answer is kept here; SetUp
  // assigns a fresh value to put the camera back at the origin.
  float camera[3] = {0, 0, 0};
  // Whole angles in any int range: tests put -5 and 99999 here to show that a locked angle takes
  // the value as it is, without the 0-8191 mask.
  int angles[3] = {0, 0, 0};
  // Starts at 1 so that emitters and liquids pass their sector test unless a test sets it to 0.
  int rendered = 1;
  // Good for one request: bundle() hands it over and clears it, so the next request gets null
  // until a test sets another.
  vk_tparticleemitter *bundle = nullptr;
};
// Shared by the hooks and the tests; a value set during a test holds until the next SetUp, so
// steps within one test build on each other.
standin g_base;
// Gives the engine a base that is not null. The hooks below ignore the pointer and read g_base,
// and nothing here reads the result as a real vk_tbase.
vk_tbase *thebase() { return reinterpret_cast<vk_tbase *>(&g_base); }

void campos(vk_tbase *, float *x, float *y, float *z) { *x = g_base.camera[0], *y = g_base.camera[1], *z = g_base.camera[2]; }
void camang(vk_tbase *, int *x, int *y, int *z) { *x = g_base.angles[0], *y = g_base.angles[1], *z = g_base.angles[2]; }
int rendered(vk_tworld3d *, int) { return g_base.rendered; }
vk_tparticleemitter *bundle(vk_tbase *, int) {
  // Taken out before the return so that the same emitter is not handed to two callers, each of
  // which could free it.
  vk_tparticleemitter *e = g_base.bundle;
  g_base.bundle = nullptr;
  return e;
}

// Puts the engine's global state (hooks, seed, frame length, launch parameters, z limits) at known
// values before each test. Launch parameters belong to the module, not to a particle: the setters
// change them and a later launch reads them, so one test's values would otherwise leak into the
// next.
class ParticleTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Before the hooks are set, so that they answer from the defaults if anything asks during the
    // install.
    g_base = standin();
    // Starts from the shared set of test hooks and replaces four, so the remaining ones stay
    // filled in.
    vk_tparticlehooks h = vk_particletest::hooks();
    h.getcamerapos = campos;
    h.getcameraang = camang;
    h.createemitterfrombundle = bundle;
    h.issectorrendered = rendered;
    vk_particle_sethooks(&h);
    // A fixed seed makes the launches that draw random numbers repeatable.
    vk_sys_setrandomseed(1234);
    // Every manage call now counts as 100 ms, which is the frame length behind most worked numbers
    // below. A test that forces another length keeps it until it ends or sets it again.
    vk_sys_forcetimer(100);
    vk_particle_install();
    vk_particle_setdefaultparam();
    // A pair of zeros means no limit; the limits take effect once one of them is above 1.
    vk_particle_setzlimit(0, 0);
  }
  void TearDown() override {
    // Undoes SetUp from the outside in: the manager, then the particles, then the hooks they use.
    // The forced timer is global too and must not reach the next test.
    vk_particle_manageruninstall();
    vk_particle_uninstall();
    vk_particle_sethooks(nullptr);
    vk_sys_forcetimer(0);
    WorldTest::TearDown();
  }
  // The head of the list, which is the particle launched last: ZLimitsSelectWhatMovesWithoutABase
  // launches two one by one and takes each from here.
  static vk_tparticle *first() {
    return static_cast<vk_tparticle *>(vk_xarray_getcellfirst(vk_particle_getxarray(nullptr), 0));
  }
  static std::string capture(const std::function<void()> &f) { return vk_test_capture(f); }
};

// ---- particles ------------------------------------------------------------------------------

TEST_F(ParticleTest, DefaultParticleFadesOutOverTwoSecondsThenDies) {
  vk_particle_launch(nullptr, 1);
  vk_tparticle *p = first();
  ASSERT_NE(p, nullptr);
  // 396 is 0x18c, that is 256 + 128 + 8 + 4.
  EXPECT_EQ(p->flag, 396);
  EXPECT_FLOAT_EQ(p->alpha, 255);
  // From 255 to 0 over a life of 2000 ms: -0.1275 a millisecond, or -12.75 for each 100 ms frame.
  EXPECT_FLOAT_EQ(p->deltaalpha, -255.0f / 2000);
  EXPECT_FLOAT_EQ(p->scale, 255);
  EXPECT_EQ(p->render, 25);
  // Twenty frames of 100 ms bring the count to 2000, exactly the life. A particle dies when its
  // count is greater than its life, so it is still in the list here.
  for (int k = 0; k < 20; k++) vk_particle_manage(nullptr);
  ASSERT_EQ(vk_particle_getnbparticle(), 1);
  EXPECT_EQ(p->count, 2000);
  // Near and not equal, since twenty float additions may leave a small remainder above 0.
  EXPECT_NEAR(p->alpha, 0, 1e-3);
  // The 21st frame takes the count to 2100, past 2000, and the particle leaves the list.
  vk_particle_manage(nullptr);
  EXPECT_EQ(vk_particle_getnbparticle(), 0);
}

TEST_F(ParticleTest, LaunchCountsAndTheListCap) {
  // A negative count is an error (-1), while 0 is a valid request that launches nothing.
  EXPECT_EQ(vk_particle_launch(nullptr, -1), -1);
  EXPECT_EQ(vk_particle_launch(nullptr, 0), 0);
  EXPECT_EQ(vk_particle_getnbparticle(), 0);
  // Asking for more than the list holds is no failure for the caller: the launch fills the list up
  // to vk_particle_maxparticle, prints one message and still returns 0.
  std::string out = capture([] { EXPECT_EQ(vk_particle_launch(nullptr, 10000000), 0); });
  EXPECT_EQ(vk_particle_getnbparticle(), vk_particle_maxparticle);
  EXPECT_NE(out.find("vk_particle_launch() error: the particle list is full"), std::string::npos) << out;
  // The first and the last newline are the same one, so the message was printed once and not for
  // each particle that found no room.
  EXPECT_EQ(out.find('\n'), out.rfind('\n')) << "one line: " << out;
  vk_particle_deleteall();
  EXPECT_EQ(vk_particle_getnbparticle(), 0);
}

TEST_F(ParticleTest, LiveCellsOnly) {
  vk_particle_launch(nullptr, 3);
  vk_tparticle *p = first();
  int stack = 0;
  EXPECT_TRUE(vk_particle_islive(p));
  // An address inside a live cell is refused as well: only the exact start of a particle's data
  // counts, not a range of memory.
  EXPECT_FALSE(vk_particle_islive(reinterpret_cast<char *>(p) + 4));
  EXPECT_FALSE(vk_particle_islive(&stack));
  EXPECT_FALSE(vk_particle_islive(nullptr));
  vk_particle_delete(p);
  // The pointer is stale from here on. It is asked about and deleted again, but the test does not
  // read through it.
  EXPECT_FALSE(vk_particle_islive(p));
  vk_particle_delete(p);  // twice: nothing
  vk_particle_delete(reinterpret_cast<vk_tparticle *>(&stack));
  // Three were launched and three deletes called, but the second and third name nothing live, so
  // one is gone.
  EXPECT_EQ(vk_particle_getnbparticle(), 2);
}

// Flag sets, each a frame or two worked by hand from the launch rules.
TEST_F(ParticleTest, FrameStepsOfTheFlagSets) {
  // Gravity with a random direction: no start y speed, y follows the curve alone.
  vk_particle_setflag(vk_particle_flaggravity | vk_particle_flagrandomdirection, 0, 1);
  // With a box of no size the launch point is the set position itself, which makes the -50 below
  // exact.
  vk_particle_setemittersize(0, 0, 0);
  vk_particle_setpos(0, -50, 0, 0);
  vk_particle_setgravity(0.5f, 0.001f, 0);
  vk_particle_launch(nullptr, 1);
  vk_tparticle *p = first();
  // With gravity and a random direction together the launch sets the straight y speed to 0, so
  // only the curve moves y.
  EXPECT_EQ(p->vecty, 0);
  EXPECT_EQ(p->starty, -50);
  const float s = p->speedgravity, g = p->gravity;
  EXPECT_GE(s, 0);
  EXPECT_LE(s, 0.5f);
  // Both values come from one random fraction r: the speed is 0.5 * r and the gravity 0.001 * (1 +
  // r). With r = 0.5 they are 0.25 and 0.0015, and both sides here give 0.5.
  EXPECT_NEAR(g / 0.001f - 1, s / 0.5f, 1e-5);
  // The frame stays at 10 ms for the rest of this test, including the bounce, rotation and lock
  // parts.
  vk_sys_forcetimer(10);
  // The curve uses the time before this frame is added. That is 0 on the first frame, so y stays
  // at its start.
  vk_particle_manage(nullptr);
  EXPECT_FLOAT_EQ(p->posy, -50);
  vk_particle_manage(nullptr);
  // The second frame works with 10 ms: start + (gravity * 10 - speed) * 10. The speed is
  // subtracted, and y grows downwards, so a positive speed lifts the particle first.
  EXPECT_FLOAT_EQ(p->posy, -50 + 10 * (10 * g - s));
  // A life of 0 means no end, so the count never kills this particle.
  EXPECT_EQ(p->lifecount, 0);
  vk_particle_deleteall();

  // A bounce: below the ground, divided speeds, the curve restarted at the ground.
  vk_particle_setflag(vk_particle_flagcollision, 0, 1);
  // The x and z speeds are picked to divide evenly by the bounce's 1.2: 2.4 gives 2 and 1.2 gives
  // 1.
  vk_particle_setvector(2.4f, 1, 1.2f);
  vk_particle_setpos(0, 5, 0, 0);
  vk_particle_setgravity(-3, 0, 10);
  vk_particle_launch(nullptr, 1);
  p = first();
  // Written into the particle itself so that the bounce starts from a known negative value: it
  // takes the absolute value first, |-3| / 1.2 = 2.5, and the particle leaves the ground upwards
  // whatever the sign was.
  p->speedgravity = -3;
  vk_particle_manage(nullptr);  // y 5 + 10 = 15 > 10
  EXPECT_FLOAT_EQ(p->posy, 10);
  // The curve is measured from starty, so the bounce must move that to the ground too; otherwise
  // the next frame would work from the old height of 5.
  EXPECT_FLOAT_EQ(p->starty, 10);
  EXPECT_FLOAT_EQ(p->speedgravity, 2.5f);
  EXPECT_FLOAT_EQ(p->vectx, 2);
  EXPECT_FLOAT_EQ(p->vectz, 1);
  // The y speed is the one the bounce does not divide.
  EXPECT_FLOAT_EQ(p->vecty, 1);
  vk_particle_deleteall();

  // Fractional rotation speeds: whole angles 0-8191.
  vk_particle_setflag(0, 0, 1);
  // Frames are still 10 ms: 8190 + 3.5 = 8193.5 and 0.5 - 2.7 = -2.2. The fraction is cut towards
  // zero before the mask is applied, so -2.2 becomes -2 and not -3.
  vk_particle_setang(8190, 0.5f, 3);
  vk_particle_setrotation(0.35f, -0.27f, 0);
  vk_particle_launch(nullptr, 1);
  p = first();
  vk_particle_manage(nullptr);
  EXPECT_EQ(p->angx, 1);     // 8193.5 -> 8193 & 8191
  EXPECT_EQ(p->angy, 8190);  // -2.2 -> -2 & 8191
  EXPECT_EQ(p->angz, 3);
  vk_particle_deleteall();

  // Locks copy the camera's angles with a base, and do nothing without.
  vk_particle_setflag(vk_particle_flaglockangx | vk_particle_flaglockangz, 0, 1);
  vk_particle_setang(10, 20, 30);
  vk_particle_setrotation(0, 0, 0);
  vk_particle_launch(nullptr, 1);
  p = first();
  // Set after the launch, so the angles can only reach the particle through a frame step.
  g_base.angles[0] = 777, g_base.angles[2] = 999;
  // Without a base the camera is not asked, and the locked angle is turned like a free one; its
  // rotation speed is 0, so it stays at 10.
  vk_particle_manage(nullptr);
  EXPECT_EQ(p->angx, 10);
  vk_particle_manage(thebase());
  EXPECT_EQ(p->angx, 777);
  // The y angle has no lock and no rotation, so the base leaves it alone.
  EXPECT_EQ(p->angy, 20);
  EXPECT_EQ(p->angz, 999);
}

// Each of the eight lock sets, alone or among every other flag bit (the sign bit too), with and
// without a base, over angles and rotations that reach past 8191, below 0 and out of the int
// range: a locked angle takes the camera's with a base, every other one is turned to a whole angle
// 0-8191 on its own, and the words beside the angles (the global colour) keep their values.
TEST_F(ParticleTest, EveryLockSetTurnsOrHoldsEachAngleOnItsOwn) {
  struct anglecase {
    float ang[3], rot[3];
    // Worked as (angle + 100 * rotation), cut towards zero, & 8191. Third row: -100.5 + 50 = -50.5
    // gives -50, which masks to 8142, and 16383 + 50 = 16433 gives 49.
    int turned[3];  // after one 100 ms frame, unlocked
  };
  // The last two rows reach the int range. 3e7 * 100 does not fit an int and NAN has no whole
  // value, so both give 0, while 2e9 does fit and gives 2000000000 & 8191 = 5120.
  const anglecase angles[] = {
      {{10, 20, 30}, {0, 0, 0}, {10, 20, 30}},
      {{8190, 0.5f, 3}, {0.035f, -0.027f, 0}, {1, 8190, 3}},
      {{-100.5f, 16383, 4095.9f}, {0.5f, 0.5f, 0.001f}, {8142, 49, 4096}},
      {{0, 0, 0}, {3e7f, -3e7f, NAN}, {0, 0, 0}},
      {{2e9f, -2e9f, 1}, {0, 0, 1e30f}, {5120, 3072, 0}},
  };
  // Two of the three lie outside 0-8191 on purpose: masking a locked angle by mistake would change
  // them.
  g_base.angles[0] = 777, g_base.angles[1] = -5, g_base.angles[2] = 99999;
  const int lockbits = vk_particle_flaglockangx | vk_particle_flaglockangy | vk_particle_flaglockangz;
  for (int locks = 0; locks < 8; locks++) {
    for (const anglecase &a : angles) {
      for (int run = 0; run < 4; run++) {
        // The two bits of run give the four pairs: bit 0 says whether there is a base, bit 1
        // whether the other flags are set.
        const int withbase = run & 1, others = run >> 1;
        SCOPED_TRACE(testing::Message() << "locks " << locks << " base " << withbase << " other bits " << others
                                        << " angles " << a.ang[0] << " " << a.ang[1] << " " << a.ang[2]);
        vk_particle_deleteall();
        // Multiplying works because the three lock flags are neighbouring bits with x the lowest:
        // locks 5 is binary 101 and sets x and z. The new flag bits must keep that order, as the
        // shift in plainstep::step counts on it too.
        vk_particle_setflag(locks * vk_particle_flaglockangx | (others ? ~lockbits : 0), 0, 1);
        vk_particle_setglobalcolor(255, 128, 7);
        vk_particle_launch(nullptr, 1);
        vk_tparticle *p = first();
        // Set after the launch, which draws random angles and rotations for some flags.
        p->angx = a.ang[0], p->angy = a.ang[1], p->angz = a.ang[2];
        p->rotx = a.rot[0], p->roty = a.rot[1], p->rotz = a.rot[2];
        vk_particle_manage(withbase ? thebase() : nullptr);
        const float got[3] = {p->angx, p->angy, p->angz};
        for (int k = 0; k < 3; k++) {
          // The shift binds tighter than the mask, so this tests bit k of locks. Without a base no
          // angle is held, whatever its lock.
          const bool held = withbase && (locks >> k & 1);
          EXPECT_EQ(got[k], held ? static_cast<float>(g_base.angles[k]) : static_cast<float>(a.turned[k])) << "angle " << k;
        }
        EXPECT_EQ(p->globalred, 255);
        EXPECT_EQ(p->globalgreen, 128);
        EXPECT_EQ(p->globalblue, 7);
      }
    }
  }
}

// The frame step written out rule by rule, a value at a time, for one particle: what manage must
// leave in it, word for word (the engine works several values side by side).
namespace plainstep {
// The comparisons are written so that a NaN fails both and passes through unchanged, and -0 keeps
// its sign. The tests compare bits, so replacing this with a min and max pair could change the
// result.
float held(float v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Adds as unsigned, since an overflow of signed ints is undefined in C++; the sum wraps round
// instead.
int32_t wrapped(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// 1 when the particle's life is over.
bool step(vk_tparticle *p, int timer, bool base, const int camera[3]) {
  // Speeds and deltas are per millisecond, so everything that moves steadily is multiplied by
  // this.
  const float dt = static_cast<float>(timer);
  const int flag = p->flag;
  // Each axis gets a push of -256 to 255 times maxspeed / 32768; with a maxspeed of 2 that is
  // between -0.015625 and about 0.0156. It does not depend on the frame length. The three draws
  // must stay in x, y, z order, since the engine consumes the same random sequence.
  if (flag & vk_particle_flagrandomvector) {
    p->vectx += static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
    p->vecty += static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
    p->vectz += static_cast<float>((vk_sys_getrandom() & 0x1ff) - 256) * p->maxspeed / 32768.0f;
  }
  p->posx += dt * p->vectx;
  if (flag & vk_particle_flaggravity) {
    // Read before the timer is added, so the curve runs one frame behind: the first frame works
    // with 0.
    const float c = static_cast<float>(p->gravitycount);
    p->gravitycount = wrapped(p->gravitycount, timer);
    // With gravity y is rebuilt from starty each frame and not added up. The count is also the one
    // from before this frame. The grouping matters for a match bit for bit, because float sums
    // depend on their order.
    p->posy = (p->starty + (p->gravity * c - p->speedgravity) * c) + static_cast<float>(p->count) * p->vecty;
  } else {
    p->posy += dt * p->vecty;
  }
  p->posz += dt * p->vectz;
  float *angle[3] = {&p->angx, &p->angy, &p->angz};
  const float rotation[3] = {p->rotx, p->roty, p->rotz};
  for (int k = 0; k < 3; k++) {
    // A lock counts only with a base; the shift picks the flag of axis k, as the three are
    // neighbouring bits from x upwards.
    if (base && (flag & (vk_particle_flaglockangx << k)))
      *angle[k] = static_cast<float>(camera[k]);
    else
      *angle[k] = static_cast<float>(vk_particle_toint(*angle[k] + dt * rotation[k]) & 0x1fff);
  }
  // Runs whether or not a fade is in progress: a fade is a separate factor, which getcolor
  // multiplies in.
  p->alpha = held(p->alpha + dt * p->deltaalpha);
  p->red = held(p->red + dt * p->deltared);
  p->green = held(p->green + dt * p->deltagreen);
  p->blue = held(p->blue + dt * p->deltablue);
  // A fade may pass 1 for one frame, and the next frame sets it to exactly 1 and stops it. From
  // 0.95 with a step of 0.005 and 100 ms it reaches 1.45, then 1. A NaN is not below 1, so it ends
  // at 1 too.
  if (p->colorfade < 1) {
    p->colorfade += dt * p->colorfadestep;
  } else {
    p->colorfade = 1;
    p->colorfadestep = 0;
  }
  if (p->alphafade < 1) {
    p->alphafade += dt * p->alphafadestep;
  } else {
    p->alphafade = 1;
    p->alphafadestep = 0;
  }
  p->scale = held(p->scale + dt * p->deltascale);
  // Tested on the new y, and strictly: a particle resting exactly on the ground does not bounce.
  if ((flag & vk_particle_flagcollision) && p->posy > p->ground) {
    p->posy = p->ground;
    // The curve restarts at the ground: its time goes back to 0 and its start becomes the ground,
    // and both are needed for the next frame to begin there. The particle's own count goes on, so
    // a bounce does not lengthen its life.
    p->gravitycount = 0;
    p->starty = p->ground;
    p->speedgravity = std::fabs(p->speedgravity) / 1.2f;
    p->vectx /= 1.2f;
    p->vectz /= 1.2f;
  }
  p->count = wrapped(p->count, timer);
  // The life is compared after this frame's time is added, so a life of 400 ends on the first
  // frame whose count is 401 or more. A life of 0 has no end.
  return p->lifecount != 0 && p->count > p->lifecount;
}
}  // namespace plainstep

// Random launches of random flag sets and parameters, some of their values made zeros of either
// sign, not numbers, infinite, huge or tiny, stepped over frames of random lengths with and without
// a base and z limits: after every frame each particle left equals, bit for bit, the same particle
// stepped rule by rule, and the same ones are gone.
TEST_F(ParticleTest, ManageEqualsTheStepRuleByRule) {
  // A generator of the test's own, so that choosing parameters draws nothing from the engine's
  // random numbers. The state must not start at 0, since xorshift would stay there.
  uint32_t state = 0x2545f491u;
  auto next = [&state] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return state;
  };
  // Takes 24 bits, which a float holds exactly, and divides by 2^24, so the fraction runs from 0
  // up to but not including 1.
  auto uniform = [&next](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() & 0xffffff) / 16777216.0f; };
  // 1e-40 is below the normal float range, 3e38 is near its top, so that one more step can
  // overflow, and 0.99999994 is the last float below 1, where a fade is just not over.
  const float specials[] = {0.0f, -0.0f, NAN, -NAN, INFINITY, -INFINITY, 3e38f, -3e38f, 1e-40f, -1e-40f, 255.0f, 1.0f, 0.99999994f};
  // The float fields a particle's step reads or writes, by offset.
  const size_t fields[] = {offsetof(vk_tparticle, posx),          offsetof(vk_tparticle, posy),
                           offsetof(vk_tparticle, posz),          offsetof(vk_tparticle, angx),
                           offsetof(vk_tparticle, angz),          offsetof(vk_tparticle, colorfade),
                           offsetof(vk_tparticle, colorfadestep), offsetof(vk_tparticle, alphafade),
                           offsetof(vk_tparticle, alphafadestep), offsetof(vk_tparticle, alpha),
                           offsetof(vk_tparticle, blue),          offsetof(vk_tparticle, deltagreen),
                           offsetof(vk_tparticle, scale),         offsetof(vk_tparticle, deltascale),
                           offsetof(vk_tparticle, vectx),         offsetof(vk_tparticle, vecty),
                           offsetof(vk_tparticle, vectz),         offsetof(vk_tparticle, rotx),
                           offsetof(vk_tparticle, roty),          offsetof(vk_tparticle, ground),
                           offsetof(vk_tparticle, maxspeed),      offsetof(vk_tparticle, starty),
                           offsetof(vk_tparticle, speedgravity),  offsetof(vk_tparticle, gravity)};
  const int flagbits = 0x7ff;
  for (int run = 0; run < 12; run++) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    vk_particle_deleteall();
    vk_particle_setzlimit(0, 0);
    // Eight launches with parameters of their own leave 8 to 96 particles of mixed flags in one
    // list, so neighbours follow different rules.
    for (int group = 0; group < 8; group++) {
      // The first seven groups draw from the low 11 bits, the last from every bit of the int.
      // Lives are 0, 400, 800 or 1200 ms, so some particles die within the eight frames and those
      // with 0 stay.
      vk_particle_setflag(static_cast<int>(next()) & (group == 7 ? -1 : flagbits), static_cast<int>(next() % 4) * 400,
                          uniform(0, 2));
      vk_particle_setpos(uniform(-500, 500), uniform(-500, 500), uniform(-10, 10), 0);
      vk_particle_setemittersize(uniform(0, 300), uniform(0, 300), uniform(0, 8));
      vk_particle_setang(uniform(-9000, 9000), uniform(0, 8192), uniform(0, 20000));
      vk_particle_setvector(uniform(-1, 1), uniform(-1, 1), uniform(-0.01f, 0.01f));
      vk_particle_setrotation(uniform(-3, 3), uniform(-0.3f, 0.3f), uniform(-40, 40));
      vk_particle_setglobalcolor(static_cast<int>(next() & 0xff), static_cast<int>(next() & 0xff), static_cast<int>(next() & 0xff));
      vk_particle_setstartcolor(static_cast<int>(next() % 3) * 150, static_cast<int>(next() % 3) * 90);
      vk_particle_setcolor(uniform(-20, 300), uniform(0, 255), uniform(0, 255), uniform(0, 255), uniform(-20, 300),
                           uniform(0, 255), uniform(0, 255), uniform(0, 255));
      vk_particle_setscale(uniform(-10, 300), uniform(-10, 300));
      vk_particle_setgravity(uniform(-0.5f, 0.5f), uniform(-0.001f, 0.001f), uniform(-300, 300));
      vk_particle_launch(nullptr, 1 + static_cast<int>(next() % 12));
    }
    // Some values made edge values.
    vk_txarray *list = vk_particle_getxarray(nullptr);
    for (vk_tlist *n = list->cells; n; n = n->next) {
      // Goes on for one particle in three.
      if (next() % 3) continue;
      char *p = vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get()));
      const float v = specials[next() % (sizeof specials / sizeof specials[0])];
      // Copied as bytes to the field's offset, so NaN signs and -0 arrive unchanged. One field of
      // the particle is replaced; the others keep what the launch gave.
      memcpy(p + fields[next() % (sizeof fields / sizeof fields[0])], &v, sizeof v);
    }
    for (int frame = 0; frame < 8; frame++) {
      const int timer = 1 + static_cast<int>(next() % 200);
      // Bases alternate, so the same particles go through steps with and without locks and z
      // limits.
      const bool base = (frame & 1) != 0;
      // The first four frames run without limits. Negative values may be asked for here, so the
      // limits in force are read back below and not taken from these numbers.
      if (frame == 4) vk_particle_setzlimit(uniform(-8, 2), uniform(0, 8));
      g_base.angles[0] = static_cast<int>(next() % 9000) - 400, g_base.angles[1] = static_cast<int>(next() % 8192);
      // Any int at all, which also checks how a locked angle turns large values into floats.
      g_base.angles[2] = static_cast<int>(next());
      float zmin, zmax;
      vk_particle_getzlimit(&zmin, &zmax);
      // The condition the engine goes by: limits count without a base only, and only when one of
      // them is above 1. Limits of 0.5 and 0.8 select nothing.
      const bool zlimited = !base && (zmin > 1 || zmax > 1);
      // The particles stepped rule by rule from the same random numbers.
      const int seed = static_cast<int>(next());
      // Both passes start from the same seed. Each random vector particle draws three numbers in
      // list order, so one skipped or additional draw would shift those of every particle after
      // it.
      vk_sys_setrandomseed(seed);
      std::vector<vk_tparticle> expected;
      for (vk_tlist *n = list->cells; n; n = n->next) {
        vk_tparticle p;
        // Works on a copy taken before manage runs; the engine's own particle is still untouched.
        memcpy(&p, vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())), sizeof p);
        // Outside the limits a particle stays exactly as it was: no time added, no random numbers
        // drawn, no death. A NaN depth fails both comparisons and is stepped.
        if (zlimited && (p.posz < zmin || p.posz > zmax)) {
          expected.push_back(p);
          continue;
        }
        // A particle at the end of its life is left out, which is how the list is expected to
        // shrink.
        if (!plainstep::step(&p, timer, base, g_base.angles)) expected.push_back(p);
      }
      vk_sys_setrandomseed(seed);
      vk_sys_forcetimer(timer);
      vk_particle_manage(base ? thebase() : nullptr);
      size_t k = 0;
      for (vk_tlist *n = list->cells; n; n = n->next, k++) {
        // More particles than expected means one outlived its life; the check also keeps the index
        // below within the vector.
        ASSERT_LT(k, expected.size()) << "frame " << frame;
        const char *got = vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get()));
        const char *want = reinterpret_cast<const char *>(&expected[k]);
        // Goes word by word so that a failure names the offset. Bytes are compared because floats
        // would call two equal NaNs different and 0 and -0 the same.
        for (size_t at = 0; at < sizeof(vk_tparticle); at += 4)
          ASSERT_EQ(memcmp(got + at, want + at, 4), 0) << "frame " << frame << " particle " << k << " word at " << at;
      }
      // Fewer than expected means the engine dropped a particle that should have lived on.
      EXPECT_EQ(k, expected.size()) << "frame " << frame;
    }
  }
}

// The two fades and their steps, each word from a table of values at and around the end of a fade
// (1 and +0, their neighbours, -0, values that are not numbers or infinite), in every combination
// of the four words: a step leaves each particle as the rule by rule step does, word for word,
// whether its fades are over or not, and so does the scale beside them (the step compiled both
// ways, with AVX where the processor runs it).
TEST_F(ParticleTest, FadesAtTheirEndStepAsTheRuleByRule) {
  // The neighbours of 1 on both sides and 1e-45, the least float above 0, catch a test for the end
  // of a fade that is off by one step of precision.
  const float words[] = {1.0f, 0.0f, -0.0f, 0.99999994f, 1.0000001f, 0.5f, 1e-45f, NAN, INFINITY, -1.0f};
  const int nbword = static_cast<int>(sizeof words / sizeof words[0]);
  const int camera[3] = {0, 0, 0};
  // The compilation the other tests run, put back however this one ends.
  struct keepwide {
    // Read when the object is declared, before the loop first changes the setting. The destructor
    // puts it back even when an ASSERT leaves the test early.
    bool saved = vk_eng3d_widesquares();
    ~keepwide() { vk_eng3d_setwidesquares(saved); }
  } kept;
  // Three frame lengths, 1, 16 and 700 ms, first without AVX (runs 0 to 2) and then with it (3 to
  // 5).
  for (int run = 0; run < 6; run++) {
    const int timer = run % 3 == 0 ? 1 : (run % 3 == 1 ? 16 : 700);
    const bool wide = run >= 3;
    // Reached after the plain runs, so a processor without AVX has still tested those.
    if (wide && !vk_eng3d_widetransforms()) break;
    vk_eng3d_setwidesquares(wide);
    SCOPED_TRACE(testing::Message() << "timer " << timer << (wide ? " with AVX" : " without AVX"));
    vk_particle_deleteall();
    vk_particle_setflag(0, 0, 1);
    vk_particle_setscale(3, 3);
    // Ten words in four places make 10,000 particles from one launch. The list cap must be at
    // least that for every combination to occur.
    vk_particle_launch(nullptr, nbword * nbword * nbword * nbword);
    vk_txarray *list = vk_particle_getxarray(nullptr);
    std::vector<vk_tparticle> expected;
    int k = 0;
    for (vk_tlist *n = list->cells; n; n = n->next, k++) {
      vk_tparticle *p = reinterpret_cast<vk_tparticle *>(vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get())));
      // The decimal digits of k choose the four words. For k = 3271 colorfade is words[1], its
      // step words[7], alphafade words[2] and its step words[3].
      p->colorfade = words[k % nbword];
      p->colorfadestep = words[k / nbword % nbword];
      p->alphafade = words[k / (nbword * nbword) % nbword];
      p->alphafadestep = words[k / (nbword * nbword * nbword)];
      // The factors 7 and 3 share no divisor with 10, so both indexes run through the whole table.
      // Times 200 puts values on both sides of the clamp at 0 and 255.
      p->scale = words[(k * 7) % nbword] * 200.0f;
      p->deltascale = words[(k * 3 + 1) % nbword];
      // Copied after the edits and before manage, so both steps start from the same bytes.
      vk_tparticle want = *p;
      plainstep::step(&want, timer, false, camera);
      expected.push_back(want);
    }
    vk_sys_forcetimer(timer);
    vk_particle_manage(nullptr);
    vk_sys_forcetimer(0);
    k = 0;
    for (vk_tlist *n = list->cells; n; n = n->next, k++) {
      ASSERT_LT(k, static_cast<int>(expected.size()));
      const char *got = vk_xarray_celldata(static_cast<vk_txarraycell *>(n->pointer.get()));
      // The whole structure is compared, so a step that spills into a field it should leave alone
      // fails too.
      ASSERT_EQ(memcmp(got, &expected[k], sizeof(vk_tparticle)), 0)
          << "particle " << k << " fades and steps from " << words[k % nbword] << " " << words[k / nbword % nbword] << " "
          << words[k / (nbword * nbword) % nbword] << " " << words[k / (nbword * nbword * nbword)];
    }
  }
}

// A delta is worked out when the colour or scale is set, with the life in force at that moment.
// Changing the life afterwards does not rework it, so the order of the setter calls matters.
TEST_F(ParticleTest, ColourAndScaleDeltasUseTheLifeOfTheirMoment) {
  vk_particle_setflag(0, 1000, 1);
  vk_particle_setcolor(255, 100, 100, 100, 0, 200, 0, 100);
  vk_particle_setscale(1, 3);
  // The life is now 500, but the deltas below still divide by 1000: -255 / 1000 = -0.255 and (3 -
  // 1) / 1000 = 0.002.
  vk_particle_setflag(0, 500, 1);
  // The alpha fade takes 200 ms, a step of 1 / 200 = 0.005. A time of 0 gives the colour no fade:
  // it starts at 1, already over.
  vk_particle_setstartcolor(200, 0);
  vk_particle_launch(nullptr, 1);
  vk_tparticle *p = first();
  EXPECT_FLOAT_EQ(p->deltaalpha, -0.255f);
  EXPECT_FLOAT_EQ(p->deltared, 0.1f);
  EXPECT_FLOAT_EQ(p->deltagreen, -0.1f);
  EXPECT_FLOAT_EQ(p->deltascale, 0.002f);
  EXPECT_FLOAT_EQ(p->alphafade, 0);
  EXPECT_FLOAT_EQ(p->alphafadestep, 0.005f);
  EXPECT_FLOAT_EQ(p->colorfade, 1);
  vk_particle_manage(nullptr);
  float a, r, g, b, da, dr, dg, db;
  vk_particle_getcolor(p, &a, &r, &g, &b, &da, &dr, &dg, &db);
  // After 100 ms the alpha is 255 - 25.5 = 229.5 and its fade 100 * 0.005 = 0.5; getcolor returns
  // the product, 114.75.
  EXPECT_FLOAT_EQ(a, (255 - 25.5f) * 0.5f);
  EXPECT_FLOAT_EQ(r, 110);
  EXPECT_FLOAT_EQ(g, 90);
  EXPECT_FLOAT_EQ(dg, -0.1f);
  // Life 0: zero deltas.
  vk_particle_setflag(0, -5, 1);
  vk_particle_setcolor(255, 1, 2, 3, 0, 0, 0, 0);
  vk_particle_setscale(1, 9);
  vk_particle_launch(nullptr, 1);
  p = first();
  EXPECT_EQ(p->lifecount, 0);
  EXPECT_EQ(p->deltaalpha, 0);
  EXPECT_EQ(p->deltascale, 0);
}

// One particle at depth 6 and one at 3, with limits of 2 to 5: without a base only the second
// moves.
TEST_F(ParticleTest, ZLimitsSelectWhatMovesWithoutABase) {
  vk_particle_setflag(0, 0, 1);
  vk_particle_setemittersize(0, 0, 0);
  vk_particle_setvector(1, 0, 0);
  vk_particle_setpos(0, 0, 6, 0);
  vk_particle_launch(nullptr, 1);
  // Taken before the second launch, because first() gives the newest particle.
  vk_tparticle *far = first();
  vk_particle_setpos(0, 0, 3, 0);
  vk_particle_launch(nullptr, 1);
  vk_tparticle *near = first();
  vk_particle_setzlimit(2, 5);
  float zmin, zmax;
  vk_particle_getzlimit(&zmin, &zmax);
  EXPECT_EQ(zmin, 2);
  EXPECT_EQ(zmax, 5);
  vk_particle_manage(nullptr);
  // A particle outside the limits is frozen whole: its age stands still along with its place.
  EXPECT_EQ(far->count, 0);
  EXPECT_EQ(far->posx, 0);
  EXPECT_EQ(near->count, 100);
  EXPECT_EQ(near->posx, 100);
  vk_particle_manage(thebase());  // a base moves them all
  // With a base the limits are not looked at, so the far particle gets its first 100 ms.
  EXPECT_EQ(far->count, 100);
  // Negative limits are stored as 0, which switches the selection off.
  vk_particle_setzlimit(-3, -4);
  vk_particle_getzlimit(&zmin, &zmax);
  EXPECT_EQ(zmin, 0);
  EXPECT_EQ(zmax, 0);
}

TEST_F(ParticleTest, RenderTypesAndTheirDrawTypes) {
  // Indexed by render type, 0 to 25. Several render types share a draw type, so the table cannot
  // be read backwards.
  const int expected[26] = {0, 0, 0, 10, 2, 4, 6, 1, 11, 3, 5, 7, 0, 10, 2, 4, 6, 8, 10, 1, 11, 3, 5, 7, 9, 11};
  for (int r = 0; r < 26; r++) EXPECT_EQ(vk_particle_getdrawtype(r), expected[r]) << r;
  EXPECT_EQ(vk_particle_getdrawtype(-1), -1);
  EXPECT_EQ(vk_particle_getdrawtype(26), -1);
  vk_particle_setinstance(nullptr, 3, nullptr, 7, 0, 0, 255, 10);
  // A bad render type refuses the whole call: materials 4 and 5 are dropped with it, and the
  // launch below still carries material 3 and render type 7.
  vk_particle_setinstance(nullptr, 4, nullptr, 26, 0, 0, 255, 10);  // refused whole
  vk_particle_setinstance(nullptr, 5, nullptr, -1, 0, 0, 255, 10);
  vk_particle_launch(nullptr, 1);
  EXPECT_EQ(first()->render, 7);
  EXPECT_EQ(first()->material, 3);
}

// ---- emitters -------------------------------------------------------------------------------

chunk3dtool::emitterfields distinctive() {
  // Values that differ within each group, so that two neighbouring fields read in the wrong order
  // show up as a difference.
  chunk3dtool::emitterfields f;
  f.locktocamera = 1;
  f.cameraheight = 1.5f;
  for (int k = 0; k < 11; k++) f.flags[k] = k * 3 + 1;
  f.maxspeed = 2.25f;
  f.actorname = "hero";
  f.modelname = "spark model";
  f.materialname = "smoke";
  f.render = 21;
  for (int k = 0; k < 4; k++) f.map[k] = 10.5f + k;
  f.period = 33;
  // Position goes to slots 1 to 3 of distancepos, giving -7, -6 and -5; slot 0 is the distance,
  // set further down.
  for (int k = 0; k < 3; k++) f.box[k] = 4.0f + k, f.ang[k] = 100.0f * k, f.distancepos[k + 1] = -7.0f + k;
  f.life = 1000;
  f.pause = 500;
  for (int k = 0; k < 6; k++) f.vectorrotation[k] = 0.125f * (k + 1);
  for (int k = 0; k < 13; k++) f.colors[k] = 17 * k;
  for (int k = 0; k < 5; k++) f.scalegravity[k] = 0.75f - k;
  f.nbparticle = 12;
  f.distancepos[0] = 999;
  f.sector = 3;
  return f;
}

// The stored fields of an emitter, in the chunk tool's form.
chunk3dtool::emitterfields fieldsof(const vk_tparticleemitter *e) {
  // Copies runs of neighbouring members as blocks, so it depends on the member order of
  // vk_tparticleemitter. A member added inside one of these runs would shift everything after it
  // here.
  chunk3dtool::emitterfields f;
  f.locktocamera = e->locktocamera;
  f.cameraheight = e->cameraheight;
  // Eleven ints in a row, starting at collision.
  const int32_t *flags = &e->collision;
  for (int k = 0; k < 11; k++) f.flags[k] = flags[k];
  f.maxspeed = e->maxspeed;
  f.actorname = e->actorname;
  f.modelname = e->modelname;
  f.materialname = e->materialname;
  f.render = e->render;
  std::memcpy(f.map, &e->mapx, sizeof f.map);
  f.period = e->period;
  std::memcpy(f.box, &e->sizex, sizeof f.box);
  f.life = e->life;
  f.pause = e->pause;
  std::memcpy(f.vectorrotation, &e->vectorx, sizeof f.vectorrotation);
  std::memcpy(f.colors, &e->red, sizeof f.colors);
  std::memcpy(f.scalegravity, &e->startscale, sizeof f.scalegravity);
  f.nbparticle = e->nbparticle;
  // Four floats: distancemax and then the three of the position.
  std::memcpy(f.distancepos, &e->distancemax, sizeof f.distancepos);
  f.sector = e->emittersector;
  std::memcpy(f.ang, &e->angx, sizeof f.ang);
  return f;
}

void expectsame(const chunk3dtool::emitterfields &a, const chunk3dtool::emitterfields &b, const std::string &label) {
  // Compares the two through the chunk tool's own stored form, so all numbers are checked by their
  // bytes at once; the actor and model names are compared again as text.
  chunk3dtool::pemi pa, pb;
  pa.fields = a;
  pb.fields = b;
  EXPECT_EQ(chunk3dtool::pemivalues(pa), chunk3dtool::pemivalues(pb)) << label;
  EXPECT_EQ(a.actorname, b.actorname) << label;
  EXPECT_EQ(a.modelname, b.modelname) << label;
}

// Members that a file does not hold: state, timers, user data and pointers. A load must leave them
// 0 or null.
void expectunstoredzero(const vk_tparticleemitter *e) {
  EXPECT_EQ(e->emitterstate, 0);
  EXPECT_EQ(e->actor.get(), nullptr);
  EXPECT_EQ(e->model.get(), nullptr);
  EXPECT_EQ(e->material, 0);
  EXPECT_EQ(e->bitmap.get(), nullptr);
  EXPECT_EQ(e->periodtimer, 0);
  EXPECT_EQ(e->lifetimer, 0);
  EXPECT_EQ(e->userid, 0);
  EXPECT_EQ(e->userpointer.get(), nullptr);
}

TEST_F(ParticleTest, EveryPemiFormReadsItsFields) {
  const struct {
    int version;
    // actor says whether the form stores an actor name: 8288 does not, the versions from 8289 on
    // do.
    bool ptcl, tran, actor;
  } forms[] = {{8288, false, false, false}, {8288, true, true, false}, {8289, false, false, true},
               {8529, true, false, true},   {8530, false, true, true}, {13312, false, false, true},
               {13312, true, true, true}};
  for (const auto &k : forms) {
    chunk3dtool::pemi p;
    p.version = k.version;
    p.ptcl = k.ptcl;
    p.tran = k.tran;
    p.fields = distinctive();
    std::string label = std::to_string(k.version) + (k.ptcl ? " PTCL" : "") + (k.tran ? " TRAN" : "");
    const chunk3dtool::bytes file = chunk3dtool::mkpemi(p);
    vk_tparticleemitter *e = vk_particle_emitterload(write(file).c_str());
    ASSERT_NE(e, nullptr) << label;
    // VK_WRITESEEDS=folder keeps each form as a seed of the emitter fuzz target.
    if (const char *seeds = getenv("VK_WRITESEEDS")) {
      // The name carries the version and the chunk flags, so the seven forms land in files of
      // their own.
      std::string name = std::string(seeds) + "/pemi" + std::to_string(k.version) + (k.ptcl ? "ptcl" : "") + (k.tran ? "tran" : "");
      std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    chunk3dtool::emitterfields expected = p.fields;
    // The oldest form has nowhere to keep the actor's name, so it must come back empty and not
    // left as memory held it.
    if (!k.actor) expected.actorname = "";
    expectsame(fieldsof(e), expected, label);
    EXPECT_STREQ(e->actorname, expected.actorname.c_str()) << label;
    expectunstoredzero(e);
    vk_particle_emitterfree(e);
  }
}

// The chunk tool's layouts worked from the stored sequence: 58 words and the texts, the render
// type after the 14 words of items 1 to 4 and the texts.
TEST_F(ParticleTest, PemiLayoutsOfTheSequence) {
  chunk3dtool::pemi p;
  p.fields = distinctive();  // texts "hero", "spark model", "smoke"
  // 8288 and 8289 keep texts in fixed fields of 512 bytes. 8530 writes a 4 byte count and the text
  // with its end: "hero" takes 5, "spark model" 12 and "smoke" 6. Its size is 232 + 12 + 23 = 267,
  // with the render type at 56 + 35 = 91.
  const struct {
    int version;
    size_t size, render;
    bool big;
  } forms[] = {{8288, 58 * 4 + 2 * 512, 14 * 4 + 2 * 512, false},
               {8289, 58 * 4 + 3 * 512, 14 * 4 + 3 * 512, false},
               {8530, 58 * 4 + 3 * 4 + 5 + 12 + 6, 14 * 4 + 3 * 4 + 5 + 12 + 6, true}};
  for (const auto &k : forms) {
    p.version = k.version;
    const chunk3dtool::bytes b = chunk3dtool::pemivalues(p);
    EXPECT_EQ(b.size(), k.size) << k.version;
    // Makes sure that the four bytes read below exist.
    ASSERT_GE(b.size(), k.render + 4);
    // The words are stored high byte first in the 8530 form and low byte first in the older two.
    const uint32_t w = k.big ? (uint32_t(b[k.render]) << 24 | uint32_t(b[k.render + 1]) << 16 | uint32_t(b[k.render + 2]) << 8 | b[k.render + 3])
                             : (uint32_t(b[k.render + 3]) << 24 | uint32_t(b[k.render + 2]) << 16 | uint32_t(b[k.render + 1]) << 8 | b[k.render]);
    EXPECT_EQ(w, 21u) << k.version;
  }
}

TEST_F(ParticleTest, TheWriterGivesTheChunkToolsBytesAndReadsBack) {
  vk_tparticleemitter *e = vk_particle_emitternew();
  chunk3dtool::pemi p;
  p.fields = distinctive();
  // Fill the emitter through its setters from the same values.
  const chunk3dtool::emitterfields &f = p.fields;
  vk_particle_emittersetlocktocamera(e, f.locktocamera);
  vk_particle_emittersetcameraheight(e, f.cameraheight);
  // The eleven flag words are copied as one run from collision on; the setters take over from the
  // next field.
  std::memcpy(&e->collision, f.flags, sizeof f.flags);
  vk_particle_emittersetmaxspeed(e, f.maxspeed);
  vk_particle_emittersetactorname(e, f.actorname.c_str());
  vk_particle_emittersetmodelname(e, f.modelname.c_str());
  vk_particle_emittersetmaterialname(e, f.materialname.c_str());
  vk_particle_emittersetrender(e, f.render);
  vk_particle_emittersetcoordmap(e, f.map[0], f.map[1]);
  vk_particle_emittersetsizemap(e, f.map[2]);
  vk_particle_emittersetsize(e, f.map[3]);
  vk_particle_emittersetperiod(e, f.period);
  vk_particle_emittersetboxsize(e, f.box[0], f.box[1], f.box[2]);
  vk_particle_emittersetlife(e, f.life);
  vk_particle_emittersetpause(e, f.pause);
  vk_particle_emittersetvector(e, f.vectorrotation[0], f.vectorrotation[1], f.vectorrotation[2]);
  vk_particle_emittersetrotation(e, f.vectorrotation[3], f.vectorrotation[4], f.vectorrotation[5]);
  vk_particle_emittersetglobalcolor(e, f.colors[0], f.colors[1], f.colors[2]);
  // The stored order is the reverse of the setter's arguments: slot 4 goes first and slot 3
  // second. Passed the other way round, 68 and 51 would change places in the file.
  vk_particle_emittersetstartcolortime(e, f.colors[4], f.colors[3]);
  vk_particle_emittersetstartcolor(e, f.colors[5], f.colors[6], f.colors[7], f.colors[8]);
  vk_particle_emittersetendcolor(e, f.colors[9], f.colors[10], f.colors[11], f.colors[12]);
  vk_particle_emittersetstartscale(e, f.scalegravity[0]);
  vk_particle_emittersetendscale(e, f.scalegravity[1]);
  vk_particle_emittersetgravityspeed(e, f.scalegravity[2]);
  vk_particle_emittersetgravityfactor(e, f.scalegravity[3]);
  vk_particle_emittersetgravityground(e, f.scalegravity[4]);
  vk_particle_emittersetnbparticle(e, f.nbparticle);
  vk_particle_emittersetdistancemax(e, f.distancepos[0]);
  vk_particle_emittersetpos(e, f.distancepos[1], f.distancepos[2], f.distancepos[3]);
  e->emittersector = f.sector;
  vk_particle_emittersetang(e, f.ang[0], f.ang[1], f.ang[2]);
  // Made nonzero on purpose, as is the life timer: neither is stored, so both must be 0 in the
  // emitter read back.
  vk_particle_emittersetuserid(e, 5);
  e->lifetimer = 77;
  // Called for the path; the save below fills the file.
  std::string path = write({}, "written.pem");
  EXPECT_GT(vk_particle_emittersave(e, path.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  chunk3dtool::bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Equal bytes, not just equal values: the writer must also choose the same version, chunk order
  // and sizes as the tool.
  EXPECT_EQ(written, chunk3dtool::mkpemi(p));
  vk_tparticleemitter *back = vk_particle_emitterload(path.c_str());
  ASSERT_NE(back, nullptr);
  expectsame(fieldsof(back), f, "read back");
  expectunstoredzero(back);
  vk_particle_emitterfree(back);
  vk_particle_emitterfree(e);
  // A null emitter writes an empty PEMI.
  vk_file_kill(path.c_str());
  int file = -1;
  vk_file_open(path.c_str(), &file, 0);
  // Eight bytes are a chunk's header alone, with no content after it.
  EXPECT_EQ(vk_particle_emittersavechunck(nullptr, file), 8);
  vk_file_close(file);
}

TEST_F(ParticleTest, PemiEdgesAndBadInput) {
  // Two kinds of trouble: a newer version or a damaged text length refuses the file, while a short
  // stream or a bad render type prints a message and still gives an emitter. A count of 513 is one
  // more than the 512 a text field holds.
  const struct {
    const char *label;
    chunk3dtool::pemi p;
    bool loads;
    const char *line;  // printed, or null for silence
  } cases[] = {
      {"no EMIT", [] { chunk3dtool::pemi p; p.writeemit = false; return p; }(), true, nullptr},
      {"newer", [] { chunk3dtool::pemi p; p.version = 13313; return p; }(), false, "warning: newer version found."},
      {"text count 0", [] { chunk3dtool::pemi p; p.textcount = 0; return p; }(), false, "damaged text"},
      {"text count 10^6", [] { chunk3dtool::pemi p; p.textcount = 1000000; return p; }(), false, "damaged text"},
      {"text count 513", [] { chunk3dtool::pemi p; p.textcount = 513; return p; }(), false, "damaged text"},
      {"short stream", [] { chunk3dtool::pemi p; p.cut = 6; return p; }(), true, "too short"},
      {"short old form", [] { chunk3dtool::pemi p; p.version = 8300; p.cut = 600; return p; }(), true, "too short"},
      {"render 26", [] { chunk3dtool::pemi p; p.fields.render = 26; return p; }(), true, "render type outside 0-25"},
      {"render -1", [] { chunk3dtool::pemi p; p.version = 8000; p.fields.render = -1; return p; }(), true,
       "render type outside 0-25"},
  };
  for (const auto &k : cases) {
    vk_tparticleemitter *e = nullptr;
    std::string out = capture([&] { e = vk_particle_emitterload(write(chunk3dtool::mkpemi(k.p)).c_str()); });
    EXPECT_EQ(e != nullptr, k.loads) << k.label;
    if (k.line) {
      EXPECT_NE(out.find(k.line), std::string::npos) << k.label << ": " << out;
    } else {
      // No expected line means complete silence, not just the absence of an error.
      EXPECT_EQ(out, "") << k.label;
    }
    // Without its EMIT part the emitter is all zeros here, not the defaults of a new one, whose
    // period is 100 and render type 25.
    if (e && std::string(k.label) == "no EMIT") {
      EXPECT_EQ(e->period, 0);
      EXPECT_EQ(e->render, 0);
      EXPECT_EQ(e->nbparticle, 0);
    }
    // Picks the rows that store a bad render type, which is replaced by 25. The row without EMIT
    // keeps the default 25 in its fields and is passed over, since its emitter has 0.
    if (e && k.p.fields.render != 25) {
      EXPECT_EQ(e->render, 25) << k.label;
    }
    // Null for the rows that do not load, which emitterfree accepts.
    vk_particle_emitterfree(e);
  }
  // Neither PEMI nor PTCL: null, silently.
  chunk3dtool::bytes other;
  chunk3dtool::putintchunk(other, "MATE", 1);
  std::string out = capture([&] { EXPECT_EQ(vk_particle_emitterload(write(other).c_str()), nullptr); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(vk_particle_emitterload("/nonexistent/none.pem"), nullptr);
}

TEST_F(ParticleTest, EmitterDefaultsSettersAndStates) {
  vk_tparticleemitter *e = vk_particle_emitternew();
  EXPECT_EQ(e->lifecount, 600);
  EXPECT_EQ(e->period, 100);
  EXPECT_FLOAT_EQ(e->gravityfactor, -0.0001f);
  EXPECT_EQ(e->render, 25);
  // The period is held at 1 or more, so 0 and negative values both end as 1.
  vk_particle_emittersetperiod(e, 0);
  EXPECT_EQ(vk_particle_emittergetperiod(e), 1);
  vk_particle_emittersetperiod(e, -9);
  EXPECT_EQ(vk_particle_emittergetperiod(e), 1);
  // A render type outside 0-25 is ignored, not clamped: the old value of 25 stays.
  vk_particle_emittersetrender(e, 26);
  vk_particle_emittersetrender(e, -1);
  EXPECT_EQ(vk_particle_emittergetrender(e), 25);
  std::string longname(700, 'n');
  vk_particle_emittersetmodelname(e, longname.c_str());
  // 700 characters are cut to 511, which leaves room for the ending zero in a field of 512.
  EXPECT_EQ(strlen(vk_particle_emittergetmodelname(e)), 511u);
  // Enabled and running are separate: stop and restart change the second and leave the emitter
  // disabled.
  vk_particle_emitterenable(e, 0);
  EXPECT_EQ(vk_particle_emitterisenabled(e), 0);
  vk_particle_emitterstop(e);
  EXPECT_EQ(vk_particle_emitterisrunning(e), 0);
  vk_particle_emitterrestart(e);
  EXPECT_EQ(vk_particle_emitterisrunning(e), 1);
  EXPECT_EQ(vk_particle_emitterisenabled(e), 0);
  // A period timer of -1 marks an emitter that must emit on its next frame without waiting a
  // period.
  EXPECT_EQ(e->periodtimer, -1);
  vk_tparticleemitter *c = vk_particle_emittercopy(e);
  // The copy is byte for byte, so the state and the timers come along with the settings.
  EXPECT_EQ(std::memcmp(c, e, sizeof *e), 0);
  EXPECT_EQ(vk_particle_emittercopy(nullptr), nullptr);
  EXPECT_EQ(vk_particle_editor(c), c);
  vk_particle_emitterfree(c);
  EXPECT_FALSE(vk_particle_emitterislive(c));
  vk_particle_emitterfree(c);  // freed: ignored
  vk_particle_emitterfree(nullptr);
  // Null-safe natives.
  float x = 1, y = 1, z = 1;
  // The outputs are written even for a null emitter: the three ones become zeros.
  vk_particle_emittergetpos(nullptr, &x, &y, &z);
  EXPECT_EQ(x + y + z, 0);
  vk_particle_emittermanage(nullptr, nullptr);
  vk_particle_emitterfree(e);
}

// Particles launched per frame of 100 ms over a run of the emitter, null base.
std::vector<int> emissions(vk_tparticleemitter *e, int frames, vk_tbase *base = nullptr) {
  std::vector<int> counts;
  for (int k = 0; k < frames; k++) {
    // Counts by difference in the live list. Particles are not stepped here, so none ages and dies
    // between the two readings.
    int before = vk_particle_getnbparticle();
    vk_particle_emittermanage(e, base);
    counts.push_back(vk_particle_getnbparticle() - before);
  }
  return counts;
}

TEST_F(ParticleTest, EmitterCycles) {
  // A cycle is life + pause. In the first row that is 500 ms, five frames, so the pattern of
  // emissions repeats every five frames.
  const struct {
    const char *label;
    int life, pause, period;
    bool restart;
    // The period timer keeps its remainder. With a period of 250 and no restart it reads 100, 200,
    // 300 (emits, 50 left), 150, 250 (emits). After a restart the first frame emits and leaves -1
    // + 100 = 99, then 199, 299 (emits, 49 left), 149, 249 and 349 (emits).
    std::vector<int> expected;  // particles per frame of 100 ms (nbparticle 2, lifecount 0 keeps them)
    int running;
  } cases[] = {
      {"life and pause", 300, 200, 100, false, {2, 2, 0, 0, 0, 2, 2, 0, 0, 0, 2}, 1},
      {"pause 0 stops", 300, 0, 100, false, {2, 2, 0, 0, 0}, 0},
      {"restart emits at once", 0, 0, 250, true, {2, 0, 2, 0, 0, 2}, 1},
      {"no restart waits the period", 0, 0, 250, false, {0, 0, 2, 0, 2, 0}, 1},
      {"a cycle of no length stays silent", -5, 5, 100, true, {0, 0, 0}, 1},
      {"a negative life with pause 0 stops", -5, 0, 100, true, {0, 0}, 0},
  };
  for (const auto &k : cases) {
    vk_tparticleemitter *e = vk_particle_emitternew();
    e->life = k.life;
    e->pause = k.pause;
    e->period = k.period;
    e->nbparticle = 2;
    e->lifecount = 0;
    // Done after the fields are set; it puts the period timer at -1 for the rows that emit at
    // once.
    if (k.restart) vk_particle_emitterrestart(e);
    EXPECT_EQ(emissions(e, static_cast<int>(k.expected.size())), k.expected) << k.label;
    EXPECT_EQ(vk_particle_emitterisrunning(e), k.running) << k.label;
    vk_particle_emitterfree(e);
    vk_particle_deleteall();
  }
}

// Walks one emitter through the tests that need a base: distance, drawn sector, camera lock and
// the disabled bit. Each step goes on from the timers the last one left.
TEST_F(ParticleTest, EmitterTestsWithABase) {
  vk_tparticleemitter *e = vk_particle_emitternew();
  e->nbparticle = 3;
  // Long enough that the life does not end during the test and silence has another cause.
  e->life = 100000;
  e->period = 100;
  // The camera 4096 away: silent, the period timer still, the life timer running.
  g_base.camera[0] = 4096;
  EXPECT_EQ(emissions(e, 3, thebase()), std::vector<int>({0, 0, 0}));
  // Being too far away holds the period timer but not the life timer: three frames pass without a
  // launch, and yet 300 ms of the life are gone.
  EXPECT_EQ(e->periodtimer, 0);
  EXPECT_EQ(e->lifetimer, 300);
  g_base.camera[0] = 4000;
  // The held timer starts from 0, and one frame of 100 ms fills the period of 100, so it emits
  // straight away.
  EXPECT_EQ(emissions(e, 1, thebase()), std::vector<int>({3}));
  // A sector not drawn: silent.
  g_base.rendered = 0;
  EXPECT_EQ(emissions(e, 2, thebase()), std::vector<int>({0, 0}));
  g_base.rendered = 1;
  // Locked to the camera: the emitter sits at it, raised by its height.
  e->locktocamera = 1;
  e->cameraheight = 7;
  emissions(e, 1, thebase());
  EXPECT_EQ(e->posx, 4000);
  // The camera stands at height 0 and the emitter's camera height is 7.
  EXPECT_EQ(e->posy, 7);
  // Disabled: nothing moves.
  vk_particle_emitterenable(e, 0);
  // Unlike distance or a hidden sector, the disabled bit stops the life timer as well.
  const int life = e->lifetimer;
  EXPECT_EQ(emissions(e, 2, thebase()), std::vector<int>({0, 0}));
  EXPECT_EQ(e->lifetimer, life);
  // The launch parameters carry the emitter's flags.
  vk_particle_emitterenable(e, 1);
  // The restart makes the next frame emit whatever the period timer held.
  vk_particle_emitterrestart(e);
  vk_particle_deleteall();
  emissions(e, 1, thebase());
  // The bits add up to 0x5da, the flags a new emitter passes to its particles.
  EXPECT_EQ(first()->flag, 0x2 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x400);
  vk_particle_emitterfree(e);
}

// ---- the manager ----------------------------------------------------------------------------

TEST_F(ParticleTest, ManagerReusesStoppedEmittersByIdKeepingTheirDisabledBit) {
  // Starts from an empty manager of its own, with no base, so the indexes and counts below are
  // exact.
  vk_particle_manageruninstall();
  vk_particle_managerinstall(nullptr);
  vk_tparticleemitter *model = vk_particle_emitternew();
  // The model is disabled, so that an enabled emitter further down proves the bit is not taken
  // from it.
  vk_particle_emitterenable(model, 0);
  vk_tparticleemitter *a = vk_particle_managerlaunchfromemitter(model, 7);
  // The same id again, but the first emitter is still running, so a second one is made. Only a
  // stopped emitter with the same id is used again.
  vk_tparticleemitter *b = vk_particle_managerlaunchfromemitter(model, 7);
  vk_tparticleemitter *other = vk_particle_managerlaunchfromemitter(model, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(vk_particle_emitterisenabled(a), 1) << "a new one starts enabled";
  EXPECT_EQ(a->userid, 7);
  EXPECT_EQ(vk_particle_managergetnbemitter(), 3);
  vk_particle_emitterstop(a);
  vk_particle_emitterenable(a, 0);
  EXPECT_EQ(vk_particle_managerlaunchfromemitter(model, 7), a);
  EXPECT_EQ(vk_particle_managergetnbemitter(), 3);
  // The reused emitter has moved to the end of the list and the others have moved up, so an index
  // does not stay with its emitter across launches.
  EXPECT_EQ(vk_particle_managergetindexedemitter(0), b);
  EXPECT_EQ(vk_particle_managergetindexedemitter(1), other);
  EXPECT_EQ(vk_particle_managergetindexedemitter(2), a);
  EXPECT_EQ(vk_particle_emitterisrunning(a), 1);
  EXPECT_EQ(vk_particle_emitterisenabled(a), 0) << "a restarted one keeps its disabled bit";
  EXPECT_EQ(a->periodtimer, -1);
  EXPECT_EQ(vk_particle_managergetindexedemitter(3), nullptr);
  EXPECT_EQ(vk_particle_managergetindexedemitter(-1), nullptr);
  EXPECT_EQ(vk_particle_managerinsertemitter(nullptr, 1), -1);
  EXPECT_EQ(vk_particle_managerlaunchfromemitter(nullptr, 1), nullptr);
  EXPECT_EQ(vk_particle_managerlaunchfromfile("/nonexistent/x.pem", 9), nullptr);
  // The bundle is still empty here, so the hook answers null and the manager adds nothing.
  EXPECT_EQ(vk_particle_managerlaunchfrombundle(4), nullptr);
  EXPECT_EQ(vk_particle_managergetnbemitter(), 3);
  // From the bundle: its index is its id; from a file.
  g_base.bundle = vk_particle_emitternew();
  vk_tparticleemitter *fromb = vk_particle_managerlaunchfrombundle(4);
  EXPECT_NE(fromb, nullptr);
  // The launch by bundle index takes no id; index 4 becomes the user id.
  EXPECT_EQ(fromb->userid, 4);
  chunk3dtool::pemi p;
  vk_tparticleemitter *fromf = vk_particle_managerlaunchfromfile(write(chunk3dtool::mkpemi(p)).c_str(), 12);
  ASSERT_NE(fromf, nullptr);
  EXPECT_EQ(fromf->periodtimer, -1);
  // A frame: the restarted and new emitters emit at once, the disabled one stays silent.
  vk_particle_managermanage();
  // Five emitters are in the manager and one is disabled; the other four launch 10 each.
  EXPECT_EQ(vk_particle_getnbparticle(), 4 * 10);
  vk_particle_managerdisplay();
  vk_particle_emitterfree(model);
  vk_particle_manageruninstall();
  // Taking the manager down takes the particle list down too. TearDown calls both uninstalls again
  // after this.
  EXPECT_FALSE(vk_particle_isinstalled());
}

// ---- liquids --------------------------------------------------------------------------------

TEST_F(ParticleTest, LiquidGridBoundsAndWaves) {
  vk_tliquid *l = vk_liquid_new();
  EXPECT_EQ(vk_liquid_getcell(l, 0, 0), nullptr) << "no grid before setsubdiv";
  EXPECT_EQ(vk_liquid_setsubdiv(l, 1, 1), 1);
  // A liquid of x by z parts has (2x + 1) * (2z + 1) cells: 1 by 1 gives 3 * 3 = 9, and 8 by 5
  // gives the 17 * 11 looped over below.
  EXPECT_EQ(vk_xarray_getnbcell(l->liquidgrid), 9);
  // Sizes that are negative or too large are refused, and a refused call must keep the old grid
  // and its sizes.
  for (auto sub : {std::pair<int, int>{-1, 1}, {1, -1}, {100000, 1}, {1, 257}}) {
    EXPECT_EQ(vk_liquid_setsubdiv(l, sub.first, sub.second), 0);
    int x, z;
    vk_liquid_getsubdiv(l, &x, &z);
    // Packs both sizes into one number: 1 and 1 give 11.
    EXPECT_EQ(x * 10 + z, 11);
    EXPECT_EQ(vk_xarray_getnbcell(l->liquidgrid), 9);
  }
  EXPECT_EQ(vk_liquid_setsubdiv(l, 8, 5), 1);
  for (int k = 0; k < 400; k++) vk_liquid_wavestep(l, 5.0f);
  bool moved = false;
  for (int r = 0; r <= 10; r++)
    for (int c = 0; c <= 16; c++) {
      const float h = vk_liquid_getcell(l, c, r)->height;
      EXPECT_LE(std::fabs(h), 1.0f);
      // The outermost cells stay at 0 through all 400 steps, so the edge of the liquid does not
      // move.
      if (r == 0 || c == 0 || r == 10 || c == 16) {
        EXPECT_EQ(h, 0) << c << "," << r;
      } else {
        // Guards against a grid that never moves, which would pass the height limits without
        // testing them.
        moved |= h != 0;
      }
    }
  EXPECT_TRUE(moved);
  vk_liquid_free(l);
}

TEST_F(ParticleTest, LiquidVisibilityAndScroll) {
  vk_tliquid *l = vk_liquid_new();
  vk_liquid_setsubdiv(l, 2, 2);
  // Scroll speeds are per millisecond: at 100 ms a frame x moves 25600 and z -300.
  vk_liquid_setscroll(l, 256, -3);
  vk_liquid_manage(l, nullptr);
  EXPECT_EQ(l->liquidvisible, 0) << "no base, no world";
  vk_sys_forcetimer(100);
  g_base.rendered = 0;
  // An undrawn liquid does not scroll either: the first drawn frame below starts from an offset of
  // 0 after these two calls.
  vk_liquid_manage(l, thebase());
  EXPECT_EQ(l->liquidvisible, 0);
  g_base.rendered = 1;
  const struct {
    int frames;
    int x, z;
  } steps[] = {{1, 25600, (-300) & 0xffff}, {2, (25600 * 3) & 0xffff, (-900) & 0xffff}};
  // The offsets add up across the rows and wrap at 65536: after three frames x is 76800 - 65536 =
  // 11264 and z is 65536 - 900 = 64636.
  for (const auto &s : steps) {
    for (int k = 0; k < s.frames; k++) vk_liquid_manage(l, thebase());
    EXPECT_EQ(l->liquidvisible, 1);
    EXPECT_EQ(l->scrolloffsetx, s.x);
    EXPECT_EQ(l->scrolloffsetz, s.z);
  }
  // Setting the same size again still resets the scroll.
  vk_liquid_setsubdiv(l, 2, 2);
  EXPECT_EQ(l->scrolloffsetx, 0);
  // References: free below 0 only.
  vk_liquid_addref(l);
  vk_liquid_free(l);
  EXPECT_TRUE(vk_liquid_islive(l));
  vk_liquid_free(l);
  EXPECT_FALSE(vk_liquid_islive(l));
  vk_liquid_free(l);  // freed: ignored
}

}  // namespace

namespace {

// Values no int holds (from files or scripts) truncate to 0 in the angle steps and the drawing.
TEST_F(ParticleTest, HugeValuesTruncateToZero) {
  // The fraction is cut towards zero on both sides. 2147483520 is the largest float below 2^31, so
  // it is the last one that keeps its value.
  const struct {
    float v;
    int expected;
  } cases[] = {{3.9f, 3}, {-3.9f, -3}, {1e10f, 0}, {-1e10f, 0}, {INFINITY, 0}, {NAN, 0}, {2147483520.0f, 2147483520}};
  for (const auto &k : cases) EXPECT_EQ(vk_particle_toint(k.v), k.expected) << k.v;
  vk_particle_setflag(0, 0, 1);
  // Over 100 ms none of the three gives an angle that fits an int, so each truncates to 0 and the
  // mask keeps 0.
  vk_particle_setrotation(1e30f, -INFINITY, NAN);
  vk_particle_launch(nullptr, 1);
  vk_tparticle *p = first();
  vk_particle_manage(nullptr);
  EXPECT_EQ(p->angx, 0);
  EXPECT_EQ(p->angy, 0);
  EXPECT_EQ(p->angz, 0);
}

// The truncation takes the processor's answer for a float no int holds; the rule it stands for
// compares first. Both agree on the edges of the int range, signed zeros, the least floats, NaNs
// of both signs and payloads, the 4,096 floats each side of 2^31 and of -2^31, and random bit
// patterns.
TEST_F(ParticleTest, TruncationEqualsTheComparingRule) {
  // The lower bound is strict: -2147483648 fits an int, yet the rule gives 0 for it. An x86
  // processor returns that same int for every float out of range, so its answer cannot tell the
  // two apart.
  auto rule = [](float v) { return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : 0; };
  auto frombits = [](uint32_t w) {
    float f;
    memcpy(&f, &w, sizeof f);
    return f;
  };
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.99999994f, -0.99999994f,
                               2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483520.0f,
                               std::nextafter(2147483648.0f, 0.0f), std::nextafter(-2147483648.0f, 0.0f),
                               std::nextafter(2147483648.0f, INFINITY), std::nextafter(-2147483648.0f, -INFINITY),
                               INFINITY, -INFINITY, NAN, -NAN, frombits(0x7f800001u), frombits(0xffc12345u),
                               frombits(1u), frombits(0x80000001u), frombits(0x007fffffu), 8388608.5f, -8388607.5f};
  // Walks away from 2^31 in both directions, where neighbouring floats are 128 apart below and 256
  // above; the signs then give the same walk round -2^31.
  float below = 2147483648.0f, above = 2147483648.0f;
  for (int k = 0; k < 4096; k++) {
    below = std::nextafter(below, 0.0f), above = std::nextafter(above, INFINITY);
    for (float v : {below, above, -below, -above}) values.push_back(v);
  }
  uint32_t seed = 12345;
  for (int k = 0; k < 200000; k++) {
    // Each 32 bit value is taken as a float's bits, so the run also meets NaNs, infinities and
    // numbers below the normal range.
    seed = seed * 1664525u + 1013904223u;
    values.push_back(frombits(seed));
  }
  // Counts every difference, but only the first five are reported one by one.
  int differ = 0;
  for (float v : values)
    if (vk_particle_toint(v) != rule(v) && differ++ < 5) ADD_FAILURE() << v << ": " << vk_particle_toint(v) << " " << rule(v);
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// An emitter written as text (mkemitter's form) and read back by the engine: each statement must
// land in the emitter's field of its name; every statement left out keeps a new emitter's value.
TEST_F(ParticleTest, EmitterTextStatementsReachTheirFields) {
  vk_tparticleemitter *fresh = vk_particle_emitternew();
  // Taken from the engine's own new emitter, so the last check below ties the chunk tool's
  // defaults to it.
  const chunk3dtool::emitterfields defaults = fieldsof(fresh);
  const struct {
    const char *text;
    std::function<void(const vk_tparticleemitter *)> check;
  } cases[] = {
      {"flags collision randomscale lockangz",
       [](const vk_tparticleemitter *e) {
         // Flags named in the statement are 1 and the others 0, including those a new emitter has
         // on; collision, randomscale and lockangz are the first, fifth and tenth int. The bare
         // "flags" in the next row therefore clears them.
         const int32_t want[10] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         for (int k = 0; k < 10; k++) EXPECT_EQ((&e->collision)[k], want[k]) << k;
       }},
      {"flags", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->gravity + e->lockangx + e->randomang, 0); }},
      {"lifecount 750", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->lifecount, 750); }},
      {"maxspeed 0.25", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->maxspeed, 0.25f); }},
      {"locktocamera 1\ncameraheight -12.5",
       [](const vk_tparticleemitter *e) { EXPECT_EQ(e->locktocamera, 1); EXPECT_EQ(e->cameraheight, -12.5f); }},
      {"actor hero\nmodel drop\nmaterial smoke",
       [](const vk_tparticleemitter *e) {
         EXPECT_STREQ(e->actorname, "hero"); EXPECT_STREQ(e->modelname, "drop"); EXPECT_STREQ(e->materialname, "smoke");
       }},
      {"render 9", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->render, 9); }},
      {"map 8 16 32\nsize 2.5",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->mapx, 8); EXPECT_EQ(e->mapy, 16); EXPECT_EQ(e->sizemap, 32); EXPECT_EQ(e->size, 2.5f);
       }},
      {"period 33\nnbparticle 7", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->period, 33); EXPECT_EQ(e->nbparticle, 7); }},
      {"box 1 2 3", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->sizex, 1); EXPECT_EQ(e->sizey, 2); EXPECT_EQ(e->sizez, 3); }},
      {"life 900\npause 100", [](const vk_tparticleemitter *e) { EXPECT_EQ(e->life, 900); EXPECT_EQ(e->pause, 100); }},
      {"vector 1 -2 3\nrotation 4 5 -6",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->vectorx, 1); EXPECT_EQ(e->vectory, -2); EXPECT_EQ(e->vectorz, 3);
         EXPECT_EQ(e->rotationx, 4); EXPECT_EQ(e->rotationy, 5); EXPECT_EQ(e->rotationz, -6);
       }},
      {"color 10 20 30\ncolortime 40\nalphatime 50",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->red, 10); EXPECT_EQ(e->green, 20); EXPECT_EQ(e->blue, 30);
         EXPECT_EQ(e->colortime, 40); EXPECT_EQ(e->alphatime, 50);
       }},
      {"startcolor 1 2 3 4\nendcolor 5 6 7 8",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->startalpha, 1); EXPECT_EQ(e->startred, 2); EXPECT_EQ(e->startgreen, 3); EXPECT_EQ(e->startblue, 4);
         EXPECT_EQ(e->endalpha, 5); EXPECT_EQ(e->endred, 6); EXPECT_EQ(e->endgreen, 7); EXPECT_EQ(e->endblue, 8);
       }},
      {"scale 2 0.5\ngravity 0.075 0.00005 -3",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->startscale, 2); EXPECT_EQ(e->endscale, 0.5f);
         EXPECT_EQ(e->gravityspeed, 0.075f); EXPECT_EQ(e->gravityfactor, 0.00005f); EXPECT_EQ(e->gravityground, -3);
       }},
      {"distancemax 400\npos 0 -5 -280\nsector 3\nang 1 2 3",
       [](const vk_tparticleemitter *e) {
         EXPECT_EQ(e->distancemax, 400); EXPECT_EQ(e->posx, 0); EXPECT_EQ(e->posy, -5); EXPECT_EQ(e->posz, -280);
         EXPECT_EQ(e->emittersector, 3); EXPECT_EQ(e->angx, 1); EXPECT_EQ(e->angy, 2); EXPECT_EQ(e->angz, 3);
       }},
  };
  for (const auto &k : cases) {
    chunk3dtool::pemi p;
    std::string error;
    // Every text gets a comment line before it and a comment behind its last statement, so both
    // places are tested with each row.
    ASSERT_TRUE(emittertool::parseemitter(std::string("; a comment\n") + k.text + "   ; and another\n", &p.fields, &error))
        << k.text << ": " << error;
    // The whole path is used: text to fields, fields to a PEMI, and the PEMI through the engine's
    // loader, so a slip in any of the three shows.
    vk_tparticleemitter *e = vk_particle_emitterload(write(chunk3dtool::mkpemi(p)).c_str());
    ASSERT_NE(e, nullptr) << k.text;
    k.check(e);
    vk_particle_emitterfree(e);
  }
  // What a text does not name stays as a new emitter has it.
  chunk3dtool::emitterfields empty;
  std::string error;
  ASSERT_TRUE(emittertool::parseemitter("\n  ; nothing but a comment\n", &empty, &error));
  expectsame(empty, defaults, "an empty text");
  vk_particle_emitterfree(fresh);
}

// A line the tool cannot take is refused with its number and what is wrong.
TEST_F(ParticleTest, EmitterTextRefusesBadLinesByNumber) {
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"render 9\nspeed 3", "line 2: unknown statement \"speed\""},
      {"flags gravity wobble", "line 1: unknown flag \"wobble\""},
      {"box 1 2", "line 1: box takes 3 numbers"},
      {"period 33 66", "line 1: period takes 1 number"},
      {"period 3.5", "line 1: period: \"3.5\" is not a whole number"},
      {"size big", "line 1: size: \"big\" is not a number"},
      {"size 1e39", "line 1: size: \"1e39\" is not a number"},
      {"size nan", "line 1: size: \"nan\" is not a number"},
      {"nbparticle 99999999999", "line 1: nbparticle: \"99999999999\" is not a whole number"},
      {"\n\nrender 26", "line 3: render: the type is not 0 to 25"},
      {"model", "line 1: model takes one name"},
      {"actor a b", "line 1: actor takes one name"},
  };
  for (const auto &k : cases) {
    chunk3dtool::emitterfields f;
    std::string error;
    EXPECT_FALSE(emittertool::parseemitter(k.text, &f, &error)) << k.text;
    EXPECT_EQ(error, k.error) << k.text;
  }
  chunk3dtool::emitterfields f;
  std::string error;
  // 512 characters are one too many for a text field, which needs room for the ending zero. The
  // engine's setter cuts a long name, while the tool refuses it.
  EXPECT_FALSE(emittertool::parseemitter("material " + std::string(512, 'm'), &f, &error));
  EXPECT_EQ(error, "line 1: material: the name is longer than 511 characters");
}

}  // namespace
