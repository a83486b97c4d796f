// Scenes converted from interchange files by scenefromasset (assimp's readers): a glTF of a node
// hierarchy with texture coordinates, colours, a morph target and an animation, an OBJ of two
// objects and a PLY with point colours load into the records the conversion gives; the converted
// hierarchy, placed by the engine at the animation's key frames, puts every point where the
// glTF's own transforms (composed with glm) put it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eng3d/vk_scn3dtest.h"
#include "tools/gltftool.h"

#if defined(VK_TEST_SCENEFROMASSET)
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

glm::quat axisangle(float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

// The glTF of the cases: body (a textured, coloured square) > arm (a triangle with one morph
// target) > hand (no mesh); lamp, a second root with the square. The animation turns the arm
// through four rotation keys a third of a second apart and moves the body between two places
// over a second.
struct gltfcase {
  std::vector<float> square = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  std::vector<float> squareuv = {0, 0, 1, 0, 1, 1, 0.25f, 0.75f};
  std::vector<float> squarecolour = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0.5f, 1, 1, 1, 1};
  std::vector<float> triangle = {0, 0, 0, 2, 0, 0, 0, 3, 0};
  std::vector<float> morph = {0, 0, 1, 0, 0, 2, 0, 0, 3};
  glm::vec3 bodyfrom{1, 2, 3}, bodyto{5, 2, -1}, arm{0, 4, 0}, hand{2, 0, 0}, lamp{-5, 0, 0};
  glm::quat body = axisangle(30, {0, 1, 0});
  std::vector<glm::quat> armkeys = {axisangle(45, {1, 0, 0}), axisangle(100, {1, 0.5f, 0}), axisangle(-60, {0, 0, 1}),
                                    axisangle(10, {1, 1, 1})};

  std::string json() const {
    gltftool::buffer b;
    const int pos = b.add(square, 3, "VEC3", true), uv = b.add(squareuv, 2, "VEC2"), colour = b.add(squarecolour, 4, "VEC4");
    const int tri = b.add(triangle, 3, "VEC3", true), target = b.add(morph, 3, "VEC3", true);
    const int times4 = b.add({0, 1.0f / 3, 2.0f / 3, 1}, 1, "SCALAR"), times2 = b.add({0, 1}, 1, "SCALAR");
    std::vector<float> rot;
    for (const glm::quat &q : armkeys) rot.insert(rot.end(), {q.x, q.y, q.z, q.w});
    const int rotations = b.add(rot, 4, "VEC4");
    const int places = b.add({bodyfrom.x, bodyfrom.y, bodyfrom.z, bodyto.x, bodyto.y, bodyto.z}, 3, "VEC3");
    const int indices = b.addindices({0, 1, 2, 0, 2, 3});
    std::ostringstream j;
    auto vec = [](glm::vec3 v) { return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]"; };
    auto quat = [](glm::quat q) {
      char t[128];
      snprintf(t, sizeof t, "[%.9g,%.9g,%.9g,%.9g]", q.x, q.y, q.z, q.w);
      return std::string(t);
    };
    j << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,3]}],\"nodes\":["
      << "{\"name\":\"body\",\"mesh\":0,\"translation\":" << vec(bodyfrom) << ",\"rotation\":" << quat(body) << ",\"children\":[1]},"
      << "{\"name\":\"arm\",\"mesh\":1,\"translation\":" << vec(arm) << ",\"rotation\":" << quat(armkeys[0]) << ",\"children\":[2]},"
      << "{\"name\":\"hand\",\"translation\":" << vec(hand) << "},"
      << "{\"name\":\"lamp\",\"mesh\":0,\"translation\":" << vec(lamp) << "}],"
      << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" << pos << ",\"TEXCOORD_0\":" << uv << ",\"COLOR_0\":" << colour
      << "},\"indices\":" << indices << "}]},"
      << "{\"primitives\":[{\"attributes\":{\"POSITION\":" << tri << "},\"targets\":[{\"POSITION\":" << target
      << "}]}],\"weights\":[0]}],"
      << "\"animations\":[{\"samplers\":[{\"input\":" << times4 << ",\"output\":" << rotations
      << ",\"interpolation\":\"LINEAR\"},{\"input\":" << times2 << ",\"output\":" << places
      << ",\"interpolation\":\"LINEAR\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"rotation\"}},"
      << "{\"sampler\":1,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]," << b.json() << "}";
    return j.str();
  }
};

class Scn3dAssetTest : public VkScn3dTest {
 protected:
  std::string path(const std::string &name) {
    return vk_testmaterial::cachedirectory() + "/asset_" + std::to_string(getpid()) + "_" + name;
  }
  // The scene converted from the file text (written under name), with the tool's options.
  vk_tscn3d *convert(const std::string &name, const std::string &text, const std::string &options = "") {
    const std::string in = path(name), out = path(name + ".scn");
    std::ofstream(in, std::ios::binary) << text;
    const std::string command = std::string(VK_TEST_SCENEFROMASSET) + " " + options + " " + in + " " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    vk_tscn3d *s = vk_scn3d_load(out.c_str());
    unlink(in.c_str());
    unlink(out.c_str());
    return s;
  }
};

glm::vec3 v3(const vk_tvector3 &v) { return {v.x, v.y, v.z}; }
// Engine matrices are rows one after the other; glm's are columns.
glm::mat3 m3(const vk_tmatrix &m) {
  glm::mat3 g;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g[c][r] = m.m[3 * r + c];
  return g;
}

float farthest(const glm::vec3 &a, const glm::vec3 &b) {
  return std::max(std::fabs(a.x - b.x), std::max(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

int find(vk_tscn3d *s, const char *name) {
  for (int i = 0; i < s->nbobj3d; i++)
    if (!strcmp(s->obj3d[i].name, name)) return i;
  return -1;
}

}  // namespace

TEST_F(Scn3dAssetTest, AGltfHierarchyLoadsWithItsMappingColoursMorphAndKeys) {
  const gltfcase g;
  // Versions 4688 to 8272 stored no alpha: their face points load opaque. Below 5977 the mapping
  // is stored in whole 16-bit units.
  const struct {
    const char *options;
    int version;
  } versions[] = {{"", 13312}, {"--version 8000 --pack 6", 8000}, {"--version 8273", 8273}, {"--version 6146", 6146},
                  {"--version 5000", 5000}};
  for (const auto &v : versions) {
    const char *options = v.options;
    SCOPED_TRACE(options);
    vk_tscn3d *s = convert("h.gltf", g.json(), options);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nbobj3d, 4);
    const int body = find(s, "body"), arm = find(s, "arm"), hand = find(s, "hand"), lamp = find(s, "lamp");
    ASSERT_TRUE(body >= 0 && arm >= 0 && hand >= 0 && lamp >= 0);
    EXPECT_EQ(s->obj3d[body].parent, -1);
    EXPECT_EQ(s->obj3d[arm].parent, body);
    EXPECT_EQ(s->obj3d[hand].parent, arm);
    EXPECT_EQ(s->obj3d[lamp].parent, -1);
    ASSERT_EQ(s->obj3d[body].nbchild, 1);
    EXPECT_EQ(s->obj3d[body].child[0], arm);
    EXPECT_EQ(s->flag & vk_scn3d_flaghierarchised, 1u);
    // One key a frame at 30 a second for the animated nodes, their place alone for the others.
    EXPECT_EQ(s->obj3d[body].nbquaternanim, 31);
    EXPECT_EQ(s->obj3d[arm].nbquaternanim, 31);
    EXPECT_EQ(s->obj3d[hand].nbquaternanim, 1);
    EXPECT_EQ(s->obj3d[lamp].nbquaternanim, 1);
    // The square: four points, two faces, the mapping scaled to 0..255 (glTF's v runs down as the
    // engine's pictures do) and the point colours as alpha, red, green, blue.
    const vk_tobj3d &sq = s->obj3d[lamp];
    ASSERT_EQ(sq.nbpoint, 4);
    ASSERT_EQ(sq.nbface, 2);
    ASSERT_EQ(sq.nbpointface, 6);
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++) {
      const vk_tobj3dpointface &pf = sq.pointface[k];
      const int p = corners[k];
      EXPECT_EQ(pf.pointindex, p);
      EXPECT_NEAR(sq.pointsrc3d[p].x, g.square[3 * p], 1e-6);
      EXPECT_NEAR(sq.pointsrc3d[p].y, g.square[3 * p + 1], 1e-6);
      const float tolerance = v.version < 5977 ? 1.0f : 1e-3f;
      EXPECT_NEAR(pf.coordx[0], g.squareuv[2 * p] * 255, tolerance) << k;
      EXPECT_NEAR(pf.coordy[0], g.squareuv[2 * p + 1] * 255, tolerance) << k;
      const float *c = &g.squarecolour[4 * p];
      EXPECT_EQ(pf.colorsrc[0], v.version > 4687 && v.version <= 8272 ? 255 : std::lround(c[3] * 255)) << k;
      EXPECT_EQ(pf.colorsrc[1], std::lround(c[0] * 255)) << k;
      EXPECT_EQ(pf.colorsrc[2], std::lround(c[1] * 255)) << k;
      EXPECT_EQ(pf.colorsrc[3], std::lround(c[2] * 255)) << k;
    }
    // The arm's morph target is one frame of its points moved by the target.
    const vk_tobj3d &a = s->obj3d[arm];
    ASSERT_EQ(a.nbmorphanim, 1);
    ASSERT_EQ(a.nbmorphpoint, 3);
    for (int p = 0; p < 3; p++) {
      EXPECT_NEAR(a.morphpoint[p].x, g.triangle[3 * p] + g.morph[3 * p], 1e-6);
      EXPECT_NEAR(a.morphpoint[p].z, g.triangle[3 * p + 2] + g.morph[3 * p + 2], 1e-6);
    }
    vk_scn3d_free(s);
  }
}

TEST_F(Scn3dAssetTest, TheEnginePlacesEveryPointWhereTheGltfTransformsDo) {
  const gltfcase g;
  vk_tscn3d *s = convert("p.gltf", g.json());
  ASSERT_NE(s, nullptr);
  const int body = find(s, "body"), arm = find(s, "arm"), hand = find(s, "hand"), lamp = find(s, "lamp");
  ASSERT_TRUE(body >= 0 && arm >= 0 && hand >= 0 && lamp >= 0);
  vk_math_matrixsetidentity(&s->matrix1);
  // Frames 0, 10, 20 and 30 fall on the arm's keys; the body's place is interpolated linearly.
  for (int frame : {0, 10, 20, 30}) {
    SCOPED_TRACE(frame);
    s->count = static_cast<uint32_t>(frame);
    vk_scn3d_updatematrix(s, 0, 0, vk_scn3d_updatematrixblendnone);
    const glm::vec3 bodypos = glm::mix(g.bodyfrom, g.bodyto, frame / 30.0f);
    const glm::mat3 bodyturn = glm::mat3_cast(g.body), armturn = bodyturn * glm::mat3_cast(g.armkeys[frame / 10]);
    const glm::vec3 armpos = bodypos + bodyturn * g.arm, handpos = armpos + armturn * g.hand;
    struct {
      int cell;
      glm::mat3 turn;
      glm::vec3 pos;
      const std::vector<float> *points;
    } rows[] = {{body, bodyturn, bodypos, &g.square},
                {arm, armturn, armpos, &g.triangle},
                {hand, armturn, handpos, nullptr},
                {lamp, glm::mat3(1.0f), g.lamp, &g.square}};
    for (const auto &r : rows) {
      const vk_tobj3d &c = s->obj3d[r.cell];
      EXPECT_LT(farthest(v3(c.abspos), r.pos), 1e-5f) << c.name;
      for (int k = 0; k < 3; k++) EXPECT_LT(farthest(m3(c.absmatrix)[k], r.turn[k]), 1e-5f) << c.name;
      for (int p = 0; r.points && p < c.nbpoint; p++) {
        const glm::vec3 local(r.points->at(3 * p), r.points->at(3 * p + 1), r.points->at(3 * p + 2));
        EXPECT_LT(farthest(m3(c.absmatrix) * v3(c.pointsrc3d[p]) + v3(c.abspos), r.turn * local + r.pos), 1e-5f) << c.name << p;
      }
    }
  }
  vk_scn3d_free(s);
}

TEST_F(Scn3dAssetTest, ObjAndPlyFilesLoadAsTheirObjects) {
  // An OBJ of two objects with a material colour: two roots of their own faces.
  const char *mtl = "newmtl green\nKd 0 1 0\n";
  std::ofstream(path("m.mtl")) << mtl;
  const std::string obj = "mtllib " + path("m.mtl").substr(path("m.mtl").rfind('/') + 1) +
                          "\no first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl green\nf 1 2 3\nf 2 4 3\n"
                          "o second\nv 5 0 0\nv 6 0 0\nv 5 0 1\nf 5 6 7\n";
  vk_tscn3d *s = convert("o.obj", obj);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nbobj3d, 2);
  const int first = find(s, "first"), second = find(s, "second");
  ASSERT_TRUE(first >= 0 && second >= 0);
  EXPECT_EQ(s->obj3d[first].nbface, 2);
  EXPECT_EQ(s->obj3d[second].nbface, 1);
  EXPECT_EQ(s->obj3d[first].parent, -1);
  EXPECT_EQ(s->obj3d[second].parent, -1);
  EXPECT_EQ(s->obj3d[first].face[0].color[0][2], 255);  // the material's green
  EXPECT_EQ(s->obj3d[first].face[0].color[0][1], 0);
  vk_scn3d_free(s);
  unlink(path("m.mtl").c_str());
  // A PLY with point colours: one object, the colours on its face points.
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
      "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 0\n1 0 0 0 128 0\n0 1 0 0 0 64\n3 0 1 2\n";
  s = convert("c.ply", ply);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->nbobj3d, 1);
  const vk_tobj3d &c = s->obj3d[0];
  ASSERT_EQ(c.nbpointface, 3);
  const int colours[3][3] = {{255, 0, 0}, {0, 128, 0}, {0, 0, 64}};
  for (int k = 0; k < 3; k++) {
    const vk_tobj3dpointface &pf = c.pointface[k];
    for (int ch = 0; ch < 3; ch++) EXPECT_EQ(pf.colorsrc[1 + ch], colours[pf.pointindex][ch]) << k;
  }
  vk_scn3d_free(s);
}

TEST_F(Scn3dAssetTest, TheToolRefusesWhatItCannotConvert) {
  struct {
    const char *name, *text, *line;
  } rows[] = {{"bad.gltf", "{\"asset\":{\"version\":\"2.0\"}", "scenefromasset: cannot read"},
              {"scaled.gltf",
               "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"big\",\"scale\":[2,2,2]}]}",
               "is scaled"}};
  for (const auto &r : rows) {
    const std::string in = path(r.name), out = path(std::string(r.name) + ".scn"), err = out + ".err";
    std::ofstream(in) << r.text;
    const std::string command = std::string(VK_TEST_SCENEFROMASSET) + " " + in + " " + out + " 2> " + err;
    EXPECT_NE(std::system(command.c_str()), 0) << r.name;
    std::ifstream e(err);
    std::string line;
    std::getline(e, line);
    EXPECT_NE(line.find(r.line), std::string::npos) << line;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no file written";
    for (const std::string &f : {in, err}) unlink(f.c_str());
  }
}
#endif
