// What the units of the game base share: the services in use, the module's globals and the
// state checks that report and refuse.
#pragma once

#include <cstddef>
#include <vector>

#include "game/vk_base.h"
#include "game/vk_basedisplay.h"
#include "core/vk_xarray.h"
#include "game/vk_actor.h"
#include "script/vk_pim.h"

namespace vk_baseintern {

inline const vk_tbaseservices &S() { return vk_base_getservices(); }

// Which services are the stand-ins that do nothing, kept with the services: the frame skips
// calls that could not change anything.
struct tidleservices {
  bool physicmanage = true;
  bool automatmanage = true;
  bool worldissectorlinked = true;  // every sector linked to every other
};
extern tidleservices idle;

// The installed base (null when none) and the current display sequence.
extern vk_tbase *installed;
extern int currentsequence;

// "Error, base is allready installed!" through the fatal report when the base is installed: the
// caller then refuses the edit.
bool refuseinstalled(vk_tbase *base);
// "Error, base is not installed!" when the base is null or not installed.
bool refusenotinstalled(vk_tbase *base);
// The report of a misuse (through the fatal report, which returns at debug level 0).
void misuse(const char *text);

// A registry entry run with the base in slot 0 and up to three ints or pointers after it.
int runcallback(vk_tplugincallback *entry, vk_tbase *base, int slot1 = 0, int slot2 = 0);

// Script runs of the level and of its actors: the pass pushed first when pass >= 0, then the
// object when given; the int result (inline: the frame runs them for every actor in range).
inline int runlabel(vk_tpim *pimclass, int label, int pass, void *object) {
  if (pimclass == nullptr || label < 0) return 0;
  // What a method leaves of its arguments on the data stack is dropped after it: a method that
  // does not pop them would otherwise grow the stack every frame.
  const int depth = vk_pimstate.datacount;
  if (pass >= 0) vk_pim_pushintinline(pass);
  if (object) vk_pim_pushvoid(object);
  vk_pim_execute(pimclass, label, 0, 0.0f, nullptr);
  if (vk_pimstate.datacount > depth) vk_pimstate.datacount = depth;
  return vk_pim_getintresultinline();
}

// An actor's label with its cloned variables swapped in around the run.
inline int runactorlabel(vk_tactor *actor, int label, int pass, bool pushactor) {
  vk_tpim *pimclass = actor->pimclass;
  if (pimclass == nullptr || label < 0) return 0;
  if (actor->clonedvar) vk_pim_restoreclonedvar(pimclass, actor->clonedvar.get());
  int result = runlabel(pimclass, label, pass, pushactor ? actor : nullptr);
  if (actor->clonedvar) vk_pim_clonevar(pimclass, actor->clonedvar.get());
  return result;
}

// Registers how the model and skin modules read a base's record (once).
void hookmodels();

// The live bases: added when made, removed when freed.
void addlive(vk_tbase *base);

// Frees everything the base owns, the world only when asked (a level that failed to load leaves
// its world to the world's reader).
void freeall(vk_tbase *base, bool freeworld);

}  // namespace vk_baseintern

// The display's units: the hooks in use, the immediate lights of a sequence (placed, added to
// the world, their halos and flares), the static shadows (1 when the level has sector shadows)
// and an actor's shadow.
namespace vk_baseintern {
inline const vk_tbasedisplayhooks &D() { return vk_base_getdisplayhooks(); }
void displayimmediatelights(vk_tbase *base, vk_tmatrix *matrix);
bool projectstaticshadows(vk_tbase *base, vk_tmatrix *matrix);
void projectactorshadow(vk_tbase *base, vk_tactor *actor, vk_tmatrix *matrix, bool sectorshadows);
}  // namespace vk_baseintern

namespace vk_baseintern {
// The range rule of vk_base_isinrange, inline: the frame's loops ask it of every actor.
inline bool isinrange(float loddistance, float cameradistance) {
  return loddistance < 1.0f || cameradistance < 3.0f * loddistance;
}
inline bool inrange(const vk_tactor *a) { return isinrange(a->loddistance, a->cameradistance); }

// What the first script pass of a frame found of each actor of the installed base (the actor
// list cannot change while the base is installed): the indexes of the actors in range, in order,
// and of those of them with a display3d method. Good for the frame's later walks while no actor's
// LOD or camera distance, class or labels have been written since (vk_actor_walkedits): they then
// visit only the listed actors, in the same order, and after such a write go back to asking each
// actor from the next one on.
//
// Beside them, what the last animation walk found of the voices: no actor of `silentbase` had a
// positioned voice playing (sound state 2) at its end, and no voice has started since while
// vk_actor_voiceedits still equals `silentedits`. The animation walk then leaves the actors out
// of range alone: it would only stop their voices.
enum { walkinrange = 1, walkdisplay3d = 2 };
struct twalkmarks {
  const vk_tbase *base = nullptr;  // null: no lists
  uint32_t edits = 0;
  // list[walkinrange], list[walkdisplay3d]: actor indexes, each list followed by two spare copies
  // of its last entry (a walk asks for the record two entries ahead without testing the end)
  std::vector<int32_t> list[3];
  int count[3] = {0, 0, 0};      // how many of each list are in use
  const vk_tbase *silentbase = nullptr;
  uint32_t silentedits = 0;
  // Every actor of `quietbase` had sound state 0 when last asked, and none was given a sound since
  // while vk_actor_voiceedits still equals `quietedits`: the animation walk then leaves the sound
  // steps out. `loud`: the index of the actor of `loudbase` last found with a sound.
  const vk_tbase *quietbase = nullptr;
  uint32_t quietedits = 0;
  const vk_tbase *loudbase = nullptr;
  int loud = 0;
  // What the last frame's display of sequence 0 found asking every actor: the indexes of the
  // actors it drew, in order (`nbdrawn` of them); every other actor of `drawnbase` it left not
  // drawn in sequence 0 and with its visible flag clear. Good in the following frames while
  // vk_actor_displayedits still equals `drawnedits`.
  const vk_tbase *drawnbase = nullptr;
  uint32_t drawnedits = 0;
  std::vector<int32_t> drawn;
  int nbdrawn = 0;
  bool good(const vk_tbase *b) const { return base == b && edits == vk_actor_walkedits; }
  bool silent(const vk_tbase *b) const { return silentbase == b && silentedits == vk_actor_voiceedits; }
  bool drawngood(const vk_tbase *b) const { return drawnbase == b && drawnedits == vk_actor_displayedits; }
  bool quiet(const vk_tbase *b) const { return quietbase == b && quietedits == vk_actor_voiceedits; }
  void close() { base = nullptr; }
  // Install and uninstall: nothing found before holds.
  void reset() {
    base = nullptr;
    silentbase = nullptr;
    drawnbase = nullptr;
    quietbase = nullptr;
    loudbase = nullptr;
  }
};
extern twalkmarks walkmarks;

// Asks for the lines of an actor's record that a walk is about to read (the records are large and
// a walk reads a few words of each: the next actors' lines arrive while the current one runs). A
// null cell asks for an address near 0, which a prefetch ignores.
template <class... M>
inline void prefetchactor(vk_ref<vk_tactor> cell, M... member) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(cell.get());
  (__builtin_prefetch(reinterpret_cast<const void *>(address + member)), ...);
}

// f(actor) for each actor of the base in range, in the base's order; with need walkdisplay3d
// only those the first pass found with a display3d method (the caller's own tests follow in f).
// Walking a list, the record of the actor two ahead is asked for at `ahead` (what f reads first).
template <size_t ahead = offsetof(vk_tactor, pimclass), class F>
void eachactorinrange(vk_tbase *base, int need, F f) {
  int from = 0;
  if (walkmarks.good(base)) {
    const int32_t *const list = walkmarks.list[need].data();
    vk_ref<vk_tactor> *const actors = base->actor.get();
    const int m = walkmarks.count[need];
    int k = 0;
    for (; k < m; k++) {
      const int i = list[k];
      prefetchactor(actors[list[k + 2]], ahead);
      f(actors[i].get());
      if (!walkmarks.good(base)) {
        from = i + 1;
        break;
      }
    }
    if (k == m) return;
  }
  // Asking each actor, the list is read again at each step as the walks always did.
  for (int i = from; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    if (a != nullptr && inrange(a)) f(a);
  }
}

// The level's projectiles: cells of projectilexarray (the cell may go in f).
template <class F>
void eachprojectile(vk_tbase *base, F f) {
  if (!base->projectilexarray) return;
  for (void *c = vk_xarray_getptrcell(base->projectilexarray); c;) {
    void *next = vk_xarray_getnextcell(base->projectilexarray, c);
    f(static_cast<vk_tactor *>(c));
    c = next;
  }
}

// "Error, invalid sequence number!" outside 0..31.
bool badsequence(int sequence);

// Drawn in this sequence by a mask: sequence 0 with mask 0, or bit `sequence` of the mask.
inline bool drawnin(int mask, int sequence) { return mask == 0 ? sequence == 0 : ((mask >> sequence) & 1) != 0; }
}  // namespace vk_baseintern

namespace vk_baseintern {
// Removes later shadow records whose two names equal an earlier one's.
void removeduplicateshadows(vk_tbase *base);
}  // namespace vk_baseintern
