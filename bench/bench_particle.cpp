// Particles: one frame of launch, manage and display of 16,250 and of 100,000 live particles (2 s
// lives, launched as they die) into the engine's face pools (render hooks that draw nothing), beside
// Irrlicht's particle system node on its null driver (box emitter, fade-out and gravity affectors,
// 16 ms frames) holding 16,250 particles, its cap for one node (16-bit indices). Printed: particles
// animated and built per second, engine over Irrlicht. The engine's frame does more: it projects
// each square onto the screen, culls it and sorts it by depth for blending, and hands each one's
// corners to the back end; Irrlicht builds its squares' vertices, which its null driver only counts
// (no projection, culling or sorting). So Irrlicht runs twice: its node alone, and its node with
// the work a driver that transforms on the processor does before drawing (projection, culling and
// the depth order of every square, DriverPass below), the same work as the engine's frame. The
// engine's no-draw back end takes the squares in runs through its squares entry; the frame also
// runs through a back end without one (six hook calls a square) and with a hook table without
// square calls. Times are processor times (a shared machine).
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cstdio>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_stream.h"
#include "screen/vk_screen.h"
#include "world/vk_particle.h"

namespace {

void nothing() {}
void noshader(vk_tmaterial3d *, int, int) {}
void nobegin(int) {}
void novertex(float, float, float, float, float, float, float, float, float) {}
void nosquares(vk_tmaterial3d *, int, const vk_teng3dcorner *, int) {}

struct engine {
  engine() {
    vk_sys_setdebugmode(0);
    vk_driver_start("", 512 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_eng3d_install(0, 220000);
    sethooks(squaresentry);
  }
  // The no-draw table: with its squares entry, which takes the squares in runs (a back end that
  // draws many at a time, as Irrlicht's driver is handed a node's vertices at once); with only its
  // square calls (shader, begin, four vertices, end: six calls through function pointers a square);
  // or without either, where the engine skips them.
  enum hooks { squaresentry, squarecalls, nosquarecalls };
  static void sethooks(hooks which) {
    vk_teng3drenderhooks h = {};
    h.render3dstart = nothing;
    h.render3dstop = nothing;
    if (which != nosquarecalls) {
      h.render3dshader = noshader;
      h.render3dbegin = nobegin;
      h.render3dvertex = novertex;
      h.render3dend = nothing;
    }
    h.screenflush3d = nothing;
    h.render3dclearscreen = nothing;
    vk_eng3d_setrenderhookswithsquares(&h, which == squaresentry ? nosquares : nullptr);
  }
};
engine &theengine() {
  static engine e;
  return e;
}

vk_tbase *base() {
  static int any;
  return reinterpret_cast<vk_tbase *>(&any);
}

// Smoke in front of the camera: a 2 s life, a fade-out, gravity, squares turned to the camera, as
// many launched each 16 ms frame as die in it (n / 125: a particle lives 125 frames), so that n are
// alive, as in Irrlicht's node.
void setsmoke() {
  vk_particle_setdefaultparam();
  vk_particle_setflag(vk_particle_flaggravity | vk_particle_flagrandomdirection, 2000, 0.05f);
  vk_particle_setpos(0, 0, 600, 0);
  vk_particle_setemittersize(200, 150, 100);
  vk_particle_setang(0, 4096, 0);
  vk_particle_setinstance(nullptr, 0, nullptr, 9, 0, 0, 255, 4);
  vk_particle_setcolor(255, 255, 255, 255, 0, 128, 128, 128);
  vk_particle_setscale(1, 1);
  vk_particle_setgravity(0.01f, 0.00001f, 1000);
}

void frame(int launched) {
  vk_eng3d_begin3d();
  vk_particle_launch(base(), launched);
  vk_particle_manage(base());
  vk_particle_display(base());
  vk_eng3d_end3d();
}

void BM_ParticleFrame(benchmark::State &state) {
  theengine();
  const int n = static_cast<int>(state.range(0));
  const int launched = n / 125;
  vk_particle_install();
  vk_particle_deleteall();
  setsmoke();
  vk_sys_forcetimer(16);
  for (int k = 0; k < 160; k++) frame(launched);  // up to its steady count
  for (auto _ : state) frame(launched);
  vk_sys_forcetimer(0);
  state.counters["particles"] = vk_particle_getnbparticle();
  state.counters["rate"] = benchmark::Counter(static_cast<double>(vk_particle_getnbparticle()), benchmark::Counter::kIsIterationInvariantRate);
  vk_particle_uninstall();
}
BENCHMARK(BM_ParticleFrame)->Arg(16250)->Repetitions(5)->Unit(benchmark::kMillisecond);

// The same frame through a back end without a squares entry (six hook calls a square), and with a
// hook table that has no square calls: what the calls of the render hooks cost, the engine's
// interface to its drivers (Irrlicht's null driver is called once a node).
void BM_ParticleFrameSquareCalls(benchmark::State &state) {
  theengine();
  engine::sethooks(engine::squarecalls);
  BM_ParticleFrame(state);
  engine::sethooks(engine::squaresentry);
}
BENCHMARK(BM_ParticleFrameSquareCalls)->Arg(16250)->Repetitions(5)->Unit(benchmark::kMillisecond);
void BM_ParticleFrameWithoutSquareCalls(benchmark::State &state) {
  theengine();
  engine::sethooks(engine::nosquarecalls);
  BM_ParticleFrame(state);
  engine::sethooks(engine::squaresentry);
}
BENCHMARK(BM_ParticleFrameWithoutSquareCalls)->Arg(16250)->Repetitions(5)->Unit(benchmark::kMillisecond);
// After the runs of 16,250: the cells of 100,000 particles, once freed, leave the heap in another
// state, which the runs after them would be measured in.
BENCHMARK(BM_ParticleFrame)->Arg(100000)->Repetitions(5)->Unit(benchmark::kMillisecond);

// What a driver that transforms on the processor does with the node's squares before it draws
// them, and what the engine's frame does with its own: each square's corners (the node's camera-
// facing square) projected onto the 640 x 480 window, squares behind the near plane or outside
// the window left out, the others ordered far to near by whole depth (for blending) and handed
// on as screen vertices. Irrlicht's null driver skips all of it; run as the node's last affector,
// it sees every live particle once a frame.
class DriverPass : public irr::scene::IParticleAffector {
 public:
  irr::scene::ICameraSceneNode *camera = nullptr;
  struct square {
    float x[4], y[4], w[4];
    irr::u32 color;
  };
  std::vector<square> squares, sorted;
  std::vector<int> depth, start;
  irr::u32 handed = 0;

  void affect(irr::u32, irr::scene::SParticle *particles, irr::u32 count) override {
    using namespace irr;
    if (camera == nullptr) return;
    core::matrix4 viewprojection = camera->getProjectionMatrix();
    viewprojection *= camera->getViewMatrix();
    const core::matrix4 &view = camera->getViewMatrix();
    const core::vector3df horizontal(view[0], view[4], view[8]), vertical(view[1], view[5], view[9]);
    squares.resize(count);
    depth.resize(count);
    u32 kept = 0;
    int lo = 0x7fffffff, hi = 0;
    for (u32 i = 0; i < count; i++) {
      const scene::SParticle &p = particles[i];
      const core::vector3df h = horizontal * (0.5f * p.size.Width), v = vertical * (0.5f * p.size.Height);
      const core::vector3df corner[4] = {p.pos + h + v, p.pos + h - v, p.pos - h - v, p.pos - h + v};
      square &s = squares[kept];
      bool inside = true;
      float far = 0;
      for (int k = 0; k < 4 && inside; k++) {
        f32 out[4];
        viewprojection.transformVect(out, corner[k]);
        if (!(out[3] >= 1.0f)) {
          inside = false;
          break;
        }
        const f32 inverse = 1.0f / out[3];
        s.x[k] = 320.0f + 320.0f * out[0] * inverse;
        s.y[k] = 240.0f - 240.0f * out[1] * inverse;
        s.w[k] = inverse;
        inside = s.x[k] >= 0 && s.x[k] <= 640 && s.y[k] >= 0 && s.y[k] <= 480;
        far = out[3] > far ? out[3] : far;
      }
      if (!inside || far >= 32767.0f) continue;
      s.color = p.color.color;
      const int d = static_cast<int>(far);
      depth[kept++] = d;
      lo = d < lo ? d : lo;
      hi = d > hi ? d : hi;
    }
    handed = 0;
    if (kept == 0) return;
    start.assign(static_cast<size_t>(hi - lo + 2), 0);
    for (u32 i = 0; i < kept; i++) start[static_cast<size_t>(hi - depth[i] + 1)]++;
    for (size_t b = 1; b < start.size(); b++) start[b] += start[b - 1];
    sorted.resize(kept);
    for (u32 i = 0; i < kept; i++) sorted[static_cast<size_t>(start[static_cast<size_t>(hi - depth[i])]++)] = squares[i];
    handed = kept;
  }
  irr::scene::E_PARTICLE_AFFECTOR_TYPE getType() const override { return irr::scene::EPAT_NONE; }
};

// Irrlicht's node alone (its null driver draws nothing), or with the driver's pass above.
void BM_IrrlichtParticles(benchmark::State &state) {
  using namespace irr;
  const bool withdriver = state.range(0) != 0;
  IrrlichtDevice *device = createDevice(video::EDT_NULL, core::dimension2d<u32>(640, 480), 16);
  if (device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  scene::ISceneManager *smgr = device->getSceneManager();
  scene::IParticleSystemSceneNode *ps = smgr->addParticleSystemSceneNode(false);
  // 8,125 a second for 2 s: 16,250 alive.
  scene::IParticleEmitter *em = ps->createBoxEmitter(core::aabbox3d<f32>(-200, -150, 500, 200, 150, 700),
                                                     core::vector3df(0, 0.01f, 0), 8125, 8125, video::SColor(255, 255, 255, 255),
                                                     video::SColor(255, 255, 255, 255), 2000, 2000, 0,
                                                     core::dimension2df(4, 4), core::dimension2df(4, 4));
  ps->setEmitter(em);
  em->drop();
  scene::IParticleAffector *fade = ps->createFadeOutParticleAffector(video::SColor(0, 128, 128, 128), 2000);
  ps->addAffector(fade);
  fade->drop();
  scene::IParticleAffector *gravity = ps->createGravityAffector(core::vector3df(0, -0.03f, 0), 1000);
  ps->addAffector(gravity);
  gravity->drop();
  scene::ICameraSceneNode *camera = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 600));
  DriverPass *pass = nullptr;
  if (withdriver) {
    pass = new DriverPass;
    pass->camera = camera;
    ps->addAffector(pass);
    pass->drop();
  }
  video::IVideoDriver *driver = device->getVideoDriver();
  ITimer *timer = device->getTimer();
  timer->stop();
  u32 now = 1000;
  auto frame = [&] {
    now += 16;
    timer->setTime(now);
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    smgr->drawAll();
    driver->endScene();
  };
  for (int k = 0; k < 160; k++) frame();  // up to its steady count
  for (auto _ : state) frame();
  const double particles = driver->getPrimitiveCountDrawn() / 2.0;
  state.counters["particles"] = particles;
  state.counters["rate"] = benchmark::Counter(particles, benchmark::Counter::kIsIterationInvariantRate);
  if (pass) state.counters["handed"] = pass->handed;
  device->drop();
}
BENCHMARK(BM_IrrlichtParticles)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The machine is shared: each run's processor time.
  reporter.cputime = true;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.ratio("BM_IrrlichtParticles/0", "BM_ParticleFrame/16250");
  if (a > 0) std::printf("Irrlicht node / engine frame time ratio at 16,250 particles: %.2f\n", a);
  const double c = reporter.ratio("BM_IrrlichtParticles/1", "BM_ParticleFrame/16250");
  if (c > 0) std::printf("Irrlicht node with a transforming driver's pass / engine frame time ratio at 16,250 particles: %.2f\n", c);
  const double e = reporter.ratio("BM_IrrlichtParticles/0", "BM_ParticleFrameSquareCalls/16250");
  const double f = reporter.ratio("BM_IrrlichtParticles/1", "BM_ParticleFrameSquareCalls/16250");
  if (e > 0 && f > 0) std::printf("the same through six hook calls a square (no squares entry): %.2f and %.2f\n", e, f);
  const double d = reporter.ratio("BM_IrrlichtParticles/1", "BM_ParticleFrameWithoutSquareCalls/16250");
  if (d > 0) std::printf("the same without the engine's square calls of its render hooks: %.2f\n", d);
  const double b = reporter.ratio("BM_ParticleFrame/100000", "BM_ParticleFrame/16250");
  if (b > 0) std::printf("engine frame time, 100,000 over 16,250 particles: %.2f\n", b);
  benchmark::Shutdown();
  return 0;
}
