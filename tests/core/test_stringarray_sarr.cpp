// String arrays stored as SARR chunks and files: round trips of every size with and without the
// hash list, the version check, and damaged chunks refused without reading out of bounds.
#include <cstring>
#include <string>
#include <vector>

#include "core/vk_stringarray.h"
#include "file/test_file_support.h"
#include "file/test_filechunck_support.h"
#include "file/vk_crunch.h"
#include "file/vk_filechunck.h"

namespace {

class SarrTest : public VkSuiteTest {};

typedef std::vector<uint8_t> bytes;

// Returns the whole file as unsigned bytes, so a test can patch a value at a known offset and
// write the file back.
bytes readbytes(const char *name) {
  std::string t = vk_test_readfile(name);
  return bytes(t.begin(), t.end());
}

// Copies the four bytes out because a value may sit at an unaligned offset, for instance after a
// text buffer of odd length. The caller must keep at + 4 within b.
int32_t getint(const bytes &b, size_t at) {
  int32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

void setint(bytes &b, size_t at, int32_t v) { memcpy(b.data() + at, &v, 4); }

// Offset of the data of the sub-chunk tag inside the SARR chunk at 0.
size_t subchunk(const bytes &b, const char *tag) {
  // Starts at 8, past the tag and size of SARR itself. A sub-chunk's size counts its own 8-byte
  // header, so adding it to the start lands on the next tag: a VERS with 4 bytes of data has size
  // 12, and one at 8 is followed by a tag at 20.
  for (size_t at = 8; at + 8 <= b.size(); at += getint(b, at + 4))
    if (memcmp(b.data() + at, tag, 4) == 0) return at + 8;
  // ADD_FAILURE marks the test as failed but lets it run on, so the caller still gets an offset.
  ADD_FAILURE() << "no " << tag;
  return 0;
}

// An array of n strings "s<i>" (every seventh a duplicate of an earlier one), user data set.
vk_tstringarray *build(int n, bool hash) {
  vk_tstringarray *a = vk_stringarray_new();
  vk_stringarray_setname(a, n ? "directory" : "");
  for (int i = 0; i < n; i++) {
    // Index 6 gets "s3" and index 20 gets "s10", both present already. Index 13 gets "s6", which
    // is new, since index 6 did not use that text.
    std::string t = (i % 7 == 6) ? "s" + std::to_string(i / 2) : "s" + std::to_string(i);
    vk_stringarray_insertstring(a, t.c_str());
    // User data has to be set while the hash list is still on, because the setters have no effect
    // without it.
    vk_stringarray_setuservalue(a, i, i * 3);
    vk_stringarray_setuserid(a, i, i * 5 + 1);
    // Any address that is not null would do: the round trip expects the pointer to come back as
    // null, unlike the value and the id.
    vk_stringarray_setuserpointer(a, i, a);
  }
  // Switching off comes last and drops the user data set above, which is why the round trip
  // without the hash list expects zeros.
  if (!hash) vk_stringarray_usehashlist(a, 0);
  a->flags |= 0x40;  // a bit of no meaning here is kept as it is
  return a;
}

TEST_F(SarrTest, RoundTrips) {
  for (int n : {0, 1, 10000})
    for (bool hash : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (hash ? " with" : " without") + " the hash list");
      vk_tstringarray *a = build(n, hash);
      int size = vk_stringarray_save(a, "a.sarr");
      // Even the array of no strings writes more than the bare 8-byte header, unlike a null array.
      EXPECT_GT(size, 8);
      EXPECT_EQ(size, vk_file_getsize("a.sarr"));
      vk_tstringarray *b = vk_stringarray_load("a.sarr");
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(vk_stringarray_getname(b), vk_stringarray_getname(a));
      EXPECT_EQ(b->flags, a->flags);
      EXPECT_EQ(vk_stringarray_ishashlistused(b), hash ? 1 : 0);
      ASSERT_EQ(vk_stringarray_getnbstring(b), n);
      for (int i = 0; i < n; i++) {
        ASSERT_STREQ(vk_stringarray_getstring(b, i), vk_stringarray_getstring(a, i));
        // The value and the id are stored per entry with the hash list. Without it they were gone
        // before saving, so 0 is expected.
        ASSERT_EQ(vk_stringarray_getuservalue(b, i), hash ? i * 3 : 0);
        ASSERT_EQ(vk_stringarray_getuserid(b, i), hash ? i * 5 + 1 : 0);
        ASSERT_EQ(vk_stringarray_getuserpointer(b, i), nullptr);
      }
      // Lookups work on the loaded array as on the saved one, duplicates landing on the first.
      for (int i = 0; i < n; i += 61) {
        const char *t = vk_stringarray_getstring(a, i);
        ASSERT_EQ(vk_stringarray_getstringindex(b, t), vk_stringarray_getstringindex(a, t));
        // The chains must match link for link, not just hold the same texts, since their order
        // depends on how the hash list was built.
        ASSERT_EQ(vk_stringarray_getnextstringindex(b, i), vk_stringarray_getnextstringindex(a, i));
      }
      if (n == 10000) {
        // "s3" is at 3 and again at 6, and the lookup must give the head of the chain. The smaller
        // arrays do not hold this text.
        EXPECT_EQ(vk_stringarray_getstringindex(b, "s3"), 3);
      }
      vk_stringarray_free(a);
      vk_stringarray_free(b);
    }
}

TEST_F(SarrTest, ChunksInsideAFileAndTheEmptyArray) {
  int h = -1;
  vk_file_open("two.bin", &h, 0);
  vk_tstringarray *a = build(3, true);
  // The 8 bytes are the tag and the size alone, so the next chunk starts at position 8.
  EXPECT_EQ(vk_stringarray_savechunck(nullptr, h), 8);  // a null array writes an empty SARR
  int second = vk_file_getpos(h);
  int size = vk_stringarray_savechunck(a, h);
  vk_file_close(h);
  vk_file_open("two.bin", &h, 1);
  // The empty chunk has no VERS: nothing is loaded, and nothing is said.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stringarray_loadchunck(h, 8 + size, 0), nullptr); });
  EXPECT_EQ(out, "");
  // The second argument stays 8 + size, the length of the whole file, whichever position the chunk
  // is read from.
  vk_tstringarray *b = vk_stringarray_loadchunck(h, 8 + size, second);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vk_stringarray_getnbstring(b), 3);
  EXPECT_EQ(vk_stringarray_loadchunck(h, 8 + size, 8 + size), nullptr);  // nothing there
  vk_file_close(h);
  EXPECT_EQ(vk_stringarray_load("missing.sarr"), nullptr);
  vk_stringarray_free(a);
  vk_stringarray_free(b);
}

TEST_F(SarrTest, NewerVersionIsRefused) {
  vk_tstringarray *a = build(2, true);
  vk_stringarray_save(a, "v.sarr");
  vk_stringarray_free(a);
  bytes b = readbytes("v.sarr");
  // Changes the version and nothing else, so the rest of the chunk is still well formed and the
  // refusal can come from the version alone.
  setint(b, subchunk(b, "VERS"), 0x3401);
  vk_test_writefile("v.sarr", b);
  // Starts as a value that is not null, so the null seen afterwards must have been returned by the
  // load. It is never dereferenced.
  vk_tstringarray *loaded = reinterpret_cast<vk_tstringarray *>(1);
  std::string out = vk_test_capture([&] { loaded = vk_stringarray_load("v.sarr"); });
  EXPECT_EQ(loaded, nullptr);
  EXPECT_NE(out.find("vk_stringarray_loadchunck() warning: newer version found."), std::string::npos) << out;
}

// Each case damages one value of a saved array with the hash list (strings "s0".."s9", "s3" twice).
TEST_F(SarrTest, DamagedChunksAreRefused) {
  vk_tstringarray *a = build(10, true);  // index 6 is "s3", chained after index 3
  vk_stringarray_save(a, "good.sarr");
  const bytes good = readbytes("good.sarr");
  vk_stringarray_free(a);
  // The data of HLST is a 4-byte count, then 32 bytes per entry: offset, previous, next, crc,
  // bucket previous, bucket next, user value and user id, 4 bytes each. The previous link of entry
  // 6 is thus 4 + 6 * 32 + 1 * 4 = 200 bytes into the data.
  auto entryfield = [&](int index, int field) { return subchunk(good, "HLST") + 4 + index * 32 + field * 4; };
  // Here at is a byte offset into the good file and value replaces the 32-bit number there. As
  // subchunk() returns the start of the data, subtracting 4 gives the size field of that
  // sub-chunk. The count of 11 is one more than the ten entries saved.
  struct {
    const char *name;
    size_t at;
    int32_t value;
  } cases[] = {
      {"count past the chunk", subchunk(good, "HLST"), 11},
      {"huge count", subchunk(good, "HLST"), 0x7FFFFFFF},
      {"negative count", subchunk(good, "HLST"), -1},
      {"offset past the text", entryfield(2, 0), 4000},
      {"negative offset", entryfield(2, 0), -3},
      {"offset onto the last byte's neighbour", entryfield(2, 0), 1},
      {"next link past the array", entryfield(3, 2), 10},
      {"previous link past the array", entryfield(6, 1), 77},
      {"link not joined back", entryfield(3, 2), 5},
      {"chain that loops", entryfield(6, 2), 3},
      {"wrong crc", entryfield(4, 3), 12345},
      {"bucket link past the array", entryfield(1, 5), 10},
      {"table value past the array", subchunk(good, "HCRC") + 4 * 100, 10},
      {"TBUF size past the parent", subchunk(good, "TBUF") - 4, 100000},
      {"TBUF size short of the next chunk", subchunk(good, "TBUF") - 4, 9},
      {"SARR size past the file", 4, static_cast<int32_t>(good.size()) + 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the damage of one from reaching the next. The loop needs a
    // second change: entry 6 now leads to 3, so 3 must name 6 as its previous, or the case would
    // merely repeat the one of links not joined back.
    bytes b = good;
    setint(b, c.at, c.value);
    // The loop: 3 -> 6 -> 3, with the back links joined to match.
    if (std::string(c.name) == "chain that loops") setint(b, entryfield(3, 1), 6);
    vk_test_writefile("bad.sarr", b);
    vk_tstringarray *loaded = reinterpret_cast<vk_tstringarray *>(1);
    std::string out = vk_test_capture([&] { loaded = vk_stringarray_load("bad.sarr"); });
    EXPECT_EQ(loaded, nullptr);
    if (loaded) vk_stringarray_free(loaded);
  }
  // A text without its terminator at the end of the buffer.
  bytes b = good;
  // The size field less the 8-byte header is the length of the text, and one less is its last
  // byte. Nine distinct texts of 3 bytes make 27, so the terminator of "s9" at offset 26 is
  // overwritten.
  b[subchunk(good, "TBUF") + getint(good, subchunk(good, "TBUF") - 4) - 8 - 1] = 'x';
  vk_test_writefile("bad.sarr", b);
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_stringarray_load("bad.sarr"), nullptr); });
  EXPECT_NE(out.find("vk_stringarray_loadchunck() error: damaged string array."), std::string::npos) << out;
  // The untouched file loads.
  vk_test_writefile("good2.sarr", good);
  // Shows that the refusals above come from the edits and not from reading the file and writing it
  // back.
  vk_tstringarray *fine = vk_stringarray_load("good2.sarr");
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(vk_stringarray_getnextstringindex(fine, 3), 6);
  vk_stringarray_free(fine);
}

TEST_F(SarrTest, DamagedArrayWithoutTheHashList) {
  vk_tstringarray *a = build(4, false);
  vk_stringarray_save(a, "plain.sarr");
  vk_stringarray_free(a);
  const bytes good = readbytes("plain.sarr");
  // The text holds "s0" to "s3", 12 bytes, so -1 lies before it and 1000 past it.
  for (int32_t offset : {-1, 1000, 1}) {
    bytes b = good;
    // Without the hash list an entry is its 4-byte offset alone, so entry 1 follows the count and
    // one offset.
    setint(b, subchunk(good, "HLST") + 4 + 4, offset);  // entry 1
    vk_test_writefile("bad.sarr", b);
    vk_tstringarray *loaded = nullptr;
    vk_test_capture([&] { loaded = vk_stringarray_load("bad.sarr"); });
    // Offset 1 points inside "s0": still a terminated text, so it loads as "0".
    if (offset == 1) {
      ASSERT_NE(loaded, nullptr);
      EXPECT_STREQ(vk_stringarray_getstring(loaded, 1), "0");
      vk_stringarray_free(loaded);
    } else {
      EXPECT_EQ(loaded, nullptr) << offset;
    }
  }
}

}  // namespace

namespace {

// Chunks built by hand in the layouts older files have.
bytes le32(int32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}; }
bytes le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Appends the parts in the order given, with no padding between them.
bytes join(std::initializer_list<bytes> parts) {
  bytes out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The stored size includes the 8 bytes of tag and size, the same rule subchunk() steps by.
bytes chunkof(const char *tag, const bytes &body) {
  return join({bytes(tag, tag + 4), le32(static_cast<int32_t>(body.size()) + 8), body});
}
// On the call n holds the length of the source and afterwards the packed length, to which the
// result is cut. The room is sized beforehand by vk_crunch_getsize().
bytes packed(const bytes &data, int method) {
  bytes room(vk_crunch_getsize(static_cast<int>(data.size())));
  int n = static_cast<int>(data.size());
  EXPECT_TRUE(vk_crunch_pack(data.data(), room.data(), 0, &n, method));
  return bytes(room.begin(), room.begin() + n);
}

TEST_F(SarrTest, OlderLayoutsLoad) {
  // Texts "one", "two", "one": offsets 0, 4, 0; the duplicate chained after entry 0.
  const bytes text = {'o', 'n', 'e', 0, 't', 'w', 'o', 0};
  struct {
    int version;
    const char *entriestag;
  } cases[] = {{5000, "TEXT"}, {6300, "TEXT"}, {7000, "HLST"}, {9000, "HLST"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.version);
    bytes name;
    // The name has three layouts: a fixed field of 512 bytes padded with zeros, then a packed text
    // with a 16-bit packed length, then one with a 32-bit packed length and another packing
    // method. The leading 10 is the unpacked length, terminator included.
    if (c.version <= 6226) {
      name = bytes(512, 0);
      memcpy(name.data(), "old names", 9);
    } else if (c.version <= 8529) {
      bytes p = packed(bytes{'o', 'l', 'd', ' ', 'n', 'a', 'm', 'e', 's', 0}, 3);
      name = join({le16(10), le16(static_cast<int>(p.size())), p});
    } else {
      bytes p = packed(bytes{'o', 'l', 'd', ' ', 'n', 'a', 'm', 'e', 's', 0}, 6);
      name = join({le16(10), le32(static_cast<int32_t>(p.size())), p});
    }
    bytes entries = le32(3);
    // Each row is offset, previous and next. Entry 2 shares offset 0 with entry 0, and the two
    // point at each other.
    const int32_t links[3][3] = {{0, -1, 2}, {4, -1, -1}, {0, 0, -1}};
    for (int i = 0; i < 3; i++) {
      entries = join({entries, le32(links[i][0]), le32(links[i][1]), le32(links[i][2])});
      if (c.version >= 5974) entries = join({entries, le32(-1), le32(-1), le32(-1)});  // rebuilt below
      entries = join({entries, le32(100 + i), le32(200 + i)});
    }
    // Before version 5974 the text is packed and preceded by its unpacked length, here 8. From
    // then on it is stored as it is.
    bytes tbuf = c.version >= 5974 ? text : join({le32(static_cast<int32_t>(text.size())), packed(text, 5)});
    bytes body = join({chunkof("VERS", le32(c.version)), chunkof("NAME", name), chunkof("FLAG", le32(0)),
                       chunkof(c.entriestag, entries), chunkof("TBUF", tbuf)});
    // The body is built anew here, so the entries and body made above reach the file for version
    // 5000 alone. That layout has 20 bytes per entry, with no crc, no bucket links and no HCRC
    // table.
    if (c.version >= 5974) {
      // Newer layouts store their table: build a consistent one from the texts.
      vk_tstringarray *model = vk_stringarray_new();
      // Inserting the same texts in the same order gives crcs, bucket links and a table that agree
      // with each other and with the text buffer.
      for (const char *t : {"one", "two", "one"}) vk_stringarray_insertstring(model, t);
      bytes e = le32(3);
      for (int i = 0; i < 3; i++) {
        vk_tstringarrayentry *x = static_cast<vk_tstringarrayentry *>(vk_xarray_getcell(model->entries, i, 0));
        // Everything but the user data comes from the model. The values 100 + i and 200 + i are
        // written directly, to be checked after loading.
        e = join({e, le32(x->offset), le32(x->previous), le32(x->next), le32(x->crc), le32(x->bucketprevious),
                  le32(x->bucketnext), le32(100 + i), le32(200 + i)});
      }
      bytes table;
      for (int b = 0; b < vk_stringarray_nbbucket; b++) table = join({table, le32(model->hash[b])});
      body = join({chunkof("VERS", le32(c.version)), chunkof("NAME", name), chunkof("FLAG", le32(0)),
                   chunkof(c.entriestag, e), chunkof("TBUF", tbuf), chunkof("HCRC", table)});
      vk_stringarray_free(model);
    }
    vk_test_writefile("old.sarr", chunkof("SARR", body));
    vk_tstringarray *a = vk_stringarray_load("old.sarr");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(vk_stringarray_getname(a), "old names");
    ASSERT_EQ(vk_stringarray_getnbstring(a), 3);
    EXPECT_STREQ(vk_stringarray_getstring(a, 1), "two");
    // Lookups must work for version 5000 too, though its file holds neither crcs nor a table.
    EXPECT_EQ(vk_stringarray_getstringindex(a, "two"), 1);
    EXPECT_EQ(vk_stringarray_getstringindexcase(a, "ONE"), 0);
    EXPECT_EQ(vk_stringarray_getnextstringindex(a, 0), 2);
    EXPECT_EQ(vk_stringarray_getuservalue(a, 2), 102);
    EXPECT_EQ(vk_stringarray_getuserid(a, 1), 201);
    vk_stringarray_free(a);
  }
}

}  // namespace
