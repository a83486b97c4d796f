// Window toolkit: console output.
#include "ui/vk_winbox.h"

#include "driver/vk_driver.h"

void vk_winbox_printcolorconsol(const char *text, int colour) {
  (void)colour;
  vk_driver_printconsol(text ? text : "");
}

void vk_winbox_printconsol(const char *text) { vk_winbox_printcolorconsol(text, 0); }

void vk_winbox_printmessage(const char *text, int colour) { vk_winbox_printcolorconsol(text, colour); }

void vk_winbox_directconsol() {}
