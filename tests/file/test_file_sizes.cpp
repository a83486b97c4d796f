// File sizes asked of the file system without opening the file: every kind of name a listing
// meets (plain files, links to files and to directories, dangling links, directories) gives what
// opening and reading the file would give, and a memory file of the same name still comes first.
#include <filesystem>
#include <string>

#include "file/test_file_support.h"
#include "file/vk_filememory.h"

namespace {

namespace fs = std::filesystem;
using FileSizeTest = FileTest;

// What reading the whole file through the module gives: its size, 0 when it cannot be opened.
int readsize(const char *name) {
  int handle = -1;
  vk_file_open(name, &handle, 1);
  if (handle < 0) return 0;
  char buffer[4096];
  int total = 0;
  for (int got; (got = vk_file_read(handle, buffer, sizeof buffer)) > 0;) total += got;
  vk_file_close(handle);
  return total;
}

TEST_F(FileSizeTest, EveryKindOfNameGivesWhatReadingGives) {
  vk_test_writefile("empty.bin", "");
  vk_test_writefile("one.bin", "x");
  vk_test_writefile("k1023.bin", std::string(1023, 'a'));
  vk_test_writefile("k2048.bin", std::string(2048, 'b'));
  vk_test_writefile("MiXeD_Case.txt", std::string(70, 'c'));
  fs::create_directory("folder");
  std::error_code error;
  fs::create_symlink("k1023.bin", "tofile", error);
  const bool links = !error;
  if (links) {
    fs::create_directory_symlink("folder", "todirectory");
    fs::create_symlink("gone.bin", "dangling");
  }
  const struct {
    const char *name;
    int size;
  } cases[] = {{"empty.bin", 0},    {"one.bin", 1},   {"k1023.bin", 1023}, {"k2048.bin", 2048},
               {"MiXeD_Case.txt", 70}, {"folder", 0}, {"missing.bin", 0},  {"folder/missing.bin", 0},
               {"tofile", 1023},   {"todirectory", 0}, {"dangling", 0}};
  for (const auto &c : cases) {
    const bool islink = std::string(c.name) == "tofile" || std::string(c.name) == "todirectory" ||
                        std::string(c.name) == "dangling";
    if (islink && !links) continue;
    EXPECT_EQ(vk_file_getsize(c.name), c.size) << c.name;
    EXPECT_EQ(vk_file_getsize(c.name), readsize(c.name)) << c.name;
    EXPECT_EQ(vk_file_error, c.size > 0 || std::string(c.name) == "empty.bin" ? 0 : -1) << c.name;
  }
  // A memory file hides the disk file of its name.
  static char bytes[] = "abc";
  vk_filememory_directinstall("one.bin", bytes, 3, 1);
  EXPECT_EQ(vk_file_getsize("one.bin"), 3);
  vk_filememory_uninstall("one.bin");
  EXPECT_EQ(vk_file_getsize("one.bin"), 1);
}

}  // namespace
