// Intrusive lists: order along next and last, the head handle, and null arguments.
#include <gtest/gtest.h>

#include <string>

#include "common/vk_testenv.h"
#include "core/vk_list.h"

namespace {

// The nodes and the head link to each other by 32-bit references: they live in low memory.
struct Nodes {
  vk_tlist a{}, b{}, c{}, d{}, e{};
  vk_tlisthandle head;
};

// Gives each test five named nodes, not yet linked, and a head handle. The list holds no text
// itself, so each node's pointer carries its letter, and order() can spell out the list.
struct Lists : ::testing::Test {
  VkLow<Nodes> nodes;
  // These are aliases into the low-memory block, not copies, so the links the list code writes
  // point at the real nodes.
  vk_tlist &a = nodes->a, &b = nodes->b, &c = nodes->c, &d = nodes->d, &e = nodes->e;
  vk_tlisthandle &head = nodes->head;

  Lists() {
    head = &a;  // not null, so that init is seen to clear it
    a.pointer = const_cast<char *>("A");
    b.pointer = const_cast<char *>("B");
    c.pointer = const_cast<char *>("C");
    d.pointer = const_cast<char *>("D");
    e.pointer = const_cast<char *>("E");
  }

  // The names along next from the head, checked against the walk back along last.
  std::string order() {
    // Both walks must spell the same string, which catches a node whose next is right but whose
    // last is stale. The links must not form a cycle, or the walk would not end.
    std::string forward, backward;
    vk_tlist *tail = nullptr;
    for (vk_tlist *n = head; n; n = vk_list_getnext(n)) {
      forward += static_cast<const char *>(vk_list_getpointer(n));
      tail = n;
    }
    for (vk_tlist *n = tail; n; n = vk_list_getlast(n))
      backward.insert(0, static_cast<const char *>(vk_list_getpointer(n)));
    EXPECT_EQ(forward, backward);
    // An empty list gives an empty string and has no first node to check.
    if (head) {
      EXPECT_EQ(head->last, nullptr);
    }
    return forward;
  }

  // Builds C, B, A from nodes that tests reuse between cases. An add therefore has to overwrite
  // old links: after the "DCBA" case c.last still points to d, and order() would notice it on the
  // new head.
  void addabc() {
    vk_list_init(&head);
    vk_list_add(&head, &a);
    vk_list_add(&head, &b);
    vk_list_add(&head, &c);
  }
};

TEST_F(Lists, AddPutsTheNewestFirst) {
  EXPECT_EQ(vk_list_init(&head), &head);
  EXPECT_EQ(head, nullptr);
  addabc();
  EXPECT_EQ(head, &c);
  EXPECT_EQ(order(), "CBA");
  // Along last the walk goes towards newer nodes, so a, the oldest, has b before it.
  EXPECT_EQ(vk_list_getlast(&a), &b);
}

// addlast takes the head handle because its node may become the first one; addnext never changes
// the head, so it needs none.
TEST_F(Lists, LinkingBesideANode) {
  struct {
    const char *what;
    void (*link)(Lists &);
    const char *expect;
  } cases[] = {
      {"before the head", [](Lists &l) { vk_list_addlast(&l.head, &l.c, &l.d); }, "DCBA"},
      {"before a middle node", [](Lists &l) { vk_list_addlast(&l.head, &l.a, &l.d); }, "CBDA"},
      {"after a middle node", [](Lists &l) { vk_list_addnext(&l.b, &l.e); }, "CBEA"},
      {"after the tail", [](Lists &l) { vk_list_addnext(&l.a, &l.e); }, "CBAE"},
  };
  for (auto &cs : cases) {
    addabc();
    cs.link(*this);
    EXPECT_EQ(order(), cs.expect) << cs.what;
    EXPECT_EQ(static_cast<const char *>(head->pointer)[0], cs.expect[0]) << cs.what;
  }
  addabc();
  vk_list_addlast(&head, &c, &d);
  EXPECT_EQ(head, &d);
}

TEST_F(Lists, DeleteUnlinksAndReturnsTheFollower) {
  struct {
    // A member pointer names the node, so the table can be written without a fixture object.
    vk_tlist Nodes::*node;
    const char *expect;
    const char *returned;
  } cases[] = {
      {&Nodes::c, "BA", "B"},
      {&Nodes::b, "CA", "A"},
      {&Nodes::a, "CB", nullptr},
  };
  for (auto &cs : cases) {
    addabc();
    vk_tlist *next = vk_list_delete(&head, &(nodes.get()->*cs.node));
    EXPECT_EQ(order(), cs.expect);
    // Two null pointers compare equal here, which covers deleting the tail.
    EXPECT_STREQ(next ? static_cast<const char *>(next->pointer) : nullptr, cs.returned);
  }
  vk_list_init(&head);
  vk_list_add(&head, &a);
  EXPECT_EQ(vk_list_delete(&head, &a), nullptr);
  EXPECT_EQ(head, nullptr);
}

// A refused insertion hands back the node it was given, and a delete without a head hands back the
// undeleted node.
TEST_F(Lists, NullArgumentsChangeNothing) {
  addabc();
  EXPECT_EQ(vk_list_add(nullptr, &d), &d);
  EXPECT_EQ(vk_list_add(&head, nullptr), nullptr);
  EXPECT_EQ(vk_list_addlast(&head, nullptr, &d), &d);
  EXPECT_EQ(vk_list_addlast(nullptr, &a, &d), &d);
  EXPECT_EQ(vk_list_addnext(nullptr, &d), &d);
  EXPECT_EQ(vk_list_delete(nullptr, &a), &a);
  EXPECT_EQ(vk_list_delete(&head, nullptr), nullptr);
  EXPECT_EQ(order(), "CBA");
  EXPECT_EQ(vk_list_init(nullptr), nullptr);
  EXPECT_EQ(vk_list_setpointer(nullptr, &a), nullptr);
  EXPECT_EQ(vk_list_getpointer(nullptr), nullptr);
  EXPECT_EQ(vk_list_getnext(nullptr), nullptr);
  EXPECT_EQ(vk_list_getlast(nullptr), nullptr);
  EXPECT_EQ(vk_list_setpointer(&e, &a), &e);
  EXPECT_EQ(vk_list_getpointer(&e), &a);
}

}  // namespace
