// Automatons: the record, the module's globals (hooks, handler tables, message identifier, family
// table, the live automatons), creation and release, the binding to an actor with its settings,
// the group animations and the weapon list.
#include "game/vk_automat.h"

#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "game/vk_automatprivate.h"

// ---------------------------------------------------------------------------------------------
// Hooks

namespace {

// Neutral answers for hooks nobody has supplied. Those with output pointers still write them, so a
// caller that passes uninitialised locals reads zeros rather than garbage.
void *nobase() { return nullptr; }
int noint() { return 0; }
vk_tactor *noactor(int) { return nullptr; }
void zeros3(float *x, float *y, float *z) { *x = *y = *z = 0; }
int linked(int, int) { return 1; }
vk_tpathfind *nopathfind(const char *) { return nullptr; }
// Lookups that yield an index answer -1, since 0 is a usable index.
int nomodel(const char *) { return -1; }
void *noclass(const char *) { return nullptr; }
int nohit(int, float, float, float, float, float, float, float, int) { return 0; }
vk_tautomat *noautomat(vk_tactor *) { return nullptr; }
void nosetautomat(vk_tactor *, vk_tautomat *) {}
vk_tfield *nofield(vk_tactor *) { return nullptr; }
void actorzeros(vk_tactor *, float *x, float *y, float *z) { *x = *y = *z = 0; }
void actornormal(vk_tactor *, float *x, float *y, float *z) { *x = 0, *y = -1, *z = 0; }
void nosetpos(vk_tactor *, float, float, float) {}
void angzeros(vk_tactor *, int *x, int *y, int *z) { *x = *y = *z = 0; }
void nosetang(vk_tactor *, int, int, int) {}
void nointerpolang(vk_tactor *, int, int, int, int) {}
int actorzero(vk_tactor *) { return 0; }
int actorone(vk_tactor *) { return 1; }
int actorminus(vk_tactor *) { return -1; }
void noflag(vk_tactor *, int) {}
int nocollision(vk_tactor *, vk_tactor *) { return 0; }
void nomove(vk_tactor *, float, float, float) {}
void notestcol2d(vk_tactor *, int, float, float, float) {}
float nodistance(vk_tactor *, vk_tactor *) { return 0; }
void noangdelta(vk_tactor *, vk_tactor *, int *a, int *b, int *c, int *d) { *a = *b = *c = *d = 0; }
int unseen(vk_tactor *, vk_tactor *, float, float, int, float, float, float, int, int) { return 0; }
void nosound(vk_tactor *, const char *, int, int, float, int) {}
int nogroupname(vk_tactor *, const char *) { return -1; }
int nogroupanim(vk_tactor *, int) { return -1; }
void nonextanim(vk_tactor *, int) {}
void *nomessage(vk_tactor *, int *, int *, int *) { return nullptr; }
int nopop(vk_tactor *, int) { return -1; }
void nofree(vk_tactor *, int) {}
void *nopush(vk_tactor *, int, int, int) { return nullptr; }
void nowriteint(void *, int, int) {}
void nowritefloat(void *, int, float) {}
void nowritevoid(void *, int, void *) {}
int noplayerenabled(vk_tplayer *) { return 0; }
void nofreeplayer(vk_tplayer *) {}
void nocreateplayer(vk_tactor *) {}
vk_tweapon *noweapon() { return nullptr; }
void noweaponop(vk_tweapon *) {}
void noweaponname(vk_tweapon *, const char *) {}
const char *weaponnoname(vk_tweapon *) { return ""; }
void noweaponautomat(vk_tweapon *, vk_tautomat *) {}
void noweaponactor(vk_tweapon *, vk_tactor *) {}
void noweaponkeys(vk_tweapon *, const vk_tautomatweaponkeys *) {}
int noprojectile(vk_tweapon *) { return 0; }
void nofire(vk_tweapon *, float, float, float, int, int, int) {}
int noreadint(void *, int) { return 0; }
float noreadfloat(void *, int) { return 0; }
void *noreadvoid(void *, int) { return nullptr; }
void noactorop(vk_tactor *) {}
void noaddang(vk_tactor *, int, int, int) {}
void nopointdelta(vk_tactor *, float, float, float, int *a, int *b, int *c, int *d) { *a = *b = *c = *d = 0; }
void noplayerop(vk_tplayer *) {}

// Filled by position, so the order must follow the member order of vk_tautomathooks. One function
// serves several members where the signature and the neutral answer agree, as actorzero and
// actorzeros do. A member added in the middle of the struct needs its entry at the same place
// here.
const vk_tautomathooks standins = {
    nobase,        noint,          noactor,        zeros3,        linked,          nopathfind,     nomodel,
    noclass,       nohit,          noautomat,      nosetautomat,  nofield,         actorzeros,     nosetpos,
    actorzeros,    actorzeros,     actornormal,    angzeros,      nosetang,        nointerpolang,  actorzero,
    actorzero,     actorone,       noflag,         actorzero,     actorminus,      nocollision,    nomove,
    notestcol2d,   nodistance,     nodistance,     noangdelta,    unseen,          nosound,        nogroupname,
    actorzero,     nogroupanim,    nonextanim,     actorzero,     nomessage,       nopop,          nofree,
    nopush,        nowriteint,     nowritefloat,   nowritevoid,   noplayerenabled, nofreeplayer,   nocreateplayer,
    noweapon,      noweaponop,     noweaponname,   weaponnoname,  noweaponautomat, noweaponactor,  noweaponkeys,
    noweaponop,    noweaponop,     noprojectile,   nofire,          noreadint,      noreadfloat,    noreadvoid,
    actorzeros,    noactorop,      noaddang,       nopointdelta,    noactorop,      noactorop,      noplayerop,
};

template <typename F>
void take(F &slot, F given, F standin) {
  slot = given ? given : standin;
}

}  // namespace

vk_tautomathooks vk_automatprivate_hooks = standins;

void vk_automat_sethooks(const vk_tautomathooks *hooks) {
  const vk_tautomathooks none = {};
  const vk_tautomathooks &h = hooks ? *hooks : none;
  vk_tautomathooks &g = vk_automatprivate_hooks;
#define VK_AUTOMAT_TAKE(member) take(g.member, h.member, standins.member);
  // The member list comes from the VK_AUTOMAT_HOOKS macro, which applies the take to each name it
  // holds. A hook missing from that list would keep its old value here.
  VK_AUTOMAT_HOOKS(VK_AUTOMAT_TAKE)
#undef VK_AUTOMAT_TAKE
}

// ---------------------------------------------------------------------------------------------
// Handler tables and the message identifier

namespace {

// Last resort for a state with neither a supplied nor a built-in handler; the automaton simply
// stays in that state.
void standinstate(vk_tautomat *) {}

// Until a handler of its own exists a message is taken off the queue unhandled.
int standinmessage(vk_tautomat *automat, void *) {
  // The message is found by the shared identifier and not by the second argument, so
  // vk_automat_setmessageid must have been called for this message before its handler runs.
  vk_automatprivate_hooks.popmessage(automat->actor, vk_automat_getmessageid());
  return 0;
}

// The two source tables hold what the caller supplied, with null for entries left alone. The other
// two hold the resolved handlers, which have no null entries once fillhandlers has run. Keeping
// them apart lets an override be withdrawn later and the built-in handler come back.
vk_tautomatstatehandler g_statesource[vk_automat_numstate];
vk_tautomatmessagehandler g_messagesource[vk_automatmessage_number];
vk_tautomatstatehandler g_statetable[vk_automat_numstate];
vk_tautomatmessagehandler g_messagetable[vk_automatmessage_number];
// One value for the whole module, not one per automaton: it describes the message being handled at
// the moment.
int g_messageid = 0;

void fillhandlers() {
  for (int i = 0; i < vk_automat_numstate; i++)
    g_statetable[i] = g_statesource[i] ? g_statesource[i]
                      : vk_automatprivate_states[i] ? vk_automatprivate_states[i]
                                                    : standinstate;
  for (int i = 0; i < vk_automatmessage_number; i++)
    g_messagetable[i] = g_messagesource[i] ? g_messagesource[i]
                        : vk_automatprivate_messages[i] ? vk_automatprivate_messages[i]
                                                        : standinmessage;
}

}  // namespace

// Copies the entries, so the caller's arrays may go away afterwards. Each array must have the full
// vk_automat_numstate or vk_automatmessage_number entries. A null array withdraws the earlier
// overrides of that kind.
void vk_automat_sethandlers(const vk_tautomatstatehandler *states, const vk_tautomatmessagehandler *messages) {
  for (int i = 0; i < vk_automat_numstate; i++) g_statesource[i] = states ? states[i] : nullptr;
  for (int i = 0; i < vk_automatmessage_number; i++) g_messagesource[i] = messages ? messages[i] : nullptr;
  // Tables already filled take the new handlers at once.
  if (g_statetable[0] != nullptr) fillhandlers();
}

// Null means a state out of range, or that no automaton has been created yet and the table is
// still empty. Callers must test for it before calling the result.
vk_tautomatstatehandler vk_automat_getstatehandler(int state) {
  return state >= 0 && state < vk_automat_numstate ? g_statetable[state] : nullptr;
}

// Follows the same rule as the state lookup: null for a type out of range or before the first
// fill.
vk_tautomatmessagehandler vk_automat_getmessagehandler(int type) {
  return type >= 0 && type < vk_automatmessage_number ? g_messagetable[type] : nullptr;
}

int vk_automat_getmessageid() { return g_messageid; }
void vk_automat_setmessageid(int id) { g_messageid = id; }

// ---------------------------------------------------------------------------------------------
// Family table: n rows of n flags in one block.

namespace {

// Also the row length of g_family, so the count and the block must change together or the index
// arithmetic reads the wrong cells.
int g_nbfamily = 0;
// The cell for a pair is family * g_nbfamily + targetfamily. The relation is directed: what family
// 0 holds about family 1 is a different cell from what 1 holds about 0.
int32_t *g_family = nullptr;

}  // namespace

// Adds one family and returns its index. Changing the row length moves the old cells, so the table
// is rebuilt rather than extended. Growing from 2 to 3 families, the flag of (1, 0) moves from
// cell 1*2+0 = 2 to cell 1*3+0 = 3.
int vk_automat_insertfamily() {
  int n = g_nbfamily + 1;
  // Four bytes for each int32_t flag. The block comes back cleared, so the new row and the new
  // column start at 0 and only the old square needs copying.
  int32_t *table = static_cast<int32_t *>(vk_mem_clearalloc(n * n * 4, VK_HERE));
  for (int f = 0; f < g_nbfamily; f++)
    for (int g = 0; g < g_nbfamily; g++) table[f * n + g] = g_family[f * g_nbfamily + g];
  vk_mem_dealloc(g_family, VK_HERE);
  g_family = table;
  // The old count is the index of the family just added: the first call returns 0 and leaves a
  // count of 1.
  return g_nbfamily++;
}

// Setting the count to zero makes the flag functions reject any index, so they do not touch the
// released block. The family numbers stored in automatons are left as they are.
void vk_automat_freefamily() {
  vk_mem_dealloc(g_family, VK_HERE);
  g_family = nullptr;
  g_nbfamily = 0;
}

int vk_automat_getnbfamily() { return g_nbfamily; }

// A pair outside the table reads as 0, the same as a pair whose flag was never set.
int vk_automat_getfamilyflag(int family, int targetfamily) {
  if (family < 0 || family >= g_nbfamily || targetfamily < 0 || targetfamily >= g_nbfamily) return 0;
  return g_family[family * g_nbfamily + targetfamily];
}

// A pair outside the table is ignored; the table does not grow here, only in
// vk_automat_insertfamily.
void vk_automat_setfamilyflag(int family, int targetfamily, int flag) {
  if (family < 0 || family >= g_nbfamily || targetfamily < 0 || targetfamily >= g_nbfamily) return;
  g_family[family * g_nbfamily + targetfamily] = flag;
}

// ---------------------------------------------------------------------------------------------
// The live automatons: free refuses anything else, so a second free of one record is caught.

namespace {

int g_nblive = 0;
// An untyped reference because the vk_array functions handle cells by size. The cells are
// vk_ref<vk_tautomat>, and code that reads them casts back to that type.
vk_ref<void> g_live;

// Searches by comparing pointers and never looks inside the record, which is why it can be asked
// about an automaton that has already been released. Returns -1 when the pointer is not in the
// list.
int liveindex(vk_tautomat *automat) {
  vk_ref<vk_tautomat> *cells = static_cast<vk_ref<vk_tautomat> *>(g_live.get());
  for (int i = 0; i < g_nblive; i++)
    if (cells[i] == automat) return i;
  return -1;
}

}  // namespace

int vk_automatprivate_islive(vk_tautomat *automat) { return automat != nullptr && liveindex(automat) >= 0; }

// ---------------------------------------------------------------------------------------------
// Creation and release

vk_tautomat *vk_automat_new() {
  if (vk_automatprivate_hooks.getinstalledbase() == nullptr) {
    vk_sys_interrupt("Error, base is not installed!", VK_HERE);
    return nullptr;
  }
  // Done at each creation, so the handler tables are complete before there is an automaton to run
  // them. Later changes go through vk_automat_sethandlers, which refills them.
  fillhandlers();
  // Cleared memory gives the fields not set below their start values: null actor, player, target
  // and weapon list, no flags, and a reference count of 0, which stands for one owner.
  vk_tautomat *a = static_cast<vk_tautomat *>(vk_mem_clearalloc(sizeof(vk_tautomat), VK_HERE));
  // These defaults apply to an automaton whose actor has no field. With a field, readkeys replaces
  // many of them, and its own defaults can differ: speedwalk is 0.1 here but 0.2 there when the
  // key is absent.
  a->firstlife = 255.0f;
  a->life = 255.0f;
  a->targetdistance2d = 1000.0f;
  a->targetdistance3d = 1000.0f;
  a->headheight = -180.0f;
  // Above the feet, as the key, the eyes, the player and the camera have it.
  a->headstandardheight = -180.0f;
  a->visibilityradius = 1.0f;
  a->speedwalk = a->speedwalkdown = a->speedwalkleft = a->speedwalkright = 0.1f;
  a->speedrun = a->speedrundown = a->speedrunleft = a->speedrunright = 0.5f;
  a->runlimit = 32768.0f;
  a->power = 10.0f;
  a->colsphere = 40.0f;
  a->colcylinder = 10.0f;
  a->colposition = -80.0f;
  a->distancetargetfight = 200.0f;
  a->distancetargetdetectmin = 200.0f;
  a->distancetargetdetectmax = 2000.0f;
  a->visionanglemax = 1536;
  a->distancetargetlost = 5000.0f;
  a->fireanglemax = 256;
  // Volume and pitch have no key in readkeys, so binding to an actor leaves these two values in
  // place; the sound distance below does have one.
  a->soundvolume = 255;
  a->soundpitch = 256;
  a->sounddistance = 2000.0f;
  // The returned cell lies inside the array, so it is filled at once, before another insertion
  // could move the block.
  vk_ref<vk_tautomat> *cell = static_cast<vk_ref<vk_tautomat> *>(
      vk_array_insertcellend(&g_nblive, &g_live, sizeof(vk_ref<vk_tautomat>), VK_HERE));
  *cell = a;
  return a;
}

// The release needs no base. The family table goes with the last live automaton.
void vk_automat_free(vk_tautomat *automat) {
  // Gives up one reference and releases the record with the last. The order below matters: what
  // hangs on the automaton goes first, while the record is still valid and listed, then the
  // references to it, and the memory last.
  if (automat == nullptr) return;
  int live = liveindex(automat);
  if (live < 0) {
    vk_winbox_printconsol("vk_automat_free() error: not an automaton, or already released.");
    return;
  }
  // The count holds the extra references, so a new automaton stands at 0 and one free takes it to
  // -1, which releases it. After one vk_automat_addref it stands at 1: the first free leaves 0 and
  // returns, the second releases.
  automat->ref--;
  if (automat->ref >= 0) return;
  vk_automat_freeweapon(automat);
  const vk_tautomathooks &h = vk_automatprivate_hooks;
  if (automat->player) h.freeplayer(automat->player);
  automat->player = nullptr;
  // The actor may have been given another automaton since, so its link is cleared only if it still
  // leads to this one.
  if (automat->actor && h.getautomat(automat->actor) == automat) h.setautomat(automat->actor, nullptr);
  if (automat->parentclass) {
    // The pointer and its callback are copied out and cleared before the call, so code run by the
    // callback that asks this automaton for its parent gets null rather than an object being
    // destroyed.
    vk_tdeleteparentclass release = automat->deleteparentclass;
    void *parent = automat->parentclass;
    automat->parentclass = nullptr;
    automat->deleteparentclass = nullptr;
    if (release) release(parent);
  }
  // Every other automaton that held this one as its target lets it go.
  vk_ref<vk_tautomat> *cells = static_cast<vk_ref<vk_tautomat> *>(g_live.get());
  for (int i = 0; i < g_nblive; i++)
    if (cells[i]->target == automat) cells[i]->target = nullptr;
  // The index is looked up again instead of reusing the one from the top, because the hooks and
  // the parent callback ran in between and may have changed the list.
  vk_array_deletecell(&g_nblive, &g_live, sizeof(vk_ref<vk_tautomat>), liveindex(automat), VK_HERE);
  vk_mem_dealloc(automat, VK_HERE);
  // With nobody left to use them, the list and the families go too. Families must therefore be
  // inserted again before the next automatons are given one.
  if (g_nblive == 0) {
    vk_array_free(&g_nblive, &g_live, VK_HERE);
    vk_automat_freefamily();
  }
}

// Drops the family table only. Automatons still alive remain valid and listed, but family flags
// read as 0 from here on.
void vk_automat_uninstall() { vk_automat_freefamily(); }

// Each call must be matched by one more vk_automat_free, otherwise the record is never released.
void vk_automat_addref(vk_tautomat *automat) {
  if (automat) automat->ref++;
}

// Returns the extra references, not the number of owners: 0 means a single owner, and a null
// automaton gives 0 as well.
int vk_automat_getref(vk_tautomat *automat) { return automat ? automat->ref : 0; }

void *vk_automat_getparentclass(vk_tautomat *automat) { return automat ? automat->parentclass.get() : nullptr; }

// The callback runs from the last vk_automat_free, and only if the parent pointer is not null. A
// null callback means the parent is not released with the automaton.
void vk_automat_setparentclass(vk_tautomat *automat, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (automat == nullptr) return;
  automat->parentclass = parentclass;
  automat->deleteparentclass = deleteparentclass;
}

vk_tactor *vk_automat_getptractor(vk_tautomat *automat) { return automat ? automat->actor.get() : nullptr; }
vk_tplayer *vk_automat_getptrplayer(vk_tautomat *automat) { return automat ? automat->player.get() : nullptr; }

// The last vk_automat_free hands this player to the freeplayer hook, so a player set here must not
// also be freed elsewhere without clearing the pointer first.
void vk_automat_setptrplayer(vk_tautomat *automat, vk_tplayer *player) {
  if (automat) automat->player = player;
}

// ---------------------------------------------------------------------------------------------
// Weapons

namespace {

vk_ref<vk_tweapon> *weapons(vk_tautomat *automat) { return vk_automatprivate_weapons(automat); }

}  // namespace

vk_tweapon *vk_automat_insertweapon(vk_tautomat *automat, const char *name) {
  if (automat == nullptr) return nullptr;
  const vk_tautomathooks &h = vk_automatprivate_hooks;
  vk_tweapon *w = h.newweapon();
  if (w == nullptr) return nullptr;
  vk_ref<vk_tweapon> *cell = static_cast<vk_ref<vk_tweapon> *>(
      vk_array_insertcellend(&automat->nbweapon, &automat->weapon, sizeof(vk_ref<vk_tweapon>), VK_HERE));
  *cell = w;
  h.setweaponname(w, name ? name : "");
  h.setweaponautomat(w, automat);
  return w;
}

// The weapon is freed before its cell is removed, since the cell is where its pointer is read
// from. The current weapon number is not adjusted, so it may afterwards mean another weapon or
// none.
void vk_automat_deleteweapon(vk_tautomat *automat, int numweapon) {
  if (automat == nullptr || numweapon < 0 || numweapon >= automat->nbweapon) return;
  vk_automatprivate_hooks.freeweapon(weapons(automat)[numweapon]);
  vk_array_deletecell(&automat->nbweapon, &automat->weapon, sizeof(vk_ref<vk_tweapon>), numweapon, VK_HERE);
}

// Frees the weapons one by one before the array, which holds the only pointers the automaton has
// to them. vk_automat_free relies on this, and it can also be called alone to disarm a live
// automaton.
void vk_automat_freeweapon(vk_tautomat *automat) {
  if (automat == nullptr) return;
  for (int i = 0; i < automat->nbweapon; i++) vk_automatprivate_hooks.freeweapon(weapons(automat)[i]);
  vk_array_free(&automat->nbweapon, &automat->weapon, VK_HERE);
}

int vk_automat_getnbweapon(vk_tautomat *automat) { return automat ? automat->nbweapon : 0; }

vk_tweapon *vk_automat_getindexedweapon(vk_tautomat *automat, int numweapon) {
  if (automat == nullptr || numweapon < 0 || numweapon >= automat->nbweapon) return nullptr;
  return weapons(automat)[numweapon];
}

// Names need not be unique: the first match in list order wins. Null when there is none.
vk_tweapon *vk_automat_getnamedweapon(vk_tautomat *automat, const char *name) {
  if (automat == nullptr) return nullptr;
  for (int i = 0; i < automat->nbweapon; i++)
    if (vk_str_cmpcase(vk_automatprivate_hooks.getweaponname(weapons(automat)[i]), name) == 0)
      return weapons(automat)[i];
  return nullptr;
}

int vk_automat_getweaponindex(vk_tautomat *automat, vk_tweapon *weapon) {
  if (automat == nullptr || weapon == nullptr) return -1;
  for (int i = 0; i < automat->nbweapon; i++)
    if (weapons(automat)[i] == weapon) return i;
  return -1;
}

int vk_automat_getcurrentweapon(vk_tautomat *automat) { return automat ? automat->currentweapon : 0; }

// A number outside the list is ignored and the earlier choice stays, so with an empty list nothing
// can be selected.
void vk_automat_setcurrentweapon(vk_tautomat *automat, int currentweapon) {
  if (automat && currentweapon >= 0 && currentweapon < automat->nbweapon) automat->currentweapon = currentweapon;
}

// A current weapon outside the list (after a deletion) counts as none.
int vk_automat_isarmed(vk_tautomat *automat) {
  if (automat == nullptr || automat->nbweapon <= 0) return 0;
  int c = automat->currentweapon;
  if (c < 0 || c >= automat->nbweapon) return 0;
  // Armed means having something to fire: a current weapon whose projectile count is 0 leaves the
  // automaton unarmed.
  return vk_automatprivate_hooks.getweaponnbproj(weapons(automat)[c]) != 0;
}

// ---------------------------------------------------------------------------------------------
// Settings

void vk_automat_sleep(vk_tautomat *automat) {
  // Only a living automaton that is awake falls asleep, so a dead one keeps its state. The target
  // is dropped so that waking does not resume an old pursuit.
  if (automat && automat->life > 0 && automat->state != vk_automat_statesleep) {
    automat->state = vk_automat_statesleep;
    automat->target = nullptr;
  }
}

void vk_automat_unsleep(vk_tautomat *automat) {
  // Waking leads to the wait state, whatever the automaton was doing before it slept. In other
  // states the call does nothing.
  if (automat && automat->life > 0 && automat->state == vk_automat_statesleep) automat->state = vk_automat_statewait;
}

int vk_automat_issleeping(vk_tautomat *automat) {
  return automat && automat->life > 0 && automat->state == vk_automat_statesleep;
}

void vk_automat_setfamily(vk_tautomat *automat, int family) {
  // The family must already exist in the table. While the table is empty even 0 is refused, and
  // the field keeps its earlier value.
  if (automat && family >= 0 && family < g_nbfamily) automat->family = family;
}

void vk_automat_setarearadius(vk_tautomat *automat, float radius) {
  if (automat) automat->arearadius = radius < 0 ? 0 : radius;
}

void vk_automat_setautosleepdistance(vk_tautomat *automat, float distance) {
  if (automat) automat->autosleepdistance = distance < 0 ? 0 : distance;
}

// Sets the starting life and the current life together, so calling it on a wounded automaton also
// restores it.
void vk_automat_setfirstlife(vk_tautomat *automat, float firstlife) {
  if (automat == nullptr) return;
  automat->firstlife = firstlife;
  automat->life = firstlife;
}

// The 0 for bad arguments is also a valid animation number, whereas a slot without an animation
// holds -1.
int vk_automat_getgroupanim(vk_tautomat *automat, int numgroupanim) {
  if (automat == nullptr || numgroupanim < 0 || numgroupanim >= vk_automatgroupanim_number) return 0;
  return automat->groupanim[numgroupanim];
}

void vk_automat_setgroupanim(vk_tautomat *automat, int numgroupanim, int numanim) {
  if (automat == nullptr || numgroupanim < 0 || numgroupanim >= vk_automatgroupanim_number) return;
  // The upper limit comes from the bound actor. With 5 group animations the values -1 to 4 are
  // accepted; without an actor the limit is 0, so only -1, meaning no animation, gets through.
  int n = automat->actor ? vk_automatprivate_hooks.getnbgroupanim(automat->actor) : 0;
  if (numanim >= -1 && numanim < n) automat->groupanim[numgroupanim] = numanim;
}

void vk_automat_setang(vk_tautomat *automat, int angx, int angy, int angz) {
  if (automat == nullptr) return;
  // The goal angles take the same values, otherwise the automaton would still have a turn pending
  // towards its old goal.
  automat->angx = automat->goalangx = angx;
  automat->angy = automat->goalangy = angy;
  automat->angz = automat->goalangz = angz;
  if (automat->actor) vk_automatprivate_hooks.setang(automat->actor, angx, angy, angz);
}

// The three output pointers must be valid even for a null automaton, for which zeros are written.
void vk_automat_getang(vk_tautomat *automat, int *angx, int *angy, int *angz) {
  *angx = automat ? automat->angx : 0;
  *angy = automat ? automat->angy : 0;
  *angz = automat ? automat->angz : 0;
}

// An unbound automaton has nobody to play its sounds.
void vk_automat_playsound(vk_tautomat *automat, const char *name) {
  if (automat == nullptr || !automat->actor) return;
  vk_automatprivate_hooks.playsound(automat->actor, name, automat->soundvolume, automat->soundpitch,
                                    automat->sounddistance, 0);
}

// ---------------------------------------------------------------------------------------------
// Binding to an actor

namespace {

// Ties a slot of the automaton's groupanim array to the name searched for in the actor, and to the
// slot to copy when the actor has no group of that name.
struct groupname {
  int index;
  const char *name;
  int fallback;  // -1: none
};

// In lookup order: each fallback is resolved before the groups that fall back to it.
const groupname groupnames[vk_automatgroupanim_number] = {
    {vk_automatgroupanim_wait, "wait", -1},
    {vk_automatgroupanim_waitweapon, "waitweapon", vk_automatgroupanim_wait},
    {vk_automatgroupanim_walk, "walk", vk_automatgroupanim_wait},
    {vk_automatgroupanim_walkdown, "walkdown", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkleft, "walkleft", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkright, "walkright", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkupleft, "walkupleft", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkdownleft, "walkdownleft", vk_automatgroupanim_walkdown},
    {vk_automatgroupanim_walkupright, "walkupright", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkdownright, "walkdownright", vk_automatgroupanim_walkdown},
    {vk_automatgroupanim_walkweapon, "walkweapon", vk_automatgroupanim_walk},
    {vk_automatgroupanim_walkdownweapon, "walkdownweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_walkleftweapon, "walkleftweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_walkrightweapon, "walkrightweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_walkupleftweapon, "walkupleftweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_walkdownleftweapon, "walkdownleftweapon", vk_automatgroupanim_walkdownweapon},
    {vk_automatgroupanim_walkuprightweapon, "walkuprightweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_walkdownrightweapon, "walkdownrightweapon", vk_automatgroupanim_walkdownweapon},
    {vk_automatgroupanim_jump, "jump", vk_automatgroupanim_wait},
    {vk_automatgroupanim_jumpstart, "jumpstart", vk_automatgroupanim_jump},
    {vk_automatgroupanim_jumpend, "jumpend", vk_automatgroupanim_jump},
    {vk_automatgroupanim_run, "run", vk_automatgroupanim_walk},
    {vk_automatgroupanim_rundown, "rundown", vk_automatgroupanim_run},
    {vk_automatgroupanim_runleft, "runleft", vk_automatgroupanim_run},
    {vk_automatgroupanim_runright, "runright", vk_automatgroupanim_run},
    {vk_automatgroupanim_runupleft, "runupleft", vk_automatgroupanim_run},
    {vk_automatgroupanim_rundownleft, "rundownleft", vk_automatgroupanim_rundown},
    {vk_automatgroupanim_runupright, "runupright", vk_automatgroupanim_run},
    {vk_automatgroupanim_rundownright, "rundownright", vk_automatgroupanim_rundown},
    {vk_automatgroupanim_runweapon, "runweapon", vk_automatgroupanim_run},
    {vk_automatgroupanim_rundownweapon, "rundownweapon", vk_automatgroupanim_runweapon},
    {vk_automatgroupanim_runleftweapon, "runleftweapon", vk_automatgroupanim_runweapon},
    {vk_automatgroupanim_runrightweapon, "runrightweapon", vk_automatgroupanim_runweapon},
    {vk_automatgroupanim_runupleftweapon, "runupleftweapon", vk_automatgroupanim_runweapon},
    {vk_automatgroupanim_rundownleftweapon, "rundownleftweapon", vk_automatgroupanim_rundownweapon},
    {vk_automatgroupanim_runuprightweapon, "runuprightweapon", vk_automatgroupanim_runweapon},
    {vk_automatgroupanim_rundownrightweapon, "rundownrightweapon", vk_automatgroupanim_rundownweapon},
    {vk_automatgroupanim_turnleft, "turnleft", vk_automatgroupanim_walk},
    {vk_automatgroupanim_turnright, "turnright", vk_automatgroupanim_walk},
    {vk_automatgroupanim_turnleftweapon, "turnleftweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_turnrightweapon, "turnrightweapon", vk_automatgroupanim_walkweapon},
    {vk_automatgroupanim_fight, "fight", vk_automatgroupanim_walk},
    {vk_automatgroupanim_protect, "protect", vk_automatgroupanim_wait},
    {vk_automatgroupanim_hit, "hit", vk_automatgroupanim_wait},
    {vk_automatgroupanim_death, "death", vk_automatgroupanim_wait},
    {vk_automatgroupanim_dead, "dead", vk_automatgroupanim_wait},
};

// Any nonzero value sets the bit, so the integer read from a key can be passed directly.
void setflag(vk_tautomat *a, uint32_t bit, int on) {
  if (on) a->flags |= bit;
  else a->flags &= ~bit;
}

// The default is passed as text, in the form a key holds it, with the control string describing
// its type. The -1 stands where calls for keys with several parts give the number of the part
// wanted.
int keyint(vk_tfield *f, const char *name, const char *value, const char *control) {
  return vk_field_forcegetnamedkeyint(f, name, -1, value, control);
}

float keyfloat(vk_tfield *f, const char *name, const char *value, const char *control) {
  return vk_field_forcegetnamedkeyfloat(f, name, -1, value, control);
}

void keytext(vk_tfield *f, const char *name, const char *value, const char *control, char *out) {
  vk_field_forcegetnamedkeyvalue(f, name, -1, value, control, out);
}

// The weapon of the "autoweapon" key, configured from the weapon keys.
void autoweapon(vk_tautomat *a, vk_tactor *actor, vk_tfield *f) {
  const vk_tautomathooks &h = vk_automatprivate_hooks;
  // May be null if the hook makes no weapon. The keys below are read all the same, and only the
  // steps that need the weapon are skipped.
  vk_tweapon *w = vk_automat_insertweapon(a, "weapon");
  vk_field_insertheader(f);
  vk_tautomatweaponkeys k{};
  vk_tstring text;
  // The same buffer serves for the model and later for the class, so each name is turned into its
  // index or pointer before the next one is read.
  keytext(f, "weaponprojectilemodel", "projectile", "string", text);
  k.projectilemodel = h.getnamedmodelindex(text);
  k.frequency = keyint(f, "weaponfrequency", "500", "int1");
  // This call alone carries the default and the type, so it comes before the two that fetch the
  // other parts by number. With the default, part 2 gives z = 50, part 1 gives y = -100 and part 0
  // gives x = 50.
  k.projectileposz = vk_field_forcegetnamedkeyfloat(f, "weaponprojectilepos", 2, "50.0,-100.0,50.0", "float3");
  k.projectileposy = vk_field_getnamedkeyfloat(f, "weaponprojectilepos", 1);
  k.projectileposx = vk_field_getnamedkeyfloat(f, "weaponprojectilepos", 0);
  keytext(f, "weaponprojectileclass", "projectile", "string", text);
  k.projectileclass = h.getnamedclass(text);
  k.power = keyfloat(f, "weaponpower", "10.0", "float1");
  k.displayproj = keyint(f, "weapondisplayproj", "1", "bool");
  k.projlife = keyint(f, "weaponprojlife", "3000", "int1");
  k.projspeed = keyfloat(f, "weaponprojspeed", "5.0", "float1");
  k.projspeedenergylost = keyfloat(f, "weaponprojspeedenergylost", "2.0", "float1");
  k.projgravityspeed = keyfloat(f, "weaponprojgravityspeed", "0.0", "float1");
  k.projgravityfactor = keyfloat(f, "weaponprojgravityfactor", "0.0005", "float1");
  k.projgravityenergylost = keyfloat(f, "weaponprojgravityenergylost", "4.0", "float1");
  k.projdamagedistance = keyfloat(f, "weaponprojdamagedistance", "0.0", "float1");
  k.sounddistance = keyfloat(f, "weaponsounddistance", "1000.0", "float1");
  keytext(f, "weaponsoundfire", "", "string", k.soundfire);
  keytext(f, "weaponsoundempty", "", "string", k.soundempty);
  keytext(f, "weaponsoundrebound", "", "string", k.soundrebound);
  keytext(f, "weaponsoundimpact", "", "string", k.soundimpact);
  keytext(f, "weaponsoundhit", "", "string", k.soundhit);
  k.nbproj = keyint(f, "weaponnbproj", "10", "int1");
  if (w) {
    // The key block is a local variable, so the hook must take over what it needs before it
    // returns and must not keep the pointer.
    h.setweaponkeys(w, &k);
    h.setweaponactor(w, actor);
  }
  if (a->nbweapon > 0) a->currentweapon = 0;
  // The search returns the first weapon of that name. It gives null when no weapon was made, and
  // the install is then skipped.
  vk_tweapon *named = vk_automat_getnamedweapon(a, "weapon");
  if (named) h.installweapon(named);
}

// Takes the settings from the actor's field, each with a default for a missing key. Values with a
// rule of their own go through the public setters, so the limits there also apply to what is typed
// in the field; the others are stored as read.
void readkeys(vk_tautomat *a, vk_tactor *actor, vk_tfield *f) {
  const vk_tautomathooks &h = vk_automatprivate_hooks;
  setflag(a, vk_automat_flagenabled, keyint(f, "enabled", "1", "bool"));
  // The binding has just put the automaton in the sleep state, so a 1 changes nothing here and a 0
  // moves it to the wait state, provided its life is above 0.
  if (keyint(f, "sleep", "1", "bool")) vk_automat_sleep(a);
  else vk_automat_unsleep(a);
  vk_automat_setfamily(a, keyint(f, "family", "0", "int1"));
  setflag(a, vk_automat_flagagressive, keyint(f, "agressive", "1", "bool"));
  vk_automat_setfirstlife(a, keyfloat(f, "firstlife", "255.0", "float1"));
  a->headheight = keyfloat(f, "headheight", "-180.0", "float1");
  a->headstandardheight = keyfloat(f, "headstandardheight", "-180.0", "float1");
  a->visibilityradius = keyfloat(f, "visibilityradius", "0.0", "float1");
  setflag(a, vk_automat_flagfirewhenrun, keyint(f, "firewhenrun", "0", "bool"));
  setflag(a, vk_automat_flagwaitturntarget, keyint(f, "waitturntarget", "1", "bool"));
  setflag(a, vk_automat_flaglooktarget, keyint(f, "looktarget", "0", "bool"));
  a->speedwalk = keyfloat(f, "speedwalk", "0.2", "float1");
  a->speedwalkdown = keyfloat(f, "speedwalkdown", "0.2", "float1");
  a->speedwalkleft = keyfloat(f, "speedwalkleft", "0.2", "float1");
  a->speedwalkright = keyfloat(f, "speedwalkright", "0.2", "float1");
  a->speedrun = keyfloat(f, "speedrun", "0.5", "float1");
  a->speedrundown = keyfloat(f, "speedrundown", "0.5", "float1");
  a->speedrunleft = keyfloat(f, "speedrunleft", "0.5", "float1");
  a->speedrunright = keyfloat(f, "speedrunright", "0.5", "float1");
  a->runlimit = keyfloat(f, "runlimit", "32768.0", "float1");
  a->power = keyfloat(f, "power", "64.0", "float1");
  a->colcylinder = keyfloat(f, "colcylinder", "16.0", "float1");
  a->colsphere = keyfloat(f, "colsphere", "24.0", "float1");
  a->colposition = keyfloat(f, "colposition", "-64.0", "float1");
  // Two flags from one key: part 0 is for x, part 1 for z. The first call brings the default "0,0"
  // and so must come before the second.
  setflag(a, vk_automat_flagperpendicularangx, vk_field_forcegetnamedkeyint(f, "perpendicularangxz", 0, "0,0", "int2"));
  setflag(a, vk_automat_flagperpendicularangz, vk_field_getnamedkeyint(f, "perpendicularangxz", 1));
  setflag(a, vk_automat_flaghiddenwhendead, keyint(f, "hiddenwhendead", "1", "bool"));
  vk_automat_setarearadius(a, keyfloat(f, "arearadius", "0.0", "float"));
  vk_automat_setautosleepdistance(a, keyfloat(f, "autosleepdistance", "0.0", "float"));
  vk_tstring text;
  keytext(f, "pathfind", "automat", "string", text);
  a->pathfind = h.getnamedpathfind(text);
  a->speedrot = keyfloat(f, "speedrot", "8.0", "float1");
  a->jumpsize = keyfloat(f, "jumpsize", "1.1", "float1");
  a->gravity = keyfloat(f, "gravity", "0.002", "float1");
  a->distancetargetfight = keyfloat(f, "distancetargetfight", "256.0", "float1");
  a->distancetargetdetectmin = keyfloat(f, "distancetargetdetectmin", "512.0", "float1");
  a->distancetargetdetectmax = keyfloat(f, "distancetargetdetectmax", "1024.0", "float1");
  // The range is part of the control string given to the field; the value is not limited again
  // here.
  a->visionanglemax = keyint(f, "visionanglemax", "1536", "int1limit(0,8191)");
  a->distancetargetlost = keyfloat(f, "distancetargetlost", "4096.0", "float1");
  a->fireanglemax = keyint(f, "fireanglemax", "256", "int1limit(0,4095)");
  a->sounddistance = keyfloat(f, "sounddistance", "1024.0", "float1");
  keytext(f, "soundsurprise", "", "string", a->soundsurprise);
  keytext(f, "soundfight", "", "string", a->soundfight);
  keytext(f, "soundfire", "", "string", a->soundfire);
  keytext(f, "soundtalk", "", "string0", a->soundtalk);
  keytext(f, "soundruntalk", "", "string", a->soundruntalk);
  keytext(f, "soundhappy", "", "string", a->soundhappy);
  keytext(f, "soundhit", "", "string", a->soundhit);
  keytext(f, "sounddead", "", "string", a->sounddead);
  if (keyint(f, "autoweapon", "0", "bool")) autoweapon(a, actor, f);
  int player = keyint(f, "createplayer", "0", "bool");
  vk_field_insertheader(f);
  // Comes last so that the hook finds the settings complete. It is given only the actor, but
  // vk_automat_setptractor has already linked the actor to its automaton.
  if (player) h.createplayer(actor);
}

}  // namespace

// Binds the automaton and takes over the actor's angles, animations and keys. A null actor only
// clears the pointer: the angles, animations and settings read earlier stay.
void vk_automat_setptractor(vk_tautomat *automat, vk_tactor *actor) {
  if (automat == nullptr) return;
  const vk_tautomathooks &h = vk_automatprivate_hooks;
  automat->actor = actor;
  if (actor == nullptr) return;
  // The link back is made before the keys are read, because hooks called from there receive the
  // actor and may need to reach the automaton through it.
  h.setautomat(actor, automat);
  int ax, ay, az;
  h.getang(actor, &ax, &ay, &az);
  automat->angx = automat->goalangx = ax;
  automat->angy = automat->goalangy = ay;
  automat->angz = automat->goalangz = az;
  for (const groupname &g : groupnames) {
    int n = h.getnamedgroupanim(actor, g.name);
    // A missing group copies the slot of its fallback, already filled by an earlier pass. If an
    // actor has only wait = 0 and walk = 3, then walkdown takes 3 from walk, walkdownleft takes 3
    // from walkdown, and jump takes 0 from wait. Without a wait group that slot holds -1, and so
    // do those that end up falling back to it.
    automat->groupanim[g.index] = n >= 0 || g.fallback < 0 ? n : automat->groupanim[g.fallback];
  }
  // Sleep is the starting point of each binding. An actor without a field has no key to wake the
  // automaton, so it sleeps until vk_automat_unsleep or another change of state.
  automat->state = vk_automat_statesleep;
  // Chosen from the weapons held at this moment; one made by the "autoweapon" key is added only
  // afterwards, in readkeys.
  automat->nextgroupanim =
      automat->groupanim[vk_automat_isarmed(automat) ? vk_automatgroupanim_waitweapon : vk_automatgroupanim_wait];
  vk_tfield *field = h.getfield(actor);
  if (field) readkeys(automat, actor, field);
}
