// Test support of world display and collision: closed boxes (the rooms whose inside the sector
// search tests), worlds of rooms in a row along -z with door portals, and a fixture with the
// recorder's engine, the octree module and the worker pool installed.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core/vk_thread.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3dintern.h"
#include "eng3d/vk_scn3dsector.h"
#include "file/vk_stream.h"
#include "render/vk_renderrecorder.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace vk_worlddisplaytest {

// A box of half sizes h around c: eight points, six two-sided quads turned outwards (each
// counter-clockwise seen from outside), collision id 1; the sphere encloses it unless given.
inline chunk3dtool::scenobject box(const std::string &name, float cx, float cy, float cz, float hx, float hy, float hz,
                                   float sphere = -1.0f) {
  chunk3dtool::scenobject o;
  o.name = name;
  o.pos[0] = cx;
  o.pos[1] = cy;
  o.pos[2] = cz;
  o.size[0] = hx;
  o.size[1] = hy;
  o.size[2] = hz;
  o.sphere = sphere >= 0 ? sphere : std::sqrt(hx * hx + hy * hy + hz * hz);
  o.collisionid = 1;
  for (int i = 0; i < 8; i++) o.points.push_back({i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
  const int quads[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
  for (const auto &q : quads) {
    chunk3dtool::scenface f;
    f.nbpoint = 4;
    f.flag = vk_obj3dface_flagtwosided;
    f.firstpointface = static_cast<int>(o.pointfaces.size());
    o.faces.push_back(f);
    for (int i : q) {
      chunk3dtool::scenpointface p;
      p.pointindex = i;
      o.pointfaces.push_back(p);
    }
  }
  return o;
}

// A square of half size h facing the z axis, two-sided (a door, a wall panel).
inline chunk3dtool::scenobject panel(const std::string &name, float x, float y, float z, float h) {
  chunk3dtool::scenobject o = chunk3dtool::quadobject(name, x, y, z, h);
  for (auto &f : o.faces) f.flag = vk_obj3dface_flagtwosided;
  o.collisionid = 1;
  return o;
}

// A sector of the given objects, all roots, one octree node over everything.
inline chunk3dtool::worldsector sector(const std::string &name, const std::vector<chunk3dtool::scenobject> &objects) {
  chunk3dtool::worldsector s;
  s.scn.name = name;
  s.scn.objects = objects;
  s.tree.nodes.resize(1);
  s.tree.nodes[0].size[0] = s.tree.nodes[0].size[1] = s.tree.nodes[0].size[2] = 1000.0f;
  s.tree.nodes[0].sphere = 1800.0f;
  for (int i = 0; i < static_cast<int>(objects.size()); i++) {
    s.scn.roots.push_back(i);
    s.tree.nodes[0].include.push_back(i);
  }
  return s;
}

// Rooms in a row: room i spans z from -20 i to -20 (i + 1) (x and y from -10 to 10), its object 0
// the room's box, object 1 a panel on its far wall, object 2 the door (a panel of half size 3) to
// room i + 1 with a portal through it, and from room 1 on object 3 a door back with a portal.
inline chunk3dtool::world rooms(int n) {
  chunk3dtool::world w;
  w.name = "rooms";
  for (int i = 0; i < n; i++) {
    const float zfar = -20.0f * (i + 1);
    std::vector<chunk3dtool::scenobject> o = {box("room" + std::to_string(i), 0, 0, zfar + 10.0f, 10, 10, 10),
                                              panel("wall" + std::to_string(i), 6, 5, zfar + 0.5f, 2),
                                              panel("door" + std::to_string(i), 0, 0, zfar, 3)};
    if (i > 0) o.push_back(panel("back" + std::to_string(i), 0, 0, zfar + 20.0f, 3));
    w.sectors.push_back(sector("room" + std::to_string(i), o));
    if (i + 1 < n) w.sectors.back().portals.push_back({i + 1, 2});
    if (i > 0) w.sectors.back().portals.push_back({i - 1, 3});
  }
  return w;
}

}  // namespace vk_worlddisplaytest

class WorldDisplayTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_stream_install();
    vk_octree_install();
    vk_thread_install();
  }
  void TearDown() override {
    vk_scn3dintern::setnbcore(0);
    vk_scn3d_setsectortests(nullptr);
    vk_thread_uninstall();
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    VkRenderTest::TearDown();
  }
  vk_tworld3d *load(const chunk3dtool::world &w) {
    std::string path = vk_testmaterial::cachedirectory() + "/display.wld";
    const chunk3dtool::bytes b = chunk3dtool::wrld(w);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    vk_tworld3d *world = nullptr;
    std::string printed = vk_test_capture([&] { world = vk_world3d_load(path.c_str(), nullptr); });
    EXPECT_EQ(printed, "");
    return world;
  }
  // One frame from the camera: start, end with flagdisplay 1.
  static void frame(vk_tworld3d *w, float x, float y, float z, int ax = 0, int ay = 0, int az = 0, int counter = 1) {
    vk_world3d_setcamera(w, x, y, z, ax, ay, az);
    vk_world3d_startdisplay(w, counter);
    vk_world3d_enddisplay(w, 1);
  }
  static std::string rendered(vk_tworld3d *w) {
    std::string s;
    for (int i = 0; i < vk_world3d_getnbsector(w); i++) s += vk_world3d_issectorrendered(w, i) ? '2' : '0';
    return s;
  }
  static std::string considered(vk_tworld3d *w) {
    std::string s;
    for (int i = 0; i < vk_world3d_getnbsector(w); i++) s += (vk_world3d_getindexedsector(w, i)->flag & 1) ? '1' : '0';
    return s;
  }
  static int vertices() {
    int n = 0;
    for (const auto &c : vk_renderrecorder::log) n += c.hook == hookvertex;
    return n;
  }
};
