// Particles against a numpy model of their launch and frame rules (tests/tools/particlemodel.py):
// the model is fed the engine's random numbers from each case's seed and the forced frame times,
// and compares every field of every particle after each frame, over a table of flag sets and
// random parameter sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "world/vk_liquid.h"
#include "world/vk_particle.h"
#include "world/vk_particletest.h"
#include "world/vk_worldtest.h"

namespace {

// One step of a case. The same name and numbers drive apply() and are written out for the model.
// Integers travel as floats, which is exact for the small values used here.
struct op {
  std::string name;
  std::vector<float> v;
};

// One scenario: base chooses between a non-null and a null base pointer, camang is what the camera
// hook will report, and ops run in order.
struct modelcase {
  std::string label;
  bool base = false;
  int camang[3] = {0, 0, 0};
  std::vector<op> ops;
};

// The hook reads its angles from here, so the test loads them before running a case's operations.
// The array's address also serves as the non-null base.
int g_camang[3];
void camang(vk_tbase *, int *x, int *y, int *z) { *x = g_camang[0], *y = g_camang[1], *z = g_camang[2]; }

// Maps an operation to its engine call by name. An unknown name falls through without a call
// although the test still writes it for the model, and v is indexed unchecked, so each operation
// needs its full argument list, eight numbers for setcolor for example.
void apply(const op &o, vk_tbase *base) {
  const std::vector<float> &v = o.v;
  if (o.name == "setflag") vk_particle_setflag(static_cast<int>(v[0]), static_cast<int>(v[1]), v[2]);
  else if (o.name == "setpos") vk_particle_setpos(v[0], v[1], v[2], static_cast<int>(v[3]));
  else if (o.name == "setang") vk_particle_setang(v[0], v[1], v[2]);
  else if (o.name == "setemittersize") vk_particle_setemittersize(v[0], v[1], v[2]);
  else if (o.name == "setvector") vk_particle_setvector(v[0], v[1], v[2]);
  else if (o.name == "setrotation") vk_particle_setrotation(v[0], v[1], v[2]);
  else if (o.name == "setglobalcolor") vk_particle_setglobalcolor(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
  else if (o.name == "setstartcolor") vk_particle_setstartcolor(static_cast<int>(v[0]), static_cast<int>(v[1]));
  else if (o.name == "setcolor") vk_particle_setcolor(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  else if (o.name == "setscale") vk_particle_setscale(v[0], v[1]);
  else if (o.name == "setgravity") vk_particle_setgravity(v[0], v[1], v[2]);
  else if (o.name == "setinstance") vk_particle_setinstance(nullptr, static_cast<int>(v[0]), nullptr, static_cast<int>(v[1]), v[2], v[3], v[4], v[5]);
  else if (o.name == "setzlimit") vk_particle_setzlimit(v[0], v[1]);
  else if (o.name == "launch") vk_particle_launch(base, static_cast<int>(v[0]));
  else if (o.name == "manage") {
    // The time has to be forced before the manage call, so that this frame runs with the
    // operation's own value.
    vk_sys_forcetimer(static_cast<int>(v[0]));
    vk_particle_manage(base);
  }
}

// Every parameter set from zeros, then the case's own operations.
std::vector<op> reset() {
  // The setters take no object, so their values would carry over from the previous case if they
  // were not overwritten first. A few entries are deliberately not zero: setpos ends in -1, and
  // setinstance passes 25, 255 and 100.
  return {{"setflag", {0, 0, 0}},          {"setpos", {0, 0, 0, -1}}, {"setang", {0, 0, 0}},
          {"setemittersize", {0, 0, 0}},   {"setvector", {0, 0, 0}},  {"setrotation", {0, 0, 0}},
          {"setglobalcolor", {0, 0, 0}},   {"setstartcolor", {0, 0}}, {"setcolor", {0, 0, 0, 0, 0, 0, 0, 0}},
          {"setscale", {0, 0}},            {"setgravity", {0, 0, 0}}, {"setinstance", {0, 25, 0, 0, 255, 100}},
          {"setzlimit", {0, 0}}};
}

// Builds a case in layers: reset, common values, extra, launch, frames. Because extra comes after
// the common values it overrides them: "scale clamps" replaces setscale 2, 300 with 250, -400.
modelcase flagcase(const char *label, int flag, int life, std::vector<op> extra, bool base = false) {
  modelcase c;
  c.label = label;
  c.base = base;
  c.camang[0] = 100, c.camang[1] = 8000, c.camang[2] = 4096;
  c.ops = reset();
  std::vector<op> common = {{"setflag", {static_cast<float>(flag), static_cast<float>(life), 0.5f}},
                            {"setpos", {10, -20, 30, 2}},
                            {"setemittersize", {5, 6, 7}},
                            {"setvector", {0.3f, -0.2f, 0.1f}},
                            {"setrotation", {0.37f, -1.5f, 2.25f}},
                            {"setang", {8000, 12, 4000}},
                            {"setglobalcolor", {200, 100, 50}},
                            {"setcolor", {255, 10, 20, 30, 0, 250, 240, 230}},
                            {"setscale", {2, 300}},
                            {"setgravity", {0.4f, 0.002f, -5}}};
  c.ops.insert(c.ops.end(), common.begin(), common.end());
  c.ops.insert(c.ops.end(), extra.begin(), extra.end());
  c.ops.push_back({"launch", {3}});
  // Uneven frame times that add up to 16, 49, 56, 156, 406 and 422. A life of 100 is passed at the
  // fourth frame, 300 and 400 at the fifth, while 500 and 1000 are not reached.
  for (int dt : {16, 33, 7, 100, 250, 16}) c.ops.push_back({"manage", {static_cast<float>(dt)}});
  return c;
}

// Draws a whole case from the shared generator. The braces evaluate left to right, so the draws
// have a fixed order, and adding or removing one shifts the values of the cases that follow.
modelcase randomcase(std::mt19937 &rng, int n) {
  std::uniform_real_distribution<float> u(-100, 100), s(0, 3);
  // The flag range 0 to 0x7ff covers every combination of the eleven low bits.
  std::uniform_int_distribution<int> flags(0, 0x7ff), life(0, 600), dt(1, 120), col(0, 255), fade(0, 300);
  modelcase c;
  c.label = "random" + std::to_string(n);
  c.base = rng() & 1;
  // The mask keeps the angles in 0 to 8191.
  for (int &a : c.camang) a = static_cast<int>(rng() & 0x1fff);
  c.ops = reset();
  const float lifecount = static_cast<float>(life(rng));
  std::vector<op> order = {
      {"setflag", {static_cast<float>(flags(rng)), lifecount, s(rng)}},
      {"setcolor", {static_cast<float>(col(rng)), static_cast<float>(col(rng)), static_cast<float>(col(rng)),
                    static_cast<float>(col(rng)), static_cast<float>(col(rng)), static_cast<float>(col(rng)),
                    static_cast<float>(col(rng)), static_cast<float>(col(rng))}},
      {"setscale", {s(rng) * 50, s(rng) * 120}},
      {"setpos", {u(rng), u(rng), u(rng), 0}},
      {"setemittersize", {s(rng) * 10, s(rng) * 10, s(rng) * 10}},
      {"setvector", {u(rng) / 100, u(rng) / 100, u(rng) / 100}},
      {"setrotation", {u(rng) / 30, u(rng) / 30, u(rng) / 30}},
      {"setang", {static_cast<float>(rng() & 0x1fff), static_cast<float>(rng() & 0x1fff), u(rng)}},
      {"setglobalcolor", {static_cast<float>(col(rng)), static_cast<float>(col(rng)), static_cast<float>(col(rng))}},
      {"setstartcolor", {static_cast<float>(fade(rng)), static_cast<float>(fade(rng))}},
      {"setgravity", {s(rng) / 10, u(rng) / 10000, u(rng)}},
      {"setzlimit", {rng() % 3 ? 0 : s(rng) * 10, s(rng) * 40}},
  };
  // Setters in a random order: deltas follow the life of their moment.
  std::shuffle(order.begin(), order.end(), rng);
  // Appended after the reset so that it cannot wipe them. A setter shuffled ahead of setflag
  // therefore runs with the life of 0 that reset() left.
  c.ops.insert(c.ops.end(), order.begin(), order.end());
  // The launch follows every setter, so the shuffle changes the parameters' history but not the
  // moment of launch. Four frames of at most 120 add up to 480 at most, so the longest lives, up
  // to 600, can outlast the case.
  c.ops.push_back({"launch", {2}});
  for (int k = 0; k < 4; k++) c.ops.push_back({"manage", {static_cast<float>(dt(rng))}});
  return c;
}

// Also serves the liquid test further down, which does not use the particle hooks.
class ParticleModelTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Zeroed first, so the hooks other than the camera angle are null.
    vk_tparticlehooks h = {};
    h.getcameraang = camang;
    vk_particle_sethooks(&h);
    vk_particle_install();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the particles go while the hooks are still set.
    vk_particle_uninstall();
    vk_particle_sethooks(nullptr);
    vk_sys_forcetimer(0);
    WorldTest::TearDown();
  }
};

// Writes the particle count and then one line per particle in list order. The count is written for
// an empty list too, so the model can check that the particles are gone.
void dumplist(FILE *f) {
  vk_txarray *list = vk_particle_getxarray(nullptr);
  fprintf(f, "count %d\n", vk_xarray_getnbcell(list));
  int index = 0;
  for (void *cell = vk_xarray_getcellfirst(list, 0); cell; cell = vk_xarray_getnextcell(list, cell), index++) {
    // Copies the first 208 bytes of the cell twice, as integers and as floats, which avoids
    // reading memory through the wrong type. The cell must be at least that large.
    int32_t w[52];
    float v[52];
    std::memcpy(w, cell, sizeof w);
    std::memcpy(v, cell, sizeof v);
    fprintf(f, "dump %d", index);
    for (int k = 0; k < 52; k++) {
      // Picks the integer words by position: 0 to 5, 16 to 18, 44 and 49 to 51, with the rest
      // printed as floats. Moving a field in the particle means changing this line and the model
      // together. Nine significant digits bring a float back exactly.
      const bool isint = k <= 5 || (k >= 16 && k <= 18) || k == 44 || k >= 49;
      if (isint) fprintf(f, " %d", w[k]);
      else fprintf(f, " %.9g", static_cast<double>(v[k]));
    }
    fprintf(f, "\n");
  }
}

// Runs the 13 table cases and 2000 random ones into a single text file, then starts the model once
// on it; an exit status of 0 means agreement.
TEST_F(ParticleModelTest, EveryFieldAfterEveryFrameEqualsTheModel) {
  std::vector<modelcase> cases = {
      flagcase("plain", 0, 400, {}),
      flagcase("bounce", 0x1 | 0x2, 0, {}),
      flagcase("bounce without gravity", 0x1, 500, {{"setvector", {0.1f, 0.5f, 0}}}),
      flagcase("randomvector", 0x20 | 0x4, 300, {}),
      flagcase("locks with a base", 0x80 | 0x100 | 0x200 | 0x8, 300, {}, true),
      flagcase("locks without a base", 0x80 | 0x200, 300, {}),
      flagcase("fades", 0, 300, {{"setstartcolor", {50, 120}}}),
      flagcase("scale clamps", 0x10, 100, {{"setscale", {250, -400}}}),
      flagcase("life 0", 0x4 | 0x40, 0, {}),
      flagcase("gravity random direction", 0x2 | 0x4, 0, {}),
      flagcase("setcolor before setflag", 0, 100, {{"setcolor", {0, 0, 0, 0, 255, 255, 255, 255}}, {"setflag", {0, 50, 1}}}),
      flagcase("z limits", 0, 0, {{"setzlimit", {28, 33}}}),
      flagcase("everything", 0x7ff, 1000, {{"setstartcolor", {40, 60}}}, true),
  };
  // The fixed seed makes a failing random case repeatable under the same standard library.
  std::mt19937 rng(68);
  const int randomcases = 2000;
  for (int n = 0; n < randomcases; n++) cases.push_back(randomcase(rng, n));

  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = vk_test_binarydir() + "/tests/particlemodel_" + std::to_string(getpid()) + ".txt";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  int seed = 1000;
  for (const modelcase &c : cases) {
    // Removes the previous case's particles, which would otherwise appear in this case's dumps.
    vk_particle_deleteall();
    g_camang[0] = c.camang[0], g_camang[1] = c.camang[1], g_camang[2] = c.camang[2];
    std::string label = c.label;
    // Spaces become underscores so that the label stays a single word on its line.
    for (char &ch : label)
      if (ch == ' ') ch = '_';
    fprintf(f, "case %s\nrandoms", label.c_str());
    // Seeds the generator, writes its first 200 numbers for the model, then seeds it again below
    // with the same value, so that the engine draws that very sequence. A case needing more than
    // 200 draws would outrun the list.
    vk_sys_setrandomseed(++seed);
    for (int k = 0; k < 200; k++) fprintf(f, " %d", vk_sys_getrandom());
    fprintf(f, "\nbase %d %d %d %d\n", c.base ? 1 : 0, c.camang[0], c.camang[1], c.camang[2]);
    vk_sys_setrandomseed(seed);
    vk_tbase *base = c.base ? reinterpret_cast<vk_tbase *>(&g_camang) : nullptr;
    for (const op &o : c.ops) {
      fprintf(f, "op %s", o.name.c_str());
      for (float x : o.v) fprintf(f, " %.9g", static_cast<double>(x));
      fprintf(f, "\n");
      apply(o, base);
      if (o.name == "manage") dumplist(f);
    }
  }
  // Closed before the model starts, so that buffered lines have reached the file.
  fclose(f);
  std::string out;
  EXPECT_EQ(vk_particletest::runmodel("/usr/bin/python3 " + vk_test_sourcedir() + "/tools/particlemodel.py " + path, &out), 0)
      << out.substr(0, 4000);
  unlink(path.c_str());
}

}  // namespace

namespace {

// The liquid's wave step against liquidmodel.py on grids of 1 x 1 to 65 x 65 cells: in-place
// order, impulses from the engine's random numbers, the clamp and the 0.4 cap.
TEST_F(ParticleModelTest, LiquidWaveStepEqualsTheModel) {
  const std::string path = vk_test_binarydir() + "/tests/liquidmodel_" + std::to_string(getpid()) + ".txt";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Subdivisions, not cell counts: n gives 2n + 1 cells, so 0 gives 1, {3, 2} gives 7 by 5 and 32
  // gives 65.
  const int grids[][2] = {{0, 0}, {0, 2}, {1, 1}, {1, 4}, {3, 2}, {7, 5}, {16, 16}, {31, 31}, {32, 32}};
  // Applied in turn to the same liquid, so each step starts from the heights and velocities the
  // last one left. 2.0 and 7.0 lie above the cap, and the file records them uncapped.
  const float factors[] = {0.4f, 0.05f, 2.0f, 0.3f, 1e-3f, 0.4f, 0.25f, 7.0f};
  int seed = 500;
  for (const auto &g : grids) {
    vk_tliquid *l = vk_liquid_new();
    vk_liquid_setsubdiv(l, g[0], g[1]);
    const int cols = 2 * g[0] + 1, rows = 2 * g[1] + 1;
    fprintf(f, "grid %d %d\nrandoms", cols, rows);
    vk_sys_setrandomseed(++seed);
    // Room for two draws per cell and step plus 16 spare: 2 * 1 * 8 + 16 = 32 for the single cell,
    // 67616 for 65 by 65.
    const int draws = 2 * cols * rows * static_cast<int>(sizeof factors / sizeof factors[0]) + 16;
    for (int k = 0; k < draws; k++) fprintf(f, " %d", vk_sys_getrandom());
    fprintf(f, "\n");
    vk_sys_setrandomseed(seed);
    for (float t : factors) {
      vk_liquid_wavestep(l, t);
      fprintf(f, "step %.9g\n", static_cast<double>(t));
      for (const char *what : {"heights", "velocities"}) {
        fprintf(f, "%s", what);
        for (int r = 0; r < rows; r++)
          for (int c = 0; c < cols; c++) {
            // Cells are written row by row, while the getter takes the column first.
            const vk_tliquidcell *cell = vk_liquid_getcell(l, c, r);
            // The first letter of the heading selects the field, so the two headings must keep
            // different initials.
            fprintf(f, " %.9g", static_cast<double>(what[0] == 'h' ? cell->height : cell->velocity));
          }
        fprintf(f, "\n");
      }
    }
    vk_liquid_free(l);
  }
  fclose(f);
  std::string out;
  EXPECT_EQ(vk_particletest::runmodel("/usr/bin/python3 " + vk_test_sourcedir() + "/tools/liquidmodel.py " + path, &out), 0)
      << out.substr(0, 4000);
  unlink(path.c_str());
}

}  // namespace
