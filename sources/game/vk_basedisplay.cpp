// The display of one sequence of the installed base: the level's and the actors' display
// methods, the immediate lights, the static and actor shadows, each visible actor at its level of
// detail, lit by the lights near it and drawn through its skin, the projectiles, particles, fog,
// the end of the world's display and the display extensions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/vk_profile.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_scn3d.h"
#include "eng3d/vk_shadow3d.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "math/vk_math.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"
#include "script/vk_plugin.h"
#include "world/vk_particle.h"
#include "world/vk_skin.h"
#include "world/vk_world3d.h"

using namespace vk_baseintern;

namespace {

enum { profileelement = 8 };

void skinprocess(vk_tskin *skin, void *base, int level, float x, float y, float z, int ax, int ay, int az,
                 vk_tmatrix *m, int posanim, int blendanim, float blendfactor, int mode) {
  if (skin) vk_skin_process(skin, base, level, x, y, z, ax, ay, az, m, posanim, blendanim, blendfactor, mode);
}
vk_tmatrix *worldgetmatrix(vk_tworld3d *w) { return w ? vk_world3d_getmatrix(w) : nullptr; }
int worldgetnbsector(vk_tworld3d *w) { return w ? vk_world3d_getnbsector(w) : 0; }
int worldissectorrendered(vk_tworld3d *w, int n) { return w ? vk_world3d_issectorrendered(w, n) : 0; }
int worldissphereboxvisible(vk_tworld3d *w, int n, float x, float y, float z, float r, float sx, float sy, float sz) {
  return w ? vk_world3d_issphereboxvisible(w, n, x, y, z, r, sx, sy, sz) : 0;
}
void worldaddambient(vk_tworld3d *w, int r, int g, int b, float x, float y, float z, float radius) {
  if (w) vk_world3d_addambient(w, r, g, b, x, y, z, radius);
}
void worldaddomni(vk_tworld3d *w, int r, int g, int b, float x, float y, float z, float radius) {
  if (w) vk_world3d_addomni(w, r, g, b, x, y, z, radius);
}

const vk_tbasedisplayhooks defaults = {
    skinprocess,
    vk_scn3d_setenvlightcolor,
    vk_scn3d_addambientdst,
    vk_scn3d_mulambientdst,
    vk_scn3d_addomnidst,
    vk_scn3d_addparallelomnidst,
    worldgetmatrix,
    worldgetnbsector,
    worldissectorrendered,
    worldissphereboxvisible,
    worldaddambient,
    worldaddomni,
    vk_shadow3d_setcolor,
    vk_shadow3d_setrender,
    vk_shadow3d_setmaterial,
    vk_shadow3d_setprecision,
    vk_shadow3d_setcollisionid,
    vk_shadow3d_projectsrc,
    vk_shadow3d_projectdst,
    vk_render_shader,
    vk_render_sprite,
    vk_screen_getsizex,
    vk_screen_getsizey,
    vk_driver_getznearlimit,
    vk_particle_managerdisplay,
    vk_actor_computevisibility,
    vk_driver_gettimer,
};

vk_tbasedisplayhooks hooks = defaults;

// Level of detail by the camera distance d and the LOD distance l.
int chooselevel(vk_tskin *skin, float l, float d) {
  if (S().skingetscn3d(skin, 2)) {
    if (l < 1.0f) return 0;
    return d >= 2.0f * l ? 2 : d >= l ? 1 : 0;
  }
  if (S().skingetscn3d(skin, 1) && l >= 1.0f) return d >= l ? 1 : 0;
  return 0;
}

// Lights the actor's scene by the immediate lights near it; gives the draw mode.
int light(vk_tbase *base, vk_tactor *a, vk_tskin *skin, int level, int type, int mode, vk_tmatrix *matrix) {
  if (type < 1 || type > 4 || !base->immediatelightxarray) return mode;
  vk_tscn3d *scene = S().skingetscn3d(skin, level);
  if (type >= 3) {
    hooks.skinprocess(skin, base, level, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                      a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, 1);
    mode = 4;
  }
  float reach = std::max(a->colcylindersize, a->colcylinderradius);
  float sum[3] = {0, 0, 0};
  float apos[3] = {a->pos[0], a->pos[1], a->pos[2]};
  if (type == 3 && matrix)
    vk_math_projectpointtocamera3d(base->camerapos[0], base->camerapos[1], base->camerapos[2], matrix, &apos[0],
                                   &apos[1], &apos[2]);
  for (void *c = vk_xarray_getptrcell(base->immediatelightxarray); c;
       c = vk_xarray_getnextcell(base->immediatelightxarray, c)) {
    vk_tlight *l = static_cast<vk_tlight *>(c);
    if ((l->flags & vk_light_flagdisabled) || l->radius <= 0.0f || !(l->flags & vk_light_flagactor)) continue;
    if (!S().worldissectorlinked(base->world3d, a->currentsector, l->currentsector)) continue;
    float d = vk_math_getdistpoint(a->pos[0], a->pos[1], a->pos[2], l->pos[0], l->pos[1], l->pos[2]);
    if (!(d < l->radius + reach)) continue;
    bool ambient = (l->flags & vk_light_flagambient) != 0;
    if (type >= 3) {
      if (ambient) {
        hooks.scn3daddambientdst(scene, l->color[0], l->color[1], l->color[2]);
        continue;
      }
      float lx = l->pos[0], ly = l->pos[1], lz = l->pos[2];
      if (matrix)
        vk_math_projectpointtocamera3d(base->camerapos[0], base->camerapos[1], base->camerapos[2], matrix, &lx, &ly,
                                       &lz);
      if (type == 3)
        hooks.scn3daddparallelomnidst(scene, apos[0], apos[1], apos[2], l->color[0], l->color[1], l->color[2], lx, ly,
                                      lz, l->radius);
      else
        hooks.scn3daddomnidst(scene, l->color[0], l->color[1], l->color[2], lx, ly, lz, l->radius);
    } else {
      float k = ambient ? 1.0f : std::min(1.0f, 1.0f - d / l->radius);
      for (int i = 0; i < 3; i++) sum[i] += k * static_cast<float>(l->color[i]) / 255.0f;
    }
  }
  if (type == 1) {
    hooks.scn3dsetenvlightcolor(scene, sum[0] * 255.0f, sum[1] * 255.0f, sum[2] * 255.0f);
  } else if (type == 2) {
    hooks.skinprocess(skin, base, level, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                      a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, 1);
    hooks.scn3dmulambientdst(scene, static_cast<int>(sum[0] * 255.0f), static_cast<int>(sum[1] * 255.0f),
                             static_cast<int>(sum[2] * 255.0f));
    mode = 4;
  }
  return mode;
}

int runactorcallback(vk_tplugincallback *entry, vk_tbase *base, vk_tactor *a, int sequence) {
  if (entry == nullptr) return 0;
  vk_plugin_callbacksetvoidparameter(0, base);
  vk_plugin_callbacksetvoidparameter(1, a);
  vk_plugin_callbacksetintparameter(2, sequence);
  return vk_plugin_callbackrunintfunction(entry);
}

// One actor or projectile of the sequence (its mask already tested).
void drawactor(vk_tbase *base, vk_tactor *a, int sequence, vk_tmatrix *matrix, bool shadow, bool sectorshadows) {
  a->cameradistance = vk_math_getdistpoint(a->pos[0], a->pos[1], a->pos[2], base->camerapos[0], base->camerapos[1],
                                           base->camerapos[2]);
  vk_actor_walkedits++;
  vk_tmodel *model = a->model;
  // An actor without a model, or whose model has no skin, has nothing to draw.
  vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
  if (skin == nullptr || S().modelgetcustomskin(model)) return;
  hooks.actorcomputevisibility(base, a);
  if (!(a->flags & vk_actor_flagvisible)) return;
  int nbanim = S().skingetnbanim(skin);
  if (nbanim != 0 && a->activeanim >= nbanim) return;
  if (runactorcallback(base->display3dactorbegincb, base, a, sequence))
    S().modelsetflag(model, S().modelgetflag(model) | 0x8);
  int level = chooselevel(skin, a->loddistance, a->cameradistance);
  int mode = (S().modelgetflag(model) & 0x8) ? 3 : 2;
  mode = light(base, a, skin, level, S().modelgetdynamiclighttype(model), mode, matrix);
  hooks.skinprocess(skin, base, level, a->pos[0], a->pos[1], a->pos[2], a->ang[0], a->ang[1], a->ang[2],
                    a->custommatrix, a->lastcount, a->blendanimcount, a->blendanimfactor, mode);
  if (shadow && (base->flags & vk_base_flagshadow) && (a->flags & vk_actor_flagshadow) &&
      a->cameradistance < base->globalshadowdistance)
    projectactorshadow(base, a, matrix, sectorshadows);
  runactorcallback(base->display3dactorendcb, base, a, sequence);
}

// The index of the next actor from i on drawn in the sequence (n when none); with `clear` the
// visibility of each actor passed, and of the one found, is cleared.
template <bool clear>
int nextdrawn(vk_ref<vk_tactor> *actors, int i, int n, int sequence) {
  const uint32_t bit = 1u << sequence;
  const bool unmasked = sequence == 0;  // a mask of 0 draws in sequence 0 alone
  auto drawn = [&](int k) {
    vk_tactor *a = actors[k];
    if (a == nullptr) return false;
    if (clear) a->flags &= ~vk_actor_flagvisible;
    const uint32_t mask = static_cast<uint32_t>(a->rendersequence);
    return mask == 0 ? unmasked : (mask & bit) != 0;
  };
  for (; i + 8 < n; i++) {
    prefetchactor(actors[i + 8], offsetof(vk_tactor, flags), offsetof(vk_tactor, rendersequence));
    if (drawn(i)) return i;
  }
  for (; i < n; i++)
    if (drawn(i)) return i;
  return n;
}

}  // namespace

void vk_base_setdisplayhooks(const vk_tbasedisplayhooks *h) {
  if (h == nullptr) {
    hooks = defaults;
    return;
  }
  constexpr size_t n = sizeof(vk_tbasedisplayhooks) / sizeof(void (*)());
  static_assert(sizeof(vk_tbasedisplayhooks) % sizeof(void (*)()) == 0, "hooks are function pointers");
  using fn = void (*)();
  const fn *from = reinterpret_cast<const fn *>(h);
  fn *to = reinterpret_cast<fn *>(&hooks);
  for (size_t i = 0; i < n; i++)
    if (from[i]) to[i] = from[i];
}

const vk_tbasedisplayhooks &vk_base_getdisplayhooks() { return hooks; }

bool vk_baseintern::badsequence(int sequence) {
  if (sequence >= 0 && sequence < vk_base_nbsequence) return false;
  misuse("Error, invalid sequence number!");
  return true;
}

void vk_base_enddisplay(vk_tbase *base, int sequence) {
  if (refusenotinstalled(base)) return;
  vk_profile_beginelementtime(profileelement);
  // A sequence outside 0..31 is reported and draws nothing (the masks have 32 bits).
  if (badsequence(sequence)) {
    vk_profile_endelementtime(profileelement);
    return;
  }
  if (base->flags & vk_base_flagdisplayforced) {
    misuse("Error, vk_base::startdisplay() was not called!");
    vk_profile_endelementtime(profileelement);
    return;
  }
  const bool world = drawnin(base->world3drendersequence, sequence);
  auto locked = [&] { return (base->flags & vk_base_flaglockdisplay) != 0; };
  if (sequence == 0)
    S().worldsetcamera(base->world3d, base->camerapos[0], base->camerapos[1], base->camerapos[2], base->cameraang[0],
                       base->cameraang[1], base->cameraang[2]);
  runlabel(base->baseclass, base->display3dlabel, sequence, nullptr);
  if (!locked()) {
    eachactorinrange(base, walkdisplay3d, [&](vk_tactor *a) {
      if (a->display3dlabel >= 0 && a->pimclass) runactorlabel(a, a->display3dlabel, sequence, false);
    });
  }
  vk_tmatrix *matrix = hooks.worldgetmatrix(base->world3d);
  if (!locked() && world) displayimmediatelights(base, matrix);
  const bool shadow = (base->flags & vk_base_flagshadow) != 0;
  if (shadow) hooks.shadowsetcollisionid(base->globalshadowcollisionid);
  bool sectorshadows = false;
  if (!locked() && world && shadow) sectorshadows = projectstaticshadows(base, matrix);
  // Sequence 0 clears every actor's visibility before any is drawn. Without the actor callbacks
  // no script runs while the actors are drawn and drawing one reads and writes only its own
  // flags: the clearing then goes in the same walk.
  const bool clearing = sequence == 0;
  const bool clearwhiledrawing =
      clearing && !locked() && !base->display3dactorbegincb && !base->display3dactorendcb;
  if (clearing && !clearwhiledrawing) {
    vk_ref<vk_tactor> *const actors = base->actor.get();
    for (int i = 0, n = base->nbactor; i < n; i++)
      if (vk_tactor *a = actors[i]) a->flags &= ~vk_actor_flagvisible;
  }
  if (!locked()) {
    // An actor drawn here keeps its visible flag until the next display of sequence 0 clears it:
    // one not drawn in sequence 0 is counted (as vk_actor_computevisibility counts it, which a
    // display hook may stand in for).
    auto draw = [&](vk_tactor *a) {
      drawactor(base, a, sequence, matrix, true, sectorshadows);
      if (sequence != 0 && (a->flags & vk_actor_flagvisible) && !drawnin(a->rendersequence, 0))
        vk_actor_displayedits++;
    };
    // The frame's display of sequence 0 without actor callbacks keeps the actors it draws for the
    // next frame's (a display called on its own asks every actor and keeps nothing).
    const bool framewalk = clearwhiledrawing && (base->flags & vk_base_flagmanaging);
    int from = 0;
    if (framewalk && walkmarks.drawngood(base)) {
      // No render sequence was written and no actor outside sequence 0 was made visible since
      // the last such display asked every actor: the others are still not drawn here and not
      // visible. Only the actors it drew are visited, until a drawing writes what the list
      // depends on; the actors after it are then asked.
      vk_ref<vk_tactor> *const actors = base->actor.get();
      const int32_t *const list = walkmarks.drawn.data();
      const int m = walkmarks.nbdrawn;
      int k = 0;
      for (; k < m; k++) {
        vk_tactor *a = actors[list[k]];
        a->flags &= ~vk_actor_flagvisible;
        draw(a);
        if (!walkmarks.drawngood(base)) break;
      }
      from = k == m ? base->nbactor : list[k] + 1;
    }
    // Asking every actor, the frame's walk lists those it draws.
    const bool listing = framewalk && from == 0;
    const uint32_t edits = vk_actor_displayedits;
    int count = 0;
    if (listing && walkmarks.drawn.size() < static_cast<size_t>(base->nbactor))
      walkmarks.drawn.resize(static_cast<size_t>(base->nbactor));
    // Between two actors to draw only visibility flags are written: the count and the cells are
    // read once, and again after each drawing (its callbacks may run scripts).
    for (int i = from; i < base->nbactor; i++) {
      vk_ref<vk_tactor> *const actors = base->actor.get();
      const int n = base->nbactor;
      i = clearwhiledrawing ? nextdrawn<true>(actors, i, n, sequence) : nextdrawn<false>(actors, i, n, sequence);
      if (i == n) break;
      if (listing) walkmarks.drawn[count++] = i;
      draw(actors[i]);
    }
    if (listing && edits == vk_actor_displayedits) {
      walkmarks.drawnbase = base;
      walkmarks.drawnedits = edits;
      walkmarks.nbdrawn = count;
    }
  }
  if (sequence == 0) eachprojectile(base, [](vk_tactor *p) { p->flags &= ~vk_actor_flagvisible; });
  const bool lockedbefore = locked();
  if (!locked()) eachprojectile(base, [&](vk_tactor *p) { drawactor(base, p, sequence, matrix, false, false); });
  if (!locked() && world) {
    hooks.particlemanagerdisplay();
    vk_base_displayfog(base);
  }
  if (!lockedbefore && !locked()) {
    vk_plugin_callbacksetvoidparameter(0, base);
    vk_plugin_callbacksetintparameter(1, sequence);
    if (base->display3dendcb) vk_plugin_callbackrunintfunction(base->display3dendcb);
  }
  S().worldenddisplay(base->world3d, !locked() && world ? 1 : 0);
  if (base->immediatelightxarray) vk_xarray_deleteall(base->immediatelightxarray, VK_HERE);
  runlabel(base->baseclass, base->display2dlabel, -1, nullptr);
  runcallback(base->display2dcb, base, sequence);
  vk_profile_endelementtime(profileelement);
}
