// Script operations of the system module: import names, result kinds, out-arguments, the null
// pointer reports of the peeks and the fatal report's script location.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/vk_lowmem.h"
#include "core/test_sysfixture.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// The driver is started once for the suite; each test gets a fresh machine.
class SysScriptTest : public VkSysSuite<VkPimTest> {
 protected:
  // The base set-up runs first and the script machine is installed on top of it; TearDown takes
  // them down in the opposite order.
  void SetUp() override {
    VkSysSuite::SetUp();
    vk_pim_install();
  }
  // The base tear-down comes last, after the machine, the debugger setting and the callbacks are
  // gone, so the next test starts with none of them.
  void TearDown() override {
    vk_pim_uninstall();
    vk_pim_setdebugger(nullptr);
    vk_plugin_callbackfree();
    VkSysSuite::TearDown();
  }

  // Registers the import callback under its name before vk_pim_processimport runs, because that
  // call is what resolves the import lines of the script. The result is null when the source
  // doesn't build, so callers assert on it before use.
  vk_tpim *build(const std::string &source) {
    vk_plugin_callbackinsert("vk_pim_importcb", vk_sys_importcb, 1);
    vk_tpim *c = vk_test_pimbuild(source);
    if (c) vk_pim_processimport(c);
    return c;
  }
};

TEST_F(SysScriptTest, ImportNames) {
  struct row {
    const char *import;
    bool bound;
  } rows[] = {{"morvelanvk.vk_sys", true}, {"MORVELANVK.VK_SYS", true}, {"morvelanvk", true},
              {"all", true},               {"morvelanvk.vk_str", false}, {"vk_sys", false}};
  // Every row starts from a reinstalled machine and an empty callback list, so a binding made for
  // one name can't carry over to the next, and build registers the callback afresh.
  for (const row &r : rows) {
    vk_pim_uninstall();
    vk_pim_install();
    vk_plugin_callbackfree();
    vk_tpim *c;
    vk_test_capture([&] {
      c = build(std::string("class imp\nimport ") + r.import + "\nmain:\n  callcfunction vk_sys_getrandom\n  end\n");
    });
    // An import that binds nothing still yields a class; the difference shows only in the operand
    // below.
    ASSERT_NE(c, nullptr);
    // Operand 0 of the first instruction is the function named by callcfunction, and its pvalue
    // stays null when no import supplied it. Letter case doesn't matter, but the bare "vk_sys"
    // without its prefix isn't accepted.
    EXPECT_EQ(c->instructions[0].operands[0].pvalue != nullptr, r.bound) << r.import;
  }
}

TEST_F(SysScriptTest, ResultKindsAndOutArguments) {
  vk_tpim *c = build(R"(
class sys
import morvelanvk.vk_sys
var asint int 0
var asfloat float 0
var aslong long 0
var drawn int 0
var w0 int 0
var w1 int 0
var crc int 0
var line void 0
var peek int 0
main:
  callcfunction vk_sys_extsetvarfloat, 3, 1.0
  callcfunction vk_sys_extgetvarint, 3
  mov asint, $d0
  callcfunction vk_sys_extgetvarfloat, 3
  mov asfloat, $f0
  callcfunction vk_sys_extsetvarlong, 4, 123456
  callcfunction vk_sys_extgetvarlong, 4
  mov aslong, $d0
  callcfunction vk_sys_getsegmentrandom, 10, 3
  mov drawn, $d0
  callcfunction vk_sys_getcrc64, w0, w1, 97
  callcfunction vk_sys_getcrc, 0, 97
  mov crc, $d0
  callcfunction vk_sys_getcommandline
  mov line, $a0
  callcfunction vk_sys_getint16cpu, line, 0
  mov peek, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  // Has to be set before the run, since the script fetches the command line and peeks into it.
  vk_sys_setcommandline("AB");
  EXPECT_EQ(run(c), 0);
  // Slot 3 was written as the float 1.0 and read back as an int, which gives the raw bits
  // 0x3f800000, or 1065353216.
  EXPECT_EQ(ivar("asint"), 1065353216);
  EXPECT_FLOAT_EQ(fvar("asfloat"), 1.0f);
  EXPECT_EQ(ivar("aslong"), 123456);
  // The script passes the bounds as 10, 3, larger first, and the draw must still fall within 3 to
  // 10 inclusive.
  EXPECT_GE(ivar("drawn"), 3);
  EXPECT_LE(ivar("drawn"), 10);
  // One digest step of "a" from zero words, as the native step gives it.
  EXPECT_EQ(static_cast<uint32_t>(ivar("w0")), 0x3ab551ceu);
  EXPECT_EQ(static_cast<uint32_t>(ivar("w1")), 0xd3edf742u);
  // The single-word digest, started at 0 and fed the same 97, equals the first of the two words
  // above.
  EXPECT_EQ(static_cast<uint32_t>(ivar("crc")), 0x3ab551ceu);
  // The script variable holds a 32-bit word, so it is turned back into a pointer and compared by
  // address, not by text.
  EXPECT_EQ(static_cast<const char *>(vk_wordtoptr(static_cast<uint32_t>(ivar("line")))),
            vk_sys_getcommandline());
  // Two bytes are read low byte first: 0x41 + 0x42 * 256 = 0x4241.
  EXPECT_EQ(ivar("peek"), 'A' | ('B' << 8));
}

TEST_F(SysScriptTest, NullPointerPeeksAreReportedExceptTheCpuForms) {
  vk_tpim *c = build(R"(
class peeks
import morvelanvk
var plain int 5
var cpu int 5
main:
  callcfunction vk_sys_getintcpu, 0, 4
  mov cpu, $d0
  callcfunction vk_sys_setintcpu, 0, 4, 1
  callcfunction vk_sys_getint, 0, 4
  mov plain, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  // Both variables start at 5, so a 0 proves that the peek returned 0 and that the mov after it
  // ran, even after the reported read.
  EXPECT_EQ(ivar("cpu"), 0);
  EXPECT_EQ(ivar("plain"), 0);
  // One report only: the plain read at line 10.
  size_t first = out.find("Pim execution error detected:");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("Pim execution error detected:", first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("Error PIM line:10\n"), std::string::npos) << out;
}

TEST_F(SysScriptTest, InterruptNamesTheScriptClassAndLine) {
  vk_sys_setdebugmode(0);
  vk_tpim *c = build("class broken\nimport all\nmain:\n  nop\n  callcfunction vk_sys_interrupt, \"no level\"\n  end\n");
  ASSERT_NE(c, nullptr);
  std::string out = vk_test_capture([&] { EXPECT_EQ(run(c), 0); });
  EXPECT_NE(out.find("Message: no level\nFile: broken.pim, line 5\n"), std::string::npos) << out;
}

TEST_F(SysScriptTest, BitStreamOfAScriptIsBounded) {
  vk_tpim *c = build(R"(
class bits
import all
var buffer void 0
var sized int 0
var inheap int 0
main:
  callcfunction vk_sys_bitstreamstart, buffer, 1
  callcfunction vk_sys_bitstreamwrite, 16, 0x1234
  callcfunction vk_sys_bitstreamstop
  mov sized, $d0
  callcfunction vk_sys_bitstreamstart, buffer
  callcfunction vk_sys_bitstreamwrite, 16, 0x5678
  callcfunction vk_sys_bitstreamstop
  mov inheap, $d0
  end
)");
  ASSERT_NE(c, nullptr);
  // The buffer has to come from vk_mem_alloc, because the second stream passes no size and takes
  // its limit from the heap block.
  uint8_t *b = static_cast<uint8_t *>(vk_mem_alloc(4, VK_HERE));
  memset(b, 0, 4);
  var("buffer")->value[0] = vk_ptrtoword(b);
  EXPECT_EQ(run(c), 0);
  EXPECT_EQ(ivar("sized"), -1);  // the second byte did not fit in the one byte given
  EXPECT_EQ(ivar("inheap"), 2);  // without a size: bounded by the heap, and the heap has room
  // The second stream starts again at the first byte and stores the high byte first: 0x5678
  // becomes 0x56, 0x78.
  EXPECT_EQ(b[0], 0x56);
  EXPECT_EQ(b[1], 0x78);
  vk_mem_dealloc(b, VK_HERE);
}

}  // namespace
