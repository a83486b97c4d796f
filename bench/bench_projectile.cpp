// Projectiles: 256 of them (half ballistic) among 64 living actors over a terrain of 20,000
// triangles, one frame step of all of them per run (a projectile that ends starts again where it
// was fired), beside Bullet's convexSweepTest of a radius-1 sphere over the same per-frame moves
// on a BVH of the same triangles.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_facetree.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_projectile.h"
#include "game/vk_weapon.h"
#include "script/vk_pimimports.h"
#include "world/vk_model.h"
#include "world/vk_octree.h"

namespace {

// The square spans 100 x 20 = 2000 units, from -1000 to 1000 on x and z, and holds 100 x 100 x 2 =
// 20,000 triangles.
constexpr int kside = 100;  // 100 x 100 quads of 20 units, two triangles each
constexpr float kcell = 20.0f;
constexpr int kshots = 256, kactors = 64, kframe = 16;

// The ground's y (pointing down) under (x, z).
float ground(float x, float z) { return 30.0f * std::sin(x * 0.011f) * std::cos(z * 0.007f) + 0.02f * x; }

// Global because the hooks are plain function pointers, which cannot carry a fixture with them.
vk_tscn3d *g_scene = nullptr;

// Adapts the scene's cylinder test to the hook's signature. The world argument is ignored in
// favour of g_scene, and the object and face that were hit are dropped, since the hook has no
// place for them.
int scenetest(vk_tworld3d *, int id, float sx, float sy, float sz, float radius, float *ex, float *ey, float *ez,
              float *nx, float *ny, float *nz) {
  int obj = -1, face = -1;
  return vk_scn3d_testcol3dcylindersrc(g_scene, id, sx, sy, sz, radius, ex, ey, ez, &obj, &face, nx, ny, nz);
}

// The place and angles a shot is fired with. Entry i belongs to shots[i], and restart uses the
// place again.
struct start {
  float pos[3];
  int ang[3];
};

// The terrain comes first, as the actors' hook hands out g_scene and the trial frames at the end
// of level already test against it. Level also records the moves that Bullet later replays.
struct fixture {
  vk_texternplugin *table;
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  btCollisionObject body;
  vk_tbase *base = nullptr;
  vk_tweapon *straight = nullptr, *ballistic = nullptr;
  std::vector<vk_tprojectile *> shots;
  std::vector<start> starts;
  std::vector<std::array<btVector3, 2>> moves;  // the engine's per-frame moves, for Bullet
  int hits = 0;

  fixture() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_octree_install();
    vk_eng3d_install(0, 1000);
    terrain();
    level();
  }
  void terrain() {
    chunk3dtool::scenobject o;
    o.name = "terrain";
    o.collisionid = 1;
    // A radius of 2000 covers the corners, which lie about 1414 from the centre.
    o.sphere = kside * kcell;
    const float half = kside * kcell / 2;
    std::vector<std::array<float, 9>> tris;
    // Points are stored row by row, 101 to a row, because 100 quads need 101 edges.
    for (int v = 0; v <= kside; v++)
      for (int u = 0; u <= kside; u++) {
        float x = u * kcell - half, z = v * kcell - half;
        o.points.push_back({x, ground(x, z), z});
      }
    for (int v = 0; v < kside; v++)
      for (int u = 0; u < kside; u++) {
        // Corners in order round the quad: for u = v = 0 they are 0, 1, 102 and 101. Both
        // triangles share the diagonal from a to c and run round in the same direction.
        int a = v * (kside + 1) + u, b = a + 1, c = a + kside + 2, d = a + kside + 1;
        for (auto tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
          chunk3dtool::scenface f;
          f.flag = 0x1;  // two-sided
          // Taken before the three corners are appended, so face number n starts at entry 3n.
          f.firstpointface = static_cast<int>(o.pointfaces.size());
          o.faces.push_back(f);
          btVector3 p[3];
          std::array<float, 9> t;
          for (int k = 0; k < 3; k++) {
            chunk3dtool::scenpointface pf;
            pf.pointindex = tri[k];
            o.pointfaces.push_back(pf);
            // The same three corners go to the scene object, the plain triangle list and Bullet's
            // mesh, so both sides test identical geometry.
            const auto &q = o.points[static_cast<size_t>(tri[k])];
            p[k] = btVector3(q.x, q.y, q.z);
            t[k * 3] = q.x, t[k * 3 + 1] = q.y, t[k * 3 + 2] = q.z;
          }
          tris.push_back(t);
          mesh.addTriangle(p[0], p[1], p[2]);
        }
      }
    g_scene = loadterrain(o, tris);
    // The constructor builds the tree from the triangles present at that moment, so it has to
    // follow the loop that adds them.
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    body.setCollisionShape(shape.get());
    world.addCollisionObject(&body);
    world.updateAabbs();
  }
  void level() {
    vk_automat_install();
    vk_weapon_link();
    vk_projectile_connect();
    // Works on a copy of the present hooks, so those not replaced below keep their values.
    vk_tactorhooks h = *vk_actor_gethooks();
    // The scene passes through the world pointer under a type it does not have. That holds up here
    // because scenetest ignores its first argument.
    h.getworld3d = [](vk_tbase *) { return reinterpret_cast<vk_tworld3d *>(g_scene); };
    h.worldtestcol3dcylinder = scenetest;
    h.getmodelcolcylinder = [](vk_tmodel *m, float *size, float *radius) { vk_model_getcolcylinder(m, size, radius); };
    vk_actor_sethooks(&h);
    vk_tbaseservices s = {};
    s.actornew = vk_actor_new;
    s.actorfree = vk_actor_free;
    s.actorinstall = vk_actor_install;
    s.actoruninstall = vk_actor_uninstall;
    vk_base_setservices(&s);
    vk_tprojectilehooks p = {};
    p.killlife = [](vk_tautomat *, vk_tautomat *, float, int) {};  // everyone stays alive
    vk_projectile_sethooks(&p);
    base = vk_base_new();
    vk_base_insertmodel(base, "shot");
    vk_base_insertmodel(base, "guard");
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, 0), 4.0f, 2.0f);
    vk_model_setcolcylinder(vk_base_getindexedmodel(base, 1), 100.0f, 20.0f);
    // One generator serves the actors first and the shots after them, so an extra draw anywhere
    // shifts all the places that follow and changes the digest.
    std::mt19937 rng(86);
    // Places stay within 800 of the centre, 200 units inside the terrain's edge.
    std::uniform_real_distribution<float> where(-800, 800);
    for (int i = 0; i < kactors; i++) {
      float x = where(rng), z = where(rng);
      vk_base_insertactor(base, "guard", 1, x, ground(x, z), z, 0, 0, 0);
    }
    vk_base_install(base);
    for (int i = 0; i < kactors; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->colcylinderid = 1;
      vk_actor_createautomat(a);
    }
    straight = vk_weapon_new();
    vk_weapon_setprojectilespeed(straight, 5.0f);  // 80 units a frame
    // A limit this large is meant to leave the end of a shot to what it hits and not to its age,
    // which restart also sets back to 0.
    vk_weapon_setprojectilelife(straight, 1 << 30);
    ballistic = vk_weapon_new();
    // At a frame time of 16 this is 32 units a frame to begin with, against 80 for the straight
    // shots.
    vk_weapon_setprojectilespeed(ballistic, 2.0f);
    vk_weapon_setprojectilegravityspeed(ballistic, 1.0f);
    vk_weapon_setprojectilegravityfactor(ballistic, 0.002f);
    vk_weapon_setprojectilespeedenergylost(ballistic, 2.0f);
    vk_weapon_setprojectilegravityenergylost(ballistic, 4.0f);
    vk_weapon_setprojectilelife(ballistic, 1 << 30);
    std::uniform_int_distribution<int> heading(0, 8191), pitch(-300, 300);
    std::uniform_real_distribution<float> above(60, 120);
    for (int i = 0; i < kshots; i++) {
      float x = where(rng), z = where(rng);
      // The y axis points down, so subtracting 60 to 120 lifts the start above the ground. The
      // braces evaluate from left to right, which keeps the order of the random draws fixed.
      start s = {{x, ground(x, z) - above(rng), z}, {pitch(rng), heading(rng), 0}};
      starts.push_back(s);
      // Even indexes fire straight and odd ones ballistic, 128 of each.
      shots.push_back(vk_projectile_create(0, i % 2 ? ballistic : straight, nullptr, -1, -1, -1, s.pos[0], s.pos[1],
                                           s.pos[2], s.ang[0], s.ang[1], s.ang[2]));
    }
    // Has to come before the trial frames below, as they already step the shots.
    vk_sys_forcetimer(kframe);
    // The moves of a few frames, for Bullet.
    for (int f = 0; f < 8; f++) {
      std::vector<std::array<float, 3>> before;
      // Places are copied before the step because stepping overwrites them.
      for (vk_tprojectile *p : shots) before.push_back({p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]});
      step();
      for (size_t i = 0; i < shots.size(); i++) {
        vk_tprojectile *p = shots[i];
        btVector3 a(before[i][0], before[i][1], before[i][2]), b(p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]);
        // Drops moves of one unit or less, such as those of a shot that has ended and stands
        // still, as nothing is restarted during these frames. At most 8 x 256 = 2048 moves are
        // kept.
        if ((b - a).length2() > 1) moves.push_back({a, b});
      }
    }
  }
  // One frame: every projectile steps; the ended ones start again (not timed).
  void step() {
    // Saves where each shot stands before vk_projectile_manage moves it, so previouspos and pos
    // together span the frame's move.
    for (vk_tprojectile *p : shots) std::memcpy(p->actor.previouspos, p->actor.pos, sizeof p->actor.pos);
    vk_projectile_manage();
  }
  void restart() {
    for (size_t i = 0; i < shots.size(); i++) {
      vk_tprojectile *p = shots[i];
      // Shots still in flight keep their state; those flagged as deleted are counted and fired
      // again in the same object, so the pointers in shots stay valid.
      if (!(p->actor.flags & vk_projectile_flagdeleted)) continue;
      hits++;
      const start &s = starts[i];
      p->actor.flags &= ~static_cast<uint32_t>(vk_projectile_flagdeleted);
      // All three positions return together, so none still holds the place where the shot ended.
      for (float *v : {p->actor.pos, p->actor.previouspos, p->actor.colpos}) std::memcpy(v, s.pos, sizeof s.pos);
      p->age = p->arcelapsed = 0;
      p->arcstartlevel = s.pos[1];
      // Speeds come from the weapon again, since a shot may have ended with other values. A
      // ballistic shot gets back speed 2 and, as half its gravity speed of 1, a vertical speed of
      // 0.5.
      p->speed = p->weapon->projectilespeed;
      p->verticalspeed = p->weapon->projectilegravityspeed * 0.5f;
    }
  }
};

fixture &thefixture() {
  // The first caller pays for the whole setup, including the eight trial frames. Later callers
  // find the shots where the last run left them.
  static fixture f;
  return f;
}

void BM_ProjectileFrame(benchmark::State &state) {
  fixture &f = thefixture();
  if (g_scene == nullptr || g_scene->obj3d[0].octree.nbnode == 0 || f.base == nullptr) {
    state.SkipWithError("no terrain, no octree or no level");
    return;
  }
  // The fixture outlives the run, so the count has to restart here or it would include the ends of
  // earlier repetitions.
  f.hits = 0;
  for (auto _ : state) {
    f.step();
    // Restarting is setup for the next frame and Bullet's loop has nothing like it, so the clock
    // stops meanwhile.
    state.PauseTiming();
    f.restart();
    state.ResumeTiming();
  }
  // A total over all iterations, so it grows with their number.
  state.counters["ended"] = f.hits;
  state.SetItemsProcessed(state.iterations() * kshots);
}
BENCHMARK(BM_ProjectileFrame)->Repetitions(5);

void BM_BulletSweeps(benchmark::State &state) {
  fixture &f = thefixture();
  size_t i = 0;
  int hits = 0;
  btSphereShape ball(1.0f);
  for (auto _ : state) {
    for (int k = 0; k < kshots; k++) {
      // Walks through the recorded moves and wraps at the end. The counter is kept across
      // iterations, so successive batches of 256 sweep different moves; the list must hold at
      // least one.
      const auto &m = f.moves[i++ % f.moves.size()];
      btTransform from(btQuaternion::getIdentity(), m[0]), to(btQuaternion::getIdentity(), m[1]);
      // Needs to be new for each sweep: it keeps the closest hit fraction found so far, and a
      // value left from another sweep would hide farther hits.
      btCollisionWorld::ClosestConvexResultCallback result(m[0], m[1]);
      f.world.convexSweepTest(&ball, from, to, result);
      hits += result.hasHit();
    }
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kshots);
}
BENCHMARK(BM_BulletSweeps)->Repetitions(5);

// A digest of 400 frames of the projectiles (places, speeds, flags and ends), printed by
// --checksum so that a change of the step can be shown to move them the same.
uint32_t framedigest() {
  fixture &f = thefixture();
  uint32_t h = 2166136261u;
  auto mix = [&h](const void *data, size_t n) {
    // Each byte is mixed into the running value and then multiplied, so the order of the data
    // counts as well as its content. Floats go in as raw bytes, and a difference in the last bit
    // shows.
    for (size_t k = 0; k < n; k++) h = (h ^ static_cast<const unsigned char *>(data)[k]) * 16777619u;
  };
  for (int frame = 0; frame < 400; frame++) {
    f.step();
    // Mixed before restart, so the deleted flag and the final place of an ended shot are part of
    // the digest.
    for (vk_tprojectile *p : f.shots) {
      mix(p->actor.pos, sizeof p->actor.pos);
      mix(&p->actor.flags, sizeof p->actor.flags);
      mix(&p->speed, sizeof p->speed);
      mix(&p->verticalspeed, sizeof p->verticalspeed);
    }
    f.restart();
  }
  // The number of ends goes in last. It counts from the fixture's creation, as no benchmark has
  // run in this mode.
  mix(&f.hits, sizeof f.hits);
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  // Handled before the benchmark library sees the arguments, and recognised only in first
  // position.
  if (argc > 1 && std::strcmp(argv[1], "--checksum") == 0) {
    // Kept in a variable because the printed count of ends is filled in by this call, and the
    // order in which printf's arguments are evaluated is not fixed.
    uint32_t digest = framedigest();
    std::printf("frame digest: %08x (%d ended)\n", static_cast<unsigned>(digest), thefixture().hits);
    return 0;
  }
  // Bullet's time is divided by the engine's. Both benchmarks handle 256 moves per iteration, so
  // the times of one iteration can be compared directly.
  return vk_bench_ratiomain(argc, argv, "BM_BulletSweeps", "BM_ProjectileFrame",
                            "Bullet sweeps / projectile steps time ratio (above 1: the engine is faster): %.2f\n");
}
