// Dialogs over a base of fake actors: choosing the current key in groups, skipping with wrap,
// readiness and its score, the ready dialog among several, activation with and without an
// automaton, talks timed by the driver's frame time, the six actions, the DLOG block, and the
// operations before install and with indexes that name nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "game/vk_dialogtest.h"

namespace {

using namespace dialogtest;

// The fixture supplies the fake actors, the stream and the recorded messages in g, which the tests
// pose and then read back. Dialogs live in one table, so a test that needs a clean one calls
// vk_dialog_free() and inserts again, after which its indexes start over at 0.
class DialogTest : public DialogFixture {};

// A dialog on guard (actor 1) with keys of the given groups and flags.
int guarddialog(std::initializer_list<std::pair<int, int>> keys, const char *name = "guard") {
  int d = vk_dialog_insertactor(name, vk_dialog_flagenabled);
  int k = 0;
  // The subtitle alternates with the position of the key: keys 0 and 2 say "hello", key 1 says
  // "again". Group and flag come from the caller, so {0, 0} makes a disabled key in group 0.
  for (auto [group, flag] : keys) vk_dialog_insertkey(d, vk_localizer_getnamedid(k++ % 2 ? "again" : "hello"), group, flag);
  return d;
}

const int on = vk_dialog_keyflagenabled;

TEST_F(DialogTest, CurrentKeysFollowTheGroups) {
  int d = guarddialog({{1, on}, {1, on}});
  // A new dialog is in group 0 and both keys are in group 1, so no key matches. The result is the
  // index of the chosen key plus one: 0 means none, while vk_dialog_getcurrentkey() says -1 for
  // the same case.
  EXPECT_EQ(vk_dialog_checkcurrentkey(d), 0);
  EXPECT_EQ(vk_dialog_getcurrentkey(d), -1);
  vk_dialog_setcurrentgroup(d, 1);
  EXPECT_EQ(vk_dialog_checkcurrentkey(d), 1) << "the first key of group 1 is key 0";
  EXPECT_EQ(vk_dialog_getcurrentkey(d), 0);
  // Key 0 sits in another group and is disabled, so the first match for group 1 is key 1 and the
  // check returns 2. This tells index plus one apart from a plain yes or no.
  int e = guarddialog({{0, 0}, {1, on}, {1, on}});
  vk_dialog_setcurrentgroup(e, 1);
  EXPECT_EQ(vk_dialog_checkcurrentkey(e), 2);
  EXPECT_EQ(vk_dialog_getcurrentkey(e), 1);
  // A dialog without keys.
  int none = vk_dialog_insertactor("merchant", 1);
  EXPECT_EQ(vk_dialog_checkcurrentkey(none), 0);
  EXPECT_EQ(vk_dialog_getcurrentkey(none), -1);
}

TEST_F(DialogTest, SkippingWrapsToTheFirstValidKey) {
  // The flags are those of three keys, all in group 0, the group a new dialog starts in. The
  // search begins after "from": in the fourth row it steps over disabled key 1 and lands on key 2.
  // With no enabled key the current key becomes -1 and the result 0.
  struct row {
    int flags[3];
    int from, skipped, result;
  } rows[] = {
      {{on, on, on}, 2, 0, 1},   // wraps
      {{on, on, on}, 0, 1, 1},
      {{0, 0, on}, 2, 2, 1},     // the only valid key stays
      {{on, 0, on}, 0, 2, 1},
      {{0, 0, 0}, 1, -1, 0},
  };
  for (const row &r : rows) {
    // Each row needs its own table, or the dialogs of earlier rows would stay in it.
    vk_dialog_free();
    int d = guarddialog({{0, r.flags[0]}, {0, r.flags[1]}, {0, r.flags[2]}});
    vk_dialog_setcurrentkey(d, r.from);
    EXPECT_EQ(vk_dialog_skipcurrentkey(d), r.result) << r.from;
    EXPECT_EQ(vk_dialog_getcurrentkey(d), r.skipped) << r.from;
  }
}

TEST_F(DialogTest, ReadinessAndScores) {
  place(0, 0, 0);
  place(1, 0, -100, 0);
  // The player faces the guard exactly, so the angle adds nothing to the score and only the
  // distance counts: 256 * 100 / 200 = 128.
  g.actors[0].ang[1] = heading(g.actors[0], g.actors[1]);
  int d = guarddialog({{0, on}});
  vk_dialog_setradius(d, 200);
  vk_dialog_setanglemax(d, 1536);
  EXPECT_EQ(vk_dialog_isdialogready(d), 128);
  // Turned by 768 units: 256 * 768 / 1536 more.
  g.actors[0].ang[1] = (g.actors[0].ang[1] + 768) & 8191;
  EXPECT_EQ(vk_dialog_isdialogready(d), 128 + 128);
  // The player faces the guard again, because every row below expects the plain score of 128 once
  // it has been mended.
  g.actors[0].ang[1] = heading(g.actors[0], g.actors[1]);
  // Each spoil breaks one condition of readiness and its mend puts it back. The rows share one
  // dialog, so a mend that left something broken would fail its own check and those of the rows
  // after it. Angles count 8192 to the full turn, which makes the 4096 of "guard looks away" a
  // half turn.
  struct row {
    const char *what;
    void (*spoil)(int d);
    void (*mend)(int d);
  } rows[] = {
      {"disabled", [](int d) { vk_dialog_setflag(d, 0); }, [](int d) { vk_dialog_setflag(d, 1); }},
      {"radius 0", [](int d) { vk_dialog_setradius(d, 0); }, [](int d) { vk_dialog_setradius(d, 200); }},
      {"anglemax 0", [](int d) { vk_dialog_setanglemax(d, 0); }, [](int d) { vk_dialog_setanglemax(d, 1536); }},
      {"too far", [](int) { g.actors[1].pos[2] = -300; }, [](int) { g.actors[1].pos[2] = -100; }},
      {"guard looks away", [](int) { g.actors[1].ang[1] += 4096; }, [](int) { g.actors[1].ang[1] -= 4096; }},
      {"no valid key", [](int d) { vk_dialog_setkeyflag(d, 0, 0); }, [](int d) { vk_dialog_setkeyflag(d, 0, on); }},
      {"no player", [](int) { vk_dialog_setcurrentplayer(9); }, [](int) { vk_dialog_setcurrentplayer(0); }},
      {"unbound", [](int d) { vk_dialog_setactor(d, nullptr); }, [](int d) { vk_dialog_setactor(d, as(&g.actors[1])); }},
      {"dead automaton",
       [](int d) {
         // The actor is bound again once it has an automaton. The mend restores life but leaves
         // hasautomat set, and the next row relies on that: it disables the automaton this row
         // gave the actor.
         g.actors[1].hasautomat = true;
         g.actors[1].life = 0;
         vk_dialog_setactor(d, as(&g.actors[1]));
       },
       [](int) { g.actors[1].life = 100; }},
      {"automaton disabled", [](int) { g.actors[1].enabled = 0; }, [](int) { g.actors[1].enabled = 1; }},
  };
  for (const row &r : rows) {
    r.spoil(d);
    EXPECT_EQ(vk_dialog_isdialogready(d), -1) << r.what;
    // This is the only dialog in the table, so the search over all dialogs must also come back
    // empty when it is not ready.
    EXPECT_EQ(vk_dialog_isonedialogready(), -1) << r.what;
    r.mend(d);
    EXPECT_EQ(vk_dialog_isdialogready(d), 128) << r.what;
  }
  EXPECT_EQ(vk_dialog_isdialogready(7), -1);
}

// Scores equal those of the formula in double precision over random poses (within one unit of
// truncation).
TEST_F(DialogTest, ScoresOfRandomPoses) {
  int d = guarddialog({{0, on}});
  vk_dialog_setradius(d, 500);
  vk_dialog_setanglemax(d, 2048);
  // A fixed seed gives the same poses on every run with the same library, so a failing n can be
  // looked at again.
  srand(78);
  int ready = 0;
  for (int n = 0; n < 2000; n++) {
    // The guard stays at the origin, so the distance below can be taken from the player's position
    // alone.
    place(1, 0, 0);
    g.actors[1].ang[1] = rand() & 8191;
    place(0, static_cast<float>(rand() % 1000 - 500), static_cast<float>(rand() % 1000 - 500));
    // The player's view is at most 2048 units off the line to the guard, which is just the limit
    // set above. The guard's own view is fully random, so it is mostly the guard's side and the
    // distance that make a pose fail.
    g.actors[0].ang[1] = (heading(g.actors[0], g.actors[1]) + rand() % 4096 - 2048) & 8191;
    int score = vk_dialog_isdialogready(d);
    const actor &p = g.actors[0], &a = g.actors[1];
    double dist = std::sqrt(double(p.pos[0]) * p.pos[0] + double(p.pos[2]) * p.pos[2]);
    int h = heading(p, a), y = p.ang[1];
    // Both angles are prepared as a pair before they are subtracted, so that a heading near 8191
    // and a view near 0 count as close and not as almost a full turn apart.
    vk_math_prepinterpolang(&h, &y);
    int hb = heading(a, p), yb = a.ang[1];
    vk_math_prepinterpolang(&hb, &yb);
    // Both must look at each other within the limit, but only the player's angle enters the score;
    // the guard's merely decides whether there is one.
    bool sees = dist <= 500 && std::abs(h - y) <= 2048 && std::abs(hb - yb) <= 2048;
    if (!sees) {
      EXPECT_EQ(score, -1) << n;
      continue;
    }
    ready++;
    // For example, a distance of 250 and a view 512 units off give 128 + 64 = 192.
    double model = 256.0 * dist / 500.0 + 256.0 * std::abs(h - y) / 2048.0;
    EXPECT_NEAR(score, std::floor(model), 1.0) << n;
  }
  // Without this the test would also pass if nearly every pose were refused and the formula hardly
  // compared.
  EXPECT_GT(ready, 100);
}

TEST_F(DialogTest, EqualScoresGoToTheHigherIndex) {
  place(0, 0, 0);
  place(1, 0, -100, 0);
  place(2, 0, -100, 0);  // guard2 stands where guard stands
  g.actors[0].ang[1] = heading(g.actors[0], g.actors[1]);
  int a = guarddialog({{0, on}}, "statue");  // never seen: far away
  place(4, 5000, 5000);
  int b = guarddialog({{0, on}}, "guard");
  int c = guarddialog({{0, on}}, "merchant");
  // The merchant is ready too, but at 190 of 200 it scores 243 against the 128 of the two guards.
  // The lowest score wins, so it must not be chosen although it was inserted after guard.
  place(3, 0, -190, 0);
  int e = guarddialog({{0, on}}, "guard2");
  for (int i : {a, b, c, e}) {
    vk_dialog_setradius(i, 200);
    vk_dialog_setanglemax(i, 1536);
  }
  EXPECT_EQ(vk_dialog_isdialogready(b), vk_dialog_isdialogready(e));
  EXPECT_EQ(vk_dialog_isonedialogready(), e);
  // Disabling its only key takes guard2 out of the choice, and guard, with the same score, comes
  // next.
  vk_dialog_setkeyflag(e, 0, 0);
  EXPECT_EQ(vk_dialog_isonedialogready(), b);
  vk_dialog_activate(b, -2);
  EXPECT_EQ(vk_dialog_isonedialogready(), -1) << "none while one runs";
}

TEST_F(DialogTest, ActivationWithoutAnimation) {
  int d = guarddialog({{0, on | vk_dialog_keyflagonceonly}, {0, on}});
  // An animation of -2 starts the talk without touching the actor: no message is sent, no
  // animation is set and nothing is freed. The other tests use it when only the state of the
  // dialog matters.
  vk_dialog_activate(d, -2);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), d);
  EXPECT_EQ(vk_dialog_isdialogrunning(d), 1);
  EXPECT_EQ(vk_dialog_getflag(d), vk_dialog_flagenabled | vk_dialog_flagused);
  // Saying a once-only key takes its enabled bit away and adds the used bit. The current key then
  // moves to the next valid one, here key 1, while the subtitle shown is still that of key 0.
  EXPECT_EQ(vk_dialog_getkeyflag(d, 0), vk_dialog_keyflagonceonly | vk_dialog_keyflagused) << "said once: disabled";
  EXPECT_EQ(vk_dialog_getcurrentkey(d), 1);
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), id("hello"));
  EXPECT_TRUE(g.messages.empty());
  EXPECT_TRUE(g.freed.empty());
  EXPECT_EQ(g.actors[1].nextanim, -1);
  // The times have no getter used here, so the record is read straight from the table.
  vk_tdialogactor *rec = static_cast<vk_tdialogactor *>(vk_xarray_getcell(vk_dialog_gettable()->actors, d, 0));
  EXPECT_EQ(rec->talktime, 3000);
  EXPECT_EQ(rec->elapsedtime, 0);
  // The last once-only key said leaves no current key.
  vk_dialog_free();
  d = guarddialog({{0, on | vk_dialog_keyflagonceonly}});
  vk_dialog_activate(d, -2);
  EXPECT_EQ(vk_dialog_getcurrentkey(d), -1);
  vk_dialog_activate(-1, 0);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), -1);
  EXPECT_EQ(vk_dialog_isdialogrunning(d), 1) << "forgetting the running index leaves its state";
}

TEST_F(DialogTest, ActivationMessagesAndAnimations) {
  // With anim -1 the talk animation of the group is used, and an anim of 0 or more takes its
  // place: talk 4 with anim 6 sends 6. If both are -1, an actor with an automaton is only told to
  // wait for the 3000 of the talk, and one without gets nothing. The fake actors report an
  // animation as its index plus 100, so 4 shows as 104.
  struct row {
    bool automat;
    int flag, talk, anim;
    std::vector<std::vector<int>> messages;  // type, priority, slots...
    int nextanim;
  } rows[] = {
      {true, 1, -1, -1, {{vk_dialog_messagewait, 1, 3000}}, -1},
      {true, 1 | vk_dialog_flagautomatsleep, -1, -1, {{vk_dialog_messagewait, 1, 3000}, {vk_dialog_messagesleep, 0, 1}}, -1},
      {true, 1, 4, -1, {{vk_dialog_messageanim, 1, 4, -1, 3000, 0}}, -1},
      {true, 1, 4, 6, {{vk_dialog_messageanim, 1, 6, -1, 3000, 0}}, -1},
      {false, 1, 4, -1, {}, 104},
      {false, 1, -1, -1, {}, -1},
      {false, 1, -1, 2, {}, 102},
  };
  for (const row &r : rows) {
    vk_dialog_free();
    g.messages.clear();
    g.freed.clear();
    g.actors[1].hasautomat = r.automat;
    g.actors[1].nextanim = -1;
    int d = vk_dialog_insertactor("guard", r.flag);
    vk_dialog_insertkey(d, id("hello"), 0, on);
    // The wait animation 9 differs from every talk animation in the rows, so using it at the start
    // of a talk would show up in nextanim or in a message slot.
    vk_dialog_setgroupanim(d, 9, r.talk);
    vk_dialog_activate(d, r.anim);
    // The trace number packs the row: automaton, talk 4 and anim 6 give 146. The first two rows
    // both give 89 and differ only in the sleep flag.
    SCOPED_TRACE(r.automat * 100 + r.talk * 10 + r.anim);
    // Unlike -2, any animation from -1 up frees something on actor 1 exactly once, with or without
    // an automaton. The size is asserted first because the next line reads the element.
    ASSERT_EQ(g.freed.size(), 1u);
    EXPECT_EQ(g.freed[0], std::make_pair(1, 1));
    ASSERT_EQ(g.messages.size(), r.messages.size());
    for (size_t m = 0; m < r.messages.size(); m++) {
      EXPECT_EQ(g.messages[m].actor, 1);
      EXPECT_EQ(g.messages[m].type, r.messages[m][0]);
      EXPECT_EQ(g.messages[m].priority, r.messages[m][1]);
      EXPECT_EQ(g.messages[m].id, 0);
      // Slots start at the third number of a row, hence the shift by 2. Slots beyond those listed
      // are not compared.
      for (size_t s = 2; s < r.messages[m].size(); s++) EXPECT_EQ(g.messages[m].slots[s - 2], r.messages[m][s]);
    }
    EXPECT_EQ(g.actors[1].nextanim, r.nextanim);
  }
}

TEST_F(DialogTest, TalksEndByTheDriversFrameTime) {
  const int frame = vk_driver_gettimer();
  // The frame time is a divisor below, and with 0 the talk would never move on.
  ASSERT_GT(frame, 0);
  vk_sys_forcetimer(1000);  // the forced timer does not count here
  int d = guarddialog({{0, on}, {0, on}});
  vk_dialog_setgroupanim(d, 7, -1);
  vk_dialog_activate(d, -1);
  int frames = 0;
  // The limit ends the loop if the talk never finishes, so the test fails on the count instead of
  // hanging.
  while (vk_dialog_isdialogrunning(d) && frames < 10000) {
    vk_dialog_manage();
    frames++;
  }
  vk_sys_forcetimer(0);
  // The talk ends on the first frame that reaches 3000, so the division rounds up: a frame time of
  // 16 would give 3015 / 16 = 188 frames.
  EXPECT_EQ(frames, (3000 + frame - 1) / frame);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), -1);
  EXPECT_EQ(g.actors[1].nextanim, 107) << "the wait animation of an actor without automaton";
  // A second activation returns the running dialog to wait.
  int other = guarddialog({{0, on}}, "guard2");
  vk_dialog_activate(d, -2);
  vk_dialog_activate(other, -2);
  EXPECT_EQ(vk_dialog_isdialogrunning(d), 0);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), other);
}

TEST_F(DialogTest, Actions) {
  // Only the keys that actions should change matter here: key 2 of a starts enabled and is to be
  // disabled, key 1 of b starts disabled and is to be enabled. Actions run in the order they are
  // inserted, so the order of the calls below is part of the test.
  int a = guarddialog({{0, on}, {1, 0}, {2, on}});
  int b = guarddialog({{0, on}, {0, 0}}, "guard2");
  const int en = vk_dialog_actionflagenabled, once = vk_dialog_actionflagonceonly, used = vk_dialog_actionflagused;
  // Type 4, once only: b's group follows the use of a's key 0.
  int set = vk_dialog_insertaction(vk_dialog_actionsetgroupifkeyused, a, 0, b, 5, en | once);
  // Type 2 without once only: fires every frame while a's group is 0.
  int enable = vk_dialog_insertaction(vk_dialog_actionenablekeyifgroupactived, a, 0, b, 1, en);
  // Type 3 after it: a later action sees the earlier one's effect.
  int disable = vk_dialog_insertaction(vk_dialog_actiondisablekeyifgroupactived, b, 5, a, 2, en);
  // Types run from 0 to 5, so 6 names none, and the action after it points at a dialog 9 that does
  // not exist. Both stay enabled and must never gain the used bit.
  int never = vk_dialog_insertaction(6, a, 0, b, 0, en);
  int missing = vk_dialog_insertaction(vk_dialog_actionenablekeyifkeyused, 9, 0, 9, 0, en);
  // On this pass only the type 2 action fires: a is in group 0, but its key 0 has not been said
  // and b is not yet in group 5.
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getactionflag(set), en | once) << "key 0 not used yet";
  EXPECT_EQ(vk_dialog_getactionflag(enable), en | used);
  EXPECT_EQ(vk_dialog_getkeyflag(b, 1), on);
  vk_dialog_setkeyflag(b, 1, 0);
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getkeyflag(b, 1), on) << "type 2 fires every frame";
  vk_dialog_activate(a, -2);  // uses key 0
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getcurrentgroup(b), 5);
  EXPECT_EQ(vk_dialog_getactionflag(set), once | used) << "once only: disabled after it fired";
  EXPECT_EQ(vk_dialog_getkeyflag(a, 2), 0) << "type 3 saw the group set by type 4";
  EXPECT_EQ(vk_dialog_getactionflag(disable), en | used);
  // The used key 0 of a still meets the condition of the type 4 action. Only the enabled bit it
  // lost when it fired keeps group 5 from coming back.
  vk_dialog_setcurrentgroup(b, 1);
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getcurrentgroup(b), 1) << "a script's change is not undone";
  EXPECT_EQ(vk_dialog_getactionflag(never), en);
  EXPECT_EQ(vk_dialog_getactionflag(missing), en);
  // Types 0, 1 and 5.
  vk_dialog_free();
  a = guarddialog({{0, on}, {0, 0}, {0, on}});
  int e0 = vk_dialog_insertaction(vk_dialog_actionenablekeyifkeyused, a, 0, a, 1, en);
  int e1 = vk_dialog_insertaction(vk_dialog_actiondisablekeyifkeyused, a, 0, a, 2, en | once);
  int e5 = vk_dialog_insertaction(vk_dialog_actionsetgroupifgroupactived, a, 0, a, 3, en | once);
  // Nobody has spoken yet, so the two actions waiting for key 0 stay idle, while the starting
  // group 0 is enough for type 5.
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getactionflag(e0), en);
  EXPECT_EQ(vk_dialog_getcurrentgroup(a), 3);
  EXPECT_EQ(vk_dialog_getactionflag(e5), once | used);
  // The used bit is set by hand without a talk, which shows that the condition reads the flag of
  // the key and nothing else.
  vk_dialog_setkeyflag(a, 0, on | vk_dialog_keyflagused);
  vk_dialog_manage();
  EXPECT_EQ(vk_dialog_getkeyflag(a, 1), on);
  EXPECT_EQ(vk_dialog_getkeyflag(a, 2), 0);
  EXPECT_EQ(vk_dialog_getactionflag(e1), once | used);
}

TEST_F(DialogTest, DlogRoundTrip) {
  int a = guarddialog({{0, on}, {1, on | vk_dialog_keyflagautoexecute}});
  int b = guarddialog({{0, on | vk_dialog_keyflagonceonly}}, "guard2");
  // The first action moves a to group 1 once b has said its key, so the saved state differs from a
  // fresh table in both dialogs. The second is disabled and must load as such.
  vk_dialog_insertaction(vk_dialog_actionsetgroupifkeyused, b, 0, a, 1, vk_dialog_actionflagenabled);
  vk_dialog_insertaction(vk_dialog_actionenablekeyifkeyused, a, 0, a, 1, 0);
  vk_dialog_setgroupanim(a, 3, 4);
  vk_dialog_activate(b, -2);
  // Five frames put the save in the middle of b's talk, so the elapsed time has to survive as
  // well.
  for (int i = 0; i < 5; i++) vk_dialog_manage();
  vk_dialog_memorycardsave();
  // The bytes are copied because the stream is read again and later emptied, while the last part
  // of the test still needs the block.
  std::vector<uint8_t> saved(static_cast<uint8_t *>(vk_stream_getbuffer(g.stream)),
                             static_cast<uint8_t *>(vk_stream_getbuffer(g.stream)) + vk_stream_getsize(g.stream));
  // 120 bytes in all: 64 for two dialogs of eight ints, 36 for three keys of three ints, 8 for two
  // action flags and 12 for the rest.
  EXPECT_EQ(saved.size(), 4u + 4 + 2 * 8 * 4 + 3 * 3 * 4 + 2 * 4 + 4);
  std::vector<uint8_t> before(sizeof(vk_tdialogactor) * 2);
  // Gathers what a load must bring back: the state and the seven ints from flag onward for each
  // dialog, three ints for each key, the action flags and the running index. It reads the ints as
  // one run of 28 bytes, so it depends on the order of fields in vk_tdialogactor. A running index
  // of -1 is stored as the byte 255.
  auto snapshot = [&] {
    std::vector<uint8_t> s;
    vk_tdialog *t = vk_dialog_gettable();
    for (int i = 0; i < 2; i++) {
      vk_tdialogactor *d = static_cast<vk_tdialogactor *>(vk_xarray_getcell(t->actors, i, 0));
      const uint8_t *p = reinterpret_cast<const uint8_t *>(&d->state);
      s.insert(s.end(), p, p + 4);
      p = reinterpret_cast<const uint8_t *>(&d->flag);
      s.insert(s.end(), p, p + 7 * 4);
      for (int k = 0; k < vk_dialog_getactornbkey(i); k++) {
        p = static_cast<const uint8_t *>(vk_xarray_getcell(d->keys, k, 0));
        s.insert(s.end(), p, p + 12);
      }
    }
    for (int i = 0; i < 2; i++) s.push_back(static_cast<uint8_t>(vk_dialog_getactionflag(i)));
    s.push_back(static_cast<uint8_t>(vk_dialog_isonedialogrunning()));
    return s;
  };
  std::vector<uint8_t> state = snapshot();
  // Spoil everything, then load.
  for (int i = 0; i < 2; i++) {
    vk_dialog_setcurrentgroup(i, 77);
    vk_dialog_setcurrentkey(i, 5);
    vk_dialog_setflag(i, 0);
    vk_dialog_setkeyflag(i, 0, 0x40);
    vk_dialog_setkeygroup(i, 0, 9);
    vk_dialog_setkeysubtitleid(i, 0, 99);
    vk_dialog_setactionflag(i, 0x40);
    vk_dialog_setgroupanim(i, 11, 12);
  }
  // Starting a replaces b as the running dialog, so the running index is wrong as well before the
  // load.
  vk_dialog_activate(a, -2);
  vk_stream_start(g.stream);
  vk_dialog_memorycardload();
  EXPECT_EQ(snapshot(), state);
  // The rest goes as it would have: b's talk ends at the same frame.
  int frames = 0;
  while (vk_dialog_isonedialogrunning() != -1 && frames < 1000) vk_dialog_manage(), frames++;
  // Five frames were spent before the save, so only the remainder counts, rounded up: at 16 per
  // frame, 2920 takes 183 frames, and 5 + 183 is the full 188.
  EXPECT_EQ(frames, (3000 - 5 * vk_driver_gettimer() + vk_driver_gettimer() - 1) / vk_driver_gettimer());
  // A block whose running index names no dialog loads it as none.
  std::vector<uint8_t> bad = saved;
  // The running index is in bytes 4 to 7, high byte first, so this writes 9 into a table of two
  // dialogs.
  bad[4] = bad[5] = bad[6] = 0, bad[7] = 9;
  vk_stream_deleteall(g.stream);
  memcpy(vk_stream_writebuffer(g.stream, static_cast<int>(bad.size())), bad.data(), bad.size());
  vk_stream_start(g.stream);
  vk_dialog_memorycardload();
  EXPECT_EQ(vk_dialog_isonedialogrunning(), -1);
  vk_dialog_manage();
}

// A DLOG of another table's shape, a short one, and everything before install or with indexes
// that name nothing: no fault, the values in brackets, nothing done.
TEST_F(DialogTest, BadInput) {
  int a = guarddialog({{0, on}});
  // The block saved here describes one dialog with one key and no action. The table built next has
  // two dialogs, four keys and an action, so loading asks for more bytes than the stream holds and
  // the overflow is reported.
  vk_dialog_memorycardsave();
  vk_dialog_free();
  guarddialog({{0, on}, {0, on}, {0, on}});
  guarddialog({{0, on}});
  vk_dialog_insertaction(0, 0, 0, 0, 0, 1);
  vk_stream_start(g.stream);
  std::string printed = vk_test_capture([] { vk_dialog_memorycardload(); });
  EXPECT_NE(printed.find("read overflow"), std::string::npos) << printed;
  vk_dialog_manage();
  (void)a;
  // Two dialogs exist, so 2 is the first index past the end. For the calls that take a key of
  // dialog 1, which has one key, and for the single action, 2 is out of range too.
  for (int bad : {-5, -1, 2, 1000}) {
    EXPECT_EQ(vk_dialog_getactorname(bad), nullptr);
    EXPECT_EQ(vk_dialog_getactor(bad), nullptr);
    EXPECT_EQ(vk_dialog_getflag(bad), 0);
    EXPECT_EQ(vk_dialog_getradius(bad), 0.0f);
    EXPECT_EQ(vk_dialog_getanglemax(bad), 0);
    EXPECT_EQ(vk_dialog_getcurrentgroup(bad), 0);
    // For an index without a dialog this is 0, while a real dialog without a current key gives -1.
    // A caller cannot take 0 alone as proof that key 0 is current.
    EXPECT_EQ(vk_dialog_getcurrentkey(bad), 0);
    EXPECT_EQ(vk_dialog_checkcurrentkey(bad), 0);
    EXPECT_EQ(vk_dialog_skipcurrentkey(bad), 0);
    EXPECT_EQ(vk_dialog_isdialogready(bad), -1);
    EXPECT_EQ(vk_dialog_isdialogrunning(bad), 0);
    EXPECT_EQ(vk_dialog_getactornbkey(bad), 0);
    EXPECT_EQ(vk_dialog_getkeysubtitleid(1, bad), -1);
    EXPECT_EQ(vk_dialog_getkeygroup(bad, 0), -1);
    EXPECT_EQ(vk_dialog_getkeyflag(1, bad), 0);
    EXPECT_EQ(vk_dialog_getkeyindex(bad, 0), -1);
    EXPECT_EQ(vk_dialog_insertkey(bad, 0, 0, 0), -1);
    EXPECT_EQ(vk_dialog_getactionflag(bad), 0);
    vk_dialog_setflag(bad, 1);
    vk_dialog_setkeyflag(1, bad, 1);
    vk_dialog_setactionflag(bad, 1);
    vk_dialog_activate(bad, -1);
    vk_dialog_setactor(bad, nullptr);
  }
  // None of the calls above may have added a dialog or dropped one.
  EXPECT_EQ(vk_dialog_getnbactor(), 2);
  // Outside install.
  vk_dialog_uninstall();
  EXPECT_EQ(vk_dialog_insertactor("guard", 1), -1);
  EXPECT_EQ(vk_dialog_insertaction(0, 0, 0, 0, 0, 1), -1);
  EXPECT_EQ(vk_dialog_getnbactor(), 0);
  EXPECT_EQ(vk_dialog_isonedialogready(), -1);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), -1);
  EXPECT_EQ(vk_dialog_getactorindex("guard"), -1);
  vk_dialog_manage();
  vk_dialog_activate(0, -1);
  vk_dialog_update();
  vk_dialog_memorycardsave();
  vk_dialog_memorycardload();
  vk_dialog_load("missing.dlg");
  vk_dialog_free();
  vk_dialog_uninstall();
  // Installed again after the second uninstall, which leaves the module as the test found it.
  vk_dialog_install();
}

// Binding: the actor's field gives the radius and view angle, adding the keys it lacks; the
// stand-ins of a program without a game base leave every dialog unbound and never ready.
TEST_F(DialogTest, BindingAndStandIns) {
  // The field has a radius but no view angle. Binding reads the first and writes the missing one
  // into the field as 1536, which is why the key is then looked up in the field itself.
  g.actors[1].field = vk_field_new();
  vk_field_insertkey(g.actors[1].field, "dialogradius", "350.5", "float1");
  int d = vk_dialog_insertactor("GUARD", 1);
  EXPECT_EQ(vk_dialog_getactor(d), as(&g.actors[1]));
  EXPECT_EQ(vk_dialog_getradius(d), 350.5f);
  EXPECT_EQ(vk_dialog_getanglemax(d), 1536);
  EXPECT_STREQ(vk_field_getnamedkeyvalue(g.actors[1].field, "visionanglemax"), "1536");
  EXPECT_EQ(vk_dialog_getactorindex("Guard"), d);
  vk_dialog_setactorname(d, "guard2");
  EXPECT_EQ(vk_dialog_getactor(d), as(&g.actors[1])) << "the name alone does not rebind";
  // Only the update looks the name up again, so until then the dialog carries the new name and the
  // old actor.
  vk_dialog_update();
  EXPECT_EQ(vk_dialog_getactor(d), as(&g.actors[2]));
  EXPECT_EQ(vk_dialog_getradius(d), 350.5f) << "an actor without field keeps the values";
  // From here no game base is set: the update unbinds the dialog, and new ones find no actor even
  // under a name that worked before.
  vk_dialog_sethooks(nullptr);
  vk_dialog_update();
  EXPECT_EQ(vk_dialog_getactor(d), nullptr);
  int e = vk_dialog_insertactor("guard", 1);
  vk_dialog_insertkey(e, id("hello"), 0, on);
  EXPECT_EQ(vk_dialog_isdialogready(e), -1);
  vk_dialog_activate(e, -1);
  EXPECT_EQ(vk_dialog_isonedialogrunning(), -1);
  vk_dialog_memorycardsave();
  // The hooks go back before the stream is looked at. The save ran without them and so had no
  // stream to write to, which leaves this one empty.
  vk_dialog_sethooks(&hooks);
  EXPECT_EQ(vk_stream_getsize(g.stream), 0) << "no stream without a base";
}

}  // namespace
