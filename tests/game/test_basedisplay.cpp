// The display of a sequence read by recorders on its hooks: which actors and projectiles are drawn
// in which sequences, the level of detail by distance, the lighting types, the begin callback and
// what the actor callbacks see of the visibility, lockdisplay from a method, the shadows (static
// records, the actor shadow on its plane or on its sector's records), the immediate lights with
// their halos and lens flares against a model of their table, and the light animation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "common/vk_testmodel.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_light.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_base.h"
#include "game/vk_basedisplay.h"
#include "math/vk_math.h"
#include "script/vk_plugin.h"
#include "eng3d/vk_scn3d.h"
#include "world/vk_model.h"
#include "world/vk_skin.h"

namespace {

// A stand-in skin with three empty scenes: a zeroed record, so that the frame's animation step
// finds no animation in it.
vk_tskin fakeskin{};
vk_tscn3d *fakescene[3];
int nblevel = 3;  // scenes the stand-in skin has

vk_tskin *skinof(vk_tmodel *) { return &fakeskin; }
vk_tscn3d *scn3dof(vk_tskin *, int level) {
  return level >= 0 && level < nblevel ? fakescene[level] : nullptr;
}
int nbanim(vk_tskin *) { return 0; }
int nbweld(vk_tskin *, int) { return 0; }
void skinnothing(vk_tworld3d *, vk_tskin *) {}

struct event {
  std::string what;
  std::vector<float> v;
  const void *p = nullptr;
};
std::vector<event> events;
void rec(const char *what, std::vector<float> v, const void *p = nullptr) { events.push_back({what, std::move(v), p}); }
std::vector<event> only(const char *what) {
  std::vector<event> out;
  for (const event &e : events)
    if (e.what == what) out.push_back(e);
  return out;
}

int nbrendered = 1;  // sectors 0..nbrendered-1 are drawn
int lighttime = 17;  // the light animation's frame time

const vk_tbasedisplayhooks recorders = {
    [](vk_tskin *, void *, int level, float x, float, float, int, int, int, vk_tmatrix *, int, int, float, int mode) {
      rec("skin", {static_cast<float>(level), static_cast<float>(mode), x});
    },
    [](vk_tscn3d *s, float r, float g, float b) { rec("envcolor", {r, g, b}, s); },
    [](vk_tscn3d *s, int r, int g, int b) { rec("addambient", {float(r), float(g), float(b)}, s); },
    [](vk_tscn3d *s, int r, int g, int b) { rec("mulambient", {float(r), float(g), float(b)}, s); },
    [](vk_tscn3d *s, int r, int g, int b, float, float, float, float radius) {
      rec("addomni", {float(r), float(g), float(b), radius}, s);
    },
    [](vk_tscn3d *s, float, float, float, int r, int g, int b, float, float, float, float radius) {
      rec("addparallel", {float(r), float(g), float(b), radius}, s);
    },
    [](vk_tworld3d *) -> vk_tmatrix * {
      static vk_tmatrix m;
      vk_math_angletomatrixxzy(&m, 0, 0, 0);
      return &m;
    },
    [](vk_tworld3d *) { return 2; },
    [](vk_tworld3d *, int n) { return n == -1 || (n >= 0 && n < nbrendered) ? 2 : 0; },
    [](vk_tworld3d *, int, float, float, float, float, float, float, float) { return 2; },
    [](vk_tworld3d *, int r, int g, int b, float, float, float, float) { rec("worldambient", {float(r), float(g), float(b)}); },
    [](vk_tworld3d *, int r, int g, int b, float, float, float, float) { rec("worldomni", {float(r), float(g), float(b)}); },
    [](int a, int r, int g, int b) { rec("shadowcolor", {float(a), float(r), float(g), float(b)}); },
    [](int render) { rec("shadowrender", {float(render)}); },
    [](int material) { rec("shadowmaterial", {float(material)}); },
    [](float precision) { rec("shadowprecision", {precision}); },
    [](int id) { rec("shadowid", {float(id)}); },
    [](float, float, float, const vk_tmatrix *, int obj, vk_tscn3d *s, float px, float py, float pz, float nx, float ny,
       float nz, float, float, float, float) { rec("projectsrc", {float(obj), px, py, pz, nx, ny, nz}, s); },
    [](float, float, float, const vk_tmatrix *, vk_tscn3d *s, float px, float py, float pz, float nx, float ny, float nz,
       float, float, float, float) { rec("projectdst", {px, py, pz, nx, ny, nz}, s); },
    [](int channel, int material, int alpha, int r, int g, int b, int render) {
      rec("shader", {float(channel), float(material), float(alpha), float(r), float(g), float(b), float(render)});
    },
    [](float x, float y, float z, float sx, float sy) { rec("sprite", {x, y, z, sx, sy}); },
    [] { return 640; },
    [] { return 480; },
    [] { return 0.5f; },
    [] { rec("particles", {}); },
    [](vk_tbase *, vk_tactor *a) {
      a->currentsector = 0;
      a->flags |= vk_actor_flagvisible;
    },
    [] { return lighttime; },
};

int begincb() { return 1; }

// What an actor callback sees of every actor's visibility, as "name:flags" in list order.
std::vector<std::string> seen;
int seecb() {
  vk_tbase *b = static_cast<vk_tbase *>(vk_plugin_callbackgetvoidparameter(0));
  const vk_tactor *self = static_cast<const vk_tactor *>(vk_plugin_callbackgetvoidparameter(1));
  std::string s = std::string(self->name) + ":";
  for (int i = 0; i < vk_base_getnbactor(b); i++)
    s += (vk_base_getindexedactor(b, i)->flags & vk_actor_flagvisible) ? '1' : '0';
  seen.push_back(s);
  return 0;
}

class BaseDisplayTest : public VkEngineTest {
 protected:
  vk_tbase *base = nullptr;
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_stream_install();
    vk_base_setservices(nullptr);
    vk_tbaseservices s = {};
    s.modelgetskin = skinof;
    s.skingetscn3d = scn3dof;
    s.skingetnbanim = nbanim;
    s.skingetnbweld = nbweld;
    s.skininitanim = nbweld;
    for (vk_tscn3d *&scene : fakescene) scene = vk_scn3d_new();
    s.skininstall = skinnothing;
    s.skinuninstall = skinnothing;
    vk_base_setservices(&s);
    vk_base_setdisplayhooks(&recorders);
    nblevel = 3;
    nbrendered = 1;
    events.clear();
    base = vk_base_new();
    vk_base_insertmodel(base, "m");
  }
  void TearDown() override {
    vk_test_capture([&] {
      if (vk_base_isinstalled(base)) vk_base_uninstall(base);
      vk_base_free(base);
    });
    vk_base_setdisplayhooks(nullptr);
    vk_base_setservices(nullptr);
    for (vk_tscn3d *scene : fakescene) vk_scn3d_free(scene);
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkEngineTest::TearDown();
  }
  vk_tactor *actor(const char *name, float z) {
    int n = vk_base_insertactor(base, name, 0, 0.0f, 0.0f, z, 0, 0, 0);
    return vk_base_getindexedactor(base, n);
  }
  void install() {
    vk_test_capture([&] { vk_base_install(base); });
    ASSERT_TRUE(vk_base_isinstalled(base));
    // Installed actors start at their first place; the camera at the origin.
    for (int i = 0; i < vk_base_getnbactor(base); i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      memcpy(a->pos, a->firstpos, sizeof a->pos);
      a->flags |= vk_actor_flagdisplay;
    }
  }
  // One sequence, its recorded events.
  std::vector<event> draw(int sequence) {
    events.clear();
    vk_test_capture([&] {
      vk_base_startdisplay(base, sequence);
      vk_base_enddisplay(base, sequence);
    });
    return events;
  }
  size_t skins(int sequence) {
    draw(sequence);
    return only("skin").size();
  }
};

TEST_F(BaseDisplayTest, SequenceMasksLevelsOfDetailAndLightingTypes) {
  vk_tactor *a = actor("a", 0.0f);
  install();
  struct row {
    int rendersequence, sequence;
    size_t drawn;
  } masks[] = {{4, 2, 1}, {4, 0, 0}, {4, 1, 0}, {0, 0, 1}, {0, 2, 0}, {int(0x80000001u), 31, 1}, {int(0x80000001u), 0, 1}};
  for (const row &r : masks) {
    a->rendersequence = r.rendersequence;
    EXPECT_EQ(skins(r.sequence), r.drawn) << r.rendersequence << " in " << r.sequence;
  }
  a->rendersequence = 0;
  // LOD distance 10 and three levels; then two levels, then one.
  struct lod {
    int levels;
    float z;
    int level;
  } lods[] = {{3, 9.9f, 0}, {3, 10.0f, 1}, {3, 19.9f, 1}, {3, 20.0f, 2}, {2, 9.9f, 0}, {2, 10.0f, 1},
              {2, 25.0f, 1}, {1, 25.0f, 0}};
  a->loddistance = 10.0f;
  for (const lod &l : lods) {
    nblevel = l.levels;
    a->pos[2] = l.z;
    draw(0);
    auto s = only("skin");
    ASSERT_EQ(s.size(), 1u) << l.z;
    EXPECT_EQ(s[0].v[0], l.level) << l.levels << " levels at " << l.z;
    EXPECT_EQ(s[0].v[1], 2) << "a plain draw";
    EXPECT_FLOAT_EQ(a->cameradistance, l.z);
  }
}

TEST_F(BaseDisplayTest, LightingTypesBesideAnAmbientAndAnOmniLight) {
  vk_tactor *a = actor("a", 0.0f);
  int n = vk_base_insertlight(base, "amb");
  vk_tlight *amb = vk_base_getindexedlight(base, n);
  amb->flags = vk_light_flagactor | vk_light_flagambient;
  amb->radius = 50.0f;
  amb->color[0] = 255, amb->color[1] = 128, amb->color[2] = 0;
  install();
  vk_actor_setcolcylinder(a, 10.0f, 5.0f);
  vk_tmodel *m = vk_base_getindexedmodel(base, 0);
  struct row {
    int type;
    const char *call;
    std::vector<float> colour;
    std::vector<int> modes;  // skin process modes in order
  } rows[] = {
      {0, nullptr, {}, {2}},
      {1, "envcolor", {255, 128, 0}, {2}},
      {2, "mulambient", {255, 128, 0}, {1, 4}},
      {3, "addambient", {255, 128, 0}, {1, 4}},
      {4, "addambient", {255, 128, 0}, {1, 4}},
  };
  for (const row &r : rows) {
    vk_model_setdynamiclighttype(m, r.type);
    draw(0);
    std::vector<int> modes;
    for (const event &e : only("skin")) modes.push_back(static_cast<int>(e.v[1]));
    EXPECT_EQ(modes, r.modes) << "type " << r.type;
    if (r.call == nullptr) continue;
    auto calls = only(r.call);
    ASSERT_EQ(calls.size(), 1u) << "type " << r.type;
    EXPECT_EQ(calls[0].v, r.colour) << "type " << r.type;
    EXPECT_EQ(calls[0].p, fakescene[0]);
  }
  // An omni light lights types 3 and 4 through the parallel and omni calls; one out of reach of
  // the actor's cylinder (radius 50 + 10) or disabled lights nothing.
  amb->flags = vk_light_flagactor;
  struct reach {
    float x;
    int flags;
    size_t lit;
  } reaches[] = {{59.0f, vk_light_flagactor, 1}, {61.0f, vk_light_flagactor, 0},
                 {10.0f, vk_light_flagactor | vk_light_flagdisabled, 0}, {10.0f, vk_light_flagworld, 0}};
  for (const reach &r : reaches) {
    amb->pos[0] = r.x;
    amb->flags = r.flags;
    vk_model_setdynamiclighttype(m, 3);
    draw(0);
    EXPECT_EQ(only("addparallel").size(), r.lit) << r.x;
    vk_model_setdynamiclighttype(m, 4);
    draw(0);
    EXPECT_EQ(only("addomni").size(), r.lit) << r.x;
  }
}

TEST_F(BaseDisplayTest, ProjectilesBeginCallbackModelsAndBadSequences) {
  vk_tactor *a = actor("a", 0.0f);
  vk_tactor *nomodel = actor("b", 0.0f);
  install();
  nomodel->model = nullptr;  // an actor without a model is not drawn
  vk_tactor *p = static_cast<vk_tactor *>(vk_xarray_insertcellend(vk_base_getprojectilexarray(base), VK_HERE));
  p->model = a->model;
  p->flags = vk_actor_flagdisplay;
  p->pos[0] = 7.0f;
  a->rendersequence = 2;
  base->world3drendersequence = 0x7;
  for (int s : {0, 1, 2}) {
    std::vector<float> xs;
    draw(s);
    for (const event &e : only("skin")) xs.push_back(e.v[2]);
    std::vector<float> want = s == 1 ? std::vector<float>{0.0f, 7.0f} : std::vector<float>{7.0f};
    EXPECT_EQ(xs, want) << "sequence " << s;
  }
  // The begin callback's 1 makes the model dynamic geometry for good: draw mode 3.
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_base_display3dactorbegincb", begincb, 1);
  vk_test_capture([&] {
    vk_base_uninstall(base);
    vk_base_install(base);
  });
  vk_xarray_deleteall(vk_base_getprojectilexarray(base), VK_HERE);
  a->flags |= vk_actor_flagdisplay;
  a->rendersequence = 0;
  draw(0);
  vk_plugin_callbackdelete(entry);
  EXPECT_EQ(only("skin").at(0).v[1], 3);
  EXPECT_NE(vk_base_getservices().modelgetflag(a->model) & 0x8, 0);
  // Sequences outside 0..31: a line each, nothing drawn.
  for (int s : {32, -1}) {
    events.clear();
    std::string out = vk_test_capture([&] { vk_base_enddisplay(base, s); });
    EXPECT_NE(out.find("Error, invalid sequence number!"), std::string::npos) << s;
    EXPECT_TRUE(events.empty()) << s;
  }
}

// Sequence 0 clears every actor's visibility before the first is drawn: an actor callback sees the
// actors after it cleared, the ones before it and itself as the drawing found them.
TEST_F(BaseDisplayTest, ActorCallbacksSeeEveryVisibilityClearedBeforeTheFirstDrawing) {
  for (const char *name : {"vk_base_display3dactorbegincb", "vk_base_display3dactorendcb"}) {
    vk_tplugincallback *entry = vk_plugin_callbackinsert(name, seecb, 1);
    for (const char *a : {"a", "b", "c"}) actor(a, 0.0f);
    install();
    for (int i = 0; i < vk_base_getnbactor(base); i++) vk_base_getindexedactor(base, i)->flags |= vk_actor_flagvisible;
    seen.clear();
    draw(0);
    vk_plugin_callbackdelete(entry);
    EXPECT_EQ(seen, (std::vector<std::string>{"a:100", "b:110", "c:111"})) << name;
    vk_test_capture([&] {
      vk_base_uninstall(base);
      vk_base_free(base);
    });
    base = vk_base_new();
    vk_base_insertmodel(base, "m");
  }
}

// The actors a sequence draws, in list order, go by their masks (0: sequence 0 alone; else the
// sequence's bit), and sequence 0 clears every actor's visibility before the drawn ones get theirs
// back. Forty actors (the walk reads ahead of the one it asks), masks from a table and at random,
// every sequence, without actor callbacks (the clearing then goes with the walk) and with one.
int quietcb() { return 0; }

TEST_F(BaseDisplayTest, SequenceMasksOfManyActorsAndTheClearedVisibility) {
  const int n = 40;
  for (int i = 0; i < n; i++) actor(("a" + std::to_string(i)).c_str(), 0.0f);
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_base_display3dactorbegincb", quietcb, 1);
  install();
  ASSERT_EQ(base->display3dactorbegincb.get(), entry);
  for (int i = 0; i < n; i++) vk_base_getindexedactor(base, i)->pos[0] = static_cast<float>(i);
  const uint32_t masks[] = {0, 1, 2, 4, 0x80000000u, 0x80000001u, 0xffffffffu, 0x55555555u, 0xaaaaaaaau};
  std::mt19937 rng(80);
  for (int round = 0; round < 12; round++) {
    std::vector<uint32_t> mask(n);
    for (uint32_t &m : mask) m = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : masks[rng() % std::size(masks)];
    for (int i = 0; i < n; i++) vk_base_getindexedactor(base, i)->rendersequence = static_cast<int>(mask[i]);
    for (int withcallback = 0; withcallback < 2; withcallback++) {
      base->display3dactorbegincb = withcallback ? entry : nullptr;
      for (int sequence = 0; sequence < 32; sequence++) {
        std::vector<float> want;
        for (int i = 0; i < n; i++)
          if (mask[i] == 0 ? sequence == 0 : ((mask[i] >> sequence) & 1) != 0) want.push_back(static_cast<float>(i));
        for (int i = 0; i < n; i++) vk_base_getindexedactor(base, i)->flags |= vk_actor_flagvisible;
        draw(sequence);
        std::vector<float> drawn;
        for (const event &e : only("skin")) drawn.push_back(e.v[2]);
        EXPECT_EQ(drawn, want) << "round " << round << " sequence " << sequence << " callback " << withcallback;
        if (sequence != 0) continue;
        std::vector<float> visible;
        for (int i = 0; i < n; i++)
          if (vk_base_getindexedactor(base, i)->flags & vk_actor_flagvisible) visible.push_back(static_cast<float>(i));
        EXPECT_EQ(visible, want) << "round " << round << " callback " << withcallback;
      }
    }
  }
  base->display3dactorbegincb = nullptr;
  vk_plugin_callbackdelete(entry);
}

// The frame's display of sequence 0 visits, while no render sequence is written and no actor
// outside sequence 0 is made visible, only the actors it drew the frame before. Random levels run
// five frames in two ways, which must draw the same actors in the same order in every sequence and
// leave every actor record the same to the bit: as is, and with the begin callback counting an
// edit before each display (every actor is then asked). Between frames some actors get another
// render sequence through the setter, and the world's mask changes, so that the displays of the
// other sequences leave actors outside sequence 0 visible (the recorders stand in for the
// visibility, which counts nothing itself) or draw none.
int dropdrawnlist() {
  vk_actor_displayedits++;
  return 0;
}

TEST_F(BaseDisplayTest, FrameListOfDrawnActorsEqualsAskingEveryActor) {
  const int n = 40;
  for (int i = 0; i < n; i++) actor(("a" + std::to_string(i)).c_str(), 0.0f);
  install();
  vk_tplugincallback *entry = vk_plugin_callbackinsert("vk_base_display3dbegincb", dropdrawnlist, 1);
  for (int i = 0; i < n; i++) vk_base_getindexedactor(base, i)->pos[0] = static_cast<float>(i);
  vk_sys_forcetimer(16);  // the animation counts advance alike in both ways
  const uint32_t masks[] = {0, 1, 2, 4, 6, 0x80000000u, 0x80000001u, 0xfffffffeu, 0x40000000u};
  const int worlds[] = {0, 0, 0x6, static_cast<int>(0x80000000u)};
  std::mt19937 rng(80);
  std::vector<vk_tactor> start(n);
  struct edit {
    int actor;
    uint32_t mask;
  };
  for (int round = 0; round < 60; round++) {
    for (int i = 0; i < n; i++)
      vk_actor_setrendersequence(vk_base_getindexedactor(base, i), static_cast<int>(masks[rng() % std::size(masks)]));
    // Before each frame: the world's mask and a few render sequences (none in some frames).
    std::vector<std::vector<edit>> edits(5);
    std::vector<int> world(5);
    for (int f = 0; f < 5; f++) {
      world[f] = worlds[rng() % std::size(worlds)];
      for (int k = static_cast<int>(rng() % 4) - 1; k > 0; k--)
        edits[f].push_back({static_cast<int>(rng() % n), masks[rng() % std::size(masks)]});
    }
    for (int i = 0; i < n; i++) memcpy(&start[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
    std::vector<event> firstevents;
    std::vector<vk_tactor> first(n);
    for (int way = 0; way < 2; way++) {
      SCOPED_TRACE("round " + std::to_string(round) + " way " + std::to_string(way));
      for (int i = 0; i < n; i++) memcpy(vk_base_getindexedactor(base, i), &start[i], sizeof(vk_tactor));
      vk_actor_displayedits++;  // the records written above
      base->display3dbegincb = way ? entry : nullptr;
      events.clear();
      for (int f = 0; f < 5; f++) {
        base->world3drendersequence = world[f];
        for (const edit &e : edits[f])
          vk_actor_setrendersequence(vk_base_getindexedactor(base, e.actor), static_cast<int>(e.mask));
        vk_test_capture([&] { vk_base_manage(base); });
      }
      if (way == 0) {
        firstevents = events;
        for (int i = 0; i < n; i++) memcpy(&first[i], vk_base_getindexedactor(base, i), sizeof(vk_tactor));
        ASSERT_FALSE(only("skin").empty());
        continue;
      }
      ASSERT_EQ(events.size(), firstevents.size());
      for (size_t e = 0; e < events.size(); e++) {
        EXPECT_EQ(events[e].what, firstevents[e].what) << "event " << e;
        EXPECT_EQ(events[e].v, firstevents[e].v) << "event " << e;
      }
      for (int i = 0; i < n; i++)
        EXPECT_EQ(memcmp(vk_base_getindexedactor(base, i), &first[i], sizeof(vk_tactor)), 0) << "actor " << i;
    }
  }
  vk_sys_forcetimer(0);
  base->display3dbegincb = nullptr;
  vk_plugin_callbackdelete(entry);
}

TEST_F(BaseDisplayTest, LockDisplayStopsTheWorldButNotTheTwoDimensionalEnd) {
  actor("a", 0.0f);
  install();
  vk_base_lockdisplay(base);
  auto e = draw(0);
  EXPECT_TRUE(only("skin").empty());
  EXPECT_TRUE(only("particles").empty());
  vk_base_unlockdisplay(base);
  draw(0);
  EXPECT_EQ(only("skin").size(), 1u);
  EXPECT_EQ(only("particles").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Shadows.

TEST_F(BaseDisplayTest, ShadowRecordsTheirMasksDuplicatesAndBadIndexes) {
  EXPECT_EQ(vk_base_insertshadow(base, "hall", "pillar"), 0);
  EXPECT_EQ(vk_base_insertshadow(base, "HALL", "Pillar"), 0) << "a duplicate: the index of the last record";
  EXPECT_EQ(vk_base_insertshadow(base, "hall", ""), 1);
  EXPECT_EQ(vk_base_getnbshadow(base), 2);
  vk_base_setshadowname(base, 1, "hall", "pillar");
  EXPECT_EQ(vk_base_getnbshadow(base), 1) << "renaming onto the first removes the second";
  vk_base_setshadowang(base, 0, 8192, -1, 100);
  vk_base_setshadowcolor(base, 0, 256, -1, 300, 7);
  int ax, ay, az, c[4];
  vk_base_getshadowang(base, 0, &ax, &ay, &az);
  vk_base_getshadowcolor(base, 0, &c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(std::vector<int>({ax, ay, az}), std::vector<int>({0, 8191, 100}));
  EXPECT_EQ(std::vector<int>(c, c + 4), std::vector<int>({0, 255, 44, 7}));
  EXPECT_FLOAT_EQ(vk_base_getshadowdistance(base, 0), 1024.0f);
  EXPECT_EQ(vk_base_getshadowindex(base, "Hall", "PILLAR"), 0);
  EXPECT_EQ(vk_base_getshadowindex(base, "hall", ""), -1);
  // Indexes -1 and the count: nothing changes, getters give zeros.
  for (int bad : {-1, vk_base_getnbshadow(base)}) {
    vk_base_setshadowang(base, bad, 1, 2, 3);
    vk_base_setshadowdistance(base, bad, 5.0f);
    vk_base_setshadowrender(base, bad, 9);
    vk_base_setshadowmaterialname(base, bad, "x");
    vk_base_setshadowname(base, bad, "a", "b");
    vk_base_deleteshadow(base, bad);
    float p[3] = {1, 1, 1};
    vk_base_getshadowpos(base, bad, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(vk_base_getshadowrender(base, bad), 0);
    EXPECT_EQ(vk_base_getshadowmaterialname(base, bad), nullptr);
    EXPECT_EQ(vk_base_getnbshadow(base), 1);
  }
}

TEST_F(BaseDisplayTest, ActorShadowOnItsPlaneOrOnItsSectorsRecords) {
  vk_tactor *a = actor("a", 0.0f);
  int n = vk_base_insertlight(base, "sun");
  vk_tlight *sun = vk_base_getindexedlight(base, n);
  sun->flags = vk_light_flagshadow;
  sun->radius = 1000.0f;
  install();
  base->flags |= vk_base_flagshadow;
  a->flags |= vk_actor_flagshadow;
  a->pos[1] = -3.0f;
  a->colnorm[1] = -1.0f;
  vk_base_setglobalshadowcolor(base, 255, 1, 2, 3);
  vk_base_setglobalshadowprecision(base, 2.5f);
  struct row {
    const char *name;
    int rendered;         // sectors drawn
    float globaldistance;
    int lightflags;
    size_t projections;
  } rows[] = {
      {"one sector", 1, 1024.0f, vk_light_flagshadow, 1},
      {"two sectors", 2, 1024.0f, vk_light_flagshadow, 2},
      {"camera too far", 1, 0.0f, vk_light_flagshadow, 0},
      {"light casts none", 1, 1024.0f, vk_light_flagactor, 0},
      {"disabled light", 1, 1024.0f, vk_light_flagshadow | vk_light_flagdisabled, 0},
  };
  for (const row &r : rows) {
    nbrendered = r.rendered;
    vk_base_setglobalshadowdistance(base, r.globaldistance);
    sun->flags = r.lightflags;
    draw(0);
    auto p = only("projectdst");
    ASSERT_EQ(p.size(), r.projections) << r.name;
    if (p.empty()) continue;
    EXPECT_EQ(p[0].v, std::vector<float>({0.0f, -3.0f, 0.0f, 0.0f, -1.0f, 0.0f})) << r.name;
    EXPECT_EQ(p[0].p, fakescene[2]) << "the skin's last level, whatever the distance";
    EXPECT_EQ(only("shadowcolor").back().v, std::vector<float>({255, 1, 2, 3}));
    EXPECT_EQ(only("shadowprecision").back().v, std::vector<float>({2.5f}));
    auto modes = only("skin");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].v[1], 0) << "the shadow pass processes the skin after its draw";
  }
}

// ---------------------------------------------------------------------------------------------
// Immediate lights, halos and lens flares.

TEST_F(BaseDisplayTest, ImmediateLightsLastOneSequence) {
  std::string out = vk_test_capture(
      [&] { vk_base_launchimmediatelight(base, nullptr, 0, 0, 0, 0, 255, 255, 255, 10.0f, vk_light_flagworld); });
  EXPECT_NE(out.find("Error, base is not installed!"), std::string::npos) << out;
  int n = vk_base_insertlight(base, "lamp");
  vk_base_getindexedlight(base, n)->flags = vk_light_flagworld | vk_light_flagambient;
  install();
  events.clear();
  vk_test_capture([&] {
    vk_base_startdisplay(base, 0);
    vk_base_launchimmediatelight(base, nullptr, 0, 1, 2, 3, 10, 20, 30, 10.0f, vk_light_flagworld);
    EXPECT_EQ(vk_xarray_getnbcell(vk_base_getimmediatelightxarray(base)), 2);
    vk_base_enddisplay(base, 0);
  });
  EXPECT_EQ(vk_xarray_getnbcell(vk_base_getimmediatelightxarray(base)), 0);
  auto omni = only("worldomni"), ambient = only("worldambient");
  ASSERT_EQ(omni.size(), 1u);
  EXPECT_EQ(omni[0].v, std::vector<float>({10, 20, 30}));
  EXPECT_EQ(ambient.size(), 1u);
  // The next sequence copies the level's light in again.
  draw(0);
  EXPECT_EQ(only("worldambient").size(), 1u);
  EXPECT_TRUE(only("worldomni").empty());
}

// The lens flare's sprites by the table: centre, colour and size of each of the nine for a flare
// of intensity i at the 256-unit screen point (X, Y).
std::vector<std::vector<float>> flaremodel(float X, float Y, float i, float R, int H, int L, const int *colour) {
  struct s {
    int m;
    float r, g, b, x, y, size;
    int render;
  };
  std::vector<s> t = {
      {H, 32, 48, 32, (X - 128) * 1.5f + 128, (Y - 128) * 1.5f + 128, 0.25f * R, 14},
      {L, 255, 255, 255, X, Y, R, 14},
      {H, 32, 48, 32, (X - 128) * 0.75f + 128, (Y - 128) * 0.75f + 128, 0.5f * R, 14},
      {H, 32, 32, 64, (X + 128) * 0.5f, (Y + 128) * 0.5f, 0.5f * R, 14},
      {H, 32, 32, 48, (X - 128) * 0.25f + 128, (Y - 128) * 0.25f + 128, 0.25f * R, 14},
      {H, 32, 64, 32, X + (128 - X) * 1.25f, Y + (128 - Y) * 1.25f, 0.5f * R, 14},
      {H, 48, 32, 32, X + (128 - X) * 1.5f, Y + (128 - Y) * 1.5f, 0.5f * R, 14},
      {H, 64, 32, 32, X + (128 - X) * 1.75f, Y + (128 - Y) * 1.75f, 0.75f * R, 14},
      {0, colour[0] * 0.5f, colour[1] * 0.5f, colour[2] * 0.5f, 128, 128, 256, 4},
  };
  std::vector<std::vector<float>> out;
  for (const s &e : t) {
    out.push_back({0, float(e.m), 255, float(int(e.r * i)), float(int(e.g * i)), float(int(e.b * i)), float(e.render)});
    out.push_back({e.x, e.y, 0.5f, e.size, e.size});
  }
  return out;
}

TEST_F(BaseDisplayTest, HaloAndLensFlareSprites) {
  int n = vk_base_insertlight(base, "flare");
  vk_tlight *l = vk_base_getindexedlight(base, n);
  install();
  l->halomaterial = 3;
  l->lensflarematerial = 4;
  l->haloradius = 8.0f;
  l->color[0] = 200, l->color[1] = 100, l->color[2] = 50;
  // A directional flare straight ahead of the camera (angles 0 look along -z): the centre, i = 1.
  l->lensflareradius = 16.0f;
  l->lensflareangx = 4096;
  l->lensflareangy = 0;
  struct row {
    const char *name;
    int angx, angy;
    float X, Y, i;
  };
  // A flare's direction by its angles: the model projects it the way the camera sees it.
  auto expect = [&](const char *name) {
    vk_tmatrix m;
    float v[3], x, y, z;
    vk_math_angletomatrixyzx(&m, l->lensflareangx, l->lensflareangy, 0);
    vk_math_matrixtransform3d(&m, 0.0f, 0.0f, -327680.0f, &v[0], &v[1], &v[2]);
    if (l->lensflareangx == 0 && l->lensflareangy == 0)
      for (int c = 0; c < 3; c++) v[c] = l->pos[c];
    vk_math_angletomatrixxzy(&m, 0, 0, 0);
    vk_math_matrixtransform2d(&m, v[0], v[1], v[2], &x, &y, &z, nullptr);
    float px = 256.0f * x / 640.0f, py = 256.0f * y / 480.0f;
    float i = 1.0f - std::sqrt(px * px + py * py) / 128.0f;
    draw(0);
    std::vector<std::vector<float>> got;
    for (const event &e : events)
      if (e.what == "shader" || e.what == "sprite") got.push_back(e.v);
    if (i <= 0.0f) {
      EXPECT_TRUE(got.empty()) << name;
      return i;
    }
    EXPECT_EQ(got, flaremodel(px + 128, py + 128, i, 16.0f, 3, 4, l->color)) << name;
    return i;
  };
  float centre = 0;
  for (int angx : {4096, 0, 8192 - 200}) {
    l->lensflareangx = angx;
    l->lensflareangy = angx == 0 ? 300 : 0;
    float i = expect(("angle " + std::to_string(angx)).c_str());
    if (angx == 4096) centre = i;
  }
  EXPECT_FLOAT_EQ(centre, 1.0f) << "a flare at the screen centre";
  // A point light 128 units or more of the 256 screen off the centre draws nothing.
  l->lensflareangx = l->lensflareangy = 0;
  l->pos[0] = 320.0f;
  l->pos[2] = -100.0f;
  EXPECT_LE(expect("128 off"), 0.0f);
  l->pos[0] = 0.0f;
  // A light with both radii draws only the flare; without the flare radius, the halo.
  l->lensflareradius = 0.0f;
  l->lensflareangx = l->lensflareangy = 0;
  l->pos[2] = 100.0f;
  l->halodistance = 400.0f;  // 100 away: the colour times 0.25
  draw(0);
  auto shaders = only("shader"), sprites = only("sprite");
  ASSERT_EQ(shaders.size(), 1u);
  EXPECT_EQ(shaders[0].v, std::vector<float>({0, 3, 255, 50, 25, 12, 14}));
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_FLOAT_EQ(sprites[0].v[3], 8.0f);
  // A light in a sector that is not drawn shows neither.
  l->currentsector = 5;
  draw(0);
  EXPECT_TRUE(only("shader").empty());
}

// ---------------------------------------------------------------------------------------------
// Light animation.

TEST_F(BaseDisplayTest, LightAnimationTypes) {
  vk_tlight l{};
  const int low[3] = {10, 20, 30}, high[3] = {210, 120, 30};
  memcpy(l.animlowcolor, low, sizeof low);
  memcpy(l.animhighcolor, high, sizeof high);
  // A pulse of frequency 256 turns one unit a millisecond: its colour repeats every 4096 ms.
  l.animtype = vk_light_animpulse;
  l.animfrequency = 256;
  lighttime = 17;
  for (int f = 0; f < 300; f++) {
    vk_base_animatelight(base, &l);
    int k = static_cast<int>(std::fabs(vk_math_getfcos(l.animstate)) * 256.0f);
    ASSERT_EQ(l.color[0], low[0] + (((high[0] - low[0]) * k) >> 8)) << f;
    ASSERT_EQ(l.animstate, 17 * (f + 1));
    if (f % 37 != 5) continue;
    std::vector<int> before(l.color, l.color + 3);
    int phase = l.animstate;
    lighttime = 4096;
    vk_base_animatelight(base, &l);
    EXPECT_EQ(std::vector<int>(l.color, l.color + 3), before) << f;
    l.animstate = phase;
    lighttime = 17;
  }
  lighttime = 17;
  // Products beyond 32 bits wrap as unsigned words: the angle of phase x frequency.
  l.animstate = 0xFFFFF0;
  l.animfrequency = 0x7FFFFFFF;
  vk_base_animatelight(base, &l);
  uint32_t phase = (0xFFFFF0u + 17u) & 0xFFFFFFu;
  int k = static_cast<int>(std::fabs(vk_math_getfcos(static_cast<int>((phase * 0x7FFFFFFFu) >> 8))) * 256.0f);
  EXPECT_EQ(l.color[0], low[0] + (((high[0] - low[0]) * k) >> 8));
  // Random with frequency 0 never switches; a disabled light never changes.
  l.animtype = vk_light_animrandom;
  l.animfrequency = 0;
  l.animstate = 1;
  l.color[0] = -5;
  for (int f = 0; f < 50; f++) vk_base_animatelight(base, &l);
  EXPECT_EQ(l.color[0], -5);
  EXPECT_EQ(l.animstate, 1);
  l.animfrequency = 1000;
  l.flags = vk_light_flagdisabled;
  vk_base_animatelight(base, &l);
  EXPECT_EQ(l.color[0], -5);
  // 17 x 1000 is above every draw (0..2047): the light switches every frame.
  l.flags = 0;
  for (int f = 0; f < 4; f++) {
    vk_base_animatelight(base, &l);
    EXPECT_EQ(l.animstate, f % 2 == 0 ? 0 : 1);
    EXPECT_EQ(l.color[0], f % 2 == 0 ? low[0] : high[0]);
  }
}

#ifndef _WIN32  // the models run in python3 with numpy, which the Windows runs do not have
std::string exact(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// Runs tests/tools/baselightmodel.py on the input; its output lines.
std::vector<std::string> runmodel(const std::string &input) {
  return vk_test_runmodel("baselightmodel.py", "", input);
}

void compare(const std::vector<std::string> &model, const std::vector<std::string> &engine) {
  ASSERT_EQ(model.size(), engine.size());
  int differ = 0;
  for (size_t i = 0; i < model.size(); i++)
    if (model[i] != engine[i] && differ++ < 5) ADD_FAILURE() << "line " << i << "\nmodel  " << model[i] << "\nengine " << engine[i];
  EXPECT_EQ(differ, 0);
}

TEST_F(BaseDisplayTest, LightAnimationWithASeededGeneratorEqualsTheModel) {
  std::ostringstream in;
  in << "tables";
  for (const uint32_t *t : {vk_sys_randomtable1, vk_sys_randomtable2, vk_sys_randomtable3, vk_sys_randomtable4})
    for (int i = 0; i < 256; i++) in << " " << t[i];
  in << "\ncos";
  for (int i = 0; i < 8192; i++) in << " " << exact(vk_math_getfcos(i));
  in << "\n";
  std::mt19937 rng(112);
  std::vector<std::string> engine;
  for (int type : {1, 2, 3})
    for (int frequency : {0, 1, 3, 256, 100000, 0x7FFFFFFF}) {
      vk_tlight l{};
      l.animtype = type;
      l.animfrequency = frequency;
      l.animstate = static_cast<int>(rng() % 2 ? rng() & 0xFFFFFF : 0);
      for (int c = 0; c < 3; c++) {
        l.animlowcolor[c] = static_cast<int>(rng() % 256);
        l.animhighcolor[c] = static_cast<int>(rng() % 256);
      }
      int seed = static_cast<int>(rng());
      in << "light " << seed << " " << type << " " << frequency << " " << l.animstate;
      for (int c : l.animlowcolor) in << " " << c;
      for (int c : l.animhighcolor) in << " " << c;
      const int frames = 60;
      in << " " << frames;
      vk_sys_setrandomseed(seed);
      for (int f = 0; f < frames; f++) {
        lighttime = f % 17 == 16 ? static_cast<int>(rng() % 100000) : static_cast<int>(rng() % 40);
        in << " " << lighttime;
        vk_base_animatelight(base, &l);
        engine.push_back(std::to_string(l.animstate) + " " + std::to_string(l.color[0]) + " " +
                         std::to_string(l.color[1]) + " " + std::to_string(l.color[2]));
      }
      in << "\n";
    }
  lighttime = 17;
  compare(runmodel(in.str()), engine);
}

TEST_F(BaseDisplayTest, LensFlaresEqualTheModelOfTheirTable) {
  int n = vk_base_insertlight(base, "flare");
  vk_tlight *l = vk_base_getindexedlight(base, n);
  install();
  l->halomaterial = 3;
  l->lensflarematerial = 4;
  std::mt19937 rng(128);
  std::ostringstream in;
  std::vector<std::string> engine;
  for (int i = 0; i < 300; i++) {
    l->lensflareradius = 1.0f + static_cast<float>(rng() % 64);
    l->lensflareangx = static_cast<int>(rng() % 8192);
    l->lensflareangy = static_cast<int>(rng() % 8192) | 1;  // non-zero: a light of a direction
    for (int &c : l->color) c = static_cast<int>(rng() % 256);
    vk_tmatrix m;
    float v[3], x, y, z;
    vk_math_angletomatrixyzx(&m, l->lensflareangx, l->lensflareangy, 0);
    vk_math_matrixtransform3d(&m, 0.0f, 0.0f, -327680.0f, &v[0], &v[1], &v[2]);
    vk_math_angletomatrixxzy(&m, 0, 0, 0);
    vk_math_matrixtransform2d(&m, v[0], v[1], v[2], &x, &y, &z, nullptr);
    in << "flare " << exact(x) << " " << exact(y) << " 640 480 " << exact(l->lensflareradius) << " 3 4 "
       << l->color[0] << " " << l->color[1] << " " << l->color[2] << " 0.5\n";
    draw(0);
    size_t before = engine.size();
    for (const event &e : events) {
      std::string line = e.what == "shader" ? "shader" : e.what == "sprite" ? "sprite" : "";
      if (line.empty()) continue;
      for (float f : e.v) line += " " + (e.what == "shader" ? std::to_string(static_cast<int>(f)) : exact(f));
      engine.push_back(line);
    }
    if (engine.size() == before) engine.push_back("none");
  }
  compare(runmodel(in.str()), engine);
}
#endif

}  // namespace
