// The console sink: the platform console, then the installed console.
#include "core/vk_consolsink.h"

#include "driver/vk_driver.h"

namespace {
vk_consolsinkline g_line = nullptr;
vk_consolsinkdirect g_direct = nullptr;
}  // namespace

void vk_consolsink_install(vk_consolsinkline line, vk_consolsinkdirect direct) {
  g_line = line;
  g_direct = direct;
}

void vk_consolsink_print(const char *text, int colour) {
  if (text == nullptr) text = "";
  vk_driver_printconsol(text);
  if (g_line) g_line(text, colour);
}

void vk_consolsink_direct() {
  if (g_direct) g_direct();
}
