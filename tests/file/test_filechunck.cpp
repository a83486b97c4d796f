// Chunk files: writing and reading nested chunks, sizes with their 8-byte header, sibling
// iteration, version checks, damaged chunks refused, and the packed blocks and strings.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "file/test_file_support.h"
#include "file/test_filechunck_support.h"
#include "file/vk_crunch.h"
#include "file/vk_filechunck.h"

namespace {

// Checks a format of tagged chunks: four tag bytes, a 32-bit size with the lowest byte first that
// counts this 8-byte header, then data that may hold further chunks. le, chunk and cat build such
// bytes without the module, as expected output or as damaged input. Opening makes a chunk the
// current one and closing returns to its parent, so successful opens and closes must pair up,
// innermost first. Closing a written chunk gives its size; closing a read one gives the place
// where the search for the next sibling starts.
class ChunkTest : public VkSuiteTest {
 protected:
  // Opens name for writing (created when missing).
  int create(const char *name = "chunk.bin") {
    int h = -1;
    vk_file_open(name, &h, 0);
    EXPECT_GE(h, 0);
    return h;
  }
  int openread(const std::string &name) {
    int h = -1;
    vk_file_open(name.c_str(), &h, 1);
    EXPECT_GE(h, 0) << name;
    return h;
  }
  std::string fixture(const char *name) { return vk_test_sourcedir() + "/file/fixtures/" + name; }
};

// Shifting the value byte by byte gives the same file on any host: 12 becomes 12, 0, 0, 0.
std::vector<uint8_t> le(int32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Marks the size as not given. Zero and negative numbers cannot serve for that, because the
// damaged cases pass 0 and -12 as real sizes.
const int kauto = INT32_MIN;

// A chunk with its true size, or with the size given.
std::vector<uint8_t> chunk(const char *tag, std::vector<uint8_t> body, int size = kauto) {
  // Exactly four characters are copied, so the tag must have at least four; its terminator does
  // not go into the file.
  std::vector<uint8_t> out(tag, tag + 4);
  // A given size is written as it is, even when it contradicts the body. Otherwise it is the body
  // plus 8, so a 4-byte body gives 12.
  auto s = le(size != kauto ? size : static_cast<int>(body.size()) + 8);
  out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ChunkTest, SizesCountTheHeader) {
  int h = create();
  EXPECT_EQ(vk_filechunck_openwrite(h, "FLAG"), 0);
  EXPECT_EQ(vk_filechunck_writeint(h, 7), 4);
  EXPECT_EQ(vk_filechunck_close(h), 12);
  // SARR holding VERS (12) and TBUF with 100 bytes: 8 + 12 + 108.
  std::vector<uint8_t> data(100, 0xAB);
  vk_filechunck_openwrite(h, "SARR");
  // Writes a complete VERS chunk, 8 header bytes and a 4-byte number, and closes it again, so SARR
  // remains the current chunk.
  EXPECT_EQ(vk_filechunck_writeversion(h), 12);
  vk_filechunck_openwrite(h, "TBUF");
  EXPECT_EQ(vk_filechunck_write(h, data.data(), 100), 100);
  // TBUF is the current chunk, but the size given is that of the outermost one so far, 128.
  EXPECT_EQ(vk_filechunck_getsize(h), 8 + 12 + 8 + 100);
  EXPECT_EQ(vk_filechunck_close(h), 108);
  EXPECT_EQ(vk_filechunck_close(h), 128);
  EXPECT_EQ(vk_filechunck_close(h), 0);  // nothing open
  vk_file_close(h);
  std::string text = vk_test_readfile("chunk.bin");
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // Comparing whole files also checks the size fields in the headers, whose final values are not
  // known when a chunk is opened for writing.
  auto expected = cat({chunk("FLAG", le(7)), chunk("SARR", cat({chunk("VERS", le(0x3400)), chunk("TBUF", data)}))});
  EXPECT_EQ(bytes, expected);
}

// Chunks nested 1 to 8 deep: each level holds an int, then its child, then a trailing int.
TEST_F(ChunkTest, NestingOneToEightDeep) {
  // Three letters each; the "0" added at every use completes the four-character tag.
  const char *tags[] = {"LVA", "LVB", "LVC", "LVD", "LVE", "LVF", "LVG", "LVH"};
  for (int depth = 1; depth <= 8; depth++) {
    SCOPED_TRACE(depth);
    std::string name = "nest" + std::to_string(depth) + ".bin";
    int h = create(name.c_str());
    for (int level = 0; level < depth; level++) {
      ASSERT_EQ(vk_filechunck_openwrite(h, (std::string(tags[level]) + "0").c_str()), 0);
      vk_filechunck_writeint(h, level * 10);
    }
    std::vector<int> sizes(depth);
    // The levels close from the inside out, each writing its second int after its child has ended.
    // At depth 3 the sizes are 16, 32 and 48, counted from the innermost level.
    for (int level = depth - 1; level >= 0; level--) {
      vk_filechunck_writeint(h, level * 10 + 1);
      sizes[level] = vk_filechunck_close(h);
      // Each level adds its header and two ints around its child.
      EXPECT_EQ(sizes[level], 16 * (depth - level));
    }
    vk_file_close(h);

    h = openread(name);
    // The whole file is one chunk, so the size of level 0 is also the limit for every search. The
    // first search starts at offset 0.
    int filesize = sizes[0], offset = 0;
    for (int level = 0; level < depth; level++) {
      // Tags compare ignoring case.
      std::string tag = std::string(tags[level]) + "0";
      for (auto &c : tag) c = static_cast<char>(tolower(c));
      int start = vk_filechunck_openread(h, filesize, tag.c_str(), offset);
      // The result is the chunk's absolute start. Each level above contributes its 8-byte header
      // and one int, so level 2 starts at 24.
      ASSERT_EQ(start, 12 * level);
      EXPECT_EQ(vk_filechunck_getcurrentstart(h), start);
      EXPECT_EQ(vk_filechunck_getcurrentend(h), start + sizes[level]);
      EXPECT_EQ(vk_filechunck_getsize(h), sizes[0]);  // the outermost chunk
      int v = -1;
      EXPECT_EQ(vk_filechunck_readint(h, &v), 4);
      EXPECT_EQ(v, level * 10);
      offset = 4;  // the child follows the int, relative to this chunk's data
    }
    for (int level = depth - 1; level >= 0; level--) {
      int start = vk_filechunck_getcurrentstart(h);
      // The seek is absolute: the trailing int fills the last four bytes of the chunk.
      vk_filechunck_seek(h, start + sizes[level] - 4, 0);
      int v = -1;
      vk_filechunck_readint(h, &v);
      EXPECT_EQ(v, level * 10 + 1);
      // A closed chunk gives its end relative to its parent's data, or its absolute end.
      EXPECT_EQ(vk_filechunck_close(h), level == 0 ? sizes[0] : 4 + sizes[level]);
    }
    vk_file_close(h);
  }
}

TEST_F(ChunkTest, SiblingsAndTheLastEmptyChunk) {
  // An asset of three "ITEM" siblings and an "OTHR" between them, then an empty chunk that ends
  // exactly at the parent's end (a class with no variables).
  auto body = cat({chunk("VERS", le(0x3400)), chunk("ITEM", le(1)), chunk("OTHR", le(9)), chunk("ITEM", le(2)),
                   chunk("ITEM", le(3)), chunk("VARS", {})});
  vk_test_writefile("s.bin", cat({chunk("ASET", body)}));
  int h = openread("s.bin");
  int size = static_cast<int>(body.size()) + 8;
  ASSERT_EQ(vk_filechunck_openread(h, size, "ASET", 0), 0);
  int version = 0;
  EXPECT_EQ(vk_filechunck_readversion(h, "test", &version), 0);
  EXPECT_EQ(version, 0x3400);
  std::vector<int> values;
  // Each close gives the end of the ITEM relative to the data of ASET, which is where the next
  // search begins. The ends are 24, 48 and 60, and the search from 24 steps over OTHR on its own.
  for (int from = 0;;) {
    int start = vk_filechunck_openread(h, size, "item", from);
    // A failed open has made no chunk current, so it must not be followed by a close, which would
    // close ASET instead.
    if (start < 0) break;
    vk_filechunck_seek(h, start + 8, 0);
    int v = 0;
    vk_filechunck_readint(h, &v);
    values.push_back(v);
    from = vk_filechunck_close(h);
  }
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
  int start = vk_filechunck_openread(h, size, "VARS", 0);
  // The body is 68 bytes and ASET 76. VARS starts at 68, and its header takes the last 8 bytes,
  // leaving no data.
  EXPECT_EQ(start, size - 8);
  EXPECT_EQ(vk_filechunck_getsize(h), size);
  // The end relative to the data of ASET is 60 + 8, so 68, equal here to the absolute start found
  // above.
  EXPECT_EQ(vk_filechunck_close(h), size - 8);
  EXPECT_EQ(vk_filechunck_getsize(h), size);
  EXPECT_EQ(vk_filechunck_close(h), size);
  // The same empty chunk as the only one of a file.
  vk_file_close(h);
  vk_test_writefile("e.bin", chunk("VARS", {}));
  h = openread("e.bin");
  EXPECT_EQ(vk_filechunck_openread(h, 8, "VARS", 0), 0);
  EXPECT_EQ(vk_filechunck_getsize(h), 8);
  EXPECT_EQ(vk_filechunck_close(h), 8);
  vk_file_close(h);
}

TEST_F(ChunkTest, DamagedChunksAreRefused) {
  // A size of 0 would keep a search on the same spot, -12 would move it backwards, and 4 is less
  // than the header itself. The 13 is one byte more than the file has, and the sibling of 400
  // bytes would carry the search past its end. The cut header has 6 of its 8 bytes.
  struct {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *tag;
  } cases[] = {
      {"zero size before the chunk", cat({chunk("ZERO", {}, 0), chunk("WANT", le(1))}), "WANT"},
      {"negative size", cat({chunk("NEGA", le(1), -12), chunk("WANT", le(1))}), "WANT"},
      {"size below the header", cat({chunk("WANT", le(1), 4)}), "WANT"},
      {"past the file", cat({chunk("WANT", le(1), 13)}), "WANT"},
      {"a sibling past the file", cat({chunk("SKIP", le(1), 400), chunk("WANT", le(1))}), "WANT"},
      {"header cut short", {'W', 'A', 'N', 'T', 12, 0}, "WANT"},
      {"empty file", {}, "WANT"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    vk_test_writefile("d.bin", c.bytes);
    int h = openread("d.bin");
    // The limit passed is the true file size, so the refusal comes from the bytes and not from a
    // wrong limit.
    EXPECT_EQ(vk_filechunck_openread(h, static_cast<int>(c.bytes.size()), c.tag, 0), -1);
    EXPECT_EQ(vk_filechunck_close(h), 0);  // nothing was pushed
    vk_file_close(h);
  }
  // A caller's limit larger than the file does not let a cut chunk through.
  int h = openread(fixture("chunk_truncated.bin"));
  EXPECT_EQ(vk_filechunck_openread(h, 1000000, "ASET", 0), -1);
  vk_file_close(h);
  // A sub-chunk running past its parent is refused, and the sibling behind it is not reached.
  h = openread(fixture("chunk_oversized.bin"));
  ASSERT_EQ(vk_filechunck_openread(h, 48, "ASET", 0), 0);
  EXPECT_EQ(vk_filechunck_openread(h, 48, "DATA", 0), -1);
  // The way to NEXT leads over DATA, whose size cannot be believed, so the search stops there
  // instead of guessing where the next chunk begins.
  EXPECT_EQ(vk_filechunck_openread(h, 48, "NEXT", 0), -1);
  int version = 0;
  // The failed searches leave ASET open and usable: its version can still be read and its close
  // still gives the full 48.
  EXPECT_EQ(vk_filechunck_readversion(h, "test", &version), 0);
  EXPECT_EQ(vk_filechunck_close(h), 48);
  vk_file_close(h);
}

TEST_F(ChunkTest, NewerVersionIsRefusedWithTheReadersLine) {
  int h = openread(fixture("chunk_newer.bin"));
  ASSERT_EQ(vk_filechunck_openread(h, 29, "ASET", 0), 0);
  int version = 0, result = 0;
  // The warning is printed, so it is captured; the name passed in is the one the message begins
  // with.
  std::string out = vk_test_capture([&] { result = vk_filechunck_readversion(h, "vk_test_load", &version); });
  // A newer version gives -2 and a missing VERS, tested below, gives -1. With -2 the version
  // found, 0x3401, is still handed to the caller.
  EXPECT_EQ(result, -2);
  EXPECT_EQ(version, 0x3401);
  EXPECT_NE(out.find("vk_test_load() warning: newer version found."), std::string::npos) << out;
  vk_filechunck_close(h);
  // An asset without VERS.
  vk_test_writefile("v.bin", chunk("ASET", chunk("NAME", le(0))));
  vk_file_close(h);
  h = openread("v.bin");
  // The limit of 20 is the 8-byte header of ASET plus a NAME chunk of 12 bytes.
  vk_filechunck_openread(h, 20, "ASET", 0);
  EXPECT_EQ(vk_filechunck_readversion(h, "vk_test_load", &version), -1);
  vk_filechunck_close(h);
  vk_file_close(h);
}

TEST_F(ChunkTest, OperationsNeedTheRightOpenChunk) {
  vk_test_writefile("r.bin", chunk("DATA", le(40)));
  int h = openread("r.bin");
  int v = 5;
  char buffer[4] = {1, 2, 3, 4};
  // The handle is open but no chunk is. A block read then gives 0 bytes and leaves the buffer
  // alone, whereas the typed read below also gives 0 but sets its value to 0.
  EXPECT_EQ(vk_filechunck_read(h, buffer, 4), 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(vk_filechunck_readint(h, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(vk_filechunck_write(h, buffer, 4), 0);
  EXPECT_EQ(vk_filechunck_getcurrentstart(h), 0);
  EXPECT_EQ(vk_filechunck_getsize(h), 0);
  ASSERT_EQ(vk_filechunck_openread(h, 12, "DATA", 0), 0);
  EXPECT_EQ(vk_filechunck_write(h, buffer, 4), 0);  // a read chunk takes no writes
  // Reads return what the file gave: 4 bytes, then nothing at the end.
  EXPECT_EQ(vk_filechunck_readint(h, &v), 4);
  EXPECT_EQ(v, 40);
  EXPECT_EQ(vk_filechunck_read(h, buffer, 4), 0);
  vk_filechunck_close(h);
  vk_file_close(h);
}

TEST_F(ChunkTest, FailedWritesAreReported) {
  // A handle opened for reading takes no bytes: the writes say so, and so does the close.
  vk_test_writefile("ro.bin", std::vector<uint8_t>(4, 0));
  int h = openread("ro.bin");
  // The open reports failure, yet the close below answers -1 and not the 0 it gives when nothing
  // is open. For writing, the chunk therefore has to be closed even after a failed open.
  EXPECT_EQ(vk_filechunck_openwrite(h, "FAIL"), -1);
  // Failures show differently: a plain value reports 0 bytes written, a packed string reports -1.
  EXPECT_EQ(vk_filechunck_writeint(h, 1), 0);
  EXPECT_EQ(vk_filechunck_writepackedstring(h, "text"), -1);
  EXPECT_EQ(vk_filechunck_close(h), -1);
  vk_file_close(h);
}

TEST_F(ChunkTest, TypedValuesRoundTrip) {
  int h = create();
  vk_filechunck_openwrite(h, "VALS");
  vk_filechunck_writeint8(h, -2);
  // 200 and 60000 do not fit the signed types of their width. They survive because the matching
  // unsigned readers are used below.
  vk_filechunck_writeint8(h, 200);
  vk_filechunck_writeint16(h, -3);
  vk_filechunck_writeint16(h, 60000);
  vk_filechunck_writefloat(h, 1.5f);
  vk_filechunck_writefloat64(h, -2.25f);
  vk_filechunck_writelong(h, vk_long(123456789));
  vk_filechunck_writestring(h, "a name");
  // Header and values add up to 542, the limit the search below is given.
  EXPECT_EQ(vk_filechunck_close(h), 8 + 1 + 1 + 2 + 2 + 4 + 8 + 4 + 512);
  vk_file_close(h);
  h = openread("chunk.bin");
  ASSERT_EQ(vk_filechunck_openread(h, 542, "VALS", 0), 0);
  // Eight bytes from the start of the file is the first value, right behind the header of VALS.
  // The reads then follow the order of the writes.
  vk_filechunck_seek(h, 8, 0);
  int a, b, c, d;
  float f, g;
  vk_long l;
  vk_tstring s;
  EXPECT_EQ(vk_filechunck_readint8(h, &a), 1);
  EXPECT_EQ(vk_filechunck_readuint8(h, &b), 1);
  EXPECT_EQ(vk_filechunck_readint16(h, &c), 2);
  EXPECT_EQ(vk_filechunck_readuint16(h, &d), 2);
  EXPECT_EQ(vk_filechunck_readfloat(h, &f), 4);
  EXPECT_EQ(vk_filechunck_readfloat64(h, &g), 8);
  EXPECT_EQ(vk_filechunck_readlong(h, &l), 4);
  EXPECT_EQ(vk_filechunck_readstring(h, s), 512);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 200);
  EXPECT_EQ(c, -3);
  EXPECT_EQ(d, 60000);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(g, -2.25f);
  EXPECT_EQ(l, 123456789L);
  EXPECT_STREQ(s, "a name");
  vk_filechunck_close(h);
  vk_file_close(h);
}

TEST_F(ChunkTest, PackedBlocksAndStringsRoundTrip) {
  auto data = vk_test_pattern(3000);
  // The first half repeats every 7 bytes and packs well; the second half stays pseudo-random, so
  // one block covers both kinds of data.
  for (size_t i = 0; i < 1500; i++) data[i] = static_cast<uint8_t>(i % 7);  // something to pack
  // With its terminator this text fills a 512-byte string exactly, the longest that fits.
  std::string longtext(511, 'w');
  const char *texts[] = {"", "x", "a longer name with spaces", longtext.c_str()};
  int h = create();
  vk_filechunck_openwrite(h, "PACK");
  std::vector<int> packedsizes;
  for (int method = 0; method <= 6; method++) {
    int n = vk_filechunck_writepackeddata(h, 3000, data.data(), method);
    EXPECT_GT(n, 0) << method;
    packedsizes.push_back(n);
  }
  // Even the empty text writes more than its 2-byte length, because its terminator is packed as
  // well.
  for (const char *t : texts) EXPECT_GT(vk_filechunck_writepackedstring(h, t), 2);
  int plain = vk_filechunck_writedata(h, 16, data.data(), 0);
  EXPECT_EQ(plain, 16);
  int total = vk_filechunck_close(h);
  EXPECT_GT(total, 8);
  vk_file_close(h);

  h = openread("chunk.bin");
  ASSERT_EQ(vk_filechunck_openread(h, total, "PACK", 0), 0);
  vk_filechunck_seek(h, 8, 0);
  for (int method = 0; method <= 6; method++) {
    // The filling differs from a zeroed buffer, so bytes the read does not write stand out in the
    // comparison.
    std::vector<uint8_t> back(3000, 0xEE);
    // The result is the unpacked size, whatever number of bytes the method took in the file.
    EXPECT_EQ(vk_filechunck_readpackeddata(h, 3000, back.data(), method), 3000) << method;
    EXPECT_EQ(back, data) << method;
  }
  for (const char *t : texts) {
    vk_tstring s;
    // Counts the 2-byte length and the unpacked characters with their terminator, not the bytes
    // taken from the file: "" gives 3 and "x" gives 4.
    EXPECT_EQ(vk_filechunck_readpackedstring(h, s), 2 + static_cast<int>(strlen(t)) + 1);
    EXPECT_STREQ(s, t);
  }
  std::vector<uint8_t> back(16);
  // The first 16 is the stored size, the second the room in the buffer. They are equal because
  // method 0 stores the bytes as they are.
  EXPECT_EQ(vk_filechunck_readdata(h, 16, 16, back.data(), 0), 16);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
  vk_filechunck_close(h);
  vk_file_close(h);
}

TEST_F(ChunkTest, DamagedPackedValuesAreRefusedBeforeAnyCopy) {
  // A valid packed text to borrow a payload from.
  std::vector<uint8_t> room(vk_crunch_getsize(4));
  // Goes in as the input length, "abc" with its terminator, and comes out as the packed length,
  // which cuts the payload below.
  int packed = 4;
  ASSERT_TRUE(vk_crunch_pack(reinterpret_cast<const uint8_t *>("abc"), room.data(), 0, &packed, 6));
  std::vector<uint8_t> payload(room.begin(), room.begin() + packed);
  auto u16 = [](int v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  // A packed string is a 16-bit unpacked length, a 32-bit packed size and the payload. Most cases
  // spoil one of these numbers and keep the real payload, so the refusal must come from checking
  // that number. The last two cut the size field after 2 bytes or give a payload of three 0xFF
  // bytes.
  struct {
    const char *name;
    std::vector<uint8_t> body;
  } cases[] = {
      {"length over 512", cat({u16(600), le(packed), payload})},
      {"length 0", cat({u16(0), le(packed), payload})},
      {"packed size past the chunk", cat({u16(4), le(packed + 100), payload})},
      {"negative packed size", cat({u16(4), le(-1), payload})},
      {"cut before the packed size", cat({u16(4), {1, 0}})},
      {"payload that does not unpack", cat({u16(4), le(3), {0xFF, 0xFF, 0xFF}})},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto file = chunk("STRS", c.body);
    vk_test_writefile("p.bin", file);
    int h = openread("p.bin");
    ASSERT_EQ(vk_filechunck_openread(h, static_cast<int>(file.size()), "STRS", 0), 0);
    // Starting from a known text shows that a refused read empties the string, so a caller that
    // ignores the result does not go on with the old content.
    vk_tstring s = "previous";
    std::string out = vk_test_capture([&] { EXPECT_EQ(vk_filechunck_readpackedstring(h, s), -1); });
    EXPECT_STREQ(s, "");
    vk_filechunck_close(h);
    vk_file_close(h);
  }
  // The same payload with sound numbers reads back; a plain block larger than the buffer is refused.
  auto file = chunk("STRS", cat({u16(4), le(packed), payload, le(100)}));
  vk_test_writefile("p.bin", file);
  int h = openread("p.bin");
  ASSERT_EQ(vk_filechunck_openread(h, static_cast<int>(file.size()), "STRS", 0), 0);
  vk_tstring s;
  // The result is 2 for the length field and 4 for the unpacked "abc" with its terminator.
  EXPECT_EQ(vk_filechunck_readpackedstring(h, s), 6);
  EXPECT_STREQ(s, "abc");
  char small[8];
  // A stored size of 100 against a buffer of 8 must be refused, since method 0 would copy the
  // bytes unchanged.
  EXPECT_EQ(vk_filechunck_readdata(h, 100, 8, small, 0), -1);
  vk_filechunck_close(h);
  vk_file_close(h);
}

TEST_F(ChunkTest, OldPackedString) {
  const char *text = "older name";
  std::vector<uint8_t> room(vk_crunch_getsize(11));
  // Ten characters and the terminator go in; the packed length comes out. This layout is packed
  // with method 3, where the current one above uses method 6.
  int packed = 11;
  ASSERT_TRUE(vk_crunch_pack(reinterpret_cast<const uint8_t *>(text), room.data(), 0, &packed, 3));
  auto u16 = [](int v) { return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
  // In this layout the packed size has 16 bits instead of 32, so the fields before the payload
  // take 4 bytes and not 6.
  auto good = cat({u16(11), u16(packed), std::vector<uint8_t>(room.begin(), room.begin() + packed)});
  // The second string differs only in its claimed length of 900, which is more than a 512-byte
  // string can hold.
  auto bad = cat({u16(900), u16(packed), std::vector<uint8_t>(room.begin(), room.begin() + packed)});
  auto file = chunk("OLDS", cat({good, bad}));
  vk_test_writefile("o.bin", file);
  int h = openread("o.bin");
  ASSERT_EQ(vk_filechunck_openread(h, static_cast<int>(file.size()), "OLDS", 0), 0);
  vk_tstring s;
  // Here the result is the number of bytes taken from the file, unlike
  // vk_filechunck_readpackedstring, which counts unpacked characters. The next read starts right
  // at the damaged string.
  EXPECT_EQ(vk_filechunck_readpackedstringold(h, s), 4 + packed);
  EXPECT_STREQ(s, text);
  EXPECT_EQ(vk_filechunck_readpackedstringold(h, s), -1);
  EXPECT_STREQ(s, "");
  vk_filechunck_close(h);
  vk_file_close(h);
}

}  // namespace
