// Script operations of the xarray container. Allocations and releases made for a script carry
// the script's class name and line; the operations listed as checked report a null container
// (and a null cell where they take one), the others give 0 or null for it.
#include "core/vk_xarray.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;
// Binds the container functions to script calls through thin wrappers that read the script's
// arguments by position, call one native function and hand its result back. Wrappers with a common
// signature are templates taking the native function as a parameter; one-off signatures get a
// lambda in the table. The table then pairs script names with these callbacks, and the import at
// the end hands it to the script engine. The wrappers keep no state of their own, so what a call
// does depends on its arguments and the container alone.
typedef vk_txarray xa;

// Argument 0 is the container for the operations on an existing one; the creators and
// vk_xarray_aquire read an int there instead. The cast from void * cannot verify the type.
inline xa *X() { return static_cast<xa *>(P(0)); }

// Declares the variable in the caller's scope and may return from the caller, with result as the
// returned value. It expands to more than one statement, so it cannot be the unbraced body of an
// if, and result must suit the wrapper's return type.
#define VK_XARRAY(name, result) \
  xa *name = X();               \
  VK_PIMSCRIPT_NULL(name, result)

// The native function is a template argument, so one instance exists per function and its address
// is a plain callback without captured data. The xa * result converts to void * here, which gives
// the creators the callback type the pointer binder receives.
template <xa *(*op)(int, const char *, int)>
void *creator() {
  // Built inside the call, so that file and line are those of the running script and not of this
  // source.
  Here h;
  return op(I(0), h.file, h.line);
}

// (container, index, offset) getters of cells and typed values; no report for a null container.
template <typename R, R (*op)(xa *, int, int)>
R cellget() {
  // R has to equal the native return type exactly, because a function pointer with another return
  // type is no valid template argument. That is why the float64 getter is instantiated with float.
  return op(X(), I(1), I(2));
}
template <typename V, void (*op)(xa *, int, int, V), V (*read)(int)>
int cellset() {
  // Arguments are container, index, offset, value, the getter's order with the value added at
  // position 3.
  op(X(), I(1), I(2), read(3));
  return 0;
}

// Insertions at an index, first or last (allocating, tagged with the script's place).
template <void *(*op)(xa *, int, const char *, int)>
void *insertat() {
  Here h;
  return op(X(), I(1), h.file, h.line);
}
// Takes no index from the script: the end of the container that is meant is fixed by the native
// function given as op.
template <void *(*op)(xa *, const char *, int)>
void *insertend() {
  Here h;
  return op(X(), h.file, h.line);
}
// Insertions beside a cell: container and cell are checked.
template <void *(*op)(xa *, void *, const char *, int)>
void *insertbeside() {
  // The container is tested before the cell, so a call with both null reports the container.
  VK_XARRAY(x, nullptr);
  void *cell = P(1);
  VK_PIMSCRIPT_NULL(cell, nullptr);
  Here h;
  return op(x, cell, h.file, h.line);
}
// The native deletions return nothing, while the table binds them as int operations; the constant
// 0 fills that result and says nothing about success.
template <void (*op)(xa *, int, const char *, int)>
int deleteat() {
  Here h;
  op(X(), I(1), h.file, h.line);
  return 0;
}
template <void (*op)(xa *, const char *, int)>
int deleteend() {
  Here h;
  op(X(), h.file, h.line);
  return 0;
}
// For operations on the whole container that need the script's place but no further argument;
// contrast deleteend, which passes a null container on without a report.
template <void (*op)(xa *, const char *, int)>
int checkedwhole() {
  VK_XARRAY(x, 0);
  Here h;
  op(x, h.file, h.line);
  return 0;
}
template <void (*op)(xa *, int, const char *, int)>
int resize() {
  VK_XARRAY(x, 0);
  Here h;
  // The new count goes through as the script gave it, zero and negative values included; any limit
  // on it is the native function's matter.
  op(x, I(1), h.file, h.line);
  return 0;
}
// Steps from a cell to a neighbour. The cell is the address an earlier call returned, not an
// index, so a null, such as the end of a walk, has to be caught by the script before it calls
// again.
template <void *(*op)(xa *, void *)>
void *walk() {
  VK_XARRAY(x, nullptr);
  void *cell = P(1);
  VK_PIMSCRIPT_NULL(cell, nullptr);
  return op(x, cell);
}
template <int (*op)(xa *, void *)>
int cellref() {
  VK_XARRAY(x, 0);
  void *cell = P(1);
  VK_PIMSCRIPT_NULL(cell, 0);
  return op(x, cell);
}
// The unreported twin of checked: same signature, but a null container goes straight to the native
// function. Choosing between the two in the table decides whether the script gets a report.
template <int (*op)(xa *)>
int plain() {
  return op(X());
}
template <int (*op)(xa *)>
int checked() {
  VK_XARRAY(x, 0);
  return op(x);
}
template <void (*op)(xa *, vk_tarraysort, void *, void *)>
int sorter() {
  // Argument 1 is the address of a native comparison function, which must have the vk_tarraysort
  // signature since the cast cannot check it. Arguments 2 and 3 are passed on untouched.
  op(X(), reinterpret_cast<vk_tarraysort>(P(1)), P(2), P(3));
  return 0;
}

// The binder has to match the callback's result: bindint, bindlong, bindfloat, or bindvoid for
// pointers. The entry count is computed from the array, so a new operation needs one line here and
// nothing else.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_xarray_ginstall", vk_xarray_ginstall),
    vk_pim_bindvoid("vk_xarray_newarray", creator<vk_xarray_newarray>),
    vk_pim_bindvoid("vk_xarray_newfastarray", creator<vk_xarray_newfastarray>),
    vk_pim_bindvoid("vk_xarray_newfreelist", creator<vk_xarray_newfreelist>),
    vk_pim_bindvoid("vk_xarray_newdynamicfreelist", [] { return static_cast<void *>(vk_xarray_newdynamicfreelist(I(0), VK_HERE)); }),
    vk_pim_bindvoid("vk_xarray_aquire", [] { return static_cast<void *>(vk_xarray_aquire(I(0), P(1), I(2), I(3))); }),
    vk_pim_bindint("vk_xarray_free", [] {
      Here h;
      vk_xarray_free(X(), h.file, h.line);
      return 0;
    }),
    vk_pim_bindint("vk_xarray_addref", checked<vk_xarray_addref>),
    vk_pim_bindint("vk_xarray_getref", checked<vk_xarray_getref>),
    vk_pim_bindvoid("vk_xarray_getparentclass", [] { return vk_xarray_getparentclass(X()); }),
    vk_pim_bindint("vk_xarray_setparentclass", [] {
      // Argument 2 is a native function address and must have the vk_tdeleteparentclass signature.
      vk_xarray_setparentclass(X(), P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
      return 0;
    }),
    vk_pim_bindint("vk_xarray_getnbcell", plain<vk_xarray_getnbcell>),
    vk_pim_bindint("vk_xarray_getsize", plain<vk_xarray_getsize>),
    vk_pim_bindint("vk_xarray_gettype", checked<vk_xarray_gettype>),
    vk_pim_bindvoid("vk_xarray_getptrcell", [] { return vk_xarray_getptrcell(X()); }),
    vk_pim_bindvoid("vk_xarray_getcell", cellget<void *, vk_xarray_getcell>),
    vk_pim_bindvoid("vk_xarray_getcellfirst", [] { return vk_xarray_getcellfirst(X(), I(1)); }),
    vk_pim_bindvoid("vk_xarray_getcellend", [] { return vk_xarray_getcellend(X(), I(1)); }),
    vk_pim_bindint("vk_xarray_getcellindex", [] {
      // Answers -1 for a null container, because 0 would read as the index of the first cell. The
      // cell in argument 1 is passed on without a null check.
      VK_XARRAY(x, -1);
      return vk_xarray_getcellindex(x, P(1));
    }),
    vk_pim_bindvoid("vk_xarray_getlastcell", walk<vk_xarray_getlastcell>),
    vk_pim_bindvoid("vk_xarray_getnextcell", walk<vk_xarray_getnextcell>),
    vk_pim_bindvoid("vk_xarray_dynamicgetcell", []() -> void * {
      // The lambda spells out its void * return type because the macro returns nullptr and the
      // last line a void *; deduction from two different types would not compile.
      VK_XARRAY(x, nullptr);
      Here h;
      return vk_xarray_dynamicgetcell(x, I(1), I(2), h.file, h.line);
    }),
    vk_pim_bindvoid("vk_xarray_insertcell", insertat<vk_xarray_insertcell>),
    vk_pim_bindvoid("vk_xarray_insertcellnz", insertat<vk_xarray_insertcellnz>),
    vk_pim_bindvoid("vk_xarray_insertcellfirst", insertend<vk_xarray_insertcellfirst>),
    vk_pim_bindvoid("vk_xarray_insertcellfirstnz", insertend<vk_xarray_insertcellfirstnz>),
    vk_pim_bindvoid("vk_xarray_insertcellend", insertend<vk_xarray_insertcellend>),
    vk_pim_bindvoid("vk_xarray_insertcellendnz", insertend<vk_xarray_insertcellendnz>),
    vk_pim_bindvoid("vk_xarray_insertblock", [] {
      Here h;
      return vk_xarray_insertblock(X(), I(1), I(2), h.file, h.line);
    }),
    vk_pim_bindvoid("vk_xarray_insertblocknz", [] {
      Here h;
      return vk_xarray_insertblocknz(X(), I(1), I(2), h.file, h.line);
    }),
    vk_pim_bindvoid("vk_xarray_insertnextcurrentcell", insertbeside<vk_xarray_insertnextcurrentcell>),
    vk_pim_bindvoid("vk_xarray_insertnextcurrentcellnz", insertbeside<vk_xarray_insertnextcurrentcellnz>),
    vk_pim_bindvoid("vk_xarray_insertlastcurrentcell", insertbeside<vk_xarray_insertlastcurrentcell>),
    vk_pim_bindvoid("vk_xarray_insertlastcurrentcellnz", insertbeside<vk_xarray_insertlastcurrentcellnz>),
    vk_pim_bindint("vk_xarray_deletecell", deleteat<vk_xarray_deletecell>),
    vk_pim_bindint("vk_xarray_deletecellfirst", deleteend<vk_xarray_deletecellfirst>),
    vk_pim_bindint("vk_xarray_deletecellend", deleteend<vk_xarray_deletecellend>),
    vk_pim_bindint("vk_xarray_deletecurrentcell", [] {
      // Same checks and order as insertbeside, written out because the native function returns
      // nothing.
      VK_XARRAY(x, 0);
      void *cell = P(1);
      VK_PIMSCRIPT_NULL(cell, 0);
      Here h;
      vk_xarray_deletecurrentcell(x, cell, h.file, h.line);
      return 0;
    }),
    vk_pim_bindint("vk_xarray_deleteblock", [] {
      Here h;
      vk_xarray_deleteblock(X(), I(1), I(2), h.file, h.line);
      return 0;
    }),
    vk_pim_bindint("vk_xarray_setnbcell", resize<vk_xarray_setnbcell>),
    vk_pim_bindint("vk_xarray_setnbcellnz", resize<vk_xarray_setnbcellnz>),
    vk_pim_bindint("vk_xarray_deleteall", checkedwhole<vk_xarray_deleteall>),
    vk_pim_bindint("vk_xarray_purge", checkedwhole<vk_xarray_purge>),
    vk_pim_bindint("vk_xarray_currentcelladdref", cellref<vk_xarray_currentcelladdref>),
    vk_pim_bindint("vk_xarray_currentcellgetref", cellref<vk_xarray_currentcellgetref>),
    vk_pim_bindvoid("vk_xarray_copy", [] {
      Here h;
      // The cast makes the deduced return type void *, as in the wrappers above; without it the
      // lambda would return xa *.
      return static_cast<void *>(vk_xarray_copy(X(), h.file, h.line));
    }),
    vk_pim_bindvoid("vk_xarray_insertxarray", [] {
      Here h;
      // Argument 2 is a second container, the one to insert. Neither container is checked here.
      return vk_xarray_insertxarray(X(), I(1), static_cast<xa *>(P(2)), h.file, h.line);
    }),
    vk_pim_bindint("vk_xarray_sort", sorter<vk_xarray_sort>),
    vk_pim_bindint("vk_xarray_bubblesort", sorter<vk_xarray_bubblesort>),
    vk_pim_bindvoid("vk_xarray_sortedsearch",
                    [] { return vk_xarray_sortedsearch(X(), P(1), reinterpret_cast<vk_tarraysort>(P(2)), P(3)); }),
    vk_pim_bindint("vk_xarray_getcellint8", cellget<int, vk_xarray_getcellint8>),
    vk_pim_bindint("vk_xarray_getcelluint8", cellget<int, vk_xarray_getcelluint8>),
    vk_pim_bindint("vk_xarray_getcellint16", cellget<int, vk_xarray_getcellint16>),
    vk_pim_bindint("vk_xarray_getcelluint16", cellget<int, vk_xarray_getcelluint16>),
    vk_pim_bindint("vk_xarray_getcellint", cellget<int, vk_xarray_getcellint>),
    vk_pim_bindlong("vk_xarray_getcelllong", cellget<vk_long, vk_xarray_getcelllong>),
    vk_pim_bindfloat("vk_xarray_getcellfloat", cellget<float, vk_xarray_getcellfloat>),
    vk_pim_bindfloat("vk_xarray_getcellfloat64", cellget<float, vk_xarray_getcellfloat64>),
    vk_pim_bindvoid("vk_xarray_getcellvoid", cellget<void *, vk_xarray_getcellvoid>),
    vk_pim_bindint("vk_xarray_setcellint8", cellset<int, vk_xarray_setcellint8, I>),
    vk_pim_bindint("vk_xarray_setcellint16", cellset<int, vk_xarray_setcellint16, I>),
    vk_pim_bindint("vk_xarray_setcellint", cellset<int, vk_xarray_setcellint, I>),
    vk_pim_bindint("vk_xarray_setcelllong", cellset<vk_long, vk_xarray_setcelllong, L>),
    vk_pim_bindint("vk_xarray_setcellfloat", cellset<float, vk_xarray_setcellfloat, F>),
    vk_pim_bindint("vk_xarray_setcellfloat64", cellset<float, vk_xarray_setcellfloat64, F>),
    vk_pim_bindint("vk_xarray_setcellvoid", cellset<void *, vk_xarray_setcellvoid, P>),
};

}  // namespace

// Passes the table by address with its element count. The array has static storage, so the pointer
// stays valid after the call.
int vk_xarray_importcb() { return vk_pim_importmodule("vk_xarray", table, sizeof table / sizeof table[0]); }
// Also bound in the table under its own name, so a script that calls it imports this same table
// again.
int vk_xarray_ginstall() { return vk_xarray_importcb(); }
