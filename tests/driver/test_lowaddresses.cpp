// The 32-bit world of scripts and records: what the platform hands out lies below 4 GiB, a
// forged address above it is refused at the conversion point, and a library function above it
// is reached through a low trampoline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "script/vk_plugin.h"

namespace {

class LowAddressTest : public VkEngineTest {};

int g_static;

TEST_F(LowAddressTest, WhatTheEngineHandsOutFitsAWord) {
  void *heap = vk_mem_alloc(100, VK_HERE);
  void *raw = vk_driver_memalloc(1 << 20);
  void *library = vk_driver_openlibrary(VK_TEST_LIBRARY);
  ASSERT_NE(library, nullptr);
  for (const void *p : {static_cast<const void *>(heap), static_cast<const void *>(raw), static_cast<const void *>(&g_static), static_cast<const void *>(library)}) {
    uint32_t word = vk_ptrtoword(p);
    EXPECT_EQ(vk_wordtoptr(word), p);
  }
  // A reference member keeps one word and gives the pointer back.
  vk_ref<int> ref = &g_static;
  EXPECT_EQ(ref.get(), &g_static);
  EXPECT_EQ(ref.word(), vk_ptrtoword(&g_static));
  // Grown far past its first pages, a raw block stays low and keeps its bytes.
  memset(raw, 0x5a, 1 << 20);
  raw = vk_driver_memrealloc(raw, 64 << 20);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(vk_wordtoptr(vk_ptrtoword(raw)), raw);
  EXPECT_EQ(static_cast<uint8_t *>(raw)[(1 << 20) - 1], 0x5a);
  vk_driver_memdealloc(raw);
  vk_driver_closelibrary(library);
  vk_mem_dealloc(heap, VK_HERE);
}

// A library function, wherever the loader put it, gets a low word that calls it: the same word
// each time, usable through the named-callback registry.
TEST_F(LowAddressTest, LibraryFunctionsGetLowWordsThatCallThem) {
  void *library = vk_driver_openlibrary(VK_TEST_LIBRARY);
  ASSERT_NE(library, nullptr);
  auto plain = reinterpret_cast<int (*)(int)>(vk_driver_getlibrary(library, "vk_test_plain"));
  auto answer = reinterpret_cast<int (*)()>(vk_driver_getlibrary(library, "vk_test_answer"));
  ASSERT_TRUE(plain && answer);
  uint32_t word = vk_fntoword(reinterpret_cast<vk_tanyfunction>(plain));
  EXPECT_NE(word, 0u);
  EXPECT_EQ(vk_fntoword(reinterpret_cast<vk_tanyfunction>(plain)), word);
  EXPECT_EQ(vk_fncast<int (*)(int)>(vk_wordtofn(word))(20), 21);
  vk_fnref<int (*)(int)> member = plain;
  EXPECT_EQ(member(5), 6);
  vk_tplugincallback *e = vk_plugin_callbackinsert("answer", answer, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(vk_plugin_callbackrunintfunction(e), 42);
  vk_plugin_callbackfree();
  vk_driver_closelibrary(library);
}

// Fatal reports go to standard output; the death tests send it to the captured stream.
[[maybe_unused]] void tostderr() { dup2(2, 1); }

TEST(LowAddressDeath, AForgedAddressAboveFourGiBIsRefusedOutsideARun) {
#if VK_WIDEPOINTERS
  // A child of its own: a forked one inherits what earlier tests of this program loaded (the GL
  // driver's library), whose exit handlers then wait for threads the child does not have.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void *forged = reinterpret_cast<void *>(static_cast<uintptr_t>(0x123456789ab0ull));
  EXPECT_EXIT(
      {
        tostderr();
        vk_sys_setdebugmode(0);
        vk_ptrtoword(forged);
        exit(0);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode),
      "Message: vk_sys_refuseword\\(\\) error: address above 4 GiB refused: 0x123456789ab0\n");
  EXPECT_EXIT(
      {
        tostderr();
        vk_sys_setdebugmode(0);
        vk_ref<int> member;
        member = static_cast<int *>(forged);
        exit(0);
      },
      ::testing::ExitedWithCode(vk_driver_fatalexitcode), "address above 4 GiB refused: 0x123456789ab0\n");
  GTEST_FLAG_SET(death_test_style, style);
#else
  GTEST_SKIP() << "every address of an i386 program fits a word";
#endif
}

}  // namespace
