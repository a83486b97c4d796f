// The plain run loop takes steps made for common operand forms; the debug loop takes them too
// while nothing can stop, and runs every instruction with its keyword's handler while the
// debugger steps. A set of programs covering every form (moves, arithmetic, relational jumps,
// cells, pushes and pops, subroutines, counted loops, bound calls, jumps outside the code) must
// leave the same variables, results, printed lines and instruction counts at debug level 0, at
// debug level 1, and stepped through by the debugger one instruction at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vk_sys.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Operand texts of every form: int, long and float variables, int and float constants, and int
// and long cells of the data area (through a long variable holding its address, and through the
// table's constant address).
const char *const kdestinations[] = {"i", "l", "f", "p.int+4", "p.longvoid+8", "cells.int+12"};
const char *const ksources[] = {"j", "m", "g", "-7", "2.75", "p.int+16", "cells.longvoid+20", "0x7fffffff", "0"};
const char *const karithmetic[] = {"mov", "add", "sub", "mul", "div"};
const char *const ktests[] = {"ifequ", "ifnotequ", "ifgreat", "ifgreatequ", "iflow", "iflowequ"};

std::string formsprogram() {
  std::string s = R"(
class forms
import morvelanvk
var i int 5
var j int -3
var l long 9
var m long 40000
var f float 1.5
var g float -2.25
var p long 0
var hits int 0
var n int 0
var k int 0
table cells
data int 11 -12 13 -14 15 16 17 18
main:
  mov p, cells
)";
  int label = 0;
  for (const char *op : karithmetic)
    for (const char *d : kdestinations)
      for (const char *src : ksources) s += std::string("  ") + op + " " + d + ", " + src + "\n";
  // Square roots in place of every destination form, of a positive and a negative value.
  for (const char *d : kdestinations)
    s += std::string("  sqrt ") + d + "\n  mov " + d + ", -3\n  sqrt " + d + "\n  add " + d + ", 7\n  sqrt " + d + "\n";
  for (const char *t : ktests)
    for (const char *a : kdestinations)
      for (const char *b : ksources) {
        std::string skip = "skip" + std::to_string(label++);
        s += std::string("  ") + t + " " + a + ", " + b + ", " + skip + "\n  add hits, 1\n" + skip + ":\n";
      }
  // Counted loops of every counting form, with a step before them.
  for (const char *t : ktests) {
    std::string again = "again" + std::to_string(label++);
    s += "  mov n, 0\n  mov k, 10\n" + again + ":\n  add hits, n\n  sub k, 1\n  add n, 1\n  " + t + " n, k, " +
         again + "\n";
  }
  // Pushes and pops across the types, a subroutine and its return.
  s += R"(
  push i
  push f
  push l
  pop f
  pop i
  pop l
  push g
  pop j
  gosub sub
  callcfunction vk_driver_printint, "hits", hits
  callcfunction vk_driver_printfloat, "f", f
  end hits
sub:
  add hits, 1000
  ret
)";
  return s;
}

const char *const kprograms[] = {
    // Recursion deep enough to grow both stacks from their declared sizes (warnings in debug mode).
    R"(
class deep
stack 2
stackdata 2
var n int 0
var r int 0
var a int 0
main:
  mov n, 18
  gosub fib
  callcfunction vk_driver_printint, "fib", r
  end r
fib:
  iflow n, 2, base
  push n
  sub n, 1
  gosub fib
  pop n
  push r
  sub n, 2
  gosub fib
  pop a
  add r, a
  add n, 2
  ret
base:
  mov r, n
  ret
)",
    // A jump target patched outside the code: reported at the conditional, the run ends.
    R"(
class outside
var n int 0
main:
  add n, 1
  iflow n, 3, target
  end n
target:
  add n, 10
  end n
)",
    // A pop from an empty stack and a return with no subroutine: reported, the run ends.
    R"(
class empty
var n int 4
main:
  pop n
  end n
)",
};

class PimDebugLevelTest : public VkPimTest {
 protected:
  struct outcome {
    std::vector<uint32_t> words;
    std::vector<uint8_t> data;
    std::string printed;
    uint32_t executed = 0;
    int result = 0;
  };

  // The debugger that steps into every instruction.
  static int stepinto(vk_tpim *, int) { return 0; }

  // stepped: the debugger stops before every instruction, which then runs with its keyword's handler.
  outcome runat(int level, const std::string &source, const char *patch = nullptr, int value = 0, bool stepped = false) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_plugin_callbackfree();
    for (vk_tpimfunction cb : {vk_pim_importcb, vk_driver_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_tpim *c = vk_test_pimbuild(source);
    EXPECT_NE(c, nullptr);
    outcome o;
    if (c == nullptr) return o;
    vk_pim_processimport(c);
    if (patch) {
      EXPECT_EQ(vk_pim_modifyconstint(c, patch, value), 0);
    }
    vk_sys_setdebugmode(level);
    if (stepped) {
      vk_pim_setdebugger(stepinto);
      vk_pim_setbreakpoint();
    }
    vk_pim_resetnbexecutedinstruction();
    o.printed = vk_test_capture([&] { o.result = run(c); });
    o.executed = vk_pim_getnbexecutedinstruction();
    vk_sys_setdebugmode(0);
    vk_pim_setdebugstate(0);
    vk_pim_setdebugger(nullptr);
    for (int v = 0; v < vk_pimstate.nbvariable; v++) o.words.push_back(vk_pimstate.variables[v].value[0]);
    // The data area, which the cell forms write.
    for (int b = 0; b < c->datasize; b++) o.data.push_back(c->data[b]);
    // The program's own lines ("name: value"), without the reports of debug mode and the status
    // that the debugger prints when an error stops the run.
    std::string lines;
    for (const std::string &line : vk_test_lines(o.printed))
      if (line.find(": ") != std::string::npos && line.rfind("Warning", 0) != 0 &&
          line.rfind("Loaded class: ", 0) != 0 && line.rfind("Current class: ", 0) != 0)
        lines += line + "\n";
    o.printed = lines;
    return o;
  }

  void expectsame(const std::string &what, const std::string &source, const char *patch = nullptr, int value = 0,
                  bool stepped = false) {
    outcome plain = runat(0, source, patch, value), debug = runat(1, source, patch, value, stepped);
    EXPECT_EQ(plain.result, debug.result) << what;
    EXPECT_EQ(plain.executed, debug.executed) << what;
    EXPECT_EQ(plain.printed, debug.printed) << what;
    EXPECT_EQ(plain.data, debug.data) << what;
    ASSERT_EQ(plain.words.size(), debug.words.size()) << what;
    for (size_t v = 0; v < plain.words.size(); v++) {
      const char *name = vk_pim_getvariablename(static_cast<int>(v));
      // p holds the data area's address, which each build of the class has anew.
      if (std::string(name) != "p") {
        EXPECT_EQ(plain.words[v], debug.words[v]) << what << ": " << name;
      }
    }
  }

  void TearDown() override {
    vk_plugin_callbackfree();
    VkPimTest::TearDown();
  }
};

TEST_F(PimDebugLevelTest, EveryOperandFormGivesTheSameResultsAtBothLevels) {
  expectsame("forms", formsprogram());
  for (const char *source : kprograms) expectsame(source, source);
  // The patched target lies past the code: the report comes from the conditional at both levels.
  expectsame("outside", kprograms[1], "target", 99);
}

TEST_F(PimDebugLevelTest, EveryOperandFormGivesTheSameResultsSteppedByTheDebugger) {
  expectsame("forms", formsprogram(), nullptr, 0, true);
  for (const char *source : kprograms) expectsame(source, source, nullptr, 0, true);
  expectsame("outside", kprograms[1], "target", 99, true);
}

}  // namespace
