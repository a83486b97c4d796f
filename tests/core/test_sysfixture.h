// A test suite that starts the driver once for all its tests: each test starts from an installed
// system module at debug level 0 and must give back every block it took; the leak report is
// checked when the suite ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_sys.h"

template <typename Base>
class VkSysSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 4194304, nullptr);
  }
  static void TearDownTestSuite() {
    std::string out = vk_test_stopandcapture(table);
    EXPECT_EQ(out.find("Memory block still allocated found"), std::string::npos) << out;
  }
  void SetUp() override {
    used = vk_lowmem_getnbusedblock();
    vk_sys_install();
    vk_sys_setdebugmode(0);
  }
  void TearDown() override {
    vk_sys_install();
    vk_sys_setdebugmode(0);
    EXPECT_EQ(vk_lowmem_getnbusedblock(), used) << "blocks left allocated";
  }

  static inline vk_texternplugin *table = nullptr;
  int used = 0;
};
