// Materials and render geometry.
// Upload: 64 materials of 256 x 256 (32-bit pictures) made into software textures with their mip
// chains down to one texel (the 16-bit texture type generated from each picture at every level),
// beside Mesa's llvmpipe on one thread taking the same pictures with glTexImage2D into RGB565
// textures and building their chains with glGenerateMipmap.
// Geometry: a GEOM file of 100,000 vertices (one mesh, one list of triangles) loaded and freed,
// beside assimp reading the same triangles as a binary PLY file.
// Prints the reference's time over the engine's for each.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../tests/tools/chunk3dtool.h"
#include "bench_mesa.h"
#include "bench_ratio.h"
#include "bitmap/vk_bitmap.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_stream.h"
#include "render/vk_rendertexture.h"
#include "screen/vk_screen.h"

namespace {

// Times two pairs of loops, both sides of a pair working from the same seeded data. picture()
// feeds the upload pair: the engine fixture copies the pictures into bitmaps once, and the Mesa
// side prepares its own in memory before its loop starts. gridtriangles() feeds the loading pair,
// which write their files under /tmp first and then time only reading and freeing. main names the
// two pairs for the ratio printer.
constexpr int kmaterials = 64, kedge = 256, kvertices = 100000;

// A picture per material: smooth colour ramps with some noise (bytes alpha, red, green, blue).
std::vector<uint8_t> picture(int index) {
  // Seeding with the index makes the noise repeatable, so separate calls for one material return
  // identical bytes.
  std::mt19937 random(static_cast<unsigned>(index));
  std::vector<uint8_t> p(static_cast<size_t>(kedge) * kedge * 4);
  for (int y = 0; y < kedge; y++)
    for (int x = 0; x < kedge; x++) {
      uint8_t *t = &p[(static_cast<size_t>(y) * kedge + x) * 4];
      t[0] = 255;
      // The cast keeps the low eight bits, so a ramp wraps instead of stopping at 255: with index
      // 1, x = 255 gives 258, stored as 2.
      t[1] = static_cast<uint8_t>(x + index * 3);
      t[2] = static_cast<uint8_t>(y + (random() & 15));
      t[3] = static_cast<uint8_t>((x ^ y) + index);
    }
  return p;
}

struct engine {
  vk_texternplugin *table;
  std::vector<vk_tmaterial3d> materials;
  engine() : materials(kmaterials) {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 256 << 20, nullptr);
    vk_sys_setdebugmode(0);
    vk_stream_install();
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_eng3d_install(0, 1000);
    for (int i = 0; i < kmaterials; i++) {
      const std::string name = "benchtexture" + std::to_string(i);
      vk_tbitmap *b = vk_bitmap_create(name.c_str(), kedge, kedge, 32);
      const std::vector<uint8_t> p = picture(i);
      // Copies 256 * 256 * 4 = 262,144 bytes, so the bitmap has to keep the same edge and 32 bits
      // per pixel as picture().
      std::copy(p.begin(), p.end(), static_cast<uint8_t *>(vk_bitmap_getpicture(b)));
      materials[i].bitmap = b;
      vk_material3d_setmipmap(&materials[i], 1);
    }
  }
  // The unload comes first because the materials still point at the bitmaps freed next. It also
  // meets materials that the upload loop has already unloaded and, in the geometry benchmark, ones
  // that were never loaded, so it has to accept both.
  ~engine() {
    vk_render_softrender3dunloadmaterial(kmaterials, materials.data());
    for (vk_tmaterial3d &m : materials) vk_bitmap_free(m.bitmap);
    vk_eng3d_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_driver_stop(table);
  }
};

void BM_EngineUpload(benchmark::State &state) {
  engine e;
  for (auto _ : state) {
    // Load and unload are both timed, as glDeleteTextures is on the Mesa side, so the two loops
    // cover a texture's whole life.
    vk_render_softrender3dloadmaterial(kmaterials, e.materials.data());
    benchmark::DoNotOptimize(e.materials[kmaterials - 1].handle3d);
    vk_render_softrender3dunloadmaterial(kmaterials, e.materials.data());
  }
  state.SetItemsProcessed(state.iterations() * kmaterials);
}
BENCHMARK(BM_EngineUpload)->Unit(benchmark::kMillisecond);

void BM_MesaUpload(benchmark::State &state) {
  vk_benchmesa mesa(16, 16);
  // Without a context no GL call can work, so the run is marked as skipped and left before the
  // timing loop.
  if (!mesa.ok) {
    state.SkipWithError("no surfaceless llvmpipe context");
    return;
  }
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < kmaterials; i++) {
    std::vector<uint8_t> p = picture(i);
    for (size_t k = 0; k < p.size(); k += 4) std::swap(p[k], p[k + 3]), std::swap(p[k + 1], p[k + 2]);  // RGBA bytes
    pictures.push_back(std::move(p));
  }
  GLuint names[kmaterials];
  for (auto _ : state) {
    glGenTextures(kmaterials, names);
    for (int i = 0; i < kmaterials; i++) {
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, kedge, kedge, 0, GL_RGBA, GL_UNSIGNED_BYTE, pictures[i].data());
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    // GL may queue commands and return early; waiting here charges the uploads and mip chains to
    // the pass that asked for them.
    glFinish();
    glDeleteTextures(kmaterials, names);
  }
  state.SetItemsProcessed(state.iterations() * kmaterials);
}
BENCHMARK(BM_MesaUpload)->Unit(benchmark::kMillisecond);

// The same triangles for both readers: a grid of points, each triangle's three corners.
std::vector<chunk3dtool::vertex> gridtriangles() {
  std::vector<chunk3dtool::vertex> v;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> height(-1, 1);
  // Stops while a whole triangle still fits: 33,333 triangles give 99,999 vertices, one short of
  // kvertices. Triangle i stands in column i % 300 and row i / 300, so the last one, 33,332, is in
  // column 32 of row 111.
  for (int i = 0; static_cast<int>(v.size()) + 3 <= kvertices; i++) {
    const float x = static_cast<float>(i % 300), z = static_cast<float>(i / 300);
    for (int k = 0; k < 3; k++) {
      chunk3dtool::vertex c;
      c.face = i;
      c.pointface = k;
      // Each corner gets a point number of its own and none is shared: corner 1 of triangle 2 is
      // point 7.
      c.point = 3 * i + k;
      // Corner 1 moves one unit along x and corner 2 one unit along z, which makes a right
      // triangle in plan with random heights.
      c.x = x + (k == 1 ? 1.0f : 0.0f);
      c.y = height(random);
      c.z = z + (k == 2 ? 1.0f : 0.0f);
      c.u = c.x / 300.0f;
      c.v = c.z / 300.0f;
      v.push_back(c);
    }
  }
  return v;
}

std::string writegeom(const std::vector<chunk3dtool::vertex> &v) {
  chunk3dtool::geometry g;
  chunk3dtool::mesh m;
  // Vertices come in threes, so the count divides exactly: 99,999 / 3 = 33,333 faces.
  m.nbface = static_cast<int>(v.size() / 3);
  m.nbtriangle = m.nbface;
  chunk3dtool::facelist l;
  l.render = 12;
  l.triangles = v;
  m.lists.push_back(l);
  g.meshes.push_back(m);
  const chunk3dtool::bytes b = chunk3dtool::geom(g);
  const std::string path = "/tmp/bench_material3d.geo";
  // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
  // closed before the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  return path;
}

// Binary PLY: positions, texture coordinates and colours per vertex, and the triangles.
std::string writeply(const std::vector<chunk3dtool::vertex> &v) {
  const std::string path = "/tmp/bench_material3d.ply";
  std::ofstream out(path, std::ios::binary);
  // The property order here has to match the writes below: five floats and four bytes make 24
  // bytes a vertex, and one count byte with three 32-bit indices makes 13 bytes a face. Values are
  // written as they lie in memory, so the declared byte order holds only on a little-endian
  // machine.
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << v.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty float s\nproperty float t\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
         "element face "
      << v.size() / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const chunk3dtool::vertex &c : v) {
    const float f[5] = {c.x, c.y, c.z, c.u, c.v};
    out.write(reinterpret_cast<const char *>(f), sizeof f);
    const uint8_t rgba[4] = {255, 255, 255, 255};
    out.write(reinterpret_cast<const char *>(rgba), 4);
  }
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    const uint8_t three = 3;
    // Indices simply run on, since no vertex is shared: the second triangle is 3, 4, 5.
    const int32_t idx[3] = {static_cast<int32_t>(i), static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 2)};
    out.write(reinterpret_cast<const char *>(&three), 1);
    out.write(reinterpret_cast<const char *>(idx), sizeof idx);
  }
  return path;
}

void BM_EngineGeomLoad(benchmark::State &state) {
  engine e;
  const std::string path = writegeom(gridtriangles());
  for (auto _ : state) {
    vk_tgeom *g = vk_geom_load(path.c_str());
    // SkipWithError does not leave the loop by itself, so the break is needed, and it also keeps a
    // null pointer from reaching vk_geom_free.
    if (g == nullptr) {
      state.SkipWithError("the GEOM file did not load");
      break;
    }
    vk_geom_free(g);
  }
}
BENCHMARK(BM_EngineGeomLoad)->Unit(benchmark::kMillisecond);

void BM_AssimpPlyLoad(benchmark::State &state) {
  const std::string path = writeply(gridtriangles());
  for (auto _ : state) {
    Assimp::Importer importer;
    // The flags are 0, so no post-processing is added to the reading. The importer owns the scene
    // and is built anew in each pass, which puts freeing the scene inside the timing as well.
    const aiScene *scene = importer.ReadFile(path, 0);
    if (scene == nullptr || scene->mNumMeshes == 0) {
      state.SkipWithError("assimp did not read the PLY file");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
  }
}
BENCHMARK(BM_AssimpPlyLoad)->Unit(benchmark::kMillisecond);

}  // namespace

// Each entry is a title, the benchmark whose time is divided and the one it is divided by, so a
// figure above 1 means the engine is faster. The names have to match the registered functions.
int main(int argc, char **argv) {
  return vk_bench_ratiopairsmain(argc, argv,
                                 {{"upload of 64 materials of 256 x 256 with mip chains: Mesa / engine", "BM_MesaUpload",
                                   "BM_EngineUpload"},
                                  {"load of 100,000 vertices: assimp (PLY) / engine (GEOM)", "BM_AssimpPlyLoad",
                                   "BM_EngineGeomLoad"}});
}
