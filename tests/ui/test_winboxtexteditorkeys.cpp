// The script editor's pass in console mode: one table of key sequences (the state before, the
// keys and menu choices, the state after with the clipboard and the line records), run the way
// the modal loop runs them (a display, a key handed to the keyboard module, a pass); then the
// file commands, the compile road, the dialogs' answers and bad input.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "core/vk_consolsink.h"
#include "core/vk_str.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "screen/vk_screen.h"
#include "script/test_pimhelper.h"
#include "script/vk_plugin.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxtexteditor.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"
#include "ui/vk_texteditorkeycases.h"

namespace {

using namespace vk_texteditorkeys;

// Scripted answers of the dialogs.
struct answers {
  // Handed back by the request dialog: -1 refuses and 0 agrees, as in the Exit test, where -1
  // keeps the editor open and 0 closes it.
  int request = -1;
  // The dialog's return value and the number it stores; the number is written only when modify is
  // 0, so a cancelled box leaves the caller's value alone.
  int modify = -1, modifyvalue = 0;
  std::string file;
  // The picker writes red, green and blue whatever it returns; colour is the return value, with -1
  // for a cancelled picker.
  int red = 0, green = 0, blue = 0, colour = -1;
  std::string password;
  int select = -1;
  // An empty string stands for a cancelled tree: the dialog then returns -1 instead of 0.
  std::string tree;
  // One entry per dialog shown, oldest first. Tests read back() for the last question and compare
  // size() before and after to prove that nothing was asked.
  std::vector<std::string> titles;
  // Rows offered by the last list or tree; both dialogs share it, and each starts by emptying it.
  std::vector<std::string> listed;
  int compiled = 0;
} g_answers;

// The lambdas capture nothing, so they convert to plain function pointers and have to read the
// global g_answers. A test can therefore change an answer between two plays without installing the
// dialogs again.
void installdialogs() {
  vk_twbtexteditordialogs d{};
  d.request = [](const char *text, int, int) {
    g_answers.titles.push_back(text);
    return g_answers.request;
  };
  d.modify = [](const char *title, int *value, int, int, int, int) {
    g_answers.titles.push_back(title);
    if (g_answers.modify == 0) *value = g_answers.modifyvalue;
    return g_answers.modify;
  };
  d.stringmodify = [](const char *title, char *text, int, int) {
    g_answers.titles.push_back(title);
    vk_str_copy(text, g_answers.password.c_str());
  };
  d.passwordmodify = [](const char *title, char *text, int, int) {
    // The prefix tells this box from stringmodify, which logs the bare title; without it a test
    // could not see which of the two was used.
    g_answers.titles.push_back(std::string("password:") + title);
    vk_str_copy(text, g_answers.password.c_str());
  };
  d.fileselect = [](const char *title, const char *filter, char *name, int, int) {
    // Title and filter are joined by a bar so that one comparison checks both, as in "Save
    // document buffer|pim,peh,txt,*".
    g_answers.titles.push_back(std::string(title) + "|" + filter);
    vk_str_copy(name, g_answers.file.c_str());
  };
  d.clearselect = [] { g_answers.listed.clear(); };
  d.addselect = [](int, const char *text, int) { g_answers.listed.push_back(text); };
  d.select = [](const char *title, int *index, char *, int, int, int) {
    g_answers.titles.push_back(title);
    *index = g_answers.select;
    return g_answers.select;
  };
  d.selectcolor = [](int *a, int *r, int *g, int *b) {
    // The incoming colour is logged before the answer overwrites it, which lets a test check what
    // colour the picker started from.
    g_answers.titles.push_back("colour:" + std::to_string(*r) + "," + std::to_string(*g) + "," + std::to_string(*b));
    *a = 255;
    *r = g_answers.red;
    *g = g_answers.green;
    *b = g_answers.blue;
    return g_answers.colour;
  };
  d.treeselect = [](const char *title, vk_twinboxtreeselect *tree, char *result, int, int) {
    g_answers.titles.push_back(title);
    g_answers.listed.clear();
    // The tree is flattened to one "level text" string per node, for example "1 counter" for a
    // variable below its level 0 heading.
    for (int e = 0; e < vk_winbox_getnbtreeselect(tree); e++)
      g_answers.listed.push_back(std::to_string(vk_winbox_gettreeselectlevel(tree, e)) + " " +
                                 vk_winbox_gettreeselecttext(tree, e));
    vk_str_copy(result, g_answers.tree.c_str());
    return g_answers.tree.empty() ? -1 : 0;
  };
  d.consol = [](int, int) { g_answers.titles.push_back("consol"); };
  // Only counts the calls and writes nothing.
  d.compile = [](const char *, const char *) { g_answers.compiled++; };
  vk_winbox_texteditorsetdialogs(&d);
}

// Fixture that runs an editor on a console screen with scripted dialogs. A test opens an editor,
// sets the cursor or block, plays steps, then reads the text, clipboard, cursor and console lines
// back through the helpers.
class TextEditorKeysTest : public VkEngineTest {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    vk_bitmap_install();
    vk_mouse_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    // The cursor belongs to the module and not to one editor, so it is put back to the origin for
    // each test.
    vk_winbox_texteditorsetstartupcursor(0, 0);
    // The answers are global and outlive a test, so they go back to their refusing defaults before
    // each one.
    g_answers = answers();
    installdialogs();
  }
  // Editors are freed before the toolkit is uninstalled. Those a test has already released are
  // still in docs: release leaves the object and its text readable, as NullAndClosedEditors shows,
  // and the free happens here.
  void TearDown() override {
    for (vk_twbtexteditor *d : docs) vk_winbox_texteditorfree(d);
    vk_winbox_texteditorsetdialogs(nullptr);
    vk_winbox_uninstall();
    VkEngineTest::TearDown();
  }
  // Returned by reference so that place() can assign to it. It takes no editor: the same cursor
  // serves whichever one is running.
  static vk_twbtexteditorcursor &cursor() { return vk_winbox_texteditorcursor(); }

  // Builds an editor from the given lines and displays it once, so a test starts from a drawn
  // state. The editor is recorded in docs, which takes care of freeing it; callers must not free
  // it themselves.
  vk_twbtexteditor *open(const lines &text, int flag = 0) {
    vk_twbtexteditor *d = vk_winbox_texteditornew();
    docs.push_back(d);
    for (const std::string &l : text) vk_winbox_texteditorinsertline(d, l.c_str(), -1, -1, -1);
    vk_winbox_texteditorcreate("keys", &d, -1, -1, 60, 20, flag, 0);
    vk_winbox_texteditordisplay(d);
    return d;
  }
  // Sets the cursor together with the editor's hinertia and vinertia, so that the two hold the
  // same position before the next display or pass.
  static void place(vk_twbtexteditor *d, int x, int y) {
    cursor().cursorx = d->hinertia = x;
    cursor().cursory = d->vinertia = y;
  }
  // One frame of the modal loop per step: a display, the key, a pass.
  static int play(vk_twbtexteditor *&d, const std::vector<step> &steps) {
    // Only the last step's result is returned; an empty list of steps gives -1, the value that
    // also means the editor goes on.
    int result = -1;
    for (const step &s : steps) {
      vk_winbox_texteditordisplay(d);
      // A menu step looks its code up by heading and item name and runs it directly, without a
      // pass. Keys that the command queues therefore wait for later steps or for drain().
      if (s.heading) {
        int code = vk_winbox_getmenu(d->menu.get(), s.heading, s.item);
        EXPECT_GT(code, 0) << s.heading << " " << s.item;
        // Turned into the values a pass gives, 0 for closed and -1 for still open, so that callers
        // check a menu Exit and a key the same way.
        result = vk_winbox_texteditormenustep(d, code, 0) == vk_winbox_texteditormenuclose ? 0 : -1;
        continue;
      }
      // A key of 0 sends nothing, so the step is a bare display and pass.
      if (s.key) vk_keyboard_outkey(s.key);
      // The address of the caller's pointer is handed over, which is why play() takes the editor
      // by reference.
      result = vk_winbox_texteditormanage(&d);
    }
    return result;
  }
  // Passes until the key queue is empty.
  static void drain(vk_twbtexteditor *&d) {
    // Each round is one pass without a new key. The bound of 2000 ends the loop even if the queue
    // never empties, so a test fails on its checks instead of hanging.
    for (int n = 0; n < 2000 && d->nbkey > 0; n++) play(d, {0});
  }
  static lines text(vk_twbtexteditor *d) {
    lines out;
    for (int l = 0; l < d->nbline; l++) out.push_back(d->line.get() + l * 512);
    return out;
  }
  static lines clipboard() {
    lines out;
    for (int l = 0; l < vk_winbox_texteditorgetnbclipboard(); l++) out.push_back(vk_winbox_texteditorgetclipboard(l));
    return out;
  }
  // The pointer array refers to the strings in l, so l has to live until the call returns. An
  // empty list gives a count of 0 and clears the clipboard.
  static void setclipboard(const lines &l) {
    std::vector<const char *> p;
    for (const std::string &s : l) p.push_back(s.c_str());
    vk_winbox_texteditorsetclipboard(p.data(), static_cast<int>(p.size()));
  }
  // The newest console lines, oldest first.
  static lines lastlines(int n) {
    // Starts at count - n, so n must not exceed the number of lines the console holds.
    lines out;
    int count = vk_winbox_getconsolnbline();
    for (int l = count - n; l < count; l++) {
      char text[80];
      int colour;
      vk_winbox_getconsolline(l, text, &colour);
      out.push_back(text);
    }
    return out;
  }
  // Whether one of the newest console lines begins with the text.
  static bool printed(const std::string &start) {
    // Looks at the newest four lines only, so an error printed well before the command under test
    // is not counted. A line shorter than the text cannot match.
    for (const std::string &l : lastlines(4))
      if (l.compare(0, start.size(), start) == 0) return true;
    return false;
  }
  // Every editor made by open(), released or not; TearDown frees them.
  std::vector<vk_twbtexteditor *> docs;
};


TEST_F(TextEditorKeysTest, KeySequences) {
  for (const keycase &c : keycases()) {
    SCOPED_TRACE(c.name);
    // The clipboard is shared by all editors and keeps what the previous case left, so each case
    // sets its own, even when that is empty.
    setclipboard(c.clipbefore);
    vk_twbtexteditor *d = open(c.before, c.flag);
    // A case may list fewer records than it has lines; the remaining lines keep the records they
    // got when the editor was created.
    for (size_t l = 0; l < c.recordsbefore.size(); l++)
      d->xlin[l] = {c.recordsbefore[l].color, c.recordsbefore[l].numbitmap};
    place(d, c.cx, c.cy);
    d->blockx = c.bx;
    d->blocky = c.by;
    d->insert = c.insert;
    d->wordonly = c.wordonly;
    // The search strings are written straight into the editor, so the cases need no dialog to
    // enter them.
    vk_str_copy(d->findstring.get(), c.find);
    vk_str_copy(d->replacestring.get(), c.replace);
    // -1 after the last step: the editor must still be open.
    EXPECT_EQ(play(d, c.keys), -1);
    EXPECT_EQ(text(d), c.after);
    // Also bounded by the lines now in the text, so a case that ends with too few lines fails on
    // the text comparison without reading records past the end.
    for (size_t l = 0; l < c.recordsafter.size() && l < static_cast<size_t>(d->nbline); l++)
      EXPECT_EQ((record{d->xlin[l].color, d->xlin[l].numbitmap}), c.recordsafter[l]) << "line " << l;
    EXPECT_EQ(cursor().cursorx, c.wantx);
    EXPECT_EQ(cursor().cursory, c.wanty);
    EXPECT_EQ(d->blocky, c.wantblocky);
    // A negative blocky means that no block is marked, and blockx then has no meaning and is not
    // compared.
    if (c.wantblocky >= 0) {
      EXPECT_EQ(d->blockx, c.wantblockx);
    }
    EXPECT_EQ(clipboard(), c.clipafter);
    // A negative wantinsert marks a case that makes no claim about the insert mode.
    if (c.wantinsert >= 0) {
      EXPECT_EQ(d->insert, c.wantinsert);
    }
    // No typed key may be left over, since it would show that a step was not fully handled.
    EXPECT_EQ(d->nbkey, 0);
    vk_winbox_texteditorrelease(d);
  }
}

// The same sequences typed by a program: one key handed to the keyboard module per pass, the
// editor driven through its script operations. The cases that start at the top of a plain text,
// with nothing marked, found or copied, and use keys only.
class TextEditorKeysScriptTest : public VkPimTest {
 protected:
  // Same screen as the other fixture, but without scripted dialogs, which fits cases that use keys
  // only. The clipboard is cleared because the cases chosen expect to start with nothing copied.
  void SetUp() override {
    VkPimTest::SetUp();
    vk_bitmap_install();
    ASSERT_EQ(vk_winbox_install(), 0);
    vk_screen_insertmode(640, 480, 16, vk_driver_screentypeconsole, nullptr, nullptr, "console");
    vk_screen_setmode(640, 480, 16, -1, "console");
    vk_winbox_texteditorsetstartupcursor(0, 0);
    vk_winbox_texteditorsetclipboard(nullptr, 0);
    // Both import callbacks are registered so that the program's callcfunction lines can reach the
    // vk_winbox and vk_keyboard operations it names.
    for (vk_tpimfunction cb : {vk_winbox_importcb, vk_keyboard_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    vk_winbox_uninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(TextEditorKeysScriptTest, ProgramTypesTheTableOneKeyAPass) {
  int ran = 0;
  for (const keycase &c : keycases()) {
    // Selects the cases a program can reproduce from its own start state: cursor at the origin, no
    // block, insert on, no flag, and empty clipboard, search string and records.
    bool plain = c.cx == 0 && c.cy == 0 && c.by < 0 && c.insert == 1 && c.flag == 0 && c.clipbefore.empty() &&
                 c.find[0] == 0 && c.recordsbefore.empty();
    for (const step &k : c.keys) plain = plain && k.heading == nullptr;
    // Each line is pasted between double quotes in the program's source, so a line holding a quote
    // would end the string early; long lines are left out too.
    for (const std::string &l : c.before) plain = plain && l.size() < 100 && l.find('"') == std::string::npos;
    if (!plain) continue;
    SCOPED_TRACE(c.name);
    // The variable doc keeps the editor between calls, while x and y receive the cursor at the
    // end.
    std::string program = "class keys\nimport morvelanvk\nvar doc void 0\nvar x int 0\nvar y int 0\nmain:\n"
                          "  callcfunction vk_winbox_texteditornew\n  mov doc, $a0\n";
    for (const std::string &l : c.before)
      program += "  callcfunction vk_winbox_texteditorinsertline, doc, \"" + l + "\", -1, -1, -1\n";
    // The start cursor is set before the editor is created, because the previous program left the
    // shared cursor wherever its keys took it.
    program += "  callcfunction vk_winbox_texteditorsetstartupcursor, 0, 0\n"
               "  callcfunction vk_winbox_texteditorcreate, \"keys\", doc, -1, -1, 60, 20, 0, 0\n";
    // Writes the same order as play(): display, key if there is one, pass. The loop is unrolled
    // into plain calls, three lines for a step with a key and two for a step without.
    for (const step &k : c.keys) {
      program += "  callcfunction vk_winbox_texteditordisplay, doc\n";
      if (k.key) program += "  callcfunction vk_keyboard_outkey, " + std::to_string(k.key) + "\n";
      program += "  callcfunction vk_winbox_texteditormanage, doc\n";
    }
    program += "  callcfunction vk_winbox_texteditorgetstartupcursor, x, y\n  end\n";
    vk_tpim *p = vk_test_pimbuild(program);
    ASSERT_NE(p, nullptr);
    vk_pim_processimport(p);
    // The run is wrapped in the capture helper, which takes the program's output.
    vk_test_capture([&] { run(p); });
    // The script keeps the editor as a word-sized integer, which has to be converted back before
    // the C++ side can read its lines.
    vk_twbtexteditor *d = static_cast<vk_twbtexteditor *>(vk_wordtoptr(static_cast<uint32_t>(ivar("doc"))));
    ASSERT_NE(d, nullptr);
    lines got;
    for (int l = 0; l < d->nbline; l++) got.push_back(d->line.get() + l * 512);
    EXPECT_EQ(got, c.after);
    EXPECT_EQ(ivar("x"), c.wantx);
    EXPECT_EQ(ivar("y"), c.wanty);
    lines clip;
    for (int l = 0; l < vk_winbox_texteditorgetnbclipboard(); l++) clip.push_back(vk_winbox_texteditorgetclipboard(l));
    EXPECT_EQ(clip, c.clipafter);
    // This editor was made by the program and is in no docs list, so it is freed here.
    vk_winbox_texteditorfree(d);
    // Uninstalling and installing again gives the next case's program a fresh start.
    vk_pim_uninstall();
    vk_pim_install();
    vk_winbox_texteditorsetclipboard(nullptr, 0);
    ran++;
  }
  // Guards the filter above: if a change to the table made it skip nearly everything, the loop
  // would pass without testing anything.
  EXPECT_GE(ran, 5);
}

TEST_F(TextEditorKeysTest, PageDownIsBroughtBackByTheDisplay) {
  lines twenty;
  for (int i = 0; i < 20; i++) twenty.push_back("l" + std::to_string(i));
  vk_twbtexteditor *d = open(twenty);
  play(d, {PGDN});
  EXPECT_EQ(cursor().cursory, 48);
  vk_winbox_texteditordisplay(d);
  EXPECT_EQ(cursor().cursory, 19);
}

TEST_F(TextEditorKeysTest, GotoLineAndColourUseTheDialogs) {
  vk_twbtexteditor *d = open({"a", "bb", "ccc", "l3", "l4", "l5", "l6", "l7"});
  place(d, 2, 2);
  g_answers.modify = -1;  // cancelled: the cursor stays
  play(d, {step("Find", "Goto line")});
  EXPECT_EQ(cursor().cursory, 2);
  EXPECT_EQ(cursor().cursorx, 2);
  g_answers.modify = 0;
  g_answers.modifyvalue = 1;
  play(d, {step("Find", "Goto line")});
  EXPECT_EQ(cursor().cursory, 0);
  EXPECT_EQ(cursor().cursorx, 0);
  // A block from line 3 column 0 down to line 6 column 0 colours lines 3, 4 and 5; the picker
  // starts from black for a line without colour.
  place(d, 0, 6);
  d->blockx = 0;
  d->blocky = 3;
  g_answers.colour = 0;
  g_answers.red = 255;
  g_answers.green = 255;
  g_answers.blue = 0;
  play(d, {step("Format", "Color")});
  for (int l = 0; l < 8; l++) EXPECT_EQ(d->xlin[l].color, l >= 3 && l <= 5 ? 0xffe0 : -1) << l;
  EXPECT_EQ(g_answers.titles.back(), "colour:0,0,0");
  EXPECT_EQ(d->blocky, 3);
  // The next picker starts from the line's colour; a cancelled picker changes nothing.
  place(d, 0, 4);
  d->blocky = -1;
  g_answers.colour = -1;
  play(d, {step("Format", "Color")});
  // Going back from 16 bits loses the low bits: 31 * 8 is 248 and 63 * 4 is 252, so the picker
  // does not show the 255 that was chosen.
  EXPECT_EQ(g_answers.titles.back(), "colour:248,252,0");
  EXPECT_EQ(d->xlin[4].color, 0xffe0);
  play(d, {step("Format", "Reset color")});
  EXPECT_EQ(d->xlin[4].color, -1);
  EXPECT_EQ(d->xlin[3].color, 0xffe0);
}

TEST_F(TextEditorKeysTest, GotoFunctionAndTree) {
  vk_twbtexteditor *d = open({"dim counter", "function alpha", "  ret", "function beta", "  ret"});
  g_answers.select = 1;
  play(d, {step("Pim", "Goto function")});
  EXPECT_EQ(g_answers.listed, (lines{"alpha", "beta"}));
  EXPECT_EQ(cursor().cursory, 3);
  EXPECT_EQ(cursor().cursorx, 0);
  // The tree's choice is typed at the cursor, characters only; the cursor is put back first.
  place(d, 2, 2);
  g_answers.tree = "x\x01y";
  play(d, {step("Pim", "Get tree")});
  EXPECT_EQ(g_answers.listed, (lines{"0 Document const", "0 Document variable", "1 counter", "0 Document function"}));
  // The choice is queued as keys and enters the text pass by pass, so the queue has to be drained
  // before the text is read.
  drain(d);
  EXPECT_EQ(text(d)[2], "  xyret");
  // A cancelled tree must queue nothing.
  g_answers.tree = "";
  play(d, {step("Pim", "Get tree")});
  EXPECT_EQ(d->nbkey, 0);
}

TEST_F(TextEditorKeysTest, PasswordsUseThePasswordBox) {
  vk_twbtexteditor *d = open({"Hello world"});
  g_answers.password = "secret";
  play(d, {step("Format", "Set password")});
  EXPECT_STREQ(d->password, "secret");
  // The logged prefix proves that the hidden-entry box was used and not the plain string box.
  EXPECT_EQ(g_answers.titles.back(), "password:Password");
  // Encrypt takes its password from the box for this one command: the text is enciphered with
  // "other" while the stored password remains "secret". Decrypt then has to be given "other"
  // again, which the scripted answer still holds.
  g_answers.password = "other";
  play(d, {step("Format", "Encrypt")});
  EXPECT_NE(text(d)[0], "Hello world");
  EXPECT_STREQ(d->password, "secret");
  play(d, {step("Format", "Decrypt")});
  EXPECT_EQ(text(d)[0], "Hello world");
}

TEST_F(TextEditorKeysTest, NewAsksAndUnmarks) {
  vk_twbtexteditor *d = open({"a", "b", "c"});
  vk_str_copy(d->filename.get(), "kept.txt");
  place(d, 1, 2);
  d->blockx = 0;
  d->blocky = 2;
  g_answers.request = -1;
  play(d, {step("File", "New")});
  EXPECT_EQ(text(d), (lines{"a", "b", "c"}));
  g_answers.request = 0;
  play(d, {step("File", "New")});
  // An emptied document still has one line, which is empty; it does not have zero lines.
  EXPECT_EQ(text(d), (lines{""}));
  EXPECT_EQ(d->blocky, -1);
  EXPECT_STREQ(d->filename.get(), "");
  EXPECT_EQ(g_answers.titles.back(), "Warning, all current text will be erased, do you want to continue?");
}

TEST_F(TextEditorKeysTest, ExitAsksInEditableEditorsOnly) {
  vk_twbtexteditor *d = open({"a"});
  g_answers.request = -1;
  EXPECT_EQ(play(d, {step("File", "Exit")}), -1);
  g_answers.request = 0;
  EXPECT_EQ(play(d, {step("File", "Exit")}), 0);
  vk_winbox_texteditorrelease(d);
  // The number of questions so far; a read-only editor must close without adding one.
  size_t asked = g_answers.titles.size();
  d = open({"a"}, vk_winbox_texteditor_flagreadonly);
  EXPECT_EQ(play(d, {step("File", "Exit")}), 0);
  EXPECT_EQ(g_answers.titles.size(), asked);
}

TEST_F(TextEditorKeysTest, SelectOnlyClickPicksTheLine) {
  lines many;
  for (int i = 0; i < 30; i++) many.push_back("line" + std::to_string(i));
  vk_twbtexteditor *d = open(many, vk_winbox_texteditor_flagselectonly);
  // The text begins 2 pixels inside the resource on both axes, hence the + 2.
  int x0 = vk_winbox_windowgetrealposxressource(d->window.get(), "Editor") + 2;
  int y0 = vk_winbox_windowgetrealposyressource(d->window.get(), "Editor") + 2;
  // Cells are 8 pixels wide and 12 high. Offsets 3 * 8 + 2 and 7 * 12 + 5 fall inside column 3 and
  // row 7, away from the cell edges, so rounding cannot pick a neighbour.
  vk_mouse_setposx(0, x0 + 3 * 8 + 2);
  vk_mouse_setposy(0, y0 + 7 * 12 + 5);
  // Without a click the highlighted line follows the pointer.
  EXPECT_EQ(play(d, {0}), -1);
  EXPECT_EQ(cursor().cursory, cursor().firstline + 7);
  // Marking the resource as used stands for a click on it; the pointer position alone only moves
  // the highlight.
  vk_winbox_windowsetresourceused(d->window.get(), "Editor", 1);
  // 1 means a line was picked, as opposed to 0 for a closed editor and -1 for one that goes on.
  EXPECT_EQ(vk_winbox_texteditormanage(&d), 1);
  EXPECT_EQ(cursor().cursory, cursor().firstline + 7);
  // The pointer gives a cell on screen, so the scroll offsets firstline and firstcolumn are added
  // to get a place in the text.
  EXPECT_EQ(cursor().cursorx, cursor().firstcolumn + 3);
}

// ---------------------------------------------------------------------------------------------
// Files

// A file name in the test's temporary folder.
std::string tmp(const std::string &name) { return testing::TempDir() + "vkkeys" + std::to_string(getpid()) + name; }

// Binary mode keeps carriage returns visible on platforms that translate line ends. A missing file
// reads as an empty string, so this cannot tell the two apart.
std::string slurp(const std::string &name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
// Replaces what the file held before, and writes the bytes without line end translation.
void spit(const std::string &name, const std::string &bytes) {
  std::ofstream f(name, std::ios::binary);
  f << bytes;
}

TEST_F(TextEditorKeysTest, SaveAndLoadBuffer) {
  const std::string name = tmp("buffer.txt");
  vk_twbtexteditor *d = open({"first line", "second\tline"});
  place(d, 0, 0);
  d->blockx = 0;
  d->blocky = 0;
  // The block runs from its mark at the origin to the cursor. The second line is 11 characters
  // long with the tab counted as one, so column 11 takes in all of it.
  place(d, 11, 1);
  play(d, {F3});
  ASSERT_EQ(clipboard(), (lines{"first line", "second\tline"}));
  g_answers.file = name;
  play(d, {step("File", "Save buffer")});
  EXPECT_EQ(slurp(name), "first line\nsecond\tline\n");  // a line feed after each line, no CR
  EXPECT_EQ(g_answers.titles.back(), "Save document buffer|pim,peh,txt,*");
  play(d, {step("File", "Load buffer")});
  // Loading is not the exact reverse of saving: the line feed after the last line opens one more,
  // empty line, so two saved lines come back as three.
  EXPECT_EQ(clipboard(), (lines{"first line", "second\tline", ""}));
  // Carriage returns go, tabs stay, a long line is cut to 511 characters, bytes >= 128 stay.
  spit(name, "a\r\nb\tc\r\n" + std::string(600, 'x') + "\n\xe9\xff");
  play(d, {step("File", "Load buffer")});
  // The 600 characters are cut at 511 and the rest is dropped up to the line feed, so it does not
  // spill into a further line.
  EXPECT_EQ(clipboard(), (lines{"a", "b\tc", std::string(511, 'x'), "\xe9\xff"}));
  // An empty or missing file empties the clipboard; no file chosen changes nothing.
  spit(name, "");
  play(d, {step("File", "Load buffer")});
  EXPECT_EQ(clipboard(), lines{});
  setclipboard({"kept"});
  g_answers.file = "";
  play(d, {step("File", "Load buffer")});
  EXPECT_EQ(clipboard(), lines{"kept"});
  g_answers.file = tmp("missing.txt");
  play(d, {step("File", "Load buffer")});
  EXPECT_EQ(clipboard(), lines{});
  std::remove(name.c_str());
}

#ifndef _WIN32
// Buffer files against the shell's printf, each shown by `od -c` when they differ.
std::string shellout(const std::string &command) {
  // Stays empty when the command cannot be started, which only makes a failure message poorer.
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    pclose(p);
  }
  return out;
}
// The bytes a shell command writes on its standard output, in a file of that name.
void shellfile(const std::string &name, const std::string &command) {
  // The parentheses send the output of the whole command, pipes included, to the file. A failed
  // ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(std::system(("(" + command + ") > " + name).c_str()), 0) << command;
}
void expectsamefile(const std::string &got, const std::string &want) {
  // The od dumps are part of the failure message, so gtest runs those commands only when the files
  // differ.
  EXPECT_EQ(slurp(got), slurp(want)) << "saved, od -c:\n" << shellout("od -c " + got) << "printf, od -c:\n" << shellout("od -c " + want);
}

// Load buffer of a file that printf made, then Save buffer of the clipboard: a line feed after
// each line (the last one too), no carriage return.
TEST_F(TextEditorKeysTest, BufferFilesMatchPrintf) {
  // Each row gives the expected clipboard and the expected saved bytes. In the tab row, 510 spaces
  // and two tabs and a z make 513 characters; the cut at 511 keeps the spaces and one tab.
  struct row {
    const char *name;
    const char *made;  // the loaded file
    lines clipboard;
    const char *saved;  // the file Save buffer writes
  } rows[] = {
      {"two lines and a line feed", "printf 'first line\\nsecond\\tline\\n'", {"first line", "second\tline", ""},
       "printf 'first line\\nsecond\\tline\\n\\n'"},
      {"carriage returns dropped", "printf 'a\\r\\nb\\tc\\r\\n\\rd\\r'", {"a", "b\tc", "d"}, "printf 'a\\nb\\tc\\nd\\n'"},
      {"600 characters cut to 511", "printf '%600s\\nnext' '' | tr ' ' x", {std::string(511, 'x'), "next"},
       "printf '%511s\\nnext\\n' '' | tr ' ' x"},
      {"tabs count as one character", "printf '%510s\\t\\tz' ''", {std::string(510, ' ') + "\t"}, "printf '%510s\\t\\n' ''"},
      {"bytes from 128 kept", "printf '\\351t\\351\\n\\377'", {"\xe9t\xe9", "\xff"}, "printf '\\351t\\351\\n\\377\\n'"},
      {"zero bytes dropped", "printf 'a\\000b\\n\\000c'", {"ab", "c"}, "printf 'ab\\nc\\n'"},
      {"a lone line feed", "printf '\\n'", {"", ""}, "printf '\\n\\n'"},
  };
  // The file to load, the file the editor saves, and the file printf makes for comparison.
  const std::string in = tmp("printf.txt"), out = tmp("saved.txt"), want = tmp("want.txt");
  vk_twbtexteditor *d = open({"text"});
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    shellfile(in, r.made);
    g_answers.file = in;
    play(d, {step("File", "Load buffer")});
    EXPECT_EQ(clipboard(), r.clipboard);
    g_answers.file = out;
    play(d, {step("File", "Save buffer")});
    shellfile(want, r.saved);
    expectsamefile(out, want);
  }
  // Lines copied from the text, and an empty clipboard.
  d = open({"first line", "second\tline", "caf\xe9"});
  place(d, 0, 0);
  d->blockx = 0;
  d->blocky = 0;
  // Column 4 is the end of the last line, whose final byte is 128 or above and counts as one
  // character.
  place(d, 4, 2);
  play(d, {F3});
  play(d, {step("File", "Save buffer")});
  shellfile(want, "printf 'first line\\nsecond\\tline\\ncaf\\351\\n'");
  expectsamefile(out, want);
  // An empty clipboard must give a file of zero bytes, without even a line feed.
  setclipboard({});
  play(d, {step("File", "Save buffer")});
  shellfile(want, "printf ''");
  expectsamefile(out, want);
  EXPECT_EQ(text(d), (lines{"first line", "second\tline", "caf\xe9"}));
  for (const std::string &f : {in, out, want}) std::remove(f.c_str());
}

// Bad buffer files for Load buffer, made by the shell: each ends at once with a clear clipboard,
// an error line only where lines were left out, and the text untouched. A 100 MB file is read a
// step at a time, never whole.
TEST_F(TextEditorKeysTest, BadBufferFiles) {
  struct row {
    const char *name;
    const char *made;  // a shell command making the file "$f"
    lines clipboard;   // the clipboard after, or its first lines when `count` is set
    // Zero compares the whole clipboard; another value gives the exact number of lines, and only
    // the first few are compared.
    int count;
    bool error;
  } rows[] = {
      {"empty file", ": > \"$f\"", {}, 0, false},
      {"missing file", "true", {}, 0, false},
      {"a folder", "mkdir \"$f\"", {}, 0, false},
      {"100 MB sparse file", "truncate -s 100M \"$f\"", {""}, 0, false},
      {"100 MB of zeros between two lines", "printf 'head\\n' > \"$f\" && truncate -s 100M \"$f\" && printf '\\ntail' >> \"$f\"",
       {"head", "", "tail"}, 0, false},
      {"100 MB without a line feed", "dd if=/dev/zero bs=1M count=100 2>/dev/null | tr '\\000' z > \"$f\"",
       {std::string(511, 'z')}, 0, false},
      {"100 MB of line feeds", "dd if=/dev/zero bs=1M count=100 2>/dev/null | tr '\\000' '\\n' > \"$f\"", {"", ""}, 65535, true},
  };
  const std::string name = tmp("bad.txt");
  vk_twbtexteditor *d = open({"kept text", "second"});
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    // What the previous row left is removed first, be it a file or a folder, so the row whose
    // command is "true" really finds nothing at that name.
    ASSERT_EQ(std::system(("f=" + name + "; rm -rf \"$f\" && " + r.made).c_str()), 0);
    // Known contents that every row has to replace, even when nothing can be read.
    setclipboard({"old"});
    // A marker in the console: if it is still the newest line after the load, the load printed
    // nothing.
    vk_winbox_printcolorconsol("-- load", 0);
    g_answers.file = name;
    play(d, {step("File", "Load buffer")});
    lines got = clipboard();
    if (r.count > 0) {
      EXPECT_EQ(static_cast<int>(got.size()), r.count);
      // Cut to the lines the row lists, after the full number has been checked.
      got.resize(r.clipboard.size());
    }
    EXPECT_EQ(got, r.clipboard);
    EXPECT_EQ(printed("vk_winbox_texteditormanage() error:"), r.error);
    if (!r.error) {
      EXPECT_EQ(lastlines(1)[0], "-- load");
    }
    EXPECT_EQ(text(d), (lines{"kept text", "second"}));
    // The editor goes on.
    play(d, {HOME, 'x'});
    EXPECT_EQ(text(d)[cursor().cursory].substr(0, 1), "x");
    // Takes the typed x out again so that the next row finds the original text.
    play(d, {BS});
  }
  ASSERT_EQ(std::system(("rm -rf " + name).c_str()), 0);
}
#endif

TEST_F(TextEditorKeysTest, LoadBufferStopsAtTheLineLimit) {
  const std::string name = tmp("many.txt");
  // These 70000 line feeds would make 70001 lines, more than the 65535 the clipboard takes, so the
  // load has to stop and report it.
  spit(name, std::string(70000, '\n'));
  vk_twbtexteditor *d = open({"a"});
  g_answers.file = name;
  play(d, {step("File", "Load buffer")});
  EXPECT_EQ(vk_winbox_texteditorgetnbclipboard(), 65535);
  EXPECT_TRUE(printed("vk_winbox_texteditormanage() error:"));
  // A large file without line feeds gives one line of 511 characters.
  spit(name, std::string(16 << 20, 'y'));
  play(d, {step("File", "Load buffer")});
  EXPECT_EQ(clipboard(), lines{std::string(511, 'y')});
  std::remove(name.c_str());
}

TEST_F(TextEditorKeysTest, SaveKeepsTheNameAndTheText) {
  const std::string etx = tmp("doc.etx"), txt = tmp("doc.txt");
  const std::string high = std::string("caf\xe9 \xff") + " pass";
  vk_twbtexteditor *d = open({"first", high, "", "last line"});
  vk_str_copy(d->password, "pw\xe9");
  // Taken before saving and compared afterwards: the file gets enciphered text, but the text in
  // the editor must come out unchanged.
  int crc = vk_winbox_texteditorgetcrc(d);
  g_answers.file = etx;
  // The document has no name yet, so this first save asks for one and keeps it.
  play(d, {F9});
  EXPECT_STREQ(d->filename.get(), etx.c_str());
  EXPECT_EQ(vk_winbox_texteditorgetcrc(d), crc);
  size_t asked = g_answers.titles.size();
  play(d, {F9});  // the name is kept: no question
  EXPECT_EQ(g_answers.titles.size(), asked);
  // The file holds the enciphered text; loading with the same password gives it back.
  vk_twbtexteditor *raw = vk_winbox_texteditorload(etx.c_str());
  ASSERT_NE(raw, nullptr);
  vk_winbox_texteditorcrunch(raw, 0);
  EXPECT_NE(std::string(raw->line.get()), "first");
  // This editor did not come from open(), so TearDown does not know it.
  vk_winbox_texteditorfree(raw);
  play(d, {step("File", "New")});  // cancelled
  g_answers.request = 0;
  play(d, {step("File", "New")});
  EXPECT_EQ(text(d), (lines{""}));
  // The password is not cleared by New; otherwise this load could not give the text back.
  play(d, {F8});
  EXPECT_EQ(text(d), (lines{"first", high, "", "last line"}));
  // Plain text: "Save as" keeps the new name.
  g_answers.file = txt;
  play(d, {step("File", "Save as")});
  EXPECT_STREQ(d->filename.get(), txt.c_str());
  EXPECT_EQ(vk_winbox_texteditorgetcrc(d), crc);
  // Clearing the password shows that the .txt file is enciphered as well: it is the password and
  // not the extension that decides.
  d->password[0] = 0;
  play(d, {F8});
  EXPECT_NE(text(d)[0], "first");  // read without the password: still enciphered
  vk_str_copy(d->password, "pw\xe9");
  play(d, {F8});
  EXPECT_EQ(text(d), (lines{"first", high, "", "last line"}));
  // A file that cannot be read loads as an empty document.
  spit(etx, "not a chunk file");
  g_answers.file = etx;
  play(d, {F8});
  // Right after a failed load there may be no line at all; the display that follows makes sure
  // there is one, empty.
  EXPECT_LE(d->nbline, 1);
  vk_winbox_texteditordisplay(d);
  EXPECT_EQ(text(d), (lines{""}));
  std::remove(etx.c_str());
  std::remove(txt.c_str());
}

// A bare text box has no menu: its function keys still run their commands.
TEST_F(TextEditorKeysTest, NoMenuEditorSavesWithF9) {
  const std::string name = tmp("bare.txt");
  vk_twbtexteditor *d = open({"one", "two"}, vk_winbox_texteditor_flagnomenu);
  ASSERT_EQ(d->menu.get(), nullptr);
  g_answers.file = name;
  play(d, {F9});
  // Saving the text puts line feeds between lines only, unlike Save buffer, which also writes one
  // after the last line.
  EXPECT_EQ(slurp(name), "one\ntwo");
  // Without a menu a menu code does nothing and gives the "none" result.
  EXPECT_EQ(vk_winbox_texteditormenustep(d, 0x105, 0), vk_winbox_texteditormenunone);
  std::remove(name.c_str());
}

#ifndef _WIN32
// A file size limit makes the write fail half-way.
TEST_F(TextEditorKeysTest, FailingSaveKeepsTheOldFile) {
  const std::string name = tmp("limited.txt");
  spit(name, "old contents\n");
  // 200 lines of 400 bytes and a line feed come to 80200 bytes, far above the 4096 byte limit set
  // below, so the write starts and then fails.
  lines big(200, std::string(400, 'b'));
  vk_twbtexteditor *d = open(big);
  setclipboard(big);
  g_answers.file = name;
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered; lowering the hard one as well could not be undone by an
  // ordinary process.
  small.rlim_cur = 4096;
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error that the editor can report.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  play(d, {step("File", "Save buffer")});
  // Put back before the checks, so that no later write of the test program meets the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(slurp(name), "old contents\n");
  EXPECT_TRUE(printed("vk_winbox_texteditormanage() error:"));
  std::remove(name.c_str());
  // Removes a ".new" file beside the target, should the failed save have left one.
  std::remove((name + ".new").c_str());
}
#endif

TEST_F(TextEditorKeysTest, CompileLinkAndRun) {
  vk_twbtexteditor *d = open({"class x", "main:", "  end 0"});
  play(d, {F10});
  EXPECT_EQ(lastlines(1)[0], "Operations done.");
  EXPECT_EQ(g_answers.titles.back(), "consol");
  play(d, {F5});
  EXPECT_EQ(lastlines(1)[0], "Operations done.");
  // The line just before the last must not be "Executing...".
  EXPECT_NE(lastlines(2)[0], "Executing...");
  g_answers.file = tmp("prog.pez");
  play(d, {step("Pim", "Link")});
  EXPECT_EQ(vk_file_getsize(g_answers.file.c_str()), 0);
  // One compile call for each command: F10, F5 and Link.
  EXPECT_EQ(g_answers.compiled, 3);
  // No compile step may leave an entry in the memory file table.
  EXPECT_EQ(vk_filememory_getnbentry(), 0);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(TextEditorKeysTest, NullAndClosedEditors) {
  vk_twbtexteditor *none = nullptr;
  // Both a null editor and a null address give 0, the same result as a closed editor, so a modal
  // loop ends.
  EXPECT_EQ(vk_winbox_texteditormanage(&none), 0);
  EXPECT_EQ(vk_winbox_texteditormanage(nullptr), 0);
  vk_twbtexteditor *d = open({"abc"});
  vk_winbox_texteditorrelease(d);
  vk_keyboard_outkey('x');
  // A released editor reports closed even with a key waiting.
  EXPECT_EQ(vk_winbox_texteditormanage(&d), 0);
  vk_winbox_texteditorcrunch(d, 0);
  EXPECT_EQ(text(d), (lines{"abc"}));
  // Takes the unread x from the keyboard so that it does not reach a later test.
  vk_keyboard_inkey();
}

// With the toolkit's own dialogs in console mode (no input can come) every menu item ends at once
// and leaves a sound text.
TEST_F(TextEditorKeysTest, EveryMenuItemEndsWithTheToolkitDialogs) {
  // A null table puts the toolkit's own dialogs back in place of the scripted ones from SetUp.
  vk_winbox_texteditorsetdialogs(nullptr);
  vk_twbtexteditor *d = open({"function f", "  ret", "dim x int"});
  vk_twinboxmenu *menu = d->menu.get();
  int ran = 0;
  for (int h = 0; h < menu->nbheading; h++) {
    const vk_twinboxmenuheading *heading = vk_winbox_getmenuheading(menu, h);
    for (int i = 0; i <= heading->nbitem; i++) {
      const char *item = vk_winbox_getmenuitem(heading, i);
      // Skips null entries, separators, which begin with a dash, and items without a positive menu
      // code.
      if (item == nullptr || item[0] == '-' || vk_winbox_getmenu(menu, heading->name, item) <= 0) continue;
      SCOPED_TRACE(std::string(heading->name) + " " + item);
      // The cursor starts at the same place for each item, but the text carries over from one item
      // to the next. The result of the step is not looked at, so Exit does not end the walk.
      place(d, 1, 1);
      vk_winbox_texteditormenustep(d, vk_winbox_getmenu(menu, heading->name, item), 0);
      drain(d);
      vk_winbox_texteditordisplay(d);
      ASSERT_GE(d->nbline, 1);
      // blocky may be -1 for no block; otherwise it has to name an existing line.
      ASSERT_LT(d->blocky, d->nbline);
      ran++;
    }
  }
  // An exact count, so a menu item added or removed has to be reflected here.
  EXPECT_EQ(ran, 45);
  EXPECT_EQ(vk_filememory_getnbentry(), 0);
}

TEST_F(TextEditorKeysTest, ControlBytesInTheTreeAndTheReplacementAreNotRun) {
  vk_twbtexteditor *d = open({"abc"});
  // Five bytes outside the printable range come before the q. Only the q may reach the text; the
  // empty clipboard below shows that no copy was run.
  g_answers.tree = std::string("\x0d\x1b\x80\x84\x8b") + "q";
  play(d, {step("Pim", "Get tree")});
  drain(d);
  EXPECT_EQ(text(d), (lines{"qabc"}));
  EXPECT_EQ(vk_winbox_texteditorgetnbclipboard(), 0);
}

TEST_F(TextEditorKeysTest, RandomKeysKeepTheTextSound) {
  // A fixed seed repeats the same sequence on each run, so a failing round can be reached again.
  std::mt19937 random(73);
  const int keys[] = {ENTER, ESC, BS, DEL, TAB, INS, LEFT, RIGHT, UP, DOWN, PGUP, PGDN, HOME, END,
                      F1,    F2,  F3, F4,  F12, F6,  F7,   'a',   'b', ' ',  'z',  '~',  F1,   F4};
  const char *menus[][2] = {{"Edit", "Select all"}, {"Format", "Indent"},    {"Format", "Unindent"},
                            {"Format", "Uppercase"}, {"Format", "Lowercase"}, {"Find", "Goto end"},
                            {"Format", "Reset color"}, {"Find", "Goto begin"}};
  // The middle line is 6 characters short of the 511 limit, so typing, indenting and joining lines
  // soon press against it.
  vk_twbtexteditor *d = open({"start", std::string(505, 'w'), "  end"});
  // Each replacement turns one character into three, which makes lines grow.
  vk_str_copy(d->findstring.get(), "a");
  vk_str_copy(d->replacestring.get(), "xyz");
  const int n = vk_test_fuzzrounds(100000);
  for (int k = 0; k < n; k++) {
    // Out of 40 values, 0 to 27 pick one of the 28 keys, 28 to 35 one of the 8 menu items, and 36
    // to 39 a pass without input. For example, 30 gives menus[2], Unindent. The two tables and
    // these bounds have to change together.
    int r = static_cast<int>(random() % 40);
    if (r < 28) {
      vk_keyboard_outkey(keys[r]);
      vk_winbox_texteditormanage(&d);
    } else if (r < 36) {
      vk_winbox_texteditormenustep(d, vk_winbox_getmenu(d->menu.get(), menus[r - 28][0], menus[r - 28][1]), 0);
    } else {
      vk_winbox_texteditormanage(&d);
    }
    // Displaying only every 64th round lets many passes run on a cursor that no display has
    // brought back into the text.
    if (k % 64 == 0) vk_winbox_texteditordisplay(d);
    ASSERT_GE(d->nbline, 1);
    ASSERT_LT(d->blocky, d->nbline);
    // The checks below walk every line in each round, so the text is emptied once it passes 2000
    // lines to keep the run short.
    if (d->nbline > 2000) {
      play(d, {step("Edit", "Select all"), 0, 0, DEL});
    }
    // strnlen stops at 512, so a line that lost its terminating zero gives 512 and fails here
    // instead of being read on into the next line.
    for (int l = 0; l < d->nbline; l++) ASSERT_LE(strnlen(d->line.get() + l * 512, 512), 511u);
    for (int l = 0; l < vk_winbox_texteditorgetnbclipboard(); l++)
      ASSERT_LE(strlen(vk_winbox_texteditorgetclipboard(l)), 511u);
  }
}

}  // namespace
