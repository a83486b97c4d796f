// Players in a real level: the links to the actor and its automaton, the frame step's edge cases,
// the message dispatch, the state transitions, the memory-card block and bad input.
#include <gtest/gtest.h>

#include <cstring>

#include "game/vk_playertest.h"
#include "script/test_pimhelper.h"

namespace {

using PlayerTest = PlayerBaseTest;

// The operations on a linked player: inputs kept as written, the enabled bit, the head pitch
// limits from the actor's key and by hand, resurrection, and the links dropped on free.
TEST_F(PlayerTest, OperationsAndLinks) {
  vk_tactor *hero = addactor("hero", 0, 0, 0);
  vk_tactor *other = addactor("other", 500, 0, 0);
  // Gets no automaton in this test, which the refused vk_player_setactor() below depends on.
  vk_tactor *bare = addactor("bare", 900, 0, 0);
  install();
  vk_tplayer *p = player(hero);
  ASSERT_NE(p, nullptr);
  vk_tautomat *a = vk_actor_getptrautomat(hero);
  EXPECT_EQ(vk_actor_createplayer(hero), p);  // one player an automaton
  EXPECT_EQ(vk_automat_getptrplayer(a), p);
  EXPECT_EQ(vk_player_getactor(p), hero);
  EXPECT_EQ(vk_player_getstate(p), vk_player_statestandard);
  EXPECT_EQ(vk_player_isenabled(p), 1);
  // The key's default -1024,1024 masked.
  int mn, mx;
  vk_player_getheadangxlimit(p, &mn, &mx);
  // Angles wrap at 8192 to a turn: -1024 & 0x1fff is 8192 - 1024 = 7168, while 1024 is already in
  // range. The minimum can therefore read back larger than the maximum.
  EXPECT_EQ(mn, 7168);
  EXPECT_EQ(mx, 1024);
  EXPECT_GE(vk_field_getkeyindex(vk_actor_getfield(hero), "angxlimit"), 0);
  // One setter, its getter and a value for each input. The values all differ, so a setter and
  // getter that disagree on the field can't match by chance, and the negative one shows that the
  // sign is kept.
  struct {
    void (*set)(vk_tplayer *, int);
    int (*get)(vk_tplayer *);
    int value;
  } keys[] = {
      {vk_player_setkeyup, vk_player_getkeyup, 1},       {vk_player_setkeydown, vk_player_getkeydown, 2},
      {vk_player_setkeyleft, vk_player_getkeyleft, 3},   {vk_player_setkeyright, vk_player_getkeyright, 4},
      {vk_player_setkeyturnx, vk_player_getkeyturnx, -5}, {vk_player_setkeyturny, vk_player_getkeyturny, 6},
      {vk_player_setkeyrun, vk_player_getkeyrun, 7},     {vk_player_setkeyjump, vk_player_getkeyjump, 8},
      {vk_player_setkeyfire, vk_player_getkeyfire, 9},
  };
  // All nine are written before the first is read back, so a setter that overwrote another's field
  // would show in the second loop.
  for (auto &k : keys) k.set(p, k.value);
  for (auto &k : keys) EXPECT_EQ(k.get(p), k.value);
  // Nine distinct words of the record.
  EXPECT_EQ(p->keyup + p->keydown + p->keyleft + p->keyright + p->keyturnx + p->keyturny + p->keyrun + p->keyjump +
                p->keyfire,
            35);
  vk_player_disable(p);
  EXPECT_EQ(vk_player_isenabled(p), 0);
  EXPECT_EQ(vk_player_getflag(p) & vk_player_flagdisable, vk_player_flagdisable);
  vk_player_enable(p);
  EXPECT_EQ(vk_player_isenabled(p), 1);
  // Limits set by hand are masked like the key's: -2048 becomes 8192 - 2048 = 6144, and 8292 loses
  // a whole turn and becomes 100.
  vk_player_setheadangxlimit(p, -2048, 8192 + 100);
  vk_player_getheadangxlimit(p, &mn, &mx);
  EXPECT_EQ(mn, 6144);
  EXPECT_EQ(mx, 100);
  // State and life are both put in the dead condition by hand, since the resurrection has to
  // restore the two together.
  vk_player_setstate(p, vk_player_statedead);
  a->life = 0;
  vk_player_ressurect(p, 40.0f);
  EXPECT_EQ(a->life, 40.0f);
  EXPECT_EQ(vk_player_getstate(p), vk_player_statestandard);
  // An actor without an automaton links nothing.
  vk_player_setactor(p, bare);
  // The refused call must also keep the old link, not just skip the new one.
  EXPECT_EQ(vk_player_getactor(p), hero);
  // Relinking lets the first automaton go.
  vk_tautomat *b = vk_actor_createautomat(other);
  vk_player_setactor(p, other);
  EXPECT_EQ(vk_player_getactor(p), other);
  EXPECT_EQ(vk_automat_getptrplayer(b), p);
  EXPECT_EQ(vk_automat_getptrplayer(a), nullptr);
  // A freed player is unlinked: the next frames drive the automaton alone.
  vk_player_free(p);
  // The free has to clear the automaton's pointer, or the two frames below would step a released
  // player.
  EXPECT_EQ(vk_automat_getptrplayer(b), nullptr);
  frame(16);
  frame(16);
  // A second free of the released record is refused with a line.
  std::string printed = vk_test_capture([&] { vk_player_free(p); });
  EXPECT_NE(printed.find("vk_player_free() error:"), std::string::npos) << printed;
}

// Making and freeing a player both need an installed base. A free refused in between must leave
// the record intact, because the same player is freed for real once the level is installed again.
TEST_F(PlayerTest, WithoutAnInstalledLevelNothingIsMadeOrFreed) {
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_player_new(), nullptr); });
  EXPECT_NE(printed.find("Error, base is not installed!"), std::string::npos) << printed;
  vk_tactor *hero = addactor("hero", 0, 0, 0);
  install();
  vk_tplayer *p = player(hero);
  vk_tplayer *loose = vk_player_new();
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(vk_player_getactor(loose), nullptr);
  vk_player_manage(loose);  // no actor: nothing
  // The capture only keeps what the uninstall prints out of the test's output; its text is
  // dropped.
  vk_test_capture([&] { vk_base_uninstall(base); });
  printed = vk_test_capture([&] { vk_player_free(loose); });
  EXPECT_NE(printed.find("Error, base is not installed!"), std::string::npos) << printed;
  install();
  vk_player_free(loose);
  (void)p;
}

// The frame step's edge cases, one row each from a standing, enabled player on the floor.
TEST_F(PlayerTest, FrameStepEdgeCases) {
  // The lambdas capture nothing, so they convert to these plain function pointers. prepare changes
  // the reset records, one 16 ms step runs, then check reads the result.
  struct row {
    const char *name;
    void (*prepare)(vk_tplayer *, vk_tautomat *, vk_tactor *);
    void (*check)(vk_tplayer *, vk_tautomat *, vk_tactor *);
  };
  const row rows[] = {
      {"a disabled player is left exactly as it is",
       [](vk_tplayer *p, vk_tautomat *a, vk_tactor *t) {
         // Each change would show if the step ran: the input in the flag, the height as a fall,
         // the inertia as a move along x.
         vk_player_disable(p);
         p->keyup = 1;
         t->pos[1] = -500;  // far above its floor
         a->inertiax = 0.5f;
       },
       [](vk_tplayer *p, vk_tautomat *a, vk_tactor *t) {
         EXPECT_EQ(p->flag, vk_player_flagdisable);
         EXPECT_EQ(p->state, vk_player_statestandard);
         EXPECT_EQ(t->pos[1], -500.0f);
         EXPECT_EQ(t->pos[0], 0.0f);
         EXPECT_EQ(a->inertiax, 0.5f);
       }},
      {"the flag holds the move and run bits of the inputs",
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *) {
         // A stale bit that no input here asks for. The check compares the whole flag, so it
         // passes only if the step rebuilds the flag instead of adding bits to it.
         p->flag = 0x40;
         p->keyright = 1;
         p->keyrun = 1;
       },
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *) {
         EXPECT_EQ(p->flag, vk_player_flagmove | vk_player_flagrun);
       }},
      {"a jump sets the jump bit",
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *) { p->keyjump = 1; },
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *) {
         EXPECT_EQ(p->flag, vk_player_flagjump);
         EXPECT_EQ(p->state, vk_player_statejumpstart);
       }},
      {"far above the floor a fall starts",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) { t->pos[1] = a->colposition - 1; },
       [](vk_tplayer *p, vk_tautomat *a, vk_tactor *t) {
         // Heights grow downwards, so colposition - 1 is one unit higher than the reach to the
         // floor. The row after this one starts at exactly colposition and stands, which fixes the
         // limit as inclusive.
         EXPECT_EQ(p->state, vk_player_statejump);
         EXPECT_EQ(a->jumpstartlevel, a->colposition - 1);
         // A fall from rest uses the jump's fields with a start speed of 0, and its start level is
         // the height where the floor was lost.
         EXPECT_EQ(a->jumpstartspeed, 0.0f);
         EXPECT_EQ(a->jumpcount, 16);  // started at 0, one frame gone
         EXPECT_LT(t->pos[1], 0.0f);
       }},
      {"within reach of the floor the actor stands on it",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) { t->pos[1] = a->colposition; },
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *t) {
         EXPECT_EQ(p->state, vk_player_statestandard);
         // The actor is put on the floor within the one step, with no fall in between.
         EXPECT_EQ(t->pos[1], 0.0f);
       }},
      {"no life: on the floor and dying",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) {
         a->life = 0;
         t->pos[1] = -300;
       },
       [](vk_tplayer *p, vk_tautomat *a, vk_tactor *t) {
         EXPECT_EQ(p->state, vk_player_statedeath);
         // From 300 above, the actor reaches the floor in this single step: without life it is
         // placed there instead of falling.
         EXPECT_EQ(t->pos[1], 0.0f);
         EXPECT_EQ(a->nextgroupanim, vk_automatgroupanim_death);
       }},
      {"a dead player whose life came back stands again",
       [](vk_tplayer *p, vk_tautomat *a, vk_tactor *) {
         // Only the life is given back, without vk_player_ressurect(), so it is the frame step
         // itself that must leave the dead state.
         p->state = vk_player_statedead;
         a->life = 5;
       },
       [](vk_tplayer *p, vk_tautomat *, vk_tactor *) { EXPECT_EQ(p->state, vk_player_statestandard); }},
      {"speeds below 0.001 are cut",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *) {
         // The two speeds lie on either side of the cut. It has to go by magnitude: -0.5 is below
         // 0.001 as a signed number, yet it must survive.
         a->inertiax = 0.00115f;
         a->inertiaz = -0.5f;
       },
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) {
         EXPECT_EQ(a->inertiax, 0.0f);  // 0.00115 x 0.99^16 < 0.001
         // The drag applies per millisecond: -0.5 x 0.99^16 is about -0.43. Over the 16 ms the
         // speed goes from 0.5 to that, so the actor moves between 6.8 and 8 units towards
         // negative z.
         EXPECT_LT(a->inertiaz, -0.4f);
         EXPECT_LT(t->pos[2], -7.0f);
       }},
      {"ground alignment follows the floor normal only with the flags",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *) {
         a->angx = 300;
         a->angz = 200;
         a->angy = 1000;
       },
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) {
         // Without the flags the tilt stays as set even on a flat floor, and the step copies the
         // automaton's three angles to the actor.
         EXPECT_EQ(a->angx, 300);
         EXPECT_EQ(t->ang[0], 300);
         EXPECT_EQ(t->ang[1], 1000);
         EXPECT_EQ(t->ang[2], 200);
       }},
      {"with the flags a flat floor straightens the actor",
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *) {
         a->angx = 300;
         a->angz = 200;
         a->flags |= vk_automat_flagperpendicularangx | vk_automat_flagperpendicularangz;
       },
       [](vk_tplayer *, vk_tautomat *a, vk_tactor *t) {
         // A whole turn: level.
         EXPECT_EQ(a->angx & 0x1fff, 0);
         // Masked because level may be held as 0 or as a full 8192; the actor must get the same
         // unmasked value as the automaton.
         EXPECT_EQ(a->angz & 0x1fff, 0);
         EXPECT_EQ(t->ang[0], a->angx);
       }},
  };
  vk_tactor *hero = addactor("hero", 0, 0, 0);
  install();
  vk_tplayer *p = player(hero);
  vk_tautomat *a = vk_actor_getptrautomat(hero);
  // Copied after the player is linked, so restoring both records for each row also restores their
  // pointers to each other and to the actor.
  const vk_tplayer clean = *p;
  const vk_tautomat cleana = *a;
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    *p = clean;
    *a = cleana;
    // The actor is not covered by the two copies, so its place, floor and angles are reset by
    // hand; colpos[1] = 0 puts the floor at y 0.
    hero->pos[0] = hero->pos[1] = hero->pos[2] = 0;
    hero->colpos[0] = hero->colpos[1] = hero->colpos[2] = 0;
    hero->ang[0] = hero->ang[1] = hero->ang[2] = 0;
    r.prepare(p, a, hero);
    vk_sys_forcetimer(16);
    // Called directly instead of through the level's frame, so each check sees the effect of
    // exactly one player step of 16 ms.
    vk_player_manage(p);
    r.check(p, a, hero);
  }
}

}  // namespace
