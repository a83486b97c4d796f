// Archives: members read through vk_file_open by name, newer archives shadowing older ones,
// archives appended to an executable, enciphered and plain directories, versions, signatures,
// unmounting, and damaged archives refused without reading outside them.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/archivetool.h"
#include "file/test_file_support.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"

namespace {

class ArchiveTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    vk_filevirtual_install();
  }
  void TearDown() override {
    while (vk_filevirtual_getnbfilevirtual() > 0) vk_filevirtual_delete(vk_filevirtual_getindexedfilevirtual(0));
    vk_filevirtual_uninstall();
    vk_filechunck_uninstall();
    FileTest::TearDown();
  }
  void build(const char *out, const std::vector<archivetool::member> &members, const archivetool::archiveoptions &o) {
    int file = -1;
    vk_file_open(out, &file, 0);
    ASSERT_GE(file, 0);
    archivetool::writearchive(file, members, o);
    vk_file_close(file);
  }
  // A member's bytes read through vk_file_open, or "missing".
  std::string read(const std::string &name) {
    int size = vk_file_getsize(name.c_str());
    int h = -1;
    vk_file_open(name.c_str(), &h, 1);
    if (h < 0) return "missing";
    std::string out(static_cast<size_t>(size), '\0');
    int n = size ? vk_file_read(h, &out[0], size) : 0;
    vk_file_close(h);
    return n == size ? out : "short";
  }
};

std::string text(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

archivetool::archiveoptions enciphered(const char *password = vk_filevirtual_passwordfile) {
  archivetool::archiveoptions o;
  o.password = password;
  o.crypttype = vk_filevirtual_crypttype;
  return o;
}

const std::vector<archivetool::member> kthree = {
    {"a.txt", {'a', 'a'}}, {"dir/b.bin", {1, 2, 3, 4, 5}}, {"empty", {}}};

// 1,000 files from 0 bytes to 1 MiB, written by the folder builder, read back byte for byte; a
// second archive mounted later shadows one member and hides it no more once unmounted.
TEST_F(ArchiveTest, FolderOfAThousandFilesReadsBack) {
  std::filesystem::create_directories("folder/sub");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int i = 0; i < 1000; i++) {
    size_t size = i == 0 ? 0 : i == 999 ? 1 << 20 : i % 100 == 0 ? size_t(1) << (10 + i / 100) : (i * 7919u) % 3000u;
    std::string name = (i % 3 ? "folder/sub/f" : "folder/f") + std::to_string(i) + ".dat";
    files.push_back({name.substr(7), vk_test_pattern(size, static_cast<uint32_t>(i))});
    vk_test_writefile(name, files.back().second);
  }
  archivetool::archiveoptions o = enciphered();
  o.sign = false;  // the checksum of 4 MB is slow under the emulator; signatures have a test of their own
  ASSERT_TRUE(archivetool::buildarchive("folder", "big.mvk", o));
  std::filesystem::remove_all("folder");
  vk_tfilevirtual *v = vk_filevirtual_insert("big.mvk", 0, vk_filevirtual_passwordfile, vk_filevirtual_crypttype);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(vk_filevirtual_getnbfile(v), 1000);
  for (const auto &f : files) ASSERT_EQ(read(f.first), text(f.second)) << f.first;
  EXPECT_EQ(read("SUB/F1.DAT"), text(files[1].second)) << "names ignore case";

  build("patch.mvk", {{"sub/f1.dat", {'n', 'e', 'w'}}}, archivetool::archiveoptions());
  vk_tfilevirtual *patch = vk_filevirtual_insert("patch.mvk", 0, "", 0);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(read("sub/f1.dat"), "new");
  EXPECT_EQ(read("sub/f2.dat"), text(files[2].second));
  int index = -1;
  EXPECT_EQ(vk_filevirtual_findfile("sub/f1.dat", &index), patch);
  EXPECT_EQ(index, 0);
  vk_filevirtual_delete(patch);
  EXPECT_EQ(read("sub/f1.dat"), text(files[1].second));
  EXPECT_EQ(read("nowhere.dat"), "missing");
}

// Appended to a copy of an executable: mounted with -1, the start is in the last 4 bytes and
// every offset is rebased onto it.
TEST_F(ArchiveTest, AppendedToAnExecutable) {
  std::filesystem::create_directories("folder");
  vk_test_writefile("folder/hello.txt", std::string("hello"));
  vk_test_writefile("folder/data.bin", vk_test_pattern(70000));
  const std::string exe = "/bin/true";
  ASSERT_TRUE(archivetool::buildarchive("folder", "game.exe", enciphered(vk_filevirtual_passwordappended), exe));
  const int base = static_cast<int>(std::filesystem::file_size(exe));
  vk_tfilevirtual *v =
      vk_filevirtual_insert("game.exe", -1, vk_filevirtual_passwordappended, vk_filevirtual_crypttype);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(read("hello.txt"), "hello");
  EXPECT_EQ(read("data.bin"), text(vk_test_pattern(70000)));
  int i = vk_filevirtual_getnamedfile(v, "HELLO.TXT");
  ASSERT_GE(i, 0);
  EXPECT_GT(vk_filevirtual_getfileoffset(v, i), base);
  EXPECT_EQ(vk_filevirtual_getfilesize(v, i), 5);
  EXPECT_EQ(vk_filevirtual_getnamedfilevirtual("GAME.EXE"), v);
  EXPECT_STREQ(vk_filevirtual_getname(v), "game.exe");
  // The same archive read from offset 0 of the executable is not found.
  std::string out = vk_test_capture([] { EXPECT_EQ(vk_filevirtual_insert("game.exe", 0, "", 0), nullptr); });
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 1);
}

// The directory forms: plain up to version 8,785 without a crypt type, nested above it or with one.
TEST_F(ArchiveTest, DirectoryForms) {
  struct Case {
    int version, crypttype;
  };
  for (Case c : {Case{8785, 0}, Case{8786, 0}, Case{0x3400, 0}, Case{0x3400, 1}, Case{8000, 1}}) {
    archivetool::archiveoptions o;
    o.version = c.version;
    o.crypttype = c.crypttype;
    o.password = "pw";
    build("a.mvk", kthree, o);
    vk_tfilevirtual *v = vk_filevirtual_insert("a.mvk", 0, "pw", c.crypttype);
    ASSERT_NE(v, nullptr) << c.version << " " << c.crypttype;
    EXPECT_EQ(read("dir/b.bin"), std::string("\1\2\3\4\5", 5));
    EXPECT_EQ(read("empty"), "");
    vk_filevirtual_delete(v);
  }
}

TEST_F(ArchiveTest, WrongPasswordWarnsAndMountsNothing) {
  build("a.mvk", kthree, enciphered());
  vk_tfilevirtual *v = reinterpret_cast<vk_tfilevirtual *>(1);
  std::string out = vk_test_capture([&] { v = vk_filevirtual_insert("a.mvk", 0, "wrong password", 1); });
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(out.find("vk_filevirtual_insert() warning: file allocation not found, wrong password:\na.mvk\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  EXPECT_EQ(vk_file_getnbhandle(), 0);
}

TEST_F(ArchiveTest, NewerVersionRefused) {
  archivetool::archiveoptions o;
  o.version = 0x3401;
  build("a.mvk", kthree, o);
  std::string out = vk_test_capture([] { EXPECT_EQ(vk_filevirtual_insert("a.mvk", 0, "", 0), nullptr); });
  EXPECT_NE(out.find("vk_filevirtual_insert() error: newer version found."), std::string::npos) << out;
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  EXPECT_EQ(vk_filevirtual_readversion("a.mvk"), 0x3401);
  int s[8];
  out = vk_test_capture([&] { vk_filevirtual_readsign256("a.mvk", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]); });
  EXPECT_NE(out.find("vk_filevirtual_readsign256() error: newer version found."), std::string::npos) << out;
}

TEST_F(ArchiveTest, SignatureAndChecksum) {
  std::filesystem::create_directories("folder");
  vk_test_writefile("folder/x.bin", vk_test_pattern(200000));
  ASSERT_TRUE(archivetool::buildarchive("folder", "signed.mvk", archivetool::archiveoptions()));
  int sign[8], crc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  vk_filevirtual_readsign256("signed.mvk", &sign[0], &sign[1], &sign[2], &sign[3], &sign[4], &sign[5], &sign[6], &sign[7]);
  vk_filevirtual_calculatecrc256("signed.mvk", &crc[0], &crc[1], &crc[2], &crc[3], &crc[4], &crc[5], &crc[6], &crc[7]);
  // The signature decodes, word by word with the signature keys, to the checksum.
  for (int i = 0; i < 8; i++) EXPECT_EQ(vk_crypt_decodesignword(sign[i], i), crc[i]) << i;
  EXPECT_NE(std::vector<int>(sign, sign + 8), std::vector<int>(crc, crc + 8));
  EXPECT_NE(std::vector<int>(crc, crc + 8), std::vector<int>(8, 0));
  // A changed member byte changes the checksum.
  std::string bytes = vk_test_readfile("signed.mvk");
  bytes[bytes.size() / 2] ^= 1;
  vk_test_writefile("changed.mvk", bytes);
  int other[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  vk_filevirtual_calculatecrc256("changed.mvk", &other[0], &other[1], &other[2], &other[3], &other[4], &other[5], &other[6], &other[7]);
  EXPECT_NE(std::vector<int>(other, other + 8), std::vector<int>(crc, crc + 8));

  archivetool::archiveoptions o;
  o.sign = false;
  o.version = 12881;
  build("old.mvk", kthree, o);
  int s[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  vk_filevirtual_readsign256("old.mvk", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
  EXPECT_EQ(std::vector<int>(s, s + 8), std::vector<int>(8, 0));
  int keep[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  std::string out = vk_test_capture(
      [&] { vk_filevirtual_calculatecrc256("old.mvk", &keep[0], &keep[1], &keep[2], &keep[3], &keep[4], &keep[5], &keep[6], &keep[7]); });
  EXPECT_NE(out.find("vk_filevirtual_calculatecrc256() error: older version found."), std::string::npos);
  EXPECT_EQ(std::vector<int>(keep, keep + 8), std::vector<int>(8, 7));
  EXPECT_EQ(vk_filevirtual_readversion("missing.mvk"), 0);
}

// An archive whose VERS holds a negative number: each reader closes the FVRT chunk it opened, so
// the next file that gets the same handle (a valid archive here) is read as it should be.
TEST_F(ArchiveTest, ANegativeVersionLeavesNoChunkOpen) {
  archivetool::archiveoptions negative;
  negative.version = -1;
  build("negative.mvk", kthree, negative);
  build("a.mvk", kthree, archivetool::archiveoptions());
  int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char *what;
    std::function<void()> read;
  } readers[] = {
      {"readversion", [] { EXPECT_EQ(vk_filevirtual_readversion("negative.mvk"), 0); }},
      {"readsign256", [&] { vk_filevirtual_readsign256("negative.mvk", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]); }},
      {"calculatecrc256",
       [&] { vk_filevirtual_calculatecrc256("negative.mvk", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]); }},
  };
  for (auto &r : readers) {
    vk_test_capture(r.read);
    vk_tfilevirtual *a = vk_filevirtual_insert("a.mvk", 0, "", 0);
    ASSERT_NE(a, nullptr) << r.what;
    EXPECT_EQ(read(kthree[0].name), std::string(kthree[0].bytes.begin(), kthree[0].bytes.end())) << r.what;
    vk_filevirtual_delete(a);
  }
}

int g_released = 0;
void release(void *) { g_released++; }

// Unmounting takes only what insert returned: a text or an archive already gone is left alone.
TEST_F(ArchiveTest, DeleteTakesOnlyMountedArchives) {
  build("a.mvk", kthree, archivetool::archiveoptions());
  vk_tfilevirtual *v = vk_filevirtual_insert("a.mvk", 0, "", 0);
  ASSERT_NE(v, nullptr);
  g_released = 0;
  vk_filevirtual_setparentclass(v, &g_released, release);
  char name[] = "a.mvk";
  std::string out = vk_test_capture([&] { vk_filevirtual_delete(reinterpret_cast<vk_tfilevirtual *>(name)); });
  EXPECT_NE(out.find("vk_filevirtual_delete() error: not a mounted archive."), std::string::npos);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 1);
  vk_filevirtual_delete(nullptr);
  vk_filevirtual_delete(v);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  vk_test_capture([&] { vk_filevirtual_delete(v); });
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(vk_filevirtual_getnbfile(nullptr), 0);
  EXPECT_EQ(vk_filevirtual_getfilename(nullptr, 0), nullptr);
  EXPECT_EQ(vk_filevirtual_getnamedfile(nullptr, "a.txt"), -1);
}

// Directory entries whose offsets or sizes point outside the file refuse the whole archive.
TEST_F(ArchiveTest, MembersOutsideTheFileAreRefused) {
  struct Case {
    int64_t offset, size;
  };
  const Case cases[] = {{-1, 100000}, {1000000, -1}, {-8, -1}, {-1, -5}, {0x7FFFFF00, 0x7FFFFF00}, {0, 0x7FFFFFFF}};
  for (int crypttype : {0, 1}) {
    for (Case c : cases) {
      archivetool::member m = {"m", vk_test_pattern(100)};
      m.storedoffset = c.offset;
      m.storedsize = c.size;
      archivetool::archiveoptions o;
      o.crypttype = crypttype;
      o.password = "k";
      o.version = 8000;
      build("a.mvk", {{"fine", {1, 2}}, m}, o);
      std::string out = vk_test_capture([&] { EXPECT_EQ(vk_filevirtual_insert("a.mvk", 0, "k", crypttype), nullptr); });
      EXPECT_NE(out.find("vk_filevirtual_insert() error: file allocation out of bounds: a.mvk"), std::string::npos)
          << c.offset << " " << c.size << out;
      EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
      vk_file_kill("a.mvk");
    }
  }
}

// Truncations at every length and random corruptions: every mount either fails or gives
// members that read inside the file; the sanitizers catch any read outside a buffer.
TEST_F(ArchiveTest, TruncationsAndCorruptionsStayInBounds) {
  const int kfuzzrounds = vk_test_fuzzrounds(100000);
  std::vector<archivetool::member> members = {{"a", vk_test_pattern(40)}, {"b/c", vk_test_pattern(7, 2)}, {"d", {}}};
  std::vector<std::vector<uint8_t>> archives;
  for (int crypttype : {0, 1}) {
    archivetool::archiveoptions o;
    o.crypttype = crypttype;
    o.password = "k";
    o.version = crypttype ? 0x3400 : 8000;
    archives.push_back(archivetool::inmemory([&](int f) { archivetool::writearchive(f, members, o); }));
  }
  // Mounts the archive held in the memory file name (over bytes), reads every member, unmounts.
  auto mount = [&](const char *name, const std::vector<uint8_t> &bytes, int crypttype) {
    vk_tfilevirtual *v = vk_filevirtual_insert(name, 0, "k", crypttype);
    if (v == nullptr) return;
    char buffer[64];
    for (int i = 0; i < vk_filevirtual_getnbfile(v); i++) {
      EXPECT_LE(vk_filevirtual_getfileoffset(v, i) + vk_filevirtual_getfilesize(v, i), static_cast<int>(bytes.size()));
      int h = -1;
      vk_file_open(vk_filevirtual_getfilename(v, i), &h, 1);
      if (h >= 0) {
        vk_file_read(h, buffer, sizeof buffer);
        vk_file_close(h);
      }
    }
    vk_filevirtual_delete(v);
  };
  auto attempt = [&](std::vector<uint8_t> &bytes, int crypttype) {
    // A memory file holds its buffer's 32-bit address: a low copy, exactly as long.
    VkLowBytes low(bytes);
    vk_filememory_directinstall("fuzz.mvk", low.data(), static_cast<int>(low.size()), vk_filememory_typeconstant);
    mount("fuzz.mvk", bytes, crypttype);
    vk_filememory_uninstall("fuzz.mvk");
  };
  int mounted = 0;
  // The refusals print lines: captured in batches, so the captured text stays small.
  ::testing::internal::CaptureStdout();
  for (int crypttype : {0, 1}) {
    const std::vector<uint8_t> &good = archives[static_cast<size_t>(crypttype)];
    for (size_t n = 0; n < good.size(); n++) {
      std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(n));
      attempt(bytes, crypttype);
    }
  }
  // Corruptions: the bytes of one memory file per form are changed in place between mounts.
  VkLowBytes work0(archives[0]), work1(archives[1]);
  VkLowBytes *work[2] = {&work0, &work1};
  const char *names[2] = {"fuzz0.mvk", "fuzz1.mvk"};
  for (int k = 0; k < 2; k++)
    vk_filememory_directinstall(names[k], work[k]->data(), static_cast<int>(work[k]->size()), vk_filememory_typeconstant);
  uint32_t s = 2026;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int round = 0; round < kfuzzrounds; round++) {
    const int crypttype = round & 1;
    VkLowBytes &bytes = *work[crypttype];
    const std::vector<uint8_t> &good = archives[static_cast<size_t>(crypttype)];
    int flips = 1 + static_cast<int>(next() >> 30);
    size_t changed[4];
    for (int k = 0; k < flips; k++) {
      uint32_t r = next();
      size_t at = changed[k] = (r >> 8) % bytes.size();
      // Half the changes put extreme values into sizes and counts.
      bytes[at] = (r & 0x80) ? static_cast<uint8_t>(r) : static_cast<uint8_t>((r & 1) ? 0xFF : 0x7F);
    }
    mount(names[crypttype], bytes.bytes(), crypttype);
    for (int k = 0; k < flips; k++) bytes[changed[k]] = good[changed[k]];
    mounted += vk_filevirtual_getnbfilevirtual();
    if (round % 1000 == 999) {
      ::testing::internal::GetCapturedStdout();
      ::testing::internal::CaptureStdout();
    }
  }
  for (const char *name : names) vk_filememory_uninstall(name);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(mounted, 0);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
}

}  // namespace
