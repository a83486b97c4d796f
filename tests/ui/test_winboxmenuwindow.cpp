// Window toolkit menus and the bit mask box in the engine's "gdi" window, driven by an input script
// (one pointer step at every flush): a drop-down's panel at its place, moved left at the right
// edge and to 0 on a narrow screen, a separator row chosen, the draw buffer under a closed
// drop-down as it was before; the screen menu bar's scroll end and a heading's item giving its
// code; the bit mask box's buttons, check boxes and close box as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "driver/vk_inputtest.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"
#include "vk_inputscript.h"

namespace {

using vk_inputscript::click;
using vk_inputscript::join;
using vk_inputscript::step;

class MenuWindowTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    mode(640, 480);
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_inputscript::detach();
    vk_winbox_uninstall();
    VkInputWindowTest::TearDown();
  }
  void mode(int sizex, int sizey) {
    // A size the window kind does not list is added to the modes.
    if (sizex < 320) vk_screen_insertmode(sizex, sizey, 32, vk_driver_screentypegdi, nullptr, nullptr, "gdi");
    vk_screen_setmode(sizex, sizey, 32, -1, "gdi");
    window = vk_driver_linuxgetwindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowInputFocus(window);
    vk_inputscript::attach(window);
    // A grey screen, so that the panel's shadow shows.
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    std::fill(p, p + vk_screen_getsizex() * vk_screen_getsizey(), uint16_t(0x8410));
    vk_screen_flush();
  }
  static std::vector<uint16_t> screen() {
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    return std::vector<uint16_t>(p, p + vk_screen_getsizex() * vk_screen_getsizey());
  }
  // The box around the pixels that differ between two pictures of the screen: x0, y0, x1, y1
  // (last included); x0 > x1 when none differ.
  static std::vector<int> changed(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b) {
    const int w = vk_screen_getsizex();
    std::vector<int> box = {INT_MAX, INT_MAX, -1, -1};
    for (size_t i = 0; i < a.size(); i++)
      if (a[i] != b[i]) {
        const int x = int(i % w), y = int(i / w);
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    return box;
  }
  static int fw() { return vk_winbox_getfontsizex(vk_winboxfont_proportional0); }
  static int fh() { return vk_winbox_getfontsizey(vk_winboxfont_proportional0); }
};

TEST_F(MenuWindowTest, DropDownsTakeScriptedClicks) {
  vk_twinboxmenu *m = vk_winbox_createmenu();
  for (const char *item : {"Open", "----------------", "Quit"}) vk_winbox_addmenu(m, "File", item);
  const int pw = 14 * fw() + 20, ph = 3 * fh() + 20;
  // Each row: the screen's width, where the drop-down is asked for and where it stands, the row
  // clicked (from 1) and what it gives. A panel that would reach the right edge moves left by
  // its size and shadow, to 0 where the screen is narrower than that.
  const struct {
    int screenx, x, y, placed, row, chosen;
  } rows[] = {
      {640, 100, 50, 100, 2, 2},  // the separator's row can be chosen
      {640, 100, 50, 100, 3, 3},
      {640, 630, 50, 640 - (pw + 6), 1, 1},
      {640, 640 - (pw + 6) - 1, 50, 640 - (pw + 6) - 1, 1, 1},  // one pixel short of the edge: kept
      {640, 640 - (pw + 6), 50, 640 - (pw + 6), 1, 1},  // touching the edge: moved to where it is
      {128, 50, 40, 0, 1, 1},
      {640, 100, 50, 100, 0, 0},  // a click above the rows
  };
  for (const auto &r : rows) {
    SCOPED_TRACE("screen " + std::to_string(r.screenx) + ", x " + std::to_string(r.x) + ", row " +
                 std::to_string(r.row));
    if (vk_screen_getsizex() != r.screenx) mode(r.screenx, 480);
    ASSERT_EQ(vk_screen_getsizex(), r.screenx);
    const std::vector<uint16_t> before = screen();
    std::vector<uint16_t> open;
    // The pointer waits on the panel's top border (no row is lit there) for a few frames, then
    // clicks the row: the panel is looked at on the last frame of the wait.
    const int bx = r.placed + 20, by = r.y + 4;
    const int cy = r.row > 0 ? r.y + 10 + (r.row - 1) * fh() + fh() / 2 : r.y + 5;
    const std::vector<step> wait(6, step{bx, by, 0, false});
    vk_inputscript::run(join({wait, click(r.placed + 20, cy)}), [&](size_t next) {
      if (next == wait.size()) open = screen();
    });
    EXPECT_EQ(vk_winbox_rollmenu(m, 0, r.x, r.y), r.chosen);
    // The panel and its shadow, and nothing else, while it was open.
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(changed(before, open), (std::vector<int>{r.placed, r.y, std::min(r.placed + pw + 5, r.screenx - 1),
                                                        r.y + ph + 5}));
    // Closed: the screen as it was.
    EXPECT_EQ(changed(before, screen()), (std::vector<int>{INT_MAX, INT_MAX, -1, -1}));
  }
  // No heading, or a negative code: 0 at once.
  vk_inputscript::run({});
  const std::vector<uint16_t> before = screen();
  EXPECT_EQ(vk_winbox_rollmenu(m, -1, 100, 50), 0);
  EXPECT_EQ(vk_winbox_rollmenu(m, 256, 100, 50), 0);
  EXPECT_EQ(screen(), before);
  vk_winbox_freemenu(m);
}

TEST_F(MenuWindowTest, BarScrollEndAndAnItemGiveItsCode) {
  vk_twinboxmenu *m = vk_winbox_createmenu();
  for (const char *h : {"A", "B", "C"}) vk_winbox_addmenu(m, h, h);
  vk_winbox_addmenu(m, "D", "d1");
  vk_winbox_addmenu(m, "D", "d2");
  const int mw = vk_winbox_state.mainmenu ? vk_winbox_state.mainmenu->sizex : 0, pitch = 7 * fw() + 3;
  const int scrollx = 640 - (mw >> 1) + 2;
  // Each row: the first heading shown before, the clicks on the scroll end, the cell and item
  // clicked, and the code. With "C" first (two scrolls, or set by the program), "D" stands in
  // cell 1 and its item 1 is 3 x 256 + 1.
  const struct {
    int first, scrolls, cell, item, code;
  } rows[] = {
      {0, 2, 1, 1, 769},
      {2, 0, 1, 1, 769},
      {2, 0, 1, 2, 770},
      {0, 0, 3, 1, 769},
      {1, 0, 0, 1, 257},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE("first " + std::to_string(r.first) + ", scrolls " + std::to_string(r.scrolls) + ", cell " +
                 std::to_string(r.cell));
    vk_winbox_state.menubarfirst = r.first;
    vk_winbox_drawmenu(m);
    std::vector<step> steps;
    for (int i = 0; i < r.scrolls; i++) steps = join({steps, click(scrollx, 5)});
    const int cellx = (mw >> 1) + r.cell * pitch;
    steps = join({steps, click(cellx + 10, 5), click(cellx + 20, 18 + 10 + (r.item - 1) * fh() + fh() / 2)});
    vk_inputscript::run(steps);
    // As a program runs the bar: a frame (the input read and a step of the script), then a pass;
    // a press counts in the pass after the frame that read it.
    int code = -1;
    for (int pass = 0; pass < 40 && code == -1; pass++) {
      vk_screen_flush();
      vk_driver_readinput();
      code = vk_winbox_menu(m);
    }
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(vk_winbox_state.menubarfirst, (r.first + r.scrolls) % vk_winbox_state.menubarvisible);
  }
  vk_winbox_freemenu(m);
}

TEST_F(MenuWindowTest, BitMaskBoxAsATable) {
  // The box's place: a centred window of the same client size (130 by 101 layout units).
  vk_twbwindow *w = vk_winbox_windowcreate("Bits", vk_winbox_windowcreatebitmap("Bits", 130, 101, nullptr), nullptr,
                                           0, -1, -1);
  ASSERT_NE(w, nullptr);
  const int ox = vk_winbox_windowgetuserposx(w), oy = vk_winbox_windowgetuserposy(w);
  const int closex = w->posx + vk_winbox_windowgetsizex(w) - 12, closey = w->posy + 10;
  vk_winbox_windowkill(w);
  auto button = [&](int lx) { return click(ox + 2 * lx + 5, oy + 2 * 89 + 5); };
  auto bit = [&](int b) { return click(ox + 2 * (2 + 32 * (b % 4)) + 5, oy + 2 * (2 + 10 * (b / 4)) + 5); };
  const std::vector<step> ok = button(1), cancel = button(100), none = button(22), all = button(45),
                          invert = button(64), closebox = click(closex, closey);
  const struct {
    const char *what;
    int start;
    std::vector<step> steps;
    int result;
  } rows[] = {
      {"Invert", 5, join({invert, ok}), -6},
      {"All", 5, join({all, ok}), -1},
      {"None", 5, join({none, ok}), 0},
      {"bit 31 alone", 0, join({bit(31), ok}), INT_MIN},
      {"bits 1 and 4 toggled", 5, join({bit(1), bit(4), ok}), 5 ^ 2 ^ 16},
      {"Cancel ends with the starting value", 5, join({all, cancel}), 5},
      {"the close box keeps the edits", 5, join({bit(1), closebox}), 7},
  };
  // A check box's cell on the screen.
  auto cell = [&](int b) {
    std::vector<uint16_t> c;
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    const int x = ox + 2 * (2 + 32 * (b % 4)), y = oy + 2 * (2 + 10 * (b / 4));
    for (int j = 0; j < 14; j++)
      for (int i = 0; i < 14; i++) c.push_back(p[(y + j) * vk_screen_getsizex() + x + i]);
    return c;
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::vector<uint16_t>> first;  // cells 0..3 at the first flush
    vk_inputscript::run(r.steps, [&](size_t next) {
      if (next == 0)
        for (int b = 0; b < 4; b++) first.push_back(cell(b));
    });
    int value = r.start;
    vk_winbox_idmodify("Bits", &value, -1, -1);
    EXPECT_EQ(value, r.result);
    // The starting value's bits as shown: 5 lights "00" and "02", not "01" and "03".
    ASSERT_EQ(first.size(), 4u);
    for (int b = 1; b < 4; b++)
      EXPECT_EQ(first[b] == first[0], ((r.start >> b) & 1) == (r.start & 1)) << "bit " << b;
  }
}

}  // namespace
