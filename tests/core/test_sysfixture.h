// A test suite that starts the driver once for all its tests: each test starts from an installed
// system module at debug level 0 and must give back every block it took; the leak report is
// checked when the suite ends.
#pragma once

#include <gtest/gtest.h>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"

template <typename Base>
class VkSysSuite : public VkEngineSuite<Base> {
 protected:
  void SetUp() override {
    VkEngineSuite<Base>::SetUp();
    vk_sys_install();
    vk_sys_setdebugmode(0);
  }
  void TearDown() override {
    vk_sys_install();
    vk_sys_setdebugmode(0);
    VkEngineSuite<Base>::TearDown();
  }
};
