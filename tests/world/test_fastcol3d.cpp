// Fast collision meshes: the FCOL reader with its refusals (versions, missing tables, counts past
// the stream, corners and links outside the tables), the getters, the face test and the height
// projection, and the sweep's cases (inside a face, over a chain, a border, a locked edge, past a
// corner, stacked floors, the hint), the mended cases (degenerate and vertical faces, hints
// outside the faces, an empty mesh) and a world's FCOL.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eng3d/vk_eng3d.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

using chunk3dtool::fcolface;
using chunk3dtool::fcolmesh;

// One flat square 0..10 in x and z at height y: face 0 (0,0)(0,10)(10,0), face 1 (10,0)(0,10)(10,10).
fcolmesh square(float y = 0.0f) {
  return chunk3dtool::gridmesh(1, 10.0f, 0.0f, 0.0f, [y](float, float) { return y; });
}

class Fastcol3dTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vk_fastcol3d_install();
  }
  void TearDown() override {
    for (vk_tfastcol3d *m : meshes) vk_fastcol3d_free(m);
    vk_world3d_setservices(nullptr);
    WorldTest::TearDown();
  }
  vk_tfastcol3d *load(const fcolmesh &m, std::string *out = nullptr) {
    std::string path = write(chunk3dtool::fcol(m), "m.fcl");
    vk_tfastcol3d *mesh = nullptr;
    std::string text = vk_test_capture([&] { mesh = vk_fastcol3d_load(path.c_str()); });
    if (out) *out = text;
    if (mesh) meshes.push_back(mesh);
    return mesh;
  }
  std::vector<vk_tfastcol3d *> meshes;
};

TEST_F(Fastcol3dTest, ReadsPointsAndFacesWithTheirFields) {
  fcolmesh m = chunk3dtool::gridmesh(2, 5.0f, -5.0f, 1.0f, [](float x, float z) { return x * 0.5f + z; });
  m.faces[3].sector = 7;
  m.faces[3].flag = 5;
  m.faces[3].userid = -9;
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(vk_fastcol3d_getref(mesh), 0);
  EXPECT_EQ(vk_fastcol3d_getnbpoint(mesh), 9);
  EXPECT_EQ(vk_fastcol3d_getnbface(mesh), 8);
  float x, y, z;
  vk_fastcol3d_getpoint(mesh, 4, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 6.0f);
  EXPECT_FLOAT_EQ(z, 6.0f);
  int p0, p1, p2;
  vk_fastcol3d_getfacepoint(mesh, 3, &p0, &p1, &p2);
  EXPECT_EQ(p0, m.faces[3].point[0]);
  EXPECT_EQ(p2, m.faces[3].point[2]);
  const vk_tfastcol3dface *f = vk_fastcol3d_getface(mesh, 3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->link0, m.faces[3].link[0]);
  EXPECT_EQ(f->link2, m.faces[3].link[2]);
  EXPECT_EQ(vk_fastcol3d_getfacesector(mesh, 3), 7);
  EXPECT_EQ(vk_fastcol3d_getfaceuserid(mesh, 3), -9);
  EXPECT_EQ(vk_fastcol3d_getfaceuserpointer(mesh, 3), nullptr);
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 3, 0), 1);
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 3, 2), 1);
  float c[9];
  vk_fastcol3d_getfacepos(mesh, 3, c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7, c + 8);
  for (int k = 0; k < 3; k++)
    for (int a = 0; a < 3; a++) EXPECT_FLOAT_EQ(c[3 * k + a], m.points[m.faces[3].point[k]][a]);
}

TEST_F(Fastcol3dTest, OutsideTheTablesGettersGiveTheirNeutralValuesAndSettersChangeNothing) {
  vk_tfastcol3d *mesh = load(square());
  ASSERT_NE(mesh, nullptr);
  for (int bad : {-1, 2, 1 << 30}) {
    float x = 5, y = 5, z = 5;
    vk_fastcol3d_getpoint(mesh, bad + 2, &x, &y, &z);  // points 1..3 exist, 4 and past do not
    if (bad != -1) {
      EXPECT_EQ(x + y + z, 0.0f);
    }
    int p[3] = {3, 3, 3};
    vk_fastcol3d_getfacepoint(mesh, bad, p, p + 1, p + 2);
    EXPECT_EQ(p[0] + p[1] + p[2], -3);
    float c[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    vk_fastcol3d_getfacepos(mesh, bad, c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7, c + 8);
    EXPECT_EQ(c[0] + c[1] + c[2], 0.0f);
    EXPECT_EQ(c[3] + c[4] + c[5] + c[6] + c[7] + c[8], 6.0f);
    EXPECT_EQ(vk_fastcol3d_getfacesector(mesh, bad), -1);
    EXPECT_EQ(vk_fastcol3d_getfaceuserid(mesh, bad), 0);
    EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, bad, 0), 1);
    EXPECT_EQ(vk_fastcol3d_testface(mesh, bad, 1, 1), 0);
    EXPECT_EQ(vk_fastcol3d_projectpointtoface(mesh, bad, 1, 1), 0.0f);
    vk_fastcol3d_setfacesector(mesh, bad, 4);
    vk_fastcol3d_lockface(mesh, bad, 0, 1);
  }
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 0, 3), 0);
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 0, 0), 2);  // a border
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 0, 1), 0);  // leads to face 1
  vk_fastcol3d_lockface(mesh, 0, 1, 1);
  EXPECT_EQ(vk_fastcol3d_isfacelocked(mesh, 0, 1), 1);
  vk_fastcol3d_lockface(mesh, 0, 1, 0);
  vk_fastcol3d_lockface(mesh, 0, 5, 1);
  EXPECT_EQ(vk_fastcol3d_getface(mesh, 0)->flag, 0);
  static int tag = 0;  // script words hold low addresses only
  vk_fastcol3d_setfaceuserpointer(mesh, 1, &tag);
  EXPECT_EQ(vk_fastcol3d_getfaceuserpointer(mesh, 1), &tag);
  EXPECT_EQ(vk_fastcol3d_insertpoint(mesh, 1, 2, 3), -1);
  EXPECT_EQ(vk_fastcol3d_insertface(mesh, 0, 1, 2), -1);
  EXPECT_EQ(vk_fastcol3d_getnbpoint(mesh), 4);
  EXPECT_EQ(vk_fastcol3d_getnbface(mesh), 2);
}

TEST_F(Fastcol3dTest, RefusesDamagedMeshesWithALineAndMissingTablesQuietly) {
  struct entry {
    const char *name;
    void (*edit)(fcolmesh &);
    const char *line;  // null: refused without a line
  };
  const entry table[] = {
      {"older version", [](fcolmesh &m) { m.version = 13137; }, "warning: older version found."},
      {"no version", [](fcolmesh &m) { m.writeversion = false; }, "warning: older version found."},
      {"newer version", [](fcolmesh &m) { m.version = 0x3401; }, "warning: newer version found."},
      {"no points", [](fcolmesh &m) { m.writepoints = false; }, nullptr},
      {"no faces", [](fcolmesh &m) { m.writefaces = false; }, nullptr},
      {"corner past the points", [](fcolmesh &m) { m.faces[1].point[2] = 4; }, "face corner out of range"},
      {"negative corner", [](fcolmesh &m) { m.faces[0].point[0] = -1; }, "face corner out of range"},
      {"link past the faces", [](fcolmesh &m) { m.faces[0].link[0] = 2; }, "face link out of range"},
      {"link -2", [](fcolmesh &m) { m.faces[1].link[2] = -2; }, "face link out of range"},
      {"point count past the stream", [](fcolmesh &m) { m.pointcount = 5; }, "damaged [FCOL]"},
      {"negative face count", [](fcolmesh &m) { m.packedfaces = {0, 0xff, 0xef, 0xff, 0xff}; }, "damaged [FCOL]"},
      {"face count past the stream", [](fcolmesh &m) { m.facecount = 1 << 28; }, "damaged [FCOL]"},
      {"unknown packing", [](fcolmesh &m) { m.packedfaces = {9, 0, 0, 0, 4, 1, 2, 3, 4}; }, "damaged [FCOL]"},
      {"packed past its block", [](fcolmesh &m) { m.packedpoints = {1, 0x7f, 0, 0, 0, 1}; }, "damaged [FCOL]"},
      {"empty point stream", [](fcolmesh &m) { m.packedpoints = {0}; }, "damaged [FCOL]"},
  };
  for (const entry &e : table) {
    SCOPED_TRACE(e.name);
    fcolmesh m = square();
    e.edit(m);
    std::string out;
    EXPECT_EQ(load(m, &out), nullptr);
    if (e.line) {
      EXPECT_NE(out.find(std::string("vk_fastcol3d_loadchunck() ") + (e.line[0] == 'w' ? "" : "error: ") + e.line),
                std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
  // The oldest and newest versions read.
  for (int version : {13138, 0x3400}) {
    fcolmesh m = square();
    m.version = version;
    EXPECT_NE(load(m), nullptr) << version;
  }
  EXPECT_EQ(vk_fastcol3d_load("/nonexistent/m.fcl"), nullptr);
}

TEST_F(Fastcol3dTest, FaceTestAndHeightProjection) {
  // A sloped square y = x / 2 + z, a vertical face standing on the line x = 20 and a degenerate
  // one (corners on a line).
  fcolmesh m = square();
  for (auto &p : m.points) p[1] = p[0] * 0.5f + p[2];
  m.points.push_back({20, 0, 0});
  m.points.push_back({20, 10, 0});
  m.points.push_back({20, 0, 10});
  m.points.push_back({30, 0, 0});
  m.points.push_back({31, 1, 1});
  m.points.push_back({32, 2, 2});
  fcolface v, d;
  v.point[0] = 4, v.point[1] = 5, v.point[2] = 6;
  d.point[0] = 7, d.point[1] = 8, d.point[2] = 9;
  m.faces.push_back(v);
  m.faces.push_back(d);
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  vk_tfastcol3d *flat = load(square(2.0f));
  ASSERT_NE(flat, nullptr);
  struct point {
    float x, z;
    int flat, sloped;
  };
  // On a sloped face the edges are measured through E = (b - a) x N, whose footprint leans: a
  // point a little past an edge may still count as inside.
  for (const point &p : {point{1, 1, 1, 1}, point{0, 0, 1, 1}, point{4.9f, 4.9f, 1, 1}, point{5.1f, 5.1f, 0, 1},
                         point{-0.1f, 5, 0, 1}, point{5, -0.1f, 0, 1}, point{-3, 5, 0, 0}, point{20, 20, 0, 0}}) {
    EXPECT_EQ(vk_fastcol3d_testface(flat, 0, p.x, p.z), p.flat) << p.x << " " << p.z;
    EXPECT_EQ(vk_fastcol3d_testface(mesh, 0, p.x, p.z), p.sloped) << p.x << " " << p.z;
  }
  EXPECT_NEAR(vk_fastcol3d_projectpointtoface(mesh, 0, 2, 3), 4.0f, 1e-5);
  EXPECT_NEAR(vk_fastcol3d_projectpointtoface(mesh, 1, 8, 8), 12.0f, 1e-5);  // the plane, past the face
  EXPECT_NEAR(vk_fastcol3d_projectpointtoface(flat, 1, 8, 8), 2.0f, 1e-5);
  // Mended: the vertical face projects to 0, the degenerate face contains nothing.
  EXPECT_EQ(vk_fastcol3d_projectpointtoface(mesh, 2, 20, 3), 0.0f);
  for (float x : {30.0f, 31.0f, 100.0f, -5.0f}) EXPECT_EQ(vk_fastcol3d_testface(mesh, 3, x, x - 30), 0) << x;
  EXPECT_EQ(vk_fastcol3d_projectpointtoface(mesh, 3, 31, 1), 0.0f);
}

struct sweep {
  int lastface;
  float end[3];
  int result;
};

sweep run(vk_tfastcol3d *mesh, int lastface, float sx, float sy, float sz, float ex, float ey, float ez) {
  sweep s{lastface, {ex, ey, ez}, 0};
  s.result = vk_fastcol3d_test(mesh, &s.lastface, sx, sy, sz, s.end, s.end + 1, s.end + 2);
  return s;
}

TEST_F(Fastcol3dTest, SweepStaysInsideCrossesLinkedFacesAndStopsAtABorder) {
  vk_tfastcol3d *mesh = load(chunk3dtool::gridmesh(4, 10.0f, 0.0f, 0.0f, [](float x, float) { return x * 0.25f; }));
  ASSERT_NE(mesh, nullptr);
  // Inside the start face: 0, lastface kept, only the height set.
  sweep s = run(mesh, -1, 2, 0, 2, 3, 50, 3);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.lastface, 0);
  EXPECT_FLOAT_EQ(s.end[0], 3);
  EXPECT_NEAR(s.end[1], 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(s.end[2], 3);
  // Over a chain of faces to the far corner cell: x and z unchanged, lastface under the end.
  s = run(mesh, s.lastface, 3, 0.75f, 3, 37, 0, 38);
  EXPECT_EQ(s.result, 0);
  EXPECT_FLOAT_EQ(s.end[0], 37);
  EXPECT_FLOAT_EQ(s.end[2], 38);
  EXPECT_NEAR(s.end[1], 9.25f, 1e-4);
  EXPECT_EQ(vk_fastcol3d_testface(mesh, s.lastface, 37, 38), 1);
  EXPECT_EQ(s.lastface, 31);
  // Out through the border x = 40: onto the edge, a collision with its registers.
  vk_eng3d_col3dinfo.actor = 77;
  vk_fastcol3d_setfacesector(mesh, 31, 3);
  s = run(mesh, s.lastface, 37, 9.25f, 38, 45, 0, 36);
  EXPECT_EQ(s.result, 1);
  EXPECT_NEAR(s.end[0], 40, 1e-4);
  EXPECT_NEAR(s.end[2], 36, 1e-4);
  EXPECT_NEAR(s.end[1], 10, 1e-4);
  const vk_teng3dcol3dinfo &r = vk_eng3d_col3dinfo;
  EXPECT_EQ(r.type, vk_eng3dcol3dinfo_typefastcol3d);
  EXPECT_EQ(r.sector, 3);
  EXPECT_EQ(r.face, s.lastface);
  EXPECT_EQ(r.actor, 77);
  EXPECT_FLOAT_EQ(r.posx, s.end[0]);
  EXPECT_FLOAT_EQ(r.posy, s.end[1]);
  EXPECT_FLOAT_EQ(r.posz, s.end[2]);
  // The edge (40,40)->(40,30): normal (b.z - a.z, 0, a.x - b.x), not normalised.
  EXPECT_FLOAT_EQ(std::fabs(r.normx), 10.0f);
  EXPECT_EQ(r.normy, 0.0f);
  EXPECT_EQ(r.normz, 0.0f);
}

TEST_F(Fastcol3dTest, SweepBlockedByALockedEdgeAndClampedPastACorner) {
  vk_tfastcol3d *mesh = load(square());
  ASSERT_NE(mesh, nullptr);
  // Face 0's diagonal (0,10)-(10,0) locked: the move stops on it at (5, 5).
  vk_fastcol3d_lockface(mesh, 0, 1, 1);
  sweep s = run(mesh, -1, 2, 0, 2, 8, 0, 8);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.lastface, 0);
  EXPECT_NEAR(s.end[0], 5, 1e-5);
  EXPECT_NEAR(s.end[2], 5, 1e-5);
  EXPECT_FLOAT_EQ(vk_eng3d_col3dinfo.normx, -10.0f);
  EXPECT_FLOAT_EQ(vk_eng3d_col3dinfo.normz, -10.0f);
  vk_fastcol3d_lockface(mesh, 0, 1, 0);
  s = run(mesh, -1, 2, 0, 2, 8, 0, 8);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.lastface, 1);
  // Past the corner (0,10) of the border z = 10: no collision, on the edge's line at most a
  // quarter edge beyond the corner; a little past it, exactly there.
  vk_eng3d_col3dinfo.type = 0;
  s = run(mesh, -1, 1, 0, 8.5f, -5, 0, 30);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.lastface, 1);
  EXPECT_NEAR(s.end[0], -2.5f, 1e-5);
  EXPECT_NEAR(s.end[2], 10, 1e-5);
  EXPECT_EQ(vk_eng3d_col3dinfo.type, 0);
  s = run(mesh, -1, 1, 0, 8.5f, -1, 0, 30);
  EXPECT_EQ(s.result, 0);
  EXPECT_NEAR(s.end[0], -1, 1e-5);
  EXPECT_NEAR(s.end[2], 10, 1e-5);
}

TEST_F(Fastcol3dTest, FallbackOfADegenerateFaceStopsAtALockedEdge) {
  // Face 0 is degenerate (its corners on the x axis): it contains nothing and every edge crossing
  // lies at the centroid, so the walk falls back on the nearest edge, edge 2 (5,0)-(0,0), which
  // leads to face 1.
  fcolmesh m;
  m.points = {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {0, 0, -10}};
  fcolface d, f;
  d.point[0] = 0, d.point[1] = 1, d.point[2] = 2;
  d.link[2] = 1;
  f.point[0] = 0, f.point[1] = 2, f.point[2] = 3;
  f.link[0] = 0;
  m.faces = {d, f};
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  sweep s = run(mesh, 0, 3, 0, 0, 3, 0, 2);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.lastface, 0);
  EXPECT_FLOAT_EQ(s.end[2], 2.0f);
  // Mended: the lock is heeded there too.
  vk_fastcol3d_lockface(mesh, 0, 2, 1);
  s = run(mesh, 0, 3, 0, 0, 3, 0, 2);
  EXPECT_EQ(s.result, 1);
  EXPECT_NEAR(s.end[0], 3.0f, 1e-5);
  EXPECT_NEAR(s.end[2], 0.0f, 1e-5);
  EXPECT_EQ(vk_eng3d_col3dinfo.face, 0);
}

TEST_F(Fastcol3dTest, StartFaceIsTheNearestOfStackedFloorsAndHintsOutsideCountAsUnknown) {
  fcolmesh m = square(0.0f);
  fcolmesh upper = square(10.0f);
  for (auto &p : upper.points) m.points.push_back(p);
  for (fcolface f : upper.faces) {
    for (int k = 0; k < 3; k++) {
      f.point[k] += 4;
      if (f.link[k] >= 0) f.link[k] += 2;
    }
    m.faces.push_back(f);
  }
  vk_tfastcol3d *mesh = load(m);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(run(mesh, -1, 2, 9, 2, 3, 0, 3).lastface, 2);
  EXPECT_EQ(run(mesh, -1, 2, 1, 2, 3, 0, 3).lastface, 0);
  sweep s = run(mesh, -1, 2, 9, 2, 3, 0, 3);
  EXPECT_NEAR(s.end[1], 10.0f, 1e-5);
  // A given hint is used as it is; one outside the faces is taken as unknown (mended).
  EXPECT_EQ(run(mesh, 0, 2, 9, 2, 3, 0, 3).lastface, 0);
  for (int bad : {-2, 4, 1 << 30}) EXPECT_EQ(run(mesh, bad, 2, 9, 2, 3, 0, 3).lastface, 2) << bad;
  // With no face under the start, the nearest centroid of all.
  EXPECT_EQ(run(mesh, -1, 50, 10, 50, 50, 10, 50).lastface, 3);
  int reset = 5;
  vk_fastcol3d_resettest(&reset);
  EXPECT_EQ(reset, -1);
}

TEST_F(Fastcol3dTest, EmptyMeshAndNullArgumentsGiveZeroAndChangeNothing) {
  vk_tfastcol3d *mesh = vk_fastcol3d_new();
  meshes.push_back(mesh);
  EXPECT_EQ(vk_fastcol3d_getnbface(mesh), 0);
  sweep s = run(mesh, 3, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.lastface, 3);
  EXPECT_EQ(s.end[1], 5.0f);
  s = run(nullptr, -1, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(vk_fastcol3d_getnbpoint(nullptr), 0);
  vk_fastcol3d_free(nullptr);
  vk_fastcol3d_addref(mesh);
  vk_fastcol3d_free(mesh);
  EXPECT_EQ(vk_fastcol3d_getref(mesh), 0);
}

TEST_F(Fastcol3dTest, AWorldReadsItsMeshAndReleasesIt) {
  chunk3dtool::world w;
  chunk3dtool::worldsector sector;
  sector.scn.name = "hall";
  sector.scn.objects.push_back(chunk3dtool::quadobject("hall.o0", 0, 0, 0, 2));
  sector.scn.roots.push_back(0);
  sector.writeoctree = false;
  w.sectors.push_back(sector);
  w.fcol = chunk3dtool::fcol(square(3.0f));
  std::string path = write(chunk3dtool::wrld(w), "w.wld");
  vk_tworld3d *world = nullptr;
  vk_test_capture([&] { world = vk_world3d_load(path.c_str(), nullptr); });
  ASSERT_NE(world, nullptr);
  vk_tfastcol3d *mesh = vk_world3d_getfastcol3d(world);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(vk_fastcol3d_getnbface(mesh), 2);
  EXPECT_NEAR(vk_fastcol3d_projectpointtoface(mesh, 1, 7, 7), 3.0f, 1e-5);
  vk_test_capture([&] { vk_world3d_free(world); });
}

}  // namespace
