// Text editor documents: ETXT files of every version written by the test writer, byte-identical
// saves, damaged files, plain text against the shell's tools, buffers, packing, lines and
// bitmaps, copy, compare, CRC and cipher against known answers, the declaration tree, and the
// documents that fields and programs carry.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "script/vk_pim.h"
#include "tools/etxttool.h"
#include "tools/pimasm.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxtexteditor.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readbytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void writebytes(const fs::path &p, const std::vector<uint8_t> &b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

class TextEditorTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    folder = fs::temp_directory_path() / ("vketxt" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    for (vk_twbtexteditor *d : docs) vk_winbox_texteditorfree(d);
    std::error_code e;
    fs::remove_all(folder, e);
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  // Documents freed at the end of the test.
  vk_twbtexteditor *keep(vk_twbtexteditor *d) {
    if (d) docs.push_back(d);
    return d;
  }
  std::string path(const char *name) const { return (folder / name).string(); }
  vk_twbtexteditor *loadbytes(const std::vector<uint8_t> &b, const char *name = "in.etx") {
    writebytes(folder / name, b);
    return vk_winbox_texteditorload(path(name).c_str());
  }
  static std::vector<std::string> lines(vk_twbtexteditor *d) {
    std::vector<std::string> out;
    for (int l = 0; l < vk_winbox_texteditorgetnbline(d); l++) {
      char *t = nullptr;
      vk_winbox_texteditorgetline(d, &t, nullptr, nullptr, l);
      out.push_back(t);
    }
    return out;
  }
  static std::vector<std::pair<int, int>> records(vk_twbtexteditor *d) {
    std::vector<std::pair<int, int>> out;
    for (int l = 0; l < vk_winbox_texteditorgetnbline(d); l++) {
      int c = 0, b = 0;
      vk_winbox_texteditorgetline(d, nullptr, &c, &b, l);
      out.emplace_back(c, b);
    }
    return out;
  }
  vk_twbtexteditor *fromlines(const std::vector<std::string> &ls) {
    vk_twbtexteditor *d = keep(vk_winbox_texteditornew());
    for (const auto &l : ls) vk_winbox_texteditorinsertline(d, l.c_str(), -1, -1, -1);
    return d;
  }
  // The newest console lines, joined (long lines are split every 70 characters).
  static std::string lastline() {
    std::string text;
    for (int l = 494; l < 500; l++) {
      char line[vk_stringsize];
      vk_winbox_getconsolline(l, line, nullptr);
      text += line;
    }
    return text;
  }
  fs::path folder;
  std::vector<vk_twbtexteditor *> docs;
};

TEST_F(TextEditorTest, HandWorkedVersion5000) {
  etxttool::document d;
  d.version = 5000;
  d.lines = {"a", "b"};
  std::vector<uint8_t> b = etxttool::etxt(d);
  // Header 8, VERS 12, PACK 12, NAME 520, TEXT 1,036, XLIN 28, BITM 12.
  ASSERT_EQ(b.size(), 1628u);
  vk_twbtexteditor *doc = keep(loadbytes(b));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(lines(doc), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(records(doc), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));
  EXPECT_EQ(doc->pack, 0);
}

// Every NAME, TEXT and XLIN form with every pack method reads back its name, lines and records.
TEST_F(TextEditorTest, EveryVersionAndPackReads) {
  for (int version : {2052, 4436, 4437, 5456, 5457, 6226, 6227, 8529, 8530, 13312}) {
    for (int pack = 0; pack <= 6; pack++) {
      etxttool::document d;
      d.version = version;
      d.pack = pack;
      d.name = "doc \"one\"";
      d.lines = {"first line", "", std::string(511, 'x'), "\tlast"};
      d.xlin = {{0x1234, -1}, {-1, 0}, {5, 1}, {-1, -1}};
      d.dirtycells = true;
      SCOPED_TRACE(testing::Message() << "version " << version << " pack " << pack);
      vk_twbtexteditor *doc = keep(loadbytes(etxttool::etxt(d)));
      ASSERT_NE(doc, nullptr);
      EXPECT_STREQ(vk_winbox_texteditorgetname(doc), d.name.c_str());
      // Packed files stay packed in memory where both blocks are packed.
      EXPECT_EQ(doc->pack, version >= 5457 ? pack : 0);
      EXPECT_EQ(lines(doc), d.lines);
      EXPECT_EQ(records(doc), d.xlin);
    }
  }
}

// Files in the writer's form save back byte for byte, packed ones packed.
TEST_F(TextEditorTest, WriterFormSavesByteIdentical) {
  for (int pack = 0; pack <= 6; pack++) {
    etxttool::document d;
    d.pack = pack;
    d.name = "round trip";
    for (int l = 0; l < 40; l++) d.lines.push_back("line " + std::to_string(l * 37) + std::string(l % 7, ';'));
    d.xlin.assign(40, {-1, -1});
    d.xlin[3] = {0xf800, 0};
    d.dirtycells = pack == 0;  // plain cells keep whatever they held
    d.bitmaps = {etxttool::picture("one")};
    std::vector<uint8_t> in = etxttool::etxt(d);
    vk_twbtexteditor *doc = keep(loadbytes(in));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(vk_winbox_texteditorgetptrbitmap(doc, 0), nullptr);
    vk_winbox_texteditorsave(doc, path("out.etx").c_str());
    std::vector<uint8_t> out = readbytes(folder / "out.etx");
    // Up to the pictures (which the bitmap module writes in its own form) the bytes are as read.
    const char tag[] = "BITM";
    long bitm = std::search(in.begin(), in.end(), tag, tag + 4) - in.begin();
    ASSERT_GE(out.size(), static_cast<size_t>(bitm) + 12);
    EXPECT_TRUE(std::equal(in.begin() + 8, in.begin() + bitm + 12, out.begin() + 8)) << "pack " << pack;
    etxttool::document e = d;
    e.bitmaps.clear();
    e.xlin[3].second = -1;  // its picture is gone
    // Read back: same document, picture included.
    vk_twbtexteditor *back = keep(vk_winbox_texteditorload(path("out.etx").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pack, pack);
    EXPECT_EQ(vk_winbox_texteditorcmp(doc, back), 0);
    vk_tbitmap *p = vk_winbox_texteditorgetptrbitmap(back, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "one");
    EXPECT_EQ(p->sizex, 4);
    // And a file without pictures is byte-identical as a whole.
    vk_winbox_texteditordeletebitmap(back, 0);
    vk_winbox_texteditorcrunch(back, pack);
    vk_winbox_texteditorsave(back, path("again.etx").c_str());
    EXPECT_EQ(readbytes(folder / "again.etx"), etxttool::etxt(e)) << "pack " << pack;
  }
}

TEST_F(TextEditorTest, DamagedFiles) {
  struct damage {
    const char *what;
    void (*change)(etxttool::document &);
    bool loads;
    const char *message;  // the console line printed, or null
  };
  const damage cases[] = {
      {"negative line count", [](etxttool::document &d) { d.nbline = -1; }, false, "bad line count"},
      {"huge line count", [](etxttool::document &d) { d.nbline = 0x7fffffff; }, false, "bad line count"},
      {"attribute count", [](etxttool::document &d) { d.nbxlin = 1; }, false, "attribute count"},
      {"bitmap count past the chunk",
       [](etxttool::document &d) { d.nbbitmap = 1000, d.bitmaps = {etxttool::picture("p")}; }, false,
       "bad bitmap count"},
      {"huge count alone", [](etxttool::document &d) { d.nbbitmap = 100000; }, false, "bad bitmap count"},
      {"negative bitmap count", [](etxttool::document &d) { d.nbbitmap = -2; }, false, "bad bitmap count"},
      {"packed text of fewer lines", [](etxttool::document &d) { d.pack = 5, d.nbline = 9, d.nbxlin = 9; }, false,
       "does not unpack"},
      {"bad pack method", [](etxttool::document &d) { d.version = 4000, d.pack = 9; }, false, "bad pack method"},
      {"newer version", [](etxttool::document &d) { d.version = 13313; }, false, "newer version found"},
      {"version 2051", [](etxttool::document &d) { d.version = 2051; }, false, nullptr},
      {"no XLIN", [](etxttool::document &d) { d.omit = "XLIN"; }, false, nullptr},
      {"no BITM", [](etxttool::document &d) { d.omit = "BITM"; }, false, nullptr},
      {"no NAME", [](etxttool::document &d) { d.omit = "NAME"; }, false, nullptr},
      {"no VERS", [](etxttool::document &d) { d.omit = "VERS"; }, false, nullptr},
      {"two bitmap slots, no MTRD", [](etxttool::document &d) { d.nbbitmap = 2, d.lines.push_back("pad"); }, true,
       nullptr},
  };
  for (const damage &c : cases) {
    SCOPED_TRACE(c.what);
    etxttool::document d;
    d.lines = {"a", "b", std::string(30, 'c')};
    c.change(d);
    vk_winbox_clearconsol();
    vk_twbtexteditor *doc = keep(loadbytes(etxttool::etxt(d)));
    EXPECT_EQ(doc != nullptr, c.loads);
    if (c.message) {
      EXPECT_NE(lastline().find(c.message), std::string::npos) << lastline();
    }
  }
  // No ETXT at all: the error line.
  EXPECT_EQ(keep(loadbytes({'N', 'O', 'P', 'E', 8, 0, 0, 0})), nullptr);
  EXPECT_NE(lastline().find("[ETXT] not found!"), std::string::npos);
  // Two slots without MTRD: both null.
  etxttool::document d;
  d.lines = {"x"};
  d.nbbitmap = 2;
  d.lines.push_back("y");
  vk_twbtexteditor *doc = keep(loadbytes(etxttool::etxt(d)));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(vk_winbox_texteditorgetnbbitmap(doc), 2);
  EXPECT_EQ(vk_winbox_texteditorgetptrbitmap(doc, 0), nullptr);
}

// A plain TEXT block shorter than its cells leaves them empty; a longer one is cut; a cell
// without a terminator is cut at 511 characters.
TEST_F(TextEditorTest, PlainTextBlockOfTheWrongSize) {
  etxttool::document d;
  d.lines = {"one", "two"};
  std::vector<uint8_t> b = etxttool::etxt(d);
  // Find TEXT and cut its second cell to 3 bytes.
  auto at = std::search(b.begin(), b.end(), std::begin("TEXT"), std::begin("TEXT") + 4) - b.begin();
  std::vector<uint8_t> shortened(b.begin(), b.begin() + at + 12 + 512 + 3);
  shortened.insert(shortened.end(), b.begin() + at + 12 + 1024, b.end());
  auto patch = [](std::vector<uint8_t> &v, size_t pos, int32_t value) { memcpy(&v[pos], &value, 4); };
  patch(shortened, at + 4, 12 + 512 + 3);
  patch(shortened, 4, static_cast<int32_t>(shortened.size()));
  vk_twbtexteditor *doc = keep(loadbytes(shortened));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(lines(doc), (std::vector<std::string>{"one", "two"}));
  // A cell of 512 letters and more bytes behind it.
  std::vector<uint8_t> longer(b.begin(), b.begin() + at + 12);
  longer.insert(longer.end(), 1024 + 100, 'z');
  longer.insert(longer.end(), b.begin() + at + 12 + 1024, b.end());
  patch(longer, at + 4, 12 + 1024 + 100);
  patch(longer, 4, static_cast<int32_t>(longer.size()));
  doc = keep(loadbytes(longer, "long.etx"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(lines(doc), (std::vector<std::string>{std::string(511, 'z'), std::string(511, 'z')}));
}

// Plain text files against the shell's own tools.
TEST_F(TextEditorTest, PlainTextFilesMatchTheShell) {
  const std::string in = path("in.txt"), expected = path("expected.txt"), out = path("out.txt");
  std::string long600(600, 'q');
  std::string script = "printf 'x\\ty\\r\\nsecond line\\n\\n" + long600 + "\\nlast' > " + in + " && printf '\\t\\tindent\\n' | unix2dos >> " +
                       in + " 2>/dev/null && printf 'tail' >> " + in + "; tr -d '\\r' < " + in + " | sed 's/\\t/  /g' | cut -b1-511 > " + expected;
  ASSERT_EQ(std::system(script.c_str()), 0);
  vk_twbtexteditor *doc = keep(vk_winbox_texteditorloadtxt(in.c_str()));
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> want;
  {
    std::ifstream f(expected);
    for (std::string l; std::getline(f, l);) want.push_back(l);
  }
  // The shell's tools end with a line feed: the document's last line is the one after it.
  want.push_back("");
  if (readbytes(in).back() != '\n') want.pop_back();
  EXPECT_EQ(lines(doc), want);
  for (auto r : records(doc)) EXPECT_EQ(r, std::make_pair(-1, -1));
  // Saving joins with line feeds, with none after the last line.
  vk_winbox_texteditorsavetxt(doc, out.c_str());
  std::string cmp = "tr -d '\\r' < " + in + " | sed 's/\\t/  /g' | cut -b1-511 | head -c -1 > " + expected + " && cmp -s " +
                    expected + " " + out;
  EXPECT_EQ(std::system(cmp.c_str()), 0);
  // Two lines "a" and "b": three bytes saved; an empty document an empty file; none: a document
  // without lines.
  vk_twbtexteditor *ab = fromlines({"a", "b"});
  vk_winbox_texteditorsavetxt(ab, out.c_str());
  EXPECT_EQ(readbytes(out), (std::vector<uint8_t>{'a', '\n', 'b'}));
  vk_winbox_texteditorsavetxt(keep(vk_winbox_texteditornew()), out.c_str());
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(fs::file_size(out), 0u);
  vk_twbtexteditor *none = keep(vk_winbox_texteditorloadtxt(path("missing.txt").c_str()));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(vk_winbox_texteditorgetnbline(none), 0);
}

TEST_F(TextEditorTest, Buffers) {
  vk_twbtexteditor *ab = fromlines({"a", "b"});
  void *buffer = nullptr;
  int size = 0;
  vk_winbox_texteditorconverttobuffer(ab, &buffer, &size);
  ASSERT_EQ(size, 4);
  EXPECT_EQ(std::string(static_cast<char *>(buffer), 4), "a\nb\n");
  vk_twbtexteditor *back = keep(vk_winbox_texteditorcreatefrombuffer(buffer, size));
  vk_mem_dealloc(buffer, VK_HERE);
  EXPECT_EQ(lines(back), (std::vector<std::string>{"a", "b", ""}));
  // A tab stays, a carriage return goes, a zero byte ends the text.
  const char bytes[] = "t\tab\r\nz\0after";
  vk_twbtexteditor *t = keep(vk_winbox_texteditorcreatefrombuffer(bytes, sizeof bytes));
  EXPECT_EQ(lines(t), (std::vector<std::string>{"t\tab", "z"}));
  EXPECT_EQ(vk_winbox_texteditorgetnbline(keep(vk_winbox_texteditorcreatefrombuffer(nullptr, 5))), 0);
  vk_winbox_texteditorconverttobuffer(keep(vk_winbox_texteditornew()), &buffer, &size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(TextEditorTest, LinesAndBlocks) {
  vk_twbtexteditor *d = fromlines({"zero", "one"});
  vk_winbox_texteditorinsertline(d, "two", 7, 0, 2);  // at nbline: appends; no bitmap 0: -1
  vk_winbox_texteditorinsertline(d, "never", 0, 0, 4);
  vk_winbox_texteditorinsertline(d, std::string(600, 'w').c_str(), 1, -1, 0);
  EXPECT_EQ(lines(d), (std::vector<std::string>{std::string(511, 'w'), "zero", "one", "two"}));
  EXPECT_EQ(records(d)[3], std::make_pair(7, -1));
  vk_winbox_texteditorinsertblock(d, 1, 2);
  EXPECT_EQ(lines(d)[1], "");
  // New lines of a block carry no colour and no picture.
  EXPECT_EQ(records(d)[2], std::make_pair(-1, -1));
  vk_winbox_texteditordeleteblock(d, 1, 2);
  vk_winbox_texteditordeleteblock(d, 3, 2);  // past the end: nothing
  vk_winbox_texteditordeleteline(d, 0);
  vk_winbox_texteditordeleteline(d, 9);
  char *cell = nullptr;
  vk_winbox_texteditorgetline(d, &cell, nullptr, nullptr, 1);
  vk_winbox_texteditorsetline(d, cell, 3, -1, 1);  // a line set from its own cell
  vk_winbox_texteditorsetline(d, "x", 3, -1, 3);
  EXPECT_EQ(lines(d), (std::vector<std::string>{"zero", "one", "two"}));
  EXPECT_EQ(records(d)[1], std::make_pair(3, -1));
  int c = 5, b = 5;
  cell = d->name;
  vk_winbox_texteditorgetline(d, &cell, &c, &b, 3);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(c + b, 0);
  vk_winbox_texteditordeleteallline(d);
  EXPECT_EQ(vk_winbox_texteditorgetnbline(d), 0);
}

TEST_F(TextEditorTest, Bitmaps) {
  vk_twbtexteditor *d = fromlines({"a", "b", "c", "d"});
  vk_tbitmap *one = vk_bitmap_create("one", 2, 2, 16);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, one), 0);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, vk_bitmap_create("two", 2, 2, 16)), 1);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, vk_bitmap_create("three", 2, 2, 16)), 2);
  // The very same bitmap stays; one of the same name replaces it.
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, one), 0);
  EXPECT_EQ(vk_winbox_texteditorgetptrbitmap(d, 0), one);
  vk_tbitmap *other = vk_bitmap_create("ONE", 3, 3, 16);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, other), 0);
  EXPECT_EQ(vk_winbox_texteditorgetnbbitmap(d), 3);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(d, nullptr), -1);
  for (int l = 0; l < 3; l++) vk_winbox_texteditorsetline(d, "x", -1, l, l);
  vk_winbox_texteditorcrunch(d, 2);
  vk_winbox_texteditordeletebitmap(d, 1);
  EXPECT_EQ(vk_winbox_texteditorgetnbbitmap(d), 2);
  std::vector<std::pair<int, int>> want = {{-1, 0}, {-1, -1}, {-1, 1}, {-1, -1}};
  EXPECT_EQ(records(d), want);
  EXPECT_EQ(vk_winbox_texteditorgetptrbitmap(d, 2), nullptr);
  // A document saved with pictures reads them back into their slots, a null one kept in place.
  vk_winbox_texteditorsave(d, path("pics.etx").c_str());
  vk_twbtexteditor *back = keep(vk_winbox_texteditorload(path("pics.etx").c_str()));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(vk_winbox_texteditorgetnbbitmap(back), 2);
  EXPECT_STREQ(vk_winbox_texteditorgetptrbitmap(back, 0)->name, "ONE");
  EXPECT_STREQ(vk_winbox_texteditorgetptrbitmap(back, 1)->name, "three");
}

TEST_F(TextEditorTest, PackingKeepsTheText) {
  vk_twbtexteditor *d = fromlines({"alpha", "beta", "", "gamma delta"});
  vk_winbox_texteditorsetline(d, "beta", 0x1f, -1, 1);
  vk_twbtexteditor *plain = keep(vk_winbox_texteditorcopy(d));
  for (int level : {3, 5, 0, 6, 1, 2, 4}) {
    vk_winbox_texteditorcrunch(d, level);
    EXPECT_EQ(d->pack, level);
    if (level) {
      vk_winbox_texteditorsave(d, path("p.etx").c_str());
      vk_twbtexteditor *back = keep(vk_winbox_texteditorload(path("p.etx").c_str()));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->pack, level);
      EXPECT_EQ(vk_winbox_texteditorcmp(back, plain), 0);
      vk_winbox_texteditorcrunch(d, level);  // cmp brought it back to plain
    }
  }
  vk_winbox_texteditorcrunch(d, 0);
  EXPECT_EQ(vk_winbox_texteditorcmp(d, plain), 0);
  vk_twbtexteditor *empty = keep(vk_winbox_texteditornew());
  vk_winbox_texteditorcrunch(empty, 4);
  EXPECT_EQ(empty->pack, 0);
}

TEST_F(TextEditorTest, CopyCompareCrc) {
  vk_twbtexteditor *a = fromlines({"a", "b"});
  // The XOR over lines of zlib's CRC-32 started from all ones, inverted.
  uint32_t want = 0;
  for (const char *l : {"a", "b"}) want ^= ~static_cast<uint32_t>(crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef *>(l), 1));
  EXPECT_EQ(want, 0x990951bau);
  EXPECT_EQ(static_cast<uint32_t>(vk_winbox_texteditorgetcrc(a)), want);
  EXPECT_EQ(vk_winbox_texteditorgetcrc(fromlines({"same", "same"})), 0);
  EXPECT_EQ(vk_winbox_texteditorgetcrc(nullptr), 0);
  vk_twbtexteditor *upper = fromlines({"A", "b"});
  EXPECT_EQ(vk_winbox_texteditorcmpcase(a, upper), 0);
  EXPECT_EQ(vk_winbox_texteditorcmp(a, upper), -1);
  vk_twbtexteditor *coloured = fromlines({"a", "b"});
  vk_winbox_texteditorsetline(coloured, "b", 1, -1, 1);
  EXPECT_EQ(vk_winbox_texteditorcmpcase(a, coloured), -1);
  EXPECT_EQ(vk_winbox_texteditorcmp(a, nullptr), -1);
  // A copy is a document of its own, closed and with one holder.
  vk_winbox_texteditoraddref(a);
  a->window = reinterpret_cast<vk_twbwindow *>(a->name);
  vk_winbox_texteditorinsertbitmap(a, vk_bitmap_create("pic", 2, 2, 16));
  vk_twbtexteditor *copy = keep(vk_winbox_texteditorcopy(a));
  a->window = nullptr;
  vk_winbox_texteditorfree(a);
  EXPECT_EQ(copy->ref, 0);
  EXPECT_EQ(copy->window.get(), nullptr);
  EXPECT_EQ(vk_winbox_texteditorcmp(a, copy), 0);
  EXPECT_NE(vk_winbox_texteditorgetptrbitmap(copy, 0), vk_winbox_texteditorgetptrbitmap(a, 0));
}

// Lines of every length around the checksum's eight-byte steps, up to a full cell (longer lines
// are cut to 511 characters): one document per length, each against the zlib model, then all
// together.
TEST_F(TextEditorTest, CrcOfLinesOfEveryLength) {
  const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 504, 510, 511, 512, 600};
  uint32_t all = 0;
  std::vector<std::string> texts;
  for (size_t n : lengths) {
    std::string text;
    for (size_t k = 0; k < n; k++) text += static_cast<char>(' ' + (k * 37 + n) % 95);
    const std::string kept = text.substr(0, 511);
    const uint32_t want =
        ~static_cast<uint32_t>(crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef *>(kept.data()), uInt(kept.size())));
    EXPECT_EQ(static_cast<uint32_t>(vk_winbox_texteditorgetcrc(fromlines({text}))), want) << n << " characters";
    all ^= want;
    texts.push_back(text);
  }
  EXPECT_EQ(static_cast<uint32_t>(vk_winbox_texteditorgetcrc(fromlines(texts))), all);
}

TEST_F(TextEditorTest, Cipher) {
  vk_twbtexteditor *d = fromlines({"AB"});
  vk_winbox_texteditorencrypt(d, "ab");
  EXPECT_EQ(lines(d)[0], "DI");
  vk_winbox_texteditordecrypt(d, "ab");
  EXPECT_EQ(lines(d)[0], "AB");
  // Password bytes count from 0 to 255: 0xE9 shifts "!" to "N" (not to a line feed).
  vk_twbtexteditor *e = fromlines({"!"});
  vk_winbox_texteditorencrypt(e, "\xE9");
  EXPECT_EQ(lines(e)[0], "N");
  vk_winbox_texteditordecrypt(e, "\xE9");
  EXPECT_EQ(lines(e)[0], "!");
  // Blanks and bytes outside 33..126 stay; lengths stay; an empty password changes nothing.
  std::vector<std::string> text = {"hello world", " \x7f\x80 tab\there", "", "~!{}"};
  vk_twbtexteditor *t = fromlines(text);
  vk_winbox_texteditorencrypt(t, "p\xF0ss");
  std::vector<std::string> enc = lines(t);
  for (size_t l = 0; l < text.size(); l++) {
    ASSERT_EQ(enc[l].size(), text[l].size());
    for (size_t k = 0; k < text[l].size(); k++) {
      unsigned char c = text[l][k];
      if (c < 33 || c > 126) {
        EXPECT_EQ(enc[l][k], text[l][k]);
      } else {
        EXPECT_TRUE(enc[l][k] >= 33 && enc[l][k] <= 126);
      }
    }
  }
  EXPECT_NE(enc, text);
  vk_winbox_texteditordecrypt(t, "p\xF0ss");
  EXPECT_EQ(lines(t), text);
  vk_winbox_texteditorencrypt(t, "");
  EXPECT_EQ(lines(t), text);
}

TEST_F(TextEditorTest, DeclarationTree) {
  vk_twbtexteditor *d = fromlines({"const RED,1", "dim counter", "; const NOT", "declarefunction int,add,int,a,int,b",
                                   "ENUM blue", "declarepimfunction void,run", "dim"});
  std::vector<std::string> got;
  int n = vk_winbox_texteditordeclarations(
      d,
      [](void *user, int index, int level, const char *text) {
        auto *v = static_cast<std::vector<std::string> *>(user);
        EXPECT_EQ(index, static_cast<int>(v->size()));
        v->push_back(std::to_string(level) + ":" + text);
      },
      &got);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(got, (std::vector<std::string>{"0:Document const", "1:RED", "1:blue", "0:Document variable", "1:counter",
                                           "0:Document function", "1:add(a,b)", "1:run()"}));
  EXPECT_EQ(vk_winbox_texteditordeclarations(nullptr, nullptr, nullptr), 3);

  // As the toolkit's tree list: the headings closed, then one opened; a name gives its index.
  vk_twinboxtreeselect *tree = vk_winbox_texteditorcreatetreeselect(d);
  ASSERT_NE(tree, nullptr);
  auto rows = [&] {
    std::vector<std::string> r;
    vk_winbox_treerows(
        tree, [](void *user, int, const char *text) { static_cast<std::vector<std::string> *>(user)->push_back(text); },
        &r);
    return r;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"+ Document const", "+ Document variable", "+ Document function"}));
  EXPECT_EQ(vk_winbox_treeact(tree, vk_winbox_treerowentry(tree, 2), false), -1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"+ Document const", "+ Document variable", "- Document function",
                                              "    add(a,b)", "    run()"}));
  EXPECT_EQ(vk_winbox_treeact(tree, vk_winbox_treerowentry(tree, 4), false), 7);
  vk_winbox_closetreeselect(tree);
}

TEST_F(TextEditorTest, NullDocumentsAndBadIndexes) {
  vk_twbtexteditor *n = nullptr;
  EXPECT_EQ(vk_winbox_texteditorgetnbline(n), 0);
  EXPECT_EQ(vk_winbox_texteditoraddref(n), 0);
  EXPECT_EQ(vk_winbox_texteditorgetname(n), nullptr);
  EXPECT_EQ(vk_winbox_texteditorcopy(n), nullptr);
  EXPECT_EQ(vk_winbox_texteditorinsertbitmap(n, nullptr), -1);
  vk_winbox_texteditorinsertline(n, "x", 0, 0, -1);
  vk_winbox_texteditorsetname(n, "x");
  vk_winbox_texteditorcrunch(n, 3);
  vk_winbox_texteditorencrypt(n, "pw");
  vk_winbox_texteditordeletebitmap(n, 0);
  vk_winbox_texteditorsave(n, path("none.etx").c_str());
  EXPECT_FALSE(fs::exists(folder / "none.etx"));
  vk_winbox_texteditorfree(n);
  vk_twbtexteditor *d = fromlines({"a"});
  vk_winbox_texteditorinsertblock(d, 2, 1);
  vk_winbox_texteditorinsertblock(d, 0, 0);
  vk_winbox_texteditordeleteblock(d, -1, 1);
  vk_winbox_texteditordeletebitmap(d, 0);
  vk_winbox_texteditorcrunch(d, 7);
  EXPECT_EQ(vk_winbox_texteditorgetptrbitmap(d, -1), nullptr);
  EXPECT_EQ(lines(d), (std::vector<std::string>{"a"}));
  // A null document writes an empty ETXT chunk; it reads as nothing.
  int h = -1;
  vk_file_open(path("empty.etx").c_str(), &h, 0);
  EXPECT_EQ(vk_winbox_texteditorsavechunck(nullptr, h), 8);
  vk_file_close(h);
  EXPECT_EQ(keep(vk_winbox_texteditorload(path("empty.etx").c_str())), nullptr);
  // A missing file: a new empty document.
  vk_twbtexteditor *fresh = keep(vk_winbox_texteditorload(path("missing.etx").c_str()));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(vk_winbox_texteditorgetnbline(fresh), 0);
  // A save that cannot write says so.
  vk_winbox_texteditorsave(d, (folder / "no" / "such" / "dir.etx").string().c_str());
  EXPECT_NE(lastline().find("vk_winbox_texteditorsave() error"), std::string::npos) << lastline();
}

TEST_F(TextEditorTest, FieldsExportImportAndStore) {
  vk_tfield *field = vk_field_new();
  vk_field_setname(field, "opts");
  int k = vk_field_insertkey(field, "name", "a\"b", "string");
  vk_field_setindexedkeyid(field, k, 5);
  vk_field_setindexedkeycolor(field, k, 255, 1, 2, 3);
  vk_twbtexteditor *doc = fromlines({"; a comment", "before the field"});
  vk_field_exporttotexteditor(field, doc);
  std::vector<std::string> want = {"; a comment", "before the field", "[field](\"opts\")",
                                   "field(\"name\",\"a\"\"b\",\"string\",5,255,1,2,3)", "[endfield]"};
  EXPECT_EQ(lines(doc), want);
  vk_winbox_texteditorinsertline(doc, "after", -1, -1, -1);
  vk_tfield *back = vk_field_new();
  EXPECT_EQ(vk_field_importfromtexteditor(back, doc, 0), 5);
  EXPECT_STREQ(vk_field_getname(back), "opts");
  ASSERT_EQ(vk_field_getnbkey(back), 1);
  EXPECT_STREQ(vk_field_getindexedkeyvalue(back, 0), "a\"b");
  EXPECT_EQ(vk_field_importfromtexteditor(back, nullptr, 3), 3);
  EXPECT_EQ(vk_field_getnbkey(back), 0);
  vk_field_free(back);
  // A field keeps its document in its chunk: the file saves back byte for byte.
  vk_field_settexteditor(field, keep(vk_winbox_texteditorcopy(doc)));
  vk_field_settexteditor(field, vk_winbox_texteditorcopy(doc));  // the first one is released
  docs.pop_back();
  vk_field_save(field, path("f.fld").c_str());
  vk_tfield *loaded = vk_field_load(path("f.fld").c_str());
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(vk_field_gettexteditor(loaded), nullptr);
  EXPECT_EQ(vk_winbox_texteditorcmp(vk_field_gettexteditor(loaded), doc), 0);
  vk_field_save(loaded, path("g.fld").c_str());
  EXPECT_EQ(readbytes(folder / "f.fld"), readbytes(folder / "g.fld"));
  vk_tfield *copy = vk_field_copy(loaded);
  EXPECT_NE(vk_field_gettexteditor(copy), vk_field_gettexteditor(loaded));
  EXPECT_EQ(vk_winbox_texteditorcmp(vk_field_gettexteditor(copy), doc), 0);
  vk_field_free(copy);
  vk_field_free(loaded);
  vk_field_free(field);
}

TEST_F(TextEditorTest, SourceLinesReadCleaned) {
  vk_twbtexteditor *d = fromlines({"mov a,b ; comment", "\tprint \"x;y\" // gone", "# all gone", "a/*b*/c"});
  vk_tstring line;
  int current = 0;
  std::vector<std::string> got;
  while (vk_pim_readwbtexteditorline(d, line, &current) == 0) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"mov a,b ", " print \"x;y\" ", "", "ac"}));
  EXPECT_EQ(current, 4);
  current = -1;
  EXPECT_EQ(vk_pim_readwbtexteditorline(d, line, &current), -1);
  current = 0;
  EXPECT_EQ(vk_pim_readwbtexteditorline(nullptr, line, &current), -1);
}

}  // namespace

namespace {

// A program keeps its source text: the assembler's `source` line writes it as PSRC, the loader
// reads it into a document, the source line reader and the disassembler read it back.
TEST_F(TextEditorTest, ProgramSourceText) {
  vk_pim_install();
  std::ofstream(folder / "prog.txt") << "class prog ; the program\nvar v int 0\nmain:\n  mov v, 7 ; seven\n  end v\n"
                                        "source prog.txt\n";
  std::ifstream in(folder / "prog.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  pimasm::program p = pimasm::parse(text, folder.string());
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.classes[0].source.size(), 6u);
  int f = -1;
  vk_file_open(path("prog.pim").c_str(), &f, 0);
  ASSERT_GE(f, 0);
  ASSERT_TRUE(pimasm::write(p, f));
  vk_file_close(f);
  vk_tpim *c = vk_pim_load(path("prog.pim").c_str());
  ASSERT_NE(c, nullptr);
  vk_twbtexteditor *doc = static_cast<vk_twbtexteditor *>(c->source.get());
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(vk_winbox_texteditorgetname(doc), "prog.txt");
  vk_tstring line;
  int current = 3;
  ASSERT_EQ(vk_pim_readwbtexteditorline(doc, line, &current), 0);
  EXPECT_STREQ(line, "  mov v, 7 ");
  vk_tstring label, instruction, parameters, source;
  ASSERT_EQ(vk_pim_disassemble(c, 0, label, instruction, parameters, source), 0);
  EXPECT_STREQ(source, "  mov v, 7 ; seven");
  // Without `source` there is no document.
  pimasm::program bare = pimasm::parse("class bare\nmain:\n  end 0\n");
  vk_file_open(path("bare.pim").c_str(), &f, 0);
  ASSERT_TRUE(pimasm::write(bare, f));
  vk_file_close(f);
  vk_tpim *b = vk_pim_load(path("bare.pim").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->source.get(), nullptr);
  vk_pim_uninstall();
  vk_filechunck_uninstall();
}

}  // namespace
