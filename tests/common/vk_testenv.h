// Test support: a fixture that brackets every test with the driver's start and stop and
// fails the test when the stop finds a leaked block.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/vk_lowmem.h"
#include "driver/vk_driver.h"

// Rounds of a fuzz loop: the given count, at most the VK_FUZZROUNDS setting when it is set (test.sh
// lowers it where the full rounds ran in another build already, or the tests run under an
// emulator); a loop shorter than the setting keeps its own count.
inline int vk_test_fuzzrounds(int rounds) {
  const char *v = std::getenv("VK_FUZZROUNDS");
  const int cap = v ? std::atoi(v) : 0;
  return cap > 0 && cap < rounds ? cap : rounds;
}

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

// An object in memory below 4 GiB, for records that the engine links to by 32-bit references
// (list nodes, buffers handed to scripts): test fixtures and locals may lie anywhere.
template <typename T>
class VkLow {
 public:
  VkLow() : p_(new (vk_driver_lowalloc(sizeof(T))) T()) {}
  ~VkLow() {
    p_->~T();
    vk_driver_lowfree(p_);
  }
  VkLow(const VkLow &) = delete;
  VkLow &operator=(const VkLow &) = delete;
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }

 private:
  T *p_;
};

// A copy of bytes in memory below 4 GiB, exactly as long (the sanitizer catches a read past its
// end as it does for a vector's): for memory files and scripts, which hold 32-bit addresses.
class VkLowBytes {
 public:
  explicit VkLowBytes(const std::vector<uint8_t> &bytes) : VkLowBytes(bytes.data(), bytes.size()) {}
  VkLowBytes(const void *data, size_t n) : n_(n), p_(static_cast<uint8_t *>(vk_driver_lowalloc(n))) {
    if (n) memcpy(p_, data, n);
  }
  ~VkLowBytes() { vk_driver_lowfree(p_); }
  VkLowBytes(const VkLowBytes &) = delete;
  VkLowBytes &operator=(const VkLowBytes &) = delete;
  uint8_t *data() const { return p_; }
  size_t size() const { return n_; }
  uint8_t &operator[](size_t i) const { return p_[i]; }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(p_, p_ + n_); }

 private:
  size_t n_;
  uint8_t *p_;
};

// While it lives, an SDL disk audio device opened takes 40 ms per callback of 512 frames (about
// four times its real pace): a test that streams through it in halves then refills each half in
// time even when a busy machine holds it back.
#ifndef _WIN32
class VkSlowDiskAudio {
 public:
  VkSlowDiskAudio() { setenv("SDL_DISKAUDIODELAY", "40", 1); }
  ~VkSlowDiskAudio() { unsetenv("SDL_DISKAUDIODELAY"); }
  VkSlowDiskAudio(const VkSlowDiskAudio &) = delete;
  VkSlowDiskAudio &operator=(const VkSlowDiskAudio &) = delete;
};
#endif

// A parameter-slot value from a test's argument list: small integers as their own word, addresses
// as themselves (checked when stored: they must lie below 4 GiB).
inline void *vk_test_slotvalue(intptr_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) return vk_wordtoptr(static_cast<uint32_t>(v));
  return reinterpret_cast<void *>(v);
}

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
