// Automatons in a real game base: the actors make theirs through the automaton module, the keys
// of the actors' fields configure them, the base frame steps them (targets of hostile families
// are found through the actors' own sight test) and uninstall releases them with the family
// table.
#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/test_automatbasefixture.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"

namespace {

TEST_F(AutomatBaseTest, TheBaseFrameStepsTheActorsAutomatons) {
  vk_base_insertmodel(base, "guard");
  vk_base_insertactor(base, "red", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
  vk_base_insertactor(base, "blue", 0, 300.0f, 0.0f, 0.0f, 0, 0, 0);
  vk_tactor *red = vk_base_getindexedactor(base, 0), *blue = vk_base_getindexedactor(base, 1);
  vk_actor_setfield(red, vk_field_new());
  vk_actor_setfield(blue, vk_field_new());
  vk_field_insertkey(vk_actor_getfield(red), "sleep", "0", "bool");
  vk_field_insertkey(vk_actor_getfield(blue), "family", "1", "int1");
  // Without an installed base no automaton is made.
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_actor_createautomat(red), nullptr); });
  EXPECT_NE(printed.find("Error, base is not installed!"), std::string::npos) << printed;
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_EQ(vk_base_getinstalledbase(), base);
  vk_automat_insertfamily();
  vk_automat_insertfamily();
  vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagsearch);
  vk_tautomat *r = vk_actor_createautomat(red);
  vk_tautomat *b = vk_actor_createautomat(blue);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vk_actor_createautomat(red), r);  // one automaton an actor
  EXPECT_EQ(vk_actor_getptrautomat(red), r);
  EXPECT_EQ(vk_automat_getptractor(r), red);
  EXPECT_EQ(vk_automat_getstate(r), vk_automat_statewait);  // "sleep" 0
  EXPECT_EQ(vk_automat_getstate(b), vk_automat_statesleep);
  EXPECT_EQ(vk_automat_getfamily(b), 1);
  EXPECT_EQ(vk_automat_getpower(r), 64.0f);  // the key's default
  EXPECT_GE(vk_field_getkeyindex(vk_actor_getfield(red), "createplayer"), 0);
  // One frame: blue stands within red's minimum detection distance (512).
  vk_sys_forcetimer(16);
  vk_test_capture([&] { vk_base_forcemanageautomat(base); });
  EXPECT_EQ(vk_automat_gettarget(r), b);
  EXPECT_EQ(vk_automat_gettarget(b), nullptr);
  // The next frame moves the actor by its smoothed wish.
  vk_automat_setstate(r, vk_automat_statewalk);
  r->inertiax = 1.0f;
  float x = red->pos[0];
  base->flags &= ~static_cast<uint32_t>(vk_base_flagautomatsdone);
  vk_test_capture([&] { vk_base_forcemanageautomat(base); });
  EXPECT_LT(red->pos[0], x + 16.0f);
  EXPECT_GT(red->pos[0], x + 10.0f);
  // Uninstall releases the automatons, and the family table with the last of them.
  vk_test_capture([&] { vk_base_uninstall(base); });
  EXPECT_EQ(vk_automat_getnbfamily(), 0);
}

}  // namespace
