// Window toolkit: console output and the theme colours.
#include "ui/vk_winbox.h"

#include "driver/vk_driver.h"

void vk_winbox_printcolorconsol(const char *text, int colour) {
  (void)colour;
  vk_driver_printconsol(text ? text : "");
}

void vk_winbox_printconsol(const char *text) { vk_winbox_printcolorconsol(text, 0); }

void vk_winbox_printmessage(const char *text, int colour) { vk_winbox_printcolorconsol(text, colour); }

void vk_winbox_directconsol() {}

namespace {
const vk_twinboxcolor themecolors[vk_winbox_nbthemecolor] = {
    {0x0000, 255, 0, 0, 0},
    {0x4208, 255, 64, 64, 64},
    {0x738E, 255, 112, 112, 112},
    {0xC618, 255, 192, 192, 192},
    {0xFFFF, 255, 255, 255, 255},
};
}  // namespace

const vk_twinboxcolor *vk_winbox_getthemecolor(int n) {
  return n >= 0 && n < vk_winbox_nbthemecolor ? &themecolors[n] : nullptr;
}
