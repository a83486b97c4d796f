// World sector search and collision: the hint and tie rules of the sector search, portal links,
// the sectors a cylinder and a sphere are tested against, the registers after contacts in two
// sectors, worlds without sectors and null worlds, and the sector of each face of a fast
// collision mesh.
#include <gtest/gtest.h>

#include <functional>

#include "core/vk_mem.h"
#include "core/vk_xarray.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_fastcol3dsector.h"
#include "world/vk_worlddisplaytest.h"

namespace {

using namespace vk_worlddisplaytest;
using chunk3dtool::scenobject;

// A world of one sector per list of root objects, no portals.
chunk3dtool::world worldof(const std::vector<std::vector<scenobject>> &sectors) {
  chunk3dtool::world w;
  for (size_t i = 0; i < sectors.size(); i++) w.sectors.push_back(sector("s" + std::to_string(i), sectors[i]));
  return w;
}

TEST_F(WorldDisplayTest, SectorSearch) {
  // Sectors 1 and 2 overlap between x 8 and 12; the spheres of sectors 0 and 3 (radius 20) reach
  // far beyond their small boxes; the point (0, 15, 0) lies 15 from the centres of both.
  chunk3dtool::world d = worldof({{box("a", 0, 0, 0, 2, 2, 2, 20)},
                                  {box("b", 0, 0, 0, 12, 5, 5)},
                                  {box("c", 20, 0, 0, 12, 5, 5)},
                                  {box("d", 0, 30, 0, 2, 2, 2, 20)}});
  vk_tworld3d *w = load(d);
  ASSERT_NE(w, nullptr);
  struct row {
    const char *what;
    int hint;
    float x, y, z;
    int expected;
  } rows[] = {
      {"inside one box", -1, 0, 0, 0, 1},
      {"inside two boxes: the higher index", -1, 10, 0, 0, 2},
      {"inside two boxes: the hint", 1, 10, 0, 0, 1},
      {"a hint outside the sectors counts as none", 7, 10, 0, 0, 2},
      {"a hint of -2 counts as none", -2, 10, 0, 0, 2},
      {"inside beats the hint's sphere", 0, 20, 0, 0, 2},
      {"two spheres at equal distances: the higher index", -1, 0, 15, 0, 3},
      {"two spheres: the nearer centre", -1, 0, 14, 0, 0},
      {"two spheres: the hint", 0, 0, 16, 0, 0},
      {"nowhere", -1, 100, 100, 100, -1},
  };
  for (const row &r : rows) EXPECT_EQ(vk_world3d_testsector(w, r.hint, r.x, r.y, r.z), r.expected) << r.what;
  EXPECT_EQ(vk_world3d_testsector(nullptr, 0, 0, 0, 0), -1);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, SectorLinks) {
  vk_tworld3d *w = load(rooms(4));
  ASSERT_NE(w, nullptr);
  vk_world3d_lockportal(w, 1, 0);
  struct row {
    int src, dst, expected;
  } rows[] = {{0, 1, 1}, {1, 0, 1}, {0, 2, 0}, {2, 0, 0}, {1, 2, 1} /* locked counts */, {2, 2, 1}, {-1, 0, 1},
              {0, -1, 1}, {4, 0, 1}, {0, 4, 1}, {3, 1, 0}};
  for (const row &r : rows) EXPECT_EQ(vk_world3d_issectorlinked(w, r.src, r.dst), r.expected) << r.src << " " << r.dst;
  EXPECT_EQ(vk_world3d_issectorlinked(nullptr, 0, 1), 1);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, CylinderTestsTheSectorsNearThePath) {
  // Rooms 0 to 3 with doors; the cylinder moves from room 0 into room 1 along x = 5 (beside the
  // doors). An obstacle (a panel across the path at z -25) is placed in one sector: only sectors
  // 0, 1 and their portal neighbours (room 2) see it.
  struct row {
    int sector;
    int hit;
  } rows[] = {{1, 1}, {2, 1}, {3, 0}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.sector);
    chunk3dtool::world d = rooms(4);
    // No door panels across the path: open doors.
    for (auto &s : d.sectors)
      for (auto &o : s.scn.objects) o.collisionid = 0;
    scenobject wall = panel("obstacle", 5, 0, -25, 3);
    d.sectors[r.sector].scn.objects.push_back(wall);
    d.sectors[r.sector].scn.roots.push_back(static_cast<int>(d.sectors[r.sector].scn.objects.size()) - 1);
    d.sectors[r.sector].tree.nodes[0].include.push_back(static_cast<int>(d.sectors[r.sector].scn.objects.size()) - 1);
    vk_tworld3d *w = load(d);
    ASSERT_NE(w, nullptr);
    vk_eng3d_setcol3dtype(0);
    vk_eng3d_setcol3dsector(-7);
    float ex = 5, ey = 0, ez = -30, nx = 9, ny = 9, nz = 9;
    EXPECT_EQ(vk_world3d_testcol3dcylinder(w, 1, 5, 0, -15, 0.5f, &ex, &ey, &ez, &nx, &ny, &nz), r.hit);
    if (r.hit) {
      EXPECT_GT(ez, -25.0f) << "stopped before the obstacle";
      EXPECT_EQ(vk_eng3d_getcol3dtype(), vk_eng3dcol3dinfo_typeworld);
      EXPECT_EQ(vk_eng3d_getcol3dsector(), r.sector);
      EXPECT_NEAR(std::fabs(nz), 1.0f, 1e-4f);
    } else {
      EXPECT_EQ(ez, -30.0f);
      EXPECT_EQ(nx, 0.0f);
      EXPECT_EQ(nz, 0.0f);
      EXPECT_EQ(vk_eng3d_getcol3dsector(), -7);
    }
    vk_world3d_free(w);
  }
}

TEST_F(WorldDisplayTest, ContactsInTwoSectorsLeaveTheLast) {
  // Six sectors; the sphere starts in sector 2 (within its panel's bounding sphere), which has a
  // portal to sector 5. The panel of sector 2 and the box of sector 5 touch it: it is pushed out
  // by 2, then by 5; sector 4 also holds a post there, but is no neighbour of 2.
  std::vector<std::vector<scenobject>> s;
  for (int i = 0; i < 6; i++) s.push_back({box("room" + std::to_string(i), 500.0f * (i + 1), 0, 0, 5, 5, 5)});
  chunk3dtool::world d = worldof(s);
  auto add = [&](int i, const scenobject &o) {
    d.sectors[i].scn.objects.push_back(o);
    d.sectors[i].scn.roots.push_back(1);
    d.sectors[i].tree.nodes[0].include.push_back(1);
  };
  add(2, panel("floor", 0, 0, 0, 3));
  add(5, box("post", -1.5f, 0, 1, 1, 1, 1));
  add(4, box("post", 1.5f, 0, 1, 1, 1, 1));
  d.sectors[2].portals = {{5, 0}};
  vk_tworld3d *w = load(d);
  ASSERT_NE(w, nullptr);
  float ex = 0, ey = 0, ez = 0, nx = 0, ny = 0, nz = 0;
  EXPECT_EQ(vk_world3d_testcol3dsphere(w, 1, 0, 0, 0.5f, 1, &ex, &ey, &ez, &nx, &ny, &nz), 1);
  EXPECT_EQ(vk_eng3d_getcol3dtype(), vk_eng3dcol3dinfo_typeworld);
  EXPECT_EQ(vk_eng3d_getcol3dsector(), 5);
  EXPECT_NEAR(nx, 1.0f, 1e-4f);
  EXPECT_NEAR(nz, 0.0f, 1e-4f);
  EXPECT_NEAR(ez, 1.0f, 1e-3f) << "pushed out of the panel first";
  EXPECT_NEAR(ex, 0.5f, 1e-3f) << "then out of the post";
  // Clear of everything: end = start, no normal.
  EXPECT_EQ(vk_world3d_testcol3dsphere(w, 1, 0, 50, 0, 1, &ex, &ey, &ez, &nx, &ny, &nz), 0);
  EXPECT_EQ(ey, 50.0f);
  EXPECT_EQ(nx, 0.0f);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, WorldsWithoutSectors) {
  vk_tworld3d *w = vk_world3d_new("empty");
  for (vk_tworld3d *world : {w, static_cast<vk_tworld3d *>(nullptr)}) {
    EXPECT_EQ(vk_world3d_testsector(world, -1, 0, 0, 0), -1);
    float ex = 3, ey = 4, ez = 5, nx = 1, ny = 1, nz = 1;
    EXPECT_EQ(vk_world3d_testcol3dcylinder(world, 1, 0, 0, 0, 1, &ex, &ey, &ez, &nx, &ny, &nz), 0);
    EXPECT_EQ(ex, 3.0f);
    EXPECT_EQ(ez, 5.0f);
    EXPECT_EQ(nx, world ? 0.0f : 1.0f) << "a null world writes nothing";
    EXPECT_EQ(vk_world3d_testcol3dsphere(world, 1, 7, 8, 9, 1, &ex, &ey, &ez, &nx, &ny, &nz), 0);
    EXPECT_EQ(ex, 7.0f);
    EXPECT_EQ(ez, 9.0f);
    EXPECT_EQ(nx, 0.0f);
    // Display draws nothing and ends the frame.
    clearlog();
    vk_world3d_setcamera(world, 0, 0, 0, 0, 0, 0);
    vk_world3d_startdisplay(world, 1);
    vk_world3d_enddisplay(world, 1);
    EXPECT_EQ(vertices(), 0);
    EXPECT_EQ(vk_eng3d_isdisplaying(), 0);
    EXPECT_EQ(vk_world3d_issphereboxsectorvisible(world, 0, 0, 0, -5, 1, 1, 1, 1), 0);
  }
  EXPECT_EQ(vk_world3d_getcurrentsector(w), -1);
  vk_world3d_free(w);
}

TEST_F(WorldDisplayTest, MeshFacesTakeTheirSectors) {
  vk_tworld3d *w = load(rooms(3));
  ASSERT_NE(w, nullptr);
  auto *mesh = static_cast<vk_tfastcol3d *>(vk_mem_clearalloc(sizeof(vk_tfastcol3d), VK_HERE));
  mesh->points = vk_xarray_newarray(sizeof(vk_tfastcol3dpoint), VK_HERE);
  mesh->faces = vk_xarray_newarray(sizeof(vk_tfastcol3dface), VK_HERE);
  const vk_tfastcol3dpoint points[] = {{-1, -9, -5}, {1, -9, -5}, {0, -9, -7}, {0, -9, -27}, {0, -9, -25}, {2, -9, -25},
                                       {0, 500, 0}};
  for (const auto &p : points)
    *static_cast<vk_tfastcol3dpoint *>(vk_xarray_insertcellend(mesh->points, VK_HERE)) = p;
  const int corners[][3] = {{0, 1, 2}, {3, 4, 5}, {0, 1, 6}, {0, 1, 99}};
  const int expected[] = {0, 1, -1, -1};
  for (const auto &c : corners) {
    auto *f = static_cast<vk_tfastcol3dface *>(vk_xarray_insertcellend(mesh->faces, VK_HERE));
    *f = {};
    f->point0 = c[0];
    f->point1 = c[1];
    f->point2 = c[2];
    f->sector = 42;
  }
  vk_fastcol3d_buildsector(mesh, w);
  for (int k = 0; k < 4; k++)
    EXPECT_EQ(static_cast<vk_tfastcol3dface *>(vk_xarray_getcell(mesh->faces, k, 0))->sector, expected[k]) << k;
  vk_fastcol3d_buildsector(nullptr, w);
  vk_fastcol3d_buildsector(mesh, nullptr);
  EXPECT_EQ(static_cast<vk_tfastcol3dface *>(vk_xarray_getcell(mesh->faces, 0, 0))->sector, 0);
  vk_xarray_free(mesh->points, VK_HERE);
  vk_xarray_free(mesh->faces, VK_HERE);
  vk_mem_dealloc(mesh, VK_HERE);
  vk_world3d_free(w);
}

}  // namespace
