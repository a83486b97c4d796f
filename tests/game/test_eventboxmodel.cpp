// The three event-box tests against a model in single-precision floats (tests/tools/
// eventboxmodel.py, numpy): edge cases and random boxes of both types, turned about all three
// axes, with random queries around them; every result, out-argument, collision record and
// profiler count must agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "eng3d/vk_eng3d.h"
#include "game/vk_eventbox.h"

namespace {

#pragma pack(push, 4)
// Every case is answered twice, once by engine() in this process and once by a Python program that
// reads the cases from a file and writes its answers to another, and the test compares the two
// lists index by index. Both sides share these records as raw bytes, so a field added or moved
// here needs the same change in the script. Hand-made edge cases come first, then random ones from
// a fixed seed.
struct testcase {
  int32_t flag, type, collisionid, sector;
  float pos[3], size[3], radius;
  int32_t ang[3];
  int32_t kind, id;
  float start[3], end[3], r;
  float endin[3], normalin[3];
};
// The block from type to norm is the engine's collision record after the call; end and normal are
// the query's own out-arguments.
struct answer {
  int32_t result;
  float end[3], normal[3];
  int32_t type, sector;
  float pos[3], norm[3];
  int32_t collisions, primitives;
};
#pragma pack(pop)
// All fields are 4 bytes wide, 29 and 17 of them. The check notices a changed size but not two
// fields swapped.
static_assert(sizeof(testcase) == 29 * 4 && sizeof(answer) == 17 * 4, "the model's records");

class EventBoxModelTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_profile_install();
    vk_profile_enable();
  }
  void TearDown() override {
    // engine() leaves the timer forced to 1000, so it is released here.
    vk_sys_forcetimer(0);
    vk_profile_uninstall();
    VkEngineTest::TearDown();
  }
};

answer engine(const testcase &c) {
  vk_teventbox *b = vk_eventbox_new();
  // The fields are written directly because the setters would clamp the sizes or recompute the
  // radius, and the model must see exactly the same box.
  b->flag = c.flag;
  b->type = c.type;
  b->collisionid = c.collisionid;
  b->currentsector = c.sector;
  for (int k = 0; k < 3; k++) {
    b->pos[k] = c.pos[k];
    b->size[k] = c.size[k];
    b->ang[k] = c.ang[k];
  }
  b->radius = c.radius;
  // The record gets fixed starting values, since a query that writes none leaves them in the
  // answer, where they are compared with the model's too.
  vk_eng3d_setcol3dtype(0);
  vk_eng3d_setcol3dsector(-99);
  vk_eng3d_setcol3dpos(0, 0, 0);
  vk_eng3d_setcol3dnorm(0, 0, 0);
  answer a = {};
  for (int k = 0; k < 3; k++) a.end[k] = c.endin[k], a.normal[k] = c.normalin[k];
  vk_sys_forcetimer(1000);
  vk_profile_clear();
  if (c.kind == 0) {
    a.result = vk_eventbox_test(b, c.start[0], c.start[1], c.start[2], c.end[0], c.end[1], c.end[2], c.r);
    // The trigger test has no out-arguments, so the answer simply repeats the end that was asked
    // for.
    for (int k = 0; k < 3; k++) a.end[k] = c.end[k];
  } else {
    // Kind 1 is the sphere test and kind 2 the cylinder sweep; they take the same arguments, so
    // one call serves both.
    auto test = c.kind == 1 ? vk_eventbox_testcol3dsphere : vk_eventbox_testcol3dcylinder;
    a.result = test(b, c.id, c.start[0], c.start[1], c.start[2], c.r, &a.end[0], &a.end[1], &a.end[2], &a.normal[0],
                    &a.normal[1], &a.normal[2]);
  }
  vk_profile_clear();
  a.collisions = vk_profile_getelementvalue(vk_profileelementid_nbcollision);
  a.primitives = vk_profile_getelementvalue(vk_profileelementid_nbcolprimitive);
  a.type = vk_eng3d_getcol3dtype();
  a.sector = vk_eng3d_getcol3dsector();
  vk_eng3d_getcol3dpos(&a.pos[0], &a.pos[1], &a.pos[2]);
  vk_eng3d_getcol3dnorm(&a.norm[0], &a.norm[1], &a.norm[2]);
  vk_eventbox_free(b);
  return a;
}

// The edge cases, relative to a box at the origin (unit cube, or a sphere of radius 10).
std::vector<testcase> edgecases() {
  struct edge {
    int type, kind, boxid, id, flag;
    float start[3], end[3], r;
  } edges[] = {
      {0, 1, 1, 1, 0, {1.5f, 0, 0}, {}, 1},           {0, 1, 4, 1, 1, {1.5f, 0, 0}, {}, 1},
      {0, 1, 4, 5, 1, {1.5f, 0, 0}, {}, 1},           {1, 1, 1, 1, 1, {0, 12, 0}, {}, 2},
      {1, 1, 1, 1, 1, {0, 0, 0}, {}, 2},              {0, 1, 1, 1, 1, {-1.3f, 1.4f, 0}, {}, 1},
      {0, 2, 1, 1, 1, {-3, 0, 0}, {0, 0, 0}, 0.5f},   {0, 2, 1, 1, 1, {-3, 0.5f, 0}, {-1, 0.5f, 0}, 0.5f},
      {0, 2, 1, 1, 1, {-3, 1, 0}, {3, 1, 0}, 0},      {0, 2, 1, 1, 1, {-3, 0, 0}, {-1.2f, 0, 0}, 0.5f},
      {1, 2, 1, 1, 1, {-20, 0, 0}, {20, 0, 0}, 2},    {1, 0, 0, 0, 1, {-50, 12, 0}, {50, 12, 0}, 2},
      {0, 0, 0, 0, 1, {-50, 2, 0}, {50, 2, 0}, 5},    {0, 0, 4, 0, 1, {0, 0, 0}, {0, 0, 0}, 5},
  };
  std::vector<testcase> cases;
  for (const edge &e : edges) {
    testcase c = {};
    c.flag = e.flag;
    c.type = e.type;
    c.collisionid = e.boxid;
    c.sector = 3;
    // Three sizes of sqrt(100 / 3), about 5.77, have a half diagonal of 10, which keeps a sphere's
    // sizes in step with its radius.
    for (int k = 0; k < 3; k++) c.size[k] = e.type ? std::sqrt(100.0f / 3.0f) : 1.0f;
    c.radius = e.type ? 10.0f : std::sqrt(3.0f);
    c.kind = e.kind;
    c.id = e.id;
    for (int k = 0; k < 3; k++) c.start[k] = e.start[k], c.end[k] = e.end[k], c.endin[k] = e.end[k];
    c.normalin[0] = 7;
    c.r = e.r;
    cases.push_back(c);
  }
  return cases;
}

std::vector<testcase> randomcases(int n) {
  // The fixed seed gives the same cases on each run. All values come from one generator, so adding
  // or moving a draw changes every case after it.
  std::mt19937 random(78);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  std::vector<testcase> cases;
  for (int i = 0; i < n; i++) {
    testcase c = {};
    c.flag = uniform(0, 1) < 0.9f ? 1 : 0;
    c.type = i & 1;
    // Ids from 0 to 7 are three-bit masks, so box and query sometimes share a bit and sometimes
    // don't.
    c.collisionid = static_cast<int>(random() % 8);
    c.sector = static_cast<int>(random() % 5);
    for (int k = 0; k < 3; k++) {
      c.pos[k] = uniform(-500, 500);
      c.size[k] = uniform(1, 200);
      c.ang[k] = static_cast<int>(random() % 8192);
    }
    c.radius = std::sqrt(c.size[0] * c.size[0] + c.size[1] * c.size[1] + c.size[2] * c.size[2]);
    c.kind = static_cast<int>(random() % 3);
    // The trigger test answers only for boxes with id 0, which a plain draw gives one time in
    // eight; this raises it to about 74 percent.
    if (c.kind == 0 && uniform(0, 1) < 0.7f) c.collisionid = 0;
    c.id = static_cast<int>(random() % 8);
    c.r = uniform(0, 100);
    // Points are spread up to 1.3 times the reach on each axis, so queries land both near and
    // clear of the box. With a radius of 100 and r = 20 they lie up to 156 away.
    const float reach = c.radius + c.r;
    for (int k = 0; k < 3; k++) {
      c.start[k] = c.pos[k] + uniform(-1.3f, 1.3f) * reach;
      c.end[k] = c.pos[k] + uniform(-1.3f, 1.3f) * reach;
      c.endin[k] = c.end[k];
      c.normalin[k] = 5;
    }
    cases.push_back(c);
  }
  return cases;
}

TEST_F(EventBoxModelTest, AgreesWithTheModel) {
  std::vector<testcase> cases = edgecases();
  std::vector<testcase> more = randomcases(vk_test_fuzzrounds(5000));
  cases.insert(cases.end(), more.begin(), more.end());
  // The process id keeps test runs going on at the same time from overwriting each other's files.
  const std::string base = vk_test_binarydir() + "/tests/eventboxmodel_" + std::to_string(getpid());
  std::ofstream(base + ".in", std::ios::binary)
      .write(reinterpret_cast<const char *>(cases.data()), static_cast<std::streamsize>(cases.size() * sizeof(testcase)));
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/eventboxmodel.py " + vk_test_sourcedir() +
                        "/math/tables.bin " + base + ".in " + base + ".out";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<answer> model(cases.size());
  std::ifstream(base + ".out", std::ios::binary)
      .read(reinterpret_cast<char *>(model.data()), static_cast<std::streamsize>(model.size() * sizeof(answer)));
  unlink((base + ".in").c_str());
  unlink((base + ".out").c_str());
  int hits = 0, failures = 0;
  // Stops after ten failures, so a general disagreement doesn't flood the log.
  for (size_t i = 0; i < cases.size() && failures < 10; i++) {
    answer a = engine(cases[i]), m = model[i];
    hits += a.result;
    // Rounding errors grow with the size of the numbers, so the allowance for positions does too:
    // a unit cube at the origin with r = 1 gets about 0.000037. Normals have length 1 at most
    // scales and use a fixed 1e-5.
    const float tolerance = 1e-5f * (std::fabs(cases[i].pos[0]) + cases[i].radius + cases[i].r + 1);
    // Results, record types, sectors and counts are integers and must match exactly.
    bool same = a.result == m.result && a.type == m.type && a.sector == m.sector && a.collisions == m.collisions &&
                a.primitives == m.primitives;
    for (int k = 0; k < 3; k++)
      same = same && std::fabs(a.end[k] - m.end[k]) <= tolerance && std::fabs(a.normal[k] - m.normal[k]) <= 1e-5f &&
             std::fabs(a.pos[k] - m.pos[k]) <= tolerance && std::fabs(a.norm[k] - m.norm[k]) <= 1e-5f;
    if (!same) {
      failures++;
      ADD_FAILURE() << "case " << i << " kind " << cases[i].kind << " type " << cases[i].type << ": result "
                    << a.result << "/" << m.result << " end " << a.end[0] << "," << a.end[1] << "," << a.end[2]
                    << " / " << m.end[0] << "," << m.end[1] << "," << m.end[2] << " normal " << a.normal[0] << ","
                    << a.normal[1] << "," << a.normal[2] << " / " << m.normal[0] << "," << m.normal[1] << ","
                    << m.normal[2] << " record " << a.type << "/" << m.type << " counts " << a.collisions << ","
                    << a.primitives << " / " << m.collisions << "," << m.primitives;
    }
  }
  // Two sides that both report misses would agree without testing much, so more than a tenth of
  // the cases must hit: with 5014 cases, at least 502.
  EXPECT_GT(hits, static_cast<int>(cases.size()) / 10) << "the queries reach the boxes";
}

}  // namespace
