// A toolkit window's event passes in the engine's "gdi" window, driven by an input script (one
// pointer step at every flush) as a table: the close box, title and right-button drags, both
// position locks, the widgets' interactions, a menu strip's item code and a middle click; each
// row's window killed gives back the screen it was opened over. Then passes at rest draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "driver/vk_inputtest.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"
#include "vk_inputscript.h"

namespace {

using vk_inputscript::step;

// The script moves the pointer by one pixel across at every other step, so that a loop waiting for
// a move always sees one. These rows need the pointer exactly where they put it: each step is set
// one pixel back across, and a step at rest is moved by one pixel down instead where a waiting
// loop needs a move (marked by rest()).
constexpr int kwiggle = 1 << 20;
std::vector<step> exact(std::vector<step> steps) {
  for (size_t i = 0; i < steps.size(); i++) {
    steps[i].x -= int((i + 1) & 1);
    if (steps[i].y >= kwiggle) steps[i].y -= kwiggle - 1;
  }
  return steps;
}

// n steps at rest, one pixel down at every other one, the last one down (a press follows at the
// place itself).
std::vector<step> rest(int x, int y, int n = 3) {
  std::vector<step> s;
  for (int k = 0; k < n; k++) s.push_back({x, (n - 1 - k) % 2 == 0 ? y + kwiggle : y, 0, false});
  return s;
}

std::vector<step> click(int x, int y, int button = SDL_BUTTON_LEFT) {
  return vk_inputscript::join({rest(x, y), {{x, y, button, true}, {x, y, button, false}}, rest(x, y, 1)});
}

// A click whose release ends a loop of frames that reads the pointer once more: the pointer stays
// still for that frame.
std::vector<step> clickheld(int x, int y) {
  return vk_inputscript::join({rest(x, y), {{x, y, SDL_BUTTON_LEFT, true}, {x, y, SDL_BUTTON_LEFT, false}},
                               {{x, y, 0, false}}, rest(x, y, 1)});
}

// A press at (x0, y0), the pointer carried to (x1, y1) in four moves, a release there.
std::vector<step> drag(int x0, int y0, int x1, int y1, int button) {
  std::vector<step> s = rest(x0, y0);
  s.push_back({x0, y0, button, true});
  for (int k = 1; k <= 4; k++) s.push_back({x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4, 0, false});
  s.push_back({x1, y1, 0, false});
  s.push_back({x1, y1, button, false});
  s.push_back({x1, y1, 0, false});
  s.push_back({x1, y1 + kwiggle, 0, false});
  return s;
}

class EventWindowTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_setmode(640, 480, 32, -1, "gdi");
    window = vk_driver_linuxgetwindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowInputFocus(window);
    vk_inputscript::attach(window);
    // A pattern that no drawing here makes by chance.
    uint16_t *p = static_cast<uint16_t *>(vk_screen_getbuffer());
    for (int i = 0; i < 640 * 480; i++) p[i] = uint16_t(i * 2654435761u >> 16);
    vk_screen_flush();
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_inputscript::detach();
    vk_winbox_uninstall();
    VkInputWindowTest::TearDown();
  }
  static std::vector<uint16_t> screen() {
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    return std::vector<uint16_t>(p, p + vk_screen_getsizex() * vk_screen_getsizey());
  }
  static vk_twbresource widget(int kind, int x, int y, int sx, int sy) {
    vk_twbresource r{};
    r.kind = kind;
    r.posx = x;
    r.posy = y;
    r.sizex = sx;
    r.sizey = sy;
    return r;
  }
  // A window of 300 by 200 at (100, 50) with the given widgets.
  static vk_twbwindow *open(const std::vector<vk_twbresource> &widgets, vk_twinboxmenu *menu, int flag) {
    vk_twbwindow *w = vk_winbox_windowcreate("Events", vk_winbox_windowcreatebitmap("e", 150, 99, nullptr), menu,
                                             flag, 100, 50);
    if (w != nullptr && !widgets.empty()) {
      w->nbresource = int(widgets.size());
      auto *array =
          static_cast<vk_twbresource *>(vk_mem_clearalloc(int(widgets.size() * sizeof(vk_twbresource)), VK_HERE));
      for (size_t k = 0; k < widgets.size(); k++) array[k] = widgets[k];
      w->resource = array;
    }
    return w;
  }
};

TEST_F(EventWindowTest, WaitingPassAsATable) {
  // The widgets' variables lie where 32-bit references reach.
  struct variables {
    int check, masked, spin, slide, smin, smax, cursor, inertia;
  };
  auto *v = static_cast<variables *>(vk_mem_clearalloc(sizeof(variables), VK_HERE));
  vk_twbresource box = widget(vk_wbressource_checkbox, 0, 0, 14, 14);
  box.comp = 5;
  box.valueref = &v->check;
  vk_twbresource maskbox = widget(vk_wbressource_checkbox, 20, 0, 14, 14);
  maskbox.mask = 4;
  maskbox.valueref = &v->masked;
  vk_twbresource spinner = widget(vk_wbressource_spinner, 40, 0, 16, 22);
  spinner.min = 0;
  spinner.max = 3;
  spinner.valueref = &v->spin;
  vk_twbresource slider = widget(vk_wbressource_slider, 60, 40, 64, 16);
  slider.min = 0;
  slider.max = 100;
  slider.valueref = &v->slide;
  vk_twbresource scroller = widget(vk_wbressource_vscroller, 200, 0, 22, 180);
  scroller.minref = &v->smin;
  scroller.maxref = &v->smax;
  scroller.comp = 8;
  scroller.valueref = &v->cursor;
  scroller.inertiaref = &v->inertia;
  const std::vector<vk_twbresource> widgets = {box, maskbox, spinner, slider, scroller};

  // Where things are, from a window opened once: the client area's origin, the title's height,
  // the close box, a menu strip's headings.
  vk_twbwindow *probe = open({}, nullptr, 0);
  ASSERT_NE(probe, nullptr);
  const int cx = vk_winbox_windowgetuserposx(probe), cy = vk_winbox_windowgetuserposy(probe);
  const int t = vk_winbox_windowgetheadsizey(probe), closex = 100 + vk_winbox_windowgetsizex(probe) - 4;
  vk_winbox_windowkill(probe);
  const int fw = vk_winbox_getfontsizex(vk_winboxfont_proportional0);
  const int fh = vk_winbox_getfontsizey(vk_winboxfont_proportional0);
  const int titley = 50 + t / 2;
  // Heading "B" (the second) of the strip and its third item on the dropped-down panel.
  const int headingx = cx + 5 + (7 * fw + 3), panely = 50 + t + fh + 4;
  // The drop-down's loop waits for moves: the script's own clicks, every step of which moves the
  // pointer, are given as they are (a pixel across does not change the item).
  const std::vector<step> pickb3 = vk_inputscript::join(
      {vk_inputscript::click(headingx + 5, 50 + t + fh / 2 + 1),
       vk_inputscript::click(headingx + 20, panely + 10 + 2 * fh + fh / 2)});

  const variables start = {0, 1, 3, 7, 0, 474, 100, 100};
  const int lock = vk_wbwindow_flaglockposx | vk_wbwindow_flaglockposy;  // 0x6
  const struct {
    const char *what;
    int flag;
    bool menu;
    std::vector<step> steps;
    int result, x, y;  // x, y: 7 where the pass leaves them
    int posx, posy;    // the window's place afterwards
    int variables::*variable;
    int from, to;
  } rows[] = {
      {"close box", 0, false, click(closex, 52), -1, 7, 7, 100, 50, nullptr, 0, 0},
      {"right click without a move", 0, false, click(cx + 10, cy + 12, SDL_BUTTON_RIGHT), 0, -2, -2, 100, 50,
       nullptr, 0, 0},
      {"title drag", 0, false, drag(250, titley, 280, titley + 20, SDL_BUTTON_LEFT), 0, -2, -2, 130, 70, nullptr, 0,
       0},
      {"right-button drag", 0, false, drag(cx + 50, cy + 60, cx + 10, cy + 85, SDL_BUTTON_RIGHT), 0, -2, -2, 60, 75,
       nullptr, 0, 0},
      {"flags 0x6: a right click is a click", lock, false, click(cx + 5, cy + 5, SDL_BUTTON_RIGHT), 0, 5, 5, 100, 50,
       &variables::check, 0, 0},
      {"flags 0x6: a title drag moves nothing", lock, false,
       drag(250, titley, 280, titley + 20, SDL_BUTTON_LEFT), 0, -1, -1, 100, 50, nullptr, 0, 0},
      {"check box 0 -> comp", 0, false, click(cx + 5, cy + 5), 0, 5, 5, 100, 50, &variables::check, 0, 5},
      {"check box comp -> 0", 0, false, click(cx + 5, cy + 5), 0, 5, 5, 100, 50, &variables::check, 5, 0},
      {"check box mask 4: 1 -> 5", 0, false, click(cx + 25, cy + 5), 0, 25, 5, 100, 50, &variables::masked, 1, 5},
      {"spinner upper half at max", 0, false, click(cx + 45, cy + 3), 0, 45, 3, 100, 50, &variables::spin, 3, 3},
      {"spinner lower half", 0, false, click(cx + 45, cy + 18), 0, 45, 18, 100, 50, &variables::spin, 3, 2},
      {"slider 32 pixels in: 50", 0, false, clickheld(cx + 92, cy + 45), 0, 92, 45, 100, 50, &variables::slide, 7, 50},
      {"slider at its start", 0, false, clickheld(cx + 60, cy + 45), 0, 60, 45, 100, 50, &variables::slide, 7, 0},
      {"scroller 5 below the top", 0, false, click(cx + 205, cy + 5), 0, 205, 5, 100, 50, &variables::cursor, 100,
       99},
      {"scroller 20 below the top", 0, false, click(cx + 205, cy + 20), 0, 205, 20, 100, 50, &variables::cursor, 100,
       92},
      {"scroller knob dragged past the track's end", 0, false,
       drag(cx + 205, cy + 90, cx + 205, cy + 149, SDL_BUTTON_LEFT), 0, 205, 149, 100, 50, &variables::cursor, 100,
       473},
      {"a middle click is no click", 0, false,
       vk_inputscript::join({rest(cx + 5, cy + 5),
                             {{cx + 5, cy + 5, SDL_BUTTON_MIDDLE, true},
                              {cx + 5, cy + 5 + kwiggle, SDL_BUTTON_MIDDLE, false},
                              {cx + 5, cy + 5, 0, false}},
                             click(cx + 25, cy + 5)}),
       0, 25, 5, 100, 50,
       &variables::masked, 1, 5},
      {"menu strip: heading 1, item 3 is 259", 0, true, pickb3, 259, -1, -1, 100, 50, nullptr, 0, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    *v = start;
    if (r.variable) v->*r.variable = r.from;
    vk_twinboxmenu *menu = nullptr;
    if (r.menu) {
      menu = vk_winbox_createmenu();
      vk_winbox_addmenu(menu, "A", "a1");
      for (const char *item : {"b1", "b2", "b3"}) vk_winbox_addmenu(menu, "B", item);
    }
    const std::vector<uint16_t> before = screen();
    vk_twbwindow *w = open(r.menu ? std::vector<vk_twbresource>{} : widgets, menu, r.flag);
    ASSERT_NE(w, nullptr);
    vk_winbox_windowdisplay(w);
    vk_inputscript::run(r.menu ? r.steps : exact(r.steps));
    int x = 7, y = 7;
    EXPECT_EQ(vk_winbox_windowtest(w, &x, &y), r.result);
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(vk_winbox_windowgetposx(w), r.posx);
    EXPECT_EQ(vk_winbox_windowgetposy(w), r.posy);
    // The row's variable as it ends, every other one as it started.
    for (int variables::*m : {&variables::check, &variables::masked, &variables::spin, &variables::slide,
                              &variables::smin, &variables::smax, &variables::cursor, &variables::inertia}) {
      if (m == r.variable) {
        EXPECT_EQ(v->*m, r.to);
      } else if (!(r.variable == &variables::cursor && m == &variables::inertia)) {
        EXPECT_EQ(v->*m, start.*m);
      }
    }
    // Only the pressed widget's hit flag is left set (none after a right click).
    for (int k = 0; k < w->nbresource; k++) {
      const bool hit = r.variable && r.flag == 0 && &(v->*r.variable) == w->resource[k].valueref;
      EXPECT_EQ(w->resource[k].used, hit ? 1 : 0) << "widget " << k;
    }
    vk_winbox_windowkill(w);
    if (menu) vk_winbox_freemenu(menu);
    // Wherever the window went, its kill gives back the screen it was opened over.
    EXPECT_TRUE(screen() == before);
  }
  vk_mem_dealloc(v, VK_HERE);
}

TEST_F(EventWindowTest, PassesAtRestDrawNothing) {
  auto *ref = static_cast<int *>(vk_mem_clearalloc(sizeof(int), VK_HERE));
  vk_twbresource box = widget(vk_wbressource_checkbox, 0, 0, 14, 14);
  box.comp = 5;
  box.valueref = ref;
  vk_twbwindow *w = open({box}, nullptr, 0);
  ASSERT_NE(w, nullptr);
  vk_winbox_windowdisplay(w);
  const int cx = vk_winbox_windowgetuserposx(w), cy = vk_winbox_windowgetuserposy(w);
  // The pointer crosses the window, over the title, the close box and the check box, with no
  // button, then a middle button is pressed and released over the check box: as a program runs
  // its window, a frame (an input read and a step of the script), then a dynamic pass.
  std::vector<step> steps;
  for (int k = 0; k < 12; k++) steps.push_back({100 + 25 * k, 50 + 15 * k, 0, false});
  steps = vk_inputscript::join({steps, click(cx + 5, cy + 5, SDL_BUTTON_MIDDLE), rest(cx + 5, cy + 5)});
  vk_inputscript::run(exact(steps));
  for (size_t pass = 0; pass < steps.size(); pass++) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    vk_screen_flush();
    vk_driver_readinput();
    const std::vector<uint16_t> shown = screen();
    int x = 7, y = 7;
    EXPECT_EQ(vk_winbox_windowtestdynamic(w, &x, &y), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_TRUE(screen() == shown);
  }
  EXPECT_EQ(*ref, 0);
  EXPECT_EQ(w->resource[0].used, 0);
  vk_winbox_windowkill(w);
  vk_mem_dealloc(ref, VK_HERE);
}

}  // namespace
