// The game base's frame: 1,000 actors of one script class with a manage method and a skin
// animation step, half of them in range of the camera (level-of-detail distance 100, camera
// distance 50) and half out of it (camera distance 1,000), run by vk_base_startmanage and
// vk_base_endmanage (no world: sequence 0 draws no actor), beside a plain loop that does the same
// work by hand: for each of the 500 actors in range, the manage method run with its pass, then the
// animation count advanced and the same skin step on the skin of the actor's model. The skin step
// is the same stand-in on both sides, called out of line on both as the skin module's step would
// be (the skin module's own step is measured by its own benchmark). Beside them, Irrlicht's scene
// manager on its null driver animating 1,000 animated mesh nodes of a small skinned mesh (a quad
// on one joint with 12 keys), half of them hidden as the engine's half out of range is skipped.
//
// The frame's ratio to the plain loop comes from BM_FrameOverPlain, which runs the two in turns
// within each iteration (so that both meet the same load on a shared machine) and gives, for each
// repetition, the median frame time over the median plain-loop time; each ratio printed is the
// median of the repetitions' ratios (target: 1.15 or below), once with the runs back to back and
// once with the caches flushed before each run. Printed as well: the ratio of BM_BaseFrame and
// BM_PlainLoop run apart, and Irrlicht's time over the frame's (target: 1 or more).
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

// Out of line: the plain loop calls the step as the frame does, not inlined into it.
__attribute__((noinline)) int skinstep(vk_tskin *, int anim, int last, int *count) {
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

// The frame and the plain loop of one level, each timed alone.
void runframe(level &l) {
  vk_base_startmanage(l.base);
  vk_base_endmanage(l.base);
}
// The plain loop reads the list once and writes the range rule out, as a hand loop over the level
// would; it takes the actor's skin from its model as the frame does.
void runplain(level &l, int label) {
  const vk_tbaseservices &services = vk_base_getservices();
  vk_ref<vk_tactor> *const actors = l.base->actor.get();
  for (int i = 0; i < kActors; i++) {
    vk_tactor *a = actors[i];
    if (!(a->loddistance < 1.0f || a->cameradistance < 3.0f * a->loddistance)) continue;
    vk_pim_pushint(0);
    vk_pim_execute(l.walker, label, 0, 0.0f, nullptr);
    a->lastresult = vk_pim_getvariabledresult();
    a->lastcount = a->animcount;
    a->animcount += (vk_sys_gettimer() * a->timefactor) >> 8;
    vk_tskin *skin = a->model ? services.modelgetskin(a->model) : nullptr;
    int count = a->animcount;
    a->animevent = skinstep(skin, a->activeanim, a->lastcount, &count);
    a->animcount = count;
  }
}

void BM_BaseFrame(benchmark::State &state) {
  level &l = thelevel();
  for (auto _ : state) {
    state.PauseTiming();
    l.place();
    state.ResumeTiming();
    runframe(l);
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_BaseFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_PlainLoop(benchmark::State &state) {
  level &l = thelevel();
  const int label = vk_pim_getlabeladdress(l.walker, "manage");
  for (auto _ : state) {
    state.PauseTiming();
    l.place();
    state.ResumeTiming();
    runplain(l, label);
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration runs a frame and a plain loop, in alternating order, each on freshly placed
// actors, and times both; a repetition's ratio is the median frame over the median plain loop
// (a preempted run falls out of the medians). The iteration time is the two runs together. With
// argument 0 the runs follow each other (the actors' records warm in the caches); with 1 a walk
// over a buffer larger than the caches comes before each, as a game's drawing and other work come
// between two frames.
void BM_FrameOverPlain(benchmark::State &state) {
  using clock = std::chrono::steady_clock;
  level &l = thelevel();
  const int label = vk_pim_getlabeladdress(l.walker, "manage");
  const bool cold = state.range(0) != 0;
  static std::vector<uint32_t> other(16 << 20 >> 2);
  std::vector<double> frames, plains;
  frames.reserve(1 << 16);
  plains.reserve(1 << 16);
  bool framefirst = true;
  for (auto _ : state) {
    double took[2];  // frame, plain loop
    for (int turn = 0; turn < 2; turn++) {
      const bool frame = (turn == 0) == framefirst;
      l.place();
      if (cold)
        for (size_t i = 0; i < other.size(); i += 16) other[i]++;
      const clock::time_point start = clock::now();
      if (frame)
        runframe(l);
      else
        runplain(l, label);
      took[frame ? 0 : 1] = std::chrono::duration<double>(clock::now() - start).count();
    }
    framefirst = !framefirst;
    frames.push_back(took[0]);
    plains.push_back(took[1]);
    state.SetIterationTime(took[0] + took[1]);
  }
  const double plain = median(plains);
  state.counters["ratio"] = plain > 0 ? median(frames) / plain : 0;
  state.counters["frame_us"] = median(frames) * 1e6;
  state.counters["plain_us"] = plain * 1e6;
}
BENCHMARK(BM_FrameOverPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(7);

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

// The ratio pairs of vk_bench_ratiopairsmain, and the median of BM_FrameOverPlain's ratios.
class PairedReporter : public RatioReporter {
 public:
  std::vector<double> ratios[2];  // warm, cold
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      if (name.rfind("BM_FrameOverPlain/", 0) != 0) continue;
      const int cold = name.compare(0, 20, "BM_FrameOverPlain/1/") == 0 ? 1 : 0;
      auto c = r.counters.find("ratio");
      if (c != r.counters.end() && c->second.value > 0) ratios[cold].push_back(c->second.value);
    }
    RatioReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  PairedReporter reporter;
  reporter.cputime = true;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char *regime[2] = {"back to back", "caches flushed before each run"};
  for (int cold = 0; cold < 2; cold++)
    if (!reporter.ratios[cold].empty())
      std::printf(
          "base frame over the plain loop of the same script runs and skin steps (1,000 actors, 500 in range), run "
          "in turns, %s, median of %zu repetitions = %.2f (target 1.15 or below)\n",
          regime[cold], reporter.ratios[cold].size(), median(reporter.ratios[cold]));
  const double apart = reporter.ratio("BM_BaseFrame", "BM_PlainLoop");
  if (apart > 0)
    std::printf("base frame over the plain loop, run apart (BM_BaseFrame over BM_PlainLoop, medians of 5) = %.2f\n",
                apart);
  const double irrlicht = reporter.ratio("BM_IrrlichtAnimate", "BM_BaseFrame");
  if (irrlicht > 0)
    std::printf("Irrlicht animating 1,000 mesh nodes over the base frame (target 1 or more) = %.2f\n", irrlicht);
  benchmark::Shutdown();
  return 0;
}
