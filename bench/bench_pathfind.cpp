// Path-finding graphs on a 45 x 45 grid of way points (8 neighbours, every link both ways): routes
// followed from the way table (getnodeway from node to node up to the goal) beside Boost.Graph's
// A* search of the same pairs, and the nearest node through the graph's octree (findnode3d)
// beside Boost.Geometry's R*-tree nearest query.
#include <benchmark/benchmark.h>

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Graph includes a header it deprecated itself
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/vk_pathfind.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"

namespace {

const int side = 45;

struct level {
  gamechunktool::graph g;
  vk_texternplugin *table = nullptr;
  vk_tpathfind *graph = nullptr;
  std::vector<std::pair<int, int>> pairs;
  std::vector<std::array<float, 3>> points;
  level() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 64 << 20, nullptr);
    vk_stream_install();
    std::mt19937 random(2025);
    std::uniform_real_distribution<float> jitter(-20, 20);
    for (int z = 0; z < side; z++)
      for (int x = 0; x < side; x++) {
        gamechunktool::graphnode n;
        n.name = "wp" + std::to_string(z * side + x);
        n.pos[0] = 100.0f * x + jitter(random), n.pos[1] = jitter(random), n.pos[2] = 100.0f * z + jitter(random);
        n.radius = 1;
        g.nodes.push_back(n);
      }
    for (int z = 0; z < side; z++)
      for (int x = 0; x < side; x++)
        for (int dz = -1; dz <= 1; dz++)
          for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, nz = z + dz;
            if ((dx || dz) && nx >= 0 && nz >= 0 && nx < side && nz < side)
              g.nodes[z * side + x].links.push_back({nz * side + nx, 25});
          }
    gamechunktool::dijkstraways(g);
    g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 3));
    std::string name = "/tmp/bench_pathfind_" + std::to_string(getpid()) + ".chk";
    mtrdtool::writefile(name.c_str(), gamechunktool::pathchunk(g));
    graph = vk_pathfind_load(name.c_str());
    std::remove(name.c_str());
    std::uniform_int_distribution<int> node(0, side * side - 1);
    std::uniform_real_distribution<float> across(-100, 100.0f * side), height(-100, 100);
    for (int k = 0; k < 1024; k++) {
      pairs.push_back({node(random), node(random)});
      points.push_back({across(random), height(random), across(random)});
    }
  }
  ~level() {
    vk_pathfind_free(graph);
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    vk_driver_stop(table);
  }
};

level &shared() {
  static level l;
  return l;
}

void BM_getnodeway(benchmark::State &state) {
  level &l = shared();
  size_t k = 0;
  int64_t hops = 0;
  for (auto _ : state) {
    auto [from, to] = l.pairs[k++ & 1023];
    int at = from, next = -1;
    float radius, distance;
    while (at != to && vk_pathfind_getnodeway(l.graph, at, to, &next, &radius, &distance) == 0) at = next, hops++;
    benchmark::DoNotOptimize(at);
  }
  state.counters["hops"] = benchmark::Counter(static_cast<double>(hops) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_getnodeway);

void BM_astar(benchmark::State &state) {
  level &l = shared();
  using namespace boost;
  typedef adjacency_list<vecS, vecS, directedS, no_property, property<edge_weight_t, double>> weighted;
  const int n = static_cast<int>(l.g.nodes.size());
  weighted b(static_cast<size_t>(n));
  for (int s = 0; s < n; s++)
    for (const auto &link : l.g.nodes[s].links)
      add_edge(static_cast<size_t>(s), static_cast<size_t>(link.first),
               gamechunktool::nodedistance(l.g.nodes[s], l.g.nodes[link.first]), b);
  std::vector<size_t> previous(static_cast<size_t>(n));
  std::vector<double> cost(static_cast<size_t>(n));
  struct found {};
  struct stopper : default_astar_visitor {
    size_t goal;
    explicit stopper(size_t g) : goal(g) {}
    void examine_vertex(size_t u, const weighted &) {
      if (u == goal) throw found();
    }
  };
  size_t k = 0;
  for (auto _ : state) {
    auto [from, to] = l.pairs[k++ & 1023];
    auto heuristic = [&](size_t u) { return static_cast<double>(gamechunktool::nodedistance(l.g.nodes[u], l.g.nodes[to])); };
    try {
      astar_search(b, static_cast<size_t>(from), heuristic,
                   predecessor_map(previous.data()).distance_map(cost.data()).visitor(stopper(static_cast<size_t>(to))));
    } catch (found &) {
    }
    benchmark::DoNotOptimize(cost[to]);
  }
}
BENCHMARK(BM_astar);

void BM_findnode3d(benchmark::State &state) {
  level &l = shared();
  size_t k = 0;
  for (auto _ : state) {
    const auto &p = l.points[k++ & 1023];
    float radius, distance;
    benchmark::DoNotOptimize(vk_pathfind_findnode3d(l.graph, nullptr, p[0], p[1], p[2], 1, &radius, &distance));
  }
}
BENCHMARK(BM_findnode3d);

void BM_rtreenearest(benchmark::State &state) {
  level &l = shared();
  namespace bg = boost::geometry;
  typedef bg::model::point<float, 3, bg::cs::cartesian> point;
  typedef std::pair<point, int> item;
  bg::index::rtree<item, bg::index::rstar<16>> tree;
  for (size_t i = 0; i < l.g.nodes.size(); i++)
    tree.insert({point(l.g.nodes[i].pos[0], l.g.nodes[i].pos[1], l.g.nodes[i].pos[2]), static_cast<int>(i)});
  size_t k = 0;
  std::vector<item> out;
  for (auto _ : state) {
    const auto &p = l.points[k++ & 1023];
    out.clear();
    tree.query(bg::index::nearest(point(p[0], p[1], p[2]), 1), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_rtreenearest);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("45 x 45 way points, queries per second engine / Boost: routes (getnodeway / A*) %.1f, nearest "
              "(findnode3d / R*-tree) %.2f\n",
              reporter.ratio("BM_astar", "BM_getnodeway"), reporter.ratio("BM_rtreenearest", "BM_findnode3d"));
  benchmark::Shutdown();
  return 0;
}
