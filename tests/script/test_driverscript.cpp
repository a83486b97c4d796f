// Script operations of the driver, screen and pixel modules called from programs: the print
// family, out-arguments, the null-handle reports and the mode table.
#include <gtest/gtest.h>

#include "script/test_pimhelper.h"
#include "script/vk_pimimports.h"
#include "script/vk_plugin.h"

namespace {

// Runs short script bodies that call driver, screen and pixel operations, and compares the text
// they print. SetUp registers the three import callbacks, and run() wraps a body in a class, binds
// its calls, executes it from main and returns the captured output. One case goes round the
// scripts and calls an operation natively through the registry and the parameter slots.
class DriverScriptTest : public VkPimTest {
 protected:
  void SetUp() override {
    VkPimTest::SetUp();
    for (vk_tpimfunction cb : {vk_driver_importcb, vk_screen_importcb, vk_dsp_importcb})
      vk_plugin_callbackinsert("vk_pim_importcb", cb, 1);
  }
  std::string run(const std::string &body) {
    // Bodies may use the variables d, t and s declared here and need no end instruction of their
    // own.
    vk_tpim *c = vk_test_pimbuild("class t\nimport morvelanvk\nvar d int 0\nvar t int 0\nvar s string\nmain:\n" +
                                  body + "  end\n");
    EXPECT_NE(c, nullptr);
    // A failed build yields empty text after the recorded failure, so the null class is never
    // executed.
    if (c == nullptr) return "";
    vk_pim_processimport(c);
    // Only execution is captured; anything printed while building or importing is not part of the
    // result.
    return vk_test_capture([c] { vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr); });
  }
};

TEST_F(DriverScriptTest, PrintFamilyLines) {
  struct {
    const char *call, *line;
  } cases[] = {
      {"callcfunction vk_driver_printint, \"count\", -5", "count: -5\n"},
      {"callcfunction vk_driver_printhex, \"mask\", 255", "mask: 0x000000ff\n"},
      {"callcfunction vk_driver_printstring, \"name\", \"value\"", "name: value\n"},
      {"callcfunction vk_driver_printfloat, \"half\", 0.5", "half: 0.50000\n"},
      {"callcfunction vk_driver_printconsol, \"plain\"", "plain\n"},
  };
  for (auto &c : cases) EXPECT_EQ(run(std::string("  ") + c.call + "\n"), c.line) << c.call;
  // From native code through the parameter slots: a label of 509 characters leaves no room for
  // the value, the line is cut at 511 characters.
  vk_plugin_callbacksetvoidparameter(0, nullptr);
  vk_plugin_callbacksetvoidparameter(1, const_cast<char *>("morvelanvk"));
  vk_plugin_callbacksetintparameter(2, 1);
  // With a null class in slot 0, the callback enters the driver operations into the registry,
  // which makes the lookup by name below possible.
  ASSERT_EQ(vk_plugin_callbackrunintfunction(vk_plugin_callbackinsert("drivercb", vk_driver_importcb, 0)), 1);
  vk_tplugincallback *printint = vk_plugin_callbackgetnamedfunction("vk_driver_printint");
  ASSERT_NE(printint, nullptr);
  std::string label(509, 'x');
  static vk_tstring slottext;  // a slot holds a 32-bit address
  vk_str_copy(slottext, label.c_str());
  vk_plugin_callbacksetvoidparameter(0, slottext);
  vk_plugin_callbacksetintparameter(1, 12345);
  // The 509 characters plus ": " make 511, so no digit of 12345 fits, yet the line break is still
  // printed.
  EXPECT_EQ(vk_test_capture([printint] { vk_plugin_callbackrunintfunction(printint); }), label + ": \n");
}

TEST_F(DriverScriptTest, OutArgumentsAndNullHandles) {
  std::string out = run(
      "  callcfunction vk_driver_getdate, d, t\n"
      "  callcfunction vk_driver_printhex, \"date\", d\n"
      "  callcfunction vk_driver_closelibrary, 0\n"
      "  callcfunction vk_driver_printconsol, \"after\"\n");
  // 2026 is 0x07EA. Matching only the leading 07 accepts the years 1792 to 2047.
  EXPECT_NE(out.find("date: 0x07"), std::string::npos) << out;  // year 2026 in the high word
  EXPECT_NE(out.find("Pim execution error detected:"), std::string::npos) << out;
  // Closing a null handle is reported, and the program still carries on to its next call.
  EXPECT_NE(out.find("after\n"), std::string::npos) << out;
}

TEST_F(DriverScriptTest, ScreenModesAndChecksums) {
  std::string out = run(
      "  callcfunction vk_screen_setmode, 640, 480, 16, -1, \"console\"\n"
      "  callcfunction vk_screen_getsizex\n"
      "  callcfunction vk_driver_printint, \"width\", $d0\n"
      "  callcfunction vk_dsp_getcrc, 0, \"\", 0\n"
      "  callcfunction vk_driver_printint, \"crc\", $d0\n");
  // The whole output is compared, so the mode change must print nothing. A checksum over zero
  // bytes from a null buffer gives 0.
  EXPECT_EQ(out, "width: 640\ncrc: 0\n");
}

}  // namespace
