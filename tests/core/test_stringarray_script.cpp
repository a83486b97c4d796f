// String arrays as scripts use them: an array made, filled, searched and freed through the bound
// operations; a null array reported.
#include <gtest/gtest.h>

#include "core/vk_stringarray.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Drives string arrays from a small script and checks the results from outside it. Each call
// leaves its result in $a0 or $d0, which the script moves to a variable of its own before a later
// call can replace it. The test reads those variables with ivar once the run is over.
class StringArrayScriptTest : public VkPimTest {};

TEST_F(StringArrayScriptTest, FillSearchAndFree) {
  vk_plugin_callbackinsert("vk_pim_importcb", vk_stringarray_importcb, 1);
  vk_tpim *c = vk_test_pimbuild(R"(
class names
import morvelanvk
var a void 0
var count int 0
var found int 0
var foundcase int 0
var next int 0
var user int 0
var missing int 0
main:
  callcfunction vk_stringarray_new
  mov a, $a0
  callcfunction vk_stringarray_insertstring, a, "alpha"
  callcfunction vk_stringarray_insertstring, a, "beta"
  callcfunction vk_stringarray_insertstring, a, "alpha"
  callcfunction vk_stringarray_getnbstring, a
  mov count, $d0
  callcfunction vk_stringarray_getstringindex, a, "beta"
  mov found, $d0
  callcfunction vk_stringarray_getstringindexcase, a, "BETA"
  mov foundcase, $d0
  callcfunction vk_stringarray_getnextstringindex, a, 0
  mov next, $d0
  callcfunction vk_stringarray_setuservalue, a, 1, 42
  callcfunction vk_stringarray_getuservalue, a, 1
  mov user, $d0
  callcfunction vk_stringarray_free, a
  callcfunction vk_stringarray_getstringindex, 0, "x"
  mov missing, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  vk_pim_processimport(c);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("count"), 3);
  EXPECT_EQ(ivar("found"), 1);
  // "BETA" finds the "beta" stored at index 1, so this search ignores case.
  EXPECT_EQ(ivar("foundcase"), 1);
  // Index 0 holds "alpha" itself, so the search goes on behind it and stops at the second "alpha",
  // index 2.
  EXPECT_EQ(ivar("next"), 2);
  EXPECT_EQ(ivar("user"), 42);
  // The null array gives -1 and the script still runs to its end.
  EXPECT_EQ(ivar("missing"), -1);
  EXPECT_NE(out.find("Error C file:\"vk_stringarray.cpp\""), std::string::npos) << out;
}

}  // namespace
