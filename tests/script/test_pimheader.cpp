// Precompiled headers: the PPCH reader and its packed form fill the declaration tables; damaged
// headers are refused whole; import phase 0 loads the declaration packs the program carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "core/vk_stringarray.h"
#include "core/vk_xarray.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelanmodules.h"
#include "tools/archivetool.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes hex(const char *text) {
  bytes b;
  for (const char *p = text; *p;) {
    if (*p == ' ' || *p == '\n') {
      p++;
      continue;
    }
    b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return b;
}

// A header by hand: all eight sub-chunks, out of order (CLSL, FUNC, TYPE, VERS, DEFI, CLST, CONS,
// TMPL). Texts are a length with the terminating zero, then the bytes.
const char handheader[] =
    "50504348 f5000000"                                                    // PPCH, 245 bytes
    "434c534c 18000000 01000000 04000000 6c616200 07000000"                // CLSL: "lab" 7
    "46554e43 30000000 01000000 02000000 02000000 6600 02000000 6400"      // FUNC: kind 2 "f" "d"
    "02000000 05000000 00000000 06000000 ffffffff"                         //   pairs (5, type 0) (6, -1)
    "54595045 2c000000 01000000 02000000 7400 08000000 01000000"           // TYPE: "t" size 8, 1 field
    "02000000 7800 01000000 02000000 03000000"                             //   "x" 1 2 3
    "56455253 0c000000 00340000"                                           // VERS 0x3400
    "44454649 18000000 01000000 02000000 4400 02000000 3100"               // DEFI: "D" = "1"
    "434c5354 18000000 01000000 02000000 6100 02000000 6200"               // CLST: "a" "b"
    "434f4e53 16000000 01000000 02000000 4300 01000000"                    // CONS: "C" type 1
    "544d504c 27000000 01000000 02000000 5400 03000000 616200 09000000"    // TMPL: "T" body "ab" 9
    "01000000 02000000 7a00";                                              //   texts: "z"

// Headers built from parts, for the edge cases.
struct builder {
  bytes content;
  builder &chunk(const char *tag, const bytes &b) {
    content.insert(content.end(), tag, tag + 4);
    word(content, static_cast<int>(b.size()) + 8);
    content.insert(content.end(), b.begin(), b.end());
    return *this;
  }
  static void word(bytes &b, int v) {
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  }
  static void text(bytes &b, const std::string &t) {
    word(b, static_cast<int>(t.size()) + 1);
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
  }
  bytes file() const {
    bytes f;
    builder outer;
    outer.chunk("PPCH", content);
    return outer.content;
  }
};
bytes words(std::initializer_list<int> values) {
  bytes b;
  for (int v : values) builder::word(b, v);
  return b;
}
// A header with version v, a type named typename and a function with one parameter of type number
// typenumber (-1 or 0).
bytes typedheader(int version, const std::string &typenamed, int typenumber) {
  bytes type = words({1}), func = words({1, 2});
  builder::text(type, typenamed);
  builder::word(type, 4);
  builder::word(type, 0);
  builder::text(func, "g");
  builder::text(func, "declareexternfunction int,g");
  for (int v : {1, 11, typenumber}) builder::word(func, v);
  builder b;
  if (version >= 0) b.chunk("VERS", words({version}));
  bytes defi = words({1});
  builder::text(defi, "DEF");
  builder::text(defi, "value");
  return b.chunk("DEFI", defi).chunk("TYPE", type).chunk("FUNC", func).file();
}

int names(vk_tstringarray *a) { return a ? vk_stringarray_getnbstring(a) : -1; }
int cells(vk_txarray *x) { return x ? vk_xarray_getnbcell(x) : -1; }
const char *name(vk_tstringarray *a, int k) { return vk_stringarray_getstring(a, k); }

// The size of every table: what a refused header must leave as it was.
std::vector<int> snapshot() {
  const vk_tpimdeclarations &d = vk_pimdeclarations;
  return {names(d.definenames), cells(d.definevalues), names(d.templatenames), cells(d.templates),
          names(d.constantnames), names(d.typenames), names(d.sizeofnames), cells(d.types),
          names(d.fieldnames), names(d.functionnames), cells(d.functions), names(d.classlist[0]),
          names(d.classlist[1]), names(d.classlabels)};
}

class PimHeaderTest : public VkPimTest {
 protected:
  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
  // Loads a header held in a memory file; the lines it prints go to out, when given.
  static int load(const bytes &b, std::string *out = nullptr, bool packed = false) {
    // The bytes end where the buffer does, so a read past them meets the sanitizer's guard zone.
    static uint8_t buffer[16384];
    if (b.size() > sizeof buffer) return -1;
    uint8_t *at = buffer + sizeof buffer - b.size();
    if (!b.empty()) memcpy(at, b.data(), b.size());
    vk_filememory_directinstall("header.pph", at, static_cast<int>(b.size()), vk_filememory_typeconstant);
    int r = 0;
    auto read = [&] {
      r = packed ? vk_pim_loadcompressedprecompiledheader("header.pph") : vk_pim_loadprecompiledheader("header.pph");
    };
    if (out) *out = vk_test_capture(read);
    else read();
    vk_filememory_uninstall("header.pph");
    return r;
  }
  static bytes pack(const bytes &b) {
    archivetool::packoptions o;
    o.name = "header.pph";
    return archivetool::inmemory([&](int f) { archivetool::writepack(f, b.data(), static_cast<int>(b.size()), o); });
  }
};

TEST_F(PimHeaderTest, HandWrittenHeaderFillsEveryTable) {
  bytes file = hex(handheader);
  ASSERT_EQ(file.size(), 245u);
  std::string out;
  ASSERT_EQ(load(file, &out), 1);
  EXPECT_EQ(out, "");
  const vk_tpimdeclarations &d = vk_pimdeclarations;
  EXPECT_EQ(snapshot(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_STREQ(name(d.definenames, 0), "D");
  EXPECT_STREQ(static_cast<char *>(vk_xarray_getcell(d.definevalues, 0, 0)), "1");
  EXPECT_STREQ(name(d.templatenames, 0), "T");
  const vk_tpimtemplate *t = static_cast<vk_tpimtemplate *>(vk_xarray_getcell(d.templates, 0, 0));
  EXPECT_EQ(t->bodysize, 3);
  EXPECT_STREQ(t->body.get(), "ab");
  EXPECT_EQ(t->value, 9);
  ASSERT_EQ(t->nbtext, 1);
  EXPECT_STREQ(t->texts[0].get(), "z");
  EXPECT_STREQ(name(d.constantnames, 0), "C");
  EXPECT_EQ(vk_stringarray_getuservalue(d.constantnames, 0), 1);
  EXPECT_STREQ(name(d.typenames, 0), "t");
  EXPECT_STREQ(name(d.sizeofnames, 0), "sizeof::t");
  const vk_tpimtype *type = static_cast<vk_tpimtype *>(vk_xarray_getcell(d.types, 0, 0));
  EXPECT_EQ(type->size, 8);
  ASSERT_EQ(type->nbfield, 1);
  EXPECT_EQ(type->fields[0].name, 0);
  EXPECT_EQ(type->fields[0].type, 1);
  EXPECT_EQ(type->fields[0].value[0], 2);
  EXPECT_EQ(type->fields[0].value[1], 3);
  EXPECT_STREQ(name(d.fieldnames, 0), "x");
  EXPECT_EQ(vk_stringarray_getuservalue(d.fieldnames, 0), 0);
  EXPECT_EQ(vk_stringarray_getuserid(d.fieldnames, 0), 0);
  EXPECT_STREQ(name(d.functionnames, 0), "f");
  const vk_tpimfunctiondeclaration *f = static_cast<vk_tpimfunctiondeclaration *>(vk_xarray_getcell(d.functions, 0, 0));
  EXPECT_EQ(f->kind, 2);
  EXPECT_STREQ(f->declaration.get(), "d");
  ASSERT_EQ(f->nbparameter, 2);
  EXPECT_EQ(f->parameters[0].value, 5);
  EXPECT_EQ(f->parameters[0].type, 0);
  EXPECT_EQ(f->parameters[1].value, 6);
  EXPECT_EQ(f->parameters[1].type, -1);
  EXPECT_STREQ(name(d.classlist[0], 0), "a");
  EXPECT_STREQ(name(d.classlist[1], 0), "b");
  EXPECT_STREQ(name(d.classlabels, 0), "lab");
  EXPECT_EQ(vk_stringarray_getuservalue(d.classlabels, 0), 7);
}

TEST_F(PimHeaderTest, EdgeCasesOfTheReader) {
  const vk_tpimdeclarations &d = vk_pimdeclarations;
  struct row {
    const char *what;
    std::vector<bytes> headers;  // loaded in order
    std::vector<int> results;
    int typenames, types, defines;
    std::vector<int> parametertypes;  // of the functions read, in order
  } rows[] = {
      {"shared type name: one name, a record each", {typedheader(0x3400, "vec", 0), typedheader(0x3400, "VEC", 0)},
       {1, 1}, 1, 2, 2, {0, 0}},
      {"parameter type -1 is kept", {typedheader(0x3400, "vec", -1)}, {1}, 1, 1, 1, {-1}},
      {"no upper bound on the version", {typedheader(13313, "vec", 0)}, {1}, 1, 1, 1, {0}},
      {"VERS missing", {typedheader(-1, "vec", 0)}, {0}, -1, -1, -1, {}},
      {"version 12799", {typedheader(12799, "vec", 0)}, {0}, -1, -1, -1, {}},
      {"a second load appends again", {typedheader(0x3400, "vec", 0), typedheader(0x3400, "other", 0)},
       {1, 1}, 2, 2, 2, {0, 1}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    for (size_t k = 0; k < r.headers.size(); k++) {
      std::string out;
      EXPECT_EQ(load(r.headers[k], &out), r.results[k]);
      if (r.results[k] == 0) {
        EXPECT_EQ(vk_test_lines(out), (std::vector<std::string>{"Internal error", "Line:0",
                                                                "vk_pim_loadprecompiledheader() error: wrong version found"}));
      }
    }
    EXPECT_EQ(names(d.typenames), r.typenames);
    EXPECT_EQ(cells(d.types), r.types);
    EXPECT_EQ(names(d.definenames), r.defines);
    for (size_t k = 0; k < r.parametertypes.size(); k++) {
      const vk_tpimfunctiondeclaration *f =
          static_cast<vk_tpimfunctiondeclaration *>(vk_xarray_getcell(d.functions, static_cast<int>(k), 0));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->parameters[0].type, r.parametertypes[k]);
    }
    vk_pim_freedeclarations();
  }
  std::string out;
  EXPECT_EQ(load(hex("41424344 08000000"), &out), 0) << "no PPCH chunk";
  EXPECT_EQ(out, "");
}

// Lengths, counts and type numbers that do not fit are refused before anything is added.
TEST_F(PimHeaderTest, DamagedHeadersAddNothing) {
  std::string loaded;
  ASSERT_EQ(load(hex(handheader), &loaded), 1);
  const std::vector<int> before = snapshot();
  auto withtext = [](int length, const std::string &t) {
    bytes b = words({1, length});
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  bytes longtext = words({1});
  builder::text(longtext, std::string(512, 'n'));
  builder::word(longtext, 0);
  bytes badtype = words({1, 2});
  builder::text(badtype, "h");
  builder::text(badtype, "d");
  for (int v : {1, 0, 1}) builder::word(badtype, v);  // type number 1 with no TYPE chunk
  bytes lowtype = badtype;
  lowtype[lowtype.size() - 4] = 0xfe;  // -2
  lowtype[lowtype.size() - 3] = lowtype[lowtype.size() - 2] = lowtype[lowtype.size() - 1] = 0xff;
  struct row {
    const char *what, *tag;
    bytes content;
  } rows[] = {
      {"text length 0", "CONS", withtext(0, "")},
      {"text length 513", "CONS", withtext(513, std::string(513, 'x'))},
      {"text past the chunk", "CONS", withtext(20, "abc")},
      {"text of 512 bytes with the zero past it", "CONS", longtext},
      {"count beyond the bytes left", "CLSL", words({1000, 2, 0x61, 0})},
      {"negative count", "DEFI", words({-1})},
      {"count without its records", "FUNC", words({1})},
      {"type number beyond the file's types", "FUNC", badtype},
      {"type number below -1", "FUNC", lowtype},
      {"define value of 513 bytes", "DEFI", [] {
         bytes b = words({1});
         builder::text(b, "D");
         builder::word(b, 513);
         b.insert(b.end(), 513, 'v');
         return b;
       }()},
      {"empty chunk", "TMPL", {}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // A good DEFI comes first: nothing of it may stay either.
    bytes defi = words({1});
    builder::text(defi, "kept?");
    builder::text(defi, "no");
    builder b;
    b.chunk("VERS", words({0x3400}));
    if (std::string(r.tag) != "DEFI") b.chunk("DEFI", defi);
    b.chunk(r.tag, r.content);
    std::string out;
    EXPECT_EQ(load(b.file(), &out), 0);
    EXPECT_NE(out.find(std::string("vk_pim_loadprecompiledheader() error: damaged chunk found: ") + r.tag), std::string::npos)
        << out;
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(PimHeaderTest, PackedHeadersLoadThroughThePacker) {
  const std::string folder = vk_test_binarydir() + "/tests/header";
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  // A pack written by mkpack's writer on disk.
  bytes file = hex(handheader);
  std::string plain = folder + "/hand.ppch", packed = folder + "/hand.pph";
  {
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
  }
  archivetool::packoptions o;
  o.name = "hand.pph";
  ASSERT_TRUE(archivetool::buildpack(plain, packed, o));
  EXPECT_EQ(vk_pim_loadcompressedprecompiledheader(packed.c_str()), 1);
  EXPECT_EQ(names(vk_pimdeclarations.functionnames), 1);
  // A damaged pack: its data does not unpack, or unpacks into a damaged header.
  bytes good = pack(file);
  bytes cut(good.begin(), good.end() - 40);
  std::string out;
  EXPECT_EQ(load(cut, &out, true), 0);
  EXPECT_EQ(load(file, &out, true), 0) << "a plain header is no pack";
  EXPECT_EQ(names(vk_pimdeclarations.functionnames), 1);
  EXPECT_EQ(vk_filememory_getnbentry(), 0) << "the unpacked header's memory file is removed";
  EXPECT_EQ(vk_pim_loadcompressedprecompiledheader((folder + "/missing.pph").c_str()), 0);
}

// Seeded corruptions of a header and of its pack: each load reads nothing outside its buffers (the
// sanitizers watch), and a refused one leaves every table as it was.
TEST_F(PimHeaderTest, CorruptHeadersAndPacksAreRefusedWhole) {
  const int rounds = vk_test_fuzzrounds(100000);
  const bytes header = hex(handheader);
  const bytes packed = pack(header);
  uint32_t s = 35;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  const int interesting[] = {0, 1, -1, -2, 2, 4, 511, 512, 513, 0x7fffffff, static_cast<int>(0x80000000), 245, 8};
  int accepted[2] = {0, 0};
  for (int form = 0; form < 2; form++) {
    const bytes &good = form ? packed : header;
    ::testing::internal::CaptureStdout();
    for (int round = 0; round < rounds; round++) {
      bytes b = good;
      for (int n = 1 + next() % 3; n > 0; n--) {
        size_t at = (next() >> 8) % b.size();
        switch (next() % 4) {
          case 0:
            b[at] = static_cast<uint8_t>(next() >> 16);
            break;
          case 1: {
            int v = interesting[(next() >> 8) % (sizeof interesting / sizeof interesting[0])];
            for (size_t k = 0; k < 4 && at + k < b.size(); k++) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
            break;
          }
          case 2:
            b.resize(at + 1);
            break;
          default:
            b.insert(b.begin() + static_cast<long>(at), 1 + next() % 6, 0);
        }
      }
      const std::vector<int> before = snapshot();
      if (load(b, nullptr, form == 1) == 1) {
        accepted[form]++;
        vk_pim_freedeclarations();
      } else if (snapshot() != before) {
        ADD_FAILURE() << "a refused header changed the tables (form " << form << ", round " << round << ")";
        break;
      }
      if (round % 1000 == 999) {
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
      }
    }
    ::testing::internal::GetCapturedStdout();
  }
  EXPECT_GT(accepted[0], 0) << "some corruptions leave a readable header";
  EXPECT_EQ(vk_filememory_getnbentry(), 0);
}

// Phase 0 of every module's import callback loads its declaration pack: the function-name table
// then holds exactly the operations the modules bind, each of kind 2, and no memory file is left.
TEST_F(PimHeaderTest, PhaseZeroLoadsEveryModulesDeclarations) {
  vk_morvelan_registerimports();
  const int files = vk_filememory_getnbentry();
  int modules = vk_pim_runimport(nullptr, "all", 0);
  EXPECT_GT(modules, 20);
  EXPECT_EQ(vk_filememory_getnbentry(), files);
  const vk_tpimdeclarations &d = vk_pimdeclarations;
  std::set<std::string> declared;
  for (int k = 0; k < names(d.functionnames); k++) {
    declared.insert(name(d.functionnames, k));
    const vk_tpimfunctiondeclaration *f = static_cast<vk_tpimfunctiondeclaration *>(vk_xarray_getcell(d.functions, k, 0));
    EXPECT_EQ(f->kind, vk_pim_languagenative) << name(d.functionnames, k);
    EXPECT_EQ(std::string(f->declaration.get()).rfind("declareexternfunction ", 0), 0u);
    EXPECT_EQ(f->nbparameter, 0);
  }
  // The operations bound: phase 1 without a class enters each into the registry under its name.
  vk_pim_runimport(nullptr, "all", 1);
  std::set<std::string> bound;
  for (vk_tplugincallback *e = vk_plugin_callbackgetindexedfunction(0, nullptr, nullptr); e;
       e = vk_plugin_callbackgetnextfunction(e, nullptr, nullptr))
    if (vk_str_cmpcase(e->name, "vk_pim_importcb") != 0) bound.insert(e->name.get());
  EXPECT_EQ(declared, bound);
  EXPECT_EQ(declared.count("vk_macroscript_insertinstruction"), 1u);
  // A module's own import name declares that module only.
  vk_pim_freedeclarations();
  EXPECT_EQ(vk_pim_runimport(nullptr, "morvelanvk.vk_macroscript", 0), modules);
  EXPECT_EQ(names(d.functionnames), 61);
}

// A module's declared constants come with its declarations as defines of their decimal values:
// the automatons' states, messages, flags, 46 group animations and family flags.
TEST_F(PimHeaderTest, DeclaredConstantsAreDefines) {
  vk_morvelan_registerimports();
  vk_pim_runimport(nullptr, "morvelanvk.vk_automat", 0);
  const vk_tpimdeclarations &d = vk_pimdeclarations;
  struct row {
    const char *name, *value;
  } rows[] = {{"vk_automat_statesleep", "0"},          {"vk_automat_statedead", "14"},
              {"vk_automat_numstate", "15"},           {"vk_automatmessage_fire", "12"},
              {"vk_automatmessage_flagfollowfloor", "4"}, {"vk_automatgroupanim_dead", "45"},
              {"vk_automatgroupanim_number", "46"},    {"vk_automatfamily_flagsearch", "2"}};
  for (const row &r : rows) {
    int k = vk_stringarray_getstringindexcase(d.definenames, r.name);
    ASSERT_GE(k, 0) << r.name;
    EXPECT_STREQ(static_cast<const char *>(vk_xarray_getcell(d.definevalues, k, 0)), r.value) << r.name;
  }
  EXPECT_EQ(names(d.definenames), 16 + 16 + 47 + 2);
  EXPECT_GE(vk_stringarray_getstringindexcase(d.functionnames, "vk_automat_killlife"), 0);
}

}  // namespace
