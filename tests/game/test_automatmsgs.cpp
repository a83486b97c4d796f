// The automatons' messages: a table of the handlers' cases on the small level of
// test_automatfixture.h, a table of bad input (null slots, paths without keys, groups the model
// lacks, zero and negative speeds, an automaton without an actor, families beyond the table), a
// pim program that calls every operation with a null automaton, and a pim program that steers a
// guard of a real game base with messages and reads it back through the bindings.
#include <fstream>
#include <functional>
#include <sstream>

#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/test_automatbasefixture.h"
#include "game/test_automatfixture.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_path.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace vk_testautomat;

// The forced 16 ms step makes frame counts in the rows exact, because durations in messages are in
// milliseconds. The timer is forced after the base fixture is set up and goes back to 0 before
// that fixture is taken down.
class AutomatMessageTest : public AutomatTest {
 protected:
  void SetUp() override {
    AutomatTest::SetUp();
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    AutomatTest::TearDown();
  }
};

// A queued message of the automatons' channel (7) with its slots.
message &push(actor *p, int type, std::initializer_list<std::pair<int, float>> floats = {},
              std::initializer_list<std::pair<int, int>> ints = {}, std::pair<int, void *> pointer = {-1, nullptr}) {
  // The empty braces zero the slots, so a slot that a row doesn't name reads as 0, which for an
  // actor, path or graph slot means null. The reference returned is the queue's own element, not a
  // copy.
  p->queue.push_back(message{type, 1, 7, {}});
  message &m = p->queue.back();
  // Slots are 32-bit words. A float goes in by its bits and an integer by its value, so 1.0f is
  // stored as 0x3f800000 while the integer 1 is stored as 1. Putting a number in the wrong list
  // would give the handler a quite different value. Integers are written after floats and the
  // pointer comes last, so a slot named twice keeps the later write.
  for (auto &f : floats) std::memcpy(&m.slots[f.first], &f.second, 4);
  for (auto &i : ints) m.slots[i.first] = static_cast<uint32_t>(i.second);
  // The slot keeps the low 32 bits of the address. The default index of -1 means that no pointer
  // is written.
  if (pointer.first >= 0) m.slots[pointer.first] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer.second));
  return m;
}

// Frames until the queue is empty (at most limit): the number run.
int framesuntilempty(vk_tautomat *a, actor *p, int limit, std::function<void(int)> each = nullptr) {
  // The callback runs before the frame it is told about, so it can change the actor for that
  // frame. A result equal to limit doesn't tell whether the queue emptied on the last frame or is
  // still filled; a caller that cares must look at the queue as well.
  int f = 0;
  while (f < limit && !p->queue.empty()) {
    if (each) each(f);
    vk_automat_manage(a);
    f++;
  }
  return f;
}

// Each row gets a new automaton at the origin and a second one 300 units away along x, and drives
// the first through its queue. Rows that call vk_automat_managemessage look at the message step
// alone; those that call vk_automat_manage run whole frames.
TEST_F(AutomatMessageTest, CasesOfTheMessages) {
  struct row {
    const char *name;
    std::function<void(vk_tautomat *, actor *, vk_tautomat *, actor *)> run;
  };
  const row rows[] = {
      {"wait 1000 ms at 16 ms frames: 62 frames queued, gone on the 63rd",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // 62 frames make 62 x 16 = 992 ms, still short of 1000. The 63rd reaches 1008 and removes
         // the message.
         push(p, vk_automatmessage_wait, {}, {{0, 1000}});
         for (int f = 0; f < 62; f++) vk_automat_manage(a);
         EXPECT_EQ(p->queue.size(), 1u);
         vk_automat_manage(a);
         EXPECT_TRUE(p->queue.empty());
       }},
      {"anim with 2 repetitions plays three times, then idle",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // Slot 0 is the group and slot 1 the number of repetitions after the first playing, so 2
         // gives three playings in total.
         push(p, vk_automatmessage_anim, {}, {{0, 1}, {1, 2}});
         int ends = 0;
         for (int f = 0; f < 30 && !p->queue.empty(); f++) {
           // An animevent of 4 tells the automaton that the animation has ended. It is raised here
           // on frames 2, 5 and 8, and the third end empties the queue, which stops the loop with
           // ends at 3.
           p->animevent = f % 3 == 2 ? 4 : 0;
           ends += p->animevent ? 1 : 0;
           vk_automat_manage(a);
           if (!p->queue.empty()) {
             EXPECT_EQ(a->nextgroupanim, 1);
           }
         }
         EXPECT_EQ(ends, 3);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_EQ(a->nextgroupanim, a->groupanim[vk_automatgroupanim_wait]);
         // The test set the event to 4 just before the last frame, so a 0 here shows that the
         // automaton consumed it. An event left standing could be taken for the end of the next
         // animation.
         EXPECT_EQ(p->animevent, 0);
       }},
      {"anim for a duration of 0 lasts",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // With -1 repetitions the duration in slot 2 decides, and 0 there means no end: after 300
         // frames, or 4.8 seconds, the message is still queued.
         push(p, vk_automatmessage_anim, {}, {{0, 1}, {1, -1}, {2, 0}});
         for (int f = 0; f < 300; f++) vk_automat_manage(a);
         EXPECT_EQ(p->queue.size(), 1u);
       }},
      {"movetopos within its arrival distance ends at once facing the destination",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // The destination (30, 0, 40) is 50 units away and slot 3 allows 100, so no step is
         // taken. The heading is still set: a quarter turn, 2048 of the 8192 units in a circle, is
         // added to the argument of the offset.
         push(p, vk_automatmessage_movetopos, {{0, 30}, {1, 0}, {2, 40}, {3, 100}}, {{4, -1}});
         EXPECT_EQ(vk_automat_managemessage(a), 0);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_EQ(a->state, 1);
         EXPECT_EQ(a->goalangy, vk_math_getargument(30, 40) + 2048);
       }},
      {"killlife 10 on life 5 enters death",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // Slot 1 is the life to take, and 5 - 10 falls below 0, hence death rather than hit. The
         // sound has to be set before the message is handled, since entering the state is what
         // plays it.
         vk_automat_setlife(a, 5);
         vk_automat_setsounddead(a, "dead.wav");
         push(p, vk_automatmessage_killlife, {{1, 10}}, {{2, 0}});
         vk_automat_managemessage(a);
         EXPECT_EQ(a->state, vk_automat_statedeath);
         EXPECT_EQ(current()->lastsound, "dead.wav");
       }},
      {"killlife 0 from a hostile family sets the target and runs",
       [](vk_tautomat *a, actor *p, vk_tautomat *other, actor *) {
         // Two insertions create families 0 and 1, and the flag makes family 0 regard family 1 as
         // hostile. The amount is 0, so life stays at 255: the hostility alone is enough to set
         // the target and start the run.
         vk_automat_insertfamily();
         vk_automat_insertfamily();
         vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagenemi);
         vk_automat_setfamily(other, 1);
         push(p, vk_automatmessage_killlife, {{1, 0}}, {{2, 1}}, {0, other});
         vk_automat_managemessage(a);
         EXPECT_EQ(a->target, other);
         EXPECT_EQ(a->state, vk_automat_staterun);
         EXPECT_EQ(a->life, 255.0f);
       }},
      {"turntoactor -1 keeps facing the actor",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *q) {
         // The -1 in slot 3 keeps the message queued after the turn is done, unlike the -2 of the
         // next row. At speed 8 a frame turns by 8 x 16 = 128 units. Both headings are masked to
         // 13 bits because they may differ by whole circles.
         a->speedrot = 8;
         push(p, vk_automatmessage_turntoactor, {{1, 4}}, {{2, -1}, {3, -1}}, {0, q});
         for (int f = 0; f < 200; f++) {
           q->pos[0] = 300.0f + 5.0f * static_cast<float>(f);  // it walks away sideways
           vk_automat_manage(a);
         }
         EXPECT_EQ(p->queue.size(), 1u);
         int want = (vk_math_getargument(q->pos[0] - p->pos[0], q->pos[2] - p->pos[2]) + 2048) & 0x1fff;
         EXPECT_NEAR(a->angy & 0x1fff, want, 40);
       }},
      {"turntopos reads its point in slots 0, 6 and 7 and ends once turned (-2)",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // A single frame is enough with 1000 in slot 1. The -2 in slot 3 then lets the message go
         // as soon as the heading is reached.
         push(p, vk_automatmessage_turntopos, {{0, 0}, {1, 1000}, {6, 0}, {7, 500}}, {{2, -1}, {3, -2}});
         vk_automat_manage(a);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_EQ(a->angy, (vk_math_getargument(0, 500) + 2048) & 0x1fff);
       }},
      {"settarget sets it and runs; disable stops the automaton",
       [](vk_tautomat *a, actor *p, vk_tautomat *other, actor *) {
         // One call handles both messages, since neither takes any time. Disabling comes second
         // and leaves the target in place.
         push(p, vk_automatmessage_settarget, {}, {}, {0, other});
         push(p, vk_automatmessage_disable);
         vk_automat_managemessage(a);
         EXPECT_EQ(a->target, other);
         EXPECT_EQ(vk_automat_isenabled(a), 0);
         EXPECT_TRUE(p->queue.empty());
       }},
      {"fire lasts its duration",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // Six frames give 96 ms and the seventh gives 112, the first total to reach 100.
         push(p, vk_automatmessage_fire, {}, {{0, -1}, {1, 100}});
         EXPECT_EQ(framesuntilempty(a, p, 100), 7);
       }},
      {"the walk-back ends within 400 of the first position",
       [](vk_tautomat *a, actor *p, vk_tautomat *, actor *) {
         // The actor is moved after its automaton was made, so the first position remains the
         // origin and 600 lies outside the radius of 500. The automaton then queues a movetopos by
         // itself. The lower bound of 300 shows that it stops soon after coming within 400 instead
         // of walking to the very centre.
         vk_automat_setarearadius(a, 500);
         p->pos[0] = 600;
         a->speedrot = 8;
         vk_automat_manage(a);
         ASSERT_EQ(p->queue.size(), 1u);
         EXPECT_EQ(p->queue.front().type, vk_automatmessage_movetopos);
         framesuntilempty(a, p, 3000);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_LE(std::hypot(p->pos[0], p->pos[2]), 400.0f);
         EXPECT_GT(std::hypot(p->pos[0], p->pos[2]), 300.0f);
       }},
  };
  // Some rows leave a message queued or add families, so the queue is cleared and the family table
  // freed after each one. Without that, the families of the killlife row would still be there for
  // the rows that follow.
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    actor *p, *q;
    vk_tautomat *a = automaton(0, 0, 0, &p);
    vk_tautomat *other = automaton(300, 0, 0, &q);
    current()->sounds = 0;
    r.run(a, p, other, q);
    p->queue.clear();
    vk_automat_freefamily();
  }
}

// The path is created once and has no keys added; the first row's lambda captures the pointer, so
// the path must outlive the loop and is freed after it.
TEST_F(AutomatMessageTest, BadInput) {
  vk_tpath *nokeys = vk_path_new();
  struct row {
    const char *name;
    std::function<void(vk_tautomat *, actor *)> run;
  };
  const row rows[] = {
      {"null path, path without keys, null actors: removed at once, wait",
       [nokeys](vk_tautomat *a, actor *p) {
         // Four messages are queued: a followpath whose slot 0 is null, one whose path has no
         // keys, then a movetoactor and a turntoactor without an actor. One call has to drop them
         // all. The state is set to 5 beforehand so that finding 1 proves it was put back to
         // waiting.
         push(p, vk_automatmessage_followpath, {}, {{1, -1}});
         push(p, vk_automatmessage_followpath, {}, {{1, -1}}, {0, nokeys});
         push(p, vk_automatmessage_movetoactor, {{1, 10}}, {{2, -1}});
         push(p, vk_automatmessage_turntoactor, {{1, 10}}, {{2, -1}, {3, -1}});
         a->state = 5;
         EXPECT_EQ(vk_automat_managemessage(a), 0);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_EQ(a->state, 1);
       }},
      {"a null graph slot takes the automaton's own, and none at all goes straight",
       [](vk_tautomat *a, actor *p) {
         // Slot 8 starts with 3 so that the 0 found at the end must have been written by the
         // handler. Five frames are too few to cover the 200 units, which keeps the message queued
         // for the read through front().
         push(p, vk_automatmessage_movetopos, {{0, 200}, {3, 10}}, {{4, -1}, {8, 3}});
         for (int f = 0; f < 5; f++) vk_automat_manage(a);
         EXPECT_EQ(p->queue.front().slots[8], 0u);
       }},
      {"a group the model lacks goes to the animation unchanged",
       [](vk_tautomat *a, actor *p) {
         // The model has two groups, yet 99 is passed on and not clamped; it shows up as animation
         // 990 on the actor.
         push(p, vk_automatmessage_anim, {}, {{0, 99}, {1, -1}, {2, 0}});
         vk_automat_manage(a);
         EXPECT_EQ(a->currentgroupanim, 99);
         EXPECT_EQ(p->nextanim, 990);
       }},
      {"turning speeds 0 and negative: ended at once, and turned toward the goal",
       [](vk_tautomat *a, actor *p) {
         // For turntoang the goal is in slot 1 and the speed in slot 3. Speed 0 ends the message
         // with the heading still at 0, which is also where the second turn starts. Speed -8 is
         // used by its size, so the heading goes up to 3000 and not away from it.
         push(p, vk_automatmessage_turntoang, {{3, 0}}, {{1, 3000}});
         vk_automat_managemessage(a);
         EXPECT_TRUE(p->queue.empty());
         EXPECT_EQ(a->angy, 0);
         push(p, vk_automatmessage_turntoang, {{3, -8}}, {{1, 3000}});
         EXPECT_EQ(framesuntilempty(a, p, 100), 24 - 1);  // 3000 at 128 a frame: within 128 at the 23rd
         EXPECT_EQ(a->angy, 3000);
       }},
      {"walking speeds 0 and negative move by nothing and backward",
       [](vk_tautomat *a, actor *p) {
         // The goal is at z = -500. Speed 0 leaves z at 0, and a positive z after the second
         // message means that the actor moved away from the goal. Unlike the turning speed, the
         // walking speed keeps its sign.
         a->speedwalk = 0;
         push(p, vk_automatmessage_movetopos, {{0, 0}, {2, -500}, {3, 10}}, {{4, -1}, {6, 160}});
         framesuntilempty(a, p, 100);
         EXPECT_EQ(p->pos[2], 0.0f);
         a->speedwalk = -0.2f;
         push(p, vk_automatmessage_movetopos, {{0, 0}, {2, -500}, {3, 10}}, {{4, -1}, {6, 160}});
         framesuntilempty(a, p, 100);
         EXPECT_GT(p->pos[2], 0.0f);
       }},
      {"setgroupanim outside its ranges changes nothing",
       [](vk_tautomat *a, actor *) {
         // Valid indices are 0 to 45, and for this model valid groups are 0 and 1, plus -1. Index
         // 46 and group 2 are the first values past the upper ends; index -1 and group -2 are the
         // first below the lower ones. Reading a bad index answers 0.
         int before = vk_automat_getgroupanim(a, 3);
         vk_automat_setgroupanim(a, 46, 0);
         vk_automat_setgroupanim(a, -1, 0);
         vk_automat_setgroupanim(a, 3, 2);  // the model has 2 groups
         vk_automat_setgroupanim(a, 3, -2);
         EXPECT_EQ(vk_automat_getgroupanim(a, 3), before);
         EXPECT_EQ(vk_automat_getgroupanim(a, -1), 0);
       }},
      {"a family beyond a rebuilt table counts as no flags in killlife",
       [](vk_tautomat *a, actor *) {
         // The table holds families 0 and 1. Out-of-range numbers are written straight into the
         // family fields, first for the attacker (7) and then for the one attacked (9), so that
         // both sides of the flag lookup are tried. In neither case may the attacker become the
         // target.
         vk_automat_insertfamily();
         vk_automat_insertfamily();
         vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagenemi);
         actor *q;
         vk_tautomat *attacker = nullptr;
         attacker = vk_automat_new();
         q = current()->add(50, 0, 0);
         vk_automat_setptractor(attacker, T(q));
         attacker->family = 7;
         vk_automat_killlife(a, attacker, 0, 0);
         EXPECT_EQ(a->target, nullptr);
         a->family = 9;
         attacker->family = 1;
         vk_automat_killlife(a, attacker, 0, 0);
         EXPECT_EQ(a->target, nullptr);
         // This automaton was not put in the fixture's list, so the row frees it itself.
         vk_automat_free(attacker);
       }},
      {"message types outside the table are dropped",
       [](vk_tautomat *a, actor *p) {
         // One number lies just past the table and the other just before it; a single frame
         // removes both.
         push(p, 13);
         push(p, -1);
         vk_automat_manage(a);
         EXPECT_TRUE(p->queue.empty());
       }},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    actor *p;
    vk_tautomat *a = automaton(0, 0, 0, &p);
    r.run(a, p);
    p->queue.clear();
    vk_automat_freefamily();
  }
  vk_path_free(nokeys);
  // An automaton without an actor: every operation that would reach it does nothing.
  vk_tautomat *lone = vk_automat_new();
  // The calls below run in order on this one automaton, so the states checked later depend on the
  // life and state left by earlier calls.
  made.push_back(lone);
  vk_automat_setlife(lone, 5);
  vk_automat_setang(lone, 1, 2, 3);
  EXPECT_EQ(vk_automat_getdeltaanglook(lone), 0);
  // A projected automaton would normally enter the jump state. The state still being 0 shows that
  // no jump starts without an actor.
  vk_automat_project(lone, 1, 1, 0);
  EXPECT_EQ(lone->state, 0);
  vk_automat_resetjump(lone);
  vk_automat_setgroupanim(lone, 3, 0);
  // Life and state still change without an actor or an attacker. Life goes from 5 to 4 with the
  // first call, which means hit, and to -6 with the second, which means death.
  vk_automat_killlife(lone, nullptr, 1, 1);
  EXPECT_EQ(lone->state, vk_automat_statehit);
  vk_automat_killlife(lone, nullptr, 10, 1);
  EXPECT_EQ(lone->state, vk_automat_statedeath);
  vk_automat_manage(lone);
  EXPECT_EQ(vk_automat_managemessage(lone), 0);
  EXPECT_EQ(vk_automat_checktarget(lone), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Scripts

class AutomatScriptCallTest : public AutomatMessageTest {
 protected:
  // The import callback has to be registered before a program is imported, because that is how the
  // program's import line finds the automaton functions.
  void SetUp() override {
    AutomatMessageTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_automat_importcb, 1);
  }
  void TearDown() override {
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    AutomatMessageTest::TearDown();
  }
  static int ivar(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    // An unknown variable gives -99, a value that no check in these tests expects, so a misspelt
    // name fails instead of passing as 0.
    return v < 0 ? -99 : vk_pimstate.variables[v].value[0];
  }
};

// Every operation of the list that takes an automaton first, called with a null one: one
// execution error and a zero answer each; killlife with a null second automaton too.
TEST_F(AutomatScriptCallTest, NullAutomatonsTable) {
  // A line of the list holds a module, a function name and a binder, which is the kind of value
  // returned. Reading the functions from the list means that a new one is tried here without
  // editing the test.
  std::ifstream list(vk_test_sourcedir() + "/script/fixtures/scriptoperations.txt");
  struct op {
    std::string name, binder;
  };
  std::vector<op> ops;
  for (std::string line; std::getline(list, line);) {
    std::istringstream words(line);
    std::string module, name, binder;
    words >> module >> name >> binder;
    if (module != "vk_automat") continue;
    // These eight don't take an automaton as first argument, so a null there would not be an error
    // for them. The names are stored without their common prefix.
    static const char *const noautomaton[] = {"ginstall", "new", "getmessageid", "setmessageid", "insertfamily",
                                              "freefamily", "getfamilyflag", "setfamilyflag"};
    bool skip = false;
    for (const char *n : noautomaton) skip = skip || name == std::string("vk_automat_") + n;
    if (!skip) ops.push_back({name, binder});
  }
  // 141 functions are tried and 8 left out. Changing the size of the list breaks this check, so
  // whoever adds a function has to decide whether it belongs among the exceptions.
  EXPECT_EQ(ops.size() + 8, 149u);
  std::ostringstream program;
  program << "class nulls\nimport MORVELANVK.VK_AUTOMAT\nvar n void 0\nvar a void 0\nvar k int 0\n"
             "var f float 0.0\nvar r int 0\n";
  // Each function gets a label of its own. The variable r is set to 5 first, so that a 0 read
  // afterwards must come from the call. The answer is taken from $a0, $f0 or $d0 according to the
  // binder, and the call passes the null followed by four zeros whatever the function takes.
  for (size_t i = 0; i < ops.size(); i++) {
    const char *reg = ops[i].binder == "pointer" ? "$a0" : ops[i].binder == "float" ? "$f0" : "$d0";
    program << "op" << i << ":\n  mov r, 5\n  callcfunction " << ops[i].name << ", n, k, k, k, k\n  mov r, " << reg
            << "\n  end\n";
  }
  program << "second:\n  mov a, $a0\n  callcfunction vk_automat_killlife, a, n, 5.0, 1\n  end\n";
  vk_tpim *c = vk_test_pimbuild(program.str().c_str());
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  for (size_t i = 0; i < ops.size(); i++) {
    std::string label = "op" + std::to_string(i);
    std::string printed =
        vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, label.c_str()), 0, 0.0f, nullptr); });
    EXPECT_EQ(vk_test_executionerrors(printed), 1u) << ops[i].name << printed;
    EXPECT_EQ(ivar("r"), 0) << ops[i].name;
  }
  // Here the first automaton is real and the second null. The life still being 255 shows that the
  // call was refused before the 5.0 was taken off.
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  std::string printed =
      vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "second"), 0, 0.0f, a); });
  EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
  EXPECT_EQ(a->life, 255.0f);
  vk_pim_freelink(c);
}

// A guard of a real game base steered by a pim program: movetopos, turntoactor, anim and fire
// messages in turn (forced 16 ms frames), then killlife; read back through the bindings.
const char guardprogram[] = R"(
class guardplay
import MORVELANVK.VK_AUTOMAT
import MORVELANVK.VK_ACTOR
var ga void 0
var g void 0
var ia void 0
var i void 0
var m void 0
var id int 0
var st int 0
var grp int 0
var tg void 0
var lf float 0.0
guard:
  mov ga, $a0
  callcfunction vk_actor_getptrautomat, ga
  mov g, $a0
  callcfunction vk_automat_sethiddenwhendead, g, 1
  callcfunction vk_automat_enable, g
  callcfunction vk_automat_unsleep, g
  callcfunction vk_automat_setspeedrot, g, 8.0
  end
intruder:
  mov ia, $a0
  callcfunction vk_actor_getptrautomat, ia
  mov i, $a0
  end
orders:
  callcfunction vk_automat_getmessageid
  mov id, $d0
  callcfunction vk_actor_pushmessage, ga, 7, 1, id
  mov m, $a0
  callcfunction vk_actor_writemessagefloat, m, 0, 400.0
  callcfunction vk_actor_writemessagefloat, m, 1, 0.0
  callcfunction vk_actor_writemessagefloat, m, 2, 0.0
  callcfunction vk_actor_writemessagefloat, m, 3, 20.0
  callcfunction vk_actor_writemessageint, m, 4, -1
  callcfunction vk_actor_pushmessage, ga, 10, 1, id
  mov m, $a0
  callcfunction vk_actor_writemessagevoid, m, 0, ia
  callcfunction vk_actor_writemessagefloat, m, 1, 1.0
  callcfunction vk_actor_writemessageint, m, 2, -1
  callcfunction vk_actor_writemessageint, m, 3, -2
  callcfunction vk_actor_pushmessage, ga, 3, 1, id
  mov m, $a0
  callcfunction vk_actor_writemessageint, m, 0, 0
  callcfunction vk_actor_writemessageint, m, 1, -1
  callcfunction vk_actor_writemessageint, m, 2, 160
  callcfunction vk_actor_pushmessage, ga, 12, 1, id
  mov m, $a0
  callcfunction vk_actor_writemessageint, m, 0, -1
  callcfunction vk_actor_writemessageint, m, 1, 100
  end
kill:
  callcfunction vk_automat_killlife, g, i, 1000.0, 1
  end
read:
  callcfunction vk_automat_getstate, g
  mov st, $d0
  callcfunction vk_automat_getcurrentgroupanim, g
  mov grp, $d0
  callcfunction vk_automat_gettarget, g
  mov tg, $a0
  callcfunction vk_automat_getlife, g
  mov lf, $f0
  end
)";

class AutomatGuardTest : public AutomatBaseTest {
 protected:
  void SetUp() override {
    AutomatBaseTest::SetUp();
    vk_pim_install();
    // The guard program imports two modules, so both importers are registered under the same
    // callback name.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_automat_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  }
  void TearDown() override {
    // The test uninstalls the base itself at its end; this covers a test that stopped earlier at a
    // failed assertion. The base goes before the script system.
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
    });
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    AutomatBaseTest::TearDown();
  }
  // The done flag is cleared first so that the base manages its automatons again on this call. The
  // 1 returned lets the caller add up frames.
  int frame() {
    base->flags &= ~static_cast<uint32_t>(vk_base_flagautomatsdone);
    vk_test_capture([&] { vk_base_forcemanageautomat(base); });
    return 1;
  }
  static int ivar(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    return v < 0 ? -99 : vk_pimstate.variables[v].value[0];
  }
  static float fvar(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    float f = 0;
    if (v >= 0) std::memcpy(&f, &vk_pimstate.variables[v].value[0], 4);
    return f;
  }
};

TEST_F(AutomatGuardTest, APimProgramSteersAGuard) {
  // Actors are inserted before the base is installed, and their automatons are created after it.
  vk_base_insertmodel(base, "guard");
  vk_base_insertactor(base, "guard", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
  vk_base_insertactor(base, "intruder", 0, 400.0f, 0.0f, 300.0f, 0, 0, 0);
  vk_tactor *guard = vk_base_getindexedactor(base, 0), *intruder = vk_base_getindexedactor(base, 1);
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_EQ(vk_base_getinstalledbase(), base);
  ASSERT_NE(vk_actor_createautomat(guard), nullptr);
  ASSERT_NE(vk_actor_createautomat(intruder), nullptr);
  vk_tpim *c = vk_test_pimbuild(guardprogram);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The pointer reaches the program in $a0. A label must run without execution errors, so a
  // failing binding is reported at the label that used it.
  auto run = [&](const char *label, void *a = nullptr) {
    std::string printed =
        vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, label), 0, 0.0f, a); });
    EXPECT_EQ(vk_test_executionerrors(printed), 0u) << label << printed;
  };
  // These two labels store the actors and automatons in the program's variables. The labels
  // orders, kill and read use those variables, so they must come later.
  run("guard", guard);
  run("intruder", intruder);
  vk_tautomat *g = vk_actor_getptrautomat(guard);
  vk_sys_forcetimer(16);
  run("orders");
  ASSERT_EQ(vk_actor_getnbmessage(guard), 4);
  // The walk: 380 units at most 0.2 a millisecond, then the turn, 160 ms of animation, 100 of fire.
  int frames = 0, walked = 0;
  while (frames < 1000 && vk_actor_getnbmessage(guard) > 0) {
    frames += frame();
    // All four messages are queued while the first one, the walk, lasts, so this keeps the number
    // of the last frame before it ended.
    if (vk_actor_getnbmessage(guard) == 4) walked = frames;
  }
  EXPECT_EQ(vk_actor_getnbmessage(guard), 0);
  // 380 / (0.2 x 16) is 118.75, so a walk of 118 frames or fewer would be faster than the walking
  // speed allows.
  EXPECT_GT(walked, 380 / (0.2 * 16));
  EXPECT_NEAR(guard->pos[0], 400.0f, 20.0f);
  EXPECT_NEAR(guard->pos[2], 0.0f, 20.0f);
  // Facing the intruder (straight along +z from the guard's stop).
  int ax, dax, ay, day;
  vk_actor_getactorangdelta(guard, intruder, &ax, &dax, &ay, &day);
  EXPECT_NEAR(g->angy & 0x1fff, ay & 0x1fff, 20);
  run("read");
  EXPECT_EQ(ivar("st"), vk_automat_statewait);
  EXPECT_FLOAT_EQ(fvar("lf"), g->life);
  run("kill");
  run("read");
  EXPECT_EQ(ivar("st"), vk_automat_statedeath);
  EXPECT_LE(fvar("lf"), 0.0f);
  // The death animation ends: dead, and hidden.
  guard->animevent = 4;
  frame();
  guard->animevent = 0;
  frame();
  run("read");
  EXPECT_EQ(ivar("st"), vk_automat_statedead);
  EXPECT_EQ(ivar("tg"), 0);
  EXPECT_EQ(ivar("grp"), g->groupanim[vk_automatgroupanim_dead]);
  EXPECT_EQ(guard->flags & vk_actor_flagdisplay, 0u);
  vk_pim_freelink(c);
  vk_test_capture([&] { vk_base_uninstall(base); });
}

}  // namespace
