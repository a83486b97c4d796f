// Driver start and stop: the plugin table, the command line and the leak report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/vk_pim.h"

namespace {

// The returned table is read as plain 32-bit words: word 0 must be zero, words 1 to 24 must be
// filled, and three positions are compared with the functions they should hold. A null command
// line must read back as an empty text.
TEST(DriverStart, TableHoldsTheEntryPoints) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start(nullptr, 4194304, nullptr);
  ASSERT_NE(t, nullptr);
  const uint32_t *words = reinterpret_cast<const uint32_t *>(t);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[3], vk_fntoword(reinterpret_cast<vk_tanyfunction>(&vk_pim_getargumentint)));
  EXPECT_EQ(words[15], vk_fntoword(reinterpret_cast<vk_tanyfunction>(&vk_plugin_callbackinsert)));
  EXPECT_EQ(words[24], vk_fntoword(reinterpret_cast<vk_tanyfunction>(&vk_plugin_callbackrunvoidfunction)));
  for (int i = 1; i < 25; i++) EXPECT_NE(words[i], 0u) << "word " << i;
  EXPECT_STREQ(vk_sys_getcommandline(), "");
  EXPECT_EQ(vk_driver_stop(t), 0);
}

TEST(DriverStart, CleanRunPrintsNothingAtStop) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("console", 4194304, nullptr);
  EXPECT_STREQ(vk_sys_getcommandline(), "console");
  void *p = vk_mem_alloc(1000, VK_HERE);
  vk_mem_dealloc(p, VK_HERE);
  EXPECT_EQ(vk_test_stopandcapture(t), "");
}

// With a heap size of 0, the low-level block count stays 0 and the stop reports nothing, although
// one block is still held.
TEST(DriverStart, WithoutHeapsNothingIsTracked) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("", 0, nullptr);
  void *leak = vk_mem_alloc(100, VK_HERE);
  EXPECT_EQ(vk_lowmem_getnbusedblock(), 0);
  EXPECT_EQ(vk_test_stopandcapture(t), "");
  // The block outlives the stop, so it goes back through the driver's own release function.
  vk_driver_memdealloc(leak);
}

TEST(DriverLeakReport, FortyLeaksDumpThirtyTwoBlocks) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("", 4194304, nullptr);
  std::vector<void *> leaks;
  // Each block gets its own line number, 1000 to 1039, and its own fill letter, so a dump can be
  // matched to the allocation it came from.
  for (int i = 0; i < 40; i++) {
    char *p = static_cast<char *>(vk_lowmem_alloc(100, "leak.cpp", 1000 + i));
    memset(p, 'A' + (i % 26), 100);
    p[0] = 0;     // unprintable
    p[1] = ' ';   // a blank shows as three blanks
    p[2] = 127;   // unprintable
    p[3] = '\xe9';
    leaks.push_back(p);
  }
  std::vector<std::string> out = vk_test_lines(vk_test_stopandcapture(t));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), "Memory block still allocated found: 40");
  EXPECT_EQ(out[1], "Dumping blocks...");
  // Each block: id line, size line, "Binary dump:", then two pairs of lines (80 + 72 bytes).
  ASSERT_EQ(out.size(), 2u + 32u * 7u + 1u);
  for (int b = 0; b < 32; b++) {
    const std::string *block = &out[2 + b * 7];
    int line = 1039 - b;  // the most recent block is listed first
    EXPECT_EQ(block[0].substr(0, 3), "Id:");
    EXPECT_NE(block[0].find(" File:leak.cpp Line:" + std::to_string(line)), std::string::npos) << block[0];
    // 100 bytes asked for plus the 52 bytes in front of the payload.
    EXPECT_EQ(block[1], "Size:152");
    EXPECT_EQ(block[2], "Binary dump:");
    // Every byte takes three columns, so a full line of 80 bytes is 240 characters and the
    // remaining 72 bytes make 216.
    EXPECT_EQ(block[3].size(), 240u);
    EXPECT_EQ(block[4].size(), 240u);
    EXPECT_EQ(block[5].size(), 72u * 3);
    EXPECT_EQ(block[6].size(), 72u * 3);
    // Payload starts at byte 52 of the dump.
    EXPECT_EQ(block[3].substr(52 * 3, 12), "00 20 7f e9 ");
    EXPECT_EQ(block[4].substr(52 * 3, 12), " ?     ?  ? ");
    char letter = static_cast<char>('A' + ((line - 1000) % 26));
    EXPECT_EQ(block[4].substr(56 * 3, 3), std::string(" ") + letter + " ");
  }
  const std::string &summary = out.back();
  EXPECT_EQ(summary.rfind("Memory block still allocated found: 40 id:", 0), 0u) << summary;
  EXPECT_NE(summary.find(" File:leak.cpp Line:1039"), std::string::npos) << summary;
}

TEST(DriverLeakReport, LargeBlockDumpsExactlyOneKilobyte) {
  vk_sys_setdebugmode(0);
  vk_texternplugin *t = vk_driver_start("", 4194304, nullptr);
  // The result is dropped on purpose: this block is the leak to be reported.
  vk_lowmem_alloc(5000, "big.cpp", 1);
  std::vector<std::string> out = vk_test_lines(vk_test_stopandcapture(t));
  // 1024 bytes make 12 full pairs of 80 and a last pair of 64, so 13 pairs. With two heading
  // lines, three block lines and the summary that is 32 lines.
  ASSERT_EQ(out.size(), 2u + 3u + 13u * 2u + 1u);
  EXPECT_EQ(out[3], "Size:5052");
  for (int pair = 0; pair < 12; pair++) EXPECT_EQ(out[5 + pair * 2].size(), 240u);
  EXPECT_EQ(out[5 + 24].size(), 64u * 3);
}

}  // namespace
