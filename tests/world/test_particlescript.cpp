// Particles, emitters, the manager and liquids from a script: a program launches from an emitter
// through the manager, runs frames and reads the getters back; then the bad input a script can
// hand in, each an execution error or the stated result, and nothing leaked.
#include <string>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"

namespace {

// Both tests build the same program text and enter it at different labels. SetUp installs neither
// particles nor the manager, since the script routines do that themselves.
class ParticleScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    for (vk_tpimfunction cb : {vk_particle_importcb, vk_liquid_importcb, vk_driver_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // A fixed time keeps the script's frames independent of the real clock.
    vk_sys_forcetimer(100);
  }
  void TearDown() override {
    // Repeats what the routines do at their end, for a run that stopped before its own uninstall.
    vk_particle_manageruninstall();
    vk_particle_uninstall();
    vk_sys_forcetimer(0);
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  // Imports are resolved here, after SetUp has registered the callbacks and before anything runs.
  // A failed build returns null, which the tests assert on.
  vk_tpim *build() {
    vk_tpim *c = vk_test_pimbuild(program);
    if (c) vk_pim_processimport(c);
    return c;
  }
  static const char *const program;
};

// Each label is a separate entry point closed by its own end, and they all share the variables at
// the top. Results arrive in $a0 for pointers, $d0 for integers and $f0 for floats, so a mov has
// to follow the call before the next one replaces the register.
const char *const ParticleScriptTest::program = R"(
class particlescript
import MORVELANVK.VK_PARTICLE MORVELANVK.VK_LIQUID MORVELANVK.VK_DRIVER
var e void 0
var m void 0
var l void 0
var p void 0
var n int 0
var i int 0
var x float 0
var y float 0
var z float 0
main:
  callcfunction vk_particle_managerinstall, 0
  callcfunction vk_particle_setdefaultparam
  callcfunction vk_particle_emitternew
  mov e, $a0
  callcfunction vk_particle_emittersetnbparticle, e, 5
  callcfunction vk_particle_emittersetpos, e, 1.5, 2.5, 3.5
  callcfunction vk_particle_emittersetmodelname, e, "spark"
  callcfunction vk_particle_managerlaunchfromemitter, e, 3
  mov m, $a0
  callcfunction vk_particle_managermanage
  callcfunction vk_particle_managergetnbemitter
  mov n, $d0
  callcfunction vk_particle_emittergetmodelname, m
  callcfunction vk_driver_printstring, "model", $a0
  callcfunction vk_particle_emittergetuserid, m
  mov i, $d0
  callcfunction vk_particle_emittergetpos, m, x, y, z
  callcfunction vk_particle_managerdisplay
  callcfunction vk_particle_manageruninstall
  callcfunction vk_particle_emitterfree, e
  callcfunction vk_liquid_new
  mov l, $a0
  callcfunction vk_liquid_setsubdiv, l, 2, 3
  callcfunction vk_liquid_getsubdiv, l, n, i
  callcfunction vk_liquid_setwavesize, l, 0.25
  callcfunction vk_liquid_getwavesize, l
  mov x, $f0
  callcfunction vk_liquid_manage, l, 0
  callcfunction vk_liquid_free, l
  end
render-1:
  callcfunction vk_particle_setinstance, 0, 0, 0, -1, 0.0, 0.0, 255.0, 10.0
  end
render26:
  callcfunction vk_particle_setinstance, 0, 0, 0, 26, 0.0, 0.0, 255.0, 10.0
  end
emitterrender:
  callcfunction vk_particle_emitternew
  mov e, $a0
  callcfunction vk_particle_emittersetrender, e, 26
  callcfunction vk_particle_emittergetrender, e
  mov n, $d0
  callcfunction vk_particle_emitterfree, e
  end
launchnegative:
  callcfunction vk_particle_install
  callcfunction vk_particle_launch, 1, -1
  mov n, $d0
  callcfunction vk_particle_uninstall
  end
nullbase:
  callcfunction vk_particle_install
  callcfunction vk_particle_manage, 0
  callcfunction vk_particle_uninstall
  end
subdivnegative:
  callcfunction vk_liquid_new
  mov l, $a0
  callcfunction vk_liquid_setsubdiv, l, -1, 1
  callcfunction vk_liquid_free, l
  end
subdivhuge:
  callcfunction vk_liquid_new
  mov l, $a0
  callcfunction vk_liquid_setsubdiv, l, 100000, 1
  callcfunction vk_liquid_getsubdiv, l, n, i
  callcfunction vk_liquid_free, l
  end
nullemitter:
  callcfunction vk_particle_emittergetperiod, 0
  mov n, $d0
  end
freedemitter:
  callcfunction vk_particle_emitternew
  mov e, $a0
  callcfunction vk_particle_emitterfree, e
  callcfunction vk_particle_emittersetperiod, e, 5
  callcfunction vk_particle_emitterfree, e
  end
nullliquid:
  callcfunction vk_liquid_getwavesize, 0
  end
freedliquid:
  callcfunction vk_liquid_new
  mov l, $a0
  callcfunction vk_liquid_free, l
  callcfunction vk_liquid_setpos, l, 1.0, 2.0, 3.0
  end
notaparticle:
  callcfunction vk_particle_install
  callcfunction vk_particle_emitternew
  mov e, $a0
  callcfunction vk_particle_getflag, e
  callcfunction vk_particle_delete, e
  callcfunction vk_particle_emitterfree, e
  callcfunction vk_particle_uninstall
  end
)";

TEST_F(ParticleScriptTest, ManagerFramesAndGetters) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(vk_test_executionerrors(out), 0u) << out;
  EXPECT_NE(out.find("model"), std::string::npos) << out;
  // The name was set on e but is read through m, the emitter the manager returned, so finding it
  // shows that the launch carried it over.
  EXPECT_NE(out.find("spark"), std::string::npos) << out;
  // main writes these variables twice. n first holds the emitter count and i the user id, then
  // vk_liquid_getsubdiv overwrites them with 2 and 3, so the final values come from the liquid
  // half.
  EXPECT_EQ(ivar("n"), 2);
  EXPECT_EQ(ivar("i"), 3);
  // x held the emitter's position before the wave size replaced it.
  EXPECT_FLOAT_EQ(fvar("x"), 0.25f);
}

// A bad call does not stop the script: run() still returns 0, and the errors are counted in the
// captured output.
TEST_F(ParticleScriptTest, BadInputIsAnExecutionErrorOrTheStatedResult) {
  vk_tpim *c = build();
  ASSERT_NE(c, nullptr);
  const struct {
    const char *label;
    // Exact number of errors expected. freedemitter gives 2, one for the setter and one for the
    // second free; notaparticle gives 2 for the getter and the delete, while its final free of the
    // emitter is valid. launchnegative gives none and reports -1 as its result instead.
    size_t errors;
    // emitterrender expects 25 because the rejected 26 does not reach the getter, and subdivhuge
    // expects 0 because the refused size leaves the subdivision at 0.
    int n;  // the value of n after the run (-99: not checked)
  } cases[] = {
      {"render-1", 1, -99},      {"render26", 1, -99},     {"emitterrender", 1, 25}, {"launchnegative", 0, -1},
      {"nullbase", 1, -99},      {"subdivnegative", 1, -99}, {"subdivhuge", 1, 0},   {"nullemitter", 1, 0},
      {"freedemitter", 2, -99},  {"nullliquid", 1, -99},   {"freedliquid", 1, -99},  {"notaparticle", 2, -99},
  };
  for (const auto &k : cases) {
    // The cases share one built program, so n would keep the previous routine's result, such as
    // the 25 from emitterrender, if it were not cleared.
    var("n")->value[0] = 0;
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c, k.label), 0) << k.label; });
    EXPECT_EQ(vk_test_executionerrors(out), k.errors) << k.label << ": " << out;
    if (k.n != -99) {
      EXPECT_EQ(ivar("n"), k.n) << k.label;
    }
  }
}

}  // namespace
