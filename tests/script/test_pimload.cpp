// The pim loader: PIMX files written by the test assembler, loaded, refused when damaged, fuzzed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_filevirtual.h"
#include "file/vk_filevirtualkeys.h"
#include "file/vk_packfile.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"
#include "tools/archivetool.h"

namespace {

class PimLoadTest : public VkPimTest {
 protected:
  // The program text as PIMX bytes.
  static std::vector<uint8_t> assemble(const std::string &text, const pimasm::edit &e = nullptr) {
    pimasm::program p = pimasm::parse(text);
    EXPECT_EQ(p.error, "");
    vk_filememory_directcreate("asm.tmp");
    int f = -1;
    vk_file_open("asm.tmp", &f, 0);
    EXPECT_GE(f, 0);
    EXPECT_TRUE(pimasm::write(p, f, e));
    vk_file_close(f);
    void *buffer = nullptr;
    int size = 0;
    vk_filememory_getbuffer("asm.tmp", &buffer, &size);
    std::vector<uint8_t> bytes(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    vk_filememory_uninstall("asm.tmp");
    return bytes;
  }

  static vk_tpim *load(std::vector<uint8_t> &bytes) {
    VkLowBytes low(bytes);  // a memory file holds its buffer's 32-bit address
    vk_filememory_directinstall("prog.pim", low.data(), static_cast<int>(low.size()), 1);
    vk_tpim *c = vk_pim_load("prog.pim");
    vk_filememory_uninstall("prog.pim");
    return c;
  }
};

const char *const kthree = R"(
class first
var total int 0
main:
  mov total, 0
again:
  add total, 3
  iflow total, 30, again
  callpimfunction class::second, second::twice, total
  end $d0
class second
var v int 0
twice:
  pop v
  add v, v
  return v
class third
table t
data string "text"
start:
  ret
)";

TEST_F(PimLoadTest, AFileOfThreeClassesLoadsAsOneGroupAndRuns) {
  std::vector<uint8_t> bytes = assemble(kthree);
  vk_tpim *c = load(bytes);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "first");
  ASSERT_EQ(vk_pimstate.nbclass, 3);
  ASSERT_EQ(vk_pimstate.nbgroup, 1);
  EXPECT_EQ(vk_pimstate.groups[0].nbclass, 3);
  EXPECT_STREQ(vk_pimstate.classes[2]->name, "third");
  EXPECT_EQ(c->flags, vk_pim_flagloaded | vk_pim_flaglinked);
  // The registers come first; the class's own variable follows them.
  EXPECT_EQ(vk_pim_namesfind(vk_pimstate.variablenames, "total"), vk_pim_nbregistervariable);
  EXPECT_EQ(vk_pimstate.nbvariable, vk_pim_nbregistervariable + 2);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 60);
  EXPECT_STREQ(reinterpret_cast<const char *>(vk_pimstate.classes[2]->data.get()), "text");
  // The same file again: every class name is taken, nothing changes.
  std::string out = vk_test_capture([&] { EXPECT_EQ(load(bytes), nullptr); });
  EXPECT_NE(out.find("vk_pim::loadchunck() error: an other class with same name allready exist:\nfirst"), std::string::npos)
      << out;
  EXPECT_EQ(vk_pimstate.nbclass, 3);
  EXPECT_EQ(vk_pimstate.nbgroup, 1);
  EXPECT_EQ(vk_pimstate.nbvariable, vk_pim_nbregistervariable + 2);
}

// One assembled file going through the loader: a goto loop, subroutines nested a thousand deep,
// registers saved and restored, a string cell, a nested run; both stacks end balanced.
TEST_F(PimLoadTest, AnAssembledProgramRunsEveryKindOfFlow) {
  std::vector<uint8_t> bytes = assemble(R"(
class tour
stack 2
stackdata 2
var i int 0
var depth int 0
var n int 0
var text long 0
main:
  setreg 7, 1.5
  pushreg 7
  setreg 7, 0
loop:
  add i, 1
  ifgreatequ i, 100, done
  goto loop
done:
  mov n, 1000
  gosub down
  pushstring text
  popstring
  callpimfunction class::helper, helper::triple, i
  popreg 7
  end $d0
down:
  add depth, 1
  sub n, 1
  ifequ n, 0, back
  gosub down
back:
  ret
class helper
var x int 0
triple:
  pop x
  add x, x
  add x, x
  sub x, depth
  return x
)");
  vk_tpim *c = load(bytes);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("i"), 100);
  EXPECT_EQ(ivar("depth"), 1000);
  EXPECT_EQ(ivar("$d0"), 400 - 1000);
  EXPECT_FLOAT_EQ(fvar("$f7"), 1.5f);
  EXPECT_EQ(ivar("$d7"), 1);
  EXPECT_NE(ivar("text"), 0);
  EXPECT_EQ(vk_pimstate.datacount, 0);
  EXPECT_EQ(vk_pimstate.stackdepth, 0);
}

// Sub-chunks are found by their tags wherever they stand.
TEST_F(PimLoadTest, SubChunksLoadInAnyOrder) {
  std::vector<uint8_t> bytes = assemble(kthree);
  // Every PIMX chunk of the file with its sub-chunks reversed.
  std::vector<uint8_t> reversed;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    int32_t size;
    memcpy(&size, &bytes[at + 4], 4);
    std::vector<std::vector<uint8_t>> parts;
    for (size_t p = at + 8; p + 8 <= at + size;) {
      int32_t part;
      memcpy(&part, &bytes[p + 4], 4);
      parts.emplace_back(bytes.begin() + p, bytes.begin() + p + part);
      p += part;
    }
    reversed.insert(reversed.end(), bytes.begin() + at, bytes.begin() + at + 8);
    for (auto k = parts.rbegin(); k != parts.rend(); ++k) reversed.insert(reversed.end(), k->begin(), k->end());
    at += size;
  }
  ASSERT_EQ(reversed.size(), bytes.size());
  ASSERT_NE(reversed, bytes);
  vk_tpim *c = load(reversed);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_pimstate.nbclass, 3);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 60);
}

// A variable of a type other than int, float or long stores no value; the next one follows.
TEST_F(PimLoadTest, AVariableOfAnotherTypeStoresNoValue) {
  std::vector<uint8_t> bytes = assemble("class v\nvar odd 3\nvar next int 7\nvar f float 2.5\nmain:\n end next\n");
  vk_tpim *c = load(bytes);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(var("odd")->type, 3);
  EXPECT_EQ(var("odd")->value[0], 0u);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 7);
  EXPECT_FLOAT_EQ(fvar("f"), 2.5f);
}

TEST_F(PimLoadTest, VersionsOutsideTheRangeSkipOrStop) {
  struct row {
    int version;
    int loaded;  // classes loaded from "a" (the version under test), "b" and "c"
    const char *message;
  } rows[] = {
      {12800, 3, nullptr},
      {13312, 3, nullptr},
      {12799, 2, "vk_pim_loadchunck() error: wrong version found, class: a"},
      {13313, 0, "vk_pim_loadchunck() error: newer version found:\na"},
  };
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    std::vector<uint8_t> bytes = assemble("class a\nversion " + std::to_string(r.version) +
                                          "\nmain:\n ret\nclass b\nmain:\n ret\nclass c\nmain:\n ret\n");
    std::string out = vk_test_capture([&] { load(bytes); });
    EXPECT_EQ(vk_pimstate.nbclass, r.loaded) << r.version;
    if (r.message) {
      EXPECT_NE(out.find(r.message), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

// Damaged programs: each is refused with its report, and leaves no class and no group behind.
TEST_F(PimLoadTest, DamagedProgramsAreRefused) {
  auto drop = [](const char *tag) {
    return [tag](const pimasm::pimclass &, const std::string &t, std::vector<uint8_t> &, bool &keep) {
      if (t == tag) keep = false;
    };
  };
  auto patch = [](const char *tag, size_t at, int32_t value) {
    return [tag, at, value](const pimasm::pimclass &, const std::string &t, std::vector<uint8_t> &b, bool &) {
      if (t == tag && at + 4 <= b.size()) memcpy(b.data() + at, &value, 4);
    };
  };
  struct row {
    const char *what;
    pimasm::edit edit;
    const char *message;
  } rows[] = {
      {"no VERS", drop("VERS"), "vk_pim_loadchunck() error: [VERS] not found!"},
      {"no CLAS", drop("CLAS"), "vk_pim_loadchunck() error: [CLAS] not found!"},
      {"no NSTK", drop("NSTK"), "vk_pim_loadchunck() error: [NSTK] not found!"},
      {"no LABE", drop("LABE"), "vk_pim_loadchunck() error: [LABE] not found!"},
      {"no KYWD", drop("KYWD"), "vk_pim_loadchunck() error: [KYWD] not found!"},
      {"no DATB", drop("DATB"), "vk_pim_loadchunck() error: [DATB] not found!"},
      {"no VARB", drop("VARB"), "vk_pim_loadchunck() error: [VARB] not found!"},
      {"short NSTD", [](const pimasm::pimclass &, const std::string &t, std::vector<uint8_t> &b, bool &) {
         if (t == "NSTD") b.resize(2);
       }, "vk_pim_loadchunck() error: [NSTD] not valid!"},
      {"instruction count past the code", patch("NKWD", 0, 1000000), "[NKWD] not valid!"},
      {"negative instruction count", patch("NKWD", 0, -1), "[NKWD] not valid!"},
      {"operand run past the code", patch("KYWD", 12, 0x10000), "[KYWD] not valid!"},
      {"label past the code", patch("LABE", 0, 7), "[LABE] not valid!"},
      {"label name over 512", patch("LABE", 4, 513), "[LABE] not valid!"},
      {"label name past the chunk", patch("LABE", 4, 100), "[LABE] not valid!"},
      {"label count past the chunk", patch("NLAB", 0, 50), "[NLAB] not valid!"},
      {"table offset past the data", patch("TABS", 6, 99), "[TABS] not valid!"},
      {"table count past the chunk", patch("NTBS", 0, 9), "[NTBS] not valid!"},
      {"data size past DATS", patch("NDTS", 0, 64), "[DATS] not valid!"},
      {"negative data size", patch("NDTB", 0, -4), "[NDTB] not valid!"},
      {"variable name over 512", patch("VARB", 0, 600), "[VARB] not valid!"},
      {"variable count past the chunk", patch("NVAR", 0, 0x7fffffff), "[NVAR] not valid!"},
      {"stored label index past the code", patch("KYWD", 16 + 8, 40), "[KYWD] not valid!"},
  };
  // "goto again" stores its target as a label operand of kind -4: its int value sits 8 bytes into
  // the operand (after the symbol and kind fields), which follows the 16-byte instruction head.
  const char *program = "class bad\nvar v int 1\ntable t\ndata int 1\nagain:\n goto again\n";
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    std::vector<uint8_t> bytes = assemble(program, r.edit);
    vk_tpim *c = nullptr;
    std::string out = vk_test_capture([&] { c = load(bytes); });
    EXPECT_EQ(c, nullptr) << r.what;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.what << "\n" << out;
    EXPECT_EQ(vk_pimstate.nbclass, 0) << r.what;
    EXPECT_EQ(vk_pimstate.nbgroup, 0) << r.what;
    EXPECT_EQ(vk_pimstate.nbvariable, 0) << r.what;
  }
}

// Operands whose stored kind claims a variable carry an address of the writing process: the
// loader and the linker never use it. A variable operand of "callpimfunction" is found by its
// name; a literal that claims a variable stays a literal.
TEST_F(PimLoadTest, StoredAddressesAreNeverTrusted) {
  auto claim = [](const pimasm::pimclass &c, const std::string &t, std::vector<uint8_t> &b, bool &) {
    if (c.name != "caller" || t != "KYWD") return;
    // The third instruction starts at byte 144, the fourth at 216; an operand's kind is 4 bytes
    // into it, its pointer value 16.
    for (size_t operand : {160u, 188u, 260u}) {
      int32_t kind = 3, address = 0x12345678;
      memcpy(&b[operand + 4], &kind, 4);
      memcpy(&b[operand + 16], &address, 4);
    }
  };
  std::vector<uint8_t> bytes = assemble(R"(
class caller
var target long 0
var where int 0
main:
  mov target, class::callee
  mov where, callee::entry
  callpimfunction target, where
  add $d0, 5
  end $d0
class callee
entry:
  return 10
)",
                                        claim);
  vk_tpim *c = load(bytes);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 15);
}

TEST_F(PimLoadTest, AnEarlierClassStaysWhenALaterOneIsDamaged) {
  std::vector<uint8_t> bytes = assemble("class good\nmain:\n ret\nclass bad\nmain:\n ret\nclass never\nmain:\n ret\n",
                                        [](const pimasm::pimclass &c, const std::string &t, std::vector<uint8_t> &,
                                           bool &keep) { keep = !(c.name == "bad" && t == "NVAR"); });
  std::string out = vk_test_capture([&] { EXPECT_NE(load(bytes), nullptr); });
  EXPECT_NE(out.find("[NVAR] not found!"), std::string::npos) << out;
  ASSERT_EQ(vk_pimstate.nbclass, 1);
  EXPECT_STREQ(vk_pimstate.classes[0]->name, "good");
}

TEST_F(PimLoadTest, MissingFilesAndDamagedPacksGiveNull) {
  EXPECT_EQ(vk_pim_load("no such program.pim"), nullptr);
  std::vector<uint8_t> pack = {'P', 'A', 'K', 'F', 12, 0, 0, 0, 0, 0, 0, 0};
  std::string out = vk_test_capture([&] { EXPECT_EQ(load(pack), nullptr); });
  EXPECT_EQ(vk_pimstate.nbgroup, 0);
}

// Packs: unpacked and read again, so a pack may hold a pack; a pack enciphered at any level
// marks the first class of the file.
TEST_F(PimLoadTest, PacksLoadOnceOrTwicePacked) {
  std::vector<uint8_t> program = assemble(kthree);
  auto pack = [](const std::vector<uint8_t> &data, int crypttype) {
    archivetool::packoptions o;
    o.name = "inner.pim";
    o.crypttype = crypttype;
    o.password = crypttype ? vk_packfile_programkey : "";
    vk_filememory_directcreate("pack.tmp");
    int f = -1;
    vk_file_open("pack.tmp", &f, 0);
    archivetool::writepack(f, data.data(), static_cast<int>(data.size()), o);
    vk_file_close(f);
    void *buffer = nullptr;
    int size = 0;
    vk_filememory_getbuffer("pack.tmp", &buffer, &size);
    std::vector<uint8_t> bytes(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    vk_filememory_uninstall("pack.tmp");
    return bytes;
  };
  struct row {
    int inner, outer;  // crypt types of the two levels; outer -1: packed once
    int flags;
  } rows[] = {{0, -1, 3}, {1, -1, 7}, {0, 0, 3}, {1, 0, 7}, {0, 1, 7}};
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    std::vector<uint8_t> bytes = pack(program, r.inner);
    if (r.outer >= 0) bytes = pack(bytes, r.outer);
    vk_tpim *c = load(bytes);
    ASSERT_NE(c, nullptr) << r.inner << r.outer;
    EXPECT_EQ(c->flags, r.flags) << r.inner << r.outer;
    EXPECT_EQ(vk_pimstate.classes[1]->flags, 3);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ivar("$d0"), 60);
  }
  // A pack that holds no program.
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'm'};
  std::vector<uint8_t> bytes = pack(text, 0);
  EXPECT_EQ(load(bytes), nullptr);
  // Packs inside packs are followed eight deep, not further.
  vk_pim_uninstall();
  vk_pim_install();
  bytes = program;
  for (int level = 1; level <= 9; level++) {
    bytes = pack(bytes, 0);
    if (level < 8) continue;
    vk_tpim *c = nullptr;
    std::string out = vk_test_capture([&] { c = load(bytes); });
    EXPECT_EQ(c != nullptr, level == 8) << level;
    EXPECT_EQ(out.find("vk_pim_load() error: packs nested too deep:") != std::string::npos, level == 9) << out;
    vk_pim_uninstall();
    vk_pim_install();
  }
}

// Random damage never crashes the loader: every mutant is loaded (and linked) or refused, then freed.
TEST_F(PimLoadTest, MutatedProgramsNeverCrash) {
  const char *env = getenv("VK_PIM_FUZZ");
  int rounds = env ? atoi(env) : 3000;
  std::vector<uint8_t> good = assemble(kthree);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  int loaded = 0;
  for (int n = 0; n < rounds; n++) {
    std::vector<uint8_t> bytes = good;
    int flips = 1 + next() % 4;
    for (int k = 0; k < flips; k++) {
      uint32_t r = next();
      size_t at = r % bytes.size();
      switch ((r >> 20) % 4) {
        case 0:
          bytes[at] ^= static_cast<uint8_t>(1u << (r >> 12) % 8);
          break;
        case 1:
          bytes[at] = static_cast<uint8_t>(next());
          break;
        case 2:
          if (at + 4 <= bytes.size()) {
            int32_t v = static_cast<int32_t>(next()) - (1 << 23);
            memcpy(&bytes[at], &v, 4);
          }
          break;
        default:
          bytes.resize(at + 1);
      }
    }
    std::string out = vk_test_capture([&] {
      if (load(bytes)) loaded++;
    });
    vk_pim_uninstall();
    vk_pim_install();
  }
  EXPECT_GT(loaded, 0);
}

// A script loads a program from a member of an archive it mounts, runs it (the inner run hands
// its answer over on the data stack) and frees it again.
TEST_F(PimLoadTest, AScriptLoadsRunsAndFreesAProgramFromAnArchiveMember) {
  vk_filevirtual_install();
  for (vk_tpimfunction cb : {vk_pim_importcb, vk_filevirtual_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  std::vector<uint8_t> inner = assemble(R"(
class inner
import morvelanvk
var twice int 0
main:
  mov twice, 21
  add twice, 21
  callcfunction vk_pim_pushint, twice
  end
)");
  std::vector<uint8_t> archive = archivetool::inmemory(
      [&](int f) { archivetool::writearchive(f, {{"programs/inner.pex", inner}}, archivetool::archiveoptions()); });
  VkLowBytes low(archive);  // a memory file holds its buffer's 32-bit address
  vk_filememory_directinstall("programs.mvk", low.data(), static_cast<int>(low.size()), vk_filememory_typeconstant);
  std::vector<uint8_t> outer = assemble(R"(
class outer
import morvelanvk
var archive long 0
var c long 0
var address int 0
var answer int 0
var classes int 0
var step int 0
main:
  add step, 1
  callcfunction vk_filevirtual_insert, "programs.mvk", 0, "", 0
  mov archive, $a0
  ifequ archive, 0, fail
  add step, 1
  callcfunction vk_pim_load, "programs/inner.pex"
  mov c, $a0
  ifequ c, 0, fail
  callcfunction vk_pim_getnbclass
  mov classes, $d0
  ifnotequ classes, 2, fail
  add step, 1
  callcfunction vk_pim_getlabeladress, c, "main"
  mov address, $d0
  callcfunction vk_pim_execute, c, address, 0, 0.0, 0
  ifnotequ $d0, 0, fail
  callcfunction vk_pim_popint, answer
  ifnotequ answer, 42, fail
  add step, 1
  callcfunction vk_pim_free, c
  ifnotequ $d0, 0, fail
  callcfunction vk_pim_getnbclass
  ifnotequ $d0, 1, fail
  callcfunction vk_filevirtual_delete, archive
  end 100
fail:
  end step
)");
  vk_tpim *c = load(outer);
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("$d0"), 100) << "failed at step " << ivar("step") << "\n" << out;
  EXPECT_EQ(ivar("answer"), 42);
  EXPECT_EQ(vk_filevirtual_getnbfilevirtual(), 0);
  vk_filememory_uninstall("programs.mvk");
  vk_plugin_callbackfree();
  vk_filevirtual_uninstall();
}

}  // namespace
