// The game base's display: a level of 200 actors of one skinned model (a figure of six box parts,
// each swaying on 12 keys) standing in rows on a floor, run and drawn frame by frame by the base
// (startmanage, endmanage, multipassdisplay, flush) with the software renderer at 640 x 480 in
// console mode, beside Irrlicht's scene manager drawing 200 animated mesh nodes of a skinned mesh
// of the same parts, joints and keys with its Burnings software driver into a window of the
// (virtual) display from the same place (its time holds the window's presentation, which console
// mode does not have). Frames per second in the counters; printed: Irrlicht's
// time over the engine's (target: 1 or more). VK_BASEDISPLAY_SHOT=file.ppm and
// VK_BASEDISPLAY_IRRSHOT=file.png save the engine's and Irrlicht's last frames, to see what they
// drew.
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/tools/basechunktool.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "world/vk_octree.h"

namespace {

constexpr int kwidth = 640, kheight = 480, kframes = 60;
constexpr int kcolumns = 20, krows = 10, kactors = kcolumns * krows;
constexpr int kparts = 6, kkeys = 12, kgrid = 2;  // a part's sides are kgrid x kgrid quads
constexpr float kpartheight = 5.0f, kpartwidth = 4.0f;
// The camera: above the near end of the rows, looking down them (y is down, a turn is 8192).
constexpr float kcamera[3] = {0.0f, -80.0f, -70.0f};
constexpr int kdown = 700, kheading = 4096;  // the camera looks kdown below level

// The key k of part i: the part hangs from its place, kpartheight above the previous part's,
// and sways about x.
void keyof(int i, int k, float *position, float *quatern) {
  const float angle = 0.2f * std::sin(static_cast<float>(k + i) * 0.5f);
  position[0] = 0;
  position[1] = -kpartheight * static_cast<float>(i);
  position[2] = 0;
  quatern[0] = std::sin(angle * 0.5f);
  quatern[1] = 0;
  quatern[2] = 0;
  quatern[3] = std::cos(angle * 0.5f);
}

// Part i: a closed box kpartwidth across and kpartheight high above its place, its sides grids of
// kgrid x kgrid quads (two triangles each), one colour a part.
chunk3dtool::scenobject part(int i) {
  chunk3dtool::scenobject o;
  o.name = "part" + std::to_string(i);
  o.pos[1] = -kpartheight * static_cast<float>(i);
  o.sphere = kpartheight;
  o.size[0] = o.size[2] = kpartwidth * 0.5f;
  o.size[1] = kpartheight * 0.5f;
  const float lo[3] = {-kpartwidth * 0.5f, -kpartheight, -kpartwidth * 0.5f};
  const float hi[3] = {kpartwidth * 0.5f, 0.0f, kpartwidth * 0.5f};
  for (int axis = 0; axis < 3; axis++)
    for (int side = 0; side < 2; side++) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int first = static_cast<int>(o.points.size());
      for (int b = 0; b <= kgrid; b++)
        for (int a = 0; a <= kgrid; a++) {
          float p[3];
          p[axis] = side ? hi[axis] : lo[axis];
          p[u] = lo[u] + (hi[u] - lo[u]) * static_cast<float>(a) / kgrid;
          p[v] = lo[v] + (hi[v] - lo[v]) * static_cast<float>(b) / kgrid;
          o.points.push_back({p[0], p[1], p[2]});
        }
      for (int b = 0; b < kgrid; b++)
        for (int a = 0; a < kgrid; a++) {
          const int c = first + b * (kgrid + 1) + a;
          // Both windings face out: the far side of each axis turns the other way.
          const int quad[4] = {c, c + 1, c + kgrid + 2, c + kgrid + 1};
          const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
          for (const auto &t : order) {
            chunk3dtool::scenface f;
            f.nbpoint = 3;
            f.firstpointface = static_cast<int>(o.pointfaces.size());
            const uint8_t colour[4] = {255, static_cast<uint8_t>(80 + 30 * i), static_cast<uint8_t>(200 - 20 * axis),
                                       static_cast<uint8_t>(60 + 90 * side)};
            std::memcpy(f.color[0], colour, 4);
            o.faces.push_back(f);
            for (int k = 0; k < 3; k++) {
              chunk3dtool::scenpointface pf;
              pf.pointindex = quad[side ? t[2 - k] : t[k]];
              o.pointfaces.push_back(pf);
            }
          }
        }
    }
  for (int k = 0; k < kkeys; k++) {
    chunk3dtool::scenkey key;
    keyof(i, k, key.w, key.w + 3);
    o.keys.push_back(key);
  }
  return o;
}

chunk3dtool::scene figure() {
  chunk3dtool::scene s;
  s.name = "figure";
  s.quaternspeed = 256;
  s.nbmaxanim = kkeys;
  for (int i = 0; i < kparts; i++) {
    s.objects.push_back(part(i));
    s.roots.push_back(i);
  }
  return s;
}

// Actor n's place: kcolumns across, krows deep, 10 and 20 apart, on the floor (y = 0).
void placeof(int n, float *x, float *z) {
  *x = -95.0f + 10.0f * static_cast<float>(n % kcolumns);
  *z = 20.0f * static_cast<float>(n / kcolumns);
}

// The level file: the figure's model, its clip of every key, the actors (each a little further on
// in the clip), over a world of one sector whose floor is a square of half side 200.
basechunktool::bytes levelfile() {
  basechunktool::level l;
  l.version = 5000;
  basechunktool::model m;
  m.name = "figure";
  m.flag = 3;
  m.groups.push_back({"sway", {0}});
  m.writeskin = true;
  m.skin.scenes.push_back(figure());
  chunk3dtool::skinclip clip;
  clip.name = "sway";
  clip.start = 0;
  clip.size = kkeys;
  clip.event = kkeys - 1;
  m.skin.clips.push_back(clip);
  l.models.push_back(m);
  for (int n = 0; n < kactors; n++) {
    basechunktool::actor a;
    a.name = "a" + std::to_string(n);
    placeof(n, &a.pos[0], &a.pos[2]);
    a.ang[1] = (n * 397) % 8192;
    l.actors.push_back(a);
  }
  chunk3dtool::world w;
  chunk3dtool::worldsector s;
  s.scn.name = "floor";
  chunk3dtool::scenobject floor;
  floor.name = "floor";
  floor.sphere = 300.0f;
  floor.size[0] = floor.size[2] = 200.0f;
  floor.size[1] = 0.5f;
  floor.points = {{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}};
  for (const auto &t : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
    chunk3dtool::scenface f;
    f.flag = vk_obj3dface_flagtwosided;
    f.firstpointface = static_cast<int>(floor.pointfaces.size());
    const uint8_t colour[4] = {255, 90, 90, 100};
    std::memcpy(f.color[0], colour, 4);
    floor.faces.push_back(f);
    for (int i : t) {
      chunk3dtool::scenpointface pf;
      pf.pointindex = i;
      floor.pointfaces.push_back(pf);
    }
  }
  s.scn.objects.push_back(floor);
  s.scn.roots.push_back(0);
  w.sectors.push_back(s);
  w.writeuser = true;
  w.user = basechunktool::basechunk(l);
  return chunk3dtool::wrld(w);
}

struct engine {
  vk_texternplugin *table = nullptr;
  void *file = nullptr;
  vk_tbase *base = nullptr;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_pim_install();
    vk_octree_install();
    vk_automat_install();
    vk_base_installhooks();
    vk_screen_insertmode(kwidth, kheight, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(kwidth, kheight, 16, -1, "console");
    vk_eng3d_install(0, 200000);
    vk_eng3d_setclipping(0, kwidth - 1, 0, kheight - 1, 32767);
    vk_eng3d_setbackgroundcolor(10, 10, 20);
    const basechunktool::bytes b = levelfile();
    file = vk_mem_copyalloc(b.data(), static_cast<int>(b.size()), VK_HERE);
    vk_filememory_directinstall("basedisplay.wld", file, static_cast<int>(b.size()), 1);
    base = vk_base_load("basedisplay.wld");
    if (base == nullptr) return;
    vk_base_install(base);
    vk_base_setcamerapos(base, kcamera[0], kcamera[1], kcamera[2]);
    vk_base_setcameraang(base, -kdown, kheading, 0);
    // Every frame counts 16 ms, whatever it took.
    vk_sys_forcetimer(16);
  }
  ~engine() {
    vk_sys_forcetimer(0);
    if (base) {
      vk_base_uninstall(base);
      vk_base_free(base);
    }
    vk_filememory_uninstall("basedisplay.wld");
    vk_mem_dealloc(file, VK_HERE);
    vk_eng3d_uninstall();
    vk_base_uninstallhooks();
    vk_automat_uninstall();
    vk_pim_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_driver_stop(table);
  }
  // The last frame drawn, as a PPM picture.
  void shot(const char *path) {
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

void BM_EngineBaseDisplay(benchmark::State &state) {
  engine e;
  if (e.base == nullptr || vk_base_getnbactor(e.base) != kactors) {
    state.SkipWithError("the level did not load");
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) {
      vk_base_startmanage(e.base);
      vk_base_endmanage(e.base);
      vk_base_multipassdisplay(e.base);
      vk_base_flush(e.base);
    }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
  if (const char *path = std::getenv("VK_BASEDISPLAY_SHOT")) {
    // One more frame, saved before its flush clears the draw buffer.
    vk_base_startmanage(e.base);
    vk_base_endmanage(e.base);
    vk_base_multipassdisplay(e.base);
    vk_eng3d_flush();
    e.shot(path);
    vk_base_flush(e.base);
  }
}
BENCHMARK(BM_EngineBaseDisplay)->Unit(benchmark::kMillisecond)->Iterations(1);

// The figure as Irrlicht's skinned mesh: a joint a part with its keys, every vertex of a part
// weighted 1 to its joint. Irrlicht's frame is left-handed with y up: y turned round.
irr::scene::ISkinnedMesh *irrlichtfigure(irr::scene::ISceneManager *manager) {
  using namespace irr;
  scene::ISkinnedMesh *mesh = manager->createSkinnedMesh();
  const chunk3dtool::scene d = figure();
  for (int i = 0; i < kparts; i++) {
    const chunk3dtool::scenobject &o = d.objects[static_cast<size_t>(i)];
    scene::SSkinMeshBuffer *buffer = mesh->addMeshBuffer();
    // One vertex a corner of each triangle (each face has its own colour).
    for (size_t f = 0; f < o.faces.size(); f++)
      for (int k = 0; k < 3; k++) {
        const chunk3dtool::scenpoint &p = o.points[o.pointfaces[o.faces[f].firstpointface + k].pointindex];
        const uint8_t *c = o.faces[f].color[0];
        buffer->Vertices_Standard.push_back(video::S3DVertex(p.x, -(p.y + o.pos[1]), p.z, 0, 1, 0,
                                                             video::SColor(c[0], c[1], c[2], c[3]), 0, 0));
        buffer->Indices.push_back(static_cast<u16>(buffer->Indices.size()));
      }
    buffer->Material.Lighting = false;
    buffer->recalculateBoundingBox();
    scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(nullptr);
    joint->Name = o.name.c_str();
    for (int k = 0; k < kkeys; k++) {
      float position[3], q[4];
      keyof(i, k, position, q);
      scene::ISkinnedMesh::SPositionKey *pk = mesh->addPositionKey(joint);
      pk->frame = static_cast<f32>(k);
      pk->position = core::vector3df(position[0], -position[1], position[2]);
      scene::ISkinnedMesh::SRotationKey *rk = mesh->addRotationKey(joint);
      rk->frame = static_cast<f32>(k);
      rk->rotation = core::quaternion(-q[0], q[1], q[2], q[3]);
    }
    joint->LocalMatrix.setTranslation(core::vector3df(0, -o.pos[1], 0));
    for (u32 v = 0; v < buffer->Vertices_Standard.size(); v++) {
      scene::ISkinnedMesh::SWeight *w = mesh->addWeight(joint);
      w->buffer_id = static_cast<u16>(i);
      w->vertex_id = v;
      w->strength = 1.0f;
    }
  }
  mesh->finalize();
  return mesh;
}

void BM_IrrlichtDisplay(benchmark::State &state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display for Irrlicht's window");
    return;
  }
  using namespace irr;
  IrrlichtDevice *device =
      createDevice(video::EDT_BURNINGSVIDEO, core::dimension2d<u32>(kwidth, kheight), 16, false, false, false, nullptr);
  if (device == nullptr) {
    state.SkipWithError("Irrlicht opened no device");
    return;
  }
  device->getLogger()->setLogLevel(ELL_NONE);
  video::IVideoDriver *driver = device->getVideoDriver();
  scene::ISceneManager *manager = device->getSceneManager();
  scene::ISkinnedMesh *mesh = irrlichtfigure(manager);
  for (int n = 0; n < kactors; n++) {
    float x, z;
    placeof(n, &x, &z);
    scene::IAnimatedMeshSceneNode *node = manager->addAnimatedMeshSceneNode(mesh);
    node->setPosition(core::vector3df(x, 0, z));
    node->setRotation(core::vector3df(0, static_cast<f32>((n * 397) % 8192) * 360.0f / 8192.0f, 0));
    node->setFrameLoop(0, kkeys - 1);
    // The engine's clock: one key in 256 counts, 16 counts a frame of 16 ms.
    node->setAnimationSpeed(1000.0f / 256.0f);
  }
  scene::IMeshBuffer *floorbuffer = new scene::SMeshBuffer;
  {
    scene::SMeshBuffer *b = static_cast<scene::SMeshBuffer *>(floorbuffer);
    const float corners[4][2] = {{-200, -200}, {200, -200}, {200, 200}, {-200, 200}};
    for (const auto &c : corners)
      b->Vertices.push_back(video::S3DVertex(c[0], 0, c[1], 0, 1, 0, video::SColor(255, 90, 90, 100), 0, 0));
    for (u16 i : {0, 1, 2, 0, 2, 3}) b->Indices.push_back(i);
    b->Material.Lighting = false;
    b->Material.BackfaceCulling = false;
    b->recalculateBoundingBox();
  }
  scene::SMesh *floor = new scene::SMesh;
  floor->addMeshBuffer(floorbuffer);
  floor->recalculateBoundingBox();
  floorbuffer->drop();
  manager->addMeshSceneNode(floor);
  floor->drop();
  scene::ICameraSceneNode *view = manager->addCameraSceneNode();
  view->setAspectRatio(static_cast<f32>(kwidth) / kheight);
  // The engine's field of view: a quarter turn across the screen's height.
  view->setFOV(3.14159265f / 2.0f);
  view->setNearValue(1.0f);
  view->setFarValue(4000.0f);
  const float pitch = static_cast<float>(kdown) * 2.0f * 3.14159265f / 8192.0f;
  view->setPosition(core::vector3df(kcamera[0], -kcamera[1], kcamera[2]));
  view->setTarget(core::vector3df(kcamera[0], -kcamera[1] - std::sin(pitch), kcamera[2] + std::cos(pitch)));
  for (auto _ : state)
    for (int i = 0; i < kframes; i++) {
      device->run();
      driver->beginScene(true, true, video::SColor(255, 10, 10, 20));
      manager->drawAll();
      driver->endScene();
    }
  if (const char *path = std::getenv("VK_BASEDISPLAY_IRRSHOT")) {
    video::IImage *image = driver->createScreenShot();
    if (image) {
      driver->writeImageToFile(image, path);
      image->drop();
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kframes), benchmark::Counter::kIsRate);
  mesh->drop();
  device->closeDevice();
  device->run();
  device->drop();
}
BENCHMARK(BM_IrrlichtDisplay)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  return vk_bench_ratiomain(argc, argv, "BM_IrrlichtDisplay/iterations:1", "BM_EngineBaseDisplay/iterations:1",
                            "200 skinned actors at 640 x 480, Irrlicht (Burnings) time over the base display's: %.2f "
                            "(target 1 or more)\n");
}
