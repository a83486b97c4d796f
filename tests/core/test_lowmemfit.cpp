// Tracked heaps under long random traffic: every allocation takes the block that a walk of the
// free lists picks (smallest fit, lowest address among equal sizes, primary heap first, first
// heap with a fit), and after every operation the heaps are tiled, their lists ordered and linked
// both ways, no two free blocks touch and every header carries the checksum of its 48 bytes.
// Also the ordered key set that the heaps keep their free blocks in, against std::set.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmem.h"
#include "core/vk_lowmemindex.h"
#include "core/vk_sys.h"

namespace {

class LowmemFitTest : public VkEngineTest {};

uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }

std::vector<vk_tlowmemheap *> allheaps() {
  std::vector<vk_tlowmemheap *> heaps;
  for (int i = 0; i < vk_lowmem_getnbheap(); i++) {
    void *h = nullptr;
    int size = 0;
    vk_lowmem_getheap(i, &h, &size);
    heaps.push_back(static_cast<vk_tlowmemheap *>(h));
  }
  return heaps;
}

// The best fit of one heap by a walk of its free list.
vk_tlowmemblock *walkfit(vk_tlowmemheap *h, uint32_t need) {
  vk_tlowmemblock *best = nullptr;
  for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext)
    if (b->size >= need && (best == nullptr || b->size < best->size)) best = b;
  return best;
}

// The block an allocation of size bytes must take; null when no heap has one that fits.
vk_tlowmemblock *expectedfit(int size) {
  uint32_t need = (static_cast<uint32_t>(size) + 52 + 3) & ~3u;
  if (vk_tlowmemheap *primary = vk_lowmem_getprimaryheap())
    if (vk_tlowmemblock *b = walkfit(primary, need)) return b;
  for (vk_tlowmemheap *h : allheaps())
    if (vk_tlowmemblock *b = walkfit(h, need)) return b;
  return nullptr;
}

void checkheaps() {
  for (vk_tlowmemheap *h : allheaps()) {
    // Tiling, physical links and checksums.
    int nbfree = 0;
    vk_tlowmemblock *prev = nullptr;
    uint8_t *at = bytes(h) + vk_lowmem_heapheadersize;
    for (vk_tlowmemblock *b = reinterpret_cast<vk_tlowmemblock *>(at); b; b = b->physnext) {
      ASSERT_EQ(bytes(b), at);
      ASSERT_EQ(b->physprev.get(), prev);
      ASSERT_EQ(b->crc, static_cast<uint32_t>(vk_dsp_getcrc(0, b, 48))) << "block id " << b->id;
      if (!b->used) {
        ASSERT_FALSE(prev && !prev->used) << "two free blocks touch";
        nbfree++;
      }
      at += b->size;
      prev = b;
    }
    ASSERT_EQ(at, bytes(h) + h->size);
    // The free list: every free block once, in ascending address order.
    int listed = 0;
    prev = nullptr;
    for (vk_tlowmemblock *b = h->freelist; b; prev = b, b = b->listnext, listed++) {
      ASSERT_EQ(b->used, 0u);
      ASSERT_EQ(b->listprev.get(), prev);
      if (prev) {
        ASSERT_LT(bytes(prev), bytes(b));
      }
    }
    ASSERT_EQ(listed, nbfree);
    prev = nullptr;
    for (vk_tlowmemblock *b = h->usedlist; b; prev = b, b = b->listnext) {
      ASSERT_EQ(b->used, 1u);
      ASSERT_EQ(b->listprev.get(), prev);
    }
  }
}

struct traffic {
  const char *name;
  int customheap;  // a heap of caller memory is added, and made the primary heap
  int debug;
  int rounds;
  int rises;  // at least this many times the free blocks go from a few to many
};

TEST_F(LowmemFitTest, AllocationsTakeTheBestFitUnderRandomTraffic) {
  const traffic cases[] = {
      {"main heap", 0, 0, 4000, 3},
      {"custom primary heap", 1, 0, 2400, 2},
      {"debug level 1", 0, 1, 1600, 1},
      {"debug level 2", 1, 2, 800, 1},
  };
  static uint8_t area[1 << 18];
  for (const traffic &t : cases) {
    SCOPED_TRACE(t.name);
    int heapsbefore = vk_lowmem_getnbheap();
    if (t.customheap) {
      vk_lowmem_addcustomheap(area, sizeof area);
      vk_lowmem_setprimaryheap(reinterpret_cast<vk_tlowmemheap *>(area));
    }
    vk_sys_setdebugmode(t.debug);
    std::vector<void *> live;
    int rises = 0;
    bool few = true;
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int round = 0; round < t.rounds; round++) {
      // Phases that fill the heaps with blocks and holes, and phases that drain them, so that the
      // number of free blocks rises and falls many times.
      bool filling = (round / 400) % 2 == 0;
      uint32_t r = next() % 16;
      if (live.empty() || (r < (filling ? 12u : 2u) && live.size() < 250)) {
        uint32_t kind = next() % 128;
        // Mostly small and medium sizes; now and then more than a heap holds, which adds a heap.
        int size = kind == 0 ? 3000000 + static_cast<int>(next() % 2000000)
                   : kind < 32 ? 600 + static_cast<int>(next() % 20000)
                               : 1 + static_cast<int>(next() % 600);
        vk_tlowmemblock *expected = expectedfit(size);
        int heaps = vk_lowmem_getnbheap();
        void *p = vk_lowmem_alloc(size, "fit.cpp", round);
        ASSERT_NE(p, nullptr);
        if (expected) {
          ASSERT_EQ(vk_lowmem_getheader(p), expected) << "round " << round << " size " << size;
        } else {
          ASSERT_EQ(vk_lowmem_getnbheap(), heaps + 1) << "round " << round;
          ASSERT_EQ(bytes(vk_lowmem_getheader(p)), bytes(allheaps().back()) + vk_lowmem_heapheadersize);
        }
        live.push_back(p);
      } else if (r < 14 || live.size() >= 250) {
        size_t i = next() % live.size();
        vk_lowmem_dealloc(live[i], "fit.cpp", round);
        live[i] = live.back();
        live.pop_back();
      } else {
        // Shrinks and growths in place next to free and used blocks, and moves.
        size_t i = next() % live.size();
        int size = vk_lowmem_getsize(live[i]);
        int to = r < 15 ? 1 + size / 2 + static_cast<int>(next() % 200) : size + 1 + static_cast<int>(next() % 3000);
        live[i] = vk_lowmem_realloc(live[i], to, "fit.cpp", round);
        ASSERT_GE(vk_lowmem_getsize(live[i]), to);
      }
      checkheaps();
      if (HasFatalFailure()) return;
      int nbfree = vk_lowmem_getnbfreeblock();
      if (few && nbfree > 40) rises++;
      if (nbfree > 40 || nbfree < 8) few = nbfree < 8;
    }
    EXPECT_GE(rises, t.rises);
    for (void *p : live) vk_lowmem_dealloc(p, VK_HERE);
    checkheaps();
    vk_sys_setdebugmode(0);
    // Added heaps went back with their last block; a custom heap stays, empty.
    EXPECT_EQ(vk_lowmem_getnbheap(), heapsbefore + t.customheap);
    if (t.customheap) {
      vk_lowmem_setprimaryheap(nullptr);
      EXPECT_EQ(vk_lowmem_getheapnbusedblock(heapsbefore), 0);
      EXPECT_EQ(vk_lowmem_getheapnbfreeblock(heapsbefore), 1);
      // The next case starts on fresh heaps, without the custom one.
      vk_test_stopandcheck(table);
      table = vk_test_start();
    }
  }
}

// Many free blocks of a few equal sizes between used ones: among equal sizes the lowest address
// goes first, and a block taken whole or split keeps the others in order.
TEST_F(LowmemFitTest, EqualSizesGoLowestAddressFirst) {
  std::vector<void *> blocks;
  for (int i = 0; i < 600; i++) blocks.push_back(vk_lowmem_alloc(100 + 40 * (i % 3), VK_HERE));
  for (int i = 0; i < 600; i += 2) {
    int k = (i * 37) % 600 & ~1;  // every even block once, in a scattered order
    vk_lowmem_dealloc(blocks[k], VK_HERE);
    blocks[k] = nullptr;
  }
  const int sizes[] = {100, 140, 180, 60, 120};
  for (int round = 0; round < 300; round++) {
    int size = sizes[round % 5];
    vk_tlowmemblock *expected = expectedfit(size);
    void *p = vk_lowmem_alloc(size, VK_HERE);
    ASSERT_EQ(vk_lowmem_getheader(p), expected) << "round " << round;
    blocks.push_back(p);
  }
  checkheaps();
  for (void *p : blocks)
    if (p) vk_lowmem_dealloc(p, VK_HERE);
  checkheaps();
}

// A block freed above a long stretch of used memory, in a heap with many free blocks: it joins
// the free list right after the free block nearest below the stretch, however far away that is.
TEST_F(LowmemFitTest, FreedBlockFindsItsFreeNeighbourAcrossAUsedStretch) {
  const int stretches[] = {200, 2000, 70000, 300000, 1200000, 2500000};
  for (int stretch : stretches) {
    SCOPED_TRACE(stretch);
    // Thirty holes of 152 bytes below the stretch: enough free blocks for the heap to index them.
    std::vector<void *> small;
    for (int i = 0; i < 60; i++) small.push_back(vk_lowmem_alloc(100, VK_HERE));
    for (int i = 0; i < 60; i += 2) vk_lowmem_dealloc(small[i], VK_HERE);
    void *used = vk_lowmem_alloc(stretch, VK_HERE);
    void *freed = vk_lowmem_alloc(200, VK_HERE);  // too large for a hole: above the stretch
    void *guard = vk_lowmem_alloc(200, VK_HERE);
    vk_tlowmemblock *b = vk_lowmem_getheader(freed);
    ASSERT_EQ(b->physprev.get(), vk_lowmem_getheader(used));
    ASSERT_EQ(b->physnext.get(), vk_lowmem_getheader(guard));
    vk_tlowmemblock *below = b->physprev;
    while (below && below->used) below = below->physprev;
    ASSERT_NE(below, nullptr);
    ASSERT_GT(bytes(b) - bytes(below), stretch);
    vk_lowmem_dealloc(freed, VK_HERE);
    EXPECT_EQ(b->used, 0u);
    EXPECT_EQ(b->listprev.get(), below);
    EXPECT_EQ(below->listnext.get(), b);
    checkheaps();
    for (void *p : {used, guard}) vk_lowmem_dealloc(p, VK_HERE);
    for (int i = 1; i < 60; i += 2) vk_lowmem_dealloc(small[i], VK_HERE);
    checkheaps();
    if (HasFatalFailure()) return;
  }
}

TEST(LowmemIndex, MatchesAnOrderedSet) {
  struct pattern {
    const char *name;
    int keys;       // insertions while growing
    int sizes;      // distinct high words
    int ascending;  // keys come in ascending order
  } patterns[] = {
      {"scattered", 3000, 50, 0},
      {"one size", 2000, 1, 0},
      {"ascending", 2500, 7, 1},
      {"few", 40, 5, 0},
  };
  for (const pattern &p : patterns) {
    SCOPED_TRACE(p.name);
    vk_tlowmemindex x = {};
    std::set<uint64_t> reference;
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, (seed >> 8); };
    uint64_t counter = 0;
    auto newkey = [&]() -> uint64_t {
      if (p.ascending) {
        counter++;
        return (static_cast<uint64_t>(56 + counter / 300) << 32) | (20 + 52 * counter);
      }
      return (static_cast<uint64_t>(56 + 4 * (next() % p.sizes)) << 32) | (20 + 4 * (next() % 1000000));
    };
    auto probe = [&](uint64_t key) {
      uint64_t found = 0;
      auto it = reference.lower_bound(key);
      int got = vk_lowmemindex_lowerbound(&x, key, &found);
      ASSERT_EQ(got, it != reference.end() ? 1 : 0) << key;
      if (got) {
        ASSERT_EQ(found, *it) << key;
      }
    };
    auto eraseany = [&] {
      auto it = reference.begin();
      std::advance(it, next() % reference.size());
      vk_lowmemindex_erase(&x, *it);
      vk_lowmemindex_erase(&x, *it + 1);  // a key that is not there: nothing happens
      reference.erase(it);
    };
    // Growing, with some keys going on the way; then draining in a scattered order.
    for (int step = 0; step < p.keys; step++) {
      if (next() % 4 != 0 || reference.empty()) {
        uint64_t key = newkey();
        if (reference.insert(key).second) vk_lowmemindex_insert(&x, key);
      } else {
        eraseany();
      }
      probe(newkey());
      if (!reference.empty()) {
        probe(*reference.begin());
        probe(*reference.rbegin() + 1);
      }
      if (HasFatalFailure()) return;
    }
    ASSERT_EQ(x.off, 0);
    ASSERT_EQ(vk_lowmemindex_count(&x), static_cast<int>(reference.size()));
    while (!reference.empty()) {
      eraseany();
      probe(newkey());
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(vk_lowmemindex_count(&x), 0);
    vk_lowmemindex_free(&x);
  }
}

}  // namespace

// The same set spread over bins by size: keys of one size in a short array or, past its length,
// in an index of their own and back; sizes in the bins of one size each and in the bins of a
// range; lookups that land in an empty bin, in a bin whose keys all lie below, or past every bin.
TEST(LowmembinsTest, MatchesAnOrderedSet) {
  struct pattern {
    const char *name;
    int keys;                // operations while growing
    uint32_t sizefrom, sizes, sizestep;  // high words: sizefrom + sizestep * (0 .. sizes - 1)
  } patterns[] = {
      {"heap sizes", 4000, 56, 5000, 4},
      {"one size, past the short array", 3000, 120, 1, 4},
      {"two sizes in one ranged bin", 3000, 5000, 2, 1},
      {"ranged sizes", 3000, 4000, 200000, 7},
      {"largest sizes", 1500, 0x7fffff00u, 64, 0x1000000u},
      {"few", 60, 56, 6, 4},
  };
  for (const pattern &p : patterns) {
    SCOPED_TRACE(p.name);
    vk_tlowmembins x = {};
    std::set<uint64_t> reference;
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, (seed >> 8); };
    auto newkey = [&]() -> uint64_t {
      uint32_t size = p.sizefrom + p.sizestep * (next() % p.sizes);
      return (static_cast<uint64_t>(size) << 32) | (20 + 4 * (next() % 1000000));
    };
    auto probe = [&](uint64_t key) {
      uint64_t found = 0;
      auto it = reference.lower_bound(key);
      int got = vk_lowmembins_lowerbound(&x, key, &found);
      ASSERT_EQ(got, it != reference.end() ? 1 : 0) << std::hex << key;
      if (got) {
        ASSERT_EQ(found, *it) << std::hex << key;
      }
    };
    auto eraseany = [&] {
      auto it = reference.begin();
      std::advance(it, next() % reference.size());
      vk_lowmembins_erase(&x, *it);
      vk_lowmembins_erase(&x, *it + 1);  // a key that is not there: nothing happens
      reference.erase(it);
    };
    // A key replaced by another: of the same size at another address, of a size a few steps
    // away at a nearby address (the same bin or the next, the same place among its keys or
    // not), or any. Drawn apart from the other steps, which go on as they would without them.
    uint32_t otherseed = 3;
    auto other = [&otherseed] { return otherseed = otherseed * 1103515245u + 12345u, (otherseed >> 8); };
    auto replaceany = [&] {
      if (reference.empty() || other() % 4 != 0) return;
      auto it = reference.begin();
      std::advance(it, other() % reference.size());
      const uint64_t old = *it;
      const uint32_t size = static_cast<uint32_t>(old >> 32), offset = static_cast<uint32_t>(old);
      uint64_t key;
      switch (other() % 3) {
        case 0:
          key = (old & ~uint64_t{0xffffffff}) | (20 + 4 * (other() % 1000000));
          break;
        case 1: {
          uint32_t steps = other() % 4;
          uint32_t to = other() % 2 && size >= p.sizefrom + steps * p.sizestep ? size - steps * p.sizestep
                                                                              : size + steps * p.sizestep;
          key = (static_cast<uint64_t>(to) << 32) | (offset + 4 * (other() % 64));
          break;
        }
        default:
          key = (static_cast<uint64_t>(p.sizefrom + p.sizestep * (other() % p.sizes)) << 32) |
                (20 + 4 * (other() % 1000000));
      }
      if (reference.count(key)) return;
      vk_lowmembins_replace(&x, old, key);
      reference.erase(it);
      reference.insert(key);
    };
    auto probeall = [&] {
      replaceany();
      probe(newkey());
      probe(newkey() & ~uint64_t{0xffffffff});  // the lowest address of a size
      probe(newkey() | 0xffffffffu);            // above every address of a size
      if (!reference.empty()) {
        probe(*reference.begin());
        probe(*reference.rbegin());
        probe(*reference.rbegin() + 1);
      }
    };
    for (int round = 0; round < 2; round++) {
      // Growing, with some keys going on the way; then draining in a scattered order. The second
      // round runs on the memory the first one left.
      for (int step = 0; step < p.keys; step++) {
        if (next() % 4 != 0 || reference.empty()) {
          uint64_t key = newkey();
          if (reference.insert(key).second) vk_lowmembins_insert(&x, key);
        } else {
          eraseany();
        }
        probeall();
        if (HasFatalFailure()) return;
      }
      ASSERT_EQ(x.off, 0);
      ASSERT_EQ(vk_lowmembins_count(&x), static_cast<int>(reference.size()));
      if (round == 0) {
        while (!reference.empty()) {
          eraseany();
          probeall();
          if (HasFatalFailure()) return;
        }
      } else {
        vk_lowmembins_clear(&x);
        reference.clear();
        probeall();
      }
      EXPECT_EQ(vk_lowmembins_count(&x), 0);
    }
    vk_lowmembins_free(&x);
  }
}

// Several sets side by side, as the heaps keep them: their bins' arrays grow, shrink back and go
// in turns, one set at a time freed and started again while the others hold their keys, and all
// of them freed and started again between rounds. Each set stays what its own ordered set is.
TEST(LowmembinsTest, SetsSideBySideMatchOrderedSets) {
  struct pattern {
    const char *name;
    int sets;
    int steps;                           // operations per round
    uint32_t sizefrom, sizes, sizestep;  // high words: sizefrom + sizestep * (0 .. sizes - 1)
    int restartevery;                    // a set is freed and started again every this many steps
  } patterns[] = {
      {"many short arrays", 4, 8000, 56, 900, 4, 1500},
      {"arrays past their length and back", 3, 9000, 120, 5, 4, 2500},
      {"ranged bins", 5, 6000, 4000, 300000, 7, 700},
      {"one set", 1, 3000, 56, 40, 4, 1000},
  };
  for (const pattern &p : patterns) {
    SCOPED_TRACE(p.name);
    std::vector<vk_tlowmembins> sets(static_cast<size_t>(p.sets));
    std::vector<std::set<uint64_t>> references(static_cast<size_t>(p.sets));
    uint32_t seed = 5;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, (seed >> 8); };
    auto newkey = [&]() -> uint64_t {
      uint32_t size = p.sizefrom + p.sizestep * (next() % p.sizes);
      return (static_cast<uint64_t>(size) << 32) | (20 + 4 * (next() % 1000000));
    };
    auto check = [&](size_t k, uint64_t key) {
      uint64_t found = 0;
      auto it = references[k].lower_bound(key);
      int got = vk_lowmembins_lowerbound(&sets[k], key, &found);
      ASSERT_EQ(got, it != references[k].end() ? 1 : 0) << k << " " << std::hex << key;
      if (got) {
        ASSERT_EQ(found, *it) << k << " " << std::hex << key;
      }
    };
    auto checkall = [&](size_t k) {
      ASSERT_EQ(sets[k].off, 0);
      ASSERT_EQ(vk_lowmembins_count(&sets[k]), static_cast<int>(references[k].size()));
      for (uint64_t key : references[k]) {
        check(k, key);
        if (::testing::Test::HasFatalFailure()) return;
      }
    };
    auto erase = [&](size_t k) {
      auto it = references[k].begin();
      std::advance(it, next() % references[k].size());
      vk_lowmembins_erase(&sets[k], *it);
      references[k].erase(it);
    };
    for (int round = 0; round < 2; round++) {
      for (vk_tlowmembins &x : sets) x = vk_tlowmembins{};
      for (auto &r : references) r.clear();
      for (int step = 0; step < p.steps; step++) {
        size_t k = next() % sets.size();
        // Each set fills while the step's count is in the first half of its own cycle and
        // drains in the second, so that arrays grow and shrink at different times in each.
        bool filling = ((step + 600 * static_cast<int>(k)) / 1200) % 2 == 0;
        if (references[k].empty() || next() % 8 < (filling ? 6u : 1u)) {
          uint64_t key = newkey();
          if (references[k].insert(key).second) vk_lowmembins_insert(&sets[k], key);
        } else {
          erase(k);
        }
        check(k, newkey());
        if (step % p.restartevery == p.restartevery - 1) {
          size_t j = next() % sets.size();
          checkall(j);
          vk_lowmembins_free(&sets[j]);
          references[j].clear();
        }
        if (HasFatalFailure()) return;
      }
      for (size_t k = 0; k < sets.size(); k++) {
        checkall(k);
        if (HasFatalFailure()) return;
      }
      // Drained in turns, then freed.
      for (bool any = true; any;) {
        any = false;
        for (size_t k = 0; k < sets.size(); k++)
          if (!references[k].empty()) {
            erase(k);
            check(k, newkey());
            any = true;
          }
        if (HasFatalFailure()) return;
      }
      for (vk_tlowmembins &x : sets) {
        EXPECT_EQ(vk_lowmembins_count(&x), 0);
        vk_lowmembins_free(&x);
      }
    }
  }
}

// The same random traffic on heaps that walk their lists and on heaps with their tables beside
// them, scanned 8, 4 and 1 entries at a time (as far as the processor allows): every block lands
// at the same place, the figures agree at every step, and a heap of caller memory (at the same
// address in every run) ends up the same to the byte.
namespace walkonly {

struct run {
  std::vector<uint64_t> places;   // heap position and offset of every block handed out
  std::vector<int> figures;       // the statistics after every step
  std::vector<uint32_t> areacrcs;  // the caller heap's bytes now and then
  std::vector<uint8_t> area;      // and at the end
  int rises = 0, falls = 0;       // the caller heap's free blocks going past 40 and under 12
};

struct traffic {
  const char *name;
  int debug;
  int rounds;
  int seed;
};

uint64_t placeof(void *p) {
  std::vector<vk_tlowmemheap *> heaps = allheaps();
  for (size_t i = 0; i < heaps.size(); i++) {
    uint8_t *start = bytes(heaps[i]);
    if (bytes(p) > start && bytes(p) < start + heaps[i]->size)
      return (static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(bytes(p) - start);
  }
  return ~uint64_t{0};
}

alignas(16) uint8_t g_area[1 << 19];

// The heaps as a test starts them, walking their lists only or with the tables beside them, the
// scans at the given width, and the area as the primary heap at the given debug level; stop gives
// back the blocks left, checks the heaps and puts back what was changed.
struct areaheaps {
  int width;
  vk_texternplugin *table;
  int custom;  // the area's heap
  areaheaps(int walkonly, int lanes, int debug) {
    width = vk_lowmem_setscanwidth(lanes);
    vk_lowmem_setwalkonly(walkonly);
    table = vk_test_start();
    vk_lowmem_setwalkonly(0);
    vk_lowmem_addcustomheap(g_area, sizeof g_area);
    custom = vk_lowmem_getnbheap() - 1;
    vk_lowmem_setprimaryheap(reinterpret_cast<vk_tlowmemheap *>(g_area));
    vk_sys_setdebugmode(debug);
  }
  void stop(const std::vector<void *> &live) {
    for (void *p : live) vk_lowmem_dealloc(p, VK_HERE);
    vk_sys_setdebugmode(0);
    vk_lowmem_setprimaryheap(nullptr);
    vk_test_stopandcheck(table);
    vk_lowmem_setscanwidth(width);
  }
};

run play(const traffic &t, int walkonly, int lanes) {
  run out;
  areaheaps heaps(walkonly, lanes, t.debug);
  const int custom = heaps.custom;
  // A few sizes that come back again and again (equal sizes, exact fits), and any size.
  const int common[] = {1, 24, 48, 100, 100, 140, 500, 1000, 2900};
  uint32_t seed = static_cast<uint32_t>(t.seed);
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  std::vector<void *> live;
  bool many = false;
  for (int round = 0; round < t.rounds; round++) {
    bool filling = (round / 300) % 2 == 0;
    uint32_t r = next() % 16;
    if (live.empty() || (r < (filling ? 11u : 1u) && live.size() < 400)) {
      uint32_t kind = next() % 64;
      int size = kind == 0 ? 40000 + static_cast<int>(next() % 300000)
                 : kind < 40 ? common[next() % 9]
                             : 1 + static_cast<int>(next() % 4000);
      void *p = vk_lowmem_alloc(size, "walk.cpp", round);
      out.places.push_back(placeof(p));
      live.push_back(p);
    } else if (r < 14) {
      size_t i = next() % live.size();
      vk_lowmem_dealloc(live[i], "walk.cpp", round);
      live[i] = live.back();
      live.pop_back();
    } else {
      size_t i = next() % live.size();
      int size = vk_lowmem_getsize(live[i]);
      int to = r < 15 ? 1 + size / 2 + static_cast<int>(next() % 100) : size + 1 + static_cast<int>(next() % 2000);
      live[i] = vk_lowmem_realloc(live[i], to, "walk.cpp", round);
      out.places.push_back(placeof(live[i]));
    }
    int nbfree = vk_lowmem_getheapnbfreeblock(custom);
    for (int v : {vk_lowmem_getnbheap(), vk_lowmem_getfree(), vk_lowmem_getlargest(), vk_lowmem_getused(),
                  vk_lowmem_getnbusedblock(), vk_lowmem_getnbfreeblock(), vk_lowmem_getmaxused(), nbfree,
                  vk_lowmem_getheaplargest(custom), vk_lowmem_getblockid(0)})
      out.figures.push_back(v);
    if (!many && nbfree > 40) out.rises++;
    if (many && nbfree < 12) out.falls++;
    if (nbfree > 40 || nbfree < 12) many = nbfree > 40;
    if (round % 50 == 0) out.areacrcs.push_back(static_cast<uint32_t>(vk_dsp_getcrc(0, g_area, sizeof g_area)));
  }
  out.area.assign(g_area, g_area + sizeof g_area);
  heaps.stop(live);
  return out;
}

TEST(LowmemWalkOnly, TablesBesideTheHeapsGiveWhatTheWalksGive) {
  const traffic cases[] = {
      {"debug level 0", 0, 6000, 11},
      {"debug level 0, other traffic", 0, 6000, 4242},
      {"debug level 1", 1, 4200, 77},
  };
  for (const traffic &t : cases) {
    SCOPED_TRACE(t.name);
    run walked = play(t, 1, 8);
    for (int lanes : {8, 4, 1}) {
      SCOPED_TRACE(lanes);
      run tabled = play(t, 0, lanes);
      EXPECT_GE(tabled.rises, 3) << "the free blocks must become many and few again, more than once";
      EXPECT_GE(tabled.falls, 3);
      ASSERT_EQ(walked.places.size(), tabled.places.size());
      for (size_t i = 0; i < walked.places.size(); i++)
        ASSERT_EQ(walked.places[i], tabled.places[i]) << "block " << i;
      ASSERT_EQ(walked.figures.size(), tabled.figures.size());
      for (size_t i = 0; i < walked.figures.size(); i++)
        ASSERT_EQ(walked.figures[i], tabled.figures[i]) << "round " << i / 10 << " figure " << i % 10;
      EXPECT_EQ(walked.areacrcs, tabled.areacrcs);
      EXPECT_TRUE(walked.area == tabled.area) << "the caller heap's bytes";
    }
  }
}

// Arrays that grow in place into the free block after each of them, among few free blocks (the
// short arrays) and among many (the index), against the same growths on heaps that walk their
// lists: every array stays where it is or moves to the same place, the free blocks' figures agree
// after every growth, every header carries the checksum of its bytes, and the caller heap ends up
// the same to the byte (the bytes each growth takes are filled).
struct growths {
  std::vector<uint64_t> places;
  std::vector<int> figures;
  std::vector<uint8_t> area;
  int inplace = 0;  // growths that kept the array in place with a free block after it
};

growths grow(int arrays, int debug, int walkonly, int lanes) {
  growths out;
  areaheaps heaps(walkonly, lanes, debug);
  const int custom = heaps.custom;
  // Arrays with a gap after each, the gaps then freed; the last array has the heap's rest after it.
  std::vector<void *> live, gaps;
  for (int i = 0; i < arrays; i++) {
    live.push_back(vk_lowmem_alloc(16 + i % 7 * 12, "grow.cpp", i));
    gaps.push_back(vk_lowmem_alloc(300 + i % 5 * 500, "grow.cpp", i));
  }
  for (void *p : gaps) vk_lowmem_dealloc(p, "grow.cpp", 0);
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int round = 0; round < 30 * arrays; round++) {
    size_t i = next() % live.size();
    int size = vk_lowmem_getsize(live[i]);
    // Mostly a little more (the free block after it keeps a rest), now and then the whole of it or
    // more (it moves).
    int to = size + 1 + static_cast<int>(next() % 16 == 0 ? next() % 3000 : next() % 120);
    void *p = vk_lowmem_realloc(live[i], to, "grow.cpp", round);
    vk_tlowmemblock *b = vk_lowmem_getheader(p);
    if (p == live[i] && b->physnext && !b->physnext->used) out.inplace++;
    memset(static_cast<uint8_t *>(p) + size, round & 0xff, to - size);
    live[i] = p;
    out.places.push_back(placeof(p));
    for (int v : {vk_lowmem_getheapnbfreeblock(custom), vk_lowmem_getheaplargest(custom), vk_lowmem_getheapfree(custom),
                  vk_lowmem_getmaxused()})
      out.figures.push_back(v);
    if (round % 40 == 0) checkheaps();
  }
  checkheaps();
  out.area.assign(g_area, g_area + sizeof g_area);
  heaps.stop(live);
  return out;
}

TEST(LowmemWalkOnly, GrowthsInPlaceGiveWhatTheWalksGive) {
  const struct {
    const char *name;
    int arrays;  // 20: the short arrays hold the free blocks; 120: the index does
    int debug;
  } cases[] = {{"few free blocks", 20, 0}, {"many free blocks", 120, 0}, {"many, debug level 1", 120, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    growths walked = grow(c.arrays, c.debug, 1, 8);
    if (HasFatalFailure()) return;
    EXPECT_GE(walked.inplace, 10 * c.arrays) << "a third of the growths keep their place and a free rest after them";
    for (int lanes : {8, 4, 1}) {
      SCOPED_TRACE(lanes);
      growths tabled = grow(c.arrays, c.debug, 0, lanes);
      if (HasFatalFailure()) return;
      EXPECT_EQ(walked.inplace, tabled.inplace);
      ASSERT_EQ(walked.places.size(), tabled.places.size());
      for (size_t i = 0; i < walked.places.size(); i++) ASSERT_EQ(walked.places[i], tabled.places[i]) << "growth " << i;
      ASSERT_EQ(walked.figures.size(), tabled.figures.size());
      for (size_t i = 0; i < walked.figures.size(); i++)
        ASSERT_EQ(walked.figures[i], tabled.figures[i]) << "growth " << i / 4 << " figure " << i % 4;
      EXPECT_TRUE(walked.area == tabled.area) << "the caller heap's bytes";
    }
  }
}

}  // namespace walkonly
