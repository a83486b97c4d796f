// The automatons' message handlers: each reads its message's slots, writes its progress back and
// keeps the message (answer 1, it runs again next frame) or removes it (answer 0). Messages that
// name something that is not there (no actor, no path, a path without keys) are removed at once.
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "game/vk_automatstate.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "math/vk_math.h"

using namespace vk_automatstate;

namespace {

int readint(void *m, int slot) { return hooks().readmessageint(m, slot); }
float readfloat(void *m, int slot) { return hooks().readmessagefloat(m, slot); }
void *readvoid(void *m, int slot) { return hooks().readmessagevoid(m, slot); }
void writeint(void *m, int slot, int value) { hooks().writemessageint(m, slot, value); }
void writefloat(void *m, int slot, float value) { hooks().writemessagefloat(m, slot, value); }

// Takes the message off the queue and returns to wait.
int finish(vk_tautomat *a) {
  // The id is that of the message being handled, so this must be called from within its handler.
  // The answer 0 lets handlers end with return finish(a); those that must not end in the wait
  // state pop the message themselves.
  hooks().popmessage(a->actor, vk_automat_getmessageid());
  a->state = vk_automat_statewait;
  return 0;
}

// Fire on the way: at an aimed target in sight.
void fireontheway(vk_tautomat *a) {
  // The angle must be strictly below fireanglemax; a target exactly at the limit is not fired at.
  if (!a->target || !vk_automat_isarmed(a) || !(a->targetdeltaangy < a->fireanglemax)) return;
  if (!lineofsight(a)) return;
  fire(a);
  // The sound depends on the lowest random bit, so about half of the calls to fire are heard.
  if ((vk_sys_getrandom() & 1) == 0) vk_automat_playsound(a, a->soundfire);
}

// The slots of the two move messages.
struct moveslots {
  // Slot numbers, not values: they let one move function serve both messages. The actor message
  // needs one slot for its goal and the position message three, so each later number is two
  // higher, as with arrival in slot 1 or 3.
  int arrival, group, graph, limit, flags, phase, searched, elapsed;
};
const moveslots movetoactorslots = {1, 2, 3, 4, 5, 6, 7, 8};
const moveslots movetoposslots = {3, 4, 5, 6, 7, 8, 9, 10};

enum { phasestraight = 0, phaseturn = 1, phasegraph = 2, phasenodeturn = 3 };

// One frame of travel toward the goal. The phase is read from the message, advanced by one step
// and written back, so the walk resumes next frame where it stopped.
int move(vk_tautomat *a, void *m, const moveslots &s, float dx, float dy, float dz, bool face) {
  float x, y, z;
  getpos(a, &x, &y, &z);
  // Height counts too: offsets of 3, 4 and 0 give a distance of 5, so being directly above or
  // below the goal is not arrival unless the radius covers the height.
  float d = vk_driver_sqrt((dx - x) * (dx - x) + (dy - y) * (dy - y) + (dz - z) * (dz - z));
  const int t = frametime();
  if (d <= readfloat(m, s.arrival)) {
    if (face) a->goalangy = vk_math_getargument(dx - x, dz - z) + 2048;
    return finish(a);
  }
  int limit = readint(m, s.limit);
  // A limit of 0 means no limit. With limit 100 and frames of 20, the slot holds 20, 40, 60 and
  // 80, and the fifth frame reaches 100 and ends the message.
  if (limit != 0) {
    int elapsed = readint(m, s.elapsed);
    if (t + elapsed >= limit) return finish(a);
    writeint(m, s.elapsed, t + elapsed);
  }
  const int flags = readint(m, s.flags);
  const int run = flags & vk_automatmessage_flagrun;
  int g = readint(m, s.group);
  a->nextgroupanim = g == -1 ? directionalgroup(a, run) : g;
  vk_tpathfind *graph = static_cast<vk_tpathfind *>(readvoid(m, s.graph));
  if (graph == nullptr) graph = a->pathfind;
  int phase = readint(m, s.phase);
  if (graph && readint(m, s.searched) == 0) {
    // Marked before the search, so a failed search is not repeated each frame; the walk then
    // carries on in its stored phase. Later searches come only from detour.
    writeint(m, s.searched, 1);
    if (nodesearch(a, graph, dx, dy, dz, x, y, z, d)) {
      phase = phasenodeturn;
      a->flags |= vk_automat_flagnodeleg;
      a->goalangy = headingtonode(a, graph, a->currentnode, a->goalangy);
    }
  }
  // The phase outlives the frame but the graph may not. Falling back to straight keeps the node
  // phases from running with a null graph.
  if (!graph && (phase == phasegraph || phase == phasenodeturn)) phase = phasestraight;
  if (flags & vk_automatmessage_flagfire) fireontheway(a);
  const float speed = run ? a->speedrun : a->speedwalk;
  // Read before this frame's step, so it tells of a collision recorded earlier, not of one caused
  // by the forward call below.
  const int collided = hooks().getlastcollision(a->actor);
  // Changes phase and goal only if the search succeeds. It needs a graph, which is why the
  // straight phase tests for one first; the graph phase is entered only with one.
  auto detour = [&]() {
    if (!nodesearch(a, graph, dx, dy, dz, x, y, z, d)) return false;
    phase = phasegraph;
    a->flags |= vk_automat_flagnodeleg;
    a->goalangy = headingtonode(a, graph, a->currentnode, a->goalangy);
    return true;
  };
  switch (phase) {
    case phasestraight: {
      forward(a, speed);
      // Stays false if neither draw succeeds or the detour finds no way, and the normal steering
      // below then applies in the same frame.
      bool done = false;
      if (collided) {
        floorhold(a);
        if (chance(19)) {
          done = graph && detour();
        } else if (chance(20)) {
          a->goalangy = vk_sys_getrandom() & 0x1fff;
          phase = phaseturn;
          done = true;
        }
      }
      if (!done) {
        // The heading is corrected only now and then. Between corrections the automaton keeps its
        // course even if the goal has moved.
        if (chance(22)) {
          a->goalangy = vk_math_getargument(dx - x, dz - z) + 2048;
          phase = phaseturn;
        }
        floorhold(a);
      }
      break;
    }
    case phaseturn:
      forward(a, speed);
      floorhold(a);
      if (headingturn(a)) phase = phasestraight;
      break;
    case phasegraph: {
      float radius;
      // Must precede reachnode, which needs both the node and the radius filled in here.
      int node = nextnode(a, graph, &radius);
      forward(a, speed);
      int reached = reachnode(a, graph, node, radius);
      if (reached == 1) {
        phase = phasestraight;
      } else if (reached == 2) {
        phase = phasenodeturn;
      } else if (collided) {
        floorhold(a);
        if (chance(19)) {
          if (!detour()) phase = phasestraight;
        } else if (chance(20)) {
          a->state = vk_automat_stateturnrunpathfind;
          a->goalangy = vk_sys_getrandom() & 0x1fff;
          a->flags |= vk_automat_flagnodeleg;
          phase = phasenodeturn;
        } else if (chance(20)) {
          a->goalangy = headingtonode(a, graph, node, a->goalangy);
          phase = phasenodeturn;
        }
      } else if (chance(26)) {
        a->goalangy = headingtonode(a, graph, node, a->goalangy);
        phase = phasenodeturn;
      }
      break;
    }
    // Handles phasenodeturn and any other stored value. Walking goes on during the turn, and graph
    // travel resumes once the heading is reached.
    default: {
      float radius;
      int node = nextnode(a, graph, &radius);
      forward(a, speed);
      floorhold(a);
      if (reachnode(a, graph, node, radius) == 1) break;
      if (headingturn(a)) {
        a->angy = a->goalangy;
        phase = phasegraph;
      }
      break;
    }
  }
  // Paths that ended through finish have already returned, so the phase is not written to a
  // message taken off the queue.
  writeint(m, s.phase, phase);
  return 1;
}

// The turn toward a direction: turning (phase 0), then facing it for a time (phase 1).
int turnto(vk_tautomat *a, void *m, int direction) {
  const int t = frametime();
  int time = readint(m, 3);
  int g = readint(m, 2);
  if (readint(m, 5) == 1) {
    a->angy = direction;
    // A negative time skips the count, so the facing holds until something else removes the
    // message. With time 50 and frames of 20, 20 and 40 are stored and 60 ends it.
    if (time >= 0) {
      int elapsed = readint(m, 4);
      if (time < t + elapsed) return finish(a);
      writeint(m, 4, t + elapsed);
    }
    a->nextgroupanim = g == -1 ? idlegroup(a) : g;
    return 1;
  }
  a->goalangy = direction;
  int step = static_cast<int>(static_cast<float>(t) * readfloat(m, 1));
  if (vk_automat_interpolang(a, a->goalangx, a->goalangy, a->goalangz, step)) {
    // The value -2 asks for the turn alone: the message ends as soon as the direction is reached,
    // without a facing phase.
    if (time == -2) return finish(a);
    writeint(m, 5, 1);
    return 1;
  }
  a->nextgroupanim = g == -1 ? walkgroup(a) : g;
  return 1;
}

}  // namespace

int vk_automat_domessagedisable(vk_tautomat *a, void *) {
  a->flags &= ~static_cast<uint32_t>(vk_automat_flagenabled);
  hooks().popmessage(a->actor, vk_automat_getmessageid());
  return 0;
}

int vk_automat_domessagesleep(vk_tautomat *a, void *m) {
  // Slot 0 selects 0 to wake, 1 to sleep and 2 to toggle. Other values change nothing, but the
  // message is still removed.
  switch (readint(m, 0)) {
    case 0: vk_automat_unsleep(a); break;
    case 1: vk_automat_sleep(a); break;
    case 2:
      // An automaton without life is sent to sleep even when it already sleeps, so a toggle does
      // not wake it.
      if (a->state != vk_automat_statesleep || !(a->life > 0)) vk_automat_sleep(a);
      else vk_automat_unsleep(a);
      break;
    default: break;
  }
  // Popped directly because finish would replace the sleep state just set with wait.
  hooks().popmessage(a->actor, vk_automat_getmessageid());
  return 0;
}

int vk_automat_domessagewait(vk_tautomat *a, void *m) {
  a->nextgroupanim = idlegroup(a);
  int elapsed = readint(m, 1) + frametime();
  if (readint(m, 0) < elapsed) return finish(a);
  writeint(m, 1, elapsed);
  return 1;
}

int vk_automat_domessageanim(vk_tautomat *a, void *m) {
  a->nextgroupanim = readint(m, 0);
  int repeat = readint(m, 1);
  int count = readint(m, 3);
  // With repeat -1 slot 3 holds elapsed time, and a duration of 0 plays without end. Otherwise it
  // counts animation events: repeat 2 keeps the message at counts 1 and 2 and ends it at 3.
  if (repeat == -1) {
    int duration = readint(m, 2);
    if (duration == 0) return 1;
    if (count < duration) {
      writeint(m, 3, count + frametime());
      return 1;
    }
  } else {
    if (!(hooks().getanimevent(a->actor) & 0x4)) return 1;
    writeint(m, 3, ++count);
    if (count <= repeat) return 1;
  }
  finish(a);
  a->nextgroupanim = idlegroup(a);
  hooks().resetanimevent(a->actor);
  return 0;
}

int vk_automat_domessagekilllife(vk_tautomat *a, void *m) {
  vk_tautomat *attacker = static_cast<vk_tautomat *>(readvoid(m, 0));
  float damage = readfloat(m, 1);
  int hit = readint(m, 2);
  // The slots are copied out before the message is removed, and only then is the damage applied.
  hooks().popmessage(a->actor, vk_automat_getmessageid());
  vk_automat_killlife(a, attacker, damage, hit);
  return 0;
}

int vk_automat_domessagesettarget(vk_tautomat *a, void *m) {
  vk_tautomat *target = static_cast<vk_tautomat *>(readvoid(m, 0));
  hooks().popmessage(a->actor, vk_automat_getmessageid());
  a->target = target;
  // The automaton goes to run instead of wait, hence no finish here. A null target is stored as
  // well and also leads to run.
  a->state = vk_automat_staterun;
  return 0;
}

// An actor read anew every frame: a message without one is removed at once.
int vk_automat_domessagemovetoactor(vk_tautomat *a, void *m) {
  vk_tactor *actor = static_cast<vk_tactor *>(readvoid(m, 0));
  if (actor == nullptr) return finish(a);
  float x, y, z;
  hooks().getpos(actor, &x, &y, &z);
  return move(a, m, movetoactorslots, x, y, z, false);
}

int vk_automat_domessagemovetopos(vk_tautomat *a, void *m) {
  return move(a, m, movetoposslots, readfloat(m, 0), readfloat(m, 1), readfloat(m, 2), true);
}

// A path without keys has no position to follow: the message goes at once.
int vk_automat_domessagefollowpath(vk_tautomat *a, void *m) {
  vk_tpath *path = static_cast<vk_tpath *>(readvoid(m, 0));
  if (path == nullptr || vk_path_getnbkey(path) <= 0) return finish(a);
  int flags = readint(m, 2);
  int g = readint(m, 1);
  a->nextgroupanim = g == -1 ? directionalgroup(a, flags & vk_automatmessage_flagrun) : g;
  if (flags & vk_automatmessage_flagfire) fireontheway(a);
  float count = readfloat(m, 3);
  // The position is kept in the message and set on the path each frame, so several automatons can
  // follow one path at different places.
  vk_path_setcount(path, count);
  float kx, ky, kz;
  int kax, kay, kaz;
  vk_path_getcurrentkey(path, &kx, &ky, &kz, &kax, &kay, &kaz);
  count += static_cast<float>(frametime());
  if (count > vk_path_getmaxcount(path, 0)) return finish(a);
  float x, y, z;
  getpos(a, &x, &y, &z);
  // Moves half of the remaining way each frame: from 0 toward a key at 8 the actor lands on 4. The
  // heading is then taken from this midpoint to the key.
  float mx = (x + kx) / 2, my = (y + ky) / 2, mz = (z + kz) / 2;
  hooks().getang(a->actor, &a->goalangx, &a->goalangy, &a->goalangz);
  int ax;
  vk_math_vectortoangle(mx, my, mz, kx, ky, kz, &ax, &a->goalangy);
  hooks().setpos(a->actor, mx, my, mz);
  hooks().resetpos(a->actor);
  if (flags & vk_automatmessage_flagfollowfloor) {
    // Runs after the new position is set, so the floor is tested there. Only the height of the
    // result is used; x and z stay on the path.
    hooks().testcol2d(a->actor, hooks().getcolid(a->actor), a->colposition, a->colcylinder, a->colsphere);
    float cx, cy, cz;
    hooks().getcolpos(a->actor, &cx, &cy, &cz);
    getpos(a, &x, &y, &z);
    hooks().setpos(a->actor, x, cy, z);
    hooks().resetpos(a->actor);
  }
  headingturn(a);
  writefloat(m, 3, count);
  return 1;
}

int vk_automat_domessageturntoang(vk_tautomat *a, void *m) {
  int step = static_cast<int>(static_cast<float>(frametime()) * readfloat(m, 3));
  if (vk_automat_interpolang(a, readint(m, 0), readint(m, 1), readint(m, 2), step)) return finish(a);
  a->nextgroupanim = walkgroup(a);
  return 1;
}

// An actor read anew every frame: a message without one is removed at once.
int vk_automat_domessageturntoactor(vk_tautomat *a, void *m) {
  vk_tactor *actor = static_cast<vk_tactor *>(readvoid(m, 0));
  if (actor == nullptr) return finish(a);
  int ax, dax, ay, day;
  hooks().getactorangdelta(a->actor, actor, &ax, &dax, &ay, &day);
  return turnto(a, m, ay);
}

// The point lies in float slots 0, 6 and 7 (x, y, z).
int vk_automat_domessageturntopos(vk_tautomat *a, void *m) {
  int ax, dax, ay, day;
  // The y and z of the point sit in slots 6 and 7 because turnto uses slots 1 to 5 for speed,
  // group, time, elapsed time and phase.
  hooks().getangdelta(a->actor, readfloat(m, 0), readfloat(m, 6), readfloat(m, 7), &ax, &dax, &ay, &day);
  return turnto(a, m, ay);
}

int vk_automat_domessagefire(vk_tautomat *a, void *m) {
  int g = readint(m, 0);
  const int armed = vk_automat_isarmed(a);
  a->nextgroupanim = g != -1 ? g : group(a, armed ? vk_automatgroupanim_waitweapon : vk_automatgroupanim_fight);
  if (vk_tautomat *t = a->target) {
    a->angy = a->targetangy;
    if (armed) {
      if (a->targetdeltaangy < a->fireanglemax && lineofsight(a)) {
        fire(a);
        if ((vk_sys_getrandom() & 1) == 0) vk_automat_playsound(a, a->soundfire);
      }
    } else if ((hooks().getanimevent(a->actor) & 0x2) && a->distancetargetfight > a->targetdistance2d) {
      // Unarmed, the blow lands only in a frame that reports event bit 0x2 and with the target
      // nearer than distancetargetfight.
      vk_automat_killlife(t, a, a->power, 1);
      if ((vk_sys_getrandom() & 1) == 0) vk_automat_playsound(a, a->soundfight);
    }
  }
  // The time runs with or without a target, so the message ends even if there is nothing to fire
  // at.
  int elapsed = readint(m, 2) + frametime();
  if (readint(m, 1) < elapsed) return finish(a);
  writeint(m, 2, elapsed);
  return 1;
}

// The position in the table is the message number, so a new handler must stand at the place of its
// constant. A forgotten entry would compile and leave a null at the end.
const vk_tautomatmessagehandler vk_automatprivate_messages[vk_automatmessage_number] = {
    vk_automat_domessagedisable,     vk_automat_domessagesleep,      vk_automat_domessagewait,
    vk_automat_domessageanim,        vk_automat_domessagekilllife,   vk_automat_domessagesettarget,
    vk_automat_domessagemovetoactor, vk_automat_domessagemovetopos,  vk_automat_domessagefollowpath,
    vk_automat_domessageturntoang,   vk_automat_domessageturntoactor, vk_automat_domessageturntopos,
    vk_automat_domessagefire,
};
