// Script operations of the checked allocation pools. The blocks and pools carry this unit's own
// place in the heap listings.
#include "core/vk_memsecure.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// VK_HERE fills both the file and the line parameter. Operands follow the order of the C++
// parameters: the size is operand 0 for the two plain allocations, but operand 1 where a source or
// block address comes first.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_memsecure_ginstall", vk_memsecure_ginstall),
    vk_pim_bindint("vk_memsecure_insertpool", [] { return vk_memsecure_insertpool(VK_HERE); }),
    vk_pim_bindint("vk_memsecure_deletepool",
                   [] {
                     // The 0 only gives the int binding a result. It is no status: with no pool
                     // present the call ends in the fatal report.
                     vk_memsecure_deletepooldebug(VK_HERE);
                     return 0;
                   }),
    vk_pim_bindint("vk_memsecure_getnbpool", vk_memsecure_getnbpool),
    vk_pim_bindint("vk_memsecure_getcurrentpool", vk_memsecure_getcurrentpool),
    vk_pim_bindint("vk_memsecure_setcurrentpool",
                   [] {
                     // The index is passed on as the script gave it; the range check is in
                     // vk_memsecure_setcurrentpool.
                     vk_memsecure_setcurrentpool(I(0));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_memsecure_alloc", [] { return vk_memsecure_allocdebug(I(0), VK_HERE); }),
    vk_pim_bindvoid("vk_memsecure_clearalloc", [] { return vk_memsecure_clearallocdebug(I(0), VK_HERE); }),
    vk_pim_bindvoid("vk_memsecure_copyalloc", [] { return vk_memsecure_copyallocdebug(P(0), I(1), VK_HERE); }),
    vk_pim_bindvoid("vk_memsecure_realloc", [] { return vk_memsecure_reallocdebug(P(0), I(1), VK_HERE); }),
    vk_pim_bindint("vk_memsecure_dealloc",
                   [] {
                     // The block must be listed in the current pool, so a script using several
                     // pools has to select the right one first.
                     vk_memsecure_deallocdebug(P(0), VK_HERE);
                     return 0;
                   }),
};

}  // namespace

int vk_memsecure_importcb() { return vk_pim_importmodule("vk_memsecure", table, sizeof table / sizeof table[0]); }
// Installing is the same import, and the table's first row lets scripts call it too.
int vk_memsecure_ginstall() { return vk_memsecure_importcb(); }
