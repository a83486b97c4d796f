// The MTRD reader: one known-answer fixture per version layout, worked from the format by hand,
// the refusals with their lines, the checks of lengths and fields against each other, loading by
// file name, and the crunched 24-bit video frame.
#include <algorithm>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmapprivate.h"
#include "file/vk_crunch.h"

namespace {

using LoadTest = BitmapTest;
using mtrdtool::putchunk;
using mtrdtool::putint;
using mtrdtool::putintchunk;

// Takes ints so that characters, hex values and computed values can stand in one list; each is cut
// to its low byte.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Puts hand-built sub-chunks into the outer MTRD chunk, for tests that need a layout or an order
// of their own. The other tests describe a picture and leave the whole file to mtrdtool::mtrd.
std::vector<uint8_t> mtrd(const std::vector<uint8_t> &inside) {
  std::vector<uint8_t> out;
  putchunk(out, "MTRD", inside);
  return out;
}

// A palette whose entry i is {i, 255 - i, i * 3, i * 7} (bytes).
std::vector<uint8_t> testpalette() {
  // 256 entries of four bytes. The products wrap at a byte: entry 100 is {100, 155, 44, 188}, from
  // 300 - 256 and 700 - 512.
  std::vector<uint8_t> p(1024);
  for (int i = 0; i < 256; i++) {
    p[i * 4] = static_cast<uint8_t>(i);
    p[i * 4 + 1] = static_cast<uint8_t>(255 - i);
    p[i * 4 + 2] = static_cast<uint8_t>(i * 3);
    p[i * 4 + 3] = static_cast<uint8_t>(i * 7);
  }
  return p;
}

// The cached 16-bit colour of palette entry i. The cache lies behind the vk_bitmap_palettesize
// bytes of the entries, two bytes each, so entry 200 starts 400 bytes into it. The copy avoids
// reading a uint16_t through a byte pointer.
int cache(const vk_tbitmap *b, int i) {
  uint16_t c;
  memcpy(&c, b->ptrpalette + vk_bitmap_palettesize + i * 2, 2);
  return c;
}

// The ASSERT on null leaves only this function, not the test that called it, so the loops over
// several versions check the bitmap again before they read from it. The size is that of the stored
// picture: the packed length while crunch is not 0, else the raw one.
void expectfields(const vk_tbitmap *b, const char *name, int sx, int sy, int bits, int crunch, int size) {
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, name);
  EXPECT_EQ(b->sizex, sx);
  EXPECT_EQ(b->sizey, sy);
  EXPECT_EQ(b->bitpixel, bits);
  EXPECT_EQ(b->crunch, crunch);
  EXPECT_EQ(b->size, size);
  EXPECT_EQ(b->header.ref, 0);
  EXPECT_TRUE(vk_bitmap_isbitmap(b));
}

TEST_F(LoadTest, WithoutVersionTheHeadHoldsAFifteenCharacterName) {
  // Sixteen characters fill the name field with no terminator, and the reader keeps fifteen: the p
  // is dropped.
  std::vector<uint8_t> head = bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'});
  // The size of 4 agrees with the other fields: 2 x 1 pixels of two bytes.
  for (int v : {99, 2, 1, 16, 0, 4}) putint(head, v);  // unused, sizex, sizey, bitpixel, crunch, size
  std::vector<uint8_t> inside;
  putchunk(inside, "HEAD", head);
  putchunk(inside, "PICT", bytes({0x34, 0x12, 0xCD, 0xAB}));
  loaded l = vk_test_loadmtrd(mtrd(inside));
  expectfields(l.bitmap, "abcdefghijklmno", 2, 1, 16, 0, 4);
  EXPECT_EQ(vk_test_picture(l.bitmap), bytes({0x34, 0x12, 0xCD, 0xAB}));
  EXPECT_EQ(vk_test_palette(l.bitmap, vk_bitmap_paletteblocksize), std::vector<uint8_t>(1536, 0));
  EXPECT_EQ(l.printed, "");
  vk_bitmap_free(l.bitmap);
}

TEST_F(LoadTest, Version0x505PaletteOfThreeBytesPerEntry) {
  std::vector<uint8_t> inside, pale;
  putintchunk(inside, "VERS", 0x505);
  putchunk(inside, "NAME", bytes({'o', 'l', 'd', 0}));
  putintchunk(inside, "SIZX", 2);
  putintchunk(inside, "SIZY", 2);
  putintchunk(inside, "BITP", 8);
  putintchunk(inside, "PACK", 0);
  putintchunk(inside, "SIZE", 4);
  // 768 bytes of red, green and blue. The loaded entries have four bytes with a 0 in front: entry
  // 3 is stored as 3, 128, 252 and reads back as 0, 3, 128, 252. Three different channels would
  // show a swapped order.
  for (int i = 0; i < 256; i++) pale.insert(pale.end(), {static_cast<uint8_t>(i), 0x80, static_cast<uint8_t>(255 - i)});
  putchunk(inside, "PALE", pale);
  putchunk(inside, "PICT", bytes({0, 1, 254, 255}));
  loaded l = vk_test_loadmtrd(mtrd(inside));
  expectfields(l.bitmap, "old", 2, 2, 8, 0, 4);
  EXPECT_EQ(vk_test_picture(l.bitmap), bytes({0, 1, 254, 255}));
  for (int i = 0; i < 256; i++) {
    const uint8_t *e = l.bitmap->ptrpalette + i * 4;
    ASSERT_EQ((std::vector<int>{e[0], e[1], e[2], e[3]}), (std::vector<int>{0, i, 0x80, 255 - i}));
    // This layout stores no cache, so the loader has to work it out from the colours.
    ASSERT_EQ(cache(l.bitmap, i), vk_bitmap_color16(i, 0x80, 255 - i));
  }
  vk_bitmap_free(l.bitmap);
}

// Versions 0x506 to 6224 store the cache; it is taken as stored, even when it does not match.
TEST_F(LoadTest, StoredPaletteBlockKeepsItsCache) {
  mtrdtool::picture p;
  p.version = 6000;
  p.name = "stored";
  p.sizex = 3;
  p.sizey = 1;
  p.bitpixel = 8;
  p.palette = testpalette();
  p.cache.assign(512, 0);
  // Each cache value is the entry's own index, low byte first. Entry 200 has red 55, green 88 and
  // blue 120, so reading 200 back from its cache shows that the stored value was kept and not
  // computed again.
  for (int i = 0; i < 256; i++) p.cache[i * 2] = static_cast<uint8_t>(i);
  p.pict = bytes({7, 8, 9});
  std::vector<uint8_t> m = mtrdtool::mtrd(p);
  // Checks the fixture itself: the palette bytes must appear unpacked in the file, or the test
  // would not reach the stored form.
  EXPECT_NE(std::search(m.begin(), m.end(), p.palette.begin(), p.palette.end()), m.end()) << "PALE is stored as it is";
  loaded l = vk_test_loadmtrd(m);
  expectfields(l.bitmap, "stored", 3, 1, 8, 0, 3);
  EXPECT_EQ(vk_test_palette(l.bitmap), p.palette);
  EXPECT_EQ(cache(l.bitmap, 200), 200);
  EXPECT_EQ(vk_test_picture(l.bitmap), p.pict);
  vk_bitmap_free(l.bitmap);
}

// The NAME forms: int32 length (6225), method 3 behind 16-bit lengths (6227 to 8529), method 6
// behind a 16-bit and an int32 length (8530 and up). "abc" and its terminator pack with method 3
// as one literal run, 03 61 62 63 00, and with method 6 as stored bytes, 00 61 62 63 00.
TEST_F(LoadTest, NameLayoutsAndThePackedPalette) {
  // The versions stand on both sides of each change of layout. In the packed forms the first
  // length, 4, counts the unpacked name with its terminator and the second, 5, the packed bytes.
  // The x in the 6226 case lies behind the declared three characters and must not enter the name.
  struct {
    int version;
    std::vector<uint8_t> name;
  } cases[] = {
      {6225, bytes({3, 0, 0, 0, 'a', 'b', 'c'})},
      {6226, bytes({3, 0, 0, 0, 'a', 'b', 'c', 'x'})},
      {6227, bytes({4, 0, 5, 0, 0x03, 'a', 'b', 'c', 0})},
      {8529, bytes({4, 0, 5, 0, 0x03, 'a', 'b', 'c', 0})},
      {8530, bytes({4, 0, 5, 0, 0, 0, 0x00, 'a', 'b', 'c', 0})},
      {13312, bytes({4, 0, 5, 0, 0, 0, 0x00, 'a', 'b', 'c', 0})},
  };
  std::vector<uint8_t> palette = testpalette();
  // One packed palette serves all the cases: from 6225 to 13312 it is method 3, even where the
  // name has moved on to method 6.
  std::vector<uint8_t> pale = mtrdtool::packed(palette, 3);
  for (const auto &k : cases) {
    std::vector<uint8_t> inside;
    putintchunk(inside, "VERS", k.version);
    putchunk(inside, "PICT", bytes({5, 6}));  // the order of the sub-chunks does not matter
    putchunk(inside, "PALE", pale);
    putchunk(inside, "NAME", k.name);
    putintchunk(inside, "SIZX", 1);
    putintchunk(inside, "SIZY", 2);
    putintchunk(inside, "BITP", 8);
    putintchunk(inside, "PACK", 0);
    putintchunk(inside, "SIZE", 2);
    loaded l = vk_test_loadmtrd(mtrd(inside));
    expectfields(l.bitmap, "abc", 1, 2, 8, 0, 2);
    // A null bitmap has already been recorded as a failure by expectfields; going on to the next
    // version avoids reading through it.
    if (l.bitmap == nullptr) continue;
    EXPECT_EQ(vk_test_palette(l.bitmap), palette) << k.version;
    // Entry 100 has red 155, green 44 and blue 188 once the products are cut to a byte.
    EXPECT_EQ(cache(l.bitmap, 100), vk_bitmap_color16(155, 300 & 0xFF, 700 & 0xFF)) << "the cache is rebuilt";
    EXPECT_EQ(vk_test_picture(l.bitmap), bytes({5, 6}));
    EXPECT_EQ(l.printed, "");
    vk_bitmap_free(l.bitmap);
  }
}

TEST_F(LoadTest, WriterOfEveryLayoutReadsBack) {
  // The list holds the last version of one layout next to the first of the following one, such as
  // 6224 and 6225 or 8529 and 8530, so a boundary moved by one in either the writer or the reader
  // shows up.
  for (int version : {0x500, 0x501, 0x505, 0x506, 6224, 6225, 6226, 6227, 8529, 8530, 13312}) {
    for (int bits : {8, 16, 24}) {
      mtrdtool::picture p;
      p.version = version;
      p.name = "layout";
      p.sizex = 5;
      p.sizey = 3;
      p.bitpixel = bits;
      if (bits == 8) p.palette = testpalette();
      // Up to 0x505 the file has three bytes per entry and no room for the first of the four,
      // which loads as 0. The expected palette needs the same zeros, or the comparison below would
      // fail on every entry but the first.
      if (bits == 8 && version <= 0x505)
        for (int i = 0; i < 256; i++) p.palette[i * 4] = 0;
      p.pict = mtrdtool::pattern(5, 3, bits);
      loaded l = vk_test_loadmtrd(mtrdtool::mtrd(p));
      expectfields(l.bitmap, "layout", 5, 3, bits, 0, static_cast<int>(p.pict.size()));
      if (l.bitmap == nullptr) continue;
      EXPECT_EQ(vk_test_picture(l.bitmap), p.pict) << version;
      EXPECT_EQ(vk_test_palette(l.bitmap), bits == 8 ? p.palette : std::vector<uint8_t>(1024, 0)) << version;
      vk_bitmap_free(l.bitmap);
    }
  }
}

TEST_F(LoadTest, EmptyNameAndThePaletteOfOtherDepths) {
  mtrdtool::picture p;
  p.sizex = 2;
  p.bitpixel = 24;
  p.palette = testpalette();
  p.pict = mtrdtool::pattern(2, 1, 24);
  loaded l = vk_test_loadmtrd(mtrdtool::mtrd(p));
  // No name was set, and the loader gives null_picture in place of an empty one. The size is 2 x 1
  // pixels of three bytes.
  expectfields(l.bitmap, "null_picture", 2, 1, 24, 0, 6);
  EXPECT_EQ(vk_test_palette(l.bitmap, vk_bitmap_paletteblocksize), std::vector<uint8_t>(1536, 0))
      << "a 24-bit bitmap has a zero palette block even with a PALE";
  vk_bitmap_free(l.bitmap);
}

// Version 6000 and PACK 6: raw after the load; 13312: still packed until the first pixel read.
TEST_F(LoadTest, PackedPicturesByVersion) {
  // 16 x 4 pixels of two bytes make the 128 raw bytes expected from version 6000. For 13312 the
  // size is the length of the packed data instead.
  std::vector<uint8_t> raw = mtrdtool::pattern(16, 4, 16);
  mtrdtool::picture p;
  p.name = "packed";
  p.sizex = 16;
  p.sizey = 4;
  p.bitpixel = 16;
  p.crunch = 6;
  p.pict = mtrdtool::packed(raw, 6);
  p.version = 6000;
  loaded l = vk_test_loadmtrd(mtrdtool::mtrd(p));
  expectfields(l.bitmap, "packed", 16, 4, 16, 0, 128);
  EXPECT_EQ(vk_test_picture(l.bitmap), raw);
  vk_bitmap_free(l.bitmap);
  p.version = 13312;
  l = vk_test_loadmtrd(mtrdtool::mtrd(p));
  expectfields(l.bitmap, "packed", 16, 4, 16, 6, static_cast<int>(p.pict.size()));
  EXPECT_EQ(vk_test_picture(l.bitmap), p.pict);
  // The conversion needs raw pixels, so it unpacks the picture first. The crunch state drops to 0
  // and the size becomes 16 x 4 x 4 = 256.
  vk_bitmap_convert(l.bitmap, 32);
  EXPECT_EQ(l.bitmap->crunch, 0);
  EXPECT_EQ(l.bitmap->size, 256);
  vk_bitmap_free(l.bitmap);
  // Version 7000 keeps a state from 10 on; 6000 refuses it as obsolete.
  p.crunch = 12;
  // The depth changes along with the state, since states from 10 on are checked against it: state
  // 10 with 16 bits is among the refusals below. The three bytes are no real packed picture; they
  // come through because loading does not unpack them.
  p.bitpixel = 12;
  p.pict = bytes({1, 2, 3});
  p.version = 7000;
  l = vk_test_loadmtrd(mtrdtool::mtrd(p));
  expectfields(l.bitmap, "packed", 16, 4, 12, 12, 3);
  vk_bitmap_free(l.bitmap);
}

// Refusals: each fixture gives null and exactly its line (or none).
TEST_F(LoadTest, RefusedFilesAndTheirLines) {
  // A picture that would load: 4 x 2 pixels at 16 bits, 16 raw bytes. Most cases take a fresh copy
  // and spoil one thing, adjusting other fields where needed so that no earlier check refuses the
  // file first.
  auto base = [] {
    mtrdtool::picture p;
    p.name = "r";
    p.sizex = 4;
    p.sizey = 2;
    p.bitpixel = 16;
    p.pict = mtrdtool::pattern(4, 2, 16);
    return p;
  };
  // Only the first letter of the tag changes. The length words stay right, so the reader can still
  // step over the renamed chunk to the ones behind it.
  auto without = [](std::vector<uint8_t> m, const char *tag) {
    // Renames the sub-chunk so that the reader does not find it.
    auto at = std::search(m.begin(), m.end(), tag, tag + 4);
    if (at != m.end()) *at = 'X';
    return m;
  };
  struct refused {
    const char *what;
    std::vector<uint8_t> file;
    std::string line;
  };
  std::vector<refused> cases;
  const std::string obsolete = "vk_bitmap_loadchunck() error: obsolete file found!\n";
  mtrdtool::picture p = base();
  // 0x3401 is 13313, one above 13312, the highest version the other tests load.
  p.version = 0x3401;
  cases.push_back({"newer version", mtrdtool::mtrd(p), "vk_bitmap_loadchunck() warning: newer version found.\n"});
  p = base();
  p.pack = false;
  cases.push_back({"no PACK", mtrdtool::mtrd(p), obsolete});
  p = base();
  p.version = 6000;
  p.crunch = 12;
  p.bitpixel = 12;
  cases.push_back({"state 12 in version 6000", mtrdtool::mtrd(p), obsolete});
  // A missing sub-chunk gives null without a line, unlike a missing PACK, which is reported as an
  // obsolete file.
  for (const char *tag : {"NAME", "SIZX", "SIZY", "BITP", "SIZE", "PICT"})
    cases.push_back({tag, without(mtrdtool::mtrd(base()), tag), ""});
  p = base();
  // Eight bytes are the right raw size for 4 x 2 pixels at 8 bits, which leaves the absent palette
  // as the only reason to refuse.
  p.bitpixel = 8;
  p.pict.resize(8);
  cases.push_back({"PALE of an 8-bit picture", mtrdtool::mtrd(p), ""});
  p = base();
  p.writeversion = false;
  cases.push_back({"HEAD", without(mtrdtool::mtrd(p), "HEAD"), ""});
  cases.push_back({"MTRD", without(mtrdtool::mtrd(base()), "MTRD"), ""});
  // The fields checked against each other.
  const std::string size = "vk_bitmap_loadchunck() error: bad picture size!\n";
  const std::string mismatch = "vk_bitmap_loadchunck() error: picture size does not match!\n";
  p = base();
  p.sizex = 0;
  cases.push_back({"width 0", mtrdtool::mtrd(p), size});
  p = base();
  p.sizey = -3;
  cases.push_back({"negative height", mtrdtool::mtrd(p), size});
  p = base();
  // 65536 x 32768 is 2147483648, one more than an int32 holds, before the bytes per pixel are even
  // counted.
  p.sizex = 65536;
  p.sizey = 32768;
  cases.push_back({"product past an int32", mtrdtool::mtrd(p), size});
  p = base();
  p.bitpixel = 20;
  cases.push_back({"depth 20", mtrdtool::mtrd(p), "vk_bitmap_loadchunck() error: bad pixel depth!\n"});
  p = base();
  p.crunch = 20;
  cases.push_back({"state 20", mtrdtool::mtrd(p), "vk_bitmap_loadchunck() error: bad crunch state!\n"});
  p = base();
  p.crunch = -1;
  cases.push_back({"state -1", mtrdtool::mtrd(p), "vk_bitmap_loadchunck() error: bad crunch state!\n"});
  p = base();
  // The raw size is 4 x 2 x 2 = 16, so 15 and 17 are its nearest neighbours. PICT is resized to
  // match SIZE each time, so that it is the check against the raw size that refuses the file and
  // not the one for a short PICT.
  p.size = 15;
  p.pict.resize(15);
  cases.push_back({"state-0 SIZE below the raw size", mtrdtool::mtrd(p), mismatch});
  p = base();
  p.size = 17;
  p.pict.resize(17);
  cases.push_back({"state-0 SIZE above the raw size", mtrdtool::mtrd(p), mismatch});
  p = base();
  p.crunch = 3;
  p.size = 0;
  p.pict.clear();
  cases.push_back({"packed SIZE 0", mtrdtool::mtrd(p), mismatch});
  p = base();
  // The raw picture would take 4096 x 4096 x 2 = 33554432 bytes, far beyond what eight packed
  // bytes can unpack to. The loader has to notice this from the lengths alone, at load time.
  p.sizex = 4096;
  p.sizey = 4096;
  p.crunch = 3;
  p.pict.resize(8);
  cases.push_back({"packed picture that cannot hold the raw size", mtrdtool::mtrd(p), mismatch});
  p = base();
  p.crunch = 10;
  cases.push_back({"state 10 of a 16-bit picture", mtrdtool::mtrd(p),
                   "vk_bitmap_loadchunck() error: crunch state does not match the depth!\n"});
  p = base();
  p.crunch = 17;
  p.bitpixel = 32;
  cases.push_back({"state 17 of a 32-bit picture", mtrdtool::mtrd(p),
                   "vk_bitmap_loadchunck() error: crunch state does not match the depth!\n"});
  p = base();
  // SIZE equals the raw size and passes that check; PICT is one byte short of it.
  p.size = 16;
  p.pict.resize(15);
  cases.push_back({"PICT shorter than SIZE", mtrdtool::mtrd(p), "vk_bitmap_loadchunck() error: picture shorter than its size!\n"});
  // Names whose lengths run past their sub-chunk.
  const std::string badname = "vk_bitmap_loadchunck() error: bad picture name!\n";
  // In order: nine characters declared with two present; a length of -1; six packed bytes declared
  // with five present; a packed length whose top bit makes it negative as an int32; and a correct
  // length whose packed data starts with 07 where the valid form has 00.
  for (auto k : {std::make_pair(6225, bytes({9, 0, 0, 0, 'a', 'b'})), std::make_pair(6225, bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'})),
                 std::make_pair(8000, bytes({4, 0, 6, 0, 0x03, 'a', 'b', 'c', 0})),
                 std::make_pair(8530, bytes({4, 0, 0, 0, 0, 0x80, 0x00, 'a', 'b', 'c', 0})),
                 std::make_pair(8530, bytes({4, 0, 5, 0, 0, 0, 0x07, 'a', 'b', 'c', 0}))}) {
    // Only the version and the name are written. The expected line is that of the name, so it has
    // to be checked before the missing SIZX and the others end the load silently.
    std::vector<uint8_t> inside;
    putintchunk(inside, "VERS", k.first);
    putchunk(inside, "NAME", k.second);
    cases.push_back({"name length past its sub-chunk", mtrd(inside), badname});
  }
  p = base();
  p.version = 8000;
  p.bitpixel = 8;
  p.pict.resize(8);
  p.palette = testpalette();
  std::vector<uint8_t> m = mtrdtool::mtrd(p);
  const char *tag = "PALE";
  auto pale = std::search(m.begin(), m.end(), tag, tag + 4);
  // The tag and its length word take eight bytes, so index 8 is the first byte of the packed
  // palette.
  pale[8] = 0xC0;  // a match that reaches before the first byte
  pale[9] = 0x00;
  cases.push_back({"damaged packed palette", m, "vk_bitmap_loadchunck() error: bad palette!\n"});

  // The printed text is compared whole, so a second line after the expected one fails as well, and
  // so does any line where none is expected.
  for (const refused &k : cases) {
    loaded l = vk_test_loadmtrd(k.file);
    EXPECT_EQ(l.bitmap, nullptr) << k.what;
    EXPECT_EQ(l.printed, k.line) << k.what;
    vk_bitmap_free(l.bitmap);
  }
}

// Names of every form are cut at 511 characters.
TEST_F(LoadTest, LongNamesAreCutAt511Characters) {
  std::string longname(600, 'n');
  // One version for each way of storing a name: plain, behind an int32 length, packed with method
  // 3 and packed with method 6.
  for (int version : {6000, 6225, 7000, 13312}) {
    mtrdtool::picture p;
    p.version = version;
    p.name = longname;
    p.pict = bytes({0, 0});
    loaded l = vk_test_loadmtrd(mtrdtool::mtrd(p));
    ASSERT_NE(l.bitmap, nullptr) << version;
    EXPECT_EQ(std::string(l.bitmap->name), longname.substr(0, 511)) << version;
    vk_bitmap_free(l.bitmap);
  }
}

// Files up to version 8277 held other codecs in states 7, 8 and 9: converted at load when the
// decoder is there, else refused with a line; from 8278 on the state is kept.
TEST_F(LoadTest, OldCodecStates) {
  for (int state : {7, 8, 9}) {
    mtrdtool::picture p;
    p.version = 7000;
    p.name = "oldcodec";
    p.sizex = 8;
    p.sizey = 8;
    // State 8 is tried with 24 bits and the other two with 16 in the old file.
    p.bitpixel = state == 8 ? 24 : 16;
    p.crunch = state;
    p.pict = mtrdtool::packed(std::vector<uint8_t>(24, 0), 6);
    loaded l = vk_test_loadmtrd(mtrdtool::mtrd(p));
    // Both outcomes are accepted, as the decoder may or may not be there. With one, the picture
    // must come out raw, and its size is worked out from the depth the bitmap ends up with, not
    // from the depth in the file.
    if (l.bitmap == nullptr) {
      EXPECT_EQ(l.printed, "vk_bitmap_loadchunck() error: no decoder for crunch state " + std::to_string(state) + "!\n");
    } else {
      EXPECT_EQ(l.bitmap->crunch, 0);
      EXPECT_EQ(l.bitmap->size, vk_bitmap_calculatepixelsize(8, 8, l.bitmap->bitpixel));
    }
    vk_bitmap_free(l.bitmap);
    p.version = 8278;
    // Brings state 8 back from 24 bits, so that the one expected depth of 16 below holds for all
    // three states.
    if (state >= 8) p.bitpixel = 16;
    l = vk_test_loadmtrd(mtrdtool::mtrd(p));
    expectfields(l.bitmap, "oldcodec", 8, 8, 16, state, static_cast<int>(p.pict.size()));
    vk_bitmap_free(l.bitmap);
  }
}

TEST_F(LoadTest, LoadByFileName) {
  mtrdtool::picture p;
  p.name = "inside";
  p.pict = bytes({1, 2});
  std::vector<uint8_t> file = mtrdtool::mtrd(p);
  vk_filememory_directinstall("picture.mtd", file.data(), static_cast<int>(file.size()), vk_filememory_typecopy);
  vk_tbitmap *b = vk_bitmap_load("picture.mtd");
  expectfields(b, "inside", 1, 1, 16, 0, 2);
  vk_bitmap_free(b);
  vk_filememory_uninstall("picture.mtd");
  // A name that is not installed gives null. The handle count after it covers both loads: neither
  // the successful one nor the failed one may leave a file open.
  EXPECT_EQ(vk_bitmap_load("nothing-here.mtd"), nullptr);
  EXPECT_EQ(vk_file_getnbhandle(), 0);
}

// A crunched 24-bit frame: kind, unpacked size, method-6 payload. Without the kind's decoder the
// frame is black; either way both cursors move on as the record and the frame say.
TEST_F(LoadTest, TwentyFourBitFrameMovesBothCursors) {
  static uint8_t record[64];
  // 8 x 2 pixels and one more behind them, which must still hold its fill value after the call.
  static uint16_t frame[8 * 2 + 1];
  std::vector<uint8_t> r;
  putint(r, vk_bitmaptc_vktc1);
  // 24 is the unpacked size of the payload made on the next line. With the kind in front of it,
  // the payload starts at byte 8 of the record.
  putint(r, 24);
  std::vector<uint8_t> payload = mtrdtool::packed(std::vector<uint8_t>(24, 0x11), 6);
  r.insert(r.end(), payload.begin(), payload.end());
  ASSERT_LE(r.size(), sizeof record);
  memcpy(record, r.data(), r.size());
  // A fill that is not black, so that pixels the call leaves alone can be told from pixels it sets
  // to 0.
  for (uint16_t &f : frame) f = 0xBEEF;
  const int32_t *src = reinterpret_cast<const int32_t *>(record);
  uint16_t *dst = frame;
  // Both cursors are passed by address and moved by the call: the source by the whole record
  // length, the target by 16 pixels.
  std::string out = vk_test_capture([&] { vk_crunch_unpackrgb24frame(&src, &dst, 8, 2, static_cast<int>(r.size())); });
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(src), record + r.size());
  EXPECT_EQ(dst, frame + 16);
  EXPECT_EQ(frame[16], 0xBEEF) << "nothing written past the frame";
  // The pixel values are checked only without a decoder; with one, just the cursors and the guard
  // pixel are.
  if (!vk_bitmapprivate_hasvktc(vk_bitmaptc_vktc1)) {
    EXPECT_EQ(out, "vk_bitmap_convertfromvktc() error: no decoder for texture compression 3!\n");
    for (int i = 0; i < 16; i++) EXPECT_EQ(frame[i], 0);
  }
  // An unpacked size that no payload of that length gives, and a packed size of 0.
  memcpy(record + 4, "\xff\xff\xff\x7f", 4);
  // Both cursors go back to the start, so the next check shows that a refused record still moves
  // the target by a full frame.
  src = reinterpret_cast<const int32_t *>(record);
  dst = frame;
  vk_crunch_unpackrgb24frame(&src, &dst, 8, 2, static_cast<int>(r.size()));
  EXPECT_EQ(dst, frame + 16);
  // The cursors are not put back before this call. The target is still 16 pixels in and the source
  // at the end of the record, so a packed size of 0 moves neither of them.
  vk_crunch_unpackrgb24frame(&src, &dst, 8, 2, 0);
  EXPECT_EQ(dst, frame + 16);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(src), record + r.size());
}

}  // namespace
