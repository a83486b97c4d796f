// Cell pools: pop order, reuse, the stack entries that the scratch buffers read when they purge,
// and the fatal push onto a full stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "core/test_sysfixture.h"
#include "core/vk_lowmem.h"
#include "core/vk_memarray.h"
#include "core/vk_sys.h"
#include "script/vk_plugin.h"

namespace {

// Pools take no global state: the driver is started once for the suite.
class MemarrayTest : public VkSysSuite<::testing::Test> {};

int offset(vk_tmemarray *pool, void *cell) { return static_cast<int>(static_cast<uint8_t *>(cell) - pool->cells); }

TEST_F(MemarrayTest, CellsComeFromTheEndAndRunOut) {
  vk_tmemarray *pool = vk_memarray_new(16, 4);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(vk_memarray_getnbcell(pool), 4);
  for (int expected : {48, 32, 16, 0}) EXPECT_EQ(offset(pool, vk_memarray_alloc(pool)), expected);
  EXPECT_EQ(vk_memarray_alloc(pool), nullptr);
  EXPECT_EQ(vk_memarray_getnbusedcell(pool), 4);
  EXPECT_EQ(vk_memarray_getnbfreecell(pool), 0);
  EXPECT_EQ(vk_memarray_clearalloc(pool), nullptr);
  vk_memarray_free(pool);
}

TEST_F(MemarrayTest, LastGivenBackIsTakenFirst) {
  vk_tmemarray *pool = vk_memarray_new(16, 4);
  void *a = vk_memarray_alloc(pool);
  void *b = vk_memarray_alloc(pool);
  EXPECT_EQ(offset(pool, a), 48);
  EXPECT_EQ(offset(pool, b), 32);
  vk_memarray_dealloc(pool, a);
  EXPECT_EQ(vk_memarray_getnbusedcell(pool), 1);
  EXPECT_EQ(vk_memarray_alloc(pool), a);
  vk_memarray_free(pool);
}

TEST_F(MemarrayTest, ClearallocZeroesOnlyAllocDoesNot) {
  vk_tmemarray *pool = vk_memarray_new(8, 2);
  uint8_t *a = static_cast<uint8_t *>(vk_memarray_alloc(pool));
  EXPECT_EQ(a[0], 0);  // the storage starts zeroed
  memset(a, 0x77, 8);
  vk_memarray_dealloc(pool, a);
  EXPECT_EQ(static_cast<uint8_t *>(vk_memarray_alloc(pool))[7], 0x77);
  vk_memarray_dealloc(pool, a);
  uint8_t *c = static_cast<uint8_t *>(vk_memarray_clearalloc(pool));
  EXPECT_EQ(c, a);
  for (int i = 0; i < 8; i++) EXPECT_EQ(c[i], 0);
  vk_memarray_free(pool);
}

TEST_F(MemarrayTest, GetcellShowsTheStackEntries) {
  vk_tmemarray *pool = vk_memarray_new(16, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(offset(pool, vk_memarray_getcell(pool, i)), i * 16);
  EXPECT_EQ(vk_memarray_getcell(pool, 4), nullptr);
  EXPECT_EQ(vk_memarray_getcell(pool, -1), nullptr);
  void *a = vk_memarray_alloc(pool);  // cell 48
  void *b = vk_memarray_alloc(pool);  // cell 32
  vk_memarray_dealloc(pool, a);       // entry 2 becomes cell 48
  // Entries 0..2 are the free cells; entry 3 is left over and names cell 48 again.
  EXPECT_EQ(offset(pool, vk_memarray_getcell(pool, 2)), 48);
  EXPECT_EQ(offset(pool, vk_memarray_getcell(pool, 3)), 48);
  EXPECT_NE(vk_memarray_getcell(pool, 2), b);
  vk_memarray_reinit(pool);
  EXPECT_EQ(vk_memarray_getnbfreecell(pool), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(offset(pool, vk_memarray_getcell(pool, i)), i * 16);
  vk_memarray_free(pool);
}

// Cells taken and given back in another order, then restacked from a hint: the pool still holds
// every cell once, and the cells used come out again as neighbours in ascending addresses. A hint
// above the cells used (or cells moved below it by a second round) costs order, never a cell; a
// pool with cells in use is left as it is.
TEST_F(MemarrayTest, RestackGivesTheUsedCellsBackAsNeighbours) {
  struct round {
    int take;   // cells taken, then given back in a shuffled order
    int hint;   // free count handed to restack (-1: the free count at the peak)
  };
  const struct {
    int nbcell;
    std::vector<round> rounds;
    int ascending;  // the first allocations after the last restack that are neighbours
  } cases[] = {
      {8, {{5, -1}}, 5},
      {8, {{8, -1}}, 8},
      {8, {{3, 8}}, 0},            // a hint above the moved cells: nothing is rewritten
      {8, {{6, -1}, {2, -1}}, 6},  // the second round's hint misses the first round's cells
      {64, {{40, 30}, {50, -1}}, 50},
      {1, {{1, -1}}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nbcell);
    vk_tmemarray *pool = vk_memarray_new(16, c.nbcell);
    uint32_t seed = 7;
    for (const round &r : c.rounds) {
      std::vector<void *> cells;
      for (int i = 0; i < r.take; i++) cells.push_back(vk_memarray_alloc(pool));
      const int peak = vk_memarray_getnbfreecell(pool);
      vk_memarray_restack(pool, 0);  // in use: nothing changes
      EXPECT_EQ(vk_memarray_getnbfreecell(pool), peak);
      for (size_t i = cells.size(); i > 1; i--) {
        seed = seed * 1103515245u + 12345u;
        std::swap(cells[i - 1], cells[(seed >> 8) % i]);
      }
      for (void *cell : cells) vk_memarray_dealloc(pool, cell);
      vk_memarray_restack(pool, r.hint < 0 ? peak : r.hint);
    }
    std::vector<int> order;
    for (void *cell = vk_memarray_alloc(pool); cell; cell = vk_memarray_alloc(pool)) order.push_back(offset(pool, cell) / 16);
    ASSERT_EQ(order.size(), static_cast<size_t>(c.nbcell));
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < c.nbcell; i++) EXPECT_EQ(sorted[i], i) << "every cell once";
    for (int i = 1; i < c.ascending; i++) EXPECT_EQ(order[i], order[i - 1] + 1) << "allocation " << i;
    vk_memarray_free(pool);
  }
}

// The restack's rule worked entry by entry on the stack's cells (as offsets): from the hint down,
// while the entries from low up hold a cell below entry low's own, low moves to that cell; then the
// entries from low up name the cells from the last one down.
std::vector<int> restacked(std::vector<int> stack, int from) {
  const int n = static_cast<int>(stack.size());
  int low = std::min(std::max(from, 0), n);
  for (int checked = n; checked > low;) {
    int lowest = low;
    for (int i = low; i < checked; i++) lowest = std::min(lowest, stack[static_cast<size_t>(i)]);
    checked = low;
    low = lowest;
  }
  for (int i = low; i < n; i++) stack[static_cast<size_t>(i)] = n - 1 - (i - low);
  return stack;
}

// Pools of sizes around the restack's steps of four and eight entries, cells taken and given back
// at random in two waves (the second can move cells below the first one's lowest entry), restacked
// from random hints around the free count: every entry equals the rule's.
TEST_F(MemarrayTest, RestackRewritesTheEntriesAsTheRule) {
  uint32_t seed = 68;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int nbcell : {1, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 300}) {
    SCOPED_TRACE(nbcell);
    vk_tmemarray *pool = vk_memarray_new(12, nbcell);
    auto entries = [&] {
      std::vector<int> cells;
      for (int i = 0; i < nbcell; i++) cells.push_back(offset(pool, vk_memarray_getcell(pool, i)) / 12);
      return cells;
    };
    for (int round = 0; round < 40; round++) {
      std::vector<void *> taken;
      int peak = nbcell;
      for (int wave = 0; wave < 2; wave++) {
        for (int k = next(vk_memarray_getnbfreecell(pool) + 1); k > 0; k--) taken.push_back(vk_memarray_alloc(pool));
        peak = std::min(peak, vk_memarray_getnbfreecell(pool));
        for (size_t i = taken.size(); i > 1; i--) std::swap(taken[i - 1], taken[static_cast<size_t>(next(static_cast<int>(i)))]);
        for (size_t k = wave == 0 ? static_cast<size_t>(next(static_cast<int>(taken.size()) + 1)) : taken.size(); k > 0; k--) {
          vk_memarray_dealloc(pool, taken.back());
          taken.pop_back();
        }
      }
      ASSERT_EQ(vk_memarray_getnbfreecell(pool), nbcell);
      const int hint = peak - 2 + next(5);
      const std::vector<int> expected = restacked(entries(), hint);
      vk_memarray_restack(pool, hint);
      ASSERT_EQ(entries(), expected) << "round " << round << ", hint " << hint;
    }
    vk_memarray_free(pool);
  }
}

TEST_F(MemarrayTest, RefusedSizesAndNullPools) {
  EXPECT_EQ(vk_memarray_new(0, 4), nullptr);
  EXPECT_EQ(vk_memarray_new(-4, 4), nullptr);
  EXPECT_EQ(vk_memarray_new(16, -1), nullptr);
  EXPECT_EQ(vk_memarray_new(0x10000, 0x10000), nullptr);
  EXPECT_EQ(vk_memarray_getparentclass(nullptr), nullptr);
  vk_memarray_setparentclass(nullptr, this, nullptr);
  vk_tmemarray *pool = vk_memarray_new(4, 1);
  static int owner;  // records hold 32-bit addresses: a static, not a local
  vk_memarray_setparentclass(pool, &owner, nullptr);
  EXPECT_EQ(vk_memarray_getparentclass(pool), &owner);
  vk_memarray_free(pool);
}

// Binds the module's operations into the registry (a null class) and returns the named one.
vk_tplugincallback *scriptoperation(const char *name) {
  vk_tplugincallback *import = vk_plugin_callbackinsert("vk_memarray_testimport", vk_memarray_importcb, 0);
  vk_plugin_callbacksetvoidparameter(0, nullptr);
  vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_memarray"));
  vk_plugin_callbacksetintparameter(2, 1);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(import), 1);
  vk_plugin_callbackdelete(import);
  return vk_plugin_callbackgetnamedfunction(name);
}

TEST_F(MemarrayTest, ScriptOperationsReportNullPools) {
  vk_tplugincallback *create = scriptoperation("vk_memarray_new");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 13);
  vk_plugin_callbacksetintparameter(0, 8);
  vk_plugin_callbacksetintparameter(1, 3);
  vk_tmemarray *pool = static_cast<vk_tmemarray *>(vk_plugin_callbackrunvoidfunction(create));
  ASSERT_NE(pool, nullptr);
  vk_plugin_callbacksetvoidparameter(0, pool);
  EXPECT_NE(vk_plugin_callbackrunvoidfunction(vk_plugin_callbackgetnamedfunction("vk_memarray_alloc")), nullptr);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(vk_plugin_callbackgetnamedfunction("vk_memarray_getnbusedcell")), 1);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(vk_plugin_callbackgetnamedfunction("vk_memarray_free")), 0);
  // Each operation is run as the type it returns: -1 for the operations that return it, 0 for
  // counts, null for the pointers.
  const struct {
    const char *name;
    int result;
    bool pointer;
  } rows[] = {{"vk_memarray_free", -1, false},      {"vk_memarray_reinit", -1, false},
              {"vk_memarray_dealloc", -1, false},   {"vk_memarray_alloc", 0, true},
              {"vk_memarray_clearalloc", 0, true},  {"vk_memarray_getcell", 0, true},
              {"vk_memarray_getnbcell", 0, false},  {"vk_memarray_getnbusedcell", 0, false},
              {"vk_memarray_getnbfreecell", 0, false}};
  for (auto &r : rows) {
    SCOPED_TRACE(r.name);
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction(r.name);
    std::string printed = vk_test_capture([&] {
      if (r.pointer)
        EXPECT_EQ(vk_plugin_callbackrunvoidfunction(e), nullptr);
      else
        EXPECT_EQ(vk_plugin_callbackrunintfunction(e), r.result);
    });
    EXPECT_NE(printed.find("Pim execution error detected"), std::string::npos) << printed;
  }
  vk_plugin_callbacksetintparameter(0, 0);
  std::string printed = vk_test_capture([&] { EXPECT_EQ(vk_plugin_callbackrunvoidfunction(create), nullptr); });
  EXPECT_NE(printed.find("Pim execution error detected"), std::string::npos) << printed;
  vk_plugin_callbackfree();
}

TEST(MemarrayDeath, GivingBackMoreCellsThanThePoolHoldsIsFatal) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        vk_driver_start("", 4194304, nullptr);
        vk_tmemarray *pool = vk_memarray_new(16, 2);
        void *a = vk_memarray_alloc(pool);
        vk_memarray_dealloc(pool, a);
        vk_memarray_dealloc(pool, a);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode), "Error found in vk_memarray_dealloc\\(\\)\\.");
}

}  // namespace
