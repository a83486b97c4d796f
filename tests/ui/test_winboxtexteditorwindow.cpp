// The script editor in console mode, read back from the draw buffer: its size limits, the status
// text, the cursor bar and the blinking mark, the view following the cursor, the start-up cursor,
// line pictures above the view, select-only editors, embedding, release and the script wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Fixture for reading editors back as pixels. Documents put in docs are freed in TearDown, before
// winbox is uninstalled, so a test that frees one itself must take it out of the list first.
class TextEditorWindowTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    ASSERT_NE(vk_screen_getbuffer(), nullptr);
    // The start-up cursor is shared by all editors and outlives them, so a position left by an
    // earlier test would move the cursor in the next one.
    vk_winbox_texteditorsetstartupcursor(0, 0);
  }
  void TearDown() override {
    for (vk_twbtexteditor *d : docs) vk_winbox_texteditorfree(d);
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  // Appends n lines made of the text and their index, so lines(3) holds line0, line1 and line2.
  // The fixture frees the result.
  vk_twbtexteditor *lines(int n, const std::string &text = "line") {
    vk_twbtexteditor *d = vk_winbox_texteditornew();
    docs.push_back(d);
    for (int l = 0; l < n; l++) vk_winbox_texteditorinsertline(d, (text + std::to_string(l)).c_str(), -1, -1, -1);
    return d;
  }
  // Reads one 16-bit pixel at row times screen width plus column; x and y must lie on the screen.
  static uint16_t at(int x, int y) { return static_cast<uint16_t *>(vk_screen_getbuffer())[y * vk_screen_getsizex() + x]; }
  // Left edge of the text area on screen, two pixels inside the "Editor" box. The editor must be
  // open, as its window is read.
  static int x0(vk_twbtexteditor *d) { return vk_winbox_windowgetrealposxressource(d->window.get(), "Editor") + 2; }
  static int y0(vk_twbtexteditor *d) { return vk_winbox_windowgetrealposyressource(d->window.get(), "Editor") + 2; }
  static vk_twbtexteditorcursor &cursor() { return vk_winbox_texteditorcursor(); }
  std::vector<vk_twbtexteditor *> docs;
};

// Sizes count character cells of 8 by 12 pixels. Width is held to 1..510 and height to at least 1,
// but -1 means as many cells as the screen allows: (640 - 54) >> 3 gives 73 columns and (480 - 86)
// / 12 gives 32 rows.
TEST_F(TextEditorWindowTest, SizesAreLimited) {
  struct size {
    int nbcharx, nbchary, flag, windowflag, wantx, wanty;
  } cases[] = {
      {0, 5, 0, 0, 1, 5},
      {600, 5, 0, 0, 510, 5},
      {10, -5, 0, 0, 10, 1},
      {-1, -1, 0, 0, (640 - 54) >> 3, (480 - 86) / 12},
      {-1, -1, 0, 1, (640 - 42) >> 3, (480 - 52) / 12},
      {-1, -1, vk_winbox_texteditor_flagnomenu, 0, (640 - 8) >> 3, (480 - 8) / 12},
  };
  for (const size &c : cases) {
    // Starting from null makes create allocate the document and hand it back through the pointer.
    vk_twbtexteditor *d = nullptr;
    vk_winbox_texteditorcreate("sizes", &d, 0, 0, c.nbcharx, c.nbchary, c.flag, c.windowflag);
    ASSERT_NE(d, nullptr);
    docs.push_back(d);
    EXPECT_EQ(d->nbcharx, c.wantx);
    EXPECT_EQ(d->nbchary, c.wanty);
    vk_winbox_texteditorrelease(d);
  }
}

TEST_F(TextEditorWindowTest, NoMenuEditorHoldsOnlyItsTextBox) {
  vk_twbtexteditor *d = lines(3);
  vk_winbox_texteditorcreate("bare", &d, 10, 10, 20, 4, vk_winbox_texteditor_flagnomenu, 1);
  ASSERT_NE(d->window.get(), nullptr);
  EXPECT_EQ(d->window->nbresource, 1);
  EXPECT_EQ(d->menu.get(), nullptr);
  EXPECT_EQ(vk_winbox_windowgetposxressource(d->window.get(), "Editor"), 4);
  EXPECT_EQ(vk_winbox_windowgetposyressource(d->window.get(), "Editor"), 4);
  vk_tbitmap *client = vk_winbox_windowgetbitmap(d->window.get());
  // With 20 columns and 4 rows this comes to 180 by 60 pixels: 160 by 48 of text plus the
  // surround.
  EXPECT_EQ(client->sizex, 2 * (20 * 4 + 9) + 2);
  EXPECT_EQ(client->sizey, 2 * (4 * 6 + 5) + 2);
  vk_winbox_texteditorrelease(d);
}

TEST_F(TextEditorWindowTest, NewDocumentShowsOneLineAndTheStatus) {
  vk_twbtexteditor *d = nullptr;
  vk_winbox_texteditorcreate("new", &d, -1, -1, 40, 10, 0, 0);
  docs.push_back(d);
  ASSERT_NE(d->window.get(), nullptr);
  EXPECT_EQ(d->window->nbresource, 4);  // text box, two scrollers, status field
  vk_winbox_texteditordisplay(d);
  EXPECT_EQ(vk_winbox_texteditorgetnbline(d), 1);
  EXPECT_STREQ(d->info.get(), "Line: 1 Col: 1 INS");
  // The cursor bar, and the mark under the first cell.
  EXPECT_EQ(at(x0(d) + 20, y0(d) + 3), 0xdefb);
  EXPECT_EQ(at(x0(d) + 3, y0(d) + 11), vk_winbox_getcolor0());
  // The mark shows in 17 of every 32 frames.
  int shown = 0;
  // Thirty-two passes span one whole blink cycle, so the count does not depend on the phase the
  // earlier pass left behind.
  for (int f = 0; f < 32; f++) {
    vk_winbox_texteditordisplay(d);
    shown += at(x0(d) + 3, y0(d) + 11) == vk_winbox_getcolor0();
  }
  EXPECT_EQ(shown, 17);
  vk_winbox_texteditorrelease(d);
  // Release drops the window and status text but keeps the document, which is why d can still be
  // read here.
  EXPECT_EQ(d->window.get(), nullptr);
  EXPECT_EQ(d->info.get(), nullptr);
}

TEST_F(TextEditorWindowTest, ViewFollowsTheCursor) {
  vk_twbtexteditor *d = lines(3);
  vk_winbox_texteditorsetline(d, std::string(400, 'x').c_str(), -1, -1, 0);
  vk_winbox_texteditorsetline(d, "short line", -1, -1, 1);
  vk_winbox_texteditorcreate("view", &d, 0, 0, 80, 10, vk_winbox_texteditor_flagnomenu, 1);
  cursor().cursorx = 300;
  vk_winbox_texteditordisplay(d);
  // The view scrolls just far enough to the right: cursor column 300 less 80 visible columns gives
  // 220.
  EXPECT_EQ(cursor().firstcolumn, 220);
  cursor().cursory = 1;
  cursor().cursorx = 4;
  vk_winbox_texteditordisplay(d);
  // Column 4 lies left of 220, so the view jumps back to start at the cursor itself.
  EXPECT_EQ(cursor().firstcolumn, 4);
  // Past a short line's end: two less than its length.
  cursor().cursory = 0;
  // This pass on the long line takes the view back to column 220, so the next one has to pull both
  // cursor and view in. "short line" has 10 characters, hence cursor 10 and first column 8.
  cursor().cursorx = 300;
  vk_winbox_texteditordisplay(d);
  cursor().cursory = 1;
  vk_winbox_texteditordisplay(d);
  EXPECT_EQ(cursor().cursorx, 10);
  EXPECT_EQ(cursor().firstcolumn, 8);
  vk_winbox_texteditorrelease(d);
}

TEST_F(TextEditorWindowTest, StartupCursorGlidesToTheLastLine) {
  vk_twbtexteditor *d = lines(10);
  // Row 30 is beyond the 10 lines, so the glide has to stop at index 9. It advances during display
  // passes, which is why the cursor is still on row 0 right after create.
  vk_winbox_texteditorsetstartupcursor(4, 30);
  vk_winbox_texteditorcreate("glide", &d, -1, -1, 40, 5, 0, 0);
  EXPECT_EQ(cursor().cursory, 0);
  for (int f = 0; f < 40; f++) vk_winbox_texteditordisplay(d);
  vk_winbox_texteditorrelease(d);
  int x = -1, y = -1;
  vk_winbox_texteditorgetstartupcursor(&x, &y);
  EXPECT_EQ(y, 9);
  EXPECT_LE(x, 5);
  // Released: packed with method 2, the text unchanged.
  EXPECT_EQ(d->pack, 2);
  char *text = nullptr;
  vk_winbox_texteditorgetline(d, &text, nullptr, nullptr, 9);
  EXPECT_STREQ(text, "line9");
}

TEST_F(TextEditorWindowTest, PicturesOfLinesAboveTheView) {
  for (int above : {100, 400}) {
    vk_twbtexteditor *d = lines(above + 20, "");
    vk_tbitmap *b = vk_bitmap_create("tall", 16, 100 * 12 + 60, 16);
    uint16_t *p = reinterpret_cast<uint16_t *>(b->picture.get());
    for (int i = 0; i < 16 * (100 * 12 + 60); i++) p[i] = 0xf800;
    int n = vk_winbox_texteditorinsertbitmap(d, b);
    vk_winbox_texteditorsetline(d, "", -1, n, 0);
    vk_winbox_texteditorcreate("pictures", &d, 0, 0, 40, 5, vk_winbox_texteditor_flagnomenu, 1);
    // Five rows are visible, so a cursor on line above + 4 sits on the bottom row and makes above
    // the first line.
    cursor().cursory = above + 4;
    cursor().cursorx = 0;
    vk_winbox_texteditordisplay(d);
    EXPECT_EQ(cursor().firstline, above);
    int w = vk_winbox_windowgetsizexressource(d->window.get(), "Editor");
    // Pictures are centred in the text area, so the 16-pixel width is taken off before halving.
    int px = x0(d) + ((w - 6 - 16) >> 1);
    // Comparing two truth values checks both cases: the colour must be there for 100 and absent
    // for 400.
    EXPECT_EQ(at(px + 2, y0(d) + 1) == 0xf800, above == 100) << above;
    vk_winbox_texteditorrelease(d);
  }
}

TEST_F(TextEditorWindowTest, SelectOnlyEditor) {
  vk_twbtexteditor *d = lines(4);
  vk_winbox_texteditorcreate("pick", &d, 0, 0, 30, 4, vk_winbox_texteditor_flagselectonly, 0);
  // Create adds the read-only bits by itself; the caller passed only the select-only flag.
  EXPECT_EQ(d->flag & vk_winbox_texteditor_flagreadonly, vk_winbox_texteditor_flagreadonly);
  vk_winbox_texteditordisplay(d);
  // At 100 pixels the sample is well past the five characters of "line0", so it hits the bar and
  // not a glyph. Here the bar has colour 0 instead of the 0xdefb of an ordinary editor.
  EXPECT_EQ(at(x0(d) + 100, y0(d) + 3), vk_winbox_getcolor0());
  // Nothing clicked: the pass goes on.
  EXPECT_EQ(vk_winbox_texteditormanage(&d), -1);
  vk_winbox_texteditorrelease(d);
  // Once the editor is closed the result changes from -1 to 0, which lets a caller loop on it.
  EXPECT_EQ(vk_winbox_texteditormanage(&d), 0);
}

TEST_F(TextEditorWindowTest, EmbeddingAndOpenEditors) {
  vk_twbtexteditor *d = lines(2);
  vk_tbitmap *client = vk_winbox_windowcreatebitmap("host", 200, 100, nullptr);
  vk_twbwindow *host = vk_winbox_windowcreate("host", client, nullptr, 0, 20, 20);
  vk_winbox_windowcreateboxressource(host, "slot", "", 10, 10, 100, 40, 0);
  // A closed editor draws nothing.
  std::vector<uint16_t> before(static_cast<uint16_t *>(vk_screen_getbuffer()),
                               static_cast<uint16_t *>(vk_screen_getbuffer()) + 640 * 480);
  vk_winbox_windowdisplaytexteditor(host, "slot", d);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<uint16_t *>(vk_screen_getbuffer())));
  vk_winbox_texteditorcreate("inner", &d, 0, 0, 20, 3, vk_winbox_texteditor_flagnomenu, 1);
  vk_winbox_windowdisplaytexteditor(host, "slot", d);
  // Subtracting 2 undoes the inset of x0, leaving the corner of the box. The editor was created at
  // 0, 0, so a match shows that displaying it moved it into the slot.
  EXPECT_EQ(x0(d) - 2, vk_winbox_windowgetrealposxressource(host, "slot"));
  EXPECT_EQ(y0(d) - 2, vk_winbox_windowgetrealposyressource(host, "slot"));
  // Create on an open editor closes it first; freeing the document closes it too.
  vk_winbox_texteditorcreate("again", &d, 0, 0, 20, 3, vk_winbox_texteditor_flagnomenu, 1);
  EXPECT_NE(d->window.get(), nullptr);
  vk_winbox_windowkill(host);
  // A copy of a document with an open editor is closed.
  vk_twbtexteditor *copy = vk_winbox_texteditorcopy(d);
  EXPECT_EQ(copy->window.get(), nullptr);
  vk_winbox_texteditorfree(copy);
  // The only entry is d, which is freed by hand next; left in the list, it would be freed again in
  // TearDown.
  docs.clear();
  vk_winbox_texteditorfree(d);
}

}  // namespace
