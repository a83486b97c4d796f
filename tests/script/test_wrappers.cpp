// Script operations of the modules called from assembled programs: a program imports the engine,
// calls operations of several modules and checks their results itself.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// The import callbacks must be registered before any program is built, because build has the
// imports processed straight after assembly and that is when the callcfunction names of a program
// are bound.
class WrapperTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // Sixteen callbacks go in under one name, and the vk_plugin_callbackgetnbfunction row of
    // SingleOperationsGiveTheirResults expects exactly 16. Adding or removing a module here means
    // changing that row too.
    for (vk_tpimfunction cb : {vk_math_importcb, vk_thread_importcb, vk_dsp_importcb, vk_screen_importcb, vk_array_importcb, vk_list_importcb, vk_mem_importcb, vk_lowmem_importcb, vk_xarray_importcb, vk_file_importcb, vk_filememory_importcb, vk_plugin_importcb,
                               vk_pim_importcb, vk_str_importcb, vk_sys_importcb, vk_unicode_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  // Assembles the source and then processes its imports. A null class skips the import step and is
  // handed back, so each test checks the result with ASSERT_NE before running it.
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
};

// The program checks itself: it adds 1 to step before each check and jumps to fail on a mismatch,
// so step names the check that broke. Success ends with 1 and failure with 0. A new check needs
// its own add, and the expected final step of 15 must follow.
TEST_F(WrapperTest, ProgramCallsOperationsOfSeveralModulesAndChecksThem) {
  std::string path = vk_test_binarydir() + "/wrappers_program.bin";
  // A file left by an interrupted run would otherwise still be at the path when the program opens
  // it.
  std::remove(path.c_str());
  // Both exits, the normal end and fail, pop the two strings that main pushed, so a new exit must
  // do the same. The path reaches the script as table data spliced in from C++. "Hello world"
  // gives the size 11 and finds "world" at 6. The handle h is set back to -1 before the second
  // open, so the read checks cannot pass on the old handle.
  vk_tpim *c = build(R"(
class program
import morvelanvk
var s long 0
var t long 0
var x long 0
var h int -1
var v int 0
var f float 0.0
var step int 0
var expect int 0
table path
data string )" + path + R"(
main:
  pushstring s
  pushstring t
  add step, 1
  callcfunction vk_str_copy, s, "Hello"
  callcfunction vk_str_append, s, " world"
  callcfunction vk_str_getsize, s
  ifnotequ $d0, 11, fail
  add step, 1
  callcfunction vk_str_copy, t, s
  callcfunction vk_str_ucase, t
  callcfunction vk_str_cmpcase, s, t
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_str_cmp, s, t
  ifequ $d0, 0, fail
  add step, 1
  callcfunction vk_str_find, s, "world"
  ifnotequ $d0, 6, fail
  add step, 1
  callcfunction vk_str_getcrc, "123456789"
  ifnotequ $d0, 0x2DFD2D88, fail
  add step, 1
  callcfunction vk_sys_getcrc, 0, 97
  callcfunction vk_sys_getcrc, $d0, 98
  ifnotequ $d0, expect, fail
  add step, 1
  callcfunction vk_str_dectofloat, "2.5E-1"
  mov f, $f0
  ifnotequ f, 0.25, fail
  add step, 1
  callcfunction vk_file_open, path, h, 0
  ifequ h, -1, fail
  callcfunction vk_file_writeint, h, 1234567
  callcfunction vk_file_writestring, h, s
  callcfunction vk_file_close, h
  callcfunction vk_file_getsize, path
  iflow $d0, 5, fail
  add step, 1
  mov h, -1
  callcfunction vk_file_open, path, h, 1
  callcfunction vk_file_readint, h, v
  ifnotequ v, 1234567, fail
  add step, 1
  callcfunction vk_str_clear, t
  callcfunction vk_file_readstring, h, t
  callcfunction vk_file_close, h
  callcfunction vk_str_cmp, s, t
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_xarray_newarray, 8
  mov x, $a0
  callcfunction vk_xarray_insertcellend, x
  callcfunction vk_xarray_insertcellend, x
  callcfunction vk_xarray_setcellint, x, 1, 4, 77
  callcfunction vk_xarray_setcellfloat, x, 0, 0, 1.5
  callcfunction vk_xarray_getnbcell, x
  ifnotequ $d0, 2, fail
  add step, 1
  callcfunction vk_xarray_getcellint, x, 1, 4
  ifnotequ $d0, 77, fail
  add step, 1
  callcfunction vk_xarray_getcellfloat, x, 0, 0
  ifnotequ $f0, 1.5, fail
  callcfunction vk_xarray_free, x
  add step, 1
  callcfunction vk_sys_extsetvarint, 3, 42
  callcfunction vk_sys_extgetvarint, 3
  ifnotequ $d0, 42, fail
  add step, 1
  callcfunction vk_pim_getnamedclass, "PROGRAM"
  ifnotequ $a0, this, fail
  callcfunction vk_file_kill, path
  popstring
  popstring
  end 1
fail:
  popstring
  popstring
  end 0
)");
  ASSERT_NE(c, nullptr);
  // The script compares its own chained checksum of 97 and then 98 with this variable, so it must
  // be filled after the build, which creates the variable, and before the run.
  var("expect")->value[0] = vk_sys_getcrc(vk_sys_getcrc(0, 97), 98);
  EXPECT_EQ(run(c), 0);
  // run returns the execution status, 0 here even when a check fails, while the program's own
  // verdict is the value it ends with in $d0. Both have to be tested.
  EXPECT_EQ(ivar("$d0"), 1) << "failed at step " << ivar("step");
  EXPECT_EQ(ivar("step"), 15);
  // A null handle is the passing case: the program's last operation before the pops is
  // vk_file_kill on this path.
  FILE *f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(f, nullptr) << "the program removes its file";
  if (f) std::fclose(f);
}

// The count of used blocks is taken before the first allocation and compared in step 7, so
// everything the program creates must be freed on the way. The cells 30, 10, 20 are sorted through
// the label cmp, which pops cb and then ca, reads an int from each and ends with 1 when ca's is
// greater; that leaves 10 in cell 0 and 30 in cell 2. In the list, the node added last becomes the
// head: after a and b, head is b and its next is a.
TEST_F(WrapperTest, ContainersProgramSortsThroughAScriptComparisonAndLinksNodes) {
  vk_tpim *c = build(R"(
class containers
import all
var n int 0
var p long 0
var head long 0
var a long 0
var b long 0
var ca long 0
var cb long 0
var x int 0
var used int 0
var step int 0
main:
  callcfunction vk_lowmem_getnbusedblock
  mov used, $d0
  add step, 1
  callcfunction vk_array_create, n, p, 4, 3
  ifnotequ n, 3, fail
  callcfunction vk_array_setcellint, n, p, 4, 0, 0, 30
  callcfunction vk_array_setcellint, n, p, 4, 1, 0, 10
  callcfunction vk_array_setcellint, n, p, 4, 2, 0, 20
  callcfunction vk_array_sort, n, p, 4, this, cmp, 0, 0
  add step, 1
  callcfunction vk_array_getcellint, n, p, 4, 0, 0
  ifnotequ $d0, 10, fail
  callcfunction vk_array_getcellint, n, p, 4, 2, 0
  ifnotequ $d0, 30, fail
  add step, 1
  callcfunction vk_array_insertcellend, n, p, 4
  ifnotequ n, 4, fail
  callcfunction vk_array_free, n, p
  ifnotequ p, 0, fail
  ifnotequ n, 0, fail
  add step, 1
  callcfunction vk_array_create, n, p, 0, 3
  ifnotequ $d0, -1, fail
  add step, 1
  callcfunction vk_mem_clearalloc, 12
  mov a, $a0
  callcfunction vk_mem_clearalloc, 12
  mov b, $a0
  callcfunction vk_list_init, head
  callcfunction vk_list_add, head, a
  callcfunction vk_list_add, head, b
  ifnotequ head, b, fail
  callcfunction vk_list_getnext, head
  ifnotequ $a0, a, fail
  add step, 1
  callcfunction vk_list_delete, head, b
  ifnotequ head, a, fail
  callcfunction vk_mem_dealloc, a
  callcfunction vk_mem_dealloc, b
  add step, 1
  callcfunction vk_lowmem_getnbusedblock
  ifnotequ $d0, used, fail
  end 1
fail:
  end 0
cmp:
  pop cb
  pop ca
  peekint ca, 0
  mov x, $d0
  peekint cb, 0
  ifgreat x, $d0, greater
  end 0
greater:
  end 1
)");
  ASSERT_NE(c, nullptr);
  // The creation with cell size 0 prints an error report on purpose, so the output is captured and
  // searched below. The report does not stop the program: run still gives 0 and the script reads
  // -1 as the result of that call.
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("$d0"), 1) << "failed at step " << ivar("step") << "\n" << out;
  EXPECT_EQ(ivar("step"), 7);
  // Nothing pushed may remain after the run, which depends on cmp popping both of its arguments on
  // each call.
  EXPECT_EQ(vk_pimstate.datacount, 0);
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << "an array of cell size 0 is refused";
}

// Each row is a few script lines placed in a small program that ends with $d0, so a row must leave
// its answer there, with casttoint if the answer sits in a variable. Some results show a
// conversion: 70000 stored in 16 bits reads back as 70000 - 65536 = 4464, and 2.75 read through
// $d0 gives 2. The block size row subtracts 40 and shifts right by 31, giving 0 for 40 bytes or
// more and -1 for fewer.
TEST_F(WrapperTest, SingleOperationsGiveTheirResults) {
  // The start values 1 and 2 must equal those the vk_dsp_getcrc64 row moves into w and w2, since
  // the native result computed here is what that row expects. Only the second word is compared.
  int crc0 = 1, crc64 = 2;
  const char zeros[4] = {0, 0, 0, 0};
  vk_dsp_getcrc64(&crc0, &crc64, zeros, 4);
  struct row {
    const char *lines;
    int result;
  } rows[] = {
      {"callcfunction vk_unicode_inttodec, u, -45\n  callcfunction vk_unicode_dectoint, u", -45},
      {"callcfunction vk_unicode_appendchar, u, 65\n  callcfunction vk_unicode_getchar, u, 0", 65},
      {"callcfunction vk_str_inttohex, s, 255\n  callcfunction vk_str_dectoint, s", 255},
      {"callcfunction vk_str_copy, s, \"a.b.c\"\n  callcfunction vk_str_getfileextension, s, s\n"
       "  callcfunction vk_str_getchar, s, 0", 'c'},
      {"callcfunction vk_dsp_fill, s, 7, 4\n  callcfunction vk_dsp_getcrc, 0, s, 4\n  mov w, $d0\n"
       "  callcfunction vk_sys_getint, s, 0", 0x07070707},
      {"mov w, 1\n  mov w2, 2\n  callcfunction vk_dsp_getcrc64, w, w2, s, 4\n  casttoint w2", crc64},
      {"callcfunction vk_sys_setint16, s, 1, 70000\n  callcfunction vk_sys_getuint16, s, 1", 4464},
      {"callcfunction vk_sys_extsetvarfloat, 2, 2.75\n  callcfunction vk_sys_extgetvarfloat, 2", 2},
      {"callcfunction vk_thread_getnbcore", 0},
      {"callcfunction vk_screen_getmodesizex, -1", 0},
      {"callcfunction vk_mem_alloc, 40\n  mov w, $a0\n  callcfunction vk_mem_getsize, w\n  mov w2, $d0\n"
       "  callcfunction vk_mem_dealloc, w\n  sub w2, 40\n  sar w2, 31\n  casttoint w2", 0},  // at least 40 bytes
      {"callcfunction vk_plugin_callbackgetnbfunction", 16},
      {"callcfunction vk_math_getxcos, 0", 4096},
      {"callcfunction vk_math_getfsin, 2048", 1},
      {"callcfunction vk_math_ivector3new\n  mov u, $a0\n  callcfunction vk_math_ivector3set, u, 1, 2, 3\n"
       "  callcfunction vk_math_ivector3get, u, w, w2, w\n  callcfunction vk_math_ivector3free, u\n  casttoint w2", 2},
      {"mov w, 5\n  mov w2, 7\n  callcfunction vk_math_xprojectpointtoline, w, w2, 9, 0, 0, 0, 4096, 0, 0\n"
       "  casttoint w2", 0},
  };
  for (const row &r : rows) {
    // The interpreter is restarted so that no class or variable of the previous row is left. SetUp
    // does not run again between rows, so the import callbacks have to survive this restart; the
    // row expecting 16 registry entries shows that they do.
    vk_pim_uninstall();
    vk_pim_install();
    // The row's lines run between the pushes and pops of s and u. Its result must outlast the two
    // popstring lines, because $d0 is read only at the end.
    vk_tpim *c = build(std::string("class single\nimport all\nvar s long 0\nvar u long 0\nvar w int 0\nvar w2 int 0\n"
                                   "main:\n  pushstring s\n  pushstring u\n  ") +
                       r.lines + "\n  popstring\n  popstring\n  end $d0\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(run(c), 0) << r.lines;
    EXPECT_EQ(ivar("$d0"), r.result) << r.lines;
  }
}

// Texts passed by value read as their copy would: cut at 511 characters (an operation that would
// see a longer text says it was cut), and read whole before a text that shares their bytes is
// written. s holds "abcdefgh"; b is a block of 1024 letters without a zero.
TEST_F(WrapperTest, TextsByValueReadAsTheirCopyWould) {
  // In the rows where source and target overlap, w is an address inside s. Copying s to s + 3 must
  // give "abcabcdefgh": size 11, with 'd' at index 6. Appending s to the text at s + 2 gives 2 + 6
  // + 8 = 16 characters. A copy that read its source while writing it would overrun its own
  // terminator and fail these rows.
  struct row {
    const char *lines;
    int result;
  } rows[] = {
      {"callcfunction vk_str_copy, s, b", 511},
      {"callcfunction vk_str_clear, s\n  callcfunction vk_str_append, s, b", 511},
      {"callcfunction vk_str_getsize, b", 511},
      {"callcfunction vk_str_cmp, b, b", 0},
      {"mov w, s\n  add w, 3\n  callcfunction vk_str_copy, w, s\n  callcfunction vk_str_getchar, s, 6", 'd'},
      {"mov w, s\n  add w, 3\n  callcfunction vk_str_copy, w, s\n  callcfunction vk_str_getsize, s", 11},
      {"mov w, s\n  add w, 2\n  callcfunction vk_str_append, w, s\n  callcfunction vk_str_getsize, s", 16},
      {"mov w, s\n  add w, 3\n  callcfunction vk_str_copy, s, w\n  callcfunction vk_str_getchar, s, 0", 'd'},
      {"mov w, s\n  add w, 6\n  callcfunction vk_str_append, s, w\n  callcfunction vk_str_getsize, s", 10},
      {"callcfunction vk_str_append, s, s\n  callcfunction vk_str_getchar, s, 8", 'a'},
      {"callcfunction vk_str_copy, u, \"x/y.txt\"\n  callcfunction vk_str_getfileextension, s, u\n"
       "  callcfunction vk_str_cmp, s, \"txt\"", 0},
      {"callcfunction vk_str_copy, s, \"dir/name\"\n  callcfunction vk_str_getfilename, s, s\n"
       "  callcfunction vk_str_getsize, s", 4},
      {"callcfunction vk_str_findcase, s, \"DEF\"", 3},
      {"callcfunction vk_str_cmpcase, s, \"ABCDEFGH\"", 0},
  };
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    // The result is moved from $d0 into w before vk_mem_dealloc is called, as a later call may
    // change $d0. A row can therefore use w freely as a scratch address; its final content is
    // always the row's result.
    vk_tpim *c = build(std::string("class bytext\nimport all\nvar s long 0\nvar u long 0\nvar b long 0\nvar w int 0\n"
                                   "main:\n  pushstring s\n  pushstring u\n  callcfunction vk_str_copy, s, \"abcdefgh\"\n"
                                   "  callcfunction vk_mem_alloc, 1024\n  mov b, $a0\n  callcfunction vk_dsp_fill, b, 65, 1024\n  ") +
                       r.lines + "\n  mov w, $d0\n  callcfunction vk_mem_dealloc, b\n  popstring\n  popstring\n  end w\n");
    ASSERT_NE(c, nullptr);
    // The captured text only goes into the failure message; whether a cut was announced is not
    // asserted here.
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0) << r.lines; });
    EXPECT_EQ(ivar("w"), r.result) << r.lines << "\n" << out;
  }
}

// Each row gives a call with null or zero arguments, the value expected in $d0 and whether an
// execution error is printed. The vk_math_getxcos row is a contrast: its 0 is an ordinary number,
// so it gives 4096 and no report.
TEST_F(WrapperTest, NullObjectsAreReportedByTheCheckedOperationsOnly) {
  struct row {
    const char *call;
    int result;
    bool reported;
  } rows[] = {
      {"vk_str_getchar, 0, 1", 0, true},
      {"vk_str_copy, 0, \"x\"", -1, true},
      {"vk_str_ucase, 0", 0, true},
      {"vk_str_setsize, 0, 3", 0, false},
      {"vk_str_getsize, 0", 1, false},  // by value: the literal text "0"
      {"vk_unicode_copy, 0, 0", -1, true},
      {"vk_unicode_find, 0, 0", 0, true},
      {"vk_xarray_gettype, 0", 0, true},
      {"vk_xarray_getcellindex, 0, 0", -1, true},
      {"vk_xarray_getnbcell, 0", 0, false},
      {"vk_file_read, 0, 0, 4", -1, true},
      {"vk_plugin_callbackrunintfunction, 0", 0, true},
      {"vk_plugin_callbackgetname, 0", 0, false},
      {"vk_sys_getint, 0, 0", 0, true},
      {"vk_sys_getintcpu, 0, 0", 0, false},
      {"vk_sys_getintcpu, 16, 0", 0, true},
      {"vk_list_getnext, 0", 0, true},
      {"vk_math_ivector3getx, 0", 0, true},
      {"vk_math_getxcos, 0", 4096, false},
      {"vk_list_add, 0, 0", 0, true},
      {"vk_array_getcellint, 0, 0, 4, 0, 0", 0, false},
  };
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    // $d0 is loaded with 99 before the call, so an expected 0 proves that the operation set the
    // result itself instead of leaving the old value. The variable after becomes 1 only if the
    // program carries on past the call.
    vk_tpim *c = build(std::string("class nulls\nimport all\nvar after int 0\nmain:\n  casttoint 99\n  callcfunction ") +
                       r.call + "\n  mov after, 1\n  end $d0\n");
    ASSERT_NE(c, nullptr);
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
    EXPECT_EQ(ivar("$d0"), r.result) << r.call;
    EXPECT_EQ(ivar("after"), 1) << r.call;
    // Compared in both directions: a row marked as not reported fails if an error is printed.
    EXPECT_EQ(out.find("Pim execution error detected:") != std::string::npos, r.reported) << r.call << "\n" << out;
    // The report names the module's wrapper file, not a shared helper.
    if (r.reported) {
      EXPECT_NE(out.find("script.cpp\""), std::string::npos) << r.call << "\n" << out;
    }
  }
}

// A native registry function reading its arguments through the accessors, as bound operations do.
int g_order;
// Reads an int from slot 0 and a float from slot 1 and leaves the truncated product in slot 15: 6
// and 2.5 give 15.
int scaled() {
  int a = 0;
  float k = 0;
  vk_pim_getargumentint(0, &a);
  vk_pim_getargumentfloat(1, &k);
  // Each callback appends its own digit, so g_order records both the order and the number of runs:
  // 12 is scaled and then second, 21 the reverse.
  g_order = g_order * 10 + 1;
  vk_pim_setargumentint(15, static_cast<int>(a * k));
  return a;
}
// Takes the product that scaled left in slot 15 and puts it plus 1 in slot 14, so it gives 16 only
// when it runs after scaled.
int second() {
  int previous = 0;
  vk_pim_getargumentint(15, &previous);
  g_order = g_order * 10 + 2;
  vk_pim_setargumentint(14, previous + 1);
  return 0;
}

// The script fills slots 0 and 1, finds the first "demo_hook" entry and walks the registry from
// there until the next entry is 0. It compares each name itself, since the walk passes null for
// the name filter, and n counts the entries it ran.
TEST_F(WrapperTest, RegistryCallbacksUnderOneNameRunInOrderOnTheSlots) {
  // Insertion order is run order here, and second depends on the slot written by scaled, so these
  // two lines cannot be swapped.
  vk_plugin_callbackinsert("demo_hook", scaled, 1);
  vk_plugin_callbackinsert("demo_hook", second, 1);
  vk_tpim *c = build(R"(
class hooks
import morvelanvk.vk_plugin
import morvelanvk.vk_str
var e long 0
var n int 0
main:
  callcfunction vk_plugin_callbacksetintparameter, 0, 6
  callcfunction vk_plugin_callbacksetfloatparameter, 1, 2.5
  callcfunction vk_plugin_callbackgetnamedfunction, "demo_hook"
  mov e, $a0
again:
  callcfunction vk_plugin_callbackgetname, e
  callcfunction vk_str_cmpcase, $a0, "demo_hook"
  ifnotequ $d0, 0, skip
  callcfunction vk_plugin_callbackrunintfunction, e
  add n, 1
skip:
  callcfunction vk_plugin_callbackgetnextfunction, e, 0, 0
  mov e, $a0
  ifnotequ e, 0, again
  callcfunction vk_plugin_callbackgetintparameter, 14
  end $d0
)");
  ASSERT_NE(c, nullptr);
  // The digits accumulate in a global, so a repeated run of the test in the same process needs
  // this reset.
  g_order = 0;
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("n"), 2);
  EXPECT_EQ(g_order, 12);
  // Slot 15 still holds the product 6 * 2.5, as second only reads it; the script's final value
  // comes from slot 14.
  EXPECT_EQ(vk_plugin_callbackgetintparameter(15), 15);
  EXPECT_EQ(ivar("$d0"), 16);
  // The script's own operand reads came back after the runs: the mode is off again.
  EXPECT_EQ(vk_pim_ispluginargument(), 0);
}

}  // namespace
