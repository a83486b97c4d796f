// Window toolkit menus: adding and finding headings and items, the refused 256th item, the
// drop-down panel drawn into the console-mode draw buffer, the screen menu bar's drawing and its
// pass on the system button and the scroll end, and the loops that end at once without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

class WinboxMenuTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    fill(kback);
    menu = vk_winbox_createmenu();
  }
  void TearDown() override {
    vk_winbox_freemenu(menu);
    vk_winbox_menusystemdialoghook = nullptr;
    vk_winbox_uninstall();
    vk_mouse_uninstall();
    VkEngineTest::TearDown();
  }
  static constexpr uint16_t kback = 0x18e3;
  static uint16_t at(int x, int y) { return static_cast<uint16_t *>(vk_screen_getbuffer())[y * vk_screen_getsizex() + x]; }
  static void fill(uint16_t v) {
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < vk_screen_getsizex() * vk_screen_getsizey(); i++) p[i] = v;
  }
  static std::vector<uint16_t> screen() {
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    return std::vector<uint16_t>(p, p + vk_screen_getsizex() * vk_screen_getsizey());
  }
  static int fw() { return vk_winbox_getfontsizex(vk_winboxfont_proportional0); }
  static int fh() { return vk_winbox_getfontsizey(vk_winboxfont_proportional0); }
  // A plain 16-bit skin picture given to the toolkit state (uninstall frees it).
  static vk_tbitmap *skin(int sizex, int sizey, uint16_t colour) {
    vk_tbitmap *b = vk_bitmap_create("skin", sizex, sizey, 16);
    uint16_t *p = static_cast<uint16_t *>(static_cast<void *>(b->picture));
    for (int i = 0; i < sizex * sizey; i++) p[i] = colour;
    return b;
  }
  static void click(int x, int y, int left) {
    vk_mouse_setposx(0, x);
    vk_mouse_setposy(0, y);
    vk_mouse_setleftbutton(0, left);
  }
  static std::string lastline(int *colour) {
    static char line[vk_stringsize];
    vk_winbox_getconsolline(499, line, colour);
    return line;
  }

  vk_twinboxmenu *menu = nullptr;
};

TEST_F(WinboxMenuTest, AddAndGetAsATable) {
  struct step {
    const char *heading, *item;  // added when add is true
    bool add;
    int code;  // getmenu(heading, item) after the step
  };
  const std::string item20 = "ABCDEFGHIJKLMNOPQRST", heading20 = "Heading-of-20-chars!";
  const step steps[] = {
      {"File", "Open", true, 1},
      {"File", "Open", true, 1},
      {"file", "OPEN", true, 1},  // case folded: still one item
      {"File", "Save", true, 2},
      {"Edit", "Copy", true, 257},
      {"FILE", "save", false, 2},
      {"View", "", false, -1},
      {"File", "", false, 0},
      {"Edit", "", false, 256},
      {"File", "----------------", true, 3},
      {"File", "----------------", true, 3},  // separators repeat; the first answers
      {"File", "----------------", true, 3},
      {"File", item20.c_str(), true, 6},  // kept to 16 characters, found by all 20
      {"File", "ABCDEFGHIJKLMNOP", false, 6},
      {heading20.c_str(), "x", true, 512 + 1},  // kept to 14 characters
      {heading20.c_str(), "y", true, 512 + 2},
      {"Heading-of-20-", "y", false, 512 + 2},
      {"Nowhere", "Open", false, -1},
      {"File", "Close", false, -1},
  };
  for (const step &s : steps) {
    if (s.add) vk_winbox_addmenu(menu, s.heading, s.item);
    EXPECT_EQ(vk_winbox_getmenu(menu, s.heading, s.item), s.code) << s.heading << " / " << s.item;
  }
  ASSERT_EQ(menu->nbheading, 3);
  const vk_twinboxmenuheading *file = vk_winbox_getmenuheading(menu, 0);
  EXPECT_STREQ(file->name, "File");
  ASSERT_EQ(file->nbitem, 6);
  EXPECT_STREQ(vk_winbox_getmenuitem(file, 3), "----------------");
  EXPECT_STREQ(vk_winbox_getmenuitem(file, 5), "----------------");
  EXPECT_STREQ(vk_winbox_getmenuitem(file, 6), "ABCDEFGHIJKLMNOP");
  EXPECT_STREQ(vk_winbox_getmenuheading(menu, 2)->name, "Heading-of-20-");
  // A null menu, and a menu without headings.
  EXPECT_EQ(vk_winbox_getmenu(nullptr, "File", "Open"), -1);
  vk_twinboxmenu *empty = vk_winbox_createmenu();
  EXPECT_EQ(vk_winbox_getmenu(empty, "", ""), -1);
  vk_winbox_freemenu(empty);
  vk_winbox_addmenu(nullptr, "File", "Open");
  vk_winbox_freemenu(nullptr);
}

TEST_F(WinboxMenuTest, AHeadingHoldsAtMost255Items) {
  for (int i = 1; i <= 255; i++) vk_winbox_addmenu(menu, "Many", ("item" + std::to_string(i)).c_str());
  EXPECT_EQ(vk_winbox_getmenu(menu, "Many", "item255"), 255);
  vk_winbox_addmenu(menu, "Many", "item256");
  EXPECT_EQ(vk_winbox_getmenu(menu, "Many", "item256"), -1);
  EXPECT_EQ(vk_winbox_getmenuheading(menu, 0)->nbitem, 255);
  int colour = 0;
  EXPECT_EQ(lastline(&colour).rfind("vk_winbox_addmenu() error:", 0), 0u) << lastline(nullptr);
  EXPECT_EQ(colour, 0x8000);
  // An item the heading has is still no change, and says nothing.
  vk_winbox_addmenu(menu, "Many", "item3");
  vk_winbox_addmenu(menu, "Other", "first");
  EXPECT_EQ(vk_winbox_getmenu(menu, "Other", "first"), 257);
}

TEST_F(WinboxMenuTest, PanelDrawing) {
  for (const char *item : {"Open", "----------------", "Recent>", "Quit"}) vk_winbox_addmenu(menu, "File", item);
  const vk_twinboxmenuheading *h = vk_winbox_getmenuheading(menu, 0);
  const int x = 100, y = 50, w = vk_winbox_menupanelsizex(), ph = vk_winbox_menupanelsizey(h);
  EXPECT_EQ(w, 14 * fw() + 20);
  EXPECT_EQ(ph, 4 * fh() + 20);
  click(0, 0, 0);  // the pointer off the panel: no highlight
  vk_winbox_drawmenupanel(h, x, y);
  // The panel and its shadow cover (x, y) .. (x + w + 5, y + ph + 5) and nothing else.
  for (int py = y - 2; py < y + ph + 9; py++)
    for (int px = x - 2; px < x + w + 9; px++) {
      const bool panel = px >= x && px < x + w && py >= y && py < y + ph;
      const bool shadow = px >= x + 6 && px < x + w + 6 && py >= y + 6 && py < y + ph + 6;
      if (!panel && !shadow) {
        ASSERT_EQ(at(px, py), kback) << px << ", " << py;
      } else {
        ASSERT_NE(at(px, py), kback) << px << ", " << py;
      }
    }
  // The separator row: two etched lines 14 fw + 2 wide at the row's top + fw / 2.
  const int top = y + 10 + fh();
  for (int px = x + 9; px < x + 9 + 14 * fw() + 2; px++) {
    ASSERT_EQ(at(px, top + fw() / 2), 0x4208) << px;
    ASSERT_EQ(at(px, top + fw() / 2 + 1), 0xc618) << px;
  }
  // The ">" of "Recent>" stands after the 6 characters of the shortened text, the text before.
  const int row = y + 10 + 2 * fh(), gx = x + 10 + 6 * fw();
  int ink = 0, past = 0;
  for (int py = row; py < row + fh(); py++) {
    for (int px = gx; px < gx + fw(); px++) ink += at(px, py) != at(x + 3, py);
    for (int px = gx + fw(); px < gx + 3 * fw(); px++) past += at(px, py) != at(x + 3, py);
  }
  EXPECT_GT(ink, 0);
  EXPECT_EQ(past, 0);
  // Nothing without the toolkit.
  fill(kback);
  vk_winbox_uninstall();
  vk_winbox_drawmenupanel(h, x, y);
  EXPECT_EQ(at(x + 1, y + 1), kback);
  ASSERT_EQ(vk_winbox_install(), 0);
}

TEST_F(WinboxMenuTest, LoopsEndAtOnceWithoutAWindow) {
  vk_winbox_addmenu(menu, "File", "Open");
  vk_winbox_addmenu(menu, "Edit", "Copy");
  click(110, 70, 1);
  const std::vector<uint16_t> before = screen();
  EXPECT_EQ(vk_winbox_rollmenu(menu, 256, 100, 50), 0);
  EXPECT_EQ(vk_winbox_rollmenu(menu, -1, 100, 50), 0);
  EXPECT_EQ(vk_winbox_rollmenu(menu, 2 * 256, 100, 50), 0);
  EXPECT_EQ(vk_winbox_rollmenu(nullptr, 0, 100, 50), 0);
  EXPECT_EQ(vk_winbox_rollchildmenu(menu, 5 * 256, menu, 0), 0);
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(vk_winbox_menu(menu), -1);
  EXPECT_EQ(vk_winbox_menu(nullptr), -1);
}

TEST_F(WinboxMenuTest, BarDrawingAndPass) {
  vk_bitmap_free(vk_winbox_state.mainmenu);  // the built-in strip gives way to a known one
  vk_winbox_state.mainmenu = skin(40, 18, 0x001f);
  const char *names[] = {"File", "Edit", "View", "Tools", "Help"};
  for (const char *n : names) vk_winbox_addmenu(menu, n, "item");
  vk_winbox_state.menubarfirst = 7;  // past the headings: back to 0
  vk_winbox_drawmenu(menu);
  EXPECT_EQ(vk_winbox_state.menubarfirst, 0);
  EXPECT_EQ(vk_winbox_state.menubarvisible, (640 - 40) / (7 * fw()));
  for (int px : {0, 19, 20, 300, 619, 620, 639}) EXPECT_EQ(at(px, 17), 0x001f) << px;
  EXPECT_EQ(at(5, 18), kback);
  // The first heading's name, shadowed, centred in its cell.
  int ink = 0;
  const int cell = 20 + ((7 * fw()) >> 1) - ((4 * fw()) >> 1);
  for (int py = 4; py < 4 + fh(); py++)
    for (int px = cell; px < cell + 4 * fw(); px++) ink += at(px, py) != 0x001f;
  EXPECT_GT(ink, 0);

  // The pass: no press, or a press below the bar, gives -1 and changes nothing.
  click(630, 5, 0);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  click(630, fh() + 3, 1);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  EXPECT_EQ(vk_winbox_state.menubarfirst, 0);
  // The scroll end advances the first heading, back to 0 when it reaches the visible count.
  vk_winbox_state.menubarvisible = 2;
  click(630, 5, 1);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  EXPECT_EQ(vk_winbox_state.menubarfirst, 1);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  EXPECT_EQ(vk_winbox_state.menubarfirst, 0);
  // The system button runs the hook (none yet: nothing happens).
  click(5, 5, 1);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  static int calls;
  calls = 0;
  vk_winbox_menusystemdialoghook = [] { calls++; };
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  EXPECT_EQ(calls, 1);
  // A heading opens no drop-down without a window: -1, and the pass ends.
  click(20 + 3, 5, 1);
  EXPECT_EQ(vk_winbox_menudynamic(menu), -1);
  EXPECT_EQ(vk_winbox_menudynamic(nullptr), -1);
}

}  // namespace
