// Test support: a fixture that brackets every test with the driver's start and stop and
// fails the test when the stop finds a leaked block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vk_lowmem.h"
#include "driver/vk_driver.h"

class VkEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Heap size given to the driver's start; 0 runs without heaps.
  virtual int heapsize() const { return 4194304; }

  vk_texternplugin *table = nullptr;
};

// Starts the driver at debug level 0 in the given mode with the given heap size.
vk_texternplugin *vk_test_start(const char *mode = "", int heapsize = 4194304);

// Runs the driver's stop and returns what it printed.
std::string vk_test_stopandcapture(vk_texternplugin *table);

// Runs the driver's stop and fails the running test (or suite) when it reports a leaked block.
void vk_test_stopandcheck(vk_texternplugin *table);

// A suite that starts the driver once for all its tests (each start takes a fresh heap): every
// test must give back every block it took, and the leak report is checked when the suite ends.
template <typename Base = ::testing::Test>
class VkEngineSuite : public Base {
 protected:
  static void SetUpTestSuite() { table = vk_test_start(); }
  static void TearDownTestSuite() { vk_test_stopandcheck(table); }
  void SetUp() override { used = vk_lowmem_getnbusedblock(); }
  void TearDown() override { EXPECT_EQ(vk_lowmem_getnbusedblock(), used) << "blocks left allocated"; }

  static inline vk_texternplugin *table = nullptr;
  int used = 0;
};

// Captures standard output around a call.
template <typename F>
std::string vk_test_capture(F call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

// The lines of a text, without their line ends.
std::vector<std::string> vk_test_lines(const std::string &text);

// Directory of the test sources (fixtures) and of the build.
std::string vk_test_sourcedir();
std::string vk_test_binarydir();
