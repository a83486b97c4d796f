// Path-finding graphs written by the level converter's graph statements: the way table it works
// out by itself must give the shortest ways Boost.Graph's Dijkstra gives over the same links, and
// a level holding a graph must hand it to the game base and to the automaton whose "pathfind" key
// names it, with the same ways and nearest nodes. Statements out of place, naming a missing node
// or a node twice are refused with their line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/vk_mem.h"
#include "file/vk_filememory.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_leveltest.h"
#include "game/vk_pathfind.h"
#include "tools/basechunktool.h"
#include "tools/pathways.h"
#include "world/vk_octree.h"

namespace {

gamechunktool::graphnode at(float x, float z, float radius = 5) {
  gamechunktool::graphnode n;
  n.pos[0] = x;
  n.pos[2] = z;
  n.radius = radius;
  return n;
}

// Both ways between a and b.
void join(gamechunktool::graph &g, int a, int b, float radius) {
  g.nodes[static_cast<size_t>(a)].links.push_back({b, radius});
  g.nodes[static_cast<size_t>(b)].links.push_back({a, radius});
}

float length(const gamechunktool::graph &g, int a, int b) {
  return gamechunktool::nodedistance(g.nodes[static_cast<size_t>(a)], g.nodes[static_cast<size_t>(b)]);
}

struct shape {
  const char *name;
  gamechunktool::graph g;
};

// Graphs where a first step that looks shorter is not: a ring with a long chord, a row of rooms
// with a detour, one-way links, an island that cannot be reached, a grid with equal ways.
std::vector<shape> shapes() {
  std::vector<shape> out;
  {
    gamechunktool::graph g;
    for (int i = 0; i < 8; i++)
      g.nodes.push_back(at(100 * std::cos(i * 0.785398f), 100 * std::sin(i * 0.785398f)));
    for (int i = 0; i < 8; i++) join(g, i, (i + 1) % 8, 4);
    join(g, 0, 4, 9);  // through the middle: shorter than either half of the ring
    out.push_back({"ring with a chord", g});
  }
  {
    gamechunktool::graph g;
    for (int i = 0; i < 6; i++) g.nodes.push_back(at(0, -80.0f * i));
    for (int i = 0; i < 5; i++) join(g, i, i + 1, 15);
    g.nodes.push_back(at(300, -200));  // a side room reached from the far end only
    join(g, 5, 6, 6);
    out.push_back({"row of rooms", g});
  }
  {
    gamechunktool::graph g;
    for (int i = 0; i < 5; i++) g.nodes.push_back(at(10.0f * i, 0));
    for (int i = 0; i < 4; i++) g.nodes[static_cast<size_t>(i)].links.push_back({i + 1, 3});
    g.nodes[4].links.push_back({0, 2});  // back to the start in one long step
    g.nodes.push_back(at(500, 500));     // an island
    g.nodes.push_back(at(510, 500));
    join(g, 5, 6, 1);
    out.push_back({"one-way loop and an island", g});
  }
  {
    gamechunktool::graph g;
    for (int z = 0; z < 4; z++)
      for (int x = 0; x < 4; x++) g.nodes.push_back(at(20.0f * x, 20.0f * z));
    for (int z = 0; z < 4; z++)
      for (int x = 0; x < 4; x++) {
        if (x < 3) join(g, z * 4 + x, z * 4 + x + 1, 7);
        if (z < 3) join(g, z * 4 + x, z * 4 + x + 4, 8);
      }
    out.push_back({"grid", g});
  }
  return out;
}

TEST(LevelGraphWays, EveryWayIsAShortestWayAsDijkstraFindsIt) {
  for (shape s : shapes()) {
    gamechunktool::graph mine = s.g, peer = s.g;
    gamechunktool::shortestways(mine);
    gamechunktool::dijkstraways(peer);
    EXPECT_EQ(mine.flags & 1, 1) << s.name;
    const int n = static_cast<int>(mine.nodes.size());
    for (int from = 0; from < n; from++) {
      const auto &row = mine.nodes[static_cast<size_t>(from)].ways;
      const auto &peerrow = peer.nodes[static_cast<size_t>(from)].ways;
      ASSERT_EQ(row.size(), static_cast<size_t>(n)) << s.name;
      for (int to = 0; to < n; to++) {
        const auto &w = row[static_cast<size_t>(to)], &p = peerrow[static_cast<size_t>(to)];
        const std::string where = std::string(s.name) + ": " + std::to_string(from) + " -> " + std::to_string(to);
        // Reachable alike, at the same distance (ties may pick another next node).
        ASSERT_EQ(w.nextnode < 0, p.nextnode < 0) << where;
        if (w.nextnode < 0) continue;
        EXPECT_NEAR(w.distance, p.distance, 1e-3f * (1 + p.distance)) << where;
        if (from == to) {
          EXPECT_EQ(w.nextnode, to) << where;
          EXPECT_EQ(w.distance, 0.0f) << where;
          continue;
        }
        // The next node is linked from here, with that link's radius, and the rest of the way
        // from it is the remaining distance.
        bool linked = false;
        for (const auto &l : mine.nodes[static_cast<size_t>(from)].links)
          if (l.first == w.nextnode) linked = linked || l.second == w.radius;
        EXPECT_TRUE(linked) << where;
        const float rest = mine.nodes[static_cast<size_t>(w.nextnode)].ways[static_cast<size_t>(to)].distance;
        EXPECT_NEAR(length(mine, from, w.nextnode) + rest, w.distance, 1e-3f * (1 + w.distance)) << where;
      }
    }
  }
}

// Four rooms in a row, a corner room off the third; the walker's automaton names the graph.
const char *kLevel =
    "version 5000\n"
    "model body 3 6 40\n"
    "actor walker - 0 0 0 -10\n"
    "key createautomat 1 bool\n"
    "key pathfind rooms string\n"
    "actor other - 0 0 0 -200\n"
    "key createautomat 1 bool\n"
    "graph rooms\n"
    "node a 0 0 -40 6\n"
    "node b 0 0 -120 6\n"
    "node c 0 0 -200 6\n"
    "node d 0 0 -280 6\n"
    "node corner 60 0 -200 4\n"
    "link a b 15\n"
    "link b c 15\n"
    "link c d 15\n"
    "link c corner 10\n";

class LevelGraphTest : public VkLevelTest {
 protected:
  void SetUp() override {
    VkLevelTest::SetUp();
    vk_octree_install();
    vk_automat_install();
    vk_base_installhooks();
  }
  void TearDown() override {
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    VkLevelTest::TearDown();
  }
};

TEST_F(LevelGraphTest, TheLevelsGraphReachesTheBaseAndTheAutomatonThatNamesIt) {
  basechunktool::levelsource source;
  std::string error;
  ASSERT_TRUE(basechunktool::parselevel(kLevel, &source, &error)) << error;
  ASSERT_EQ(source.l.graphs.size(), 1u);
  const gamechunktool::graph &written = source.l.graphs[0];
  basechunktool::bytes bytes = basechunktool::levelfile(basechunktool::basechunk(source.l), source.sector);
  void *file = vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE);
  vk_filememory_directinstall("level.wld", file, static_cast<int>(bytes.size()), 1);
  vk_tbase *base = vk_base_load("level.wld");
  ASSERT_NE(base, nullptr);
  vk_tpathfind *graph = vk_base_getnamedpathfind(base, "rooms");
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(vk_pathfind_getnbnode(graph), 5);
  EXPECT_EQ(vk_pathfind_getwaypresent(graph), 1);
  // Every way of the base's graph is the one the converter worked out: from a to the corner
  // through b and c, the corner's passage 10 wide at the last step.
  for (int from = 0; from < 5; from++)
    for (int to = 0; to < 5; to++) {
      int next = -2;
      float radius = 0, distance = 0;
      vk_pathfind_getnodeway(graph, from, to, &next, &radius, &distance);
      const auto &w = written.nodes[static_cast<size_t>(from)].ways[static_cast<size_t>(to)];
      EXPECT_EQ(next, w.nextnode) << from << " -> " << to;
      EXPECT_EQ(radius, w.radius) << from << " -> " << to;
      EXPECT_EQ(distance, w.distance) << from << " -> " << to;
    }
  int next = -1;
  float radius = 0, distance = 0;
  vk_pathfind_getnodeway(graph, vk_pathfind_getnamednode(graph, "a"), vk_pathfind_getnamednode(graph, "corner"),
                         &next, &radius, &distance);
  EXPECT_EQ(next, vk_pathfind_getnamednode(graph, "b"));
  EXPECT_FLOAT_EQ(distance, 80 + 80 + 60);
  vk_pathfind_getnodeway(graph, vk_pathfind_getnamednode(graph, "c"), vk_pathfind_getnamednode(graph, "corner"),
                         &next, &radius, &distance);
  EXPECT_EQ(radius, 10.0f);
  // The nearest nodes through the graph's octree.
  struct nearest {
    float x, z;
    const char *node;
  } points[] = {{0, 0, "a"}, {5, -170, "c"}, {50, -190, "corner"}, {-30, -300, "d"}, {0, -81, "b"}};
  for (const nearest &p : points)
    EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, p.x, 0, p.z, 1, &radius, &distance),
              vk_pathfind_getnamednode(graph, p.node))
        << p.x << ", " << p.z;

  // The automaton whose key names the graph gets it at install; the other one none.
  vk_base_install(base);
  vk_tautomat *walker = vk_actor_getptrautomat(vk_base_getnamedactor(base, "walker"));
  vk_tautomat *other = vk_actor_getptrautomat(vk_base_getnamedactor(base, "other"));
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(vk_automat_getpathfind(walker), graph);
  EXPECT_EQ(vk_automat_getpathfind(other), nullptr);
  vk_base_uninstall(base);
  vk_base_free(base);
  vk_filememory_uninstall("level.wld");
  vk_mem_dealloc(file, VK_HERE);
}

TEST(LevelGraphStatements, OutOfPlaceOrUnknownNodesAreRefusedWithTheirLine) {
  struct bad {
    const char *text, *error;
  } cases[] = {
      {"node a 0 0 0 5\n", "line 1: node a 0 0 0 5"},
      {"link a b 5\n", "line 1: link a b 5"},
      {"graph g\nnode a 0 0 0\n", "line 2: node a 0 0 0"},
      {"graph g\nnode a 0 0 0 0\n", "line 2: node a 0 0 0 0"},
      {"graph g\nnode a 0 0 0 5\nnode a 1 0 0 5\n", "line 3: node a 1 0 0 5"},
      {"graph g\nnode a 0 0 0 5\nlink a b 5\n", "line 3: link a b 5"},
      {"graph g\nnode a 0 0 0 5\nlink a a 5\n", "line 3: link a a 5"},
      {"graph g\nnode a 0 0 0 5\nnode b 1 0 0 5\nlink a b -1\n", "line 4: link a b -1"},
      {"graph\n", "line 1: graph"},
  };
  for (const bad &c : cases) {
    basechunktool::levelsource source;
    std::string error;
    EXPECT_FALSE(basechunktool::parselevel(c.text, &source, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
