// Placing and turning actors, the directions and distances derived from their poses, and whether
// an actor is visible this frame.
#include <cmath>
#include <cstdlib>

#include "core/vk_consolsink.h"
#include "game/vk_actor.h"
#include "game/vk_actorintern.h"
#include "math/vk_math.h"
#include "world/vk_world3d.h"

namespace {

// Reads and writes an actor's pose, derives directions, distances and angle differences from it,
// and decides per call whether the actor can be seen. Most functions check for a null actor and
// then hand plain coordinate triples to the small templates at the top. Distances and aiming share
// one half-height rule, so actors with and without a mirrored cylinder can be compared. The
// visibility test reads the position, sector, camera distance and cylinder held in the actor, so
// those must be up to date before it runs. Edits to the detail distance and render sequence also
// raise global counters.
bool mirrored(const vk_tactor *actor) {
  // An actor without a model counts as not mirrored, and the hook is asked only once there is a
  // model.
  return actor->model.get() &&
         (vk_actor_gethooks()->getmodelflag(actor->model) & vk_actor_modelmirrorcolcylinder) != 0;
}

// Half the cylinder size of an actor whose reference point is the cylinder's top, else 0.
float halfheight(const vk_tactor *actor) { return mirrored(actor) ? 0.0f : actor->colcylindersize * 0.5f; }

// Three coordinates or angles read, written or added; the first placement also becomes the
// current one.
template <typename T, typename U>
void get3(const T *from, U *x, U *y, U *z) {
  *x = from[0];
  *y = from[1];
  *z = from[2];
}
template <typename T, typename U>
void set3(T *to, U x, U y, U z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}
template <typename T, typename U>
void add3(T *to, U x, U y, U z) {
  to[0] += x;
  to[1] += y;
  to[2] += z;
}
template <typename T, typename U>
void setfirst3(T *first, T *now, U x, U y, U z) {
  set3(first, x, y, z);
  set3(now, x, y, z);
}

// The angles toward (dx, dy, dz) and their differences from the actor's x and y angles, each pair
// taken the short way round; the actor keeps its prepared angles (equal modulo a turn).
void angdelta(vk_tactor *actor, float dx, float dy, float dz, int *angx, int *deltaangx, int *angy, int *deltaangy) {
  *angx = -vk_math_getargument(std::sqrt(dx * dx + dz * dz), dy);
  // The preparation may rewrite both values it is given, so it works on a copy and the caller
  // still receives the plain angle.
  int copy = *angx;
  vk_math_prepinterpolang(&actor->ang[0], &copy);
  *deltaangx = copy - actor->ang[0];
  *angy = vk_math_getargument(dx, dz) + 2048;
  // The copy is loaded afresh because it still holds the prepared x angle.
  copy = *angy;
  vk_math_prepinterpolang(&actor->ang[1], &copy);
  *deltaangy = copy - actor->ang[1];
}

// The weight multiplies the height difference before squaring, so a weight of 4 makes height count
// 16 times in the sum. With dx 3, dz 0 and a height difference of 1, weight 1 gives about 3.16 and
// weight 4 gives sqrt(9 + 16) = 5.
float distance(const vk_tactor *actor, const vk_tactor *target, float yweight) {
  float dx = actor->pos[0] - target->pos[0];
  float dy = (actor->pos[1] + halfheight(actor) - (target->pos[1] + halfheight(target))) * yweight;
  float dz = actor->pos[2] - target->pos[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Placement.
void vk_actor_getfirstpos(vk_tactor *actor, float *posx, float *posy, float *posz) {
  // A null actor leaves the three outputs as they were, so a caller that may pass null must set
  // them first. The other pose getters do the same.
  if (actor) get3(actor->firstpos, posx, posy, posz);
}
void vk_actor_getpos(vk_tactor *actor, float *posx, float *posy, float *posz) {
  if (actor) get3(actor->pos, posx, posy, posz);
}
void vk_actor_setfirstpos(vk_tactor *actor, float posx, float posy, float posz) {
  // The current position is overwritten along with the first one, but previouspos and colpos are
  // not touched here.
  if (actor) setfirst3(actor->firstpos, actor->pos, posx, posy, posz);
}
void vk_actor_setpos(vk_tactor *actor, float posx, float posy, float posz) {
  if (actor) set3(actor->pos, posx, posy, posz);
}
void vk_actor_move(vk_tactor *actor, float vectorx, float vectory, float vectorz) {
  if (actor) add3(actor->pos, vectorx, vectory, vectorz);
}
void vk_actor_resetpos(vk_tactor *actor) {
  if (!actor) return;
  // Bringing the previous and collision positions to the current one leaves no movement between
  // them after a jump to a new place.
  for (int i = 0; i < 3; i++) actor->previouspos[i] = actor->colpos[i] = actor->pos[i];
  set3(actor->colnorm, 0.0f, -1.0f, 0.0f);
  actor->flags &= ~uint32_t(vk_actor_flagforcecollision);
}

void vk_actor_getfirstang(vk_tactor *actor, int *angx, int *angy, int *angz) {
  if (actor) get3(actor->firstang, angx, angy, angz);
}
void vk_actor_getang(vk_tactor *actor, int *angx, int *angy, int *angz) {
  if (actor) get3(actor->ang, angx, angy, angz);
}
void vk_actor_getheadang(vk_tactor *actor, int *angx, int *angy, int *angz) {
  if (actor) get3(actor->headang, angx, angy, angz);
}
void vk_actor_setfirstang(vk_tactor *actor, int angx, int angy, int angz) {
  if (actor) setfirst3(actor->firstang, actor->ang, angx, angy, angz);
}
void vk_actor_setang(vk_tactor *actor, int angx, int angy, int angz) {
  if (actor) set3(actor->ang, angx, angy, angz);
}
void vk_actor_addang(vk_tactor *actor, int angx, int angy, int angz) {
  if (actor) add3(actor->ang, angx, angy, angz);
}
void vk_actor_setheadang(vk_tactor *actor, int angx, int angy, int angz) {
  if (actor) set3(actor->headang, angx, angy, angz);
}

// Turns each angle by speedrot toward its target, the short way round, and returns 1 once all
// three have arrived. From 0 toward 100 at speed 30, the calls give 30 and 60, then step to 90,
// which is within 30 of the target and so becomes 100.
int vk_actor_interpolang(vk_tactor *actor, int angx, int angy, int angz, int speedrot) {
  if (!actor) return 0;
  const int target[3] = {angx, angy, angz};
  bool reached[3];
  for (int i = 0; i < 3; i++) {
    int a = actor->ang[i], copy = target[i];
    vk_math_prepinterpolang(&a, &copy);
    // An angle already on its target still steps off by speedrot, but the check below finds it
    // within one step and puts it back.
    a += copy - a >= 0 ? speedrot : -speedrot;
    actor->ang[i] = a;
    // The target is reloaded and prepared again because the first preparation may have changed the
    // copy and the step has moved the angle.
    copy = target[i];
    vk_math_prepinterpolang(&a, &copy);
    reached[i] = std::abs(a - copy) <= speedrot;
  }
  // Storing the caller's own value drops any whole turns the preparation added and any overshoot
  // of the last step.
  for (int i = 0; i < 3; i++)
    if (reached[i]) actor->ang[i] = target[i];
  return reached[0] && reached[1] && reached[2] ? 1 : 0;
}

void vk_actor_setcameratarget(vk_tactor *actor, float srcposx, float srcposy, float srcposz, float dstposx,
                              float dstposy, float dstposz, int angz) {
  if (!actor) return;
  set3(actor->pos, srcposx, srcposy, srcposz);
  // Only the x and y angles come from the source and destination points; the roll is the caller's.
  vk_math_vectortoangle(srcposx, srcposy, srcposz, dstposx, dstposy, dstposz, &actor->ang[0], &actor->ang[1]);
  actor->ang[2] = angz;
}

// Puts the actor at the given distance behind the point along the view angles, then adds height to
// y. With all angles 0, distance 10 and height 2, it lands at (posx, posy + 2, posz - 10). The z
// angle is stored but does not affect the position.
void vk_actor_setcamerafollow(vk_tactor *actor, float posx, float posy, float posz, int angx, int angy, int angz,
                              float height, float distance) {
  if (!actor) return;
  set3(actor->ang, angx, angy, angz);
  float cx = vk_math_getfcos(angx);
  actor->pos[0] = posx - cx * vk_math_getfsin(angy) * distance;
  actor->pos[1] = distance * vk_math_getfsin(angx) + posy + height;
  actor->pos[2] = posz - cx * vk_math_getfcos(angy) * distance;
}

int vk_actor_getrendersequence(vk_tactor *actor) { return actor ? actor->rendersequence : 0; }
void vk_actor_setrendersequence(vk_tactor *actor, int sequence) {
  if (actor == nullptr) return;
  actor->rendersequence = sequence;
  // The counter rises even when the sequence is set to the value it already had.
  vk_actor_displayedits++;
}

// Directions and distances.
void vk_actor_getvector3d(vk_tactor *actor, float *vectx, float *vecty, float *vectz) {
  if (!actor) return;
  int ax = actor->ang[0], ay = actor->ang[1];
  *vectx = -vk_math_getfcos(-ax) * vk_math_getfsin(-ay);
  *vecty = vk_math_getfsin(-ax);
  *vectz = -vk_math_getfcos(-ax) * vk_math_getfcos(-ay);
}

void vk_actor_transformvector2d(vk_tactor *actor, float *vectorx, float *vectorz) {
  if (!actor) return;
  int a = actor->ang[1];
  // Both inputs are copied first because the results are written over them, and the second line
  // still needs the old x.
  float x = *vectorx, z = *vectorz;
  *vectorx = -(vk_math_getfsin(2048 - a) * x + vk_math_getfsin(-a) * z);
  *vectorz = -(vk_math_getfcos(2048 - a) * x + vk_math_getfcos(-a) * z);
}

void vk_actor_transformvector3d(vk_tactor *actor, float *vectorx, float *vectory, float *vectorz) {
  if (actor) vk_actorintern::turn(actor, vectorx, vectory, vectorz);
}

float vk_actor_getactordistance3d(vk_tactor *actor, vk_tactor *target) {
  return actor && target ? distance(actor, target, 1.0f) : 0.0f;
}
float vk_actor_getactordistance2d(vk_tactor *actor, vk_tactor *target) {
  // Not a flat distance: height still counts, and four times as much as in the 3d one.
  return actor && target ? distance(actor, target, 4.0f) : 0.0f;
}

void vk_actor_getactorangdelta(vk_tactor *actor, vk_tactor *target, int *angx, int *deltaangx, int *angy,
                               int *deltaangy) {
  if (!actor || !target) return;
  // The half heights are folded into the y difference, so two actors with equal cylinders and
  // neither mirrored cancel out.
  float b = halfheight(actor) - halfheight(target);
  angdelta(actor, target->pos[0] - actor->pos[0], b + (target->pos[1] - actor->pos[1]),
           target->pos[2] - actor->pos[2], angx, deltaangx, angy, deltaangy);
}
void vk_actor_getangdelta(vk_tactor *actor, float posx, float posy, float posz, int *angx, int *deltaangx, int *angy,
                          int *deltaangy) {
  if (!actor) return;
  // The target here is a bare point, so only the actor's own half height enters.
  angdelta(actor, posx - actor->pos[0], halfheight(actor) + (posy - actor->pos[1]), posz - actor->pos[2], angx,
           deltaangx, angy, deltaangy);
}

float vk_actor_getcameradistance(vk_tactor *actor) { return actor ? actor->cameradistance : 0.0f; }

// Visibility.
int vk_actor_getcurrentsector(vk_tactor *actor) { return actor ? actor->currentsector : 0; }
int vk_actor_getdisplaystate(vk_tactor *actor) { return actor && (actor->flags & vk_actor_flagdisplay) ? 1 : 0; }
void vk_actor_setdisplayon(vk_tactor *actor) {
  if (actor) actor->flags |= vk_actor_flagdisplay;
}
void vk_actor_setdisplayoff(vk_tactor *actor) {
  if (actor) actor->flags &= ~uint32_t(vk_actor_flagdisplay);
}
float vk_actor_getloddistance(vk_tactor *actor) { return actor ? actor->loddistance : 0.0f; }
// Counters of edits, for comparing with a remembered value. They are unsigned and wrap to 0, so
// test them for a difference, not for order.
uint32_t vk_actor_walkedits = 0;
uint32_t vk_actor_voiceedits = 0;
uint32_t vk_actor_displayedits = 0;

void vk_actor_setloddistance(vk_tactor *actor, float distance) {
  if (actor == nullptr) return;
  actor->loddistance = distance;
  vk_actor_walkedits++;
}
int vk_actor_isvisible(vk_tactor *actor) { return actor && (actor->flags & vk_actor_flagvisible) ? 1 : 0; }

void vk_actor_computevisibility(vk_tbase *base, vk_tactor *actor) {
  if (!base) {
    vk_consolsink_print("vk_actor_computevisibility() error: no level", 0);
    return;
  }
  if (!actor) return;
  // Cleared before the tests, so every return below leaves the actor not visible. The return for a
  // missing level comes earlier and keeps the old flag.
  actor->flags &= ~uint32_t(vk_actor_flagvisible);
  vk_tworld3d *world = vk_actor_gethooks()->getworld3d(base);
  if (!world) return;
  // The sector is refreshed before the display flag is tested, so an actor switched off still
  // keeps its sector current. The old sector is passed in as the starting value.
  actor->currentsector = vk_world3d_testsector(world, actor->currentsector, actor->pos[0], actor->pos[1], actor->pos[2]);
  if (!(actor->flags & vk_actor_flagdisplay)) return;
  // A detail distance below 1 turns this cut off. With 100, the actor is dropped from a camera
  // distance of 300 on.
  if (actor->loddistance >= 1.0f && actor->cameradistance >= 3.0f * actor->loddistance) return;
  float size = actor->colcylindersize, radius = actor->colcylinderradius;
  // The box is centred on the position and reaches a full size each way when mirrored; otherwise
  // it is centred half a size lower in y. For size 180, radius 40 and y 0, that gives centre 0 and
  // half 180, or centre -90 and half 90.
  float cy = actor->pos[1], half = size, sphere;
  if (mirrored(actor)) {
    sphere = std::fmax(size, radius);
  } else {
    half = size * 0.5f;
    cy -= half;
    sphere = std::fmax(half, radius);
  }
  if (vk_world3d_issphereboxvisible(world, actor->currentsector, actor->pos[0], cy, actor->pos[2], sphere, radius,
                                    half, radius)) {
    actor->flags |= vk_actor_flagvisible;
    // The display of sequence 0 visits the actors it draws: only another one's visibility counts.
    if (actor->rendersequence != 0 && !(actor->rendersequence & 1)) vk_actor_displayedits++;
  }
}
