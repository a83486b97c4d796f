// Extra heaps under churn and growth: a block taken and freed over and over while the first heap
// is full, and arrays that grow by reallocation, must not ask the platform for a new region (and
// fill it whole) on every round, while the heap count, the totals and the fill of a new heap stay
// what they are for a heap just obtained.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"

namespace {

// The platform allocator under the heaps, counting the regions it hands out (the heap table's
// own small reallocations are counted apart).
int g_regions;
size_t g_regionbytes;
size_t g_refuseabove;
void *counting(size_t size) {
  if (g_refuseabove && size > g_refuseabove) return nullptr;
  if (size >= 4096) {
    g_regions++;
    g_regionbytes += size;
  }
  return vk_driver_lowalloc(size);
}
void *countingrealloc(void *p, size_t size) {
  if (g_refuseabove && size > g_refuseabove) return nullptr;
  return vk_driver_lowrealloc(p, size);
}

class LowmemChurnTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    g_regions = 0;
    g_regionbytes = 0;
    g_refuseabove = 0;
    vk_driver_setmemoryfunctions(counting, countingrealloc, vk_driver_lowfree);
  }
  void TearDown() override {
    for (void *p : held) vk_lowmem_dealloc(p, VK_HERE);
    VkEngineTest::TearDown();
    vk_driver_setmemoryfunctions(nullptr, nullptr, nullptr);
  }
  // Takes every free byte of the first heap.
  void fillfirstheap() {
    while (vk_lowmem_getheapfree(0) > 0) {
      int largest = vk_lowmem_getheaplargest(0);
      if (largest <= 0) break;
      held.push_back(vk_lowmem_alloc(largest, VK_HERE));
    }
    ASSERT_EQ(vk_lowmem_getnbheap(), 1);
  }
  std::vector<void *> held;
};

bool allfill(const void *p, size_t n) {
  static const std::vector<uint8_t> fill(1 << 16, vk_lowmem_fillvalue);
  const uint8_t *q = static_cast<const uint8_t *>(p);
  for (size_t at = 0; at < n; at += fill.size())
    if (memcmp(q + at, fill.data(), std::min(fill.size(), n - at)) != 0) return false;
  return true;
}

TEST_F(LowmemChurnTest, BlocksTakenAndFreedWhileTheFirstHeapIsFullReuseOneRegion) {
  fillfirstheap();
  const int rounds = 200;
  int firsttotalmax = 0;
  for (int round = 0; round < rounds; round++) {
    int size = 1000 + (round % 7) * 300;
    uint8_t *p = static_cast<uint8_t *>(vk_lowmem_alloc(size, VK_HERE));
    // The counts and the layout of a heap just added.
    ASSERT_EQ(vk_lowmem_getnbheap(), 2) << round;
    EXPECT_EQ(vk_lowmem_gettotal(), 2 * 4194304) << round;
    void *heap = nullptr;
    int heapsize = 0;
    vk_lowmem_getheap(1, &heap, &heapsize);
    ASSERT_EQ(heapsize, 4194304);
    uint32_t need = (size + 52 + 3) & ~3u;
    EXPECT_EQ(static_cast<uint8_t *>(heap) + 20 + 52, p) << "the heap's first block";
    EXPECT_EQ(vk_lowmem_getheapmaxused(1), static_cast<int>(20 + need));
    EXPECT_EQ(vk_lowmem_getheapfree(1), 4194304 - 20 - static_cast<int>(need));
    // Untouched bytes: the payload and everything past the free rest's header hold 0x88.
    EXPECT_TRUE(allfill(p, size)) << round;
    uint8_t *rest = p - 52 + need + 52;
    EXPECT_TRUE(allfill(rest, static_cast<uint8_t *>(heap) + heapsize - rest)) << round;
    // Dirty the block and its neighbourhood inside it before it goes.
    memset(p, 0x11, size);
    vk_lowmem_dealloc(p, VK_HERE);
    ASSERT_EQ(vk_lowmem_getnbheap(), 1);
    EXPECT_EQ(vk_lowmem_gettotal(), 4194304);
    if (round == 0) firsttotalmax = vk_lowmem_gettotalmax();
    EXPECT_EQ(vk_lowmem_gettotalmax(), firsttotalmax);
  }
  EXPECT_EQ(g_regions, 1) << "one region for " << rounds << " rounds";
  // Small blocks: the pool that holds the cell comes and goes with it, and its heap too.
  for (int round = 0; round < rounds; round++) {
    void *p = vk_mem_alloc(8 + round, VK_HERE);
    memset(p, 0x22, 8 + round);
    vk_mem_dealloc(p, VK_HERE);
  }
  EXPECT_LE(g_regions, 2) << "regions for " << 2 * rounds << " rounds";
}

TEST_F(LowmemChurnTest, ArraysGrowingBesideEachOtherOnAFullFirstHeap) {
  fillfirstheap();
  // Three arrays doubled in turn, as an object's frame arrays are when it is inserted into
  // itself; the middle one in the pools' allocator.
  const int kinds = 3;
  uint8_t *a[kinds] = {};
  int size[kinds] = {};
  for (int step = 0; step < 12; step++)
    for (int k = 0; k < kinds; k++) {
      int n = size[k] ? size[k] * 2 : 256;
      uint8_t *p = k == 1 ? static_cast<uint8_t *>(vk_mem_realloc(a[k], n, VK_HERE))
                          : static_cast<uint8_t *>(vk_lowmem_realloc(a[k], n, VK_HERE));
      ASSERT_NE(p, nullptr);
      for (int i = 0; i < size[k]; i++) ASSERT_EQ(p[i], static_cast<uint8_t>(i * 7 + k)) << step << " " << k;
      for (int i = size[k]; i < n; i++) p[i] = static_cast<uint8_t>(i * 7 + k);
      a[k] = p;
      size[k] = n;
    }
  // 256 bytes to 512 KiB each: no more than a few regions for all 36 reallocations.
  EXPECT_LE(g_regions, 4);
  vk_lowmem_dealloc(a[0], VK_HERE);
  vk_mem_dealloc(a[1], VK_HERE);
  vk_lowmem_dealloc(a[2], VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbheap(), 1);
}

TEST_F(LowmemChurnTest, HeapSizesAndTheLastResortStayAsTheyWere) {
  fillfirstheap();
  // A big block gets a heap of need + need / 2 + 65,556 filled with 0x88, and freeing it gives
  // the heap back, twice in a row (the second time in the memory the first one left); a
  // default-size heap after them has its own size.
  const int need = 5000000 + 52;
  for (int round = 0; round < 4; round++) {
    void *p = vk_lowmem_alloc(5000000, VK_HERE);
    void *heap = nullptr;
    int heapsize = 0;
    vk_lowmem_getheap(1, &heap, &heapsize);
    EXPECT_EQ(heapsize, need + need / 2 + 65556) << round;
    EXPECT_EQ(vk_lowmem_gettotal(), 4194304 + heapsize) << round;
    EXPECT_TRUE(allfill(p, 5000000)) << round;
    EXPECT_TRUE(allfill(static_cast<uint8_t *>(p) + need, heapsize - 20 - need - 52)) << round;
    memset(p, 0, 5000000);
    vk_lowmem_dealloc(p, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbheap(), 1);
    if (round % 2 == 0) continue;
    void *q = vk_lowmem_alloc(100, VK_HERE);
    vk_lowmem_getheap(1, &heap, &heapsize);
    EXPECT_EQ(heapsize, 4194304);
    EXPECT_TRUE(allfill(q, 100));
    vk_lowmem_dealloc(q, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbheap(), 1);
  }
  EXPECT_EQ(g_regions, 4) << "a big heap for rounds 0 and 2, a default one after rounds 1 and 3";
  // When the platform refuses the heap size, need + 4,116 is asked, and the region kept from the
  // last round (of another size) has gone back first.
  g_refuseabove = 6000000;
  void *p = vk_lowmem_alloc(5000000, VK_HERE);
  void *heap = nullptr;
  int heapsize = 0;
  vk_lowmem_getheap(1, &heap, &heapsize);
  EXPECT_EQ(heapsize, 5000052 + 4116);
  vk_lowmem_dealloc(p, VK_HERE);
  g_refuseabove = 0;
}

TEST(LowmemChurnDeath, NoMemoryForANewHeapIsStillFatalWithARegionKept) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        vk_test_start();
        vk_driver_setmemoryfunctions(counting, countingrealloc, vk_driver_lowfree);
        std::vector<void *> held;
        while (vk_lowmem_getheaplargest(0) > 0) held.push_back(vk_lowmem_alloc(vk_lowmem_getheaplargest(0), VK_HERE));
        vk_lowmem_dealloc(vk_lowmem_alloc(100, VK_HERE), VK_HERE);  // a default-size region kept
        g_refuseabove = 1000000;
        vk_lowmem_alloc(5000000, VK_HERE);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode),
      "Not enough memory, file:.*, line:.*, needed:5004168\n");
}

}  // namespace
