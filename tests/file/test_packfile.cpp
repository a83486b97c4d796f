// Packed files: every layout, method and cipher read back; header values; damaged packs refused
// without reading past them; unpacking into a file keeps the target when nothing loads.
#include <cstring>
#include <string>
#include <vector>

#include "tools/archivetool.h"
#include "core/vk_mem.h"
#include "file/test_file_support.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_filevirtualkeys.h"
#include "file/vk_packfile.h"

namespace {

// Builds packs with archivetool and reads them back through vk_packfile_load, vk_packfile_getinfo
// and vk_packfile_decrunchfile, checking content, stored name, method, cipher type and size.
// build() turns content and options into a pack on disk; load() calls the loader, copies the
// result out and checks what a failure leaves in the outputs. Damaged packs are made by editing a
// good one or by putting a few bytes together by hand. File names are relative, so the packs land
// in the current directory.
class PackTest : public FileTest {
 protected:
  void TearDown() override {
    vk_filechunck_uninstall();
    FileTest::TearDown();
  }
  void build(const char *out, const std::vector<uint8_t> &content, const archivetool::packoptions &o) {
    int file = -1;
    vk_file_open(out, &file, 0);
    // file starts at -1, so an open that fails without setting it is caught too. The ASSERT ends
    // only build(), not the test that called it.
    ASSERT_GE(file, 0);
    archivetool::writepack(file, content.data(), static_cast<int>(content.size()), o);
    vk_file_close(file);
  }
  // Loads a pack: its bytes, or "nothing" as an empty vector with ok false.
  std::vector<uint8_t> load(const char *name, const char *password, bool *ok, std::string *stored = nullptr) {
    uint8_t *buffer = nullptr;
    int size = -1;
    // Starts non-empty so that the check for "" after a failed load proves the loader cleared it.
    char filename[vk_stringsize] = "stale";
    int r = vk_packfile_load(name, filename, &buffer, &size, password);
    *ok = buffer != nullptr;
    // Holds for both outcomes; with the check below, a failed load therefore returns 0.
    EXPECT_EQ(r, size);
    std::vector<uint8_t> out;
    // The buffer tells success, not the size: the "empty" case must load with size 0 and still
    // give a buffer.
    if (buffer) {
      out.assign(buffer, buffer + size);
      vk_mem_dealloc(buffer, VK_HERE);
    } else {
      EXPECT_EQ(size, 0);
      EXPECT_STREQ(filename, "");
    }
    if (stored) *stored = filename;
    return out;
  }
};

// The first half is the 11-character text repeated, which packs well, and the rest stays as the
// pattern made it. For n = 7000 the text fills bytes 0 to 3499; n = 0 gives an empty vector.
std::vector<uint8_t> sample(size_t n) {
  std::vector<uint8_t> v = vk_test_pattern(n);
  for (size_t i = 0; i < n / 2; i++) v[i] = static_cast<uint8_t>("level data "[i % 11]);
  return v;
}

TEST_F(PackTest, EveryLayoutReadsBack) {
  struct Case {
    const char *what;
    archivetool::packoptions o;
    size_t size;
    const char *stored;  // the name that comes back
  };
  // The password follows from the cipher type: the program key when enciphered, otherwise empty.
  auto with = [](int pack, int crypttype, int version, bool old, const char *name) {
    archivetool::packoptions o;
    o.name = name;
    o.pack = pack;
    o.crypttype = crypttype;
    o.password = crypttype ? vk_packfile_programkey : "";
    o.version = version;
    o.old = old;
    return o;
  };
  std::vector<Case> cases;
  for (int pack = 0; pack <= 6; pack++) cases.push_back({"method", with(pack, 0, 0x3400, false, "scripts/main.pim"), 7000, "scripts/main.pim"});
  cases.push_back({"enciphered", with(6, 1, 0x3400, false, "main.pim"), 7000, "main.pim"});
  cases.push_back({"enciphered plain", with(0, 1, 0x3400, false, "main.pim"), 300, "main.pim"});
  // 8530 and 8529 are neighbouring versions, both below 0x3400 (13312), and both must give back
  // the same kind of name and content.
  cases.push_back({"packed-string name", with(3, 0, 8530, false, "v8530.bin"), 500, "v8530.bin"});
  cases.push_back({"older packed-string name", with(3, 0, 8529, false, "v8529.bin"), 500, "v8529.bin"});
  // The older layout shortens the name: 22 characters go in and the first 15 come back.
  cases.push_back({"older layout", with(5, 0, 0, true, "a-name-too-long-for-it"), 4000, "a-name-too-long"});
  cases.push_back({"empty", with(6, 0, 0x3400, false, "empty"), 0, "empty"});
  for (const Case &c : cases) {
    std::vector<uint8_t> content = sample(c.size);
    build("p.pak", content, c.o);
    // Moves the seed away from its start value, so the check after loading can hold only if the
    // loader reset it.
    vk_crypt_setseed(12345);
    bool ok;
    std::string stored;
    // The older layout is never enciphered and ignores any password given.
    std::vector<uint8_t> back = load("p.pak", c.o.old ? "ignored" : c.o.password.c_str(), &ok, &stored);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(back, content) << c.what;
    EXPECT_EQ(stored, c.stored) << c.what;
    // The seed is set to its start before deciphering, whatever the type.
    if (!c.o.old && c.o.crypttype == 0) {
      EXPECT_EQ(static_cast<uint32_t>(vk_crypt_getseed()), vk_crypt_seedstart) << c.what;
    }
    char name[vk_stringsize];
    // -1 is not a valid answer for any of the three, so an output left unset would fail the checks
    // below.
    int crunch = -1, crypttype = -1, size = -1;
    vk_packfile_getinfo("p.pak", name, &crunch, &crypttype, &size);
    EXPECT_STREQ(name, c.stored) << c.what;
    EXPECT_EQ(crunch, c.o.pack) << c.what;
    // The older layout has no cipher and must report type 0.
    EXPECT_EQ(crypttype, c.o.old ? 0 : c.o.crypttype) << c.what;
    EXPECT_EQ(size, static_cast<int>(c.size)) << c.what;
    // The outputs are optional; this call leaves them all out and only has to return.
    vk_packfile_getinfo("p.pak", nullptr, nullptr, nullptr, nullptr);
  }
}

TEST_F(PackTest, WrongKeyNeverGivesTheContent) {
  std::vector<uint8_t> content = sample(5000);
  archivetool::packoptions o;
  o.name = "x";
  o.crypttype = 1;
  o.password = vk_packfile_programkey;
  build("p.pak", content, o);
  bool ok;
  std::vector<uint8_t> back;
  // ok is not checked, since a wrong key may either make the load fail or yield other bytes; only
  // getting the content back is ruled out.
  vk_test_capture([&] { back = load("p.pak", "not the key", &ok); });
  EXPECT_NE(back, content);
}

TEST_F(PackTest, NewerVersionWarns) {
  archivetool::packoptions o;
  o.name = "new";
  // One above 0x3400, the highest version that the layout test reads back.
  o.version = 0x3401;
  build("p.pak", sample(100), o);
  bool ok = true;
  std::string out = vk_test_capture([&] { load("p.pak", "", &ok); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("vk_packfile_load() warning: newer version found."), std::string::npos) << out;
  int size = -1, crunch = -1;
  out = vk_test_capture([&] { vk_packfile_getinfo("p.pak", nullptr, &crunch, nullptr, &size); });
  EXPECT_NE(out.find("vk_packfile_getinfo() warning: newer version found."), std::string::npos) << out;
  // The outputs are set to 0 for a version that is too new, not left at -1.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(crunch, 0);
}

// Damaged packs give nothing and a line; none reads outside its file (sanitizer build).
TEST_F(PackTest, DamagedPacksAreRefused) {
  archivetool::packoptions o;
  o.name = "good";
  std::vector<uint8_t> content = sample(3000);
  build("good.pak", content, o);
  const std::string good = vk_test_readfile("good.pak");
  // Overwrites four bytes, counted from the start of the first match of the tag, which must occur
  // in the pack. In DSIZ, delta 8 reaches the packed size and 12 the unpacked size.
  auto patch = [&](const char *tag, int delta, uint32_t value) {
    std::string bad = good;
    size_t at = bad.find(tag);
    memcpy(&bad[at + delta], &value, 4);
    return bad;
  };
  // The replacement is as long as the tag, so nothing after it moves and only that chunk goes
  // missing.
  auto without = [&](const char *tag) {
    std::string bad = good;
    bad.replace(bad.find(tag), 4, "XXXX");
    return bad;
  };
  // 36 bytes: the start of the good pack, a 16-byte name with no terminator, and 12 zero bytes
  // whose second word, at 28, becomes the packed size. 0x7FFFFFF0 is so close to the limit that
  // adding 16 would overflow a signed 32-bit int.
  std::string oldlayout = good.substr(0, 8) + std::string(16, 'n') + std::string(12, '\0');
  uint32_t hugepacked = 0x7FFFFFF0u;
  memcpy(&oldlayout[28], &hugepacked, 4);
  // The true unpacked size is 3000, so 6000 claims twice what is there. 0xFFFFFFFF is -1 when read
  // as signed, and method 9 lies outside 0 to 6.
  const std::pair<const char *, std::string> cases[] = {
      {"packed size past DATA", patch("DSIZ", 8, 0x10000)},
      {"negative packed size", patch("DSIZ", 8, 0xFFFFFFFF)},
      {"unpacked size larger than the data", patch("DSIZ", 12, 6000)},
      {"absurd unpacked size", patch("DSIZ", 12, 0x7FFFFFFF)},
      {"unknown method", patch("PACK", 8, 9)},
      {"no DATA", without("DATA")},
      {"no DSIZ", without("DSIZ")},
      {"no NAME", without("NAME")},
      {"older layout past the end", oldlayout},
      {"truncated", good.substr(0, good.size() - 100)},
      {"no PAKF", "nothing here"},
  };
  for (const auto &c : cases) {
    vk_test_writefile("bad.pak", c.second);
    bool ok = true;
    // The capture keeps the loader's messages out of the test output; their text is not checked
    // here.
    vk_test_capture([&] { load("bad.pak", "", &ok); });
    EXPECT_FALSE(ok) << c.first;
  }
  bool ok = true;
  // A missing file must leave the same cleared outputs as a damaged pack, which load() checks.
  load("missing.pak", "", &ok);
  EXPECT_FALSE(ok);
}

TEST_F(PackTest, UnpackIntoAFile) {
  std::vector<uint8_t> content = sample(2000);
  archivetool::packoptions o;
  o.name = "stored-target.bin";
  o.crypttype = 1;
  o.password = vk_packfile_programkey;
  build("p.pak", content, o);
  // Longer than the 2000 bytes to be unpacked, so a target that was not cut would show a tail of
  // z.
  vk_test_writefile("out.bin", std::string(5000, 'z'));
  vk_packfile_decrunchfile("out.bin", "p.pak", vk_packfile_programkey);
  EXPECT_EQ(vk_test_readfile("out.bin"), std::string(content.begin(), content.end())) << "a longer old file is replaced";
  // The name stored in the pack is never a target.
  std::string out = vk_test_capture([] { vk_packfile_decrunchfile("", "p.pak", vk_packfile_programkey); });
  EXPECT_NE(out.find("vk_packfile_decrunchfile() error: no target file."), std::string::npos);
  EXPECT_FALSE(vk_test_exists("stored-target.bin"));
  // Nothing loads: the target stays as it was.
  vk_test_writefile("keep.bin", std::string("precious"));
  // Begins with the right magic but holds no usable pack, while missing.pak cannot be opened at
  // all. In both cases the target must not be emptied before the load has succeeded.
  vk_test_writefile("bad.pak", std::string("PAKF junk"));
  vk_packfile_decrunchfile("keep.bin", "bad.pak", "");
  vk_packfile_decrunchfile("keep.bin", "missing.pak", "");
  EXPECT_EQ(vk_test_readfile("keep.bin"), "precious");
}

}  // namespace
