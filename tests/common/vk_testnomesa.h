// Tests that need Mesa, where it cannot serve them.
#pragma once

#include <cstdlib>
#include <cstring>

// True when Mesa cannot serve a test here: a 32-bit program with AddressSanitizer under qemu's
// user-mode emulator (scripts/run32.sh runs the i386 build there, VK_RUN32_MODE=qemu) fails in the
// sanitizer's allocator as soon as Mesa makes a context, whichever Mesa driver runs. Such tests
// skip with kvk_test_mesaskipreason; they run on the 64-bit build and on kernels that run 32-bit
// programs.
inline bool vk_test_nomesa() {
  const char *mode = std::getenv("VK_RUN32_MODE");
  return sizeof(void *) == 4 && mode != nullptr && std::strcmp(mode, "qemu") == 0;
}
inline constexpr const char *kvk_test_mesaskipreason =
    "Mesa cannot make a context in a 32-bit sanitized program under qemu's user-mode emulator";
