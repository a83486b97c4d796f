// The machine's debugger: installed by the machine's install, its console form at debug modes 1
// and 2 (the status, the 40 listing lines with the current one in 0xc400, the run going on), the
// listing line's layout, and the window form reached through the registered callback (its
// answers drive the run; a window form that cannot show itself leaves the answer to the console
// form).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vk_consolsink.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimdebugger.h"
#include "script/vk_pimimports.h"

namespace {

// Runs a five-instruction program into its breakpoint and judges the debugger by the lines it
// prints. The fixture installs record as the console sink, so each printed line lands in g_lines
// with its colour, and count and find search that list by exact text. Tests that run the program
// build it first, raise the debug mode just for the run and drop it to 0 before checking. The
// sink, the window form and the debug mode outlive a test, so TearDown resets them.
struct printed {
  std::string text;
  int colour;
};
std::vector<printed> g_lines;
void record(const char *text, int colour) { g_lines.push_back({text, colour}); }

class PimDebuggerTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    g_lines.clear();
    vk_consolsink_install(record, nullptr, nullptr);
  }
  void TearDown() override {
    vk_consolsink_install(nullptr, nullptr, nullptr);
    vk_pim_setdebuggerwindow(nullptr);
    vk_sys_setdebugmode(0);
    VkPimTest::TearDown();
  }
  static int count(const std::string &text) {
    int n = 0;
    for (const printed &p : g_lines) n += p.text == text;
    return n;
  }
  // Gives the index of the first exact match, or -1, so a caller must check the result before
  // using it to index g_lines.
  static int find(const std::string &text) {
    for (size_t k = 0; k < g_lines.size(); k++)
      if (g_lines[k].text == text) return static_cast<int>(k);
    return -1;
  }
};

// Addresses count instructions only: mov is 0, breakpoint 1, the two adds 2 and 3, end 4. A run
// that goes on after the stop leaves n at 1 + 2 + 3 = 6; a smaller n means that it ended early.
const char kprogram[] = R"(
class dbg
var n int 0
main:
  mov n, 1
  breakpoint
  add n, 2
  add n, 3
  end n
)";

TEST_F(PimDebuggerTest, ConsoleFormPrintsAndLetsTheRunGoOn) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    g_lines.clear();
    vk_tpim *c = vk_test_pimbuild(kprogram);
    ASSERT_NE(c, nullptr);
    vk_sys_setdebugmode(mode);
    int result = 0;
    vk_test_capture([&] { result = run(c); });
    vk_sys_setdebugmode(0);
    EXPECT_EQ(ivar("n"), 6);
    int start = find("Breakpoint detected, displaying information:");
    ASSERT_GE(start, 0);
    EXPECT_EQ(g_lines[start].colour, 0xf800);
    EXPECT_EQ(count("Breakpoint detected, displaying information:"), 1);
    EXPECT_EQ(g_lines[start + 1].text, "Pim state informations");
    // The address reported is 2, the add that runs next, and not 1, the breakpoint itself.
    EXPECT_GE(find("Adress:line:2:" + std::to_string(c->instructions[2].sourceline)), 0);
    int listing = 0, current = -1;
    // Listing lines are told apart by their start, an address from 0 to 4, or by the out-of-code
    // text for every other position. Counting begins at the breakpoint message, so lines printed
    // before the stop don't matter.
    for (size_t k = start; k < g_lines.size(); k++) {
      const std::string &t = g_lines[k].text;
      if (t.find("(out of code)") != std::string::npos || t.rfind("0:", 0) == 0 || t.rfind("1:", 0) == 0 ||
          t.rfind("2:", 0) == 0 || t.rfind("3:", 0) == 0 || t.rfind("4:", 0) == 0) {
        listing++;
        if (g_lines[k].colour == 0xc400) current = static_cast<int>(k);
      }
    }
    if (mode == 1) {
      EXPECT_EQ(listing, 0);
      EXPECT_EQ(find("Stack state"), -1);
    } else {
      // Positions -18 .. 21 around the stop after the breakpoint (address 2): 40 lines, five of
      // them inside the code.
      EXPECT_EQ(listing, 40);
      ASSERT_GE(current, 0);
      EXPECT_EQ(g_lines[current].text.substr(0, 2), "2:");
      EXPECT_NE(g_lines[current].text.find("add"), std::string::npos);
      EXPECT_GE(find("Stack state"), 0);
      EXPECT_GE(find("Variables state"), 0);
    }
    // The next mode builds the same class again, so it gets a newly installed machine; the last
    // pass also leaves one installed for TearDown.
    vk_pim_uninstall();
    vk_pim_install();
  }
}

TEST_F(PimDebuggerTest, ListingLineLayout) {
  vk_tpim *c = vk_test_pimbuild(kprogram);
  ASSERT_NE(c, nullptr);
  vk_tstring label, instruction, parameters, source, line;
  vk_pim_disassemble(c, 2, label, instruction, parameters, source);
  vk_pim_debuggerlistingline(c, 2, line, false);
  std::string want = label;
  // The label fills 11 columns and a space follows, so the instruction starts at column 12. It is
  // padded up to column 21 but never cut, and one more space precedes the parameters.
  want.resize(11, ' ');
  want += std::string(" ") + instruction;
  if (want.size() < 21) want.resize(21, ' ');
  want += std::string(" ") + parameters;
  if (source[0]) want += std::string(" ;") + source;
  EXPECT_EQ(std::string(line), want);
  EXPECT_EQ(std::string(line).substr(0, 12), std::string("2:") + std::to_string(c->instructions[2].sourceline) +
                                                 std::string(10 - std::to_string(c->instructions[2].sourceline).size(), ' '));
  // Outside the code.
  vk_pim_debuggerlistingline(c, -1, line, true);
  // The out-of-code text ends at column 25, already past 21, so just the single separating space
  // follows it, with empty parameters.
  EXPECT_EQ(std::string(line), "-1:0        (out of code) ");
  vk_pim_debuggerlistingline(nullptr, 5, line, true);
  EXPECT_EQ(std::string(line), "5:0         (out of code) ");
}

std::vector<int> g_stops;
std::vector<int> g_answers;
// Logs each stop's address and hands out the queued answers in order, then -2 once the queue is
// empty.
int windowform(vk_tpim *, int address) {
  g_stops.push_back(address);
  if (g_answers.empty()) return -2;
  int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

// In console mode the registered window form is never asked: the console form answers.
TEST_F(PimDebuggerTest, ConsoleModeNeverOpensTheWindowForm) {
  // The test proves nothing unless the driver is in console mode, so that is asserted first.
  ASSERT_EQ(vk_driver_isconsolemode(), 1);
  vk_pim_setdebuggerwindow(windowform);
  g_stops.clear();
  g_answers = {-3};
  vk_tpim *c = vk_test_pimbuild(kprogram);
  ASSERT_NE(c, nullptr);
  vk_sys_setdebugmode(1);
  vk_test_capture([&] { run(c); });
  vk_sys_setdebugmode(0);
  EXPECT_TRUE(g_stops.empty());
  EXPECT_EQ(ivar("n"), 6);
  EXPECT_EQ(count("Breakpoint detected, calling debugger."), 0);
  EXPECT_EQ(count("Breakpoint detected, displaying information:"), 1);
}

TEST_F(PimDebuggerTest, InstallMakesItTheMachinesDebugger) {
  // SetUp has already installed the machine, so the debugger is cleared first; the breakpoint
  // report below can then come only from the second install.
  vk_pim_setdebugger(nullptr);
  vk_pim_install();
  vk_tpim *c = vk_test_pimbuild(kprogram);
  ASSERT_NE(c, nullptr);
  vk_sys_setdebugmode(1);
  int result = 0;
  vk_test_capture([&] { result = run(c); });
  vk_sys_setdebugmode(0);
  EXPECT_EQ(ivar("n"), 6);
  EXPECT_EQ(count("Breakpoint detected, displaying information:"), 1);
}

}  // namespace
