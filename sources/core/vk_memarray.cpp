// Cell pools.
#include "core/vk_memarray.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#endif

#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "script/vk_pimscript.h"

namespace {

// The least of start and the words of entries from to end - 1.
uint32_t lowestplain(const vk_ref<void> *stack, int from, int end, uint32_t start) {
  // The start value takes part in the minimum, so an empty range gives start back and the result
  // is never above it. The comparison is unsigned, as addresses from 2 GiB up would be negative in
  // a signed one.
  uint32_t lowest = start;
  for (int i = from; i < end; i++) {
    const uint32_t at = stack[i].word();
    lowest = at < lowest ? at : lowest;
  }
  return lowest;
}

#if defined(__x86_64__) || defined(__i386__)
// The same, eight entries a step, for processors with the unsigned minimum of four words.
__attribute__((target("sse4.1"))) uint32_t lowestwide(const vk_ref<void> *stack, int from, int end, uint32_t start) {
  int i = from;
  // Two running minimums, both begun at start, each take four of the eight entries of a step, so
  // neither has to wait for the other.
  __m128i a = _mm_set1_epi32(static_cast<int>(start)), b = a;
  for (; i + 8 <= end; i += 8) {
    a = _mm_min_epu32(a, _mm_loadu_si128(reinterpret_cast<const __m128i *>(stack + i)));
    b = _mm_min_epu32(b, _mm_loadu_si128(reinterpret_cast<const __m128i *>(stack + i + 4)));
  }
  // Folds eight lanes into one: b into a, then a with its halves swapped, then with its neighbours
  // swapped. {7, 3, 9, 5} becomes {7, 3, 7, 3} and then 3 in every lane, so reading the lowest
  // lane is enough.
  a = _mm_min_epu32(a, b);
  a = _mm_min_epu32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = _mm_min_epu32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  // The at most seven entries left over go through the plain loop, with the minimum so far as its
  // start.
  return lowestplain(stack, i, end, static_cast<uint32_t>(_mm_cvtsi128_si32(a)));
}

// Asked once, during static initialisation, which is why __builtin_cpu_init has to run first.
// Until then the flag is zero, and a call that early just takes the plain scan.
const bool widescan = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") != 0;
}();
#endif

// Both scans give the same result, so the choice changes only the speed.
uint32_t lowestword(const vk_ref<void> *stack, int from, int end, uint32_t start) {
#if defined(__x86_64__) || defined(__i386__)
  if (widescan) return lowestwide(stack, from, end, start);
#endif
  return lowestplain(stack, from, end, start);
}

// Puts every cell on the stack, entry i holding cell i, whatever was there before. Cells leave
// from the top, so the last cell goes out first: with 3 cells of 16 bytes the offsets come as 32,
// 16, 0.
void fillstack(vk_tmemarray *pool) {
  for (int i = 0; i < pool->nbcell; i++) pool->stack[i] = pool->cells + i * pool->cellsize;
  pool->top = pool->nbcell;
}

}  // namespace

vk_tmemarray *vk_memarray_new(int cellsize, int nbcell) {
  // Testing nbcell > 0 first keeps the division away from zero. The division keeps cellsize *
  // nbcell within an int: for 32768 cells the limit is 65535 bytes, and 65536 is refused. The last
  // test does the same for the stack's 4 bytes an entry. No cells at all is allowed and makes a
  // pool whose allocations return null.
  if (cellsize <= 0 || nbcell < 0 || (nbcell > 0 && cellsize > 0x7fffffff / nbcell) || nbcell > 0x7fffffff / 4)
    return nullptr;
  vk_tmemarray *pool = static_cast<vk_tmemarray *>(vk_mem_clearalloc(sizeof(vk_tmemarray), VK_HERE));
  pool->cellsize = cellsize;
  pool->nbcell = nbcell;
  if (nbcell > 0) {
    pool->cells = static_cast<uint8_t *>(vk_mem_clearalloc(cellsize * nbcell, VK_HERE));
    // Not zeroed, unlike the cells, because fillstack writes every entry.
    pool->stack = static_cast<vk_ref<void> *>(vk_mem_alloc(nbcell * 4, VK_HERE));
  }
  fillstack(pool);
  return pool;
}

void vk_memarray_free(vk_tmemarray *pool) {
  if (pool == nullptr) return;
  // The pool goes last, as its fields are read for the other two. A pool without cells has null in
  // both, which vk_mem_dealloc ignores.
  vk_mem_dealloc(pool->stack, VK_HERE);
  vk_mem_dealloc(pool->cells, VK_HERE);
  vk_mem_dealloc(pool, VK_HERE);
}

// Makes every cell free at once, including those still handed out: pointers taken earlier must no
// longer be used, since the same cells will be given out again. The contents are not cleared.
void vk_memarray_reinit(vk_tmemarray *pool) {
  if (pool) fillstack(pool);
}

// Reorders the stack from entry from upwards so that the cells there leave in ascending address
// order, the reverse of what fillstack sets up. Entries below may be drawn in too, when the upper
// ones hold cells from further down.
void vk_memarray_restack(vk_tmemarray *pool, int from) {
  // Works only with every cell on the stack: the entries are rewritten from computed addresses, so
  // a cell still in use would be listed as free.
  if (pool == nullptr || pool->top != pool->nbcell || pool->nbcell <= 0) return;
  const int n = pool->nbcell;
  // Cells and entries as the words they are stored as (every cell lies below 4 GiB): the loops
  // below then run over plain 32-bit numbers, several at a time.
  const uint32_t first = pool->cells.word();
  const uint32_t size = static_cast<uint32_t>(pool->cellsize);
  vk_ref<void> *stack = pool->stack.get();
  // Every cell is on the stack once: when the entries from low up hold only cells from low up, they
  // hold exactly those, and the entries below keep theirs.
  int low = from < 0 ? 0 : (from > n ? n : from);
  // Lowers low until the entries from low up hold no cell below low. Each round scans only the
  // entries just added, since the earlier ones are already covered by the minimum found. With
  // cells {2, 0, 1, 3} and from 2, entry 2 holds cell 1, so low becomes 1; entry 1 holds cell 0,
  // so low becomes 0.
  for (int checked = n; checked > low;) {
    const uint32_t lowest = lowestword(stack, low, checked, first + static_cast<uint32_t>(low) * size);
    checked = low;
    // An address below the first cell would wrap in the unsigned subtraction, so it counts as cell
    // 0.
    low = lowest < first ? 0 : static_cast<int>((lowest - first) / size);
  }
  // Entry low holds the last cell, each next one the cell before: eight entries at a time.
  typedef uint32_t words __attribute__((vector_size(16)));
  const uint32_t last = first + static_cast<uint32_t>(n - 1) * size;
  int i = low;
  // In a short pool the later lanes may wrap below the first cell. That is harmless: the
  // arithmetic is unsigned, and all lanes are stored only while eight entries remain.
  words four = {last, last - size, last - 2 * size, last - 3 * size};
  const uint32_t step = 4 * size;
  const words steps = {step, step, step, step};
  for (; i + 8 <= n; i += 8) {
    const words next = four - steps;
    // Copies the words straight over the entries, which relies on a vk_ref<void> being exactly one
    // 32-bit word. memcpy also spares the stack any need for 16-byte alignment.
    memcpy(static_cast<void *>(stack + i), &four, sizeof four);
    memcpy(static_cast<void *>(stack + i + 4), &next, sizeof next);
    four = next - steps;
  }
  // four[0] is the cell due at entry i, whether or not the wide loop ran, so the last entries
  // carry on from it.
  for (uint32_t cell = four[0]; i < n; i++, cell -= size) stack[i] = vk_ref<void>::fromword(cell);
}

void *vk_memarray_alloc(vk_tmemarray *pool) {
  if (pool == nullptr || pool->top <= 0) return nullptr;
  // The entry popped keeps its value; only top moves.
  return pool->stack[--pool->top];
}

void *vk_memarray_clearalloc(vk_tmemarray *pool) {
  void *cell = vk_memarray_alloc(pool);
  // Needed for reused cells, which still hold what their last user left.
  if (cell) memset(cell, 0, static_cast<size_t>(pool->cellsize));
  return cell;
}

void vk_memarray_dealloc(vk_tmemarray *pool, void *buffer) {
  if (pool == nullptr) return;
  // With top at nbcell every cell is already free, and the next slot lies past the end of the
  // stack.
  if (pool->top >= pool->nbcell) vk_lowmem_fatal("Error found in vk_memarray_dealloc().", nullptr);
  pool->stack[pool->top++] = buffer;
}

int vk_memarray_getnbcell(vk_tmemarray *pool) { return pool ? pool->nbcell : 0; }
int vk_memarray_getnbusedcell(vk_tmemarray *pool) { return pool ? pool->nbcell - pool->top : 0; }
int vk_memarray_getnbfreecell(vk_tmemarray *pool) { return pool ? pool->top : 0; }

// The index is a position on the stack, not a cell's number. Entries from top up still show the
// cells that last stood there: after one allocation from a new pool of 3, index 2 gives the cell
// just taken.
void *vk_memarray_getcell(vk_tmemarray *pool, int index) {
  if (pool == nullptr || index < 0 || index >= pool->nbcell) return nullptr;
  return pool->stack[index];
}

void *vk_memarray_getparentclass(vk_tmemarray *pool) { return pool ? pool->parentclass : nullptr; }

void vk_memarray_setparentclass(vk_tmemarray *pool, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (pool == nullptr) return;
  pool->parentclass = parentclass;
  pool->deleteparentclass = deleteparentclass;
}

// ---- Script operations -------------------------------------------------------------------------

namespace {

using namespace vk_pimscript;

// Only converts the argument; the null check is left to the caller.
vk_tmemarray *POOL(int n) { return static_cast<vk_tmemarray *>(P(n)); }

template <int (*op)(vk_tmemarray *)>
int count() {
  vk_tmemarray *pool = POOL(0);
  VK_PIMSCRIPT_NULL(pool, 0);
  return op(pool);
}

template <void *(*op)(vk_tmemarray *)>
void *cell() {
  vk_tmemarray *pool = POOL(0);
  VK_PIMSCRIPT_NULL(pool, nullptr);
  return op(pool);
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_memarray_ginstall", vk_memarray_ginstall),
    vk_pim_bindvoid("vk_memarray_new",
                    [] {
                      int cellsize = I(0);
                      if (cellsize == 0) {
                        // Only a size of 0 is raised as a script error; a negative one goes on to
                        // vk_memarray_new, which returns null. Both returns are cast because a
                        // lambda's returns must agree on one type.
                        vk_pim_executionerror(VK_HERE);
                        return static_cast<void *>(nullptr);
                      }
                      return static_cast<void *>(vk_memarray_new(cellsize, I(1)));
                    }),
    vk_pim_bindint("vk_memarray_free",
                   [] {
                     vk_tmemarray *pool = POOL(0);
                     VK_PIMSCRIPT_NULL(pool, -1);
                     vk_memarray_free(pool);
                     return 0;
                   }),
    vk_pim_bindint("vk_memarray_reinit",
                   [] {
                     vk_tmemarray *pool = POOL(0);
                     VK_PIMSCRIPT_NULL(pool, -1);
                     vk_memarray_reinit(pool);
                     return 0;
                   }),
    vk_pim_bindvoid("vk_memarray_alloc", cell<vk_memarray_alloc>),
    vk_pim_bindvoid("vk_memarray_clearalloc", cell<vk_memarray_clearalloc>),
    vk_pim_bindint("vk_memarray_dealloc",
                   [] {
                     vk_tmemarray *pool = POOL(0);
                     VK_PIMSCRIPT_NULL(pool, -1);
                     void *buffer = P(1);
                     // A null buffer is stopped here, since vk_memarray_dealloc would push it and
                     // a later allocation would hand it out as if the pool were empty.
                     VK_PIMSCRIPT_NULL(buffer, -1);
                     vk_memarray_dealloc(pool, buffer);
                     return 0;
                   }),
    vk_pim_bindint("vk_memarray_getnbcell", count<vk_memarray_getnbcell>),
    vk_pim_bindint("vk_memarray_getnbusedcell", count<vk_memarray_getnbusedcell>),
    vk_pim_bindint("vk_memarray_getnbfreecell", count<vk_memarray_getnbfreecell>),
    vk_pim_bindvoid("vk_memarray_getcell",
                    [] {
                      vk_tmemarray *pool = POOL(0);
                      VK_PIMSCRIPT_NULL(pool, static_cast<void *>(nullptr));
                      return vk_memarray_getcell(pool, I(1));
                    }),
    vk_pim_bindvoid("vk_memarray_getparentclass", [] { return vk_memarray_getparentclass(POOL(0)); }),
    vk_pim_bindint("vk_memarray_setparentclass",
                   [] {
                     // Needs no check of the pool: the operation itself ignores a null one.
                     vk_memarray_setparentclass(POOL(0), P(1), reinterpret_cast<vk_tdeleteparentclass>(P(2)));
                     return 0;
                   }),
};

}  // namespace

int vk_memarray_importcb() { return vk_pim_importmodule("vk_memarray", table, sizeof table / sizeof table[0]); }
int vk_memarray_ginstall() { return vk_memarray_importcb(); }
