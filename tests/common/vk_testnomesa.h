// Tests that need Mesa, where it cannot serve them.
#pragma once

#include <cstdlib>
#include <cstring>

// True when this program runs under qemu's user-mode emulator (scripts/run32.sh, VK_RUN32_MODE=qemu).
inline bool vk_test_underqemu() {
  const char *mode = std::getenv("VK_RUN32_MODE");
  return sizeof(void *) == 4 && mode != nullptr && std::strcmp(mode, "qemu") == 0;
}

// True when Mesa cannot serve a test here. A 32-bit program under qemu's user-mode emulator
// (scripts/run32.sh runs the i386 build there, VK_RUN32_MODE=qemu) draws with Mesa's softpipe
// driver, which the launcher selects: llvmpipe's run-time compiled code faults under the
// emulator. Any other driver there, or VK_QEMU_MESA=0 (a second pass under the emulator where
// the Mesa-backed tests already ran on the kernel), skips them with kvk_test_mesaskipreason.
inline bool vk_test_nomesa() {
  if (!vk_test_underqemu()) return false;
  const char *driver = std::getenv("GALLIUM_DRIVER");
  const char *mesa = std::getenv("VK_QEMU_MESA");
  return driver == nullptr || std::strcmp(driver, "softpipe") != 0 || (mesa != nullptr && std::strcmp(mesa, "0") == 0);
}
inline constexpr const char *kvk_test_mesaskipreason =
    "under qemu Mesa runs with the softpipe driver only (GALLIUM_DRIVER=softpipe), and not at all with VK_QEMU_MESA=0";
