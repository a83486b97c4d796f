// Test support of scenes: SCEN bytes written to a file of the test's own directory and loaded,
// with the console lines the load printed; small scenes made by hand in engine memory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmaterial.h"
#include "core/vk_mem.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "file/vk_stream.h"
#include "tools/chunk3dtool.h"

class VkScn3dTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
  }
  void TearDown() override {
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }

 public:
  static std::string write(const chunk3dtool::bytes &b, const char *name = "s.scn") {
    std::string path = vk_testmaterial::cachedirectory() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }

 protected:
  // The scene of the description (written at its version), and what the load printed.
  static vk_tscn3d *load(const chunk3dtool::scene &s, std::string *out = nullptr) {
    std::string path = write(chunk3dtool::scen(s));
    vk_tscn3d *scene = nullptr;
    std::string printed = vk_test_capture([&] { scene = vk_scn3d_load(path.c_str()); });
    if (out) *out = printed;
    return scene;
  }
};

// A scene of n cells made in engine memory, flat (every cell a root), cells named "o<i>".
inline vk_tscn3d *vk_test_flatscene(int n) {
  vk_tscn3d *scene = vk_scn3d_new();
  scene->nbobj3d = n;
  scene->obj3d = static_cast<vk_tobj3d *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tobj3d)), VK_HERE));
  for (int i = 0; i < n; i++) {
    vk_tobj3d &c = scene->obj3d[i];
    snprintf(c.name, sizeof c.name, "o%d", i);
    c.parent = -1;
    c.scn3d = scene;
    vk_scn3d_unlinkobj3d(scene, i);
  }
  return scene;
}

// Two cells of the scene (a and b) turned on two keys each, and a camera that slides and turns
// along its two keys.
inline void vk_test_turnandslide(chunk3dtool::scene *s, int a, int b) {
  s->quaternspeed = 0x2000;
  s->cameraspeed = 0x800;
  for (int i : {a, b}) {
    chunk3dtool::scenobject &o = s->objects[i];
    chunk3dtool::scenkey from, to;
    for (int k = 0; k < 3; k++) from.w[k] = o.pos[k];
    to = from;
    to.w[i == a ? 3 : 5] = 0.6f;
    to.w[6] = 0.8f;
    o.keys = {from, to};
  }
  chunk3dtool::scenkey c0, c1;
  c1.w[0] = 6;
  c1.w[4] = 300;
  s->camera = {c0, c1};
}
