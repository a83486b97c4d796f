// Checked allocation pools.
#include "core/vk_memsecure.h"

#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_xarray.h"

namespace {

// The pool state shared by all functions below. The table is made by the first insert and dropped
// with the last pool, so pools is null whenever no pool exists; current is then 0, which alone
// does not prove that a pool 0 is there.
struct state {
  int current = 0;
  vk_txarray *pools = nullptr;  // one word a cell: the pool (an xarray of block words)
};
state g_memsecure;

// A missing cell gives a null pool, which currentpool turns into the fatal report.
vk_txarray *pool(int index) {
  vk_ref<vk_txarray> *cell = static_cast<vk_ref<vk_txarray> *>(vk_xarray_getcell(g_memsecure.pools, index, 0));
  return cell ? cell->get() : nullptr;
}

// The current pool; the fatal report with message when there is none.
vk_txarray *currentpool(const char *message) {
  vk_txarray *p = pool(g_memsecure.current);
  if (p == nullptr) vk_lowmem_fatal(message, nullptr);
  return p;
}

// Appends the block's address as one word and hands the block back, so that an allocation can be
// recorded and returned in one expression.
void *remember(vk_txarray *p, void *block, const char *file, int line) {
  *static_cast<vk_ref<void> *>(vk_xarray_insertcellend(p, file, line)) = block;
  return block;
}

// The index of the block's entry in the pool; the fatal report with message when it is not there.
int entry(vk_txarray *p, void *block, const char *message) {
  // A linear search from the oldest entry: each resize or free costs time in proportion to the
  // blocks the pool holds.
  for (int k = 0, n = vk_xarray_getnbcell(p); k < n; k++)
    if (*static_cast<vk_ref<void> *>(vk_xarray_getcell(p, k, 0)) == block) return k;
  vk_lowmem_fatal(message, nullptr);
}

}  // namespace

int vk_memsecure_insertpool(const char *file, int line) {
  if (g_memsecure.pools == nullptr) g_memsecure.pools = vk_xarray_newarray(4, file, line);
  vk_txarray *p = vk_xarray_newarray(4, file, line);
  *static_cast<vk_ref<vk_txarray> *>(vk_xarray_insertcellend(g_memsecure.pools, file, line)) = p;
  // The new pool was appended, so its index is the count less one: the third pool gets index 2.
  g_memsecure.current = vk_xarray_getnbcell(g_memsecure.pools) - 1;
  return g_memsecure.current;
}

void vk_memsecure_deletepooldebug(const char *file, int line) {
  vk_txarray *p = currentpool("vk_memsecure_deletepooldebug() error: No pool is present!");
  // The blocks go first, because the pool's array is what lists them.
  for (int k = 0, n = vk_xarray_getnbcell(p); k < n; k++)
    vk_mem_dealloc(*static_cast<vk_ref<void> *>(vk_xarray_getcell(p, k, 0)), file, line);
  vk_xarray_free(p, file, line);
  vk_xarray_deletecell(g_memsecure.pools, g_memsecure.current, file, line);
  // Counted after the deletion and before the table may be freed, since the correction of current
  // below still needs it.
  int left = vk_xarray_getnbcell(g_memsecure.pools);
  if (left == 0) {
    vk_xarray_free(g_memsecure.pools, file, line);
    g_memsecure.pools = nullptr;
  }
  // With three pools and current 2, left is 2 and current becomes 1; with the last pool gone it
  // returns to 0.
  if (g_memsecure.current >= left) g_memsecure.current = left > 0 ? left - 1 : 0;
}

int vk_memsecure_getnbpool() { return vk_xarray_getnbcell(g_memsecure.pools); }
int vk_memsecure_getcurrentpool() { return g_memsecure.current; }

void vk_memsecure_setcurrentpool(int index) {
  if (index < 0 || index >= vk_memsecure_getnbpool())
    vk_lowmem_fatal("vk_memsecure_setcurrentpool() error: Invalid pool index!", nullptr);
  g_memsecure.current = index;
}

void *vk_memsecure_allocdebug(int size, const char *file, int line) {
  // The pool is looked up before the allocation, so a missing pool is reported before any block is
  // taken.
  vk_txarray *p = currentpool("vk_memsecure_allocdebug() error: No pool is present!");
  return remember(p, vk_mem_alloc(size, file, line), file, line);
}

void *vk_memsecure_clearallocdebug(int size, const char *file, int line) {
  vk_txarray *p = currentpool("vk_memsecure_clearallocdebug() error: No pool is present!");
  return remember(p, vk_mem_clearalloc(size, file, line), file, line);
}

void *vk_memsecure_copyallocdebug(const void *source, int size, const char *file, int line) {
  vk_txarray *p = currentpool("vk_memsecure_copyallocdebug() error: No pool is present!");
  return remember(p, vk_mem_copyalloc(source, size, file, line), file, line);
}

void *vk_memsecure_reallocdebug(void *pointer, int size, const char *file, int line) {
  vk_txarray *p = currentpool("vk_memsecure_reallocdebug() error: No pool is present!");
  // The search runs before the resize, so a pointer the pool does not list never reaches
  // vk_mem_realloc. A null pointer is searched for like any other value and is not taken as a
  // request for a new block.
  vk_ref<void> *cell = static_cast<vk_ref<void> *>(
      vk_xarray_getcell(p, entry(p, pointer, "vk_memsecure_reallocdebug() error: Block not allocated!"), 0));
  // The block may move, so its entry is overwritten in place with the new address; later frees
  // must name that one.
  void *block = vk_mem_realloc(pointer, size, file, line);
  *cell = block;
  return block;
}

void vk_memsecure_deallocdebug(void *pointer, const char *file, int line) {
  vk_txarray *p = currentpool("vk_memsecure_deallocdebug() error: No pool is present!");
  // The entry is found and removed before the block is freed, so an unlisted pointer ends in the
  // fatal report with the heap untouched.
  vk_xarray_deletecell(p, entry(p, pointer, "vk_memsecure_deallocdebug() error: Block not allocated!"), file, line);
  vk_mem_dealloc(pointer, file, line);
}
