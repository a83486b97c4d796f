// The arena allocator against a plain model: a list of intervals over the range with best fit,
// splits that need a free record, and merging of free neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_memarray.h"
#include "core/vk_virtualmem.h"

namespace {

// Drives the arena through random requests while an interval model works out the answer each one
// should give. Allocations go to both sides with the same rounded size and must return the same
// address; releases go to both by way of the record pointer that the model keeps for each used
// interval. After every step the whole arena is compared with the model, so a broken link or count
// shows up at the call that caused it. A second test covers refused arguments, a one-record arena
// and the reference count. The addresses are plain numbers here, and the tests never read or write
// through them.
class VirtualMemTest : public VkEngineSuite<> {};

struct interval {
  uint32_t address;
  int size;
  bool used;
  // Filled in by the test after a successful allocation, since the model cannot know which record
  // the arena picked.
  vk_tvirtualmemblock *record;  // used intervals only
};

// The model: intervals in address order tiling the range, and the arena's record budget.
struct model {
  std::vector<interval> parts;
  // Each interval, used or free, costs one record, so parts.size() may reach this number but not
  // pass it.
  int nbrecord;

  // Best fit of need bytes (already rounded); the address, or 0 when nothing fits or no record
  // is left for the split.
  uint32_t alloc(int need, size_t *at) {
    // parts.size() stands for "nothing found". The strict comparison below keeps the first of
    // equally small intervals, so ties go to the lowest address.
    size_t best = parts.size();
    for (size_t k = 0; k < parts.size(); k++)
      if (!parts[k].used && parts[k].size >= need && (best == parts.size() || parts[k].size < parts[best].size))
        best = k;
    if (best == parts.size()) return 0;
    if (parts[best].size > need) {
      // Refusing here overlooks no other choice: an exact fit needs no split and would already
      // have won as the smallest interval.
      if (static_cast<int>(parts.size()) == nbrecord) return 0;
      interval rest{parts[best].address + need, parts[best].size - need, false, nullptr};
      parts[best].size = need;
      parts.insert(parts.begin() + best + 1, rest);
    }
    parts[best].used = true;
    *at = best;
    return parts[best].address;
  }
  void dealloc(size_t k) {
    parts[k].used = false;
    parts[k].record = nullptr;
    // The following neighbour is absorbed first, while k still names the released interval; the
    // merge with the previous one then erases k itself.
    if (k + 1 < parts.size() && !parts[k + 1].used) {
      parts[k].size += parts[k + 1].size;
      parts.erase(parts.begin() + k + 1);
    }
    if (k > 0 && !parts[k - 1].used) {
      parts[k - 1].size += parts[k].size;
      parts.erase(parts.begin() + k);
    }
  }
};

// Compares the arena with the model: the physical chain, both lists and the statistics.
void check(vk_tvirtualmem *arena, const model &m, int step) {
  SCOPED_TRACE(step);
  std::vector<vk_tvirtualmemblock *> all;
  for (vk_tvirtualmemblock *b = arena->usedlist; b; b = b->listnext) all.push_back(b);
  for (vk_tvirtualmemblock *b = arena->freelist; b; b = b->listnext) all.push_back(b);
  ASSERT_EQ(all.size(), m.parts.size());
  // The two lists together hold every block but in list order; sorting by address lines them up
  // with the model's intervals index by index.
  std::sort(all.begin(), all.end(), [](auto *x, auto *y) { return x->address < y->address; });
  int used = 0, free = 0, largest = 0, nbused = 0, nbfree = 0;
  for (size_t k = 0; k < all.size(); k++) {
    const vk_tvirtualmemblock *b = all[k];
    ASSERT_EQ(b->address, m.parts[k].address);
    ASSERT_EQ(b->size, m.parts[k].size);
    ASSERT_EQ(b->used != 0, m.parts[k].used);
    ASSERT_EQ(b->physprev.get(), k ? all[k - 1] : nullptr);
    ASSERT_EQ(b->physnext.get(), k + 1 < all.size() ? all[k + 1] : nullptr);
    if (m.parts[k].used) {
      ASSERT_EQ(b, m.parts[k].record);
      used += b->size;
      nbused++;
    } else {
      free += b->size;
      largest = std::max(largest, b->size);
      nbfree++;
      ASSERT_FALSE(k + 1 < all.size() && !all[k + 1]->used) << "two free blocks side by side";
    }
  }
  uint32_t last = 0;
  for (vk_tvirtualmemblock *b = arena->freelist; b; b = b->listnext) {
    ASSERT_GE(b->address, last) << "free list out of address order";
    // A block without listprev must be the list head; any other must be what its predecessor's
    // listnext points to.
    ASSERT_EQ(b->listprev ? b->listprev->listnext.get() : arena->freelist.get(), b);
    last = b->address;
  }
  ASSERT_EQ(vk_virtualmem_getused(arena), used);
  ASSERT_EQ(vk_virtualmem_getfree(arena), free);
  ASSERT_EQ(vk_virtualmem_getlargest(arena), largest);
  ASSERT_EQ(vk_virtualmem_getnbusedblock(arena), nbused);
  ASSERT_EQ(vk_virtualmem_getnbfreeblock(arena), nbfree);
  ASSERT_EQ(vk_memarray_getnbusedcell(arena->records), static_cast<int>(all.size()))
      << "every merged record is back in the pool";
}

TEST_F(VirtualMemTest, SeededCallsAgreeWithAnIntervalModel) {
  const uint32_t base = 0x40000000u;
  const int total = 1 << 16, nbrecord = 48;
  vk_tvirtualmem *arena = vk_virtualmem_new(vk_wordtoptr(base), total, nbrecord);
  // Covers the same range as the first arena, so the foreign record carries an address that also
  // lies inside it and only list membership tells them apart.
  vk_tvirtualmem *other = vk_virtualmem_new(vk_wordtoptr(base), total, 4);
  ASSERT_NE(arena, nullptr);
  vk_tvirtualmemblock *foreign = nullptr;
  vk_virtualmem_allocdebug(other, &foreign, 64, VK_HERE);
  model m{{{base, total, false, nullptr}}, nbrecord};
  std::mt19937 random(33);
  const int rounds = vk_test_fuzzrounds(100000);
  for (int step = 0; step < rounds; step++) {
    int what = random() % 10;
    std::vector<size_t> live;
    for (size_t k = 0; k < m.parts.size(); k++)
      if (m.parts[k].used) live.push_back(k);
    if (what < 4) {
      int size = 1 + random() % (random() % 4 == 0 ? 20000 : 900);
      // A non-null start value proves that a refused request clears the caller's pointer.
      vk_tvirtualmemblock *block = reinterpret_cast<vk_tvirtualmemblock *>(1);
      void *address = vk_virtualmem_allocdebug(arena, &block, size, VK_HERE);
      size_t at = 0;
      uint32_t expected = m.alloc((size + 3) & ~3, &at);
      ASSERT_EQ(vk_ptrtoword(address), expected) << "step " << step;
      if (expected) m.parts[at].record = block;
      else ASSERT_EQ(block, nullptr);
    } else if (what < 6) {
      int size = 1 + random() % 600, align = 1 << (random() % 8);
      vk_tvirtualmemblock *block = nullptr;
      void *address = vk_virtualmem_allocaligndebug(arena, &block, size, align, VK_HERE);
      size_t at = 0;
      // The aligned request reserves size + align, rounded up to 4. Size 10 with align 16 takes 28
      // bytes; a start of 0x40000004 then gives 0x40000010, and the 10 bytes end inside the block.
      uint32_t start = m.alloc((size + align + 3) & ~3, &at);
      uint32_t expected = align > 1 ? (start + align - 1) / align * align : start;
      ASSERT_EQ(vk_ptrtoword(address), start ? expected : 0u) << "step " << step;
      if (start) {
        m.parts[at].record = block;
        ASSERT_GE(start + m.parts[at].size, expected + size);
      }
    } else if (what < 9 && !live.empty()) {
      size_t k = live[random() % live.size()];
      vk_virtualmem_deallocdebug(arena, m.parts[k].record, VK_HERE);
      m.dealloc(k);
    } else {
      // Records that are not in the used list are ignored.
      vk_virtualmem_deallocdebug(arena, foreign, VK_HERE);
      vk_virtualmem_deallocdebug(arena, nullptr, VK_HERE);
    }
    check(arena, m, step);
    // A failed ASSERT inside check only returns from check, so the loop has to look for it and
    // stop.
    if (HasFatalFailure()) break;
  }
  // Ends when one free interval is left. With more than one there is always a used interval to
  // find, because free neighbours are merged.
  while (!m.parts.empty() && (m.parts.size() > 1 || m.parts[0].used)) {
    size_t k = 0;
    while (!m.parts[k].used) k++;
    vk_virtualmem_deallocdebug(arena, m.parts[k].record, VK_HERE);
    m.dealloc(k);
  }
  check(arena, m, -1);
  EXPECT_EQ(vk_virtualmem_getlargest(arena), total);
  vk_virtualmem_free(arena);
  vk_virtualmem_free(other);
}

TEST_F(VirtualMemTest, RefusedArenasRequestsAndTheOwnersValues) {
  EXPECT_EQ(vk_virtualmem_new(vk_wordtoptr(4096), 1000, 0), nullptr);
  // With a single record the arena can only be handed out whole: 990 rounds to 992 and would leave
  // 8 bytes needing a record of their own, while 1000 fits exactly.
  vk_tvirtualmem *arena = vk_virtualmem_new(vk_wordtoptr(4096), 1000, 1);
  ASSERT_NE(arena, nullptr);
  vk_tvirtualmemblock *block = nullptr;
  EXPECT_EQ(vk_virtualmem_allocdebug(arena, &block, 0, VK_HERE), nullptr);
  EXPECT_EQ(vk_virtualmem_allocdebug(arena, &block, -8, VK_HERE), nullptr);
  EXPECT_EQ(vk_virtualmem_allocdebug(arena, &block, 990, VK_HERE), nullptr) << "a split needs a second record";
  EXPECT_EQ(vk_ptrtoword(vk_virtualmem_allocdebug(arena, &block, 1000, VK_HERE)), 4096u);
  EXPECT_EQ(vk_virtualmem_getmaxused(arena), 4096);
  EXPECT_EQ(vk_virtualmem_getsize(arena, block), 0);
  // Statics can be used by the lambda below without a capture.
  static int released = 0;
  static int owner = 0;
  vk_virtualmem_setparentclass(arena, &owner, [](void *p) { released += p == &owner; });
  EXPECT_EQ(vk_virtualmem_getparentclass(arena), &owner);
  // The count holds the extra holders: this raises it to 1, the first free only lowers it to 0,
  // and the second releases the arena and calls the owner's function once.
  vk_virtualmem_addref(arena);
  vk_virtualmem_free(arena);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(vk_virtualmem_getref(arena), 0);
  vk_virtualmem_free(arena);
  EXPECT_EQ(released, 1);
}

}  // namespace
