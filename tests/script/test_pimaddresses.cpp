// Engine addresses in scripts: a program moves the addresses of engine objects through variables,
// registers, the data stack and container cells, and peeks and pokes record fields at their
// fixed offsets. Scripts see a 32-bit world on every build, so the program runs the same on both.
#include <gtest/gtest.h>

#include "core/vk_stringarray.h"
#include "core/vk_xarray.h"
#include "file/vk_stream.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs a long program that passes engine addresses from holder to holder and compares them after
// each move, then a short one that receives an address too wide for a script word. The fixture
// brings up the stream module and the import callbacks the first program depends on, and takes
// them down in the opposite order. Both programs report through $d0, and the native side checks
// the words left in their variables.
class PimAddressTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    vk_stream_install();
    for (vk_tpimfunction cb : {vk_pim_importcb, vk_xarray_importcb, vk_stringarray_importcb, vk_stream_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  void TearDown() override {
    vk_plugin_callbackfree();
    // Streams are purged while their module is still installed. A program that jumps to fail ends
    // without freeing what it made.
    vk_stream_purgeall();
    vk_stream_uninstall();
    VkPimTest::TearDown();
  }
};

TEST_F(PimAddressTest, AddressesTravelThroughEveryHolderAndRecordFieldsSitAtTheirOffsets) {
  // Success ends with 100 and failure with the current step, which runs from 1 to 7, so the two
  // cannot be confused. The variable back is set to 0 before the second pop, so a match must come
  // from the stack. In the stream, the integers 7 and 9 take bytes 0 to 3 and 4 to 7: poking the
  // position to 4 makes the next read give 9 and leaves it at 8. The single bytes compared, 113,
  // 110 and 97, are the first letters of q, names and addresses.
  vk_tpim *c = vk_test_pimbuild(R"(
class addresses
import morvelanvk
var x long 0
var y long 0
var back long 0
var cell long 0
var storage long 0
var s long 0
var a long 0
var entries long 0
var step int 0
main:
  ; an xarray's address: result register, variable, register 5, the data stack both ways, a cell
  add step, 1
  callcfunction vk_xarray_newfastarray, 4
  mov x, $a0
  setreg 5, x
  mov y, $a5
  ifnotequ y, x, fail
  push y
  pop back
  ifnotequ back, x, fail
  callcfunction vk_pim_pushvoid, back
  mov back, 0
  callcfunction vk_pim_popvoid, back
  ifnotequ back, x, fail
  add step, 1
  callcfunction vk_xarray_insertcellend, x
  mov cell, $a0
  callcfunction vk_xarray_setcellvoid, x, 0, 0, back
  callcfunction vk_xarray_getcellvoid, x, 0, 0
  ifnotequ $a0, x, fail
  peekvoid cell, 0
  ifnotequ $a0, x, fail
  ; the xarray record: type at 8, cells at 12, storage at 20, cell size at 24
  add step, 1
  peekint x, 8
  ifnotequ $d0, 1, fail
  peekint x, 12
  ifnotequ $d0, 1, fail
  peekint x, 24
  ifnotequ $d0, 4, fail
  peekvoid x, 20
  mov storage, $a0
  callcfunction vk_xarray_getptrcell, x
  ifnotequ $a0, storage, fail
  ifnotequ storage, cell, fail
  ; a stream: its name from 0, its read position at 528, poked
  add step, 1
  callcfunction vk_stream_new
  mov s, $a0
  callcfunction vk_stream_setname, s, "q"
  peekuint8 s, 0
  ifnotequ $d0, 113, fail
  callcfunction vk_stream_writeint, s, 7
  callcfunction vk_stream_writeint, s, 9
  pokeint s, 528, 4
  callcfunction vk_stream_readint, s
  ifnotequ $d0, 9, fail
  peekint s, 528
  ifnotequ $d0, 8, fail
  ; a string array: its name from 0, its entries at 528 (an xarray: 2 cells after two inserts)
  add step, 1
  callcfunction vk_stringarray_new
  mov a, $a0
  callcfunction vk_stringarray_setname, a, "names"
  callcfunction vk_stringarray_insertstring, a, "one"
  callcfunction vk_stringarray_insertstring, a, "two"
  peekuint8 a, 0
  ifnotequ $d0, 110, fail
  peekvoid a, 528
  mov entries, $a0
  peekint entries, 12
  ifnotequ $d0, 2, fail
  ; the class record: its name from 16
  add step, 1
  peekuint8 this, 16
  ifnotequ $d0, 97, fail
  pokevoid cell, 0, a
  callcfunction vk_xarray_getcellvoid, x, 0, 0
  ifnotequ $a0, a, fail
  add step, 1
  callcfunction vk_stringarray_free, a
  callcfunction vk_stream_free, s
  callcfunction vk_xarray_free, x
  end 100
fail:
  end step
)");
  ASSERT_NE(c, nullptr);
  // Imports are resolved between build and run, because the program calls the container and stream
  // functions by name.
  vk_pim_processimport(c);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("$d0"), 100) << "failed at step " << ivar("step");
  // What the script held are the words of the native addresses.
  auto *x = static_cast<vk_txarray *>(vk_wordtoptr(static_cast<uint32_t>(ivar("x"))));
  // The first cell inserted starts where the storage does, so both variables hold the same word.
  EXPECT_EQ(static_cast<uint32_t>(ivar("storage")), static_cast<uint32_t>(ivar("cell")));
  // The program has already freed this array, so only the pointer's value is checked and it must
  // not be followed.
  EXPECT_NE(x, nullptr);
}

#if VK_WIDEPOINTERS
// The value needs more than 32 bits. Cut to its low word it would be 0x56789ab0, which looks like
// an ordinary address, so it must be refused and not shortened. It is never followed.
void *forgedpointer() { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x123456789ab0ull)); }
#endif

// An operation that hands a script an address above 4 GiB: reported as an execution error, the
// script gets null and goes on.
TEST_F(PimAddressTest, AForgedAddressInARunIsAnExecutionErrorAndTheRunGoesOn) {
#if VK_WIDEPOINTERS
  // The variable got starts at 1, so the 0 found after the run must have come from the refused
  // result.
  vk_tpim *c = vk_test_pimbuild(R"(
class forging
var got long 1
main:
  callcfunction forged
  mov got, $a0
  end 5
)");
  ASSERT_NE(c, nullptr);
  // The function is bound straight to the class by name, with no import, and this must happen
  // before the run that calls it. The cast gives it the general function type that the
  // registration takes.
  ASSERT_EQ(vk_pim_registervoidfunction(c, "forged", vk_fncast<vk_tpimfunction>(forgedpointer)), 0);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_EQ(ivar("$d0"), 5);
  EXPECT_EQ(ivar("got"), 0);
  // Two reports are expected for one call: the refusal with the full address, and the execution
  // error naming the class that was running.
  EXPECT_NE(out.find("vk_sys_refuseword() error: address above 4 GiB refused: 0x123456789ab0"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  EXPECT_NE(out.find("Error PIM namespace:\"forging\""), std::string::npos) << out;
#else
  GTEST_SKIP() << "every address of an i386 program fits a word";
#endif
}

}  // namespace
