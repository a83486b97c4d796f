// Skins converted from skinned interchange files by xskin (assimp's readers): a glTF leg of three
// joints (hip > thigh > shin) carrying one quad each, animated over a second, becomes a skin of
// three rigid parts welded at their seams; posed by the process step at every frame of its clip,
// its points equal the joints' skinning computed with glm from the same file's keys and inverse
// bind matrices, a welded seam's points halfway between their two joints' skinnings, and the seams
// stay closed. A file without a skin is refused with a line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "tools/gltftool.h"
#include "world/vk_modelbase.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"
#include "world/vk_worldtest.h"

#if defined(VK_TEST_XSKIN)
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

glm::quat axisangle(float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

// The leg: joint k stands one unit above joint k - 1 and holds the quad from its height to one
// unit above (the seams' vertices stand twice, once in each part). Four keys a third of a second
// apart turn every joint; the hip also moves.
struct leg {
  static constexpr int kjoints = 3;
  std::vector<glm::vec3> hipplaces = {{0, 0, 0}, {1, 0, -1}, {1, 0.5f, -2}, {0, 0, 0}};
  std::vector<std::vector<glm::quat>> turns = {
      {axisangle(0, {0, 1, 0}), axisangle(40, {0, 1, 0}), axisangle(-30, {0, 1, 0}), axisangle(10, {0, 1, 1})},
      {axisangle(0, {1, 0, 0}), axisangle(60, {1, 0, 0}), axisangle(90, {1, 0.2f, 0}), axisangle(-20, {1, 0, 0})},
      {axisangle(5, {0, 0, 1}), axisangle(-45, {0, 0, 1}), axisangle(30, {1, 0, 1}), axisangle(0, {0, 0, 1})}};
  std::vector<float> times = {0, 1.0f / 3, 2.0f / 3, 1};

  glm::vec3 rest(int joint) const { return joint ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 0); }

  std::string json() const {
    gltftool::buffer b;
    std::vector<float> positions;
    std::vector<int> joints, indices;
    std::vector<float> weights;
    for (int k = 0; k < kjoints; k++) {
      const float y = static_cast<float>(k);
      positions.insert(positions.end(), {-0.5f, y, 0, 0.5f, y, 0, 0.5f, y + 1, 0, -0.5f, y + 1, 0});
      for (int v = 0; v < 4; v++) {
        joints.insert(joints.end(), {k, 0, 0, 0});
        weights.insert(weights.end(), {1, 0, 0, 0});
      }
      const int o = 4 * k;
      indices.insert(indices.end(), {o, o + 1, o + 2, o, o + 2, o + 3});
    }
    const int pos = b.add(positions, 3, "VEC3", true), joint = b.addshorts(joints, 4, "VEC4");
    const int weight = b.add(weights, 4, "VEC4"), index = b.addindices(indices);
    std::vector<float> inverse;
    for (int k = 0; k < kjoints; k++)
      inverse.insert(inverse.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -static_cast<float>(k), 0, 1});
    const int binds = b.add(inverse, 16, "MAT4"), input = b.add(times, 1, "SCALAR");
    std::vector<float> places;
    for (const glm::vec3 &p : hipplaces) places.insert(places.end(), {p.x, p.y, p.z});
    const int placed = b.add(places, 3, "VEC3");
    std::vector<int> rotations;
    for (const auto &keys : turns) {
      std::vector<float> q;
      for (const glm::quat &t : keys) q.insert(q.end(), {t.x, t.y, t.z, t.w});
      rotations.push_back(b.add(q, 4, "VEC4"));
    }
    std::ostringstream j;
    j << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":["
      << "{\"name\":\"body\",\"mesh\":0,\"skin\":0},"
      << "{\"name\":\"hip\",\"children\":[2]},"
      << "{\"name\":\"thigh\",\"translation\":[0,1,0],\"children\":[3]},"
      << "{\"name\":\"shin\",\"translation\":[0,1,0]}],"
      << "\"skins\":[{\"joints\":[1,2,3],\"skeleton\":1,\"inverseBindMatrices\":" << binds << "}],"
      << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << pos << ",\"JOINTS_0\":" << joint
      << ",\"WEIGHTS_0\":" << weight << "},\"indices\":" << index << "}]}],"
      << "\"animations\":[{\"name\":\"stride\",\"samplers\":[";
    for (int k = 0; k < kjoints; k++)
      j << "{\"input\":" << input << ",\"output\":" << rotations[static_cast<size_t>(k)] << ",\"interpolation\":\"LINEAR\"},";
    j << "{\"input\":" << input << ",\"output\":" << placed << ",\"interpolation\":\"LINEAR\"}],\"channels\":[";
    for (int k = 0; k < kjoints; k++)
      j << "{\"sampler\":" << k << ",\"target\":{\"node\":" << k + 1 << ",\"path\":\"rotation\"}},";
    j << "{\"sampler\":3,\"target\":{\"node\":1,\"path\":\"translation\"}}]}]," << b.json() << "}";
    return j.str();
  }

  // The key interval of a time and the weight in it.
  void at(float t, size_t *k, float *w) const {
    *k = 0;
    while (*k + 2 < times.size() && times[*k + 1] <= t) (*k)++;
    *w = glm::clamp((t - times[*k]) / (times[*k + 1] - times[*k]), 0.0f, 1.0f);
  }
  // Joint k's transform from the root at time t: linear places, spherical turns, down the chain.
  glm::mat4 global(int joint, float t) const {
    size_t k;
    float w;
    at(t, &k, &w);
    glm::mat4 m(1.0f);
    for (int i = 0; i <= joint; i++) {
      glm::vec3 place = i ? rest(i) : glm::mix(hipplaces[k], hipplaces[k + 1], w);
      glm::quat turn = glm::slerp(turns[static_cast<size_t>(i)][k], turns[static_cast<size_t>(i)][k + 1], w);
      m = m * glm::translate(glm::mat4(1.0f), place) * glm::mat4_cast(turn);
    }
    return m;
  }
};

class SkinAssetTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    world = vk_world3d_new("w");
    base.world3d = world;
  }
  void TearDown() override {
    if (skin) vk_test_capture([&] { vk_skin_free(world, skin); });
    vk_test_capture([&] { vk_world3d_free(world); });
    WorldTest::TearDown();
  }
  std::string path(const std::string &name) {
    return vk_testmaterial::cachedirectory() + "/skinasset_" + std::to_string(getpid()) + "_" + name;
  }
  // xskin's exit code on the text (written under name); the skin it wrote, loaded; its errors.
  int convert(const std::string &name, const std::string &text, std::string *errors) {
    const std::string in = path(name), out = path(name + ".skn"), err = path(name + ".err");
    std::ofstream(in, std::ios::binary) << text;
    const std::string command = std::string(VK_TEST_XSKIN) + " " + in + " " + out + " 2> " + err;
    const int code = std::system(command.c_str());
    if (code == 0) vk_test_capture([&] { skin = vk_skin_load(world, out.c_str()); });
    std::ifstream e(err);
    std::stringstream s;
    s << e.rdbuf();
    *errors = s.str();
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return code;
  }
  vk_tworld3d *world = nullptr;
  vk_tmodelbase base = {};
  vk_tskin *skin = nullptr;
};

TEST_F(SkinAssetTest, ASkinnedLegPosesAsItsJointsSkinItAtEveryFrame) {
  const leg g;
  std::string errors;
  ASSERT_EQ(convert("leg.gltf", g.json(), &errors), 0) << errors;
  ASSERT_NE(skin, nullptr);
  vk_tscn3d *s = vk_skin_getscn3d(skin, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nbobj3d, leg::kjoints);
  const char *names[] = {"hip", "thigh", "shin"};
  for (int k = 0; k < leg::kjoints; k++) {
    EXPECT_STREQ(s->obj3d[k].name, names[k]);
    EXPECT_EQ(s->obj3d[k].parent, k - 1);
    EXPECT_EQ(s->obj3d[k].nbpoint, 4) << names[k];
    EXPECT_EQ(s->obj3d[k].nbface, 2) << names[k];
  }
  // One clip over the second at 30 frames a second; the two seams are welds of two links each.
  ASSERT_EQ(vk_skin_getnbanim(skin), 1);
  EXPECT_STREQ(vk_skin_getanimname(skin, 0), "stride");
  EXPECT_EQ(vk_skin_getanimsize(skin, 0), 31);
  ASSERT_EQ(vk_skin_getnbweld(skin, 0), 2);
  for (int w = 0; w < 2; w++) {
    EXPECT_EQ(vk_skin_weldgetsrcobj3d(skin, 0, w), w);
    EXPECT_EQ(vk_skin_weldgetdstobj3d(skin, 0, w), w + 1);
    EXPECT_EQ(vk_skin_weldgetnbvertexlink(skin, 0, w), 2);
  }
  // Every frame: a point equals its joint's skinning (a part's points are stored in its joint's
  // frame), within 1e-4 of the leg's size of 3; but a welded seam point stands where the weld
  // passes put both points of its link, halfway between their two joints' skinnings (the file's
  // quads part there, the skin's seams close). The two joints' skinnings of a seam part by more
  // than 0.1 (hip and thigh) and 0.3 (thigh and shin) on the way: the welds are seen to work.
  float worst = 0, apart[2] = {0, 0};
  for (int frame = 0; frame <= 30; frame++) {
    vk_skin_process(skin, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, vk_skin_initanim(skin, 0) + frame, 0, 1.0f,
                    vk_skinprocessmode_transform3d);
    const float t = static_cast<float>(frame) / 30.0f;
    std::vector<std::vector<glm::vec3>> want(leg::kjoints);
    for (int k = 0; k < leg::kjoints; k++) {
      const vk_tobj3d &o = s->obj3d[k];
      const glm::mat4 m = g.global(k, t);
      for (int p = 0; p < o.nbpoint; p++)
        want[k].push_back(glm::vec3(m * glm::vec4(o.pointsrc3d[p].x, o.pointsrc3d[p].y, o.pointsrc3d[p].z, 1.0f)));
    }
    for (int w = 0; w < 2; w++)
      for (int l = 0; l < 2; l++) {
        glm::vec3 &a = want[w][vk_skin_weldgetsrcvertexlink(skin, 0, w, l)];
        glm::vec3 &b = want[w + 1][vk_skin_weldgetdstvertexlink(skin, 0, w, l)];
        apart[w] = std::max(apart[w], glm::length(a - b));
        a = b = (a + b) * 0.5f;
      }
    for (int k = 0; k < leg::kjoints; k++)
      for (int p = 0; p < s->obj3d[k].nbpoint; p++) {
        const vk_tvector3 &got = s->obj3d[k].pointdst3d[p];
        const glm::vec3 d = glm::abs(glm::vec3(got.x, got.y, got.z) - want[k][p]);
        worst = std::max(worst, std::max(d.x, std::max(d.y, d.z)));
      }
    // The seams stay closed: each link's points coincide.
    for (int w = 0; w < 2; w++)
      for (int l = 0; l < 2; l++) {
        const vk_tvector3 &a = s->obj3d[w].pointdst3d[vk_skin_weldgetsrcvertexlink(skin, 0, w, l)];
        const vk_tvector3 &b = s->obj3d[w + 1].pointdst3d[vk_skin_weldgetdstvertexlink(skin, 0, w, l)];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "frame " << frame << " seam " << w;
      }
  }
  EXPECT_LT(worst, 3e-4f);
  EXPECT_GT(apart[0], 0.1f);
  EXPECT_GT(apart[1], 0.3f);
  // The joint frames hold the bind pose: a part's points, placed at its joint's rest height, are
  // the file's quad.
  for (int k = 0; k < leg::kjoints; k++)
    for (int p = 0; p < 4; p++) {
      const vk_tvector3 &q = s->obj3d[k].pointsrc3d[p];
      EXPECT_EQ(std::fabs(q.x), 0.5f);
      EXPECT_TRUE(q.y == 0.0f || q.y == 1.0f) << q.y;
      EXPECT_EQ(q.z, 0.0f);
    }
}

TEST_F(SkinAssetTest, AFileWithoutASkinIsRefusedWithALine) {
  gltftool::buffer b;
  const int pos = b.add({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, "VEC3", true);
  const std::string plain = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                            std::to_string(pos) + "}}]}]," + b.json() + "}";
  const struct {
    const char *name, *text, *line;
  } rows[] = {{"plain.gltf", plain.c_str(), "no skinned mesh"}, {"bad.gltf", "{\"asset\":", "xskin: cannot read"}};
  for (const auto &r : rows) {
    std::string errors;
    EXPECT_EQ(convert(r.name, r.text, &errors), 256) << r.name;
    EXPECT_NE(errors.find(r.line), std::string::npos) << errors;
    EXPECT_EQ(skin, nullptr);
  }
}

}  // namespace
#endif
