// The automatons' whole frame run beside the numpy model (tests/tools/automatmodel.py, mode
// "frames"): a scripted level and random levels of up to three automatons with walls, a pit and a
// ledge, half of them armed, half of the levels with a path-finding graph, messages pushed by a
// script, lives set and taken. Every answer of the level (collisions, sight, lines of sight,
// distances, directions, animation events) and every order the engine gives it (moves, angles,
// animations, sounds, shots, queue edits) is written to a log in the order the engine asked; the
// model replays the answers, checks that it asks the same questions in the same order with the same
// arguments, and gives state, groups, heading, inertia, position, life, target and the generator
// after every frame, which must equal the engine's bit for bit. The graph is given to the model
// node by node with its way table; the model searches it itself.
//
// The default run plays 100 random levels of 600 frames; VK_AUTOMATMODEL_LEVELS=2000 plays the
// long run (a few minutes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "game/test_automatfixture.h"
#include "game/test_pathfixture.h"
#include "game/vk_pathfind.h"
#include "tools/gamechunktool.h"
#include "tools/pathways.h"

namespace {

using namespace vk_testautomat;

// Real automatons are played through a recording hook table, and a Python model then replays the
// text. startlevel builds a level and describes it in input; push and setlife change the level and
// note the change there; frame runs the automatons, appends their logged questions to input and
// their resulting state to engine. compare writes input to a file, runs the model on it and
// matches its lines with engine, then empties both for the next batch. Changes must be noted
// before the frame they act on. Floats travel as their bits in hex, so no rounding hides a
// difference.
std::string hex(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", u);
  return text;
}

// Eight digits with leading zeros: 255 becomes 000000ff.
std::string hexword(uint32_t u) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", u);
  return text;
}

// The level's geometry and the recorder of every answer it gives.
struct recorder {
  // The level's answers have a generator of their own, apart from the fixture's, which draws
  // levels and messages. startlevel seeds it again from the level's number.
  std::mt19937 random{1};
  std::ostringstream *log = nullptr;
  // Heights grow downward, as the floor normal of (0, -1, 0) shows: the floor at 150 is the pit
  // and the one at -40 the ledge. The walls stand at plus and minus 800 on x and z.
  float wall = 800, pitx = 400, pitfloor = 150, ledgex = -400, ledgefloor = -40;
  // Both ends are included, so uniform(0, 3) == 0 holds one time in four.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  // The edges belong to the middle floor: x = 400 gives 0, and anything beyond it gives 150.
  float floorat(float x) const { return x > pitx ? pitfloor : x < ledgex ? ledgefloor : 0.0f; }
};

// The hooks are plain functions without captures, so the recorder they share has to be reachable
// from a function.
recorder &rec() {
  static recorder r;
  return r;
}

// The fixture's unrecorded table. Recording hooks call it to do the work once they have written
// their line, or before it when the line carries the answer.
vk_tautomathooks &base() {
  static vk_tautomathooks h;
  return h;
}

// Addresses differ from run to run, so the log names actors by their place in the level. An actor
// that is not in the level gives -1.
int indexof(vk_tactor *a) {
  auto &actors = current()->actors;
  for (size_t i = 0; i < actors.size(); i++)
    if (actors[i].get() == A(a)) return static_cast<int>(i);
  return -1;
}

// The log must be set before a recording hook runs; SetUp points it at framelog.
std::ostream &L() { return *rec().log; }

// A weapon of the level: its owner and the projectiles left (each shot takes one).
struct gun {
  vk_ref<vk_tautomat> owner;  // engine blocks are 4-byte aligned
  int nbproj;
};
gun *G(vk_tweapon *w) { return reinterpret_cast<gun *>(w); }

// The plain table is stored in base() before its copy is changed. Hooks that are not replaced
// below, such as getpos, work without leaving a line in the log.
vk_tautomathooks recording() {
  vk_tautomathooks h = hooks();
  base() = h;
  h.recalecol2dactor = [](vk_tactor *a, vk_tactor *b) {
    // An actor does not collide with itself, and a distance of exactly 30 is no contact.
    int r = a != b && distance2d(A(a), A(b)) < 30.0f ? 1 : 0;
    L() << "q actcol " << indexof(a) << " " << indexof(b) << " -> " << r << "\n";
    return r;
  };
  h.checkactorvisible = [](vk_tactor *a, vk_tactor *b, float dmin, float dmax, int angmax, float hh, float ohh,
                           float radius, int colid, int flag) {
    float d = distance3d(A(a), A(b));
    // Up to dmin the answer is 1, beyond dmax it is 0, and a number is drawn only between them.
    // With dmin tested first, a distance within both limits' reach needs no draw.
    int r = d <= dmin ? 1 : d > dmax ? 0 : rec().uniform(0, 1);
    L() << "q sight " << indexof(a) << " " << indexof(b) << " " << hex(dmin) << " " << hex(dmax) << " " << angmax
        << " " << hex(hh) << " " << hex(ohh) << " " << hex(radius) << " " << colid << " " << flag << " -> " << r
        << "\n";
    return r;
  };
  h.testcol3dcylinder = [](int id, float x, float y, float z, float radius, float ex, float ey, float ez, int flag) {
    // The line of sight is reported as hit one time in four, whatever the geometry. The model
    // reads the answer, so it needs no geometry either.
    int r = rec().uniform(0, 3) == 0 ? 1 : 0;
    L() << "q los " << id << " " << hex(x) << " " << hex(y) << " " << hex(z) << " " << hex(radius) << " " << hex(ex)
        << " " << hex(ey) << " " << hex(ez) << " " << flag << " -> " << r << "\n";
    return r;
  };
  h.getactordistance2d = [](vk_tactor *a, vk_tactor *b) {
    float d = distance2d(A(a), A(b));
    L() << "q d2 " << indexof(a) << " " << indexof(b) << " -> " << hex(d) << "\n";
    return d;
  };
  h.getactordistance3d = [](vk_tactor *a, vk_tactor *b) {
    float d = distance3d(A(a), A(b));
    L() << "q d3 " << indexof(a) << " " << indexof(b) << " -> " << hex(d) << "\n";
    return d;
  };
  h.getactorangdelta = [](vk_tactor *a, vk_tactor *b, int *ax, int *dax, int *ay, int *day) {
    base().getactorangdelta(a, b, ax, dax, ay, day);
    L() << "q ad " << indexof(a) << " " << indexof(b) << " -> " << *ax << " " << *dax << " " << *ay << " " << *day
        << "\n";
  };
  h.playsound = [](vk_tactor *a, const char *name, int volume, int pitch, float distance, int flag) {
    // A missing or empty name is written as "-", which keeps the number of words on the line the
    // same. The call is not passed on, so the fixture's sounds and lastsound do not change here.
    L() << "q sound " << indexof(a) << " " << (name && *name ? name : "-") << " " << volume << " " << pitch << " "
        << hex(distance) << " " << flag << "\n";
  };
  h.popmessage = [](vk_tactor *a, int id) {
    // Written before the edit, and whether or not the queue holds such a message: the model checks
    // the order given, not its outcome.
    L() << "q pop " << indexof(a) << " " << id << "\n";
    return base().popmessage(a, id);
  };
  h.freemessage = [](vk_tactor *a, int priority) {
    L() << "q free " << indexof(a) << " " << priority << "\n";
    base().freemessage(a, priority);
  };
  h.pushmessage = [](vk_tactor *a, int type, int priority, int id) {
    L() << "q push " << indexof(a) << " " << type << " " << priority << " " << id << "\n";
    // The caller gets the fixture's own message pointer, or null once the queue is at its limit,
    // and fills the slots through the write hooks, which are not logged.
    return base().pushmessage(a, type, priority, id);
  };
  h.setnextanim = [](vk_tactor *a, int anim) {
    L() << "q anim " << indexof(a) << " " << anim << "\n";
    base().setnextanim(a, anim);
  };
  h.getanimevent = [](vk_tactor *a) {
    L() << "q ev " << indexof(a) << " -> " << A(a)->animevent << "\n";
    return A(a)->animevent;
  };
  h.interpolang = [](vk_tactor *a, int x, int y, int z, int step) {
    // The actor turns each axis toward the goal by at most step units, the short way.
    int goal[3] = {x, y, z};
    actor *p = A(a);
    for (int k = 0; k < 3; k++) {
      int c = p->ang[k], g = goal[k];
      // Brings both angles onto the short way round before they are subtracted; a plain difference
      // between 8100 and 100 would turn almost the whole circle.
      vk_math_prepinterpolang(&c, &g);
      int d = g - c;
      // A difference within one step lands exactly on the goal instead of passing it. From 8100
      // toward 100 the short way is 192 units, so a step of 50 gives 8150.
      c = d > step ? c + step : d < -step ? c - step : g;
      p->ang[k] = c & 0x1fff;
    }
    L() << "q ilang " << indexof(a) << " " << x << " " << y << " " << z << " " << step << " -> " << p->ang[0] << " "
        << p->ang[1] << " " << p->ang[2] << "\n";
  };
  h.setang = [](vk_tactor *a, int x, int y, int z) {
    L() << "q ang " << indexof(a) << " " << x << " " << y << " " << z << "\n";
    base().setang(a, x, y, z);
  };
  h.move = [](vk_tactor *a, float dx, float dy, float dz) {
    // Only the horizontal parts are logged. dy is still passed on, and its effect appears in the
    // height that trace writes.
    L() << "q move " << indexof(a) << " " << hex(dx) << " " << hex(dz) << "\n";
    base().move(a, dx, dy, dz);
  };
  h.addang = [](vk_tactor *a, int x, int y, int z) {
    L() << "q addang " << indexof(a) << " " << x << " " << y << " " << z << "\n";
    base().addang(a, x, y, z);
  };
  h.getangdelta = [](vk_tactor *a, float x, float y, float z, int *ax, int *dax, int *ay, int *day) {
    base().getangdelta(a, x, y, z, ax, dax, ay, day);
    L() << "q adpos " << indexof(a) << " " << hex(x) << " " << hex(y) << " " << hex(z) << " -> " << *ax << " "
        << *dax << " " << *ay << " " << *day << "\n";
  };
  h.setdisplayoff = [](vk_tactor *a) {
    L() << "q hide " << indexof(a) << "\n";
    base().setdisplayoff(a);
  };
  h.resetanimevent = [](vk_tactor *a) {
    L() << "q resetev " << indexof(a) << "\n";
    base().resetanimevent(a);
  };
  // The cleared block is used as a gun without running a constructor, so a new gun starts with no
  // projectiles until configure sets them.
  h.newweapon = [] { return static_cast<vk_tweapon *>(vk_mem_clearalloc(sizeof(gun), VK_HERE)); };
  h.freeweapon = [](vk_tweapon *w) { vk_mem_dealloc(w, VK_HERE); };
  h.setweaponautomat = [](vk_tweapon *w, vk_tautomat *a) { G(w)->owner = a; };
  h.getweaponnbproj = [](vk_tweapon *w) { return G(w)->nbproj; };
  // The owner must have been set by setweaponautomat before this or fireweapon runs, because the
  // log line names the owner's actor.
  h.manageweapon = [](vk_tweapon *w) { L() << "q mw " << indexof(G(w)->owner->actor) << "\n"; };
  h.fireweapon = [](vk_tweapon *w, float x, float y, float z, int ax, int ay, int az) {
    L() << "q fire " << indexof(G(w)->owner->actor) << " " << hex(x) << " " << hex(y) << " " << hex(z) << " " << ax
        << " " << ay << " " << az << "\n";
    // The shot is logged even at zero, but the count does not go below it.
    if (G(w)->nbproj > 0) G(w)->nbproj--;
  };
  // Walls all around, a pit on one side and a ledge on the other; the floor lies under the
  // collision position.
  h.testcol2d = [](vk_tactor *a, int, float colposition, float colcylinder, float colsphere) {
    actor *p = A(a);
    recorder &r = rec();
    p->lastcollision = 0;
    for (int k : {0, 2}) {
      // The position is clamped to the wall on x and z separately: x = 830 becomes 800 and marks a
      // collision, while exactly 800 does not.
      if (p->pos[k] > r.wall) p->pos[k] = r.wall, p->lastcollision = 1;
      if (p->pos[k] < -r.wall) p->pos[k] = -r.wall, p->lastcollision = 1;
    }
    // Taken after the clamp, so the floor is the one under the corrected position. The actor's own
    // height is left alone here.
    p->colpos[0] = p->pos[0], p->colpos[1] = r.floorat(p->pos[0]), p->colpos[2] = p->pos[2];
    // Both positions are logged after the correction, so the model takes over the result instead
    // of repeating the walls and floors.
    L() << "q col " << indexof(a) << " " << hex(colposition) << " " << hex(colcylinder) << " " << hex(colsphere)
        << " -> " << hex(p->pos[0]) << " " << hex(p->pos[1]) << " " << hex(p->pos[2]) << " " << hex(p->colpos[0])
        << " " << hex(p->colpos[1]) << " " << hex(p->colpos[2]) << " " << p->lastcollision << "\n";
  };
  return h;
}

// There must be a name for each of the vk_automatgroupanim_number places: a shorter list would
// compile and leave null pointers, from which startlevel would then build strings.
const char *const groupnames[vk_automatgroupanim_number] = {
    "wait", "waitweapon", "walk", "walkdown", "walkleft", "walkright", "walkupleft", "walkdownleft", "walkupright",
    "walkdownright", "walkweapon", "walkdownweapon", "walkleftweapon", "walkrightweapon", "walkupleftweapon",
    "walkdownleftweapon", "walkuprightweapon", "walkdownrightweapon", "jumpstart", "jump", "jumpend", "run",
    "rundown", "runleft", "runright", "runupleft", "rundownleft", "runupright", "rundownright", "runweapon",
    "rundownweapon", "runleftweapon", "runrightweapon", "runupleftweapon", "rundownleftweapon", "runuprightweapon",
    "rundownrightweapon", "turnleft", "turnright", "turnleftweapon", "turnrightweapon", "fight", "protect", "hit",
    "death", "dead"};

class AutomatFrameModelTest : public AutomatTest {
 protected:
  std::ostringstream input;    // to the model
  std::vector<std::string> engine;  // the engine's trace
  // The index in this list is the number the model knows an automaton by. Inside this class the
  // name hides the fixture's level type, whose object is world.
  std::vector<vk_tautomat *> level;
  // Null when the current level has no graph; startlevel and TearDown free it.
  vk_tpathfind *graph = nullptr;
  std::ostringstream framelog;
  // The fixed seed makes every run draw the same levels and messages. An added or removed draw
  // anywhere shifts all that follow it.
  std::mt19937 random{84};
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

  // The fixture's SetUp installs the plain hooks, which are then replaced by the recording ones.
  // The tables must lead the input, before the first scenario line.
  void SetUp() override {
    AutomatTest::SetUp();
    vk_stream_install();
    vk_tautomathooks h = recording();
    vk_automat_sethooks(&h);
    rec().log = &framelog;
    header();
  }
  // The generator's and the angle tables, at the head of every batch of levels.
  void header() {
    input << "tables";
    for (const uint32_t *t : {vk_sys_randomtable1, vk_sys_randomtable2, vk_sys_randomtable3, vk_sys_randomtable4})
      for (int k = 0; k < 256; k++) input << " " << t[k];
    input << "\nsin";
    // Sine and cosine go out as bits, one value for each of the 8192 angles, so the model computes
    // with the very same floats.
    for (int k = 0; k < 8192; k++) input << " " << hex(vk_math_getfsin(k));
    input << "\ncos";
    for (int k = 0; k < 8192; k++) input << " " << hex(vk_math_getfcos(k));
    input << "\narctan a";
    // The three arctangent loops include their upper bound: the tables have 2049, 1025 and 257
    // entries.
    for (int i = 0; i <= 2048; i++) input << " " << vk_math_tables.arctana[i];
    input << "\narctan b";
    for (int i = 0; i <= 1024; i++) input << " " << vk_math_tables.arctanb[i];
    input << "\narctan c";
    for (int i = 0; i <= 256; i++) input << " " << vk_math_tables.arctanc[i];
    input << "\n";
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    // The fixture's TearDown still has automatons to free after this, so a hook called while
    // freeing must not write to the log.
    rec().log = nullptr;
    vk_pathfind_free(graph);
    vk_stream_purgeall();
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    AutomatTest::TearDown();
  }

  std::string trace(int frame, int i, vk_tautomat *a) {
    actor *p = A(a->actor);
    // The target is written as an index, or -1 when there is none in the level, because the model
    // has no use for an address.
    int target = -1;
    for (size_t j = 0; j < level.size(); j++)
      if (level[j] == a->target) target = static_cast<int>(j);
    std::ostringstream line;
    // The line ends with the random generator's seed, so one draw too many or too few shows up in
    // the frame where it happens, even when the rest of the state still agrees.
    line << frame << " " << i << " " << a->state << " " << a->nextgroupanim << " " << a->currentgroupanim << " "
         << a->angx << " " << a->angy << " " << a->angz << " " << hex(a->inertiax) << " " << hex(a->inertiaz) << " "
         << hex(p->pos[0]) << " " << hex(p->pos[1]) << " " << hex(p->pos[2]) << " " << hex(a->life) << " " << target
         << " " << hexword(static_cast<uint32_t>(vk_sys_getrandomseed()));
    return line.str();
  }

  // Starts a level: automatons standing on the floor, each described to the model.
  void startlevel(int number, int n, bool random) {
    // The last level's automatons go before their actors and the graph they may use. Each is also
    // taken out of made, or TearDown would free it again.
    for (vk_tautomat *a : level) {
      vk_automat_free(a);
      forget(a);
    }
    level.clear();
    world.actors.clear();
    // Without this the families inserted below would add to those of the level before, and the
    // model's family numbers would no longer fit.
    vk_automat_freefamily();
    vk_pathfind_free(graph);
    graph = nullptr;
    // The answers of a level depend on its number and not on the levels played before it: level 2
    // seeds with 15839.
    rec().random.seed(static_cast<uint32_t>(number) * 7919u + 1);
    // The engine's generator is set first and its seed read back for the scenario line, so the
    // model starts from the value the engine really holds.
    vk_sys_setrandomseed(static_cast<int>(random ? uniform(0, 1 << 30) : number));
    input << "scenario " << number << " handlers" << " seed " << static_cast<uint32_t>(vk_sys_getrandomseed()) << "\n";
    if (random && uniform(0, 1)) graph = makegraph();
    world.camera[0] = random ? real(-900, 900) : 0, world.camera[2] = random ? real(-900, 900) : 0;
    input << "camera " << hex(world.camera[0]) << " " << hex(world.camera[1]) << " " << hex(world.camera[2]) << "\n";
    // One random level in eight has no family at all, the others one or two. configure draws
    // families 0 to 2, so an automaton's family may lie outside the table, a case both sides must
    // treat alike.
    int nfam = random ? (uniform(0, 7) == 0 ? 0 : uniform(1, 2)) : 2;
    for (int k = 0; k < nfam; k++) vk_automat_insertfamily();
    input << "families " << nfam;
    for (int f = 0; f < nfam; f++)
      for (int g = 0; g < nfam; g++) {
        // In a random level a pair gets 3 three times in four (2/3 plus a quarter of the remaining
        // 1/3). In the scripted level the two families are set against each other but not against
        // themselves.
        int flag = random ? (uniform(0, 2) ? 3 : uniform(0, 3)) : (f != g ? 3 : 0);
        vk_automat_setfamilyflag(f, g, flag);
        input << " " << flag;
      }
    input << "\nunlinked 0\n";
    for (int i = 0; i < n; i++) {
      // The scripted automatons stand at x = -300 and x = 0, within each other's minimum detection
      // distance of 512.
      float x = random ? real(-600, 600) : -300.0f + 300.0f * i, z = random ? real(-600, 600) : 0.0f;
      actor *p = world.add(x, rec().floorat(x), z);
      p->groups.clear();
      // "wait" is in every model; each other group is kept two times in three, so the engine's
      // handling of missing groups is played too.
      for (const char *g : groupnames)
        if (!random || uniform(0, 2) > 0 || std::string(g) == "wait") p->groups.push_back(g);
      vk_tautomat *a = vk_automat_new();
      made.push_back(a);
      vk_automat_setptractor(a, T(p));
      vk_automat_enable(a);
      vk_automat_unsleep(a);
      level.push_back(a);
      // Runs after enable and unsleep because it overwrites the flags, and before the two lines
      // below, which copy and describe the values it sets.
      configure(a, i, random);
      p->ang[0] = a->angx, p->ang[1] = a->angy, p->ang[2] = a->angz;
      describe(i, a);
    }
    // Message slots carry automatons and actors as 32-bit words. These lines let the model turn
    // such a word back into an index; an automaton and its actor share one.
    for (size_t i = 0; i < level.size(); i++) {
      input << "ref " << hexword(vk_ptrtoword(level[i])) << " " << i << "\n";
      input << "ref " << hexword(vk_ptrtoword(level[i]->actor.get())) << " " << i << "\n";
    }
  }

  // A 5 x 5 grid of way points across the level, 8 neighbours, the ways from Dijkstra; no octree,
  // so that the nearest node is searched node by node. Given to the model node by node.
  vk_tpathfind *makegraph() {
    gamechunktool::graph g;
    for (int z = 0; z < 5; z++)
      for (int x = 0; x < 5; x++) {
        gamechunktool::graphnode n;
        n.name = "wp" + std::to_string(z * 5 + x);
        // The nodes lie 300 apart and are shifted by at most 60 on each axis, so neighbours stay
        // at least 180 apart and the grid keeps its order.
        n.pos[0] = -600.0f + 300.0f * x + real(-60, 60), n.pos[1] = real(-20, 20);
        n.pos[2] = -600.0f + 300.0f * z + real(-60, 60);
        n.radius = real(30, 120);
        g.nodes.push_back(n);
      }
    for (int z = 0; z < 5; z++)
      for (int x = 0; x < 5; x++)
        for (int dz = -1; dz <= 1; dz++)
          for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, nz = z + dz;
            // One link in six is left out, and each direction is drawn separately, so a way may
            // exist from one node to the next but not back.
            if ((dx || dz) && nx >= 0 && nz >= 0 && nx < 5 && nz < 5 && uniform(0, 5) > 0)
              g.nodes[z * 5 + x].links.push_back({nz * 5 + nx, 25});
          }
    // The ways are computed from the links, so this must follow the loops above and come before
    // the graph is packed and loaded.
    gamechunktool::dijkstraways(g);
    vk_tpathfind *p = vk_testpath::load(vk_pathfind_load, gamechunktool::pathchunk(g));
    int n = vk_pathfind_getnbnode(p);
    for (int i = 0; i < n; i++) {
      float x, y, z, radius, distance;
      vk_pathfind_getnodepos(p, i, &x, &y, &z);
      input << "node " << i << " " << hex(x) << " " << hex(y) << " " << hex(z) << " "
            << hex(vk_pathfind_getnoderadius(p, i));
      for (int j = 0; j < n; j++) {
        // Set anew for each pair, so that a pair without a way cannot show the next node of the
        // pair before it.
        int next = -1;
        vk_pathfind_getnodeway(p, i, j, &next, &radius, &distance);
        input << " " << next;
      }
      input << "\n";
    }
    return p;
  }

  void configure(vk_tautomat *a, int i, bool random) {
    a->flags = vk_automat_flagenabled;
    // Three in four random automatons are aggressive; in the scripted level only the first is. The
    // draw is made inside the conditions here, so the scripted level uses up no random numbers.
    if (random ? uniform(0, 3) > 0 : i == 0) a->flags |= vk_automat_flagagressive;
    if (random && uniform(0, 3) == 0) a->flags |= vk_automat_flaglooktarget;
    if (random && uniform(0, 1)) a->flags |= vk_automat_flagwaitturntarget;
    if (random && uniform(0, 1)) a->flags |= vk_automat_flaghiddenwhendead;
    if (random && uniform(0, 2) == 0) a->flags |= vk_automat_flagfirewhenrun;
    // Half of the random automatons are armed, and an armed one may start with no projectiles,
    // which is a different case from having no weapon.
    if (!random || uniform(0, 1)) G(vk_automat_insertweapon(a, "gun"))->nbproj = random ? uniform(0, 8) : 3;
    a->fireanglemax = random ? uniform(128, 3000) : 512;
    // Even in a level with a graph one automaton in four does without it.
    if (graph && uniform(0, 3) > 0) vk_automat_setpathfind(a, graph);
    a->family = random ? uniform(0, 2) : i % 2;
    a->life = a->firstlife = random ? real(5, 255) : 100.0f;
    a->angy = random ? uniform(0, 8191) : 2048 * i;
    // The goal equals the starting angle, so nobody begins the level with a turn.
    a->goalangy = a->angy;
    a->speedwalk = random ? real(0.05f, 0.3f) : 0.2f;
    a->speedrun = random ? real(0.2f, 0.6f) : 0.5f;
    // One in five turns very slowly, so that turns last over many frames instead of ending in one
    // or two.
    a->speedrot = random ? (uniform(0, 4) == 0 ? real(0.01f, 0.05f) : real(0.5f, 8)) : 8.0f;
    a->runlimit = random ? real(100, 2000) : 600.0f;
    a->distancetargetfight = random ? real(80, 300) : 256.0f;
    // The minimum is drawn up to 500 and the maximum from 500, so they stay in order. The lost
    // distance is independent: a target may be detected at up to 1400 and lost beyond 800.
    a->distancetargetdetectmin = random ? real(100, 500) : 512.0f;
    a->distancetargetdetectmax = random ? real(500, 1500) : 1024.0f;
    a->distancetargetlost = random ? real(700, 2500) : 4096.0f;
    a->visionanglemax = random ? uniform(256, 4096) : 1536;
    a->power = random ? real(5, 60) : 64.0f;
    a->colposition = -64.0f;
    a->gravity = random ? real(0.001f, 0.004f) : 0.002f;
    // Zero in three of four random automatons, and the sleep distance below is zero in four of
    // five, so both settings are played with and without a value.
    a->arearadius = random && uniform(0, 3) == 0 ? real(300, 700) : 0.0f;
    a->autosleepdistance = random && uniform(0, 4) == 0 ? real(500, 1400) : 0.0f;
    // soundfire is not set here, so describe writes whatever the new automaton holds for it.
    vk_str_copy(a->soundsurprise, "surprise");
    vk_str_copy(a->soundfight, "fight");
    vk_str_copy(a->soundruntalk, "runtalk");
    vk_str_copy(a->soundhappy, "happy");
    vk_str_copy(a->soundhit, "hit");
    vk_str_copy(a->sounddead, "dead");
  }

  void describe(int i, vk_tautomat *a) {
    actor *p = A(a->actor);
    input << "auto " << i << " pos=" << hex(p->pos[0]) << "," << hex(p->pos[1]) << "," << hex(p->pos[2])
          << " colpos=" << hex(p->colpos[0]) << "," << hex(p->colpos[1]) << "," << hex(p->colpos[2]);
    const std::pair<const char *, float> floats[] = {
        {"life", a->life}, {"firstlife", a->firstlife}, {"headheight", a->headheight},
        {"visibilityradius", a->visibilityradius}, {"speedwalk", a->speedwalk}, {"speedrun", a->speedrun},
        {"runlimit", a->runlimit}, {"power", a->power}, {"colsphere", a->colsphere},
        {"colcylinder", a->colcylinder}, {"colposition", a->colposition}, {"speedrot", a->speedrot},
        {"gravity", a->gravity}, {"distancetargetfight", a->distancetargetfight},
        {"distancetargetdetectmin", a->distancetargetdetectmin},
        {"distancetargetdetectmax", a->distancetargetdetectmax}, {"distancetargetlost", a->distancetargetlost},
        {"arearadius", a->arearadius}, {"autosleepdistance", a->autosleepdistance},
        {"sounddistance", a->sounddistance}};
    // Each value goes with its name. A field that comes to influence the frame has to be added
    // here, or the model would run with its own value for it.
    for (auto &f : floats) input << " " << f.first << "=" << hex(f.second);
    const std::pair<const char *, int> ints[] = {
        {"flags", static_cast<int>(a->flags)}, {"state", a->state}, {"family", a->family}, {"angx", a->angx},
        {"angy", a->angy}, {"angz", a->angz}, {"goalangx", a->goalangx}, {"goalangy", a->goalangy},
        {"goalangz", a->goalangz}, {"visionanglemax", a->visionanglemax}, {"fireanglemax", a->fireanglemax},
        {"soundvolume", a->soundvolume}, {"soundpitch", a->soundpitch}, {"nextgroupanim", a->nextgroupanim},
        {"currentgroupanim", a->currentgroupanim}, {"colid", A(a->actor)->colid}};
    for (auto &v : ints) input << " " << v.first << "=" << v.second;
    if (a->pathfind) input << " pathfind=1";
    // Written only for an armed automaton: nbproj=0 is a weapon that is empty, and no nbproj at
    // all means no weapon.
    if (a->nbweapon > 0) input << " nbproj=" << G(vk_automat_getindexedweapon(a, 0))->nbproj;
    const std::pair<const char *, const char *> sounds[] = {
        {"soundsurprise", a->soundsurprise}, {"soundfight", a->soundfight}, {"soundfire", a->soundfire},
        {"soundruntalk", a->soundruntalk}, {"soundhappy", a->soundhappy}, {"soundhit", a->soundhit},
        {"sounddead", a->sounddead}};
    // An empty sound name becomes "-", the same mark playsound writes in the log.
    for (auto &s : sounds) input << " " << s.first << "=" << (*s.second ? s.second : "-");
    input << "\ngroups " << i;
    for (int g = 0; g < vk_automatgroupanim_number; g++) input << " " << a->groupanim[g];
    input << "\n";
  }

  // A message on the automaton's actor, written to the model as its 16 slot words.
  void push(int i, int type, int priority, int id, std::vector<uint32_t> slots) {
    actor *p = A(level[i]->actor);
    message m{type, priority, id, {}};
    for (size_t k = 0; k < slots.size() && k < 16; k++) m.slots[k] = slots[k];
    p->queue.push_back(m);
    input << "push " << i << " " << type << " " << priority << " " << id;
    // All 16 words are written, unused ones as zero, so the model sees what the engine would read
    // from a slot that was not filled.
    for (uint32_t w : m.slots) input << " " << hexword(w);
    input << "\n";
  }

  // Puts a float's bits into a slot word, the form in which readmessagefloat takes them out: 1.0
  // becomes 3f800000.
  static uint32_t fw(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }

  void setlife(int i, float life) {
    level[i]->life = life;
    input << "set " << i << " life " << hex(life) << "\n";
  }

  // One frame of t milliseconds: the animation events of the frame, every automaton in base order.
  void frame(int number, int t) {
    vk_sys_forcetimer(t);
    input << "frame " << number << " " << t << "\n";
    for (auto &p : world.actors) {
      int r = rec().uniform(0, 9);
      // Of ten draws two give 4, one gives 2, one gives 6, which is both bits at once, and six
      // give no event.
      p->animevent = r < 2 ? 4 : r < 3 ? 2 : r < 4 ? 6 : 0;
    }
    framelog.str("");
    // All automatons are run before the first state is traced, so the trace also shows what a
    // later one did to an earlier one in the same frame.
    for (vk_tautomat *a : level) vk_automat_manage(a);
    // The log follows its frame line, as the model needs the time and the earlier push and set
    // lines before it replays the answers.
    input << framelog.str();
    for (size_t i = 0; i < level.size(); i++) engine.push_back(trace(number, static_cast<int>(i), level[i]));
  }

  // A random message of the automatons' channel, now and then one of another channel or of no type.
  void randommessage(int i) {
    int channel = vk_automat_getmessageid(), n = static_cast<int>(level.size());
    // The other automaton may be the receiver itself, and is certain to be in a level of one.
    int other = uniform(0, n - 1);
    uint32_t automat = vk_ptrtoword(level[other]), actorref = vk_ptrtoword(level[other]->actor.get());
    int type = uniform(0, 14);
    int priority = uniform(0, 1);
    switch (type) {
      case 0: push(i, type, priority, channel, {}); break;
      case 1: push(i, type, priority, channel, {static_cast<uint32_t>(uniform(0, 3))}); break;
      case 2: push(i, type, priority, channel, {static_cast<uint32_t>(uniform(0, 2000))}); break;
      case 3: {
        // The repeat count runs from -1 to 2; -1 is stored as ffffffff and read back as -1.
        int repeat = uniform(-1, 2);
        push(i, type, priority, channel,
             {static_cast<uint32_t>(uniform(0, 5)), static_cast<uint32_t>(repeat),
              static_cast<uint32_t>(uniform(0, 9) == 0 ? 0 : uniform(100, 1500))});
        break;
      }
      case 4:
        // The automaton is null one time in three and the amount is zero one time in four, so the
        // message is also played without a sender and without effect on the amount.
        push(i, type, priority, channel,
             {uniform(0, 2) ? automat : 0u, fw(uniform(0, 3) ? real(0, 40) : 0.0f), static_cast<uint32_t>(uniform(0, 1))});
        break;
      case 5: push(i, type, priority, channel, {uniform(0, 3) ? automat : 0u}); break;
      case 6:
        push(i, type, priority, channel,
             {uniform(0, 5) ? actorref : 0u, fw(real(50, 300)), static_cast<uint32_t>(uniform(0, 2) ? -1 : 3), 0,
              static_cast<uint32_t>(uniform(0, 1) ? 0 : uniform(200, 3000)), static_cast<uint32_t>(uniform(0, 1))});
        break;
      case 7:
        // The goal lies within 750 on both axes and so inside the walls at 800, though it may be
        // on the pit's floor or the ledge.
        push(i, type, priority, channel,
             {fw(real(-750, 750)), fw(0), fw(real(-750, 750)), fw(real(30, 300)),
              static_cast<uint32_t>(uniform(0, 2) ? -1 : 2), 0,
              static_cast<uint32_t>(uniform(0, 1) ? 0 : uniform(200, 3000)), static_cast<uint32_t>(uniform(0, 1))});
        break;
      case 9:
        push(i, type, priority, channel,
             {static_cast<uint32_t>(uniform(0, 8191)), static_cast<uint32_t>(uniform(0, 8191)),
              static_cast<uint32_t>(uniform(0, 8191)), fw(real(0.02f, 4) * (uniform(0, 3) ? 1 : -1))});
        break;
      case 10:
      case 11: {
        // One time in ten the time is -2 or -1 instead of a real duration, so the negative values
        // are played as well.
        int time = uniform(0, 9) == 0 ? uniform(-2, -1) : uniform(0, 1500);
        // Types 10 and 11 share this layout except for slot 0: an actor's word, null one time in
        // six, for type 10, and the x coordinate for type 11, whose z is in slot 7.
        std::vector<uint32_t> slots{type == 10 ? (uniform(0, 5) ? actorref : 0u) : fw(real(-900, 900)),
                                    fw(real(0.02f, 4)), static_cast<uint32_t>(uniform(0, 2) ? -1 : 1),
                                    static_cast<uint32_t>(time), 0, 0, fw(0), fw(real(-900, 900))};
        push(i, type, priority, channel, slots);
        break;
      }
      case 12:
        push(i, type, priority, channel,
             {static_cast<uint32_t>(uniform(0, 2) ? -1 : 4), static_cast<uint32_t>(uniform(0, 1500))});
        break;
      // Types 8, 13 and 14 end up here and are sent as 13 or 200, with empty slots.
      default: push(i, uniform(0, 1) ? 13 : 200, priority, channel, {}); break;
    }
  }

  // Runs the model over the input and compares its trace with the engine's line by line.
  void compare() {
    input << "end\n";
    std::string in = vk_test_binarydir() + "/automatframes-in", out = vk_test_binarydir() + "/automatframes-out";
    {
      std::ofstream file(in);
      file << input.str();
    }
    std::string command =
        "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/automatmodel.py frames " + in + " " + out;
    // An assertion that fails leaves only this method, so a caller that goes on afterwards has to
    // test HasFatalFailure.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::ifstream result(out);
    for (std::string line; std::getline(result, line);)
      if (line.compare(0, 9, "scenario ") != 0) lines.push_back(line);
    std::remove(out.c_str());
    // The common part is compared first, so a trace that breaks off is reported by its first
    // different line where there is one, and by its length only afterwards.
    size_t n = std::min(lines.size(), engine.size());
    for (size_t k = 0; k < n; k++)
      if (lines[k] != engine[k]) {
        std::remove(in.c_str());
        FAIL() << "trace line " << k << "\n engine: " << engine[k] << "\n  model: " << lines[k];
      }
    // With VK_AUTOMATMODEL_KEEP set, the input of a run that matched stays on disk and can be
    // given to the model by hand.
    if (!std::getenv("VK_AUTOMATMODEL_KEEP")) std::remove(in.c_str());
    ASSERT_EQ(lines.size(), engine.size());
    input.str("");
    engine.clear();
    // The next batch goes to a new process of the model, which needs the tables again.
    header();
  }
};

// Two hostile guards meet: the fierce one chases and fights, the other flees; one is sent home,
// turned, made to wait and to dance, hurt, killed and given life again.
TEST_F(AutomatFrameModelTest, ScriptedLevelEqualsTheModel) {
  startlevel(0, 2, false);
  int channel = vk_automat_getmessageid();
  for (int f = 0; f < 600; f++) {
    if (f == 20) push(0, vk_automatmessage_wait, 1, channel, {992});  // 62 frames: the last one ends at 992
    if (f == 90) push(1, vk_automatmessage_movetopos, 1, channel, {fw(500), fw(0), fw(300), fw(100), static_cast<uint32_t>(-1), 0, 0, 1});
    if (f == 200) push(0, vk_automatmessage_turntoang, 1, channel, {0, 4096, 0, fw(0.5f)});
    if (f == 260) push(0, vk_automatmessage_anim, 1, channel, {3, 2});
    if (f == 330) push(1, vk_automatmessage_killlife, 1, channel, {vk_ptrtoword(level[0]), fw(10), 1});
    // Life is set directly, without a message naming who took it. The automaton stays without life
    // for 70 frames, 1120 milliseconds, before it gets 50 back.
    if (f == 400) setlife(1, 0);
    if (f == 470) setlife(1, 50);
    if (f == 500) push(0, vk_automatmessage_turntopos, 1, channel, {fw(-700), fw(0.25f), static_cast<uint32_t>(-1), static_cast<uint32_t>(-2), 0, 0, fw(0), fw(700)});
    // Frames 0, 97, 194 and so on last a single millisecond, so that the smoothing and the timers
    // also meet a very short step.
    frame(f, f % 97 == 0 ? 1 : 16);
  }
  compare();
}

TEST_F(AutomatFrameModelTest, RandomLevelsEqualTheModel) {
  const char *v = std::getenv("VK_AUTOMATMODEL_LEVELS");
  // A value that is missing, unreadable or not positive gives the default of 100.
  int levels = v && std::atoi(v) > 0 ? std::atoi(v) : 100;
  for (int s = 0; s < levels; s++) {
    // Numbers start at 1, as the scripted level uses 0.
    startlevel(s + 1, uniform(1, 3), true);
    for (int f = 0; f < 600; f++) {
      for (size_t i = 0; i < level.size(); i++) {
        // Over 600 frames this comes to about ten messages for each automaton, while the life
        // change below happens in fewer than half of the cases.
        if (uniform(0, 59) == 0) randommessage(static_cast<int>(i));
        if (uniform(0, 1499) == 0) setlife(static_cast<int>(i), uniform(0, 1) ? 0.0f : real(1, 100));
      }
      frame(f, uniform(0, 19) == 0 ? uniform(1, 3) : uniform(10, 40));
    }
    // The model takes the levels in batches.
    if (s % 100 == 99 || s == levels - 1) {
      // With 250 levels this runs after the 100th, the 200th and the last.
      compare();
      // A failed compare returns before it clears input and engine, so going on would add levels
      // to a batch already known to differ.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
