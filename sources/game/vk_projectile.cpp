// Projectiles: creation, ending and the frame step (flight, bounces, damage, end of life).
#include "game/vk_projectile.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "game/vk_actorintern.h"
#include "game/vk_automat.h"
#include "game/vk_base.h"
#include "game/vk_weapon.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"
#include "world/vk_model.h"
#include "world/vk_particle.h"

namespace {

// Until the automatons' damage joins: the life simply drops.
void lowerlife(vk_tautomat *automat, vk_tautomat *, float power, int) {
  if (automat) automat->life -= power;
}

const vk_tprojectilehooks standins = {lowerlife, vk_particle_managerlaunchfrombundle};
vk_tprojectilehooks g_hooks = standins;

const vk_tbaseservices &S() { return vk_base_getservices(); }

// Counts what may have run a script since the pass last read the actors (and so moved one): the
// damage hook, an uninstall label, a particle launch through a hook other than the particles'.
int g_scriptsrun = 0;

void damage(vk_tautomat *automat, vk_tautomat *by, float power, int type) {
  g_scriptsrun++;
  g_hooks.killlife(automat, by, power, type);
}

vk_tactor *shooter(const vk_tweapon *w) { return w->automat ? vk_automat_getptractor(w->automat) : nullptr; }

void sound(vk_tbase *base, vk_tprojectile *p, const char *name, int volume, float distance) {
  if (name[0]) vk_actor_playsound(base, &p->actor, name, volume, 256, distance, 0);
}

void launch(int bundle, float x, float y, float z) {
  if (bundle == -1) return;
  if (g_hooks.launchbundle != standins.launchbundle) g_scriptsrun++;
  vk_tparticleemitter *e = g_hooks.launchbundle(bundle);
  if (e) S().particleemittersetpos(e, x, y, z);
}
void launchat(int bundle, const vk_tprojectile *p) { launch(bundle, p->actor.pos[0], p->actor.pos[1], p->actor.pos[2]); }
// At a hit actor: the middle of its cylinder, or its position when the cylinder is mirrored.
void launchat(int bundle, const vk_tactor *a) {
  float y = a->pos[1];
  if (!(a->model && vk_model_getflagmirrorcolcylinder(a->model))) y -= a->colcylindersize * 0.5f;
  launch(bundle, a->pos[0], y, a->pos[2]);
}

// The three filters of a damaged actor: not the shooter, a living automaton, linked sectors.
bool target(vk_tbase *base, const vk_tprojectile *p, vk_tactor *shot, vk_tactor *a) {
  return a && a != shot && a->automat && a->automat->life > 0 &&
         S().worldissectorlinked(base->world3d, p->actor.currentsector, a->currentsector);
}

// This frame's move of a projectile as a box, for the reach test of every actor.
struct movebox {
  float lo[3], hi[3], span[3];  // span: |lo| + |hi|
  float radius;
  explicit movebox(const vk_tactor *p) : radius(p->colcylinderradius) {
    for (int k = 0; k < 3; k++) {
      lo[k] = p->previouspos[k] < p->pos[k] ? p->previouspos[k] : p->pos[k];
      hi[k] = p->previouspos[k] < p->pos[k] ? p->pos[k] : p->previouspos[k];
      span[k] = std::fabs(lo[k]) + std::fabs(hi[k]);
    }
  }
};

// The level's actors as the pass last read them (where each stood, its reach). Only scripts move
// actors or change the list (damage, a projectile's uninstall, the level's collision callback):
// the pass reads the list again after each of those, so the copy always equals the records.
using vk_actorintern::actorreach;
using vk_actorintern::reachof;

// Whether the move stays further from the actor's cylinder axis, on one axis, than both radii and
// a margin well above rounding: the swept test could not touch it, and the filters and the test
// are skipped. The horizontal axes come first: they part most actors. (A NaN keeps the actor; the
// test then finds nothing.)
bool outofreach(const movebox &m, const reachof &a) {
  const float reach = m.radius + a.radius;
  for (int k : {0, 2}) {
    const float c = a.pos[k], grow = reach + 1e-3f * (1.0f + m.span[k] + 2.0f * std::fabs(c));
    if (c - m.hi[k] > grow || m.lo[k] - c > grow) return true;
  }
  const float size = std::fabs(a.size), alo = a.pos[1] - size, ahi = a.pos[1] + size;
  const float grow = reach + 1e-3f * (1.0f + m.span[1] + std::fabs(alo) + std::fabs(ahi));
  return alo - m.hi[1] > grow || m.lo[1] - ahi > grow;
}

// The horizontal reach test with the largest radius and distance from 0 of the actors: its reach
// is at least every actor's, so an actor it parts is out of reach (a NaN anywhere parts none).
struct loosereach {
  float lo[3], hi[3], grow[3];
  loosereach(const movebox &m, const actorreach &near) {
    for (int k : {0, 2}) {
      lo[k] = m.lo[k], hi[k] = m.hi[k];
      grow[k] = (m.radius + near.radius + 1e-3f * (1.0f + m.span[k] + 2.0f * near.far[k])) * 1.0001f;
    }
  }
  bool apart(float x, float z) const {
    return x - hi[0] > grow[0] || lo[0] - x > grow[0] || z - hi[2] > grow[2] || lo[2] - z > grow[2];
  }
};

// Damage falling off with the distance d inside the weapon's damage distance.
void areadamage(vk_tbase *base, vk_tprojectile *p, bool gap) {
  vk_tweapon *w = p->weapon;
  vk_tactor *shot = shooter(w);
  float reach = w->projectiledamagedistance;
  for (int i = 0, n = vk_base_getnbactor(base); i < n; i++) {
    vk_tactor *a = vk_base_getindexedactor(base, i);
    if (!target(base, p, shot, a)) continue;
    float d = vk_actor_getactordistance3d(&p->actor, a);
    if (gap) d = std::fmax(0.0f, d - p->actor.colcylinderradius - a->colcylinderradius);
    if (!(d < reach)) continue;
    damage(a->automat, w->automat, (reach - d) * w->power / reach, 0);
    sound(base, p, w->soundhit, 255, w->sounddistance);
    launchat(w->projectileparticlehit, a);
  }
  sound(base, p, w->soundimpact, 255, w->sounddistance);
  launchat(w->projectileparticleimpact, p);
}

// Speed lost at a bounce: value / divisor, nothing for a divisor of 0.
float lost(float value, float divisor) { return divisor == 0.0f ? 0.0f : value / divisor; }

void rebound(vk_tbase *base, vk_tprojectile *p) {
  float v = p->speed * 3000.0f;
  if (p->weapon->soundrebound[0] && v > 20.0f)
    vk_actor_playsound(base, &p->actor, p->weapon->soundrebound, static_cast<int>(v), 256, 4096.0f, 0);
}

void newspin(vk_tprojectile *p) {
  for (int &s : p->spin) s = vk_sys_getsegmentrandom(-16, 16);
}

void ballistic(vk_tbase *base, vk_tprojectile *p, int t, const actorreach &near) {
  vk_tweapon *w = p->weapon;
  vk_tactor *a = &p->actor;
  vk_actor_setang(a, a->ang[0] + t * p->spin[0], a->ang[1] + t * p->spin[1], a->ang[2] + t * p->spin[2]);
  float step = static_cast<float>(t) * p->speed;
  vk_actor_move(a, step * p->directionx, 0, step * p->directionz);
  float y = vk_math_getgravity(p->arcstartlevel, p->verticalspeed, &p->arcelapsed, w->projectilegravityfactor, t);
  vk_actor_setpos(a, a->pos[0], y, a->pos[2]);
  if (!vk_actorintern::testcol3d(a, 1, 1.0f, &near)) return;
  float nx, ny, nz;
  vk_actor_getcol3dnorm(a, &nx, &ny, &nz);
  if (std::fabs(ny) > std::fabs(nx) && std::fabs(ny) > std::fabs(nz)) {
    if (ny < 0) {  // a floor
      p->speed -= lost(p->speed, w->projectilespeedenergylost);
      p->verticalspeed -= lost(p->verticalspeed, w->projectilegravityenergylost);
      p->arcstartlevel = a->pos[1] - 0.01f;
    } else {  // a ceiling
      p->verticalspeed = 0;
      p->arcstartlevel = a->pos[1] + 0.01f;
    }
    p->arcelapsed = 0;
  } else {  // a wall
    float dy = 0;
    vk_math_getrebound(&p->directionx, &dy, &p->directionz, nx, ny, nz);
    p->speed -= lost(p->speed, w->projectilespeedenergylost);
    newspin(p);
  }
  rebound(base, p);
}

// Straight flight; true when the world stops it.
bool straight(vk_tprojectile *p, int t, const actorreach &near) {
  vk_tactor *a = &p->actor;
  float x = 0, y = 0, z = static_cast<float>(t) * p->weapon->projectilespeed;
  vk_actor_transformvector3d(a, &x, &y, &z);
  vk_actor_move(a, x, y, z);
  if (!vk_actorintern::testcol3d(a, 1, 1.0f, &near)) return false;
  launchat(p->weapon->projectileparticleimpact, p);
  return true;
}

// One projectile's step; true when it ended.
bool stepone(vk_tbase *base, vk_tprojectile *p, int t, const actorreach &near) {
  vk_tweapon *w = p->weapon;
  if (w == nullptr || (p->actor.flags & vk_projectile_flagdeleted)) return false;
  p->age += t;
  if (p->age > w->projectilelife) {
    if (w->projectiledamagedistance >= 1.0f) areadamage(base, p, true);
    vk_projectile_delete(p);
    return true;
  }
  bool ended = false;
  if (w->projectilegravityspeed > 0.01f)
    ballistic(base, p, t, near);
  else
    ended = straight(p, t, near);
  vk_tactor *shot = shooter(w);
  const movebox move(&p->actor);
  const loosereach loose(move, near);
  const int n = near.selectaround(loose.lo, loose.hi, loose.grow, [&loose](float x, float z) { return !loose.apart(x, z); });
  for (int k = 0; k < n; k++) {
    const reachof &r = near.list[static_cast<size_t>(near.chosen[static_cast<size_t>(k)])];
    if (outofreach(move, r)) continue;
    // The level's list read in place (a hit's callbacks may grow it: read again for each actor).
    const int i = r.index;
    vk_tactor *a = i < base->nbactor && base->actor ? base->actor.get()[i].get() : nullptr;
    if (a == nullptr || !target(base, p, shot, a) || vk_actor_testcol2dactor(&p->actor, a) != 1) continue;
    if (w->projectiledamagedistance < 1.0f) {
      damage(a->automat, w->automat, w->power, 0);
      sound(base, p, w->soundhit, 255, w->sounddistance);
      launchat(w->projectileparticlehit, p);
    } else {
      areadamage(base, p, false);
    }
    ended = true;
  }
  if (ended) vk_projectile_delete(p);
  return ended;
}

template <class F>
void eachprojectile(vk_tbase *base, F f) {
  vk_txarray *list = base ? base->projectilexarray.get() : nullptr;
  if (list == nullptr) return;
  for (void *c = vk_xarray_getptrcell(list); c;) {
    void *next = vk_xarray_getnextcell(list, c);
    f(static_cast<vk_tprojectile *>(c));
    c = next;
  }
}

}  // namespace

void vk_projectile_sethooks(const vk_tprojectilehooks *hooks) {
  if (hooks == nullptr) {
    g_hooks = standins;
    return;
  }
  if (hooks->killlife) g_hooks.killlife = hooks->killlife;
  if (hooks->launchbundle) g_hooks.launchbundle = hooks->launchbundle;
}

vk_tprojectile *vk_projectile_create(int nummodel, vk_tweapon *weapon, vk_tpim *pimclass, int labelinstall,
                                     int labeluninstall, int labelmanage, float posx, float posy, float posz,
                                     int angx, int angy, int angz) {
  vk_tbase *base = vk_base_getinstalledbase();
  if (base == nullptr || base->projectilexarray == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return nullptr;
  }
  if (nummodel < 0 || nummodel >= base->nbmodel || weapon == nullptr) return nullptr;
  vk_tprojectile *p = static_cast<vk_tprojectile *>(vk_xarray_insertcell(base->projectilexarray, 0, VK_HERE));
  std::memset(p, 0, sizeof *p);
  vk_tactor *a = &p->actor;
  p->weapon = weapon;
  a->flags = vk_actor_flagdisplay | vk_actor_flagblendanim;
  a->modelindex = nummodel;
  a->model = base->model.get()[nummodel];
  a->pimclass = pimclass;
  a->installlabel = labelinstall;
  a->uninstalllabel = labeluninstall;
  a->managelabel = labelmanage;
  if (a->model) vk_model_getcolcylinder(a->model, &a->colcylindersize, &a->colcylinderradius);
  const float pos[3] = {posx, posy, posz};
  const int32_t ang[3] = {angx, angy, angz};
  for (float *v : {a->firstpos, a->pos, a->previouspos, a->colpos}) std::memcpy(v, pos, sizeof pos);
  std::memcpy(a->firstang, ang, sizeof ang);
  std::memcpy(a->ang, ang, sizeof ang);
  vk_tskin *skin = a->model ? S().modelgetskin(a->model) : nullptr;
  a->lastcount = a->animcount = skin ? S().skininitanim(skin, 0) : 0;
  a->blendanimfactor = 1.0f;
  a->currentsector = -1;
  a->colcylinderid = 1;
  a->timefactor = 256;  // animations run at their own speed, as an actor's
  a->soundvoice = -1;
  a->fastcolhint = -1;
  a->colnorm[1] = -1.0f;
  if (base->clonedvarpool && pimclass) a->clonedvar = vk_xarray_insertcell(base->clonedvarpool, 0, VK_HERE);
  if (pimclass && labelinstall >= 0) {
    vk_pim_pushvoid(p);
    vk_pim_execute(pimclass, labelinstall, 0, 0, nullptr);
    if (a->clonedvar) vk_pim_clonevar(pimclass, a->clonedvar);
  }
  if (weapon->flags & vk_weapon_flagdisplayprojectile)
    vk_actor_setdisplayon(a);
  else
    vk_actor_setdisplayoff(a);
  p->speed = weapon->projectilespeed;
  p->verticalspeed = weapon->projectilegravityspeed * (vk_math_getfsin(angx) + 0.5f);
  p->arcstartlevel = posy;
  float x = 0, y = 0, z = 1;
  vk_actor_transformvector3d(a, &x, &y, &z);
  p->directionx = x;
  p->directionz = z;
  newspin(p);
  p->age = 0;
  p->arcelapsed = 0;
  return p;
}

void vk_projectile_delete(vk_tprojectile *projectile) {
  if (projectile == nullptr) return;
  vk_tactor *a = &projectile->actor;
  if (a->flags & vk_projectile_flagdeleted) return;  // ended already: its uninstall ran
  vk_tpim *c = a->pimclass;
  if (c && a->clonedvar) vk_pim_restoreclonedvar(c, a->clonedvar);
  if (c && a->uninstalllabel >= 0) {
    g_scriptsrun++;
    vk_pim_execute(c, a->uninstalllabel, 0, 0, nullptr);
  }
  a->flags |= vk_projectile_flagdeleted;
}

void vk_projectile_manage() {
  vk_tbase *base = vk_base_getinstalledbase();
  if (base == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return;
  }
  int t = vk_sys_gettimer();
  // A level with a cylinder callback may move actors in any test: it reads the list every step.
  const bool callback = vk_actor_gethooks()->getcallback(base, 0) != nullptr;
  actorreach near;
  near.read(base);
  eachprojectile(base, [&](vk_tprojectile *p) {
    const int scripts = g_scriptsrun;
    stepone(base, p, t, near);
    if (g_scriptsrun != scripts || callback) near.read(base);
  });
}

vk_tactor *vk_projectile_getactor(vk_tprojectile *projectile) { return projectile ? &projectile->actor : nullptr; }
vk_tweapon *vk_projectile_getweapon(vk_tprojectile *projectile) {
  return projectile ? projectile->weapon.get() : nullptr;
}

void vk_projectile_forgetweapon(vk_tweapon *weapon) {
  if (weapon == nullptr) return;
  eachprojectile(vk_base_getinstalledbase(), [&](vk_tprojectile *p) {
    if (p->weapon.get() != weapon) return;
    vk_projectile_delete(p);
    p->weapon = nullptr;
  });
}
