// Script operations of the plain arrays: the script passes the pair (cell count, pointer) as its
// first two arguments, and operations that change the pair write it back into them. Allocations
// carry the script's class name and line. The sorts and the search compare through a script
// function given by its class and entry index: each comparison pushes the two cell addresses on
// the data stack and runs it; its int result orders the cells.
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Binds the plain array functions to the script through templates that read the arguments by
// position and call each function with the types it declares. Operations bound with paired work on
// a local copy: Pair loads arguments 0 and 1, OnPair runs the operation on them, and back stores
// them before the result is returned. Typed reads and writes use cellget and cellset and write
// nothing back to the pair. The sorts and the search must set g_compareclass and g_compareaddress
// first, since scriptcompare reads both on each comparison, and they clear the class at the end.
struct Pair {
  int nbcell;
  vk_ref<void> pointer;
  Pair() : nbcell(I(0)), pointer(P(1)) {}
  void back() {
    out(0, nbcell);
    out(1, pointer);
  }
};

// Operations on the pair: (pair, then ints and pointers by position from argument 2), tagged with
// the script's place; the changed pair is written back. Insertions give their cell, the others 0.
template <typename T>
T arg(int n) {
  // The operation's parameter type picks the reader: a pointer type takes the argument as a
  // pointer, anything else as an int. With a plain if, the branch not taken would still have to
  // compile for this T.
  if constexpr (std::is_pointer<T>::value) return static_cast<T>(P(n));
  else return I(n);
}
template <auto op>
struct OnPair;
// Matches functions whose first two parameters are the addresses of the count and the pointer. For
// another signature OnPair has no definition and the binding does not compile.
template <typename R, typename... A, R (*op)(int *, vk_ref<void> *, A...)>
struct OnPair<op> {
  using result = std::conditional_t<std::is_void<R>::value, int, R>;
  // k numbers the parameters between the pair and the place. With A = (int, const char *, int),
  // run passes 3 - 2 = 1 index, so k is 0 and its value comes from script argument 0 + 2 = 2.
  template <size_t... k>
  static result call(std::index_sequence<k...>) {
    Pair p;
    Here h;
    auto apply = [&] {
      return op(&p.nbcell, &p.pointer, arg<std::tuple_element_t<k, std::tuple<A...>>>(static_cast<int>(k) + 2)...,
                h.file, h.line);
    };
    if constexpr (std::is_void<R>::value) {
      apply();
      // Must follow the operation: only then does p hold the new count and pointer, and the script
      // would otherwise keep an address the array may have left.
      p.back();
      return 0;
    } else {
      R r = apply();
      p.back();
      return r;
    }
  }
  // The last two parameters are the place (file, line).
  static result run() { return call(std::make_index_sequence<sizeof...(A) - 2>{}); }
};
template <auto op>
auto paired() {
  return OnPair<op>::run();
}

// Typed cells: (pair, size, index, offset[, value]).
template <typename R, R (*op)(int, void *, int, int, int)>
R cellget() {
  return op(I(0), P(1), I(2), I(3), I(4));
}
template <typename V, void (*op)(int, void *, int, int, int, V), V (*read)(int)>
int cellset() {
  // read fetches argument 5 as V, so a vk_long, a float or a pointer does not pass through an int.
  op(I(0), P(1), I(2), I(3), I(4), read(5));
  return 0;
}

// The script comparison of the running sort or search.
vk_tpim *g_compareclass;
int g_compareaddress;

void pushaddress(void *cell) {
  vk_tpimstate &s = vk_pimstate;
  if (s.datacount >= s.datacapacity) {
    // A full stack grows by a quarter plus 4, so it can also start from nothing: 0 gives 4, 4
    // gives 9 and 9 gives 15.
    int capacity = s.datacapacity + s.datacapacity / 4 + 4;
    s.data = static_cast<vk_tpimvariable *>(vk_mem_realloc(s.data, capacity * static_cast<int>(sizeof(vk_tpimvariable)), VK_HERE));
    s.datacapacity = capacity;
  }
  // The reference is taken after the growth, because the realloc may move the entries.
  vk_tpimvariable &e = s.data[s.datacount++];
  e.type = vk_pim_typelong;
  e.value[0] = vk_ptrtoword(cell);
  e.value[1] = 0;
}

int scriptcompare(void *cell, void *other, void *) {
  // The push order is part of the contract with the script: cell first, then other. Swapping the
  // two would reverse the sort.
  pushaddress(cell);
  pushaddress(other);
  vk_pim_execute(g_compareclass, g_compareaddress, 0, 0.0f, nullptr);
  // The result is read from variable 0 straight after the run, before another script run can
  // replace it.
  return static_cast<int>(vk_pimstate.variables[0].value[0]);
}

template <void (*op)(int, void *, int, vk_tarraysort, void *, void *)>
int sorter() {
  vk_tpim *c = static_cast<vk_tpim *>(P(3));
  // A null class leaves here with -1, before the comparison globals change.
  VK_PIMSCRIPT_NULL(c, -1);
  g_compareclass = c;
  g_compareaddress = I(4);
  op(I(0), P(1), I(2), scriptcompare, P(5), P(6));
  g_compareclass = nullptr;
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_array_ginstall", vk_array_ginstall),
    vk_pim_bindint("vk_array_create", [] {
      int size = I(2), n = I(3);
      if (size == 0 || n == 0) {
        vk_pim_executionerror(VK_HERE);
        return -1;
      }
      // Reads arguments 2 and 3 again by itself; the checks above come first so that a refused
      // call leaves the script's pair untouched.
      paired<vk_array_create>();
      return 0;
    }),
    vk_pim_bindint("vk_array_aquire", [] {
      // vk_array_aquire takes the count by value and so does not fit OnPair. Just the pointer is
      // written back, and the script's count stays as it was.
      vk_ref<void> pointer = P(1);
      Here h;
      vk_array_aquire(I(0), &pointer, I(2), h.file, h.line);
      out(1, pointer);
      return 0;
    }),
    vk_pim_bindvoid("vk_array_insertblock", paired<vk_array_insertblock>),
    vk_pim_bindvoid("vk_array_insertblocknz", paired<vk_array_insertblocknz>),
    vk_pim_bindvoid("vk_array_insertcell", paired<vk_array_insertcell>),
    vk_pim_bindvoid("vk_array_insertcellnz", paired<vk_array_insertcellnz>),
    vk_pim_bindvoid("vk_array_insertcellfirst", paired<vk_array_insertcellfirst>),
    vk_pim_bindvoid("vk_array_insertcellfirstnz", paired<vk_array_insertcellfirstnz>),
    vk_pim_bindvoid("vk_array_insertcellend", paired<vk_array_insertcellend>),
    vk_pim_bindvoid("vk_array_insertcellendnz", paired<vk_array_insertcellendnz>),
    vk_pim_bindvoid("vk_array_insertarray", paired<vk_array_insertarray>),
    vk_pim_bindint("vk_array_deleteblock", paired<vk_array_deleteblock>),
    vk_pim_bindint("vk_array_deletecell", paired<vk_array_deletecell>),
    vk_pim_bindint("vk_array_deletecellfirst", paired<vk_array_deletecellfirst>),
    vk_pim_bindint("vk_array_deletecellend", paired<vk_array_deletecellend>),
    vk_pim_bindint("vk_array_setnbcell", paired<vk_array_setnbcell>),
    vk_pim_bindint("vk_array_setnbcellnz", paired<vk_array_setnbcellnz>),
    vk_pim_bindint("vk_array_copy", paired<vk_array_copy>),
    vk_pim_bindint("vk_array_free", paired<vk_array_free>),
    vk_pim_bindvoid("vk_array_getcell", [] { return vk_array_getcell(I(0), P(1), I(2), I(3), I(4)); }),
    vk_pim_bindvoid("vk_array_getcellfirst", [] { return vk_array_getcellfirst(I(0), P(1), I(2), I(3)); }),
    vk_pim_bindvoid("vk_array_getcellend", [] { return vk_array_getcellend(I(0), P(1), I(2), I(3)); }),
    vk_pim_bindint("vk_array_getcellindex", [] { return vk_array_getcellindex(I(0), P(1), I(2), P(3)); }),
    vk_pim_bindvoid("vk_array_dynamicgetcell", paired<vk_array_dynamicgetcell>),
    vk_pim_bindint("vk_array_sort", sorter<vk_array_sort>),
    vk_pim_bindint("vk_array_bubblesort", sorter<vk_array_bubblesort>),
    vk_pim_bindvoid("vk_array_sortedsearch", []() -> void * {
      vk_tpim *c = static_cast<vk_tpim *>(P(4));
      VK_PIMSCRIPT_NULL(c, nullptr);
      g_compareclass = c;
      g_compareaddress = I(5);
      void *r = vk_array_sortedsearch(I(0), P(1), I(2), P(3), scriptcompare, P(6));
      // The result waits in r so that the class can be cleared before the return, as the sorts do.
      g_compareclass = nullptr;
      return r;
    }),
    vk_pim_bindint("vk_array_getcellint8", cellget<int, vk_array_getcellint8>),
    vk_pim_bindint("vk_array_getcelluint8", cellget<int, vk_array_getcelluint8>),
    vk_pim_bindint("vk_array_getcellint16", cellget<int, vk_array_getcellint16>),
    vk_pim_bindint("vk_array_getcelluint16", cellget<int, vk_array_getcelluint16>),
    vk_pim_bindint("vk_array_getcellint", cellget<int, vk_array_getcellint>),
    vk_pim_bindlong("vk_array_getcelllong", cellget<vk_long, vk_array_getcelllong>),
    vk_pim_bindfloat("vk_array_getcellfloat", cellget<float, vk_array_getcellfloat>),
    vk_pim_bindfloat("vk_array_getcellfloat64", cellget<float, vk_array_getcellfloat64>),
    vk_pim_bindvoid("vk_array_getcellvoid", cellget<void *, vk_array_getcellvoid>),
    vk_pim_bindint("vk_array_setcellint8", cellset<int, vk_array_setcellint8, I>),
    vk_pim_bindint("vk_array_setcellint16", cellset<int, vk_array_setcellint16, I>),
    vk_pim_bindint("vk_array_setcellint", cellset<int, vk_array_setcellint, I>),
    vk_pim_bindint("vk_array_setcelllong", cellset<vk_long, vk_array_setcelllong, L>),
    vk_pim_bindint("vk_array_setcellfloat", cellset<float, vk_array_setcellfloat, F>),
    vk_pim_bindint("vk_array_setcellfloat64", cellset<float, vk_array_setcellfloat64, F>),
    vk_pim_bindint("vk_array_setcellvoid", cellset<void *, vk_array_setcellvoid, P>),
};

}  // namespace

// The entry count is computed from the table, so a new binding needs no other change here.
int vk_array_importcb() { return vk_pim_importmodule("vk_array", table, sizeof table / sizeof table[0]); }
int vk_array_ginstall() { return vk_array_importcb(); }
