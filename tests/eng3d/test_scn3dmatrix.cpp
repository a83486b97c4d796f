// The scene's matrix update against glm: after each update mode, every object's absolute matrix
// and position, its camera-space position and matrix equal the composition of glm::mat3_cast of
// its interpolated key down the parents, over loaded scenes and random hierarchies; the animation
// clock's key choice and the camera's matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <fstream>
#include <cstdlib>
#include <random>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "eng3d/vk_scn3dtest.h"

namespace {

// Recomputes what the matrix update should produce with glm and compares it with the engine's
// cells. comparecells runs the update first, then asks expected for each cell's placement;
// expected takes the cell's pose from keypose and composes it with its parent's placement, which
// it works out first if needed. Random and loaded scenes both go through that path. The clock and
// camera tests stand apart: they use fixed answers, and a Python model for random camera keys.
class Scn3dMatrixTest : public VkScn3dTest {};

// Engine matrices are rows one after the other; glm's are columns.
glm::mat3 fromengine(const vk_tmatrix &m) {
  // glm indexes column first, so g[c][r] takes row r, column c of the engine's matrix: m[1], row 0
  // column 1, lands in g[1][0].
  glm::mat3 g;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g[c][r] = m.m[3 * r + c];
  return g;
}
glm::vec3 fromengine(const vk_tvector3 &v) { return {v.x, v.y, v.z}; }

// The rotation is kept as interpolated and need not have length 1.
struct pose {
  glm::vec3 pos;
  glm::quat rot;
};

// The key pair and weight of time t (16.16 speed, wrapping product), interpolated component-wise
// on the nearer side, as the engine's keys are.
pose keypose(const vk_tquatern *keys, int n, uint32_t t, uint32_t speed) {
  // The upper 16 bits of the product choose the key and the next 8 the weight. Time 3 at speed
  // 0x8000 gives 0x18000: key 1, weight 128/256 = 0.5. The weight stops at 255/256, and the last
  // key runs on into key 0. n must not be 0, which expected checks before it calls.
  uint32_t p = t * speed;
  int k = static_cast<int>((p >> 16) % static_cast<uint32_t>(n)), next = k + 1 < n ? k + 1 : 0;
  float w = static_cast<float>((p >> 8) & 255) / 256.0f;
  const vk_tquatern &a = keys[k], &b = keys[next];
  glm::quat qa(a.w, a.x, a.y, a.z), qb(b.w, b.x, b.y, b.z);
  // q and -q are the same rotation, so flipping the sign changes only the path between the keys
  // and keeps it on the shorter side.
  if (glm::dot(qa, qb) < 0) qb = -qb;
  pose out;
  out.pos = glm::mix(glm::vec3(a.posx, a.posy, a.posz), glm::vec3(b.posx, b.posy, b.posz), w);
  // The sum is not normalised. mat3_cast does not normalise either, so doing it here would give a
  // different matrix from the one compared.
  out.rot = qa * (1.0f - w) + qb * w;
  return out;
}

// The values expected for one cell: absmatrix and abspos are in the scene, matrix and posdst are
// seen from the camera, and pos is what the update leaves in the cell's own position.
struct placement {
  glm::mat3 absmatrix, matrix;
  glm::vec3 abspos, posdst, pos, sphereposdst;
};

placement expected(vk_tscn3d *s, int index, uint32_t oldcount, float factor, int mode, std::vector<placement> &done,
                   std::vector<bool> &known) {
  // Each cell is worked out once and kept in done, so parents and children can come in any index
  // order. The recursion ends only because the parent links have no cycle.
  if (known[index]) return done[index];
  const vk_tobj3d &c = s->obj3d[index];
  glm::mat3 m1 = fromengine(s->matrix1), m2 = fromengine(s->matrix2);
  bool matrixmul = s->flag & vk_scn3d_flagmatrixmul, hierarchy = s->flag & 1;
  placement p;
  p.pos = fromengine(c.pos);
  // A cell without keys ignores its parent and its custom matrix. It stays at its own position,
  // turned by matrix2 when the scene asks for that.
  if (c.nbquaternanim == 0) {
    p.absmatrix = matrixmul ? m2 : glm::mat3(1.0f);
    p.abspos = matrixmul ? m2 * fromengine(c.pos) : fromengine(c.pos);
    p.sphereposdst = matrixmul ? m2 * fromengine(c.spherepos) : fromengine(c.spherepos);
  } else {
    pose q = keypose(c.quaternanim, c.nbquaternanim, s->count, s->quaternspeed);
    if (mode == vk_scn3d_updatematrixblendquatern) {
      pose old = keypose(c.quaternanim, c.nbquaternanim, oldcount, s->quaternspeed);
      // A factor of 0 or less takes the old pose and 1 or more the new one, both left
      // unnormalised. Only a real blend in between is normalised. The morph mode does not come
      // through here, so its matrices are expected to equal those of the unblended update.
      if (factor <= 0) {
        q = old;
      } else if (factor < 1) {
        glm::quat b = q.rot;
        if (glm::dot(old.rot, b) < 0) b = -b;
        q.pos = glm::mix(old.pos, q.pos, factor);
        q.rot = glm::normalize(old.rot * (1.0f - factor) + b * factor);
      }
    }
    // The engine's matrix for a key is the transpose of what glm makes from the same quaternion.
    glm::mat3 r = glm::transpose(glm::mat3_cast(q.rot));
    if (c.custommatrix) {
      // Two flag bits choose how a custom matrix is used: 0x20 replaces the key's rotation, 0x40
      // multiplies it from the left, and with neither or both the custom matrix has no effect.
      uint32_t kind = s->flag & 0x60;
      if (kind == 0x20) r = fromengine(*c.custommatrix);
      if (kind == 0x40) r = fromengine(*c.custommatrix) * r;
    }
    if (hierarchy && c.parent != -1) {
      placement parent = expected(s, c.parent, oldcount, factor, mode, done, known);
      // matrix2 is not applied again here, because the parent's absolute matrix already contains
      // it. The cell's own pos is overwritten with the absolute position, whereas a root keeps the
      // plain key position.
      p.abspos = parent.absmatrix * q.pos + parent.abspos;
      p.pos = p.abspos;
      p.absmatrix = parent.absmatrix * r;
      p.sphereposdst = fromengine(c.spherepos);
    } else {
      p.pos = q.pos;
      p.abspos = matrixmul ? m2 * q.pos : q.pos;
      p.absmatrix = matrixmul ? m2 * r : r;
      p.sphereposdst = matrixmul ? m2 * fromengine(c.spherepos) : fromengine(c.spherepos);
    }
  }
  // The camera position is subtracted before matrix1 turns the result; the other order would turn
  // the cell about the scene's origin instead of about the camera.
  p.posdst = m1 * (p.abspos - fromengine(s->camerapos));
  p.matrix = m1 * p.absmatrix;
  done[index] = p;
  known[index] = true;
  return p;
}

::testing::AssertionResult near(const glm::vec3 &a, const glm::vec3 &b, const char *what) {
  // The tolerance is 1e-5 for values up to 1 and grows with larger ones: at 50 it is 5e-4.
  for (int k = 0; k < 3; k++)
    if (std::fabs(a[k] - b[k]) > 1e-5f * std::fmax(1.0f, std::fabs(b[k])))
      return ::testing::AssertionFailure() << what << "[" << k << "] " << a[k] << " != " << b[k];
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult near(const glm::mat3 &a, const glm::mat3 &b, const char *what) {
  for (int c = 0; c < 3; c++) {
    auto r = near(a[c], b[c], what);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Runs the update and compares every cell with the model; the number of cells that differ.
int comparecells(vk_tscn3d *s, uint32_t oldcount, float factor, int mode) {
  // The update runs before the model, since the model's inputs (keys, flags, counts, camera) are
  // the same afterwards.
  vk_scn3d_updatematrix(s, static_cast<int>(oldcount), factor, mode);
  // These tables belong to one update only. A new mode or factor changes the poses, so results
  // kept from an earlier call would be wrong.
  std::vector<placement> done(static_cast<size_t>(s->nbobj3d));
  std::vector<bool> known(static_cast<size_t>(s->nbobj3d), false);
  int wrong = 0;
  for (int i = 0; i < s->nbobj3d; i++) {
    placement e = expected(s, i, oldcount, factor, mode, done, known);
    const vk_tobj3d &c = s->obj3d[i];
    // The comparison stops at the first field that differs, so the message names the earliest one
    // in this order rather than those that follow from it.
    auto r = near(fromengine(c.absmatrix), e.absmatrix, "absmatrix");
    if (r) r = near(fromengine(c.abspos), e.abspos, "abspos");
    if (r) r = near(fromengine(c.posdst), e.posdst, "posdst");
    if (r) r = near(fromengine(c.matrix), e.matrix, "matrix");
    if (r) r = near(fromengine(c.pos), e.pos, "pos");
    if (r) r = near(fromengine(c.sphereposdst), e.sphereposdst, "sphereposdst");
    if (r && c.animcount != static_cast<int32_t>(s->count)) r = ::testing::AssertionFailure() << "animcount";
    if (!r) {
      ADD_FAILURE() << "cell " << i << " mode " << mode << ": " << r.message();
      wrong++;
    }
  }
  return wrong;
}

// Four normal draws scaled to length 1 give a rotation with no preferred direction. The result is
// written row by row, the inverse of fromengine.
vk_tmatrix randomrotation(std::mt19937 &rng) {
  std::normal_distribution<float> g;
  glm::quat q = glm::normalize(glm::quat(g(rng), g(rng), g(rng), g(rng)));
  glm::mat3 m = glm::mat3_cast(q);
  vk_tmatrix out;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out.m[3 * r + c] = m[c][r];
  return out;
}

TEST_F(Scn3dMatrixTest, RandomHierarchiesMatchGlmInEveryMode) {
  std::mt19937 rng(62);
  std::uniform_real_distribution<float> place(-5, 5), unit(-1, 1);
  std::normal_distribution<float> g;
  int wrong = 0;
  for (int round = 0; round < 2000 && wrong < 5; round++) {
    int n = 1 + static_cast<int>(rng() % 9);
    vk_tscn3d *s = vk_test_flatscene(n);
    // Parents are any earlier cell of a random order, so indices of parents run both ways.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // A cell is linked only to one that comes before it in the shuffled order, so no cycle can
    // form. About a quarter of the cells after the first stay without a parent.
    for (int k = 1; k < n; k++)
      if (rng() % 4 != 0) vk_scn3d_linkobj3d(s, order[k], order[rng() % k]);
    // The hierarchy bit is set in three rounds of four and matrix2 is used in one of three. The
    // shift by 5 gives all four settings of the custom matrix bits, including both at once.
    s->flag = (rng() % 4 != 0 ? 1u : 0u) | (rng() % 3 == 0 ? vk_scn3d_flagmatrixmul : 0u) | ((rng() % 4) << 5);
    s->matrix1 = randomrotation(rng);
    s->matrix2 = randomrotation(rng);
    s->camerapos = {place(rng), place(rng), place(rng)};
    // Counts use all 32 bits, so the product with the speed often wraps, and the speed stays below
    // four keys per count.
    s->count = rng();
    s->quaternspeed = rng() % 0x40000;
    for (int i = 0; i < n; i++) {
      vk_tobj3d &c = s->obj3d[i];
      c.pos = {place(rng), place(rng), place(rng)};
      c.spherepos = {unit(rng), unit(rng), unit(rng)};
      int keys = static_cast<int>(rng() % 4);
      if (keys > 0) {
        // A key is seven floats, 28 bytes: position, then the quaternion as x, y, z, w.
        c.quaternanim = static_cast<vk_tquatern *>(vk_mem_clearalloc(keys * 28, VK_HERE));
        c.nbquaternanim = keys;
        for (int k = 0; k < keys; k++) {
          glm::quat q = glm::normalize(glm::quat(g(rng), g(rng), g(rng), g(rng)));
          c.quaternanim[k] = {place(rng), place(rng), place(rng), q.x, q.y, q.z, q.w};
        }
      }
      if (rng() % 5 == 0) {
        c.custommatrix = vk_math_matrixnew();
        *c.custommatrix = randomrotation(rng);
      }
    }
    uint32_t oldcount = rng();
    // Values below 0 and above 1 are included to reach the branches that take one pose whole.
    float factors[] = {-0.5f, 0.0f, 0.3f, 0.75f, 1.0f, 2.0f};
    float factor = factors[rng() % 6];
    // The three modes run in turn on the same scene. That works only if an update rebuilds keyed
    // cells from their keys and does not start from the position the last update wrote.
    for (int mode : {vk_scn3d_updatematrixblendnone, vk_scn3d_updatematrixblendquatern, vk_scn3d_updatematrixblendmorph})
      wrong += comparecells(s, oldcount, factor, mode);
    vk_scn3d_free(s);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Scn3dMatrixTest, LoadedScenesMatchGlm) {
  for (int version : {5000, 13312}) {
    chunk3dtool::scene d;
    d.version = version;
    d.flag = 1;
    d.quaternspeed = 0x6000;
    for (int i = 0; i < 4; i++) {
      chunk3dtool::scenobject o = chunk3dtool::quadobject("o" + std::to_string(i), i * 3.0f, 1, 2, 1);
      chunk3dtool::scenkey a, b;
      a.w[0] = static_cast<float>(i);
      b.w[1] = 2;
      b.w[3] = 0.6f;
      b.w[6] = 0.8f;
      // Object 2 gets no keys although it is a grandchild of object 0, so the load covers a
      // keyless cell inside a hierarchy.
      if (i != 2) o.keys = {a, b};
      d.objects.push_back(o);
    }
    d.objects[0].children = {1};
    d.objects[1].parent = 0;
    d.objects[1].children = {2};
    d.objects[2].parent = 1;
    d.roots = {0, 3};
    vk_tscn3d *s = load(d);
    ASSERT_NE(s, nullptr);
    // The camera is set by hand, as posdst and matrix are compared too and depend on it.
    vk_math_matrixsetidentity(&s->matrix1);
    s->camerapos = {1, 2, -30};
    // At speed 0x6000, 0.375 keys per count, with two keys: count 0 is key 0 exactly, count 3 is
    // key 1 with weight 0.125, and count 77 comes to 28.875, key 0 with weight 0.875.
    for (uint32_t count : {0u, 3u, 77u}) {
      s->count = count;
      EXPECT_EQ(comparecells(s, 1, 0.5f, vk_scn3d_updatematrixblendnone), 0);
      EXPECT_EQ(comparecells(s, 1, 0.5f, vk_scn3d_updatematrixblendquatern), 0);
    }
    // An object without keys keeps its own place, whatever its parent does.
    EXPECT_EQ(s->obj3d[2].abspos.x, 6.0f);
    EXPECT_EQ(s->obj3d[2].parent, 1);
    vk_scn3d_free(s);
  }
}

TEST_F(Scn3dMatrixTest, ClockChoosesKeysAndWraps) {
  struct {
    uint32_t time, speed;
    int n, key, next;
    float weight;
  } rows[] = {{5, 0x10000, 4, 1, 2, 0.0f},  {0x10000, 0x10000, 4, 0, 1, 0.0f}, {3, 0x8000, 4, 1, 2, 0.5f},
              {7, 0x10000, 4, 3, 0, 0.0f},  {9, 0x4000, 1, 0, 0, 0.25f},       {0xffffffff, 0x10000, 3, 0, 1, 0.0f}};
  for (auto &r : rows) {
    int key, next;
    float weight;
    vk_scn3d_getanimkeys(r.time, r.speed, r.n, &key, &next, &weight);
    EXPECT_EQ(key, r.key) << r.time;
    EXPECT_EQ(next, r.next) << r.time;
    EXPECT_EQ(weight, r.weight) << r.time;
  }
}

TEST_F(Scn3dMatrixTest, CameraFromKeys) {
  vk_tscn3d *s = vk_scn3d_new();
  vk_scn3d_updatematrix(s, 0, 0, vk_scn3d_updatematrixcamera);
  EXPECT_EQ(s->matrix1.m[0], 0.0f) << "no keys: nothing happens";
  s->cameraanim = static_cast<vk_tquatern *>(vk_mem_clearalloc(4 * 28, VK_HERE));
  s->nbcameraanim = 4;
  // Camera keys hold three angles where object keys hold a quaternion. Here x is the key number
  // and the second angle grows by a quarter turn per key, so both the position and the matrix show
  // which key was used.
  for (int k = 0; k < 4; k++) s->cameraanim[k] = {static_cast<float>(k), 0, 0, 0, 2048.0f * k, 0, 0};
  s->cameraspeed = 0x10000;
  s->count = 5;
  vk_scn3d_updatematrix(s, 0, 0, vk_scn3d_updatematrixcamera);
  EXPECT_EQ(s->camerapos.x, 1.0f) << "count 5 of 4 keys: key 1, weight 0";
  // Angle b of a quarter turn (2048): the matrix turns x into -z.
  const float expect1[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(s->matrix1.m[i], expect1[i], 1e-6) << i;
  s->count = 0x10000;
  vk_scn3d_updatematrix(s, 0, 0, vk_scn3d_updatematrixcamera);
  EXPECT_EQ(s->camerapos.x, 0.0f) << "the product wraps to key 0";
  // With all angles 0 the camera matrix is not the identity but half a turn about y.
  const float expect0[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(s->matrix1.m[i], expect0[i], 1e-6) << i;
  // Blend between the poses at the old count and now.
  s->count = 2;
  vk_scn3d_updatematrix(s, 1, 0.5f, vk_scn3d_updatematrixcamerablend);
  // The old count 1 gives x 1 and the new count 2 gives x 2, so a factor of 0.5 lands on 1.5.
  EXPECT_NEAR(s->camerapos.x, 1.5f, 1e-6);
  vk_scn3d_free(s);
}

// The camera update against the numpy model (tests/tools/scenecameramodel.py): random keys with
// angles anywhere (negative, fractional, several turns, half a turn apart), random speeds and
// counts, plain updates and blends by factors from 0 to 1.
TEST_F(Scn3dMatrixTest, CameraEqualsTheNumpyModel) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> place(-500, 500), angle(-20000, 20000), unit(0, 1);
  const int rounds = 4, queries = vk_test_fuzzrounds(2000) / rounds;
  int wrong = 0;
  for (int round = 0; round < rounds && wrong < 5; round++) {
    vk_tscn3d *s = vk_scn3d_new();
    const int n = 1 + static_cast<int>(rng() % 6);
    s->cameraanim = static_cast<vk_tquatern *>(vk_mem_clearalloc(n * 28, VK_HERE));
    s->nbcameraanim = n;
    // The first round moves a whole key per count, so its weights are 0 and plain updates return
    // the keys themselves; the other rounds mostly fall between keys.
    s->cameraspeed = round == 0 ? 0x10000 : rng() % 0x30000;
    std::ostringstream in;
    in << s->cameraspeed << " " << n << "\n";
    char text[64];
    for (int k = 0; k < n; k++) {
      float w[7] = {place(rng), place(rng), place(rng), angle(rng), angle(rng), angle(rng), 0};
      // Half a turn apart, both ways round are equally long, so the engine and the model must
      // choose the same one.
      if (k > 0 && rng() % 3 == 0) w[3] = s->cameraanim[k - 1].x + 4096.0f;  // exactly half a turn
      if (rng() % 4 == 0) w[4] = std::trunc(w[4]);
      s->cameraanim[k] = {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
      for (float v : w) {
        snprintf(text, sizeof text, "%.9g ", v);
        in << text;
      }
      in << "\n";
    }
    struct query {
      uint32_t oldcount, count;
      float factor;
      bool blend;
    };
    std::vector<query> list;
    for (int q = 0; q < queries; q++) {
      // The first half of the queries uses counts below 64, the rest the full 32 bits so that the
      // product wraps. Every third query is a blend.
      query x{static_cast<uint32_t>(rng()), static_cast<uint32_t>(q < queries / 2 ? rng() % 64 : rng()), unit(rng), q % 3 == 2};
      // Pins some factors to the ends of the range: query 14 blends with factor 1 and query 35
      // with factor 0.
      if (q % 7 == 0) x.factor = q % 2 ? 0.0f : 1.0f;
      list.push_back(x);
      snprintf(text, sizeof text, "%.9g", x.factor);
      if (x.blend) in << "b " << x.oldcount << " " << x.count << " " << text << "\n";
      else in << "c " << x.count << "\n";
    }
    // The names are the same in each round, so a round must have read its output before the next
    // one overwrites it.
    const std::string input = vk_testmaterial::cachedirectory() + "/scenecamera.in";
    const std::string output = vk_testmaterial::cachedirectory() + "/scenecamera.out";
    std::ofstream(input) << in.str();
    const std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/scenecameramodel.py " +
                                vk_test_sourcedir() + "/math/tables.bin " + input + " " + output;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream expected(output);
    for (const query &x : list) {
      float want[12];
      // Each query has twelve numbers, three for the position and nine for the matrix, read in the
      // order in which the queries were written. Output that ends early fails here.
      for (float &v : want) ASSERT_TRUE(expected >> v);
      s->count = x.count;
      vk_scn3d_updatematrix(s, static_cast<int>(x.oldcount), x.factor,
                            x.blend ? vk_scn3d_updatematrixcamerablend : vk_scn3d_updatematrixcamera);
      const float got[12] = {s->camerapos.x, s->camerapos.y, s->camerapos.z, s->matrix1.m[0], s->matrix1.m[1],
                             s->matrix1.m[2], s->matrix1.m[3], s->matrix1.m[4], s->matrix1.m[5], s->matrix1.m[6],
                             s->matrix1.m[7], s->matrix1.m[8]};
      bool same = true;
      // Positions to the float; the matrix to its rounding (a unit of angle moves it 7.7e-4).
      for (int i = 0; i < 12; i++) same = same && std::fabs(got[i] - want[i]) <= (i < 3 ? 1e-6f * (1 + std::fabs(want[i])) : 2e-6f);
      // All mismatches are counted but at most five printed, and no new round starts once there
      // are five.
      if (!same && ++wrong <= 5)
        ADD_FAILURE() << "round " << round << " count " << x.count << (x.blend ? " blend" : "") << ": engine " << got[0] << " "
                      << got[3] << " " << got[4] << ", model " << want[0] << " " << want[3] << " " << want[4];
    }
    vk_scn3d_free(s);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
