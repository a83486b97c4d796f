// A crowd run by a pim program: the program sets the message identifier and the family table of
// two hostile families, makes and binds the automatons of 64 actors (a stand-in base steps them,
// 100 frames of a forced 16 ms), reads their targets back through the bindings and frees them.
// Null automatons from the program are execution errors and change nothing.
#include <gtest/gtest.h>

#include "core/vk_sys.h"
#include "game/test_automatfixture.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace vk_testautomat;

class AutomatScriptTest : public AutomatTest {
 protected:
  void SetUp() override {
    AutomatTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_automat_importcb, 1);
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    AutomatTest::TearDown();
  }
  // A variable's value word.
  static uint32_t word(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    return v < 0 ? 0 : static_cast<uint32_t>(vk_pimstate.variables[v].value[0]);
  }
  static void *pointer(const char *name) { return vk_wordtoptr(word(name)); }
  static int run(vk_tpim *c, const char *label, int d = 0, void *a = nullptr) {
    return vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d, 0.0f, a);
  }
};

const char program[] = R"(
class crowd
import MORVELANVK.VK_AUTOMAT
var a void 0
var actor void 0
var fam int 0
var n int 0
var t void 0
setup:
  callcfunction vk_automat_setmessageid, 9
  callcfunction vk_automat_insertfamily
  callcfunction vk_automat_insertfamily
  callcfunction vk_automat_setfamilyflag, 0, 1, 3
  callcfunction vk_automat_setfamilyflag, 1, 0, 3
  callcfunction vk_automat_getmessageid
  mov n, $d0
  end n
family:
  mov fam, $d0
  end
make:
  mov actor, $a0
  callcfunction vk_automat_new
  mov a, $a0
  callcfunction vk_automat_setptractor, a, actor
  callcfunction vk_automat_enable, a
  callcfunction vk_automat_unsleep, a
  callcfunction vk_automat_setfamily, a, fam
  callcfunction vk_automat_setwaitturntarget, a, 0
  end a
target:
  mov a, $a0
  callcfunction vk_automat_gettarget, a
  mov t, $a0
  end t
free:
  mov a, $a0
  callcfunction vk_automat_free, a
  end
bad:
  callcfunction vk_automat_getlife, 0
  callcfunction vk_automat_setstate, 0, 5
  callcfunction vk_automat_free, 0
  callcfunction vk_automat_checktarget, 0
  end
)";

TEST_F(AutomatScriptTest, ACrowdOfTwoFamilies) {
  vk_tautomathooks h = hooks();
  h.recalecol2dactor = [](vk_tactor *x, vk_tactor *y) { return x != y && distance2d(A(x), A(y)) < 20 ? 1 : 0; };
  vk_automat_sethooks(&h);
  // The crowd stands still: only its target search is looked at here.
  vk_tautomatstatehandler still[vk_automat_numstate];
  for (auto &s : still) s = [](vk_tautomat *) {};
  vk_automat_sethandlers(still, nullptr);
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  run(c, "setup");
  EXPECT_EQ(word("n"), 9u);
  EXPECT_EQ(vk_automat_getmessageid(), 9);
  EXPECT_EQ(vk_automat_getnbfamily(), 2);
  // Two rows of 32 facing each other 150 apart; neighbours of a row stand 15 apart.
  std::vector<vk_tautomat *> crowd;
  for (int i = 0; i < 64; i++) {
    int family = i / 32;
    actor *p = world.add(static_cast<float>((i % 32) * 15), 0, family ? 150.0f : 0.0f);
    run(c, "family", family);
    run(c, "make", 0, p);
    vk_tautomat *a = static_cast<vk_tautomat *>(pointer("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->actor.get(), T(p));
    EXPECT_EQ(a->family, family);
    crowd.push_back(a);
  }
  for (int f = 0; f < 100; f++)
    for (vk_tautomat *a : crowd) vk_automat_manage(a);
  // Each one targets the first actor of the other row within the detection distance (200).
  for (int i = 0; i < 64; i++) {
    vk_tautomat *a = crowd[i];
    vk_tautomat *expected = nullptr;
    for (int j = (i < 32 ? 32 : 0); j < (i < 32 ? 64 : 32) && !expected; j++)
      if (distance3d(A(a->actor), A(crowd[j]->actor)) <= 200) expected = crowd[j];
    run(c, "target", 0, a);
    vk_tautomat *got = static_cast<vk_tautomat *>(pointer("t"));
    EXPECT_EQ(got, expected) << "automaton " << i;
    EXPECT_NEAR(a->targetdistance2d, distance2d(A(a->actor), A(expected->actor)), 1e-3f) << i;
    // Neighbours 15 apart met: every actor has the collision flag.
    EXPECT_EQ(world.actors[i]->flags & vk_automat_actorflagcollision, vk_automat_actorflagcollision) << i;
  }
  // Null automatons are reported and change nothing.
  std::string printed = vk_test_capture([&] { run(c, "bad"); });
  EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << printed;
  for (vk_tautomat *a : crowd) run(c, "free", 0, a);
  made.clear();
  EXPECT_EQ(vk_automat_getnbfamily(), 0);  // gone with the last automaton
  vk_pim_freelink(c);
}

}  // namespace
