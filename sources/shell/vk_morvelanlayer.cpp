// Native interface layer: class holders and the entries that give a class's holder.
#include "shell/vk_morvelanlayer.h"

#include "core/vk_mem.h"

vk_tpim *vk_morvelanlayer_getpim(vk_tmorvelanholder *holder) { return holder ? holder->pim.get() : nullptr; }

void vk_morvelanlayer_releaseholder(void *holder) {
  if (holder) vk_mem_dealloc(holder, VK_HERE);
}

vk_tmorvelanholder *vk_morvelanlayer_newholder(vk_tpim *c) {
  if (c == nullptr) return nullptr;
  auto *h = static_cast<vk_tmorvelanholder *>(vk_mem_clearalloc(sizeof(vk_tmorvelanholder), VK_HERE));
  if (h == nullptr) return nullptr;
  h->pim = c;
  vk_pim_setparentclass(c, h, vk_morvelanlayer_releaseholder);
  return h;
}

vk_tmorvelanholder *vk_morvelanlayer_getholder(vk_tpim *c) {
  if (c == nullptr) return nullptr;
  void *parent = vk_pim_getparentclass(c);
  if (parent == nullptr) return vk_morvelanlayer_newholder(c);
  // A parent value is a holder only when the layer bound it; another owner's value is not one.
  return c->deleteparentclass.get() == vk_morvelanlayer_releaseholder ? static_cast<vk_tmorvelanholder *>(parent)
                                                                       : nullptr;
}

namespace vk_morvelanlayer::pim {

vk_tmorvelanholder *compile(const char *filename) { return vk_morvelanlayer_newholder(vk_pim_compile(filename)); }
vk_tmorvelanholder *load(const char *filename) { return vk_morvelanlayer_newholder(vk_pim_load(filename)); }
vk_tmorvelanholder *getindexedclass(int index) { return vk_morvelanlayer_getholder(vk_pim_getindexedclass(index)); }
vk_tmorvelanholder *getnamedclass(const char *name) { return vk_morvelanlayer_getholder(vk_pim_getnamedclass(name)); }
vk_tmorvelanholder *getlink(vk_tmorvelanholder *h, int index) {
  return vk_morvelanlayer_getholder(vk_pim_getlink(vk_morvelanlayer_getpim(h), index));
}

}  // namespace vk_morvelanlayer::pim
