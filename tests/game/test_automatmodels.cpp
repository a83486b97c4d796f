// The automatons' smoothed motion and target search against the numpy model
// (tests/tools/automatmodel.py), bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/vk_sys.h"
#include "game/test_automatfixture.h"

namespace {

using namespace vk_testautomat;

// Gives the bit pattern of f as eight hex digits, so 1.0f becomes 3f800000. Values passed and
// compared this way lose nothing to decimal rounding, and 0 and -0 count as different.
std::string hexfloat(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", u);
  return text;
}

// Runs the Python script once over the whole input and returns its output line by line. A failing
// command is only recorded by EXPECT, so the result may be empty or short; callers must compare
// sizes before they index it.
std::vector<std::string> model(const char *mode, const std::string &input) {
  std::string in = vk_test_binarydir() + "/automatmodel-in-" + mode, out = vk_test_binarydir() + "/automatmodel-out-" + mode;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command reads it.
  std::ofstream(in) << input;
  std::string command =
      "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/automatmodel.py " + mode + " " + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return lines;
}

class AutomatModelTest : public AutomatTest {
 protected:
  // The fixed seed makes the draws repeat from run to run. Adding, removing or reordering a draw
  // changes the cases after it.
  std::mt19937 random{8311};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
};

// Known answers of one frame.
TEST_F(AutomatModelTest, MotionKnownAnswers) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  a->state = vk_automat_statewalk;
  a->wantedspeedz = 0.5f;
  vk_automat_managemotion(a, 20);
  // The two figures fit an inertia that closes 1 % of its gap to the wish each millisecond: 0.5 *
  // (1 - 0.99^20) = 0.09105, and the sum of its 20 successive values is 0.98639.
  EXPECT_NEAR(p->moved[2], 0.98639f, 1e-5f);
  EXPECT_NEAR(a->inertiaz, 0.09105f, 1e-5f);
  EXPECT_EQ(p->moved[0], 0.0f);
  // One frame of 20 ms and two of 10 ms agree.
  actor *q;
  vk_tautomat *b = automaton(0, 0, 0, &q);
  b->state = vk_automat_statewalk;
  b->wantedspeedz = 0.5f;
  vk_automat_managemotion(b, 10);
  vk_automat_managemotion(b, 10);
  // Compares positions because moved holds just the last frame's step, here the second 10 ms.
  EXPECT_NEAR(q->pos[2], p->pos[2], 1e-5f);
  EXPECT_NEAR(b->inertiaz, a->inertiaz, 1e-5f);
  // Once the wish is gone the inertia decays to exactly 0.
  a->wantedspeedz = 0;
  // The bound is 30 * 16 = 480 ms. Decay of 1 % a millisecond alone would still leave about
  // 0.0007, so the exact 0 needs the cut.
  for (int f = 0; f < 30 && a->inertiaz != 0; f++) vk_automat_managemotion(a, 16);
  EXPECT_EQ(a->inertiaz, 0.0f);
  // A jump keeps its inertia, losing 0.3 % a millisecond, cut below 0.01.
  a->state = vk_automat_statejump;
  a->inertiax = 0.01002f;  // 0.00999 after one millisecond
  vk_automat_managemotion(a, 1);
  EXPECT_EQ(a->inertiax, 0.0f);
  a->inertiax = 1;
  vk_automat_managemotion(a, 1);
  EXPECT_EQ(a->inertiax, 0.997f);
  // Asleep or dead nothing moves; a frame of 0 ms moves by 0 and still cuts.
  a->state = vk_automat_statesleep;
  // The 5 is a marker: a sleeping automaton must leave moved untouched, not write 0 to it.
  p->moved[0] = 5;
  vk_automat_managemotion(a, 16);
  EXPECT_EQ(p->moved[0], 5.0f);
  a->state = vk_automat_statewalk;
  a->inertiax = 0.0005f;
  vk_automat_managemotion(a, 0);
  EXPECT_EQ(p->moved[0], 0.0f);
  EXPECT_EQ(a->inertiax, 0.0f);
}

// The engine's results are gathered first, so that one run of the model answers all the cases.
TEST_F(AutomatModelTest, MotionEqualsTheModel) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  std::ostringstream input;
  struct result {
    float ix, iz, dx, dz;
  };
  std::vector<result> engine;
  const int states[] = {0, 1, 2, 4, 5, 9, 14};
  int cases = vk_test_fuzzrounds(5000);
  for (int c = 0; c < cases; c++) {
    int state = states[integer(0, 6)];
    // Every fiftieth case, the first included, gets a frame time of zero or less.
    int t = c % 50 == 0 ? integer(-3, 0) : integer(1, 60);
    float wx = c % 5 == 0 ? 0.0f : uniform(-2, 2), wz = c % 7 == 0 ? 0.0f : uniform(-2, 2);
    // A third of the cases start close to zero, on both sides of the 0.01 cut.
    float ix = c % 3 == 0 ? uniform(-0.02f, 0.02f) : uniform(-2, 2), iz = uniform(-2, 2);
    a->state = state;
    a->wantedspeedx = wx, a->wantedspeedz = wz, a->inertiax = ix, a->inertiaz = iz;
    // A state that moves nothing leaves moved alone, so without this reset the previous case's
    // step would be compared.
    p->moved[0] = p->moved[2] = 0;
    vk_automat_managemotion(a, t);
    engine.push_back({a->inertiax, a->inertiaz, p->moved[0], p->moved[2]});
    // Writes the inertias from the locals, since the call has already replaced those in the
    // automaton.
    input << state << " " << t << " " << hexfloat(wx) << " " << hexfloat(wz) << " " << hexfloat(ix) << " "
          << hexfloat(iz) << "\n";
  }
  std::vector<std::string> lines = model("motion", input.str());
  ASSERT_EQ(lines.size(), engine.size());
  for (size_t c = 0; c < lines.size(); c++) {
    const result &r = engine[c];
    std::string got = hexfloat(r.ix) + " " + hexfloat(r.iz) + " " + hexfloat(r.dx) + " " + hexfloat(r.dz);
    ASSERT_EQ(got, lines[c]) << "case " << c;
  }
}

// Random crowds: each automaton searches, then some die and everyone checks again.
TEST_F(AutomatModelTest, TargetSearchEqualsTheModel) {
  std::ostringstream input;
  // The model gets the engine's random tables and its current seed, taken before the first search,
  // so that it can replay the same draws.
  input << "tables";
  for (const uint32_t *t : {vk_sys_randomtable1, vk_sys_randomtable2, vk_sys_randomtable3, vk_sys_randomtable4})
    for (int k = 0; k < 256; k++) input << " " << t[k];
  input << "\nseed " << static_cast<uint32_t>(vk_sys_getrandomseed()) << "\n";
  std::vector<std::string> engine;
  for (int c = 0; c < 40; c++) {
    int n = c == 0 ? 2 : integer(2, 64);
    // Families persist between crowds. After a crowd with 3, one with 1 inserts none and sets only
    // flag (0, 0); the others keep their earlier values.
    int nfam = integer(0, 3);
    while (vk_automat_getnbfamily() < nfam) vk_automat_insertfamily();
    input << "crowd " << n << " " << nfam << "\nflags ";
    for (int f = 0; f < nfam; f++)
      for (int g = 0; g < nfam; g++) {
        int flag = integer(0, 3);
        vk_automat_setfamilyflag(f, g, flag);
        input << flag << " ";
      }
    input << "\n";
    std::vector<vk_tautomat *> crowd;
    for (int i = 0; i < n; i++) {
      actor *p;
      vk_tautomat *a = automaton(uniform(-2000, 2000), uniform(-300, 300), uniform(-2000, 2000), &p);
      a->family = integer(0, 3);  // beyond the table now and then
      a->life = integer(0, 5) == 0 ? 0.0f : 100.0f;
      p->sector = integer(0, 3);
      vk_automat_setwaitturntarget(a, integer(0, 1));
      a->state = integer(0, 2) == 2 ? vk_automat_staterun : integer(0, 1);
      crowd.push_back(a);
      input << hexfloat(p->pos[0]) << " " << hexfloat(p->pos[1]) << " " << hexfloat(p->pos[2]) << " " << a->family
            << " " << hexfloat(a->life) << " " << p->sector << " " << a->flags << " " << a->state << "\n";
    }
    world.unlinked.clear();
    int k = integer(0, 3);
    input << "unlinked " << k;
    for (int u = 0; u < k; u++) {
      world.unlinked.push_back({integer(0, 3), integer(0, 3)});
      input << " " << world.unlinked.back().first << " " << world.unlinked.back().second;
    }
    input << "\nangles";
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        actor *p = A(crowd[i]->actor), *q = A(crowd[j]->actor);
        // The model takes the angles from the engine. They are computed once per crowd, n * n of
        // them, with the searcher in the outer loop.
        input << " " << vk_math_getargument(q->pos[0] - p->pos[0], q->pos[2] - p->pos[2]) + 2048;
      }
    world.sight.clear();
    world.nextsight = 0;
    // Scripted sight answers, about one in five being 1, with room for one per pair in each of the
    // two rounds: 8 for a crowd of 2.
    for (int s = 0; s < 2 * n * n; s++) world.sight.push_back(integer(0, 4) == 0 ? 1 : 0);
    input << "\nsight " << world.sight.size();
    for (int s : world.sight) input << " " << s;
    // The victims are drawn now because the input must be complete before the model runs; they die
    // only between the rounds.
    std::vector<int> kill;
    for (int i = 0; i < n; i++)
      if (integer(0, 3) == 0) kill.push_back(i);
    input << "\nkill " << kill.size();
    for (int i : kill) input << " " << i;
    input << "\n";
    world.sounds = 0;
    for (int round = 0; round < 2; round++) {
      if (round == 1)
        for (int i : kill) crowd[i]->life = 0;
      for (vk_tautomat *a : crowd) vk_automat_checktarget(a);
      // Results are read after the whole crowd has checked, so they include anything a later check
      // changed.
      for (vk_tautomat *a : crowd) {
        // Pointers mean nothing to the model, so a target is written as its index in the crowd, or
        // -1 if it is not there.
        int target = -1;
        for (int j = 0; j < n; j++)
          if (crowd[j] == a->target) target = j;
        std::ostringstream line;
        line << target << " " << hexfloat(a->targetdistance2d) << " " << hexfloat(a->targetdistance3d) << " "
             << a->targetangy << " " << a->targetdeltaangy << " " << a->angy;
        engine.push_back(line.str());
      }
    }
    std::ostringstream last;
    // The closing seed shows a missing or extra random draw even where all targets agree.
    last << "sounds " << world.sounds << " seed " << static_cast<uint32_t>(vk_sys_getrandomseed());
    engine.push_back(last.str());
    for (vk_tautomat *a : crowd) {
      vk_automat_free(a);
      forget(a);
    }
    world.actors.clear();
  }
  std::vector<std::string> lines = model("targets", input.str());
  ASSERT_EQ(lines.size(), engine.size());
  for (size_t k = 0; k < lines.size(); k++) ASSERT_EQ(engine[k], lines[k]) << "line " << k;
}

}  // namespace
