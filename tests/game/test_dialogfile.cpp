// Dialog files: each message of the reader from a one-line block (the lines it prints and what
// was inserted), the block structure, keywords and names in any case, quoted flag lists,
// comments, CRLF, tabs and a line of 511 characters, packed files, missing files.
#include <string>
#include <vector>

#include "file/vk_filememory.h"
#include "game/vk_dialogtest.h"
#include "tools/archivetool.h"

namespace {

using namespace dialogtest;

// Writes a text to disk, loads it as a dialog file and compares what was printed with what reached
// the table. Both halves matter, because some faulty lines still insert something. Loading adds to
// the table and never empties it, so the tests call vk_dialog_free() wherever they need to start
// afresh.
class DialogFileTest : public DialogFixture {
 protected:
  // Loads the text as a dialog file; returns what was printed.
  std::string load(const std::string &text, const char *name = "talk.dlg") {
    path = writefile(name, std::vector<uint8_t>(text.begin(), text.end()));
    return vk_test_capture([&] { vk_dialog_load(path.c_str()); });
  }
  // Kept after the load because error messages quote the full path, and the packing test needs the
  // plain file again.
  std::string path;
};

// One line of a block with everything it should cause: the text printed, the counts in the table
// and the flags of what was inserted.
struct row {
  const char *line;
  const char *message;  // "" when the line is read without a word
  bool error;           // an error (four lines) or a warning (three)
  // What the table holds afterwards (the dialog guard is there before): dialogs, keys of guard,
  // actions, and the flag of the last dialog, key or action inserted (-1: none of that kind).
  int dialogs, keys, actions, flag;
};

// A missing parameter is found before anything is inserted, but a bad flag list is found after it,
// so the entry stays with the flags read so far: "flagenabled,flagbogus,flagused" keeps 0x1, and
// flagused is never reached. An unknown actor drops a key, yet an action is still inserted with
// the index -1. An unknown keyword is passed over in silence.
const row rows[] = {
    {"insertactor guard2, flagenabled", "", false, 2, 0, 0, 0x1},
    {"insertactor guard2, \"flagenabled,flagautomatsleep\"", "", false, 2, 0, 0, 0x5},
    {"insertactor guard2, flagnone", "", false, 2, 0, 0, 0},
    {"insertactor", "Error, parameter 1 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertactor guard2", "Error, parameter 2 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertactor guard2, \"\"", "Error, flag parameter 0 not found in dialog line:", true, 2, 0, 0, 0},
    {"insertactor guard2, \"flagenabled,flagbogus,flagused\"", "Error, unknown flag in dialog line:", true, 2, 0, 0, 0x1},
    {"insertkey guard, hello, 2, keyflagenabled", "", false, 1, 1, 0, 0x1},
    {"insertkey guard, again, 0, \"keyflagenabled,keyflagused\"", "", false, 1, 1, 0, 0x5},
    {"insertkey guard", "Error, parameter 2 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertkey guard, hello", "Error, parameter 3 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertkey guard, hello, 0", "Error, parameter 4 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertkey nobody, hello, 0, keyflagenabled", "Warning, actor not found in dialog line:", false, 1, 0, 0, -1},
    {"insertkey guard, nosuchtext, 0, keyflagenabled", "Error, locale id not found in dialog line:", true, 1, 0, 0, -1},
    {"insertkey guard, hello, 0, \"\"", "Error, parameter 0 not found in dialog line:", true, 1, 1, 0, 0},
    {"insertkey guard, hello, 0, \"keyflagonceonly,keyflagbogus\"", "Error, unknown keyflag in dialog line:", true, 1, 1, 0, 0x2},
    {"insertaction actionsetgroupifkeyused, guard, 0, guard, 3, actionflagenabled", "", false, 1, 0, 1, 0x1},
    {"insertaction", "Error, parameter 1 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionbogus, guard, 0, guard, 3, actionflagenabled", "Error, unknown action in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionenablekeyifkeyused", "Error, parameter 2 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionenablekeyifkeyused, guard", "Error, parameter 3 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionenablekeyifkeyused, guard, 0", "Error, parameter 4 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionenablekeyifkeyused, guard, 0, guard", "Error, parameter 5 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionenablekeyifkeyused, guard, 0, guard, 1", "Error, parameter 6 not found in dialog line:", true, 1, 0, 0, -1},
    {"insertaction actionsetgroupifkeyused, nobody, 0, guard, 3, actionflagnone", "Warning, actorindex not found in dialog line:", false, 1, 0, 1, 0},
    {"insertaction actionsetgroupifkeyused, guard, 0, guard, 3, \"\"", "Error, parameter 0 not found in dialog line:", true, 1, 0, 1, 0},
    {"insertaction actionsetgroupifkeyused, guard, 0, guard, 3, \"actionflagonceonly,x\"", "Error, unknown actionflag found in dialog line:", true, 1, 0, 1, 0x4},
    {"somethingelse guard, hello", "", false, 1, 0, 0, -1},
};

TEST_F(DialogFileTest, EveryMessageOfOneLine) {
  for (const row &r : rows) {
    SCOPED_TRACE(r.line);
    vk_dialog_free();
    // The guard is put in before each load, so it has index 0 and a dialog inserted by the line
    // gets index 1.
    vk_dialog_insertactor("guard", 1);
    std::string printed = load(std::string("dialog_start\n") + r.line + "\n");
    std::vector<std::string> lines = vk_test_lines(printed);
    if (*r.message == 0) {
      EXPECT_EQ(printed, "");
    } else {
      // The output is an empty line, the message and the offending line; an error adds a fourth
      // with file and line. That line is always 2, since dialog_start takes the first. The
      // assertion keeps the indexing below within bounds.
      ASSERT_EQ(lines.size(), r.error ? 4u : 3u) << printed;
      EXPECT_EQ(lines[0], "");
      EXPECT_EQ(lines[1], r.message);
      EXPECT_EQ(lines[2], r.line);
      if (r.error) {
        EXPECT_EQ(lines[3], "vk_dialog_load() error: file: " + path + ", line: 2");
      }
    }
    ASSERT_EQ(vk_dialog_getnbactor(), r.dialogs);
    ASSERT_EQ(vk_dialog_getactornbkey(0), r.keys);
    ASSERT_EQ(vk_xarray_getnbcell(vk_dialog_gettable()->actions), r.actions);
    // A flag of -1 marks rows that insert nothing, so there is no entry to look at.
    if (r.flag < 0) continue;
    // A row inserts at most one thing, so the counts tell which kind it was: a second dialog, else
    // a key of the guard, else an action.
    if (r.dialogs > 1) {
      EXPECT_EQ(vk_dialog_getflag(1), r.flag);
      EXPECT_STREQ(vk_dialog_getactorname(1), "guard2");
      EXPECT_EQ(vk_dialog_getactor(1), as(&g.actors[2]));
    } else if (r.keys) {
      EXPECT_EQ(vk_dialog_getkeyflag(0, 0), r.flag);
      // The expected subtitle and group are read off the line itself: "again" or else "hello", and
      // group 2 only where ", 2," appears.
      EXPECT_EQ(vk_dialog_getkeysubtitleid(0, 0), id(strstr(r.line, "again") ? "again" : "hello"));
      EXPECT_EQ(vk_dialog_getkeygroup(0, 0), strstr(r.line, ", 2,") ? 2 : 0);
    } else {
      vk_tdialogaction *a = static_cast<vk_tdialogaction *>(vk_xarray_getcell(vk_dialog_gettable()->actions, 0, 0));
      EXPECT_EQ(a->flag, r.flag);
      // Every row that gets an action inserted uses this type with the guard as target and 3 as
      // target index, so fixed values are enough. Only the source dialog varies.
      EXPECT_EQ(a->type, vk_dialog_actionsetgroupifkeyused);
      EXPECT_EQ(a->dialogindex, strstr(r.line, "nobody") ? -1 : 0);
      EXPECT_EQ(a->targetdialogindex, 0);
      EXPECT_EQ(a->targetindex, 3);
    }
  }
}

TEST_F(DialogFileTest, BlocksCaseCommentsAndLineEnds) {
  const std::string longname(486, 'n');
  const std::string longline = "insertactor " + longname + ", flagenabled";
  ASSERT_EQ(longline.size(), 511u);
  // One text mixes all the forms. Lines before the first block and between the two blocks must be
  // ignored, and the second block has neither a stop nor a final line end yet still counts to its
  // last line.
  const std::string text =
      "insertactor outside, flagenabled\r\n"
      "DIALOG_START ; the block opens\r\n"
      "\tInsertActor\tGUARD,\t\"FlagEnabled, FlagAutomatSleep\"\r\n"
      "# a comment line\r\n"
      "// another\r\n"
      "/* a block comment */ insertkey guard, hello, 0, keyflagenabled // trailing\r\n"
      "insertkey merchant, again, 0, keyflagenabled\r\n"  // merchant comes later: warning, no key
      "insertactor merchant, flagnone\r\n"
      "insertaction ActionEnableKeyIfKeyUsed, Guard, 0, MERCHANT, 0, 'actionflagenabled,actionflagonceonly'\r\n"
      "\r\n"
      "Dialog_Stop\n"
      "insertactor ignored, flagenabled\n"
      "dialog_start\n" +
      longline + "\n" + "insertkey guard, bye, 1, \"keyflagenabled, keyflagused\"";  // open at the end, no line end
  std::string printed = load(text);
  std::vector<std::string> lines = vk_test_lines(printed);
  // Three lines are a single warning, so nothing else in the text was complained about, the lines
  // outside the blocks included.
  ASSERT_EQ(lines.size(), 3u) << printed;
  EXPECT_EQ(lines[1], "Warning, actor not found in dialog line:");
  EXPECT_EQ(lines[2], "insertkey merchant, again, 0, keyflagenabled");
  // The guard, the merchant and the long name. "outside" and "ignored" would make it five.
  ASSERT_EQ(vk_dialog_getnbactor(), 3);
  EXPECT_STREQ(vk_dialog_getactorname(0), "GUARD");
  EXPECT_EQ(vk_dialog_getflag(0), 0x5);
  EXPECT_EQ(vk_dialog_getactor(0), as(&g.actors[1]));
  EXPECT_EQ(vk_dialog_getflag(1), 0);
  EXPECT_EQ(vk_dialog_getactor(2), nullptr) << "no actor of that name";
  // The full name must come back, so the longest line was not cut.
  EXPECT_EQ(vk_dialog_getactorname(2), longname);
  ASSERT_EQ(vk_dialog_getactornbkey(0), 2);
  // This key comes from the second block and names a dialog from the first: blocks of one file
  // build on each other.
  EXPECT_EQ(vk_dialog_getkeysubtitleid(0, 1), id("bye"));
  EXPECT_EQ(vk_dialog_getkeyflag(0, 1), 0x5);
  // The key for the merchant stood before the line that inserts him. Names are looked up as each
  // line is read, so it is not added later. The action stands after that line and finds him as
  // index 1.
  EXPECT_EQ(vk_dialog_getactornbkey(1), 0);
  ASSERT_EQ(vk_xarray_getnbcell(vk_dialog_gettable()->actions), 1);
  vk_tdialogaction *a = static_cast<vk_tdialogaction *>(vk_xarray_getcell(vk_dialog_gettable()->actions, 0, 0));
  EXPECT_EQ(a->flag, 0x5);
  EXPECT_EQ(a->targetdialogindex, 1);
  // Without a block nothing is read.
  vk_dialog_free();
  // A stop without a start opens nothing, so the line after it is ignored as well.
  EXPECT_EQ(load("insertactor guard, flagenabled\ndialog_stop\ninsertactor guard, flagenabled\n"), "");
  EXPECT_EQ(vk_dialog_getnbactor(), 0);
}

TEST_F(DialogFileTest, PackedAndMissingFiles) {
  const std::string text = "dialog_start\ninsertactor guard, flagenabled\ninsertkey guard, hello, 0, keyflagenabled\n";
  // This first load writes the plain file that is packed below and shows that the text is good by
  // itself.
  load(text, "plain.dlg");
  const std::string plain = path;
  ASSERT_EQ(vk_dialog_getactornbkey(0), 1);
  vk_dialog_free();
  archivetool::packoptions o;
  o.name = "plain.dlg";
  const std::string packed = vk_testmaterial::cachedirectory() + "/packed.dlg";
  ASSERT_TRUE(archivetool::buildpack(plain, packed, o));
  // The count is taken before the packed load and compared after it, which shows that the loader
  // leaves no entry behind in the file memory, and none under the packed name.
  int files = vk_filememory_getnbentry();
  EXPECT_EQ(vk_test_capture([&] { vk_dialog_load(packed.c_str()); }), "");
  EXPECT_EQ(vk_dialog_getnbactor(), 1);
  EXPECT_EQ(vk_dialog_getkeysubtitleid(0, 0), id("hello"));
  EXPECT_EQ(vk_filememory_isinstalled(packed.c_str()), 0);
  EXPECT_EQ(vk_filememory_getnbentry(), files);
  // A missing file and an empty one are both silent, and the dialog loaded before them stays in
  // the table.
  EXPECT_EQ(vk_test_capture([] { vk_dialog_load("no_such_file.dlg"); }), "");
  EXPECT_EQ(load(""), "");
  EXPECT_EQ(vk_dialog_getnbactor(), 1);
}

}  // namespace
