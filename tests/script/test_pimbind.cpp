// Import processing, the binders, calls of bound operations and the execution-error report.
#include <gtest/gtest.h>

#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "script/vk_plugin.h"
#include "tools/archivetool.h"

namespace {

// Small script programs are built from text, native functions are bound to their callcfunction
// instructions, and the run is judged by registers, variables, operands and printed output.
// Binding goes either straight to a class through the vk_pim_register functions or through import
// callbacks that build() puts in the plugin registry before the imports are processed. It has to
// precede run(), because a call still unbound at that point is skipped. The machine state and the
// plugin registry are global, so tests that loop over several programs reinstall the machine
// between rounds.
class PimBindTest : public VkPimTest {
 protected:
  // Builds the classes, registers the given import callbacks and processes the first's imports.
  vk_tpim *build(const std::string &source, std::initializer_list<vk_tpimfunction> callbacks = {vk_str_importcb,
                                                                                                  vk_pim_importcb}) {
    // Both default callbacks go in under the one key "vk_pim_importcb", and they must be there
    // before vk_pim_processimport() below looks for them. An empty list leaves the imports with
    // nobody to answer.
    for (vk_tpimfunction cb : callbacks) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
  // Points into the live instruction, with no range check. Instructions count from 0 and labels
  // take no number, so the first line after main: is instruction 0.
  static vk_tpimoperand *operand(vk_tpim *c, int instruction, int k) { return &c->instructions[instruction].operands[k]; }
};

// Counts the runs of minusseven() only; a test that reads it sets it to 0 first.
int g_calls;
int minusseven() { return g_calls++, -7; }
float twoandthreequarters() { return 2.75f; }
float minustwoandthreequarters() { return -2.75f; }
void *pointer() { return vk_wordtoptr(0x12345678); }
vk_long minusnine() { return vk_long(-9); }

void bumpboth(int *v, float *f) {
  *v += 1;
  *f += 1.0f;
}
void leave(int *) {}

// A wrapper made from a signature reads an int reference as an int: no trip through a float
// that would round values beyond 2^24.
TEST_F(PimBindTest, SignatureWrappersKeepWholeIntsOfReferenceArguments) {
  // 16777217 is 2^24 + 1, the first int a float cannot hold: through a float it would become
  // 16777216, and the increment would give 16777217 instead of 16777218. The function called on b
  // changes nothing, so a different value there could only come from the wrapper.
  vk_tpim *c = vk_test_pimbuild(R"(
class refs
var a int 16777217
var b int 2147483647
var f float 0.5
main:
  callcfunction bumpboth, a, f
  callcfunction leave, b
  end
)");
  ASSERT_NE(c, nullptr);
  // The function is a template argument, so its signature is known at compile time and bind() can
  // supply a wrapper that fetches the arguments by type.
  EXPECT_EQ(vk_pim_registerintfunction(c, "bumpboth", vk_pimscript::Auto<bumpboth>::bind("bumpboth", VK_HERE).function), 0);
  EXPECT_EQ(vk_pim_registerintfunction(c, "leave", vk_pimscript::Auto<leave>::bind("leave", VK_HERE).function), 0);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("a"), 16777218);
  EXPECT_EQ(ivar("b"), 2147483647);
  EXPECT_FLOAT_EQ(fvar("f"), 1.5f);
}

TEST_F(PimBindTest, ResultKindsSpreadOverTheResultRegisters) {
  // Each operation is bound with the binder of its own result type: the call goes through it.
  struct row {
    int (*binder)(vk_tpim *, const char *, vk_tpimfunction);
    vk_tpimfunction f;
    // Expected $d0 and $a0, then $f0 in the next field. Floats are cut toward zero for the integer
    // registers: -2.75 gives -2, not -3.
    int d;
    float fr;
  } rows[] = {
      {vk_pim_registerintfunction, minusseven, -7, -7.0f},
      {vk_pim_registerfloatfunction, vk_fncast<vk_tpimfunction>(twoandthreequarters), 2, 2.75f},
      {vk_pim_registerfloatfunction, vk_fncast<vk_tpimfunction>(minustwoandthreequarters), -2, -2.75f},
      {vk_pim_registerlongfunction, vk_fncast<vk_tpimfunction>(minusnine), -9, -9.0f},
      {vk_pim_registervoidfunction, vk_fncast<vk_tpimfunction>(pointer), 0x12345678, static_cast<float>(0x12345678)},
  };
  for (const row &r : rows) {
    // A fresh machine for each row, so the class of the row before is gone and "calls" is loaded
    // alone.
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(R"(
class calls
main:
  callcfunction op
  end
)");
    ASSERT_NE(c, nullptr);
    // Bound as "OP" while the script writes op: the names match without regard to case.
    EXPECT_EQ(r.binder(c, "OP", r.f), 0);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ivar("$d0"), r.d);
    EXPECT_EQ(ivar("$a0"), r.d);
    EXPECT_FLOAT_EQ(fvar("$f0"), r.fr);
    EXPECT_EQ(vk_pimstate.stackdepth, 0);
  }
}

TEST_F(PimBindTest, BindingReachesEveryCallButNoOtherOperandOfThatName) {
  vk_tpim *c = vk_test_pimbuild(R"(
class twice
var op int 5
main:
  callcfunction op
  mov op, 9
  callcfunction op
  callcfunction op
  return op
)");
  ASSERT_NE(c, nullptr);
  // Taken before the binding, as the reference for the comparison after it.
  void *variable = operand(c, 1, 0)->pvalue;
  g_calls = 0;
  EXPECT_EQ(vk_pim_registerintfunction(c, "op", minusseven), 0);
  // Instructions 0, 2 and 3 are the calls; instruction 1 is the mov that writes the variable.
  for (int n : {0, 2, 3}) EXPECT_EQ(operand(c, n, 0)->pvalue, reinterpret_cast<void *>(minusseven)) << n;
  // The variable operand keeps pointing at the variable: its write does not land in the code.
  EXPECT_EQ(operand(c, 1, 0)->pvalue, variable);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(g_calls, 3);
  EXPECT_EQ(ivar("op"), 9);
  // No call in the class has this name, which the binder answers with -1.
  EXPECT_EQ(vk_pim_registerintfunction(c, "absent", minusseven), -1);
}

TEST_F(PimBindTest, UnboundCallIsSkippedWithTheRegistersKept) {
  // casttoint leaves 41 in $d0, so a skipped call that cleared or set the result register would
  // show. The mov after it proves that the run went on.
  vk_tpim *c = vk_test_pimbuild(R"(
class skip
var after int 0
main:
  casttoint 41
  callcfunction vk_nobody_knows
  mov after, 1
  end
)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 41);
  EXPECT_EQ(ivar("after"), 1);
}

TEST_F(PimBindTest, NullClassEntersTheRegistryAndReplacesAnEntry) {
  // With a null class the result is -1 even though the entry is made, so -1 alone does not mean
  // that nothing happened.
  EXPECT_EQ(vk_pim_registerintfunction(nullptr, "vk_demo_op", minusseven), -1);
  vk_tplugincallback *e = vk_plugin_callbackgetnamedfunction("vk_demo_op");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(e), -7);
  EXPECT_EQ(vk_pim_registerfloatfunction(nullptr, "vk_DEMO_OP",
                                         reinterpret_cast<vk_tpimfunction>(reinterpret_cast<void (*)()>(twoandthreequarters))),
            -1);
  // The second name differs only in case, so it replaces the first entry, result type included.
  // The pointer e, fetched before the replacement, still reaches the entry and now yields the
  // float.
  EXPECT_EQ(vk_plugin_callbackgetnbfunction(), 1);
  EXPECT_FLOAT_EQ(vk_plugin_callbackrunfloatfunction(e), 2.75f);
}

TEST_F(PimBindTest, ImportNamesChooseTheModulesThatBind) {
  struct row {
    const char *import;
    // The library name alone or "all" selects both modules, and library.module selects one, in any
    // case. The match is on the whole name: a trailing x or a missing library prefix binds
    // nothing.
    bool str, pim;
  } rows[] = {{"morvelanvk.vk_str", true, false},
              {"MorvelanVK.VK_STR", true, false},
              {"morvelanvk.vk_pim", false, true},
              {"morvelanvk", true, true},
              {"ALL", true, true},
              {"morvelanvk.vk_strx", false, false},
              {"vk_str", false, false}};
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    // build() inserts its callbacks again in each round, so the registry is emptied first.
    vk_plugin_callbackfree();
    std::string out = vk_test_capture([&] {
      build(std::string("class imp\nimport ") + r.import + "\nmain:\n  callcfunction vk_str_getsize, \"abc\"\n"
                                                               "  callcfunction vk_pim_getnbclass\n  end\n");
    });
    // The lambda drops the result of build(); the class is the only one loaded, hence entry 0.
    vk_tpim *c = vk_pimstate.classes[0];
    EXPECT_EQ(operand(c, 0, 0)->pvalue != nullptr, r.str) << r.import;
    EXPECT_EQ(operand(c, 1, 0)->pvalue != nullptr, r.pim) << r.import;
    // Callbacks exist: an unknown name is no warning.
    EXPECT_EQ(out.find("import not found"), std::string::npos) << r.import;
  }
}

// What an import callback finds of the built-in archive: the size of its member "skin.txt", or -1
// when the archive is not mounted.
int g_builtinseen;
int seebuiltin() {
  g_builtinseen = vk_filevirtual_getnamedfilevirtual("morvelan_filebuffer.dsk") ? vk_file_getsize("skin.txt") : -1;
  return 0;
}

// The built-in archive is mounted from its memory file only while the callbacks run, and its block
// stays the caller's (a constant buffer: the leak check at the test's end sees one free of it).
TEST_F(PimBindTest, ImportProcessingMountsTheBuiltInArchiveAroundTheCallbacks) {
  vk_filevirtual_install();
  std::vector<uint8_t> bytes = archivetool::inmemory(
      [](int f) { archivetool::writearchive(f, {{"skin.txt", {1, 2, 3, 4, 5}}}, archivetool::archiveoptions()); });
  // The copy comes from the library's own allocator so that the leak check covers it.
  void *block = vk_mem_alloc(static_cast<int>(bytes.size()), VK_HERE);
  memcpy(block, bytes.data(), bytes.size());
  // Set once, before the loop: the second round shows that the setting outlasts a reinstall and
  // that the first round left the block usable.
  vk_pim_setbuiltinarchive(block, static_cast<int>(bytes.size()));
  for (int round = 0; round < 2; round++) {
    // A value seebuiltin() cannot return, so a callback that never ran is told apart from an
    // archive that was not mounted.
    g_builtinseen = -2;
    build("class withbuiltin\nimport morvelanvk\nmain:\n  end\n", {seebuiltin});
    EXPECT_EQ(g_builtinseen, 5) << round;
    EXPECT_EQ(vk_filevirtual_getnamedfilevirtual("morvelan_filebuffer.dsk"), nullptr);
    EXPECT_EQ(vk_file_getsize("morvelan_filebuffer.dsk"), 0);
    EXPECT_EQ(vk_file_getsize("skin.txt"), 0);
    vk_pim_uninstall();
    vk_pim_install();
    vk_plugin_callbackfree();
  }
  EXPECT_EQ(memcmp(block, bytes.data(), bytes.size()), 0);
  // Without one nothing is mounted.
  vk_pim_setbuiltinarchive(nullptr, 0);
  // The last round left 5 in g_builtinseen, so the -1 expected below also proves that the callback
  // ran. The archive is unset before the block is freed, so the machine keeps no pointer to freed
  // memory.
  build("class without\nimport morvelanvk\nmain:\n  end\n", {seebuiltin});
  EXPECT_EQ(g_builtinseen, -1);
  vk_mem_dealloc(block, VK_HERE);
  vk_filevirtual_uninstall();
}

TEST_F(PimBindTest, ImportWithoutCallbacksWarnsOncePerName) {
  std::string out = vk_test_capture([&] { build("class lonely\nimport all\nimport morvelanvk\nmain:\n  end\n", {}); });
  EXPECT_NE(out.find("vk_pim_processimport() warning: import not found:\nall\n"), std::string::npos) << out;
  EXPECT_NE(out.find("import not found:\nmorvelanvk\n"), std::string::npos) << out;
}

TEST_F(PimBindTest, NullObjectIsReportedAndTheRunGoesOn) {
  vk_tpim *c = build(R"(
class faulty
import morvelanvk
var r int 5
var done int 0
main:
  callcfunction vk_str_getchar, 0, 1
  mov r, $d0
  mov done, 1
  end
)");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // r starts at 5, so the 0 was really copied from $d0 after the failed call.
  EXPECT_EQ(ivar("r"), 0);
  EXPECT_EQ(ivar("done"), 1);
  EXPECT_NE(out.find("Pim execution error detected:\n  Error PIM namespace:\"faulty\"\n  Error PIM line:7\n"
                     "  Error C file:\"vk_strscript.cpp\"\n  Error C line:"),
            std::string::npos)
      << out;
  EXPECT_EQ(vk_pim_getdebugstate(), 1);
}

TEST_F(PimBindTest, RunningScriptCannotFreeTheMachineUnderItself) {
  vk_tpim *c = build(R"(
class self
import morvelanvk.vk_pim
var after int 0
main:
  callcfunction vk_pim_uninstall
  mov after, $d0
  callcfunction vk_pim_getnbclass
  end $d0
)");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos);
  // The script saves $d0 at once because the next call overwrites it. The refused uninstall gives
  // -1, and the class count of 1 that follows shows the class still loaded.
  EXPECT_EQ(ivar("after"), -1);
  EXPECT_EQ(ivar("$d0"), 1);
}

TEST_F(PimBindTest, ArgumentAccessorsAsOperationsReadTheSlotsOfARegistryRun) {
  // Run as a registry entry, the accessors of a bound operation read the parameter slots.
  vk_tpim *c = build("class acc\nimport morvelanvk.vk_pim\nvar v float 0.0\nvar t int 0\nmain:\n"
                     "  callcfunction vk_pim_getargumenttype, 1, 2.5\n  mov t, $d0\n  end\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(run(c), 0);
  // Slot 0 holds the index 1 and slot 1 holds 2.5, so the type answered is that of the second
  // argument.
  EXPECT_EQ(ivar("t"), vk_pim_typefloat);
  EXPECT_EQ(vk_pim_ginstall(), 0);  // no import name in slot 1: nothing answered
  vk_plugin_callbacksetvoidparameter(0, nullptr);
  vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk.vk_pim"));
  vk_plugin_callbacksetintparameter(2, 1);
  EXPECT_EQ(vk_pim_ginstall(), 1);  // a null class enters the operations into the registry
  vk_tplugincallback *getfloat = vk_plugin_callbackgetnamedfunction("vk_pim_getargumentfloat");
  ASSERT_NE(getfloat, nullptr);
  // Slot 0 names the slot to read, here 3, and the value comes back in slot 1, over the import
  // name stored there earlier.
  vk_plugin_callbacksetintparameter(0, 3);
  vk_plugin_callbacksetfloatparameter(3, 4.5f);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(getfloat), 0);
  EXPECT_FLOAT_EQ(vk_plugin_callbackgetfloatparameter(1), 4.5f);
}

TEST_F(PimBindTest, CurrentLocationIsTheCallingInstruction) {
  // Static, so that the lambda can use them without a capture; only a lambda without captures
  // converts to the plain function pointer the binder takes.
  static vk_tstring name;
  static int address, line;
  static vk_tpim *where;
  vk_tpim *c = vk_test_pimbuild("class here\nmain:\n  nop\n  callcfunction where\n  end\n");
  ASSERT_NE(c, nullptr);
  vk_pim_registerintfunction(c, "where", [] {
    vk_pim_getcurrentlocation(name, &where, &address, &line);
    return 0;
  });
  address = line = -1;
  vk_pim_getcurrentlocation(name, &where, &address, &line);
  EXPECT_EQ(address, -1);  // idle: nothing written
  EXPECT_EQ(run(c), 0);
  EXPECT_STREQ(name, "here");
  EXPECT_EQ(where, c);
  // The nop is instruction 0, so the call is at address 1, while its source line, counted from 1,
  // is 4.
  EXPECT_EQ(address, 1);
  EXPECT_EQ(line, 4);
}

}  // namespace
