// Reachability in graph documents: vk_grapheditor_nodeisparent beside Boost.Graph's
// breadth_first_search over the same random graphs (1,000 nodes and 1,500 links; 10,000 and
// 30,000), 64 random queries of one node reaching another per iteration. The counters give Boost's
// time and the ratio (above 1 the engine is the faster).
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <random>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "ui/vk_grapheditor.h"

namespace {

using boostgraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// Stops the search when the target is discovered.
struct found {};
struct stopat : boost::default_bfs_visitor {
  size_t target;
  explicit stopat(size_t t) : target(t) {}
  void discover_vertex(size_t v, const boostgraph &) const {
    if (v == target) throw found();
  }
};

bool boostreach(const boostgraph &b, size_t from, size_t to) {
  if (from == to) return false;
  try {
    boost::breadth_first_search(b, boost::vertex(from, b), boost::visitor(stopat(to)));
  } catch (const found &) {
    return true;
  }
  return false;
}

void BM_nodeisparent_vs_boostbfs(benchmark::State &state) {
  heaps h;
  const int n = static_cast<int>(state.range(0)), links = static_cast<int>(state.range(1));
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> pick(0, n - 1);
  vk_tgrapheditor *g = vk_grapheditor_new();
  for (int i = 0; i < n; i++) vk_grapheditor_insertnode(g);
  boostgraph b(static_cast<size_t>(n));
  for (int k = 0; k < links;) {
    int x = pick(random), y = pick(random);
    if (x == y) continue;
    vk_grapheditor_nodeinsertlink(g, vk_grapheditor_getindexednode(g, x), y);
    boost::add_edge(static_cast<size_t>(x), static_cast<size_t>(y), b);
    k++;
  }
  std::vector<std::pair<int, int>> queries(64);
  for (auto &q : queries) q = {pick(random), pick(random)};
  int agree = 0, total = 0;
  versus(
      state,
      [&] {
        for (auto [x, y] : queries)
          agree += vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, x), vk_grapheditor_getindexednode(g, y));
      },
      [&] {
        for (auto [x, y] : queries) total += boostreach(b, static_cast<size_t>(x), static_cast<size_t>(y));
      },
      0);
  if (agree != total) state.SkipWithError("the engine and Boost disagree");
  vk_grapheditor_free(g);
}

}  // namespace

BENCHMARK(BM_nodeisparent_vs_boostbfs)->Args({1000, 1500})->Args({10000, 30000})->UseManualTime()->Repetitions(5);
