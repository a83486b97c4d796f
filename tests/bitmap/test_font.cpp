// Fonts: creation and measured widths, lookups, links, the print state, glyphs printed into a
// target bitmap against the glyph sheet pixel by pixel, fallback fonts, effects, measuring, the
// word-wrap cases, a glyph sheet read from an MTRD file (and corrupt ones), and seeded fuzz loops
// of the loader and the text operations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitmap/test_bitmap_support.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_font.h"
#include "common/vk_testenv.h"
#include "driver/vk_drivergl.h"

namespace {

// A glyph sheet of 8 by 8 cells, `perrow` to a row: glyph i is opaque (white, alpha 255) in the
// columns first(i) .. last(i) of its cell, on rows 1 .. 6, and clear elsewhere; every glyph
// also carries a pixel of its own colour at (first, 1) so that cells can be told apart.
int firstcol(int i) { return i % 5; }
int lastcol(int i) { return firstcol(i) + 1 + i % 3; }

vk_tbitmap *sheet(int nbchar, int perrow, int cell = 8) {
  const int rows = (nbchar + perrow - 1) / perrow;
  vk_tbitmap *b = vk_bitmap_create("glyphs", perrow * cell, rows * cell, 32);
  for (int i = 0; i < nbchar; i++) {
    const int cx = (i % perrow) * cell, cy = (i / perrow) * cell;
    for (int y = 1; y < cell - 1; y++)
      for (int x = firstcol(i); x <= lastcol(i) && x < cell; x++) vk_bitmap_setpixel(b, cx + x, cy + y, 255, 255, 255, 255);
    vk_bitmap_setpixel(b, cx + firstcol(i), cy + 1, 255, i * 7 & 255, 100, 200);
  }
  return b;
}

struct argb {
  int a, r, g, b;
  bool operator==(const argb &o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
};
argb pixel(vk_tbitmap *b, int x, int y) {
  argb c{};
  vk_bitmap_getpixel(b, x, y, &c.a, &c.r, &c.g, &c.b);
  return c;
}

class FontTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
  }
  void TearDown() override {
    vk_font_uninstall();
    VkEngineTest::TearDown();
  }
  // A 2D font of the codes 32..127 on a sheet of 16 cells to a row, drawn with flat copies.
  static vk_tfont *asciifont(const char *name, int type) {
    vk_tfont *f = vk_font_new(name, sheet(96, 16), nullptr, "", 32, 96, 8, 8, 0, 0, 16, type);
    vk_font_setrender(f, 0);
    return f;
  }
  static vk_tbitmap *canvas(int sizex = 160, int sizey = 64) {
    vk_tbitmap *b = vk_bitmap_create("canvas", sizex, sizey, 32);
    vk_bitmap_drawbox(b, 0, 0, sizex, sizey, 255, 10, 20, 30, 0, 255, 255, 255, 255);
    return b;
  }
  // Every pixel of two bitmaps of the same size is equal.
  static void expectsame(vk_tbitmap *a, vk_tbitmap *b, const std::string &what) {
    for (int y = 0; y < vk_bitmap_getsizey(a); y++)
      for (int x = 0; x < vk_bitmap_getsizex(a); x++)
        ASSERT_TRUE(pixel(a, x, y) == pixel(b, x, y)) << what << " differs at " << x << ", " << y;
  }
};

TEST_F(FontTest, CreationAndMeasuredWidths) {
  const float znear = vk_driver_getznearlimit();
  vk_font_setdepth(123.0f);
  vk_tbitmap *b = vk_bitmap_create("cells", 27, 9, 32);
  // Glyph 0: columns 3..6 opaque; glyph 1: alpha 15 only (empty); glyph 2: alpha 16 at column 0.
  for (int y = 0; y < 9; y++)
    for (int x = 3; x <= 6; x++) vk_bitmap_setpixel(b, x, y, 255, 1, 2, 3);
  vk_bitmap_setpixel(b, 9 + 4, 2, 15, 1, 2, 3);
  vk_bitmap_setpixel(b, 18, 8, 16, 1, 2, 3);
  vk_tfont *f = vk_font_new("Prop", b, nullptr, "", 65, 3, 9, 9, 50, 60, 3, vk_font_type2dproportionnal);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vk_font_getdepth(), znear) << "creation resets the print depth";
  EXPECT_EQ(vk_font_getspacesizex(f), 4);
  EXPECT_EQ(vk_font_getrender(f), 8);
  EXPECT_EQ(vk_font_getseparator(f), 92);
  EXPECT_EQ(vk_font_getscreensizex(f), 9.0f) << "a 2D font ignores the screen sizes";
  vk_font_setscreensize(f, 30, 40);
  EXPECT_EQ(vk_font_getscreensizey(f), 9.0f);
  const struct {
    int code, startx, sizex;
  } widths[] = {{'A', 3, 4}, {'B', 0, 4}, {'C', 0, 1}, {' ', 0, 4}, {'Z', 0, 4}};
  for (const auto &w : widths) {
    EXPECT_EQ(vk_font_getproportionnalstartx(f, w.code), w.startx) << char(w.code);
    EXPECT_EQ(vk_font_getproportionnalsizex(f, w.code), w.sizex) << char(w.code);
  }
  vk_tfont *mono = vk_font_new("mono", vk_bitmap_create("m", 9, 9, 8), nullptr, "", 65, 1, 9, 9, 0, 0, 1, 0);
  EXPECT_EQ(vk_font_getspacesizex(mono), 9);
  EXPECT_EQ(vk_font_getproportionnalsizex(mono, 'A'), 9);

  // Setters of the measures.
  vk_font_setproportionnalstartx(f, 'A', 9);
  EXPECT_EQ(vk_font_getproportionnalstartx(f, 'A'), 8);
  EXPECT_EQ(vk_font_getproportionnalsizex(f, 'A'), 1);
  vk_font_setproportionnalsizex(f, 'A', 50);
  EXPECT_EQ(vk_font_getproportionnalsizex(f, 'A'), 1);
  vk_font_setspacesizex(f, 50);
  EXPECT_EQ(vk_font_getspacesizex(f), 9);
  vk_font_setspacesizey(f, 50);
  EXPECT_EQ(vk_font_getspacesizey(f), 50);
  vk_font_setspacesizey(f, -3);
  EXPECT_EQ(vk_font_getspacesizey(f), 0);
  vk_font_setproportionnalsizex(f, ' ', 2);
  EXPECT_EQ(vk_font_getspacesizex(f), 2);
  EXPECT_EQ(vk_font_pixeltoscreenx(f, 4.5f), 4.5f);
  EXPECT_EQ(vk_font_screentopixely(f, 3.0f), 3.0f);

  // Refused creations: no picture, cells or cells per row below 1, 3D types without a world.
  const struct {
    bool picture;
    int charsizex, charsizey, nbcharx, type;
  } refused[] = {{false, 8, 8, 1, 0}, {true, 0, 8, 1, 0}, {true, 8, -1, 1, 1}, {true, 8, 8, 0, 1},
                 {true, 8, 8, 1, 2},  {true, 8, 8, 1, 3},  {true, 8, 8, 1, 4}};
  for (const auto &r : refused) {
    vk_tbitmap *p = r.picture ? vk_bitmap_create("refused", 8, 8, 32) : nullptr;
    EXPECT_EQ(vk_font_new("x", p, nullptr, "", 0, 4, r.charsizex, r.charsizey, 8, 8, r.nbcharx, r.type), nullptr);
    vk_bitmap_free(p);
  }
  EXPECT_EQ(vk_font_getnbfont(), 2);
  // A picture narrower than one cell: every glyph is empty.
  vk_tfont *narrow = vk_font_new("narrow", vk_bitmap_create("n", 4, 8, 32), nullptr, "", 65, 2, 8, 8, 0, 0, 1, 1);
  EXPECT_EQ(vk_font_getproportionnalsizex(narrow, 'A'), 4);
}

TEST_F(FontTest, ListLookupsAndLinks) {
  vk_tfont *a = asciifont("First", 0), *b = asciifont("second", 0), *c = asciifont("third", 1);
  EXPECT_EQ(vk_font_getnbfont(), 3);
  EXPECT_EQ(vk_font_getindexedfont(-5), a);
  EXPECT_EQ(vk_font_getindexedfont(2), c);
  EXPECT_EQ(vk_font_getindexedfont(3), nullptr);
  EXPECT_EQ(vk_font_getnamedfont("FIRST"), a);
  EXPECT_EQ(vk_font_getnamedfont("fourth"), nullptr);
  EXPECT_EQ(vk_font_getnextfont(a), b);
  EXPECT_EQ(vk_font_getnextfont(c), nullptr);

  vk_font_linkfont(a, a);
  vk_font_linkfont(a, b);
  vk_font_linkfont(a, b);
  vk_font_linkfont(a, c);
  vk_font_linkfont(a, nullptr);
  EXPECT_EQ(vk_font_getnblinkedfont(a), 2);
  EXPECT_EQ(vk_font_getlinkedfont(a, 1), c);
  EXPECT_EQ(vk_font_getlinkedfont(a, 2), nullptr);
  vk_font_unlinkfont(a, b);
  EXPECT_EQ(vk_font_getlinkedfont(a, 0), c);
  // A dying font leaves every list that links it; a kept reference delays its death.
  vk_font_linkfont(b, c);
  vk_font_addref(c);
  vk_font_free(c);
  EXPECT_EQ(vk_font_getnblinkedfont(a), 1);
  vk_font_free(c);
  EXPECT_EQ(vk_font_getnblinkedfont(a), 0);
  EXPECT_EQ(vk_font_getnblinkedfont(b), 0);
  EXPECT_EQ(vk_font_getnbfont(), 2);
  EXPECT_EQ(vk_font_getnextfont(b), nullptr);
  vk_font_free(a);
  EXPECT_EQ(vk_font_getindexedfont(0), b);
  // b stays for the uninstall, which frees it.
}

TEST_F(FontTest, PrintStateAndOwnership) {
  vk_font_seteffecttablesize(1000);
  EXPECT_EQ(vk_font_geteffecttablesize(), 512);
  vk_font_enableeffecttable();
  vk_font_seteffecttablesize(0);
  vk_font_enableeffecttable();
  vk_tfont *f = asciifont("f", 0);
  vk_tbitmap *target = canvas(16, 8);
  vk_font_settarget(target);
  vk_bitmap_free(target);  // the module keeps its own reference
  vk_font_strprint(f, "!", 0, 0, 255, 255, 255, 255);
  EXPECT_EQ(vk_font_gettarget(), target);
  EXPECT_EQ(pixel(target, firstcol(1), 2), (argb{255, 255, 255, 255})) << "effects stay off without a table";
  vk_font_settarget(nullptr);
  // setbitmap frees the picture it replaces and owns the new one (the leak check sees both).
  vk_font_setbitmap(f, sheet(96, 16));
  vk_font_setbitmap(f, vk_font_getbitmap(f));
  EXPECT_NE(vk_font_getbitmap(f), nullptr);
}

TEST_F(FontTest, GlyphsLandAtTheirPens) {
  vk_tfont *mono = asciifont("mono", 0), *prop = asciifont("prop", 1);
  vk_tbitmap *glyphs = vk_font_getbitmap(mono);
  vk_tbitmap *target = canvas(), *expected = canvas();
  vk_font_settarget(target);
  // Monospaced, symbol spacing 1: "AB" at 3 and 12, measuring 18.
  vk_font_setsymbolspacing(mono, 1);
  vk_font_strprint(mono, "AB", 3.7f, 5.2f, 255, 255, 255, 255);
  for (int k = 0; k < 2; k++) {
    const int g = 'A' - 32 + k;
    vk_bitmap_drawbitmapblock(expected, 3 + 9 * k, 5, (g % 16) * 8, (g / 16) * 8, 8, 8, glyphs, 0, 255, 255, 255, 255);
  }
  expectsame(target, expected, "monospaced AB");
  EXPECT_EQ(vk_font_strgettextsize(mono, "AB"), 18);
  EXPECT_EQ(vk_font_strgettextscreensize(mono, "AB"), 18.0f);
  // A space is never drawn, though the font holds code 32, and advances by the space width.
  vk_font_strprint(mono, " ", 40, 5, 255, 255, 255, 255);
  expectsame(target, expected, "space");
  // Proportional: each glyph from its first opaque column, advancing by its own width.
  vk_font_strprint(prop, "Ai B", 0, 30, 255, 255, 255, 255);
  float x = 0;
  for (char c : std::string("Ai B")) {
    if (c == ' ') {
      x += vk_font_getspacesizex(prop);
      continue;
    }
    const int g = c - 32;
    const int start = vk_font_getproportionnalstartx(prop, c), width = vk_font_getproportionnalsizex(prop, c);
    EXPECT_EQ(start, firstcol(g));
    EXPECT_EQ(width, lastcol(g) - firstcol(g) + 1);
    vk_bitmap_drawbitmapblock(expected, int(x), 30, (g % 16) * 8 + start, (g / 16) * 8, width, 8, glyphs, 0, 255, 255,
                              255, 255);
    x += width;
  }
  expectsame(target, expected, "proportional");
  EXPECT_EQ(vk_font_strgettextsize(prop, "Ai B"), int(x));
  // Clipped at the edges: half outside on the left and at the bottom.
  vk_font_strprint(mono, "C", -4, 60, 255, 255, 255, 255);
  vk_bitmap_drawbitmapblock(expected, -4, 60, ('C' - 32) % 16 * 8, ('C' - 32) / 16 * 8, 8, 8, glyphs, 0, 255, 255, 255,
                            255);
  expectsame(target, expected, "clipped");
  // The blend of the font's render type with the colour: a tinted alpha blit.
  vk_font_setrender(mono, 11);
  vk_font_strprint(mono, "D", 100, 0, 255, 255, 0, 0);
  vk_bitmap_drawbitmapblock(expected, 100, 0, ('D' - 32) % 16 * 8, ('D' - 32) / 16 * 8, 8, 8, glyphs, 11, 255, 255, 0,
                            0);
  expectsame(target, expected, "tinted");
  EXPECT_EQ(pixel(target, 100 + firstcol('D' - 32), 3).g, 0);
  vk_font_settarget(nullptr);
  vk_bitmap_free(target);
  vk_bitmap_free(expected);
}

TEST_F(FontTest, FallbackFontsAndSixteenBitText) {
  // m holds 'A'..'B' only; the list's last font holding 'C' with a picture draws it, while the
  // measure takes the last font holding it whatever its picture.
  vk_tfont *m = vk_font_new("m", sheet(2, 2), nullptr, "", 'A', 2, 8, 8, 0, 0, 2, 0);
  vk_tfont *wide = vk_font_new("wide", sheet(96, 16), nullptr, "", 32, 96, 8, 8, 0, 0, 16, 1);
  vk_tfont *bare = vk_font_new("bare", sheet(96, 16), nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
  vk_font_setbitmap(bare, nullptr);
  for (vk_tfont *f : {m, wide, bare}) vk_font_setrender(f, 0);
  EXPECT_EQ(vk_font_strgettextsize(m, "AC"), 8 + 8) << "the bare monospaced font measures C";
  vk_tbitmap *target = canvas(), *expected = canvas();
  vk_font_settarget(target);
  vk_font_strprint(m, "AC", 0, 0, 255, 255, 255, 255);
  vk_bitmap_drawbitmapblock(expected, 0, 0, 0, 0, 8, 8, vk_font_getbitmap(m), 0, 255, 255, 255, 255);
  const int g = 'C' - 32, start = firstcol(g), width = lastcol(g) - firstcol(g) + 1;
  vk_bitmap_drawbitmapblock(expected, 8, 0, g % 16 * 8 + start, g / 16 * 8, width, 8, vk_font_getbitmap(wide), 0, 255,
                            255, 255, 255);
  expectsame(target, expected, "fallback from the list");
  // A linked font comes first; a code nobody holds is a space.
  vk_font_linkfont(m, bare);
  vk_font_setbitmap(bare, sheet(96, 16));
  vk_font_strprint(m, "C\xc8" "C", 0, 20, 255, 255, 255, 255);
  vk_bitmap_drawbitmapblock(expected, 0, 20, g % 16 * 8, g / 16 * 8, 8, 8, vk_font_getbitmap(bare), 0, 255, 255, 255,
                            255);
  vk_bitmap_drawbitmapblock(expected, 16, 20, g % 16 * 8, g / 16 * 8, 8, 8, vk_font_getbitmap(bare), 0, 255, 255, 255,
                            255);
  expectsame(target, expected, "linked font and missing code");
  // 16-bit text: a code above 255 from a font that starts there.
  vk_tfont *cyr = vk_font_new("cyr", sheet(4, 4), nullptr, "", 0x410, 4, 8, 8, 0, 0, 4, 0);
  vk_font_setrender(cyr, 0);
  static const uint16_t text[] = {0x412, ' ', 0x410, 0};
  vk_font_unicodeprint(cyr, text, 0, 40, 255, 255, 255, 255);
  vk_bitmap_drawbitmapblock(expected, 0, 40, 16, 0, 8, 8, vk_font_getbitmap(cyr), 0, 255, 255, 255, 255);
  vk_bitmap_drawbitmapblock(expected, 16, 40, 0, 0, 8, 8, vk_font_getbitmap(cyr), 0, 255, 255, 255, 255);
  expectsame(target, expected, "16-bit text");
  EXPECT_EQ(vk_font_unicodegettextsize(cyr, text), 24);
  vk_font_settarget(nullptr);
  vk_bitmap_free(target);
  vk_bitmap_free(expected);
}

TEST_F(FontTest, EffectTable) {
  vk_tfont *f = asciifont("f", 0);
  vk_font_setrender(f, 11);
  vk_tbitmap *target = canvas(), *expected = canvas();
  vk_font_settarget(target);
  vk_font_seteffecttablesize(2);
  vk_font_seteffecttablecell(0, 3.0f, 255, 255, 0, 0, 0);
  vk_font_seteffecttablecell(1, -2.0f, 255, 0, 255, 0, 5.0f);
  vk_font_seteffecttablecell(2, 9.0f, 255, 0, 0, 255, 0);  // outside: ignored
  vk_font_enableeffecttable();
  vk_font_strprint(f, "AB CD", 10, 10, 255, 255, 255, 255);
  const int xs[] = {10, 18, 0, 34, 42};
  for (int k = 0; k < 5; k++) {
    if (k == 2) continue;
    const int g = "AB CD"[k] - 32;
    const int y = k == 0 ? 13 : 8;  // the offset moves glyphs vertically only
    vk_bitmap_drawbitmapblock(expected, xs[k], y, g % 16 * 8, g / 16 * 8, 8, 8, vk_font_getbitmap(f), 11, 255,
                              k == 0 ? 255 : 0, k == 0 ? 0 : 255, 0);
  }
  expectsame(target, expected, "effects");
  vk_font_disableeffecttable();
  vk_font_settarget(nullptr);
  vk_bitmap_free(target);
  vk_bitmap_free(expected);
}

struct placed {
  const char *text;
  int x, row;
};
struct wrapcase {
  const char *name;
  const char *text;
  int maxpixel, align, separator;
  int count;  // lines that the count gives
  std::vector<placed> lines;
};

TEST_F(FontTest, WordWrap) {
  vk_tfont *f = asciifont("wrap", 0);
  vk_font_setspacesizex(f, 4);
  vk_font_setspacesizey(f, 10);
  const std::string long511(511, 'a'), long512 = std::string(511, 'a') + "a";
  // Printed at (100, 2); letters are 8 wide, spaces 4, lines 10 apart.
  const std::vector<wrapcase> cases = {
      {"words", "aa bb cc", 40, 0, 92, 2, {{"aa bb", 100, 0}, {"cc", 100, 1}}},
      {"fits exactly", "aa bb cc", 56, 0, 92, 1, {{"aa bb cc", 100, 0}}},
      {"separator", "ab\\cd", 100, 0, 92, 2, {{"ab", 100, 0}, {"cd", 100, 1}}},
      {"other separator", "ab\\cd", 100, 0, '|', 1, {{"ab\\cd", 100, 0}}},
      {"separator after a full line", "aaaa bbbb\\c", 50, 0, 92, 3, {{"aaaa", 100, 0}, {"bbbb", 100, 1}, {"c", 100, 2}}},
      {"two separators", "a\\\\b", 100, 0, 92, 3, {{"a", 100, 0}, {"b", 100, 2}}},
      {"ending in a separator", "ab\\", 100, 0, 92, 1, {{"ab", 100, 0}}},
      {"empty", "", 100, 0, 92, 0, {}},
      {"a word wider than the line", "abcdefghij k", 16, 0, 92, 2, {{"abcdefghij", 100, 0}, {"k", 100, 1}}},
      {"maxpixel 0 is 4096", long511.c_str(), 0, 0, 92, 1, {{long511.c_str(), 100, 0}}},
      {"centred", "aa bb cc", 40, 1, 92, 2, {{"aa bb", 100 - 18, 0}, {"cc", 100 - 8, 1}}},
      {"right", "aa bb cc", 40, 2, 92, 2, {{"aa bb", 100 - 36, 0}, {"cc", 100 - 16, 1}}},
      {"unknown align", "aa bb", 40, 7, 92, 1, {}},
      {"justified", "aa bb cc dd", 70, 3, 92, 2, {{"aa", 100, 0}, {"bb", 123, 0}, {"cc", 146, 0}, {"dd", 100, 1}}},
      {"justified line ended by a separator", "aa b\\cc", 70, 3, 92, 2, {{"aa b", 100, 0}, {"cc", 100, 1}}},
  };
  for (const wrapcase &c : cases) {
    SCOPED_TRACE(c.name);
    vk_font_setseparator(f, c.separator);
    vk_tbitmap *target = canvas(200, 40), *expected = canvas(200, 40);
    vk_font_settarget(expected);
    for (const placed &p : c.lines) vk_font_strprint(f, p.text, float(p.x), float(2 + 10 * p.row), 255, 255, 255, 255);
    vk_font_settarget(target);
    vk_font_strprintwrap(f, c.text, 100, 2, 255, 255, 255, 255, c.maxpixel, c.align);
    expectsame(target, expected, c.name);
    EXPECT_EQ(vk_font_strgetwrapnbline(f, c.text, c.maxpixel), c.count);
    vk_font_settarget(nullptr);
    vk_bitmap_free(target);
    vk_bitmap_free(expected);
  }
  // The 16-bit wrap counts the same lines.
  static const uint16_t words[] = {'a', 'a', ' ', 'b', 'b', ' ', 'c', 'c', 0};
  vk_font_setseparator(f, 92);
  EXPECT_EQ(vk_font_unicodegetwrapnbline(f, words, 40), 2);
  EXPECT_EQ(vk_font_strgetwrapnbline(f, long512.c_str(), 0), 1);
}

// An 8-bit glyph sheet as an MTRD file: palette entry 0 clear, entry 1 opaque white, every
// pixel `fill`.
mtrdtool::picture sheetfile(const char *name, int sizex, int sizey, uint8_t fill) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = 8;
  p.palette.assign(1024, 0);
  p.palette[4] = p.palette[5] = p.palette[6] = p.palette[7] = 255;
  p.pict.assign(sizex * sizey, fill);
  return p;
}

// A glyph sheet read from an MTRD file makes a font; a corrupt file gives no picture and no font.
TEST_F(FontTest, SheetFromFileAndCorruptFiles) {
  mtrdtool::picture p = sheetfile("sheetfile", 16, 8, 0);
  for (int y = 0; y < 8; y++) p.pict[y * 16 + 2] = p.pict[y * 16 + 8 + 5] = 1;
  const std::vector<uint8_t> good = mtrdtool::mtrd(p);
  loaded l = vk_test_loadmtrd(good);
  ASSERT_NE(l.bitmap, nullptr) << l.printed;
  vk_tfont *f = vk_font_new("file", l.bitmap, nullptr, "", 'a', 2, 8, 8, 0, 0, 2, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vk_font_getproportionnalstartx(f, 'a'), 2);
  EXPECT_EQ(vk_font_getproportionnalstartx(f, 'b'), 5);
  EXPECT_EQ(vk_font_strgettextsize(f, "ab"), 2);

  const struct {
    const char *name;
    size_t keep;
  } corrupt[] = {{"cut in its header", 20}, {"cut in its picture", good.size() - 40}};
  for (const auto &c : corrupt) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + c.keep);
    loaded bad = vk_test_loadmtrd(bytes);
    EXPECT_EQ(bad.bitmap, nullptr) << c.name;
    EXPECT_EQ(vk_font_new("bad", bad.bitmap, nullptr, "", 'a', 2, 8, 8, 0, 0, 2, 1), nullptr);
  }
}

TEST_F(FontTest, FuzzLoaderAndTextOperations) {
  std::mt19937 random(2929);
  const std::vector<uint8_t> good = mtrdtool::mtrd(sheetfile("fuzz", 16, 16, 1));
  const int loads = vk_test_fuzzrounds(100000) / 50 + 1;
  for (int round = 0; round < loads; round++) {
    std::vector<uint8_t> bytes = good;
    for (int k = 0, n = 1 + random() % 4; k < n; k++) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    loaded l = vk_test_loadmtrd(bytes);
    vk_tfont *f = vk_font_new("f", l.bitmap, nullptr, "", static_cast<int>(random() % 300) - 20,
                              static_cast<int>(random() % 300), static_cast<int>(random() % 12) - 2,
                              static_cast<int>(random() % 12) - 2, 0, 0, static_cast<int>(random() % 6) - 1,
                              random() % 3);
    if (f == nullptr) {
      vk_bitmap_free(l.bitmap);
      continue;
    }
    vk_font_strprint(f, "fuzz Text", static_cast<float>(random() % 40), 3.5f, 255, 255, 255, 255);
    vk_font_free(f);
  }
  // Text operations on a few fonts, into a small target.
  vk_tfont *fonts[] = {asciifont("a", 0), asciifont("b", 1),
                       vk_font_new("c", sheet(5, 2), nullptr, "", 0x3000, 5, 8, 8, 0, 0, 2, 1)};
  vk_font_linkfont(fonts[0], fonts[2]);
  vk_tbitmap *target = canvas(24, 16);
  vk_font_settarget(target);
  vk_font_seteffecttablesize(3);
  static char text[vk_stringsize];
  static uint16_t wide[vk_stringsize];
  const int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    const int n = random() % 24;
    for (int i = 0; i < n; i++) {
      text[i] = static_cast<char>(random() % 5 == 0 ? ' ' : random() % 5 == 0 ? '\\' : random());
      wide[i] = static_cast<uint16_t>(random() % 3 == 0 ? 0x3000 + random() % 8 : random());
    }
    text[n] = 0;
    wide[n] = 0;
    vk_tfont *f = fonts[random() % 3];
    const float x = static_cast<float>(static_cast<int>(random() % 80) - 40) + 0.25f, y = static_cast<float>(random() % 40) - 20.0f;
    const int maxpixel = static_cast<int>(random() % 120) - 10;
    switch (random() % 9) {
      case 0: vk_font_strprint(f, text, x, y, 255, 255, 255, 255); break;
      case 1: vk_font_unicodeprint(f, wide, x, y, 255, 255, 255, 255); break;
      case 2: vk_font_strprintwrap(f, text, x, y, 255, 255, 255, 255, maxpixel, random() % 5); break;
      case 3: vk_font_unicodeprintwrap(f, wide, x, y, 255, 255, 255, 255, maxpixel, random() % 5); break;
      case 4: vk_font_strgetwrapnbline(f, text, maxpixel); break;
      case 5: vk_font_unicodegettextsize(f, wide); break;
      case 6: vk_font_setsymbolspacing(f, static_cast<int>(random() % 20) - 10); break;
      case 7: vk_font_setproportionnalstartx(f, static_cast<int>(random() % 300), static_cast<int>(random() % 20) - 5); break;
      default:
        vk_font_seteffecttablecell(random() % 4, static_cast<float>(random() % 10) - 5.0f, 255, 1, 2, 3, 0);
        if (random() % 2) vk_font_enableeffecttable(); else vk_font_disableeffecttable();
        break;
    }
  }
  vk_font_settarget(nullptr);
  vk_bitmap_free(target);
}

}  // namespace
