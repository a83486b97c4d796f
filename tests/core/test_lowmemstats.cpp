// Heap statistics and listings: used sizes, per-heap figures, the listing by index, the printed
// reports, and the checks the statistics run at a non-zero debug level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_sys.h"

namespace {

// Checks the low-level heap's figures by allocating blocks of known size and comparing counts,
// sums and printed text with values worked out by hand. The fixture supplies heap 0, and its
// engine may already hold blocks there, so tests compare against figures read beforehand or look
// only at their own file names. Blocks are listed newest first within a heap, which is why index 0
// is the last allocation. Tests free what they took through the same heap calls. One test runs
// without the fixture to cover having no heap, and the last one corrupts a header in child
// processes.
class LowmemStatsTest : public VkEngineTest {};

// Lines of a report that name a file.
std::vector<std::string> linesnaming(const std::string &text, const std::string &file) {
  // Matching is by prefix of the file name: "report" picks up both reporta.cpp and reportb.cpp,
  // while "reporta.cpp" picks only the first. Report order is kept, so callers can check the order
  // of the groups.
  std::vector<std::string> out;
  for (const std::string &l : vk_test_lines(text))
    if (l.find("file:" + file) != std::string::npos) out.push_back(l);
  return out;
}

// The payload is rounded up to a multiple of 4 and a 52-byte header is added. Asking for 5 gives 8
// + 52 = 60, while 1 and 4 both give 56.
TEST_F(LowmemStatsTest, UsedSizeCountsEachHeaderOnce) {
  // payload asked -> block size, header included
  const int cases[][2] = {{1, 56}, {4, 56}, {5, 60}, {100, 152}, {1000, 1052}, {4096, 4148}};
  for (const auto &c : cases) {
    int used = vk_lowmem_getused();
    int heapused = vk_lowmem_getheapused(0);
    int blocks = vk_lowmem_getnbusedblock();
    void *p = vk_lowmem_alloc(c[0], "stats.cpp", 1);
    EXPECT_EQ(vk_lowmem_getblocksize(0), c[1]) << c[0];
    EXPECT_EQ(vk_lowmem_getused() - used, c[1]) << c[0];
    EXPECT_EQ(vk_lowmem_getheapused(0) - heapused, c[1]) << c[0];
    EXPECT_EQ(vk_lowmem_getnbusedblock() - blocks, 1);
    // Used, free and the heap header tile the heap.
    EXPECT_EQ(vk_lowmem_getused() + vk_lowmem_getfree() + vk_lowmem_heapheadersize, vk_lowmem_gettotal());
    // Freeing inside the loop brings the used figure back to its starting value before the next
    // size is tried.
    vk_lowmem_dealloc(p, VK_HERE);
    EXPECT_EQ(vk_lowmem_getused(), used);
  }
}

TEST_F(LowmemStatsTest, PerHeapFiguresWithACustomHeap) {
  // Static storage keeps the area alive after the body returns, because the test never withdraws
  // the heap and the fixture is torn down later.
  alignas(8) static uint8_t area[8192];
  vk_lowmem_addcustomheap(area, sizeof area);
  ASSERT_EQ(vk_lowmem_getnbheap(), 2);
  EXPECT_EQ(vk_lowmem_getheapfree(1), 8192 - 20);
  // The largest figure is a payload, so it leaves out one block header: 8192 - 20 for the heap
  // header - 52 = 8120.
  EXPECT_EQ(vk_lowmem_getheaplargest(1), 8192 - 20 - 52);
  EXPECT_EQ(vk_lowmem_getheapused(1), 0);
  EXPECT_EQ(vk_lowmem_getheapnbusedblock(1), 0);
  EXPECT_EQ(vk_lowmem_getheapnbfreeblock(1), 1);

  // The heap's own header sits at the start of the area, so the area's address serves as the heap
  // pointer. Making it primary sends the next two allocations to heap 1.
  vk_lowmem_setprimaryheap(reinterpret_cast<vk_tlowmemheap *>(area));
  void *a = vk_lowmem_alloc(100, "custom.cpp", 5);
  void *b = vk_lowmem_alloc(200, "custom.cpp", 6);
  vk_lowmem_setprimaryheap(nullptr);
  EXPECT_EQ(vk_lowmem_getheapused(1), 152 + 252);
  EXPECT_EQ(vk_lowmem_getheapnbusedblock(1), 2);
  EXPECT_EQ(vk_lowmem_getheapfree(1), 8192 - 20 - 152 - 252);
  EXPECT_EQ(vk_lowmem_getheaplargest(1), 8192 - 20 - 152 - 252 - 52);
  // The peak also counts the 20-byte heap header, unlike the used figure: at least 20 + 152 + 252
  // = 424, against 404 used.
  EXPECT_GE(vk_lowmem_getheapmaxused(1), 20 + 152 + 252);
  // The whole-memory figures add the heaps up.
  EXPECT_EQ(vk_lowmem_getused(), vk_lowmem_getheapused(0) + vk_lowmem_getheapused(1));
  EXPECT_EQ(vk_lowmem_getfree(), vk_lowmem_getheapfree(0) + vk_lowmem_getheapfree(1));
  EXPECT_EQ(vk_lowmem_getnbusedblock(), vk_lowmem_getheapnbusedblock(0) + 2);
  EXPECT_EQ(vk_lowmem_gettotal(), 4194304 + 8192);

  // Listing: heap 0's blocks first, then heap 1's from its most recent block.
  int n = vk_lowmem_getheapnbusedblock(0);
  // Heap 0 fills indices 0 to n - 1, so n is the first index of heap 1. There b comes before a
  // because it was allocated later.
  EXPECT_EQ(vk_lowmem_getblock(n), b);
  EXPECT_EQ(vk_lowmem_getblock(n + 1), a);
  EXPECT_EQ(vk_lowmem_getblockline(n + 1), 5);
  EXPECT_EQ(vk_lowmem_getblock(n + 2), nullptr);

  // Heap indices outside the table.
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(vk_lowmem_getheapfree(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getheaplargest(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getheapused(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getheapnbusedblock(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getheapnbfreeblock(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getheapmaxused(index), 0) << index;
    // Both outputs start with non-empty values, so the checks prove that a bad index overwrites
    // them rather than leaving them alone.
    void *h = area;
    int size = 5;
    vk_lowmem_getheap(index, &h, &size);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(size, 0);
  }
  vk_lowmem_dealloc(a, VK_HERE);
  vk_lowmem_dealloc(b, VK_HERE);
}

TEST_F(LowmemStatsTest, ListingByIndex) {
  void *first = vk_lowmem_alloc(10, "first.cpp", 11);
  void *second = vk_lowmem_alloc(20, "a/long/path/second_unit.cpp", 22);
  EXPECT_EQ(vk_lowmem_getblock(0), second);
  EXPECT_EQ(vk_lowmem_getblock(1), first);
  EXPECT_EQ(vk_lowmem_getblockid(0), vk_lowmem_getheader(second)->id);
  // Only the base name is reported; the directories passed to the allocation are dropped.
  EXPECT_STREQ(vk_lowmem_getblockfile(0), "second_unit.cpp");
  EXPECT_EQ(vk_lowmem_getblockline(1), 11);
  EXPECT_EQ(vk_lowmem_getline(1), 11);
  vk_tstring name;
  EXPECT_EQ(vk_lowmem_getfile(name, 1), 0);
  EXPECT_STREQ(name, "first.cpp");

  // Indices that match no block.
  int missing = vk_lowmem_getnbusedblock();
  // Valid indices end at missing - 1, so missing itself tests the first one past the end.
  for (int index : {-1, missing, missing + 10}) {
    EXPECT_EQ(vk_lowmem_getblock(index), nullptr) << index;
    EXPECT_EQ(vk_lowmem_getblocksize(index), 0) << index;
    EXPECT_EQ(vk_lowmem_getblockid(index), -1) << index;
    EXPECT_EQ(vk_lowmem_getblockfile(index), nullptr) << index;
    EXPECT_EQ(vk_lowmem_getblockline(index), 0) << index;
    // The two line getters agree on a found block but not on a miss: this one gives -1, the other
    // 0.
    EXPECT_EQ(vk_lowmem_getline(index), -1) << index;
    // Refilled on every pass, so a failed lookup is shown to leave the caller's buffer untouched.
    strcpy(name, "kept");
    EXPECT_EQ(vk_lowmem_getfile(name, index), -1) << index;
    EXPECT_STREQ(name, "kept");
  }
  vk_lowmem_dealloc(first, VK_HERE);
  vk_lowmem_dealloc(second, VK_HERE);
}

TEST_F(LowmemStatsTest, UsedBlockReportModes) {
  // Block sizes are 5052, 6052, 7052 and 6052, listed as d, c, b, a. Blocks a and d share a file
  // and line so that grouping by line has something to merge.
  void *a = vk_lowmem_alloc(5000, "reporta.cpp", 10);
  void *b = vk_lowmem_alloc(6000, "reporta.cpp", 20);
  void *c = vk_lowmem_alloc(7000, "reportb.cpp", 30);
  void *d = vk_lowmem_alloc(6000, "reporta.cpp", 10);
  std::string out = vk_test_capture([] { vk_lowmem_printblock(0, vk_lowmem_blockinfosimple); });
  std::vector<std::string> all = vk_test_lines(out);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "");
  EXPECT_EQ(all[1], "Morvelan Vk memory manager used blocks:");
  EXPECT_EQ(all.size(), 2u + vk_lowmem_getnbusedblock());
  char expected[200];
  snprintf(expected, sizeof expected, "Block number:0 id:%d size:6052 file:reporta.cpp line:10",
           vk_lowmem_getheader(d)->id);
  EXPECT_EQ(all[2], expected);

  // The minimum size counts the header: 6052 passes, 5052 does not.
  out = vk_test_capture([] { vk_lowmem_printblock(6052, vk_lowmem_blockinfosimple); });
  // Blocks d and b pass at exactly 6052, so the limit is inclusive; a drops out.
  EXPECT_EQ(linesnaming(out, "reporta.cpp").size(), 2u);
  EXPECT_EQ(linesnaming(out, "reportb.cpp").size(), 1u);

  // One line per file: count, summed size, in order of the first block listed.
  out = vk_test_capture([] { vk_lowmem_printblock(0, vk_lowmem_blockinfosource); });
  std::vector<std::string> grouped = linesnaming(out, "report");
  ASSERT_EQ(grouped.size(), 2u) << out;
  // The sum is 6052 + 6052 + 5052 = 17156. This group leads because d, the newest block, belongs
  // to it.
  EXPECT_EQ(grouped[0], "Block number:3 size:17156 file:reporta.cpp");
  EXPECT_EQ(grouped[1], "Block number:1 size:7052 file:reportb.cpp");
  // The limit is one above the larger group's sum, so neither group is printed.
  out = vk_test_capture([] { vk_lowmem_printblock(17157, vk_lowmem_blockinfosource); });
  EXPECT_TRUE(linesnaming(out, "report").empty()) << out;

  // One line per file and line.
  out = vk_test_capture([] { vk_lowmem_printblock(0, vk_lowmem_blockinfosourceline); });
  grouped = linesnaming(out, "report");
  ASSERT_EQ(grouped.size(), 3u) << out;
  // Blocks d and a merge to 6052 + 5052 = 11104, while b keeps its own entry because its line
  // differs.
  EXPECT_EQ(grouped[0], "Block number:2 size:11104 file:reporta.cpp line:10");
  EXPECT_EQ(grouped[1], "Block number:1 size:7052 file:reportb.cpp line:30");
  EXPECT_EQ(grouped[2], "Block number:1 size:6052 file:reporta.cpp line:20");

  // Any other mode: the two header lines only.
  out = vk_test_capture([] { vk_lowmem_printblock(0, 3); });
  EXPECT_EQ(out, "\nMorvelan Vk memory manager used blocks:\n");

  // The report changes no figure.
  int used = vk_lowmem_getused(), nbfree = vk_lowmem_getnbfreeblock();
  vk_test_capture([] { vk_lowmem_printblock(0, vk_lowmem_blockinfosourceline); });
  EXPECT_EQ(vk_lowmem_getused(), used);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), nbfree);
  for (void *p : {a, b, c, d}) vk_lowmem_dealloc(p, VK_HERE);
}

TEST_F(LowmemStatsTest, StatusReport) {
  void *p = vk_lowmem_alloc(1000, VK_HERE);
  std::string out = vk_test_capture([] { vk_lowmem_printstatus(); });
  std::vector<std::string> l = vk_test_lines(out);
  // Three heading lines plus eight figures; the assertion stops the test before a shorter report
  // could be indexed out of range.
  ASSERT_EQ(l.size(), 11u) << out;
  // Labels are padded to 13 characters, so the number starts at offset 13.
  auto number = [](const std::string &line) { return std::stoi(line.substr(13)); };
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "Memory status");
  EXPECT_EQ(l[2], "-------------");
  const char *labels[] = {"Nbheap:      ", "Total:       ", "Current:     ", "Max used:    ",
                          "Free:        ", "Largest:     ", "Used blocks: ", "Free blocks: "};
  for (int i = 0; i < 8; i++) EXPECT_EQ(l[3 + i].substr(0, 13), labels[i]) << l[3 + i];
  EXPECT_EQ(number(l[3]), 1);
  EXPECT_EQ(number(l[4]), 4194304);
  // Current is total minus free, so it includes the heap header and exceeds the used figure by
  // that much.
  EXPECT_EQ(number(l[5]), vk_lowmem_gettotal() - vk_lowmem_getfree());
  EXPECT_EQ(number(l[6]), vk_lowmem_getmaxused());
  EXPECT_EQ(number(l[7]), vk_lowmem_getfree());
  EXPECT_EQ(number(l[8]), vk_lowmem_getlargest());
  EXPECT_EQ(number(l[9]), vk_lowmem_getnbusedblock());
  EXPECT_EQ(number(l[10]), vk_lowmem_getnbfreeblock());
  vk_lowmem_dealloc(p, VK_HERE);
}

TEST(LowmemStatsNoHeap, ListingAndReportsWithoutHeap) {
  vk_lowmem_init(0);
  vk_tstring name = "kept";
  EXPECT_EQ(vk_lowmem_getfile(name, 0), -1);
  // With no heap the name is cleared, whereas a bad index with a heap present leaves it as it was.
  EXPECT_STREQ(name, "");
  EXPECT_EQ(vk_lowmem_getblock(0), nullptr);
  EXPECT_EQ(vk_lowmem_getblockid(0), -1);
  EXPECT_EQ(vk_lowmem_getline(0), -1);
  EXPECT_EQ(vk_lowmem_getnbheap(), 0);
  EXPECT_EQ(vk_lowmem_getmaxused(), 0);
  EXPECT_EQ(vk_lowmem_getnbfreeblock(), 0);
  EXPECT_EQ(vk_lowmem_getheapused(0), 0);
  EXPECT_EQ(vk_lowmem_getheapnbusedblock(0), 0);
  // Without a heap even the two heading lines are left out, but the status report below still
  // prints its zeros.
  EXPECT_EQ(vk_test_capture([] { vk_lowmem_printblock(0, 0); }), "");
  std::string status = vk_test_capture([] { vk_lowmem_printstatus(); });
  EXPECT_NE(status.find("Nbheap:      0\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Current:     0\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Used blocks: 0\n"), std::string::npos) << status;
}

// A damaged block header is found by the statistics that walk it at debug levels 1 and 2; at level 0
// nothing is verified.
void tostderr() { dup2(2, 1); }

TEST_F(LowmemStatsTest, DamagedHeaderIsReportedByTheWalks) {
  struct walk {
    const char *name;
    void (*run)();
  };
  const walk walks[] = {
      {"getused", [] { vk_lowmem_getused(); }},
      {"getfree", [] { vk_lowmem_getfree(); }},
      {"getheapnbusedblock", [] { vk_lowmem_getheapnbusedblock(0); }},
      {"getblock", [] { vk_lowmem_getblock(1000); }},
      {"printblock", [] { vk_lowmem_printblock(0, 1); }},
  };
  void *p = vk_lowmem_alloc(64, "damaged.cpp", 3);
  vk_tlowmemblock *h = vk_lowmem_getheader(p);
  // The death test runs its statement in a child process, so the damage, debug level and
  // redirected output never reach this one. It matches only standard error, hence the redirection
  // of standard output. Reaching exit(0) means the walk missed the damage, and the exit code check
  // then fails.
  for (const walk &w : walks)
    for (int level : {1, 2})
      EXPECT_EXIT(
          {
            tostderr();
            vk_sys_setdebugmode(level);
            h->line = 999;  // header changed, checksum not
            w.run();
            exit(0);
          },
          ::testing::ExitedWithCode(vk_driver_fatalexitcode), "Crc check failled")
          << w.name << " at level " << level;
  // At level 0 the damage goes unnoticed and the figures are read as they are.
  int saved = h->line;
  // This change is made in the test's own process, so it must be undone before the block is freed,
  // making the header agree with its checksum again.
  h->line = 999;
  vk_sys_setdebugmode(0);
  EXPECT_GT(vk_lowmem_getused(), 0);
  h->line = saved;
  vk_lowmem_dealloc(p, VK_HERE);
}

}  // namespace
