// The automatons' states: the shared rules of motion, sight, fire, turns and graph walks, the 15
// state handlers, the damage rule and the heading's arithmetic (look difference, vector turns,
// turning steps, the jump).
#include "game/vk_automatstate.h"

#include "core/vk_sys.h"
#include "game/vk_pathfind.h"
#include "math/vk_math.h"

// ---------------------------------------------------------------------------------------------
// Shared rules

namespace vk_automatstate {

const vk_tautomathooks &hooks() { return vk_automatprivate_hooks; }

int frametime() { return vk_sys_gettimer(); }

// A 31-bit value shifted by 17 lies in 0 to 16383, so a 16 ms frame passes for 16 of 16384 values.
// Longer frames pass more often, which keeps the rate per second about the same at different frame
// rates. A frame time of 0 never passes.
int chanceof(int value, int shift) { return frametime() > (value >> shift); }

// The mask clears the sign bit; a negative value would stay negative after the shift and pass on
// almost every frame.
int chance(int shift) { return chanceof(vk_sys_getrandom() & 0x7fffffff, shift); }

int isagressive(vk_tautomat *a) { return (a->flags & vk_automat_flagagressive) != 0; }

int group(vk_tautomat *a, int numgroupanim) { return a->groupanim[numgroupanim]; }

int idlegroup(vk_tautomat *a) {
  return group(a, vk_automat_isarmed(a) ? vk_automatgroupanim_waitweapon : vk_automatgroupanim_wait);
}

int walkgroup(vk_tautomat *a) {
  return group(a, vk_automat_isarmed(a) ? vk_automatgroupanim_walkweapon : vk_automatgroupanim_walk);
}

// The row is 2 for running plus 1 for an armed automaton, so an armed run reads row 3. The column
// comes from the look difference in bands 1024 units wide, an eighth of the 8192-unit turn: a
// difference of 600 gives column 1, and 2000 gives column 2.
int directionalgroup(vk_tautomat *a, int run) {
  static const int sets[4][5] = {
      {vk_automatgroupanim_walk, vk_automatgroupanim_walkupleft, vk_automatgroupanim_walkleft,
       vk_automatgroupanim_walkdownleft, vk_automatgroupanim_walkdown},
      {vk_automatgroupanim_walkweapon, vk_automatgroupanim_walkupleftweapon, vk_automatgroupanim_walkleftweapon,
       vk_automatgroupanim_walkdownleftweapon, vk_automatgroupanim_walkdownweapon},
      {vk_automatgroupanim_run, vk_automatgroupanim_runupleft, vk_automatgroupanim_runleft,
       vk_automatgroupanim_rundownleft, vk_automatgroupanim_rundown},
      {vk_automatgroupanim_runweapon, vk_automatgroupanim_runupleftweapon, vk_automatgroupanim_runleftweapon,
       vk_automatgroupanim_rundownleftweapon, vk_automatgroupanim_rundownweapon},
  };
  // This call does more than read: it writes the actor's angles back after preparing them against
  // angy.
  int d = vk_automat_getdeltaanglook(a);
  int member = d >= -512 && d <= 512 ? 0 : d >= 513 && d <= 1536 ? 1 : d >= 1537 && d <= 2560 ? 2
               : d >= 2561 && d <= 3584                             ? 3
                                                                    : 4;
  return group(a, sets[(run ? 2 : 0) + (vk_automat_isarmed(a) ? 1 : 0)][member]);
}

int chasegroup(vk_tautomat *a) { return directionalgroup(a, !(a->runlimit > a->targetdistance3d)); }

// Uses the same test as chasegroup(), so speed and animation change together; at a distance equal
// to runlimit both choose the run.
float chasespeed(vk_tautomat *a) { return a->runlimit > a->targetdistance3d ? a->speedwalk : a->speedrun; }

void forward(vk_tautomat *a, float speed) {
  a->wantedspeedx = 0;
  a->wantedspeedz = speed;
  // The vector (0, speed) becomes (speed * sin, -speed * cos) of angy, so heading 0 moves along
  // negative z and heading 2048 along positive x.
  vk_automat_transformvector2d(a, &a->wantedspeedx, &a->wantedspeedz);
}

void getpos(vk_tautomat *a, float *x, float *y, float *z) { hooks().getpos(a->actor, x, y, z); }

int lineofsight(vk_tautomat *a) {
  vk_tautomat *t = a->target;
  // No target, or a target without an actor, counts as not seen, so callers need no test of their
  // own before asking.
  if (t == nullptr || !t->actor) return 0;
  float x, y, z, tx, ty, tz;
  getpos(a, &x, &y, &z);
  hooks().getpos(t->actor, &tx, &ty, &tz);
  return hooks().testcol3dcylinder(hooks().getcolid(a->actor), x, y + a->headheight, z, a->visibilityradius, tx,
                                   ty + t->headheight, tz, -1) == 0;
}

void fire(vk_tautomat *a) {
  if (!vk_automat_isarmed(a)) return;
  float x, y, z;
  getpos(a, &x, &y, &z);
  vk_tweapon *weapon = vk_automatprivate_weapons(a)[a->currentweapon];
  // The shot follows the angles to the target, not the automaton's heading, so it can leave at an
  // angle to the body; aimed() limits that angle for the callers here.
  hooks().fireweapon(weapon, x, y, z, a->targetangx, a->targetangy, a->angz);
  // Two random bits must both be 0, so about one shot in four is accompanied by the sound.
  if ((vk_sys_getrandom() & 3) == 0) vk_automat_playsound(a, a->soundfire);
}

// 4096 is half a turn. A target at 1000 gives a heading from 488 + 4096 to 1512 + 4096, that is
// 4584 to 5608. The sum is not brought back into 0 to 8191.
int fleeheading(vk_tautomat *a) { return a->targetangy + vk_sys_getsegmentrandom(-512, 512) + 4096; }

int headingturn(vk_tautomat *a) {
  // The product is cut to a whole number: 16 ms at a speedrot of 2.6 gives 41 units. Below 1 it
  // becomes 0, which vk_automat_interpolang() reports as a finished turn.
  int step = static_cast<int>(static_cast<float>(frametime()) * a->speedrot);
  return vk_automat_interpolang(a, a->goalangx, a->goalangy, a->goalangz, step);
}

void floorhold(vk_tautomat *a) {
  float x, y, z, cx, cy, cz;
  getpos(a, &x, &y, &z);
  hooks().getcolpos(a->actor, &cx, &cy, &cz);
  hooks().setpos(a->actor, x, cy + 0.1f, z);
}

int headingtonode(vk_tautomat *a, vk_tpathfind *graph, int node, int heading) {
  if (vk_pathfind_getindexednode(graph, node) == nullptr) return heading;
  float nx, ny, nz, x, y, z;
  vk_pathfind_getnodepos(graph, node, &nx, &ny, &nz);
  getpos(a, &x, &y, &z);
  // The quarter turn of 2048 converts the argument in the x, z plane to the heading convention of
  // forward(), where 2048 points along positive x. Height plays no part.
  return vk_math_getargument(nx - x, nz - z) + 2048;
}

int nodesearch(vk_tautomat *a, vk_tpathfind *graph, float dx, float dy, float dz, float x, float y, float z,
               float distance) {
  int id = hooks().getcolid(a->actor);
  float radius, dt = 0, d0 = 0;
  // Both node fields are overwritten even when the result is 0, so a failed search also replaces
  // the nodes of a walk already under way.
  a->targetnode = vk_pathfind_findnode2d(graph, nullptr, dx, dy, dz, id, &radius, &dt);
  a->currentnode = vk_pathfind_findnode2d(graph, nullptr, x, y, z, id, &radius, &d0);
  // With a distance of 1000, ways of 300 and 400 make the detour pass, while 600 and 500 do not. A
  // negative index means that no node was found.
  return a->targetnode >= 0 && a->currentnode >= 0 && a->targetnode != a->currentnode && distance > d0 + dt;
}

int nextnode(vk_tautomat *a, vk_tpathfind *graph, float *radius) {
  int node = a->currentnode;
  // While the node leg flag is set, the automaton is still on its way to its entry node, so the
  // goal is currentnode itself. After that, currentnode is the node last reached and the goal is
  // the one after it on the way to targetnode.
  if (!(a->flags & vk_automat_flagnodeleg)) {
    float r, d;
    vk_pathfind_getnodeway(graph, a->currentnode, a->targetnode, &node, &r, &d);
  }
  *radius = vk_pathfind_getindexednode(graph, node) ? vk_pathfind_getnoderadius(graph, node) : 0;
  return node;
}

int reachnode(vk_tautomat *a, vk_tpathfind *graph, int node, float radius) {
  if (vk_pathfind_getindexednode(graph, node) == nullptr) return 0;
  float nx, ny, nz, x, y, z, px, py, pz;
  vk_pathfind_getnodepos(graph, node, &nx, &ny, &nz);
  getpos(a, &x, &y, &z);
  hooks().getpreviouspos(a->actor, &px, &py, &pz);
  // The distance is measured to the segment covered since the previous position, not to the
  // present point, so a fast automaton or a long frame cannot jump over a small node unnoticed.
  if (!(vk_math_getdistpointsegment(nx, ny, nz, px, py, pz, x, y, z) <= radius)) return 0;
  // The last node returns before any state change; walkgraph() then chooses the run state.
  if (node == a->targetnode) return 1;
  // For an entry at node 3 and a way 3, 5, 9: reaching 3 only clears the flag, since currentnode
  // is 3 already; reaching 5 makes it currentnode and turns toward 9; reaching 9 ends the walk.
  if (a->flags & vk_automat_flagnodeleg) a->flags &= ~static_cast<uint32_t>(vk_automat_flagnodeleg);
  else a->currentnode = node;
  int next = -1;
  float r, d;
  vk_pathfind_getnodeway(graph, a->currentnode, a->targetnode, &next, &r, &d);
  a->goalangy = headingtonode(a, graph, next, a->goalangy);
  a->state = vk_automat_stateturnrunpathfind;
  return 2;
}

// The target is read without a test. The chase handlers may call this only after chase() or
// graphchase() has returned 1, which requires a target.
int plainsight(vk_tautomat *a) {
  vk_tautomat *t = a->target;
  return hooks().checkactorvisible(a->actor, t->actor, a->distancetargetdetectmin, a->distancetargetdetectmax, 0,
                                   a->headheight, t->headheight, a->visibilityradius, hooks().getcolid(a->actor),
                                   2);
}

}  // namespace vk_automatstate

using namespace vk_automatstate;

namespace {

// Wait, walk and turnwalk with a target: fight when it is in reach and seen, else chase it.
void reach(vk_tautomat *a) {
  if (a->distancetargetfight >= a->targetdistance2d && isagressive(a)) {
    if (lineofsight(a)) a->state = vk_automat_statefight;
  } else {
    a->state = vk_automat_staterun;
  }
}

int aimed(vk_tautomat *a) { return vk_automat_isarmed(a) && a->targetdeltaangy < a->fireanglemax; }

// The chase states' attack: a blow when near and seen, fire when aimed.
void attack(vk_tautomat *a) {
  if (!isagressive(a)) return;
  if (a->distancetargetfight > a->targetdistance2d && lineofsight(a)) a->state = vk_automat_statefight;
  // Without the fire-when-run flag, shots are limited to fight distance. The line of sight stands
  // last, so the collision test is made only when the other conditions hold. A shot may follow in
  // the same frame in which the fight state was chosen.
  if (((a->flags & vk_automat_flagfirewhenrun) || a->distancetargetfight > a->targetdistance2d) && aimed(a) &&
      lineofsight(a))
    fire(a);
}

void turntowardtarget(vk_tautomat *a) {
  a->goalangy = isagressive(a) ? a->targetangy : fleeheading(a);
  a->state = vk_automat_stateturnrun;
}

// The node search of the chase: the target's node and the automaton's, each at collision height.
int chasedetour(vk_tautomat *a) {
  vk_tautomat *t = a->target;
  float x, y, z, tx, ty, tz;
  getpos(a, &x, &y, &z);
  hooks().getpos(t->actor, &tx, &ty, &tz);
  return nodesearch(a, a->pathfind, tx, ty + t->colposition, tz, x, y + a->colposition, z, a->targetdistance2d);
}

// Must follow a successful chasedetour(), which has just set currentnode. The flag makes that node
// the first goal, before the graph's own way begins.
void takedetour(vk_tautomat *a) {
  a->state = vk_automat_stateturnrunpathfind;
  a->flags |= vk_automat_flagnodeleg;
  a->goalangy = headingtonode(a, a->pathfind, a->currentnode, a->goalangy);
}

int animended(vk_tautomat *a) { return (hooks().getanimevent(a->actor) & 0x4) != 0; }

// The walk along the graph of runpathfind and turnrunpathfind: 1 when it ended (state run).
int walkgraph(vk_tautomat *a, int *node) {
  float radius;
  *node = nextnode(a, a->pathfind, &radius);
  forward(a, chasespeed(a));
  if (reachnode(a, a->pathfind, *node, radius) == 1) {
    a->state = vk_automat_staterun;
    return 1;
  }
  return 0;
}

// The start of the chase states: without a target wait; else the chase's group and attack. 0
// when the state was left.
int chase(vk_tautomat *a) {
  if (!a->target) {
    a->state = vk_automat_statewait;
    return 0;
  }
  a->nextgroupanim = chasegroup(a);
  attack(a);
  return 1;
}

// The graph states run without a graph.
int graphchase(vk_tautomat *a) {
  if (!a->pathfind) {
    a->state = vk_automat_staterun;
    return 0;
  }
  return chase(a);
}

}  // namespace

void vk_automat_dostatesleep(vk_tautomat *a) {
  a->nextgroupanim = idlegroup(a);
  // A target only wakes the automaton; the wait state decides on the next call whether to fight or
  // chase.
  if (a->target) a->state = vk_automat_statewait;
}

void vk_automat_dostatewait(vk_tautomat *a) {
  a->nextgroupanim = idlegroup(a);
  if (a->target) {
    reach(a);
    return;
  }
  if (chance(17)) vk_automat_playsound(a, a->soundruntalk);
  // In a 16 ms frame this passes for 16 of 8192 values, so the wait lasts about 8 seconds on
  // average.
  if (chance(18)) a->state = vk_automat_statewalk;
}

void vk_automat_dostatewalk(vk_tautomat *a) {
  a->nextgroupanim = walkgroup(a);
  if (a->target) {
    reach(a);
    return;
  }
  forward(a, a->speedwalk);
  // An obstacle does not turn the automaton at once: it keeps pushing until the random test
  // passes. The change back to waiting is tried only in frames without a collision.
  if (hooks().getlastcollision(a->actor)) {
    if (chance(19)) {
      a->state = vk_automat_stateturnwalk;
      a->goalangy = vk_sys_getrandom() & 0x1fff;
    }
  } else if (chance(20)) {
    a->state = vk_automat_statewait;
  }
}

void vk_automat_dostateturnwalk(vk_tautomat *a) {
  a->nextgroupanim = walkgroup(a);
  if (a->target) {
    reach(a);
    return;
  }
  // The walk goes on during the turn, so the automaton follows a curve and does not turn on the
  // spot.
  forward(a, a->speedwalk);
  if (headingturn(a)) a->state = vk_automat_statewalk;
}

void vk_automat_dostatejump(vk_tautomat *a) {
  a->nextgroupanim = group(a, vk_automatgroupanim_jump);
  float y = vk_math_getgravity(a->jumpstartlevel, a->jumpstartspeed, &a->jumpcount, a->gravity, frametime());
  float x, py, z, cx, cy, cz;
  getpos(a, &x, &py, &z);
  hooks().getcolpos(a->actor, &cx, &cy, &cz);
  // The jump ends once the computed height is equal to or greater than the collision height. The
  // actor is then put exactly on that height, so the last step does not carry it beyond.
  if (y >= cy) {
    hooks().setpos(a->actor, x, cy, z);
    a->lastjumplevel = a->jumpstartlevel - cy;
    a->state = a->target ? vk_automat_staterun : vk_automat_statewait;
  } else {
    hooks().setpos(a->actor, x, y, z);
  }
}

void vk_automat_dostaterun(vk_tautomat *a) {
  if (!chase(a)) return;
  forward(a, chasespeed(a));
  if (hooks().getlastcollision(a->actor)) {
    if (chance(19)) {
      // A blocked chase takes to the graph only if one exists, the detour is short enough, and the
      // target is not already in plain sight within detection range. Otherwise it stays in the run
      // state and tries again later.
      if (!a->pathfind || !chasedetour(a)) return;
      if (a->targetdistance2d < a->distancetargetdetectmax && plainsight(a)) return;
      takedetour(a);
    } else if (chance(20)) {
      turntowardtarget(a);
    } else {
      int r = vk_sys_getrandom() & 0x7fffffff;
      // One draw serves both the test and the heading. The test looks at bits 20 and up, the
      // heading at the lowest 13, so a passed test does not favour any heading.
      if (chanceof(r, 20)) {
        a->goalangy = r & 0x1fff;
        a->state = vk_automat_stateturnrun;
      }
    }
    return;
  }
  if (chance(17)) vk_automat_playsound(a, a->soundruntalk);
  int r = vk_sys_getrandom() & 0x7fffffff;
  if (chanceof(r, 20)) {
    int step = static_cast<int>(static_cast<float>(frametime()) * a->speedrot);
    // This turns the actor and leaves angy alone, so the direction of motion stays while the look
    // difference, and with it the chosen animation, can change. The lowest bit of the draw picks
    // the side.
    hooks().addang(a->actor, 0, (r & 1) ? -step : step, 0);
    return;
  }
  if (isagressive(a) && vk_automat_isarmed(a)) {
    r = vk_sys_getrandom() & 0x7fffffff;
    if (chanceof(r, 21)) {
      a->state = vk_automat_statefire;
      a->goalangy = a->targetangy;
      return;
    }
  }
  // For an unarmed or peaceful automaton r is still the draw that failed at shift 20. In a 16 ms
  // frame shift 22 would pass 16 of 512 values, but 4 of them were used up above, leaving 12.
  // After the fire test at shift 21, 8 are left.
  if (chanceof(r, 22)) turntowardtarget(a);
}

void vk_automat_dostateturnrun(vk_tautomat *a) {
  if (!chase(a)) return;
  forward(a, chasespeed(a));
  if (headingturn(a)) a->state = vk_automat_staterun;
}

void vk_automat_dostaterunpathfind(vk_tautomat *a) {
  if (!graphchase(a)) return;
  float radius;
  nextnode(a, a->pathfind, &radius);
  // Once the target is near and in plain sight the graph is no longer needed, and the direct chase
  // takes over before another step along the way.
  if (a->distancetargetdetectmax > a->targetdistance2d && plainsight(a) == 1) {
    a->state = vk_automat_staterun;
    return;
  }
  int node;
  if (walkgraph(a, &node)) return;
  if (hooks().getlastcollision(a->actor)) {
    if (chance(19)) {
      if (chasedetour(a)) {
        takedetour(a);
        return;
      }
    } else if (chance(20)) {
      a->state = vk_automat_stateturnrunpathfind;
      a->goalangy = vk_sys_getrandom() & 0x1fff;
      // The flag sends the automaton back to currentnode after the random turn, so it gets clear
      // of the obstacle and then rejoins the graph at a node it knows.
      a->flags |= vk_automat_flagnodeleg;
      return;
    } else if (chance(20)) {
      a->goalangy = headingtonode(a, a->pathfind, node, a->goalangy);
      a->state = vk_automat_stateturnrunpathfind;
    }
  }
  if (chance(17)) vk_automat_playsound(a, a->soundruntalk);
  // Shift 26 leaves values 0 to 31, so a 16 ms frame passes half the time and one of 32 ms or more
  // passes always. This frequent correction is needed because forward() follows only the heading
  // and would drift past the node.
  if (chance(26)) {
    a->goalangy = headingtonode(a, a->pathfind, node, a->goalangy);
    a->state = vk_automat_stateturnrunpathfind;
  }
}

void vk_automat_dostateturnrunpathfind(vk_tautomat *a) {
  if (!graphchase(a)) return;
  if (a->targetdistance2d < a->distancetargetdetectmax && plainsight(a) == 1) {
    a->state = vk_automat_staterun;
    return;
  }
  int node;
  if (walkgraph(a, &node)) return;
  if (headingturn(a)) {
    a->state = vk_automat_staterunpathfind;
    // A finished turn has normally set angy to the goal already. With a step of 0, headingturn()
    // reports success without moving anything, and this line then brings the heading to the goal.
    a->angy = a->goalangy;
  }
}

void vk_automat_dostatefight(vk_tautomat *a) {
  vk_tautomat *t = a->target;
  if (!isagressive(a) || !t) {
    a->state = vk_automat_statewait;
    return;
  }
  a->goalangy = a->targetangy;
  // Beyond fight distance an aimed automaton stands and shoots. In all other cases it plays the
  // blow, including when the target is far but not aimed at.
  if (a->targetdistance2d > a->distancetargetfight && aimed(a)) {
    a->nextgroupanim = group(a, vk_automatgroupanim_waitweapon);
    if (lineofsight(a)) {
      a->angy = a->targetangy;
      fire(a);
    }
  } else {
    a->nextgroupanim = group(a, vk_automatgroupanim_fight);
    // The blow counts only in a frame where the animation raises event bit 0x2, so the damage
    // falls at that point of the movement. A target at exactly the fight distance is not hit.
    if ((hooks().getanimevent(a->actor) & 0x2) && a->distancetargetfight > a->targetdistance2d &&
        t->actor &&
        hooks().checkactorvisible(a->actor, t->actor, a->distancetargetfight, a->distancetargetdetectmax,
                                  a->visionanglemax, 0, 0, 0, 0, 1) == 1) {
      vk_automat_killlife(t, a, a->power, 1);
      if ((vk_sys_getrandom() & 1) == 0) vk_automat_playsound(a, a->soundfight);
    }
  }
  // The state is left only when the animation has ended, so a blow is never cut short by a target
  // stepping back.
  if (animended(a) && a->targetdistance2d >= a->distancetargetfight) {
    a->state = vk_automat_staterun;
    a->nextgroupanim = chasegroup(a);
  }
  // The result is ignored on purpose of the state: the goal follows the target each frame, so the
  // turn has no end of its own.
  headingturn(a);
}

void vk_automat_dostatefire(vk_tautomat *a) {
  if (!a->target) {
    a->state = vk_automat_statewait;
    return;
  }
  a->goalangy = a->targetangy;
  a->nextgroupanim = idlegroup(a);
  if (!isagressive(a)) {
    a->goalangy = fleeheading(a);
    a->state = vk_automat_staterun;
    return;
  }
  if (aimed(a)) {
    // Only an aimed automaton gives up for lack of sight. One that is not yet aimed stays here and
    // keeps turning toward the target.
    if (!lineofsight(a)) {
      a->state = vk_automat_staterun;
      return;
    }
    fire(a);
  }
  if (chance(17)) vk_automat_playsound(a, a->soundruntalk);
  headingturn(a);
  if (chance(20)) {
    a->state = vk_automat_stateturnrun;
    if (!isagressive(a)) a->goalangy = fleeheading(a);
  }
}

void vk_automat_dostateprotect(vk_tautomat *a) {
  a->nextgroupanim = group(a, vk_automatgroupanim_protect);
  if (!a->target) {
    a->state = vk_automat_statewait;
  } else if (animended(a)) {
    // Leaving only at the end of the animation lets the protect movement play out; losing the
    // target ends it at once.
    a->state = vk_automat_staterun;
    a->nextgroupanim = chasegroup(a);
  }
}

void vk_automat_dostatehit(vk_tautomat *a) {
  a->nextgroupanim = group(a, vk_automatgroupanim_hit);
  // Until the hit animation ends nothing else is decided, so a struck automaton neither moves by
  // its own will nor attacks from this handler.
  if (!animended(a)) return;
  if (a->target) {
    a->state = vk_automat_staterun;
    a->nextgroupanim = chasegroup(a);
  } else {
    a->state = vk_automat_statewalk;
    a->nextgroupanim = walkgroup(a);
  }
}

void vk_automat_dostatedeath(vk_tautomat *a) {
  a->nextgroupanim = group(a, vk_automatgroupanim_death);
  if (animended(a)) {
    a->state = vk_automat_statedead;
    a->nextgroupanim = group(a, vk_automatgroupanim_dead);
  }
}

void vk_automat_dostatedead(vk_tautomat *a) {
  // Giving life back is enough to revive the automaton: this handler notices it and returns to the
  // wait state. It does not switch the actor's display on again.
  if (a->life > 0) {
    a->state = vk_automat_statewait;
    return;
  }
  a->target = nullptr;
  // The last blow can leave life below 0; setting it to 0 means that later healing counts from
  // zero.
  a->life = 0;
  a->nextgroupanim = group(a, vk_automatgroupanim_dead);
  if (a->flags & vk_automat_flaghiddenwhendead) hooks().setdisplayoff(a->actor);
}

// The entries carry no state number, so their order must match the state constants. If
// vk_automat_numstate grows without a new entry here, the added places hold null pointers.
const vk_tautomatstatehandler vk_automatprivate_states[vk_automat_numstate] = {
    vk_automat_dostatesleep,       vk_automat_dostatewait,         vk_automat_dostatewalk,
    vk_automat_dostateturnwalk,    vk_automat_dostatejump,         vk_automat_dostaterun,
    vk_automat_dostateturnrun,     vk_automat_dostaterunpathfind,  vk_automat_dostateturnrunpathfind,
    vk_automat_dostatefight,       vk_automat_dostatefire,         vk_automat_dostateprotect,
    vk_automat_dostatehit,         vk_automat_dostatedeath,        vk_automat_dostatedead,
};

// ---------------------------------------------------------------------------------------------
// The damage rule

void vk_automat_killlife(vk_tautomat *a, vk_tautomat *attacker, float numlife, int flaghit) {
  // An automaton without life takes no further damage, so death starts once and its sound is not
  // repeated. The negated test also turns away a life that is not a number.
  if (a == nullptr || !(a->life > 0)) return;
  a->life -= numlife;
  if (!(a->life > 0)) {
    vk_automat_playsound(a, a->sounddead);
    a->state = vk_automat_statedeath;
    return;
  }
  // Damage of 0 never causes the hit state; such a call serves only to draw attention to the
  // attacker further down.
  if (flaghit && numlife != 0) {
    a->state = vk_automat_statehit;
    if (a->player) hooks().hitplayer(a->player);
    vk_automat_playsound(a, a->soundhit);
  }
  if (attacker == nullptr || vk_automat_getnbfamily() == 0) return;
  // A family number beyond the table (rebuilt smaller since it was set) reads as no flags.
  if (!(vk_automat_getfamilyflag(a->family, attacker->family) & vk_automatfamily_flagenemi)) return;
  // Two automatons of the same family and the same model do not become each other's targets, even
  // when the family is flagged as its own enemy.
  if (a->family == attacker->family && a->actor && attacker->actor &&
      hooks().getmodelindex(a->actor) == hooks().getmodelindex(attacker->actor))
    return;
  // Without a target the attacker is always taken. With one, the chance of switching is one half
  // per blow, so several attackers do not make it change target at every hit.
  if (!a->target || (vk_sys_getrandom() & 1) == 0) a->target = attacker;
  // After real damage the state is left alone, so a hit animation chosen above can play; a call
  // with 0 starts the chase directly.
  if (numlife == 0) a->state = vk_automat_staterun;
}

// ---------------------------------------------------------------------------------------------
// The heading's arithmetic

int vk_automat_getdeltaanglook(vk_tautomat *a) {
  if (a == nullptr || !a->actor) return 0;
  int ax, ay, az;
  hooks().getang(a->actor, &ax, &ay, &az);
  // Both angles are passed by address and may be changed, angy included. The actor's angle is
  // therefore stored again, so that the two still belong together at the next comparison.
  vk_math_prepinterpolang(&a->angy, &ay);
  hooks().setang(a->actor, ax, ay, az);
  return a->angy - ay;
}

void vk_automat_transformvector2d(vk_tautomat *a, float *vectorx, float *vectorz) {
  if (a == nullptr) {
    *vectorx = *vectorz = 0;
    return;
  }
  float s = vk_math_getfsin(a->angy), c = vk_math_getfcos(a->angy);
  // The components are copied first because the results are written over the inputs, and each
  // result needs both.
  float x = *vectorx, z = *vectorz;
  *vectorx = z * s - x * c;
  *vectorz = -(x * s + z * c);
}

void vk_automat_transformvector3d(vk_tautomat *a, float *vectorx, float *vectory, float *vectorz) {
  if (a == nullptr) {
    *vectorx = *vectory = *vectorz = 0;
    return;
  }
  float sx = vk_math_getfsin(a->angx), cx = vk_math_getfcos(a->angx);
  float sy = vk_math_getfsin(a->angy), cy = vk_math_getfcos(a->angy);
  float sz = vk_math_getfsin(a->angz), cz = vk_math_getfcos(a->angz);
  // With angx and angz at 0 the x and z results are those of vk_automat_transformvector2d(), and y
  // only changes its sign.
  float x = *vectorx, y = *vectory, z = *vectorz;
  *vectorx = -(z * (sz * sx - cz * sy * cx) + y * (sz * cx + cz * sy * sx) + x * (cz * cy));
  *vectory = -(z * (sz * sy * cx + cz * sx) + y * (cz * cx - sz * sy * sx) - x * (sz * cy));
  *vectorz = -(z * (cy * cx) - y * (cy * sx) + x * sy);
}

// Each axis moves by one step on its own. From 100 toward 130 with a step of 16 it comes to 116;
// the 14 left are within a step, so it is set to 130 in the same call. Toward 200 it stays at 116
// and is not done.
int vk_automat_interpolang(vk_tautomat *a, int angx, int angy, int angz, int step) {
  if (a == nullptr) return 0;
  if (step == 0) return 1;
  // A negative step (a negative turning speed) turns by its size: it never turns away for good.
  if (step < 0) step = -step;
  int *current[3] = {&a->angx, &a->angy, &a->angz};
  const int goal[3] = {angx, angy, angz};
  bool done[3];
  for (int k = 0; k < 3; k++) {
    int g = goal[k];
    vk_math_prepinterpolang(&g, current[k]);
    *current[k] += g - *current[k] >= 0 ? step : -step;
    // The step may have carried the angle across the wrap or past the goal, so the pair is
    // prepared again before the remaining distance is measured.
    vk_math_prepinterpolang(&g, current[k]);
    done[k] = step >= vk_math_iabsolute(*current[k] - g);
  }
  // Finished axes get the caller's goal, not the prepared copy, so angles compare equal to what
  // was asked. An axis that was already at its goal is moved off by one step above and put back
  // here.
  for (int k = 0; k < 3; k++)
    if (done[k]) *current[k] = goal[k];
  return done[0] && done[1] && done[2];
}

void vk_automat_project(vk_tautomat *a, float speed, float speedgravity, int angy) {
  // A jump under way is not restarted, so repeated calls cannot add speed or reset the start level
  // in the air.
  if (a == nullptr || !a->actor || a->state == vk_automat_statejump) return;
  float x, y, z;
  getpos(a, &x, &y, &z);
  a->state = vk_automat_statejump;
  // The sine and negative cosine match the direction forward() gives for the same heading. Here
  // the angle comes from the caller, so the throw need not follow angy.
  a->inertiax = vk_math_getfsin(angy) * speed;
  a->inertiaz = -vk_math_getfcos(angy) * speed;
  a->jumpstartspeed = speedgravity;
  a->jumpcount = 0;
  a->jumpstartlevel = y + a->colposition;
}
