// A conversation run by a pim program: the program installs the dialogs, reads a dialog file and,
// once per frame, runs vk_dialog_manage and activates the ready dialog when the talk key is
// pressed. The player (a fake actor) walks up to one guard, then to the other, pressing the key
// every 40th frame. The subtitles queued, the guards' messages and animations and the switch of
// groups by the actions follow the file; a DLOG block saved halfway and loaded at the end gives
// the same second half again.
#include <string>
#include <vector>

#include "game/vk_dialogtest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace dialogtest;

class DialogScriptTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    vk_dialog_uninstall();  // the program installs the table
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_dialog_importcb, 1);
  }
  void TearDown() override {
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    DialogFixture::TearDown();
  }
  static int run(vk_tpim *c, const char *label, int d = 0) {
    return vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d, 0.0f, nullptr);
  }
};

const char dialogfile[] =
    "; two guards: the first tells a secret once its greeting was heard, and then the second\r\n"
    "; has a line of its own\r\n"
    "dialog_start\r\n"
    "insertactor guard, \"flagenabled,flagautomatsleep\"\r\n"
    "insertactor guard2, flagenabled\r\n"
    "insertkey guard, again, 0, \"keyflagenabled,keyflagonceonly\"\r\n"
    "insertkey guard, bye, 0, keyflagenabled\r\n"
    "insertkey guard, secret, 1, keyflagenabled\r\n"
    "insertkey guard2, bye, 0, keyflagenabled\r\n"
    "insertkey guard2, one, 1, keyflagenabled\r\n"
    "insertaction actionsetgroupifkeyused, guard, 0, guard, 1, \"actionflagenabled,actionflagonceonly\"\r\n"
    "insertaction actionsetgroupifkeyused, guard, 2, guard2, 1, \"actionflagenabled,actionflagonceonly\"\r\n"
    "dialog_stop\r\n";

// Where the player stands at a frame: walking from the start towards the guard, then on to the
// second guard, always facing the guard it walks to.
void walk(int frame) {
  g.actors[1].pos[2] = -400;  // guard, facing the way the player comes
  g.actors[2].pos[0] = 600;   // guard2
  g.actors[2].pos[2] = -400;
  const int target = frame < 200 ? 1 : 2;
  const float from[2] = {frame < 200 ? 0.0f : 0.0f, frame < 200 ? 200.0f : -300.0f};
  const float t = std::min(1.0f, static_cast<float>(frame < 200 ? frame : frame - 200) / 120.0f);
  const float to[2] = {g.actors[target].pos[0], g.actors[target].pos[2] + 100};
  g.actors[0].pos[0] = from[0] + (to[0] - from[0]) * t;
  g.actors[0].pos[2] = from[1] + (to[1] - from[1]) * t;
  g.actors[0].ang[1] = heading(g.actors[0], g.actors[target]);
  for (int guard : {1, 2}) g.actors[guard].ang[1] = heading(g.actors[guard], g.actors[0]);
}

// What a frame left: the running dialog, both groups and current keys.
std::vector<int> state() {
  return {vk_dialog_isonedialogrunning(), vk_dialog_getcurrentgroup(0), vk_dialog_getcurrentgroup(1),
          vk_dialog_getcurrentkey(0), vk_dialog_getcurrentkey(1), vk_dialog_getkeyflag(0, 0)};
}

std::vector<int> subtitles() {
  std::vector<int> ids;
  for (int id; (id = vk_localizer_getcurrentsubtitle()) != -1; vk_localizer_deletecurrentsubtitle()) ids.push_back(id);
  return ids;
}

TEST_F(DialogScriptTest, AConversation) {
  g.actors[1].hasautomat = true;
  for (int guard : {1, 2}) g.actors[guard].field = vk_field_new();  // radius 200, angle 1536 by default
  std::string path = writefile("guards.dlg", std::vector<uint8_t>(dialogfile, dialogfile + sizeof dialogfile - 1));
  vk_tpim *c = vk_test_pimbuild(R"(
class talk
import MORVELANVK.VK_DIALOG
var ready int -1
var key int 0
setup:
  callcfunction vk_dialog_install
  callcfunction vk_dialog_load, ")" + path + R"("
  callcfunction vk_dialog_setcurrentplayer, 0
  callcfunction vk_dialog_setgroupanim, 0, 8, 4
  callcfunction vk_dialog_setgroupanim, 1, 9, 5
  end
frame:
  mov key, $d0
  callcfunction vk_dialog_manage
  callcfunction vk_dialog_isonedialogready
  mov ready, $d0
  ifequ key, 0, done
  ifequ ready, -1, done
  callcfunction vk_dialog_activate, ready, -1
done:
  end
save:
  callcfunction vk_dialog_memorycardsave
  end
load:
  callcfunction vk_dialog_memorycardload
  end
stop:
  callcfunction vk_dialog_uninstall
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string printed = vk_test_capture([&] { run(c, "setup"); });
  EXPECT_EQ(printed, "");
  ASSERT_EQ(vk_dialog_getnbactor(), 2);
  const int half = 200, frames = 400;
  std::vector<std::vector<int>> trace;
  std::vector<int> firstids, secondids;
  for (int f = 0; f < frames; f++) {
    if (f == half) {
      run(c, "save");
      firstids = subtitles();
    }
    walk(f);
    run(c, "frame", f % 40 == 39);
    trace.push_back(state());
  }
  secondids = subtitles();
  // The guard said its greeting (once only), then its secret once the greeting switched its
  // group; the secret switched the second guard to its group-1 line, said at each press.
  EXPECT_EQ(firstids, (std::vector<int>{id("again"), id("secret")}));
  EXPECT_EQ(secondids, (std::vector<int>{id("one"), id("one"), id("one")}));
  EXPECT_EQ(vk_dialog_getcurrentgroup(0), 1);
  EXPECT_EQ(vk_dialog_getcurrentgroup(1), 1);
  EXPECT_EQ(vk_dialog_getkeyflag(0, 0), vk_dialog_keyflagonceonly | vk_dialog_keyflagused);
  // The guard's automaton got its messages: each talk drops the queue's priority-1 messages,
  // then an animation of the talk group for the subtitle's time and a sleep.
  ASSERT_EQ(g.messages.size(), 4u);
  EXPECT_EQ(g.messages[0].type, vk_dialog_messageanim);
  EXPECT_EQ(g.messages[0].slots[0], 4);
  EXPECT_EQ(g.messages[0].slots[2], 1000);
  EXPECT_EQ(g.messages[1].type, vk_dialog_messagesleep);
  EXPECT_EQ(g.messages[2].slots[2], 700);
  // The second guard has no automaton: the talk its last frame began shows its talk animation.
  EXPECT_EQ(g.actors[2].nextanim, 105);
  for (const message &m : g.messages) EXPECT_EQ(m.actor, 1);
  // Loaded at the end, the block saved halfway gives the same second half.
  run(c, "load");
  for (int f = half; f < frames; f++) {
    walk(f);
    run(c, "frame", f % 40 == 39);
    ASSERT_EQ(state(), trace[f]) << "frame " << f;
  }
  EXPECT_EQ(subtitles(), secondids);
  run(c, "stop");
  vk_pim_freelink(c);
}

}  // namespace
