// Script operations of the ring buffers.
#include "core/vk_fifo.h"
#include "core/vk_objectscript.h"

namespace {

using namespace vk_objectscript;

// Maps script names to the ring operations and registers them as one module. Most entries use the
// automatic binding; creation, the parent class and the address push have their own adapters.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_fifo_ginstall", vk_fifo_ginstall),
    vk_pim_bindvoid("vk_fifo_new",
                    [] {
                      // The script passes only the cell count; the file and line that vk_fifo_new
                      // hands to its allocations come from here.
                      Here h;
                      return static_cast<void *>(vk_fifo_new(I(0), h.file, h.line));
                    }),
    VK_PIMAUTO(vk_fifo_free),
    VK_PIMAUTO(vk_fifo_addref),
    VK_PIMAUTO(vk_fifo_getref),
    VK_PIMAUTO(vk_fifo_getparentclass),
    vk_pim_bindint("vk_fifo_setparentclass", setparentclass<vk_tfifo, vk_fifo_setparentclass>),
    VK_PIMAUTO(vk_fifo_getnbcell),
    VK_PIMAUTO(vk_fifo_getnbfreecell),
    VK_PIMAUTO(vk_fifo_getnbusedcell),
    VK_PIMAUTO(vk_fifo_pushint),
    VK_PIMAUTO(vk_fifo_pushfloat),
    VK_PIMAUTO(vk_fifo_pushlong),
    vk_pim_bindint("vk_fifo_pushvoid", setaddress<vk_tfifo, vk_fifo_pushvoid>),
    VK_PIMAUTO(vk_fifo_popint),
    VK_PIMAUTO(vk_fifo_popfloat),
    VK_PIMAUTO(vk_fifo_poplong),
    VK_PIMAUTO(vk_fifo_popvoid),
};

}  // namespace

int vk_fifo_importcb() { return vk_pim_importmodule("vk_fifo", table, sizeof table / sizeof table[0]); }
// Also bound in the table above, so a script can call the registration itself.
int vk_fifo_ginstall() { return vk_fifo_importcb(); }
