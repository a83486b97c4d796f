// Line readers of source texts, the 16-bit field splitter and the debugging aids of the machine.
#include <gtest/gtest.h>

#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Feeds short texts to the line readers and field splitters, in their 8-bit and 16-bit forms, and
// compares the text, return code and read position with expected values. Each reader is called
// repeatedly with the same seek variable, which it advances itself, until it answers a negative
// number. File readers get the text through an installed memory file and its handle, memory
// readers get the pointer directly. The later tests look at the debugging state kept in
// vk_pimstate, at the status listing, and at a script program that calls the same operations
// through its imports.
class PimReadLineTest : public VkPimTest {
 protected:
  // Every line the reader gives for the text, read through a memory file (file readers) or
  // straight from memory (virtual readers).
  enum source { file, memory };
  // Only the reader that matches "from" is called, so the other pointer may be null. The size
  // passed on is the length of the text without a terminating zero, and seek starts at 0 and is
  // carried from call to call.
  std::vector<std::string> lines(source from, int (*filereader)(int, int, char *, int *),
                                 int (*memoryreader)(const char *, int, char *, int *), const std::string &text) {
    VkLowBytes bytes(text.data(), text.size());
    static char line[vk_stringsize];
    std::vector<std::string> result;
    int seek = 0, size = static_cast<int>(text.size()), handle = -1;
    if (from == file) {
      vk_filememory_directinstall("readline.txt", bytes.data(), size, 1);
      vk_file_open("readline.txt", &handle, 1);
      EXPECT_GE(handle, 0);
    }
    // The guard ends the loop after 100 lines, so a reader that never reports the end produces a
    // failed comparison instead of a hanging test.
    for (int guard = 0; guard < 100; guard++) {
      int r = from == file ? filereader(handle, size, line, &seek)
                           : memoryreader(reinterpret_cast<const char *>(bytes.data()), size, line, &seek);
      if (r < 0) {
        EXPECT_EQ(line[0], 0) << "a reader that gives nothing leaves an empty line";
        break;
      }
      result.push_back(line);
    }
    // The handle is closed before the memory file it reads from is removed, and the fixed name is
    // then free for the next call.
    if (from == file) {
      vk_file_close(handle);
      vk_filememory_uninstall("readline.txt");
    }
    return result;
  }
};

using lineset = std::vector<std::string>;

// Each row names one reader and leaves the other pointer null. Quotes and comments interact: in "s
// 'a;b\nc;d" the open quote protects the first semicolon but ends with its line, so the second
// semicolon starts a comment and "c" is left. A line feed at the very end adds no empty line, as
// the first row shows.
TEST_F(PimReadLineTest, ReadersCleanLinesByTheirKind) {
  struct row {
    const char *what;
    source from;
    int (*filereader)(int, int, char *, int *);
    int (*memoryreader)(const char *, int, char *, int *);
    // A std::string rather than a char pointer, because one row holds a zero in the middle and
    // must give its length, 3, explicitly.
    std::string text;
    lineset expected;
  } rows[] = {
      {"comment after a blank", file, vk_pim_readline, nullptr, "mov a, b ; copy\n", {"mov a, b "}},
      {"block comment", file, vk_pim_readline, nullptr, "a /* note */ b", {"a  b"}},
      {"quote inside a block comment", file, vk_pim_readline, nullptr, "a /* it's */ b", {"a  b"}},
      {"quote inside a line comment", file, vk_pim_readline, nullptr, "a ; it's\nb 'c'", {"a ", "b 'c'"}},
      {"comment mark right after a quote", file, vk_pim_readline, nullptr, "'a'/* b */c", {"'a'c"}},
      {"slash comment at the line's start", file, vk_pim_readline, nullptr, "//x\n/*y*/z", {"", "z"}},
      {"unclosed quote ends with its line", file, vk_pim_readline, nullptr, "s 'a;b\nc;d", {"s 'a;b", "c"}},
      {"zero units are dropped", file, vk_pim_readline, nullptr, std::string("a\0b", 3), {"ab"}},
      {"hash comment in a file", file, vk_pim_readline, nullptr, "x # y", {"x "}},
      {"line comment", file, vk_pim_readline, nullptr, "x // y\nz", {"x ", "z"}},
      {"quoted comment characters", file, vk_pim_readline, nullptr, "s \"a;b#c//d\" e", {"s \"a;b#c//d\" e"}},
      {"carriage return and tab", file, vk_pim_readline, nullptr, "a\tb\r\nc", {"a b", "c"}},
      {"raw keeps comments", file, vk_pim_readrawline, nullptr, "a ; b\r\n\tc", {"a ; b", " c"}},
      {"empty lines", file, vk_pim_readrawline, nullptr, "\n\nx", {"", "", "x"}},
      {"memory: hash is text", memory, nullptr, vk_pim_readvirtualline, "x # y", {"x # y"}},
      {"memory: semicolon", memory, nullptr, vk_pim_readvirtualline, "x ; y\n'a;b'", {"x ", "'a;b'"}},
      {"memory: no slash comments", memory, nullptr, vk_pim_readvirtualline, "a // b /* c */", {"a // b /* c */"}},
      {"memory raw", memory, nullptr, vk_pim_readvirtualrawline, "a\r\n\tb ; c", {"a", " b ; c"}},
      {"memory: quote in a comment", memory, nullptr, vk_pim_readvirtualline, "a ; it's\nb", {"a ", "b"}},
      {"memory: carriage return ends the line's text", memory, nullptr, vk_pim_readvirtualline, "a\rb\nc", {"a", "c"}},
  };
  for (const row &r : rows) {
    // The row's description is attached to any failure inside lines() as well, where the
    // expectations don't know which row is running.
    SCOPED_TRACE(r.what);
    EXPECT_EQ(lines(r.from, r.filereader, r.memoryreader, r.text), r.expected);
  }
}

// A line that is too long is split, not cut off: 600 units come back as 511 and then 89, the
// second call going on where the first one stopped.
TEST_F(PimReadLineTest, LongLinesComeBackInPiecesOf511Units) {
  std::string text(600, 'x');
  lineset got = lines(memory, nullptr, vk_pim_readvirtualrawline, text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), 511u);
  EXPECT_EQ(got[1].size(), 89u);
  // The file reader must split at the same place, so its result is compared with the pieces from
  // memory.
  EXPECT_EQ(lines(file, vk_pim_readrawline, nullptr, text), got);
}

// The size given is 5, which leaves out the array's terminating zero. The first call takes "ab"
// and the line feed at index 2, so seek becomes 3; the second takes "cd" up to the end at 5; the
// third finds nothing left and answers -1.
TEST_F(PimReadLineTest, ReadPositionMovesPastTheLineFeed) {
  static const char text[] = "ab\ncd";
  static char line[vk_stringsize];
  int seek = 0;
  EXPECT_EQ(vk_pim_readvirtualrawline(text, 5, line, &seek), 0);
  EXPECT_EQ(seek, 3);
  EXPECT_EQ(vk_pim_readvirtualrawline(text, 5, line, &seek), 0);
  EXPECT_STREQ(line, "cd");
  EXPECT_EQ(seek, 5);
  EXPECT_EQ(vk_pim_readvirtualrawline(text, 5, line, &seek), -1);
}

TEST_F(PimReadLineTest, FileReaderOfABadHandleGivesNothing) {
  static char line[vk_stringsize];
  int seek = 0;
  EXPECT_EQ(vk_pim_readline(-1, 10, line, &seek), -1);
  EXPECT_EQ(line[0], 0);
  // The position moves on by one even though nothing could be read from the handle.
  EXPECT_EQ(seek, 1);
}

// 16-bit text as a script holds it.
std::vector<uint16_t> units(const std::string &text) {
  // Each char becomes one 16-bit unit and a zero is appended, which the field splitter's callers
  // need because it gets no length. Callers that pass a byte size remove that zero or build the
  // vector themselves.
  std::vector<uint16_t> u(text.begin(), text.end());
  u.push_back(0);
  return u;
}
// Stops at the first zero unit and keeps only the low byte of each one, which is enough for the
// ASCII texts used here.
std::string narrow(const uint16_t *u) {
  std::string s;
  for (; *u; u++) s += static_cast<char>(*u);
  return s;
}

TEST_F(PimReadLineTest, SixteenBitReadersKnowNoHashComments) {
  std::vector<uint16_t> text = units("a # b ; c\r\nd");
  // Without the terminator the size counts text only: 12 units, 24 bytes.
  text.pop_back();
  VkLowBytes bytes(text.data(), text.size() * 2);
  static uint16_t line[vk_stringsize];
  int seek = 0, size = static_cast<int>(bytes.size()), handle = -1;
  EXPECT_EQ(vk_pim_unicodereadvirtualline(reinterpret_cast<const uint16_t *>(bytes.data()), size, line, &seek), 0);
  EXPECT_EQ(narrow(line), "a # b ");
  // Positions of the 16-bit readers are in bytes, not units: the line with its comment, carriage
  // return and line feed is 11 units, hence 22.
  EXPECT_EQ(seek, 22);
  vk_filememory_directinstall("unicode.txt", bytes.data(), size, 1);
  vk_file_open("unicode.txt", &handle, 1);
  // The file pass starts again from 0. After that the cleaning reader and the raw reader share one
  // seek, so the raw one picks up at "d" and the next call reports the end.
  seek = 0;
  EXPECT_EQ(vk_pim_unicodereadline(handle, size, line, &seek), 0);
  EXPECT_EQ(narrow(line), "a # b ");
  EXPECT_EQ(vk_pim_unicodereadrawline(handle, size, line, &seek), 0);
  EXPECT_EQ(narrow(line), "d");
  EXPECT_EQ(vk_pim_unicodereadrawline(handle, size, line, &seek), -1);
  vk_file_close(handle);
  vk_filememory_uninstall("unicode.txt");
}

TEST_F(PimReadLineTest, SixteenBitFieldsSplitLikeEightBitOnesButKeepHashes) {
  struct row {
    std::string text;
    int field;
    std::string expected;
    // The expected return value. For a plain later field it is the character that separates it
    // from the one before: 0x2c, a comma, for "b" and 0x20, a blank, for "#y". The first field
    // gives 0, a quoted one gives 0xa0 and comes without its quotes, and a missing field gives -1
    // with an empty text.
    int code;
  } rows[] = {
      {"mov a, b ; copy", 0, "mov", 0},
      {"mov a, b ; copy", 2, "b", 0x2c},
      {"pushstring \"a;b\"", 1, "a;b", 0xa0},
      {"x #y", 1, "#y", 0x20},
      {"call()", 1, "", -1},
  };
  static uint16_t field[vk_stringsize];
  static char narrowfield[vk_stringsize];
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<uint16_t> text = units(r.text);
    EXPECT_EQ(vk_pim_unicodegetfield(field, text.data(), r.field), r.code);
    EXPECT_EQ(narrow(field), r.expected);
    // Rows with a hash are left out of the comparison because the two splitters differ there,
    // which the last expectation of this test checks separately.
    if (r.text.find('#') == std::string::npos) {
      EXPECT_EQ(vk_pim_getfield(narrowfield, r.text.c_str(), r.field), r.code) << "the 8-bit twin agrees";
    }
  }
  EXPECT_EQ(vk_pim_getfield(narrowfield, "x #y", 1), -1) << "the 8-bit splitter stops at a hash";
}

// The 16-bit readers follow the same rules unit for unit (the file reader without "#" comments).
TEST_F(PimReadLineTest, SixteenBitTwinsCleanLinesAsTheEightBitReaders) {
  // Exactly one of the two reader pointers is set in each row, and the loop below uses that to
  // choose between the file and the memory path.
  struct row {
    const char *what;
    int (*reader)(int, int, uint16_t *, int *);
    int (*memoryreader)(const uint16_t *, int, uint16_t *, int *);
    std::string text;
    lineset expected;
  } rows[] = {
      {"comment after a blank", vk_pim_unicodereadline, nullptr, "mov a, b ; copy\n", {"mov a, b "}},
      {"quote inside a block comment", vk_pim_unicodereadline, nullptr, "a /* it's */ b", {"a  b"}},
      {"hash is text", vk_pim_unicodereadline, nullptr, "x # y", {"x # y"}},
      {"raw", vk_pim_unicodereadrawline, nullptr, "a ; b\r\n\tc", {"a ; b", " c"}},
      {"memory: semicolon", nullptr, vk_pim_unicodereadvirtualline, "x ; y\n'a;b'", {"x ", "'a;b'"}},
      {"memory: no slash comments", nullptr, vk_pim_unicodereadvirtualline, "a // b", {"a // b"}},
      {"memory raw", nullptr, vk_pim_unicodereadvirtualrawline, "a\r\n\tb", {"a", " b"}},
  };
  static uint16_t line[vk_stringsize];
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    // Built without a terminating zero, so the byte size is exactly twice the number of
    // characters.
    std::vector<uint16_t> text(r.text.begin(), r.text.end());
    VkLowBytes bytes(text.data(), text.size() * 2);
    int size = static_cast<int>(bytes.size()), seek = 0, handle = -1;
    if (r.reader) {
      vk_filememory_directinstall("unicode.txt", bytes.data(), size, 1);
      vk_file_open("unicode.txt", &handle, 1);
    }
    lineset got;
    // At most ten lines are collected, so a reader that fails to advance cannot loop forever.
    while (got.size() < 10) {
      int result = r.reader ? r.reader(handle, size, line, &seek)
                            : r.memoryreader(reinterpret_cast<const uint16_t *>(bytes.data()), size, line, &seek);
      if (result < 0) break;
      std::string narrowed;
      for (const uint16_t *u = line; *u; u++) narrowed += static_cast<char>(*u);
      got.push_back(narrowed);
    }
    EXPECT_EQ(got, r.expected);
    if (r.reader) {
      vk_file_close(handle);
      vk_filememory_uninstall("unicode.txt");
    }
  }
}

TEST_F(PimReadLineTest, TextEditorLinesAreMissingWithoutADocument) {
  // The buffer starts with "old" so that the check for an empty line proves the call cleared it,
  // while the current line number must stay as it was.
  static char line[vk_stringsize] = "old";
  int current = 0;
  EXPECT_EQ(vk_pim_readwbtexteditorline(nullptr, line, &current), -1);
  EXPECT_EQ(line[0], 0);
  EXPECT_EQ(current, 0);
}

// A 16-bit memory text read from an odd position reads the units that start there, as the file
// reader does.
TEST_F(PimReadLineTest, SixteenBitMemoryReadersReadFromTheBytePosition) {
  // The units start at byte 1: "a" at 1, "b" at 3, the line feed at 5 and "c" at 7. Starting at
  // seek 1 the reader takes three units, or six bytes, and ends at 7. Rounding the position down
  // to an even byte would pair the bytes wrongly and give other characters.
  static const uint8_t text[] = {0, 'a', 0, 'b', 0, '\n', 0, 'c', 0};
  static uint16_t line[vk_stringsize];
  int seek = 1;
  EXPECT_EQ(vk_pim_unicodereadvirtualrawline(reinterpret_cast<const uint16_t *>(text), 9, line, &seek), 0);
  EXPECT_EQ(narrow(line), "ab");
  EXPECT_EQ(seek, 7);
}

// A 16-bit text of an odd number of bytes: the last byte is consumed without a line, by the file
// and the memory readers alike (reading from after the byte-order mark, as the localizer does).
TEST_F(PimReadLineTest, SixteenBitReadersConsumeAnOddLastByte) {
  // In the second row the two mark bytes are skipped, "a" and its line feed take bytes 2 to 5, and
  // the lone 'b' at byte 6 gives no line. In the third row the text "ab" is still returned
  // although only an odd byte follows it instead of a line feed.
  struct row {
    std::vector<uint8_t> bytes;
    lineset expected;
  } rows[] = {{{0xff, 0xfe, 'a'}, {}},
              {{0xff, 0xfe, 'a', 0, '\n', 0, 'b'}, {"a"}},
              {{0xff, 0xfe, 'a', 0, 'b', 0, 'c'}, {"ab"}}};
  using filereader = int (*)(int, int, uint16_t *, int *);
  using memoryreader = int (*)(const uint16_t *, int, uint16_t *, int *);
  // Each pair holds a file reader and the memory reader of the same kind, cleaning or raw. The
  // rows contain no comments or quotes, so both kinds must give the same lines.
  const std::pair<filereader, memoryreader> readers[] = {
      {vk_pim_unicodereadline, vk_pim_unicodereadvirtualline},
      {vk_pim_unicodereadrawline, vk_pim_unicodereadvirtualrawline}};
  static uint16_t line[vk_stringsize];
  for (const row &r : rows) {
    VkLowBytes bytes(r.bytes.data(), r.bytes.size());
    const int size = static_cast<int>(r.bytes.size());
    vk_filememory_directinstall("odd.loc", bytes.data(), size, 1);
    int handle = -1;
    vk_file_open("odd.loc", &handle, 1);
    ASSERT_GE(handle, 0);
    for (const auto &reader : readers)
      for (int memory = 0; memory < 2; memory++) {
        SCOPED_TRACE(testing::Message() << size << " bytes, memory " << memory);
        lineset got;
        // Every pass begins at byte 2 on the same open handle, so the position must come from seek
        // and not from where the previous pass left the file.
        int seek = 2, result = 0;
        for (int guard = 0; guard < 10 && result == 0; guard++) {
          result = memory ? reader.second(reinterpret_cast<const uint16_t *>(bytes.data()), size, line, &seek)
                     : reader.first(handle, size, line, &seek);
          if (result == 0) got.push_back(narrow(line));
        }
        // Ending with -1 shows that the reader reported the end itself and was not stopped by the
        // guard.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(got, r.expected);
        // The odd byte has to be counted as consumed; otherwise a caller that loops until seek
        // reaches the size would never finish.
        EXPECT_EQ(seek, size);
      }
    vk_file_close(handle);
    vk_filememory_uninstall("odd.loc");
  }
}

// The program has two instructions, so 0 and 1 are its valid addresses. Address 2 and a null class
// must leave the debug state at 0; address 1 sets state 3 and records the class and address to run
// to.
TEST_F(PimReadLineTest, UserBreakpointArmsOnlyInsideTheCode) {
  vk_tpim *c = vk_test_pimbuild("class b\nmain:\n  nop\n  end\n");
  ASSERT_NE(c, nullptr);
  vk_pim_setdebugstate(0);
  vk_pim_setuserbreakpoint(c, 2);
  EXPECT_EQ(vk_pim_getdebugstate(), 0) << "address equal to the instruction count";
  vk_pim_setuserbreakpoint(nullptr, 0);
  EXPECT_EQ(vk_pim_getdebugstate(), 0);
  vk_pim_setuserbreakpoint(c, 1);
  EXPECT_EQ(vk_pim_getdebugstate(), 3);
  EXPECT_EQ(vk_pimstate.runtoclass, c);
  EXPECT_EQ(vk_pimstate.runtoaddress, 1);
  // A plain breakpoint replaces the armed state 3 with 1.
  vk_pim_setbreakpoint();
  EXPECT_EQ(vk_pim_getdebugstate(), 1);
  vk_pim_setdebugstate(0);
}

TEST_F(PimReadLineTest, CurrentClassIsEmptyWhileIdle) {
  static char name[vk_stringsize] = "kept";
  // The outputs are filled with a non-null pointer and fives beforehand, so the null and zeros
  // expected below prove that the call wrote them. The name is the exception and keeps its old
  // text.
  vk_tpim *c = reinterpret_cast<vk_tpim *>(&name);
  int address = 5, line = 5;
  vk_pim_getcurrentclass(name, &c, &address, &line);
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(line, 0);
  // The counter is set directly in the shared state, which lets the getter and the clearing call
  // be tested without causing real errors.
  vk_pimstate.nberror = 3;
  EXPECT_EQ(vk_pim_getnberrorfound(), 3);
  vk_pim_clearerrorfound();
  EXPECT_EQ(vk_pim_getnberrorfound(), 0);
}

TEST_F(PimReadLineTest, StatusListsTheLoadedClasses) {
  vk_tpim *c = vk_test_pimbuild("class shown\nmain:\n  end\n");
  ASSERT_NE(c, nullptr);
  std::vector<std::string> out = vk_test_lines(vk_test_capture([] { vk_pim_displaystatus(); }));
  // The lines are indexed below, so a listing that is too short must stop the test here.
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[0], "Pim state informations");
  EXPECT_EQ(out[1], std::string(22, '-'));
  // The address differs from run to run, so only the beginning of the line is compared: rfind with
  // position 0 matches nowhere else.
  EXPECT_EQ(out[2].rfind("Loaded class: 0x", 0), 0u);
  EXPECT_NE(out[2].find(" \"shown\""), std::string::npos);
  EXPECT_EQ(out[3], "Current class: 0x00000000 \"\"");
}

}  // namespace

namespace {

// The bound forms, called by a program: out-arguments are written back into its variables, and
// the operations that this run-time cannot carry out give their failure answers.
TEST_F(PimReadLineTest, ProgramReadsLinesAndFieldsThroughTheBoundOperations) {
  // The callbacks that supply the imported operations are inserted before vk_pim_processimport is
  // called for the class.
  for (vk_tpimfunction cb : {vk_pim_importcb, vk_str_importcb, vk_filechunck_importcb, vk_driver_importcb})
    vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  // The step variable is raised before each group of calls, so after a jump to "fail" it tells
  // which group went wrong. The text "x ; y\nz" is 7 bytes long: the first read leaves seek at 6,
  // the second at 7, and the third answers -1. Both exits run popstring, which balances the
  // pushstring at the start.
  vk_tpim *c = vk_test_pimbuild(R"(
class lines
import morvelanvk
var s long 0
var seek int 0
var step int 0
main:
  pushstring s
  add step, 1
  callcfunction vk_pim_getfield, s, "mov a, b ; copy", 2
  ifnotequ $d0, 0x2c, fail
  callcfunction vk_str_cmp, s, "b"
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_pim_readvirtualline, "x ; y\nz", 7, s, seek
  ifnotequ $d0, 0, fail
  ifnotequ seek, 6, fail
  callcfunction vk_str_cmp, s, "x "
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_pim_readvirtualline, "x ; y\nz", 7, s, seek
  ifnotequ seek, 7, fail
  callcfunction vk_pim_readvirtualline, "x ; y\nz", 7, s, seek
  ifnotequ $d0, -1, fail
  add step, 1
  callcfunction vk_pim_loadprecompiledheader, "module.pph"
  ifnotequ $d0, 0, fail
  callcfunction vk_filechunck_ifffindchunk, 0, 0, "FORM", 0
  ifnotequ $d0, -1, fail
  callcfunction vk_driver_soundinit
  ifnotequ $d0, -1, fail
  callcfunction vk_driver_getznearlimit
  ifnotequ $f0, 1.0, fail
  add step, 1
  popstring
  end 1
fail:
  popstring
  end 0
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 1) << "failed at step " << ivar("step");
  // Five is the number of times step is raised on the way to the successful end, so no group was
  // jumped over.
  EXPECT_EQ(ivar("step"), 5);
}

}  // namespace
