// Seeded random sequences on trees (link, unlink, free, addref) and hash tables (insert, delete,
// setters, nested tables), each step checked against a plain model; nothing may be left
// allocated at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_hashtable.h"
#include "core/vk_treenode.h"

namespace {

class TreeHashFuzzTest : public VkEngineSuite<> {};

// The model of a tree: each live inner node with its parent (null for the root).
struct treemodel {
  // The root is kept apart: it appears in nodes never, only as a parent value.
  vk_ttreenode *root;
  std::vector<vk_ttreenode *> nodes;
  std::map<vk_ttreenode *, vk_ttreenode *> parent;
  // Extra references per node, 0 after insertion. Each free takes one off, and the node goes when
  // the count drops below 0.
  std::map<vk_ttreenode *, int> ref;

  // The walk starts at the parent of n, so a node isn't its own ancestor. It compares the root too
  // and then stops. When n is the root, the lookup yields a null parent and the answer is false.
  bool isancestor(vk_ttreenode *a, vk_ttreenode *n) {
    for (vk_ttreenode *p = parent[n]; p; p = p == root ? nullptr : parent[p])
      if (p == a) return true;
    return false;
  }
  // Children of the removed node move up to its parent: with A over B over C, removing B leaves C
  // under A. This has to happen before parent.erase(n), as it reads the entry of n.
  void remove(vk_ttreenode *n) {
    for (vk_ttreenode *c : nodes)
      if (parent[c] == n) parent[c] = parent[n];
    nodes.erase(std::find(nodes.begin(), nodes.end(), n));
    parent.erase(n);
    ref.erase(n);
  }
};

void checktree(treemodel &m, int step) {
  SCOPED_TRACE(step);
  // The node count of the library leaves out the root, as the model's list does.
  ASSERT_EQ(vk_treenode_getnbnode(m.root), static_cast<int>(m.nodes.size()));
  for (vk_ttreenode *n : m.nodes) {
    ASSERT_EQ(vk_treenode_getparent(n), m.parent[n]);
    ASSERT_EQ(vk_treenode_getroot(n), m.root);
    // The walk up ends at the root within as many steps as there are nodes.
    int steps = 0;
    for (vk_ttreenode *p = n->parent; p != m.root; p = p->parent) ASSERT_LE(++steps, static_cast<int>(m.nodes.size()));
    // A node directly under the root isn't required to be in the root's child list; the last loop
    // only checks the ones that are.
    if (m.parent[n] != m.root) {
      int listed = 0;
      for (int k = 0; k < vk_treenode_getnbchild(m.parent[n]); k++) listed += vk_treenode_getchild(m.parent[n], k) == n;
      ASSERT_EQ(listed, 1);
    }
  }
  // Every listed child is a live node whose parent is the lister, listed once.
  std::vector<vk_ttreenode *> listers = m.nodes;
  listers.push_back(m.root);
  // One set serves all listers, so a node listed under two different parents is caught as well as
  // one listed twice by the same parent.
  std::set<vk_ttreenode *> live(m.nodes.begin(), m.nodes.end()), seen;
  for (vk_ttreenode *p : listers) {
    for (int k = 0; k < vk_treenode_getnbchild(p); k++) {
      vk_ttreenode *c = vk_treenode_getchild(p, k);
      // Must precede the read of c->parent, which would touch freed memory if the node were gone.
      ASSERT_TRUE(live.count(c)) << "a freed node is listed";
      ASSERT_EQ(c->parent.get(), p);
      ASSERT_TRUE(seen.insert(c).second) << "a node is listed twice";
    }
  }
}

TEST_F(TreeHashFuzzTest, RandomLinksUnlinksAndFreesKeepTheTreeSound) {
  // The fixed seed makes every run replay the same sequence, so a reported step can be reproduced.
  std::mt19937 random(1233);
  treemodel m{vk_treenode_new(VK_HERE), {}, {}, {}};
  // A second tree, used to try links across trees.
  vk_ttreenode *other = vk_treenode_new(VK_HERE);
  vk_ttreenode *stranger = vk_treenode_insertnode(other, VK_HERE);
  const int rounds = vk_test_fuzzrounds(100000);
  // An ASSERT inside checktree only leaves that function, so the loop has to look for the failure
  // itself.
  for (int step = 0; step < rounds && !HasFatalFailure(); step++) {
    int what = random() % 12;
    auto any = [&]() { return m.nodes[random() % m.nodes.size()]; };
    // With fewer than two nodes every step inserts, which also keeps any() from taking a remainder
    // by zero.
    if (what < 3 || m.nodes.size() < 2) {
      // At 24 nodes the step does nothing; the depth limit in the free branch relies on this cap.
      if (m.nodes.size() < 24) {
        vk_ttreenode *n = vk_treenode_insertnode(m.root, VK_HERE);
        m.nodes.push_back(n);
        m.parent[n] = m.root;
        m.ref[n] = 0;
      }
    } else if (what < 7) {
      vk_ttreenode *p = random() % 8 == 0 ? m.root : any(), *c = any();
      vk_treenode_link(p, c, VK_HERE);
      // A link to itself or below its own descendant must be refused, leaving the model as it is.
      // With A over B, linking A under B changes nothing.
      if (p != c && !m.isancestor(c, p)) m.parent[c] = p;
    } else if (what < 8) {
      vk_ttreenode *n = any();
      // None of these three links may take effect: two cross between the trees and one would put
      // the root under its own node. The model isn't touched, so checktree would show a change to
      // n.
      vk_treenode_link(stranger, n, VK_HERE);
      vk_treenode_link(n, stranger, VK_HERE);
      vk_treenode_link(n, m.root, VK_HERE);
      ASSERT_EQ(stranger->parent.get(), other);
    } else if (what < 9) {
      vk_ttreenode *n = any();
      vk_treenode_unlink(n, VK_HERE);
      // An unlinked node isn't freed; it returns to the root and keeps its own children.
      m.parent[n] = m.root;
    } else if (what < 10) {
      vk_ttreenode *n = any();
      vk_treenode_addref(n);
      m.ref[n]++;
    } else {
      vk_ttreenode *n = any();
      // A cycle would make isparent loop: the walk up must reach the root first.
      int depth = 0;
      for (vk_ttreenode *p = n->parent; p && p != m.root; p = p->parent) ASSERT_LE(++depth, 24) << step;
      bool parentcheck = vk_treenode_isparent(m.parent[n], n) == 1;
      ASSERT_TRUE(parentcheck);
      // Freeing by pointer and deleting by index from the root must have the same effect, so both
      // share the model update below.
      if (random() % 2) {
        vk_treenode_free(n);
      } else {
        vk_treenode_deletenode(m.root, vk_treenode_getnodeindex(n));
      }
      // With one extra reference the first release only lowers the count to 0; the second removes
      // the node.
      if (--m.ref[n] < 0) m.remove(n);
    }
    // The whole comparison every few steps (it costs far more than a step).
    if (step % 8 == 0 || step == rounds - 1) checktree(m, step);
  }
  // Only the two roots are freed; nodes still in the tree aren't released one by one, even those
  // with references left.
  vk_treenode_free(m.root);
  vk_treenode_free(other);
}

// The model of a hash table: cells per bucket, and for each cell its nested table's model.
struct hashcell {
  int id, value;
  void *pointer;
  vk_thashtable *nested;
};

TEST_F(TreeHashFuzzTest, RandomInsertsAndDeletesAgreeWithAModel) {
  std::mt19937 random(4321);
  vk_thashtable *tables[2] = {vk_hashtable_new8(VK_HERE), vk_hashtable_new16(VK_HERE)};
  std::map<int, std::vector<hashcell>> model[2];
  int nested = 0;
  const int rounds = vk_test_fuzzrounds(100000);
  for (int step = 0; step < rounds && !HasFatalFailure(); step++) {
    int t = random() % 2;
    vk_thashtable *table = tables[t];
    // Picks a multiple of an eighth of the table size plus 0 to 2, and goes past the table size so
    // that different hashes share a bucket. In the 8-bit table 33 and 289 both land in bucket 33.
    int hash = static_cast<int>(random() % 40) * (t ? 65536 : 256) / 8 + static_cast<int>(random() % 3);
    int bucket = hash & (t ? 0xffff : 0xff);
    std::vector<hashcell> &cells = model[t][bucket];
    // Ranges from -1 to the number of cells, so both ends just outside the bucket are tried too.
    int index = static_cast<int>(random() % (cells.size() + 2)) - 1;
    bool inside = index >= 0 && index < static_cast<int>(cells.size());
    switch (random() % 6) {
      case 0:
      case 1: {
        // Buckets stay small, so that every step can compare them whole.
        if (cells.size() >= 12) {
          // A full bucket loses its oldest cell instead of gaining one.
          vk_hashtable_deletecell(table, hash, 0);
          if (cells[0].nested) nested--;
          cells.erase(cells.begin());
          break;
        }
        int id = random() % 100, value = random();
        // An arbitrary address that is only stored and compared, never followed.
        void *pointer = vk_wordtoptr(random());
        vk_hashtable_insertcell(table, hash, id, value, pointer, VK_HERE);
        // New cells go to the end of the bucket, so the position in the vector is the library's
        // index.
        cells.push_back({id, value, pointer, nullptr});
        break;
      }
      case 2:
        // Called even for an index outside the bucket, which must change nothing. A nested table
        // goes with its cell.
        vk_hashtable_deletecell(table, hash, index);
        if (inside) {
          if (cells[index].nested) nested--;
          cells.erase(cells.begin() + index);
        }
        break;
      case 3: {
        int value = random();
        vk_hashtable_setvalue(table, hash, index, value);
        vk_hashtable_setid(table, hash, index, value / 3);
        vk_hashtable_setpointer(table, hash, index, vk_wordtoptr(value));
        // The setters leave the nested table alone, so its pointer is carried over.
        if (inside) cells[index] = {value / 3, value, vk_wordtoptr(value), cells[index].nested};
        break;
      }
      case 4:
        if (inside && cells[index].nested == nullptr && nested < 6) {
          vk_thashtable *n = vk_hashtable_inserthashtable(table, hash, index, VK_HERE);
          // Only the 16-bit table can nest; the 8-bit one returns null, and its cells stay without
          // a nested table.
          ASSERT_EQ(n == nullptr, t == 0);
          if (n) {
            // Gives the nested table content, so that deleting it or its cell has something to
            // release.
            vk_hashtable_insertcell(n, step, 1, 2, nullptr, VK_HERE);
            cells[index].nested = n;
            nested++;
          }
        }
        break;
      default:
        // Also called where there is no nested table; the cell itself stays in either case.
        vk_hashtable_deletehashtable(table, hash, index);
        if (inside && cells[index].nested) {
          cells[index].nested = nullptr;
          nested--;
        }
    }
    ASSERT_EQ(vk_hashtable_getnbcell(table, hash), static_cast<int>(cells.size())) << step;
    // Reads one position before and one past the cells as well, where each getter must give 0 or
    // null.
    for (int k = -1; k <= static_cast<int>(cells.size()); k++) {
      bool in = k >= 0 && k < static_cast<int>(cells.size());
      ASSERT_EQ(vk_hashtable_getid(table, hash, k), in ? cells[k].id : 0);
      ASSERT_EQ(vk_hashtable_getvalue(table, hash, k), in ? cells[k].value : 0);
      ASSERT_EQ(vk_hashtable_getpointer(table, hash, k), in ? cells[k].pointer : nullptr);
      ASSERT_EQ(vk_hashtable_gethashtable(table, hash, k), in ? cells[k].nested : nullptr);
    }
    if (cells.empty()) {
      ASSERT_EQ(table->buckets[bucket].get(), nullptr) << "an empty bucket is freed";
    }
  }
  // The 8-bit table is emptied before it is freed, the 16-bit one is freed with its remaining
  // cells and nested tables still inside.
  vk_hashtable_deleteallcell(tables[0]);
  EXPECT_EQ(vk_hashtable_getnbcell(tables[0], 0), 0);
  vk_hashtable_free(tables[0]);
  vk_hashtable_free(tables[1]);
}

}  // namespace
