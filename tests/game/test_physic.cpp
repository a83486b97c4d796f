// Physics bodies in an installed level, stepped by the level's frame: the body of a hidden actor
// against the numpy model (tests/tools/physicmodel.py) under a forced timer (rest on the floor, a
// fall from rest and its landing, the air drag and the ground's, gravity changed during a fall),
// what a displayed actor's body does not do, and the script operations with null bodies.
#include <gtest/gtest.h>

#include <sstream>

#ifdef VK_TEST_BULLETFCL
#include <btBulletDynamicsCommon.h>
#endif

#include "game/test_pathfixture.h"
#include "game/test_projectilefixture.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace vk_projectiletest;

class PhysicTest : public ProjectileFixture {
 protected:
  std::vector<placed> actors() override {
    return {{"crate", guardmodel, 0, 200, 0}, {"wall", guardmodel, 200, 200, 200}};
  }
  // One frame of the level's automaton step, which steps the bodies first.
  void step(int t) {
    vk_sys_forcetimer(t);
    base->flags &= ~static_cast<int32_t>(vk_base_flagautomatsdone);
    vk_base_forcemanageautomat(base);
  }
};

struct fallcase {
  const char *name;
  float y;                 // the actor's start, above the floor at y 200
  float vx, vz;            // its current velocity
  int gravityframe;        // the frame before which the gravity becomes 0.005, -1 never
  std::vector<int> times;  // frame times, repeated
};

TEST_F(PhysicTest, BodiesFollowTheModel) {
  const std::vector<fallcase> cases = {
      {"rest on the floor", 200, 0, 0, -1, {16}},
      {"a step less than 80 above the floor follows it", 150, 0, 0, -1, {16}},
      {"fall from rest and landing", -100, 0, 0, -1, {16}},
      {"fall with uneven frames", -110, 0, 0, -1, {7, 33, 16, 50, 12}},
      {"air drag", -110, 0.3f, -0.2f, -1, {16, 33}},
      {"ground drag", 200, 0.2f, 0.05f, -1, {16, 7}},
      {"gravity changed during the fall", -110, 0, 0, 12, {16}},
  };
  const int nbframe = 60;
  vk_tactor *crate = actor(0);
  std::ostringstream input;
  input.precision(9);
  std::vector<std::string> engine;
  for (const fallcase &c : cases) {
    vk_tphysic *body = vk_physic_new();
    vk_physic_setactor(body, crate);
    vk_actor_setdisplayoff(crate);
    crate->pos[0] = crate->pos[2] = crate->colpos[0] = crate->colpos[2] = 0;
    crate->pos[1] = crate->colpos[1] = c.y;  // the ground of its last test: where it stands
    body->currentvelocity[0] = c.vx, body->currentvelocity[1] = c.vz;
    input << "B 0 " << c.y << " 0 200 " << c.y << " -80 0.002\nV " << c.vx << " " << c.vz << "\n";
    for (int f = 0; f < nbframe; f++) {
      if (f == c.gravityframe) {
        vk_physic_setgravity(body, 0.005f);
        input << "G 0.005\n";
      }
      const int t = c.times[f % c.times.size()];
      input << "F " << t << "\n";
      step(t);
      std::ostringstream line;
      line.precision(9);
      line << c.name << ": " << crate->pos[0] << " " << crate->pos[1] << " " << crate->pos[2] << " "
           << ((body->flags & vk_physic_flagfalling) ? 1 : 0) << " " << body->lastfallheight << " "
           << body->currentvelocity[0] << " " << body->currentvelocity[1] << " " << body->fallelapsed;
      engine.push_back(line.str());
    }
    vk_physic_free(body);
    EXPECT_EQ(crate->physic.get(), nullptr) << "freeing the body clears the actor's";
  }
  std::vector<std::string> model = vk_testpath::runmodel("physicmodel.py", "", input.str());
  ASSERT_EQ(model.size(), engine.size());
  bool fell = false, landed = false;
  for (size_t k = 0; k < model.size(); k++) {
    std::istringstream m(model[k]), e(engine[k].substr(engine[k].find(": ") + 2));
    float mv[8], ev[8];
    for (int i = 0; i < 8; i++) m >> mv[i], e >> ev[i];
    for (int i = 0; i < 8; i++) {
      const float tolerance = i == 5 || i == 6 ? 1e-6f : i == 7 || i == 3 ? 0.0f : 1e-3f * (1 + std::fabs(mv[i]));
      EXPECT_NEAR(ev[i], mv[i], tolerance) << engine[k] << " | model " << model[k] << " (value " << i << ")";
    }
    fell |= mv[3] != 0;
    landed |= mv[4] < -200;
  }
  EXPECT_TRUE(fell);
  EXPECT_TRUE(landed) << "a fall from more than 200 above the floor lands with a negative height";
}

#ifdef VK_TEST_BULLETFCL
// A hidden actor's body dropped from rest beside a Bullet sphere dropped onto a plane at the same
// floor under the body's acceleration (twice its gravity, per millisecond squared) in steps of the
// same 16 ms: the body lands within two frames of the sphere from 100 to 5,000 units up (its fall
// is counted a frame late), at the floor, with the fall's height as its last one. Drops of more
// than the room's 400 units land on the ceiling's top from above.
TEST_F(PhysicTest, DropsLandBesideBulletSpheres) {
  struct dropcase {
    float height, gravity;
  };
  const std::vector<dropcase> cases = {{100, 0.002f},  {280, 0.002f},   {1000, 0.002f}, {2500, 0.002f},
                                       {5000, 0.002f}, {1000, 0.0005f}, {5000, 0.004f}};
  const int frame = 16;
  vk_tactor *crate = actor(0);
  for (const dropcase &c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.height << " with gravity " << c.gravity);
    const float floor = c.height < 300 ? 200 : -200;
    // Bullet: y up, the floor plane at -floor, a sphere of radius 1 whose bottom starts at the height.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -2.0f * c.gravity * 1e6f, 0));
    btStaticPlaneShape plane(btVector3(0, 1, 0), -floor);
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &plane));
    world.addRigidBody(&ground);
    btSphereShape ball(1.0f);
    btVector3 inertia;
    ball.calculateLocalInertia(1.0f, inertia);
    btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, -floor + c.height + 1, 0)));
    btRigidBody sphere(btRigidBody::btRigidBodyConstructionInfo(1.0f, &motion, &ball, inertia));
    sphere.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&sphere);
    // The engine: the body's actor standing at the drop's top, on a floor found below it.
    vk_tphysic *body = vk_physic_new();
    vk_physic_setactor(body, crate);
    vk_physic_setgravity(body, c.gravity);
    vk_actor_setdisplayoff(crate);
    crate->pos[0] = crate->pos[2] = crate->colpos[0] = crate->colpos[2] = 0;
    crate->pos[1] = crate->colpos[1] = floor - c.height;
    crate->colpos[1] = floor;
    int bulletlanded = -1, enginelanded = -1;
    for (int f = 0; f < 400 && (bulletlanded < 0 || enginelanded < 0); f++) {
      world.stepSimulation(frame / 1000.0f, 1, frame / 1000.0f);
      float bottom = sphere.getCenterOfMassPosition().y() - 1.0f;
      if (bulletlanded < 0 && bottom <= -floor + 0.05f) bulletlanded = f;
      bool falling = (body->flags & vk_physic_flagfalling) != 0;
      step(frame);
      if (enginelanded < 0 && f > 0 && falling && !(body->flags & vk_physic_flagfalling)) enginelanded = f;
    }
    ASSERT_GE(bulletlanded, 0);
    ASSERT_GE(enginelanded, 0) << "the body never landed; it is at " << crate->pos[1];
    EXPECT_LE(std::abs(enginelanded - bulletlanded), 2) << "engine frame " << enginelanded << ", Bullet's "
                                                        << bulletlanded;
    EXPECT_EQ(crate->pos[1], floor);
    EXPECT_NEAR(body->lastfallheight, -c.height, 1e-3f * c.height);
    world.removeRigidBody(&sphere);
    world.removeRigidBody(&ground);
    vk_physic_free(body);
  }
}
#endif

TEST_F(PhysicTest, DisplayedActorsBodiesRest) {
  vk_tactor *crate = actor(0), *wall = actor(1);
  crate->colcylinderid = wall->colcylinderid = 1;
  vk_tphysic *body = vk_physic_new();
  EXPECT_EQ(body->flags, vk_physic_flagenabled);
  EXPECT_EQ(body->heightoffset, -80.0f);
  vk_physic_setactor(body, crate);
  EXPECT_EQ(vk_actor_getphysic(crate), body);
  // The other one has a body of its own, which a displayed actor keeps still.
  vk_tphysic *other = vk_physic_new();
  vk_physic_setactor(other, wall);
  vk_actor_setdisplayon(wall);
  // Displayed, high above the floor and overlapping another displayed actor: nothing moves.
  vk_actor_setdisplayon(crate);
  crate->pos[1] = -100;
  wall->pos[0] = crate->pos[0] + 5, wall->pos[1] = -100, wall->pos[2] = crate->pos[2];
  for (int f = 0; f < 5; f++) step(16);
  EXPECT_EQ(crate->pos[1], -100.0f);
  EXPECT_EQ(wall->pos[0], crate->pos[0] + 5);
  EXPECT_EQ(body->flags & vk_physic_flagfalling, 0);
  // Hidden: it falls and pushes the displayed actor it overlaps apart.
  vk_actor_setdisplayoff(crate);
  step(16);
  step(16);
  EXPECT_NE(body->flags & vk_physic_flagfalling, 0);
  EXPECT_GT(wall->pos[0] - crate->pos[0], 5.0f);
  EXPECT_NE(wall->flags & vk_actor_flagforcecollision, 0u);
  // Detached by a null actor: the actor lets it go.
  vk_physic_setactor(body, nullptr);
  EXPECT_EQ(vk_actor_getphysic(crate), nullptr);
  EXPECT_EQ(vk_physic_getactor(body), nullptr);
  vk_physic_free(body);
  vk_physic_free(other);
  EXPECT_EQ(vk_actor_getphysic(wall), nullptr);
}

const char *kBodies = R"(
class bodies
import morvelanvk.vk_physic
var body void 0
var type int 0
var gravity float 0.0
make:
  callcfunction vk_physic_new
  mov body, $a0
  callcfunction vk_physic_settype, body, 3
  callcfunction vk_physic_gettype, body
  mov type, $d0
  callcfunction vk_physic_setgravity, body, 0.004
  callcfunction vk_physic_getgravity, body
  mov gravity, $f0
  callcfunction vk_physic_addref, body
  callcfunction vk_physic_free, body
  callcfunction vk_physic_free, body
  end
bad:
  callcfunction vk_physic_free, 0
  callcfunction vk_physic_addref, 0
  callcfunction vk_physic_getref, 0
  callcfunction vk_physic_getactor, 0
  callcfunction vk_physic_setactor, 0, 0
  callcfunction vk_physic_gettype, 0
  callcfunction vk_physic_settype, 0, 1
  callcfunction vk_physic_getgravity, 0
  callcfunction vk_physic_setgravity, 0, 1.0
  callcfunction vk_physic_getparentclass, 0
  callcfunction vk_physic_setparentclass, 0, 0, 0
  end
)";

TEST_F(PhysicTest, ScriptOperationsAndNullBodies) {
  vk_pim_install();
  vk_plugin_callbackinsert("vk_pim_importcb", vk_physic_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(kBodies);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string printed = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "make"), 0, 0.0f, nullptr); });
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  EXPECT_EQ(vk_pim_getvariableint(vk_pim_getnamedvariable(c, "type")), vk_physic_typerigidbodyfull);
  EXPECT_FLOAT_EQ(vk_pim_getvariablefloat(vk_pim_getnamedvariable(c, "gravity")), 0.004f);
  printed = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "bad"), 0, 0.0f, nullptr); });
  EXPECT_EQ(vk_test_executionerrors(printed), 11u) << printed;
  // A body released twice (the script's "make" freed its own): one line, nothing touched.
  vk_tphysic *body = vk_physic_new();
  vk_physic_free(body);
  printed = vk_test_capture([&] {
    vk_physic_free(body);
    vk_physic_settype(body, 2);
    EXPECT_EQ(vk_physic_getgravity(body), 0.0f);
  });
  EXPECT_NE(printed.find("vk_physic_free() error: not a physics body, or already released."), std::string::npos)
      << printed;
  vk_pim_freelink(c);
  vk_pim_uninstall();
  vk_pim_setdebugger(nullptr);
}

}  // namespace
