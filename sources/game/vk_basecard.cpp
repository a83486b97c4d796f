// The memory card: a running level's state in a stream of big-endian words and 4-character
// markers ("BASE", per event box "EVEN" .. "even", per actor "ACTR" .. "actr" followed, for an
// actor with an automaton, by "AUTM" .. "autm", a "WEAP" .. "weap" per weapon and "PLYR" .. "plyr"
// when it has a player, then "base"), and the level's and actors' own memory-card methods.
//
// A load reads the whole save from the stream's read position and checks it against the level
// before it changes anything: the save must hold exactly this level's event boxes and actors,
// with model indexes of this level and automaton states 0..14; otherwise one line and nothing
// changes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/vk_consolsink.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_baseintern.h"
#include "game/vk_eventbox.h"
#include "game/vk_player.h"
#include "game/vk_weapon.h"

using namespace vk_baseintern;

namespace {

// One stream shared by all levels, borrowed from the caller: nothing here opens or closes it, so
// it must outlive its use or be replaced through vk_base_setmemorycardstream. Both save and load
// refuse to run while it is null.
vk_tstream *cardstream = nullptr;

// Staging copy of one actor slot. Saving fills it and then writes it field by field; loading fills
// one per slot and touches the actors after the whole save has passed its checks.
struct actorstate {
  float pos[3];
  int32_t ang[3];
  int32_t modelindex;
  int32_t display;
  int32_t headang[3];
  float cylinder[2];
  int32_t col2d, col3d, colactor;
};

// An automaton's block with its weapons' and its player's.
struct automatstate {
  int32_t ang[3];
  int32_t enabled, state;
  float life;
  int32_t agressive;
  float headstandardheight, visibilityradius;
  float walk[4], run[4];
  float runlimit, power;
  int32_t currentweapon;
  std::vector<std::pair<int32_t, int32_t>> weapons;  // projectiles, enabled
  int32_t playerenabled;
};

// The automaton's speeds in the card's order: forward, down, left, right.
float (*const walkget[4])(vk_tautomat *) = {vk_automat_getspeedwalk, vk_automat_getspeedwalkdown,
                                            vk_automat_getspeedwalkleft, vk_automat_getspeedwalkright};
// Must keep the order of walkget: walk[i] is written with walkget[i] and restored with walkset[i],
// so a swapped entry would exchange two speeds without any check noticing.
void (*const walkset[4])(vk_tautomat *, float) = {vk_automat_setspeedwalk, vk_automat_setspeedwalkdown,
                                                  vk_automat_setspeedwalkleft, vk_automat_setspeedwalkright};
float (*const runget[4])(vk_tautomat *) = {vk_automat_getspeedrun, vk_automat_getspeedrundown,
                                           vk_automat_getspeedrunleft, vk_automat_getspeedrunright};
// Paired with runget by index in the same way.
void (*const runset[4])(vk_tautomat *, float) = {vk_automat_setspeedrun, vk_automat_setspeedrundown,
                                                 vk_automat_setspeedrunleft, vk_automat_setspeedrunright};

// Highest state a load accepts, itself included.
enum { lastautomatstate = 14 };

// The weapon and player modules' own operations.
void weaponenable(vk_tweapon *w, int on) {
  if (on) vk_weapon_enable(w);
  else vk_weapon_disable(w);
}
void playerenable(vk_tplayer *p, int on) {
  if (on) vk_player_enable(p);
  else vk_player_disable(p);
}
const vk_tbasecardhooks standins = {vk_weapon_getnbproj, vk_weapon_setnbproj, vk_weapon_isenabled,
                                    weaponenable,        vk_player_isenabled, playerenable};
// A working copy, so that the defaults stay intact for a reset with null hooks.
vk_tbasecardhooks cardhooks = standins;

struct boxstate {
  int32_t enabled;
  float pos[3];
};

// Reads the save from a copy of its bytes; any shortfall or wrong marker fails the whole read.
struct reader {
  // Borrowed view of the stream's buffer; the stream's own position does not move while this
  // reads.
  const uint8_t *bytes;
  int size, pos;
  bool ok = true;
  // Tests that n bytes are left but does not consume them. Once ok is false it stays false, so
  // callers can read a whole block and check once at the end. Comparing with size - pos avoids the
  // overflow that pos + n could have.
  bool take(int n) {
    if (!ok || n > size - pos) ok = false;
    return ok;
  }
  // Gives 0 without advancing when the bytes run out, so a 0 means something only while ok holds.
  int32_t word() {
    if (!take(4)) return 0;
    const uint8_t *b = bytes + pos;
    pos += 4;
    // Bytes 00 00 01 02 give 258 and FF FF FF FF give -1. The casts come before the shifts because
    // a first byte of 128 or more would overflow a signed int when shifted by 24.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                static_cast<uint32_t>(b[2]) << 8 | b[3]);
  }
  // Reuses the word's bits as a float rather than converting its value: 3F 80 00 00 gives 1.0.
  float real() {
    int32_t w = word();
    float f;
    memcpy(&f, &w, sizeof f);
    return f;
  }
  // A mismatch leaves pos where it was and fails the read; a match steps over the four characters.
  bool marker(const char *name) {
    if (!take(4)) return false;
    if (memcmp(bytes + pos, name, 4) != 0) ok = false;
    else pos += 4;
    return ok;
  }
};

void refuse(const char *operation, const char *why) {
  char line[vk_stringsize];
  snprintf(line, sizeof line, "%s() error: %s", operation, why);
  vk_winbox_printconsol(line);
}

// Treats an empty slot like an actor without an automaton. Save and load both decide through it
// whether an automaton block belongs at this place, which keeps the two in step.
vk_tautomat *automatof(vk_tactor *a) { return a ? vk_actor_getptrautomat(a) : nullptr; }

void writeautomat(vk_tstream *s, vk_tautomat *m) {
  int32_t ang[3] = {0, 0, 0};
  vk_automat_getang(m, &ang[0], &ang[1], &ang[2]);
  vk_stream_writechunck(s, "AUTM");
  for (int32_t v : ang) vk_stream_writeint(s, v);
  vk_stream_writeint(s, vk_automat_isenabled(m));
  vk_stream_writeint(s, vk_automat_getstate(m));
  vk_stream_writefloat(s, vk_automat_getlife(m));
  vk_stream_writeint(s, vk_automat_getflagagressive(m));
  vk_stream_writefloat(s, vk_automat_getheadstandardheight(m));
  vk_stream_writefloat(s, vk_automat_getvisibilityradius(m));
  for (auto get : walkget) vk_stream_writefloat(s, get(m));
  for (auto get : runget) vk_stream_writefloat(s, get(m));
  vk_stream_writefloat(s, vk_automat_getrunlimit(m));
  vk_stream_writefloat(s, vk_automat_getpower(m));
  vk_stream_writeint(s, vk_automat_getcurrentweapon(m));
  vk_stream_writechunck(s, "autm");
  // The number of weapons is not written. A load goes by the count of the level's own automaton,
  // so a differing count shows up as a wrong marker at the next block.
  for (int w = 0, n = vk_automat_getnbweapon(m); w < n; w++) {
    vk_tweapon *weapon = vk_automat_getindexedweapon(m, w);
    vk_stream_writechunck(s, "WEAP");
    vk_stream_writeint(s, cardhooks.weapongetnbproj(weapon));
    vk_stream_writeint(s, cardhooks.weaponisenabled(weapon));
    vk_stream_writechunck(s, "weap");
  }
  if (vk_tplayer *p = vk_automat_getptrplayer(m)) {
    vk_stream_writechunck(s, "PLYR");
    vk_stream_writeint(s, cardhooks.playerisenabled(p));
    vk_stream_writechunck(s, "plyr");
  }
}

// Reads the blocks the level's automaton has: its weapons' count and its player are this
// level's.
void readautomat(reader &r, vk_tautomat *m, automatstate &st) {
  r.marker("AUTM");
  for (int32_t &v : st.ang) v = r.word();
  st.enabled = r.word();
  st.state = r.word();
  st.life = r.real();
  st.agressive = r.word();
  st.headstandardheight = r.real();
  st.visibilityradius = r.real();
  for (float &v : st.walk) v = r.real();
  for (float &v : st.run) v = r.real();
  st.runlimit = r.real();
  st.power = r.real();
  st.currentweapon = r.word();
  r.marker("autm");
  // Checked here, before anything is restored, so that a bad state refuses the load as a whole.
  if (st.state < 0 || st.state > lastautomatstate) r.ok = false;
  int n = vk_automat_getnbweapon(m);
  // With 3 weapons -1 to 2 pass; with none, -1 and 0 do.
  if (st.currentweapon < -1 || st.currentweapon >= (n > 0 ? n : 1)) r.ok = false;
  // Stops at the first failure, so a broken save does not add empty entries.
  for (int w = 0; w < n && r.ok; w++) {
    r.marker("WEAP");
    int32_t nbproj = r.word(), enabled = r.word();
    r.marker("weap");
    st.weapons.emplace_back(nbproj, enabled);
  }
  // The player block is expected when this level's automaton has a player; otherwise playerenabled
  // keeps its initial 0 and goes unused.
  if (vk_automat_getptrplayer(m)) {
    r.marker("PLYR");
    st.playerenabled = r.word();
    r.marker("plyr");
  }
}

// Runs after the complete save has been accepted. The weapons vector was filled by this
// automaton's own weapon count, so its indexes match those of vk_automat_getindexedweapon.
void restoreautomat(vk_tautomat *m, const automatstate &st) {
  vk_automat_setang(m, st.ang[0], st.ang[1], st.ang[2]);
  if (st.enabled) vk_automat_enable(m);
  else vk_automat_disable(m);
  vk_automat_setstate(m, st.state);
  vk_automat_setlife(m, st.life);
  if (st.agressive) vk_automat_setflagagressive(m);
  else vk_automat_resetflagagressive(m);
  vk_automat_setheadstandardheight(m, st.headstandardheight);
  vk_automat_setvisibilityradius(m, st.visibilityradius);
  for (int i = 0; i < 4; i++) walkset[i](m, st.walk[i]);
  for (int i = 0; i < 4; i++) runset[i](m, st.run[i]);
  vk_automat_setrunlimit(m, st.runlimit);
  vk_automat_setpower(m, st.power);
  vk_automat_setcurrentweapon(m, st.currentweapon);
  for (size_t w = 0; w < st.weapons.size(); w++) {
    vk_tweapon *weapon = vk_automat_getindexedweapon(m, static_cast<int>(w));
    cardhooks.weaponsetnbproj(weapon, st.weapons[w].first);
    cardhooks.weaponenable(weapon, st.weapons[w].second);
  }
  if (vk_tplayer *p = vk_automat_getptrplayer(m)) cardhooks.playerenable(p, st.playerenabled);
}

}  // namespace

// Null restores all the defaults. Otherwise a null entry leaves the hook now in force, not the
// default, so partial tables add up: one call giving weaponenable and a later one giving
// playerenable leave both replaced.
void vk_base_setcardhooks(const vk_tbasecardhooks *hooks) {
  if (hooks == nullptr) {
    cardhooks = standins;
    return;
  }
  if (hooks->weapongetnbproj) cardhooks.weapongetnbproj = hooks->weapongetnbproj;
  if (hooks->weaponsetnbproj) cardhooks.weaponsetnbproj = hooks->weaponsetnbproj;
  if (hooks->weaponisenabled) cardhooks.weaponisenabled = hooks->weaponisenabled;
  if (hooks->weaponenable) cardhooks.weaponenable = hooks->weaponenable;
  if (hooks->playerisenabled) cardhooks.playerisenabled = hooks->playerisenabled;
  if (hooks->playerenable) cardhooks.playerenable = hooks->playerenable;
}

void vk_base_setmemorycardstream(vk_tstream *stream) { cardstream = stream; }
vk_tstream *vk_base_getmemorycardstream() { return cardstream; }

// Writes at the stream's current position and returns 0, or -1 without a level or stream. Markers
// included, a box takes 24 bytes, an actor 72, an automaton 88, a weapon 16 and a player 12. One
// box and two actors, the first with an automaton, two weapons and a player, make 4 + 24 + 72 + 88
// + 32 + 12 + 72 + 4 = 308 bytes.
int vk_base_memorycardsave(vk_tbase *base) {
  if (base == nullptr) return -1;
  vk_tstream *s = cardstream;
  if (s == nullptr) {
    refuse("vk_base_memorycardsave", "no memory card stream!");
    return -1;
  }
  vk_stream_writechunck(s, "BASE");
  for (int i = 0, n = vk_base_getnbeventbox(base); i < n; i++) {
    vk_teventbox *box = vk_base_getindexedeventbox(base, i);
    float p[3] = {0, 0, 0};
    vk_eventbox_getpos(box, &p[0], &p[1], &p[2]);
    vk_stream_writechunck(s, "EVEN");
    vk_stream_writeint(s, vk_eventbox_isenabled(box));
    for (float v : p) vk_stream_writefloat(s, v);
    vk_stream_writechunck(s, "even");
  }
  for (int i = 0; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    actorstate st{};
    if (a) {
      memcpy(st.pos, a->pos, sizeof st.pos);
      memcpy(st.ang, a->ang, sizeof st.ang);
      st.modelindex = vk_actor_getmodelindex(a);
      st.display = (a->flags & vk_actor_flagdisplay) ? 1 : 0;
      memcpy(st.headang, a->headang, sizeof st.headang);
      vk_actor_getcolcylinder(a, &st.cylinder[0], &st.cylinder[1]);
      st.col2d = vk_actor_iscollision2d(a);
      st.col3d = vk_actor_iscollision3d(a);
      st.colactor = vk_actor_iscollisionactor(a);
    } else {
      // An empty slot still gets a full block, zeros with model -1, so that the n-th actor block
      // belongs to the n-th slot when loading.
      st.modelindex = -1;
    }
    vk_stream_writechunck(s, "ACTR");
    for (float v : st.pos) vk_stream_writefloat(s, v);
    for (int32_t v : st.ang) vk_stream_writeint(s, v);
    vk_stream_writeint(s, st.modelindex);
    vk_stream_writeint(s, st.display);
    for (int32_t v : st.headang) vk_stream_writeint(s, v);
    for (float v : st.cylinder) vk_stream_writefloat(s, v);
    vk_stream_writeint(s, st.col2d);
    vk_stream_writeint(s, st.col3d);
    vk_stream_writeint(s, st.colactor);
    vk_stream_writechunck(s, "actr");
    if (vk_tautomat *m = automatof(a)) writeautomat(s, m);
  }
  vk_stream_writechunck(s, "base");
  return 0;
}

// Works in two passes: the first reads everything into vectors and gathers failures in the reader,
// the second applies them. Any new check belongs in the first pass, since past the refusal below
// there is no way to undo a half-restored level.
int vk_base_memorycardload(vk_tbase *base) {
  if (base == nullptr) return -1;
  vk_tstream *s = cardstream;
  if (s == nullptr) {
    refuse("vk_base_memorycardload", "no memory card stream!");
    return -1;
  }
  int size = vk_stream_getsize(s), start = vk_stream_getpos(s);
  // A position outside the stream becomes its end, so no bytes are left, the first marker fails
  // and the load is refused. It also keeps size - pos from going negative in the reader.
  if (start < 0 || start > size) start = size;
  reader r{static_cast<const uint8_t *>(vk_stream_getbuffer(s)), size, start};
  if (r.bytes == nullptr) r.ok = false;
  int nbbox = vk_base_getnbeventbox(base), nbmodel = vk_base_getnbmodel(base);
  std::vector<boxstate> boxes(static_cast<size_t>(nbbox));
  std::vector<actorstate> actors(static_cast<size_t>(base->nbactor));
  std::vector<automatstate> automats(static_cast<size_t>(base->nbactor));
  r.marker("BASE");
  for (boxstate &b : boxes) {
    r.marker("EVEN");
    b.enabled = r.word();
    for (float &v : b.pos) v = r.real();
    r.marker("even");
  }
  for (size_t i = 0; i < actors.size(); i++) {
    actorstate &a = actors[i];
    r.marker("ACTR");
    for (float &v : a.pos) v = r.real();
    for (int32_t &v : a.ang) v = r.word();
    a.modelindex = r.word();
    a.display = r.word();
    for (int32_t &v : a.headang) v = r.word();
    for (float &v : a.cylinder) v = r.real();
    a.col2d = r.word();
    a.col3d = r.word();
    a.colactor = r.word();
    r.marker("actr");
    // -1 stands for no model; with 3 models, -1 to 2 are accepted.
    if (a.modelindex < -1 || a.modelindex >= nbmodel) r.ok = false;
    if (vk_tautomat *m = automatof(base->actor.get()[i])) readautomat(r, m, automats[i]);
  }
  // A save of a level with more actors, or with other automaton blocks, ends somewhere else.
  r.marker("base");
  if (!r.ok) {
    refuse("vk_base_memorycardload", "the save does not fit this level!");
    return -1;
  }
  for (int i = 0; i < nbbox; i++) {
    vk_teventbox *box = vk_base_getindexedeventbox(base, i);
    const boxstate &b = boxes[static_cast<size_t>(i)];
    if (b.enabled) vk_eventbox_enable(box);
    else vk_eventbox_disable(box);
    vk_eventbox_setpos(box, b.pos[0], b.pos[1], b.pos[2]);
  }
  for (int i = 0; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    // The slot's block was read to keep the stream in step, but there is no actor to receive it.
    if (a == nullptr) continue;
    const actorstate &st = actors[static_cast<size_t>(i)];
    // The position with its previous and collision positions reset to it.
    memcpy(a->pos, st.pos, sizeof a->pos);
    memcpy(a->previouspos, st.pos, sizeof a->previouspos);
    memcpy(a->colpos, st.pos, sizeof a->colpos);
    memcpy(a->ang, st.ang, sizeof a->ang);
    // With -1 the actor keeps the model it has now.
    if (st.modelindex >= 0) vk_actor_setmodelindex(base, a, st.modelindex);
    // Changes this one bit and leaves the actor's other flags as they are in the running level.
    if (st.display) a->flags |= vk_actor_flagdisplay;
    else a->flags &= ~static_cast<uint32_t>(vk_actor_flagdisplay);
    memcpy(a->headang, st.headang, sizeof a->headang);
    vk_actor_setcolcylinder(a, st.cylinder[0], st.cylinder[1]);
    if (st.col2d) vk_actor_enablecollision2d(a);
    else vk_actor_disablecollision2d(a);
    if (st.col3d) vk_actor_enablecollision3d(a);
    else vk_actor_disablecollision3d(a);
    if (st.colactor) vk_actor_enablecollisionactor(a);
    else vk_actor_disablecollisionactor(a);
    if (vk_tautomat *m = automatof(a)) restoreautomat(m, automats[static_cast<size_t>(i)]);
  }
  // Moves the stream just past the closing marker, so saves written one after another can be
  // loaded in turn. A refused load leaves the position where it was.
  vk_stream_setpos(s, r.pos);
  return 0;
}

namespace {

// Runs the level's save or load label first, then those of the actors that have a pimclass. It
// makes no direct call to vk_base_memorycardsave or vk_base_memorycardload.
void runsequence(vk_tbase *base, bool save) {
  refusenotinstalled(base);  // reported; an existing base's methods still run
  if (base == nullptr) return;
  runlabel(base->baseclass, save ? base->memorycardsavelabel : base->memorycardloadlabel, -1, nullptr);
  // The count and the slot are read afresh on each turn, so a change that a label makes to the
  // actor list is taken into account.
  for (int i = 0; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    if (a && a->pimclass) runactorlabel(a, save ? a->memorycardsavelabel : a->memorycardloadlabel, -1, false);
  }
}

}  // namespace

void vk_base_savesequence(vk_tbase *base) { runsequence(base, true); }
void vk_base_loadsequence(vk_tbase *base) { runsequence(base, false); }
