#include "common/vk_testenv.h"

#include "core/vk_sys.h"

void VkEngineTest::SetUp() {
  vk_sys_setdebugmode(0);
  table = vk_driver_start("", heapsize(), nullptr);
}

void VkEngineTest::TearDown() {
  std::string out = vk_test_stopandcapture(table);
  EXPECT_EQ(out.find("Memory block still allocated found"), std::string::npos) << out;
  vk_sys_setdebugmode(0);
}

std::string vk_test_stopandcapture(vk_texternplugin *table) {
  return vk_test_capture([table] { vk_driver_stop(table); });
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
