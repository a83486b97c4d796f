// Plain dynamic arrays: insertion and deletion against a vector, the rules for bad positions,
// the sorts and the search, and typed access that stays inside the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"

namespace {

// Drives the plain array functions through one count and one block pointer, which the fixture
// holds and passes by address to the calls that may resize the array. fill() replaces the
// contents, cells() copies them out as ints to compare with a vector, and TearDown() frees the
// block before the base class's teardown. A resize may move the block, so returned addresses are
// compared with the pointer as it stands after the call. Tests with 12- or 8-byte cells must not
// use cells(), which reads 4 bytes a cell.
class ArrayTest : public VkEngineTest {
 protected:
  int nbcell = 0;
  vk_ref<void> pointer = nullptr;

  std::vector<int> cells() const {
    std::vector<int> v(static_cast<size_t>(nbcell));
    // An empty array has a null pointer, which memcpy must not be given even for zero bytes.
    if (nbcell) memcpy(v.data(), pointer, nbcell * 4);
    return v;
  }
  void fill(const std::vector<int> &v) {
    // Starts from nothing, so that a table case sees its own cells alone, whatever the previous
    // case left.
    vk_array_free(&nbcell, &pointer, VK_HERE);
    vk_array_copy(&nbcell, &pointer, 4, static_cast<int>(v.size()), v.data(), VK_HERE);
  }
  void TearDown() override {
    vk_array_free(&nbcell, &pointer, VK_HERE);
    VkEngineTest::TearDown();
  }
};

TEST_F(ArrayTest, InsertAndDeleteAgainstVector) {
  struct {
    const char *what;
    std::vector<int> start;
    bool insert;
    int pos, n;
    std::vector<int> expect;  // empty with changed = false: unchanged
    bool changed;
  } cases[] = {
      {"insert into empty", {}, true, 0, 2, {0, 0}, true},
      {"insert at front", {1, 2}, true, 0, 1, {0, 1, 2}, true},
      {"insert in middle", {1, 2, 3}, true, 1, 2, {1, 0, 0, 2, 3}, true},
      {"append at count", {1, 2}, true, 2, 1, {1, 2, 0}, true},
      {"past the count", {1, 2}, true, 3, 1, {}, false},
      {"negative position", {1, 2}, true, -1, 1, {}, false},
      {"no cells", {1, 2}, true, 1, 0, {}, false},
      {"delete head", {1, 2, 3}, false, 0, 1, {2, 3}, true},
      {"delete middle block", {1, 2, 3, 4}, false, 1, 2, {1, 4}, true},
      {"delete tail", {1, 2, 3}, false, 2, 1, {1, 2}, true},
      {"delete all", {1, 2, 3}, false, 0, 3, {}, true},
      {"one past the end", {1, 2, 3}, false, 0, 4, {}, false},
      {"negative delete", {1, 2, 3}, false, -1, 1, {}, false},
  };
  for (auto &c : cases) {
    fill(c.start);
    // A refused call has to leave the very same block, not just equal contents, so the address is
    // kept for comparison.
    void *before = pointer;
    if (c.insert) {
      void *cell = vk_array_insertblock(&nbcell, &pointer, 4, c.pos, c.n, VK_HERE);
      EXPECT_EQ(cell != nullptr, c.changed) << c.what;
      if (cell) {
        // The result points at the first inserted cell of the block as it is after growing:
        // position 1 of 4-byte cells is 4 bytes in.
        EXPECT_EQ(cell, static_cast<char *>(pointer) + c.pos * 4) << c.what;
      }
    } else {
      vk_array_deleteblock(&nbcell, &pointer, 4, c.pos, c.n, VK_HERE);
    }
    // The flag decides which vector counts, because an empty expect is also the true result of
    // "delete all".
    EXPECT_EQ(cells(), c.changed ? c.expect : c.start) << c.what;
    if (!c.changed) {
      EXPECT_EQ(pointer, before) << c.what;
    }
    // An array that loses its last cell gives up its block too; "delete all" is the case that gets
    // here.
    if (nbcell == 0) {
      EXPECT_EQ(pointer, nullptr) << c.what;
    }
  }
}

TEST_F(ArrayTest, BlockHoldsExactlyTheCells) {
  for (int i = 0; i < 20; i++) {
    vk_array_insertcellend(&nbcell, &pointer, 12, VK_HERE);
    EXPECT_GE(vk_mem_getsize(pointer), nbcell * 12);
    // The slack stays below 132 bytes however many cells there are: one 12-byte cell may sit in a
    // block of at most 143 bytes.
    EXPECT_LT(vk_mem_getsize(pointer) - nbcell * 12, 128 + 4);
  }
}

TEST_F(ArrayTest, CountChanges) {
  fill({5, 6, 7, 8});
  vk_array_setnbcell(&nbcell, &pointer, 4, 4, VK_HERE);
  EXPECT_EQ(cells(), (std::vector<int>{5, 6, 7, 8}));
  // Asking for index 9 of a 4-cell array grows it to 10 cells, and the six new ones read as zero.
  int *cell = static_cast<int *>(vk_array_dynamicgetcell(&nbcell, &pointer, 4, 9, 0, VK_HERE));
  EXPECT_EQ(nbcell, 10);
  EXPECT_EQ(cell, static_cast<int *>(pointer) + 9);
  EXPECT_EQ(cells(), (std::vector<int>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0}));
  // A negative count is refused and the 10 cells stay.
  vk_array_setnbcell(&nbcell, &pointer, 4, -1, VK_HERE);
  EXPECT_EQ(nbcell, 10);
  vk_array_setnbcell(&nbcell, &pointer, 4, 2, VK_HERE);
  EXPECT_EQ(cells(), (std::vector<int>{5, 6}));
  vk_array_setnbcell(&nbcell, &pointer, 4, 0, VK_HERE);
  EXPECT_EQ(nbcell, 0);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(vk_array_create(&nbcell, &pointer, 4, 3, VK_HERE), pointer);
  EXPECT_EQ(cells(), (std::vector<int>{0, 0, 0}));
  vk_array_free(&nbcell, &pointer, VK_HERE);
  // A cell size of 0 creates nothing: the result is null and the count stays 0, although 3 cells
  // were asked for.
  EXPECT_EQ(vk_array_create(&nbcell, &pointer, 0, 3, VK_HERE), nullptr);
  EXPECT_EQ(nbcell, 0);
}

TEST_F(ArrayTest, InsertArrayCopiesAndRefusesBadArguments) {
  fill({1, 2});
  int more[] = {7, 8, 9};
  void *first = vk_array_insertarray(&nbcell, &pointer, 4, 1, 3, more, VK_HERE);
  EXPECT_EQ(first, static_cast<int *>(pointer) + 1);
  EXPECT_EQ(cells(), (std::vector<int>{1, 7, 8, 9, 2}));
  // With 5 cells, position 5 would append and 6 is past that. The next two calls fail for a null
  // source and for a count of 0.
  EXPECT_EQ(vk_array_insertarray(&nbcell, &pointer, 4, 6, 1, more, VK_HERE), nullptr);
  EXPECT_EQ(vk_array_insertarray(&nbcell, &pointer, 4, 0, 1, nullptr, VK_HERE), nullptr);
  EXPECT_EQ(vk_array_insertarray(&nbcell, &pointer, 4, 0, 0, more, VK_HERE), nullptr);
  // A source inside the array itself survives the reallocation.
  vk_array_insertarray(&nbcell, &pointer, 4, 5, 5, pointer, VK_HERE);
  // The first five values also show that the three refused calls above changed nothing.
  EXPECT_EQ(cells(), (std::vector<int>{1, 7, 8, 9, 2, 1, 7, 8, 9, 2}));
}

TEST_F(ArrayTest, CellAddressesAndIndexes) {
  fill({1, 2, 3, 4});
  char *base = static_cast<char *>(pointer);
  // Cell 2 of 4 bytes plus offset 1 is byte 9.
  EXPECT_EQ(vk_array_getcell(nbcell, pointer, 4, 2, 1), base + 9);
  EXPECT_EQ(vk_array_getcell(nbcell, pointer, 4, 4, 0), nullptr);
  EXPECT_EQ(vk_array_getcell(nbcell, pointer, 4, -1, 0), nullptr);
  EXPECT_EQ(vk_array_getcellfirst(nbcell, pointer, 4, 2), base + 2);
  EXPECT_EQ(vk_array_getcellend(nbcell, pointer, 4, 0), base + 12);
  EXPECT_EQ(vk_array_getcellfirst(0, nullptr, 4, 0), nullptr);
  // Any byte address inside a cell gives that cell's index: 14 / 4 = 3. The bytes just outside, -1
  // and 16, give -1.
  EXPECT_EQ(vk_array_getcellindex(nbcell, pointer, 4, base + 14), 3);
  EXPECT_EQ(vk_array_getcellindex(nbcell, pointer, 4, base - 1), -1);
  EXPECT_EQ(vk_array_getcellindex(nbcell, pointer, 4, base + 16), -1);
  // A cell size of 0 allows no division into cells, so even the base address gives -1.
  EXPECT_EQ(vk_array_getcellindex(nbcell, pointer, 0, base), -1);
}

// Order test for the sorts: nonzero when a belongs after b, so the result ascends.
int greater(void *a, void *b, void *) { return *static_cast<int *>(a) > *static_cast<int *>(b); }
// Compares without the low byte, so 0x0103 and 0x0101 tie and only a stable sort keeps their
// order.
int byhigh(void *a, void *b, void *) { return (*static_cast<int *>(a) >> 8) > (*static_cast<int *>(b) >> 8); }
// Three-way order for the search, cell first and key second: -1, 0 or 1, where a > b supplies the
// last two. It must agree with the ascending order the cells were sorted in.
int compareint(void *cell, void *key, void *) {
  int a = *static_cast<int *>(cell), b = *static_cast<int *>(key);
  return a < b ? -1 : a > b;
}

TEST_F(ArrayTest, SortsAndSearchAgainstTheStandardLibrary) {
  std::mt19937 rng(5);
  // The low byte holds the index, so n may not exceed 256. At 150 the keys run from 0 to 37, about
  // four values to each.
  for (int n : {0, 1, 2, 3, 8, 33, 150}) {
    std::vector<int> data(static_cast<size_t>(n));
    // High byte: the key (with many duplicates); low byte: the order the values were made in.
    for (int i = 0; i < n; i++) data[i] = static_cast<int>(rng() % (n / 4 + 1)) << 8 | i;
    std::vector<int> stable = data;
    std::stable_sort(stable.begin(), stable.end(), [](int a, int b) { return (a >> 8) < (b >> 8); });
    fill(data);
    int tmp;
    vk_array_sort(nbcell, pointer, 4, byhigh, &tmp, nullptr);
    // Equality with std::stable_sort holds only if vk_array_sort leaves equal keys in the order
    // they were made.
    EXPECT_EQ(cells(), stable) << n;
    // The sort worked in place, so the unsorted data is put back for the second one.
    fill(data);
    vk_array_bubblesort(nbcell, pointer, 4, greater, &tmp, nullptr);
    // The index in the low byte makes all values distinct, so there is just one sorted order and
    // stability plays no part here.
    std::vector<int> sorted = data;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(cells(), sorted) << n;
    // Probes from below the smallest value to above the largest, in steps of 37 that mostly fall
    // between values, to test misses and both ends.
    for (int key = -1; key <= (n / 4 + 2) << 8; key += 37) {
      bool present = std::binary_search(sorted.begin(), sorted.end(), key);
      int *found = static_cast<int *>(vk_array_sortedsearch(nbcell, pointer, 4, &key, compareint, nullptr));
      ASSERT_EQ(found != nullptr, present) << n << " " << key;
    }
    // The stepped probes may skip values that are present, so each one is now looked up by itself.
    for (int v : sorted) {
      int *found = static_cast<int *>(vk_array_sortedsearch(nbcell, pointer, 4, &v, compareint, nullptr));
      ASSERT_NE(found, nullptr) << v;
      EXPECT_EQ(*found, v);
    }
  }
}

TEST_F(ArrayTest, TypedAccessStaysInsideTheCell) {
  vk_array_create(&nbcell, &pointer, 8, 2, VK_HERE);
  unsigned char *b = static_cast<unsigned char *>(pointer);
  // Bytes FE FF are 0xFFFE in little-endian order: -2 as signed 16 bits, 65534 as unsigned.
  b[2] = 0xFE;
  b[3] = 0xFF;
  EXPECT_EQ(vk_array_getcellint16(nbcell, pointer, 8, 0, 2), -2);
  EXPECT_EQ(vk_array_getcelluint16(nbcell, pointer, 8, 0, 2), 65534);
  // Cell 1, offset 7 is byte 15, the last of the block; 300 keeps its low 8 bits, 300 - 256 = 44.
  vk_array_setcellint8(nbcell, pointer, 8, 1, 7, 300);
  EXPECT_EQ(b[15], 44);
  EXPECT_EQ(vk_array_getcellint8(nbcell, pointer, 8, 1, 7), 44);
  // A double fills the whole 8-byte cell, so 0 is the one offset where it fits.
  vk_array_setcellfloat64(nbcell, pointer, 8, 1, 0, 0.1f);
  EXPECT_EQ(vk_array_getcellfloat64(nbcell, pointer, 8, 1, 0), 0.1f);
  vk_array_setcellint(nbcell, pointer, 8, 0, 4, 99);
  EXPECT_EQ(vk_array_getcellint(nbcell, pointer, 8, 0, 4), 99);
  vk_array_setcelllong(nbcell, pointer, 8, 0, 4, vk_long(98));
  EXPECT_EQ(vk_array_getcelllong(nbcell, pointer, 8, 0, 4), 98);
  vk_array_setcellfloat(nbcell, pointer, 8, 0, 4, 2.5f);
  EXPECT_EQ(vk_array_getcellfloat(nbcell, pointer, 8, 0, 4), 2.5f);
  // At offset 4 only 4 bytes of the cell remain, so this round trip needs a pointer stored in no
  // more than that.
  vk_array_setcellvoid(nbcell, pointer, 8, 0, 4, pointer.get());
  EXPECT_EQ(vk_array_getcellvoid(nbcell, pointer, 8, 0, 4), pointer.get());
  // Offsets that leave cell 0 reach neither cell 1 nor the bytes around the block.
  std::vector<unsigned char> before(b, b + 16);
  // For a 4-byte value, -4 lies wholly before the block, -1 straddles its start, 5 runs from byte
  // 5 into byte 8 of the next cell, 8 and 12 lie in cell 1, and 1000 is beyond the block. Writes
  // are dropped and reads give 0.
  for (int offset : {-4, -1, 5, 8, 12, 1000}) {
    vk_array_setcellint(nbcell, pointer, 8, 0, offset, -1);
    EXPECT_EQ(vk_array_getcellint(nbcell, pointer, 8, 0, offset), 0) << offset;
  }
  // With 2 bytes the straddling offset is 7, which would touch bytes 7 and 8.
  for (int offset : {-2, 7, 8}) vk_array_setcellint16(nbcell, pointer, 8, 0, offset, -1);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 16), before);
  // Cell 2 of a two-cell array does not exist, so it reads as 0 like a bad offset.
  EXPECT_EQ(vk_array_getcellint(nbcell, pointer, 8, 2, 0), 0);
  vk_array_setcellint(nbcell, pointer, 8, 2, 0, 1);
}

}  // namespace
