// Dialogs: the global table, its records, readiness, activation, the per-frame step with its
// actions and the DLOG block.
#include "game/vk_dialog.h"

#include <cstdlib>
#include <initializer_list>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "math/vk_math.h"
#include "sound/vk_localizer.h"

namespace {

// Null outside install. The lookups below test it, so the getters and setters built on them act as
// if there were no dialogs instead of crashing.
vk_tdialog *g_dialog = nullptr;

// The stand-ins of the game base and its actors: no base, no actor, nothing happens.
vk_tactor *nonamedactor(const char *) { return nullptr; }
// With no player actor to find, vk_dialog_isdialogready stops at -1.
vk_tactor *noindexedactor(int) { return nullptr; }
vk_tautomat *noautomat(vk_tactor *) { return nullptr; }
vk_tfield *nofield(vk_tactor *) { return nullptr; }
int nolife(vk_tautomat *) { return 0; }
int notenabled(vk_tautomat *) { return 0; }
int notvisible(vk_tactor *, vk_tactor *, float, float, int, float, float, float, int, int) { return 0; }
// The outputs are still written, since callers pass uninitialized locals.
void nopos(vk_tactor *, float *x, float *y, float *z) { *x = *y = *z = 0.0f; }
void noang(vk_tactor *, int *x, int *y, int *z) { *x = *y = *z = 0; }
float nodistance(vk_tactor *, vk_tactor *) { return 0.0f; }
void nofreemessage(vk_tactor *, int) {}
// Null makes push stop before it writes any slot.
void *nopushmessage(vk_tactor *, int, int, int) { return nullptr; }
void nowritemessageint(void *, int, int) {}
void nonextanim(vk_tactor *, int) {}
int norandomgroupanim(vk_tactor *, int) { return -1; }
// Null makes both memory-card operations return before they touch a stream.
vk_tstream *nostream() { return nullptr; }

const vk_tdialoghooks standins = {nonamedactor,  noindexedactor, noautomat,         nofield,       nolife,
                                  notenabled,    notvisible,     nopos,             noang,         nodistance,
                                  nofreemessage, nopushmessage,  nowritemessageint, nonextanim,    norandomgroupanim,
                                  nostream};
// It starts filled and vk_dialog_sethooks never leaves a null in it, which is why no call in this
// module tests a hook first.
vk_tdialoghooks g_hooks = standins;

template <typename F>
void take(F &slot, F given, F standin) {
  slot = given ? given : standin;
}

// The single way from an index to a dialog. Callers count on null for an index that names none,
// such as the -1 that running holds when nobody talks.
vk_tdialogactor *dialog(int index) {
  return g_dialog ? static_cast<vk_tdialogactor *>(vk_xarray_getcell(g_dialog->actors, index, 0)) : nullptr;
}
// A null dialog gives a null key, so lookups can be chained and only the final result tested.
vk_tdialogkey *key(vk_tdialogactor *d, int keyindex) {
  return d ? static_cast<vk_tdialogkey *>(vk_xarray_getcell(d->keys, keyindex, 0)) : nullptr;
}
vk_tdialogkey *key(int index, int keyindex) { return key(dialog(index), keyindex); }
vk_tdialogaction *action(int index) {
  return g_dialog ? static_cast<vk_tdialogaction *>(vk_xarray_getcell(g_dialog->actions, index, 0)) : nullptr;
}
int nbkey(const vk_tdialogactor *d) { return d ? vk_xarray_getnbcell(d->keys) : 0; }

// A key can be spoken when it exists, is enabled and belongs to the dialog's current group. The
// key is tested first, and as a key is only found through a dialog, d isn't null once that test
// has passed.
bool valid(const vk_tdialogactor *d, const vk_tdialogkey *k) {
  return k && (k->flag & vk_dialog_keyflagenabled) && k->group == d->currentgroup;
}

// The actor's next animation: a random one of the group.
void playgroup(vk_tdialogactor *d, int group) { g_hooks.setnextanim(d->actor, g_hooks.getrandomgroupanim(d->actor, group)); }

// Writes the values to slots 0 to n-1. A refused message is dropped silently and the dialog
// carries on without it.
void push(vk_tactor *actor, int type, int priority, const int *slots, int n) {
  void *message = g_hooks.pushmessage(actor, type, priority, 0);
  if (message == nullptr) return;
  for (int i = 0; i < n; i++) g_hooks.writemessageint(message, i, slots[i]);
}

// One action of the frame: whether its condition holds, applying its effect when it does.
bool fire(const vk_tdialogaction *a) {
  // The meaning of sourceindex depends on the type: a key index for the "ifkeyused" types, a group
  // number for the "ifgroupactived" ones. Both readings are worked out here and the switch uses
  // the one that fits.
  vk_tdialogkey *source = key(a->dialogindex, a->sourceindex);
  vk_tdialogactor *from = dialog(a->dialogindex);
  const bool used = source && (source->flag & vk_dialog_keyflagused);
  // A dialog that isn't found reads as group 0, as it does in vk_dialog_getcurrentgroup.
  const bool group = (from ? from->currentgroup : 0) == a->sourceindex;
  vk_tdialogkey *target = key(a->targetdialogindex, a->targetindex);
  vk_tdialogactor *to = dialog(a->targetdialogindex);
  switch (a->type) {
    // The result tells whether the condition held, not whether something changed: with a missing
    // target the action still counts as fired and vk_dialog_manage marks it used.
    case vk_dialog_actionenablekeyifkeyused:
    case vk_dialog_actionenablekeyifgroupactived:
      if (!(a->type == vk_dialog_actionenablekeyifkeyused ? used : group)) return false;
      if (target) target->flag |= vk_dialog_keyflagenabled;
      return true;
    case vk_dialog_actiondisablekeyifkeyused:
    case vk_dialog_actiondisablekeyifgroupactived:
      if (!(a->type == vk_dialog_actiondisablekeyifkeyused ? used : group)) return false;
      if (target) target->flag &= ~vk_dialog_keyflagenabled;
      return true;
    // Here targetindex is a group number, not a key. The current key isn't moved;
    // vk_dialog_checkcurrentkey finds one in the new group when it next runs.
    case vk_dialog_actionsetgroupifkeyused:
    case vk_dialog_actionsetgroupifgroupactived:
      if (!(a->type == vk_dialog_actionsetgroupifkeyused ? used : group)) return false;
      if (to) to->currentgroup = a->targetindex;
      return true;
    // An unknown type never fires, so it is never marked used either.
    default:
      return false;
  }
}

}  // namespace

void vk_dialog_sethooks(const vk_tdialoghooks *hooks) {
  const vk_tdialoghooks none = {};
  const vk_tdialoghooks &h = hooks ? *hooks : none;
  take(g_hooks.getnamedactor, h.getnamedactor, standins.getnamedactor);
  take(g_hooks.getindexedactor, h.getindexedactor, standins.getindexedactor);
  take(g_hooks.getautomat, h.getautomat, standins.getautomat);
  take(g_hooks.getfield, h.getfield, standins.getfield);
  take(g_hooks.getlife, h.getlife, standins.getlife);
  take(g_hooks.isautomatenabled, h.isautomatenabled, standins.isautomatenabled);
  take(g_hooks.checkactorvisible, h.checkactorvisible, standins.checkactorvisible);
  take(g_hooks.getpos, h.getpos, standins.getpos);
  take(g_hooks.getang, h.getang, standins.getang);
  take(g_hooks.getactordistance3d, h.getactordistance3d, standins.getactordistance3d);
  take(g_hooks.freemessage, h.freemessage, standins.freemessage);
  take(g_hooks.pushmessage, h.pushmessage, standins.pushmessage);
  take(g_hooks.writemessageint, h.writemessageint, standins.writemessageint);
  take(g_hooks.setnextanim, h.setnextanim, standins.setnextanim);
  take(g_hooks.getrandomgroupanim, h.getrandomgroupanim, standins.getrandomgroupanim);
  take(g_hooks.getmemorycardstream, h.getmemorycardstream, standins.getmemorycardstream);
}

// The address stays the same, so a kept pointer also sees the hooks set later.
const vk_tdialoghooks *vk_dialog_gethooks() { return &g_hooks; }

// A second install keeps the existing table and its content.
void vk_dialog_install() {
  if (g_dialog) return;
  g_dialog = static_cast<vk_tdialog *>(vk_mem_clearalloc(sizeof(vk_tdialog), VK_HERE));
  g_dialog->actors = vk_xarray_newarray(sizeof(vk_tdialogactor), VK_HERE);
  g_dialog->actions = vk_xarray_newarray(sizeof(vk_tdialogaction), VK_HERE);
  // The cleared memory would leave 0 here, which names the first dialog.
  g_dialog->running = -1;
}

// Empties the table but keeps it installed, so dialogs can be inserted again right away.
void vk_dialog_free() {
  if (g_dialog == nullptr) return;
  vk_xarray_deleteall(g_dialog->actions, VK_HERE);
  // Each dialog owns its key array, and the only pointer to it is in the dialog's cell. The arrays
  // therefore have to go before the cells are deleted.
  for (int i = 0; i < vk_dialog_getnbactor(); i++) vk_xarray_free(dialog(i)->keys, VK_HERE);
  vk_xarray_deleteall(g_dialog->actors, VK_HERE);
  g_dialog->running = -1;
}

// vk_dialog_free has to run first, as it releases the key arrays through the dialogs. Clearing
// g_dialog at the end lets a later install build a new table.
void vk_dialog_uninstall() {
  if (g_dialog == nullptr) return;
  vk_dialog_free();
  vk_xarray_free(g_dialog->actions, VK_HERE);
  vk_xarray_free(g_dialog->actors, VK_HERE);
  vk_mem_dealloc(g_dialog, VK_HERE);
  g_dialog = nullptr;
}

vk_tdialog *vk_dialog_gettable() { return g_dialog; }

// Binds each dialog again by its stored name, for use once the base's actors have changed. A name
// no longer found unbinds the dialog. As this goes through vk_dialog_setactor, a radius or angle
// set by hand is replaced when the actor has a field.
void vk_dialog_update() {
  for (int i = 0; i < vk_dialog_getnbactor(); i++) vk_dialog_setactor(i, g_hooks.getnamedactor(dialog(i)->name));
}

void vk_dialog_manage() {
  if (g_dialog == nullptr) return;
  if (vk_tdialogactor *d = dialog(g_dialog->running)) {
    // Time adds up per call, so this has to run once per frame. With a 2000 ms subtitle and 16 ms
    // frames the talk ends on the 125th call; a talk time of 0 ends on the first.
    d->elapsedtime += vk_driver_gettimer();
    if (d->elapsedtime >= d->talktime) {
      // Only an actor without an automaton is put back to its wait animation here. With one, the
      // talk animation was queued as a message that carries its own duration.
      if (d->actor && !d->automat && d->groupanimwait != -1) playgroup(d, d->groupanimwait);
      d->state = vk_dialog_statewait;
      g_dialog->running = -1;
    }
  } else {
    g_dialog->running = -1;  // a saved index that names no dialog
  }
  // Actions run in insertion order and take effect at once. If action 0 switches a dialog to group
  // 2 and action 1 waits for group 2, both fire in this frame; inserted the other way round, the
  // second fires a frame later.
  for (int i = 0; i < vk_xarray_getnbcell(g_dialog->actions); i++) {
    vk_tdialogaction *a = action(i);
    if (!(a->flag & vk_dialog_actionflagenabled) || !fire(a)) continue;
    a->flag |= vk_dialog_actionflagused;
    // Without the once-only flag an action fires again in each frame while its condition holds. A
    // key's used flag stays set after the talk, so such an enabling action also keeps switching a
    // once-only key back on.
    if (a->flag & vk_dialog_actionflagonceonly) a->flag &= ~vk_dialog_actionflagenabled;
  }
}

// Returns the new dialog's index, or -1 without a table. The dialog is kept even if no actor has
// that name yet; vk_dialog_update can bind it later.
int vk_dialog_insertactor(const char *name, int flag) {
  if (g_dialog == nullptr) return -1;
  vk_tactor *actor = g_hooks.getnamedactor(name ? name : "");
  vk_tdialogactor *d = static_cast<vk_tdialogactor *>(vk_xarray_insertcellend(g_dialog->actors, VK_HERE));
  int index = vk_dialog_getnbactor() - 1;
  vk_str_copy(d->name, name);
  d->keys = vk_xarray_newarray(sizeof(vk_tdialogkey), VK_HERE);
  d->flag = flag;
  // -1 stands for no animation group, as 0 is a group like the others.
  d->groupanimwait = -1;
  d->groupanimtalk = -1;
  // Binding comes last and also sets the automaton, the radius and the angle.
  vk_dialog_setactor(index, actor);
  return index;
}

char *vk_dialog_getactorname(int index) {
  vk_tdialogactor *d = dialog(index);
  return d ? d->name : nullptr;
}
void vk_dialog_setactorname(int index, const char *name) {
  if (vk_tdialogactor *d = dialog(index)) vk_str_copy(d->name, name);
}
// When several dialogs share a name, the lowest index is returned.
int vk_dialog_getactorindex(const char *name) {
  for (int i = 0; i < vk_dialog_getnbactor(); i++)
    if (vk_str_cmpcase(dialog(i)->name, name) == 0) return i;
  return -1;
}
void vk_dialog_setgroupanim(int index, int groupanimwait, int groupanimtalk) {
  if (vk_tdialogactor *d = dialog(index)) {
    d->groupanimwait = groupanimwait;
    d->groupanimtalk = groupanimtalk;
  }
}
// Keys are spoken in insertion order, so the order of these calls matters. The key can only be
// chosen if flag includes vk_dialog_keyflagenabled.
int vk_dialog_insertkey(int index, int subtitleid, int group, int flag) {
  vk_tdialogactor *d = dialog(index);
  if (d == nullptr) return -1;
  vk_tdialogkey *k = static_cast<vk_tdialogkey *>(vk_xarray_insertcellend(d->keys, VK_HERE));
  k->subtitleid = subtitleid;
  k->group = group;
  k->flag = flag;
  return nbkey(d) - 1;
}
int vk_dialog_getnbactor() { return g_dialog ? vk_xarray_getnbcell(g_dialog->actors) : 0; }

vk_tactor *vk_dialog_getactor(int index) {
  vk_tdialogactor *d = dialog(index);
  return d ? d->actor.get() : nullptr;
}
// Unbinding clears the actor and its automaton together but leaves the radius and angle as they
// were.
void vk_dialog_setactor(int index, vk_tactor *actor) {
  vk_tdialogactor *d = dialog(index);
  if (d == nullptr) return;
  d->actor = actor;
  if (actor == nullptr) {
    d->automat = nullptr;
    return;
  }
  d->automat = g_hooks.getautomat(actor);
  // The field's values replace the dialog's own. An actor without a field leaves them unchanged.
  if (vk_tfield *field = g_hooks.getfield(actor)) {
    d->radius = vk_field_forcegetnamedkeyfloat(field, "dialogradius", -1, "200.0", "float1");
    d->anglemax = vk_field_forcegetnamedkeyint(field, "visionanglemax", -1, "1536", "int1limit(0,8191)");
  }
}

int vk_dialog_getflag(int index) { return dialog(index) ? dialog(index)->flag : 0; }
// Replaces the whole word: a caller changing one bit has to start from vk_dialog_getflag, or the
// enabled and used bits are lost.
void vk_dialog_setflag(int index, int flag) {
  if (vk_tdialogactor *d = dialog(index)) d->flag = flag;
}
float vk_dialog_getradius(int index) { return dialog(index) ? dialog(index)->radius : 0.0f; }
void vk_dialog_setradius(int index, float radius) {
  if (vk_tdialogactor *d = dialog(index)) d->radius = radius;
}
int vk_dialog_getanglemax(int index) { return dialog(index) ? dialog(index)->anglemax : 0; }
void vk_dialog_setanglemax(int index, int anglemax) {
  if (vk_tdialogactor *d = dialog(index)) d->anglemax = anglemax;
}
// Stored unchecked and resolved to an actor at each readiness test, so it can be set before that
// actor exists.
void vk_dialog_setcurrentplayer(int actorindex) {
  if (g_dialog) g_dialog->currentplayer = actorindex;
}
int vk_dialog_getcurrentgroup(int index) { return dialog(index) ? dialog(index)->currentgroup : 0; }
// The current key may now belong to another group until vk_dialog_checkcurrentkey moves it.
void vk_dialog_setcurrentgroup(int index, int group) {
  if (vk_tdialogactor *d = dialog(index)) d->currentgroup = group;
}
int vk_dialog_getcurrentkey(int index) { return dialog(index) ? dialog(index)->currentkey : 0; }
void vk_dialog_setcurrentkey(int index, int keyindex) {
  if (vk_tdialogactor *d = dialog(index)) d->currentkey = keyindex;
}

int vk_dialog_checkcurrentkey(int index) {
  vk_tdialogactor *d = dialog(index);
  if (d == nullptr) return 0;
  const int n = nbkey(d);
  // An index out of range, -1 included, restarts at key 0. If key 0 is valid the result is then 1,
  // not 2, since the search compares with the reset index.
  if (d->currentkey < 0 || d->currentkey >= n) {
    d->currentkey = 0;
    if (n == 0) {
      d->currentkey = -1;
      return 0;
    }
  }
  // Searches forward from the current key, then wraps to the keys before it. With keys 0 to 2, the
  // current one 1 and only key 0 valid, this loop finds nothing and the next one selects 0 and
  // returns 2.
  for (int k = d->currentkey; k < n; k++) {
    if (!valid(d, key(d, k))) continue;
    if (k == d->currentkey) return 1;
    d->currentkey = k;
    return 2;
  }
  for (int k = 0; k < d->currentkey; k++) {
    if (!valid(d, key(d, k))) continue;
    d->currentkey = k;
    return 2;
  }
  // Key 0 is tried again on the next call, so a key enabled later is found.
  d->currentkey = -1;
  return 0;
}

// Moves on to the next valid key, returning 0 when there is none. If the check already had to move
// off an invalid key, that counts as the skip. A lone reusable key comes back to itself: 0 becomes
// 1, which is out of range and restarts at 0.
int vk_dialog_skipcurrentkey(int index) {
  vk_tdialogactor *d = dialog(index);
  if (d == nullptr) return 0;
  int c = vk_dialog_checkcurrentkey(index);
  if (c != 1) return c == 2 ? 1 : 0;
  d->currentkey++;
  return vk_dialog_checkcurrentkey(index) ? 1 : 0;
}

int vk_dialog_isdialogready(int index) {
  vk_tdialogactor *d = dialog(index);
  // While one dialog talks, no other is ready.
  if (d == nullptr || !d->actor || g_dialog->running != -1) return -1;
  if (!(d->flag & vk_dialog_flagenabled) || d->state == vk_dialog_statetalk) return -1;
  // A radius or view angle of 0 (or below) would divide the score by it: such a dialog is not ready.
  if (!(d->radius > 0.0f) || d->anglemax <= 0) return -1;
  // An actor without an automaton passes; one with an automaton must be alive and enabled.
  if (d->automat && (g_hooks.getlife(d->automat) <= 0 || !g_hooks.isautomatenabled(d->automat))) return -1;
  vk_tactor *player = g_hooks.getindexedactor(g_dialog->currentplayer);
  // This check can move the current key, so asking for readiness may change the dialog.
  if (player == nullptr || vk_dialog_checkcurrentkey(index) == 0) return -1;
  if (!g_hooks.checkactorvisible(player, d->actor, 0.0f, d->radius, d->anglemax, -170.0f, -170.0f, 0.0f, 0,
                                 vk_dialog_visiblecone))
    return -1;
  // Sight has to hold both ways, each time with this dialog's radius and angle: the player sees
  // the actor above, the actor sees the player here.
  if (!g_hooks.checkactorvisible(d->actor, player, 0.0f, d->radius, d->anglemax, 0.0f, 0.0f, 0.0f, 0,
                                 vk_dialog_visiblecone))
    return -1;
  float px, py, pz, ax, ay, az;
  g_hooks.getpos(player, &px, &py, &pz);
  g_hooks.getpos(d->actor, &ax, &ay, &az);
  int heading = vk_math_getargument(ax - px, az - pz) + 2048;
  int angx, angy, angz;
  g_hooks.getang(player, &angx, &angy, &angz);
  vk_math_prepinterpolang(&heading, &angy);
  const int da = std::abs(heading - angy);
  const float distance = g_hooks.getactordistance3d(player, d->actor);
  // Distance and angle weigh the same, each adding 256 at its limit. With a radius of 200 and an
  // angle of 1536, a distance of 100 gives 128 and a deviation of 384 gives 64, a score of 192.
  // Lower is better.
  float score = 256.0f * distance / d->radius + 256.0f * static_cast<float>(da) / static_cast<float>(d->anglemax);
  // Seen within the radius and the angle, the score stays below 513; a stray value is held in the
  // int range.
  if (!(score >= 0.0f)) score = 0.0f;
  if (score > 1e9f) score = 1e9f;
  return static_cast<int>(score);
}

// Returns the index of the ready dialog with the lowest score, or -1.
int vk_dialog_isonedialogready() {
  if (g_dialog == nullptr || g_dialog->running != -1) return -1;
  int best = -1, bestscore = 0;
  // The loop runs downward and only a strictly lower score replaces the best, so on a tie the
  // higher index wins: dialogs 0 and 2 both at 100 give 2.
  for (int i = vk_dialog_getnbactor() - 1; i >= 0; i--) {
    vk_tdialogactor *d = dialog(i);
    if (!(d->flag & vk_dialog_flagenabled) || d->state == vk_dialog_statetalk) continue;
    vk_tdialogkey *k = key(d, d->currentkey);
    // A cheap test that spares the sight checks. It looks only at the enabled flag; the group is
    // checked in vk_dialog_isdialogready.
    if (k == nullptr || !(k->flag & vk_dialog_keyflagenabled)) continue;
    int score = vk_dialog_isdialogready(i);
    if (score != -1 && (best == -1 || score < bestscore)) {
      best = i;
      bestscore = score;
    }
  }
  return best;
}

int vk_dialog_isdialogrunning(int index) {
  vk_tdialogactor *d = dialog(index);
  return d && d->state == vk_dialog_statetalk ? 1 : 0;
}
int vk_dialog_isonedialogrunning() { return g_dialog ? g_dialog->running : -1; }

void vk_dialog_activate(int index, int anim) {
  if (g_dialog == nullptr) return;
  if (index == -1) {
    g_dialog->running = -1;
    return;
  }
  vk_tdialogactor *d = dialog(index);
  // Only a bound actor and an existing current key are required. Distance, sight and the enabled
  // flags aren't tested, so a caller that needs them asks vk_dialog_isonedialogready first.
  vk_tdialogkey *k = key(d, d ? d->currentkey : -1);
  if (d == nullptr || !d->actor || k == nullptr) return;
  // A dialog still talking is brought back to wait: only the running one ever is.
  if (vk_tdialogactor *previous = dialog(g_dialog->running); previous && previous != d)
    previous->state = vk_dialog_statewait;
  g_dialog->running = index;
  d->state = vk_dialog_statetalk;
  d->flag |= vk_dialog_flagused;
  // The "ifkeyused" actions look at this flag on the next vk_dialog_manage.
  k->flag |= vk_dialog_keyflagused;
  // Has to come before the skip below: once disabled, the key can't be chosen again, and if it was
  // the last valid one the current key becomes -1.
  if (k->flag & vk_dialog_keyflagonceonly) k->flag &= ~vk_dialog_keyflagenabled;
  const int subtitleid = k->subtitleid;  // the key array stays as it is, but read it once
  vk_dialog_skipcurrentkey(index);
  // One duration serves the queued message, the subtitle and the talk time, so they all cover the
  // same span.
  const int time = vk_localizer_gettime(subtitleid);
  // With -2 the actor's queue and animation are left alone, but the subtitle still shows and the
  // dialog still counts as talking.
  if (anim != -2) {
    // Clears messages of priority 1 and above, which includes the wait or animation of an earlier
    // talk. A sleep message, pushed at priority 0, stays.
    g_hooks.freemessage(d->actor, 1);
    if (anim == -1) anim = d->groupanimtalk;
    if (d->automat) {
      // Still -1 here means the dialog has no talk group: the automaton just waits for the length
      // of the subtitle.
      if (anim == -1) {
        const int wait[] = {time};
        push(d->actor, vk_dialog_messagewait, 1, wait, 1);
      } else {
        const int play[] = {anim, -1, time, 0};
        push(d->actor, vk_dialog_messageanim, 1, play, 4);
      }
      if (d->flag & vk_dialog_flagautomatsleep) {
        const int sleep[] = {1};
        push(d->actor, vk_dialog_messagesleep, 0, sleep, 1);
      }
    } else if (anim != -1) {
      // Without an automaton there is no message to time the animation; vk_dialog_manage plays the
      // wait group when the talk ends.
      playgroup(d, anim);
    }
  }
  vk_localizer_newsubtitle(d->actor, subtitleid, time);
  d->elapsedtime = 0;
  d->talktime = time;
}

int vk_dialog_getactornbkey(int index) { return nbkey(dialog(index)); }
int vk_dialog_getkeysubtitleid(int index, int keyindex) {
  vk_tdialogkey *k = key(index, keyindex);
  return k ? k->subtitleid : -1;
}
void vk_dialog_setkeysubtitleid(int index, int keyindex, int subtitleid) {
  if (vk_tdialogkey *k = key(index, keyindex)) k->subtitleid = subtitleid;
}
// Returns the first key with that subtitle. An unknown dialog counts 0 keys, so the loop body
// never runs on null.
int vk_dialog_getkeyindex(int index, int subtitleid) {
  vk_tdialogactor *d = dialog(index);
  for (int k = 0; k < nbkey(d); k++)
    if (key(d, k)->subtitleid == subtitleid) return k;
  return -1;
}
// -1 marks a missing key, since 0 is a usable group.
int vk_dialog_getkeygroup(int index, int keyindex) {
  vk_tdialogkey *k = key(index, keyindex);
  return k ? k->group : -1;
}
void vk_dialog_setkeygroup(int index, int keyindex, int group) {
  if (vk_tdialogkey *k = key(index, keyindex)) k->group = group;
}
int vk_dialog_getkeyflag(int index, int keyindex) {
  vk_tdialogkey *k = key(index, keyindex);
  return k ? k->flag : 0;
}
// Replaces all the bits. Leaving out the used flag makes the key unused again for the actions that
// depend on it.
void vk_dialog_setkeyflag(int index, int keyindex, int flag) {
  if (vk_tdialogkey *k = key(index, keyindex)) k->flag = flag;
}

// The indices are stored unchecked and looked up whenever the action runs, so an action may be
// inserted before its dialogs and keys. Without vk_dialog_actionflagenabled in flag,
// vk_dialog_manage passes over it.
int vk_dialog_insertaction(int actiontype, int dialogindex, int sourceindex, int targetdialogindex, int targetindex,
                           int flag) {
  if (g_dialog == nullptr) return -1;
  vk_tdialogaction *a = static_cast<vk_tdialogaction *>(vk_xarray_insertcellend(g_dialog->actions, VK_HERE));
  a->flag = flag;
  a->type = actiontype;
  a->dialogindex = dialogindex;
  a->sourceindex = sourceindex;
  a->targetdialogindex = targetdialogindex;
  a->targetindex = targetindex;
  return vk_xarray_getnbcell(g_dialog->actions) - 1;
}
int vk_dialog_getactionflag(int actionindex) { return action(actionindex) ? action(actionindex)->flag : 0; }
void vk_dialog_setactionflag(int actionindex, int flag) {
  if (vk_tdialogaction *a = action(actionindex)) a->flag = flag;
}

// Writes the running index, then for each dialog eight values and three per key, then the action
// flags. No names or counts are stored, so the block only fits a table filled with the same
// dialogs, keys and actions in the same order.
void vk_dialog_memorycardsave() {
  vk_tstream *stream = g_dialog ? g_hooks.getmemorycardstream() : nullptr;
  if (stream == nullptr) return;
  vk_stream_writechunck(stream, "DLOG");
  vk_stream_writeint(stream, g_dialog->running);
  for (int i = 0; i < vk_dialog_getnbactor(); i++) {
    vk_tdialogactor *d = dialog(i);
    for (int v : {d->state, d->flag, d->currentgroup, d->currentkey, d->groupanimwait, d->groupanimtalk,
                  d->elapsedtime, d->talktime})
      vk_stream_writeint(stream, v);
    for (int k = 0; k < nbkey(d); k++) {
      // The local variable hides the lookup function of the same name, hence the qualified call.
      vk_tdialogkey *key = ::key(d, k);
      vk_stream_writeint(stream, key->subtitleid);
      vk_stream_writeint(stream, key->flag);
      vk_stream_writeint(stream, key->group);
    }
  }
  // Only the flags change as actions run; types and indices have to come from filling the table
  // again.
  for (int i = 0; i < vk_xarray_getnbcell(g_dialog->actions); i++) vk_stream_writeint(stream, action(i)->flag);
  vk_stream_writechunck(stream, "dlog");
}

// The table has to be filled before this call: its own counts decide how many values are read.
void vk_dialog_memorycardload() {
  vk_tstream *stream = g_dialog ? g_hooks.getmemorycardstream() : nullptr;
  if (stream == nullptr) return;
  vk_stream_readchunck(stream, "DLOG");
  int running = vk_stream_readint(stream);
  // A running index that names no dialog (a block of another table) is read as none.
  g_dialog->running = dialog(running) ? running : -1;
  for (int i = 0; i < vk_dialog_getnbactor(); i++) {
    vk_tdialogactor *d = dialog(i);
    // The order has to match the list in vk_dialog_memorycardsave exactly. A field added to one
    // list needs the same place in the other.
    for (int32_t *v : {&d->state, &d->flag, &d->currentgroup, &d->currentkey, &d->groupanimwait, &d->groupanimtalk,
                       &d->elapsedtime, &d->talktime})
      *v = vk_stream_readint(stream);
    for (int k = 0; k < nbkey(d); k++) {
      vk_tdialogkey *key = ::key(d, k);
      // Flag comes before group here, unlike in the arguments of vk_dialog_insertkey.
      key->subtitleid = vk_stream_readint(stream);
      key->flag = vk_stream_readint(stream);
      key->group = vk_stream_readint(stream);
    }
  }
  for (int i = 0; i < vk_xarray_getnbcell(g_dialog->actions); i++) action(i)->flag = vk_stream_readint(stream);
  vk_stream_readchunck(stream, "dlog");
}
