// A world's install through the registered scene install: every sector's scene is installed once,
// after the world has set its upload flags (materials always the world's, static and dynamic
// geometry as the world's flags say), comes out with its lighting reset and its cells marked, and
// the uninstall clears the flags again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

namespace {

struct installcall {
  vk_tscn3d *scene;
  int flag;  // the scene's flag when it was installed
};
std::vector<installcall> g_calls;

void installspy(vk_tscn3d *scene) {
  g_calls.push_back({scene, vk_scn3d_getflag(scene)});
  vk_scn3d_install(scene);
}

class World3dInstallTest : public WorldTest {
 protected:
  void TearDown() override {
    vk_world3d_setservices(nullptr);
    WorldTest::TearDown();
  }
  // Two sectors of two quads whose drawn colours differ from their own.
  vk_tworld3d *load() {
    chunk3dtool::world w;
    w.name = "rooms";
    for (const char *name : {"hall", "cellar"}) {
      chunk3dtool::worldsector s;
      s.scn.name = name;
      for (int i = 0; i < 2; i++) {
        chunk3dtool::scenobject o = chunk3dtool::quadobject(std::string(name) + std::to_string(i), 10.0f * i, 0, 0, 2);
        for (chunk3dtool::scenpointface &p : o.pointfaces) {
          p.colorsrc[1] = 90;
          p.colordst[1] = 7;
        }
        s.scn.objects.push_back(o);
        s.scn.roots.push_back(i);
      }
      s.writeoctree = false;
      w.sectors.push_back(s);
    }
    std::string path = write(chunk3dtool::wrld(w), "rooms.wld");
    vk_tworld3d *world = nullptr;
    vk_test_capture([&] { world = vk_world3d_load(path.c_str(), nullptr); });
    return world;
  }
};

TEST_F(World3dInstallTest, EverySectorSceneIsInstalledWithTheWorldsUploadFlags) {
  vk_tworld3dservices services = {};
  services.scn3dinstall = installspy;
  vk_world3d_setservices(&services);
  const struct {
    int staticgeom, dynamicgeom, flag;
  } rows[] = {{1, 1, 0x4}, {0, 1, 0x4 | 0x8}, {1, 0, 0x4 | 0x10}, {0, 0, 0x4 | 0x8 | 0x10}};
  for (const auto &r : rows) {
    SCOPED_TRACE(std::to_string(r.staticgeom) + " " + std::to_string(r.dynamicgeom));
    vk_tworld3d *world = load();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->nbsector, 2);
    vk_world3d_setflagstaticgeom(world, r.staticgeom);
    vk_world3d_setflagdynamicgeom(world, r.dynamicgeom);
    g_calls.clear();
    vk_world3d_install(world);
    ASSERT_EQ(g_calls.size(), 2u);
    for (int i = 0; i < 2; i++) {
      vk_tscn3d *s = world->sector[i].scn3d.get();
      EXPECT_EQ(g_calls[i].scene, s) << "sector " << i;
      EXPECT_EQ(g_calls[i].flag & 0x1c, r.flag) << "sector " << i;
      EXPECT_EQ(s->envlightcolor.x, 255.0f);
      for (int k = 0; k < s->nbobj3d; k++) {
        const vk_tobj3d &o = s->obj3d[k];
        EXPECT_EQ(o.scn3d.get(), s);
        EXPECT_TRUE(o.flag & vk_obj3d_flagresetdynamiclightset) << "sector " << i << " object " << k;
        for (int p = 0; p < o.nbpointface; p++)
          EXPECT_EQ(memcmp(o.pointface[p].colordst, o.pointface[p].colorsrc, 4), 0) << "drawn colours reset";
      }
    }
    vk_world3d_uninstall(world);
    for (int i = 0; i < 2; i++) EXPECT_EQ(vk_scn3d_getflag(world->sector[i].scn3d) & 0x1c, 0);
    // Installing twice installs twice and holds nothing more (the sanitizer sees no leak).
    vk_world3d_install(world);
    vk_world3d_install(world);
    EXPECT_EQ(g_calls.size(), 6u);
    vk_world3d_free(world);
  }
}

// Without a registered stand-in the world installs its sectors through the scene module's own
// install: lights reset, drawn colours back to the stored ones, every cell marked.
TEST_F(World3dInstallTest, TheSceneModulesInstallIsTheDefault) {
  vk_tworld3d *world = load();
  ASSERT_NE(world, nullptr);
  vk_world3d_install(world);
  for (int i = 0; i < world->nbsector; i++) {
    vk_tscn3d *s = world->sector[i].scn3d.get();
    EXPECT_EQ(s->envlightcolor.x, 255.0f) << "sector " << i;
    for (int k = 0; k < s->nbobj3d; k++) {
      const vk_tobj3d &o = s->obj3d[k];
      EXPECT_TRUE(o.flag & vk_obj3d_flagresetdynamiclightset) << "sector " << i << " object " << k;
      for (int p = 0; p < o.nbpointface; p++)
        EXPECT_EQ(memcmp(o.pointface[p].colordst, o.pointface[p].colorsrc, 4), 0) << "drawn colours reset";
    }
  }
  vk_world3d_uninstall(world);
  vk_world3d_free(world);
}

}  // namespace
