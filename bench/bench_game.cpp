// The sample game's level (examples/game, as the build makes it): a walk of 120 frames from the
// start hall through the six rooms to the shrine, the camera at the game's eye height weaving
// and turning, the level run and drawn as the game's frame does it (the base steps its actors,
// the world is drawn through its portals with the level's lights, skinned figures and textures,
// the base presents the frame) at 640 x 480:
//   - in console mode through the software renderer, beside Irrlicht's Burnings software driver
//     drawing the same triangles (the rooms, the door and the water read from the level's OBJ
//     file, textured with its PPM pictures, the figures standing where the level's actors
//     stand, the level's six lamps as point lights) from the same cameras into a window;
//   - in an "opengl1" window (the 3D engine's hardware render on the driver's OpenGL hooks),
//     beside Irrlicht's OpenGL driver drawing the same scene into its own window, both on
//     Mesa's llvmpipe with one thread;
//   - also the "opengl1" window as the game itself runs it: the software renderer's frame
//     presented through OpenGL.
// The windows need an X display (scripts/with-xvfb.sh). Each run is timed on the process's
// processor time (llvmpipe's worker thread counts; the X server's time does not), the median of
// five. Frames per second in the counters; printed: Irrlicht's time over the engine's for each
// pair (target: 1 or more).
// VK_GAME_SHOT=file.ppm and VK_GAME_IRRSHOT=file.png keep a frame (VK_GAME_SHOTFRAME, the last
// by default) of the console run and of Irrlicht's software run, to see what each drew.
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_stream.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"

namespace {

constexpr int kwidth = 640, kheight = 480, kframes = 120;
constexpr float keye = -40.0f;               // the game's camera height (y grows downwards)
const std::string kgame = VK_BENCH_GAMEDIR;  // the build's examples/game folder

// The camera of frame i: from the hall (z -60) to the shrine (z -440), weaving across the rooms
// and looking from side to side (8192 angle units a turn).
void camera(int frame, float *x, float *z, int *angle) {
  const float t = static_cast<float>(frame) / (kframes - 1);
  *z = -60.0f - 380.0f * t;
  *x = 18.0f * std::sin(t * 6.2831853f * 3.0f);
  *angle = static_cast<int>(700.0f * std::sin(t * 6.2831853f * 2.0f));
}

// The frame the pictures keep: VK_GAME_SHOTFRAME, or the last.
int shotframe() {
  const char *frame = std::getenv("VK_GAME_SHOTFRAME");
  const int i = frame ? std::atoi(frame) : kframes - 1;
  return i >= 0 && i < kframes ? i : kframes - 1;
}

// The engine with the game's level loaded and installed, in one display kind. The automata's
// families are made as the game's program makes them before the level.
struct engine {
  vk_texternplugin *table = nullptr;
  vk_tbase *base = nullptr;
  vk_tworld3d *world = nullptr;
  bool ok = false;
  engine(const char *kind, int flags) {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_pim_install();
    vk_octree_install();
    vk_automat_install();
    vk_base_installhooks();
    if (std::strcmp(kind, "console") == 0)
      vk_screen_insertmode(kwidth, kheight, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(kwidth, kheight, 16, -1, kind);
    if (vk_screen_getsizex() != kwidth || vk_screen_getsizey() != kheight) return;
    vk_eng3d_install(flags, 4096);
    vk_eng3d_setclipping(0, kwidth - 1, 0, kheight - 1, 32767);
    vk_eng3d_setfov(2048);
    vk_eng3d_setbackgroundcolor(0, 0, 0);
    vk_automat_freefamily();
    vk_automat_insertfamily();
    vk_automat_insertfamily();
    vk_automat_setfamilyflag(1, 0, 3);
    vk_automat_setfamilyflag(0, 1, 1);
    base = vk_base_load((kgame + "/archive/level.wld").c_str());
    if (base == nullptr) return;
    vk_base_install(base);
    world = vk_base_getworld3d(base);
    // Every frame counts the game's 33 ms, whatever it took.
    vk_sys_forcetimer(33);
    ok = world != nullptr;
  }
  ~engine() {
    vk_sys_forcetimer(0);
    if (base) {
      vk_base_uninstall(base);
      vk_base_free(base);
    }
    if (vk_screen_getsizex() == kwidth) vk_eng3d_uninstall();
    vk_screen_setmode(320, 200, 16, -1, "console");
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    vk_pim_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_driver_stop(table);
  }
  // One frame of the game: the base steps its actors, the world is drawn, the frame presented
  // (after `shot`, when given, keeps the picture).
  void frame(int i, const char *shot = nullptr) {
    float x, z;
    int angle;
    camera(i, &x, &z, &angle);
    vk_base_setcamerapos(base, x, keye, z);
    vk_base_setcameraang(base, 0, angle, 0);
    vk_base_startmanage(base);
    vk_eng3d_begin3d();
    vk_world3d_setcamera(world, x, keye, z, 0, angle, 0);
    vk_world3d_startdisplay(world, i);
    vk_world3d_enddisplay(world, 1);
    vk_eng3d_end3d();
    vk_base_endmanage(base);
    if (shot) keep(shot);
    vk_base_flush(base);
  }
  // The frame in the draw buffer, as a PPM picture.
  void keep(const char *path) {
    const uint16_t *pixels = static_cast<const uint16_t *>(vk_screen_getbuffer());
    FILE *f = pixels ? std::fopen(path, "wb") : nullptr;
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", kwidth, kheight);
    for (int i = 0; i < kwidth * kheight; i++) {
      const unsigned p = pixels[i];
      const unsigned char rgb[3] = {static_cast<unsigned char>((p >> 11) << 3),
                                    static_cast<unsigned char>(((p >> 5) & 63) << 2),
                                    static_cast<unsigned char>((p & 31) << 3)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
};

void run(benchmark::State &state, const char *kind, int flags) {
  if (std::strcmp(kind, "console") != 0 && std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display for the window");
    return;
  }
  engine e(kind, flags);
  if (!e.ok) {
    state.SkipWithError("the level did not load, or no 640 x 480 mode");
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) e.frame(i);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
  const char *shot = std::getenv("VK_GAME_SHOT");
  if (shot && std::strcmp(kind, "console") == 0) e.frame(shotframe(), shot);
}

void BM_EngineConsole(benchmark::State &state) { run(state, "console", 0); }
void BM_EngineOpenGL(benchmark::State &state) { run(state, "opengl1", vk_eng3d_flaghardwarerender); }
void BM_EngineOpenGLPresent(benchmark::State &state) { run(state, "opengl1", 0); }

// The level's geometry for Irrlicht: the triangles of the level's OBJ objects with their
// materials, and where the level's actors and lamps stand (read from level.txt).
struct objmesh {
  std::string material;
  std::vector<float> xyz, uv;  // three corners a triangle
};
struct levelscene {
  std::map<std::string, std::vector<objmesh>> objects;  // by OBJ object name
  std::map<std::string, std::string> textures;          // material -> picture file
  std::map<std::string, irr::video::SColor> colours;    // material -> diffuse colour
  struct placed {
    std::string figure;
    float x, y, z;
    int heading;
  };
  std::vector<placed> actors;
  struct lamp {
    float x, y, z, radius, r, g, b;
  };
  std::vector<lamp> lamps;
  bool ok = false;
};

levelscene readlevel() {
  levelscene s;
  std::ifstream obj(kgame + "/work/level.obj");
  std::vector<float> v, vt;
  std::string line, object, material;
  while (std::getline(obj, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "o") {
      in >> object;
    } else if (word == "usemtl") {
      in >> material;
    } else if (word == "v") {
      float a, b, c;
      in >> a >> b >> c;
      v.insert(v.end(), {a, b, c});
    } else if (word == "vt") {
      float a, b;
      in >> a >> b;
      vt.insert(vt.end(), {a, b});
    } else if (word == "f") {
      std::vector<int> p, t;
      std::string corner;
      while (in >> corner) {
        int a = 0, b = 0;
        if (std::sscanf(corner.c_str(), "%d/%d", &a, &b) < 1) continue;
        p.push_back(a - 1);
        t.push_back(b - 1);
      }
      std::vector<objmesh> &meshes = s.objects[object];
      if (meshes.empty() || meshes.back().material != material) meshes.push_back({material, {}, {}});
      for (size_t k = 1; k + 1 < p.size(); k++)
        for (size_t c : {size_t{0}, k, k + 1}) {
          if (p[c] < 0 || 3 * static_cast<size_t>(p[c]) + 2 >= v.size()) return s;
          meshes.back().xyz.insert(meshes.back().xyz.end(), {v[3 * p[c]], v[3 * p[c] + 1], v[3 * p[c] + 2]});
          const bool hast = t[c] >= 0 && 2 * static_cast<size_t>(t[c]) + 1 < vt.size();
          meshes.back().uv.insert(meshes.back().uv.end(), {hast ? vt[2 * t[c]] : 0, hast ? vt[2 * t[c] + 1] : 0});
        }
    }
  }
  std::ifstream mtl(kgame + "/work/level.mtl");
  while (std::getline(mtl, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "newmtl") {
      in >> material;
    } else if (word == "Kd") {
      float r, g, b;
      in >> r >> g >> b;
      s.colours[material] = irr::video::SColor(255, static_cast<irr::u32>(r * 255), static_cast<irr::u32>(g * 255),
                                               static_cast<irr::u32>(b * 255));
    } else if (word == "map_Kd") {
      std::string picture;
      in >> picture;
      s.textures[material] = kgame + "/work/" + picture;
    }
  }
  // The models in order (each one's figure is its skin's OBJ object), the actors ("actor NAME
  // CLASS MODEL X Y Z [AX AY AZ]") and the lamps ("light NAME TYPE X Y Z RADIUS R G B").
  std::ifstream level(kgame + "/work/level.txt");
  std::vector<std::string> figures;
  while (std::getline(level, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "skin") {
      std::string file, figure;
      in >> file >> figure;
      figures.push_back(figure);
    } else if (word == "actor") {
      std::string name, kind;
      int model = -1, ax = 0, ay = 0;
      levelscene::placed a{};
      in >> name >> kind >> model >> a.x >> a.y >> a.z;
      if (in >> ax >> ay) a.heading = ay;
      if (model >= 0 && model < static_cast<int>(figures.size())) {
        a.figure = figures[model];
        s.actors.push_back(a);
      }
    } else if (word == "light") {
      std::string name;
      int type;
      levelscene::lamp l{};
      in >> name >> type >> l.x >> l.y >> l.z >> l.radius >> l.r >> l.g >> l.b;
      s.lamps.push_back(l);
    }
  }
  s.ok = s.objects.count("hall") && s.objects.count("shrine") && !s.actors.empty() && !s.lamps.empty();
  return s;
}

// The engine's frame (x right, y down, looking along -z) in Irrlicht's (y up, looking along +z).
irr::core::vector3df irrpoint(float x, float y, float z) { return irr::core::vector3df(x, -y, -z); }

// One mesh of an OBJ object's triangles, placed at (x, y, z) turned by heading, in Irrlicht's
// frame, with normals from each triangle's corners for the lamps.
irr::scene::SMesh *irrmesh(irr::video::IVideoDriver *driver, const levelscene &s, const std::vector<objmesh> &object,
                           float x, float y, float z, int heading) {
  using namespace irr;
  scene::SMesh *mesh = new scene::SMesh;
  const float a = static_cast<float>(heading) * 6.2831853f / 8192.0f, ca = std::cos(a), sa = std::sin(a);
  for (const objmesh &m : object) {
    scene::SMeshBuffer *buffer = new scene::SMeshBuffer;
    const auto colour = s.colours.find(m.material);
    const video::SColor c = colour == s.colours.end() ? video::SColor(255, 200, 200, 200) : colour->second;
    for (size_t t = 0; t + 8 < m.xyz.size(); t += 9) {
      core::vector3df p[3];
      for (int k = 0; k < 3; k++) {
        const float px = m.xyz[t + 3 * k], pz = m.xyz[t + 3 * k + 2];
        p[k] = irrpoint(x + px * ca + pz * sa, y + m.xyz[t + 3 * k + 1], z - px * sa + pz * ca);
      }
      const core::vector3df normal = (p[1] - p[0]).crossProduct(p[2] - p[0]).normalize();
      for (int k = 0; k < 3; k++) {
        const size_t u = t / 3 * 2 + 2 * k;
        buffer->Vertices.push_back(video::S3DVertex(p[k], normal, c, core::vector2df(m.uv[u], 1.0f - m.uv[u + 1])));
        buffer->Indices.push_back(static_cast<u16>(buffer->Vertices.size() - 1));
      }
    }
    buffer->Material.Lighting = true;
    buffer->Material.BackfaceCulling = false;
    buffer->Material.ColorMaterial = video::ECM_DIFFUSE_AND_AMBIENT;
    const auto texture = s.textures.find(m.material);
    if (texture != s.textures.end()) buffer->Material.setTexture(0, driver->getTexture(texture->second.c_str()));
    buffer->recalculateBoundingBox();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
  }
  mesh->recalculateBoundingBox();
  return mesh;
}

void irrlichtrun(benchmark::State &state, irr::video::E_DRIVER_TYPE type) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display for Irrlicht's window");
    return;
  }
  const levelscene s = readlevel();
  if (!s.ok) {
    std::fprintf(stderr, "bench_game: no level files\n");
    state.SkipWithError("the level's OBJ, MTL or level file could not be read");
    return;
  }
  using namespace irr;
  // A window of the X server now and then fails to open right after another closed: tried again.
  IrrlichtDevice *device = nullptr;
  for (int attempt = 0; attempt < 5 && device == nullptr; attempt++) {
    if (attempt) usleep(200000);
    device = createDevice(type, core::dimension2d<u32>(kwidth, kheight), 16, false, false, false, nullptr);
  }
  if (device == nullptr) {
    std::fprintf(stderr, "bench_game: Irrlicht opened no device\n");
    state.SkipWithError("Irrlicht opened no device");
    return;
  }
  device->getLogger()->setLogLevel(ELL_NONE);
  video::IVideoDriver *driver = device->getVideoDriver();
  scene::ISceneManager *manager = device->getSceneManager();
  // The rooms, the door and the water where the level has them; the figures at the actors.
  for (const char *name : {"hall", "corridor", "gate", "pool", "arena", "shrine", "door", "water"}) {
    const auto object = s.objects.find(name);
    if (object == s.objects.end()) continue;
    scene::SMesh *mesh = irrmesh(driver, s, object->second, 0, 0, 0, 0);
    manager->addMeshSceneNode(mesh);
    mesh->drop();
  }
  for (const levelscene::placed &a : s.actors) {
    const auto object = s.objects.find(a.figure);
    if (object == s.objects.end()) continue;
    scene::SMesh *mesh = irrmesh(driver, s, object->second, a.x, a.y, a.z, a.heading);
    manager->addMeshSceneNode(mesh);
    mesh->drop();
  }
  for (const levelscene::lamp &l : s.lamps)
    manager->addLightSceneNode(nullptr, irrpoint(l.x, l.y, l.z),
                               video::SColorf(l.r / 255.0f, l.g / 255.0f, l.b / 255.0f), l.radius);
  manager->setAmbientLight(video::SColorf(0.2f, 0.2f, 0.2f));
  scene::ICameraSceneNode *view = manager->addCameraSceneNode();
  view->setAspectRatio(static_cast<f32>(kwidth) / kheight);
  // The engine's field of view: a quarter turn across the height, as Irrlicht's.
  view->setFOV(3.14159265f / 2.0f);
  view->setNearValue(1.0f);
  view->setFarValue(32767.0f);
  auto place = [&](int i) {
    float x, z;
    int angle;
    camera(i, &x, &z, &angle);
    const float a = static_cast<float>(angle) * 6.2831853f / 8192.0f;
    view->setPosition(irrpoint(x, keye, z));
    view->setTarget(irrpoint(x - std::sin(a), keye, z - std::cos(a)));
  };
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) {
      place(i);
      device->run();
      driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
      manager->drawAll();
      driver->endScene();
    }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
  const char *shot = std::getenv("VK_GAME_IRRSHOT");
  if (shot && type == video::EDT_BURNINGSVIDEO) {
    place(shotframe());
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    manager->drawAll();
    video::IImage *image = driver->createScreenShot();
    if (image) {
      driver->writeImageToFile(image, shot);
      image->drop();
    }
    driver->endScene();
  }
  device->closeDevice();
  device->run();
  device->drop();
}

void BM_IrrlichtBurnings(benchmark::State &state) { irrlichtrun(state, irr::video::EDT_BURNINGSVIDEO); }
void BM_IrrlichtOpenGL(benchmark::State &state) { irrlichtrun(state, irr::video::EDT_OPENGL); }

BENCHMARK(BM_EngineConsole)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(BM_IrrlichtBurnings)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(BM_EngineOpenGL)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->MeasureProcessCPUTime();
BENCHMARK(BM_EngineOpenGLPresent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_IrrlichtOpenGL)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char **argv) {
  // Mesa's software rasterizer on one thread, for the engine's window and for Irrlicht's.
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return vk_bench_ratiopairsmain(
      argc, argv,
      {{"level walk of 120 frames at 640 x 480, console: Irrlicht (Burnings) / engine",
        "BM_IrrlichtBurnings/iterations:1/process_time", "BM_EngineConsole/iterations:1/process_time"},
       {"level walk of 120 frames at 640 x 480, OpenGL (llvmpipe, one thread): Irrlicht / engine",
        "BM_IrrlichtOpenGL/iterations:1/process_time", "BM_EngineOpenGL/iterations:1/process_time"},
       {"the same, the game's own opengl1 frame (software render presented through OpenGL): Irrlicht / engine",
        "BM_IrrlichtOpenGL/iterations:1/process_time", "BM_EngineOpenGLPresent/iterations:1/process_time"}});
}
