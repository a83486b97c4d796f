// Script operations of the cached memory blocks.
#include "core/vk_cachedmem.h"
#include "core/vk_objectscript.h"

namespace {

using namespace vk_objectscript;

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_cachedmem_ginstall", vk_cachedmem_ginstall),
    vk_pim_bindvoid("vk_cachedmem_new", [] { return static_cast<void *>(vk_cachedmem_new(I(0))); }),
    VK_PIMAUTO(vk_cachedmem_free),
    VK_PIMAUTO(vk_cachedmem_addref),
    VK_PIMAUTO(vk_cachedmem_getref),
    // The owner's values of a null block are null and nothing, without a report.
    vk_pim_bindvoid("vk_cachedmem_getparentclass",
                    [] { return vk_cachedmem_getparentclass(static_cast<vk_tcachedmem *>(P(0))); }),
    vk_pim_bindint("vk_cachedmem_setparentclass",
                   setparentclass<vk_tcachedmem, vk_cachedmem_setparentclass, false>),
    VK_PIMAUTO(vk_cachedmem_mappointer),
    VK_PIMAUTO(vk_cachedmem_unmappointer),
    VK_PIMAUTO(vk_cachedmem_getsize),
};

}  // namespace

int vk_cachedmem_importcb() { return vk_pim_importmodule("vk_cachedmem", table, sizeof table / sizeof table[0]); }
int vk_cachedmem_ginstall() { return vk_cachedmem_importcb(); }
