// The memory card: the save of two event boxes and one actor byte for byte, a save and load
// round trip that gives the same bytes again, and a table of saves the load must refuse whole
// (truncated, wrong markers, another level's, bad model index, no stream).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_eventbox.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

using bytes = std::vector<uint8_t>;

// Builds the expected card bytes by hand and compares them with what a save writes to a stream.
// The card stream is set for the whole process, so the fixture puts its own in place and takes it
// out before freeing it. A load test puts bytes in the stream, loads them, and compares the level
// before and after by saving it to a second stream. A refused load must leave those bytes
// unchanged. The later tests add script methods and, through hooks, an automaton with a weapon and
// a player.
void word(bytes &b, uint32_t v) {
  // The high byte goes first whatever the host's order: 0x01020304 becomes 01 02 03 04. The
  // counter is signed so that the loop can end at -8.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Stores the float's bit pattern, not a rounded number: 1.5 is 0x3FC00000 and is written 3F C0 00
// 00.
void real(bytes &b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  word(b, v);
}
// Takes exactly four characters, without the terminating zero, so m must have at least four.
void mark(bytes &b, const char *m) { b.insert(b.end(), m, m + 4); }

class BaseCardTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  vk_tstream *stream = nullptr;
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_base_setservices(nullptr);
    base = level(1);
    stream = vk_stream_new();
    vk_base_setmemorycardstream(stream);
  }
  void TearDown() override {
    // The card stream is unset before the stream is freed, so no pointer to freed memory stays
    // behind for the next test.
    vk_base_setmemorycardstream(nullptr);
    vk_test_capture([&] {
      vk_base_free(base);
      vk_stream_free(stream);
    });
    vk_base_setservices(nullptr);
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  // Two event boxes, two models and nbactor actors of model 1.
  static vk_tbase *level(int nbactor) {
    vk_tbase *b = vk_base_new();
    for (int i = 0; i < 2; i++) {
      vk_teventbox *box = vk_eventbox_new();
      vk_eventbox_setfirstpos(box, 10.0f * i, 1.5f, -2.0f);
      vk_base_inserteventbox(b, box);
    }
    vk_base_insertmodel(b, "m0");
    vk_base_insertmodel(b, "m1");
    for (int i = 0; i < nbactor; i++) {
      vk_base_insertactor(b, ("a" + std::to_string(i)).c_str(), 1, 1.0f + i, 2.0f, 3.0f, 100, 200, 300);
      // Where the actor stands while the level runs (install starts it at its first place).
      vk_tactor *a = vk_base_getindexedactor(b, i);
      // The save writes the current place, not the first one, and this level has not been
      // installed. The copy gives the actor the 1, 2, 3 and 100, 200, 300 that the tests expect.
      memcpy(a->pos, a->firstpos, sizeof a->pos);
      memcpy(a->ang, a->firstang, sizeof a->ang);
    }
    return b;
  }
  bytes saved() {
    // Copies the bytes out, as later saves and puts reuse the same stream. A stream without a
    // buffer gives an empty vector.
    const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(stream));
    return p ? bytes(p, p + vk_stream_getsize(stream)) : bytes();
  }
  void put(const bytes &b) {
    vk_stream_deleteall(stream);
    if (!b.empty()) memcpy(vk_stream_writebuffer(stream, static_cast<int>(b.size())), b.data(), b.size());
    // A load reads from the current position, so the new bytes have to be rewound first.
    vk_stream_setpos(stream, 0);
  }
  // The state a load may change, as the save writes it.
  bytes state() {
    // The stream in use is set aside and put back, so its bytes and position survive and a test
    // can call this between filling the stream and checking the load. It also works while no card
    // stream is set.
    vk_tstream *keep = vk_base_getmemorycardstream(), *s = vk_stream_new();
    vk_base_setmemorycardstream(s);
    vk_base_memorycardsave(base);
    const uint8_t *p = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
    bytes b(p, p + vk_stream_getsize(s));
    vk_base_setmemorycardstream(keep);
    vk_stream_free(s);
    return b;
  }
};

// The 128 bytes are 4 for the opening marker, 24 for each of the two boxes, 72 for the actor and 4
// for the closing marker. The changes made before the save give the fields telling values: the two
// boxes differ in their enabled word, and the head angle -7 shows that the sign is kept.
TEST_F(BaseCardTest, TwoBoxesAndAnActorSave128BytesAndLoadBack) {
  vk_tactor *a = vk_base_getindexedactor(base, 0);
  vk_actor_setcolcylinder(a, 40.0f, 12.0f);
  vk_actor_disablecollision3d(a);
  a->headang[1] = -7;
  vk_eventbox_disable(vk_base_getindexedeventbox(base, 1));
  ASSERT_EQ(vk_base_memorycardsave(base), 0);
  bytes want;
  mark(want, "BASE");
  for (int i = 0; i < 2; i++) {
    mark(want, "EVEN");
    word(want, vk_eventbox_isenabled(vk_base_getindexedeventbox(base, i)));
    real(want, 10.0f * i);
    real(want, 1.5f);
    real(want, -2.0f);
    mark(want, "even");
  }
  mark(want, "ACTR");
  for (float v : {1.0f, 2.0f, 3.0f}) real(want, v);
  // The three angles are followed by the model index, 1, at bytes 80 to 83 of the save.
  for (uint32_t v : {100u, 200u, 300u, 1u}) word(want, v);
  word(want, (a->flags & vk_actor_flagdisplay) ? 1 : 0);
  for (uint32_t v : {0u, static_cast<uint32_t>(-7), 0u}) word(want, v);
  float size = 0, radius = 0;
  vk_actor_getcolcylinder(a, &size, &radius);
  real(want, size);
  real(want, radius);
  // The 0 in the middle is the 3D collision switched off above.
  for (int v : {vk_actor_iscollision2d(a), 0, vk_actor_iscollisionactor(a)}) word(want, static_cast<uint32_t>(v));
  mark(want, "actr");
  mark(want, "base");
  ASSERT_EQ(want.size(), 128u);
  EXPECT_EQ(saved(), want);

  // Change everything, load: the saved state is back, positions exact, previous and collision
  // positions reset to them; a second save gives the same bytes.
  bytes before = state();
  a->pos[0] = 99.0f;
  a->previouspos[0] = a->colpos[2] = 55.0f;
  a->ang[2] = 1;
  vk_actor_setcolcylinder(a, 1.0f, 1.0f);
  vk_actor_enablecollision3d(a);
  vk_actor_setmodelindex(base, a, 0);
  vk_eventbox_enable(vk_base_getindexedeventbox(base, 1));
  vk_eventbox_setpos(vk_base_getindexedeventbox(base, 0), 5, 5, 5);
  // Shows that the changes reach the saved bytes; otherwise finding the old bytes after the load
  // would prove nothing.
  EXPECT_NE(state(), before);
  vk_stream_setpos(stream, 0);
  ASSERT_EQ(vk_base_memorycardload(base), 0);
  // The load stops right after the closing marker.
  EXPECT_EQ(vk_stream_getpos(stream), 128);
  EXPECT_EQ(state(), before);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(a->previouspos[k], a->pos[k]);
    EXPECT_EQ(a->colpos[k], a->pos[k]);
  }
  EXPECT_EQ(vk_actor_getmodelindex(a), 1);
}

TEST_F(BaseCardTest, SavesThatDoNotFitAreRefusedWhole) {
  ASSERT_EQ(vk_base_memorycardsave(base), 0);
  const bytes good = saved();
  vk_tbase *bigger = level(2);
  vk_base_setmemorycardstream(stream);
  // Emptied so that the two-actor save does not mix with the bytes of the first one.
  vk_stream_deleteall(stream);
  vk_base_memorycardsave(bigger);
  const bytes twoactors = saved();
  vk_base_free(bigger);

  struct row {
    std::string what;
    bytes save;
  };
  std::vector<row> rows;
  // The cuts fall at block edges and inside blocks: 4 leaves just the opening marker, 27 ends one
  // byte short of the first box's end, 124 lacks the closing marker and 127 its last byte.
  for (size_t n : {0u, 3u, 4u, 27u, 60u, 100u, 124u, 127u}) rows.push_back({"cut to " + std::to_string(n), bytes(good.begin(), good.begin() + n)});
  // These are the offsets of the eight markers: the level's at 0 and 124, the boxes' at 4, 24, 28
  // and 48, the actor's at 52 and 120.
  for (size_t at : {0u, 4u, 24u, 28u, 48u, 52u, 120u, 124u}) {
    bytes b = good;
    b[at] ^= 0x20;  // the marker's case
    rows.push_back({"marker at " + std::to_string(at), b});
  }
  rows.push_back({"a level with more actors", twoactors});
  bytes model = good;
  model[83] = 2;  // the model index (bytes 80..83): 2 of two models
  rows.push_back({"model index out of range", model});
  // With the last byte 0xfe the word is 0xfffffffe, which is -2 as a signed int. A check against
  // the model count alone would let it through.
  model[80] = model[81] = model[82] = 0xff;
  model[83] = 0xfe;
  rows.push_back({"model index -2", model});

  // Move the state away from the save so that a partial load would show.
  vk_base_getindexedactor(base, 0)->pos[1] = 77.0f;
  vk_eventbox_setpos(vk_base_getindexedeventbox(base, 0), 8, 8, 8);
  const bytes now = state();
  for (const row &r : rows) {
    put(r.save);
    int result = 0;
    std::string out = vk_test_capture([&] { result = vk_base_memorycardload(base); });
    EXPECT_EQ(result, -1) << r.what;
    EXPECT_NE(out.find("vk_base_memorycardload() error:"), std::string::npos) << r.what << out;
    // The save cut to 127 bytes holds both boxes and the actor complete, and still nothing may
    // change. So a load has to check the whole save before it writes its first value.
    EXPECT_EQ(state(), now) << r.what;
    // A refused load leaves the stream at its start, not where the check gave up.
    EXPECT_EQ(vk_stream_getpos(stream), 0) << r.what;
  }
  // No stream, no base.
  vk_base_setmemorycardstream(nullptr);
  std::string out = vk_test_capture([&] {
    EXPECT_EQ(vk_base_memorycardload(base), -1);
    EXPECT_EQ(vk_base_memorycardsave(base), -1);
  });
  EXPECT_NE(out.find("vk_base_memorycardload() error:"), std::string::npos) << out;
  EXPECT_NE(out.find("vk_base_memorycardsave() error:"), std::string::npos) << out;
  EXPECT_EQ(vk_base_memorycardload(nullptr), -1);
  EXPECT_EQ(vk_base_memorycardsave(nullptr), -1);
  EXPECT_EQ(state(), now);
  // The good save still loads after all that.
  vk_base_setmemorycardstream(stream);
  put(good);
  EXPECT_EQ(vk_base_memorycardload(base), 0);
  EXPECT_EQ(vk_base_getindexedactor(base, 0)->pos[1], 2.0f);
}

// The memory-card methods of the level script and of an actor's class run in the save and load
// sequences, the actor's with its own variables.
TEST_F(BaseCardTest, SaveAndLoadSequencesRunTheMethods) {
  vk_pim_install();
  vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
  vk_tpim *program = vk_test_pimbuild(R"(
class base
import morvelanvk.vk_pim
var saves int 0
var loads int 0
memorycardsave:
  add saves, 1
  end 0
memorycardload:
  add loads, 1
  end 0

class walker
import morvelanvk.vk_pim
var w int 0
memorycardsave:
  add w, 1
  end 0
memorycardload:
  add w, 10
  end 0
)");
  ASSERT_NE(program, nullptr);
  vk_pim_processimport(program);
  vk_tpim *walker = vk_pim_getnamedclass("walker");
  vk_pim_processimport(walker);
  // The class name is set before the install, so that the installed actor runs with the walker
  // class.
  strcpy(vk_base_getindexedactor(base, 0)->classname, "walker");
  vk_test_capture([&] { vk_base_install(base); });
  ASSERT_TRUE(vk_base_isinstalled(base));
  auto var = [](vk_tpim *c, const char *name) { return vk_pim_getvariableint(vk_pim_getnamedvariable(c, name)); };
  std::string out = vk_test_capture([&] {
    vk_base_savesequence(base);
    vk_base_loadsequence(base);
    // A null base must be reported, not followed; this call gives the line looked for below.
    vk_base_savesequence(nullptr);
  });
  EXPECT_EQ(var(program, "saves"), 1);
  EXPECT_EQ(var(program, "loads"), 1);
  // Saving adds 1 and loading adds 10, so 11 means one of each; two saves and no load would give
  // 2.
  EXPECT_EQ(var(walker, "w"), 11);
  EXPECT_NE(out.find("base is not installed"), std::string::npos) << out;
  vk_test_capture([&] {
    // The base is uninstalled while the classes it runs still exist, and they are freed after
    // that.
    vk_base_uninstall(base);
    vk_pim_freelink(program);
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
  });
}

// The weapon and player blocks through the card hooks: one weapon and one player, each a word
// pair the hooks read and write.
struct cardweapon {
  int nbproj = 0, enabled = 0;
};
// The hooks are plain function pointers, and a lambda converts to one only if it captures nothing.
// What they share with the test therefore lives in globals.
cardweapon weaponrecord;
// Just the address is used, to stand for a player; the hooks keep its state in playerenabled.
uint8_t playerrecord[4];
int playerenabled = 0;
vk_tbase *cardbase = nullptr;

TEST_F(BaseCardTest, AnAutomatonWithAWeaponAndAPlayerAddsItsBlocks) {
  // Saved before the automaton exists: its size is the base for the offsets below, and its bytes
  // serve later as the save that lacks the blocks.
  ASSERT_EQ(vk_base_memorycardsave(base), 0);
  const bytes plainsave = saved();
  const size_t plain = plainsave.size();
  vk_tautomathooks ah = {};
  cardbase = base;
  ah.getinstalledbase = [] { return static_cast<void *>(cardbase); };
  // Each request gets the same static record, so this setup can hold one weapon, and the free hook
  // has nothing to release.
  ah.newweapon = [] { return reinterpret_cast<vk_tweapon *>(&weaponrecord); };
  ah.freeweapon = [](vk_tweapon *) {};
  vk_automat_sethooks(&ah);
  vk_tbasecardhooks ch = {};
  ch.weapongetnbproj = [](vk_tweapon *w) { return reinterpret_cast<cardweapon *>(w)->nbproj; };
  ch.weaponsetnbproj = [](vk_tweapon *w, int n) { reinterpret_cast<cardweapon *>(w)->nbproj = n; };
  ch.weaponisenabled = [](vk_tweapon *w) { return reinterpret_cast<cardweapon *>(w)->enabled; };
  ch.weaponenable = [](vk_tweapon *w, int on) { reinterpret_cast<cardweapon *>(w)->enabled = on; };
  ch.playerisenabled = [](vk_tplayer *) { return playerenabled; };
  ch.playerenable = [](vk_tplayer *, int on) { playerenabled = on; };
  vk_base_setcardhooks(&ch);
  vk_tactor *a = vk_base_getindexedactor(base, 0);
  vk_tautomat *m = vk_automat_new();
  a->automat = m;
  // Actor and automaton point at each other, and both links are set by hand here.
  vk_automat_setptractor(m, a);
  ASSERT_NE(vk_automat_insertweapon(m, "gun"), nullptr);
  vk_automat_setptrplayer(m, reinterpret_cast<vk_tplayer *>(playerrecord));
  vk_automat_setstate(m, 3);
  vk_automat_setlife(m, 42.5f);
  vk_automat_setspeedrunleft(m, 0.25f);
  weaponrecord = {7, 1};
  playerenabled = 1;
  vk_stream_deleteall(stream);
  ASSERT_EQ(vk_base_memorycardsave(base), 0);
  const bytes good = saved();
  // 88 bytes for the automaton, 16 for the weapon (two markers around two words) and 12 for the
  // player (two markers around one word): 128 + 116 = 244.
  ASSERT_EQ(good.size(), plain + 88 + 16 + 12);
  // The new blocks go in before the level's closing marker, the last 4 bytes of the plain save:
  // 128 - 4 = 124.
  const size_t autm = plain - 4;  // after the actor's block
  EXPECT_EQ(std::string(good.begin() + autm, good.begin() + autm + 4), "AUTM");
  EXPECT_EQ(std::string(good.begin() + autm + 84, good.begin() + autm + 92), "autmWEAP");
  // The weapon's marker is at 88, so its first word is at 92 to 95, and with the high byte first a
  // 7 sits in the last of them.
  EXPECT_EQ(good[autm + 92 + 3], 7) << "the weapon's projectiles";
  EXPECT_EQ(std::string(good.begin() + autm + 104, good.begin() + autm + 108), "PLYR");

  // Changed, then loaded back: the same bytes again.
  vk_automat_setstate(m, 9);
  vk_automat_setlife(m, 1.0f);
  vk_automat_setspeedrunleft(m, 9.0f);
  weaponrecord = {0, 0};
  playerenabled = 0;
  put(good);
  ASSERT_EQ(vk_base_memorycardload(base), 0);
  EXPECT_EQ(vk_automat_getstate(m), 3);
  EXPECT_EQ(weaponrecord.nbproj, 7);
  EXPECT_EQ(playerenabled, 1);
  EXPECT_EQ(state(), good);

  // A state above 14, a save without the automaton's blocks, or cut inside them: refused whole.
  bytes badstate = good;
  // Past the 4-byte marker, 16 more bytes come before the state's word. Its low byte is 3 further
  // on, at 124 + 23 = 147, and goes from 3 to 15.
  badstate[autm + 4 + 12 + 4 + 3] = 15;
  struct row {
    const char *what;
    bytes save;
  } rows[] = {{"state 15", badstate},
              {"no automaton blocks", plainsave},
              {"cut in the player block", bytes(good.begin(), good.end() - 8)}};
  // State 2 differs from the 3 in the saves, so a load that took the automaton's values before
  // refusing would show. The cut save lacks the player's end marker as well as the level's.
  vk_automat_setstate(m, 2);
  const bytes now = state();
  for (const row &r : rows) {
    put(r.save);
    std::string out = vk_test_capture([&] { EXPECT_EQ(vk_base_memorycardload(base), -1) << r.what; });
    EXPECT_NE(out.find("vk_base_memorycardload() error:"), std::string::npos) << r.what;
    EXPECT_EQ(state(), now) << r.what;
  }
  // The automaton is taken off the actor before it is freed, so the base freed in TearDown no
  // longer points to it. The hooks stay until after that, because its weapon came from them.
  a->automat = nullptr;
  vk_automat_setptrplayer(m, nullptr);
  vk_automat_free(m);
  vk_automat_sethooks(nullptr);
  vk_base_setcardhooks(nullptr);
}

}  // namespace
