// System module.
#include "core/vk_sys.h"

#include <cstdio>
#include <cstring>

#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "ui/vk_winbox.h"

namespace {

struct crctable {
  uint32_t v[256];
  constexpr crctable() : v() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[i] = c;
    }
  }
};
constexpr crctable kcrc;

struct sysstate {
  int32_t flags;
  int32_t debugmode;
  vk_tstring logfilename;
  vk_tstring commandline;
  int32_t forcedtimer;
};

sysstate g_sys = {0, 0, "morvelanvk.log", "", 0};

}  // namespace

const uint32_t vk_sys_crctable[256] = {
#define VK_CRC_ROW(i) kcrc.v[i], kcrc.v[i + 1], kcrc.v[i + 2], kcrc.v[i + 3]
    VK_CRC_ROW(0),   VK_CRC_ROW(4),   VK_CRC_ROW(8),   VK_CRC_ROW(12),  VK_CRC_ROW(16),  VK_CRC_ROW(20),  VK_CRC_ROW(24),
    VK_CRC_ROW(28),  VK_CRC_ROW(32),  VK_CRC_ROW(36),  VK_CRC_ROW(40),  VK_CRC_ROW(44),  VK_CRC_ROW(48),  VK_CRC_ROW(52),
    VK_CRC_ROW(56),  VK_CRC_ROW(60),  VK_CRC_ROW(64),  VK_CRC_ROW(68),  VK_CRC_ROW(72),  VK_CRC_ROW(76),  VK_CRC_ROW(80),
    VK_CRC_ROW(84),  VK_CRC_ROW(88),  VK_CRC_ROW(92),  VK_CRC_ROW(96),  VK_CRC_ROW(100), VK_CRC_ROW(104), VK_CRC_ROW(108),
    VK_CRC_ROW(112), VK_CRC_ROW(116), VK_CRC_ROW(120), VK_CRC_ROW(124), VK_CRC_ROW(128), VK_CRC_ROW(132), VK_CRC_ROW(136),
    VK_CRC_ROW(140), VK_CRC_ROW(144), VK_CRC_ROW(148), VK_CRC_ROW(152), VK_CRC_ROW(156), VK_CRC_ROW(160), VK_CRC_ROW(164),
    VK_CRC_ROW(168), VK_CRC_ROW(172), VK_CRC_ROW(176), VK_CRC_ROW(180), VK_CRC_ROW(184), VK_CRC_ROW(188), VK_CRC_ROW(192),
    VK_CRC_ROW(196), VK_CRC_ROW(200), VK_CRC_ROW(204), VK_CRC_ROW(208), VK_CRC_ROW(212), VK_CRC_ROW(216), VK_CRC_ROW(220),
    VK_CRC_ROW(224), VK_CRC_ROW(228), VK_CRC_ROW(232), VK_CRC_ROW(236), VK_CRC_ROW(240), VK_CRC_ROW(244), VK_CRC_ROW(248),
    VK_CRC_ROW(252),
#undef VK_CRC_ROW
};

uint32_t vk_sys_getcrc(uint32_t crc, uint8_t byte) { return vk_sys_crctable[(crc ^ byte) & 0xff] ^ (crc >> 8); }

void vk_sys_install() {
  vk_tstring commandline;
  memcpy(commandline, g_sys.commandline, sizeof commandline);
  memset(&g_sys, 0, sizeof g_sys);
  memcpy(g_sys.commandline, commandline, sizeof commandline);
  vk_str_copy(g_sys.logfilename, "morvelanvk.log");
  g_sys.debugmode = 1;
}

void vk_sys_uninstall() {}

const char *vk_sys_getcommandline() { return g_sys.commandline; }
void vk_sys_setcommandline(const char *command) { vk_str_copy(g_sys.commandline, command ? command : ""); }

int vk_sys_getdebugmode() { return g_sys.debugmode; }
void vk_sys_setdebugmode(int mode) { g_sys.debugmode = mode; }

const char *vk_sys_getlogfilename() { return g_sys.logfilename; }
void vk_sys_setlogfilename(const char *filename) { vk_str_copy(g_sys.logfilename, filename ? filename : ""); }
int vk_sys_islogenabled() { return (g_sys.flags & 2) ? 1 : 0; }

void vk_sys_interrupt(const char *message, const char *file, int line) {
  if (message == nullptr) message = "";
  if (file == nullptr) file = "";
  char text[1400];
  vk_winbox_printcolorconsol("Interrupted process", 0);
  vk_winbox_printcolorconsol("-------------------", 0);
  snprintf(text, sizeof text, "Message: %s", message);
  vk_winbox_printcolorconsol(text, 0);
  snprintf(text, sizeof text, "File: %s, line %d", file, line);
  vk_winbox_printcolorconsol(text, 0);
  if (g_sys.debugmode == 0) return;
  snprintf(text, sizeof text, "Interrupted process: Message: %s File: %s, line %d", message, file, line);
  vk_driver_messagebox(text);
  if (vk_driver_isconsolemode()) vk_driver_exitfatal();
  vk_winbox_printcolorconsol("Right click to continue or left click to exit program...", 0);
  vk_winbox_directconsol();
  if (vk_mouse_getrightbutton(0)) return;
  vk_driver_exitfatal();
}
