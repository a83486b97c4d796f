// Shared fixture of the file tests: each test runs in a fresh scratch directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vk_testenv.h"
#include "file/test_scratch_support.h"
#include "file/vk_file.h"

// Gives every file test a running engine, a scratch directory and helpers that write and read disk
// files with standard streams, independently of the module being tested. SetUp starts the engine
// before entering the directory; TearDown first checks that no handle is open, then undoes the two
// steps in reverse order.
class FileTest : public VkEngineTest, protected vk_testscratch {
 protected:
  void SetUp() override {
    VkEngineTest::SetUp();
    ASSERT_TRUE(enter("vkfile"));
  }
  void TearDown() override {
    EXPECT_EQ(vk_file_getnbhandle(), 0) << "a test left a handle open";
    leave();
    VkEngineTest::TearDown();
  }
};

// Bytes that differ at every offset (no period shorter than 2^32 bytes).
inline std::vector<uint8_t> vk_test_pattern(size_t n, uint32_t seed = 12345) {
  std::vector<uint8_t> v(n);
  uint32_t s = seed;
  for (size_t i = 0; i < n; i++) {
    // The product wraps modulo 2^32. The top byte is taken because the low bits repeat quickly;
    // bit 0 merely alternates.
    s = s * 1664525u + 1013904223u;
    v[i] = static_cast<uint8_t>(s >> 24);
  }
  return v;
}

inline void vk_test_writefile(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void vk_test_writefile(const std::string &name, const std::string &text) {
  vk_test_writefile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// A missing file gives an empty string, just like an empty one; vk_test_exists tells them apart.
inline std::string vk_test_readfile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool vk_test_exists(const std::string &name) { return std::filesystem::exists(name); }
