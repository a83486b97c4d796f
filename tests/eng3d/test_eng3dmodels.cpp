// The engine's clipping and volume tests against models (tests/tools/eng3dmodel.py): the area of
// window-clipped triangles against shapely's intersection with the window, across every edge and
// corner and at random; near and far clipping against a numpy walk of the same edges; and the
// intersection tests against a numpy model over tables and random pairs; the ten point transforms
// against a single-precision numpy model, bit for bit.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "common/vk_testmodel.h"
#include "eng3d/vk_eng3dobjecttest.h"
#include "render/vk_renderrecorder.h"

namespace {

// Runs the model on the lines and gives its output lines.
std::vector<std::string> model(const char *mode, const std::string &input) {
  return vk_test_runmodel("eng3dmodel.py", mode, input);
}

class Eng3dModelTest : public VkRenderTest {
 protected:
  vk_testobject o;
  void TearDown() override {
    o.release();
    VkRenderTest::TearDown();
  }
  // Submits every triangle of the object through the clipping path, each in a frame of its own:
  // the polygons drawn for each.
  std::vector<std::vector<std::vector<float>>> submitall() {
    std::vector<std::vector<std::vector<float>>> out;
    for (size_t f = 0; f < o.faces.size(); f++) {
      clearlog();
      vk_eng3d_begin3d();
      vk_eng3d_insertobj3dfaces(o.obj, o.objface(static_cast<int>(f)));
      vk_eng3d_end3d();
      std::vector<std::vector<float>> polygon;
      for (const vk_trecordedpass &p : passes())
        for (const std::vector<float> &v : p.vertices) polygon.push_back(v);
      out.push_back(polygon);
    }
    return out;
  }
  void addtriangle(vk_testobject::corner a, vk_testobject::corner b, vk_testobject::corner c) {
    int n = static_cast<int>(o.corners.size());
    o.corners.insert(o.corners.end(), {a, b, c});
    vk_testobject::face f;
    f.corners = {n, n + 1, n + 2};
    f.flag = vk_obj3dface_flagtwosided;
    o.faces.push_back(f);
  }
};

TEST_F(Eng3dModelTest, WindowClippingEqualsShapely) {
  vk_eng3d_setclipping(20, 219, 10, 109, 32767);
  const vk_teng3dstate &e = vk_eng3d_state;
  // Screen triangles: given directly as the projected points of corners at depth 10.
  std::vector<std::array<float, 6>> triangles;
  const float xs[] = {0, 20, 120, 220, 300}, ys[] = {0, 10, 60, 110, 200};
  for (float x : xs)
    for (float y : ys) triangles.push_back({x - 30, y - 25, x + 35, y - 5, x - 10, y + 40});  // every edge and corner
  std::mt19937 random(62);
  std::uniform_real_distribution<float> px(-100, 340), py(-80, 200);
  while (triangles.size() < 5025) triangles.push_back({px(random), py(random), px(random), py(random), px(random), py(random)});
  for (size_t i = 0; i < triangles.size(); i++)
    addtriangle(vk_testobject::at(0, 0, 10), vk_testobject::at(0, 0, 10), vk_testobject::at(0, 0, 10));
  o.flag = vk_obj3d_flagclipx | vk_obj3d_flagclipy;
  o.build();
  for (size_t i = 0; i < triangles.size(); i++)
    for (int k = 0; k < 3; k++) {
      o.obj->pointdst2d.get()[3 * i + k].x = triangles[i][2 * k];
      o.obj->pointdst2d.get()[3 * i + k].y = triangles[i][2 * k + 1];
    }
  std::ostringstream input;
  input.precision(9);
  input << e.clippingxminf << " " << e.clippingyminf << " " << e.clippingxmaxf << " " << e.clippingymaxf << "\n";
  for (const auto &t : triangles) input << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " " << t[4] << " " << t[5] << "\n";
  std::vector<std::string> areas = model("window", input.str());
  ASSERT_EQ(areas.size(), triangles.size());
  std::vector<std::vector<std::vector<float>>> polygons = submitall();
  int mismatches = 0;
  for (size_t i = 0; i < triangles.size(); i++) {
    double area = 0;
    const auto &p = polygons[i];
    for (size_t k = 0; k < p.size(); k++) {
      const auto &a = p[k], &b = p[(k + 1) % p.size()];
      area += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
    }
    area = std::fabs(area) / 2;
    double expected = std::atof(areas[i].c_str());
    // Triangles whose clipped part is thinner than a thousandth of a pixel count as empty.
    if (std::fabs(area - expected) > 1e-3 * std::max(1.0, expected)) {
      if (++mismatches <= 5) ADD_FAILURE() << "triangle " << i << ": " << area << " against " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Eng3dModelTest, DepthClippingEqualsNumpy) {
  vk_eng3d_setclipping(0, 319, 0, 239, 1000);
  const vk_teng3dstate &e = vk_eng3d_state;
  std::mt19937 random(63);
  std::uniform_real_distribution<float> depth(-50, 1500), across(-0.04f, 0.04f);
  std::ostringstream input;
  input.precision(9);
  input << e.clippingzmaxf << " " << e.centerxf << " " << e.centeryf << " " << e.genericfov << "\n";
  for (int i = 0; i < 2000; i++) {
    vk_testobject::corner c[3];
    for (auto &k : c) {
      float z = depth(random);
      // Offsets this small keep every corner, and every cut on the near plane, inside the window.
      k = vk_testobject::at(across(random), across(random), z);
      input << k.x << " " << k.y << " " << k.z << " ";
    }
    input << "\n";
    addtriangle(c[0], c[1], c[2]);
  }
  o.flag = vk_obj3d_flagclipz;
  o.build();
  std::vector<std::string> expected = model("depth", input.str());
  ASSERT_EQ(expected.size(), o.faces.size());
  std::vector<std::vector<std::vector<float>>> polygons = submitall();
  int compared = 0;
  for (size_t i = 0; i < polygons.size(); i++) {
    std::istringstream words(expected[i]);
    std::vector<double> values;
    for (double v; words >> v;) values.push_back(v);
    const auto &p = polygons[i];
    // The engine culls turned-away triangles here and draws nothing below three corners.
    if (p.empty() || values.size() < 9) continue;
    compared++;
    ASSERT_EQ(p.size() * 3, values.size()) << "triangle " << i;
    for (size_t k = 0; k < p.size(); k++)
      for (int a = 0; a < 3; a++)
        EXPECT_NEAR(p[k][a], values[3 * k + a], 1e-3 * std::max(1.0, std::fabs(values[3 * k + a]))) << "triangle " << i;
  }
  EXPECT_GT(compared, 300);
}

TEST_F(Eng3dModelTest, IntersectionsEqualNumpy) {
  std::mt19937 random(64);
  std::uniform_real_distribution<float> position(-10, 10), radius(0.1f, 8);
  std::uniform_int_distribution<int> flat(0, 5);
  std::ostringstream input;
  input.precision(9);
  std::vector<int> results;
  // The tables of the edge cases first, then random pairs of each kind.
  const float table[][10] = {{0, 0, 0, 1, 0, 0, 0, 2}, {0, 0, 0, 2, 0, 0, 0, 1}, {0, 0, 0, 1, 3, 0, 0, 1}};
  for (const auto &t : table) {
    input << "ss";
    for (int k = 0; k < 8; k++) input << " " << t[k];
    input << "\n";
    results.push_back(vk_eng3d_checkspheretosphereintersection(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]));
  }
  for (int i = 0; i < 10000; i++) {
    float v[12];
    for (float &x : v) x = position(random);
    int kind = i % 3;
    if (kind == 0) {
      v[3] = radius(random);
      v[7] = radius(random);
      input << "ss";
      for (int k = 0; k < 8; k++) input << " " << v[k];
      results.push_back(vk_eng3d_checkspheretosphereintersection(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
    } else if (kind == 1) {
      for (int k : {3, 4, 5, 9, 10, 11}) v[k] = radius(random);
      if (flat(random) == 0) v[5] = v[11] = 0;
      input << "bb";
      for (int k = 0; k < 12; k++) input << " " << v[k];
      results.push_back(vk_eng3d_checkboxtoboxintersection(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]));
    } else {
      for (int k : {3, 7, 8, 9}) v[k] = radius(random);
      if (flat(random) == 0) v[9] = 0;
      input << "sb";
      for (int k = 0; k < 10; k++) input << " " << v[k];
      results.push_back(vk_eng3d_checkspheretoboxintersection(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]));
    }
    input << "\n";
  }
  std::vector<std::string> expected = model("intersect", input.str());
  ASSERT_EQ(expected.size(), results.size());
  // Single and double precision may part on a pair that touches within rounding.
  int mismatches = 0;
  for (size_t i = 0; i < results.size(); i++)
    if (results[i] != std::atoi(expected[i].c_str()) && ++mismatches <= 5)
      ADD_FAILURE() << "pair " << i << ": " << results[i] << " against " << expected[i];
  EXPECT_LE(mismatches, 0);
}


// The bits of a single-precision value as the model writes them.
std::string floatbits(float v) {
  if (std::isnan(v)) return "nan";
  uint32_t u;
  memcpy(&u, &v, 4);
  char text[12];
  snprintf(text, sizeof text, "%08x", u);
  return text;
}

std::string hexfloat(float v) {
  char text[48];
  snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

struct transformform {
  const char *name;
  void (*run)(vk_tdrivertransform *);
  int rotate, translate, blend, project;
};

const transformform ktransforms[] = {
    {"rotatepts2d", vk_eng3d_rotatepts2d, 1, 1, 0, 1},
    {"rotateblendpts2d", vk_eng3d_rotateblendpts2d, 1, 1, 1, 1},
    {"rotatepts2dfix", vk_eng3d_rotatepts2dfix, 0, 1, 0, 1},
    {"rotateblendpts2dfix", vk_eng3d_rotateblendpts2dfix, 0, 1, 1, 1},
    {"rotatepts3d", vk_eng3d_rotatepts3d, 1, 1, 0, 0},
    {"rotatepts3dfix", vk_eng3d_rotatepts3dfix, 0, 1, 0, 0},
    {"rotateblendpts3d", vk_eng3d_rotateblendpts3d, 1, 1, 1, 0},
    {"rotateblendpts3dfix", vk_eng3d_rotateblendpts3dfix, 0, 1, 1, 0},
    {"rotatenorm3d", vk_eng3d_rotatenorm3d, 1, 0, 0, 0},
    {"rotateblendnorm3d", vk_eng3d_rotateblendnorm3d, 1, 0, 1, 0},
};

// Every form over runs of 1 to 11 points and one of 1,001, with the destination apart from the
// source or the source itself (transformed in place), against the model. The points include
// depths below 1, zero, negative and signed zeros, infinities and values that are not numbers.
TEST_F(Eng3dModelTest, PointTransformsEqualTheSinglePrecisionModel) {
  const vk_teng3dstate &e = vk_eng3d_state;
  std::mt19937 random(104);
  std::uniform_real_distribution<float> unit(-300, 300);
  const float specials[] = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 1e-30f, 3e38f, INFINITY, -INFINITY, NAN};
  const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1001};
  vk_tmatrix *matrix = static_cast<vk_tmatrix *>(vk_mem_clearalloc(sizeof(vk_tmatrix), VK_HERE));
  *matrix = {{0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f}};
  vk_tdrivertransform t{};
  t.matrix = matrix;
  t.posx = 1.25f, t.posy = -7.5f, t.posz = 40.0f;
  t.blend = 0.3f;
  t.centerx = e.centerxf, t.centery = e.centeryf;
  // Every run transformed, its results kept, then the model over all the runs at once.
  struct run {
    std::string what;
    int n;
    std::vector<std::string> got;
  };
  std::vector<run> runs;
  std::ostringstream input;
  for (const transformform &form : ktransforms)
    for (int n : counts)
      for (bool inplace : {false, true}) {
        auto *buffer = static_cast<vk_tvector3 *>(vk_mem_clearalloc(3 * n * static_cast<int>(sizeof(vk_tvector3)), VK_HERE));
        vk_tvector3 *src = buffer, *dst = inplace ? buffer : buffer + n, *dst2d = buffer + 2 * n;
        auto value = [&](int i) { return i % 7 == 3 ? specials[(i / 7) % 10] : unit(random); };
        for (int i = 0; i < n; i++) {
          src[i] = {value(i), value(i + 1), value(i + 2)};
          if (!inplace) dst[i] = {value(i + 3), value(i + 4), value(i + 5)};
        }
        input << "T " << form.rotate << " " << form.translate << " " << form.blend << " " << form.project;
        for (float v : matrix->m) input << " " << hexfloat(v);
        for (float v : {t.posx, t.posy, t.posz, t.blend, t.centerx, t.centery, e.genericfov}) input << " " << hexfloat(v);
        input << "\n";
        for (int i = 0; i < n; i++) {
          for (float v : {src[i].x, src[i].y, src[i].z, dst[i].x, dst[i].y, dst[i].z}) input << hexfloat(v) << " ";
          input << "\n";
        }
        t.src = src, t.dst = dst, t.dst2d = dst2d, t.nbpoint = n;
        form.run(&t);
        run r{std::string(form.name) + ", " + std::to_string(n) + " points" + (inplace ? ", in place" : ""), n, {}};
        for (int i = 0; i < n; i++) {
          vk_tvector3 q = form.project ? dst2d[i] : vk_tvector3{0, 0, 0};
          std::string got;
          for (float v : {dst[i].x, dst[i].y, dst[i].z, q.x, q.y, q.z}) got += (got.empty() ? "" : " ") + floatbits(v);
          r.got.push_back(got);
        }
        runs.push_back(r);
        vk_mem_dealloc(buffer, VK_HERE);
      }
  std::vector<std::string> expected = model("transform", input.str());
  size_t line = 0;
  for (const run &r : runs) {
    SCOPED_TRACE(r.what);
    ASSERT_LE(line + r.n, expected.size());
    for (int i = 0; i < r.n; i++, line++) ASSERT_EQ(r.got[i], expected[line]) << "point " << i;
  }
  EXPECT_EQ(line, expected.size());
  vk_mem_dealloc(matrix, VK_HERE);
}

}  // namespace
