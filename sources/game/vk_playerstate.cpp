// The player's eight states: the inputs become the wanted velocity, the heading and the head
// pitch of the actor; the states choose the group animations and carry out jumps, falls, melee
// strikes, weapon fire, hits and death. The frame step then smooths the velocity and moves the
// actor (vk_player_manage).
#include "core/vk_sys.h"
#include "game/vk_actor.h"
#include "game/vk_automatprivate.h"
#include "game/vk_base.h"
#include "game/vk_playerintern.h"
#include "math/vk_math.h"

namespace {

vk_tactor *actorof(vk_tplayer *p) { return p ? p->actor.get() : nullptr; }
vk_tautomat *automatof(vk_tplayer *p) {
  vk_tactor *actor = actorof(p);
  return actor ? actor->automat.get() : nullptr;
}

// The weapon variant of a movement, turn or idle animation for an armed automaton.
int variant(vk_tautomat *a, int group) {
  if (!vk_automat_isarmed(a)) return group;
  if (group == vk_automatgroupanim_wait) return vk_automatgroupanim_waitweapon;
  if (group >= vk_automatgroupanim_walk && group <= vk_automatgroupanim_walkdownright)
    return group + vk_automatgroupanim_walkweapon - vk_automatgroupanim_walk;
  if (group >= vk_automatgroupanim_run && group <= vk_automatgroupanim_rundownright)
    return group + vk_automatgroupanim_runweapon - vk_automatgroupanim_run;
  if (group == vk_automatgroupanim_turnleft || group == vk_automatgroupanim_turnright)
    return group + vk_automatgroupanim_turnleftweapon - vk_automatgroupanim_turnleft;
  return group;
}

void setanim(vk_tautomat *a, int group) { a->nextgroupanim = a->groupanim[variant(a, group)]; }
void idle(vk_tautomat *a) { setanim(a, vk_automatgroupanim_wait); }

void backtostandard(vk_tplayer *p, vk_tautomat *a) {
  p->state = vk_player_statestandard;
  idle(a);
}

int anyinput(vk_tplayer *p) { return p->keyup || p->keydown || p->keyleft || p->keyright; }

// The wanted velocity of the direction inputs, turned into world axes by the actor's heading.
void movement(vk_tplayer *p, vk_tautomat *a) {
  const bool run = p->keyrun != 0;
  float x = 0, z = 0;
  if (p->keyup) z += run ? a->speedrun : a->speedwalk;
  if (p->keydown) z -= run ? a->speedrundown : a->speedwalkdown;
  if (p->keyleft) x -= run ? a->speedrunleft : a->speedwalkleft;
  if (p->keyright) x += run ? a->speedrunright : a->speedwalkright;
  vk_actor_transformvector2d(p->actor, &x, &z);
  a->wantedspeedx = x;
  a->wantedspeedz = z;
}

// The movement animation of the standard state (the first matching row wins).
void movementanim(vk_tplayer *p, vk_tautomat *a) {
  const bool run = p->keyrun != 0;
  int walk;
  if (p->keyup && p->keyleft) walk = vk_automatgroupanim_walkupleft;
  else if (p->keyup && p->keyright) walk = vk_automatgroupanim_walkupright;
  else if (p->keyup) walk = vk_automatgroupanim_walk;
  else if (p->keydown && p->keyleft) walk = vk_automatgroupanim_walkdownleft;
  else if (p->keydown && p->keyright) walk = vk_automatgroupanim_walkdownright;
  else if (p->keydown) walk = vk_automatgroupanim_walkdown;
  else if (p->keyleft) walk = vk_automatgroupanim_walkleft;
  else if (p->keyright) walk = vk_automatgroupanim_walkright;
  else return;
  setanim(a, run ? walk - vk_automatgroupanim_walk + vk_automatgroupanim_run : walk);
}

// Each pressed direction sets its own animation in the order up, down, left, right.
void fightanim(vk_tplayer *p, vk_tautomat *a) {
  const int shift = p->keyrun ? vk_automatgroupanim_run - vk_automatgroupanim_walk : 0;
  if (p->keyup) setanim(a, vk_automatgroupanim_walk + shift);
  if (p->keydown) setanim(a, vk_automatgroupanim_walkdown + shift);
  if (p->keyleft) setanim(a, vk_automatgroupanim_walkleft + shift);
  if (p->keyright) setanim(a, vk_automatgroupanim_walkright + shift);
}

// Turn amounts of this frame, truncated toward zero (small turns are lost each frame).
int turnstep(int t, int key, float speedrot) {
  return static_cast<int>(static_cast<float>(t) * (static_cast<float>(key) * speedrot) / 256.0f);
}

// The head pitch and the heading follow the turn inputs; the pitch is kept within the limits.
void turning(vk_tplayer *p, vk_tautomat *a, bool turnanim) {
  vk_tactor *actor = p->actor;
  const int t = vk_sys_gettimer();
  actor->headang[0] += turnstep(t, p->keyturnx, a->speedrot);
  a->angy += turnstep(t, p->keyturny, a->speedrot);
  if (turnanim && a->inertiax == 0 && a->inertiaz == 0 && p->keyturny != 0)
    setanim(a, p->keyturny < 0 ? vk_automatgroupanim_turnleft : vk_automatgroupanim_turnright);
  int pitch = actor->headang[0] & 0x1fff;
  if (pitch <= 4096 && pitch > p->headangxmax) pitch = p->headangxmax;
  else if (pitch > 4096 && pitch < p->headangxmin) pitch = p->headangxmin;
  actor->headang[0] = pitch;
}

// The current weapon, or null when the index lies outside the list.
vk_tweapon *currentweapon(vk_tautomat *a) {
  if (a->nbweapon == 0 || a->currentweapon < 0 || a->currentweapon >= a->nbweapon) return nullptr;
  return vk_automat_getindexedweapon(a, a->currentweapon);
}

// The height of a jump or fall at this frame's end; the elapsed count advances.
float fallheight(vk_tautomat *a) {
  return vk_math_getgravity(a->jumpstartlevel, a->jumpstartspeed, &a->jumpcount, a->gravity, vk_sys_gettimer());
}

int animevent(vk_tplayer *p) { return vk_actor_getanimevent(p->actor); }

// The strike of a fight: the first hostile actor within reach takes the blow.
void strike(vk_tplayer *p, vk_tautomat *a) {
  vk_playerintern::playsound(a, a->soundfight);
  vk_tbase *base = vk_base_getinstalledbase();
  if (base == nullptr) return;
  for (int i = 0, n = vk_base_getnbactor(base); i < n; i++) {
    vk_tactor *other = vk_base_getindexedactor(base, i);
    if (other == nullptr || other == p->actor) continue;
    vk_tautomat *o = other->automat;
    if (o == nullptr) continue;
    if (!(vk_actor_getactordistance3d(p->actor, other) < a->distancetargetfight)) continue;
    if (!(vk_automat_getfamilyflag(a->family, o->family) & vk_automatfamily_flagenemi)) continue;
    vk_playerintern::killlife(o, a, a->power, 1);
    return;
  }
}

}  // namespace

void vk_player_dostatestandard(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  vk_tactor *actor = p->actor;
  const int cur = a->currentgroupanim;
  const bool turnorhit = cur == a->groupanim[vk_automatgroupanim_turnleft] ||
                         cur == a->groupanim[vk_automatgroupanim_turnright] ||
                         cur == a->groupanim[vk_automatgroupanim_turnleftweapon] ||
                         cur == a->groupanim[vk_automatgroupanim_turnrightweapon] ||
                         cur == a->groupanim[vk_automatgroupanim_hit];
  if (!turnorhit || (animevent(p) & 0x6)) {
    idle(a);
    a->headheight = a->headstandardheight;
  }
  movement(p, a);
  movementanim(p, a);
  turning(p, a, true);
  const float floor = actor->colpos[1];
  if (p->keyjump && actor->pos[1] >= floor + a->colposition) {
    p->flag |= vk_player_flagjump;
    p->state = vk_player_statejumpstart;
    setanim(a, vk_automatgroupanim_jumpstart);
    vk_actor_resetanimevent(actor);
    actor->pos[1] = floor;
    a->jumpstartspeed = a->jumpsize;
    a->jumpstartlevel = floor - 10.0f;
    a->jumpcount = vk_sys_gettimer();
  }
  if (p->keyfire) {
    if (vk_tweapon *w = currentweapon(a)) {
      vk_automatprivate_hooks.fireweapon(w, actor->pos[0], actor->pos[1], actor->pos[2], a->angx, a->angy, a->angz);
      return;
    }
    if (!anyinput(p)) {
      p->state = vk_player_statefight;
      setanim(a, vk_automatgroupanim_fight);
    }
  }
}

void vk_player_dostatejumpstart(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  vk_tactor *actor = p->actor;
  setanim(a, vk_automatgroupanim_jumpstart);
  p->flag |= vk_player_flagjump;
  movement(p, a);
  turning(p, a, false);
  const float y = fallheight(a), floor = actor->colpos[1];
  if (y >= floor || vk_actor_getlastcollision(actor)) {
    actor->pos[1] = floor;
    p->state = vk_player_statejumpend;
  } else {
    actor->pos[1] = y;
  }
  if (animevent(p) & 0x4) {
    p->state = vk_player_statejump;
    setanim(a, vk_automatgroupanim_jump);
  }
}

void vk_player_dostatejump(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  vk_tactor *actor = p->actor;
  setanim(a, vk_automatgroupanim_jump);
  p->flag |= vk_player_flagjump;
  movement(p, a);
  turning(p, a, false);
  const float y = fallheight(a), floor = actor->colpos[1];
  if (y >= floor) {
    a->lastjumplevel = a->jumpstartlevel - floor;
    actor->pos[1] = floor;
    p->state = vk_player_statejumpend;
    setanim(a, vk_automatgroupanim_jumpend);
    vk_actor_resetanimevent(actor);
  } else if (vk_actor_getlastcollision(actor)) {
    // A ceiling or a wall: the jump goes on as a fall from here.
    const int t = vk_sys_gettimer();
    actor->pos[1] = y + static_cast<float>(t);
    a->jumpstartspeed = 0;
    a->jumpstartlevel = actor->pos[1];
    a->jumpcount = t;
  } else {
    actor->pos[1] = y;
  }
}

void vk_player_dostatejumpend(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  setanim(a, vk_automatgroupanim_jumpend);
  p->flag |= vk_player_flagjump;
  if (animevent(p) & 0x4) backtostandard(p, a);
  turning(p, a, false);
  if ((p->flag & vk_player_flagmove) || p->keyjump || p->keyfire) backtostandard(p, a);
}

void vk_player_dostatefight(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  setanim(a, vk_automatgroupanim_fight);
  movement(p, a);
  fightanim(p, a);
  turning(p, a, false);
  if (animevent(p) & 0x2) strike(p, a);
  if (p->keyfire) return;
  if (animevent(p) & 0x4) backtostandard(p, a);
  if ((p->flag & vk_player_flagmove) || p->keyjump) backtostandard(p, a);
}

void vk_player_dostatehit(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  setanim(a, vk_automatgroupanim_hit);
  if (animevent(p) & 0x4) backtostandard(p, a);
  if ((p->flag & vk_player_flagmove) || p->keyjump || p->keyfire) backtostandard(p, a);
}

void vk_player_dostatedeath(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  setanim(a, vk_automatgroupanim_death);
  if (animevent(p) & 0x4) {
    p->state = vk_player_statedead;
    setanim(a, vk_automatgroupanim_dead);
    vk_actor_freemessage(p->actor, 0);
  }
}

void vk_player_dostatedead(vk_tplayer *p) {
  vk_tautomat *a = automatof(p);
  if (a == nullptr) return;
  if (a->life > 0) {
    p->state = vk_player_statestandard;
    return;
  }
  setanim(a, vk_automatgroupanim_dead);
  vk_actor_freemessage(p->actor, 0);
  a->life = -1.0f;
  if (a->flags & vk_automat_flaghiddenwhendead) vk_actor_setdisplayoff(p->actor);
}
