// Players from a pim program: the program writes a player's nine inputs every frame from a table
// in its data (stand, walk, run, strafe, turn while walking, jump, walk back turning, stop) for 600
// frames of forced, uneven lengths and reads the pose, flag and state back through the bindings;
// they equal the numpy model of the frame step (tests/tools/playermodel.py). Every operation given
// a null player reports one execution error and gives 0.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "game/test_pathfixture.h"
#include "game/vk_playertest.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"

namespace {

class PlayerScriptTest : public PlayerBaseTest {
 protected:
  void SetUp() override {
    PlayerBaseTest::SetUp();
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_player_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_actor_importcb, 1);
  }
  void TearDown() override {
    vk_pim_uninstall();
    vk_plugin_callbackfree();
    PlayerBaseTest::TearDown();
  }
  static int32_t word(const char *name) {
    int v = vk_pim_namesfind(vk_pimstate.variablenames, name);
    return v < 0 ? 0 : static_cast<int32_t>(vk_pimstate.variables[v].value[0]);
  }
  static float real(const char *name) {
    int32_t w = word(name);
    float f;
    memcpy(&f, &w, sizeof f);
    return f;
  }
  static int run(vk_tpim *c, const char *label, int d = 0, void *a = nullptr) {
    return vk_pim_execute(c, vk_pim_getlabeladdress(c, label), d, 0.0f, a);
  }
  // A frame's pose, flag and state as the program read them back.
  struct pose {
    float x, y, z;
    int ay, flag, state;
  };
  // Every frame against the model's line for it.
  static void matchmodel(const std::vector<pose> &frames, const std::vector<std::string> &lines) {
    ASSERT_EQ(lines.size(), frames.size());
    for (size_t f = 0; f < frames.size(); f++) {
      std::istringstream s(lines[f]);
      float x, y, z;
      int ay, flag, state;
      s >> x >> y >> z >> ay >> flag >> state;
      const pose &g = frames[f];
      const float tol = 1e-4f * (1.0f + std::fabs(x) + std::fabs(z));
      ASSERT_NEAR(g.x, x, tol) << "frame " << f;
      ASSERT_NEAR(g.y, y, 1e-3f * (1.0f + std::fabs(y))) << "frame " << f;
      ASSERT_NEAR(g.z, z, tol) << "frame " << f;
      ASSERT_EQ(g.ay, ay) << "frame " << f;
      ASSERT_EQ(g.flag, flag) << "frame " << f;
      ASSERT_EQ(g.state, state) << "frame " << f;
    }
  }
  // Runs count frames of uneven lengths: the program's inputs, the model's line of them, the frame
  // and the pose read back.
  std::vector<pose> play(vk_tpim *c, const vk_tplayer *p, int count, std::ostream &in) {
    static const int times[] = {16, 17, 33, 8, 16, 40, 12, 1, 25};
    std::vector<pose> frames;
    for (int f = 0; f < count; f++) {
    const int t = times[f % 9];
    run(c, "input", f);
    in << "F " << t << " " << p->keyup << " " << p->keydown << " " << p->keyleft << " " << p->keyright << " "
       << p->keyturnx << " " << p->keyturny << " " << p->keyrun << " " << p->keyjump << " " << p->keyfire << "\n";
    frame(t);
    run(c, "read");
    frames.push_back({real("x"), real("y"), real("z"), word("ay"), word("flag"), word("state")});
    }
    return frames;
  }
  // The model's first line: the automaton's speeds and keys, the actor's place, floor and heading.
  static std::string startline(const vk_tautomat *a, const vk_tactor *hero) {
    std::ostringstream in;
    in.precision(9);
    in << "S " << a->speedwalk << " " << a->speedwalkdown << " " << a->speedwalkleft << " " << a->speedwalkright
       << " " << a->speedrun << " " << a->speedrundown << " " << a->speedrunleft << " " << a->speedrunright << " "
       << a->speedrot << " " << a->jumpsize << " " << a->gravity << " " << a->colposition << " " << hero->pos[0]
       << " " << hero->pos[1] << " " << hero->pos[2] << " " << hero->colpos[1] << " " << a->angy << "\n";
    return in.str();
  }
};

const char program[] = R"(
class driver
import MORVELANVK.VK_PLAYER MORVELANVK.VK_ACTOR
var a void 0
var p void 0
var row void 0
var k int 0
var x float 0.0
var y float 0.0
var z float 0.0
var ax int 0
var ay int 0
var az int 0
var flag int 0
var state int 0
; up down left right turnx turny run jump fire, 75 frames each
table inputs
data int 0 0 0 0 0 0 0 0 0
data int 1 0 0 0 0 0 0 0 0
data int 1 0 0 0 0 0 1 0 0
data int 0 0 0 1 0 0 0 0 0
data int 1 0 0 0 2 3 0 0 0
data int 0 0 0 0 0 0 0 1 0
data int 0 1 1 0 -2 -2 0 0 0
data int 0 0 0 0 0 0 0 0 0
link:
  mov a, $a0
  callcfunction vk_actor_createplayer, a
  mov p, $a0
  end p
input:
  mov k, $d0
  div k, 75
  mul k, 36
  mov row, inputs
  add row, k
  callcfunction vk_player_setkeyup, p, row.int
  callcfunction vk_player_setkeydown, p, row.int+4
  callcfunction vk_player_setkeyleft, p, row.int+8
  callcfunction vk_player_setkeyright, p, row.int+12
  callcfunction vk_player_setkeyturnx, p, row.int+16
  callcfunction vk_player_setkeyturny, p, row.int+20
  callcfunction vk_player_setkeyrun, p, row.int+24
  callcfunction vk_player_setkeyjump, p, row.int+28
  callcfunction vk_player_setkeyfire, p, row.int+32
  end
read:
  callcfunction vk_actor_getpos, a, x, y, z
  callcfunction vk_actor_getang, a, ax, ay, az
  callcfunction vk_player_getflag, p
  mov flag, $d0
  callcfunction vk_player_getstate, p
  mov state, $d0
  end
)";

TEST_F(PlayerScriptTest, SixHundredScriptedFramesEqualTheModel) {
  vk_tactor *hero = addactor("hero", 100.0f, -300.0f, 50.0f);  // 300 above the floor: it falls first
  install();
  vk_tpim *c = vk_test_pimbuild(program);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  run(c, "link", 0, hero);
  vk_tplayer *p = static_cast<vk_tplayer *>(vk_wordtoptr(static_cast<uint32_t>(word("p"))));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(vk_player_getactor(p), hero);
  vk_tautomat *a = vk_actor_getptrautomat(hero);
  std::ostringstream in;
  in.precision(9);
  in << startline(a, hero);
  std::vector<pose> frames = play(c, p, 600, in);
  std::vector<std::string> lines =
      vk_testpath::runmodel("playermodel.py", vk_test_sourcedir() + "/math/tables.bin", in.str());
  ASSERT_NO_FATAL_FAILURE(matchmodel(frames, lines));
  int states = 0;
  for (const pose &g : frames) states |= 1 << g.state;
  // The run went through standing, jumping (fall and jump), landing and moving.
  EXPECT_EQ(states, 0xf);
  EXPECT_GT(std::fabs(frames.back().x - 100.0f) + std::fabs(frames.back().z - 50.0f), 100.0f);
  vk_pim_freelink(c);
}

// A ledge: where z is above -40 the floor is its top, 100 above the ground (the world's floor
// test answers it, backed off by the cylinder's radius as the scene's does; no wall). The driver's
// program with other rows stands the player on the ledge, walks it off (the fall from rest, the
// landing in jumpend, the walk on from there) and stands again; the pose, flag and state equal the
// model's with the same ledge on every frame.
constexpr float kedge = -40.0f, ktop = -100.0f;
char g_ledgeworld;  // stands for the world: only the floor test reads it

int ledgefloor(vk_tworld3d *, int, float, float starty, float, float radius, float *, float *endy, float *endz,
               float *normx, float *normy, float *normz) {
  float floor = *endz > kedge ? ktop : 0.0f;
  if (!(starty < floor && *endy >= floor)) return 0;
  *endy = floor - radius;
  *normx = 0, *normy = -1, *normz = 0;
  return 1;
}

TEST_F(PlayerScriptTest, AWalkOffALedgeFallsAndLandsAsTheModel) {
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getworld3d = [](vk_tbase *) { return reinterpret_cast<vk_tworld3d *>(&g_ledgeworld); };
  h.worldtestcol3dcylinder = ledgefloor;
  h.worldtestcol3dsphere = [](vk_tworld3d *, int, float, float, float, float, float *, float *, float *, float *,
                              float *, float *) { return 0; };
  h.getfastcol3d = [](vk_tworld3d *) -> vk_tfastcol3d * { return nullptr; };
  vk_actor_sethooks(&h);
  vk_tactor *hero = addactor("hero", 100.0f, ktop, 50.0f);
  install();
  // Stand, walk forward (z falls) for two rows, stand.
  std::string text = program;
  const std::string rows[] = {"0 0 0 0 0 0 0 0 0", "1 0 0 0 0 0 0 0 0", "1 0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0 0"};
  size_t at = text.find("data int");
  for (const std::string &r : rows) {
    size_t end = text.find('\n', at);
    text.replace(at + 9, end - at - 9, r);
    at = text.find("data int", at + 1);
  }
  vk_tpim *c = vk_test_pimbuild(text);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  run(c, "link", 0, hero);
  vk_tplayer *p = static_cast<vk_tplayer *>(vk_wordtoptr(static_cast<uint32_t>(word("p"))));
  ASSERT_NE(p, nullptr);
  std::ostringstream in;
  in.precision(9);
  in << startline(vk_actor_getptrautomat(hero), hero) << "L " << kedge << " " << ktop << "\n";
  int state = p->state;
  std::vector<pose> frames = play(c, p, 300, in);
  std::set<std::pair<int, int>> moves;
  for (const pose &g : frames) {
    if (g.state != state) moves.insert({state, g.state});
    state = g.state;
  }
  std::vector<std::string> lines =
      vk_testpath::runmodel("playermodel.py", vk_test_sourcedir() + "/math/tables.bin", in.str());
  ASSERT_NO_FATAL_FAILURE(matchmodel(frames, lines));
  // On the ledge first, on the ground below it at the end, through the fall and the landing.
  EXPECT_EQ(frames[74].y, ktop);
  EXPECT_LT(frames.back().z, kedge);
  EXPECT_EQ(frames.back().y, 0.0f);
  for (auto r : {std::pair<int, int>{vk_player_statestandard, vk_player_statejump},
                 {vk_player_statejump, vk_player_statejumpend}, {vk_player_statejumpend, vk_player_statestandard}})
    EXPECT_EQ(moves.count(r), 1u) << "from " << r.first << " to " << r.second;
  vk_pim_freelink(c);
}

// The eight states from a program: sixteen phases of 75 frames (1,200 forced, uneven frames), each
// a row of inputs, an animation event on one frame (the harness hands it to the actor as the
// animation pass would: 2 the strike, 4 the animation's wrap) and an action on one frame (1 a hit
// of 10, 2 a fatal hit, 3 the revival). The pose equals the numpy model on every frame (the model
// has no fight, hit or death: the player stands still through them, as the model's does), every
// row of the state transitions is met, the strike takes the foe's life down by the power and the
// fire key with no weapon fights.
const char eightstates[] = R"(
class eight
import MORVELANVK.VK_PLAYER MORVELANVK.VK_ACTOR MORVELANVK.VK_AUTOMAT
var a void 0
var p void 0
var au void 0
var from void 0
var row void 0
var f int 0
var k int 0
var t int 0
var off int 0
var event int 0
var x float 0.0
var y float 0.0
var z float 0.0
var ax int 0
var ay int 0
var az int 0
var state int 0
; up down left right turnx turny run jump fire, event, its frame, action, its frame
table phases
data int 0 0 0 0 0 0 0 0 0 0 99 0 99
data int 1 0 0 0 0 0 0 0 0 0 99 0 99
data int 1 0 0 0 0 0 1 0 0 0 99 0 99
data int 1 0 0 1 0 0 0 0 0 0 99 0 99
data int 1 0 0 0 2 3 0 0 0 0 99 0 99
data int 0 0 0 0 0 0 0 0 0 0 99 0 99
data int 0 0 0 0 0 0 0 1 0 0 99 0 99
data int 0 0 0 0 0 0 0 0 0 4 40 0 99
data int 0 0 0 0 0 0 0 1 0 4 3 0 99
data int 0 0 0 0 0 0 0 0 0 0 99 0 99
data int 0 0 0 0 0 0 0 0 1 2 5 0 99
data int 0 0 0 0 0 0 0 0 0 4 5 0 99
data int 0 0 0 0 0 0 0 0 0 4 20 1 5
data int 0 0 0 0 0 0 0 0 0 4 20 2 5
data int 0 0 0 0 0 0 0 0 0 0 99 3 10
data int 1 0 1 0 0 0 1 0 0 0 99 0 99
link:
  mov a, $a0
  callcfunction vk_actor_createplayer, a
  mov p, $a0
  callcfunction vk_actor_getptrautomat, a
  mov au, $a0
  end p
enemy:
  callcfunction vk_actor_getptrautomat, $a0
  mov from, $a0
  end
input:
  mov f, $d0
  mov k, f
  div k, 75
  mov t, k
  mul t, 75
  mov off, f
  sub off, t
  mul k, 52
  mov row, phases
  add row, k
  callcfunction vk_player_setkeyup, p, row.int
  callcfunction vk_player_setkeydown, p, row.int+4
  callcfunction vk_player_setkeyleft, p, row.int+8
  callcfunction vk_player_setkeyright, p, row.int+12
  callcfunction vk_player_setkeyturnx, p, row.int+16
  callcfunction vk_player_setkeyturny, p, row.int+20
  callcfunction vk_player_setkeyrun, p, row.int+24
  callcfunction vk_player_setkeyjump, p, row.int+28
  callcfunction vk_player_setkeyfire, p, row.int+32
  mov event, 0
  mov t, row.int+40
  ifnotequ off, t, action
  mov event, row.int+36
action:
  mov t, row.int+48
  ifnotequ off, t, done
  mov t, row.int+44
  ifequ t, 1, hit
  ifequ t, 2, fatal
  ifequ t, 3, revive
done:
  end
hit:
  callcfunction vk_automat_killlife, au, from, 10.0, 1
  end
fatal:
  callcfunction vk_automat_killlife, au, from, 1000.0, 1
  end
revive:
  callcfunction vk_player_ressurect, p, 100.0
  end
read:
  callcfunction vk_actor_getpos, a, x, y, z
  callcfunction vk_actor_getang, a, ax, ay, az
  callcfunction vk_player_getstate, p
  mov state, $d0
  end
)";

TEST_F(PlayerScriptTest, EightStatesFromAProgramEqualTheModel) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_automat_importcb, 1);
  vk_tactor *hero = addactor("hero", 100.0f, -300.0f, 50.0f);  // 300 above the floor: it falls first
  vk_base_insertactor(base, "foe", 0, 0, 0, 0, 0, 0, 0);
  install();
  vk_tactor *foe = vk_base_getindexedactor(base, 1);
  vk_tpim *c = vk_test_pimbuild(eightstates);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  run(c, "link", 0, hero);
  vk_tplayer *p = static_cast<vk_tplayer *>(vk_wordtoptr(static_cast<uint32_t>(word("p"))));
  ASSERT_NE(p, nullptr);
  vk_tautomat *a = vk_actor_getptrautomat(hero);
  vk_tautomat *enemy = vk_actor_createautomat(foe);
  ASSERT_NE(enemy, nullptr);
  vk_automat_insertfamily();
  vk_automat_insertfamily();
  a->family = 0;
  enemy->family = 1;
  vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagenemi);
  run(c, "enemy", 0, foe);
  std::ostringstream in;
  in.precision(9);
  in << startline(a, hero);
  static const int times[] = {16, 17, 33, 8, 16, 40, 12, 1, 25};
  struct got {
    float x, y, z;
    int ay, state;
  };
  std::vector<got> frames;
  std::set<std::pair<int, int>> moves;
  int state = p->state;
  float foelife = 0;
  for (int f = 0; f < 1200; f++) {
    const int t = times[f % 9];
    if (f == 10 * 75) {
      // The fight's phase: the foe stands beside the hero, asleep (its automaton kept still).
      foe->pos[0] = hero->pos[0] + 10, foe->pos[1] = hero->pos[1], foe->pos[2] = hero->pos[2];
      foelife = enemy->life;
    }
    enemy->state = vk_automat_statewait;
    run(c, "input", f);
    // A hit or a death from the program shows at once.
    if (p->state != state) moves.insert({state, p->state});
    state = p->state;
    hero->animevent = word("event");
    in << "F " << t << " " << p->keyup << " " << p->keydown << " " << p->keyleft << " " << p->keyright << " "
       << p->keyturnx << " " << p->keyturny << " " << p->keyrun << " " << p->keyjump << " " << p->keyfire << " "
       << word("event") << "\n";
    frame(t);
    run(c, "read");
    frames.push_back({real("x"), real("y"), real("z"), word("ay"), word("state")});
    if (word("state") != state) moves.insert({state, word("state")});
    state = word("state");
  }
  hero->animevent = 0;
  std::vector<std::string> lines =
      vk_testpath::runmodel("playermodel.py", vk_test_sourcedir() + "/math/tables.bin", in.str());
  ASSERT_EQ(lines.size(), frames.size());
  for (size_t f = 0; f < frames.size(); f++) {
    std::istringstream s(lines[f]);
    float x, y, z;
    int ay;
    s >> x >> y >> z >> ay;
    const got &g = frames[f];
    const float tol = 1e-4f * (1.0f + std::fabs(x) + std::fabs(z));
    ASSERT_NEAR(g.y, y, 1e-3f * (1.0f + std::fabs(y))) << "frame " << f << " in state " << g.state;
    ASSERT_NEAR(g.x, x, tol) << "frame " << f;
    ASSERT_NEAR(g.z, z, tol) << "frame " << f;
    ASSERT_EQ(g.ay, ay) << "frame " << f;
  }
  // Every row of the transitions: the fall from rest, the jump's start, both ends of the jump
  // start, the landing, the way back from the jump's end, the fight and its end, the hit and its
  // end, the death, the dead and the revival.
  const std::vector<std::pair<int, int>> rows = {
      {vk_player_statestandard, vk_player_statejump},    {vk_player_statestandard, vk_player_statejumpstart},
      {vk_player_statejumpstart, vk_player_statejumpend}, {vk_player_statejumpstart, vk_player_statejump},
      {vk_player_statejump, vk_player_statejumpend},      {vk_player_statejumpend, vk_player_statestandard},
      {vk_player_statestandard, vk_player_statefight},    {vk_player_statefight, vk_player_statestandard},
      {vk_player_statestandard, vk_player_statehit},      {vk_player_statehit, vk_player_statestandard},
      {vk_player_statestandard, vk_player_statedeath},    {vk_player_statedeath, vk_player_statedead},
      {vk_player_statedead, vk_player_statestandard},
  };
  for (const auto &r : rows) EXPECT_EQ(moves.count(r), 1u) << "from " << r.first << " to " << r.second;
  EXPECT_FLOAT_EQ(enemy->life, foelife - a->power) << "one strike on the foe";
  EXPECT_EQ(a->life, 100.0f);
  EXPECT_EQ(frames.back().state, vk_player_statestandard);
  vk_pim_freelink(c);
}

// Every operation on a player, given a null one: one execution error each and 0 (nothing
// written back for the pointer results).
TEST_F(PlayerScriptTest, NullPlayersAreExecutionErrors) {
  const char *const ops[] = {
      "vk_player_free",          "vk_player_addref",        "vk_player_getref",        "vk_player_getparentclass",
      "vk_player_setparentclass, 0, 0", "vk_player_getactor", "vk_player_setactor, 0", "vk_player_getflag",
      "vk_player_getstate",      "vk_player_setstate, 1",   "vk_player_enable",        "vk_player_disable",
      "vk_player_isenabled",     "vk_player_setheadangxlimit, 1, 2", "vk_player_getkeyup", "vk_player_getkeydown",
      "vk_player_getkeyleft",    "vk_player_getkeyright",   "vk_player_getkeyturnx",   "vk_player_getkeyturny",
      "vk_player_getkeyrun",     "vk_player_getkeyjump",    "vk_player_getkeyfire",    "vk_player_setkeyup, 1",
      "vk_player_setkeydown, 1", "vk_player_setkeyleft, 1", "vk_player_setkeyright, 1", "vk_player_setkeyturnx, 1",
      "vk_player_setkeyturny, 1", "vk_player_setkeyrun, 1", "vk_player_setkeyjump, 1",  "vk_player_setkeyfire, 1",
      "vk_player_ressurect, 5.0",
  };
  const size_t n = sizeof ops / sizeof ops[0];
  std::ostringstream text;
  text << "class nulls\nimport MORVELANVK.VK_PLAYER\nvar r int 0\nvar v void 0\nvar sum int 0\nmain:\n";
  for (size_t i = 0; i < n; i++)
    text << "  mov $d0, 77\n  mov $a0, 0\n  callcfunction " << ops[i] << (strchr(ops[i], ',') ? "" : ", 0")
         << "\n  add sum, $d0\n";
  text << "  end sum\n";
  std::string source = text.str();
  // The first argument is the null player: "name, 0" or "name, 0, extra...".
  for (const char *op : ops) {
    std::string call = op;
    size_t comma = call.find(',');
    if (comma != std::string::npos) {
      std::string fixed = call.substr(0, comma) + ", 0" + call.substr(comma);
      size_t at = source.find("callcfunction " + call + "\n");
      ASSERT_NE(at, std::string::npos) << call;
      source.replace(at + 14, call.size(), fixed);
    }
  }
  vk_tpim *c = vk_test_pimbuild(source);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string printed = vk_test_capture([&] { run(c, "main"); });
  EXPECT_EQ(vk_test_executionerrors(printed), n) << printed;
  EXPECT_EQ(word("sum"), 0);
  vk_pim_freelink(c);
}

}  // namespace
