// The pim machine: runs, control flow, stacks, registers and the failures that end a run.
#include <gtest/gtest.h>

#include "core/vk_sys.h"
#include "script/test_pimhelper.h"

namespace {

class PimVmTest : public VkPimTest {};

TEST_F(PimVmTest, CountedLoopRunsAndCountsEveryHandlerCall) {
  vk_tpim *c = vk_test_pimbuild(R"(
class loop
var i int 0
var sum int 0
main:
  mov i, 0
again:
  add sum, i
  add i, 1
  iflow i, 1000, again
  end sum
)");
  ASSERT_NE(c, nullptr);
  vk_pim_resetnbexecutedinstruction();
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("sum"), 999 * 1000 / 2);
  EXPECT_EQ(ivar("$d0"), 999 * 1000 / 2);
  EXPECT_EQ(vk_pim_getnbexecutedinstruction(), 1u + 3u * 1000u + 1u);
  EXPECT_EQ(vk_pimstate.stackdepth, 0);
  EXPECT_EQ(vk_pim_currentclass, nullptr);
}

TEST_F(PimVmTest, GosubNestsAThousandDeepFromATinyStack) {
  for (int capacity : {0, 1, 3, 4, 64}) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(R"(
class deep
stack )" + std::to_string(capacity) + R"(
stackdata 0
var n int 0
var depth int 0
main:
  mov n, 1000
  push 77
  gosub rec
  pop n
  return depth
rec:
  add depth, 1
  sub n, 1
  ifequ n, 0, bottom
  gosub rec
bottom:
  ret
)");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(run(c), 0) << capacity;
    EXPECT_EQ(ivar("depth"), 1000);
    EXPECT_EQ(ivar("n"), 77);
    EXPECT_EQ(ivar("$d0"), 1000);
    EXPECT_EQ(vk_pimstate.stackdepth, 0);
    EXPECT_EQ(vk_pimstate.datacount, 0);
    EXPECT_GE(vk_pimstate.stackcapacity, 1001);
  }
}

// In debug mode every growth is announced; outside it the stacks grow silently.
TEST_F(PimVmTest, StackGrowthIsAnnouncedInDebugMode) {
  for (int mode : {0, 1}) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(R"(
class grow
stack 1
stackdata 0
main:
  push 1
  push 1
  gosub sub
  pushreg 2
  callfunction sub, 1, 2, 3
  popreg 2
  pop $d1
  pop $d1
  pop $d1
  pop $d1
  pop $d1
  end 0
sub:
  ret
)");
    vk_sys_setdebugmode(mode);
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
    vk_sys_setdebugmode(0);
    const char *warnings[] = {"Warning: vk_pim_pushexecute() stackdata overflow", "Warning: 'push' stackdata overflow", "Warning: 'gosub' stack overflow",
                              "Warning: 'pushreg' stackdata overflow", "Warning: callfunction() stackdata overflow"};
    for (const char *w : warnings)
      EXPECT_EQ(out.find(w) != std::string::npos, mode == 1) << w << "\n" << out;
    EXPECT_EQ(vk_pimstate.datacount, 0);
  }
}

TEST_F(PimVmTest, ReturnSpreadsItsValueOverTheResultRegisters) {
  struct row {
    const char *value;
    int d;
    float f;
  } rows[] = {{"5", 5, 5.0f}, {"2.5", 2, 2.5f}, {"-2.7", -2, -2.7f}, {"x", 9, 9.0f}, {"y", 3, 3.75f}};
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(std::string(R"(
class ret
var x int 9
var y float 3.75
main:
  gosub sub
  end 1
sub:
  return )") + r.value + "\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(run(c), 0);
    // "end 1" overwrote the registers: run the subroutine alone to see what "return" left.
    EXPECT_EQ(run(c, "sub"), 0) << r.value;
    EXPECT_EQ(ivar("$d0"), r.d) << r.value;
    EXPECT_EQ(ivar("$a0"), r.d) << r.value;
    EXPECT_FLOAT_EQ(fvar("$f0"), r.f) << r.value;
  }
}

TEST_F(PimVmTest, InputsArriveInTheResultRegistersAndSurviveAPlainRun) {
  vk_tpim *c = vk_test_pimbuild("class in\nmain:\n  ret\n");
  static int block;  // registers hold 32-bit addresses: a static, not a local
  EXPECT_EQ(vk_pim_execute(c, 0, -12, 1.5f, &block), 0);
  EXPECT_EQ(ivar("$d0"), -12);
  EXPECT_FLOAT_EQ(fvar("$f0"), 1.5f);
  EXPECT_EQ(var("$a0")->value[0], vk_ptrtoword(&block));
  EXPECT_EQ(var("$f0")->type, vk_pim_typefloat);
  // Refused runs change nothing.
  EXPECT_EQ(vk_pim_execute(c, 1, 0, 0.0f, nullptr), -1);
  EXPECT_EQ(vk_pim_execute(c, -1, 0, 0.0f, nullptr), -1);
  EXPECT_EQ(vk_pim_execute(nullptr, 0, 0, 0.0f, nullptr), -1);
  EXPECT_EQ(ivar("$d0"), -12);
}

TEST_F(PimVmTest, CallFunctionPassesArgumentsOnTheDataStack) {
  vk_tpim *c = vk_test_pimbuild(R"(
class call
stackdata 1
var a int 0
var b float 0
var s int 0
main:
  callfunction f, 10, 2.5, 30
  getstackpointer s
  end a
f:
  pop a
  pop b
  pop b
  ret
)");
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("a"), 30);       // last argument on top
  EXPECT_FLOAT_EQ(fvar("b"), 10.0f);  // the int 10 converted into a float variable
  EXPECT_EQ(ivar("s"), 0);
}

// Each program ends its run on a fault; the message names it. A fault inside an instruction ends
// the run as "end" would (0); a stack left unbalanced for the run's exit gives -1.
TEST_F(PimVmTest, FaultsEndTheRunWithTheirReport) {
  struct row {
    const char *program;
    const char *message;
    int datacount;  // data-stack entries left
    int result = 0;
  } rows[] = {
      {"main:\n callfunction 4, 1, 2\n end 0\n nop\n", "Error: 'callfunction' pointer to an invalid address", 2},
      {"main:\n callfunction -1\n", "Error: 'callfunction' pointer to an invalid address", 0},
      {"main:\n goto 99\n", "Error: 'goto' pointer to an invalid address", 0},
      {"main:\n mov x, -3\n goto x\n", "Error: 'goto' pointer to an invalid address", 0},
      {"main:\n gosub -5\n", "Error: 'gosub' pointer to an invalid address", 0},
      {"main:\n ifequ 1, 1, 7\n", "Error: 'ifequ' pointer to an invalid address", 0},
      {"main:\n pushreg 128\n", "Error: 'pushreg' register index not valid", 0},
      {"main:\n push 1\n push 2\n push 3\n popreg -1\n", "Error: 'popreg' register index not valid", 3},
      {"main:\n setreg 200, 1\n", "Error: 'setreg' register index not valid", 0},
      {"main:\n push 1\n push 2\n popreg 3\n", "Error: 'popreg' stackdata empty", 2},
      {"main:\n pop x\n", "Error: 'pop' stackdata empty", 0},
      {"main:\n push 1\n get x, 1\n", "Error: 'get' index out of range", 1},
      {"main:\n push 1\n put 5, -70\n", "Error: 'put' index out of range", 1},
      {"main:\n nop\n", "Error: vk_pim_execute() end of code reached", 0},
      {"main:\n pushstring x\n end 0\n", "Error: vk_pim_execute() stringstack not empty", 0, -1},
      {"main:\n goto\n", "Error: vk_pim_execute() operand missing", 0},
  };
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(std::string("class bad\nstackdata 4\nvar x int 0\n") + r.program);
    ASSERT_NE(c, nullptr) << r.program;
    vk_pimstate.debugstate = 0;
    int result = 0;
    std::string out = vk_test_capture([&] { result = run(c); });
    EXPECT_EQ(result, r.result) << r.program;
    EXPECT_NE(out.find(r.message), std::string::npos) << r.program << out;
    EXPECT_NE(out.find("bad"), std::string::npos) << out;
    EXPECT_EQ(vk_pimstate.datacount, r.datacount) << r.program;
    EXPECT_EQ(vk_pimstate.stackdepth, 0) << r.program;
    EXPECT_EQ(vk_pim_currentclass, nullptr);
  }
}

TEST_F(PimVmTest, RegistersMoveAsTriples) {
  vk_tpim *c = vk_test_pimbuild(R"(
class regs
main:
  setreg 3, 2.75
  pushreg 3
  setreg 3, 0
  popreg 3
  pushreg 3
  pop $d5
  pop $d6
  pop $f7
  end 0
)");
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d3"), 2);
  EXPECT_FLOAT_EQ(fvar("$f3"), 2.75f);
  EXPECT_EQ(ivar("$a3"), 2);
  EXPECT_EQ(ivar("$d5"), 2);       // the $a entry comes off first
  EXPECT_EQ(ivar("$d6"), 2);       // the float entry truncated into an int register
  EXPECT_FLOAT_EQ(fvar("$f7"), 2.0f);  // the int entry converted into a float register
  EXPECT_EQ(vk_pimstate.datacount, 0);
}

TEST_F(PimVmTest, GetAndPutWorkBelowTheTopWithoutPopping) {
  vk_tpim *c = vk_test_pimbuild(R"(
class gp
var top int 0
var below int 0
main:
  push 1
  push 2
  get top, 0
  put 7, 1
  get below, 1
  pop $d1
  pop $d1
  end 0
)");
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("top"), 2);
  EXPECT_EQ(ivar("below"), 7);
  EXPECT_EQ(ivar("$d1"), 7);
}

TEST_F(PimVmTest, StringStackCellsAreZeroedAndBalanced) {
  vk_tpim *c = vk_test_pimbuild(R"(
class str
var p long 0
main:
  pushstring $a1
  pushstring p
  popstring
  popstring
  end 0
)");
  EXPECT_EQ(run(c), 0);
  EXPECT_NE(ivar("$a1"), 0);
  EXPECT_NE(ivar("p"), ivar("$a1"));
  // A run that leaves a cell fails, and the next one starts clean.
  vk_tpim *d = vk_test_pimbuild("class leak\nmain:\n pushstring $a1\n end 0\nok:\n ret\n");
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_pim_execute(d, 0, 0, 0.0f, nullptr), -1); });
  EXPECT_NE(out.find("Error: vk_pim_execute() stringstack not empty"), std::string::npos);
  EXPECT_EQ(run(d, "ok"), 0);
}

TEST_F(PimVmTest, EndInsideSubroutinesUnwindsToItsOwnRun) {
  vk_tpim *c = vk_test_pimbuild(R"(
class outer
var after int 0
main:
  callpimfunction class::inner, inner::deep, 5
  mov after, $d0
  add after, 1
  end after
class inner
var got int 0
deep:
  pop got
  gosub one
  ret
one:
  gosub two
  ret
two:
  gosub three
  ret
three:
  end 40
)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("got"), 5);
  EXPECT_EQ(ivar("after"), 41);
  EXPECT_EQ(vk_pimstate.stackdepth, 0);
  // Alone, "end" three levels down ends the run normally too.
  EXPECT_EQ(run(vk_pim_getnamedclass("inner"), "one"), 0);
  EXPECT_EQ(vk_pimstate.stackdepth, 0);
}

TEST_F(PimVmTest, NestedRunReturnsToTheCallerWithItsResults) {
  vk_tpim *c = vk_test_pimbuild(R"(
class caller
var seen int 0
main:
  setreg 2, 11
  callpimfunction class::callee, callee::twice, 21
  mov seen, $d0
  callpimfunction 0, 0
  callpimfunction class::callee, 99
  end seen
class callee
var v int 0
twice:
  pop v
  add v, v
  return v
)");
  ASSERT_NE(c, nullptr);
  int depthbefore = vk_pimstate.stackdepth;
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("seen"), 42);
  EXPECT_EQ(ivar("$d0"), 42);
  EXPECT_EQ(ivar("$d2"), 11);
  EXPECT_EQ(vk_pimstate.stackdepth, depthbefore);
}

// A handler that takes the run's marker away, as a broken native call could.
int dropmarker(vk_tpiminstruction *) {
  vk_pimstate.stackdepth = 0;
  return -1;
}

TEST_F(PimVmTest, AMissingMarkerIsReported) {
  vk_tpim *c = vk_test_pimbuild("class m\nmain:\n nop\n end 0\n");
  c->instructions[0].execute = vk_pim_handlerstep<dropmarker>;
  int result = 0;
  std::string out = vk_test_capture([&] { result = run(c); });
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("Error: vk_pim_execute() stackdata empty"), std::string::npos) << out;
}

TEST_F(PimVmTest, PluginFlagIsClearedDuringARunAndRestoredAfter) {
  vk_tpim *c = vk_test_pimbuild("class f\nmain:\n ret\nbad:\n pop $d1\n");
  vk_pim_pluginargumentbegin();
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_ispluginargument(), 1);
  vk_test_capture([&] { EXPECT_EQ(run(c, "bad"), 0); });
  EXPECT_EQ(vk_pim_ispluginargument(), 1);
  vk_pim_pluginargumentend();
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_ispluginargument(), 0);
}

TEST_F(PimVmTest, AddressOfGivesTheValueWordOrTheAccessedCell) {
  vk_tpim *c = vk_test_pimbuild(R"(
class addr
var x int 0
var p long 0
main:
  addressof x
  mov $d4, $d0
  addressof p.int+8
  end $d0
)");
  var("p")->value[0] = 1000;
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(static_cast<uint32_t>(ivar("$d4")), vk_ptrtoword(&var("x")->value[0]));
  EXPECT_EQ(ivar("$d0"), 1008);
}

std::vector<int> g_stops;
int recorder(vk_tpim *, int address) {
  g_stops.push_back(address);
  return address == 1 ? -1 : 0;  // trace over the gosub, then step
}

TEST_F(PimVmTest, DebugModeStopsAtABreakpointAndTracesOverASubroutine) {
  vk_tpim *c = vk_test_pimbuild(R"(
class dbg
main:
  breakpoint
  gosub sub
  end 0
sub:
  nop
  ret
)");
  g_stops.clear();
  vk_pim_setdebugger(recorder);
  vk_sys_setdebugmode(1);
  EXPECT_EQ(run(c), 0);
  vk_sys_setdebugmode(0);
  // Stops: after the breakpoint at the gosub (trace over), after the subroutine at "end",
  // and once more where the run left.
  EXPECT_EQ(g_stops, (std::vector<int>{1, 2, 2}));
}

// The debugger over loops whose steps the linker joins: every stop falls on the instruction the
// one-at-a-time handlers stop at, at both debug levels, and the run's work and count are those of
// a plain run.
struct scriptedstops {
  std::vector<int> answers;  // given in turn; "run" once they are used up
  std::vector<int> stops;
};
scriptedstops g_script;
int scripted(vk_tpim *, int address) {
  size_t n = g_script.stops.size();
  g_script.stops.push_back(address);
  return n < g_script.answers.size() ? g_script.answers[n] : -2;
}

TEST_F(PimVmTest, DebuggerStopsExactlyInsideJoinedSteps) {
  const char *loops = R"(
main:
  mov i, 0
again:
  add sum, i
  add i, 1
  iflow i, 3, again
  gosub sub
  end sum
sub:
  mov i, 0
loop2:
  add sum, 2
  add i, 1
  iflow i, 2, loop2
  ret
)";
  const char *badjump = R"(
main:
  mov i, 0
again:
  add sum, i
  add i, 1
  iflow i, 3, 99
  end sum
)";
  // Straight runs the linker joins into one step (moves, float and int work, pushes, pops, square
  // roots), one of them a subroutine's ending in its return, one longer than a joined run may be.
  const char *runs = R"(
var x float 0.0
var j int 0
var k int 0
main:
  mov i, 0
again:
  mov x, i
  sqrt x
  push i
  mul x, 2.0
  pop j
  add sum, j
  gosub sub
  add i, 1
  iflow i, 3, again
  end sum
sub:
  mov k, i
  add k, 5
  add sum, k
  ret
)";
  const char *longrun = R"(
main:
  mov i, 1
  add sum, i
  add sum, 2
  add sum, i
  add sum, 3
  add sum, i
  add sum, 4
  add sum, i
  add sum, 5
  add sum, i
  add sum, 6
  add sum, i
  end sum
)";
  const char *badrun = R"(
var x float 0.0
var j int 0
main:
  mov i, 0
  mov x, 2.0
  sqrt x
  mov j, x
  iflow j, 3, 99
  end sum
)";
  struct row {
    const char *name;
    const char *program;
    int state;    // debug state at the start: 0 run, 1 step, 3 run to
    int runto;    // with state 3
    std::vector<int> answers;
    std::vector<int> stops;
  } rows[] = {
      {"steps through the joined loop", loops, 1, 0, {0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 1, 2, 3}},
      {"run to the middle of a joined step", loops, 3, 2, {}, {2}},
      {"run to it again on every pass", loops, 3, 2, {2, 2}, {2, 2, 2}},
      {"run to a joined step in a subroutine", loops, 1, 0, {8, 8}, {0, 8, 8}},
      {"run to the joined step's jump", loops, 3, 9, {9}, {9, 9}},
      {"over a subroutine of joined steps", loops, 3, 4, {-1, 0, 0}, {4, 5, 5}},
      {"terminate inside a joined step", loops, 3, 3, {-3}, {3}},
      {"a fault in a joined step stops there", badjump, 0, 0, {}, {3}},
      {"a fault after stepping into the step", badjump, 1, 0, {-2}, {0, 3}},
      {"steps through a joined run into its subroutine", runs, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 11}},
      {"run to the middle of a joined run", runs, 3, 4, {}, {4}},
      {"run to it again on every pass", runs, 3, 4, {4, 4}, {4, 4, 4}},
      {"run to the return of a joined run", runs, 3, 14, {14, 14}, {14, 14, 14}},
      {"over the subroutine from a joined run", runs, 3, 6, {0, -1, 0}, {6, 7, 8, 9}},
      {"step after the return of a joined run", runs, 3, 13, {0, 0}, {13, 14, 8}},
      {"terminate inside a joined run", runs, 3, 5, {-3}, {5}},
      {"run to the end of a run longer than one joined step", longrun, 3, 11, {0, 0}, {11, 12, 12}},
      {"run to its first unjoined instruction", longrun, 3, 3, {}, {3}},
      {"a fault after a joined run stops there", badrun, 0, 0, {}, {4}},
      {"a fault after stepping into the run", badrun, 1, 0, {0, -2}, {0, 1, 4}},
  };
  for (int level : {1, 2}) {
    for (const row &r : rows) {
      SCOPED_TRACE(std::string(r.name) + " at level " + std::to_string(level));
      // The plain run gives the work and the count the debugged run must match.
      int counts[2], sums[2];
      for (int debugged : {0, 1}) {
        vk_pim_uninstall();
        vk_pim_install();
        vk_tpim *c = vk_test_pimbuild(std::string("class joined\nvar i int 0\nvar sum int 0\n") + r.program);
        ASSERT_NE(c, nullptr);
        // The loop's steps are joined ones, not the keywords' handlers.
        ASSERT_NE(c->instructions[1].execute.get(), vk_pim_keywordstep);
        g_script = scriptedstops{r.answers, {}};
        vk_pim_setdebugger(scripted);
        vk_pim_setdebugstate(0);
        if (debugged && r.state == 1) vk_pim_setbreakpoint();
        if (debugged && r.state == 3) vk_pim_setuserbreakpoint(c, r.runto);
        vk_sys_setdebugmode(debugged ? level : 0);
        vk_pim_resetnbexecutedinstruction();
        vk_test_capture([&] { run(c); });
        vk_sys_setdebugmode(0);
        vk_pim_setdebugstate(0);
        counts[debugged] = static_cast<int>(vk_pim_getnbexecutedinstruction());
        sums[debugged] = ivar("sum");
        if (debugged) {
          EXPECT_EQ(g_script.stops, r.stops);
        }
      }
      bool terminated = !r.answers.empty() && r.answers.back() == -3;
      if (!terminated) {
        EXPECT_EQ(counts[1], counts[0]);
        EXPECT_EQ(sums[1], sums[0]);
      }
    }
  }
}

}  // namespace
