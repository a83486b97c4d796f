// Players: the record and its links to the actor and its automaton, the two handler tables, the
// frame step, the message dispatch with the player's own two message handlers, the memory-card
// block and the joining of the players to the automatons, the actors and the base frame.
#include "game/vk_player.h"

#include <cstring>

#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "file/vk_field.h"
#include "file/vk_stream.h"
#include "game/vk_actor.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"
#include "game/vk_playerintern.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

// ---------------------------------------------------------------------------------------------
// The live players: free refuses anything else, so a second free of one record is caught.

namespace {

// Count and cells of one growing array; the vk_array calls take both together, and they must
// change together.
int g_nblive = 0;
vk_ref<void> g_live;

// Compares addresses only, so a pointer to a record already freed can be looked up; -1 means it is
// not a live player.
int liveindex(vk_tplayer *player) {
  vk_ref<vk_tplayer> *cells = static_cast<vk_ref<vk_tplayer> *>(g_live.get());
  for (int i = 0; i < g_nblive; i++)
    if (cells[i] == player) return i;
  return -1;
}

// The console line reads as the operation's name, then "() error: ", then the reason.
void report(const char *operation, const char *why) {
  vk_tstring line;
  vk_str_copy(line, operation);
  vk_str_append(line, "() error: ");
  vk_str_append(line, why);
  vk_winbox_printconsol(line);
}

// Players hold no automaton of their own: it is reached through the actor each time, and a null
// actor gives null.
vk_tautomat *automatof(vk_tactor *actor) { return actor ? actor->automat.get() : nullptr; }

// The automaton that drives this player's actor and refers back to it, else null.
vk_tautomat *linkedautomat(vk_tplayer *p) {
  vk_tautomat *a = automatof(p->actor);
  return a && a->player == p ? a : nullptr;
}

// Clears only the automaton's side of the link, and only if it points to this player. The player's
// actor field stays, so a caller that wants it gone must clear it afterwards.
void unlink(vk_tplayer *p) {
  if (vk_tautomat *a = linkedautomat(p)) a->player = nullptr;
}

// The release itself, after the reference count said so.
void release(vk_tplayer *p) {
  // Has to run while p->actor is still set, because the automaton is found through it.
  unlink(p);
  // Message handlers read this pointer, so it must not outlive the record.
  if (vk_playerintern::current == p) vk_playerintern::current = nullptr;
  if (p->parentclass) {
    // The pair is copied and the fields cleared before the callback runs, so the callback sees a
    // player that has no parent any more.
    vk_tdeleteparentclass del = p->deleteparentclass;
    void *parent = p->parentclass;
    p->parentclass = nullptr;
    p->deleteparentclass = nullptr;
    if (del) del(parent);
  }
  // The index is looked up here, after the callback, because the callback may itself have released
  // players and shifted the cells. The cell goes before the record's memory does.
  vk_array_deletecell(&g_nblive, &g_live, sizeof(vk_ref<vk_tplayer>), liveindex(p), VK_HERE);
  vk_mem_dealloc(p, VK_HERE);
  // The array's storage is given back when the last player goes; the next vk_player_new starts it
  // again.
  if (g_nblive == 0) vk_array_free(&g_nblive, &g_live, VK_HERE);
}

// The count goes down; below 0 the record goes. Refused (a line) for anything not a live player.
void drop(vk_tplayer *p) {
  // The lookup comes before the count is touched, since for a released record even reading ref
  // would be a use of freed memory.
  if (liveindex(p) < 0) {
    report("vk_player_free", "not a player, or already released.");
    return;
  }
  // A count of 0 means one holder: 0 becomes -1 and releases, while 1 becomes 0 and the player
  // stays.
  p->ref--;
  if (p->ref < 0) release(p);
}

}  // namespace

// True only for records between vk_player_new and their release; the pointer itself is not read
// through.
int vk_playerintern::islive(vk_tplayer *player) { return player != nullptr && liveindex(player) >= 0; }

// ---------------------------------------------------------------------------------------------
// Object protocol and links

vk_tplayer *vk_player_new() {
  // A player can only be made inside an installed level; otherwise the caller gets null and has to
  // cope with it.
  if (vk_base_getinstalledbase() == nullptr) {
    vk_sys_interrupt("Error, base is not installed!", VK_HERE);
    return nullptr;
  }
  // Done for each new player, so the working tables are filled before any player can be stepped.
  vk_playerintern::fillhandlers();
  vk_tplayer *p = static_cast<vk_tplayer *>(vk_mem_clearalloc(sizeof(vk_tplayer), VK_HERE));
  vk_ref<vk_tplayer> *cell = static_cast<vk_ref<vk_tplayer> *>(
      vk_array_insertcellend(&g_nblive, &g_live, sizeof(vk_ref<vk_tplayer>), VK_HERE));
  *cell = p;
  // The zeroed record has one holder, no actor and state 0, whose own handler is
  // vk_player_dostatestandard. It does nothing in a frame until vk_player_setactor links it.
  return p;
}

// Insists on an installed base, unlike drop, which freeplayer below calls directly so that an
// automaton can be released at any time.
void vk_player_free(vk_tplayer *player) {
  if (player == nullptr) return;
  if (vk_base_getinstalledbase() == nullptr) {
    vk_sys_interrupt("Error, base is not installed!", VK_HERE);
    return;
  }
  drop(player);
}

void vk_player_addref(vk_tplayer *player) {
  if (player) player->ref++;
}
int vk_player_getref(vk_tplayer *player) { return player ? player->ref : 0; }
void *vk_player_getparentclass(vk_tplayer *player) { return player ? player->parentclass.get() : nullptr; }
void vk_player_setparentclass(vk_tplayer *player, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (player == nullptr) return;
  player->parentclass = parentclass;
  player->deleteparentclass = deleteparentclass;
}

vk_tactor *vk_player_getactor(vk_tplayer *player) { return player ? player->actor.get() : nullptr; }

// Gives the automaton of the player's actor even if that automaton refers back to another player;
// linkedautomat is the stricter lookup.
vk_tautomat *vk_player_getautomat(vk_tplayer *player) { return player ? automatof(player->actor) : nullptr; }

// Links player, actor and automaton in both directions and reads the head limits from the actor's
// field. An actor without an automaton, or a null one, changes nothing: this call cannot be used
// to detach.
void vk_player_setactor(vk_tplayer *player, vk_tactor *actor) {
  vk_tautomat *a = automatof(actor);
  if (player == nullptr || a == nullptr) return;
  // The old automaton must forget the player before the actor changes, as it can only be found
  // through the old actor. If the automaton stays the same the link is kept.
  if (automatof(player->actor) != a) unlink(player);
  // A player the automaton drove before lets go of its actor.
  if (a->player && a->player != player) a->player->actor = nullptr;
  player->actor = actor;
  a->player = player;
  vk_tfield *field = vk_actor_getfield(actor);
  // Without a field the links are made all the same and the head limits keep their earlier values.
  if (field == nullptr) return;
  const char *def = "-1024,1024", *control = "int2limit(-2048,0,0,2048)";
  // Entry 1 of angxlimit is the maximum and entry 0 the minimum. The mask wraps angles into
  // 0..8191, so the default pair -1024,1024 is stored as 7168 and 1024, and the minimum can be the
  // larger number.
  player->headangxmax = vk_field_forcegetnamedkeyint(field, "angxlimit", 1, def, control) & 0x1fff;
  player->headangxmin = vk_field_forcegetnamedkeyint(field, "angxlimit", 0, def, control) & 0x1fff;
  vk_field_insertheader(field);
}

int vk_player_getflag(vk_tplayer *player) { return player ? player->flag : 0; }
int vk_player_getstate(vk_tplayer *player) { return player ? player->state : 0; }

void vk_player_setstate(vk_tplayer *player, int state) {
  if (player == nullptr) return;
  // The state indexes the handler tables, so a value out of range is reported and the old state
  // kept.
  if (state < 0 || state >= vk_player_numstate) {
    vk_pim_executionerror(VK_HERE);
    return;
  }
  player->state = state;
}

void vk_player_enable(vk_tplayer *player) {
  if (player) player->flag &= ~vk_player_flagdisable;
}
void vk_player_disable(vk_tplayer *player) {
  if (player) player->flag |= vk_player_flagdisable;
}
int vk_player_isenabled(vk_tplayer *player) { return player && !(player->flag & vk_player_flagdisable) ? 1 : 0; }

void vk_player_setheadangxlimit(vk_tplayer *player, int min, int max) {
  if (player == nullptr) return;
  // Same wrapping as in vk_player_setactor: a caller that sets -1 reads back 8191.
  player->headangxmin = min & 0x1fff;
  player->headangxmax = max & 0x1fff;
}
void vk_player_getheadangxlimit(vk_tplayer *player, int *min, int *max) {
  *min = player ? player->headangxmin : 0;
  *max = player ? player->headangxmax : 0;
}

// Defines a null-tolerant getter and setter for one key field. For k = up it gives
// vk_player_getkeyup and vk_player_setkeyup, both working on keyup.
#define VK_PLAYER_DEFINEKEY(k)                                                         \
  int vk_player_getkey##k(vk_tplayer *player) { return player ? player->key##k : 0; } \
  void vk_player_setkey##k(vk_tplayer *player, int value) {                            \
    if (player) player->key##k = value;                                                \
  }
VK_PLAYER_KEYS(VK_PLAYER_DEFINEKEY)
#undef VK_PLAYER_DEFINEKEY

void vk_player_ressurect(vk_tplayer *player, float life) {
  // Life and state have to be set together: vk_player_manage moves a player without life into the
  // death state, but nothing in it moves a player with life back out of the dead one.
  vk_tautomat *a = vk_player_getautomat(player);
  if (a == nullptr) return;
  a->life = life;
  player->state = vk_player_statestandard;
}

// ---------------------------------------------------------------------------------------------
// Handler tables

namespace {

// The source tables hold what vk_player_sethandlers was given; the working tables below are the
// ones dispatch reads. fillhandlers copies from one to the other.
vk_tplayerstatehandler g_statesource[vk_player_numstate];
vk_tplayermessagehandler g_messagesource[vk_automatmessage_number];
vk_tplayerstatehandler g_statetable[vk_player_numstate];
vk_tplayermessagehandler g_messagetable[vk_automatmessage_number];
// While false, fillhandlers ignores the source tables and takes the player's own handlers.
bool g_sourceset = false;

// The automaton's own handler for the message's type, looked up when the message comes, so the
// player follows whatever the automatons answer with.
int automatmessage(vk_tautomat *automat, void *message) {
  int type = static_cast<vk_tbasemessage *>(message)->type;
  vk_tautomatmessagehandler h = vk_automat_getmessagehandler(type);
  if (h) return h(automat, message);
  // With no automaton handler the message is taken off here, so it cannot block the ones behind
  // it.
  vk_actor_popmessage(automat->actor, vk_automat_getmessageid());
  return 0;
}

// Indexed by state number, so the order of the entries must follow the state values.
const vk_tplayerstatehandler ownstates[vk_player_numstate] = {
    vk_player_dostatestandard, vk_player_dostatejumpstart, vk_player_dostatejump,  vk_player_dostatejumpend,
    vk_player_dostatefight,    vk_player_dostatehit,       vk_player_dostatedeath, vk_player_dostatedead,
};
// Follow path has no player handler.
const vk_tplayermessagehandler ownmessages[vk_automatmessage_number] = {
    vk_player_domessagedisable, automatmessage, automatmessage, automatmessage, vk_player_domessagekilllife,
    automatmessage,             automatmessage, automatmessage, nullptr,        automatmessage,
    automatmessage,             automatmessage, automatmessage,
};

}  // namespace

vk_tplayer *vk_playerintern::current = nullptr;

void vk_playerintern::fillhandlers() {
  for (int i = 0; i < vk_player_numstate; i++) g_statetable[i] = g_sourceset ? g_statesource[i] : ownstates[i];
  for (int i = 0; i < vk_automatmessage_number; i++)
    g_messagetable[i] = g_sourceset ? g_messagesource[i] : ownmessages[i];
}

// Replaces one or both tables. A null table stands for the player's own handlers, and two nulls
// bring everything back to the defaults.
void vk_player_sethandlers(const vk_tplayerstatehandler *states, const vk_tplayermessagehandler *messages) {
  g_sourceset = states != nullptr || messages != nullptr;
  for (int i = 0; i < vk_player_numstate; i++) g_statesource[i] = states ? states[i] : ownstates[i];
  for (int i = 0; i < vk_automatmessage_number; i++) g_messagesource[i] = messages ? messages[i] : ownmessages[i];
  // The first working entry is null until a first fill. Before that the choice only waits in the
  // source tables; afterwards it takes effect at once, for existing players too.
  if (g_statetable[0] != nullptr) vk_playerintern::fillhandlers();
}

// Null for a state out of range, for an empty entry and before the tables are first filled, so
// callers must test the result.
vk_tplayerstatehandler vk_player_getstatehandler(int state) {
  return state >= 0 && state < vk_player_numstate ? g_statetable[state] : nullptr;
}

// A message type comes from the queue and may be anything, hence the range check; null tells the
// dispatcher that nobody handles it.
vk_tplayermessagehandler vk_player_getmessagehandler(int type) {
  return type >= 0 && type < vk_automatmessage_number ? g_messagetable[type] : nullptr;
}

vk_tplayer *vk_player_getcurrentplayer() { return vk_playerintern::current; }

// ---------------------------------------------------------------------------------------------
// Message dispatch and the player's own handlers

int vk_player_managemessage(vk_tplayer *player) {
  if (player == nullptr) return 0;
  vk_tactor *actor = player->actor;
  vk_tautomat *a = automatof(actor);
  if (a == nullptr) return 0;
  // Handlers receive only the automaton and the message, so the player is passed to them through
  // this global. It must be set before the first handler is called.
  vk_playerintern::current = player;
  const int channel = vk_automat_getmessageid();
  for (;;) {
    int type = 0, priority = 0, id = -1;
    vk_tbasemessage *m = vk_actor_getnextmessage(actor, &type, &priority, &id);
    // Stops at the first message that belongs to another channel and leaves it where it is.
    if (m == nullptr || id != channel) return 0;
    vk_tplayermessagehandler handler = vk_player_getmessagehandler(type);
    // A player without life only gets messages of priority 0; the others are thrown away
    // unhandled. Written as a negated test, it also counts a life that is not a number as dead.
    if (!(a->life > 0) && priority != 0) {
      vk_actor_popmessage(actor, channel);
      continue;
    }
    if (handler == nullptr) {
      // Follow path and unknown types reach no handler: taken off unhandled.
      if (vk_sys_getdebugmode()) {
        vk_tstring line;
        vk_str_copy(line, "vk_player_managemessage() error: no player handler for message type ");
        vk_str_appenddec(line, type);
        vk_winbox_printconsol(line);
      }
      vk_actor_popmessage(actor, channel);
      continue;
    }
    // On a non-zero answer the loop ends at once, with later messages left for the next frame, and
    // whether this one is taken off is the handler's business.
    if (handler(a, m)) return 1;
    // A handler that answered 0 but left its message in place would be called for ever.
    int t2 = 0, p2 = 0, id2 = -1;
    // The handler may already have popped m, so the pointer is only compared with the message now
    // in front and not read.
    if (vk_actor_getnextmessage(actor, &t2, &p2, &id2) == m) vk_actor_popmessage(actor, channel);
  }
}

// Disables both the player and its automaton. vk_player_manage tests the player's flag on entry,
// so the current frame is still finished and the next one is skipped.
int vk_player_domessagedisable(vk_tautomat *automat, void *) {
  vk_tplayer *p = vk_playerintern::current;
  if (p) p->flag |= vk_player_flagdisable;
  vk_automat_disable(automat);
  vk_actor_popmessage(automat->actor, vk_automat_getmessageid());
  return 0;
}

int vk_player_domessagekilllife(vk_tautomat *automat, void *message) {
  vk_tbasemessage *m = static_cast<vk_tbasemessage *>(message);
  // Damage and hit flag are copied out before the pop, after which the message must not be read
  // any more.
  float damage = vk_actor_readmessagefloat(m, 1);
  int hit = vk_actor_readmessageint(m, 2);
  vk_actor_popmessage(automat->actor, vk_automat_getmessageid());
  automat->life -= damage;
  vk_tplayer *p = vk_playerintern::current;
  if (!(automat->life > 0)) {
    // Any fatal blow leaves the same value: life 5 with damage 20 ends at -1, not -15. The state
    // is not changed here; the check before the messages in vk_player_manage turns it to death in
    // the next frame.
    automat->life = -1.0f;
    vk_playerintern::playsound(automat, automat->sounddead);
  } else if (hit) {
    // A fighting player loses life and is heard, but its state and animation are not interrupted.
    // With life 10, damage 3 and the hit flag set, a standing player keeps 7 and goes to the hit
    // state.
    if (p && p->state != vk_player_statefight) {
      p->state = vk_player_statehit;
      automat->nextgroupanim = automat->groupanim[vk_automatgroupanim_hit];
    }
    vk_playerintern::playsound(automat, automat->soundhit);
  }
  return 0;
}

// Plays the named sound at the actor, passing the camera's position and angles along with it. A
// missing base, actor or name is simply silent, so callers need not test whether a sound is set.
void vk_playerintern::playsound(vk_tautomat *automat, const char *name) {
  vk_tbase *base = vk_base_getinstalledbase();
  vk_tactor *actor = automat->actor;
  if (base == nullptr || actor == nullptr || name == nullptr || name[0] == 0) return;
  vk_base_getservices().soundplay3d(name, base->camerapos[0], base->camerapos[1], base->camerapos[2],
                                    base->cameraang[0], base->cameraang[1], base->cameraang[2], actor->pos[0],
                                    actor->pos[1], actor->pos[2], 255, 256, 2000.0f, 0);
}

// Until the automatons deal damage themselves, the blow reaches the victim as a killlife message on
// the automatons' channel (attacker, damage, hit flag), which its next frame handles.
void vk_playerintern::killlife(vk_tautomat *victim, vk_tautomat *attacker, float damage, int hit) {
  // An automaton without an actor has no message queue to receive the blow, so it is dropped.
  if (victim == nullptr || victim->actor == nullptr) return;
  vk_tbasemessage *m = vk_actor_pushmessage(victim->actor, vk_automatmessage_killlife, 0, vk_automat_getmessageid());
  if (m == nullptr) return;
  // The slot numbers are a contract with vk_player_domessagekilllife, which reads the damage from
  // slot 1 and the hit flag from slot 2.
  vk_actor_writemessagevoid(m, 0, attacker);
  vk_actor_writemessagefloat(m, 1, damage);
  vk_actor_writemessageint(m, 2, hit);
}

// ---------------------------------------------------------------------------------------------
// The frame step

void vk_player_manage(vk_tplayer *player) {
  // The order of the step matters: key flags, floor, death check, messages, state handler,
  // animation, then movement, collision and angles. Handlers thus set the wanted speed before the
  // movement of the same frame uses it.
  if (player == nullptr || (player->flag & vk_player_flagdisable)) return;
  vk_tactor *actor = player->actor;
  vk_tautomat *a = automatof(actor);
  if (a == nullptr) return;
  // The whole flag word is rebuilt from the keys on each frame, so other bits do not survive. The
  // disable bit is known to be clear here, because a disabled player has already returned.
  player->flag = (player->keyup || player->keydown || player->keyleft || player->keyright ? vk_player_flagmove : 0) |
                 (player->keyrun ? vk_player_flagrun : 0);
  // Floor following: a live player more than -colposition above its floor starts falling.
  const float floor = actor->colpos[1];
  // Without life there is no fall: the body is put straight on the floor, whatever its state.
  if (!(a->life > 0)) {
    actor->pos[1] = floor;
  } else if (player->state != vk_player_statejumpstart && player->state != vk_player_statejump) {
    // Heights grow downward. With the floor at 100 and colposition -80, the fall starts once y is
    // below 20; down to there the player is simply set on the floor, which carries it over steps
    // and slopes.
    if (floor + a->colposition > actor->pos[1]) {
      // Walking off an edge is handled as a jump with start speed 0 from the present height, so
      // one state serves both jumps and falls.
      player->state = vk_player_statejump;
      a->jumpcount = 0;
      a->jumpstartlevel = actor->pos[1];
      a->jumpstartspeed = 0;
    } else {
      actor->pos[1] = floor;
    }
  }
  // Repeated each frame until the state is dead, so a state set meanwhile by a script or a handler
  // cannot keep a lifeless player acting.
  if (!(a->life > 0) && player->state != vk_player_statedead) player->state = vk_player_statedeath;
  // A message handler that answers non-zero takes the place of the state handler for this frame.
  if (vk_player_managemessage(player)) {
    vk_automat_updategroupanim(a);
  } else if (vk_tplayerstatehandler h = vk_player_getstatehandler(player->state)) {
    h(player);
  }
  vk_automat_updategroupanim(a);
  // The movement follows the wanted velocity one step a millisecond.
  const int n = vk_sys_gettimer();
  // Works on copies of the stored velocity and adds up the distance in sx and sz, so the actor is
  // moved once for the whole frame.
  float vx = a->inertiax, vz = a->inertiaz, sx = 0, sz = 0;
  for (int ms = 0; ms < n; ms++) {
    // Each millisecond keeps 99% of the velocity and adds 1% of the wanted speed, so it settles at
    // that speed. From rest with a wanted speed of 2, it goes 0.02, then 0.0398, a distance of
    // 0.0598 after 2 ms.
    vx = vx * 99.0f / 100.0f + a->wantedspeedx * 0.01f;
    vz = vz * 99.0f / 100.0f + a->wantedspeedz * 0.01f;
    sx += vx;
    sz += vz;
  }
  // Tiny remainders are stored as 0, so a player that should stand still does not drift on.
  a->inertiax = vx > -0.001f && vx < 0.001f ? 0.0f : vx;
  a->inertiaz = vz > -0.001f && vz < 0.001f ? 0.0f : vz;
  // Only the horizontal move is made here; the height was set by the floor step or is left to the
  // jump.
  vk_actor_move(actor, sx, 0, sz);
  vk_actor_testcol2d(actor, actor->colcylinderid, a->colposition, a->colcylinder, a->colsphere);
  // Tilts the actor to the collision normal. If only one of the two flags is set the other angle
  // becomes 0; with neither, both angles keep the values they had.
  if (a->flags & (vk_automat_flagperpendicularangx | vk_automat_flagperpendicularangz)) {
    int ax = 0, az = 0;
    vk_math_normaltoangle(actor->colnorm[0], actor->colnorm[1], actor->colnorm[2], &ax, a->angy, &az);
    a->angx = (a->flags & vk_automat_flagperpendicularangx) ? ax : 0;
    a->angz = (a->flags & vk_automat_flagperpendicularangz) ? az : 0;
  }
  vk_actor_setang(actor, a->angx, a->angy, a->angz);
}

// ---------------------------------------------------------------------------------------------
// The memory-card block

void vk_player_memorycardsave(vk_tplayer *player, vk_tstream *stream) {
  // The enabled state sits between an opening and a closing tag, which vk_player_memorycardparse
  // checks on the way back. Nothing else of the player is saved.
  vk_stream_writechunck(stream, "PLYR");
  vk_stream_writeint(stream, vk_player_isenabled(player));
  vk_stream_writechunck(stream, "plyr");
}

// Reads a block without touching any player. On failure it gives -1 and leaves *pos and *enabled
// as they were; on success *pos stands just behind the block.
int vk_player_memorycardparse(const uint8_t *bytes, int size, int *pos, int32_t *enabled) {
  int at = *pos;
  // The size is tested before the subtraction, and the position is compared with what is left
  // instead of being added to, so a large position cannot overflow.
  if (bytes == nullptr || at < 0 || size < vk_player_memorycardsize || at > size - vk_player_memorycardsize)
    return -1;
  const uint8_t *b = bytes + at;
  if (memcmp(b, "PLYR", 4) != 0 || memcmp(b + 8, "plyr", 4) != 0) return -1;
  // The value is stored with its highest byte first: the bytes 0, 0, 0, 1 give 1.
  uint32_t w = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
               static_cast<uint32_t>(b[6]) << 8 | b[7];
  // Only 0 and 1 can have been saved, so anything else marks the block as damaged.
  if (w > 1) return -1;
  *enabled = static_cast<int32_t>(w);
  *pos = at + vk_player_memorycardsize;
  return 0;
}

void vk_player_memorycardapply(vk_tplayer *player, int32_t enabled) {
  if (enabled) vk_player_enable(player);
  else vk_player_disable(player);
}

int vk_player_memorycardload(vk_tplayer *player, vk_tstream *stream) {
  if (stream == nullptr) {
    report("vk_player_memorycardload", "no memory card stream!");
    return -1;
  }
  // Parsing works on a copy of the position. The stream moves on only after the player has been
  // changed, so after a failed load it still stands where it was.
  int pos = vk_stream_getpos(stream);
  int32_t enabled = 0;
  if (vk_player_memorycardparse(static_cast<const uint8_t *>(vk_stream_getbuffer(stream)), vk_stream_getsize(stream),
                                &pos, &enabled) != 0) {
    report("vk_player_memorycardload", "no player block here!");
    return -1;
  }
  vk_player_memorycardapply(player, enabled);
  vk_stream_setpos(stream, pos);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Joining the players to the automatons, the actors and the base frame

namespace {

int isplayerenabled(vk_tplayer *p) { return vk_player_isenabled(p); }

// The automaton's release takes its player with it, installed level or not.
void freeplayer(vk_tplayer *p) {
  // The automaton may hold a player that has gone already; such a pointer is ignored without being
  // read.
  if (!vk_playerintern::islive(p)) return;
  // Must come before the actor is cleared, since the automaton is found through it. A player with
  // further holders survives the drop, but detached.
  unlink(p);
  p->actor = nullptr;
  drop(p);
}

// The player is returned even when the actor has no automaton; it is then left unlinked.
vk_tplayer *newplayer(vk_tactor *actor) {
  vk_tplayer *p = vk_player_new();
  if (p) vk_player_setactor(p, actor);
  return p;
}
// The pointer can be dropped here because the automaton refers to the new player once the link is
// made.
void createplayer(vk_tactor *actor) { newplayer(actor); }

void automatmanage(vk_tactor *actor) {
  vk_tautomat *a = automatof(actor);
  // The automaton goes first, so the player's step works on what it left behind. The automaton is
  // then looked up again through the actor, not taken from the old pointer.
  vk_automat_manage(a);
  // The automaton's frame may have released itself or its player.
  a = automatof(actor);
  if (a && a->player) vk_player_manage(a->player);
}

}  // namespace

void vk_player_install() {
  // Starts from a copy of the hooks in force, so the entries that do not concern players are
  // passed back unchanged.
  vk_tautomathooks h = vk_automatprivate_hooks;
  h.isplayerenabled = isplayerenabled;
  h.freeplayer = freeplayer;
  h.createplayer = createplayer;
  vk_automat_sethooks(&h);
  vk_tactorhooks ah = *vk_actor_gethooks();
  ah.newplayer = newplayer;
  vk_actor_sethooks(&ah);
  vk_tbaseservices s{};
  s.automatmanage = automatmanage;
  vk_base_setservices(&s);
}

void vk_player_uninstall() {
  // Clears only the three player entries; the other automaton hooks are passed back as they are.
  vk_tautomathooks h = vk_automatprivate_hooks;
  h.isplayerenabled = nullptr;
  h.freeplayer = nullptr;
  h.createplayer = nullptr;
  vk_automat_sethooks(&h);
  vk_tactorhooks ah = *vk_actor_gethooks();
  ah.newplayer = nullptr;
  vk_actor_sethooks(&ah);
  // No player is being dispatched any more, so the message handlers must not find an old one here.
  vk_playerintern::current = nullptr;
}
