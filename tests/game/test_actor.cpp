// Actors: install from the field's keys, the message queue on the level's pool, the level's
// cylinder and sphere tests, the horizontal move with its ground probe, push-apart, the
// actor-to-actor test and sight, on a small level of plane walls and floors given through the
// module's hooks.
#include <gtest/gtest.h>

#include <cstring>

#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "game/vk_actortest.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"

namespace vk_actortest {

// The level the hooks read, null until one is set. It comes back by reference so that a caller can
// set or clear the pointer itself.
level *&current() {
  static level *l = nullptr;
  return l;
}

namespace {

// Follows the pointer without a check, so a level must be current before a hook that uses it is
// called.
level &L() { return *current(); }
// Models reach the module as opaque pointers to the test's own records and are cast back here.
// They must not be read as real models, which is why usehooks replaces the model readers.
model *M(vk_tmodel *m) { return reinterpret_cast<model *>(m); }

// The pointer is tested before L() follows it. A test clears the installed flag to give the module
// a null base, and so reaches its refusals while the level itself lives on.
vk_tbase *installedbase() { return current() && L().installed ? base() : nullptr; }
int nbmodel(vk_tbase *) { return static_cast<int>(L().models.size()); }
// at() throws on an index outside the list, so a wrong index from the module fails the test
// instead of reading past the end.
vk_tmodel *indexedmodel(vk_tbase *, int i) { return reinterpret_cast<vk_tmodel *>(L().models.at(i)); }
int nbactor(vk_tbase *) { return static_cast<int>(L().actors.size()); }
vk_tactor *indexedactor(vk_tbase *, int i) { return L().actors.at(i); }
int nbeventbox(vk_tbase *) { return static_cast<int>(L().boxes.size()); }
vk_teventbox *indexedeventbox(vk_tbase *, int i) { return L().boxes.at(i); }
// The level itself serves as the world pointer. It has to be non-null and no more, since the world
// hooks below ignore it and read L().
vk_tworld3d *world(vk_tbase *) { return L().hasworld ? reinterpret_cast<vk_tworld3d *>(current()) : nullptr; }
vk_txarray *pool(vk_tbase *b) { return b ? L().pool : nullptr; }
int locked(vk_tbase *) { return L().locked; }
int flag(vk_tmodel *m) { return M(m)->flag; }
void colcylinder(vk_tmodel *m, float *size, float *radius) { *size = M(m)->size, *radius = M(m)->radius; }
float mass(vk_tmodel *m) { return M(m)->mass; }
// A model knows one group, "walk", and answers with its own group number; other names give -1.
// randomanim then adds 10, so group 3 ends as animation 13, which the install test looks for.
int groupanim(vk_tmodel *m, const char *name) { return vk_str_cmpcase(name, "walk") == 0 ? M(m)->group : -1; }
int randomanim(vk_tmodel *, int group) { return group + 10; }
vk_tautomat *newautomat(vk_tactor *) {
  L().automats++;
  return nullptr;
}
// Records the request and applies it at once, so a test can check the list or the actor's current
// animation.
void nextanim(vk_tactor *actor, int anim) {
  L().nextanims.push_back(anim);
  actor->currentanim = anim;
}
// Keeps the whole call as one string to compare, the distance cut to a whole number: 512.0 is kept
// as 512 in "drip.snd,10,300,512,4".
int playsound(vk_tbase *, vk_tactor *, const char *file, int volume, int pitch, float distance, int flag) {
  L().sounds.push_back(std::string(file) + "," + std::to_string(volume) + "," + std::to_string(pitch) + "," +
                       std::to_string(static_cast<int>(distance)) + "," + std::to_string(flag));
  return 0;
}

// The world's planes: a swept body of radius r stops r above the floor and r before a wall.
int worldcylinder(vk_tworld3d *, int, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez,
                  float *nx, float *ny, float *nz) {
  int hit = 0;
  for (float w : L().wallx) {
    // side is the side of the wall the start lies on, and lim is where the centre rests against
    // it. For a wall at 50, a radius of 16 and a start at 0, side is -1 and lim is 34.
    float side = sx < w ? -1.0f : 1.0f, lim = w + side * r;
    // Multiplied by side, a distance of 0 or more means clear of the wall. The start must be clear
    // and the end not: in the same example an end at 80 gives 34 and -46, a hit. A body that
    // starts nearer than r is let through, and later walls test the end already shortened.
    if ((sx - lim) * side >= 0.0f && (*ex - lim) * side < 0.0f) {
      *ex = lim;
      *nx = side, *ny = 0.0f, *nz = 0.0f;
      hit = 1;
    }
  }
  // Heights grow downward, so the resting centre is r less than the floor: 84 for a floor at 100
  // and a radius of 16. The floor comes after the walls, so where both are hit the normal left is
  // the floor's.
  float lim = L().floory - r;
  if (L().hasfloor && sy <= lim && *ey > lim) {
    // The share of the sweep done when the body touches the floor; x and z are cut back by the
    // same share. The condition above ensures sy <= lim < *ey, so the divisor is above zero.
    float t = (lim - sy) / (*ey - sy);
    *ex = sx + t * (*ex - sx);
    *ez = sz + t * (*ez - sz);
    *ey = lim;
    *nx = 0.0f, *ny = -1.0f, *nz = 0.0f;
    hit = 1;
  }
  return hit;
}
int worldsphere(vk_tworld3d *, int, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez,
                float *nx, float *ny, float *nz) {
  *ex = sx, *ey = sy, *ez = sz;
  // A sphere is tested where it stands, not along a path: it starts from its centre and is pushed
  // out of what it overlaps, wall by wall and then off the floor.
  int hit = 0;
  for (float w : L().wallx)
    if (std::fabs(*ex - w) < r) {
      // The centre's own side decides which way it is pushed; exactly on the wall it goes toward
      // +x.
      float side = *ex < w ? -1.0f : 1.0f;
      *ex = w + side * r;
      *nx = side, *ny = 0.0f, *nz = 0.0f;
      hit = 1;
    }
  // A centre less than r above or below the floor is lifted to rest on top, so a sphere that sank
  // halfway through still comes out upward.
  if (L().hasfloor && *ey > L().floory - r && *ey < L().floory + r) {
    *ey = L().floory - r;
    *nx = 0.0f, *ny = -1.0f, *nz = 0.0f;
    hit = 1;
  }
  return hit;
}

vk_tplugincallback *nocallback(vk_tbase *, int) { return nullptr; }
vk_tskin *noskin(vk_tmodel *) { return nullptr; }
void *nocustomskin(vk_tmodel *) { return nullptr; }

}  // namespace

// Every hook that reads the level or its models is the test level's (the defaults read the game
// base's records).
void usehooks() {
  // Zeroed so that a hook not set below is null and not a stray value.
  vk_tactorhooks h = {};
  h.getinstalledbase = installedbase;
  h.getnbmodel = nbmodel;
  h.getindexedmodel = indexedmodel;
  h.getnbactor = nbactor;
  h.getindexedactor = indexedactor;
  h.getnbeventbox = nbeventbox;
  h.getindexedeventbox = indexedeventbox;
  h.getworld3d = world;
  h.getmessagepool = pool;
  h.islocked = locked;
  h.getcallback = nocallback;
  h.getmodelskin = noskin;
  h.getmodelcustomskin = nocustomskin;
  h.getmodelflag = flag;
  h.getmodelcolcylinder = colcylinder;
  h.getmodelmass = mass;
  h.getnamedgroupanim = groupanim;
  h.getrandomgroupanim = randomanim;
  h.worldtestcol3dcylinder = worldcylinder;
  h.worldtestcol3dsphere = worldsphere;
  h.newautomat = newautomat;
  h.setnextanim = nextanim;
  h.playsound = playsound;
  vk_actor_sethooks(&h);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Install

std::vector<std::string> keynames(vk_tfield *field) {
  std::vector<std::string> names;
  for (int i = 0; i < vk_field_getnbkey(field); i++) {
    std::string n = vk_field_getindexedkeyname(field, i);
    // rfind with position 0 can match at the very start and nowhere else, so this leaves out the
    // names that begin with "----".
    if (n.rfind("----", 0) != 0) names.push_back(n);
  }
  return names;
}

// Each row installs a fresh actor that is not added to the level, which is why it can be freed at
// the end of the row. The first position and angle hold distinct values, so a component copied to
// the wrong place shows.
TEST_F(ActorTest, InstallFromFieldKeys) {
  lv().addmodel("guard", 64.0f, 16.0f);
  lv().addmodel("mirrored", 40.0f, 16.0f, vk_actor_modelmirrorcolcylinder)->group = 3;
  // nofield keeps two cases apart: without a field the id and the lod distance end at 0, while a
  // field without keys gets the defaults, id 1 and a distance that follows the model.
  struct row {
    const char *what;
    int model;
    std::vector<std::pair<const char *, const char *>> keys;  // null: no field at all
    bool nofield;
    uint32_t flags;
    int id;
    float lod;
    std::vector<std::string> sounds;
    int currentanim;
    int automats;
  };
  // The default lod distances are 32 times the cylinder's size: 64 gives 2048, and 40, doubled to
  // 80 by the mirror flag, gives 2560. A loddistance key replaces that value, as 0.5 does in the
  // last row.
  const row rows[] = {
      {"defaults", 0, {}, false, 0x005, 1, 2048.0f, {}, 0, 0},
      {"mirrored cylinder doubles the size", 1, {}, false, 0x005, 1, 2560.0f, {}, 0, 0},
      {"no field: mask 0", 0, {}, true, 0x005, 0, 0.0f, {}, 0, 0},
      {"switches",
       0,
       {{"blendanim", "0"}, {"display", "0"}, {"collision2d", "0"}, {"collision3d", "0"}, {"collisionactor", "0"},
        {"shadow", "1"}, {"collisionid", "0x6"}},
       false, 0x0f0, 6, 2048.0f, {}, 0, 0},
      {".snd plays nothing", 0, {{"sound3d", ".SND,10,20,30.0"}}, false, 0x005, 1, 2048.0f, {}, 0, 0},
      {"a sound waits for the camera", 0, {{"sound3d", "drip.snd,10,300,512.0"}}, false, 0x005, 1, 2048.0f,
       {"drip.snd,10,300,512,4"}, 0, 0},
      {"unknown firstanim", 1, {{"firstanim", "run"}}, false, 0x005, 1, 2560.0f, {}, 0, 0},
      {"known firstanim", 1, {{"firstanim", "walk"}}, false, 0x005, 1, 2560.0f, {}, 13, 0},
      {"createautomat", 0, {{"createautomat", "1"}, {"loddistance", "0.5"}}, false, 0x005, 1, 0.5f, {}, 0, 1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // The hooks add to the level all rows share, so what one row left would be counted in the
    // next.
    lv().sounds.clear();
    lv().automats = 0;
    vk_tactor *a = vk_actor_new();
    a->modelindex = r.model;
    a->firstpos[0] = 1, a->firstpos[1] = 2, a->firstpos[2] = 3;
    a->firstang[1] = 100;
    if (!r.nofield) {
      a->field = vk_field_new();
      for (auto &k : r.keys) vk_field_insertkey(a->field, k.first, k.second, "");
    }
    vk_actor_install(a);
    EXPECT_EQ(a->flags, r.flags);
    EXPECT_EQ(a->colcylinderid, r.id);
    EXPECT_FLOAT_EQ(a->loddistance, r.lod);
    EXPECT_EQ(lv().sounds, r.sounds);
    EXPECT_EQ(a->currentanim, r.currentanim);
    EXPECT_EQ(lv().automats, r.automats);
    EXPECT_EQ(a->pos[1], 2.0f);
    EXPECT_EQ(a->colpos[2], 3.0f);
    EXPECT_EQ(a->ang[1], 100);
    EXPECT_EQ(a->colnorm[1], -1.0f);
    EXPECT_EQ(a->timefactor, 256);
    EXPECT_EQ(a->currentsector, -1);
    EXPECT_EQ(a->fastcolhint, -1);
    EXPECT_EQ(a->blendanimfactor, 1.0f);
    EXPECT_EQ(a->colcylinderradius, 16.0f);
    if (!r.nofield) {
      const std::vector<std::string> twelve = {"blendanim",      "display",   "collisionid", "collision2d",
                                               "collision3d",    "collisionactor", "shadow", "rendersequence",
                                               "firstanim",      "sound3d",   "loddistance", "createautomat"};
      // The keys read back in this order whatever the row gave: "switches" inserts collisionid
      // last, yet it comes out third. A key added to the install needs its place in this list.
      EXPECT_EQ(keynames(a->field), twelve);
    }
    vk_actor_free(a);
  }
}

// Goes through a bad model index, a level that is not installed and an actor the level holds. Each
// refusal is checked twice, by the line it prints and by the state it leaves behind.
TEST_F(ActorTest, InstallRefusals) {
  lv().addmodel("guard");
  // A model index the level lacks: no model, a line, not drawn and never collided.
  vk_tactor *a = vk_actor_new();
  a->modelindex = 7;
  a->field = vk_field_new();
  std::string printed = vk_test_capture([&] { vk_actor_install(a); });
  EXPECT_NE(printed.find("vk_actor_install() error: model index out of range"), std::string::npos) << printed;
  EXPECT_EQ(a->model.get(), nullptr);
  EXPECT_EQ(a->flags & vk_actor_flagdisplay, 0u);
  EXPECT_EQ(a->colcylinderid, 0);
  EXPECT_EQ(vk_actor_getmodelname(base(), a), nullptr);
  a->modelindex = -1;
  EXPECT_EQ(vk_actor_getmodelname(base(), a), nullptr);
  vk_actor_setmodelindex(base(), a, 1);  // the number of models: nothing changes
  EXPECT_EQ(a->modelindex, -1);
  // The name is matched without regard to case: "GUARD" finds "guard" at index 0.
  vk_actor_setnamedmodel(base(), a, "GUARD");
  EXPECT_EQ(a->modelindex, 0);
  EXPECT_STREQ(vk_actor_getmodelname(base(), a), "guard");
  vk_actor_free(a);

  // Without an installed level: the fatal report, and the actor is left as it was.
  lv().installed = false;
  vk_tactor *b = vk_actor_new();
  // A mark an install would overwrite; finding it unchanged shows that the refused calls did not
  // touch the flags.
  b->flags = 0x400;
  printed = vk_test_capture([&] {
    vk_actor_install(b);
    vk_actor_uninstall(b);
    EXPECT_EQ(vk_actor_pushmessage(b, 1, 1, 1), nullptr);
  });
  EXPECT_NE(printed.find("Error, base is not installed!"), std::string::npos) << printed;
  EXPECT_EQ(b->flags, 0x400u);
  vk_actor_free(b);
  // Must be on again before the next part, since it is the installed base that refuses to have its
  // actors freed.
  lv().installed = true;

  // The installed level holds its actors: freeing one is refused until the level lets it go.
  vk_tactor *held = lv().addactor(0, 0, 0, 0);
  printed = vk_test_capture([&] { vk_actor_free(held); });
  EXPECT_NE(printed.find("vk_actor_free() error: the installed base holds actor"), std::string::npos) << printed;
  EXPECT_EQ(held->ref, 0);
  // A held reference is only lowered.
  vk_actor_addref(held);
  vk_actor_free(held);
  EXPECT_EQ(held->ref, 0);
}

TEST_F(ActorTest, ClonedVariablesAndMatrix) {
  // Cleared memory, so the class has three variables and zero in its other fields. The test owns
  // it and frees it after the actor that points to it.
  vk_tpim &klass = *static_cast<vk_tpim *>(vk_mem_clearalloc(sizeof(vk_tpim), VK_HERE));
  klass.nbvariable = 3;
  vk_tactor *a = vk_actor_new();
  vk_actor_clonevar(a);  // no class: nothing
  EXPECT_EQ(vk_actor_getclonedvar(a), nullptr);
  vk_actor_setclass(a, &klass);
  vk_actor_clonevar(a);
  void *first = vk_actor_getclonedvar(a);
  ASSERT_NE(first, nullptr);
  vk_actor_clonevar(a);  // the first buffer goes back (the leak checker sees it otherwise)
  // Not compared with the first buffer, because the allocator may hand out the same address again.
  EXPECT_NE(vk_actor_getclonedvar(a), nullptr);
  vk_actor_freeclonedvar(a);
  EXPECT_EQ(vk_actor_getclonedvar(a), nullptr);
  vk_actor_insertcustommatrix(a);
  vk_tmatrix *m = vk_actor_getcustommatrix(a);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m[0], 1.0f);
  EXPECT_EQ(m->m[1], 0.0f);
  // Unlike the cloned variables, which get a new buffer each time, a matrix already there is kept:
  // the pointer must be the same.
  vk_actor_insertcustommatrix(a);
  EXPECT_EQ(vk_actor_getcustommatrix(a), m);
  vk_actor_deletecustommatrix(a);
  EXPECT_EQ(vk_actor_getcustommatrix(a), nullptr);
  vk_actor_free(a);
  vk_mem_dealloc(&klass, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Messages

std::vector<int> priorities(vk_tactor *a) {
  std::vector<int> p;  // oldest first, from the current message
  // Following last from the current message leads to newer ones: after pushes of 1, 7 and 3 with
  // the 7 freed, this reads {1, 3}.
  for (vk_tlist *n = a->currentmessage; n; n = n->last) p.push_back(static_cast<vk_tbasemessage *>(n->pointer.get())->priority);
  return p;
}

// Pushes three messages, then finds and removes them by id and in order. The id goes into the
// search as the one wanted and comes back as the one found, so it has to be set again before each
// search.
TEST_F(ActorTest, MessageQueue) {
  lv().addmodel("guard");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  EXPECT_EQ(vk_actor_getnextmessage(a, nullptr, nullptr, nullptr), nullptr);
  // The sign bit is dropped from both numbers: -5 is stored as 0x7ffffffb and -1 as 0x7fffffff.
  // That leaves -1 free to mean any id in the searches and pops below.
  vk_tbasemessage *m1 = vk_actor_pushmessage(a, 3, -5, -1);
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(a->currentmessage.get(), &m1->node);
  EXPECT_EQ(m1->priority, 0x7ffffffb);
  EXPECT_EQ(m1->id, 0x7fffffff);
  vk_tbasemessage *m2 = vk_actor_pushmessage(a, 4, 2, 9);
  vk_tbasemessage *m3 = vk_actor_pushmessage(a, 5, 2, 8);
  EXPECT_EQ(a->currentmessage.get(), &m1->node);
  EXPECT_EQ(vk_actor_getnbmessage(a), 3);

  int type = 0, priority = 0, id = 8;
  EXPECT_EQ(vk_actor_getnextmessage(a, &type, &priority, &id), m3);
  EXPECT_EQ(type, 5);
  id = -1;
  // The search for id 8 returned m3 without moving the queue, so any id still gives m1, the
  // current message.
  EXPECT_EQ(vk_actor_getnextmessage(a, &type, &priority, &id), m1);
  EXPECT_EQ(id, 0x7fffffff);
  EXPECT_EQ(vk_actor_popmessage(a, 9), 0);  // not the current one: it stays
  EXPECT_EQ(a->currentmessage.get(), &m1->node);
  // With m1 gone the current message is m3, not m2, because m2 was already taken out by its id 9
  // above.
  EXPECT_EQ(vk_actor_popmessage(a, -1), 0);
  EXPECT_EQ(a->currentmessage.get(), &m3->node);
  EXPECT_EQ(vk_actor_popmessage(a, 12), -1);
  EXPECT_EQ(vk_actor_popmessage(a, -1), 0);
  EXPECT_EQ(a->currentmessage.get(), nullptr);
  EXPECT_EQ(vk_actor_getnbmessage(a), 0);
  // An empty queue answers -1, the same as an id that is not found.
  EXPECT_EQ(vk_actor_popmessage(a, -1), -1);
  (void)m2;

  // An id that only an older message than the current one carries is not found.
  vk_actor_pushmessage(a, 1, 1, 40);
  vk_actor_pushmessage(a, 1, 1, 41);
  vk_actor_popmessage(a, -1);
  id = 40;
  EXPECT_EQ(vk_actor_getnextmessage(a, &type, &priority, &id), nullptr);
  // With -1 nothing is kept: the count goes to 0 and the list pointer to null.
  vk_actor_freemessage(a, -1);
  EXPECT_EQ(a->nbmessage, 0);
  EXPECT_EQ(a->messagelist.get(), nullptr);

  // Free by priority keeps what lies below it, the oldest kept becoming current.
  for (int p : {1, 7, 3}) vk_actor_pushmessage(a, 0, p, 0);
  vk_actor_freemessage(a, 5);
  EXPECT_EQ(priorities(a), (std::vector<int>{1, 3}));
  EXPECT_EQ(vk_actor_getnbmessage(a), 2);
  // The two messages left have priorities 1 and 3, neither below 0, so both go.
  vk_actor_freemessage(a, 0);
  EXPECT_EQ(a->currentmessage.get(), nullptr);
  EXPECT_EQ(vk_actor_getnbmessage(a), 0);
}

TEST_F(ActorTest, MessageSlots) {
  lv().addmodel("guard");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  vk_tbasemessage *m = vk_actor_pushmessage(a, 0, 0, 0);
  // 0x3f800000 is the bit pattern of 1.0f. A slot holds raw bits, so what is written as an int
  // reads back as a float without conversion.
  vk_actor_writemessageint(m, 0, 0x3f800000);
  EXPECT_EQ(vk_actor_readmessagefloat(m, 0), 1.0f);
  vk_actor_writemessagefloat(m, 1, -2.5f);
  EXPECT_EQ(vk_actor_readmessagefloat(m, 1), -2.5f);
  // Slot 15 is the last one, so this also shows that a long fits there.
  vk_actor_writemessagelong(m, 15, vk_long(-7));
  EXPECT_EQ(vk_actor_readmessagelong(m, 15), -7);
  vk_actor_writemessagevoid(m, 2, a);
  EXPECT_EQ(vk_actor_readmessagevoid(m, 2), a);
  // The indexes just outside the slots 0 to 15: a write does nothing and a read gives zero or
  // null.
  for (int bad : {-1, 16}) {
    vk_actor_writemessageint(m, bad, 5);
    EXPECT_EQ(vk_actor_readmessageint(m, bad), 0);
    EXPECT_EQ(vk_actor_readmessagefloat(m, bad), 0.0f);
    EXPECT_EQ(vk_actor_readmessagevoid(m, bad), nullptr);
  }
  EXPECT_EQ(m->type, 0);  // slot -1 wrote nothing before the slots
  EXPECT_EQ(vk_actor_readmessageint(nullptr, 0), 0);
}

TEST_F(ActorTest, MessageGuardAndCap) {
  lv().addmodel("guard");
  vk_tactor *a = lv().addactor(0, 0, 0, 0);
  struct row {
    float lod, camera;
    bool locked;
    bool refused;
  };
  // For a lod distance of 100 a camera at 250 is refused and one at 300 accepted, so the turn lies
  // between them. A locked level refuses at distances that pass when it is not locked.
  const row rows[] = {
      {100.0f, 250.0f, false, true}, {100.0f, 300.0f, false, false}, {100.0f, 300.0f, true, true},
      {0.5f, 10.0f, false, false},   {0.5f, 10.0f, true, true},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.lod << " " << r.camera << " " << r.locked);
    vk_actor_freemessage(a, -1);
    // Fills the queue to where the guard begins to act. This runs under the settings of the row
    // before, once with the level still locked, so it also shows that the first 192 pushes are not
    // guarded.
    for (int i = 0; i < 192; i++) ASSERT_NE(vk_actor_pushmessage(a, 0, 0, 0), nullptr);
    a->loddistance = r.lod;
    a->cameradistance = r.camera;
    lv().locked = r.locked;
    EXPECT_EQ(vk_actor_pushmessage(a, 0, 0, 0) == nullptr, r.refused);
    EXPECT_EQ(vk_actor_getnbmessage(a), r.refused ? 192 : 193);
  }
  // The last row's distances, 0.5 and 10, stay set. Once unlocked, they let the pushes below go
  // past 192.
  lv().locked = false;
  // The 257th and every later one warn in debug mode; past 4096 the queue refuses.
  vk_actor_freemessage(a, -1);
  for (int i = 0; i < 256; i++) vk_actor_pushmessage(a, 0, 0, 0);
  // Turned on after the 256 pushes, so that the two captured ones are the 257th and 258th and must
  // give two warnings.
  vk_sys_setdebugmode(1);
  std::string printed = vk_test_capture([&] {
    EXPECT_NE(vk_actor_pushmessage(a, 0, 0, 0), nullptr);
    EXPECT_NE(vk_actor_pushmessage(a, 0, 0, 0), nullptr);
  });
  size_t warnings = 0;
  // Each search starts one character past the last match, so the loop counts the warnings and ends
  // when none is left.
  for (size_t at = printed.find("More than 256 messages in actor:"); at != std::string::npos;
       at = printed.find("More than 256 messages in actor:", at + 1))
    warnings++;
  EXPECT_EQ(warnings, 2u) << printed;
  // Off again before the queue is filled, or each of the 3838 pushes from 258 to 4096 would print
  // its warning.
  vk_sys_setdebugmode(0);
  vk_pim_setdebugstate(0);
  while (a->nbmessage < 4096) vk_actor_pushmessage(a, 0, 0, 0);
  EXPECT_EQ(vk_actor_pushmessage(a, 0, 0, 0), nullptr);
  EXPECT_EQ(vk_actor_getnbmessage(a), 4096);
  vk_actor_freemessage(a, -1);
}

// ---------------------------------------------------------------------------------------------
// Level tests and the horizontal move

float col(vk_tbase *b, bool sphere, int id, const float s[3], float radius, float e[3], float n[3], int flag) {
  // Both tests take the same arguments, so one call serves for either. e goes in as the wanted end
  // and comes back corrected, and n receives the normal; a test that reuses e must set it again
  // first.
  return static_cast<float>((sphere ? vk_base_testcol3dsphere : vk_base_testcol3dcylinder)(
      b, id, s[0], s[1], s[2], radius, &e[0], &e[1], &e[2], &n[0], &n[1], &n[2], flag));
}

TEST_F(ActorTest, LevelTestsMeetBoxesWorldAndActors) {
  lv().addmodel("pillar", 100.0f, 10.0f);
  lv().wallx = {};
  lv().hasfloor = false;
  // The pillar is 10 wide to each side of x = 50 and reaches from height 0 up to -100, so the
  // tests at height -40 meet its side.
  vk_tactor *pillar = lv().addactor(0, 50.0f, 0.0f, 0.0f);
  // A sphere whose centre lies on the axis goes out along +x by the two radii.
  float s[3] = {50.0f, -40.0f, 0.0f}, e[3] = {50.0f, -40.0f, 0.0f}, n[3];
  EXPECT_EQ(col(base(), true, 1, s, 5.0f, e, n, vk_base_coltypeall), 1.0f);
  // 50 plus the radii 10 and 5.
  EXPECT_FLOAT_EQ(e[0], 65.0f);
  EXPECT_EQ(n[0], 1.0f);
  EXPECT_EQ(vk_eng3d_col3dinfo.type, vk_eng3dcol3dinfo_typeactor);
  EXPECT_EQ(vk_eng3d_col3dinfo.actor, 0);
  // Without the cylinder type, or with a mask that shares no bit, the actor is not there.
  e[0] = 50.0f;
  EXPECT_EQ(col(base(), true, 1, s, 5.0f, e, n, vk_base_coltypestatic), 0.0f);
  EXPECT_EQ(col(base(), true, 2, s, 5.0f, e, n, vk_base_coltypeall), 0.0f);
  // A test that hits nothing clears the normal, so the 1 left by the hit above must be gone.
  EXPECT_EQ(n[0], 0.0f);
  // A sweep through the axis stops outside it, on the side it came from.
  float from[3] = {0.0f, -40.0f, 0.0f}, to[3] = {100.0f, -40.0f, 0.0f};
  EXPECT_EQ(col(base(), false, 1, from, 5.0f, to, n, vk_base_coltypeall), 1.0f);
  // 50 less the two radii, 15, on the side of the start at 0.
  EXPECT_FLOAT_EQ(to[0], 35.0f);
  EXPECT_EQ(n[0], -1.0f);
  // A sweep that ends on the axis, straight down it: out toward the start, else +x.
  float down[3] = {50.0f, -300.0f, 0.0f}, onaxis[3] = {50.0f, -50.0f, 0.0f};
  EXPECT_EQ(col(base(), false, 1, down, 5.0f, onaxis, n, vk_base_coltypeall), 1.0f);
  // The start has the same x and z as the axis and so gives no direction; this is the +x case, 50
  // + 15.
  EXPECT_FLOAT_EQ(onaxis[0], 65.0f);
  // Flag 0 still meets the event boxes.
  pillar->colcylinderid = 0;
  vk_teventbox *box = vk_eventbox_new();
  vk_eventbox_setsize(box, 10.0f, 10.0f, 10.0f);
  vk_eventbox_setpos(box, 200.0f, 0.0f, 0.0f);
  vk_eventbox_setcollisionid(box, 1);
  vk_eventbox_enable(box);
  lv().boxes.push_back(box);
  float bs[3] = {150.0f, 0.0f, 0.0f}, be[3] = {200.0f, 0.0f, 0.0f};
  EXPECT_EQ(col(base(), false, 1, bs, 2.0f, be, n, vk_base_coltypenone), 1.0f);
  // Stopping short of 190 shows that the box's size of 10 counts from its centre to each side.
  EXPECT_LT(be[0], 190.0f);
  EXPECT_EQ(vk_eng3d_col3dinfo.eventbox, 0);
  // No level: nothing, and the outputs hold the end and a zero normal.
  float ne[3] = {1, 2, 3}, nn[3] = {9, 9, 9};
  EXPECT_EQ(col(nullptr, false, 1, bs, 2.0f, ne, nn, vk_base_coltypeall), 0.0f);
  EXPECT_EQ(ne[0], 1.0f);
  EXPECT_EQ(nn[0], 0.0f);
}

// A level callback corrects the end and hands its normal back in slots 9 to 11.
int g_callbackcalls = 0;
// The slots follow the arguments of vk_base_testcol3dcylinder, the base being slot 0: 1 is the id,
// 5 the radius, 6 to 8 the end and 9 to 11 the normal. The expected 1 and 4.0 are what the test
// passes, and the returned 1 reports a hit.
int levelcallback() {
  g_callbackcalls++;
  EXPECT_EQ(vk_plugin_callbackgetintparameter(1), 1);
  EXPECT_EQ(vk_plugin_callbackgetfloatparameter(5), 4.0f);
  vk_plugin_callbacksetfloatparameter(6, 7.0f);
  vk_plugin_callbacksetfloatparameter(9, 0.0f);
  vk_plugin_callbacksetfloatparameter(10, 0.0f);
  vk_plugin_callbacksetfloatparameter(11, 1.0f);
  return 1;
}
vk_tplugincallback *g_entry = nullptr;
// Hands out the entry for callback 0 alone; asked for another, it says there is none.
vk_tplugincallback *callback(vk_tbase *, int which) { return which == 0 ? g_entry : nullptr; }

TEST_F(ActorTest, LevelCallbackGivesEndAndNormal) {
  g_entry = vk_plugin_callbackinsert("vk_base_testcol3dcylindercb", levelcallback, 1);
  // Starts from the table in use and changes one entry, so the rest stay the test level's hooks.
  vk_tactorhooks h = *vk_actor_gethooks();
  h.getcallback = callback;
  vk_actor_sethooks(&h);
  lv().hasfloor = false;
  float s[3] = {0, 0, 0}, e[3] = {10, 0, 0}, n[3];
  g_callbackcalls = 0;
  EXPECT_EQ(col(base(), false, 1, s, 4.0f, e, n, vk_base_coltypestatic), 1.0f);
  EXPECT_EQ(g_callbackcalls, 1);
  EXPECT_EQ(e[0], 7.0f);
  EXPECT_EQ(n[2], 1.0f);
  EXPECT_EQ(col(base(), false, 1, s, 4.0f, e, n, vk_base_coltypedynamiccylinder), 0.0f);  // not static
  // The count has not moved: without the static type in the flag the callback is not even called.
  EXPECT_EQ(g_callbackcalls, 1);
  vk_plugin_callbackdelete(g_entry);
}

// Takes one actor through the stages in turn, so each part starts from the position, mask and
// flags the last one left. The parts that move it set pos, the wanted end, and where needed
// colpos, the start of the sweep.
TEST_F(ActorTest, HorizontalMoveStages) {
  lv().addmodel("walker", 64.0f, 16.0f);
  lv().floory = 100.0f;
  vk_tactor *a = lv().addactor(0, 0.0f, 100.0f, 0.0f);
  // Standing still: only the ground probe, which finds the floor under the feet.
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f), 0);
  EXPECT_FLOAT_EQ(a->colpos[1], 100.0f);
  EXPECT_EQ(a->colnorm[1], -1.0f);
  // A forced collision is reported once.
  vk_actor_forcecollision(a);
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f), 1);
  EXPECT_EQ(vk_actor_getlastcollision(a), 1);
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f), 0);
  EXPECT_EQ(vk_actor_getlastcollision(a), 0);
  // With the test off, a forced collision is consumed and 0 returned.
  vk_actor_forcecollision(a);
  vk_actor_disablecollision3d(a);
  EXPECT_EQ(vk_actor_iscollision3d(a), 0);
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f), 0);
  vk_actor_enablecollision3d(a);
  // Still 0 with the test on again: the forced collision was used up while it was off and is not
  // reported late.
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f), 0);
  // Nothing above or below: ground 0 and the upward normal.
  lv().hasfloor = false;
  vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 16.0f);
  EXPECT_EQ(a->colpos[1], 0.0f);
  EXPECT_EQ(a->colnorm[0], 0.0f);
  EXPECT_EQ(a->colnorm[1], -1.0f);
  lv().hasfloor = true;
  // Walking into a wall at x = 50: stopped the sweep radius and the push before it.
  lv().wallx = {50.0f};
  a->pos[0] = 80.0f;
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 0.0f), 1);
  // The result is 18. The world's sweep alone would leave the centre at 34, one radius before the
  // wall.
  EXPECT_FLOAT_EQ(a->pos[0], 50.0f - 16.0f - 16.0f);
  EXPECT_FLOAT_EQ(a->colpos[1], 100.0f);
  EXPECT_EQ(a->pos[1], 100.0f);
  // The mover never meets its own cylinder; another actor's only when the masks meet.
  lv().wallx.clear();
  vk_tactor *b = lv().addactor(0, 200.0f, 100.0f, 0.0f, 0);
  a->colpos[0] = a->pos[0] = 100.0f;
  // The sweep runs from colpos at 100 to pos at 300, straight across b at 200, whose mask of 0
  // lets it through.
  a->pos[0] = 300.0f;
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 0.0f), 0);
  EXPECT_FLOAT_EQ(a->pos[0], 300.0f);
  // The mover's own mask must be whole after the move, or others would no longer meet it.
  EXPECT_EQ(a->colcylinderid, 1);
  b->colcylinderid = 1;
  a->colpos[0] = 100.0f;
  a->pos[0] = 300.0f;
  EXPECT_EQ(vk_actor_testcol2d(a, 1, -32.0f, 16.0f, 0.0f), 1);
  // b's axis at 200 less the two radii of 16: the mover has to stop before 168.
  EXPECT_LT(a->pos[0], 200.0f - 32.0f);
}

// The low stage runs only when size - d > d - height: seen in the sweeps' start heights.
std::vector<float> g_sweepstarts;
int recordingcylinder(vk_tworld3d *, int, float, float sy, float, float, float *, float *, float *, float *,
                      float *, float *) {
  // Reports no hit and leaves the end alone, so no stage is cut short and the recorded heights
  // depend on the arguments alone.
  g_sweepstarts.push_back(sy);
  return 0;
}

TEST_F(ActorTest, LowStageOnlyForTallCylinders) {
  vk_tactorhooks h = *vk_actor_gethooks();
  h.worldtestcol3dcylinder = recordingcylinder;
  vk_actor_sethooks(&h);
  lv().addmodel("walker", 64.0f, 16.0f);
  vk_tactor *a = lv().addactor(0, 0.0f, 100.0f, 0.0f);
  struct row {
    float height, d;
    std::vector<float> starts;  // the horizontal sweeps, then the two ground probes
  };
  // In the first row 64 - 16 = 48 is above 16 + 10 = 26, so an extra sweep starts at 100 - 64 + 8
  // = 44, before the one at 100 - 10 = 90. In the last row 64 is above 32, yet with d at 0 the
  // extra sweep is left out.
  const row rows[] = {
      {-10.0f, 16.0f, {100.0f - 64.0f + 8.0f, 90.0f, 90.0f, 90.0f - 8388607.0f}},
      {-32.0f, 16.0f, {68.0f, 68.0f, 68.0f - 8388607.0f}},  // 48 is not above 48
      {-32.0f, 0.0f, {68.0f, 68.0f, 68.0f - 8388607.0f}},
  };
  for (const row &r : rows) {
    g_sweepstarts.clear();
    // The ground probe of the row before found nothing and set colpos[1] to 0, so the start must
    // be put back for the heights to come out right.
    a->colpos[0] = 0.0f, a->colpos[1] = 100.0f;
    a->pos[0] = 10.0f;
    vk_actor_testcol2d(a, 1, r.height, 16.0f, r.d);
    EXPECT_EQ(g_sweepstarts, r.starts) << r.height << " " << r.d;
  }
}

TEST_F(ActorTest, PushApart) {
  lv().addmodel("light", 64.0f, 10.0f)->mass = 1.0f;
  lv().addmodel("heavy", 64.0f, 10.0f)->mass = 3.0f;
  lv().addmodel("fixed", 64.0f, 10.0f)->mass = 0.0f;
  struct row {
    const char *what;
    int ma, mb;
    float bx, by, bz;
    int result;
    float ax, bxafter;
  };
  // The radii add up to 20, so b at 18 overlaps by 2. Each actor moves by its own mass over the
  // sum: masses 1 and 3 move 0.5 and 1.5, and a mass of 0 does not move. At exactly 20 they merely
  // touch, which is no collision.
  const row rows[] = {
      {"equal masses", 0, 0, 18.0f, 0.0f, 0.0f, 1, -1.0f, 19.0f},
      {"masses 1 and 3 as shares", 0, 1, 18.0f, 0.0f, 0.0f, 1, -0.5f, 19.5f},
      {"immovable b", 0, 2, 18.0f, 0.0f, 0.0f, 1, -2.0f, 18.0f},
      {"immovable a", 2, 0, 18.0f, 0.0f, 0.0f, 1, 0.0f, 20.0f},
      {"one vertical line: along +x", 0, 0, 0.0f, 0.0f, 0.0f, 1, -10.0f, 10.0f},
      {"apart in height", 0, 0, 18.0f, 70.0f, 0.0f, 0, 0.0f, 18.0f},
      {"apart", 0, 0, 20.0f, 0.0f, 0.0f, 0, 0.0f, 20.0f},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    vk_tactor *a = lv().addactor(r.ma, 0.0f, 0.0f, 0.0f);
    vk_tactor *b = lv().addactor(r.mb, r.bx, r.by, r.bz);
    EXPECT_EQ(vk_actor_recalecol2dactor(a, b), r.result);
    EXPECT_FLOAT_EQ(a->pos[0], r.ax);
    EXPECT_FLOAT_EQ(b->pos[0], r.bxafter);
    EXPECT_EQ(a->pos[1], 0.0f);
    // The two actors stay in the level, so their cylinders are switched off before the next row.
    a->colcylinderid = b->colcylinderid = 0;
  }
  vk_tactor *a = lv().addactor(0, 0.0f, 0.0f, 0.0f);
  vk_tactor *b = lv().addactor(0, 5.0f, 0.0f, 0.0f);
  vk_actor_disablecollisionactor(b);
  // With its actor collision off, b stays put and a takes the whole overlap: 20 - 5 = 15.
  EXPECT_EQ(vk_actor_recalecol2dactor(a, b), 1);
  EXPECT_FLOAT_EQ(a->pos[0], -15.0f);
  EXPECT_EQ(b->pos[0], 5.0f);
  EXPECT_EQ(vk_actor_recalecol2dactor(a, a), 0);
  EXPECT_EQ(vk_actor_recalecol2dactor(b, a), 0);  // b's actor collision is off
  EXPECT_EQ(vk_actor_recalecol2dactor(nullptr, a), 0);
}

TEST_F(ActorTest, ActorAgainstActorAndSight) {
  lv().addmodel("guard", 64.0f, 10.0f);
  lv().hasfloor = false;
  vk_tactor *a = lv().addactor(0, 0.0f, 0.0f, 0.0f);
  vk_tactor *b = lv().addactor(0, 50.0f, 0.0f, 5.0f);
  // The last movement passes 5 from b's axis: within 20.
  a->previouspos[0] = -100.0f;
  a->pos[0] = 100.0f;
  EXPECT_EQ(vk_actor_testcol2dactor(a, b), 1);
  a->pos[0] = 20.0f;  // stops 30 short
  EXPECT_EQ(vk_actor_testcol2dactor(a, b), 0);
  // Masks 1 and 2 share no bit, so the same pass that was a hit above is none now.
  b->colcylinderid = 2;
  a->pos[0] = 100.0f;
  EXPECT_EQ(vk_actor_testcol2dactor(a, b), 0);
  a->pos[0] = 0.0f;
  b->colcylinderid = 1;

  // Sight: a faces angle 0; b straight behind gives 0 without a ray.
  b->pos[0] = 0.0f, b->pos[2] = 0.0f;
  const int cone = vk_actor_checkactorvisible_cone, ray = vk_actor_checkactorvisible_ray;
  struct row {
    float bx, bz;
    float dmin, dmax;
    int anglemax, flag;
    int seen;
  };
  int ahead = vk_math_getargument(0.0f, 1.0f) + 2048;  // the direction a faces toward +z
  a->ang[1] = ahead;
  // In the third row b is behind a but nearer than the minimum distance of 200, and is seen
  // despite the narrow angle. The fourth lies beyond the maximum. With flag 0 neither test is
  // asked for and nothing is seen, and at (100, 100) b is outside the angle of 512.
  const row rows[] = {
      {0.0f, 100.0f, 0.0f, 1000.0f, 512, cone, 1},      {0.0f, -100.0f, 0.0f, 1000.0f, 2048, cone | ray, 0},
      {0.0f, -100.0f, 200.0f, 1000.0f, 16, cone, 1},    {0.0f, 2000.0f, 0.0f, 1000.0f, 512, cone, 0},
      {0.0f, 100.0f, 0.0f, 1000.0f, 512, ray, 1},       {0.0f, 100.0f, 0.0f, 1000.0f, 512, 0, 0},
      {100.0f, 100.0f, 0.0f, 1000.0f, 512, cone, 0},
  };
  for (const row &r : rows) {
    b->pos[0] = r.bx, b->pos[2] = r.bz;
    EXPECT_EQ(vk_actor_checkactorvisible(a, b, r.dmin, r.dmax, r.anglemax, -50.0f, -50.0f, 1.0f, 1, r.flag), r.seen)
        << r.bx << " " << r.bz << " " << r.flag;
  }
  // A wall between the heads stops the ray.
  lv().wallx = {0.0f};
  a->pos[0] = -50.0f;
  b->pos[0] = 50.0f, b->pos[2] = 0.0f;
  // Asks for the ray alone, so the angle of 0 plays no part and the wall decides the result.
  EXPECT_EQ(vk_actor_checkactorvisible(a, b, 0.0f, 1000.0f, 0, -50.0f, -50.0f, 1.0f, 1, ray), 0);
  EXPECT_EQ(vk_actor_checkactorvisible(a, nullptr, 0.0f, 1000.0f, 0, 0.0f, 0.0f, 1.0f, 1, ray), 0);
}

TEST_F(ActorTest, PlainSweepAndEventBox) {
  lv().addmodel("guard", 64.0f, 10.0f);
  lv().wallx = {50.0f};
  lv().hasfloor = false;
  vk_tactor *a = lv().addactor(0, 0.0f, 0.0f, 0.0f);
  a->pos[0] = 100.0f;
  EXPECT_EQ(vk_actor_testcol3d(a, 1, 5.0f), 1);
  // The wall at 50 less the radius of 5.
  EXPECT_FLOAT_EQ(a->pos[0], 45.0f);
  EXPECT_EQ(a->colpos[0], a->pos[0]);
  EXPECT_EQ(a->col3dnorm[0], -1.0f);
  EXPECT_EQ(vk_actor_getlastcollision(a), 1);
  vk_teventbox *box = vk_eventbox_new();
  vk_eventbox_setsize(box, 5.0f, 5.0f, 5.0f);
  vk_eventbox_setpos(box, 20.0f, 0.0f, 0.0f);
  vk_eventbox_enable(box);
  // The movement now runs from 0 to 45 and crosses the box at 20, though neither end lies in it:
  // the path is tested, not just the position.
  a->previouspos[0] = 0.0f;
  EXPECT_EQ(vk_actor_testeventbox(a, box, 1.0f), 1);
  EXPECT_EQ(vk_actor_testeventbox(a, nullptr, 1.0f), 0);
  // The box was handed over directly and not put in the level's list, so the test frees it itself.
  vk_eventbox_free(box);
}

}  // namespace
}  // namespace vk_actortest
