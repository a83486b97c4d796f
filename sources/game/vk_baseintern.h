// What the units of the game base share: the services in use, the module's globals and the
// state checks that report and refuse.
#pragma once

#include "game/vk_base.h"

namespace vk_baseintern {

inline const vk_tbaseservices &S() { return vk_base_getservices(); }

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
// object when given; the int result.
int runlabel(vk_tpim *pimclass, int label, int pass, void *object);
// An actor's label with its cloned variables swapped in around the run.
int runactorlabel(vk_tactor *actor, int label, int pass, bool pushactor);

// Registers how the model and skin modules read a base's record (once).
void hookmodels();

// The live bases: added when made, removed when freed.
void addlive(vk_tbase *base);

// Frees everything the base owns, the world only when asked (a level that failed to load leaves
// its world to the world's reader).
void freeall(vk_tbase *base, bool freeworld);

}  // namespace vk_baseintern
