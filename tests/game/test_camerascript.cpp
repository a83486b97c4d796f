// The game camera from a pim program: it installs the camera on a base, follows a fake actor in
// third person, plays a sequence of messages (a cut, a timed move, a wait, a return) and reads the
// camera back through the bindings; then the bad inputs, a table: null base, actor and path are
// reported and change nothing, and without a camera every operation answers 0 (or -1).
#include <string>

#include "game/vk_cameratest.h"
#include "game/vk_path.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using namespace cameratest;

class CameraScriptTest : public CameraFixtureOn<VkPimTest> {
 protected:
  void SetUp() override {
    CameraFixtureOn::SetUp();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_camera_importcb, 1);
  }
  static int run(vk_tpim *c, const char *label, void *a = nullptr) { return VkPimTest::run(c, label, 0, 0.0f, a); }
};

const char *const program = R"(
class shots
import MORVELANVK.VK_CAMERA
var fov int 0
var height float 0
var mode int 0
var msg int 0
var nb int 0
var ax int 0
var ay int 0
var az int 0
var enabled int 0
var parent void 0
setup:
  callcfunction vk_camera_install, $a0
  callcfunction vk_camera_setmode, 1
  callcfunction vk_camera_setinertiapos, 256.0
  callcfunction vk_camera_setinertiaang, 256.0
  callcfunction vk_camera_setfov, 100
  callcfunction vk_camera_getfov
  mov fov, $d0
  callcfunction vk_camera_setheight, -50.0
  callcfunction vk_camera_getheight
  mov height, $f0
  callcfunction vk_camera_getmode
  mov mode, $d0
  end
follow:
  callcfunction vk_camera_setparentactor, $a0
  callcfunction vk_camera_getparentactor
  mov parent, $a0
  end
sequence:
  callcfunction vk_camera_pushmessagesetcurrent, 0.0, -500.0, 0.0, 0, 1000, 0
  callcfunction vk_camera_pushmessagefreeinterpolate, 100.0, -500.0, 0.0, 140
  callcfunction vk_camera_pushmessagewait, 28
  callcfunction vk_camera_pushmessagereturn, 140
  callcfunction vk_camera_getnbmessage
  mov nb, $d0
  end
frame:
  callcfunction vk_camera_manage
  callcfunction vk_camera_getcurrentmessage
  mov msg, $d0
  callcfunction vk_camera_getcurrentang, ax, ay, az
  callcfunction vk_camera_isenabled
  mov enabled, $d0
  end
actorpath:
  callcfunction vk_camera_pushmessageactorpath, $a0, 0
  callcfunction vk_camera_pushmessageactorinterpolate, 0.0, 0.0, 0.0, 0, 10
  callcfunction vk_camera_getnbmessage
  mov nb, $d0
  callcfunction vk_camera_killallmessage
  end
nullbase:
  callcfunction vk_camera_install, 0
  end
nullactor:
  callcfunction vk_camera_setparentactor, 0
  end
nullfreepath:
  callcfunction vk_camera_pushmessagefreepath, 0
  end
nulltargetpath:
  callcfunction vk_camera_pushmessagetargetpath, 0, 1.0, 2.0, 3.0
  end
nullactorpath:
  callcfunction vk_camera_pushmessageactorpath, 0, 0
  end
count:
  callcfunction vk_camera_getnbmessage
  mov nb, $d0
  callcfunction vk_camera_getcurrentmessage
  mov msg, $d0
  callcfunction vk_camera_getfov
  mov fov, $d0
  end
stop:
  callcfunction vk_camera_uninstall
  end
)";

TEST_F(CameraScriptTest, AProgramFollowsAnActorAndPlaysASequence) {
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string printed = vk_test_capture([&] {
    EXPECT_EQ(run(c, "setup", g.base), 0);
    EXPECT_EQ(run(c, "follow", &player()), 0);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(ivar("fov"), 512);
  EXPECT_EQ(fvar("height"), -50.0f);
  EXPECT_EQ(ivar("mode"), vk_camera_modethird);
  EXPECT_EQ(var("parent")->value[0], vk_ptrtoword(&player()));
  // Following in third person: 200 behind and 50 above the actor.
  player().pos[0] = 30;
  run(c, "frame");
  EXPECT_NEAR(g.campos[0], 30.0f, 1e-3f);
  EXPECT_NEAR(g.campos[1], -50.0f, 1e-3f);
  EXPECT_NEAR(g.campos[2], 200.0f, 1e-3f);
  EXPECT_EQ(ivar("msg"), -1);
  EXPECT_EQ(ivar("enabled"), 1);
  // The sequence: the cut, a move of 140 ms (ten frames of 14), a wait of two frames, a return.
  run(c, "sequence");
  EXPECT_EQ(ivar("nb"), 4);
  const int expected[] = {vk_camera_messagetypesetcurrent, vk_camera_messagetypefreeinterpolate,
                          vk_camera_messagetypewait, vk_camera_messagetypereturn};
  std::vector<int> types;
  for (int f = 0; f < 40 && (types.empty() || types.back() != -1); f++) {
    run(c, "frame");
    if (types.empty() || types.back() != ivar("msg")) types.push_back(ivar("msg"));
    if (ivar("msg") == vk_camera_messagetypewait) {
      EXPECT_NEAR(g.campos[0], 100.0f, 1e-3f) << "the move ended at its point";
      EXPECT_EQ(ivar("ay"), 2048) << "looking along the move, toward +x";
    }
  }
  EXPECT_EQ(types, (std::vector<int>{expected[1], expected[2], expected[3], -1}));
  EXPECT_NEAR(g.campos[2], 200.0f, 1e-3f) << "the return ends at the following camera";
  // A path and a null actor are accepted; the queue holds the path until it is emptied.
  vk_tpath *path = vk_path_new();
  run(c, "actorpath", path);
  EXPECT_EQ(ivar("nb"), 2);
  EXPECT_EQ(vk_path_getref(path), 0);
  vk_path_free(path);
  run(c, "stop");
  vk_pim_freelink(c);
}

TEST_F(CameraScriptTest, BadInputsAreReportedAndChangeNothing) {
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // No camera: the operations answer 0 and -1.
  run(c, "count");
  EXPECT_EQ(ivar("nb"), 0);
  EXPECT_EQ(ivar("msg"), -1);
  EXPECT_EQ(ivar("fov"), 0);
  run(c, "setup", g.base);
  run(c, "follow", &player());
  for (const char *label : {"nullbase", "nullactor", "nullfreepath", "nulltargetpath", "nullactorpath"}) {
    std::string printed = vk_test_capture([&] { EXPECT_EQ(run(c, label), 0) << label; });
    EXPECT_NE(printed.find("Pim execution error detected:"), std::string::npos) << label << ": " << printed;
    run(c, "count");
    EXPECT_EQ(ivar("nb"), 0) << label;
    EXPECT_EQ(ivar("fov"), 512) << label << ": the installed camera stays";
    EXPECT_EQ(vk_camera_getparentactor(), as(&player())) << label;
  }
  run(c, "stop");
  EXPECT_EQ(vk_camera_getcamera(), nullptr);
  vk_pim_freelink(c);
}

}  // namespace
