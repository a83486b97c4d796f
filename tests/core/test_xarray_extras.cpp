// Copies, insertion of one container into another, the sorts and the sorted search against
// the standard library, and typed access inside cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "test_xarray_kinds.h"

namespace {

// Builds small containers, applies one operation of the library to them and compares the cells
// with a model kept in a std::vector or with values written out by hand. The helpers copy ints or
// key-and-serial records in by appending, and read them back by walking the cells, so the same
// checks serve contiguous and linked kinds. The tests that draw random data use a generator with a
// fixed seed, so a failure comes back on the next run. The probe log is the one state kept outside
// the tests, and its counter must be reset before a search that records into it.
class XarrayExtras : public VkEngineTest {};

const auto &kkinds = kxarraykinds;
vk_txarray *newkind(int kind, int size) { return newxarrayofkind(kind, size); }

vk_txarray *filled(int kind, const std::vector<int> &values) {
  vk_txarray *x = newkind(kind, 4);
  for (int v : values) memcpy(vk_xarray_insertcellend(x, VK_HERE), &v, sizeof v);
  return x;
}

// Walks by first and next until null rather than by pointer arithmetic, since the free-list kinds
// need not hold their cells side by side. It reads four bytes per cell, so cells must be at least
// that wide.
std::vector<int> contents(vk_txarray *x) {
  std::vector<int> v;
  for (void *c = vk_xarray_getcellfirst(x, 0); c; c = vk_xarray_getnextcell(x, c)) {
    int n;
    memcpy(&n, c, 4);
    v.push_back(n);
  }
  return v;
}

// Records of a key and the order they were made in, to see stability.
struct record {
  int key;
  int serial;
};

// Gives 1 only for a strictly greater key. Equal keys give 0, and the check of stability rests on
// that: answering 1 for them would ask the sort to swap records that must keep their order.
int greaterkey(void *a, void *b, void *) {
  return static_cast<record *>(a)->key > static_cast<record *>(b)->key ? 1 : 0;
}

// The cell comes first and the searched key second, and the sign tells on which side of the key
// the cell lies. The key is read as a record too, so a caller passes a whole record even though
// only its key counts.
int threeway(void *cell, void *key, void *) {
  int a = static_cast<record *>(cell)->key, b = static_cast<record *>(key)->key;
  return a < b ? -1 : a > b ? 1 : 0;
}

vk_txarray *records(int kind, const std::vector<record> &values) {
  vk_txarray *x = newkind(kind, sizeof(record));
  for (const record &r : values) memcpy(vk_xarray_insertcellend(x, VK_HERE), &r, sizeof r);
  return x;
}

std::vector<record> recordsof(vk_txarray *x) {
  std::vector<record> v;
  for (void *c = vk_xarray_getcellfirst(x, 0); c; c = vk_xarray_getnextcell(x, c)) v.push_back(*static_cast<record *>(c));
  return v;
}

// The serial is the position before sorting, which later shows whether equal keys were reordered.
// Keys run from 0 to keys - 1, and keys must be above 0 because it is the divisor.
std::vector<record> randomrecords(std::mt19937 &rng, int n, int keys) {
  std::vector<record> v;
  for (int i = 0; i < n; i++) v.push_back({static_cast<int>(rng() % keys), i});
  return v;
}

TEST_F(XarrayExtras, SortsMatchTheStandardSort) {
  std::mt19937 rng(1234);
  for (int kind : kkinds) {
    for (int n : {0, 1, 2, 3, 17, 200}) {
      // With n = 17 there are 6 possible keys, with n = 200 there are 67. The + 1 keeps the
      // divisor from being 0 for n = 1 and n = 2.
      std::vector<record> data = randomrecords(rng, n, n / 3 + 1);  // plenty of duplicates
      std::vector<record> expect = data;
      std::stable_sort(expect.begin(), expect.end(), [](const record &a, const record &b) { return a.key < b.key; });

      vk_txarray *x = records(kind, data);
      record scratch;
      vk_xarray_sort(x, greaterkey, &scratch, nullptr);
      std::vector<record> got = recordsof(x);
      // Must stop the test on a mismatch, because the loop below indexes both vectors by the size
      // of one.
      ASSERT_EQ(got.size(), expect.size());
      for (size_t i = 0; i < got.size(); i++) {
        // The insertion sort keeps equal keys in their order.
        EXPECT_EQ(got[i].key, expect[i].key) << "kind " << kind << " n " << n << " at " << i;
        EXPECT_EQ(got[i].serial, expect[i].serial) << "kind " << kind << " n " << n << " at " << i;
      }
      vk_xarray_free(x, VK_HERE);

      // Starts again from the unsorted data, so the second sort has real work to do. Only keys are
      // compared for it, so this part asks nothing about the order of equal keys.
      x = records(kind, data);
      vk_xarray_bubblesort(x, greaterkey, nullptr, nullptr);  // no scratch cell given
      got = recordsof(x);
      for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].key, expect[i].key) << "kind " << kind << " at " << i;
      vk_xarray_free(x, VK_HERE);
    }
  }
}

TEST_F(XarrayExtras, SortedSearchFindsWhatLowerBoundFinds) {
  std::mt19937 rng(99);
  for (int kind : kkinds) {
    for (int n = 0; n <= 70; n++) {
      // Keys come from 0 to 2n, about twice as many values as records, so a good share of the
      // probes below have no match.
      std::vector<record> data = randomrecords(rng, n, 2 * n + 1);
      std::sort(data.begin(), data.end(), [](const record &a, const record &b) { return a.key < b.key; });
      vk_txarray *x = records(kind, data);
      // Goes one step beyond the possible keys at both ends: for n = 3 the keys lie in 0 to 6 and
      // the probes run from -1 to 7.
      for (int key = -1; key <= 2 * n + 1; key++) {
        record probe{key, 0};
        auto it = std::lower_bound(data.begin(), data.end(), probe,
                                   [](const record &a, const record &b) { return a.key < b.key; });
        // The lower bound is the first record not less than the probe, so it may be a greater one
        // or the end. Only an equal key there means the key is present.
        bool present = it != data.end() && it->key == key;
        void *found = vk_xarray_sortedsearch(x, &probe, threeway, nullptr);
        ASSERT_EQ(found != nullptr, present) << "kind " << kind << " n " << n << " key " << key;
        if (found) {
          // With duplicate keys the search may stop at another of the equal records than the lower
          // bound does, so the key is compared and not the address.
          EXPECT_EQ(static_cast<record *>(found)->key, key);
        }
      }
      vk_xarray_free(x, VK_HERE);
    }
  }
}

int g_probes[16];
int g_nbprobe;
int recordingcompare(void *cell, void *key, void *user) {
  // The user pointer is the first cell, and the difference of the two pointers is the index. This
  // holds only where records lie side by side, hence the plain array in the test below.
  int index = static_cast<int>(static_cast<record *>(cell) - static_cast<record *>(user));
  // Probes past the sixteenth are dropped, so a search that runs long cannot write beyond the log.
  if (g_nbprobe < 16) g_probes[g_nbprobe++] = index;
  return threeway(cell, key, nullptr);
}

TEST_F(XarrayExtras, SortedSearchProbesFromTheMiddle) {
  vk_txarray *x = records(vk_xarray_typearray, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}});
  record key{0, 0};
  g_nbprobe = 0;
  EXPECT_EQ(vk_xarray_sortedsearch(x, &key, recordingcompare, vk_xarray_getptrcell(x)), vk_xarray_getptrcell(x));
  // Eight cells start at 8 / 2 = 4. Key 0 is smaller each time, so the range shrinks to 0-3, 0-1
  // and then 0 alone, probing 2, 1 and 0.
  EXPECT_EQ(std::vector<int>(g_probes, g_probes + g_nbprobe), (std::vector<int>{4, 2, 1, 0}));
  vk_xarray_free(x, VK_HERE);
}

TEST_F(XarrayExtras, CopyKeepsCellsAndOrder) {
  for (int kind : kkinds) {
    vk_txarray *x = filled(kind, {5, 3, 9});
    vk_txarray *copy = vk_xarray_copy(x, VK_HERE);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(contents(copy), (std::vector<int>{5, 3, 9}));
    // A copy need not keep the kind of its source: both array kinds become a fast array and both
    // free-list kinds a plain free list. The comparison relies on the array kinds being numbered
    // before the free-list ones.
    EXPECT_EQ(vk_xarray_gettype(copy), kind <= vk_xarray_typefastarray ? vk_xarray_typefastarray : vk_xarray_typefreelist);
    if (kind <= vk_xarray_typefastarray) {
      EXPECT_EQ(copy->array.nbcell, x->array.nbcell);  // capacity included
      EXPECT_NE(copy->array.pointer, x->array.pointer);
    }
    vk_xarray_free(copy, VK_HERE);
    vk_xarray_deleteall(x, VK_HERE);
    copy = vk_xarray_copy(x, VK_HERE);
    EXPECT_EQ(vk_xarray_getnbcell(copy), 0);
    vk_xarray_free(copy, VK_HERE);
    vk_xarray_free(x, VK_HERE);
  }
}

TEST_F(XarrayExtras, InsertContainerIntoContainer) {
  struct {
    int dstkind;
    std::vector<int> dst;
    int srckind;
    std::vector<int> src;
    int index;
    std::vector<int> expect;
  } cases[] = {
      {vk_xarray_typefreelist, {}, vk_xarray_typearray, {1, 2, 3}, 0, {1, 2, 3}},
      {vk_xarray_typefastarray, {1, 2, 3, 4}, vk_xarray_typearray, {8, 9}, 2, {1, 2, 8, 9, 3, 4}},
      {vk_xarray_typearray, {1, 2}, vk_xarray_typefastarray, {7}, 2, {1, 2, 7}},
      {vk_xarray_typearray, {1, 2}, vk_xarray_typedynamicfreelist, {7, 6}, 1, {1, 7, 6, 2}},
      {vk_xarray_typedynamicfreelist, {1, 2}, vk_xarray_typefreelist, {7, 6}, 2, {1, 2, 7, 6}},
  };
  for (auto &c : cases) {
    vk_txarray *dst = filled(c.dstkind, c.dst);
    vk_txarray *src = filled(c.srckind, c.src);
    void *first = vk_xarray_insertxarray(dst, c.index, src, VK_HERE);
    EXPECT_EQ(contents(dst), c.expect) << c.dstkind << " <- " << c.srckind;
    // Looked up after the insertion, since growth may move the storage of an array. The returned
    // pointer must be the first inserted cell at its final place.
    EXPECT_EQ(first, vk_xarray_getcell(dst, c.index, 0));
    EXPECT_EQ(contents(src), c.src);
    vk_xarray_free(dst, VK_HERE);
    vk_xarray_free(src, VK_HERE);
  }
  // Out of range, or an empty source: nothing happens.
  vk_txarray *a = filled(vk_xarray_typearray, {1});
  vk_txarray *e = filled(vk_xarray_typefreelist, {});
  // The container holds one cell, so index 1 would still append and 2 is the first index out of
  // range.
  EXPECT_EQ(vk_xarray_insertxarray(a, 2, a, VK_HERE), nullptr);
  EXPECT_EQ(vk_xarray_insertxarray(a, 0, e, VK_HERE), nullptr);
  EXPECT_EQ(contents(a), (std::vector<int>{1}));
  vk_xarray_free(a, VK_HERE);
  vk_xarray_free(e, VK_HERE);
}

TEST_F(XarrayExtras, InsertContainerIntoItself) {
  for (int kind : kkinds) {
    vk_txarray *x = filled(kind, {1, 2, 3});
    // Source and destination share storage here, so making room moves the very cells being copied.
    // The inserted part must be the cells as they were before: 1, then 1 2 3, then 2 3.
    vk_xarray_insertxarray(x, 1, x, VK_HERE);
    EXPECT_EQ(contents(x), (std::vector<int>{1, 1, 2, 3, 2, 3})) << kind;
    vk_xarray_free(x, VK_HERE);
  }
}

TEST_F(XarrayExtras, InsertContainerOfAnotherCellSizeIsRefused) {
  vk_txarray *four = vk_xarray_newarray(4, VK_HERE);
  vk_txarray *eight = vk_xarray_newarray(8, VK_HERE);
  // One cell makes the source non-empty; an empty source gives null as well, and the size check
  // would not be what is tested.
  vk_xarray_insertcellend(eight, VK_HERE);
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_xarray_insertxarray(four, 0, eight, VK_HERE), nullptr); });
  EXPECT_NE(out.find("vk_xarray_insertxarraydebug error: xarray cell sizes are not equals!"), std::string::npos)
      << out;
  EXPECT_EQ(vk_xarray_getnbcell(four), 0);
  vk_xarray_free(four, VK_HERE);
  vk_xarray_free(eight, VK_HERE);
}

TEST_F(XarrayExtras, TypedCells) {
  for (int kind : kkinds) {
    vk_txarray *x = newkind(kind, 12);
    vk_xarray_setnbcell(x, 2, VK_HERE);
    uint8_t *c = static_cast<uint8_t *>(vk_xarray_getcell(x, 1, 0));
    c[2] = 0xFE;
    c[3] = 0xFF;
    // Bytes FE FF read low byte first are 0xFFFE, which is -2 signed and 65534 unsigned.
    EXPECT_EQ(vk_xarray_getcellint16(x, 1, 2), -2);
    EXPECT_EQ(vk_xarray_getcelluint16(x, 1, 2), 65534);
    vk_xarray_setcellint8(x, 1, 0, 300);
    // 300 is 0x12C and only its low byte 0x2C, 44, is stored.
    EXPECT_EQ(c[0], 44);
    EXPECT_EQ(vk_xarray_getcellint8(x, 1, 3), -1);
    EXPECT_EQ(vk_xarray_getcelluint8(x, 1, 3), 255);
    vk_xarray_setcellint(x, 0, 8, -123456);
    EXPECT_EQ(vk_xarray_getcellint(x, 0, 8), -123456);
    vk_xarray_setcelllong(x, 0, 0, vk_long(77));
    EXPECT_EQ(vk_xarray_getcelllong(x, 0, 0), 77);
    vk_xarray_setcellfloat(x, 0, 4, 1.5f);
    EXPECT_EQ(vk_xarray_getcellfloat(x, 0, 4), 1.5f);
    // Takes a float but stores eight bytes, 4 to 11, which end exactly at the end of the 12-byte
    // cell. The stored double is the widened 0.1f, not the double 0.1.
    vk_xarray_setcellfloat64(x, 1, 4, 0.1f);
    double d;
    memcpy(&d, c + 4, 8);
    EXPECT_EQ(d, static_cast<double>(0.1f));
    EXPECT_EQ(vk_xarray_getcellfloat64(x, 1, 4), 0.1f);
    vk_xarray_setcellvoid(x, 0, 4, x);
    EXPECT_EQ(vk_xarray_getcellvoid(x, 0, 4), x);
    vk_xarray_free(x, VK_HERE);
  }
}

TEST_F(XarrayExtras, TypedCellsStayInsideTheCell) {
  // Two 8-byte cells with a guard value in the second: no access through cell 0 may reach it.
  struct {
    const char *what;
    // Against an 8-byte cell, a 4-byte access at 6 covers bytes 6 to 9: it begins inside and ends
    // in the next cell.
    int offset;
  } offsets[] = {{"negative", -4}, {"past the end", 8}, {"straddling", 6}, {"far", 1000}};
  for (int kind : kkinds) {
    vk_txarray *x = newkind(kind, 8);
    vk_xarray_setnbcell(x, 2, VK_HERE);
    vk_xarray_setcellint(x, 1, 0, 0x11223344);
    // Fills the upper half of the cell, so a refused write that still stored its first bytes, 6
    // and 7, would show up here.
    vk_xarray_setcellint(x, 0, 4, 0x55667788);
    for (auto &o : offsets) {
      EXPECT_EQ(vk_xarray_getcellint(x, 0, o.offset), 0) << o.what;
      vk_xarray_setcellint(x, 0, o.offset, -1);
      // The shift by one turns 6 into 7, where a 2-byte write crosses the end of the cell by a
      // single byte.
      vk_xarray_setcellint16(x, 0, o.offset + 1, -1);
    }
    EXPECT_EQ(vk_xarray_getcellint(x, 1, 0), 0x11223344) << kind;
    EXPECT_EQ(vk_xarray_getcellint(x, 0, 4), 0x55667788) << kind;
    EXPECT_EQ(vk_xarray_getcellint8(x, 0, 7), 0x55);  // the last byte of the cell is in reach
    // Outside the container.
    EXPECT_EQ(vk_xarray_getcellint(x, 2, 0), 0);
    vk_xarray_setcellint(x, 2, 0, 5);
    // A write past the last cell must be dropped, not grow the container.
    EXPECT_EQ(vk_xarray_getnbcell(x), 2);
    EXPECT_EQ(vk_xarray_getcellint(nullptr, 0, 0), 0);
    vk_xarray_free(x, VK_HERE);
  }
}

// The typed reads of the array kinds are inline and shaped for loops; every kind, cell size,
// index and offset, in range or not, reads what the bytes of the cell hold, or 0 outside.
float floatofbits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t bitsoffloat(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The sum of the ints at offset over cells from to to - 1 (some outside), read as a loop would.
int64_t suminloop(vk_txarray *x, int from, int to, int offset) {
  // Sums in 64 bits, as a few dozen random ints can exceed the 32-bit range.
  int64_t sum = 0;
  for (int i = from; i < to; i++) sum += vk_xarray_getcellint(x, i, offset);
  return sum;
}

TEST_F(XarrayExtras, TypedReadsMatchTheCellBytes) {
  const int sizes[] = {3, 4, 5, 8, 12};
  const int counts[] = {0, 1, 7, 40};
  std::mt19937 random(59);
  for (int kind : kkinds)
    for (int size : sizes)
      for (int count : counts) {
        vk_txarray *x = newkind(kind, size);
        // The model goes by the cell size the container reports, so it still fits if that differs
        // from the size asked for.
        const int stride = vk_xarray_getsize(x);
        std::vector<uint8_t> bytes(static_cast<size_t>(count) * stride);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
        for (int i = 0; i < count; i++)
          memcpy(vk_xarray_insertcellendnz(x, VK_HERE), bytes.data() + static_cast<size_t>(i) * stride, stride);
        auto expected = [&](int index, int offset) -> uint32_t {
          // An int must lie wholly inside the cell: with a stride of 5 offsets 0 and 1 are
          // readable and 2 gives 0, while a stride of 3 has no readable offset.
          if (index < 0 || index >= count || offset < 0 || offset + 4 > stride) return 0;
          uint32_t v;
          memcpy(&v, bytes.data() + static_cast<size_t>(index) * stride + offset, sizeof v);
          return v;
        };
        for (int index = -3; index <= count + 2; index++)
          for (int offset = -5; offset <= stride + 1; offset++) {
            uint32_t want = expected(index, offset);
            ASSERT_EQ(static_cast<uint32_t>(vk_xarray_getcellint(x, index, offset)), want)
                << kind << " size " << size << " count " << count << " at " << index << "+" << offset;
            // A float return may quieten a NaN on the way (the 32-bit build's): NaNs compare as NaNs.
            const float got = vk_xarray_getcellfloat(x, index, offset);
            if (std::isnan(floatofbits(want)))
              ASSERT_TRUE(std::isnan(got)) << kind << " size " << size << " at " << index << "+" << offset;
            else
              ASSERT_EQ(bitsoffloat(got), want) << kind << " size " << size << " at " << index << "+" << offset;
          }
        for (int offset = -1; offset <= 2; offset++) {
          int64_t want = 0;
          // The cast restores the sign before widening: 0xFFFFFFFF must add -1, as the int read
          // does, and not 4294967295.
          for (int i = -2; i < count + 3; i++) want += static_cast<int32_t>(expected(i, offset));
          EXPECT_EQ(suminloop(x, -2, count + 3, offset), want) << kind << " size " << size << " count " << count;
        }
        vk_xarray_free(x, VK_HERE);
      }
  EXPECT_EQ(vk_xarray_getcellint(nullptr, 0, 0), 0);
  EXPECT_EQ(suminloop(nullptr, 0, 10, 0), 0);
  EXPECT_EQ(bitsoffloat(vk_xarray_getcellfloat(nullptr, 0, 0)), 0u);
}

}  // namespace
