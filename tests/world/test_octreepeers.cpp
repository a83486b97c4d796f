// Octrees against Bullet: an OTRE written over a terrain's triangles, walked with a box test,
// yields the triangles Bullet's BVH gives for the same box (btBvhTriangleMeshShape's
// processAllTriangles), once both lists pass one exact filter (the triangle's box overlaps the
// query box). A table of boxes (inside, on the border, outside, degenerate), then random boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file/vk_file.h"
#include "world/vk_octree.h"
#include "world/vk_worldtest.h"

#if defined(VK_TEST_BULLET)
#include <btBulletCollisionCommon.h>
#endif

namespace {

using Box = std::array<float, 6>;

// A terrain of n x n cells of two triangles, 10 units a cell, heights 0 to 40.
struct Terrain : chunk3dtool::terrain {
  explicit Terrain(int n) : chunk3dtool::terrain(chunk3dtool::maketerrain(n, 1265)) {}
};

bool overlaps(const Box &a, const Box &b) {
  for (int k = 0; k < 3; k++)
    if (a[k] > b[k + 3] || b[k] > a[k + 3]) return false;
  return true;
}

struct Query {
  Box box;
  const std::vector<Box> *boxes;
  std::vector<int> found;
  int nodetests = 0;
};

void *triangleof(int index, void *) { return vk_wordtoptr(static_cast<uint32_t>(index) + 1); }

int boxtest(float x, float y, float z, float sx, float sy, float sz, float, void *element, void *user) {
  Query &q = *static_cast<Query *>(user);
  if (element) {
    q.found.push_back(static_cast<int>(vk_ptrtoword(element)) - 1);
    return 0;
  }
  q.nodetests++;
  const Box node = {x - sx, y - sy, z - sz, x + sx, y + sy, z + sz};
  if (!overlaps(node, q.box)) return -1;
  bool whole = true;
  for (int k = 0; k < 3; k++) whole = whole && q.box[k] <= node[k] && node[k + 3] <= q.box[k + 3];
  return whole ? 1 : 0;
}

// The exact filter both lists pass, sorted.
std::vector<int> filtered(const std::vector<int> &found, const std::vector<Box> &boxes, const Box &box) {
  std::vector<int> kept;
  for (int i : found)
    if (overlaps(boxes[i], box)) kept.push_back(i);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

class OctreePeerTest : public WorldTest {
 protected:
  vk_toctree *build(const Terrain &t, bool spread = false) {
    chunk3dtool::octree o = chunk3dtool::buildoctree(t.boxes, 8, 8, spread);
    std::string path = write(chunk3dtool::otre(o), "terrain.otr");
    vk_toctree *tree = vk_octree_load(path.c_str());
    vk_octree_updatepointer(tree, triangleof, nullptr);
    return tree;
  }
  std::vector<int> walk(vk_toctree *tree, const chunk3dtool::terrain &t, const Box &box, int *nodetests = nullptr) {
    Query q{box, &t.boxes, {}};
    vk_octree_test(tree, boxtest, &q);
    if (nodetests) *nodetests += q.nodetests;
    std::sort(q.found.begin(), q.found.end());
    EXPECT_TRUE(std::adjacent_find(q.found.begin(), q.found.end()) == q.found.end()) << "each triangle once";
    return filtered(q.found, t.boxes, box);
  }
};

// A box whose centre lies from -20 to span / 10 - 20 and whose half sizes are below half / 10.
Box randombox(std::mt19937 &rng, int span, int half) {
  Box b;
  for (int k = 0; k < 3; k++) {
    float c = static_cast<float>(rng() % span) / 10.0f - 20.0f, s = static_cast<float>(rng() % half) / 10.0f;
    b[k] = c - s;
    b[k + 3] = c + s;
  }
  return b;
}

std::vector<int> bruteforce(const Terrain &t, const Box &box) {
  std::vector<int> all;
  for (size_t i = 0; i < t.boxes.size(); i++) all.push_back(static_cast<int>(i));
  return filtered(all, t.boxes, box);
}

const Box kboxes[] = {
    {-1, -1, -1, 1000, 100, 1000},   // everything
    {5, 0, 5, 15, 40, 15},           // a few cells
    {0, 0, 0, 0, 0, 0},              // a corner point
    {-50, -50, -50, -10, -10, -10},  // outside
    {100, 39, 100, 300, 39, 300},    // a flat slab at one height
    {199.5f, -5, 0, 200.5f, 50, 400},  // a thin wall across cell borders
};

TEST_F(OctreePeerTest, BoxQueriesFindEveryOverlappingTriangle) {
  Terrain t(40);
  vk_toctree *tree = build(t);
  ASSERT_NE(tree, nullptr);
  for (const Box &b : kboxes) EXPECT_EQ(walk(tree, t, b), bruteforce(t, b)) << b[0] << " " << b[3];
  std::mt19937 rng(65);
  for (int i = 0; i < vk_test_fuzzrounds(200); i++) {
    Box b = randombox(rng, 4400, 300);
    ASSERT_EQ(walk(tree, t, b), bruteforce(t, b)) << i;
  }
  vk_octree_free(tree);
}

// A tree cut only across the axes on which the triangles spread (x and z of a terrain whose
// heights are noise) finds the same triangles, each once, with far fewer node tests for boxes a
// few cells wide than the tree cut into octants at every level.
TEST_F(OctreePeerTest, ATreeCutWhereTheTrianglesSpreadFindsTheSameWithFewerNodeTests) {
  Terrain t(60);
  vk_toctree *octants = build(t), *spread = build(t, true);
  ASSERT_NE(octants, nullptr);
  ASSERT_NE(spread, nullptr);
  for (const Box &b : kboxes) EXPECT_EQ(walk(spread, t, b), bruteforce(t, b)) << b[0] << " " << b[3];
  std::mt19937 rng(1265);
  int testsoctants = 0, testsspread = 0;
  for (int i = 0; i < vk_test_fuzzrounds(500); i++) {
    const float x = static_cast<float>(rng() % 5800) / 10, y = static_cast<float>(rng() % 400) / 10,
                z = static_cast<float>(rng() % 5800) / 10;
    const Box b = {x, y - 5, z, x + 20, y + 5, z + 20};
    const std::vector<int> expected = bruteforce(t, b);
    ASSERT_EQ(walk(octants, t, b, &testsoctants), expected) << i;
    ASSERT_EQ(walk(spread, t, b, &testsspread), expected) << i;
  }
  EXPECT_LT(testsspread * 3, testsoctants * 2) << testsspread << " node tests against " << testsoctants;
  vk_octree_free(octants);
  vk_octree_free(spread);
}

#if defined(VK_TEST_BULLET)
struct Collector : btTriangleCallback {
  std::vector<int> found;
  void processTriangle(btVector3 *, int, int triangleIndex) override { found.push_back(triangleIndex); }
};

TEST_F(OctreePeerTest, BoxQueriesEqualBulletsBvh) {
  Terrain t(60);
  vk_toctree *tree = build(t);
  ASSERT_NE(tree, nullptr);
  btTriangleMesh mesh;
  for (const auto &tri : t.triangles)
    mesh.addTriangle(btVector3(tri[0], tri[1], tri[2]), btVector3(tri[3], tri[4], tri[5]),
                     btVector3(tri[6], tri[7], tri[8]));
  btBvhTriangleMeshShape shape(&mesh, true);
  auto bullet = [&](const Box &b) {
    Collector c;
    shape.processAllTriangles(&c, btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5]));
    return filtered(c.found, t.boxes, b);
  };
  for (const Box &b : kboxes) EXPECT_EQ(walk(tree, t, b), bullet(b)) << b[0] << " " << b[3];
  std::mt19937 rng(1265);
  for (int i = 0; i < vk_test_fuzzrounds(5000); i++) {
    Box b = randombox(rng, 6400, 200);
    ASSERT_EQ(walk(tree, t, b), bullet(b)) << i;
  }
  vk_octree_free(tree);
}
#endif

#if defined(VK_TEST_MESHWORLD)
std::string filetext(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same comparison over an octree meshworld writes for an OBJ of the terrain (its triangles
// listed by the tool in element order): a table of boxes and 5,000 random ones. A text PLY of the
// same triangles converts to the very same octree and triangle list.
TEST_F(OctreePeerTest, AMeshworldOctreeOfAnObjEqualsBulletsBvh) {
  Terrain source(40);
  const std::string dir = vk_testmaterial::cachedirectory() + "/";
  const std::string obj = dir + "terrain.obj", otr = dir + "terrain_mw.otr", tri = dir + "terrain_mw.txt";
  const std::string ply = dir + "terrain.ply", plyotr = dir + "terrain_mwply.otr", plytri = dir + "terrain_mwply.txt";
  {
    std::ofstream f(obj);
    f << "o ground\n";
    for (const auto &t : source.triangles)
      for (int v = 0; v < 3; v++) f << "v " << t[3 * v] << " " << t[3 * v + 1] << " " << t[3 * v + 2] << "\n";
    for (size_t i = 0; i < source.triangles.size(); i++) f << "f " << 3 * i + 1 << " " << 3 * i + 2 << " " << 3 * i + 3 << "\n";
  }
  {
    std::ofstream f(ply);
    f << "ply\nformat ascii 1.0\ncomment the terrain of terrain.obj\nelement vertex " << 3 * source.triangles.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << source.triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto &t : source.triangles)
      for (int v = 0; v < 3; v++) f << t[3 * v] << " " << t[3 * v + 1] << " " << t[3 * v + 2] << "\n";
    for (size_t i = 0; i < source.triangles.size(); i++)
      f << "3 " << 3 * i << " " << 3 * i + 1 << " " << 3 * i + 2 << "\n";
  }
  const struct { const std::string &in, &otre, &triangles; } conversions[] = {{obj, otr, tri}, {ply, plyotr, plytri}};
  for (const auto &c : conversions) {
    const std::string command = std::string(VK_TEST_MESHWORLD) + " -o --depth 8 --leaf 8 --triangles " + c.triangles +
                                " " + c.in + " " + c.otre;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  EXPECT_EQ(filetext(plytri), filetext(tri)) << "the PLY's triangles, in order";
  const std::string otre = filetext(otr);
  EXPECT_GT(otre.size(), 1000u);
  EXPECT_TRUE(filetext(plyotr) == otre) << "the PLY's octree is the OBJ's";
  chunk3dtool::terrain t;
  std::ifstream list(tri);
  for (std::array<float, 9> c; list >> c[0] >> c[1] >> c[2] >> c[3] >> c[4] >> c[5] >> c[6] >> c[7] >> c[8];) {
    t.triangles.push_back(c);
    Box b = {c[0], c[1], c[2], c[0], c[1], c[2]};
    for (int v = 1; v < 3; v++)
      for (int k = 0; k < 3; k++) b[k] = std::min(b[k], c[3 * v + k]), b[k + 3] = std::max(b[k + 3], c[3 * v + k]);
    t.boxes.push_back(b);
  }
  ASSERT_EQ(t.triangles.size(), source.triangles.size());
  vk_toctree *tree = vk_octree_load(otr.c_str());
  ASSERT_NE(tree, nullptr);
  vk_octree_updatepointer(tree, triangleof, nullptr);
  btTriangleMesh mesh;
  for (const auto &c : t.triangles)
    mesh.addTriangle(btVector3(c[0], c[1], c[2]), btVector3(c[3], c[4], c[5]), btVector3(c[6], c[7], c[8]));
  btBvhTriangleMeshShape shape(&mesh, true);
  auto bullet = [&](const Box &b) {
    Collector c;
    shape.processAllTriangles(&c, btVector3(b[0], b[1], b[2]), btVector3(b[3], b[4], b[5]));
    return filtered(c.found, t.boxes, b);
  };
  for (const Box &b : kboxes) EXPECT_EQ(walk(tree, t, b), bullet(b)) << b[0] << " " << b[3];
  std::mt19937 rng(67);
  for (int i = 0; i < vk_test_fuzzrounds(5000); i++) {
    Box b = randombox(rng, 4400, 200);
    ASSERT_EQ(walk(tree, t, b), bullet(b)) << i;
  }
  vk_octree_free(tree);
  for (const std::string &f : {obj, otr, tri, ply, plyotr, plytri}) std::remove(f.c_str());
}
#endif

}  // namespace
