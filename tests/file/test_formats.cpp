// Stored formats are the same bytes on every build: each writer's output is compared byte for
// byte with a fixture that the i386 build wrote (tests/file/fixtures/formats). With
// VK_WRITE_FORMAT_FIXTURES set to a folder, the test writes the fixtures there instead.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../tools/archivetool.h"
#include "../tools/pimasm.h"
#include "core/vk_mem.h"
#include "core/vk_stringarray.h"
#include "file/test_file_support.h"
#include "file/vk_field.h"
#include "file/vk_filechunck.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"

namespace {

// Writes chunk files, string arrays, fields, streams, archives, packs, saves and a compiled
// program from constant inputs, then hands the bytes to expectfixture, which compares them with a
// stored file or records them. Most bytes come from archivetool::inmemory, which passes a file
// handle to a callback and returns what was written there; saves are read back from disk instead.
// XDG_DATA_HOME points into the test's own folder during each test and gets its old state back
// afterwards. Changing a value, a name or the order of writes here changes the bytes, so the
// fixtures must then be written again.
class FormatTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    vk_stream_install();
    const char *v = getenv("XDG_DATA_HOME");
    hadxdg = v != nullptr;
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (v) savedxdg = v;
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
  }
  void TearDown() override {
    if (hadxdg)
      setenv("XDG_DATA_HOME", savedxdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    vk_stream_uninstall();
    vk_filechunck_uninstall();
    FileTest::TearDown();
  }

  // Compares the bytes with the fixture of that name, or writes the fixture.
  static void expectfixture(const std::string &name, const std::vector<uint8_t> &bytes) {
    const char *out = getenv("VK_WRITE_FORMAT_FIXTURES");
    // An empty value counts as unset. With a folder given, the function returns right after
    // writing, so such a run compares nothing.
    if (out && out[0]) {
      std::ofstream file(std::string(out) + "/" + name, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return;
    }
    std::string path = vk_test_sourcedir() + "/file/fixtures/formats/" + name;
    std::ifstream in(path, std::ios::binary);
    // A failed ASSERT leaves only this function, so the calling test still goes on to its next
    // fixture.
    ASSERT_TRUE(in.good()) << "missing fixture " << path;
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sizes must agree before the loop, which indexes both vectors by the length of the first.
    ASSERT_EQ(bytes.size(), expected.size()) << name;
    for (size_t i = 0; i < bytes.size(); i++) ASSERT_EQ(bytes[i], expected[i]) << name << " differs at byte " << i;
  }

  // Tells an unset variable from one set to an empty string; savedxdg is empty in both cases, but
  // TearDown must unset the first and set the second.
  bool hadxdg = false;
  std::string savedxdg;
};

TEST_F(FormatTest, ChunkFilesOfEveryValueKind) {
  std::vector<uint8_t> bytes = archivetool::inmemory([](int f) {
    vk_filechunck_openwrite(f, "TEST");
    vk_filechunck_writeversion(f);
    vk_filechunck_openwrite(f, "VALS");
    vk_filechunck_writeint8(f, -5);
    vk_filechunck_writeint16(f, 0x1234);
    vk_filechunck_writeint(f, -123456789);
    vk_filechunck_writefloat(f, 1.25f);
    // The f suffix matters: the value is the single-precision neighbour of -0.1, about
    // -0.100000001, whose bytes as a double differ from those of -0.1.
    vk_filechunck_writefloat64(f, -0.1f);
    vk_filechunck_writelong(f, vk_long(0x7f00ff01));
    // A pointer is stored as its 32-bit word.
    vk_filechunck_writevoid(f, vk_wordtoptr(0x00c0ffee));
    vk_filechunck_writestring(f, "a string of its 512 bytes");
    vk_filechunck_writepackedstring(f, "a packed string, packed string, packed string");
    // Closes VALS, so the packed blocks that follow belong to TEST, which the last close ends.
    vk_filechunck_close(f);
    std::vector<uint8_t> data = vk_test_pattern(3000, 7);
    data.insert(data.end(), 3000, 0x55);
    // The same 6000 bytes are stored three times, so the blocks differ by method only; the run of
    // 3000 equal bytes gives the packers something to shrink.
    for (int pack : {0, 3, 6}) vk_filechunck_writepackeddata(f, static_cast<int>(data.size()), data.data(), pack);
    vk_filechunck_close(f);
  });
  expectfixture("chunks.bin", bytes);
}

TEST_F(FormatTest, StringArraysFieldsAndStreams) {
  vk_tstringarray *a = vk_stringarray_new();
  vk_stringarray_setname(a, "names");
  vk_stringarray_usehashlist(a, 1);
  // The repeated "beta" and the pair "alpha" and "Alpha" fix how equal strings and strings
  // differing only in case are stored.
  const char *texts[] = {"alpha", "beta", "Alpha", "gamma", "beta"};
  for (int k = 0; k < 5; k++) {
    // The values are attached through the returned index, not k, since the array decides where a
    // string goes. "gamma", with k = 3, gets 103 and -3.
    int i = vk_stringarray_insertstring(a, texts[k]);
    vk_stringarray_setuservalue(a, i, 100 + k);
    vk_stringarray_setuserid(a, i, -k);
  }
  expectfixture("strings.sarr", archivetool::inmemory([a](int f) { vk_stringarray_savechunck(a, f); }));
  vk_stringarray_free(a);

  vk_tfield *field = vk_field_new();
  vk_field_insertkey(field, "level", "3", "int1limit(0,6)");
  vk_field_insertkey(field, "name", "a name", "string");
  vk_field_insertkey(field, "child", "", "field");
  vk_tfield *child = vk_field_new();
  vk_field_insertkey(child, "inner", "1.5", "float");
  // Only field is freed below; child is handed over here and gets no free of its own.
  vk_field_setnamedkeyfield(field, "child", child);
  expectfixture("field.fiel", archivetool::inmemory([field](int f) { vk_field_savechunck(field, f); }));
  vk_field_free(field);

  vk_tstream *s = vk_stream_new();
  vk_stream_writeint(s, 258);
  vk_stream_writelong(s, vk_long(-3));
  vk_stream_writefloat(s, 0.75f);
  vk_stream_writevoid(s, vk_wordtoptr(0x12345678));
  vk_stream_writestring(s, "text");
  vk_stream_writebitstream(s, 5, 0x15);
  // The two widths add up to 16 bits, and each value needs its full width: 0x15 is 10101 and 0x5a5
  // is 10110100101.
  vk_stream_writebitstream(s, 11, 0x5a5);
  expectfixture("stream.strm", archivetool::inmemory([s](int f) { vk_stream_savechunck(s, f); }));
  vk_stream_free(s);
}

TEST_F(FormatTest, ArchivesPacksAndSaves) {
  // The list includes a name with a folder and a member without bytes.
  std::vector<archivetool::member> members = {
      {"init.pex", vk_test_pattern(300, 3)}, {"data/level.bin", vk_test_pattern(77, 4)}, {"empty", {}}};
  for (int crypttype : {0, 1}) {
    archivetool::archiveoptions o;
    o.crypttype = crypttype;
    o.password = "a password of twenty-three";
    std::vector<uint8_t> bytes =
        archivetool::inmemory([&](int f) { archivetool::writearchive(f, members, o); });
    expectfixture("archive" + std::to_string(crypttype) + ".fvrt", bytes);
  }
  std::vector<uint8_t> data = vk_test_pattern(2000, 5);
  data.insert(data.end(), 2000, 'x');
  for (int pack : {0, 1, 2, 3, 4, 5, 6}) {
    archivetool::packoptions o;
    o.name = "packed.bin";
    o.pack = pack;
    std::vector<uint8_t> bytes =
        archivetool::inmemory([&](int f) { archivetool::writepack(f, data.data(), static_cast<int>(data.size()), o); });
    expectfixture("pack" + std::to_string(pack) + ".pakf", bytes);
  }
  for (int crunch : {0, 6}) {
    ASSERT_EQ(vk_file_memorycardsave("slot", data.data(), static_cast<int>(data.size()), crunch), 0);
    // The save function takes a slot name instead of a file handle, so its output is fetched from
    // the folder set in SetUp. Both rounds use the same slot, so the file must be read before the
    // next save replaces it.
    std::string saved = vk_test_readfile(dir + "/xdg/morvelanvk/slot.sav");
    expectfixture("save" + std::to_string(crunch) + ".sav", std::vector<uint8_t>(saved.begin(), saved.end()));
  }
}

TEST_F(FormatTest, CompiledPrograms) {
  // The program is only assembled and written, not run, so the jump back to main at its end does
  // not matter here.
  pimasm::program p = pimasm::parse(R"(
class formats
import morvelanvk
var count int 3
var ratio float 0.5
var where long 0
table values
  dataint 1, 2, 3
main:
  mov count.int, 7
  add ratio, 1.25
  callcfunction vk_str_copy, "to", "from"
  addressof where, count
  ifgreat count, 2, main
  end
)");
  std::vector<uint8_t> bytes = archivetool::inmemory([&](int f) { pimasm::write(p, f); });
  expectfixture("program.pex", bytes);
}

}  // namespace
