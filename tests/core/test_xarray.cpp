// The xarray container: one table of operations run against every kind and checked against a
// plain vector after each step, then the growth rules, references, blocks and adopted memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "test_xarray_kinds.h"

namespace {

class XarrayTest : public VkEngineTest {};

const auto &kkinds = kxarraykinds;
vk_txarray *newkind(int kind, int size) { return newxarrayofkind(kind, size); }

bool freelistkind(int kind) { return kind >= vk_xarray_typefreelist; }

// ---- the shared table of operations ----------------------------------------------------

enum class op {
  append,        // a: how many cells, values from b up
  insert,        // one cell at a holding b (null expected when a is out of range: c = 1)
  insertblock,   // a: index, c: count, values from b up
  insertnext,    // one cell holding b after cell a
  insertbefore,  // one cell holding b before cell a
  erase,         // cell a
  eraseblock,    // c cells from a
  erasecurrent,  // cell a, by its address
  erasefirst,
  eraseend,
  setcount,      // a cells; new ones are zero
  grow,          // dynamicgetcell of index a, stores b there
  purge,
  deleteall,
};

struct step {
  op what;
  int a, b, c;
};

struct scenario {
  const char *name;
  std::vector<step> steps;
};

const scenario kscenarios[] = {
    {"appendthroughreserve", {{op::append, 40, 1, 0}, {op::append, 600, 100, 0}}},
    {"insertfrontmiddleend",
     {{op::insert, 0, 5, 0}, {op::insert, 0, 4, 0}, {op::insert, 2, 9, 0}, {op::insert, 1, 7, 0},
      {op::insert, 4, 8, 0}}},
    {"insertoutsiderange",
     {{op::append, 3, 1, 0}, {op::insert, 4, 50, 1}, {op::insert, -1, 51, 1}, {op::insert, 3, 52, 0}}},
    {"blocks",
     {{op::insertblock, 0, 10, 3}, {op::insertblock, 3, 20, 2}, {op::insertblock, 1, 30, 4},
      {op::eraseblock, 2, 0, 5}, {op::eraseblock, 0, 0, 1}, {op::eraseblock, 3, 0, 9}}},
    {"besidecells",
     {{op::append, 4, 1, 0}, {op::insertnext, 0, 90, 0}, {op::insertnext, 4, 91, 0}, {op::insertbefore, 0, 92, 0},
      {op::insertbefore, 3, 93, 0}}},
    {"deletions",
     {{op::append, 70, 1, 0}, {op::erase, 0, 0, 0}, {op::erase, 68, 0, 0}, {op::erase, 30, 0, 0},
      {op::erase, 67, 0, 0}, {op::erasecurrent, 10, 0, 0}, {op::erasefirst, 0, 0, 0}, {op::eraseend, 0, 0, 0},
      {op::eraseblock, 5, 0, 50}, {op::purge, 0, 0, 0}, {op::append, 5, 200, 0}}},
    {"countchanges",
     {{op::setcount, 20, 0, 0}, {op::append, 3, 7, 0}, {op::setcount, 5, 0, 0}, {op::setcount, 5, 0, 0},
      {op::setcount, -1, 0, 0}, {op::grow, 9, 77, 0}, {op::grow, 2, 78, 0}, {op::setcount, 0, 0, 0}}},
    {"emptyandrefill",
     {{op::append, 100, 1, 0}, {op::deleteall, 0, 0, 0}, {op::append, 20, 500, 0}, {op::deleteall, 0, 0, 0},
      {op::deleteall, 0, 0, 0}, {op::purge, 0, 0, 0}, {op::insert, 0, 3, 0}}},
    {"churn",
     {{op::append, 50, 1, 0}, {op::eraseblock, 0, 0, 25}, {op::append, 50, 300, 0}, {op::eraseblock, 10, 0, 60},
      {op::insertblock, 5, 900, 33}, {op::erase, 0, 0, 0}, {op::purge, 0, 0, 0}}},
};

void setvalue(void *cell, int value) { memcpy(cell, &value, sizeof value); }
int value(const void *cell) {
  int v;
  memcpy(&v, cell, sizeof v);
  return v;
}

void apply(vk_txarray *x, std::vector<int> &model, const step &s) {
  int count = static_cast<int>(model.size());
  switch (s.what) {
    case op::append:
      for (int i = 0; i < s.a; i++) {
        setvalue(vk_xarray_insertcellend(x, VK_HERE), s.b + i);
        model.push_back(s.b + i);
      }
      break;
    case op::insert: {
      void *cell = vk_xarray_insertcell(x, s.a, VK_HERE);
      if (s.c) {
        EXPECT_EQ(cell, nullptr);
        break;
      }
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(value(cell), 0);
      setvalue(cell, s.b);
      model.insert(model.begin() + s.a, s.b);
      break;
    }
    case op::insertblock: {
      char *first = static_cast<char *>(vk_xarray_insertblock(x, s.a, s.c, VK_HERE));
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first, vk_xarray_getcell(x, s.a, 0));
      for (int k = 0; k < s.c; k++) {
        EXPECT_EQ(vk_xarray_getcellint(x, s.a + k, 0), 0);
        vk_xarray_setcellint(x, s.a + k, 0, s.b + k);
        model.insert(model.begin() + s.a + k, s.b + k);
      }
      break;
    }
    case op::insertnext:
    case op::insertbefore: {
      void *at = vk_xarray_getcell(x, s.a, 0);
      void *cell = s.what == op::insertnext ? vk_xarray_insertnextcurrentcell(x, at, VK_HERE)
                                            : vk_xarray_insertlastcurrentcell(x, at, VK_HERE);
      ASSERT_NE(cell, nullptr);
      setvalue(cell, s.b);
      model.insert(model.begin() + s.a + (s.what == op::insertnext ? 1 : 0), s.b);
      break;
    }
    case op::erase:
      vk_xarray_deletecell(x, s.a, VK_HERE);
      if (s.a >= 0 && s.a < count) model.erase(model.begin() + s.a);
      break;
    case op::eraseblock:
      vk_xarray_deleteblock(x, s.a, s.c, VK_HERE);
      if (s.a >= 0 && s.c >= 1 && s.a + s.c <= count) model.erase(model.begin() + s.a, model.begin() + s.a + s.c);
      break;
    case op::erasecurrent:
      vk_xarray_deletecurrentcell(x, vk_xarray_getcell(x, s.a, 0), VK_HERE);
      model.erase(model.begin() + s.a);
      break;
    case op::erasefirst:
      vk_xarray_deletecellfirst(x, VK_HERE);
      model.erase(model.begin());
      break;
    case op::eraseend:
      vk_xarray_deletecellend(x, VK_HERE);
      model.pop_back();
      break;
    case op::setcount:
      vk_xarray_setnbcell(x, s.a, VK_HERE);
      if (s.a >= 0) model.resize(s.a, 0);
      break;
    case op::grow: {
      void *cell = vk_xarray_dynamicgetcell(x, s.a, 0, VK_HERE);
      ASSERT_NE(cell, nullptr);
      if (s.a >= count) {
        EXPECT_EQ(value(cell), 0);
      }
      setvalue(cell, s.b);
      if (s.a >= count) model.resize(s.a + 1, 0);
      model[s.a] = s.b;
      break;
    }
    case op::purge:
      vk_xarray_purge(x, VK_HERE);
      break;
    case op::deleteall:
      vk_xarray_deleteall(x, VK_HERE);
      model.clear();
      break;
  }
}

// Every way of reaching the cells agrees with the model.
void expectcontents(vk_txarray *x, const std::vector<int> &model) {
  int n = static_cast<int>(model.size());
  ASSERT_EQ(vk_xarray_getnbcell(x), n);
  std::vector<int> byindex, forward, backward;
  for (int i = 0; i < n; i++) {
    void *cell = vk_xarray_getcell(x, i, 0);
    ASSERT_NE(cell, nullptr);
    byindex.push_back(value(cell));
    EXPECT_EQ(vk_xarray_getcellindex(x, cell), i);
  }
  for (void *c = vk_xarray_getcellfirst(x, 0); c; c = vk_xarray_getnextcell(x, c)) forward.push_back(value(c));
  for (void *c = vk_xarray_getcellend(x, 0); c; c = vk_xarray_getlastcell(x, c)) backward.insert(backward.begin(), value(c));
  EXPECT_EQ(byindex, model);
  EXPECT_EQ(forward, model);
  EXPECT_EQ(backward, model);
  EXPECT_EQ(vk_xarray_getcell(x, n, 0), nullptr);
  EXPECT_EQ(vk_xarray_getcell(x, -1, 0), nullptr);
  if (n == 0) {
    EXPECT_EQ(vk_xarray_getcellfirst(x, 0), nullptr);
    EXPECT_EQ(vk_xarray_getcellend(x, 0), nullptr);
  }
  if (vk_xarray_gettype(x) <= vk_xarray_typefastarray) {
    EXPECT_GE(x->array.nbcell, n);
    // The whole run read as one plain array agrees too.
    const int *run = static_cast<const int *>(vk_xarray_getcellrange(x, 0, n));
    if (n > 0) {
      ASSERT_NE(run, nullptr);
      EXPECT_EQ(std::vector<int>(run, run + n), model);
    }
  } else {
    EXPECT_EQ(vk_xarray_getcellrange(x, 0, n), nullptr);
  }
  EXPECT_EQ(vk_xarray_getcellrange(x, 0, n + 1), nullptr);
}

// One test over every kind and scenario: each test brackets itself with a driver start, which
// is costly under the emulator.
TEST_F(XarrayTest, EveryKindMatchesVectorAfterEveryStep) {
  for (int kind : kkinds) {
    for (const scenario &sc : kscenarios) {
      for (int debug : {0, 1}) {
        vk_sys_setdebugmode(debug);
        vk_txarray *x = newkind(kind, 4);
        ASSERT_NE(x, nullptr);
        std::vector<int> model;
        // Addresses of cells by value: in the free-list kinds a cell never moves while it lives.
        std::map<int, void *> where;
        int stepno = 0;
        for (const step &s : sc.steps) {
          SCOPED_TRACE("kind " + std::to_string(kind) + " " + sc.name + " debug " + std::to_string(debug) + " step " +
                       std::to_string(stepno++));
          apply(x, model, s);
          expectcontents(x, model);
          if (HasFatalFailure()) return;
          if (freelistkind(kind)) {
            std::map<int, void *> now;
            std::map<int, int> seen;
            for (void *c = vk_xarray_getcellfirst(x, 0); c; c = vk_xarray_getnextcell(x, c)) {
              now[value(c)] = c;
              seen[value(c)]++;
            }
            for (auto &kv : now) {
              if (seen[kv.first] == 1 && where.count(kv.first)) {
                EXPECT_EQ(where[kv.first], kv.second) << "cell " << kv.first << " moved";
              }
            }
            where = now;
          }
        }
        vk_xarray_free(x, VK_HERE);
      }
    }
  }
  vk_sys_setdebugmode(0);
}

// ---- creation and growth ---------------------------------------------------------------

TEST_F(XarrayTest, CreationSizesAndBlocks) {
  struct {
    int kind, size, cellsize, perblock;
  } cases[] = {
      {vk_xarray_typefreelist, 6, 8, 8192},  {vk_xarray_typefreelist, 3000, 3000, 32},
      {vk_xarray_typefreelist, 2048, 2048, 32}, {vk_xarray_typefreelist, 2049, 2052, 32},
      {vk_xarray_typedynamicfreelist, 5, 8, 16}, {vk_xarray_typearray, 6, 6, 0},
      {vk_xarray_typefastarray, 3, 3, 0},
  };
  for (auto &c : cases) {
    vk_txarray *x = newkind(c.kind, c.size);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(vk_xarray_gettype(x), c.kind);
    EXPECT_EQ(vk_xarray_getsize(x), c.cellsize) << c.size;
    EXPECT_EQ(x->nbcellperblock, c.perblock) << c.size;
    EXPECT_EQ(vk_xarray_getnbcell(x), 0);
    EXPECT_EQ(vk_xarray_getptrcell(x), nullptr);
    vk_xarray_free(x, VK_HERE);
  }
  for (int kind : kkinds) {
    EXPECT_EQ(newkind(kind, 0), nullptr);
    EXPECT_EQ(newkind(kind, -4), nullptr);
  }
}

std::vector<int> capacities(vk_txarray *x, int appends) {
  std::vector<int> out;
  for (int i = 0; i < appends; i++) {
    int before = x->array.nbcell;
    vk_xarray_insertcellend(x, VK_HERE);
    if (x->array.nbcell != before) out.push_back(x->array.nbcell);
  }
  return out;
}

TEST_F(XarrayTest, AppendGrowthFollowsTheReserve) {
  vk_txarray *a = vk_xarray_newarray(4, VK_HERE);
  std::vector<int> caps = capacities(a, 600);
  std::vector<int> start(caps.begin(), caps.begin() + 18);
  EXPECT_EQ(start, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19, 21}));
  for (size_t i = 1; i < caps.size(); i++) {
    int step = caps[i] - caps[i - 1];
    if (caps[i - 1] >= 512) {
      EXPECT_EQ(step, 33) << caps[i - 1];
    }
    EXPECT_LE(step, 33);
  }
  vk_xarray_free(a, VK_HERE);

  vk_txarray *f = vk_xarray_newfastarray(4, VK_HERE);
  caps = capacities(f, 700);
  for (size_t i = 1; i < caps.size(); i++)
    if (caps[i - 1] >= 548) {
      // One cell plus the reserve of the new count (count / 16), as in 548 -> 583.
      EXPECT_EQ(caps[i] - caps[i - 1], 1 + (caps[i - 1] + 1) / 16) << caps[i - 1];
    }
  vk_xarray_free(f, VK_HERE);

  vk_mem_nofreelist();
  vk_txarray *big = vk_xarray_newarray(4, VK_HERE);
  caps = capacities(big, 6000);
  int largest = 0;
  for (size_t i = 1; i < caps.size(); i++) largest = std::max(largest, caps[i] - caps[i - 1]);
  EXPECT_EQ(largest, 257);
  vk_xarray_free(big, VK_HERE);
  vk_mem_usefreelist();
}

// The whole run of capacities of long appends, whether a step lands in the room the block already
// has or grows the block, against the rule worked out cell by cell: a full array of c cells that
// takes one more grows by 1 + (c + 1) / 16 cells (by 1 while that reserve is 0), the reserve capped
// for kind 0 at 32 cells, or at 256 with the allocator's pools switched off.
TEST_F(XarrayTest, LongAppendsFollowTheReserveStepForStep) {
  struct row {
    int kind, cellsize, appends;
    bool poolsoff;
  };
  std::vector<row> rows = {
      {vk_xarray_typearray, 4, 20000, false}, {vk_xarray_typearray, 4, 20000, true},
      {vk_xarray_typefastarray, 4, 20000, false}, {vk_xarray_typearray, 12, 3000, false},
      {vk_xarray_typefastarray, 36, 3000, true},
  };
  // Cells of every size up to 64 bytes, so that some growth steps end close to the block's end.
  for (int size = 1; size <= 64; size++) {
    rows.push_back({vk_xarray_typefastarray, size, 1500, false});
    rows.push_back({vk_xarray_typearray, size, 1500, size % 2 == 0});
  }
  for (const row &r : rows) {
    if (r.poolsoff) vk_mem_nofreelist();
    vk_txarray *x = newkind(r.kind, r.cellsize);
    // The capacity never counts past the block under the storage.
    std::vector<int> caps;
    for (int i = 0; i < r.appends; i++) {
      int before = x->array.nbcell;
      vk_xarray_insertcellendnz(x, VK_HERE);
      if (x->array.nbcell == before) continue;
      caps.push_back(x->array.nbcell);
      ASSERT_LE(int64_t{x->array.nbcell} * r.cellsize, vk_mem_getsize(x->array.pointer)) << i;
    }
    std::vector<int> expected;
    for (int c = 0; c < r.appends;) {
      int reserve = (c + 1) >> 4;
      if (r.kind == vk_xarray_typearray) reserve = std::min(reserve, r.poolsoff ? 256 : 32);
      c += reserve >= 1 ? 1 + reserve : 1;
      expected.push_back(c);
    }
    EXPECT_EQ(caps, expected) << r.kind << " " << r.cellsize << (r.poolsoff ? " pools off" : "");
    vk_xarray_free(x, VK_HERE);
    if (r.poolsoff) vk_mem_usefreelist();
  }
}

// Appending grows the capacity by the rule above, but the block under it is resized or moved only
// a few times, and its unseen room stays within bounds.
TEST_F(XarrayTest, AppendsResizeTheStorageAFewTimes) {
  struct row {
    int kind, cellsize, appends, maxresizes;
  };
  const row rows[] = {
      {vk_xarray_typefastarray, 4, 1000, 16},  {vk_xarray_typefastarray, 4, 20000, 24},
      {vk_xarray_typefastarray, 36, 5000, 24}, {vk_xarray_typearray, 4, 1000, 16},
      {vk_xarray_typearray, 4, 20000, 110},    {vk_xarray_typearray, 36, 5000, 40},
  };
  for (const row &r : rows) {
    vk_txarray *x = r.kind == vk_xarray_typearray ? vk_xarray_newarray(r.cellsize, VK_HERE)
                                                  : vk_xarray_newfastarray(r.cellsize, VK_HERE);
    int resizes = 0;
    void *block = nullptr;
    int room = 0;
    for (int i = 0; i < r.appends; i++) {
      *static_cast<int *>(vk_xarray_insertcellendnz(x, VK_HERE)) = i;
      if (x->array.pointer != block || vk_mem_getsize(x->array.pointer) != room) {
        resizes++;
        block = x->array.pointer;
        room = vk_mem_getsize(block);
        int64_t seen = int64_t{x->array.nbcell} * r.cellsize;
        ASSERT_GE(room, seen);
        int64_t slack = r.kind == vk_xarray_typearray ? std::min<int64_t>(seen, 8 * 32 * r.cellsize) : seen;
        EXPECT_LE(room, seen + slack + 512) << r.kind << " " << r.cellsize << " at " << i;
      }
    }
    EXPECT_LE(resizes, r.maxresizes) << r.kind << " " << r.cellsize << " " << r.appends;
    for (int i = 0; i < r.appends; i++) ASSERT_EQ(vk_xarray_getcellint(x, i, 0), i);
    vk_xarray_free(x, VK_HERE);
  }
}

// Growth takes a pool cell for an array's storage only from a pool already in use and never makes
// a pool: where the cell's pool holds no cell, the storage is a heap block instead. Checked after
// every append and insertion against the heaps' count of used blocks (a pool made would add its
// record and its block of cells), with pools 1 to 3 in use or not.
TEST_F(XarrayTest, ArrayGrowthNeverMakesAPool) {
  const int classsize[] = {100, 200, 300, 450};  // a block of each pool's class
  for (bool held : {false, true}) {
    std::vector<void *> holders;
    if (held)
      for (int s : classsize) holders.push_back(vk_mem_alloc(s, VK_HERE));
    bool inuse[4];
    for (int k = 0; k < 4; k++) inuse[k] = vk_mem_wouldmakepool(classsize[k]) == 0;
    // The driver's own small blocks keep pool 0 in use, and no more than that reaches pools 2 and 3.
    EXPECT_TRUE(inuse[0]);
    EXPECT_EQ(inuse[2], held);
    EXPECT_EQ(inuse[3], held);
    for (int kind : {vk_xarray_typearray, vk_xarray_typefastarray}) {
      for (int size : {1, 4, 12, 36, 100, 300}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " size " + std::to_string(size) + (held ? " pools held" : ""));
        const int blocks = vk_lowmem_getnbusedblock();
        vk_txarray *x = newkind(kind, size);
        auto check = [&](int i) {
          const int32_t header = static_cast<const int32_t *>(x->array.pointer.get())[-1];
          ASSERT_TRUE(header == -1 || (header >= 0 && header < 4 && inuse[header])) << i << " header " << header;
          ASSERT_EQ(vk_lowmem_getnbusedblock(), blocks + 1 + (header == -1 ? 1 : 0)) << i;
          for (int k = 0; k < 4; k++) ASSERT_EQ(vk_mem_wouldmakepool(classsize[k]) == 0, inuse[k]) << i << " " << k;
        };
        for (int round = 0; round < 2; round++) {
          for (int i = 0; i < 400; i++) {
            // Appends, and every third cell an insertion inside the array or a block at its end.
            void *c = i % 3 != 2 ? vk_xarray_insertcellendnz(x, VK_HERE)
                      : i % 2    ? vk_xarray_insertcell(x, vk_xarray_getnbcell(x) / 2, VK_HERE)
                                 : vk_xarray_insertblocknz(x, vk_xarray_getnbcell(x), 1 + i % 7, VK_HERE);
            ASSERT_NE(c, nullptr);
            check(i);
            if (HasFatalFailure()) return;
          }
          vk_xarray_deleteall(x, VK_HERE);  // kind 0 gives its storage back: the next round starts anew
        }
        vk_xarray_free(x, VK_HERE);
        EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks);
      }
    }
    for (void *p : holders) vk_mem_dealloc(p, VK_HERE);
  }
}

TEST_F(XarrayTest, DeletionReleasesSpareStorageOfArraysOnly) {
  vk_txarray *a = vk_xarray_newarray(4, VK_HERE);
  vk_txarray *f = vk_xarray_newfastarray(4, VK_HERE);
  vk_xarray_setnbcell(a, 100, VK_HERE);
  vk_xarray_setnbcell(f, 100, VK_HERE);
  int fcap = f->array.nbcell;
  for (int i = 0; i < 33; i++) {
    vk_xarray_deletecellend(a, VK_HERE);
    vk_xarray_deletecellend(f, VK_HERE);
    EXPECT_LE(a->array.nbcell - a->nbcell, 32);
  }
  EXPECT_EQ(a->array.nbcell, 100 - 33 + 0) << "cut to the count once 33 cells were spare";
  EXPECT_EQ(f->array.nbcell, fcap);
  vk_xarray_deleteall(a, VK_HERE);
  vk_xarray_deleteall(f, VK_HERE);
  EXPECT_EQ(a->array.pointer, nullptr);
  EXPECT_NE(f->array.pointer, nullptr);
  EXPECT_EQ(f->array.nbcell, fcap);
  vk_xarray_free(a, VK_HERE);
  vk_xarray_free(f, VK_HERE);
}

TEST_F(XarrayTest, InsertIntoEmptyFreeListIgnoresTheIndex) {
  for (int kind : kkinds) {
    vk_txarray *x = newkind(kind, 4);
    void *cell = vk_xarray_insertcell(x, 7, VK_HERE);
    if (freelistkind(kind)) {
      ASSERT_NE(cell, nullptr) << kind;
      EXPECT_EQ(vk_xarray_getcellindex(x, cell), 0);
    } else {
      EXPECT_EQ(cell, nullptr) << kind;
      EXPECT_EQ(vk_xarray_getnbcell(x), 0);
    }
    EXPECT_EQ(vk_xarray_insertblock(x, 9, 2, VK_HERE), nullptr);
    EXPECT_EQ(vk_xarray_insertblock(x, 0, 0, VK_HERE), nullptr);
    vk_xarray_free(x, VK_HERE);
  }
}

TEST_F(XarrayTest, BlockInsertionIntoFreeListTakesConsecutiveIndexes) {
  vk_txarray *x = vk_xarray_newfreelist(4, VK_HERE);
  void *first = vk_xarray_insertblock(x, 0, 3, VK_HERE);
  EXPECT_EQ(first, vk_xarray_getcell(x, 0, 0));
  vk_xarray_deletecellend(x, VK_HERE);
  void *third = vk_xarray_insertblock(x, 2, 3, VK_HERE);
  EXPECT_EQ(vk_xarray_getcellindex(x, third), 2);
  EXPECT_EQ(vk_xarray_getnbcell(x), 5);
  vk_xarray_free(x, VK_HERE);
}

// ---- references and blocks ---------------------------------------------------------------

TEST_F(XarrayTest, CellReferenceKeepsTheCellUntilTheLastGiveBack) {
  for (int kind : {vk_xarray_typefreelist, vk_xarray_typedynamicfreelist}) {
    vk_txarray *x = newkind(kind, 4);
    void *a = vk_xarray_insertcellend(x, VK_HERE);
    vk_xarray_insertcellend(x, VK_HERE);
    EXPECT_EQ(vk_xarray_getref(x), 2);
    EXPECT_EQ(vk_xarray_currentcelladdref(x, a), 1);
    EXPECT_EQ(vk_xarray_getref(x), 3);
    vk_xarray_deletecurrentcell(x, a, VK_HERE);
    EXPECT_EQ(vk_xarray_getnbcell(x), 2);
    EXPECT_EQ(vk_xarray_currentcellgetref(x, a), 0);
    vk_xarray_deletecurrentcell(x, a, VK_HERE);
    EXPECT_EQ(vk_xarray_getnbcell(x), 1);
    EXPECT_EQ(vk_xarray_getref(x), 1);
    // A second give-back of a released cell changes nothing.
    vk_xarray_deletecurrentcell(x, a, VK_HERE);
    EXPECT_EQ(vk_xarray_getnbcell(x), 1);
    EXPECT_EQ(vk_xarray_getref(x), 1);
    vk_xarray_free(x, VK_HERE);
  }
  vk_txarray *arr = vk_xarray_newarray(4, VK_HERE);
  void *c = vk_xarray_insertcellend(arr, VK_HERE);
  EXPECT_EQ(vk_xarray_currentcelladdref(arr, c), 0);
  EXPECT_EQ(vk_xarray_getref(arr), 0);
  vk_xarray_free(arr, VK_HERE);
}

TEST_F(XarrayTest, EmptyBlocksStayInFreeListsAndGoInDynamicOnes) {
  struct {
    int kind;
    bool blockkept;
  } cases[] = {{vk_xarray_typefreelist, true}, {vk_xarray_typedynamicfreelist, false}};
  for (auto &c : cases) {
    vk_txarray *x = newkind(c.kind, 64);
    int blocks = vk_lowmem_getnbusedblock();
    void *cell = vk_xarray_insertcellend(x, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks + 1);  // one block of cells
    vk_xarray_deletecurrentcell(x, cell, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks + (c.blockkept ? 1 : 0)) << c.kind;
    vk_xarray_purge(x, VK_HERE);
    EXPECT_EQ(vk_lowmem_getnbusedblock(), blocks);
    EXPECT_EQ(x->freecells, nullptr);
    vk_xarray_free(x, VK_HERE);
  }
}

TEST_F(XarrayTest, FreedCellIsTheNextOneTaken) {
  vk_txarray *x = vk_xarray_newfreelist(16, VK_HERE);
  vk_xarray_setnbcell(x, 10, VK_HERE);
  void *c = vk_xarray_getcell(x, 4, 0);
  vk_xarray_deletecurrentcell(x, c, VK_HERE);
  EXPECT_EQ(vk_xarray_insertcellfirst(x, VK_HERE), c);
  vk_xarray_free(x, VK_HERE);
}

int g_released;
void countrelease(void *parent) { g_released += *static_cast<int *>(parent); }

TEST_F(XarrayTest, FreeRespectsOtherHolders) {
  for (int kind : kkinds) {
    g_released = 0;
    static int parent;  // records hold 32-bit addresses: a static, not a local
    parent = 1;
    vk_txarray *x = newkind(kind, 4);
    vk_xarray_setparentclass(x, &parent, countrelease);
    EXPECT_EQ(vk_xarray_getparentclass(x), &parent);
    vk_xarray_setnbcell(x, 5, VK_HERE);
    vk_xarray_setcellint(x, 3, 0, 42);
    EXPECT_EQ(vk_xarray_addref(x), freelistkind(kind) ? 6 : 1);
    // The first holder lets go: the second still sees every cell.
    vk_xarray_free(x, VK_HERE);
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(vk_xarray_getnbcell(x), 5) << kind;
    EXPECT_EQ(vk_xarray_getcellint(x, 3, 0), 42);
    EXPECT_EQ(vk_xarray_getref(x), freelistkind(kind) ? 5 : 0);
    vk_xarray_free(x, VK_HERE);
    EXPECT_EQ(g_released, 1) << kind;
  }
}

TEST_F(XarrayTest, FreeKeepsCellsThatHoldReferences) {
  vk_txarray *x = vk_xarray_newfreelist(4, VK_HERE);
  vk_xarray_setnbcell(x, 3, VK_HERE);
  void *kept = vk_xarray_getcell(x, 1, 0);
  vk_xarray_currentcelladdref(x, kept);
  vk_xarray_free(x, VK_HERE);
  EXPECT_EQ(vk_xarray_getnbcell(x), 1);
  EXPECT_EQ(vk_xarray_getcell(x, 0, 0), kept);
  vk_xarray_deletecurrentcell(x, kept, VK_HERE);
  vk_xarray_free(x, VK_HERE);
}

// ---- adopted memory ---------------------------------------------------------------------

TEST_F(XarrayTest, AdoptedMemoryIsNeverResizedOrFreed) {
  struct {
    const char *what;
    int type;
    void (*change)(vk_txarray *);
  } cases[] = {
      {"append", vk_xarray_typearray, [](vk_txarray *x) { vk_xarray_insertcellend(x, VK_HERE); }},
      {"insert", vk_xarray_typefastarray, [](vk_txarray *x) { vk_xarray_insertcell(x, 1, VK_HERE); }},
      {"purge", vk_xarray_typearray, [](vk_txarray *x) { vk_xarray_purge(x, VK_HERE); }},
      {"deleteall", vk_xarray_typearray, [](vk_txarray *x) { vk_xarray_deleteall(x, VK_HERE); }},
      {"shrink", vk_xarray_typearray, [](vk_txarray *x) { vk_xarray_setnbcell(x, 2, VK_HERE); }},
      {"free", vk_xarray_typefastarray, [](vk_txarray *) {}},
  };
  for (auto &c : cases) {
    // The caller's memory is no heap block (a static one: the record holds a 32-bit address): any
    // resize or free of it would be caught.
    static int mine[40];
    for (int i = 0; i < 40; i++) mine[i] = i;
    vk_txarray *x = vk_xarray_aquire(40, mine, 4, c.type);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(vk_xarray_getptrcell(x), mine);
    c.change(x);
    if (vk_xarray_getnbcell(x) > 0) {
      EXPECT_EQ(vk_xarray_getcellint(x, 0, 0), 0) << c.what;
    }
    vk_xarray_free(x, VK_HERE);
    for (int i = 0; i < 40; i++) ASSERT_EQ(mine[i], i) << c.what;
  }
  int some[2] = {1, 2};
  EXPECT_EQ(vk_xarray_aquire(2, nullptr, 4, 0), nullptr);
  EXPECT_EQ(vk_xarray_aquire(-1, some, 4, 0), nullptr);
  EXPECT_EQ(vk_xarray_aquire(2, some, 0, 0), nullptr);
  EXPECT_EQ(vk_xarray_aquire(2, some, 4, vk_xarray_typefreelist), nullptr);
}

// A run of cells is handed out only when every cell of it is inside an array kind; the checks
// must hold at both ends and against counts that would overflow an index.
TEST_F(XarrayTest, CellRangeLiesWhollyInsideTheArray) {
  struct rangecase {
    int index, count;
    bool given;
  };
  const rangecase kcases[] = {
      {0, 10, true},   {0, 1, true},        {9, 1, true},           {3, 7, true},       {0, 11, false},
      {9, 2, false},   {10, 1, false},      {-1, 2, false},         {0, 0, false},      {2, -1, false},
      {1, 0x7fffffff, false}, {0x7fffffff, 1, false}, {-0x7fffffff - 1, 1, false}, {5, 0x7ffffffb, false},
  };
  for (int kind : {vk_xarray_typearray, vk_xarray_typefastarray}) {
    vk_txarray *x = newkind(kind, 12);
    vk_xarray_setnbcell(x, 10, VK_HERE);
    ASSERT_GT(x->array.nbcell, 0);
    for (const rangecase &c : kcases) {
      void *run = vk_xarray_getcellrange(x, c.index, c.count);
      SCOPED_TRACE(testing::Message() << "kind " << kind << " index " << c.index << " count " << c.count);
      if (c.given)
        EXPECT_EQ(run, vk_xarray_getcell(x, c.index, 0));
      else
        EXPECT_EQ(run, nullptr);
    }
    // Spare capacity past the cells in use is not part of any run.
    vk_xarray_setnbcell(x, 0, VK_HERE);
    EXPECT_EQ(vk_xarray_getcellrange(x, 0, 1), nullptr);
    vk_xarray_free(x, VK_HERE);
  }
  for (int kind : {vk_xarray_typefreelist, vk_xarray_typedynamicfreelist}) {
    vk_txarray *x = newkind(kind, 12);
    vk_xarray_setnbcell(x, 10, VK_HERE);
    EXPECT_EQ(vk_xarray_getcellrange(x, 0, 1), nullptr);
    vk_xarray_free(x, VK_HERE);
  }
  EXPECT_EQ(vk_xarray_getcellrange(nullptr, 0, 1), nullptr);
}

TEST_F(XarrayTest, NullContainerIsHarmless) {
  EXPECT_EQ(vk_xarray_getnbcell(nullptr), 0);
  EXPECT_EQ(vk_xarray_getcell(nullptr, 0, 0), nullptr);
  EXPECT_EQ(vk_xarray_getcellindex(nullptr, this), -1);
  EXPECT_EQ(vk_xarray_insertcellend(nullptr, VK_HERE), nullptr);
  EXPECT_EQ(vk_xarray_copy(nullptr, VK_HERE), nullptr);
  vk_xarray_deleteall(nullptr, VK_HERE);
  vk_xarray_free(nullptr, VK_HERE);
}

TEST_F(XarrayTest, DebugModePoisonsReleasedAndSpareCells) {
  vk_sys_setdebugmode(1);
  vk_txarray *f = vk_xarray_newfastarray(4, VK_HERE);
  vk_xarray_setnbcell(f, 40, VK_HERE);
  vk_xarray_deletecellend(f, VK_HERE);
  EXPECT_EQ(static_cast<uint8_t *>(f->array.pointer)[39 * 4], 0x88);
  vk_txarray *l = vk_xarray_newfreelist(4, VK_HERE);
  vk_xarray_setnbcell(l, 2, VK_HERE);
  uint8_t *c = static_cast<uint8_t *>(vk_xarray_getcell(l, 0, 0));
  vk_xarray_deletecellfirst(l, VK_HERE);
  EXPECT_EQ(c[0], 0x88);
  vk_xarray_free(f, VK_HERE);
  vk_xarray_free(l, VK_HERE);
  vk_sys_setdebugmode(0);
}

}  // namespace
