// Scratch buffers: reuse order of the locked stack, the unlock warning, size classes and their
// overflow into other classes and into blocks of their own, purge, and the refused second release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/vk_testenv.h"
#include "core/test_sysfixture.h"
#include "core/vk_lowmem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"

namespace {

// The driver is started once for the suite; every test starts from an installed module and,
// after the module's uninstall, must have given back all it allocated.
class ScratchbufferTest : public VkSysSuite<::testing::Test> {
 protected:
  void SetUp() override {
    VkSysSuite::SetUp();
    vk_scratchbuffer_install();
  }
  void TearDown() override {
    vk_scratchbuffer_uninstall();
    VkSysSuite::TearDown();
  }
};

vk_tscratchblockheader *header(void *buffer) {
  return reinterpret_cast<vk_tscratchblockheader *>(static_cast<uint8_t *>(buffer) - 24);
}

TEST_F(ScratchbufferTest, UnlockedBuffersAreReusedLastUnlockedFirst) {
  void *first = vk_scratchbuffer_lock(100);
  void *second = vk_scratchbuffer_lock(50);
  EXPECT_NE(first, second);
  EXPECT_EQ(vk_scratchbuffer_getnblocked(), 2);
  vk_scratchbuffer_unlock(2);
  EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
  // The earliest locked of those just unlocked sits on top of the free stack.
  EXPECT_EQ(vk_scratchbuffer_lock(10), first);
  EXPECT_EQ(vk_scratchbuffer_lock(10), second);
  // Growing replaces the buffer.
  void *grown = vk_scratchbuffer_clearlock(4000);
  EXPECT_EQ(static_cast<uint8_t *>(grown)[3999], 0);
  vk_scratchbuffer_unlock(3);
}

TEST_F(ScratchbufferTest, InvalidUnlockCountsWarnAndUnlockAll) {
  for (int count : {0, 3, -1}) {
    SCOPED_TRACE(count);
    vk_scratchbuffer_lock(8);
    vk_scratchbuffer_lock(8);
    std::string printed = vk_test_capture([count] { vk_scratchbuffer_unlock(count); });
    EXPECT_NE(printed.find("Warning, invalid number of buffer to unlock!"), std::string::npos) << printed;
    EXPECT_EQ(vk_scratchbuffer_getnblocked(), 0);
  }
}

TEST_F(ScratchbufferTest, SizeClasses) {
  const struct {
    int size, classindex;
  } cases[] = {{1, 0},        {1023, 0},    {1024, 1},     {4095, 1},     {4096, 2},
               {16383, 2},    {16384, 3},   {65535, 3},    {65536, 4},    {262143, 4},
               {262144, 5},   {1048575, 5}, {1048576, 6},  {4194303, 6},  {4194304, 7}};
  for (auto c : cases) EXPECT_EQ(vk_scratchbuffer_getclass(c.size), c.classindex) << c.size;
  for (int size : {1023, 1024, 70000}) {
    void *b = vk_scratchbuffer_alloc(size);
    EXPECT_EQ(header(b)->classindex, vk_scratchbuffer_getclass(size));
    EXPECT_EQ(header(b)->capacity, size);
    EXPECT_EQ(header(b)->inuse, 1);
    vk_scratchbuffer_dealloc(b);
  }
  EXPECT_EQ(vk_scratchbuffer_alloc(0), nullptr);
  EXPECT_EQ(vk_scratchbuffer_clearalloc(-5), nullptr);
}

TEST_F(ScratchbufferTest, GivenBackBlockServesTheNextRequestOfItsClass) {
  void *a = vk_scratchbuffer_alloc(600);
  memset(a, 0x55, 600);
  vk_scratchbuffer_dealloc(a);
  EXPECT_EQ(header(a)->inuse, 0);
  void *b = vk_scratchbuffer_alloc(500);
  EXPECT_EQ(b, a);
  EXPECT_EQ(static_cast<uint8_t *>(b)[0], 0x55);  // not cleared
  vk_scratchbuffer_dealloc(b);
  uint8_t *c = static_cast<uint8_t *>(vk_scratchbuffer_clearalloc(600));
  EXPECT_EQ(c, a);
  EXPECT_EQ(c[599], 0);
  vk_scratchbuffer_dealloc(c);
}

TEST_F(ScratchbufferTest, FullClassesOverflowUpThenDownThenIntoBlocksOfTheirOwn) {
  std::vector<void *> taken;
  for (int i = 0; i < 256; i++) taken.push_back(vk_scratchbuffer_alloc(16));
  void *next = vk_scratchbuffer_alloc(16);
  EXPECT_EQ(header(next)->classindex, 1);
  taken.push_back(next);
  // Fill every class, then free one slot of class 2 and one of class 4: a class-5 request looks
  // above its class first, then below from the next lower one down.
  while (static_cast<int>(taken.size()) < 256 * 8) taken.push_back(vk_scratchbuffer_alloc(16));
  EXPECT_EQ(header(taken.back())->classindex, 7);
  for (int c : {2, 4}) {
    for (void *&b : taken)
      if (b && header(b)->classindex == c) {
        vk_scratchbuffer_dealloc(b);
        b = nullptr;
        break;
      }
  }
  void *down = vk_scratchbuffer_alloc(262144);
  EXPECT_EQ(header(down)->classindex, 4);
  EXPECT_EQ(header(down)->capacity, 262144);
  taken.push_back(down);
  taken.push_back(vk_scratchbuffer_alloc(16));  // the class-2 slot
  void *own = vk_scratchbuffer_alloc(16);
  EXPECT_EQ(header(own)->slot, nullptr);
  EXPECT_EQ(header(own)->classindex, 0);
  vk_scratchbuffer_dealloc(own);
  // An idle block of its own is reused while every slot is still taken.
  EXPECT_EQ(vk_scratchbuffer_alloc(8), own);
  vk_scratchbuffer_dealloc(own);
  for (void *b : taken) vk_scratchbuffer_dealloc(b);
  vk_scratchbuffer_purge();
  EXPECT_EQ(vk_lowmem_getnbusedblock(), used);
}

TEST_F(ScratchbufferTest, PurgeFreesIdleBuffersAndKeepsThoseInUse) {
  void *locked = vk_scratchbuffer_lock(1000);
  vk_scratchbuffer_lock(2000);
  vk_scratchbuffer_unlock(1);  // one locked, one free
  void *inuse = vk_scratchbuffer_alloc(100);
  void *idle = vk_scratchbuffer_alloc(100);
  void *otherclass = vk_scratchbuffer_alloc(5000);
  vk_scratchbuffer_dealloc(idle);
  vk_scratchbuffer_dealloc(otherclass);
  int before = vk_lowmem_getnbusedblock();
  vk_scratchbuffer_purge();
  // Gone: the free record and its buffer, the idle block, the class-2 block and its emptied pool.
  EXPECT_LE(vk_lowmem_getnbusedblock(), before - 5);
  EXPECT_EQ(vk_scratchbuffer_getnblocked(), 1);
  memset(locked, 1, 1000);  // still valid
  EXPECT_EQ(header(inuse)->inuse, 1);
  memset(inuse, 1, 100);
  vk_scratchbuffer_dealloc(inuse);
  vk_scratchbuffer_unlock(1);
  vk_scratchbuffer_purge();
  EXPECT_EQ(vk_lowmem_getnbusedblock(), used);
}

TEST_F(ScratchbufferTest, SecondReleaseIsRefused) {
  void *a = vk_scratchbuffer_alloc(64);
  vk_scratchbuffer_dealloc(a);
  std::string printed = vk_test_capture([a] { vk_scratchbuffer_dealloc(a); });
  EXPECT_EQ(printed, "vk_scratchbuffer_dealloc() error: buffer already released!\n");
  // Pushed once only: two later users get two different blocks.
  void *b = vk_scratchbuffer_alloc(64);
  void *c = vk_scratchbuffer_alloc(64);
  EXPECT_NE(b, c);
  vk_scratchbuffer_dealloc(b);
  vk_scratchbuffer_dealloc(c);
  vk_scratchbuffer_dealloc(nullptr);
}

}  // namespace
