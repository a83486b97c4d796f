// The toolkit's dialogs in a "gdi" window on the virtual display, driven by an input script: one
// step (a pointer move, a button press or release, a wheel step) is given at every flush of the
// screen, so that each frame of a dialog's loop sees the next step whatever the machine's speed.
// Widget positions are read from a window laid out like the dialog's own (both are centred).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "driver/vk_inputtest.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

struct step {
  int x, y;
  int button;  // SDL button, 0 for none
  bool down;
  int wheel;
  int key = 0;  // a character typed (13: Enter, 8: Backspace)
};

// The script, given one step per flush; every step moves the pointer by one pixel more or less,
// so that the waiting event pass (which waits for a move or a press) always sees something.
std::vector<step> g_steps;
size_t g_next;
int g_extra;
SDL_Window *g_window;

void observer() {
  step s = {0, 0, 0, false, 0};
  if (g_next < g_steps.size()) {
    s = g_steps[g_next++];
  } else {
    // A dialog that outlives its script would wait for ever: it fails after 3000 more flushes or
    // 30 seconds, whichever comes first.
    static std::chrono::steady_clock::time_point since;
    if (g_extra++ == 0) since = std::chrono::steady_clock::now();
    if (g_extra > 3000 || std::chrono::steady_clock::now() - since > std::chrono::seconds(30)) {
      ADD_FAILURE() << "the dialog did not end with its input script";
      std::abort();
    }
    if (!g_steps.empty()) s = g_steps.back(), s.button = 0, s.wheel = 0;
  }
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(g_window, &wx, &wy);
  const int x = s.x + int((g_next + g_extra) & 1);
  SDL_WarpMouseGlobal(wx + x, wy + s.y);
  SDL_Event e;
  memset(&e, 0, sizeof e);
  if (s.button) {
    e.type = s.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(g_window);
    e.button.x = x;
    e.button.y = s.y;
    e.button.button = static_cast<Uint8>(s.button);
    e.button.state = s.down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  if (s.key == 13 || s.key == 8) {
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(g_window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = s.key == 13 ? SDL_SCANCODE_RETURN : SDL_SCANCODE_BACKSPACE;
    e.key.keysym.sym = s.key == 13 ? SDLK_RETURN : SDLK_BACKSPACE;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  } else if (s.key) {
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(g_window);
    e.text.text[0] = char(s.key);
    SDL_PushEvent(&e);
  }
  memset(&e, 0, sizeof e);
  if (s.wheel) {
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(g_window);
    e.wheel.y = s.wheel;
    SDL_PushEvent(&e);
  }
}

struct point {
  int x, y;
};

class DialogWindowTest : public VkInputWindowTest {
 protected:
  void SetUp() override {
    VkInputWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_setmode(800, 600, 32, -1, "gdi");
    window = g_window = vk_driver_linuxgetwindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowInputFocus(window);
    vk_screen_setflushobserver(observer);
    script({});
  }
  void TearDown() override {
    if (table == nullptr) return;
    vk_screen_setflushobserver(nullptr);
    vk_winbox_uninstall();
    VkInputWindowTest::TearDown();
  }
  // A new script starts with every button up (a dialog may end on a press, before its release).
  static void script(std::vector<step> steps) {
    for (int b : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
      SDL_Event e;
      memset(&e, 0, sizeof e);
      e.type = SDL_MOUSEBUTTONUP;
      e.button.windowID = SDL_GetWindowID(g_window);
      e.button.button = static_cast<Uint8>(b);
      e.button.state = SDL_RELEASED;
      SDL_PushEvent(&e);
    }
    g_steps = std::move(steps);
    g_next = 0;
    g_extra = 0;
  }
  // Steps: a move, a press and a release of button b at p.
  static std::vector<step> click(point p, int b = SDL_BUTTON_LEFT) {
    return {{p.x, p.y, 0, false, 0}, {p.x, p.y, b, true, 0}, {p.x, p.y, b, false, 0}, {p.x, p.y, 0, false, 0}};
  }
  // Steps: the characters of a text and Enter, typed at p.
  static std::vector<step> type(point p, const std::string &text) {
    std::vector<step> steps;
    for (char c : text) steps.push_back({p.x, p.y, 0, false, 0, c});
    steps.push_back({p.x, p.y, 0, false, 0, 13});
    steps.push_back({p.x, p.y, 0, false, 0, 0});
    return steps;
  }
  static std::vector<step> join(std::initializer_list<std::vector<step>> parts) {
    std::vector<step> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  // The screen places of a dialog's widgets: a centred window of the same client size with the
  // widgets made by lay; at(name, dx, dy) is a point inside the named widget.
  struct layout {
    vk_twbwindow *w;
    point at(const char *name, int dx, int dy) const {
      return {vk_winbox_windowgetrealposxressource(w, name) + dx, vk_winbox_windowgetrealposyressource(w, name) + dy};
    }
    point closebox() const { return {w->posx + vk_winbox_windowgetsizex(w) - 12, w->posy + 10}; }
    point client(int x, int y) const { return {vk_winbox_windowgetuserposx(w) + x, vk_winbox_windowgetuserposy(w) + y}; }
  };
  template <typename Lay>
  static layout place(const char *title, vk_tbitmap *bitmap, Lay lay, std::function<void(layout &)> use) {
    layout l = {vk_winbox_windowcreate(title, bitmap, nullptr, 0, -1, -1)};
    lay(l.w);
    use(l);
    vk_winbox_windowkill(l.w);
    return l;
  }
  static std::string lastline(int back = 0) {
    char text[vk_stringsize];
    vk_winbox_getconsolline(499 - back, text, nullptr);
    return text;
  }
};

// The rows of the list selector: row r of the box at (x + 20, y + 12 r + 8).
TEST_F(DialogWindowTest, ListSelectorSortsChoosesAndScrolls) {
  auto lay = [](vk_twbwindow *w) { vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 2, 160, 78, 0); };
  std::vector<step> steps;
  point row0{};
  place("List selector", vk_winbox_windowcreatebitmap("List selector", 174, 92, nullptr), lay,
        [&](layout &l) { row0 = l.at("Selector", 20, 8); });
  for (const char *t : {"c", "B", "a"}) vk_winbox_addselect(int(t[0]), t, 0);
  script(click({row0.x, row0.y + 12}));
  int index = 0;
  char result[vk_stringsize] = "old";
  EXPECT_EQ(vk_winbox_listselect(&index, result, -1, -1, vk_winbox_select_flagsort), 1);
  EXPECT_EQ(index, 'B');
  EXPECT_STREQ(result, "B");
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  // A wheel step down brings the first row to 4: row 0 is then entry 4.
  for (int i = 0; i < 40; i++) vk_winbox_addselect(i, ("e" + std::to_string(100 + i)).c_str(), 0);
  std::vector<step> wheel = {{row0.x, row0.y, 0, false, 0}, {row0.x, row0.y, 0, false, -1}};
  for (int i = 0; i < 12; i++) wheel.push_back({row0.x, row0.y, 0, false, 0});
  script(join({wheel, click(row0)}));
  EXPECT_EQ(vk_winbox_listselect(&index, result, -1, -1, 0), 4);
  EXPECT_STREQ(result, "e104");
  // The close box: -1, the list emptied, the index left as it was.
  vk_winbox_addselect(9, "x", 0);
  point close{};
  place("List selector", vk_winbox_windowcreatebitmap("List selector", 174, 92, nullptr), lay,
        [&](layout &l) { close = l.closebox(); });
  script(click(close));
  index = 77;
  EXPECT_EQ(vk_winbox_listselect(&index, result, -1, -1, 0), -1);
  EXPECT_EQ(index, 77);
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
}

TEST_F(DialogWindowTest, SelectorMiddleClickFillsTheInputAndSelectGivesIt) {
  point row0{}, select{};
  place("Selector", vk_winbox_windowcreatebitmap("Selector", 319, 200, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 8, 280, 168, 0);
          vk_winbox_windowcreatebuttonressource(w, "Select", "select", nullptr, 287, 187, 0, 0, 0);
        },
        [&](layout &l) {
          row0 = l.at("Selector", 20, 8);
          select = l.at("Select", 8, 6);
        });
  vk_winbox_addselect(5, "first", 0);
  vk_winbox_addselect(6, "second", 0);
  script(join({click({row0.x, row0.y + 12}, SDL_BUTTON_MIDDLE), click(select)}));
  int index = 33;
  char result[vk_stringsize] = "";
  EXPECT_EQ(vk_winbox_select("Pick", &index, result, -1, -1, 0), -1);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(result, "second");
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  // The video modes, sorted: choosing a row gives that mode's number.
  vk_screen_insertmode(800, 600, 16, vk_driver_screentypeopengl1, nullptr, nullptr, "opengl1");
  std::vector<std::string> rows;
  for (int i = 0; i < vk_screen_getnbmode(); i++)
    rows.push_back(std::to_string(vk_screen_getmodesizex(i)) + " * " + std::to_string(vk_screen_getmodesizey(i)) +
                   " * " + std::to_string(vk_screen_getmodebitpixel(i)) + " " + vk_screen_getmodedrivername(i));
  std::vector<std::string> sorted = rows;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
    return vk_str_cmpcase(a.c_str(), b.c_str()) < 0;
  });
  const int want = int(std::find(rows.begin(), rows.end(), "800 * 600 * 16 opengl1") - rows.begin());
  ASSERT_LT(want, int(rows.size()));
  const int row = int(std::find(sorted.begin(), sorted.end(), rows[want]) - sorted.begin());
  // Rows past the box are brought up by wheel steps of 4 rows.
  const int steps = row / 4;
  std::vector<step> wheel = {{row0.x, row0.y, 0, false, 0}};
  for (int i = 0; i < steps; i++) wheel.push_back({row0.x, row0.y, 0, false, -1});
  for (int i = 0; i < 16; i++) wheel.push_back({row0.x, row0.y, 0, false, 0});
  script(join({wheel, click({row0.x, row0.y + 12 * (row - 4 * steps)})}));
  EXPECT_EQ(vk_winbox_screenselect(-1, -1), want);
}

TEST_F(DialogWindowTest, TreeSelectorOpensThenChooses) {
  vk_twinboxtreeselect *t = vk_winbox_createtreeselect();
  vk_winbox_addtreeselect(t, 70, "A", -1);
  vk_winbox_addtreeselect(t, 71, "A1", 0);
  point row0{};
  place("List selector", vk_winbox_windowcreatebitmap("List selector", 174, 92, nullptr),
        [](vk_twbwindow *w) { vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 2, 160, 78, 0); },
        [&](layout &l) { row0 = l.at("Selector", 20, 8); });
  script(join({click(row0), click({row0.x, row0.y + 12})}));
  int index = 0;
  char result[vk_stringsize] = "";
  EXPECT_EQ(vk_winbox_treeselect(t, "Tree", &index, result, -1, -1), 1);
  EXPECT_EQ(index, 71);
  EXPECT_STREQ(result, "A1");
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 0), 1);
  script(click(row0, SDL_BUTTON_MIDDLE));
  EXPECT_EQ(vk_winbox_treeselect(t, "Tree", &index, result, -1, -1), 0);
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 0), 1);
  vk_winbox_closetreeselect(t);
}

// A press outside the picker's panel takes the colour under the pointer; inside it, none.
TEST_F(DialogWindowTest, ColourPickerTakesThePixelUnderAPressOutsideItsPanel) {
  point inside{}, close{};
  vk_tbitmap *picture = vk_bitmap_copy(vk_winbox_state.colorpck);
  place("Select color", picture, [](vk_twbwindow *) {},
        [&](layout &l) {
          inside = l.client(650, 262);
          close = l.closebox();
        });
  vk_screen_drawbox(4, 4, 12, 12, 255, 0x80, 0x80, 0x80, 0, 255, 255, 255, 255);
  ASSERT_EQ(vk_screen_getpixel16(8, 8), 0x8410);
  script(join({click(inside), click(close)}));
  int a = -20, r = 300, g = 128, b = 0;
  vk_winbox_selectcolor(&a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({0, 255, 128, 0}));
  script(join({click({8, 8}), click(close)}));
  vk_winbox_selectcolor(&a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({0, 132, 130, 132}));
}

TEST_F(DialogWindowTest, RequestAndModifyBoxes) {
  point ok{}, cancel{}, close{};
  place("Request", vk_winbox_windowcreatebitmap("Request", 295, 86, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 254, 74, 0, 0, 0);
          vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 74, 0, 0, 0);
        },
        [&](layout &l) {
          ok = l.at("Ok", 8, 6);
          cancel = l.at("Cancel", 8, 6);
          close = l.closebox();
        });
  struct requestcase {
    point p;
    int answer;
    const char *line;
  } requests[] = {{ok, 0, "Ok."}, {cancel, -1, "Cancel."}, {close, -1, "Cancel."}};
  for (const requestcase &c : requests) {
    script(click(c.p));
    EXPECT_EQ(vk_winbox_request("Question?", -1, -1), c.answer);
    EXPECT_EQ(lastline(), c.line);
    EXPECT_EQ(lastline(1), "Question?");
  }
  point mcancel{}, mclose{}, mok{};
  place("m", vk_winbox_windowcreatebitmap("m", 136, 26, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 3, 14, 0, 0, 0);
          vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 106, 14, 0, 0, 0);
        },
        [&](layout &l) {
          mok = l.at("Ok", 8, 6);
          mcancel = l.at("Cancel", 8, 6);
          mclose = l.closebox();
        });
  for (point p : {mok, mcancel, mclose}) {
    int value = 5;
    script(click(p));
    vk_winbox_modify("m", &value, 0, 9, -1, -1);
    EXPECT_EQ(value, 5);
  }
  // 5 edited to 7: closing and "Ok" keep 7, "Cancel" gives 5 back.
  point field{};
  place("m", vk_winbox_windowcreatebitmap("m", 136, 26, nullptr),
        [](vk_twbwindow *w) {
          int *v = static_cast<int *>(vk_mem_clearalloc(4, VK_HERE));
          vk_winbox_windowcreateintinputressource(w, "Value", "", 2, 2, 32, 0, 9, v, 0);
          vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 3, 14, 0, 0, 0);
          vk_mem_dealloc(v, VK_HERE);
        },
        [&](layout &l) { field = l.at("Value", 6, 5); });
  const struct {
    point end;
    int want;
  } edits[] = {{mclose, 7}, {mok, 7}, {mcancel, 5}};
  for (const auto &e : edits) {
    int value = 5;
    std::vector<step> edit = click(field);
    edit.push_back({field.x, field.y, 0, false, 0, 8});
    script(join({edit, type(field, "7"), click(e.end)}));
    vk_winbox_modify("m", &value, 0, 9, -1, -1);
    EXPECT_EQ(value, e.want);
  }
  // The text box: Cancel ends it with the text it started with.
  char text[vk_stringsize] = "start";
  place("s", vk_winbox_windowcreatebitmap("s", 264, 26, nullptr),
        [](vk_twbwindow *w) { vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 14, 0, 0, 0); },
        [&](layout &l) { mcancel = l.at("Cancel", 8, 6); });
  script(click(mcancel));
  vk_winbox_stringmodify("s", text, -1, -1);
  EXPECT_STREQ(text, "start");
}

TEST_F(DialogWindowTest, SystemDialogOkAndScreenCancelled) {
  point ok{}, screen{};
  place("Morvelan Vk", vk_winbox_windowcreatebitmap("Morvelan Vk", 256, 231, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatebuttonressource(w, "Ok", "  Ok  ", nullptr, 2, 219, 0, 0, 0);
          vk_winbox_windowcreatebuttonressource(w, "Screen", "Screen", nullptr, 37, 219, 0, 0, 0);
        },
        [&](layout &l) {
          ok = l.at("Ok", 8, 6);
          screen = l.at("Screen", 8, 6);
        });
  point selectorclose{};
  place("Selector", vk_winbox_windowcreatebitmap("Selector", 319, 200, nullptr), [](vk_twbwindow *) {},
        [&](layout &l) { selectorclose = l.closebox(); });
  script(join({click(screen), click(selectorclose), click(ok)}));
  vk_winbox_system();
  EXPECT_EQ(vk_screen_getsizex(), 800);
  EXPECT_EQ(vk_screen_getsizey(), 600);
  EXPECT_EQ(g_next, g_steps.size());
}

// The file selector on a directory made here: rows, buttons, check boxes, typed names and the
// boxes it opens.
TEST_F(DialogWindowTest, FileSelectorOnTheFileSystem) {
  namespace fs = std::filesystem;
  // The root sits alone in a directory of its own: the "parent" case lists that directory, which
  // must not depend on how many files the machine's temporary directory holds.
  const fs::path outer = fs::temp_directory_path() / ("vkfileselect" + std::to_string(getpid()));
  const fs::path root = outer / "root";
  fs::remove_all(outer);
  fs::create_directories(root / "sub");
  std::ofstream(root / "a.pim") << std::string(1023, 'a');
  std::ofstream(root / "b.txt") << "b";
  std::ofstream(root / "c.pim") << std::string(2048, 'c');
  char saved[vk_stringsize];
  vk_file_getcurrentdirectory(saved);
  std::map<std::string, point> at;
  point row0{}, input{}, boxok{}, boxname{}, requestok{};
  place("File selector", vk_winbox_windowcreatebitmap("File selector", 315, 190, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 13, 240, 144, 0);
          const struct {
            const char *name;
            int x, y;
          } buttons[] = {{"Select", 217, 177},     {"Cancel", 268, 177},      {"Parent", 260, 16},
                         {"Root", 260, 3},         {"Create dir", 260, 29},   {"Create file", 260, 42},
                         {"Delete", 260, 55},      {"XDelete", 260, 68}};
          for (const auto &b : buttons) vk_winbox_windowcreatebuttonressource(w, b.name, "  Select   ", nullptr, b.x, b.y, 0, 0, 0);
          vk_winbox_windowcreatewhiteboxressource(w, "Absolute", "", 256, 151, 4, 4, 0);
          vk_winbox_windowcreatewhiteboxressource(w, "Restore dir", "", 256, 144, 4, 4, 0);
          vk_winbox_windowcreatewhiteboxressource(w, "Input", "", 87, 160, 4, 4, 0);
        },
        [&](layout &l) {
          row0 = l.at("Selector", 20, 8);
          input = l.at("Input", 6, 5);
          for (const char *b : {"Select", "Cancel", "Parent", "Root", "Create dir", "Create file", "Delete", "XDelete"})
            at[b] = l.at(b, 8, 6);
          at["Absolute"] = l.at("Absolute", 4, 4);
          at["Restore dir"] = l.at("Restore dir", 4, 4);
        });
  place("Create file", vk_winbox_windowcreatebitmap("Create file", 264, 26, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatewhiteboxressource(w, "Name", "", 2, 2, 4, 4, 0);
          vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 14, 0, 0, 0);
        },
        [&](layout &l) {
          boxname = l.at("Name", 6, 5);
          boxok = l.at("Ok", 8, 6);
        });
  place("Request", vk_winbox_windowcreatebitmap("Request", 295, 86, nullptr),
        [](vk_twbwindow *w) { vk_winbox_windowcreatebuttonressource(w, "Ok", "Ok", nullptr, 2, 74, 0, 0, 0); },
        [&](layout &l) { requestok = l.at("Ok", 8, 6); });
  auto row = [&](int r) { return point{row0.x, row0.y + 12 * r}; };
  // A listing of up to 1536 lines shows itself in at most 12 frames: steps to wait them out.
  auto listed = [](point p) { return std::vector<step>(16, step{p.x, p.y, 0, false, 0}); };
  const std::vector<step> start = listed(row0);
  const std::string rootname = fs::canonical(root).string();
  // Rows with "pim": sub, a.pim, c.pim, then the volumes.
  struct filecase {
    const char *name;
    std::vector<step> steps;
    const char *start;  // the caller's name before
    std::string want;   // the name after
    int result;
    std::string cwd;  // the current directory after ("" : root)
  } cases[] = {
      {"a file row", join({start, click(row(1))}), "", "a.pim", 0, ""},
      {"cancel", join({start, click(at["Cancel"])}), "x", "", 0, ""},
      {"absolute", join({start, click(at["Absolute"]), click(row(2))}), "", rootname + "/c.pim", 2, ""},
      {"middle click and select", join({start, click(row(0), SDL_BUTTON_MIDDLE), click(at["Select"])}), "", "sub.pim", 0, ""},
      {"typed name", join({start, click(input), type(input, "typed.txt"), click(at["Select"])}), "", "typed.pim", 0, ""},
      {"a directory row, restored", join({start, click(at["Restore dir"]), click(row(0)), listed(row0), click(at["Cancel"])}), "", "", 0, ""},
      {"a directory row", join({start, click(row(0)), listed(row0), click(at["Cancel"])}), "", "", 0, "/sub"},
      {"create file", join({start, click(at["Create file"]), click(boxname), type(boxname, "new.pim"), click(boxok), listed(boxok), click(at["Cancel"])}), "", "", 0, ""},
      {"create dir", join({start, click(at["Create dir"]), click(boxname), type(boxname, "newdir"), click(boxok), listed(boxok), click(at["Cancel"])}), "", "", 0, ""},
      {"delete", join({start, click(at["Delete"]), click(requestok), listed(requestok), click(at["Cancel"])}), "b.txt", "", 0, ""},
      {"parent", join({start, click(at["Parent"]), listed(at["Parent"]), click(at["Cancel"])}), "", "", 0, ".."},
  };
  for (const filecase &c : cases) {
    ASSERT_EQ(vk_file_setcurrentdirectory(root.string().c_str()), 0);
    char name[vk_stringsize];
    vk_str_copy(name, c.start);
    script(c.steps);
    EXPECT_EQ(vk_winbox_fileselect("t", "pim,txt", name, -1, -1), c.result) << c.name;
    EXPECT_EQ(std::string(name), c.want) << c.name;
    // Every step was taken, but for the release and move after a press that ends the dialog.
    EXPECT_GE(g_next + 2, g_steps.size()) << c.name;
    char cwd[vk_stringsize];
    vk_file_getcurrentdirectory(cwd);
    const fs::path want = c.cwd == ".." ? fs::canonical(root).parent_path() : fs::path(rootname + c.cwd);
    EXPECT_EQ(fs::path(cwd).lexically_normal(), (want / "").lexically_normal()) << c.name;
  }
  vk_file_setcurrentdirectory(saved);
  EXPECT_EQ(fs::file_size(root / "new.pim"), 1u);
  EXPECT_TRUE(fs::is_directory(root / "newdir"));
  EXPECT_FALSE(fs::exists(root / "b.txt"));
  fs::remove_all(outer);
}

// The console window: a typed command is echoed as "> command" before what the terminal prints
// for it; Clear empties the lines' texts but keeps their colours and the command being typed;
// Close ends the window.
TEST_F(DialogWindowTest, ConsoleWindowRunsTypedCommandsAndClearKeepsColours) {
  point input{}, clear{}, close{};
  place("Winbox console", vk_winbox_windowcreatebitmap("Winbox console", 294, 195, nullptr),
        [](vk_twbwindow *w) {
          vk_winbox_windowcreatewhiteboxressource(w, "Consol", "", 2, 2, 280, 170, 0);
          vk_winbox_windowcreatebuttonressource(w, "Clear", "Clear", nullptr, 2, 183, 0, 0, 0);
          vk_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 267, 183, 0, 0, 0);
        },
        [&](layout &l) {
          input = l.at("Consol", 40, 100);
          clear = l.at("Clear", 8, 6);
          close = l.at("Close", 8, 6);
        });
  auto text = [](int line) {
    char t[vk_stringsize];
    vk_winbox_getconsolline(line, t, nullptr);
    return std::string(t);
  };
  auto colour = [](int line) {
    char t[vk_stringsize];
    int c = 0;
    vk_winbox_getconsolline(line, t, &c);
    return c;
  };
  vk_winbox_printconsol("red line");
  vk_winbox_setconsolline(499, "red line", 0xf800);
  script(join({type(input, "echo hi"), click(close)}));
  vk_winbox_consol(-1, -1);
  EXPECT_EQ(text(497), "red line");
  EXPECT_EQ(text(498), "> echo hi");
  EXPECT_EQ(text(499), "hi");
  // "ab" typed, Clear, then Enter: the texts are gone, the red line's colour and "ab" stay.
  std::vector<step> steps;
  for (char c : std::string("ab")) steps.push_back({input.x, input.y, 0, false, 0, c});
  steps.push_back({input.x, input.y, 0, false, 0, 0});
  std::vector<step> enter = {{input.x, input.y, 0, false, 0, 13}, {input.x, input.y, 0, false, 0, 0}};
  script(join({steps, click(clear), enter, click(close)}));
  vk_winbox_consol(-1, -1);
  for (int line = 0; line < 498; line++) EXPECT_EQ(text(line), "") << line;
  EXPECT_EQ(colour(495), 0xf800);
  EXPECT_EQ(text(498), "> ab");
  EXPECT_EQ(text(499), "Unknown command: ab");
}

}  // namespace
