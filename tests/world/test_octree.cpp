// Octrees: the OTRE reader over its four forms and its refusals, the traversal's node tests and
// visits (hand trees and random trees against a plain model of the walk), resolution, optimize,
// copy, deleteall and the accessors' ranges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file/vk_file.h"
#include "world/vk_octree.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::octree;
using chunk3dtool::octreenode;

// A node whose centre x is its own index, so that the node tests can be told apart.
octreenode node(int index, std::vector<int> child, std::vector<int> include) {
  octreenode n;
  n.level = index;
  n.pos[0] = static_cast<float>(index);
  n.pos[1] = 2.0f * index;
  n.pos[2] = 3.0f * index;
  n.size[0] = 10.0f + index;
  n.size[1] = 20.0f + index;
  n.size[2] = 30.0f + index;
  n.sphere = 100.0f + index;
  n.child = std::move(child);
  n.include = std::move(include);
  return n;
}

// Elements resolve to distinct low words that are never read.
void *element(int index, void *) { return vk_wordtoptr(0x10000u + static_cast<uint32_t>(index)); }
int elementindex(void *p) { return static_cast<int>(vk_ptrtoword(p)) - 0x10000; }

class OctreeTest : public WorldTest {
 protected:
  vk_toctree *load(const octree &o, std::string *out = nullptr) {
    std::string path = write(chunk3dtool::otre(o));
    vk_toctree *t = nullptr;
    std::string printed = vk_test_capture([&] { t = vk_octree_load(path.c_str()); });
    if (out) *out = printed;
    return t;
  }
  vk_toctree *resolved(const octree &o) {
    std::string out;
    vk_toctree *t = load(o, &out);
    EXPECT_NE(t, nullptr) << out;
    vk_octree_updatepointer(t, element, nullptr);
    return t;
  }
};

// The walk as a list of events: "t<node>" for a node test, "v<element>" for a visit, "x<element>"
// for an exclude; answers per node test and the element whose visit stops the walk.
struct Recorder {
  std::map<int, int> answer;  // node -> node test result (0 when absent)
  int stopat = -1;            // element whose visit answers 1
  std::vector<std::string> events;

  static int callback(float posx, float, float, float sizex, float, float, float sphere, void *e, void *user) {
    Recorder &r = *static_cast<Recorder *>(user);
    if (e == nullptr) {
      int n = static_cast<int>(posx);
      r.events.push_back("t" + std::to_string(n));
      auto it = r.answer.find(n);
      return it == r.answer.end() ? 0 : it->second;
    }
    int i = elementindex(e);
    r.events.push_back((sizex < 0 && sphere < 0 ? "x" : "v") + std::to_string(i));
    return i == r.stopat ? 1 : 0;
  }
  std::string joined() const {
    std::string s;
    for (const std::string &e : events) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

TEST_F(OctreeTest, ReadsEveryForm) {
  // Versions: one size per node, three sizes, and the two stream versions.
  for (int version : {6000, 8000, 8529, 13312}) {
    octree o;
    o.version = version;
    o.levels = 3;
    o.nodes = {node(0, {1, 2}, {7}), node(1, {}, {8, 9}), node(2, {}, {})};
    o.exclude = {4, 5};
    vk_toctree *t = load(o);
    ASSERT_NE(t, nullptr) << version;
    EXPECT_EQ(vk_octree_getnblevel(t), 3);
    ASSERT_EQ(vk_octree_getnbnode(t), 3);
    EXPECT_EQ(vk_octree_getnbexclude(t), 2);
    EXPECT_EQ(vk_octree_getref(t), 0);
    float x, y, z;
    vk_octree_nodegetpos(t, 2, &x, &y, &z);
    EXPECT_EQ(x + y + z, 12.0f);
    vk_octree_nodegetsize(t, 1, &x, &y, &z);
    if (version == 6000)
      EXPECT_TRUE(x == 11.0f && y == 11.0f && z == 11.0f) << "one size for the three axes";
    else
      EXPECT_TRUE(x == 11.0f && y == 21.0f && z == 31.0f) << version;
    EXPECT_EQ(vk_octree_nodegetsphere(t, 1), 101.0f);
    EXPECT_EQ(vk_octree_nodegetlevel(t, 2), 2);
    EXPECT_EQ(vk_octree_nodegetnbinclude(t, 1), 2);
    int index = -1;
    void *p = &index;
    vk_octree_nodegetinclude(t, 1, 1, &index, &p);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(p, nullptr) << "pointers are 0 until resolved";
    vk_octree_getexclude(t, 1, &index, &p);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(t->node[0].child[1].index, 2);
    EXPECT_EQ(t->node[0].child[1].pointer.get(), nullptr);
    vk_octree_updatepointer(t, element, nullptr);
    EXPECT_EQ(t->node[0].child[1].pointer.get(), t->node + 2);
    vk_octree_nodegetinclude(t, 1, 1, &index, &p);
    EXPECT_EQ(p, element(9, nullptr));
    vk_octree_free(t);
  }
}

// mkworld -o writes the first sector's octree of a text source in the form of its version: three
// objects (2 x 2 x 1 boxes at 0 0 0, 10 0 0 and 0 10 0) under one root, a leaf each. The tool's
// file and the text parser's own writing are the same bytes, and the engine reads back the known
// tree: one size per node below 6224 (the x size for all three), a stream from 8529.
TEST_F(OctreeTest, TextSourcesInEveryForm) {
  const char source[] = "name yard\nsector yard\nobject a 0 0 0 1\nobject b 10 0 0 1\nobject c 0 10 0 1\n";
  const struct {
    int version;
    float rootsize[3];
  } rows[] = {
      {6000, {6, 6, 6}},    {6223, {6, 6, 6}},    {6224, {6, 6, 0.5f}},  {8000, {6, 6, 0.5f}},
      {8528, {6, 6, 0.5f}}, {8529, {6, 6, 0.5f}}, {13312, {6, 6, 0.5f}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.version);
    const std::string text = "version " + std::to_string(r.version) + "\n" + source;
    chunk3dtool::world w;
    std::string error;
    ASSERT_TRUE(chunk3dtool::parseworld(text, &w, &error)) << error;
    chunk3dtool::octree tree = w.sectors[0].tree;
    tree.version = r.version;
    const chunk3dtool::bytes written = chunk3dtool::otre(tree);
    std::string path = write(written, "text.otr");
#if defined(VK_TEST_MKWORLD)
    const std::string input = vk_testmaterial::cachedirectory() + "/text.txt";
    path = vk_testmaterial::cachedirectory() + "/text_mkworld.otr";
    std::ofstream(input) << text;
    const std::string command = std::string(VK_TEST_RUN) + " " + VK_TEST_MKWORLD + " -o " + input + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream made(path, std::ios::binary);
    EXPECT_TRUE(chunk3dtool::bytes(std::istreambuf_iterator<char>(made), std::istreambuf_iterator<char>()) == written);
#endif
    std::string out;
    vk_toctree *t = nullptr;
    out = vk_test_capture([&] { t = vk_octree_load(path.c_str()); });
    ASSERT_NE(t, nullptr) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(vk_octree_getnblevel(t), 6);
    ASSERT_EQ(vk_octree_getnbnode(t), 4);
    EXPECT_EQ(vk_octree_getnbexclude(t), 0);
    float x, y, z;
    vk_octree_nodegetpos(t, 0, &x, &y, &z);
    EXPECT_TRUE(x == 5 && y == 5 && z == 0) << x << " " << y << " " << z;
    vk_octree_nodegetsize(t, 0, &x, &y, &z);
    EXPECT_TRUE(x == r.rootsize[0] && y == r.rootsize[1] && z == r.rootsize[2]) << x << " " << y << " " << z;
    EXPECT_EQ(vk_octree_nodegetsphere(t, 0), 8.5f);
    EXPECT_EQ(vk_octree_nodegetsphere(t, 1), 1.5f);
    EXPECT_EQ(vk_octree_nodegetlevel(t, 0), 0);
    EXPECT_EQ(vk_octree_nodegetlevel(t, 3), 1);
    vk_octree_nodegetpos(t, 3, &x, &y, &z);
    EXPECT_TRUE(x == 0 && y == 10 && z == 0) << x << " " << y << " " << z;
    EXPECT_EQ(vk_octree_nodegetnbinclude(t, 0), 0);
    // Node tests name the nodes by their centre's x: the root's three leaves in octant order,
    // each holding its object.
    vk_octree_updatepointer(t, element, nullptr);
    Recorder rec;
    EXPECT_EQ(vk_octree_test(t, Recorder::callback, &rec), 0);
    EXPECT_EQ(rec.joined(), "t0 v0 t10 v1 t0 v2");
    vk_octree_free(t);
  }
}

TEST_F(OctreeTest, RefusesBadChunks) {
  struct Case {
    const char *what;
    void (*make)(octree &);
    const char *line;  // the line printed, or "" for none
  };
  const Case cases[] = {
      {"no VERS", [](octree &o) { o.writeversion = false; }, ""},
      {"VERS 255", [](octree &o) { o.version = 255; }, ""},
      {"newer", [](octree &o) { o.version = 0x3401; }, "vk_octree_loadchunck() warning: newer version found."},
      {"no LEVL", [](octree &o) { o.writelevels = false; }, ""},
      {"no NODE", [](octree &o) { o.writenodes = false; }, ""},
      {"no EXCL", [](octree &o) { o.writeexcludes = false; }, ""},
      {"node count past the stream", [](octree &o) { o.nodecount = 1000; }, "damaged [OTRE]"},
      {"node count past the chunk", [](octree &o) { o.version = 8000, o.nodecount = 1000; }, "damaged [OTRE]"},
      {"huge node count", [](octree &o) { o.nodecount = 0x7fffffff; }, "damaged [OTRE]"},
      {"exclude count past the chunk", [](octree &o) { o.version = 6000, o.excludecount = 3; }, "damaged [OTRE]"},
      {"child outside the nodes", [](octree &o) { o.nodes[1].child = {3}; }, "damaged [OTRE]"},
      {"negative child", [](octree &o) { o.nodes[1].child = {-1}; }, "damaged [OTRE]"},
      {"cycle", [](octree &o) { o.nodes[2].child = {0}; }, "damaged [OTRE]"},
      {"self link", [](octree &o) { o.version = 8000, o.nodes[1].child = {1}; }, "damaged [OTRE]"},
  };
  for (const Case &c : cases) {
    octree o;
    o.nodes = {node(0, {1}, {}), node(1, {2}, {}), node(2, {}, {1})};
    o.exclude = {0, 1};
    c.make(o);
    std::string out;
    EXPECT_EQ(load(o, &out), nullptr) << c.what;
    if (c.line[0]) {
      EXPECT_NE(out.find(c.line), std::string::npos) << c.what << ": " << out;
    } else {
      EXPECT_EQ(out, "") << c.what;
    }
  }
  std::string out;
  std::string path = write(chunk3dtool::bytes{'N', 'O', 'N', 'E', 8, 0, 0, 0});
  EXPECT_EQ(vk_test_capture([&] { EXPECT_EQ(vk_octree_load(path.c_str()), nullptr); }),
            "vk_octree_loadchunck() error: [OTRE] not found!\n");
  EXPECT_EQ(vk_octree_load("absent.otr"), nullptr);
  // A chain far deeper than a walk may recurse, and a shared ladder whose walk would take more
  // visits than nodes could ever need, are refused; a shallow shared tree is kept.
  octree deep;
  for (int i = 0; i < 5000; i++) deep.nodes.push_back(node(i, i + 1 < 5000 ? std::vector<int>{i + 1} : std::vector<int>{}, {}));
  EXPECT_EQ(load(deep, &out), nullptr);
  EXPECT_NE(out.find("damaged [OTRE]"), std::string::npos);
  octree ladder;
  for (int i = 0; i < 40; i++) ladder.nodes.push_back(node(i, i + 1 < 40 ? std::vector<int>{i + 1, i + 1} : std::vector<int>{}, {}));
  EXPECT_EQ(load(ladder, &out), nullptr);
  octree shared;
  shared.nodes = {node(0, {1, 2}, {}), node(1, {2}, {}), node(2, {}, {5})};
  vk_toctree *t = resolved(shared);
  Recorder r;
  vk_octree_test(t, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "t1 t2 v5 t2 v5") << "a node reached by two links is visited twice";
  vk_octree_free(t);
  // Stream forms whose NODE and EXCL hold no stream read as empty.
  octree empty;
  empty.writestreams = false;
  t = load(empty);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vk_octree_getnbnode(t) + vk_octree_getnbexclude(t), 0);
  vk_octree_free(t);
}

TEST_F(OctreeTest, WalksHandTrees) {
  // Root 0 holds 0 and 1; node 1 (elements 2, 3) has children 3 and 4; node 2 (element 4) has
  // child 5 (element 5); nodes 3, 4 hold 6 and 7. Excludes 8 and 9.
  octree base;
  base.nodes = {node(0, {1, 2}, {0, 1}), node(1, {3, 4}, {2, 3}), node(2, {5}, {4}),
                node(3, {}, {6}),       node(4, {}, {7}),       node(5, {}, {5})};
  base.exclude = {8, 9};
  struct Case {
    const char *what;
    std::map<int, int> answer;
    int stopat;
    int skipnode;  // a node whose flag bit 0 is set
    const char *events;
    int result;
  };
  const Case cases[] = {
      {"all partial", {}, -1, -1, "x8 x9 v0 v1 t1 v2 v3 t3 v6 t4 v7 t2 v4 t5 v5", 0},
      {"all outside", {{1, 2}, {2, 2}}, -1, -1, "x8 x9 v0 v1 t1 t2", 0},
      {"-1 skips too", {{1, -1}}, -1, -1, "x8 x9 v0 v1 t1 t2 v4 t5 v5", 0},
      {"whole first child", {{1, 1}}, -1, -1, "x8 x9 v0 v1 t1 v2 v3 v6 v7 t2 v4 t5 v5", 0},
      {"stop inside an include list", {}, 2, -1, "x8 x9 v0 v1 t1 v2", -1},
      {"stop inside a whole walk", {{1, 1}}, 6, -1, "x8 x9 v0 v1 t1 v2 v3 v6", -1},
      {"stop at an exclude", {}, 8, -1, "x8", 1},
      {"skipped child", {}, -1, 1, "x8 x9 v0 v1 t2 v4 t5 v5", 0},
      {"skipped below a whole walk", {{2, 1}}, -1, 5, "x8 x9 v0 v1 t1 v2 v3 t3 v6 t4 v7 t2 v4", 0},
  };
  for (const Case &c : cases) {
    vk_toctree *t = resolved(base);
    if (c.skipnode >= 0) t->node[c.skipnode].flag = vk_octreenode_flagskip;
    Recorder r;
    r.answer = c.answer;
    r.stopat = c.stopat;
    EXPECT_EQ(vk_octree_test(t, Recorder::callback, &r), c.result) << c.what;
    EXPECT_EQ(r.joined(), c.events) << c.what;
    vk_octree_free(t);
  }
  // A root without children or includes visits only the excludes; no nodes, nothing at all.
  octree bare;
  bare.nodes = {node(0, {}, {})};
  bare.exclude = {3};
  vk_toctree *t = resolved(bare);
  Recorder r;
  vk_octree_test(t, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "x3");
  vk_octree_deleteall(t);
  r.events.clear();
  vk_octree_test(t, Recorder::callback, &r);
  EXPECT_TRUE(r.events.empty());
  vk_octree_free(t);
  // The box handed to a visit is the holder's; an exclude gets the origin and -1 sizes.
  octree one;
  one.nodes = {node(0, {1}, {}), node(1, {}, {4})};
  one.exclude = {2};
  t = resolved(one);
  std::vector<std::vector<float>> boxes;
  vk_octree_test(t, [](float x, float y, float z, float sx, float sy, float sz, float s, void *, void *u) {
    static_cast<std::vector<std::vector<float>> *>(u)->push_back({x, y, z, sx, sy, sz, s});
    return 0;
  }, &boxes);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (std::vector<float>{0, 0, 0, -1, -1, -1, -1}));
  EXPECT_EQ(boxes[1], (std::vector<float>{1, 2, 3, 11, 21, 31, 101}));
  EXPECT_EQ(boxes[2], boxes[1]) << "the visit gets the box of the node that holds the element";
  vk_octree_free(t);
}

// The walk as the format describes it, by node index.
struct Model {
  const octree &o;
  Recorder &r;
  bool visit(int n) {
    for (int e : o.nodes[n].include) {
      r.events.push_back("v" + std::to_string(e));
      if (e == r.stopat) return false;
    }
    return true;
  }
  bool walk(int n, bool tested) {
    if (!visit(n)) return false;
    for (int c : o.nodes[n].child) {
      int a = 1;
      if (tested) {
        r.events.push_back("t" + std::to_string(c));
        a = r.answer.count(c) ? r.answer[c] : 0;
      }
      if ((a == 0 || a == 1) && !walk(c, tested && a == 0)) return false;
    }
    return true;
  }
  int run() {
    if (o.nodes.empty()) return 0;
    for (int e : o.exclude) {
      r.events.push_back("x" + std::to_string(e));
      if (e == r.stopat) return 1;
    }
    return walk(0, true) ? 0 : -1;
  }
};

TEST_F(OctreeTest, WalksRandomTreesAsTheModel) {
  std::mt19937 rng(65);
  const int rounds = vk_test_fuzzrounds(3000);
  // Every tree goes into one file, one OTRE after the other, with its answers.
  std::vector<octree> trees(rounds);
  std::vector<Recorder> recorders(rounds);
  std::vector<int> offsets;
  chunk3dtool::bytes all;
  for (int round = 0; round < rounds; round++) {
    octree &o = trees[round];
    o.version = round % 2 ? 13312 : 8000;
    int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; i++) {
      std::vector<int> child, include;
      // Children only point forward, so the graph has no cycle; some are shared.
      for (int k = i + 1; k < n; k++)
        if (rng() % 4 == 0) child.push_back(k);
      for (int k = static_cast<int>(rng() % 3); k > 0; k--) include.push_back(static_cast<int>(rng() % 50));
      o.nodes.push_back(node(i, child, include));
    }
    for (int k = static_cast<int>(rng() % 3); k > 0; k--) o.exclude.push_back(50 + static_cast<int>(rng() % 10));
    Recorder &r = recorders[round];
    for (int i = 0; i < n; i++) r.answer[i] = static_cast<int>(rng() % 4) - 1;
    r.stopat = rng() % 3 == 0 ? static_cast<int>(rng() % 60) : -1;
    offsets.push_back(static_cast<int>(all.size()));
    chunk3dtool::bytes b = chunk3dtool::otre(o);
    all.insert(all.end(), b.begin(), b.end());
  }
  std::string path = write(all);
  int file = -1;
  vk_file_open(path.c_str(), &file, 1);
  ASSERT_GE(file, 0);
  for (int round = 0; round < rounds; round++) {
    Recorder want = recorders[round], got = recorders[round];
    int expected = Model{trees[round], want}.run();
    vk_toctree *t = vk_octree_loadchunck(file, static_cast<int>(all.size()), offsets[round]);
    ASSERT_NE(t, nullptr) << round;
    vk_octree_updatepointer(t, element, nullptr);
    EXPECT_EQ(vk_octree_test(t, Recorder::callback, &got), expected) << round;
    ASSERT_EQ(got.joined(), want.joined()) << round;
    vk_octree_free(t);
  }
  vk_file_close(file);
}

// The walk against the Python model of the format (tests/tools/octreemodel.py): random trees
// whose nodes may be shared by several parents (non-strict trees), skipped (flag bit 0) or
// answered 0, 1, 2 or -1, with excludes and a visit that stops the walk; one file of every tree.
TEST_F(OctreeTest, WalksRandomTreesAsThePythonModel) {
  std::mt19937 rng(1265);
  const int rounds = vk_test_fuzzrounds(3000);
  std::vector<octree> trees(static_cast<size_t>(rounds));
  std::vector<Recorder> recorders(static_cast<size_t>(rounds));
  std::vector<std::vector<int>> skips(static_cast<size_t>(rounds));
  std::ostringstream input;
  auto list = [](const std::vector<int> &v) {
    std::string t;
    for (int x : v) t += (t.empty() ? "" : ",") + std::to_string(x);
    return t.empty() ? std::string("-") : t;
  };
  for (int round = 0; round < rounds; round++) {
    octree &o = trees[round];
    Recorder &r = recorders[round];
    const int n = static_cast<int>(rng() % 10);  // an empty tree now and then
    for (int i = 0; i < n; i++) {
      std::vector<int> child, include;
      for (int k = i + 1; k < n; k++)
        if (rng() % 3 == 0) child.push_back(k);
      for (int k = static_cast<int>(rng() % 3); k > 0; k--) include.push_back(static_cast<int>(rng() % 40));
      o.nodes.push_back(node(i, child, include));
      r.answer[i] = static_cast<int>(rng() % 4) - 1;
      skips[round].push_back(i > 0 && rng() % 6 == 0 ? 1 : 0);
    }
    for (int k = static_cast<int>(rng() % 3); k > 0; k--) o.exclude.push_back(40 + static_cast<int>(rng() % 5));
    r.stopat = rng() % 4 == 0 ? static_cast<int>(rng() % 45) : -1;
    input << "tree " << r.stopat << "\nexclude";
    for (int e : o.exclude) input << " " << e;
    input << "\n";
    for (int i = 0; i < n; i++)
      input << "node " << skips[round][i] << " " << r.answer[i] << " " << list(o.nodes[i].child) << " "
            << list(o.nodes[i].include) << "\n";
  }
  const std::string in = vk_testmaterial::cachedirectory() + "/octreemodel.in";
  const std::string out = vk_testmaterial::cachedirectory() + "/octreemodel.out";
  std::ofstream(in) << input.str();
  const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/octreemodel.py " + in + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream expected(out);
  int wrong = 0;
  for (int round = 0; round < rounds && wrong < 5; round++) {
    std::string want;
    ASSERT_TRUE(std::getline(expected, want)) << round;
    vk_toctree *t = trees[round].nodes.empty() ? load(trees[round]) : resolved(trees[round]);
    ASSERT_NE(t, nullptr) << round;
    for (size_t i = 0; i < skips[round].size(); i++)
      if (skips[round][i]) t->node[i].flag = vk_octreenode_flagskip;
    Recorder got = recorders[round];
    const int result = vk_octree_test(t, Recorder::callback, &got);
    std::string line = std::to_string(result);
    for (const std::string &e : got.events) line += " " + e;
    if (line != want) {
      wrong++;
      ADD_FAILURE() << "tree " << round << ": engine " << line << ", model " << want;
    }
    vk_octree_free(t);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(OctreeTest, OptimizeCopyAndDeleteall) {
  struct Case {
    const char *what;
    std::vector<octreenode> nodes;
    int left;              // nodes after optimize
    const char *events;    // the walk after optimize, everything partial
  };
  const Case cases[] = {
      {"full leaves stay", {node(0, {1, 2}, {}), node(1, {}, {1}), node(2, {}, {2})}, 3, "t1 v1 t2 v2"},
      {"an empty leaf goes", {node(0, {1, 2}, {}), node(1, {}, {}), node(2, {}, {2})}, 2, "t1 v2"},
      {"emptied parents go in turn", {node(0, {1, 3}, {0}), node(1, {2}, {}), node(2, {}, {}), node(3, {}, {3})}, 2,
       "v0 t1 v3"},
      {"an empty root goes too", {node(0, {1}, {}), node(1, {}, {})}, 0, ""},
  };
  for (const Case &c : cases) {
    octree o;
    o.nodes = c.nodes;
    vk_toctree *t = resolved(o);
    vk_octree_optimize(t);
    EXPECT_EQ(vk_octree_getnbnode(t), c.left) << c.what;
    Recorder r;
    vk_octree_test(t, Recorder::callback, &r);
    // The nodes moved down: the events name them by their written centres, renamed here by their
    // place in the array.
    std::string walked;
    for (std::string &e : r.events) {
      if (e[0] == 't') {
        int written = std::stoi(e.substr(1));
        for (int i = 0; i < t->nbnode; i++)
          if (static_cast<int>(t->node[i].posx) == written) e = "t" + std::to_string(i);
      }
      walked += (walked.empty() ? "" : " ") + e;
    }
    EXPECT_EQ(walked, c.events) << c.what;
    vk_octree_free(t);
  }
  // A copy has its own arrays; its child links still address the source until resolved.
  octree o;
  o.nodes = {node(0, {1}, {0}), node(1, {}, {1})};
  o.exclude = {2};
  vk_toctree *t = resolved(o);
  vk_octree_addref(t);
  vk_octree_setparentclass(t, t, nullptr);
  vk_toctree *c = vk_octree_copy(t);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_octree_getref(c), 0);
  EXPECT_EQ(vk_octree_getparentclass(c), nullptr);
  EXPECT_NE(c->node.get(), t->node.get());
  EXPECT_NE(c->node[0].include.get(), t->node[0].include.get());
  EXPECT_EQ(c->node[0].child[0].pointer.get(), t->node + 1) << "links are copied as they are";
  vk_octree_free(t);
  EXPECT_EQ(vk_octree_getnbnode(t), 2) << "one reference left";
  vk_octree_free(t);
  vk_octree_updatepointer(c, element, nullptr);
  EXPECT_EQ(c->node[0].child[0].pointer.get(), c->node + 1);
  Recorder r;
  vk_octree_test(c, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "x2 v0 t1 v1");
  // Deleteall frees the arrays and zeroes the record, header included.
  vk_octree_addref(c);
  vk_octree_deleteall(c);
  EXPECT_EQ(vk_octree_getref(c), 0);
  EXPECT_EQ(vk_octree_getnbnode(c) + vk_octree_getnbexclude(c) + vk_octree_getnblevel(c), 0);
  vk_octree_free(c);
  EXPECT_EQ(vk_octree_copy(nullptr), nullptr);
}

TEST_F(OctreeTest, AccessorsKeepToTheirRanges) {
  octree o;
  o.nodes = {node(0, {1}, {3}), node(1, {}, {})};
  o.exclude = {6};
  vk_toctree *t = resolved(o);
  for (int bad : {-1, 2}) {
    EXPECT_EQ(vk_octree_nodegetlevel(t, bad), 0);
    EXPECT_EQ(vk_octree_nodegetsphere(t, bad), 0.0f);
    EXPECT_EQ(vk_octree_nodegetnbinclude(t, bad), 0);
    float x = 1, y = 1, z = 1;
    vk_octree_nodegetpos(t, bad, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    int index = 9;
    void *p = &index;
    vk_octree_nodegetinclude(t, bad, 0, &index, &p);
    EXPECT_TRUE(index == 0 && p == nullptr);
    index = 9;
    vk_octree_nodegetinclude(t, 0, bad == 2 ? 1 : -1, &index, &p);
    EXPECT_TRUE(index == 0 && p == nullptr);
    index = 9;
    vk_octree_getexclude(t, bad == 2 ? 1 : -1, &index, &p);
    EXPECT_TRUE(index == 0 && p == nullptr);
    vk_octree_nodesetinclude(t, 0, bad, 7, nullptr);
    vk_octree_setexclude(t, bad, 7, nullptr);
    vk_octree_nodeinsertinclude(t, bad, 0);
    vk_octree_nodedeleteinclude(t, bad, 0);
  }
  // Insert and delete move the node's includes and keep the child links on the nodes.
  vk_octree_nodeinsertinclude(t, 0, 0);
  vk_octree_nodesetinclude(t, 0, 0, 4, element(4, nullptr));
  vk_octree_nodeinsertinclude(t, 1, 0);
  vk_octree_nodesetinclude(t, 1, 0, 5, element(5, nullptr));
  vk_octree_insertexclude(t, 1);
  vk_octree_setexclude(t, 1, 7, element(7, nullptr));
  Recorder r;
  vk_octree_test(t, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "x6 x7 v4 v3 t1 v5");
  vk_octree_nodedeleteinclude(t, 0, 1);
  vk_octree_deleteexclude(t, 0);
  vk_octree_nodedeleteinclude(t, 1, 0);
  r.events.clear();
  vk_octree_test(t, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "x7 v4 t1");
  EXPECT_EQ(t->node[0].child[0].pointer.get(), t->node + 1);
  vk_octree_free(t);
  // Null octrees: the empty answers; the builders and writers do nothing.
  EXPECT_EQ(vk_octree_getnbnode(nullptr), 0);
  EXPECT_EQ(vk_octree_test(nullptr, Recorder::callback, &r), 0);
  vk_octree_free(nullptr);
  vk_octree_deleteall(nullptr);
  vk_octree_optimize(nullptr);
  EXPECT_EQ(vk_octree_new(0, 0, 0, 1, 1, 1, 1, nullptr), nullptr);
  EXPECT_EQ(vk_octree_save(nullptr, "x") + vk_octree_savechunck(nullptr, 0), 0);
}

TEST_F(OctreeTest, TheEngineReachesTheModule) {
  // The 3D engine's table is the module's once installed (the test start installs it).
  octree o;
  o.nodes = {node(0, {}, {1})};
  std::string path = write(chunk3dtool::otre(o));
  int file = -1;
  vk_file_open(path.c_str(), &file, 1);
  ASSERT_GE(file, 0);
  vk_toctree *t = vk_eng3d_octree().loadchunck(file, vk_file_getsize(path.c_str()), 0);
  vk_file_close(file);
  ASSERT_NE(t, nullptr);
  vk_toctree *c = vk_eng3d_octree().copy(t);
  vk_eng3d_octree().updatepointer(c, element, nullptr);
  Recorder r;
  vk_eng3d_octree().test(c, Recorder::callback, &r);
  EXPECT_EQ(r.joined(), "v1");
  vk_eng3d_octree().deleteall(t);
  vk_eng3d_octree().free(t);
  vk_eng3d_octree().free(c);
}

}  // namespace
