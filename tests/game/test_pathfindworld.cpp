// The nearest-node searches through a loaded world: the line of sight the level's wiring registers
// (a sweep of radius 0 through the world's collision faces) skips the nodes behind a wall, with
// and without the graph's octree, for both searches; without a world every node is in sight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/test_pathfixture.h"
#include "game/vk_pathfind.h"
#include "script/vk_pimimports.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"
#include "world/vk_world3d.h"
#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;

// A room (x and z -300..300, y -100 ceiling .. 100 floor) split by a wall along z at x = 0 that
// stops 100 short of the room's far side (z -300..200, 10 thick); path nodes 50 above the floor.
class PathfindWorldTest : public WorldDisplayTest {
 protected:
  void SetUp() override {
    WorldDisplayTest::SetUp();
    vk_base_installhooks();
    chunk3dtool::world w;
    w.name = "split";
    w.sectors.push_back(sector("room", {box("room", 0, 0, 0, 300, 100, 300), box("wall", 0, 0, -50, 5, 100, 250)}));
    world = load(w);
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override {
    vk_world3d_free(world);
    vk_base_uninstallhooks();
    WorldDisplayTest::TearDown();
  }
  vk_tworld3d *world = nullptr;
};

gamechunktool::graphnode node(const char *name, float x, float z) {
  gamechunktool::graphnode n;
  n.name = name;
  n.pos[0] = x, n.pos[1] = 50, n.pos[2] = z;
  n.radius = 20;
  return n;
}

TEST_F(PathfindWorldTest, NodesBehindAWallAreSkipped) {
  gamechunktool::graph g;
  // 0 just past the wall, 1 and 2 on the left side (2 near the wall's open end), 3 far right.
  g.nodes = {node("across", 20, 0), node("left", -200, 100), node("end", -40, 260), node("far", 250, -250)};
  for (int i = 0; i < 4; i++) g.nodes[i].links.push_back({(i + 1) % 4, 10});
  gamechunktool::dijkstraways(g);
  std::vector<vk_tpathfind *> graphs;
  graphs.push_back(vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g)));
  g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 2));
  graphs.push_back(vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g)));
  ASSERT_NE(graphs[0], nullptr);
  ASSERT_NE(graphs[1], nullptr);
  EXPECT_GT(graphs[1]->octree.nbnode, 0);
  const struct {
    float x, z;
    int alone, inworld;  // the node found without and with the world
  } cases[] = {
      {-100, 0, 0, 1},    // the nearest is across the wall: the nearest on this side
      {-30, -200, 0, 1},  // right at the wall: still across it
      {100, 0, 0, 0},     // on its side
      {-20, 200, 2, 2},   // near the open end: in sight either way
      {10, 280, 2, 2},    // in the gap past the wall's end: the left node round the end is in sight
      {200, -200, 3, 3},  // far right
      {-250, -250, 1, 1},
  };
  for (vk_tpathfind *graph : graphs)
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z) + (graph->octree.nbnode ? " octree" : " linear"));
      float radius = -1, distance = -1;
      EXPECT_EQ(vk_pathfind_findnode3d(graph, nullptr, c.x, 50, c.z, 1, &radius, &distance), c.alone);
      EXPECT_EQ(vk_pathfind_findnode3d(graph, world, c.x, 50, c.z, 1, &radius, &distance), c.inworld);
      const gamechunktool::graphnode &n = g.nodes[static_cast<size_t>(c.inworld)];
      EXPECT_FLOAT_EQ(distance, std::hypot(n.pos[0] - c.x, n.pos[2] - c.z));
      EXPECT_EQ(radius, 20.0f);
      // Nodes at one height: the flat search ranks alike.
      EXPECT_EQ(vk_pathfind_findnode2d(graph, nullptr, c.x, 50, c.z, 1, &radius, &distance), c.alone);
      EXPECT_EQ(vk_pathfind_findnode2d(graph, world, c.x, 50, c.z, 1, &radius, &distance), c.inworld);
    }
  for (vk_tpathfind *graph : graphs) vk_pathfind_free(graph);
}

}  // namespace
