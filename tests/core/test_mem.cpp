// Tracked allocation: which blocks come from the pools and which from the heaps, usable sizes,
// resizing across classes, the pools' lifetime and the path without heaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"

namespace {

class MemTest : public VkEngineTest {};

int32_t headerword(void *p) { return static_cast<int32_t *>(p)[-1]; }

TEST_F(MemTest, SizesPickAPoolOrTheHeaps) {
  struct {
    int size;
    int32_t header;  // pool class, or -1 for a heap block
    int usable;      // exact for pool cells, a lower bound for heap blocks
  } cases[] = {
      {1, 0, 124},   {124, 0, 124}, {125, 1, 252}, {252, 1, 252}, {253, 2, 380},
      {380, 2, 380}, {381, 3, 508}, {508, 3, 508}, {509, -1, 509}, {5000, -1, 5000},
  };
  for (auto &c : cases) {
    void *p = vk_mem_alloc(c.size, VK_HERE);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(headerword(p), c.header) << c.size;
    if (c.header >= 0) {
      EXPECT_EQ(vk_mem_getsize(p), c.usable) << c.size;
      // A cell comes zeroed, all of it.
      std::vector<char> zero(c.usable, 0);
      EXPECT_EQ(memcmp(p, zero.data(), c.usable), 0) << c.size;
    } else {
      EXPECT_GE(vk_mem_getsize(p), c.usable) << c.size;
      EXPECT_EQ(vk_lowmem_getsize(static_cast<char *>(p) - 4), vk_mem_getsize(p) + 4);
    }
    memset(p, 0x5a, c.size);  // the whole usable size is the caller's
    vk_mem_dealloc(p, VK_HERE);
  }
  EXPECT_EQ(vk_mem_alloc(0, VK_HERE), nullptr);
  EXPECT_EQ(vk_mem_clearalloc(0, VK_HERE), nullptr);
  EXPECT_EQ(vk_mem_copyalloc(nullptr, 10, VK_HERE), nullptr);
  EXPECT_EQ(vk_mem_getsize(nullptr), 0);
  vk_mem_dealloc(nullptr, VK_HERE);
}

// The usable size of a heap block is read from its header at debug level 0 and asked of the heaps
// at the other levels: both give the heaps' capacity less the 4-byte word, after allocation and
// after every kind of resize in place (boundary moved, rest split off, neighbour absorbed).
TEST_F(MemTest, HeapBlockSizeIsTheHeapsCapacityAtEveryLevel) {
  uint32_t seed = 5;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int level : {0, 1}) {
    vk_sys_setdebugmode(level);
    std::vector<void *> blocks;
    for (int i = 0; i < 200; i++) {
      int k = next(blocks.size() > 40 ? 3 : 2);
      if (k == 0) {
        blocks.push_back(vk_mem_alloc(509 + next(3000), VK_HERE));
      } else if (k == 1 && !blocks.empty()) {
        void *&p = blocks[next(static_cast<int>(blocks.size()))];
        p = vk_mem_realloc(p, 509 + next(3000), VK_HERE);
      } else if (!blocks.empty()) {
        size_t at = next(static_cast<int>(blocks.size()));
        vk_mem_dealloc(blocks[at], VK_HERE);
        blocks.erase(blocks.begin() + at);
      }
      for (void *p : blocks) {
        ASSERT_EQ(headerword(p), -1);
        ASSERT_EQ(vk_mem_getsize(p), vk_lowmem_getsize(static_cast<char *>(p) - 4) - 4) << level << " " << i;
      }
    }
    for (void *p : blocks) vk_mem_dealloc(p, VK_HERE);
  }
  vk_sys_setdebugmode(0);
}

TEST_F(MemTest, PoolsOffGiveHeapBlocksAndOldCellsStillGoBack) {
  void *cell = vk_mem_alloc(10, VK_HERE);
  EXPECT_EQ(vk_mem_isfreelistused(), 0);
  vk_mem_nofreelist();
  EXPECT_EQ(vk_mem_isfreelistused(), 1);
  void *p = vk_mem_alloc(1, VK_HERE);
  EXPECT_EQ(headerword(p), -1);
  vk_mem_dealloc(cell, VK_HERE);
  vk_mem_dealloc(p, VK_HERE);
  vk_mem_usefreelist();
  EXPECT_EQ(vk_mem_isfreelistused(), 0);
  p = vk_mem_alloc(1, VK_HERE);
  EXPECT_EQ(headerword(p), 0);
  vk_mem_dealloc(p, VK_HERE);
}

TEST_F(MemTest, ReallocMovesCellsAndKeepsHeapBlocks) {
  struct {
    int from, to;
    int32_t header;  // after the resize
    int kept;        // bytes that must survive
  } cases[] = {
      {100, 200, 1, 100},  // pool 0 -> pool 1; the whole old cell (124 bytes) is copied
      {200, 50, 0, 50},    // pool 1 -> pool 0
      {100, 120, 0, 100},  // the same class still gives a fresh cell
      {300, 2000, -1, 300},  // pool -> heap
      {1000, 10, -1, 10},  // a heap block stays one when it becomes small
      {1000, 3000, -1, 1000},
  };
  for (auto &c : cases) {
    unsigned char *p = static_cast<unsigned char *>(vk_mem_alloc(c.from, VK_HERE));
    for (int i = 0; i < c.from; i++) p[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char *q = static_cast<unsigned char *>(vk_mem_realloc(p, c.to, VK_HERE));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(headerword(q), c.header) << c.from << " -> " << c.to;
    for (int i = 0; i < c.kept; i++) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << c.from << " at " << i;
    vk_mem_dealloc(q, VK_HERE);
  }
  // The copy out of a cell takes its whole usable size when the new block is larger.
  unsigned char *p = static_cast<unsigned char *>(vk_mem_alloc(100, VK_HERE));
  memset(p, 0x31, 124);
  unsigned char *q = static_cast<unsigned char *>(vk_mem_realloc(p, 200, VK_HERE));
  EXPECT_EQ(q[123], 0x31);
  EXPECT_EQ(q[124], 0);
  EXPECT_EQ(vk_mem_realloc(q, 0, VK_HERE), nullptr);
  q = static_cast<unsigned char *>(vk_mem_realloc(nullptr, 16, VK_HERE));
  EXPECT_EQ(headerword(q), 0);
  vk_mem_dealloc(q, VK_HERE);
}

TEST_F(MemTest, ClearAndCopyAlloc) {
  unsigned char source[600];
  for (int i = 0; i < 600; i++) source[i] = static_cast<unsigned char>(i);
  for (int size : {3, 124, 600}) {
    unsigned char *c = static_cast<unsigned char *>(vk_mem_copyalloc(source, size, VK_HERE));
    EXPECT_EQ(memcmp(c, source, size), 0) << size;
    vk_mem_dealloc(c, VK_HERE);
    unsigned char *z = static_cast<unsigned char *>(vk_mem_clearalloc(size, VK_HERE));
    for (int i = 0; i < size; i++) ASSERT_EQ(z[i], 0) << size;
    vk_mem_dealloc(z, VK_HERE);
  }
}

TEST_F(MemTest, ManyCellsComeAndGoWithoutHeapGrowth) {
  std::vector<void *> cells;
  int blocks = vk_lowmem_getnbusedblock();
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 300; i++) cells.push_back(vk_mem_alloc(1 + (i * 37) % 508, VK_HERE));
    // Every cell is distinct and writable to its end.
    for (void *c : cells) memset(c, 0x77, vk_mem_getsize(c));
    for (size_t i = 0; i < cells.size(); i += 2) vk_mem_dealloc(cells[i], VK_HERE);
    for (size_t i = 1; i < cells.size(); i += 2) vk_mem_dealloc(cells[i], VK_HERE);
    cells.clear();
  }
  // Emptied blocks of cells and emptied pools go back at once.
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks);
}

// A cell given back while its block keeps other cells is the next one taken: it must come back
// zeroed over its whole usable size however it was left, and be poisoned in debug mode.
TEST_F(MemTest, GivenBackCellsComeBackZeroed) {
  for (int size : {1, 124, 125, 300, 508}) {
    void *keep = vk_mem_alloc(size, VK_HERE);  // holds the block of cells
    unsigned char *p = static_cast<unsigned char *>(vk_mem_alloc(size, VK_HERE));
    int usable = vk_mem_getsize(p);
    std::vector<unsigned char> zero(usable, 0), poison(usable, 0x88);
    memset(p, 0x5a, usable);
    vk_mem_dealloc(p, VK_HERE);
    unsigned char *q = static_cast<unsigned char *>(vk_mem_alloc(size, VK_HERE));
    ASSERT_EQ(q, p) << size;
    EXPECT_EQ(headerword(q), (size + 3) >> 7) << size;
    EXPECT_EQ(memcmp(q, zero.data(), usable), 0) << size;
    memset(q, 0x6b, usable);
    vk_mem_dealloc(q, VK_HERE);
    q = static_cast<unsigned char *>(vk_mem_clearalloc(size, VK_HERE));
    ASSERT_EQ(q, p) << size;
    EXPECT_EQ(memcmp(q, zero.data(), usable), 0) << size;
    vk_sys_setdebugmode(1);
    vk_mem_dealloc(q, VK_HERE);
    EXPECT_EQ(memcmp(q, poison.data(), usable), 0) << size;
    vk_sys_setdebugmode(0);
    vk_mem_dealloc(keep, VK_HERE);
  }
}

TEST_F(MemTest, EmptyPoolsLeaveNoBlockBehind) {
  int blocks = vk_lowmem_getnbusedblock();
  // Pools 2 and 3 are not in use at start (the driver's own small blocks are in pool 0).
  void *small = vk_mem_alloc(450, VK_HERE);  // pool 3: its record and one block of cells
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks + 2);
  vk_mem_dealloc(vk_mem_alloc(300, VK_HERE), VK_HERE);  // pool 2 comes and goes
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks + 2);
  vk_mem_uninstall();  // pool 3 still holds a cell and stays
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks + 2);
  EXPECT_EQ(vk_mem_getsize(small), 508);
  vk_mem_dealloc(small, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks);
}

// Whether an allocation would first make its pool, asked before the allocation and checked
// against what the allocation then adds to the heaps: two blocks for a pool made (its record and
// its first block of cells), one for a heap block, none for a cell of a pool in use.
TEST_F(MemTest, WouldMakePoolTellsWhenAnAllocationMakesItsPool) {
  // The driver's own small blocks keep pool 0 in use; pools 2 and 3 hold no cell at start.
  const int sizes[] = {1, 100, 124, 125, 200, 252, 253, 380, 381, 450, 508, 509, 600, 5000};
  for (bool poolsoff : {false, true}) {
    if (poolsoff) vk_mem_nofreelist();
    // Round 0 takes each size once and keeps it, so a pool is made by the first size of its class
    // at most; round 1 takes them all again while every pool made is still in use.
    std::vector<void *> kept;
    int made = 0;
    for (int round = 0; round < 2; round++) {
      for (int size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size) + " round " + std::to_string(round) +
                     (poolsoff ? " pools off" : ""));
        int would = vk_mem_wouldmakepool(size);
        int before = vk_lowmem_getnbusedblock();
        void *p = vk_mem_alloc(size, VK_HERE);
        ASSERT_NE(p, nullptr);
        int added = vk_lowmem_getnbusedblock() - before;
        EXPECT_EQ(added, headerword(p) < 0 ? 1 : would ? 2 : 0);
        EXPECT_EQ(would, added == 2 ? 1 : 0);
        if (round == 1 || poolsoff) {
          EXPECT_EQ(would, 0);
        }
        if (size == 253 || size == 381) {
          EXPECT_EQ(would, round == 0 && !poolsoff ? 1 : 0);
        }
        EXPECT_EQ(vk_mem_wouldmakepool(size), 0);  // its pool, if it has one, is in use now
        made += would;
        kept.push_back(p);
      }
    }
    EXPECT_GE(made, poolsoff ? 0 : 2);
    for (void *p : kept) vk_mem_dealloc(p, VK_HERE);
    if (poolsoff) vk_mem_usefreelist();
  }
  // Not pool sizes at all.
  for (int size : {0, -1, 509, 0x7fffffff}) EXPECT_EQ(vk_mem_wouldmakepool(size), 0) << size;
  // Pools 2 and 3 went with their last cells: asking again says they would be made.
  EXPECT_EQ(vk_mem_wouldmakepool(300), 1);
  EXPECT_EQ(vk_mem_wouldmakepool(508), 1);
}

// Once the allocator is uninstalled while the heaps still stand, allocations still take pool cells
// (and make a pool that holds none): the answer follows them there too, and an array that grows
// then still makes no pool.
TEST_F(MemTest, WouldMakePoolHoldsWhileUninstalledBeforeTheHeapsGo) {
  vk_mem_uninstall();
  // Pools 2 and 3 hold no cell; pool 0 keeps the driver's small blocks.
  const struct {
    int size;
    int would;
  } cases[] = {{300, 1}, {450, 1}, {100, 0}, {509, 0}, {5000, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    EXPECT_EQ(vk_mem_wouldmakepool(c.size), c.would);
    const int before = vk_lowmem_getnbusedblock();
    void *p = vk_mem_alloc(c.size, VK_HERE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vk_lowmem_getnbusedblock() - before, headerword(p) < 0 ? 1 : c.would ? 2 : 0);
    vk_mem_dealloc(p, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbusedblock(), before);
  }
  // An array's storage that grows through the classes of pools 1 to 3 takes heap blocks instead.
  const int blocks = vk_lowmem_getnbusedblock();
  vk_txarray *x = vk_xarray_newfastarray(4, VK_HERE);
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < 200; i++) {
    ASSERT_NE(vk_xarray_insertcellendnz(x, VK_HERE), nullptr);
    ASSERT_LE(vk_lowmem_getnbusedblock(), blocks + 2) << i;  // the array's record and its storage
    ASSERT_EQ(vk_mem_wouldmakepool(300), 1) << i;
    ASSERT_EQ(vk_mem_wouldmakepool(450), 1) << i;
  }
  vk_xarray_free(x, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks);
}

TEST(MemLeakReport, LeakedCellShowsAsThePoolsStorage) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("", 4194304, nullptr);
  vk_mem_alloc(40, VK_HERE);
  std::string out = vk_test_stopandcapture(t);
  EXPECT_NE(out.find("Memory block still allocated found"), std::string::npos) << out;
  EXPECT_NE(out.find("vk_mem.cpp"), std::string::npos) << out;
  // The pool went with the heaps: a later run without heaps must not touch it.
  t = vk_driver_start("", 0, nullptr);
  EXPECT_EQ(vk_test_stopandcapture(t), "");
}

TEST(MemWithoutHeaps, BlocksComeFromThePlatformWithoutHeader) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("", 0, nullptr);
  ASSERT_EQ(vk_lowmem_getnbheap(), 0);
  char *p = static_cast<char *>(vk_mem_alloc(10, VK_HERE));
  ASSERT_NE(p, nullptr);
  strcpy(p, "platform");
  p = static_cast<char *>(vk_mem_realloc(p, 5000, VK_HERE));
  EXPECT_STREQ(p, "platform");
  EXPECT_EQ(vk_mem_getsize(p), 0);
  vk_mem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), 0);
  EXPECT_EQ(vk_test_stopandcapture(t), "");
}

}  // namespace
