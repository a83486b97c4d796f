// Script operations of the hash tables.
#include "core/vk_hashtable.h"
#include "core/vk_objectscript.h"

namespace {

using namespace vk_objectscript;
// Exposes the hash tables to scripts by binding names to operations and registering the list as
// one module. Operations that fit the automatic binding use it; those that need a source position
// or take an address from the script unpack their arguments by hand, with the table as argument 0.
typedef vk_thashtable table_t;

inline table_t *T() { return static_cast<table_t *>(P(0)); }

// Both constructors share this adapter, as they differ only in the function called; the script
// passes no arguments and the source position comes from Here.
template <vk_thashtable *(*op)(const char *, int)>
void *creator() {
  Here h;
  return op(h.file, h.line);
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_hashtable_ginstall", vk_hashtable_ginstall),
    vk_pim_bindvoid("vk_hashtable_new8", creator<vk_hashtable_new8>),
    vk_pim_bindvoid("vk_hashtable_new16", creator<vk_hashtable_new16>),
    VK_PIMAUTO(vk_hashtable_free),
    VK_PIMAUTO(vk_hashtable_addref),
    VK_PIMAUTO(vk_hashtable_getref),
    VK_PIMAUTO(vk_hashtable_getparentclass),
    vk_pim_bindint("vk_hashtable_setparentclass", setparentclass<table_t, vk_hashtable_setparentclass>),
    VK_PIMAUTO(vk_hashtable_getnbcell),
    vk_pim_bindint("vk_hashtable_insertcell",
                   [] {
                     table_t *t = T();
                     // The table is checked before the remaining arguments are read; the second
                     // operand matches the int result of this binding.
                     VK_PIMSCRIPT_NULL(t, 0);
                     Here h;
                     // Script arguments 1 to 4 are the hash value, id, value and address; the
                     // position is added here.
                     vk_hashtable_insertcell(t, I(1), I(2), I(3), P(4), h.file, h.line);
                     return 0;
                   }),
    VK_PIMAUTO(vk_hashtable_deletecell),
    VK_PIMAUTO(vk_hashtable_deleteallcell),
    VK_PIMAUTO(vk_hashtable_getid),
    VK_PIMAUTO(vk_hashtable_getvalue),
    VK_PIMAUTO(vk_hashtable_getpointer),
    VK_PIMAUTO(vk_hashtable_setid),
    VK_PIMAUTO(vk_hashtable_setvalue),
    vk_pim_bindint("vk_hashtable_setpointer",
                   [] {
                     table_t *t = T();
                     VK_PIMSCRIPT_NULL(t, 0);
                     // Arguments 1 and 2 locate the cell, and 3 is the address to store.
                     vk_hashtable_setpointer(t, I(1), I(2), P(3));
                     return 0;
                   }),
    vk_pim_bindvoid("vk_hashtable_inserthashtable",
                    [] {
                      table_t *t = T();
                      VK_PIMSCRIPT_NULL(t, static_cast<void *>(nullptr));
                      Here h;
                      // The cast makes the lambda's deduced result void * instead of vk_thashtable
                      // *, in line with the typed null above.
                      return static_cast<void *>(vk_hashtable_inserthashtable(t, I(1), I(2), h.file, h.line));
                    }),
    VK_PIMAUTO(vk_hashtable_deletehashtable),
    VK_PIMAUTO(vk_hashtable_gethashtable),
};

}  // namespace

int vk_hashtable_importcb() { return vk_pim_importmodule("vk_hashtable", table, sizeof table / sizeof table[0]); }
int vk_hashtable_ginstall() { return vk_hashtable_importcb(); }
