// Graph documents: the list operations and their particular rules as tables, the setters that
// release what they replace, reachability beside Boost.Graph's breadth-first search, the GRPH
// reader's known answers and bad input, the writer's round trip, copy, merge, fields that carry a
// document, and random sequences of list operations beside tests/tools/graphmodel.py.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_xarray.h"
#include "file/vk_field.h"
#include "game/test_pathfixture.h"
#include "game/vk_path.h"
#include "tools/archivetool.h"
#include "tools/mkgrph.h"
#include "ui/vk_grapheditor.h"

namespace {

// The fixture the tests share. Its static helpers make documents in two ways: through the list
// operations, or by having the reader load bytes that mkgrph built. Bitmaps and fields come from
// small helpers too, and a setter or insert then hands them to a document. A test frees the
// documents it makes, since whatever is left over fails the leak check at its end.
class GraphEditorTest : public VkEngineTest {
 protected:
  // The engine fixture comes up first and the two installs follow. TearDown goes the other way
  // round and ends with the engine.
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_grapheditor_install();
    vk_path_installgraph();
  }
  // The setters take no document, so the hooks are state of the module as a whole. Setting them to
  // null keeps one test's hooks from lasting into the next.
  void TearDown() override {
    vk_grapheditor_setpathops(nullptr);
    vk_field_setgraphops(nullptr);
    VkEngineTest::TearDown();
  }
  static vk_tgrapheditor *load(const mkgrph::grph &g, std::string *printed = nullptr) {
    return loadbytes(mkgrph::grphchunk(g), printed);
  }
  // Hands the reader function itself to the shared loader, which runs it over the bytes. The
  // result is null when the reader refuses the input; what it printed goes to printed when the
  // caller passes a string.
  static vk_tgrapheditor *loadbytes(const std::vector<uint8_t> &b, std::string *printed = nullptr) {
    return vk_testpath::load(vk_grapheditor_load, b, printed);
  }
  // A document of n nodes named n0.. with the given links (from, to).
  static vk_tgrapheditor *nodes(int n, std::vector<std::pair<int, int>> links = {}) {
    vk_tgrapheditor *g = vk_grapheditor_new();
    for (int i = 0; i < n; i++) {
      vk_grapheditor_insertnode(g);
      vk_grapheditor_nodesetname(vk_grapheditor_getindexednode(g, i), ("n" + std::to_string(i)).c_str());
    }
    // Links go in only after the last node exists, because a target must name a node already in
    // the list. A link the module refuses, such as 1 to 1, is silently absent, so callers with
    // arbitrary pairs read the result back with targets().
    for (auto [a, b] : links) vk_grapheditor_nodeinsertlink(g, vk_grapheditor_getindexednode(g, a), b);
    return g;
  }
  // The size is fixed because the tests tell bitmaps apart by name or by pointer. The caller must
  // insert the result into a document, which then owns it.
  static vk_tbitmap *bitmap(const char *name) {
    return vk_bitmap_create(name, 4, 4, 16);
  }
  // Gives the targets in link order, so one comparison checks number, order and values. A target
  // that names no node comes back unchanged.
  static std::vector<int> targets(vk_tgrapheditor *g, int node) {
    std::vector<int> t;
    vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, node);
    for (int k = 0; k < vk_grapheditor_nodegetnblink(n); k++)
      t.push_back(vk_grapheditor_linkgettargetnode(vk_grapheditor_nodegetindexedlink(n, k)));
    return t;
  }
  // A property set with one key and an empty control string. It belongs to the caller until a
  // setter takes it over.
  static vk_tfield *field(const char *key, const char *value) {
    vk_tfield *f = vk_field_new();
    vk_field_insertkey(f, key, value, "");
    return f;
  }
};

TEST_F(GraphEditorTest, NewDocumentNamedLookupsAndLinks) {
  vk_tgrapheditor *g = vk_grapheditor_new();
  int a, r, gr, b;
  vk_grapheditor_getbackgroundcolor(g, &a, &r, &gr, &b);
  EXPECT_EQ((std::vector<int>{a, r, gr, b}), (std::vector<int>{255, 255, 255, 255}));
  // In the bitmap indices of a document, -1 stands for no bitmap.
  EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), -1);
  // The five counters share one signature, so a loop over function pointers checks that each list
  // starts empty.
  for (int (*count)(vk_tgrapheditor *) : {vk_grapheditor_getnbref, vk_grapheditor_getnbnode, vk_grapheditor_getnbbitmap,
                                          vk_grapheditor_getnbevent, vk_grapheditor_getnbpath})
    EXPECT_EQ(count(g), 0);
  vk_grapheditor_free(g);

  g = nodes(5);
  // Node 3 now has the same name as node 1. The lookup of "N1" must ignore case and return the
  // first match, node 1.
  vk_grapheditor_nodesetname(vk_grapheditor_getindexednode(g, 3), "n1");
  EXPECT_EQ(vk_grapheditor_getnamednode(g, "N1"), vk_grapheditor_getindexednode(g, 1));
  EXPECT_EQ(vk_grapheditor_getnodeindex(g, vk_grapheditor_getnamednode(g, "n4")), 4);
  EXPECT_EQ(vk_grapheditor_getnamednode(g, "n9"), nullptr);
  // Five nodes have the indices 0 to 4, so 5 is the first index past the end.
  EXPECT_EQ(vk_grapheditor_getindexednode(g, 5), nullptr);
  EXPECT_EQ(vk_grapheditor_getnodeindex(g, nullptr), -1);
  // The rows build on each other: links is the count of node 2 after the call. A link to itself,
  // to 5 (one past the end) and to -1 leave it at 0. Two links to node 1 are both kept, giving 1
  // and then 2, so duplicates are allowed.
  const struct {
    int from, to, links;
  } cases[] = {{2, 2, 0}, {2, 5, 0}, {2, -1, 0}, {2, 1, 1}, {2, 1, 2}};
  for (const auto &c : cases) {
    vk_grapheditor_nodeinsertlink(g, vk_grapheditor_getindexednode(g, c.from), c.to);
    EXPECT_EQ(vk_grapheditor_nodegetnblink(vk_grapheditor_getindexednode(g, c.from)), c.links) << c.to;
  }
  vk_tgrapheditorlink *l = vk_grapheditor_nodegetindexedlink(vk_grapheditor_getindexednode(g, 2), 0);
  int la, lr, lg, lb;
  // The colour a link has when nobody has set one.
  vk_grapheditor_linkgetcolor(l, &la, &lr, &lg, &lb);
  EXPECT_EQ((std::vector<int>{la, lr, lg, lb}), (std::vector<int>{255, 0, 128, 0}));
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, DeletingNodesAndBitmapsRenumbers) {
  // A, B, C with A->C, B->C, C->B: deleting B leaves A->C (now 1) and C without links.
  vk_tgrapheditor *g = nodes(3, {{0, 2}, {1, 2}, {2, 1}});
  // The link from C to B disappears along with B. Its field must be released too, which the leak
  // check verifies.
  vk_grapheditor_linksetfield(vk_grapheditor_nodegetindexedlink(vk_grapheditor_getindexednode(g, 2), 0), field("k", "v"));
  vk_grapheditor_deletenode(g, 1);
  ASSERT_EQ(vk_grapheditor_getnbnode(g), 2);
  EXPECT_STREQ(vk_grapheditor_nodegetname(vk_grapheditor_getindexednode(g, 1)), "n2");
  EXPECT_EQ(targets(g, 0), std::vector<int>{1});
  EXPECT_EQ(targets(g, 1), std::vector<int>{});
  // An index outside the list deletes nothing.
  vk_grapheditor_deletenode(g, 7);
  EXPECT_EQ(vk_grapheditor_getnbnode(g), 2);

  // Bitmaps: delete 0 with the background and a node at 0 and an event at 2.
  for (const char *name : {"b0", "b1", "b2", "b3"}) vk_grapheditor_insertbitmap(g, bitmap(name));
  vk_grapheditor_insertevent(g);
  vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, 0);
  // The three users of bitmaps are set apart on purpose: the background and the node use the
  // bitmap about to go, the event uses a later one.
  vk_grapheditor_setbackgroundbitmap(g, 0);
  vk_grapheditor_nodesetbitmap(g, vk_grapheditor_getindexednode(g, 0), 0);
  vk_grapheditor_eventsetbitmap(g, e, 2);
  // Users of the deleted bitmap fall back to -1, and higher indices drop by one. The event
  // therefore goes from 2 to 1 and still means "b2". Without the shift it would silently show
  // "b3".
  vk_grapheditor_deletebitmap(g, 0);
  EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), -1);
  EXPECT_EQ(vk_grapheditor_nodegetbitmap(vk_grapheditor_getindexednode(g, 0)), -1);
  EXPECT_EQ(vk_grapheditor_eventgetbitmap(e), 1);
  // A namesake (in other case) replaces bitmap 2 ("b3") in place; the same bitmap twice is refused.
  vk_tbitmap *twin = bitmap("B3");
  vk_grapheditor_insertbitmap(g, twin);
  EXPECT_EQ(vk_grapheditor_getnbbitmap(g), 3);
  EXPECT_EQ(vk_grapheditor_getindexedbitmap(g, 2), twin);
  // Replacing a namesake releases the old bitmap. When old and new are the same object, that would
  // leave the list holding freed memory, so this case has to be a no-op.
  vk_grapheditor_insertbitmap(g, twin);
  EXPECT_EQ(vk_grapheditor_getindexedbitmap(g, 2), twin);
  EXPECT_EQ(vk_grapheditor_getnbbitmap(g), 3);
  // Setter ranges: 7 of 3 bitmaps leaves the node as it was; events clamp.
  const struct {
    int given, node, event;
  } setters[] = {{7, 1, 2}, {-5, 1, -1}, {-1, -1, -1}, {2, 2, 2}};
  // The node starts from a valid index other than -1, so that a refused value can be told from one
  // stored as none.
  vk_grapheditor_nodesetbitmap(g, vk_grapheditor_getindexednode(g, 0), 1);
  // The rows run one after the other on the same node and event. For 7 the node keeps 1 while the
  // event goes to 2, the last bitmap. For -5 the node again keeps 1 while the event goes to -1.
  // Both take -1 and 2 as given.
  for (const auto &s : setters) {
    vk_grapheditor_nodesetbitmap(g, vk_grapheditor_getindexednode(g, 0), s.given);
    vk_grapheditor_eventsetbitmap(g, e, s.given);
    EXPECT_EQ(vk_grapheditor_nodegetbitmap(vk_grapheditor_getindexednode(g, 0)), s.node) << s.given;
    EXPECT_EQ(vk_grapheditor_eventgetbitmap(e), s.event) << s.given;
  }
  vk_grapheditor_setbackgroundbitmap(g, 1);
  // Emptying the bitmap list must also clear the indices into it. Before the call the background
  // is 1 and both node and event are 2; afterwards all three are -1.
  vk_grapheditor_freebitmap(g);
  EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), -1);
  EXPECT_EQ(vk_grapheditor_nodegetbitmap(vk_grapheditor_getindexednode(g, 0)), -1);
  EXPECT_EQ(vk_grapheditor_eventgetbitmap(e), -1);
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, EventsColoursAndOrder) {
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_grapheditor_insertevent(g);
  vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, 0);
  int sx, sy;
  vk_grapheditor_eventgetsize(e, &sx, &sy);
  // One number checks both sizes: 8 and 8 give 808.
  EXPECT_EQ(sx * 100 + sy, 808);
  // Event colours are clamped to 0..255, so 300 becomes 255 and -1 becomes 0.
  vk_grapheditor_eventsetcolor(e, 300, -1, 128, 255);
  int c[4];
  vk_grapheditor_eventgetcolor(e, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ((std::vector<int>(c, c + 4)), (std::vector<int>{255, 0, 128, 255}));
  vk_grapheditor_insertnode(g);
  // Node colours are stored as given, unlike event colours: 300 and -1 come back unchanged. Code
  // that reads a node colour can't count on the range 0..255.
  vk_grapheditor_nodesetcolor(vk_grapheditor_getindexednode(g, 0), 300, -1, 128, 255);
  vk_grapheditor_nodegetcolor(vk_grapheditor_getindexednode(g, 0), &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ((std::vector<int>(c, c + 4)), (std::vector<int>{300, -1, 128, 255}));
  // The list must be empty before the table runs, because the loop below takes i as the index of
  // the event it has just inserted.
  vk_grapheditor_freeevent(g);

  // The target is a position in the list before the move, and the event lands in front of what
  // stood there. Moving 0 to 2 puts it before "2" and gives 1023; target 4, the count, means the
  // end and gives 1230. A target of 5 or an index of -1 leaves the order alone.
  const struct {
    int index, target;
    const char *order;
  } moves[] = {{0, 2, "1023"}, {0, 4, "1230"}, {3, 0, "3012"}, {1, 1, "0123"}, {0, 5, "0123"}, {-1, 0, "0123"}};
  for (const auto &m : moves) {
    for (int i = 0; i < 4; i++) {
      vk_grapheditor_insertevent(g);
      vk_grapheditor_eventsetname(vk_grapheditor_getindexedevent(g, i), std::to_string(i).c_str());
      // The field holds the same text as the name, so the check after the move shows that a record
      // travels whole and that no field ends up with another event.
      vk_grapheditor_eventsetfield(vk_grapheditor_getindexedevent(g, i), field("e", std::to_string(i).c_str()));
    }
    vk_grapheditor_eventmovetopos(g, m.index, m.target);
    std::string order;
    for (int i = 0; i < vk_grapheditor_getnbevent(g); i++) {
      vk_tgrapheditorevent *ev = vk_grapheditor_getindexedevent(g, i);
      order += vk_grapheditor_eventgetname(ev);
      EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_grapheditor_eventgetfield(ev), "e"), vk_grapheditor_eventgetname(ev));
    }
    EXPECT_EQ(order, m.order) << m.index << " to " << m.target;
    vk_grapheditor_freeevent(g);
  }
  EXPECT_EQ(vk_grapheditor_getnbevent(g), 0);
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, SettersReleaseWhatTheyReplaceAndPathsComeAndGo) {
  // The leak check at the end of the test finds any field, bitmap or path left behind.
  vk_tgrapheditor *g = nodes(2, {{0, 1}});
  vk_grapheditor_insertref(g);
  vk_grapheditor_insertevent(g);
  vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, 0);
  vk_tgrapheditorlink *l = vk_grapheditor_nodegetindexedlink(n, 0);
  vk_tfield *same = field("a", "1");
  vk_grapheditor_setfield(g, field("x", "1"));
  vk_grapheditor_setfield(g, same);
  // Setting the field that is already in place must not release it, or the document would keep a
  // pointer to freed memory.
  vk_grapheditor_setfield(g, same);
  EXPECT_EQ(vk_grapheditor_getfield(g), same);
  // The second round replaces what the first one set, so each setter has an old field to release.
  for (int i = 0; i < 2; i++) {
    vk_grapheditor_refsetfield(vk_grapheditor_getindexedref(g, 0), field("r", "1"));
    vk_grapheditor_nodesetfield(n, field("n", "1"));
    vk_grapheditor_linksetfield(l, field("l", "1"));
    vk_grapheditor_eventsetfield(vk_grapheditor_getindexedevent(g, 0), field("e", "1"));
  }
  vk_tpath *p = vk_path_new();
  vk_path_setname(p, "rail");
  vk_grapheditor_insertpath(g, p);
  // Inserting the same path object again is refused. Held twice, it would be freed twice with the
  // document.
  vk_grapheditor_insertpath(g, p);
  EXPECT_EQ(vk_grapheditor_getnbpath(g), 1);
  EXPECT_EQ(vk_grapheditor_getnamedpath(g, "RAIL"), p);
  // The document owns the path and releases it here, so p must not be used from this point on.
  vk_grapheditor_deletepath(g, 0);
  EXPECT_EQ(vk_grapheditor_getnbpath(g), 0);
  // This path stays in the list, so that freeing the document has one to release.
  vk_grapheditor_insertpath(g, vk_path_new());
  EXPECT_EQ(vk_grapheditor_getnbpath(g), 1);
  // With a second holder, the first free only lowers the count. The document is still readable
  // with a count of 0, and the next free releases it.
  vk_grapheditor_addref(g);
  vk_grapheditor_free(g);
  EXPECT_EQ(vk_grapheditor_getref(g), 0);
  vk_grapheditor_free(g);
}

// Reachability against Boost.Graph's breadth-first search over the same links.
struct Reach : boost::default_bfs_visitor {
  // A pointer, because Boost copies visitors by value. All the copies must mark the same vector
  // for the caller to see the result.
  std::vector<char> *seen;
  template <typename V, typename G>
  void discover_vertex(V v, const G &) const {
    (*seen)[v] = 1;
  }
};
std::vector<char> boostreach(int n, const std::vector<std::pair<int, int>> &links, int from) {
  boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> b(static_cast<size_t>(n));
  // Links to no node are left out. With vertices kept in a vector, add_edge would grow the graph
  // to fit a target past the end, and seen would then be too short for it.
  for (auto [x, y] : links)
    if (y >= 0 && y < n) boost::add_edge(x, y, b);
  std::vector<char> seen(static_cast<size_t>(n), 0);
  Reach v;
  v.seen = &seen;
  // The start counts only when a path of links leads back to it; a node is never its own parent.
  boost::breadth_first_search(b, boost::vertex(from, b), boost::visitor(v));
  // Cleared even when a cycle leads back. For links 0 to 1 and 1 to 0, starting from 0, the result
  // is 0 for node 0 and 1 for node 1.
  seen[static_cast<size_t>(from)] = 0;
  return seen;
}

TEST_F(GraphEditorTest, NodeIsParentMatchesBreadthFirstSearch) {
  // The small shapes by hand: a lone node, a cycle, a chain, two separate parts, and a link from a
  // node to itself, which the insert refuses.
  const struct {
    int n;
    std::vector<std::pair<int, int>> links;
  } tables[] = {{1, {}}, {2, {{0, 1}, {1, 0}}}, {3, {{0, 1}, {1, 2}}}, {4, {{0, 1}, {1, 0}, {2, 3}}}, {3, {{0, 1}, {1, 1}}}};
  // A fixed seed, so a failing graph comes up again on the next run.
  std::mt19937 random(74);
  std::vector<std::pair<int, std::vector<std::pair<int, int>>>> all;
  for (const auto &t : tables) all.push_back({t.n, t.links});
  for (int r = 0; r < 300; r++) {
    // Graphs of 1 to 12 nodes with 0 to 19 requested links, which gives sparse and dense ones,
    // with repeated links among them.
    int n = 1 + static_cast<int>(random() % 12);
    std::vector<std::pair<int, int>> links;
    for (int k = static_cast<int>(random() % 20); k > 0; k--)
      links.push_back({static_cast<int>(random() % n), static_cast<int>(random() % n)});
    all.push_back({n, links});
  }
  for (const auto &[n, links] : all) {
    vk_tgrapheditor *g = nodes(n, links);
    // Stray targets as a file or linksettargetnode can leave them.
    vk_grapheditor_nodeinsertlink(g, vk_grapheditor_getindexednode(g, 0), n - 1);
    // Node 0 may have no link at all. With n of 1, the insert above asks for 0 to 0 and is
    // refused.
    if (vk_tgrapheditorlink *l = vk_grapheditor_nodegetindexedlink(vk_grapheditor_getindexednode(g, 0), 0))
      vk_grapheditor_linksettargetnode(l, n + 3);
    // The search gets the links the document really holds, not those asked for, since some were
    // refused and one now points at n + 3.
    std::vector<std::pair<int, int>> actual;
    for (int i = 0; i < n; i++)
      for (int t : targets(g, i)) actual.push_back({i, t});
    for (int a = 0; a < n; a++) {
      std::vector<char> expected = boostreach(n, actual, a);
      for (int b = 0; b < n; b++)
        ASSERT_EQ(vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, a), vk_grapheditor_getindexednode(g, b)),
                  expected[static_cast<size_t>(b)])
            << n << " nodes, " << a << " to " << b;
    }
    vk_grapheditor_free(g);
  }
  // Null arguments give 0, like a pair that isn't connected.
  EXPECT_EQ(vk_grapheditor_nodeisparent(nullptr, nullptr, nullptr), 0);
  // A graph too large for the cache, walked the other way: random queries against the search.
  const int big = 2500;
  std::vector<std::pair<int, int>> links;
  // 5000 requested links make about two per node, enough for long walks while some nodes stay out
  // of reach.
  for (int k = 0; k < 2 * big; k++) links.push_back({static_cast<int>(random() % big), static_cast<int>(random() % big)});
  vk_tgrapheditor *g = nodes(big, links);
  std::vector<std::pair<int, int>> actual;
  for (int i = 0; i < big; i++)
    for (int t : targets(g, i)) actual.push_back({i, t});
  // Counts the positive answers among the 40 * 20 = 800 queries.
  int reached = 0;
  for (int q = 0; q < 40; q++) {
    const int a = static_cast<int>(random() % big);
    std::vector<char> expected = boostreach(big, actual, a);
    for (int r = 0; r < 20; r++) {
      const int b = static_cast<int>(random() % big);
      const int mine = vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, a), vk_grapheditor_getindexednode(g, b));
      ASSERT_EQ(mine, expected[static_cast<size_t>(b)]) << a << " to " << b;
      reached += mine;
    }
  }
  // Guards the test itself. If hardly any pair or every pair were connected, an implementation
  // that gave one constant answer could pass or nearly pass.
  EXPECT_GT(reached, 100);
  EXPECT_LT(reached, 800);
  // Targets changed through the module and written straight into the records behind its back
  // (a link pointed at the node asked for, or at no node): every answer follows the records.
  for (int round = 0; round < 60; round++) {
    // A start without links has nothing to change, so the loop below steps on to the next node
    // that has one, wrapping round at the end.
    int a = static_cast<int>(random() % big);
    while (vk_grapheditor_nodegetnblink(vk_grapheditor_getindexednode(g, a)) == 0) a = (a + 1) % big;
    const int b = static_cast<int>(random() % big);
    vk_tgrapheditornode *from = vk_grapheditor_getindexednode(g, a);
    // Picks link 0 or 1. The second modulo keeps the index valid when the node has a single link:
    // 1 % 1 is 0.
    vk_tgrapheditorlink *l = vk_grapheditor_nodegetindexedlink(from, static_cast<int>(random() % 2) % vk_grapheditor_nodegetnblink(from));
    // The three kinds of change take turns. The first two write the record directly, so the module
    // gets no call that could tell it to drop remembered answers. Target big + 5 is 2505 and names
    // no node. Since b may equal a, a node can also end up linked to itself here.
    if (round % 3 == 0) l->targetnode = b;
    if (round % 3 == 1) l->targetnode = big + 5;
    if (round % 3 == 2) vk_grapheditor_linksettargetnode(l, b);
    // The reference has to be rebuilt from the records in every round, because the changes add up
    // over the 60 rounds.
    actual.clear();
    for (int i = 0; i < big; i++)
      for (int t : targets(g, i)) actual.push_back({i, t});
    const int c = static_cast<int>(random() % big);
    // Asks from the node whose link has just changed, where a stale answer would show first, and
    // from a random one that may reach it.
    for (int start : {a, c}) {
      std::vector<char> expected = boostreach(big, actual, start);
      for (int r = 0; r < 12; r++) {
        // The first query is for b, the node the change was about; the rest are random.
        const int to = r == 0 ? b : static_cast<int>(random() % big);
        ASSERT_EQ(vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, start), vk_grapheditor_getindexednode(g, to)),
                  expected[static_cast<size_t>(to)])
            << "round " << round << ": " << start << " to " << to;
      }
    }
  }
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, HandlesOutsideTheListsHaveNoIndexAndReachNothing) {
  vk_tgrapheditor *g = nodes(3, {{0, 1}, {1, 2}}), *other = nodes(3, {{0, 1}, {1, 2}});
  vk_tgrapheditornode *first = vk_grapheditor_getindexednode(g, 0), *last = vk_grapheditor_getindexednode(g, 2);
  vk_tgrapheditorlink *link = vk_grapheditor_nodegetindexedlink(first, 0);
  // Pointers that aren't records of g. The last + 4 bytes case lies within the list's memory but
  // not at the start of a record, so a range check alone would accept it. Handles must be judged
  // by address, without reading what they point at.
  const struct {
    const char *what;
    vk_tgrapheditornode *node;
  } strangers[] = {
      {"one past the end", last + 1},
      {"one before the start", first - 1},
      {"inside a cell", reinterpret_cast<vk_tgrapheditornode *>(reinterpret_cast<char *>(last) + 4)},
      {"another document's", vk_grapheditor_getindexednode(other, 2)},
  };
  for (const auto &c : strangers) {
    EXPECT_EQ(vk_grapheditor_getnodeindex(g, c.node), -1) << c.what;
    // A stranger must give 0 as the goal and, in the next check, as the start.
    EXPECT_EQ(vk_grapheditor_nodeisparent(g, first, c.node), 0) << c.what;
    EXPECT_EQ(vk_grapheditor_nodeisparent(g, c.node, last), 0) << c.what;
  }
  EXPECT_EQ(vk_grapheditor_nodegetlinkindex(first, link), 0);
  // Node 0 has one link, so link + 1 is the first address past its list.
  EXPECT_EQ(vk_grapheditor_nodegetlinkindex(first, link + 1), -1);
  // A genuine link, but asked of a node that doesn't own it.
  EXPECT_EQ(vk_grapheditor_nodegetlinkindex(vk_grapheditor_getindexednode(g, 1), link), -1);
  // Shows that the zeros above come from the strangers: real handles still reach along 0 to 1 to
  // 2.
  EXPECT_EQ(vk_grapheditor_nodeisparent(g, first, last), 1);
  vk_grapheditor_free(other);
  vk_grapheditor_free(g);
}

class GraphEditorChainTest : public GraphEditorTest {
 protected:
  // 64 << 20 is 67108864, room for the 20000 nodes and their links.
  int heapsize() const override { return 64 << 20; }
};

TEST_F(GraphEditorChainTest, LongChainFromAFileIsWalkedWithoutRecursion) {
  mkgrph::grph d;
  const int n = 20000;
  d.nodes.resize(n);
  // Each node links to the next and the last has none, which makes 19999 links. The chain comes in
  // through the reader, not through the insert calls.
  for (int i = 0; i + 1 < n; i++) d.nodes[static_cast<size_t>(i)].links.push_back({"", "", {255, 0, 128, 0}, {}, i + 1});
  vk_tgrapheditor *g = load(d);
  ASSERT_NE(g, nullptr);
  // The goal is 19999 links away. A walk that called itself once per node would go that deep and
  // could exhaust the stack.
  EXPECT_EQ(vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, 0), vk_grapheditor_getindexednode(g, n - 1)), 1);
  // The last node has no links, so nothing can be reached from it.
  EXPECT_EQ(vk_grapheditor_nodeisparent(g, vk_grapheditor_getindexednode(g, n - 1), vk_grapheditor_getindexednode(g, 0)), 0);
  vk_grapheditor_free(g);
}

// The document that the reader tests start from and then change. It has at least one ref, node,
// link, bitmap and event, and its indices agree with each other, so a test that alters one value
// sees the effect of that value alone.
mkgrph::grph sample(int version) {
  mkgrph::grph d;
  d.version = version;
  d.name = "world map";
  d.flags = 1;
  d.back = {255, 10, 20, 30};
  d.backbitmap = 0;
  d.refs = {{"town", {255, 1, 2, 3}, 0, {}}};
  d.nodes.resize(3);
  // The type "town" is also the type of the ref above. The bitmap is -1, and the one link goes to
  // node 2, whose own link leads back to 0.
  d.nodes[0] = {"start", "town", 10, 20, {255, 4, 5, 6}, -1, {}, {{"road", "paved", {255, 7, 8, 9}, {}, 2}}, INT_MIN};
  d.nodes[1].name = "middle";
  d.nodes[2].name = "end";
  d.nodes[2].links = {{"back", "", {255, 0, 128, 0}, {}, 0}};
  mtrdtool::picture p;
  p.name = "tile";
  p.sizex = p.sizey = 2;
  p.bitpixel = 16;
  // 2 * 2 pixels of 16 bits take 8 bytes.
  p.pict.assign(8, 0x11);
  d.bitmaps = {p};
  d.events = {{"gate", 1, 2, 30, 40, {255, 50, 60, 70}, 0, {}}};
  return d;
}

TEST_F(GraphEditorTest, ReaderKnownAnswersOverVersions) {
  // The same content written at four versions must read back the same, with nothing printed.
  for (int version : {6000, 8000, 9000, 13312}) {
    std::string printed;
    vk_tgrapheditor *g = load(sample(version), &printed);
    ASSERT_NE(g, nullptr) << version << printed;
    EXPECT_EQ(printed, "") << version;
    EXPECT_STREQ(vk_grapheditor_getname(g), "world map") << version;
    EXPECT_EQ(vk_grapheditor_istinynode(g), 1);
    int c[4];
    vk_grapheditor_getbackgroundcolor(g, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ((std::vector<int>(c, c + 4)), (std::vector<int>{255, 10, 20, 30}));
    EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), 0);
    ASSERT_EQ(vk_grapheditor_getnbref(g), 1);
    EXPECT_STREQ(vk_grapheditor_refgettype(vk_grapheditor_getindexedref(g, 0)), "town");
    ASSERT_EQ(vk_grapheditor_getnbnode(g), 3);
    vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, 0);
    EXPECT_STREQ(vk_grapheditor_nodegetname(n), "start");
    EXPECT_STREQ(vk_grapheditor_nodegettype(n), "town");
    int x, y;
    vk_grapheditor_nodegetpos(n, &x, &y);
    // Position 10, 20 gives 10 * 100 + 20 = 1020.
    EXPECT_EQ(x * 100 + y, 1020);
    EXPECT_STREQ(vk_grapheditor_linkgettype(vk_grapheditor_nodegetindexedlink(n, 0)), "paved");
    EXPECT_EQ(targets(g, 0), std::vector<int>{2});
    EXPECT_EQ(targets(g, 2), std::vector<int>{0});
    EXPECT_EQ(vk_grapheditor_getnbbitmap(g), 1);
    EXPECT_STREQ(vk_bitmap_getname(vk_grapheditor_getindexedbitmap(g, 0)), "tile");
    ASSERT_EQ(vk_grapheditor_getnbevent(g), 1);
    EXPECT_STREQ(vk_grapheditor_eventgetname(vk_grapheditor_getindexedevent(g, 0)), "gate") << version;
    EXPECT_EQ(vk_grapheditor_eventgetbitmap(vk_grapheditor_getindexedevent(g, 0)), 0);
    EXPECT_EQ(vk_grapheditor_getnbpath(g), 0);
    vk_grapheditor_free(g);
  }
}

TEST_F(GraphEditorTest, ReaderGatesCountsAndMissingChunks) {
  std::string printed;
  // 0x3401 is 13313, one above the highest version the tests load. The message says warning, but
  // the document is refused.
  mkgrph::grph d = sample(0x3401);
  EXPECT_EQ(load(d, &printed), nullptr);
  EXPECT_EQ(printed, "vk_grapheditor_loadchunck() warning: newer version found.\n");
  d = sample(13312);
  // Without a version the reader gives null and prints nothing, so callers must check the result
  // and not rely on a message.
  d.writeversion = false;
  EXPECT_EQ(load(d, &printed), nullptr);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(loadbytes({'X', 'X', 'X', 'X', 8, 0, 0, 0}, &printed), nullptr);
  EXPECT_EQ(printed, "vk_grapheditor_loadchunck() error: [GRPH] not found!\n");

  // A REFR of count 0 with elements after it, a BITM of 2 with one MTRD, no BACK, no EVEN data.
  d = sample(13312);
  // The count in the file decides, not the data behind it: with 0 the ref that follows isn't read.
  d.refcount = 0;
  d.bitmapcount = 2;
  d.writeback = false;
  d.events.clear();
  gamechunktool::pt3d p;
  p.name = "rail";
  d.paths = {p, p};
  vk_tgrapheditor *g = load(d, &printed);
  ASSERT_NE(g, nullptr) << printed;
  EXPECT_EQ(vk_grapheditor_getnbref(g), 0);
  EXPECT_EQ(vk_grapheditor_getnbbitmap(g), 2);
  // The count is 2 but only one picture was there, so slot 1 stays null. Code that walks the
  // bitmaps must expect null below the count.
  EXPECT_EQ(vk_grapheditor_getindexedbitmap(g, 1), nullptr);
  int c[4];
  // Without BACK the colour is all 0 and the bitmap index is 0. A new document has 255 four times
  // and -1, so the reader doesn't start from those defaults.
  vk_grapheditor_getbackgroundcolor(g, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ((std::vector<int>(c, c + 4)), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), 0);
  EXPECT_EQ(vk_grapheditor_getnbevent(g), 0);
  // The reader keeps two paths with the same name as separate entries.
  EXPECT_EQ(vk_grapheditor_getnbpath(g), 2);
  EXPECT_STREQ(vk_path_getname(vk_grapheditor_getindexedpath(g, 1)), "rail");
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, BadInputIsRefusedOrMended) {
  const std::string count = "vk_grapheditor_loadchunck() error: [";
  // Each row damages one thing and states whether the document still loads and the exact text
  // printed. Counts that can't fit their chunk refuse the whole document; single bad indices are
  // mended and the rest is kept.
  const struct {
    const char *what;
    void (*damage)(mkgrph::grph &);
    bool loads;
    std::string printed;
  } cases[] = {
      {"negative node count", [](mkgrph::grph &d) { d.nodecount = -1; }, false, count + "NODE] count past its chunk!\n"},
      {"huge ref count", [](mkgrph::grph &d) { d.refcount = 0x7fffffff; }, false, count + "REFR] count past its chunk!\n"},
      {"huge event count", [](mkgrph::grph &d) { d.eventcount = 100000; }, false, count + "EVEN] count past its chunk!\n"},
      {"huge bitmap count", [](mkgrph::grph &d) { d.bitmapcount = 1 << 28; }, false, count + "BITM] count past its chunk!\n"},
      {"huge link count", [](mkgrph::grph &d) { d.nodes[0].linkcount = 5000; }, false, count + "LINK] count past its chunk!\n"},
      {"huge path count", [](mkgrph::grph &d) { d.pathcount = 1 << 20; }, false, count + "PATH] count past its chunk!\n"},
      {"stray bitmap indices",
       [](mkgrph::grph &d) {
         // The sample has one bitmap, so only index 0 is valid and 7, -3 and 1 all miss. The
         // message is expected once for the three of them.
         d.backbitmap = 7;
         d.nodes[1].bitmap = -3;
         d.events[0].bitmap = 1;
       },
       true, "vk_grapheditor_loadchunck() error: bitmap index out of range, none taken!\n"},
      {"link to no node", [](mkgrph::grph &d) { d.nodes[0].links[0].target = 9; }, true,
       "vk_grapheditor_loadchunck() error: link to no node dropped!\n"},
  };
  for (const auto &c : cases) {
    // A new sample for each row, so that damage doesn't carry over from the one before.
    mkgrph::grph d = sample(13312);
    c.damage(d);
    std::string printed;
    vk_tgrapheditor *g = load(d, &printed);
    EXPECT_EQ(g != nullptr, c.loads) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
    if (g && std::string(c.what) == "stray bitmap indices") {
      EXPECT_EQ(vk_grapheditor_getbackgroundbitmap(g), -1);
      EXPECT_EQ(vk_grapheditor_nodegetbitmap(vk_grapheditor_getindexednode(g, 1)), -1);
      EXPECT_EQ(vk_grapheditor_eventgetbitmap(vk_grapheditor_getindexedevent(g, 0)), -1);
      // The ref's index 0 was valid and must survive the mending of the others.
      EXPECT_EQ(vk_grapheditor_refgetbitmap(vk_grapheditor_getindexedref(g, 0)), 0);
    }
    if (g && std::string(c.what) == "link to no node") {
      EXPECT_EQ(targets(g, 0), std::vector<int>{});
    }
    // Refused rows come here with null, which the free function has to accept.
    vk_grapheditor_free(g);
  }
}

// Field for field: what the reader gives back of what the writer wrote.
void expectequal(vk_tgrapheditor *a, vk_tgrapheditor *b) {
  EXPECT_STREQ(a->name, b->name);
  EXPECT_EQ(a->flags, b->flags);
  EXPECT_EQ(0, memcmp(a->backgroundcolor, b->backgroundcolor, sizeof a->backgroundcolor));
  EXPECT_EQ(a->backgroundbitmap, b->backgroundbitmap);
  // The counts are asserted before the loops, which index both documents by the first one's count.
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_EQ(a->nbref, b->nbref);
  ASSERT_EQ(a->nbnode, b->nbnode);
  for (int i = 0; i < a->nbnode; i++) {
    vk_tgrapheditornode *x = vk_grapheditor_getindexednode(a, i), *y = vk_grapheditor_getindexednode(b, i);
    EXPECT_STREQ(x->name, y->name);
    EXPECT_STREQ(x->type, y->type);
    EXPECT_EQ(x->posx, y->posx);
    EXPECT_EQ(x->bitmap, y->bitmap);
    ASSERT_EQ(x->nblink, y->nblink);
    for (int k = 0; k < x->nblink; k++) {
      EXPECT_STREQ(vk_grapheditor_nodegetindexedlink(x, k)->name, vk_grapheditor_nodegetindexedlink(y, k)->name);
      EXPECT_EQ(vk_grapheditor_nodegetindexedlink(x, k)->targetnode, vk_grapheditor_nodegetindexedlink(y, k)->targetnode);
    }
    // Compares just the number of keys. Tests that care about the values check them separately.
    EXPECT_EQ(vk_field_getnbkey(x->field), vk_field_getnbkey(y->field));
  }
  ASSERT_EQ(vk_grapheditor_getnbevent(a), vk_grapheditor_getnbevent(b));
  // Compares 36 raw bytes from posx onward, so what is covered depends on the layout of the event
  // record. Adding or moving members there changes what this checks.
  for (int i = 0; i < vk_grapheditor_getnbevent(a); i++)
    EXPECT_EQ(0, memcmp(&vk_grapheditor_getindexedevent(a, i)->posx, &vk_grapheditor_getindexedevent(b, i)->posx, 36));
  EXPECT_EQ(vk_grapheditor_getnbbitmap(a), vk_grapheditor_getnbbitmap(b));
}

TEST_F(GraphEditorTest, WriterRoundTripAndFieldsCarryTheirGraph) {
  mkgrph::grph d = sample(13312);
  d.bitmaps.clear();
  // With the bitmaps gone, an index of 0 would point at nothing. The reader would turn it into -1
  // and the saved bytes would differ from the input.
  d.backbitmap = d.refs[0].bitmap = d.events[0].bitmap = -1;
  std::vector<uint8_t> written = mkgrph::grphchunk(d);
  vk_tgrapheditor *g = loadbytes(written);
  ASSERT_NE(g, nullptr);
  std::vector<uint8_t> saved = archivetool::inmemory([g](int f) { vk_grapheditor_savechunck(g, f); });
  // The engine's writer must produce the same bytes as the separate mkgrph tool. A mistake shared
  // by the engine's own reader and writer would pass a plain round trip but fail here.
  EXPECT_EQ(saved, written);
  vk_tgrapheditor *again = loadbytes(saved);
  ASSERT_NE(again, nullptr);
  expectequal(g, again);
  vk_grapheditor_free(again);

  // With fields and a bitmap, through a property set.
  vk_grapheditor_nodesetfield(vk_grapheditor_getindexednode(g, 1), field("hp", "12"));
  vk_grapheditor_setfield(g, field("title", "map"));
  vk_grapheditor_insertbitmap(g, bitmap("tile"));
  vk_tfield *holder = field("level", "1");
  // The holder owns g from here on, so g must not be freed by itself.
  vk_field_setgrapheditor(holder, g);
  std::vector<uint8_t> fiel = archivetool::inmemory([holder](int f) { vk_field_savechunck(holder, f); });
  vk_tfield *back = vk_testpath::load(vk_field_load, fiel);
  ASSERT_NE(back, nullptr);
  vk_tgrapheditor *carried = vk_field_getgrapheditor(back);
  ASSERT_NE(carried, nullptr);
  expectequal(g, carried);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_grapheditor_nodegetfield(vk_grapheditor_getindexednode(carried, 1)), "hp"), "12");
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_grapheditor_getfield(carried), "title"), "map");
  vk_tfield *copy = vk_field_copy(back);
  // A copied field must carry its own document. If both pointed at one, freeing back would leave
  // the copy with a dangling pointer.
  EXPECT_NE(vk_field_getgrapheditor(copy), carried);
  vk_field_free(back);
  expectequal(g, vk_field_getgrapheditor(copy));
  vk_field_free(copy);
  vk_field_free(holder);  // frees g with it
}

TEST_F(GraphEditorTest, PathsLeftOutOfTheWriterAreNamed) {
  vk_tgrapheditor *g = vk_grapheditor_new();
  vk_tpath *p = vk_path_new();
  vk_path_setname(p, "rail");
  vk_grapheditor_insertpath(g, p);
  // Only the printed text matters here; the bytes the writer produced are dropped.
  std::string printed = vk_test_capture([g] { archivetool::inmemory([g](int f) { vk_grapheditor_savechunck(g, f); }); });
  EXPECT_EQ(printed, "vk_grapheditor_savechunck() warning: paths left out: rail\n");
  vk_grapheditor_free(g);
}

TEST_F(GraphEditorTest, CopyOutlivesItsSourceAndMergeMaps) {
  mkgrph::grph d = sample(13312);
  gamechunktool::pt3d p;
  p.name = "rail";
  d.paths = {p};
  vk_tgrapheditor *g = load(d);
  ASSERT_NE(g, nullptr);
  vk_grapheditor_nodesetfield(vk_grapheditor_getindexednode(g, 0), field("k", "v"));
  vk_tgrapheditor *c = vk_grapheditor_copy(g);
  // The source goes before the checks, so a field, bitmap or path that the copy merely shared
  // would already be freed when it is read.
  vk_grapheditor_free(g);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_grapheditor_nodegetfield(vk_grapheditor_getindexednode(c, 0)), "k"), "v");
  EXPECT_STREQ(vk_bitmap_getname(vk_grapheditor_getindexedbitmap(c, 0)), "tile");
  EXPECT_STREQ(vk_path_getname(vk_grapheditor_getindexedpath(c, 0)), "rail");
  EXPECT_EQ(targets(c, 0), std::vector<int>{2});

  // Into a document of 3 nodes and bitmaps "a", "TILE": the source's node 0 links to 2 -> 5; its
  // bitmap 0 ("tile") maps onto index 1; paths append.
  vk_tgrapheditor *m = nodes(3);
  vk_grapheditor_insertbitmap(m, bitmap("a"));
  vk_grapheditor_insertbitmap(m, bitmap("TILE"));
  // The source's nodes go in after the existing three, so its indices rise by 3: the link 0 to 2
  // becomes 3 to 5, and 2 to 0 becomes 5 to 3. Bitmaps match by name without regard to case, so no
  // third one is added and users of "tile" now hold index 1.
  vk_grapheditor_merge(m, c);
  EXPECT_EQ(vk_grapheditor_getnbnode(m), 6);
  EXPECT_EQ(vk_grapheditor_getnbbitmap(m), 2);
  EXPECT_EQ(targets(m, 3), std::vector<int>{5});
  EXPECT_EQ(targets(m, 5), std::vector<int>{3});
  EXPECT_EQ(vk_grapheditor_refgetbitmap(vk_grapheditor_getindexedref(m, 0)), 1);
  EXPECT_EQ(vk_grapheditor_eventgetbitmap(vk_grapheditor_getindexedevent(m, 0)), 1);
  EXPECT_EQ(vk_grapheditor_getnbpath(m), 1);
  // Merging nothing changes nothing.
  vk_grapheditor_merge(m, nullptr);
  vk_grapheditor_free(c);
  // Read after the source is freed, so the merged node must have a field of its own.
  EXPECT_STREQ(vk_field_getnamedkeyvalue(vk_grapheditor_nodegetfield(vk_grapheditor_getindexednode(m, 3)), "k"), "v");
  vk_grapheditor_free(m);
}

TEST_F(GraphEditorTest, ApplyRefsBringsFieldsToTheirTemplate) {
  // Writes each key as name=value:control and a space, in stored order, so one string comparison
  // covers order, values and controls.
  auto keys = [](vk_tfield *f) {
    std::string k;
    for (int i = 0; i < vk_field_getnbkey(f); i++)
      k += std::string(vk_field_getindexedkeyname(f, i)) + "=" + vk_field_getindexedkeyvalue(f, i) + ":" +
           vk_field_getindexedkeycontrol(f, i) + " ";
    return k;
  };
  // Both lists are flat: a key name followed by its value. Values differ between node and ref, so
  // the result shows which side each one came from.
  const struct {
    std::vector<const char *> field, ref;
    std::string expected;
  } cases[] = {
      // Same order: controls taken, values kept.
      {{"a", "1", "b", "2"}, {"a", "9", "b", "9"}, "a=1:c b=2:c "},
      // Another order: the key found further on moves up with its value (its control stays for
      // this pass); extras go.
      {{"x", "7", "b", "2", "a", "1"}, {"a", "9", "b", "9"}, "a=1: b=2: "},
      // Missing keys come from the template.
      {{}, {"a", "9"}, "a=9:c "},
  };
  for (const auto &c : cases) {
    vk_tgrapheditor *g = nodes(1, {});
    vk_grapheditor_insertref(g);
    vk_tgrapheditorref *r = vk_grapheditor_getindexedref(g, 0);
    // The ref says "Town" and the node "town", so the match must ignore case.
    vk_grapheditor_refsettype(r, "Town");
    vk_grapheditor_refsetcolor(r, 1, 2, 3, 4);
    vk_tfield *rf = vk_field_new(), *nf = vk_field_new();
    // The template's keys have the control "c" and the node's have none, which makes a control
    // taken over from the template visible.
    for (size_t i = 0; i < c.ref.size(); i += 2) vk_field_insertkey(rf, c.ref[i], c.ref[i + 1], "c");
    for (size_t i = 0; i < c.field.size(); i += 2) vk_field_insertkey(nf, c.field[i], c.field[i + 1], "");
    vk_grapheditor_refsetfield(r, rf);
    vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, 0);
    vk_grapheditor_nodesettype(n, "town");
    vk_grapheditor_nodesetfield(n, nf);
    vk_grapheditor_applyrefs(g);
    // nf is read directly after the call, so the keys must be changed within the node's existing
    // field, not in a new one put in its place.
    EXPECT_EQ(keys(nf), c.expected);
    int a, red, gr, b;
    vk_grapheditor_nodegetcolor(n, &a, &red, &gr, &b);
    // The colour comes from the ref too: 1, 2, 3, 4 read as 1234.
    EXPECT_EQ(a * 1000 + red * 100 + gr * 10 + b, 1234);
    // A ref without a field leaves the keys alone.
    vk_grapheditor_refsetfield(r, nullptr);
    vk_grapheditor_applyrefs(g);
    EXPECT_EQ(keys(nf), c.expected);
    vk_grapheditor_free(g);
  }
  vk_grapheditor_applyrefs(nullptr);
}

}  // namespace

namespace {

// The document's lists in the form of tests/tools/graphmodel.py.
std::string liststate(vk_tgrapheditor *g) {
  // The text must match the model's output character for character. A node is name:bitmap>targets
  // and nodes are split by a bar, for example "bg=0 nodes=n0:0>1|n1:-1> bitmaps=red events=e2:0".
  // A change of format has to be made in graphmodel.py as well.
  std::string s = "bg=" + std::to_string(vk_grapheditor_getbackgroundbitmap(g)) + " nodes=";
  for (int i = 0; i < vk_grapheditor_getnbnode(g); i++) {
    vk_tgrapheditornode *n = vk_grapheditor_getindexednode(g, i);
    s += std::string(i ? "|" : "") + vk_grapheditor_nodegetname(n) + ":" + std::to_string(vk_grapheditor_nodegetbitmap(n)) + ">";
    for (int k = 0; k < vk_grapheditor_nodegetnblink(n); k++)
      s += std::string(k ? "," : "") + std::to_string(vk_grapheditor_linkgettargetnode(vk_grapheditor_nodegetindexedlink(n, k)));
  }
  s += " bitmaps=";
  for (int i = 0; i < vk_grapheditor_getnbbitmap(g); i++)
    s += std::string(i ? "," : "") + vk_bitmap_getname(vk_grapheditor_getindexedbitmap(g, i));
  s += " events=";
  for (int i = 0; i < vk_grapheditor_getnbevent(g); i++) {
    vk_tgrapheditorevent *e = vk_grapheditor_getindexedevent(g, i);
    s += std::string(i ? "," : "") + vk_grapheditor_eventgetname(e) + ":" + std::to_string(vk_grapheditor_eventgetbitmap(e));
  }
  return s;
}

TEST_F(GraphEditorTest, RandomListOperationsMatchThePythonModel) {
  // 40 sequences of 50 operations by default; VK_GRAPHMODEL_SEQUENCES asks for more.
  const char *more = std::getenv("VK_GRAPHMODEL_SEQUENCES");
  const int sequences = more ? std::atoi(more) : 40;
  std::mt19937 random(74);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Some names differ only in case, so that random inserts often hit the rule that a namesake
  // replaces the old bitmap.
  static const char *const kbitmapnames[] = {"red", "RED", "green", "blue", "Blue", "grey"};
  std::string input;
  std::vector<std::string> engine;
  // Runs on over all sequences and is shared by nodes and events, so a name never comes up twice
  // and a mismatch points at one item.
  int named = 0;
  for (int s = 0; s < sequences; s++) {
    vk_tgrapheditor *g = vk_grapheditor_new();
    // Each input line, "new" included, is paired with one state. That pairing lets entry k of the
    // engine be compared with entry k of the model.
    input += "new\n";
    engine.push_back(liststate(g));
    for (int step = 0; step < 50; step++) {
      // The counts are taken before the operation, so n and ne are also the indices that a newly
      // inserted node or event will get.
      const int n = vk_grapheditor_getnbnode(g), nb = vk_grapheditor_getnbbitmap(g), ne = vk_grapheditor_getnbevent(g);
      // The ranges reach past both ends on purpose: i runs from -1 to n, where n - 1 is the last
      // node, and b from -3 to nb + 1. Refused and clamped calls are thus compared with the model
      // as well.
      const int i = pick(-1, n), j = pick(-1, n), b = pick(-3, nb + 1), e = pick(-1, ne);
      std::string line;
      // Inserting nodes and inserting links have two of the 14 cases each, so documents tend to
      // grow enough for the deletions to have something to renumber.
      switch (pick(0, 13)) {
        case 0:
        case 1: {
          std::string name = "n" + std::to_string(named++);
          vk_grapheditor_insertnode(g);
          vk_grapheditor_nodesetname(vk_grapheditor_getindexednode(g, n), name.c_str());
          line = "insertnode " + name;
          break;
        }
        case 2:
          vk_grapheditor_deletenode(g, i);
          line = "deletenode " + std::to_string(i);
          break;
        case 3:
        case 4:
          // With i at -1 or n the node is null. The call must then do nothing, as the model does
          // for the same line.
          vk_grapheditor_nodeinsertlink(g, vk_grapheditor_getindexednode(g, i), j);
          line = "insertlink " + std::to_string(i) + " " + std::to_string(j);
          break;
        case 5: {
          int k = pick(-1, 2);
          vk_grapheditor_nodedeletelink(vk_grapheditor_getindexednode(g, i), k);
          line = "deletelink " + std::to_string(i) + " " + std::to_string(k);
          break;
        }
        case 6: {
          const char *name = kbitmapnames[pick(0, 5)];
          vk_grapheditor_insertbitmap(g, bitmap(name));
          line = std::string("insertbitmap ") + name;
          break;
        }
        case 7:
          vk_grapheditor_deletebitmap(g, b);
          line = "deletebitmap " + std::to_string(b);
          break;
        case 8:
          // One time in four this empties the bitmap list, otherwise it sets the background.
          // Emptying more often would leave few bitmaps for the index rules to work on.
          if (pick(0, 3) == 0) {
            vk_grapheditor_freebitmap(g);
            line = "freebitmap";
          } else {
            vk_grapheditor_setbackgroundbitmap(g, b);
            line = "setbackgroundbitmap " + std::to_string(b);
          }
          break;
        case 9:
          vk_grapheditor_nodesetbitmap(g, vk_grapheditor_getindexednode(g, i), b);
          line = "nodesetbitmap " + std::to_string(i) + " " + std::to_string(b);
          break;
        case 10:
          vk_grapheditor_eventsetbitmap(g, vk_grapheditor_getindexedevent(g, e), b);
          line = "eventsetbitmap " + std::to_string(e) + " " + std::to_string(b);
          break;
        case 11: {
          std::string name = "e" + std::to_string(named++);
          vk_grapheditor_insertevent(g);
          vk_grapheditor_eventsetname(vk_grapheditor_getindexedevent(g, ne), name.c_str());
          line = "insertevent " + name;
          break;
        }
        case 12:
          vk_grapheditor_deleteevent(g, e);
          line = "deleteevent " + std::to_string(e);
          break;
        default: {
          // Position ne means the end of the list and is valid; ne + 1 is the first one refused.
          int t = pick(-1, ne + 1);
          vk_grapheditor_eventmovetopos(g, e, t);
          line = "moveevent " + std::to_string(e) + " " + std::to_string(t);
          break;
        }
      }
      input += line + "\n";
      engine.push_back(liststate(g));
    }
    vk_grapheditor_free(g);
  }
  // The model runs once over the whole input. The default run has 40 * (1 + 50) = 2040 lines and
  // as many states.
  const std::vector<std::string> model = vk_testpath::runmodel("graphmodel.py", "", input);
  // Checked first, because the loop ends with the shorter side and would miss states lacking at
  // the end.
  ASSERT_EQ(model.size(), engine.size());
  // Reads the input again in step with the states, so a failure names the operation that led to
  // it.
  std::istringstream ops(input);
  std::string op;
  for (size_t k = 0; k < model.size() && std::getline(ops, op); k++)
    ASSERT_EQ(engine[k], model[k]) << "after step " << k << ": " << op;
}

}  // namespace
