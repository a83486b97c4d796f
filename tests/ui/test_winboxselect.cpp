// The toolkit's lists and dialogs in console mode: the select list and its sort, the rows of a
// tree and the acts on a chosen entry as a table, the text-list and tree views against a model of
// their drawing and hit rule, the square editor's cases, the gauges, the file selector's
// extension rule and lines against a model of the directory, every dialog ending at once without
// a window, bad input, and a random run of list, tree and view calls under the sanitizers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_stringarray.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxwidget.h"

namespace fs = std::filesystem;

namespace {

// Runs the toolkit on a 640 by 480 console screen of 16 bits, with no window behind it. The
// helpers feed pointer state in directly and read the result back as rows, console lines or
// pixels, so a test can compare the toolkit's output with an expected table or a model it draws
// itself.
class WinboxSelectTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    vk_stringarray_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    // The mode has to be registered before it can be set, and the sizes and the name "console"
    // must match in both calls. The buffer check after them matters because screen() and
    // clearscreen() use the pointer without testing it.
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    vk_mouse_setclipping(0, 639, 0, 479, 0, 0);
  }
  // Trees are closed while the toolkit is still installed, then the modules go down before the
  // base class. A test that uninstalls the toolkit itself must install it again before it ends, so
  // that this teardown meets the state SetUp left.
  void TearDown() override {
    for (vk_twinboxtreeselect *t : trees) vk_winbox_closetreeselect(t);
    vk_winbox_uninstall();
    vk_stringarray_uninstall();
    vk_mouse_uninstall();
    VkEngineTest::TearDown();
  }
  // The pointer is recorded even if the creation failed, so a null can sit in the vector; closing
  // null is allowed. A test that closes such a tree itself must also take it out of the vector, or
  // TearDown closes it twice.
  vk_twinboxtreeselect *tree() {
    trees.push_back(vk_winbox_createtreeselect());
    return trees.back();
  }
  // The lambda captures nothing so that it can convert to a plain function pointer; the vector
  // reaches it through the user argument instead.
  static std::vector<std::string> rows(vk_twinboxtreeselect *t) {
    std::vector<std::string> r;
    vk_winbox_treerows(
        t, [](void *user, int, const char *text) { static_cast<std::vector<std::string> *>(user)->push_back(text); },
        &r);
    return r;
  }
  static std::string line(int n) {
    char text[vk_stringsize];
    vk_winbox_getconsolline(n, text, nullptr);
    return text;
  }
  // Sets the position and all three buttons on each call, so no button stays down from an earlier
  // case. The buttons are numbers and not flags: the tests pass 0 to 3, where 1 is a fresh press
  // and 2 a button still held.
  static void mouse(int x, int y, int left, int middle = 0, int right = 0) {
    vk_mouse_setposx(0, x);
    vk_mouse_setposy(0, y);
    vk_mouse_setleftbutton(0, left);
    vk_mouse_setmiddlebutton(0, middle);
    vk_mouse_setrightbutton(0, right);
  }
  // Returns a copy, so that later drawing can't change a frame already taken. It reads the buffer
  // as unbroken rows of 16-bit pixels, which fits the mode set in SetUp.
  static std::vector<uint16_t> screen() {
    const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
    return std::vector<uint16_t>(p, p + vk_screen_getsizex() * vk_screen_getsizey());
  }
  // Filling the bytes with 0xff gives pixels of 0xffff, a background that differs from the colours
  // 0 and 0xf800 the tests draw with. The factor 2 is the bytes per pixel.
  static void clearscreen() { memset(vk_screen_getbuffer(), 0xff, size_t(vk_screen_getsizex()) * vk_screen_getsizey() * 2); }
  // The trees TearDown has to close; one made by another call than tree() must be pushed here by
  // hand.
  std::vector<vk_twinboxtreeselect *> trees;
};

TEST_F(WinboxSelectTest, SelectListKeepsNumbersAndSortsWithLettersFoldedDown) {
  // The number stored with each text is the code of its first letter, which makes it easy to tell
  // from the entry's position in the list.
  for (const char *t : {"c", "B", "a", "Ab", "_a", "b"}) vk_winbox_addselect(int(t[0]), t, 0x1234);
  EXPECT_EQ(vk_winbox_getnbselect(), 6);
  int index = -5, colour = -5;
  char text[vk_stringsize];
  vk_winbox_getselect(1, &index, text, &colour);
  EXPECT_EQ(index, 'B');
  EXPECT_STREQ(text, "B");
  EXPECT_EQ(colour, 0x1234);
  // One step outside each end of the six entries. The outputs still hold 'B', "B" and 0x1234 from
  // the good read, so a call that left them untouched would fail here.
  for (int bad : {-1, 6}) {
    vk_winbox_getselect(bad, &index, text, &colour);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(colour, 0);
  }
  // As sorted(key=bytes.lower), stable: "_" (0x5f) sorts before the letters, "B" before "b".
  vk_winbox_sortselect();
  const char *want[] = {"_a", "a", "Ab", "B", "b", "c"};
  // The num field is the position at which the entry was added and travels with it through the
  // sort: "_a" was added fifth, so it carries 4, and "c" was first, so it carries 0. Folding up
  // instead of down would put "_" (0x5f) after the letters, since "Z" is 0x5a.
  const int nums[] = {4, 2, 3, 1, 5, 0};
  for (int i = 0; i < 6; i++) {
    EXPECT_STREQ(vk_winbox_getselectentry(i)->text, want[i]) << i;
    EXPECT_EQ(vk_winbox_getselectentry(i)->num, nums[i]) << i;
  }
  vk_winbox_freeselect();
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  // The two readers differ on a missing entry: this one answers null, while vk_winbox_getselect
  // writes zeros and an empty text.
  EXPECT_EQ(vk_winbox_getselectentry(0), nullptr);
}

// The tree A (0), A1 (1), B (2), B1 (3): rows after each act.
TEST_F(WinboxSelectTest, TreeRowsAndActs) {
  vk_twinboxtreeselect *t = tree();
  ASSERT_NE(t, nullptr);
  // The call answers the entry's position in the tree, and that position is what later calls pass
  // as parent, with -1 for the top level. The second argument, 10 to 13 here, is the caller's own
  // number and plays no part in the links.
  EXPECT_EQ(vk_winbox_addtreeselect(t, 10, "A", -1), 0);
  EXPECT_EQ(vk_winbox_addtreeselect(t, 11, "A1", 0), 1);
  EXPECT_EQ(vk_winbox_addtreeselect(t, 12, "B", -1), 2);
  EXPECT_EQ(vk_winbox_addtreeselect(t, 13, "B1", 2), 3);
  // A parent that does not exist adds nothing and answers the last entry's number.
  EXPECT_EQ(vk_winbox_addtreeselect(t, 14, "X", 9), 3);
  EXPECT_EQ(vk_winbox_getnbtreeselect(t), 4);
  // One act and the rows expected after it. A row is two spaces per level, then a two-character
  // mark: "+ " for closed, "- " for open, blanks for an entry with no children. So "    A1" is one
  // level of indent and a blank mark.
  struct step {
    int row;       // the row chosen (-1: none, the rows only)
    bool middle;   // chosen with the middle button
    int result;    // what the act answers
    std::vector<std::string> rows;
  } steps[] = {
      {-1, false, 0, {"+ A", "+ B"}},
      {0, false, -1, {"- A", "    A1", "+ B"}},            // opens A; B moves to row 2
      {2, false, -1, {"- A", "    A1", "- B", "    B1"}},   // opens B
      {1, false, 1, {"- A", "    A1", "- B", "    B1"}},    // A1 has no children: chosen
      {0, true, 0, {"- A", "    A1", "- B", "    B1"}},     // the middle button chooses A
      {0, false, -1, {"+ A", "- B", "    B1"}},            // closes A
  };
  // The steps build on each other, and a row number counts the rows visible before the act. With A
  // open the rows are A, A1 and B, so row 2 stands for entry 2; with A closed, B would be row 1.
  for (const step &s : steps) {
    if (s.row >= 0) {
      EXPECT_EQ(vk_winbox_treeact(t, vk_winbox_treerowentry(t, s.row), s.middle), s.result) << s.row;
    }
    EXPECT_EQ(rows(t), s.rows) << "after row " << s.row;
  }
  // The last step leaves three rows, A, B and B1, so row 3 is the first one past the end. The -1
  // it gives can be handed straight to the act, which then does nothing and answers -1 too.
  EXPECT_EQ(vk_winbox_treerowentry(t, 3), -1);
  EXPECT_EQ(vk_winbox_treeact(t, -1, false), -1);
  // Fields, with 5 stored as 1 and the out-of-range numbers as 0 or null.
  vk_winbox_settreeselectstate(t, 1, 5);
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 1), 1);
  vk_winbox_settreeselectcolor(t, 3, 0xf800);
  vk_winbox_settreeselectid(t, 3, 77);
  // Entry 4 does not exist. The 77 read back from entry 3 below shows that the write was dropped
  // and not moved to the last entry.
  vk_winbox_settreeselectid(t, 4, 99);
  EXPECT_EQ(vk_winbox_gettreeselectcolor(t, 3), 0xf800);
  EXPECT_EQ(vk_winbox_gettreeselectid(t, 3), 77);
  // The index is the caller's number given when the entry was added and the id is a separate
  // field: setting the id to 77 leaves the index at 13.
  EXPECT_EQ(vk_winbox_gettreeselectindex(t, 3), 13);
  EXPECT_EQ(vk_winbox_gettreeselectlevel(t, 3), 1);
  EXPECT_STREQ(vk_winbox_gettreeselecttext(t, 3), "B1");
  for (int bad : {-1, 4}) {
    EXPECT_EQ(vk_winbox_gettreeselectindex(t, bad), 0);
    EXPECT_EQ(vk_winbox_gettreeselectlevel(t, bad), 0);
    EXPECT_EQ(vk_winbox_gettreeselectstate(t, bad), 0);
    EXPECT_EQ(vk_winbox_gettreeselectid(t, bad), 0);
    EXPECT_EQ(vk_winbox_gettreeselecttext(t, bad), nullptr);
  }
  // Null lists.
  EXPECT_EQ(vk_winbox_addtreeselect(nullptr, 0, "x", -1), -1);
  EXPECT_EQ(vk_winbox_getnbtreeselect(nullptr), 0);
  EXPECT_EQ(vk_winbox_gettreeselecttext(nullptr, 0), nullptr);
  vk_winbox_settreeselectstate(nullptr, 0, 1);
  vk_winbox_closetreeselect(nullptr);
  EXPECT_EQ(vk_winbox_treerows(nullptr, nullptr, nullptr), 0);
}

TEST_F(WinboxSelectTest, ClosingClosesDescendantsAndALateChildFollowsArrayOrder) {
  vk_twinboxtreeselect *t = tree();
  vk_winbox_addtreeselect(t, 0, "A", -1);     // 0
  vk_winbox_addtreeselect(t, 0, "A1", 0);     // 1
  vk_winbox_addtreeselect(t, 0, "A1a", 1);    // 2
  vk_winbox_addtreeselect(t, 0, "B", -1);     // 3
  vk_winbox_settreeselectstate(t, 0, 1);
  vk_winbox_settreeselectstate(t, 1, 1);
  // A1a sits at level 2, so its text starts after four spaces of indent and two of blank mark. B
  // has no child yet and shows a blank mark as well.
  EXPECT_EQ(rows(t), (std::vector<std::string>{"- A", "  - A1", "      A1a", "  B"}));
  EXPECT_EQ(vk_winbox_treeact(t, 0, false), -1);
  // Closing A also reset the state of A1. That is why opening A again shows "+ A1" with A1a
  // hidden, and not the subtree as it was before.
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 1), 0);
  EXPECT_EQ(vk_winbox_treeact(t, 0, false), -1);
  EXPECT_EQ(rows(t), (std::vector<std::string>{"- A", "  + A1", "  B"}));
  // A child of A added after B shows under B, the entry before it, which is closed: hidden.
  EXPECT_EQ(vk_winbox_addtreeselect(t, 0, "late", 0), 4);
  // B gains a "+" though the new entry names A as its parent: the display goes by the order of the
  // entries and their levels, and a level 1 entry now follows B.
  EXPECT_EQ(rows(t), (std::vector<std::string>{"- A", "  + A1", "+ B"}));
  vk_winbox_settreeselectstate(t, 3, 1);
  EXPECT_EQ(rows(t), (std::vector<std::string>{"- A", "  + A1", "- B", "    late"}));
}

// A document's declarations as a tree: the headings at the top, the names under them.
TEST_F(WinboxSelectTest, DeclarationTreeOfADocument) {
  vk_twbtexteditor *d = vk_winbox_texteditornew();
  for (const char *l : {"const RED,1", "dim counter", "declarepimfunction void,run"})
    vk_winbox_texteditorinsertline(d, l, -1, -1, -1);
  vk_twinboxtreeselect *t = vk_winbox_texteditorcreatetreeselect(d);
  ASSERT_NE(t, nullptr);
  // This tree was made by the editor and not by tree(), so it is handed to the fixture for
  // closing. It is closed only in TearDown, after the document has been freed, so it must not
  // depend on the document.
  trees.push_back(t);
  EXPECT_EQ(rows(t), (std::vector<std::string>{"+ Document const", "+ Document variable", "+ Document function"}));
  // The act takes an entry number, not a row. Entry 0 is the heading of the constants, 1 is the
  // name hidden under it and 2 is the heading of the variables, which is shown as row 1; the
  // counter is therefore entry 3.
  vk_winbox_treeact(t, 2, false);
  EXPECT_EQ(rows(t), (std::vector<std::string>{"+ Document const", "- Document variable", "    counter", "+ Document function"}));
  EXPECT_EQ(vk_winbox_gettreeselectindex(t, 3), 3);
  vk_winbox_texteditorfree(d);
}

TEST_F(WinboxSelectTest, NoTreeWithoutTheToolkit) {
  vk_winbox_uninstall();
  EXPECT_EQ(vk_winbox_createtreeselect(), nullptr);
  // Puts the toolkit back so that TearDown has something to uninstall.
  ASSERT_EQ(vk_winbox_install(), 0);
}

// A text list widget of 176 by 36 pixels: three rows of 21 characters.
TEST_F(WinboxSelectTest, TextListDrawsAndHitsLikeItsModel) {
  vk_twbwindow *w = vk_winbox_windowcreate("v", vk_winbox_windowcreatebitmap("v", 200, 100, nullptr), nullptr, 0, 20, 20);
  ASSERT_NE(w, nullptr);
  // The sizes are given in client units, and the widget covers twice as many screen pixels plus 4:
  // 86 becomes 176 and 16 becomes 36, as the two checks below confirm.
  vk_winbox_windowcreatewhiteboxressource(w, "List", "", 10, 10, 86, 16, 0);
  EXPECT_EQ(vk_winbox_windowgetsizexressource(w, "List"), 176);
  EXPECT_EQ(vk_winbox_windowgetsizeyressource(w, "List"), 36);
  // The widget's corner in screen pixels. The model's drawing and the pointer positions below are
  // both offsets from it.
  const int X = vk_winbox_windowgetrealposxressource(w, "List"), Y = vk_winbox_windowgetrealposyressource(w, "List");
  vk_tstringarray *list = vk_stringarray_new();
  vk_stringarray_usehashlist(list, 0);
  const std::vector<std::string> texts = {"abcdefghijklmnopqrstuvwxyz", "short", "0123456789012345678901234", "four"};
  for (const std::string &s : texts) vk_stringarray_insertstring(list, s.c_str());
  struct drawcase {
    int scrollx, scrolly;
  } cases[] = {{0, 0}, {3, 1}, {6, 0}, {0, 3}, {-4, -2}, {0, 9}};
  for (const drawcase &c : cases) {
    // The widget draws on a cleared screen and is copied, then the model draws on a screen cleared
    // again. Comparing whole screens also catches pixels the widget would put outside its own
    // area.
    clearscreen();
    vk_winbox_windowdisplaytextlist(w, "List", list, c.scrollx, c.scrolly);
    const std::vector<uint16_t> got = screen();
    clearscreen();
    const int sx = std::max(c.scrollx, 0), sy = std::max(c.scrolly, 0);
    for (int k = 0; k < 3 && sy + k < int(texts.size()); k++) {
      const std::string &t = texts[sy + k];
      // A text that ends before the scroll column draws nothing. The test is also needed because
      // substr throws when its start lies beyond the end of the string.
      if (int(t.size()) <= sx) continue;
      vk_winbox_printfont(t.substr(sx, 21).c_str(), X + 8, Y + 2 + 12 * k, vk_winboxfont_medium0, 0);
    }
    EXPECT_TRUE(got == screen()) << "scroll " << c.scrollx << ", " << c.scrolly;
  }
  // The row is (dy - 2) / 12 plus the scroll: 37 gives row 2, 38 falls below the third row, and 20
  // scrolled by 2 gives entry 3. Across, 8 to 183 hit. At 26 scrolled by 3 the sum is 5, past the
  // four texts, so -1. Only a button value of 1 counts; a held button, 2, hits nothing.
  struct hitcase {
    int dx, dy, left, middle, right, scrolly, want;
  } hits[] = {
      {8, 9, 1, 0, 0, 0, 0},   {8, 14, 1, 0, 0, 0, 1},    {8, 37, 1, 0, 0, 0, 2},  {8, 38, 1, 0, 0, 0, -1},
      {7, 9, 1, 0, 0, 0, -1},  {183, 9, 1, 0, 0, 0, 0},   {184, 9, 1, 0, 0, 0, -1}, {8, 9, 2, 0, 0, 0, -1},
      {8, 9, 0, 1, 0, 0, 0},   {8, 9, 0, 0, 1, 1, 1},     {8, 20, 1, 0, 0, 2, 3},  {8, 26, 1, 0, 0, 3, -1},
      {8, 9, 1, 0, 0, -5, 0},
  };
  for (const hitcase &h : hits) {
    mouse(X + h.dx, Y + h.dy, h.left, h.middle, h.right);
    EXPECT_EQ(vk_winbox_windowmanagetextlist(w, "List", list, 0, h.scrolly), h.want) << h.dx << ", " << h.dy;
  }
  // A missing widget draws nothing and hits nothing; null arguments do nothing.
  clearscreen();
  const std::vector<uint16_t> blank = screen();
  vk_winbox_windowdisplaytextlist(w, "Nothing", list, 0, 0);
  vk_winbox_windowdisplaytextlist(nullptr, "List", list, 0, 0);
  vk_winbox_windowdisplaytextlist(w, "List", nullptr, 0, 0);
  EXPECT_TRUE(blank == screen());
  mouse(X + 8, Y + 9, 1);
  EXPECT_EQ(vk_winbox_windowmanagetextlist(w, "Nothing", list, 0, 0), -1);
  EXPECT_EQ(vk_winbox_windowmanagetextlist(w, "List", nullptr, 0, 0), -1);
  // The tree view: rows into the list, a left click toggles, the middle one chooses.
  vk_twinboxtreeselect *t = tree();
  vk_winbox_addtreeselect(t, 0, "A", -1);
  vk_winbox_addtreeselect(t, 0, "A1", 0);
  vk_winbox_addtreeselect(t, 0, "A", -1);
  vk_winbox_windowdisplaytree(w, "List", t, list, 0, 0);
  // The list held four texts before, so the count of 2 shows that the display replaces the
  // contents with the tree's visible rows and does not append to them.
  ASSERT_EQ(vk_stringarray_getnbstring(list), 2);
  EXPECT_STREQ(vk_stringarray_getstring(list, 1), "  A");
  mouse(X + 8, Y + 9, 1);
  EXPECT_EQ(vk_winbox_windowmanagetree(w, "List", t, list, 0, 0), -1);
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 0), 1);
  // Row 1 was the second A when the list was last displayed, but the click above has opened the
  // first one. The answer 1, entry A1, shows that the hit is resolved against the tree's current
  // state and not the old display.
  mouse(X + 8, Y + 14, 0, 0, 1);
  EXPECT_EQ(vk_winbox_windowmanagetree(w, "List", t, list, 0, 0), 1);
  mouse(X + 8, Y + 9, 0, 1);
  EXPECT_EQ(vk_winbox_windowmanagetree(w, "List", t, list, 0, 0), 0);
  // Still open: choosing with the middle button does not toggle the entry.
  EXPECT_EQ(vk_winbox_gettreeselectstate(t, 0), 1);
  EXPECT_EQ(vk_winbox_windowmanagetree(w, "List", nullptr, list, 0, 0), -1);
  vk_stringarray_free(list);
  vk_winbox_windowkill(w);
}

// The flag names the handle being dragged, and 0 means none. The cases use 1 top left, 3 top
// right, 5 centre, 8 bottom middle and 9 bottom right. A press with button 1 picks the handle,
// later calls drag it, and button 0 drops it.
TEST_F(WinboxSelectTest, SquareEditorCases) {
  // The pointer and left button fed to one call, then the five values expected once it returns.
  struct manage {
    int x, y, button;
    int posx, posy, sizex, sizey, flag;  // after the call
  };
  // Starting values and the calls made on them. Dragging the centre puts it under the pointer:
  // 200, 200 less half of 50 by 40 gives 175, 180. Dragging the top left keeps the opposite corner
  // still: 96, 96 gives 54 by 44, ending at 150, 140 as before. In the overlap case the height
  // would be 6 and is raised to the least size, 16.
  struct scenario {
    const char *name;
    int posx, posy, sizex, sizey, flag;
    std::vector<manage> calls;
  } scenarios[] = {
      {"move by the centre", 100, 100, 50, 40, 0, {{125, 120, 1, 100, 100, 50, 40, 5}, {200, 200, 2, 175, 180, 50, 40, 5}, {210, 200, 3, 185, 180, 50, 40, 5}, {0, 0, 0, 185, 180, 50, 40, 0}}},
      {"top left within 4", 100, 100, 50, 40, 0, {{96, 96, 1, 96, 96, 54, 44, 1}}},
      {"nothing at 5", 100, 100, 50, 40, 0, {{95, 95, 1, 100, 100, 50, 40, 0}, {90, 90, 2, 100, 100, 50, 40, 0}}},
      {"bottom right past the corner", 100, 100, 50, 40, 0, {{150, 140, 1, 100, 100, 50, 40, 9}, {20, 30, 2, 100, 100, 16, 16, 9}}},
      {"overlap takes the first", 100, 100, 50, 8, 0, {{100, 102, 1, 100, 102, 50, 16, 1}}},
      {"bad flag", 100, 100, 50, 40, 12, {{0, 0, 2, 100, 100, 50, 40, 0}}},
      {"top right", 100, 100, 50, 40, 0, {{150, 100, 1, 100, 100, 50, 40, 3}, {160, 90, 2, 100, 90, 60, 50, 3}}},
      {"bottom middle", 100, 100, 50, 40, 0, {{125, 140, 1, 100, 100, 50, 40, 8}, {0, 150, 2, 100, 100, 50, 50, 8}}},
  };
  for (const scenario &s : scenarios) {
    // These five variables carry the drag from one call to the next, so they are set once per
    // scenario and not per call. A flag of 12, outside the range, is reset to 0 even with the
    // button held.
    int posx = s.posx, posy = s.posy, sizex = s.sizex, sizey = s.sizey, flag = s.flag;
    for (const manage &m : s.calls) {
      mouse(m.x, m.y, m.button);
      vk_winbox_squareeditormanage(&posx, &posy, &sizex, &sizey, &flag);
      EXPECT_EQ(std::vector<int>({posx, posy, sizex, sizey, flag}),
                std::vector<int>({m.posx, m.posy, m.sizex, m.sizey, m.flag}))
          << s.name;
    }
  }
  // Drawn in red 248, 0, 0: the outline and the nine handle squares.
  clearscreen();
  vk_winbox_squareeditordisplay(100, 100, 50, 40, 0xf800);
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  auto at = [&](int x, int y) { return p[y * 640 + x]; };
  // Four probes: a point on the top edge, the outer corner of the top left handle, the corner of
  // the centre handle at 125 - 4, 120 - 4, and a point 5 left of the centre that must keep the
  // background.
  EXPECT_EQ(at(110, 100), 0xf800);
  EXPECT_EQ(at(96, 96), 0xf800);
  EXPECT_EQ(at(121, 116), 0xf800);
  EXPECT_EQ(at(120, 120), 0xffff);
  vk_winbox_squareeditormanage(nullptr, nullptr, nullptr, nullptr, nullptr);
  // The largest int as both position and size, in the middle of a bottom right drag, where a plain
  // sum of the two would overflow. No result is checked; the calls only have to return cleanly.
  int big = 0x7fffffff, flag = 9, y = 0, sx = 0x7fffffff, sy = 5;
  mouse(0, 0, 2);
  vk_winbox_squareeditormanage(&big, &y, &sx, &sy, &flag);
  vk_winbox_squareeditordisplay(big, y, sx, sy, 0);
}

TEST_F(WinboxSelectTest, GaugesAndExtensions) {
  // The length grows as the first argument falls below the second: equal values give 0, half gives
  // 250 and zero gives the full 500. A total of 0 answers 0 and must not divide.
  EXPECT_EQ(vk_winbox_gaugelength(4194304 - 1048576, 4194304), 126);
  EXPECT_EQ(vk_winbox_gaugelength(1000, 2000), 250);
  EXPECT_EQ(vk_winbox_gaugelength(0, 2000), 500);
  EXPECT_EQ(vk_winbox_gaugelength(2000, 2000), 0);
  EXPECT_EQ(vk_winbox_gaugelength(10, 0), 0);
  // Only a dot in the last path part starts an extension, so "dir.d/name" gets one added, and only
  // the last dot counts in "a.b.txt". An extension that already matches in another case is left as
  // typed, and a bare trailing dot is completed.
  const struct {
    const char *name, *extension, *want;
  } cases[] = {
      {"name", "pim", "name.pim"},          {"name.txt", "pim", "name.pim"},      {"a.b.txt", "pim", "a.b.pim"},
      {"dir.d/name", "pim", "dir.d/name.pim"}, {"/x/y.Pim", "pim", "/x/y.Pim"},  {"c:w\\z.q", "pex", "c:w\\z.pex"},
      {"trail.", "pim", "trail.pim"},
  };
  for (const auto &c : cases) {
    // The name is edited in place and may grow, so each literal is first copied into a full-size
    // buffer.
    char name[vk_stringsize];
    vk_str_copy(name, c.name);
    vk_winbox_fileselectextension(name, c.extension);
    EXPECT_STREQ(name, c.want) << c.name;
  }
  // A name of 511 characters has to keep that length: the extension must not push the text past
  // the end of the buffer.
  char longname[vk_stringsize];
  memset(longname, 'n', 511);
  longname[511] = 0;
  vk_winbox_fileselectextension(longname, "pim");
  EXPECT_EQ(vk_str_getsize(longname), 511);
}

// Without a window no input can come: every dialog ends at once as if closed.
TEST_F(WinboxSelectTest, DialogsEndAtOnceInConsoleMode) {
  char result[vk_stringsize] = "start";
  int index = 42;
  vk_winbox_addselect(3, "one", 0);
  EXPECT_EQ(vk_winbox_listselect(&index, result, -1, -1, 1), -1);
  // Ending without a choice leaves the index alone but empties the text, and the entries are freed
  // as well. The list must therefore be filled again before each dialog that needs it.
  EXPECT_EQ(index, 42);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  EXPECT_EQ(vk_winbox_listselect(&index, result, -1, -1, 0), -1);
  vk_winbox_addselect(3, "one", 0);
  vk_str_copy(result, "typed");
  EXPECT_EQ(vk_winbox_select("t", &index, result, -1, -1, 0), -1);
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  vk_twinboxtreeselect *t = tree();
  EXPECT_EQ(vk_winbox_treeselect(t, "t", &index, result, 0, 0), -1);
  vk_winbox_addtreeselect(t, 0, "A", -1);
  // Entries that an earlier caller left in the shared select list must not survive the tree
  // dialog, which is why the count is 0 afterwards.
  vk_winbox_addselect(0, "left over", 0);
  EXPECT_EQ(vk_winbox_treeselect(t, "t", &index, result, 0, 0), -1);
  EXPECT_EQ(vk_winbox_getnbselect(), 0);
  EXPECT_EQ(vk_winbox_treeselect(nullptr, "t", &index, result, 0, 0), -1);
  EXPECT_EQ(vk_winbox_screenselect(-1, -1), -1);
  // The components are brought into 0 to 255 even though no colour is chosen: -20 becomes 0 and
  // 300 becomes 255, while 128 and 0 stay.
  int a = -20, r = 300, g = 128, b = 0;
  vk_winbox_selectcolor(&a, &r, &g, &b);
  EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({0, 255, 128, 0}));
  vk_winbox_selectcolor(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(vk_winbox_request("Hello", -1, -1), 0);
  // Without a window the request leaves its message on the console, followed by the text of its
  // button on the last line read here.
  EXPECT_EQ(line(498), "Hello");
  EXPECT_EQ(line(499), "Ok.");
  int value = 5;
  vk_winbox_modify("m", &value, 0, 9, -1, -1);
  EXPECT_EQ(value, 5);
  vk_winbox_modify("m", nullptr, 0, 9, -1, -1);
  float f = 2.5f;
  vk_winbox_floatmodify("f", &f, 0, 9, -1, -1);
  EXPECT_EQ(f, 2.5f);
  // The edit dialogs keep the caller's text when they end unanswered, unlike the list and file
  // selectors, which empty it.
  vk_str_copy(result, "keep");
  vk_winbox_stringmodify("s", result, -1, -1);
  EXPECT_STREQ(result, "keep");
  vk_winbox_passwordmodify("p", result, -1, -1);
  EXPECT_STREQ(result, "keep");
  vk_winbox_stringmodify("s", nullptr, -1, -1);
  vk_str_copy(result, "name");
  EXPECT_EQ(vk_winbox_fileselect("x", "pim,pex", result, 0, 0), 0);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(vk_winbox_fileselect("x", "pim", nullptr, 0, 0), 0);
  vk_winbox_system();
  int dummy = 1;
  // The pointer leads to an int and not to a field, so it may only be passed through and compared.
  // The calls have to give back the very pointer they were given without looking behind it.
  vk_tfield *field = reinterpret_cast<vk_tfield *>(&dummy);
  EXPECT_EQ(vk_winbox_field(field, "f", nullptr, 0, 0), field);
  EXPECT_EQ(vk_winbox_passthrough(field, "f", 0, 0, 0), field);
  EXPECT_EQ(vk_field_nop(field, "f"), 0);
}

// The frame a console-mode dialog draws before it ends: the screen at its last flush.
std::vector<uint16_t> g_flushed;
// The observer is called without a user pointer, so the frame goes into a global. Each flush
// overwrites the one before, which leaves the last.
void keepframe() {
  const uint16_t *p = static_cast<const uint16_t *>(vk_screen_getbuffer());
  g_flushed.assign(p, p + vk_screen_getsizex() * vk_screen_getsizey());
}

// The list selector and the file selector highlight the row under the pointer across their box
// and no further: the frame with the pointer on the first row differs from the frame with the
// pointer away only inside that row's span (and where the pointer's cursor is drawn), and the
// screen is as it was once the dialog ended.
TEST_F(WinboxSelectTest, HighlightedRowStaysInsideTheBox) {
  const fs::path root = fs::temp_directory_path() / ("vkhighlight" + std::to_string(getpid()));
  fs::create_directories(root / "sub");
  std::ofstream(root / "a.pim") << "x";
  const fs::path before = fs::current_path();
  ASSERT_EQ(vk_file_setcurrentdirectory(root.string().c_str()), 0);
  // The geometry repeats what each dialog uses for its own window, so it has to follow any change
  // made there. The span is twice the box's width in client units: 160 gives 320 and 240 gives
  // 480.
  const struct {
    const char *title;
    int sizex, sizey;            // the client bitmap
    int boxx, boxy, boxw, boxh;  // the "Selector" box
    int span;                    // the highlight's last pixel from the box's screen x
    std::function<void()> run;
  } dialogs[] = {
      {"List selector", 174, 92, 2, 2, 160, 78, 320,
       [] {
         // The dialog frees the select list when it ends, and each dialog runs twice here, so the
         // entries are added inside the run.
         for (const char *t : {"one", "two", "three"}) vk_winbox_addselect(0, t, 0);
         int index = 0;
         char result[vk_stringsize];
         vk_winbox_listselect(&index, result, -1, -1, 0);
       }},
      {"File selector", 315, 190, 2, 13, 240, 144, 480,
       [] {
         char name[vk_stringsize] = "";
         vk_winbox_fileselect("Files", "pim", name, -1, -1);
       }},
  };
  for (const auto &d : dialogs) {
    SCOPED_TRACE(d.title);
    // A twin of the dialog's window, with the same title, size and placement, made only to learn
    // where the box lands on the screen. It is killed before any frame is taken.
    vk_twbwindow *twin = vk_winbox_windowcreate(
        d.title, vk_winbox_windowcreatebitmap(d.title, d.sizex, d.sizey, nullptr), nullptr, 0, -1, -1);
    ASSERT_NE(twin, nullptr);
    vk_winbox_windowcreatewhiteboxressource(twin, "Selector", "", d.boxx, d.boxy, d.boxw, d.boxh, 0);
    const int bx = vk_winbox_windowgetrealposxressource(twin, "Selector");
    const int by = vk_winbox_windowgetrealposyressource(twin, "Selector");
    vk_winbox_windowkill(twin);
    clearscreen();
    // The blank screen each dialog must leave behind. Inside the loop this name hides the path
    // declared above it, which is used again after the loop.
    const std::vector<uint16_t> before = screen();
    // Pixels within 32 of a pointer place may hold its cursor.
    auto nearpointer = [](int x, int y, int px, int py) {
      return x >= px - 32 && x < px + 32 && y >= py - 32 && y < py + 32;
    };
    // Runs the dialog once with the pointer at px, py and no button down, and returns its last
    // flushed frame. The global is emptied first, so a dialog that never flushed gives an empty
    // frame and not the previous one.
    auto frame = [&](int px, int py) {
      clearscreen();
      mouse(px, py, 0);
      g_flushed.clear();
      vk_screen_setflushobserver(keepframe);
      d.run();
      vk_screen_setflushobserver(nullptr);
      EXPECT_EQ(screen(), before) << "the screen after the dialog ended";
      return g_flushed;
    };
    const std::vector<uint16_t> away = frame(2, 2), over = frame(bx + 10, by + 8);
    ASSERT_EQ(away.size(), over.size());
    // Two empty frames would compare as equal, so it is checked that a flush took place at all.
    ASSERT_FALSE(away.empty());
    const int sx = vk_screen_getsizex();
    int inside = 0, outside = 0;
    for (int y = 0; y < vk_screen_getsizey(); y++)
      for (int x = 0; x < sx; x++) {
        if (away[y * sx + x] == over[y * sx + x] || nearpointer(x, y, 2, 2) || nearpointer(x, y, bx + 10, by + 8))
          continue;
        // The first row is 12 pixels high, by + 3 to by + 14. Pixels near the pointer were skipped
        // above, so the highlight must show from bx + 42 onwards to be counted as inside.
        if (x >= bx + 3 && x <= bx + d.span && y >= by + 3 && y <= by + 14)
          inside++;
        else
          outside++;
      }
    EXPECT_GT(inside, 0) << "the highlight was not drawn";
    EXPECT_EQ(outside, 0) << "pixels changed past the highlighted row";
  }
  // The directory the test started in (on Windows the file module's text of it lacks the drive).
  fs::current_path(before);
  fs::remove_all(root);
}

TEST_F(WinboxSelectTest, ScreenSelectorRowsStayWithoutTheToolkit) {
  // With the toolkit gone the selector still fills the select list but does not free it, which
  // lets the test read the lines it made.
  vk_winbox_uninstall();
  vk_screen_insertmode(800, 600, 16, vk_driver_screentypeconsole, nullptr, nullptr, "opengl1");
  EXPECT_EQ(vk_winbox_screenselect(-1, -1), -1);
  ASSERT_EQ(vk_winbox_getnbselect(), vk_screen_getnbmode());
  int found = -1;
  for (int i = 0; i < vk_winbox_getnbselect(); i++) {
    char text[vk_stringsize];
    vk_winbox_getselect(i, nullptr, text, nullptr);
    if (std::string(text) == "800 * 600 * 16 opengl1") found = i;
  }
  ASSERT_GE(found, 0);
  // The position of a line in the list is also the mode's number, so the line found must describe
  // the mode of that number.
  EXPECT_EQ(vk_screen_getmodesizex(found), 800);
  EXPECT_STREQ(vk_screen_getmodedrivername(found), "opengl1");
  // The selector left its entries in place, so they are freed here before the toolkit is installed
  // again.
  vk_winbox_freeselect();
  ASSERT_EQ(vk_winbox_install(), 0);
}

// The lines of a directory made here against a model written from the file system itself.
TEST_F(WinboxSelectTest, FileLinesEqualTheirModel) {
  if (system("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
  const fs::path root = fs::temp_directory_path() / ("vkfilelines" + std::to_string(getpid()));
  fs::remove_all(root);
  // The nested directory must not appear in the lines, as only one level is listed.
  fs::create_directories(root / "Zeta" / "inner");
  fs::create_directories(root / "alpha");
  fs::create_directories(root / "_under");
  // Makes a file of exactly the given size, since the size in Ko is part of the line compared.
  auto file = [&](const std::string &name, size_t size) { std::ofstream(root / name) << std::string(size, 'x'); };
  file("empty.pim", 0);
  // Sizes on both sides of the rounding: 1023 bytes show as 0 Ko and 2048 as 2, because the
  // division drops the rest. The upper-case extension must still match "pim".
  file("k1023.PIM", 1023);
  file("k2048.pim", 2048);
  file("Ab.pim", 5);
  file("_a.pim", 5);
  file("ab.txt", 5);
  // Equal to "Ab.pim" once folded, so the raw bytes decide and "AB.pim" comes first. The two are
  // separate files only where the file system tells case apart.
  file("AB.pim", 5);
  // At 74 characters the name runs past column 51, where the tag normally starts, so a single
  // space separates the two.
  file(std::string(70, 'L') + ".pim", 3000);
  // The link is expected among the directories, because the model's is_dir() follows links.
  fs::create_directory_symlink(root / "alpha", root / "linkdir");
  for (int i = 0; i < 17; i++) file("f" + std::to_string(i) + ".dat", size_t(i) * 700);
  char saved[vk_stringsize];
  vk_file_getcurrentdirectory(saved);
  for (const char *extension : {"pim", "*"}) {
    ASSERT_EQ(vk_file_setcurrentdirectory(root.string().c_str()), 0) << root;
    std::vector<std::string> got;
    std::vector<int> colours;
    // The callback has a single user pointer, so the two vectors travel together in this struct.
    struct sink {
      std::vector<std::string> *lines;
      std::vector<int> *colours;
    } s = {&got, &colours};
    const int n = vk_winbox_filelines(
        extension,
        [](void *user, const char *text, int colour) {
          static_cast<sink *>(user)->lines->push_back(text);
          static_cast<sink *>(user)->colours->push_back(colour);
        },
        &s);
    EXPECT_EQ(n, int(got.size()));
    vk_file_setcurrentdirectory(saved);
    // The quoted 'EOF' keeps the shell from expanding anything in the script. The model sorts
    // directories, files and volumes separately, each by the folded name and then the raw one, and
    // prints the colour before the text. Mount points are unescaped because the mounts table
    // writes a space as \040.
    const std::string model = "python3 - '" + root.string() + "' '" + extension + "' <<'EOF'\n" + R"(
import os, sys
root, ext = sys.argv[1], sys.argv[2]
key = lambda n: (n.encode().lower(), n.encode())
dirs, files = [], []
for e in os.scandir(root):
    (dirs if e.is_dir() else files).append(e.name)
def extension(n):
    return n.rsplit('.', 1)[1] if '.' in n else ''
files = [f for f in files if ext == '*' or extension(f).lower() == ext.lower()]
vols = [l.split()[1].encode().decode('unicode_escape') for l in open('/proc/self/mounts')]
def pad(n, tag):
    return n + ' ' * max(1, 51 - len(n)) + tag
out = [(pad(d, 'Directory'), 0x8400) for d in sorted(dirs, key=key)]
out += [(pad(f, str(os.stat(os.path.join(root, f)).st_size // 1024) + ' Ko'), 0) for f in sorted(files, key=key)]
out += [(pad(v, 'Volume'), 0x8000) for v in sorted(vols, key=key)]
for text, colour in out:
    print('%d %s' % (colour, text))
EOF
)";
    FILE *pipe = popen(model.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> want;
    std::vector<int> wantcolours;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
      std::string l = buffer;
      if (!l.empty() && l.back() == '\n') l.pop_back();
      // Only the first space separates the colour from the text; the padding that follows belongs
      // to the line and is compared too.
      const size_t space = l.find(' ');
      wantcolours.push_back(std::stoi(l.substr(0, space)));
      want.push_back(l.substr(space + 1));
    }
    // A script that failed would only look like a short list, so its exit code is checked before
    // the lines are.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(got, want) << extension;
    EXPECT_EQ(colours, wantcolours) << extension;
  }
  fs::remove_all(root);
}

// The current directory removed under the selector: its listing holds the volumes alone, and the
// dialog (console mode) ends at once with an empty name.
TEST_F(WinboxSelectTest, VanishedDirectoryListsTheVolumesOnly) {
  const fs::path root = fs::temp_directory_path() / ("vkvanished" + std::to_string(getpid()));
  fs::create_directories(root / "sub");
  std::ofstream(root / "a.pim") << "x";
  char saved[vk_stringsize];
  vk_file_getcurrentdirectory(saved);
  ASSERT_EQ(vk_file_setcurrentdirectory(root.string().c_str()), 0) << root;
  std::error_code error;
  // The form with an error code doesn't throw where the system refuses to remove a directory in
  // use; the check after it then skips the test.
  fs::remove_all(root, error);
  if (fs::exists(root)) {
    vk_file_setcurrentdirectory(saved);
    fs::remove_all(root, error);
    GTEST_SKIP() << "the system keeps a current directory";
  }
  std::vector<std::string> got;
  const int n = vk_winbox_filelines(
      "*", [](void *user, const char *text, int) { static_cast<std::vector<std::string> *>(user)->push_back(text); },
      &got);
  EXPECT_EQ(n, int(got.size()));
  EXPECT_FALSE(got.empty());
  // The last six characters are the tag, so no directory or file line can be among them.
  for (const std::string &l : got) EXPECT_EQ(l.substr(l.size() - 6), "Volume") << l;
  char name[vk_stringsize] = "kept";
  vk_winbox_fileselect("Files", "pim", name, -1, -1);
  EXPECT_STREQ(name, "");
  vk_file_setcurrentdirectory(saved);
}

// Random list, tree and view calls, out-of-range numbers and buttons included.
TEST_F(WinboxSelectTest, RandomCallsStaySound) {
  // The fixed seed makes a failing run repeatable with the same standard library; another
  // library's distribution may draw other numbers.
  std::mt19937 rng(71);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  vk_twbwindow *w = vk_winbox_windowcreate("v", vk_winbox_windowcreatebitmap("v", 200, 100, nullptr), nullptr, 0, 0, 0);
  vk_winbox_windowcreatewhiteboxressource(w, "List", "", 2, 2, 150, 60, 0);
  vk_tstringarray *list = vk_stringarray_new();
  vk_twinboxtreeselect *t = tree();
  const int rounds = vk_test_fuzzrounds(100000);
  std::string text;
  for (int i = 0; i < rounds; i++) {
    // Seven rounds in eight use an empty text, the others up to 600 copies of one printable
    // character, longer than the 511-character name tested above.
    text.assign(size_t(pick(0, 600)) * (pick(0, 7) == 0), char(pick(32, 126)));
    // Reaches three numbers below the first entry and three from the count upwards, so both kinds
    // of bad number turn up often.
    const int n = pick(-3, vk_winbox_getnbtreeselect(t) + 2);
    switch (pick(0, 11)) {
      case 0:
        // The cap keeps the tree small enough for a long run. The parent may be -2 or the count
        // itself, neither of which is an entry.
        if (vk_winbox_getnbtreeselect(t) < 100) vk_winbox_addtreeselect(t, i, text.c_str(), pick(-2, vk_winbox_getnbtreeselect(t)));
        break;
      case 1: vk_winbox_settreeselectstate(t, n, pick(-1, 5)); break;
      case 2: vk_winbox_treeact(t, n, pick(0, 1)); break;
      case 3: vk_winbox_treerowentry(t, pick(-2, 40)); break;
      case 4:
        mouse(pick(-10, 650), pick(-10, 490), pick(0, 3), pick(0, 3), pick(0, 3));
        vk_winbox_windowmanagetree(w, "List", t, list, pick(-600, 600), pick(-5, 50));
        break;
      case 5: vk_winbox_windowdisplaytree(w, "List", t, list, pick(-600, 600), pick(-5, 50)); break;
      case 6:
        if (vk_winbox_getnbselect() < 300) vk_winbox_addselect(pick(-5, 5), text.c_str(), pick(-70000, 70000));
        break;
      case 7: {
        char out[vk_stringsize];
        int index = 0, colour = 0;
        vk_winbox_getselect(pick(-2, vk_winbox_getnbselect() + 1), &index, out, &colour);
        break;
      }
      case 8: vk_winbox_sortselect(); break;
      case 9:
        if (pick(0, 50) == 0) vk_winbox_freeselect();
        break;
      case 10:
        if (pick(0, 200) == 0) {
          // The closed tree must leave the vector before the new one is pushed. It is the last
          // element, because this test holds a single tree at a time.
          vk_winbox_closetreeselect(t);
          trees.pop_back();
          t = tree();
        }
        break;
      case 11: vk_winbox_windowdisplaytextlist(w, pick(0, 1) ? "List" : "None", list, pick(-600, 600), pick(-5, 50)); break;
    }
  }
  // The select list, the string list and the window are the test's own to release; the tree is
  // left to TearDown.
  vk_winbox_freeselect();
  vk_stringarray_free(list);
  vk_winbox_windowkill(w);
}

}  // namespace
