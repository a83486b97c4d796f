// Window toolkit fonts: the built-in font table, glyphs on the screen against the authored glyph
// grids, advance widths, syntax colouring, effects, password printing, the line inputs and a
// seeded fuzz of the text operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "driver/vk_keyboard.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxglyphs.h"

namespace {

class WinboxFontTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(96, 40, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(96, 40, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    fill(kback);
  }
  void TearDown() override {
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  static constexpr uint16_t kback = 0x18e3;
  static uint16_t at(int x, int y) { return static_cast<uint16_t *>(vk_screen_getbuffer())[y * vk_screen_getsizex() + x]; }
  static void fill(uint16_t v) {
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < vk_screen_getsizex() * vk_screen_getsizey(); i++) p[i] = v;
  }
  // Whether pixel (x, y) of the glyph of code c is opaque in the authored 8 by 12 grid.
  static bool medium(int c, int x, int y) {
    const int g = c - 32;
    return vk_winboxglyphs_medium[(g / 16) * 12 + y][(g % 16) * 8 + x] == '#';
  }
  static bool low(int c, int x, int y) {
    const int g = c - 32;
    return vk_winboxglyphs_low[(g / 16) * 6 + y][(g % 16) * 4 + x] == '#';
  }
  // Checks that the cell at (x0, y0) shows the glyph: opaque pixels in the colour, the others
  // untouched.
  // Only the first `width` columns are checked (the advance of a proportional glyph).
  static void expectglyph(int c, int x0, int y0, int colour, bool small = false, int width = 8) {
    const uint16_t want = ink(colour);
    const int sx = small ? 4 : width, sy = small ? 6 : 12;
    for (int y = 0; y < sy; y++)
      for (int x = 0; x < sx; x++) {
        const bool opaque = small ? low(c, x, y) : medium(c, x, y);
        ASSERT_EQ(at(x0 + x, y0 + y), opaque ? want : kback) << "code " << c << " at " << x << ", " << y;
      }
  }
  // The ink that a plain print in an RGB565 colour leaves (the blit's tint of white glyph pixels).
  static uint16_t ink(int colour) {
    uint16_t saved[12 * 8];
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 8; x++) saved[y * 8 + x] = at(88 + x, 28 + y);
    vk_winbox_printfont("#", 88, 28, 1, colour);
    const uint16_t c = inkof('#', 88, 28);
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 8; x++) p[(28 + y) * vk_screen_getsizex() + 88 + x] = saved[y * 8 + x];
    return c;
  }
  // The colour of the first opaque pixel of the glyph of code c drawn at (x0, y0) with font 1.
  static uint16_t inkof(int c, int x0, int y0) {
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 8; x++)
        if (medium(c, x, y)) return at(x0 + x, y0 + y);
    return kback;
  }
};

TEST_F(WinboxFontTest, BuiltInTable) {
  ASSERT_EQ(vk_winbox_getnbfont(), 3);
  const struct {
    int font, sizex, sizey, type;
    const char *name;
  } cases[] = {
      {vk_winboxfont_mini0, 4, 6, vk_winboxfont_typemonospaced, "font_morvelanlow"},
      {vk_winboxfont_medium0, 8, 12, vk_winboxfont_typemonospaced, "font_morvelanmonospaced"},
      {vk_winboxfont_proportional0, 8, 12, vk_winboxfont_typeproportional, "font_morvelanproportional"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(vk_winbox_getfontsizex(c.font), c.sizex);
    EXPECT_EQ(vk_winbox_getfontsizey(c.font), c.sizey);
    EXPECT_EQ(vk_winbox_getfonttype(c.font), c.type);
    EXPECT_STREQ(vk_winbox_getfontname(c.font), c.name);
    EXPECT_EQ(vk_winbox_getnamedfont(std::string(c.name).substr(0, 5).append(c.name + 5).c_str()), c.font);
    const vk_twinboxfont *f = vk_winbox_getfont(c.font);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vk_bitmap_getbitpixel(f->bitmap), 8);
    EXPECT_EQ(f->widths[31], 0);
  }
  EXPECT_EQ(vk_winbox_getnamedfont("FONT_MORVELANLOW"), 0);
  EXPECT_EQ(vk_winbox_getnamedfont("none"), -1);
  // Outside the table: zeros and null.
  for (int font : {-1, 3}) {
    EXPECT_EQ(vk_winbox_getfont(font), nullptr);
    EXPECT_EQ(vk_winbox_getfontsizex(font), 0);
    EXPECT_EQ(vk_winbox_getfontname(font), nullptr);
    EXPECT_EQ(vk_winbox_getfonttextsize(font, "abc"), 0);
    vk_winbox_printfont("abc", 0, 0, font, 0xffff);
  }
  EXPECT_EQ(at(0, 0), kback);
  EXPECT_EQ(vk_winbox_getfontcellsize(1, 65), 8);
  EXPECT_EQ(vk_winbox_getfontcellsize(2, 200), vk_winbox_getfontcellsize(2, '.'));
  EXPECT_EQ(vk_winbox_getfonttextsize(1, "abc"), 24);
  EXPECT_EQ(vk_winbox_getfonttextsize(1, ""), 0);
  EXPECT_EQ(vk_winbox_getfonttextsize(2, "a\tb"), vk_winbox_getfonttextsize(2, "a.b"));
  EXPECT_EQ(vk_winbox_getfonttextsize(2, "a\xe9"), vk_winbox_getfonttextsize(2, "a."));
  EXPECT_LT(vk_winbox_getfonttextsize(2, "ii"), vk_winbox_getfonttextsize(2, "mm"));
  const std::string long600(600, 'w');
  EXPECT_EQ(vk_winbox_getfonttextsize(1, long600.c_str()), 512 * 8);
}

TEST_F(WinboxFontTest, ProportionalWidthsAreRightmostOpaqueColumnPlusThree) {
  const vk_twinboxfont *f = vk_winbox_getfont(vk_winboxfont_proportional0);
  for (int c = 32; c < 256; c++) {
    int rightmost = -1;
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 12; y++)
        if (medium(c, x, y)) rightmost = x;
    const int expected = rightmost < 0 || rightmost + 3 > 8 ? 8 : rightmost + 3;
    EXPECT_EQ(f->widths[c], expected) << "code " << c;
  }
  for (int c = 32; c < 256; c++) EXPECT_EQ(vk_winbox_getfont(1)->widths[c], 8);
}

TEST_F(WinboxFontTest, GlyphsMatchTheGridsAtTheirPens) {
  vk_winbox_printfont("A.B", 0, 0, 1, 0xffff);
  expectglyph('A', 0, 0, 0xffff);
  expectglyph('.', 8, 0, 0xffff);
  expectglyph('B', 16, 0, 0xffff);
  // Control codes print as "."; codes from 128 use their own glyph.
  fill(kback);
  vk_winbox_printfont("\n\xe9", 0, 0, 1, 0xf800);
  expectglyph('.', 0, 0, 0xf800);
  expectglyph(0xe9, 8, 0, 0xf800);
  // The small font and the proportional pens.
  fill(kback);
  vk_winbox_printfont("Hi", 4, 20, 0, 0x07e0);
  expectglyph('H', 4, 20, 0x07e0, true);
  expectglyph('i', 8, 20, 0x07e0, true);
  fill(kback);
  vk_winbox_printfont("im", 0, 0, 2, 0xffff);
  expectglyph('i', 0, 0, 0xffff, false, vk_winbox_getfontcellsize(2, 'i'));
  expectglyph('m', vk_winbox_getfontcellsize(2, 'i'), 0, 0xffff);
  // Clipped at the screen's edges.
  fill(kback);
  vk_winbox_printfont("W", -3, -5, 1, 0xffff);
  vk_winbox_printfont("W", 92, 34, 1, 0xffff);
  const uint16_t white = ink(0xffff);
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(at(x, y), medium('W', x + 3, y + 5) ? white : kback);
  for (int y = 34; y < 40; y++)
    for (int x = 92; x < 96; x++) EXPECT_EQ(at(x, y), medium('W', x - 92, y - 34) ? white : kback);
}

TEST_F(WinboxFontTest, SyntaxColouring) {
  // "a = 10; // x": the letter in theme colour 0, blanks, "=" and ";" blue, digits red, the
  // comment green from its first slash.
  const char *text = "a = 10; // x";
  vk_winbox_printfont(text, 0, 0, 1, -1);
  const uint16_t black = ink(0x0000), blue = ink(0x001f), red = ink(0xf800), green = ink(0x0400);
  const uint16_t expected[] = {black, 0, blue, 0, red, red, blue, 0, green, green, 0, green};
  for (int i = 0; text[i]; i++)
    if (text[i] != ' ') {
      EXPECT_EQ(inkof(text[i], i * 8, 0), expected[i]) << "character " << i;
    }
  // A block comment left open continues on the next line up to and including "*/".
  EXPECT_EQ(vk_winbox_getsyntaxcolorfont("x = 1; /* open", -1), -2);
  fill(kback);
  vk_winbox_printfont("a */b", 0, 0, 1, -2);
  EXPECT_EQ(inkof('a', 0, 0), green);
  EXPECT_EQ(inkof('*', 16, 0), green);
  EXPECT_EQ(inkof('/', 24, 0), green);
  EXPECT_EQ(inkof('b', 32, 0), black);
  fill(kback);
  vk_winbox_printfont("\"s\"'t'", 0, 0, 1, -1);
  const uint16_t teal = ink(0x0410);
  const uint16_t quoted[] = {blue, teal, blue, blue, teal, blue};
  for (int i = 0; i < 6; i++) EXPECT_EQ(inkof("\"s\"'t'"[i], i * 8, 0), quoted[i]) << i;

  const struct {
    const char *text;
    int index, state;
  } states[] = {
      {"", -1, -1},          {"/* x", 0, -1},     {"/* x", -1, -2},    {"/* x */ y", -1, -1},
      {"a // c", -1, -2},    {"\"abc", -1, -3},   {"\"abc\"", -1, -1}, {"'a", -1, -4},
      {"'a' \"b", 3, -1},    {"'a' \"b", 6, -3},  {"*/", -1, -1},     {"a */ b", -1, -1},
      {"/*/", -1, -1},       {"x/y", -1, -1},
  };
  for (const auto &c : states) EXPECT_EQ(vk_winbox_getsyntaxcolorfont(c.text, c.index), c.state) << c.text;
}

TEST_F(WinboxFontTest, Effects) {
  const uint16_t white = ink(0xffff), low = ink(0x0000), high = ink(0xc618);
  // 0x6: outlined wins over shadowed; the outline at (-1, -1) and (+1, +1), text on top.
  vk_winbox_printfontextended("I", 20, 10, 1, 0xffff, -1, -1, 0x6);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 8; x++) {
      uint16_t want = kback;
      if (medium('I', x - 1, y - 1) && x >= 1 && y >= 1) want = high;
      if (x + 1 < 8 && y + 1 < 12 && medium('I', x + 1, y + 1)) want = high;
      if (medium('I', x, y)) want = white;
      EXPECT_EQ(at(20 + x, 10 + y), want) << x << ", " << y;
    }
  // 0x5: the shadow at (+1, +1) in the low colour and an underline on row y + 14.
  fill(kback);
  vk_winbox_printfontextended("I", 20, 10, 1, 0xffff, -1, -1, 0x5);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 8; x++) {
      uint16_t want = kback;
      if (x >= 1 && y >= 1 && medium('I', x - 1, y - 1)) want = low;
      if (medium('I', x, y)) want = white;
      EXPECT_EQ(at(20 + x, 10 + y), want) << x << ", " << y;
    }
  for (int x = 20; x < 28; x++) EXPECT_EQ(at(x, 24), 0xffff) << x;  // the line stops before its end
  EXPECT_EQ(at(20, 23), kback);
  // Underline alone: row y + 13; an unknown flag prints nothing.
  fill(kback);
  vk_winbox_printfontextended("II", 0, 0, 1, 0xf800, -1, -1, 0x1);
  for (int x = 0; x < 16; x++) EXPECT_EQ(at(x, 13), 0xf800);
  expectglyph('I', 0, 0, 0xf800);
  fill(kback);
  vk_winbox_printfontextended("I", 20, 10, 1, 0xffff, -1, -1, 0x10);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 96; x++) ASSERT_EQ(at(x, y), kback);
  // Encrusted: low at (-1, -1), high at (+1, +1); explicit colours replace the theme's.
  vk_winbox_printfontextended(".", 20, 10, 1, 0xffff, 0x001f, 0x07e0, 0x8);
  int lx = -1, ly = -1;
  for (int y = 0; y < 12 && lx < 0; y++)
    for (int x = 0; x < 8; x++)
      if (medium('.', x, y)) {
        lx = x;
        ly = y;
        break;
      }
  EXPECT_EQ(at(20 + lx - 1, 10 + ly - 1), ink(0x001f));
  const uint16_t green = ink(0x07e0);
  int highs = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 96; x++) highs += at(x, y) == green;
  EXPECT_GT(highs, 0);
}

TEST_F(WinboxFontTest, PasswordPrintingShowsAsterisks) {
  vk_winbox_printpasswordfont("a\nz", 0, 0, 2, 0xffff);
  const int w = vk_winbox_getfontcellsize(2, '*');
  for (int i = 0; i < 3; i++) expectglyph('*', i * w, 0, 0xffff, false, w);
  fill(kback);
  vk_winbox_printpasswordfont("ab", 0, 0, 1, -1);
  expectglyph('*', 0, 0, 0x0000);
}

TEST_F(WinboxFontTest, TableInsertReplaceAndFree) {
  EXPECT_EQ(vk_winbox_insertfont(nullptr, 8, 8, 0), -1);
  // A 32-bit sheet is taken over at 8 bits; an unknown type keeps all widths 0.
  vk_tbitmap *b = vk_bitmap_create("extra", 16, 8, 32);
  EXPECT_EQ(vk_winbox_insertfont(b, 8, 8, 7), 3);
  EXPECT_EQ(vk_bitmap_getbitpixel(b), 8);
  EXPECT_EQ(vk_winbox_getfontcellsize(3, 'a'), 0);
  // Replacing needs the same type; otherwise the bitmap is freed (the leak check sees it).
  vk_winbox_replacefont(vk_bitmap_create("wrongtype", 8, 8, 8), 8, 8, 1, 1);
  vk_winbox_replacefont(vk_bitmap_create("outside", 8, 8, 8), 8, 8, 9, 0);
  vk_winbox_replacefont(nullptr, 8, 8, 1, 0);
  vk_winbox_replacefont(vk_bitmap_create("mono", 80, 8, 8), 4, 8, 1, 0);
  EXPECT_STREQ(vk_winbox_getfontname(1), "mono");
  EXPECT_EQ(vk_winbox_getfontsizex(1), 4);
  EXPECT_EQ(vk_winbox_getfontcellsize(1, 'a'), 8);  // a monospaced replacement keeps its widths
  // Zero and negative cells draw nothing and never divide by zero.
  vk_winbox_insertfont(vk_bitmap_create("zero", 8, 8, 8), 0, 0, 1);
  vk_winbox_insertfont(vk_bitmap_create("negative", 8, 8, 8), -4, -2, 1);
  vk_winbox_insertfont(vk_bitmap_create("wide", 8, 8, 8), 64, 8, 1);
  for (int font = 4; font < 7; font++) {
    vk_winbox_printfont("abc", 0, 0, font, 0xffff);
    vk_winbox_printfontextended("abc", 0, 0, font, 0xffff, -1, -1, 0x6);
  }
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 96; x++) ASSERT_EQ(at(x, y), kback);
  vk_winbox_freefont();
  EXPECT_EQ(vk_winbox_getnbfont(), 0);
  // A second install starts fresh with the three built-in fonts and frees what the first held.
  vk_winbox_insertfont(vk_bitmap_create("kept", 8, 8, 8), 8, 8, 0);
  ASSERT_EQ(vk_winbox_install(), 0);
  EXPECT_EQ(vk_winbox_getnbfont(), 3);
  EXPECT_EQ(vk_winbox_getnamedfont("kept"), -1);
}

// Types one key, as the queue would hand it over.
int inputframe(char *text, int maxchar) {
  return vk_winbox_inputfontdynamic(text, maxchar, 0, 0, 0x18e3, 1, 0xffff);
}

TEST_F(WinboxFontTest, PerFrameInput) {
  static char text[vk_stringsize] = "ab";
  vk_keyboard_outkey('c');
  EXPECT_EQ(inputframe(text, 8), 0);
  EXPECT_STREQ(text, "abc");
  vk_keyboard_outkey(8);
  EXPECT_EQ(inputframe(text, 8), 0);
  EXPECT_STREQ(text, "ab");
  vk_keyboard_outkey(13);
  EXPECT_EQ(inputframe(text, 8), 1);
  EXPECT_STREQ(text, "ab");
  vk_keyboard_outkey(19);
  EXPECT_EQ(inputframe(text, 8), 0);
  EXPECT_STREQ(text, "ab");
  // The box, the text and the cursor lines on the cell's last two rows.
  expectglyph('a', 0, 0, 0xffff, false);
  for (int x = 16; x < 24; x++) {
    EXPECT_EQ(at(x, 11), 0xffff);
    EXPECT_EQ(at(x, 10), 0xffff);
  }
  // At 511 characters the text is full; at 510 one more goes in.
  memset(text, 'x', 511);
  text[511] = 0;
  vk_keyboard_outkey('y');
  inputframe(text, 600);
  EXPECT_EQ(strlen(text), 511u);
  EXPECT_EQ(text[510], 'x');
  text[510] = 0;
  vk_keyboard_outkey('y');
  inputframe(text, 600);
  EXPECT_EQ(strlen(text), 511u);
  EXPECT_EQ(text[510], 'y');
}

TEST_F(WinboxFontTest, ModalInputReturnsOnEnterAndEscape) {
  static char text[vk_stringsize] = "abc";
  vk_keyboard_outkey(13);
  vk_winbox_inputfont(text, 8, 0, 0, kback, 1, 0xffff);
  EXPECT_STREQ(text, "abc");
  vk_keyboard_outkey(27);
  vk_winbox_inputpasswordfont(text, 8, 0, 0, kback, 1, 0xffff);
  EXPECT_STREQ(text, "abc");
  expectglyph('*', 0, 0, 0xffff);
  // Outside the table the inputs return at once.
  vk_winbox_inputfont(text, 8, 0, 0, 0, 5, 0);
  EXPECT_EQ(vk_winbox_inputfontdynamic(text, 8, 0, 0, 0, -1, 0), 0);
}

TEST_F(WinboxFontTest, FuzzTextOperations) {
  std::mt19937 random(29);
  static char text[vk_stringsize];
  const int rounds = vk_test_fuzzrounds(100000);
  for (int round = 0; round < rounds; round++) {
    const int n = random() % 40;
    for (int i = 0; i < n; i++) text[i] = static_cast<char>(random());
    text[n] = 0;
    const int font = static_cast<int>(random() % 6) - 1;
    const int x = static_cast<int>(random() % 300) - 150, y = static_cast<int>(random() % 120) - 60;
    const int colour = static_cast<int>(random() % 70000) - 5;
    switch (random() % 7) {
      case 0: vk_winbox_printfont(text, x, y, font, colour); break;
      case 1: vk_winbox_printfontextended(text, x, y, font, colour, -1, colour, random() % 20); break;
      case 2: vk_winbox_printpasswordfont(text, x, y, font, colour); break;
      case 3: vk_winbox_getsyntaxcolorfont(text, static_cast<int>(random() % 60) - 20); break;
      case 4: vk_winbox_getfonttextsize(font, text); break;
      case 5: vk_winbox_getfontcellsize(font, static_cast<int>(random() % 70000) - 5); break;
      default:
        if (round % 500 == 0 && vk_winbox_getnbfont() < 8) {
          const int sx = static_cast<int>(random() % 20) - 4, sy = static_cast<int>(random() % 20) - 4;
          vk_winbox_insertfont(vk_bitmap_create("fuzz", 1 + random() % 40, 1 + random() % 40, 8), sx, sy,
                               random() % 3);
        }
        vk_keyboard_outkey(static_cast<int>(random() % 300));
        vk_winbox_inputfontdynamic(text, static_cast<int>(random() % 700) - 100, x, y, colour, font, colour);
        break;
    }
  }
}

// The direct console: the fill, the frame about the centred text area and the newest 27 lines
// in theme colour 4, at 640 and at 320 pixels wide.
TEST_F(WinboxFontTest, DirectConsole) {
  const struct {
    int sizex, sizey, font, fw, fh, tx, ty, margin;
  } cases[] = {{640, 480, 1, 8, 12, 40, 72, 4}, {320, 240, 0, 4, 6, 20, 36, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sizex);
    vk_screen_insertmode(c.sizex, c.sizey, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(c.sizex, c.sizey, 16, -1, "console");
    ASSERT_EQ(vk_screen_getsizex(), c.sizex);
    for (int k = 0; k < 30; k++) vk_winbox_printconsol(("W" + std::string(k % 3 + 1, 'W')).c_str());
    vk_winbox_printconsol("Hi");
    vk_winbox_showdirectconsol();
    const int x0 = c.tx - c.margin, y0 = c.ty - c.margin;
    const int w = 70 * c.fw + 2 * c.margin, h = 28 * c.fh + 2 * c.margin;
    EXPECT_EQ(at(0, 0), 0x0008);
    EXPECT_EQ(at(c.sizex - 1, c.sizey - 1), 0x0008);
    // Lines of w and h pixels: the bottom-right corner stays open.
    for (int x = x0; x < x0 + w; x++) {
      ASSERT_EQ(at(x, y0), 0xffff) << x;
      ASSERT_EQ(at(x, y0 + h), 0xffff) << x;
    }
    for (int y = y0; y < y0 + h; y++) {
      ASSERT_EQ(at(x0, y), 0xffff) << y;
      ASSERT_EQ(at(x0 + w, y), 0xffff) << y;
    }
    EXPECT_EQ(at(x0 - 1, y0), 0x0008);
    EXPECT_EQ(at(x0 + 1, y0 + 1), 0x0008);
    EXPECT_EQ(at(x0 + w, y0 + h), 0x0008);
    // The newest line, "Hi", is the 27th, drawn in theme colour 4 with the font of the width.
    const uint16_t white = ink(0xffff);
    const int y26 = c.ty + 26 * c.fh;
    for (int y = 0; y < c.fh; y++)
      for (int x = 0; x < 2 * c.fw; x++) {
        const int code = x < c.fw ? 'H' : 'i';
        const bool on = c.font == 1 ? medium(code, x % c.fw, y) : low(code, x % c.fw, y);
        ASSERT_EQ(at(c.tx + x, y26 + y), on ? white : 0x0008) << x << ", " << y;
      }
    // The line above the 27 shown is not drawn: nothing but the fill above the text area.
    for (int x = x0 + 1; x < x0 + w; x++) ASSERT_EQ(at(x, c.ty - 1), 0x0008) << x;
  }
  // Without the toolkit: the frame and no lines, and nothing is read.
  vk_winbox_uninstall();
  vk_winbox_showdirectconsol();
  vk_winbox_directconsol();
  EXPECT_EQ(at(18, 34), 0xffff);
  EXPECT_EQ(at(20, 36), 0x0008);
}

// The heap graph: the title rows, the title in theme colour 4 and one column per share of the
// heaps, as high as the share of bytes that do not hold the free fill.
TEST_F(WinboxFontTest, HeapGraph) {
  vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
  vk_screen_setmode(640, 480, 16, -1, "console");
  ASSERT_EQ(vk_lowmem_getnbheap(), 1);
  // A block of 256 KiB of known bytes inside the heap of 4 MiB.
  const int blocksize = 262144;
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(blocksize, VK_HERE));
  ASSERT_NE(block, nullptr);
  memset(block, 0x11, blocksize);
  vk_lowmem_drawheap();
  const int h = 480;
  EXPECT_EQ(at(10, h - 274), 0xffff);
  // Only the first 16 of the 116 grey rows stay visible; the graph's area covers the others.
  for (int i = 0; i < 16; i += 5) {
    const int g = 128 - 2 * i;
    EXPECT_EQ(at(600, h - 273 + i), (g >> 3) << 11 | (g >> 2) << 5 | g >> 3) << i;
  }
  EXPECT_EQ(at(10, h - 257), 0x0000);
  int text = 0;
  for (int y = h - 270; y < h - 258; y++)
    for (int x = 4; x < 200; x++) text += at(x, y) == ink(0xffff);
  EXPECT_GT(text, 20) << "the title";
  // Columns wholly inside the block are full height, green for the first heap; the free end of
  // the heap leaves its columns empty.
  void *start = nullptr;
  int size = 0;
  vk_lowmem_getheap(0, &start, &size);
  const int64_t b = vk_lowmem_gettotal() / 640;
  const int64_t first = (block - static_cast<uint8_t *>(start) + b - 1) / b, last = (block + blocksize - static_cast<uint8_t *>(start)) / b - 1;
  ASSERT_LT(first, last);
  for (int64_t x = first; x < last; x++) {
    ASSERT_EQ(at(int(x), h - 2), 0x0400) << x;
    ASSERT_EQ(at(int(x), h - 255), 0x0400) << x;
    ASSERT_EQ(at(int(x), h - 257), 0x0000) << x;
  }
  for (int x = 600; x < 638; x++) ASSERT_EQ(at(x, h - 2), 0x4208) << x;
  vk_mem_dealloc(block, VK_HERE);
}

}  // namespace
