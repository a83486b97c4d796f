// Skins: 50 instances of a figure of 12 rigid parts (a grid of 7 x 7 points each, 12 turning keys
// a part, each part welded to the next along its seam) posed in the world by the process step,
// beside Irrlicht's skinned mesh posing the same parts on joints (animateMesh, then the software
// skinMesh) for 50 meshes of its own. Both count posed vertices per second; the skins also stitch
// their welds, which Irrlicht's rigid weights do not need.
#include <benchmark/benchmark.h>
#include <irrlicht/irrlicht.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_ratio.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

namespace {

// Builds one animated figure with figure() and times two ways of posing 50 copies of it. The
// engine side loads the figure once per instance as an in-memory scene file, welds neighbouring
// parts and keeps the skins in a single engine object shared by repeated runs. The Irrlicht side
// rebuilds the same points, triangles and keys as joints and weights. Both loops step through the
// animation at the same pace and report the same number of points per iteration, so main can print
// one time over the other.
constexpr int kinstances = 50, kparts = 12, kside = 7, kkeys = 12;
constexpr int kpoints = kside * kside;

// The key k of part i: the part stands one unit above the previous one and sways about x.
void keyof(int i, int k, float *position, float *quatern) {
  // Adding i shifts the phase, so part i at key k leans as part i + 1 does at key k - 1. The lean
  // stays within 0.2 radian either way.
  const float angle = 0.2f * std::sin(static_cast<float>(k + i) * 0.5f);
  position[0] = 0;
  position[1] = static_cast<float>(i);
  position[2] = 0;
  // A unit quaternion in x, y, z, w order: a turn about x puts the sine of the half angle in x and
  // the cosine in w. Both benchmarks read it in this order.
  quatern[0] = std::sin(angle * 0.5f);
  quatern[1] = 0;
  quatern[2] = 0;
  quatern[3] = std::cos(angle * 0.5f);
}

// The points run from -0.5 to 0.5 in x and from 0 to 1 in y, so the top row of a part lies at the
// height where the next part begins. Each part becomes a root, which is why its keys hold the full
// height i and not an offset from a parent.
chunk3dtool::scene figure() {
  chunk3dtool::scene d;
  d.name = "figure";
  d.quaternspeed = 256;
  d.nbmaxanim = kkeys;
  for (int i = 0; i < kparts; i++) {
    chunk3dtool::scenobject o;
    o.name = "part" + std::to_string(i);
    o.pos[1] = static_cast<float>(i);
    o.sphere = 1.0f;
    for (int v = 0; v < kside; v++)
      for (int u = 0; u < kside; u++)
        o.points.push_back({static_cast<float>(u) / (kside - 1) - 0.5f, static_cast<float>(v) / (kside - 1), 0});
    for (int v = 0; v + 1 < kside; v++)
      for (int u = 0; u + 1 < kside; u++) {
        // a and b are neighbours on one row, e and c the points above them. Six by six cells of
        // two triangles make 72 faces a part.
        const int a = v * kside + u, b = a + 1, c = a + kside + 1, e = a + kside;
        for (auto tri : {std::vector<int>{a, b, c}, std::vector<int>{a, c, e}}) {
          chunk3dtool::scenface f;
          // Taken before the three corners are appended, so it is the index of the face's first
          // corner: 0, 3, 6 and so on.
          f.firstpointface = static_cast<int>(o.pointfaces.size());
          f.nbpoint = 3;
          o.faces.push_back(f);
          for (int p : tri) {
            chunk3dtool::scenpointface pf;
            pf.pointindex = p;
            o.pointfaces.push_back(pf);
          }
        }
      }
    for (int k = 0; k < kkeys; k++) {
      chunk3dtool::scenkey key;
      // The first three floats of w take the position and the next four the quaternion.
      keyof(i, k, key.w, key.w + 3);
      o.keys.push_back(key);
    }
    d.objects.push_back(o);
    d.roots.push_back(i);
  }
  return d;
}

struct engine {
  vk_texternplugin *table;
  vk_tworld3d *world;
  vk_tmodelbase base = {};
  std::vector<vk_tskin *> skins;
  engine() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    world = vk_world3d_new("bench");
    base.world3d = world;
    chunk3dtool::bytes file = chunk3dtool::scen(figure());
    void *copy = vk_mem_alloc(static_cast<int>(file.size()), VK_HERE);
    // The installed file uses a block from the engine's own allocator, because the vector holding
    // the bytes ends with this constructor.
    std::memcpy(copy, file.data(), file.size());
    vk_filememory_directinstall("figure.scn", copy, static_cast<int>(file.size()), vk_filememory_typeconstant);
    for (int n = 0; n < kinstances; n++) {
      vk_tskin *skin = vk_skin_new();
      vk_skin_setscn3d(world, skin, vk_scn3d_load("figure.scn"));
      // Each part's top row is welded to the next part's bottom row.
      for (int i = 0; i + 1 < kparts; i++) {
        int weld = vk_skin_insertweld(skin, 0, i, i + 1);
        // Points are stored row by row, so the top row is 42 to 48 and the bottom row 0 to 6; link
        // u joins point 42 + u of part i to point u of part i + 1. The scene is set before the
        // welds, which refer to its parts by number.
        for (int u = 0; u < kside; u++) vk_skin_insertweldvertexlink(skin, 0, weld, (kside - 1) * kside + u, u);
      }
      skins.push_back(skin);
    }
  }
};

// The static is built on the first call, so loading and welding happen once, outside the timed
// loop, however often the benchmark is run.
engine &theengine() {
  static engine e;
  return e;
}

void BM_SkinProcess(benchmark::State &state) {
  engine &e = theengine();
  // Twelve parts in a row have 11 seams. Another count, or no scene, ends the run before anything
  // is timed.
  if (vk_skin_getscn3d(e.skins[0], 0) == nullptr || vk_skin_getnbweld(e.skins[0], 0) != kparts - 1) {
    state.SkipWithError("the figure did not load");
    return;
  }
  int count = 0;
  for (auto _ : state) {
    // The counter wraps at 11 * 256 = 2816, the last key, so 2812 is followed by 33. As 37 shares
    // no factor with 2816, every value comes up once before the sequence repeats.
    count = (count + 37) % ((kkeys - 1) * 256);
    for (int n = 0; n < kinstances; n++)
      vk_skin_process(e.skins[n], &e.base, 0, static_cast<float>(n) * 3.0f, 0, -20, 0, n * 100, 0, nullptr, count, 0, 1.0f,
                      vk_skinprocessmode_transform3d);
    benchmark::DoNotOptimize(vk_skin_getscn3d(e.skins[0], 0)->obj3d[0].pointdst3d[0].x);
  }
  // 50 * 12 * 49 = 29,400 points per iteration, the figure the Irrlicht loop uses too.
  state.SetItemsProcessed(state.iterations() * kinstances * kparts * kpoints);
}
BENCHMARK(BM_SkinProcess)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void BM_IrrlichtSkinnedMesh(benchmark::State &state) {
  using namespace irr;
  // The null driver draws nothing, which is enough here because skinning is done on the CPU.
  IrrlichtDevice *device = createDevice(video::EDT_NULL, core::dimension2d<u32>(64, 64), 16);
  if (device == nullptr) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  scene::ISceneManager *smgr = device->getSceneManager();
  const chunk3dtool::scene d = figure();
  std::vector<scene::ISkinnedMesh *> meshes;
  for (int n = 0; n < kinstances; n++) {
    scene::ISkinnedMesh *mesh = smgr->createSkinnedMesh();
    for (int i = 0; i < kparts; i++) {
      const chunk3dtool::scenobject &o = d.objects[static_cast<size_t>(i)];
      // One buffer per part, added in part order, so that buffer i belongs to joint i; the weights
      // below rely on it.
      scene::SSkinMeshBuffer *buffer = mesh->addMeshBuffer();
      for (const auto &p : o.points)
        buffer->Vertices_Standard.push_back(
            video::S3DVertex(p.x, p.y + o.pos[1], p.z, 0, 0, 1, video::SColor(255, 255, 255, 255), 0, 0));
      for (const auto &pf : o.pointfaces) buffer->Indices.push_back(static_cast<u16>(pf.pointindex));
      buffer->recalculateBoundingBox();
      scene::ISkinnedMesh::SJoint *joint = mesh->addJoint(nullptr);
      joint->Name = o.name.c_str();
      for (int k = 0; k < kkeys; k++) {
        float position[3], q[4];
        keyof(i, k, position, q);
        scene::ISkinnedMesh::SPositionKey *pk = mesh->addPositionKey(joint);
        pk->frame = static_cast<f32>(k);
        pk->position = core::vector3df(position[0], position[1], position[2]);
        scene::ISkinnedMesh::SRotationKey *rk = mesh->addRotationKey(joint);
        rk->frame = static_cast<f32>(k);
        rk->rotation = core::quaternion(q[0], q[1], q[2], q[3]);
      }
      joint->LocalMatrix.setTranslation(core::vector3df(0, o.pos[1], 0));
      for (u32 v = 0; v < o.points.size(); v++) {
        scene::ISkinnedMesh::SWeight *w = mesh->addWeight(joint);
        w->buffer_id = static_cast<u16>(i);
        w->vertex_id = v;
        w->strength = 1.0f;
      }
    }
    // Called after the keys and weights are in, since it prepares the joints and the skinning data
    // from them.
    mesh->finalize();
    meshes.push_back(mesh);
  }
  float frame = 0;
  for (auto _ : state) {
    // The same step as the skin counter in units of a key. 37/256 is exact in a float, so frame
    // equals count / 256 on each iteration, wrap included.
    frame += 37.0f / 256.0f;
    if (frame >= kkeys - 1) frame -= kkeys - 1;
    for (scene::ISkinnedMesh *mesh : meshes) {
      // animateMesh only poses the joints; skinMesh then moves the vertices by them, so the order
      // matters.
      mesh->animateMesh(frame, 1.0f);
      mesh->skinMesh();
    }
    benchmark::DoNotOptimize(meshes[0]->getMeshBuffer(0)->getPosition(0).X);
  }
  state.SetItemsProcessed(state.iterations() * kinstances * kparts * kpoints);
  // The caller owns a reference to each created mesh and releases it before the device goes.
  for (scene::ISkinnedMesh *mesh : meshes) mesh->drop();
  device->drop();
}
BENCHMARK(BM_IrrlichtSkinnedMesh)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  // The names must match the registered functions. Irrlicht's time is on top, so a result above 1
  // means the skins take less time.
  return vk_bench_ratiomain(argc, argv, "BM_IrrlichtSkinnedMesh", "BM_SkinProcess",
                            "Irrlicht animateMesh + skinMesh / skin process time ratio (50 instances): %.2f\n");
}
