// The short roads of the xarray against its general ones: appends into spare room and into the
// block's room against insertion at the end, and the free-list kinds' blocks made and released in
// one go against the links they must leave.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "core/vk_xarraycell.h"
#include "test_xarray_kinds.h"

namespace {

class XarrayPathsTest : public VkEngineTest {};

bool arraykind(int kind) { return kind <= vk_xarray_typefastarray; }

// ---- appends: the inline form and the room step against insertion at the count -----------

enum class twinop {
  append,      // a cells, one at a time
  eraseblock,  // c cells from a (kind 0 cuts its storage when much room is spare)
  purge,
  setcount,  // a cells
  deleteall,
  insertblock,  // c cells at a
  insertarray,  // c cells of another container at the end
};

struct twinstep {
  twinop what;
  int a, c;
};

const twinstep ktwinsteps[] = {
    {twinop::append, 300, 0}, {twinop::eraseblock, 0, 260},   {twinop::append, 90, 0},  {twinop::purge, 0, 0},
    {twinop::append, 400, 0}, {twinop::setcount, 12, 0},      {twinop::append, 700, 0}, {twinop::deleteall, 0, 0},
    {twinop::append, 200, 0}, {twinop::insertarray, 0, 45},   {twinop::append, 300, 0}, {twinop::insertblock, 7, 20},
    {twinop::append, 100, 0}, {twinop::eraseblock, 100, 900}, {twinop::append, 500, 0},
};

struct twin {
  vk_txarray *x;
  bool shortroad;  // appends through vk_xarray_insertcellend(nz), else insertion at the count
  int next = 0;    // the value the next new cell gets

  void *append(bool zero) {
    if (shortroad) return zero ? vk_xarray_insertcellend(x, VK_HERE) : vk_xarray_insertcellendnz(x, VK_HERE);
    int at = vk_xarray_getnbcell(x);
    return zero ? vk_xarray_insertcell(x, at, VK_HERE) : vk_xarray_insertcellnz(x, at, VK_HERE);
  }
  void apply(const twinstep &s, bool zero) {
    switch (s.what) {
      case twinop::append:
        for (int i = 0; i < s.a; i++) {
          char *c = static_cast<char *>(append(zero));
          ASSERT_NE(c, nullptr);
          if (zero) {
            for (int k = 0; k < x->size; k++) ASSERT_EQ(c[k], 0) << k;
          }
          // Stored as a user writes a cell: a cell of whole ints through int stores (which the
          // compiler may take for the container's own ints), any other through bytes.
          if (x->size % 4 == 0) {
            for (int k = 0; k < x->size / 4; k++) static_cast<int *>(static_cast<void *>(c))[k] = next + k;
          } else {
            memset(c, 0x5a, static_cast<size_t>(x->size));
            memcpy(c, &next, x->size < 4 ? static_cast<size_t>(x->size) : 4);
          }
          next++;
        }
        break;
      case twinop::eraseblock: {
        int n = vk_xarray_getnbcell(x) - s.a;
        vk_xarray_deleteblock(x, s.a, n < s.c ? n : s.c, VK_HERE);
        break;
      }
      case twinop::purge:
        vk_xarray_purge(x, VK_HERE);
        break;
      case twinop::setcount:
        vk_xarray_setnbcell(x, s.a, VK_HERE);
        break;
      case twinop::deleteall:
        vk_xarray_deleteall(x, VK_HERE);
        break;
      case twinop::insertblock:
        ASSERT_NE(vk_xarray_insertblock(x, s.a, s.c, VK_HERE), nullptr);
        break;
      case twinop::insertarray: {
        vk_txarray *src = vk_xarray_newfastarray(x->size, VK_HERE);
        vk_xarray_setnbcell(src, s.c, VK_HERE);
        vk_xarray_insertxarray(x, vk_xarray_getnbcell(x), src, VK_HERE);
        vk_xarray_free(src, VK_HERE);
        break;
      }
    }
  }
};

std::vector<char> cellsof(vk_txarray *x) {
  std::vector<char> out;
  if (arraykind(x->type)) {
    const char *c = static_cast<const char *>(vk_xarray_getptrcell(x));
    if (c) out.assign(c, c + static_cast<size_t>(vk_xarray_getnbcell(x)) * x->size);
    return out;
  }
  for (void *c = vk_xarray_getcellfirst(x, 0); c; c = vk_xarray_getnextcell(x, c))
    out.insert(out.end(), static_cast<char *>(c), static_cast<char *>(c) + x->size);
  return out;
}

// The spare cells of an array kind, between the count and the capacity.
std::vector<char> sparecellsof(vk_txarray *x) {
  const char *c = static_cast<const char *>(vk_xarray_getptrcell(x));
  if (c == nullptr) return {};
  return std::vector<char>(c + static_cast<size_t>(x->nbcell) * x->size,
                           c + static_cast<size_t>(x->array.nbcell) * x->size);
}

// Both twins after the same step: the same count and capacity, capacities that never count past
// the blocks under them (whose room may differ: it depends on where each block lies in the heap),
// and (when asked) the same cells, in debug mode the same fill of the spare cells as well.
void expecttwins(const twin &a, const twin &b, bool cells) {
  ASSERT_EQ(vk_xarray_getnbcell(a.x), vk_xarray_getnbcell(b.x));
  if (arraykind(a.x->type)) {
    ASSERT_EQ(a.x->array.nbcell, b.x->array.nbcell);
    for (const twin *t : {&a, &b}) {
      int room = t->x->array.pointer ? vk_mem_getsize(t->x->array.pointer) : 0;
      ASSERT_LE(int64_t{t->x->array.nbcell} * t->x->size, room);
    }
  }
  if (cells) {
    ASSERT_EQ(cellsof(a.x), cellsof(b.x));
    if (arraykind(a.x->type) && vk_sys_getdebugmode()) {
      ASSERT_EQ(sparecellsof(a.x), sparecellsof(b.x));
    }
  }
}

// Every append of the short road leaves what the general insertion leaves, cell for cell and step
// for step, across the changes of storage between them (cuts, purges, emptying, insertions that
// resize the block), over storage adopted from the caller and over cells of every width that the
// inline zeroing tells apart (to 32 bytes) and some beyond; in debug mode, where every growth
// takes the general road, the room the record keeps must follow the storage all the same.
TEST_F(XarrayPathsTest, AppendsMatchInsertionAtTheEnd) {
  for (int debug : {0, 1}) {
    for (int kind : kxarraykinds) {
      for (int size : {1, 3, 4, 6, 8, 12, 16, 20, 32, 36, 100}) {
        for (bool zero : {false, true}) {
          for (bool adopted : {false, true}) {
            // The free-list kinds only check that an append never takes the arrays' road: one pass
            // of two sizes does that (their appends walk the list, slow under the sanitizers).
            if (!arraykind(kind) && (adopted || debug || (size != 4 && size != 100))) continue;
            vk_sys_setdebugmode(debug);
            SCOPED_TRACE("kind " + std::to_string(kind) + " size " + std::to_string(size) + (zero ? " zeroed" : "") +
                         (adopted ? " adopted" : "") + " debug " + std::to_string(debug));
            twin fast{nullptr, true}, plain{nullptr, false};
            for (twin *t : {&fast, &plain}) {
              if (adopted) {
                // A block of the allocator handed over as the array's own storage, as the memory
                // files do with a buffer given to them.
                void *own = vk_mem_alloc(3 * size, VK_HERE);
                memset(own, 0x33, static_cast<size_t>(3 * size));
                t->x = vk_xarray_aquire(3, own, size, kind);
                t->x->flags &= ~vk_xarray_flagborrowed;
              } else {
                t->x = newxarrayofkind(kind, size);
              }
            }
            int stepno = 0;
            for (const twinstep &s : ktwinsteps) {
              SCOPED_TRACE("step " + std::to_string(stepno++));
              if (s.what == twinop::append) {
                for (int i = 0; i < s.a; i++) {
                  fast.apply({twinop::append, 1, 0}, zero);
                  plain.apply({twinop::append, 1, 0}, zero);
                  if (HasFatalFailure()) return;
                  expecttwins(fast, plain, i == s.a - 1);
                  if (HasFatalFailure()) return;
                }
                continue;
              }
              fast.apply(s, zero);
              plain.apply(s, zero);
              if (HasFatalFailure()) return;
              expecttwins(fast, plain, true);
              if (HasFatalFailure()) return;
            }
            vk_xarray_free(fast.x, VK_HERE);
            vk_xarray_free(plain.x, VK_HERE);
          }
        }
      }
    }
  }
  vk_sys_setdebugmode(0);
}

// What the heaps see of a container: its storage's place beside its record, the storage's room
// and its block's serial id counted from the record's, and the heaps' used bytes and blocks.
struct heapview {
  ptrdiff_t storage;  // from the record, 0 without storage
  int room, idfromrecord, used, usedblocks;
  bool operator==(const heapview &o) const {
    return storage == o.storage && room == o.room && idfromrecord == o.idfromrecord && used == o.used &&
           usedblocks == o.usedblocks;
  }
  std::string str() const {
    return "storage " + std::to_string(storage) + " room " + std::to_string(room) + " id " +
           std::to_string(idfromrecord) + " used " + std::to_string(used) + " in " + std::to_string(usedblocks);
  }
};

heapview viewof(vk_txarray *x) {
  heapview v{0, 0, 0, vk_lowmem_getused(), vk_lowmem_getnbusedblock()};
  if (void *s = x->array.pointer) {
    v.storage = static_cast<char *>(s) - reinterpret_cast<char *>(x);
    v.room = vk_mem_getsize(s);
    // A block of the heaps (the allocator's word in front of the storage is -1; a pool cell's is
    // its class) has its header in front of that word.
    int32_t word;
    memcpy(&word, static_cast<char *>(s) - 4, sizeof word);
    if (word == -1) v.idfromrecord = vk_lowmem_getheader(static_cast<char *>(s) - 4)->id - vk_lowmem_getheader(x)->id;
  }
  return v;
}

// An array's whole life from a cold start, once through the short roads (inline appends with their
// growth, the release of the only holder) and once through the general ones (insertion at the
// count; emptying and purging before the release), in turn over the same heaps: every append and
// the release ask the heaps for the same blocks in the same order, so the two lives leave the same
// trace, block for block, and the release callback finds the same heaps.
TEST_F(XarrayPathsTest, ShortRoadsAskTheHeapsWhatTheGeneralOnesAsk) {
  struct row {
    int kind, size, appends;
    bool nopools;
  };
  const row rows[] = {
      {vk_xarray_typefastarray, 4, 1000, false}, {vk_xarray_typearray, 4, 1000, false},
      {vk_xarray_typefastarray, 1, 3000, false}, {vk_xarray_typearray, 12, 700, false},
      {vk_xarray_typefastarray, 36, 400, false}, {vk_xarray_typearray, 100, 300, false},
      {vk_xarray_typefastarray, 600, 40, false}, {vk_xarray_typearray, 4, 1200, true},
      {vk_xarray_typefastarray, 20, 500, true},
  };
  static std::vector<int> *seen;  // the heaps' used blocks when the release callback runs
  auto release = [](void *) { seen->push_back(vk_lowmem_getnbusedblock()); };
  for (const row &r : rows) {
    SCOPED_TRACE("kind " + std::to_string(r.kind) + " size " + std::to_string(r.size) +
                 (r.nopools ? " without pools" : ""));
    if (r.nopools) vk_mem_nofreelist();
    std::vector<heapview> trace[2];
    std::vector<int> atrelease[2];
    for (int road = 0; road < 2; road++) {
      const bool shortroad = road == 0;
      seen = &atrelease[road];
      vk_txarray *x = newxarrayofkind(r.kind, r.size);
      // Any value of the owner's, here the record itself: the callback only counts the blocks.
      vk_xarray_setparentclass(x, x, release);
      trace[road].push_back(viewof(x));
      for (int i = 0; i < r.appends; i++) {
        const int capacity = x->array.nbcell;
        char *c = static_cast<char *>(shortroad ? vk_xarray_insertcellendnz(x, VK_HERE)
                                                : vk_xarray_insertcellnz(x, vk_xarray_getnbcell(x), VK_HERE));
        ASSERT_NE(c, nullptr);
        memset(c, i & 0xff, static_cast<size_t>(r.size));
        if (x->array.nbcell != capacity) trace[road].push_back(viewof(x));
      }
      if (!shortroad) {
        vk_xarray_deleteall(x, VK_HERE);
        vk_xarray_purge(x, VK_HERE);
      }
      vk_xarray_free(x, VK_HERE);
      trace[road].push_back({0, 0, 0, vk_lowmem_getused(), vk_lowmem_getnbusedblock()});
    }
    if (r.nopools) vk_mem_usefreelist();
    ASSERT_EQ(trace[0].size(), trace[1].size());
    for (size_t i = 0; i < trace[0].size(); i++)
      ASSERT_TRUE(trace[0][i] == trace[1][i]) << "growth " << i << ": " << trace[0][i].str() << " against "
                                              << trace[1][i].str();
    ASSERT_EQ(atrelease[0], atrelease[1]);
    ASSERT_EQ(atrelease[0].size(), 1u);
    // The storage is gone when the callback runs, the record not yet.
    EXPECT_EQ(atrelease[0][0], trace[0].back().usedblocks + 1);
  }
}

// Appends to no container give no cell, however many, and leave the thread's record that takes
// their count empty: a later append to no container, or to a new one, finds nothing there.
TEST_F(XarrayPathsTest, AppendsToNoContainerLeaveNothing) {
  const vk_txarray empty = {};
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 40; i++) {
      ASSERT_EQ(vk_xarray_insertcellendnz(nullptr, VK_HERE), nullptr);
      ASSERT_EQ(vk_xarray_insertcellend(nullptr, VK_HERE), nullptr);
    }
    EXPECT_EQ(memcmp(&vk_xarray_nullappend, &empty, sizeof empty), 0);
    vk_txarray *x = vk_xarray_newfastarray(4, VK_HERE);
    for (int i = 0; i < 20; i++) *static_cast<int *>(vk_xarray_insertcellendnz(x, VK_HERE)) = i;
    EXPECT_EQ(vk_xarray_getnbcell(x), 20);
    vk_xarray_free(x, VK_HERE);
  }
}

// ---- blocks of the free-list kinds -----------------------------------------------------

// The links of a free-list container, checked whole: every free cell is in freecells once, with
// both links agreeing, a reference count of -1 and a block of the container; every block counts
// its cells in use and stands in the list that fits its count; no free cell is lost.
void expectlinks(vk_txarray *x) {
  std::set<const vk_txarrayblock *> blocks;
  for (vk_tlisthandle *list : {&x->emptyblocks, &x->usedblocks}) {
    const vk_tlist *last = nullptr;
    for (vk_tlist *n = *list; n; n = n->next) {
      ASSERT_EQ(n->last.get(), last);
      const vk_txarrayblock *b = static_cast<const vk_txarrayblock *>(n->pointer.get());
      ASSERT_EQ(&b->node, n);
      ASSERT_TRUE(blocks.insert(b).second);
      ASSERT_EQ(b->count == 0, list == &x->emptyblocks);
      int inuse = 0;
      for (int i = 0; i < x->nbcellperblock; i++) {
        const vk_txarraycell *c =
            reinterpret_cast<const vk_txarraycell *>(b->cells.get() + i * (sizeof(vk_txarraycell) + x->size));
        ASSERT_EQ(c->block.get(), b);
        if (c->ref >= 0) inuse++;
      }
      ASSERT_EQ(inuse, b->count);
      last = n;
    }
  }
  int freecount = 0;
  const vk_tlist *last = nullptr;
  std::set<const vk_txarraycell *> seen;
  for (vk_tlist *n = x->freecells; n; n = n->next) {
    ASSERT_EQ(n->last.get(), last);
    const vk_txarraycell *c = static_cast<const vk_txarraycell *>(n->pointer.get());
    ASSERT_EQ(&c->node, n);
    ASSERT_EQ(c->ref, -1);
    ASSERT_TRUE(blocks.count(c->block.get()));
    ASSERT_TRUE(seen.insert(c).second);
    freecount++;
    last = n;
  }
  int inuse = 0;
  for (vk_tlist *n = x->cells; n; n = n->next) {
    ASSERT_GE(static_cast<const vk_txarraycell *>(n->pointer.get())->ref, 0);
    inuse++;
  }
  ASSERT_EQ(inuse, vk_xarray_getnbcell(x));
  ASSERT_EQ(freecount + inuse, static_cast<int>(blocks.size()) * x->nbcellperblock);
}

// Random takes, give-backs, extra references, purges and emptying: the links stay whole after
// every operation, with and without blocks in use when a purge runs.
TEST_F(XarrayPathsTest, FreeListLinksStayWholeThroughBlocksMadeAndReleased) {
  struct row {
    int kind, size, ops;
  };
  const row rows[] = {
      {vk_xarray_typefreelist, 3000, 1500},
      {vk_xarray_typedynamicfreelist, 4, 1500},
      {vk_xarray_typedynamicfreelist, 130, 800},
  };
  uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (const row &r : rows) {
    SCOPED_TRACE("kind " + std::to_string(r.kind) + " size " + std::to_string(r.size));
    vk_txarray *x = newxarrayofkind(r.kind, r.size);
    std::vector<void *> extra;  // cells holding an extra reference
    for (int i = 0; i < r.ops; i++) {
      int count = vk_xarray_getnbcell(x);
      int what = next(100);
      if (what < 45) {
        ASSERT_NE(vk_xarray_insertcell(x, next(count + 1), VK_HERE), nullptr);
      } else if (what < 50) {
        ASSERT_NE(vk_xarray_insertblock(x, next(count + 1), 1 + next(40), VK_HERE), nullptr);
      } else if (what < 85) {
        if (count) vk_xarray_deletecurrentcell(x, vk_xarray_getcell(x, next(count), 0), VK_HERE);
      } else if (what < 88) {
        if (count) {
          void *c = vk_xarray_getcell(x, next(count), 0);
          vk_xarray_currentcelladdref(x, c);
          extra.push_back(c);
        }
      } else if (what < 91) {
        // Only a cell still in use: a released one may have gone with its block.
        if (!extra.empty()) {
          if (vk_xarray_getcellindex(x, extra.back()) >= 0) vk_xarray_deletecurrentcell(x, extra.back(), VK_HERE);
          extra.pop_back();
        }
      } else if (what < 97) {
        vk_xarray_purge(x, VK_HERE);
      } else {
        vk_xarray_deleteall(x, VK_HERE);
        extra.clear();  // their extra references stay, the cells with them
        if (next(2)) vk_xarray_purge(x, VK_HERE);
      }
      expectlinks(x);
      if (HasFatalFailure()) return;
    }
    // Everything given back and purged leaves no block and no free cell.
    while (vk_xarray_getnbcell(x)) vk_xarray_deletecurrentcell(x, vk_xarray_getcellfirst(x, 0), VK_HERE);
    vk_xarray_purge(x, VK_HERE);
    EXPECT_EQ(x->freecells.get(), nullptr);
    EXPECT_EQ(x->emptyblocks.get(), nullptr);
    EXPECT_EQ(x->usedblocks.get(), nullptr);
    vk_xarray_free(x, VK_HERE);
  }
}

// A new block hands out its cells from the last to the first, and a purge of a container whose
// blocks are all empty leaves nothing free: the next take makes a new block.
TEST_F(XarrayPathsTest, NewBlockHandsOutItsLastCellFirst) {
  for (int kind : {vk_xarray_typefreelist, vk_xarray_typedynamicfreelist}) {
    for (int size : {4, 100, 3000}) {
      vk_txarray *x = newxarrayofkind(kind, size);
      const int stride = static_cast<int>(sizeof(vk_txarraycell)) + x->size;
      for (int round = 0; round < 2; round++) {
        std::vector<char *> cells;
        for (int i = 0; i < x->nbcellperblock; i++)
          cells.push_back(static_cast<char *>(vk_xarray_insertcellfirst(x, VK_HERE)));
        for (size_t i = 1; i < cells.size(); i++) ASSERT_EQ(cells[i - 1] - cells[i], stride) << kind << " " << size;
        const vk_txarrayblock *b = vk_xarray_cellheader(cells.back())->block;
        EXPECT_EQ(cells.back(), b->cells.get() + sizeof(vk_txarraycell)) << kind << " " << size;
        EXPECT_EQ(x->freecells.get(), nullptr);
        vk_xarray_deleteall(x, VK_HERE);
        vk_xarray_purge(x, VK_HERE);
        EXPECT_EQ(x->freecells.get(), nullptr);
        EXPECT_EQ(x->emptyblocks.get(), nullptr);
      }
      vk_xarray_free(x, VK_HERE);
    }
  }
}

}  // namespace
