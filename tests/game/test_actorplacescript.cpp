// The actor's placement, animation and sound operations from a script: a turn read back through
// output variables, and null objects reported once each with the results scripts rely on.
#include <gtest/gtest.h>

#include "game/vk_actortest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace vk_actortest {
namespace {

// Runs a small script against engine actors and checks what it leaves in its variables. SetUp
// registers the actor import callback, which has to happen before the test processes the program's
// imports. Each run enters at a label with one object in $a0; the script moves results from $d0
// and $f0 into variables, which the test reads by name. Variables keep their values from one run
// to the next.
class ActorPlaceScriptTest : public LevelTest<VkPimTest> {
 protected:
  void SetUp() override {
    LevelTest<VkPimTest>::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  }
};

// Most result variables start at 9, a value no check expects, so a call that wrote nothing would
// show.
const char *program = R"(
class turners
import MORVELANVK.VK_ACTOR
var a void 0
var n void 0
var b void 0
var r0 int 9
var r1 int 9
var r2 int 9
var r3 int 9
var r4 int 9
var r5 int 9
var r6 int 9
var f0 float 9.0
var d float 0.0
var x float 0.0
var y float 0.0
var z float 0.0
turn:
  mov a, $a0
  callcfunction vk_actor_setang, a, 0, 100, 0
  callcfunction vk_actor_interpolang, a, 0, 8000, 0, 50
  mov r0, $d0
  callcfunction vk_actor_getang, a, r1, r2, r3
  callcfunction vk_actor_setfirstpos, a, 1.0, 2.0, 3.0
  callcfunction vk_actor_move, a, 1.0, 1.0, 1.0
  callcfunction vk_actor_getpos, a, x, y, z
  callcfunction vk_actor_settimefactor, a, 100000
  callcfunction vk_actor_gettimefactor, a
  mov r4, $d0
  callcfunction vk_actor_getactordistance3d, a, a
  mov d, $f0
  end
nulls:
  mov a, $a0
  callcfunction vk_actor_getsoundstate, n
  mov r0, $d0
  callcfunction vk_actor_stopsound, n
  mov r1, $d0
  callcfunction vk_actor_getpos, n, x, y, z
  mov r2, $d0
  callcfunction vk_actor_interpolang, n, 0, 0, 0, 1
  mov r3, $d0
  callcfunction vk_actor_getactordistance3d, n, a
  mov f0, $f0
  callcfunction vk_actor_getnbanim, n
  mov r4, $d0
  callcfunction vk_actor_computevisibility, n, a
  mov r5, $d0
  callcfunction vk_actor_getactordistance2d, a, n
  callcfunction vk_actor_playsound, n, a, "hum.wav", 255, 256, 10.0, 4
  mov r6, $d0
  end
quiet:
  mov b, $a0
  callcfunction vk_actor_playsound, b, n, "hum.wav", 255, 256, 10.0, 4
  mov r0, $d0
  callcfunction vk_actor_computevisibility, b, n
  mov r1, $d0
  end
)";

TEST_F(ActorPlaceScriptTest, TurnAndNulls) {
  lv().addmodel("m");
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  vk_tactor *a = lv().addactor(0, 0.0f, 0.0f, 0.0f);
  std::string printed = vk_test_capture([&] { run(c, "turn", 0, 0.0f, a); });
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  EXPECT_EQ(ivar("r0"), 0);
  EXPECT_EQ(ivar("r1"), 0);
  // From 100 the short way to 8000 leads down through 0, 292 units. One step of 50 reaches 50,
  // which is kept as 50 + 8192.
  EXPECT_EQ(ivar("r2"), 8242);
  EXPECT_EQ(ivar("r3"), 0);
  EXPECT_EQ(fvar("x"), 2.0f);
  EXPECT_EQ(fvar("z"), 4.0f);
  // The move adds to the position only, so the start stays at 1 while x reads 2.
  EXPECT_EQ(a->firstpos[0], 1.0f);
  // The script asked for 100000, so the factor is capped at 65536.
  EXPECT_EQ(ivar("r4"), 65536);
  EXPECT_EQ(fvar("d"), 0.0f);

  printed = vk_test_capture([&] { run(c, "nulls", 0, 0.0f, a); });
  // Nine calls in this part get a null object, one error each.
  EXPECT_EQ(vk_test_executionerrors(printed), 9u) << printed;
  EXPECT_EQ(ivar("r0"), -1);
  EXPECT_EQ(ivar("r1"), -1);
  // This held 8242 after the first run, so 0 shows it was written anew.
  EXPECT_EQ(ivar("r2"), 0);
  EXPECT_EQ(ivar("r3"), 0);
  EXPECT_EQ(fvar("f0"), 0.0f);
  EXPECT_EQ(ivar("r4"), 0);
  EXPECT_EQ(ivar("r5"), 0);
  EXPECT_EQ(ivar("r6"), 0);

  // A null actor of the sound and visibility operations is no error.
  printed = vk_test_capture([&] { run(c, "quiet", 0, 0.0f, base()); });
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  // Both were -1 after the previous run, so these zeros come from this one.
  EXPECT_EQ(ivar("r0"), 0);
  EXPECT_EQ(ivar("r1"), 0);
  vk_pim_freelink(c);
}

}  // namespace
}  // namespace vk_actortest
