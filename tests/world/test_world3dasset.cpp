// Worlds converted from a glTF by meshworld (assimp's reader): a sector per node under the root,
// portal_* nodes as portals' openings and portals, empty nodes as occluders, objects placed at
// the centres of their boxes in world space, an octree over each sector's objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "eng3d/vk_obj3d.h"
#include "tools/gltftool.h"
#include "world/vk_octree.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

#if defined(VK_TEST_MESHWORLD)
namespace {

// hall (a square at the origin) holding portal_cellar (a square 5 along z) and pillar (an empty
// at 3, 0, 3 scaled 1, 2, 1); cellar (the square 10 below) holding portal_hall and a table (the
// square 2 along x, a child of a child). The square lies in y = 0, 1 unit each way along x and z.
std::string worldgltf() {
  gltftool::buffer b;
  const int pos = b.add({-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}, 3, "VEC3", true);
  const int indices = b.addindices({0, 2, 1, 0, 3, 2});
  std::ostringstream j;
  j << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,3]}],\"nodes\":["
    << "{\"name\":\"hall\",\"mesh\":0,\"children\":[1,2]},"
    << "{\"name\":\"portal_cellar\",\"mesh\":0,\"translation\":[0,0,5]},"
    << "{\"name\":\"pillar\",\"translation\":[3,0,3],\"scale\":[1,2,1]},"
    << "{\"name\":\"cellar\",\"mesh\":0,\"translation\":[0,-10,0],\"children\":[4,5]},"
    << "{\"name\":\"portal_hall\",\"mesh\":0,\"translation\":[0,0,-5]},"
    << "{\"name\":\"stand\",\"translation\":[2,0,0],\"children\":[6]},"
    << "{\"name\":\"table\",\"mesh\":0,\"translation\":[0,1,0]}],"
    << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << pos << "},\"indices\":" << indices << "}]}],"
    << b.json() << "}";
  return j.str();
}

class World3dAssetTest : public WorldTest {
 protected:
  std::string path(const std::string &name) {
    return vk_testmaterial::cachedirectory() + "/meshworld_" + std::to_string(getpid()) + "_" + name;
  }
};

TEST_F(World3dAssetTest, AGltfBecomesSectorsWithPortalsOccludersAndOctrees) {
  const std::string in = path("w.gltf"), out = path("w.wld");
  std::ofstream(in) << worldgltf();
  for (const char *version : {"13312", "6228", "5000"}) {
    SCOPED_TRACE(version);
    const std::string command = std::string(VK_TEST_MESHWORLD) + " --version " + version + " " + in + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    vk_tworld3d *w = vk_world3d_load(out.c_str(), nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(vk_world3d_getnbsector(w), 2);
    vk_tscn3d *hall = vk_world3d_getindexedsectorscn3d(w, 0), *cellar = vk_world3d_getindexedsectorscn3d(w, 1);
    ASSERT_TRUE(hall && cellar);
    EXPECT_EQ(vk_world3d_getsectorindex(w, vk_world3d_getnamedsector(w, "cellar")), 1);
    // Objects: every node that holds a mesh, a root of its sector, at the centre of its box.
    struct {
      vk_tscn3d *scene;
      int index;
      const char *name;
      float x, y, z;
      bool portal;
    } rows[] = {{hall, 0, "hall", 0, 0, 0, false},
                {hall, 1, "portal_cellar", 0, 0, 5, true},
                {cellar, 0, "cellar", 0, -10, 0, false},
                {cellar, 1, "portal_hall", 0, -10, -5, true},
                {cellar, 2, "table", 2, -9, 0, false}};
    EXPECT_EQ(hall->nbobj3d, 2);
    EXPECT_EQ(cellar->nbobj3d, 3);
    for (const auto &r : rows) {
      ASSERT_LT(r.index, r.scene->nbobj3d) << r.name;
      const vk_tobj3d &o = r.scene->obj3d[r.index];
      EXPECT_STREQ(o.name, r.name);
      EXPECT_EQ(o.parent, -1) << r.name;
      EXPECT_NEAR(o.pos.x, r.x, 1e-5) << r.name;
      EXPECT_NEAR(o.pos.y, r.y, 1e-5) << r.name;
      EXPECT_NEAR(o.pos.z, r.z, 1e-5) << r.name;
      EXPECT_EQ(o.nbface, 2) << r.name;
      EXPECT_EQ(o.collisionid, r.portal ? 0 : 1) << r.name;
      EXPECT_EQ((o.flag & 0x2) != 0, r.portal) << r.name;
    }
    // Portals: the hall's to the cellar through its object 1, the cellar's back through its object 1.
    ASSERT_EQ(vk_world3d_getnbportal(w, 0), 1);
    ASSERT_EQ(vk_world3d_getnbportal(w, 1), 1);
    EXPECT_EQ(vk_world3d_getportallink(w, 0, 0), 1);
    EXPECT_EQ(vk_world3d_getportallink(w, 1, 0), 0);
    EXPECT_STREQ(vk_world3d_getportalname(w, 0, 0), "portal_cellar");
    EXPECT_STREQ(vk_world3d_getportalname(w, 1, 0), "portal_hall");
    // The pillar: an occluder at its place, its scale the half sizes (typed boxes from 6228).
    ASSERT_EQ(vk_world3d_getnboccluder(w, 0), 1);
    EXPECT_EQ(vk_world3d_getnboccluder(w, 1), 0);
    float x = 0, y = 0, z = 0;
    vk_world3d_getoccluderpos(w, 0, 0, &x, &y, &z);
    EXPECT_TRUE(x == 3 && y == 0 && z == 3) << x << " " << y << " " << z;
    EXPECT_NEAR(vk_world3d_getoccluderradius(w, 0, 0), std::sqrt(6.0f), 1e-5);
    if (atoi(version) >= 6228) {
      vk_world3d_getoccludersize(w, 0, 0, &x, &y, &z);
      EXPECT_TRUE(x == 1 && y == 2 && z == 1) << x << " " << y << " " << z;
    }
    // Each sector's octree holds its objects, once each (files below 5968 carry no octree).
    for (int s = 0; s < 2; s++) {
      vk_toctree *t = &vk_world3d_getindexedsector(w, s)->octree;
      int held = 0;
      for (int n = 0; n < vk_octree_getnbnode(t); n++) held += vk_octree_nodegetnbinclude(t, n);
      EXPECT_EQ(held, atoi(version) < 5968 ? 0 : s == 0 ? 2 : 3) << s;
    }
    vk_world3d_free(w);
  }
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST_F(World3dAssetTest, TheToolRefusesAPortalToNoSectorAndAFileWithoutMeshes) {
  struct {
    const char *name, *nodes, *line;
  } rows[] = {
      {"noportal.gltf", "{\"name\":\"hall\",\"mesh\":0,\"children\":[1]},{\"name\":\"portal_attic\",\"mesh\":0}",
       "a portal to attic, which is no sector"},
      {"empty.gltf", "{\"name\":\"nothing\"},{\"name\":\"more\"}", "no mesh"},
  };
  for (const auto &r : rows) {
    gltftool::buffer b;
    const int pos = b.add({0, 0, 0, 1, 0, 0, 0, 0, 1}, 3, "VEC3", true);
    std::ostringstream j;
    j << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" << r.nodes
      << "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << pos << "}}]}]," << b.json() << "}";
    const std::string in = path(r.name), out = path(std::string(r.name) + ".wld"), err = out + ".err";
    std::ofstream(in) << j.str();
    const std::string command = std::string(VK_TEST_MESHWORLD) + " " + in + " " + out + " 2> " + err;
    EXPECT_NE(std::system(command.c_str()), 0) << r.name;
    std::ifstream e(err);
    std::string line;
    std::getline(e, line);
    EXPECT_NE(line.find(r.line), std::string::npos) << r.name << ": " << line;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << r.name;
    unlink(in.c_str());
    unlink(err.c_str());
  }
}

// A text PLY and an OBJ of one square (2 x 2 in y = 2, centred on 4 2 -3) convert alike: one
// sector (named after the OBJ's object; a PLY names none) holding one object at the centre of the
// square's box with its two faces and its four corners about that centre, in the sector's octree.
TEST_F(World3dAssetTest, APlyAndAnObjOfOneMeshBecomeOneSector) {
  const char corners[] = "3 2 -4\n5 2 -4\n5 2 -2\n3 2 -2\n";
  std::string obj = "o square\n",
              ply =
                  "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  for (const char *at = corners; *at; at = strchr(at, '\n') + 1) obj += "v " + std::string(at, strchr(at, '\n') + 1);
  obj += "f 1 3 2\nf 1 4 3\n";
  ply += std::string(corners) + "3 0 2 1\n3 0 3 2\n";
  const struct {
    const char *file;
    const std::string &text;
    const char *sector;
  } rows[] = {{"square.obj", obj, "square"}, {"square.ply", ply, "sector"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.file);
    const std::string in = path(r.file), out = path(std::string(r.file) + ".wld");
    std::ofstream(in) << r.text;
    const std::string command = std::string(VK_TEST_MESHWORLD) + " " + in + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    vk_tworld3d *w = vk_world3d_load(out.c_str(), nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(vk_world3d_getnbsector(w), 1);
    EXPECT_EQ(vk_world3d_getsectorindex(w, vk_world3d_getnamedsector(w, r.sector)), 0);
    EXPECT_EQ(vk_world3d_getnbportal(w, 0) + vk_world3d_getnboccluder(w, 0), 0);
    vk_tscn3d *scene = vk_world3d_getindexedsectorscn3d(w, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->nbobj3d, 1);
    vk_tobj3d &o = scene->obj3d[0];
    EXPECT_TRUE(o.pos.x == 4 && o.pos.y == 2 && o.pos.z == -3) << o.pos.x << " " << o.pos.y << " " << o.pos.z;
    EXPECT_EQ(o.nbface, 2);
    std::set<std::array<float, 3>> points;
    for (int i = 0; i < o.nbpoint; i++) {
      std::array<float, 3> p;
      vk_obj3d_getpointsrc3d(&o, i, &p[0], &p[1], &p[2]);
      points.insert(p);
    }
    EXPECT_EQ(points, (std::set<std::array<float, 3>>{{-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}, {1, 0, 1}}));
    vk_toctree *t = &vk_world3d_getindexedsector(w, 0)->octree;
    ASSERT_EQ(vk_octree_getnbnode(t), 1);
    EXPECT_EQ(vk_octree_nodegetnbinclude(t, 0), 1);
    vk_world3d_free(w);
    unlink(in.c_str());
    unlink(out.c_str());
  }
}

// A room: a floor of 20 x 20 at y 0 (the root node), four walls and five pillars (boxes scaled and
// placed by their nodes), all of one sector whose octree meshworld builds over the objects.
std::string roomgltf() {
  gltftool::buffer b;
  const int floor = b.add({-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10}, 3, "VEC3", true);
  const int floorfaces = b.addindices({0, 2, 1, 0, 3, 2});
  const int box = b.add({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1}, 3, "VEC3", true);
  const int boxfaces = b.addindices({0, 1, 2, 0, 2, 3, 5, 4, 7, 5, 7, 6, 4, 0, 3, 4, 3, 7,
                                     1, 5, 6, 1, 6, 2, 3, 2, 6, 3, 6, 7, 4, 5, 1, 4, 1, 0});
  std::ostringstream j;
  const char *children[] = {
      "{\"name\":\"north\",\"mesh\":1,\"translation\":[0,2,-10],\"scale\":[10,2,0.2]}",
      "{\"name\":\"south\",\"mesh\":1,\"translation\":[0,2,10],\"scale\":[10,2,0.2]}",
      "{\"name\":\"east\",\"mesh\":1,\"translation\":[10,2,0],\"scale\":[0.2,2,10]}",
      "{\"name\":\"west\",\"mesh\":1,\"translation\":[-10,2,0],\"scale\":[0.2,2,10]}",
      "{\"name\":\"p1\",\"mesh\":1,\"translation\":[-5,2,-5],\"scale\":[0.5,2,0.5]}",
      "{\"name\":\"p2\",\"mesh\":1,\"translation\":[5,2,-5],\"scale\":[0.5,2,0.5]}",
      "{\"name\":\"p3\",\"mesh\":1,\"translation\":[5,2,5],\"scale\":[0.5,2,0.5]}",
      "{\"name\":\"p4\",\"mesh\":1,\"translation\":[-5,2,5],\"scale\":[0.5,2,0.5]}",
      "{\"name\":\"block\",\"mesh\":1,\"translation\":[0,1,0],\"rotation\":[0,0.382683,0,0.92388],\"scale\":[1.5,1,1.5]}"};
  j << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":["
    << "{\"name\":\"room\",\"mesh\":0,\"children\":[1,2,3,4,5,6,7,8,9]}";
  for (const char *c : children) j << "," << c;
  j << "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << floor << "},\"indices\":" << floorfaces
    << "}]},{\"primitives\":[{\"attributes\":{\"POSITION\":" << box << "},\"indices\":" << boxfaces << "}]}],"
    << b.json() << "}";
  return j.str();
}

// The sector forms of the scene queries walk the sector's octree for the objects they test: over
// a converted room and its real octree, moving cylinders and spheres meet what the source forms,
// which test every object, meet.
TEST_F(World3dAssetTest, SectorQueriesThroughTheRoomsOctreeEqualTheSourceForms) {
  const std::string in = path("room.gltf"), out = path("room.wld");
  std::ofstream(in) << roomgltf();
  const std::string command = std::string(VK_TEST_MESHWORLD) + " " + in + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  vk_tworld3d *w = vk_world3d_load(out.c_str(), nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vk_world3d_getnbsector(w), 1);
  vk_tscn3d *room = vk_world3d_getindexedsectorscn3d(w, 0);
  vk_toctree *tree = &vk_world3d_getindexedsector(w, 0)->octree;
  ASSERT_EQ(room->nbobj3d, 10);
  ASSERT_GT(vk_octree_getnbnode(tree), 1) << "the octree has levels";
  std::mt19937 rng(63);
  std::uniform_real_distribution<float> inside(-12, 12), height(-0.5f, 4.5f);
  int contacts[2] = {0, 0}, differ = 0, elsewhere = 0;
  const int moves = vk_test_fuzzrounds(1500);
  for (int i = 0; i < moves; i++) {
    const float start[3] = {inside(rng), height(rng), inside(rng)};
    const float radius = i % 3 == 0 ? 0.0f : 0.25f + static_cast<float>(i % 4) * 0.25f;
    const bool sphere = i % 2 == 1;
    float a[3] = {inside(rng), height(rng), inside(rng)}, b[3] = {a[0], a[1], a[2]};
    int oa = -1, fa = -1, ob = -1, fb = -1;
    float na[3], nb[3];
    int ra, rb;
    if (sphere) {
      ra = vk_scn3d_testcol3dspheresrc(room, 0, start[0], start[1], start[2], radius, a, a + 1, a + 2, &oa, &fa, na, na + 1, na + 2);
      rb = vk_scn3d_testcol3dsphereoctree(room, tree, 0, start[0], start[1], start[2], radius, b, b + 1, b + 2, &ob, &fb, nb,
                                          nb + 1, nb + 2);
    } else {
      ra = vk_scn3d_testcol3dcylindersrc(room, 0, start[0], start[1], start[2], radius, a, a + 1, a + 2, &oa, &fa, na, na + 1,
                                         na + 2);
      rb = vk_scn3d_testcol3dcylinderoctree(room, tree, 0, start[0], start[1], start[2], radius, b, b + 1, b + 2, &ob, &fb,
                                            nb, nb + 1, nb + 2);
    }
    contacts[sphere] += ra;
    // Cylinders stop at the nearest contact whatever order the objects come in: the same end,
    // and object, and the same normal unless the contact lies where two faces meet, when either
    // face may be named. Spheres are
    // pushed off face after face, so where one touches several objects the order of the walk
    // (the octree's, not the array's) may leave it elsewhere: the same contact, and such cases few.
    bool same = ra == rb && oa == ob && (fa == fb || !sphere);
    for (int k = 0; k < 3 && same; k++)
      same = std::fabs(a[k] - b[k]) <= 1e-4f && (fa != fb || std::fabs(na[k] - nb[k]) <= 1e-4f);
    if (!same && (!sphere || ra != rb) && ++differ <= 5)
      ADD_FAILURE() << "move " << i << (sphere ? " sphere" : " cylinder") << " r " << radius << ": source " << ra << " " << oa
                    << "/" << fa << " " << a[0] << " " << a[1] << " " << a[2] << ", octree " << rb << " " << ob << "/" << fb
                    << " " << b[0] << " " << b[1] << " " << b[2];
    if (!same && sphere && ra == rb) elsewhere++;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_LE(elsewhere, moves / 50) << "spheres left elsewhere by the order of the walk";
  EXPECT_GT(contacts[0], moves / 10);
  EXPECT_GT(contacts[1], moves / 20);
  vk_world3d_free(w);
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace
#endif
