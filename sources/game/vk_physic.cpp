// Physics bodies: the record, its operations and the step of one body.
#include "game/vk_physic.h"

#include <algorithm>
#include <vector>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "game/vk_actor.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "math/vk_math.h"

namespace {

// Shared by all bodies: pushapart looks for neighbours in this level and does nothing while it is
// null.
vk_ref<vk_tbase> g_world;  // the level last given to vk_physic_install
// A body enters at the end of vk_physic_new and leaves in vk_physic_free before its memory goes.
std::vector<vk_tphysic *> g_live;  // the bodies made and not yet released

// A body made by vk_physic_new and not released: the only ones the operations touch.
vk_tphysic *live(vk_tphysic *body) {
  // Only the address is compared and nothing is read through the pointer, so a body that has
  // already been released can be passed in. The search is linear in the number of live bodies.
  return body && std::find(g_live.begin(), g_live.end(), body) != g_live.end() ? body : nullptr;
}

// The horizontal velocity over t milliseconds: each millisecond the current value moves by
// keep/100 toward `toward` (already scaled); the stored value is cut to 0 inside (-cut, cut).
float slide(float *current, float keep, float toward, int t, float cut) {
  // Returns the distance covered and leaves the last velocity in *current. With keep 99 and toward
  // 0.01, from rest over 2 ms, the velocity goes 0.01, then 0.0199, and the distance is 0.0299.
  float sum = 0;
  for (int i = 0; i < t; i++) {
    *current = *current * keep / 100.0f + toward;
    sum += *current;
  }
  // The cut comes after the loop, so the distance of this frame still counts the small velocities.
  // It ends a decay that would otherwise only creep toward 0.
  if (*current > -cut && *current < cut) *current = 0;
  return sum;
}

// Tests the body's actor against the other actors of the level and marks both sides of each
// overlap for a forced collision.
void pushapart(vk_tphysic *body) {
  vk_tbase *base = g_world;
  if (base == nullptr) return;
  vk_tactor *self = body->actor;
  int n = vk_base_getnbactor(base);
  // The first pass takes actors with an enabled automaton, the second those with an enabled body.
  // An actor with both is tested in both passes.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < n; i++) {
      vk_tactor *a = vk_base_getindexedactor(base, i);
      if (a == nullptr || a == self || !(a->flags & vk_actor_flagdisplay)) continue;
      if (pass == 0 ? !(a->automat && vk_automat_isenabled(a->automat))
                    : !(a->physic && (a->physic->flags & vk_physic_flagenabled)))
        continue;
      if (vk_actor_recalecol2dactor(self, a)) {
        self->flags |= vk_actor_flagforcecollision;
        a->flags |= vk_actor_flagforcecollision;
      }
    }
  }
}

}  // namespace

// The record starts zeroed, so the count is 0 (one holder), the type is 0 and no actor is
// attached; only the non-zero defaults are set here.
vk_tphysic *vk_physic_new() {
  vk_tphysic *b = static_cast<vk_tphysic *>(vk_mem_clearalloc(sizeof(vk_tphysic), VK_HERE));
  b->flags = vk_physic_flagenabled;
  b->cylinderradius = 10.0f;
  b->sphereradius = 40.0f;
  b->heightoffset = -80.0f;
  b->gravity = 0.002f;
  g_live.push_back(b);
  return b;
}

void vk_physic_free(vk_tphysic *body) {
  if (body == nullptr) return;
  if (!live(body)) {
    vk_winbox_printconsol("vk_physic_free() error: not a physics body, or already released.");
    return;
  }
  // With ref 1 the count drops to 0 and the body stays; the next call takes it to -1 and the
  // release goes on.
  if (--body->ref >= 0) return;
  // The body leaves the list before the parent's callback runs, so a call that comes back with
  // this same body is refused instead of releasing it twice.
  g_live.erase(std::find(g_live.begin(), g_live.end(), body));
  // The actor may have been given another body since, so its link is cleared only if it still
  // points here.
  if (body->actor && body->actor->physic.get() == body) body->actor->physic = nullptr;
  body->actor = nullptr;
  if (body->parentclass) {
    // Both values are copied out and the fields cleared before the call, so the callback finds no
    // parent left on the body.
    void *parent = body->parentclass;
    vk_tdeleteparentclass release = body->deleteparentclass;
    body->parentclass = nullptr;
    body->deleteparentclass = nullptr;
    if (release) release(parent);
  }
  vk_mem_dealloc(body, VK_HERE);
}

void vk_physic_addref(vk_tphysic *body) {
  if (live(body)) body->ref++;
}
int vk_physic_getref(vk_tphysic *body) { return live(body) ? body->ref : 0; }
void *vk_physic_getparentclass(vk_tphysic *body) { return live(body) ? body->parentclass.get() : nullptr; }
void vk_physic_setparentclass(vk_tphysic *body, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (!live(body)) return;
  body->parentclass = parentclass;
  body->deleteparentclass = deleteparentclass;
}
vk_tactor *vk_physic_getactor(vk_tphysic *body) { return live(body) ? body->actor.get() : nullptr; }
void vk_physic_setactor(vk_tphysic *body, vk_tactor *actor) {
  if (!live(body)) return;
  // The old link is cleared before the new one is set; in the other order, attaching the same
  // actor again would end with its physic null.
  if (body->actor && body->actor->physic.get() == body) body->actor->physic = nullptr;
  body->actor = actor;
  if (actor) actor->physic = body;
}
int vk_physic_gettype(vk_tphysic *body) { return live(body) ? body->type : 0; }
void vk_physic_settype(vk_tphysic *body, int type) {
  if (live(body)) body->type = type;
}
float vk_physic_getgravity(vk_tphysic *body) { return live(body) ? body->gravity : 0; }
void vk_physic_setgravity(vk_tphysic *body, float gravity) {
  if (live(body)) body->gravity = gravity;
}

void vk_physic_install(vk_tbase *base) { g_world = base; }
void vk_physic_uninstall() {}
vk_tbase *vk_physic_getworld() { return g_world; }

void vk_physic_manage(vk_tphysic *body) {
  if (body == nullptr || body->actor == nullptr || !(body->flags & vk_physic_flagenabled)) return;
  vk_tactor *a = body->actor;
  if (a->flags & vk_actor_flagdisplay) return;
  int t = vk_sys_gettimer();
  pushapart(body);
  float floor = a->colpos[1];
  float dx, dz;
  // A fall that starts here is stepped at once: its count lags the clock by this one frame.
  if (!(body->flags & vk_physic_flagfalling) && floor + body->heightoffset > a->pos[1]) {
    body->flags |= vk_physic_flagfalling;
    body->fallstartspeed = 0;
    body->fallstartlevel = a->pos[1];
    body->fallelapsed = 0;
  }
  if (!(body->flags & vk_physic_flagfalling)) {
    a->pos[1] = floor;  // on the ground: it follows the floor
    // The constant velocity is added undamped. The current one loses 1% each millisecond and gains
    // 1% of the wanted one, so it settles at the wanted velocity.
    dx = static_cast<float>(t) * body->constantvelocity[0] +
         slide(&body->currentvelocity[0], 99.0f, body->wantedvelocity[0] * 0.01f, t, 0.001f);
    dz = static_cast<float>(t) * body->constantvelocity[1] +
         slide(&body->currentvelocity[1], 99.0f, body->wantedvelocity[1] * 0.01f, t, 0.001f);
  } else {
    // The height is computed from the level and speed at the start of the fall and the time
    // elapsed, not from the previous frame's y.
    float y = vk_math_getgravity(body->fallstartlevel, body->fallstartspeed, &body->fallelapsed, body->gravity, t);
    // Reaching or passing the floor is a landing: y is set to the floor so the actor never stays
    // below it. A fall from 20 to 100 records -80.
    if (y >= floor) {
      a->pos[1] = floor;
      body->flags &= ~vk_physic_flagfalling;
      body->lastfallheight = body->fallstartlevel - floor;
    } else {
      a->pos[1] = y;
    }
    // In the air the wanted and constant velocities have no effect; the current one fades by 0.3%
    // a millisecond and is cut at 0.01.
    dx = slide(&body->currentvelocity[0], 99.7f, 0, t, 0.01f);
    dz = slide(&body->currentvelocity[1], 99.7f, 0, t, 0.01f);
  }
  // The vertical move is 0 because the height has already been written to the position above.
  vk_actor_move(a, dx, 0, dz);
  vk_actor_testcol2d(a, a->colcylinderid, body->heightoffset, body->cylinderradius, body->sphereradius);
}
