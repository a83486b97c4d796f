// Macro scripts: instructions read from text files, the value stack and the variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_macroscript.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Parses small macro texts, edits the instructions they give, and exercises the value stack, the
// variables, copying and the script bindings of a macro script. Texts reach the loader through a
// named memory file that exists just for the length of the load; the other tests start from an
// empty script and fill it call by call. Each test owns the script it makes and frees it itself.
// One test runs an assembled program instead, and a last one feeds the loader generated texts.
class MacroScriptTest : public VkPimTest {
 protected:
  void TearDown() override {
    // Import callbacks registered by a test are dropped here, before the base fixture goes down,
    // so that they do not stay behind for the next test.
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
  // A macro script loaded from a memory file holding text.
  static vk_tmacroscript *loadtext(const std::string &text) {
    // The memory file is installed on the address of these bytes, so they must live until the
    // uninstall below; as a local of this function they do.
    VkLowBytes low(text.data(), text.size());
    vk_filememory_directinstall("macro.txt", low.data(), static_cast<int>(low.size()), vk_filememory_typeconstant);
    vk_tmacroscript *m = vk_macroscript_load("macro.txt");
    vk_filememory_uninstall("macro.txt");
    return m;
  }
};

TEST_F(MacroScriptTest, LoadKeepsEachParameterInEveryForm) {
  // Five lines go in and two instructions come out. The semicolon inside the quotes belongs to the
  // parameter, while the one at the start of a line and the two slashes after the move begin
  // comments. The line of two blanks counts as empty.
  vk_tmacroscript *m = loadtext("; a comment line\n\nmove 10, 2.5, \"a b; c\" // the move\n  \nnop\n");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(vk_macroscript_getnbinstruction(m), 2) << "empty and comment lines add nothing";
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 0), "move");
  ASSERT_EQ(vk_macroscript_getnbparameter(m, 0), 3);
  EXPECT_EQ(vk_macroscript_getintparameter(m, 0, 0), 10);
  EXPECT_EQ(vk_macroscript_getfloatparameter(m, 0, 0), 10.0f);
  EXPECT_EQ(vk_macroscript_getlongparameter(m, 0, 0), 10);
  // One field is readable in each form: 2.5 gives 2 as an integer, 2.5 as a float and its own text
  // as a string.
  EXPECT_EQ(vk_macroscript_getintparameter(m, 0, 1), 2);
  EXPECT_EQ(vk_macroscript_getfloatparameter(m, 0, 1), 2.5f);
  EXPECT_STREQ(vk_macroscript_getstringparameter(m, 0, 1), "2.5");
  EXPECT_STREQ(vk_macroscript_getstringparameter(m, 0, 2), "a b; c");
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 1), "nop");
  EXPECT_EQ(vk_macroscript_getnbparameter(m, 1), 0);
  // Loading does not name the script after its file; the name stays empty until it is set.
  EXPECT_STREQ(vk_macroscript_getname(m), "");
  // Instruction 2 and parameter 3 are each one past the last, and such reads give null or 0
  // instead of failing.
  EXPECT_EQ(vk_macroscript_getinstructionname(m, 2), nullptr);
  EXPECT_EQ(vk_macroscript_getintparameter(m, 0, 3), 0);
  vk_macroscript_free(m);
  // An empty file and a missing file both give null, so a caller cannot tell them apart by the
  // result.
  EXPECT_EQ(loadtext(""), nullptr);
  EXPECT_EQ(vk_macroscript_load("missing-macro.txt"), nullptr);
}

TEST_F(MacroScriptTest, InstructionsAreInsertedEditedAndDeleted) {
  vk_tmacroscript *m = vk_macroscript_new();
  std::string wide = "wide";
  // The name ends at a blank and the fields are split by commas, so the text is "wide 0,1,2" and
  // so on up to 599. Field k holds the number k, which shows below which fields were kept.
  for (int k = 0; k < 600; k++) wide += (k ? "," : " ") + std::to_string(k);
  // The rows build on one another and their order matters: b goes in first, a before it, c at
  // index 2 and wide at index 3. An index equal to the count appends, while 4 with three
  // instructions present is refused. Each refused row must leave the count at 3.
  struct row {
    const char *what;
    std::string text;
    int index, result, count;
  } rows[] = {
      {"first", "b 1", 0, 1, 1},
      {"before it", "a", 0, 1, 2},
      {"at the end", "c", 2, 1, 3},
      {"past the end", "d", 4, 0, 3},
      {"negative index", "d", -1, 0, 3},
      {"empty text", "", 0, 0, 3},
      {"comment only", "; nothing", 0, 0, 3},
      {"600 fields", wide, 3, 1, 4},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(vk_macroscript_insertinstruction(m, r.text.c_str(), r.index), r.result);
    EXPECT_EQ(vk_macroscript_getnbinstruction(m), r.count);
  }
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 0), "a");
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 1), "b");
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 3), "wide");
  EXPECT_EQ(vk_macroscript_getnbparameter(m, 3), 512) << "fields past 512 are dropped";
  EXPECT_EQ(vk_macroscript_getintparameter(m, 3, 511), 511);
  // Instruction 1 is "b 1", so it has one parameter, number 0, for the setters below to change.
  vk_macroscript_setinstructionname(m, 1, "renamed");
  vk_macroscript_setinstructionid(m, 1, 42);
  vk_macroscript_setparameterid(m, 1, 0, 7);
  // The integer, float, long and string forms of a parameter are stored apart: setting one does
  // not convert it into the others. After these four calls the integer is still -3 and the float
  // still 0.25, although the long was set to 99 later.
  vk_macroscript_setintparameter(m, 1, 0, -3);
  vk_macroscript_setfloatparameter(m, 1, 0, 0.25f);
  vk_macroscript_setlongparameter(m, 1, 0, vk_long(99));
  vk_macroscript_setstringparameter(m, 1, 0, "text");
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 1), "renamed");
  EXPECT_EQ(vk_macroscript_getinstructionid(m, 1), 42);
  EXPECT_EQ(vk_macroscript_getparameterid(m, 1, 0), 7);
  EXPECT_EQ(vk_macroscript_getintparameter(m, 1, 0), -3);
  EXPECT_EQ(vk_macroscript_getfloatparameter(m, 1, 0), 0.25f);
  EXPECT_EQ(vk_macroscript_getlongparameter(m, 1, 0), 99);
  // The pointer form reads the same value as the long form, here the word 99.
  EXPECT_EQ(vk_macroscript_getvoidparameter(m, 1, 0), vk_wordtoptr(99));
  EXPECT_STREQ(vk_macroscript_getstringparameter(m, 1, 0), "text");
  vk_macroscript_setinstructionid(m, 9, 1);  // no such instruction: nothing changes
  // Going from the highest index down keeps the lower ones valid: without 3 the list is a,
  // renamed, c, and without 0 it is renamed, c. Index 5 does not exist, so that call changes
  // nothing.
  vk_macroscript_deleteinstruction(m, 3);
  vk_macroscript_deleteinstruction(m, 0);
  vk_macroscript_deleteinstruction(m, 5);
  EXPECT_EQ(vk_macroscript_getnbinstruction(m), 2);
  EXPECT_STREQ(vk_macroscript_getinstructionname(m, 0), "renamed");
  vk_macroscript_free(m);
}

TEST_F(MacroScriptTest, StackConvertsGrowsAndWarns) {
  vk_tmacroscript *m = vk_macroscript_new();
  vk_macroscript_pushint(m, 7);
  vk_macroscript_pushfloat(m, 2.5f);
  // Stack indices count from the top: 0 is the 2.5 pushed last and 1 is the 7 below it. Reads
  // convert from the type the value was pushed with.
  EXPECT_EQ(vk_macroscript_getint(m, 0), 2);
  EXPECT_EQ(vk_macroscript_getint(m, 1), 7);
  EXPECT_EQ(vk_macroscript_getfloat(m, 1), 7.0f);
  EXPECT_EQ(vk_macroscript_getfloat(m, 0), 2.5f);
  // Setting a cell replaces its type along with its value, so the former integer 7 now reads as
  // -4.0 through the float getter.
  vk_macroscript_setlong(m, 1, vk_long(-4));
  EXPECT_EQ(vk_macroscript_getfloat(m, 1), -4.0f);
  EXPECT_EQ(vk_macroscript_popint(m), 2);
  EXPECT_EQ(vk_macroscript_popint(m), -4);
  // Both values have been popped, so each of these calls misses the stack. They warn and give 0
  // rather than fail, and the warnings are expected in the order of the calls.
  std::string out = vk_test_capture([&] {
    EXPECT_EQ(vk_macroscript_popint(m), 0);
    EXPECT_EQ(vk_macroscript_popfloat(m), 0.0f);
    EXPECT_EQ(vk_macroscript_getlong(m, 0), 0);
    vk_macroscript_setvoid(m, -1, nullptr);
  });
  EXPECT_EQ(vk_test_lines(out), (std::vector<std::string>{"Macroscript warning: vk_macroscript_popint() stack empty",
                                                          "Macroscript warning: vk_macroscript_popfloat() stack empty",
                                                          "Macroscript warning: vk_macroscript_getlong() index out of stack",
                                                          "Macroscript warning: vk_macroscript_setvoid() index out of stack"}));
  // The values 0 to 256 are pushed, so the top one equals 256 and shows that growing kept the
  // newest value in place.
  for (int k = 0; k < 257; k++) vk_macroscript_pushvoid(m, vk_wordtoptr(static_cast<uint32_t>(k)));
  EXPECT_EQ(vk_macroscript_getstacksize(m), 257);
  EXPECT_EQ(vk_xarray_getnbcell(m->stack), 512) << "the 257th push doubles the capacity";
  EXPECT_EQ(vk_macroscript_getvoid(m, 0), vk_wordtoptr(256));
  EXPECT_EQ(vk_macroscript_popvoid(m), vk_wordtoptr(256));
  vk_macroscript_pushlong(m, vk_long(5));
  EXPECT_EQ(vk_macroscript_poplong(m), 5);
  vk_macroscript_pushfloat(m, -3.75f);
  EXPECT_EQ(vk_macroscript_poplong(m), -3) << "floats truncate toward zero";
  vk_macroscript_free(m);
}

TEST_F(MacroScriptTest, VariablesAreFoundByTheirOwnNames) {
  vk_tmacroscript *m = vk_macroscript_new();
  EXPECT_EQ(vk_macroscript_insertvar(m, "x"), 0);
  // Inserting a name that exists gives back its index and adds no second variable. Lookups ignore
  // case, as X finds x.
  EXPECT_EQ(vk_macroscript_insertvar(m, "x"), 0);
  EXPECT_EQ(vk_macroscript_getnamedvar(m, "X"), 0);
  EXPECT_STREQ(vk_macroscript_getvarname(m, 0), "x");
  // Instruction names and parameter texts share the string table: a lookup finds variables only.
  vk_macroscript_insertinstruction(m, "y z", 0);
  EXPECT_EQ(vk_macroscript_getnamedvar(m, "y"), -1);
  EXPECT_EQ(vk_macroscript_getnamedvar(m, "z"), -1);
  // The text z is already in the shared table as a parameter, yet it becomes a new variable with
  // the next index, 1.
  EXPECT_EQ(vk_macroscript_insertvar(m, "z"), 1);
  EXPECT_EQ(vk_macroscript_getnamedvar(m, "Z"), 1);
  EXPECT_EQ(vk_macroscript_getnbvar(m), 2);
  // Unlike the stack, variables do not convert: integer, float, long and pointer calls share the
  // same 32 bits. An integer 1 therefore reads as a tiny positive float.
  vk_macroscript_setvarint(m, 0, 1);
  float f = vk_macroscript_getvarfloat(m, 0);
  EXPECT_GT(f, 0.0f);
  EXPECT_LT(f, 1e-40f) << "the bits of 1 read as a float";
  vk_macroscript_setvarfloat(m, 1, 1.5f);
  // The bits of 1.5 are sign 0, biased exponent 127 and a fraction of one half, which together
  // make 0x3fc00000.
  EXPECT_EQ(vk_macroscript_getvarint(m, 1), 0x3fc00000);
  vk_macroscript_setvarvoid(m, 1, vk_wordtoptr(0x1234));
  EXPECT_EQ(vk_macroscript_getvarlong(m, 1), 0x1234);
  EXPECT_EQ(vk_macroscript_getvarname(m, 2), nullptr);
  EXPECT_EQ(vk_macroscript_getvarint(m, 2), 0);
  vk_macroscript_free(m);
}

int g_released = 0;
// Adding the parent's word, not just 1, checks the argument as well: a total of 5 means one call
// with the parent set in the test, and two calls would give 10.
void released(void *parent) { g_released += static_cast<int>(vk_ptrtoword(parent)); }

TEST_F(MacroScriptTest, CopiesAreWholeAndFreeingReleasesTheParent) {
  vk_tmacroscript *m = vk_macroscript_new();
  vk_macroscript_setname(m, "original");
  vk_macroscript_insertinstruction(m, "op 1, 2", 0);
  vk_macroscript_pushint(m, 4);
  vk_macroscript_insertvar(m, "v");
  vk_macroscript_setparentclass(m, vk_wordtoptr(5), released);
  // This reference is used up by the first free of m below; the second free destroys the script
  // and calls the release function.
  vk_macroscript_addref(m);
  vk_tmacroscript *c = vk_macroscript_copy(m);
  EXPECT_STREQ(vk_macroscript_getname(c), "original");
  // References and the parent stay with the source. Freeing the copy therefore takes a single call
  // and does not release the parent.
  EXPECT_EQ(vk_macroscript_getref(c), 0);
  EXPECT_EQ(vk_macroscript_getparentclass(c), nullptr);
  vk_macroscript_setintparameter(m, 0, 1, 9);
  EXPECT_EQ(vk_macroscript_getintparameter(c, 0, 1), 2) << "the copy has parameters of its own";
  // The pop takes the 4 from the copy's own stack, so the source still holds one value.
  EXPECT_EQ(vk_macroscript_popint(c), 4);
  EXPECT_EQ(vk_macroscript_getstacksize(m), 1);
  EXPECT_EQ(vk_macroscript_getnamedvar(c, "v"), 0);
  vk_macroscript_optimize(c);
  EXPECT_STREQ(vk_macroscript_getinstructionname(c, 0), "op");
  vk_macroscript_free(c);
  vk_macroscript_free(m);
  EXPECT_EQ(g_released, 0) << "one reference is left";
  vk_macroscript_free(m);
  EXPECT_EQ(g_released, 5);
}

// The bound operations, from a program; a null object is reported and gives 0.
TEST_F(MacroScriptTest, ProgramsKeepMacroScripts) {
  // The callbacks supply the functions the program names, so they must be in place before
  // vk_pim_processimport runs; vk_str_cmp needs the second one.
  vk_plugin_callbackinsert("vk_pim_importcb", vk_macroscript_importcb, 1);
  vk_plugin_callbackinsert("vk_pim_importcb", vk_str_importcb, 1);
  // The step variable goes up at the start of each stage, so a jump to fail leaves the number of
  // the stage that broke. The call with a null script near the end is deliberate: the program must
  // still reach end 1 after it.
  vk_tpim *c = vk_test_pimbuild(R"(class macro
import morvelanvk
var m long 0
var step int 0
main:
  callcfunction vk_macroscript_new
  mov m, $a0
  add step, 1
  callcfunction vk_macroscript_insertinstruction, m, "jump 3, 4.5", 0
  callcfunction vk_macroscript_getfloatparameter, m, 0, 1
  ifnotequ $f0, 4.5, fail
  callcfunction vk_macroscript_getinstructionname, m, 0
  callcfunction vk_str_cmp, $a0, "jump"
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_macroscript_pushvoid, m, 0
  callcfunction vk_macroscript_pushfloat, m, 1.5
  callcfunction vk_macroscript_popfloat, m
  ifnotequ $f0, 1.5, fail
  callcfunction vk_macroscript_insertvar, m, "count"
  callcfunction vk_macroscript_setvarint, m, 0, 12
  callcfunction vk_macroscript_getnamedvar, m, "COUNT"
  callcfunction vk_macroscript_getvarint, m, $d0
  ifnotequ $d0, 12, fail
  add step, 1
  callcfunction vk_macroscript_getnbinstruction, 0
  callcfunction vk_macroscript_free, m
  end 1
fail:
  callcfunction vk_macroscript_free, m
  end 0
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The run returns 0 even though an error is reported; the program's own verdict is the value
  // given to end, read from $d0.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("$d0"), 1) << "failed after step " << ivar("step") << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos);
}

// Seeded texts (zero bytes, lines of 4,000 bytes, lines of 600 and more fields) load without
// reading or writing outside a buffer and free whole (the leak check at the driver's stop).
TEST_F(MacroScriptTest, LoaderSurvivesSeededTexts) {
  const int rounds = vk_test_fuzzrounds(100000);
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  uint32_t s = 4118;
  // The unsigned arithmetic wraps at 32 bits by definition. Users shift the result right because
  // the low bits of such a generator repeat after short periods.
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  // The zero byte inside the literal is a character to choose like the others; the sizeof less 1
  // used below leaves out just the terminating one.
  const char alphabet[] = "ab 1.5,;#/*\"'()\t\r\n\0-x";
  static char text[8192];
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < rounds; round++) {
    int size = 0;
    uint32_t shape = next() >> 24;
    // The shape is a number from 0 to 255, so about one round in 128 takes a long text. Shape 0
    // gives 700 fields, well past the 512 that are kept.
    if (shape < 2) {
      // A long line of short fields (600 and more), or 4,000 bytes without a line feed.
      for (int f = 0; f < 700 && size + 3 < 4000; f++) {
        text[size++] = 'f';
        text[size++] = ',';
      }
      // The assignment inside the call also sets the length of the text to 4000.
      if (shape == 1) memset(text, 'y', size = 4000);
    } else {
      // After the shift the number is below 2 to the 24th, so the cast cannot turn negative and
      // the size lies between 0 and 95.
      size = static_cast<int>(next() >> 8) % 96;
      for (int k = 0; k < size; k++) text[k] = alphabet[(next() >> 8) % (sizeof alphabet - 1)];
    }
    // The text ends where the buffer does, so a read past it meets the sanitizer's guard zone.
    static char buffer[sizeof text];
    char *at = buffer + sizeof buffer - size;
    memcpy(at, text, static_cast<size_t>(size));
    vk_filememory_directinstall("fuzz.txt", at, size, vk_filememory_typeconstant);
    vk_tmacroscript *m = vk_macroscript_load("fuzz.txt");
    vk_filememory_uninstall("fuzz.txt");
    // Empty is the sole content that loads as null; a text of comments or blanks still gives a
    // script, perhaps with no instructions. There is nothing to free in this case.
    if (size == 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < vk_macroscript_getnbinstruction(m); i++) {
      ASSERT_LE(vk_macroscript_getnbparameter(m, i), 512);
      ASSERT_NE(vk_macroscript_getinstructionname(m, i), nullptr);
    }
    vk_macroscript_free(m);
    // Restarting the capture throws away the output gathered so far, which would otherwise pile up
    // over the whole run.
    if (round % 1000 == 999) {
      ::testing::internal::GetCapturedStdout();
      ::testing::internal::CaptureStdout();
    }
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
