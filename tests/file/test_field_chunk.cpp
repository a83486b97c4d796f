// Fields in chunk files: the three key layouts, nesting, version rules, bounds on what a file
// announces, and field files.
#include <functional>
#include <string>

#include "core/vk_sys.h"
#include "file/test_file_support.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"

namespace {

// Builds chunk files byte by byte, loads them as fields, and checks what comes back and what gets
// printed. The writers nest chunks by opening one inside another, so each open needs its close,
// innermost first. A loaded field goes into the fixture's pointer, which is freed after the test,
// while fields held in locals are freed by the test itself. Other tests save whole trees, load
// them again and compare both trees down to the last sub-field, or announce counts and depths the
// loader has to refuse.
class FieldChunkTest : public FileTest {
 protected:
  void TearDown() override {
    vk_field_free(field);
    FileTest::TearDown();
  }
  // Writes a file through the chunk writer.
  void write(const char *name, const std::function<void(int)> &body) {
    // Mode 0 opens for update and keeps existing bytes, so without this a shorter file would end
    // in the tail of an earlier one.
    vk_file_kill(name);
    int h = -1;
    vk_file_open(name, &h, 0);
    ASSERT_GE(h, 0);
    body(h);
    vk_file_close(h);
  }
  // Loads name and captures what the load printed; the read leaves no chunk of the file open.
  vk_tfield *load(const char *name, std::string *printed) {
    vk_tfield *f = nullptr;
    int h = -1;
    vk_file_open(name, &h, 1);
    EXPECT_GE(h, 0);
    *printed = vk_test_capture([&] { f = vk_field_loadchunck(h, vk_file_getsize(name), 0); });
    // With every chunk closed the size of the current chunk is 0, so an early return in the loader
    // that skips a close shows up here, on failed loads too.
    EXPECT_EQ(vk_filechunck_getsize(h), 0) << name << ": a chunk was left open";
    vk_file_close(h);
    // The caller owns the result, which is null when the load was refused.
    return f;
  }
  vk_tfield *field = nullptr;
};

// Goes inside whichever chunk is open at the time; the nesting of the file comes purely from the
// order of these calls.
void intchunk(int h, const char *tag, int value) {
  vk_filechunck_openwrite(h, tag);
  vk_filechunck_writeint(h, value);
  vk_filechunck_close(h);
}

// The length comes from the string object, so zero bytes inside the text are written as well.
void bytechunk(int h, const char *tag, const std::string &bytes) {
  vk_filechunck_openwrite(h, tag);
  vk_filechunck_write(h, bytes.data(), static_cast<int>(bytes.size()));
  vk_filechunck_close(h);
}

// A field of keys k0.. with every text, id and colour set, and a chain of sub-fields under key 1.
vk_tfield *sample(int depth) {
  vk_tfield *f = vk_field_new();
  vk_field_setname(f, ("level " + std::to_string(depth)).c_str());
  for (int i = 0; i < 3; i++) {
    std::string n = "k" + std::to_string(i);
    vk_field_insertkey(f, n.c_str(), ("v" + std::to_string(depth * 10 + i)).c_str(), i == 2 ? "int1limit(0,99)" : "");
    // Ids are negative and differ by level and key: key 2 at depth 4 gets -4002. A sub-field
    // attached at the wrong level would therefore not compare equal.
    vk_field_setindexedkeyid(f, i, -1000 * depth - i);
    vk_field_setindexedkeycolor(f, i, 255, i, 2 * i, 3 * depth);
  }
  // The parent takes over the sub-field, so freeing the top frees the whole chain. Depth 1 ends
  // the recursion without a sub-field.
  if (depth > 1) vk_field_setindexedkeyfield(f, 1, sample(depth - 1));
  return f;
}

// Fields equal in name, keys, texts, ids, colours and sub-fields, to the bottom.
void expectsame(vk_tfield *a, vk_tfield *b, const std::string &where) {
  // One null and one set is a failure, while two nulls end the recursion. A failed ASSERT leaves
  // just this call, and the callers above go on with their other keys.
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a == nullptr) return;
  EXPECT_STREQ(vk_field_getname(a), vk_field_getname(b)) << where;
  ASSERT_EQ(vk_field_getnbkey(a), vk_field_getnbkey(b)) << where;
  for (int i = 0; i < vk_field_getnbkey(a); i++) {
    // Covers name (64), value (128), control (64), then id and colour (8): 264 bytes. The
    // sub-field pointer is left out because it differs between two equal trees. Bytes behind a
    // text's terminator count too, so they have to survive the round trip.
    EXPECT_EQ(memcmp(&a->keys[i], &b->keys[i], 64 + 128 + 64 + 8), 0) << where << " key " << i;
    expectsame(a->keys[i].field, b->keys[i].field, where + "/" + std::to_string(i));
  }
}

TEST_F(FieldChunkTest, FilesRoundTripWithSubFieldsFourDeep) {
  // The global store is swapped for a local one and has to be put back before the local one is
  // freed.
  vk_tfield *saved = vk_sys_getfield();
  vk_tfield *store = vk_field_new();
  vk_field_insertkey(store, "morvelan_pack", "0", "int1limit(0,6)");
  // Lets the save below go through a name with a $fld$ part, while the load uses the plain name in
  // the same directory.
  vk_field_insertkey(store, "fld", dir.c_str(), "envvar");
  vk_sys_setfield(store);
  field = sample(4);
  // Runs the same round trip with two values of the pack key, the two ends of its 0 to 6 limit.
  for (int pack : {0, 6}) {
    vk_field_setnamedkeyvalue(store, "morvelan_pack", std::to_string(pack).c_str());
    vk_field_save(field, "$fld$/a.fld");
    vk_tfield *back = vk_field_load("a.fld");
    expectsame(field, back, "pack " + std::to_string(pack));
    vk_field_free(back);
  }
  // Written over a longer save, the file holds only the new field.
  vk_tfield *small = vk_field_new();
  vk_field_insertkey(small, "only", "1", "");
  vk_field_save(small, "fresh.fld");
  vk_field_save(small, "a.fld");
  // Comparing with a save made under an unused name shows any bytes left over from the longer
  // save.
  EXPECT_EQ(vk_test_readfile("a.fld"), vk_test_readfile("fresh.fld"));
  vk_field_free(small);
  // Nothing for no field or an empty file.
  vk_field_save(nullptr, "none.fld");
  EXPECT_FALSE(std::filesystem::exists("none.fld"));
  vk_test_writefile("empty.fld", std::string());
  EXPECT_EQ(vk_field_load("empty.fld"), nullptr);
  // Restored first, so the global store does not point at freed memory.
  vk_sys_setfield(saved);
  vk_field_free(store);
}

// The middle layout: a count and a chunk per key text, found in order; texts stored without a
// terminator are cut to their field.
TEST_F(FieldChunkTest, MiddleLayoutReadsKeyChunksAndSubFields) {
  // Fills all 64 bytes of a name, leaving no room for a terminator; the loader has to cut it to 63
  // characters.
  std::string fullname(64, 'N');
  write("b.fld", [&](int h) {
    vk_filechunck_openwrite(h, "KINF");
    intchunk(h, "VERS", 5000);
    intchunk(h, "PACK", 0);
    vk_filechunck_openwrite(h, "NODE");
    // The count stands in front of the key chunks, and each KEY_ chunk then starts the next key.
    vk_filechunck_writeint(h, 2);
    bytechunk(h, "KEY_", fullname);
    // Padded to the full width of its text: 5 + 123 = 128 bytes for a value, as 4 + 60 = 64 for
    // the control below.
    bytechunk(h, "VALU", std::string("seven") + std::string(123, '\0'));
    bytechunk(h, "CTRL", std::string("int1") + std::string(60, '\0'));
    intchunk(h, "IDEN", 42);
    intchunk(h, "COLO", 0x11223344);
    // Written after the first key's texts and before the next KEY_, so this sub-field belongs to
    // key 0. It carries its own VERS and PACK like a field at the top.
    vk_filechunck_openwrite(h, "FIEL");
    intchunk(h, "VERS", 5000);
    intchunk(h, "PACK", 0);
    vk_filechunck_openwrite(h, "NODE");
    vk_filechunck_writeint(h, 1);
    bytechunk(h, "KEY_", std::string("inner") + std::string(59, '\0'));
    vk_filechunck_close(h);
    vk_filechunck_close(h);
    // This key has a name and nothing more, so the loader must not give it the value or sub-field
    // of the key before.
    bytechunk(h, "KEY_", std::string("second") + std::string(58, '\0'));
    vk_filechunck_close(h);
    vk_filechunck_close(h);
  });
  std::string printed;
  field = load("b.fld", &printed);
  ASSERT_NE(field, nullptr) << printed;
  ASSERT_EQ(vk_field_getnbkey(field), 2);
  EXPECT_EQ(std::string(vk_field_getindexedkeyname(field, 0)), fullname.substr(0, 63));
  EXPECT_STREQ(vk_field_getindexedkeyvalue(field, 0), "seven");
  EXPECT_STREQ(vk_field_getindexedkeycontrol(field, 0), "int1");
  EXPECT_EQ(vk_field_getindexedkeyid(field, 0), 42);
  // The colour is compared as one whole 32-bit value, which would show a change of byte order.
  EXPECT_EQ(field->keys[0].color, 0x11223344u);
  vk_tfield *sub = vk_field_getindexedkeyfield(field, 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(vk_field_getindexedkeyname(sub, 0), "inner");
  EXPECT_STREQ(vk_field_getindexedkeyname(field, 1), "second");
  EXPECT_EQ(vk_field_getindexedkeyfield(field, 1), nullptr);
}

// The oldest layout: all names, then all values, each block after its count.
TEST_F(FieldChunkTest, OldestLayoutReadsNameAndValueBlocks) {
  // Two 64-byte names back to back, the second without a terminator. The values follow the same
  // pattern with 128 bytes each.
  std::string names = std::string("alpha") + std::string(59, '\0') + std::string(64, 'b');
  std::string values = std::string("one") + std::string(125, '\0') + std::string(128, 'x');
  write("a.fld", [&](int h) {
    vk_filechunck_openwrite(h, "FIEL");
    intchunk(h, "VERS", 1000);
    intchunk(h, "PACK", 0);
    vk_filechunck_openwrite(h, "KEY_");
    vk_filechunck_writeint(h, 2);
    // Two names of 64 bytes make 128; the value block below is 2 x 128 = 256.
    vk_filechunck_write(h, names.data(), 128);
    vk_filechunck_close(h);
    vk_filechunck_openwrite(h, "VALU");
    // The count is repeated for the values, since each block stands alone.
    vk_filechunck_writeint(h, 2);
    vk_filechunck_write(h, values.data(), 256);
    vk_filechunck_close(h);
    vk_filechunck_close(h);
  });
  std::string printed;
  field = load("a.fld", &printed);
  ASSERT_NE(field, nullptr) << printed;
  ASSERT_EQ(vk_field_getnbkey(field), 2);
  EXPECT_STREQ(vk_field_getindexedkeyname(field, 0), "alpha");
  EXPECT_STREQ(vk_field_getindexedkeyvalue(field, 0), "one");
  // If the cut were not made, this name would run on into whatever follows it in the key.
  EXPECT_EQ(std::string(vk_field_getindexedkeyname(field, 1)), std::string(63, 'b'));
  EXPECT_EQ(std::string(vk_field_getindexedkeyvalue(field, 1)), std::string(127, 'x'));
}

TEST_F(FieldChunkTest, VersionsAndMissingChunks) {
  // An empty expected text means the load must be silent, not that its output is ignored.
  const struct {
    const char *what;
    const char *tag;
    int version;  // 0: no VERS chunk
    bool pack;
    const char *printed;
  } cases[] = {
      {"too old", "FIEL", 200, true, ""},
      {"no version", "FIEL", 0, true, ""},
      {"newer", "FIEL", 0x3401, true, "vk_field_loadchunck() warning: newer version found."},
      {"no pack", "FIEL", 9000, false, ""},
      {"no node", "FIEL", 9000, true, ""},
      {"no field at all", "JUNK", 9000, true, "vk_field_loadchunck() error: [FIEL] not found!"},
  };
  for (const auto &c : cases) {
    write("v.fld", [&](int h) {
      // The outer tag comes from the table, so the last case has no FIEL chunk for the loader to
      // find.
      vk_filechunck_openwrite(h, c.tag);
      // Version 0 stands for leaving the chunk out, so no file holds a version of 0.
      if (c.version) intchunk(h, "VERS", c.version);
      if (c.pack) intchunk(h, "PACK", 0);
      vk_filechunck_close(h);
    });
    std::string printed;
    EXPECT_EQ(load("v.fld", &printed), nullptr) << c.what;
    // An empty text is found in any string, so this check alone would let unexpected output pass;
    // the one below demands silence for those cases.
    EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << ": " << printed;
    if (c.printed[0] == 0) {
      EXPECT_EQ(printed, "") << c.what;
    }
  }
}

// Counts and nesting announced by a file are bounded; short key data leaves keys empty.
TEST_F(FieldChunkTest, AnnouncedCountsAndDepthAreBounded) {
  // Layout C by hand: a key stream of the given bytes.
  auto newest = [](int h, const std::string &stream) {
    vk_filechunck_openwrite(h, "FIEL");
    intchunk(h, "VERS", 0x3400);
    intchunk(h, "PACK", 0);
    vk_filechunck_openwrite(h, "NODE");
    vk_filechunck_openwrite(h, "STRM");
    intchunk(h, "VERS", 0x3400);
    intchunk(h, "PACK", 0);
    // The unpacked length, which the loader reads before the packed bytes in DATA.
    intchunk(h, "SIZE", static_cast<int>(stream.size()));
    vk_filechunck_openwrite(h, "DATA");
    vk_filechunck_writepackeddata(h, static_cast<int>(stream.size()), stream.data(), 0);
    vk_filechunck_close(h);
    vk_filechunck_close(h);
    vk_filechunck_close(h);
    vk_filechunck_close(h);
  };
  // Announces 0x7fffffff keys, high byte first, but brings data for just one. The load must refuse
  // the count instead of trying to make room for it.
  std::string huge = std::string("\x7f\xff\xff\xff", 4) + std::string(264, 'a');
  // Announces 3 keys with 264 bytes, which is 64 + 128 + 64 + 8, exactly one key. Key 0 is filled
  // and key 2 stays empty. The explicit length 4 is needed because the literal begins with zero
  // bytes.
  std::string shortdata = std::string("\0\0\0\3", 4) + std::string(264, 'a');
  write("c.fld", [&](int h) { newest(h, huge); });
  std::string printed;
  EXPECT_EQ(load("c.fld", &printed), nullptr);
  EXPECT_NE(printed.find("bad key count"), std::string::npos) << printed;
  write("c.fld", [&](int h) { newest(h, shortdata); });
  // Short data is reported but still gives a field, unlike the bad count above.
  field = load("c.fld", &printed);
  ASSERT_NE(field, nullptr);
  EXPECT_NE(printed.find("shorter than its count"), std::string::npos) << printed;
  ASSERT_EQ(vk_field_getnbkey(field), 3);
  EXPECT_EQ(std::string(vk_field_getindexedkeyname(field, 0)), std::string(63, 'a'));
  EXPECT_STREQ(vk_field_getindexedkeyname(field, 2), "");

  write("b.fld", [&](int h) {
    vk_filechunck_openwrite(h, "FIEL");
    intchunk(h, "VERS", 5000);
    intchunk(h, "PACK", 0);
    vk_filechunck_openwrite(h, "NODE");
    // A negative count must be refused in the middle layout as well.
    vk_filechunck_writeint(h, -2);
    vk_filechunck_close(h);
    vk_filechunck_close(h);
  });
  EXPECT_EQ(load("b.fld", &printed), nullptr);
  EXPECT_NE(printed.find("bad key count"), std::string::npos) << printed;

  // Sub-fields nested one level deeper than allowed, and exactly as deep as allowed.
  for (int extra : {1, 0}) {
    vk_tfield *deep = vk_field_new();
    vk_tfield *at = deep;
    // Each round adds one sub-field below the last. With extra 0 there are vk_field_maxdepth
    // levels under the top, with extra 1 one more.
    for (int d = 0; d < vk_field_maxdepth + extra; d++) {
      vk_field_insertkey(at, "k", "", "");
      vk_field_setindexedkeyfield(at, 0, vk_field_new());
      at = vk_field_getindexedkeyfield(at, 0);
    }
    vk_field_save(deep, "deep.fld");
    // Frees the top alone; each level owns the one below it, so the whole chain goes.
    vk_field_free(deep);
    vk_tfield *back = load("deep.fld", &printed);
    // A single comparison serves both rounds: null is required when extra is 1 and forbidden when
    // it is 0.
    EXPECT_EQ(back == nullptr, extra == 1);
    EXPECT_EQ(printed.find("nested too deep") != std::string::npos, extra == 1) << printed;
    // Null in the refused round, which vk_field_free accepts.
    vk_field_free(back);
  }
}

}  // namespace
