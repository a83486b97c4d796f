// Typed values, blocks and block-wise reads through handles.
#include <cstring>

#include "file/test_file_support.h"
#include "file/vk_filememory.h"

namespace {

using FileValueTest = FileTest;

// Writes typed values, plain blocks and packed blocks through handles and reads them back,
// checking stored sizes as well as values. Mode 0 opens for writing and mode 1 for reading. Tests
// that write and read through a single handle first create a memory file, then seek back to 0.
// Damaged files are built by hand, and refusal shows in an untouched buffer or in vk_file_error.
TEST_F(FileValueTest, TypedValuesRoundTripLittleEndian) {
  int h = -1;
  vk_file_open("v.bin", &h, 0);
  // Only the low byte is stored: 0x1ff becomes 0xff, which the signed read below gives back as -1.
  EXPECT_EQ(vk_file_writeint8(h, 0x1ff), 1);
  EXPECT_EQ(vk_file_writeint16(h, -2), 2);
  EXPECT_EQ(vk_file_writeint(h, 0x12345678), 4);
  EXPECT_EQ(vk_file_writefloat(h, 1.5f), 4);
  // The value is passed as a float but takes 8 bytes in the file.
  EXPECT_EQ(vk_file_writefloat64(h, -0.25f), 8);
  EXPECT_EQ(vk_file_writelong(h, vk_long(-7)), 4);
  EXPECT_EQ(vk_file_writevoid(h, (void *)0x1234), 4);
  // A string takes a fixed field of 512 bytes whatever its length.
  EXPECT_EQ(vk_file_writestring(h, "name"), 512);
  // This byte and the next 16-bit value are read back with the unsigned readers, which must give
  // 128 and 65534 and not -128 and -2.
  EXPECT_EQ(vk_file_writeint8(h, 0x80), 1);
  EXPECT_EQ(vk_file_writeint16(h, 0xfffe), 2);
  vk_file_close(h);

  std::string raw = vk_test_readfile("v.bin");
  ASSERT_EQ(raw.size(), 1u + 2 + 4 + 4 + 8 + 4 + 4 + 512 + 1 + 2);
  // The int starts at offset 3, after one 8-bit and one 16-bit value, with its lowest byte first.
  EXPECT_EQ(raw.substr(3, 4), std::string("\x78\x56\x34\x12", 4));

  vk_file_open("v.bin", &h, 1);
  int i = 0;
  float f = 0;
  vk_long l{};
  void *p = nullptr;
  vk_tstring s;
  // The file holds no type information, so the reads must follow the order and widths of the
  // writes exactly.
  vk_file_readint8(h, &i);
  EXPECT_EQ(i, -1);
  vk_file_readint16(h, &i);
  EXPECT_EQ(i, -2);
  vk_file_readint(h, &i);
  EXPECT_EQ(i, 0x12345678);
  vk_file_readfloat(h, &f);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(vk_file_readfloat64(h, &f), 8);
  EXPECT_EQ(f, -0.25f);
  vk_file_readlong(h, &l);
  EXPECT_EQ(l, -7);
  vk_file_readvoid(h, &p);
  EXPECT_EQ(p, (void *)0x1234);
  EXPECT_EQ(vk_file_readstring(h, s), 512);
  EXPECT_STREQ(s, "name");
  vk_file_readuint8(h, &i);
  EXPECT_EQ(i, 0x80);
  vk_file_readuint16(h, &i);
  EXPECT_EQ(i, 0xfffe);
  // Past the end a typed read gives 0 bytes and the value 0.
  i = 99;
  // The 99 set just before shows that the read stores the 0 itself and does not leave the variable
  // alone.
  EXPECT_EQ(vk_file_readint(h, &i), 0);
  EXPECT_EQ(i, 0);
  vk_file_close(h);
}

TEST_F(FileValueTest, StringsFromFilesEndInsideTheirBuffer) {
  vk_test_writefile("s.bin", std::string(600, 'z'));
  int h = -1;
  vk_file_open("s.bin", &h, 1);
  vk_tstring s;
  // The file has no terminator at all. The read takes 512 bytes, yet the last place in the buffer
  // has to hold the terminator, which leaves 511 characters.
  EXPECT_EQ(vk_file_readstring(h, s), 512);
  EXPECT_EQ(strlen(s), 511u);
  vk_file_close(h);
}

TEST_F(FileValueTest, PlainBlocks) {
  // With a memory file of this name in place, the open below works on memory, and the one handle
  // can write, rewind and read.
  vk_filememory_directcreate("d.bin");
  int h = -1;
  vk_file_open("d.bin", &h, 0);
  EXPECT_EQ(vk_file_writedata(h, 5, "abcde", 0), 5);
  EXPECT_EQ(vk_file_writepackeddata(h, 3, "xyz", 0), 3);
  vk_file_seek(h, 0, 0);
  char got[16] = {};
  vk_file_readdata(h, 5, 5, got, 0);
  EXPECT_STREQ(got, "abcde");
  memset(got, 0, sizeof got);
  vk_file_readpackeddata(h, 3, got, 0);
  EXPECT_STREQ(got, "xyz");
  // The position is 5 plain bytes, plus a 4-byte size before the packed block, plus its 3 bytes.
  // The plain block has no size in the file, so its reader must be told it.
  EXPECT_EQ(vk_file_getpos(h), 12);
  vk_file_close(h);
  vk_filememory_uninstall("d.bin");
}

// A stored block size larger than the buffer or the file is refused, never written past the buffer.
TEST_F(FileValueTest, DamagedBlockSizesAreRefused) {
  // In the first case all 100 bytes are in the file but do not fit the 8-byte buffer; the second
  // size exceeds both buffer and file; the third is negative.
  const struct {
    int stored;
    int bytesafter;
  } cases[] = {{100, 100}, {1000000, 10}, {-5, 10}};
  for (auto &c : cases) {
    std::string file(4 + static_cast<size_t>(c.bytesafter), 'q');
    memcpy(&file[0], &c.stored, 4);
    vk_test_writefile("b.bin", file);
    int h = -1;
    vk_file_open("b.bin", &h, 1);
    char buffer[8] = {};
    vk_file_readpackeddata(h, 8, buffer, 0);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0')) << c.stored;
    vk_file_close(h);
  }
}

TEST_F(FileValueTest, BlockWiseReadsCoverTheSizeAndEndOnShortFiles) {
  std::vector<uint8_t> bytes = vk_test_pattern(10000);
  vk_test_writefile("a.bin", bytes);
  const struct {
    // A size of 10000 in blocks of 4096 takes 4096, 4096 and 1808 bytes, so three calls. Block
    // size 0 reads everything at once. Asking for 20000 needs a fourth call, which finds the file
    // at its end.
    int size, blocksize, calls;
  } cases[] = {{10000, 4096, 3}, {10000, 10000, 1}, {10000, 0, 1}, {20000, 4096, 4}, {0, 4096, 0}};
  for (auto &c : cases) {
    int h = -1;
    vk_file_open("a.bin", &h, 1);
    VkLowBytes got(std::vector<uint8_t>(20000));  // the request holds its buffer's 32-bit address
    vk_tfileasync *r = vk_file_asyncstart(h, c.size, got.data(), c.blocksize);
    int calls = 0;
    while (vk_file_asyncread(r) == 1) ASSERT_LT(++calls, 100) << "the reads must end";
    // The loop counts only the calls that answered 1. The last call answers 0 and is added here,
    // except for size 0, where nothing was to be read.
    if (c.size) calls++;
    EXPECT_EQ(calls, c.calls) << c.size << "/" << c.blocksize;
    EXPECT_EQ(r->done, std::min(c.size, 10000));
    EXPECT_EQ(memcmp(got.data(), bytes.data(), static_cast<size_t>(r->done)), 0);
    // The request is stopped after the last use of r->done and before its handle is closed.
    vk_file_asyncstop(r);
    vk_file_close(h);
  }
  EXPECT_EQ(vk_file_asyncread(nullptr), 0);
  vk_file_asyncstop(nullptr);
}

}  // namespace

namespace {

TEST_F(FileTest, PackedBlocksRoundTripWithEveryMethod) {
  std::string text;
  // Only 17 different pieces repeat over the 300 rounds, which gives the packers something to
  // shorten. Method 6 alone is required to make the text smaller.
  for (int i = 0; i < 300; i++) text += "packed block " + std::to_string(i % 17) + "; ";
  const int size = static_cast<int>(text.size());
  for (int method = 0; method <= 6; method++) {
    vk_filememory_directcreate("p.bin");
    int h = -1;
    vk_file_open("p.bin", &h, 0);
    int packed = vk_file_writepackeddata(h, size, text.data(), method);
    EXPECT_GT(packed, 0) << method;
    if (method == 6) {
      EXPECT_LT(packed, size);
    }
    // The result is the stored size, which goes nowhere into the file. It has to be kept, since
    // vk_file_readdata needs it below.
    int raw = vk_file_writedata(h, size, text.data(), method);
    EXPECT_EQ(vk_file_getpos(h), 4 + packed + raw) << method;
    vk_file_seek(h, 0, 0);
    std::string back(text.size(), '\0');
    // Success of the packed read is judged by vk_file_error, so an older error must be cleared
    // first.
    vk_file_error = 0;
    vk_file_readpackeddata(h, size, &back[0], method);
    EXPECT_EQ(vk_file_error, 0) << method;
    EXPECT_EQ(back, text) << method;
    std::string again(text.size(), '\0');
    vk_file_readdata(h, raw, size, &again[0], method);
    EXPECT_EQ(again, text) << method;
    vk_file_close(h);
    vk_filememory_uninstall("p.bin");
  }
}

TEST_F(FileTest, PackedStrings) {
  vk_filememory_directcreate("ps.bin");
  int h = -1;
  vk_file_open("ps.bin", &h, 0);
  int n = vk_file_writepackedstring(h, "abc");
  EXPECT_GT(n, 2);
  vk_file_seek(h, 0, 0);
  int length = 0;
  vk_file_readuint16(h, &length);
  EXPECT_EQ(length, 4) << "the terminator counts";
  vk_file_seek(h, 0, 0);
  vk_tstring back;
  EXPECT_EQ(vk_file_readpackedstring(h, back), 2 + 4);
  EXPECT_STREQ(back, "abc");
  vk_file_close(h);
  vk_filememory_uninstall("ps.bin");
}

// Damaged packed data: lengths past the string or the file, and bytes that do not unpack.
TEST_F(FileTest, DamagedPackedDataIsRefused) {
  // Each entry starts with a 16-bit length and a 32-bit packed size, lowest byte first. The first
  // claims 4097 characters, the second 65535 packed bytes with 2 present, and the third has 4
  // bytes of nonsense. The explicit count of 6 keeps the zero bytes in the std::string.
  struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"string longer than a string", std::string("\x01\x10\x05\x00\x00\x00", 6) + "zzzzz"},
      {"packed size past the file", std::string("\x04\x00\xff\xff\x00\x00", 6) + "zz"},
      {"bytes that do not unpack", std::string("\x40\x00\x04\x00\x00\x00", 6) + "\xff\xff\xff\xff"},
  };
  for (auto &c : cases) {
    vk_test_writefile("bad.bin", c.bytes);
    int h = -1;
    vk_file_open("bad.bin", &h, 1);
    vk_tstring value;
    // The buffer starts without any terminator, so the length check below passes only if the
    // refused read put one in.
    memset(value, 'x', sizeof value);
    vk_file_error = 0;
    vk_file_readpackedstring(h, value);
    EXPECT_EQ(vk_file_error, -1) << c.what;
    EXPECT_LE(strlen(value), 511u) << c.what;
    vk_file_close(h);
  }
}

}  // namespace
