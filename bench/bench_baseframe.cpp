// The game base's frame: 1,000 actors of one script class with a manage method and a skin
// animation step, half of them in range of the camera (level-of-detail distance 100, camera
// distance 50) and half out of it (camera distance 1,000), run by vk_base_startmanage and
// vk_base_endmanage (no world: sequence 0 draws no actor), beside a plain loop that does the same
// work by hand: for each of the 500 actors in range, the manage method run with its pass, then the
// animation count advanced and the same skin step on the skin of the actor's model. The skin step
// is the same stand-in on both sides (the skin module's own step is measured by its own
// benchmark). Beside them, Irrlicht's
// scene manager on its null driver animating 1,000 animated mesh nodes of a small skinned mesh (a
// quad on one joint with 12 keys), half of them hidden as the engine's half out of range is
// skipped. Printed: the frame's time over the plain loop's (target: 1.15 or below) and
// Irrlicht's time over the frame's (target: 1 or more).
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

constexpr int kActors = 1000;

const char *kProgram = R"(
class walker
import morvelanvk.vk_pim
var pass int 0
var steps int 0
manage:
  callcfunction vk_pim_popint, pass
  add steps, 1
  end 0
)";

int skinstep(vk_tskin *, int anim, int last, int *count) {
  // A looping animation of 4 s: the event bit when it wraps.
  if (*count < 4000) return 0;
  *count -= 4000 - anim;
  return last > *count ? 2 : 0;
}

struct level {
  vk_tpim *walker = nullptr;
  vk_tbase *base = nullptr;
  level() {
    vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    walker = vk_test_pimbuild(kProgram);
    vk_pim_processimport(walker);
    vk_tbaseservices s{};
    s.modelgetskin = [](vk_tmodel *) -> vk_tskin * { return nullptr; };
    s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
    s.skininitanim = [](vk_tskin *, int) { return 0; };
    s.skinupdateanim = skinstep;
    s.worldstartdisplay = [](vk_tworld3d *, int) {};
    s.worldenddisplay = [](vk_tworld3d *, int) {};
    vk_base_setservices(&s);
    base = vk_base_new();
    vk_base_insertmodel(base, "m");
    for (int i = 0; i < kActors; i++) {
      vk_base_insertactor(base, ("w" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
      vk_str_copy(vk_base_getindexedactor(base, i)->classname, "walker");
    }
    vk_base_install(base);
    vk_sys_forcetimer(16);
    for (int i = 0; i < kActors; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = 100.0f;
      a->rendersequence = 1 << 31;
      a->timefactor = 256;
    }
  }
  // Camera distances are set before each frame: the display of a sequence measures them again.
  void place() {
    for (int i = 0; i < kActors; i++) vk_base_getindexedactor(base, i)->cameradistance = i % 2 ? 1000.0f : 50.0f;
  }
};

level &thelevel() {
  static level l;
  return l;
}

void BM_BaseFrame(benchmark::State &state) {
  level &l = thelevel();
  for (auto _ : state) {
    state.PauseTiming();
    l.place();
    state.ResumeTiming();
    vk_base_startmanage(l.base);
    vk_base_endmanage(l.base);
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_BaseFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_PlainLoop(benchmark::State &state) {
  level &l = thelevel();
  vk_tpim *walker = l.walker;
  int label = vk_pim_getlabeladdress(walker, "manage");
  const vk_tbaseservices &services = vk_base_getservices();
  for (auto _ : state) {
    state.PauseTiming();
    l.place();
    state.ResumeTiming();
    // The list read once and the range rule written out, as a hand loop over the level would.
    vk_ref<vk_tactor> *const actors = l.base->actor.get();
    for (int i = 0; i < kActors; i++) {
      vk_tactor *a = actors[i];
      if (!(a->loddistance < 1.0f || a->cameradistance < 3.0f * a->loddistance)) continue;
      vk_pim_pushint(0);
      vk_pim_execute(walker, label, 0, 0.0f, nullptr);
      a->lastresult = vk_pim_getvariabledresult();
      a->lastcount = a->animcount;
      a->animcount += (vk_sys_gettimer() * a->timefactor) >> 8;
      // The actor's skin, as the frame takes it from its model.
      vk_tskin *skin = a->model ? services.modelgetskin(a->model) : nullptr;
      int count = a->animcount;
      a->animevent = skinstep(skin, a->activeanim, a->lastcount, &count);
      a->animcount = count;
    }
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_IrrlichtAnimate(benchmark::State &state) {
  using namespace irr;
  IrrlichtDevice *device = createDevice(video::EDT_NULL, core::dimension2d<u32>(640, 480), 16);
  if (device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  device->getLogger()->setLogLevel(ELL_NONE);
  scene::ISceneManager *manager = device->getSceneManager();
  scene::ISkinnedMesh *mesh = manager->createSkinnedMesh();
  scene::SSkinMeshBuffer *buffer = mesh->addMeshBuffer();
  const float corners[4][2] = {{-1, 0}, {1, 0}, {1, 2}, {-1, 2}};
  for (const auto &c : corners)
    buffer->Vertices_Standard.push_back(video::S3DVertex(c[0], c[1], 0, 0, 0, 1, video::SColor(255, 255, 255, 255), 0, 0));
  for (u16 i : {0, 1, 2, 0, 2, 3}) buffer->Indices.push_back(i);
  buffer->recalculateBoundingBox();
  scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(nullptr);
  for (int k = 0; k < 12; k++) {
    scene::ISkinnedMesh::SPositionKey *pk = mesh->addPositionKey(joint);
    pk->frame = static_cast<f32>(k);
    pk->position = core::vector3df(0, 0.1f * static_cast<f32>(k % 3), 0);
    scene::ISkinnedMesh::SRotationKey *rk = mesh->addRotationKey(joint);
    rk->frame = static_cast<f32>(k);
    rk->rotation = core::quaternion(core::vector3df(0.1f * static_cast<f32>(k % 4), 0, 0));
  }
  for (u32 v = 0; v < 4; v++) {
    scene::ISkinnedMesh::SWeight *w = mesh->addWeight(joint);
    w->buffer_id = 0;
    w->vertex_id = v;
    w->strength = 1.0f;
  }
  mesh->finalize();
  for (int i = 0; i < kActors; i++) {
    scene::IAnimatedMeshSceneNode *node =
        manager->addAnimatedMeshSceneNode(mesh, nullptr, -1, core::vector3df(static_cast<f32>(i % 40) * 3 - 60, static_cast<f32>(i / 40) * 3 - 36, 100));
    node->setFrameLoop(0, 11);
    node->setAnimationSpeed(1000.0f / 256.0f);
    node->setVisible(i % 2 == 0);
  }
  manager->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  video::IVideoDriver *driver = device->getVideoDriver();
  for (auto _ : state) {
    device->run();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    manager->drawAll();
    driver->endScene();
  }
  state.SetItemsProcessed(state.iterations() * kActors);
  mesh->drop();
  device->drop();
}
BENCHMARK(BM_IrrlichtAnimate)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(
      argc, argv,
      {{"base frame over the plain loop of the same script runs and skin steps (target 1.15 or below)", "BM_BaseFrame",
        "BM_PlainLoop"},
       {"Irrlicht animating 1,000 mesh nodes over the base frame (target 1 or more)", "BM_IrrlichtAnimate",
        "BM_BaseFrame"}});
}
