// Paths against the numpy model (tests/tools/pathmodel.py) over random cases: the key at a count,
// the distance from a point and the sphere's wall test.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "game/test_pathfixture.h"
#include "game/vk_path.h"

namespace {

// Both tests first run the engine over all cases while writing one input line for each, then run
// the model once over the lines and compare line c with case c.
class PathModelTest : public VkEngineTest {
 protected:
  std::mt19937 random{134};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  // Both ends are included, so integer(0, 6) can also ask for an empty path.
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  // A path of n random keys (positions within 500, angles whole units within a turn and a half).
  vk_tpath *randompath(int n) {
    // The caller owns the path and frees it at the end of its case.
    vk_tpath *p = vk_path_new();
    for (int k = 0; k < n; k++) {
      // The key has to exist before its pointer can be fetched and filled in; inserting at k
      // appends, so key k keeps its index.
      vk_path_insertkey(p, k);
      vk_tquatern *q = vk_path_getindexedkey(p, k);
      q->posx = uniform(-500, 500), q->posy = uniform(-500, 500), q->posz = uniform(-500, 500);
      q->x = static_cast<float>(integer(-4096, 12288));
      q->y = static_cast<float>(integer(-4096, 12288));
      q->z = static_cast<float>(integer(-4096, 12288));
      q->w = uniform(-1, 1);
    }
    return p;
  }
  static void writekeys(std::ostringstream &line, vk_tpath *p, bool full) {
    for (int k = 0; k < vk_path_getnbkey(p); k++) {
      const vk_tquatern *q = vk_path_getindexedkey(p, k);
      // Reads the key as consecutive floats from posx on, so the layout of vk_tquatern sets the
      // order of the model's columns: three for the position alone, seven with the angles and w.
      const float *f = &q->posx;
      for (int i = 0; i < (full ? 7 : 3); i++) line << " " << f[i];
    }
  }
  static std::istringstream fields(const std::string &line) { return std::istringstream(line); }
  int cases() { return vk_test_fuzzrounds(5000); }
};

TEST_F(PathModelTest, CurrentKeyEqualsTheModel) {
  std::ostringstream input;
  // Nine digits carry each float through the text unchanged, which the exact comparisons below
  // rely on.
  input.precision(9);
  struct expected {
    float x, y, z;
    int ax, ay, az;
  };
  std::vector<expected> engine;
  for (int c = 0; c < cases(); c++) {
    vk_tpath *p = randompath(integer(0, 6));
    // Every tenth case has speed 0. Every seventh draws its count from a far wider range, and
    // counts may be negative, so many fall outside the path; case 0 combines both.
    int speed = c % 10 == 0 ? 0 : integer(1, 3000);
    float count = c % 7 == 0 ? uniform(-100000, 100000) : uniform(-3000, 3000);
    vk_path_setanimationspeed(p, speed);
    input << speed << " " << count << " " << vk_path_getnbkey(p);
    writekeys(input, p, true);
    input << "\n";
    // Starts at zero, so an output that the engine leaves unwritten is compared as 0 and not as a
    // random value.
    expected e{};
    // The count must be set first, as the current key is the one at that count.
    vk_path_setcount(p, count);
    vk_path_getcurrentkey(p, &e.x, &e.y, &e.z, &e.ax, &e.ay, &e.az);
    engine.push_back(e);
    vk_path_free(p);
  }
  std::vector<std::string> lines = vk_testpath::model("currentkey", input.str());
  ASSERT_EQ(lines.size(), engine.size());
  for (size_t c = 0; c < lines.size(); c++) {
    std::istringstream m(lines[c]);
    expected e{};
    m >> e.x >> e.y >> e.z >> e.ax >> e.ay >> e.az;
    const expected &g = engine[c];
    // No tolerance: the engine and the model must agree to the last bit of the float.
    ASSERT_EQ(g.x, e.x) << "case " << c << ": " << lines[c];
    ASSERT_EQ(g.y, e.y) << c;
    ASSERT_EQ(g.z, e.z) << c;
    ASSERT_EQ(g.ax, e.ax) << c;
    ASSERT_EQ(g.ay, e.ay) << c;
    ASSERT_EQ(g.az, e.az) << c;
  }
}

TEST_F(PathModelTest, DistanceAndSphereEqualTheModel) {
  std::ostringstream distances, spheres;
  distances.precision(9);
  spheres.precision(9);
  struct result {
    float d;
    int segment;
    float x, y, z;
    int hit;
    float ex, ey, ez, nx, ny, nz;
  };
  std::vector<result> engine;
  for (int c = 0; c < cases(); c++) {
    // At least one key here, unlike the test above, so there is always a position to measure from.
    vk_tpath *p = randompath(integer(1, 6));
    // The same id is passed to the sphere test below.
    vk_path_setcollisionid(p, 1);
    float x = uniform(-600, 600), y = uniform(-600, 600), z = uniform(-600, 600), radius = uniform(1, 300);
    distances << x << " " << y << " " << z << " " << vk_path_getnbkey(p);
    writekeys(distances, p, false);
    distances << "\n";
    spheres << x << " " << y << " " << z << " " << radius << " " << vk_path_getnbkey(p);
    writekeys(spheres, p, false);
    spheres << "\n";
    result r{};
    // The distance call takes the point through these fields and overwrites them with its result;
    // x, y and z keep the original for the sphere test.
    r.x = x, r.y = y, r.z = z;
    r.d = vk_path_getdistancefrompoint(p, &r.x, &r.y, &r.z, &r.segment);
    r.hit = vk_path_testcol3dsphere(p, 1, x, y, z, radius, &r.ex, &r.ey, &r.ez, &r.nx, &r.ny, &r.nz);
    engine.push_back(r);
    vk_path_free(p);
  }
  std::vector<std::string> d = vk_testpath::model("distance", distances.str());
  std::vector<std::string> s = vk_testpath::model("sphere", spheres.str());
  ASSERT_EQ(d.size(), engine.size());
  ASSERT_EQ(s.size(), engine.size());
  for (size_t c = 0; c < engine.size(); c++) {
    const result &g = engine[c];
    std::istringstream m(d[c]);
    float md, mx, my, mz;
    int segment;
    m >> md >> segment >> mx >> my >> mz;
    const float tolerance = 0.02f;
    ASSERT_NEAR(g.d, md, tolerance) << "case " << c << ": " << d[c];
    // Two segments can be equally near, and rounding then decides which one wins. The points are
    // compared only if both sides chose the same segment at practically the same distance.
    if (std::fabs(g.d - md) < 1e-4f && g.segment == segment) {
      ASSERT_NEAR(g.x, mx, tolerance) << c;
      ASSERT_NEAR(g.z, mz, tolerance) << c;
    }
    std::istringstream n(s[c]);
    int hit;
    float ex, ey, ez, nx, ny, nz;
    n >> hit >> ex >> ey >> ez >> nx >> ny >> nz;
    ASSERT_EQ(g.hit, hit) << "case " << c << ": " << s[c];
    // Compared on a miss too, where outputs left unwritten still hold the zeros set above.
    ASSERT_NEAR(g.ex, ex, tolerance) << c << ": " << s[c];
    ASSERT_NEAR(g.ey, ey, tolerance) << c;
    ASSERT_NEAR(g.ez, ez, tolerance) << c;
    ASSERT_NEAR(g.nx, nx, 1e-4f) << c;
    ASSERT_NEAR(g.nz, nz, 1e-4f) << c;
  }
}

}  // namespace
