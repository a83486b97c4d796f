// The localizer: text files made with iconv (byte-order mark, CRLF, tabs, quotes, comments, long
// lines, long names) and their packed copy, the subtitle ring, and the display step against the
// font's own wrapped print.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "sound/vk_localizer.h"
#include "sound/vk_videotest.h"

namespace {

using namespace videotest;

std::u16string text(const uint16_t *t) { return t ? std::u16string(reinterpret_cast<const char16_t *>(t)) : u"(null)"; }

// The fixture file, written as UTF-8 and converted by iconv to UTF-16LE behind a byte-order mark.
const char kfile[] =
    "hello\tvoice1.snd  \"Hello, world; friend\" 1500\r\n"
    "; a comment only\r\n"
    "\r\n"
    "// another comment\r\n"
    "/* a block */ quote voice2 \"She said \"\"hi\"\"\" 200\r\n"
    "onlyname\r\n"
    "abcdefghijklmnopqrst snd 'single, quoted' 7 // trailing\r\n"
    "Bonjour,voix,\"\xc3\x87" "a va\",30\n";

struct expectedid {
  const char *name, *sound;
  std::u16string text;
  int time;
};
const expectedid kids[] = {
    {"hello", "voice1.snd", u"Hello, world; friend", 1500},
    {"quote", "voice2", u"She said \"hi\"", 200},
    {"onlyname", "", u"", 0},
    {"abcdefghijklmno", "snd", u"single, quoted", 7},
    {"Bonjour", "voix", u"\u00c7a va", 30},
};

class LocalizerTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_localizer_install();
  }
  void TearDown() override {
    vk_localizer_uninstall();
    vk_sys_forcetimer(0);
    files.clear();
    VkEngineTest::TearDown();
  }
  // The text converted by iconv, with a byte-order mark, as a memory file.
  void textfile(const std::string &name, const std::string &utf8) {
    std::string in = tmppath("loc.txt"), out = tmppath("loc.u16");
    std::ofstream(in, std::ios::binary) << "\xef\xbb\xbf" << utf8;
    ASSERT_EQ(run("iconv -f UTF-8 -t UTF-16LE " + in + " -o " + out), 0);
    std::vector<uint8_t> bytes = readfile(out);
    unlink(in.c_str());
    unlink(out.c_str());
    ASSERT_EQ(bytes[0], 0xff);
    ASSERT_EQ(bytes[1], 0xfe);
    files.emplace_back(new memoryfile(name, bytes));
  }
  void expectids(int from) {
    for (size_t i = 0; i < sizeof kids / sizeof kids[0]; i++) {
      int id = from + static_cast<int>(i);
      SCOPED_TRACE(id);
      EXPECT_STREQ(vk_localizer_getidname(id), kids[i].name);
      EXPECT_STREQ(vk_localizer_getsound(id), kids[i].sound);
      EXPECT_EQ(text(vk_localizer_getunicode(id)), kids[i].text);
      EXPECT_EQ(vk_localizer_gettime(id), kids[i].time);
    }
  }
  std::vector<std::unique_ptr<memoryfile>> files;
};

TEST_F(LocalizerTest, TextFilesGiveTheIdTable) {
  textfile("texts.loc", kfile);
  vk_localizer_load("texts.loc");
  ASSERT_EQ(vk_localizer_getnbid(), 5);
  expectids(0);
  EXPECT_EQ(vk_localizer_getnamedid("ABCDEFGHIJKLMNOPQRST"), 3);
  EXPECT_EQ(vk_localizer_getnamedid("HELLO"), 0);
  EXPECT_EQ(vk_localizer_getnamedid("missing"), -1);
  EXPECT_EQ(vk_localizer_getidname(5), nullptr);
  EXPECT_EQ(vk_localizer_getunicode(-1), nullptr);
  EXPECT_EQ(vk_localizer_gettime(9), 0);
  // A second load appends: lookups find the first copy.
  vk_localizer_load("texts.loc");
  ASSERT_EQ(vk_localizer_getnbid(), 10);
  expectids(5);
  EXPECT_EQ(vk_localizer_getnamedid("quote"), 1);
  vk_localizer_free();
  EXPECT_EQ(vk_localizer_getnbid(), 0);
  // A line over 511 units is read in pieces of 511.
  textfile("long.loc", "long x \"" + std::string(600, 'a') + "\" 5\r\n");
  vk_localizer_load("long.loc");
  ASSERT_EQ(vk_localizer_getnbid(), 2);
  EXPECT_STREQ(vk_localizer_getidname(0), "long");
  EXPECT_STREQ(vk_localizer_getidname(1), "aaaaaaaaaaaaaaa");
  // Missing and empty files load nothing.
  vk_localizer_load("nothing.loc");
  EXPECT_EQ(vk_localizer_getnbid(), 2);
}

// The unpacked text is the loader's to free: at every debug level (the heap checks its frees
// from level 1 on) the table comes out whole and nothing is freed twice.
TEST_F(LocalizerTest, APackedCopyGivesTheSameTable) {
  std::string in = tmppath("loc.txt"), u16 = tmppath("loc.u16"), pak = tmppath("loc.pak");
  std::ofstream(in, std::ios::binary) << "\xef\xbb\xbf" << kfile;
  ASSERT_EQ(run("iconv -f UTF-8 -t UTF-16LE " + in + " -o " + u16), 0);
  ASSERT_EQ(run(buildtool("mkpack") + " " + u16 + " " + pak), 0);
  files.emplace_back(new memoryfile("packed.loc", readfile(pak)));
  for (const std::string &f : {in, u16, pak}) unlink(f.c_str());
  const int level = vk_sys_getdebugmode();
  for (int debug : {0, 1, 2}) {
    SCOPED_TRACE(debug);
    vk_sys_setdebugmode(debug);
    vk_localizer_load("packed.loc");
    vk_localizer_load("packed.loc");
    ASSERT_EQ(vk_localizer_getnbid(), 10);
    expectids(0);
    expectids(5);
    vk_localizer_free();
    // The packed file is still there, unchanged.
    EXPECT_GT(vk_file_getsize("packed.loc"), 0);
  }
  vk_sys_setdebugmode(level);
}

// A 16-bit text of an odd number of bytes loads what its whole units hold (and ends).
TEST_F(LocalizerTest, AnOddLastByteEndsTheLoad) {
  files.emplace_back(new memoryfile("odd.loc", {0xff, 0xfe, 'a'}));
  vk_localizer_load("odd.loc");
  EXPECT_EQ(vk_localizer_getnbid(), 0);
  files.emplace_back(new memoryfile("odd2.loc", {0xff, 0xfe, 'h', 0, 'i', 0, '\n', 0, 'x'}));
  vk_localizer_load("odd2.loc");
  ASSERT_EQ(vk_localizer_getnbid(), 1);
  EXPECT_STREQ(vk_localizer_getidname(0), "hi");
}

TEST_F(LocalizerTest, TheRing) {
  const uint16_t one[] = {'o', 'n', 'e', 0};
  // 16 texts into the empty ring keep the first 15.
  for (int i = 0; i < 16; i++) vk_localizer_newunicodesubtitle(one, i);
  int kept = 0;
  while (vk_localizer_getcurrentunicodesubtitle()) {
    EXPECT_EQ(vk_localizer_getcurrentsubtitle(), -1);
    vk_localizer_deletecurrentsubtitle();
    kept++;
  }
  EXPECT_EQ(kept, 15);
  // Ids: an unknown one queues nothing; time 0 takes the file's time.
  textfile("texts.loc", kfile);
  vk_localizer_load("texts.loc");
  static int actor;
  vk_localizer_newsubtitle(&actor, 99, 0);
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), -1);
  vk_localizer_newsubtitle(&actor, 2, 0);
  vk_localizer_newsubtitle(&actor, 1, 0);
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), 2);
  EXPECT_EQ(text(vk_localizer_getcurrentunicodesubtitle()), u"");
  vk_localizer_deletecurrentsubtitle();
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), 1);
  EXPECT_EQ(text(vk_localizer_getcurrentunicodesubtitle()), u"She said \"hi\"");
  vk_localizer_deleteallactivesubtitle();
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), -1);
}

// The display step draws the current text exactly as the font's wrapped print does at the
// module's position, and moves on once a subtitle's time is passed.
TEST_F(LocalizerTest, DisplayDrawsTheWrappedPrint) {
  vk_bitmap_install();
  vk_screen_insertmode(320, 240, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
  vk_screen_setmode(320, 240, 16, -1, "console");
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  ASSERT_NE(screen, nullptr);
  vk_tbitmap *glyphs = vk_bitmap_create("glyphs", 128, 48, 32);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 128; x++)
      if ((x * 7 + y * 3) % 5 < 2) vk_bitmap_setpixel(glyphs, x, y, 255, 200, 100 + x, 50 + y);
  vk_tfont *font = vk_font_new("subtitles", glyphs, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  ASSERT_NE(font, nullptr);
  vk_localizer_setsubtitlefont(font);
  vk_localizer_setsubtitlemaxsize(120);
  const uint16_t first[] = {'A', ' ', 'f', 'i', 'r', 's', 't', ' ', 'l', 'i', 'n', 'e', ' ', 'w', 'r', 'a', 'p', 's', 0};
  const uint16_t second[] = {'N', 'e', 'x', 't', 0};
  vk_localizer_newunicodesubtitle(first, 30);
  vk_localizer_newunicodesubtitle(second, 0);
  auto frame = [&](const uint16_t *expected) {
    std::fill(screen, screen + 320 * 240, 0);
    std::vector<uint16_t> want(320 * 240, 0);
    if (expected) {
      vk_font_unicodeprintwrap(font, expected, 128.0f, 221.0f, 255, 255, 255, 255, 120, 1);
      want.assign(screen, screen + 320 * 240);
      EXPECT_NE(std::count(want.begin(), want.end(), 0), 320 * 240) << "the print drew nothing";
      std::fill(screen, screen + 320 * 240, 0);
    }
    vk_localizer_displaysubtitle();
    return std::vector<uint16_t>(screen, screen + 320 * 240) == want;
  };
  vk_sys_forcetimer(20);
  EXPECT_TRUE(frame(first));   // elapsed 0 -> 20
  EXPECT_TRUE(frame(first));   // 20 -> 40
  EXPECT_TRUE(frame(second));  // 30 < 40: the next one comes up
  EXPECT_TRUE(frame(nullptr)); // time 0 < 20: shown for one frame only
  EXPECT_EQ(vk_localizer_getcurrentsubtitle(), -1);
  vk_localizer_setsubtitlefont(nullptr);
  vk_font_free(font);
}

// Mutated files load, free and look up without a fault.
TEST_F(LocalizerTest, MutatedFilesNeverFault) {
  std::vector<uint8_t> base;
  {
    std::string in = tmppath("loc.txt"), out = tmppath("loc.u16");
    std::ofstream(in, std::ios::binary) << "\xef\xbb\xbf" << kfile << "long \"" << std::string(700, 'b') << "\"\n";
    ASSERT_EQ(run("iconv -f UTF-8 -t UTF-16LE " + in + " -o " + out), 0);
    base = readfile(out);
    unlink(in.c_str());
    unlink(out.c_str());
  }
  uint32_t seed = 4604;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int rounds = vk_test_fuzzrounds(100000) / 10;
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> bytes = base;
    for (int e = 1 + static_cast<int>(next() % 6); e > 0; e--) {
      size_t at = next() % bytes.size();
      switch (next() % 4) {
        case 0: bytes[at] = static_cast<uint8_t>(next() >> 24); break;
        case 1: bytes[at] = static_cast<uint8_t>("\"';/* ,\r\n"[next() % 10]); break;
        case 2: bytes.resize(at + 1); break;
        default: bytes[at] = 0; break;
      }
    }
    memoryfile f("fuzz.loc", bytes);
    vk_localizer_load("fuzz.loc");
    vk_localizer_getnamedid("hello");
    if (vk_localizer_getnbid() > 0) vk_localizer_newsubtitle(nullptr, 0, 0);
    vk_localizer_deleteallactivesubtitle();
    vk_localizer_free();
  }
}

}  // namespace
