// Tracked heaps: block layout, splitting and merging, extra heaps, alignment, resizing,
// the retry rule at creation and the fatal report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"

namespace {

class LowmemTest : public VkEngineTest {};

vk_tlowmemblock *header(void *p) { return vk_lowmem_getheader(p); }

TEST_F(LowmemTest, FreshHeapHasOneFreeBlock) {
  // The driver's own blocks (its table, the mode table) are the used ones.
  ASSERT_EQ(vk_lowmem_getnbheap(), 1);
  EXPECT_EQ(vk_lowmem_gettotal(), 4194304);
  EXPECT_GE(vk_lowmem_getnbusedblock(), 1);
  int used = vk_lowmem_getused();
  EXPECT_EQ(vk_lowmem_getfree() + used, 4194304 - 20);
}

TEST_F(LowmemTest, SmallestBlockAndIds) {
  int firstid = vk_lowmem_getblockid(0);
  void *p = vk_lowmem_alloc(1, "a.cpp", 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(header(p)->size, 56u);
  EXPECT_EQ(vk_lowmem_getsize(p), 4);
  // A split gives one id to the free rest and the next one to the block.
  EXPECT_EQ(header(p)->id, firstid + 2);
  EXPECT_EQ(vk_lowmem_getblockid(0), header(p)->id);
  EXPECT_STREQ(vk_lowmem_getblockfile(0), "a.cpp");
  EXPECT_EQ(vk_lowmem_getblockline(0), 10);
  EXPECT_EQ(vk_lowmem_getblocksize(0), 56);
  vk_lowmem_dealloc(p, VK_HERE);
}

TEST_F(LowmemTest, LongFileNamesKeepTheirLast15Characters) {
  void *p = vk_lowmem_alloc(8, "some/very/long/path/unit.cpp", 1);
  EXPECT_STREQ(header(p)->file, "g/path/unit.cpp");
  vk_lowmem_dealloc(p, VK_HERE);
}

// Names of every length up to well past 16: the header holds the name, or its last 15
// characters, followed by zeros, and both the block and the free rest split off it carry it under
// a sound checksum. Each name lies in a buffer of its own length, so a read past it is caught.
TEST_F(LowmemTest, FileNamesOfEveryLength) {
  for (int n = 0; n <= 40; n++) {
    std::vector<char> name(n + 1);
    for (int i = 0; i < n; i++) name[i] = static_cast<char>('A' + (i * 7 + n) % 58);
    name[n] = 0;
    char expected[16] = {};
    int from = n >= 16 ? n - 15 : 0;
    memcpy(expected, name.data() + from, n - from);
    void *p = vk_lowmem_alloc(40 + n, name.data(), n);
    vk_tlowmemblock *h = header(p);
    vk_tlowmemblock *rest = h->physnext;
    for (vk_tlowmemblock *b : {h, rest}) {
      ASSERT_EQ(memcmp(b->file, expected, 16), 0) << "length " << n;
      EXPECT_EQ(b->line, n);
      EXPECT_EQ(b->crc, static_cast<uint32_t>(vk_dsp_getcrc(0, b, 48))) << "length " << n;
    }
    EXPECT_EQ(rest->used, 0u);
    vk_lowmem_dealloc(p, VK_HERE);
  }
}

TEST_F(LowmemTest, ExactFitIsNotSplitOneByteMoreIs) {
  // Carve a free hole of a known size between two used blocks.
  void *a = vk_lowmem_alloc(200, VK_HERE);
  void *hole = vk_lowmem_alloc(100, VK_HERE);  // 152 bytes
  void *b = vk_lowmem_alloc(200, VK_HERE);
  vk_lowmem_dealloc(hole, VK_HERE);
  int freeblocks = vk_lowmem_getnbfreeblock();
  // need = 100 - 52 rounded: a request whose need + 52 == 152 takes the hole whole.
  void *whole = vk_lowmem_alloc(48, VK_HERE);  // need 100; 152 = need + 52: no split
  EXPECT_EQ(whole, hole);
  EXPECT_EQ(header(whole)->size, 152u);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), freeblocks - 1);
  vk_lowmem_dealloc(whole, VK_HERE);
  void *split = vk_lowmem_alloc(44, VK_HERE);  // need 96; 152 >= need + 53: split
  EXPECT_EQ(split, hole);
  EXPECT_EQ(header(split)->size, 96u);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), freeblocks);
  for (void *p : {split, a, b}) vk_lowmem_dealloc(p, VK_HERE);
}

TEST_F(LowmemTest, FreeingThreeAdjacentBlocksMergesThemIntoOne) {
  int before = vk_lowmem_getnbfreeblock();
  void *a = vk_lowmem_alloc(64, VK_HERE);
  void *b = vk_lowmem_alloc(64, VK_HERE);
  void *c = vk_lowmem_alloc(64, VK_HERE);
  void *guard = vk_lowmem_alloc(64, VK_HERE);
  vk_lowmem_dealloc(a, VK_HERE);
  vk_lowmem_dealloc(c, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), before + 2);
  vk_lowmem_dealloc(b, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), before + 1);
  EXPECT_EQ(header(a)->size, 3u * 116u);
  vk_lowmem_dealloc(guard, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), before);
}

// A header damaged behind the heaps' back stays damaged when the heaps later relink it as a
// neighbour of another block's change: its next check still reports it, and once the damage is
// undone the header checks out again.
TEST_F(LowmemTest, DamageInAHeaderOutlivesItsNeighboursChanges) {
  vk_sys_setdebugmode(0);
  enum { A, B, C };
  struct row {
    const char *what;
    int freedbefore;  // -1: none
    int damaged;
    int freedafter;
  };
  const row rows[] = {
      {"its newer used-list neighbour is freed", -1, B, C},
      {"its older used-list neighbour is freed", -1, B, A},
      {"as a free block it absorbs a freed neighbour", B, B, C},
      {"its physical predecessor is merged into the block below", A, C, B},
  };
  for (const row &r : rows) {
    void *p[3];
    for (void *&q : p) q = vk_lowmem_alloc(64, VK_HERE);
    void *guard = vk_lowmem_alloc(64, VK_HERE);
    if (r.freedbefore >= 0) vk_lowmem_dealloc(p[r.freedbefore], VK_HERE);
    vk_tlowmemblock *h = header(p[r.damaged]);
    auto sound = [h] { return h->crc == static_cast<uint32_t>(vk_dsp_getcrc(0, h, 48)); };
    ASSERT_TRUE(sound()) << r.what;
    h->line ^= 0x40;
    vk_lowmem_dealloc(p[r.freedafter], VK_HERE);
    EXPECT_FALSE(sound()) << r.what;
    h->line ^= 0x40;
    EXPECT_TRUE(sound()) << r.what;
    vk_lowmem_checkall(VK_HERE);
    for (int i = 0; i < 3; i++)
      if (i != r.freedbefore && i != r.freedafter) vk_lowmem_dealloc(p[i], VK_HERE);
    vk_lowmem_dealloc(guard, VK_HERE);
  }
}

TEST_F(LowmemTest, RandomTrafficKeepsTheHeapTiled) {
  vk_sys_setdebugmode(2);
  std::vector<void *> live;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int round = 0; round < 3000; round++) {
    uint32_t r = next();
    if (live.empty() || r % 3 != 0) {
      int size = 1 + static_cast<int>(next() % 3000);
      uint8_t *p = static_cast<uint8_t *>(vk_lowmem_alloc(size, VK_HERE));
      memset(p, static_cast<int>(size & 0xff), size);
      live.push_back(p);
    } else if (r % 2) {
      size_t i = next() % live.size();
      int size = 1 + static_cast<int>(next() % 5000);
      live[i] = vk_lowmem_realloc(live[i], size, VK_HERE);
    } else {
      size_t i = next() % live.size();
      vk_lowmem_dealloc(live[i], VK_HERE);
      live.erase(live.begin() + static_cast<long>(i));
    }
  }
  vk_lowmem_checkall(VK_HERE);
  for (void *p : live) vk_lowmem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), 1);
  EXPECT_EQ(vk_lowmem_getnbheap(), 1);
}

TEST_F(LowmemTest, BigRequestAddsAHeapThatGoesBackWhenEmpty) {
  int need = 5000000 + 52;
  void *p = vk_lowmem_alloc(5000000, VK_HERE);
  ASSERT_EQ(vk_lowmem_getnbheap(), 2);
  void *h = nullptr;
  int size = 0;
  vk_lowmem_getheap(1, &h, &size);
  EXPECT_EQ(size, need + need / 2 + 65556);
  void *q = vk_lowmem_alloc(100, VK_HERE);  // fits the first heap: stays there
  vk_lowmem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbheap(), 1);
  EXPECT_EQ(vk_lowmem_gettotal(), 4194304);
  EXPECT_EQ(vk_lowmem_gettotalmax(), 4194304 + need + need / 2 + 65556);
  vk_lowmem_dealloc(q, VK_HERE);
}

TEST_F(LowmemTest, AlignedBlocks) {
  for (int align : {1, 4, 16, 64, 4096}) {
    uint8_t *p = static_cast<uint8_t *>(vk_lowmem_clearallocalign(10, align, VK_HERE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    int k = 1;
    while (p[-k] == 0xff) k++;
    EXPECT_EQ(p[-k], 0);
    EXPECT_GE(k, 1);
    EXPECT_LE(k, align);
    EXPECT_GE(vk_lowmem_getsizealign(p), 10 + align);
    for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 0);
    vk_lowmem_deallocalign(p, VK_HERE);
  }
  EXPECT_EQ(vk_lowmem_allocalign(10, 0, VK_HERE), nullptr);
}

TEST_F(LowmemTest, ResizeInPlaceAndByMoving) {
  void *a = vk_lowmem_alloc(100, VK_HERE);
  memset(a, 0x5a, 100);
  // Same need: nothing changes.
  EXPECT_EQ(vk_lowmem_realloc(a, 99, VK_HERE), a);
  EXPECT_EQ(header(a)->size, 152u);
  // Growing into the free space above stays in place.
  void *b = vk_lowmem_realloc(a, 400, VK_HERE);
  EXPECT_EQ(b, a);
  EXPECT_EQ(header(b)->size, 452u);
  // Shrinking next to a free block moves the boundary down.
  void *c = vk_lowmem_realloc(b, 40, VK_HERE);
  EXPECT_EQ(c, a);
  EXPECT_EQ(header(c)->size, 92u);
  for (int i = 0; i < 40; i++) ASSERT_EQ(static_cast<uint8_t *>(c)[i], 0x5a);
  // A used neighbour: a small shrink changes nothing, growing moves the block.
  void *guard = vk_lowmem_alloc(16, VK_HERE);
  EXPECT_EQ(vk_lowmem_realloc(c, 30, VK_HERE), c);
  EXPECT_EQ(header(c)->size, 92u);
  void *d = vk_lowmem_realloc(c, 1000, VK_HERE);
  EXPECT_NE(d, c);
  for (int i = 0; i < 40; i++) ASSERT_EQ(static_cast<uint8_t *>(d)[i], 0x5a);
  // Resize switched off: every resize moves.
  vk_mem_enablereallocresize(0);
  void *e = vk_lowmem_realloc(d, 1004, VK_HERE);
  EXPECT_NE(e, d);
  vk_mem_enablereallocresize(1);
  EXPECT_EQ(vk_lowmem_realloc(e, 0, VK_HERE), nullptr);
  vk_lowmem_dealloc(guard, VK_HERE);
}

int g_watchcalls;
void watch(vk_tlowmemblock *) { g_watchcalls++; }

TEST_F(LowmemTest, IdCallbackRunsForTheWatchedBlock) {
  g_watchcalls = 0;
  // The next split gives nextid to the free rest and nextid + 1 to the block.
  void *probe = vk_lowmem_alloc(8, VK_HERE);
  int nextrest = header(probe)->id + 1;
  vk_lowmem_setidcallback(watch, nextrest);
  void *a = vk_lowmem_alloc(8, VK_HERE);  // the rest takes the watched id: no call
  EXPECT_EQ(g_watchcalls, 0);
  vk_lowmem_setidcallback(watch, header(a)->id + 2);
  void *b = vk_lowmem_alloc(8, VK_HERE);
  EXPECT_EQ(g_watchcalls, 1);
  vk_lowmem_realloc(b, 100, VK_HERE);  // grows in place: called again
  EXPECT_EQ(g_watchcalls, 2);
  vk_lowmem_setidcallback(nullptr, 0);
  for (void *p : {probe, a, b}) vk_lowmem_dealloc(p, VK_HERE);
}

TEST_F(LowmemTest, ValidRangeIsClampedToTheHeap) {
  void *p = vk_lowmem_alloc(10, VK_HERE);
  int start = 100, size = 50;
  vk_lowmem_getvalidaddress(p, &start, &size);
  EXPECT_EQ(start, 100);
  EXPECT_EQ(size, 50);
  start = 4194300;
  size = 50;
  vk_lowmem_getvalidaddress(p, &start, &size);
  EXPECT_EQ(start, 4194300);
  EXPECT_EQ(size, 4);
  start = 5000000;
  vk_lowmem_getvalidaddress(p, &start, &size);
  EXPECT_EQ(start, 4194304);
  EXPECT_EQ(size, 0);
  vk_lowmem_dealloc(p, VK_HERE);
}

TEST_F(LowmemTest, CustomHeapTooSmallForItsHeadersIsRefused) {
  alignas(8) static uint8_t area[4096];
  vk_lowmem_addcustomheap(area, 60);
  EXPECT_EQ(vk_lowmem_getnbheap(), 1);
  vk_lowmem_addcustomheap(area, sizeof area);
  ASSERT_EQ(vk_lowmem_getnbheap(), 2);
  vk_lowmem_setprimaryheap(reinterpret_cast<vk_tlowmemheap *>(area));
  void *p = vk_lowmem_alloc(100, VK_HERE);
  EXPECT_TRUE(p > static_cast<void *>(area) && p < static_cast<void *>(area + sizeof area));
  vk_lowmem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbheap(), 2);  // custom heaps are never given back
  vk_lowmem_setprimaryheap(nullptr);
}

TEST(LowmemNoHeap, FiguresWithoutHeap) {
  vk_lowmem_init(0);
  EXPECT_EQ(vk_lowmem_gettotal(), 8000000);
  EXPECT_EQ(vk_lowmem_gettotalmax(), 8000000);
  EXPECT_EQ(vk_lowmem_getfree(), 8000000);
  EXPECT_EQ(vk_lowmem_getlargest(), 8000000);
  EXPECT_EQ(vk_lowmem_getused(), 0);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), 0);
  void *p = vk_lowmem_alloc(10, VK_HERE);
  EXPECT_NE(p, nullptr);
  vk_lowmem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_lowmem_alloc(0, VK_HERE), nullptr);
}

TEST(LowmemNoHeap, FreshHeapFigures) {
  vk_sys_setdebugmode(0);
  vk_lowmem_init(4194304);
  EXPECT_EQ(vk_lowmem_getfree(), 4194284);
  EXPECT_EQ(vk_lowmem_getlargest(), 4194232);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), 0);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), 1);
  void *p = vk_lowmem_alloc(1, VK_HERE);
  EXPECT_EQ(header(p)->id, 2);
  EXPECT_EQ(vk_lowmem_getused(), 56);
  vk_lowmem_dealloc(p, VK_HERE);
  vk_lowmem_reset();
}

// An allocator that refuses every request above a limit.
size_t g_limit;
void *limited(size_t size) { return size > g_limit ? nullptr : vk_driver_lowalloc(size); }
void *limitedrealloc(void *p, size_t size) { return size > g_limit ? nullptr : vk_driver_lowrealloc(p, size); }

TEST(LowmemRetry, HeapCreationRetriesWithAnEighthLess) {
  g_limit = 3670016;
  vk_driver_setmemoryfunctions(limited, limitedrealloc, vk_driver_lowfree);
  vk_lowmem_init(4194304);
  vk_driver_setmemoryfunctions(nullptr, nullptr, nullptr);
  EXPECT_EQ(vk_lowmem_gettotal(), 3670016);
  // Later heaps get the size obtained, not the size asked.
  void *a = vk_lowmem_alloc(3670016 - 200, VK_HERE);
  void *b = vk_lowmem_alloc(100000, VK_HERE);
  void *h = nullptr;
  int size = 0;
  vk_lowmem_getheap(1, &h, &size);
  EXPECT_EQ(size, 3670016);
  vk_lowmem_dealloc(b, VK_HERE);
  vk_lowmem_dealloc(a, VK_HERE);
  vk_lowmem_reset();
}

// Fatal reports go to standard output; the death tests send it to the captured stream.
void tostderr() { dup2(2, 1); }

TEST(LowmemDeath, NoMemoryAtAllEndsWithTheFatalReport) {
  EXPECT_EXIT(
      {
        tostderr();
        g_limit = 1000;
        vk_driver_setmemoryfunctions(limited, limitedrealloc, vk_driver_lowfree);
        vk_lowmem_init(4194304);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode),
      "Morvelan Vk memory manager error:\nNot enough memory, file:vk_lowmem.cpp, line:[0-9]+\n"
      "Crash address:0x00000000\n");
}

TEST(LowmemDeath, OverwrittenHeaderIsReportedAtTheNextCheck) {
  EXPECT_EXIT(
      {
        tostderr();
        vk_sys_setdebugmode(1);
        vk_lowmem_init(4194304);
        void *p = vk_lowmem_alloc(32, "leaky.cpp", 7);
        vk_lowmem_getheader(p)->crc ^= 1;
        vk_lowmem_dealloc(p, "checker.cpp", 99);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode),
      "Morvelan Vk memory manager error:\nCrc check failled, file:checker.cpp, line:99\n"
      "Crash address:0x[0-9a-f]{8} Block id:2 File:leaky.cpp Line:7\n"
      "(.*\n)+Memory status:\nHeap:    1\nTotal: 4194304\nMax used: [0-9]+\n");
}

TEST(LowmemDeath, CorruptionGoesUnseenAtLevelZeroButLevelTwoCatchesItAnywhere) {
  vk_sys_setdebugmode(0);
  vk_lowmem_init(4194304);
  void *p = vk_lowmem_alloc(32, VK_HERE);
  void *q = vk_lowmem_alloc(32, VK_HERE);
  void *r = vk_lowmem_alloc(32, VK_HERE);
  vk_lowmem_getheader(p)->line ^= 1;
  vk_lowmem_dealloc(r, VK_HERE);  // level 0: no check, and p's header is not touched
  EXPECT_EQ(vk_lowmem_getnbusedblock(), 2);
  EXPECT_EXIT(
      {
        tostderr();
        vk_sys_setdebugmode(2);
        vk_lowmem_getnbusedblock();
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode), "Crc check failled, file:vk_lowmem.cpp");
  (void)q;
  vk_lowmem_reset();
}

TEST(LowmemDeath, FreeingAForeignAddress) {
  EXPECT_EXIT(
      {
        tostderr();
        vk_lowmem_init(65536);
        static int outside;
        vk_lowmem_dealloc(&outside, VK_HERE);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode), "Could not deallocate unknow block: 0x[0-9a-f]{8}\n");
}

}  // namespace
