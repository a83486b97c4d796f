// Weapons: firing against rate and magazine with an owner class that records its script calls,
// the muzzle against the numpy model (tests/tools/weaponmodel.py), the memory card's block and
// bad input. The projectiles and sounds a weapon asks for are recorded through its hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_weapon.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

struct shot {
  int model;
  vk_tweapon *weapon;
  vk_tpim *pimclass;
  int labels[3];
  float pos[3];
  int ang[3];
};

struct sound {
  std::string name;
  float listener[3];
  float source[3];
  int volume, pitch;
  float distance;
};

struct recorder {
  std::vector<shot> shots;
  std::vector<sound> sounds;
  std::vector<vk_tweapon *> ended;
  int nbmodel = 4;
  float camera[3] = {7, 8, 9};
};
recorder *g_rec = nullptr;

vk_tweaponhooks recordinghooks() {
  vk_tweaponhooks h{};
  h.createprojectile = [](int model, vk_tweapon *w, vk_tpim *c, int li, int lu, int lm, float x, float y, float z,
                          int ax, int ay, int az) -> void * {
    g_rec->shots.push_back(shot{model, w, c, {li, lu, lm}, {x, y, z}, {ax, ay, az}});
    return w;
  };
  h.endprojectiles = [](vk_tweapon *w) { g_rec->ended.push_back(w); };
  h.playsound3d = [](const char *name, float lx, float ly, float lz, int, int, int, float sx, float sy, float sz,
                     int volume, int pitch, float distance, int) {
    g_rec->sounds.push_back(sound{name, {lx, ly, lz}, {sx, sy, sz}, volume, pitch, distance});
    return -1;
  };
  h.getnbmodel = [] { return g_rec->nbmodel; };
  h.getcamera = [](float *pos, int *ang) {
    for (int k = 0; k < 3; k++) pos[k] = g_rec->camera[k], ang[k] = 0;
  };
  return h;
}

// Records every script call the weapon makes to its owner. Code at instruction 0 counts a run of
// the class from its top.
const char kOwner[] = R"(
class owner
import morvelanvk.vk_pim morvelanvk.vk_weapon
var top int 0
var installs int 0
var uninstalls int 0
var fires int 0
var enables int 0
var disables int 0
var given void 0
var px float 0
var py float 0
var pz float 0
var ax int 0
var ay int 0
var az int 0
top:
  add top, 1
  end 0
weapon_install:
  callcfunction vk_pim_popvoid, given
  add installs, 1
  end 0
weapon_uninstall:
  add uninstalls, 1
  end 0
weapon_fire:
  callcfunction vk_pim_popint, az
  callcfunction vk_pim_popint, ay
  callcfunction vk_pim_popint, ax
  callcfunction vk_pim_popfloat, pz
  callcfunction vk_pim_popfloat, py
  callcfunction vk_pim_popfloat, px
  add fires, 1
  end 0
weapon_enable:
  add enables, 1
  end 0
weapon_disable:
  add disables, 1
  end 0
)";

class WeaponTest : public VkEngineTest {
 protected:
  recorder rec;
  vk_tpim *owner = nullptr;
  std::vector<vk_tactor *> actors;
  std::vector<vk_tautomat *> automats;
  std::vector<vk_tweapon *> weapons;

  void SetUp() override {
    VkEngineTest::SetUp();
    g_rec = &rec;
    vk_pim_install();
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_weapon_importcb, 1);
    vk_weapon_sethooks(nullptr);
    vk_tweaponhooks h = recordinghooks();
    vk_weapon_sethooks(&h);
    owner = vk_test_pimbuild(kOwner);
    ASSERT_NE(owner, nullptr);
    vk_pim_processimport(owner);
  }
  void TearDown() override {
    for (vk_tweapon *w : weapons) vk_weapon_free(w);
    for (vk_tautomat *a : automats) vk_mem_dealloc(a, VK_HERE);
    for (vk_tactor *a : actors) {
      vk_actor_freeclonedvar(a);
      vk_actor_free(a);
    }
    vk_weapon_sethooks(nullptr);
    vk_sys_forcetimer(0);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    g_rec = nullptr;
    VkEngineTest::TearDown();
  }

  int var(const char *name) { return vk_pim_getvariableint(vk_pim_getnamedvariable(owner, name)); }
  float fvar(const char *name) { return vk_pim_getvariablefloat(vk_pim_getnamedvariable(owner, name)); }

  // An actor driven by the owner class, with a variable set of its own.
  vk_tactor *actor(bool scripted = true) {
    vk_tactor *a = vk_actor_new();
    if (scripted) {
      a->pimclass = owner;
      vk_actor_clonevar(a);
    }
    actors.push_back(a);
    return a;
  }
  // The automaton a weapon fires for: only its actor and head height matter to the weapon.
  vk_tautomat *automat(vk_tactor *shooter, float headheight = -180.0f) {
    vk_tautomat *a = static_cast<vk_tautomat *>(vk_mem_clearalloc(sizeof(vk_tautomat), VK_HERE));
    a->actor = shooter;
    a->headheight = headheight;
    a->currentweapon = -1;
    automats.push_back(a);
    return a;
  }
  // A weapon of an armed, scripted shooter, installed.
  vk_tweapon *armed(vk_tactor **shooter = nullptr) {
    vk_tactor *a = actor();
    vk_tweapon *w = vk_weapon_new();
    weapons.push_back(w);
    vk_weapon_setptractor(w, a);
    vk_weapon_setptrautomat(w, automat(a));
    vk_weapon_setprojectilemodel(w, 2);
    vk_weapon_install(w);
    if (shooter) *shooter = a;
    return w;
  }
};

// ---------------------------------------------------------------------------------------------
// Firing: a table of step sequences. Steps: f fire, m<N> a frame of N ms (vk_weapon_manage),
// n<N> setnbproj, N<N> setnbfirstproj, q<N> setfrequency, e enable, d disable. Each fire passes
// its own six values, which the owner's "weapon_fire" must receive unchanged.
struct firecase {
  const char *what;
  int frequency, nbfirstproj;
  const char *steps;
  const char *types;  // per fire: N none, W wait, E empty, P projectile
  int emptysounds;
  int ownerfires, enables, disables;
  int nbproj;  // left at the end
};

const firecase kFireCases[] = {
    {"frequency 0: every call fires", 0, 0, "f f f f f", "PPPPP", 0, 5, 0, 0, 0},
    {"unlimited: nbproj neither read nor changed", 0, 0, "n-7 f f", "PP", 0, 2, 0, 0, -7},
    {"ten shots, then empty until a refill", 0, 10, "f f f f f f f f f f f f n2 f f f N1 f f", "PPPPPPPPPPEEPPEPE", 4,
     17, 0, 0, 0},
    {"a wait consumes nothing", 100, 3, "f m50 f m50 f f m100 f m99 f m1 f m500 f", "WWPWPWPE", 1, 8, 0, 0, 0},
    {"a frequency change restarts the counter", 100, 0, "m100 q50 f m50 f", "WP", 0, 2, 0, 0, 0},
    {"the empty sound once per interval", 100, 1, "m100 f m40 f m40 f m40 f m40 f m40 f m40 f", "PWWEWWE", 2, 7, 0,
     0, 0},
    {"enable and disable run only on a change", 0, 0, "e e d d f e e f d e", "NP", 0, 1, 2, 2, 0},
};

TEST_F(WeaponTest, FiringCases) {
  for (const firecase &c : kFireCases) {
    SCOPED_TRACE(c.what);
    rec = recorder();
    vk_tactor *shooter;
    vk_tweapon *w = armed(&shooter);
    vk_str_copy(w->soundempty, "click.wav");
    vk_str_copy(w->soundfire, "bang.wav");
    vk_weapon_setfrequency(w, c.frequency);
    vk_weapon_setnbfirstproj(w, c.nbfirstproj);
    // The owner's counters start from this weapon's first call.
    int fires0 = var("fires"), enables0 = var("enables"), disables0 = var("disables");
    std::istringstream steps(c.steps);
    std::string types;
    int call = 0;
    for (std::string s; steps >> s;) {
      int n = s.size() > 1 ? std::atoi(s.c_str() + 1) : 0;
      switch (s[0]) {
        case 'f': {
          call++;
          float p = 1.5f * call;
          vk_weapon_fire(w, p, -p, p + 0.25f, call, -call, 1000 + call);
          types += "NWEP"[vk_weapon_getlastfiretype(w)];
          if (vk_weapon_isenabled(w)) {
            EXPECT_EQ(fvar("px"), p);
            EXPECT_EQ(fvar("py"), -p);
            EXPECT_EQ(fvar("pz"), p + 0.25f);
            EXPECT_EQ(var("ax"), call);
            EXPECT_EQ(var("ay"), -call);
            EXPECT_EQ(var("az"), 1000 + call);
          }
          break;
        }
        case 'm':
          vk_sys_forcetimer(n);
          vk_weapon_manage(w);
          break;
        case 'n': vk_weapon_setnbproj(w, n); break;
        case 'N': vk_weapon_setnbfirstproj(w, n); break;
        case 'q': vk_weapon_setfrequency(w, n); break;
        case 'e': vk_weapon_enable(w); break;
        case 'd': vk_weapon_disable(w); break;
      }
    }
    EXPECT_EQ(types, c.types);
    int shots = 0;
    for (char t : types) shots += t == 'P';
    EXPECT_EQ(static_cast<int>(rec.shots.size()), shots);
    int empties = 0, bangs = 0;
    for (const sound &s : rec.sounds) (s.name == "click.wav" ? empties : bangs)++;
    EXPECT_EQ(empties, c.emptysounds);
    EXPECT_EQ(bangs, shots);
    EXPECT_EQ(var("fires") - fires0, c.ownerfires);
    EXPECT_EQ(var("enables") - enables0, c.enables);
    EXPECT_EQ(var("disables") - disables0, c.disables);
    EXPECT_EQ(vk_weapon_getnbproj(w), c.nbproj);
    EXPECT_EQ(var("top"), 0);
  }
}

// What a shot hands to the projectile and the sound, and the owner's calls around it.
TEST_F(WeaponTest, AShotAndTheOwnersCalls) {
  vk_tactor *shooter;
  vk_tweapon *w = armed(&shooter);
  EXPECT_EQ(var("installs"), 1);
  EXPECT_EQ(static_cast<vk_tweapon *>(vk_wordtoptr(static_cast<uint32_t>(var("given")))), w);
  vk_tpim *projclass = owner;  // any class: its "install" is absent, "uninstall" and "manage" too
  vk_weapon_setprojectileclass(w, projclass);
  EXPECT_EQ(w->projectileinstalllabel, -1);
  vk_weapon_setprojectileclass(w, nullptr);
  EXPECT_EQ(w->projectileinstalllabel, 0);
  vk_weapon_setprojectilepos(w, 0, 0, 100);
  vk_weapon_setsounddistance(w, 640);
  shooter->pos[0] = 10, shooter->pos[1] = 20, shooter->pos[2] = 30;
  shooter->ang[0] = 100, shooter->headang[0] = 20;
  vk_weapon_fire(w, 0, 0, 0, 3, 4, 5);
  ASSERT_EQ(rec.shots.size(), 1u);
  const shot &s = rec.shots[0];
  EXPECT_EQ(s.model, 2);
  EXPECT_EQ(s.weapon, w);
  EXPECT_EQ(s.ang[0], 123);  // body, head and shot pitch; heading and roll the body's
  EXPECT_EQ(s.ang[1], 0);
  EXPECT_EQ(s.ang[2], 0);
  EXPECT_EQ(shooter->ang[0], 100);  // the shooter's angles are given back
  ASSERT_EQ(rec.sounds.size(), 1u);
  EXPECT_EQ(rec.sounds[0].name, "");  // the fire sound plays even unnamed
  EXPECT_EQ(rec.sounds[0].listener[0], 7.0f);
  EXPECT_EQ(rec.sounds[0].source[2], 30.0f);
  EXPECT_EQ(rec.sounds[0].volume, 255);
  EXPECT_EQ(rec.sounds[0].pitch, 256);
  EXPECT_EQ(rec.sounds[0].distance, 640.0f);
  vk_weapon_uninstall(w);
  EXPECT_EQ(var("uninstalls"), 1);
  // No owner automaton: "weapon_fire" still runs, nothing else happens.
  vk_weapon_setptrautomat(w, nullptr);
  int fires = var("fires");
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(var("fires"), fires + 1);
  EXPECT_EQ(vk_weapon_getlastfiretype(w), vk_weapon_firetypenone);
  EXPECT_EQ(rec.shots.size(), 1u);
  // Two owners of one class keep their own variable sets.
  vk_tweapon *v = armed();
  vk_weapon_fire(v, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(var("fires"), 1);
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(var("fires"), fires + 2);
  // A weapon without an owner class fires all the same.
  vk_weapon_setptractor(v, actor(false));
  vk_weapon_fire(v, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(vk_weapon_getlastfiretype(v), vk_weapon_firetypeproj);
  EXPECT_EQ(var("top"), 0);
}

// New weapons: no script runs before the owner's functions are looked up.
TEST_F(WeaponTest, ANewWeaponRunsNoOwnerFunctionBeforeInstall) {
  vk_tweapon *w = vk_weapon_new();
  weapons.push_back(w);
  EXPECT_EQ(w->projectileparticlehit, -1);
  EXPECT_EQ(w->projectileparticleimpact, -1);
  EXPECT_EQ(vk_weapon_isenabled(w), 1);
  vk_tactor *a = actor();
  vk_weapon_setptractor(w, a);
  vk_weapon_setptrautomat(w, automat(a));
  vk_weapon_fire(w, 0, 0, 0, 0, 0, 0);
  vk_weapon_disable(w);
  vk_weapon_enable(w);
  EXPECT_EQ(var("top"), 0);
  EXPECT_EQ(var("fires") + var("enables") + var("disables"), 0);
  EXPECT_EQ(vk_weapon_getlastfiretype(w), vk_weapon_firetypeproj);
}

// ---------------------------------------------------------------------------------------------
// The muzzle against the numpy model on random poses.

std::vector<std::string> model(const std::string &input) {
  std::string in = vk_test_binarydir() + "/weaponmodel-in", out = vk_test_binarydir() + "/weaponmodel-out";
  std::ofstream(in) << input;
  std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/weaponmodel.py " + in + " " + out;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream result(out);
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return lines;
}

TEST_F(WeaponTest, MuzzlesAndAnglesMatchTheModel) {
  std::mt19937 random(8611);
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto angle = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  vk_tactor *shooter;
  vk_tweapon *w = armed(&shooter);
  vk_tautomat *a = w->automat;
  std::ostringstream input;
  const int poses = 1000;
  for (int i = 0; i < poses; i++) {
    int ax = angle(-9000, 9000), ay = angle(-9000, 9000), az = angle(-600, 600), hx = angle(-1024, 1024);
    int angx = angle(-2048, 2048);
    float px = real(-80, 80), py = real(-200, 50), pz = real(-80, 120), hh = real(-250, 0);
    float x = real(-5000, 5000), y = real(-1000, 1000), z = real(-5000, 5000);
    vk_actor_setang(shooter, ax, ay, az);
    vk_actor_setheadang(shooter, hx, 0, 0);
    vk_actor_setpos(shooter, x, y, z);
    vk_weapon_setprojectilepos(w, px, py, pz);
    a->headheight = hh;
    vk_weapon_fire(w, 0, 0, 0, angx, 0, 0);
    char line[256];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", ax, ay, az, hx, angx, px,
                  py, pz, hh, x, y, z);
    input << line;
  }
  ASSERT_EQ(rec.shots.size(), static_cast<size_t>(poses));
  std::vector<std::string> expected = model(input.str());
  ASSERT_EQ(expected.size(), static_cast<size_t>(poses));
  for (int i = 0; i < poses; i++) {
    const shot &s = rec.shots[static_cast<size_t>(i)];
    int pitch;
    float m[3];
    ASSERT_EQ(std::sscanf(expected[static_cast<size_t>(i)].c_str(), "%d %f %f %f", &pitch, &m[0], &m[1], &m[2]), 4);
    EXPECT_EQ(s.ang[0], pitch) << "pose " << i;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(s.pos[k], m[k], 2e-3f) << "pose " << i << " axis " << k;
  }
}

// ---------------------------------------------------------------------------------------------
// The memory card's block.

TEST_F(WeaponTest, MemoryCardRoundTrip) {
  vk_stream_install();
  vk_tweapon *w = armed();
  vk_weapon_setnbfirstproj(w, 10);
  vk_weapon_setnbproj(w, 7);
  vk_weapon_disable(w);
  vk_tstream *s = vk_stream_new();
  vk_weapon_memorycardsave(w, s);
  const uint8_t expected[] = {'W', 'E', 'A', 'P', 0, 0, 0, 7, 0, 0, 0, 0, 'w', 'e', 'a', 'p'};
  ASSERT_EQ(vk_stream_getsize(s), vk_weapon_memorycardsize);
  EXPECT_EQ(std::memcmp(vk_stream_getbuffer(s), expected, sizeof expected), 0);
  // Into another, enabled weapon of another owner: the magazine and the state come back, the
  // owner's "weapon_disable" runs once.
  vk_tweapon *v = armed();
  vk_weapon_setnbfirstproj(v, 10);
  vk_stream_setpos(s, 0);
  EXPECT_EQ(vk_weapon_memorycardload(v, s), 1);
  EXPECT_EQ(vk_stream_getpos(s), vk_weapon_memorycardsize);
  EXPECT_EQ(vk_weapon_getnbproj(v), 7);
  EXPECT_EQ(vk_weapon_isenabled(v), 0);
  EXPECT_EQ(var("disables"), 1);
  // The same again changes nothing and runs nothing.
  vk_stream_setpos(s, 0);
  EXPECT_EQ(vk_weapon_memorycardload(v, s), 1);
  EXPECT_EQ(var("disables"), 1);
  EXPECT_EQ(var("enables"), 0);
  vk_stream_free(s);

  // Damaged blocks: one line, nothing changed, the position kept.
  struct damaged {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  const damaged cases[] = {
      {"empty", {}},
      {"short", {'W', 'E', 'A', 'P', 0, 0, 0, 3, 0, 0, 0, 1, 'w', 'e', 'a'}},
      {"opening marker", {'A', 'U', 'T', 'M', 0, 0, 0, 3, 0, 0, 0, 1, 'w', 'e', 'a', 'p'}},
      {"closing marker", {'W', 'E', 'A', 'P', 0, 0, 0, 3, 0, 0, 0, 1, 'p', 'l', 'y', 'r'}},
      {"enabled state 2", {'W', 'E', 'A', 'P', 0, 0, 0, 3, 0, 0, 0, 2, 'w', 'e', 'a', 'p'}},
  };
  for (const damaged &d : cases) {
    SCOPED_TRACE(d.what);
    vk_tstream *t = vk_stream_new();
    if (!d.bytes.empty())
      std::memcpy(vk_stream_writebuffer(t, static_cast<int>(d.bytes.size())), d.bytes.data(), d.bytes.size());
    vk_stream_setpos(t, 0);
    int result = -1;
    std::string printed = vk_test_capture([&] { result = vk_weapon_memorycardload(v, t); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(printed.find("vk_weapon_memorycardload() error:"), std::string::npos) << printed;
    EXPECT_EQ(vk_stream_getpos(t), 0);
    EXPECT_EQ(vk_weapon_getnbproj(v), 7);
    EXPECT_EQ(vk_weapon_isenabled(v), 0);
    EXPECT_EQ(vk_weapon_memorycardparse(d.bytes.data(), static_cast<int>(d.bytes.size()), nullptr), 0);
    vk_stream_free(t);
  }
  EXPECT_EQ(var("enables"), 0);
  vk_stream_uninstall();
}

// ---------------------------------------------------------------------------------------------
// Bad input.

const char kBadProgram[] = R"(
class bad
import morvelanvk.vk_weapon
var w void 0
var n int 0
nulls:
  callcfunction vk_weapon_fire, 0, 1.0, 2.0, 3.0, 4, 5, 6
  callcfunction vk_weapon_install, 0
  callcfunction vk_weapon_enable, 0
  callcfunction vk_weapon_setnbproj, 0, 3
  callcfunction vk_weapon_setptractor, 0, 0
  callcfunction vk_weapon_getprojectileparticlehit, 0
  mov n, $d0
  callcfunction vk_weapon_free, 0
  end
make:
  callcfunction vk_weapon_new
  mov w, $a0
  callcfunction vk_weapon_setptractor, w, 0
  callcfunction vk_weapon_setprojectilemodel, w, 3
  callcfunction vk_weapon_getprojectilemodel, w
  mov n, $d0
  callcfunction vk_weapon_free, w
  end
)";

TEST_F(WeaponTest, BadInput) {
  vk_tpim *c = vk_test_pimbuild(kBadProgram);
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  auto run = [&](const char *label) {
    return vk_test_capture([&] { vk_pim_execute(c, vk_pim_getlabeladdress(c, label), 0, 0.0f, nullptr); });
  };
  auto n = [&] { return vk_pim_getvariableint(vk_pim_getnamedvariable(c, "n")); };
  // A null weapon: one execution error per call, 0 for the particle getter.
  vk_pim_setvariableint(vk_pim_getnamedvariable(c, "n"), 99);
  std::string printed = run("nulls");
  EXPECT_EQ(vk_test_executionerrors(printed), 7u) << printed;
  EXPECT_EQ(n(), 0);
  // A null address where one may be null is not an error.
  printed = run("make");
  EXPECT_EQ(vk_test_executionerrors(printed), 0u) << printed;
  EXPECT_EQ(n(), 3);

  // Shots that cannot leave: the model outside the level's list, or no level at all.
  struct badshot {
    const char *what;
    int model, nbmodel;
  };
  const badshot shots[] = {
      {"model index past the list", 4, 4},
      {"negative model index", -1, 4},
      {"no installed level", 0, -1},
  };
  for (const badshot &b : shots) {
    SCOPED_TRACE(b.what);
    rec = recorder();
    rec.nbmodel = b.nbmodel;
    vk_tweapon *w = armed();
    vk_str_copy(w->soundfire, "bang.wav");
    vk_weapon_setprojectilemodel(w, b.model);
    vk_weapon_setnbfirstproj(w, 5);
    vk_sys_forcetimer(30);
    vk_weapon_manage(w);
    vk_weapon_setlastfiretype(w, vk_weapon_firetypeproj);
    printed = vk_test_capture([&] { vk_weapon_fire(w, 0, 0, 0, 0, 0, 0); });
    EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
    EXPECT_EQ(vk_weapon_getlastfiretype(w), vk_weapon_firetypenone);
    EXPECT_TRUE(rec.shots.empty());
    EXPECT_TRUE(rec.sounds.empty());
    EXPECT_EQ(vk_weapon_getnbproj(w), 5);
    EXPECT_EQ(w->firecounter, 30);
  }
  // The default level answer: no level installed, no model.
  {
    vk_tweaponhooks h = recordinghooks();
    h.getnbmodel = nullptr;
    vk_weapon_sethooks(&h);
    rec = recorder();
    vk_tweapon *w = armed();
    vk_weapon_setprojectilemodel(w, 0);
    printed = vk_test_capture([&] { vk_weapon_fire(w, 0, 0, 0, 0, 0, 0); });
    EXPECT_EQ(vk_test_executionerrors(printed), 1u) << printed;
    EXPECT_TRUE(rec.shots.empty());
    h = recordinghooks();
    vk_weapon_sethooks(&h);
  }

  // A current weapon outside the automaton's list counts as none: -1, and an index left past
  // the end by a deletion. The automaton makes its weapons through the weapons' link.
  {
    vk_weapon_link();
    vk_tautomat *a = automat(actor());
    EXPECT_EQ(vk_weapon_getcurrent(a), nullptr);
    vk_tweapon *first = vk_automat_insertweapon(a, "first");
    vk_tweapon *second = vk_automat_insertweapon(a, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vk_automat_getnamedweapon(a, "second"), second);
    EXPECT_EQ(vk_weapon_getptrautomat(second), a);
    vk_automat_setcurrentweapon(a, 1);
    EXPECT_EQ(vk_weapon_getcurrent(a), second);
    vk_automat_deleteweapon(a, 1);
    EXPECT_EQ(vk_automat_getcurrentweapon(a), 1);
    EXPECT_EQ(vk_weapon_getcurrent(a), nullptr);
    EXPECT_EQ(vk_weapon_getcurrent(nullptr), nullptr);
    vk_automat_setcurrentweapon(a, 0);
    EXPECT_EQ(vk_weapon_getcurrent(a), first);
    vk_automat_freeweapon(a);
    vk_automat_sethooks(nullptr);
  }

  // A weapon freed while its projectiles fly ends them: the projectiles' module is told before
  // the record goes.
  {
    rec = recorder();
    vk_tweapon *w = vk_weapon_new();
    vk_weapon_addref(w);
    vk_weapon_free(w);
    EXPECT_TRUE(rec.ended.empty());  // still referenced
    vk_weapon_free(w);
    ASSERT_EQ(rec.ended.size(), 1u);
    EXPECT_EQ(rec.ended[0], w);
  }
}

}  // namespace
