// A program drives the emitter manager with a base (the game base's stand-in) and a liquid for 120
// forced frames: emitters launched from a PEMI file and from an emitter, managed and displayed with
// the liquid into the engine's pools. What reaches the render hooks equals the same frames run
// natively from the same seed, frame for frame.
#include <string>

#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_stream.h"
#include "render/vk_renderrecorder.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/chunk3dtool.h"
#include "common/vk_testmaterial.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"
#include "world/vk_particletest.h"

namespace {

// The address is what matters: base() casts it to a vk_tbase pointer, and the camera hooks here
// ignore that argument. A hook that read fields through it would run past this one int.
int g_base;
// Both camera hooks return constants, the origin here and 4096 as the middle angle below, so the
// scripted and the native run see the same camera.
void campos(vk_tbase *, float *x, float *y, float *z) { *x = 0, *y = 0, *z = 0; }
void camang(vk_tbase *, int *x, int *y, int *z) { *x = 0, *y = 4096, *z = 0; }

// Folds the bytes one at a time from a start of 0, so empty text gives 0. Reading them as unsigned
// char keeps bytes above 127 from turning negative before the call.
uint32_t crc(const std::string &text) {
  uint32_t c = 0;
  for (unsigned char ch : text) c = vk_sys_getcrc(c, ch);
  return c;
}

class ParticleFramesTest : public VkPimTest {
 protected:
  // Path of the emitter file written in SetUp. native() opens it directly and the test pastes it
  // into the script, so both runs load the same bytes.
  std::string pemi;
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    vk_test_renderinstall();
    for (vk_tpimfunction cb : {vk_particle_importcb, vk_liquid_importcb, vk_eng3d_importcb, vk_driver_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    // Starts from the test's hook set and replaces just the two camera entries, so the other hooks
    // stay as vk_particletest supplies them.
    vk_tparticlehooks h = vk_particletest::hooks();
    h.getcamerapos = campos;
    h.getcameraang = camang;
    vk_particle_sethooks(&h);
    chunk3dtool::pemi p;
    p.fields.distancepos[3] = 300;  // posz
    p.fields.colors[4] = 100;       // alphatime
    pemi = vk_testmaterial::cachedirectory() + "/frames.pem";
    mtrdtool::writefile(pemi.c_str(), chunk3dtool::mkpemi(p));
  }
  void TearDown() override {
    // Both runs uninstall the manager themselves at their end; this call covers a run that stopped
    // earlier.
    vk_particle_manageruninstall();
    vk_particle_sethooks(nullptr);
    vk_sys_forcetimer(0);
    vk_test_renderuninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
  static vk_tbase *base() { return reinterpret_cast<vk_tbase *>(&g_base); }

  // The native twin of the program.
  void native() {
    // The calls, arguments and order must stay in step with the script text below. Both sides
    // start from the same seed, so a call added or moved on one side can change what is recorded.
    vk_particle_managerinstall(base());
    vk_particle_managerlaunchfromfile(pemi.c_str(), 1);
    vk_tparticleemitter *e = vk_particle_emitternew();
    vk_particle_emittersetpos(e, 40, -20, 250);
    vk_particle_emittersetperiod(e, 50);
    vk_particle_managerlaunchfromemitter(e, 2);
    // Freed before the first frame, as in the script, so no later line may use e.
    vk_particle_emitterfree(e);
    vk_tliquid *l = vk_liquid_new();
    vk_liquid_setsubdiv(l, 3, 3);
    vk_liquid_setpos(l, 0, 50, 300);
    vk_liquid_setsize(l, 10, 10);
    vk_liquid_setwavesize(l, 5);
    // The script tests its counter at the bottom: i is 1 after the first frame and the jump back
    // ends at 120, which gives the same number of frames as this loop.
    for (int i = 0; i < 120; i++) {
      vk_eng3d_begin3d();
      vk_particle_managermanage();
      vk_liquid_manage(l, base());
      vk_particle_managerdisplay();
      vk_liquid_display(l, base());
      vk_eng3d_end3d();
    }
    vk_liquid_free(l);
    vk_particle_manageruninstall();
  }
};

// On entry to main, $a0 holds the base that run() was given. Calls return pointers in the same
// register, so each result is moved to a variable before the next call can overwrite it.
const char *const program = R"(
class particleframes
import MORVELANVK.VK_PARTICLE MORVELANVK.VK_LIQUID MORVELANVK.VK_ENG3D MORVELANVK.VK_DRIVER
var b void 0
var e void 0
var l void 0
var i int 0
main:
  mov b, $a0
  callcfunction vk_particle_managerinstall, b
  callcfunction vk_particle_managerlaunchfromfile, "PEMIFILE", 1
  callcfunction vk_particle_emitternew
  mov e, $a0
  callcfunction vk_particle_emittersetpos, e, 40.0, -20.0, 250.0
  callcfunction vk_particle_emittersetperiod, e, 50
  callcfunction vk_particle_managerlaunchfromemitter, e, 2
  callcfunction vk_particle_emitterfree, e
  callcfunction vk_liquid_new
  mov l, $a0
  callcfunction vk_liquid_setsubdiv, l, 3, 3
  callcfunction vk_liquid_setpos, l, 0.0, 50.0, 300.0
  callcfunction vk_liquid_setsize, l, 10.0, 10.0
  callcfunction vk_liquid_setwavesize, l, 5.0
  mov i, 0
frame:
  callcfunction vk_eng3d_begin3d
  callcfunction vk_particle_managermanage
  callcfunction vk_liquid_manage, l, b
  callcfunction vk_particle_managerdisplay
  callcfunction vk_liquid_display, l, b
  callcfunction vk_eng3d_end3d
  add i, 1
  iflow i, 120, frame
  callcfunction vk_liquid_free, l
  callcfunction vk_particle_manageruninstall
  end
)";

TEST_F(ParticleFramesTest, ProgramFramesEqualTheNativeOnes) {
  std::string source = program;
  // 8 is the length of the placeholder. The quotes around it stay, so the path becomes the
  // script's string argument.
  source.replace(source.find("PEMIFILE"), 8, pemi);
  vk_tpim *c = vk_test_pimbuild(source);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  vk_sys_forcetimer(16);
  vk_sys_setrandomseed(68);
  vk_renderrecorder::log.clear();
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c, "main", 0, 0.0f, base()), 0); });
  EXPECT_EQ(vk_test_executionerrors(out), 0u) << out;
  // Copied now because the log is cleared before the twin runs.
  const std::string scripted = vk_renderrecorder::text();
  // The pools grew during the program's frames: the twin starts from a fresh engine as well.
  vk_test_renderuninstall();
  vk_test_renderinstall();
  vk_sys_setrandomseed(68);
  vk_renderrecorder::log.clear();
  native();
  const std::string twin = vk_renderrecorder::text();
  // The log holds the twin's passes by now. The floor of 120 * 18 = 2160 matters because two empty
  // recordings would pass both comparisons below.
  EXPECT_GT(vk_renderrecorder::passes().size(), 120u * 18) << "particles and the liquid's 36 passes a frame";
  EXPECT_EQ(crc(scripted), crc(twin));
  EXPECT_EQ(scripted.size(), twin.size());
}

}  // namespace
