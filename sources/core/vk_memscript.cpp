// Script operations of the tracked allocator: every block a script takes is tagged with the
// script's class name and line.
#include "core/vk_mem.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;



// Rows pair a script name with the function that runs for it. Wrappers without parameters read the
// script's operands by position, P(n) for an address and I(n) for an integer; the bindvoid rows
// are those whose result is an address.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_mem_ginstall", vk_mem_ginstall),
    vk_pim_bindint("vk_mem_install", call0<vk_mem_install>),
    vk_pim_bindint("vk_mem_uninstall", call0<vk_mem_uninstall>),
    vk_pim_bindvoid("vk_mem_alloc", allocated<vk_mem_alloc>),
    vk_pim_bindvoid("vk_mem_clearalloc", allocated<vk_mem_clearalloc>),
    vk_pim_bindvoid("vk_mem_copyalloc", reallocated<const void *, vk_mem_copyalloc>),
    vk_pim_bindvoid("vk_mem_realloc", reallocated<void *, vk_mem_realloc>),
    vk_pim_bindint("vk_mem_dealloc", [] {
      // h supplies the file and line given to the free, so it is recorded under the calling
      // script's place and not this unit's.
      Here h;
      vk_mem_dealloc(P(0), h.file, h.line);
      return 0;
    }),
    vk_pim_bindint("vk_mem_getsize", [] { return vk_mem_getsize(P(0)); }),
    vk_pim_bindint("vk_mem_usefreelist", call0<vk_mem_usefreelist>),
    vk_pim_bindint("vk_mem_nofreelist", call0<vk_mem_nofreelist>),
    vk_pim_bindint("vk_mem_isfreelistused", vk_mem_isfreelistused),
    vk_pim_bindint("vk_mem_enablereallocresize", [] {
      vk_mem_enablereallocresize(I(0));
      return 0;
    }),
    vk_pim_bindint("vk_mem_isreallocresizeenabled", vk_mem_isreallocresizeenabled),
};

}  // namespace

// The row count comes from the table's own size, so a row can be added without changing a number
// here.
int vk_mem_importcb() { return vk_pim_importmodule("vk_mem", table, sizeof table / sizeof table[0]); }
int vk_mem_ginstall() { return vk_mem_importcb(); }
