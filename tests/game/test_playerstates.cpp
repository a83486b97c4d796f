// The player's eight states, one frame step per row from a prepared player: every transition of
// the states, the animations they choose, the jump and fall arithmetic, the head pitch clamp and
// the truncated heading, the melee strike on the first hostile actor and the fire of a weapon
// (a recording stand-in). Then the message dispatch: kept messages, the dead player's filter, the
// player's own two handlers, follow-path and unknown types, and bad input.
#include <gtest/gtest.h>

#include <functional>

#include "core/vk_mem.h"
#include "game/vk_automatprivate.h"
#include "game/vk_playertest.h"
#include "script/test_pimhelper.h"

namespace {

// What a row's two callbacks work on: the hero's player, automaton and actor, plus a second actor
// that stands 100 units away on x. The pointers are set once in SetUp; rows change what they point
// to, not the pointers.
struct ctx {
  vk_tplayer *p;
  vk_tautomat *a;
  vk_tactor *t;
  vk_tactor *foe;
};

// One scenario. prepare runs after the shared reset and just before the single frame, check right
// after that frame, so prepare needs to set only what differs from a player at rest. std::function
// is used because some callbacks capture locals of their test.
struct row {
  const char *name;
  int time;
  std::function<void(ctx &)> prepare;
  std::function<void(ctx &)> check;
};

// The weapon stand-in: a block per weapon, its projectile count and the shots it was asked for.
int g_nbproj = 0;
// These counters are globals so that the hook lambdas, which capture nothing, can reach them.
int g_shots = 0;

// Builds one hero and one foe, then plays each row against them. Isolation between rows comes from
// the two snapshots clean and cleana, which play copies back; whatever lies outside those two
// structs has to be reset by play or by the row itself.
class PlayerStatesTest : public PlayerBaseTest {
 protected:
  ctx c{};
  vk_tplayer clean{};
  vk_tautomat cleana{};
  void SetUp() override {
    PlayerBaseTest::SetUp();
    // Starts from the module's own hooks, so the ones not replaced below keep their normal
    // behaviour.
    vk_tautomathooks h = vk_automatprivate_hooks;
    // A weapon is just a zeroed 16-byte block here. The replacement hooks do not look inside it,
    // and it is released with the matching vk_mem call.
    h.newweapon = [] { return static_cast<vk_tweapon *>(vk_mem_clearalloc(16, VK_HERE)); };
    h.freeweapon = [](vk_tweapon *w) { vk_mem_dealloc(w, VK_HERE); };
    h.getweaponnbproj = [](vk_tweapon *) { return g_nbproj; };
    h.fireweapon = [](vk_tweapon *, float, float, float, int, int, int) { g_shots++; };
    vk_automat_sethooks(&h);
    g_nbproj = g_shots = 0;
    c.t = addactor("hero", 0, 0, 0);
    c.foe = addactor("foe", 100, 0, 0);
    install();
    c.p = player(c.t);
    c.a = vk_actor_getptrautomat(c.t);
    vk_tautomat *foe = vk_actor_createautomat(c.foe);
    // Two families are needed so that the indices 0 and 1 used for the hero, the foe and the
    // hostility flag exist.
    vk_automat_insertfamily();
    vk_automat_insertfamily();
    c.a->family = 0;
    foe->family = 1;
    // Three different names let a check tell from the recorded sound which event played it.
    vk_automat_setsoundfight(c.a, "fight.snd");
    vk_automat_setsoundhit(c.a, "hit.snd");
    vk_automat_setsounddead(c.a, "dead.snd");
    // Taken last, so the family and sounds set above are part of what each row starts from. These
    // are plain struct copies: they hold pointers but not the data behind them, which is why rows
    // that insert a weapon free it again in their check.
    clean = *c.p;
    cleana = *c.a;
  }
  // The row's frame from a standing player on the floor at the origin, heading 0.
  void play(const row &r) {
    // The checks are shared code run in a loop, so a failure needs the row's name to be traceable.
    SCOPED_TRACE(r.name);
    *c.p = clean;
    *c.a = cleana;
    vk_tactor *t = c.t;
    // Position and collision position are made equal, which puts the floor directly under the
    // actor. A row that wants a drop moves colpos[1] away afterwards.
    for (int i = 0; i < 3; i++) t->pos[i] = t->colpos[i] = 0, t->ang[i] = t->headang[i] = 0;
    // The collision flag is an input of the jump rows, and the display flag is lost in the row
    // that hides a dead player, so both return to a known value here.
    t->flags = (t->flags & ~static_cast<uint32_t>(vk_actor_flaglastcollision)) | vk_actor_flagdisplay;
    t->animevent = 0;
    // Rows may leave messages behind on purpose, for example the one for channel + 1 or the strike
    // in the foe's queue. Without this they would be counted by the next row.
    vk_actor_freemessage(t, -1);
    vk_actor_freemessage(c.foe, -1);
    // Hostility belongs to the pair of families and not to the automaton, so copying cleana back
    // does not undo it.
    vk_automat_setfamilyflag(0, 1, 0);
    sounds.clear();
    g_shots = 0;
    r.prepare(c);
    // The forced time becomes the length of the frame that vk_player_manage runs, so it has to be
    // set before that call. The jump rows show it: a 16 ms frame gives a jumpcount of 16.
    vk_sys_forcetimer(r.time);
    vk_player_manage(c.p);
    r.check(c);
  }
};

// Takes plain ints so that enum values, counts and flags share one form, and adds a word saying
// which value of the row was wrong.
void eq(int got, int want, const char *what) { EXPECT_EQ(got, want) << what; }

TEST_F(PlayerStatesTest, Transitions) {
  // Read from the snapshot so that the expected heights follow the automaton's own settings
  // instead of repeating their numbers. The rows capture them by reference, which holds because
  // they are played before this function returns.
  const float jump = cleana.jumpsize, gravity = cleana.gravity;
  const row rows[] = {
      {"standard: a jump from the floor", 16, [](ctx &x) { x.p->keyjump = 1; },
       [&](ctx &x) {
         eq(x.p->state, vk_player_statejumpstart, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_jumpstart, "anim");
         eq(x.p->flag, vk_player_flagjump, "flag");
         EXPECT_EQ(x.a->jumpstartspeed, jump);
         // Y grows downwards, so -10 means the jump starts 10 units above the floor at 0.
         EXPECT_EQ(x.a->jumpstartlevel, -10.0f);
         eq(x.a->jumpcount, 16, "count starts at the frame's length");
       }},
      {"standard: no jump out of reach of the floor", 16,
       [](ctx &x) {
         x.p->keyjump = 1;
         x.t->colpos[1] = 200;  // the floor lies 200 below: a fall starts instead
       },
       [](ctx &x) { eq(x.p->state, vk_player_statejump, "state"); }},
      {"standard: fire without a weapon and no direction fights", 16, [](ctx &x) { x.p->keyfire = 1; },
       [](ctx &x) {
         eq(x.p->state, vk_player_statefight, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_fight, "anim");
       }},
      {"standard: fire without a weapon while walking does nothing", 16,
       [](ctx &x) {
         x.p->keyfire = 1;
         // The direction key is the only difference from the row before, and it is enough to keep
         // the player out of the fight.
         x.p->keyup = 1;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statestandard, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_walk, "anim");
       }},
      {"standard: fire with an empty weapon still asks the weapon", 16,
       [](ctx &x) {
         x.p->keyfire = 1;
         vk_automat_insertweapon(x.a, "gun");
         // The weapon is selected, but g_nbproj is 0, so it reports no projectiles. The shot is
         // still requested, while the animation stays the unarmed one.
         x.a->currentweapon = 0;
       },
       [](ctx &x) {
         eq(g_shots, 1, "shots");
         eq(x.p->state, vk_player_statestandard, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_wait, "an empty weapon does not arm");
         // Freed in the check because the next play overwrites the automaton with a snapshot that
         // was taken before this weapon was inserted.
         vk_automat_freeweapon(x.a);
       }},
      {"standard: a current weapon past the list counts as none", 16,
       [](ctx &x) {
         x.p->keyfire = 1;
         vk_automat_insertweapon(x.a, "gun");
         // Only index 0 exists after one insertion, so 3 selects nothing and fire falls through to
         // the fight.
         x.a->currentweapon = 3;
       },
       [](ctx &x) {
         eq(g_shots, 0, "shots");
         eq(x.p->state, vk_player_statefight, "state");
         vk_automat_freeweapon(x.a);
       }},
      {"standard: an armed automaton walks with its weapon", 16,
       [](ctx &x) {
         x.p->keyup = 1;
         x.p->keyleft = 1;
         x.p->keyrun = 1;
         vk_automat_insertweapon(x.a, "gun");
         x.a->currentweapon = 0;
         g_nbproj = 5;
       },
       [](ctx &x) {
         eq(x.a->nextgroupanim, vk_automatgroupanim_runupleftweapon, "anim");
         // play resets g_shots but not g_nbproj, so a count left at 5 would arm the weapons of
         // later rows.
         g_nbproj = 0;
         vk_automat_freeweapon(x.a);
       }},
      {"standard: up and down both: the difference and the forward animation", 16,
       [](ctx &x) {
         x.p->keyup = x.p->keydown = 1;
         x.a->speedwalk = 0.3f;
         x.a->speedwalkdown = 0.1f;
       },
       [](ctx &x) {
         eq(x.a->nextgroupanim, vk_automatgroupanim_walk, "anim");
         // The speeds subtract: 0.3 - 0.1 = 0.2, and 0.2 squared is 0.04. Comparing the squared
         // length keeps the check independent of how the heading splits the speed between x and z,
         // and the tolerance absorbs the float rounding.
         EXPECT_NEAR(x.a->wantedspeedz * x.a->wantedspeedz + x.a->wantedspeedx * x.a->wantedspeedx, 0.04f, 1e-6f);
       }},
      {"standard: left and right with up: left wins the animation", 16,
       [](ctx &x) { x.p->keyup = x.p->keyleft = x.p->keyright = 1; },
       [](ctx &x) {
         eq(x.a->nextgroupanim, vk_automatgroupanim_walkupleft, "anim");
         // Left and right cancel out, so only the forward walk speed remains even though the
         // animation still leans left.
         EXPECT_NEAR(x.a->wantedspeedx * x.a->wantedspeedx + x.a->wantedspeedz * x.a->wantedspeedz,
                     x.a->speedwalk * x.a->speedwalk, 1e-6f);
       }},
      {"standard: left and right alone: walkleft", 16, [](ctx &x) { x.p->keyleft = x.p->keyright = 1; },
       [](ctx &x) { eq(x.a->nextgroupanim, vk_automatgroupanim_walkleft, "anim"); }},
      {"standard: a turn at rest chooses the turn animation", 16, [](ctx &x) { x.p->keyturny = -1; },
       [](ctx &x) { eq(x.a->nextgroupanim, vk_automatgroupanim_turnleft, "anim"); }},
      {"standard: no turn animation while still gliding", 16,
       [](ctx &x) {
         x.p->keyturny = 1;
         // A small leftover inertia means the actor is not at rest yet, so the turn key leaves the
         // wait animation in place.
         x.a->inertiax = 0.01f;
       },
       [](ctx &x) { eq(x.a->nextgroupanim, vk_automatgroupanim_wait, "anim"); }},
      {"standard: a turn animation holds until its events", 16,
       [](ctx &x) { x.a->currentgroupanim = x.a->nextgroupanim = vk_automatgroupanim_turnright; },
       [](ctx &x) { eq(x.a->nextgroupanim, vk_automatgroupanim_turnright, "anim"); }},
      {"standard: heading +0 in 16 ms", 16, [](ctx &x) { x.p->keyturny = 1; },
       [](ctx &x) { eq(x.a->angy, 0, "angy"); }},
      {"standard: heading +1 in 40 ms", 40, [](ctx &x) { x.p->keyturny = 1; },
       [](ctx &x) {
         // The turn is cut to whole units: the 16 ms frame of the row before stays below one unit
         // and leaves 0, while 40 ms reaches 1.
         eq(x.a->angy, 1, "angy");
         eq(x.t->ang[1], 1, "actor");
       }},
      {"pitch 1500 becomes 1024", 16, [](ctx &x) { x.t->headang[0] = 1500; },
       [](ctx &x) { eq(x.t->headang[0], 1024, "pitch"); }},
      {"pitch 6000 becomes 7168", 16, [](ctx &x) { x.t->headang[0] = 6000; },
       [](ctx &x) { eq(x.t->headang[0], 7168, "pitch"); }},
      {"pitch -500 is kept as 7692", 16, [](ctx &x) { x.t->headang[0] = -500; },
       [](ctx &x) { eq(x.t->headang[0], 7692, "pitch"); }},
      {"limits 0 and 0 turn pitch 4096 into 0", 16,
       [](ctx &x) {
         // Pitch runs over 8192 units a turn, as the rows above show: -500 is kept as 8192 - 500 =
         // 7692, and 7168 is 8192 - 1024. With both limits at 0 the permitted range shrinks to the
         // single value 0, so even the half turn 4096 ends there.
         vk_player_setheadangxlimit(x.p, 0, 0);
         x.t->headang[0] = 4096;
       },
       [](ctx &x) { eq(x.t->headang[0], 0, "pitch"); }},
      {"jumpstart: landing ends in jumpend", 16,
       [](ctx &x) {
         x.p->state = vk_player_statejumpstart;
         x.a->jumpcount = 100;  // 100 x (100 x gravity - 0) below the start
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statejumpend, "state");
         // The computed height lies below the floor, and the landing leaves the actor on the floor
         // instead.
         EXPECT_EQ(x.t->pos[1], 0.0f);
       }},
      {"jumpstart: rising goes on", 16,
       [&](ctx &x) {
         x.p->state = vk_player_statejumpstart;
         // Level, speed and count are exactly what the first row's frame leaves behind, so this is
         // the second frame of that same jump.
         x.a->jumpstartlevel = -10;
         x.a->jumpstartspeed = jump;
         x.a->jumpcount = 16;
       },
       [&](ctx &x) {
         eq(x.p->state, vk_player_statejumpstart, "state");
         // Height is start + count x (count x gravity - speed), and negative is up. It uses the
         // count from before this frame, 16; only afterwards does the count grow by the frame's 16
         // ms to 32.
         EXPECT_FLOAT_EQ(x.t->pos[1], -10.0f + 16.0f * (16.0f * gravity - jump));
         eq(x.a->jumpcount, 32, "count");
         eq(x.p->flag, vk_player_flagjump, "flag");
       }},
      {"jumpstart: a collision ends in jumpend", 16,
       [&](ctx &x) {
         x.p->state = vk_player_statejumpstart;
         x.a->jumpstartlevel = -10;
         x.a->jumpstartspeed = jump;
         x.a->jumpcount = 16;
         // This is the rising jump of the row before with only the collision flag added. The actor
         // ends at 0 and not at the risen height.
         x.t->flags |= vk_actor_flaglastcollision;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statejumpend, "state");
         EXPECT_EQ(x.t->pos[1], 0.0f);
       }},
      {"jumpstart: a wrapped animation wins over the landing", 16,
       [](ctx &x) {
         x.p->state = vk_player_statejumpstart;
         x.a->jumpcount = 100;
         // Bit 0x4 reports that the animation wrapped. The count of 100 would land as it did two
         // rows earlier in the landing case, so this row fixes which of the two tests comes first.
         x.t->animevent = 0x4;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statejump, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_jump, "anim");
       }},
      {"jump: landing", 16,
       [](ctx &x) {
         x.p->state = vk_player_statejump;
         x.a->jumpstartlevel = -150;
         x.a->jumpcount = 400;
         // Set only so that the check can see the landing clear the pending events.
         x.t->animevent = 0x2;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statejumpend, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_jumpend, "anim");
         // The level the fall started from is kept after the landing, here -150.
         EXPECT_EQ(x.a->lastjumplevel, -150.0f);
         EXPECT_EQ(x.t->pos[1], 0.0f);
         eq(x.t->animevent, 0, "events");
       }},
      {"jump: a ceiling turns the jump into a fall", 16,
       [&](ctx &x) {
         x.p->state = vk_player_statejump;
         x.a->jumpstartlevel = -10;
         x.a->jumpstartspeed = jump;
         x.a->jumpcount = 16;
         x.t->flags |= vk_actor_flaglastcollision;
       },
       [&](ctx &x) {
         // The height the jump would have reached this frame, moved 16 units down, away from the
         // ceiling.
         const float y = -10.0f + 16.0f * (16.0f * gravity - jump) + 16.0f;
         EXPECT_FLOAT_EQ(x.t->pos[1], y);
         EXPECT_FLOAT_EQ(x.a->jumpstartlevel, y);
         // With start speed 0 and the start level moved to the present height, the same height
         // formula now describes a pure fall. The count confirms the restart: it is 16, where a
         // jump that simply went on would have 32.
         EXPECT_EQ(x.a->jumpstartspeed, 0.0f);
         eq(x.a->jumpcount, 16, "count");
         eq(x.p->state, vk_player_statejump, "state");
       }},
      {"jumpend: waits", 16, [](ctx &x) { x.p->state = vk_player_statejumpend; },
       [](ctx &x) {
         eq(x.p->state, vk_player_statejumpend, "state");
         // The jump flag outlasts the flight and is still set while the landing animation plays.
         eq(x.p->flag, vk_player_flagjump, "flag");
       }},
      {"jumpend: a wrapped animation", 16,
       [](ctx &x) {
         x.p->state = vk_player_statejumpend;
         x.t->animevent = 0x4;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statestandard, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_wait, "anim");
       }},
      {"jumpend: a move", 16,
       [](ctx &x) {
         x.p->state = vk_player_statejumpend;
         // A direction key cuts the landing short without waiting for the wrapped animation.
         x.p->keydown = 1;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statestandard, "state"); }},
      {"fight: a wrapped animation while fire is held goes on", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         // Holding fire is what repeats the fight when its animation wraps; the next row has the
         // same event without the key and returns to standard.
         x.p->keyfire = 1;
         x.t->animevent = 0x4;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statefight, "state"); }},
      {"fight: a wrapped animation ends it", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         x.t->animevent = 0x4;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statestandard, "state"); }},
      {"fight: a jump input ends it", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         // No animation event is set, so the key alone breaks off the fight. The frame ends in
         // standard and not in jumpstart.
         x.p->keyjump = 1;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statestandard, "state"); }},
      {"fight: each direction sets its animation, the last wins", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         x.p->keyfire = 1;
         x.p->keyup = x.p->keyright = 1;
         x.p->keyrun = 1;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statefight, "state");
         // Up and right are both held, yet the result is a plain sideways run. Unlike the standard
         // state, the fight does not combine directions: a later one replaces the earlier.
         eq(x.a->nextgroupanim, vk_automatgroupanim_runright, "anim");
       }},
      {"fight: the strike hits the first hostile actor within reach", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         x.p->keyfire = 1;
         // Bit 0x2 marks the moment of the strike within the fight animation.
         x.t->animevent = 0x2;
         // Makes family 1, the foe's, an enemy of the hero's family 0. play has just cleared this
         // flag.
         vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagenemi);
       },
       [](ctx &x) {
         // ASSERT guards the index below. Inside a lambda it only leaves this check, so the
         // remaining rows still run.
         ASSERT_EQ(sounds.size(), 1u);
         EXPECT_EQ(sounds[0], "fight.snd");
         int type = 0, priority = 0, id = -1;
         // Only the hero's player is managed in this frame, so the strike is still waiting in the
         // foe's queue and can be read there.
         EXPECT_NE(vk_actor_getnextmessage(x.foe, &type, &priority, &id), nullptr);
         eq(type, vk_automatmessage_killlife, "the foe is struck");
       }},
      {"fight: a friendly actor is not struck", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         x.t->animevent = 0x2;
       },
       [](ctx &x) {
         eq(vk_actor_getnbmessage(x.foe), 0, "messages");
         eq(static_cast<int>(sounds.size()), 1, "the swing still sounds");
       }},
      {"fight: a hostile actor out of reach is not struck", 16,
       [](ctx &x) {
         x.p->state = vk_player_statefight;
         x.t->animevent = 0x2;
         vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagenemi);
         // The foe is 100 units away, so a reach of 50 misses it although the event and the
         // hostility are those of the striking row.
         x.a->distancetargetfight = 50;
       },
       [](ctx &x) { eq(vk_actor_getnbmessage(x.foe), 0, "messages"); }},
      {"hit: waits", 16, [](ctx &x) { x.p->state = vk_player_statehit; },
       [](ctx &x) {
         eq(x.p->state, vk_player_statehit, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_hit, "anim");
       }},
      {"hit: fire ends it", 16,
       [](ctx &x) {
         x.p->state = vk_player_statehit;
         x.p->keyfire = 1;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statestandard, "state"); }},
      {"hit: a wrapped animation ends it", 16,
       [](ctx &x) {
         x.p->state = vk_player_statehit;
         x.t->animevent = 0x4;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statestandard, "state"); }},
      {"death: waits for its animation", 16,
       [](ctx &x) {
         x.a->life = 0;
         x.p->state = vk_player_statedeath;
       },
       [](ctx &x) { eq(x.p->state, vk_player_statedeath, "state"); }},
      {"death: then dead, the queue emptied", 16,
       [](ctx &x) {
         // The state is left at standard on purpose: a life of 0 brings the player into death, and
         // with the wrapped event already set the same frame goes on to dead.
         x.a->life = 0;
         x.t->animevent = 0x4;
         vk_actor_pushmessage(x.t, 2, 5, 99);  // another reader's
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statedead, "state");
         eq(x.a->nextgroupanim, vk_automatgroupanim_dead, "anim");
         // The queue is emptied for all readers, including the message with id 99 that the player
         // itself does not read.
         eq(vk_actor_getnbmessage(x.t), 0, "messages");
       }},
      {"dead: hidden when dead", 16,
       [](ctx &x) {
         x.a->life = 0;
         x.p->state = vk_player_statedead;
         x.a->flags |= vk_automat_flaghiddenwhendead;
       },
       [](ctx &x) {
         eq(x.p->state, vk_player_statedead, "state");
         // A life of 0 is moved on to -1 once the player is in the dead state.
         EXPECT_EQ(x.a->life, -1.0f);
         eq(vk_actor_getdisplaystate(x.t), 0, "display");
       }},
  };
  // The order of the rows does not matter, since each play starts from the snapshots.
  for (const row &r : rows) play(r);
}

// The dispatch of the automatons' channel to the player's message table.
TEST_F(PlayerStatesTest, Messages) {
  // The id under which automatons read their messages. A message pushed with another id is not the
  // player's to handle.
  const int channel = vk_automat_getmessageid();
  const row rows[] = {
      {"killlife with the hit flag: hit at once, the state handler skipped", 16,
       [&](ctx &x) {
         vk_tbasemessage *m = vk_actor_pushmessage(x.t, vk_automatmessage_killlife, 1, channel);
         // Slot 1 carries the life to take and slot 2 the hit flag.
         vk_actor_writemessagefloat(m, 1, 5.0f);
         vk_actor_writemessageint(m, 2, 1);
       },
       [&](ctx &x) {
         eq(x.p->state, vk_player_statehit, "state");
         EXPECT_EQ(x.a->life, cleana.life - 5.0f);
         ASSERT_EQ(sounds.size(), 1u);
         EXPECT_EQ(sounds[0], "hit.snd");
         eq(vk_actor_getnbmessage(x.t), 0, "messages");
       }},
      {"killlife while fighting: the fight goes on, the hit sounds", 16,
       [&](ctx &x) {
         x.p->state = vk_player_statefight;
         vk_tbasemessage *m = vk_actor_pushmessage(x.t, vk_automatmessage_killlife, 0, channel);
         vk_actor_writemessagefloat(m, 1, 1.0f);
         vk_actor_writemessageint(m, 2, 1);
       },
       [](ctx &x) {
         // A fighting player loses life and sounds the hit, but is not thrown into the hit state
         // as a standing one is.
         eq(x.p->state, vk_player_statefight, "state");
         eq(static_cast<int>(sounds.size()), 1, "sounds");
       }},
      {"killlife to death: the dead sound now, death the next frame", 16,
       [&](ctx &x) {
         vk_tbasemessage *m = vk_actor_pushmessage(x.t, vk_automatmessage_killlife, 0, channel);
         vk_actor_writemessagefloat(m, 1, 1000.0f);
       },
       [](ctx &x) {
         // The loss of 1000 is more than the life left, and the result is the fixed value -1
         // instead of the negative difference.
         EXPECT_EQ(x.a->life, -1.0f);
         ASSERT_EQ(sounds.size(), 1u);
         EXPECT_EQ(sounds[0], "dead.snd");
         eq(x.p->state, vk_player_statestandard, "state");
         // The second call is the next frame. The first one handled the message but left the state
         // at standard; only this one notices the spent life.
         vk_player_manage(x.p);
         eq(x.p->state, vk_player_statedeath, "state");
       }},
      {"killlife with an empty dead sound plays nothing", 16,
       [&](ctx &x) {
         vk_automat_setsounddead(x.a, "");
         vk_tbasemessage *m = vk_actor_pushmessage(x.t, vk_automatmessage_killlife, 0, channel);
         vk_actor_writemessagefloat(m, 1, 1000.0f);
       },
       [](ctx &x) {
         EXPECT_EQ(x.a->life, -1.0f);
         eq(static_cast<int>(sounds.size()), 0, "sounds");
       }},
      {"disable: the player and its automaton stop", 16,
       [&](ctx &x) {
         x.p->keyjump = 1;
         vk_actor_pushmessage(x.t, vk_automatmessage_disable, 0, channel);
       },
       [](ctx &x) {
         eq(vk_player_isenabled(x.p), 0, "player");
         eq(vk_automat_isenabled(x.a), 0, "automaton");
         eq(vk_actor_getnbmessage(x.t), 0, "messages");
         eq(x.p->state, vk_player_statejumpstart, "the handler took its message: the state ran");
         vk_player_enable(x.p);
         vk_automat_enable(x.a);
       }},
      {"another reader's message leaves the queue and the handler alone", 16,
       [&](ctx &x) {
         x.p->keyjump = 1;
         vk_actor_pushmessage(x.t, vk_automatmessage_disable, 0, channel + 1);
       },
       [](ctx &x) {
         eq(vk_actor_getnbmessage(x.t), 1, "messages");
         eq(x.p->state, vk_player_statejumpstart, "state");
         eq(vk_player_isenabled(x.p), 1, "player");
       }},
      {"dead: messages of priority 0 are still handled, others dropped", 16,
       [&](ctx &x) {
         x.a->life = 0;
         x.p->state = vk_player_statedead;
         // Priority 3 is dropped for a dead player, while the disable below gets through with
         // priority 0. Both must leave the queue.
         vk_tbasemessage *m = vk_actor_pushmessage(x.t, vk_automatmessage_killlife, 3, channel);
         vk_actor_writemessagefloat(m, 1, 50.0f);
         vk_actor_pushmessage(x.t, vk_automatmessage_disable, 0, channel);
       },
       [](ctx &x) {
         eq(vk_player_isenabled(x.p), 0, "the disable came through");
         eq(vk_actor_getnbmessage(x.t), 0, "messages");
         eq(static_cast<int>(sounds.size()), 0, "the killlife was dropped: no dead sound");
         vk_player_enable(x.p);
         vk_automat_enable(x.a);
       }},
      {"follow path and unknown types are taken off unhandled", 16,
       [&](ctx &x) {
         x.p->keyjump = 1;
         vk_actor_pushmessage(x.t, vk_automatmessage_followpath, 0, channel);
         // 200 and -3 lie past either end of the message table, so they have to be taken off
         // without looking up a handler.
         vk_actor_pushmessage(x.t, 200, 0, channel);
         vk_actor_pushmessage(x.t, -3, 0, channel);
       },
       [](ctx &x) {
         eq(vk_actor_getnbmessage(x.t), 0, "messages");
         eq(x.p->state, vk_player_statejumpstart, "the state handler ran");
       }},
  };
  for (const row &r : rows) play(r);
}

// A message handler that keeps its message stops the dispatch and skips the state handler each
// frame; the smoothing still moves the actor by what the automaton's frame left.
TEST_F(PlayerStatesTest, AKeptMessageSkipsTheStateHandler) {
  // Only the first entry is filled, the rest are null. The checks below confirm that this entry
  // belongs to the disable message. Returning 1 is what keeps the message in the queue.
  static const vk_tplayermessagehandler keep[vk_automatmessage_number] = {
      [](vk_tautomat *, void *) { return 1; }};
  vk_player_sethandlers(nullptr, keep);
  EXPECT_EQ(vk_player_getmessagehandler(vk_automatmessage_disable), keep[0]);
  EXPECT_EQ(vk_player_getmessagehandler(vk_automatmessage_followpath), nullptr);
  vk_actor_pushmessage(c.t, vk_automatmessage_disable, 0, vk_automat_getmessageid());
  c.p->keyjump = 1;
  // Gives the automaton's frame some motion to leave behind, so that movement can be told apart
  // from the skipped state handler.
  c.a->inertiaz = 0.5f;
  for (int f = 0; f < 3; f++) frame(16);
  EXPECT_EQ(c.p->state, vk_player_statestandard);
  EXPECT_EQ(vk_actor_getnbmessage(c.t), 1);
  EXPECT_EQ(vk_player_isenabled(c.p), 1);
  EXPECT_NE(c.t->pos[2], 0.0f);
  // The tables are shared and not tied to a player, so a test that replaces them has to put them
  // back. Null restores the built-in handlers, as the next check shows.
  vk_player_sethandlers(nullptr, nullptr);
  EXPECT_EQ(vk_player_getmessagehandler(vk_automatmessage_disable), vk_player_domessagedisable);
  vk_actor_freemessage(c.t, -1);
}

// Bad input: a state outside the table, and a released player that its automaton would still
// drive.
TEST_F(PlayerStatesTest, BadInput) {
  std::string printed = vk_test_capture([&] { vk_player_setstate(c.p, 99); });
  EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
  printed = vk_test_capture([&] { vk_player_setstate(c.p, -1); });
  EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
  EXPECT_EQ(vk_player_getstate(c.p), vk_player_statestandard);
  vk_player_setstate(c.p, vk_player_statehit);
  EXPECT_EQ(vk_player_getstate(c.p), vk_player_statehit);
  // The states are numbered 0 to 7, so 8 is the first index past the table.
  EXPECT_EQ(vk_player_getstatehandler(8), nullptr);
  EXPECT_EQ(vk_player_getmessagehandler(13), nullptr);
  // Freed while linked: the automaton lets go, and the frames after run the automaton alone.
  vk_player_free(c.p);
  // From here on c.p points to freed memory; the test goes on with the automaton and the actor
  // only.
  EXPECT_EQ(vk_automat_getptrplayer(c.a), nullptr);
  for (int f = 0; f < 3; f++) frame(16);
  // A player made again for the actor takes the automaton over.
  vk_tplayer *again = vk_actor_createplayer(c.t);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(vk_automat_getptrplayer(c.a), again);
}

// The memory-card block: saved and loaded back in both states, and refused when it does not fit.
TEST_F(PlayerStatesTest, MemoryCardBlock) {
  vk_tstream *s = vk_stream_new();
  // Saving once disabled and once enabled gives two blocks that differ only in the stored value.
  vk_player_disable(c.p);
  vk_player_memorycardsave(c.p, s);
  vk_player_enable(c.p);
  vk_player_memorycardsave(c.p, s);
  ASSERT_EQ(vk_stream_getsize(s), 2 * vk_player_memorycardsize);
  const uint8_t *b = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
  // A block is 12 bytes: the marker PLYR, the enabled value as four bytes with the lowest last,
  // and the marker plyr. memcmp with an explicit length is needed because the zero bytes would end
  // a string comparison early.
  EXPECT_EQ(memcmp(b, "PLYR\0\0\0\0plyrPLYR\0\0\0\1plyr", 24), 0);
  // Loaded back into a player of the other state, and the state inputs untouched.
  c.p->keyup = 3;
  // Like the key value above, this differs from a fresh player, so a load that touched more than
  // the enabled value would show.
  c.p->state = vk_player_statehit;
  vk_stream_setpos(s, 0);
  // The player is enabled at this point and the first block holds 0, so each of the two loads has
  // to change something.
  EXPECT_EQ(vk_player_memorycardload(c.p, s), 0);
  EXPECT_EQ(vk_player_isenabled(c.p), 0);
  EXPECT_EQ(vk_player_memorycardload(c.p, s), 0);
  EXPECT_EQ(vk_player_isenabled(c.p), 1);
  EXPECT_EQ(vk_stream_getpos(s), 24);
  EXPECT_EQ(c.p->keyup, 3);
  EXPECT_EQ(c.p->state, vk_player_statehit);
  // Past the end, wrong markers, values other than 0 and 1: a line, nothing changed.
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_player_memorycardload(c.p, s), -1); });
  EXPECT_NE(printed.find("vk_player_memorycardload() error:"), std::string::npos) << printed;
  // Wrong end marker, wrong start marker, the value 2, the value -1, and a block one byte short.
  // The size is given separately because the bytes contain zeros.
  struct {
    const char *bytes;
    int size;
  } bad[] = {{"PLYR\0\0\0\1plyx", 12}, {"PLYX\0\0\0\1plyr", 12}, {"PLYR\0\0\0\2plyr", 12},
             {"PLYR\xff\xff\xff\xffplyr", 12}, {"PLYR\0\0\0\1ply", 11}};
  for (auto &k : bad) {
    int pos = 0;
    // 7 is neither of the two valid values, so any write by a refused parse would be noticed.
    int32_t enabled = 7;
    EXPECT_EQ(vk_player_memorycardparse(reinterpret_cast<const uint8_t *>(k.bytes), k.size, &pos, &enabled), -1)
        << k.size;
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(enabled, 7);
  }
  int pos = -4;
  int32_t enabled = 7;
  EXPECT_EQ(vk_player_memorycardparse(b, 24, &pos, &enabled), -1);
  // From 13 only 24 - 13 = 11 bytes remain, one too few for a block.
  pos = 13;
  EXPECT_EQ(vk_player_memorycardparse(b, 24, &pos, &enabled), -1);
  printed = vk_test_capture([&] { EXPECT_EQ(vk_player_memorycardload(c.p, nullptr), -1); });
  EXPECT_NE(printed.find("no memory card stream"), std::string::npos) << printed;
  // None of the failed loads has changed the player, which is still enabled from the second good
  // one.
  EXPECT_EQ(vk_player_isenabled(c.p), 1);
  vk_stream_free(s);
}

}  // namespace
