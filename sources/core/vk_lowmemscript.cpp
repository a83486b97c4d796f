// Script operations of the heaps: allocation (tagged with the script's class name and line),
// statistics, block listings and checks.
#include "core/vk_lowmem.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Turns an allocator that takes two numbers into a binding function without parameters. The
// operation is a template argument, so each one gets a function of its own whose plain address can
// stand in the table.
template <void *(*op)(int, int, const char *, int)>
void *aligned() {
  // Here supplies the file and line that tag the block, so the block is listed under the script's
  // place and not under this source file.
  Here h;
  return op(I(0), I(1), h.file, h.line);
}
// The operation returns nothing, while the rows that use this wrapper are bound as int: the
// constant 0 is the result the script gets.
template <void (*op)(void *, const char *, int)>
int release() {
  Here h;
  op(P(0), h.file, h.line);
  return 0;
}
// For the queries about one heap or one block: script argument 0 goes to the operation as it
// stands, and the operation's answer comes back unchanged, so what an index out of range yields is
// decided there.
template <int (*op)(int)>
int indexed() {
  return op(I(0));
}
// Differs from indexed only in reading argument 0 as a pointer.
template <int (*op)(void *)>
int sized() {
  return op(P(0));
}

// One row for each operation: the name scripts use, then the function that runs. vk_pim_bindint
// takes functions with an int result, vk_pim_bindvoid those with a pointer result. The functions
// take no parameters and fetch the script's arguments by position, so a change in an operation's
// parameters must be followed in its row.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_lowmem_ginstall", vk_lowmem_ginstall),
    vk_pim_bindint("vk_lowmem_init", [] {
      vk_lowmem_init(I(0));
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_reset", call0<vk_lowmem_reset>),
    vk_pim_bindint("vk_lowmem_addcustomheap", [] {
      vk_lowmem_addcustomheap(P(0), I(1));
      return 0;
    }),
    vk_pim_bindvoid("vk_lowmem_getprimaryheap", [] { return static_cast<void *>(vk_lowmem_getprimaryheap()); }),
    vk_pim_bindint("vk_lowmem_setprimaryheap", [] {
      // The script holds a heap as a bare pointer; the cast gives it back its type without any
      // check that it is a heap.
      vk_lowmem_setprimaryheap(static_cast<vk_tlowmemheap *>(P(0)));
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_checkall", [] {
      Here h;
      vk_lowmem_checkall(h.file, h.line);
      return 0;
    }),
    vk_pim_bindvoid("vk_lowmem_alloc", allocated<vk_lowmem_alloc>),
    vk_pim_bindvoid("vk_lowmem_clearalloc", allocated<vk_lowmem_clearalloc>),
    vk_pim_bindvoid("vk_lowmem_allocalign", aligned<vk_lowmem_allocalign>),
    vk_pim_bindvoid("vk_lowmem_clearallocalign", aligned<vk_lowmem_clearallocalign>),
    vk_pim_bindvoid("vk_lowmem_copyalloc", reallocated<const void *, vk_lowmem_copyalloc>),
    vk_pim_bindvoid("vk_lowmem_realloc", reallocated<void *, vk_lowmem_realloc>),
    vk_pim_bindint("vk_lowmem_dealloc", release<vk_lowmem_dealloc>),
    vk_pim_bindint("vk_lowmem_deallocalign", release<vk_lowmem_deallocalign>),
    vk_pim_bindint("vk_lowmem_getsize", sized<vk_lowmem_getsize>),
    vk_pim_bindint("vk_lowmem_getsizealign", sized<vk_lowmem_getsizealign>),
    vk_pim_bindint("vk_lowmem_setcrccallback", [] {
      // The argument is a function's address held as a plain pointer. Only reinterpret_cast turns
      // that into a function pointer; static_cast would not compile.
      vk_lowmem_setcrccallback(reinterpret_cast<vk_tlowmemfatalcallback>(P(0)));
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_setidcallback", [] {
      vk_lowmem_setidcallback(reinterpret_cast<vk_tlowmemidcallback>(P(0)), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_getnbheap", vk_lowmem_getnbheap),
    vk_pim_bindint("vk_lowmem_getheap", [] {
      // The results go through locals that start as null and 0, so the script's variables get
      // defined values even if the call sets neither. Argument 0 is the index, which is why the
      // outputs are arguments 1 and 2.
      void *p = nullptr;
      int size = 0;
      vk_lowmem_getheap(I(0), &p, &size);
      out(1, p);
      out(2, size);
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_gettotal", vk_lowmem_gettotal),
    vk_pim_bindint("vk_lowmem_gettotalmax", vk_lowmem_gettotalmax),
    vk_pim_bindint("vk_lowmem_getmaxused", vk_lowmem_getmaxused),
    vk_pim_bindint("vk_lowmem_getfree", vk_lowmem_getfree),
    vk_pim_bindint("vk_lowmem_getlargest", vk_lowmem_getlargest),
    vk_pim_bindint("vk_lowmem_getused", vk_lowmem_getused),
    vk_pim_bindint("vk_lowmem_getnbusedblock", vk_lowmem_getnbusedblock),
    vk_pim_bindint("vk_lowmem_getnbfreeblock", vk_lowmem_getnbfreeblock),
    vk_pim_bindint("vk_lowmem_getheapmaxused", indexed<vk_lowmem_getheapmaxused>),
    vk_pim_bindint("vk_lowmem_getheapfree", indexed<vk_lowmem_getheapfree>),
    vk_pim_bindint("vk_lowmem_getheaplargest", indexed<vk_lowmem_getheaplargest>),
    vk_pim_bindint("vk_lowmem_getheapused", indexed<vk_lowmem_getheapused>),
    vk_pim_bindint("vk_lowmem_getheapnbusedblock", indexed<vk_lowmem_getheapnbusedblock>),
    vk_pim_bindint("vk_lowmem_getheapnbfreeblock", indexed<vk_lowmem_getheapnbfreeblock>),
    vk_pim_bindvoid("vk_lowmem_getblock", [] { return vk_lowmem_getblock(I(0)); }),
    vk_pim_bindint("vk_lowmem_getblocksize", indexed<vk_lowmem_getblocksize>),
    vk_pim_bindint("vk_lowmem_getblockid", indexed<vk_lowmem_getblockid>),
    vk_pim_bindvoid("vk_lowmem_getblockfile", [] { return static_cast<void *>(vk_lowmem_getblockfile(I(0))); }),
    vk_pim_bindint("vk_lowmem_getblockline", indexed<vk_lowmem_getblockline>),
    vk_pim_bindint("vk_lowmem_getfile", [] {
      char *d = C(0);
      // The buffer is checked before the call because the operation writes its text there; -1 is
      // the result for a null one.
      VK_PIMSCRIPT_NULL(d, -1);
      return vk_lowmem_getfile(d, I(1));
    }),
    vk_pim_bindint("vk_lowmem_getline", indexed<vk_lowmem_getline>),
    vk_pim_bindint("vk_lowmem_printblock", [] {
      vk_lowmem_printblock(I(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_printstatus", call0<vk_lowmem_printstatus>),
    vk_pim_bindint("vk_lowmem_idcallback", [] {
      vk_tlowmemblock *b = static_cast<vk_tlowmemblock *>(P(0));
      VK_PIMSCRIPT_NULL(b, -1);
      vk_lowmem_idcallback(b);
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_getvalidaddress", [] {
      // Same pattern as vk_lowmem_getheap: argument 0 goes in, and arguments 1 and 2 receive start
      // and size, both 0 unless the call sets them.
      int start = 0, size = 0;
      vk_lowmem_getvalidaddress(P(0), &start, &size);
      out(1, start);
      out(2, size);
      return 0;
    }),
    vk_pim_bindint("vk_lowmem_drawheap", call0<vk_lowmem_drawheap>),
};

}  // namespace

// The number of rows is worked out from the array itself, so adding or removing a row needs no
// other change.
int vk_lowmem_importcb() { return vk_pim_importmodule("vk_lowmem", table, sizeof table / sizeof table[0]); }
int vk_lowmem_ginstall() { return vk_lowmem_importcb(); }
