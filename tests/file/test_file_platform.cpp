// The platform's file system calls: name forms, opens, special folders and memory-card saves.
#include <cstdlib>
#include <cstring>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "file/test_file_support.h"

namespace {

// Calls the platform layer directly, below the file handles, and checks it against the real file
// system. Setup notes the two environment variables that decide the user folder, then points one
// into the test's own directory, so saves land there. TearDown puts both back, because the
// environment belongs to the whole process and would reach later tests. The tests cover name
// cleaning, open modes, folder lookup and memory-card saves that replace an earlier save
// completely or not at all.
class FilePlatformTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // Both are noted before either is changed, or TearDown would restore the test's own value.
    keep("XDG_DATA_HOME");
    keep("HOME");
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
  }
  void TearDown() override {
    for (auto &v : saved) {
      if (v.second.first)
        setenv(v.first.c_str(), v.second.second.c_str(), 1);
      else
        unsetenv(v.first.c_str());
    }
    FileTest::TearDown();
  }
  void keep(const char *name) {
    const char *v = getenv(name);
    // The flag tells an unset variable from an empty one, so an unset one is removed again rather
    // than set to nothing.
    saved.push_back({name, {v != nullptr, v ? v : ""}});
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

TEST_F(FilePlatformTest, NamesFromTheFileSystemUseOneSlash) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"C:\\a\\\\b\\", "C:/a/b/"},
      {"/usr//lib///x", "/usr/lib/x"},
      {"\\/\\", "/"},
      {"plain", "plain"},
      {"", ""},
  };
  for (auto &c : cases) {
    vk_tstring name;
    strcpy(name, c.in);
    vk_driver_convertnamefromfilesystem(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  vk_tstring full;
  // Leaves no terminator anywhere in the string, so the conversion has to stop at the string's
  // size by itself.
  memset(full, 'a', sizeof full);
  vk_driver_convertnamefromfilesystem(full);
  EXPECT_EQ(strlen(full), 511u) << "an unterminated name is cut to 511 characters";
}

TEST_F(FilePlatformTest, OpenModes) {
  int size = -1;
  // Mode 0 creates the file when there is none and reports its size as 0.
  void *s = vk_driver_fileopen("made.bin", 0, &size);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(vk_driver_filewrite(s, "0123456789", 10), 10);
  vk_driver_fileclose(s);
  s = vk_driver_fileopen("made.bin", 0, &size);
  EXPECT_EQ(size, 10) << "an existing file keeps its bytes";
  vk_driver_fileclose(s);
  EXPECT_EQ(vk_driver_fileopen("missing.bin", 1, &size), nullptr);
  EXPECT_EQ(vk_driver_fileopen("made.bin", 2, &size), nullptr);
  EXPECT_FALSE(vk_test_exists("missing.bin"));
  // Two spellings lead to one file, so comparing the names would not be enough.
  EXPECT_EQ(vk_driver_fileissame("made.bin", "./made.bin"), 1);
  EXPECT_EQ(vk_driver_fileissame("made.bin", "missing.bin"), 0);
}

TEST_F(FilePlatformTest, ExecutableStartupAndRootDirectories) {
  vk_tstring exe, current;
  vk_driver_getexecutablefilename(exe);
  const std::string name = "/tests_file";
  ASSERT_GT(strlen(exe), name.size());
  EXPECT_EQ(std::string(exe).substr(strlen(exe) - name.size()), name);
  vk_driver_setstartupdirectory();
  vk_driver_getcurrentdirectory(current);
  // The current directory comes back with a slash at its end, which the parent path does not have.
  EXPECT_EQ(std::string(current), std::filesystem::path(exe).parent_path().string() + "/");
  vk_driver_setrootdirectory();
  vk_driver_getcurrentdirectory(current);
  EXPECT_STREQ(current, "/");
}

TEST_F(FilePlatformTest, SpecialFolders) {
  vk_tstring name;
  vk_driver_getspecialdirectory(name, vk_driver_specialdirhome);
  EXPECT_EQ(std::string(name), dir + "/xdg");
  // Without this variable the folder falls back to .local/share under HOME.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", dir.c_str(), 1);
  vk_driver_getspecialdirectory(name, vk_driver_specialdirhome);
  EXPECT_EQ(std::string(name), dir + "/.local/share");
  vk_driver_getmemorycarddirectory(name);
  EXPECT_EQ(std::string(name), dir + "/.local/share/morvelanvk");
  vk_driver_getspecialdirectory(name, vk_driver_specialdirtmp);
  EXPECT_EQ(name[strlen(name) - 1], '/');
  // An unknown folder number gives an empty name instead of leaving the previous one in place.
  vk_driver_getspecialdirectory(name, 7);
  EXPECT_STREQ(name, "");
}

TEST_F(FilePlatformTest, MemoryCardSavesReplaceWholeAndLoadBack) {
  // Both outputs start with false values, so the failed load must clear them itself.
  void *buffer = (void *)1;
  int size = 9;
  EXPECT_EQ(vk_driver_memorycardload("never", &buffer, &size), 1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);

  // A save without bytes or without a buffer returns 1 and creates no file.
  EXPECT_EQ(vk_driver_memorycardsave("slot", "x", 0), 1);
  EXPECT_EQ(vk_driver_memorycardsave("slot", nullptr, 4), 1);
  EXPECT_FALSE(vk_test_exists(dir + "/xdg/morvelanvk/slot.sav"));

  std::string longer(5000, 'L');
  // Saved first so that the short save after it would show leftover bytes if it wrote over the old
  // file in place.
  EXPECT_EQ(vk_driver_memorycardsave("slot", longer.data(), 5000), 0);
  EXPECT_EQ(vk_driver_memorycardsave("slot", "short", 5), 0);
  EXPECT_EQ(vk_test_readfile(dir + "/xdg/morvelanvk/slot.sav"), "short");
  ASSERT_EQ(vk_driver_memorycardload("slot", &buffer, &size), 0);
  EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(size)), "short");
  // The load allocates the buffer and the caller has to free it.
  vk_mem_dealloc(buffer, VK_HERE);
}

// A save that cannot be written leaves the earlier save as it was.
TEST_F(FilePlatformTest, FailedSaveKeepsTheEarlierOne) {
  EXPECT_EQ(vk_driver_memorycardsave("slot", "first", 5), 0);
  // A directory now holds the name the save writes to before replacing the real file, so the write
  // fails with 5 before the earlier save is touched.
  std::filesystem::create_directory(dir + "/xdg/morvelanvk/slot.sav.new");
  EXPECT_EQ(vk_driver_memorycardsave("slot", "second", 6), 5);
  EXPECT_EQ(vk_test_readfile(dir + "/xdg/morvelanvk/slot.sav"), "first");
}

TEST_F(FilePlatformTest, NoUserFolderMeansNoSave) {
  unsetenv("XDG_DATA_HOME");
  // A relative home is not accepted, since it would depend on the current directory.
  setenv("HOME", "relative/home", 1);
  // With no usable home the user database decides; the save never lands in a drive root or here.
  vk_tstring folder;
  vk_driver_getmemorycarddirectory(folder);
  // The save is tried just when no folder was found; otherwise the test could write into a real
  // user's folder.
  if (folder[0] == 0) {
    EXPECT_EQ(vk_driver_memorycardsave("slot", "x", 1), 5);
  }
  EXPECT_FALSE(vk_test_exists("slot.sav"));
  EXPECT_FALSE(vk_test_exists("relative"));
}

}  // namespace
