// The game base as skins and models see it: registered readers, or the stand-in record.
#include "world/vk_modelbase.h"

#include "world/vk_worldarray.h"

namespace {

// Valid only for a base that really is a vk_tmodelbase; the default readers below all go through
// this cast.
vk_tmodelbase *standin(void *base) { return static_cast<vk_tmodelbase *>(base); }
uint32_t getflags(void *base) { return standin(base)->flags; }
vk_tworld3d *getworld3d(void *base) { return standin(base)->world3d.get(); }
int isinstalled(void *base) { return standin(base)->installed; }
void appendmodel(void *base, vk_tmodel *model) {
  vk_tmodelbase *b = standin(base);
  *vk_worldarray::insert(&b->nbmodel, &b->model, b->nbmodel) = model;
}
// Shortens the list only; the model itself is freed by the reader's refusal.
void removelastmodel(void *base) {
  vk_tmodelbase *b = standin(base);
  if (b->nbmodel > 0) vk_worldarray::remove(&b->nbmodel, &b->model, b->nbmodel - 1);
}

const vk_tmodelbasehooks kdefaults = {getflags, getworld3d, isinstalled, appendmodel, removelastmodel};
// One set of hooks for the whole program, not one per base.
vk_tmodelbasehooks g_hooks = kdefaults;

}  // namespace

// Entries are replaced one by one. A base with a record of its own needs all five, since a default
// left in place would read that record as a vk_tmodelbase.
void vk_modelbase_sethooks(const vk_tmodelbasehooks *hooks) {
  if (hooks == nullptr) {
    g_hooks = kdefaults;
    return;
  }
  if (hooks->getflags) g_hooks.getflags = hooks->getflags;
  if (hooks->getworld3d) g_hooks.getworld3d = hooks->getworld3d;
  if (hooks->isinstalled) g_hooks.isinstalled = hooks->isinstalled;
  if (hooks->appendmodel) g_hooks.appendmodel = hooks->appendmodel;
  if (hooks->removelastmodel) g_hooks.removelastmodel = hooks->removelastmodel;
}

// Null bases are stopped in these wrappers, so a hook never sees one.
uint32_t vk_modelbase_getflags(void *base) { return base ? g_hooks.getflags(base) : 0; }
vk_tworld3d *vk_modelbase_getworld3d(void *base) { return base ? g_hooks.getworld3d(base) : nullptr; }
int vk_modelbase_isinstalled(void *base) { return base ? g_hooks.isinstalled(base) : 0; }
void vk_modelbase_appendmodel(void *base, vk_tmodel *model) {
  if (base) g_hooks.appendmodel(base, model);
}
void vk_modelbase_removelastmodel(void *base) {
  if (base) g_hooks.removelastmodel(base);
}
void vk_modelbase_freelist(vk_tmodelbase *base) {
  if (base) vk_worldarray::free(&base->nbmodel, &base->model);
}
