// Disassembly of instructions of a class assembled from the text form.
#include <gtest/gtest.h>

#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Checks the four texts and the result that disassembling one instruction gives, first called from
// C++ and then by a script on its own code. The fixture's disassemble gathers them into a texts
// value, so a whole answer is compared at once, and PrintTo makes a mismatch readable. Import
// callbacks must be registered before vk_pim_processimport binds a class's calls, and TearDown
// frees them again.
class PimDisassembleTest : public VkPimTest {
 protected:
  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }

 public:
  struct texts {
    int result;
    std::string label, instruction, parameters, source;
    bool operator==(const texts &o) const {
      return result == o.result && label == o.label && instruction == o.instruction && parameters == o.parameters &&
             source == o.source;
    }
  };
  // The buffers are shared between calls, but the returned strings are copies, so earlier results
  // stay valid.
  static texts disassemble(vk_tpim *c, int address) {
    static vk_tstring t[4];
    int r = vk_pim_disassemble(c, address, t[0], t[1], t[2], t[3]);
    return {r, t[0], t[1], t[2], t[3]};
  }
};

// GoogleTest finds this overload through the argument's namespace and uses it when a comparison
// fails.
void PrintTo(const PimDisassembleTest::texts &t, std::ostream *os) {
  *os << t.result << " [" << t.label << "] [" << t.instruction << "] [" << t.parameters << "] [" << t.source << "]";
}

TEST_F(PimDisassembleTest, KnownAnswers) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_str_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(class dis
import morvelanvk
var p int 9
var f float 2.5
main:
  mov $d0, 3
  callcfunction vk_str_getsize, "abc"
  callcfunction vk_nothing_here, 1
  mov p.int16+4, 1
again:
  add f, -0.5
  callpimfunction this, again, 2
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  // The program is never run here: 7 is put in by hand to show that operands print the variable's
  // current value, not the 3 that the mov would store.
  var("$d0")->value[0] = 7;
  const texts expected[] = {
      {0, "0:6 main", "mov", "$d0(7),3(3)", ""},
      {0, "2:8", "vk_nothing_here(-1)", "1(1)", ""},
      {0, "3:9", "mov", "p.4.int16(9),1(1)", ""},
      {0, "4:11 again", "add", "f(2.50000),-0.5(-0.50000)", ""},
      {-1, "7:0", "(out of code)", "", ""},
      {-1, "-1:0", "(out of code)", "", ""},
  };
  const int addresses[] = {0, 2, 3, 4, 7, -1};
  for (size_t k = 0; k < sizeof addresses / sizeof addresses[0]; k++) {
    SCOPED_TRACE(addresses[k]);
    EXPECT_EQ(disassemble(c, addresses[k]), expected[k]);
  }
  // The string literal of the bound call shows its text's address.
  vk_tstring t[4];
  EXPECT_EQ(vk_pim_disassemble(c, 1, t[0], t[1], t[2], t[3]), 0);
  EXPECT_STREQ(t[0], "1:7");
  EXPECT_STREQ(t[1], "vk_str_getsize(0)");
  EXPECT_EQ(std::string(t[2]).rfind("string::abc(0x", 0), 0u) << t[2];
  // The address changes from run to run, so only its width is checked: 0x and eight digits.
  EXPECT_EQ(strlen(t[2]), strlen("string::abc(0x12345678)"));
  // A pim call shows its class and label first, its arguments from operand 2 on.
  vk_pim_disassemble(c, 5, t[0], t[1], t[2], t[3]);
  EXPECT_EQ(std::string(t[1]).rfind("this(", 0), 0u) << t[1];
  EXPECT_STREQ(t[2], "2(2)");
  EXPECT_EQ(disassemble(nullptr, 0), (texts{-1, "0:0", "(out of code)", "", ""}));
  // The flag alone switches the output to the fixed text, with success and no source line. It is
  // cleared again so that the last check sees real operands.
  c->flags |= vk_pim_flagenciphered;
  EXPECT_EQ(disassemble(c, 0), (texts{0, "0", "encrypted_code", "", ""}));
  c->flags &= ~vk_pim_flagenciphered;
  // Once the texts are dropped, operands show "unreferenced" (variables keep their names).
  vk_pim_optimizememory(c);
  EXPECT_EQ(disassemble(c, 0).parameters, "$d0(7),unreferenced(3)");
}

// The bound form, as a script calls it on itself.
TEST_F(PimDisassembleTest, ScriptsDisassembleTheirOwnCode) {
  // The script calls operations from both modules, so both callbacks are needed before the import
  // is processed.
  vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
  vk_plugin_callbackinsert("vk_pim_importcb", vk_str_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(class self
import morvelanvk
var label long 0
var text long 0
var parameters long 0
var source long 0
var r int 5
main:
  pushstring label
  pushstring text
  pushstring parameters
  pushstring source
  callcfunction vk_pim_disassemble, this, 0, label, text, parameters, source
  mov r, $d0
  callcfunction vk_str_cmp, text, "pushstring"
  ifnotequ $d0, 0, fail
  callcfunction vk_pim_disassemble, this, 99, label, text, parameters, source
  ifnotequ $d0, -1, fail
  callcfunction vk_pim_disassemble, 0, 0, label, text, parameters, source
  popstring
  popstring
  popstring
  popstring
  end 1
fail:
  end 0
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // The script copies $d0 to r right after the first call, because the later calls overwrite it.
  EXPECT_EQ(ivar("r"), 0);
  // Only the path past both checks reaches end 1; fail ends with 0. The null-class call comes
  // after them, so a 1 also shows that the run goes on after its error report.
  EXPECT_EQ(ivar("$d0"), 1) << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << "a null class is reported";
}

}  // namespace
