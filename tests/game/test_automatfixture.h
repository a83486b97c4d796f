// A small level for the automatons' tests: actors with positions, floors, sectors, message queues
// and models of named groups, reached through the automatons' hooks. Every hook answer the search
// and the frame depend on is written to a log, so that the models can replay them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "game/vk_automat.h"
#include "math/vk_math.h"

namespace vk_testautomat {

// A hand-made level plays the game for the automaton module. AutomatTest puts its level behind the
// pointer of current() and hands the table of hooks() to the module, whose calls then reach the
// level's actors through that pointer. The module holds actors as opaque vk_tactor pointers, which
// A and T cast to and from the actor records here. Messages stay in an actor's queue until they
// are popped or freed. Automatons point at actors, so TearDown releases the automatons first, then
// the actors, and takes the hooks and the level pointer away last.
struct message {
  int type, priority, id;
  uint32_t slots[16];
};

struct actor {
  float pos[3] = {0, 0, 0};
  float firstpos[3] = {0, 0, 0};
  float colpos[3] = {0, 0, 0};
  float normal[3] = {0, -1, 0};
  int ang[3] = {0, 0, 0};
  int sector = 0;
  int colid = 1;
  int displayed = 1;
  int flags = 0;
  int lastcollision = 0;
  int animevent = 0;
  int nextanim = -99;
  vk_tautomat *automat = nullptr;
  vk_tfield *field = nullptr;
  // Names resolve to their place in this list: "wait" is group 0, "walk" is group 1, and a name
  // not listed gives -1.
  std::vector<std::string> groups{"wait", "walk"};
  // A list, because getnextmessage and pushmessage hand out pointers into it, which must stay
  // valid while other messages are added or erased.
  std::list<message> queue;
  float moved[3] = {0, 0, 0};  // the last move asked
  float previous[3] = {0, 0, 0};  // the position before the last move
  void *block = nullptr;       // the engine block that holds the actor
};

// The level: one at a time, reached by the hooks through this pointer.
struct level {
  bool installed = true;
  // The actors lie in the engine's low memory, as records that keep references to them need.
  struct release {
    // The block's address is read before the destructor ends the actor that stores it. The actor
    // was built by placement new, so its destructor is called by hand and the block goes back to
    // the engine's allocator.
    void operator()(actor *a) const {
      void *block = a->block;
      a->~actor();
      vk_mem_dealloc(block, VK_HERE);
    }
  };
  std::vector<std::unique_ptr<actor, release>> actors;
  float camera[3] = {0, 0, 0};
  std::vector<std::pair<int, int>> unlinked;  // sector pairs that do not see each other
  // Sight answers: every call pops the next answer (1 when none is left and within the minimum).
  std::vector<int> sight;
  // Index of the next scripted answer. Answers are used up in the order of the calls, whichever
  // pair of actors is asked about.
  size_t nextsight = 0;
  std::ostringstream log;
  int pushlimit = 1000;  // the queue refuses beyond this many messages
  int sounds = 0;
  std::string lastsound;

  actor *add(float x, float y, float z) {
    // The engine's blocks are 4-byte aligned: the actor starts at the next multiple of 16.
    char *block = static_cast<char *>(vk_mem_clearalloc(sizeof(actor) + 16, VK_HERE));
    // The shift is 1 to 16 bytes: an address 4 past a multiple of 16 moves by 12, and one already
    // on a multiple moves by a full 16. The 16 spare bytes of the allocation cover the largest
    // shift.
    actors.emplace_back(new (block + (16 - reinterpret_cast<uintptr_t>(block) % 16)) actor());
    actors.back()->block = block;
    actor *a = actors.back().get();
    a->pos[0] = a->firstpos[0] = a->colpos[0] = x;
    a->pos[1] = a->firstpos[1] = a->colpos[1] = y;
    a->pos[2] = a->firstpos[2] = a->colpos[2] = z;
    for (int k = 0; k < 3; k++) a->previous[k] = a->pos[k];
    return a;
  }
};

// Returned by reference so that the fixture can assign it. The static inside an inline function is
// shared by all sources that include this header.
inline level *&current() {
  static level *l = nullptr;
  return l;
}

inline actor *A(vk_tactor *a) { return reinterpret_cast<actor *>(a); }
inline vk_tactor *T(actor *a) { return reinterpret_cast<vk_tactor *>(a); }

// Height is left out, so two actors above each other are at distance 0 here but not in distance3d.
inline float distance2d(actor *a, actor *b) {
  float dx = b->pos[0] - a->pos[0], dz = b->pos[2] - a->pos[2];
  return std::sqrt(dx * dx + dz * dz);
}

inline float distance3d(actor *a, actor *b) {
  float dx = b->pos[0] - a->pos[0], dy = b->pos[1] - a->pos[1], dz = b->pos[2] - a->pos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The lambdas capture nothing, since they must convert to plain function pointers; that is why
// they go through current(). Hooks not set here stay null.
inline vk_tautomathooks hooks() {
  vk_tautomathooks h{};
  h.getinstalledbase = [] { return current() && current()->installed ? static_cast<void *>(current()) : nullptr; };
  h.getnbactor = [] { return static_cast<int>(current()->actors.size()); };
  h.getindexedactor = [](int i) { return T(current()->actors[i].get()); };
  h.getcamerapos = [](float *x, float *y, float *z) {
    *x = current()->camera[0], *y = current()->camera[1], *z = current()->camera[2];
  };
  h.issectorlinked = [](int a, int b) {
    // A pair counts in both directions: an entry (1, 2) also blocks the question (2, 1). Sectors
    // not listed see each other.
    for (auto &p : current()->unlinked)
      if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) return 0;
    return 1;
  };
  h.getautomat = [](vk_tactor *a) { return A(a)->automat; };
  h.setautomat = [](vk_tactor *a, vk_tautomat *automat) { A(a)->automat = automat; };
  h.getfield = [](vk_tactor *a) { return A(a)->field; };
  h.getpos = [](vk_tactor *a, float *x, float *y, float *z) { *x = A(a)->pos[0], *y = A(a)->pos[1], *z = A(a)->pos[2]; };
  h.setpos = [](vk_tactor *a, float x, float y, float z) { A(a)->pos[0] = x, A(a)->pos[1] = y, A(a)->pos[2] = z; };
  h.getfirstpos = [](vk_tactor *a, float *x, float *y, float *z) {
    *x = A(a)->firstpos[0], *y = A(a)->firstpos[1], *z = A(a)->firstpos[2];
  };
  h.getcolpos = [](vk_tactor *a, float *x, float *y, float *z) {
    *x = A(a)->colpos[0], *y = A(a)->colpos[1], *z = A(a)->colpos[2];
  };
  h.getcolnormal = [](vk_tactor *a, float *x, float *y, float *z) {
    *x = A(a)->normal[0], *y = A(a)->normal[1], *z = A(a)->normal[2];
  };
  h.getang = [](vk_tactor *a, int *x, int *y, int *z) { *x = A(a)->ang[0], *y = A(a)->ang[1], *z = A(a)->ang[2]; };
  h.setang = [](vk_tactor *a, int x, int y, int z) { A(a)->ang[0] = x, A(a)->ang[1] = y, A(a)->ang[2] = z; };
  h.getsector = [](vk_tactor *a) { return A(a)->sector; };
  h.getcolid = [](vk_tactor *a) { return A(a)->colid; };
  h.isdisplayed = [](vk_tactor *a) { return A(a)->displayed; };
  h.addflag = [](vk_tactor *a, int flag) { A(a)->flags |= flag; };
  h.getlastcollision = [](vk_tactor *a) { return A(a)->lastcollision; };
  h.move = [](vk_tactor *a, float dx, float dy, float dz) {
    actor *p = A(a);
    p->moved[0] = dx, p->moved[1] = dy, p->moved[2] = dz;
    // The old position is saved before the move is added, so getpreviouspos gives the start of the
    // latest move.
    for (int k = 0; k < 3; k++) p->previous[k] = p->pos[k];
    p->pos[0] += dx, p->pos[1] += dy, p->pos[2] += dz;
  };
  h.getactordistance2d = [](vk_tactor *a, vk_tactor *b) { return distance2d(A(a), A(b)); };
  h.getactordistance3d = [](vk_tactor *a, vk_tactor *b) { return distance3d(A(a), A(b)); };
  h.getactorangdelta = [](vk_tactor *a, vk_tactor *b, int *ax, int *dax, int *ay, int *day) {
    // Angles run over 8192 units to the circle. The heading is wrapped to 0..8191 but the
    // difference is not: heading 100 against an actor's angle of 8100 gives -8000, not 192.
    int y = vk_math_getargument(A(b)->pos[0] - A(a)->pos[0], A(b)->pos[2] - A(a)->pos[2]) + 2048;
    *ax = 0, *dax = 0;
    *ay = y & 0x1fff;
    *day = *ay - (A(a)->ang[1] & 0x1fff);
  };
  h.checkactorvisible = [](vk_tactor *a, vk_tactor *b, float dmin, float dmax, int, float, float, float, int, int) {
    level *l = current();
    int answer;
    float d = distance3d(A(a), A(b));
    // Scripted answers come first, whatever the distance. Only when they are used up does the
    // minimum distance decide; the maximum plays no part.
    if (l->nextsight < l->sight.size()) answer = l->sight[l->nextsight++];
    else answer = d <= dmin ? 1 : 0;
    (void)dmax;
    l->log << "sight " << answer << "\n";
    return answer;
  };
  h.playsound = [](vk_tactor *, const char *name, int, int, float, int) {
    current()->sounds++;
    current()->lastsound = name;
  };
  h.getnamedgroupanim = [](vk_tactor *a, const char *name) {
    auto &g = A(a)->groups;
    for (size_t i = 0; i < g.size(); i++)
      if (g[i] == name) return static_cast<int>(i);
    return -1;
  };
  h.getnbgroupanim = [](vk_tactor *a) { return static_cast<int>(A(a)->groups.size()); };
  // A fixed answer, 30 for group 3, so a test can tell the group from the animation without
  // drawing a random number.
  h.getrandomgroupanim = [](vk_tactor *, int group) { return group * 10; };
  h.setnextanim = [](vk_tactor *a, int anim) { A(a)->nextanim = anim; };
  h.getanimevent = [](vk_tactor *a) { return A(a)->animevent; };
  h.getnextmessage = [](vk_tactor *a, int *type, int *priority, int *id) -> void * {
    auto &q = A(a)->queue;
    // An id of -1 takes the first message in the queue, and *id is then overwritten with the id
    // found. The message is not removed.
    for (auto &m : q)
      if (*id == -1 || m.id == *id) {
        *type = m.type, *priority = m.priority, *id = m.id;
        return &m;
      }
    return nullptr;
  };
  h.popmessage = [](vk_tactor *a, int id) {
    auto &q = A(a)->queue;
    for (auto m = q.begin(); m != q.end(); ++m)
      if (id == -1 || m->id == id) {
        // Returns right after the erase, because the iterator is no longer valid. One call removes
        // one message at most.
        q.erase(m);
        return 0;
      }
    return -1;
  };
  h.freemessage = [](vk_tactor *a, int priority) {
    A(a)->queue.remove_if([&](const message &m) { return m.priority >= priority; });
  };
  h.pushmessage = [](vk_tactor *a, int type, int priority, int id) -> void * {
    auto &q = A(a)->queue;
    if (static_cast<int>(q.size()) >= current()->pushlimit) return nullptr;
    // The top bit is masked off, so a stored id is not negative and cannot equal the -1 that
    // stands for any message. The slots start at zero.
    q.push_back(message{type, priority & 0x7fffffff, id & 0x7fffffff, {}});
    return &q.back();
  };
  h.writemessageint = [](void *m, int slot, int v) { static_cast<message *>(m)->slots[slot] = static_cast<uint32_t>(v); };
  h.writemessagefloat = [](void *m, int slot, float v) { std::memcpy(&static_cast<message *>(m)->slots[slot], &v, 4); };
  h.writemessagevoid = [](void *m, int slot, void *v) {
    // A slot keeps 32 bits of the pointer, enough only for objects in the engine's low memory;
    // readmessagevoid turns the word back into a pointer.
    static_cast<message *>(m)->slots[slot] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v));
  };
  h.readmessageint = [](void *m, int slot) { return static_cast<int>(static_cast<message *>(m)->slots[slot]); };
  h.readmessagefloat = [](void *m, int slot) {
    float f;
    std::memcpy(&f, &static_cast<message *>(m)->slots[slot], 4);
    return f;
  };
  h.readmessagevoid = [](void *m, int slot) { return vk_wordtoptr(static_cast<message *>(m)->slots[slot]); };
  h.getpreviouspos = [](vk_tactor *a, float *x, float *y, float *z) {
    *x = A(a)->previous[0], *y = A(a)->previous[1], *z = A(a)->previous[2];
  };
  h.resetpos = [](vk_tactor *a) {
    // With the three positions equal, no displacement is left over from an earlier move.
    for (int k = 0; k < 3; k++) A(a)->previous[k] = A(a)->colpos[k] = A(a)->pos[k];
  };
  // The sum is not wrapped, so a stored angle may leave 0..8191; the angle difference hooks mask
  // it when they read it.
  h.addang = [](vk_tactor *a, int x, int y, int z) { A(a)->ang[0] += x, A(a)->ang[1] += y, A(a)->ang[2] += z; };
  h.getangdelta = [](vk_tactor *a, float x, float, float z, int *ax, int *dax, int *ay, int *day) {
    int y = vk_math_getargument(x - A(a)->pos[0], z - A(a)->pos[2]) + 2048;
    *ax = 0, *dax = 0;
    *ay = y & 0x1fff;
    *day = *ay - (A(a)->ang[1] & 0x1fff);
  };
  h.setdisplayoff = [](vk_tactor *a) { A(a)->displayed = 0; };
  h.resetanimevent = [](vk_tactor *a) { A(a)->animevent = 0; };
  return h;
}

inline float slotfloat(const message &m, int slot) {
  float f;
  std::memcpy(&f, &m.slots[slot], 4);
  return f;
}

// A test with a level installed and the hooks pointing at it; every automaton made is freed.
class AutomatTest : public VkEngineTest {
 protected:
  level world;
  std::vector<vk_tautomat *> made;
  void SetUp() override {
    VkEngineTest::SetUp();
    current() = &world;
    vk_tautomathooks h = hooks();
    vk_automat_sethooks(&h);
    vk_automat_setmessageid(7);
  }
  void TearDown() override {
    for (vk_tautomat *a : made) {
      while (vk_automat_getref(a) > 0) vk_automat_free(a);
      vk_automat_free(a);
    }
    vk_automat_uninstall();
    world.actors.clear();
    vk_automat_sethandlers(nullptr, nullptr);
    vk_automat_sethooks(nullptr);
    current() = nullptr;
    VkEngineTest::TearDown();
  }
  // An automaton bound to a new actor at the position, enabled and awake.
  vk_tautomat *automaton(float x, float y, float z, actor **out = nullptr) {
    // The automaton is entered in made at once, so TearDown frees it even when the test stops
    // early.
    actor *p = world.add(x, y, z);
    vk_tautomat *a = vk_automat_new();
    made.push_back(a);
    vk_automat_setptractor(a, T(p));
    vk_automat_enable(a);
    vk_automat_unsleep(a);
    if (out) *out = p;
    return a;
  }
  // For a test that frees an automaton itself: without this TearDown would free it a second time.
  // Only the pointer is compared, so the call may follow the free.
  void forget(vk_tautomat *a) {
    for (auto i = made.begin(); i != made.end(); ++i)
      if (*i == a) {
        made.erase(i);
        return;
      }
  }
};

}  // namespace vk_testautomat
