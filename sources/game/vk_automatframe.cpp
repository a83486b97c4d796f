// The automaton's frame: collisions between actors and weapon timers, the floor and falls, the
// target, the queued messages of the automatons' channel, walk-back and auto-sleep, one state
// handler, the group animation, the displayed angles and the smoothed motion. Every smoothing
// rule runs once per millisecond of the frame, so the motion does not depend on the frame rate.
#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "game/vk_automatprivate.h"
#include "math/vk_math.h"

namespace {

// Each name in the list expands to +1, so the sum is the number of hooks. Every member of the
// struct is a function pointer, so a hook added there but not to the list stops the build.
#define VK_AUTOMAT_COUNT(member) +1
static_assert(sizeof(vk_tautomathooks) == (0 VK_AUTOMAT_HOOKS(VK_AUTOMAT_COUNT)) * sizeof(void (*)()),
              "every hook is named in the list");
#undef VK_AUTOMAT_COUNT

const vk_tautomathooks &hooks() { return vk_automatprivate_hooks; }

vk_ref<vk_tweapon> *weapons(vk_tautomat *automat) { return vk_automatprivate_weapons(automat); }

// A family number beyond the table (rebuilt smaller since it was set) reads as no flags.
int familyflag(int family, int other) { return vk_automat_getfamilyflag(family, other); }

int hasenabledplayer(vk_tautomat *a) { return a->player && hooks().isplayerenabled(a->player); }

// The distances and the four angles toward the other automaton's actor (differences absolute).
void measure(vk_tautomat *a, vk_tautomat *other) {
  const vk_tautomathooks &h = hooks();
  a->targetdistance2d = h.getactordistance2d(a->actor, other->actor);
  a->targetdistance3d = h.getactordistance3d(a->actor, other->actor);
  h.getactorangdelta(a->actor, other->actor, &a->targetangx, &a->targetdeltaangx, &a->targetangy,
                     &a->targetdeltaangy);
  a->targetdeltaangx = vk_math_iabsolute(a->targetdeltaangx);
  a->targetdeltaangy = vk_math_iabsolute(a->targetdeltaangy);
}

// Actor-to-actor collisions with every live, shown and running automaton of linked sectors.
void collideactors(vk_tautomat *a) {
  const vk_tautomathooks &h = hooks();
  int n = h.getnbactor();
  for (int i = 0; i < n; i++) {
    vk_tactor *other = h.getindexedactor(i);
    if (other == nullptr) continue;
    vk_tautomat *o = h.getautomat(other);
    if (o == nullptr || !(o->life > 0)) continue;
    if (!h.issectorlinked(h.getsector(a->actor), h.getsector(other))) continue;
    if (!h.isdisplayed(other)) continue;
    // An automaton whose own flag is off still collides while an enabled player drives it.
    if (!(o->flags & vk_automat_flagenabled) && !hasenabledplayer(o)) continue;
    // The order of the arguments matters: the hook pushes out the second actor, so the one whose
    // frame this is holds its place.
    if (h.recalecol2dactor(a->actor, other)) {
      h.addflag(a->actor, vk_automat_actorflagcollision);
      h.addflag(other, vk_automat_actorflagcollision);
    }
  }
}

int hasmessage(vk_tactor *actor) {
  // Looks at the head of the queue without removing it. The channel is not compared, so a message
  // meant for another reader also holds back walk-back and auto-sleep.
  int type, priority, id = -1;
  return hooks().getnextmessage(actor, &type, &priority, &id) != nullptr;
}

// Queues the way home: a movetopos message to the first position, the target dropped.
void walkback(vk_tautomat *a) {
  const vk_tautomathooks &h = hooks();
  float x, y, z, fx, fy, fz;
  h.getpos(a->actor, &x, &y, &z);
  h.getfirstpos(a->actor, &fx, &fy, &fz);
  if (!(vk_math_getdistpoint(x, y, z, fx, fy, fz) > a->arearadius)) return;
  // This frame's messages have already been handled, so the order is first read next frame. While
  // it stays queued hasmessage answers 1, which prevents a second one and also holds off
  // auto-sleep.
  void *m = h.pushmessage(a->actor, vk_automatmessage_movetopos, 1, vk_automat_getmessageid());
  if (m == nullptr) return;
  h.writemessagefloat(m, 0, fx);
  h.writemessagefloat(m, 1, fy);
  h.writemessagefloat(m, 2, fz);
  h.writemessagefloat(m, 3, 400.0f);
  h.writemessageint(m, 4, -1);
  h.writemessagevoid(m, 5, nullptr);
  h.writemessageint(m, 6, 0);
  // Must be written before the target is dropped below, or the slot would always hold 0.
  h.writemessageint(m, 7, a->target ? 1 : 0);
  a->target = nullptr;
}

void autosleep(vk_tautomat *a) {
  const vk_tautomathooks &h = hooks();
  float x, y, z, cx, cy, cz;
  h.getpos(a->actor, &x, &y, &z);
  h.getcamerapos(&cx, &cy, &cz);
  // Any sleep, whatever caused it, ends here once the camera is within the distance and no message
  // is queued. A distance exactly at the limit counts as near.
  if (vk_math_getdistpoint(x, y, z, cx, cy, cz) > a->autosleepdistance) vk_automat_sleep(a);
  else if (a->state == vk_automat_statesleep) vk_automat_unsleep(a);
}

// A stored state outside the table runs no handler.
void runstate(vk_tautomat *a) {
  vk_tautomatstatehandler handler = vk_automat_getstatehandler(a->state);
  if (handler) handler(a);
}

}  // namespace

void vk_automat_managemotion(vk_tautomat *a, int t) {
  const vk_tautomathooks &h = hooks();
  // Asleep or dead, the actor is neither moved nor tested, and its inertia keeps its value.
  if (a->state == vk_automat_statesleep || a->state == vk_automat_statedead) return;
  float dx = 0, dz = 0;
  if (a->state == vk_automat_statejump) {
    // In the air the wanted speed is ignored and the velocity only decays, by 0.3% per
    // millisecond: after 16 ms about 95% of it is left.
    for (int ms = 0; ms < t; ms++) {
      a->inertiax = a->inertiax * 99.7f / 100.0f;
      dx += a->inertiax;
      a->inertiaz = a->inertiaz * 99.7f / 100.0f;
      dz += a->inertiaz;
    }
    if (a->inertiax > -0.01f && a->inertiax < 0.01f) a->inertiax = 0;
    if (a->inertiaz > -0.01f && a->inertiaz < 0.01f) a->inertiaz = 0;
  } else {
    // Each millisecond closes 1% of the gap to the wanted speed. From rest with a wanted speed of
    // 1, two milliseconds give 0.01 then 0.0199, so dx is 0.0299.
    for (int ms = 0; ms < t; ms++) {
      a->inertiax = 0.01f * a->wantedspeedx + a->inertiax * 99.0f / 100.0f;
      dx += a->inertiax;
      a->inertiaz = 0.01f * a->wantedspeedz + a->inertiaz * 99.0f / 100.0f;
      dz += a->inertiaz;
    }
    if (a->inertiax > -0.001f && a->inertiax < 0.001f) a->inertiax = 0;
    if (a->inertiaz > -0.001f && a->inertiaz < 0.001f) a->inertiaz = 0;
  }
  if (a->actor == nullptr) return;
  h.move(a->actor, dx, 0, dz);
  // Refreshes the floor height that vk_automat_manage reads next frame to detect a fall, and the
  // normal read just below.
  h.testcol2d(a->actor, h.getcolid(a->actor), a->colposition, a->colcylinder, a->colsphere);
  if (a->state == vk_automat_statejump) return;
  if (a->flags & (vk_automat_flagperpendicularangx | vk_automat_flagperpendicularangz)) {
    float nx, ny, nz;
    h.getcolnormal(a->actor, &nx, &ny, &nz);
    int ax = 0, az = 0;
    vk_math_normaltoangle(nx, ny, nz, &ax, a->angy, &az);
    // With one flag set, the other axis gets a goal of 0; with both clear, neither goal is
    // touched.
    a->goalangx = (a->flags & vk_automat_flagperpendicularangx) ? ax : 0;
    a->goalangz = (a->flags & vk_automat_flagperpendicularangz) ? az : 0;
  }
}

void vk_automat_manage(vk_tautomat *a) {
  if (a == nullptr) return;
  const vk_tautomathooks &h = hooks();
  // Cleared before any return, so a handler must ask for its speed again each frame; otherwise the
  // inertia runs down to rest.
  a->wantedspeedx = a->wantedspeedz = 0;
  if (!(a->flags & vk_automat_flagenabled) || a->actor == nullptr) return;
  vk_tactor *actor = a->actor;
  if (a->life > 0) {
    collideactors(a);
    if (a->life > 0)
      for (int i = 0; i < a->nbweapon; i++) h.manageweapon(weapons(a)[i]);
  }
  // Collisions and weapon timers above also serve an automaton driven by a player; the rest of the
  // frame is skipped for it.
  if (hasenabledplayer(a)) return;
  bool skip = false;
  float x, y, z, cx, cy, cz;
  if (a->life > 0) {
    if (a->state != vk_automat_statejump) {
      h.getpos(actor, &x, &y, &z);
      h.getcolpos(actor, &cx, &cy, &cz);
      // The y axis points down, so a smaller y is higher. With the floor at 100 and colposition at
      // -50, an actor at 40 starts to fall, while one at 60 is set down on 100 at once; small
      // drops are thus followed without a fall.
      if (y < cy + a->colposition) {
        a->jumpstartlevel = y;
        a->state = vk_automat_statejump;
        a->jumpcount = 0;
        // A fall is a jump with no starting speed. The new state also keeps messages from being
        // read below, while the jump handler already runs this frame.
        a->jumpstartspeed = 0;
      } else {
        h.setpos(actor, x, cy, z);
      }
    }
    vk_automat_checktarget(a);
    // A non-zero answer skips walk-back, auto-sleep and the state handler, but the animation,
    // angles and motion below still run.
    if (a->state != vk_automat_statejump) skip = vk_automat_managemessage(a) != 0;
  } else {
    h.getpos(actor, &x, &y, &z);
    h.getcolpos(actor, &cx, &cy, &cz);
    h.setpos(actor, x, cy, z);
    h.freemessage(actor, -1);
  }
  if (!skip && a->life > 0) {
    if (a->arearadius >= 1 && !hasmessage(actor)) walkback(a);
    if (a->autosleepdistance >= 1 && !hasmessage(actor)) autosleep(a);
  }
  if (!skip) {
    // Tested after the messages, since one of them may have taken the last of the life. The state
    // is forced to statedeath on each such frame until it reads statedead.
    if (!(a->life > 0) && a->state != vk_automat_statedead) a->state = vk_automat_statedeath;
    runstate(a);
  }
  vk_automat_updategroupanim(a);
  // Only the displayed y angle turns to the target, by a step of 8 units per millisecond (128 for
  // a 16 ms frame). The heading angy is left alone, so the actor can walk one way and look
  // another.
  if (a->target && (a->flags & vk_automat_flaglooktarget) && a->life > 0)
    h.interpolang(actor, a->angx, a->targetangy, a->angz, 8 * vk_sys_gettimer());
  else
    h.setang(actor, a->angx, a->angy, a->angz);
  vk_automat_managemotion(a, vk_sys_gettimer());
}

int vk_automat_managemessage(vk_tautomat *a) {
  if (a == nullptr || a->actor == nullptr) return 0;
  const vk_tautomathooks &h = hooks();
  const int channel = vk_automat_getmessageid();
  int type = 0, priority = 0, id = -1;
  void *m = h.getnextmessage(a->actor, &type, &priority, &id);
  if (m == nullptr) return 0;
  // Another reader's message at the head keeps the state handler from running.
  if (id != channel) return 1;
  // Done once, from the type of the first message, before any handler runs, so a state set by a
  // handler is kept.
  if (type != vk_automatmessage_sleep) a->state = vk_automat_statewait;
  while (m != nullptr && id == channel) {
    vk_tautomatmessagehandler handler = vk_automat_getmessagehandler(type);
    // vk_automat_manage calls this only for the living, so from there this case arises when an
    // earlier message in the same loop ended the life. Messages of priority 0 still reach their
    // handler.
    if (!(a->life > 0) && priority != 0) {
      h.popmessage(a->actor, channel);
    } else if (handler == nullptr) {
      if (vk_sys_getdebugmode()) {
        vk_tstring line;
        vk_str_copy(line, "vk_automat_managemessage() error: message type out of range: ");
        vk_str_appenddec(line, type);
        vk_winbox_printconsol(line);
      }
      h.popmessage(a->actor, channel);
    } else if (handler(a, m)) {
      return 1;
    }
    id = -1;
    m = h.getnextmessage(a->actor, &type, &priority, &id);
  }
  // Also reached when another channel's message comes up after ours: the state handler still runs
  // this frame, and is held back from the next one while that message stays at the head.
  return 0;
}

vk_tautomat *vk_automat_checktarget(vk_tautomat *a) {
  if (a == nullptr || a->actor == nullptr) return nullptr;
  const vk_tautomathooks &h = hooks();
  if (a->target) {
    vk_tautomat *t = a->target;
    // Measured before the life and distance tests, because the lost test below needs this frame's
    // distance. A target without an actor leaves the previous values in place.
    if (t->actor) measure(a, t);
    if (!(t->life > 0)) {
      a->target = nullptr;
      if ((vk_sys_getrandom() & 3) == 0) vk_automat_playsound(a, a->soundhappy);
      return nullptr;
    }
    if (a->targetdistance3d >= a->distancetargetlost) {
      a->target = nullptr;
      return nullptr;
    }
    return t;
  }
  if (vk_automat_getnbfamily() == 0) return nullptr;
  a->targetdistance2d = 0;
  int n = h.getnbactor();
  for (int i = 0; i < n; i++) {
    vk_tactor *other = h.getindexedactor(i);
    if (other == nullptr || other == a->actor) continue;
    vk_tautomat *o = h.getautomat(other);
    if (o == nullptr || !(o->life > 0)) continue;
    if (!(familyflag(a->family, o->family) & vk_automatfamily_flagsearch)) continue;
    if (!h.issectorlinked(h.getsector(a->actor), h.getsector(other))) continue;
    // The search stops at the first visible candidate in base order, which need not be the
    // nearest.
    if (h.checkactorvisible(a->actor, other, a->distancetargetdetectmin, a->distancetargetdetectmax,
                            a->visionanglemax, a->headheight, o->headheight, a->visibilityradius,
                            h.getcolid(a->actor), 3) == 1) {
      a->target = o;
      vk_automat_playsound(a, a->soundsurprise);
      // Measured at once so that the state handler run later in this frame has the new target's
      // distances and angles.
      measure(a, o);
      return o;
    }
    if ((a->flags & vk_automat_flagwaitturntarget) &&
        (a->state == vk_automat_statesleep || a->state == vk_automat_statewait) && !hasenabledplayer(a)) {
      float d = h.getactordistance2d(a->actor, other);
      if (a->targetdistance2d <= 0.0001f || d > a->targetdistance2d) {
        a->targetdistance2d = d;
        h.getactorangdelta(a->actor, other, &a->targetangx, &a->targetdeltaangx, &a->targetangy,
                           &a->targetdeltaangy);
        a->targetdeltaangx = vk_math_iabsolute(a->targetdeltaangx);
        a->targetdeltaangy = vk_math_iabsolute(a->targetdeltaangy);
        // The heading, its goal and the displayed angle are set together, without a gradual turn,
        // so that no later turning step brings the actor back to an older goal.
        a->angy = a->targetangy;
        a->goalangx = a->angx;
        a->goalangy = a->targetangy;
        a->goalangz = a->angz;
        h.setang(a->actor, a->angx, a->targetangy, a->angz);
      }
    }
  }
  return a->target;
}

void vk_automat_updategroupanim(vk_tautomat *a) {
  if (a == nullptr || a->actor == nullptr) return;
  const vk_tautomathooks &h = hooks();
  // A change of group takes effect at once with a random animation of the new group. Within the
  // same group, another one is drawn only on the animation event, one time in four, so the current
  // one usually goes on.
  if (a->nextgroupanim != a->currentgroupanim) {
    a->currentgroupanim = a->nextgroupanim;
    h.setnextanim(a->actor, h.getrandomgroupanim(a->actor, a->currentgroupanim));
  } else if ((h.getanimevent(a->actor) & 0x4) && (vk_sys_getrandom() & 3) == 0) {
    h.setnextanim(a->actor, h.getrandomgroupanim(a->actor, a->currentgroupanim));
  }
}
