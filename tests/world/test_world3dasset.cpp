// Worlds converted from a glTF by meshworld (assimp's reader): a sector per node under the root,
// portal_* nodes as portals' openings and portals, empty nodes as occluders, objects placed at
// the centres of their boxes in world space, an octree over each sector's objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

}  // namespace
#endif
