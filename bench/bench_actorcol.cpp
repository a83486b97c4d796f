// Actor collision: the horizontal move with its ground probe (vk_actor_testcol2d) of 256 actors
// walking over a terrain of 20,000 triangles in console mode, one move of each per run, beside
// Bullet's convexSweepTest of a radius-16 sphere over the same moves and a downward probe of the
// same radius (on a BVH of the same triangles), and Irrlicht's getCollisionResultPosition (an
// ellipsoid of radii 16, 24, 16 sliding along the same moves with gravity, on an octree triangle
// selector of the same triangles). An actor that walks off the terrain starts again (not timed).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <irrlicht/irrlicht.h>

#include <algorithm>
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
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "world/vk_model.h"
#include "world/vk_octree.h"

namespace {

using namespace benchterrain;

constexpr int kactors = 256;
constexpr float kstep = 8.0f;  // units a move
constexpr float kedge = khalf - 100.0f;

struct walker {
  float x, z, dx, dz;
};

struct fixture {
  vk_texternplugin *table;
  std::vector<std::array<float, 9>> tris;
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  vk_tbase *base = nullptr;
  std::vector<vk_tactor *> actors;
  std::vector<walker> starts;
  std::vector<std::array<float, 3>> bullet, irrlicht;  // each peer's walkers (Bullet's y up)
  int restarts = 0;

  fixture() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_eng3d_install(0, 1000);
    terrain();
    std::mt19937 rng(81);
    std::uniform_real_distribution<float> where(-kedge + 100, kedge - 100);
    std::uniform_real_distribution<float> heading(0, 6.2831853f);
    for (int i = 0; i < kactors; i++) {
      float h = heading(rng);
      starts.push_back({where(rng), where(rng), kstep * std::sin(h), -kstep * std::cos(h)});
      const walker &w = starts.back();
      bullet.push_back({w.x, -ground(w.x, w.z) + 16.0f, w.z});
      irrlicht.push_back({w.x, -ground(w.x, w.z) + 24.0f, w.z});
    }
    level();
  }
  ~fixture() { world.removeCollisionObject(&body); }
  void terrain() {
    load(tris, mesh);
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    world.addCollisionObject(&body);
    world.updateAabbs();
  }
  void level() {
    usehooks();
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    vk_base_setservices(&s);
    base = vk_base_new();
    vk_base_insertmodel(base, "walker");
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, 0), 48.0f, 16.0f);
    for (const walker &w : starts) vk_base_insertactor(base, "walker", 0, w.x, ground(w.x, w.z), w.z, 0, 0, 0);
    vk_base_install(base);
    for (int i = 0; i < kactors; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->colcylinderid = 2;  // the actors do not meet each other, only the terrain
      vk_actor_resetpos(a);
      actors.push_back(a);
    }
  }
  // One move of every actor: its horizontal move and ground probe; it then stands on the ground.
  void step() {
    for (size_t i = 0; i < actors.size(); i++) {
      vk_tactor *a = actors[i];
      const walker &w = starts[i];
      std::memcpy(a->previouspos, a->pos, sizeof a->pos);
      a->pos[0] += w.dx;
      a->pos[2] += w.dz;
      vk_actor_testcol2d(a, 1, -24.0f, 16.0f, 16.0f);
      a->pos[0] = a->colpos[0], a->pos[1] = a->colpos[1], a->pos[2] = a->colpos[2];
    }
  }
  void restart() {
    for (size_t i = 0; i < actors.size(); i++) {
      vk_tactor *a = actors[i];
      if (std::fabs(a->pos[0]) < kedge && std::fabs(a->pos[2]) < kedge) continue;
      const walker &w = starts[i];
      vk_actor_setpos(a, w.x, ground(w.x, w.z), w.z);
      vk_actor_resetpos(a);
      restarts++;
    }
  }
  // Peer walkers off the terrain start again.
  void restartpeer(std::vector<std::array<float, 3>> &walkers, float above) {
    for (size_t i = 0; i < walkers.size(); i++) {
      auto &p = walkers[i];
      if (std::fabs(p[0]) < kedge && std::fabs(p[2]) < kedge) continue;
      const walker &w = starts[i];
      p = {w.x, -ground(w.x, w.z) + above, w.z};
      restarts++;
    }
  }
};

fixture &thefixture() {
  static fixture f;
  return f;
}

void BM_ActorTestcol2d(benchmark::State &state) {
  fixture &f = thefixture();
  if (scene() == nullptr || scene()->obj3d[0].octree.nbnode == 0 || f.actors.size() != kactors) {
    state.SkipWithError("no terrain, no octree or no actors");
    return;
  }
  runframes(
      state, kactors, f.restarts, [&] { f.step(); }, [&] { f.restart(); });
}
BENCHMARK(BM_ActorTestcol2d)->Repetitions(5);

// A sphere sweep along each move, then a downward sweep of the same sphere onto the ground.
void BM_BulletSweeps(benchmark::State &state) {
  fixture &f = thefixture();
  btSphereShape ball(16.0f);
  int hits = 0;
  auto step = [&] {
    for (size_t i = 0; i < f.bullet.size(); i++) {
      auto &p = f.bullet[i];
      btVector3 from(p[0], p[1] + 8.0f, p[2]), to(p[0] + f.starts[i].dx, p[1] + 8.0f, p[2] + f.starts[i].dz);
      btCollisionWorld::ClosestConvexResultCallback move(from, to);
      f.world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), from),
                              btTransform(btQuaternion::getIdentity(), to), move);
      btVector3 at = move.hasHit() ? from.lerp(to, move.m_closestHitFraction) : to;
      btVector3 below = at - btVector3(0, 200.0f, 0);
      btCollisionWorld::ClosestConvexResultCallback probe(at, below);
      f.world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), at),
                              btTransform(btQuaternion::getIdentity(), below), probe);
      hits += probe.hasHit();
      btVector3 end = probe.hasHit() ? at.lerp(below, probe.m_closestHitFraction) : at;
      p = {end.x(), end.y(), end.z()};
    }
  };
  runframes(state, kactors, f.restarts, step, [&] { f.restartpeer(f.bullet, 16.0f); });
  state.counters["grounded"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletSweeps)->Repetitions(5);

void BM_IrrlichtResponse(benchmark::State &state) {
  using namespace irr;
  fixture &f = thefixture();
  IrrlichtDevice *device = createDevice(video::EDT_NULL);
  // One buffer holds 65,536 vertices at most: the triangles go into buffers of 21,000 vertices.
  scene::SMesh *mesh = new scene::SMesh();
  for (size_t first = 0; first < f.tris.size(); first += 7000) {
    scene::SMeshBuffer *b = new scene::SMeshBuffer();
    for (size_t k = first; k < std::min(first + 7000, f.tris.size()); k++)
      for (int v : {0, 2, 1}) {  // turned to face up: Irrlicht meets front faces only
        b->Indices.push_back(static_cast<u16>(b->Vertices.size()));
        const auto &t = f.tris[k];
        b->Vertices.push_back(video::S3DVertex(t[3 * v], -t[3 * v + 1], t[3 * v + 2], 0, 1, 0, 0, 0, 0));
      }
    b->recalculateBoundingBox();
    mesh->addMeshBuffer(b);
    b->drop();
  }
  mesh->recalculateBoundingBox();
  scene::ISceneManager *smgr = device->getSceneManager();
  scene::ITriangleSelector *selector = smgr->createOctreeTriangleSelector(mesh, nullptr, 32);
  scene::ISceneCollisionManager *collision = smgr->getSceneCollisionManager();
  auto step = [&] {
    for (size_t i = 0; i < f.irrlicht.size(); i++) {
      auto &p = f.irrlicht[i];
      core::triangle3df triangle;
      core::vector3df hit;
      bool falling = false;
      scene::ISceneNode *node = nullptr;
      core::vector3df end = collision->getCollisionResultPosition(
          selector, core::vector3df(p[0], p[1], p[2]), core::vector3df(16, 24, 16),
          core::vector3df(f.starts[i].dx, 0, f.starts[i].dz), triangle, hit, falling, node, 0.0005f,
          core::vector3df(0, -10.0f, 0));
      p = {end.X, end.Y, end.Z};
    }
  };
  runframes(state, kactors, f.restarts, step, [&] { f.restartpeer(f.irrlicht, 24.0f); });
  selector->drop();
  mesh->drop();
  device->drop();
}
BENCHMARK(BM_IrrlichtResponse)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiomain(argc, argv, "BM_IrrlichtResponse", "BM_ActorTestcol2d",
                            "Irrlicht responses / actor horizontal moves time ratio (above 1: the engine is faster): "
                            "%.2f\n");
}
