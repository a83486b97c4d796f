// Helpers the skin module's units share: levels, weld tables, name prefixes, shared keys and the
// clip table's reader.
#pragma once

#include "world/vk_skin.h"

struct vk_tobj3d;

namespace vk_skinintern {

struct welds {
  int32_t *count;
  vk_ref<vk_tskinweld> *table;
};

vk_ref<vk_tscn3d> *levelscene(vk_tskin *skin, int level);
// The level's scene; null for a null skin or a level outside 0 to 2.
vk_tscn3d *scene(vk_tskin *skin, int level);
welds weldsof(vk_tskin *skin, int level);
vk_tskinweld *weldat(vk_tskin *skin, int level, int weld);
int nblink(const vk_tskinweld *weld);
vk_tskinvertexlink *links(const vk_tskinweld *weld);
void freewelds(vk_tskin *skin, int level);

// Whether the name carries one of the level's prefixes ("lvod<n>_", "weld<n>_", and with morph
// "mrph<n>_"), compared ignoring case.
bool prefixed(const char *name, int level, bool morph);
// Whether the object's keys are those of an object of owner (shared, not its own).
bool sharedkeys(vk_tscn3d *owner, const vk_tobj3d *obj);
// Objects of levels 1 and 2 drop the keys they share with level 0.
void unsharelod(vk_tskin *skin);

// ANIM from the start of the open skin chunk.
void readanim(vk_tskin *skin, int filenum, int filelen, int version);

}  // namespace vk_skinintern
