// Skins converted from skinned interchange files by xskin (assimp's readers): a glTF leg of three
// joints (hip > thigh > shin) carrying one quad each, animated over a second, becomes a skin of
// three rigid parts welded at their seams; posed by the process step at every frame of its clip,
// its points equal the joints' skinning computed with glm from the same file's keys and inverse
// bind matrices, a welded seam's points halfway between their two joints' skinnings, and the seams
// stay closed. A DirectX model of the same leg as a tube whose seam rings two joints weigh half
// and half, with two clips, posed by Irrlicht's skinned mesh (animateMesh, skinMesh: the peer's
// linear blend skinning) and by the process step equal at the keys and within stated bounds
// between them. A file without a skin is refused with a line.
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

#if defined(VK_TEST_IRRLICHTSKIN)
#include <irrlicht/irrlicht.h>
#endif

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

// The leg's skinned points welded as the process step welds them (a seam's two points halfway,
// how far apart they were kept in apart), and the largest difference of a posed point from them.
float weldedgap(vk_tskin *skin, vk_tscn3d *s, std::vector<std::vector<glm::vec3>> *want, float *apart) {
  for (int w = 0; w < 2; w++)
    for (int l = 0; l < 2; l++) {
      glm::vec3 &a = (*want)[w][vk_skin_weldgetsrcvertexlink(skin, 0, w, l)];
      glm::vec3 &b = (*want)[w + 1][vk_skin_weldgetdstvertexlink(skin, 0, w, l)];
      if (apart) apart[w] = std::max(apart[w], glm::length(a - b));
      a = b = (a + b) * 0.5f;
    }
  float worst = 0;
  for (int k = 0; k < leg::kjoints; k++)
    for (int p = 0; p < s->obj3d[k].nbpoint; p++) {
      const vk_tvector3 &got = s->obj3d[k].pointdst3d[p];
      const glm::vec3 d = glm::abs(glm::vec3(got.x, got.y, got.z) - (*want)[k][p]);
      worst = std::max(worst, std::max(d.x, std::max(d.y, d.z)));
    }
  return worst;
}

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
  int convert(const std::string &name, const std::string &text, std::string *errors, const std::string &options = "") {
    const std::string in = path(name), out = path(name + ".skn"), err = path(name + ".err");
    std::ofstream(in, std::ios::binary) << text;
    const std::string command = std::string(VK_TEST_XSKIN) + " " + options + " " + in + " " + out + " 2> " + err;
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
    worst = std::max(worst, weldedgap(skin, s, &want, apart));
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
  // Between keys (sixteen counts a key): the pose equals glm's composition down the joints of the
  // skin's own keys interpolated as the engine interpolates them (the components on the nearer
  // side, the rotation they make, the place between), the seams welded halfway.
  constexpr int ksteps = 16;
  vk_scn3d_setquaternspeed(s, 65536 / ksteps);
  float between = 0;
  for (int count = 1; count < 30 * ksteps; count += 3) {
    vk_skin_process(skin, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, vk_skin_initanim(skin, 0) + count, 0, 1.0f,
                    vk_skinprocessmode_transform3d);
    std::vector<std::vector<glm::vec3>> want(leg::kjoints);
    glm::mat3 turn(1.0f);
    glm::vec3 place(0.0f);
    for (int k = 0; k < leg::kjoints; k++) {
      const vk_tobj3d &o = s->obj3d[k];
      ASSERT_EQ(o.nbquaternanim, 31);
      const int key = count / ksteps, next = key + 1 < o.nbquaternanim ? key + 1 : 0;
      const float w = static_cast<float>(count % ksteps) / ksteps;
      const vk_tquatern &a = o.quaternanim[key], &b = o.quaternanim[next];
      glm::quat qa(a.w, a.x, a.y, a.z), qb(b.w, b.x, b.y, b.z);
      if (glm::dot(qa, qb) < 0) qb = -qb;
      const glm::vec3 at = glm::mix(glm::vec3(a.posx, a.posy, a.posz), glm::vec3(b.posx, b.posy, b.posz), w);
      // Engine matrices turn rows: glm's of the same quaternion is its transpose.
      place = place + turn * at;
      turn = turn * glm::transpose(glm::mat3_cast(qa * (1.0f - w) + qb * w));
      for (int p = 0; p < o.nbpoint; p++)
        want[k].push_back(place + turn * glm::vec3(o.pointsrc3d[p].x, o.pointsrc3d[p].y, o.pointsrc3d[p].z));
    }
    between = std::max(between, weldedgap(skin, s, &want, nullptr));
  }
  EXPECT_LT(between, 3e-5f);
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

#if defined(VK_TEST_IRRLICHTSKIN)
// The leg as a DirectX text model: a square tube of rings half a unit apart from 0 to 3, joint k
// holding the rings from k to k + 1; the rings at 1 and 2 are the seams, weighed half and half by
// the joints they join, and the triangles between a seam and the next ring hold both kinds of
// corner. Clips "walk" and "run" key every joint at ticks 0, 10, 20 and 30 (30 ticks a second),
// each turn at least 40 degrees from the one before: the peer turns evenly between such keys (it
// interpolates the components of keys less than 36 degrees apart).
struct xleg {
  static constexpr int kjoints = 3, krings = 7, kticks = 30;
  std::vector<glm::vec3> vertices;
  std::vector<std::vector<std::pair<int, float>>> weights = std::vector<std::vector<std::pair<int, float>>>(kjoints);
  std::vector<int> triangles;
  struct clip {
    const char *name;
    std::vector<glm::vec3> hipplaces;
    std::vector<std::vector<glm::quat>> turns;
  };
  std::vector<clip> clips = {
      {"walk",
       {{0, 0, 0}, {1, 0, -1}, {1, 0.5f, -2}, {0, 0, 0}},
       {{axisangle(0, {0, 1, 0}), axisangle(40, {0, 1, 0}), axisangle(-50, {1, 1, 0}), axisangle(0, {0, 1, 0})},
        {axisangle(0, {1, 0, 0}), axisangle(60, {1, 0, 0}), axisangle(-40, {1, 0.2f, 0}), axisangle(0, {1, 0, 0})},
        {axisangle(5, {0, 0, 1}), axisangle(-45, {0, 0, 1}), axisangle(50, {1, 0, 1}), axisangle(5, {0, 0, 1})}}},
      {"run",
       {{0, 0.5f, 0}, {-1, 0, 2}, {0.5f, 1, 1}, {0, 0.5f, 0}},
       {{axisangle(10, {1, 0, 0}), axisangle(-50, {1, 0.5f, 0}), axisangle(20, {0, 1, 0}), axisangle(10, {1, 0, 0})},
        {axisangle(-20, {1, 0, 0}), axisangle(80, {1, 0, 0.3f}), axisangle(40, {0, 0, 1}), axisangle(-20, {1, 0, 0})},
        {axisangle(0, {0, 1, 0}), axisangle(70, {1, 0, 0}), axisangle(-60, {0, 1, 1}), axisangle(0, {0, 1, 0})}}}};

  xleg() {
    const float corners[4][2] = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}};
    for (int r = 0; r < krings; r++) {
      const float y = 0.5f * static_cast<float>(r);
      for (const auto &c : corners) {
        const int v = static_cast<int>(vertices.size());
        vertices.push_back({c[0], y, c[1]});
        if (r == 2 || r == 4) {
          weights[static_cast<size_t>(r / 2 - 1)].push_back({v, 0.5f});
          weights[static_cast<size_t>(r / 2)].push_back({v, 0.5f});
        } else {
          weights[static_cast<size_t>(std::min(r / 2, kjoints - 1))].push_back({v, 1.0f});
        }
      }
    }
    for (int r = 0; r + 1 < krings; r++)
      for (int k = 0; k < 4; k++) {
        const int a = 4 * r + k, b = 4 * r + (k + 1) % 4;
        triangles.insert(triangles.end(), {a, b, b + 4, a, b + 4, a + 4});
      }
  }

  // The file with every clip (clip -1) or with one.
  std::string text(int only) const {
    std::string t = "xof 0303txt 0032\nAnimTicksPerSecond { 30; }\n";
    char line[256];
    auto frame = [&](const char *name, float y) {
      snprintf(line, sizeof line,
               "Frame %s { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,%.6f,0.0,1.0;; }\n",
               name, y);
      t += line;
    };
    frame("hip", 0);
    frame("thigh", 1);
    frame("shin", 1);
    t += "}\n}\n}\n";
    frame("body", 0);
    t += "Mesh legmesh {\n" + std::to_string(vertices.size()) + ";\n";
    for (size_t v = 0; v < vertices.size(); v++) {
      snprintf(line, sizeof line, "%.6f;%.6f;%.6f;%s\n", vertices[v].x, vertices[v].y, vertices[v].z,
               v + 1 < vertices.size() ? "," : ";");
      t += line;
    }
    t += std::to_string(triangles.size() / 3) + ";\n";
    for (size_t f = 0; f < triangles.size(); f += 3) {
      snprintf(line, sizeof line, "3;%d,%d,%d;%s\n", triangles[f], triangles[f + 1], triangles[f + 2],
               f + 3 < triangles.size() ? "," : ";");
      t += line;
    }
    t += "XSkinMeshHeader { 2; 4; 3; }\n";
    const char *names[kjoints] = {"hip", "thigh", "shin"};
    for (int k = 0; k < kjoints; k++) {
      const auto &w = weights[static_cast<size_t>(k)];
      t += "SkinWeights { \"" + std::string(names[k]) + "\"; " + std::to_string(w.size()) + ";\n";
      for (size_t i = 0; i < w.size(); i++) t += std::to_string(w[i].first) + (i + 1 < w.size() ? "," : ";\n");
      for (size_t i = 0; i < w.size(); i++) {
        snprintf(line, sizeof line, "%.6f%s", w[i].second, i + 1 < w.size() ? "," : ";\n");
        t += line;
      }
      snprintf(line, sizeof line, "1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,%.6f,0.0,1.0;; }\n",
               -static_cast<float>(k));
      t += line;
    }
    t += "}\n}\n";
    for (int c = 0; c < static_cast<int>(clips.size()); c++) {
      if (only >= 0 && c != only) continue;
      const clip &a = clips[static_cast<size_t>(c)];
      t += "AnimationSet " + std::string(a.name) + " {\n";
      for (int k = 0; k < kjoints; k++) {
        t += "Animation { {" + std::string(names[k]) + "}\nAnimationKey { 0; 4;\n";
        for (int i = 0; i < 4; i++) {
          const glm::quat &q = a.turns[static_cast<size_t>(k)][static_cast<size_t>(i)];
          snprintf(line, sizeof line, "%d;4;%.7f,%.7f,%.7f,%.7f;;%s\n", 10 * i, q.w, q.x, q.y, q.z, i < 3 ? "," : ";");
          t += line;
        }
        t += "}\nAnimationKey { 2; 4;\n";
        for (int i = 0; i < 4; i++) {
          const glm::vec3 p = k ? glm::vec3(0, 1, 0) : a.hipplaces[static_cast<size_t>(i)];
          snprintf(line, sizeof line, "%d;3;%.6f,%.6f,%.6f;;%s\n", 10 * i, p.x, p.y, p.z, i < 3 ? "," : ";");
          t += line;
        }
        t += "}\n}\n";
      }
      t += "}\n";
    }
    return t;
  }
};

TEST_F(SkinAssetTest, AnXModelPosesAsIrrlichtsSkinnedMeshAtEveryClip) {
  const xleg x;
  irr::SIrrlichtCreationParameters parameters;
  parameters.DriverType = irr::video::EDT_NULL;
  parameters.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
  ASSERT_NE(device, nullptr);
  // Irrlicht reads one clip a file (its reader lays every set of a file on one time line).
  std::vector<irr::scene::ISkinnedMesh *> peers;
  std::vector<std::string> files;
  for (int c = 0; c < static_cast<int>(x.clips.size()); c++) {
    files.push_back(path(std::string(x.clips[static_cast<size_t>(c)].name) + ".x"));
    std::ofstream(files.back(), std::ios::binary) << x.text(c);
    irr::scene::IAnimatedMesh *m = device->getSceneManager()->getMesh(files.back().c_str());
    ASSERT_TRUE(m != nullptr && m->getMeshType() == irr::scene::EAMT_SKINNED);
    peers.push_back(static_cast<irr::scene::ISkinnedMesh *>(m));
    ASSERT_EQ(peers.back()->getMeshBufferCount(), 1u);
    ASSERT_EQ(peers.back()->getMeshBuffer(0)->getVertexCount(), x.vertices.size());
  }
  // Converted with one key a file key (3 frames a second) and with one a tick (30): the poses at
  // the file's keys equal the peer's within 1e-4 of the leg's size of 3. Between them the engine
  // interpolates its keys' components (its rotation a scaled one) where the peer turns at an even
  // rate, and a tick's key is the converter's reader's turn, not the peer's: the bounds are what
  // that leaves over the up to 100 degrees between file keys and over the up to 10 degrees
  // between ticks.
  const struct {
    int fps;
    float between;
  } rows[] = {{3, 0.3f}, {30, 6e-3f}};
  for (const auto &row : rows) {
    std::string errors;
    ASSERT_EQ(convert("leg.x", x.text(-1), &errors, "--fps " + std::to_string(row.fps)), 0) << errors;
    ASSERT_NE(skin, nullptr);
    vk_tscn3d *s = vk_skin_getscn3d(skin, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nbobj3d, xleg::kjoints);
    // Each part holds its own two bands of triangles (a band next to a seam is not pulled into
    // the part of its seam corners) and its three rings, a seam ring in the part of the joint
    // named first; the next part has a copy of it, the two welded.
    for (int k = 0; k < xleg::kjoints; k++) {
      EXPECT_EQ(s->obj3d[k].nbface, 16) << k;
      EXPECT_EQ(s->obj3d[k].nbpoint, 12) << k;
    }
    ASSERT_EQ(vk_skin_getnbanim(skin), 2);
    const int keysaclip = xleg::kticks * row.fps / 30 + 1;
    for (int c = 0; c < 2; c++) {
      EXPECT_STREQ(vk_skin_getanimname(skin, c), x.clips[static_cast<size_t>(c)].name);
      EXPECT_EQ(vk_skin_getanimsize(skin, c), keysaclip);
    }
    ASSERT_EQ(vk_skin_getnbweld(skin, 0), 2);
    for (int w = 0; w < 2; w++) EXPECT_EQ(vk_skin_weldgetnbvertexlink(skin, 0, w), 4);
    // The file vertex of every point: its joint's bind frame undone (joint k stands k up), the
    // reader's turn to right-handed axes undone (z negated).
    std::vector<std::vector<int>> vertexof(xleg::kjoints);
    for (int k = 0; k < xleg::kjoints; k++)
      for (int p = 0; p < s->obj3d[k].nbpoint; p++) {
        const vk_tvector3 &q = s->obj3d[k].pointsrc3d[p];
        const glm::vec3 bind(q.x, q.y + static_cast<float>(k), -q.z);
        int found = -1;
        for (size_t v = 0; v < x.vertices.size(); v++)
          if (glm::length(x.vertices[v] - bind) < 1e-5f) found = static_cast<int>(v);
        ASSERT_GE(found, 0) << "part " << k << " point " << p;
        vertexof[static_cast<size_t>(k)].push_back(found);
      }
    // Sixteen counts a key: the clock stops at the keys and fifteen times between them.
    constexpr int ksteps = 16;
    vk_scn3d_setquaternspeed(s, 65536 / ksteps);
    for (int c = 0; c < 2; c++) {
      float atkeys = 0, between = 0;
      const int first = vk_skin_initanim(skin, c);
      for (int i = 0; i <= (keysaclip - 1) * ksteps; i++) {
        vk_skin_process(skin, &base, 0, 0, 0, 0, 0, 0, 0, nullptr, first + i, 0, 1.0f, vk_skinprocessmode_transform3d);
        irr::scene::ISkinnedMesh *peer = peers[static_cast<size_t>(c)];
        peer->animateMesh(static_cast<float>(i) * (30.0f / static_cast<float>(row.fps)) / ksteps, 1.0f);
        peer->skinMesh();
        const irr::scene::IMeshBuffer *b = peer->getMeshBuffer(0);
        float worst = 0;
        for (int k = 0; k < xleg::kjoints; k++)
          for (int p = 0; p < s->obj3d[k].nbpoint; p++) {
            const irr::core::vector3df &want = b->getPosition(static_cast<irr::u32>(vertexof[k][p]));
            const vk_tvector3 &got = s->obj3d[k].pointdst3d[p];
            worst = std::max({worst, std::fabs(got.x - want.X), std::fabs(got.y - want.Y), std::fabs(got.z + want.Z)});
          }
        float &bound = i % (ksteps * row.fps / 3) == 0 ? atkeys : between;
        bound = std::max(bound, worst);
        // The seams stay closed.
        for (int w = 0; w < vk_skin_getnbweld(skin, 0); w++)
          for (int l = 0; l < vk_skin_weldgetnbvertexlink(skin, 0, w); l++) {
            const vk_tvector3 &a = s->obj3d[vk_skin_weldgetsrcobj3d(skin, 0, w)].pointdst3d[vk_skin_weldgetsrcvertexlink(skin, 0, w, l)];
            const vk_tvector3 &d = s->obj3d[vk_skin_weldgetdstobj3d(skin, 0, w)].pointdst3d[vk_skin_weldgetdstvertexlink(skin, 0, w, l)];
            EXPECT_TRUE(a.x == d.x && a.y == d.y && a.z == d.z) << "clip " << c << " count " << i << " weld " << w;
          }
      }
      EXPECT_LT(atkeys, 3e-4f) << x.clips[static_cast<size_t>(c)].name << " at " << row.fps;
      EXPECT_LT(between, row.between) << x.clips[static_cast<size_t>(c)].name << " at " << row.fps;
      printf("clip %s, %d keys a second: %.2g at keys, %.2g between\n", x.clips[static_cast<size_t>(c)].name, row.fps, atkeys,
             between);
    }
    vk_test_capture([&] { vk_skin_free(world, skin); });
    skin = nullptr;
  }
  device->drop();
  for (const std::string &f : files) unlink(f.c_str());
}
#endif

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
