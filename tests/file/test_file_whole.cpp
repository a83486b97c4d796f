// Whole-file operations: size, delete, load, save, copy, append, middle, backup, secure erase and
// files worked on in memory.
#include <algorithm>
#include <cstring>
#include <functional>

#include "core/vk_mem.h"
#include "file/test_file_support.h"
#include "file/vk_filememory.h"

namespace {

using FileWholeTest = FileTest;

// Exercises operations on whole files: a test prepares files with the standard-library helpers,
// runs a module operation and compares the complete result. A memory file hides the disk file of
// its name, so several tests check which of the two was changed. The helpers see only the disk;
// memorycontent asks the memory files instead and gives an empty string when there is no buffer.
// Listings are walked with a first and a next call until the name comes back empty, and are then
// closed.
std::string memorycontent(const char *name) {
  void *buffer = nullptr;
  int size = 0;
  vk_filememory_getbuffer(name, &buffer, &size);
  return buffer ? std::string(static_cast<char *>(buffer), static_cast<size_t>(size)) : std::string();
}

TEST_F(FileWholeTest, SizeIsZeroForEmptyMissingAndUnnamed) {
  vk_test_writefile("empty.bin", "");
  vk_test_writefile("five.bin", "12345");
  std::filesystem::create_directory("folder");
  // A size of 0 alone does not tell an empty file from a missing one, a folder or an empty name.
  EXPECT_EQ(vk_file_getsize("empty.bin"), 0);
  EXPECT_EQ(vk_file_getsize("missing.bin"), 0);
  EXPECT_EQ(vk_file_getsize(""), 0);
  EXPECT_EQ(vk_file_getsize("folder"), 0);
  EXPECT_EQ(vk_file_getsize("five.bin"), 5);
  EXPECT_EQ(vk_file_getnbhandle(), 0);
}

// Every save path rewrites a file in place of a longer one: nothing of the old tail may stay.
TEST_F(FileWholeTest, RewritesLeaveNoStaleTail) {
  // The target starts with 100,000 bytes and gets at most 3, so a save path that did not cut the
  // file would leave almost all of the old bytes behind. The middle case takes offset 1 and count
  // 2 of "new", which is "ew".
  const std::string longer(100000, 'o');
  vk_test_writefile("short.src", "new");
  const struct {
    const char *what;
    std::function<void()> run;
    std::string expected;
  } cases[] = {
      {"save", [] { vk_file_save("t.bin", "new", 3); }, "new"},
      {"copy", [] { vk_file_copy("short.src", "t.bin"); }, "new"},
      {"middle", [] { vk_file_middle("short.src", "t.bin", 1, 2); }, "ew"},
  };
  for (auto &c : cases) {
    vk_test_writefile("t.bin", longer);
    c.run();
    EXPECT_EQ(vk_test_readfile("t.bin"), c.expected) << c.what;
  }
  // A file written back from memory after the memory copy was emptied.
  vk_test_writefile("t.bin", longer);
  int h = -1;
  // Mode 0 loads the disk file into memory for writing; the disk file is not changed until
  // vk_file_closeinmemory.
  vk_file_openinmemory("t.bin", &h, 0);
  ASSERT_GE(h, 0);
  // The name now leads to the memory copy, so the kill empties that copy and the 100,000 bytes on
  // disk stay.
  vk_file_kill("t.bin");
  EXPECT_EQ(vk_test_readfile("t.bin").size(), longer.size()) << "the kill only emptied the memory copy";
  vk_file_write(h, "ab", 2);
  // Closing writes the two bytes over the long disk file and removes the memory entry, as the
  // count of 0 entries confirms.
  vk_file_closeinmemory(h);
  EXPECT_EQ(vk_test_readfile("t.bin"), "ab");
  EXPECT_EQ(vk_filememory_getnbentry(), 0);
}

TEST_F(FileWholeTest, CopyOntoItselfLeavesTheFileIntact) {
  // At 70,000 bytes the file needs more than one copy block. A copy that emptied its destination
  // before reading the source would lose the data.
  std::vector<uint8_t> bytes = vk_test_pattern(70000);
  vk_test_writefile("self.bin", bytes);
  std::string before = vk_test_readfile("self.bin");
  vk_file_copy("self.bin", "self.bin");
  // The same file under another spelling: comparing the two names as text would not notice it.
  vk_file_copy("self.bin", "./self.bin");
  EXPECT_EQ(vk_test_readfile("self.bin"), before);
  vk_file_middle("self.bin", "self.bin", 0, 70000);
  EXPECT_EQ(vk_test_readfile("self.bin"), before);
  // A part of a file onto itself keeps just that part.
  vk_file_middle("self.bin", "self.bin", 10, 5);
  EXPECT_EQ(vk_test_readfile("self.bin"), before.substr(10, 5));

  vk_filememory_directinstall("m.bin", vk_mem_copyalloc("memory", 6, VK_HERE), 6, vk_filememory_typebuffer);
  // Names of memory files ignore case, so this too is a copy of a file onto itself.
  vk_file_copy("m.bin", "M.BIN");
  EXPECT_EQ(memorycontent("m.bin"), "memory");
  vk_filememory_uninstall("m.bin");
}

TEST_F(FileWholeTest, CopyAppendAndMiddleMoveTheBytes) {
  std::vector<uint8_t> bytes = vk_test_pattern(70000);
  vk_test_writefile("src.bin", bytes);
  const std::string src = vk_test_readfile("src.bin");

  vk_file_copy("src.bin", "copy.bin");
  EXPECT_EQ(vk_test_readfile("copy.bin"), src) << "one 65,536-byte block and one of 4,464";

  vk_file_append("src.bin", "fresh.bin");
  EXPECT_EQ(vk_test_readfile("fresh.bin"), src) << "append creates a missing destination";
  vk_file_append("src.bin", "fresh.bin");
  EXPECT_EQ(vk_test_readfile("fresh.bin"), src + src);

  // The range crosses the 65,536-byte block boundary, with 6 bytes before it and 4 after.
  vk_file_middle("src.bin", "mid.bin", 65530, 10);
  EXPECT_EQ(vk_test_readfile("mid.bin"), src.substr(65530, 10));
  vk_test_writefile("keep.bin", "keep");
  // 69991 + 10 is 70001, one more than the file has. The request is refused whole instead of being
  // shortened to 9 bytes, and the destination is not emptied either.
  vk_file_middle("src.bin", "keep.bin", 69991, 10);
  EXPECT_EQ(vk_test_readfile("keep.bin"), "keep") << "one byte past the end copies nothing";
  vk_file_middle("src.bin", "keep.bin", -1, 5);
  EXPECT_EQ(vk_test_readfile("keep.bin"), "keep");

  // A source that cannot be read must not leave an empty destination behind.
  vk_file_copy("missing.bin", "none.bin");
  vk_file_copy("", "none.bin");
  EXPECT_FALSE(vk_test_exists("none.bin"));
}

TEST_F(FileWholeTest, LoadAndSave) {
  // The odd pointer value is a marker: a failed load leaves the caller's pointer as it was, so the
  // result must be checked before the buffer is used.
  void *buffer = (void *)1;
  EXPECT_EQ(vk_file_load("missing.bin", &buffer), 0);
  EXPECT_EQ(buffer, (void *)1);
  // Saving zero bytes, or from a null buffer, creates no file, not even an empty one.
  vk_file_save("s.bin", "abc", 0);
  vk_file_save("s.bin", nullptr, 3);
  EXPECT_FALSE(vk_test_exists("s.bin"));
  vk_file_save("s.bin", "abc", 3);
  ASSERT_EQ(vk_file_load("s.bin", &buffer), 3);
  EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
  // The loaded buffer belongs to the caller, who frees it with the engine's deallocator.
  vk_mem_dealloc(buffer, VK_HERE);
}

TEST_F(FileWholeTest, BackupOnlyOfExistingFiles) {
  vk_file_backup("missing.bin");
  EXPECT_FALSE(vk_test_exists("missing.bin.bak"));
  vk_test_writefile("b.txt", "old");
  // The backup gets the full name with .bak added, so b.txt becomes b.txt.bak.
  vk_file_backup("b.txt");
  EXPECT_EQ(vk_test_readfile("b.txt.bak"), "old");
}

TEST_F(FileWholeTest, KillAndXdelOfAMemoryFileSpareTheDiskFile) {
  // The unary plus turns the lambda into a plain function pointer, giving both list entries one
  // type. The lambda returns 1 itself so that the loop can treat both operations alike.
  for (auto erase : {vk_file_kill, +[](const char *n) -> int {
                       vk_file_xdel(n);
                       return 1;
                     }}) {
    vk_test_writefile("k.bin", "disk");
    vk_filememory_directinstall("k.bin", vk_mem_copyalloc("mem", 3, VK_HERE), 3, vk_filememory_typebuffer);
    EXPECT_EQ(erase("k.bin"), 1);
    // The entry stays installed with size 0 and goes on hiding the disk file, which is why the
    // size below is 0 although 4 bytes are on disk.
    EXPECT_EQ(vk_filememory_isinstalled("k.bin"), 1);
    EXPECT_EQ(vk_file_getsize("k.bin"), 0);
    EXPECT_EQ(vk_test_readfile("k.bin"), "disk");
    vk_filememory_uninstall("k.bin");
  }
  // The uninstall at the end of the loop made the disk file visible again, so this kill really
  // deletes it. The second one finds nothing and gives 0.
  EXPECT_EQ(vk_file_kill("k.bin"), 1);
  EXPECT_FALSE(vk_test_exists("k.bin"));
  EXPECT_EQ(vk_file_kill("k.bin"), 0);
  EXPECT_EQ(vk_file_kill(""), 0);
}

TEST_F(FileWholeTest, XdelDeletesTheFile) {
  vk_test_writefile("x.bin", vk_test_pattern(70001));
  vk_file_xdel("x.bin");
  EXPECT_FALSE(vk_test_exists("x.bin"));
  EXPECT_EQ(vk_file_getnbhandle(), 0);
  // Erasing a file that is already gone must simply return.
  vk_file_xdel("x.bin");
}

TEST_F(FileWholeTest, FilesWorkedOnInMemory) {
  vk_test_writefile("im.txt", "hello");
  int h = -1;
  vk_file_openinmemory("im.txt", &h, 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(vk_file_gethandle(h)->kind, vk_file_kindmemory);
  // With the disk file removed, the read below can only succeed from the copy in memory.
  remove("im.txt");
  char got[8] = {};
  EXPECT_EQ(vk_file_read(h, got, 8), 5);
  EXPECT_STREQ(got, "hello");
  vk_file_closeinmemory(h);
  EXPECT_EQ(vk_filememory_isinstalled("im.txt"), 0);
  EXPECT_FALSE(vk_test_exists("im.txt")) << "a read-only file in memory writes nothing back";

  // The disk file is gone by now, so opening for reading fails and sets the handle to -1.
  vk_file_openinmemory("im.txt", &h, 1);
  EXPECT_EQ(h, -1);
  // Mode 0 accepts a missing file and starts with an empty one in memory. The disk file first
  // appears at vk_file_closeinmemory.
  vk_file_openinmemory("new.txt", &h, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(vk_file_write(h, "fresh", 5), 5);
  EXPECT_FALSE(vk_test_exists("new.txt"));
  vk_file_closeinmemory(h);
  EXPECT_EQ(vk_test_readfile("new.txt"), "fresh");

  // A disk handle is refused and stays open.
  vk_file_open("new.txt", &h, 1);
  // Only a memory handle is accepted here. The disk handle still counts as open afterwards and
  // needs the ordinary vk_file_close.
  vk_file_closeinmemory(h);
  EXPECT_EQ(vk_file_error, -1);
  EXPECT_EQ(vk_file_getnbhandle(), 1);
  vk_file_close(h);
  // A handle number that was not opened here must be tolerated.
  vk_file_closeinmemory(57);
}

// The names a listing of the current directory gives, sorted.
std::vector<std::string> collect(void (*first)(char *), void (*next)(char *)) {
  std::vector<std::string> names;
  vk_tstring name;
  // An empty name ends the listing. The order of the names depends on the file system, hence the
  // sort before any comparison. The caller closes the listing afterwards.
  for (first(name); name[0]; next(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of the build tree, on whatever file system holds it, lists whole: ext4 gives directory
// positions of 64 bits, which a 32-bit program reads only through the large-file interfaces.
TEST_F(FileWholeTest, ListingAFolderOfTheBuildTree) {
  // The process id keeps test runs at the same time apart, and remove_all clears what an aborted
  // run with the same id left.
  const std::string folder = vk_test_binarydir() + "/tests/listing_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/inner");
  std::vector<std::string> expected;
  for (int i = 0; i < 150; i++) {
    expected.push_back("file" + std::to_string(i) + ".bin");
    vk_test_writefile(folder + "/" + expected.back(), "x");
  }
  std::sort(expected.begin(), expected.end());
  vk_tstring current;
  vk_file_getcurrentdirectory(current);
  ASSERT_EQ(vk_file_setcurrentdirectory(folder.c_str()), 0);
  const std::vector<std::string> files = collect(vk_file_getfirstfile, vk_file_getnextfile);
  vk_file_closegetfile();
  const std::vector<std::string> folders = collect(vk_file_getfirstdirectory, vk_file_getnextdirectory);
  vk_file_closegetdirectory();
  // The old directory is restored before the folder is removed, and the comparisons come last, on
  // names already collected, so a mismatch does not skip the cleaning up.
  EXPECT_EQ(vk_file_setcurrentdirectory(current), 0);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(folders, std::vector<std::string>{"inner"});
}

TEST_F(FileWholeTest, RecursiveDirectories) {
  // The last slash decides: "a/b/c/" creates all three folders, while in "d/e/f" the part after
  // the last slash is taken as a file name and only d/e is created.
  vk_file_createdirectoryrecursive("a/b/c/");
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  vk_file_createdirectoryrecursive("d/e/f");
  EXPECT_TRUE(std::filesystem::is_directory("d/e"));
  EXPECT_FALSE(vk_test_exists("d/e/f"));
  vk_test_writefile("a/keep.txt", "x");
  // The deletion works from the innermost folder outwards: c and b are empty and go, a still holds
  // keep.txt and stays.
  vk_file_deletedirectoryrecursive("a/b/c/");
  EXPECT_FALSE(vk_test_exists("a/b"));
  EXPECT_TRUE(vk_test_exists("a/keep.txt")) << "only empty directories go";
  vk_file_deletedirectoryrecursive("d/e/f");
  EXPECT_FALSE(vk_test_exists("d"));
}

TEST_F(FileWholeTest, ListingsAndTheCurrentDirectory) {
  std::filesystem::create_directory("sub1");
  std::filesystem::create_directory("sub2");
  vk_test_writefile("f1.txt", "1");
  vk_test_writefile("f2.txt", "2");
  EXPECT_EQ(collect(vk_file_getfirstfile, vk_file_getnextfile), (std::vector<std::string>{"f1.txt", "f2.txt"}));
  vk_file_closegetfile();
  EXPECT_EQ(collect(vk_file_getfirstdirectory, vk_file_getnextdirectory),
            (std::vector<std::string>{"sub1", "sub2"}));
  vk_file_closegetdirectory();

  EXPECT_EQ(vk_file_setcurrentdirectory("sub1"), 0);
  EXPECT_EQ(collect(vk_file_getfirstdirectory, vk_file_getnextdirectory), std::vector<std::string>{})
      << "an empty folder lists nothing, neither . nor ..";
  vk_tstring current;
  vk_file_getcurrentdirectory(current);
  // The directory is reported as an absolute path with a slash at the end. The expected path is
  // made canonical so that links in the scratch path do not matter.
  EXPECT_EQ(std::string(current), std::filesystem::canonical(dir).string() + "/sub1/");
  // Back in the scratch directory, where the relative names below are looked up.
  vk_file_setparentdirectory();
  EXPECT_EQ(vk_file_setcurrentdirectory("nothere"), -1);
  // Creating and deleting answer 1 for success and 0 for failure, whereas changing the directory
  // answers 0 for success and -1 for failure.
  EXPECT_EQ(vk_file_createdirectory("made"), 1);
  EXPECT_EQ(vk_file_createdirectory("made"), 0);
  EXPECT_EQ(vk_file_deletedirectory("made"), 1);
  EXPECT_EQ(vk_file_deletedirectory("sub1") && vk_test_exists("sub1"), false);
}

TEST_F(FileWholeTest, VolumesAreTheMountPoints) {
  vk_tstring name;
  std::vector<std::string> volumes;
  for (vk_file_getfirstvolume(name); name[0]; vk_file_getnextvolume(name)) {
    volumes.push_back(name);
    // A listing that never gave an empty name would loop forever; this bound ends it as a failure.
    ASSERT_LT(volumes.size(), 10000u);
  }
  vk_file_closegetvolume();
  ASSERT_FALSE(volumes.empty());
  EXPECT_NE(std::find(volumes.begin(), volumes.end(), "/"), volumes.end());
  // Asking again after the close must give an empty name and not start the listing anew.
  vk_file_getnextvolume(name);
  EXPECT_STREQ(name, "") << "a finished listing stays finished";
  vk_tstring current;
  vk_file_getcurrentvolume(current);
  EXPECT_NE(std::find(volumes.begin(), volumes.end(), current), volumes.end()) << current;
  EXPECT_EQ(vk_file_setcurrentvolume(current), 0);
  vk_file_getcurrentdirectory(name);
  // Searching backwards from position 0 matches only at the start, so this checks that the current
  // directory begins with the volume's name.
  EXPECT_EQ(std::string(name).rfind(current, 0), 0u);
}

}  // namespace
