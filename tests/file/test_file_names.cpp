// Name expansion from the global field store, and the lookup order memory file, archive, disk.
#include <cstring>

#include "core/vk_sys.h"
#include "file/test_file_support.h"
#include "file/vk_field.h"
#include "file/vk_filememory.h"

namespace {

// Checks which bytes a file name leads to. Names with $key$ parts are rewritten in place from the
// global field store, which this fixture replaces for each test and restores before freeing its
// own. The later tests install an archive finder that maps three names to ranges of one disk file,
// then check that members read their own range, and that memory files come before them. A last
// group checks how the store cuts, orders and finds its keys.
class FileNameTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    saved = vk_sys_getfield();
    store = vk_field_new();
    vk_field_insertkey(store, "data", "/game/data", "envvar");
    // Key and control are in mixed case on purpose; both must still match.
    vk_field_insertkey(store, "Lang", "fr", "ENVVAR");
    // Has no envvar control, so $opt$ stays in the name as it is.
    vk_field_insertkey(store, "opt", "never", "bool");
    // Its value contains its own name. Expansion must not look again at text it has just inserted,
    // or it would not end.
    vk_field_insertkey(store, "loop", "x$loop$y", "envvar");
    vk_field_insertkey(store, "empty", "", "envvar");
    vk_sys_setfield(store);
  }
  void TearDown() override {
    // The global pointer is put back before the store it pointed to is freed.
    vk_sys_setfield(saved);
    vk_field_free(store);
    FileTest::TearDown();
  }
  vk_tfield *store = nullptr;
  vk_tfield *saved = nullptr;
};

TEST_F(FileNameTest, DollarKeysExpandFromTheStore) {
  const struct {
    const char *name, *expected;
  } cases[] = {
      {"$data$/a.bin", "/game/data/a.bin"},
      {"$DATA$/a.bin", "/game/data/a.bin"},
      {"$nokey$/a.bin", "$nokey$/a.bin"},
      {"$data/a.bin", "$data/a.bin"},
      {"a$data", "a$data"},
      {"$data$/$lang$/t.txt", "/game/data/fr/t.txt"},
      {"$lang$$lang$", "frfr"},
      {"$opt$.txt", "$opt$.txt"},
      {"$loop$", "x$loop$y"},
      {"a$empty$b", "ab"},
      {"plain.txt", "plain.txt"},
      {"$", "$"},
  };
  for (auto &c : cases) {
    vk_tstring name;
    // Conversion works in place, so the name needs a full-size string with room to grow.
    strcpy(name, c.name);
    vk_file_convertenvvarname(name);
    EXPECT_STREQ(name, c.expected) << c.name;
  }
}

TEST_F(FileNameTest, ExpansionStaysInsideTheString) {
  char value[128];
  // 127 characters is the longest value a key can hold.
  memset(value, 'v', 127);
  value[127] = 0;
  vk_field_insertkey(store, "long", value, "envvar");
  vk_tstring name;
  // Six values would make 6 x 127 = 762 characters; the result has to stop at 511 plus the
  // terminator.
  strcpy(name, "$long$$long$$long$$long$$long$$long$");
  vk_file_convertenvvarname(name);
  EXPECT_EQ(strlen(name), 511u);
}

TEST_F(FileNameTest, NoStoreLeavesNamesAlone) {
  vk_sys_setfield(nullptr);
  vk_tstring name = "$data$/a.bin";
  vk_file_convertenvvarname(name);
  EXPECT_STREQ(name, "$data$/a.bin");
}

TEST_F(FileNameTest, OpenAndSizeUseTheExpandedName) {
  vk_field_insertkey(store, "here", dir.c_str(), "envvar");
  vk_test_writefile("e.bin", "hello");
  int h = -1;
  vk_file_open("$here$/e.bin", &h, 1);
  ASSERT_GE(h, 0);
  char got[8] = {};
  EXPECT_EQ(vk_file_read(h, got, 8), 5);
  EXPECT_STREQ(got, "hello");
  vk_file_close(h);
  // The size is asked by name, without a handle, so it needs the same expansion as the open.
  EXPECT_EQ(vk_file_getsize("$here$/e.bin"), 5);
}

// A stand-in archive: one disk file holding members at known places.
struct fakemember {
  const char *name;
  int start, size;
};
// The members lie back to back and add up to the 4010 bytes of the pack file.
const fakemember kmembers[] = {{"one.txt", 0, 1000}, {"two.txt", 1000, 3000}, {"three.txt", 4000, 10}};
// Global because the finder is a plain function without a parameter for its own data.
int g_archivehandle = -1;

// Returns 1 with all four outputs set when the name matches, or 0 with them untouched so the
// search goes on.
int fakefind(const char *name, int *archive, int *index, int *start, int *size) {
  for (int i = 0; i < 3; i++) {
    if (strcmp(name, kmembers[i].name) != 0) continue;
    *archive = g_archivehandle;
    *index = i;
    *start = kmembers[i].start;
    *size = kmembers[i].size;
    return 1;
  }
  return 0;
}

class FileArchiveTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    bytes = vk_test_pattern(4010, 3);
    vk_test_writefile("pack.dat", bytes);
    vk_file_open("pack.dat", &g_archivehandle, 1);
    vk_file_setarchivefind(fakefind);
  }
  void TearDown() override {
    // The finder goes first, so no later open can be given the handle closed on the next line.
    vk_file_setarchivefind(nullptr);
    vk_file_close(g_archivehandle);
    g_archivehandle = -1;
    FileTest::TearDown();
  }
  std::vector<uint8_t> bytes;
};

TEST_F(FileArchiveTest, MembersReadAlternatelyGetTheirOwnBytes) {
  int a = -1, b = -1;
  vk_file_open("one.txt", &a, 1);
  vk_file_open("two.txt", &b, 1);
  ASSERT_EQ(vk_file_gethandle(a)->kind, vk_file_kindarchive);
  uint8_t got[100];
  int pa = 0, pb = 0;
  for (int i = 0; i < 20; i++) {
    // Reads grow from 1 to 58 bytes, 590 in total per member, so they fit the buffer and stay
    // inside both members.
    int n = 1 + i * 3;
    ASSERT_EQ(vk_file_read(a, got, n), n);
    ASSERT_EQ(memcmp(got, bytes.data() + pa, static_cast<size_t>(n)), 0) << "one.txt, read " << i;
    pa += n;
    // Both members use the same archive handle, so each read has to find its own place again;
    // otherwise it would go on from where the other member stopped.
    ASSERT_EQ(vk_file_read(b, got, n), n);
    ASSERT_EQ(memcmp(got, bytes.data() + 1000 + pb, static_cast<size_t>(n)), 0) << "two.txt, read " << i;
    pb += n;
  }
  vk_file_close(b);
  vk_file_close(a);
}

TEST_F(FileArchiveTest, MemberReadsStopAtTheMemberEnd) {
  int h = -1;
  vk_file_open("three.txt", &h, 1);
  EXPECT_EQ(vk_file_getsize("three.txt"), 10);
  uint8_t got[64];
  // 64 bytes are asked for but the member has 10, so the read must stop at the member's end.
  EXPECT_EQ(vk_file_read(h, got, 64), 10);
  EXPECT_EQ(memcmp(got, bytes.data() + 4000, 10), 0);
  // At its end a member reads nothing and is marked failed, as the line readers expect.
  EXPECT_EQ(vk_file_read(h, got, 1), 0);
  EXPECT_EQ(vk_file_error, -1);
  // Going back to the start does not clear the mark, and neither does the close.
  vk_file_seek(h, 0, 0);
  EXPECT_EQ(vk_file_error, -1);
  vk_file_close(h);
  EXPECT_EQ(vk_file_error, -1);
}

TEST_F(FileArchiveTest, MembersAreReadOnlyAndShadowedByMemoryFiles) {
  int h = -1;
  // Archives are never searched for writing: mode 0 makes a disk file of the name.
  vk_file_open("one.txt", &h, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(vk_file_gethandle(h)->kind, vk_file_kinddisk);
  vk_file_close(h);
  vk_file_open("one.txt", &h, 1);
  // Members cannot be written, and a handle opened for reading would refuse as well.
  EXPECT_EQ(vk_file_write(h, "x", 1), 0);
  EXPECT_EQ(vk_file_error, -1);
  vk_file_close(h);

  vk_filememory_directinstall("two.txt", const_cast<char *>("mem"), 3, vk_filememory_typeconstant);
  vk_file_open("two.txt", &h, 1);
  EXPECT_EQ(vk_file_gethandle(h)->kind, vk_file_kindmemory);
  // Gives the 3 bytes of the memory file, not the member's 3000, so size and open agree on which
  // file wins.
  EXPECT_EQ(vk_file_getsize("two.txt"), 3);
  vk_file_close(h);
  vk_filememory_uninstall("two.txt");
}

TEST_F(FileArchiveTest, AnArchiveWithoutHandleFailsTheOpen) {
  // Put back at the end, because TearDown closes the real handle through this variable.
  int saved = g_archivehandle;
  g_archivehandle = -1;
  // Starts at a valid number, so the -1 below must come from the failed open.
  int h = 0;
  vk_file_open("one.txt", &h, 1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(vk_file_error, -1);
  g_archivehandle = saved;
}

}  // namespace

namespace {

TEST_F(FileTest, StoreKeysAreCutToTheirFieldsAndFoundByName) {
  vk_tfield *f = vk_field_new();
  std::string longtext(300, 'k');
  // One text of 300 characters is cut to three lengths: 63 for the name, 127 for the value and 63
  // for the control. The result is the index of the new key.
  EXPECT_EQ(vk_field_insertkey(f, longtext.c_str(), longtext.c_str(), longtext.c_str()), 0);
  EXPECT_EQ(vk_field_insertkey(f, "Name", "first", "envvar"), 1);
  // The same name in another case is accepted as a further key, but lookups by name stop at the
  // first.
  EXPECT_EQ(vk_field_insertkey(f, "name", "second", ""), 2);
  EXPECT_EQ(vk_field_getnbkey(f), 3);
  EXPECT_EQ(strlen(vk_field_getindexedkeyname(f, 0)), 63u);
  EXPECT_EQ(strlen(vk_field_getindexedkeyvalue(f, 0)), 127u);
  EXPECT_EQ(strlen(vk_field_getindexedkeycontrol(f, 0)), 63u);
  EXPECT_EQ(vk_field_getkeyindex(f, "NAME"), 1) << "the first key of the name, case folded";
  EXPECT_STREQ(vk_field_getnamedkeyvalue(f, "name"), "first");
  EXPECT_STREQ(vk_field_getnamedkeycontrol(f, "name"), "envvar");
  EXPECT_EQ(vk_field_getnamedkeyvalue(f, "none"), nullptr);
  // Indexes just past the end and below 0 give null.
  EXPECT_EQ(vk_field_getindexedkeyname(f, 3), nullptr);
  EXPECT_EQ(vk_field_getindexedkeyvalue(f, -1), nullptr);
  EXPECT_EQ(vk_field_getnbkey(nullptr), 0);
  EXPECT_EQ(vk_field_insertkey(nullptr, "a", "b", "c"), -1);
  vk_field_free(f);
  vk_field_free(nullptr);
}

}  // namespace
