// 256 automatons sent across a level by movetopos messages, following its path-finding graph (a
// 16 x 16 grid of way points 100 units apart, 8 neighbours, the way table filled from Boost.Graph's
// Dijkstra), beside Detour's crowd moving 256 agents to the same targets on a navigation mesh of
// the level's floor triangles. Each agent, on arrival, is sent to its next target; both sides step
// 16 ms frames. The measure is agent updates per second: one automaton frame against one agent's
// share of the crowd's update. The crowd keeps its agents apart (separation) as the automatons'
// frame tests every pair of actors; it steers without obstacle avoidance, which the automatons
// have not either.
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_automat.h"
#include "game/vk_pathfind.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"

namespace {

constexpr int kside = 16;        // way points a side
constexpr float kspacing = 100;  // between way points
constexpr int kagents = 256;
constexpr int ktargets = 1024;
constexpr float karrival = 60;  // arrival distance of both sides
constexpr int kcells = 32;      // floor cells a side, two triangles each
constexpr float kcell = kspacing * (kside - 1) / kcells;

// One actor of the benchmark's level: a flat floor at y = 0, one message slot.
struct actor {
  float pos[3];
  float previous[3];
  int ang[3];
  vk_ref<vk_tautomat> automat;
  int hasmessage;
  int type, priority, id;
  uint32_t slots[16];
  int target;  // index of its current target
};

struct level;
level *g_level = nullptr;
int64_t g_arrivals[2];  // automatons, crowd agents

struct level {
  vk_texternplugin *table = nullptr;
  vk_tpathfind *graph = nullptr;
  gamechunktool::graph g;
  std::vector<std::array<float, 3>> targets;
  actor *actors = nullptr;  // in the engine's low memory, as references to them need
  std::vector<vk_tautomat *> automatons;
  // Detour
  dtNavMesh *nav = nullptr;
  dtNavMeshQuery *query = nullptr;
  dtCrowd *crowd = nullptr;
  std::vector<int> crowdtarget;

  level() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 128 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    std::mt19937 random(84);
    for (int z = 0; z < kside; z++)
      for (int x = 0; x < kside; x++) {
        gamechunktool::graphnode n;
        n.name = "wp" + std::to_string(z * kside + x);
        n.pos[0] = kspacing * x, n.pos[1] = 0, n.pos[2] = kspacing * z;
        n.radius = 50;
        g.nodes.push_back(n);
      }
    for (int z = 0; z < kside; z++)
      for (int x = 0; x < kside; x++)
        for (int dz = -1; dz <= 1; dz++)
          for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, nz = z + dz;
            if ((dx || dz) && nx >= 0 && nz >= 0 && nx < kside && nz < kside)
              g.nodes[z * kside + x].links.push_back({nz * kside + nx, 25});
          }
    gamechunktool::dijkstraways(g);
    g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 3));
    std::string name = "/tmp/bench_automatmove_" + std::to_string(getpid()) + ".chk";
    mtrdtool::writefile(name.c_str(), gamechunktool::pathchunk(g));
    graph = vk_pathfind_load(name.c_str());
    std::remove(name.c_str());
    std::uniform_real_distribution<float> across(0, kspacing * (kside - 1));
    for (int k = 0; k < ktargets; k++) targets.push_back({across(random), 0, across(random)});
    g_level = this;
    installautomatons(random);
    buildnavmesh();
    buildcrowd();
  }

  // Next target of agent i after target k: the targets are shared, each agent strides its own way.
  static int nexttarget(int i, int k) { return (k + 7 + i % 5) % ktargets; }

  void installautomatons(std::mt19937 &random) {
    vk_automat_sethooks(hooks());
    vk_automat_setmessageid(1);
    actors = static_cast<actor *>(vk_mem_clearalloc(static_cast<int>(sizeof(actor)) * kagents, VK_HERE));
    std::uniform_real_distribution<float> across(0, kspacing * (kside - 1));
    for (int i = 0; i < kagents; i++) {
      actor &a = actors[i];
      a.pos[0] = a.previous[0] = across(random), a.pos[2] = a.previous[2] = across(random);
      a.target = i % ktargets;
      vk_tautomat *t = vk_automat_new();
      vk_automat_setptractor(t, reinterpret_cast<vk_tactor *>(&a));
      vk_automat_enable(t);
      vk_automat_unsleep(t);
      vk_automat_setpathfind(t, graph);
      vk_automat_setspeedrot(t, 8.0f);
      automatons.push_back(t);
      send(a);
    }
  }

  // A movetopos to the actor's target, running, with the automaton's own graph.
  static void send(actor &a) {
    const auto &p = g_level->targets[static_cast<size_t>(a.target)];
    std::memset(a.slots, 0, sizeof a.slots);
    float dest[4] = {p[0], p[1], p[2], karrival};
    std::memcpy(a.slots, dest, sizeof dest);
    a.slots[4] = static_cast<uint32_t>(-1);
    a.slots[7] = vk_automatmessage_flagrun;
    a.type = vk_automatmessage_movetopos, a.priority = 1, a.id = 1, a.hasmessage = 1;
  }

  static actor *A(vk_tactor *a) { return reinterpret_cast<actor *>(a); }

  static const vk_tautomathooks *hooks() {
    static vk_tautomathooks h = [] {
      vk_tautomathooks h{};
      h.getinstalledbase = [] { return static_cast<void *>(g_level); };
      h.getnbactor = [] { return kagents; };
      h.getindexedactor = [](int i) { return reinterpret_cast<vk_tactor *>(&g_level->actors[i]); };
      h.getautomat = [](vk_tactor *a) { return A(a)->automat.get(); };
      h.setautomat = [](vk_tactor *a, vk_tautomat *t) { A(a)->automat = t; };
      h.getpos = [](vk_tactor *a, float *x, float *y, float *z) { *x = A(a)->pos[0], *y = A(a)->pos[1], *z = A(a)->pos[2]; };
      h.setpos = [](vk_tactor *a, float x, float y, float z) { A(a)->pos[0] = x, A(a)->pos[1] = y, A(a)->pos[2] = z; };
      h.getcolpos = [](vk_tactor *a, float *x, float *y, float *z) { *x = A(a)->pos[0], *y = 0, *z = A(a)->pos[2]; };
      h.getpreviouspos = [](vk_tactor *a, float *x, float *y, float *z) {
        *x = A(a)->previous[0], *y = A(a)->previous[1], *z = A(a)->previous[2];
      };
      h.getang = [](vk_tactor *a, int *x, int *y, int *z) { *x = A(a)->ang[0], *y = A(a)->ang[1], *z = A(a)->ang[2]; };
      h.setang = [](vk_tactor *a, int x, int y, int z) { A(a)->ang[0] = x, A(a)->ang[1] = y, A(a)->ang[2] = z; };
      h.getcolid = [](vk_tactor *) { return 1; };
      // The actors' collision: a cylinder of radius 10 against each other one.
      h.recalecol2dactor = [](vk_tactor *a, vk_tactor *b) {
        if (a == b) return 0;
        float dx = A(b)->pos[0] - A(a)->pos[0], dz = A(b)->pos[2] - A(a)->pos[2];
        return dx * dx + dz * dz < 400.0f ? 1 : 0;
      };
      h.move = [](vk_tactor *a, float dx, float dy, float dz) {
        actor *p = A(a);
        for (int k = 0; k < 3; k++) p->previous[k] = p->pos[k];
        p->pos[0] += dx, p->pos[1] += dy, p->pos[2] += dz;
      };
      h.testcol2d = [](vk_tactor *a, int, float, float, float) { A(a)->pos[1] = 0; };
      h.getnextmessage = [](vk_tactor *a, int *type, int *priority, int *id) -> void * {
        actor *p = A(a);
        if (!p->hasmessage || (*id != -1 && *id != p->id)) return nullptr;
        *type = p->type, *priority = p->priority, *id = p->id;
        return p;
      };
      // Arrival: the next target is sent at once.
      h.popmessage = [](vk_tactor *a, int) {
        actor *p = A(a);
        p->hasmessage = 0;
        g_arrivals[0]++;
        p->target = nexttarget(static_cast<int>(p - g_level->actors), p->target);
        send(*p);
        return 0;
      };
      h.readmessageint = [](void *m, int slot) { return static_cast<int>(static_cast<actor *>(m)->slots[slot]); };
      h.readmessagefloat = [](void *m, int slot) {
        float f;
        std::memcpy(&f, &static_cast<actor *>(m)->slots[slot], 4);
        return f;
      };
      h.readmessagevoid = [](void *m, int slot) { return vk_wordtoptr(static_cast<actor *>(m)->slots[slot]); };
      h.writemessageint = [](void *m, int slot, int v) { static_cast<actor *>(m)->slots[slot] = static_cast<uint32_t>(v); };
      h.writemessagefloat = [](void *m, int slot, float v) { std::memcpy(&static_cast<actor *>(m)->slots[slot], &v, 4); };
      return h;
    }();
    return &h;
  }

  // The floor: kcells x kcells squares of two triangles, one polygon a triangle.
  void buildnavmesh() {
    const int n = kcells + 1;
    std::vector<unsigned short> verts, polys;
    for (int z = 0; z < n; z++)
      for (int x = 0; x < n; x++) verts.insert(verts.end(), {static_cast<unsigned short>(x), 0, static_cast<unsigned short>(z)});
    auto tri = [&](int cx, int cz, int half) { return cx >= 0 && cz >= 0 && cx < kcells && cz < kcells ? 2 * (cz * kcells + cx) + half : 0xffff; };
    for (int z = 0; z < kcells; z++)
      for (int x = 0; x < kcells; x++) {
        unsigned short v00 = static_cast<unsigned short>(z * n + x), v10 = static_cast<unsigned short>(v00 + 1),
                       v01 = static_cast<unsigned short>(v00 + n), v11 = static_cast<unsigned short>(v01 + 1);
        // Lower triangle (v00, v01, v11) and upper triangle (v00, v11, v10), wound as Detour wants
        // (clockwise seen from above); edge k runs from vertex k to vertex k + 1.
        polys.insert(polys.end(), {v00, v01, v11, static_cast<unsigned short>(tri(x - 1, z, 1)),
                                   static_cast<unsigned short>(tri(x, z + 1, 1)), static_cast<unsigned short>(tri(x, z, 1))});
        polys.insert(polys.end(), {v00, v11, v10, static_cast<unsigned short>(tri(x, z, 0)),
                                   static_cast<unsigned short>(tri(x + 1, z, 0)), static_cast<unsigned short>(tri(x, z - 1, 0))});
      }
    const int count = 2 * kcells * kcells;
    std::vector<unsigned short> flags(count, 1);
    std::vector<unsigned char> areas(count, 0);
    dtNavMeshCreateParams p;
    std::memset(&p, 0, sizeof p);
    p.verts = verts.data();
    p.vertCount = n * n;
    p.polys = polys.data();
    p.polyFlags = flags.data();
    p.polyAreas = areas.data();
    p.polyCount = count;
    p.nvp = 3;
    p.bmin[0] = 0, p.bmin[1] = -1, p.bmin[2] = 0;
    p.bmax[0] = kcell * kcells, p.bmax[1] = 1, p.bmax[2] = kcell * kcells;
    p.walkableHeight = 2, p.walkableRadius = 10, p.walkableClimb = 1;
    p.cs = kcell;
    p.ch = 0.1f;
    p.buildBvTree = true;
    unsigned char *data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return;
    nav = dtAllocNavMesh();
    if (dtStatusFailed(nav->init(data, size, DT_TILE_FREE_DATA))) {
      dtFreeNavMesh(nav);
      nav = nullptr;
      return;
    }
    query = dtAllocNavMeshQuery();
    query->init(nav, 2048);
  }

  void requesttarget(int i) {
    const auto &t = targets[static_cast<size_t>(crowdtarget[static_cast<size_t>(i)])];
    const float ext[3] = {2 * kcell, 10, 2 * kcell};
    float nearest[3];
    dtPolyRef ref = 0;
    query->findNearestPoly(t.data(), ext, crowd->getFilter(0), &ref, nearest);
    crowd->requestMoveTarget(i, ref, nearest);
  }

  void buildcrowd() {
    if (nav == nullptr) return;
    crowd = dtAllocCrowd();
    crowd->init(kagents, 10, nav);
    for (int i = 0; i < kagents; i++) {
      dtCrowdAgentParams ap;
      std::memset(&ap, 0, sizeof ap);
      ap.radius = 10, ap.height = 60;
      ap.maxAcceleration = 8000, ap.maxSpeed = 500;  // 0.5 units per ms, the automatons' run
      ap.collisionQueryRange = ap.radius * 12, ap.pathOptimizationRange = ap.radius * 30;
      ap.separationWeight = 2;
      ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
      const actor &a = actors[i];
      float pos[3] = {a.pos[0], 0, a.pos[2]};
      crowd->addAgent(pos, &ap);
      crowdtarget.push_back(i % ktargets);
      requesttarget(i);
    }
  }
};

level &thelevel() {
  static level l;
  return l;
}


void BM_AutomatMovetopos(benchmark::State &state) {
  level &l = thelevel();
  if (l.graph == nullptr) {
    state.SkipWithError("no graph");
    return;
  }
  vk_sys_forcetimer(16);
  for (auto _ : state)
    for (vk_tautomat *a : l.automatons) vk_automat_manage(a);
  state.counters["arrivals"] = static_cast<double>(g_arrivals[0]);
  state.SetItemsProcessed(state.iterations() * kagents);
}
BENCHMARK(BM_AutomatMovetopos)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void BM_DetourCrowd(benchmark::State &state) {
  level &l = thelevel();
  if (l.crowd == nullptr) {
    state.SkipWithError("no navigation mesh");
    return;
  }
  for (auto _ : state) {
    l.crowd->update(0.016f, nullptr);
    for (int i = 0; i < kagents; i++) {
      const dtCrowdAgent *ag = l.crowd->getAgent(i);
      const auto &t = l.targets[static_cast<size_t>(l.crowdtarget[static_cast<size_t>(i)])];
      float dx = ag->npos[0] - t[0], dz = ag->npos[2] - t[2];
      if (dx * dx + dz * dz <= karrival * karrival) {
        l.crowdtarget[static_cast<size_t>(i)] = level::nexttarget(i, l.crowdtarget[static_cast<size_t>(i)]);
        l.requesttarget(i);
        g_arrivals[1]++;
      }
    }
  }
  state.counters["arrivals"] = static_cast<double>(g_arrivals[1]);
  state.SetItemsProcessed(state.iterations() * kagents);
}
BENCHMARK(BM_DetourCrowd)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiomain(argc, argv, "BM_DetourCrowd", "BM_AutomatMovetopos",
                            "256 agents, agent updates per second automatons / Detour crowd: %.2f\n");
}
