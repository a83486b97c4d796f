// The base's frame beside its Python model (tests/tools/baseframemodel.py): random levels of one
// to six actors, each with its own script class, run for 20 frames each under random timers (7 to
// 2000 ms), locks, camera sectors, world render sequences, levels of detail and camera distances
// (the range boundary included), animation changes, pauses, blends, time factors and 3D sounds.
// The scripts print which pass they run in; the skin, sound and world stand-ins print their calls;
// after each frame every actor's animation state is printed. The model must give the same trace
// line for line.
//
// The run plays 3,000 levels (under a minute in the sanitizer build); VK_BASEFRAMEMODEL_LEVELS
// sets another count (a short run while working on the frame).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_leveltest.h"
#include "script/test_pimhelper.h"
#include "script/vk_pim.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Shared by program(), SetUp() and level(), so that each actor drawn has a class. It has to stay
// at 10 or below: record() knows a class by its two-character name, and k10 would pass through as
// an ordinary line.
constexpr int kMaxActors = 6;

// Builds one source text with the level's class and a class for each possible actor. A class pops
// its pass number, prints its name and then that number, and ends with 1 or 0 after testing the
// pass against its want variable. The name must come directly before the pass, because record()
// joins these two lines.
std::string program() {
  std::string p = R"(
class base
import morvelanvk.vk_pim morvelanvk.vk_driver
var wantbase int 0
var passbase int 0
manage:
  callcfunction vk_pim_popint, passbase
  callcfunction vk_driver_printconsol, "base"
  callcfunction vk_driver_printint, "pass", passbase
  iflow passbase, wantbase, yes
  end 0
yes:
  end 1
)";
  for (int i = 0; i < kMaxActors; i++) {
    std::string k = "k" + std::to_string(i);
    p += "\nclass " + k +
         "\nimport morvelanvk.vk_pim morvelanvk.vk_driver\nvar want" + k + " int 0\nvar pass" + k +
         " int 0\nmanage:\n  callcfunction vk_pim_popint, pass" + k + "\n  callcfunction vk_driver_printconsol, \"" + k +
         "\"\n  callcfunction vk_driver_printint, \"pass\", pass" + k + "\n  iflow pass" + k + ", want" + k +
         ", yes\n  end 0\nyes:\n  end 1\n";
  }
  return p;
}

// Gives the float's bit pattern, so that the model reads exactly the engine's value and no decimal
// rounding can make the traces differ; 1.0f becomes 3f800000.
std::string hex(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", u);
  return text;
}

void say(const std::string &line) { vk_driver_printconsol(line.c_str()); }

// These live outside the fixture because the callbacks that use them capture nothing. The tests
// set g_cbwant, and g_soundcalls numbers the sounds within one level.
int g_cbwant = 0, g_soundcalls = 0;

// Answers 1 while the pass is below g_cbwant: with 2, passes 0 and 1 give 1 and pass 2 gives 0.
int managecb() {
  int pass = vk_plugin_callbackgetintparameter(1);
  say("cb " + std::to_string(pass));
  return pass < g_cbwant ? 1 : 0;
}

// Looks the actor up in the installed base, so it serves only calls made while the level is
// installed.
int actorindex(vk_tactor *a) { return vk_base_getactorindex(vk_base_getinstalledbase(), a); }

class BaseFrameModelTest : public VkEngineTest {
 protected:
  // SetUp() reads this, so a derived fixture has to change it in its constructor.
  bool ownclasses = true;  // the random levels' classes (a level with its own program goes without)
  vk_tpim *classes = nullptr;
  vk_tplugincallback *cb = nullptr;
  // The fixed seed makes each run draw the same levels, and a short run plays the first levels of
  // the long one. One more or one fewer draw anywhere shifts all the levels after it.
  std::mt19937 random{80};
  // The model's input and the engine's trace grow side by side over several levels until compare()
  // checks and empties them.
  std::ostringstream input;
  std::vector<std::string> engine;

  // Both ends are included, so uniform(0, 9) == 0 holds about once in ten draws.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_pim_install();
    // The import callbacks go in before the scripts' imports are processed below, since the
    // classes import vk_pim and vk_driver.
    vk_plugin_callbackinsert("vk_pim_importcb", vk_base_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    vk_plugin_callbackinsert("vk_pim_importcb", vk_driver_importcb, 1);
    if (ownclasses) {
      classes = vk_test_pimbuild(program());
      ASSERT_NE(classes, nullptr);
      vk_pim_processimport(classes);
      for (int i = 0; i < kMaxActors; i++) vk_pim_processimport(vk_pim_getnamedclass(("k" + std::to_string(i)).c_str()));
    }
    cb = vk_plugin_callbackinsert("vk_base_managecb", managecb, 1);
    vk_tbaseservices s{};
    s.modelgetskin = [](vk_tmodel *) -> vk_tskin * { return nullptr; };
    s.modelgetcustomskin = [](vk_tmodel *) { return 0; };
    s.skininitanim = [](vk_tskin *, int anim) {
      say("init " + std::to_string(anim));
      return anim * 1000;
    };
    // Prints the count as it came in, before changing it. Below 5000 nothing happens and the
    // result is 0; otherwise 4000 is taken off once and the result is 2, so 5200 becomes 1200 and
    // 9500 becomes 5500.
    s.skinupdateanim = [](vk_tskin *, int anim, int last, int *count) {
      say("update " + std::to_string(anim) + " " + std::to_string(last) + " " + std::to_string(*count));
      if (*count < 5000) return 0;
      *count -= 4000;
      return 2;
    };
    s.skininitanimblendanim = [](vk_tskin *, int last, int next) {
      say("blendanim " + std::to_string(last) + " " + std::to_string(next));
      return (last + next) % 4;
    };
    // Multiples of an eighth are exact in a float, so the model can reach the same bits: blend 0
    // gives 0.125 and blend 3 gives 0.5.
    s.skininitanimblend = [](vk_tskin *, int blend, int) { return 0.125f * static_cast<float>(blend + 1); };
    // Every fourth call returns -1 in place of a voice: the calls of a level give 10, 11, 12, -1,
    // 14 and so on. This takes the frame through both outcomes.
    s.soundplay3d = [](const char *name, float, float, float, int, int, int, float, float, float, int, int, float,
                       int) {
      say(std::string("play ") + name);
      int n = g_soundcalls++;
      return n % 4 == 3 ? -1 : 10 + n;
    };
    s.soundupdate3d = [](int voice, float, float, float, int, int, int, float, float, float, int, int, float) {
      say("update3d " + std::to_string(voice));
    };
    s.soundstop = [](int voice) { say("stop " + std::to_string(voice)); };
    s.soundmixer = [] { say("mixer"); };
    // A negative camera sector is linked to every sector. Otherwise the two must be both even or
    // both odd: camera 1 is linked to sector 3 but not to sector 2.
    s.worldissectorlinked = [](vk_tworld3d *, int camera, int sector) {
      return camera < 0 || ((camera ^ sector) & 1) == 0 ? 1 : 0;
    };
    s.physicmanage = [](vk_tactor *a) { say("body " + std::to_string(actorindex(a))); };
    s.automatmanage = [](vk_tactor *a) { say("step " + std::to_string(actorindex(a))); };
    s.worldstartdisplay = [](vk_tworld3d *, int) { say("start"); };
    s.worldenddisplay = [](vk_tworld3d *, int drawn) { say("end " + std::to_string(drawn)); };
    vk_base_setservices(&s);
  }
  void TearDown() override {
    if (cb) vk_plugin_callbackdelete(cb);
    // The classes are freed while the script system is still installed, and what this prints is
    // kept out of the test's output.
    vk_test_capture([&] {
      if (classes) vk_pim_freelink(classes);
      vk_pim_uninstall();
      vk_pim_setdebugger(nullptr);
    });
    vk_base_setservices(nullptr);
    vk_sys_forcetimer(0);
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }

  // Each class has its own variable names: the classes of one program share their names.
  static void setwant(const std::string &cls, int want) {
    vk_pim_setvariableint(vk_pim_getnamedvariable(vk_pim_getnamedclass(cls.c_str()), ("want" + cls).c_str()), want);
  }

  // The engine's output, with each script's name joined to the pass it printed, and execution
  // errors of the pass limit as one line.
  void record(const std::string &out) {
    std::vector<std::string> lines = vk_test_lines(out);
    for (size_t k = 0; k < lines.size(); k++) {
      const std::string &l = lines[k];
      // The line after a class name is consumed with it, so "k3" followed by "pass: 1" becomes "k3
      // 1". The size test keeps longer lines that begin with k out of this.
      if ((l == "base" || (l.size() == 2 && l[0] == 'k')) && k + 1 < lines.size()) {
        const std::string &pass = lines[++k];  // "pass: N"
        engine.push_back(l + " " + pass.substr(pass.find(' ') + 1));
      } else if (l.find("rror") != std::string::npos) {
        // The match leaves out the first letter to accept both "Error" and "error". Repeats in a
        // row collapse to one line, because the trace tells that the limit was hit and not how
        // many messages it gave.
        if (engine.empty() || engine.back() != "error passes") engine.push_back("error passes");
      } else if (!l.empty()) {
        engine.push_back(l);
      }
    }
  }

  // Draws one level, plays it in the engine and writes the same facts for the model as it goes. It
  // compares nothing itself; the caller does so later for a whole batch.
  void level(int number) {
    int n = uniform(1, kMaxActors);
    vk_tbase *base = vk_base_new();
    vk_base_insertmodel(base, "m");
    for (int i = 0; i < n; i++) {
      vk_base_insertactor(base, ("a" + std::to_string(i)).c_str(), 0, 0, 0, 0, 0, 0, 0);
      // The class name is set before the install, so that it is in place when the level's actors
      // are installed.
      vk_str_copy(vk_base_getindexedactor(base, i)->classname, ("k" + std::to_string(i)).c_str());
    }
    // The install's output stays out of the trace and is shown only if the install fails.
    std::string out = vk_test_capture([&] { vk_base_install(base); });
    ASSERT_TRUE(vk_base_isinstalled(base)) << out;
    g_soundcalls = 0;
    input << "scenario " << number << "\n";
    engine.push_back("scenario " + std::to_string(number));
    const float lods[] = {0.0f, 0.5f, 100.0f, 200.0f};
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      a->loddistance = lods[uniform(0, 3)];
      a->timefactor = uniform(0, 3) == 0 ? 256 : uniform(0, 512);
      a->currentsector = uniform(0, 3);
      // Only the top bit is set, a value that none of the world sequences drawn below (0, 6 or up
      // to 0x7fffffff) can equal.
      a->rendersequence = 1 << 31;
      // One draw picks three cases: 0 starts with sound state 0, 1 gives a very short range of
      // 0.5, and 2 or 3 give an ordinary range from 50 to 400.
      int sound = uniform(0, 3);
      a->soundstate = sound == 0 ? 0 : 1;
      a->sounddistance = sound == 1 ? 0.5f : static_cast<float>(uniform(50, 400));
      a->soundflag = uniform(0, 1) ? 0x4 : 0;
      vk_str_copy(a->soundname, ("s" + std::to_string(i)).c_str());
      // Starts with no animation change pending, so a change comes from the draws in the frames.
      a->currentanim = a->activeanim;
      // The counts, blend values and voice are read back from the engine, so the model starts from
      // the real state after the install and not from assumed defaults.
      input << "actor " << i << " " << hex(a->loddistance) << " " << a->timefactor << " " << a->currentsector << " "
            << hex(a->sounddistance) << " " << a->soundflag << " " << a->soundstate << " " << a->activeanim << " "
            << a->animcount << " " << a->lastcount << " " << hex(a->blendanimfactor) << " " << a->blendanimnumber
            << " " << a->blendanimcount << " " << a->soundvoice << "\n";
    }
    for (int f = 0; f < 20; f++) {
      // About one frame in ten is a long one, to push the animation counts and passes far in a
      // single step.
      int timer = uniform(0, 9) == 0 ? uniform(61, 2000) : uniform(7, 60);
      bool lock = uniform(0, 9) == 0;
      int camsector = uniform(0, 2) == 0 ? -1 : uniform(0, 3);
      int pick = uniform(0, 9);
      int worldseq = pick < 6 ? 0 : pick < 8 ? 6 : uniform(1, 0x7fffffff);
      // About once in 200 frames the level's class wants 300 passes, to reach the pass limit that
      // record() reports as "error passes".
      int levelwant = uniform(0, 199) == 0 ? 300 : uniform(0, 3);
      g_cbwant = uniform(0, 2);
      vk_sys_forcetimer(timer);
      if (lock) base->flags |= vk_base_flaglock;
      else base->flags &= ~vk_base_flaglock;
      base->camerasector = camsector;
      base->world3drendersequence = worldseq;
      // The camera is held at the origin because the frame line gives the model no camera
      // position.
      base->camerapos[0] = base->camerapos[1] = base->camerapos[2] = 0.0f;
      setwant("base", levelwant);
      input << "frame " << f << " " << timer << " " << lock << " " << camsector << " " << worldseq << " " << levelwant
            << " " << g_cbwant << "\n";
      for (int i = 0; i < n; i++) {
        vk_tactor *a = vk_base_getindexedactor(base, i);
        // Camera distances around the range boundary of each level of detail.
        int d = uniform(0, 4);
        // A fifth of the distances fall exactly on three times the level of detail, such as 300
        // for 100, where a wrong comparison at the boundary would show.
        a->cameradistance = d == 0 ? 3.0f * a->loddistance : static_cast<float>(uniform(0, 700));
        if (uniform(0, 4) == 0) a->currentanim = uniform(0, 3);
        int want = uniform(0, 3);
        setwant("k" + std::to_string(i), want);
        for (float &p : a->pos) p = static_cast<float>(uniform(-300, 300));
        bool paused = uniform(0, 5) == 0, blend = uniform(0, 1) == 1;
        // Replaces just these two flags and leaves the actor's others as the engine set them.
        a->flags = (a->flags & ~(vk_actor_flagpauseanim | vk_actor_flagblendanim)) |
                   (paused ? vk_actor_flagpauseanim : 0) | (blend ? vk_actor_flagblendanim : 0);
        input << "a " << i << " " << hex(a->cameradistance) << " " << a->currentanim << " " << want << " "
              << hex(a->pos[0]) << " " << hex(a->pos[1]) << " " << hex(a->pos[2]) << " " << paused << " " << blend
              << "\n";
      }
      // All inputs of the frame are written before it runs, as vk_base_manage may change the
      // values they were read from.
      input << "go\n";
      engine.push_back("frame " + std::to_string(f));
      record(vk_test_capture([&] { vk_base_manage(base); }));
      for (int i = 0; i < n; i++) {
        vk_tactor *a = vk_base_getindexedactor(base, i);
        char line[160];
        // The fields and their order must match the model's output, since the traces are compared
        // as text.
        std::snprintf(line, sizeof line, "state %d %d %d %d %s %d %d %d %d", i, a->animcount, a->lastcount,
                      a->animevent, hex(a->blendanimfactor).c_str(), a->blendanimnumber, a->blendanimcount,
                      a->soundstate, a->soundvoice);
        engine.push_back(line);
      }
      engine.push_back("time " + std::to_string(base->time));
    }
    vk_test_capture([&] {
      vk_base_uninstall(base);
      vk_base_free(base);
    });
  }

  // Script runs the engine's trace counts per frame ("scripts base B walker W", before the actors'
  // states), where the scripts do not print: the model's runs are counted in their place.
  static std::vector<std::string> counted(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    int base = 0, walker = 0;
    bool counting = false;
    for (const std::string &l : lines) {
      // A frame line restarts both counts, and the first state line after it writes them out. Thus
      // "frame 0", two base lines, one walker line and a state line become "frame 0", "scripts
      // base 2 walker 1" and the state line.
      if (l.rfind("frame ", 0) == 0) counting = true, base = walker = 0;
      if (l.rfind("base ", 0) == 0) {
        base++;
        continue;
      }
      if (l.rfind("walker ", 0) == 0) {
        walker++;
        continue;
      }
      if (counting && l.rfind("state ", 0) == 0) {
        out.push_back("scripts base " + std::to_string(base) + " walker " + std::to_string(walker));
        counting = false;
      }
      out.push_back(l);
    }
    return out;
  }

  // Hands the collected input to the Python model, reads its trace back and stops at the first
  // line that differs, naming the scenario it belongs to. With countscripts the model's script
  // lines are first turned into counts.
  void compare(bool countscripts = false) {
    input << "end\n";
    // Named by the process, so that test programs running side by side keep to their own files.
    const std::string tag = std::to_string(getpid());
    std::string in = vk_test_binarydir() + "/baseframe-in-" + tag, out = vk_test_binarydir() + "/baseframe-out-" + tag;
    {
      std::ofstream file(in);
      file << input.str();
    }
    std::string command = "/usr/bin/python3 " + vk_test_sourcedir() + "/tools/baseframemodel.py " + in + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> lines;
    std::ifstream result(out);
    for (std::string line; std::getline(result, line);) lines.push_back(line);
    std::remove(out.c_str());
    if (countscripts) lines = counted(lines);
    // The common part is compared before the lengths, so a missing line is reported where the
    // traces part and not merely as a different total.
    size_t n = std::min(lines.size(), engine.size());
    std::string scenario;
    for (size_t k = 0; k < n; k++) {
      if (engine[k].rfind("scenario ", 0) == 0) scenario = engine[k];
      if (lines[k] != engine[k]) FAIL() << scenario << ", trace line " << k << "\n engine: " << engine[k] << "\n  model: " << lines[k];
    }
    // Reached only when the common lines agree: a mismatch above returns first and leaves the
    // input file for running the model by hand. The variable keeps it in the other case too.
    if (!std::getenv("VK_BASEFRAMEMODEL_KEEP")) std::remove(in.c_str());
    ASSERT_EQ(lines.size(), engine.size());
    input.str("");
    engine.clear();
  }
};

TEST_F(BaseFrameModelTest, RandomLevelsEqualTheModel) {
  const char *v = std::getenv("VK_BASEFRAMEMODEL_LEVELS");
  // Unset, unreadable, zero or negative values fall back to 3000.
  int levels = v && std::atoi(v) > 0 ? std::atoi(v) : 3000;
  for (int s = 0; s < levels; s++) {
    level(s);
    // A failed ASSERT leaves only the helper it stands in, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
    // Python starts once for 200 levels rather than for each one. A run of 250 levels compares
    // after level 199 and again after level 249.
    if (s % 200 == 199 || s == levels - 1) {
      compare();
      if (HasFatalFailure()) return;
    }
  }
}

// The fixture level itself (its world, its four actors with their levels of detail, its own
// program: the level's class asks for a second pass each frame, the walkers' for none, the item
// has no class), run for 60 frames of random times past the level's quit at frame 50. The scripts
// print nothing: the trace counts their runs per frame from their own counters. Camera distances
// are the ones the display measured in the frame before.
class BaseFrameFixtureModelTest : public BaseFrameModelTest {
 protected:
  BaseFrameFixtureModelTest() { ownclasses = false; }
};

// Reads a counter that the script keeps itself, or -1 if no class has that name.
int classcounter(const char *cls, const char *name) {
  vk_tpim *c = vk_pim_getnamedclass(cls);
  return c ? vk_pim_getvariableint(vk_pim_getnamedvariable(c, name)) : -1;
}

TEST_F(BaseFrameFixtureModelTest, TheFixtureLevelEqualsTheModel) {
  // The level is loaded from memory under a file name. The copy has to stay until the name is
  // uninstalled at the end of the test.
  basechunktool::bytes bytes = vk_levelbytes(false);
  void *file = vk_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size()), VK_HERE);
  vk_filememory_directinstall("level.wld", file, static_cast<int>(bytes.size()), 1);
  vk_tbase *base = nullptr;
  std::string out = vk_test_capture([&] {
    base = vk_base_load("level.wld");
    if (base) vk_base_install(base);
  });
  ASSERT_NE(base, nullptr) << out;
  ASSERT_TRUE(vk_base_isinstalled(base)) << out;
  ASSERT_NE(vk_pim_getnamedclass("walker"), nullptr) << "the level's program is loaded at install";
  const int n = vk_base_getnbactor(base);
  ASSERT_EQ(n, 4);
  g_soundcalls = 0;
  g_cbwant = 0;
  input << "scenario fixture\n";
  engine.push_back("scenario fixture");
  for (int i = 0; i < n; i++) {
    vk_tactor *a = vk_base_getindexedactor(base, i);
    // The line is that of the random levels with one more field, the actor's class name, or "-"
    // for an actor without one.
    input << "actor " << i << " " << hex(a->loddistance) << " " << a->timefactor << " " << a->currentsector << " "
          << hex(a->sounddistance) << " " << a->soundflag << " " << a->soundstate << " " << a->activeanim << " "
          << a->animcount << " " << a->lastcount << " " << hex(a->blendanimfactor) << " " << a->blendanimnumber << " "
          << a->blendanimcount << " " << a->soundvoice << " " << (a->pimclass ? static_cast<const char *>(a->pimclass.get()->name) : "-") << "\n";
  }
  // The scripts' counters keep adding up, so the values after the install are the starting point
  // and each frame reports the difference from the one before.
  int basemanages = classcounter("base", "manages"), walkermanages = classcounter("walker", "wmanages");
  for (int f = 0; f < 60; f++) {
    int timer = uniform(0, 9) == 0 ? uniform(61, 2000) : uniform(7, 60);
    vk_sys_forcetimer(timer);
    // The fixed fields say no lock, one further pass wanted by the level's class and none by the
    // callback; the sector and sequence are the engine's own.
    input << "frame " << f << " " << timer << " 0 " << base->camerasector << " " << base->world3drendersequence
          << " 1 0\n";
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      input << "a " << i << " " << hex(a->cameradistance) << " " << a->currentanim << " 0 " << hex(a->pos[0]) << " "
            << hex(a->pos[1]) << " " << hex(a->pos[2]) << " " << ((a->flags & vk_actor_flagpauseanim) != 0) << " "
            << ((a->flags & vk_actor_flagblendanim) != 0) << "\n";
    }
    input << "go\n";
    engine.push_back("frame " + std::to_string(f));
    record(vk_test_capture([&] { vk_base_manage(base); }));
    const int b = classcounter("base", "manages"), w = classcounter("walker", "wmanages");
    // Placed before the state lines, where counted() puts the model's counts.
    engine.push_back("scripts base " + std::to_string(b - basemanages) + " walker " + std::to_string(w - walkermanages));
    basemanages = b;
    walkermanages = w;
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      char line[160];
      std::snprintf(line, sizeof line, "state %d %d %d %d %s %d %d %d %d", i, a->animcount, a->lastcount, a->animevent,
                    hex(a->blendanimfactor).c_str(), a->blendanimnumber, a->blendanimcount, a->soundstate,
                    a->soundvoice);
      engine.push_back(line);
    }
    engine.push_back("time " + std::to_string(base->time));
  }
  EXPECT_EQ(vk_base_getflagquit(base), 3) << "the level's program quit at its frame 50";
  vk_test_capture([&] {
    vk_base_uninstall(base);
    vk_base_free(base);
  });
  vk_filememory_uninstall("level.wld");
  vk_mem_dealloc(file, VK_HERE);
  // The comparison needs only the collected text, so it can run after the level is gone.
  compare(true);
}

}  // namespace
