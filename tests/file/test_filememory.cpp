// Memory files: registration, lookup order, writes through handles and growth.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "file/test_file_support.h"
#include "file/vk_filememory.h"

namespace {

using FileMemoryTest = FileTest;

std::string readall(const char *name, int mode = 1) {
  int h = -1;
  vk_file_open(name, &h, mode);
  // A name that does not open is thus told apart from an empty file.
  if (h < 0) return "<none>";
  std::string out(4096, 0);
  int n = vk_file_read(h, &out[0], 4096);
  vk_file_close(h);
  // Trims to what was read; content beyond 4096 bytes would be cut.
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST_F(FileMemoryTest, WritesThroughAHandleByType) {
  // Writes inside, across and at the end of five bytes. "XYZ" at 4 replaces the "e" and adds two,
  // giving the 7 bytes "abcdXYZ". Constant content refuses the write and stays as it was.
  const struct {
    int type;
    int at;
    const char *write;
    const char *after;  // the memory file's content afterwards
    int written;
  } cases[] = {
      {vk_filememory_typecopy, 2, "XY", "abXYe", 2},
      {vk_filememory_typecopy, 4, "XYZ", "abcdXYZ", 3},
      {vk_filememory_typebuffer, 5, "!", "abcde!", 1},
      {vk_filememory_typeconstant, 1, "Q", "abcde", 0},
  };
  for (auto &c : cases) {
    // The buffer type gets an allocated block that this test never releases itself, as the content
    // must be able to grow. The other types can be given a literal.
    void *content = c.type == vk_filememory_typebuffer ? vk_mem_copyalloc("abcde", 5, VK_HERE) : (void *)"abcde";
    vk_filememory_directinstall("m.txt", content, 5, c.type);
    int h = -1;
    vk_file_open("m.txt", &h, 0);
    ASSERT_GE(h, 0);
    vk_file_seek(h, c.at, 0);
    EXPECT_EQ(vk_file_write(h, c.write, static_cast<int>(strlen(c.write))), c.written) << c.type;
    EXPECT_EQ(vk_file_error, c.written ? 0 : -1);
    vk_file_close(h);
    void *buffer = nullptr;
    int size = 0;
    // Asked for after the write, because growth changes the size and may move the content.
    vk_filememory_getbuffer("m.txt", &buffer, &size);
    EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(size)), c.after) << c.type;
    vk_filememory_uninstall("m.txt");
  }
}

TEST_F(FileMemoryTest, OverwriteInsideKeepsTheSizeAndGrowthFillsZeros) {
  std::vector<uint8_t> bytes = vk_test_pattern(100);
  vk_filememory_directinstall("h.bin", bytes.data(), 100, vk_filememory_typecopy);
  int h = -1;
  vk_file_open("h.bin", &h, 0);
  vk_file_seek(h, 40, 0);
  EXPECT_EQ(vk_file_write(h, "0123456789", 10), 10);
  // Origin 2 counts from the end, so the position equals the size: the ten bytes written at 40 to
  // 49 added nothing.
  vk_file_seek(h, 0, 2);
  EXPECT_EQ(vk_file_getpos(h), 100);
  vk_file_close(h);
  EXPECT_EQ(vk_file_getsize("h.bin"), 100);
  vk_filememory_uninstall("h.bin");

  vk_filememory_directcreate("g.bin");
  vk_file_open("g.bin", &h, 0);
  // Grows an empty file in many small steps: 1000 writes of 3 bytes make the 3000 checked below.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(vk_file_write(h, "abc", 3), 3);
  vk_file_close(h);
  EXPECT_EQ(vk_file_getsize("g.bin"), 3000);
  vk_filememory_uninstall("g.bin");
}

TEST_F(FileMemoryTest, MemoryFilesShadowDiskFilesInBothModes) {
  vk_test_writefile("s.txt", "disk");
  // Registered in capitals and opened in small letters: the lookup ignores case.
  vk_filememory_directinstall("S.TXT", (void *)"memory", 6, vk_filememory_typeconstant);
  EXPECT_EQ(readall("s.txt", 1), "memory");
  EXPECT_EQ(readall("s.txt", 0), "memory");
  vk_filememory_uninstall("s.txt");
  EXPECT_EQ(readall("s.txt", 1), "disk");
}

TEST_F(FileMemoryTest, NewestRegistrationWinsForOpenAndSize) {
  vk_filememory_directinstall("twice", (void *)"old", 3, vk_filememory_typeconstant);
  // A second registration under the same name does not replace the first. Each uninstall takes
  // away the newest, which uncovers the one below.
  vk_filememory_directinstall("twice", (void *)"newer", 5, vk_filememory_typeconstant);
  EXPECT_EQ(readall("twice"), "newer");
  EXPECT_EQ(vk_file_getsize("twice"), 5);
  vk_filememory_uninstall("twice");
  EXPECT_EQ(vk_filememory_isinstalled("twice"), 1);
  EXPECT_EQ(readall("twice"), "old");
  EXPECT_EQ(vk_file_getsize("twice"), 3);
  vk_filememory_uninstall("twice");
  EXPECT_EQ(vk_filememory_isinstalled("twice"), 0);
  // Removing a name that is no longer registered must do no harm.
  vk_filememory_uninstall("twice");
}

TEST_F(FileMemoryTest, LookupsOfUnknownNamesAndBadTypes) {
  // Both start with other values, so the checks prove that a failed lookup clears them.
  void *buffer = (void *)1;
  int size = 7;
  vk_filememory_getbuffer("nothing", &buffer, &size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  vk_filememory_directinstall("bad", (void *)"x", 1, 3);
  vk_filememory_directinstall("bad", (void *)"x", 1, -1);
  EXPECT_EQ(vk_filememory_isinstalled("bad"), 0);
  EXPECT_EQ(vk_filememory_getnbentry(), 0);
}

TEST_F(FileMemoryTest, InstallReadsAFileWhole) {
  std::vector<uint8_t> bytes = vk_test_pattern(20000);
  vk_test_writefile("whole.bin", bytes);
  vk_filememory_install("whole.bin");
  vk_filememory_install("missing.bin");
  EXPECT_EQ(vk_filememory_isinstalled("missing.bin"), 0);
  void *buffer = nullptr;
  int size = 0;
  vk_filememory_getbuffer("whole.bin", &buffer, &size);
  // Must stop the test on a mismatch, since the comparison below reads 20000 bytes from the
  // buffer.
  ASSERT_EQ(size, 20000);
  EXPECT_EQ(memcmp(buffer, bytes.data(), 20000), 0);
  // The disk file is no longer what opens.
  remove("whole.bin");
  EXPECT_EQ(vk_file_getsize("whole.bin"), 20000);
  vk_filememory_uninstall("whole.bin");
}

// A memory file emptied while a handle reads it: the handle sees the new size and reads nothing.
TEST_F(FileMemoryTest, HandleFollowsAMemoryFileThatShrinks) {
  vk_filememory_directinstall("e.bin", (void *)"abcdef", 6, vk_filememory_typecopy);
  int h = -1;
  vk_file_open("e.bin", &h, 1);
  char c[8];
  ASSERT_EQ(vk_file_read(h, c, 2), 2);
  // The handle stands at 2 when the content goes, so its position lies past the new end. The next
  // read returns 0 bytes and brings the position back to 0.
  vk_filememory_resize(vk_filememory_find("e.bin"), 0);
  EXPECT_EQ(vk_file_read(h, c, 4), 0);
  EXPECT_EQ(vk_file_getpos(h), 0);
  vk_file_close(h);
  vk_filememory_uninstall("e.bin");
}

}  // namespace

namespace {

// Constant content is the owner's, even read-only memory: emptying and removing the memory file
// (at a debug level that fills released memory) never writes to it.
TEST_F(FileTest, ConstantContentIsNeverWritten) {
  static const char kreadonly[] = "read-only bytes";
  for (int debug : {0, 1}) {
    vk_sys_setdebugmode(debug);
    // 15 counts the characters without the terminator, which the string comparison at the end of
    // each round still needs in place.
    vk_filememory_directinstall("c.bin", const_cast<char *>(kreadonly), 15, vk_filememory_typeconstant);
    int h = -1;
    vk_file_open("c.bin", &h, 0);
    // Opening for writing succeeds; it is the write that is refused.
    EXPECT_EQ(vk_file_write(h, "x", 1), 0);
    vk_file_close(h);
    vk_file_save("c.bin", "other", 5);
    EXPECT_EQ(vk_file_getsize("c.bin"), 0) << "the save's delete empties it; its writes are refused";
    EXPECT_EQ(vk_file_kill("c.bin"), 1);
    vk_filememory_uninstall("c.bin");
    EXPECT_STREQ(kreadonly, "read-only bytes");
  }
  // The debug mode outlasts this test, and the loop leaves it at 1, so it is set back for the
  // tests that follow.
  vk_sys_setdebugmode(0);
}

}  // namespace
