// Path-finding graphs: the PATH reader over its versions and its refusals; the node accessors;
// the structural edits against Boost.Graph's adjacency list; the way table and its discarding;
// the nearest-node searches (their ranking, the early stop, sight through a world); and the
// script operations with their bad input.
#include <gtest/gtest.h>

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Graph includes a header it deprecated itself
#include <boost/graph/adjacency_list.hpp>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "core/vk_mem.h"
#include "game/test_pathfixture.h"
#include "game/vk_pathfind.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"

namespace {

using gamechunktool::graphnode;

graphnode node(const char *name, float x, float y, float z, float radius = 50) {
  graphnode n;
  n.name = name;
  n.pos[0] = x, n.pos[1] = y, n.pos[2] = z;
  n.radius = radius;
  return n;
}

// Three nodes in a row, linked 0 -> 1 -> 2 and 2 -> 0, with their way table.
gamechunktool::graph row(int version = 13312) {
  gamechunktool::graph g;
  g.version = version;
  g.name = "row";
  g.nodes = {node("start", 0, 0, 0), node("middle", 100, 0, 0), node("end", 200, 0, 0)};
  g.nodes[0].links = {{1, 20}};
  g.nodes[1].links = {{2, 30}};
  g.nodes[2].links = {{0, 40}};
  g.nodes[1].id = 7;
  g.nodes[2].sector = 3;
  gamechunktool::dijkstraways(g);
  return g;
}

class PathfindTest : public VkPathTest {
 protected:
  vk_tpathfind *load(const gamechunktool::graph &g, std::string *printed = nullptr) {
    return vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g), printed);
  }
  static std::vector<std::vector<int>> links(vk_tpathfind *graph) {
    std::vector<std::vector<int>> out(static_cast<size_t>(vk_pathfind_getnbnode(graph)));
    for (int i = 0; i < vk_pathfind_getnbnode(graph); i++)
      for (int k = 0; k < vk_pathfind_getnodenblink(graph, i); k++) out[i].push_back(vk_pathfind_getnodelink(graph, i, k));
    return out;
  }
  static int next(vk_tpathfind *graph, int from, int to) {
    int n = -2;
    float radius, distance;
    vk_pathfind_getnodeway(graph, from, to, &n, &radius, &distance);
    return n;
  }
};

TEST_F(PathfindTest, PathOfEveryVersion) {
  for (int version : {256, 257, 2051, 2052, 6227, 8530, 13312}) {
    gamechunktool::graph g = row(version);
    std::string printed;
    vk_tpathfind *graph = load(g, &printed);
    ASSERT_NE(graph, nullptr) << version << printed;
    EXPECT_STREQ(vk_pathfind_getname(graph), "row") << version;
    ASSERT_EQ(vk_pathfind_getnbnode(graph), 3);
    EXPECT_STREQ(vk_pathfind_getnodename(graph, 1), "middle") << version;
    EXPECT_EQ(vk_pathfind_getnodeid(graph, 1), 7);
    EXPECT_EQ(vk_pathfind_getnodesector(graph, 2), 3);
    EXPECT_EQ(vk_pathfind_getnoderadius(graph, 2), 50.0f);
    float x, y, z;
    vk_pathfind_getnodepos(graph, 2, &x, &y, &z);
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(links(graph), (std::vector<std::vector<int>>{{1}, {2}, {0}}));
    EXPECT_EQ(vk_pathfind_getnodelinkradius(graph, 1, 0), 30.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(vk_pathfind_getindexednode(graph, i)->index, i);
    // Files up to 256 lose their ways; later ones keep them.
    EXPECT_EQ(vk_pathfind_getwaypresent(graph), version > 256 ? 1 : 0) << version;
    EXPECT_EQ(next(graph, 0, 2), version > 256 ? 1 : -1) << version;
    vk_pathfind_free(graph);
  }
  // Stored indices are kept from 258 on; 257 and below number the nodes in file order.
  gamechunktool::graph g = row();
  g.nodes[0].index = 9;
  vk_tpathfind *graph = load(g);
  EXPECT_EQ(vk_pathfind_getindexednode(graph, 0)->index, 9);
  vk_pathfind_free(graph);
  // Radii below 0 become 200.
  g.nodes[1].radius = -1;
  graph = load(g);
  EXPECT_EQ(vk_pathfind_getnoderadius(graph, 1), 200.0f);
  vk_pathfind_free(graph);
}

TEST_F(PathfindTest, PathRefusals) {
  auto with = [](auto change) {
    gamechunktool::graph g = row();
    change(g);
    return g;
  };
  const struct {
    const char *label;
    gamechunktool::graph g;
    const char *line;
  } cases[] = {
      {"no VERS", with([](auto &g) { g.writeversion = false; }), ""},
      {"no NAME", with([](auto &g) { g.writename = false; }), ""},
      {"newer", with([](auto &g) { g.version = 13313; }), "vk_pathfind_loadchunck() warning: newer version found."},
      {"no NODE", with([](auto &g) { g.writenodes = false; }), "vk_pathfind_loadchunck() error: [NODE] not found in [PATH]!"},
      {"negative node count", with([](auto &g) { g.count = -1; }), "vk_pathfind_loadchunck() error: [NODE] count past its chunk!"},
      {"node count past NODE", with([](auto &g) { g.count = 4; }), "vk_pathfind_loadchunck() error: [NODE] count past its chunk!"},
      {"huge node count", with([](auto &g) { g.count = 0x7fffffff; }), "vk_pathfind_loadchunck() error: [NODE] count past its chunk!"},
  };
  for (const auto &c : cases) {
    std::string printed;
    EXPECT_EQ(load(c.g, &printed), nullptr) << c.label;
    if (*c.line)
      EXPECT_NE(printed.find(c.line), std::string::npos) << c.label << ": " << printed;
    else
      EXPECT_EQ(printed, "") << c.label;
  }
  // Link and way counts past the chunk: the last node's counts are patched in the bytes.
  for (int patch : {-1, 1000000}) {
    gamechunktool::graph g = row();
    g.nodes[2].ways.clear();
    g.nodes[2].links.clear();
    std::vector<uint8_t> b = gamechunktool::pathchunk(g);
    for (int at : {8, 4}) {  // the link count, then the way count, from the end
      std::vector<uint8_t> bad = b;
      size_t end = bad.size() - static_cast<size_t>(at);
      for (int k = 0; k < 4; k++) bad[end + k] = static_cast<uint8_t>(static_cast<uint32_t>(patch) >> (8 * k));
      std::string printed;
      EXPECT_EQ(vk_testpath::load(vk_pathfind_load, bad, &printed), nullptr) << patch << " " << at;
      EXPECT_NE(printed.find("[NODE] count past its chunk!"), std::string::npos) << printed;
    }
  }
  std::string printed;
  EXPECT_EQ(vk_testpath::load(vk_pathfind_load, chunk3dtool::ligh({}), &printed), nullptr);
  EXPECT_NE(printed.find("vk_pathfind_loadchunck() error: [PATH] not found!"), std::string::npos);
  EXPECT_EQ(vk_pathfind_load("no such graph"), nullptr);
}

TEST_F(PathfindTest, WaysLeadToTheGoalUntilAnEdit) {
  gamechunktool::graph g = row();
  vk_tpathfind *graph = load(g);
  ASSERT_NE(graph, nullptr);
  int n = -2;
  float radius = 0, distance = 0;
  EXPECT_EQ(vk_pathfind_getnodeway(graph, 1, 0, &n, &radius, &distance), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(radius, 30.0f);
  EXPECT_EQ(distance, 300.0f);
  EXPECT_EQ(next(graph, 2, 1), 0);
  EXPECT_EQ(next(graph, 0, 1), 1);
  for (auto bad : {std::pair<int, int>{-1, 0}, {0, 3}, {3, 0}}) {
    EXPECT_EQ(vk_pathfind_getnodeway(graph, bad.first, bad.second, &n, &radius, &distance), -1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(radius + distance, 0.0f);
  }
  // A copy keeps its own table.
  vk_tpathfind *copy = vk_pathfind_copy(graph);
  vk_pathfind_free(graph);
  EXPECT_EQ(next(copy, 0, 2), 1);
  // linknode of an existing link keeps its radius, but the ways are gone anyway.
  vk_pathfind_linknode(copy, 0, 1, 50);
  EXPECT_EQ(vk_pathfind_getnodelinkradius(copy, 0, 0), 20.0f);
  EXPECT_EQ(vk_pathfind_getnodenblink(copy, 0), 1);
  EXPECT_EQ(vk_pathfind_getwaypresent(copy), 0);
  EXPECT_EQ(next(copy, 0, 2), -1);
  vk_pathfind_free(copy);

  // Every other edit discards the ways too; setting a node's values does not.
  const std::function<void(vk_tpathfind *)> edits[] = {
      [](vk_tpathfind *p) { vk_pathfind_insertnode(p); },
      [](vk_tpathfind *p) { vk_pathfind_deletenode(p, 2); },
      [](vk_tpathfind *p) { vk_pathfind_unlinknode(p, 0, 1); },
      [](vk_tpathfind *p) { vk_pathfind_unlinkall(p); },
      [](vk_tpathfind *p) { vk_pathfind_move(p, 1, 0, 0); },
      [](vk_tpathfind *p) { vk_pathfind_deleteway(p); },
  };
  for (const auto &edit : edits) {
    graph = load(g);
    vk_pathfind_setnodepos(graph, 0, 1, 2, 3);
    vk_pathfind_setnoderadius(graph, 0, 9);
    vk_pathfind_setnodename(graph, 0, "renamed");
    EXPECT_EQ(next(graph, 0, 2), 1);
    edit(graph);
    EXPECT_EQ(vk_pathfind_getwaypresent(graph), 0);
    EXPECT_EQ(next(graph, 0, 1), -1);
    vk_pathfind_free(graph);
  }
  // A row of ways shorter than the nodes gives no way past its end.
  g.nodes[0].ways.resize(1);
  graph = load(g);
  EXPECT_EQ(next(graph, 0, 2), -1);
  EXPECT_EQ(next(graph, 1, 2), 2);
  vk_pathfind_free(graph);
}

// The records may be written behind the module's back (a caller holds the nodes, a program pokes
// their fields): every answer is then the one the records give now, whatever the module kept of
// the table when it read it. Each case changes a loaded 6 x 6 grid's records, then every pair's
// answer is checked against the way cells read straight from the records.
TEST_F(PathfindTest, WaysFollowRecordsWrittenBehindTheModule) {
  gamechunktool::graph g;
  const int side = 6, n = side * side;
  for (int i = 0; i < n; i++) {
    g.nodes.push_back(node(("n" + std::to_string(i)).c_str(), 100.0f * (i % side), 0, 100.0f * (i / side)));
    if (i % side) g.nodes[i].links.push_back({i - 1, 10});
    if (i % side < side - 1) g.nodes[i].links.push_back({i + 1, 11});
    if (i >= side) g.nodes[i].links.push_back({i - side, 12});
    if (i < n - side) g.nodes[i].links.push_back({i + side, 13});
  }
  gamechunktool::dijkstraways(g);
  auto cell = [](vk_tpathfind *p, int s, int d) { return &vk_pathfind_getindexednode(p, s)->ways.get()[d]; };
  // A row of the engine's memory (references are 32-bit) for a node to point to.
  vk_tpathfindway *spare = static_cast<vk_tpathfindway *>(vk_mem_clearalloc(n * sizeof(vk_tpathfindway), VK_HERE));
  for (int d = 0; d < n; d++) spare[d] = {5, 1.5f, 2.5f};
  struct change {
    const char *what;
    std::function<void(vk_tpathfind *)> apply;
  };
  const change changes[] = {
      {"nothing", [](vk_tpathfind *) {}},
      {"a next node", [&](vk_tpathfind *p) { cell(p, 0, 35)->nextnode = 6; }},
      {"a next node to none", [&](vk_tpathfind *p) { cell(p, 7, 20)->nextnode = -1; }},
      {"a way where none was",
       [&](vk_tpathfind *p) {
         *cell(p, 9, 9) = {3, 4.0f, 5.0f};
       }},
      {"a next node past two bytes", [&](vk_tpathfind *p) { cell(p, 2, 30)->nextnode = 70000; }},
      {"a next node of -32768", [&](vk_tpathfind *p) { cell(p, 3, 31)->nextnode = -32768; }},
      {"a radius and a distance", [&](vk_tpathfind *p) { cell(p, 4, 32)->radius = 99, cell(p, 4, 32)->distance = -1; }},
      {"a row swapped",
       [&](vk_tpathfind *p) {
         std::swap(vk_pathfind_getindexednode(p, 1)->ways, vk_pathfind_getindexednode(p, 2)->ways);
       }},
      {"a row replaced", [&](vk_tpathfind *p) { vk_pathfind_getindexednode(p, 8)->ways = spare; }},
      {"a row shortened", [&](vk_tpathfind *p) { vk_pathfind_getindexednode(p, 10)->nbway = 12; }},
      {"the flag cleared", [](vk_tpathfind *p) { p->flags = 0; }},
      {"fewer nodes", [](vk_tpathfind *p) { p->nbnode = 30; }},
  };
  for (const change &c : changes) {
    SCOPED_TRACE(c.what);
    vk_tpathfind *loaded = load(g);
    ASSERT_NE(loaded, nullptr);
    vk_tpathfind *copied = vk_pathfind_copy(loaded);
    for (vk_tpathfind *graph : {loaded, copied}) {
      // What a case may change of the records, put back before the graph is freed.
      const int nbnode = graph->nbnode, flags = graph->flags;
      std::vector<std::pair<vk_ref<vk_tpathfindway>, int32_t>> rows;
      for (int s = 0; s < n; s++) rows.push_back({graph->nodes.get()[s].ways, graph->nodes.get()[s].nbway});
      c.apply(graph);
      int wrong = 0;
      for (int s = -1; s <= n; s++)
        for (int d = -1; d <= n; d++) {
          // The way as the records hold it now.
          const vk_tpathfindnode *src = vk_pathfind_getindexednode(graph, s);
          const bool present = src && (graph->flags & 1) && d >= 0 && d < graph->nbnode && d < src->nbway &&
                               src->ways.get()[d].nextnode != -1;
          const vk_tpathfindway want = present ? src->ways.get()[d] : vk_tpathfindway{-1, 0, 0};
          int next = -2;
          float radius = -2, distance = -2;
          const int answer = vk_pathfind_getnodeway(graph, s, d, &next, &radius, &distance);
          if (answer != (present ? 0 : -1) || next != want.nextnode || radius != want.radius ||
              distance != want.distance)
            wrong++;
        }
      EXPECT_EQ(wrong, 0);
      graph->nbnode = nbnode;
      graph->flags = flags;
      for (int s = 0; s < n; s++)
        graph->nodes.get()[s].ways = rows[s].first, graph->nodes.get()[s].nbway = rows[s].second;
    }
    vk_pathfind_free(copied);
    vk_pathfind_free(loaded);
  }
  vk_mem_dealloc(spare, VK_HERE);
}

TEST_F(PathfindTest, EditsKnownAnswers) {
  vk_tpathfind *graph = vk_pathfind_new();
  EXPECT_STREQ(vk_pathfind_getname(graph), "Pathfind");
  vk_pathfind_insertnode(graph);
  EXPECT_STREQ(vk_pathfind_getnodename(graph, 0), "node0");
  EXPECT_EQ(vk_pathfind_getnoderadius(graph, 0), 256.0f);
  EXPECT_EQ(vk_pathfind_getnodeid(graph, 0), 1);
  vk_pathfind_setnoderadius(graph, 0, 64);
  vk_pathfind_setnodeid(graph, 0, 5);
  vk_pathfind_insertnode(graph);
  vk_pathfind_setnodename(graph, 1, "NODE2");
  vk_pathfind_insertnode(graph);
  EXPECT_STREQ(vk_pathfind_getnodename(graph, 2), "node1") << "the first name no node has, case folded";
  EXPECT_EQ(vk_pathfind_getnoderadius(graph, 2), 64.0f) << "from the node before";
  EXPECT_EQ(vk_pathfind_getnodeid(graph, 2), 5);
  EXPECT_EQ(vk_pathfind_getnamednode(graph, "Node2"), 1);
  EXPECT_EQ(vk_pathfind_getnamednode(graph, "node9"), -1);
  // 0 -> 1 -> 2 and 2 -> 0: deleting 1 leaves 1 -> 0 only.
  vk_pathfind_linknode(graph, 0, 1, 10);
  vk_pathfind_linknode(graph, 1, 2, 10);
  vk_pathfind_linknode(graph, 2, 0, 10);
  vk_pathfind_deletenode(graph, 1);
  EXPECT_EQ(links(graph), (std::vector<std::vector<int>>{{}, {0}}));
  EXPECT_EQ(vk_pathfind_getindexednode(graph, 1)->index, 1);
  vk_pathfind_deletenode(graph, 5);  // out of range: nothing
  EXPECT_EQ(vk_pathfind_getnbnode(graph), 2);
  // Every node moves, the last too.
  vk_pathfind_move(graph, 5, 0, 0);
  EXPECT_EQ(vk_pathfind_getindexednode(graph, 1)->pos[0], 5.0f);
  // Out of range: zeros and nothing written.
  EXPECT_EQ(vk_pathfind_getnodename(graph, 2), nullptr);
  EXPECT_EQ(vk_pathfind_getnodelink(graph, 1, 1), 0);
  EXPECT_EQ(vk_pathfind_getnodelinkradius(graph, -1, 0), 0.0f);
  vk_pathfind_setnodepos(graph, -1, 1, 1, 1);
  vk_pathfind_linknode(graph, 7, 0, 1);
  vk_pathfind_free(graph);
}

// Random edits on the graph and on Boost.Graph's adjacency_list<vecS, vecS> (where remove_vertex
// renumbers the vertices above the one removed): the links stay the same.
TEST_F(PathfindTest, EditsEqualBoostGraph) {
  using boostgraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  std::mt19937 random(79);
  for (int round = 0; round < 20; round++) {
    vk_tpathfind *graph = vk_pathfind_new();
    boostgraph b;
    for (int step = 0; step < 60; step++) {
      int n = static_cast<int>(boost::num_vertices(b));
      int op = static_cast<int>(random() % 10);
      int u = n ? static_cast<int>(random() % n) : 0, v = n ? static_cast<int>(random() % n) : 0;
      if (op < 2 || n == 0) {
        vk_pathfind_insertnode(graph);
        boost::add_vertex(b);
      } else if (op < 3) {
        vk_pathfind_deletenode(graph, u);
        boost::clear_vertex(static_cast<size_t>(u), b);
        boost::remove_vertex(static_cast<size_t>(u), b);
      } else if (op < 8) {
        vk_pathfind_linknode(graph, u, v, 1);
        if (!boost::edge(static_cast<size_t>(u), static_cast<size_t>(v), b).second)
          boost::add_edge(static_cast<size_t>(u), static_cast<size_t>(v), b);
      } else {
        vk_pathfind_unlinknode(graph, u, v);
        boost::remove_edge(static_cast<size_t>(u), static_cast<size_t>(v), b);
      }
      std::vector<std::vector<int>> expected(boost::num_vertices(b));
      for (size_t i = 0; i < expected.size(); i++)
        for (auto e : boost::make_iterator_range(boost::out_edges(i, b)))
          expected[i].push_back(static_cast<int>(boost::target(e, b)));
      std::vector<std::vector<int>> got = links(graph);
      for (auto &l : got) std::sort(l.begin(), l.end());
      for (auto &l : expected) std::sort(l.begin(), l.end());
      ASSERT_EQ(got, expected) << "round " << round << " step " << step;
    }
    vk_pathfind_free(graph);
  }
}

// A world whose only wall is the plane x = 50: a sweep that crosses it is blocked.
int wallatfifty(void *, int, float sx, float, float, float ex, float, float) { return (sx < 50) != (ex < 50); }

TEST_F(PathfindTest, NearestNodes) {
  vk_tpathfind *graph = vk_pathfind_new();
  float radius = -1, distance = -1;
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), -1) << "empty";
  EXPECT_EQ(radius + distance, 0.0f);
  EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), -1);
  // A: 100 above the point; B: 150 beside it at its height. Both of radius 50.
  vk_pathfind_insertnode(graph);
  vk_pathfind_insertnode(graph);
  vk_pathfind_setnodepos(graph, 0, 0, -100, 0);
  vk_pathfind_setnodepos(graph, 1, 150, 0, 0);
  vk_pathfind_setnoderadius(graph, 0, 50);
  vk_pathfind_setnoderadius(graph, 1, 50);
  EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 1);
  EXPECT_EQ(distance, 150.0f);
  EXPECT_EQ(radius, 50.0f);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 0);
  EXPECT_EQ(distance, 100.0f);
  // A node that becomes the best and holds the point within its radius ends the search, even
  // when a later node is nearer.
  vk_pathfind_setnoderadius(graph, 0, 120);
  vk_pathfind_setnodepos(graph, 1, 0, -10, 0);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 0);
  vk_pathfind_setnoderadius(graph, 0, 50);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 1);
  vk_pathfind_free(graph);

  // Behind a wall: nodes the point cannot see are skipped; none in sight gives -1.
  graph = vk_pathfind_new();
  const float xs[] = {60, 30, -100};
  for (float x : xs) {
    vk_pathfind_insertnode(graph);
    vk_pathfind_setnodepos(graph, vk_pathfind_getnbnode(graph) - 1, x, 0, 0);
    vk_pathfind_setnoderadius(graph, vk_pathfind_getnbnode(graph) - 1, 1);
  }
  int world = 0;
  vk_pathfind_setsight(wallatfifty);
  const struct {
    float x;
    bool withworld;
    int expected;
  } cases[] = {{55, false, 0}, {55, true, 0}, {45, false, 0}, {45, true, 1}, {-90, true, 2}};
  for (const auto &c : cases) {
    EXPECT_EQ(vk_pathfind_findnode3d(graph, c.withworld ? &world : nullptr, c.x, 0, 0, 1, &radius, &distance), c.expected)
        << c.x << " " << c.withworld;
    EXPECT_EQ(vk_pathfind_findnode2d(graph, c.withworld ? &world : nullptr, c.x, 0, 0, 1, &radius, &distance), c.expected);
  }
  vk_pathfind_deletenode(graph, 2);
  vk_pathfind_deletenode(graph, 1);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, &world, 0, 0, 0, 1, &radius, &distance), -1) << "nothing in sight";
  vk_pathfind_setsight(nullptr);
  vk_pathfind_free(graph);
}

// The root holds A, 10 above the point; a small box 15 beside it holds B, at the point's height.
gamechunktool::graph twoboxes(int flags) {
  gamechunktool::graph g;
  g.nodes = {node("A", 0, -10, 0, 1), node("B", 15, 0, 0, 1)};
  g.flags = flags;
  chunk3dtool::octree o;
  o.nodes.resize(2);
  o.nodes[0].size[0] = o.nodes[0].size[1] = o.nodes[0].size[2] = 100;
  o.nodes[0].sphere = 174;
  o.nodes[0].include = {0};
  o.nodes[0].child = {1};
  o.nodes[1].pos[0] = 15;
  o.nodes[1].include = {1};
  g.otre = chunk3dtool::otre(o);
  return g;
}

TEST_F(PathfindTest, OctreeSearchesKnownAnswers) {
  vk_tpathfind *graph = load(twoboxes(1));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->octree.nbnode, 2);
  float radius, distance;
  // findnode2d ranks B (225) before A (400): the box of B must not be skipped on A's straight
  // distance (10, below the box's 14).
  EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 1);
  EXPECT_EQ(distance, 15.0f);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 0);
  EXPECT_EQ(distance, 10.0f);
  // Any structural change discards the octree with the ways.
  vk_pathfind_unlinkall(graph);
  EXPECT_EQ(graph->octree.nbnode, 0);
  EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 1);
  vk_pathfind_free(graph);
  // Without ways the loaded octree is dropped.
  graph = load(twoboxes(0));
  EXPECT_EQ(graph->octree.nbnode, 0);
  vk_pathfind_free(graph);
  // An item outside the nodes empties the octree (a line); the searches go on linearly.
  gamechunktool::graph g = twoboxes(1);
  g.nodes.pop_back();
  std::string printed;
  graph = load(g, &printed);
  ASSERT_NE(graph, nullptr);
  EXPECT_NE(printed.find("vk_pathfind_loadchunck() error: [OTRE] item outside the nodes!"), std::string::npos) << printed;
  EXPECT_EQ(graph->octree.nbnode, 0);
  EXPECT_EQ(vk_pathfind_getwaypresent(graph), 1);
  EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, 0, 0, 0, 1, &radius, &distance), 0);
  vk_pathfind_free(graph);
}

// ---------------------------------------------------------------------------------------------

using PathfindScriptTest = VkPathScriptTest<vk_pathfind_importcb>;

const char *const program = R"(
class graphs
import MORVELANVK.VK_PATHFIND
var g void 0
var n int 0
var r float 0
var d float 0
var nb int 0
main:
  callcfunction vk_pathfind_new
  mov g, $a0
  callcfunction vk_pathfind_insertnode, g
  callcfunction vk_pathfind_insertnode, g
  callcfunction vk_pathfind_setnodepos, g, 1, 10.0, 0.0, 0.0
  callcfunction vk_pathfind_setnoderadius, g, 1, 2.0
  callcfunction vk_pathfind_setnoderadius, g, 0, 1.0
  callcfunction vk_pathfind_findnode3d, g, 0, 9.0, 0.0, 0.0, 1, r, d
  mov n, $d0
  callcfunction vk_pathfind_getnbnode, g
  mov nb, $d0
  callcfunction vk_pathfind_free, g
  end
nullgraph:
  callcfunction vk_pathfind_findnode2d, 0, 0, 9.0, 0.0, 0.0, 1, r, d
  mov n, $d0
  callcfunction vk_pathfind_linknode, 0, 0, 1, 1.0
  end
nullworld:
  callcfunction vk_pathfind_new
  mov g, $a0
  callcfunction vk_pathfind_tessellate, g, 0, 1
  callcfunction vk_pathfind_free, g
  end
)";

TEST_F(PathfindScriptTest, ScriptsFindNodes) {
  vk_tpim *c = build(program);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("n"), 1);
  EXPECT_EQ(fvar("r"), 2.0f);
  EXPECT_EQ(fvar("d"), 1.0f);
  EXPECT_EQ(ivar("nb"), 2);
  for (const char *label : {"nullgraph", "nullworld"}) {
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, label), 0) << label; });
    EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << label << ": " << printed;
  }
  EXPECT_EQ(ivar("n"), -1);
}

}  // namespace
