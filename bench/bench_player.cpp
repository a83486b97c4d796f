// Players: 64 of them walking over a terrain of 20,000 triangles, one frame step of all of them per
// run (16 ms frames: their automatons, the player step, the horizontal move with its ground probe),
// driven through the same inputs (walk forward, a turn for 20 frames in every 60), beside Bullet's
// kinematic character controller (a capsule of radius 16 and height 48, up axis y, 1/60 s steps) on
// a BVH of the same triangles. A player or capsule that walks off the terrain starts again from its
// place (not timed).
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "bench_terrain.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_player.h"
#include "script/vk_pimimports.h"
#include "world/vk_model.h"
#include "world/vk_octree.h"

namespace {

using namespace benchterrain;

constexpr int kplayers = 64, kframe = 16;
// Walkers are sent back 100 units before the terrain ends. Starting places are drawn another 100
// units further in, so nobody begins at the limit.
constexpr float kedge = khalf - 100.0f;

// The input of a frame: walk forward, and for 20 frames in every 60 turn as well.
int turning(long frame) { return frame % 60 < 20 ? 1 : 0; }

// One starting place, shared by the player and the capsule of the same index. The angle counts
// 8192 steps to a full turn.
struct start {
  float x, z;
  int angy;
};

// Both worlds live here, built from the same triangles and starts. The member order matters: the
// dispatcher takes the address of config, and world takes those of dispatcher, broadphase and
// config, so these must be constructed before it and destroyed after it.
struct fixture {
  vk_texternplugin *table;
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghostpairs;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  btCapsuleShape capsule{16.0f, 48.0f};
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
  std::vector<float> headings;  // the capsules' headings in radians
  vk_tbase *base = nullptr;
  std::vector<vk_tactor *> actors;
  std::vector<vk_tplayer *> players;
  std::vector<start> starts;
  // Two counters, so that the engine and Bullet each go through the turning cycle from frame 0,
  // whichever benchmark runs first.
  long frame = 0, bulletframe = 0;
  int restarts = 0;

  fixture() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_eng3d_install(0, 1000);
    terrain();
    // A fixed seed gives the same places and headings in every process. The braces below evaluate
    // their draws from left to right, so the sequence x, z, heading is fixed too.
    std::mt19937 rng(85);
    std::uniform_real_distribution<float> where(-kedge + 100, kedge - 100);
    std::uniform_int_distribution<int> heading(0, 8191);
    for (int i = 0; i < kplayers; i++) starts.push_back({where(rng), where(rng), heading(rng)});
    level();
    bullet();
  }
  // The ghosts and the body are declared after world and so are destroyed before it. Taking them
  // out first keeps the world from holding pointers to dead objects.
  ~fixture() {
    for (auto &g : ghosts) world.removeCollisionObject(g.get());
    world.removeCollisionObject(&body);
  }
  void terrain() {
    std::vector<std::array<float, 9>> tris;
    load(tris, mesh);
    // The shape refers to mesh without copying it, so mesh has to be filled before this and must
    // outlive the shape.
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    // The terrain meets all groups except other static objects.
    world.addCollisionObject(&body, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  }
  void level() {
    usehooks();
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    // The actor functions are handed over before the base is created and any actor is inserted;
    // the remaining slots of the table stay null.
    vk_base_setservices(&s);
    vk_automat_install();
    vk_player_install();
    base = vk_base_new();
    vk_base_insertmodel(base, "hero");
    // The height of 48 and the radius of 16 are the numbers given to Bullet's capsule. Change both
    // together or the two sides no longer walk with comparable bodies.
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, 0), 48.0f, 16.0f);
    for (const start &s : starts) {
      vk_base_insertactor(base, "hero", 0, s.x, ground(s.x, s.z), s.z, 0, s.angy, 0);
      // The actor just inserted is the last one, hence the count minus one.
      vk_tactor *a = vk_base_getindexedactor(base, vk_base_getnbactor(base) - 1);
      vk_actor_setfield(a, vk_field_new());
      vk_field_insertkey(vk_actor_getfield(a), "sleep", "0", "bool");
    }
    vk_base_install(base);
    for (int i = 0; i < kplayers; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->colcylinderid = 1;
      // Actors, players and starts share one index, which restart relies on to find the place an
      // actor belongs to.
      actors.push_back(a);
      vk_tplayer *p = vk_actor_createplayer(a);
      // The forward key is pressed once here; step changes just the turn key.
      vk_player_setkeyup(p, 1);
      players.push_back(p);
    }
  }
  void bullet() {
    // The callback has to be in place before the ghosts are added, since it is what fills their
    // own lists of overlapping pairs, and the controllers use those lists.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostpairs);
    for (const start &s : starts) {
      auto ghost = std::make_unique<btPairCachingGhostObject>();
      ghost->setCollisionShape(&capsule);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      btTransform t = btTransform::getIdentity();
      // Bullet's y axis points up, so the ground height changes sign. A capsule of height 48 has a
      // half sphere of radius 16 at each end, so its centre is 48 / 2 + 16 = 40 above its lowest
      // point, and the 40 sets it on the ground.
      t.setOrigin(btVector3(s.x, -ground(s.x, s.z) + 40.0f, s.z));
      ghost->setWorldTransform(t);
      auto controller =
          std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 18.0f, btVector3(0, 1, 0));
      controller->setGravity(btVector3(0, -300.0f, 0));
      // The mask leaves out the character group, so capsules do not collide with one another.
      world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                               btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
      // Engine angle steps become radians: 2048 of 8192 is a quarter turn, about 1.57.
      headings.push_back(s.angy * 6.28318530718f / 8192.0f);
      ghosts.push_back(std::move(ghost));
      controllers.push_back(std::move(controller));
    }
    world.updateAabbs();
  }
  // One engine frame: the automatons and their players.
  void step() {
    // The same turn value goes to all players. Frames 0 to 19 turn, 20 to 59 go straight, and
    // frame 60 turns again.
    int turn = turning(frame++);
    for (vk_tplayer *p : players) vk_player_setkeyturny(p, turn);
    // The flag is cleared ahead of the call, so a value left by the previous frame does not carry
    // over into this one.
    base->flags &= ~static_cast<int32_t>(vk_base_flagautomatsdone);
    vk_base_forcemanageautomat(base);
  }
  // Players near the edge go back to their start (not timed).
  void restart() {
    for (int i = 0; i < kplayers; i++) {
      vk_tactor *a = actors[static_cast<size_t>(i)];
      // An actor stays as long as both x and z are within the limit; height plays no part.
      if (std::fabs(a->pos[0]) < kedge && std::fabs(a->pos[2]) < kedge) continue;
      const start &s = starts[static_cast<size_t>(i)];
      vk_actor_setpos(a, s.x, ground(s.x, s.z), s.z);
      vk_actor_resetpos(a);
      restarts++;
    }
  }
  // One Bullet frame: every capsule walks along its heading (turning as the players do).
  void bulletstep() {
    int turn = turning(bulletframe++);
    for (size_t i = 0; i < controllers.size(); i++) {
      // A turning frame adds 0.05 radians, so the 20 turning frames of a cycle add up to 1 radian.
      headings[i] += turn * 0.05f;
      // Heading 0 walks towards negative z. The vector is the distance for one step, 3 units, not
      // a speed per second.
      controllers[i]->setWalkDirection(btVector3(std::sin(headings[i]), 0, -std::cos(headings[i])) * 3.0f);
      // The world is a plain collision world without a dynamics step, so nothing else would call
      // the controllers' update.
      controllers[i]->updateAction(&world, 1.0f / 60.0f);
    }
  }
  void bulletrestart() {
    for (size_t i = 0; i < ghosts.size(); i++) {
      btVector3 o = ghosts[i]->getWorldTransform().getOrigin();
      if (std::fabs(o.x()) < kedge && std::fabs(o.z()) < kedge) continue;
      const start &s = starts[i];
      // Only the place is reset. The heading goes on from its present value, so the capsule leaves
      // its start in a new direction.
      controllers[i]->warp(btVector3(s.x, -ground(s.x, s.z) + 40.0f, s.z));
      restarts++;
    }
  }
};

fixture &thefixture() {
  // Built on first use and shared by both benchmarks and all repetitions, so places and frame
  // counters carry on from one to the next. Construction happens outside the timed loops.
  static fixture f;
  return f;
}

void BM_PlayerFrame(benchmark::State &state) {
  fixture &f = thefixture();
  // Without these checks a failed setup would be timed as a very fast frame.
  if (scene() == nullptr || scene()->obj3d[0].octree.nbnode == 0 || f.players.size() != kplayers ||
      f.players.back() == nullptr) {
    state.SkipWithError("no terrain, no octree or no players");
    return;
  }
  // The frame time is forced to 16, so a step does not depend on how long the previous one really
  // took. Bullet's side needs no such call, as its time step is an argument.
  vk_sys_forcetimer(kframe);
  runframes(
      state, kplayers, f.restarts, [&] { f.step(); }, [&] { f.restart(); });
}
BENCHMARK(BM_PlayerFrame)->Repetitions(5);

void BM_BulletCharacters(benchmark::State &state) {
  fixture &f = thefixture();
  runframes(
      state, kplayers, f.restarts, [&] { f.bulletstep(); }, [&] { f.bulletrestart(); });
}
BENCHMARK(BM_BulletCharacters)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  // The first name is the numerator of the printed ratio, the second the denominator; swapping
  // them would turn the meaning of the message round.
  return vk_bench_ratiomain(argc, argv, "BM_BulletCharacters", "BM_PlayerFrame",
                            "Bullet character steps / player steps time ratio (above 1: the engine is faster): %.2f\n");
}
