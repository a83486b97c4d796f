// Class lifetime and queries, global variables, constants, cloned variable sets and the data stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

class PimClassTest : public VkPimTest {
 protected:
  // A class whose main adds step to each of its variables and ends with the last one.
  static vk_tpim *counter(const std::string &name, int nbvariable, int start, int step) {
    std::string text = "class " + name + "\n";
    for (int v = 0; v < nbvariable; v++)
      text += "var " + name + "::v" + std::to_string(v) + " int " + std::to_string(start + v) + "\n";
    text += "main:\n";
    for (int v = 0; v < nbvariable; v++) text += "  add v" + std::to_string(v) + ", " + std::to_string(step) + "\n";
    text += "  end v" + std::to_string(nbvariable - 1) + "\n";
    return vk_test_pimbuild(text);
  }
  static int index(vk_tpim *c, int v) { return vk_pim_getnamedvariable(c, ("v" + std::to_string(v)).c_str()); }
  // A program "boss" that imports the pim module's script operations: its declarations and steps,
  // then it ends with its step count, or with -1 from the label fail.
  static vk_tpim *boss(const std::string &declarations, const std::string &steps) {
    vk_plugin_callbackinsert("vk_pim_importcb", vk_pim_importcb, 1);
    vk_tpim *c = vk_test_pimbuild("class boss\nimport morvelanvk.vk_pim\n" + declarations + "main:\n" + steps +
                                  "  end step\nfail:\n  end -1\n");
    if (c) vk_pim_processimport(c);
    return c;
  }
};

TEST_F(PimClassTest, FreeingTheMiddleClassMovesTheLaterVariablesDownAndTheSurvivorsStillRun) {
  vk_tpim *a = counter("A", 2, 10, 1);
  vk_tpim *b = counter("B", 2, 100, 2);
  vk_tpim *c = counter("C", 1, 1000, 3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(vk_pim_getnbvariable(), 389);
  EXPECT_EQ(index(c, 0), 388);
  for (vk_tpim *k : {a, b, c}) EXPECT_EQ(run(k), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 1003);

  EXPECT_EQ(vk_pim_free(b), 0);
  EXPECT_EQ(vk_pim_getnbclass(), 2);
  EXPECT_EQ(vk_pim_getindexedclass(1), c);
  EXPECT_EQ(vk_pimstate.nbgroup, 2);
  EXPECT_EQ(vk_pim_getnbvariable(), 387);
  EXPECT_EQ(index(a, 0), 384);
  EXPECT_EQ(index(a, 1), 385);
  EXPECT_EQ(index(c, 0), 386);
  EXPECT_EQ(c->variables[0], 386);
  EXPECT_STREQ(vk_pim_getvariablename(386), "C::v0");
  EXPECT_EQ(vk_pim_getnamedvariable(nullptr, "B::v0"), -1);

  // Each survivor goes on from the values it had, at the new indexes.
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 1006);
  EXPECT_EQ(vk_pim_getvariableint(386), 1006);
  EXPECT_EQ(run(a), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 13);
  EXPECT_EQ(vk_pim_getvariableint(384), 12);

  EXPECT_EQ(vk_pim_free(a), 0);
  EXPECT_EQ(index(c, 0), 384);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 1009);

  EXPECT_EQ(vk_pim_free(c), 0);
  EXPECT_EQ(vk_pim_getnbclass(), 0);
  EXPECT_EQ(vk_pim_getnbvariable(), 0);
  EXPECT_EQ(vk_pimstate.variables, nullptr);
  EXPECT_EQ(vk_pimstate.variablenames, nullptr);
  EXPECT_EQ(vk_pimstate.nbgroup, 0);
  EXPECT_EQ(vk_pimstate.stackcapacity, 0);
  EXPECT_EQ(vk_pimstate.datacapacity, 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 0);

  // The next load starts the table again with the registers.
  vk_tpim *d = counter("D", 1, 5, 1);
  EXPECT_EQ(vk_pim_getnbvariable(), 385);
  EXPECT_EQ(index(d, 0), 384);
  EXPECT_EQ(run(d), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 6);
  EXPECT_EQ(vk_pim_free(d), 0);
  EXPECT_EQ(vk_pim_getnbvariable(), 0);
}

TEST_F(PimClassTest, ReferencesAndLinkGroups) {
  vk_tpim *a = vk_test_pimbuild(
      "class A\nvar A::x int 1\nmain:\n end x\n"
      "class B\nvar B::y int 2\nmain:\n end y\n"
      "class C\nvar C::z int 3\nmain:\n end z\n");
  vk_tpim *other = counter("D", 1, 40, 1);
  ASSERT_TRUE(a && other);
  vk_tpim *b = vk_pim_getnamedclass("b");
  vk_tpim *c = vk_pim_getlink(a, 2);
  EXPECT_EQ(vk_pim_getnblink(a), 3);
  EXPECT_EQ(vk_pim_getlink(a, 1), b);
  EXPECT_STREQ(vk_pim_getclassname(c), "C");
  for (int bad : {-1, 3}) EXPECT_EQ(vk_pim_getlink(a, bad), nullptr);
  for (int bad : {-1, 4}) EXPECT_EQ(vk_pim_getindexedclass(bad), nullptr);
  EXPECT_EQ(vk_pim_getnbadress(a), 1);

  // One extra reference: the first free only drops it.
  EXPECT_EQ(vk_pim_addref(b), 1);
  EXPECT_EQ(vk_pim_free(b), 0);
  EXPECT_EQ(vk_pim_getref(b), 0);
  EXPECT_EQ(vk_pim_getnbclass(), 4);

  // The group goes; the class with an extra reference survives in no group.
  vk_pim_addref(b);
  EXPECT_EQ(vk_pim_freelink(c), 0);
  EXPECT_EQ(vk_pim_getnbclass(), 2);
  EXPECT_EQ(vk_pim_getindexedclass(0), b);
  EXPECT_EQ(vk_pim_getnblink(b), 0);
  EXPECT_EQ(vk_pim_freelink(b), -1);  // in no group: not freed
  EXPECT_EQ(vk_pim_getnbvariable(), 386);
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 2);
  EXPECT_EQ(run(other), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 41);
  EXPECT_EQ(vk_pim_free(b), 0);
  EXPECT_EQ(vk_pim_getnamedvariable(other, "v0"), 384);
  EXPECT_EQ(vk_pim_free(nullptr), -1);
  EXPECT_EQ(vk_pim_freelink(nullptr), -1);
}

// A holder bound to its class lives exactly as long as the class.
int g_holderreleases;
void releaseholder(void *holder) {
  g_holderreleases++;
  vk_mem_dealloc(holder, VK_HERE);
}
TEST_F(PimClassTest, TheParentIsReleasedOnceWithItsClass) {
  vk_tpim *a = vk_test_pimbuild("class A\nmain:\n end 1\nclass B\nmain:\n end 2\n");
  vk_tpim *b = vk_pim_getlink(a, 1);
  vk_tpim *alone = counter("alone", 1, 0, 1);
  ASSERT_TRUE(a && b && alone);
  g_holderreleases = 0;
  for (vk_tpim *c : {a, b, alone}) {
    void *holder = vk_mem_clearalloc(4, VK_HERE);
    vk_pim_setparentclass(c, holder, releaseholder);
    EXPECT_EQ(vk_pim_getparentclass(c), holder);
  }
  vk_pim_addref(alone);
  EXPECT_EQ(vk_pim_free(alone), 0);
  EXPECT_EQ(g_holderreleases, 0);
  EXPECT_EQ(vk_pim_free(alone), 0);
  EXPECT_EQ(g_holderreleases, 1);
  EXPECT_EQ(vk_pim_freelink(b), 0);
  EXPECT_EQ(g_holderreleases, 3);
  EXPECT_EQ(vk_pim_getparentclass(nullptr), nullptr);
}

// A program that frees itself (or anything) in the middle of its run must not pull the code from
// under it: the release is refused with a report, and nothing changes.
int g_freeresult;
int freecurrent() {
  g_freeresult = vk_pim_free(vk_pim_currentclass);
  return 0;
}
TEST_F(PimClassTest, ReleasingIsRefusedWhileARunIsActive) {
  vk_tpim *c = vk_test_pimbuild("class self\nvar self::n int 7\nmain:\n callcfunction freeme\n add n, 1\n end n\n");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(vk_pim_registerintfunction(c, "freeme", freecurrent), 0);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(g_freeresult, -1);
  EXPECT_NE(out.find("vk_pim_free() refused"), std::string::npos) << out;
  EXPECT_EQ(vk_pim_getvariabledresult(), 8);
  EXPECT_EQ(vk_pim_getnbclass(), 1);
  EXPECT_EQ(vk_pim_free(c), 0);
}

// Only the running class (and a class whose run waits on a class it called) is held: a program
// may free another class, and its own variables, moved down by the release, still work.
TEST_F(PimClassTest, ARunningProgramFreesAnotherClassAndGoesOnAtItsNewIndexes) {
  vk_tpim *worker = counter("worker", 2, 5, 1);
  vk_tpim *c = boss("var w long 0\nvar step int 0\nvar result int 0\n", R"(
  callcfunction vk_pim_getnamedclass, "WORKER"
  mov w, $a0
  callcfunction vk_pim_free, this
  mov result, $d0
  callcfunction vk_pim_free, w
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_pim_getnbclass
  ifnotequ $d0, 1, fail
  add step, 1
  callcfunction vk_pim_getnamedvariable, this, step
  ifnotequ $d0, 385, fail
  add step, 1
)");
  ASSERT_TRUE(worker && c);
  ASSERT_EQ(vk_pim_getnamedvariable(c, "step"), 387);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(vk_pim_getvariabledresult(), 3) << out;
  EXPECT_EQ(ivar("result"), -1);
  EXPECT_NE(out.find("Error: vk_pim_free() refused: the class is running"), std::string::npos) << out;
  EXPECT_EQ(vk_pim_getvariableint(385), 3);
  EXPECT_EQ(c->running, 0);
  EXPECT_EQ(vk_pim_free(c), 0);
}

// The script forms: names written as themselves, out-arguments, conversions by the variable's
// type, and a null class reported with -1 rather than an index.
TEST_F(PimClassTest, ScriptOperationsOnVariablesConstantsClonedSetsAndTheDataStack) {
  vk_tpim *worker = vk_test_pimbuild(
      "class worker\nvar worker::n int 5\nvar worker::g float 0.5\nvar worker::p void 0\nmain:\n add n, limit\n end n\n");
  vk_tpim *c = boss(R"(
var w long 0
var buf long 0
var idx int 0
var i int 0
var f float 0.0
var l long 0
var step int 0
)", R"(
  callcfunction vk_pim_getnamedclass, "worker"
  mov w, $a0
  callcfunction vk_pim_getnamedvariable, w, n
  mov idx, $d0
  ifnotequ idx, 384, fail
  add step, 1
  callcfunction vk_pim_getvariabletype, w, "g"
  ifnotequ $d0, 1, fail
  add step, 1
  callcfunction vk_pim_setvariablefloat, 385, 3.75
  callcfunction vk_pim_getvariableint, 385
  ifnotequ $d0, 3, fail
  add step, 1
  callcfunction vk_pim_setvariableint, idx, 41
  callcfunction vk_pim_getvariablefloat, idx
  ifnotequ $f0, 41.0, fail
  add step, 1
  callcfunction vk_pim_modifyconstint, w, limit, 9
  ifnotequ $d0, 0, fail
  callcfunction vk_pim_modifyconstint, w, "nothing", 9
  ifnotequ $d0, -1, fail
  add step, 1
  callcfunction vk_pim_getsizeclonedvar, w
  ifnotequ $d0, 24, fail
  callcfunction vk_pim_clonevar, w, buf
  callcfunction vk_pim_setvariableint, idx, 0
  callcfunction vk_pim_setvariablevoid, 386, buf
  callcfunction vk_pim_restorenovoidclonedvar, w, buf
  callcfunction vk_pim_getvariableint, idx
  ifnotequ $d0, 41, fail
  callcfunction vk_pim_getvariablevoid, 386
  ifnotequ $a0, buf, fail
  add step, 1
  callcfunction vk_pim_getnamedclonedvar, w, "G"
  ifnotequ $d0, 1, fail
  callcfunction vk_pim_setclonedvarint, w, buf, 1, 7
  callcfunction vk_pim_getclonedvarfloat, w, buf, 1
  ifnotequ $f0, 7.0, fail
  callcfunction vk_pim_getclonedvarint, w, buf, 3
  ifnotequ $d0, 0, fail
  add step, 1
  callcfunction vk_pim_pushint, 7
  callcfunction vk_pim_pushfloat, 1.5
  callcfunction vk_pim_pushlong, -3
  callcfunction vk_pim_popfloat, f
  callcfunction vk_pim_popint, i
  callcfunction vk_pim_poplong, l
  ifnotequ f, -3.0, fail
  ifnotequ i, 1, fail
  ifnotequ l, 7, fail
  add step, 1
  callcfunction vk_pim_popint, i
  ifnotequ $d0, -1, fail
  callcfunction vk_pim_getnamedvariable, 0, n
  ifnotequ $d0, -1, fail
  callcfunction vk_pim_getlabeladress, this, fail
  ifnotequ $d0, labeladdress, fail
  add step, 1
)");
  ASSERT_TRUE(worker && c);
  static uint32_t buffer[6];  // scripts hold 32-bit addresses: a static, not a local
  memset(buffer, 0, sizeof buffer);
  var("buf")->value[0] = vk_ptrtoword(buffer);
  vk_pimstate.variables[384].value[1] = 0x1234;
  std::string out = vk_test_capture([&] {
    // the label's address, found by the native query, goes in as a constant
    EXPECT_EQ(vk_pim_modifyconstint(c, "labeladdress", vk_pim_getlabeladdress(c, "fail")), 0);
    EXPECT_EQ(run(c), 0);
  });
  EXPECT_EQ(vk_pim_getvariabledresult(), 9) << "failed after step " << ivar("step") << "\n" << out;
  EXPECT_EQ(buffer[0], 41u);
  EXPECT_EQ(buffer[1], 0x1234u);  // both words of each variable
  EXPECT_NE(out.find("Error: vk_pim_popint() stackdata empty"), std::string::npos) << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  EXPECT_EQ(run(worker), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 50);  // the constant was patched
}

// Optimising drops the texts of a linked class; it still runs, its public labels are still found,
// and later loads and frees of other classes still move its variables correctly.
TEST_F(PimClassTest, OptimisedClassesKeepRunningAcrossLaterLoadsAndFrees) {
  vk_tpim *first = counter("first", 2, 0, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class opt
var opt::n int 1
var opt::s long 0
table names
data string abc
main:
  add n, 10
  mov s, "literal"
  goto @private
@private:
  mov s.int8, 0
  mov s, opt::names
  end n
)");
  ASSERT_TRUE(first && c);
  vk_tpimnames *before = c->symbols;
  vk_pim_optimizememoryall();
  EXPECT_NE(c->symbols, before);
  EXPECT_STREQ(vk_pim_namesget(c->symbols, 0), "unreferenced");
  EXPECT_STREQ(vk_pim_namesget(c->tablenames, 0), "unreferenced");
  EXPECT_GE(vk_pim_getlabeladdress(c, "main"), 0);
  EXPECT_EQ(vk_pim_getlabeladdress(c, "@private"), -1);
  EXPECT_EQ(c->instructions[0].operands[1].symbol, 0);      // the literal 10
  EXPECT_STREQ(vk_pim_namesget(c->symbols, c->instructions[1].operands[1].symbol), "string::literal");
  EXPECT_STREQ(static_cast<char *>(c->instructions[1].operands[1].pvalue), "literal");

  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 11);
  // The first class goes: opt's cells move down and a fresh class comes after them.
  EXPECT_EQ(vk_pim_free(first), 0);
  vk_tpim *later = counter("later", 1, 100, 1);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(vk_pim_getnamedvariable(c, "n"), 384);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 21);
  EXPECT_EQ(vk_pim_getvariableint(384), 21);
  EXPECT_EQ(run(later), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 101);
  vk_pim_optimizememory(nullptr);
  vk_pim_optimizememorylink(later);
  EXPECT_EQ(run(later), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 102);
}

TEST_F(PimClassTest, LeftoverStackEntriesAreReportedWhenTheLastClassGoes) {
  vk_tpim *c = counter("K", 1, 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_pim_pushint(5), 0);
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_pim_free(c), 0); });
  EXPECT_NE(out.find("Error: vk_pim_deletecontainer() stackdata not empty"), std::string::npos) << out;
  EXPECT_NE(out.find("No classes"), std::string::npos);
  EXPECT_EQ(vk_pimstate.data, nullptr);
  EXPECT_EQ(vk_pimstate.datacount, 0);
}

TEST_F(PimClassTest, VariablesByNameAndIndexConvertByTheirType) {
  vk_tpim *c = vk_test_pimbuild(
      "class V\nvar V::x int 4\nvar x int 9\nvar V::f float 2.75\nvar V::p void 0\nvar V::q long 0\n"
      "main:\n end 0\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_pim_getnbvariable(), 389);
  EXPECT_EQ(vk_pim_getnamedvariable(c, "X"), 384);        // the class's own first
  EXPECT_EQ(vk_pim_getnamedvariable(nullptr, "x"), 385);  // the plain name
  EXPECT_EQ(vk_pim_getnamedvariable(c, "$f0"), 1);
  EXPECT_EQ(vk_pim_getnamedvariable(c, "none"), -1);
  EXPECT_EQ(vk_pim_getvariabletype(c, "f"), vk_pim_typefloat);
  EXPECT_EQ(vk_pim_getvariabletype(c, "p"), vk_pim_typelong);
  EXPECT_EQ(vk_pim_getvariabletype(c, "none"), -1);
  EXPECT_EQ(vk_pim_getvariableint(386), 2);
  EXPECT_FLOAT_EQ(vk_pim_getvariablefloat(384), 4.0f);

  EXPECT_EQ(vk_pim_setvariableint(1, 3), 0);  // $f0 takes 3.0
  EXPECT_FLOAT_EQ(vk_pim_getvariablefresult(), 3.0f);
  EXPECT_EQ(vk_pim_getvariableint(1), 3);
  EXPECT_EQ(vk_pim_setvariablefloat(0, -7.9f), 0);  // $d0 takes -7
  EXPECT_EQ(vk_pim_getvariabledresult(), -7);
  static int cell;  // variables hold 32-bit addresses: a static, not a local
  EXPECT_EQ(vk_pim_setvariablevoid(2, &cell), 0);
  EXPECT_EQ(vk_pim_getvariablearesult(), &cell);
  EXPECT_EQ(vk_pim_setvariablelong(388, vk_long(123456)), 0);
  EXPECT_EQ(vk_pim_getvariablelong(388), 123456);

  for (int bad : {-1, 389}) {
    EXPECT_EQ(vk_pim_setvariableint(bad, 1), -1);
    EXPECT_EQ(vk_pim_setvariablefloat(bad, 1.0f), -1);
    EXPECT_EQ(vk_pim_getvariableint(bad), 0);
    EXPECT_EQ(vk_pim_getvariablefloat(bad), 0.0f);
    EXPECT_EQ(vk_pim_getvariablename(bad), nullptr);
    EXPECT_EQ(vk_pim_getindexedvariabletype(bad), 0);
  }
}

TEST_F(PimClassTest, ConstantsArePatchedInEverySlotOfTheirName) {
  vk_tpim *c = vk_test_pimbuild(
      "class K\nvar K::s int 0\nmain:\n mov s, 0\n add s, limit\n add s, limit\n add s, limit\n add s, other\n"
      " end s\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_pim_modifyconstint(c, "LIMIT", 5), 0);
  EXPECT_EQ(vk_pim_modifyconstint(c, "other", 100), 0);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 115);
  EXPECT_EQ(vk_pim_modifyconstfloat(c, "limit", 2.9f), 0);  // ints take 2
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 106);
  EXPECT_EQ(c->instructions[1].operands[1].fvalue, 2.9f);
  EXPECT_EQ(vk_pim_modifyconstint(c, "missing", 1), -1);
  EXPECT_EQ(vk_pim_modifyconstint(nullptr, "limit", 1), -1);
  // A slot naming the variable keeps addressing it.
  EXPECT_EQ(vk_pim_modifyconstint(c, "s", 77), 0);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(vk_pim_getvariabledresult(), 106);
}

TEST_F(PimClassTest, ClonedSetsKeepBothWordsAndConvertByTheVariablesTypes) {
  vk_tpim *c = vk_test_pimbuild(
      "class O\nvar O::i int 3\nvar O::f float 1.5\nvar O::p void 0\nmain:\n add i, 1\n add f, 1.0\n add p, 4\n"
      " end i\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vk_pim_getnbclonedvar(c), 3);
  ASSERT_EQ(vk_pim_getsizeclonedvar(c), 24);
  vk_pimstate.variables[384].value[1] = 0xdeadbeef;  // the second word travels too
  uint32_t saved[6], other[6];
  vk_pim_clonevar(c, saved);
  EXPECT_EQ(saved[0], 3u);
  EXPECT_EQ(saved[1], 0xdeadbeefu);
  memcpy(other, saved, sizeof other);

  EXPECT_EQ(run(c), 0);
  vk_pimstate.variables[384].value[1] = 1;
  vk_pim_restoreclonedvar(c, saved);
  EXPECT_EQ(vk_pim_getvariableint(384), 3);
  EXPECT_EQ(vk_pimstate.variables[384].value[1], 0xdeadbeefu);
  EXPECT_FLOAT_EQ(vk_pim_getvariablefloat(385), 1.5f);
  EXPECT_EQ(vk_pim_getvariableint(386), 0);

  EXPECT_EQ(run(c), 0);
  vk_pim_restorenovoidclonedvar(c, saved);
  EXPECT_EQ(vk_pim_getvariableint(384), 3);
  EXPECT_EQ(vk_pim_getvariableint(386), 4);  // the pointer keeps its value

  EXPECT_EQ(vk_pim_getnamedclonedvar(c, "F"), 1);
  EXPECT_EQ(vk_pim_getnamedclonedvar(c, "$d0"), -1);
  vk_pim_setclonedvarint(c, other, 1, 7);  // float position takes 7.0
  EXPECT_FLOAT_EQ(vk_pim_getclonedvarfloat(c, other, 1), 7.0f);
  vk_pim_setclonedvarfloat(c, other, 0, 9.75f);  // int position takes 9
  EXPECT_EQ(vk_pim_getclonedvarint(c, other, 0), 9);
  EXPECT_EQ(other[1], 0xdeadbeefu);
  for (int bad : {-1, 3}) {
    vk_pim_setclonedvarint(c, other, bad, 1);
    EXPECT_EQ(vk_pim_getclonedvarint(c, other, bad), 0);
    EXPECT_EQ(vk_pim_getclonedvarfloat(c, other, bad), 0.0f);
  }
  EXPECT_EQ(vk_pim_getclonedvarint(nullptr, other, 0), 0);
  EXPECT_EQ(vk_pim_getclonedvarint(c, nullptr, 0), 0);
}

TEST_F(PimClassTest, DataStackPushesAndPopsConvertAndRefuseWithoutAProgram) {
  int i = 1;
  float f = 1.0f;
  std::string quiet = vk_test_capture([&] {
    EXPECT_EQ(vk_pim_pushint(1), -1);
    EXPECT_EQ(vk_pim_popint(&i), -1);
    EXPECT_EQ(vk_pim_popfloat(&f), -1);
  });
  EXPECT_EQ(i, 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(quiet, "");

  ASSERT_NE(counter("S", 1, 0, 1), nullptr);
  static int cell;  // the data stack holds 32-bit addresses: a static, not a local
  // More entries than the class asked for: the stack grows.
  for (int k = 0; k < 100; k++) EXPECT_EQ(vk_pim_pushint(k), 0);
  for (int k = 99; k >= 0; k--) {
    EXPECT_EQ(vk_pim_popint(&i), 0);
    EXPECT_EQ(i, k);
  }
  EXPECT_EQ(vk_pim_pushlong(vk_long(-12)), 0);
  EXPECT_EQ(vk_pim_popfloat(&f), 0);
  EXPECT_EQ(f, -12.0f);
  EXPECT_EQ(vk_pim_pushfloat(-2.5f), 0);
  vk_long l{};
  EXPECT_EQ(vk_pim_poplong(&l), 0);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(vk_pim_pushvoid(&cell), 0);
  void *p = nullptr;
  EXPECT_EQ(vk_pim_popvoid(&p), 0);
  EXPECT_EQ(p, &cell);

  i = 5;
  std::string out = vk_test_capture([&] { EXPECT_EQ(vk_pim_popint(&i), -1); });
  EXPECT_EQ(i, 0);
  EXPECT_NE(out.find("Error: vk_pim_popint() stackdata empty"), std::string::npos) << out;
  EXPECT_NE(out.find("Line:0"), std::string::npos) << out;
  out = vk_test_capture([&] { EXPECT_EQ(vk_pim_popvoid(&p), -1); });
  EXPECT_NE(out.find("Error: vk_pim_popvoid() stackdata empty"), std::string::npos) << out;
}

}  // namespace
