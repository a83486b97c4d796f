// Test support: a fixture that brackets every test with the driver's start and stop and
// fails the test when the stop finds a leaked block.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/vk_driver.h"

class VkEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Heap size given to the driver's start; 0 runs without heaps.
  virtual int heapsize() const { return 4194304; }

  vk_texternplugin *table = nullptr;
};

// Runs the driver's stop and returns what it printed.
std::string vk_test_stopandcapture(vk_texternplugin *table);

// Captures standard output around a call.
template <typename F>
std::string vk_test_capture(F call) {
  ::testing::internal::CaptureStdout();
  call();
  return ::testing::internal::GetCapturedStdout();
}

// Directory of the test sources (fixtures) and of the build.
std::string vk_test_sourcedir();
std::string vk_test_binarydir();
