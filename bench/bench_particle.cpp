// Particles: one frame of launch, manage and display of 16,250 and of 100,000 live particles (2 s
// lives, launched as they die) into the engine's face pools (render hooks that draw nothing), beside
// Irrlicht's particle system node on its null driver (box emitter, fade-out and gravity affectors,
// 16 ms frames) holding 16,250 particles, its cap for one node (16-bit indices). Printed: particles
// animated and built per second, engine over Irrlicht. The engine's frame does more: it projects
// each square onto the screen, culls it and sorts it by depth for blending, and calls the render
// hooks for each; Irrlicht builds its squares' vertices, which its null driver only counts (no
// projection, culling or sorting).
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cstdio>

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

struct engine {
  engine() {
    vk_sys_setdebugmode(0);
    vk_driver_start("", 512 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_eng3d_install(0, 220000);
    vk_teng3drenderhooks h = {};
    h.render3dstart = nothing;
    h.render3dstop = nothing;
    h.render3dshader = noshader;
    h.render3dbegin = nobegin;
    h.render3dvertex = novertex;
    h.render3dend = nothing;
    h.screenflush3d = nothing;
    h.render3dclearscreen = nothing;
    vk_eng3d_setrenderhooks(&h);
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
BENCHMARK(BM_ParticleFrame)->Arg(16250)->Arg(100000)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_IrrlichtParticles(benchmark::State &state) {
  using namespace irr;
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
  smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 600));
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
  device->drop();
}
BENCHMARK(BM_IrrlichtParticles)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.ratio("BM_IrrlichtParticles", "BM_ParticleFrame/16250");
  if (a > 0) std::printf("Irrlicht node / engine frame time ratio at 16,250 particles: %.2f\n", a);
  const double b = reporter.ratio("BM_ParticleFrame/100000", "BM_ParticleFrame/16250");
  if (b > 0) std::printf("engine frame time, 100,000 over 16,250 particles: %.2f\n", b);
  benchmark::Shutdown();
  return 0;
}
