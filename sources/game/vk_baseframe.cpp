// The frame of the installed base: the script passes, the steps of the actors in range, their
// animations and 3D sounds, particles and light animation, then the display sequences and the
// flush. Frame calls on a base that is not installed, and sequences outside 0..31, are reported
// and do nothing (manage and flush then give -1).
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/vk_profile.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_light.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "game/vk_eventbox.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "world/vk_world3d.h"

using namespace vk_baseintern;

vk_baseintern::twalkmarks vk_baseintern::walkmarks;

namespace {

enum { profileelement = 8 };


void removeprojectile(vk_tbase *base, vk_tactor *p) {
  if (p->soundstate == 2) S().soundstop(p->soundvoice);
  p->soundstate = 0;
  if (p->parentclass && p->deleteparentclass) p->deleteparentclass(p->parentclass);
  p->parentclass = nullptr;
  p->deleteparentclass = nullptr;
  if (p->clonedvar && base->clonedvarpool) vk_xarray_deletecurrentcell(base->clonedvarpool, p->clonedvar, VK_HERE);
  p->clonedvar = nullptr;
  vk_xarray_deletecurrentcell(base->projectilexarray, p, VK_HERE);
}

// Skipped for distance: a playing voice stops (a loop waits to come back into range).
void stopoutofrange(vk_tactor *a, const vk_tbaseservices &services) {
  services.soundstop(a->soundvoice);
  a->soundvoice = -1;
  a->soundstate = (a->soundflag & 0x4) ? 1 : 0;
}

// Whether the level has animation entries (scripts then run inside the animation steps).
inline bool hasanimentries(const vk_tbase *base) { return base->initanimcb || base->updateanimcb; }

// The actor's 3D sound: started while the camera is within its distance, stopped outside.
inline __attribute__((always_inline)) void soundstep(vk_tbase *base, vk_tactor *a, const vk_tbaseservices &services) {
  if (a->soundstate == 0 || a->sounddistance < 1.0f) return;
  float dx = a->pos[0] - base->camerapos[0], dy = a->pos[1] - base->camerapos[1], dz = a->pos[2] - base->camerapos[2];
  bool near = dx * dx + dy * dy + dz * dz < a->sounddistance * a->sounddistance;
  if (a->soundstate == 1) {
    if (!near) return;
    int voice = services.soundplay3d(a->soundname, base->camerapos[0], base->camerapos[1], base->camerapos[2],
                                base->cameraang[0], base->cameraang[1], base->cameraang[2], a->pos[0], a->pos[1],
                                a->pos[2], a->soundvolume, a->soundpitch, a->sounddistance, a->soundflag);
    if (voice != -1) {
      a->soundvoice = voice;
      a->soundstate = 2;
      vk_actor_voiceedits++;
    }
  } else if (a->soundstate == 2) {
    if (near) {
      services.soundupdate3d(a->soundvoice, base->camerapos[0], base->camerapos[1], base->camerapos[2], base->cameraang[0],
                        base->cameraang[1], base->cameraang[2], a->pos[0], a->pos[1], a->pos[2], a->soundvolume,
                        a->soundpitch, a->sounddistance);
    } else {
      services.soundstop(a->soundvoice);
      a->soundstate = (a->soundflag & 0x4) ? 1 : 0;
    }
  }
}

// The animation and 3D sound step of an actor in range (inlined in the frame's walk over the
// actors), `entries` telling whether the level has animation entries (they are set at install).
// `timer` is the last frame's milliseconds as the walk read them; with entries, whose scripts may
// set it, the step reads it again. With `quiet` the sound step is left out: the walk found every
// actor of the level without a sound (walkmarks.quiet), so that it would return at once, and makes
// it after the step when a script run by the step gave a sound.
template <bool entries, bool quiet = false>
inline __attribute__((always_inline)) void animstep(vk_tbase *base, vk_tactor *a, const vk_tbaseservices &services,
                                                    int timer) {
  vk_tmodel *model = a->model;
  vk_tskin *skin = model ? services.modelgetskin(model) : nullptr;
  if (!entries && a->currentanim == a->activeanim) {
    // The same animation goes on, through the skin module alone (it reads no actor): the step
    // below without the change and with the event written once.
    const int flags = a->flags;
    const int anim = a->activeanim;
    const int last = a->animcount;
    int count = last;
    a->lastcount = last;
    if (!(flags & vk_actor_flagpauseanim)) {
      count += static_cast<int>((static_cast<int64_t>(timer) * a->timefactor) >> 8);
      a->animcount = count;
    }
    if (flags & vk_actor_flagblendanim) {
      if (a->blendanimfactor >= 1.0f)
        a->blendanimfactor = 1.0f;
      else if (!(flags & vk_actor_flagpauseanim))
        a->blendanimfactor += static_cast<float>(timer) * 0.003f;
    } else {
      a->blendanimfactor = 1.0f;
    }
    a->animevent = services.skinupdateanim(skin, anim, last, &count);
    a->animcount = count;
    if (!quiet) soundstep(base, a, services);
    return;
  }
  // Whether the skin is custom matters only to the level's animation entries.
  const bool custom = entries && model && services.modelgetcustomskin(model) != 0;
  if (entries) timer = vk_sys_gettimer();
  const bool paused = (a->flags & vk_actor_flagpauseanim) != 0;
  int previousanim = a->activeanim;
  int oldlast = a->lastcount;
  a->lastcount = a->animcount;
  if (!paused) a->animcount += static_cast<int>((static_cast<int64_t>(timer) * a->timefactor) >> 8);
  a->animevent = 0;
  bool changed = false;
  if (a->currentanim != a->activeanim) {
    changed = true;
    a->activeanim = a->currentanim;
    a->animevent = 1;
    int start;
    if (custom && base->initanimcb) {
      vk_plugin_callbacksetvoidparameter(0, model);
      vk_plugin_callbacksetintparameter(1, a->activeanim);
      start = vk_plugin_callbackrunintfunction(base->initanimcb);
    } else {
      start = services.skininitanim(skin, a->activeanim);
    }
    a->lastcount = a->animcount = start;
  }
  if (a->flags & vk_actor_flagblendanim) {
    if (a->blendanimfactor >= 1.0f)
      a->blendanimfactor = 1.0f;
    else if (!paused)
      a->blendanimfactor += static_cast<float>(timer) * 0.003f;
    if (changed) {
      int blend = services.skininitanimblendanim(skin, previousanim, a->activeanim);
      a->blendanimnumber = blend;
      if (blend == a->activeanim) {
        a->blendanimfactor = 1.0f;
      } else {
        a->blendanimcount = blend == previousanim ? oldlast : services.skininitanim(skin, blend);
        a->blendanimfactor = services.skininitanimblend(skin, blend, a->activeanim);
      }
    }
  } else {
    a->blendanimfactor = 1.0f;
  }
  if (custom && base->updateanimcb) {
    // The entry advances the actor's own count (an address in the engine's heap, which a script
    // word can hold).
    vk_plugin_callbacksetvoidparameter(0, a);
    vk_plugin_callbacksetintparameter(1, a->activeanim);
    vk_plugin_callbacksetintparameter(2, a->lastcount);
    vk_plugin_callbacksetvoidparameter(3, &a->animcount);
    a->animevent |= vk_plugin_callbackrunintfunction(base->updateanimcb);
  } else {
    int count = a->animcount;
    a->animevent |= services.skinupdateanim(skin, a->activeanim, a->lastcount, &count);
    a->animcount = count;
  }
  if (!quiet) soundstep(base, a, services);
}

// The steps of the listed actors in range while no voice plays, out of line (the walk around it
// keeps many values alive): stops after the first actor that has a voice playing, or after a
// voice started or a write the list depends on; gives the position in the list it stopped at
// (m when it went through). With `quiet` (no actor has a sound, walkmarks.quiet) the steps leave
// the sounds out: none can be playing until a sound is given, which stops the walk as well.
template <bool entries, bool quiet>
__attribute__((noinline)) int silentsteps(vk_tbase *base, const vk_tbaseservices &services, const int32_t *list,
                                          int m, int timer) {
  vk_ref<vk_tactor> *const actors = base->actor.get();
  const uint32_t voiceedits = vk_actor_voiceedits;
  // The list holds while the count of range writes stays the same (the walk is entered with the
  // list good).
  const uint32_t edits = vk_actor_walkedits;
  const int32_t *at = list;
  for (const int32_t *const end = list + m; at != end; at++) {
    if (quiet)
      prefetchactor(actors[at[2]], offsetof(vk_tactor, model), offsetof(vk_tactor, animevent));
    else
      prefetchactor(actors[at[2]], offsetof(vk_tactor, model), offsetof(vk_tactor, animevent),
                    offsetof(vk_tactor, soundstate));
    vk_tactor *a = actors[*at];
    animstep<entries, quiet>(base, a, services, timer);
    if ((!quiet && a->soundstate == 2) || ((vk_actor_voiceedits ^ voiceedits) | (vk_actor_walkedits ^ edits)) != 0) {
      // The sound step left out, now that a sound may have been given.
      if (quiet && vk_actor_voiceedits != voiceedits) soundstep(base, a, services);
      break;
    }
  }
  return static_cast<int>(at - list);
}

// Whether no actor of the level has a sound (sound state 0 on every one), kept in walkmarks while
// no sound is given. Asking again, the actor last found with a sound is asked first: while it
// keeps it, the others are not read.
bool findquiet(vk_tbase *base) {
  if (walkmarks.quiet(base)) return true;
  vk_ref<vk_tactor> *const actors = base->actor.get();
  const int n = base->nbactor;
  const int loud = walkmarks.loud;
  if (walkmarks.loudbase == base && loud < n && actors[loud] != nullptr && actors[loud]->soundstate != 0) return false;
  for (int i = 0; i < n; i++) {
    const vk_tactor *a = actors[i];
    if (a != nullptr && a->soundstate != 0) {
      walkmarks.loudbase = base;
      walkmarks.loud = i;
      return false;
    }
  }
  walkmarks.quietbase = base;
  walkmarks.quietedits = vk_actor_voiceedits;
  return true;
}

// The animation steps of the actors in range and, out of range, the stop of a playing voice, in
// the base's order. With the first pass's list only the listed actors are visited, and the others
// as well only while a voice may be playing; after a write the list depends on, every actor is
// asked from the next one on.
template <bool entries>
void animwalkwith(vk_tbase *base, const vk_tbaseservices &services) {
  vk_ref<vk_tactor> *const actors = base->actor.get();
  const int n = base->nbactor;
  const uint32_t voiceedits = vk_actor_voiceedits;
  // No actor with a sound has no voice playing either.
  const bool quiet = findquiet(base);
  bool voices = !quiet && !walkmarks.silent(base);
  int playing = 0;
  int i = 0;
  int timer = vk_sys_gettimer();
  if (walkmarks.good(base)) {
    const int32_t *const list = walkmarks.list[walkinrange].data();
    const int m = walkmarks.count[walkinrange];
    int k = 0;
    if (!voices) {
      // No voice can be playing: only the listed actors are visited, until a voice starts or the
      // list no longer holds.
      k = quiet ? silentsteps<entries, true>(base, services, list, m, timer)
                : silentsteps<entries, false>(base, services, list, m, timer);
      if (k == m) {
        i = n;
      } else {
        playing += actors[list[k]]->soundstate == 2;
        i = list[k++] + 1;
        voices = vk_actor_voiceedits != voiceedits;
      }
    }
    for (; walkmarks.good(base); k++) {
      const int next = k < m ? list[k] : n;
      if (voices) {
        for (; i < next; i++) {
          vk_tactor *a = actors[i];
          if (a != nullptr && a->soundstate == 2) stopoutofrange(a, services);
        }
      }
      i = next;
      if (k == m) break;
      prefetchactor(actors[list[k + 2]], offsetof(vk_tactor, model));
      vk_tactor *a = actors[i++];
      animstep<entries>(base, a, services, timer);
      playing += a->soundstate == 2;
      // A voice started by a script inside the step (on any actor) is looked for from here on.
      if (vk_actor_voiceedits != voiceedits) voices = true;
      if (!walkmarks.good(base)) break;
    }
  }
  for (; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    if (a == nullptr) continue;
    if (inrange(a)) {
      animstep<entries>(base, a, services, timer);
      playing += a->soundstate == 2;
    } else if (a->soundstate == 2) {
      stopoutofrange(a, services);
    }
  }
  // Every actor was stepped or had its voice stopped: none plays when none was counted and no
  // step started one on an actor already passed.
  if (playing == 0 && vk_actor_voiceedits == voiceedits) {
    walkmarks.silentbase = base;
    walkmarks.silentedits = voiceedits;
  } else {
    walkmarks.silentbase = nullptr;
  }
}

void animwalk(vk_tbase *base, const vk_tbaseservices &services) {
  if (hasanimentries(base))
    animwalkwith<true>(base, services);
  else
    animwalkwith<false>(base, services);
}

// The actors in range as the copy of the previous positions found them: the first `count` entries
// of the in-range list, good for the first pass while vk_actor_walkedits still equals `edits`
// (count -1: none); `cloned` whether an actor of the level had cloned variables then (while the
// count stays the same none has been given any).
struct tlisted {
  int count = -1;
  uint32_t edits = 0;
  bool cloned = true;
};

void scriptpasses(vk_tbase *base, const tlisted &listed) {
  int lastcb = 0;
  for (int pass = 0;; pass++) {
    if (pass >= vk_base_maxpass) {
      vk_pim_executionerror(VK_HERE);
      break;
    }
    int bits = 0;
    if (base->baseclass && base->managelabel >= 0 && (pass == 0 || base->lastresult)) {
      base->lastresult = runlabel(base->baseclass, base->managelabel, pass, nullptr);
      bits |= base->lastresult;
    }
    if (base->managecb && (pass == 0 || lastcb)) {
      lastcb = runcallback(base->managecb, base, pass);
      bits |= lastcb;
    } else {
      lastcb = 0;
    }
    if (!(base->flags & vk_base_flaglock)) {
      const vk_tbaseservices &services = S();
      auto manage = [&](vk_tactor *a) {
        if (!idle.worldissectorlinked && a->loddistance >= 1.0f &&
            !services.worldissectorlinked(base->world3d, base->camerasector, a->currentsector))
          return;
        if (!a->pimclass || a->managelabel < 0 || !(pass == 0 || a->lastresult)) return;
        a->lastresult = runactorlabel(a, a->managelabel, pass, false);
        bits |= a->lastresult;
      };
      if (pass == 0) {
        // The first pass lists the actors in range and those of them with a display3d method; the
        // lists hold when nothing they depend on was written during the walk.
        vk_ref<vk_tactor> *const actors = base->actor.get();
        const int n = base->nbactor;
        walkmarks.close();
        for (int l : {walkinrange, walkdisplay3d})
          if (walkmarks.list[l].size() < static_cast<size_t>(n) + 2) walkmarks.list[l].resize(static_cast<size_t>(n) + 2);
        int32_t *const inrangeat = walkmarks.list[walkinrange].data();
        int32_t *const display3dat = walkmarks.list[walkdisplay3d].data();
        const uint32_t edits = vk_actor_walkedits;
        int inrangecount = 0, display3dcount = 0;
        // The step of actor i, in range. With `swap` false no actor has cloned variables while
        // the count of walk edits stays as it was: the label then runs without the swap (the step
        // gives its class, null when it ran none), and the caller saves the actor's variables
        // after it only when the count moved (the run may have given the actor cloned variables,
        // which saving them back fills).
        auto step = [&](int i, vk_tactor *a, bool swap) -> vk_tpim * {
          display3dat[display3dcount] = i;
          display3dcount += a->display3dlabel >= 0 && a->pimclass;
          if (!idle.worldissectorlinked && a->loddistance >= 1.0f) {
            if (!services.worldissectorlinked(base->world3d, base->camerasector, a->currentsector)) return nullptr;
            // The sector test may have written the count.
            swap = swap || vk_actor_walkedits != edits;
          }
          vk_tpim *const pimclass = a->pimclass;
          const int label = a->managelabel;
          if (!pimclass || label < 0) return nullptr;
          const int result = swap ? runactorlabel(a, label, 0, false) : runlabel(pimclass, label, 0, nullptr);
          a->lastresult = result;
          bits |= result;
          return swap ? nullptr : pimclass;
        };
        auto visit = [&](int i) {
          vk_tactor *a = actors[i];
          if (a == nullptr || !inrange(a)) return;
          inrangeat[inrangecount++] = i;
          step(i, a, true);
        };
        int from = 0;
        if (listed.count >= 0 && listed.edits == edits) {
          // No range was written since the actors in range were listed (they are the list's first
          // entries): only they are visited, until a step writes one; the actors after it are then
          // asked. Their class lines and cloned variables are asked for two entries ahead.
          const int m = listed.count;
          int k = 0;
          if (listed.cloned) {
            for (; k < m; k++) {
              const int i = inrangeat[k];
              prefetchactor(actors[inrangeat[k + 2]], offsetof(vk_tactor, pimclass), offsetof(vk_tactor, clonedvar));
              step(i, actors[i], true);
              if (vk_actor_walkedits != edits) break;
            }
          } else {
            // No actor has cloned variables: their line is not asked for.
            for (; k < m; k++) {
              const int i = inrangeat[k];
              prefetchactor(actors[inrangeat[k + 2]], offsetof(vk_tactor, pimclass));
              vk_tactor *a = actors[i];
              vk_tpim *const ran = step(i, a, false);
              if (vk_actor_walkedits != edits) {
                if (ran && a->clonedvar) vk_pim_clonevar(ran, a->clonedvar.get());
                break;
              }
            }
          }
          if (k == m) {
            inrangecount = m;
            from = n;
          } else {
            inrangecount = k + 1;
            from = inrangeat[k] + 1;
          }
        }
        // The range reads two lines of each record: those of the actor two ahead are asked for.
        int i = from;
        for (; i + 2 < n; i++) {
          prefetchactor(actors[i + 2], offsetof(vk_tactor, loddistance), offsetof(vk_tactor, cameradistance));
          visit(i);
        }
        for (; i < n; i++) visit(i);
        if (edits == vk_actor_walkedits) {
          // Two more entries than counted, for the walks' prefetch two ahead.
          inrangeat[inrangecount] = inrangeat[inrangecount + 1] = inrangecount ? inrangeat[inrangecount - 1] : 0;
          display3dat[display3dcount] = display3dat[display3dcount + 1] =
              display3dcount ? display3dat[display3dcount - 1] : 0;
          walkmarks.base = base;
          walkmarks.edits = edits;
          walkmarks.count[walkinrange] = inrangecount;
          walkmarks.count[walkdisplay3d] = display3dcount;
        }
      } else {
        eachactorinrange(base, walkinrange, manage);
      }
      eachprojectile(base, [&](vk_tactor *p) {
        if (inrange(p) && p->pimclass && p->managelabel >= 0 && (pass == 0 || p->lastresult)) {
          p->lastresult = runactorlabel(p, p->managelabel, pass, false);
          bits |= p->lastresult;
        }
        if (p->flags & 0x2) removeprojectile(base, p);
      });
    }
    if (bits == 0) break;
  }
}

}  // namespace

int vk_base_isinrange(float loddistance, float cameradistance) { return isinrange(loddistance, cameradistance) ? 1 : 0; }

int vk_base_startmanage(vk_tbase *base) {
  if (refusenotinstalled(base)) return -1;
  if (base->flags & vk_base_flagmanaging) {
    misuse("Error, base is allready managing!");
    return -1;
  }
  vk_profile_beginelementtime(profileelement);
  base->flags &= ~vk_base_flagautomatsdone;
  base->flags |= vk_base_flagmanaging;
  walkmarks.close();
  base->time += vk_sys_gettimer();
  tlisted listed;
  {
    // The copies run no script and write no list: the count and the cells are read once. The
    // same walk lists the actors in range for the first pass.
    vk_ref<vk_tactor> *const actors = base->actor.get();
    const int n = base->nbactor;
    for (int l : {walkinrange, walkdisplay3d})
      if (walkmarks.list[l].size() < static_cast<size_t>(n) + 2) walkmarks.list[l].resize(static_cast<size_t>(n) + 2);
    int32_t *const inrangeat = walkmarks.list[walkinrange].data();
    int count = 0;
    // Whether an actor has cloned variables (their references or-ed), read beside its camera
    // distance.
    uintptr_t cloned = 0;
    auto copy = [&](int i) {
      vk_tactor *a = actors[i];
      if (a == nullptr) return;
      memcpy(a->previouspos, a->pos, sizeof a->pos);
      cloned |= reinterpret_cast<uintptr_t>(a->clonedvar.get());
      // The range rule without a branch: both tests are made.
      const float lod = a->loddistance;
      inrangeat[count] = i;
      count += static_cast<int>(lod < 1.0f) | static_cast<int>(a->cameradistance < 3.0f * lod);
    };
    int i = 0;
    for (; i + 8 < n; i++) {
      prefetchactor(actors[i + 8], offsetof(vk_tactor, loddistance), offsetof(vk_tactor, pos),
                    offsetof(vk_tactor, cameradistance));
      copy(i);
    }
    for (; i < n; i++) copy(i);
    // Two more entries than counted, for the first pass's prefetch two ahead.
    inrangeat[count] = inrangeat[count + 1] = count ? inrangeat[count - 1] : 0;
    listed.count = count;
    listed.edits = vk_actor_walkedits;
    listed.cloned = cloned != 0;
  }
  eachprojectile(base, [](vk_tactor *p) { memcpy(p->previouspos, p->pos, sizeof p->pos); });
  for (int i = vk_base_getnbeventbox(base) - 1; i >= 0; i--) {
    vk_teventbox *b = vk_base_getindexedeventbox(base, i);
    if (b) b->currentsector = S().worldtestsector(base->world3d, b->currentsector, b->pos[0], b->pos[1], b->pos[2]);
  }
  S().soundmixer();
  scriptpasses(base, listed);
  if (!(base->flags & vk_base_flaglock)) {
    vk_base_forcemanageautomat(base);
    const vk_tbaseservices &services = S();
    animwalk(base, services);
    S().projectilemanage();
    eachprojectile(base, [&](vk_tactor *p) { vk_base_manageactoranim(base, p); });
    for (int i = S().particlemanagergetnbemitter() - 1; i >= 0; i--) {
      vk_tparticleemitter *e = S().particlemanagergetindexedemitter(i);
      vk_tactor *a = e ? S().particleemittergetactor(e) : nullptr;
      if (a == nullptr) continue;
      // Displayed and visible (the automaton's player case joins with the automatons).
      if ((a->flags & 0x201) == 0x201) {
        S().particleemitterenable(e, 1);
        S().particleemittersetpos(e, a->pos[0], a->pos[1], a->pos[2]);
        S().particleemittersetang(e, a->ang[0], a->ang[1], a->ang[2]);
        S().particleemittermanage(e, base);
      } else {
        S().particleemitterenable(e, 0);
      }
    }
    S().particlemanagermanage();
    for (int i = 0; i < base->nblight; i++)
      if (base->light.get()[i]) S().lightanimate(base, base->light.get()[i]);
  }
  vk_profile_endelementtime(profileelement);
  vk_base_startdisplay(base, 0);
  return 0;
}

void vk_base_forcemanageautomat(vk_tbase *base) {
  if (refusenotinstalled(base)) return;
  if (base->flags & (vk_base_flaglock | vk_base_flagautomatsdone)) return;
  // Without physics bodies and automatons the walk would only call the stand-ins.
  if (!idle.physicmanage || !idle.automatmanage) {
    const vk_tbaseservices &services = S();
    eachactorinrange(base, walkinrange, [&](vk_tactor *a) {
      if (!idle.physicmanage) services.physicmanage(a);
      if (!idle.automatmanage) services.automatmanage(a);
    });
  }
  base->flags |= vk_base_flagautomatsdone;
}

void vk_base_manageactoranim(vk_tbase *base, vk_tactor *a) {
  if (base == nullptr || a == nullptr) return;
  const vk_tbaseservices &services = S();
  if (!inrange(a)) {
    if (a->soundstate == 2) stopoutofrange(a, services);
  } else if (hasanimentries(base)) {
    animstep<true>(base, a, services, vk_sys_gettimer());
  } else {
    animstep<false>(base, a, services, vk_sys_gettimer());
  }
}

void vk_base_startdisplay(vk_tbase *base, int sequence) {
  if (refusenotinstalled(base) || badsequence(sequence)) return;
  vk_profile_beginelementtime(profileelement);
  if (base->flags & vk_base_flagdisplayforced) {
    misuse("Error, vk_base::startdisplay() was allready called!");
    vk_profile_endelementtime(profileelement);
    return;
  }
  currentsequence = sequence;
  if (!(base->flags & vk_base_flaglockdisplay))
    for (int i = 0; i < base->nblight; i++)
      if (base->light.get()[i])
        vk_base_launchimmediatelight(base, base->light.get()[i], 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0.0f, 0);
  S().worldsetcamera(base->world3d, base->camerapos[0], base->camerapos[1], base->camerapos[2], base->cameraang[0],
                     base->cameraang[1], base->cameraang[2]);
  S().worldstartdisplay(base->world3d, base->time);
  if (!(base->flags & vk_base_flaglockdisplay)) runcallback(base->display3dbegincb, base, sequence);
  vk_profile_endelementtime(profileelement);
}

int vk_base_endmanage(vk_tbase *base) {
  if (refusenotinstalled(base)) return -1;
  if (!(base->flags & vk_base_flagmanaging)) {
    misuse("Error, base is not managing!");
    return -1;
  }
  vk_base_enddisplay(base, 0);
  base->flags &= ~vk_base_flagmanaging;
  walkmarks.close();
  return 0;
}

int vk_base_multipassdisplay(vk_tbase *base) {
  if (refusenotinstalled(base)) return -1;
  if (base->flags & vk_base_flagdisplayforced) {
    misuse("Error, vk_base::startdisplay() was allready called!");
    return -1;
  }
  if (base->world3drendersequence == 0) return 0;
  for (int s = 1; s < vk_base_nbsequence; s++) {
    vk_base_startdisplay(base, s);
    vk_base_enddisplay(base, s);
  }
  return 0;
}

void vk_base_forcedisplay(vk_tbase *base) {
  if (refusenotinstalled(base)) return;
  vk_base_enddisplay(base, currentsequence);
  base->flags |= vk_base_flagdisplayforced;
}

int vk_base_flush(vk_tbase *base) {
  if (refusenotinstalled(base)) return -1;
  vk_eng3d_flush();
  vk_eng3d_clearscreen();
  // A forced display lasts until the frame is presented.
  base->flags &= ~vk_base_flagdisplayforced;
  return (base->flags & vk_base_flagquit) ? base->quitvalue : -1;
}

int vk_base_manage(vk_tbase *base) {
  if (refusenotinstalled(base)) return -1;
  vk_base_startmanage(base);
  vk_base_endmanage(base);
  vk_base_multipassdisplay(base);
  return vk_base_flush(base);
}
