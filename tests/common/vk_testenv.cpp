/*
 * Brackets tests with the driver's start and stop and turns a leak report into a failure: the
 * table returned by the start goes back to the stop, whose printed text is captured and searched.
 */
#include "common/vk_testenv.h"

#include <sstream>

#include "core/vk_sys.h"
#include "world/vk_octree.h"

void VkEngineTest::SetUp() { table = vk_test_start("", heapsize()); }

void VkEngineTest::TearDown() {
  vk_test_stopandcheck(table);
  // Comes after the stop, so a level raised by the test still holds during it but does not reach
  // the next test.
  vk_sys_setdebugmode(0);
}

vk_texternplugin *vk_test_start(const char *mode, int heapsize) {
  vk_sys_setdebugmode(0);
  // The 3D engine reads and walks octrees through the module a floor up, as the shell sets it.
  vk_octree_install();
  return vk_driver_start(mode, heapsize, nullptr);
}

std::string vk_test_stopandcapture(vk_texternplugin *table) {
  return vk_test_capture([table] { vk_driver_stop(table); });
}

void vk_test_stopandcheck(vk_texternplugin *table) {
  std::string out = vk_test_stopandcapture(table);
  // Matches the driver's wording literally; if that text changes, leaks pass unnoticed.
  EXPECT_EQ(out.find("Memory block still allocated found"), std::string::npos) << out;
}

std::vector<std::string> vk_test_lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string vk_test_sourcedir() {
#ifdef VK_TEST_SOURCE_DIR
  return VK_TEST_SOURCE_DIR;
#else
  return ".";
#endif
}

std::string vk_test_binarydir() {
#ifdef VK_TEST_BINARY_DIR
  return VK_TEST_BINARY_DIR;
#else
  return ".";
#endif
}
