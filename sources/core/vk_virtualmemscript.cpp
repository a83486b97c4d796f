// Script operations of the arena allocator. Blocks are tagged with the running script's place.
#include "core/vk_objectscript.h"
#include "core/vk_virtualmem.h"

namespace {

using namespace vk_objectscript;
typedef vk_tvirtualmem arena_t;
typedef vk_tvirtualmemblock block_t;

// The result is not checked here, so each operation that calls this tests the arena before using
// it.
inline arena_t *A() { return static_cast<arena_t *>(P(0)); }

// (arena, block) -> nothing, both checked.
template <void (*op)(arena_t *, block_t *, const char *, int)>
int giveback() {
  // One body serves both ways of giving back, since the arena function is a template argument.
  arena_t *arena = A();
  block_t *block = static_cast<block_t *>(P(1));
  VK_PIMSCRIPT_NULL(arena, 0);
  VK_PIMSCRIPT_NULL(block, 0);
  Here h;
  op(arena, block, h.file, h.line);
  // The result is 0 even when the arena ignored a block that is not in its used list, so the
  // script cannot tell the two apart.
  return 0;
}

// Entries written out by hand are those whose script arguments differ from the C++ ones, such as
// the file and line that Here supplies.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_virtualmem_ginstall", vk_virtualmem_ginstall),
    vk_pim_bindvoid("vk_virtualmem_new", [] { return static_cast<void *>(vk_virtualmem_new(P(0), I(1), I(2))); }),
    VK_PIMAUTO(vk_virtualmem_free),
    VK_PIMAUTO(vk_virtualmem_addref),
    VK_PIMAUTO(vk_virtualmem_getref),
    VK_PIMAUTO(vk_virtualmem_getparentclass),
    vk_pim_bindint("vk_virtualmem_setparentclass", setparentclass<arena_t, vk_virtualmem_setparentclass>),
    vk_pim_bindvoid("vk_virtualmem_alloc",
                    [] {
                      arena_t *arena = A();
                      VK_PIMSCRIPT_NULL(arena, static_cast<void *>(nullptr));
                      Here h;
                      block_t *block = nullptr;
                      void *address = vk_virtualmem_allocdebug(arena, &block, I(2), h.file, h.line);
                      // Written on failure too: the arena then gives a null block, so the script's
                      // variable does not keep an older one.
                      out(1, static_cast<void *>(block));
                      return address;
                    }),
    vk_pim_bindvoid("vk_virtualmem_allocalign",
                    [] {
                      arena_t *arena = A();
                      VK_PIMSCRIPT_NULL(arena, static_cast<void *>(nullptr));
                      int size = I(2);
                      // The arena asks for size + align bytes, so size 0 with align 16 would still
                      // request 16. This return comes before argument 1 is written.
                      if (size == 0) {
                        vk_pim_executionerror(VK_HERE);
                        return static_cast<void *>(nullptr);
                      }
                      Here h;
                      block_t *block = nullptr;
                      // Size 100 with align 16 takes a block of 116 bytes. The rounded address may
                      // lie past the block's start, so the script gives back the block, not the
                      // address.
                      void *address = vk_virtualmem_allocaligndebug(arena, &block, size, I(3), h.file, h.line);
                      out(1, static_cast<void *>(block));
                      return address;
                    }),
    vk_pim_bindint("vk_virtualmem_dealloc", giveback<vk_virtualmem_deallocdebug>),
    vk_pim_bindint("vk_virtualmem_deallocalign", giveback<vk_virtualmem_deallocaligndebug>),
    VK_PIMAUTO(vk_virtualmem_getsize),
    VK_PIMAUTO(vk_virtualmem_gettotal),
    VK_PIMAUTO(vk_virtualmem_getmaxused),
    VK_PIMAUTO(vk_virtualmem_getfree),
    VK_PIMAUTO(vk_virtualmem_getused),
    VK_PIMAUTO(vk_virtualmem_getlargest),
    VK_PIMAUTO(vk_virtualmem_getnbusedblock),
    VK_PIMAUTO(vk_virtualmem_getnbfreeblock),
    VK_PIMAUTO(vk_virtualmem_getid),
    VK_PIMAUTO(vk_virtualmem_getline),
    vk_pim_bindint("vk_virtualmem_getfile",
                   [] {
                     arena_t *arena = A();
                     char *text = C(1);
                     // The same -1 that the arena returns when there is no such used block.
                     VK_PIMSCRIPT_NULL(arena, -1);
                     VK_PIMSCRIPT_NULL(text, -1);
                     return vk_virtualmem_getfile(arena, text, I(2));
                   }),
};

}  // namespace

// The count follows from the table's size, so a new entry needs no other change.
int vk_virtualmem_importcb() { return vk_pim_importmodule("vk_virtualmem", table, sizeof table / sizeof table[0]); }
int vk_virtualmem_ginstall() { return vk_virtualmem_importcb(); }
