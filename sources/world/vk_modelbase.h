// What skins and models need of the game base that owns them: its flags (bit 0x100 blends skins
// in mode 3 instead of 4), its world (camera position and matrix, the world skin scenes enter),
// whether it is installed, and its model list (the model reader appends to it). The game base
// lives floors above: it registers how these are read from its own record; until it does, a base
// is read as a vk_tmodelbase.
#pragma once

#include "core/vk_types.h"

struct vk_tworld3d;
struct vk_tmodel;

struct vk_tmodelbase {
  uint32_t flags;
  vk_ref<vk_tworld3d> world3d;
  int32_t installed;
  int32_t nbmodel;
  vk_ref<vk_ref<vk_tmodel>> model;  // a (count, table) pair of model pointers
};
static_assert(sizeof(vk_tmodelbase) == 20, "the stand-in base is five words");

enum { vk_modelbase_flagblendquatern = 0x100 };

struct vk_tmodelbasehooks {
  uint32_t (*getflags)(void *base);
  vk_tworld3d *(*getworld3d)(void *base);
  int (*isinstalled)(void *base);
  void (*appendmodel)(void *base, vk_tmodel *model);
  // Removes the model from the end of the base's list (the reader's refusal after appending).
  void (*removelastmodel)(void *base);
};
// Null entries keep the current ones; null resets the defaults.
void vk_modelbase_sethooks(const vk_tmodelbasehooks *hooks);

// A null base gives 0, null and nothing.
uint32_t vk_modelbase_getflags(void *base);
vk_tworld3d *vk_modelbase_getworld3d(void *base);
int vk_modelbase_isinstalled(void *base);
void vk_modelbase_appendmodel(void *base, vk_tmodel *model);
void vk_modelbase_removelastmodel(void *base);
// Frees the stand-in's model list (not the models).
void vk_modelbase_freelist(vk_tmodelbase *base);
