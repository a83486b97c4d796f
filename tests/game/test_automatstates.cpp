// The automatons' states on the small level of test_automatfixture.h: a table of the states'
// decisions (groups from the look difference, the fight distance, fleeing, jumps and falls, the
// detour that replaces a fight, life given back, turn steps that truncate to 0), the heading's
// arithmetic (turning steps, the vector turns against numpy), a walk along a path-finding graph
// whose way table is Boost.Graph's Dijkstra, and bad input.
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "core/vk_sys.h"
#include "game/test_automatfixture.h"
#include "game/test_pathfixture.h"
#include "game/vk_pathfind.h"
#include "tools/pathways.h"

namespace {

using namespace vk_testautomat;

// The model's groups in the order of the 46 group animations, so that group k is model group k.
const char *const groupnames[vk_automatgroupanim_number] = {
    "wait", "waitweapon", "walk", "walkdown", "walkleft", "walkright", "walkupleft", "walkdownleft",
    "walkupright", "walkdownright", "walkweapon", "walkdownweapon", "walkleftweapon", "walkrightweapon",
    "walkupleftweapon", "walkdownleftweapon", "walkuprightweapon", "walkdownrightweapon", "jumpstart", "jump",
    "jumpend", "run", "rundown", "runleft", "runright", "runupleft", "rundownleft", "runupright",
    "rundownright", "runweapon", "rundownweapon", "runleftweapon", "runrightweapon", "runupleftweapon",
    "rundownleftweapon", "runuprightweapon", "rundownrightweapon", "turnleft", "turnright", "turnleftweapon",
    "turnrightweapon", "fight", "protect", "hit", "death", "dead"};

// It is a global because the hook that reads it is a lambda without captures. The hook looks at it
// on each call, so a row can block the line after the hooks are installed.
int g_blocked = 0;  // the line-of-sight answer of the level

class AutomatStateTest : public AutomatTest {
 protected:
  void SetUp() override {
    AutomatTest::SetUp();
    // The fixture's hooks are copied and just the cylinder test is replaced, so the rest of the
    // level behaves as in the other tests.
    vk_tautomathooks h = hooks();
    g_blocked = 0;
    h.testcol3dcylinder = [](int, float, float, float, float, float, float, float, int) { return g_blocked; };
    vk_automat_sethooks(&h);
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    AutomatTest::TearDown();
  }
  // An awake automaton whose model has every group.
  vk_tautomat *guard(float x, float y, float z, actor **out = nullptr) {
    // The actor gets its groups before the automaton is bound to it. As their order is that of the
    // group animations, a check can compare a group with a vk_automatgroupanim constant directly.
    // The automaton goes in the fixture's list and must not be freed by the test.
    actor *p = world.add(x, y, z);
    p->groups.assign(groupnames, groupnames + vk_automatgroupanim_number);
    vk_tautomat *a = vk_automat_new();
    made.push_back(a);
    vk_automat_setptractor(a, T(p));
    vk_automat_enable(a);
    vk_automat_unsleep(a);
    if (out) *out = p;
    return a;
  }
};

// The group follows from the automaton's heading less the actor's own. Upper limits belong to the
// lower sector: 512 is still run, 1536 still runupleft and 3584 still rundownleft, while one unit
// more gives the next group. The table isn't symmetric: 600 gives runupleft but -600 gives
// rundown. In the last row 100 - 8000 = -7900, which is 292 on the circle and therefore run.
TEST_F(AutomatStateTest, DirectionalGroupsFromTheLookDifference) {
  struct row {
    int angy, actorangy, group;
  } rows[] = {
      {600, 0, vk_automatgroupanim_runupleft},     {-600, 0, vk_automatgroupanim_rundown},
      {4000, 0, vk_automatgroupanim_rundown},      {0, 0, vk_automatgroupanim_run},
      {512, 0, vk_automatgroupanim_run},           {1536, 0, vk_automatgroupanim_runupleft},
      {1537, 0, vk_automatgroupanim_runleft},      {3584, 0, vk_automatgroupanim_rundownleft},
      {3585, 0, vk_automatgroupanim_rundown},      {100, 8000, vk_automatgroupanim_run},  // across the turn
  };
  vk_tautomat *target = guard(0, 0, -500);
  for (const row &r : rows) {
    actor *p;
    vk_tautomat *a = guard(0, 0, 0, &p);
    a->runlimit = 0;  // the run set
    a->target = target;
    a->state = vk_automat_staterun;
    a->angy = r.angy;
    p->ang[1] = r.actorangy;
    // The handler is called directly, without a frame around it, so nothing else can change the
    // state or the group before the check.
    vk_automat_dostaterun(a);
    EXPECT_EQ(a->nextgroupanim, r.group) << r.angy;
  }
}

// A graph of two nodes under the guard and its target, each with its way to the other.
vk_tpathfind *twonodes(float x0, float x1, float y) {
  // Links have to be in place before dijkstraways, which works out the ways from them. The result
  // then passes through the file format and the loader, as a graph from a real file would. The
  // caller frees it.
  gamechunktool::graph g;
  for (float x : {x0, x1}) {
    gamechunktool::graphnode n;
    n.pos[0] = x, n.pos[1] = y;
    n.radius = 30;
    g.nodes.push_back(n);
  }
  g.nodes[0].links.push_back({1, 30});
  g.nodes[1].links.push_back({0, 30});
  gamechunktool::dijkstraways(g);
  return vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
}

// Rows call one state handler on a guard at the origin whose target stands at x = 100. The graph
// has its two nodes at the same x positions, so node 0 belongs to the guard and node 1 to the
// target.
TEST_F(AutomatStateTest, CasesOfTheStates) {
  vk_tpathfind *graph = twonodes(0, 100, -64);
  ASSERT_NE(graph, nullptr);
  struct row {
    const char *name;
    // The length of the frame in milliseconds, forced for the handler's call alone.
    int timer;
    std::function<void(vk_tautomat *, actor *, vk_tautomat *)> setup;
    void (*handler)(vk_tautomat *);
    std::function<void(vk_tautomat *, actor *, vk_tautomat *)> check;
  };
  const row rows[] = {
      {"exactly at fight distance with a clear line: fight", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) { a->targetdistance2d = a->distancetargetfight; },
       vk_automat_dostatewait, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 9); }},
      {"exactly at fight distance with a blocked line: wait", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         // The distance is the same as in the row before, so the blocked line is what turns a
         // fight into waiting. The limit itself counts as within reach; one unit more makes the
         // automaton run.
         a->targetdistance2d = a->distancetargetfight;
         g_blocked = 1;
       },
       vk_automat_dostatewait, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 1); }},
      {"beyond fight distance: run", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) { a->targetdistance2d = a->distancetargetfight + 1; },
       vk_automat_dostatewalk, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 5); }},
      {"not aggressive, in reach: run, never fight", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         // Distance 0 is as close as a target can be, so choosing to run here can't be put down to
         // the distance.
         vk_automat_resetflagagressive(a);
         a->targetdistance2d = 0;
       },
       vk_automat_dostateturnwalk, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 5); }},
      {"not aggressive in run: no fight at distance 0", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         vk_automat_resetflagagressive(a);
         a->targetdistance2d = 0;
         a->state = 5;
       },
       vk_automat_dostaterun, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_NE(a->state, 9); }},
      {"not aggressive in fire: run with the flee heading", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         vk_automat_resetflagagressive(a);
         a->targetangy = 1000;
         a->state = 10;
       },
       vk_automat_dostatefire,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         // Fleeing means heading half a circle, 4096 units, away from the target's direction, give
         // or take 512. With the target at 1000 the goal lies between 4584 and 5608.
         EXPECT_EQ(a->state, 5);
         EXPECT_GE(a->goalangy, 1000 + 4096 - 512);
         EXPECT_LE(a->goalangy, 1000 + 4096 + 512);
       }},
      {"turnrun turns toward the flee heading and runs", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         vk_automat_resetflagagressive(a);
         a->targetdistance2d = 0;
         a->goalangy = 5096;
         // 1000 x 16 = 16000 units a frame is more than the 5096 to turn, so the turn ends within
         // this one call and the run follows at once.
         a->speedrot = 1000;
         a->state = 6;
       },
       vk_automat_dostateturnrun,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         EXPECT_EQ(a->state, 5);
         EXPECT_EQ(a->angy, 5096);
       }},
      {"in run the attack's fight stays without a graph", 4096,
       [](vk_tautomat *a, actor *p, vk_tautomat *) {
         // This row and the next share distance, state and collision. They differ in the graph and
         // the sight answers, which shows that a collision without a graph to go round by leaves
         // the fight chosen.
         a->targetdistance2d = 100;
         a->state = 5;
         p->lastcollision = 1;
       },
       vk_automat_dostaterun, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 9); }},
      {"in run a detour replaces the attack's fight", 4096,
       [graph](vk_tautomat *a, actor *p, vk_tautomat *) {
         a->targetdistance2d = 100;
         a->state = 5;
         a->pathfind = graph;
         p->lastcollision = 1;
         current()->sight = {0};
       },
       vk_automat_dostaterun,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         // The handler decides on the fight first, and the detour then overwrites that state.
         // Besides the state, the leg's start and end nodes and its flag must be set together,
         // since they describe the same leg.
         EXPECT_EQ(a->state, 8);
         EXPECT_EQ(a->currentnode, 0);
         EXPECT_EQ(a->targetnode, 1);
         EXPECT_NE(a->flags & vk_automat_flagnodeleg, 0u);
       }},
      {"a turn step truncated to 0 ends the turn at once", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         a->target = nullptr;
         // 0.01 x 16 = 0.16, which becomes 0 as an integer. A step of 0 counts as a finished turn,
         // so the state goes on from 3 to 2 although the heading hasn't moved toward 3000.
         a->speedrot = 0.01f;
         a->goalangy = 3000;
         a->state = 3;
       },
       vk_automat_dostateturnwalk,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         EXPECT_EQ(a->state, 2);
         EXPECT_EQ(a->angy, 0);
       }},
      {"hit with a target at the animation's end: run", 16,
       [](vk_tautomat *a, actor *p, vk_tautomat *) {
         // The end of the animation, event 4, is what lets the automaton leave the hit state;
         // having a target, it runs instead of waiting.
         a->state = 12;
         p->animevent = 4;
       },
       vk_automat_dostatehit, [](vk_tautomat *a, actor *, vk_tautomat *) { EXPECT_EQ(a->state, 5); }},
      {"death at the animation's end: dead", 16,
       [](vk_tautomat *a, actor *p, vk_tautomat *) {
         a->state = 13;
         a->life = 0;
         p->animevent = 4;
       },
       vk_automat_dostatedeath,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         EXPECT_EQ(a->state, 14);
         EXPECT_EQ(a->nextgroupanim, vk_automatgroupanim_dead);
       }},
      {"dead and hidden when dead", 16,
       [](vk_tautomat *a, actor *, vk_tautomat *) {
         a->state = 14;
         // Life must be 0 here, because a dead automaton with life left goes back to waiting. The
         // group check of the previous row has no counterpart: this one is about hiding the actor
         // and forgetting the target.
         a->life = 0;
         vk_automat_sethiddenwhendead(a, 1);
       },
       vk_automat_dostatedead,
       [](vk_tautomat *a, actor *p, vk_tautomat *) {
         EXPECT_EQ(p->displayed, 0);
         EXPECT_EQ(a->target, nullptr);
       }},
  };
  // New automatons are made for each row. The blocked line and the queued sight answers belong to
  // the level, so they are reset here, or a row would inherit them from the one before. The common
  // start is set before the row's own setup, which may override it.
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    actor *p;
    vk_tautomat *target = guard(100, 0, 0);
    vk_tautomat *a = guard(0, 0, 0, &p);
    vk_automat_setflagagressive(a);
    a->target = target;
    a->state = 1;
    g_blocked = 0;
    world.sight.clear();
    world.nextsight = 0;
    r.setup(a, p, target);
    vk_sys_forcetimer(r.timer);
    r.handler(a);
    vk_sys_forcetimer(16);
    r.check(a, p, target);
  }
  vk_pathfind_free(graph);
}

TEST_F(AutomatStateTest, JumpsLandOnTheFloorAndLifeComesBack) {
  // y = start + n (n gravity - speed), n the milliseconds before the frame: 0, then 16 x 16 x 0.25.
  actor *p;
  vk_tautomat *a = guard(0, 0, 0, &p);
  // The contact point is at 64 and y grows downward, so the floor is 64 units below the actor.
  p->colpos[1] = 64;
  a->gravity = 0.25f;
  a->colposition = 0;
  vk_automat_manage(a);  // standing above its floor: the fall starts
  EXPECT_EQ(a->state, vk_automat_statejump);
  EXPECT_EQ(p->pos[1], 0.0f);
  // With no starting speed the fall after 16 ms is 16 x (16 x 0.25) = 64, just the distance to the
  // floor. The frame before had n = 0, which is why the height didn't change then.
  vk_automat_manage(a);
  EXPECT_EQ(a->state, vk_automat_statewait);
  EXPECT_EQ(p->pos[1], 64.0f);  // exactly on the floor
  // The level is the start height less the landing height, 0 - 64, so a fall gives a negative
  // value.
  EXPECT_EQ(a->lastjumplevel, -64.0f);
  // A jump started by a script; a second one during it changes nothing.
  vk_automat_project(a, 0.5f, 2.0f, 2048);
  EXPECT_EQ(a->state, vk_automat_statejump);
  // Heading 2048 is a quarter circle and points along +x, so the whole 0.5 ends up in inertiax.
  // The jump starts from the floor reached above, at 64.
  EXPECT_NEAR(a->inertiax, 0.5f, 1e-3f);
  EXPECT_EQ(a->jumpstartlevel, 64.0f);
  // Values far from the first ones are used, so that if any of them were taken over the two checks
  // below would fail.
  vk_automat_project(a, 9.0f, 9.0f, 0);
  EXPECT_NEAR(a->inertiax, 0.5f, 1e-3f);
  EXPECT_EQ(a->jumpstartspeed, 2.0f);
  // A dead automaton given life again waits.
  a->state = vk_automat_statedead;
  // The first frame shows that the dead state holds while life is 0. Setting life doesn't change
  // the state by itself; the next frame does.
  a->life = 0;
  vk_automat_manage(a);
  EXPECT_EQ(a->state, vk_automat_statedead);
  vk_automat_setlife(a, 5);
  vk_automat_manage(a);
  EXPECT_EQ(a->state, vk_automat_statewait);
}

TEST_F(AutomatStateTest, HeadingArithmetic) {
  vk_tautomat *a = guard(0, 0, 0);
  struct row {
    // The answer is 1 once the three axes are at their goals and 0 while one still has to turn. In
    // the last row y and z arrive, with gaps of 100 and 50 against a step of 100, but x still has
    // 200 to go, so the answer is 0.
    int from[3], to[3], step;
    int want[3], answer;
  } rows[] = {
      {{0, 7000, 0}, {0, 100, 0}, 200, {0, 7200, 0}, 0},   // the short way, through 8191 and 0
      {{0, 8000, 0}, {0, 100, 0}, 200, {0, 100, 0}, 1},    // a gap of 92 left: set to the goal
      {{0, 7000, 0}, {0, 100, 0}, 0, {0, 7000, 0}, 1},     // step 0 answers 1 without turning
      {{10, 20, 30}, {10, 20, 30}, 5, {10, 20, 30}, 1},
      {{0, 0, 0}, {300, -100, 50}, 100, {100, -100, 50}, 0},  // each axis on its own
  };
  for (const row &r : rows) {
    a->angx = r.from[0], a->angy = r.from[1], a->angz = r.from[2];
    EXPECT_EQ(vk_automat_interpolang(a, r.to[0], r.to[1], r.to[2], r.step), r.answer) << r.from[1];
    EXPECT_EQ(a->angx, r.want[0]);
    // The y heading is compared modulo a circle, since crossing 8191 may leave it a whole turn
    // away from the value in the table.
    EXPECT_EQ(a->angy & 0x1fff, r.want[1] & 0x1fff) << r.from[1];
    EXPECT_EQ(a->angz, r.want[2]);
  }
  // Null answers 0, the same as a turn still under way, so a caller that loops until 1 must not
  // pass null.
  EXPECT_EQ(vk_automat_interpolang(nullptr, 0, 0, 0, 5), 0);
  a->angy = 2048;
  float x = 0, z = 1;
  vk_automat_transformvector2d(a, &x, &z);
  EXPECT_NEAR(x, 1.0f, 1e-3f);
  EXPECT_NEAR(z, 0.0f, 1e-3f);
  vk_automat_setflagagressive(a);
  // The getter returns the flag's bit, 2, and not 1. Callers should test it against zero.
  EXPECT_EQ(vk_automat_getflagagressive(a), 2);
  EXPECT_EQ(vk_automat_getgroupanim(a, 46), 0);
  EXPECT_EQ(vk_automat_getgroupanim(a, 3), 3);
  // -1 is accepted as a group and read back unchanged, whereas index 46 above, one past the last,
  // answers 0.
  vk_automat_setgroupanim(a, 3, -1);
  EXPECT_EQ(vk_automat_getgroupanim(a, 3), -1);
}

// -M v of numpy's rotation Rz(-z) Ry(-y) Rx(-x) made from the engine's sine table.
const char rotationmodel[] = R"(import sys
import numpy as np
table = np.loadtxt(sys.argv[1], dtype=np.float32)
cases = np.loadtxt(sys.argv[2], dtype=np.float64)
sin, cos = table[:, 0].astype(np.float64), table[:, 1].astype(np.float64)
bad = 0
for c in cases:
    ax, ay, az = (int(v) & 8191 for v in c[0:3])
    sx, cx, sy, cy, sz, cz = sin[ax], cos[ax], sin[ay], cos[ay], sin[az], cos[az]
    rx = np.array([[1, 0, 0], [0, cx, sx], [0, -sx, cx]])
    ry = np.array([[cy, 0, -sy], [0, 1, 0], [sy, 0, cy]])
    rz = np.array([[cz, sz, 0], [-sz, cz, 0], [0, 0, 1]])
    want = -(rz @ ry @ rx) @ c[3:6]
    if not np.allclose(want, c[6:9], rtol=1e-4, atol=1e-3):
        bad += 1
        if bad < 5:
            print("differs:", c, want)
print("cases", len(cases), "bad", bad)
sys.exit(1 if bad else 0)
)";

// The engine's sines and cosines are written out and used by the model too, so a difference points
// to the order or the signs of the rotations and not to the precision of the table.
TEST_F(AutomatStateTest, TransformVector3dEqualsNumpysRotation) {
  vk_tautomat *a = guard(0, 0, 0);
  std::string script = vk_testpath::filename("rotation") + ".py";
  std::string table = vk_testpath::filename("sines"), cases = vk_testpath::filename("turns");
  std::ofstream(script) << rotationmodel;
  {
    std::ofstream t(table);
    // Nine significant digits are enough to write a float and read back the same value. The block
    // around the streams closes both files before the script is started; otherwise it could read
    // incomplete data.
    t.precision(9);
    for (int k = 0; k < 8192; k++) t << vk_math_getfsin(k) << " " << vk_math_getfcos(k) << "\n";
    std::ofstream c(cases);
    c.precision(9);
    // The fixed seed gives the same cases on every run with a given library. Angles go well beyond
    // a circle on both sides, so the wrapping of negative and large values is checked as well.
    std::mt19937 random(117);
    std::uniform_int_distribution<int> angle(-20000, 20000);
    std::uniform_real_distribution<float> v(-1000, 1000);
    for (int k = 0; k < 5000; k++) {
      a->angx = angle(random), a->angy = angle(random), a->angz = angle(random);
      float x = v(random), y = v(random), z = v(random);
      // The input is written before the call because the vector is transformed in place.
      c << a->angx << " " << a->angy << " " << a->angz << " " << x << " " << y << " " << z;
      vk_automat_transformvector3d(a, &x, &y, &z);
      c << " " << x << " " << y << " " << z << "\n";
    }
  }
  // The script exits with 1 if one or more cases differ, and the shell gives a nonzero status if
  // Python can't be started, so both make the test fail.
  std::string command = "/usr/bin/python3 " + script + " " + table + " " + cases;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(script.c_str());
  std::remove(table.c_str());
  std::remove(cases.c_str());
  float x = 5, y = 6, z = 7;
  // Without an automaton the vector is set to zero, not left as it was: the sum would otherwise be
  // 18.
  vk_automat_transformvector3d(nullptr, &x, &y, &z);
  EXPECT_EQ(x + y + z, 0.0f);
}

// A square of way points around the guard's way: the direct line is no link, so movetopos goes
// 0, 1, 2 and arrives at 3, turning at each node.
TEST_F(AutomatStateTest, MovetoposWalksTheGraphsWays) {
  gamechunktool::graph g;
  const float corners[4][2] = {{0, 0}, {0, -1000}, {1000, -1000}, {1000, 0}};
  for (const auto &c : corners) {
    gamechunktool::graphnode n;
    n.pos[0] = c[0], n.pos[2] = c[1];
    n.radius = 60;
    g.nodes.push_back(n);
  }
  // The links form a chain 0-1-2-3, each walkable both ways. Nodes 0 and 3 stay unlinked, although
  // they are 1000 apart and the way between them by the chain is 3000.
  for (int k = 0; k < 3; k++) {
    g.nodes[k].links.push_back({k + 1, 60});
    g.nodes[k + 1].links.push_back({k, 60});
  }
  gamechunktool::dijkstraways(g);
  vk_tpathfind *graph = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
  ASSERT_NE(graph, nullptr);
  actor *p;
  vk_tautomat *a = guard(0, 0, 0, &p);
  // The message below leaves its graph slot at null, so the walk depends on the automaton's own
  // graph.
  a->pathfind = graph;
  a->speedrot = 8;
  p->queue.push_back(message{vk_automatmessage_movetopos, 1, 7, {}});
  message &m = p->queue.back();
  // Three coordinates and the arrival distance of 40 fill slots 0 to 3 by their bits. Slots 4 and
  // 7 are integers and are written separately.
  float dest[4] = {1000, 0, 0, 40};
  std::memcpy(m.slots, dest, sizeof dest);
  m.slots[4] = static_cast<uint32_t>(-1);
  m.slots[7] = vk_automatmessage_flagrun;
  std::vector<int> visited;
  int frames = 0;
  for (; frames < 2000 && !p->queue.empty(); frames++) {
    vk_automat_manage(a);
    // A node is recorded when it differs from the last one, so the list holds the order of the
    // legs and not the frames spent on them. Node 3 doesn't appear because it is the end of the
    // last leg and stays the target node.
    if (visited.empty() || visited.back() != a->currentnode) visited.push_back(a->currentnode);
  }
  EXPECT_TRUE(p->queue.empty()) << "arrived within " << frames << " frames";
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(a->targetnode, 3);
  EXPECT_LE(std::hypot(p->pos[0] - 1000, p->pos[2]), 40.0f);
  // At 0.5 a millisecond a frame covers 8 units, so the full way takes about 375 frames, less what
  // is cut at the corners. The straight line would take about 125, well below this limit.
  EXPECT_GT(frames, 250);  // the long way round: 3000 units at 0.5 a millisecond at least
  vk_pathfind_free(graph);
}

}  // namespace
