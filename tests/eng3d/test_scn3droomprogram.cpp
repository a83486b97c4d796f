// The room program (fixtures/scn3droom.txt, assembled with pimasm) run by the engine executable on
// a room that assimp converted from an OBJ file (scenefromasset): it installs the room, lights it
// each frame, rolls a sphere and slides a cylinder through it, inserts a clip, copies and merges.
// In console mode and in "gdi" and "opengl1" windows it prints the lines and checksums of this
// test's own calls, and the windows show its draw buffer. The same calls drawn in an "opengl1"
// window through the driver, with the installed room's static or dynamic driver geometry, give the
// software frames but for pixels in the software rasterizer's edge band.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testkinds.h"
#include "common/vk_testnomesa.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_scn3droomtest.h"
#include "eng3d/vk_windowprogramtest.h"
#include "render/vk_rendermesareplay.h"

namespace {

using vk_eng3dprogram::printed;

class Scn3dRoomProgramTest : public VkScn3dTest {
 protected:
  void TearDown() override {
    vk_test_setkind("console", 320, 240);
    vk_scratchbuffer_purge();
    VkScn3dTest::TearDown();
  }
  // The room converted at test time where the converter is built, else a copy of the kept
  // conversion.
  std::string roomfile() {
#if defined(VK_TEST_SCENEFROMASSET)
    const std::string dir = vk_testmaterial::cachedirectory();
    const std::string obj = dir + "/scn3droom.obj", scn = dir + "/scn3droom.scn";
    std::ofstream(obj) << vk_scn3droom::roomobj();
    std::remove(scn.c_str());
    const std::string command = std::string(VK_TEST_SCENEFROMASSET) + " " + obj + " " + scn;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(obj.c_str());
    return scn;
#else
    // A copy: every test removes the file it was given.
    const std::string scn = vk_testmaterial::cachedirectory() + "/scn3droom.scn";
    std::ofstream(scn, std::ios::binary) << vk_scn3droom::readfile(vk_scn3droom::fixturefile());
    return scn;
#endif
  }
};

#if defined(VK_TEST_SCENEFROMASSET)
// The kept conversion is what scenefromasset makes of the room today; its cells are the OBJ's
// objects, coloured by their vertices.
TEST_F(Scn3dRoomProgramTest, TheKeptRoomIsTheConvertersOutput) {
  const std::string scn = roomfile();
  const std::string converted = vk_scn3droom::readfile(scn);
  ASSERT_FALSE(converted.empty());
  EXPECT_TRUE(converted == vk_scn3droom::readfile(vk_scn3droom::fixturefile()))
      << "fixtures/scn3droom.scn is not the conversion of the room: convert vk_scn3droom::roomobj(), written as "
         "scn3droom.obj, with scenefromasset into it";
  vk_tscn3d *scene = vk_scn3d_load(scn.c_str());
  ASSERT_NE(scene, nullptr);
  const char *names[] = {"floor", "ceiling", "walls", "pillar", "crate"};
  const int faces[] = {48, 48, 64, 18, 10};
  ASSERT_EQ(vk_scn3d_getnbobj3d(scene), 5);
  for (int i = 0; i < 5; i++) {
    vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
    EXPECT_STREQ(o->name, names[i]);
    EXPECT_EQ(vk_obj3d_getnbface(o), faces[i]) << names[i];
  }
  // The crate's first corner: 0.6, 0.35, 0.15 at full shade.
  const vk_tobj3d *crate = vk_scn3d_getindexedobj3d(scene, 4);
  EXPECT_EQ(crate->pointface[0].colorsrc[1], 153);
  EXPECT_EQ(crate->pointface[0].colorsrc[2], 89);
  EXPECT_EQ(crate->pointface[0].colorsrc[3], 38);
  vk_scn3d_free(scene);
  std::remove(scn.c_str());
}
#endif

TEST_F(Scn3dRoomProgramTest, ConsoleRunEqualsTheNativeCalls) {
  const std::string scn = roomfile();
  const std::string program = vk_windowprogram::assemble("eng3d", "scn3droom");
  ASSERT_FALSE(program.empty());
  const vk_scn3droom::result native = vk_scn3droom::native(scn);
  ASSERT_EQ(native.crcs.size(), 5u) << native.lines;
  vk_windowprogram::result r = vk_windowprogram::run(program, "console", {scn}, 320, 240);
  EXPECT_EQ(r.exitcode, 0) << r.output;
  EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
  EXPECT_EQ(vk_scn3droom::printedlines(r.output), native.lines);
  // What the calls did: every frame differs (the camera turns, the light moves, the copy and the
  // clip's key are drawn), the sphere met the crate and the cylinder stopped one radius before the
  // pillar's face at z = -38, the registers naming the last contact.
  for (size_t i = 0; i + 1 < native.crcs.size(); i++) EXPECT_NE(native.crcs[i], native.crcs[i + 1]) << i;
  const std::string &out = native.lines;
  EXPECT_NE(out.find("sphere hit: 1\nsphere object: 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cylinder hit: 1\ncylinder object: 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cylinder z: -37.00000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("register type: 6\nregister object: 3\nregister face: 2\nregister x: 9.00000\nregister z: -38.00000\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(printed(out, "cells"), "5");
  EXPECT_EQ(printed(out, "copy clip"), "2");
  EXPECT_EQ(printed(out, "clip length"), "3");  // the crate's key, then the copy's two
  EXPECT_EQ(printed(out, "camera keys"), "1");
  EXPECT_EQ(printed(out, "merged faces"), "28");
  EXPECT_EQ(printed(out, "copy cells"), "5");
  std::remove(scn.c_str());
}

TEST_F(Scn3dRoomProgramTest, WindowsRoomProgramPrintsTheNativeLinesInEveryKind) {
  VK_NEED_WINDOWSERVER();
  const std::string scn = roomfile();
  const std::string program = vk_windowprogram::assemble("eng3d", "scn3droom");
  ASSERT_FALSE(program.empty());
  const vk_scn3droom::result native = vk_scn3droom::native(scn);
  ASSERT_EQ(native.crcs.size(), 5u);
  for (const std::string &out : vk_windowprogram::checkkinds(program, "scn3droom", {scn}, 320, 240, native.crcs))
    EXPECT_EQ(vk_scn3droom::printedlines(out), native.lines);
  std::remove(scn.c_str());
}

// The room's render geometry, as a converter of the engine's scenes lays it out: per cell one
// mesh of one face list (Gouraud, the scene's material 0) of the cell's triangles, each vertex
// carrying the colour an unlit frame draws (its face point's source colour times its face's) and
// its point in the cell's frame.
chunk3dtool::geometry geometryof(vk_tscn3d *scene) {
  chunk3dtool::geometry g;
  for (int i = 0; i < vk_scn3d_getnbobj3d(scene); i++) {
    const vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
    chunk3dtool::mesh m;
    m.obj = i;
    m.nbface = m.nbtriangle = o->nbface;
    chunk3dtool::facelist list;
    list.render = vk_render_gour;
    list.material = 0;
    for (int f = 0; f < o->nbface; f++)
      for (int k = 0; k < 3; k++) {
        const vk_tobj3dpointface &pf = o->pointface[o->face[f].firstpointface + k];
        const vk_tvector3 &p = o->pointsrc3d[pf.pointindex];
        chunk3dtool::vertex v = vk_eng3dprogram::geomvertex(k ? 1 : 0, f, k, pf.pointindex);
        v.x = p.x, v.y = p.y, v.z = p.z;
        // The colour drawn: the face point's times the face's.
        const uint8_t *face = o->face[f].color[0];
        v.a = pf.colorsrc[0] * face[0] / 256, v.r = pf.colorsrc[1] * face[1] / 256;
        v.g = pf.colorsrc[2] * face[2] / 256, v.b = pf.colorsrc[3] * face[3] / 256;
        list.triangles.push_back(v);
      }
    m.lists = {list};
    g.meshes.push_back(m);
  }
  return g;
}

// The room given a plain material (the geometry's face lists name one) and its geometry.
void withgeometry(vk_tscn3d *scene) {
  vk_material3d_arrayinsert(&scene->nbmaterial3d, &scene->material3d, vk_bitmap_create("plain", 16, 16, 16));
  const std::string file = vk_testmaterial::cachedirectory() + "/scn3droom.geo";
  vk_eng3dprogram::writefile(file, chunk3dtool::geom(geometryof(scene)));
  vk_scn3d_setgeom(scene, vk_geom_load(file.c_str()));
  std::remove(file.c_str());
}

// The calls' frames drawn on the software path in the console, with the outlines of every face
// they drew (the same display through the recorder's hooks), and drawn in an "opengl1" window
// through the driver with the room's driver geometry: where a pixel differs by more than two steps
// (the floating-point path's Gouraud kernels and dither), it lies within the edge band of a face's
// outline. Lit cells are drawn from the dynamic geometry's live colours, or emitted when they are
// static; the unlit last frame draws the room's cells from the static geometry.
TEST_F(Scn3dRoomProgramTest, WindowsDriverGeometryDrawsTheSoftwareFramesWithinTheEdgeBand) {
  if (vk_test_nomesa()) GTEST_SKIP() << kvk_test_mesaskipreason;
  if (!vk_test_hasdisplay()) GTEST_SKIP() << "no display";
  using namespace vk_mesatest;
  const std::string scn = roomfile();
  std::vector<std::vector<uint16_t>> software;
  std::vector<std::vector<std::vector<point2>>> polygons;
  vk_scn3droom::result console = vk_scn3droom::native(scn);
  ASSERT_EQ(console.crcs.size(), 5u);
  vk_test_setkind("console", 320, 240);
  vk_scn3droom::calls(scn, 0, [&](int, vk_tscn3d *scene) {
    const uint16_t *buffer = static_cast<const uint16_t *>(vk_screen_getbuffer());
    software.emplace_back(buffer, buffer + 320 * 240);
    vk_teng3drenderhooks recorder = vk_renderrecorder::hooks();
    vk_eng3d_setrenderhooks(&recorder);
    vk_renderrecorder::log.clear();
    vk_eng3d_begin3d();
    vk_scn3d_display(scene);
    vk_eng3d_end3d();
    vk_eng3d_setrenderhooks(nullptr);
    polygons.push_back(outlines(vk_renderrecorder::passes()));
    vk_renderrecorder::log.clear();
  }, withgeometry);
  ASSERT_EQ(software.size(), 5u);
  const struct {
    const char *name;
    int flag;
    bool staticgeom, dynamicgeom;
  } cases[] = {
      {"static geometry", vk_eng3d_flaghardwarestaticgeom, true, false},
      {"dynamic geometry", vk_eng3d_flaghardwaredynamicgeom, false, true},
      // Every cell drivable is static: the dynamic upload holds none of them.
      {"both", vk_eng3d_flaghardwarestaticgeom | vk_eng3d_flaghardwaredynamicgeom, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vk_test_setkind("opengl1", 320, 240)) << "no \"opengl1\" window";
    std::vector<std::vector<uint16_t>> hardware;
    int engineflag = 0;
    bool staticheld = true, dynamicheld = true, marked = true;
    vk_tscn3d *room = nullptr;
    auto shown = [&](int, vk_tscn3d *scene) {
      hardware.push_back(vk_test_kindframe("opengl1", 320, 240));
      engineflag = vk_eng3d_getflag();
      // The copy starts without driver geometry (and has none of its own to upload).
      const bool copy = scene != room;
      staticheld = staticheld && (vk_scn3d_getstaticgeomhandle(scene) != nullptr) == (c.staticgeom && !copy);
      dynamicheld = dynamicheld && (vk_scn3d_getdynamicgeomhandle(scene) != nullptr) == (c.dynamicgeom && !copy);
      // The room's cells are marked for the geometry that holds them (static where it is loaded).
      for (int i = 0; !copy && i < vk_scn3d_getnbobj3d(scene); i++) {
        vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
        marked = marked && vk_obj3d_isstaticgeom(o) == (c.flag & vk_eng3d_flaghardwarestaticgeom ? 1 : 0) &&
                 vk_obj3d_isdynamicgeom(o) == (c.flag == vk_eng3d_flaghardwaredynamicgeom ? 1 : 0);
      }
    };
    vk_scn3droom::result r = vk_scn3droom::calls(scn, vk_eng3d_flaghardwarerender | c.flag, shown, [&](vk_tscn3d *scene) {
      room = scene;
      withgeometry(scene);
    });
    EXPECT_TRUE(engineflag & vk_eng3d_flaghardwarerender) << engineflag;
    EXPECT_TRUE(staticheld) << "the static geometry handle";
    EXPECT_TRUE(dynamicheld) << "the dynamic geometry handle";
    EXPECT_TRUE(marked) << "the cells' geometry marks";
    // The queries and edits print the same lines on either path (the checksums aside).
    auto withoutcrcs = [](const std::string &lines) {
      std::string kept;
      std::istringstream s(lines);
      for (std::string l; std::getline(s, l);)
        if (l.rfind("scn3droom crc: ", 0) != 0) kept += l + "\n";
      return kept;
    };
    EXPECT_EQ(withoutcrcs(r.lines), withoutcrcs(console.lines));
    ASSERT_EQ(hardware.size(), 5u);
    for (size_t i = 0; i < hardware.size(); i++) {
      SCOPED_TRACE(i);
      int pixels = 0, differing = 0, worst = 0;
      double band = 0;
      std::string where;
      for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
          const uint16_t s = software[i][y * 320 + x], g = hardware[i][y * 320 + x];
          pixels++;
          const int d = stepdiff(s, g);
          if (d <= 2) continue;
          differing++;
          const double b = nearestband(polygons[i], x, y);
          band = std::max(band, b);
          worst = std::max(worst, d);
          if (b > 1.0 && where.size() < 200) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      EXPECT_EQ(where, "") << "pixels that differ outside the edge band";
      // Measured on Mesa's llvmpipe: 290 to 440 pixels a frame, all within 0.6 of the band.
      EXPECT_LT(differing, pixels / 50);
      printf("%s, frame %zu: %d pixels differ by more than 2 steps, all within %.2f of the edge band, worst %d steps\n",
             c.name, i, differing, band, worst);
    }
  }
  vk_test_setkind("console", 320, 240);
  std::remove(scn.c_str());
}

}  // namespace
