// Path-finding graphs on a level-sized graph (a jittered grid of way points linked to their
// neighbours, some links one-way or missing): the chains of ways the engine hands out reach the
// goal with the length of Boost.Graph's A* search, and the nearest-node searches equal the numpy
// model of their rules (tests/tools/pathmodel.py), with and without a world hiding nodes.
#include <gtest/gtest.h>

#define BOOST_ALLOW_DEPRECATED_HEADERS  // Boost.Graph includes a header it deprecated itself
#include <boost/graph/adjacency_list.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <random>
#include <sstream>

#include "game/test_pathfixture.h"
#include "game/vk_pathfind.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"

#ifdef VK_TEST_NAVMESH
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <recastnavigation/Recast.h>
#endif

namespace {

// A side x side grid, 100 apart, jittered by up to 30 on x and z and 20 in height; each node
// links to its right and lower neighbours both ways, one link in ten one-way, one in twenty
// missing.
gamechunktool::graph level(int side, std::mt19937 &random) {
  // A jitter of at most 30 on a spacing of 100 keeps neighbouring columns and rows at least 40
  // apart, so the grid order survives.
  std::uniform_real_distribution<float> jitter(-30, 30), height(-20, 20), radius(5, 60);
  gamechunktool::graph g;
  g.name = "level";
  // Nodes are appended row by row, so a node's index is z * side + x: with side 20, x = 3 and z =
  // 2 give node 43. The links below address nodes by this formula.
  for (int z = 0; z < side; z++)
    for (int x = 0; x < side; x++) {
      gamechunktool::graphnode n;
      n.name = "wp" + std::to_string(z * side + x);
      n.pos[0] = 100.0f * x + jitter(random);
      n.pos[1] = height(random);
      n.pos[2] = 100.0f * z + jitter(random);
      n.radius = radius(random);
      g.nodes.push_back(n);
    }
  // kind runs from 0 to 19: 0 leaves the link out (one in twenty), 1 and 2 give only the way from
  // a to b (one in ten), and 3 to 19 link both ways. Each link carries the passage 25, the value
  // compareroutes later expects back.
  auto link = [&](int a, int b) {
    int kind = static_cast<int>(random() % 20);
    if (kind == 0) return;
    g.nodes[a].links.push_back({b, 25});
    if (kind > 2) g.nodes[b].links.push_back({a, 25});
  };
  // A second pass, because link writes into both end nodes and the lower neighbour must exist
  // already. The bounds stop the last column from linking to the next row: with side 20, node 19
  // must not link to node 20.
  for (int z = 0; z < side; z++)
    for (int x = 0; x < side; x++) {
      if (x + 1 < side) link(z * side + x, z * side + x + 1);
      if (z + 1 < side) link(z * side + x, (z + 1) * side + x);
    }
  // Comes after the last link, since the ways depend on the complete set of links.
  gamechunktool::dijkstraways(g);
  return g;
}

class PathfindRouteTest : public VkPathTest {
 protected:
  // The fixed seed repeats the run. The level, the node pairs and the query points all draw from
  // this one generator, so an added or removed draw changes everything that follows it.
  std::mt19937 random{135};
};

// For pairs random pairs of nodes: the engine's chain of ways from one to the other against
// Boost.Graph's A* with the straight distance to the goal (which never overestimates).
void compareroutes(vk_tpathfind *graph, const gamechunktool::graph &g, std::mt19937 &random, int pairs,
                   float passage) {
  // A failed ASSERT returns from this helper only, which is why it gives back void. The calling
  // test carries on and still frees the graph.
  ASSERT_EQ(vk_pathfind_getwaypresent(graph), 1);
  using namespace boost;
  // directedS keeps a one-way link one-way, and vecS vertices are plain indices, so a node has the
  // same number here as in the engine's graph.
  typedef adjacency_list<vecS, vecS, directedS, no_property, property<edge_weight_t, double>> weighted;
  const int n = static_cast<int>(g.nodes.size());
  weighted b(static_cast<size_t>(n));
  // The weight of an edge is the distance between its nodes; the passage, the second half of a
  // link, plays no part in the cost.
  for (int s = 0; s < n; s++)
    for (const auto &l : g.nodes[s].links)
      add_edge(static_cast<size_t>(s), static_cast<size_t>(l.first), gamechunktool::nodedistance(g.nodes[s], g.nodes[l.first]), b);
  std::vector<size_t> previous(static_cast<size_t>(n));
  std::vector<double> cost(static_cast<size_t>(n));
  int reached = 0;
  for (int p = 0; p < pairs; p++) {
    // from and to may be the same node. A* then stops at its first vertex with cost 0, the engine
    // must report a way of length about 0, and the walk below takes no step.
    int from = static_cast<int>(random() % n), to = static_cast<int>(random() % n);
    struct goalfound {};
    struct stopper : default_astar_visitor {
      size_t goal;
      explicit stopper(size_t g) : goal(g) {}
      void examine_vertex(size_t u, const weighted &) {
        // The stop waits until the goal is examined, not merely discovered. A goal first
        // discovered at cost 300 may still improve to 250 while it is queued; once it is taken
        // from the queue its cost is final, because the straight-line heuristic obeys the triangle
        // inequality.
        if (u == goal) throw goalfound();
      }
    };
    auto heuristic = [&](size_t u) { return static_cast<double>(gamechunktool::nodedistance(g.nodes[u], g.nodes[to])); };
    std::fill(cost.begin(), cost.end(), std::numeric_limits<double>::infinity());
    bool found = false;
    // The exception is how a visitor ends the search early. A normal return means that the queue
    // ran empty without meeting the goal, so found stays false for an unreachable one.
    try {
      astar_search(b, static_cast<size_t>(from), heuristic,
                   predecessor_map(previous.data()).distance_map(cost.data()).visitor(stopper(static_cast<size_t>(to))));
    } catch (goalfound &) {
      found = true;
    }
    // The engine's chain.
    int at = from, hops = 0, next = -1;
    float radius = 0, distance = 0, length = 0;
    // A result of 0 means that a way exists. The distance of this first call is that of the whole
    // route, and it is checked before the walk below overwrites it.
    bool chain = vk_pathfind_getnodeway(graph, from, to, &next, &radius, &distance) == 0;
    ASSERT_EQ(chain, found) << from << " -> " << to;
    // Both sides agree that there is no route, so there is nothing to measure.
    if (!found) continue;
    reached++;
    // Lengths are compared and not the nodes passed, as two different routes can be equally short.
    // The tolerance is relative with a floor: a cost of 1500 allows 15.01, a cost of 0 still
    // allows 0.01.
    ASSERT_NEAR(distance, cost[to], 1e-2 * (1 + cost[to])) << from << " -> " << to;
    // A shortest chain visits no node twice, so it has fewer than n links. If the ways ran in a
    // circle, the bound would end the walk and the check after the loop would fail instead of the
    // test hanging.
    while (at != to && hops <= n) {
      // Each call yields just the next node towards the goal, so the chain is followed by asking
      // again from every node reached.
      ASSERT_EQ(vk_pathfind_getnodeway(graph, at, to, &next, &radius, &distance), 0) << at << " -> " << to;
      float x0, y0, z0, x1, y1, z1;
      vk_pathfind_getnodepos(graph, at, &x0, &y0, &z0);
      vk_pathfind_getnodepos(graph, next, &x1, &y1, &z1);
      // Summing the steps from the loaded positions checks the chain itself, independently of the
      // total that the engine reported.
      length += std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
      ASSERT_EQ(radius, passage) << "the passage of the link taken";
      at = next;
      hops++;
    }
    ASSERT_EQ(at, to) << "the chain ends at the goal";
    ASSERT_NEAR(length, cost[to], 1e-2 * (1 + cost[to])) << from << " -> " << to;
  }
  // Keeps the test from passing on unreachable pairs alone: of 500 pairs, at least 251 must have a
  // route.
  EXPECT_GT(reached, pairs / 2);
}

TEST_F(PathfindRouteTest, WayChainsHaveTheLengthOfAStar) {
  gamechunktool::graph g = level(20, random);
  vk_tpathfind *graph = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_NE(graph, nullptr);
  // 25 is the passage that level gives to every link.
  compareroutes(graph, g, random, vk_test_fuzzrounds(500), 25);
  vk_pathfind_free(graph);
}

// A world whose walls are the planes x = 450 and z = 950: a sweep crossing either is blocked.
int twowalls(void *, int, float sx, float, float sz, float ex, float, float ez) {
  // A sweep is blocked when its ends lie on different sides of a plane: x from 400 to 500 is
  // blocked, 400 to 440 is not, and exactly 450 counts as the far side. Height is ignored. In the
  // jittered grid both planes fall midway between two lines of nodes, so no node is closer than 20
  // to either.
  return ((sx < 450) != (ex < 450)) || ((sz < 950) != (ez < 950));
}

// The searches of cases queries on the graph, each answer beside the model's.
void comparenearest(vk_tpathfind *graph, const gamechunktool::graph &g, std::mt19937 &random, int cases,
                    const char *mode) {
  // Registered before the first query, because the searches given a world depend on it.
  vk_pathfind_setsight(twowalls);
  // Only its address is used, as a world that is not null; twowalls never looks at what it points
  // to.
  int world = 0;
  // The grid's nodes lie within -30 to 1930 and 20 of height 0, so these points also fall outside
  // the grid and well above or below it, where the flat and the spatial search can rank nodes
  // differently.
  std::uniform_real_distribution<float> across(-200, 2100), height(-150, 150);
  std::ostringstream input;
  // Nine significant digits bring a float back unchanged from text, so the model works on the same
  // values as the engine.
  input.precision(9);
  // The first line holds the node count and four numbers for each node. Every later line is one
  // case: the flat flag, the point, and a string with one character per node.
  input << g.nodes.size();
  for (const auto &n : g.nodes) input << " " << n.pos[0] << " " << n.pos[1] << " " << n.pos[2] << " " << n.radius;
  input << "\n";
  std::vector<int> engine;
  std::vector<float> radii, distances;
  for (int c = 0; c < cases; c++) {
    // Four cases in turn: 0 is spatial without a world, 1 flat without, 2 spatial with the world,
    // 3 flat with it.
    bool flat = c % 2, withworld = c % 4 >= 2;
    float x = across(random), y = height(random), z = across(random), radius, distance;
    engine.push_back(flat ? vk_pathfind_findnode2d(graph, withworld ? &world : nullptr, x, y, z, 1, &radius, &distance)
                          : vk_pathfind_findnode3d(graph, withworld ? &world : nullptr, x, y, z, 1, &radius, &distance));
    radii.push_back(radius);
    distances.push_back(distance);
    input << flat << " " << x << " " << y << " " << z << " ";
    for (const auto &n : g.nodes) {
      float up = n.radius / 4;
      // The model knows nothing of walls; it is told here which nodes are in sight, 1 for visible.
      // Without a world every node is. The ends are shifted by a quarter of the node's radius, 5
      // for a radius of 20, which leaves twowalls' answer unchanged as it disregards height.
      input << (!withworld || !twowalls(nullptr, 1, x, y - up, z, n.pos[0], n.pos[1] - up, n.pos[2]) ? '1' : '0');
    }
    input << "\n";
  }
  // Removed ahead of the assertions, so that a failing one cannot leave twowalls registered for
  // later tests.
  vk_pathfind_setsight(nullptr);
  std::vector<std::string> lines = vk_testpath::model(mode, input.str());
  ASSERT_EQ(lines.size(), engine.size());
  for (size_t c = 0; c < lines.size(); c++) {
    std::istringstream m(lines[c]);
    int node;
    float radius, distance;
    m >> node >> radius >> distance;
    ASSERT_EQ(engine[c], node) << mode << " case " << c << ": " << lines[c];
    ASSERT_EQ(radii[c], radius) << c;
    // The distance is calculated on both sides and may differ by rounding, hence a tolerance,
    // 0.201 at a distance of 200; the radius is merely passed through and must be equal.
    ASSERT_NEAR(distances[c], distance, 1e-3f * (1 + distance)) << c;
  }
}

TEST_F(PathfindRouteTest, NearestNodesEqualTheModel) {
  gamechunktool::graph g = level(20, random);
  vk_tpathfind *graph = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_NE(graph, nullptr);
  // No octree was put into this graph, so the plain search is the one under test.
  ASSERT_EQ(graph->octree.nbnode, 0);
  comparenearest(graph, g, random, vk_test_fuzzrounds(2000), "nearest");
  vk_pathfind_free(graph);
}

// Through the octree the search takes the best node of all: the model's without the stop, and
// Boost.Geometry's R-tree nearest for findnode3d without a world.
TEST_F(PathfindRouteTest, NearestThroughTheOctree) {
  gamechunktool::graph g = level(20, random);
  g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 3));
  vk_tpathfind *loaded = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_NE(loaded, nullptr);
  // A graph without an octree has 0 here; the check makes sure that the searches below do not
  // quietly repeat the plain case.
  ASSERT_GT(loaded->octree.nbnode, 8);
  // The copy's octree points at its own nodes: the source is gone before the searches.
  vk_tpathfind *graph = vk_pathfind_copy(loaded);
  vk_pathfind_free(loaded);
  ASSERT_GT(graph->octree.nbnode, 8);
  comparenearest(graph, g, random, vk_test_fuzzrounds(2000), "nearestall");

  namespace bg = boost::geometry;
  typedef bg::model::point<float, 3, bg::cs::cartesian> point;
  typedef std::pair<point, int> item;
  // Each point is stored with its node's index, so the tree's answer can be compared directly with
  // the engine's.
  bg::index::rtree<item, bg::index::rstar<16>> tree;
  for (size_t i = 0; i < g.nodes.size(); i++)
    tree.insert({point(g.nodes[i].pos[0], g.nodes[i].pos[1], g.nodes[i].pos[2]), static_cast<int>(i)});
  std::uniform_real_distribution<float> across(-200, 2100), height(-150, 150);
  // No world is passed, since the R-tree ranks by distance alone and has no notion of sight.
  for (int c = 0; c < vk_test_fuzzrounds(2000); c++) {
    float x = across(random), y = height(random), z = across(random), radius, distance;
    std::vector<item> nearest;
    tree.query(bg::index::nearest(point(x, y, z), 1), std::back_inserter(nearest));
    ASSERT_EQ(vk_pathfind_findnode3d(graph, nullptr, x, y, z, 1, &radius, &distance), nearest[0].second) << c;
  }
  vk_pathfind_free(graph);
}

#ifdef VK_TEST_NAVMESH
// A level of 2000 x 2000 with four walls standing on it, as a modelling tool would export it.
const char *const levelobj = R"(o ground
v 0 0 0
v 2000 0 0
v 2000 0 2000
v 0 0 2000
f 1 3 2
f 1 4 3
)";

// first is the number of the wall's first vertex in the whole file, counted from 1 as OBJ does;
// the offsets in faces are added to it.
std::string wallobj(int first, float x0, float z0, float x1, float z1) {
  std::ostringstream o;
  o << "o wall\n";
  // Corners 0 to 3 form the ring on the ground and 4 to 7 the same ring at height 120, so corner i
  // + 4 stands above corner i.
  for (float y : {0.0f, 120.0f})
    for (auto [x, z] : {std::pair<float, float>{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}})
      o << "v " << x << " " << y << " " << z << "\n";
  // The top and four sides; the box is open below. The order 4, 5, 6, 7 turns the top's normal
  // down, (1, 0, 0) x (0, 0, 1) = (0, -1, 0), so Recast does not mark it walkable, while the
  // ground's 1 3 2 faces up.
  const int faces[][4] = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto &f : faces)
    o << "f " << first + f[0] << " " << first + f[1] << " " << first + f[2] << " " << first + f[3] << "\n";
  return o.str();
}

// The graph of a navigation mesh: Recast's polygons of the level that assimp reads, each a node at
// its centre (the engine's height pointing down), linked to every polygon that shares an edge.
gamechunktool::graph navmesh() {
  std::string text = levelobj;
  // Each row is x0, z0, x1, z1. The second wall runs to the level's edge at z = 2000 and can be
  // rounded only at z = 500, and the third crosses it, which forces long detours.
  const float walls[][4] = {{500, 200, 560, 1500}, {1200, 500, 1260, 2000}, {800, 1000, 1800, 1060}, {100, 1700, 900, 1760}};
  // The ground takes vertices 1 to 4 and each wall eight more, so the walls start at 5, 13, 21 and
  // 29.
  int first = 5;
  for (const auto &w : walls) {
    text += wallobj(first, w[0], w[1], w[2], w[3]);
    first += 8;
  }
  // assimp chooses its reader by the extension, hence the added .obj.
  std::string name = vk_testpath::filename("level") + ".obj";
  // The temporary stream closes at the end of the statement, so the text is fully written before
  // assimp opens the file.
  std::ofstream(name) << text;
  const aiScene *scene = aiImportFile(name.c_str(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  std::remove(name.c_str());
  gamechunktool::graph g;
  EXPECT_NE(scene, nullptr) << aiGetErrorString();
  // The empty graph makes the caller's check on the node count fail.
  if (scene == nullptr) return g;
  std::vector<float> verts;
  std::vector<int> tris;
  for (unsigned m = 0; m < scene->mNumMeshes; m++) {
    const aiMesh *mesh = scene->mMeshes[m];
    // Indices restart at 0 in each mesh, while Recast takes one common vertex array. The base must
    // be read before this mesh's vertices are appended.
    int base = static_cast<int>(verts.size() / 3);
    for (unsigned v = 0; v < mesh->mNumVertices; v++)
      verts.insert(verts.end(), {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    // Three indices per face are certain because the import triangulated the quads.
    for (unsigned f = 0; f < mesh->mNumFaces; f++)
      for (unsigned k = 0; k < 3; k++) tris.push_back(base + static_cast<int>(mesh->mFaces[f].mIndices[k]));
  }
  aiReleaseImport(scene);
  const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
  rcContext context(false);
  float bmin[3], bmax[3];
  rcCalcBounds(verts.data(), nv, bmin, bmax);
  const float cs = 10, ch = 5;
  int w, h;
  rcCalcGridSize(bmin, bmax, cs, &w, &h);
  rcHeightfield *solid = rcAllocHeightfield();
  rcCompactHeightfield *compact = rcAllocCompactHeightfield();
  rcContourSet *contours = rcAllocContourSet();
  rcPolyMesh *mesh = rcAllocPolyMesh();
  // Recast only writes the walkable triangles' entries, so the others must start at 0, its
  // unwalkable area.
  std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
  // All but nvp are in cells: 40 of headroom, a step of 10, and a margin of 30 from walls. The
  // margin from both sides also uses up the 60 wide strip of ground inside a hollow wall.
  const int height = 8, climb = 2, radius = 3, nvp = 6;
  bool ok = rcCreateHeightfield(&context, *solid, w, h, bmin, bmax, cs, ch);
  rcMarkWalkableTriangles(&context, 45, verts.data(), nv, tris.data(), nt, areas.data());
  ok = ok && rcRasterizeTriangles(&context, verts.data(), nv, tris.data(), areas.data(), nt, *solid, climb);
  rcFilterLowHangingWalkableObstacles(&context, climb, *solid);
  rcFilterLedgeSpans(&context, height, climb, *solid);
  rcFilterWalkableLowHeightSpans(&context, height, *solid);
  // Each stage reads the result of the one before, and the chain stops at the first failure; the
  // regions need the distance field built just ahead of them.
  ok = ok && rcBuildCompactHeightfield(&context, height, climb, *solid, *compact) &&
       rcErodeWalkableArea(&context, radius, *compact) && rcBuildDistanceField(&context, *compact) &&
       rcBuildRegions(&context, *compact, 0, 8, 20) && rcBuildContours(&context, *compact, 1.3f, 40, *contours) &&
       rcBuildPolyMesh(&context, *contours, nvp, *mesh);
  EXPECT_TRUE(ok);
  for (int p = 0; ok && p < mesh->npolys; p++) {
    // A polygon takes 2 * nvp entries, first its corners, then the neighbour across each edge:
    // with nvp 6, polygon 3 starts at entry 36.
    const unsigned short *poly = mesh->polys + p * 2 * nvp;
    gamechunktool::graphnode n;
    n.name = "poly" + std::to_string(p);
    int corners = 0;
    // Polygons with fewer than nvp corners are padded with the null index, which ends the loop.
    for (int j = 0; j < nvp && poly[j] != RC_MESH_NULL_IDX; j++, corners++) {
      const unsigned short *v = mesh->verts + 3 * poly[j];
      n.pos[0] += mesh->bmin[0] + v[0] * cs;
      // Corners are in cells from the mesh's minimum. The height is subtracted to point down: with
      // a minimum of 0, cell 2 becomes -10.
      n.pos[1] -= mesh->bmin[1] + v[1] * ch;
      n.pos[2] += mesh->bmin[2] + v[2] * cs;
    }
    for (float &c : n.pos) c /= static_cast<float>(corners);
    n.radius = 20;
    for (int j = 0; j < corners; j++)
      if (poly[nvp + j] != RC_MESH_NULL_IDX && !(poly[nvp + j] & 0x8000)) n.links.push_back({poly[nvp + j], 25});
    g.nodes.push_back(n);
  }
  rcFreePolyMesh(mesh);
  rcFreeContourSet(contours);
  rcFreeCompactHeightfield(compact);
  rcFreeHeightField(solid);
  gamechunktool::dijkstraways(g);
  return g;
}

TEST_F(PathfindRouteTest, NavigationMeshGraph) {
  gamechunktool::graph g = navmesh();
  // Catches a failed import or build, which yields a graph without nodes.
  ASSERT_GT(g.nodes.size(), 30u);
  vk_tpathfind *graph = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_NE(graph, nullptr);
  compareroutes(graph, g, random, vk_test_fuzzrounds(2000), 25);
  comparenearest(graph, g, random, vk_test_fuzzrounds(1000), "nearest");
  vk_pathfind_free(graph);
  // The same nodes and links again, now with an octree, so the searches answer to the model's
  // other mode.
  g.otre = chunk3dtool::otre(gamechunktool::nodeoctree(g, 3));
  graph = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_GT(graph->octree.nbnode, 1);
  comparenearest(graph, g, random, vk_test_fuzzrounds(1000), "nearestall");
  vk_pathfind_free(graph);
}
#endif

}  // namespace
