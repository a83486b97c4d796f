// The frame road, bounds, normals and inside tests against models and peers: the sphere test,
// morphs, mappings, environment light, texture-animated materials and bounds against numpy
// (tests/tools/obj3dmodel.py); point transforms against glm; face normals of planar meshes against
// assimp's generated normals; inside tests of convex meshes against scipy's Delaunay.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "common/vk_testmodel.h"
#include "eng3d/test_obj3d.h"
#include "math/vk_math.h"
#include "render/vk_renderrecorder.h"

#if __has_include(<glm/glm.hpp>)
#include <glm/glm.hpp>
// Defined only when glm's header is found; without it the glm test and the assimp test, which
// builds its polygons with glm, are left out of the build.
#define VK_TEST_GLM 1
#endif
#if defined(VK_TEST_ASSIMP) && defined(VK_TEST_GLM)
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

std::vector<std::string> model(const char *mode, const std::string &input) {
  return vk_test_runmodel("obj3dmodel.py", mode, input);
}

// Reading stops at the first token that is not a number, so a "?" line gives an empty vector.
// Callers whose model mode can answer "?" have to test for it before indexing the result.
std::vector<double> numbers(const std::string &line) {
  std::istringstream s(line);
  std::vector<double> v;
  for (double d; s >> d;) v.push_back(d);
  return v;
}

// Nine significant digits are enough for a float to survive the trip through text unchanged, so
// the model works on the same value as the engine. The trailing space separates the fields of an
// input line.
std::string f9(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g ", v);
  return text;
}

class Obj3dPeerTest : public VkRenderTest {
 protected:
  // The base set-up runs first, so the clipping set here is the one in force during the tests. The
  // far depth of 20000 is the value the sphere cases below are placed around.
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_eng3d_setclipping(10, 309, 5, 229, 20000);
  }
};

TEST_F(Obj3dPeerTest, SphereTestEqualsTheModel) {
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  vk_math_matrixsetidentity(&o->matrix);
  const vk_teng3dstate &e = vk_eng3d_state;
  struct sphere {
    uint32_t flag;
    int zmin, zmax;
    float x, y, z, r;
  };
  // Pairs on either side of a limit. With z 0.5, radius 0.4 ends at 0.9 and radius 0.6 at 1.1,
  // before and past the near plane. The depth limits look at z + r/2: against a far limit of 100,
  // 100.2 + 0.5 = 100.7 still passes and 100.7 + 0.5 = 101.2 does not. With flag 0x200, 316 + 5 =
  // 321 is too far and 315 + 5 = 320 is not.
  std::vector<sphere> spheres = {{0, 0, 0, 0, 0, 0.5f, 0.4f},      {0, 0, 0, 0, 0, 0.5f, 0.6f},
                                 {0, 0, 100, 0, 0, 100.2f, 1},     {0, 0, 100, 0, 0, 100.7f, 1},
                                 {0, 0, 16, 0, 0, 100.7f, 1},      {0x200, 0, 0, 0, 0, 316, 10},
                                 {0x200, 0, 0, 0, 0, 315, 10},     {0, 0, 0, 0, 0, 19995, 10},
                                 {0, 0, 0, 0, 0, 20011, 10},       {0, 50, 0, 3, 4, 50.4f, 1}};
  std::mt19937 random(141);
  std::uniform_real_distribution<float> xy(-300, 300), z(-20, 400), r(0.01f, 60), zl(0, 300);
  std::uniform_int_distribution<int> coin(0, 3);
  // The ten fixed spheres stay in front, and 5000 random ones follow.
  while (spheres.size() < 5010) {
    // A braced list is evaluated from left to right, so the draws come in a fixed order and the
    // seed gives the same spheres again. The coin runs from 0 to 3: about one sphere in four gets
    // the flag, and the same share gets each depth limit; 0 stands for no limit.
    sphere s = {coin(random) == 0 ? 0x200u : 0u, coin(random) == 0 ? int(zl(random)) : 0,
                coin(random) == 0 ? int(zl(random)) : 0, xy(random), xy(random), z(random), r(random)};
    // About a quarter of the random spheres move to a depth within 100 of the far plane, where
    // radii of up to 60 make some of them straddle it.
    if (coin(random) == 0) s.z = 20000 + xy(random) / 3;
    spheres.push_back(s);
  }
  std::string input;
  std::vector<std::pair<int, uint32_t>> got;
  for (const sphere &s : spheres) {
    // Assigning the whole flag word clears the clip bits left by the previous sphere, so the bits
    // read back after the call belong to this one.
    o->flag = s.flag;
    o->zlimitmin = s.zmin;
    o->zlimitmax = s.zmax;
    o->posdst = {s.x, s.y, s.z};
    o->sphere = s.r;
    int result = vk_obj3d_projectsphere(nullptr, o);
    got.push_back({result, o->flag & (vk_obj3d_flagclipx | vk_obj3d_flagclipy | vk_obj3d_flagclipz)});
    // The projection and clipping values are taken from the engine's live state, not repeated as
    // constants, so the model follows any change of the clipping in SetUp. The order of the fields
    // has to match what the model's sphere mode reads.
    input += f9(e.genericfov) + f9(e.centerxf) + f9(e.centeryf) + f9(e.clippingxminf) + f9(e.clippingxmaxf) +
             f9(e.clippingyminf) + f9(e.clippingymaxf) + std::to_string(e.clippingzmax) + " " +
             std::to_string(s.flag) + " " + std::to_string(s.zmin) + " " + std::to_string(s.zmax) + " " + f9(s.x) +
             f9(s.y) + f9(s.z) + f9(s.r) + "\n";
  }
  std::vector<std::string> expect = model("sphere", input);
  ASSERT_EQ(expect.size(), spheres.size());
  int compared = 0, visible = 0;
  for (size_t i = 0; i < spheres.size(); i++) {
    // The model gives no verdict on this sphere. The count of compared spheres below keeps such
    // skips rare: of 5010, at most 109 may drop out.
    if (expect[i] == "?") continue;
    std::vector<double> v = numbers(expect[i]);
    EXPECT_EQ(got[i].first, int(v[0])) << "sphere " << i;
    // Clip bits are compared only for spheres that passed the test; for a rejected sphere only the
    // result counts.
    if (got[i].first == 0) {
      EXPECT_EQ(got[i].second, uint32_t(v[1])) << "sphere " << i;
    }
    compared++;
    visible += got[i].first == 0;
  }
  EXPECT_GT(compared, 4900);
  // Guards against a run where nearly every sphere is rejected and the clip bits are hardly
  // compared.
  EXPECT_GT(visible, 500);
}

TEST_F(Obj3dPeerTest, MorphMappingsLightAndMaterialsEqualTheModel) {
  std::mt19937 random(142);
  std::uniform_real_distribution<float> c(-3, 3), n(-1, 1);
  // Morphs: objects of 1 to 6 frames at random clocks and speeds.
  std::string input;
  std::vector<std::vector<float>> got;
  for (int k = 0; k < 200; k++) {
    vk_testobj3d t;
    vk_tobj3d *o = t.obj;
    // The two cycles of 5 and 6 meet every 30 objects, so 200 objects cover each pairing of point
    // count and frame count.
    int points = 1 + k % 5, frames = 1 + k % 6;
    // Placeholders: the morph writes its result over these source points, and that result is what
    // gets compared.
    for (int i = 0; i < points; i++) t.point(0, 0, 0);
    vk_tobj3droad road = {};
    road.count = random();
    // The shift spreads the speeds from full 32-bit values down to 17 bits. A speed of 0x10000 is
    // one frame per count, so the slowest group stays below two frames per count.
    road.morphspeed = random() >> (k % 16);
    o->animcount = static_cast<int>(random());
    // The clock is stored signed but written as unsigned, so the model receives the same 32 bits
    // without a minus sign.
    input += std::to_string(frames) + " " + std::to_string(points) + " " + std::to_string(road.count) + " " +
             std::to_string(road.morphspeed) + " " + std::to_string(uint32_t(o->animcount));
    for (int f = 0; f < frames; f++) {
      vk_obj3d_insertmorphanim(o, f);
      for (int i = 0; i < points; i++) {
        float x = c(random), y = c(random), z = c(random);
        vk_obj3d_setindexedmorphanim(o, f, i, x, y, z);
        input += " " + f9(x) + f9(y) + f9(z);
      }
    }
    input += "\n";
    vk_obj3d_updatemorph(&road, o);
    // Reads the points as one run of floats, which relies on vk_tvector3 being three floats
    // without padding. The values are copied because t goes out of scope at the end of this pass.
    got.push_back(std::vector<float>(&o->pointsrc3d[0].x, &o->pointsrc3d[0].x + 3 * points));
  }
  std::vector<std::string> expect = model("morph", input);
  ASSERT_EQ(expect.size(), got.size());
  for (size_t k = 0; k < got.size(); k++) {
    std::vector<double> v = numbers(expect[k]);
    ASSERT_EQ(v.size(), got[k].size());
    for (size_t i = 0; i < v.size(); i++) EXPECT_NEAR(got[k][i], v[i], 1e-5) << "morph " << k;
  }

  // Mappings and light: a cube with random normals, matrices, positions and camera.
  input.clear();
  std::vector<std::vector<float>> mapped;
  for (int k = 0; k < 40; k++) {
    vk_testobj3d t;
    vk_tobj3d *o = t.obj;
    t.cube(c(random));
    t.normals();
    // The components are drawn independently, so these normals are not of unit length; the
    // mappings and the light must agree with the model for any length up to the square root of 3.
    for (int i = 0; i < 8; i++) vk_obj3d_setnormalsrc(o, i, n(random), n(random), n(random));
    // The two matrices are drawn separately, so a mapping that used one in place of the other
    // would differ from the model.
    vk_math_angletomatrixzxy(&o->absmatrix, random() & 8191, random() & 8191, random() & 8191);
    vk_math_angletomatrixzxy(&o->matrix, random() & 8191, random() & 8191, random() & 8191);
    o->abspos = {c(random) * 10, c(random) * 10, c(random) * 10};
    vk_tobj3droad road = {};
    road.camerapos = {c(random) * 20, c(random) * 20, c(random) * 20};
    // The first component lies between 0 and 255, the second is fixed at 255 and the third reaches
    // 1530, so the light also goes past what a colour byte holds and the reduction to the low 8
    // bits is tested.
    road.envlightcolor[0] = 255 * (n(random) + 1) / 2;
    road.envlightcolor[1] = 255;
    road.envlightcolor[2] = 3 * 255 * (n(random) + 1);
    // Has to follow the new normals and the matrix and precede the mappings, since the environment
    // mapping and the light read the turned normals in normaldst.
    vk_obj3d_transformnormals(o);
    std::vector<float> env, ref, abs;
    // An effect channel past a face's last channel falls back to that last one. grab reads channel
    // 0 alone, so the values match only if effect channels 0 to 3 all end up there, as they do on
    // faces with a single channel.
    for (int f = 0; f < o->nbface; f++) o->face[f].effectchannel = static_cast<uint8_t>(f % 4);
    auto grab = [&](std::vector<float> *into) {
      for (int i = 0; i < o->nbpointface; i++) {
        const vk_tobj3dpointface &p = o->pointface[i];
        into->push_back(p.coordx[0]);
        into->push_back(p.coordy[0]);
      }
    };
    // The three mappings write to the same coordinates, so each result has to be grabbed before
    // the next call overwrites it.
    vk_obj3d_updateenvmap(&road, o);
    grab(&env);
    vk_obj3d_updaterefmap(&road, o);
    grab(&ref);
    vk_obj3d_updateabsmap(&road, o);
    grab(&abs);
    vk_obj3d_updateenvlight(&road, o);
    for (int i = 0; i < o->nbpointface; i++) {
      const vk_tobj3dpointface &p = o->pointface[i];
      int pi = p.pointindex;
      const vk_tvector3 &nd = o->normaldst[pi], &ns = o->normalsrc[pi], &ps = o->pointsrc3d[pi];
      // One input line per face point, not per point: the normals and the source position are
      // looked up through pointindex, so corners sharing a point repeat them.
      for (float v : {nd.x, nd.y, nd.z, ns.x, ns.y, ns.z, ps.x, ps.y, ps.z}) input += f9(v);
      for (float v : o->absmatrix.m) input += f9(v);
      for (float v : {o->abspos.x, o->abspos.y, o->abspos.z, road.camerapos.x, road.camerapos.y, road.camerapos.z,
                      road.envlightcolor[0], road.envlightcolor[1], road.envlightcolor[2]})
        input += f9(v);
      input += "\n";
      // grab stores x and y in turn, so face point i sits at 2i and 2i + 1. Colour entry 0 is the
      // alpha, which the light leaves alone, so only entries 1 to 3 are compared.
      mapped.push_back({env[2 * i], env[2 * i + 1], ref[2 * i], ref[2 * i + 1], abs[2 * i], abs[2 * i + 1],
                        float(p.colordst[1]), float(p.colordst[2]), float(p.colordst[3])});
    }
  }
  expect = model("maps", input);
  ASSERT_EQ(expect.size(), mapped.size());
  for (size_t k = 0; k < mapped.size(); k++) {
    std::vector<double> v = numbers(expect[k]);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(mapped[k][i], v[i], 2e-3) << "mapping " << k << " value " << i;
    // The engine truncates colours to whole numbers, hence a tolerance of one step here against
    // 2e-3 for the coordinates.
    for (int i = 6; i < 9; i++) EXPECT_NEAR(mapped[k][i], v[i], 1.0) << "light " << k << " value " << i;
  }

  // Texture-animated materials: whether a channel moves on between two clocks.
  input.clear();
  std::vector<int> moved;
  vk_testobj3d t;
  t.cube();
  // Two materials: 0 is animated and leads to 1, while 1 stays cleared and only serves as the
  // place to move to.
  vk_tmaterial3d *m = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(2 * sizeof(vk_tmaterial3d), VK_HERE));
  m[0].animationtype = vk_material3d_animationtexture;
  m[0].animationnext = 1;
  vk_tobj3droad road = {};
  road.nbmaterial3d = 2;
  road.material3d = m;
  for (int k = 0; k < 2000; k++) {
    // Speeds run up to just under two steps per count, 0x10000 being one whole step.
    m[0].animationspeed = static_cast<int32_t>(random() & 0x1ffff);
    // Clocks from 8 to 32 bits wide, so both small and very large counts are tried.
    road.previouscount = random() >> (k % 24);
    // The clock advances by 0 to 7 counts; the zero covers a display during which no time passes.
    road.count = road.previouscount + (random() & 7);
    // Back to material 0 before each case, so the index read afterwards is itself the answer: 1 if
    // the channel moved on, 0 if it stayed.
    t.obj->face[0].material[0] = 0;
    vk_obj3d_updateanimatedmaterial(&road, t.obj);
    moved.push_back(t.obj->face[0].material[0]);
    input += std::to_string(uint32_t(m[0].animationspeed)) + " " + std::to_string(road.previouscount) + " " +
             std::to_string(road.count) + "\n";
  }
  vk_mem_dealloc(m, VK_HERE);
  expect = model("material", input);
  ASSERT_EQ(expect.size(), moved.size());
  int moves = 0;
  for (size_t k = 0; k < moved.size(); k++) {
    EXPECT_EQ(moved[k], std::stoi(expect[k])) << "material " << k;
    moves += moved[k];
  }
  // Without this, an engine and a model that both never moved a channel would pass.
  EXPECT_GT(moves, 100);
}

TEST_F(Obj3dPeerTest, BoundsEqualTheModel) {
  std::mt19937 random(143);
  std::uniform_real_distribution<float> c(-50, 50);
  std::string input;
  std::vector<std::vector<float>> got;
  for (int k = 0; k < 300; k++) {
    vk_testobj3d t;
    int n = 1 + k % 9;
    // The model gets the source points and the points of every morph frame as one cloud. For k = 5
    // there are 6 points and 2 frames, so the count is 6 * 3 = 18. It has to equal the number of
    // triples written below.
    input += std::to_string(n * (1 + k % 3));
    for (int i = 0; i < n; i++) {
      float x = c(random), y = c(random), z = c(random);
      t.point(x, y, z);
      input += " " + f9(x) + f9(y) + f9(z);
    }
    for (int f = 0; f < k % 3; f++) {
      vk_obj3d_insertmorphanim(t.obj, f);
      for (int i = 0; i < n; i++) {
        float x = c(random), y = c(random), z = c(random);
        vk_obj3d_setindexedmorphanim(t.obj, f, i, x, y, z);
        input += " " + f9(x) + f9(y) + f9(z);
      }
    }
    input += "\n";
    // Called once all frames are in, because the bounds are expected to enclose the morph frames
    // as well as the source points.
    vk_obj3d_computesphere(t.obj);
    const vk_tobj3d *o = t.obj;
    got.push_back({o->spherepos.x, o->spherepos.y, o->spherepos.z, o->sphere, o->size.x, o->size.y, o->size.z});
  }
  std::vector<std::string> expect = model("bounds", input);
  ASSERT_EQ(expect.size(), got.size());
  for (size_t k = 0; k < got.size(); k++) {
    std::vector<double> v = numbers(expect[k]);
    // Absolute up to a magnitude of 1 and relative above it: a value of 50 may differ by 0.005.
    for (int i = 0; i < 7; i++) EXPECT_NEAR(got[k][i], v[i], 1e-4 * std::max(1.0, std::fabs(v[i]))) << k << " " << i;
  }
}

#ifdef VK_TEST_GLM
// Points turned and moved: glm's mat3 x point + translation, within 1e-6 relative.
TEST_F(Obj3dPeerTest, TransformedPointsEqualGlm) {
  std::mt19937 random(1411);
  std::uniform_real_distribution<float> c(-100, 100);
  vk_testobj3d t;
  vk_tobj3d *o = t.obj;
  for (int i = 0; i < 1000; i++) t.point(c(random), c(random), c(random));
  vk_obj3d_makepointer(o, t.scene);
  for (int round = 0; round < 10; round++) {
    vk_math_angletomatrixzxy(&o->matrix, random() & 8191, random() & 8191, random() & 8191);
    // The added 300 puts the object between z 200 and 400. A point lies at most about 173 from the
    // origin, so every turned point stays in front of the camera.
    o->posdst = {c(random), c(random), c(random) + 300};
    vk_obj3d_transformpoints(o);
    // glm is column-major: the engine's row r is glm's column-index r of the transpose.
    glm::dmat3 m;
    // For example, m[5] of the engine, row 1 and column 2, goes to m[2][1] of glm, whose first
    // index is the column.
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) m[k][r] = o->matrix.m[r * 3 + k];
    glm::dvec3 move(o->posdst.x, o->posdst.y, o->posdst.z);
    for (int i = 0; i < o->nbpoint; i++) {
      const vk_tvector3 &s = o->pointsrc3d[i], &d = o->pointdst3d[i];
      glm::dvec3 w = m * glm::dvec3(s.x, s.y, s.z) + move;
      // The error is measured against the largest component, as a small one may be the difference
      // of large terms. The floor of 1 keeps the tolerance from vanishing near the origin.
      double scale = std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z), 1.0});
      ASSERT_NEAR(d.x, w.x, 1e-6 * scale) << i;
      ASSERT_NEAR(d.y, w.y, 1e-6 * scale) << i;
      ASSERT_NEAR(d.z, w.z, 1e-6 * scale) << i;
    }
  }
}
#endif

#if defined(VK_TEST_ASSIMP) && defined(VK_TEST_GLM)
// Face normals of planar faces (triangles, quads and pentagons of a mesh read by assimp) equal
// assimp's generated normals.
TEST_F(Obj3dPeerTest, FaceNormalsEqualAssimp) {
  std::mt19937 random(1431);
  std::uniform_real_distribution<float> c(-20, 20), a(0, 6.2831853f);
  std::string obj;
  vk_testobj3d t;
  int points = 0;
  for (int f = 0; f < 300; f++) {
    // A planar polygon: a circle's points in a random plane, counter-clockwise on it.
    int n = 3 + f % 3;
    glm::vec3 centre(c(random), c(random), c(random)), u = glm::normalize(glm::vec3(c(random), c(random), c(random)));
    // The cross product makes v perpendicular to u. With both of unit length, the cosine and sine
    // below trace a true circle, and all corners share one plane.
    glm::vec3 v = glm::normalize(glm::cross(u, glm::normalize(glm::vec3(c(random), c(random), c(random)))));
    std::vector<int> corners;
    for (int k = 0; k < n; k++) {
      // Each corner is shifted by at most 0.3 radians. Even a pentagon's corners are 1.257 apart,
      // so they never change order and the polygon stays convex.
      float angle = 6.2831853f * k / n + 0.3f * a(random) / 6.2831853f;
      glm::vec3 p = centre + 5.0f * (std::cos(angle) * u + std::sin(angle) * v);
      t.point(p.x, p.y, p.z);
      obj += "v " + f9(p.x) + f9(p.y) + f9(p.z) + "\n";
      corners.push_back(points++);
    }
    std::string face = "f";
    // OBJ counts vertices from 1, the engine's points from 0.
    for (int k : corners) face += " " + std::to_string(k + 1);
    obj += face + "\n";
    if (n == 3) t.face({corners[0], corners[1], corners[2]});
    if (n == 4) t.face({corners[0], corners[1], corners[2], corners[3]});
    if (n == 5) t.face({corners[0], corners[1], corners[2], corners[3], corners[4]});
  }
  Assimp::Importer importer;
  // The text has no normals of its own, so assimp generates one per face. No triangulation is
  // asked for: quads and pentagons stay whole, and face f of the mesh is face f of the object. The
  // "obj" hint names the format, as there is no file name to tell it.
  const aiScene *scene = importer.ReadFileFromMemory(obj.data(), obj.size(), aiProcess_GenNormals, "obj");
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1u);
  const aiMesh *mesh = scene->mMeshes[0];
  ASSERT_EQ(mesh->mNumFaces, 300u);
  ASSERT_TRUE(mesh->HasNormals());
  for (unsigned f = 0; f < mesh->mNumFaces; f++) {
    // Generated face normals are the same at each corner of a face, so the first corner is enough.
    const aiVector3D &n = mesh->mNormals[mesh->mFaces[f].mIndices[0]];
    float x, y, z;
    vk_obj3d_getnormalface(t.obj, static_cast<int>(f), &x, &y, &z);
    EXPECT_NEAR(x, n.x, 1e-5f) << f;
    EXPECT_NEAR(y, n.y, 1e-5f) << f;
    EXPECT_NEAR(z, n.z, 1e-5f) << f;
  }
}
#endif

// Inside tests of convex meshes (scipy's hulls of random points) against Delaunay.find_simplex
// over random points, those within 1e-4 of a face plane left out.
TEST_F(Obj3dPeerTest, InsideTestsEqualDelaunay) {
  std::mt19937 random(1432);
  std::normal_distribution<float> g(0, 1);
  std::uniform_real_distribution<float> q(-12, 12);
  int compared = 0, inside = 0;
  for (int mesh = 0; mesh < 4; mesh++) {
    std::string points;
    vk_testobj3d t;
    for (int i = 0; i < 40; i++) {
      float x = g(random) * 6, y = g(random) * 4, z = g(random) * 8;
      t.point(x, y, z);
      points += f9(x) + f9(y) + f9(z) + "\n";
    }
    // Each line holds the three point indices of one hull triangle, counted from 0 in the order
    // the points were added.
    for (const std::string &line : model("hull", points)) {
      std::vector<double> s = numbers(line);
      t.face({int(s[0]), int(s[1]), int(s[2])});
    }
    // Stops the test if the model returned no usable hull; with hardly any faces the inside tests
    // would say nothing.
    ASSERT_GT(t.obj->nbface, 10);
    vk_obj3d_computesphere(t.obj);
    // The count line tells the model where the mesh points end and the queries begin, so it has to
    // match the 40 points added above.
    std::string input = "40\n" + points;
    std::vector<int> got;
    for (int k = 0; k < 2500; k++) {
      float x = q(random), y = q(random), z = q(random);
      got.push_back(vk_obj3d_testcol3dinsidesrc(t.obj, x, y, z));
      input += f9(x) + f9(y) + f9(z) + "\n";
    }
    std::vector<std::string> expect = model("inside", input);
    ASSERT_EQ(expect.size(), got.size());
    for (size_t k = 0; k < got.size(); k++) {
      if (expect[k] == "?") continue;
      EXPECT_EQ(got[k], std::stoi(expect[k])) << "mesh " << mesh << " point " << k;
      compared++;
      inside += got[k];
    }
  }
  // Of the 4 * 2500 = 10000 queries, fewer than 100 may be left out as too close to a face plane.
  EXPECT_GT(compared, 9900);
  // Makes sure the queries do not nearly all fall outside, where an engine that always answered 0
  // would pass.
  EXPECT_GT(inside, 300);
}

}  // namespace
