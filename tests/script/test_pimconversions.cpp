// One float-to-int rule for the machine and every variable, clone, stack and constant operation;
// constant patching that cannot reach a call's operation; unbound calls reported once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "script/test_pimhelper.h"

namespace {

class PimConversionTest : public VkPimTest {};

int g_calls;
int counted() { return ++g_calls; }

// A constant named like a bound operation: patching it rewrites the constant's slots only, never
// a call's operation slot (with 2 the call would jump to address 2, with 5 it would be lost).
TEST_F(PimConversionTest, PatchingTheNameOfABoundOperationLeavesItsCallsAlone) {
  const struct {
    const char *what;
    std::function<int(vk_tpim *)> patch;
  } rows[] = {
      {"int 2", [](vk_tpim *c) { return vk_pim_modifyconstint(c, "op", 2); }},
      {"int 5", [](vk_tpim *c) { return vk_pim_modifyconstint(c, "op", 5); }},
      {"long 2", [](vk_tpim *c) { return vk_pim_modifyconstlong(c, "OP", vk_long(2)); }},
      {"void 5", [](vk_tpim *c) { return vk_pim_modifyconstvoid(c, "op", vk_wordtoptr(5)); }},
      {"float 2", [](vk_tpim *c) { return vk_pim_modifyconstfloat(c, "op", 2.0f); }},
  };
  for (auto &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_tpim *c = vk_test_pimbuild(R"(
class patched
var n int 0
main:
  callcfunction op
  mov n, $d0
  callcfunction op
  add n, $d0
  end n
)");
    ASSERT_NE(c, nullptr) << r.what;
    ASSERT_EQ(vk_pim_registerintfunction(c, "op", counted), 0);
    g_calls = 0;
    EXPECT_EQ(r.patch(c), 0) << r.what;
    EXPECT_EQ(run(c), 0) << r.what;
    EXPECT_EQ(g_calls, 2) << r.what;
    EXPECT_EQ(ivar("$d0"), 3) << r.what;
  }
}

// Out-of-range floats, NaN and the infinities give -2147483648, in range they truncate toward
// zero: the machine's own move and every operation that converts a float agree.
TEST_F(PimConversionTest, EveryFloatToIntConversionFollowsTheMachine) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    int expected;
  } rows[] = {
      {-1.9f, -1},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, std::numeric_limits<int>::min()},
      {2147483648.0f, std::numeric_limits<int>::min()},
      {-2147483904.0f, std::numeric_limits<int>::min()},
      {3e9f, std::numeric_limits<int>::min()},
      {inf, std::numeric_limits<int>::min()},
      {-inf, std::numeric_limits<int>::min()},
      {std::nanf(""), std::numeric_limits<int>::min()},
  };
  vk_tpim *c = vk_test_pimbuild(R"(
class conv
var i int 0
var f float 0.0
var m int 0
var k int 0
main:
  mov m, f
  mov k, patched
  end
)");
  ASSERT_NE(c, nullptr);
  const int iindex = vk_pim_getnamedvariable(c, "i"), findex = vk_pim_getnamedvariable(c, "f");
  ASSERT_GE(iindex, 0);
  ASSERT_GE(findex, 0);
  static uint32_t clone[8];  // a cloned set of the class's four variables
  for (auto &r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(vk_pim_setvariablefloat(findex, r.x), 0);
    EXPECT_EQ(vk_pim_modifyconstfloat(c, "patched", r.x), 0);
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ivar("m"), r.expected) << "the machine's move";
    EXPECT_EQ(ivar("k"), r.expected) << "a patched constant";
    EXPECT_EQ(vk_pim_getvariableint(findex), r.expected) << "a float variable read as int";
    EXPECT_EQ(vk_pim_setvariablefloat(iindex, r.x), 0);
    EXPECT_EQ(vk_pim_getvariableint(iindex), r.expected) << "a float stored into an int variable";
    vk_pim_clonevar(c, clone);
    vk_pim_setclonedvarfloat(c, clone, 0, r.x);
    EXPECT_EQ(vk_pim_getclonedvarint(c, clone, 0), r.expected) << "a float stored into a cloned int";
    EXPECT_EQ(vk_pim_getclonedvarint(c, clone, 1), r.expected) << "a cloned float read as int";
    int popped = 0;
    EXPECT_EQ(vk_pim_pushfloat(r.x), 0);
    EXPECT_EQ(vk_pim_popint(&popped), 0);
    EXPECT_EQ(popped, r.expected) << "a float entry popped as int";
  }
}

// A call of an operation that nothing bound is skipped; the first call of each name says so.
TEST_F(PimConversionTest, UnboundOperationsAreReportedOncePerName) {
  vk_tpim *c = vk_test_pimbuild(R"(
class unbound
var n int 0
main:
  callcfunction vk_nothing_one
  callcfunction vk_nothing_two
  add n, 1
  iflow n, 3, main
  callcfunction VK_NOTHING_ONE
  end n
)");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("$d0"), 3);
  EXPECT_EQ(out,
            "Warning: 'callcfunction' operation not bound: vk_nothing_one\n"
            "Warning: 'callcfunction' operation not bound: vk_nothing_two\n");
}

}  // namespace
