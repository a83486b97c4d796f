// Script operations of the math module: an assembled program calls one operation of each family
// and its results are compared with the native calls; null objects and spline arrays too small
// for their counts are reported and the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "math/vk_math.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Assembles programs that call the bound math operations, runs them and reads the outcome back
// from script variables and tables. Building registers nothing itself: it relies on the callbacks
// inserted during setup to resolve the imports. Results are then compared with direct native
// calls, or, for bad arguments, the captured output is searched for the error report. Objects a
// program leaves in its variables pass to the test, which must free them.
class MathScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    // The memory module is needed beside the math one, because the spline programs allocate and
    // release heap blocks.
    for (vk_tpimfunction cb : {vk_math_importcb, vk_mem_importcb}) vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  vk_tpim *build(const std::string &source) {
    vk_tpim *c = vk_test_pimbuild(source);
    // A program that does not assemble skips the import and comes back as null, which the callers
    // assert on before they run it.
    if (c) vk_pim_processimport(c);
    return c;
  }
  // A script variable holds an object's address as a 32-bit word; this widens it to a native
  // pointer. The variable is looked up by name without a check, so the name must exist in the
  // program.
  static void *pvar(const char *name) { return vk_wordtoptr(static_cast<uint32_t>(var(name)->value[0])); }
  static uint8_t *table(vk_tpim *c, const char *name) {
    // The index found by name selects an offset into the class data, so the pointer returned aims
    // into the program itself and is good only while the program lives. An unknown name gives
    // null.
    int t = vk_pim_namesfind(c->tablenames, name);
    return t < 0 ? nullptr : c->data + c->tables[t];
  }
  // Runs main and tells whether an execution error was reported.
  static bool runreported(vk_tpim *c) {
    // The run returns 0 with or without a reported error, so the captured text is what tells the
    // two apart.
    std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
    return out.find("Pim execution error detected:") != std::string::npos;
  }
};

// Makes one data line for a table: floats(3, "0.0") gives "data float 0.0 0.0 0.0" and a line
// feed.
std::string floats(int n, const char *value) {
  std::string s = "data float";
  for (int k = 0; k < n; k++) s += std::string(" ") + value;
  return s + "\n";
}

TEST_F(MathScriptTest, EachFamilyGivesTheNativeResults) {
  // Each result is moved out of its register at once, since the next call may overwrite it. The
  // two vectors are freed by the program; the matrices and quaternions stay in their variables for
  // the comparisons. The last instruction before the end sets done, which shows that the whole
  // list ran.
  vk_tpim *c = build(R"(
class mathprog
import morvelanvk
var xc int 0
var fs float 0.0
var fm int 0
var xt int 0
var ft float 0.0
var xd int 0
var fd float 0.0
var vd float 0.0
var a long 0
var b long 0
var m long 0
var p long 0
var q long 0
var r long 0
var s long 0
var t long 0
var u long 0
var v1 long 0
var v2 long 0
var qa float 0.0
var qb float 0.0
var qc float 0.0
var qd float 0.0
var done int 0
table keys
data int 0 10 20
table vals
data float 0.0 10.0 0.0
table xvals
data int 0 40960 0
table dest
)" + floats(24, "0.0") + R"(
table xdest
)" + floats(24, "0.0") + R"(
main:
  callcfunction vk_math_getxcos, 1000
  mov xc, $d0
  callcfunction vk_math_getfsin, 1000
  mov fs, $f0
  callcfunction vk_math_fixedmul, 12288, -20480
  mov fm, $d0
  callcfunction vk_math_getxtan, 700
  mov xt, $d0
  callcfunction vk_math_getftan, 700
  mov ft, $f0
  callcfunction vk_math_xmatrixnew
  mov a, $a0
  callcfunction vk_math_xmatrixnew
  mov b, $a0
  callcfunction vk_math_xmatrixnew
  mov m, $a0
  callcfunction vk_math_angletoxmatrixxzy, a, 300, 1200, 2500
  callcfunction vk_math_xmatrixrotatey, a, b, 900
  callcfunction vk_math_xmatrixsetcell, b, 2, 6000
  callcfunction vk_math_xmatrixmul, a, b, m
  callcfunction vk_math_matrix4new
  mov p, $a0
  callcfunction vk_math_matrix4new
  mov q, $a0
  callcfunction vk_math_matrix4new
  mov r, $a0
  callcfunction vk_math_angletomatrix4zxy, p, 0.5, -1.25, 2.0
  callcfunction vk_math_setmatrix4pos, p, 3.0, -4.0, 5.5
  callcfunction vk_math_matrix4rotatex, p, q, 0.75
  callcfunction vk_math_matrix4setcell, q, 13, 2.5
  callcfunction vk_math_matrix4mul, p, q, r
  callcfunction vk_math_quaternnew
  mov s, $a0
  callcfunction vk_math_quaternnew
  mov t, $a0
  callcfunction vk_math_quaternnew
  mov u, $a0
  callcfunction vk_math_quaternsetang, s, 0.1, 0.2, 0.3, 0.9
  callcfunction vk_math_quaternsetang, t, -0.5, 0.4, 0.1, 0.7
  callcfunction vk_math_quaternmul, s, t, u
  callcfunction vk_math_quaterngetang, u, qa, qb, qc, qd
  callcfunction vk_math_vector3new
  mov v1, $a0
  callcfunction vk_math_vector3new
  mov v2, $a0
  callcfunction vk_math_vector3set, v1, 1.0, 2.0, 2.0
  callcfunction vk_math_vector3set, v2, 4.0, 6.0, 14.0
  callcfunction vk_math_vector3getvectordistance, v1, v2
  mov vd, $f0
  callcfunction vk_math_vector3free, v1
  callcfunction vk_math_vector3free, v2
  callcfunction vk_math_getxdistpoint, 4096, 0, -8192, 16384, 16384, 0
  mov xd, $d0
  callcfunction vk_math_getdistpoint, 1.0, 2.0, 3.0, -2.0, 6.0, 15.0
  mov fd, $f0
  callcfunction vk_math_getspline, 3, keys, vals, 24, dest
  callcfunction vk_math_getxspline, 3, keys, xvals, 24, xdest
  mov done, 1
  end 0
)");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(runreported(c));
  EXPECT_EQ(ivar("done"), 1);

  EXPECT_EQ(ivar("xc"), vk_math_getxcos(1000));
  EXPECT_EQ(fvar("fs"), vk_math_getfsin(1000));
  EXPECT_EQ(ivar("fm"), vk_math_fixedmul(12288, -20480));
  EXPECT_EQ(ivar("xt"), vk_math_getxtan(700));
  EXPECT_EQ(fvar("ft"), vk_math_getftan(700));
  EXPECT_EQ(ivar("xd"), vk_math_getxdistpoint(4096, 0, -8192, 16384, 16384, 0));
  EXPECT_EQ(fvar("fd"), vk_math_getdistpoint(1.0f, 2.0f, 3.0f, -2.0f, 6.0f, 15.0f));
  // The differences between the two vectors are 3, 4 and 12, and the root of 9 + 16 + 144 is 13.
  EXPECT_EQ(fvar("vd"), 13.0f);

  // The native side repeats the program's calls in the same order. Cell 2 of b must be changed
  // after the rotation, which fills b, and before the product, which reads it.
  vk_txmatrix *a = vk_math_xmatrixnew(), *b = vk_math_xmatrixnew(), *m = vk_math_xmatrixnew();
  vk_math_angletoxmatrixxzy(a, 300, 1200, 2500);
  vk_math_xmatrixrotatey(a, b, 900);
  vk_math_xmatrixsetcell(b, 2, 6000);
  vk_math_xmatrixmul(a, b, m);
  auto *sm = static_cast<vk_txmatrix *>(pvar("m"));
  for (int k = 0; k < 9; k++) EXPECT_EQ(vk_math_xmatrixgetcell(sm, k), vk_math_xmatrixgetcell(m, k)) << k;

  vk_tmatrix4 *p = vk_math_matrix4new(), *q = vk_math_matrix4new(), *r = vk_math_matrix4new();
  // The angles are integers, so the program's 0.5, -1.25 and 2.0 arrive truncated toward zero as
  // 0, -1 and 2. The 0.75 of the rotation below likewise becomes 0. Positions and cells are floats
  // and keep their fractions.
  vk_math_angletomatrix4zxy(p, 0, -1, 2);
  vk_math_setmatrix4pos(p, 3.0f, -4.0f, 5.5f);
  vk_math_matrix4rotatex(p, q, 0);
  vk_math_matrix4setcell(q, 13, 2.5f);
  vk_math_matrix4mul(p, q, r);
  auto *sr = static_cast<vk_tmatrix4 *>(pvar("r"));
  for (int k = 0; k < 16; k++) EXPECT_EQ(vk_math_matrix4getcell(sr, k), vk_math_matrix4getcell(r, k)) << k;

  vk_tquatern *s = vk_math_quaternnew(), *t = vk_math_quaternnew(), *u = vk_math_quaternnew();
  vk_math_quaternsetang(s, 0.1f, 0.2f, 0.3f, 0.9f);
  vk_math_quaternsetang(t, -0.5f, 0.4f, 0.1f, 0.7f);
  vk_math_quaternmul(s, t, u);
  float e[4];
  vk_math_quaterngetang(u, &e[0], &e[1], &e[2], &e[3]);
  // Exact equality is meant: both sides run the same function on the same float inputs, so a
  // difference would come from how the operands or results were passed.
  EXPECT_EQ(fvar("qa"), e[0]);
  EXPECT_EQ(fvar("qb"), e[1]);
  EXPECT_EQ(fvar("qc"), e[2]);
  EXPECT_EQ(fvar("qd"), e[3]);

  const int keys[] = {0, 10, 20}, xvals[] = {0, 40960, 0};
  // These arrays repeat the program's keys, vals and xvals tables and must be changed together
  // with them.
  const float vals[] = {0.0f, 10.0f, 0.0f};
  float dest[24];
  int xdest[24];
  vk_math_getspline(3, keys, vals, 24, dest);
  vk_math_getxspline(3, keys, xvals, 24, xdest);
  // Tables are plain bytes in the class data, so they are read here with the type the spline
  // wrote.
  const float *sd = reinterpret_cast<const float *>(table(c, "dest"));
  const int *sx = reinterpret_cast<const int *>(table(c, "xdest"));
  for (int k = 0; k < 24; k++) {
    EXPECT_EQ(sd[k], dest[k]) << k;
    EXPECT_EQ(sx[k], xdest[k]) << k;
  }
  // The middle key is 10 with the value 10.0, and the curve passes through its keys.
  EXPECT_FLOAT_EQ(sd[10], 10.0f);

  vk_math_xmatrixfree(a), vk_math_xmatrixfree(b), vk_math_xmatrixfree(m);
  vk_math_matrix4free(p), vk_math_matrix4free(q), vk_math_matrix4free(r);
  vk_math_quaternfree(s), vk_math_quaternfree(t), vk_math_quaternfree(u);
  // The program ended without freeing these, so the addresses are fetched from its variables and
  // released here, apart from the native objects above.
  for (const char *name : {"a", "b", "m"}) vk_math_xmatrixfree(static_cast<vk_txmatrix *>(pvar(name)));
  for (const char *name : {"p", "q", "r"}) vk_math_matrix4free(static_cast<vk_tmatrix4 *>(pvar(name)));
  for (const char *name : {"s", "t", "u"}) vk_math_quaternfree(static_cast<vk_tquatern *>(pvar(name)));
}

// Any object argument, not only the first, may be null: the call is reported, writes nothing and
// gives 0, and the program goes on.
TEST_F(MathScriptTest, NullObjectArgumentsAreReportedAndTheRunGoesOn) {
  // The rows put the null in the first, second or last object place, over matrices, vectors and
  // quaternions.
  struct row {
    const char *call;
  } rows[] = {
      {"vk_math_xmatrixmul, a, 0, a"},
      {"vk_math_xmatrixmul, a, a, 0"},
      {"vk_math_xmatrixcopy, a, 0"},
      {"vk_math_vector3getvectordistance, v, 0"},
      {"vk_math_quaterntomatrix4, 0, p"},
      {"vk_math_matrix4mul, p, p, 0"},
  };
  for (const row &r : rows) {
    // Each row starts with a fresh script engine, so variables and the class from the row before
    // cannot affect it. The callbacks from setup still serve the new build.
    vk_pim_uninstall();
    vk_pim_install();
    // The cast puts 99 in $d0 just before the call under test. Reading 0 into got afterwards
    // therefore proves that the reported call cleared the result, not that the register happened
    // to be 0.
    vk_tpim *c = build(std::string(R"(
class nulls
import morvelanvk
var a long 0
var p long 0
var v long 0
var after int 0
var got int 0
main:
  callcfunction vk_math_xmatrixnew
  mov a, $a0
  callcfunction vk_math_matrix4new
  mov p, $a0
  callcfunction vk_math_vector3new
  mov v, $a0
  casttoint 99
  callcfunction )") + r.call + R"(
  mov got, $d0
  mov after, 1
  callcfunction vk_math_xmatrixfree, a
  callcfunction vk_math_matrix4free, p
  callcfunction vk_math_vector3free, v
  end 0
)");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(runreported(c)) << r.call;
    EXPECT_EQ(ivar("got"), 0) << r.call;
    EXPECT_EQ(ivar("after"), 1) << r.call;
  }
}

// The spline's arrays are the script's tables or heap blocks: counts of zero or below, and arrays
// smaller than the counts need, are refused before anything is read or written.
TEST_F(MathScriptTest, SplineArraysMustHoldTheirCounts) {
  // The accepted rows matter as much as the refused ones: 8 values fit dest exactly and 9 do not.
  // The fixed-point calls reuse the float table, which is enough here because the sizes are under
  // test and the curve is not compared.
  struct row {
    const char *call;
    bool refused;
  } rows[] = {
      {"vk_math_getspline, 3, keys, vals, 8, dest", false},
      {"vk_math_getxspline, 3, keys, vals, 8, dest", false},
      {"vk_math_getspline, 0, keys, vals, 8, dest", true},
      {"vk_math_getspline, -2, keys, vals, 8, dest", true},
      {"vk_math_getspline, 3, keys, vals, 0, dest", true},
      {"vk_math_getxspline, 3, keys, vals, -1, dest", true},
      {"vk_math_getspline, 4, keys, vals, 8, dest", true},  // keys and values hold 3
      {"vk_math_getspline, 3, keys, vals, 9, dest", true},  // the destination holds 8
      {"vk_math_getxspline, 3, keys, vals, 9, dest", true},
      {"vk_math_getspline, 3, 0, vals, 8, dest", true},
      {"vk_math_getspline, 3, keys, vals, 8, 0", true},
      {"vk_math_getspline, 3, keys, vals, 20, small", false},   // a heap block of 20 values
      {"vk_math_getspline, 3, keys, vals, 200, small", true},
      {"vk_math_getspline, 3, keys, vals, 40, small", true},   // past its pool cell of 124 bytes
      {"vk_math_getspline, 3, keys, vals, 1000, large", false},  // a heap block of 1000 values
      {"vk_math_getspline, 3, keys, vals, 1200, large", true},
  };
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    // The values are four bytes wide, so 80 bytes hold 20 of them and 4000 bytes hold 1000. Both
    // dest and the guard table declared after it start at -7.0, a mark that shows whether
    // something was written.
    vk_tpim *c = build(std::string(R"(
class splines
import morvelanvk
var small long 0
var large long 0
var after int 0
table keys
data int 0 3 6
table vals
data float 1.0 2.0 3.0
table dest
)") + floats(8, "-7.0") + "table guard\n" + floats(4, "-7.0") + R"(
main:
  callcfunction vk_mem_alloc, 80
  mov small, $a0
  callcfunction vk_mem_alloc, 4000
  mov large, $a0
  callcfunction )" + r.call + R"(
  mov after, 1
  callcfunction vk_mem_dealloc, small
  callcfunction vk_mem_dealloc, large
  end 0
)");
    ASSERT_NE(c, nullptr);
    // An accepted row must run without a report, so a check that is too strict fails here just
    // like one that is too loose.
    EXPECT_EQ(runreported(c), r.refused) << r.call;
    EXPECT_EQ(ivar("after"), 1) << r.call;
    const float *dest = reinterpret_cast<const float *>(table(c, "dest"));
    const float *guard = reinterpret_cast<const float *>(table(c, "guard"));
    // The guard is checked for accepted rows too, since a call with valid counts must also stay
    // inside its destination.
    for (int k = 0; k < 4; k++) EXPECT_EQ(guard[k], -7.0f) << r.call;
    // For accepted rows dest[0] depends on the destination: rows writing to small or large leave
    // it alone, the others overwrite it. Only refused rows have one fixed expectation.
    if (r.refused) {
      EXPECT_EQ(dest[0], -7.0f) << r.call;
    }
  }
}

}  // namespace
