// The actor operations from a script: orders passed as messages and read back, actors walked into
// a wall with testcol2d, and null objects and bad slots from scripts.
#include <gtest/gtest.h>

#include "game/vk_actortest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace vk_actortest {
namespace {

// Drives actors through script code: messages are queued, read back and popped by the script, the
// test applies the distance read, and the script's collision call corrects the position. The
// fixture installs the script engine and the actor import callback on top of the level, and both
// must be in place before a program's imports are processed. Tests pass an object in $a0 and read
// the script's variables by name. Those variables outlive a run, and some labels rely on what an
// earlier one stored.
class ActorScriptTest : public ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  }
  void TearDown() override {
    // The script side is taken down first, while the level set up before it still exists.
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    vk_filechunck_uninstall();
    ActorTest::TearDown();
  }
  static vk_tpimvariable *var(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    // An unknown name gives null, which ivar and fvar do not check, so they need a name the
    // program declares.
    return v < 0 ? nullptr : &vk_pimstate.variables[v];
  }
  static int ivar(const char *name) { return static_cast<int>(var(name)->value[0]); }
  static float fvar(const char *name) {
    float f;
    // The cell holds the float's bit pattern, so it is copied; a cast would convert the integer's
    // value instead.
    memcpy(&f, &var(name)->value[0], 4);
    return f;
  }
  static int run(vk_tpim *c, const char *label, void *a = nullptr) {
    return vk_pim_execute(c, vk_pim_getlabeladdress(c, label), 0, 0.0f, a);
  }
};

// The order label queues two messages for each one that walk takes: a type 1 on channel 7 with the
// distance 24 in slot 0, and a type 2 on channel 3 that nothing here reads.
const char *program = R"(
class walkers
import MORVELANVK.VK_ACTOR
var a void 0
var n void 0
var m void 0
var t int 0
var p int 0
var id int 7
var dx float 0
var hit int 0
var count int 0
var r0 int 0
var r1 int 0
var r2 int 0
var r3 int 0
var r4 int 0
var r5 int 0
var r6 int 0
var r7 int 0
var f0 float 9.0
var b void 0
var x float 0.0
var y float -40.0
var z float 0.0
var nx float 0.0
var ny float 0.0
var nz float 0.0
order:
  mov a, $a0
  callcfunction vk_actor_pushmessage, a, 1, 0, 7
  mov m, $a0
  callcfunction vk_actor_writemessagefloat, m, 0, 24.0
  callcfunction vk_actor_pushmessage, a, 2, 0, 3
  end
walk:
  mov a, $a0
  mov id, 7
  callcfunction vk_actor_getnextmessage, a, t, p, id
  mov m, $a0
  callcfunction vk_actor_readmessagefloat, m, 0
  mov dx, $f0
  callcfunction vk_actor_popmessage, a, 7
  mov r0, $d0
  callcfunction vk_actor_getnbmessage, a
  mov count, $d0
  end
step:
  mov a, $a0
  callcfunction vk_actor_testcol2d, a, 1, -32.0, 16.0, 16.0
  mov hit, $d0
  end
nulls:
  mov a, $a0
  callcfunction vk_actor_getmodelindex, n
  mov r0, $d0
  callcfunction vk_actor_getnbmessage, n
  mov r1, $d0
  callcfunction vk_actor_popmessage, n, -1
  mov r2, $d0
  callcfunction vk_actor_freemessage, n, 5
  mov r3, $d0
  callcfunction vk_actor_testcol2d, n, 1, 0.0, 1.0, 1.0
  mov r4, $d0
  callcfunction vk_actor_readmessagefloat, n, 0
  mov f0, $f0
  callcfunction vk_actor_testcol2dactor, a, n
  mov r5, $d0
  callcfunction vk_actor_testeventbox, a, n, 1.0
  mov r6, $d0
  callcfunction vk_actor_pushmessage, n, 0, 0, 0
  end
sphere:
  mov b, $a0
  callcfunction vk_base_testcol3dsphere, b, 1, x, y, z, 5.0, x, y, z, nx, ny, nz, -1
  mov hit, $d0
  callcfunction vk_base_testcol3dcylinder, n, 1, x, y, z, 5.0, x, y, z, nx, ny, nz, -1
  end
quiet:
  mov m, $a0
  callcfunction vk_actor_checkactorvisible, a, n, 0.0, 10.0, 100, 0.0, 0.0, 1.0, 1, 3
  mov r7, $d0
  callcfunction vk_actor_readmessageint, m, 16
  mov r1, $d0
  callcfunction vk_actor_readmessageint, m, -1
  mov r2, $d0
  end
)";

TEST_F(ActorScriptTest, OrdersWalkActorsIntoAWall) {
  lv().addmodel("walker", 64.0f, 16.0f);
  lv().floory = 100.0f;
  lv().wallx = {400.0f};
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The actors start at x 0 to 280 and stand 64 apart in z, wider than two radii of 16, so they do
  // not meet each other.
  for (int i = 0; i < 32; i++) lv().addactor(0, 40.0f * (i % 8), 100.0f, 64.0f * i);
  // Each frame the script orders, the actor takes the order and moves, and testcol2d corrects it.
  for (int frame = 0; frame < 20; frame++) {
    for (vk_tactor *a : lv().actors) {
      run(c, "order", a);
      run(c, "walk", a);
      ASSERT_EQ(ivar("r0"), 0);
      ASSERT_EQ(ivar("count"), 1 + frame);  // the type 2 orders of channel 3 stay queued
      // Older type 2 orders are waiting by the second frame, so a 1 here shows that the channel
      // selects the message and not its age alone.
      ASSERT_EQ(ivar("t"), 1);
      // The script only reads the distance; the move is made here, and the step label then has the
      // collision test correct it.
      a->pos[0] += fvar("dx");
      run(c, "step", a);
    }
  }
  for (vk_tactor *a : lv().actors) {
    // Twenty moves of 24 make 480, so even the actor starting at 0 would pass the wall at 400. All
    // must end at 368 whatever their start.
    EXPECT_FLOAT_EQ(a->pos[0], 400.0f - 32.0f) << a->firstpos[0];
    EXPECT_FLOAT_EQ(a->colpos[1], 100.0f);
    EXPECT_EQ(vk_actor_getlastcollision(a), 1);
    // Twenty unread orders are still queued on each actor at this point.
    vk_actor_freemessage(a, -1);
  }
  vk_pim_freelink(c);
}

TEST_F(ActorScriptTest, NullObjectsAndBadSlots) {
  lv().addmodel("walker");
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  vk_tactor *a = lv().addactor(0, 0.0f, 0.0f, 0.0f);
  std::string printed = vk_test_capture([&] { run(c, "nulls", a); });
  // Nine calls get a null object, in two of them as the second actor, and each reports once.
  EXPECT_EQ(vk_test_executionerrors(printed), 9u) << printed;
  // The message and index calls answer -1 because 0 is a real answer there: an index, an empty
  // queue or a successful pop. The collision tests below answer 0, no hit.
  EXPECT_EQ(ivar("r0"), -1);
  EXPECT_EQ(ivar("r1"), -1);
  EXPECT_EQ(ivar("r2"), -1);
  EXPECT_EQ(ivar("r3"), -1);
  EXPECT_EQ(ivar("r4"), 0);
  EXPECT_EQ(fvar("f0"), 0.0f);
  EXPECT_EQ(ivar("r5"), 0);
  EXPECT_EQ(ivar("r6"), 0);
  // A null target of the sight test is no error; slots outside 0..15 read 0 without one.
  vk_tbasemessage *m = vk_actor_pushmessage(a, 0, 0, 0);
  vk_actor_writemessageint(m, 0, 5);
  // This label sets only m, so the sight test uses the actor that the nulls run left in a; that
  // run has to come first.
  printed = vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "quiet"), 0, 0.0f, m); });
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  EXPECT_EQ(ivar("r7"), 0);
  // Slots 16 and -1 lie just outside the range. Both variables held -1 before, so the zeros were
  // written by this run.
  EXPECT_EQ(ivar("r1"), 0);
  EXPECT_EQ(ivar("r2"), 0);
  vk_actor_freemessage(a, -1);
  // The level's sphere test from a script: the end and the normal come back; a null level is an
  // execution error.
  printed = vk_test_capture([&] { run(c, "sphere", base()); });
  EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
  EXPECT_EQ(ivar("hit"), 1);
  // The sphere's centre starts on the actor's axis, where no side is nearer. It is pushed along +x
  // to 21, its own radius of 5 and 16 more.
  EXPECT_FLOAT_EQ(fvar("x"), 21.0f);
  EXPECT_EQ(fvar("nx"), 1.0f);
  vk_pim_freelink(c);
}

}  // namespace
}  // namespace vk_actortest
