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
#include "core/vk_dsp.h"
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

// Heaps given back by the freeing of their last block, at debug level 0, on heaps with their
// tables beside them and on heaps that take the plain way (which puts that block into the heap's
// free list before the heap goes): the same places, the same figures at every step, and the same
// bytes in the heaps that later reuse the memory kept aside. The traffic frees the last block
// next to free blocks below and above it, empties a heap in the middle of the table and the
// primary heap, and empties a heap of caller memory, which stays.
namespace lastblock {

struct run {
  std::vector<uint64_t> places;
  std::vector<int64_t> figures;
  int givenback = 0, middle = 0, primary = 0;  // heaps given back; of them, before the last, primary
};

alignas(16) uint8_t g_custom[3000];

// Regions of the platform handed out from fixed slots of one area, so that every run places its
// heaps at the same addresses (a header holds addresses).
enum : size_t { kslot = 8u << 20, kslots = 14 };
uint8_t *g_slots;
bool g_slotused[kslots];
void *slotalloc(size_t size) {
  if (size < 4096) return vk_driver_lowalloc(size);
  for (size_t i = 0; i < kslots && size <= kslot; i++)
    if (!g_slotused[i]) {
      g_slotused[i] = true;
      return g_slots + i * kslot;
    }
  return nullptr;
}
void slotfree(void *p) {
  uint8_t *q = static_cast<uint8_t *>(p);
  if (q >= g_slots && q < g_slots + kslot * kslots)
    g_slotused[(q - g_slots) / kslot] = false;
  else
    vk_driver_lowfree(p);
}

void play(int walkonly, int seed, run &out) {
  vk_lowmem_setwalkonly(walkonly);
  vk_driver_setmemoryfunctions(slotalloc, vk_driver_lowrealloc, slotfree);
  vk_texternplugin *table = vk_test_start();
  vk_lowmem_setwalkonly(0);
  vk_sys_setdebugmode(0);
  std::vector<void *> held;
  while (vk_lowmem_getheaplargest(0) > 0) held.push_back(vk_lowmem_alloc(vk_lowmem_getheaplargest(0), VK_HERE));
  vk_lowmem_addcustomheap(g_custom, sizeof g_custom);
  uint32_t state = static_cast<uint32_t>(seed);
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8); };
  const int sizes[] = {1, 100, 900, 2000, 3000, 9000, 40000, 4300000};
  std::vector<void *> live;
  for (int round = 0; round < 800; round++) {
    uint32_t r = next() % 16;
    if (live.empty() || (r < 6 && live.size() < 12)) {
      void *p = vk_lowmem_alloc(sizes[next() % 8], "last.cpp", round);
      memset(p, 0x30 + round % 64, std::min<size_t>(static_cast<size_t>(vk_lowmem_getsize(p)), 20000));
      live.push_back(p);
      void *heap = nullptr;
      int heapsize = 0;
      for (int i = 0; i < vk_lowmem_getnbheap(); i++) {
        vk_lowmem_getheap(i, &heap, &heapsize);
        if (p > heap && p < static_cast<uint8_t *>(heap) + heapsize)
          out.places.push_back((static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(static_cast<uint8_t *>(p) - static_cast<uint8_t *>(heap)));
      }
    } else if (r < 12) {
      size_t i = next() % live.size();
      const int before = vk_lowmem_getnbheap();
      void *last = nullptr;
      vk_lowmem_getheap(before - 1, &last, nullptr);
      const bool primary = vk_lowmem_getprimaryheap() != nullptr;
      vk_lowmem_dealloc(live[i], "last.cpp", round);
      live.erase(live.begin() + static_cast<long>(i));
      if (vk_lowmem_getnbheap() < before) {
        void *now = nullptr;
        vk_lowmem_getheap(before - 2, &now, nullptr);
        out.givenback++;
        out.middle += now == last;
        out.primary += primary && vk_lowmem_getprimaryheap() == nullptr;
      }
    } else {
      // The primary heap: the last one, or none.
      void *heap = nullptr;
      int n = vk_lowmem_getnbheap();
      if (r < 15 && n > 2) vk_lowmem_getheap(n - 1, &heap, nullptr);
      vk_lowmem_setprimaryheap(static_cast<vk_tlowmemheap *>(heap));
    }
    const int n = vk_lowmem_getnbheap();
    for (int64_t v : {n, vk_lowmem_gettotal(), vk_lowmem_gettotalmax(), vk_lowmem_getmaxused(), vk_lowmem_getfree(),
                      vk_lowmem_getused(), vk_lowmem_getnbusedblock(), vk_lowmem_getnbfreeblock(),
                      static_cast<int>(vk_lowmem_getprimaryheap() != nullptr)})
      out.figures.push_back(v);
    for (int i = 1; i < n; i++) {
      // Every heap past the first: its figures, its first bytes and those around its mark.
      void *heap = nullptr;
      int heapsize = 0;
      vk_lowmem_getheap(i, &heap, &heapsize);
      int mark = vk_lowmem_getheapmaxused(i);
      int from = std::max(0, mark - 8192), upto = std::min(heapsize, mark + 4096);
      out.figures.push_back(heapsize);
      out.figures.push_back(mark);
      out.figures.push_back(vk_lowmem_getheapnbfreeblock(i));
      // Its blocks, their links as offsets in the heap (the heaps lie elsewhere in each run).
      uint8_t *start = static_cast<uint8_t *>(heap);
      auto placein = [start](const vk_tlowmemblock *b) -> int64_t { return b ? reinterpret_cast<const uint8_t *>(b) - start : -1; };
      for (int at = 20; at < heapsize;) {
        const vk_tlowmemblock *b = reinterpret_cast<const vk_tlowmemblock *>(start + at);
        for (int64_t v : {int64_t{at}, int64_t{b->size}, int64_t{b->used}, int64_t{b->id}, int64_t{b->line},
                          placein(b->listprev), placein(b->listnext), placein(b->physprev), placein(b->physnext),
                          int64_t{b->crc == static_cast<uint32_t>(vk_dsp_getcrc(0, b, 48))}})
          out.figures.push_back(v);
        ASSERT_GE(b->size, 52u);
        at += static_cast<int>(b->size);
      }
      // The bytes written since the heap's memory was filled.
      int written = 0;
      for (int at = 0; at < std::min(upto, 32768); at++) written += start[at] != vk_lowmem_fillvalue;
      for (int at = from; at < upto; at++) written += start[at] != vk_lowmem_fillvalue;
      out.figures.push_back(written);
    }
  }
  for (void *p : live) vk_lowmem_dealloc(p, VK_HERE);
  for (void *p : held) vk_lowmem_dealloc(p, VK_HERE);
  vk_lowmem_setprimaryheap(nullptr);
  vk_test_stopandcheck(table);
  vk_driver_setmemoryfunctions(nullptr, nullptr, nullptr);
  for (bool used : g_slotused) ASSERT_FALSE(used);
}

TEST(LowmemLastBlock, HeapsGivenBackLeaveWhatTheFreeListRoadLeaves) {
  g_slots = static_cast<uint8_t *>(vk_driver_lowalloc(kslot * kslots));
  ASSERT_NE(g_slots, nullptr);
  for (int seed : {5, 61, 2024}) {
    SCOPED_TRACE(seed);
    run plain, fast;
    play(1, seed, plain);
    play(0, seed, fast);
    ASSERT_GE(plain.places.size(), 100u);
    EXPECT_GE(plain.givenback, 30);
    EXPECT_GE(plain.middle, 3);
    EXPECT_GE(plain.primary, 3);
    EXPECT_EQ(plain.givenback, fast.givenback);
    ASSERT_EQ(plain.places.size(), fast.places.size());
    for (size_t i = 0; i < plain.places.size(); i++) ASSERT_EQ(plain.places[i], fast.places[i]) << "block " << i;
    ASSERT_EQ(plain.figures.size(), fast.figures.size());
    for (size_t i = 0; i < plain.figures.size(); i++) ASSERT_EQ(plain.figures[i], fast.figures[i]) << "figure " << i;
  }
  vk_driver_lowfree(g_slots);
}

}  // namespace lastblock

}  // namespace
