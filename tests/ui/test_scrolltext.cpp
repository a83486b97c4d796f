// Scrolling texts: the install count, the settings, the six insertions, and the roll under a
// forced frame time with the lines' rows read back from the draw buffer (step, first line at the
// bottom edge, the pass's end, the inclusive range, the centre, disable freezing time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../render/vk_renderrecorder.h"
#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_font.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "sound/vk_localizer.h"
#include "ui/vk_scrolltext.h"

namespace {

class ScrollTextTest : public VkRenderTest {
 protected:
  void SetUp() override {
    VkRenderTest::SetUp();
    vk_bitmap_install();
    vk_font_install();
    vk_localizer_install();
    vk_sys_forcetimer(64);
    // Solid 8 by 8 glyphs: every printed character is a lit square.
    vk_tbitmap *sheet = vk_bitmap_create("sheet", 8 * 16, 8 * 6, 32);
    vk_bitmap_drawbox(sheet, 0, 0, 8 * 16, 8 * 6, 255, 255, 255, 255, 0, 255, 255, 255, 255);
    font = vk_font_new("solid", sheet, nullptr, "", 32, 96, 8, 8, 0, 0, 16, 0);
    vk_font_setrender(font, 0);
  }
  void TearDown() override {
    while (vk_scrolltext_getmodule()) vk_scrolltext_uninstall();
    vk_localizer_uninstall();
    vk_font_uninstall();
    vk_sys_forcetimer(0);
    VkRenderTest::TearDown();
  }
  // The lit rows and columns of the draw buffer after one display call.
  struct Lit {
    int top = -1, bottom = -1, left = -1, right = -1;
  };
  Lit display() {
    vk_screen_clear();
    vk_scrolltext_display();
    Lit l;
    for (int y = 0; y < vk_screen_getsizey(); y++)
      for (int x = 0; x < vk_screen_getsizex(); x++)
        if (at(x, y)) {
          if (l.top < 0) l.top = y;
          l.bottom = y;
          if (l.left < 0 || x < l.left) l.left = x;
          if (x > l.right) l.right = x;
        }
    return l;
  }
  vk_tfont *font = nullptr;
};

TEST_F(ScrollTextTest, RollsFrameByFrameAndLoops) {
  vk_scrolltext_install();
  vk_scrolltext_setfont(font, font);
  vk_scrolltext_inserttitlestr("A");
  vk_scrolltext_inserttextstr("B");
  uint16_t c[2] = {'C', 0};
  vk_scrolltext_inserttitleunicode(c);
  vk_tscrolltextmodule *st = vk_scrolltext_getmodule();
  // (elapsed before the call, rows lit, looped after it); 8-pixel glyphs give a step of 16.
  const struct {
    int elapsed, top, bottom, looped;
  } frames[] = {
      {0, -1, -1, 0},                   // first line at 256, below the 240-row screen
      {64 * 20, 236, 239, 0},           // line 1 at 236, cut by the bottom edge
      {64 * 100, 156, 188 + 7, 0},      // 156, 172, 188
      {64 * 250, 6, 38 + 7, 0},         // 6, 22, 38
      {64 * 290, 0, 5, 0},              // the last line at -2: its lower rows only
      {19392, -1, -1, 0},               // the last line at -15, above the screen: not yet over
      {19456, -1, -1, 1},               // (256 + 48) x 64: the pass ends
  };
  for (const auto &f : frames) {
    st->elapsed = f.elapsed;
    Lit l = display();
    EXPECT_EQ(l.top, f.top) << f.elapsed;
    EXPECT_EQ(l.bottom, f.bottom) << f.elapsed;
    EXPECT_EQ(vk_scrolltext_haslooped(), f.looped) << f.elapsed;
    EXPECT_EQ(st->elapsed, f.looped ? 0 : f.elapsed + 64) << f.elapsed;
  }
  // The next call starts over from the bottom and lowers the flag.
  display();
  EXPECT_EQ(vk_scrolltext_haslooped(), 0);
  EXPECT_EQ(st->elapsed, 64);
  // The centre follows the viewport: x 20 + 100 / 2 = 70; the type changes nothing.
  vk_scrolltext_setviewport(20, 0, 100, 50);
  vk_scrolltext_settype(vk_scrolltext_typehorizontal);
  st->elapsed = 64 * 100;
  Lit l = display();
  EXPECT_EQ(l.left, 66);
  EXPECT_EQ(l.right, 73);
  EXPECT_EQ(l.top, 156);
  // Disabled: nothing drawn, time frozen; enabled again, it goes on from there.
  vk_scrolltext_disable();
  EXPECT_EQ(vk_scrolltext_isenabled(), 0);
  l = display();
  EXPECT_EQ(l.top, -1);
  EXPECT_EQ(st->elapsed, 64 * 101);
  vk_scrolltext_enable();
  EXPECT_EQ(display().top, 155);
  vk_scrolltext_restart();
  EXPECT_EQ(st->elapsed, 0);
  // A text line without a text font is not drawn but keeps the title font's spacing.
  vk_scrolltext_setfont(font, nullptr);
  st->elapsed = 64 * 100;
  l = display();
  EXPECT_EQ(l.top, 156);
  EXPECT_EQ(l.bottom, 188 + 7);
  int row172 = 0;
  for (int x = 0; x < 320; x++) row172 += at(x, 175) != 0;
  EXPECT_EQ(row172, 0);
}

TEST_F(ScrollTextTest, EmptyPassNestingAndBadInput) {
  // Before install: nothing, 0, and an uninstall is reported without ending anything.
  vk_scrolltext_inserttextstr("x");
  vk_scrolltext_display();
  EXPECT_EQ(vk_scrolltext_isenabled(), 0);
  EXPECT_EQ(vk_scrolltext_haslooped(), 0);
  vk_scrolltext_uninstall();
  EXPECT_EQ(vk_scrolltext_getmodule(), nullptr);

  vk_scrolltext_install();
  vk_tscrolltextmodule *st = vk_scrolltext_getmodule();
  EXPECT_EQ(st->centerx, 128.0f);
  EXPECT_EQ(st->type, vk_scrolltext_typevertical);
  EXPECT_EQ(vk_scrolltext_isenabled(), 1);
  // No lines: the pass ends after 256 x 64 ms even without a title font.
  st->elapsed = 16320;
  display();
  EXPECT_EQ(vk_scrolltext_haslooped(), 0);
  st->elapsed = 16384;
  display();
  EXPECT_EQ(vk_scrolltext_haslooped(), 1);
  // A null title font is refused, the fonts stay.
  vk_scrolltext_setfont(font, font);
  vk_scrolltext_setfont(nullptr, nullptr);
  EXPECT_EQ(st->titlefont.get(), font);
  EXPECT_EQ(st->textfont.get(), font);
  // Missing texts give empty lines; long ones are cut to 511 characters.
  vk_scrolltext_inserttitlelocaleid(12345);
  vk_scrolltext_inserttextunicode(nullptr);
  vk_scrolltext_inserttextstr(nullptr);
  std::string longtext(600, 'w');
  vk_scrolltext_inserttextstr(longtext.c_str());
  std::vector<uint16_t> wide(700, 'u');
  wide.back() = 0;
  vk_scrolltext_inserttitleunicode(wide.data());
  vk_txarray *lines = st->lines.get();
  ASSERT_EQ(vk_xarray_getnbcell(lines), 5);
  auto line = [&](int i) { return static_cast<vk_tscrolltextline *>(vk_xarray_getcell(lines, i, 0)); };
  EXPECT_EQ(line(0)->kind, vk_scrolltext_linetitle);
  EXPECT_EQ(line(0)->text[0], 0);
  EXPECT_EQ(line(1)->text[0], 0);
  EXPECT_EQ(line(2)->text[0], 0);
  EXPECT_EQ(vk_unicode_getsize(line(3)->text), 511);
  EXPECT_EQ(vk_unicode_getsize(line(4)->text), 511);
  // Two more installs: the state and its lines survive until the third uninstall.
  vk_scrolltext_install();
  vk_scrolltext_install();
  vk_scrolltext_uninstall();
  vk_scrolltext_uninstall();
  ASSERT_EQ(vk_scrolltext_getmodule(), st);
  EXPECT_EQ(vk_xarray_getnbcell(st->lines.get()), 5);
  vk_scrolltext_uninstall();
  EXPECT_EQ(vk_scrolltext_getmodule(), nullptr);
  vk_scrolltext_uninstall();  // reported again, nothing else
  EXPECT_EQ(vk_scrolltext_getmodule(), nullptr);
}

TEST_F(ScrollTextTest, DrawRangeIncludesTheBottomEdge) {
  // A screen taller than the layout space shows the rows below y 256.
  vk_screen_insertmode(320, 300, 16, vk_driver_screentypeconsole, nullptr, nullptr, "tall");
  vk_screen_setmode(320, 300, 16, -1, "tall");
  vk_scrolltext_install();
  vk_scrolltext_setfont(font, font);
  vk_scrolltext_inserttitlestr("A");
  vk_scrolltext_inserttitlestr("B");
  // Line 2 at 256 is drawn; at 256.5 it is not (line 1 at 240 and 240.5).
  vk_scrolltext_getmodule()->elapsed = 1024;
  EXPECT_EQ(display().bottom, 263);
  vk_scrolltext_getmodule()->elapsed = 992;
  EXPECT_EQ(display().bottom, 247);
}

}  // namespace
