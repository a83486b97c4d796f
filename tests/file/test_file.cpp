// File handles: reads through the cache, writes, seeks, closes and bad handles, on disk and
// memory files.
#include <climits>
#include <cstring>

#include "file/test_file_support.h"
#include "file/vk_filememory.h"

namespace {

// Two MiB and an odd rest, 2101251 bytes, so reads cross many cache windows and the last one is
// partly filled.
const int kfilesize = 2 * 1048576 + 4099;

// One step of a read table: a seek (offset, mode), then a read of n bytes.
struct readstep {
  // Counted from the start (mode 0), the current position (1) or the end (2), and possibly
  // negative.
  int offset;
  int mode;
  int n;
};

// Sizes 1, 8191, 8192, 8193 and 1 MiB at odd offsets, with seeks back into, inside and past the
// cache window between them, and reads that run into the end of the file.
const readstep kreadtable[] = {
    {0, 0, 1},          {0, 1, 1},          {0, 1, 8191},     {3, 0, 1},        {0, 1, 8192},
    {-5, 1, 8193},      {7777, 0, 1},       {0, 1, 1048576},  {-1048575, 1, 1}, {1, 1, 1},
    {12345, 0, 2000},   {100, 1, 1000},     {-3000, 1, 3},    {0, 1, 8193},     {6001, 0, 1},
    {2047, 1, 2047},    {0, 1, 2047},       {0, 1, 2047},     {0, 1, 2047},     {0, 1, 2047},
    {-9, 2, 1},         {-9, 2, 8192},      {-8191, 2, 8193}, {-1048577, 2, 1048576},
    {1048573, 0, 2047}, {-1, 2, 1},         {0, 1, 1},        {0, 0, 8191},
};

// Keeps its own model of the position and compares position, count and bytes at every step, so the
// first step that drifts is the one reported.
void runreadtable(const char *name, const std::vector<uint8_t> &expected) {
  int h = -1;
  vk_file_open(name, &h, 1);
  ASSERT_GE(h, 0);
  std::vector<uint8_t> got(1048576 + 16);
  int position = 0;
  const int size = static_cast<int>(expected.size());
  for (size_t i = 0; i < sizeof kreadtable / sizeof kreadtable[0]; i++) {
    const readstep &s = kreadtable[i];
    vk_file_seek(h, s.offset, s.mode);
    int base = s.mode == 0 ? 0 : s.mode == 1 ? position : size;
    // Same clamping as the seek under test. Step {-9, 2, 8192} starts at 2101251 - 9 = 2101242, so
    // just 9 of the 8192 bytes can be read.
    position = std::min(std::max(base + s.offset, 0), size);
    ASSERT_EQ(vk_file_getpos(h), position) << "step " << i;
    int want = std::min(s.n, size - position);
    ASSERT_EQ(vk_file_read(h, got.data(), s.n), want) << "step " << i;
    ASSERT_EQ(memcmp(got.data(), expected.data() + position, static_cast<size_t>(want)), 0) << "step " << i;
    // Moves by what was read, not by what was asked for, because later steps seek relative to this
    // position.
    position += want;
    ASSERT_EQ(vk_file_getpos(h), position) << "step " << i;
  }
  vk_file_close(h);
}

class FileReadTest : public FileTest, public ::testing::WithParamInterface<int> {};

TEST_P(FileReadTest, TableOfReadsOnDiskReturnsTheFileBytes) {
  vk_file_setcachesize(GetParam());
  std::vector<uint8_t> bytes = vk_test_pattern(kfilesize);
  vk_test_writefile("data.bin", bytes);
  runreadtable("data.bin", bytes);
}

TEST_P(FileReadTest, TableOfReadsOnMemoryFileReturnsTheFileBytes) {
  vk_file_setcachesize(GetParam());
  std::vector<uint8_t> bytes = vk_test_pattern(kfilesize, 99);
  // Must outlive the installed file, which points into this buffer instead of copying it.
  VkLowBytes low(bytes);  // a memory file holds its buffer's 32-bit address
  vk_filememory_directinstall("mem.bin", low.data(), kfilesize, vk_filememory_typeconstant);
  // Opened in another case than it was installed, so this also checks that memory file names
  // ignore case.
  runreadtable("MEM.bin", bytes);
  vk_filememory_uninstall("mem.bin");
}

// Many short reads and seeks drawn at random: every byte must match wherever the window stands.
TEST_P(FileReadTest, RandomShortReadsAndSeeksMatchTheFile) {
  vk_file_setcachesize(GetParam());
  const int size = 300000;
  std::vector<uint8_t> bytes = vk_test_pattern(size, 7);
  vk_test_writefile("r.bin", bytes);
  int h = -1;
  vk_file_open("r.bin", &h, 1);
  ASSERT_GE(h, 0);
  // A fixed seed gives the same sequence in each run, so a failing operation number can be
  // reproduced.
  uint32_t s = 1;
  auto next = [&s](uint32_t m) {
    s = s * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return (s >> 8) % m;
  };
  int position = 0;
  uint8_t got[4096];
  for (int i = 0; i < 20000; i++) {
    // About one operation in eight seeks, by -20000 to 19999 bytes, which lands inside the window
    // as well as far outside it.
    if (next(8) == 0) {
      int delta = static_cast<int>(next(40000)) - 20000;
      vk_file_seek(h, delta, 1);
      position = std::min(std::max(position + delta, 0), size);
    }
    // One read in five goes up to 4096 bytes, the size of the buffer; the rest stay at 1 to 16,
    // small enough to be served from one window many times.
    int n = next(5) == 0 ? static_cast<int>(next(4096)) + 1 : static_cast<int>(next(16)) + 1;
    int want = std::min(n, size - position);
    ASSERT_EQ(vk_file_read(h, got, n), want) << "op " << i;
    ASSERT_EQ(memcmp(got, bytes.data() + position, static_cast<size_t>(want)), 0) << "op " << i;
    position += want;
  }
  vk_file_close(h);
}

// The larger cache, no cache at all, and a window so small that most table reads are bigger than
// it.
INSTANTIATE_TEST_SUITE_P(CacheSizes, FileReadTest, ::testing::Values(8192, 0, 64));

TEST_F(FileTest, SeeksAreClampedToTheFile) {
  vk_test_writefile("s.bin", vk_test_pattern(100000));
  struct {
    int start, offset, mode, expected;
    // When set, one byte is read before the seek, so a cache window is in place and the position
    // is one further: from 50, offset 30 in mode 1 gives 51 + 30 = 81.
    bool window;
  } cases[] = {
      {50, -5, 0, 0, false},         {50, 10, 0, 10, false},        {99990, 20, 1, 100000, false},
      {10, -50, 1, 0, false},        {50, 7, 2, 100000, false},     {50, -200000, 2, 0, false},
      {50, -10, 2, 99990, true},     {50, -5, 0, 0, true},          {50, 30, 1, 81, true},
      {50, 100000, 1, 100000, true}, {50, 50000, 0, 50000, true},   {4000, -3999, 1, 2, true},
  };
  for (auto &c : cases) {
    int h = -1;
    vk_file_open("s.bin", &h, 1);
    vk_file_seek(h, c.start, 0);
    uint8_t b;
    if (c.window) {
      ASSERT_EQ(vk_file_read(h, &b, 1), 1);
    }
    int from = vk_file_getpos(h);
    vk_file_seek(h, c.offset, c.mode);
    // Seeking past either end is clamped and is not an error.
    EXPECT_EQ(vk_file_error, 0);
    EXPECT_EQ(vk_file_getpos(h), c.expected) << "from " << from << " offset " << c.offset << " mode " << c.mode;
    vk_file_close(h);
  }
}

TEST_F(FileTest, BadHandlesFailWithoutHarm) {
  int closed = -1, open = -1;
  vk_test_writefile("a.bin", "abc");
  vk_file_open("a.bin", &closed, 1);
  vk_file_open("a.bin", &open, 1);
  // Handle 0 is closed while handle 1 stays open, so its record remains in the table. That tests
  // an index that is in range but closed, beside those out of range.
  ASSERT_EQ(closed, 0);
  vk_file_close(closed);
  const int bad[] = {-1, closed, 1000, -7, INT_MAX, INT_MIN};
  char buffer[8] = {};
  for (int h : bad) {
    // Reset before each call, so that each has to set the error itself.
    vk_file_error = 0;
    EXPECT_EQ(vk_file_read(h, buffer, 3), 0) << h;
    EXPECT_EQ(vk_file_error, -1) << h;
    vk_file_error = 0;
    EXPECT_EQ(vk_file_write(h, "x", 1), 0) << h;
    EXPECT_EQ(vk_file_error, -1) << h;
    vk_file_error = 0;
    EXPECT_EQ(vk_file_getpos(h), 0) << h;
    EXPECT_EQ(vk_file_error, -1) << h;
    vk_file_error = 0;
    vk_file_seek(h, 1, 0);
    EXPECT_EQ(vk_file_error, -1) << h;
    // Neither call returns anything to check; they just have to get through a bad handle without
    // harm to the open one.
    vk_file_resetcache(h);
    vk_file_close(h);
  }
  // The closed record still counts because an open one stands behind it.
  EXPECT_EQ(vk_file_getnbhandle(), 2);
  // The open handle beside them is untouched.
  EXPECT_EQ(vk_file_read(open, buffer, 8), 3);
  EXPECT_STREQ(buffer, "abc");
  vk_file_close(open);
}

TEST_F(FileTest, OpenFailuresLeaveNoRecord) {
  // Covers empty names, files and folders that do not exist, a directory, and a mode that is
  // neither 0 nor 1.
  const struct {
    const char *name;
    int mode;
  } cases[] = {{"", 1}, {"", 0}, {"missing.bin", 1}, {"nodir/x.bin", 0}, {".", 1}, {"a.bin", 2}};
  vk_test_writefile("a.bin", "abc");
  for (auto &c : cases) {
    // Starts at a plausible handle, so -1 afterwards shows that the failed open wrote it.
    int h = 5;
    vk_file_error = 0;
    vk_file_open(c.name, &h, c.mode);
    EXPECT_EQ(h, -1) << c.name;
    EXPECT_EQ(vk_file_error, -1) << c.name;
    EXPECT_EQ(vk_file_getnbhandle(), 0) << c.name;
  }
}

TEST_F(FileTest, ZeroByteReadsAndWritesLeaveTheErrorAlone) {
  vk_test_writefile("z.bin", "abc");
  int h = -1;
  vk_file_open("z.bin", &h, 0);
  // An arbitrary mark: a call for zero bytes must neither set nor clear the error, and must accept
  // a null buffer.
  vk_file_error = 7;
  EXPECT_EQ(vk_file_read(h, nullptr, 0), 0);
  EXPECT_EQ(vk_file_write(h, nullptr, 0), 0);
  EXPECT_EQ(vk_file_error, 7);
  vk_file_seek(h, 0, 2);
  char c;
  EXPECT_EQ(vk_file_read(h, &c, 1), 0);
  // Reading at the end of a disk file returns 0 bytes and clears the error. An archive member at
  // its end reports -1 instead.
  EXPECT_EQ(vk_file_error, 0);
  EXPECT_EQ(vk_file_write(h, "d", 1), 1);
  vk_file_close(h);
  EXPECT_EQ(vk_test_readfile("z.bin"), "abcd");
}

TEST_F(FileTest, WritingOpensForUpdateWithoutTruncating) {
  std::vector<uint8_t> bytes = vk_test_pattern(1000);
  vk_test_writefile("w.bin", bytes);
  int h = -1;
  vk_file_open("w.bin", &h, 0);
  EXPECT_EQ(vk_file_write(h, "0123456789", 10), 10);
  vk_file_close(h);
  std::string after = vk_test_readfile("w.bin");
  ASSERT_EQ(after.size(), 1000u);
  EXPECT_EQ(after.substr(0, 10), "0123456789");
  EXPECT_EQ(memcmp(after.data() + 10, bytes.data() + 10, 990), 0);

  vk_file_open("new.bin", &h, 0);
  ASSERT_GE(h, 0);
  // The file exists with size 0 as soon as it is opened, before anything is written.
  EXPECT_EQ(vk_file_getsize("new.bin"), 0);
  EXPECT_TRUE(vk_test_exists("new.bin"));
  vk_file_close(h);

  vk_file_open("w.bin", &h, 1);
  vk_file_error = 0;
  // A handle opened for reading refuses the write and sets the error.
  EXPECT_EQ(vk_file_write(h, "x", 1), 0);
  EXPECT_EQ(vk_file_error, -1);
  vk_file_close(h);
}

// A write after cached reads lands at the reading position, and reads after it see the new bytes.
TEST_F(FileTest, WriteAfterCachedReadsLandsAtThePosition) {
  std::vector<uint8_t> bytes = vk_test_pattern(50000);
  vk_test_writefile("m.bin", bytes);
  int h = -1;
  vk_file_open("m.bin", &h, 0);
  uint8_t b[16];
  ASSERT_EQ(vk_file_read(h, b, 10), 10);
  ASSERT_EQ(vk_file_read(h, b, 5), 5);
  // The position is 10 + 5 = 15, although the cache may have read further ahead on disk. The four
  // bytes go to 15 to 18, and the position becomes 19.
  EXPECT_EQ(vk_file_write(h, "WXYZ", 4), 4);
  EXPECT_EQ(vk_file_getpos(h), 19);
  vk_file_seek(h, 16, 0);
  // Reads the last three written bytes and one old byte, so a window kept from before the write
  // would show up here.
  ASSERT_EQ(vk_file_read(h, b, 4), 4);
  EXPECT_EQ(memcmp(b, "XYZ", 3), 0);
  EXPECT_EQ(b[3], bytes[19]);
  vk_file_close(h);
  std::string after = vk_test_readfile("m.bin");
  EXPECT_EQ(after.substr(15, 4), "WXYZ");
  EXPECT_EQ(after.size(), 50000u);
}

// A file that shrinks under an open handle: a direct read moves the position by what it read.
TEST_F(FileTest, DirectReadAdvancesByWhatWasRead) {
  // With no cache the read goes directly to the file.
  vk_file_setcachesize(0);
  vk_test_writefile("t.bin", vk_test_pattern(1000000));
  int h = -1;
  vk_file_open("t.bin", &h, 1);
  ASSERT_EQ(truncate("t.bin", 500000), 0);
  std::vector<uint8_t> got(1000000);
  // The file had 1000000 bytes when opened, so 800000 looks possible, but 500000 are left. A
  // position moved by the request would end at 800000.
  EXPECT_EQ(vk_file_read(h, got.data(), 800000), 500000);
  EXPECT_EQ(vk_file_getpos(h), 500000);
  vk_file_close(h);
}

TEST_F(FileTest, ClosedRecordsLeaveTheTableFromTheEndOnly) {
  vk_test_writefile("c.bin", "x");
  int h[5];
  for (int &x : h) vk_file_open("c.bin", &x, 1);
  for (int i = 0; i < 5; i++) EXPECT_EQ(h[i], i);
  vk_file_close(3);
  // Record 3 is closed but 4 behind it is open, so the table keeps its length and the other
  // handles keep their numbers. Closing 4 then drops both, leaving 3.
  EXPECT_EQ(vk_file_getnbhandle(), 5);
  vk_file_close(4);
  EXPECT_EQ(vk_file_getnbhandle(), 3);
  int again = -1;
  vk_file_open("c.bin", &again, 1);
  EXPECT_EQ(again, 3);
  // Closed from the front, so the records stay until the last one goes and then leave together.
  for (int i : {0, 1, 2, 3}) vk_file_close(i);
  EXPECT_EQ(vk_file_getnbhandle(), 0);
}

TEST_F(FileTest, CacheSizeRoundsDownToWholeWords) {
  // Sizes go down to a multiple of 4, so 8195 becomes 8192 and 3 becomes 0; negative sizes count
  // as 0.
  const int cases[][2] = {{8192, 8192}, {8195, 8192}, {3, 0}, {0, 0}, {-8, 0}, {65537, 65536}};
  for (auto &c : cases) {
    vk_file_setcachesize(c[0]);
    EXPECT_EQ(vk_file_getcachesize(), c[1]) << c[0];
  }
}

}  // namespace
