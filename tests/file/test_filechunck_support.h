// Shared fixture of the chunk-file, string-array and cipher tests: the driver is started once per
// suite (each start takes a fresh heap), the suite works in a scratch directory of its own, and
// every test must give back every block it took and close every handle and chunk it opened.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/vk_testenv.h"
#include "core/vk_lowmem.h"
#include "core/vk_sys.h"
#include "file/test_scratch_support.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

class VkSuiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vk_sys_setdebugmode(0);
    table = vk_driver_start("", 4194304, nullptr);
    ASSERT_TRUE(scratch.enter("vkchunk"));
  }
  static void TearDownTestSuite() {
    scratch.leave();
    std::string out = vk_test_stopandcapture(table);
    EXPECT_EQ(out.find("Memory block still allocated found"), std::string::npos) << out;
  }
  void SetUp() override { used = vk_lowmem_getnbusedblock(); }
  void TearDown() override {
    // A failed test may leave chunks open: the stack must not outlive this test.
    vk_filechunck_uninstall();
    EXPECT_EQ(vk_file_getnbhandle(), 0) << "a test left a handle open";
    EXPECT_EQ(vk_lowmem_getnbusedblock(), used) << "blocks left allocated";
  }

  static inline vk_texternplugin *table = nullptr;
  static inline vk_testscratch scratch;
  int used = 0;
};
