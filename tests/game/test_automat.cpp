// Automatons: settings from the actor's field, group animations, the family table, the weapon
// list, the frame's dispatch and target check, and bad input.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "game/test_automatfixture.h"

namespace {

using namespace vk_testautomat;

// Adds nothing to AutomatTest. The separate name keeps these tests clear of the weapon hooks and
// the recording handlers that the fixtures further down install.
class AutomatSettingsTest : public AutomatTest {};

TEST_F(AutomatSettingsTest, NewGivesTheDefaultsAndNeedsABase) {
  vk_tautomat *a = vk_automat_new();
  ASSERT_NE(a, nullptr);
  // A record made directly with vk_automat_new() is entered in made by hand. Tests that free an
  // automaton themselves call forget() on it straight after.
  made.push_back(a);
  EXPECT_EQ(a->life, 255.0f);
  EXPECT_EQ(a->headheight, -180.0f);
  EXPECT_EQ(a->headstandardheight, -180.0f);  // above the feet, as the key has it
  // These are the values of a bare record, before an actor is bound. Binding to an actor with a
  // field replaces them: speedwalk is 0.1 here and becomes 0.2 from its key in the next test.
  EXPECT_EQ(a->speedwalk, 0.1f);
  EXPECT_EQ(a->speedrunright, 0.5f);
  EXPECT_EQ(a->colposition, -80.0f);
  EXPECT_EQ(a->visionanglemax, 1536);
  EXPECT_EQ(a->distancetargetlost, 5000.0f);
  EXPECT_EQ(a->soundpitch, 256);
  EXPECT_EQ(a->state, vk_automat_statesleep);
  EXPECT_EQ(a->currentweapon, 0);
  EXPECT_NE(vk_automat_getstatehandler(0), nullptr);
  // Lookups outside a handler table answer null; 15 probes past the upper end and -1 below the
  // lower one.
  EXPECT_EQ(vk_automat_getstatehandler(15), nullptr);
  EXPECT_EQ(vk_automat_getmessagehandler(-1), nullptr);
  // Without the base a new automaton is refused with null and a printed line. The call runs inside
  // the capture so that the line can be checked. The switch stays off for the rest of the test.
  world.installed = false;
  std::string out = vk_test_capture([] { EXPECT_EQ(vk_automat_new(), nullptr); });
  EXPECT_NE(out.find("Error, base is not installed!"), std::string::npos) << out;
}

TEST_F(AutomatSettingsTest, AFieldWithoutKeysGainsEveryKeyInOrder) {
  actor *p = world.add(0, 0, 0);
  p->field = vk_field_new();
  // The field starts with a header and no settings. The header is the separator found at index 0
  // below, so the first key lands at index 1.
  vk_field_startheader(p->field);
  vk_tautomat *a = vk_automat_new();
  made.push_back(a);
  // Binding does the work under test: it adds each missing key to the field with its default and
  // then takes the values into the record.
  vk_automat_setptractor(a, T(p));
  // Each row holds a key's name, default value and control. The order of the rows is part of the
  // check, because keys are compared by index and not looked up by name.
  const char *keys[][3] = {
      {"enabled", "1", "bool"},
      {"sleep", "1", "bool"},
      {"family", "0", "int1"},
      {"agressive", "1", "bool"},
      {"firstlife", "255.0", "float1"},
      {"headheight", "-180.0", "float1"},
      {"headstandardheight", "-180.0", "float1"},
      {"visibilityradius", "0.0", "float1"},
      {"firewhenrun", "0", "bool"},
      {"waitturntarget", "1", "bool"},
      {"looktarget", "0", "bool"},
      {"speedwalk", "0.2", "float1"},
      {"speedwalkdown", "0.2", "float1"},
      {"speedwalkleft", "0.2", "float1"},
      {"speedwalkright", "0.2", "float1"},
      {"speedrun", "0.5", "float1"},
      {"speedrundown", "0.5", "float1"},
      {"speedrunleft", "0.5", "float1"},
      {"speedrunright", "0.5", "float1"},
      {"runlimit", "32768.0", "float1"},
      {"power", "64.0", "float1"},
      {"colcylinder", "16.0", "float1"},
      {"colsphere", "24.0", "float1"},
      {"colposition", "-64.0", "float1"},
      {"perpendicularangxz", "0,0", "int2"},
      {"hiddenwhendead", "1", "bool"},
      {"arearadius", "0.0", "float"},
      {"autosleepdistance", "0.0", "float"},
      {"pathfind", "automat", "string"},
      {"speedrot", "8.0", "float1"},
      {"jumpsize", "1.1", "float1"},
      {"gravity", "0.002", "float1"},
      {"distancetargetfight", "256.0", "float1"},
      {"distancetargetdetectmin", "512.0", "float1"},
      {"distancetargetdetectmax", "1024.0", "float1"},
      {"visionanglemax", "1536", "int1limit(0,8191)"},
      {"distancetargetlost", "4096.0", "float1"},
      {"fireanglemax", "256", "int1limit(0,4095)"},
      {"sounddistance", "1024.0", "float1"},
      {"soundsurprise", "", "string"},
      {"soundfight", "", "string"},
      {"soundfire", "", "string"},
      {"soundtalk", "", "string0"},
      {"soundruntalk", "", "string"},
      {"soundhappy", "", "string"},
      {"soundhit", "", "string"},
      {"sounddead", "", "string"},
      {"autoweapon", "0", "bool"},
      {"createplayer", "0", "bool"},
  };
  // Taken from the table, so a new row needs no other change. With the 49 rows here the field must
  // hold 51 entries. The count is asserted first so that the loop below never asks for an index
  // the field lacks.
  const int n = sizeof keys / sizeof keys[0];
  // The header, the keys, the closing separator.
  ASSERT_EQ(vk_field_getnbkey(p->field), n + 2);
  EXPECT_STREQ(vk_field_getindexedkeycontrol(p->field, 0), "separator");
  for (int k = 0; k < n; k++) {
    EXPECT_STREQ(vk_field_getindexedkeyname(p->field, k + 1), keys[k][0]) << k;
    // Number controls write their values back in their own form.
    const char *value = vk_field_getindexedkeyvalue(p->field, k + 1);
    // Six characters are compared so that both string and string0 match. The int2 value is
    // compared as text too, since atof would read only the first number of "0,0". The other values
    // are compared as numbers, so 255.0 may come back in another spelling.
    if (std::strncmp(keys[k][2], "string", 6) == 0 || std::strcmp(keys[k][2], "int2") == 0)
      EXPECT_STREQ(value, keys[k][1]) << keys[k][0];
    else
      EXPECT_EQ(std::atof(value), std::atof(keys[k][1])) << keys[k][0];
    EXPECT_STREQ(vk_field_getindexedkeycontrol(p->field, k + 1), keys[k][2]) << keys[k][0];
  }
  EXPECT_STREQ(vk_field_getindexedkeycontrol(p->field, n + 1), "separator");
  // The keys' values are in force: asleep, the key's speeds and heights.
  EXPECT_EQ(a->state, vk_automat_statesleep);
  EXPECT_EQ(a->speedwalk, 0.2f);
  EXPECT_EQ(a->power, 64.0f);
  EXPECT_EQ(a->visibilityradius, 0.0f);
  // The comparison is exact, so it also shows that keys with the value 0, such as firewhenrun and
  // looktarget, leave no flag behind.
  EXPECT_EQ(a->flags, static_cast<uint32_t>(vk_automat_flagenabled | vk_automat_flagagressive |
                                            vk_automat_flagwaitturntarget | vk_automat_flaghiddenwhendead));
  EXPECT_EQ(a->gravity, 0.002f);
  // Bound both ways.
  EXPECT_EQ(p->automat, a);
  EXPECT_EQ(vk_automat_getptractor(a), T(p));
  // The test allocated the field, so it also frees it.
  vk_field_free(p->field);
}

TEST_F(AutomatSettingsTest, KeysAreTakenWithTheirRules) {
  // Each row puts one key in an otherwise empty field and lists the four results, the ones that
  // key does not touch staying at their defaults. A negative radius becomes 0: arearadius -10
  // gives 0, while 300 passes unchanged.
  struct testcase {
    const char *key, *value;
    float arearadius;
    int family, state;
    uint32_t perpendicular;
  } cases[] = {
      {"arearadius", "-10", 0.0f, 0, vk_automat_statesleep, 0},
      {"arearadius", "300", 300.0f, 0, vk_automat_statesleep, 0},
      {"family", "5", 0.0f, 0, vk_automat_statesleep, 0},  // three families: 5 is refused
      {"family", "2", 0.0f, 2, vk_automat_statesleep, 0},
      {"sleep", "0", 0.0f, 0, vk_automat_statewait, 0},  // awake at binding
      {"perpendicularangxz", "1,0", 0.0f, 0, vk_automat_statesleep, vk_automat_flagperpendicularangx},
      {"perpendicularangxz", "0,1", 0.0f, 0, vk_automat_statesleep, vk_automat_flagperpendicularangz},
  };
  // The families must exist before the binding, because the family key is checked against the
  // table at that moment. Three inserts make 0, 1 and 2 valid, so 2 is taken and 5 leaves the
  // family at 0.
  for (int f = 0; f < 3; f++) vk_automat_insertfamily();
  for (const testcase &c : cases) {
    actor *p = world.add(0, 0, 0);
    p->field = vk_field_new();
    // The key has to be in the field before vk_automat_setptractor(), which reads it. The control
    // is left empty, so the value must be understood by its name alone.
    vk_field_insertkey(p->field, c.key, c.value, "");
    vk_tautomat *a = vk_automat_new();
    made.push_back(a);
    vk_automat_setptractor(a, T(p));
    EXPECT_EQ(a->arearadius, c.arearadius) << c.key << "=" << c.value;
    EXPECT_EQ(a->family, c.family) << c.key << "=" << c.value;
    EXPECT_EQ(a->state, c.state) << c.key << "=" << c.value;
    // The mask leaves out the flags that the other keys set by default, such as enabled and
    // agressive.
    EXPECT_EQ(a->flags & (vk_automat_flagperpendicularangx | vk_automat_flagperpendicularangz), c.perpendicular)
        << c.key << "=" << c.value;
    vk_field_free(p->field);
  }
  // Keys out of range: limited angles come within their limits, a negative family is refused.
  actor *p = world.add(0, 0, 0);
  p->field = vk_field_new();
  vk_field_insertkey(p->field, "visionanglemax", "99999", "");
  vk_field_insertkey(p->field, "fireanglemax", "-5", "");
  vk_field_insertkey(p->field, "family", "-1", "");
  vk_tautomat *a = vk_automat_new();
  made.push_back(a);
  vk_automat_setptractor(a, T(p));
  // 99999 comes down to 8191 and -5 up to 0. These are the limits in the controls
  // int1limit(0,8191) and int1limit(0,4095), and they hold although the keys were inserted without
  // a control.
  EXPECT_EQ(a->visionanglemax, 8191);
  EXPECT_EQ(a->fireanglemax, 0);
  EXPECT_EQ(a->family, 0);
  vk_field_free(p->field);
}

TEST_F(AutomatSettingsTest, GroupsFallBackAlongTheTable) {
  actor *p = world.add(0, 0, 0);
  // A group's position in this list is its number, which is what the automaton's table stores.
  p->groups = {"x", "wait", "walk"};  // wait = 1, walk = 2
  vk_tautomat *a = vk_automat_new();
  made.push_back(a);
  vk_automat_setptractor(a, T(p));
  for (int g = 0; g < vk_automatgroupanim_number; g++) {
    // The model lacks most groups, so each one ends at the nearest name the model does have. Jump
    // groups reach wait and give 1; run groups have no run to stop at, go on to walk and give 2.
    bool waits = g == vk_automatgroupanim_wait || g == vk_automatgroupanim_waitweapon ||
                 (g >= vk_automatgroupanim_jumpstart && g <= vk_automatgroupanim_jumpend) ||
                 g >= vk_automatgroupanim_protect;
    EXPECT_EQ(vk_automat_getgroupanim(a, g), waits ? 1 : 2) << "group " << g;
  }
  EXPECT_EQ(a->nextgroupanim, 1);
  // A model with its own down and run groups: the diagonals fall back to the down ones.
  actor *q = world.add(0, 0, 0);
  q->groups = {"wait", "walkdown", "run", "rundown"};
  vk_tautomat *b = vk_automat_new();
  made.push_back(b);
  vk_automat_setptractor(b, T(q));
  // The numbers here are wait 0, walkdown 1, run 2 and rundown 3. There is no walk, so that entry
  // falls back to wait.
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_walk], 0);
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_walkdownleft], 1);
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_walkdownweapon], 0);  // through walkweapon, walk, wait
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_runupleft], 2);
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_rundownright], 3);
  EXPECT_EQ(b->groupanim[vk_automatgroupanim_rundownrightweapon], 2);  // through the weapon chain to run
  // A model without wait leaves -1 down the chains.
  actor *r = world.add(0, 0, 0);
  r->groups = {};
  vk_tautomat *c = vk_automat_new();
  made.push_back(c);
  vk_automat_setptractor(c, T(r));
  EXPECT_EQ(c->groupanim[vk_automatgroupanim_dead], -1);
  EXPECT_EQ(c->groupanim[vk_automatgroupanim_runweapon], -1);
  // Group setters: checked against the model's count and the table.
  vk_automat_setgroupanim(a, 3, -1);
  // -1 is accepted and means no group. The model has groups 0 to 2, so the later attempt to set 3
  // is refused and the -1 stays.
  EXPECT_EQ(vk_automat_getgroupanim(a, 3), -1);
  vk_automat_setgroupanim(a, 3, 3);
  EXPECT_EQ(vk_automat_getgroupanim(a, 3), -1);
  // A slot outside the table reads as 0, not as the -1 of a missing group, so the two cases cannot
  // be told apart from a group 0.
  EXPECT_EQ(vk_automat_getgroupanim(a, 46), 0);
}

TEST_F(AutomatSettingsTest, FamilyTable) {
  // vk_automat_insertfamily() returns the number of the new family, counting from 0.
  EXPECT_EQ(vk_automat_insertfamily(), 0);
  EXPECT_EQ(vk_automat_getnbfamily(), 1);
  EXPECT_EQ(vk_automat_getfamilyflag(0, 0), 0);
  vk_automat_setfamilyflag(0, 0, 3);
  EXPECT_EQ(vk_automat_insertfamily(), 1);
  // Growing the table from one family to two must keep the 3 stored for the pair (0, 0), while the
  // pairs that come with the new family start at 0.
  EXPECT_EQ(vk_automat_getfamilyflag(0, 0), 3);
  EXPECT_EQ(vk_automat_getfamilyflag(0, 1), 0);
  EXPECT_EQ(vk_automat_getfamilyflag(1, 0), 0);
  // Flags belong to an ordered pair: the first number is the family that holds the attitude, the
  // second the family it is directed at.
  vk_automat_setfamilyflag(1, 0, 2);
  vk_automat_setfamilyflag(2, 0, 2);  // outside: nothing
  vk_automat_setfamilyflag(0, -1, 2);
  EXPECT_EQ(vk_automat_getfamilyflag(1, 0), 2);
  EXPECT_EQ(vk_automat_getfamilyflag(2, 0), 0);
  EXPECT_EQ(vk_automat_getfamilyflag(-1, 0), 0);
  vk_automat_freefamily();
  EXPECT_EQ(vk_automat_getnbfamily(), 0);
  EXPECT_EQ(vk_automat_getfamilyflag(0, 0), 0);
}

// Releasing one automaton keeps the table for the others; the last one takes it along.
TEST_F(AutomatSettingsTest, TheFamilyTableGoesWithTheLastAutomaton) {
  vk_tautomat *a = automaton(0, 0, 0);
  vk_tautomat *b = automaton(100, 0, 0);
  vk_automat_insertfamily();
  vk_automat_insertfamily();
  vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagsearch);
  vk_automat_free(a);
  forget(a);
  EXPECT_EQ(vk_automat_getnbfamily(), 2);
  EXPECT_EQ(vk_automat_getfamilyflag(0, 1), vk_automatfamily_flagsearch);
  EXPECT_EQ(world.actors[0]->automat, nullptr);  // the actor lets it go
  // The extra reference takes the count from 0 to 1, so the first free only brings it back to 0.
  // The second one releases the record, and with it the table.
  vk_automat_addref(b);
  vk_automat_free(b);  // the count stays at 0: kept
  EXPECT_EQ(vk_automat_getnbfamily(), 2);
  vk_automat_free(b);
  forget(b);
  EXPECT_EQ(vk_automat_getnbfamily(), 0);
}

int released = 0;
// Adds the value behind the parent pointer instead of counting calls. A total of exactly 5 shows
// that the release ran once and received the right pointer; two runs would give 10.
void release(void *parent) { released += *static_cast<int *>(parent); }

TEST_F(AutomatSettingsTest, FreeRunsTheReleaseAndNeedsNoBase) {
  static int parent = 5;
  released = 0;
  vk_tautomat *a = automaton(0, 0, 0);
  vk_tautomat *b = automaton(0, 0, 0);
  // Another automaton aims at the one about to be freed, so the test can see the reference being
  // cleared.
  b->target = a;
  vk_automat_setparentclass(a, &parent, release);
  // The base goes away before the free, unlike creation, which needs it.
  world.installed = false;
  vk_automat_free(a);
  forget(a);
  EXPECT_EQ(released, 5);
  EXPECT_EQ(b->target, nullptr);  // nobody keeps a released target
  // A second free of the same record is refused with a line.
  std::string out = vk_test_capture([&] { vk_automat_free(a); });
  EXPECT_NE(out.find("vk_automat_free() error"), std::string::npos) << out;
}

// Weapons: a stand-in weapon module of named records.
struct weapon {
  // The name hook writes at most 32 bytes here including the ending zero, so a longer name is cut
  // to 31 characters.
  char name[32];
  vk_ref<vk_tautomat> automat;
  // Starts at 10. An automaton whose current weapon reports 0 here counts as unarmed.
  int nbproj;
  // Counts the calls of the manageweapon hook.
  int managed;
};
int g_weapons = 0;

class AutomatWeaponTest : public AutomatTest {
 protected:
  // Starts from a copy of the hooks in hooks() and replaces only the weapon entries, so the actor
  // and world hooks stay as they were. Nothing changes until vk_automat_sethooks() is called at
  // the end.
  void SetUp() override {
    AutomatTest::SetUp();
    vk_tautomathooks h = hooks();
    h.newweapon = [] {
      g_weapons++;
      weapon *w = static_cast<weapon *>(vk_mem_clearalloc(sizeof(weapon), VK_HERE));
      w->nbproj = 10;
      return reinterpret_cast<vk_tweapon *>(w);
    };
    h.freeweapon = [](vk_tweapon *w) {
      g_weapons--;
      vk_mem_dealloc(w, VK_HERE);
    };
    h.setweaponname = [](vk_tweapon *w, const char *name) {
      std::snprintf(reinterpret_cast<weapon *>(w)->name, 32, "%s", name);
    };
    h.getweaponname = [](vk_tweapon *w) -> const char * { return reinterpret_cast<weapon *>(w)->name; };
    h.setweaponautomat = [](vk_tweapon *w, vk_tautomat *a) { reinterpret_cast<weapon *>(w)->automat = a; };
    h.getweaponnbproj = [](vk_tweapon *w) { return reinterpret_cast<weapon *>(w)->nbproj; };
    h.manageweapon = [](vk_tweapon *w) { reinterpret_cast<weapon *>(w)->managed++; };
    vk_automat_sethooks(&h);
  }
};

TEST_F(AutomatWeaponTest, ListOperationsAndArmedState) {
  g_weapons = 0;
  vk_tautomat *a = automaton(0, 0, 0);
  EXPECT_EQ(vk_automat_isarmed(a), 0);
  vk_tweapon *gun = vk_automat_insertweapon(a, "Gun");
  vk_tweapon *bow = vk_automat_insertweapon(a, "bow");
  EXPECT_EQ(vk_automat_getnbweapon(a), 2);
  EXPECT_EQ(reinterpret_cast<weapon *>(gun)->automat.get(), a);
  // The weapon was inserted as "Gun" and is found as "gun": names are matched without regard to
  // case.
  EXPECT_EQ(vk_automat_getnamedweapon(a, "gun"), gun);
  EXPECT_EQ(vk_automat_getnamedweapon(a, "sword"), nullptr);
  EXPECT_EQ(vk_automat_getweaponindex(a, bow), 1);
  EXPECT_EQ(vk_automat_getweaponindex(a, nullptr), -1);
  EXPECT_EQ(vk_automat_getindexedweapon(a, 2), nullptr);
  EXPECT_EQ(vk_automat_isarmed(a), 1);
  vk_automat_setcurrentweapon(a, 1);
  EXPECT_EQ(vk_automat_getcurrentweapon(a), 1);
  // With two weapons the valid indices are 0 and 1. The 2 is refused and the earlier choice stays.
  vk_automat_setcurrentweapon(a, 2);
  EXPECT_EQ(vk_automat_getcurrentweapon(a), 1);
  // Only the current weapon decides. The bow is current and empty, so the automaton is unarmed
  // although the gun still has its 10.
  reinterpret_cast<weapon *>(bow)->nbproj = 0;
  EXPECT_EQ(vk_automat_isarmed(a), 0);
  // A current weapon past a shortened list counts as none, and nothing reads past the list.
  vk_automat_deleteweapon(a, 1);
  // An index past the list deletes nothing, so the gun remains.
  vk_automat_deleteweapon(a, 5);
  EXPECT_EQ(vk_automat_getnbweapon(a), 1);
  // Deleting does not move the current index: it still says 1 while the only weapon left is at 0.
  // The automaton is therefore unarmed despite the loaded gun.
  EXPECT_EQ(vk_automat_getcurrentweapon(a), 1);
  EXPECT_EQ(vk_automat_isarmed(a), 0);
  // The frame steps every weapon of a living automaton.
  vk_sys_forcetimer(16);
  vk_automat_manage(a);
  EXPECT_EQ(reinterpret_cast<weapon *>(gun)->managed, 1);
  // The forced timer is not part of the automaton, and this fixture has no TearDown of its own, so
  // it is set back by hand.
  vk_sys_forcetimer(0);
  // The gun is still in the list here; freeing the automaton has to free it too.
  vk_automat_free(a);
  forget(a);
  EXPECT_EQ(g_weapons, 0);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

std::vector<std::string> g_calls;
// When not 0, recordmessage() leaves the message in the queue and returns 1.
int g_keep = 0;

// Logs the state the automaton has at the time of the call, not the table slot. This is how a
// change made earlier in the same frame shows in the log.
void recordstate(vk_tautomat *a) { g_calls.push_back("state " + std::to_string(a->state)); }
// Shows both answers a message handler can give. It takes its message off the queue and returns 0
// when done, or leaves it there and returns 1 to keep it for a later frame. Removing the message
// is the handler's job.
int recordmessage(vk_tautomat *a, void *m) {
  g_calls.push_back("message " + std::to_string(static_cast<message *>(m)->type));
  if (g_keep) return 1;
  const vk_tautomathooks h = hooks();
  h.popmessage(a->actor, vk_automat_getmessageid());
  return 0;
}

class AutomatDispatchTest : public AutomatTest {
 protected:
  // Fills both tables with the recorders so that dispatch can be followed without the real
  // handlers changing states or positions. The log and the keep switch are globals that outlive a
  // test and are reset here.
  void SetUp() override {
    AutomatTest::SetUp();
    vk_tautomatstatehandler states[vk_automat_numstate];
    vk_tautomatmessagehandler messages[vk_automatmessage_number];
    for (auto &s : states) s = recordstate;
    for (auto &m : messages) m = recordmessage;
    vk_automat_sethandlers(states, messages);
    g_calls.clear();
    g_keep = 0;
    vk_sys_forcetimer(16);
  }
  void TearDown() override {
    vk_sys_forcetimer(0);
    AutomatTest::TearDown();
  }
  // Appends straight to the actor's queue, so world.pushlimit has no say and the message carries
  // no arguments.
  static void push(actor *p, int type, int priority, int id) { p->queue.push_back(message{type, priority, id, {}}); }
  // Joins the log into one string, so a single comparison checks which handlers ran, how often and
  // in what order.
  static std::string calls() {
    std::string s;
    for (auto &c : g_calls) s += c + ";";
    return s;
  }
};

TEST_F(AutomatDispatchTest, CasesOfTheQueue) {
  // A foreign message at the head from the start blocks the state handler, but one reached after a
  // handled message does not. In "stops at another channel" message 2 is handled, state 5 is
  // forced to wait (1), the id 8 message ends the loop, and the handler runs with state 1. Dropped
  // messages force the wait as well: the row with types 13 and -1 calls no message handler and
  // still logs state 1.
  struct testcase {
    const char *name;
    std::vector<std::array<int, 3>> queue;  // type, priority, id
    float life;
    int state;
    int keep;
    const char *calls;
    int stateafter;
    size_t left;
  } cases[] = {
      {"empty queue: the state handler", {}, 255, 2, 0, "state 2;", 2, 0},
      {"another channel at the head", {{2, 1, 3}, {2, 1, 7}}, 255, 2, 0, "", 2, 2},
      {"two messages handled in one frame", {{2, 1, 7}, {9, 1, 7}}, 255, 2, 0, "message 2;message 9;state 1;", 1, 0},
      {"a kept message skips the state", {{2, 1, 7}}, 255, 2, 1, "message 2;", 1, 1},
      {"sleep is not forced to wait", {{1, 1, 7}}, 255, 2, 0, "message 1;state 2;", 2, 0},
      {"stops at another channel", {{2, 1, 7}, {5, 1, 8}}, 255, 5, 0, "message 2;state 1;", 1, 1},
      {"dead: the queue is emptied", {{2, 0, 7}, {2, 1, 7}}, 0, 13, 0, "state 13;", 13, 0},
      {"out of range types are dropped", {{13, 1, 7}, {-1, 1, 7}}, 255, 2, 0, "state 1;", 1, 0},
      {"a state beyond the table runs nothing", {}, 255, 99, 0, "", 99, 0},
      {"a negative state runs nothing", {}, 255, -1, 0, "", -1, 0},
  };
  for (const testcase &c : cases) {
    g_calls.clear();
    g_keep = c.keep;
    actor *p;
    vk_tautomat *a = automaton(0, 0, 0, &p);
    for (auto &m : c.queue) push(p, m[0], m[1], m[2]);
    a->life = c.life;
    vk_automat_setstate(a, c.state);
    vk_automat_manage(a);
    EXPECT_EQ(calls(), c.calls) << c.name;
    EXPECT_EQ(a->state, c.stateafter) << c.name;
    EXPECT_EQ(p->queue.size(), c.left) << c.name;
  }
}

// While dead, priority 0 messages are still handled; the frame's own dispatch empties the rest.
TEST_F(AutomatDispatchTest, DeadAutomatonHandlesOnlyPriorityZero) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  a->life = 0;
  push(p, 2, 1, 7);
  push(p, 9, 0, 7);
  // Called directly, not through vk_automat_manage(). The priority 1 message at the head is
  // dropped without a handler, which lets the priority 0 one behind it be reached. In the dead row
  // of the table above, the frame emptied both without a call.
  EXPECT_EQ(vk_automat_managemessage(a), 0);
  EXPECT_EQ(calls(), "message 9;");
  EXPECT_TRUE(p->queue.empty());
}

TEST_F(AutomatDispatchTest, ADisabledAutomatonOnlyStopsItsWish) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  a->wantedspeedz = 1;
  vk_automat_disable(a);
  push(p, 2, 1, 7);
  vk_automat_manage(a);
  EXPECT_EQ(a->wantedspeedz, 0.0f);
  EXPECT_EQ(calls(), "");
  // The message is neither handled nor dropped while the automaton is disabled.
  EXPECT_EQ(p->queue.size(), 1u);
}

TEST_F(AutomatDispatchTest, WalkBackAndAutoSleep) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  vk_tautomat *b = automaton(900, 0, 0);
  vk_automat_setarearadius(a, 500);
  a->target = b;
  // The other automaton is only 300 away once this one has moved. The large lost distance makes
  // sure that a dropped target comes from the walk home and not from the range check.
  a->distancetargetlost = 100000;
  p->pos[0] = p->colpos[0] = 600;
  vk_automat_manage(a);
  // Asserted, because taking the front of an empty queue is undefined.
  ASSERT_EQ(p->queue.size(), 1u);
  const message &m = p->queue.front();
  EXPECT_EQ(m.type, vk_automatmessage_movetopos);
  EXPECT_EQ(m.priority, 1);
  EXPECT_EQ(m.id, 7);
  // The arguments are raw unsigned words. Float ones are read back through slotfloat(), and the -1
  // in slot 4 needs a cast to int.
  EXPECT_EQ(slotfloat(m, 0), 0.0f);
  EXPECT_EQ(slotfloat(m, 3), 400.0f);
  EXPECT_EQ(static_cast<int>(m.slots[4]), -1);
  EXPECT_EQ(m.slots[5], 0u);
  EXPECT_EQ(m.slots[6], 0u);
  EXPECT_EQ(m.slots[7], 1u);  // it had a target: run home
  EXPECT_EQ(a->target, nullptr);
  // Exactly at the radius nothing is queued; a refused push keeps the target.
  p->queue.clear();
  a->target = b;
  p->pos[0] = p->colpos[0] = 500;
  vk_automat_manage(a);
  EXPECT_TRUE(p->queue.empty());
  p->pos[0] = p->colpos[0] = 600;
  // Makes the world refuse every push. The target may be given up only when the message home was
  // really queued; otherwise the automaton would lose it and still stay where it is.
  world.pushlimit = 0;
  vk_automat_manage(a);
  EXPECT_TRUE(p->queue.empty());
  EXPECT_EQ(a->target, b);
  // Auto-sleep: far from the camera the automaton sleeps and drops its target; near it wakes.
  vk_automat_setarearadius(a, 0);
  vk_automat_setautosleepdistance(a, 1000);
  // The automaton stands at x = 600, so the camera is 1400 away, past the 1000 limit. Moved to 700
  // below, it is 100 away and the automaton wakes into wait.
  world.camera[0] = 2000;
  vk_automat_manage(a);
  EXPECT_EQ(a->state, vk_automat_statesleep);
  EXPECT_EQ(a->target, nullptr);
  world.camera[0] = 700;
  vk_automat_manage(a);
  EXPECT_EQ(a->state, vk_automat_statewait);
}

TEST_F(AutomatDispatchTest, FloorAndFall) {
  // Height grows toward negative y. At 50 and 80 above the floor the actor is set down on it and y
  // becomes 0; at 100 it keeps y = -100 and starts a fall in the jump state.
  struct testcase {
    float above;
    int state;
    float y;
  } cases[] = {{100, vk_automat_statejump, -100}, {50, vk_automat_statewait, 0}, {80, vk_automat_statewait, 0}};
  for (const testcase &c : cases) {
    actor *p;
    vk_tautomat *a = automaton(0, 0, 0, &p);
    p->pos[1] = -c.above;
    vk_automat_manage(a);
    EXPECT_EQ(a->state, c.state) << c.above;
    EXPECT_EQ(p->pos[1], c.y) << c.above;
    if (c.state == vk_automat_statejump) {
      // The fall remembers the height where it began.
      EXPECT_EQ(a->jumpstartlevel, -c.above);
      EXPECT_EQ(a->jumpcount, 0);
    }
  }
}

TEST_F(AutomatDispatchTest, GroupAnimationAndAngles) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  a->nextgroupanim = 1;
  vk_automat_updategroupanim(a);
  EXPECT_EQ(a->currentgroupanim, 1);
  EXPECT_EQ(p->nextanim, 10);
  // A marker: if the second update started the animation again, this would be overwritten.
  p->nextanim = -1;
  vk_automat_updategroupanim(a);  // same group, no animation end: nothing
  EXPECT_EQ(p->nextanim, -1);
  // The automaton's own angle is the master; the frame copies it to the actor.
  a->angy = 1234;
  vk_automat_manage(a);
  EXPECT_EQ(p->ang[1], 1234);
}

// ---------------------------------------------------------------------------------------------
// Targets

class AutomatTargetTest : public AutomatDispatchTest {
 protected:
  void SetUp() override {
    AutomatDispatchTest::SetUp();
    vk_automat_insertfamily();
    vk_automat_insertfamily();
    // Family 0 searches for family 1 and takes it as an enemy. The reverse pair and the pair
    // within a family stay at 0.
    vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagsearch | vk_automatfamily_flagenemi);
  }
};

TEST_F(AutomatTargetTest, Cases) {
  struct testcase {
    const char *name;
    float distance;   // of the other actor along x
    float otherlife;
    int otherfamily;
    int sight;        // the sight test's answer
    bool linked;
    bool found;
  } cases[] = {
      {"seen enemy", 300, 255, 1, 1, true, true},
      {"unseen enemy", 300, 255, 1, 0, true, false},
      {"friend", 300, 255, 0, 1, true, false},
      {"dead enemy", 300, 0, 1, 1, true, false},
      {"enemy of an unlinked sector", 300, 255, 1, 1, false, false},
  };
  for (const testcase &c : cases) {
    // Each case builds its own world. The old actors can go because the end of the previous case
    // freed the automatons bound to them.
    world.actors.clear();
    world.unlinked.clear();
    // The sight test takes its answers from this list in order, with nextsight as the position, so
    // both are reset together.
    world.sight = {c.sight};
    world.nextsight = 0;
    actor *p, *q;
    vk_tautomat *a = automaton(0, 0, 0, &p);
    vk_tautomat *b = automaton(c.distance, 0, 0, &q);
    b->life = c.otherlife;
    vk_automat_setfamily(b, c.otherfamily);
    // Puts the other actor in sector 1, the second half of the pair that the last case marks as
    // unlinked.
    q->sector = 1;
    if (!c.linked) world.unlinked.push_back({0, 1});
    vk_tautomat *t = vk_automat_checktarget(a);
    EXPECT_EQ(t, c.found ? b : nullptr) << c.name;
    EXPECT_EQ(a->target, t) << c.name;
    if (c.found) {
      EXPECT_EQ(a->targetdistance2d, c.distance) << c.name;
      // Along +x is 2048 and toward -x is 6144 in a later test. Half a turn is therefore 4096 and
      // a full turn 8192.
      EXPECT_EQ(a->targetangy, 2048) << c.name;  // along +x
    }
    // Freeing the last automaton also drops the family table, so the two families and their flags
    // are built again for the next case.
    for (vk_tautomat *m : {a, b}) {
      vk_automat_free(m);
      forget(m);
    }
    vk_automat_insertfamily();
    vk_automat_insertfamily();
    vk_automat_setfamilyflag(0, 1, vk_automatfamily_flagsearch | vk_automatfamily_flagenemi);
  }
}

TEST_F(AutomatTargetTest, KeptAndLostTargets) {
  actor *p, *q;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  vk_tautomat *b = automaton(5000, 0, 0, &q);
  vk_automat_setfamily(b, 1);
  a->target = b;
  // Exactly at the lost distance the target is dropped; below it kept.
  a->distancetargetlost = 5000;
  EXPECT_EQ(vk_automat_checktarget(a), nullptr);
  EXPECT_EQ(a->target, nullptr);
  // Set again by hand, since the call before cleared it.
  a->target = b;
  a->distancetargetlost = 5000.5f;
  EXPECT_EQ(vk_automat_checktarget(a), b);
  EXPECT_EQ(a->targetdistance3d, 5000.0f);
  // A dead target is dropped.
  b->life = 0;
  EXPECT_EQ(vk_automat_checktarget(a), nullptr);
}

// A waiting automaton that detects enemies without seeing them faces the farthest.
TEST_F(AutomatTargetTest, WaitTurnTargetFacesTheFarthestDetected) {
  actor *p;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  vk_tautomat *near = automaton(0, 0, 300);
  vk_tautomat *far = automaton(-600, 0, 0);
  vk_automat_setfamily(near, 1);
  vk_automat_setfamily(far, 1);
  // One answer for each of the two candidates, both unseen. No target is taken, yet the distance
  // and the angle still follow the farther one: 600 away toward -x, not 300 along z.
  world.sight = {0, 0};
  vk_automat_setwaitturntarget(a, 1);
  a->state = vk_automat_statewait;
  EXPECT_EQ(vk_automat_checktarget(a), nullptr);
  EXPECT_EQ(a->targetdistance2d, 600.0f);
  EXPECT_EQ(a->angy, 6144);  // toward -x
  EXPECT_EQ(a->goalangy, 6144);
  EXPECT_EQ(p->ang[1], 6144);
  // Running automatons do not turn.
  a->angy = 0;
  a->state = vk_automat_staterun;
  world.sight = {0, 0};
  world.nextsight = 0;
  vk_automat_checktarget(a);
  EXPECT_EQ(a->angy, 0);
}

// A family number beyond a table rebuilt smaller reads as no flags; nothing reads outside.
TEST_F(AutomatTargetTest, FamilyBeyondARebuiltTable) {
  // The fixture made two families, so these three bring the count to five and 4 becomes a valid
  // number.
  for (int f = 0; f < 3; f++) vk_automat_insertfamily();
  vk_tautomat *a = automaton(0, 0, 0);
  vk_tautomat *b = automaton(100, 0, 0);
  vk_automat_setfamily(a, 4);
  vk_automat_setfamily(b, 4);
  vk_automat_freefamily();
  vk_automat_insertfamily();
  // Both automatons still carry family 4 while the new table holds only family 0. The flags on (0,
  // 0) would show up if 4 were wrongly read as 0.
  vk_automat_setfamilyflag(0, 0, 3);
  EXPECT_EQ(vk_automat_checktarget(a), nullptr);
  // A pair without flags is passed over before the costly step: no sight answer was taken.
  EXPECT_EQ(world.nextsight, 0u);
}

TEST_F(AutomatTargetTest, ActorCollisionsFlagBothActors) {
  actor *p, *q, *r;
  vk_tautomat *a = automaton(0, 0, 0, &p);
  vk_tautomat *b = automaton(10, 0, 0, &q);
  vk_tautomat *c = automaton(10, 0, 0, &r);
  vk_automat_disable(c);  // a stopped automaton is not met
  (void)b;
  vk_tautomathooks h = hooks();
  // Reports contact between two different actors less than 20 apart. All three are that close to
  // each other, so only the disabled state can keep the third one out.
  h.recalecol2dactor = [](vk_tactor *x, vk_tactor *y) { return x != y && distance2d(A(x), A(y)) < 20 ? 1 : 0; };
  vk_automat_sethooks(&h);
  // One frame of the first automaton must flag both sides; the second one is never stepped here.
  vk_automat_manage(a);
  EXPECT_EQ(p->flags, vk_automat_actorflagcollision);
  EXPECT_EQ(q->flags, vk_automat_actorflagcollision);
  EXPECT_EQ(r->flags, 0);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(AutomatDispatchTest, NullAutomatonsAreHarmless) {
  vk_automat_manage(nullptr);
  EXPECT_EQ(vk_automat_managemessage(nullptr), 0);
  EXPECT_EQ(vk_automat_checktarget(nullptr), nullptr);
  vk_automat_updategroupanim(nullptr);
  vk_automat_setptractor(nullptr, nullptr);
  vk_automat_free(nullptr);
  EXPECT_EQ(vk_automat_getnbweapon(nullptr), 0);
  EXPECT_EQ(vk_automat_getindexedweapon(nullptr, 0), nullptr);
  EXPECT_EQ(vk_automat_insertweapon(nullptr, "x"), nullptr);
  EXPECT_EQ(vk_automat_getlife(nullptr), 0.0f);
  EXPECT_EQ(vk_automat_issleeping(nullptr), 0);
  EXPECT_EQ(vk_automat_getgroupanim(nullptr, 0), 0);
  // An automaton never bound to an actor steps without reaching for one.
  vk_tautomat *a = vk_automat_new();
  made.push_back(a);
  // Enabled by hand, because a disabled automaton stops early in the frame and would not reach the
  // steps that use an actor.
  vk_automat_enable(a);
  vk_automat_manage(a);
  EXPECT_EQ(vk_automat_checktarget(a), nullptr);
  // Without weapon hooks no weapon is made.
  EXPECT_EQ(vk_automat_insertweapon(a, "gun"), nullptr);
  EXPECT_EQ(vk_automat_getnbweapon(a), 0);
}

}  // namespace
