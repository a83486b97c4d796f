// Cells made from meshes that assimp generates (a cube, a sphere, and a floor that passes
// through the near plane z = 1) drawn on every path of a frame: the engine executable's scene
// program (fixtures/scn3dscene.txt) prints the software frame's checksum pinned here in console
// mode and shows that frame in "gdi" and "opengl1" windows; and the hooks' log of the same frame
// drawn in this process, replayed into Mesa (llvmpipe on one thread), gives the software frame
// but for pixels within the edge band of a polygon (the software rasterizer truncates each edge's
// x at the top of a row, GL samples pixel centres).
#if defined(VK_TEST_ASSIMP)

#include <assimp/StandardShapes.h>
#include <assimp/scene.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/vk_dsp.h"
#include "eng3d/vk_eng3dprogramtest.h"
#include "eng3d/vk_windowprogramtest.h"
#include "render/vk_rendermesareplay.h"
#include "render/vk_rendersoft.h"
#include "tools/assetmesh.h"

namespace {

using namespace vk_mesatest;

enum { SX = 320, SY = 240 };

// A cell of the triangles assimp generated (one node, one mesh), placed at the centre of its
// points' box, each face flat in a colour of its own.
chunk3dtool::scenobject cellof(const char *name, const std::vector<aiVector3D> &triangles) {
  aiScene scene;
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh *[1] { Assimp::StandardShapes::MakeMesh(triangles, 3) };
  scene.mRootNode = new aiNode(name);
  scene.mRootNode->mNumMeshes = 1;
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  chunk3dtool::scenobject o = assetmesh::centred(assetmesh::nodeobject(&scene, scene.mRootNode));
  for (size_t f = 0; f < o.faces.size(); f++) {
    const uint8_t c[4] = {255, static_cast<uint8_t>(60 + f * 53 % 190), static_cast<uint8_t>(60 + f * 97 % 190),
                          static_cast<uint8_t>(60 + f * 31 % 190)};
    for (int k = 0; k < 4; k++) o.faces[f].color[0][k] = c[k];
    o.faces[f].render[0] = vk_render_flat;
  }
  return o;
}

std::vector<aiVector3D> moved(std::vector<aiVector3D> points, float scale, aiVector3D to) {
  for (aiVector3D &p : points) p = p * scale + to;
  return points;
}

// A cube turned on two axes, 9 units across, 40 ahead of the camera.
std::vector<aiVector3D> cube() {
  std::vector<aiVector3D> points;
  Assimp::StandardShapes::MakeHexahedron(points);
  aiMatrix4x4 turn, about;
  aiMatrix4x4::RotationY(0.6f, turn);
  aiMatrix4x4::RotationX(0.4f, about);
  for (aiVector3D &p : points) p = about * (turn * p);
  return moved(points, 9.0f, aiVector3D(-3, 2, -40));
}

// A sphere of radius 12 (the icosahedron divided twice: 320 triangles).
std::vector<aiVector3D> sphere() {
  std::vector<aiVector3D> points;
  Assimp::StandardShapes::MakeSphere(2, points);
  return moved(points, 12.0f, aiVector3D(5, -1, -45));
}

// A floor 8 units below the eye from 30 behind the camera to 300 ahead, in squares of two
// triangles facing up: it crosses the near plane.
std::vector<aiVector3D> floorplane() {
  std::vector<aiVector3D> points;
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 8; j++) {
      float x0 = -60 + 20.0f * i, x1 = x0 + 20, z0 = 30 - 41.25f * j, z1 = z0 - 41.25f;
      aiVector3D a(x0, -8, z0), b(x1, -8, z0), c(x1, -8, z1), d(x0, -8, z1);
      points.insert(points.end(), {a, b, c, a, c, d});
    }
  return points;
}

chunk3dtool::scene sceneof(const chunk3dtool::scenobject &o) {
  chunk3dtool::scene s;
  s.objects = {o};
  s.roots = {0};
  s.camera = {chunk3dtool::scenkey()};  // at the origin, looking down -z
  return s;
}

// The recorder's hooks passing every call on to the software renderer.
struct forward {
  static void start() { vk_renderrecorder::start(), vk_render_softrender3dstart(); }
  static void stop() { vk_renderrecorder::stop(), vk_render_softrender3dstop(); }
  static void shader(vk_tmaterial3d *m, int render, int mode) {
    vk_renderrecorder::shader(m, render, mode), vk_render_softrender3dshader(m, render, mode);
  }
  static void begin(int n) { vk_renderrecorder::begin(n), vk_render_softrender3dbegin(n); }
  static void vertex(float x, float y, float z, float a, float r, float g, float b, float u, float v) {
    vk_renderrecorder::vertex(x, y, z, a, r, g, b, u, v);
    vk_render_softrender3dvertex(x, y, z, a, r, g, b, u, v);
  }
  static void end() { vk_renderrecorder::end(), vk_render_softrender3dend(); }
  static void flush() { vk_renderrecorder::flush(), vk_render_softscreenflush3d(); }
  static void clear() { vk_renderrecorder::clear(), vk_render_softrender3dclearscreen(); }
};

// One frame of the scene program drawn here on a console screen, the hooks logged on the way:
// the draw buffer (empty when the scene did not load); whether the cell crossed the depth limits.
std::vector<uint16_t> loggedframe(const std::string &scenefile, bool *clipz) {
  vk_eng3dprogram::consolescreen();
  vk_eng3d_install(0, 1000);
  vk_eng3d_setclipping(0, SX - 1, 0, SY - 1, 32767);
  vk_eng3d_setfov(1800);
  vk_teng3drenderhooks h = vk_renderrecorder::hooks();
  h.render3dstart = forward::start;
  h.render3dstop = forward::stop;
  h.render3dshader = forward::shader;
  h.render3dbegin = forward::begin;
  h.render3dvertex = forward::vertex;
  h.render3dend = forward::end;
  h.screenflush3d = forward::flush;
  h.render3dclearscreen = forward::clear;
  vk_eng3d_setrenderhooks(&h);
  vk_renderrecorder::log.clear();
  std::vector<uint16_t> frame;
  if (vk_tscn3d *scene = vk_scn3d_load(scenefile.c_str())) {
    vk_scn3d_install(scene);
    vk_scn3d_addcount(scene, 1);
    vk_eng3d_setbackgroundcolor(20, 30, 60);
    vk_eng3d_clearscreen();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    *clipz = (scene->obj3d[0].flag & vk_obj3d_flagclipz) != 0;
    vk_eng3d_end3d();
    const uint16_t *buffer = static_cast<const uint16_t *>(vk_screen_getbuffer());
    frame.assign(buffer, buffer + SX * SY);
    vk_scn3d_uninstall(scene);
    vk_scn3d_free(scene);
  }
  vk_eng3d_setrenderhooks(nullptr);
  vk_eng3d_uninstall();
  return frame;
}

// The one OpenGL context of the process, drawing into a framebuffer of the program's size on
// llvmpipe without threads.
MesaTarget *mesatarget() {
  static MesaTarget *target = [] {
    setenv("LP_NUM_THREADS", "0", 1);
    MesaTarget *t = new MesaTarget;
    if (!t->open(SX, SY)) return static_cast<MesaTarget *>(nullptr);
    return t;
  }();
  return target;
}

class Eng3dMeshTest : public VkScn3dTest {};

TEST_F(Eng3dMeshTest, WindowsAssimpCellsDrawTheSameFrameOnEveryPath) {
  VK_NEED_WINDOWSERVER();
  std::string program = vk_windowprogram::assemble("eng3d", "scn3dscene");
  ASSERT_FALSE(program.empty());
  const struct {
    const char *name;
    std::function<std::vector<aiVector3D>()> mesh;
    int crc;        // of the software frame
    size_t passes;  // drawn: the faces turned to the camera (and the floor's in the window)
    bool nearplane; // the cell crosses the near plane (submitted through the depth clipping)
  } cases[] = {
      {"cube", cube, -2046163908, 6, false},
      {"sphere", sphere, -1826862469, 118, false},
      {"floor", floorplane, 324063914, 86, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string scenefile = write(chunk3dtool::scen(sceneof(cellof(c.name, c.mesh()))), "meshcell.scn");
    // Console: the frame's checksum, the same at frames 20, 40 and 60 (nothing moves).
    std::vector<int> crcs = vk_eng3dprogram::nativescenecrcs(scenefile);
    EXPECT_EQ(crcs, std::vector<int>(3, c.crc));
    // The engine executable in console mode, "gdi" and "opengl1".
    vk_windowprogram::checkkinds(program, "scn3dscene", {scenefile}, SX, SY, std::vector<int>(3, c.crc));
    // The hooks' log of the frame replayed into Mesa.
    bool clipz = false;
    std::vector<uint16_t> soft = loggedframe(scenefile, &clipz);
    ASSERT_EQ(soft.size(), static_cast<size_t>(SX * SY));
    EXPECT_EQ(vk_dsp_getcrc(-1, soft.data(), SX * SY * 2), c.crc);
    const std::vector<vk_trecordedpass> passes = vk_renderrecorder::passes();
    EXPECT_EQ(passes.size(), c.passes);
    EXPECT_EQ(clipz, c.nearplane);
    remove(scenefile.c_str());
    if (vk_test_nomesa()) {
      printf("%s\n", kvk_test_mesaskipreason);
      continue;
    }
    MesaTarget *mesa = mesatarget();
    ASSERT_NE(mesa, nullptr) << "no OpenGL context: " << SDL_GetError();
    // The background 20, 30, 60 cut to the draw buffer's steps.
    const uint16_t background = (20 >> 3) << 11 | (30 >> 2) << 5 | 60 >> 3;
    glClearColor((background >> 11) / 31.0f, ((background >> 5) & 63) / 63.0f, (background & 31) / 31.0f, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(replay(passes, SX, SY)) << "a pass of a render type the replay does not draw";
    std::vector<uint16_t> gl = mesa->read();
    const std::vector<std::vector<point2>> polygons = outlines(passes);
    int drawn = 0, differing = 0;
    double worst = 0;
    for (int y = 0; y < SY; y++)
      for (int x = 0; x < SX; x++) {
        uint16_t s = soft[y * SX + x], g = gl[y * SX + x];
        drawn += s != background;
        if (stepdiff(s, g) <= 1) continue;  // the floating-point path dithers by a step
        differing++;
        double band = nearestband(polygons, x, y);
        worst = std::max(worst, band);
        ASSERT_LE(band, 1.0) << "Mesa differs at " << x << "," << y << ": " << g << ", the frame " << s;
      }
    EXPECT_GT(drawn, 2000);
    printf("%s: %zu passes, %d pixels drawn, %d differing from Mesa, all within %.2f of the edge band\n", c.name,
           passes.size(), drawn, differing, worst);
  }
}

}  // namespace

#endif
