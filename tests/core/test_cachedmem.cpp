// Cached memory blocks on disk: each block's file in the temporary folder, its contents through
// map and unmap, files of other processes left alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_cachedmem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"

namespace {

// Checks cached memory blocks from both sides, through the pointers that map and unmap handle and
// through the files on disk. SetUp() makes a private folder and points TMPDIR at it before any
// block is created, so files() and bytes() see only what the running test put there. A block goes
// through new, map, unmap and free, and its file is named by its filenumber. TearDown() clears the
// folder, restores TMPDIR and then undoes the installation in reverse order.
class CachedMemTest : public VkEngineSuite<> {
 protected:
  void SetUp() override {
    VkEngineSuite::SetUp();
    vk_sys_setdebugmode(0);
    vk_scratchbuffer_install();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vkcachedmemXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    const char *old = getenv("TMPDIR");
    oldtmp = old ? old : "";
    // An unset TMPDIR and an empty one both leave oldtmp empty; this flag tells them apart when
    // the variable is restored.
    hadtmp = old != nullptr;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so anything a failed test left behind goes first.
    for (const std::string &name : files()) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    if (hadtmp) setenv("TMPDIR", oldtmp.c_str(), 1);
    else unsetenv("TMPDIR");
    vk_scratchbuffer_uninstall();
    VkEngineSuite::TearDown();
  }
  // Names in the folder in no particular order, without "." and ".." or other dot names; empty if
  // the folder cannot be opened.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  // The whole file as it is on disk now, or an empty vector when it cannot be opened.
  std::vector<char> bytes(const std::string &name) const {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  std::string folder, oldtmp;
  bool hadtmp = false;
};

TEST_F(CachedMemTest, ABlockIsAZeroFileUntilItsRelease) {
  vk_tcachedmem *block = vk_cachedmem_new(65536);
  ASSERT_NE(block, nullptr);
  // Creating a block makes its file but no memory; a pointer exists only while the block is
  // mapped.
  EXPECT_EQ(block->memory.get(), nullptr);
  std::vector<std::string> names = files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "mvkcachedmem" + std::to_string(block->filenumber));
  std::vector<char> content = bytes(names[0]);
  EXPECT_EQ(content.size(), 65536u);
  EXPECT_EQ(std::count(content.begin(), content.end(), 0), 65536);
  // A new block counts one reference. This makes it two, so the first free leaves the file and the
  // second deletes it.
  vk_cachedmem_addref(block);
  vk_cachedmem_free(block);
  EXPECT_EQ(files().size(), 1u) << "a raised count keeps the block";
  vk_cachedmem_free(block);
  EXPECT_TRUE(files().empty());
}

TEST_F(CachedMemTest, ChangesReachTheFileAtUnmapAndAReadOnlyMappingWritesNothing) {
  vk_tcachedmem *block = vk_cachedmem_new(1000);
  ASSERT_NE(block, nullptr);
  const std::string path = folder + "/mvkcachedmem" + std::to_string(block->filenumber);
  uint8_t *p = static_cast<uint8_t *>(vk_cachedmem_mappointer(block, vk_cachedmem_mapreadwrite));
  ASSERT_NE(p, nullptr);
  // The first and last of the 1000 bytes, to show that the whole range is carried to the file.
  p[0] = 0x5a;
  p[999] = 0xa5;
  EXPECT_EQ(bytes(path.substr(folder.size() + 1))[0], 0) << "the file changes only at unmap";
  vk_cachedmem_unmappointer(block);
  std::vector<char> written = bytes(path.substr(folder.size() + 1));
  EXPECT_EQ(static_cast<uint8_t>(written[0]), 0x5a);
  EXPECT_EQ(static_cast<uint8_t>(written[999]), 0xa5);
  // An old modification time, so that any write would show.
  struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  uint8_t *r = static_cast<uint8_t *>(vk_cachedmem_mappointer(block, vk_cachedmem_mapreadonly));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 0x5a);
  EXPECT_EQ(r[999], 0xa5);
  // The memory of a read-only mapping can be changed, but the change is dropped at unmap: byte 1
  // of the file stays as it was.
  r[1] = 0x77;
  vk_cachedmem_unmappointer(block);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The old time catches even a write of identical bytes, which comparing contents alone would
  // miss.
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000);
  EXPECT_EQ(bytes(path.substr(folder.size() + 1)), written);
  // Mapping twice and unmapping an unmapped block are reported and change nothing.
  ASSERT_NE(vk_cachedmem_mappointer(block, vk_cachedmem_mapwriteonly), nullptr);
  // The refused second mapping leaves the first in force, so one unmap is still due; only the
  // unmap after that one finds nothing mapped.
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_cachedmem_mappointer(block, vk_cachedmem_mapreadonly), nullptr); });
  EXPECT_NE(out.find("vk_cachedmem_mappointer() error, memory allready mapped"), std::string::npos) << out;
  vk_cachedmem_unmappointer(block);
  out = vk_test_capture([&] { vk_cachedmem_unmappointer(block); });
  EXPECT_NE(out.find("vk_cachedmem_unmappointer() error, memory not mapped"), std::string::npos) << out;
  EXPECT_EQ(vk_cachedmem_mappointer(block, vk_cachedmem_mapnone), nullptr);
  vk_cachedmem_free(block);
}

TEST_F(CachedMemTest, AFileOfTheSameNameIsSkippedAndKept) {
  // Whatever number comes next, files of the next few names already belong to someone else.
  vk_tcachedmem *probe = vk_cachedmem_new(4);
  ASSERT_NE(probe, nullptr);
  // Numbers are not reused after a free, so the next block would try the one after the probe's.
  int next = probe->filenumber + 1;
  vk_cachedmem_free(probe);
  for (int k = 0; k < 3; k++) std::ofstream(folder + "/mvkcachedmem" + std::to_string(next + k)) << "foreign" << k;
  vk_tcachedmem *block = vk_cachedmem_new(16);
  ASSERT_NE(block, nullptr);
  // Three taken names are passed over: if the probe had 7, then 8, 9 and 10 are foreign and the
  // block gets 11.
  EXPECT_EQ(block->filenumber, next + 3);
  vk_cachedmem_free(block);
  for (int k = 0; k < 3; k++) {
    std::vector<char> content = bytes("mvkcachedmem" + std::to_string(next + k));
    EXPECT_EQ(std::string(content.begin(), content.end()), "foreign" + std::to_string(k));
  }
  // Freeing the block removed its own file and none of the foreign ones.
  EXPECT_EQ(files().size(), 3u);
}

TEST_F(CachedMemTest, TwoProcessesCreatingBlocksAtOnceKeepEachOthersFiles) {
  // Both processes start from the same name counter, so they contend for every name.
  const int nbblock = 40;
  // One pipe for each direction, made before the fork so that both processes hold them: the parent
  // writes to pipes[0], the child to pipes[1].
  int pipes[2][2];
  ASSERT_EQ(pipe(pipes[0]), 0);
  ASSERT_EQ(pipe(pipes[1]), 0);
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  bool ischild = child == 0;
  int mine = ischild ? 1 : 0;
  std::vector<vk_tcachedmem *> blocks;
  for (int k = 0; k < nbblock; k++) {
    vk_tcachedmem *b = vk_cachedmem_new(64);
    uint8_t *p = static_cast<uint8_t *>(vk_cachedmem_mappointer(b, vk_cachedmem_mapwriteonly));
    // The fill tells every block of both processes apart: 0 to 39 in the parent, 100 to 139 in the
    // child, all within a byte.
    for (int i = 0; i < 64; i++) p[i] = static_cast<uint8_t>(mine * 100 + k);
    vk_cachedmem_unmappointer(b);
    blocks.push_back(b);
  }
  // Both sides have made their blocks before either looks.
  char signal = 1;
  // Each side writes before it reads. One byte fits in the pipe without a reader, so the two
  // cannot block each other.
  EXPECT_EQ(write(pipes[mine][1], &signal, 1), 1);
  EXPECT_EQ(read(pipes[1 - mine][0], &signal, 1), 1);
  // 40 blocks from each side must make 80 files; two blocks sharing a name would leave fewer.
  // Results gather in a flag, so that a mismatch does not stop either side before the next
  // exchange.
  bool sound = files().size() == 2u * nbblock;
  for (int k = 0; k < nbblock; k++) {
    uint8_t *p = static_cast<uint8_t *>(vk_cachedmem_mappointer(blocks[k], vk_cachedmem_mapreadonly));
    for (int i = 0; i < 64; i++) sound = sound && p[i] == static_cast<uint8_t>(mine * 100 + k);
    vk_cachedmem_unmappointer(blocks[k]);
    std::vector<char> content = bytes("mvkcachedmem" + std::to_string(blocks[k]->filenumber));
    sound = sound && content.size() == 64u && static_cast<uint8_t>(content[0]) == static_cast<uint8_t>(mine * 100 + k);
  }
  // A second meeting before anything is freed, since a side that released early would spoil the
  // other's file count.
  EXPECT_EQ(write(pipes[mine][1], &signal, 1), 1);
  EXPECT_EQ(read(pipes[1 - mine][0], &signal, 1), 1);
  for (vk_tcachedmem *b : blocks) vk_cachedmem_free(b);
  // The child leaves here with its verdict as exit status. Returning would run TearDown() and the
  // remaining tests in it too, and delete the folder the parent still uses.
  if (ischild) _exit(sound ? 0 : 1);
  int status = 0;
  // The child frees its blocks before it exits, so the folder can be expected empty only after
  // this wait.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process lost its files";
  EXPECT_TRUE(sound);
  EXPECT_TRUE(files().empty());
  for (auto &p : pipes) {
    close(p[0]);
    close(p[1]);
  }
}

}  // namespace
